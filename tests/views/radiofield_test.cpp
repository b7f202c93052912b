// The radio field optimisation dialog over the view harness: its layout with and without tag
// groups, the start SET's text, the failure box, a cancelled login and a close during the SET
// (no failure box after it).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "source/zmobjdev.h"
#include "views/ZmCRadioFieldOptimization.h"
#include "views/ZmCRadioFieldOptimization_res.h"
#include "viewharness.h"

using viewtest::DialogDriver;
using viewtest::ViewHarness;

namespace {

// Drives the dialog with window messages against a simulated device and judges it by the SET log,
// the trace and whether its window still exists. The rows of kGroups or kNoGroups feed the
// dialog's walk and decide whether the tag group list shows; Execute then turns the choice into
// the text of one SET. Each test waits for the Execute button to become enabled before it acts.
// Drivers for message boxes are set up before the command that raises the box.
const char kStart[] = ".1.3.6.1.4.1.32473.99.3.2.0 string ";
const char kGroups[] = ".3.1.1.1.1 string A\n.3.1.1.1.2 string B\n.3.2.0 string idle\n";
const char kNoGroups[] = ".3.2.0 string idle\n";
const char kFailure[] = "The Automatic Radio Field Optimization can't be started.";

class RadioField : public ::testing::Test {
protected:
    // Uses EXPECT because the ASSERT macros need a function returning void; after a failure the
    // test therefore runs on with the handle returned here. The agent has to be started before the
    // dialog, which reads its groups from the device.
    HWND Open(const char* values)
    {
        EXPECT_TRUE(h.Start(values)) << h.Error();
        HWND dialog = h.Open("RadioFieldOptimization", PLUGIN_KIND_RADIOFIELDOPTI, h.device());
        EXPECT_NE(nullptr, dialog);
        EXPECT_TRUE(h.WaitFor([&] { return IsWindowEnabled(GetDlgItem(dialog, IDC_RFO_EXECUTE)) != 0; }))
            << h.Trace();
        return dialog;
    }
    static int Height(HWND dialog)
    {
        RECT rc;
        GetWindowRect(dialog, &rc);
        return rc.bottom - rc.top;
    }
    static void Check(HWND dialog, int row)
    {
        // State image 2 is the ticked box of a list view with check boxes, 1 the empty one. The
        // mask limits the change to these bits, so selection and focus stay as they are.
        LVITEMA item = {};
        item.stateMask = LVIS_STATEIMAGEMASK;
        item.state = INDEXTOSTATEIMAGEMASK(2);
        SendDlgItemMessageA(dialog, IDC_RFO_LIST, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
    }
    static void Choose(HWND dialog, int radio)
    {
        // CheckRadioButton moves the mark without telling the dialog, so the BN_CLICKED of a real
        // click has to follow by hand.
        CheckRadioButton(dialog, IDC_RFO_ALL, IDC_RFO_SELECTED, radio);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(radio, BN_CLICKED), 0);
    }
    // The high word of wParam is 0, which is BN_CLICKED. The call can return while the SET is
    // still under way, so tests that expect an outcome wait for it afterwards.
    static void Execute(HWND dialog) { SendMessageA(dialog, WM_COMMAND, IDC_RFO_EXECUTE, 0); }
    ViewHarness h{"DialogViews.dsc", "RfoDev"};
};

TEST_F(RadioField, WithoutGroupsTheSmallLayoutSendsTheEmptyText)
{
    HWND dialog = Open(kNoGroups);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_RFO_LIST)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_RFO_SELECTED)));
    Execute(dialog);
    // A successful start closes the dialog by itself, so its disappearance is the signal that the
    // SET log can be read.
    ASSERT_TRUE(h.WaitFor([&] { return !IsWindow(dialog); })) << h.Trace();
    EXPECT_EQ((std::vector<std::string>{std::string(kStart) + "\"\""}), h.Sets());
}

TEST_F(RadioField, CheckedGroupsInListOrder)
{
    HWND dialog = Open(kGroups);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_RFO_LIST)));
    EXPECT_EQ(2, SendDlgItemMessageA(dialog, IDC_RFO_LIST, LVM_GETITEMCOUNT, 0, 0));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_RFO_LIST)));
    Choose(dialog, IDC_RFO_SELECTED);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_RFO_LIST)));
    Check(dialog, 1);
    // Row 1 is ticked before row 0, yet the text must read "-g A,B": it follows the list, not the
    // order of the clicks.
    Check(dialog, 0);
    Execute(dialog);
    ASSERT_TRUE(h.WaitFor([&] { return !IsWindow(dialog); })) << h.Trace();
    ASSERT_EQ((std::vector<std::string>{std::string(kStart) + "\"-g A,B\""}), h.Sets());

    // the selected choice without a checked group: all access points
    h.ClearSets();
    // Opened without the fixture's Open, which would start the harness a second time. The new
    // window carries over no ticks, which is why the SET text is empty again.
    dialog = h.Open("RadioFieldOptimization", PLUGIN_KIND_RADIOFIELDOPTI, h.device());
    ASSERT_TRUE(h.WaitFor([&] { return IsWindowEnabled(GetDlgItem(dialog, IDC_RFO_EXECUTE)) != 0; }));
    Choose(dialog, IDC_RFO_SELECTED);
    Execute(dialog);
    ASSERT_TRUE(h.WaitFor([&] { return !IsWindow(dialog); })) << h.Trace();
    EXPECT_EQ((std::vector<std::string>{std::string(kStart) + "\"\""}), h.Sets());
}

TEST_F(RadioField, AFailedStartShowsTheBoxThenCloses)
{
    HWND dialog = Open(kNoGroups);
    std::strcpy(h.device()->writeLogin.password, "wrong");
    DialogDriver failure(kFailure, DialogDriver::Press(IDOK));
    Execute(dialog);
    // The agent does not answer a wrong password, so the box comes when the request gives up;
    // hence the long limit.
    EXPECT_TRUE(h.WaitFor([&] { return failure.Found(); }, 30000)) << h.Trace();
    EXPECT_TRUE(h.WaitFor([&] { return !IsWindow(dialog); }));
    EXPECT_NE(std::string::npos, h.Trace().find("Start radio field optimization failed"));
}

TEST_F(RadioField, AnErrorStatusOfThePeerShowsTheBoxThenCloses)
{
    ASSERT_TRUE(h.Start(kNoGroups)) << h.Error();
    skytest::WriteFile(h.dir().file("peer.values"), std::string(viewtest::kArc) + kNoGroups);
    // the walk's one request answered, the SET refused with genErr
    skytest::ScriptedPeer peer(skytest::HostPath(h.dir().file("peer.values")), R"(["answer","error:5:1"])", 60);
    ASSERT_TRUE(peer.Start());
    // This device talks to the scripted peer's port. The script goes by the number of requests, so
    // values that made the walk longer would hand the error to the walk instead of the SET.
    ObjDevice* device = h.AddDevice(h.main(), peer.port(), false);
    HWND dialog = h.Open("RadioFieldOptimization", PLUGIN_KIND_RADIOFIELDOPTI, device);
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(h.WaitFor([&] { return IsWindowEnabled(GetDlgItem(dialog, IDC_RFO_EXECUTE)) != 0; })) << h.Trace();
    DialogDriver failure(kFailure, DialogDriver::Press(IDOK));
    Execute(dialog);
    EXPECT_TRUE(h.WaitFor([&] { return failure.Found(); }, 30000)) << h.Trace();
    EXPECT_TRUE(h.WaitFor([&] { return !IsWindow(dialog); }));
    // The trace ends in the error status the peer sent, 5 in "error:5:1".
    EXPECT_NE(std::string::npos, h.Trace().find("Start radio field optimization failed: 5"));
    // 163 is 0xA3, the tag of an SNMP SetRequest, so the log shows that a SET really reached the
    // peer.
    EXPECT_NE(std::string::npos, peer.RequestLog().find("\"type\": 163")) << peer.RequestLog();
}

TEST_F(RadioField, ACancelledLoginSendsNothing)
{
    HWND dialog = Open(kNoGroups);
    h.device()->writeLogin = {};
    {
        DialogDriver prompt("Administrator:", DialogDriver::Press(IDCANCEL));
        Execute(dialog);
        // Checked without waiting: the prompt has come and been cancelled before Execute returns.
        EXPECT_TRUE(prompt.Found());
    }
    // Gives a SET sent despite the cancel time to reach the log before the log is expected to be
    // empty.
    h.Pump(50);
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_RFO_EXECUTE)));
    EXPECT_TRUE(h.Sets().empty());
}

TEST_F(RadioField, ACloseDuringTheStartWaitsForIt)
{
    HWND dialog = Open(kNoGroups);
    std::strcpy(h.device()->writeLogin.password, "wrong");  // the agent stays silent
    DialogDriver failure(kFailure, DialogDriver::Press(IDOK));
    Execute(dialog);
    auto* object = CDlgBase::From<CCreateWndRadioFieldOpti>(dialog);
    // Without a pending SET the close would meet an idle dialog, and the test would pass without
    // trying its case.
    ASSERT_TRUE(object && object->Busy());
    // the close cancels the SET and the dialog goes once its completion has come
    PostMessageA(dialog, WM_CLOSE, 0, 0);
    EXPECT_TRUE(h.WaitFor([&] { return !IsWindow(dialog); }, 30000)) << h.Trace();
    // A late box needs messages to be handled before it can appear, so the absence of one counts
    // after this.
    h.Pump(100);
    EXPECT_TRUE(h.Sets().empty());  // refused by the agent
    // the failed SET of a dialog the user closed shows no box
    EXPECT_FALSE(failure.Found());
}

}  // namespace
