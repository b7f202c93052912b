// Open views of a device, stored window state, temporary main windows and the browser, on
// main windows of the main edition and a temporary ini file.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/common/ZmProcess.h"
#include "app/zm/ZmCWndZm.h"
#include "source/zmobjdev.h"
#include "support/testsupport.h"
#include "util/CSettingsPath.h"
#include "views/ZmDHCP.h"
#include "views/zmplugin.h"
#include "views/zmwndlist.h"

namespace {

// Names of the views opened since the last call of Opened, in order.
std::vector<std::string> g_opened;

// Returns no window, so a view counts as opened without anything appearing on the screen.
template <int K>
HWND RecOpen(const PluginOpenArgs&)
{
    g_opened.push_back(xPluginKindName(static_cast<PluginKind>(K)));
    return nullptr;
}

// Empties each record before it sets open. The other entries stay null, so a restore can reach
// nothing but the recorded open.
template <int... K>
void InstallOpen(std::integer_sequence<int, K...>)
{
    ((xPluginKind(static_cast<PluginKind>(K)) = PluginKindEntries{}, xPluginKind(static_cast<PluginKind>(K)).open = RecOpen<K>), ...);
}

// The real DHCP view's entries, and its open counted as the stubs count theirs.
PluginKindEntries g_dhcp;
// Calls the saved entry and not the installed one: the installed one is this function, and going
// through it would never end.
HWND RealDhcpOpen(const PluginOpenArgs& args)
{
    g_opened.push_back("DHCP");
    return g_dhcp.open(args);
}

std::string g_url;
// Tells a call with an empty address from no call at all.
int g_shellCalls = 0;
// Takes the place of the shell, so no browser starts. 42 reads as success, because ShellExecute
// reports errors with values up to 32.
HINSTANCE RecShell(HWND, const char* url, int)
{
    g_url = url;
    ++g_shellCalls;
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
}

std::string ExePath()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    return path;
}

// Links that let the restore open each view that asks for one. The spelling varies on purpose of
// the lookup, such as "accounting" for Accounting. Graph has no link here and is still opened.
const char* const kAllLinks[] = {"accounting", "ActivityLog", "firewall", "plgnFWIPv6", "vpn", "DHCP", "syslog",
                                 "UTMCFCategory", "UTMCFLog", "plgnMessages", "plgnVolumeBudget",
                                 "plgnGuestport", "plgnWIDS", "SLAmon", "VCMCL", "iPerfUDP", "iPerfTCP", "BTScan"};

// Uses real main windows, one normal and further temporary ones as needed, because the window
// passed in decides whether state may be written. The views are stubs, and the ini file lies in a
// temporary directory.
class PluginState : public ::testing::Test {
protected:
    // Process-wide setup, done once before the first test creates a main window.
    static void SetUpTestSuite()
    {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_COOL_CLASSES};
        InitCommonControlsEx(&icc);
        g_skyra.instance = GetModuleHandleA(nullptr);
        CSettingsPath::Initialize("views_pluginstate_test.ini", "Movaru", "SkyrameterViewsTest", true);
    }
    void SetUp() override
    {
        for (int k = 0; k < PLUGIN_KIND_COUNT; ++k)
            saved_[k] = xPluginKind(static_cast<PluginKind>(k));
        InstallOpen(std::make_integer_sequence<int, PLUGIN_KIND_COUNT>());
        PluginAppServices services = {};
        services.shellOpen = RecShell;
        xPluginInstall(services);
        g_opened.clear();
        g_shellCalls = 0;
        normal_ = Main(false);
        ini_ = dir_.file("views.ini");
        DeleteFileA(ini_.c_str());
        // The library now uses the same file as Get and Put, so the tests can prepare its input
        // and read back its output.
        strcpy(g_skyra.iniPath, ini_.c_str());
        strcpy(device_.hostName, "dev1");
        // Sized in one step, before addresses of elements are taken, so the next pointers stay
        // valid.
        links_.resize(sizeof kAllLinks / sizeof kAllLinks[0]);
        for (size_t i = 0; i < links_.size(); ++i) {
            links_[i].name = kAllLinks[i];
            links_[i].next = i + 1 < links_.size() ? &links_[i + 1] : nullptr;
        }
        device_.plugins = &links_[0];
        device_.ownerWindow = normal_;
    }
    void TearDown() override
    {
        // A window may already have gone together with its owner, so each handle is checked before
        // it is destroyed. The order of the vector is the order of destruction.
        for (HWND w : windows_)
            if (IsWindow(w))
                DestroyWindow(w);
        for (int k = 0; k < PLUGIN_KIND_COUNT; ++k)
            xPluginKind(static_cast<PluginKind>(k)) = saved_[k];
        xPluginInstall(PluginAppServices{});
    }
    // Only edition and mode are set; the other start options stay zero. The window is listed for
    // TearDown, so tests don't destroy it themselves.
    HWND Main(bool temporary)
    {
        StartOptions options = {};
        options.edition = START_EDITION_MAIN;
        options.mode = temporary ? START_MODE_TEMPORARY : START_MODE_NORMAL;
        CWndZm* w = new CWndZm(GetModuleHandleA(nullptr), ExePath().c_str(), options);
        windows_.push_back(w->Hwnd());
        return w->Hwnd();
    }
    std::string Get(const char* section, const char* key)
    {
        char value[512];
        GetPrivateProfileStringA(section, key, "<none>", value, sizeof value, ini_.c_str());
        return value;
    }
    // A null value deletes the key, which is how Windows treats it; the placement test uses this
    // for its last row.
    void Put(const char* section, const char* key, const char* value)
    {
        WritePrivateProfileStringA(section, key, value, ini_.c_str());
    }
    // Returns the log and empties it, so each call covers only what was opened since the call
    // before.
    std::string Opened()
    {
        std::string all;
        for (const std::string& e : g_opened)
            all += (all.empty() ? "" : " ") + e;
        g_opened.clear();
        return all;
    }
    // A top-level view with a report list view of three 60-pixel columns.
    HWND View(HWND* list)
    {
        // Created hidden, so that a test can see whether a restore shows it.
        HWND w = CreateWindowExA(0, "STATIC", "view", WS_OVERLAPPEDWINDOW, 100, 100, 400, 300, nullptr, nullptr,
                                 nullptr, nullptr);
        windows_.push_back(w);
        *list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 380, 250, w, nullptr,
                                nullptr, nullptr);
        // Three columns of 60 pixels are the base of later numbers: the stored "60;90;60" and the
        // fitted width of 180 plus edges.
        for (int c = 0; c < 3; ++c) {
            LVCOLUMNA column = {};
            column.mask = LVCF_WIDTH | LVCF_TEXT;
            column.cx = 60;
            column.pszText = const_cast<char*>("Col");
            SendMessageA(*list, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&column));
        }
        return w;
    }
    int Width(HWND list, int c) { return static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, c, 0)); }

    skytest::TempDir dir_;
    std::string ini_;
    PluginKindEntries saved_[PLUGIN_KIND_COUNT];
    std::vector<HWND> windows_;
    HWND normal_ = nullptr;
    std::vector<ObjPlugin> links_;
    ObjDevice device_;
};

TEST_F(PluginState, OpenWindowsBitsAndTheirRestoreOrder)
{
    EXPECT_EQ("<none>", Get("OpenWindows", "dev1"));
    EXPECT_TRUE(xPluginOpenWindowClear(normal_, "dev1", 3)) << "a missing key counts 0";
    // Clearing a bit that isn't set succeeds and must not create the key.
    EXPECT_EQ("<none>", Get("OpenWindows", "dev1"));
    EXPECT_TRUE(xPluginOpenWindowSet(normal_, "dev1", 0));
    EXPECT_TRUE(xPluginOpenWindowSet(normal_, "dev1", 8));
    EXPECT_TRUE(xPluginOpenWindowSet(normal_, "dev1", -1));
    // Bits 0 and 8 give 1 + 256 = 257. The call with -1 succeeds but sets no bit.
    EXPECT_EQ("257", Get("OpenWindows", "dev1"));
    EXPECT_TRUE(xPluginOpenWindowClear(normal_, "dev1", 0));
    EXPECT_EQ("256", Get("OpenWindows", "dev1"));
    EXPECT_TRUE(xPluginOpenWindowClear(normal_, "dev1", 8));
    EXPECT_EQ("<none>", Get("OpenWindows", "dev1")) << "the last bit deletes the key";

    // a temporary main window writes nothing
    xPluginOpenWindowSet(normal_, "dev1", 2);
    // The whole file is compared, not one key. Bit 2 was set just before, so a clear that got
    // through for the temporary window would change the file as well as a set would.
    std::string before = skytest::ReadFile(ini_);
    HWND temporary = Main(true);
    EXPECT_TRUE(xPluginOpenWindowSet(temporary, "dev1", 5));
    EXPECT_TRUE(xPluginOpenWindowClear(temporary, "dev1", 2));
    EXPECT_EQ(before, skytest::ReadFile(ini_));

    // The value is a bit mask of open views. 1048575 has the lowest 20 bits set. Bit 8 (256) opens
    // two views, while bit 9 (512) and bit 4 (16) open none, so the full mask gives 19 names. They
    // come in a fixed order, which the expected text checks too.
    struct Case {
        const char* mask;
        const char* opened;
    } cases[] = {
        {"1048575", "Accounting ActivityLog Firewall FWIPv6 Vpn DHCP Syslog Graph UTMCFCategory UTMCFLog Messages "
                    "VolumeBudget Guestport WIDS SLAmon VCMCL iPerf iPerf BTScan"},
        {"256", "UTMCFCategory UTMCFLog"},
        {"512", ""},
        {"16", ""},
    };
    for (const Case& c : cases) {
        Put("OpenWindows", "dev1", c.mask);
        xPluginRestoreOpenViews(normal_, &device_);
        EXPECT_EQ(c.opened, Opened()) << c.mask;
    }
}

TEST_F(PluginState, CommonReopensTheViewsOfANormalMainWindowOnly)
{
    // the real view, its open counted as the stubs count theirs (that a restore leaves the
    // foreground alone is the WIDS view's test RestoreOfAnOpenWindowLeavesTheDesktopAlone)
    DHCPInstall();
    // Taken after the view has installed its entries and before open is replaced, so RealDhcpOpen
    // has the real function to call.
    g_dhcp = xPluginKind(PLUGIN_KIND_DHCP);
    ASSERT_TRUE(g_dhcp.open && g_dhcp.registerClass);
    // The window class has to exist before the real open can create its window.
    g_dhcp.registerClass(GetModuleHandleA(nullptr));
    xPluginKind(PLUGIN_KIND_DHCP) = g_dhcp;
    xPluginKind(PLUGIN_KIND_DHCP).open = RealDhcpOpen;
    // Without a restore entry the view has to come back through open, where it is counted.
    xPluginKind(PLUGIN_KIND_DHCP).restore = nullptr;
    // the view of an earlier session: open, with its placement
    Put("OpenWindows", "dev1", "128");
    // The mask 128 above is bit 7, the DHCP view; this key holds its left, top, width and height.
    Put("DHCPWindow", "dev1_WindowPos", "10,20,300,200");
    EXPECT_EQ(0, xPluginDevCommandRun(normal_, &device_, "common", nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ("DHCP", Opened());
    HWND view = xPluginWindowList(PLUGIN_KIND_DHCP).FindWindowA(normal_, nullptr, &device_);
    ASSERT_NE(nullptr, view);
    // Put in front of its main window, so that TearDown destroys the view first.
    windows_.insert(windows_.begin(), view);
    EXPECT_TRUE(IsWindowVisible(view));
    RECT at = {};
    GetWindowRect(view, &at);
    EXPECT_EQ(10, at.left);
    EXPECT_EQ(300, at.right - at.left);
    // The device now belongs to a temporary main window, for which even the action named outright
    // opens no view.
    device_.ownerWindow = Main(true);
    xPluginDevCommandRun(static_cast<HWND>(device_.ownerWindow), &device_, "Common", "RestoreOpenViews", nullptr,
                         nullptr, nullptr);
    EXPECT_EQ("", Opened());
}

TEST_F(PluginState, ColumnWidthsAreRestoredWithTheWideningRule)
{
    // 50 horizontal dialog units in pixels. A unit is a quarter of the base width, so a base width
    // of 8 gives 8 * 50 / 4 = 100.
    int minimum = LOWORD(GetDialogBaseUnits()) * 50 / 4;
    HWND list;
    View(&list);
    Put("BTScanWindow", "dev1_ColSize", "80;120;40");
    EXPECT_TRUE(xPluginWindowStateRestore(nullptr, list, "BTScanWindow", &device_, 0));
    EXPECT_EQ(80, Width(list, 0));
    EXPECT_EQ(120, Width(list, 1));
    // The last column is widened to the minimum when its stored width is smaller, so both bounds
    // hold whatever the font.
    EXPECT_GE(Width(list, 2), minimum);
    EXPECT_GE(Width(list, 2), 40);

    // a wide last column: the middle one is sized to its header, and kept at least as wide as
    // stored
    ASSERT_LT(minimum, 300);
    Put("BTScanWindow", "dev1_ColSize", "80;10;300");
    xPluginWindowStateRestore(nullptr, list, "BTScanWindow", &device_, 0);
    EXPECT_EQ(80, Width(list, 0));
    // The header width depends on the font, so it is measured here and not written as a number.
    // The next step stores 50 pixels more than that, which makes sure the stored width is the
    // larger one.
    const int sized = Width(list, 1);
    EXPECT_GT(sized, 10) << "sized to the header";
    EXPECT_EQ(300, Width(list, 2));
    Put("BTScanWindow", "dev1_ColSize", ("80;" + std::to_string(sized + 50) + ";300").c_str());
    xPluginWindowStateRestore(nullptr, list, "BTScanWindow", &device_, 0);
    EXPECT_EQ(sized + 50, Width(list, 1)) << "kept as stored";
    EXPECT_EQ(300, Width(list, 2));
}

TEST_F(PluginState, PlacementAndTopmostAreRestored)
{
    HWND list;
    HWND view = View(&list);
    // Four numbers place and show the view. Eight numbers place it but leave it hidden here. Three
    // numbers or no key at all are refused, and the view is left hidden.
    struct Case {
        const char* pos;
        bool stored;
        bool visible;
    } cases[] = {
        {"10,20,300,200", true, true},
        {"30,40,320,210,0,0,0,1", true, false},
        {"10,20,300", false, false},
        {nullptr, false, false},
    };
    for (const Case& c : cases) {
        // Hidden again for each row, so a visible view can only come from this restore.
        ShowWindow(view, SW_HIDE);
        Put("DHCPWindow", "dev1_WindowPos", c.pos);
        EXPECT_EQ(c.stored, xPluginWindowStateRestore(view, nullptr, "DHCPWindow", &device_, 0)) << c.pos;
        EXPECT_EQ(c.visible, IsWindowVisible(view) != FALSE) << c.pos;
        if (c.stored) {
            // The normal rectangle is known even while the window is hidden, so the row with eight
            // numbers can be checked as well: "30,40,320,210" gives left 30, top 40 and a width of
            // 320.
            WINDOWPLACEMENT wp = {sizeof wp};
            GetWindowPlacement(view, &wp);
            int x, y, w, h;
            sscanf(c.pos, "%d,%d,%d,%d", &x, &y, &w, &h);
            EXPECT_EQ(x, wp.rcNormalPosition.left) << c.pos;
            EXPECT_EQ(y, wp.rcNormalPosition.top) << c.pos;
            EXPECT_EQ(w, wp.rcNormalPosition.right - wp.rcNormalPosition.left) << c.pos;
        }
    }
    // hidden first, so that it is not the active window before the restore; other programs
    // on the display may change the foreground meanwhile, so only the view itself is checked
    ShowWindow(view, SW_HIDE);
    // Option 1 makes the restored view topmost. Showing it must still not activate it.
    Put("DHCPWindow", "dev1_Options", "1");
    Put("DHCPWindow", "dev1_WindowPos", "10,20,300,200");
    xPluginWindowStateRestore(view, nullptr, "DHCPWindow", &device_, 0);
    EXPECT_TRUE(IsWindowVisible(view));
    EXPECT_TRUE(GetWindowLongA(view, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_NE(view, GetForegroundWindow()) << "not activated";
    EXPECT_NE(view, GetActiveWindow()) << "not activated";
}

TEST_F(PluginState, StateIsStoredForNormalMainWindowsOnlyAndKeptForTemporaryOnes)
{
    HWND list;
    HWND view = View(&list);
    // Gives the middle column a width of its own, so the stored text can't come from the initial
    // widths.
    SendMessageA(list, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(90, 0));
    EXPECT_TRUE(xPluginWindowStateStore(view, normal_, list, "SyslogWindow", &device_, true));
    EXPECT_EQ("60;90;60", Get("SyslogWindow", "dev1_ColSize"));
    EXPECT_EQ("0", Get("SyslogWindow", "dev1_Options"));
    std::string brief = Get("SyslogWindow", "dev1_WindowPos");
    // Fields are counted as commas plus one. The short form has four numbers, the full form below
    // has eight.
    EXPECT_EQ(4, std::count(brief.begin(), brief.end(), ',') + 1) << brief;
    // Without a device the keys begin with "File" and not with the host name; without a list no
    // column widths are passed.
    xPluginWindowStateStore(view, normal_, nullptr, "SyslogWindow", nullptr, false);
    std::string full = Get("SyslogWindow", "File_WindowPos");
    EXPECT_EQ(8, std::count(full.begin(), full.end(), ',') + 1) << full;

    std::string before = skytest::ReadFile(ini_);
    HWND temporary = Main(true);
    // Reports success although nothing is written, so a caller can't tell from the result that the
    // state was skipped.
    EXPECT_TRUE(xPluginWindowStateStore(view, temporary, list, "VpnConnectionsWindow", &device_, true));
    xPluginDevViewStateDelete(temporary, "SyslogWindow", &device_);
    EXPECT_EQ(before, skytest::ReadFile(ini_)) << "a temporary main window writes and deletes nothing";

    // Deletes the three keys of this device only; the "File" placement in the same section has to
    // stay.
    xPluginDevViewStateDelete(normal_, "SyslogWindow", &device_);
    EXPECT_EQ("<none>", Get("SyslogWindow", "dev1_ColSize"));
    EXPECT_EQ("<none>", Get("SyslogWindow", "dev1_Options"));
    EXPECT_EQ("<none>", Get("SyslogWindow", "dev1_WindowPos"));
    EXPECT_NE("<none>", Get("SyslogWindow", "File_WindowPos"));

    EXPECT_TRUE(xPluginIniWriteKey("CFCatWindow", "dev1", "TableType", "3"));
    EXPECT_EQ(3, xPluginIniReadInt("CFCatWindow", "dev1", "TableType", 1));
    // A null value deletes the key, after which the read gives the caller's default of 1.
    EXPECT_TRUE(xPluginIniWrite("CFCatWindow", "dev1", "TableType", nullptr));
    EXPECT_EQ(1, xPluginIniReadInt("CFCatWindow", "dev1", "TableType", 1));
    // Starts as "x", so an empty text afterwards shows that the call wrote the terminator even
    // without a key.
    char text[16] = "x";
    xPluginIniReadString("CFCatWindow", "dev1", "TableType", text, sizeof text);
    EXPECT_STREQ("", text);
}

TEST_F(PluginState, FitToColumnsGivesTheColumnsWidthHalfAsHigh)
{
    HWND list;
    HWND view = View(&list);
    xPluginWindowFitColumns(view, list);
    RECT client;
    GetClientRect(view, &client);
    // Client width: both edges of the list plus its three columns. With an edge of 2 pixels that
    // is 4 + 180 = 184, and the height is half of it, 92.
    int width = 2 * GetSystemMetrics(SM_CXEDGE) + 3 * 60;
    RECT expected = {0, 0, width, width / 2};
    // Turns the client size into the outer window size with the view's own styles, to compare it
    // with GetWindowRect.
    AdjustWindowRectEx(&expected, GetWindowLongA(view, GWL_STYLE), FALSE, GetWindowLongA(view, GWL_EXSTYLE));
    RECT window;
    GetWindowRect(view, &window);
    EXPECT_EQ(expected.right - expected.left, window.right - window.left);
    EXPECT_EQ(expected.bottom - expected.top, window.bottom - window.top);
    EXPECT_EQ(width, client.right);
}

TEST_F(PluginState, TemporaryViewsCarryTheCurrentTemporaryCounter)
{
    HWND first = Main(true);
    // Creating a second temporary window moves the counter on, so the two titles end in different
    // numbers.
    HWND second = Main(true);
    char firstTitle[256], secondTitle[256];
    GetWindowTextA(first, firstTitle, sizeof firstTitle);
    GetWindowTextA(second, secondTitle, sizeof secondTitle);
    size_t at = std::string(secondTitle).find(" - temporary (");
    ASSERT_NE(std::string::npos, at) << secondTitle;
    // Cut from the real title, so the test doesn't depend on how many temporary windows earlier
    // tests have made.
    std::string suffix = std::string(secondTitle).substr(at);
    ASSERT_EQ(std::string::npos, std::string(firstTitle).find(suffix));

    // a view of the first window made now carries the counter, the second window's number
    char title[256] = "BTScan dev1";
    EXPECT_TRUE(xPluginTitleTempSuffix(first, title, strlen(title)));
    EXPECT_EQ("BTScan dev1" + suffix, std::string(title));

    std::string longTitle(60, 'x');
    strcpy(title, longTitle.c_str());
    // A title that is too long is refused and left as it was. The buffer has room for 256
    // characters, so it is the length passed in that decides.
    EXPECT_FALSE(xPluginTitleTempSuffix(second, title, strlen(title)));
    EXPECT_EQ(longTitle, title);
    strcpy(title, "Ping");
    // A normal main window needs no suffix; that counts as success.
    EXPECT_TRUE(xPluginTitleTempSuffix(normal_, title, 4));
    EXPECT_STREQ("Ping", title);
    // No main window at all counts as temporary, so such a caller writes no state either.
    EXPECT_TRUE(xSkyraTempWindow(nullptr));
    EXPECT_FALSE(xSkyraTempWindow(normal_));
    EXPECT_TRUE(xSkyraTempWindow(first));
}

TEST_F(PluginState, BrowserUrlsThroughTheSeam)
{
    // HTTPS is taken when both protocols are set, and an IPv6 address gets brackets. A port of 0
    // is left out of the address. The parameters are pairs of key and value, and the key UrlPath
    // is found in any case and behind other pairs. SpecAnalyzer ignores that path and uses its
    // own. SSH alone opens nothing.
    struct Case {
        uint16_t protocols;
        const char* address;
        uint16_t httpsPort;
        uint16_t httpPort;
        const char* parameters;  // '|' separates the multi-string parts
        const char* module;
        const char* url;         // null: nothing opened
    } cases[] = {
        {DEVPROTO_HTTPS | DEVPROTO_HTTP, "2001:db8::5", 8443, 80, "Type|x|UrlPath|/admin", "Browser",
         "https://[2001:db8::5]:8443/admin"},
        {DEVPROTO_HTTP, "10.0.0.1", 8443, 0, "urlpath|/x", "browser", "http://10.0.0.1/x"},
        {DEVPROTO_HTTP, "10.0.0.1", 0, 8080, "", "Browser", "http://10.0.0.1:8080"},
        {DEVPROTO_SSH, "10.0.0.1", 443, 80, "UrlPath|/x", "Browser", nullptr},
        {DEVPROTO_HTTPS, "10.0.0.2", 0, 0, "UrlPath|/x", "SpecAnalyzer", "https://10.0.0.2/spectral"},
    };
    for (const Case& c : cases) {
        device_.protocolMask = c.protocols;
        device_.address.FromString(c.address);
        device_.ports[DEVPORT_HTTPS] = c.httpsPort;
        device_.ports[DEVPORT_HTTP] = c.httpPort;
        // The two bars added become the zeros that close the last string and the list:
        // "urlpath|/x||" turns into "urlpath", "/x" and an empty string. An empty row gives an
        // empty list.
        std::string params = std::string(c.parameters) + "||";
        for (char& ch : params)
            if (ch == '|')
                ch = '\0';
        g_shellCalls = 0;
        // Emptied for each row, so a row that opens nothing can't pass or fail on the address of
        // the row before.
        g_url.clear();
        xPluginDevCommandRun(normal_, &device_, c.module, nullptr, params.c_str(), nullptr, nullptr);
        EXPECT_EQ(c.url ? 1 : 0, g_shellCalls) << c.address;
        EXPECT_EQ(c.url ? c.url : "", g_url);
    }
    device_.protocolMask = DEVPROTO_HTTP;
    // Called directly, the path comes as an argument and the parameters may be null. The result
    // tells whether the device has a protocol that a browser can use.
    EXPECT_TRUE(xPluginBrowserOpen(normal_, &device_, nullptr, nullptr, 0, "/p"));
    device_.protocolMask = 0;
    EXPECT_FALSE(xPluginBrowserOpen(normal_, &device_, nullptr, nullptr, 0, "/p"));
}

}  // namespace
