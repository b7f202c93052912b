// Main window of the WLAN edition (see ZmCWndZw.h).
#include "wlan/window/ZmCWndZw.h"

#include <commctrl.h>
#include <windowsx.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/common/ZmActivityLog.h"
#include "app/common/ZmCWindow_res.h"
#include "app/common/ZmCore_res.h"
#include "app/common/ZmOptions.h"
#include "app/common/ZmTrayIcon.h"
#include "app/zm/ZmCWndControls.h"
#include "app/zm/ZmCWndZm.h"
#include "app/zm/ZmPoll.h"
#include "source/zmsnmpans.h"
#include "util/CompositeControls.h"
#include "util/WndControls.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "util/usystem.h"
#include "util/uthread.h"
#include "util/utrace.h"
#include "util/uwindow.h"
#include "wlan/model/ZmCClientZw.h"
#include "wlan/model/ZmCDevZw.h"
#include "wlan/model/ZmCDevZw_res.h"
#include "wlan/model/ZmCDevice.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCListviewClients.h"
#include "wlan/model/ZmCListviewRD.h"
#include "wlan/model/ZmCListviewWLC.h"
#include "wlan/model/ZmCOwnBSSID.h"
#include "wlan/model/ZmCRogueCommon.h"
#include "wlan/model/ZmCScannedAP.h"
#include "wlan/model/ZmCSeenClient.h"
#include "wlan/window/ZmCWndZwCmd_res.h"
#include "wlan/window/ZmCWndZwFinder_res.h"
#include "wlan/window/ZmCWndZw_res.h"
#include "wlan/window/ZmMAPI.h"

// Runs the WLAN main window: it creates the panes, restores and stores their settings, lays them
// out and routes window messages to their handlers. OnMessage puts a modal scope around messages
// that may open a nested loop, then Dispatch picks the handler. Pane sizes live in m_sizes and
// m_treeWidth; LayoutInput hands them to ZwLayoutCompute, ApplyLayout places the children, and a
// splitter drag changes the sizes and lays out again. WM_CREATE posts the start-up message, so
// devices are restored once the window exists. A normal close saves settings and state files
// before WM_DESTROY frees the data lists.
UTIL_TRACE_MODULE("ZmCWndZw.cpp", "Skyra")

bool g_zwSessionEnding = false;

namespace {

const char kSection[] = "MainWindow";
const char kDefaultRebarOrder[] = "0,390,0;1,210,0";
const UINT kTimerProgress = 13110;
const int kMinimumWidth = 350;
const int kQuickFinderHeight = 30;

// UpdateToolbar addresses several of these buttons by the same literal command numbers, for
// example 13001 and 13017, so a number changed here must be changed there too.
const ZmToolbarButton kButtons[] = {
    {0, 13000, true},  {1, 13002, true},  {2, 13001, false}, {-1, 0, false},   {15, 13046, true},
    {16, 13047, true}, {18, 13072, true}, {-1, 0, false},    {12, 13027, true}, {19, 13073, true},
    {-1, 0, false},    {13, 13017, false},
};
const int kButtonCount = sizeof kButtons / sizeof kButtons[0];

// The loading captions: command, caption string, pane index among the controller panes.
const UINT kLoadingCaption[4] = {IDS_ZW_CAPTION_WLC, IDS_ZW_CAPTION_WLC_NETWORKS, IDS_ZW_CAPTION_WLC_APS,
                                 IDS_ZW_CAPTION_CLIENTS};

// Reads a "%d" key of [MainWindow].
int ReadInt(const char* key, int def, const char* ini)
{
    return static_cast<int>(GetPrivateProfileIntA(kSection, key, def, ini));
}

void WriteInt(const char* key, int value, const char* ini)
{
    xUtilWriteProfileInt(kSection, key, value, ini);
}

HWND CreateChild(DWORD exStyle, const char* cls, const char* text, DWORD style, HWND parent, int id, HINSTANCE inst)
{
    // The child starts with no size because ApplyLayout places it later. For a child window the
    // menu argument carries the control id, hence the cast.
    return CreateWindowExA(exStyle, cls, text, style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), inst, nullptr);
}

}  // namespace

namespace {

// "RebarOrder" of the WLAN edition: a missing number or a 0 takes the default.
void ZwParseRebarOrder(const char* text, ZmBandLayout* toolbar, ZmBandLayout* finder)
{
    // These are the numbers of kDefaultRebarOrder. The string serves a missing key, this table an
    // incomplete one, so both must stay in step.
    static const int kDefaults[6] = {0, 390, 0, 1, 210, 0};
    int v[6] = {0, 0, 0, 0, 0, 0};
    // sscanf fills from the left and stops at the first mismatch: "0,500" leaves 0,500,0,0,0,0,
    // which the loop below completes to 0,500,0,1,210,0.
    if (text)
        sscanf(text, "%d,%d,%d;%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    for (int i = 0; i < 6; ++i)
        if (v[i] == 0)
            v[i] = kDefaults[i];
    *toolbar = {v[0], v[1], v[2] == 1};
    *finder = {v[3], v[4], v[5] == 1};
}

}  // namespace

CWndZw::CWndZw(HINSTANCE instance, const char* exePath, const StartOptions& options) : CWndCommon(instance, options)
{
    m_clients = new CListClients();
    char product[64], name[MAX_PATH];
    xUtilLoadString(instance, xUtilGetUILanguage() == 1031 ? IDS_PRODUCT_NAME : IDS_PRODUCT_NAME_WLAN_SHORT, product,
                    sizeof product);
    InitHelp(exePath, product);
    // The help was set up with a name that depends on the user interface language. The paths below
    // need the short name in every language, so the buffer is loaded again.
    xUtilLoadString(instance, IDS_PRODUCT_NAME_WLAN_SHORT, product, sizeof product);
    BuildIniPath(product);
    // rogue detection reads its [Options] from the same file
    xWlanSetIniFile(m_iniPath);
    BuildListPath(product);
    for (int i = 0; i < 5; ++i) {
        // The five state file names are read as consecutive string ids starting at
        // IDS_FILE_WLANAP; their order fixes the index in m_stateFiles.
        xUtilLoadString(instance, IDS_FILE_WLANAP + i, name, sizeof name);
        BuildSettingsFilePath(m_stateFiles[i], name);
    }
    m_apDevices = new CListDevices();
    // A second pointer to the same list, not a second owner: DeleteDataLists deletes through
    // m_apDevices and clears both.
    m_devices = m_apDevices;
    // The window comes last because WM_CREATE arrives inside this call and CreateRebarBands
    // already reads m_iniPath. A failure is traced and leaves an object without a window, which
    // the destructor can still clean up.
    if (!CreateMainWindow())
        XTRACE("CWndZw::CWndZw", "Creating window failed!");
}

CWndZw::~CWndZw()
{
    delete m_tree;
    delete m_lvAPs;
    delete m_lvClients;
    delete m_lvRAPD;
    delete m_lvRCD;
    for (CListview* lv : m_lvWLC)
        delete lv;
    delete m_info;
    delete m_details;
    delete m_tray;
    delete m_finderBar;
    // The controls do not destroy image lists assigned to them, so the window frees them itself,
    // after the control objects are gone.
    if (m_toolbarImages)
        ImageList_Destroy(m_toolbarImages);
    if (m_rebarImages)
        ImageList_Destroy(m_rebarImages);
    if (m_treeImages)
        ImageList_Destroy(m_treeImages);
    // a window that was never made still owns its lists
    DeleteDataLists();
}

// The handlers of these messages may run a modal loop (a box, a dialog, a sheet, a probe, a
// popup menu, the splitter drag): a close that arrives meanwhile waits until they return.
LRESULT CWndZw::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_COMMAND:
    case WM_CONTEXTMENU:
    case WM_NOTIFY:
    case WM_LBUTTONDOWN:
    case WM_SYSCOMMAND:
    case WM_TIMER:
    case WM_APP_STARTUP:
    case WM_APP_REFRESH_SNMP_PACKET:
    case WM_APP_REFRESH_DEVICE:
    case WM_APP_COPYDATA_ASYNCRON:
    case WM_APP_ADD_PEER_WLC:
    case WM_APP_SENDEMAIL: {
        CModalScope modal(Hwnd());
        return Dispatch(msg, wParam, lParam);
    }
    default: return Dispatch(msg, wParam, lParam);
    }
}

LRESULT CWndZw::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: return OnMsg_WM_CREATE(reinterpret_cast<CREATESTRUCTA*>(lParam));
    case WM_DESTROY: return OnMsg_WM_DESTROY_ZW();
    case WM_SIZE: return OnMsg_WM_SIZE(wParam, lParam);
    case WM_ACTIVATE: return OnMsg_WM_ACTIVATE(wParam, lParam);
    case WM_CLOSE: return OnMsg_WM_CLOSE(wParam);
    case WM_QUERYENDSESSION: return OnMsg_WM_QUERYENDSESSION(wParam, lParam);
    // Reporting the background as erased stops the default handling from filling it with the class
    // brush, which would flicker when panes are resized.
    case WM_ERASEBKGND: return 1;
    case WM_SYSCOLORCHANGE: return OnMsg_WM_SYSCOLORCHANGE(wParam, lParam);
    case WM_ENDSESSION: return OnMsg_WM_ENDSESSION(wParam, lParam);
    case WM_COPYDATA: return OnMsg_WM_COPYDATA_ZW(reinterpret_cast<HWND>(wParam), reinterpret_cast<COPYDATASTRUCT*>(lParam));
    case WM_NOTIFY: return OnMsg_WM_NOTIFY(reinterpret_cast<NMHDR*>(lParam));
    case WM_NCHITTEST: return OnMsg_WM_NCHITTEST(wParam, lParam);
    case WM_COMMAND: return OnMsg_WM_COMMAND(wParam, lParam);
    case WM_CONTEXTMENU: return OnMsg_WM_CONTEXTMENU(reinterpret_cast<HWND>(wParam), lParam);
    case WM_INITMENU: return OnMsg_WM_INITMENU(reinterpret_cast<HMENU>(wParam));
    case WM_SYSCOMMAND: return OnMsg_WM_SYSCOMMAND(wParam, lParam);
    case WM_TIMER: return OnMsg_WM_TIMER(wParam, lParam);
    case WM_LBUTTONDOWN: return OnMsg_WM_LBUTTONDOWN(wParam, lParam);
    case WM_SIZING: return OnMsg_WM_SIZING(wParam, reinterpret_cast<RECT*>(lParam));
    case WM_APP_REFRESH_SNMP_PACKET: return OnMsg_WM_APP_REFRESH_SNMP_PACKET(wParam, lParam);
    case WM_APP_TEMPWINDOW: return OnMsg_WM_APP_TEMPWINDOW();
    case WM_APP_SORTTREEVIEW: return OnMsg_WM_APP_SORTTREEVIEW(lParam);
    case WM_APP_SENDEMAIL: return OnMsg_WM_APP_SENDEMAIL(wParam, lParam);
    case WM_APP_SENTEMAIL: return OnMsg_WM_APP_SENTEMAIL();
    case WM_APP_STARTUP: return OnMsg_WM_APP_STARTUP();
    case WM_APP_COPYDATA_ASYNCRON: return OnMsg_WM_APP_COPYDATA_ASYNCRON(reinterpret_cast<COPYDATASTRUCT*>(lParam));
    case WM_UTILCPP_DEVFIND_DONE: return OnMsg_WM_UTILCPP_DEVFIND_DONE(wParam, reinterpret_cast<CSearchFinder*>(lParam));
    case WM_APP_REFRESH_DEVICE: return OnMsg_WM_APP_REFRESH_DEVICE(wParam, lParam);
    case WM_APP_ADD_PEER_WLC: return OnMsg_WM_APP_ADD_PEER_WLC();
    default: return DefProc(msg, wParam, lParam);
    }
}

// ---------------------------------------------------------------- class and settings

void CWndZw::GetWndClass(WNDCLASSEXA* wc)
{
    wc->style = CS_HREDRAW | CS_VREDRAW;
    wc->hIcon = LoadIconA(m_instance, MAKEINTRESOURCEA(IDI_MAIN_ZW));
    // no class cursor: the splitters set theirs on WM_NCHITTEST
    wc->hCursor = nullptr;
    // A function-local static, so a single brush is made however often the class is described.
    static HBRUSH background = CreateSolidBrush(RGB(204, 204, 204));
    wc->hbrBackground = background;
    wc->lpszClassName = MAIN_CLASS_ZW;
}

unsigned CWndZw::GetProductNameId()
{
    return IDS_PRODUCT_NAME_WLAN;
}

unsigned CWndZw::GetMenuId()
{
    return IDM_MAIN_ZW;
}

void CWndZw::GetDefaultSize(int* width, int* height)
{
    RECT area;
    // Nine tenths of the work area's right and bottom edges: 1920 by 1040 gives 1728 by 936. If
    // the query fails, a square 100 pixels wider than the toolbar is used.
    if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) {
        *width = area.right * 9 / 10;
        *height = area.bottom * 9 / 10;
    } else {
        *width = *height = m_toolbarWidth + 100;
    }
}

namespace {

// The eight panes in the order of their keys.
struct PaneKey {
    const char* ending;
    int slot;  // 0 APs, 1 clients, 2..5 controller panes, 6 rogue APs, 7 rogue clients
};
// The endings become part of the ini keys, such as "ColSizeAPsList", so renaming one loses the
// stored value. The slots index the panes arrays in RestoreSettings and StoreSettings and the
// compares array, which must keep the same order.
const PaneKey kPaneKeys[8] = {{"APsList", 0},         {"ClientsList", 1},   {"WLCControllersList", 2},
                              {"WLCNetworksList", 3}, {"WLCAPsList", 4},    {"WLCClientsList", 5},
                              {"RAPDList", 6},        {"RCDList", 7}};

}  // namespace

// Reads [MainWindow] into the members, applies them to the controls that exist, and lays the
// window out once at the end. Missing keys take the defaults given here. The result tells whether
// a stored window position was applied; a temporary window gives false.
bool CWndZw::RestoreSettings(bool restoreMaximized)
{
    const char* ini = m_iniPath;
    m_treeShown = ReadInt("ShowGroupsTree", 1, ini) ? 1 : 0;
    m_toolbarShown = ReadInt("ShowToolBar", 1, ini) != 0;
    m_statusShown = ReadInt("ShowStatusBar", 1, ini) ? 1 : 0;
    // Bit 4 marks a window hidden in the tray. It is a momentary state, so it is masked out here
    // and again when storing; the remaining bits are added to the current mode.
    if (m_tray)
        m_tray->SetMode(m_tray->GetMode() | (static_cast<DWORD>(ReadInt("ShowTrayStatus", 0, ini)) & ~4u));
    if (m_tree) {
        ShowWindow(m_tree->GetHwnd(), m_treeShown ? SW_SHOW : SW_HIDE);
        ShowWindow(m_hwndSplitTree, m_treeShown ? SW_SHOW : SW_HIDE);
    }
    m_treeWidth = ReadInt("XSizeGroupsTree", 200, ini);
    m_markRows = ReadInt("MarkRows", 0, ini) ? 1 : 0;
    if (m_hwndToolbar)
        SendMessageA(m_hwndToolbar, TB_CHECKBUTTON, IDM_ZW_MARK_ROWS, MAKELONG(m_markRows != 0, 0));
    // Bit 1 stands for case sensitive and bit 2 for loose filtering; StoreSettings splits them
    // into the same two keys.
    m_finderOptions = (ReadInt("FilterCaseSensitive", 0, ini) ? 1u : 0u) | (ReadInt("FilterLoose", 0, ini) ? 2u : 0u);
    // Posted rather than sent, so the finder command runs after this function has finished
    // restoring the panes.
    PostMessageA(Hwnd(), WM_COMMAND, IDC_ZW_FINDER_EDIT, 1);
    m_apHorizontal = ReadInt("AdjustHorizontal", 0, ini) ? 1 : 0;
    m_sizes.aw = ReadInt("XSizeAPsList", 280, ini);
    m_sizes.ah = ReadInt("YSizeAPsList", 180, ini);

    CListview* panes[8] = {m_lvAPs, m_lvClients, m_lvWLC[0], m_lvWLC[1], m_lvWLC[2], m_lvWLC[3], m_lvRAPD, m_lvRCD};
    const PFNLVCOMPARE compares[8] = {CListviewAPs::gCbCompare,           CListviewClients::gCbCompare,
                                      CListviewWLCControllers::gCbCompareItems, CListviewWLCNetworks::gCbCompareItems,
                                      CListviewWLCAPs::gCbCompareItems,       CListviewWLCClients::gCbCompareItems,
                                      CListviewRAPD::gCbCompare,              CListviewRCD::gCbCompare};
    char key[64], text[1024];
    for (const PaneKey& k : kPaneKeys) {
        if (!panes[k.slot])
            continue;
        snprintf(key, sizeof key, "ColSize%s", k.ending);
        GetPrivateProfileStringA(kSection, key, "", text, sizeof text, ini);
        // An empty text means that no widths were stored, and the pane keeps the ones it was
        // created with.
        if (*text)
            panes[k.slot]->SetColumnWidths(text);
    }
    for (const PaneKey& k : kPaneKeys) {
        CListview* pane = panes[k.slot];
        if (!pane)
            continue;
        snprintf(key, sizeof key, "SortCol%s", k.ending);
        int column = ReadInt(key, 1, ini);
        snprintf(key, sizeof key, "SortDir%s", k.ending);
        bool descending = ReadInt(key, 0, ini) != 0;
        // The pane is first sorted by the stored column. A stored descending direction takes a
        // second call on the same column with true as its last argument.
        pane->SortItems(compares[k.slot], column, false);
        if (descending)
            pane->SortItems(compares[k.slot], column, true);
    }
    m_wlcHorizontal = ReadInt("AdjustHorizontalWLC", 1, ini) ? 1 : 0;
    // Sizes ending in H belong to the horizontal arrangement, those ending in V to the vertical
    // one. Keeping both sets lets the user switch arrangements without losing the other's sizes.
    m_sizes.cwH = ReadInt("XSizeAdjustHWLCControllersList", 400, ini);
    m_sizes.cwV = ReadInt("XSizeAdjustVWLCControllersList", 340, ini);
    m_sizes.rhH = ReadInt("YSizeAdjustHWLCControllersList", 200, ini);
    m_sizes.rhV = ReadInt("YSizeAdjustVWLCControllersList", 200, ini);
    m_sizes.nwV = ReadInt("XSizeAdjustVWLCNetworksList", 110, ini);
    m_sizes.pwH = ReadInt("YSizeAdjustHWLCAPsList", 200, ini);
    if (!m_toolbarShown && m_hwndRebar)
        ShowWindow(m_hwndRebar, SW_HIDE);
    if (!m_statusShown && m_hwndStatus)
        ShowWindow(m_hwndStatus, SW_HIDE);
    ApplyLayout();
    if (IsTemporary())
        return false;
    return xUtilWindowPosRestore(Hwnd(), ini, kSection, nullptr, restoreMaximized ? 26 : 15);
}

void CWndZw::StoreSettings()
{
    // A temporary window must not overwrite the settings of the regular one.
    if (IsTemporary())
        return;
    const char* ini = m_iniPath;
    DWORD tray = m_tray ? m_tray->GetMode() : 0;
    WriteInt("ShowGroupsTree", m_treeShown, ini);
    WriteInt("ShowToolBar", m_toolbarShown ? 1 : 0, ini);
    WriteInt("ShowStatusBar", m_statusShown, ini);
    WriteInt("ShowTrayStatus", static_cast<int>(tray & ~4u), ini);
    RECT rc = {};
    // The width is measured on the tree window instead of being taken from m_treeWidth; the next
    // RestoreSettings loads it into that member.
    if (m_tree)
        GetWindowRect(m_tree->GetHwnd(), &rc);
    WriteInt("XSizeGroupsTree", rc.right - rc.left, ini);
    WriteInt("MarkRows", m_markRows, ini);
    WriteInt("FilterCaseSensitive", (m_finderOptions & 1) ? 1 : 0, ini);
    WriteInt("FilterLoose", (m_finderOptions & 2) ? 1 : 0, ini);
    WriteInt("AdjustHorizontal", m_apHorizontal, ini);
    // Only the size that belongs to the current arrangement is written. The key of the other one
    // keeps its earlier value.
    if (!m_apHorizontal)
        WriteInt("XSizeAPsList", m_sizes.aw, ini);
    else
        WriteInt("YSizeAPsList", m_sizes.ah, ini);

    CListview* panes[8] = {m_lvAPs, m_lvClients, m_lvWLC[0], m_lvWLC[1], m_lvWLC[2], m_lvWLC[3], m_lvRAPD, m_lvRCD};
    char key[64];
    for (const PaneKey& k : kPaneKeys) {
        if (!panes[k.slot])
            continue;
        snprintf(key, sizeof key, "ColSize%s", k.ending);
        // The returned text belongs to the caller and is released with free. A null result is
        // stored as an empty value, which RestoreSettings ignores.
        char* widths = panes[k.slot]->GetColumnWidths();
        WritePrivateProfileStringA(kSection, key, widths ? widths : "", ini);
        free(widths);
    }
    for (const PaneKey& k : kPaneKeys) {
        if (!panes[k.slot])
            continue;
        snprintf(key, sizeof key, "SortCol%s", k.ending);
        WriteInt(key, panes[k.slot]->GetSortColumn(), ini);
        snprintf(key, sizeof key, "SortDir%s", k.ending);
        WriteInt(key, panes[k.slot]->GetSortDirection() == 1 ? 1 : 0, ini);
    }
    WriteInt("AdjustHorizontalWLC", m_wlcHorizontal, ini);
    WriteInt("XSizeAdjustHWLCControllersList", m_sizes.cwH, ini);
    WriteInt("XSizeAdjustVWLCControllersList", m_sizes.cwV, ini);
    WriteInt("YSizeAdjustHWLCControllersList", m_sizes.rhH, ini);
    WriteInt("YSizeAdjustVWLCControllersList", m_sizes.rhV, ini);
    WriteInt("XSizeAdjustVWLCNetworksList", m_sizes.nwV, ini);
    WriteInt("YSizeAdjustHWLCAPsList", m_sizes.pwH, ini);

    char toolbar[257] = "", finder[257] = "", order[520];
    xUtilRebarGetBandLayout(m_hwndRebar, IDC_ZW_TOOLBAR, toolbar, sizeof toolbar);
    xUtilRebarGetBandLayout(m_hwndRebar, IDC_ZW_QUICKFINDER, finder, sizeof finder);
    // Joins both bands into the form ZwParseRebarOrder reads, with no leading semicolon when the
    // toolbar part is empty. Two texts of 256 characters, the semicolon and the terminator need
    // 514 of the 520 bytes.
    snprintf(order, sizeof order, "%s%s%s", toolbar, *toolbar ? ";" : "", finder);
    WritePrivateProfileStringA(kSection, "RebarOrder", order, ini);
    xUtilWindowPosStore(Hwnd(), ini, kSection, nullptr, (tray & (1 | 4)) ? 15 : 11);
}

// ---------------------------------------------------------------- creation

LRESULT CWndZw::OnMsg_WM_CREATE(CREATESTRUCTA*)
{
    // Builds the window from the outside in: tray icon, bars, status bar, panes. Returning -1
    // makes the window creation fail. A missing popup menu is merely traced, so later uses of
    // m_popupMenu test it for null.
    m_tray = new CZmTrayIcon(Hwnd(), m_instance, IDS_PRODUCT_NAME_WLAN, IDI_ZW_TRAY_FIRST, 3, true);
    m_popupMenu = xUtilLoadMenu(m_instance, MAKEINTRESOURCEA(IDM_POPUP_ZW));
    if (!m_popupMenu)
        XTRACE("CWndZw::OnMsg_WM_CREATE", "Can't load popup menu!");

    if (!CreateMainRebar(IDI_ZW_REBAR_BAND, &m_rebarImages))
        return -1;
    if (!CreateToolbar() || !CreateQuickFinder())
        return -1;
    CreateRebarBands();

    char text[256];
    m_hwndStatus = CreateChild(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, Hwnd(),
                               IDC_ZW_STATUSBAR, m_instance);
    xUtilLoadString(m_instance, IDS_PRODUCT_NAME_WLAN_SHORT, text, sizeof text);
    SendMessageA(m_hwndStatus, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(text));
    // CreateCaption gives this font to the pane captions, so the status bar must exist before
    // CreatePanes runs.
    m_statusFont = reinterpret_cast<HFONT>(SendMessageA(m_hwndStatus, WM_GETFONT, 0, 0));
    if (!CreatePanes())
        return -1;
    m_sourceRAPD = m_lvRAPD;
    m_sourceRCD = m_lvRCD;

    HMENU menu = GetMenu(Hwnd());
    ReplaceProductName(menu, IDM_ZW_ABOUT);
    ReplaceProductName(menu, IDM_ZW_MINIMIZE_TO_TRAY);
    if (m_popupMenu) {
        ReplaceProductName(m_popupMenu, IDM_ZW_TRAY_CLOSE);
        SetMenuDefaultItem(GetSubMenu(m_popupMenu, 0), IDM_ZW_SHOW, FALSE);
    }
    UpdateToolbar();
    SetFocus(m_tree->GetHwnd());
    // Posted so that the start-up runs from the message loop, after WM_CREATE has returned and the
    // window is complete.
    PostMessageA(Hwnd(), WM_APP_STARTUP, 0, 0);
    return 0;
}

bool CWndZw::CreateToolbar()
{
    TBBUTTON buttons[kButtonCount] = {};
    ToolbarButtonsFill(kButtons, kButtonCount, IDM_ZW_MARK_ROWS, buttons);
    ToolbarButtonsInit(buttons, kButtonCount, GetMenu(Hwnd()));
    return CreateMainToolbar(buttons, kButtonCount, IDC_ZW_TOOLBAR, WS_CLIPCHILDREN, IDI_ZW_TOOLBAR_FIRST,
                             &m_toolbarImages);
}

bool CWndZw::CreateQuickFinder()
{
    HWND edit = nullptr;
    if (!CreateFindBar(Hwnd(), IDC_ZW_QUICKFINDER, IDC_ZW_FINDER_EDIT, kQuickFinderHeight, &m_hwndSearchBar, &edit))
        return false;
    SendMessageA(edit, EM_LIMITTEXT, 1023, 0);
    m_finderBar = new CFindBarColours(Hwnd(), IDC_ZW_FINDER_EDIT);
    m_finderBar->Attach(m_hwndSearchBar);
    m_finderEdit = CIconEdit::Create(edit);
    // Without the icon wrapper the plain edit field stays usable, so a null result does not fail
    // the creation.
    if (m_finderEdit) {
        m_finderEdit->SetLeftButton(IDM_ZW_FINDER_OPTIONS, 20, IDI_ZW_FINDER_FIRST, IDI_ZW_FINDER_FIRST);
        m_finderEdit->SetRightButton1(IDM_ZW_FINDER_CLEAR, 20, 0, IDI_ZW_FINDER_FIRST + 2);
        char cue[128];
        xUtilLoadString(m_instance, IDS_ZW_FINDER_CUE, cue, sizeof cue);
        m_finderEdit->SetCueText(cue, false, true);
    }
    return true;
}

void CWndZw::CreateRebarBands()
{
    char order[512];
    // A missing key yields the complete default string. A key that is present but too short is
    // completed by ZwParseRebarOrder.
    GetPrivateProfileStringA(kSection, "RebarOrder", kDefaultRebarOrder, order, sizeof order, m_iniPath);
    ZmBandLayout toolbar, finder;
    ZwParseRebarOrder(order, &toolbar, &finder);
    InsertRebarBands(IDC_ZW_TOOLBAR, toolbar, IDC_ZW_QUICKFINDER, finder, RBBS_VARIABLEHEIGHT);
}

HWND CWndZw::CreateCaption(int id, UINT stringId)
{
    char text[128] = "";
    if (stringId)
        xUtilLoadString(m_instance, stringId, text, sizeof text);
    HWND caption = CreateChild(WS_EX_CLIENTEDGE, "Static", text, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE, Hwnd(),
                               id, m_instance);
    if (caption && m_statusFont)
        SendMessageA(caption, WM_SETFONT, reinterpret_cast<WPARAM>(m_statusFont), FALSE);
    return caption;
}

HWND CWndZw::CreateSplitter(int id)
{
    // A static control without SS_NOTIFY is transparent to hit testing, so the mouse messages over
    // a splitter reach the main window. OnMsg_WM_NCHITTEST and OnMsg_WM_LBUTTONDOWN depend on
    // that.
    return CreateChild(0, "Static", "", WS_CHILD | WS_VISIBLE, Hwnd(), id, m_instance);
}

// Creates the children that ApplyLayout places. The tree, access point and client panes must have
// a window or the creation fails; for the other children ChildWindow may return null and the
// layout skips them.
bool CWndZw::CreatePanes()
{
    HWND w = Hwnd();
    m_hwndCaptionBand = CreateChild(0, "Static", "", WS_CHILD | WS_VISIBLE, w, IDC_ZW_CAPTION_BAND, m_instance);
    m_hwndTreeCaption = CreateCaption(IDC_ZW_CAPTION_TREE, IDS_ZW_CAPTION_GROUPS);
    m_tree = new CTreeviewGroups(w, m_instance, IDC_ZW_TREE);
    if (!m_tree->GetHwnd())
        return false;
    m_treeImages = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 22, 0);
    // The strip is loaded as a DIB section to keep its exact colours, because the mask matches
    // pure magenta. ImageList_AddMasked copies the pixels, so the bitmap can be deleted at once.
    if (HBITMAP strip = static_cast<HBITMAP>(
            LoadImageA(m_instance, MAKEINTRESOURCEA(IDB_WLAN_IMAGES), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION))) {
        ImageList_AddMasked(m_treeImages, strip, RGB(255, 0, 255));
        DeleteObject(strip);
    }
    SendMessageA(m_tree->GetHwnd(), TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(m_treeImages));
    // This combo box is never made visible. LayoutInput measures its window height and uses it as
    // the height of the pane captions.
    m_hwndMeasure = CreateChild(0, WC_COMBOBOXEXA, "", WS_CHILD | CBS_DROPDOWN, w, IDC_ZW_MEASURE, m_instance);
    if (m_hwndMeasure)
        SetWindowPos(m_hwndMeasure, nullptr, 0, 0, 100, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    m_hwndAPCaption = CreateCaption(IDC_ZW_CAPTION_APS, IDS_ZW_CAPTION_APS);
    m_lvAPs = new CListviewAPs(w, m_instance, IDC_ZW_APS);
    m_hwndClientCaption = CreateCaption(IDC_ZW_CAPTION_CLIENTS, IDS_ZW_CAPTION_CLIENTS);
    m_lvClients = new CListviewClients(w, m_instance, IDC_ZW_CLIENTS);
    m_hwndRAPDCaption = CreateCaption(IDC_ZW_CAPTION_RAPD, IDS_ZW_CAPTION_RAPD);
    m_lvRAPD = new CListviewRAPD(w, m_instance, IDC_ZW_RAPD);
    m_hwndRCDCaption = CreateCaption(IDC_ZW_CAPTION_RCD, IDS_ZW_CAPTION_RCD);
    m_lvRCD = new CListviewRCD(w, m_instance, IDC_ZW_RCD);
    m_info = new CEdittextRDInfo(w, m_instance, IDC_ZW_RD_INFO);
    m_details = new CHTMLViewRDDetails(w, m_instance, IDC_ZW_RD_DETAILS);
    static const int kWlcCaptions[4] = {IDC_ZW_CAPTION_WLC, IDC_ZW_CAPTION_WLC_NETWORKS, IDC_ZW_CAPTION_WLC_APS,
                                        IDC_ZW_CAPTION_WLC_CLIENTS};
    static const int kWlcPanes[4] = {IDC_ZW_WLC, IDC_ZW_WLC_NETWORKS, IDC_ZW_WLC_APS, IDC_ZW_WLC_CLIENTS};
    // The pane index, 0 to 3, ties the caption windows, kLoadingCaption, m_lvWLC and the m_loading
    // counters together, so the order must be the same in each.
    for (int i = 0; i < 4; ++i)
        m_hwndWLCCaption[i] = CreateCaption(kWlcCaptions[i], kLoadingCaption[i]);
    m_lvWLC[0] = new CListviewWLCControllers(w, m_instance, kWlcPanes[0]);
    m_lvWLC[1] = new CListviewWLCNetworks(w, m_instance, kWlcPanes[1]);
    m_lvWLC[2] = new CListviewWLCAPs(w, m_instance, kWlcPanes[2]);
    m_lvWLC[3] = new CListviewWLCClients(w, m_instance, kWlcPanes[3]);
    m_hwndSplitTree = CreateSplitter(IDC_ZW_SPLIT_TREE);
    m_hwndSplitAP = CreateSplitter(IDC_ZW_SPLIT_AP);
    m_hwndSplitRD = CreateSplitter(IDC_ZW_SPLIT_RD);
    for (int i = 0; i < 4; ++i)
        m_hwndSplitWLC[i] = CreateSplitter(IDC_ZW_SPLIT_WLC + i);
    return m_lvAPs->GetHwnd() && m_lvClients->GetHwnd();
}

// Sets the button states from the selected tree group. It changes nothing before the toolbar and
// the tree exist.
void CWndZw::UpdateToolbar()
{
    if (!m_hwndToolbar || !m_tree)
        return;
    auto enable = [this](int command, bool on) {
        SendMessageA(m_hwndToolbar, TB_ENABLEBUTTON, command, MAKELONG(on ? TRUE : FALSE, 0));
    };
    enable(13017, true);
    HTREEITEM selected = TreeView_GetSelection(m_tree->GetHwnd());
    CGroupCommon* group = selected ? m_tree->GetGroup(selected) : nullptr;
    // Without a group, 13001 is switched off and the other group-dependent buttons keep their last
    // state.
    if (!group) {
        enable(13001, false);
        return;
    }
    SendMessageA(m_hwndToolbar, TB_CHECKBUTTON, IDM_ZW_MARK_ROWS, MAKELONG(m_markRows != 0, 0));
    int type = group->GetType();
    bool devices = type == GROUP_AP || type == GROUP_WLC;
    for (int command : {13000, 13046, 13047})
        enable(command, devices);
    enable(13072, true);
    // Also off while m_searchRunning is set, so a second search cannot be started from the
    // toolbar.
    enable(13002, devices && !m_searchRunning);
    // 13001 needs a selected row in the group's own device pane: the access point list for
    // GROUP_AP, the controller list for GROUP_WLC.
    CListview* pane = type == GROUP_AP ? static_cast<CListview*>(m_lvAPs) : type == GROUP_WLC ? m_lvWLC[0] : nullptr;
    enable(13001, devices && pane && pane->HasSelection());
}

void CWndZw::SetStatusBarParts()
{
    RECT rc;
    GetClientRect(m_hwndStatus, &rc);
    // The low word of the dialog base units is the average character width of the system font. The
    // first part takes 43 percent of the bar, but at least 25 such characters: with a width of 8,
    // a bar of 1000 pixels gives 430 and one of 400 gives 200. The -1 lets the second part run to
    // the right edge.
    int base = LOWORD(GetDialogBaseUnits());
    int first = rc.right * 43 / 100;
    int parts[2] = {first > 25 * base ? first : 25 * base, -1};
    SendMessageA(m_hwndStatus, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
}

// ---------------------------------------------------------------- layout and splitters

void CWndZw::SetWLCPanesShown(bool shown)
{
    m_wlcPanes = shown ? 1 : 0;
    ApplyLayout();
}

// Collects what ZwLayoutCompute needs, in client coordinates of the main window. A hidden or
// missing bar leaves its value at 0, so the panes take over its space.
ZwLayoutInput CWndZw::LayoutInput() const
{
    ZwLayoutInput in = {};
    RECT client = {};
    GetClientRect(Hwnd(), &client);
    in.width = client.right;
    in.height = client.bottom;
    RECT rc;
    if (m_toolbarShown && m_hwndRebar && GetWindowRect(m_hwndRebar, &rc)) {
        // GetWindowRect answers in screen coordinates; only the bottom edge is needed, converted
        // to the client area.
        POINT bottom = {rc.left, rc.bottom};
        ScreenToClient(Hwnd(), &bottom);
        in.rebarBottom = bottom.y;
    }
    if (m_statusShown && m_hwndStatus && GetWindowRect(m_hwndStatus, &rc))
        in.statusHeight = rc.bottom - rc.top;
    if (m_hwndMeasure && GetWindowRect(m_hwndMeasure, &rc))
        in.captionHeight = rc.bottom - rc.top;
    in.treeWidth = m_treeWidth;
    in.cx = GetSystemMetrics(SM_CXEDGE);
    in.cy = GetSystemMetrics(SM_CYEDGE);
    in.apHorizontal = m_apHorizontal != 0;
    in.wlcHorizontal = m_wlcHorizontal != 0;
    in.wlcShown = m_wlcPanes != 0;
    in.sizes = m_sizes;
    return in;
}

// Maps a layout index to its window, and so links the rectangles of ZwLayoutCompute to real
// children. Null is a valid answer for a pane not created yet. A new layout index needs a case
// here or it is never placed.
HWND CWndZw::ChildWindow(int child) const
{
    auto pane = [](const CControl* c) { return c ? c->GetHwnd() : nullptr; };
    switch (child) {
    case ZW_CAPTION_BAND: return m_hwndCaptionBand;
    case ZW_TREE_CAPTION: return m_hwndTreeCaption;
    case ZW_TREE: return pane(m_tree);
    case ZW_SPLIT_TREE: return m_hwndSplitTree;
    case ZW_RAPD_CAPTION: return m_hwndRAPDCaption;
    case ZW_RAPD: return pane(m_lvRAPD);
    case ZW_RCD_CAPTION: return m_hwndRCDCaption;
    case ZW_RCD: return pane(m_lvRCD);
    case ZW_RD_INFO: return pane(m_info);
    case ZW_SPLIT_RD: return m_hwndSplitRD;
    case ZW_RD_DETAILS: return m_details ? m_details->GetWndHwnd() : nullptr;
    case ZW_AP_CAPTION: return m_hwndAPCaption;
    case ZW_AP: return pane(m_lvAPs);
    case ZW_SPLIT_AP: return m_hwndSplitAP;
    case ZW_CLIENT_CAPTION: return m_hwndClientCaption;
    case ZW_CLIENT: return pane(m_lvClients);
    case ZW_WLC_CAPTION: return m_hwndWLCCaption[0];
    case ZW_WLC: return pane(m_lvWLC[0]);
    case ZW_NET_CAPTION: return m_hwndWLCCaption[1];
    case ZW_NET: return pane(m_lvWLC[1]);
    case ZW_SPLIT_WLC: return m_hwndSplitWLC[0];
    case ZW_SPLIT_NET: return m_hwndSplitWLC[1];
    case ZW_WLC_AP_CAPTION: return m_hwndWLCCaption[2];
    case ZW_WLC_AP: return pane(m_lvWLC[2]);
    case ZW_SPLIT_WLC_ROW: return m_hwndSplitWLC[2];
    case ZW_SPLIT_WLC_LAST: return m_hwndSplitWLC[3];
    case ZW_WLC_CLIENT_CAPTION: return m_hwndWLCCaption[3];
    case ZW_WLC_CLIENT: return pane(m_lvWLC[3]);
    default: return nullptr;
    }
}

void CWndZw::ApplyLayout()
{
    // WM_SIZE can arrive while the window is still being created; before the tree exists there is
    // nothing to lay out.
    if (!m_tree)
        return;
    // The bars resize themselves first, because LayoutInput measures their windows for the space
    // left to the panes.
    if (m_hwndRebar)
        SendMessageA(m_hwndRebar, WM_SIZE, 0, 0);
    if (m_hwndStatus) {
        SendMessageA(m_hwndStatus, WM_SIZE, 0, 0);
        if (m_statusShown)
            SetStatusBarParts();
    }
    ZwRect rects[ZW_CHILD_COUNT];
    ZwLayoutCompute(LayoutInput(), rects);
    for (int i = 0; i < ZW_CHILD_COUNT; ++i) {
        if (HWND child = ChildWindow(i)) {
            const ZwRect& r = rects[i];
            // In a small window a computed width or height can fall below zero; it is then set to
            // 0.
            SetWindowPos(child, nullptr, r.x, r.y, r.w > 0 ? r.w : 0, r.h > 0 ? r.h : 0,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
}

LRESULT CWndZw::OnMsg_WM_SIZE(WPARAM type, LPARAM size)
{
    ApplyLayout();
    return DefProc(WM_SIZE, type, size);
}

LRESULT CWndZw::OnMsg_WM_SIZING(WPARAM edge, RECT* rc)
{
    // The rectangle is corrected in place, and TRUE tells Windows to use the changed one.
    ZmSizingMinimumWidth(rc, edge, kMinimumWidth);
    return TRUE;
}

namespace {
bool InWindow(HWND window, POINT screen)
{
    RECT rc;
    return window && GetWindowRect(window, &rc) && PtInRect(&rc, screen);
}
}  // namespace

// Returns the splitter kind under a screen point, or -1. The tree splitter is tested first because
// it does not depend on the group.
int CWndZw::SplitterAt(POINT screen, int groupType, bool forCursor) const
{
    if (InWindow(m_hwndSplitTree, screen))
        return ZW_SPLITTER_TREE;
    // A hidden window still has a rectangle, so the position alone is not enough: the group type
    // decides which pane splitters may match.
    switch (groupType) {
    case GROUP_AP: return InWindow(m_hwndSplitAP, screen) ? ZW_SPLITTER_AP : -1;
    case GROUP_RAPD:
    case GROUP_RAPD_ALL:
    case GROUP_RCD:
    case GROUP_RCD_ALL: return InWindow(m_hwndSplitRD, screen) ? ZW_SPLITTER_RD : -1;
    case GROUP_WLC:
        // The kinds from ZW_SPLITTER_WLC on must be consecutive and in the order of
        // m_hwndSplitWLC: controllers, networks, row, last.
        for (int i = 0; i < 4; ++i)
            if (InWindow(m_hwndSplitWLC[i], screen))
                return ZW_SPLITTER_WLC + i;
        return -1;
    default: (void)forCursor; return -1;
    }
}

LRESULT CWndZw::OnMsg_WM_NCHITTEST(WPARAM wParam, LPARAM lParam)
{
    CGroupCommon* group = m_tree ? m_tree->GetGroup(nullptr) : nullptr;
    if (!group) {
        XTRACE("CWndZw::OnMsg_WM_NCHITTEST", "Missing group!");
        return DefProc(WM_NCHITTEST, wParam, lParam);
    }
    // WM_NCHITTEST carries screen coordinates, which SplitterAt expects. WM_LBUTTONDOWN carries
    // client coordinates and therefore converts first.
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    int kind = SplitterAt(pt, group->GetType(), true);
    LPCSTR cursor = IDC_ARROW;
    if (kind == ZW_SPLITTER_TREE || kind == ZW_SPLITTER_WLC || kind == ZW_SPLITTER_NET)
        cursor = IDC_SIZEWE;
    else if (kind == ZW_SPLITTER_AP)
        cursor = m_apHorizontal ? IDC_SIZENS : IDC_SIZEWE;
    else if (kind == ZW_SPLITTER_RD || kind == ZW_SPLITTER_WLC_ROW || kind == ZW_SPLITTER_WLC_LAST)
        cursor = IDC_SIZENS;
    // The window class has no cursor of its own, so this sets the arrow as well as the sizing
    // shapes.
    SetCursor(LoadCursorA(nullptr, cursor));
    return DefProc(WM_NCHITTEST, wParam, lParam);
}

LRESULT CWndZw::OnMsg_WM_LBUTTONDOWN(WPARAM wParam, LPARAM lParam)
{
    CGroupCommon* group = m_tree ? m_tree->GetGroup(nullptr) : nullptr;
    POINT client = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    POINT screen = client;
    ClientToScreen(Hwnd(), &screen);
    // The tree splitter is handled before the group check, so it can be dragged without a group.
    // MoveSplitter keeps m_treeWidth current, and the posted WM_SIZE lays the window out once more
    // after the drag.
    if (InWindow(m_hwndSplitTree, screen)) {
        bool made = MsgQueueBegin();
        TrackSplitter(ZW_SPLITTER_TREE, client);
        if (made)
            MsgQueueEnd();
        RECT rc;
        GetClientRect(Hwnd(), &rc);
        PostMessageA(Hwnd(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
        return 0;
    }
    if (!group) {
        XTRACE("CWndZw::OnMsg_WM_LBUTTONDOWN", "Missing group!");
        return DefProc(WM_LBUTTONDOWN, wParam, lParam);
    }
    int kind = SplitterAt(screen, group->GetType(), false);
    if (kind < 0)
        return DefProc(WM_LBUTTONDOWN, wParam, lParam);
    // MsgQueueBegin returns true only when this call made the queue. An outer operation that
    // already owns one must flush it itself, hence the test before MsgQueueEnd.
    bool made = MsgQueueBegin();
    TrackSplitter(kind, client);
    TakeSizeAfterDrag(kind);
    if (made)
        MsgQueueEnd();
    return 0;
}

// Replaces the sizes that MoveSplitter summed up by the extents the panes have on the screen, so
// the members agree with the layout. Kinds without a stored size, such as ZW_SPLITTER_RD, fall
// through to the default.
void CWndZw::TakeSizeAfterDrag(int kind)
{
    auto extent = [](const CControl* pane, bool width) {
        RECT rc = {};
        if (pane)
            GetWindowRect(pane->GetHwnd(), &rc);
        return width ? rc.right - rc.left : rc.bottom - rc.top;
    };
    switch (kind) {
    case ZW_SPLITTER_AP:
        if (m_apHorizontal)
            m_sizes.ah = extent(m_lvAPs, false);
        else
            m_sizes.aw = extent(m_lvAPs, true);
        break;
    // The arrangement picks the member, as in MoveSplitter; the two choices must match, or a drag
    // would change one size and read back another.
    case ZW_SPLITTER_WLC: (m_wlcHorizontal ? m_sizes.cwH : m_sizes.cwV) = extent(m_lvWLC[0], true); break;
    case ZW_SPLITTER_NET:
        if (!m_wlcHorizontal)
            m_sizes.nwV = extent(m_lvWLC[1], true);
        break;
    case ZW_SPLITTER_WLC_ROW:
        if (m_wlcHorizontal)
            m_sizes.rhH = extent(m_lvWLC[0], false);
        break;
    case ZW_SPLITTER_WLC_LAST:
        // The last splitter limits a different pane in each arrangement: the height of the access
        // point pane when horizontal, that of the controller pane when vertical.
        if (m_wlcHorizontal)
            m_sizes.pwH = extent(m_lvWLC[2], false);
        else
            m_sizes.rhV = extent(m_lvWLC[0], false);
        break;
    default: break;
    }
}

namespace {

// Panes before and after a splitter kind, and whether it moves left-right.
struct SplitterPanes {
    HWND splitter, before, after;
    bool horizontalMove;
};

}  // namespace

// Moves a splitter by d pixels, positive to the right or down. For most kinds it changes the
// stored size and lets ApplyLayout move the windows, so a drag and a restored setting follow the
// same path.
void CWndZw::MoveSplitter(int kind, int d)
{
    if (d == 0)
        return;
    switch (kind) {
    case ZW_SPLITTER_TREE: m_treeWidth += d; break;
    case ZW_SPLITTER_AP: (m_apHorizontal ? m_sizes.ah : m_sizes.aw) += d; break;
    case ZW_SPLITTER_WLC: (m_wlcHorizontal ? m_sizes.cwH : m_sizes.cwV) += d; break;
    case ZW_SPLITTER_NET: m_sizes.nwV += d; break;
    case ZW_SPLITTER_WLC_ROW: m_sizes.rhH += d; break;
    case ZW_SPLITTER_WLC_LAST: (m_wlcHorizontal ? m_sizes.pwH : m_sizes.rhV) += d; break;
    case ZW_SPLITTER_RD: {
        // both rogue panes and the details view, until the next layout
        RECT rc;
        for (CListview* pane : {static_cast<CListview*>(m_lvRAPD), static_cast<CListview*>(m_lvRCD)}) {
            if (!pane || !GetWindowRect(pane->GetHwnd(), &rc))
                continue;
            SetWindowPos(pane->GetHwnd(), nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top + d,
                         SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
        }
        for (HWND h : {m_hwndSplitRD, m_details ? m_details->GetWndHwnd() : nullptr}) {
            if (!h || !GetWindowRect(h, &rc))
                continue;
            POINT at = {rc.left, rc.top + d};
            ScreenToClient(Hwnd(), &at);
            // The splitter keeps its height while the details view gives up what the panes above
            // gained: at a height of 300 and d of 20 its top drops by 20, the height becomes 280
            // and the bottom edge stays put.
            int height = h == m_hwndSplitRD ? rc.bottom - rc.top : rc.bottom - rc.top - d;
            SetWindowPos(h, nullptr, at.x, at.y, rc.right - rc.left, height, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // Returns without ApplyLayout, which would put these windows back, since no stored size
        // knows about the move.
        return;
    }
    default: return;
    }
    ApplyLayout();
}

// Runs its own message loop from button press to release. With full window dragging the panes
// follow the mouse; otherwise an inverted outline moves and the panes change once at the end. The
// point pt is in client coordinates of the main window.
void CWndZw::TrackSplitter(int kind, POINT pt)
{
    SplitterPanes p = {};
    switch (kind) {
    case ZW_SPLITTER_TREE: p = {m_hwndSplitTree, m_tree->GetHwnd(), m_lvAPs->GetHwnd(), true}; break;
    case ZW_SPLITTER_AP: p = {m_hwndSplitAP, m_lvAPs->GetHwnd(), m_lvClients->GetHwnd(), !m_apHorizontal}; break;
    case ZW_SPLITTER_RD:
        p = {m_hwndSplitRD, m_lvRAPD->GetHwnd(), m_details ? m_details->GetWndHwnd() : nullptr, false};
        break;
    case ZW_SPLITTER_WLC: p = {m_hwndSplitWLC[0], m_lvWLC[0]->GetHwnd(), m_lvWLC[1]->GetHwnd(), true}; break;
    case ZW_SPLITTER_NET: p = {m_hwndSplitWLC[1], m_lvWLC[1]->GetHwnd(), m_lvWLC[2]->GetHwnd(), true}; break;
    case ZW_SPLITTER_WLC_ROW: p = {m_hwndSplitWLC[2], m_lvWLC[0]->GetHwnd(), m_lvWLC[2]->GetHwnd(), false}; break;
    case ZW_SPLITTER_WLC_LAST: p = {m_hwndSplitWLC[3], m_lvWLC[2]->GetHwnd(), m_lvWLC[3]->GetHwnd(), false}; break;
    default: return;
    }
    // Extent along the direction of movement: width for a left-right splitter, height for an
    // up-down one. ZwSplitterClamp takes both neighbours' extents to limit the position.
    auto extent = [&p](HWND pane) {
        RECT rc = {};
        if (pane)
            GetClientRect(pane, &rc);
        return p.horizontalMove ? rc.right : rc.bottom;
    };
    const int start = p.horizontalMove ? pt.x : pt.y;
    const int before = extent(p.before), after = extent(p.after);
    // Stays TRUE if the query fails, so the panes then follow the mouse.
    BOOL full = TRUE;
    SystemParametersInfoA(SPI_GETDRAGFULLWINDOWS, 0, &full, 0);

    HDC dc = nullptr;
    RECT outline = {};
    if (!full) {
        // The lock keeps the windows below from painting over the outline, and
        // DCX_LOCKWINDOWUPDATE allows drawing in spite of it. DCX_PARENTCLIP lets the outline
        // leave the splitter's own small area.
        LockWindowUpdate(Hwnd());
        dc = GetDCEx(p.splitter, nullptr, DCX_LOCKWINDOWUPDATE | DCX_PARENTCLIP);
        GetClientRect(p.splitter, &outline);
        if (dc) {
            SetROP2(dc, R2_NOT);
            InvertRect(dc, &outline);
        }
    }
    auto moveOutline = [&](int by) {
        if (!dc)
            return;
        // Inverting the same rectangle twice restores the pixels, so the first call erases the old
        // outline and the last draws the new one.
        InvertRect(dc, &outline);
        OffsetRect(&outline, p.horizontalMove ? by : 0, p.horizontalMove ? 0 : by);
        InvertRect(dc, &outline);
    };
    // With the capture, moves and the button release arrive even when the mouse is over another
    // window.
    SetCapture(Hwnd());
    RECT clip;
    GetClientRect(Hwnd(), &clip);
    // ClipCursor expects screen coordinates, so both corners of the client rectangle are
    // converted.
    MapWindowPoints(Hwnd(), nullptr, reinterpret_cast<POINT*>(&clip), 2);
    ClipCursor(&clip);

    int previous = start;
    auto position = [&](const MSG& m) {
        POINT at = {GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
        // Mouse coordinates are relative to the window the message is for; they are brought into
        // the main window's client area so that they compare with start.
        if (m.hwnd != Hwnd())
            MapWindowPoints(m.hwnd, Hwnd(), &at, 1);
        return ZwSplitterClamp(start, before, after, p.horizontalMove ? at.x : at.y);
    };
    // Undoes the drag. In full mode the panes have already moved by previous - start, so the
    // reverse distance is applied: start 200 and previous 260 give -60. In outline mode no pane
    // has moved and erasing the outline is enough.
    auto cancel = [&] {
        if (full)
            MoveSplitter(kind, start - previous);
        else if (dc)
            InvertRect(dc, &outline);
    };
    HWND window = Hwnd();
    MSG msg;
    bool done = false;
    while (!done) {
        // the program's end is passed on to the outer loop; the drag ends as cancelled
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) {
            cancel();
            if (got == 0)
                PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        switch (msg.message) {
        case WM_MOUSEMOVE: {
            int pos = position(msg);
            // Full mode applies just the step since the last message, because MoveSplitter adds to
            // the current size.
            if (full)
                MoveSplitter(kind, pos - previous);
            else
                moveOutline(pos - previous);
            previous = pos;
            break;
        }
        case WM_LBUTTONUP: {
            int pos = position(msg);
            // With start 200, previous 255 and a release at 260, full mode adds the missing 5,
            // while outline mode applies the whole 60 in one go.
            if (full) {
                MoveSplitter(kind, pos - previous);
            } else {
                if (dc)
                    InvertRect(dc, &outline);
                MoveSplitter(kind, pos - start);
            }
            StoreSettings();
            done = true;
            break;
        }
        // Escape arrives here as a character, because the default branch translates the key press
        // first. Other characters are dispatched normally.
        case WM_CHAR:
            if (msg.wParam == VK_ESCAPE) {
                cancel();
                done = true;
            } else {
                DispatchMessageA(&msg);
            }
            break;
        default:
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            break;
        }
        // another window took the mouse (a box, a menu, a switch to another program): the drag
        // ends as cancelled
        if (!done && IsWindow(window) && GetCapture() != window) {
            cancel();
            done = true;
        }
    }
    // Every way out of the loop passes here. The cursor clip and the update lock affect the whole
    // desktop, so leaving either in place would disturb other programs. The device context is
    // released before the lock is lifted.
    ClipCursor(nullptr);
    ReleaseCapture();
    if (!full) {
        if (dc)
            ReleaseDC(p.splitter, dc);
        LockWindowUpdate(nullptr);
    }
}

// ---------------------------------------------------------------- messages

LRESULT CWndZw::OnMsg_WM_ACTIVATE(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) != WA_INACTIVE) {
        // Gives the focus back to the child that had it at deactivation. If that window is gone or
        // was never recorded, the visible tree gets it, otherwise the access point list.
        HWND target = m_hwndFocus;
        if (!target || !IsWindow(target))
            target = m_tree && IsWindowVisible(m_tree->GetHwnd()) ? m_tree->GetHwnd() : m_lvAPs ? m_lvAPs->GetHwnd() : nullptr;
        if (target)
            SetFocus(target);
    } else {
        m_hwndFocus = GetFocus();
    }
    return DefProc(WM_ACTIVATE, wParam, lParam);
}

LRESULT CWndZw::OnMsg_WM_SYSCOMMAND(WPARAM wParam, LPARAM lParam)
{
    // Windows uses the low four bits of the command internally, so they are masked off. Mode bit 8
    // sends a minimised window to the tray and bit 4 records that it is hidden there; returning 0
    // skips the normal minimising.
    if ((wParam & 0xFFF0) == SC_MINIMIZE && m_tray && (m_tray->GetMode() & 8)) {
        m_tray->SetMode(m_tray->GetMode() | 4);
        ShowWindow(Hwnd(), SW_HIDE);
        StoreSettings();
        m_tray->Update(0);
        return 0;
    }
    return DefProc(WM_SYSCOMMAND, wParam, lParam);
}

LRESULT CWndZw::OnMsg_WM_SYSCOLORCHANGE(WPARAM wParam, LPARAM lParam)
{
    // Windows sends this message to top-level windows only, so the controls must get it from here.
    // The second loop reaches the remaining layout children and leaves out those already served.
    HWND targets[] = {m_hwndRebar, m_hwndToolbar, m_hwndStatus, m_hwndTreeCaption, m_hwndSplitTree, m_hwndSplitAP,
                      m_hwndSplitRD, m_hwndAPCaption, m_hwndClientCaption, m_hwndRAPDCaption, m_hwndRCDCaption};
    for (HWND h : targets)
        if (h)
            SendMessageA(h, WM_SYSCOLORCHANGE, wParam, lParam);
    for (int i = 0; i < ZW_CHILD_COUNT; ++i) {
        HWND h = ChildWindow(i);
        bool sent = false;
        for (HWND t : targets)
            sent = sent || t == h;
        if (h && !sent && h != m_hwndCaptionBand)
            SendMessageA(h, WM_SYSCOLORCHANGE, wParam, lParam);
    }
    return 0;
}

LRESULT CWndZw::OnMsg_WM_TIMER(WPARAM id, LPARAM lParam)
{
    switch (id) {
    case kTimerProgress: OnTimerProgress(); return 0;
    // The store timers share their ids with commands: OnMsg_WM_COMMAND hands such an id to
    // ScheduleStore, and the file is written here when the timer with that id fires.
    case TIMER_STORE_DEVICES: StoreInfoDevices(true); return 0;
    case TIMER_STORE_WLCS: StoreInfoWLCs(true); return 0;
    case TIMER_STORE_SCANNED_APS: StoreInfoScannedAP(true); return 0;
    case TIMER_STORE_SEEN_CLIENTS: StoreInfoSeenClients(true); return 0;
    default: return DefProc(WM_TIMER, id, lParam);
    }
}

LRESULT CWndZw::OnMsg_WM_COMMAND(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam);
    switch (id) {
    case IDM_ZW_SHOW:
        // Clears the hidden-in-tray bit before the window appears, so that the StoreSettings below
        // sees the shown state.
        if (m_tray && !IsWindowVisible(Hwnd())) {
            m_tray->SetMode(m_tray->GetMode() & ~4u);
            m_tray->Update(0);
        }
        ShowWindow(Hwnd(), IsIconic(Hwnd()) ? SW_RESTORE : SW_SHOW);
        SetForegroundWindow(Hwnd());
        StoreSettings();
        return 0;
    case IDM_ZW_SORT_CLIENTS:
        if (m_lvClients)
            m_lvClients->SortItems();
        return 0;
    case IDM_ZW_SORT_WLC_NETWORKS:
    case IDM_ZW_SORT_WLC_APS:
    case IDM_ZW_SORT_WLC_CLIENTS:
        // The three sort commands must have consecutive ids: networks give index 1, access points
        // 2 and clients 3. Index 0, the controller pane, is not reached here.
        if (auto* pane = static_cast<CListviewWLCRows*>(m_lvWLC[1 + id - IDM_ZW_SORT_WLC_NETWORKS]))
            pane->SortItems();
        return 0;
    case IDM_ZW_LOADING_WLC:
    case IDM_ZW_LOADING_WLC_NETWORKS:
    case IDM_ZW_LOADING_WLC_APS:
    case IDM_ZW_LOADING_WLC_CLIENTS: OnProgressCommand(id, lParam); return 0;
    case TIMER_STORE_DEVICES:
    case TIMER_STORE_WLCS:
    case TIMER_STORE_SCANNED_APS:
    case TIMER_STORE_SEEN_CLIENTS: ScheduleStore(id); return 0;
    case IDM_WLAN_RAPD_NEW:
    case IDM_WLAN_RCD_NEW:
    case IDM_WLAN_RAPD_CHECK_OWN:
    case IDM_WLAN_OWN_BSSID:
    case IDM_WLAN_RAPD_TO_NEW: return OnRogueCommand(id, lParam);
    case IDM_ZW_FINDER_FOCUS:
    case IDM_ZW_FINDER_OPTIONS:
    case IDM_ZW_FINDER_CLEAR:
    case IDC_ZW_FINDER_EDIT: return OnQuickFinderCommand(wParam, lParam);
    case IDM_ZW_REAPPLY_MARKS: ReapplyMarking(); return 0;
    case IDM_ZW_MARK_ROWS: ToggleMarkRows(); return 0;
    case IDM_ZW_SEL_CLIENTS:
    case IDM_ZW_SEL_APS:
    case IDM_ZW_SEL_RAPD:
    case IDM_ZW_SEL_RCD:
    case IDM_ZW_SEL_WLC:
    case IDM_ZW_SEL_WLC_NETWORKS:
    case IDM_ZW_SEL_WLC_APS:
    case IDM_ZW_SEL_WLC_CLIENTS: return OnPaneSelectionCommand(id, lParam);
    default: return OnCommandTable(wParam, lParam);
    }
}

LRESULT CWndZw::OnMsg_WM_APP_SORTTREEVIEW(LPARAM item)
{
    if (m_tree)
        m_tree->SortItems(CTreeviewGroups::gCbCompareItems, 0, 0, reinterpret_cast<HTREEITEM>(item));
    return 0;
}

LRESULT CWndZw::OnMsg_WM_APP_SENDEMAIL(WPARAM wParam, LPARAM lParam)
{
    auto* mail = reinterpret_cast<CMailRecord*>(wParam);
    if (!mail) {
        XTRACE("CWndZw::OnMsg_WM_APP_SENDEMAIL", "Missing message!");
        return 1;
    }
    char* text = reinterpret_cast<char*>(lParam);
    // The text came with the message and belongs to this handler, so it is copied before being
    // freed. A null text becomes an empty profile name.
    std::string profile = text ? text : "";
    xUtilFree(text);
    // the job deletes itself when its worker is done
    new CMAPISession(mail, profile.c_str(), 0);
    return 1;
}

LRESULT CWndZw::OnMsg_WM_APP_SENTEMAIL()
{
    // jobs delete themselves; a pointer from outside is never deleted here
    return 1;
}

// ---------------------------------------------------------------- device lists handed over

LRESULT CWndZw::OnMsg_WM_COPYDATA_ZW(HWND sender, const COPYDATASTRUCT* data)
{
    if (!data)
        return 0;
    // Other kinds of data are left to the common window's handler.
    if (data->dwData != COPYDATA_ADD_DEVICES)
        return OnMsg_WM_COPYDATA(sender, data);
    // the sender waits only for this call: keep a copy for later
    COPYDATASTRUCT* copy = static_cast<COPYDATASTRUCT*>(calloc(1, sizeof *copy));
    void* bytes = data->cbData ? malloc(data->cbData) : nullptr;
    // A list of 0 bytes is accepted and travels with a null buffer. A failed allocation, or a size
    // without data, is refused; free accepts the null pointers that may be among the two.
    if (!copy || (data->cbData && (!bytes || !data->lpData))) {
        free(copy);
        free(bytes);
        XTRACE("CWndZw::OnMsg_WM_COPYDATA", "Device list of %lu bytes not taken!", static_cast<unsigned long>(data->cbData));
        return 0;
    }
    if (data->cbData)
        memcpy(bytes, data->lpData, data->cbData);
    *copy = {data->dwData, data->cbData, bytes};
    // traced when it arrives; the devices may be added only after the start-up
    std::vector<const char*> lists;
    ReadAddDevicesData(bytes, data->cbData, &lists);
    for (const char* list : lists)
        XTRACE("CWndZw::OnMsg_WM_COPYDATA", "Info only: Device list received: %s", MaskedDeviceList(list).c_str());
    // A successful post hands both blocks over to the message: its handler takes them, or
    // xWlanDropQueuedMessage if the window is destroyed first. They are freed here only when the
    // post fails.
    if (!PostMessageA(Hwnd(), WM_APP_COPYDATA_ASYNCRON, 0, reinterpret_cast<LPARAM>(copy))) {
        free(bytes);
        free(copy);
    }
    return 0;
}

// ---------------------------------------------------------------- SNMP answers

CDevCommon* CWndZw::PacketDevice(const CIPAddressPort& address)
{
    // Both lists are searched with false before either is searched with true, so a controller
    // found in the first round wins over an access point found in the second. The device may carry
    // another address than the packet; the caller then updates it.
    CDevCommon* device = m_apDevices ? m_apDevices->Find(address, false) : nullptr;
    if (!device && m_wlcDevices)
        device = m_wlcDevices->Find(address, false);
    if (!device && m_apDevices)
        device = m_apDevices->Find(address, true);
    if (!device && m_wlcDevices)
        device = m_wlcDevices->Find(address, true);
    return device;
}

// Owns the packet in lParam and must free it once, unless it is passed on to a device's queue.
LRESULT CWndZw::OnMsg_WM_APP_REFRESH_SNMP_PACKET(WPARAM wParam, LPARAM lParam)
{
    SnmpPacket* packet = reinterpret_cast<SnmpPacket*>(lParam);
    if (!packet)
        return 0;
    CDevCommon* device = PacketDevice(packet->address);
    if (device) {
        if (device->GetAddress() != packet->address)
            device->SetAddress(packet->address);
        // A device with a message queue is busy, so the packet is kept there under the same
        // message and parameters. The queue now owns it, which is why this path returns without
        // freeing.
        if (device->HasMessageQueue()) {
            device->PushMessage(Hwnd(), WM_APP_REFRESH_SNMP_PACKET, wParam, lParam);
            return 0;
        }
        device->DispatchSnmpPacket(packet);
    }
    // Runs for an answer to a GET even when no device matched its address. The context list is
    // local to this block and freed again right away.
    if (packet->kind == SNMP_KIND_GET) {
        SnmpContextNode* contexts = nullptr;
        MonResultApplyAll(&contexts, packet);
        xSnmpContextListFree(contexts);
    }
    xSnmpPacketFree(packet);
    return 0;
}

// ---------------------------------------------------------------- modal operations

bool CWndZw::MsgQueueBegin()
{
    // False means that a queue already exists and belongs to an outer operation; the caller must
    // then not call MsgQueueEnd.
    if (m_msgQueue)
        return false;
    m_msgQueue = new CUtilMsgQ(xWlanDropQueuedMessage);
    return true;
}

void CWndZw::MsgQueueEnd()
{
    if (!m_msgQueue)
        return;
    // The member is cleared before the flush, so that a handler run by the flushed messages finds
    // no active queue and can start one of its own.
    CUtilMsgQ* queue = m_msgQueue;
    m_msgQueue = nullptr;
    queue->Flush();
    delete queue;
}

// ---------------------------------------------------------------- loading captions

void CWndZw::OnProgressCommand(UINT command, LPARAM start)
{
    SetProgress(command, start != 0);
}

void CWndZw::SetProgress(UINT command, bool start)
{
    // A command below the first loading id wraps around and becomes negative in the cast, so the
    // range check catches both ends.
    int pane = static_cast<int>(command - IDM_ZW_LOADING_WLC);
    if (pane < 0 || pane > 3)
        return;
    if (start) {
        // Checked before counting, so just the first load of all four panes starts the timer. The
        // delay of 0 shows the text almost at once; OnTimerProgress then slows the timer to 300
        // milliseconds.
        if (!m_loading[0] && !m_loading[1] && !m_loading[2] && !m_loading[3])
            SetTimer(Hwnd(), kTimerProgress, 0, nullptr);
        ++m_loading[pane];
        return;
    }
    // A stop without a matching start must not take the counter below zero, or the next real load
    // would never show.
    if (m_loading[pane] == 0) {
        XTRACE("CWndZw::SetProgress", "Counter are already 0!");
        return;
    }
    // Several loads can overlap in one pane, so the normal caption returns with the last stop. The
    // timer ends when none of the four panes is loading.
    if (--m_loading[pane] == 0) {
        char text[128];
        xUtilLoadString(m_instance, kLoadingCaption[pane], text, sizeof text);
        SetWindowTextA(m_hwndWLCCaption[pane], text);
        if (!m_loading[0] && !m_loading[1] && !m_loading[2] && !m_loading[3])
            KillTimer(Hwnd(), kTimerProgress);
    }
}

void CWndZw::AnimateLoadingText(char* text)
{
    size_t length = strlen(text);
    // The phase runs from 0 to 11 and blanks out 3, 2, 1 and 0 trailing characters for three steps
    // each; phase 4 gives 3 - 1 = 2. Blanks instead of a cut keep the text length constant. The
    // phase is shared, so two loading panes advance it twice per tick.
    size_t blanks = static_cast<size_t>(3 - m_loadingPhase / 3);
    for (size_t i = 0; i < blanks && i < length; ++i)
        text[length - 1 - i] = ' ';
    m_loadingPhase = m_loadingPhase >= 11 ? 0 : m_loadingPhase + 1;
}

void CWndZw::SetLoadingCaption(UINT command)
{
    int pane = static_cast<int>(command - IDM_ZW_LOADING_WLC);
    if (pane < 0 || pane > 3)
        return;
    // The combined text fits: 127 and 63 characters plus the terminator are 191 of 192 bytes.
    char caption[128], loading[64], text[192];
    xUtilLoadString(m_instance, kLoadingCaption[pane], caption, sizeof caption);
    xUtilLoadString(m_instance, IDS_ZW_LOADING, loading, sizeof loading);
    AnimateLoadingText(loading);
    snprintf(text, sizeof text, "%s%s", caption, loading);
    SetWindowTextA(m_hwndWLCCaption[pane], text);
}

void CWndZw::OnTimerProgress()
{
    bool any = false;
    for (int pane = 0; pane < 4; ++pane) {
        if (!m_loading[pane])
            continue;
        SetLoadingCaption(IDM_ZW_LOADING_WLC + pane);
        any = true;
    }
    // Setting a timer with the same id replaces the running one and so changes its interval.
    // SetProgress is what stops it.
    if (any)
        SetTimer(Hwnd(), kTimerProgress, 300, nullptr);
}

// ---------------------------------------------------------------- tree selection

void CWndZw::WriteSelectionGroupsTree()
{
    if (!m_tree)
        return;
    // The path is owned by the caller and freed below. Without a path an empty value is stored,
    // which replaces an older selection.
    char* path = m_tree->GetItemPath(TreeView_GetSelection(m_tree->GetHwnd()), false);
    WritePrivateProfileStringA(kSection, "SelectionGroupsTree", path ? path : "", m_iniPath);
    free(path);
}

void CWndZw::ReadSelectionGroupsTree()
{
    char path[1024];
    GetPrivateProfileStringA(kSection, "SelectionGroupsTree", "", path, sizeof path, m_iniPath);
    if (m_tree)
        m_tree->SelectItemByPath(path);
}

// Moves the old AlarmOnRAPD value to AlarmRAPDEmail: with AlarmOnRAPD=1 and no new key, the file
// ends up with AlarmRAPDEmail=1 and without the old key. A second run finds nothing to move.
void MigrateAlarmOptions(const char* iniPath)
{
    char value[64];
    // The character 1 as default marks a missing key, which an empty default could not tell from
    // an empty value. If the new key already has a value, it wins and the old one is left alone.
    if (GetPrivateProfileStringA("Options", "AlarmRAPDEmail", "\x01", value, sizeof value, iniPath) &&
        strcmp(value, "\x01") != 0)
        return;
    if (GetPrivateProfileStringA("Options", "AlarmOnRAPD", "\x01", value, sizeof value, iniPath) &&
        strcmp(value, "\x01") == 0)
        return;
    unsigned number = static_cast<unsigned>(GetPrivateProfileIntA("Options", "AlarmOnRAPD", 0, iniPath));
    // A null value deletes the key.
    WritePrivateProfileStringA("Options", "AlarmOnRAPD", nullptr, iniPath);
    char text[16];
    snprintf(text, sizeof text, "%u", number);
    WritePrivateProfileStringA("Options", "AlarmRAPDEmail", text, iniPath);
}

// ---------------------------------------------------------------- closing

LRESULT CWndZw::OnMsg_WM_CLOSE(WPARAM how)
{
    if (CloseDeferred(how))
        return 0;
    // the start-up restores the devices with modal probes: the close waits until they are back,
    // so that it neither writes a half restored tree nor ends the window under the restore
    if (m_startupPending) {
        // The result is not needed: either way m_msgQueue exists afterwards. The close keeps its
        // how value and is delivered again when the queue is flushed.
        MsgQueueBegin();
        m_msgQueue->Post(Hwnd(), WM_CLOSE, how, 0);
        return 0;
    }
    if (!IsTemporary()) {
        // With 0 the user is asked and may cancel; other values close without a question, and 2
        // also skips the storing. The modal scope ends with this block, before anything is saved.
        if (how == 0) {
            CModalScope modal(Hwnd());
            if (!AskForExit())
                return 0;
        }
        if (how != 2) {
            WritePrivateProfileStringA("Common", "Running", nullptr, m_iniPath);
            HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
            StoreSettings();
            StoreStateFilesAtEnd();
            SetCursor(previous ? previous : LoadCursorA(nullptr, IDC_ARROW));
        }
    }
    // StoreSettings reads the tray mode, so the icon goes after it, and before DefProc destroys
    // the window. The null pointer keeps the destructor from deleting it again.
    delete m_tray;
    m_tray = nullptr;
    return DefProc(WM_CLOSE, how, 0);
}

LRESULT CWndZw::OnMsg_WM_QUERYENDSESSION(WPARAM wParam, LPARAM lParam)
{
    g_zwSessionEnding = true;
    // Saves at the query, without asking the user, since the session may end soon afterwards. The
    // "Reboot" entry records that the program ended this way.
    if (!IsTemporary()) {
        WritePrivateProfileStringA("Common", "Reboot", "1", m_iniPath);
        StoreSettings();
        // during the start-up the files still hold what is being restored
        if (!m_startupPending)
            StoreStateFilesAtEnd();
    }
    return DefProc(WM_QUERYENDSESSION, wParam, lParam);
}

// Called from WM_DESTROY and again from the destructor, which covers a window that was never
// created. Each pointer is cleared after its delete, so the second call finds nothing left.
void CWndZw::DeleteDataLists()
{
    DeleteWLCLists();
    delete m_rogue.scannedAPs;
    delete m_rogue.ownBSSIDs;
    delete m_rogue.seenClients;
    m_rogue = {};
    if (m_wlcDevices) {
        m_wlcDevices->Clear();
        delete m_wlcDevices;
        m_wlcDevices = nullptr;
    }
    delete m_clients;
    m_clients = nullptr;
    if (m_apDevices) {
        m_apDevices->Clear();
        delete m_apDevices;
        m_apDevices = nullptr;
        // Pointed to the list just deleted, so it is cleared along with its owner.
        m_devices = nullptr;
    }
}

LRESULT CWndZw::OnMsg_WM_DESTROY_ZW()
{
    // what the deferred queue and the message queue still hold for the window goes with it
    delete m_msgQueue;
    m_msgQueue = nullptr;
    MSG pending;
    // These two kinds are taken out of the queue one by one because their parameters may own
    // memory, which xWlanDropQueuedMessage releases. Windows would discard the messages without
    // freeing it.
    for (UINT kind : {static_cast<UINT>(WM_APP_COPYDATA_ASYNCRON), static_cast<UINT>(WM_COMMAND)})
        while (PeekMessageA(&pending, Hwnd(), kind, kind, PM_REMOVE))
            xWlanDropQueuedMessage(pending.message, pending.wParam, pending.lParam);
    delete m_restoreTimer;
    m_restoreTimer = nullptr;
    KillTimer(Hwnd(), kTimerProgress);
    if (m_tree && m_tree->GetHwnd()) {
        // the folders and their members go with their items, before the devices
        TreeView_DeleteAllItems(m_tree->GetHwnd());
        DestroyWindow(m_tree->GetHwnd());
    }
    if (m_popupMenu)
        DestroyMenu(m_popupMenu);
    m_popupMenu = nullptr;
    DeleteDataLists();
    OnMsg_WM_DESTROY();
    // Refresh messages still waiting could refer to devices deleted above, so they are removed
    // before the window is gone.
    PurgeDeviceMessages(Hwnd(), nullptr, nullptr, WM_APP_REFRESH_DEVICE);
    PurgeDeviceMessages(Hwnd(), nullptr, nullptr, WM_APP_REFRESH_SNMP_PACKET);
    return DefProc(WM_DESTROY, 0, 0);
}
