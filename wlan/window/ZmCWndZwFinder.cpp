// The QuickFinder of the WLAN main window: a run selects the rows holding the text in the
// searched panes of the selected folder, marks across or filters, and colours the edit; the
// left button's menu sets the matching options and the scope.
#include <windows.h>
#include <commctrl.h>

#include "util/CompositeControls.h"
#include "util/uresource.h"
#include "util/utrace.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCListviewClients.h"
#include "wlan/model/ZmCListviewRD.h"
#include "wlan/window/ZmCWndZw.h"
#include "wlan/window/ZmCWndZwCmd_res.h"
#include "wlan/window/ZmCWndZwFinder_res.h"
#include "wlan/window/ZmCWndZw_res.h"

// Turns typing, focus and menu choices in the finder edit into a search over the list views of the
// selected folder. OnQuickFinderCommand is the entry: it runs RunQuickFinder at once for edit
// notifications, while the options menu posts a command that comes back through the same entry.
// m_scopeAP and m_scopeWLC, set by the menu, decide both the cue shown in the edit and the panes
// searched. Each run leaves its result in m_finderTextPresent and m_finderFound, which the same
// command handler returns on request.
UTIL_TRACE_MODULE("ZmCWndZwFinder.cpp", "Skyra")

namespace {

const LPARAM kButtonReleased = WM_LBUTTONUP;  // 514, sent by the icon button on release
const int kButtonWidth = 20;

// Scope of the access-point folders: 2 access points, 3 clients, 4 both; of the controller
// folders: 0 controllers, 1 networks, 2 access points, 3 clients, 4 all.
const UINT kCueAP[5] = {0, 0, IDS_ZW_FINDER_APS, IDS_ZW_FINDER_CLIENTS, IDS_ZW_FINDER_ALL};
// Indexed by scope, in the same order as m_lvWLC and the IDM_ZW_SCOPE_ ids counted from
// IDM_ZW_SCOPE_WLC, so a change of order must be made in all three.
const UINT kCueWLC[5] = {IDS_ZW_FINDER_WLC, IDS_ZW_FINDER_NETWORKS, IDS_ZW_FINDER_APS, IDS_ZW_FINDER_CLIENTS,
                         IDS_ZW_FINDER_ALL};

// Guards the cue tables against a bad index. A type other than GROUP_AP is checked by the
// controller range, so scope 1 passes for GROUP_WLC and is refused for GROUP_AP.
bool ValidScope(int type, int32_t scope)
{
    return scope >= (type == GROUP_AP ? 2 : 0) && scope <= 4;
}

}  // namespace

// An id of 0 passes a null text instead of loading a string; that is how folders without a cue are
// served.
void CWndZw::SetFinderCue(UINT stringId)
{
    if (!m_finderEdit)
        return;
    char cue[128] = "";
    if (stringId)
        xUtilLoadString(m_instance, stringId, cue, sizeof cue);
    m_finderEdit->SetCueText(stringId ? cue : nullptr, false, true);
}

// Fits the edit to the folder type: folders with a scope get the scope icon and a cue naming the
// current scope, the others the plain icon. The button carries IDM_ZW_FINDER_OPTIONS, which
// OnQuickFinderCommand routes to the menu.
void CWndZw::ChangeSearchEditControl(CGroupCommon* group)
{
    if (!m_finderEdit || !group)
        return;
    int type = group->GetType();
    UINT icon = IDI_ZW_FINDER_FIRST;
    UINT cue = IDS_ZW_FINDER_CUE;
    switch (type) {
    case GROUP_AP:
    case GROUP_WLC: {
        icon = IDI_ZW_FINDER_SCOPE;
        int32_t scope = type == GROUP_AP ? m_scopeAP : m_scopeWLC;
        if (ValidScope(type, scope)) {
            cue = (type == GROUP_AP ? kCueAP : kCueWLC)[scope];
        } else {
            XTRACE("CWndZw::ChangeSearchEditControl", "Unknown search group!");
            cue = type == GROUP_AP ? IDS_ZW_FINDER_CUE : 0;
        }
        break;
    }
    case GROUP_RAPD_INFO:
    case GROUP_RCD_INFO: cue = 0; break;
    default: break;
    }
    SetFinderCue(cue);
    m_finderEdit->SetLeftButton(IDM_ZW_FINDER_OPTIONS, kButtonWidth, icon, icon);
}

// The low word selects the command; for the edit's own id the high word is the notification code.
// A high word of 0 marks a request from the program, with lParam 1 to run, 2 to ask for the found
// flag and 3 for the text flag. The two queries must be sent, as a posted message loses its return
// value.
LRESULT CWndZw::OnQuickFinderCommand(WPARAM wParam, LPARAM lParam)
{
    HWND edit = m_finderEdit ? m_finderEdit->Hwnd() : nullptr;
    switch (LOWORD(wParam)) {
    case IDM_ZW_FINDER_FOCUS:
        if (edit) {
            SetFocus(edit);
            SendMessageA(edit, EM_SETSEL, 0, -1);
        }
        return 0;
    case IDM_ZW_FINDER_OPTIONS: QuickFinderOptionsMenu(lParam); return 0;
    case IDM_ZW_FINDER_CLEAR:
        // the emptied edit reports EN_CHANGE, which runs the finder
        if (edit)
            SetWindowTextA(edit, "");
        RefreshGroup();
        return 0;
    case IDC_ZW_FINDER_EDIT: break;
    default: return 0;
    }
    switch (HIWORD(wParam)) {
    case 0:
        if (lParam == 2)
            return m_finderFound;
        if (lParam == 3)
            return m_finderTextPresent;
        if (lParam == 1)
            RunQuickFinder();
        return 0;
    case EN_CHANGE:
    // Focus reruns the search too, so text left in the edit is applied to the folder selected now.
    case EN_SETFOCUS: RunQuickFinder(); return 0;
    default: return 0;
    }
}

void CWndZw::QuickFinderOptionsMenu(LPARAM lParam)
{
    if (lParam != kButtonReleased || !m_finderEdit)
        return;
    CGroupCommon* group = m_tree ? m_tree->GetGroup(nullptr) : nullptr;
    if (!group)
        return;
    int type = group->GetType();
    UINT menuId = IDM_ZW_FINDER_MENU;
    switch (type) {
    case GROUP_AP: menuId = IDM_ZW_FINDER_MENU_AP; break;
    case GROUP_WLC: menuId = IDM_ZW_FINDER_MENU_WLC; break;
    case GROUP_RAPD_INFO:
    case GROUP_RCD_INFO: return;
    default:
        // The types between GROUP_AP and GROUP_WLC keep the general menu; the test relies on these
        // two being the ends of the numeric range.
        if (type < GROUP_AP || type > GROUP_WLC) {
            XTRACE("CWndZw::OnMsg_WM_COMMAND", "Unsupported group type: %d", type);
            return;
        }
        break;
    }
    HMENU menu = xUtilLoadMenu(m_instance, MAKEINTRESOURCEA(menuId));
    // TrackPopupMenuEx needs the submenu, not the loaded menu. The submenu belongs to its parent,
    // so destroying the parent later frees both.
    HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
    if (!popup) {
        XTRACE("CWndZw::OnMsg_WM_COMMAND", "Can't load QuickFinder menu!");
        if (menu)
            DestroyMenu(menu);
        return;
    }
    auto check = [popup](UINT id, bool on) { CheckMenuItem(popup, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); };
    check(IDM_ZW_FINDER_CASE, (m_finderOptions & 1) != 0);
    check(IDM_ZW_FINDER_LOOSE, (m_finderOptions & 2) != 0);
    bool scoped = type == GROUP_AP || type == GROUP_WLC;
    // For a type without scopes this still refers to m_scopeWLC, so it may be written only when
    // scoped is true.
    int32_t& scope = type == GROUP_AP ? m_scopeAP : m_scopeWLC;
    // The scope ids are consecutive: scope 3 checks 13117 + 3 = 13120, IDM_ZW_SCOPE_CLIENTS.
    if (scoped)
        for (int32_t s = type == GROUP_AP ? 2 : 0; s <= 4; ++s)
            check(IDM_ZW_SCOPE_WLC + s, s == scope);

    HWND edit = m_finderEdit->Hwnd();
    // The menu opens at the lower left corner of the edit; the excluded rectangle keeps it from
    // covering the edit when there is little room below.
    TPMPARAMS exclude = {sizeof exclude, {}};
    GetWindowRect(edit, &exclude.rcExclude);
    // TPM_RETURNCMD hands the chosen id back here instead of sending WM_COMMAND; 0 means nothing
    // was chosen.
    UINT chosen = static_cast<UINT>(TrackPopupMenuEx(popup, TPM_LEFTALIGN | TPM_RETURNCMD | TPM_NONOTIFY | TPM_VERTICAL,
                                                     exclude.rcExclude.left, exclude.rcExclude.bottom, Hwnd(), &exclude));
    DestroyMenu(menu);

    // Posted, so the run starts from the message loop after this method has returned; lParam 1 is
    // the run request in OnQuickFinderCommand.
    auto postRun = [this] { PostMessageA(Hwnd(), WM_COMMAND, IDC_ZW_FINDER_EDIT, 1); };
    if (chosen == IDM_ZW_FINDER_CASE || chosen == IDM_ZW_FINDER_LOOSE) {
        // Toggles one bit and keeps the other: options 3 with the case entry chosen become 2.
        m_finderOptions ^= chosen == IDM_ZW_FINDER_CASE ? 1u : 2u;
        postRun();
    } else if (scoped && chosen >= IDM_ZW_SCOPE_WLC && chosen <= IDM_ZW_SCOPE_ALL &&
               ValidScope(type, static_cast<int32_t>(chosen - IDM_ZW_SCOPE_WLC))) {
        scope = static_cast<int32_t>(chosen - IDM_ZW_SCOPE_WLC);
        SetFinderCue((type == GROUP_AP ? kCueAP : kCueWLC)[scope]);
    } else if (scoped && chosen == 0) {
        SetFinderCue(IDS_ZW_FINDER_CUE);
    }
    postRun();
}

// The selection serves as the match set: old selections are dropped, matching rows selected, then
// either kept among the others or left alone by removing the rest. The order of these steps
// matters, as each reads the selection left by the one before.
void CWndZw::RunQuickFinder()
{
    HWND edit = m_finderEdit ? m_finderEdit->Hwnd() : nullptr;
    // Emptied first, so a missing edit counts as no text.
    m_finderText[0] = 0;
    if (edit)
        GetWindowTextA(edit, m_finderText, sizeof m_finderText);
    bool text = m_finderText[0] != 0;
    m_finderTextPresent = text ? 1 : 0;
    // An empty edit must not be reported as a failed search.
    if (!text)
        m_finderFound = 1;

    CGroupCommon* group = RefreshGroup();
    if (group) {
        int type = group->GetType();
        // Four is the largest case, controller scope 4 with every pane of m_lvWLC.
        CListview* searched[4] = {};
        int count = 0;
        bool allPanes = false;
        switch (type) {
        case GROUP_AP:
            if (m_scopeAP == 2 || m_scopeAP == 4)
                searched[count++] = m_lvAPs;
            if (m_scopeAP == 3 || m_scopeAP == 4)
                searched[count++] = m_lvClients;
            allPanes = m_scopeAP == 4;
            if (!count)
                XTRACE("CWndZw::RunQuickFinder", "Unsupported list view: %d", m_scopeAP);
            break;
        case GROUP_RAPD:
        case GROUP_RAPD_ALL: searched[count++] = m_lvRAPD; break;
        case GROUP_RCD:
        case GROUP_RCD_ALL: searched[count++] = m_lvRCD; break;
        case GROUP_WLC:
            if (m_scopeWLC >= 0 && m_scopeWLC <= 3)
                searched[count++] = m_lvWLC[m_scopeWLC];
            else if (m_scopeWLC == 4)
                for (CListview* pane : m_lvWLC)
                    searched[count++] = pane;
            else
                XTRACE("CWndZw::RunQuickFinder", "Unsupported list view: %d", m_scopeWLC);
            allPanes = m_scopeWLC == 4;
            break;
        default: break;
        }
        // Taken before the filter below removes rows, so 0 means the first pane had nothing to
        // search.
        m_finderScopeRows = count && searched[0] ? (searched[0]->GetItemCount() > 0 ? 1 : 0) : 1;
        for (int i = 0; i < count; ++i) {
            if (!searched[i])
                continue;
            searched[i]->SetRedraw(false);
            // A leftover selection would count as a hit and would survive the filter.
            searched[i]->DeselectAll();
            searched[i]->SetRedraw(true);
        }

        if (text) {
            bool found = false;
            for (int i = 0; i < count; ++i)
                SelectMatchingRows(searched[i]);
            // A single searched pane passes its matches on to the related panes, and must do so
            // before rows are removed. When all panes are searched each has its own matches, so no
            // source pane remains.
            if (count == 1 && (type == GROUP_AP || type == GROUP_WLC))
                MarkFromPane(searched[0]);
            else if (allPanes)
                (type == GROUP_AP ? m_sourceAP : m_sourceWLC) = nullptr;
            for (int i = 0; i < count; ++i) {
                if (!searched[i])
                    continue;
                // Without marking, the finder filters: only the selected rows stay, so the
                // selection test after it still sees the matches.
                if (!m_markRows) {
                    searched[i]->SetRedraw(false);
                    RemoveUnselectedRows(searched[i]);
                    searched[i]->SetRedraw(true);
                }
                found = found || searched[i]->HasSelection();
                InvalidateRect(searched[i]->GetHwnd(), nullptr, TRUE);
            }
            if (type == GROUP_RAPD_INFO || type == GROUP_RCD_INFO)
                found = false;
            m_finderFound = found ? 1 : 0;
            if (!m_finderScopeRows || !found)
                MessageBeep(MB_ICONINFORMATION);
        } else if (type == GROUP_AP) {
            // rows an earlier search marked across
            if (m_scopeAP == 2 && m_lvClients)
                m_lvClients->DeselectAll();
            else if (m_scopeAP == 3 && m_lvAPs)
                m_lvAPs->DeselectAll();
        } else if (type == GROUP_WLC) {
            // Covers the panes the loop above left out: with scope 2 that loop cleared pane 2, and
            // this one clears 0, 1 and 3.
            for (int i = 0; i < 4; ++i)
                if (m_lvWLC[i] && (i != m_scopeWLC || m_scopeWLC == 4))
                    m_lvWLC[i]->DeselectAll();
        }
    }
    // Repaints the edit, frame included, so that its colour follows the new flags; done even when
    // no folder was found.
    if (edit)
        RedrawWindow(edit, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}
