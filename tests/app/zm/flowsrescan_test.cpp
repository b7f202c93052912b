// Devices identified again and polled against simulated devices in snmpd: a changed
// sysObjectID gives a new tree, a replacement that cannot be made and an unknown type keep
// the device, access data typed after no answer reach the polling, the rescan status from a
// poll answer, the poll interval of the description, the WAN question
// once with the second poll action.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "app/common/ZmDevParams.h"
#include "app/zm/ZmFlows.h"
#include "app/zm/ZmPoll.h"
#include "app/zm/ZmZm.h"
#include "flows_support.h"

using flowtest::DialogWatcher;
using flowtest::Seen;
using flowtest::SimAgent;
using flowtest::Values;
using flowtest::WaitFor;
using flowtest::Window;

namespace {

int AnswerNo(const Seen& s)
{
    return s.title == "Skyrameter" ? IDNO : 0;
}

ObjDevice* NoDevice(const char*)
{
    return nullptr;
}

class Rescan : public ::testing::Test {
protected:
    static void SetUpTestSuite() { flowtest::SetUpProcess("zmflrescan_test.ini", "SkyrameterRescanTest"); }
    static void TearDownTestSuite() { xSnmpExit(); }
    void TearDown() override { xZmSetDeviceCreate(nullptr); }
    static std::string One(const char* ident, int port, const std::string& extra = "")
    {
        return flowtest::DevicesXml(flowtest::DeviceXml(ident, port, extra));
    }
};

TEST_F(Rescan, ChangedTypeGetsANewTree)
{
    SimAgent a(Values(flowtest::kFlowDev, "alpha"), "public");
    ASSERT_TRUE(a.Start());
    DialogWatcher watcher(AnswerNo);
    Window w(One("FlowDev", a.port()));
    ASSERT_TRUE(WaitFor([&] { return w.RootsAre({"Flow alpha"}); }));
    ObjDevice* before = w.Device(0);

    // the same type: the device stays as it is
    ObjDevice* d = before;
    xRescanDevice(w.hwnd(), w.tree(), &d);
    EXPECT_EQ(before, d);
    EXPECT_EQ(before, w.Device(0));

    a.SetValues(Values(flowtest::kFlowDevB, "alpha"));
    xRescanDevice(w.hwnd(), w.tree(), &d);
    EXPECT_EQ(2, watcher.CountMade("Refresh device", true)) << watcher.Describe();
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(d, w.Device(0));
    EXPECT_EQ("FlowDevB", d->typeIdent);
    EXPECT_EQ(a.port(), d->address.GetPort());
    EXPECT_TRUE(WaitFor([&] { return w.RootsAre({"Other alpha"}); })) << ::testing::PrintToString(w.Roots());
    EXPECT_TRUE(w.zm()->DeviceFile()->IsTimerArmed());
    EXPECT_NE(std::string::npos, w.zm()->DeviceFile()->Format().find("<Ident>FlowDevB</Ident>"));
    EXPECT_EQ(0, watcher.CountTitled("Skyrameter"));
}

TEST_F(Rescan, FailedReplacementKeepsTheDevice)
{
    SimAgent a(Values(flowtest::kFlowDev, "alpha"), "public");
    ASSERT_TRUE(a.Start());
    DialogWatcher watcher(AnswerNo);
    Window w(One("FlowDev", a.port()));
    ASSERT_TRUE(WaitFor([&] { return w.RootsAre({"Flow alpha"}); }));
    ObjDevice* before = w.Device(0);
    a.SetValues(Values(flowtest::kFlowDevB, "alpha"));
    xZmSetDeviceCreate(NoDevice);
    ObjDevice* d = before;
    xRescanDevice(w.hwnd(), w.tree(), &d);
    EXPECT_EQ(before, d);
    ASSERT_EQ(1, w.Count());
    EXPECT_EQ(before, w.Device(0));
    EXPECT_EQ("FlowDev", d->typeIdent);
    // renewed and refreshed: it goes on answering
    a.SetValues(Values(flowtest::kFlowDevB, "still here"));
    EXPECT_TRUE(WaitFor([&] { return w.RootsAre({"Flow still here"}); }));
}

TEST_F(Rescan, DeviceOfAnUnknownTypeIsKeptAndTheUserTold)
{
    SimAgent a(Values(".1.3.6.1.4.1.32473.30.99", "alpha"), "public");
    ASSERT_TRUE(a.Start());
    DialogWatcher watcher([](const Seen& s) { return s.title == "Skyrameter" ? IDOK : 0; });
    Window w(One("FlowDev", a.port(), "\t\t<Password>182313360c2e</Password>\r\n"));
    ObjDevice* before = w.Device(0);
    ASSERT_NE(nullptr, before);
    std::string password = before->password;
    ObjDevice* d = before;
    xRescanDevice(w.hwnd(), w.tree(), &d);
    EXPECT_EQ(before, d);
    ASSERT_EQ(1, w.Count());
    EXPECT_EQ("FlowDev", w.Device(0)->typeIdent);
    EXPECT_EQ(password, w.Device(0)->password);
    EXPECT_EQ(1, watcher.CountContaining("is not supported"));
}

// The access data typed after a probe without answer: the probe of the same type that
// follows leaves the device polled with them.
bool TypeTheCommunity(HWND, const char*, int, bool, CDevParams* params)
{
    std::snprintf(params->community, sizeof params->community, "%s", "lab");
    return true;
}

TEST_F(Rescan, EditAfterNoAnswerRenewsTheDeviceInTheLayer)
{
    SimAgent a(Values(flowtest::kFlowDev, "alpha"), "lab");
    ASSERT_TRUE(a.Start());
    // yes: the access data are to be typed again
    DialogWatcher watcher([](const Seen& s) { return s.title == "Skyrameter" ? IDYES : 0; });
    Window w(One("FlowDev", a.port()));
    ObjDevice* d = w.Device(0);
    ASSERT_NE(nullptr, d);
    xZmSetPropDevDialog(TypeTheCommunity);
    xRescanDevice(w.hwnd(), w.tree(), &d);
    xZmSetPropDevDialog(nullptr);
    ASSERT_EQ(w.Device(0), d);
    EXPECT_EQ(1, watcher.CountContaining("No response from a device"));
    EXPECT_TRUE(WaitFor([&] { return w.RootsAre({"Flow alpha"}); }));
}

TEST_F(Rescan, PollAnswerAsksForAnotherIdentification)
{
    // the device is of another type now and refuses the poll SET as not writable
    SimAgent a(Values(flowtest::kFlowDevB, "alpha", 0, "not-writable"), "public");
    ASSERT_TRUE(a.Start());
    DialogWatcher watcher(AnswerNo);
    Window w(One("FlowPoll", a.port()));
    ASSERT_TRUE(WaitFor([&] { return w.Count() == 1 && w.Device(0)->typeIdent == "FlowDevB"; })) << a.Log();
    EXPECT_TRUE(WaitFor([&] { return w.RootsAre({"Other alpha"}); }));
    EXPECT_EQ(1, watcher.CountMade("Refresh device", true));
    EXPECT_EQ(1, a.Count("set", ".4.0"));  // the new type has nothing to poll
}

TEST_F(Rescan, StopOfThePollingWaitsForTheRunningPoll)
{
    // every answer comes late: a poll SET is in flight for a while
    skytest::TempDir dir;
    std::string values = dir.file("values.txt");
    skytest::WriteFile(values, std::string(".1.3.6.1.2.1.1.2.0 objectid ") + flowtest::kFlowPoll + "\n" +
                                   flowtest::kArc + ".4.0 string 0\n" + flowtest::kArc + ".6.0 string 0\n");
    std::string script = "[";
    for (int i = 0; i < 400; ++i)
        script += std::string(i ? "," : "") + "\"delay:300\"";
    skytest::ScriptedPeer peer(skytest::HostPath(values), script + "]", 120);
    ASSERT_TRUE(peer.Start());
    DialogWatcher watcher(AnswerNo);
    Window w(One("FlowPoll", peer.port()));
    ObjDevice* d = w.Device(0);
    ASSERT_NE(nullptr, d);
    ASSERT_TRUE(WaitFor([&] { return d->answered && d->pendingRequests == 1; })) << peer.RequestLog();
    StopDevicePolling(d, true);
    EXPECT_EQ(0, d->pendingRequests);
}

TEST_F(Rescan, PollIntervalFollowsTheDescription)
{
    SimAgent a(Values(flowtest::kFlowPoll, "alpha"), "public");
    ASSERT_TRUE(a.Start());
    Window w(One("FlowPoll", a.port()));
    ObjDevice* d = w.Device(0);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(10u, d->pollInterval);
    using Clock = std::chrono::steady_clock;
    // the first poll runs at once, while the window is made: the periods are timed from the second
    ASSERT_TRUE(WaitFor([&] { return a.Count("set", ".4.0") >= 2; })) << a.Log();
    Clock::time_point second = Clock::now();
    ASSERT_TRUE(WaitFor([&] { return a.Count("set", ".4.0") >= 4; })) << a.Log();
    // two periods of 1 s at the least; a loaded machine may take longer
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - second).count(), 1700);
    EXPECT_EQ(0, a.Count("set", ".5.0"));
    EXPECT_TRUE(WaitFor([&] { return w.RootsAre({"Polled alpha"}); }));
    // the stop action runs when the window goes
    SendMessageA(w.hwnd(), WM_CLOSE, 2, 0);
    EXPECT_TRUE(WaitFor([&] { return a.Count("set", ".6.0") == 1; })) << a.Log();
}

TEST_F(Rescan, WanDeviceIsAskedOnceAndPolledWithTheSecondAction)
{
    // the device answers the LAN poll as one reached over a WAN, and so the WAN poll too
    SimAgent a(Values(flowtest::kFlowPoll, "alpha", 0, "gen-error", "gen-error"), "public");
    ASSERT_TRUE(a.Start());
    DialogWatcher watcher([](const Seen& s) { return s.title == "Skyrameter" ? IDYES : 0; });
    Window w(One("FlowPoll", a.port()));
    ASSERT_TRUE(WaitFor([&] { return a.Count("set", ".5.0") >= 3; }, 60000)) << a.Log();
    EXPECT_EQ(1, watcher.CountContaining("is reached over a WAN connection"));
    EXPECT_EQ(2, w.Device(0)->wanState);
    EXPECT_EQ(1, watcher.CountTitled("Skyrameter"));
}

}  // namespace
