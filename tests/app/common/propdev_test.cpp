// Device-properties sheet driven from a test thread as a user would: the pages each case
// shows, what the General page opens with, its validation boxes, and the record after OK.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/common/PropDev.h"
#include "app/common/PropDev_res.h"
#include "app/common/ZmDevParams.h"
#include "app/common/ZmDlg_res.h"
#include "support/dialog_driver.h"
#include "support/testsupport.h"
#include "util/umisc_res.h"
#include "util/uresource.h"

namespace {

using skytest::Click;
using skytest::Text;
using skytest::Type;

// The visible dialog of this process with the title, waited for up to 10 s.
HWND WaitWindow(const char* title)
{
    for (int i = 0; i < 1000; ++i) {
        // "#32770" is the window class Windows gives to dialogs, message boxes and property sheets
        // included.
        HWND w = FindWindowA("#32770", title);
        if (w && IsWindowVisible(w))
            return w;
        Sleep(10);
    }
    return nullptr;
}

// Gives the page shown at the moment of the call, so a handle must be fetched again after the
// sheet has changed pages.
HWND Page(HWND sheet)
{
    return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// Looks at the control's own style bit. IsWindowVisible would also ask for visible parents and so
// mix the state of the page into the answer.
bool Visible(HWND page, int id)
{
    return (GetWindowLongPtrA(GetDlgItem(page, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

bool Checked(HWND page, int id)
{
    return SendMessageA(GetDlgItem(page, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Posted, not sent: OK can open a modal warning, and a sending thread would hang until the box
// closes, though it is the one that must answer it.
void Press(HWND sheet, int button)
{
    PostMessageA(sheet, PSM_PRESSBUTTON, button, 0);
}

// The control of the page that has the focus in the sheet's thread (the edit of a combo
// box counts as the combo box).
int FocusedField(HWND sheet)
{
    // GetFocus would see only the calling thread's focus, while the sheet lives in another thread.
    // The structure's size must be filled in before the call.
    GUITHREADINFO info = {sizeof info};
    GetGUIThreadInfo(GetWindowThreadProcessId(sheet, nullptr), &info);
    HWND field = info.hwndFocus, page = Page(sheet);
    // Climbs until the window is a direct child of the page: from the edit inside a combo box this
    // is one step, to the combo box that carries the ID.
    while (field && GetParent(field) && GetParent(field) != page)
        field = GetParent(field);
    return field ? GetDlgCtrlID(field) : 0;
}

// Presses OK and answers the warning box that must come; its text, empty without a box.
// *focus: the field that has the focus afterwards, waited for until it is expected.
std::string OkWithWarning(HWND sheet, int expected, int* focus)
{
    Press(sheet, PSBTN_OK);
    HWND box = WaitWindow("Warning");
    // *focus is not written on this path, so the caller has to give it a starting value.
    if (!box)
        return "";
    std::string text = Text(box, IDC_UTIL_MSGBOX_TEXT);
    Click(box, IDOK);
    // bounded generously: a loaded machine can take seconds to give the focus back.
    // A window of another program on the shared display can take the foreground meanwhile;
    // the sheet then has no focus until it is active again, when it gets back the field it had.
    for (int i = 0; i < 2000 && (*focus = FocusedField(sheet)) != expected; ++i) {
        // True once in 100 rounds of 10 ms, about every second, and only while the sheet's thread
        // has no focus at all. After 2000 rounds, at least 20 s, the wait ends and *focus holds
        // what was last seen.
        if (*focus == 0 && i % 100 == 99 && GetForegroundWindow() != sheet)
            SetForegroundWindow(sheet);
        Sleep(10);
    }
    return text;
}

// PropDev::Dialog holds the test's thread until the sheet closes, so the callback given to Run
// works the sheet from the driver's side. Callbacks only collect values and must end with OK or
// Cancel, or Run does not return; the tests check the values afterwards.
class PropDevTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window classes of list views, tree views and tabs must be registered before a dialog
        // that contains them is created, or its creation fails.
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES | ICC_TAB_CLASSES};
        InitCommonControlsEx(&icc);
        // The drivers find the sheet by its English caption and the tests compare English texts,
        // so the language is set before a sheet opens.
        xUtilSetResLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        // Every test gets its own INI file in a temporary folder, so the address history holds
        // only what that test typed.
        ini = dir.file("skyra.ini");
    }

    // Runs the sheet with fn driving it; the sheet's result.
    CDevParams* Run(const char* caption, int mode, CDevParams* record, bool newDevice,
                    const std::function<void(HWND)>& fn)
    {
        CDevParams* result;
        {
            // The driver must be waiting before Dialog blocks. The inner scope destroys it before
            // the result is returned, so the variables captured by fn are finished when the test
            // reads them.
            skytest::DialogDriver driver(caption, fn);
            result = PropDev::Dialog(nullptr, ini.c_str(), mode, record, newDevice);
            EXPECT_TRUE(driver.Found()) << caption;
        }
        return result;
    }

    // An existing router with a read community, an SNMPv3 set and a configuration set.
    void Existing(CDevParams& record, const char* firmware, bool v3)
    {
        std::strcpy(record.title, "Router one");
        std::strcpy(record.typeText, "SkyraRouter 1781");
        std::strcpy(record.hostName, "router1");
        std::strcpy(record.community, "secret");
        std::strcpy(record.firmware, firmware);
        CIPAddress address;
        address.FromString("192.0.2.7");
        // 1161 differs from the default port 161, so a port lost on the way would show.
        record.address = CIPAddressPort(address, 1161);
        // The record has two login sets with v3 and one without; later tests count on these
        // numbers.
        if (v3)
            record.logins.AddNew("v3pw", "root", LOGIN_USAGE_SNMPV3);
        record.logins.AddNew("cfgpw", "cfg", LOGIN_USAGE_CONFIG);
    }

    skytest::TempDir dir;
    std::string ini;
};

TEST_F(PropDevTest, PagesFollowModeAndDevice)
{
    // The order of the titles matters beyond this test: others select pages by zero-based index,
    // View as 2 in MODE_FULL and Information as 1 in MODE_ACCESS.
    const struct {
        const char* name;
        int mode;
        bool existing;
        const char* caption;
        std::vector<std::string> pages;
    } cases[] = {
        {"new, full", PropDev::MODE_FULL, false, "New Device", {"General", "Protocols & Logins", "View"}},
        {"existing, full", PropDev::MODE_FULL, true, "Router one Properties",
         {"General", "Protocols & Logins", "View", "Information", "Advanced"}},
        {"existing, access", PropDev::MODE_ACCESS, true, "Router one Properties", {"General", "Information"}},
        {"new, controller", PropDev::MODE_CONTROLLER, false, "New Device", {"General"}},
    };
    for (const auto& c : cases) {
        CDevParams record;
        if (c.existing)
            Existing(record, "9.20", false);
        std::vector<std::string> pages;
        // The null record is what makes the sheet open as "New Device"; newDevice is false for the
        // existing devices too.
        CDevParams* result = Run(c.caption, c.mode, c.existing ? &record : nullptr, false, [&](HWND sheet) {
            pages = skytest::SheetPageTitles(sheet);
            Press(sheet, PSBTN_CANCEL);
        });
        // Cancel gives null in both cases, even when a record was passed in.
        EXPECT_EQ(result, nullptr) << c.name;
        EXPECT_EQ(pages, c.pages) << c.name;
    }
}

TEST_F(PropDevTest, NewDeviceTakesWhatWasTyped)
{
    // "public" is the default community and is stored as "", but "Public" is kept, as case counts.
    // " [fe80::1%2]:1161 " loses blanks and brackets, and its port wins over the 161 in the port
    // field. One password field serves two purposes: with administrator "root" the text "pw"
    // becomes the administrator's password, without a name it becomes the community.
    const struct {
        const char* name;
        const char* address;
        bool v3;
        bool admin;
        const char* user;        // SNMPv3 user, or administrator
        const char* password;    // SNMPv3 password, or the read field
        const char* hostName;    // afterwards
        const char* addressText;
        uint16_t port;
        const char* community;
        const char* administrator;
        const char* adminPassword;
        bool v3Set;
    } cases[] = {
        {"community public", "10.0.0.5", false, false, "", "public", "", "10.0.0.5", 161, "", "", "", false},
        {"community Public", "10.0.0.5", false, false, "", "Public", "", "10.0.0.5", 161, "Public", "", "", false},
        {"IPv6 with port", " [fe80::1%2]:1161 ", true, false, "admin", "secret", "", "fe80::1%2", 1161, "", "", "",
         true},
        {"host name, administrator", "router.example", false, true, "root", "pw", "router.example", "", 161, "",
         "root", "pw", false},
        {"password without administrator", "10.0.0.6", false, true, "", "pw", "", "10.0.0.6", 161, "pw", "", "",
         false},
    };
    for (const auto& c : cases) {
        // They start as false, so a callback that did not run fails the checks below.
        bool startV3 = false, userShown = false, readHidden = false;
        std::string port;
        CDevParams* result = Run("New Device", PropDev::MODE_FULL, nullptr, false, [&](HWND sheet) {
            HWND page = Page(sheet);
            // The opening state is read before anything is typed or clicked, since the clicks
            // below change which fields are shown.
            startV3 = Checked(page, IDC_PD_SNMPV3);
            userShown = Visible(page, IDC_PD_USER);
            readHidden = !Visible(page, IDC_PD_COMMUNITY) && !Visible(page, IDC_PD_READ_PASSWORD);
            port = Text(page, IDC_PD_PORT);
            SetDlgItemTextA(page, IDC_PD_ADDRESS, c.address);
            // A new sheet starts with SNMPv3 selected, so these cases need no click on a radio
            // button.
            if (c.v3) {
                Type(page, IDC_PD_USER, c.user);
                Type(page, IDC_PD_V3_PASSWORD, c.password);
            } else {
                // Must come before the typing: the read password field is hidden while SNMPv3 is
                // selected.
                Click(page, IDC_PD_SNMP);
                if (c.admin) {
                    Click(page, IDC_PD_ADMINISTRATOR);
                    Type(page, IDC_PD_ADMIN, c.user);
                }
                Type(page, IDC_PD_READ_PASSWORD, c.password);
            }
            Press(sheet, PSBTN_OK);
        });
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(startV3);
        EXPECT_TRUE(userShown);
        EXPECT_TRUE(readHidden);
        EXPECT_EQ(port, "161");
        // ASSERT, because the lines below read through the pointer.
        ASSERT_NE(result, nullptr);
        char text[UTIL_IPADDRESS_TEXT_SIZE] = "";
        // A host name is kept without an address: for "router.example" this text stays empty.
        result->address.ToString(text, 0, false);
        EXPECT_STREQ(result->hostName, c.hostName);
        EXPECT_STREQ(text, c.addressText);
        EXPECT_EQ(result->address.GetPort(), c.port);
        EXPECT_STREQ(result->community, c.community);
        EXPECT_STREQ(result->administrator, c.administrator);
        EXPECT_STREQ(result->password, c.adminPassword);
        EXPECT_EQ(result->usm, c.v3);
        const CLoginData* set = result->logins.FindByUsage(LOGIN_USAGE_SNMPV3, 1);
        EXPECT_EQ(set != nullptr, c.v3Set);
        // Guards the pointer; a set that is missing or not wanted has already failed the line
        // above.
        if (set && c.v3Set) {
            EXPECT_STREQ(set->user, c.user);
            EXPECT_STREQ(set->password, c.password);
        }
        // A new device's record belongs to the caller. For an existing device the sheet returns
        // the caller's own record, which must not be deleted.
        delete result;
    }
    // the addresses typed are the history, the last one first
    char history[512] = "";
    GetPrivateProfileStringA("Options", "DeviceAddressMRU", "", history, sizeof history, ini.c_str());
    EXPECT_EQ(std::string(history).rfind("10.0.0.6;", 0), 0u) << history;
    EXPECT_NE(std::string(history).find("router.example;"), std::string::npos) << history;
}

TEST_F(PropDevTest, LeavingWithMissingDataWarnsAndStays)
{
    // Each fill leaves out the field its warning is about, and focus is the control the user must
    // land on. With the administrator selected this is the read password field, since it takes the
    // administrator's password as well.
    const struct {
        const char* name;
        std::function<void(HWND)> fill;
        const char* box;
        int focus;
    } cases[] = {
        {"no address", [](HWND page) { Type(page, IDC_PD_V3_PASSWORD, "pw"); }, "Please enter a valid IP address!",
         IDC_PD_ADDRESS},
        {"SNMPv3 without password", [](HWND page) { SetDlgItemTextA(page, IDC_PD_ADDRESS, "10.0.0.1"); },
         "Please enter a password!", IDC_PD_V3_PASSWORD},
        {"administrator without password",
         [](HWND page) {
             SetDlgItemTextA(page, IDC_PD_ADDRESS, "10.0.0.1");
             Click(page, IDC_PD_SNMP);
             Click(page, IDC_PD_ADMINISTRATOR);
             Type(page, IDC_PD_ADMIN, "root");
         },
         "Please enter a password or change the input mask to 'SNMP read-only community'!", IDC_PD_READ_PASSWORD},
    };
    for (const auto& c : cases) {
        std::string box;
        // Stays 0 when no warning comes, which then fails the focus check.
        int focus = 0;
        bool stayed = false;
        CDevParams* result = Run("New Device", PropDev::MODE_FULL, nullptr, false, [&](HWND sheet) {
            c.fill(Page(sheet));
            box = OkWithWarning(sheet, c.focus, &focus);
            // Asked before Cancel is posted, so a sheet that is gone here was closed by OK despite
            // the warning.
            stayed = IsWindow(sheet) && IsWindowVisible(sheet);
            // Still needed after the warning: the sheet is open, and Run waits for it to close.
            Press(sheet, PSBTN_CANCEL);
        });
        EXPECT_EQ(result, nullptr) << c.name;
        EXPECT_EQ(box, c.box) << c.name;
        EXPECT_EQ(focus, c.focus) << c.name;
        EXPECT_TRUE(stayed) << c.name;
    }
}

TEST_F(PropDevTest, PortFieldDefaultsAndRange)
{
    // Both are filled by the callback: zero with the port field's text after "0" was entered, box
    // with the warning for 70000.
    std::string zero, box;
    CDevParams* result = Run("New Device", PropDev::MODE_FULL, nullptr, false, [&](HWND sheet) {
        HWND page = Page(sheet);
        HWND port = GetDlgItem(page, IDC_PD_PORT);
        Type(page, IDC_PD_PORT, "0");
        // The page checks the port when the field loses the focus, so the notification is given by
        // hand. Sending returns after the page has handled it, so the corrected text can be read
        // at once: "0" has turned into "161" without a box.
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_PD_PORT, EN_KILLFOCUS), reinterpret_cast<LPARAM>(port));
        zero = Text(page, IDC_PD_PORT);
        Type(page, IDC_PD_PORT, "70000");
        // Posted this time: 70000 is above 65535 and opens a modal warning, and a sent message
        // would hold this thread, which has to answer it.
        PostMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_PD_PORT, EN_KILLFOCUS), reinterpret_cast<LPARAM>(port));
        if (HWND warning = WaitWindow("Warning")) {
            box = Text(warning, IDC_UTIL_MSGBOX_TEXT);
            Click(warning, IDOK);
        }
        Press(sheet, PSBTN_CANCEL);
    });
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(zero, "161");
    EXPECT_EQ(box, "The port number defined is outside the valid range from 1-65535.");
}

TEST_F(PropDevTest, ExistingDeviceOpensWithItsAccess)
{
    // Firmware 9.10 opens with SNMPv3 only when the record has an SNMPv3 set, 9.20 does so without
    // one. The user field stays empty even for the set's user "root", while its password is filled
    // in.
    const struct {
        const char* name;
        const char* firmware;
        bool v3Set;
        bool adminPassword;
        bool v3;           // SNMPv3 selected
        const char* user;  // shown
        bool admin;        // administrator radio
        const char* read;  // read field
    } cases[] = {
        {"9.10 without SNMPv3 set", "9.10", false, false, false, "", false, "secret"},
        {"9.10 with SNMPv3 set, user root", "9.10", true, false, true, "", false, "secret"},
        {"9.20", "9.20", false, false, true, "", false, "secret"},
        {"administrator", "9.10", false, true, false, "", true, "adminpw"},
    };
    for (const auto& c : cases) {
        CDevParams record;
        Existing(record, c.firmware, c.v3Set);
        // An administrator in the record takes over the read field: it shows "adminpw" and no
        // longer the community "secret".
        if (c.adminPassword) {
            std::strcpy(record.administrator, "admin");
            std::strcpy(record.password, "adminpw");
        }
        bool v3 = false, admin = false, adminShown = false;
        std::string address, user, v3Password, read, adminText;
        CDevParams* result = Run("Router one Properties", PropDev::MODE_FULL, &record, false, [&](HWND sheet) {
            HWND page = Page(sheet);
            address = Text(page, IDC_PD_ADDRESS);
            v3 = Checked(page, IDC_PD_SNMPV3);
            user = Text(page, IDC_PD_USER);
            v3Password = Text(page, IDC_PD_V3_PASSWORD);
            admin = Checked(page, IDC_PD_ADMINISTRATOR);
            adminShown = Visible(page, IDC_PD_ADMIN);
            read = Text(page, IDC_PD_READ_PASSWORD);
            adminText = Text(page, IDC_PD_ADMIN);
            Press(sheet, PSBTN_CANCEL);
        });
        SCOPED_TRACE(c.name);
        EXPECT_EQ(result, nullptr);
        // Host name and address are joined for display; the port 1161 is not part of the text.
        EXPECT_EQ(address, "router1 (192.0.2.7)");
        EXPECT_EQ(v3, c.v3);
        EXPECT_EQ(user, c.user);
        EXPECT_EQ(v3Password, c.v3Set ? "v3pw" : "");
        EXPECT_EQ(admin, c.admin);
        // The administrator's name needs both: SNMPv3 not selected and the administrator radio
        // chosen.
        EXPECT_EQ(adminShown, !c.v3 && c.admin);
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(adminText, c.admin ? "admin" : "");
        // cancelled: the record keeps all its sets
        EXPECT_EQ(record.logins.GetCount(), c.v3Set ? 2u : 1u);
    }
}

TEST_F(PropDevTest, ExistingDeviceKeepsAddressAndOtherLoginSets)
{
    CDevParams record;
    // Starts with an SNMPv3 set and a configuration set, on firmware that opens with SNMPv3
    // selected, so the click on SNMP below is a real change.
    Existing(record, "9.20", true);
    bool prompted = false;
    CDevParams* result = Run("Router one Properties", PropDev::MODE_FULL, &record, false, [&](HWND sheet) {
        HWND page = Page(sheet);
        Click(page, IDC_PD_SNMP);
        Type(page, IDC_PD_READ_PASSWORD, "public");
        Type(page, IDC_PD_PORT, "2161");
        {
            // This driver has to be waiting before the button is clicked. Its scope ends before
            // the sheet moves on to the View page.
            skytest::DialogDriver credentials("Access Data for Router one", [&](HWND dialog) {
                prompted = true;
                Type(dialog, IDC_CRED_ADMIN, "writer");
                Type(dialog, IDC_CRED_PASSWORD, "wpw");
                Click(dialog, IDOK);
            });
            // Posted, because the button opens a modal dialog and a sent click would not return
            // until that dialog is closed.
            PostMessageA(GetDlgItem(page, IDC_PD_WRITE_ACCESS), BM_CLICK, 0, 0);
        }
        // the View page's switch
        SendMessageA(sheet, PSM_SETCURSEL, 2, 0);
        // Page is asked again, as the variable page still means the General page, which does not
        // hold this control.
        Click(Page(sheet), IDC_PD_HIDE_TIPS);
        // OK is pressed on the View page, yet the entries on the General page count too: a
        // property sheet applies every page that has been opened.
        Press(sheet, PSBTN_OK);
    });
    // The same pointer comes back: an existing record is changed in place.
    ASSERT_EQ(result, &record);
    EXPECT_TRUE(prompted);
    // The address field was left alone, so host name and address survive although the port next to
    // them changes from 1161 to 2161.
    EXPECT_STREQ(record.hostName, "router1");
    char text[UTIL_IPADDRESS_TEXT_SIZE] = "";
    record.address.ToString(text, 0, false);
    EXPECT_STREQ(text, "192.0.2.7");
    EXPECT_EQ(record.address.GetPort(), 2161);
    EXPECT_STREQ(record.community, "");  // "public" is the default
    EXPECT_FALSE(record.usm);
    // Choosing SNMP drops the SNMPv3 set, while the configuration set stays with its user; the
    // count goes from 2 to 1.
    EXPECT_EQ(record.logins.FindByUsage(LOGIN_USAGE_SNMPV3, 1), nullptr);
    const CLoginData* config = record.logins.FindByUsage(LOGIN_USAGE_CONFIG, 1);
    ASSERT_NE(config, nullptr);
    EXPECT_STREQ(config->user, "cfg");
    EXPECT_EQ(record.logins.GetCount(), 1u);
    // The prompted access data goes into writeLogin and adds no login set, which is why the count
    // above is still 1.
    EXPECT_STREQ(record.writeLogin.administrator, "writer");
    EXPECT_STREQ(record.writeLogin.password, "wpw");
    EXPECT_TRUE(record.hideToolTips);
}

TEST_F(PropDevTest, InformationShowsTypeAndVendorWhenKnown)
{
    // A row is written as its two columns joined by '|'. An empty vendorText must give no Vendor
    // row at all, not one with an empty value.
    const struct {
        const char* vendor;
        std::vector<std::string> rows;
    } cases[] = {
        {"", {"Device|SkyraRouter 1781"}},
        {"Movaru", {"Device|SkyraRouter 1781", "Vendor|Movaru"}},
    };
    for (const auto& c : cases) {
        CDevParams record;
        Existing(record, "9.20", true);
        std::strcpy(record.vendorText, c.vendor);
        std::vector<std::string> rows;
        Run("Router one Properties", PropDev::MODE_ACCESS, &record, false, [&](HWND sheet) {
            // Sent, not posted, so the Information page is the current one before Page asks for
            // it; a sheet creates a page when it is first shown.
            SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
            HWND list = GetDlgItem(Page(sheet), IDC_PD_INFO_LIST);
            rows = skytest::ListRows(list, 2);
            Press(sheet, PSBTN_CANCEL);
        });
        EXPECT_EQ(rows, c.rows) << c.vendor;
    }
}

}  // namespace
