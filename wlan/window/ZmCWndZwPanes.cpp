// The panes of the WLAN main window's selected folder: folder change and refill, the marking
// of related rows across the panes of a folder kind, the selection commands, re-applying the
// marking after data changes and the details page of a rogue entry.
#include <windows.h>
#include <commctrl.h>

#include <initializer_list>

#include "util/CMLWriter.h"
#include "util/utrace.h"
#include "wlan/model/ZmCClientZw.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCGroupWLCMember.h"
#include "wlan/model/ZmCGroupZwMember.h"
#include "wlan/model/ZmCListviewClients.h"
#include "wlan/model/ZmCListviewRD.h"
#include "wlan/model/ZmCListviewWLC.h"
#include "wlan/model/ZmCWLCLists.h"
#include "wlan/window/ZmCWndZw.h"
#include "wlan/window/ZmCWndZwCmd_res.h"
#include "wlan/window/ZmCWndZwFinder_res.h"
#include "wlan/window/ZmCWndZw_res.h"

// Shows the panes of the selected folder and keeps related rows marked across them. ChangeGroup
// hides the pane children, takes the old group off its lists and has RefreshGroup show and fill
// the new ones. A selection command then runs through OnPaneSelectionCommand and MarkFromPane to
// one of the SelectionChanged methods, which note their pane as the source and let MarkAcross
// select the related rows elsewhere. ReapplyMarking repeats this from the noted source when data
// or folder change. If m_markRows is 0, unselected rows are removed instead of left unmarked,
// which is why the panes are refilled before they are marked again.
UTIL_TRACE_MODULE("ZmCWndZwPanes.cpp", "Skyra")

namespace {

// The wait cursor while the object lives, then the arrow.
class CWaitCursor {
public:
    // System cursors loaded with a null instance are shared, so there is nothing to destroy.
    CWaitCursor() { SetCursor(LoadCursorA(nullptr, IDC_WAIT)); }
    ~CWaitCursor() { SetCursor(LoadCursorA(nullptr, IDC_ARROW)); }
};

// Drawing of the panes off while the object lives; they are drawn again afterwards.
class CNoRedraw {
public:
    // Null panes are skipped, so callers may pass members that were not created. The limit of 8 is
    // just enough for ReapplyMarking, which passes the most; further panes would keep drawing.
    CNoRedraw(std::initializer_list<CListview*> panes)
    {
        for (CListview* pane : panes)
            if (pane && m_count < 8)
                m_panes[m_count++] = pane;
        for (int i = 0; i < m_count; ++i)
            m_panes[i]->SetRedraw(false);
    }
    ~CNoRedraw()
    {
        for (int i = 0; i < m_count; ++i) {
            // Drawing must be on before the invalidation, and the invalidation is needed because
            // switching it on does not by itself repaint the changes made meanwhile.
            m_panes[i]->SetRedraw(true);
            InvalidateRect(m_panes[i]->GetHwnd(), nullptr, TRUE);
        }
    }

private:
    // Borrowed pointers: the panes must outlive this object.
    CListview* m_panes[8] = {};
    int m_count = 0;
};

// The children shown for each folder type (the tree side is always shown).
const int kPaneChildren[] = {ZW_RAPD_CAPTION,      ZW_RAPD,        ZW_RCD_CAPTION,   ZW_RCD,
                             ZW_RD_INFO,           ZW_SPLIT_RD,    ZW_RD_DETAILS,    ZW_AP_CAPTION,
                             ZW_AP,                ZW_SPLIT_AP,    ZW_CLIENT_CAPTION, ZW_CLIENT,
                             ZW_WLC_CAPTION,       ZW_WLC,         ZW_NET_CAPTION,   ZW_NET,
                             ZW_SPLIT_WLC,         ZW_SPLIT_NET,   ZW_WLC_AP_CAPTION, ZW_WLC_AP,
                             ZW_SPLIT_WLC_ROW,     ZW_SPLIT_WLC_LAST, ZW_WLC_CLIENT_CAPTION, ZW_WLC_CLIENT};

struct FolderPanes {
    // Number of entries used in children; the rest are zero and must not be read as child ids.
    int count;
    // Sized for the largest row, that of the WLC folder with 12 children.
    int children[12];
};
// RefreshGroup indexes this by the folder type, so the rows must stay in the order of the GROUP_
// values from GROUP_AP to GROUP_WLC. A child added here also belongs in kPaneChildren, or it would
// stay visible after leaving the folder.
const FolderPanes kFolderPanes[] = {
    {5, {ZW_AP_CAPTION, ZW_AP, ZW_CLIENT_CAPTION, ZW_CLIENT, ZW_SPLIT_AP}},
    {2, {ZW_RAPD_CAPTION, ZW_RD_INFO}},
    {4, {ZW_RAPD_CAPTION, ZW_RAPD, ZW_RD_DETAILS, ZW_SPLIT_RD}},
    {4, {ZW_RAPD_CAPTION, ZW_RAPD, ZW_RD_DETAILS, ZW_SPLIT_RD}},
    {2, {ZW_RCD_CAPTION, ZW_RD_INFO}},
    {4, {ZW_RCD_CAPTION, ZW_RCD, ZW_RD_DETAILS, ZW_SPLIT_RD}},
    {4, {ZW_RCD_CAPTION, ZW_RCD, ZW_RD_DETAILS, ZW_SPLIT_RD}},
    {12,
     {ZW_WLC_CAPTION, ZW_WLC, ZW_NET_CAPTION, ZW_NET, ZW_WLC_AP_CAPTION, ZW_WLC_AP, ZW_WLC_CLIENT_CAPTION,
      ZW_WLC_CLIENT, ZW_SPLIT_WLC, ZW_SPLIT_NET, ZW_SPLIT_WLC_ROW, ZW_SPLIT_WLC_LAST}},
};

}  // namespace

// ---------------------------------------------------------------- folder change and refill

void CWndZw::ChangeGroup(CGroupCommon* oldGroup, CGroupCommon* newGroup)
{
    // Hides the children of all folder types, not just those of the old group, so it does not
    // depend on knowing what was shown.
    for (int child : kPaneChildren)
        if (HWND window = ChildWindow(child))
            ShowWindow(window, SW_HIDE);
    if (oldGroup) {
        CWaitCursor wait;
        // The lists are picked by type just to stop their drawing while the old group takes itself
        // off them; types without a list need no such guard.
        switch (oldGroup->GetType()) {
        case GROUP_AP: {
            CNoRedraw off{m_lvAPs, m_lvClients};
            oldGroup->BecomeInvisible();
            break;
        }
        case GROUP_RAPD:
        case GROUP_RAPD_ALL: {
            CNoRedraw off{m_lvRAPD};
            oldGroup->BecomeInvisible();
            break;
        }
        case GROUP_RCD:
        case GROUP_RCD_ALL: {
            CNoRedraw off{m_lvRCD};
            oldGroup->BecomeInvisible();
            break;
        }
        case GROUP_WLC: {
            CNoRedraw off{m_lvWLC[0], m_lvWLC[1], m_lvWLC[2], m_lvWLC[3]};
            oldGroup->BecomeInvisible();
            break;
        }
        default: oldGroup->BecomeInvisible(); break;
        }
    }
    if (newGroup) {
        RefreshGroup(newGroup);
        ChangeSearchEditControl(newGroup);
    } else {
        XTRACE("CWndZw::ChangeGroup", "New selected group is missing");
    }
    // Sent, so the marking is finished before this returns, whereas the finder command is posted
    // and runs later, once the folder change is through.
    SendMessageA(Hwnd(), WM_COMMAND, IDM_ZW_REAPPLY_MARKS, 0);
    PostMessageA(Hwnd(), WM_COMMAND, IDC_ZW_FINDER_EDIT, 1);
    // The flag lets the folder change without its selection being stored.
    if (m_writeTreeSelection)
        WriteSelectionGroupsTree();
}

// A null group stands for the selected folder. Returns null only if there is none; a group of
// unknown type is returned without being shown.
CGroupCommon* CWndZw::RefreshGroup(CGroupCommon* group)
{
    if (!group && m_tree)
        group = m_tree->GetGroup(nullptr);
    if (!group) {
        XTRACE("CWndZw::RefreshGroup", "Missing group!");
        return nullptr;
    }
    int type = group->GetType();
    // Also guards the index into kFolderPanes below.
    if (type < GROUP_AP || type > GROUP_WLC) {
        XTRACE("CWndZw::RefreshGroup", "Unknown group type: %d", type);
        return group;
    }
    const FolderPanes& shown = kFolderPanes[type];
    // Only shows windows; hiding those of another folder is left to ChangeGroup, so refilling the
    // same folder does not make its panes flicker off and on.
    for (int i = 0; i < shown.count; ++i)
        if (HWND window = ChildWindow(shown.children[i]))
            ShowWindow(window, SW_SHOW);
    switch (type) {
    case GROUP_AP: {
        CWaitCursor wait;
        CNoRedraw off{m_lvAPs, m_lvClients};
        group->BecomeVisible(true);
        break;
    }
    case GROUP_RAPD:
    case GROUP_RAPD_ALL:
    case GROUP_RCD:
    case GROUP_RCD_ALL: {
        // The page describes a single row of the list, which is about to be refilled.
        if (m_details)
            m_details->DisplayBlankPage();
        CWaitCursor wait;
        // Relies on the RAPD types having lower values than the RCD types. The cast gives both
        // branches a common pointer type.
        CNoRedraw off{type <= GROUP_RAPD_ALL ? static_cast<CListview*>(m_lvRAPD) : m_lvRCD};
        group->BecomeVisible(true);
        break;
    }
    case GROUP_WLC: {
        CWaitCursor wait;
        CNoRedraw off{m_lvWLC[0], m_lvWLC[1], m_lvWLC[2], m_lvWLC[3]};
        group->BecomeVisible(true);
        break;
    }
    default: group->BecomeVisible(true); break;
    }
    return group;
}

// The result is the pane where marking last started for this kind of folder, not the one with the
// focus. It is null when no source has been noted yet and for the two info folders.
HWND CWndZw::GetHWndSelectedLV() const
{
    CGroupCommon* group = m_tree ? m_tree->GetGroup(nullptr) : nullptr;
    if (!group)
        return nullptr;
    CListview* source = nullptr;
    switch (group->GetType()) {
    case GROUP_AP: source = m_sourceAP; break;
    case GROUP_WLC: source = m_sourceWLC; break;
    case GROUP_RAPD:
    case GROUP_RAPD_ALL: source = m_sourceRAPD; break;
    case GROUP_RCD:
    case GROUP_RCD_ALL: source = m_sourceRCD; break;
    case GROUP_RAPD_INFO:
    case GROUP_RCD_INFO: break;
    default: XTRACE("CWndZw::GetHWndSelectedLV", "Unknown group type: %d", group->GetType()); break;
    }
    return source ? source->GetHwnd() : nullptr;
}

// ---------------------------------------------------------------- cross-marking

void CWndZw::RemoveUnselectedRows(CListview* pane)
{
    if (!pane)
        return;
    // The pane is compared with the known members to find its concrete class, on which the removal
    // is called. The first WLC pane has a class of its own, while the other three share one.
    if (pane == m_lvAPs)
        m_lvAPs->RemoveUnselectedItems();
    else if (pane == m_lvClients)
        m_lvClients->RemoveUnselectedItems();
    else if (pane == m_lvRAPD)
        m_lvRAPD->RemoveUnselectedItems();
    else if (pane == m_lvRCD)
        m_lvRCD->RemoveUnselectedItems();
    else if (pane == m_lvWLC[0])
        static_cast<CListviewWLCControllers*>(pane)->RemoveUnselectedItems();
    else if (pane == m_lvWLC[1] || pane == m_lvWLC[2] || pane == m_lvWLC[3])
        static_cast<CListviewWLCRows*>(pane)->RemoveUnselectedItems();
}

// Selects in the targets whatever belongs to the selected rows of the source. The callback gets
// the data of one source row and adds its related rows to the selection, so two selected source
// rows leave the union of both marked. The source itself is neither changed nor trimmed here.
void CWndZw::MarkAcross(CListview* source, CListview* const* targets, int count,
                        const std::function<void(LPARAM)>& select)
{
    if (!source)
        return;
    CWaitCursor wait;
    // The old selection has to go before the first callback, or rows related to an earlier source
    // would stay marked.
    for (int i = 0; i < count; ++i) {
        if (targets[i]) {
            targets[i]->SetRedraw(false);
            targets[i]->DeselectAll();
        }
    }
    // Starting from -1 the search also covers row 0. With rows 2 and 5 selected it visits 2, then
    // 5, then gets a negative number and ends.
    for (int row = source->GetNextSelectedItem(-1); row >= 0; row = source->GetNextSelectedItem(row))
        if (LPARAM data = source->GetItemLParam(row))
            select(data);
        else
            XTRACE("CWndZw::MarkAcross", "Missing data for selected item!");
    for (int i = 0; i < count; ++i) {
        if (!targets[i])
            continue;
        // Must wait until the source rows are done: trimming earlier would remove rows that a
        // later source row still has to select.
        if (!m_markRows)
            RemoveUnselectedRows(targets[i]);
        targets[i]->SetRedraw(true);
        InvalidateRect(targets[i]->GetHwnd(), nullptr, TRUE);
    }
}

// Noting the source first lets ReapplyMarking repeat the marking from this pane later.
void CWndZw::SelectionChangedAPs()
{
    m_sourceAP = m_lvAPs;
    CListview* targets[] = {m_lvClients};
    MarkAcross(m_lvAPs, targets, 1, [](LPARAM row) { reinterpret_cast<CGroupZwMember*>(row)->SelectItemLVClients(); });
}

// The reverse direction of SelectionChangedAPs; both note their pane in the same member, so the
// one used last wins.
void CWndZw::SelectionChangedClients()
{
    m_sourceAP = m_lvClients;
    CListview* targets[] = {m_lvAPs};
    MarkAcross(m_lvClients, targets, 1, [](LPARAM row) { reinterpret_cast<CClientZwView*>(row)->SelectItemLVAPs(); });
}

void CWndZw::SelectionChangedWLCControllers()
{
    m_sourceWLC = m_lvWLC[0];
    CListview* targets[] = {m_lvWLC[1], m_lvWLC[2], m_lvWLC[3]};
    // Row data of this pane are CGroupWLCMember objects, which search the other three panes for
    // their own rows.
    MarkAcross(m_lvWLC[0], targets, 3, [](LPARAM row) {
        auto* member = reinterpret_cast<CGroupWLCMember*>(row);
        member->SearchNetworksSelectLV();
        member->SearchAPsSelectLV();
        member->SearchClientsSelectLV();
    });
}

void CWndZw::SelectionChangedWLCNetworks()
{
    m_sourceWLC = m_lvWLC[1];
    CListview* targets[] = {m_lvWLC[0], m_lvWLC[2], m_lvWLC[3]};
    MarkAcross(m_lvWLC[1], targets, 3, [this](LPARAM row) {
        auto* network = reinterpret_cast<CNetworkView*>(row);
        network->SelectItemLVControllers();
        // APs and clients are found through the BSSID list by the key of the network; without that
        // list only the controllers are marked.
        if (m_wlcBSSIDs)
            m_wlcBSSIDs->SelectItemLVAPsClients(network->GetKey(), m_wlcAPs, m_wlcClients);
    });
}

void CWndZw::SelectionChangedWLCAPs()
{
    m_sourceWLC = m_lvWLC[2];
    CListview* targets[] = {m_lvWLC[0], m_lvWLC[1], m_lvWLC[3]};
    MarkAcross(m_lvWLC[2], targets, 3, [this](LPARAM row) {
        auto* ap = reinterpret_cast<CAPView*>(row);
        // Controllers come from the row itself, networks through the BSSID list and clients
        // through the client list. The last two need both the key and the interface of the AP, and
        // each is skipped if its list is missing.
        ap->SelectItemLVControllers();
        if (m_wlcBSSIDs)
            m_wlcBSSIDs->SelectItemLVNetworks(ap->GetKey(), ap->GetInterface(), m_wlcNetworks);
        if (m_wlcClients)
            m_wlcClients->SelectItemLVClients(ap->GetKey(), ap->GetInterface(), nullptr);
    });
}

void CWndZw::SelectionChangedWLCClients()
{
    m_sourceWLC = m_lvWLC[3];
    CListview* targets[] = {m_lvWLC[0], m_lvWLC[1], m_lvWLC[2]};
    // A single call marks all three targets here, with the network and AP lists handed in for the
    // lookup.
    MarkAcross(m_lvWLC[3], targets, 3, [this](LPARAM row) {
        reinterpret_cast<CWLCClientView*>(row)->SelectItemLVControllersNetworksAPs(m_wlcNetworks, m_wlcAPs);
    });
}

// Returns false for null and for the rogue panes, which have no related panes to mark.
bool CWndZw::MarkFromPane(CListview* pane)
{
    if (!pane)
        return false;
    if (pane == m_lvAPs)
        SelectionChangedAPs();
    else if (pane == m_lvClients)
        SelectionChangedClients();
    else if (pane == m_lvWLC[0])
        SelectionChangedWLCControllers();
    else if (pane == m_lvWLC[1])
        SelectionChangedWLCNetworks();
    else if (pane == m_lvWLC[2])
        SelectionChangedWLCAPs();
    else if (pane == m_lvWLC[3])
        SelectionChangedWLCClients();
    else
        return false;
    return true;
}

void CWndZw::SelectMatchingRows(CListview* pane)
{
    if (!pane)
        return;
    // Starts from an empty selection, so that rows picked earlier do not mix with the matches of
    // the finder text.
    pane->DeselectAll();
    pane->FilterItems(m_finderText, static_cast<int>(m_finderOptions), false, 1033);
}

// ---------------------------------------------------------------- selection commands

UINT CWndZw::PaneCommand(HWND pane) const
{
    // The inverse of the switch in OnPaneSelectionCommand; 0 means that the window is no pane and
    // there is no command to send.
    if (!pane)
        return 0;
    auto is = [pane](const CListview* lv) { return lv && lv->GetHwnd() == pane; };
    if (is(m_lvAPs))
        return IDM_ZW_SEL_APS;
    if (is(m_lvClients))
        return IDM_ZW_SEL_CLIENTS;
    if (is(m_lvRAPD))
        return IDM_ZW_SEL_RAPD;
    if (is(m_lvRCD))
        return IDM_ZW_SEL_RCD;
    // Needs the four WLC command ids to be consecutive and in the order of m_lvWLC: index 2 gives
    // IDM_ZW_SEL_WLC + 2, the command of the AP pane.
    for (int i = 0; i < 4; ++i)
        if (is(m_lvWLC[i]))
            return IDM_ZW_SEL_WLC + i;
    return 0;
}

// With lParam 0 the rows selected by the user are the starting point. With a nonzero value, as
// ReapplyMarking sends it while finder text is present, the rows matching the text are selected
// first.
LRESULT CWndZw::OnPaneSelectionCommand(UINT id, LPARAM lParam)
{
    if (id == IDM_ZW_SEL_RAPD || id == IDM_ZW_SEL_RCD) {
        bool aps = id == IDM_ZW_SEL_RAPD;
        CListview* pane = aps ? static_cast<CListview*>(m_lvRAPD) : m_lvRCD;
        if (aps)
            DetailsRAPDLV();
        else
            DetailsRCDLV();
        // Rogue folders have a single list, so there is nothing to mark across. The refill brings
        // back rows that an earlier filter removed, since the text can match only rows that are in
        // the list.
        if (lParam && m_finderTextPresent && pane) {
            RefreshGroup();
            CWaitCursor wait;
            CNoRedraw off{pane};
            SelectMatchingRows(pane);
            (aps ? m_sourceRAPD : m_sourceRCD) = pane;
            if (!m_markRows)
                RemoveUnselectedRows(pane);
        }
        UpdateToolbar();
        return 0;
    }
    CListview* pane = nullptr;
    switch (id) {
    case IDM_ZW_SEL_APS: pane = m_lvAPs; break;
    case IDM_ZW_SEL_CLIENTS: pane = m_lvClients; break;
    case IDM_ZW_SEL_WLC:
    case IDM_ZW_SEL_WLC_NETWORKS:
    case IDM_ZW_SEL_WLC_APS:
    // Turns the command back into an index, so IDM_ZW_SEL_WLC + 3 gives the client pane
    // m_lvWLC[3].
    case IDM_ZW_SEL_WLC_CLIENTS: pane = m_lvWLC[id - IDM_ZW_SEL_WLC]; break;
    default: return 0;
    }
    if (!pane)
        return 0;
    if (!lParam || !m_finderTextPresent) {
        // Refills first because an earlier run with m_markRows 0 may have removed rows that are
        // related now. The marking then reads the selection of this pane, so a refill has to leave
        // it in place.
        RefreshGroup();
        MarkFromPane(pane);
        UpdateToolbar();
        return 0;
    }
    RefreshGroup();
    {
        CWaitCursor wait;
        // Covers the source pane only. MarkAcross switches the drawing of its targets off and on
        // itself, so including them here would have no effect past that call.
        CNoRedraw off{pane};
        SelectMatchingRows(pane);
        // Comes after the text has selected its rows, as the marking starts from the selected
        // ones.
        MarkFromPane(pane);
        // MarkAcross trims just its targets, so the source has to be trimmed here.
        if (!m_markRows)
            RemoveUnselectedRows(pane);
    }
    UpdateToolbar();
    return 0;
}

void CWndZw::ReapplyMarking()
{
    // dropped, not queued: the modal operation's end refilters anyway
    if (m_msgQueue)
        return;
    // A noted source is handled by its own selection command; the finder flag passed as lParam
    // decides between the text and the existing selection.
    if (UINT command = PaneCommand(GetHWndSelectedLV())) {
        SendMessageA(Hwnd(), WM_COMMAND, command, m_finderTextPresent);
        return;
    }
    if (m_finderTextPresent) {
        // Without a source the text is applied to each pane independently, with no marking across.
        // Forgetting the sources of the other folder kinds too lets them start from the text as
        // well.
        m_sourceAP = m_sourceWLC = m_sourceRAPD = m_sourceRCD = nullptr;
        CListview* panes[] = {m_lvAPs, m_lvClients, m_lvRAPD, m_lvRCD, m_lvWLC[0], m_lvWLC[1], m_lvWLC[2], m_lvWLC[3]};
        CWaitCursor wait;
        CNoRedraw off{panes[0], panes[1], panes[2], panes[3], panes[4], panes[5], panes[6], panes[7]};
        for (CListview* pane : panes) {
            SelectMatchingRows(pane);
            if (!m_markRows)
                RemoveUnselectedRows(pane);
        }
    }
    UpdateToolbar();
}

void CWndZw::ToggleMarkRows()
{
    m_markRows = m_markRows ? 0 : 1;
    // rows an earlier filter took out come back
    if (m_markRows)
        RefreshGroup();
    StoreSettings();
    SendMessageA(m_hwndToolbar, TB_CHECKBUTTON, IDM_ZW_MARK_ROWS, MAKELONG(m_markRows != 0, 0));
    // Comes last so that the marking already works with the new value and the refilled rows.
    SendMessageA(Hwnd(), WM_COMMAND, IDM_ZW_REAPPLY_MARKS, 0);
}

// ---------------------------------------------------------------- details of rogue entries

void CWndZw::ShowDetails(CListview* pane, bool seenClients)
{
    const char* where = seenClients ? "CWndZw::DetailsRCDLV" : "CWndZw::DetailsRAPDLV";
    if (!m_details || !pane)
        return;
    // Details describe exactly one entry, so no selection and a selection of two or more both give
    // a blank page.
    if (pane->GetSelectedCount() != 1) {
        m_details->DisplayBlankPage();
        return;
    }
    int row = pane->GetNextSelectedItem(-1);
    if (row < 0) {
        XTRACE(where, "No index for selected item!");
        return;
    }
    LPARAM data = pane->GetItemLParam(row);
    if (!data) {
        XTRACE(where, "Missing data for selected item!");
        return;
    }
    CHTMLWriter writer("");
    // The flag must fit the pane, because it decides to which class the row data are cast:
    // CSeenClientView for m_lvRCD, CScannedAPView for m_lvRAPD.
    if (seenClients)
        reinterpret_cast<CSeenClientView*>(data)->WriteDetailsHTML(&writer, m_instance);
    else
        reinterpret_cast<CScannedAPView*>(data)->WriteDetailsHTML(&writer, m_instance);
    // If nothing was written, the page keeps its previous content and only a trace is left.
    if (*writer.GetBuffer())
        m_details->DisplayHTMLString(writer.GetBuffer());
    else
        XTRACE(where, "No details?!");
}

void CWndZw::DetailsRAPDLV()
{
    // The false selects the scanned AP class for the row data of this pane.
    ShowDetails(m_lvRAPD, false);
}

void CWndZw::DetailsRCDLV()
{
    // The true selects the seen client class, matching what m_lvRCD holds.
    ShowDetails(m_lvRCD, true);
}
