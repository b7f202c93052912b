// The main window of the main edition held in-process under Xvfb: its bars, search field
// and tree, the stored settings, sizes, tooltips, search colours, the access-data message
// of found devices and the tree keys that need Ctrl held.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/common/ZmActivityLog.h"
#include "app/common/ZmProcess.h"
#include "app/zm/ZmCWndZm.h"
#include "discovery/CDeviceFind.h"
#include "source/zmobjdev.h"
#include "source/zmplugin_entry.h"
#include "support/testsupport.h"
#include "util/CSettingsPath.h"
#include "util/ulist.h"
#include "util/umisc_res.h"
#include "views/zmplugin.h"

namespace {

// Opens the real main window inside the test process and checks it with the messages that Windows
// or a user's input would cause. The fixture deletes the settings and device files, a test writes
// the keys it needs, and only then does Open() create the window, which takes up the stored
// values. Window and tests share one thread, so posted messages are handled only while Pump() or a
// modal loop runs. Message boxes and menus block that thread, which is why helper threads answer
// them.
void Pump(int rounds = 3)
{
    skytest::PumpMessages(rounds);
}

using skytest::ExePath;

// The settings file of the window: the executable's name in the settings folder.
const std::string& IniPath()
{
    static std::string path;
    // The setup runs on the first call only, and later calls return the stored path. It must come
    // before the first window, because the rebar and toolbar classes have to be registered by
    // then. SetUp() sees to that.
    if (path.empty()) {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_COOL_CLASSES};
        InitCommonControlsEx(&icc);
        g_skyra.instance = GetModuleHandleA(nullptr);
        // a settings folder of its own: the device file is not shared with other tests
        CSettingsPath::Initialize("app_zm_mainwindow_test.ini", "Movaru", "SkyrameterMainWindowTest", true);
        path = CSettingsPath::GetFileWithPath("app_zm_mainwindow_test.ini", SETTINGS_LOCATION_ROAMING);
    }
    return path;
}

std::string Ini(const char* key)
{
    char value[512];
    GetPrivateProfileStringA("MainWindow", key, "<none>", value, sizeof value, IniPath().c_str());
    return value;
}

std::string DeviceFilePath()
{
    // Called for its side effect: the settings folder must be initialised before a path in it is
    // asked for.
    IniPath();
    return CSettingsPath::GetFileWithPath("LANDevices.xml", SETTINGS_LOCATION_ROAMING);
}

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteFileA(IniPath().c_str());
        // Devices saved when an earlier window closed would otherwise be loaded into this one.
        DeleteFileA(DeviceFilePath().c_str());
    }
    void TearDown() override
    {
        // Some tests close or destroy the window themselves, so the handle may already be dead.
        if (hwnd_ && IsWindow(hwnd_))
            DestroyWindow(hwnd_);
        Pump();
        // Deleted after the window has gone, since closing a window writes its settings.
        DeleteFileA(IniPath().c_str());
    }
    void Open(bool temporary = false)
    {
        StartOptions options = {};
        options.edition = START_EDITION_MAIN;
        options.mode = temporary ? START_MODE_TEMPORARY : START_MODE_NORMAL;
        // No test deletes this object. The windows are ended through their handles, and
        // CWndZm::Count() falls when that happens.
        window_ = new CWndZm(GetModuleHandleA(nullptr), ExePath().c_str(), options);
        hwnd_ = window_->Hwnd();
        ASSERT_NE(nullptr, hwnd_);
        Pump();
        rebar_ = FindWindowExA(hwnd_, nullptr, REBARCLASSNAMEA, nullptr);
        tree_ = GetDlgItem(hwnd_, ZM_TREEVIEW_ID);
    }
    // The index is the position in the rebar and the result is the band's own id, so this shows
    // the order of the bands.
    int BandId(int index)
    {
        REBARBANDINFOA band = {};
        band.cbSize = sizeof band;
        band.fMask = RBBIM_ID | RBBIM_STYLE;
        SendMessageA(rebar_, RB_GETBANDINFOA, index, reinterpret_cast<LPARAM>(&band));
        return static_cast<int>(band.wID);
    }
    UINT BandStyle(int id)
    {
        REBARBANDINFOA band = {};
        band.cbSize = sizeof band;
        band.fMask = RBBIM_STYLE;
        // RB_GETBANDINFO takes a position, so the id is translated first. The position of a band
        // changes with the stored order.
        SendMessageA(rebar_, RB_GETBANDINFOA, SendMessageA(rebar_, RB_IDTOINDEX, id, 0), reinterpret_cast<LPARAM>(&band));
        return band.fStyle;
    }
    // The header must be the first member of the full notification structure, because the window
    // casts the pointer back to that type. SendMessage returns after the handling, so a structure
    // on the stack is fine and can be read for the answer.
    LRESULT Notify(UINT code, HWND from, int id, NMHDR* hdr)
    {
        hdr->hwndFrom = from;
        hdr->idFrom = static_cast<UINT_PTR>(id);
        hdr->code = code;
        return SendMessageA(hwnd_, WM_NOTIFY, id, reinterpret_cast<LPARAM>(hdr));
    }
    CWndZm* window_ = nullptr;
    HWND hwnd_ = nullptr;
    HWND rebar_ = nullptr;
    HWND tree_ = nullptr;
};

int Calls(const std::vector<std::string>& calls, const char* name)
{
    int n = 0;
    for (const std::string& c : calls)
        n += c == name;
    return n;
}

std::vector<std::string> g_pluginCalls;

BOOL RecordClassRegister(HINSTANCE)
{
    g_pluginCalls.push_back("xPluginClassesRegister");
    return TRUE;
}

void RecordClassUnregister()
{
    g_pluginCalls.push_back("xPluginClassesUnregister");
}

// Swapping empties the record, so each call returns only what was registered or unregistered since
// the last one.
std::vector<std::string> TakeClassCalls()
{
    std::vector<std::string> calls;
    calls.swap(g_pluginCalls);
    return calls;
}

TEST_F(MainWindow, FirstWindowSetsUpAndLastOneFrees)
{
    PluginKindEntries& kind = xPluginKind(PLUGIN_KIND_ACCOUNTING);
    // The reference above leads to the live table. This copy is put back at the end, so later
    // windows do not call the recorders.
    PluginKindEntries saved = kind;
    kind.registerClass = RecordClassRegister;
    kind.unregisterClass = RecordClassUnregister;
    TakeClassCalls();
    Open();
    StartOptions options = {};
    options.edition = START_EDITION_MAIN;
    options.mode = START_MODE_TEMPORARY;
    // The second window must not register the classes again, and destroying it must not unregister
    // them while the first one is still open.
    CWndZm* second = new CWndZm(GetModuleHandleA(nullptr), ExePath().c_str(), options);
    ASSERT_NE(nullptr, second->Hwnd());
    EXPECT_EQ(2, CWndZm::Count());
    std::vector<std::string> calls = TakeClassCalls();
    EXPECT_EQ(1, Calls(calls, "xPluginClassesRegister"));
    EXPECT_EQ(IniPath(), ActivityLogIniPath());

    DestroyWindow(second->Hwnd());
    EXPECT_EQ(1, CWndZm::Count());
    EXPECT_EQ(0, Calls(TakeClassCalls(), "xPluginClassesUnregister"));
    DestroyWindow(hwnd_);
    EXPECT_EQ(0, CWndZm::Count());
    EXPECT_EQ(1, Calls(TakeClassCalls(), "xPluginClassesUnregister"));
    // The activity log follows the settings file only as long as a window exists.
    EXPECT_STREQ("", ActivityLogIniPath());
    kind = saved;
}

std::string ClassOf(HWND w)
{
    char name[64] = "";
    GetClassNameA(w, name, sizeof name);
    return name;
}

TEST_F(MainWindow, BarsSearchFieldAndTreeWithTheirIds)
{
    Open();
    char cls[64];
    GetClassNameA(hwnd_, cls, sizeof cls);
    EXPECT_STREQ("ZMWindowClass", cls);
    ASSERT_NE(nullptr, rebar_);
    EXPECT_EQ(3, SendMessageA(rebar_, RB_GETBANDCOUNT, 0, 0));
    HWND toolbar = GetDlgItem(rebar_, IDC_ZM_TOOLBAR);
    HWND bar = GetDlgItem(rebar_, IDC_ZM_SEARCHBAR);
    ASSERT_NE(nullptr, toolbar);
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ("ToolbarWindow32", ClassOf(toolbar));
    EXPECT_EQ("ToolbarWindow32", ClassOf(bar));
    // TB_BUTTONCOUNT includes the separators: 17 buttons and 8 separators make 25.
    EXPECT_EQ(25, SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0));
    struct Case {
        int command;
        bool enabled;
    } buttons[] = {{28200, true}, {28202, true}, {28201, false}, {28203, false}, {28205, true}, {28215, true}};
    for (const Case& c : buttons)
        EXPECT_EQ(c.enabled, SendMessageA(toolbar, TB_ISBUTTONENABLED, c.command, 0) != 0) << c.command;
    HWND edit = GetDlgItem(bar, IDC_ZM_SEARCH_EDIT);
    ASSERT_NE(nullptr, edit);
    EXPECT_EQ("Edit", ClassOf(edit));
    ASSERT_NE(nullptr, tree_);
    EXPECT_EQ("SysTreeView32", ClassOf(tree_));
    EXPECT_TRUE(IsWindowVisible(tree_));
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageA(tree_, TVM_GETIMAGELIST, TVSIL_NORMAL, 0));
    ASSERT_NE(nullptr, images);
    EXPECT_EQ(142, ImageList_GetImageCount(images));
    // the tree fills the client area below the rebar
    RECT client, treeRc, rebarRc;
    // A client rectangle starts at 0,0, so its right edge is the width. The other two are in
    // screen coordinates, so only a width and a shared edge can be compared.
    GetClientRect(hwnd_, &client);
    GetWindowRect(tree_, &treeRc);
    GetWindowRect(rebar_, &rebarRc);
    EXPECT_EQ(client.right, treeRc.right - treeRc.left);
    EXPECT_EQ(rebarRc.bottom, treeRc.top);
}

TEST_F(MainWindow, DefaultSizeFollowsTheToolbar)
{
    Open();
    HWND toolbar = GetDlgItem(rebar_, IDC_ZM_TOOLBAR);
    RECT button, separator;
    // Item 24 is the last of the 25 and a button, item 23 a separator. They supply the two widths
    // for the sum below.
    SendMessageA(toolbar, TB_GETITEMRECT, 24, reinterpret_cast<LPARAM>(&button));
    SendMessageA(toolbar, TB_GETITEMRECT, 23, reinterpret_cast<LPARAM>(&separator));
    int width = (button.right - button.left) * 17 + (separator.right - separator.left) * 8 + 8 + 335;
    RECT rc;
    GetWindowRect(hwnd_, &rc);
    EXPECT_EQ(width, rc.right - rc.left);
    // The division comes first and rounds down: a width of 798 gives 199 * 3 = 597, while 798 * 3
    // / 4 would give 598.
    EXPECT_EQ(width / 4 * 3, rc.bottom - rc.top);
}

TEST_F(MainWindow, RebarOrderPutsTheSearchBarFirst)
{
    // Entries are separated by semicolons and begin with the band, 1 for the search bar and 0 for
    // the toolbar. The entry ending in 0 is expected with RBBS_BREAK, the one ending in 1 without
    // it. The key must be there before the window is made.
    WritePrivateProfileStringA("MainWindow", "RebarOrder", "1,390,0;0,250,1", IniPath().c_str());
    Open();
    EXPECT_EQ(IDC_ZM_SEARCHBAR, BandId(0));
    EXPECT_EQ(IDC_ZM_TOOLBAR, BandId(1));
    EXPECT_TRUE(BandStyle(IDC_ZM_SEARCHBAR) & RBBS_BREAK);
    EXPECT_FALSE(BandStyle(IDC_ZM_TOOLBAR) & RBBS_BREAK);
}

TEST_F(MainWindow, NarrowWindowIsWidenedOnTheDraggedSide)
{
    Open();
    // The least width is 350. The first rectangle is 200 wide, so dragging on the right moves the
    // right edge to 100 + 350 = 450, and on the left the left edge to 300 - 350 = -50. The last
    // one is 400 wide and stays as it is.
    struct Case {
        WPARAM edge;
        RECT in;
        RECT out;
    } cases[] = {
        {WMSZ_RIGHT, {100, 50, 300, 400}, {100, 50, 450, 400}},
        {WMSZ_BOTTOMRIGHT, {100, 50, 300, 400}, {100, 50, 450, 400}},
        {WMSZ_LEFT, {100, 50, 300, 400}, {-50, 50, 300, 400}},
        {WMSZ_TOPLEFT, {100, 50, 300, 400}, {-50, 50, 300, 400}},
        {WMSZ_RIGHT, {100, 50, 500, 400}, {100, 50, 500, 400}},
    };
    for (const Case& c : cases) {
        RECT rc = c.in;
        // The window corrects the rectangle in place, which is how WM_SIZING returns its answer.
        SendMessageA(hwnd_, WM_SIZING, c.edge, reinterpret_cast<LPARAM>(&rc));
        EXPECT_EQ(c.out.left, rc.left) << c.edge;
        EXPECT_EQ(c.out.right, rc.right) << c.edge;
        EXPECT_EQ(c.in.top, rc.top);
        EXPECT_EQ(c.in.bottom, rc.bottom);
    }
}

TEST_F(MainWindow, MainWindowKeysRoundTrip)
{
    const char* ini = IniPath().c_str();
    // Only ShowTrayStatus changes on the way: 13 is 8 + 4 + 1 and comes back as 9, without the 4.
    // The other values are written as they were read.
    struct Key {
        const char* name;
        const char* stored;
        const char* written;
    } keys[] = {
        {"ShowToolBar", "0", "0"},         {"ShowTrayStatus", "13", "9"}, {"DetailsMask", "5", "5"},
        {"FilterCaseSensitive", "1", "1"}, {"FilterLoose", "1", "1"},
    };
    for (const Key& k : keys)
        WritePrivateProfileStringA("MainWindow", k.name, k.stored, ini);
    WritePrivateProfileStringA("MainWindow", "RebarOrder", "1,390,0;0,250,0", ini);
    Open();
    EXPECT_FALSE(IsWindowVisible(rebar_));  // "ShowToolBar" 0
    SendMessageA(hwnd_, WM_CLOSE, 1, 0);    // from the tray menu: no question
    Pump();
    EXPECT_FALSE(IsWindow(hwnd_));
    for (const Key& k : keys)
        EXPECT_EQ(k.written, Ini(k.name)) << k.name;
    // The middle numbers are left out of the comparison. Only the band at the start of each entry
    // is checked.
    std::string order = Ini("RebarOrder");
    EXPECT_EQ(0u, order.find("1,")) << order;  // the toolbar band stays second
    EXPECT_NE(std::string::npos, order.find(";0,")) << order;
    // This key was not stored beforehand, so any value proves that the position was written on
    // closing.
    EXPECT_NE("<none>", Ini("XPos"));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(DeviceFilePath().c_str()));  // written on closing
}

TEST_F(MainWindow, ToolTipsFromTheMenuTexts)
{
    Open();
    struct Case {
        int command;
        const char* tip;
    } cases[] = {
        {28200, "Add Device..."},
        {28202, "Find Devices..."},
        {28205, "Minimize All Windows To Systray"},
        {28215, "Ping..."},
    };
    for (const Case& c : cases) {
        // Zeroed, so lpszText stays null when the window does not answer and the check below
        // catches it.
        NMTTDISPINFOA info = {};
        Notify(TTN_GETDISPINFOA, nullptr, c.command, &info.hdr);
        ASSERT_NE(nullptr, info.lpszText) << c.command;
        EXPECT_STREQ(c.tip, info.lpszText) << c.command;
    }
}

TEST_F(MainWindow, SearchFieldColoursFollowTheFilter)
{
    Open();
    // The node is put straight into the tree with nothing but a text, which gives the filter one
    // name to match: "router" is found in it, "switch" is not.
    TVINSERTSTRUCTA ins = {};
    ins.hParent = TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = const_cast<char*>("router-lab");
    SendMessageA(tree_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins));
    HWND bar = GetDlgItem(rebar_, IDC_ZM_SEARCHBAR);
    HWND edit = GetDlgItem(bar, IDC_ZM_SEARCH_EDIT);
    // Light green stands for a match and light red for none. An empty field has no filter and gets
    // neither.
    struct Case {
        const char* text;
        bool coloured;
        COLORREF colour;
    } cases[] = {{"router", true, RGB(176, 255, 176)}, {"switch", true, RGB(255, 196, 196)}, {"", false, 0}};
    for (const Case& c : cases) {
        SetWindowTextA(edit, c.text);
        Pump();
        HDC dc = CreateCompatibleDC(nullptr);
        // A marker colour: if the handler sets none, this one remains and cannot be taken for
        // either filter colour.
        SetBkColor(dc, RGB(1, 2, 3));
        // Windows sends this message to the parent of an edit field, which here is the search bar
        // and not the main window.
        SendMessageA(bar, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(edit));
        if (c.coloured) {
            EXPECT_EQ(c.colour, GetBkColor(dc)) << c.text;
        } else {
            EXPECT_NE(RGB(176, 255, 176), GetBkColor(dc));
            EXPECT_NE(RGB(255, 196, 196), GetBkColor(dc));
        }
        DeleteDC(dc);
    }
}

// Watches for the access-data box, presses OK and keeps its text.
class BoxWatch {
public:
    BoxWatch()
        : thread_([this]() {
              while (!stop_) {
                  HWND box = FindWindowA("#32770", "Skyrameter");
                  if (box && IsWindowVisible(box)) {
                      char text[512] = "";
                      GetDlgItemTextA(box, IDC_UTIL_MSGBOX_TEXT, text, sizeof text);
                      texts_.push_back(text);
                      PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                      // Waits until the box has gone. Otherwise the next round would find the same
                      // box and record its text twice.
                      while (IsWindow(box))
                          Sleep(5);
                  }
                  Sleep(5);
              }
          })
    {
    }
    // Has to be called before the object goes, because destroying a std::thread that is still
    // joinable ends the process. After the join no other thread touches the texts, so they need no
    // lock.
    std::vector<std::string> Stop()
    {
        stop_ = true;
        thread_.join();
        return texts_;
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::string> texts_;
    // Must remain the last member: the thread starts during construction and uses the flag and the
    // texts at once, so both have to be initialised before it.
    std::thread thread_;
};

void FreeDevice(void* d)
{
    delete static_cast<CDeviceBase*>(d);
}

// The caller owns the list and releases it with xUtilListDestroy, which frees the devices through
// FreeDevice.
UTIL_LIST* FoundDevices(const std::vector<std::pair<const char*, const char*>>& devices)
{
    UTIL_LIST* list = xUtilListCreate();
    xUtilListSetDestroyFn(list, FreeDevice);
    for (const auto& d : devices) {
        auto* device = new CDeviceBase;
        device->addressKind = DEVICE_ADDRESS_IP;
        device->address.ip.FromString(d.first);
        strcpy(device->device, "Router 1790");
        strcpy(device->versionNumber, d.second);
        xUtilListAppend(list, device);
    }
    return list;
}

TEST_F(MainWindow, FirmwareFromNineTwentyAsksForAccessData)
{
    Open();
    // Versions count as numbers: 10.0 needs access data although it sorts before 9.20 as text. One
    // such device is named in the box, while two of them give the general wording, so no address
    // is checked there.
    struct Case {
        std::vector<std::pair<const char*, const char*>> devices;
        size_t entries;
        const char* text;  // start of the box text, null for no box
        const char* address;
    } cases[] = {
        {{{"10.0.0.4", "9.10"}}, 1, nullptr, nullptr},
        {{{"10.0.0.5", "9.20"}}, 1, "Access data are required.", "10.0.0.5"},
        {{{"10.0.0.6", "10.0"}, {"10.0.0.7", "9.10"}}, 2, "Access data are required.", "10.0.0.6"},
        {{{"10.0.0.8", "9.20"}, {"10.0.0.9", "9.30"}}, 2, "Access data are required.\r\rSome", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.devices[0].first);
        UTIL_LIST* list = FoundDevices(c.devices);
        // Must be running before the call below, which waits inside the message box until OK is
        // pressed.
        BoxWatch watch;
        CDeviceAddList entries;
        EXPECT_TRUE(window_->AddFoundDeviceEntries(list, &entries));
        std::vector<std::string> texts = watch.Stop();
        // The entries are still read after this, so they must not rely on the devices of the list.
        xUtilListDestroy(list);
        EXPECT_EQ(c.entries, entries.size());
        if (!c.text) {
            EXPECT_TRUE(texts.empty());
            EXPECT_EQ(0, entries[0].accessDataRequired);
            continue;
        }
        // One box for the whole list, even when two devices need access data.
        ASSERT_EQ(1u, texts.size());
        EXPECT_EQ(0u, texts[0].find(c.text)) << texts[0];
        if (c.address) {
            EXPECT_NE(std::string::npos, texts[0].find(c.address)) << texts[0];
        }
    }
}

std::vector<std::string> g_commands;

// Takes the place of the plugin command, so a key press leaves a module name in g_commands and no
// plugin is started.
int RecordCommand(HWND, ObjDevice*, const char* module, const char*, const char*, PluginExpandCallback, void*)
{
    g_commands.push_back(module);
    return 0;
}

TEST_F(MainWindow, CtrlKeysNeedCtrlHeldDown)
{
    Open();
    xPluginSetDevCommand(RecordCommand);
    BYTE keys[256] = {};
    // In a key state byte 0x80 means held down and 0x01 means toggled. Only the cases with 0x80
    // set may give a command, so 0x81 does and 0x01 does not.
    struct Case {
        BYTE ctrlState;
        WORD key;
        std::vector<std::string> commands;
    } cases[] = {
        {0x01, 'B', {}},  // toggled, not held
        {0x01, 'O', {}},
        {0x00, 'B', {}},
        {0x80, 'B', {"Browser"}},
        {0x81, 'O', {"Configure"}},
    };
    for (const Case& c : cases) {
        g_commands.clear();
        keys[VK_CONTROL] = c.ctrlState;
        // This sets the key table of the calling thread. It reaches the window because the window
        // runs on the same thread.
        SetKeyboardState(keys);
        NMTVKEYDOWN key = {};
        key.wVKey = c.key;
        Notify(TVN_KEYDOWN, tree_, ZM_TREEVIEW_ID, &key.hdr);
        EXPECT_EQ(c.commands, g_commands) << int(c.ctrlState) << " " << char(c.key);
    }
    // Ctrl is released again, as the table outlives this test.
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    xPluginSetDevCommand(nullptr);
}

TEST_F(MainWindow, EnterTogglesANodeAndItsItemFollows)
{
    Open();
    // The tree keeps pointers to these two in its nodes, so the nodes are deleted at the end,
    // before the items go out of scope.
    ObjItem rootItem, childItem;
    auto insert = [this](HTREEITEM parent, const char* text, ObjItem* item) {
        TVINSERTSTRUCTA ins = {};
        ins.hParent = parent;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT | TVIF_PARAM;
        ins.item.pszText = const_cast<char*>(text);
        ins.item.lParam = reinterpret_cast<LPARAM>(item);
        return reinterpret_cast<HTREEITEM>(SendMessageA(tree_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
    };
    HTREEITEM root = insert(TVI_ROOT, "router", &rootItem);
    // A node without children cannot be expanded, so the root needs this one.
    insert(root, "WAN", &childItem);
    TreeView_SelectItem(tree_, root);
    // Three presses open, close and open the node again. The flag in the item and the state of the
    // tree must agree after each.
    for (uint8_t expected : {1, 0, 1}) {
        NMTVKEYDOWN key = {};
        key.wVKey = VK_RETURN;
        Notify(TVN_KEYDOWN, tree_, ZM_TREEVIEW_ID, &key.hdr);
        EXPECT_EQ(expected, rootItem.expanded);
        EXPECT_EQ(expected != 0, (TreeView_GetItemState(tree_, root, TVIS_EXPANDED) & TVIS_EXPANDED) != 0);
    }
    SendMessageA(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
}

TEST_F(MainWindow, SubItemMenuHoldsTheDeviceMessages)
{
    Open();
    ObjDevice device;
    ObjItem rootItem, subItem;
    rootItem.device = subItem.device = &device;
    // one of the window's devices, taken out again before it goes
    ObjDevice** head = window_->DeviceListHead();
    // Linked in at the front, with the window's former first device behind it, so that taking it
    // out only means restoring the head.
    device.next = *head;
    *head = &device;
    auto insert = [this](HTREEITEM parent, const char* text, ObjItem* item) {
        TVINSERTSTRUCTA ins = {};
        ins.hParent = parent;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT | TVIF_PARAM;
        ins.item.pszText = const_cast<char*>(text);
        ins.item.lParam = reinterpret_cast<LPARAM>(item);
        return reinterpret_cast<HTREEITEM>(SendMessageA(tree_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
    };
    HTREEITEM root = insert(TVI_ROOT, "router", &rootItem);
    HTREEITEM sub = insert(root, "WAN", &subItem);
    TreeView_Expand(tree_, root, TVE_EXPAND);
    struct Case {
        HTREEITEM node;
        bool held;  // the device had a message queue while its menu was open
    } cases[] = {{root, false}, {sub, true}};
    for (const Case& c : cases) {
        TreeView_SelectItem(tree_, c.node);
        // -1 means that no menu was seen, which keeps that failure apart from 0, a menu without a
        // queue.
        std::atomic<int> seen{-1};
        HWND main = hwnd_;
        // The WM_CONTEXTMENU call below does not return while the menu is open, so a second thread
        // has to look at the device and close the menu. It gives up after 500 rounds of 10 ms,
        // about 5 seconds.
        std::thread closer([&seen, &device, main]() {
            for (int i = 0; i < 500; ++i) {
                HWND menu = FindWindowA("#32768", nullptr);
                if (menu && IsWindowVisible(menu)) {
                    // Read before the menu is told to close, because the queue exists only while
                    // the menu is open.
                    seen = device.messageQueue != nullptr;
                    PostMessageA(main, WM_CANCELMODE, 0, 0);
                    PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
                    return;
                }
                Sleep(10);
            }
        });
        // The position -1 is what Windows sends for the menu key, so the menu belongs to the
        // selected node and not to the place of the mouse.
        SendMessageA(hwnd_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree_), -1);
        closer.join();
        EXPECT_EQ(c.held ? 1 : 0, seen.load());
        // Closing the menu must release the queue for both nodes, whether or not one was made.
        EXPECT_EQ(nullptr, device.messageQueue);
    }
    // The nodes go first because they point to the items on this stack. Then the device leaves the
    // window's list, so TearDown() does not meet it there.
    SendMessageA(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    *head = device.next;
    device.next = nullptr;
}

}  // namespace
