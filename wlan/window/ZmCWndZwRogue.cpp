// Rogue folders of the WLAN main window: members of scanned APs and seen clients, their moves
// between folders, the requests of the detection readers, and switching controller support
// and rogue detection on and off.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cstring>

#include "util/utrace.h"
#include "wlan/model/ZmCListviewRD.h"
#include "wlan/model/ZmCListviewWLC.h"
#include "wlan/model/ZmCOwnBSSID.h"
#include "wlan/model/ZmCRogueCommon.h"
#include "wlan/model/ZmCScannedAP.h"
#include "wlan/model/ZmCSeenClient.h"
#include "wlan/model/ZmCWLCLists.h"
#include "wlan/model/ZmCDevice.h"
#include "wlan/window/ZmCWndZw.h"
#include "wlan/window/ZmCWndZw_res.h"

// Keeps the rogue folders in step with the views of scanned APs and seen clients, and applies the
// ini switches for controllers and rogue detection. A request reaches OnRogueCommand with its
// object in lParam, passes through the add, check and move methods, and ends in a delayed save and
// a redraw of the tree. The add methods only return the new member; linking it to its view with
// SetMember is left to the caller. ActivateRD creates the lists in m_rogue, and a null list there
// means that its feature is off. Switching off follows a fixed order: write the files, update the
// tree, remove the folders, delete the lists.
UTIL_TRACE_MODULE("ZmCWndZw.cpp", "Skyra")

namespace {

// A missing key reads as 1, so a feature is on until the ini file holds a 0 for it.
int OptionInt(const char* key, const char* ini)
{
    return static_cast<int>(GetPrivateProfileIntA("Options", key, 1, ini));
}

}  // namespace

// ---------------------------------------------------------------- members

CGroupRAPDMember* CWndZw::ScannedAPAdd(const CRogueNewMember* entry, CGroupCommon* folder)
{
    auto* view = entry ? static_cast<CScannedAPView*>(entry->view) : nullptr;
    if (!view) {
        XTRACE("CWndZw::ScannedAPAdd", "Missing scanned AP!");
        return nullptr;
    }
    // A given folder wins over entry->path. Without either, the member goes to the folder of new
    // APs, which may itself be null; the result is then null and the caller must cope.
    if (!folder)
        folder = entry->path && m_tree ? m_tree->GetCreateGroup(entry->path, GROUP_RAPD) : m_groupNewAPs;
    return folder ? folder->AddGroupMemberRAPD(Hwnd(), view, m_lvRAPD) : nullptr;
}

CGroupRCDMember* CWndZw::SeenClientAdd(const CRogueNewMember* entry, CGroupCommon* folder)
{
    auto* view = entry ? static_cast<CSeenClientView*>(entry->view) : nullptr;
    if (!view) {
        XTRACE("CWndZw::SeenClientAdd", "Missing seen client!");
        return nullptr;
    }
    // Same choice of folder as in ScannedAPAdd, but with a trace when no folder results.
    if (!folder)
        folder = entry->path && m_tree ? m_tree->GetCreateGroup(entry->path, GROUP_RCD) : m_groupNewClients;
    if (!folder) {
        XTRACE("CWndZw::SeenClientAdd", "Creating RCD group failed!");
        return nullptr;
    }
    return folder->AddGroupMemberRCD(Hwnd(), view, m_lvRCD);
}

void CWndZw::ScannedAPDelete(CScannedAPView* view)
{
    if (!view)
        return;
    // The member is deleted through its folder while the view can still name it; only then does
    // the view leave the list. A member that is in no folder is not deleted here.
    CGroupRAPDMember* member = view->GetMember();
    if (member && member->GetGroup())
        member->GetGroup()->DeleteGroupMember(member);
    if (m_rogue.scannedAPs)
        m_rogue.scannedAPs->RemoveScannedAPView(view);
}

void CWndZw::SeenClientDelete(CSeenClientView* view)
{
    if (!view)
        return;
    CGroupRCDMember* member = view->GetMember();
    if (member && member->GetGroup())
        member->GetGroup()->DeleteGroupMember(member);
    if (m_rogue.seenClients)
        m_rogue.seenClients->RemoveSeenClientView(view);
}

// Returns true only if the member really changed folders, so a null target or the folder it is
// already in gives false. Callers use this to decide whether the move is reported and saved.
bool CWndZw::ScannedAPMove(CScannedAPView* view, CGroupCommon* folder)
{
    if (!view) {
        XTRACE("CWndZw::ScannedAPMove", "Missing scanned AP!");
        return false;
    }
    CGroupRAPDMember* member = view->GetMember();
    if (!member) {
        XTRACE("CWndZw::ScannedAPMove", "Missing RAPD group member!");
        return false;
    }
    CGroupCommon* from = member->GetGroup();
    if (!folder || folder == from)
        return false;
    if (from)
        from->DetachGroupMember(member);
    // Visibility follows the folder selected in the tree. With New selected and a move from New to
    // Own, the row disappears; with Own selected it appears.
    CGroupCommon* selected = m_tree ? m_tree->GetGroup(TreeView_GetSelection(m_tree->GetHwnd())) : nullptr;
    // a view shown by "All APs" keeps its row
    if (selected == folder)
        member->BecomeVisible(true);
    else if (selected != m_groupAllAPs)
        member->BecomeInvisible();
    folder->InsertGroupMember(member);
    return true;
}

bool CWndZw::ScannedAPCheckOwn(const CScannedAPView* view)
{
    if (!view) {
        XTRACE("CWndZw::ScannedAPCheckOwn", "Missing scanned AP!");
        return false;
    }
    if (!view->GetKey()[0]) {
        XTRACE("CWndZw::ScannedAPCheckOwn", "Missing BSSID");
        return false;
    }
    // With rogue detection off there is no list of own BSSIDs, and no AP counts as own.
    return m_rogue.ownBSSIDs && m_rogue.ownBSSIDs->Find(view->GetKey()) != nullptr;
}

// ---------------------------------------------------------------- requests of the readers

LRESULT CWndZw::OnRogueCommand(UINT command, LPARAM lParam)
{
    // The result goes back to the sender: the member pointer for the two "new" requests, otherwise
    // 1 for a move and 0 for none. The variable file holds the save timer to start at the end, and
    // 0 stands for no save.
    LRESULT result = 0;
    UINT file = TIMER_STORE_SCANNED_APS;
    switch (command) {
    case IDM_WLAN_RAPD_NEW:
    case IDM_WLAN_RCD_NEW: {
        auto* request = reinterpret_cast<const CRogueNewMember*>(lParam);
        CGroupMemberCommon* member;
        if (command == IDM_WLAN_RAPD_NEW) {
            CGroupRAPDMember* made = ScannedAPAdd(request, nullptr);
            // A non-null member proves that request and its view are not null, because
            // ScannedAPAdd returns null for both cases. That is why request->view can be read here
            // without another test.
            if (made)
                static_cast<CScannedAPView*>(request->view)->SetMember(made);
            else
                XTRACE("CWndZw::OnMsg_WM_COMMAND", "Adding Scanned AP failed!");
            member = made;
        } else {
            CGroupRCDMember* made = SeenClientAdd(request, nullptr);
            if (made)
                static_cast<CSeenClientView*>(request->view)->SetMember(made);
            else
                XTRACE("CWndZw::OnMsg_WM_COMMAND", "Adding Seen Client failed!");
            member = made;
            file = TIMER_STORE_SEEN_CLIENTS;
        }
        if (!member)
            return 0;
        // The row is shown at once only if the member landed in the folder that is selected now.
        if (m_tree && member->GetGroup() == m_tree->GetGroup(TreeView_GetSelection(m_tree->GetHwnd())))
            member->BecomeVisible(true);
        // While the state files are being read back, an entry must not schedule a save, redraw the
        // tree or post a finder update of its own.
        if (IsRestoring())
            return reinterpret_cast<LRESULT>(member);
        result = reinterpret_cast<LRESULT>(member);
        break;
    }
    case IDM_WLAN_RAPD_CHECK_OWN: {
        auto* view = reinterpret_cast<CScannedAPView*>(lParam);
        // The check comes first, so an AP with a foreign BSSID stays where it is. An own AP that
        // already lies in the own folder gives no move and therefore no save.
        if (ScannedAPCheckOwn(view) && ScannedAPMove(view, m_groupOwnAPs))
            result = 1;
        else
            file = 0;
        break;
    }
    case IDM_WLAN_OWN_BSSID: {
        const char* bssid = reinterpret_cast<const char*>(lParam);
        // The BSSID may belong to an AP that has not been scanned; then there is no view to move
        // and the result stays 0.
        CScannedAPView* view = m_rogue.scannedAPs ? m_rogue.scannedAPs->FindView(bssid) : nullptr;
        if (view && ScannedAPMove(view, m_groupOwnAPs))
            result = 1;
        else
            file = 0;
        break;
    }
    case IDM_WLAN_RAPD_TO_NEW:
        result = ScannedAPMove(reinterpret_cast<CScannedAPView*>(lParam), m_groupNewAPs) ? 1 : 0;
        break;
    default: return 0;
    }
    if (file)
        ScheduleStore(file);
    RedrawGroupsTree();
    PostMessageA(Hwnd(), WM_COMMAND, IDC_ZW_FINDER_EDIT, 1);
    return result;
}

// ---------------------------------------------------------------- switches

void CWndZw::ActivateWLC()
{
    // Only switching on is handled here; with the option at 0 the method leaves everything as it
    // is.
    bool on = OptionInt("ActivatedWLC", m_iniPath) != 0;
    if (!on)
        return;
    // Already on: nothing is built a second time, which would leak the lists. Missing ones are
    // only traced.
    if (m_wlcActive) {
        if (!m_wlcDevices)
            XTRACE("CWndZw::ActivateWLC", "Missing list of WLCs!");
        if (!m_wlcNetworks)
            XTRACE("CWndZw::ActivateWLC", "Missing list of networks!");
        if (!m_wlcBSSIDs)
            XTRACE("CWndZw::ActivateWLC", "Missing list of BSSIDs!");
        if (!m_wlcAPs)
            XTRACE("CWndZw::ActivateWLC", "Missing list of APs!");
        if (!m_wlcClients)
            XTRACE("CWndZw::ActivateWLC", "Missing list of clients!");
        return;
    }
    // The lists must exist before the stored controllers are read, and m_wlcDevices also before
    // ScheduleStore, which ignores the controller file while that list is null.
    m_wlcActive = 1;
    SetWLCPanesShown(true);
    m_wlcDevices = new CListDevices();
    m_wlcNetworks = new CListWLCNetworks();
    m_wlcBSSIDs = new CListWLCBSSIDs();
    m_wlcAPs = new CListWLCAPs();
    m_wlcClients = new CListWLCClients();
    ActivateGroupWLC();
    RECT rc = {};
    GetClientRect(Hwnd(), &rc);
    // Sent, not posted, so the window is laid out with the new panes before the controllers are
    // restored. The client rectangle starts at 0,0, so right and bottom are its width and height.
    SendMessageA(Hwnd(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
    RestoreInfoWLCs();
    if (!IsTemporary())
        ScheduleStore(TIMER_STORE_WLCS);
}

// Each of the two features takes one of four ways: switch off, refresh when already on, switch on,
// or stay off. With APs going from on to off and clients staying on, the AP file is written, the
// client list drops old entries, and only the AP folder and lists are removed.
void CWndZw::ActivateRD()
{
    bool aps = OptionInt("ActivatedRAPD", m_iniPath) != 0;
    bool clients = OptionInt("ActivatedRCD", m_iniPath) != 0;
    bool changed = false;
    bool apsOff = false, clientsOff = false;
    if (!aps && m_rapdActive) {
        // written now, from the folders as they still are
        StoreRDNow(true);
        m_rapdActive = 0;
        apsOff = changed = true;
    } else if (aps && m_rapdActive) {
        if (m_rogue.scannedAPs)
            m_rogue.scannedAPs->InitRemoveOldScannedAPs();
        else
            XTRACE("CWndZw::ActivateRD", "Missing list of scanned AP!");
        if (!m_rogue.ownBSSIDs)
            XTRACE("CWndZw::ActivateRD", "Missing list of own BSSID!");
        if (!m_groupAllAPs)
            XTRACE("CWndZw::ActivateRD", "Missing RAPD information!");
    } else if (aps) {
        m_rapdActive = 1;
        m_rogue.scannedAPs = new CListScannedAPs(Hwnd(), m_instance);
        m_rogue.ownBSSIDs = new CListOwnBSSID(Hwnd());
        ActivateGroupRAPD();
        // The collector folder and the list learn of each other, so the connection has to be made
        // after both exist.
        if (auto* all = static_cast<CGroupRAPDCollector*>(m_groupAllAPs)) {
            all->scannedAPs = m_rogue.scannedAPs;
            m_rogue.scannedAPs->SetCollector(all);
        }
        changed = true;
    }
    if (!clients && m_rcdActive) {
        StoreRDNow(false);
        m_rcdActive = 0;
        clientsOff = changed = true;
    } else if (clients && m_rcdActive) {
        if (m_rogue.seenClients)
            m_rogue.seenClients->InitRemoveOldSeenClients();
        else
            XTRACE("CWndZw::ActivateRD", "Missing list of seen clients!");
        if (!m_groupAllClients)
            XTRACE("CWndZw::ActivateRD", "Missing RCD information!");
    } else if (clients) {
        m_rcdActive = 1;
        m_rogue.seenClients = new CListSeenClients(Hwnd(), m_instance);
        ActivateGroupRCD();
        if (auto* all = static_cast<CGroupRCDCollector*>(m_groupAllClients)) {
            all->seenClients = m_rogue.seenClients;
            m_rogue.seenClients->SetCollector(all);
        }
        changed = true;
    }
    if (!changed)
        return;
    // The tree gets a copy in which the lists about to go are already null, while m_rogue keeps
    // the real pointers for DeleteRogueLists to delete.
    CRogueSettings settings = m_rogue;
    if (apsOff)
        settings.scannedAPs = nullptr, settings.ownBSSIDs = nullptr;
    if (clientsOff)
        settings.seenClients = nullptr, settings.associatedClients = nullptr;
    // the readers go before the lists they feed
    if (m_tree)
        m_tree->ActivateRD(&settings);
    DeleteRogueLists(apsOff, clientsOff);
    RedrawGroupsTree();
    PostMessageA(Hwnd(), WM_COMMAND, IDC_ZW_FINDER_EDIT, 1);
}

// Nulling the pointers is part of the switch-off: IsFileOn tests them, so later saves pass over
// the file and what was written before stays on disk.
void CWndZw::DeleteRogueLists(bool aps, bool clients)
{
    if (aps) {
        RemoveGroupByName(IDS_ZW_FOLDER_RAPD);
        delete m_rogue.scannedAPs;
        delete m_rogue.ownBSSIDs;
        m_rogue.scannedAPs = nullptr;
        m_rogue.ownBSSIDs = nullptr;
    }
    if (clients) {
        RemoveGroupByName(IDS_ZW_FOLDER_RCD);
        delete m_rogue.seenClients;
        m_rogue.seenClients = nullptr;
    }
}

// m_wlcDevices is not deleted here, so IsFileOn still reports the controller file as on
// afterwards.
void CWndZw::DeleteWLCLists()
{
    delete m_wlcNetworks;
    delete m_wlcBSSIDs;
    delete m_wlcAPs;
    delete m_wlcClients;
    m_wlcNetworks = nullptr;
    m_wlcBSSIDs = nullptr;
    m_wlcAPs = nullptr;
    m_wlcClients = nullptr;
}

// Has to run while the lists still exist, because WriteStateFile refuses a file whose list is
// null. The AP side covers two files, scanned APs and own BSSIDs.
void CWndZw::StoreRDNow(bool aps)
{
    if (aps) {
        StoreInfoScannedAP(true);
        StoreInfoOwnBSSID();
    } else {
        StoreInfoSeenClients(true);
    }
}
