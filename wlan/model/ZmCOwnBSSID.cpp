// Own BSSIDs of the monitored devices.
#include "wlan/model/ZmCOwnBSSID.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "util/utrace.h"

// Collects the BSSIDs that devices report as their own, along with a table of network names by
// interface and network number. COwnBSSIDCreator hands each returned value to its walk; once the
// walk is finished, each collected row goes to the name table and then, if a list is set, to that
// list. The list looks entries up by the text key from BssidKey and tells the main window when it
// adds one. Its keys can be written to XML, and restoring them takes the same insertion path as
// device rows.
UTIL_TRACE_MODULE("ZmCDevZw.cpp", "Skyra")

namespace {

// The text must be a string literal: sizeof counts its characters plus the terminator, so
// "1.1.3.56.1.1" gives 13 - 1 = 12.
#define OWN_ENTRY(pos, text, indexType) {pos, text, sizeof(text) - 1, COID_COLUMN, 1800, indexType}

// Each of the three tables needs OWNBSSID_COUNT entries, because the constructors pass that count
// with whichever table they choose.
const COID kAccessPoint[] = {
    OWN_ENTRY(0, "1.1.3.56.1.1", COID_INDEX_TEXT),
    OWN_ENTRY(1, "1.1.3.56.1.6", COID_INDEX_MAC),
    OWN_ENTRY(2, "1.1.3.56.1.3", COID_INDEX_TEXT),
};
const COID kController73[] = {
    OWN_ENTRY(0, "1.1.73.101.1.5", COID_INDEX_TEXT),
    OWN_ENTRY(1, "1.1.73.101.1.1", COID_INDEX_MAC),
    OWN_ENTRY(2, "1.1.73.101.1.7", COID_INDEX_TEXT),
};
const COID kController59[] = {
    OWN_ENTRY(0, "1.1.59.101.1.5", COID_INDEX_TEXT),
    OWN_ENTRY(1, "1.1.59.101.1.1", COID_INDEX_MAC),
    OWN_ENTRY(2, "1.1.59.101.1.7", COID_INDEX_TEXT),
};

void DestroyData(void* data)
{
    delete static_cast<COwnBSSIDData*>(data);
}

// Follows strcmp, so 0 means a match; a missing key returns 1 and therefore matches no entry.
int CompareKey(const void* data, const void* key, uint32_t)
{
    if (!key) {
        XTRACE("CListOwnBSSID::Find", "Missing BSSID!");
        return 1;
    }
    return std::strcmp(static_cast<const COwnBSSIDData*>(data)->GetKey(), static_cast<const char*>(key));
}

// The key of a row's BSSID slot: a MAC of printable bytes keys as hexadecimal digits too.
std::string BssidKey(const VarValue& value)
{
    char key[WLAN_VALUE_TEXT_SIZE];
    xWlanMacKey(value, key, sizeof key);
    return key;
}

bool InRange(int32_t n, int32_t count)
{
    return n >= 0 && n < count;
}

}  // namespace

// --- networks ---

CNetworkEntry::~CNetworkEntry()
{
    std::free(ssid);
    std::free(bssid);
}

// The old strings are freed before the new ones are copied, so the arguments must not point into
// this entry.
void CNetworkEntry::Set(const char* newSsid, const char* newBssid)
{
    std::free(ssid);
    std::free(bssid);
    ssid = xWlanStrDup(newSsid);
    bssid = xWlanStrDup(newBssid);
}

void CListNetworks::SetNetwork(const CTableRow* row)
{
    if (!row || row->count < OWNBSSID_COUNT)
        return;
    char name[WLAN_VALUE_TEXT_SIZE];
    xWlanValueText(row->values[OWNBSSID_IFNAME], name, sizeof name);
    size_t length = std::strlen(name);
    if (row->values[OWNBSSID_IFNAME].type != VAR_STRING || (length != 6 && length != 8))
        return;
    // The character at index 5 starts the interface number and the one at index 7 the network
    // number, both counted from 1. "abcde2" gives interface 1, network 0; "abcde2-4" gives
    // interface 1, network 3. A non-digit makes atoi return 0, hence -1, which the range checks
    // reject.
    int32_t interfaceIndex = std::atoi(name + 5) - 1;
    int32_t network = length == 8 ? std::atoi(name + 7) - 1 : 0;
    if (!InRange(network, NETWORKS)) {
        XTRACE("CListNetworks::SetNetwork", "Network is out of range: %d", network);
        return;
    }
    if (!InRange(interfaceIndex, INTERFACES)) {
        XTRACE("CListNetworks::SetNetwork", "Interface is out of range: %d", interfaceIndex);
        return;
    }
    char ssid[WLAN_VALUE_TEXT_SIZE];
    xWlanValueText(row->values[OWNBSSID_SSID], ssid, sizeof ssid);
    m_entries[interfaceIndex][network].Set(ssid, BssidKey(row->values[OWNBSSID_BSSID]).c_str());
}

// Negative numbers (a device reporting 4294967295) are out of range as well.
const char* CListNetworks::GetNetworkName(int32_t interfaceIndex, int32_t network) const
{
    if (!InRange(network, NETWORKS)) {
        XTRACE("CListNetworks::GetNetworkName", "Network is out of range: %d", network);
        return nullptr;
    }
    if (!InRange(interfaceIndex, INTERFACES)) {
        XTRACE("CListNetworks::GetNetworkName", "Interface is out of range: %d", interfaceIndex);
        return nullptr;
    }
    // The entry keeps ownership of the text; the pointer is invalid once a later row sets the same
    // slot.
    return m_entries[interfaceIndex][network].ssid;
}

// --- own BSSIDs ---

COwnBSSIDData::COwnBSSIDData(const char* key) : m_key(xWlanStrDup(key ? key : "")) {}

COwnBSSIDData::~COwnBSSIDData()
{
    std::free(m_key);
}

void COwnBSSIDData::Update(const VarValue* values)
{
    // The list finds an entry by its key, so values belonging to another BSSID are refused rather
    // than stored under the wrong key.
    if (BssidKey(values[OWNBSSID_BSSID]) != m_key) {
        XTRACE("COwnBSSIDData::Update", "Different BSSID!");
        return;
    }
    for (uint32_t i = 0; i < OWNBSSID_COUNT; ++i)
        m_values[i].CopyFrom(values[i]);
}

CListOwnBSSID::CListOwnBSSID(HWND mainWindow) : m_window(mainWindow)
{
    xUtilListSetDestroyFn(m_list, DestroyData);
    xUtilListSetCompareFn(m_list, CompareKey);
}

COwnBSSIDData* CListOwnBSSID::Find(const char* bssid) const
{
    if (!bssid || !bssid[0])
        return nullptr;
    return static_cast<COwnBSSIDData*>(xUtilListFind(m_list, bssid, 0));
}

// Finds or creates the entry for the row's BSSID, then copies the row into it; a null row or an
// empty key yields null. The list owns the returned entry.
COwnBSSIDData* CListOwnBSSID::SetBSSIDData(const VarValue* values)
{
    if (!values)
        return nullptr;
    std::string key = BssidKey(values[OWNBSSID_BSSID]);
    if (key.empty())
        return nullptr;
    COwnBSSIDData* data = Find(key.c_str());
    if (!data) {
        data = new COwnBSSIDData(key.c_str());
        // Until the append succeeds the list does not own the entry, so it is deleted here on
        // failure.
        if (!data->GetKey() || !xUtilListAppend(m_list, data)) {
            XTRACE("CListOwnBSSID::SetBSSIDData", "Creating new BSSID data failed!");
            delete data;
            return nullptr;
        }
        // SendMessageA returns only after the window has handled the command. At that moment the
        // entry is already in the list but its values are not yet copied; the key passed belongs
        // to the entry.
        SendMessageA(m_window, WM_COMMAND, IDM_WLAN_OWN_BSSID, reinterpret_cast<LPARAM>(data->GetKey()));
    }
    data->Update(values);
    return data;
}

// Only the keys are saved; the other values have to come from a later device row.
void CListOwnBSSID::StoreInfoOwnBSSID(CXMLWriter* writer) const
{
    for (UTIL_LIST_NODE* n = m_list ? m_list->head : nullptr; n; n = n->next) {
        writer->OpenElement("OwnBSSID");
        writer->AddElement("BSSID", static_cast<const COwnBSSIDData*>(n->data)->GetKey());
        writer->CloseElement();
    }
}

void CListOwnBSSID::RestoreInfoOwnBSSID(const CXMLNode* element)
{
    if (!element)
        return;
    CXMLNode::ChildIter iter;
    for (CXMLNode* child = element->GetFirstChild(iter); child; child = element->GetNextChild(iter)) {
        if (child->GetName() != "OwnBSSID")
            continue;
        const std::string& bssid = child->GetValue("BSSID");
        if (bssid.empty()) {
            XTRACE("CListOwnBSSID::RestoreInfoOwnBSSID", "Missing BSSID!");
            continue;
        }
        // Only the BSSID slot is filled, yet SetBSSIDData copies the whole row, so the other slots
        // of the entry take the values of fresh VarValue objects.
        VarValue row[OWNBSSID_COUNT];
        if (!row[OWNBSSID_BSSID].SetText(bssid.c_str())) {
            XTRACE("CListOwnBSSID::RestoreInfoOwnBSSID", "Out of memory!");
            continue;
        }
        SetBSSIDData(row);
    }
}

// --- the reader ---

COwnBSSIDCreator::COwnBSSIDCreator(HWND owner, CGroupMemberCommon* member, CDevCommon* device, CListOwnBSSID* list)
    : CData(kAccessPoint, OWNBSSID_COUNT, owner, device, true, this), m_list(list), m_member(member)
{
    RegisterOIDs();
}

// The two controller tables differ only in the third number of their texts, 73 or 59, and
// newFamily selects the 73 one.
COwnBSSIDCreator::COwnBSSIDCreator(HWND owner, CGroupMemberCommon* member, CDevCommon* device, bool newFamily,
                                   CListOwnBSSID* list)
    : CData(newFamily ? kController73 : kController59, OWNBSSID_COUNT, owner, device, true, this),
      m_list(list),
      m_member(member)
{
    RegisterOIDs();
}

CListOwnBSSID* COwnBSSIDCreator::SetListOwnBSSID(CListOwnBSSID* list)
{
    CListOwnBSSID* previous = m_list;
    m_list = list;
    // With no previous list the new one is returned, so the result is null only when both are
    // null.
    return previous ? previous : list;
}

const char* COwnBSSIDCreator::GetNetworkName(int32_t interfaceIndex, int32_t network) const
{
    return m_networks.GetNetworkName(interfaceIndex, network);
}

int COwnBSSIDCreator::Update(const char* oid, const char* requested, const VarValue& value)
{
    return m_walk.Update(this, oid, requested, value);
}

void COwnBSSIDCreator::UpdateFinished()
{
    if (!m_walk.Finished())
        return;
    if (RowIterStart()) {
        while (CTableRow* row = RowIterNext()) {
            m_networks.SetNetwork(row);
            // Without a list the network names are still gathered.
            if (m_list)
                m_list->SetBSSIDData(row->values);
        }
    }
    // The name table and the list hold their own copies, so the rows can go and the next walk does
    // not process them again.
    ClearRows();
}
