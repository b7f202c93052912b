// Commands of a main window held in-process with four devices: menu states for what is
// selected, the tray and toolbar toggles, collapse and expand of all devices, the
// filter's cue texts and match steps, the device views named to the dispatcher, the about box.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/common/ZmProcess.h"
#include "app/zm/ZmCWndZm.h"
#include "app/zm/ZmCWndZm_res.h"
#include "app/zm/ZmCWndZmCmd_res.h"
#include "source/zmplugin_entry.h"
#include "source/zmsnmp.h"
#include "support/dialog_driver.h"
#include "support/testsupport.h"
#include "util/CSettingsPath.h"
#include "util/CompositeControls.h"
#include "util/uabout_res.h"
#include "support/snmpinit.h"

namespace {

// Drives a real CWndZm by sending it the messages a user's clicks would cause, then reads the
// outcome back from its menus, toolbar, tree and ini file. The Commands fixture writes a fresh
// device file, opens the window before each test and closes it afterwards. Menu states are
// refreshed by WM_INITMENU, so the tests send that message before they look at a menu. Work that
// the window posts to itself runs when Pump empties the message queue. Commands for the device
// views end in a recording callback, which stores them in g_calls.
void Pump()
{
    skytest::PumpMessages();
}

// The devices differ in their ports, and the tests address them by position: index 3 is the one
// with the ident ZmCmdDev, whose menu is expected to hold extra entries, while the first three
// share ZmTreeDev and have none. Reordering the list breaks those tests.
const char kDevices[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<LANDevices>\r\n\t<Version>8.84</Version>\r\n"
    "\t<Device>\r\n\t\t<IPAddress>127.0.0.1</IPAddress>\r\n\t\t<Port>16181</Port>\r\n"
    "\t\t<Ident>ZmTreeDev</Ident>\r\n\t</Device>\r\n"
    "\t<Device>\r\n\t\t<IPAddress>127.0.0.1</IPAddress>\r\n\t\t<Port>16182</Port>\r\n"
    "\t\t<Ident>ZmTreeDev</Ident>\r\n\t</Device>\r\n"
    "\t<Device>\r\n\t\t<IPAddress>127.0.0.1</IPAddress>\r\n\t\t<Port>16183</Port>\r\n"
    "\t\t<Ident>ZmTreeDev</Ident>\r\n\t</Device>\r\n"
    "\t<Device>\r\n\t\t<IPAddress>127.0.0.1</IPAddress>\r\n\t\t<Port>16184</Port>\r\n"
    "\t\t<Ident>ZmCmdDev</Ident>\r\n\t</Device>\r\n</LANDevices>\r\n";

// One call as the dispatcher received it. The module name is copied, so the record does not depend
// on how long the caller's text lives.
struct DevCall {
    HWND window;
    ObjDevice* device;
    std::string module;
};
std::vector<DevCall> g_calls;

// Stands in for the dispatcher once it is set with xPluginSetDevCommand; it opens no view and just
// notes the three arguments the tests compare.
int RecordDevCommand(HWND window, ObjDevice* device, const char* module, const char*, const char*,
                     PluginExpandCallback, void*)
{
    g_calls.push_back({window, device, module});
    return 0;
}

// Holds one open window per test. The suite part prepares what the process needs once, SetUp the
// files and the window.
class Commands : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_COOL_CLASSES};
        InitCommonControlsEx(&icc);
        g_skyra.instance = GetModuleHandleA(nullptr);
        // Has to come before the first call of Ini(), which builds its path from these settings.
        CSettingsPath::Initialize("zmcmd_test.ini", "Movaru", "SkyrameterCommandsTest", true);
        xUtilWinsockStartup();
        ASSERT_NE(snmptest::InitOnFreePort(), 0);
    }
    static void TearDownTestSuite() { xSnmpExit(); }
    void SetUp() override
    {
        // Without the old ini file the toggles start from their defaults, which the expected key
        // values count on. Both files must be in place before Open, because the window loads the
        // devices when it is created.
        DeleteFileA(Ini().c_str());
        ASSERT_TRUE(skytest::WriteFile(CSettingsPath::GetFileWithPath("LANDevices.xml", SETTINGS_LOCATION_ROAMING),
                                       kDevices));
        Open(false);
        ASSERT_EQ(4, Roots().size());
    }
    void TearDown() override
    {
        // The window goes first, so that calls it might still make while closing reach the
        // recorder and are then cleared with the rest.
        Close();
        xPluginSetDevCommand(nullptr);
        g_calls.clear();
    }
    void Open(bool temporary)
    {
        StartOptions options = {};
        options.edition = START_EDITION_MAIN;
        options.mode = temporary ? START_MODE_TEMPORARY : START_MODE_NORMAL;
        window_ = new CWndZm(GetModuleHandleA(nullptr), skytest::ExePath().c_str(), options);
        hwnd_ = window_->Hwnd();
        ASSERT_NE(nullptr, hwnd_);
        Pump();
        tree_ = window_->GetTree();
        // GetDlgItem finds direct children alone, so the way down is spelled out: rebar to toolbar
        // here, and rebar to search bar to edit field below.
        toolbar_ = GetDlgItem(FindWindowExA(hwnd_, nullptr, REBARCLASSNAMEA, nullptr), IDC_ZM_TOOLBAR);
        edit_ = GetDlgItem(GetDlgItem(FindWindowExA(hwnd_, nullptr, REBARCLASSNAMEA, nullptr), IDC_ZM_SEARCHBAR),
                           IDC_ZM_SEARCH_EDIT);
    }
    void Close()
    {
        // A test may close the window itself, as the menu test does before it opens a temporary
        // one; the check keeps the TearDown call from sending to a window that is gone.
        if (hwnd_ && IsWindow(hwnd_))
            SendMessageA(hwnd_, WM_CLOSE, 2, 0);
        Pump();
        hwnd_ = nullptr;
    }
    static std::string Ini()
    {
        return CSettingsPath::GetFileWithPath("zmcmd_test.ini", SETTINGS_LOCATION_ROAMING);
    }
    // A missing key reads as -1, which none of the expected values equals, so a toggle that wrote
    // nothing is noticed.
    int IniInt(const char* key) const { return GetPrivateProfileIntA("MainWindow", key, -1, Ini().c_str()); }
    // Sent, not posted: the handler has finished when this returns, and its result comes back to
    // the test.
    LRESULT Command(UINT id, LPARAM lParam = 0) { return SendMessageA(hwnd_, WM_COMMAND, id, lParam); }
    std::vector<HTREEITEM> Roots() const
    {
        // A snapshot from top to bottom. Nodes that a test inserts at TVI_ROOT are included from
        // then on.
        std::vector<HTREEITEM> out;
        for (HTREEITEM i = TreeView_GetRoot(tree_); i; i = TreeView_GetNextSibling(tree_, i))
            out.push_back(i);
        return out;
    }
    // A node with the item given (a plain node without).
    HTREEITEM Insert(HTREEITEM parent, const char* text, ObjItem* item = nullptr)
    {
        TVINSERTSTRUCTA ins = {};
        ins.hParent = parent;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT | TVIF_PARAM;
        ins.item.lParam = reinterpret_cast<LPARAM>(item);
        // The cast is possible because the tree copies the text on insertion and does not write to
        // it.
        ins.item.pszText = const_cast<char*>(text);
        return TreeView_InsertItem(tree_, &ins);
    }
    bool Expanded(HTREEITEM node) const { return (TreeView_GetItemState(tree_, node, TVIS_EXPANDED) & TVIS_EXPANDED) != 0; }
    bool ButtonEnabled(int id) const { return SendMessageA(toolbar_, TB_ISBUTTONENABLED, id, 0) != 0; }
    // The menu states after WM_INITMENU: "grayed", "checked", "" or "missing".
    std::string State(HMENU menu, UINT id)
    {
        // By command the search covers the submenus too, and -1 means that no item has this id.
        UINT s = GetMenuState(menu, id, MF_BYCOMMAND);
        if (s == static_cast<UINT>(-1))
            return "missing";
        // Both words are joined when an item is grayed and checked at once, giving
        // "grayedchecked".
        return std::string((s & MF_GRAYED) ? "grayed" : "") + ((s & MF_CHECKED) ? "checked" : "");
    }
    std::string Cue() const
    {
        char text[64] = "";
        // The hint is shown by a window of its own; the text of the edit field itself would be
        // just what was typed.
        GetWindowTextA(CIconEdit::FromWindow(edit_)->GetCueWindow(), text, sizeof text);
        return text;
    }
    void Type(const char* text)
    {
        // Setting the text makes the edit notify its parent as typing does; the pump then runs
        // whatever was posted in response, before a test reads the cue.
        SetWindowTextA(edit_, text);
        Pump();
    }

    CWndZm* window_ = nullptr;
    // Null between Close and the next Open. The handles below keep their old values in that time
    // and must not be used until Open has renewed them.
    HWND hwnd_ = nullptr;
    HWND tree_ = nullptr;
    HWND toolbar_ = nullptr;
    HWND edit_ = nullptr;
};

TEST_F(Commands, MenuStatesFollowTheSelection)
{
    // a node below the device's root that carries an item of the device
    HTREEITEM sub = Insert(Roots()[1], "Interfaces", window_->FirstDevice()->next->rootItems);
    // The expected states, in the order of the checks below. A node with an item of the device can
    // be refreshed and copied, but deleting and properties need the device's root node; a node
    // without an item allows none of the four.
    struct Case {
        const char* name;
        HTREEITEM node;
        std::string refresh, copy, remove, properties;
    } cases[] = {
        {"device root", Roots()[1], "", "", "", ""},
        {"sub item", sub, "", "", "grayed", "grayed"},
        {"plain node", Insert(Roots()[1], "Plain"), "grayed", "grayed", "grayed", "grayed"},
        {"nothing", nullptr, "grayed", "grayed", "grayed", "grayed"},
    };
    HMENU menu = GetMenu(hwnd_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null node clears the selection, which is the last row.
        TreeView_SelectItem(tree_, c.node);
        // One message updates both menus: the copy entry is read from the context menu, the others
        // from the menu bar.
        SendMessageA(hwnd_, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
        EXPECT_EQ(c.refresh, State(menu, IDM_REFRESH));
        EXPECT_EQ(c.copy, State(window_->GetContextMenu(), IDM_COPY));
        EXPECT_EQ(c.remove, State(menu, IDM_DELETE_DEVICE));
        EXPECT_EQ(c.properties, State(menu, IDM_PROPERTIES));
        EXPECT_EQ("", State(menu, IDM_REFRESH_ALL));
        EXPECT_EQ("", State(menu, IDM_FIND_DEVICES));
    }
    // a normal window offers only the temporary start of its own edition
    EXPECT_EQ("missing", State(menu, IDM_START_MAIN));
    EXPECT_EQ("", State(menu, IDM_START_MAIN_TEMP));
    Close();
    Open(true);
    // The first menu was destroyed with its window, so the handle has to be fetched again.
    menu = GetMenu(hwnd_);
    SendMessageA(hwnd_, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    EXPECT_EQ("", State(menu, IDM_START_MAIN));
}

// The ids and grey states between two commands of a popup, separators left out.
std::vector<std::string> Between(HMENU popup, UINT first, UINT last)
{
    std::vector<std::string> out;
    bool inside = false;
    for (int i = 0; i < GetMenuItemCount(popup); ++i) {
        UINT id = GetMenuItemID(popup, i);
        // Without this entry in the popup the loop runs on to the end and returns everything after
        // the first marker.
        if (id == last)
            break;
        // Separators report the id 0 and entries that open a submenu report -1; neither is a
        // command.
        if (inside && id != 0 && id != static_cast<UINT>(-1))
            out.push_back(std::to_string(id) + ((GetMenuState(popup, i, MF_BYPOSITION) & MF_GRAYED) ? " grayed" : ""));
        // Set after the check above, so the first marker itself is left out. With the items first,
        // 28215, separator, last the result is just "28215".
        inside = inside || id == first;
    }
    return out;
}

TEST_F(Commands, DeviceMenuEntriesAreInsertedAtTheirMarkers)
{
    HMENU device = GetSubMenu(GetMenu(hwnd_), 1);
    HMENU context = GetSubMenu(window_->GetContextMenu(), 2);
    // The text form that Between returns, in menu order, with the grey state appended to the id.
    const std::vector<std::string> entries = {"28215", "28220", "28240 grayed", "28223"};
    struct Case {
        int root;
        std::vector<std::string> expected;
    } cases[] = {{3, entries}, {0, {}}, {3, entries}};
    // Going from device 3 to device 0 and back shows that the entries are removed again and that a
    // second insertion neither doubles nor loses one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        TreeView_SelectItem(tree_, Roots()[c.root]);
        SendMessageA(hwnd_, WM_INITMENU, reinterpret_cast<WPARAM>(GetMenu(hwnd_)), 0);
        EXPECT_EQ(c.expected, Between(device, IDM_REFRESH, IDM_PROPERTIES));
        EXPECT_EQ(c.expected, Between(context, IDM_DELETE_DEVICE, IDM_COPY));
    }
    // the toolbar offers the view buttons the selected device's menu holds
    for (int root : {0, 3, 0}) {
        // No WM_INITMENU is sent here: the button has to follow the change of selection alone.
        TreeView_SelectItem(tree_, Roots()[root]);
        EXPECT_EQ(root == 3, ButtonEnabled(IDM_DEVICE_VIEWS_FIRST)) << root;
    }
}

TEST_F(Commands, TogglesShowTheirChecksAndKeepTheirKeys)
{
    HMENU menu = GetMenu(hwnd_);
    HWND rebar = FindWindowExA(hwnd_, nullptr, REBARCLASSNAMEA, nullptr);
    // Two rows share the key ShowTrayStatus. The second expects 8 alone, which holds because the
    // row before has already taken back its 1.
    struct Case {
        UINT command;
        const char* key;  // [MainWindow] key and its value after the first toggle
        int value;
    } cases[] = {
        {IDM_TRAY_STATUS, "ShowTrayStatus", 1},
        {IDM_MINIMIZE_TO_TRAY, "ShowTrayStatus", 8},
        {IDM_TOOLBAR, "ShowToolBar", 0},
        {IDM_DETAILS_DIAGNOSTIC, "DetailsMask", 5},
    };
    // Each command runs twice. The first run must change the menu state and write the key, the
    // second must bring the old state back, so every row starts from the defaults.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        SendMessageA(hwnd_, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
        std::string before = State(menu, c.command);
        Command(c.command);
        SendMessageA(hwnd_, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
        EXPECT_NE(before, State(menu, c.command));
        EXPECT_EQ(c.value, IniInt(c.key));
        Command(c.command);
        SendMessageA(hwnd_, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
        EXPECT_EQ(before, State(menu, c.command));
    }
    // the tray menu's "Hide Tooltips" with the shell's balloon tips
    HMENU tray = window_->GetContextMenu();
    SendMessageA(hwnd_, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    EXPECT_EQ("", State(tray, IDM_TRAY_HIDE_TIPS));
    Command(IDM_TRAY_HIDE_TIPS);
    // The check mark is set while the menu is prepared, so it has to be prepared again after the
    // command.
    SendMessageA(hwnd_, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    EXPECT_EQ("checked", State(tray, IDM_TRAY_HIDE_TIPS));
    EXPECT_EQ(2, IniInt("ShowTrayStatus"));
    // Takes the 2 out again before the tray flags are examined further down.
    Command(IDM_TRAY_HIDE_TIPS);
    // what the toggles change on the screen
    Command(IDM_TOOLBAR);
    EXPECT_FALSE(IsWindowVisible(rebar));
    RECT client, tree;
    GetClientRect(hwnd_, &client);
    GetWindowRect(tree_, &tree);
    // Turns the screen rectangle into client coordinates, both corners at once. A top of 0 means
    // that the tree has taken over the space of the hidden bar.
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&tree), 2);
    EXPECT_EQ(0, tree.top);
    Command(IDM_TOOLBAR);
    EXPECT_TRUE(IsWindowVisible(rebar));
    // hidden to the tray and shown again
    Command(IDM_ZM_MINIMIZE_ALL);
    EXPECT_FALSE(IsWindowVisible(hwnd_));
    // Bit 4 is set while the window is hidden in the tray. After the return the mask 5 = 4 + 1
    // checks that neither this bit nor bit 1 is left.
    EXPECT_EQ(4, ZmGetSlot(hwnd_, ZM_SLOT_TRAY_FLAGS) & 4);
    Command(IDM_TRAY_REMOVE);
    EXPECT_TRUE(IsWindowVisible(hwnd_));
    EXPECT_EQ(0, ZmGetSlot(hwnd_, ZM_SLOT_TRAY_FLAGS) & 5);
}

TEST_F(Commands, CollapseThenExpandRestoresExactlyTheExpandedDevices)
{
    std::vector<HTREEITEM> roots = Roots();
    // A tree node without children cannot be expanded, so each device gets one.
    for (HTREEITEM r : roots)
        Insert(r, "Interfaces");
    // a selected device offers both buttons
    TreeView_SelectItem(tree_, roots[0]);
    struct Case {
        const char* name;
        std::vector<bool> expanded;  // before the collapse, and again after the expand
        bool expandEnabled;          // the expand button after the expand
    } cases[] = {
        {"some", {true, false, true, false}, true},
        {"all", {true, true, true, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets each root explicitly, because the row before leaves its own pattern behind.
        for (size_t i = 0; i < roots.size(); ++i)
            TreeView_Expand(tree_, roots[i], c.expanded[i] ? TVE_EXPAND : TVE_COLLAPSE);
        Command(IDM_COLLAPSE_DEVICES);
        for (HTREEITEM r : roots)
            EXPECT_FALSE(Expanded(r));
        EXPECT_FALSE(ButtonEnabled(IDM_COLLAPSE_DEVICES));
        // Opens just the devices that were open before the collapse. With the pattern open,
        // closed, open, closed two devices stay shut, so the expand button remains enabled; with
        // all four open there is nothing left for it to do.
        Command(IDM_EXPAND_DEVICES);
        std::vector<bool> after;
        for (HTREEITEM r : roots)
            after.push_back(Expanded(r));
        EXPECT_EQ(c.expanded, after);
        EXPECT_EQ(c.expandEnabled, ButtonEnabled(IDM_EXPAND_DEVICES));
        EXPECT_TRUE(ButtonEnabled(IDM_COLLAPSE_DEVICES));
        // the menu follows the buttons
        HMENU menu = GetMenu(hwnd_);
        SendMessageA(hwnd_, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
        EXPECT_EQ(c.expandEnabled ? "" : "grayed", State(menu, IDM_EXPAND_DEVICES));
        // a node the user collapses clears the states: both buttons again
        NMTREEVIEWA nm = {};
        // The tree does not send this notification for a TVM_EXPAND message, so the user's click
        // is imitated by hand. The node itself keeps its state; the window just reacts to the
        // message.
        nm.hdr.hwndFrom = tree_;
        nm.hdr.idFrom = ZM_TREEVIEW_ID;
        nm.hdr.code = TVN_ITEMEXPANDEDA;
        nm.itemNew.hItem = roots[0];
        SendMessageA(hwnd_, WM_NOTIFY, ZM_TREEVIEW_ID, reinterpret_cast<LPARAM>(&nm));
        EXPECT_TRUE(ButtonEnabled(IDM_EXPAND_DEVICES));
        EXPECT_TRUE(ButtonEnabled(IDM_COLLAPSE_DEVICES));
        // The remembered states must be gone from every device, otherwise a later expand would
        // bring back an outdated pattern.
        for (ObjDevice* d = window_->FirstDevice(); d; d = d->next)
            EXPECT_EQ(0u, d->expandState);
    }
}

TEST_F(Commands, FilterShowsItsCueTextsAndStepsThroughMatches)
{
    Insert(TVI_ROOT, "router-lab");
    Insert(TVI_ROOT, "router-office");
    // The last two columns are the window's answers to queries. An empty field counts as having
    // matches although the filter is inactive.
    struct Case {
        const char* text;
        const char* cue;
        LRESULT hasMatches;
        LRESULT active;
    } cases[] = {
        {"router", "1 of 2", 1, 1},
        {"switch", "No matches", 0, 1},
        {"", "Search...", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Type(c.text);
        EXPECT_EQ(c.cue, Cue());
        // With the id of the edit field, the value 2 in lParam asks whether there are matches and
        // 3 whether the filter is active.
        EXPECT_EQ(c.hasMatches, Command(IDC_ZM_SEARCH_EDIT, 2));
        EXPECT_EQ(c.active, Command(IDC_ZM_SEARCH_EDIT, 3));
    }
    // Ctrl+F3 with an empty field only focuses the field
    HTREEITEM selected = Roots()[0];
    TreeView_SelectItem(tree_, selected);
    // The focus starts on the tree, so that the check below proves a move into the field.
    SetForegroundWindow(hwnd_);
    SetFocus(tree_);
    Command(IDM_SEARCH_NEXT);
    EXPECT_EQ(edit_, GetFocus());
    EXPECT_EQ(selected, TreeView_GetSelection(tree_));
    // with text: the next match is selected in the tree, and back again
    Type("router");
    // Typing already stands on the first match, so one step leads to the second and hands the
    // focus to the tree.
    Command(IDM_SEARCH_NEXT);
    EXPECT_EQ(tree_, GetFocus());
    EXPECT_EQ("2 of 2", Cue());
    char text[64] = "";
    TVITEMA tvi = {};
    tvi.mask = TVIF_TEXT;
    tvi.hItem = TreeView_GetSelection(tree_);
    tvi.pszText = text;
    tvi.cchTextMax = sizeof text;
    TreeView_GetItem(tree_, &tvi);
    EXPECT_STREQ("router-office", text);
    Command(IDM_SEARCH_PREVIOUS);
    EXPECT_EQ("1 of 2", Cue());
    // the filter options menu below the field: "Case sensitive" chosen
    Type("Router");
    // The labels are written in lower case, so this finds both while case is ignored and none once
    // the option is on.
    EXPECT_EQ("1 of 2", Cue());
    // An open popup menu runs its own message loop and Command does not return until it closes, so
    // the keys must come from a second thread that is started beforehand. It gives up after 1000
    // waits of 10 ms, about ten seconds.
    std::thread keys([this] {
        for (int i = 0; i < 1000; ++i) {
            HWND menu = FindWindowA("#32768", nullptr);
            DWORD pid = 0;
            // "#32768" is the window class of every popup menu on the desktop, so the process id
            // is compared to pick our own.
            if (menu && IsWindowVisible(menu) && (GetWindowThreadProcessId(menu, &pid), pid == GetCurrentProcessId())) {
                // Down highlights the first entry and Enter chooses it. Both are posted to the
                // menu's owner, from whose queue the menu loop takes its keys.
                PostMessageA(hwnd_, WM_KEYDOWN, VK_DOWN, 0);
                PostMessageA(hwnd_, WM_KEYDOWN, VK_RETURN, 0);
                return;
            }
            Sleep(10);
        }
    });
    Command(IDM_SEARCH_OPTIONS, 514);
    // The thread uses this fixture, so it has to end before the test goes on.
    keys.join();
    Pump();
    EXPECT_EQ("No matches", Cue());
    // the clear button empties and focuses the field
    Command(IDM_SEARCH_CLEAR);
    Pump();
    EXPECT_EQ(0, GetWindowTextLengthA(edit_));
    EXPECT_EQ(edit_, GetFocus());
    EXPECT_EQ("Search...", Cue());
}

TEST_F(Commands, ViewCommandsReachTheDispatcherWithTheirModules)
{
    xPluginSetDevCommand(RecordDevCommand);
    TreeView_SelectItem(tree_, Roots()[2]);
    // The third device in the window's list, the same one as the third root selected above.
    ObjDevice* selected = window_->FirstDevice()->next->next;
    struct Case {
        UINT command;
        const char* module;
        bool withDevice;
    } cases[] = {
        {IDM_OPEN_ACCOUNTING, "Accounting", false}, {IDM_OPEN_DEVICE_LOG, "ActivityLog", false},
        {IDM_ZM_PING, "Ping", true},                {IDM_PING, "Ping", false},
        {IDM_P2P_ADJUST, "P2PAdjust", true},        {IDM_SYSLOG_DEVICE, "Syslog", true},
        {IDM_OPEN_SYSLOG, "Syslog", false},         {IDM_SLA_DEVICE, "SLAmon", true},
        {IDM_OPEN_SLA, "SLAmon", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Emptied for each row, so that a count of one stands for this command alone.
        g_calls.clear();
        Command(c.command);
        ASSERT_EQ(1u, g_calls.size());
        EXPECT_EQ(hwnd_, g_calls[0].window);
        // A device stays selected all the time; the rows without one show that the command passes
        // null on purpose, as IDM_PING does in contrast to IDM_ZM_PING.
        EXPECT_EQ(c.withDevice ? selected : nullptr, g_calls[0].device);
        EXPECT_EQ(c.module, g_calls[0].module);
    }
}

TEST_F(Commands, RefreshAllDoesNothingWhileARescanRuns)
{
    window_->SetRescanRunning(true);
    MSG msg;
    // Removes commands that are already waiting, so that one found after the refresh could come
    // from nothing else.
    while (PeekMessageA(&msg, hwnd_, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
    }
    Command(IDM_REFRESH_ALL);
    EXPECT_FALSE(PeekMessageA(&msg, hwnd_, WM_COMMAND, WM_COMMAND, PM_NOREMOVE));
    // Taken back before TearDown closes the window.
    window_->SetRescanRunning(false);
}

TEST_F(Commands, AboutBoxShowsTheVersionSuffix)
{
    std::string exe = skytest::ExePath();
    // Puts the file beside the test program: the cut drops the last backslash and the file name,
    // and the new text brings its own backslash.
    std::string ini = exe.substr(0, exe.rfind('\\')) + "\\Version.ini";
    ASSERT_TRUE(skytest::WriteFile(ini, "[Version]\r\nSuffix=RC2\r\n"));
    std::string version, line2;
    {
        // The box is modal and Command returns after it has closed, so the driver must be waiting
        // first. It reads both texts while the box is open and then presses OK; the block ends the
        // driver before the strings are compared.
        skytest::DialogDriver driver("About Skyrameter", [&](HWND box) {
            version = skytest::Text(box, IDC_UTIL_ABOUT_VERSION);
            line2 = skytest::Text(box, IDC_UTIL_ABOUT_LINE2);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        });
        Command(IDM_ABOUT);
        EXPECT_TRUE(driver.Found());
    }
    // Removed ahead of the checks, so that the suffix does not show up in later tests.
    DeleteFileA(ini.c_str());
    EXPECT_NE(std::string::npos, version.find("RC2")) << version;
    EXPECT_EQ("Monitoring of routers, VPN gateways and WLAN devices", line2);
}

}  // namespace
