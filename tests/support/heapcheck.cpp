// Heap checking of every Windows test program: all heaps of the process are validated after each
// test and once more at the end. An invalid heap names the first test after which it was seen
// and fails the program. Under Wine the checks see freed blocks written to only with the heap
// debug channel on (WINEDEBUG=warn+heap), which the window and end-to-end tests run with.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// The number of heaps that fail HeapValidate; 0 when all are whole.
int InvalidHeaps()
{
    std::vector<HANDLE> heaps(64);
    DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    if (count > heaps.size()) {
        heaps.resize(count);
        count = GetProcessHeaps(count, heaps.data());
    }
    int invalid = 0;
    for (DWORD i = 0; i < count && i < heaps.size(); ++i)
        if (!HeapValidate(heaps[i], 0, nullptr))
            ++invalid;
    return invalid;
}

std::string g_firstBroken;

class HeapListener : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& info) override
    {
        if (!g_firstBroken.empty() || InvalidHeaps() == 0)
            return;
        g_firstBroken = std::string(info.test_suite_name()) + "." + info.name();
        fprintf(stderr, "heap check: a heap is invalid after %s\n", g_firstBroken.c_str());
    }
};

class HeapEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        testing::UnitTest::GetInstance()->listeners().Append(new HeapListener);
    }
    void TearDown() override
    {
        int invalid = InvalidHeaps();
        EXPECT_TRUE(g_firstBroken.empty()) << "a heap was invalid after " << g_firstBroken;
        EXPECT_EQ(invalid, 0) << invalid << " heap(s) invalid at the end of the program";
    }
};

testing::Environment* const g_heapEnvironment = testing::AddGlobalTestEnvironment(new HeapEnvironment);

} // namespace
