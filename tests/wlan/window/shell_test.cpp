// The WLAN main window held in-process under Xvfb with the real SNMP layer, in a settings
// folder of its own: its class, children and captions, the stored settings, the layout the
// window applies, splitter drags with real input (also ended by the program's end or a lost
// mouse), the loading captions, the services other modules call, closing, the fixed folders
// and an access point's answers routed to its row (what waited for a closed window:
// queueleak_test.cpp).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/common/ZmDevParams.h"
#include "app/common/ZmOptions.h"
#include "app/common/ZmProcess.h"
#include "app/common/ZmTrayIcon.h"
#include "source/trace_capture.h"
#include "util/CSettingsPath.h"
#include "util/CompositeControls.h"
#include "util/WndControls.h"
#include "util/umisc_res.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCGroupZwMember.h"
#include "wlan/model/ZmCRogueCommon.h"
#include "wlan/window/ZmCWndZw.h"
#include "wlan/window/ZmCWndZw_res.h"
#include "wlan/model/wlan_host.h"
#include "wlan/window/zw_test_window.h"

namespace {

// Readers, writers and the fixture take the path from here, so a test that plants a key, the
// window that loads it and the cleanup in TearDown work on the same file.
const std::string& IniPath()
{
    return zwtest::IniPath("wlan_window_shell_test.ini", "SkyrawaveShellTest");
}

std::string Ini(const char* key, const char* section = "MainWindow")
{
    return zwtest::Ini(IniPath(), key, section);
}

// A null value removes the key. The window takes most of its settings while it is created, so a
// key meant to shape the window has to be written before Open.
void SetIni(const char* key, const char* value)
{
    WritePrivateProfileStringA("MainWindow", key, value, IniPath().c_str());
}

// A title of more than 255 characters comes back cut, and a window without a title gives an empty
// string.
std::string Text(HWND window)
{
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// The rectangle in client coordinates of the parent: GetWindowRect answers in screen coordinates,
// and mapping two points converts both corners in one call. Tests read right as the width of the
// tree, which holds only while the tree starts at x 0 of the client area.
RECT ChildRect(HWND parent, HWND child)
{
    RECT rc = {};
    GetWindowRect(child, &rc);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

// Runs the message loop of the test thread until done holds or the time in milliseconds is over.
// Callers check the result, as false means that the awaited state did not come.
bool Pump(const std::function<bool()>& done, int ms = 20000)
{
    return wlantest::PumpUntil(done, ms);
}

// The fixture leaves a gap between SetUp and Open: the settings file is gone and the SNMP layer
// runs, but no window exists yet. Each test fills the gap with the keys it needs and then opens
// the window itself.
class Shell : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A run that was broken off can leave its file behind, and the tests for defaults need the
        // keys to be missing.
        DeleteFileA(IniPath().c_str());
        // A fatal failure here skips the test body, but TearDown still runs, so it has to cope
        // with a null hwnd.
        ASSERT_NE(snmptest::InitOnFreePort(), 0);
    }
    void TearDown() override
    {
        // Tests that close the window themselves leave a stale handle here, and IsWindow keeps it
        // from being destroyed a second time. The order matters: the window goes first, its last
        // messages are handled next, and only then does the SNMP layer stop. The file is deleted
        // last, so that nothing stored on the way out reaches the next test.
        if (hwnd && IsWindow(hwnd))
            DestroyWindow(hwnd);
        skytest::PumpMessages();
        xSnmpExit();
        DeleteFileA(IniPath().c_str());
    }
    // Creates the window and handles what it posted to itself during creation, so the tests start
    // from a settled state. The rebar is looked up by its class among the direct children.
    void Open(bool temporary = false)
    {
        window = zwtest::OpenWindow(temporary);
        ASSERT_NE(nullptr, window);
        hwnd = window->Hwnd();
        skytest::PumpMessages();
        rebar = FindWindowExA(hwnd, nullptr, REBARCLASSNAMEA, nullptr);
    }
    // The size is meant for the client area: AdjustWindowRectEx adds the frame, the caption and
    // one menu line for the window's own styles. Resize(1000, 700) therefore gives the panes the
    // same room whatever the frame of the desktop measures.
    void Resize(int width, int height)
    {
        RECT rc = {0, 0, width, height};
        AdjustWindowRectEx(&rc, GetWindowLongA(hwnd, GWL_STYLE), TRUE, GetWindowLongA(hwnd, GWL_EXSTYLE));
        SetWindowPos(hwnd, nullptr, 20, 20, rc.right - rc.left, rc.bottom - rc.top, SWP_NOZORDER);
        skytest::PumpMessages();
    }
    // Finds direct children only. The tool bar and the QuickFinder sit inside the rebar and have
    // to be asked from there.
    HWND Child(int id) { return GetDlgItem(hwnd, id); }
    struct Band {
        UINT id;
        UINT cx;
        UINT style;
    };
    // The index is the position from the start of the rebar, not an id, so comparing the returned
    // id with a control checks the order of the bands. Only the fields named in fMask are filled
    // in, and a further field of Band needs its flag there too.
    Band BandAt(int index)
    {
        REBARBANDINFOA band = {};
        band.cbSize = sizeof band;
        band.fMask = RBBIM_ID | RBBIM_STYLE | RBBIM_SIZE;
        SendMessageA(rebar, RB_GETBANDINFOA, index, reinterpret_cast<LPARAM>(&band));
        return {band.wID, band.cx, band.fStyle};
    }
    // The handle is kept beside the object so that a test can ask IsWindow after closing without
    // touching the object.
    CWndZw* window = nullptr;
    HWND hwnd = nullptr;
    HWND rebar = nullptr;
};

TEST_F(Shell, ClassChildrenCaptionsMenusAndTray)
{
    Open();
    char cls[64];
    GetClassNameA(hwnd, cls, sizeof cls);
    EXPECT_STREQ(cls, "ZWWindowClass");
    // The value 3 is CS_VREDRAW together with CS_HREDRAW, so a change of either dimension repaints
    // the whole client area.
    EXPECT_EQ(GetClassLongPtrA(hwnd, GCL_STYLE), 3);
    LOGBRUSH brush = {};
    GetObjectA(reinterpret_cast<HBRUSH>(GetClassLongPtrA(hwnd, GCLP_HBRBACKGROUND)), sizeof brush, &brush);
    EXPECT_EQ(brush.lbColor, RGB(204, 204, 204));
    // LoadIcon hands out a shared handle for a resource, so loading the icon again must give the
    // very handle the class holds.
    EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrA(hwnd, GCLP_HICON)),
              LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1003)));
    EXPECT_EQ(Text(hwnd), "Skyrawave");

    // A null class or text means that the value is not checked, while an empty text is a real
    // expectation: the splitters must have no caption. The pane captions begin with a blank, which
    // is part of the compared text.
    struct ChildCase {
        int id;
        const char* cls;
        const char* text;
    };
    const ChildCase children[] = {
        {IDC_ZW_STATUSBAR, "msctls_statusbar32", nullptr},
        {IDC_ZW_CAPTION_TREE, "Static", " Groups"},
        {IDC_ZW_TREE, "SysTreeView32", nullptr},
        {IDC_ZW_CAPTION_APS, "Static", " Access Points"},
        {IDC_ZW_APS, "SysListView32", nullptr},
        {IDC_ZW_CAPTION_CLIENTS, "Static", " Clients"},
        {IDC_ZW_CLIENTS, "SysListView32", nullptr},
        {IDC_ZW_CAPTION_RAPD, "Static", " Rogue AP Detection"},
        {IDC_ZW_RAPD, "SysListView32", nullptr},
        {IDC_ZW_CAPTION_RCD, "Static", " Rogue Client Detection"},
        {IDC_ZW_RCD, "SysListView32", nullptr},
        {IDC_ZW_RD_INFO, nullptr, nullptr},
        {IDC_ZW_CAPTION_WLC, "Static", " Controller"},
        {IDC_ZW_WLC, "SysListView32", nullptr},
        {IDC_ZW_CAPTION_WLC_NETWORKS, "Static", " Network Profiles"},
        {IDC_ZW_WLC_NETWORKS, "SysListView32", nullptr},
        {IDC_ZW_CAPTION_WLC_APS, "Static", " Access Points / Active Radios"},
        {IDC_ZW_WLC_APS, "SysListView32", nullptr},
        {IDC_ZW_CAPTION_WLC_CLIENTS, "Static", " Clients"},
        {IDC_ZW_WLC_CLIENTS, "SysListView32", nullptr},
        {IDC_ZW_MEASURE, "ComboBoxEx32", nullptr},
        {IDC_ZW_SPLIT_TREE, "Static", ""},
        {IDC_ZW_SPLIT_AP, "Static", ""},
        {IDC_ZW_SPLIT_RD, "Static", ""},
        {IDC_ZW_SPLIT_WLC, "Static", ""},
        {IDC_ZW_SPLIT_NET, "Static", ""},
        {IDC_ZW_SPLIT_WLC_ROW, "Static", ""},
        {IDC_ZW_SPLIT_WLC_LAST, "Static", ""},
    };
    // A missing child ends the test at once, since the class and text checks after it would have
    // no window to ask. The id is printed because the loop hides which row failed.
    for (const ChildCase& c : children) {
        HWND child = Child(c.id);
        ASSERT_NE(child, nullptr) << c.id;
        if (c.cls) {
            GetClassNameA(child, cls, sizeof cls);
            EXPECT_STREQ(cls, c.cls) << c.id;
        }
        if (c.text) {
            EXPECT_EQ(Text(child), c.text) << c.id;
        }
    }
    // The measuring combo box has to exist, as the loop above checked, but must not be seen.
    EXPECT_FALSE(IsWindowVisible(Child(IDC_ZW_MEASURE)));
    // the panes are their own list views, with their columns
    for (int id : {IDC_ZW_APS, IDC_ZW_CLIENTS, IDC_ZW_RAPD, IDC_ZW_RCD, IDC_ZW_WLC, IDC_ZW_WLC_NETWORKS, IDC_ZW_WLC_APS})
        EXPECT_GT(Header_GetItemCount(ListView_GetHeader(Child(id))), 2) << id;
    // SB_GETTEXTA takes no buffer size, so the array has to be large enough for the whole text of
    // the part.
    char part[64] = "";
    SendMessageA(Child(IDC_ZW_STATUSBAR), SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(part));
    EXPECT_STREQ(part, "Skyrawave");

    // bars: tool bar and QuickFinder in the rebar
    HWND toolbar = GetDlgItem(rebar, IDC_ZW_TOOLBAR);
    // Both bars are children of the rebar, so GetDlgItem on the main window would not find them.
    HWND finder = GetDlgItem(rebar, IDC_ZW_QUICKFINDER);
    ASSERT_TRUE(toolbar && finder);
    // TB_BUTTONCOUNT counts separators as well as buttons.
    EXPECT_EQ(SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0), 12);
    EXPECT_FALSE(SendMessageA(toolbar, TB_ISBUTTONENABLED, 13001, 0));
    EXPECT_TRUE(SendMessageA(toolbar, TB_ISBUTTONENABLED, 13017, 0));
    HWND edit = GetDlgItem(finder, IDC_ZW_FINDER_EDIT);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(SendMessageA(edit, EM_GETLIMITTEXT, 0, 0), 1023);

    // menus with the product name, the popup's nine sub-menus
    char text[128] = "";
    // MF_BYCOMMAND also searches the sub-menus, so the checks of the texts do not depend on where
    // an item stands.
    GetMenuStringA(GetMenu(hwnd), 13018, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Minimize Skyrawave To Systray");
    HMENU popup = window->GetPopupMenu();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(GetMenuItemCount(popup), 9);
    GetMenuStringA(popup, 13025, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&Close Skyrawave");
    // With FALSE the answer is the command id and not the position. Command 3023 is the one that
    // shows the hidden window again in TrayMinimiseSelectionAndAlarmOptions.
    EXPECT_EQ(GetMenuDefaultItem(GetSubMenu(popup, 0), FALSE, 0), 3023u);
    EXPECT_EQ(GetMenuItemID(GetSubMenu(popup, 8), 0), 13040u);

    // the tray window of the edition, owned by this window
    ASSERT_NE(window->GetTrayIcon(), nullptr);
    HWND tray = FindWindowA("ZWTrayWndClass", nullptr);
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(window->GetTrayIcon()->GetOwner(), hwnd);
}

TEST_F(Shell, DefaultsWithoutMainWindowSection)
{
    Open();
    Resize(1000, 700);
    // SetUp removed the settings file and this test writes no key, so the numbers from here on are
    // the built-in defaults.
    EXPECT_EQ(ChildRect(hwnd, Child(IDC_ZW_TREE)).right, 200);
    RECT ap = ChildRect(hwnd, Child(IDC_ZW_APS));
    EXPECT_EQ(ap.right - ap.left, 280);
    RECT client = ChildRect(hwnd, Child(IDC_ZW_CLIENTS));
    // The client list begins where the access point list ends plus the width of one edge; the
    // splitter between them takes exactly that gap.
    EXPECT_EQ(client.left, ap.right + GetSystemMetrics(SM_CXEDGE));
    EXPECT_TRUE(window->IsWLCHorizontal());
    EXPECT_FALSE(window->IsAPHorizontal());
    const ZwPaneSizes& s = window->GetPaneSizes();
    EXPECT_EQ(s.cwH, 400);
    EXPECT_EQ(s.rhH, 200);
    EXPECT_EQ(s.pwH, 200);
    EXPECT_EQ(s.nwV, 110);
    EXPECT_EQ(BandAt(0).id, static_cast<UINT>(IDC_ZW_TOOLBAR));
    EXPECT_EQ(BandAt(1).id, static_cast<UINT>(IDC_ZW_QUICKFINDER));
    char layout[64];
    // The third number of a stored band tells whether it starts a new row: here it is 0, and
    // RebarOrderZerosTakeTheDefaults reads 1 for a band with the break style.
    xUtilRebarGetBandLayout(rebar, IDC_ZW_TOOLBAR, layout, sizeof layout);
    EXPECT_STREQ(layout, "0,390,0");
    EXPECT_EQ(window->GetFinderOptions(), 0u);
    EXPECT_FALSE(window->IsMarkRows());

    // the window applies the layout of its own measurements
    window->SetWLCPanesShown(true);
    // The expected places are computed from the window's own input, taken after the controller
    // panes were switched on. The loop therefore checks that the window moves its children to the
    // computed places, not that the arithmetic is right. The array is indexed by ZwChild.
    ZwRect rects[ZW_CHILD_COUNT];
    ZwLayoutCompute(window->LayoutInput(), rects);
    const std::pair<ZwChild, int> placed[] = {{ZW_AP, IDC_ZW_APS},          {ZW_CLIENT, IDC_ZW_CLIENTS},
                                              {ZW_RAPD, IDC_ZW_RAPD},       {ZW_SPLIT_RD, IDC_ZW_SPLIT_RD},
                                              {ZW_WLC_AP, IDC_ZW_WLC_APS},  {ZW_SPLIT_WLC_LAST, IDC_ZW_SPLIT_WLC_LAST},
                                              {ZW_TREE_CAPTION, IDC_ZW_CAPTION_TREE}};
    for (const auto& p : placed) {
        RECT rc = ChildRect(hwnd, Child(p.second));
        const ZwRect& r = rects[p.first];
        // Comparing the four numbers as one vector makes a failure print the whole rectangle and
        // not just the first wrong side.
        EXPECT_EQ((std::vector<long>{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top}),
                  (std::vector<long>{r.x, r.y, r.w, r.h}))
            << p.second;
    }
    // With the controller panes side by side, as IsWLCHorizontal said above, this splitter has no
    // place and is given an empty rectangle.
    RECT net = ChildRect(hwnd, Child(IDC_ZW_SPLIT_NET));
    EXPECT_TRUE(IsRectEmpty(&net));
}

TEST_F(Shell, EveryKeyRoundTrips)
{
    // Many values differ from the defaults on purpose, such as 150 against a tree width of 200 and
    // 333 against an access point list of 280. A key that was ignored on loading would come back
    // with its default and fail the comparison at the end.
    const std::pair<const char*, const char*> keys[] = {
        {"ShowGroupsTree", "1"},     {"ShowToolBar", "0"},         {"ShowStatusBar", "0"},
        {"ShowTrayStatus", "9"},     {"XSizeGroupsTree", "150"},   {"MarkRows", "1"},
        {"FilterCaseSensitive", "1"}, {"FilterLoose", "1"},        {"AdjustHorizontal", "0"},
        {"XSizeAPsList", "333"},     {"SortColAPsList", "3"},      {"SortDirAPsList", "1"},
        {"SortColClientsList", "2"}, {"SortDirClientsList", "0"},  {"AdjustHorizontalWLC", "0"},
        {"SortColRAPDList", "2"},    {"SortDirRAPDList", "1"},     {"SortColRCDList", "3"},
        {"XSizeAdjustHWLCControllersList", "410"}, {"XSizeAdjustVWLCControllersList", "350"},
        {"YSizeAdjustHWLCControllersList", "210"}, {"YSizeAdjustVWLCControllersList", "220"},
        {"XSizeAdjustVWLCNetworksList", "120"},    {"YSizeAdjustHWLCAPsList", "230"},
        {"RebarOrder", "0,300,1;1,250,0"},
    };
    for (const auto& k : keys)
        SetIni(k.first, k.second);
    Open();
    // ShowToolBar set to 0 hides the whole rebar, so the QuickFinder disappears along with the
    // tool bar.
    EXPECT_FALSE(IsWindowVisible(rebar));
    EXPECT_FALSE(IsWindowVisible(Child(IDC_ZW_STATUSBAR)));
    EXPECT_TRUE(window->IsMarkRows());
    // The two filter keys become one bit each: with both at 1 the options are 3, and without the
    // keys they are 0.
    EXPECT_EQ(window->GetFinderOptions(), 3u);
    EXPECT_EQ(window->GetPaneSizes().aw, 333);
    EXPECT_EQ(ChildRect(hwnd, Child(IDC_ZW_TREE)).right, 150);
    // the column widths come back as the pane has them
    SetIni("ColSizeAPsList", nullptr);
    // A close message with wParam 1 asks no question, stores the settings and destroys the window
    // before SendMessage returns, so the file can be read right after it.
    EXPECT_EQ(SendMessageA(hwnd, WM_CLOSE, 1, 0), 0);
    ASSERT_FALSE(IsWindow(hwnd));
    for (const auto& k : keys)
        EXPECT_EQ(Ini(k.first), k.second) << k.first;
    // The key was removed while the window was open, so any value found now was written during the
    // close.
    EXPECT_NE(Ini("ColSizeAPsList"), "<none>");
    EXPECT_NE(Ini("ColSizeRCDList"), "<none>");
    EXPECT_EQ(Ini("Running", "Common"), "<none>");
}

TEST_F(Shell, RebarOrderZerosTakeTheDefaults)
{
    // The first entry is complete and is taken as it stands. The second holds zeros only and must
    // not end as a second tool bar band or a band without width; the QuickFinder takes that place
    // without a break.
    SetIni("RebarOrder", "0,300,1;0,0,0");
    Open();
    Band first = BandAt(0), second = BandAt(1);
    // the bands in two rows: the panes start below the rebar
    RECT bar;
    GetWindowRect(rebar, &bar);
    // The rebar starts at the top of the client area, so its height in screen coordinates is also
    // the client y at which the first caption begins.
    EXPECT_EQ(ChildRect(hwnd, Child(IDC_ZW_CAPTION_APS)).top, bar.bottom - bar.top);
    EXPECT_EQ(first.id, static_cast<UINT>(IDC_ZW_TOOLBAR));
    EXPECT_TRUE(first.style & RBBS_BREAK);
    char layout[64];
    xUtilRebarGetBandLayout(rebar, IDC_ZW_TOOLBAR, layout, sizeof layout);
    EXPECT_STREQ(layout, "0,300,1");
    EXPECT_EQ(second.id, static_cast<UINT>(IDC_ZW_QUICKFINDER));
    EXPECT_FALSE(second.style & RBBS_BREAK);
}

TEST_F(Shell, TemporaryWindowWritesNothing)
{
    Open(true);
    // The answer tells the kinds of window apart: 1 for a temporary one, and 2 for a normal one in
    // ClosingAsksInANormalWindowOnly.
    EXPECT_EQ(SendMessageA(hwnd, WM_APP_TEMPWINDOW, 0, 0), 1);
    EXPECT_NE(Text(hwnd).find("Skyrawave"), std::string::npos);
    // no question: the window goes at once
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd));
    // SetUp deleted the file, so its absence proves that neither opening nor closing wrote a
    // single key.
    EXPECT_EQ(GetFileAttributesA(IniPath().c_str()), INVALID_FILE_ATTRIBUTES);
}

// Answers the exit question of the window's title with the button.
class ExitAnswer {
public:
    // The search runs on a thread of its own because WM_CLOSE does not return while the question
    // is open, which keeps the test thread inside the box. The object must exist before the
    // message is sent. It looks every 5 ms for at most 4000 rounds, about 20 seconds, and then
    // gives up.
    explicit ExitAnswer(int button)
        : thread_([this, button]() {
              for (int i = 0; i < 4000 && !stop_; ++i) {
                  HWND box = FindWindowA("#32770", "Skyrawave");
                  // The box can be found before it is shown, so the visible state is awaited
                  // before its text is read.
                  if (box && IsWindowVisible(box)) {
                      char text[256] = "";
                      // The text has to be read before the button is pressed, as the box is gone
                      // afterwards. The press is posted and not sent, so this thread does not wait
                      // for the box to close.
                      GetDlgItemTextA(box, IDC_UTIL_MSGBOX_TEXT, text, sizeof text);
                      question_ = text;
                      PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
                      return;
                  }
                  Sleep(5);
              }
          })
    {
    }
    // Covers a test that never asks for the question: destroying a thread that is still joinable
    // would end the whole program.
    ~ExitAnswer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    // To be called after the close message has returned, since setting stop_ ends a search that is
    // still running. The join also makes it right to read question_ without a lock. The result is
    // empty when no box was seen.
    std::string Question()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return question_;
    }

private:
    // Shared by both threads while the search runs, hence atomic; question_ needs no such care
    // because it is read only after the join.
    std::atomic<bool> stop_{false};
    std::string question_;
    // Has to stay the last member: members are initialised in the order of declaration, and the
    // thread uses stop_ and question_ as soon as it starts.
    std::thread thread_;
};

TEST_F(Shell, ClosingAsksInANormalWindowOnly)
{
    Open();
    EXPECT_EQ(SendMessageA(hwnd, WM_APP_TEMPWINDOW, 0, 0), 2);
    {
        ExitAnswer no(IDNO);
        EXPECT_EQ(SendMessageA(hwnd, WM_CLOSE, 0, 0), 0);
        EXPECT_EQ(no.Question(), "Do you wish to exit Skyrawave?");
    }
    EXPECT_TRUE(IsWindow(hwnd));
    // Answering No must leave the file alone as well as the window, so the settings are written
    // only once the close is certain.
    EXPECT_EQ(Ini("ShowToolBar"), "<none>");
    // from the tray menu: no question, the settings are stored
    SendMessageA(hwnd, WM_CLOSE, 1, 0);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(Ini("ShowToolBar"), "1");
}

TEST_F(Shell, TrayMinimiseSelectionAndAlarmOptions)
{
    Open();
    // minimising to the tray hides the window and marks it hidden
    window->GetTrayIcon()->SetMode(8);
    // Sent as the system command that the minimise button of the caption would give, so the window
    // can turn it into hiding.
    EXPECT_EQ(SendMessageA(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0), 0);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    // Being hidden is the bit 4 on top of the chosen mode: 8 becomes 12 here and 8 again after
    // command 3023. The file keeps the plain 8, so a start after closing from the tray does not
    // take the hidden state for a setting.
    EXPECT_EQ(window->GetTrayIcon()->GetMode(), 12u);
    EXPECT_EQ(Ini("ShowTrayStatus"), "8");
    SendMessageA(hwnd, WM_COMMAND, 3023, 0);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(window->GetTrayIcon()->GetMode(), 8u);

    // the selected folder's path is stored at each selection and selected again
    CTreeviewGroups* tree = window->GetTreeview();
    tree->InsertGroupRoot(new CGroupZw());
    // The test never deletes the folder objects it creates; they are handed over to the tree on
    // insertion.
    HTREEITEM hall = tree->InsertGroup(new CGroupZw(), "Hall", tree->GetRootItem(), TVI_LAST);
    tree->InsertGroup(new CGroupZw(), "Floor 2", hall, TVI_LAST);
    skytest::PumpMessages();
    tree->SelectItemByPath("Hall\\Floor 2");
    // The stored path begins below the root, so the root's own name is not part of it and
    // selecting the root stores an empty path.
    EXPECT_EQ(Ini("SelectionGroupsTree"), "Hall\\Floor 2");
    TreeView_SelectItem(tree->GetHwnd(), tree->GetRootItem());
    EXPECT_EQ(Ini("SelectionGroupsTree"), "");
    window->WriteSelectionGroupsTree();
    EXPECT_EQ(Ini("SelectionGroupsTree"), "");
    // Changes the file behind the window's back while the root is selected, so the selection found
    // afterwards can only come from reading the key.
    SetIni("SelectionGroupsTree", "Hall\\Floor 2");
    window->ReadSelectionGroupsTree();
    EXPECT_EQ(TreeView_GetSelection(tree->GetHwnd()), tree->FindItemByPath("Hall\\Floor 2"));

    // the old alarm key moves once
    const char* ini = IniPath().c_str();
    // The old value moves to the mail key only when that key does not exist yet. With "1" and no
    // mail key the old key disappears and the mail key becomes "1"; with "1" and "0" both keep
    // their values, so a second run changes nothing.
    struct Case {
        const char* before;  // "AlarmOnRAPD", null for none
        const char* email;   // "AlarmRAPDEmail" before, null for none
        const char* afterOn;
        const char* afterEmail;
    };
    const Case cases[] = {
        {"1", nullptr, "<none>", "1"},
        {"0", nullptr, "<none>", "0"},
        {"1", "0", "1", "0"},
        {nullptr, nullptr, "<none>", "<none>"},
    };
    for (const Case& c : cases) {
        // Null removes a key, so each case starts from exactly the keys it lists and not from what
        // the case before left.
        WritePrivateProfileStringA("Options", "AlarmOnRAPD", c.before, ini);
        WritePrivateProfileStringA("Options", "AlarmRAPDEmail", c.email, ini);
        MigrateAlarmOptions(ini);
        EXPECT_EQ(Ini("AlarmOnRAPD", "Options"), c.afterOn) << (c.before ? c.before : "-");
        EXPECT_EQ(Ini("AlarmRAPDEmail", "Options"), c.afterEmail) << (c.before ? c.before : "-");
    }
}

TEST_F(Shell, LoadingCaptionsCountTheBusyReaders)
{
    Open();
    HWND caption = Child(IDC_ZW_CAPTION_WLC_NETWORKS);
    // The capture has to start before the message, as the trace line is written while the message
    // is handled.
    TraceCapture trace;
    // The last argument is 1 when a reader starts and 0 when it ends. An end without a start is
    // traced and leaves the counter at zero; a negative counter would swallow the next start and
    // the caption would not show the loading.
    SendMessageA(hwnd, WM_COMMAND, IDM_ZW_LOADING_WLC_NETWORKS, 0);
    EXPECT_EQ(Text(caption), " Network Profiles");
    EXPECT_NE(trace.Text().find("Counter are already 0!"), std::string::npos);

    // Two readers are busy now, so the caption has to survive the first end and go back with the
    // second.
    SendMessageA(hwnd, WM_COMMAND, IDM_ZW_LOADING_WLC_NETWORKS, 1);
    SendMessageA(hwnd, WM_COMMAND, IDM_ZW_LOADING_WLC_NETWORKS, 1);
    std::vector<std::string> seen;
    // Twelve ticks make one full round. The number of dots is the phase divided by 3: ticks 0 to 2
    // have phases 9 to 11, ticks 3 to 5 phases 0 to 2, ticks 6 to 8 phases 3 to 5 and ticks 9 to
    // 11 phases 6 to 8. Blanks fill up to three places, so the text keeps its length.
    for (int i = 0; i < 12; ++i) {
        window->OnTimerProgress();
        seen.push_back(Text(caption));
    }
    // the phase starts at 9 (three dots up to 11), then counts from 0 (no dot up to 2)
    const std::string base = " Network Profiles   Loading data";
    EXPECT_EQ(seen[0], base + "...");
    EXPECT_EQ(seen[3], base + "   ");
    EXPECT_EQ(seen[6], base + ".  ");
    EXPECT_EQ(seen[9], base + ".. ");
    EXPECT_EQ(seen[11], base + ".. ");
    // The counters belong to one pane each: the caption of the neighbour does not move while the
    // networks are loading.
    EXPECT_EQ(Text(Child(IDC_ZW_CAPTION_WLC_APS)), " Access Points / Active Radios");
    SendMessageA(hwnd, WM_COMMAND, IDM_ZW_LOADING_WLC_NETWORKS, 0);
    window->OnTimerProgress();
    EXPECT_NE(Text(caption), " Network Profiles");
    // The last end restores the plain caption itself, without waiting for another timer tick.
    SendMessageA(hwnd, WM_COMMAND, IDM_ZW_LOADING_WLC_NETWORKS, 0);
    EXPECT_EQ(Text(caption), " Network Profiles");
}

TEST_F(Shell, ServicesOfOtherModules)
{
    Open();
    TraceCapture trace;
    // kind 1 is copied and handled after the answer
    const char data[] = "\x08\x00\x00\x00" "abcd";
    // The data is the number 8 in four bytes and four letters, 8 bytes in all, as the closing zero
    // of the literal is left out of the size. The literal is written in two pieces because a
    // hexadecimal escape would otherwise take the letters abcd as further digits.
    COPYDATASTRUCT cds = {1, sizeof data - 1, const_cast<char*>(data)};
    EXPECT_EQ(SendMessageA(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
    MSG msg;
    // The message is only looked at and stays in the queue, so the following pump still delivers
    // it to the window.
    EXPECT_TRUE(PeekMessageA(&msg, hwnd, WM_APP_COPYDATA_ASYNCRON, WM_APP_COPYDATA_ASYNCRON, PM_NOREMOVE));
    skytest::PumpMessages();
    // kind 3 (a trace text) and no data change nothing
    COPYDATASTRUCT traceText = {3, 2, const_cast<char*>("a")};
    EXPECT_EQ(SendMessageA(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&traceText)), 0);
    EXPECT_EQ(SendMessageA(hwnd, WM_COPYDATA, 0, 0), 0);
    EXPECT_FALSE(PeekMessageA(&msg, hwnd, WM_APP_COPYDATA_ASYNCRON, WM_APP_COPYDATA_ASYNCRON, PM_NOREMOVE));
    // mail requests: a missing record, and the old "sent" message deletes nothing
    EXPECT_EQ(SendMessageA(hwnd, WM_APP_SENDEMAIL, 0, 0), 1);
    // The value is no valid pointer, so reading or freeing what it points to would most likely
    // crash the test.
    EXPECT_EQ(SendMessageA(hwnd, WM_APP_SENTEMAIL, 0x1234, 0), 1);
    std::string text = trace.Text();
    EXPECT_NE(text.find("is not ended"), std::string::npos) << text;
    EXPECT_NE(text.find("Missing message!"), std::string::npos);
    EXPECT_TRUE(IsWindow(hwnd));
}

TEST_F(Shell, FixedFoldersStandInTheirPlaces)
{
    // the start-up makes the root folder alone
    for (const char* key : {"ActivatedWLC", "ActivatedRAPD", "ActivatedRCD"})
        WritePrivateProfileStringA("Options", key, "0", IniPath().c_str());
    // With the three options off, no fixed folder is created on start and each Activate call below
    // starts from nothing.
    Open();
    CTreeviewGroups* tree = window->GetTreeview();
    HWND h = tree->GetHwnd();
    HTREEITEM root = tree->GetRootItem();
    ASSERT_EQ(TreeView_GetChild(h, root), nullptr);
    tree->InsertGroup(new CGroupZw(), "Hall", root, TVI_LAST);
    // Lists the display names in the order of the siblings, so the comparisons check the position
    // of a folder as well as its existence.
    auto children = [&](HTREEITEM parent) {
        std::vector<std::string> names;
        for (HTREEITEM c = TreeView_GetChild(h, parent); c; c = TreeView_GetNextSibling(h, c))
            names.push_back(tree->GetItemName(c, false));
        return names;
    };
    // The clients are activated before the access points, yet the access point root is expected
    // first: the place of a root does not depend on the order of the calls.
    window->ActivateGroupRCD();
    CGroupCommon* newClients = window->GetGroupNewClients();
    ASSERT_NE(newClients, nullptr);
    window->ActivateGroupRAPD();
    skytest::PumpMessages();
    EXPECT_EQ(children(root), (std::vector<std::string>{"Hall", "Rogue AP Detection", "Rogue Client Detection"}));
    // Adding the second root must not rebuild the first, since callers hold pointers to its
    // folders.
    EXPECT_EQ(window->GetGroupNewClients(), newClients);
    EXPECT_EQ(children(tree->FindItemByPath("Rogue AP Detection")),
              (std::vector<std::string>{"All APs", "New APs", "Rogue APs", "Unknown APs", "Known APs", "Own APs"}));
    EXPECT_EQ(window->GetGroupNewAPs()->GetClassification(), 1);
    EXPECT_EQ(window->GetGroupOwnAPs()->GetClassification(), 4);
    EXPECT_EQ(window->GetGroupAllClients()->GetType(), GROUP_RCD_ALL);
    // Fixed folders can also be found by internal names in the form @_NAME_@, which stay the same
    // when the display names change. The alias table at the end of the test translates such a name
    // to the shown text.
    EXPECT_EQ(tree->FindGroupItem("@_RCD_@\\@_NEWCLIENTS_@"), tree->FindGroupTreeItem(newClients));

    // the controller root goes directly before the rogue-AP root, which has a previous sibling
    window->ActivateGroupWLC();
    skytest::PumpMessages();
    EXPECT_EQ(children(root),
              (std::vector<std::string>{"Hall", "WLAN Controller", "Rogue AP Detection", "Rogue Client Detection"}));
    ASSERT_NE(window->GetGroupWLC(), nullptr);
    EXPECT_EQ(window->GetGroupWLC()->GetType(), GROUP_WLC);

    // removing the rogue-AP root takes its six folders along
    window->RemoveGroupByName(IDS_ZW_FOLDER_RAPD);
    skytest::PumpMessages();
    EXPECT_EQ(children(root), (std::vector<std::string>{"Hall", "WLAN Controller", "Rogue Client Detection"}));
    EXPECT_EQ(tree->FindGroupItem("@_RAPD_@\\@_NEWAP_@"), nullptr);
    // The getter has to give null after the removal, as the pointer it returned before belongs to
    // a folder that is gone.
    EXPECT_EQ(window->GetGroupNewAPs(), nullptr);
    // without a previous sibling of the detection root the controller root goes last
    window->RemoveGroupByName(IDS_ZW_FOLDER_WLC);
    TreeView_DeleteItem(h, tree->FindItemByPath("Hall"));
    window->ActivateGroupWLC();
    // With Hall gone the client detection root stands first and offers no sibling to insert
    // behind, so the controller root ends up after it and not before.
    EXPECT_EQ(children(root), (std::vector<std::string>{"Rogue Client Detection", "WLAN Controller"}));

    const CMapping& aliases = CWndZw::FolderAliasTable();
    char buffer[64], *text = buffer;
    ASSERT_TRUE(aliases.TextToText("@_OWNCLIENTS_@", &text, sizeof buffer));
    EXPECT_STREQ(text, "Own Clients");
}

TEST_F(Shell, SplitterCursorsAndToolButtonsFollowTheFolder)
{
    Open();
    Resize(900, 600);
    CTreeviewGroups* tree = window->GetTreeview();
    tree->InsertGroupRoot(new CGroupZw());
    window->ActivateGroupRAPD();
    skytest::PumpMessages();
    HWND toolbar = GetDlgItem(rebar, IDC_ZW_TOOLBAR);
    // Sends the hit test that the system would send for a mouse over the middle of the child, in
    // screen coordinates. The window sets the cursor while it answers, so GetCursor shows the
    // choice without moving the real mouse.
    auto cursorOver = [&](int id) {
        RECT rc;
        GetWindowRect(Child(id), &rc);
        SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
        return GetCursor();
    };
    // System cursors are shared, so the handles can be compared directly.
    const HCURSOR we = LoadCursorA(nullptr, IDC_SIZEWE), ns = LoadCursorA(nullptr, IDC_SIZENS),
                  arrow = LoadCursorA(nullptr, IDC_ARROW);
    // an access-point folder
    TreeView_SelectItem(tree->GetHwnd(), tree->GetRootItem());
    // The change of folder is finished by posted messages; the cursors and buttons are right only
    // after these were handled.
    skytest::PumpMessages();
    EXPECT_EQ(cursorOver(IDC_ZW_SPLIT_TREE), we);
    EXPECT_EQ(cursorOver(IDC_ZW_SPLIT_AP), we);
    EXPECT_EQ(cursorOver(IDC_ZW_CAPTION_CLIENTS), arrow);
    EXPECT_TRUE(SendMessageA(toolbar, TB_ISBUTTONENABLED, 13000, 0));
    EXPECT_TRUE(SendMessageA(toolbar, TB_ISBUTTONENABLED, 13002, 0));
    EXPECT_FALSE(SendMessageA(toolbar, TB_ISBUTTONENABLED, 13001, 0));
    // a rogue-AP folder: the rogue-detection splitter, and no device buttons
    TreeView_SelectItem(tree->GetHwnd(), tree->FindGroupTreeItem(window->GetGroupNewAPs()));
    skytest::PumpMessages();
    EXPECT_EQ(cursorOver(IDC_ZW_SPLIT_RD), ns);
    EXPECT_EQ(cursorOver(IDC_ZW_SPLIT_TREE), we);
    EXPECT_FALSE(SendMessageA(toolbar, TB_ISBUTTONENABLED, 13000, 0));
    EXPECT_FALSE(SendMessageA(toolbar, TB_ISBUTTONENABLED, 13046, 0));
    EXPECT_TRUE(SendMessageA(toolbar, TB_ISBUTTONENABLED, 13072, 0));
    EXPECT_TRUE(SendMessageA(toolbar, TB_ISBUTTONENABLED, 13017, 0));
    // the detection root: arrows only
    TreeView_SelectItem(tree->GetHwnd(), tree->FindItemByPath("Rogue AP Detection"));
    skytest::PumpMessages();
    EXPECT_EQ(cursorOver(IDC_ZW_SPLIT_RD), arrow);
}

// A left drag from a point by dx, dy in steps on another thread, with an optional Esc
// before the release; the main thread runs the window's drag loop meanwhile.
// midway runs on the input thread halfway through the move. The code of a quit message that
// reached the test's loop meanwhile, else -1.
int Drag(HWND window, POINT from, int dx, int dy, bool escape, const std::function<void()>& midway = nullptr)
{
    // The input comes from a second thread because the window keeps the main thread in its own
    // loop from the press to the release. The lambda uses the locals of this function by
    // reference, which holds because the thread is joined before the return.
    std::atomic<bool> done{false};
    std::thread input([&]() {
        auto mouse = [](DWORD flags, int x, int y) {
            INPUT in = {};
            in.type = INPUT_MOUSE;
            // Absolute mouse input counts from 0 to 65535 over the primary screen. On a screen
            // 1281 pixels wide, x 640 becomes 640 * 65535 / 1280 = 32767.
            in.mi.dx = x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
            in.mi.dy = y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
            in.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
            SendInput(1, &in, sizeof in);
            // The pause lets each step arrive by itself; moves that follow at once would be merged
            // into one.
            Sleep(20);
        };
        // The pointer is placed before the button goes down, so the press hits the splitter.
        mouse(0, from.x, from.y);
        mouse(MOUSEEVENTF_LEFTDOWN, from.x, from.y);
        for (int i = 1; i <= 10; ++i) {
            // Multiplying before dividing keeps the steps exact: for dx 60 they are 6, 12 and so
            // on up to 60, without a rounding gap at the end.
            mouse(0, from.x + dx * i / 10, from.y + dy * i / 10);
            // After the fifth of ten steps the drag is under way and not finished. The pause gives
            // the main thread time to act on what midway posted before the next move arrives.
            if (i == 5 && midway) {
                midway();
                Sleep(100);
            }
        }
        if (escape) {
            INPUT key[2] = {};
            key[0].type = key[1].type = INPUT_KEYBOARD;
            key[0].ki.wVk = key[1].ki.wVk = VK_ESCAPE;
            key[1].ki.dwFlags = KEYEVENTF_KEYUP;
            SendInput(2, key, sizeof key[0]);
            Sleep(50);
        }
        // The button is released even after Esc, or it would count as held down in the next drag.
        mouse(MOUSEEVENTF_LEFTUP, from.x + dx, from.y + dy);
        done = true;
    });
    int quit = -1;
    auto pump = [&] {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A quit message is noted and the loop goes on, since the input thread still has to
            // finish and be joined.
            if (msg.message == WM_QUIT) {
                quit = static_cast<int>(msg.wParam);
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    };
    // Ends when the input is through, or after 3000 waits of at most 10 ms each, about 30 seconds.
    // A drag runs inside pump, in the dispatch of the button press.
    for (int i = 0; i < 3000 && !done; ++i) {
        pump();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    input.join();
    // Takes what arrived after the last round, such as the release or a quit message that the drag
    // loop passed on.
    pump();
    (void)window;
    return quit;
}

TEST_F(Shell, SplitterDragsWithRealInput)
{
    SetIni("XSizeGroupsTree", "200");
    Open();
    Resize(900, 600);
    SetForegroundWindow(hwnd);
    skytest::PumpMessages();
    // The setting belongs to the whole desktop and not to this program, so it is kept here and put
    // back at the end.
    BOOL saved = TRUE;
    SystemParametersInfoA(SPI_GETDRAGFULLWINDOWS, 0, &saved, 0);
    auto splitterCentre = [&](int id) {
        RECT rc;
        GetWindowRect(Child(id), &rc);
        return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    };
    auto treeWidth = [&]() { return ChildRect(hwnd, Child(IDC_ZW_TREE)).right; };

    // The window can follow the mouse during the drag or move only at its end, depending on this
    // setting; both ways have to reach the same result.
    for (BOOL full : {TRUE, FALSE}) {
        SystemParametersInfoA(SPI_SETDRAGFULLWINDOWS, full, nullptr, 0);
        // Starts with the opposite value, so a query that fails is not mistaken for a setting that
        // took effect.
        BOOL now = !full;
        SystemParametersInfoA(SPI_GETDRAGFULLWINDOWS, 0, &now, 0);
        ASSERT_EQ(now, full);
        int before = treeWidth();
        int apLeft = ChildRect(hwnd, Child(IDC_ZW_APS)).left;
        Drag(hwnd, splitterCentre(IDC_ZW_SPLIT_TREE), 60, 0, true);
        EXPECT_EQ(treeWidth(), before) << "Esc, full " << full;
        EXPECT_EQ(ChildRect(hwnd, Child(IDC_ZW_APS)).left, apLeft) << "Esc, full " << full;

        Drag(hwnd, splitterCentre(IDC_ZW_SPLIT_TREE), 60, 0, false);
        // The new width is awaited, as the panes may still have messages to handle when Drag
        // returns. Starting from 200, the tree must be 260 wide.
        EXPECT_TRUE(Pump([&] { return treeWidth() == before + 60; }, 5000)) << "full " << full << ": " << treeWidth();
        EXPECT_EQ(ChildRect(hwnd, Child(IDC_ZW_APS)).left, before + 60 + 6 * GetSystemMetrics(SM_CXEDGE));
        // The width is stored at the end of the drag, while the window is still open.
        EXPECT_EQ(Ini("XSizeGroupsTree"), std::to_string(before + 60));
        // back to the start for the next round
        Drag(hwnd, splitterCentre(IDC_ZW_SPLIT_TREE), -60, 0, false);
        EXPECT_TRUE(Pump([&] { return treeWidth() == before; }, 5000));
    }
    // far to the left: the tree gives up its whole client area, and no more
    SystemParametersInfoA(SPI_SETDRAGFULLWINDOWS, TRUE, nullptr, 0);
    RECT client;
    GetClientRect(Child(IDC_ZW_TREE), &client);
    // What the tree needs beside its client area. A pull of 400 to the left is more than the
    // tree's whole width, so the splitter has to stop where the client area is used up and only
    // this part remains.
    const int frame = treeWidth() - client.right;
    Drag(hwnd, splitterCentre(IDC_ZW_SPLIT_TREE), -400, 0, false);
    EXPECT_TRUE(Pump([&] { return treeWidth() == frame; }, 5000)) << treeWidth() << " " << frame;
    EXPECT_EQ(ChildRect(hwnd, Child(IDC_ZW_APS)).left, frame + 6 * GetSystemMetrics(SM_CXEDGE));
    SystemParametersInfoA(SPI_SETDRAGFULLWINDOWS, saved, nullptr, 0);
}

// A drag ends as cancelled when the program is ending (the end still reaches the outer loop) and
// when another window takes the mouse; the splitter stays where it was.
TEST_F(Shell, ASplitterDragEndsAtTheProgramsEndAndWhenTheMouseIsTaken)
{
    SetIni("XSizeGroupsTree", "200");
    Open();
    Resize(900, 600);
    SetForegroundWindow(hwnd);
    skytest::PumpMessages();
    RECT split;
    GetWindowRect(Child(IDC_ZW_SPLIT_TREE), &split);
    // Measured once for both drags, which is right only because the first one leaves the splitter
    // in its place.
    const POINT centre{(split.left + split.right) / 2, (split.top + split.bottom) / 2};
    auto treeWidth = [&]() { return ChildRect(hwnd, Child(IDC_ZW_TREE)).right; };
    const int before = treeWidth();
    // Taken here because midway runs on the input thread, where the same call would give that
    // thread's id and the quit message would miss the drag.
    const DWORD gui = GetCurrentThreadId();

    // the end of the program: a quit message during the drag
    EXPECT_EQ(Drag(hwnd, centre, 60, 0, false, [&] { PostThreadMessageA(gui, WM_QUIT, 7, 0); }), 7);
    EXPECT_EQ(treeWidth(), before);

    // another window of the program takes the mouse during the drag
    wlantest::WlanHost other;
    // A window can take the mouse only from its own thread, so the input thread posts command 1
    // and this handler calls SetCapture on the main thread.
    other.answers[1] = [&](LPARAM) {
        SetCapture(other.Hwnd());
        return LRESULT(0);
    };
    Drag(hwnd, centre, 60, 0, false, [&] { PostMessageA(other.Hwnd(), WM_COMMAND, 1, 0); });
    // Shows that the handler really ran; without it an unchanged width would prove nothing about
    // the lost mouse.
    EXPECT_EQ(other.commands.size(), 1u);
    // The other window still holds the mouse and would keep it from the main window.
    ReleaseCapture();
    skytest::PumpMessages();
    EXPECT_EQ(treeWidth(), before);
    // A cancelled drag must not touch the stored width either.
    EXPECT_EQ(Ini("XSizeGroupsTree"), "200");
}

// Globals because a hook procedure gets no pointer of its own. A plain int is enough: the hook
// runs on the thread that takes the messages, which is also the one that reads the counter.
int g_packets = 0;
HWND g_packetWindow = nullptr;

// Counts a packet only when it is removed from the queue, as a message that is merely looked at
// would pass here again and be counted twice.
LRESULT CALLBACK CountPackets(int code, WPARAM wParam, LPARAM lParam)
{
    const MSG* m = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && m->hwnd == g_packetWindow && m->message == WM_APP_REFRESH_SNMP_PACKET)
        ++g_packets;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(Shell, AccessPointAnswersReachItsRowThroughTheWindow)
{
    Open();
    skytest::TempDir dir;
    std::string values = wlantest::CopyFixture(dir, "ap13.values");
    // The agent has to answer before the device is created, since its address goes into the
    // device's parameters.
    auto agent = wlantest::Agent(values);
    ASSERT_TRUE(agent->Start()) << agent->Log();

    // packets for the window, counted as they are taken from its queue
    g_packets = 0;
    g_packetWindow = hwnd;
    // The hook covers this thread alone and its procedure lies in the program itself, so no module
    // is named.
    HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, CountPackets, nullptr, GetCurrentThreadId());

    CDevNew params = wlantest::DeviceAt(*agent, "SWAP210", wlantest::Community());
    CDevZw* device = new CDevZw(hwnd, params);
    // Registers the device with the SNMP layer and names the window as the receiver, which is why
    // the packets pass through its queue.
    xSnmpDevAdd(device->GetHostName(), device->GetAddress(), hwnd, &device->GetAccess());
    window->GetAPDevices()->AddDevice(device);
    // a modal operation holds the device's answers back
    ASSERT_TRUE(device->CreateMessageQueue());
    CTreeviewGroups* tree = window->GetTreeview();
    auto* root = new CGroupZw();
    tree->InsertGroupRoot(root);
    auto* member = new CGroupZwMember(hwnd, device, window->GetAPList(), window->GetClientList(), window->GetClients(), 0);
    root->AddGroupMember(member);
    // Only a visible folder puts its members into the list, so the row exists from here on.
    root->BecomeVisible(true);
    HWND list = window->GetAPList()->GetHwnd();
    ASSERT_EQ(ListView_GetItemCount(list), 1);
    // At least two packets were taken from the queue while the cell is still empty. Without the
    // wait the empty cell could simply mean that no answer had come yet.
    EXPECT_TRUE(Pump([] { return g_packets >= 2; }, 30000)) << agent->Log();
    EXPECT_EQ(wlantest::Cell(list, 0, 1), "");
    // Flushing comes before deleting, so the answers held back reach the row; after that new ones
    // are no longer held.
    device->FlushMessages();
    device->DeleteMessageQueue();
    EXPECT_TRUE(Pump([&] { return wlantest::Cell(list, 0, 1) == "ap-new"; }, 30000)) << agent->Log();
    EXPECT_EQ(wlantest::Cell(list, 0, 3), "WLAN-1");
    // Removed while g_packetWindow still names a living window.
    UnhookWindowsHookEx(hook);
    // the window takes the devices, folders and members down with it
    DestroyWindow(hwnd);
    EXPECT_FALSE(IsWindow(hwnd));
}

}  // namespace
