// The thread base of the finder and its search processes, without network.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

#include "discovery/CDeviceFind.h"

namespace {

// Runs until stopped (or a fixed number of 1 ms steps), counting its calls.
class Worker : public CUtilThread {
public:
    explicit Worker(int steps = -1) : m_steps(steps) {}
    ~Worker() override { StopAndWait(); }

    std::atomic<int> starts{0}, runs{0}, ends{0};
    std::atomic<bool> endedAfterRun{false};
    std::atomic<bool>* finished = nullptr;

protected:
    void OnStart() override { ++starts; }
    void Run() override
    {
        ++runs;
        for (int i = 0; !m_stop && i != m_steps; ++i)
            Sleep(1);
        if (finished)
            *finished = true;
    }
    void OnEnd() override
    {
        endedAfterRun = runs == starts;
        ++ends;
        Sleep(30);  // the owner must still see the thread as running
    }

private:
    int m_steps;
};

bool WaitUntil(const std::atomic<int>& value, int expected)
{
    for (int i = 0; i < 5000 && value != expected; ++i)
        Sleep(1);
    return value == expected;
}

}  // namespace

TEST(UtilThread, StartOnceStopAndWait)
{
    Worker w;
    EXPECT_FALSE(w.IsRunning());
    EXPECT_EQ(-1, w.Wait(10));
    ASSERT_TRUE(w.Start());
    ASSERT_TRUE(WaitUntil(w.runs, 1));
    EXPECT_TRUE(w.Start());  // a second start while it runs does nothing
    EXPECT_TRUE(w.IsRunning());
    EXPECT_EQ(0, w.Wait(20));
    EXPECT_FALSE(w.IsStopped());
    w.Stop();
    EXPECT_TRUE(w.IsStopped());
    EXPECT_EQ(1, w.Wait(5000));
    EXPECT_FALSE(w.IsRunning());
    EXPECT_EQ(-1, w.Wait(10));
    EXPECT_EQ(1, w.starts);
    EXPECT_EQ(1, w.runs);
    EXPECT_EQ(1, w.ends);

    // a new start after the end runs again, with the stop flag cleared
    ASSERT_TRUE(w.Start());
    ASSERT_TRUE(WaitUntil(w.runs, 2));
    EXPECT_FALSE(w.IsStopped());
    w.Stop();
    EXPECT_EQ(1, w.Wait(5000));
    EXPECT_EQ(2, w.ends);
}

TEST(UtilThread, OnEndIsTheLastStep)
{
    Worker w(5);
    ASSERT_TRUE(w.Start());
    ASSERT_TRUE(WaitUntil(w.ends, 1));
    EXPECT_TRUE(w.endedAfterRun);
    EXPECT_TRUE(w.IsRunning());  // OnEnd is still sleeping
    EXPECT_EQ(1, w.Wait(5000));
    EXPECT_FALSE(w.IsRunning());
}

TEST(UtilThread, DeletingARunningObjectEndsIt)
{
    std::atomic<bool> finished{false};
    Worker* w = new Worker;
    w->finished = &finished;
    ASSERT_TRUE(w->Start());
    ASSERT_TRUE(WaitUntil(w->runs, 1));
    delete w;
    EXPECT_TRUE(finished);
}
