// Rogue-client detection: seen-client reader, views, list, removal and stored form.
#include "wlan/model/ZmCSeenClient.h"

#include <cstdlib>
#include <string>

#include "util/utrace.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCListviewRD.h"

// Turns the rows of a seen-client table into one view per MAC address, with a record for each
// access point that saw the client. The reader passes values to its walk rule in Update and, when
// the walk is finished, UpdateFinished merges the rows into the shared list and redraws the views
// on display. The list leaves storage, counting and timed removal to its base class and supplies
// the texts, option names and timer callback. A view can be stored as XML and restored by merging
// its AP children again.
UTIL_TRACE_MODULE("ZmCSeenClient.cpp", "Skyra")

namespace {

// The length comes from sizeof less the terminating null, which holds for string literals but not
// for pointers.
#define SEEN_ENTRY(pos, text) {pos, text, sizeof(text) - 1, COID_COLUMN, 1800, COID_INDEX_MAC}
// Slot and column differ: slots 1 to 4 are read from columns 5 to 8. Columns 2 and 3 go to slots 5
// and 6, behind the five slots that an access point's table fills as well.
#define SEEN_WLC_TABLE(x)                                                                                    \
    {                                                                                                        \
        SEEN_ENTRY(0, x ".121.1.1"), SEEN_ENTRY(1, x ".121.1.5"), SEEN_ENTRY(2, x ".121.1.6"),               \
            SEEN_ENTRY(3, x ".121.1.7"), SEEN_ENTRY(4, x ".121.1.8"), SEEN_ENTRY(5, x ".121.1.2"),           \
            SEEN_ENTRY(6, x ".121.1.3"),                                                                     \
    }

// The order is that of the slots, not of the columns: slot 2 is read from column 6, slots 3 and 4
// from columns 4 and 5.
const COID kAccessPoint[SEEN_VALUES] = {
    SEEN_ENTRY(0, "1.1.3.45.1.1"), SEEN_ENTRY(1, "1.1.3.45.1.2"), SEEN_ENTRY(2, "1.1.3.45.1.6"),
    SEEN_ENTRY(3, "1.1.3.45.1.4"), SEEN_ENTRY(4, "1.1.3.45.1.5"),
};
const COID kController73[SEEN_WLC_VALUES] = SEEN_WLC_TABLE("1.1.73");
const COID kController59[SEEN_WLC_VALUES] = SEEN_WLC_TABLE("1.1.59");

}  // namespace

void CSeenClientData::StoreInfoAP(CXMLWriter* writer) const
{
    writer->OpenElement("AP");
    writer->AddElement("IP", GetName() ? GetName() : "");
    // Stored counting from 1, so interface index 0 is written as 1.
    writer->AddElement("Interface", std::to_string(GetInterface() + 1).c_str());
    writer->AddElement("RxPhySignal", xWlanValueString(m_values[SEEN_SIGNAL]).c_str());
    xWlanStoreTimes(writer, m_first, m_last);
    writer->CloseElement();
}

CSeenClientView::CSeenClientView(const char* key) : CRogueView(key) {}

CSeenClientView::~CSeenClientView()
{
    // Row and group member are released before the view's own parts are destroyed, so neither is
    // left pointing at it.
    if (CListviewRCD* shown = GetListView())
        shown->DeleteRow(this);
    if (CGroupRCDMember* member = GetMember())
        member->ForgetView();
}

void CSeenClientView::StoreInfoSeenClient(CXMLWriter* writer) const
{
    writer->OpenElement("SeenClient");
    writer->AddElement("MACAddress", GetKey());
    // The network name belongs to the view and is written once; the signal and the times are
    // written per record by StoreInfoAP.
    writer->AddElement("NetworkName", xWlanValueString(m_current[SEEN_SSID]).c_str());
    for (uint32_t i = 0; i < GetRecords().GetCount(); ++i)
        GetRecords().At(i)->StoreInfoAP(writer);
    writer->CloseElement();
}

// Stops with false at the first AP child that cannot be read; the children merged until then
// remain in the view. An element without AP child is traced and gives false as well.
bool CSeenClientView::RestoreInfoSeenClients(const CXMLNode* element)
{
    if (!element)
        return false;
    bool any = false;
    CXMLNode::ChildIter iter;
    for (CXMLNode* ap = element->GetFirstChild(iter); ap; ap = element->GetNextChild(iter)) {
        if (ap->GetName() != "AP")
            continue;
        any = true;
        std::string name;
        uint32_t interfaceIndex = 0;
        FILETIME first, last;
        if (!xWlanRestoreSighting(ap, "CSeenClientView::RestoreInfoSeenClients", &name, &interfaceIndex, &first,
                                  &last))
            return false;
        // A fresh row per child, put together from three places: the MAC from the view's key, the
        // network name from the parent element, and interface and signal from the child.
        VarValue row[SEEN_VALUES];
        row[SEEN_MAC].SetText(GetKey());
        row[SEEN_INTERFACE].SetNumber(interfaceIndex);
        row[SEEN_SIGNAL].SetNumber(xWlanStoredNumber(ap->GetValue("RxPhySignal")));
        row[SEEN_AGE].SetNumber(2147483647);
        row[SEEN_SSID].SetText(element->GetValue("NetworkName").c_str());
        // With a null scanner the record is known by its stored name alone.
        MergeScan(CRogueRecognition(nullptr, name.c_str(), interfaceIndex), row, &first, &last);
    }
    if (!any)
        XTRACE("CSeenClientView::RestoreInfoSeenClients", "Missing node AP!");
    return any;
}

// --- the list ---

CListSeenClients::CListSeenClients(HWND mainWindow, HINSTANCE module) : CRogueViewList(mainWindow, module)
{
    // The removal timer starts with the list, so the main window must exist before the list is
    // made.
    InitRemoveOldSeenClients();
}

const CRogueListTexts& CSeenClientTraits::Texts()
{
    static const CRogueListTexts texts = {
        "CListSeenClients::SetCTreeviewItemNumberOfMembers",
        "CListSeenClients::SetSeenClientData",
        "Creating new RCD group member failed!",
        "Adding new seen client to the list of seen clients failed!",
        "CListSeenClients::RemoveOldSeenClients",
        "CListSeenClients::gCallbackTimerRemoveOldSeenClients",
    };
    return texts;
}

bool CListSeenClients::AddSeenClientView(CSeenClientView* view)
{
    return AddView(view);
}

bool CListSeenClients::RemoveSeenClientView(CSeenClientView* view)
{
    return RemoveView(view);
}

void CListSeenClients::SetCTreeviewItemNumberOfMembers()
{
    ShowCount();
}

CSeenClientView* CListSeenClients::SetSeenClientData(CGroupMemberCommon* scanner, const CTableRow* row)
{
    return SetData(scanner, row);
}

void CListSeenClients::InitRemoveOldSeenClients()
{
    StartRemoval("CListSeenClients::InitRemoveOldSeenClients", "RemoveOldEntriesRCD", "RemoveOldEntriesRCDDeadline",
                 gCallbackTimerRemoveOldSeenClients);
}

void CALLBACK CListSeenClients::gCallbackTimerRemoveOldSeenClients(HWND, UINT, UINT_PTR id, DWORD)
{
    // The timer id is the one link back to the list, as the callback itself has no object.
    RunTimer(id, gCallbackTimerRemoveOldSeenClients, IDM_WLAN_RCD_CHANGED);
}

bool CListSeenClients::RemoveOldSeenClients()
{
    return RemoveOld();
}

void CListSeenClients::BecomeVisible(CListviewRCD* listView, bool sort)
{
    Show(listView, sort, false);
}

void CListSeenClients::BecomeInvisible()
{
    Hide();
}

// --- the reader ---

CSeenClientsCreator::CSeenClientsCreator(HWND owner, CGroupMemberCommon* scanner, CDevCommon* device,
                                         CListSeenClients* list)
    : CData(kAccessPoint, SEEN_VALUES, owner, device, true, this), m_list(list), m_scanner(scanner)
{
    // Comes after the base class has received the table and its entry count.
    RegisterOIDs();
}

CSeenClientsCreator::CSeenClientsCreator(HWND owner, CGroupMemberCommon* scanner, CDevCommon* device,
                                         CListSeenClients* list, bool newFamily)
    : CData(newFamily ? kController73 : kController59, SEEN_WLC_VALUES, owner, device, true, this),
      m_list(list),
      m_scanner(scanner)
{
    // Both families have seven entries in the same slot order, so the code behind the reader need
    // not know which one was chosen.
    RegisterOIDs();
}

int CSeenClientsCreator::Update(const char* oid, const char* requested, const VarValue& value)
{
    return m_walk.Update(this, oid, requested, value);
}

void CSeenClientsCreator::UpdateFinished()
{
    // An unfinished walk leaves the rows in place for the values still to come.
    if (!m_walk.Finished())
        return;
    if (m_list && RowIterStart()) {
        while (CTableRow* row = RowIterNext()) {
            CSeenClientView* view = m_list->SetSeenClientData(m_scanner, row);
            // A row can be ignored, giving null, and a view can be off display; in both cases
            // there is nothing to redraw.
            if (view && view->GetListView())
                view->GetListView()->UpdateSeenClient(view);
        }
    }
    // Also reached when there is no list, so rows do not pile up from one walk to the next.
    ClearRows();
}
