// Main window of the main edition (see ZmCWndZm.h).
#include "app/zm/ZmCWndZm.h"

#include <commctrl.h>
#include <windowsx.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/common/ZmActivityLog.h"
#include "app/common/ZmCWindow_res.h"
#include "app/zm/ZmCWndControls.h"
#include "app/zm/ZmCWndZmCmd_res.h"
#include "app/zm/ZmCWndZm_res.h"
#include "app/zm/ZmFlows.h"
#include "app/zm/ZmFoundDevices.h"
#include "app/zm/ZmLaunch.h"
#include "app/zm/ZmMenus.h"
#include "app/zm/ZmOrder.h"
#include "app/zm/ZmPoll.h"
#include "app/zm/ZmTray.h"
#include "discovery/CDeviceFind.h"
#include "source/zmaction.h"
#include "source/zmmisc.h"
#include "source/zmobjtre.h"
#include "source/zmplugin_entry.h"
#include "source/zmsnmpans.h"
#include "source/zmsnmpdev.h"
#include "source/zmvalue.h"
#include "source/zmvar.h"
#include "util/CTreeSearch.h"
#include "util/CWndBase.h"
#include "util/CompositeControls.h"
#include "util/WndControls.h"
#include "util/umisc.h"
#include "util/uresource.h"
#include "util/uthread.h"
#include "util/ustring.h"
#include "util/usystem.h"
#include "util/utrace.h"
#include "util/uwindow.h"
#include "views/zmplugin.h"

// Runs a main window from its constructor to WM_DESTROY. The first window installs the
// process-wide services and the last one removes them, counted in g_windowCount. WM_CREATE builds
// the bars, the tree and the device list, then posts WM_APP_STARTUP, which shows the views and
// refreshes the devices. OnMessage passes messages to their handlers, and many keys come back as
// posted WM_COMMAND messages. m_firstDevice heads the list shared by the device file, the refresh
// and the closing code. An ordinary close stores settings and devices before WM_DESTROY frees
// them.
UTIL_TRACE_MODULE("ZmCWndZm.cpp", "Skyra")

namespace {

int g_windowCount = 0;

// Three numbers per band, the toolbar's before the semicolon. ZmParseRebarOrder starts from the
// same six values, so the two have to be changed together.
const char kDefaultRebarOrder[] = "0,390,0;1,210,0";
const int kMinimumWidth = 350;
const int kSearchBarHeight = 30;

// Length of the executable's name up to its first point, at most four for the pattern.
int StemLength(const char* name)
{
    // "abc.def.exe" gives 3, since the first point counts; a name without a point counts in full.
    const char* dot = strchr(name, '.');
    return dot ? static_cast<int>(dot - name) : static_cast<int>(strlen(name));
}

bool KeyHeld(int vk)
{
    // The high bit tells whether the key was down when the current message was generated; the low
    // bit is the toggle state and is masked off.
    return (GetKeyState(vk) & 0x8000) != 0;
}

ObjDevice* HostDevices(HWND mainWindow)
{
    CWndZm* zm = CWndBase::From<CWndZm>(mainWindow);
    return zm ? zm->FirstDevice() : nullptr;
}

// Registered by address with the first window and withdrawn with the last, so it has static
// lifetime.
const ZmTreeHost kTreeHost = {HostDevices, StartDevicePolling};

// What device actions call up into: their questions are boxes of a main window, the extra
// button opens the device's properties, "infotip" shows the tray balloon.
class CZmActionUI : public CObjActionUI {
public:
    int Query(HWND owner, const char* text, const char* caption, int kind, const char* secondText, const char* iniKey,
              const char* buttonText, unsigned flags) override
    {
        // The scope object lives until the base's Query has returned, and so covers the whole time
        // the box is open.
        CWndCommon::CModalScope modal(owner);
        return CObjActionUI::Query(owner, text, caption, kind, secondText, iniKey, buttonText, flags);
    }
    void DeviceProperties(HWND, ObjDevice* device) override
    {
        // The properties open over the device's own main window, not over the window passed in. A
        // null device or one without an owner opens nothing.
        HWND main = device ? static_cast<HWND>(device->ownerWindow) : nullptr;
        CWndCommon::CModalScope modal(main);
        if (main)
            xEditDevice(main, nullptr, device);
    }
    void TrayBalloon(ObjDevice* device, uint32_t number, const char* text) override
    {
        xShowTrayBalloon(device, static_cast<int>(number), text);
    }
};
CZmActionUI g_actionUI;

// The last value says whether a button starts enabled. CreateToolbar reads it by index for the
// matching TBBUTTON, so both arrays must keep the same order and length.
const ZmToolbarButton kButtons[] = {
    {0, 28200, true},  {1, 28202, true},  {2, 28201, false}, {-1, 0, false},   {3, 28203, false},
    {4, 28204, false}, {-1, 0, false},    {6, 28223, false}, {7, 28227, false}, {5, 28231, false},
    {-1, 0, false},    {8, 28224, false}, {-1, 0, false},    {14, 28215, true}, {-1, 0, false},
    {17, 28218, true}, {20, 28232, true}, {-1, 0, false},    {12, 28208, true}, {11, 28209, true},
    {19, 28213, true}, {-1, 0, false},    {21, 28222, true}, {-1, 0, false},    {13, 28205, true},
};
const int kButtonCount = sizeof kButtons / sizeof kButtons[0];

}  // namespace

// Slots are counted in LONG_PTR units but the call wants bytes: slot 2 lies at byte 16 in a 64-bit
// process and at byte 8 in a 32-bit one. GetWndClass has to reserve enough extra bytes for the
// highest slot.
LONG_PTR ZmGetSlot(HWND window, ZmWindowSlot slot)
{
    return GetWindowLongPtrA(window, static_cast<int>(slot * sizeof(LONG_PTR)));
}

void ZmSetSlot(HWND window, ZmWindowSlot slot, LONG_PTR value)
{
    SetWindowLongPtrA(window, static_cast<int>(slot * sizeof(LONG_PTR)), value);
}

// sscanf stops at the first part that does not fit, and the rest keeps its default. "1,500" gives
// the toolbar 1, 500, false and leaves the search bar at 1, 210, false. A third number other than
// 1 counts as false.
void ZmParseRebarOrder(const char* text, ZmBandLayout* toolbar, ZmBandLayout* searchBar)
{
    int v[6] = {0, 390, 0, 1, 210, 0};
    if (text)
        sscanf(text, "%d,%d,%d;%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    *toolbar = {v[0], v[1], v[2] == 1};
    *searchBar = {v[3], v[4], v[5] == 1};
}

// The dragged edge gives way and the opposite one stays. With left 100, right 300 and a minimum of
// 350, dragging the left edge yields left -50; any other edge yields right 450.
void ZmSizingMinimumWidth(RECT* rc, WPARAM edge, int minWidth)
{
    if (rc->right - rc->left >= minWidth)
        return;
    if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT)
        rc->left = rc->right - minWidth;
    else
        rc->right = rc->left + minWidth;
}

// Walks from the node up to its root and copies each expansion state into the item behind it. An
// item without data or a damaged one is skipped and the walk goes on to its parent, while a failed
// query ends it.
void StoreTreeviewBranchState(HWND tree, HTREEITEM node)
{
    for (HTREEITEM h = node; h; h = TreeView_GetParent(tree, h)) {
        TVITEMA tvi = {};
        tvi.mask = TVIF_STATE | TVIF_PARAM;
        tvi.hItem = h;
        tvi.stateMask = TVIS_EXPANDED;
        if (!TreeView_GetItem(tree, &tvi)) {
            XTRACE("StoreTreeviewBranchState", "TreeView_GetItem() failed!");
            return;
        }
        auto* item = reinterpret_cast<ObjItem*>(tvi.lParam);
        if (item && !xObjItemDamaged(item, "StoreTreeviewBranchState"))
            item->expanded = (tvi.state & TVIS_EXPANDED) ? 1 : 0;
    }
}

int CWndZm::Count()
{
    return g_windowCount;
}

CWndZm::CWndZm(HINSTANCE instance, const char* exePath, const StartOptions& options) : CWndCommon(instance, options)
{
    char product[64];
    xUtilLoadString(instance, IDS_PRODUCT_NAME, product, sizeof product);
    InitHelp(exePath, product);

    const char* slash = strrchr(exePath, '\\');
    // Without a backslash the name is the whole text and the folder length 0. Otherwise the folder
    // part keeps its closing backslash.
    const char* name = slash ? slash + 1 : exePath;
    int folder = static_cast<int>(name - exePath), stem = StemLength(name);
    // A path of C:\Tools\Skyrameter.exe gives the pattern C:\Tools\Skyr*.dsc, so renaming the
    // program beyond its fourth letter does not change which files match.
    snprintf(m_dscPattern, sizeof m_dscPattern, "%.*s%.*s*.dsc", folder, exePath, stem < 4 ? stem : 4, name);

    char fileName[MAX_PATH], base[MAX_PATH];
    xUtilLoadString(instance, IDS_FILE_LANDEVICES, fileName, sizeof fileName);
    // The paths have to be ready before CreateMainWindow, because WM_CREATE runs inside that call
    // and already reads the device file and the ini file.
    BuildSettingsFilePath(m_deviceFile, fileName);
    snprintf(base, sizeof base, "%.*s", stem, name);
    BuildIniPath(base);
    BuildListPath(base);

    // Done before the window exists, since WM_CREATE restores devices and these need the templates
    // and hooks. Later windows share what the first one installed.
    if (g_windowCount == 0) {
        xObjTreInit(m_dscPattern, xUtilGetUILanguageName());
        xMiscInstall();
        xObjActionSetUI(&g_actionUI);
        VarSetTempWindowTest(xEvalTempWindow);
        xZmSetTreeHost(&kTreeHost);
        ActivityLogInit(options.logToStdout != 0, m_iniPath, m_listPath);
        xPluginClassesRegister(instance);
    }
    // A missing tray window is traced but not fatal; the main window then runs without it.
    if (CreateMainWindow()) {
        m_hwndTray = xCreateTrayWindow(instance, Hwnd());
        if (m_hwndTray)
            xTrayStatusInit(Hwnd(), m_hwndTray);
        else
            XTRACE("CWndZm::CWndZm", "Can't create tray window!");
    }
    // counted also when the window failed: its caller deletes the object, which
    // counts it off again and frees the templates with the last window
    ++g_windowCount;
}

CWndZm::~CWndZm()
{
    if (m_hwndTray)
        DestroyWindow(m_hwndTray);
    if (m_toolbarImages)
        ImageList_Destroy(m_toolbarImages);
    if (m_rebarImages)
        ImageList_Destroy(m_rebarImages);
    // Keeps the count from going below zero, which would make the next window skip the set-up.
    if (g_windowCount == 0) {
        XTRACE("CWndZm::~CWndZm", "There is no more Skyrameter window.");
        return;
    }
    // The hooks are withdrawn before the templates are freed. xObjTreFree comes last, as
    // xObjTreInit came first.
    if (--g_windowCount == 0) {
        xPluginClassesUnregister();
        xZmSetTreeHost(nullptr);
        xObjActionSetUI(nullptr);
        VarSetTempWindowTest(nullptr);
        ActivityLogClose();
        xObjTreFree();
    }
}

LRESULT CWndZm::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: return OnMsg_WM_CREATE(reinterpret_cast<CREATESTRUCTA*>(lParam));
    case WM_APP_STARTUP: return OnMsg_WM_APP_STARTUP();
    case WM_APP_TEMPWINDOW: return OnMsg_WM_APP_TEMPWINDOW();
    case WM_COMMAND: return OnMsg_WM_COMMAND(wParam, lParam);
    case WM_INITMENU: return OnMsg_WM_INITMENU(reinterpret_cast<HMENU>(wParam));
    case WM_COPYDATA: return OnMsg_WM_COPYDATA_ZM(reinterpret_cast<HWND>(wParam), reinterpret_cast<COPYDATASTRUCT*>(lParam));
    case WM_SIZE: return OnMsg_WM_SIZE();
    case WM_SIZING: return OnMsg_WM_SIZING(wParam, reinterpret_cast<RECT*>(lParam));
    case WM_ACTIVATE: return OnMsg_WM_ACTIVATE(wParam, lParam);
    case WM_SYSCOMMAND: return OnMsg_WM_SYSCOMMAND(wParam, lParam);
    // Claims the background as erased. The rebar and the tree cover the client area, so filling it
    // first would cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_POWERBROADCAST:
        // Values read before the computer slept are out of date, so the devices are refreshed on
        // resume.
        if (wParam == PBT_APMRESUMEAUTOMATIC)
            RefreshAllDevices(m_hwndTree, m_firstDevice);
        return TRUE;
    case WM_TIMER: return OnMsg_WM_TIMER(wParam, lParam);
    case WM_NOTIFY: return OnMsg_WM_NOTIFY(reinterpret_cast<NMHDR*>(lParam));
    case WM_CONTEXTMENU: return OnMsg_WM_CONTEXTMENU(reinterpret_cast<HWND>(wParam), lParam);
    case WM_APP + 103: return OnMsg_WM_DIALOG_CLOSE(wParam, lParam);
    case WM_APP_REFRESH_DEVICE: return OnMsg_WM_APP_REFRESH_DEVICE(wParam, lParam);
    case WM_APP_REFRESH_SNMP_PACKET: return OnMsg_WM_APP_REFRESH_SNMP_PACKET(wParam, lParam);
    case WM_APP_NORESPONSE: return OnMsg_WM_APP_NORESPONSE(wParam);
    case WM_APP_ASKWAN: return OnMsg_WM_APP_ASKWAN(wParam);
    case WM_APP_ADD_DEVICES: return OnMsg_WM_APP_ADD_DEVICES();
    case WM_CLOSE: return OnMsg_WM_CLOSE(wParam);
    case WM_QUERYENDSESSION: return OnMsg_WM_QUERYENDSESSION(wParam, lParam);
    case WM_ENDSESSION: return OnMsg_WM_ENDSESSION(wParam, lParam);
    case WM_UTILCPP_DEVFIND_DONE: return OnMsg_WM_UTILCPP_DEVFIND_DONE(wParam, reinterpret_cast<CSearchFinder*>(lParam));
    case WM_DESTROY: return OnMsg_WM_DESTROY_ZM();
    default: return DefProc(msg, wParam, lParam);
    }
}

// ---------------------------------------------------------------- creation

LRESULT CWndZm::OnMsg_WM_CREATE(CREATESTRUCTA*)
{
    // -1 makes CreateWindowEx fail and the window is destroyed at once. WM_DESTROY still arrives
    // then, so its handler must cope with parts that were never made. The rebar comes first as the
    // parent of the search bar, and the bands follow once both bars exist.
    if (!CreateMainRebar(IDI_REBAR_BAND, &m_rebarImages))
        return -1;
    if (!CreateToolbar() || !CreateSearchBar())
        return -1;
    CreateRebarBands();
    if (!CreateTree())
        return -1;

    HMENU menu = GetMenu(Hwnd());
    ReplaceProductName(menu, IDM_ABOUT);
    ReplaceProductName(menu, IDM_MINIMIZE_TO_TRAY);
    m_contextMenu = xUtilLoadMenu(m_instance, MAKEINTRESOURCEA(IDM_CONTEXT_ZM));
    if (m_contextMenu) {
        ReplaceProductName(m_contextMenu, IDM_TRAY_CLOSE);
        SetMenuDefaultItem(GetSubMenu(m_contextMenu, 0), IDM_SHOW_MAIN_WINDOW, FALSE);
    }
    // The same defaults as RestoreSettings uses for missing ini entries.
    ZmSetSlot(Hwnd(), ZM_SLOT_TOOLBAR_SHOWN, 1);
    ZmSetSlot(Hwnd(), ZM_SLOT_DETAILS_MASK, 7);
    // The device file receives the address of the list head, so that restored devices can be hung
    // into this window's list. A temporary window starts without stored devices.
    m_devFile.reset(new CDeviceFile(Hwnd(), &m_firstDevice, m_deviceFile, m_listPath, IsTemporary()));
    // The older-style list is read just when the XML file could not be restored.
    if (!IsTemporary() && !m_devFile->RestoreInfoDevicesXML())
        m_devFile->RestoreInfoDevicesLst();
    // Posted, so that start-up waits for the message loop and the constructor gets to create the
    // tray window that the status update needs.
    PostMessageA(Hwnd(), WM_APP_STARTUP, 0, 0);
    return 0;
}

bool CWndZm::CreateToolbar()
{
    TBBUTTON buttons[kButtonCount] = {};
    ToolbarButtonsFill(kButtons, kButtonCount, 0, buttons);
    ToolbarButtonsInit(buttons, kButtonCount, GetMenu(Hwnd()));
    // The flag is added with OR to keep the state bits set by the calls above.
    for (int i = 0; i < kButtonCount; ++i) {
        if (kButtons[i].enabled)
            buttons[i].fsState |= TBSTATE_ENABLED;
    }
    return CreateMainToolbar(buttons, kButtonCount, IDC_ZM_TOOLBAR, TBSTYLE_WRAPABLE, IDI_TOOLBAR_FIRST,
                             &m_toolbarImages);
}

bool CWndZm::CreateSearchBar()
{
    HWND edit = nullptr;
    if (!CreateFindBar(m_hwndRebar, IDC_ZM_SEARCHBAR, IDC_ZM_SEARCH_EDIT, kSearchBarHeight, &m_hwndSearchBar, &edit))
        return false;
    // Owned by this window and deleted in WM_DESTROY, like m_treeSearch.
    m_searchBarSubclass = new CFindBarColours(Hwnd(), IDC_ZM_SEARCH_EDIT);
    m_searchBarSubclass->Attach(m_hwndSearchBar);
    m_searchEdit = CIconEdit::Create(edit);
    // A missing icon edit is not an error: the bar then stays without its buttons and cue text,
    // and the method still returns true.
    if (m_searchEdit) {
        m_searchEdit->SetLeftButton(IDM_SEARCH_OPTIONS, 20, IDI_SEARCH_FIRST, IDI_SEARCH_FIRST);
        m_searchEdit->SetRightButton1(IDM_SEARCH_CLEAR, 20, 0, IDI_SEARCH_FIRST + 1);
        m_searchEdit->SetRightButton2(IDM_SEARCH_NEXT, 20, 0, IDI_SEARCH_FIRST + 2);
        m_searchEdit->SetRightButton3(IDM_SEARCH_PREVIOUS, 20, 0, IDI_SEARCH_FIRST + 3);
        char cue[64];
        xUtilLoadString(m_instance, IDS_SEARCH_CUE, cue, sizeof cue);
        m_searchEdit->SetCueText(cue, false, true);
    }
    return true;
}

void CWndZm::CreateRebarBands()
{
    char order[512];
    // StoreSettings writes this same entry, with the toolbar's layout first.
    GetPrivateProfileStringA("MainWindow", "RebarOrder", kDefaultRebarOrder, order, sizeof order, m_iniPath);
    ZmBandLayout toolbar, search;
    ZmParseRebarOrder(order, &toolbar, &search);
    InsertRebarBands(IDC_ZM_TOOLBAR, toolbar, IDC_ZM_SEARCHBAR, search, 0);
}

bool CWndZm::CreateTree()
{
    // Created with size zero; OnMsg_WM_SIZE gives the tree its place below the rebar.
    m_hwndTree = CreateWindowExA(0, WC_TREEVIEWA, "",
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_SHOWSELALWAYS,
                                 0, 0, 0, 0, Hwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(ZM_TREEVIEW_ID)),
                                 m_instance, nullptr);
    if (!m_hwndTree) {
        XTRACE("CWndZm::CreateTree", "Can't create tree view!");
        return false;
    }
    xUtilSetTreeViewExplorerStyle(m_hwndTree, true);
    m_treeSearch = new CTreeSearch(m_hwndTree, xUtilGetUILanguage());
    m_treeImages = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 142, 0);
    if (m_treeImages) {
        if (HBITMAP strip = static_cast<HBITMAP>(
                LoadImageA(m_instance, MAKEINTRESOURCEA(IDB_TREE_IMAGES), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION))) {
            // Magenta pixels of the strip become transparent. The list copies the images, so the
            // bitmap can be deleted right after.
            ImageList_AddMasked(m_treeImages, strip, RGB(255, 0, 255));
            DeleteObject(strip);
        }
        // Overlay numbers start at 1, so image 31 becomes overlay 1 and image 125 overlay 5.
        // Changing the order here would change which picture an overlay number shows.
        static const int kOverlays[] = {31, 45, 46, 124, 125};
        for (int i = 0; i < 5; ++i)
            ImageList_SetOverlayImage(m_treeImages, kOverlays[i], i + 1);
        SendMessageA(m_hwndTree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(m_treeImages));
    }
    // OnMsg_WM_DESTROY_ZM removes the filter with the same id 1.
    SetWindowSubclass(m_hwndTree, ZmTreeKeyFilter, 1, 0);
    return true;
}

// ---------------------------------------------------------------- settings and layout

void CWndZm::GetWndClass(WNDCLASSEXA* wc)
{
    wc->style = CS_HREDRAW | CS_VREDRAW;
    // Room for the values behind ZmGetSlot and ZmSetSlot.
    wc->cbWndExtra = ZM_WINDOW_EXTRA_BYTES;
    wc->hIcon = LoadIconA(m_instance, MAKEINTRESOURCEA(IDI_MAIN_ZM));
    wc->hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // Created on the first call and then shared, since the registered class keeps using the brush.
    static HBRUSH background = CreateSolidBrush(RGB(204, 204, 204));
    wc->hbrBackground = background;
    wc->lpszClassName = MAIN_CLASS_ZM;
}

unsigned CWndZm::GetProductNameId()
{
    return IDS_PRODUCT_NAME_MAIN;
}

unsigned CWndZm::GetMenuId()
{
    return IDM_MAIN_ZM;
}

bool CWndZm::RestoreSettings(bool onlyPlacement)
{
    HWND w = Hwnd();
    ZmSetSlot(w, ZM_SLOT_TOOLBAR_SHOWN, GetPrivateProfileIntA("MainWindow", "ShowToolBar", 1, m_iniPath) ? 1 : 0);
    // Bit 4 means that the window is hidden in the tray at this moment. It is no setting, so it is
    // masked out both here and when stored.
    ZmSetSlot(w, ZM_SLOT_TRAY_FLAGS, GetPrivateProfileIntA("MainWindow", "ShowTrayStatus", 0, m_iniPath) & ~4);
    ZmSetSlot(w, ZM_SLOT_DETAILS_MASK, GetPrivateProfileIntA("MainWindow", "DetailsMask", 7, m_iniPath));
    xSetDevicesDetailsMask(w, static_cast<uint32_t>(ZmGetSlot(w, ZM_SLOT_DETAILS_MASK)));
    // Both search options share one word: 1 for case-sensitive, 2 for loose, 3 for both.
    // StoreSettings takes them apart again.
    m_filterOptions = (GetPrivateProfileIntA("MainWindow", "FilterCaseSensitive", 0, m_iniPath) ? 1u : 0u) |
                      (GetPrivateProfileIntA("MainWindow", "FilterLoose", 0, m_iniPath) ? 2u : 0u);
    m_toolbarShown = ZmGetSlot(w, ZM_SLOT_TOOLBAR_SHOWN) != 0;
    PostMessageA(w, WM_COMMAND, IDC_ZM_SEARCH_EDIT, 1);
    // A temporary window takes over the settings but not the stored position, and StoreSettings
    // writes nothing for it.
    if (IsTemporary())
        return false;
    return xUtilWindowPosRestore(w, m_iniPath, "MainWindow", nullptr, onlyPlacement ? 26 : 15);
}

void CWndZm::StoreSettings()
{
    if (IsTemporary())
        return;
    HWND w = Hwnd();
    LONG_PTR tray = ZmGetSlot(w, ZM_SLOT_TRAY_FLAGS);
    xUtilWriteProfileInt("MainWindow", "ShowToolBar", static_cast<int>(ZmGetSlot(w, ZM_SLOT_TOOLBAR_SHOWN)), m_iniPath);
    xUtilWriteProfileInt("MainWindow", "ShowTrayStatus", static_cast<int>(tray & ~4), m_iniPath);
    xUtilWriteProfileInt("MainWindow", "DetailsMask", static_cast<int>(ZmGetSlot(w, ZM_SLOT_DETAILS_MASK)), m_iniPath);
    xUtilWriteProfileInt("MainWindow", "FilterCaseSensitive", (m_filterOptions & 1) ? 1 : 0, m_iniPath);
    xUtilWriteProfileInt("MainWindow", "FilterLoose", (m_filterOptions & 2) ? 1 : 0, m_iniPath);
    // Two layouts of up to 63 characters, the semicolon and the final zero need 128 bytes, which
    // fit into order.
    char toolbar[64], search[64], order[130];
    xUtilRebarGetBandLayout(m_hwndRebar, IDC_ZM_TOOLBAR, toolbar, sizeof toolbar);
    xUtilRebarGetBandLayout(m_hwndRebar, IDC_ZM_SEARCHBAR, search, sizeof search);
    snprintf(order, sizeof order, "%s;%s", toolbar, search);
    WritePrivateProfileStringA("MainWindow", "RebarOrder", order, m_iniPath);
    xUtilWindowPosStore(w, m_iniPath, "MainWindow", nullptr, (tray & (1 | 4)) ? 15 : 11);
}

// Four to three, with the division first: a toolbar width of 669 gives 1004 by 753, and a
// remainder of the division is lost.
void CWndZm::GetDefaultSize(int* width, int* height)
{
    *width = m_toolbarWidth + 335;
    *height = *width / 4 * 3;
}

LRESULT CWndZm::OnMsg_WM_SIZE()
{
    RECT client;
    GetClientRect(Hwnd(), &client);
    int top = 0;
    if (m_hwndRebar && IsWindowVisible(m_hwndRebar)) {
        // The rebar arranges itself to the new width first, because its height can change with it
        // and decides where the tree begins. A hidden rebar leaves top at 0 and the tree fills the
        // window.
        SendMessageA(m_hwndRebar, WM_SIZE, 0, 0);
        RECT rc;
        GetWindowRect(m_hwndRebar, &rc);
        top = rc.bottom - rc.top;
    }
    if (m_hwndTree)
        MoveWindow(m_hwndTree, 0, top, client.right, client.bottom > top ? client.bottom - top : 0, TRUE);
    return 0;
}

LRESULT CWndZm::OnMsg_WM_SIZING(WPARAM edge, RECT* rc)
{
    ZmSizingMinimumWidth(rc, edge, kMinimumWidth);
    return TRUE;
}

LRESULT CWndZm::OnMsg_WM_ACTIVATE(WPARAM wParam, LPARAM lParam)
{
    if ((LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE) && m_hwndTree)
        SetFocus(m_hwndTree);
    return DefProc(WM_ACTIVATE, wParam, lParam);
}

LRESULT CWndZm::OnMsg_WM_SYSCOMMAND(WPARAM wParam, LPARAM lParam)
{
    LONG_PTR tray = ZmGetSlot(Hwnd(), ZM_SLOT_TRAY_FLAGS);
    // Windows uses the low four bits of the command itself, so they are masked: 0xF023 still
    // counts as SC_MINIMIZE, 0xF020. Flag 8 turns minimizing into hiding.
    if ((wParam & 0xFFF0) == SC_MINIMIZE && (tray & 8)) {
        // Marked as hidden before the tray status and the settings are brought up to date, since
        // StoreSettings picks its placement mode by this bit.
        ZmSetSlot(Hwnd(), ZM_SLOT_TRAY_FLAGS, tray | 4);
        ShowWindow(Hwnd(), SW_HIDE);
        xUpdateTrayStatus(Hwnd());
        StoreSettings();
        return 0;
    }
    return DefProc(WM_SYSCOMMAND, wParam, lParam);
}

LRESULT CWndZm::OnMsg_WM_TIMER(WPARAM id, LPARAM lParam)
{
    CModalScope modal(Hwnd());
    if (id != ZM_TIMER_STORE_DEVICES)
        return DefProc(WM_TIMER, id, lParam);
    if (m_devFile)
        m_devFile->OnSaveTimer();
    return 0;
}

LRESULT CWndZm::OnMsg_WM_DIALOG_CLOSE(WPARAM name, LPARAM object)
{
    // Both parameters are pointers, so a sender that posts this message has to keep the name alive
    // until it is handled.
    xPluginDialogDestroy(Hwnd(), reinterpret_cast<const char*>(name), reinterpret_cast<void*>(object));
    return 0;
}

// ---------------------------------------------------------------- start-up

LRESULT CWndZm::OnMsg_WM_APP_STARTUP()
{
    CModalScope modal(Hwnd());
    if (!IsTemporary()) {
        // Running is written below and removed by an ordinary close, and Reboot is set when
        // Windows ends. Both set means the last session ended with Windows: Reboot is deleted, the
        // views stay closed and Running remains 1. Running alone means it ended some other way,
        // and the views are shown.
        bool running = GetPrivateProfileIntA("Common", "Running", 0, m_iniPath) != 0;
        // after an end of Windows the views are not brought back; the devices are polled
        if (running && GetPrivateProfileIntA("Common", "Reboot", 0, m_iniPath) != 0) {
            WritePrivateProfileStringA("Common", "Reboot", nullptr, m_iniPath);
        } else {
            if (!running)
                WritePrivateProfileStringA("Common", "Running", "1", m_iniPath);
            xPluginWindowsShowAll(Hwnd());
            if (IsIconic(Hwnd()))
                ShowWindow(Hwnd(), SW_SHOWNORMAL);
        }
    } else {
        xPluginWindowsShowAll(Hwnd());
    }
    // The rebar is created visible, so a stored "off" is applied here. Hiding it sends the main
    // window no WM_SIZE, hence the direct call to move the tree up.
    if (!ZmGetSlot(Hwnd(), ZM_SLOT_TOOLBAR_SHOWN)) {
        ShowWindow(m_hwndRebar, SW_HIDE);
        OnMsg_WM_SIZE();
    }
    // A window still invisible at this point sits in the tray, which bit 4 records for the tray
    // and settings code.
    if (IsWindowVisible(Hwnd()))
        SetForegroundWindow(Hwnd());
    else
        ZmSetSlot(Hwnd(), ZM_SLOT_TRAY_FLAGS, ZmGetSlot(Hwnd(), ZM_SLOT_TRAY_FLAGS) | 4);
    RefreshAllDevices(m_hwndTree, m_firstDevice);
    xUpdateTrayStatus(Hwnd());
    return 0;
}

// ---------------------------------------------------------------- notifications

LRESULT CWndZm::OnMsg_WM_NOTIFY(NMHDR* hdr)
{
    CModalScope modal(Hwnd());
    switch (hdr->code) {
    // The tree's upper edge depends on the rebar's height, so the layout is done again.
    case RBN_HEIGHTCHANGE:
        ShowWindow(m_hwndRebar, SW_HIDE);
        ShowWindow(m_hwndRebar, SW_SHOW);
        OnMsg_WM_SIZE();
        return 0;
    case TTN_GETDISPINFOA:
        ShowToolTip(reinterpret_cast<NMTTDISPINFOA*>(hdr));
        return 0;
    case TVN_KEYDOWN:
        if (hdr->hwndFrom == m_hwndTree)
            return OnTreeKeyDown(reinterpret_cast<NMTVKEYDOWN*>(hdr));
        return 0;
    case TVN_BEGINDRAGA:
        if (hdr->hwndFrom == m_hwndTree) {
            auto* drag = reinterpret_cast<NMTREEVIEWA*>(hdr);
            // A changed order is stored at once; a drag without effect writes nothing.
            if (xDragDevice(Hwnd(), m_hwndTree, drag->itemNew.hItem, drag->ptDrag)) {
                m_devFile->StoreInfoDevices(false);
                UpdateToolbar();
            }
        }
        return 0;
    case TVN_ITEMEXPANDEDA:
        if (hdr->hwndFrom == m_hwndTree) {
            StoreTreeviewBranchState(m_hwndTree, reinterpret_cast<NMTREEVIEWA*>(hdr)->itemNew.hItem);
            // While all nodes are being expanded, a notification comes for one node after another;
            // the flag keeps these from clearing the expand states.
            if (!m_expandingAll)
                ClearExpandStates();
        }
        return 0;
    case NM_DBLCLK:
        if (hdr->hwndFrom == m_hwndTree)
            RunItemDefault();
        return 0;
    case TVN_SELCHANGEDA:
    case NM_SETFOCUS:
        if (hdr->hwndFrom == m_hwndTree)
            UpdateToolbar();
        return 0;
    default:
        return DefProc(WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
    }
}

// Looks for the command's text in the first menu, then in the second, and takes the fallback
// string last. A fallback id of 0 leaves the tip empty when neither menu knows the command.
void ZmSetMenuToolTip(NMTTDISPINFOA* info, HMENU first, HMENU second, HINSTANCE instance, unsigned fallbackId)
{
    UINT command = static_cast<UINT>(info->hdr.idFrom);
    char text[80] = "";
    if (!(first && GetMenuStringA(first, command, text, sizeof text, MF_BYCOMMAND)) &&
        !(second && GetMenuStringA(second, command, text, sizeof text, MF_BYCOMMAND)) && fallbackId)
        xUtilLoadString(instance, fallbackId, text, sizeof text);
    // a tip shows the command's words, without mnemonic and key
    std::string tip;
    // "&Find\tF3" becomes "Find". Of a double ampersand the first is kept and the second dropped,
    // so "A && B" becomes "A & B".
    for (const char* p = text; *p && *p != '\t'; ++p) {
        if (*p == '&' && p[1] != '&')
            continue;
        tip += *p;
    }
    xUtilStrCpySafe(info->szText, sizeof info->szText, tip.c_str());
    // The text lies in the notification's own buffer and needs no storage that outlives this call.
    info->lpszText = info->szText;
}

void CWndZm::ShowToolTip(NMTTDISPINFOA* info)
{
    UINT command = static_cast<UINT>(info->hdr.idFrom);
    unsigned fallback = command == IDM_ZM_MINIMIZE_ALL ? IDS_TOOLTIP_MINIMIZE_ALL
                        : command == IDM_ZM_PING       ? IDS_TOOLTIP_PING
                                                       : 0;
    ZmSetMenuToolTip(info, GetMenu(Hwnd()), m_contextMenu, m_instance, fallback);
}

// The device of the selected node; null without selection or device.
ObjDevice* CWndZm::SelectedDevice() const
{
    return xGetSelectedDevice(m_hwndTree, false);
}

// Returns 0 for all keys, so letters without Ctrl still reach the tree's search by typing. Most
// commands are posted rather than run, so the tree finishes with the key before a command such as
// deleting changes its nodes.
LRESULT CWndZm::OnTreeKeyDown(const NMTVKEYDOWN* key)
{
    HWND w = Hwnd();
    HTREEITEM selected = TreeView_GetSelection(m_hwndTree);
    switch (key->wVKey) {
    case VK_RETURN:
        if (KeyHeld(VK_MENU)) {
            // A node without a parent is a device and gets its properties; a node below it runs
            // its default action.
            if (selected && !TreeView_GetParent(m_hwndTree, selected))
                PostMessageA(w, WM_COMMAND, IDM_PROPERTIES, 0);
            else if (selected)
                RunItemDefault();
        } else if (selected) {
            TVITEMA item = {};
            item.mask = TVIF_STATE | TVIF_CHILDREN;
            item.hItem = selected;
            item.stateMask = TVIS_EXPANDED;
            TreeView_GetItem(m_hwndTree, &item);
            // A node marked as expanded but without children is expanded again, not collapsed.
            bool expand = !(item.state & TVIS_EXPANDED) || !TreeView_GetChild(m_hwndTree, selected);
            TreeView_Expand(m_hwndTree, selected, expand ? TVE_EXPAND : TVE_COLLAPSE);
            // Stored here because the tree sends no TVN_ITEMEXPANDED for an item that has been
            // expanded once before when the program expands it.
            StoreTreeviewBranchState(m_hwndTree, selected);
        }
        return 0;
    case VK_INSERT: PostMessageA(w, WM_COMMAND, IDM_ADD_DEVICE, 0); return 0;
    case VK_DELETE: PostMessageA(w, WM_COMMAND, IDM_DELETE_DEVICE, 0); return 0;
    case 'B':
        if (KeyHeld(VK_CONTROL))
            xPluginDevCommand(w, SelectedDevice(), "Browser", nullptr, nullptr, nullptr, nullptr);
        return 0;
    case 'O':
        if (KeyHeld(VK_CONTROL))
            xPluginDevCommand(w, SelectedDevice(), "Configure", nullptr, nullptr, nullptr, nullptr);
        return 0;
    case 'C':
        if (KeyHeld(VK_CONTROL))
            xCopySelectedItemText2Clipboard(m_hwndTree);
        return 0;
    case VK_F3: PostMessageA(w, WM_COMMAND, IDM_FIND_DEVICES, 0); return 0;
    // F5 alone refreshes all devices, with Ctrl it sends the single refresh.
    case VK_F5: PostMessageA(w, WM_COMMAND, KeyHeld(VK_CONTROL) ? IDM_REFRESH : IDM_REFRESH_ALL, 0); return 0;
    case VK_F7: PostMessageA(w, WM_COMMAND, IDM_OPTIONS, 0); return 0;
    default: return 0;
    }
}

// The selected node's item entries put into its context menu, and the default one run.
void CWndZm::RunItemDefault()
{
    ObjItem* item = xGetSelectedItem(m_hwndTree);
    HMENU popup = m_contextMenu ? GetSubMenu(m_contextMenu, 3) : nullptr;
    if (!item || !popup)
        return;
    // The menu is filled anew for this item, as the popup is shared by all sub items and may hold
    // another one's entries.
    xFillItemContextMenu(popup, IDM_REFRESH, item);
    // FALSE asks for the command id instead of the position, and the flags of 0 pass over a
    // disabled default. The result is -1 when there is none.
    UINT command = GetMenuDefaultItem(popup, FALSE, 0);
    if (command == static_cast<UINT>(-1))
        return;
    // A true result means the devices are to be stored, which is left to a posted command.
    if (xDoContextMenuAction(Hwnd(), nullptr, popup, command, item))
        PostMessageA(Hwnd(), WM_COMMAND, IDM_STORE_DEVICES, 0);
}

LRESULT CWndZm::OnMsg_WM_CONTEXTMENU(HWND from, LPARAM lParam)
{
    CModalScope modal(Hwnd());
    if (!m_contextMenu)
        return 0;
    // Position in the context menu: 0 for the tray icon, 1 for the tree's empty area, 2 for a
    // device, 3 for an item below a device.
    int popup;
    POINT pt;
    if (from == m_hwndTray) {
        popup = 0;
        GetCursorPos(&pt);
        // Without the foreground, a menu opened from the tray would stay open when the user clicks
        // elsewhere.
        SetForegroundWindow(Hwnd());
    } else if (from == m_hwndTree) {
        HTREEITEM item = nullptr;
        // -1 means the menu was asked for by keyboard, so there is no mouse position. The middle
        // of the selected item's text is used, or the tree's upper left corner without a
        // selection.
        if (lParam == -1) {
            item = TreeView_GetSelection(m_hwndTree);
            RECT rc = {};
            if (item)
                TreeView_GetItemRect(m_hwndTree, item, &rc, TRUE);
            pt = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
            ClientToScreen(m_hwndTree, &pt);
        } else {
            // These macros keep the sign, which matters on a screen left of or above the main one.
            // The menu needs screen coordinates and the hit test client ones, hence the separate
            // copy.
            pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            TVHITTESTINFO hit = {};
            hit.pt = pt;
            ScreenToClient(m_hwndTree, &hit.pt);
            item = TreeView_HitTest(m_hwndTree, &hit);
            // A right click does not move the selection for good by itself, but the menu's
            // commands work on the selected node.
            if (item)
                TreeView_SelectItem(m_hwndTree, item);
        }
        if (!item)
            popup = 1;
        else if (!TreeView_GetParent(m_hwndTree, item))
            popup = 2;
        else
            popup = 3;
    } else {
        return DefProc(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(from), lParam);
    }
    if (popup == 3) {
        TrackSubItemMenu(TreeView_GetSelection(m_hwndTree), GetSubMenu(m_contextMenu, popup), pt);
        return 0;
    }
    TrackPopupMenu(GetSubMenu(m_contextMenu, popup), TPM_RIGHTBUTTON, pt.x, pt.y, 0, Hwnd(), nullptr);
    return 0;
}

// While a sub item's menu is open its device's status messages and packets wait in a
// queue; they are posted in order afterwards.
void CWndZm::TrackSubItemMenu(HTREEITEM node, HMENU popup, POINT pt)
{
    TVITEMA tvi = {};
    tvi.mask = TVIF_PARAM;
    tvi.hItem = node;
    ObjItem* item = TreeView_GetItem(m_hwndTree, &tvi) ? reinterpret_cast<ObjItem*>(tvi.lParam) : nullptr;
    ObjDevice* device = item && !xObjItemDamaged(item, "CWndZm::OnMsg_WM_CONTEXTMENU") ? item->device : nullptr;
    CUtilMsgQ* queue = nullptr;
    uint32_t serial = 0;
    // In the first two cases queue stays null: the menu opens all the same, and a queue that was
    // already there is neither flushed nor deleted here.
    if (!device) {
        XTRACE("CWndZm::OnMsg_WM_CONTEXTMENU", "Missing device!");
    } else if (device->messageQueue) {
        XTRACE("CWndZm::OnMsg_WM_CONTEXTMENU", "Message queue already exists!");
    } else {
        queue = new CUtilMsgQ;
        device->messageQueue = queue;
        // TrackPopupMenu handles messages while it is open, and one of them may delete the device.
        // The serial number finds it again without using the old pointer.
        serial = device->serial;
    }
    TrackPopupMenu(popup, TPM_RIGHTBUTTON, pt.x, pt.y, 0, Hwnd(), nullptr);
    // a device deleted during the menu took its queue along
    device = queue ? DeviceBySerial(serial) : nullptr;
    if (device && device->messageQueue == queue) {
        // Taken off the device before the flush, so that messages arriving from now on go their
        // normal way.
        device->messageQueue = nullptr;
        queue->Flush();
        delete queue;
    }
}

// ---------------------------------------------------------------- devices handed over

LRESULT CWndZm::OnMsg_WM_COPYDATA_ZM(HWND sender, const COPYDATASTRUCT* data)
{
    CModalScope modal(Hwnd());
    if (!data)
        return 0;
    if (data->dwData == COPYDATA_ADD_DEVICES) {
        // The sender's memory is valid just until this handler returns. ParseAddDeviceList turns
        // the lists into entries of their own, which may wait in m_pendingAdds.
        std::vector<const char*> lists;
        ReadAddDevicesData(data->lpData, data->cbData, &lists);
        // Traced in masked form, as a list can carry login data.
        for (const char* list : lists)
            XTRACE("CWndZm::OnMsg_WM_COPYDATA", "Info only: Device list received: %s", MaskedDeviceList(list).c_str());
        CDeviceAddList entries;
        // the probes run later, so that the sender does not wait for them
        if (ParseAddDeviceList(&entries, &lists))
            AddEntries(&entries, false);
        return 0;
    }
    if (data->dwData == COPYDATA_TRACE) {
        const char* trace = ReadTraceData(data);
        // Posted messages keep their order, so the windows are minimized before the search
        // settings are called.
        if (trace && IsTemporary()) {
            PostMessageA(Hwnd(), WM_COMMAND, IDM_ZM_MINIMIZE_ALL, 0);
            PostMessageA(Hwnd(), WM_COMMAND, IDM_ZM_SEARCH_SETTINGS, 1);
        } else if (trace) {
            // started after the sender got its answer
            PostMessageA(Hwnd(), WM_COMMAND, IDM_TRACE_ANALYSIS, 0);
        }
        return 0;
    }
    return OnMsg_WM_COPYDATA(sender, data);
}

UTIL_LIST* CWndZm::GetMonitoredDevices(int)
{
    // The list passes to the caller; null means that it could not be created, while a window
    // without devices gives an empty list.
    UTIL_LIST* list = xZmKnownListCreate();
    if (!list)
        return nullptr;
    for (ObjDevice* device = m_firstDevice; device; device = device->next)
        xZmKnownListAppend(list, device->address.Address());
    return list;
}

bool CWndZm::AddFoundDeviceEntries(UTIL_LIST* devices, CDeviceAddList* entries)
{
    return xZmFoundDeviceEntries(m_instance, Hwnd(), Hwnd(), IDS_PRODUCT_NAME_MAIN, devices, entries);
}

void CWndZm::AddFoundDevices(int, UTIL_LIST* devices)
{
    // Cleared first, so the search counts as finished also when it yields no entries or the adding
    // takes long.
    m_searchRunning = 0;
    CDeviceAddList entries;
    if (AddFoundDeviceEntries(devices, &entries))
        AddEntries(&entries, true);
}

// Both ways go through m_pendingAdds, which keeps entries in the order they came. The caller's
// list is copied and left as it was.
void CWndZm::AddEntries(CDeviceAddList* entries, bool now)
{
    m_pendingAdds.insert(m_pendingAdds.end(), entries->begin(), entries->end());
    if (now)
        RunPendingAdds();
    else
        PostMessageA(Hwnd(), WM_APP_ADD_DEVICES, 0, 0);
}

LRESULT CWndZm::OnMsg_WM_APP_ADD_DEVICES()
{
    CModalScope modal(Hwnd());
    RunPendingAdds();
    return 0;
}

void CWndZm::RunPendingAdds()
{
    // xAddDevices can handle messages while a probe is open, so another add request may get here.
    // It returns at once, and the loop already running picks up its entries.
    if (m_adding)
        return;
    m_adding = true;
    // Kept in a local, because this object may be gone when xAddDevices returns.
    HWND window = Hwnd();
    while (!m_pendingAdds.empty()) {
        CDeviceAddList entries;
        // The batch is moved out first, so that entries arriving during a probe do not alter the
        // list being worked on. With two taken and one arriving meanwhile, the loop runs a second
        // time for that one.
        entries.swap(m_pendingAdds);
        int added = xAddDevices(window, m_hwndTree, m_hwndToolbar, entries, true);
        // the window may have been closed while a probe was open
        if (!IsWindow(window) || CWndBase::From<CWndZm>(window) != this)
            return;
        if (added > 0) {
            // Stored after each batch that added something, so an early return in a later batch
            // does not lose it.
            m_devFile->StoreInfoDevices(false);
            PostMessageA(window, WM_COMMAND, IDC_ZM_SEARCH_EDIT, 1);
        }
    }
    m_adding = false;
}

// ---------------------------------------------------------------- closing

// The device views and the items agree: true when the window may go.
bool CWndZm::TeardownAllowed(WPARAM how)
{
    // 2 closes without questions and without storing, 0 asks the user first, and other values skip
    // just that question.
    if (how == 2)
        return true;
    // For a temporary window it is enough that its views agree to close; nothing is written.
    if (IsTemporary())
        return xPluginWindowsCloseAll(Hwnd());
    if (how == 0 && !AskForExit())
        return false;
    if (!xPluginWindowsCloseAll(Hwnd()))
        return false;
    StoreSettings();
    m_devFile->StoreInfoDevices(true);
    // The devices are asked after the storing. If one refuses, the window stays and all of them
    // are refreshed again.
    if (!xMiscDevicesQueryClose(Hwnd(), m_firstDevice)) {
        RefreshAllDevices(m_hwndTree, m_firstDevice);
        return false;
    }
    // Removed as the very last step, once nothing can refuse any more. A session that ends before
    // this leaves the entry for the next start-up to find.
    WritePrivateProfileStringA("Common", "Running", nullptr, m_iniPath);
    return true;
}

LRESULT CWndZm::OnMsg_WM_CLOSE(WPARAM how)
{
    if (CloseDeferred(how))
        return 0;
    {
        // The block ends the modal scope before DefProc handles the close, so that the scope does
        // not outlast the window.
        CModalScope modal(Hwnd());
        if (!TeardownAllowed(how))
            return 0;
    }
    // Freed while the devices still exist; WM_DESTROY then frees the devices themselves.
    xPluginDataFreeAll(m_firstDevice);
    return DefProc(WM_CLOSE, how, 0);
}

LRESULT CWndZm::OnMsg_WM_QUERYENDSESSION(WPARAM wParam, LPARAM lParam)
{
    CModalScope modal(Hwnd());
    // Answering 0 refuses the end of the Windows session.
    if (!xPluginWindowsCloseAll(Hwnd()))
        return 0;
    if (!IsTemporary()) {
        // Running is left set, so that the next start-up finds both entries and keeps the views
        // closed.
        WritePrivateProfileStringA("Common", "Reboot", "1", m_iniPath);
        StoreSettings();
        m_devFile->StoreInfoDevices(true);
    }
    return DefProc(WM_QUERYENDSESSION, wParam, lParam);
}

// The window's devices leave the SNMP layer and are freed; answers still queued for the
// window go with them.
void CWndZm::FreeAllDevices()
{
    xFreeAllDevices(m_hwndTree, &m_firstDevice);
    // Purged after the devices are freed, which also catches an answer posted in the meantime. One
    // left in the queue would reach its handler without its device.
    PurgeDeviceMessages(Hwnd(), nullptr, nullptr, WM_APP_REFRESH_DEVICE);
    PurgeDeviceMessages(Hwnd(), nullptr, nullptr, WM_APP_REFRESH_SNMP_PACKET);
}

LRESULT CWndZm::OnMsg_WM_DESTROY_ZM()
{
    // Comes first, because freeing the devices also works on the tree.
    FreeAllDevices();
    xTrayStatusFree(Hwnd());
    if (m_hwndTree) {
        RemoveWindowSubclass(m_hwndTree, ZmTreeKeyFilter, 1);
        // The tree does not own its image list. It lets go of it here before the list is destroyed
        // below.
        SendMessageA(m_hwndTree, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
        DestroyWindow(m_hwndTree);
        // Nulled because other handlers, such as the one for WM_SIZE, test this handle and may
        // still be called.
        m_hwndTree = nullptr;
    }
    if (m_treeImages)
        ImageList_Destroy(m_treeImages);
    m_treeImages = nullptr;
    if (m_contextMenu)
        DestroyMenu(m_contextMenu);
    m_contextMenu = nullptr;
    delete m_treeSearch;
    m_treeSearch = nullptr;
    delete m_searchBarSubclass;
    m_searchBarSubclass = nullptr;
    // The base's handling of WM_DESTROY comes last, when the parts of this class are gone.
    return OnMsg_WM_DESTROY();
}
