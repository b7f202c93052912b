// The ping window opened through the dispatcher: its settings, runs through a stand-in of
// the echo calls and its clock (no network, no waiting for intervals), and real echo
// requests to 127.0.0.1 under Wine.
#include <windows.h>
#include <commctrl.h>
#include <ipexport.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "app/common/ZmProcess.h"
#include "app/zm/ZmCWndZm.h"
#include "source/zmobjdev.h"
#include "dialogview_testutil.h"
#include "support/testsupport.h"
#include "util/CSettingsPath.h"
#include "util/umisc.h"
#include "util/utrace.h"
#include "views/ZmCPing.h"
#include "views/ZmCPing_res.h"
#include "views/zmplugin.h"

namespace {

// The stand-in: every request is answered (or lost) and moves the clock by one step.
std::atomic<uint32_t> g_clock{100000};
// Added to the clock by a request, in the clock's milliseconds. With 1000 and the default interval
// of 1000, one request uses up a whole interval, so a run takes little real time.
std::atomic<uint32_t> g_step{1000};
// Counts requests as the worker sends them, lost ones included. The window's own count,
// Total().transmitted, may lag behind it until messages are pumped; several tests compare the two.
std::atomic<int> g_requests{0};
std::atomic<bool> g_lose{false};
// Creates minus closes: back at 0 when the runs have returned their handles. SetUp leaves it
// alone, so a handle left open by one test still shows in a later one.
std::atomic<int> g_handles{0};

// Time stands still unless FakeSend or a test moves it. The clock is not reset between tests, so
// only differences of its values mean anything.
uint32_t FakeClock()
{
    return g_clock.load();
}

HANDLE WINAPI FakeCreate()
{
    ++g_handles;
    return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(0x1234));
}

// With a watched window the stand-in answers once that window has counted the answers
// before, as the real clock lets a window keep up with its worker.
std::atomic<const CCreateWndPing*> g_watched{nullptr};

// Follows the contract of IcmpSendEcho: the result is the number of replies, and 0 means failure
// with the reason in the last error. It runs on the worker's thread, which is why the state it
// shares with the tests is atomic.
DWORD WINAPI FakeSend(HANDLE, ULONG, LPVOID, WORD, LPVOID, LPVOID reply, DWORD size, DWORD)
{
    if (const CCreateWndPing* watched = g_watched.load()) {
        // Measured in real time, because the fake clock does not move while the worker sits here.
        // After 2 s the request is answered anyway, so a window that stopped counting cannot hold
        // the worker for good.
        for (DWORD start = GetTickCount(); GetTickCount() - start < 2000; Sleep(1)) {
            const CPingStatistic* statistic = watched->Data().statistic;
            if (statistic && statistic->Total().transmitted >= static_cast<uint32_t>(g_requests.load()))
                break;
        }
    }
    // Must come after the wait above, where g_requests still means the requests before this one.
    // For the third request it is 2, so the wait ends once the window has counted 2.
    ++g_requests;
    g_clock += g_step.load();
    if (g_lose) {
        SetLastError(IP_REQ_TIMED_OUT);
        return 0;
    }
    if (size < sizeof(ICMP_ECHO_REPLY))
        return 0;
    auto* echo = static_cast<ICMP_ECHO_REPLY*>(reply);
    // Status 0 is IP_SUCCESS. Just these two reply fields are filled in; the round trip of 5 is
    // what the duration test later finds in the statistics list.
    echo->Status = 0;
    echo->RoundTripTime = 5;
    return 1;
}

BOOL WINAPI FakeClose(HANDLE)
{
    --g_handles;
    return TRUE;
}

// The main window is created once for the suite, while the seam, the counters and the device are
// set up for each test. Windows must be opened after SetUp has put the seam in place and be gone
// before TearDown takes it away.
class Ping : public ::testing::Test {
protected:
    static void SetUpTestSuite() { main_ = dialogview::StartProcess("views_ping_test.ini"); }
    static void TearDownTestSuite() { DestroyWindow(main_); }
    void SetUp() override
    {
        xPingInstall();
        PluginShowFlag = 0;
        PingSeam seam = {FakeCreate, FakeSend, FakeClose, FakeClock};
        xPingSetSeam(&seam);
        g_step = 1000;
        g_lose = false;
        g_requests = 0;
        g_watched = nullptr;
        // Remembers how long the trace file already is, so that Trace() returns text written from
        // here on and not messages of earlier tests.
        traceSeen_ = skytest::ReadFile(dialogview::TracePath()).size();
        strcpy(device_.hostName, "127.0.0.1");
        device_.address.FromString("127.0.0.1");
        device_.ownerWindow = main_;
    }
    void TearDown() override
    {
        g_watched = nullptr;
        PingWindowsClose(main_, WNDLIST_ANY_DEVICE);
        EXPECT_TRUE(WaitFor([] { return xPingSessionCount() == 0; }));
        xPingSetSeam(nullptr);
    }
    // Runs the plugin command and returns the last window of the list, relying on new windows
    // being added at the end. With A open, before is A and last becomes B; if nothing opened, both
    // are A, or both null for an empty list, and the inequality check fails.
    HWND Open(ObjDevice* device)
    {
        HWND before = nullptr;
        // FindWindowA continues after the window passed as second argument, and null starts from
        // the beginning, so the loop ends with the last entry.
        for (HWND w = Windows().FindWindowA(main_, nullptr, WNDLIST_ANY_DEVICE); w;
             w = Windows().FindWindowA(main_, w, WNDLIST_ANY_DEVICE))
            before = w;
        EXPECT_EQ(0, xPluginDevCommandRun(main_, device, "Ping", nullptr, nullptr, nullptr, nullptr));
        HWND last = nullptr;
        for (HWND w = Windows().FindWindowA(main_, nullptr, WNDLIST_ANY_DEVICE); w;
             w = Windows().FindWindowA(main_, w, WNDLIST_ANY_DEVICE))
            last = w;
        EXPECT_NE(before, last);
        return last;
    }
    static CListWindow& Windows() { return xPluginWindowList(PLUGIN_KIND_PING); }
    static CCreateWndPing* Object(HWND w) { return CDlgBase::From<CCreateWndPing>(w); }
    // Pumps the thread's messages until the condition holds; false after 20 s.
    template <class Condition>
    static bool WaitFor(Condition condition)
    {
        // one message at a time: a worker may post faster than its results are shown
        for (DWORD start = GetTickCount(); GetTickCount() - start < 20000;) {
            if (condition())
                return true;
            MSG msg;
            if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            } else {
                // Wakes on new input or after 5 ms. The limit is needed because a condition may
                // depend on something a worker changes without posting a message, such as
                // g_requests.
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            }
        }
        // A last look, for a condition that came true while the final message was handled.
        return condition();
    }
    // Sent, not posted: the dialog's handler has finished when this returns, so the tests can
    // check fields straight away. It bypasses the button itself and would reach the handler even
    // if the button were disabled, hence the separate IsWindowEnabled checks.
    static void Click(HWND w, int id) { SendMessageA(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    static void Put(HWND w, int id, const char* text) { SetDlgItemTextA(w, id, text); }
    static std::string Field(HWND w, int id)
    {
        char text[256] = "";
        GetDlgItemTextA(w, id, text, sizeof text);
        return text;
    }
    // Moves the mark within the radio group but sends the dialog no WM_COMMAND. A test that
    // expects the dependent fields to be enabled or disabled has to add a Click.
    static void Choose(HWND w, int radio) { CheckRadioButton(w, IDC_PING_PERMANENT, IDC_PING_NUMBER, radio); }
    // Reads one cell of the statistics list: the row travels in wParam, the column in iSubItem.
    // Both count from 0, and a cell that does not exist gives an empty string.
    static std::string Cell(HWND w, int row, int column)
    {
        char text[256] = "";
        LVITEMA item = {};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(GetDlgItem(w, IDC_PING_STATISTICS), LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
        return text;
    }
    std::string Trace() { return dialogview::TraceSince(&traceSeen_); }
    static HWND main_;
    ObjDevice device_;
    size_t traceSeen_ = 0;
};

HWND Ping::main_ = nullptr;

TEST_F(Ping, OpensWithAndWithoutADevice)
{
    HWND withDevice = Open(&device_);
    ASSERT_NE(nullptr, withDevice);
    EXPECT_EQ("127.0.0.1", Field(withDevice, IDC_PING_DESTINATION));
    EXPECT_EQ("1000", Field(withDevice, IDC_PING_INTERVAL));
    EXPECT_EQ("100", Field(withDevice, IDC_PING_PERIOD));
    EXPECT_EQ("Start", Field(withDevice, IDC_PING_START));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(withDevice, IDC_PING_STOP)));
    // Waited for, not checked at once: the field may still be enabled when Open returns, until
    // further messages have been handled.
    EXPECT_TRUE(WaitFor([&] { return !IsWindowEnabled(GetDlgItem(withDevice, IDC_PING_COUNT)); }));
    Choose(withDevice, IDC_PING_NUMBER);
    Click(withDevice, IDC_PING_NUMBER);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(withDevice, IDC_PING_COUNT)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(withDevice, IDC_PING_HOURS)));

    HWND without = Open(nullptr);
    ASSERT_NE(nullptr, without);
    EXPECT_NE(withDevice, without);  // several at once
    EXPECT_EQ("0.0.0.0", Field(without, IDC_PING_DESTINATION));
    char title[128];
    GetWindowTextA(without, title, sizeof title);
    EXPECT_STREQ("Skyrameter - Ping", title);
    EXPECT_EQ("Test run time:", Cell(without, 0, 0));
    // The result counts the windows of this main window, here the one with a device and the one
    // without.
    EXPECT_EQ(2, PingWindowsShow(main_));
    EXPECT_TRUE(IsWindowVisible(without));
}

TEST_F(Ping, SettingsAreCorrectedOrRefuseTheStart)
{
    HWND w = Open(&device_);
    ASSERT_NE(nullptr, w);
    // Interval, payload and period lie just outside their limits and are corrected in the fields:
    // 10 becomes 20, 65501 becomes 65500, 10001 becomes 10000. The time-out of 5000 stays,
    // although it is far longer than the interval.
    Put(w, IDC_PING_INTERVAL, "10");
    Put(w, IDC_PING_TIMEOUT, "5000");
    Put(w, IDC_PING_PAYLOAD, "65501");
    Put(w, IDC_PING_PERIOD, "10001");
    Click(w, IDC_PING_START);
    EXPECT_EQ("20", Field(w, IDC_PING_INTERVAL));
    EXPECT_EQ("5000", Field(w, IDC_PING_TIMEOUT));
    EXPECT_EQ("65500", Field(w, IDC_PING_PAYLOAD));
    EXPECT_EQ("10000", Field(w, IDC_PING_PERIOD));
    EXPECT_TRUE(Object(w)->Running());
    EXPECT_EQ("Pause", Field(w, IDC_PING_START));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDCANCEL)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_PING_INTERVAL)));
    // Fetched once and searched twice: the helper gets the read position by address and may move
    // it on, so a second call could miss the text.
    std::string trace = Trace();
    EXPECT_NE(std::string::npos, trace.find("Interval is too small: 10 < 20!"));
    EXPECT_NE(std::string::npos, trace.find("Data size is too large: 65501 > 65500!"));
    Click(w, IDC_PING_STOP);
    // Checked before WaitFor pumps messages, to see the state between the request to stop and the
    // end of the worker. Start must stay disabled there, so that no second run begins beside the
    // first.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_PING_START)));
    ASSERT_TRUE(WaitFor([&] { return !Object(w)->Running(); }));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, IDC_PING_START)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, IDCANCEL)));

    // fields and destinations that do not start
    const struct {
        int radio;
        const char* destination;
        const char* hours;
        const char* minutes;
        const char* count;
        // Null where the trace is not checked, as for a duration of 0 h 0 min and a count of 0.
        // The empty destination is reported as a failed GetDlgItemText because that call returns 0
        // for an empty text.
        const char* traced;
    } refusals[] = {
        {IDC_PING_DURATION, "127.0.0.1", "0", "0", "5", nullptr},
        {IDC_PING_NUMBER, "127.0.0.1", "0", "1", "0", nullptr},
        {IDC_PING_PERMANENT, "::1", "0", "1", "5", "The destination is invalid!"},
        {IDC_PING_PERMANENT, "", "0", "1", "5", "GetDlgItemText() failed!"},
    };
    // Taken after the first run has ended, so no request is still on its way. The same number
    // after the loop proves that a refused start sent nothing.
    const int requests = g_requests;
    for (const auto& r : refusals) {
        Choose(w, r.radio);
        Put(w, IDC_PING_DESTINATION, r.destination);
        Put(w, IDC_PING_HOURS, r.hours);
        Put(w, IDC_PING_MINUTES, r.minutes);
        Put(w, IDC_PING_COUNT, r.count);
        Click(w, IDC_PING_START);
        EXPECT_FALSE(Object(w)->Running()) << r.destination << " " << r.radio;
        EXPECT_EQ("Start", Field(w, IDC_PING_START));
        if (r.traced) {
            EXPECT_NE(std::string::npos, Trace().find(r.traced)) << r.traced;
        }
    }
    EXPECT_EQ(requests, g_requests.load());
}

TEST_F(Ping, DurationOfAMinuteEndsAfterAboutSixtyRequests)
{
    HWND w = Open(&device_);
    ASSERT_NE(nullptr, w);
    Choose(w, IDC_PING_DURATION);
    Put(w, IDC_PING_HOURS, "0");
    Put(w, IDC_PING_MINUTES, "1");
    // Set before the start, so that the first request is already covered. Without it the worker,
    // having no interval to wait for, could go through the whole minute before the window had
    // counted much.
    g_watched = Object(w);
    Click(w, IDC_PING_START);
    ASSERT_TRUE(Object(w)->Running());
    ASSERT_TRUE(WaitFor([&] { return !Object(w)->Running(); }));
    const CPingStatistic* statistic = Object(w)->Data().statistic;
    ASSERT_NE(nullptr, statistic);
    // A minute is 60000 ms and a request moves the clock by 1000, which makes 60 requests. The
    // bounds leave some room at both ends of the run.
    EXPECT_GE(statistic->Total().transmitted, 58u);
    EXPECT_LE(statistic->Total().transmitted, 66u);
    EXPECT_GE(statistic->RunTime(), 59000u);
    EXPECT_EQ("5", Cell(w, 3, 1));  // last ping (ms)
    EXPECT_EQ(0, xPingSessionCount());
    EXPECT_EQ(0, g_handles.load());
}

TEST_F(Ping, APauseIsNoRunTime)
{
    HWND w = Open(&device_);
    ASSERT_NE(nullptr, w);
    // Equal to the interval set next, so a request uses up its interval and the worker has nothing
    // left to wait for.
    g_step = 20;
    Put(w, IDC_PING_INTERVAL, "20");
    Click(w, IDC_PING_START);
    ASSERT_TRUE(WaitFor([&] { return Object(w)->Data().statistic->Total().transmitted >= 3; }));
    Click(w, IDC_PING_START);  // pause
    EXPECT_EQ("Continue", Field(w, IDC_PING_START));
    // The caption changes within the click, but the pause itself may take effect later, so it is
    // waited for. Only then can the number of requests be taken as final.
    ASSERT_TRUE(WaitFor([&] { return Object(w)->Paused(); }));
    // the results in flight arrive; then nothing is sent while paused
    const int sent = g_requests;
    EXPECT_TRUE(WaitFor([&] { return Object(w)->Data().statistic->Total().transmitted == static_cast<uint32_t>(sent); }));
    const uint32_t before = Object(w)->Data().statistic->RunTime();
    // A minute passes on the clock during the pause. Any request sent in spite of the pause would
    // show in g_requests after the short pumping.
    g_clock += 60000;
    skytest::PumpMessages(20);
    EXPECT_EQ(sent, g_requests.load());
    Click(w, IDC_PING_START);  // continue
    EXPECT_EQ("Pause", Field(w, IDC_PING_START));
    ASSERT_TRUE(WaitFor([&] { return Object(w)->Data().statistic->Total().transmitted >= static_cast<uint32_t>(sent) + 3; }));
    Click(w, IDC_PING_STOP);
    ASSERT_TRUE(WaitFor([&] { return !Object(w)->Running(); }));
    // Three or more requests of 20 ms add little to the run time, for example 60 ms. Had the pause
    // been counted, the result would be at least before + 60000.
    EXPECT_LT(Object(w)->Data().statistic->RunTime(), before + 60000);
}

TEST_F(Ping, LostRequestsKeepTheirStatus)
{
    HWND w = Open(&device_);
    ASSERT_NE(nullptr, w);
    g_lose = true;
    g_step = 20;  // the worker then waits the rest of a 200 ms interval
    Put(w, IDC_PING_INTERVAL, "200");
    Choose(w, IDC_PING_NUMBER);
    Put(w, IDC_PING_COUNT, "3");
    Click(w, IDC_PING_START);
    ASSERT_TRUE(WaitFor([&] { return !Object(w)->Running(); }));
    // A lost request still counts as transmitted: 3 sent, 3 lost and 0 in time give the 100,0
    // percent checked below, written with a decimal comma.
    const PingBlock& total = Object(w)->Data().statistic->Total();
    EXPECT_EQ(3u, total.transmitted);
    EXPECT_EQ(3u, total.lost);
    EXPECT_EQ(0u, total.inTime);
    EXPECT_EQ("Time limit exceeded", Cell(w, 20, 1));
    EXPECT_EQ("100,0", Cell(w, 18, 1));
}

TEST_F(Ping, ARunByNumberSendsNoMoreThanItsCountWhileTheWindowLagsBehind)
{
    HWND w = Open(&device_);
    ASSERT_NE(nullptr, w);
    // The clock barely moves with a request, so the interval is not used up by sending, unlike in
    // the tests where the step equals the interval.
    g_step = 1;
    Put(w, IDC_PING_INTERVAL, "10");
    Choose(w, IDC_PING_NUMBER);
    Put(w, IDC_PING_COUNT, "3");
    Click(w, IDC_PING_START);
    // the window reads no results meanwhile; the worker must not run ahead of the count
    Sleep(500);
    ASSERT_TRUE(WaitFor([&] { return !Object(w)->Running(); }));
    // Checks both sides: what the worker sent, and what the window counted once it caught up.
    EXPECT_EQ(3, g_requests.load());
    EXPECT_EQ(3u, Object(w)->Data().statistic->Total().transmitted);
}

// The user's close, and the close of the device's deletion: the window waits for its worker;
// the latter's window belongs to the device no longer, which is freed next.
TEST_F(Ping, CloseDuringARunStopsTheWorkerFirst)
{
    for (bool deleted : {false, true}) {
        HWND w = Open(&device_);
        ASSERT_NE(nullptr, w);
        g_step = 20;
        Put(w, IDC_PING_INTERVAL, "20");
        Click(w, IDC_PING_START);
        ASSERT_TRUE(WaitFor([&] { return g_requests >= 2; }));
        if (deleted) {
            xPluginDevWindowsClose(main_, &device_);
            EXPECT_TRUE(IsWindow(w));
            EXPECT_EQ(nullptr, Windows().FindWindowA(main_, nullptr, &device_));
        } else {
            // Posted, so that the close arrives through the message loop in WaitFor, as a user's
            // would, and not inside this call.
            PostMessageA(w, WM_CLOSE, 0, 0);
        }
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(w); })) << deleted;
        EXPECT_EQ(0, xPingSessionCount());
        EXPECT_EQ(nullptr, Windows().FindWindowA(main_, nullptr, WNDLIST_ANY_DEVICE));
    }
}

// Real echo requests through Wine's ICMP.DLL (raw sockets: the tests run as root).
class RealPing : public Ping {
protected:
    void SetUp() override
    {
        Ping::SetUp();
        xPingSetSeam(nullptr);
    }
};

TEST_F(RealPing, LoopbackAnswersAndStartsAndStopsInQuickSuccession)
{
    HWND w = Open(&device_);
    ASSERT_NE(nullptr, w);
    Choose(w, IDC_PING_NUMBER);
    Put(w, IDC_PING_COUNT, "5");
    Put(w, IDC_PING_INTERVAL, "50");
    Click(w, IDC_PING_START);
    // A start that fails at this point is put down to the machine and skips the test, with the
    // trace as the reason.
    if (!Object(w)->Running())
        GTEST_SKIP() << "no echo requests here: " << Trace();
    ASSERT_TRUE(WaitFor([&] { return !Object(w)->Running(); }));
    const PingBlock& total = Object(w)->Data().statistic->Total();
    // Skips only if all five were lost and an error text is shown. A partial loss, say 4 of 5,
    // goes on to the checks below and fails.
    if (total.lost == 5 && Cell(w, 20, 1) != "")
        GTEST_SKIP() << "echo requests refused: " << Cell(w, 20, 1);
    EXPECT_EQ(5u, total.transmitted);
    EXPECT_EQ(5u, total.inTime);
    EXPECT_EQ(0u, total.lost);

    HWND other = Open(nullptr);
    ASSERT_NE(nullptr, other);
    Put(other, IDC_PING_DESTINATION, "127.0.0.1");
    // The earlier run by number would end by itself after 5 requests; a permanent one lasts until
    // Stop, so the rounds test the stop.
    Choose(w, IDC_PING_PERMANENT);
    for (int round = 0; round < 50; ++round) {
        Click(w, IDC_PING_START);
        Click(other, IDC_PING_START);
        ASSERT_TRUE(Object(w)->Running() && Object(other)->Running()) << round;
        // Stop follows Start with no message handled in between, so the worker may not have sent
        // its first request yet. Two windows do this side by side to show that their sessions do
        // not disturb each other.
        Click(w, IDC_PING_STOP);
        Click(other, IDC_PING_STOP);
        // Both runs must be over before the next round, since a window takes a new start only
        // after its worker has ended.
        ASSERT_TRUE(WaitFor([&] { return !Object(w)->Running() && !Object(other)->Running(); })) << round;
    }
    EXPECT_EQ(0, xPingSessionCount());
}

// Run by ping_netns.sh inside a namespace where SKY_PING_LOST_HOST never answers: each
// request is lost with the time-out as last error, none counts as answered.
TEST_F(RealPing, UnansweredRequestsAreLostAsTimeOuts)
{
    const char* host = std::getenv("SKY_PING_LOST_HOST");
    if (!host)
        GTEST_SKIP() << "runs in the namespace of ping_netns.sh";
    HWND w = Open(nullptr);
    ASSERT_NE(nullptr, w);
    Put(w, IDC_PING_DESTINATION, host);
    Choose(w, IDC_PING_NUMBER);
    Put(w, IDC_PING_COUNT, "3");
    Put(w, IDC_PING_INTERVAL, "50");
    // Three time-outs of 300 ms take about 0.9 s even one after another, well within the 20 s of
    // WaitFor.
    Put(w, IDC_PING_TIMEOUT, "300");
    Click(w, IDC_PING_START);
    ASSERT_TRUE(Object(w)->Running()) << Trace();
    ASSERT_TRUE(WaitFor([&] { return !Object(w)->Running(); }));
    const PingBlock& total = Object(w)->Data().statistic->Total();
    EXPECT_EQ(3u, total.transmitted);
    EXPECT_EQ(3u, total.lost);
    EXPECT_EQ(0u, total.inTime);
    // A request without an answer must not be counted as late either: the 3 transmitted are 3
    // lost, 0 in time and 0 late.
    EXPECT_EQ(0u, total.late);
    EXPECT_EQ("Time limit exceeded", Cell(w, 20, 1));
}

// In the same namespace a name lookup reaches no resolver outside it: an unknown name does
// not start.
TEST_F(RealPing, AnUnknownNameDoesNotStart)
{
    // Here the variable just tells that the test runs inside the namespace; its value is not used.
    if (!std::getenv("SKY_PING_LOST_HOST"))
        GTEST_SKIP() << "runs in the namespace of ping_netns.sh";
    HWND w = Open(nullptr);
    ASSERT_NE(nullptr, w);
    // The top-level name "invalid" is reserved and never resolves, so the lookup has to fail
    // whatever the resolver.
    Put(w, IDC_PING_DESTINATION, "nohost.invalid");
    Choose(w, IDC_PING_PERMANENT);
    Click(w, IDC_PING_START);
    // Checked without pumping messages: the failed lookup must already be known when the click
    // returns, with no run begun.
    EXPECT_FALSE(Object(w)->Running());
    EXPECT_EQ("Start", Field(w, IDC_PING_START));
    EXPECT_NE(std::string::npos, Trace().find("The destination is invalid!"));
}

}  // namespace
