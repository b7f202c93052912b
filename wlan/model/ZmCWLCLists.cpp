// The controllers' window-wide lists of networks, BSSIDs and access points, and their index
// lists of two cycles.
#include "wlan/model/ZmCWLCLists.h"

#include <cstdlib>
#include <cstring>

#include "util/utrace.h"
#include "wlan/model/ZmCData.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCListviewWLC.h"

UTIL_TRACE_MODULE("ZmCWLC.cpp", "Skyra")

void xWlcCopyValue(VarValue& stored, const VarValue& value)
{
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
    delete[] m_values;
}

void CWLCRecord::Update(const VarValue* values, uint32_t count)
{
    for (uint32_t i = 0; values && i < count && i < m_count; ++i)
        xWlcCopyValue(m_values[i], values[i]);
}

const VarValue& CWLCRecord::GetValue(uint32_t position) const
{
    static const VarValue kVoid;
    return position < m_count ? m_values[position] : kVoid;
}

namespace {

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

void CAPData::Update(const VarValue* values, uint8_t status)
{
    if (status != WLCAP_NEW && status != WLCAP_MISSING && status != WLCAP_ACTIVE) {
        XTRACE("CAPData::Update", "Wrong AP-Status");
        return;
    }
    SetStatus(status);
    CWLCRecord::Update(values, status == WLCAP_ACTIVE ? WLCAP_COUNT : WLCAP_SHORT_COUNT);
}

namespace {

void DestroyRecord(void* data)
{
    delete static_cast<CWLCRecord*>(data);
}

int CompareRecord(const void* data, const void* member, uint32_t)
{
    return static_cast<const CWLCRecord*>(data)->GetMember() == member ? 0 : 1;
}

}  // namespace

CListWLCRecords::CListWLCRecords()
{
    xUtilListSetDestroyFn(m_list, DestroyRecord);
    xUtilListSetCompareFn(m_list, CompareRecord);
}

CWLCRecord* CListWLCRecords::Find(const CGroupMemberCommon* member) const
{
    return member ? static_cast<CWLCRecord*>(xUtilListFind(m_list, member, 0)) : nullptr;
}

bool CListWLCRecords::Add(CWLCRecord* record)
{
    if (xUtilListAppend(m_list, record))
        return true;
    delete record;
    return false;
}

bool CListWLCRecords::Remove(const CGroupMemberCommon* member)
{
    return member && xUtilListRemove(m_list, member, 0) != 0;
}

// --- views ---

CWLCView::CWLCView(const char* key, int32_t ifc, UINT sortCommand, const char* missingData)
    : m_key(xWlanStrDup(key ? key : "")), m_ifc(ifc), m_sortCommand(sortCommand), m_missingData(missingData)
{
}

CWLCView::~CWLCView()
{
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
    Forget();
}

void CWLCView::BecomeVisible(CListviewWLCRows* listView)
{
    if (m_listView || !listView)
        return;
    CWLCRecord* first = static_cast<CWLCRecord*>(m_records.GetFirst());
    if (!first) {
        if (m_missingData)
            XTRACE("CWLCView::BecomeVisible", "%s", m_missingData);
        return;
    }
    m_shown = first;
    m_listView = listView;
    if (listView->InsertItem(this) < 0) {
        Forget();
        return;
    }
    PostMessageA(GetParent(listView->GetHwnd()), WM_COMMAND, m_sortCommand, 0);
}

void CWLCView::UpdateFinished()
{
    if (!m_listView)
        return;
    CWLCRecord* first = static_cast<CWLCRecord*>(m_records.GetFirst());
    if (!first) {
        Hide();
        if (m_missingData)
            XTRACE("CWLCView::UpdateFinished", "%s", m_missingData);
        return;
    }
    m_shown = first;
    m_listView->UpdateItem(this);
    SendMessageA(GetParent(m_listView->GetHwnd()), WM_COMMAND, IDM_WLC_REFRESH, 0);
}

void CWLCView::RemoveData(const CGroupMemberCommon* member)
{
    CListviewWLCRows* listView = m_listView;
    if (!m_records.Remove(member))
        return;
    Hide();
    if (listView && m_records.GetCount())
        BecomeVisible(listView);
}

CNetworkView::CNetworkView(const char* name) : CWLCView(name, -1, IDM_WLC_SORT_NETWORKS, "Missing network data!") {}
CBSSIDsView::CBSSIDsView(const char* bssid) : CWLCView(bssid, -1, 0, nullptr) {}
CAPView::CAPView(const char* mac, int32_t ifc) : CWLCView(mac, ifc, IDM_WLC_SORT_APS, nullptr) {}

// --- lists of views ---

namespace {

void DestroyView(void* data)
{
    delete static_cast<CWLCView*>(data);
}

int CompareView(const void* view, const void* key, uint32_t)
{
    const CListWLCAPs::Key* k = static_cast<const CListWLCAPs::Key*>(key);
    return static_cast<const CWLCView*>(view)->Matches(k->mac, k->ifc) ? 0 : 1;
}

}  // namespace

CListWLCViews::CListWLCViews(const char* missingView) : m_missingView(missingView)
{
    xUtilListSetDestroyFn(m_list, DestroyView);
    xUtilListSetCompareFn(m_list, CompareView);
}

CWLCView* CListWLCViews::Find(const char* key, int32_t ifc) const
{
    CListWLCAPs::Key k{key, ifc};
    return key ? static_cast<CWLCView*>(xUtilListFind(m_list, &k, 0)) : nullptr;
}

CWLCView* CListWLCViews::FindOrAppend(const char* key, int32_t ifc)
{
    CWLCView* view = Find(key, ifc);
    if (view)
        return view;
    view = MakeView(key, ifc);
    if (!view || !view->GetKey() || !xUtilListAppend(m_list, view)) {
        delete view;
        return nullptr;
    }
    return view;
}

void CListWLCViews::Publish(CWLCView* view, const CGroupMemberCommon* member)
{
    if (member && member->IsShown())
        view->BecomeVisible(m_listView);
    view->UpdateFinished();
}

uint32_t CListWLCViews::CountOf(const CGroupMemberCommon* member) const
{
    uint32_t n = 0;
    for (UTIL_LIST_NODE* node = m_list ? m_list->head : nullptr; node; node = node->next)
        n += node->data && static_cast<CWLCView*>(node->data)->GetRecords().Find(member) ? 1 : 0;
    return n;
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
    CWLCRecord* record = view->FindOrAdd(member, [&] { return new CNetworkData(member, count); });
    if (record)
        record->Update(values, count);
    Publish(view, member);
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
    CWLCView* view = FindOrAppend(bssid, -1);
    CWLCRecord* record = view ? view->FindOrAdd(member, [&] { return new CBSSIDsData(member); }) : nullptr;
    if (record)
        record->Update(values, WLCBSS_COUNT);
}

CListWLCAPs::CListWLCAPs() : CListWLCViews("Missing AP view object!") {}

CWLCView* CListWLCAPs::MakeView(const char* key, int32_t ifc)
{
    return new CAPView(key, ifc);
}

int CListWLCAPs::gCbCompareKey(const void* view, const void* key, uint32_t mode)
{
    return view && key ? CompareView(view, key, mode) : 1;
}

void CListWLCAPs::AddAPData(CGroupMemberCommon* member, const VarValue* values, uint8_t status, const char* mac,
                            int32_t ifc)
{
    CWLCView* view = values ? FindOrAppend(mac, ifc) : nullptr;
    if (!view)
        return;
    CWLCRecord* record = view->FindOrAdd(member, [&] { return new CAPData(member); });
    if (record)
        static_cast<CAPData*>(record)->Update(values, status);
    Publish(view, member);
}

// --- index lists of two cycles ---

CListCycleKeys::CListCycleKeys(uint32_t capacity, uint32_t keyLength, const char* fullTrace, const char* emptyTrace)
    : m_capacity(capacity),
      m_keyLength(keyLength),
      m_fullTrace(fullTrace),
      m_emptyTrace(emptyTrace),
      m_indexes(new char*[capacity]()),
      m_current(new Slot[capacity]()),
      m_previous(new Slot[capacity]())
{
}

CListCycleKeys::~CListCycleKeys()
{
    ClearIndexes();
    Free(m_current, m_capacity);
    Free(m_previous, m_capacity);
    delete[] m_indexes;
    delete[] m_current;
    delete[] m_previous;
}

void CListCycleKeys::Free(Slot* slots, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        std::free(slots[i].key);
        slots[i].key = nullptr;
    }
}

void CListCycleKeys::Add(const char* key, int32_t ifc, const char* rowIndex)
{
    if (!key || !key[0]) {
        if (m_emptyTrace)
            XTRACE("CListCycleKeys::Add", "%s", m_emptyTrace);
        return;
    }
    const char* index = rowIndex ? rowIndex : "";
    uint32_t at = 0;
    while (at < m_capacity && m_indexes[at] && std::strcmp(m_indexes[at], index) != 0)
        ++at;
    if (at == m_capacity) {
        XTRACE("CListCycleKeys::Add", "%s", m_fullTrace);
        return;
    }
    if (!m_indexes[at] && !(m_indexes[at] = xWlanStrDup(index)))
        return;
    size_t length = std::strlen(key);
    if (m_keyLength && length > m_keyLength)
        length = m_keyLength;
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy)
        return;
    std::memcpy(copy, key, length);
    copy[length] = 0;
    std::free(m_current[at].key);
    m_current[at] = Slot{copy, ifc};
    // keys past it are left from an abandoned cycle
    m_currentCount = at + 1;
}

// The search for each previous key starts after the last match, so an unchanged order costs
// one comparison per key.
void CListCycleKeys::RemoveVanished(const CGroupMemberCommon* member, CListWLCViews* list)
{
    if (m_previousCount) {
        uint32_t start = 0;
        for (uint32_t i = 0; i < m_previousCount; ++i) {
            const Slot& old = m_previous[i];
            if (!old.key)
                continue;
            bool found = false;
            for (uint32_t n = 0; n < m_currentCount && !found; ++n) {
                uint32_t at = (start + n) % m_currentCount;
                const Slot& now = m_current[at];
                if (now.key && now.ifc == old.ifc && std::strcmp(now.key, old.key) == 0) {
                    found = true;
                    start = at + 1;
                }
            }
            CWLCView* view = !found && list ? list->Find(old.key, old.ifc) : nullptr;
            if (view)
                view->RemoveData(member);
        }
        Free(m_previous, m_previousCount);
        m_previousCount = 0;
    }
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
    for (uint32_t i = 0; i < m_capacity && m_indexes[i]; ++i) {
        std::free(m_indexes[i]);
        m_indexes[i] = nullptr;
    }
}

CListNetworkName::CListNetworkName()
    : CListCycleKeys(MAX_NETWORKS, 0, "The maximum number of networks per WLC is reached", "Missing network name!")
{
}

CListMACIdxString::CListMACIdxString()
    : CListCycleKeys(MAX_APS, 12, "The maximum number of APs per WLC is reached", nullptr)
{
}

CListMACIfc::CListMACIfc()
    : CListCycleKeys(CListMACIdxString::MAX_APS, 12, "The maximum number of APs per WLC is reached", nullptr)
{
}
