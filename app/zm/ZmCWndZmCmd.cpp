// Commands of the main window of the main edition: the command table, the menu states,
// the toolbar state, collapse and expand of all devices, the tree filter and the about box.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "app/common/ZmOptions.h"
#include "app/common/ZmProcess.h"
#include "app/zm/ZmCWndZm.h"
#include "app/zm/ZmCWndZmCmd_res.h"
#include "app/zm/ZmCWndZm_res.h"
#include "app/zm/ZmFlows.h"
#include "app/zm/ZmLaunch.h"
#include "app/zm/ZmMenus.h"
#include "app/zm/ZmOrder.h"
#include "app/zm/ZmTray.h"
#include "source/zmobjdev.h"
#include "source/zmplugin_entry.h"
#include "util/CTreeSearch.h"
#include "util/CWinHelp.h"
#include "util/CompositeControls.h"
#include "util/uabout.h"
#include "util/umisc.h"
#include "util/uresource.h"
#include "util/utrace.h"
#include "views/zmplugin.h"

// Commands from menus, toolbar and posted messages are looked up by id in one table of id ranges
// and run by static handlers working directly on the window's private members. Tray flags, detail
// mask and toolbar visibility live in the extra window bytes; a handler changes the slot first and
// stores the settings afterwards. The toolbar buttons hold whether collapse and expand are
// available, and an opening menu copies that. The view buttons go the other way and copy their
// state from the device menu, which must therefore be filled first. Filter reruns are posted, so
// they start after the handler that asked for them has returned.
UTIL_TRACE_MODULE("ZmCWndZmCmd.cpp", "Skyra")

namespace {

// Room for 1024 characters and the terminating null; GetWindowTextA cuts longer text to fit.
const int kSearchTextSize = 1025;
const UINT kHelpContents = 1;   // the help's table of contents
const LPARAM kButtonReleased = 514;  // WM_LBUTTONUP of the search field's left button

// Bits of ZM_SLOT_TRAY_FLAGS. They are combined in one slot, so a handler must change its own bit
// and keep the others.
enum : UINT {
    TRAY_STATUS_ICON = 1,
    TRAY_NO_BALLOONS = 2,
    TRAY_HIDDEN = 4,
    TRAY_MINIMIZE = 8,
};

// Without a toolbar the answer is false, so the menu entries that copy a button's state are then
// grayed.
bool ButtonEnabled(HWND toolbar, int command)
{
    return toolbar && SendMessageA(toolbar, TB_ISBUTTONENABLED, command, 0) != 0;
}

void EnableButton(HWND toolbar, int command, bool enable)
{
    if (toolbar)
        SendMessageA(toolbar, TB_ENABLEBUTTON, command, MAKELONG(enable ? TRUE : FALSE, 0));
}

// A command is looked for in the submenus too, and one that the menu lacks is ignored. WM_INITMENU
// relies on this when it applies one list of commands to two different menus.
void Gray(HMENU menu, UINT command, bool gray)
{
    EnableMenuItem(menu, command, MF_BYCOMMAND | (gray ? MF_GRAYED : MF_ENABLED));
}

void Check(HMENU menu, UINT command, bool check)
{
    CheckMenuItem(menu, command, MF_BYCOMMAND | (check ? MF_CHECKED : MF_UNCHECKED));
}

// Null for a device without root items; the helpers below accept that as a collapsed root with
// nothing to change.
HTREEITEM RootNode(const ObjDevice* device)
{
    return device->rootItems ? static_cast<HTREEITEM>(device->rootItems->treeNode) : nullptr;
}

bool NodeExpanded(HWND tree, HTREEITEM node)
{
    // The tree may return further state bits besides the one asked for, so the result is masked
    // again.
    return node && (TreeView_GetItemState(tree, node, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

// Expands or collapses a device's root node and keeps its item's flag.
void SetRootExpanded(HWND tree, ObjDevice* device, bool expand)
{
    HTREEITEM node = RootNode(device);
    if (!node)
        return;
    TreeView_Expand(tree, node, expand ? TVE_EXPAND : TVE_COLLAPSE);
    // The flag follows the wish and not the tree's answer, so it is set even when the root has no
    // children to expand.
    device->rootItems->expanded = expand ? 1 : 0;
}

}  // namespace

// The handlers of the command table; each gets the window and the command's parameters.
class CZmCommands {
public:
    typedef LRESULT (*Handler)(CWndZm& w, WPARAM wParam, LPARAM lParam);
    struct Entry {
        // Both ends of the range belong to it; a single command has the same id twice.
        UINT first;
        UINT last;
        Handler handler;
        // The default procedure runs after the handler, and its result is dropped in favour of the
        // handler's.
        bool alsoDefault;  // the default procedure sees the command too
    };
    static const Entry* Find(UINT id);
    static void ArmSaveAndFilter(CWndZm& w);
    static void CollapseOrExpandAll(CWndZm& w, bool expand);
    static void SetCue(CWndZm& w, unsigned stringId, int position, int count, bool right);
    static void StepMatch(CWndZm& w, bool forward);
    // The edit is a child of the search bar, not of the main window, and is looked up anew at each
    // call. The result is null while the bar or the field does not exist.
    static HWND SearchEdit(const CWndZm& w) { return GetDlgItem(w.m_hwndSearchBar, IDC_ZM_SEARCH_EDIT); }
    static void SetTrayFlags(CWndZm& w, LONG_PTR flags) { ZmSetSlot(w.Hwnd(), ZM_SLOT_TRAY_FLAGS, flags); }
    static LONG_PTR TrayFlags(const CWndZm& w) { return ZmGetSlot(w.Hwnd(), ZM_SLOT_TRAY_FLAGS); }
    // A device view through the plug-in dispatcher, for the selected device or none.
    static LRESULT View(CWndZm& w, WPARAM wParam, LPARAM);

    static LRESULT RefreshAll(CWndZm& w, WPARAM, LPARAM)
    {
        // A rescan already under way makes the command do nothing, and then neither the save nor
        // the filter is started.
        if (w.m_rescanRunning)
            return 0;
        xRescanAllDevices(w.Hwnd(), w.m_firstDevice);
        ArmSaveAndFilter(w);
        return 0;
    }
    static LRESULT Properties(CWndZm& w, WPARAM, LPARAM)
    {
        // WM_INITMENU grays the command by the same query, but a command can also arrive without
        // the menu having been opened, so null is tested again.
        ObjDevice* device = xGetSelectedDevice(w.m_hwndTree, true);
        if (device && xEditDevice(w.Hwnd(), w.m_hwndTree, device))
            w.m_devFile->StoreInfoDevices(false);
        return 0;
    }
    static LRESULT Options(CWndZm& w, WPARAM, LPARAM)
    {
        xDlgOptionsSheet(w.Hwnd());
        return 0;
    }
    static LRESULT HelpTopics(CWndZm& w, WPARAM, LPARAM)
    {
        if (!xSkyraHelp().Show(w.Hwnd(), kHelpContents, 0))
            xUtilMessageBox(w.Hwnd(), MAKEINTRESOURCEA(IDS_HELP_FAILED), nullptr, MB_OK, IDI_ERROR);
        return 0;
    }
    static LRESULT Show(CWndZm& w, WPARAM, LPARAM)
    {
        w.OnShowMainWindow();
        return 0;
    }
    static LRESULT SearchFocus(CWndZm& w, WPARAM, LPARAM)
    {
        HWND edit = SearchEdit(w);
        SetFocus(edit);
        // The range 0 to -1 selects the whole text, so that typing replaces the old search.
        SendMessageA(edit, EM_SETSEL, 0, -1);
        return 0;
    }
    static LRESULT SearchOptions(CWndZm& w, WPARAM, LPARAM lParam);
    static LRESULT SearchClear(CWndZm& w, WPARAM, LPARAM)
    {
        // The tree is restored while the field still holds the search text; the field is emptied
        // only afterwards.
        if (w.m_treeSearch)
            w.m_treeSearch->RestoreTree(false);
        HWND edit = SearchEdit(w);
        SetWindowTextA(edit, "");
        SetFocus(edit);
        return 0;
    }
    static LRESULT SearchStep(CWndZm& w, WPARAM wParam, LPARAM)
    {
        StepMatch(w, LOWORD(wParam) == IDM_SEARCH_NEXT);
        return 0;
    }
    static LRESULT Copy(CWndZm& w, WPARAM, LPARAM)
    {
        xCopySelectedItemText2Clipboard(w.m_hwndTree);
        return 0;
    }
    static LRESULT SaveLater(CWndZm& w, WPARAM, LPARAM)
    {
        w.m_devFile->StoreInfoDevices(false);
        return 0;
    }
    static LRESULT Refresh(CWndZm& w, WPARAM, LPARAM);
    static LRESULT Exit(CWndZm& w, WPARAM, LPARAM)
    {
        // Closing is posted, not sent: the command dispatcher still uses the window object after
        // the handler returns. The 0 in wParam reaches OnMsg_WM_CLOSE as its way of closing; the
        // tray's command passes 1 there.
        PostMessageA(w.Hwnd(), WM_CLOSE, 0, 0);
        return 0;
    }
    static LRESULT TrayRemove(CWndZm& w, WPARAM, LPARAM)
    {
        // Both bits go together, because without the status icon the user could not bring a hidden
        // window back. For example, flags 13 (1 + 4 + 8) become 8, which keeps only minimising to
        // the tray. The tray update gets nothing but the window, so the slot must be written
        // before it.
        SetTrayFlags(w, TrayFlags(w) & ~(TRAY_STATUS_ICON | TRAY_HIDDEN));
        xUpdateTrayStatus(w.Hwnd());
        // A window hidden until now is shown at once along with the plug-in windows; a visible one
        // is left as it is.
        if (!IsWindowVisible(w.Hwnd())) {
            xPluginWindowsShowAll(w.Hwnd());
            ShowWindow(w.Hwnd(), SW_SHOW);
            SetForegroundWindow(w.Hwnd());
        }
        w.StoreSettings();
        return 0;
    }
    static LRESULT TrayClose(CWndZm& w, WPARAM, LPARAM)
    {
        PostMessageA(w.Hwnd(), WM_CLOSE, 1, 0);
        return 0;
    }
    static LRESULT AlwaysOnTop(CWndZm& w, WPARAM, LPARAM)
    {
        // The window's own style bit is the only record of this state here, and WM_INITMENU reads
        // the same bit for the check mark. The zero position and size below are ignored because of
        // the two SWP flags.
        bool topmost = (GetWindowLongPtrA(w.Hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        SetWindowPos(w.Hwnd(), topmost ? HWND_NOTOPMOST : HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return 0;
    }
    static LRESULT TrayStatus(CWndZm& w, WPARAM, LPARAM)
    {
        SetTrayFlags(w, TrayFlags(w) ^ TRAY_STATUS_ICON);
        xUpdateTrayStatus(w.Hwnd());
        w.StoreSettings();
        return 0;
    }
    static LRESULT Toolbar(CWndZm& w, WPARAM, LPARAM)
    {
        // This is the new state, the reverse of the slot. Slot and m_toolbarShown are set together
        // and must stay equal.
        bool shown = ZmGetSlot(w.Hwnd(), ZM_SLOT_TOOLBAR_SHOWN) == 0;
        ZmSetSlot(w.Hwnd(), ZM_SLOT_TOOLBAR_SHOWN, shown ? 1 : 0);
        w.m_toolbarShown = shown;
        for (HWND bar : {w.m_hwndRebar, w.m_hwndToolbar, w.m_hwndSearchBar})
            ShowWindow(bar, shown ? SW_SHOW : SW_HIDE);
        // The layout is done again after the bars have changed their visibility, so that the tree
        // can take or give up their space.
        w.OnMsg_WM_SIZE();
        if (shown)
            w.UpdateToolbar();
        w.StoreSettings();
        return 0;
    }
    static LRESULT TrayHideTips(CWndZm& w, WPARAM, LPARAM)
    {
        SetTrayFlags(w, TrayFlags(w) ^ TRAY_NO_BALLOONS);
        w.StoreSettings();
        return 0;
    }
    static LRESULT Details(CWndZm& w, WPARAM wParam, LPARAM)
    {
        static const LONG_PTR kBits[] = {1, 2, 4};
        // The command's distance from the first id of the range picks the bit, so the ids must
        // stay consecutive in the order errors, diagnostics, system information. With mask 5 the
        // diagnostics command is index 1 and gives 5 ^ 2 = 7; the same command again gives 5.
        LONG_PTR mask = ZmGetSlot(w.Hwnd(), ZM_SLOT_DETAILS_MASK) ^ kBits[LOWORD(wParam) - IDM_DETAILS_ERRORS];
        ZmSetSlot(w.Hwnd(), ZM_SLOT_DETAILS_MASK, mask);
        // The new mask is handed over before the devices are refreshed, so that the refresh can
        // already use it.
        xSetDevicesDetailsMask(w.Hwnd(), static_cast<uint32_t>(mask));
        RefreshAllDevices(w.m_hwndTree, w.m_firstDevice);
        w.StoreSettings();
        return 0;
    }
    static LRESULT About(CWndZm& w, WPARAM, LPARAM);
    // One id serves the field's notifications and the window's own queries. EN_CHANGE in the high
    // word runs the filter whatever lParam holds; with a zero high word lParam selects run (1),
    // has matches (2) or active (3). Other notifications of the field return 0.
    static LRESULT Filter(CWndZm& w, WPARAM wParam, LPARAM lParam)
    {
        if (HIWORD(wParam) == EN_CHANGE || (HIWORD(wParam) == 0 && lParam == 1)) {
            w.RunFilter();
            return 0;
        }
        if (HIWORD(wParam) == 0 && lParam == 2)
            return w.m_filterHasMatches;
        if (HIWORD(wParam) == 0 && lParam == 3)
            return w.m_filterActive;
        return 0;
    }
    static LRESULT AddDevice(CWndZm& w, WPARAM, LPARAM)
    {
        if (xAddDevice(w.Hwnd(), w.m_hwndTree, w.m_hwndToolbar))
            ArmSaveAndFilter(w);
        return 0;
    }
    static LRESULT DeleteDevice(CWndZm& w, WPARAM, LPARAM)
    {
        if (xDeleteSelectedDevice(w.Hwnd(), w.m_hwndTree))
            ArmSaveAndFilter(w);
        // The tray status is brought up to date even when nothing was deleted.
        xUpdateTrayStatus(w.Hwnd());
        // An emptied tree has no selected device left, so the toolbar is updated here to disable
        // the buttons that need one.
        if (!TreeView_GetCount(w.m_hwndTree))
            w.UpdateToolbar();
        return 0;
    }
    static LRESULT FindDevices(CWndZm& w, WPARAM, LPARAM)
    {
        if (!w.m_searchRunning)
            w.SearchStart(3);
        return 0;
    }
    static LRESULT CollapseOrExpand(CWndZm& w, WPARAM wParam, LPARAM)
    {
        CollapseOrExpandAll(w, LOWORD(wParam) == IDM_EXPAND_DEVICES);
        return 0;
    }
    static LRESULT MinimizeAll(CWndZm& w, WPARAM, LPARAM)
    {
        // The hidden bit is set before the tray update and before the settings are stored, so both
        // see it. OnShowMainWindow clears it again.
        SetTrayFlags(w, TrayFlags(w) | TRAY_HIDDEN);
        ShowWindow(w.Hwnd(), SW_HIDE);
        xPluginWindowsHideAll(w.Hwnd());
        w.StoreSettings();
        xUpdateTrayStatus(w.Hwnd());
        return 0;
    }
    static LRESULT MinimizeToTray(CWndZm& w, WPARAM, LPARAM)
    {
        SetTrayFlags(w, TrayFlags(w) ^ TRAY_MINIMIZE);
        w.StoreSettings();
        return 0;
    }
    static LRESULT Monitor(CWndZm& w, WPARAM wParam, LPARAM lParam)
    {
        return w.OnMsgWmCommand_IDM_MONITOR(LOWORD(wParam), lParam);
    }
    static LRESULT StartConfig(CWndZm& w, WPARAM, LPARAM)
    {
        StartConfigProgram(w.Hwnd(), nullptr);
        return 0;
    }
    // The trace program does not take a trace text; the command's lParam has none to give.
    static LRESULT TraceDevice(CWndZm& w, WPARAM, LPARAM)
    {
        ObjDevice* device = w.SelectedDevice();
        // With no selection the head of the device list is used, which is null for an empty list.
        StartTraceAnalysis(w.Hwnd(), nullptr, device ? device : w.m_firstDevice);
        return 0;
    }
    static LRESULT Trace(CWndZm& w, WPARAM, LPARAM)
    {
        StartTraceAnalysis(w.Hwnd(), nullptr, nullptr);
        return 0;
    }
    static LRESULT ConfigDevice(CWndZm& w, WPARAM, LPARAM)
    {
        StartConfigProgram(w.Hwnd(), w.SelectedDevice());
        return 0;
    }
    static LRESULT MenuAction(CWndZm& w, WPARAM wParam, LPARAM)
    {
        // The table marks this handler's commands for the default procedure as well, so that runs
        // after the action done here.
        xDoContextMenuAction(w.Hwnd(), GetMenu(w.Hwnd()), w.m_contextMenu, LOWORD(wParam),
                             xGetSelectedItem(w.m_hwndTree));
        // Posted, so that the device file is scheduled for saving only after both this action and
        // the default procedure are done.
        PostMessageA(w.Hwnd(), WM_COMMAND, IDM_STORE_DEVICES, 0);
        return 0;
    }
};

namespace {

// The first row whose range holds the id wins, so a new row must not fall into the range of an
// earlier one. A range also catches ids between its ends that have no name here, and its first id
// must not be greater than its last. Rows that use View also need a row in kViews.
const CZmCommands::Entry kCommands[] = {
    {IDM_REFRESH_ALL, IDM_REFRESH_ALL, CZmCommands::RefreshAll, false},
    {IDM_PROPERTIES, IDM_PROPERTIES, CZmCommands::Properties, false},
    {IDM_OPTIONS, IDM_OPTIONS, CZmCommands::Options, false},
    {IDM_HELP_TOPICS, IDM_HELP_TOPICS, CZmCommands::HelpTopics, false},
    {IDM_SHOW_MAIN_WINDOW, IDM_SHOW_MAIN_WINDOW, CZmCommands::Show, false},
    {IDM_SEARCH_FOCUS, IDM_SEARCH_FOCUS, CZmCommands::SearchFocus, false},
    {IDM_SEARCH_OPTIONS, IDM_SEARCH_OPTIONS, CZmCommands::SearchOptions, false},
    {IDM_SEARCH_CLEAR, IDM_SEARCH_CLEAR, CZmCommands::SearchClear, false},
    {IDM_SEARCH_NEXT, IDM_SEARCH_PREVIOUS, CZmCommands::SearchStep, false},
    {IDM_COPY, IDM_COPY, CZmCommands::Copy, false},
    {IDM_STORE_DEVICES, IDM_STORE_DEVICES, CZmCommands::SaveLater, false},
    {IDM_REFRESH, IDM_REFRESH, CZmCommands::Refresh, false},
    {IDM_EXIT, IDM_EXIT, CZmCommands::Exit, false},
    {IDM_TRAY_REMOVE, IDM_TRAY_REMOVE, CZmCommands::TrayRemove, false},
    {IDM_TRAY_CLOSE, IDM_TRAY_CLOSE, CZmCommands::TrayClose, false},
    {IDM_ALWAYS_ON_TOP, IDM_ALWAYS_ON_TOP, CZmCommands::AlwaysOnTop, false},
    {IDM_TRAY_STATUS, IDM_TRAY_STATUS, CZmCommands::TrayStatus, false},
    {IDM_TOOLBAR, IDM_TOOLBAR, CZmCommands::Toolbar, false},
    {IDM_TRAY_HIDE_TIPS, IDM_TRAY_HIDE_TIPS, CZmCommands::TrayHideTips, false},
    {IDM_DETAILS_ERRORS, IDM_DETAILS_SYSTEM, CZmCommands::Details, true},
    {IDM_OPEN_ACCOUNTING, IDM_OPEN_ACCOUNTING, CZmCommands::View, false},
    {IDM_ABOUT, IDM_ABOUT, CZmCommands::About, false},
    {IDM_OPEN_DEVICE_LOG, IDM_OPEN_DEVICE_LOG, CZmCommands::View, false},
    {IDC_ZM_SEARCH_EDIT, IDC_ZM_SEARCH_EDIT, CZmCommands::Filter, false},
    {IDM_ADD_DEVICE, IDM_ADD_DEVICE, CZmCommands::AddDevice, false},
    {IDM_DELETE_DEVICE, IDM_DELETE_DEVICE, CZmCommands::DeleteDevice, false},
    {IDM_FIND_DEVICES, IDM_FIND_DEVICES, CZmCommands::FindDevices, false},
    {IDM_COLLAPSE_DEVICES, IDM_EXPAND_DEVICES, CZmCommands::CollapseOrExpand, false},
    {IDM_ZM_MINIMIZE_ALL, IDM_ZM_MINIMIZE_ALL, CZmCommands::MinimizeAll, false},
    {IDM_MINIMIZE_TO_TRAY, IDM_MINIMIZE_TO_TRAY, CZmCommands::MinimizeToTray, false},
    {IDM_START_MAIN, IDM_START_WLAN_TEMP_DEVICE, CZmCommands::Monitor, false},
    {IDM_START_CONFIG, IDM_START_CONFIG, CZmCommands::StartConfig, false},
    {IDM_DEVICE_BROWSER, IDM_DEVICE_BROWSER, CZmCommands::MenuAction, true},
    {IDM_ZM_PING, IDM_ZM_PING, CZmCommands::View, false},
    {IDM_PING, IDM_PING, CZmCommands::View, false},
    {IDM_P2P_ADJUST, IDM_P2P_ADJUST, CZmCommands::View, false},
    {IDM_ZM_SEARCH_SETTINGS, IDM_ZM_SEARCH_SETTINGS, CZmCommands::TraceDevice, false},
    {IDM_TRACE_ANALYSIS, IDM_TRACE_ANALYSIS, CZmCommands::Trace, false},
    {IDM_SYSLOG_DEVICE, IDM_SYSLOG_DEVICE, CZmCommands::View, false},
    {IDM_OPEN_SYSLOG, IDM_OPEN_SYSLOG, CZmCommands::View, false},
    {IDM_CONFIG_DEVICE, IDM_CONFIG_DEVICE, CZmCommands::ConfigDevice, false},
    {IDM_DEVICE_VIEWS_FIRST, IDM_DEVICE_VIEWS_LAST, CZmCommands::MenuAction, true},
    {IDM_SLA_DEVICE, IDM_SLA_DEVICE, CZmCommands::View, false},
    {IDM_OPEN_SLA, IDM_OPEN_SLA, CZmCommands::View, false},
    {IDM_DEVICE_BTSCAN, IDM_DEVICE_BTSCAN, CZmCommands::MenuAction, true},
    {IDM_DESCRIPTION_MENU_FIRST, IDM_DESCRIPTION_MENU_LAST, CZmCommands::MenuAction, true},
};

}  // namespace

const CZmCommands::Entry* CZmCommands::Find(UINT id)
{
    for (const Entry& e : kCommands) {
        if (id >= e.first && id <= e.last)
            return &e;
    }
    return nullptr;
}

// Maps a command to the plug-in module that shows the view. One module can serve two commands:
// "Ping" and "Syslog" each open with the selected device or without one.
struct ViewEntry {
    UINT command;
    const char* module;
    bool withDevice;
};
const ViewEntry kViews[] = {
    {IDM_OPEN_ACCOUNTING, "Accounting", false}, {IDM_OPEN_DEVICE_LOG, "ActivityLog", false},
    {IDM_ZM_PING, "Ping", true},                {IDM_PING, "Ping", false},
    {IDM_P2P_ADJUST, "P2PAdjust", true},        {IDM_SYSLOG_DEVICE, "Syslog", true},
    {IDM_OPEN_SYSLOG, "Syslog", false},         {IDM_SLA_DEVICE, "SLAmon", true},
    {IDM_OPEN_SLA, "SLAmon", false},
};

LRESULT CZmCommands::View(CWndZm& w, WPARAM wParam, LPARAM)
{
    for (const ViewEntry& v : kViews) {
        if (v.command == LOWORD(wParam)) {
            // A view that wants a device is still opened with null when none is selected. A
            // command missing from kViews would end here without any effect.
            xPluginDevCommand(w.Hwnd(), v.withDevice ? w.SelectedDevice() : nullptr, v.module, nullptr, nullptr,
                              nullptr, nullptr);
            break;
        }
    }
    return 0;
}

// The device list changed: the device file is saved later and the filter runs again.
void CZmCommands::ArmSaveAndFilter(CWndZm& w)
{
    w.m_devFile->StoreInfoDevices(false);
    // The command goes through Filter with a zero high word and lParam 1, its run request. As it
    // is posted, the tree is searched only after the change has finished.
    PostMessageA(w.Hwnd(), WM_COMMAND, IDC_ZM_SEARCH_EDIT, 1);
}

LRESULT CZmCommands::Refresh(CWndZm& w, WPARAM, LPARAM)
{
    HTREEITEM node = TreeView_GetSelection(w.m_hwndTree);
    ObjItem* item = xGetSelectedItem(w.m_hwndTree);
    if (!item)
        return 0;
    // A node with a parent is not a device's root, so only its item is refreshed and nothing is
    // saved. A root leads to the rescan of the whole device below.
    if (TreeView_GetParent(w.m_hwndTree, node)) {
        RefreshSelectedItem(w.m_hwndTree, item);
        return 0;
    }
    if (w.m_rescanRunning || !item->device)
        return 0;
    ObjDevice* device = item->device;
    // Held for the length of the call: this handler and RefreshAll both give up while it is set,
    // so a command handled during the rescan cannot start a second one.
    w.m_rescanRunning = 1;
    // The call gets the address of a local copy, so the pointer inside the item is not changed
    // through it.
    xRescanDevice(w.Hwnd(), w.m_hwndTree, &device);
    w.m_rescanRunning = 0;
    w.m_devFile->StoreInfoDevices(false);
    return 0;
}

void ZmShowAbout(HWND owner, HINSTANCE instance, unsigned productNameId)
{
    char product[64], format[128], title[192], exe[MAX_PATH], ini[MAX_PATH + 16], suffix[128];
    xUtilLoadString(instance, productNameId, product, sizeof product);
    xUtilLoadString(instance, IDS_ABOUT_TITLE, format, sizeof format);
    snprintf(title, sizeof title, format, product);
    // Zeroed first, so that the version suffix stays null when none is found below. The title and
    // the suffix point to local buffers, which must live until the box returns.
    UTIL_ABOUT_INFO info = {};
    info.flags = UTIL_ABOUT_LINE1_ID | UTIL_ABOUT_LINE2_ID | UTIL_ABOUT_LINE3_ID | UTIL_ABOUT_LINE4_ID;
    info.module = instance;
    info.owner = owner;
    info.title = title;
    info.line1 = UTIL_ABOUT_ID(IDS_ABOUT_LINE1);
    info.line2 = UTIL_ABOUT_ID(IDS_ABOUT_LINE2);
    info.line3 = UTIL_ABOUT_ID(IDS_ABOUT_LINE3);
    info.line4 = UTIL_ABOUT_ID(IDS_ABOUT_LINE4);
    if (xUtilGetModuleVersion(instance, &info.version))
        info.flags |= UTIL_ABOUT_VERSION_NUMBERS;
    DWORD length = GetModuleFileNameA(instance, exe, sizeof exe);
    // On a path that is too long the function returns the buffer's size, so equality means a cut
    // path and the suffix is left out.
    if (length > 0 && length < sizeof exe) {
        // Cutting at the last backslash leaves the folder: "C:\App\zm.exe" becomes "C:\App" and
        // then "C:\App\Version.ini". The extra 16 bytes of ini have room for the 12 added
        // characters.
        if (char* slash = strrchr(exe, '\\'))
            *slash = 0;
        snprintf(ini, sizeof ini, "%s\\Version.ini", exe);
        if (xUtilGetVersionSuffix(suffix, sizeof suffix, ini))
            info.versionSuffix = suffix;
    }
    xUtilShowAbout(&info);
}

LRESULT CZmCommands::About(CWndZm& w, WPARAM, LPARAM)
{
    ZmShowAbout(w.Hwnd(), w.m_instance, w.GetProductNameId());
    return 0;
}

// ---------------------------------------------------------------- collapse and expand

// Collapse (28203) or expand (28204) of every device's root. The first run remembers in each
// device's state whether its root was expanded (1) or collapsed (2); the opposite command
// then turns back exactly the roots it changed.
void CZmCommands::CollapseOrExpandAll(CWndZm& w, bool expand)
{
    HWND tree = w.m_hwndTree;
    ObjDevice* first = w.m_firstDevice;
    if (!first)
        return;
    int own = expand ? IDM_EXPAND_DEVICES : IDM_COLLAPSE_DEVICES;
    int other = expand ? IDM_COLLAPSE_DEVICES : IDM_EXPAND_DEVICES;
    // Set for the whole run, including the scrolling at the end, which can expand nodes by itself.
    // Every path after this point must reach the reset on the last line.
    w.m_expandingAll = true;
    // The first device stands for all: a run leaves all states either zero or all nonzero, never
    // mixed.
    if (first->expandState == 0) {
        for (ObjDevice* d = first; d; d = d->next) {
            bool expanded = NodeExpanded(tree, RootNode(d));
            if (expanded != expand)
                SetRootExpanded(tree, d, expand);
            // The state before the change is recorded, also for roots that were already as wanted.
            // With roots expanded, collapsed, expanded, a collapse stores 1, 2, 1, and the next
            // expand opens the first and third only.
            d->expandState = expanded ? 1 : 2;
        }
        EnableButton(w.m_hwndToolbar, own, false);
    } else {
        // the roots the other command changed
        uint32_t changed = expand ? 1 : 2;
        bool all = true;
        for (ObjDevice* d = first; d; d = d->next) {
            if (d->expandState == changed)
                SetRootExpanded(tree, d, expand);
            else
                all = false;
        }
        if (all)
            EnableButton(w.m_hwndToolbar, own, false);
        // If all roots were turned back, the tree is uniform and this run counts as a new first
        // run: after an expand, 3 - 1 = 2 says that each root was collapsed before. Otherwise the
        // states return to 0, and the next command records the tree afresh.
        for (ObjDevice* d = first; d; d = d->next)
            d->expandState = all ? 3 - changed : 0;
        EnableButton(w.m_hwndToolbar, other, true);
    }
    if (expand) {
        // Opening roots above the selected node can push it out of view, so it is scrolled back.
        if (HTREEITEM selected = TreeView_GetSelection(tree))
            TreeView_EnsureVisible(tree, selected);
    }
    w.m_expandingAll = false;
}

// Once a root is changed by hand, the remembered states no longer tell what to turn back. All of
// them are cleared and both commands become available again; if none was set, the buttons are left
// alone.
void CWndZm::ClearExpandStates()
{
    bool set = false;
    for (ObjDevice* d = m_firstDevice; d; d = d->next) {
        // The loop runs to the end even after a hit, because each state has to be cleared.
        set = set || d->expandState != 0;
        d->expandState = 0;
    }
    if (!set)
        return;
    EnableButton(m_hwndToolbar, IDM_COLLAPSE_DEVICES, true);
    EnableButton(m_hwndToolbar, IDM_EXPAND_DEVICES, true);
}

// ---------------------------------------------------------------- filter and search

void CZmCommands::SetCue(CWndZm& w, unsigned stringId, int position, int count, bool right)
{
    if (!w.m_searchEdit)
        return;
    char format[64], text[96];
    xUtilLoadString(w.m_instance, stringId, format, sizeof format);
    // Texts without placeholders can use this too, as surplus arguments are ignored. Text beyond
    // 95 characters is cut.
    snprintf(text, sizeof text, format, position, count);
    w.m_searchEdit->SetCueText(text, right, !right);
}

// The filter of the search field: active while the field holds text, with matches while
// a tree item shows it.
void CWndZm::RunFilter()
{
    HWND edit = CZmCommands::SearchEdit(*this);
    char text[kSearchTextSize] = "";
    if (edit)
        GetWindowTextA(edit, text, sizeof text);
    // An empty text is passed on as well, so the search object learns that the filter has ended.
    // Without a search object nothing counts as found.
    int count = m_treeSearch ? m_treeSearch->Find(text, static_cast<int>(m_filterOptions)) : 0;
    // The search can move the selection and open the nodes above it, so that branch is written to
    // the items' flags.
    StoreTreeviewBranchState(m_hwndTree, TreeView_GetSelection(m_hwndTree));
    m_filterActive = text[0] != 0;
    if (!m_filterActive) {
        // An empty field counts as having matches, so a query with lParam 2 gives 0 only for a
        // text that was not found.
        m_filterHasMatches = 1;
        CZmCommands::SetCue(*this, IDS_SEARCH_CUE, 0, 0, false);
    } else if (count > 0) {
        m_filterHasMatches = 1;
        // A new search starts at its first match, so five matches are shown as position 1 of 5.
        CZmCommands::SetCue(*this, IDS_SEARCH_POSITION, 1, count, true);
    } else {
        m_filterHasMatches = 0;
        CZmCommands::SetCue(*this, IDS_SEARCH_NO_MATCHES, 0, 0, true);
    }
    if (edit)
        InvalidateRect(edit, nullptr, TRUE);
}

void CZmCommands::StepMatch(CWndZm& w, bool forward)
{
    HWND edit = SearchEdit(w);
    // Going forward with nothing to search for puts the cursor into the field instead, so that a
    // text can be typed.
    if (forward && GetWindowTextLengthA(edit) == 0) {
        SetFocus(edit);
        return;
    }
    if (!w.m_treeSearch)
        return;
    SetFocus(w.m_hwndTree);
    // The branch is stored before the step for the node being left, and after it for the node
    // reached, whose ancestors may just have been expanded.
    StoreTreeviewBranchState(w.m_hwndTree, TreeView_GetSelection(w.m_hwndTree));
    int position = forward ? w.m_treeSearch->FindNext() : w.m_treeSearch->FindPrev();
    StoreTreeviewBranchState(w.m_hwndTree, TreeView_GetSelection(w.m_hwndTree));
    // Without matches the cue set by RunFilter stays.
    if (w.m_treeSearch->GetCount() > 0)
        SetCue(w, IDS_SEARCH_POSITION, position, w.m_treeSearch->GetCount(), true);
}

LRESULT CZmCommands::SearchOptions(CWndZm& w, WPARAM, LPARAM lParam)
{
    // Other messages passed on from the button are ignored; the menu opens on the release only.
    if (lParam != kButtonReleased)
        return 0;
    HMENU menu = xUtilLoadMenu(w.m_instance, MAKEINTRESOURCEA(IDM_FILTER_OPTIONS));
    if (!menu) {
        XTRACE("CWndZm::OnMsg_WM_COMMAND", "Can't load filter menu!");
        return 0;
    }
    HMENU popup = GetSubMenu(menu, 0);
    Check(popup, IDM_FILTER_CASE, (w.m_filterOptions & CTreeSearch::CaseSensitive) != 0);
    Check(popup, IDM_FILTER_LOOSE, (w.m_filterOptions & CTreeSearch::Loose) != 0);
    RECT rc = {};
    GetWindowRect(SearchEdit(w), &rc);
    // With TPM_RETURNCMD the choice comes back as the result and no WM_COMMAND is sent. Closing
    // the menu without a choice gives 0, which changes no option and starts no search.
    UINT chosen = static_cast<UINT>(
        TrackPopupMenu(popup, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, rc.left, rc.bottom, 0, w.Hwnd(), nullptr));
    // The popup belongs to the loaded menu and is destroyed with it.
    DestroyMenu(menu);
    if (chosen == IDM_FILTER_CASE)
        w.m_filterOptions ^= CTreeSearch::CaseSensitive;
    else if (chosen == IDM_FILTER_LOOSE)
        w.m_filterOptions ^= CTreeSearch::Loose;
    else
        return 0;
    // The option has changed but the tree still shows the old result, so the filter is asked to
    // run again.
    PostMessageA(w.Hwnd(), WM_COMMAND, IDC_ZM_SEARCH_EDIT, 1);
    return 0;
}

// ---------------------------------------------------------------- the window's side

LRESULT CWndZm::OnMsg_WM_COMMAND(WPARAM wParam, LPARAM lParam)
{
    // The scope lasts until the return, so it covers the handler and the default procedure.
    CModalScope modal(Hwnd());
    const CZmCommands::Entry* entry = CZmCommands::Find(LOWORD(wParam));
    if (!entry)
        return DefProc(WM_COMMAND, wParam, lParam);
    // Only the low word selects the row; a handler that cares about the notification code reads
    // the high word itself. Handlers must leave the window object alive, since it is still used
    // afterwards.
    LRESULT result = entry->handler(*this, wParam, lParam);
    if (entry->alsoDefault)
        DefProc(WM_COMMAND, wParam, lParam);
    return result;
}

// This program started again, for the WLAN edition with the selected device.
LRESULT CWndZm::OnMsgWmCommand_IDM_MONITOR(UINT id, LPARAM)
{
    StartMonitor(Hwnd(), id, SelectedDevice());
    return 0;
}

// Shown from the tray or by a second start. The settings are stored for a window that comes
// back from hiding; the start-up shows every new window this way and writes nothing yet.
void CWndZm::OnShowMainWindow()
{
    // Read before the window is shown, since both the tray part and the storing depend on the
    // earlier state.
    bool hidden = !IsWindowVisible(Hwnd());
    if (hidden) {
        ZmSetSlot(Hwnd(), ZM_SLOT_TRAY_FLAGS, ZmGetSlot(Hwnd(), ZM_SLOT_TRAY_FLAGS) & ~TRAY_HIDDEN);
        xUpdateTrayStatus(Hwnd());
        xPluginWindowsShowAll(Hwnd());
    }
    // SW_RESTORE also brings back a minimised window, which counts as visible and so skips the
    // tray part.
    ShowWindow(Hwnd(), SW_RESTORE);
    SetForegroundWindow(Hwnd());
    if (hidden)
        StoreSettings();
}

LRESULT CWndZm::OnMsg_WM_INITMENU(HMENU menu)
{
    HMENU main = GetMenu(Hwnd());
    ObjItem* item = xGetSelectedItem(m_hwndTree);
    ObjDevice* device = SelectedDevice();
    ObjDevice* root = xGetSelectedDevice(m_hwndTree, true);
    if (m_contextMenu) {
        // Submenus are taken by position, here and below, so a popup inserted before them in the
        // menu resource would shift what gets filled.
        HMENU devicePopup = GetSubMenu(m_contextMenu, 2);
        xFillItemContextMenu(devicePopup, IDM_REFRESH, item);
        xFillItemContextMenu(GetSubMenu(m_contextMenu, 3), IDM_REFRESH, item);
        xFillDeviceMenu(devicePopup, IDM_DELETE_DEVICE, IDM_COPY, true, device);
    }
    xFillDeviceMenu(GetSubMenu(main, 1), IDM_REFRESH, IDM_PROPERTIES, true, device);

    // The device parts are filled before this loop, so the states set here are the last word for
    // the commands it lists.
    HMENU menus[] = {main, m_contextMenu};
    for (HMENU m : menus) {
        if (!m)
            continue;
        Gray(m, IDM_FIND_DEVICES, m_searchRunning != 0);
        Gray(m, IDM_REFRESH_ALL, m_firstDevice == nullptr);
        // Collapse and expand have no test of their own here; they copy the buttons that
        // CollapseOrExpandAll, ClearExpandStates and UpdateToolbar keep.
        Gray(m, IDM_EXPAND_DEVICES, !ButtonEnabled(m_hwndToolbar, IDM_EXPAND_DEVICES));
        Gray(m, IDM_COLLAPSE_DEVICES, !ButtonEnabled(m_hwndToolbar, IDM_COLLAPSE_DEVICES));
        Gray(m, IDM_REFRESH, item == nullptr);
        Gray(m, IDM_COPY, item == nullptr);
        Gray(m, IDM_DELETE_DEVICE, root == nullptr);
        Gray(m, IDM_PROPERTIES, root == nullptr);
    }
    // The entry is gone after the first time; later calls find nothing to delete and do no harm.
    if (!IsTemporary())
        DeleteMenu(main, IDM_START_MAIN, MF_BYCOMMAND);

    LONG_PTR tray = ZmGetSlot(Hwnd(), ZM_SLOT_TRAY_FLAGS);
    LONG_PTR details = ZmGetSlot(Hwnd(), ZM_SLOT_DETAILS_MASK);
    Check(main, IDM_ALWAYS_ON_TOP, (GetWindowLongPtrA(Hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
    Check(main, IDM_TRAY_STATUS, (tray & TRAY_STATUS_ICON) != 0);
    Check(main, IDM_MINIMIZE_TO_TRAY, (tray & TRAY_MINIMIZE) != 0);
    Check(main, IDM_TOOLBAR, ZmGetSlot(Hwnd(), ZM_SLOT_TOOLBAR_SHOWN) != 0);
    Check(main, IDM_DETAILS_ERRORS, (details & 1) != 0);
    Check(main, IDM_DETAILS_DIAGNOSTIC, (details & 2) != 0);
    Check(main, IDM_DETAILS_SYSTEM, (details & 4) != 0);
    if (m_contextMenu) {
        auto* icon = reinterpret_cast<const NOTIFYICONDATAA*>(ZmGetSlot(Hwnd(), ZM_SLOT_TRAY_ICON));
        // The first version of the icon structure has no balloon fields, so hiding the tips is
        // offered only with a larger one. Without any icon data the entry is removed too.
        if (icon && icon->cbSize != NOTIFYICONDATAA_V1_SIZE)
            Check(m_contextMenu, IDM_TRAY_HIDE_TIPS, (tray & TRAY_NO_BALLOONS) != 0);
        else
            DeleteMenu(GetSubMenu(m_contextMenu, 0), IDM_TRAY_HIDE_TIPS, MF_BYCOMMAND);
    }
    return DefProc(WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
}

void CWndZm::UpdateToolbar()
{
    static const int kViewButtons[] = {28223, 28227, 28231, 28224, IDM_ZM_SEARCH_SETTINGS, 28232, IDM_CONFIG_DEVICE};
    HMENU main = GetMenu(Hwnd());
    ObjDevice* device = SelectedDevice();
    // The view buttons below read their state from this menu, so it must be filled for the current
    // device first.
    xFillDeviceMenu(GetSubMenu(main, 1), IDM_REFRESH, IDM_PROPERTIES, true, device);
    EnableButton(m_hwndToolbar, IDM_FIND_DEVICES, !m_searchRunning);
    EnableButton(m_hwndToolbar, IDM_DELETE_DEVICE, device != nullptr);
    if (!device) {
        EnableButton(m_hwndToolbar, IDM_COLLAPSE_DEVICES, false);
        // With a device whose expandState is nonzero neither branch applies, and the two buttons
        // stay as CollapseOrExpandAll left them.
        EnableButton(m_hwndToolbar, IDM_EXPAND_DEVICES, false);
    } else if (device->expandState == 0) {
        EnableButton(m_hwndToolbar, IDM_COLLAPSE_DEVICES, true);
        EnableButton(m_hwndToolbar, IDM_EXPAND_DEVICES, true);
    }
    for (int command : kViewButtons) {
        UINT state = GetMenuState(main, static_cast<UINT>(command), MF_BYCOMMAND);
        // A command missing from the menu yields -1, in which all bits are set, so it is tested
        // apart. The button is enabled only for an entry that exists and is not grayed.
        bool offered = state != static_cast<UINT>(-1) && !(state & (MF_GRAYED | MF_DISABLED));
        EnableButton(m_hwndToolbar, command, device != nullptr && offered);
    }
    // These two do not depend on a selection: View passes null when no device is selected, and
    // minimising concerns the windows only.
    EnableButton(m_hwndToolbar, IDM_ZM_PING, true);
    EnableButton(m_hwndToolbar, IDM_ZM_MINIMIZE_ALL, true);
}
