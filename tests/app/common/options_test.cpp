// The option sheets driven as a user would, over a main window of each edition: the keys
// written on OK only, the trap port moved live (a trap from snmptrap arrives at the new
// port, a port another socket holds keeps the sheet open), the Run value and the language.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/common/ZmCWindow.h"
#include "app/common/ZmDevParams.h"
#include "app/common/ZmOptions.h"
#include "app/common/ZmOptions_res.h"
#include "source/zmsnmp.h"
#include "source/zmsnmpans.h"
#include "source/zmsnmpdev.h"
#include "support/dialog_driver.h"
#include "support/testsupport.h"
#include "support/unixhost.h"
#include "util/CWinHelp.h"
#include "util/umisc_res.h"
#include "util/uresource.h"
#include "util/usystem.h"

namespace {

// Runs the real option sheets modally on the test thread while a lambda works them from a driver
// thread, then checks what reached the ini file, the registry, the live trap port and the main
// window's mailbox. CTestMain stands in for the main window of either edition, and the
// OptionsSheet fixture shares one SNMP start among its tests. Since Run returns only when the
// sheet has closed, a lambda has to end by closing it, with Cancel or OK, and waiting for it to
// go. TearDown puts back the shared trap port and UI language.
const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// A main window of either edition with nothing but its title, ini file and a mailbox.
class CTestMain : public CWndCommon {
public:
    // The window is created in this body because virtual calls reach the overrides of CTestMain
    // only after the CWndCommon part has been built.
    CTestMain(int32_t edition, const std::string& ini)
        : CWndCommon(GetModuleHandleA(nullptr), Options(edition))
    {
        strcpy(m_iniPath, ini.c_str());
        CreateMainWindow();
    }
    std::vector<CMailRecord> mails;

protected:
    // Static because it runs in the constructor's initializer list, before there is an object to
    // call it on.
    static StartOptions Options(int32_t edition)
    {
        StartOptions o = {};
        o.edition = edition;
        o.mode = START_MODE_NORMAL;
        return o;
    }
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Takes over the record behind wParam: the copy in mails stays for the test, and the
        // original, which must come from new, is deleted here.
        if (msg == WM_APP_SENDEMAIL) {
            auto* mail = reinterpret_cast<CMailRecord*>(wParam);
            mails.push_back(*mail);
            delete mail;
            return 1;
        }
        return DefProc(msg, wParam, lParam);
    }
    void CreateRebarBands() override {}
    void UpdateToolbar() override {}
    void GetWndClass(WNDCLASSEXA* wc) override
    {
        wc->hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc->lpszClassName = "SkyOptionsTestMain";
    }
    unsigned GetProductNameId() override
    {
        return m_edition == START_EDITION_WLAN ? IDS_PRODUCT_NAME_WLAN : IDS_PRODUCT_NAME;
    }
    unsigned GetMenuId() override { return 0; }
    bool RestoreSettings(bool) override { return false; }
    void StoreSettings() override {}
    void GetDefaultSize(int* width, int* height) override
    {
        *width = 400;
        *height = 300;
    }
    UTIL_LIST* GetMonitoredDevices(int) override { return nullptr; }
    void AddFoundDevices(int, UTIL_LIST*) override {}
    LRESULT OnMsg_WM_CREATE(CREATESTRUCTA*) override { return 0; }
    // Closing does not destroy the window; TearDown does that through DestroyWindow.
    LRESULT OnMsg_WM_CLOSE(WPARAM) override { return 0; }
};

// Carries the search through the single LPARAM of EnumWindows; found stays null when no window
// matches.
struct BoxSearch {
    std::string title;
    HWND sheet;
    HWND found;
};

BOOL CALLBACK FindBoxProc(HWND w, LPARAM data)
{
    auto* s = reinterpret_cast<BoxSearch*>(data);
    char cls[32] = "", title[256] = "";
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    GetClassNameA(w, cls, sizeof cls);
    GetWindowTextA(w, title, sizeof title);
    // The sheet itself is a "#32770" dialog and can share its title "Options" with the box, so it
    // is excluded by handle. The process id keeps out other programs, and the text control tells
    // the program's own message box from other dialogs.
    if (pid == GetCurrentProcessId() && w != s->sheet && IsWindowVisible(w) && !strcmp(cls, "#32770") &&
        s->title == title && GetDlgItem(w, IDC_UTIL_MSGBOX_TEXT)) {
        s->found = w;
        // FALSE stops EnumWindows at the first match.
        return FALSE;
    }
    return TRUE;
}

// Waits for the message box with the title, reads its text and closes it; "" when none came.
std::string TakeBox(const char* title, HWND sheet)
{
    // Gives the box about ten seconds to appear, 1000 rounds of 10 ms.
    for (int i = 0; i < 1000; ++i) {
        BoxSearch s = {title, sheet, nullptr};
        EnumWindows(FindBoxProc, reinterpret_cast<LPARAM>(&s));
        if (s.found) {
            std::string text = skytest::Text(s.found, IDC_UTIL_MSGBOX_TEXT);
            PostMessageA(s.found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            // Waits until the box is really gone, so that a following search cannot find it again
            // and the caller goes on with the sheet alone.
            while (IsWindow(s.found))
                Sleep(5);
            return text;
        }
        Sleep(10);
    }
    return "";
}

// Selecting comes first because a property sheet creates a page when it is first shown; before
// that there is no window to return. When the present page refuses to be left, the handle returned
// is still that page's.
HWND Page(HWND sheet, int index)
{
    SendMessageA(sheet, PSM_SETCURSEL, index, 0);
    return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// Asks for the shown page without changing it, so it can be polled while a posted page change is
// under way.
int PageIndex(HWND sheet)
{
    return static_cast<int>(SendMessageA(sheet, PSM_HWNDTOINDEX, SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), 0));
}

// Posted so that the driver thread stays free: OK can open a message box, and that same thread has
// to close it.
void Press(HWND sheet, int button)
{
    PostMessageA(sheet, PSM_PRESSBUTTON, button, 0);
}

void WaitGone(HWND window)
{
    for (int i = 0; i < 1000 && IsWindow(window); ++i)
        Sleep(10);
}

std::string ComboText(HWND page, int id)
{
    HWND combo = GetDlgItem(page, id);
    LRESULT sel = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    char text[256] = "";
    // Without a selection CB_GETCURSEL gives CB_ERR, which is -1, and the text stays empty.
    if (sel >= 0)
        SendMessageA(combo, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(text));
    return text;
}

// The Run value of the name, "<none>" without one.
std::string RunValue(const char* name)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return "<none>";
    char data[1024] = "";
    DWORD size = sizeof data;
    LONG rc = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? data : "<none>";
}

std::vector<std::pair<UINT, DWORD_PTR>> g_help;

// Takes the place of the HTML Help call, so that a help request is noted in g_help and no help
// window opens.
HWND WINAPI RecordHtmlHelp(HWND caller, LPCSTR, UINT command, DWORD_PTR data)
{
    g_help.push_back({command, data});
    return caller;
}

class OptionsSheet : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_TAB_CLASSES};
        InitCommonControlsEx(&icc);
        xUtilWinsockStartup();
        // A port reported free can be taken before xSnmpInit binds it, hence up to five tries with
        // a new port. A failed start is undone with xSnmpExit before the next one.
        for (int attempt = 0; attempt < 5 && !s_port; ++attempt) {
            int port = skytest::FreeUdpPort();
            if (xSnmpInit(port))
                s_port = port;
            else
                xSnmpExit();
        }
        ASSERT_NE(0, s_port);
    }
    static void TearDownTestSuite() { xSnmpExit(); }
    void SetUp() override
    {
        ini_ = dir_.file("options.ini");
        // 1033 is US English; the tests compare English texts, so they must not depend on the
        // language of the machine.
        xUtilSetResLanguage(1033);
        xUtilInitUILanguage(GetModuleHandleA(nullptr), ini_.c_str(), "Common", "Language", IDD_OPTIONS_GENERAL);
    }
    void TearDown() override
    {
        for (CTestMain* w : windows_)
            DestroyWindow(w->Hwnd());
        xUtilExitUILanguage();
        // The SNMP sessions live for the whole suite and some tests move the port, while others
        // expect to find s_port in the field.
        xSnmpSetTrapPort(s_port);
    }
    CTestMain* Open(int32_t edition)
    {
        CTestMain* w = new CTestMain(edition, ini_);
        // EXPECT is used because ASSERT returns without a value and so cannot stand in a function
        // that returns a pointer.
        EXPECT_NE(nullptr, w->Hwnd());
        windows_.push_back(w);
        return w;
    }
    // Runs the sheet of the window's edition while drive works on it from another thread.
    INT_PTR Run(CTestMain* w, std::function<void(HWND)> drive)
    {
        // The driver has to exist before the sheet opens, as the call on the next line blocks
        // until the sheet is closed.
        skytest::DialogDriver driver("Options", drive);
        INT_PTR result = w->m_edition == START_EDITION_WLAN ? xDlgOptionsSheetZw(w->Hwnd()) : xDlgOptionsSheet(w->Hwnd());
        EXPECT_TRUE(driver.Found());
        return result;
    }
    std::string Key(const char* key) const
    {
        char value[600];
        GetPrivateProfileStringA("Options", key, "<none>", value, sizeof value, ini_.c_str());
        return value;
    }

    static int s_port;
    skytest::TempDir dir_;
    std::string ini_;
    std::vector<CTestMain*> windows_;
};
int OptionsSheet::s_port = 0;

TEST_F(OptionsSheet, KeysAreWrittenOnOkOnly)
{
    CTestMain* main = Open(START_EDITION_MAIN);
    WritePrivateProfileStringA("Options", "DontAskForDeviceDelete", "1", ini_.c_str());
    // The boxes mean the opposite of the keys: a checked box asks, a key of "1" does not. One
    // click each turns exit from asking to "1" and delete from "1" to "0"; the untouched WAN box
    // is stored as "0". Cancel must run first, since both rounds expect the same boxes at the
    // start and OK changes the file.
    struct Case {
        int button;
        const char* exit;
        const char* remove;
        const char* wan;
    } cases[] = {{PSBTN_CANCEL, "<none>", "1", "<none>"}, {PSBTN_OK, "1", "0", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Run(main, [&](HWND sheet) {
            HWND general = Page(sheet, 0);
            // checked while the question is asked
            EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(general, IDC_OPT_ASK_EXIT));
            EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(general, IDC_OPT_ASK_DELETE));
            skytest::Click(general, IDC_OPT_ASK_EXIT);
            skytest::Click(general, IDC_OPT_ASK_DELETE);
            Press(sheet, c.button);
            WaitGone(sheet);
        });
        EXPECT_EQ(c.exit, Key("DontAskForExit"));
        EXPECT_EQ(c.remove, Key("DontAskForDeviceDelete"));
        EXPECT_EQ(c.wan, Key("DontAskForWAN"));
        // the current trap port entered again writes nothing
        EXPECT_EQ("<none>", Key("SNMPPortTrap"));
        EXPECT_EQ(s_port, xSnmpGetTrapPort());
        if (c.button == PSBTN_CANCEL) {
            EXPECT_EQ("<none>", Key("Autostart"));
        }
    }
}

TEST_F(OptionsSheet, TrapPortFieldIsCheckedWhenTheUserLeavesIt)
{
    CTestMain* main = Open(START_EDITION_MAIN);
    // Zero and an empty field are silently replaced by 162 and the page changes; 70000 stays in
    // the field, brings the warning and holds the user on page 1.
    struct Case {
        const char* typed;
        const char* field;     // after leaving the page
        const char* warning;   // text of the box titled "Warning", "" without one
        int page;              // the page shown then
    } cases[] = {
        {"0", "162", "", 2},
        {"", "162", "", 2},
        {"70000", "70000", "The port number defined is outside the valid range from 1-65535.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Run(main, [&](HWND sheet) {
            HWND page = Page(sheet, 1);
            EXPECT_EQ(std::to_string(s_port), skytest::Text(page, IDC_OPT_TRAP_PORT));
            skytest::Type(page, IDC_OPT_TRAP_PORT, c.typed);
            // Posted, because leaving the page can open the modal warning, and a sent message
            // would block this thread before TakeBox could close it.
            PostMessageA(sheet, PSM_SETCURSEL, 2, 0);
            if (*c.warning) {
                EXPECT_EQ(c.warning, TakeBox("Warning", sheet));
            } else {
                // No box announces success here, so the page index is polled, for about five
                // seconds at most.
                for (int i = 0; i < 500 && PageIndex(sheet) != 2; ++i)
                    Sleep(10);
            }
            EXPECT_EQ(c.page, PageIndex(sheet));
            EXPECT_EQ(c.field, skytest::Text(page, IDC_OPT_TRAP_PORT));
            Press(sheet, PSBTN_CANCEL);
            WaitGone(sheet);
        });
        EXPECT_EQ("<none>", Key("SNMPPortTrap"));
        EXPECT_EQ(s_port, xSnmpGetTrapPort());
    }
}

TEST_F(OptionsSheet, TrapPortZeroIsRepairedWhenThePageOpens)
{
    CTestMain* main = Open(START_EDITION_MAIN);
    // Sets the live port, not the ini key: the page takes its field from the running session.
    xSnmpSetTrapPort(0);
    std::string field;
    Run(main, [&](HWND sheet) {
        field = skytest::Text(Page(sheet, 1), IDC_OPT_TRAP_PORT);
        Press(sheet, PSBTN_CANCEL);
        WaitGone(sheet);
    });
    EXPECT_EQ("162", field);
    // The repair happens as the page opens, so the key and the live port are 162 although the
    // sheet was cancelled.
    EXPECT_EQ("162", Key("SNMPPortTrap"));
    EXPECT_EQ(162, xSnmpGetTrapPort());
}

TEST_F(OptionsSheet, TrapPortMovesBothSessionsOrKeepsTheSheetOpen)
{
    CTestMain* main = Open(START_EDITION_MAIN);
    // a port another socket holds
    int held = skytest::FreeUdpPort();
    SOCKET blocker = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<u_short>(held));
    // The zeroed address means all local interfaces, so the port counts as taken for the whole
    // machine until closesocket.
    ASSERT_EQ(0, bind(blocker, reinterpret_cast<sockaddr*>(&at), sizeof at));
    Run(main, [&](HWND sheet) {
        HWND page = Page(sheet, 1);
        skytest::Type(page, IDC_OPT_TRAP_PORT, std::to_string(held).c_str());
        Press(sheet, PSBTN_OK);
        std::string text = TakeBox("Options", sheet);
        EXPECT_EQ("The Skyrameter cannot bind to port " + std::to_string(held) +
                      ". Another program is already using the port.",
                  text);
        EXPECT_TRUE(IsWindow(sheet));
        EXPECT_EQ(1, PageIndex(sheet));
        // The refused OK has left the sheet open, so it takes a Cancel to let Run return.
        Press(sheet, PSBTN_CANCEL);
        WaitGone(sheet);
    });
    closesocket(blocker);
    EXPECT_EQ("<none>", Key("SNMPPortTrap"));
    EXPECT_EQ(s_port, xSnmpGetTrapPort());

    // a free port: a linkUp trap sent there arrives
    int port = skytest::FreeUdpPort();
    Run(main, [&](HWND sheet) {
        skytest::Type(Page(sheet, 1), IDC_OPT_TRAP_PORT, std::to_string(port).c_str());
        Press(sheet, PSBTN_OK);
        WaitGone(sheet);
    });
    EXPECT_EQ(std::to_string(port), Key("SNMPPortTrap"));
    EXPECT_EQ(port, xSnmpGetTrapPort());
    // A message-only window is enough, as only its queue is needed. It belongs to the test thread,
    // which is also the one that peeks for its messages below.
    HWND receiver = CreateWindowA("STATIC", "traps", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    CIPAddress address;
    address.FromString("127.0.0.7");
    CIPAddressPort device(address, 161);
    ASSERT_TRUE(xSnmpDevAdd(nullptr, device, receiver, nullptr));
    ObjOid none;
    ObjOidInit(&none);
    ASSERT_TRUE(xSnmpTrapRegister(nullptr, device, &none, 3, 0, receiver));
    std::string out;
    ASSERT_EQ(0, skytest::HostShell("snmptrap -v 1 -c public --clientaddr=127.0.0.7 127.0.0.1:" + std::to_string(port) +
                                        " 1.3.6.1.4.1.32473 127.0.0.7 3 0 100",
                                    10000, &out))
        << out;
    SnmpPacket* packet = nullptr;
    // Looks for the one message that carries a packet, for about five seconds. The packet in
    // lParam then belongs to the test, which frees it after the check.
    for (int waited = 0; waited < 5000 && !packet; waited += 10) {
        MSG msg;
        if (PeekMessageA(&msg, receiver, WM_APP_REFRESH_SNMP_PACKET, WM_APP_REFRESH_SNMP_PACKET, PM_REMOVE))
            packet = reinterpret_cast<SnmpPacket*>(msg.lParam);
        else
            Sleep(10);
    }
    ASSERT_NE(nullptr, packet);
    EXPECT_EQ(3, packet->trapGeneric);
    xSnmpPacketFree(packet);
    // The device is removed before its receiver is destroyed, so it does not keep the handle of a
    // window that no longer exists.
    xSnmpDevRemove(nullptr, device, receiver);
    DestroyWindow(receiver);
}

TEST_F(OptionsSheet, AutostartSetsAndRemovesTheRunValue)
{
    WritePrivateProfileStringA("Options", "Autostart", "7", ini_.c_str());
    // The order counts: each choice of 0 follows a run that set the value under the same name, so
    // it proves the removal and also leaves the user's real Run key without the entry.
    struct Case {
        int32_t edition;
        int choice;
        const char* name;
        const char* arguments;  // end of the Run value, null without one
    } cases[] = {
        {START_EDITION_MAIN, 1, "Skyrameter", " -Registry"},
        {START_EDITION_MAIN, 0, "Skyrameter", nullptr},
        {START_EDITION_WLAN, 2, "Skyrawave", " -wlan -Registry"},
        {START_EDITION_WLAN, 0, "Skyrawave", nullptr},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::to_string(c.choice));
        CTestMain* w = Open(c.edition);
        Run(w, [&](HWND sheet) {
            // The autostart choice is on the first page of the WLAN sheet but on the third page of
            // the main one.
            HWND page = Page(sheet, c.edition == START_EDITION_WLAN ? 0 : 2);
            // Only the first round sees the stored 7, because every OK overwrites the key.
            if (first) {  // a stored 7 shows "never"
                EXPECT_EQ("start Skyrameter never", ComboText(page, IDC_OPT_AUTOSTART));
            }
            first = false;
            SendDlgItemMessageA(page, IDC_OPT_AUTOSTART, CB_SETCURSEL, c.choice, 0);
            Press(sheet, PSBTN_OK);
            WaitGone(sheet);
        });
        EXPECT_EQ(std::to_string(c.choice), Key("Autostart"));
        std::string run = RunValue(c.name);
        if (c.arguments) {
            ASSERT_GT(run.size(), strlen(c.arguments));
            EXPECT_EQ(c.arguments, run.substr(run.size() - strlen(c.arguments)));
            // The path stands in quotes at the start. In "C:\a.exe" -Registry the closing quote is
            // at index 9, so 9 - 1 = 8 characters from index 1 give the bare path.
            EXPECT_EQ(skytest::ExePath(), run.substr(1, run.find('"', 1) - 1));
        } else {
            EXPECT_EQ("<none>", run);
        }
    }
}

TEST_F(OptionsSheet, ChangedLanguageIsStoredWithItsNotice)
{
    CTestMain* main = Open(START_EDITION_MAIN);
    std::string notice;
    Run(main, [&](HWND sheet) {
        HWND page = Page(sheet, 2);
        HWND combo = GetDlgItem(page, IDC_OPT_LANGUAGE);
        EXPECT_TRUE(IsWindowVisible(combo));
        // The start index -1 makes the search cover the whole list, and the exact form does not
        // accept an entry that merely begins with the name.
        LRESULT german = SendMessageA(combo, CB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>("Deutsch"));
        ASSERT_GE(german, 0);
        SendMessageA(combo, CB_SETCURSEL, german, 0);
        Press(sheet, PSBTN_OK);
        // The notice has to be closed before waiting for the sheet, or nobody would dismiss it.
        notice = TakeBox("Options", sheet);
        WaitGone(sheet);
    });
    EXPECT_EQ("The language change takes effect after Skyrameter and Skyrawave have both been closed.", notice);
    // The language is kept in section "Common", which Key does not read.
    char stored[64];
    GetPrivateProfileStringA("Common", "Language", "<none>", stored, sizeof stored, ini_.c_str());
    EXPECT_STREQ("Deutsch", stored);
    // the next start reads German
    xUtilExitUILanguage();
    // This also restores the balance after the exit above, so that the exit in TearDown again has
    // an init to match.
    EXPECT_EQ(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN),
              xUtilInitUILanguage(GetModuleHandleA(nullptr), ini_.c_str(), "Common", "Language", IDD_OPTIONS_GENERAL));
}

TEST_F(OptionsSheet, WlanPagesKeepTheirKeysAndSendTheTestMail)
{
    CTestMain* wlan = Open(START_EDITION_WLAN);
    WritePrivateProfileStringA("Options", "RemoveOldEntriesRCDDeadline", "0", ini_.c_str());
    std::string missing;
    Run(wlan, [&](HWND sheet) {
        HWND general = Page(sheet, 0);
        // from Windows Vista on the WLAN edition offers no language
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(general, IDC_OPT_LANGUAGE)));
        HWND mail = Page(sheet, 1);
        // Posted because the empty recipient field opens a modal box. The later click with a
        // recipient expects no box and can go through Click.
        PostMessageA(GetDlgItem(mail, IDC_OPT_TEST_MAIL), BM_CLICK, 0, 0);
        missing = TakeBox("Skyrawave", sheet);
        skytest::Type(mail, IDC_OPT_RECIPIENTS, "noc@example.org");
        skytest::Click(mail, IDC_OPT_TEST_MAIL);

        HWND ap = Page(sheet, 2);
        EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(ap, IDC_OPT_RAPD_ACTIVE));
        EXPECT_EQ("30", skytest::Text(ap, IDC_OPT_DEADLINE));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(ap, IDC_OPT_DEADLINE)));
        skytest::Click(ap, IDC_OPT_REMOVE_OLD);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(ap, IDC_OPT_DEADLINE)));
        skytest::Click(ap, IDC_OPT_ALARM_DIALOG);
        SetDlgItemTextA(ap, IDC_OPT_DEADLINE, "1234");

        HWND client = Page(sheet, 3);
        EXPECT_EQ("", skytest::Text(client, IDC_OPT_DEADLINE));  // a stored 0 shows nothing
        skytest::Click(client, IDC_OPT_RCD_ACTIVE);
        Press(sheet, PSBTN_CANCEL);
        WaitGone(sheet);
    });
    EXPECT_EQ("Missing recipient e-mail address", missing);
    // Exactly one mail: the first click, without a recipient, must not have sent anything.
    ASSERT_EQ(1u, wlan->mails.size());
    EXPECT_EQ("noc@example.org", wlan->mails[0].recipients);
    EXPECT_EQ("Skyrawave test e-mail", wlan->mails[0].subject);
    // Only the beginning is compared, since the time of sending follows it.
    EXPECT_EQ(0u, wlan->mails[0].body.find("Skyrawave test e-mail\r\rTransmitting time: "));
    // cancelled: nothing written, also after the test mail
    for (const char* key : {"RxEmailAddr", "ActivatedRAPD", "RemoveOldEntriesRAPD", "AlarmRAPDDialog", "ActivatedRCD",
                            "Autostart", "RemoveOldEntriesRAPDDeadline"}) {
        EXPECT_EQ("<none>", Key(key)) << key;
    }

    // The cancelled run has thrown away its input, so everything is entered again, this time with
    // the old-entries box left checked.
    Run(wlan, [&](HWND sheet) {
        skytest::Type(Page(sheet, 1), IDC_OPT_RECIPIENTS, "noc@example.org");
        HWND ap = Page(sheet, 2);
        skytest::Click(ap, IDC_OPT_ALARM_DIALOG);
        SetDlgItemTextA(ap, IDC_OPT_DEADLINE, "1234");
        skytest::Click(Page(sheet, 3), IDC_OPT_RCD_ACTIVE);
        Press(sheet, PSBTN_OK);
        WaitGone(sheet);
    });
    // The deadline "1234", set directly rather than typed, is stored as its first three
    // characters, "123". The client deadline was stored as 0, is shown empty and is written back
    // empty. ActivatedRCD turns to "0" because the click cleared a box that is checked by default.
    struct Written {
        const char* key;
        const char* value;
    } written[] = {
        {"RxEmailAddr", "noc@example.org"}, {"ActivatedRAPD", "1"}, {"RemoveOldEntriesRAPD", "1"},
        {"RemoveOldEntriesRAPDDeadline", "123"}, {"AlarmRAPDEmail", "0"}, {"AlarmRAPDDialog", "1"},
        {"AlarmRAPDTooltip", "0"}, {"ActivatedRCD", "0"}, {"RemoveOldEntriesRCD", "1"},
        {"RemoveOldEntriesRCDDeadline", ""}, {"Autostart", "0"},
    };
    for (const Written& w : written) {
        EXPECT_EQ(w.value, Key(w.key)) << w.key;
    }
}

TEST_F(OptionsSheet, HelpOnAPageAsksForThePagesTopic)
{
    CTestMain* main = Open(START_EDITION_MAIN);
    main->InitHelp(skytest::ExePath().c_str(), "Skyrameter");
    xHelpSetSystemFunctions(RecordHtmlHelp, nullptr);
    Run(main, [&](HWND sheet) {
        for (int i = 0; i < 3; ++i) {
            HWND page = Page(sheet, i);
            // Names the page itself as the item, with control id 0, so the request is for the page
            // and not for one of its controls.
            HELPINFO info = {sizeof info, HELPINFO_WINDOW, 0, page, 0, {0, 0}};
            SendMessageA(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        }
        Press(sheet, PSBTN_CANCEL);
        WaitGone(sheet);
    });
    // Takes the recorder out again, so help calls after this test no longer go to g_help.
    xHelpSetSystemFunctions(nullptr, nullptr);
    // the topics "<^", "D^" and "B^" as numbers
    std::vector<std::pair<UINT, DWORD_PTR>> expected = {{15, 24124}, {15, 24132}, {15, 24130}};
    // Each topic number is the two characters as bytes, low byte first: "<^" is 60 + 94 * 256 =
    // 24124. Comparing the whole vector also checks that each page asked once, in page order.
    EXPECT_EQ(expected, g_help);
}

}  // namespace
