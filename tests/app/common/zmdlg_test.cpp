// Write-access prompt driven as a user would: its caption, the text shown, the prefilled
// fields, the stored password in the OEM code page and the storing modes.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "app/common/ZmDlg.h"
#include "app/common/ZmDlg_res.h"
#include "snmp/snmpmsg.h"
#include "source/zmobjdev.h"
#include "support/dialog_driver.h"

namespace {

using skytest::Click;
using skytest::Text;
using skytest::Type;

// An id that the dialog lacks counts as not shown. IsWindowVisible also looks at the parents, so
// the dialog itself must be on screen.
bool Shown(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    return control && IsWindowVisible(control);
}

TEST(DeviceDialogs, CredentialsPromptShowsAndStoresAsChosen)
{
    // The text follows the stored password: NONE when it is empty, USED when there is one, CONFIRM
    // whenever confirm is set. The store mode ends as 2 with the box ticked, 1 with it unticked
    // and 0 with it hidden, whatever tickStore says. The typed \xe4 is an a-umlaut in the Windows
    // code page and must arrive as \x84, its OEM code.
    const struct {
        const char* name;
        bool switchVariant, hideStore, confirm;
        const char* storedPassword;  // OEM, before the prompt
        bool tickStore;
        const char* typedAdmin;
        const char* typedPassword;
        int text;              // the text shown
        int storeMode;         // afterwards
        const char* oemPassword;
        const char* admin;
    } cases[] = {
        {"new, stored", false, false, false, "", true, "root", "p\xe4ss", IDC_CRED_TEXT_NONE, 2, "p\x84ss", "root"},
        {"new, not stored", false, false, false, "", false, "root", "x", IDC_CRED_TEXT_NONE, 1, "x", "root"},
        {"used", false, false, false, "old", false, "admin", "new", IDC_CRED_TEXT_USED, 1, "new", "admin"},
        {"confirm", false, true, true, "old", true, "admin", "now", IDC_CRED_TEXT_CONFIRM, 0, "now", "admin"},
        {"switch", true, false, false, "", false, nullptr, "community", IDC_CRED_TEXT_NONE, 1, "community", ""},
    };
    for (const auto& c : cases) {
        ObjWriteLogin login;
        // Known values to start from: "before" must show up in the administrator field, and in the
        // switch variant it must be emptied although the user never sees that field.
        std::strcpy(login.administrator, "before");
        std::strcpy(login.password, c.storedPassword);
        std::string admin, password;
        bool textShown = false, othersHidden = true, storeShown = false, adminShown = false;
        bool confirmed;
        {
            // Set up before the call, because xDlgCredentials returns only when the dialog is
            // closed. The callback must therefore end with a click on OK; what it sees goes into
            // the locals above and is checked after the prompt.
            skytest::DialogDriver driver("Access Data for router1", [&](HWND dialog) {
                textShown = Shown(dialog, c.text);
                for (int id : {IDC_CRED_TEXT_NONE, IDC_CRED_TEXT_USED, IDC_CRED_TEXT_CONFIRM})
                    if (id != c.text && Shown(dialog, id))
                        othersHidden = false;
                storeShown = Shown(dialog, IDC_CRED_STORE);
                adminShown = Shown(dialog, IDC_CRED_ADMIN);
                // Both fields are read before anything is typed, as typing replaces the prefilled
                // text.
                admin = Text(dialog, IDC_CRED_ADMIN);
                password = Text(dialog, IDC_CRED_PASSWORD);
                if (c.typedAdmin)
                    Type(dialog, IDC_CRED_ADMIN, c.typedAdmin);
                Type(dialog, IDC_CRED_PASSWORD, c.typedPassword);
                // The "confirm" row asks for a tick while the box is hidden; without the second
                // condition a hidden control would be clicked.
                if (c.tickStore && storeShown)
                    Click(dialog, IDC_CRED_STORE);
                Click(dialog, IDOK);
            });
            confirmed = xDlgCredentials(nullptr, "router1", &login, c.switchVariant, c.hideStore, c.confirm);
            EXPECT_TRUE(driver.Found()) << c.name;
        }
        EXPECT_TRUE(confirmed) << c.name;
        EXPECT_TRUE(textShown) << c.name;
        EXPECT_TRUE(othersHidden) << c.name;
        EXPECT_EQ(storeShown, !c.hideStore) << c.name;
        EXPECT_EQ(adminShown, !c.switchVariant) << c.name;
        if (!c.switchVariant) {
            EXPECT_EQ(admin, "before") << c.name;
        }
        // The stored passwords in the table are plain ASCII, so their OEM form and the text shown
        // are the same.
        EXPECT_EQ(password, c.storedPassword) << c.name;
        EXPECT_STREQ(login.administrator, c.admin) << c.name;
        EXPECT_STREQ(login.password, c.oemPassword) << c.name;
        EXPECT_EQ(login.storeMode, c.storeMode) << c.name;
    }
}

TEST(DeviceDialogs, GetLoginAsksOnlyWithoutPasswordAndDisablesTheWindowMeanwhile)
{
    HWND owner = CreateWindowA("STATIC", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    char joined[LOGIN_JOINED_SIZE];
    // A value no login can have, so that a length left unwritten is noticed.
    int adminLength = -1;

    ObjWriteLogin stored;
    std::strcpy(stored.administrator, "admin");
    std::strcpy(stored.password, "secret");
    // No driver runs here: a password is stored, so no prompt may open, and one that did would
    // have nobody to answer it. The record for typed data may be null for the same reason.
    EXPECT_TRUE(xDlgGetLogin(nullptr, owner, "router1", &stored, false, nullptr, joined, &adminLength));
    EXPECT_STREQ(joined, "admin:secret");
    EXPECT_EQ(adminLength, 5);

    ObjWriteLogin empty, typed;
    bool disabledMeanwhile = false, cancelled;
    {
        skytest::DialogDriver driver("Access Data for router1", [&](HWND dialog) {
            // Sampled while the prompt is open; after the call the window must be enabled again,
            // even though the user cancelled.
            disabledMeanwhile = !IsWindowEnabled(owner);
            EXPECT_FALSE(Shown(dialog, IDC_CRED_STORE));
            Click(dialog, IDCANCEL);
        });
        cancelled = !xDlgGetLogin(nullptr, owner, "router1", &empty, false, &typed, joined, &adminLength);
    }
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(IsWindowEnabled(owner));
    {
        skytest::DialogDriver driver("Access Data for router1", [&](HWND dialog) {
            Type(dialog, IDC_CRED_PASSWORD, "pw");
            Click(dialog, IDOK);
        });
        EXPECT_TRUE(xDlgGetLogin(nullptr, owner, "router1", &empty, true, &typed, joined, &adminLength));
    }
    // The switch variant has no administrator, so the joined text is the bare password without a
    // colon and the length is 0. With an administrator it was "admin:secret" and 5.
    EXPECT_STREQ(joined, "pw");
    EXPECT_EQ(adminLength, 0);
    // what was typed goes to the caller's record only
    EXPECT_STREQ(typed.password, "pw");
    // Mode 0 goes with the hidden store box, as in the "confirm" row of the credentials test.
    EXPECT_EQ(typed.storeMode, 0);
    EXPECT_STREQ(empty.password, "");
    DestroyWindow(owner);
}

TEST(DeviceDialogs, SwitchTypes)
{
    // "Movaru KP" and "Movaru KR" count as switches, with or without a suffix. The comparison
    // minds the case, and an empty or null type is simply no switch.
    const struct {
        const char* type;
        bool isSwitch;
    } cases[] = {{"Movaru KP-24", true}, {"Movaru KR", true}, {"Movaru KX 1", false}, {"Movaru K", false},
                 {"movaru KP", false}, {"", false}, {nullptr, false}};
    for (const auto& c : cases)
        EXPECT_EQ(xDlgIsSwitchType(c.type), c.isSwitch) << (c.type ? c.type : "null");
}

TEST(DeviceDialogs, SnmpErrorBoxAddsTheStatusText)
{
    // Status 0 means no error in SNMP, so the box then shows the bare message; another status adds
    // two carriage returns and its text.
    for (int status : {0, 2}) {
        std::string text;
        {
            skytest::DialogDriver driver("Skyrameter", [&](HWND box) {
                // 0xFFFF is the id of the text control in a Windows message box.
                text = Text(box, 0xFFFF);
                Click(box, IDOK);
            });
            xDlgSnmpErrorBox(nullptr, "SET failed", status);
        }
        EXPECT_EQ(text, status ? std::string("SET failed\r\r") + xSnmpStatusText(status) : "SET failed");
    }
}

}  // namespace
