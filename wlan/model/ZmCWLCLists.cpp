// The controllers' window-wide lists of networks, BSSIDs and access points, and their index
// lists of two cycles.
#include "wlan/model/ZmCWLCLists.h"

#include <cstdlib>
#include <cstring>

#include "util/utrace.h"
#include "wlan/model/ZmCData.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCListviewWLC.h"

// Merges what several wireless controllers report into shared views. A view has one key, the
// controllers' records for it and at most one list-view row, which shows the first record. The
// Add...Data methods find or make the view through a hash index and copy the row into the
// controller's record; except for BSSIDs, they then publish the view to the pane. Beside this, the
// cycle key lists gather one controller's keys per cycle, and RemoveVanished drops the records of
// keys that did not come again. Records hold plain member pointers, so RemoveDevice has to run
// before a member is destroyed.
UTIL_TRACE_MODULE("ZmCWLC.cpp", "Skyra")

void xWlcCopyValue(VarValue& stored, const VarValue& value)
{
    // A cell missing from a later row does not erase what an earlier row delivered.
    if (value.IsVoid())
        return;
    if (value.type < VAR_UINT32 || value.type > VAR_OCTETS) {
        stored.Clear();
        return;
    }
    stored.CopyFrom(value);
}

// --- records ---

CWLCRecord::CWLCRecord(CGroupMemberCommon* member, uint32_t count)
    : m_member(member), m_count(count ? count : 1), m_values(new VarValue[m_count])
{
}

CWLCRecord::~CWLCRecord()
{
    // The values are this record's own array, which is why copying a record is disabled in the
    // class.
    delete[] m_values;
}

// The number of values is fixed when the record is made. A record made with 2 values that later
// gets a row of 3 takes the first two and drops the third; a shorter row leaves the remaining
// values as they were.
void CWLCRecord::Update(const VarValue* values, uint32_t count)
{
    for (uint32_t i = 0; values && i < count && i < m_count; ++i)
        xWlcCopyValue(m_values[i], values[i]);
}

const VarValue& CWLCRecord::GetValue(uint32_t position) const
{
    // One shared void value stands in for positions past the end, so callers can chain Text() or
    // IsVoid() without checking the record's size first, for example position 2 of a network
    // record with 2 values.
    static const VarValue kVoid;
    return position < m_count ? m_values[position] : kVoid;
}

namespace {

// Runs while the base class is being initialised, because the value array gets its final size
// there; the constructor body would be too late to choose it.
uint32_t NetworkCount(CGroupMemberCommon* member, uint32_t count)
{
    if (member)
        return count;
    XTRACE("CNetworkData::CNetworkData", "Missing group member!");
    return 2;
}

}  // namespace

CNetworkData::CNetworkData(CGroupMemberCommon* member, uint32_t count) : CWLCRecord(member, NetworkCount(member, count))
{
}

CWLCClientData::CWLCClientData(CGroupMemberCommon* member, const char* apMac, int32_t ifc)
    : CWLCRecord(member, WLCCL_COUNT), m_apMac(xWlanStrDup(apMac ? apMac : "")), m_ifc(ifc)
{
}

CWLCClientData::~CWLCClientData()
{
    // The text comes from xWlanStrDup and is released with free, unlike the base class's values,
    // which need delete[].
    std::free(m_apMac);
}

bool CWLCClientData::HasRadio(const char* apMac, int32_t ifc) const
{
    // The comparison is exact, including case, so callers must pass the access-point text in the
    // same form as the one the record was made with.
    return apMac && m_apMac && ifc == m_ifc && std::strcmp(apMac, m_apMac) == 0;
}

void CAPData::Update(const VarValue* values, uint8_t status)
{
    // Checked before anything is stored, so a wrong status leaves both the old status and the old
    // values in place.
    if (status != WLCAP_NEW && status != WLCAP_MISSING && status != WLCAP_ACTIVE) {
        XTRACE("CAPData::Update", "Wrong AP-Status");
        return;
    }
    SetStatus(status);
    // A new or missing access point delivers only positions 0 to 3. When an active one turns
    // missing, positions 4 to 12 therefore keep their last active values, and the status tells
    // that they are old.
    CWLCRecord::Update(values, status == WLCAP_ACTIVE ? WLCAP_COUNT : WLCAP_SHORT_COUNT);
}

namespace {

void DestroyRecord(void* data)
{
    // The cast has to name the type that Add put into the list; the virtual destructor then also
    // releases the radio text of a client record.
    delete static_cast<CWLCRecord*>(data);
}

struct RecordKey {
    const CGroupMemberCommon* member;
    const char* apMac;
    int32_t ifc;
};

// Compares like strcmp: 0 means found. The third argument is not used.
int CompareRecord(const void* data, const void* key, uint32_t)
{
    const CWLCRecord* record = static_cast<const CWLCRecord*>(data);
    const RecordKey* k = static_cast<const RecordKey*>(key);
    // Without an access-point text the member alone decides. With one, the virtual HasRadio is
    // asked, which narrows the match for client records only; the other kinds accept any radio.
    return record->GetMember() == k->member && (!k->apMac || record->HasRadio(k->apMac, k->ifc)) ? 0 : 1;
}

}  // namespace

CListWLCRecords::CListWLCRecords()
{
    xUtilListSetDestroyFn(m_list, DestroyRecord);
    xUtilListSetCompareFn(m_list, CompareRecord);
}

CWLCRecord* CListWLCRecords::Find(const CGroupMemberCommon* member, const char* apMac, int32_t ifc) const
{
    RecordKey key{member, apMac, ifc};
    // A null member finds nothing, so a search can't hit a record that was made without a member.
    return member ? static_cast<CWLCRecord*>(xUtilListFind(m_list, &key, 0)) : nullptr;
}

// Takes ownership in either case: when appending fails the record is deleted here, so the caller
// must not touch it after false.
bool CListWLCRecords::Add(CWLCRecord* record)
{
    if (xUtilListAppend(m_list, record))
        return true;
    delete record;
    return false;
}

bool CListWLCRecords::Remove(const CGroupMemberCommon* member, const char* apMac, int32_t ifc, bool every)
{
    RecordKey key{member, apMac, ifc};
    bool removed = false;
    // Each pass removes one match. With every the loop runs on until no record fits; otherwise it
    // stops after the first.
    while (member && xUtilListRemove(m_list, &key, 0) != 0) {
        removed = true;
        if (!every)
            break;
    }
    return removed;
}

// --- views ---

CWLCView::CWLCView(const char* key, int32_t ifc, UINT sortCommand, const char* missingData)
    : m_key(xWlanStrDup(key ? key : "")), m_ifc(ifc), m_sortCommand(sortCommand), m_missingData(missingData)
{
}

CWLCView::~CWLCView()
{
    // The row carries this object's address as its item data, so it must leave the list view
    // before the object is gone.
    Hide();
    std::free(m_key);
}

bool CWLCView::Matches(const char* key, int32_t ifc) const
{
    return key && m_key && ifc == m_ifc && std::strcmp(key, m_key) == 0;
}

void CWLCView::Hide()
{
    if (m_listView)
        m_listView->DeleteItemByLParam(reinterpret_cast<LPARAM>(this));
    // Done even if the view had no row, so that the list view and the shown record are cleared
    // together.
    Forget();
}

void CWLCView::BecomeVisible(CListviewWLCRows* listView)
{
    // A view has at most one row. One that is already shown stays where it is, even when another
    // list view is passed.
    if (m_listView || !listView)
        return;
    CWLCRecord* first = static_cast<CWLCRecord*>(m_records.GetFirst());
    if (!first) {
        if (m_missingData)
            XTRACE("CWLCView::BecomeVisible", "%s", m_missingData);
        return;
    }
    // Both fields are set before the insertion, so code that runs inside InsertItem already finds
    // a shown view with its record. A negative result takes both back.
    m_shown = first;
    m_listView = listView;
    if (listView->InsertItem(this) < 0) {
        Forget();
        return;
    }
    // Posted, not sent: the sort waits until the message loop runs again, so the caller can finish
    // its work on the row first.
    PostMessageA(GetParent(listView->GetHwnd()), WM_COMMAND, m_sortCommand, 0);
}

void CWLCView::UpdateFinished()
{
    // A hidden view has nothing to refresh, so callers may call this after every update without
    // checking.
    if (!m_listView)
        return;
    CWLCRecord* first = static_cast<CWLCRecord*>(m_records.GetFirst());
    if (!first) {
        // The row goes before the trace, as there is no record left that it could show.
        Hide();
        if (m_missingData)
            XTRACE("CWLCView::UpdateFinished", "%s", m_missingData);
        return;
    }
    m_shown = first;
    m_listView->UpdateItem(this);
    // Sent, not posted, so the parent has handled the refresh when this returns.
    SendMessageA(GetParent(m_listView->GetHwnd()), WM_COMMAND, IDM_WLC_REFRESH, 0);
}

// Without a radio every record of the member goes: a client seen at two radios of one
// controller has two, and none may outlive the member.
void CWLCView::RemoveData(const CGroupMemberCommon* member, const char* apMac, int32_t ifc)
{
    // Remembered here because Hide clears m_listView, and the row may have to come back in the
    // same list view.
    CListviewWLCRows* listView = m_listView;
    if (!m_records.Remove(member, apMac, ifc, apMac == nullptr))
        return;
    // The row may still refer to the record just removed, so it is taken out and built anew from
    // the first record left. With records of controllers A and B, losing A brings the row back
    // with B's values and posts a sort. A view that was hidden before stays hidden.
    Hide();
    if (listView && m_records.GetCount())
        BecomeVisible(listView);
}

void CWLCView::SelectItemLVControllers()
{
    for (UTIL_LIST_NODE* node = m_records.GetList() ? m_records.GetList()->head : nullptr; node; node = node->next) {
        CWLCRecord* record = static_cast<CWLCRecord*>(node->data);
        if (!record)
            XTRACE("CWLCView::SelectItemLVControllers", "Missing network data!");
        else if (!record->GetMember())
            XTRACE("CWLCView::SelectItemLVControllers", "Missing group member!");
        else
            record->GetMember()->SelectItemLV();
    }
}

// One record with a member in the shown folder is enough; the others may belong to controllers
// elsewhere.
bool CWLCView::HasShownMember() const
{
    for (UTIL_LIST_NODE* node = m_records.GetList() ? m_records.GetList()->head : nullptr; node; node = node->next) {
        const CWLCRecord* record = static_cast<const CWLCRecord*>(node->data);
        if (record && record->GetMember() && record->GetMember()->InShownFolder())
            return true;
    }
    return false;
}

CNetworkView::CNetworkView(const char* name) : CWLCView(name, -1, IDM_WLC_SORT_NETWORKS, "Missing network data!") {}
CBSSIDsView::CBSSIDsView(const char* bssid) : CWLCView(bssid, -1, 0, nullptr) {}
CAPView::CAPView(const char* mac, int32_t ifc) : CWLCView(mac, ifc, IDM_WLC_SORT_APS, nullptr) {}
CWLCClientView::CWLCClientView(const char* mac) : CWLCView(mac, -1, IDM_WLC_SORT_CLIENTS, nullptr) {}

void CWLCClientView::Update(CGroupMemberCommon* member, const VarValue* values, uint32_t count, const char* apMac,
                            int32_t ifc)
{
    // The search includes the radio, so a client that appears at a second radio of the same
    // controller gets a second record, and the first one is kept until it is removed as vanished.
    CWLCRecord* record = GetRecords().Find(member, apMac, ifc);
    if (!record) {
        record = new CWLCClientData(member, apMac, ifc);
        if (!GetRecords().Add(record))
            return;
    }
    // A row of 16 values fills positions 0 to 15 and leaves 16 to 18 as they were.
    record->Update(values, count < WLCCL_COUNT ? count : WLCCL_COUNT);
}

void CWLCClientView::SelectItemLVControllersNetworksAPs(CListWLCNetworks* networks, CListWLCAPs* aps)
{
    const UTIL_LIST* records = GetRecords().GetList();
    for (UTIL_LIST_NODE* node = records ? records->head : nullptr; node; node = node->next) {
        const CWLCRecord* record = static_cast<const CWLCRecord*>(node->data);
        if (!record) {
            XTRACE("CWLCClientView::SelectItemLVControllersNetworksAPs", "Missing data list!");
            continue;
        }
        if (record->GetMember())
            record->GetMember()->SelectItemLV();
        const VarValue& network = record->GetValue(WLCCL_NETWORK);
        // Only a text can be a network view's key; other kinds are skipped.
        if (networks && network.type == VAR_STRING)
            networks->SelectItemLVNetworks(network.Text());
        const VarValue& ap = record->GetValue(WLCCL_AP_MAC);
        const VarValue& ifc = record->GetValue(WLCCL_IFC);
        // The radio needs both parts. The address may be of any kind that is not void, since it is
        // turned into text for the lookup, but the interface must be an unsigned number.
        if (aps && !ap.IsVoid() && ifc.type == VAR_UINT32) {
            char mac[WLAN_VALUE_TEXT_SIZE];
            xWlanValueText(ap, mac, sizeof mac);
            aps->SelectItemLVAPs(mac, static_cast<int32_t>(xWlanValueNumber(ifc)));
        }
    }
}

// --- lists of views ---

namespace {

void DestroyView(void* data)
{
    delete static_cast<CWLCView*>(data);
}

int CompareView(const void* view, const void* key, uint32_t)
{
    // The key struct of the access-point list serves all view lists here, because every view is
    // identified by a text and an interface.
    const CListWLCAPs::Key* k = static_cast<const CListWLCAPs::Key*>(key);
    return static_cast<const CWLCView*>(view)->Matches(k->mac, k->ifc) ? 0 : 1;
}

}  // namespace

CListWLCViews::CListWLCViews(const char* missingView) : m_missingView(missingView)
{
    xUtilListSetDestroyFn(m_list, DestroyView);
    xUtilListSetCompareFn(m_list, CompareView);
}

// Joins both key parts into one text: key "lab" with interface 2 gives "lab#2". A '#' inside the
// key does no harm, as the number after the last one never contains it: "lab#2" with -1 gives
// "lab#2#-1".
std::string CListWLCViews::IndexKey(const char* key, int32_t ifc)
{
    std::string k(key);
    k += '#';
    k += std::to_string(ifc);
    return k;
}

CWLCView* CListWLCViews::Find(const char* key, int32_t ifc) const
{
    if (!key)
        return nullptr;
    // Goes through the hash index instead of walking the list, so the index must be kept in step
    // wherever views are added or cleared.
    auto it = m_index.find(IndexKey(key, ifc));
    return it != m_index.end() ? it->second : nullptr;
}

CWLCView* CListWLCViews::FindOrAppend(const char* key, int32_t ifc)
{
    CWLCView* view = Find(key, ifc);
    if (view)
        return view;
    view = MakeView(key, ifc);
    // Nothing is indexed until the view has its key and its place in the list, so a failure on the
    // way leaves no pointer to a deleted view behind.
    if (!view || !view->GetKey() || !xUtilListAppend(m_list, view)) {
        delete view;
        return nullptr;
    }
    m_index[IndexKey(view->GetKey(), ifc)] = view;
    return view;
}

void CListWLCViews::Clear()
{
    // The index only borrows the views that the list owns, so it is emptied first and never points
    // to a destroyed view.
    m_index.clear();
    CListCommon::Clear();
}

void CListWLCViews::RemoveVanished(const CGroupMemberCommon* member, const char* key, const char*, int32_t ifc)
{
    // Every record of the member under this key goes. The view itself stays, perhaps without
    // records, and is found again when the key returns.
    if (CWLCView* view = Find(key, ifc))
        view->RemoveData(member);
}

void CListWLCViews::Publish(CWLCView* view, const CGroupMemberCommon* member)
{
    // Showing comes first so that a new row is refreshed in the same call. When this member is not
    // shown, the view may still have a row from another controller, and that row is refreshed all
    // the same.
    if (member && member->IsShown())
        view->BecomeVisible(m_listView);
    view->UpdateFinished();
}

uint32_t CListWLCViews::CountOf(const CGroupMemberCommon* member) const
{
    uint32_t n = 0;
    // Adds at most one per view: a client with records at two radios of the member counts once.
    for (UTIL_LIST_NODE* node = m_list ? m_list->head : nullptr; node; node = node->next)
        n += node->data && static_cast<CWLCView*>(node->data)->GetRecords().Find(member) ? 1 : 0;
    return n;
}

// A row of no shown member (only of other folders' controllers) stays out of the pane.
bool CListWLCViews::ShowAndSelect(CWLCView* view)
{
    if (!view || !m_listView || !view->HasShownMember())
        return false;
    view->BecomeVisible(m_listView);
    // BecomeVisible may have changed nothing, because the insertion failed or the row sits in
    // another list view. Selecting is tried only when the row really is in this one.
    return view->GetListView() == m_listView && m_listView->SelectItemsByLParam(reinterpret_cast<LPARAM>(view));
}

void CListWLCViews::ShowAndSelectOf(const CGroupMemberCommon* member, CListviewWLCRows* listView)
{
    // The list view stays set after the call and is used by later updates too; null keeps the
    // present one.
    if (listView)
        m_listView = listView;
    for (UTIL_LIST_NODE* node = m_list ? m_list->head : nullptr; node; node = node->next) {
        CWLCView* view = static_cast<CWLCView*>(node->data);
        if (!view)
            XTRACE("CListWLCViews::ShowAndSelectOf", "%s", m_missingView);
        else if (view->GetRecords().Find(member))
            ShowAndSelect(view);
    }
}

void CListWLCViews::BecomeVisible(const CGroupMemberCommon* member)
{
    if (!m_listView)
        return;
    for (UTIL_LIST_NODE* node = m_list ? m_list->head : nullptr; node; node = node->next) {
        CWLCView* view = static_cast<CWLCView*>(node->data);
        if (!view)
            XTRACE("CListWLCViews::BecomeVisible", "%s", m_missingView);
        else if (view->GetRecords().Find(member))
            view->BecomeVisible(m_listView);
    }
}

// A view's row goes even when other controllers have records in it. Calling BecomeVisible for one
// of those brings the row back.
void CListWLCViews::BecomeInvisible(const CGroupMemberCommon* member)
{
    for (UTIL_LIST_NODE* node = m_list ? m_list->head : nullptr; node; node = node->next) {
        CWLCView* view = static_cast<CWLCView*>(node->data);
        if (!view)
            XTRACE("CListWLCViews::BecomeInvisible", "%s", m_missingView);
        else if (view->IsShown() && view->GetRecords().Find(member))
            view->Hide();
    }
}

// Visits all views, shown or not, because hidden records point to the member as well. Views left
// without records stay in the list and in the index.
void CListWLCViews::RemoveDevice(const CGroupMemberCommon* member)
{
    for (UTIL_LIST_NODE* node = m_list ? m_list->head : nullptr; node; node = node->next) {
        CWLCView* view = static_cast<CWLCView*>(node->data);
        if (!view)
            XTRACE("CListWLCViews::RemoveDevice", "%s", m_missingView);
        else
            view->RemoveData(member);
    }
}

CListWLCNetworks::CListWLCNetworks() : CListWLCViews("Missing network view object!") {}

// The interface is ignored, as a network view always carries -1. Callers therefore have to use -1
// in lookups, or the index and the view would disagree about the key.
CWLCView* CListWLCNetworks::MakeView(const char* key, int32_t)
{
    return new CNetworkView(key);
}

void CListWLCNetworks::AddNetworkData(CGroupMemberCommon* member, const VarValue* values, uint32_t count)
{
    if (!values || !values[WLCNET_NAME].Text())
        return;
    CWLCView* view = FindOrAppend(values[WLCNET_NAME].Text(), -1);
    if (!view)
        return;
    // The record is made only when the member has none yet, so the first row's count decides its
    // size for good.
    CWLCRecord* record = view->FindOrAdd(member, [&] { return new CNetworkData(member, count); });
    if (record)
        record->Update(values, count);
    Publish(view, member);
}

void CListWLCNetworks::SelectItemLVNetworks(const char* name)
{
    ShowAndSelect(FindNetwork(name));
}

CListWLCBSSIDs::CListWLCBSSIDs() : CListWLCViews("Missing BSSID view object!") {}

CWLCView* CListWLCBSSIDs::MakeView(const char* key, int32_t)
{
    return new CBSSIDsView(key);
}

void CListWLCBSSIDs::AddBSSIDData(CGroupMemberCommon* member, const VarValue* values)
{
    char bssid[WLAN_MAC_KEY_SIZE];
    if (!values || !(xWlanMacKey(values[WLCBSS_BSSID], bssid, sizeof bssid) || values[WLCBSS_BSSID].Octets()) ||
        !bssid[0]) {
        XTRACE("CListWLCBSSIDs::AddBSSIDData", "Missing BSSID!");
        return;
    }
    // The view is not published, unlike those of the other lists. Its records serve as the link
    // between networks and access-point radios for the two selection methods below.
    CWLCView* view = FindOrAppend(bssid, -1);
    CWLCRecord* record = view ? view->FindOrAdd(member, [&] { return new CBSSIDsData(member); }) : nullptr;
    if (record)
        record->Update(values, WLCBSS_COUNT);
}

namespace {

// The access-point radio that the first record of a BSSID names; false without one.
bool BSSIDRadio(const CWLCView* view, char* mac, size_t size, int32_t* ifc)
{
    // Only the first record is asked, so if several controllers report a BSSID, the one that came
    // first decides its radio.
    const CWLCRecord* first = view ? static_cast<const CWLCRecord*>(view->GetRecords().GetFirst()) : nullptr;
    if (!first || first->GetValue(WLCBSS_AP).IsVoid() || first->GetValue(WLCBSS_IFC).IsVoid())
        return false;
    // The address is turned into text because callers compare it with view keys. The outputs are
    // written only on success and must not be read after false.
    xWlanValueText(first->GetValue(WLCBSS_AP), mac, size);
    *ifc = static_cast<int32_t>(xWlanValueNumber(first->GetValue(WLCBSS_IFC)));
    return true;
}

}  // namespace

void CListWLCBSSIDs::SelectItemLVNetworks(const char* apMac, int32_t ifc, CListWLCNetworks* networks)
{
    // With an argument missing the loop starts at null and nothing happens.
    for (UTIL_LIST_NODE* node = m_list && apMac && networks ? m_list->head : nullptr; node; node = node->next) {
        const CWLCView* view = static_cast<const CWLCView*>(node->data);
        char mac[WLAN_VALUE_TEXT_SIZE];
        int32_t radio;
        if (!view) {
            XTRACE("CListWLCBSSIDs::SelectItemLVNetworks", "Missing list element!");
            continue;
        }
        // The order matters: radio and mac hold values only when BSSIDRadio returned true.
        if (!BSSIDRadio(view, mac, sizeof mac, &radio) || radio != ifc || std::strcmp(mac, apMac) != 0)
            continue;
        // GetFirst can't be null here, since BSSIDRadio has just read that same record.
        const VarValue& name = static_cast<const CWLCRecord*>(view->GetRecords().GetFirst())->GetValue(WLCBSS_NETWORK);
        if (name.Text())
            networks->SelectItemLVNetworks(name.Text());
    }
}

void CListWLCBSSIDs::SelectItemLVAPsClients(const char* name, CListWLCAPs* aps, CListWLCClients* clients)
{
    for (UTIL_LIST_NODE* node = m_list && name ? m_list->head : nullptr; node; node = node->next) {
        const CWLCView* view = static_cast<const CWLCView*>(node->data);
        char mac[WLAN_VALUE_TEXT_SIZE];
        int32_t radio;
        if (!view) {
            XTRACE("CListWLCBSSIDs::SelectItemLVAPsClients", "Missing list element!");
            continue;
        }
        const CWLCRecord* first = static_cast<const CWLCRecord*>(view->GetRecords().GetFirst());
        const char* network = first ? first->GetValue(WLCBSS_NETWORK).Text() : nullptr;
        if (!network || std::strcmp(network, name) != 0 || !BSSIDRadio(view, mac, sizeof mac, &radio))
            continue;
        if (aps)
            aps->SelectItemLVAPs(mac, radio);
        // The name is passed on so that clients of other networks at the same radio are not
        // selected.
        if (clients)
            clients->SelectItemLVClients(mac, radio, name);
    }
}

CListWLCAPs::CListWLCAPs() : CListWLCViews("Missing AP view object!") {}

CWLCView* CListWLCAPs::MakeView(const char* key, int32_t ifc)
{
    return new CAPView(key, ifc);
}

// Adds null checks to the list's own comparison; a missing view or key counts as different.
int CListWLCAPs::gCbCompareKey(const void* view, const void* key, uint32_t mode)
{
    return view && key ? CompareView(view, key, mode) : 1;
}

void CListWLCAPs::SelectItemLVAPs(const char* mac, int32_t ifc)
{
    ShowAndSelect(FindAP(mac, ifc));
}

// The key includes the interface, so an access point with radios 1 and 2 has two views and two
// rows, and one reported with -1 has a third of its own.
void CListWLCAPs::AddAPData(CGroupMemberCommon* member, const VarValue* values, uint8_t status, const char* mac,
                            int32_t ifc)
{
    CWLCView* view = values ? FindOrAppend(mac, ifc) : nullptr;
    if (!view)
        return;
    CWLCRecord* record = view->FindOrAdd(member, [&] { return new CAPData(member); });
    // The cast is needed to reach CAPData::Update, which is not virtual. Called through the base
    // type, status 3 would be taken as a count and copy three values without setting the status.
    if (record)
        static_cast<CAPData*>(record)->Update(values, status);
    Publish(view, member);
}

CListWLCClients::CListWLCClients() : CListWLCViews("Missing client view object!") {}

CWLCView* CListWLCClients::MakeView(const char* key, int32_t)
{
    return new CWLCClientView(key);
}

void CListWLCClients::AddClientData(CGroupMemberCommon* member, const VarValue* values, uint32_t count,
                                    const char* apMac, int32_t ifc)
{
    // The address is at position 7, so a row needs at least 8 values; the count is tested before
    // that position is read.
    if (!values || count <= WLCCL_MAC || !values[WLCCL_NAME].Text() || !values[WLCCL_MAC].Text())
        return;
    // Keyed by address alone, with -1: the radio belongs to the record, so a client that moves
    // between access points keeps its one row. The cast holds because MakeView of this list makes
    // nothing else.
    CWLCClientView* view = static_cast<CWLCClientView*>(FindOrAppend(values[WLCCL_MAC].Text(), -1));
    if (!view)
        return;
    view->Update(member, values, count, apMac, ifc);
    Publish(view, member);
}

void CListWLCClients::RemoveVanished(const CGroupMemberCommon* member, const char* key, const char* sub, int32_t ifc)
{
    // Here ifc names the record's radio, not the view's key. A null sub is replaced because a null
    // radio text would make RemoveData drop all of the member's records instead of one.
    if (CWLCView* view = Find(key, -1))
        view->RemoveData(member, sub ? sub : "", ifc);
}

void CListWLCClients::SelectItemLVClients(const char* apMac, int32_t ifc, const char* name)
{
    for (UTIL_LIST_NODE* node = m_list && apMac ? m_list->head : nullptr; node; node = node->next) {
        CWLCView* view = static_cast<CWLCView*>(node->data);
        if (!view) {
            XTRACE("CListWLCClients::SelectItemLVClients", "Missing client view object!");
            continue;
        }
        const UTIL_LIST* records = view->GetRecords().GetList();
        bool match = false;
        // Network, access point and interface must fit within one record; parts from different
        // records don't add up to a match. The first fitting record ends the search, so a client
        // is selected once.
        for (UTIL_LIST_NODE* r = records ? records->head : nullptr; r && !match; r = r->next) {
            const CWLCRecord* record = static_cast<const CWLCRecord*>(r->data);
            if (!record)
                continue;
            const char* network = record->GetValue(WLCCL_NETWORK).Text();
            const char* ap = record->GetValue(WLCCL_AP_MAC).Text();
            const VarValue& radio = record->GetValue(WLCCL_IFC);
            match = network && (!name || std::strcmp(network, name) == 0) && ap && std::strcmp(ap, apMac) == 0 &&
                    radio.type == VAR_UINT32 && static_cast<int32_t>(xWlanValueNumber(radio)) == ifc;
        }
        if (match)
            ShowAndSelect(view);
    }
}

// --- index lists of two cycles ---

namespace {

// Gives a power of two of at least twice the capacity, so a mask can replace the division and half
// of the cells or more stay empty. A capacity of 100 gives 256, 1500 gives 4096 and 5000 gives
// 16384.
uint32_t HashSize(uint32_t capacity)
{
    uint32_t size = 16;
    while (size < capacity * 2)
        size <<= 1;
    return size;
}

uint32_t HashOf(const char* text)
{
    // Unsigned arithmetic wraps on overflow by definition, which the multiplication relies on.
    uint32_t h = 2166136261u;
    for (; *text; ++text)
        h = (h ^ static_cast<uint8_t>(*text)) * 16777619u;
    return h;
}

// A null text equals only another null, so a key without sub key never matches one that has it.
bool SameText(const char* a, const char* b)
{
    return a == b || (a && b && std::strcmp(a, b) == 0);
}

// Covers the same three parts that Slot::Matches compares, so equal keys always get equal hashes.
// A part added to one must be added to the other.
uint32_t KeyHashOf(const char* key, const char* sub, int32_t ifc)
{
    uint32_t h = HashOf(key);
    if (sub)
        h = (h * 31) ^ HashOf(sub);
    return h ^ (static_cast<uint32_t>(ifc) * 2654435761u);
}

}  // namespace

CListCycleKeys::CListCycleKeys(uint32_t capacity, uint32_t keyLength, const char* fullTrace, const char* emptyTrace)
    : m_capacity(capacity),
      m_keyLength(keyLength),
      m_fullTrace(fullTrace),
      m_emptyTrace(emptyTrace),
      m_indexes(new char*[capacity]()),
      m_hash(new uint32_t[HashSize(capacity)]()),
      m_keys(new uint32_t[HashSize(capacity)]()),
      m_hashMask(HashSize(capacity) - 1),
      m_current(new Slot[capacity]()),
      m_previous(new Slot[capacity]())
{
}

CListCycleKeys::~CListCycleKeys()
{
    ClearIndexes();
    // Goes over the full capacity, not the counts, because slots past the counts can still hold
    // keys of an abandoned cycle.
    Free(m_current, m_capacity);
    Free(m_previous, m_capacity);
    delete[] m_indexes;
    delete[] m_hash;
    delete[] m_keys;
    delete[] m_current;
    delete[] m_previous;
}

bool CListCycleKeys::Slot::Matches(const Slot& other) const
{
    return key && other.key && ifc == other.ifc && std::strcmp(key, other.key) == 0 && SameText(sub, other.sub);
}

void CListCycleKeys::Free(Slot* slots, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        std::free(slots[i].key);
        std::free(slots[i].sub);
        slots[i].key = slots[i].sub = nullptr;
    }
}

// Applies to key and sub key alike: with a limit of 12, a text of 14 characters keeps its first
// 12. RemoveVanished hands the shortened text to the view list, which compares whole keys.
char* CListCycleKeys::Cut(const char* key) const
{
    size_t length = std::strlen(key);
    if (m_keyLength && length > m_keyLength)
        length = m_keyLength;
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy) {
        std::memcpy(copy, key, length);
        copy[length] = 0;
    }
    return copy;
}

// The slots fill from the first and are emptied together, so the hash of the row indexes
// finds what a search from the first slot would.
uint32_t CListCycleKeys::SlotOf(const char* index, uint32_t** cell)
{
    uint32_t at = HashOf(index) & m_hashMask;
    // Walks on from the hashed cell until the row index or an empty cell turns up. The table is
    // never more than half full, so the walk ends.
    while (m_hash[at]) {
        uint32_t slot = m_hash[at] - 1;
        if (std::strcmp(m_indexes[slot], index) == 0) {
            *cell = nullptr;
            return slot;
        }
        at = (at + 1) & m_hashMask;
    }
    *cell = &m_hash[at];
    // A new row index gets the next free slot, and the cell tells the caller where to enter it. A
    // null cell means that the index was known already.
    return m_filled;
}

void CListCycleKeys::Add(const char* key, const char* sub, int32_t ifc, const char* rowIndex)
{
    if (!key || !key[0] || (sub && !sub[0])) {
        if (m_emptyTrace)
            XTRACE("CListCycleKeys::Add", "%s", m_emptyTrace);
        return;
    }
    // Rows without a row index all share one slot, so a later one replaces the key of an earlier
    // one.
    const char* index = rowIndex ? rowIndex : "";
    uint32_t* cell = nullptr;
    uint32_t at = SlotOf(index, &cell);
    // Reached only by a new row index in a full list; known ones can still take a new key.
    if (at == m_capacity) {
        XTRACE("CListCycleKeys::Add", "%s", m_fullTrace);
        return;
    }
    if (cell) {
        // The text is stored before the cell is set, as SlotOf compares the text behind every cell
        // that is not 0.
        if (!(m_indexes[at] = xWlanStrDup(index)))
            return;
        *cell = at + 1;
        ++m_filled;
    }
    char* copy = Cut(key);
    char* subCopy = sub ? Cut(sub) : nullptr;
    // Both copies must exist before the old ones are freed, so when memory is short the slot keeps
    // its former key whole.
    if (!copy || (sub && !subCopy)) {
        std::free(copy);
        std::free(subCopy);
        return;
    }
    std::free(m_current[at].key);
    std::free(m_current[at].sub);
    m_current[at] = Slot{copy, subCopy, ifc};
    // keys past it are left from an abandoned cycle
    m_currentCount = at + 1;
}

void CListCycleKeys::IndexCurrent()
{
    // Built anew for each comparison, since Add maintains only the row-index table.
    std::memset(m_keys, 0, (m_hashMask + 1) * sizeof m_keys[0]);
    for (uint32_t i = 0; i < m_currentCount; ++i) {
        const Slot& slot = m_current[i];
        if (!slot.key)
            continue;
        uint32_t at = KeyHashOf(slot.key, slot.sub, slot.ifc) & m_hashMask;
        while (m_keys[at])
            at = (at + 1) & m_hashMask;
        // Stored as slot + 1 because 0 marks an empty cell: slot 0 is entered as 1.
        m_keys[at] = i + 1;
    }
}

bool CListCycleKeys::InCurrent(const Slot& key) const
{
    // An empty cell ends the search: IndexCurrent would have put the key there or earlier.
    for (uint32_t at = KeyHashOf(key.key, key.sub, key.ifc) & m_hashMask; m_keys[at]; at = (at + 1) & m_hashMask) {
        if (m_current[m_keys[at] - 1].Matches(key))
            return true;
    }
    return false;
}

// The keys of the current cycle are looked up through their hash, so a cycle costs one lookup
// per previous key in any order.
void CListCycleKeys::RemoveVanished(const CGroupMemberCommon* member, CListWLCViews* list)
{
    // The first cycle has nothing to compare with, so it removes nothing. If the current cycle is
    // empty, every previous key counts as vanished.
    if (m_previousCount) {
        IndexCurrent();
        for (uint32_t i = 0; i < m_previousCount; ++i) {
            const Slot& old = m_previous[i];
            if (old.key && !InCurrent(old) && list)
                list->RemoveVanished(member, old.key, old.sub, old.ifc);
        }
        Free(m_previous, m_previousCount);
        m_previousCount = 0;
    }
    // The arrays trade places instead of being copied, and the freed one takes the next cycle. The
    // row indexes are not touched, so until ClearIndexes runs, a known row index still leads to
    // its old slot.
    if (m_currentCount) {
        Slot* previous = m_previous;
        m_previous = m_current;
        m_previousCount = m_currentCount;
        m_current = previous;
        m_currentCount = 0;
    }
}

void CListCycleKeys::ClearIndexes()
{
    for (uint32_t i = 0; i < m_filled; ++i) {
        std::free(m_indexes[i]);
        m_indexes[i] = nullptr;
    }
    // With no slot in use the table is all 0 already, so the clearing can be skipped.
    if (m_filled)
        std::memset(m_hash, 0, (m_hashMask + 1) * sizeof m_hash[0]);
    m_filled = 0;
}

// A limit of 0 compares names in full, and an empty name is traced; the address lists below skip
// empty keys silently.
CListNetworkName::CListNetworkName()
    : CListCycleKeys(MAX_NETWORKS, 0, "The maximum number of networks per WLC is reached", "Missing network name!")
{
}

CListMACIdxString::CListMACIdxString()
    : CListCycleKeys(MAX_APS, 12, "The maximum number of APs per WLC is reached", nullptr)
{
}

// Has the same capacity as the list above, but its keys include an interface, so each radio takes
// a slot of its own.
CListMACIfc::CListMACIfc()
    : CListCycleKeys(CListMACIdxString::MAX_APS, 12, "The maximum number of APs per WLC is reached", nullptr)
{
}

// Both addresses of a key are cut to 12 characters. The same client at two radios makes two keys,
// so leaving one radio removes only that record.
CListMACMACIfc::CListMACMACIfc()
    : CListCycleKeys(MAX_CLIENTS, 12, "The maximum number of clients per AP/WLC is reached", nullptr)
{
}
