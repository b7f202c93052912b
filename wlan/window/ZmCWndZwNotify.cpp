// Notifications and context menus of the WLAN main window: the keys, label edits, drags,
// deletions and selections of the folder tree and the panes, sorting by a column, the tool
// tips, and which context menu each window shows where.
#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>

#include "app/common/ZmTrayIcon.h"
#include "app/zm/ZmCWndZm.h"
#include "util/utrace.h"
#include "wlan/model/ZmCDevZw.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCListviewClients.h"
#include "wlan/model/ZmCListviewRD.h"
#include "wlan/model/ZmCListviewWLC.h"
#include "wlan/window/ZmCWndZw.h"
#include "wlan/window/ZmCWndZwCmd_res.h"
#include "wlan/window/ZmCWndZw_res.h"

// Handles the notifications and context menu requests that reach the WLAN main window. A
// notification is first judged by its code alone, then by its sender: the tree goes to
// OnTreeNotify, a window listed in kPanes to OnPaneNotify, and other senders get a few shortcut
// keys or the default handling. Most actions are not carried out here but passed on as WM_COMMAND
// to the same window, sent when they must finish at once and posted when the control has to
// complete its own step first. Drags and popup menus run modal loops, so they are bracketed by
// MsgQueueBegin and MsgQueueEnd.
UTIL_TRACE_MODULE("ZmCWndZwNotify.cpp", "Skyra")

namespace {

bool KeyHeld(int key)
{
    // The high bit of the SHORT means "down", so a held key gives a negative value; the toggle bit
    // of keys like Caps Lock does not disturb this. The state is that of the message being
    // handled, not of the moment of the call.
    return GetKeyState(key) < 0;
}

// A pane by its child id: its selection command, its compare callback, the file its order or
// drop changes (13100 + n, 0 none) and its context menus with and without a selected row.
struct PaneInfo {
    int id;
    UINT selection;
    PFNLVCOMPARE compare;
    // A value of 0 also bars the pane from being dragged, see LVN_BEGINDRAG.
    UINT schedule;
    // Position of a submenu in m_popupMenu, counted from 0; -1 means no menu is shown.
    int menuSelected;
    int menuEmpty;
};
// The offsets 0 to 3 added to IDM_ZW_SCHEDULE_FIRST must agree with those used after a label edit
// in OnTreeNotify.
const PaneInfo kPanes[] = {
    {IDC_ZW_APS, IDM_ZW_SEL_APS, CListviewAPs::gCbCompare, IDM_ZW_SCHEDULE_FIRST, 3, 4},
    {IDC_ZW_CLIENTS, IDM_ZW_SEL_CLIENTS, CListviewClients::gCbCompare, 0, -1, -1},
    {IDC_ZW_RAPD, IDM_ZW_SEL_RAPD, CListviewRAPD::gCbCompare, IDM_ZW_SCHEDULE_FIRST + 2, 7, -1},
    {IDC_ZW_RCD, IDM_ZW_SEL_RCD, CListviewRCD::gCbCompare, IDM_ZW_SCHEDULE_FIRST + 3, 8, -1},
    {IDC_ZW_WLC, IDM_ZW_SEL_WLC, CListviewWLCControllers::gCbCompareItems, IDM_ZW_SCHEDULE_FIRST + 1, 5, 6},
    {IDC_ZW_WLC_NETWORKS, IDM_ZW_SEL_WLC_NETWORKS, CListviewWLCNetworks::gCbCompareItems, 0, -1, -1},
    {IDC_ZW_WLC_APS, IDM_ZW_SEL_WLC_APS, CListviewWLCAPs::gCbCompareItems, 0, -1, -1},
    {IDC_ZW_WLC_CLIENTS, IDM_ZW_SEL_WLC_CLIENTS, CListviewWLCClients::gCbCompareItems, 0, -1, -1},
};

// Gives null for a null window, for one that is not a direct child of the parent, and for a child
// that is no pane. The parent is checked because a child id means something only within its own
// parent.
const PaneInfo* PaneOf(HWND parent, HWND window)
{
    if (!window || GetParent(window) != parent)
        return nullptr;
    int id = GetDlgCtrlID(window);
    for (const PaneInfo& p : kPanes)
        if (p.id == id)
            return &p;
    return nullptr;
}

// The middle of the bottom edge of a rectangle of a window, in screen coordinates.
POINT BottomMiddle(HWND window, const RECT& rc)
{
    // A rectangle from 10 to 50 with its bottom at 20 gives (30, 20) before the conversion. An
    // empty one gives the top left corner of the client area, which is the fallback of the
    // keyboard menus.
    POINT pt = {(rc.left + rc.right) / 2, rc.bottom};
    ClientToScreen(window, &pt);
    return pt;
}

}  // namespace

// The order of the tests matters: codes in the first switch are taken whoever sent them, so
// neither OnTreeNotify nor OnPaneNotify sees a double click.
LRESULT CWndZw::OnMsg_WM_NOTIFY(NMHDR* hdr)
{
    const HWND tree = m_tree ? m_tree->GetHwnd() : nullptr;
    auto send = [this](UINT command, LPARAM lParam) { return SendMessageA(Hwnd(), WM_COMMAND, command, lParam); };
    switch (hdr->code) {
    case RBN_HEIGHTCHANGE:
        if (hdr->hwndFrom != m_hwndRebar)
            break;
        if (m_toolbarShown) {
            ShowWindow(m_hwndRebar, SW_HIDE);
            ShowWindow(m_hwndRebar, SW_SHOW);
        }
        ApplyLayout();
        return 0;
    case TTN_GETDISPINFOA: {
        auto* info = reinterpret_cast<NMTTDISPINFOA*>(hdr);
        // Just the tray command brings a string id of its own; for other tools 0 is passed along
        // with the two menus.
        ZmSetMenuToolTip(info, GetMenu(Hwnd()), m_popupMenu, m_instance,
                         info->hdr.idFrom == IDM_ZW_TO_TRAY ? IDS_ZW_TIP_TO_TRAY : 0);
        return 0;
    }
    // Returning 0 leaves the control its own reaction, such as the tree expanding a folder.
    case NM_DBLCLK: send(IDM_ZW_DEVICE_DEFAULT, 0); return 0;
    default: break;
    }
    // Without the test for null, a missing tree would not be told apart from a sender without a
    // window.
    if (tree && hdr->hwndFrom == tree)
        return OnTreeNotify(hdr);
    const PaneInfo* pane = PaneOf(Hwnd(), hdr->hwndFrom);
    if (!pane) {
        // Keys pressed in the m_info window are left out and go to the default handling.
        if (hdr->code == NM_KEYDOWN && hdr->hwndFrom != (m_info ? m_info->GetHwnd() : nullptr)) {
            UINT key = reinterpret_cast<NMKEY*>(hdr)->nVKey;
            switch (key) {
            case VK_INSERT: send(IDM_ZW_INSERT, 0); return 0;
            case VK_DELETE: send(IDM_ZW_DELETE, 0); return 0;
            case VK_F3: send(IDM_ZW_FIND, 0); return 0;
            // Ctrl+F5 sends IDM_ZW_REFRESH and plain F5 IDM_ZW_REFRESH_ALL, as in the panes; the
            // tree does not look at Ctrl.
            case VK_F5: send(KeyHeld(VK_CONTROL) ? IDM_ZW_REFRESH : IDM_ZW_REFRESH_ALL, 0); return 0;
            case VK_F7: send(IDM_ZW_OPTIONS, 0); return 0;
            default: break;
            }
        }
        return DefProc(WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
    }
    return OnPaneNotify(hdr, pane->id);
}

// Relies on the caller having checked m_tree. For TVN_KEYDOWN a nonzero result keeps the key out
// of the tree's incremental search, so handled keys return 1 and the rest 0.
LRESULT CWndZw::OnTreeNotify(NMHDR* hdr)
{
    const HWND tree = m_tree->GetHwnd();
    auto send = [this](UINT command, LPARAM lParam) { return SendMessageA(Hwnd(), WM_COMMAND, command, lParam); };
    switch (hdr->code) {
    case TVN_KEYDOWN:
        switch (reinterpret_cast<NMTVKEYDOWN*>(hdr)->wVKey) {
        case VK_RETURN:
            if (KeyHeld(VK_MENU))
                return 0;
            // Enter expands and Shift+Enter collapses, so repeating the same key does not toggle
            // the folder.
            if (HTREEITEM selected = TreeView_GetSelection(tree))
                TreeView_Expand(tree, selected, KeyHeld(VK_SHIFT) ? TVE_COLLAPSE : TVE_EXPAND);
            return 1;
        case VK_INSERT: send(IDM_ZW_GROUP_ADD, 0); return 1;
        case VK_DELETE: send(IDM_ZW_GROUP_DELETE, 0); return 1;
        case VK_F2: send(IDM_ZW_GROUP_RENAME, 0); return 1;
        case VK_F5: send(IDM_ZW_REFRESH_ALL, 0); return 1;
        case VK_F7: send(IDM_ZW_OPTIONS, 0); return 1;
        // the tree moves on to the next match of its own as well
        case VK_F3: send(IDM_ZW_FIND, 0); return 0;
        default: return 0;
        }
    case TVN_BEGINLABELEDITA: return m_tree->BeginLabelEdit(reinterpret_cast<NMTVDISPINFOA*>(hdr));
    case TVN_ENDLABELEDITA: {
        // The result must be handed back, since nonzero tells the tree to accept the new text. The
        // commands below are posted so that they run after the tree has taken over the label.
        LRESULT result = m_tree->EndLabelEdit(reinterpret_cast<NMTVDISPINFOA*>(hdr));
        int type = SelectedGroupType("CWndZw::OnMsg_WM_NOTIFY");
        switch (type) {
        case GROUP_AP: PostMessageA(Hwnd(), WM_COMMAND, IDM_ZW_SCHEDULE_FIRST, 0); break;
        case GROUP_WLC: PostMessageA(Hwnd(), WM_COMMAND, IDM_ZW_SCHEDULE_FIRST + 1, 0); break;
        case GROUP_RAPD: PostMessageA(Hwnd(), WM_COMMAND, IDM_ZW_SCHEDULE_FIRST + 2, 0); break;
        case GROUP_RCD: PostMessageA(Hwnd(), WM_COMMAND, IDM_ZW_SCHEDULE_FIRST + 3, 0); break;
        case -1: break;
        default: XTRACE("CWndZw::OnMsg_WM_NOTIFY", "Unknown group type: %d", type); break;
        }
        return result;
    }
    // The tree item owns its CTreeviewItem, which in turn owns the group, so both are freed here:
    // members first, while the group still exists, then the group, then the item object. m_tree
    // must still be set when the tree is emptied, because OnMsg_WM_NOTIFY recognises the tree by
    // it.
    case TVN_DELETEITEMA: {
        auto* obj = reinterpret_cast<CTreeviewItem*>(reinterpret_cast<NMTREEVIEWA*>(hdr)->itemOld.lParam);
        if (obj) {
            auto* group = static_cast<CGroupCommon*>(obj->GetLParam());
            if (group)
                DeleteGroupMembers(group);
            delete group;
            // Clears the pointer to the group just freed, so the item object does not carry it
            // into its destructor.
            obj->SetLParam(nullptr);
            delete obj;
        }
        return 0;
    }
    case TVN_BEGINDRAGA: {
        auto* drag = reinterpret_cast<NMTREEVIEWA*>(hdr);
        // True only for the call that has to end the queueing; if it was already under way, the
        // outer operation ends it.
        bool made = MsgQueueBegin();
        m_tree->DragNDrop(drag->itemNew.hItem, drag->ptDrag.x, drag->ptDrag.y);
        if (made)
            MsgQueueEnd();
        // The four stores are scheduled whatever the drag did, as its result is not looked at.
        for (UINT i = 0; i < 4; ++i)
            ScheduleStore(TIMER_STORE_DEVICES + i);
        return 0;
    }
    case TVN_GETDISPINFOA: {
        auto* info = reinterpret_cast<NMTVDISPINFOA*>(hdr);
        // Answers requests for text only, and only if the tree supplied a buffer.
        if (!(info->item.mask & TVIF_TEXT) || !info->item.pszText)
            return 0;
        const CTreeviewItem* obj = reinterpret_cast<const CTreeviewItem*>(info->item.lParam);
        if (!obj) {
            XTRACE("CWndZw::OnMsg_WM_NOTIFY", "Missing treeview item object!");
            return 0;
        }
        // Cuts the label to the buffer and terminates it: with cchTextMax 10 at most 9 characters
        // arrive.
        lstrcpynA(info->item.pszText, obj->GetLabel(), info->item.cchTextMax);
        return 0;
    }
    case TVN_SELCHANGEDA: {
        // the folder change sends 13031, posts a QuickFinder run and stores the selection
        auto* change = reinterpret_cast<NMTREEVIEWA*>(hdr);
        // Gives null when the item carries no object, as for the old item when nothing was
        // selected before; ChangeGroup accepts null on either side.
        auto group = [](LPARAM item) {
            auto* obj = reinterpret_cast<CTreeviewItem*>(item);
            return obj ? static_cast<CGroupCommon*>(obj->GetLParam()) : nullptr;
        };
        ChangeGroup(group(change->itemOld.lParam), group(change->itemNew.lParam));
        UpdateToolbar();
        return 0;
    }
    case NM_SETFOCUS: UpdateToolbar(); return 0;
    default: return 0;
    }
}

LRESULT CWndZw::OnPaneNotify(NMHDR* hdr, int id)
{
    // Not null here, because the caller has just found the same window with the same lookup.
    const PaneInfo* pane = PaneOf(Hwnd(), hdr->hwndFrom);
    auto* list = static_cast<CListview*>(CControl::FromWindow(hdr->hwndFrom));
    auto send = [this](UINT command, LPARAM lParam) { return SendMessageA(Hwnd(), WM_COMMAND, command, lParam); };
    switch (hdr->code) {
    case LVN_KEYDOWN: {
        WORD key = reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey;
        // Only these two panes react to Insert and Alt+Enter.
        bool devices = id == IDC_ZW_APS || id == IDC_ZW_WLC;
        switch (key) {
        case VK_RETURN:
            if (devices && KeyHeld(VK_MENU))
                send(IDM_ZW_PROPERTIES, 0);
            return 0;
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_UP:
        case VK_DOWN:
            // The list reports the key before it moves the selection, so the command is posted and
            // finds the new row selected. Clearing the finder flag first makes later re-marking
            // follow this selection instead of the text.
            ClearFinderTextPresent();
            PostMessageA(Hwnd(), WM_COMMAND, pane->selection, 0);
            return 0;
        case VK_INSERT:
            if (devices)
                send(id == IDC_ZW_APS ? IDM_ZW_AP_ADD : IDM_ZW_WLC_ADD, 0);
            return 0;
        case VK_DELETE:
            // The two device panes share the general delete command, the rogue panes have one
            // each, and the others ignore the key.
            if (devices)
                send(IDM_ZW_DELETE, 0);
            else if (id == IDC_ZW_RAPD || id == IDC_ZW_RCD)
                send(id == IDC_ZW_RAPD ? IDM_ZW_RAPD_DELETE : IDM_ZW_RCD_DELETE, 0);
            return 0;
        case VK_F3: {
            // The search command follows the type of the selected folder, not the pane; other
            // folder types have none.
            CGroupCommon* group = m_tree->GetGroup(nullptr);
            int type = group ? group->GetType() : -1;
            if (type == GROUP_AP || type == GROUP_WLC)
                send(type == GROUP_AP ? IDM_ZW_AP_FIND : IDM_ZW_WLC_FIND, 0);
            return 0;
        }
        case VK_F5: send(KeyHeld(VK_CONTROL) ? IDM_ZW_REFRESH : IDM_ZW_REFRESH_ALL, 0); return 0;
        case VK_F7: send(IDM_ZW_OPTIONS, 0); return 1;
        default: return DefProc(WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
        }
    }
    case LVN_BEGINDRAG: {
        if (!list || !pane->schedule)
            return 0;
        auto* drag = reinterpret_cast<NMLISTVIEW*>(hdr);
        POINT pt = drag->ptAction;
        // ptAction is relative to the list, while the drag gets its position relative to the main
        // window.
        MapWindowPoints(hdr->hwndFrom, Hwnd(), &pt, 1);
        bool made = MsgQueueBegin();
        bool moved = list->DragNDrop(drag->iItem, pt.x, pt.y, m_tree->GetHwnd());
        if (made)
            MsgQueueEnd();
        // A drop may have changed the rows, so the details page of a rogue pane is built again
        // from the current selection.
        if (moved) {
            ScheduleStore(pane->schedule);
            if (id == IDC_ZW_RAPD)
                DetailsRAPDLV();
            else if (id == IDC_ZW_RCD)
                DetailsRCDLV();
        }
        InvalidateRect(hdr->hwndFrom, nullptr, TRUE);
        return 0;
    }
    case LVN_COLUMNCLICK: {
        int column = reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem;
        if (column < 0 || !list || !pane->compare)
            return 0;
        list->SortItems(pane->compare, column, true);
        // Sorting schedules a store for the device panes alone; a rogue pane does so only after a
        // drop.
        if (id == IDC_ZW_APS || id == IDC_ZW_WLC)
            ScheduleStore(pane->schedule);
        StoreSettings();
        return 0;
    }
    case NM_SETFOCUS: UpdateToolbar(); return 0;
    case NM_CLICK:
    case NM_RCLICK:
        ClearFinderTextPresent();
        // A click on the empty area is reported too, so losing the selection also updates the
        // marking. The 0 asks for marking by selected rows, not by finder text.
        send(pane->selection, 0);
        return 0;
    default: return DefProc(WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
    }
}

// ---------------------------------------------------------------- context menus

LRESULT CWndZw::OnMsg_WM_CONTEXTMENU(HWND source, LPARAM position)
{
    // Both coordinates are -1 when the menu was called by keyboard. The macros keep the sign, so
    // positions on a monitor left of or above the primary one stay correct.
    const bool keyboard = GET_X_LPARAM(position) == -1 && GET_Y_LPARAM(position) == -1;
    POINT pt = {GET_X_LPARAM(position), GET_Y_LPARAM(position)};
    int sub = -1;
    const HWND tree = m_tree ? m_tree->GetHwnd() : nullptr;
    if (m_tray && source == m_tray->GetHwnd()) {
        // The tray menu opens at the cursor instead of the position in the message.
        GetCursorPos(&pt);
        ShowContextMenu(0, pt);
        return DefProc(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(source), position);
    }
    if (source && source == tree) {
        // Selects the folder under the mouse first, so that the type read below and the chosen
        // command belong to it. This triggers TVN_SELCHANGED and with it the folder change before
        // the menu opens.
        if (!keyboard) {
            TVHITTESTINFO hit = {};
            hit.pt = pt;
            ScreenToClient(tree, &hit.pt);
            if (HTREEITEM item = TreeView_HitTest(tree, &hit))
                TreeView_SelectItem(tree, item);
        }
        HTREEITEM selected = TreeView_GetSelection(tree);
        CGroupCommon* group = selected ? m_tree->GetGroup(selected) : nullptr;
        int type = group ? group->GetType() : -1;
        if (type == GROUP_RAPD_INFO || type == GROUP_RAPD_ALL || type == GROUP_RCD_INFO || type == GROUP_RCD_ALL)
            return 0;
        // Submenu 1 is for ordinary folders, 2 for the root, system folders or no folder at all.
        sub = !group || selected == m_tree->GetRootItem() || group->IsSystem() ? 2 : 1;
        if (keyboard) {
            RECT rc = {};
            if (selected)
                TreeView_GetItemRect(tree, selected, &rc, TRUE);
            pt = BottomMiddle(tree, rc);
        }
        ShowContextMenu(sub, pt);
        return 0;
    }
    const PaneInfo* pane = PaneOf(Hwnd(), source);
    if (!pane) {
        if (source && m_info && source == m_info->GetHwnd())
            return 0;
        return DefProc(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(source), position);
    }
    auto* list = static_cast<CListview*>(CControl::FromWindow(source));
    // A pane without a control object counts as having no selected row.
    bool selectedRow = list && list->HasSelection();
    CGroupCommon* group = m_tree ? m_tree->GetGroup(nullptr) : nullptr;
    int type = group ? group->GetType() : -1;
    // For example, the IDC_ZW_APS pane gets submenu 3 with a selected row and 4 without. The rogue
    // panes get theirs only in a GROUP_RAPD or GROUP_RCD folder, not in the _ALL folders that show
    // the same pane.
    if (pane->id == IDC_ZW_APS || pane->id == IDC_ZW_WLC)
        sub = selectedRow ? pane->menuSelected : pane->menuEmpty;
    else if ((pane->id == IDC_ZW_RAPD && type == GROUP_RAPD) || (pane->id == IDC_ZW_RCD && type == GROUP_RCD))
        sub = selectedRow ? pane->menuSelected : -1;
    if (sub < 0)
        return 0;
    if (keyboard) {
        RECT rc = {};
        // Looks for a row that is both selected and focused; without one the rectangle stays empty
        // and the menu opens at the pane's top left corner.
        int row = ListView_GetNextItem(source, -1, LVNI_SELECTED | LVNI_FOCUSED);
        if (row >= 0)
            ListView_GetItemRect(source, row, &rc, LVIR_ICON);
        pt = BottomMiddle(source, rc);
    }
    ShowContextMenu(sub, pt);
    return 0;
}

// Shows nothing if the submenu does not exist. The chosen entry arrives at the main window as an
// ordinary WM_COMMAND, so there is no result to evaluate.
void CWndZw::ShowContextMenu(int sub, POINT screen)
{
    HMENU menu = m_popupMenu ? GetSubMenu(m_popupMenu, sub) : nullptr;
    if (!menu)
        return;
    bool made = MsgQueueBegin();
    TrackPopupMenu(menu, TPM_RIGHTBUTTON, screen.x, screen.y, 0, Hwnd(), nullptr);
    if (made)
        MsgQueueEnd();
}
