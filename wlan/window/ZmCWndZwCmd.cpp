// Commands and menus of the WLAN main window: the command table, adding folders, the device
// properties, the tray and bar switches, the alarm presentation and the menu states.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/common/ZmOptions.h"
#include "app/common/ZmProcess.h"
#include "app/common/ZmTrayIcon.h"
#include "app/zm/ZmCWndZm.h"
#include "app/zm/ZmCWndZm_res.h"
#include "app/zm/ZmLaunch.h"
#include "util/CWinHelp.h"
#include "util/umisc.h"
#include "util/uthread.h"
#include "util/utrace.h"
#include "wlan/model/ZmCDevice.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCGroupWLCMember.h"
#include "wlan/model/ZmCGroupZwMember.h"
#include "wlan/model/ZmCListviewWLC.h"
#include "wlan/model/ZmCListviewRD.h"
#include "wlan/model/ZmCRogueCommon.h"
#include "wlan/model/ZmCScannedAP.h"
#include "wlan/model/ZmCSeenClient.h"
#include "wlan/window/ZmCWndZw.h"
#include "wlan/window/ZmCWndZwCmd_res.h"
#include "wlan/window/ZmCWndZw_res.h"

// Carries out the menu and tool-bar commands of the WLAN window. OnCommandTable looks the command
// id up in a table of id ranges and calls the static handler found there, which works directly on
// the window's private state. Handlers that open a dialog hold other messages back in the window's
// message queue until the dialog is closed, and handlers that change folders or devices schedule
// the delayed save of the matching state files. OnMsg_WM_INITMENU reads the same folder, selection
// and tray state to grey and check the menu items before a menu opens.
UTIL_TRACE_MODULE("ZmCWndZwCmd.cpp", "Skyra")

namespace {

const UINT kHelpContents = 1;

// Separate bits of one tray mode, so that a handler can flip or clear one and leave the others:
// icon shown and minimising to the tray together are 1 + 8 = 9.
enum : DWORD {
    TRAY_ICON_SHOWN = 1,
    TRAY_NO_TIPS = 2,
    TRAY_HIDDEN = 4,
    TRAY_MINIMIZE = 8,
};

// MF_BYCOMMAND finds the item in sub-menus too, and a menu without that id is left as it is. The
// same list of calls can therefore run over the main menu and the popup menu.
void Gray(HMENU menu, UINT command, bool gray)
{
    EnableMenuItem(menu, command, MF_BYCOMMAND | (gray ? MF_GRAYED : MF_ENABLED));
}

void Check(HMENU menu, UINT command, bool check)
{
    CheckMenuItem(menu, command, MF_BYCOMMAND | (check ? MF_CHECKED : MF_UNCHECKED));
}

}  // namespace

// The handlers of the command table; each gets the window and the command's parameters.
class CZwCommands {
public:
    typedef LRESULT (*Handler)(CWndZw& w, WPARAM wParam, LPARAM lParam);
    // An inclusive id range. A handler that serves several ids gets the whole wParam and tells
    // them apart by its low word.
    struct Entry {
        UINT first;
        UINT last;
        Handler handler;
    };
    // Shares its name with the search command's handler below. The table entry picks the handler
    // because its type must match Handler.
    static const Entry* Find(UINT id);

    // Files of the delayed save.
    enum : unsigned { FILE_APS = 1, FILE_WLCS = 2, FILE_RAPD = 4, FILE_RCD = 8, FILE_ALL = 15 };
    // Bit i of files stands for the timer TIMER_STORE_DEVICES + i, so the FILE_ flags and the
    // timer ids have to keep the same order. FILE_RAPD is 4, which is bit 2, and gives timer
    // 13102, the one for the scanned access points.
    static void Schedule(CWndZw& w, unsigned files)
    {
        for (unsigned i = 0; i < 4; ++i)
            if (files & (1u << i))
                w.ScheduleStore(CWndZw::TIMER_STORE_DEVICES + i);
    }
    // Posted, not sent, so that the QuickFinder works on the rows as they are after the calling
    // handler has finished.
    static void Refilter(CWndZw& w) { PostMessageA(w.Hwnd(), WM_COMMAND, IDC_ZW_FINDER_EDIT, 1); }
    // Without a tray icon the mode reads as 0, and SetTray drops whatever a handler derives from
    // it, so callers need no test of their own.
    static DWORD Tray(const CWndZw& w) { return w.m_tray ? w.m_tray->GetMode() : 0; }
    static void SetTray(CWndZw& w, DWORD mode, bool update)
    {
        if (!w.m_tray)
            return;
        w.m_tray->SetMode(mode);
        if (update)
            w.m_tray->Update(0);
    }
    // Showing a bar or changing the arrangement does not alter the size of the main window, so
    // Windows sends no WM_SIZE for it. This sends one with the present client size, and the normal
    // size handling places the children again. A client rectangle starts at 0,0, so right and
    // bottom are its width and height.
    static void Relayout(CWndZw& w)
    {
        RECT rc;
        GetClientRect(w.Hwnd(), &rc);
        SendMessageA(w.Hwnd(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
    }
    // The AP pane for folder type 0, the controller pane for type 7, else null.
    static CListview* DevicePane(const CWndZw& w, int type)
    {
        if (type == GROUP_AP)
            return w.m_lvAPs;
        return type == GROUP_WLC ? w.m_lvWLC[0] : nullptr;
    }

    static LRESULT Help(CWndZw& w, WPARAM, LPARAM)
    {
        if (!xSkyraHelp().Show(w.Hwnd(), kHelpContents, 0))
            xUtilMessageBox(w.Hwnd(), MAKEINTRESOURCEA(IDS_HELP_FAILED), nullptr, MB_OK, IDI_ERROR);
        return 0;
    }
    // Turns the general insert command into the add command of the selected folder's kind and
    // sends it through WM_COMMAND, so that it takes the same path as the menu item. A result of -1
    // was traced by SelectedGroupType already, so just other folder kinds are traced here.
    static LRESULT Insert(CWndZw& w, WPARAM wParam, LPARAM)
    {
        int type = w.SelectedGroupType("CWndZw::OnMsg_WM_COMMAND");
        if (type == GROUP_AP || type == GROUP_WLC)
            SendMessageA(w.Hwnd(), WM_COMMAND, type == GROUP_AP ? IDM_ZW_AP_ADD : IDM_ZW_WLC_ADD, 0);
        else if (type >= 0)
            UnknownType(LOWORD(wParam), type);
        return 0;
    }
    static LRESULT Find(CWndZw& w, WPARAM wParam, LPARAM)
    {
        int type = w.SelectedGroupType("CWndZw::OnMsg_WM_COMMAND");
        if (type == GROUP_AP || type == GROUP_WLC)
            w.SearchStart(type == GROUP_AP ? 1 : 2);
        else if (type >= 0)
            UnknownType(LOWORD(wParam), type);
        return 0;
    }
    static LRESULT FindKind(CWndZw& w, WPARAM wParam, LPARAM)
    {
        // The same flag greys the two find items in OnMsg_WM_INITMENU. A command that arrives
        // while a search runs is dropped.
        if (!w.m_searchRunning)
            w.SearchStart(LOWORD(wParam) == IDM_ZW_AP_FIND ? 1 : 2);
        return 0;
    }
    static void UnknownType(UINT command, int type)
    {
        XTRACE("CWndZw::OnMsg_WM_COMMAND", "Unknown group type: %d", type);
        (void)command;
    }
    static LRESULT Options(CWndZw& w, WPARAM, LPARAM)
    {
        // True only for the caller that made the queue, and that caller alone may end it. If a
        // nested operation ended it as well, the held-back messages would be delivered while the
        // outer dialog is still open.
        bool made = w.MsgQueueBegin();
        INT_PTR changed = xDlgOptionsSheetZw(w.Hwnd());
        if (made)
            w.MsgQueueEnd();
        if (changed)
            w.ActivateRD();
        return 0;
    }
    static LRESULT DeleteDevices(CWndZw& w, WPARAM wParam, LPARAM);
    static LRESULT Rescan(CWndZw& w, WPARAM wParam, LPARAM);
    // DeviceAddDialog returns no result, so the tree is redrawn and the filter applied again
    // whether or not a device was added.
    static LRESULT AddDevice(CWndZw& w, WPARAM wParam, LPARAM)
    {
        w.DeviceAddDialog(LOWORD(wParam) == IDM_ZW_AP_ADD ? 1 : 2);
        w.RedrawGroupsTree();
        Refilter(w);
        return 0;
    }
    static LRESULT DeleteRogue(CWndZw& w, WPARAM wParam, LPARAM);
    // As long as the pane has a selected row, remove(data of the first one); a row without data,
    // or one that stays, is traced and deselected so that the loop ends.
    template <typename Remove>
    static void ForSelectedRows(CListview* pane, const char* missing, Remove remove)
    {
        // Searches from the top in each pass because removing a row moves the later ones up. With
        // rows 2, 3 and 4 selected, the removal of row 2 makes the old row 3 the new row 2.
        for (int row; (row = pane->GetNextSelectedItem(-1)) >= 0;) {
            LPARAM data = pane->GetItemLParam(row);
            if (data) {
                remove(data);
                // The row number alone does not show that the removal failed, since the next
                // selected row may have moved to the same number. Only the same number with the
                // same data means that the row stayed.
                if (pane->GetNextSelectedItem(-1) != row || pane->GetItemLParam(row) != data)
                    continue;
                XTRACE("CWndZw::OnMsg_WM_COMMAND", "Selected item not removed!");
            } else {
                XTRACE("CWndZw::OnMsg_WM_COMMAND", "%s", missing);
            }
            ListView_SetItemState(pane->GetHwnd(), row, 0, LVIS_SELECTED);
        }
    }
    // The member of a device row.
    static CGroupMemberCommon* RowMember(int type, LPARAM data)
    {
        // The item data is a pointer to the concrete member type, so it is cast back to exactly
        // that type before the step to the base class. A direct reinterpret_cast to the base would
        // give a wrong address if the base does not lie at the start of the object. Any type other
        // than GROUP_AP is taken as a controller row.
        if (type == GROUP_AP)
            return static_cast<CGroupMemberCommon*>(reinterpret_cast<CGroupZwMember*>(data));
        return static_cast<CGroupMemberCommon*>(reinterpret_cast<CGroupWLCMember*>(data));
    }
    // What deleting an access point's member needs besides the device: the rogue lists forget it.
    static void ForgetMember(CWndZw& w, const CGroupMemberCommon* member)
    {
        // Each list is null while its detection is off. The call has to come before the member is
        // deleted, because the lists are given its pointer.
        if (CListScannedAPs* aps = w.GetScannedAPs())
            aps->ForgetGroupMember(member);
        if (CListSeenClients* clients = w.GetSeenClients())
            clients->ForgetGroupMember(member);
    }
    static LRESULT AddGroup(CWndZw& w, WPARAM, LPARAM);
    // The folder kind is not looked up here, so all four files are scheduled. DeleteGroupMembers
    // leaves the scheduling to its caller.
    static LRESULT DeleteGroup(CWndZw& w, WPARAM, LPARAM)
    {
        bool made = w.MsgQueueBegin();
        w.m_tree->DeleteGroup();
        if (made)
            w.MsgQueueEnd();
        Schedule(w, FILE_ALL);
        return 0;
    }
    // lParam carries the tree item to rename. As with deleting, the kind of the folder is not
    // checked and all four files are scheduled.
    static LRESULT RenameGroup(CWndZw& w, WPARAM, LPARAM lParam)
    {
        w.m_tree->RenameItem(reinterpret_cast<HTREEITEM>(lParam));
        Schedule(w, FILE_ALL);
        return 0;
    }
    // Ids mapped to this handler are used up here, while an id without a table entry goes on to
    // the default processing.
    static LRESULT Nothing(CWndZw&, WPARAM, LPARAM) { return 0; }
    static LRESULT Exit(CWndZw& w, WPARAM, LPARAM)
    {
        SendMessageA(w.Hwnd(), WM_CLOSE, 0, 0);
        return 0;
    }
    // Serves the general, the access-point and the controller command alike, since
    // PropertiesDevice takes the pane from the selected folder and not from the id. It reports
    // only that something changed, not in which list, so both device files are scheduled.
    static LRESULT Properties(CWndZw& w, WPARAM, LPARAM)
    {
        bool made = w.MsgQueueBegin();
        bool changed = w.PropertiesDevice();
        if (made)
            w.MsgQueueEnd();
        if (changed)
            Schedule(w, FILE_APS | FILE_WLCS);
        return 0;
    }
    // 13016 the icon shown, 13018 minimising to the tray, 13023 the tips hidden.
    static LRESULT ToggleTray(CWndZw& w, WPARAM wParam, LPARAM)
    {
        UINT id = LOWORD(wParam);
        DWORD bit = id == IDM_ZW_TRAY_ICON ? TRAY_ICON_SHOWN : id == IDM_ZW_MINIMIZE_TO_TRAY ? TRAY_MINIMIZE : TRAY_NO_TIPS;
        // The exclusive or flips one bit and keeps the rest: mode 9 with the minimise bit 8
        // becomes 1. Only a change of the icon bit updates the icon at once.
        SetTray(w, Tray(w) ^ bit, bit == TRAY_ICON_SHOWN);
        w.StoreSettings();
        return 0;
    }
    static LRESULT ToTray(CWndZw& w, WPARAM, LPARAM)
    {
        // The hidden bit is set without touching the icon, which is updated at the end, when the
        // window is hidden and the settings are stored.
        SetTray(w, Tray(w) | TRAY_HIDDEN, false);
        ShowWindow(w.Hwnd(), SW_HIDE);
        w.StoreSettings();
        if (w.m_tray)
            w.m_tray->Update(0);
        return 0;
    }
    static LRESULT Toolbar(CWndZw& w, WPARAM, LPARAM)
    {
        w.m_toolbarShown = !w.m_toolbarShown;
        // Each of the bars may be null when it was not created.
        for (HWND bar : {w.m_hwndRebar, w.m_hwndToolbar, w.m_hwndSearchBar})
            if (bar)
                ShowWindow(bar, w.m_toolbarShown ? SW_SHOW : SW_HIDE);
        Relayout(w);
        if (w.m_toolbarShown)
            w.UpdateToolbar();
        w.StoreSettings();
        return 0;
    }
    static LRESULT StatusBar(CWndZw& w, WPARAM, LPARAM)
    {
        w.m_statusShown = w.m_statusShown ? 0 : 1;
        if (w.m_hwndStatus)
            ShowWindow(w.m_hwndStatus, w.m_statusShown ? SW_SHOW : SW_HIDE);
        Relayout(w);
        w.StoreSettings();
        return 0;
    }
    static LRESULT About(CWndZw& w, WPARAM, LPARAM)
    {
        bool made = w.MsgQueueBegin();
        ZmShowAbout(w.Hwnd(), w.m_instance, w.GetProductNameId());
        if (made)
            w.MsgQueueEnd();
        return 0;
    }
    static LRESULT TrayRemove(CWndZw& w, WPARAM, LPARAM)
    {
        // Clears the icon and hidden bits together, so that mode 13 (1 + 4 + 8) becomes 8. A
        // window hidden in the tray is then shown again below, because without the icon the user
        // would have no way back to it.
        SetTray(w, Tray(w) & ~(TRAY_ICON_SHOWN | TRAY_HIDDEN), true);
        if (!IsWindowVisible(w.Hwnd())) {
            ShowWindow(w.Hwnd(), SW_SHOW);
            SetForegroundWindow(w.Hwnd());
        }
        w.StoreSettings();
        return 0;
    }
    static LRESULT TrayClose(CWndZw& w, WPARAM, LPARAM)
    {
        // WM_CLOSE has no parameters of its own in Windows. The 1 reaches OnMsg_WM_CLOSE as its
        // argument and tells this close from the 0 that Exit sends.
        SendMessageA(w.Hwnd(), WM_CLOSE, 1, 0);
        return 0;
    }
    // This program again: plain, temporary, the WLAN edition, the WLAN edition temporary.
    static LRESULT StartAgain(CWndZw& w, WPARAM wParam, LPARAM)
    {
        static const unsigned kModes[4] = {IDM_START_MAIN, IDM_START_MAIN_TEMP, IDM_START_WLAN, IDM_START_WLAN_TEMP};
        // The distance from the first id is the index, so the array must follow the order of the
        // ids: the id one above IDM_ZW_START_MAIN starts IDM_START_MAIN_TEMP. No bounds test is
        // made here; the range in the command table keeps the index within the array.
        StartMonitor(w.Hwnd(), kModes[LOWORD(wParam) - IDM_ZW_START_MAIN], nullptr);
        return 0;
    }
    static LRESULT Alarm(CWndZw& w, WPARAM wParam, LPARAM lParam);
    static LRESULT Arrange(CWndZw& w, WPARAM wParam, LPARAM)
    {
        int type = w.SelectedGroupType("CWndZw::OnMsg_WM_COMMAND");
        if (type != GROUP_AP && type != GROUP_WLC) {
            if (type >= 0)
                UnknownType(LOWORD(wParam), type);
            return 0;
        }
        uint8_t horizontal = LOWORD(wParam) == IDM_ZW_HORIZONTAL ? 1 : 0;
        // A reference to the flag of the selected folder's kind, so that the comparison and the
        // assignment below serve both panes. Choosing the present arrangement again neither stores
        // the settings nor lays the window out.
        uint8_t& arrangement = type == GROUP_AP ? w.m_apHorizontal : w.m_wlcHorizontal;
        if (arrangement == horizontal)
            return 0;
        arrangement = horizontal;
        w.StoreSettings();
        Relayout(w);
        return 0;
    }
    static LRESULT StartConfig(CWndZw& w, WPARAM, LPARAM)
    {
        StartConfigProgram(w.Hwnd(), nullptr);
        return 0;
    }
};

namespace {

// Searched from top to bottom, and the first range that holds the id wins. An entry with two
// different ids needs them to be consecutive: 13057 and 13058, all rows and the selected rows of
// the access points, share one entry, while the general pair 13003 and 13011 has an entry for
// each. An id inserted into a range in the resource header would reach that range's handler.
const CZwCommands::Entry kCommands[] = {
    {IDM_ZW_OPTIONS, IDM_ZW_OPTIONS, CZwCommands::Options},
    {IDM_ZW_HELP, IDM_ZW_HELP, CZwCommands::Help},
    {IDM_ZW_DELETE, IDM_ZW_DELETE, CZwCommands::DeleteDevices},
    {IDM_ZW_REFRESH_ALL, IDM_ZW_REFRESH_ALL, CZwCommands::Rescan},
    {IDM_ZW_REFRESH, IDM_ZW_REFRESH, CZwCommands::Rescan},
    {IDM_ZW_RAPD_DELETE, IDM_ZW_RAPD_DELETE, CZwCommands::DeleteRogue},
    {IDM_ZW_RCD_DELETE, IDM_ZW_RCD_DELETE, CZwCommands::DeleteRogue},
    {IDM_ZW_AP_ADD, IDM_ZW_AP_ADD, CZwCommands::AddDevice},
    {IDM_ZW_AP_DELETE, IDM_ZW_AP_DELETE, CZwCommands::DeleteDevices},
    {IDM_ZW_AP_REFRESH_ALL, IDM_ZW_AP_REFRESH, CZwCommands::Rescan},
    {IDM_ZW_WLC_ADD, IDM_ZW_WLC_ADD, CZwCommands::AddDevice},
    {IDM_ZW_WLC_DELETE, IDM_ZW_WLC_DELETE, CZwCommands::DeleteDevices},
    {IDM_ZW_WLC_REFRESH_ALL, IDM_ZW_WLC_REFRESH, CZwCommands::Rescan},
    {IDM_ZW_INSERT, IDM_ZW_INSERT, CZwCommands::Insert},
    {IDM_ZW_FIND, IDM_ZW_FIND, CZwCommands::Find},
    {IDM_ZW_GROUP_ADD, IDM_ZW_GROUP_ADD, CZwCommands::AddGroup},
    {IDM_ZW_GROUP_DELETE, IDM_ZW_GROUP_DELETE, CZwCommands::DeleteGroup},
    {IDM_ZW_GROUP_RENAME, IDM_ZW_GROUP_RENAME, CZwCommands::RenameGroup},
    {IDM_ZW_NOTHING, IDM_ZW_NOTHING, CZwCommands::Nothing},
    {IDM_ZW_EXIT, IDM_ZW_EXIT, CZwCommands::Exit},
    {IDM_ZW_PROPERTIES, IDM_ZW_PROPERTIES, CZwCommands::Properties},
    {IDM_ZW_TRAY_ICON, IDM_ZW_TRAY_ICON, CZwCommands::ToggleTray},
    {IDM_ZW_TO_TRAY, IDM_ZW_TO_TRAY, CZwCommands::ToTray},
    {IDM_ZW_MINIMIZE_TO_TRAY, IDM_ZW_MINIMIZE_TO_TRAY, CZwCommands::ToggleTray},
    {IDM_ZW_TOOLBAR, IDM_ZW_TOOLBAR, CZwCommands::Toolbar},
    {IDM_ZW_STATUSBAR, IDM_ZW_STATUSBAR, CZwCommands::StatusBar},
    {IDM_ZW_ABOUT, IDM_ZW_ABOUT, CZwCommands::About},
    {IDM_ZW_TRAY_HIDE_TIPS, IDM_ZW_TRAY_HIDE_TIPS, CZwCommands::ToggleTray},
    {IDM_ZW_TRAY_REMOVE, IDM_ZW_TRAY_REMOVE, CZwCommands::TrayRemove},
    {IDM_ZW_TRAY_CLOSE, IDM_ZW_TRAY_CLOSE, CZwCommands::TrayClose},
    {IDM_ZW_NOTHING_TOO, IDM_ZW_NOTHING_TOO, CZwCommands::Nothing},
    {IDM_ZW_START_MAIN, IDM_ZW_START_WLAN_TEMP, CZwCommands::StartAgain},
    {IDM_WLAN_RAPD_ALARM, IDM_WLAN_RAPD_ALARM, CZwCommands::Alarm},
    {IDM_ZW_VERTICAL, IDM_ZW_HORIZONTAL, CZwCommands::Arrange},
    {IDM_ZW_AP_PROPERTIES, IDM_ZW_AP_PROPERTIES, CZwCommands::Properties},
    {IDM_ZW_AP_FIND, IDM_ZW_AP_FIND, CZwCommands::FindKind},
    {IDM_ZW_WLC_FIND, IDM_ZW_WLC_FIND, CZwCommands::FindKind},
    {IDM_ZW_WLC_PROPERTIES, IDM_ZW_WLC_PROPERTIES, CZwCommands::Properties},
    {IDM_ZW_START_CONFIG, IDM_ZW_START_CONFIG, CZwCommands::StartConfig},
};

}  // namespace

const CZwCommands::Entry* CZwCommands::Find(UINT id)
{
    for (const Entry& e : kCommands) {
        if (id >= e.first && id <= e.last)
            return &e;
    }
    return nullptr;
}

// A new folder below the selected one, of the selected folder's kind.
LRESULT CZwCommands::AddGroup(CWndZw& w, WPARAM, LPARAM)
{
    // The selected item is both the source of the new folder's kind and the place below which it
    // is inserted.
    HTREEITEM selected = TreeView_GetSelection(w.m_tree->GetHwnd());
    CGroupCommon* parent = selected ? w.m_tree->GetGroup(selected) : nullptr;
    if (!parent) {
        XTRACE("CWndZw::OnMsg_WM_COMMAND", "Missing group!");
        return 0;
    }
    CGroupCommon* group = nullptr;
    // A rogue folder also takes over the classification of its parent. Kinds not listed here, such
    // as the folders of all rogue entries, cannot have subfolders and end in the default branch
    // before anything is created.
    switch (parent->GetType()) {
    case GROUP_AP: group = new CGroupZw(); break;
    case GROUP_RAPD: group = new CGroupRAPD(parent->GetClassification(), false); break;
    case GROUP_RCD: group = new CGroupRCD(parent->GetClassification(), false); break;
    case GROUP_WLC: group = new CGroupWLC(); break;
    default: XTRACE("CWndZw::OnMsg_WM_COMMAND", "Creating group failed! Group type: %d", parent->GetType()); return 0;
    }
    // A folder that the tree refuses still belongs to this handler and is deleted here. After a
    // successful insertion it must not be.
    if (!w.m_tree->InsertGroup(group, nullptr, selected, nullptr)) {
        delete group;
        return 0;
    }
    Schedule(w, FILE_ALL);
    return 0;
}

// The selected devices of the AP or controller pane, without question.
LRESULT CZwCommands::DeleteDevices(CWndZw& w, WPARAM wParam, LPARAM)
{
    int type = w.SelectedGroupType("CWndZw::OnMsg_WM_COMMAND");
    CListview* pane = DevicePane(w, type);
    if (!pane) {
        if (type >= 0)
            UnknownType(LOWORD(wParam), type);
        return 0;
    }
    // The folder type read above decides how the row data is cast, so pane and type have to come
    // from the same reading of the selection.
    ForSelectedRows(pane, "Missing group member!", [&](LPARAM data) {
        CGroupMemberCommon* member = RowMember(type, data);
        // a controller's records leave the window-wide lists with its member
        if (type == GROUP_AP)
            ForgetMember(w, member);
        w.DeviceDeleteMember(member);
    });
    if (type == GROUP_AP && pane->GetItemCount() == 0)
        w.UpdateToolbar();
    Schedule(w, type == GROUP_AP ? FILE_APS : FILE_WLCS);
    w.RedrawGroupsTree();
    Refilter(w);
    return 0;
}

// Every row (13003, 13057, 13065) or the selected rows (13011, 13058, 13066) identified again.
LRESULT CZwCommands::Rescan(CWndZw& w, WPARAM wParam, LPARAM)
{
    UINT id = LOWORD(wParam);
    // The id decides only between all and selected rows. The pane and the kind of device come from
    // the selected folder.
    bool selectedOnly = id == IDM_ZW_REFRESH || id == IDM_ZW_AP_REFRESH || id == IDM_ZW_WLC_REFRESH;
    CGroupCommon* group = w.m_tree->GetGroup(nullptr);
    int type = group ? group->GetType() : -1;
    CListview* pane = DevicePane(w, type);
    if (!pane)
        return 0;
    // the rows' devices first, by address: a rescan runs message loops, in which a status
    // record may delete another of them
    std::vector<CIPAddressPort> devices;
    // Both searches continue after the given row, start at -1 and end with a negative result.
    for (int row = -1; (row = selectedOnly ? pane->GetNextSelectedItem(row) : pane->GetNextItem(row)) >= 0;) {
        // A row without data gives a null member, which the casts pass on, so the row is skipped.
        // The dynamic_cast reaches the part of the member that holds the device.
        auto* owner = dynamic_cast<CGroupMemberDevice*>(RowMember(type, pane->GetItemLParam(row)));
        CDevCommon* device = owner ? owner->GetDevice() : nullptr;
        // A device can have one row per radio. With radios 0 and 1 both listed, its address is
        // collected once and the device is identified once.
        if (device && std::find(devices.begin(), devices.end(), device->GetAddress()) == devices.end())
            devices.push_back(device->GetAddress());
    }
    // The handle is copied because a message loop run by a rescan can also close the window. The
    // test in the loop then does not have to read w, which may be gone by that time.
    HWND window = w.Hwnd();
    for (const CIPAddressPort& address : devices) {
        if (!IsWindow(window))
            return 0;
        w.DeviceRescan(address, type == GROUP_AP ? 1 : 2);
    }
    Schedule(w, type == GROUP_AP ? FILE_APS : FILE_WLCS);
    return 0;
}

// The selected entries of a user's rogue-AP (13038) or rogue-client folder (13040).
LRESULT CZwCommands::DeleteRogue(CWndZw& w, WPARAM wParam, LPARAM)
{
    bool aps = LOWORD(wParam) == IDM_ZW_RAPD_DELETE;
    int type = w.SelectedGroupType("CWndZw::OnMsg_WM_COMMAND");
    // Without a folder SelectedGroupType has traced already. In the folder of all entries the
    // command is ignored without a trace, whereas any other wrong kind is reported below.
    if (type < 0 || type == (aps ? GROUP_RAPD_ALL : GROUP_RCD_ALL))
        return 0;
    if (type != (aps ? GROUP_RAPD : GROUP_RCD)) {
        XTRACE("CWndZw::OnMsg_WM_COMMAND", "Wrong group type: %d", type);
        return 0;
    }
    CListview* pane = aps ? static_cast<CListview*>(w.m_lvRAPD) : static_cast<CListview*>(w.m_lvRCD);
    ForSelectedRows(pane, "Missing data for selected item!", [&](LPARAM data) {
        if (aps)
            w.ScannedAPDelete(reinterpret_cast<CScannedAPView*>(data));
        else
            w.SeenClientDelete(reinterpret_cast<CSeenClientView*>(data));
    });
    Schedule(w, aps ? FILE_RAPD : FILE_RCD);
    w.RedrawGroupsTree();
    Refilter(w);
    return 0;
}

// A folder about to go: its members leave as the delete commands take them, so that no device
// stays monitored and no entry listed without its folder. Nothing is scheduled here.
void CWndZw::DeleteGroupMembers(CGroupCommon* group)
{
    CListGroupMember* members = group->GetMembers();
    const int type = group->GetType();
    // only the window's own devices are deleted with their members
    auto owned = [](const CListDevices* list, const CGroupMemberCommon* member) {
        auto* holder = dynamic_cast<const CGroupMemberDevice*>(member);
        // The count is 0 when the list is missing or the member holds no device, so such a member
        // is not owned and is just taken out of its folder below.
        for (uint32_t i = 0, n = list && holder ? list->GetCount() : 0; i < n; ++i)
            if (list->GetAt(i) == holder->GetDevice())
                return true;
        return false;
    };
    // Takes the first member in each pass, as the rest move up. The count from before the deletion
    // shows whether the member has gone; one that stayed is removed from the folder directly, so
    // every pass shortens the list and the loop ends.
    while (members && members->GetCount() > 0) {
        auto* member = static_cast<CGroupMemberCommon*>(members->GetAt(0));
        uint32_t before = members->GetCount();
        switch (type) {
        case GROUP_AP:
            CZwCommands::ForgetMember(*this, member);
            if (owned(m_apDevices, member))
                DeviceDeleteMember(member);
            break;
        case GROUP_WLC:
            if (owned(m_wlcDevices, member))
                DeviceDeleteMember(member);
            break;
        case GROUP_RAPD:
            // A member without a view has no entry to delete and is removed by the check after the
            // switch.
            if (CScannedAPView* view = static_cast<CGroupRAPDMember*>(member)->GetView())
                ScannedAPDelete(view);
            break;
        case GROUP_RCD:
            if (CSeenClientView* view = static_cast<CGroupRCDMember*>(member)->GetView())
                SeenClientDelete(view);
            break;
        default: break;
        }
        // a member that stayed goes with its folder
        if (members->GetCount() >= before)
            group->DeleteGroupMember(member);
    }
}

// An alarm text of rogue detection: a tray balloon and a box per kind, each when switched on.
LRESULT CZwCommands::Alarm(CWndZw& w, WPARAM wParam, LPARAM lParam)
{
    // lParam hands over the alarm, and this handler has to free it. When the message is queued,
    // the ownership goes with it and the same command arrives again later; if queueing fails, the
    // alarm is freed at once.
    auto* alarm = reinterpret_cast<CRogueAlarm*>(lParam);
    if (w.m_msgQueue) {
        // shown after the modal operation
        if (!w.m_msgQueue->Post(w.Hwnd(), WM_COMMAND, wParam, lParam))
            xWlanFreeAlarm(alarm);
        return 1;
    }
    if (!alarm)
        return 1;
    const char* text = alarm->text ? alarm->text : "";
    // Both switches are read from the ini file at each alarm, so a changed setting takes effect
    // with the next one. A missing entry counts as off.
    if (GetPrivateProfileIntA("Options", "AlarmRAPDTooltip", 0, w.m_iniPath) && w.m_tray)
        w.m_tray->ShowToolTip(2, text);
    if (GetPrivateProfileIntA("Options", "AlarmRAPDDialog", 0, w.m_iniPath)) {
        // The kind is the index into m_alarmGate, which has two elements, so it must be checked
        // before the gate is read.
        if (alarm->kind != 0 && alarm->kind != 1) {
            XTRACE("CWndZw::OnMsg_WM_COMMAND", "Unsupported message box type!");
        } else if (w.m_alarmGate[alarm->kind]) {
            // at most one box per kind; the text is the box's while it is open
            w.m_alarmGate[alarm->kind] = 0;
            xUtilMessageBox(w.Hwnd(), text, nullptr, MB_OK, MAKEINTRESOURCEA(IDI_ZW_ALARM));
            w.m_alarmGate[alarm->kind] = 1;
        }
    }
    xWlanFreeAlarm(alarm);
    return 1;
}

// ---------------------------------------------------------------- the window's side

int CWndZw::SelectedGroupType(const char* function) const
{
    CGroupCommon* group = m_tree ? m_tree->GetGroup(nullptr) : nullptr;
    if (!group) {
        XTRACE(function, "Missing group!");
        // Lies below every folder type, so callers test for type >= 0 to avoid tracing a missing
        // folder twice.
        return -1;
    }
    return group->GetType();
}

// The id is in the low word of wParam, and the handlers get wParam unchanged. Until the tree
// exists every command goes to the default processing, because many handlers use m_tree without
// testing it.
LRESULT CWndZw::OnCommandTable(WPARAM wParam, LPARAM lParam)
{
    const CZwCommands::Entry* entry = CZwCommands::Find(LOWORD(wParam));
    if (!entry || !m_tree)
        return DefProc(WM_COMMAND, wParam, lParam);
    return entry->handler(*this, wParam, lParam);
}

bool CWndZw::PropertiesDevice()
{
    CGroupCommon* group = m_tree ? m_tree->GetGroup(nullptr) : nullptr;
    CListview* pane = group ? CZwCommands::DevicePane(*this, group->GetType()) : nullptr;
    int row = pane ? pane->GetNextSelectedItem(-1) : -1;
    if (row < 0)
        return false;
    LPARAM data = pane->GetItemLParam(row);
    if (!data) {
        XTRACE("CWndZw::PropertiesDevice", "Missing group member!");
        return false;
    }
    bool changed;
    CDevCommon* device;
    if (group->GetType() == GROUP_AP) {
        auto* member = reinterpret_cast<CGroupZwMember*>(data);
        changed = member->EditProperties();
        device = member->GetDevice();
    } else {
        auto* member = reinterpret_cast<CGroupWLCMember*>(data);
        changed = member->EditProperties();
        device = member->GetDevice();
    }
    // The device's OIDs are registered again after the dialog whether or not a change was
    // reported.
    if (device)
        device->RegisterAllOIDs();
    return changed;
}

LRESULT CWndZw::OnMsg_WM_INITMENU(HMENU menu)
{
    HMENU main = GetMenu(Hwnd());
    HTREEITEM selected = m_tree ? TreeView_GetSelection(m_tree->GetHwnd()) : nullptr;
    CGroupCommon* group = selected ? m_tree->GetGroup(selected) : nullptr;
    int type = group ? group->GetType() : -1;
    bool treeFocus = m_tree && GetFocus() == m_tree->GetHwnd();
    // A folder of the user's own, neither the root nor a system folder. Only such a folder can be
    // deleted or renamed.
    bool plainFolder = group && selected != m_tree->GetRootItem() && !group->IsSystem();
    bool noFolderItems = type == GROUP_RAPD_INFO || type == GROUP_RAPD_ALL || type == GROUP_RCD_INFO ||
                         type == GROUP_RCD_ALL;
    CListview* ap = m_lvAPs;
    CListview* wlc = m_lvWLC[0];

    for (HMENU m : {main, m_popupMenu}) {
        if (!m)
            continue;
        // A system folder can still take a new subfolder unless it is one of the four rogue kinds
        // above. All three folder commands also need the focus in the tree.
        bool addGroup = treeFocus && (plainFolder || !noFolderItems);
        bool changeGroup = treeFocus && plainFolder;
        Gray(m, IDM_ZW_GROUP_ADD, !addGroup);
        Gray(m, IDM_ZW_GROUP_DELETE, !changeGroup);
        Gray(m, IDM_ZW_GROUP_RENAME, !changeGroup);

        bool apFolder = type == GROUP_AP, wlcFolder = type == GROUP_WLC;
        // Without a selected folder these items keep the state they had when a menu was last
        // opened.
        if (group) {
            bool apSelected = ap && ap->HasSelection(), wlcSelected = wlc && wlc->HasSelection();
            Gray(m, IDM_ZW_AP_ADD, !apFolder);
            Gray(m, IDM_ZW_AP_FIND, !apFolder || m_searchRunning);
            Gray(m, IDM_ZW_AP_DELETE, !apFolder || !apSelected);
            Gray(m, IDM_ZW_AP_REFRESH, !apFolder || !apSelected);
            Gray(m, IDM_ZW_AP_PROPERTIES, !apFolder || !apSelected);
            // Refreshing everything needs rows in the pane but no selection, unlike the items
            // above.
            Gray(m, IDM_ZW_AP_REFRESH_ALL, !apFolder || !ap || ap->GetItemCount() == 0);
            Gray(m, IDM_ZW_WLC_ADD, !wlcFolder);
            Gray(m, IDM_ZW_WLC_FIND, !wlcFolder || m_searchRunning);
            Gray(m, IDM_ZW_WLC_DELETE, !wlcFolder || !wlcSelected);
            Gray(m, IDM_ZW_WLC_REFRESH, !wlcFolder || !wlcSelected);
            Gray(m, IDM_ZW_WLC_PROPERTIES, !wlcFolder || !wlcSelected);
            Gray(m, IDM_ZW_WLC_REFRESH_ALL, !wlcFolder || !wlc || wlc->GetItemCount() == 0);
            // The general commands depend on the folder kind alone. With no row selected, the
            // delete handler's loop simply finds nothing to remove.
            for (UINT command : {IDM_ZW_INSERT, IDM_ZW_FIND, IDM_ZW_DELETE})
                Gray(m, command, !apFolder && !wlcFolder);
        }
        bool devices = apFolder || wlcFolder;
        // For other folder kinds this reads the controller arrangement, which has no effect
        // because both check marks below also require a device folder. In a device folder exactly
        // one of the two is checked.
        bool horizontal = apFolder ? m_apHorizontal != 0 : m_wlcHorizontal != 0;
        Gray(m, IDM_ZW_VERTICAL, !devices);
        Gray(m, IDM_ZW_HORIZONTAL, !devices);
        Gray(m, IDM_ZW_MARK_ROWS, !devices);
        Check(m, IDM_ZW_VERTICAL, devices && !horizontal);
        Check(m, IDM_ZW_HORIZONTAL, devices && horizontal);
        Check(m, IDM_ZW_MARK_ROWS, devices && m_markRows);
    }

    DWORD tray = CZwCommands::Tray(*this);
    Check(main, IDM_ZW_TRAY_ICON, (tray & TRAY_ICON_SHOWN) != 0);
    Check(main, IDM_ZW_MINIMIZE_TO_TRAY, (tray & TRAY_MINIMIZE) != 0);
    Check(main, IDM_ZW_TOOLBAR, m_toolbarShown);
    Check(main, IDM_ZW_STATUSBAR, m_statusShown != 0);
    if (m_popupMenu) {
        // Without balloon support the item is removed for good. At later menu openings DeleteMenu
        // finds nothing and fails without effect.
        if (m_tray && m_tray->IsBalloonSupported())
            Check(m_popupMenu, IDM_ZW_TRAY_HIDE_TIPS, (tray & TRAY_NO_TIPS) != 0);
        else
            DeleteMenu(GetSubMenu(m_popupMenu, 0), IDM_ZW_TRAY_HIDE_TIPS, MF_BYCOMMAND);
    }
    // Only a temporary window keeps the item that starts the WLAN edition normally. Here too,
    // repeated calls find nothing left to delete.
    if (!IsTemporary())
        DeleteMenu(main, IDM_ZW_START_WLAN, MF_BYCOMMAND);
    return DefProc(WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
}
