// Access-data dialogs in a small sheet over fixture login data: the rows each kind shows,
// the usage boxes the rules leave usable, PSN_APPLY, and the missing-login prompt in its
// variants, each modal dialog driven from a test thread.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "app/common/AccessDialogs.h"
#include "app/common/AccessDialogs_res.h"
#include "support/dialog_driver.h"
#include "util/CTreePropSheet.h"
#include "util/uresource.h"

namespace {

// A null name gives the handle of the running executable, so the dialog templates and strings
// under test have to be linked into the test program itself.
HINSTANCE Module()
{
    return GetModuleHandleA(nullptr);
}

using skytest::Click;
using skytest::Text;
using skytest::Type;
using Driver = skytest::DialogDriver;

// A control that does not exist also reads as disabled, because IsWindowEnabled returns FALSE for
// the null handle.
bool Enabled(HWND dialog, int id)
{
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

// Reads the control's own style bit. IsWindowVisible would also require every parent to be shown,
// so its answer would depend on the dialog and not just on the control.
bool Visible(HWND dialog, int id)
{
    return (GetWindowLongPtrA(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

// Asks for three cells per row, which arrive joined by "|". A login row has nothing in the third
// cell, so its expected text ends in "|".
std::vector<std::string> Rows(HWND list)
{
    return skytest::ListRows(list, 3);
}

// The list view changes only the state bits named in stateMask. It notifies its parent before
// SendMessageA returns, so the page's buttons can be checked on the next line.
void Select(HWND list, int row)
{
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

int CALLBACK MakeTreeSheet(HWND sheet, UINT msg, LPARAM)
{
    // The sheet also calls back before its window exists, with a null handle. The tree can only be
    // attached at PSCB_INITIALIZED, when the handle is valid.
    if (msg == PSCB_INITIALIZED)
        CTreePropSheet::Create(sheet);
    return 0;
}

// A modeless sheet with the one page over the fixture's data; with tree a tree property sheet.
class Sheet {
public:
    // With tree left false the callback is neither set nor flagged and the sheet stays a plain
    // one.
    Sheet(uint16_t kind, CListLoginData* logins, DeviceParamPorts* ports, DeviceParamProtocols* protocols,
          bool tree = false)
        : data{kind, logins, ports, protocols}, page(Module(), &data)
    {
        // May be a local, because PropertySheetA builds its own page from the record during the
        // call.
        PROPSHEETPAGEA record;
        EXPECT_TRUE(page.InitPage(&record));
        PROPSHEETHEADERA header = {};
        header.dwSize = sizeof header;
        // PSH_MODELESS makes PropertySheetA return at once with the window handle, hence the cast
        // below. Without it the call would block until the sheet is closed. pfnCallback is ignored
        // unless PSH_USECALLBACK is set.
        header.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS | (tree ? PSH_USECALLBACK : 0);
        header.pfnCallback = tree ? MakeTreeSheet : nullptr;
        header.hInstance = Module();
        header.pszCaption = "Device";
        header.nPages = 1;
        header.ppsp = &record;
        sheet = reinterpret_cast<HWND>(PropertySheetA(&header));
        // Must come after PropertySheetA, since the window of the start page is created inside
        // that call.
        hwnd = page.Hwnd();
    }
    // A modeless sheet lives until it is destroyed explicitly. The destructor body runs before the
    // members go, so page and data still exist while the windows are torn down.
    ~Sheet() { DestroyWindow(sheet); }
    // Has the same effect as the Apply button. The message is sent, not posted, so the pages have
    // handled PSN_APPLY when this returns and the fixture can be compared directly.
    void Apply() { SendMessageA(sheet, PSM_APPLY, 0, 0); }
    HWND Item(int id) const { return GetDlgItem(hwnd, id); }

    // Must stay declared before page, which is constructed with its address: members are built in
    // this order and destroyed in reverse.
    ProtocolsLoginsPageData data;
    CProtocolsLoginsPage page;
    HWND sheet = nullptr;
    HWND hwnd = nullptr;
};

// Sets for configuration, read, SNMPv3, and trace program with browser.
void FixtureLogins(CListLoginData& list)
{
    // The password comes first, then the user. The order of the sets matters, because tests pick
    // rows by index. Together they leave only SNMP write free, so New is usable on the SNMP page
    // and disabled on the configuration page.
    list.AddNew("cfgpw", "cfg", LOGIN_USAGE_CONFIG);
    list.AddNew("public", "reader", LOGIN_USAGE_SNMP_READ);
    list.AddNew("v3pw", "v3", LOGIN_USAGE_SNMPV3);
    list.AddNew("webpw", "web", LOGIN_USAGE_TRACE | LOGIN_USAGE_BROWSER);
}

class AccessDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // gtest builds a new fixture object for each test, so the lists start empty here and edits
        // applied by one test do not reach the next.
        FixtureLogins(logins);
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        // The expected rows are English texts, so the language is set for each test and not
        // inherited from the one before.
        xUtilSetResLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        // After the clearing, a port of 0 stands for the protocol's default: TELNET is shown as 23
        // and TELNETS as 992, while SNMP and HTTP show the stored 1161 and 8080.
        ports.DevicePortsClear();
        ports.ports[DEVPORT_SNMP] = 1161;
        ports.ports[DEVPORT_HTTP] = 8080;
        protocols.known = 127;
        protocols.enabled = DEVPROTO_SNMP | DEVPROTO_TELNETS | DEVPROTO_HTTPS;
    }
    CListLoginData logins;
    DeviceParamPorts ports;
    DeviceParamProtocols protocols;
};

// Nothing is applied here, so both kinds run over the same unchanged fixture data. The "web" set
// turns up on both pages; the others belong to one page each.
TEST_F(AccessDlgTest, EachKindShowsItsRowsAndFreeUsages)
{
    struct Case {
        uint16_t kind;
        std::vector<std::string> protocolRows;
        std::vector<std::string> loginRows;
        bool newEnabled;
    } cases[] = {
        {PL_KIND_SNMP,
         {"SNMP|1161|On", "TELNET|23|Off", "TELNETS|992|On"},
         {"reader|Skyrameter (Read, unencrypted)|", "v3|Skyrameter (SNMPv3, encrypted)|", "web|Pathvex, Browser|"},
         true},  // write access is free
        {PL_KIND_CONFIG,
         {"HTTPS|443|On", "HTTP|8080|Off", "SSH|22|Off", "TFTP|69|Off", "TELNET|23|Off", "TELNETS|992|On"},
         {"cfg|Ardexis|", "web|Pathvex, Browser|"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Sheet sheet(c.kind, &logins, &ports, &protocols);
        ASSERT_NE(sheet.hwnd, nullptr);
        EXPECT_EQ(Rows(sheet.Item(IDC_PL_PROTOCOLS)), c.protocolRows);
        EXPECT_EQ(Rows(sheet.Item(IDC_PL_LOGINS)), c.loginRows);
        EXPECT_EQ(Enabled(sheet.hwnd, IDC_PL_LOGIN_NEW), c.newEnabled);
        // Edit and Delete act on the selected row, so they stay disabled until the selection
        // below.
        EXPECT_FALSE(Enabled(sheet.hwnd, IDC_PL_LOGIN_EDIT));
        EXPECT_FALSE(Enabled(sheet.hwnd, IDC_PL_PROTOCOL_EDIT));
        Select(sheet.Item(IDC_PL_LOGINS), 0);
        EXPECT_TRUE(Enabled(sheet.hwnd, IDC_PL_LOGIN_EDIT));
        EXPECT_TRUE(Enabled(sheet.hwnd, IDC_PL_LOGIN_DELETE));
    }
}

// Checks that the page works on its own copies: the edits show in its lists at once, but reach the
// fixture's logins, ports and protocols only with Apply.
TEST_F(AccessDlgTest, ApplyTakesTheEditsAndRebuildsTheList)
{
    Sheet sheet(PL_KIND_SNMP, &logins, &ports, &protocols);
    // TELNET: port 2323 and on; the SNMP row keeps its port
    Select(sheet.Item(IDC_PL_PROTOCOLS), 1);
    ASSERT_TRUE(Enabled(sheet.hwnd, IDC_PL_PROTOCOL_EDIT));
    {
        // The driver has to be waiting before the click, because the click opens a modal dialog
        // that runs until the driver's function answers it.
        Driver d("Protocol", [](HWND w) {
            EXPECT_EQ(Text(w, IDC_PROTO_ENABLE), "Protocol TELNET enabled");
            EXPECT_EQ(Text(w, IDC_PROTO_PORT), "23");
            Type(w, IDC_PROTO_PORT, "2323");
            Click(w, IDC_PROTO_ENABLE);
            Click(w, IDOK);
        });
        Click(sheet.hwnd, IDC_PL_PROTOCOL_EDIT);
    }
    EXPECT_EQ(Rows(sheet.Item(IDC_PL_PROTOCOLS))[1], "TELNET|2323|On");
    // delete the read set; nothing changes before apply
    Select(sheet.Item(IDC_PL_LOGINS), 0);
    Click(sheet.hwnd, IDC_PL_LOGIN_DELETE);
    EXPECT_EQ(Rows(sheet.Item(IDC_PL_LOGINS)).size(), 2u);
    // The page lists two of its three sets now, while the fixture still holds all four. In the
    // same way the TELNET row reads 2323 but the stored port is still 0.
    EXPECT_EQ(logins.GetCount(), 4u);
    EXPECT_EQ(ports.ports[DEVPORT_TELNET], 0);

    sheet.Apply();
    EXPECT_EQ(logins.GetCount(), 3u);
    EXPECT_EQ(logins.FindByUsage(LOGIN_USAGE_SNMP_READ, 1), nullptr);
    EXPECT_EQ(ports.ports[DEVPORT_TELNET], 2323);
    EXPECT_EQ(ports.ports[DEVPORT_SNMP], 1161);
    EXPECT_EQ(ports.ports[DEVPORT_TELNETS], 0);  // the default text stores 0
    // TELNET is added to the three protocols that were on. HTTPS has no row on the SNMP page, so
    // this also checks that Apply keeps the bits of protocols the page does not show.
    EXPECT_EQ(protocols.enabled, DEVPROTO_SNMP | DEVPROTO_TELNET | DEVPROTO_TELNETS | DEVPROTO_HTTPS);
    EXPECT_EQ(protocols.known, 127);
}

// A port above 65535 confirmed with Enter in the field (no focus check on the way) is
// refused with the range warning; the dialog stays until the port fits.
TEST_F(AccessDlgTest, ProtocolPortAboveTheRangeIsRefusedOnEnter)
{
    Sheet sheet(PL_KIND_SNMP, &logins, &ports, &protocols);
    Select(sheet.Item(IDC_PL_PROTOCOLS), 1);
    std::string warning;
    bool stayed = false;
    {
        Driver d("Protocol", [&](HWND w) {
            Type(w, IDC_PROTO_PORT, "99999");
            {
                // This second driver must be in place before Enter is posted, since the warning is
                // itself modal and holds up the protocol dialog until it is answered.
                Driver box("Warning", [&](HWND b) {
                    warning = Text(b, 10006);
                    Click(b, IDOK);
                });
                // Posted, so that the key passes through the dialog's message loop, which turns
                // Enter into the default button. A sent message would go straight to the edit
                // field and skip that step.
                PostMessageA(GetDlgItem(w, IDC_PROTO_PORT), WM_KEYDOWN, VK_RETURN, 0);
            }
            stayed = IsWindow(w) != FALSE;
            Type(w, IDC_PROTO_PORT, "8023");
            PostMessageA(GetDlgItem(w, IDC_PROTO_PORT), WM_KEYDOWN, VK_RETURN, 0);
        });
        Click(sheet.hwnd, IDC_PL_PROTOCOL_EDIT);
    }
    EXPECT_EQ(warning, "The port number defined is outside the valid range from 1-65535.");
    EXPECT_TRUE(stayed);
    // The enable box was not touched, so the row takes the new port and stays Off. The Apply below
    // stores 8023 for the protocol although it is off.
    EXPECT_EQ(Rows(sheet.Item(IDC_PL_PROTOCOLS))[1], "TELNET|8023|Off");
    sheet.Apply();
    EXPECT_EQ(ports.ports[DEVPORT_TELNET], 8023);
}

TEST_F(AccessDlgTest, LoginDialogLeavesOnlyFreeUsagesUsable)
{
    Sheet sheet(PL_KIND_SNMP, &logins, &ports, &protocols);
    {
        // read and SNMPv3 are taken, trace and browser too: only write is left
        Driver d("Login information", [](HWND w) {
            EXPECT_FALSE(Enabled(w, IDC_LOGIN_USE_READ));
            EXPECT_FALSE(Enabled(w, IDC_LOGIN_USE_V3));
            EXPECT_FALSE(Enabled(w, IDC_LOGIN_USE_TRACE));
            EXPECT_TRUE(Enabled(w, IDC_LOGIN_USE_WRITE));
            Click(w, IDC_LOGIN_USE_WRITE);
            Type(w, IDC_LOGIN_USER, "writer");
            // no password: the hint names it and the dialog stays
            Driver hint("Hint", [](HWND h) {
                EXPECT_NE(Text(h, 10006).find("Please enter a password!"), std::string::npos);
                Click(h, IDOK);
            });
            Click(w, IDOK);
            // The checks inside a driver's function run only if its window appears, so Found is
            // tested as well; otherwise a hint that never came would go unnoticed.
            EXPECT_TRUE(hint.Found());
            EXPECT_TRUE(IsWindow(w));
            Type(w, IDC_LOGIN_PASSWORD, "wpw");
            Click(w, IDOK);
        });
        Click(sheet.hwnd, IDC_PL_LOGIN_NEW);
        EXPECT_TRUE(d.Found());
    }
    EXPECT_EQ(Rows(sheet.Item(IDC_PL_LOGINS)).back(), "writer|Skyrameter (Write, unencrypted)|");
    EXPECT_FALSE(Enabled(sheet.hwnd, IDC_PL_LOGIN_NEW));  // every usage taken now

    // editing the read set: its box is ticked and excludes the others
    Select(sheet.Item(IDC_PL_LOGINS), 0);
    {
        Driver d("Login information", [](HWND w) {
            // A set's own usage does not count as taken while that set is being edited, so the
            // read box is usable here although it was disabled for the new set above.
            EXPECT_EQ(IsDlgButtonChecked(w, IDC_LOGIN_USE_READ), BST_CHECKED);
            EXPECT_TRUE(Enabled(w, IDC_LOGIN_USE_READ));
            EXPECT_FALSE(Enabled(w, IDC_LOGIN_USE_WRITE));
            // For the SNMP read usage the secret is a community, so the dialog swaps the password
            // label for the community label.
            EXPECT_TRUE(Visible(w, IDC_LOGIN_COMMUNITY_LABEL));
            EXPECT_FALSE(Visible(w, IDC_LOGIN_PASSWORD_LABEL));
            EXPECT_EQ(Text(w, IDC_LOGIN_USER), "reader");
            Click(w, IDCANCEL);
        });
        Click(sheet.hwnd, IDC_PL_LOGIN_EDIT);
    }

    // a set with usage 0 counts for every usage: no box of a new set is usable
    CListLoginData any;
    any.AddNew("pw", "any", 0);
    Sheet other(PL_KIND_SNMP, &any, &ports, &protocols);
    // The set is not listed on the page, yet it still takes up every usage, which is why New is
    // disabled beside an empty list.
    EXPECT_TRUE(Rows(other.Item(IDC_PL_LOGINS)).empty());
    EXPECT_FALSE(Enabled(other.hwnd, IDC_PL_LOGIN_NEW));
}

// One run of the prompt: usage and communityOnly go into the call, fill answers the dialog, and
// the remaining fields are what must come back.
struct MissingCase {
    const char* name;
    uint16_t usage;
    bool communityOnly;
    std::function<void(HWND)> fill;
    // In these cases 0 comes back when the save box was clicked and 1 when it was not.
    INT_PTR result;
    const char* password;
    const char* user;
    // Can differ from the usage asked for: an SNMPv3 prompt answered with a community returns
    // LOGIN_USAGE_SNMP_READ.
    uint16_t outUsage;
};

TEST_F(AccessDlgTest, MissingLoginDataVariants)
{
    // The first case types nothing and expects "public", the value an empty community stands for.
    // Each fill leaves the dialog open, because the loop below clicks OK.
    const MissingCase cases[] = {
        {"read, community left empty", LOGIN_USAGE_SNMP_READ, false,
         [](HWND w) {
             EXPECT_TRUE(Visible(w, IDC_ML_COMMUNITY));
             EXPECT_FALSE(Visible(w, IDC_ML_ADMIN_EDIT));
             EXPECT_NE(Text(w, IDC_ML_TEXT_MONITOR).find("'router1' to monitor"), std::string::npos);
             EXPECT_TRUE(Visible(w, IDC_ML_TEXT_MONITOR));
         },
         1, "public", "", LOGIN_USAGE_SNMP_READ},
        {"read, administrator and password, saved", LOGIN_USAGE_SNMP_READ, false,
         [](HWND w) {
             Click(w, IDC_ML_ADMIN);
             Type(w, IDC_ML_ADMIN_EDIT, "root");
             EXPECT_FALSE(Enabled(w, IDOK));  // an administrator needs a password
             Type(w, IDC_ML_PASSWORD, "rootpw");
             EXPECT_TRUE(Enabled(w, IDOK));
             Click(w, IDC_ML_SAVE);
         },
         0, "rootpw", "root", LOGIN_USAGE_SNMP_READ},
        {"community only", LOGIN_USAGE_SNMP_READ, true,
         [](HWND w) {
             // The field is absent from this variant's dialog, not merely hidden, so the handle
             // itself is checked; Visible would read false in both situations.
             EXPECT_EQ(GetDlgItem(w, IDC_ML_ADMIN_EDIT), nullptr);
             Type(w, IDC_ML_PASSWORD, "comm");
         },
         1, "comm", "", LOGIN_USAGE_SNMP_READ},
        {"SNMPv3 user", LOGIN_USAGE_SNMPV3, false,
         [](HWND w) {
             EXPECT_TRUE(Visible(w, IDC_ML_V3_USER));
             EXPECT_FALSE(Visible(w, IDC_ML_V1_PASSWORD));
             Type(w, IDC_ML_V3_USER, "v3user");
             Driver hint("Hint", [](HWND h) { Click(h, IDOK); });  // the password is missing
             Click(w, IDOK);
             EXPECT_TRUE(hint.Found());
             Type(w, IDC_ML_V3_PASSWORD, "v3secret");
         },
         1, "v3secret", "v3user", LOGIN_USAGE_SNMPV3},
        {"SNMPv3 prompt answered with a community", LOGIN_USAGE_SNMPV3, false,
         [](HWND w) {
             Click(w, IDC_ML_V1);
             EXPECT_FALSE(Visible(w, IDC_ML_V3_USER));
             EXPECT_TRUE(Visible(w, IDC_ML_V1_WARNING));
             EXPECT_TRUE(Visible(w, IDC_ML_V1_COMMUNITY_LABEL));
             Type(w, IDC_ML_V1_PASSWORD, "secretcomm");
         },
         1, "secretcomm", "", LOGIN_USAGE_SNMP_READ},
        {"trace program", LOGIN_USAGE_TRACE, false,
         [](HWND w) {
             EXPECT_TRUE(Visible(w, IDC_ML_TEXT_TRACE));
             Type(w, IDC_ML_ADMIN_EDIT, "admin");
             Type(w, IDC_ML_PASSWORD, "tpw");
         },
         1, "tpw", "admin", LOGIN_USAGE_TRACE},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a non-null value that points to no object, so the call has to set out itself
        // and cannot rely on receiving a null.
        CLoginData* out = reinterpret_cast<CLoginData*>(1);
        INT_PTR result;
        {
            Driver d("Missing Login Data", [&c](HWND w) {
                c.fill(w);
                Click(w, IDOK);
            });
            result = xDlgMissingLoginData(Module(), nullptr, "router1", &out, c.usage, c.communityOnly);
            EXPECT_TRUE(d.Found());
        }
        EXPECT_EQ(result, c.result);
        // Stops the test here on null, because the following lines read through the pointer.
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out->password, c.password);
        EXPECT_STREQ(out->user, c.user);
        EXPECT_EQ(out->usage, c.outUsage);
        // The returned object belongs to the caller and is released with delete.
        delete out;
    }

    CLoginData* out = nullptr;
    Driver d("Missing Login Data", [](HWND w) { Click(w, IDCANCEL); });
    // Cancel returns IDCANCEL, which is 2 and so distinct from the 0 and 1 of an accepted prompt,
    // and creates no object to free.
    EXPECT_EQ(xDlgMissingLoginData(Module(), nullptr, "router1", &out, LOGIN_USAGE_CONFIG, false), IDCANCEL);
    EXPECT_EQ(out, nullptr);
}

TEST_F(AccessDlgTest, PageJoinsTheTreeOfATreeSheet)
{
    Sheet sheet(PL_KIND_CONFIG, &logins, &ports, &protocols, true);
    HWND tree = GetDlgItem(sheet.sheet, CTreePropSheet::TreeId);
    ASSERT_NE(tree, nullptr);
    char text[64] = "";
    TVITEMA item = {};
    item.mask = TVIF_TEXT;
    item.hItem = TreeView_GetRoot(tree);
    // The tree view copies the item's text into this buffer, at most cchTextMax characters, so
    // both must be set before the query.
    item.pszText = text;
    item.cchTextMax = sizeof text;
    ASSERT_TRUE(TreeView_GetItem(tree, &item));
    EXPECT_STREQ(text, "Protocols & Logins");
}

TEST_F(AccessDlgTest, BothLanguagesLoad)
{
    // The German text is given in Windows-1252, where \xfc is the u umlaut. The escape ends at the
    // "s" because that is not a hex digit; a following letter from a to f would be read as part of
    // it.
    struct Case {
        LANGID language;
        const char* on;
        const char* usage;
    } cases[] = {
        {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), "On", "Skyrameter (Read, unencrypted)"},
        {MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), "Ein", "Skyrameter (Lesen, unverschl\xfcsselt)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        xUtilSetResLanguage(c.language);
        void* page = ProtocolsLoginsPageTemplate(Module());
        EXPECT_NE(page, nullptr);
        // The template is allocated for the caller and has to be released with xUtilFree.
        xUtilFree(page);
        // Relies on the dialog ids being consecutive from the first to the last; a gap between
        // them would fail the test.
        for (int id = IDD_PROTOCOL; id <= IDD_MISSING_COMMUNITY_V3; ++id)
            EXPECT_NE(FindResourceExA(Module(), RT_DIALOG, MAKEINTRESOURCEA(id), c.language), nullptr) << id;
        char text[128];
        xUtilLoadString(Module(), IDS_ACCESS_SWITCH_ON, text, sizeof text);
        EXPECT_STREQ(text, c.on);
        xUtilLoadString(Module(), IDS_ACCESS_USAGE_READ, text, sizeof text);
        EXPECT_STREQ(text, c.usage);
    }
    // Puts back English, the language the other tests' expected texts are written in.
    xUtilSetResLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
}

}  // namespace
