// Members of controller folders: the readers of one controller and its rows.
#include "wlan/model/ZmCGroupWLCMember.h"

#include <string>

#include "app/common/PropDev.h"
#include "util/utrace.h"

// Keeps one WLAN controller as a member of a folder: makes the readers for its data, ties them to
// record lists shared by the whole window, and shows one row in the controllers list. StartReaders
// and StopReaders are a pair that construction and destruction use and that can also run in
// between to rebuild the readers. The list view stored in m_summary doubles as the mark that the
// row is inserted, so ShowRow, BecomeInvisible and ForgetRow have to keep it in step with the
// list.
UTIL_TRACE_MODULE("ZmCWLC.cpp", "Skyra")

CGroupWLCMember* CListGroupMember::AddGroupMemberWLC(HWND owner, CDevWLC* device, CListviewWLCControllers* controllerView,
                                                     CListviewWLCNetworks* networkView, CListviewWLCAPs* apView,
                                                     CListviewWLCClients* clientView, CListWLCNetworks* networks,
                                                     CListWLCBSSIDs* bssids, CListWLCAPs* aps, CListWLCClients* clients,
                                                     const CRogueSettings* settings)
{
    CGroupWLCMember* member = new CGroupWLCMember(owner, device, controllerView, networkView, apView, clientView,
                                                  networks, bssids, aps, clients, settings);
    return AddMember(member) ? member : nullptr;
}

CGroupWLCMember* CGroupCommon::AddGroupMemberWLC(HWND owner, CDevWLC* device, CListviewWLCControllers* controllerView,
                                                 CListviewWLCNetworks* networkView, CListviewWLCAPs* apView,
                                                 CListviewWLCClients* clientView, CListWLCNetworks* networks,
                                                 CListWLCBSSIDs* bssids, CListWLCAPs* aps, CListWLCClients* clients,
                                                 const CRogueSettings* settings)
{
    CGroupWLCMember* member = m_members->AddGroupMemberWLC(owner, device, controllerView, networkView, apView,
                                                           clientView, networks, bssids, aps, clients, settings);
    if (member) {
        // The constructor has already started the readers, so they are made before the member
        // knows its folder. A rejected member leaves the folder's displayed count untouched.
        member->SetGroup(this);
        SetCTreeviewItemNumberOfMembers();
    }
    return member;
}

// m_rogue takes m_family73 as an argument. That works because the class declares m_family73 first:
// members are initialized in declaration order, whatever the order of this list.
CGroupWLCMember::CGroupWLCMember(HWND owner, CDevWLC* device, CListviewWLCControllers* controllerView,
                                 CListviewWLCNetworks* networkView, CListviewWLCAPs* apView,
                                 CListviewWLCClients* clientView, CListWLCNetworks* networks, CListWLCBSSIDs* bssids,
                                 CListWLCAPs* aps, CListWLCClients* clients, const CRogueSettings* settings)
    : CGroupMemberDevice(device),
      CGroupMemberCommon(owner, ""),
      m_family73(xWlcIsFamily73(device) ? 1 : 0),
      m_rogue(this, device, m_family73),
      m_controllerView(controllerView),
      m_networkView(networkView),
      m_apView(apView),
      m_clientView(clientView),
      m_networks(networks),
      m_bssids(bssids),
      m_aps(aps),
      m_clients(clients)
{
    StartReaders(settings);
}

// The records go here rather than with the main window's delete commands, so that deleting a
// folder leaves no record pointing at its members.
CGroupWLCMember::~CGroupWLCMember()
{
    // Has to come before StopReaders, which deletes the m_summary through which the list view is
    // reached here.
    if (m_summary && m_summary->GetListView())
        m_summary->GetListView()->DeleteItemByLParam(reinterpret_cast<LPARAM>(this));
    StopReaders();
}

void CGroupWLCMember::StartReaders(const CRogueSettings* settings)
{
    HWND owner = GetOwnerWindow();
    CDevCommon* device = GetDevice();
    // Read again because the device's family may have changed since construction; the readers
    // below would otherwise be made for the old one.
    m_family73 = xWlcIsFamily73(device) ? 1 : 0;
    m_rogue.SetFamily(m_family73);
    bool family73 = m_family73 != 0;
    // The pointers are overwritten without a delete from here on, so a restart has to call
    // StopReaders first.
    m_summary = new CDevWLCView(owner, this, device, family73);
    m_networkReader = new CWLCNetworkCreator(owner, this, device, family73, m_networks);
    m_bssidReader = new CWLCBSSIDCreator(owner, this, device, family73, m_bssids);
    m_newAPs = new CWLCAPNewCreator(owner, this, device, family73, m_aps);
    m_missingAPs = new CWLCAPMissingCreator(owner, this, device, family73, m_aps);
    m_activeAPs = new CWLCAPActiveCreator(owner, this, device, family73, m_aps);
    m_clientReader = new CWLCClientCreator(owner, this, device, family73, m_clients);
    m_tunnelReader = new CWLCTunnelCreator(owner, this, device, family73);
    m_stats = new CSNMPv3USMStats(owner, device);
    m_ownBSSID = new COwnBSSIDCreator(owner, this, device, family73, nullptr);
    // Needs m_ownBSSID, which is handed on to m_rogue, so it follows the line that makes it. Null
    // settings give false here, and the readers made above stay.
    ActivateRD(settings);
    // a row left by earlier readers shows the new summary
    if (m_controllerView && m_controllerView->FindItemByLParam(reinterpret_cast<LPARAM>(this)) >= 0)
        m_summary->SetListView(m_controllerView);
}

void CGroupWLCMember::StopReaders()
{
    // The lists are shared with other members, so this one's records are taken out before its
    // readers go.
    if (m_networks)
        m_networks->RemoveDevice(this);
    if (m_bssids)
        m_bssids->RemoveDevice(this);
    if (m_aps)
        m_aps->RemoveDevice(this);
    if (m_clients)
        m_clients->RemoveDevice(this);
    // The own-BSSID reader is deleted between the two deletions in m_rogue. The others follow in
    // reverse order of making, except m_stats, which goes last. Setting the pointers to null lets
    // the destructor run this again after an earlier stop, since deleting null does nothing.
    m_rogue.ForgetMember();
    m_rogue.DeleteSeenClients();
    delete m_ownBSSID;
    m_ownBSSID = nullptr;
    m_rogue.DeleteScannedAPs();
    delete m_tunnelReader;
    m_tunnelReader = nullptr;
    delete m_clientReader;
    m_clientReader = nullptr;
    delete m_activeAPs;
    m_activeAPs = nullptr;
    delete m_missingAPs;
    m_missingAPs = nullptr;
    delete m_newAPs;
    m_newAPs = nullptr;
    delete m_bssidReader;
    m_bssidReader = nullptr;
    delete m_networkReader;
    m_networkReader = nullptr;
    delete m_summary;
    m_summary = nullptr;
    delete m_stats;
    m_stats = nullptr;
}

CDevWLC* CGroupWLCMember::GetCDevWLC() const
{
    CDevWLC* device = dynamic_cast<CDevWLC*>(GetDevice());
    if (!device)
        XTRACE("CGroupWLCMember::GetCDevWLC", "Object is unavailable!");
    return device;
}

CWLCAPCreator* CGroupWLCMember::GetAPReader(uint8_t status) const
{
    // An unknown status gives null, and so does a known one after StopReaders, so callers have to
    // check.
    switch (status) {
    case WLCAP_NEW: return m_newAPs;
    case WLCAP_MISSING: return m_missingAPs;
    case WLCAP_ACTIVE: return m_activeAPs;
    default: return nullptr;
    }
}

bool CGroupWLCMember::ActivateRD(const CRogueSettings* settings)
{
    return m_rogue.Activate(settings, m_ownBSSID, "CGroupWLCMember::ActivateRD");
}

bool CGroupWLCMember::EditProperties()
{
    xDevEditProperties(GetOwnerWindow(), GetDevice(), PropDev::MODE_CONTROLLER);
    return false;
}

// An empty community is stored as a blank.
bool CGroupWLCMember::WriteSettingsXML(CXMLWriter* writer)
{
    CDevCommon* device = GetDevice();
    // Checked before OpenElement, so a refused call leaves no half-written element behind.
    if (!device || !writer)
        return false;
    writer->OpenElement("WLC");
    xDevStoreAccessXML(writer, device, true);
    writer->AddElement("Module", device->GetModule() ? device->GetModule() : "");
    writer->CloseElement();
    return true;
}

void CGroupWLCMember::DeselectAll()
{
    if (m_controllerView)
        m_controllerView->DeselectAll();
}

bool CGroupWLCMember::ShowRow()
{
    // Set ahead of the checks: the member counts as shown even when false is returned for want of
    // a summary or list.
    SetShown(true);
    if (!m_summary || !m_controllerView)
        return false;
    if (!m_summary->GetListView()) {
        m_summary->SetListView(m_controllerView);
        if (m_controllerView->InsertItem(m_summary) < 0) {
            // Left set, the view would pass for an inserted row; cleared, it lets the next call
            // try again.
            m_summary->SetListView(nullptr);
            return false;
        }
        m_controllerView->SortItems();
    }
    return true;
}

// Cross-selection marks the rows of the selected folder's members only.
void CGroupWLCMember::SelectItemLV()
{
    // The folder test comes first because ShowRow has side effects and would insert a row for a
    // folder not on display. Its true result also guarantees that m_controllerView is not null.
    if (InShownFolder() && ShowRow())
        m_controllerView->SelectItemsByLParam(reinterpret_cast<LPARAM>(this));
}

void CGroupWLCMember::BecomeVisible(bool)
{
    ShowRow();
    BecomeVisibleData();
}

void CGroupWLCMember::BecomeVisibleData()
{
    // The shared list gets its view before it is asked to show this member's records. The BSSID
    // list is left out, as the member holds no view for it.
    if (m_networks && m_networkView) {
        m_networks->SetListView(m_networkView);
        m_networks->BecomeVisible(this);
    }
    if (m_aps && m_apView) {
        m_aps->SetListView(m_apView);
        m_aps->BecomeVisible(this);
    }
    if (m_clients && m_clientView) {
        m_clients->SetListView(m_clientView);
        m_clients->BecomeVisible(this);
    }
}

void CGroupWLCMember::BecomeInvisible()
{
    SetShown(false);
    // Delete first, clear second: with the view already cleared this test would fail and the row
    // would stay in the list.
    if (m_summary && m_summary->GetListView())
        m_summary->GetListView()->DeleteItemByLParam(reinterpret_cast<LPARAM>(this));
    if (m_summary)
        m_summary->SetListView(nullptr);
    if (m_networks)
        m_networks->BecomeInvisible(this);
    if (m_aps)
        m_aps->BecomeInvisible(this);
    if (m_clients)
        m_clients->BecomeInvisible(this);
}

void CGroupWLCMember::ForgetRow()
{
    SetShown(false);
    // Clearing the pointer is enough, as the row is already gone; the next ShowRow inserts a new
    // one.
    if (m_summary)
        m_summary->SetListView(nullptr);
}

void CGroupWLCMember::SearchNetworksSelectLV()
{
    if (m_networks)
        m_networks->ShowAndSelectOf(this, m_networkView);
}

void CGroupWLCMember::SearchAPsSelectLV()
{
    if (m_aps)
        m_aps->ShowAndSelectOf(this, m_apView);
}

void CGroupWLCMember::SearchClientsSelectLV()
{
    if (!m_clients || !m_clientView)
        return;
    // Painting is held back while many rows may change. A return added before the matching
    // SetRedraw(true) would leave the list frozen on screen.
    m_clientView->SetRedraw(false);
    m_clients->ShowAndSelectOf(this, m_clientView);
    m_clientView->SetRedraw(true);
}
