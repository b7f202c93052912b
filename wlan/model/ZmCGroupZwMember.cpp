// Members of access-point folders: the readers of one interface and its row.
#include "wlan/model/ZmCGroupZwMember.h"

#include <string>

#include "app/common/PropDev.h"
#include "app/common/ZmDevParams.h"
#include "app/zm/ZmDevFile.h"
#include "util/CmdLineParam.h"
#include "util/uscramble.h"
#include "util/ustring.h"
#include "util/utrace.h"

// Keeps one WLAN interface of an access point as a member of a folder, with the readers for that
// interface and a row in the access-point list. The device knows its members through AttachMember
// and DetachMember, which bracket the life of the readers. Stations go into a client list that is
// passed in from outside, and showing or hiding the member shows or hides its clients there too.
// As long as m_view holds a list view, the row counts as inserted.
UTIL_TRACE_MODULE("ZmCDevZw.cpp", "Skyra")

CGroupZwMember::CGroupZwMember(HWND owner, CDevZw* device, CListviewAPs* apList, CListviewClients* clientView,
                               CListClients* clients, uint32_t interfaceNumber, const CRogueSettings* settings)
    : CGroupMemberDevice(device),
      CGroupMemberCommon(owner, ""),
      m_view(nullptr),
      m_stations(nullptr),
      m_rogue(this, device, -1),
      m_ownBSSID(nullptr),
      m_stats(nullptr),
      m_apList(apList),
      m_clientView(clientView),
      m_clients(clients),
      m_interface(interfaceNumber)
{
    if (device)
        device->AttachMember(this);
    StartReaders(settings);
}

CGroupZwMember::~CGroupZwMember()
{
    // made with a CDevZw
    if (auto* device = static_cast<CDevZw*>(GetDevice()))
        device->DetachMember(this);
    // Relies on the shown flag instead of m_view, so the row is also removed when StopReaders has
    // already run and m_view is null.
    if (IsShown() && m_apList)
        m_apList->DeleteItemByLParam(reinterpret_cast<LPARAM>(this));
    StopReaders();
}

void CGroupZwMember::StartReaders(const CRogueSettings* settings)
{
    HWND owner = GetOwnerWindow();
    CDevCommon* device = GetDevice();
    // Only m_view and m_stations are bound to the interface number; the own-BSSID reader and
    // m_stats get just the device. The old pointers are overwritten, so StopReaders has to come
    // first on a restart.
    m_view = new CDevZwView(owner, this, device, m_interface);
    m_stations = new CClientCreator(owner, this, device, m_clients, m_interface);
    m_stats = new CSNMPv3USMStats(owner, device);
    m_ownBSSID = new COwnBSSIDCreator(owner, this, device, nullptr);
    ActivateRD(settings);
    // a row left by earlier readers shows the new interface reader
    if (m_apList && m_apList->FindItemByLParam(reinterpret_cast<LPARAM>(this)) >= 0) {
        // Besides showing the new data, this keeps ShowRow from taking the member for one without
        // a row and inserting a second.
        m_view->SetListView(m_apList);
        m_apList->UpdateRow(m_view, this);
    }
}

void CGroupZwMember::StopReaders()
{
    m_rogue.ForgetMember();
    m_rogue.DeleteSeenClients();
    delete m_ownBSSID;
    m_ownBSSID = nullptr;
    m_rogue.DeleteScannedAPs();
    delete m_stations;
    m_stations = nullptr;
    delete m_view;
    m_view = nullptr;
    delete m_stats;
    m_stats = nullptr;
}

VarValue* CGroupZwMember::GetValue(int id, int interfaceIndex, int network)
{
    // Made up front so that each path returns an object to delete, never null. A network without a
    // known name gives a void value too, but without a trace.
    VarValue* value = new VarValue();
    if (id != ZWVAL_NETWORK_NAME) {
        XTRACE("CGroupZwMember::GetValue", "Unknown value Id!");
        return value;
    }
    if (!m_ownBSSID) {
        XTRACE("CGroupZwMember::GetValue", "Missing OwnBSSIDCreater!");
        return value;
    }
    if (const char* name = m_ownBSSID->GetNetworkName(interfaceIndex, network))
        value->SetText(name);
    return value;
}

bool CGroupZwMember::ActivateRD(const CRogueSettings* settings)
{
    return m_rogue.Activate(settings, m_ownBSSID, "CGroupZwMember::ActivateRD");
}

bool CGroupZwMember::EditProperties()
{
    xDevEditProperties(GetOwnerWindow(), GetDevice(), PropDev::MODE_ACCESS_POINT);
    return false;
}

bool CGroupZwMember::StoreInfoDevice(CXMLWriter* writer, const char* path)
{
    CDevCommon* device = GetDevice();
    // Checked before OpenElement, so a refused call writes nothing.
    if (!device || !writer)
        return false;
    writer->OpenElement("Device");
    xDevStoreAccessXML(writer, device, false);
    writer->AddElement("RegWan", "0");
    writer->AddElement("Module", device->GetModule() ? device->GetModule() : "");
    writer->AddElement("Interface", std::to_string(m_interface).c_str());
    writer->AddElement("Path", path ? path : "");
    writer->CloseElement();
    return true;
}

CDevZw* CGroupZwMember::GetCDevZw() const
{
    CDevZw* device = dynamic_cast<CDevZw*>(GetDevice());
    if (!device)
        XTRACE("CGroupZwMember::GetCDevZw", "Object is unavailable!");
    return device;
}

void CGroupZwMember::DeselectAll()
{
    if (m_apList)
        m_apList->DeselectAll();
}

bool CGroupZwMember::ShowRow(bool sort)
{
    SetShown(true);
    if (!m_view || !m_apList)
        return false;
    // A view already set means the row exists, so repeated calls neither insert nor sort again.
    if (!m_view->GetListView()) {
        m_view->SetListView(m_apList);
        m_apList->InsertRow(m_view);
        if (sort)
            m_apList->Sort();
    }
    return true;
}

// Cross-selection marks the rows of the selected folder's members only.
void CGroupZwMember::SelectItemLV()
{
    // The folder test guards the side effects of ShowRow. Sorting is asked for at once, since a
    // single row is being added here.
    if (InShownFolder() && ShowRow(true))
        m_apList->SelectItemsByLParam(reinterpret_cast<LPARAM>(this));
}

void CGroupZwMember::BecomeVisible(bool last)
{
    // Passing the flag on as the sort request spares a sort per member: with five new rows and the
    // flag set for the fifth, the list is sorted once.
    ShowRow(last);
    if (m_clients)
        m_clients->ShowClientsOfMember(m_clientView, this, last);
}

void CGroupZwMember::BecomeInvisible()
{
    SetShown(false);
    if (m_apList)
        m_apList->DeleteItemByLParam(reinterpret_cast<LPARAM>(this));
    // Lets the next ShowRow insert the row again; the readers themselves are kept while the member
    // is hidden.
    if (m_view)
        m_view->SetListView(nullptr);
    if (m_clients)
        m_clients->HideClientsOfMember(this);
}

void CGroupZwMember::SelectItemLVClients()
{
    if (m_clients)
        m_clients->SelectItemLVClients(this);
}
