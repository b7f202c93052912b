// Commands, menus, keys, context menus and alarms of the WLAN main window, held in-process under
// Xvfb with the real SNMP layer in a settings folder of its own; boxes and menus are read and
// closed by a second thread.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/common/ZmFinder.h"
#include "app/common/ZmOptions.h"
#include "app/common/ZmProcess.h"
#include "app/common/ZmTrayIcon.h"
#include "app/common/DeviceSearchParams.h"
#include "source/trace_capture.h"
#include "support/dialog_driver.h"
#include "app/common/ZmOptions_res.h"
#include "wlan/model/ZmCScannedAP.h"
#include "util/CSettingsPath.h"
#include "util/CWinHelp.h"
#include "util/WndControls.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCDevZw.h"
#include "wlan/model/ZmCGroupZwMember.h"
#include "wlan/model/ZmCRogueCommon.h"
#include "wlan/model/wlan_host.h"
#include "wlan/window/zw_test_window.h"
#include "wlan/window/ZmCWndZw.h"
#include "wlan/window/ZmCWndZwCmd_res.h"
#include "wlan/window/ZmCWndZw_res.h"

namespace {

const std::string& IniPath()
{
    return zwtest::IniPath("wlan_window_cmd_test.ini", "SkyrawaveCmdTest");
}

std::string Ini(const char* key, const char* section = "MainWindow")
{
    return zwtest::Ini(IniPath(), key, section);
}

bool Pump(const std::function<bool()>& done, int ms = 20000)
{
    return wlantest::PumpUntil(done, ms);
}

// Device searches asked for, by kind; no finder is made.
std::vector<int> g_searches;
CSearchFinder* RecordSearch(HINSTANCE, uint32_t, DeviceSearchParams* params)
{
    g_searches.push_back(params ? params->family : -1);
    return nullptr;
}

// Schedule commands (13100 to 13103) taken from the window's queue.
std::vector<UINT> g_scheduled;
HWND g_window = nullptr;
LRESULT CALLBACK CountSchedules(int code, WPARAM wParam, LPARAM lParam)
{
    const MSG* m = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && m->hwnd == g_window && m->message == WM_COMMAND &&
        LOWORD(m->wParam) >= IDM_ZW_SCHEDULE_FIRST && LOWORD(m->wParam) < IDM_ZW_SCHEDULE_FIRST + 4)
        g_scheduled.push_back(LOWORD(m->wParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
// The files scheduled (a label edit may end twice under Wine; scheduling again is harmless).
std::set<UINT> Scheduled()
{
    return std::set<UINT>(g_scheduled.begin(), g_scheduled.end());
}

// The visible popup menu of this process, or null.
HWND OpenMenuWindow()
{
    for (HWND w = FindWindowExA(nullptr, nullptr, "#32768", nullptr); w; w = FindWindowExA(nullptr, w, "#32768", nullptr)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == GetCurrentProcessId() && IsWindowVisible(w))
            return w;
    }
    return nullptr;
}

std::string DialogText(HWND dialog)
{
    std::string all;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char text[512] = "";
        GetWindowTextA(c, text, sizeof text);
        all += text;
        all += "|";
    }
    return all;
}

class Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        zwtest::DeleteSettings(IniPath());
        ASSERT_NE(snmptest::InitOnFreePort(), 0);
        g_searches.clear();
        g_scheduled.clear();
        xSetSearchFinderFactory(RecordSearch);
    }
    void TearDown() override
    {
        if (hook)
            UnhookWindowsHookEx(hook);
        if (hwnd && IsWindow(hwnd))
            DestroyWindow(hwnd);
        skytest::PumpMessages();
        xSetSearchFinderFactory(nullptr);
        xSnmpExit();
        zwtest::DeleteSettings(IniPath());
    }
    void Open(bool temporary = false)
    {
        window = zwtest::OpenWindow(temporary);
        ASSERT_NE(nullptr, window);
        hwnd = window->Hwnd();
        skytest::PumpMessages();
        tree = window->GetTreeview();
        htree = tree->GetHwnd();
        g_window = hwnd;
        hook = SetWindowsHookExA(WH_GETMESSAGE, CountSchedules, nullptr, GetCurrentThreadId());
    }
    // Root (an AP folder) with a plain folder "Hall", the controller root and the rogue roots.
    void Folders()
    {
        tree->InsertGroupRoot(new CGroupZw());
        hall = tree->InsertGroup(new CGroupZw(), "Hall", tree->GetRootItem(), TVI_LAST);
        window->ActivateGroupWLC();
        window->ActivateGroupRAPD();
        window->ActivateGroupRCD();
        skytest::PumpMessages();
    }
    void Select(HTREEITEM item)
    {
        TreeView_SelectItem(htree, item);
        skytest::PumpMessages();
    }
    HTREEITEM ItemOf(CGroupCommon* group) { return tree->FindGroupTreeItem(group); }
    LRESULT Command(UINT id, LPARAM lParam = 0) { return SendMessageA(hwnd, WM_COMMAND, id, lParam); }
    LRESULT Notify(HWND from, UINT code, NMHDR* hdr)
    {
        hdr->hwndFrom = from;
        hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(from));
        hdr->code = code;
        return SendMessageA(hwnd, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
    }
    LRESULT TreeKey(WORD key)
    {
        NMTVKEYDOWN k = {};
        k.wVKey = key;
        return Notify(htree, TVN_KEYDOWN, &k.hdr);
    }
    LRESULT ListKey(HWND list, WORD key)
    {
        NMLVKEYDOWN k = {};
        k.wVKey = key;
        return Notify(list, LVN_KEYDOWN, &k.hdr);
    }
    // A row without member in a pane, selected or not.
    void PlainRow(HWND list, bool selected)
    {
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
        item.iItem = ListView_GetItemCount(list);
        item.pszText = const_cast<char*>("row");
        item.state = selected ? LVIS_SELECTED : 0;
        item.stateMask = LVIS_SELECTED;
        ListView_InsertItem(list, &item);
    }
    std::vector<std::string> Children(HTREEITEM parent)
    {
        std::vector<std::string> names;
        for (HTREEITEM c = TreeView_GetChild(htree, parent); c; c = TreeView_GetNextSibling(htree, c))
            names.push_back(tree->GetItemName(c, false));
        return names;
    }
    HWND Child(int id) { return GetDlgItem(hwnd, id); }

    CWndZw* window = nullptr;
    HWND hwnd = nullptr;
    CTreeviewGroups* tree = nullptr;
    HWND htree = nullptr;
    HTREEITEM hall = nullptr;
    HHOOK hook = nullptr;
};

// Menu states after WM_INITMENU, one row per situation: E enabled, G greyed, C checked
// (enabled), - greyed and unchecked.
TEST_F(Commands, MenuStateFollowsFolderFocusSelectionAndSearch)
{
    Open();
    Folders();
    HWND aps = Child(IDC_ZW_APS), wlcs = Child(IDC_ZW_WLC);
    PlainRow(aps, false);
    PlainRow(wlcs, false);
    const UINT ids[] = {13004, 13005, 13006, 13054, 13055, 13056, 13057, 13058, 13060,
                        13062, 13063, 13064, 13065, 13066, 13068, 13046, 13047, 13072};
    struct Case {
        const char* name;
        int folder;  // 0 root, 1 "Hall", 2 controller root, 3 "New APs", 4 "All APs"
        bool treeFocus;
        bool selectedRow;
        bool search;
        const char* states;  // one letter per id above
    };
    const Case cases[] = {
        {"root with focus", 0, true, false, false, "EGGEGEEGGGGGGGGCEE"},
        {"plain folder with focus", 1, true, false, false, "EEEEGEEGGGGGGGGCEE"},
        {"plain folder, row selected", 1, false, true, false, "GGGEEEEEEGGGGGGCEE"},
        {"plain folder, search running", 1, false, true, true, "GGGEEGEEEGGGGGGCEE"},
        {"controller root with focus", 2, true, true, false, "EGGGGGGGGEEEEEEECE"},
        {"controller root, search running", 2, false, false, true, "GGGGGGGGGEGGEGGECE"},
        {"system rogue folder with focus", 3, true, false, false, "EGGGGGGGGGGGGGG---"},
        {"all APs with focus", 4, true, false, false, "GGGGGGGGGGGGGGG---"},
    };
    HTREEITEM items[] = {tree->GetRootItem(), hall, ItemOf(window->GetGroupWLC()), ItemOf(window->GetGroupNewAPs()),
                         ItemOf(window->GetGroupAllAPs())};
    HMENU menu = GetMenu(hwnd);
    for (const Case& c : cases) {
        Select(items[c.folder]);
        // the controller folders arrange horizontally, the AP folders vertically
        SetFocus(c.treeFocus ? htree : aps);
        for (HWND list : {aps, wlcs})
            ListView_SetItemState(list, 0, c.selectedRow ? LVIS_SELECTED : 0, LVIS_SELECTED);
        window->m_searchRunning = c.search ? 1 : 0;
        SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
        std::string states;
        for (size_t i = 0; i < sizeof ids / sizeof ids[0]; ++i) {
            UINT s = GetMenuState(menu, ids[i], MF_BYCOMMAND);
            bool arrangement = i >= 15;
            states += (s & MF_CHECKED) ? ((s & MF_GRAYED) ? '?' : 'C') : (s & MF_GRAYED) ? (arrangement ? '-' : 'G') : 'E';
        }
        EXPECT_EQ(states, c.states) << c.name;
    }
    window->m_searchRunning = 0;
    // a normal window has no "Start Skyrawave"; the tips item follows the balloon support
    SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    EXPECT_EQ(GetMenuState(menu, IDM_ZW_START_WLAN, MF_BYCOMMAND), static_cast<UINT>(-1));
    EXPECT_NE(GetMenuState(menu, IDM_ZW_START_WLAN_TEMP, MF_BYCOMMAND), static_cast<UINT>(-1));
    HMENU traySub = GetSubMenu(window->GetPopupMenu(), 0);
    EXPECT_EQ(GetMenuState(traySub, IDM_ZW_TRAY_HIDE_TIPS, MF_BYCOMMAND) != static_cast<UINT>(-1),
              window->GetTrayIcon()->IsBalloonSupported());
}

TEST_F(Commands, StartWlanStaysInATemporaryWindow)
{
    Open(true);
    HMENU menu = GetMenu(hwnd);
    SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    EXPECT_NE(GetMenuState(menu, IDM_ZW_START_WLAN, MF_BYCOMMAND), static_cast<UINT>(-1));
}

TEST_F(Commands, TrayAndBarSwitches)
{
    Open();
    Folders();
    CZmTrayIcon* tray = window->GetTrayIcon();
    HMENU menu = GetMenu(hwnd);
    auto checked = [&](UINT id) {
        SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
        return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
    };
    struct Case {
        UINT command;
        DWORD bit;
        const char* key;
        const char* stored;
    };
    const Case cases[] = {
        {IDM_ZW_TRAY_ICON, 1, "ShowTrayStatus", "1"},
        {IDM_ZW_MINIMIZE_TO_TRAY, 8, "ShowTrayStatus", "9"},
        {IDM_ZW_TRAY_HIDE_TIPS, 2, "ShowTrayStatus", "11"},
    };
    for (const Case& c : cases) {
        Command(c.command);
        EXPECT_TRUE(tray->GetMode() & c.bit) << c.command;
        EXPECT_EQ(Ini(c.key), c.stored) << c.command;
    }
    EXPECT_TRUE(checked(IDM_ZW_TRAY_ICON));
    EXPECT_TRUE(checked(IDM_ZW_MINIMIZE_TO_TRAY));
    EXPECT_TRUE(tray->IsInTray());
    // to the tray and back: the window hides, "Show" brings it up
    Command(IDM_ZW_TO_TRAY);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_TRUE(tray->GetMode() & 4);
    Command(IDM_ZW_SHOW);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_FALSE(tray->GetMode() & 4);
    // removing the icon shows a hidden window and clears the icon bit
    Command(IDM_ZW_TO_TRAY);
    Command(IDM_ZW_TRAY_REMOVE);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(tray->GetMode() & 5, 0u);
    EXPECT_FALSE(tray->IsInTray());
    EXPECT_FALSE(checked(IDM_ZW_TRAY_ICON));

    // tool bar and status bar go and come back, the panes move up and down with them
    auto apTop = [&] {
        RECT rc;
        GetWindowRect(Child(IDC_ZW_APS), &rc);
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&rc), 2);
        return rc.top;
    };
    int top = apTop();
    Command(IDM_ZW_TOOLBAR);
    EXPECT_FALSE(IsWindowVisible(FindWindowExA(hwnd, nullptr, REBARCLASSNAMEA, nullptr)));
    EXPECT_LT(apTop(), top);
    EXPECT_FALSE(checked(IDM_ZW_TOOLBAR));
    EXPECT_EQ(Ini("ShowToolBar"), "0");
    Command(IDM_ZW_TOOLBAR);
    EXPECT_EQ(apTop(), top);
    EXPECT_TRUE(checked(IDM_ZW_TOOLBAR));
    Command(IDM_ZW_STATUSBAR);
    EXPECT_FALSE(IsWindowVisible(Child(IDC_ZW_STATUSBAR)));
    EXPECT_EQ(Ini("ShowStatusBar"), "0");
    EXPECT_FALSE(checked(IDM_ZW_STATUSBAR));

    // the arrangement follows the folder kind; other folders trace and change nothing
    Select(hall);
    Command(IDM_ZW_HORIZONTAL);
    EXPECT_TRUE(window->IsAPHorizontal());
    EXPECT_EQ(Ini("AdjustHorizontal"), "1");
    Select(ItemOf(window->GetGroupWLC()));
    Command(IDM_ZW_VERTICAL);
    EXPECT_FALSE(window->IsWLCHorizontal());
    EXPECT_EQ(Ini("AdjustHorizontalWLC"), "0");
    Select(ItemOf(window->GetGroupNewAPs()));
    TraceCapture trace;
    Command(IDM_ZW_VERTICAL);
    EXPECT_TRUE(window->IsAPHorizontal());
    EXPECT_NE(trace.Text().find("Unknown group type: 2"), std::string::npos);
}

// Keys of the tree and the panes, each observed by what it leads to.
TEST_F(Commands, TreeAndPaneKeysLeadToTheirCommands)
{
    Open();
    Folders();
    Select(hall);
    SetFocus(htree);
    // Insert: a new folder below the selected one
    EXPECT_EQ(TreeKey(VK_INSERT), 1);
    EXPECT_EQ(Children(hall), (std::vector<std::string>{"New Group"}));
    // Enter expands, Shift+Enter collapses
    EXPECT_EQ(TreeKey(VK_RETURN), 1);
    EXPECT_TRUE(TreeView_GetItemState(htree, hall, TVIS_EXPANDED) & TVIS_EXPANDED);
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    EXPECT_EQ(TreeKey(VK_RETURN), 1);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    EXPECT_FALSE(TreeView_GetItemState(htree, hall, TVIS_EXPANDED) & TVIS_EXPANDED);
    // F2: the label edit begins
    EXPECT_EQ(TreeKey(VK_F2), 1);
    HWND edit = TreeView_GetEditControl(htree);
    EXPECT_NE(edit, nullptr);
    TreeView_EndEditLabelNow(htree, TRUE);
    // F3: the access-point search, and the tree goes on with the key (0)
    EXPECT_EQ(TreeKey(VK_F3), 0);
    // other keys are the tree's
    EXPECT_EQ(TreeKey('A'), 0);
    // F3 in the panes: the search of the folder's kind
    ListKey(Child(IDC_ZW_APS), VK_F3);
    Select(ItemOf(window->GetGroupWLC()));
    ListKey(Child(IDC_ZW_WLC), VK_F3);
    // other controls: F3 searches by the folder's kind
    NMKEY key = {};
    key.nVKey = VK_F3;
    Notify(Child(IDC_ZW_STATUSBAR), NM_KEYDOWN, &key.hdr);
    // a running search takes no second one from the menu
    window->m_searchRunning = 1;
    Command(IDM_ZW_WLC_FIND);
    window->m_searchRunning = 0;
    EXPECT_EQ(g_searches, (std::vector<int>{1, 1, 2, 2}));

    // Delete: the folder goes after the question (yes); the saves written now are due again
    Select(TreeView_GetChild(htree, hall));
    window->StoreInfoDevices(true);
    window->StoreInfoWLCs(true);
    window->StoreInfoScannedAP(true);
    window->StoreInfoSeenClients(true);
    std::thread yes([] {
        HWND box = wlantest::WaitDialog([](HWND) { return true; });
        if (box)
            PostMessageA(box, WM_COMMAND, IDYES, 0);
    });
    EXPECT_EQ(TreeKey(VK_DELETE), 1);
    yes.join();
    EXPECT_TRUE(Pump([&] { return Children(hall).empty(); }, 20000));
    // every file of the tree is scheduled
    for (UINT file = CWndZw::TIMER_STORE_DEVICES; file <= CWndZw::TIMER_STORE_SEEN_CLIENTS; ++file)
        EXPECT_TRUE(window->IsSavePending(file)) << file;
}

// A new folder below each kind of folder, and what its label edit schedules.
TEST_F(Commands, AddedFoldersTakeTheKindOfTheirParent)
{
    Open();
    Folders();
    HTREEITEM rogueAPs = tree->FindItemByPath("Rogue AP Detection\\Rogue APs");
    HTREEITEM knownClients = tree->FindItemByPath("Rogue Client Detection\\Known Clients");
    ASSERT_NE(rogueAPs, nullptr);
    ASSERT_NE(knownClients, nullptr);
    struct Case {
        HTREEITEM parent;
        int type;
        int classification;
        UINT schedule;
    };
    const Case cases[] = {
        {hall, GROUP_AP, GROUP_CLASS_NONE, IDM_ZW_SCHEDULE_FIRST},
        {rogueAPs, GROUP_RAPD, RD_CLASS_ROGUE, IDM_ZW_SCHEDULE_FIRST + 2},
        {knownClients, GROUP_RCD, RD_CLASS_UNKNOWN, IDM_ZW_SCHEDULE_FIRST + 3},
        {ItemOf(window->GetGroupWLC()), GROUP_WLC, GROUP_CLASS_NONE, IDM_ZW_SCHEDULE_FIRST + 1},
    };
    SetFocus(htree);
    for (const Case& c : cases) {
        Select(c.parent);
        Command(IDM_ZW_GROUP_ADD);
        skytest::PumpMessages();
        HTREEITEM added = TreeView_GetChild(htree, c.parent);
        ASSERT_NE(added, nullptr) << c.type;
        CGroupCommon* group = tree->GetGroup(added);
        EXPECT_EQ(group->GetType(), c.type);
        EXPECT_EQ(group->GetClassification(), c.classification) << c.type;
        EXPECT_FALSE(group->IsSystem());
        EXPECT_STREQ(tree->GetItemName(added, false), "New Group");
        // renaming it schedules the file of its kind
        Select(added);
        Command(IDM_ZW_GROUP_RENAME, reinterpret_cast<LPARAM>(added));
        skytest::PumpMessages();
        g_scheduled.clear();
        HWND edit = TreeView_GetEditControl(htree);
        ASSERT_NE(edit, nullptr) << c.type;
        SetWindowTextA(edit, "Renamed");
        TreeView_EndEditLabelNow(htree, FALSE);
        EXPECT_TRUE(Pump([&] { return !g_scheduled.empty(); }, 5000)) << c.type;
        skytest::PumpMessages();
        EXPECT_EQ(Scheduled(), (std::set<UINT>{c.schedule})) << c.type;
        EXPECT_STREQ(tree->GetItemName(added, false), "Renamed");
    }
    // the detection roots and "All APs" take no folder
    TraceCapture trace;
    for (CGroupCommon* g : {window->GetGroupAllAPs(), window->GetGroupAllClients()}) {
        Select(ItemOf(g));
        Command(IDM_ZW_GROUP_ADD);
        EXPECT_EQ(TreeView_GetChild(htree, ItemOf(g)), nullptr);
    }
    EXPECT_NE(trace.Text().find("Creating group failed! Group type: 3"), std::string::npos);
}


CRogueAlarm* NewAlarm(const char* text, int kind)
{
    char* copy = static_cast<char*>(malloc(strlen(text) + 1));
    strcpy(copy, text);
    return new CRogueAlarm{copy, kind};
}

// The box of this process whose texts hold the text, or null.
HWND BoxWith(const std::string& text, int rounds = 2000)
{
    return wlantest::WaitDialog([&](HWND d) { return DialogText(d).find(text) != std::string::npos; }, rounds);
}

void CloseBox(HWND box)
{
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    for (int i = 0; i < 2000 && IsWindow(box) && IsWindowVisible(box); ++i)
        Sleep(10);
}

TEST_F(Commands, AlarmBoxesOnePerKindAndAfterAMenu)
{
    WritePrivateProfileStringA("Options", "AlarmRAPDDialog", "1", IniPath().c_str());
    Open();
    Folders();
    // a second new-AP alarm while the first box is open shows none; a changed-AP alarm its own
    std::atomic<bool> done{false};
    std::string caption, seen;
    bool secondShown = true;
    std::thread boxes([&] {
        HWND first = BoxWith("first new");
        if (first) {
            char title[64] = "";
            GetWindowTextA(first, title, sizeof title);
            caption = title;
            PostMessageA(hwnd, WM_COMMAND, IDM_WLAN_RAPD_ALARM, reinterpret_cast<LPARAM>(NewAlarm("second new", 0)));
            PostMessageA(hwnd, WM_COMMAND, IDM_WLAN_RAPD_ALARM, reinterpret_cast<LPARAM>(NewAlarm("changed one", 1)));
            // the alarms are taken in order: the second new one before the changed one
            HWND changed = BoxWith("changed one");
            if (changed) {
                seen += "changed;";
                secondShown = BoxWith("second new", 1) != nullptr;
                CloseBox(changed);
            }
            CloseBox(first);
            seen += "first;";
        }
        done = true;
    });
    PostMessageA(hwnd, WM_COMMAND, IDM_WLAN_RAPD_ALARM, reinterpret_cast<LPARAM>(NewAlarm("first new", 0)));
    EXPECT_TRUE(Pump([&] { return done.load(); }, 60000));
    boxes.join();
    EXPECT_EQ(seen, "changed;first;");
    EXPECT_FALSE(secondShown);
    EXPECT_EQ(caption, "Skyrawave");
    // both gates are open again
    done = false;
    std::thread again([&] {
        if (HWND box = BoxWith("new again"))
            CloseBox(box);
        done = true;
    });
    PostMessageA(hwnd, WM_COMMAND, IDM_WLAN_RAPD_ALARM, reinterpret_cast<LPARAM>(NewAlarm("new again", 0)));
    EXPECT_TRUE(Pump([&] { return done.load(); }, 30000));
    again.join();

    // an alarm during a context menu shows after the menu closed
    bool menuOpenAtBox = true, menuSeen = false;
    done = false;
    std::thread menu([&] {
        for (int i = 0; i < 2000 && !OpenMenuWindow(); ++i)
            Sleep(10);
        menuSeen = OpenMenuWindow() != nullptr;
        PostMessageA(hwnd, WM_COMMAND, IDM_WLAN_RAPD_ALARM, reinterpret_cast<LPARAM>(NewAlarm("during menu", 0)));
        PostMessageA(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
        if (HWND box = BoxWith("during menu")) {
            menuOpenAtBox = OpenMenuWindow() != nullptr;
            CloseBox(box);
        }
        done = true;
    });
    Select(hall);
    SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Child(IDC_ZW_APS)), MAKELPARAM(300, 300));
    EXPECT_TRUE(Pump([&] { return done.load(); }, 60000));
    menu.join();
    EXPECT_TRUE(menuSeen);
    EXPECT_FALSE(menuOpenAtBox);

    // an unknown kind shows no box
    TraceCapture trace;
    PostMessageA(hwnd, WM_COMMAND, IDM_WLAN_RAPD_ALARM, reinterpret_cast<LPARAM>(NewAlarm("odd", 2)));
    skytest::PumpMessages();
    EXPECT_NE(trace.Text().find("Unsupported message box type!"), std::string::npos);
}

// "Close" from the tray menu while a handler's box or sheet is open: the window stays
// until the loop returned, then closes as asked (its settings stored).
TEST_F(Commands, ACloseDuringAModalLoopWaitsForItsEnd)
{
    WritePrivateProfileStringA("Options", "AlarmRAPDDialog", "1", IniPath().c_str());
    const struct {
        const char* name;
        std::function<void()> start;
        std::function<bool(HWND)> loop;
        UINT end;  // the command that ends the loop's window
    } cases[] = {
        {"alarm box",
         [&] {
             PostMessageA(hwnd, WM_COMMAND, IDM_WLAN_RAPD_ALARM, reinterpret_cast<LPARAM>(NewAlarm("rogue alarm", 0)));
         },
         [](HWND d) { return DialogText(d).find("rogue alarm") != std::string::npos; }, IDOK},
        {"options sheet", [&] { PostMessageA(hwnd, WM_COMMAND, IDM_ZW_OPTIONS, 0); },
         [](HWND d) { return wlantest::SheetPage(d) != nullptr; }, IDCANCEL},
    };
    for (const auto& c : cases) {
        Open();
        ASSERT_TRUE(Pump([&] { return window->IsStartupDone(); }, 30000)) << c.name;
        WritePrivateProfileStringA("Common", "Running", "1", IniPath().c_str());
        bool aliveInLoop = false, loopSeen = false;
        std::atomic<bool> done{false};
        std::thread driver([&] {
            if (HWND d = wlantest::WaitDialog(c.loop)) {
                loopSeen = true;
                // the tray menu's command, handled inside the loop
                SendMessageA(hwnd, WM_COMMAND, IDM_ZW_TRAY_CLOSE, 0);
                aliveInLoop = IsWindow(hwnd) && IsWindow(d);
                if (c.end == IDCANCEL)
                    PostMessageA(d, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
                else if (c.end)
                    PostMessageA(d, WM_COMMAND, c.end, 0);
            }
            done = true;
        });
        c.start();
        EXPECT_TRUE(Pump([&] { return done.load() && !IsWindow(hwnd); }, 60000)) << c.name;
        driver.join();
        EXPECT_TRUE(loopSeen) << c.name;
        EXPECT_TRUE(aliveInLoop) << c.name;
        EXPECT_FALSE(IsWindow(hwnd)) << c.name;
        EXPECT_EQ(zwtest::Ini(IniPath(), "Running", "Common"), "<none>") << c.name;
        if (hook)
            UnhookWindowsHookEx(hook);
        hook = nullptr;
    }
}

TEST_F(Commands, AlarmBalloonGetsTheText)
{
    WritePrivateProfileStringA("Options", "AlarmRAPDTooltip", "1", IniPath().c_str());
    Open();
    CZmTrayIcon* tray = window->GetTrayIcon();
    Command(IDM_ZW_TRAY_ICON);
    ASSERT_TRUE(tray->IsInTray());
    if (!tray->IsBalloonSupported())
        GTEST_SKIP() << "no balloons";
    PostMessageA(hwnd, WM_COMMAND, IDM_WLAN_RAPD_ALARM, reinterpret_cast<LPARAM>(NewAlarm("AP 00a0f9000001 is new", 0)));
    EXPECT_TRUE(Pump([&] { return std::string(tray->GetNotifyData()->szInfo) == "AP 00a0f9000001 is new"; }));
    EXPECT_EQ(tray->GetNotifyData()->dwInfoFlags, static_cast<DWORD>(NIIF_WARNING));
}

// Which sub-menu of the popup menu each window shows, read by a second thread that closes it.
TEST_F(Commands, ContextMenusBySourceAndFolder)
{
    Open();
    Folders();
    HWND aps = Child(IDC_ZW_APS), wlcs = Child(IDC_ZW_WLC), rapd = Child(IDC_ZW_RAPD), rcd = Child(IDC_ZW_RCD);
    for (HWND list : {aps, wlcs, rapd, rcd})
        PlainRow(list, false);
    HMENU popup = window->GetPopupMenu();
    auto shown = [&](HWND source, LPARAM position, RECT* at) {
        std::atomic<bool> stop{false};
        HMENU menu = nullptr;
        RECT rc = {};
        std::thread watch([&] {
            while (!stop) {
                if (HWND w = OpenMenuWindow()) {
                    menu = reinterpret_cast<HMENU>(SendMessageA(w, MN_GETHMENU, 0, 0));
                    GetWindowRect(w, &rc);
                    PostMessageA(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
                    return;
                }
                Sleep(10);
            }
        });
        SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(source), position);
        stop = true;
        watch.join();
        skytest::PumpMessages();
        if (at)
            *at = rc;
        for (int i = 0; i < GetMenuItemCount(popup); ++i)
            if (GetSubMenu(popup, i) == menu)
                return i;
        return menu ? 99 : -1;
    };
    auto itemPoint = [&](HTREEITEM item) {
        RECT rc = {};
        TreeView_GetItemRect(htree, item, &rc, TRUE);
        POINT pt = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        ClientToScreen(htree, &pt);
        return MAKELPARAM(pt.x, pt.y);
    };
    HTREEITEM newAPs = ItemOf(window->GetGroupNewAPs()), allAPs = ItemOf(window->GetGroupAllAPs());
    HTREEITEM newClients = ItemOf(window->GetGroupNewClients());
    TreeView_Expand(htree, tree->GetRootItem(), TVE_EXPAND);
    TreeView_Expand(htree, TreeView_GetParent(htree, newAPs), TVE_EXPAND);
    skytest::PumpMessages();

    // the tree: the item under the mouse is selected first
    EXPECT_EQ(shown(htree, itemPoint(hall), nullptr), 1);
    EXPECT_EQ(TreeView_GetSelection(htree), hall);
    EXPECT_EQ(shown(htree, itemPoint(tree->GetRootItem()), nullptr), 2);
    EXPECT_EQ(shown(htree, itemPoint(newAPs), nullptr), 2);
    EXPECT_EQ(shown(htree, itemPoint(allAPs), nullptr), -1);
    EXPECT_EQ(TreeView_GetSelection(htree), allAPs);
    // from the keyboard below the selected item's text
    Select(hall);
    RECT at, item;
    EXPECT_EQ(shown(htree, -1, &at), 1);
    TreeView_GetItemRect(htree, hall, &item, TRUE);
    POINT bottom = {(item.left + item.right) / 2, item.bottom};
    ClientToScreen(htree, &bottom);
    EXPECT_EQ(at.left, bottom.x);
    EXPECT_EQ(at.top, bottom.y);

    struct Case {
        const char* name;
        HTREEITEM folder;
        HWND source;
        bool selectedRow;
        int sub;
    };
    const Case cases[] = {
        {"AP pane", hall, aps, false, 4},
        {"AP pane with a row", hall, aps, true, 3},
        {"controller pane", ItemOf(window->GetGroupWLC()), wlcs, false, 6},
        {"controller pane with a row", ItemOf(window->GetGroupWLC()), wlcs, true, 5},
        {"rogue-AP pane with a row", newAPs, rapd, true, 7},
        {"rogue-AP pane", newAPs, rapd, false, -1},
        {"rogue-AP pane of All APs", allAPs, rapd, true, -1},
        {"rogue-client pane with a row", newClients, rcd, true, 8},
        {"rogue-client pane of a rogue-AP folder", newAPs, rcd, true, -1},
        {"detection info", newAPs, Child(IDC_ZW_RD_INFO), false, -1},
        {"tray", hall, window->GetTrayIcon()->GetHwnd(), false, 0},
    };
    for (const Case& c : cases) {
        Select(c.folder);
        ListView_SetItemState(c.source, 0, c.selectedRow ? LVIS_SELECTED : 0, LVIS_SELECTED);
        EXPECT_EQ(shown(c.source, MAKELPARAM(200, 200), nullptr), c.sub) << c.name;
    }
    // from the keyboard in a pane without a focused row: at the pane's top left
    Select(hall);
    ListView_SetItemState(aps, 0, LVIS_SELECTED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(shown(aps, -1, &at), 3);
    POINT origin = {0, 0};
    ClientToScreen(aps, &origin);
    EXPECT_EQ(at.left, origin.x);
}

std::vector<UINT> g_help;
bool g_helpWorks = true;
HWND WINAPI RecordHtmlHelp(HWND caller, LPCSTR, UINT command, DWORD_PTR)
{
    g_help.push_back(command);
    return g_helpWorks ? caller : nullptr;
}

HWND BoxTitled(const std::string& title)
{
    return wlantest::WaitDialog([&](HWND d) {
        char text[128] = "";
        GetWindowTextA(d, text, sizeof text);
        return title == text;
    });
}

// F1 reaches the help object; when that fails the user is told. The about box is titled with
// the product.
TEST_F(Commands, HelpAboutAndTheirBoxes)
{
    Open();
    xHelpSetSystemFunctions(RecordHtmlHelp, nullptr);
    g_help.clear();
    g_helpWorks = true;
    Command(IDM_ZW_HELP);
    EXPECT_EQ(g_help, (std::vector<UINT>{1}));
    g_helpWorks = false;
    bool told = false;
    std::thread box([&] {
        if (HWND b = BoxWith("Can't create help!")) {
            told = true;
            CloseBox(b);
        }
    });
    Command(IDM_ZW_HELP);
    box.join();
    xHelpSetSystemFunctions(nullptr, nullptr);
    EXPECT_TRUE(told);

    bool about = false, queued = false;
    std::thread aboutBox([&] {
        if (HWND b = BoxTitled("About Skyrawave")) {
            about = true;
            queued = window->MsgQueue() != nullptr;
            PostMessageA(b, WM_COMMAND, IDOK, 0);
        }
    });
    Command(IDM_ZW_ABOUT);
    aboutBox.join();
    EXPECT_TRUE(about);
    EXPECT_TRUE(queued);
    EXPECT_EQ(window->MsgQueue(), nullptr);
}

// A column clicked twice sorts ascending, then descending, and the settings keep the order.
TEST_F(Commands, ColumnClicksSortTheAccessPointsAndStoreTheOrder)
{
    Open();
    skytest::TempDir dir;
    auto agent = wlantest::Agent(wlantest::CopyFixture(dir, "ap13.values"));
    ASSERT_TRUE(agent->Start()) << agent->Log();
    CDevNew params = wlantest::DeviceAt(*agent, "SWAP210", wlantest::Community());
    CDevZw* device = new CDevZw(hwnd, params);
    xSnmpDevAdd(device->GetHostName(), device->GetAddress(), hwnd, &device->GetAccess());
    window->GetAPDevices()->AddDevice(device);
    auto* root = new CGroupZw();
    tree->InsertGroupRoot(root);
    // the second radio's row first
    for (uint32_t radio : {1u, 0u})
        root->AddGroupMember(
            new CGroupZwMember(hwnd, device, window->GetAPList(), window->GetClientList(), window->GetClients(), radio));
    root->BecomeVisible(false);
    HWND list = Child(IDC_ZW_APS);
    ASSERT_EQ(ListView_GetItemCount(list), 2);
    auto named = [&](int row) { return wlantest::Cell(list, row, 3).rfind("WLAN-", 0) == 0; };
    ASSERT_TRUE(Pump([&] { return named(0) && named(1); }, 30000)) << agent->Log();
    auto order = [&] { return wlantest::Cell(list, 0, 3) + "," + wlantest::Cell(list, 1, 3); };
    auto click = [&](int column) {
        NMLISTVIEW click = {};
        click.iItem = -1;
        click.iSubItem = column;
        Notify(list, LVN_COLUMNCLICK, &click.hdr);
    };
    click(3);
    EXPECT_EQ(order(), "WLAN-1,WLAN-2");
    EXPECT_EQ(Ini("SortColAPsList"), "3");
    EXPECT_EQ(Ini("SortDirAPsList"), "0");
    click(3);
    EXPECT_EQ(order(), "WLAN-2,WLAN-1");
    EXPECT_EQ(Ini("SortColAPsList"), "3");
    EXPECT_EQ(Ini("SortDirAPsList"), "1");
    // a header click without column changes nothing
    click(-1);
    EXPECT_EQ(order(), "WLAN-2,WLAN-1");
    EXPECT_EQ(Ini("SortDirAPsList"), "1");
}

// With the root folder, its selection, controller support and rogue detection of the start-up.
class DeviceCommands : public Commands {
protected:
    void OpenWithDevices()
    {
        Open();
        ASSERT_TRUE(window->IsStartupDone());
        hall = tree->InsertGroup(new CGroupZw(), "Hall", tree->GetRootItem(), TVI_LAST);
        skytest::PumpMessages();
    }
    std::unique_ptr<skytest::SnmpAgent> Start(const std::string& fixture)
    {
        auto agent = wlantest::Agent(wlantest::CopyFixture(dir, fixture));
        EXPECT_TRUE(agent->Start()) << agent->Log();
        return agent;
    }
    CDevNew At(const skytest::SnmpAgent& agent, const char* ident, int subMode)
    {
        CDevNew params(hwnd);
        CIPAddressPort at = wlantest::AgentAddress(agent);
        params.Init(at, at.GetPort(), wlantest::Community(), nullptr, ident, nullptr, subMode);
        return params;
    }
    static size_t Count(CGroupCommon* group) { return group->GetMembers()->GetCount(); }
    skytest::TempDir dir;
};

// Deleting folders takes their devices out of the lists and the SNMP layer and their entries out
// of the rogue lists: the same access point can be added again at once.
TEST_F(DeviceCommands, DeletedFoldersLeaveNoDeviceOrEntryBehind)
{
    OpenWithDevices();
    HTREEITEM site = tree->InsertGroup(new CGroupWLC(), "Site", ItemOf(window->GetGroupWLC()), TVI_LAST);
    HTREEITEM mine = tree->InsertGroup(new CGroupRAPD(RD_CLASS_ROGUE, false), "Mine",
                                       tree->FindItemByPath("Rogue AP Detection\\Rogue APs"), TVI_LAST);
    skytest::PumpMessages();
    auto ap = Start("ap11.values");
    auto wlc = Start("wlc59.values");
    CDevNew apParams = At(*ap, "SWAP310", DEVTYPE_SUBMODE_AP);
    ASSERT_NE(window->DeviceAdd(&apParams, 3, false, tree->GetGroup(hall), 0), nullptr);
    EXPECT_EQ(Count(tree->GetGroup(hall)), 3u);
    CDevNew wlcParams = At(*wlc, "SWC10", DEVTYPE_SUBMODE_CONTROLLER);
    ASSERT_NE(window->DeviceWLCAdd(&wlcParams, false, tree->GetGroup(site), 0), nullptr);
    // the three radios of the access point and the controller each scan two BSSIDs: one entry
    // per BSSID, all moved into the user's folder
    const char* const bssids[] = {"001122334401", "001122334402", "001122337301", "001122337302"};
    CListScannedAPs* scanned = window->GetScannedAPs();
    ASSERT_TRUE(Pump([&] {
        for (const char* bssid : bssids) {
            if (!scanned->FindView(bssid))
                return false;
        }
        return true;
    }, 30000)) << ap->Log() << wlc->Log();
    EXPECT_EQ(scanned->GetCount(), 4u);
    for (const char* bssid : bssids)
        ASSERT_TRUE(window->ScannedAPMove(scanned->FindView(bssid), tree->GetGroup(mine))) << bssid;
    EXPECT_EQ(Count(tree->GetGroup(mine)), 4u);
    EXPECT_EQ(window->GetAPDevices()->GetCount(), 1u);
    EXPECT_EQ(window->GetWLCDevices()->GetCount(), 1u);

    TreeView_DeleteItem(htree, hall);
    TreeView_DeleteItem(htree, site);
    TreeView_DeleteItem(htree, mine);
    skytest::PumpMessages();
    EXPECT_EQ(window->GetAPDevices()->GetCount(), 0u);
    EXPECT_EQ(window->GetWLCDevices()->GetCount(), 0u);
    EXPECT_EQ(scanned->GetCount(), 0u);
    EXPECT_EQ(ListView_GetItemCount(Child(IDC_ZW_APS)), 0);
    // the SNMP layer keeps no record of either
    for (const CIPAddressPort& at : {wlantest::AgentAddress(*ap), wlantest::AgentAddress(*wlc)}) {
        xSnmpLock();
        SnmpDev* record = SnmpGetDev(nullptr, at, false, nullptr);
        xSnmpUnlock();
        EXPECT_EQ(record, nullptr);
    }
    // the access point comes back at once, in a folder of its own
    CDevNew again = At(*ap, "SWAP310", DEVTYPE_SUBMODE_AP);
    TraceCapture trace;
    EXPECT_NE(window->DeviceAdd(&again, 0, false, nullptr, 0), nullptr);
    EXPECT_EQ(trace.Text().find("in no group"), std::string::npos);
    EXPECT_EQ(window->GetAPDevices()->GetCount(), 1u);
}

// The delete loops go on past a selected row without member or data, and end.
TEST_F(DeviceCommands, DeleteLoopsPassRowsWithoutMember)
{
    OpenWithDevices();
    Select(hall);
    auto ap = Start("ap13.values");
    CDevNew params = At(*ap, "SWAP210", DEVTYPE_SUBMODE_AP);
    CGroupZwMember* last = window->DeviceAdd(&params, 3, false, tree->GetGroup(hall), 0);
    ASSERT_NE(last, nullptr);
    HWND aps = Child(IDC_ZW_APS);
    for (uint32_t i = 0; i < Count(tree->GetGroup(hall)); ++i)
        static_cast<CGroupMemberCommon*>(tree->GetGroup(hall)->GetMembers()->GetAt(i))->BecomeVisible(true);
    PlainRow(aps, true);
    ASSERT_EQ(ListView_GetItemCount(aps), 3);
    for (int row = 0; row < 3; ++row)
        ListView_SetItemState(aps, row, LVIS_SELECTED, LVIS_SELECTED);
    TraceCapture trace;
    Command(IDM_ZW_AP_DELETE);
    EXPECT_EQ(window->GetAPDevices()->GetCount(), 0u);
    EXPECT_EQ(Count(tree->GetGroup(hall)), 0u);
    EXPECT_EQ(ListView_GetItemCount(aps), 1);
    EXPECT_EQ(ListView_GetSelectedCount(aps), 0u);
    // the rogue loops the same, in a user's folder; "All APs" takes nothing
    HTREEITEM mine = tree->InsertGroup(new CGroupRAPD(RD_CLASS_ROGUE, false), "Mine",
                                       tree->FindItemByPath("Rogue AP Detection\\Rogue APs"), TVI_LAST);
    skytest::PumpMessages();
    Select(mine);
    HWND rapd = Child(IDC_ZW_RAPD);
    PlainRow(rapd, true);
    Command(IDM_ZW_RAPD_DELETE);
    EXPECT_EQ(ListView_GetSelectedCount(rapd), 0u);
    std::string text = trace.Text();
    EXPECT_NE(text.find("Missing group member!"), std::string::npos);
    EXPECT_NE(text.find("Missing data for selected item!"), std::string::npos);
    Select(ItemOf(window->GetGroupAllAPs()));
    ListView_SetItemState(rapd, 0, LVIS_SELECTED, LVIS_SELECTED);
    Command(IDM_ZW_RAPD_DELETE);
    EXPECT_EQ(ListView_GetSelectedCount(rapd), 1u);
}

// The options sheet, driven from a second thread: rogue-AP detection switched off takes its
// folders away.
TEST_F(DeviceCommands, OptionsSwitchRogueDetectionOff)
{
    OpenWithDevices();
    ASSERT_NE(window->GetGroupNewAPs(), nullptr);
    skytest::DialogDriver driver("Options", [](HWND sheet) {
        SendMessageA(sheet, PSM_SETCURSEL, 2, 0);
        HWND page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        if (IsDlgButtonChecked(page, IDC_OPT_RAPD_ACTIVE) == BST_CHECKED)
            skytest::Click(page, IDC_OPT_RAPD_ACTIVE);
        PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    });
    Command(IDM_ZW_OPTIONS);
    EXPECT_TRUE(driver.Found());
    skytest::PumpMessages();
    EXPECT_EQ(Ini("ActivatedRAPD", "Options"), "0");
    EXPECT_EQ(window->GetGroupNewAPs(), nullptr);
    EXPECT_EQ(tree->FindItemByPath("Rogue AP Detection"), nullptr);
    EXPECT_EQ(window->GetScannedAPs(), nullptr);
    EXPECT_NE(tree->FindItemByPath("Rogue Client Detection"), nullptr);
    EXPECT_EQ(window->MsgQueue(), nullptr);
}

}  // namespace
