// The SMS send dialog against the simulated device: the new outbox row below the lowest
// index, the firmware refusal from the dialog's own thread, the character filter, the
// recipient history, the error box of a refused SET and the modeless registration.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/common/ZmProcess.h"
#include "source/zmobjdev.h"
#include "util/umisc.h"
#include "views/ZmCSMSSend.h"
#include "views/ZmCSMSSend_res.h"
#include "viewharness.h"

using viewtest::DialogDriver;
using viewtest::ViewHarness;

namespace {

// Full OID of an outbox row up to the column. Device writes the same rows relative to the base, as
// ".4.2.1".
const char kOutbox[] = ".1.3.6.1.4.1.32473.99.4.2.1.";

// Global because CountBeep is a plain function without an object to count in. SetUp clears it, and
// tests compare differences.
int g_beeps = 0;
void CountBeep(UINT)
{
    ++g_beeps;
}

// Outbox rows with their index column, the firmware, and rows below the outbox creatable.
std::string Device(const std::vector<int>& indexes, const char* firmware = "9.20.0567")
{
    // Device({7}) adds the row lines ".4.2.1.1.7 integer 7", ".4.2.1.4.7 string +4930" and
    // ".4.2.1.8.7 integer 2". With no indexes the outbox is empty but rows can still be created.
    std::string out = std::string(".4.5.0 string ") + firmware + "\n.4.2.1 create\n";
    for (int i : indexes) {
        const std::string row = "." + std::to_string(i) + " ";
        out += ".4.2.1.1" + row + "integer " + std::to_string(i) + "\n";
        out += ".4.2.1.4" + row + "string +4930\n";
        out += ".4.2.1.8" + row + "integer 2\n";
    }
    return out;
}

std::string Text(HWND dialog, int id)
{
    char text[512] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

class SMSSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_beeps = 0;
        // The hook is global, so TearDown has to put a real beep back for tests that run later.
        g_smsSendBeep = CountBeep;
    }
    void TearDown() override { g_smsSendBeep = [](UINT type) { MessageBeep(type); }; }

    // Opens the dialog through the action with Type Send; null when none appeared.
    HWND Open(HWND mainWindow = nullptr, ObjDevice* device = nullptr)
    {
        // Null stands for the fixture's own window and device. NoHistoryForATemporaryMainWindow
        // passes another pair, and the lookup below must use the same pair as the command.
        mainWindow = mainWindow ? mainWindow : h.main();
        device = device ? device : h.device();
        const std::string pairs = std::string("Type") + '\0' + "Send" + '\0' + '\0';
        xPluginDevCommandRun(mainWindow, device, "Messages", "OpenView", pairs.c_str(), nullptr, nullptr);
        HWND dialog = xSMSSendWindows().FindWindowA(mainWindow, nullptr, device);
        EXPECT_NE(nullptr, dialog);
        return dialog;
    }
    // The enabled button is the sign that the dialog is ready to send, so tests wait for it before
    // they call Send.
    bool WaitSendEnabled(HWND dialog)
    {
        return h.WaitFor([&] { return IsWindowEnabled(GetDlgItem(dialog, IDC_SMS_SEND_SEND)) != 0; });
    }
    void Send(HWND dialog, const char* recipient, const char* text)
    {
        SetDlgItemTextA(dialog, IDC_SMS_SEND_RECIPIENT, recipient);
        SetDlgItemTextA(dialog, IDC_SMS_SEND_TEXT, text);
        // A notification code of 0 is BN_CLICKED, so this acts as a click. It does not wait for
        // the result; callers watch for the dialog to close or for an error.
        SendMessageA(dialog, WM_COMMAND, IDC_SMS_SEND_SEND, 0);
    }
    ViewHarness h{"ViewsActions.dsc", "ViewsActionDev"};
};

TEST_F(SMSSend, NewRowBelowTheLowestIndexThenTheDialogEnds)
{
    ASSERT_TRUE(h.Start(Device({100, 101}))) << h.Error();
    HWND dialog = Open();
    ASSERT_TRUE(WaitSendEnabled(dialog)) << h.Trace();
    char title[128] = "";
    GetWindowTextA(dialog, title, sizeof title);
    EXPECT_EQ("Viewdev - send SMS message", std::string(title));
    // in the registry while open: TAB goes from the recipient to the text
    ASSERT_TRUE(xUtilModelessIsRegistered(g_skyra.modeless, dialog));
    // Focus can be checked only in a visible, active window. The key message is built by hand and
    // given straight to the dispatcher, as a message loop would do.
    ShowWindow(dialog, SW_SHOW);
    SetForegroundWindow(dialog);
    HWND recipient = GetDlgItem(dialog, IDC_SMS_SEND_RECIPIENT);
    SetFocus(recipient);
    MSG tab = {GetFocus(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
    EXPECT_TRUE(xUtilModelessDispatch(g_skyra.modeless, dialog, &tab));
    EXPECT_EQ(GetDlgItem(dialog, IDC_SMS_SEND_TEXT), GetFocus());

    Send(dialog, "+49301234", "Hello there");
    ASSERT_TRUE(h.WaitFor([&] { return !IsWindow(dialog); })) << h.Trace();
    // The lowest index is 100, so the new row is 99, followed by two zero parts. The recipient
    // (column 4) and the text (7) are written before the 4 in column 8.
    const std::string at = ".99.0.0 ";
    EXPECT_EQ((std::vector<std::string>{std::string(kOutbox) + "4" + at + "string \"+49301234\"",
                                        std::string(kOutbox) + "7" + at + "string \"Hello there\"",
                                        std::string(kOutbox) + "8" + at + "integer 4"}),
              h.Sets());
    EXPECT_EQ("+49301234;", h.Ini("SMSSendDialog", h.Key(h.device()) + "_Recipients"));
    // The window is gone by now; its old handle serves only as a key for the lookup.
    EXPECT_FALSE(xUtilModelessIsRegistered(g_skyra.modeless, dialog));
}

TEST_F(SMSSend, NewIndexOfTheOutbox)
{
    struct Case {
        std::vector<int> rows;
        const char* index;  // null: nothing is sent
    };
    // The new index is the lowest one minus 1, so 7 gives 6. An empty outbox or a lowest index of
    // 0 starts from 2147483647, the largest signed 32-bit value. A lowest index of 1 would give 0,
    // and then nothing is sent.
    const Case cases[] = {
        {{}, "2147483647"},
        {{0, 5}, "2147483647"},
        {{7}, "6"},
        {{1, 2}, nullptr},
    };
    ASSERT_TRUE(h.Start(Device({}))) << h.Error();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows.empty() ? -1 : c.rows.front());
        // Rows are exchanged and recorded writes cleared before the dialog opens, so each case
        // sees only its own.
        h.SetValues(Device(c.rows));
        h.ClearSets();
        HWND dialog = Open();
        ASSERT_TRUE(WaitSendEnabled(dialog)) << h.Trace();
        Send(dialog, "+49", "x");
        auto* object = CDlgBase::From<CCreateWndSMSSend>(dialog);
        if (c.index) {
            ASSERT_TRUE(h.WaitFor([&] { return !IsWindow(dialog); })) << h.Trace();
            ASSERT_EQ(3u, h.Sets().size());
            // The third write is column 8, and its OID shows the index chosen.
            EXPECT_EQ(std::string(kOutbox) + "8." + c.index + ".0.0 integer 4", h.Sets()[2]);
        } else {
            // The trace is searched as a whole, which is enough because only the last case expects
            // this failure.
            ASSERT_TRUE(h.WaitFor([&] {
                return h.Trace().find("Getting first outbox table index failed!") != std::string::npos;
            })) << h.Trace();
            // Lets the work end and then handles messages a little longer, so that a late write
            // would be seen. The dialog stays open after this failure and has to be closed here.
            h.WaitFor([&] { return !object->Busy(); });
            h.Pump(200);
            EXPECT_TRUE(h.Sets().empty());
            SendMessageA(dialog, WM_CLOSE, 0, 0);
            ASSERT_TRUE(h.WaitFor([&] { return !IsWindow(dialog); }));
        }
    }
}

TEST_F(SMSSend, RefusedFirmwareIsToldByTheDialogsThreadAndEndsIt)
{
    ASSERT_TRUE(h.Start(Device({}, "9.20.0566x"))) << h.Error();
    DWORD boxThread = 0;
    // Set up before Open, because the box may appear as soon as the dialog has asked for the
    // firmware.
    DialogDriver box("Sending SMS messages can not be initiated by SNMP with this firmware version.",
                     [&](HWND w) {
                         boxThread = GetWindowThreadProcessId(w, nullptr);
                         PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                     });
    HWND dialog = Open();
    ASSERT_TRUE(h.WaitFor([&] { return box.Found(); }, 30000)) << h.Trace();
    EXPECT_TRUE(h.WaitFor([&] { return !IsWindow(dialog); })) << h.Trace();
    // The dialog was created by Open on the test's thread, so a box shown from a worker thread
    // would report another id.
    EXPECT_EQ(GetCurrentThreadId(), boxThread);
}

TEST_F(SMSSend, CharacterFilterLimitAndPaste)
{
    ASSERT_TRUE(h.Start(Device({}))) << h.Error();
    HWND dialog = Open();
    HWND edit = GetDlgItem(dialog, IDC_SMS_SEND_TEXT);
    struct Typed {
        unsigned char code;
        const char* text;
    };
    // 228 turns into two letters and 233 into one, each with a beep; an ordinary letter passes
    // without one.
    for (const Typed& t : {Typed{228, "ae"}, Typed{233, "e"}, Typed{'z', "z"}}) {
        SetWindowTextA(edit, "");
        const int before = g_beeps;
        SendMessageA(edit, WM_CHAR, t.code, 1);
        EXPECT_EQ(t.text, Text(dialog, IDC_SMS_SEND_TEXT)) << int(t.code);
        EXPECT_EQ(t.code == 'z' ? 0 : 1, g_beeps - before) << int(t.code);
    }

    // a paste with three accented letters beeps once
    const char pasted[] = "\xe9t\xe9 \xe0";
    ASSERT_TRUE(OpenClipboard(dialog));
    EmptyClipboard();
    // SetClipboardData requires movable memory and takes it over on success, so it is not freed
    // here.
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, sizeof pasted);
    std::memcpy(GlobalLock(data), pasted, sizeof pasted);
    GlobalUnlock(data);
    SetClipboardData(CF_TEXT, data);
    // Must be closed before WM_PASTE, because the edit control opens the clipboard itself.
    CloseClipboard();
    SetWindowTextA(edit, "");
    const int before = g_beeps;
    SendMessageA(edit, WM_PASTE, 0, 0);
    EXPECT_EQ("ete a", Text(dialog, IDC_SMS_SEND_TEXT));
    EXPECT_EQ(1, g_beeps - before);

    // the 161st character is refused
    SetWindowTextA(edit, "");
    // Types 161 letters, cycling through a to z; 160 must remain.
    for (int i = 0; i < 161; ++i)
        SendMessageA(edit, WM_CHAR, 'a' + i % 26, 1);
    EXPECT_EQ(160u, Text(dialog, IDC_SMS_SEND_TEXT).size());
    SendMessageA(dialog, WM_CLOSE, 0, 0);
    EXPECT_TRUE(h.WaitFor([&] { return !IsWindow(dialog); }));
}

TEST_F(SMSSend, RefusedRowShowsTheErrorBoxAndEnablesTheFieldsAgain)
{
    // The lowest index 50 makes the new row 49, and the device refuses exactly its column 8.
    ASSERT_TRUE(h.Start(Device({50}) + ".4.2.1.8.49.0.0 reply not-writable\n")) << h.Error();
    HWND dialog = Open();
    ASSERT_TRUE(WaitSendEnabled(dialog)) << h.Trace();
    DialogDriver failure("Can't send SMS message:", DialogDriver::Press(IDOK));
    Send(dialog, "+4930", "refused");
    ASSERT_TRUE(h.WaitFor([&] { return failure.Found(); }, 30000)) << h.Trace();
    // The button comes back only after the error box is answered. Unlike after a successful send,
    // the dialog stays open.
    EXPECT_TRUE(h.WaitFor([&] { return IsWindowEnabled(GetDlgItem(dialog, IDC_SMS_SEND_SEND)) != 0; }));
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_SMS_SEND_RECIPIENT)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_SMS_SEND_TEXT)));
    EXPECT_NE(std::string::npos, h.Trace().find("Creating row failed: 49:"));
    SendMessageA(dialog, WM_CLOSE, 0, 0);
    EXPECT_TRUE(h.WaitFor([&] { return !IsWindow(dialog); }));
}

TEST_F(SMSSend, NoHistoryForATemporaryMainWindow)
{
    ASSERT_TRUE(h.Start(Device({10}))) << h.Error();
    // The message itself is sent as usual with three writes; only the recipient history is left
    // out for this window.
    HWND temporary = h.NewMain(true);
    ObjDevice* device = h.AddDevice(temporary, h.agentPort(), false);
    HWND dialog = Open(temporary, device);
    ASSERT_TRUE(WaitSendEnabled(dialog)) << h.Trace();
    Send(dialog, "+4977", "t");
    ASSERT_TRUE(h.WaitFor([&] { return !IsWindow(dialog); })) << h.Trace();
    EXPECT_EQ(3u, h.Sets().size());
    EXPECT_EQ("<none>", h.Ini("SMSSendDialog", h.Key(device) + "_Recipients"));
}

}  // namespace
