// Thread start with private and shared arguments, events and locks with their
// missing-handle traces, window and thread timers, and the deferred message queue.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "support/testsupport.h"
#include "util/uthread.h"
#include "util/utrace.h"

namespace {

// Dispatches the thread's messages until done() or the time is up.
template <class Done>
bool PumpUntil(Done done, DWORD milliseconds)
{
    // The unsigned difference of two tick counts stays right when the counter wraps to zero: start
    // 0xFFFFFFF0 and now 0x10 give 32.
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > milliseconds)
            return false;
        MSG msg;
        // A null window takes the messages of all this thread's windows and also those that belong
        // to no window, as the timer test without a window needs.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(1);
    }
    return true;
}

void Pump(DWORD milliseconds)
{
    PumpUntil([] { return false; }, milliseconds);
}

// The thread gets either a copy of this block or the caller's own. Copied handles still name the
// same events, so go and done work in both cases.
struct Block {
    HANDLE go;
    HANDLE done;
    int value;
    int seen;
    // Address of the caller's block. In a copy it still points to the original, which must
    // therefore outlive the thread.
    Block* self;
};

void ReadAfterGo(void* p)
{
    Block* b = static_cast<Block*>(p);
    // value is read only after go is set, so the caller has already changed it from 1 to 2 by
    // then; a copy still holds 1, a shared block 2.
    WaitForSingleObject(b->go, INFINITE);
    b->self->seen = b->value;  // the caller's block learns what this thread saw
    SetEvent(b->done);
}

TEST(Thread, CopiedArgumentIsPrivate)
{
    Block b = {};
    // The first argument is the initial state and the second asks for manual reset, as the waits
    // in the reset test below show.
    b.go = xUtilCreateEvent(false, false);
    b.done = xUtilCreateEvent(false, true);
    b.value = 1;
    b.self = &b;
    HANDLE t = xUtilStartThread(ReadAfterGo, &b, sizeof b);
    ASSERT_NE(nullptr, t);
    b.value = 2;  // changed after the call: the thread's copy keeps 1
    xUtilSetEvent(b.go);
    EXPECT_TRUE(xUtilWaitForEvent(b.done, 5000));
    // b lives on this stack and the thread writes into it through self, so the thread is finished
    // before the events and b go away.
    xUtilFinishThread(t);
    EXPECT_EQ(1, b.seen);
    xUtilDeleteEvent(b.go);
    xUtilDeleteEvent(b.done);
}

TEST(Thread, SizeZeroSharesTheBlock)
{
    Block b = {};
    b.go = xUtilCreateEvent(false, false);
    b.done = xUtilCreateEvent(false, true);
    b.value = 1;
    b.self = &b;
    HANDLE t = xUtilStartThread(ReadAfterGo, &b, 0);
    ASSERT_NE(nullptr, t);
    b.value = 2;
    xUtilSetEvent(b.go);
    // done isn't waited for here: the next line relies on xUtilFinishThread returning only after
    // the thread function has stored seen.
    xUtilFinishThread(t);
    EXPECT_EQ(2, b.seen);
    xUtilDeleteEvent(b.go);
    xUtilDeleteEvent(b.done);
}

void Throwing(void*) { throw 42; }

TEST(Thread, MissingFunctionAndThrowingFunction)
{
    errno = 0;
    EXPECT_EQ(nullptr, xUtilStartThread(nullptr, nullptr, 0));
    EXPECT_EQ(EINVAL, errno);
    // an exception ends the thread, never the process
    HANDLE t = xUtilStartThread(Throwing, nullptr, 0);
    ASSERT_NE(nullptr, t);
    xUtilFinishThread(t);
}

TEST(Events, ManualAndAutomaticReset)
{
    HANDLE manual = xUtilCreateEvent(false, true);
    HANDLE automatic = xUtilCreateEvent(true, false);
    ASSERT_NE(nullptr, manual);
    ASSERT_NE(nullptr, automatic);
    EXPECT_FALSE(xUtilWaitForEvent(manual, 10));
    xUtilSetEvent(manual);
    // A manual-reset event stays set after a successful wait, so a second wait with no time to
    // spare succeeds as well.
    EXPECT_TRUE(xUtilWaitForEvent(manual, 0));
    EXPECT_TRUE(xUtilWaitForEvent(manual, 0));
    EXPECT_TRUE(xUtilWaitForEvent(automatic, 0));  // initially set, then reset by the wait
    EXPECT_FALSE(xUtilWaitForEvent(automatic, 0));
    xUtilDeleteEvent(manual);
    xUtilDeleteEvent(automatic);
}

struct Counter {
    UTIL_CRITSECT lock;
    long value;
};

void Increment(void* p)
{
    Counter* c = static_cast<Counter*>(p);
    for (int i = 0; i < 20000; ++i) {
        xUtilEnterCritSect(c->lock);
        long v = c->value;
        // With i from 0 to 19999 this is true 20 times per thread, at 0, 1024 and so on up to
        // 19456. Giving up the processor between the read and the write makes lost increments
        // likely if the lock didn't keep the others out.
        if ((i & 1023) == 0)
            Sleep(0);
        c->value = v + 1;
        xUtilLeaveCritSect(c->lock);
    }
}

TEST(Locks, GuardSharedCounter)
{
    Counter c = {xUtilCreateCritSect(), 0};
    ASSERT_NE(nullptr, c.lock);
    HANDLE threads[4];
    for (HANDLE& t : threads)
        t = xUtilStartThread(Increment, &c, 0);
    // Once all four threads are finished, value can be read without the lock. Each added 20000, so
    // a total below 80000 means a lost update.
    for (HANDLE t : threads)
        xUtilFinishThread(t);
    EXPECT_EQ(80000, c.value);
    xUtilDeleteCritSect(c.lock);
}

TEST(MissingHandles, TracedAndIgnored)
{
    skytest::TempDir dir;
    std::string file = dir.file("trace.txt");
    ASSERT_TRUE(xUtilTraceInit(("/debug:\"" + file + "\"").c_str()));
    xUtilSetEvent(nullptr);
    EXPECT_FALSE(xUtilWaitForEvent(nullptr, 0));
    xUtilDeleteEvent(nullptr);
    xUtilEnterCritSect(nullptr);
    xUtilLeaveCritSect(nullptr);
    xUtilDeleteCritSect(nullptr);
    xUtilFinishThread(nullptr);
    // The null argument comes with a size of 4, so a copy made before the function check would
    // read from null.
    xUtilStartThread(nullptr, nullptr, 4);
    xUtilTraceCloseTargets();
    std::string trace = skytest::ReadFile(file);
    const char* expected[] = {
        "Lib.Util.xUtilSetEvent;",         "Lib.Util.xUtilWaitForEvent;",
        "Lib.Util.xUtilDeleteEvent;",      "Lib.Util.xUtilEnterCritSect;",
        "Lib.Util.xUtilLeaveCritSect;",    "Lib.Util.xUtilDeleteCritSect;",
        "Lib.Util.xUtilFinishThread;",     "Lib.Util.xUtilStartThread;",
    };
    // Each search starts where the last name was found, so the names must appear in the order of
    // the calls.
    size_t at = 0;
    for (const char* e : expected) {
        size_t p = trace.find(e, at);
        ASSERT_NE(std::string::npos, p) << e << "\n" << trace;
        at = p;
    }
    EXPECT_NE(std::string::npos, trace.find("Missing event handle!"));
    EXPECT_NE(std::string::npos, trace.find("Missing critical section handle!"));
    EXPECT_NE(std::string::npos, trace.find("Missing thread handle!"));
    EXPECT_NE(std::string::npos, trace.find("Missing function!"));
}

// A hidden message-only window that owns window timers.
class Timers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // HWND_MESSAGE as parent gives a window that is never shown but still gets posted messages
        // and timers. They go to the thread that created it, which is the one that pumps.
        window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, window);
    }
    void TearDown() override { DestroyWindow(window); }
    HWND window = nullptr;
};

struct Ticks {
    std::atomic<int> count{0};
    HWND window = nullptr;
    UINT_PTR id = 0;
    CUtilTimer* stopMe = nullptr;
};

void CountTick(HWND window, UINT message, UINT_PTR id, DWORD, void* data)
{
    Ticks* t = static_cast<Ticks*>(data);
    EXPECT_EQ(static_cast<UINT>(WM_TIMER), message);
    t->window = window;
    t->id = id;
    ++t->count;
    if (t->stopMe) {
        EXPECT_TRUE(t->stopMe->Stop());  // no lock is held while the callback runs
    }
}

TEST_F(Timers, WindowTimerTicksWithItsAddressAsId)
{
    Ticks ticks;
    CUtilTimer timer(window, CountTick, &ticks, 10);
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(&timer), timer.GetId());
    EXPECT_FALSE(timer.Stop());
    ASSERT_TRUE(timer.Start());
    EXPECT_FALSE(timer.Start());  // running already
    EXPECT_TRUE(PumpUntil([&] { return ticks.count >= 3; }, 5000));
    EXPECT_EQ(window, ticks.window);
    EXPECT_EQ(timer.GetId(), ticks.id);
    EXPECT_TRUE(timer.Stop());
    int after = ticks.count;
    Pump(100);
    EXPECT_EQ(after, ticks.count);
}

TEST_F(Timers, ThreadTimerWithoutWindowTakesTheSystemId)
{
    Ticks ticks;
    CUtilTimer timer(nullptr, CountTick, &ticks, 10);
    ASSERT_TRUE(timer.Start());
    // Windows makes up the id of a timer without a window, so it's known only after Start.
    EXPECT_NE(reinterpret_cast<UINT_PTR>(&timer), timer.GetId());
    EXPECT_TRUE(PumpUntil([&] { return ticks.count >= 2; }, 5000));
    EXPECT_EQ(nullptr, ticks.window);
    EXPECT_EQ(timer.GetId(), ticks.id);
    // stopped and started again it still ticks
    EXPECT_TRUE(timer.Stop());
    ticks.count = 0;
    ASSERT_TRUE(timer.Start());
    EXPECT_TRUE(PumpUntil([&] { return ticks.count >= 1; }, 5000));
}

TEST_F(Timers, CallbackStopsItsOwnTimer)
{
    Ticks ticks;
    CUtilTimer timer(window, CountTick, &ticks, 5);
    ticks.stopMe = &timer;
    ASSERT_TRUE(timer.Start());
    EXPECT_TRUE(PumpUntil([&] { return ticks.count >= 1; }, 5000));
    Pump(100);
    EXPECT_EQ(1, ticks.count);
    EXPECT_FALSE(timer.IsRunning());
}

TEST_F(Timers, DeletedTimerNeverTicks)
{
    Ticks ticks;
    {
        CUtilTimer timer(window, CountTick, &ticks, 1);
        ASSERT_TRUE(timer.Start());
        // Sleep dispatches nothing, so a tick is still pending when the closing brace destroys the
        // timer. The destructor has to keep it from reaching the callback; ticks sits outside the
        // braces to be read afterwards.
        Sleep(30);  // ticks are due but not dispatched yet
    }
    Pump(100);
    EXPECT_EQ(0, ticks.count);
}

TEST_F(Timers, SetIntervalStoresOrRestarts)
{
    Ticks ticks;
    CUtilTimer timer(window, CountTick, &ticks, 100000);
    EXPECT_TRUE(timer.SetInterval(10));
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(10u, timer.GetInterval());
    timer.SetInterval(100000);
    ASSERT_TRUE(timer.Start());
    Pump(50);
    EXPECT_EQ(0, ticks.count);
    // On a running timer the new interval must take effect at once: under the old one the first
    // tick would come long after the 5 second limit.
    EXPECT_TRUE(timer.SetInterval(10));
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_TRUE(PumpUntil([&] { return ticks.count >= 2; }, 5000));
}

// A second timer object in the storage of a running one has the same id. Its start
// must be refused before the system timer of that window and id is touched.
TEST_F(Timers, SecondTimerWithIdInUseIsRefusedAndFirstKeepsTicking)
{
    Ticks first, second;
    // With a window the id is the object's address, so building two timers in turn in the same
    // storage gives them the same id.
    alignas(CUtilTimer) unsigned char slot[sizeof(CUtilTimer)];
    alignas(CUtilTimer) unsigned char moved[sizeof(CUtilTimer)];
    CUtilTimer* a = new (slot) CUtilTimer(window, CountTick, &first, 10);
    ASSERT_TRUE(a->Start());
    std::memcpy(moved, slot, sizeof slot);  // the running timer lives on elsewhere with its id
    CUtilTimer* running = reinterpret_cast<CUtilTimer*>(moved);
    CUtilTimer* b = new (slot) CUtilTimer(window, CountTick, &second, 10);
    EXPECT_EQ(running->GetId(), b->GetId());
    EXPECT_FALSE(b->Start());
    EXPECT_FALSE(b->IsRunning());
    // the map still names the slot, so the surviving system timer's ticks arrive there
    EXPECT_TRUE(PumpUntil([&] { return second.count >= 3; }, 5000));
    EXPECT_TRUE(running->Stop());
    b->~CUtilTimer();
    running->~CUtilTimer();
}

// A window procedure that records the messages of the queue tests.
std::string g_received;
LRESULT CALLBACK RecordProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    // Only the 100 numbers from WM_APP on are recorded; WM_APP + 1 with 10 and 20 becomes
    // "1:10:20;". Everything else gets default handling.
    if (m >= WM_APP && m < WM_APP + 100) {
        g_received += std::to_string(m - WM_APP) + ":" + std::to_string(static_cast<long>(wp)) + ":" +
                      std::to_string(static_cast<long>(lp)) + ";";
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

class MessageQueue : public Timers {
protected:
    void SetUp() override
    {
        Timers::SetUp();
        // The base class has to create the window first. The record is global and outlives a test,
        // so it's emptied here each time.
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordProc));
        g_received.clear();
    }
};

TEST_F(MessageQueue, FlushPostsInOrderOnce)
{
    CUtilMsgQ q;
    EXPECT_TRUE(q.Add(window, WM_APP + 1, 10, 20));
    EXPECT_TRUE(q.Post(window, WM_APP + 2, 11, 21));
    EXPECT_TRUE(q.Add(window, WM_APP + 1, -1, -1));
    EXPECT_EQ(3u, q.Count());
    Pump(20);
    EXPECT_EQ("", g_received);  // nothing leaves before the flush
    q.Flush();
    EXPECT_EQ(0u, q.Count());
    Pump(50);
    EXPECT_EQ("1:10:20;2:11:21;1:-1:-1;", g_received);
    q.Flush();
    Pump(20);
    EXPECT_EQ("1:10:20;2:11:21;1:-1:-1;", g_received);
}

TEST_F(MessageQueue, DeletedQueueDropsItsMessages)
{
    CUtilMsgQ* q = new CUtilMsgQ;
    q->Add(window, WM_APP + 5, 1, 2);
    delete q;
    // The queue was never flushed; pumping gives a message posted by the deletion time to show up
    // in the record.
    Pump(50);
    EXPECT_EQ("", g_received);
}

}  // namespace
