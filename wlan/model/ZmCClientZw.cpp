// WLAN clients of the access points.
#include "wlan/model/ZmCClientZw.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "util/umapping.h"
#include "util/utrace.h"
#include "wlan/model/ZmCDevice.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCListviewClients.h"

// Gathers the WLAN clients that access-point members report and keeps them in one list by MAC
// text, with one record for each reporting member. When a station-table walk has finished, the
// reader brings the rows into a common form, stores those of its own interface in the client list
// and notes their MACs. Comparing these with the MACs of the walk before shows which clients have
// vanished, and their records for this member are removed. A client has at most one row in the
// list view, drawn from its best record, and a null view pointer in the client means that it has
// no row.
UTIL_TRACE_MODULE("ZmCClientZw.cpp", "Skyra")

namespace {

// The length comes from sizeof, so the text must be a literal or an array; a pointer would give
// the pointer's size.
#define STA_ENTRY(pos, text, period, indexType) {pos, text, sizeof(text) - 1, COID_COLUMN, period, indexType}
// Covers positions 1 to 14; position 0, the MAC, is written in each table because the families
// obtain it differently.
#define STA_ROW(idx, col4, col7, col8, col13)                                                     \
    STA_ENTRY(1, "1.1.3.32.1.9", 600, idx), STA_ENTRY(2, "1.1.3.32.1.26", 100, idx),            \
        STA_ENTRY(3, "1.1.3.32.1.28", 100, idx), STA_ENTRY(4, "1.1.3.32.1.13", 100, idx),       \
        STA_ENTRY(5, "1.1.3.32.1.50", 100, idx), STA_ENTRY(6, "1.1.3.32.1.51", 100, idx),       \
        STA_ENTRY(7, col7, 600, idx), STA_ENTRY(8, col8, 600, idx),                             \
        STA_ENTRY(9, "1.1.3.32.1.33", 600, idx), STA_ENTRY(10, "1.1.3.32.1.10", 100, idx),      \
        STA_ENTRY(11, "1.1.3.32.1.44", 100, idx), STA_ENTRY(12, "1.1.3.32.1.27", 600, idx),     \
        STA_ENTRY(13, col13, 100, idx), STA_ENTRY(14, "1.1.3.32.1.80", 600, idx)

const char kAddrIndex[] = "addrIndex";

// The MAC is no column here: UpdateFinished takes it from the row's index text.
const COID kNewFamily[] = {
    {0, kAddrIndex, sizeof(kAddrIndex) - 1, COID_PSEUDO, 18000, COID_INDEX_MAC},
    STA_ROW(COID_INDEX_MAC, "", "1.1.3.32.1.99", "1.1.3.32.1.40", "1.1.3.32.1.3"),
};
// Here the MAC is a column of its own and the rows have an integer index.
const COID kOldFamily[] = {
    STA_ENTRY(0, "1.1.3.32.1.4", 100, COID_INDEX_INT),
    STA_ROW(COID_INDEX_INT, "", "1.1.3.32.1.25", "1.1.3.32.1.14", "1.1.3.32.1.15"),
};
// Values are addressed by their CLVAL_ position. This catches a wrong number of entries, not a
// wrong order.
static_assert(sizeof(kNewFamily) / sizeof(kNewFamily[0]) == CLVAL_COUNT, "station table");
static_assert(sizeof(kOldFamily) / sizeof(kOldFamily[0]) == CLVAL_COUNT, "station table");

const CMapStrInt kStationInterfaces[] = {{"WLAN-1", 0}, {"WLAN-2", 1}, {"WLAN-3", 2}, {"WLAN-4", 3}};
const CMapping g_mapStationInterface(kStationInterfaces);

void DestroyRecord(void* data)
{
    delete static_cast<CClientData*>(data);
}

void DestroyClient(void* data)
{
    delete static_cast<CClientZwView*>(data);
}

int CompareRecord(const void* data, const void* key, uint32_t mode)
{
    const CClientData* record = static_cast<const CClientData*>(data);
    // In mode 0 the key is a member pointer, otherwise a state number carried in the pointer. As
    // with strcmp, 0 means a match.
    if (mode == 0)
        return record->GetMember() == key ? 0 : 1;
    uint32_t state = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
    return state == 0 || record->GetState() == state ? 0 : 1;
}

int CompareClient(const void* data, const void* key, uint32_t)
{
    // The comparison is exact, so the same MAC must be spelt alike on all paths; xWlanClientMac
    // sees to that for the reader's rows.
    return std::strcmp(static_cast<const CClientZwView*>(data)->GetMAC(), static_cast<const char*>(key));
}

int32_t NewFamilyInterface(const VarValue& value)
{
    int32_t number = 0;
    // "WLAN-2" gives 1; a missing or unknown text gives 0.
    return value.Text() && g_mapStationInterface.TextToInt(value.Text(), &number) ? number : 0;
}

}  // namespace

void xWlanClientMac(const VarValue& value, char* buffer, size_t size)
{
    if (!buffer || !size)
        return;
    // An octets value ends here in either case and is not parsed as a dotted index.
    if (xWlanMacKey(value, buffer, size) || value.type == VAR_OCTETS)
        return;
    char text[WLAN_VALUE_TEXT_SIZE];
    xWlanValueText(value, text, sizeof text);
    std::string mac;
    int parts = 0;
    // "0.18.52.86.120.154" becomes "00123456789a". Up to seven parts are taken, so that an index
    // with too many is noticed below.
    for (char* p = text; p && parts < 7; ++parts) {
        char* dot = std::strchr(p, '.');
        if (dot)
            *dot = 0;
        char hex[16];
        std::snprintf(hex, sizeof hex, "%02lx", std::strtoul(p, nullptr, 10));
        mac += hex;
        p = dot ? dot + 1 : nullptr;
    }
    // The length check catches a part above 255: 256 would add "100" and make thirteen digits.
    if (parts != 6 || mac.size() != 12) {
        XTRACE("CClientCreator::UpdateFinished", "Index part of the OID is not a MAC!");
        buffer[0] = 0;
        return;
    }
    std::snprintf(buffer, size, "%s", mac.c_str());
}

// --- MAC lists ---

void CListMACs::AddMAC(const char* mac, uint32_t position)
{
    if (!mac || !mac[0])
        return;
    if (position >= MAX_MACS) {
        XTRACE("CListMACs::AddMAC", "The maximum number of clients per AP/WLC is reached");
        return;
    }
    // New slots are zeroed and so read as empty texts. If position 1 is skipped for an empty MAC
    // and 2 is stored, slot 1 stays empty and the count is 3.
    if (position >= m_current.size())
        m_current.resize(position + 1);
    std::snprintf(m_current[position].data(), WLAN_MAC_KEY_SIZE, "%.12s", mac);
    // The count follows the latest position, so a walk has to store its MACs in ascending order.
    m_currentCount = position + 1;
}

void CListMACs::RemoveVanished(CGroupMemberCommon* member, CListClients* clients)
{
    if (m_previousCount) {
        // Each search starts behind the last hit, so two walks in the same order need one
        // comparison per MAC. With A, B, C before and A, C now, A is found at 0, B is compared
        // with C and A and removed, and C is found at 1.
        uint32_t start = 0;
        for (uint32_t i = 0; i < m_previousCount; ++i) {
            bool found = false;
            for (uint32_t n = 0; n < m_currentCount && !found; ++n) {
                // Wraps a start that has passed the end. With no current MAC the loop body is not
                // entered, so there is no division by zero, and all previous MACs count as
                // vanished.
                uint32_t at = (start + n) % m_currentCount;
                if (std::strcmp(m_previous[i].data(), m_current[at].data()) == 0) {
                    found = true;
                    start = at + 1;
                }
            }
            if (!found && clients)
                clients->RemoveClient(m_previous[i].data(), member);
        }
        m_previous.clear();
        m_previousCount = 0;
    }
    if (m_currentCount) {
        // Swapping hands the storage over without copying the MACs.
        m_previous.swap(m_current);
        m_previousCount = m_currentCount;
        m_current.clear();
        m_currentCount = 0;
    }
}

// --- records ---

CClientData::CClientData(CGroupMemberCommon* member, const VarValue* values) : m_member(member)
{
    Set(values);
}

void CClientData::Set(const VarValue* values)
{
    // Null leaves the values as they are; otherwise the array must hold CLVAL_COUNT values.
    for (uint32_t i = 0; values && i < CLVAL_COUNT; ++i)
        m_values[i].CopyFrom(values[i]);
}

CListClientData::CListClientData()
{
    // The list destroys its records through this function, so a record belongs to it once
    // appended.
    xUtilListSetDestroyFn(m_list, DestroyRecord);
    xUtilListSetCompareFn(m_list, CompareRecord);
}

CClientData* CListClientData::Find(const CGroupMemberCommon* member) const
{
    return member ? static_cast<CClientData*>(xUtilListFind(m_list, member, 0)) : nullptr;
}

CClientData* CListClientData::FindByState(uint32_t state) const
{
    if (state == 0)
        return static_cast<CClientData*>(GetFirst());
    return static_cast<CClientData*>(xUtilListFind(m_list, reinterpret_cast<const void*>(uintptr_t{state}), 1));
}

CClientData* CListClientData::Set(CGroupMemberCommon* member, const VarValue* values)
{
    CClientData* record = Find(member);
    if (record) {
        // Updated in place, so a client's pointer to its shown record stays valid.
        record->Set(values);
        return record;
    }
    record = new CClientData(member, values);
    if (!xUtilListAppend(m_list, record)) {
        // The list did not take the record, so it is still owned here.
        delete record;
        return nullptr;
    }
    return record;
}

bool CListClientData::Remove(const CGroupMemberCommon* member)
{
    return member && xUtilListRemove(m_list, member, 0) != 0;
}

// --- clients ---

CClientZwView::CClientZwView(const char* mac) : m_mac(xWlanStrDup(mac ? mac : "")) {}

CClientZwView::~CClientZwView()
{
    // The row carries this object's address as item data, so it has to go before the object does.
    DeleteRow();
    std::free(m_mac);
}

void CClientZwView::DeleteRow()
{
    if (m_view)
        m_view->DeleteItemByLParam(reinterpret_cast<LPARAM>(this));
    m_view = nullptr;
    m_shown = nullptr;
}

CClientData* CClientZwView::SelectBestRecord()
{
    // A client that member X reports in state 2 and member Y in state 3 shows Y's record,
    // whichever came first.
    CClientData* best = m_records.FindByState(CLSTATE_ASSOCIATED);
    if (!best)
        best = m_records.FindByState(CLSTATE_AUTHENTICATED);
    if (!best)
        best = m_records.FindByState(0);
    if (!best)
        DeleteRow();
    m_shown = best;
    return best;
}

void CClientZwView::SelectItemLVAPs()
{
    for (uint32_t i = 0; i < m_records.GetCount(); ++i) {
        CClientData* record = static_cast<CClientData*>(m_records.GetAt(i));
        if (record->GetState() == CLSTATE_ASSOCIATED && record->GetMember())
            record->GetMember()->SelectItemLV();
    }
}

void CClientZwView::RemoveRecord(const CGroupMemberCommon* member)
{
    // The removed record may be the one shown, so the row goes and the pointer to it is cleared,
    // even if other members still report the client.
    if (m_records.Remove(member))
        DeleteRow();
}

CListClients::CListClients()
{
    xUtilListSetDestroyFn(m_list, DestroyClient);
    xUtilListSetCompareFn(m_list, CompareClient);
}

CClientZwView* CListClients::Find(const char* mac) const
{
    return mac ? static_cast<CClientZwView*>(xUtilListFind(m_list, mac, 0)) : nullptr;
}

bool CListClients::ShowClient(CClientZwView* client)
{
    // SelectBestRecord comes last because it changes the shown record; a client that already has a
    // row is left untouched.
    if (!m_view || client->GetView() || !client->SelectBestRecord())
        return false;
    client->SetView(m_view);
    // On failure the view is taken back, otherwise the client would pass for one with a row and
    // not be tried again.
    if (m_view->InsertRow(client) < 0) {
        client->SetView(nullptr);
        return false;
    }
    m_unsorted = true;
    // Posted, not sent, so the parent handles it after the current update has returned to the
    // message loop.
    PostMessageA(GetParent(m_view->GetHwnd()), WM_COMMAND, IDM_WLAN_CLIENT_NEW, 0);
    return true;
}

bool CListClients::SetClientRow(CGroupMemberCommon* member, const VarValue* values)
{
    const char* mac = values ? values[CLVAL_MAC].Text() : nullptr;
    if (!mac || !member)
        return false;
    CClientZwView* client = Find(mac);
    if (!client) {
        client = new CClientZwView(mac);
        // GetMAC is null when the text could not be copied. Until the append succeeds, the client
        // is owned here.
        if (!client->GetMAC() || !xUtilListAppend(m_list, client)) {
            delete client;
            return false;
        }
    }
    if (!client->GetRecords().Set(member, values))
        return false;
    // Only a shown member can bring in a new row, but an existing row is refreshed by a report
    // from any member.
    if (member->IsShown() && !client->GetView())
        ShowClient(client);
    else if (client->GetView()) {
        // The new values may change which record is best. One was stored just above, so this finds
        // a record and the view pointer used below stays set.
        client->SelectBestRecord();
        client->GetView()->UpdateRow(client->GetShown(), client);
        SendMessageA(GetParent(client->GetView()->GetHwnd()), WM_COMMAND, IDM_WLAN_CLIENT_REFRESH, 0);
    }
    return true;
}

void CListClients::RemoveClient(const char* mac, const CGroupMemberCommon* member)
{
    if (CClientZwView* client = Find(mac))
        client->RemoveRecord(member);
}

void CListClients::RemoveMember(const CGroupMemberCommon* member)
{
    // Clients stay in the list even without records, so the walk over the nodes is not disturbed.
    for (UTIL_LIST_NODE* n = m_list ? m_list->head : nullptr; n; n = n->next)
        static_cast<CClientZwView*>(n->data)->RemoveRecord(member);
}

void CListClients::ShowClientsOfMember(CListviewClients* view, const CGroupMemberCommon* member, bool sort)
{
    // Stored even when null; from then on ShowClient inserts nothing.
    m_view = view;
    if (!view)
        return;
    for (UTIL_LIST_NODE* n = m_list ? m_list->head : nullptr; n; n = n->next) {
        CClientZwView* client = static_cast<CClientZwView*>(n->data);
        // a shown client is passed over before its records are searched
        if (!client->GetView() && client->GetRecords().Find(member) && client->SelectBestRecord()) {
            client->SetView(view);
            if (view->InsertRow(client) < 0)
                client->SetView(nullptr);
            else
                m_unsorted = true;
        }
    }
    // The flag outlives calls with sort false: after a folder's members are filled one by one, a
    // single sort covers all their rows.
    if (sort && m_unsorted) {
        view->SortItems();
        m_unsorted = false;
    }
}

void CListClients::HideClientsOfMember(const CGroupMemberCommon* member)
{
    for (UTIL_LIST_NODE* n = m_list ? m_list->head : nullptr; n; n = n->next) {
        CClientZwView* client = static_cast<CClientZwView*>(n->data);
        // The row goes even if another member also reports the client; the records stay, so it can
        // be shown again.
        if (client->GetRecords().Find(member))
            client->DeleteRow();
    }
}

void CListClients::SelectItemLVClients(const CGroupMemberCommon* member)
{
    for (UTIL_LIST_NODE* n = m_list ? m_list->head : nullptr; n; n = n->next) {
        CClientZwView* client = static_cast<CClientZwView*>(n->data);
        CClientData* record = client->GetRecords().Find(member);
        if (!record || record->GetState() != CLSTATE_ASSOCIATED)
            continue;
        // Only a row can be selected, so a hidden client gets one first. The view is tested again
        // because that may fail.
        if (!client->GetView())
            ShowClient(client);
        if (client->GetView())
            client->GetView()->SelectItemsByLParam(reinterpret_cast<LPARAM>(client));
    }
}

// --- the reader ---

CClientCreator::CClientCreator(HWND owner, CGroupMemberCommon* member, CDevCommon* device, CListClients* clients,
                               uint32_t interfaceNumber)
    : CData(device && !device->IsRootOID13() ? kOldFamily : kNewFamily, CLVAL_COUNT, owner, device, true, this),
      m_interface(interfaceNumber),
      m_clients(clients),
      m_member(member)
{
    // The base class received the table chosen by the device: a device whose IsRootOID13() is
    // false gets the old family, any other or a null device the new one.
    RegisterOIDs();
}

CClientCreator::~CClientCreator()
{
    // The client list must outlive its readers, since they still call it here.
    if (m_clients)
        m_clients->RemoveMember(m_member);
}

int CClientCreator::Update(const char* oid, const char* requested, const VarValue& value)
{
    return m_walk.Update(this, oid, requested, value);
}

// A row counts for the MAC lists only on the reader's own interface, so that a client roaming
// to another radio of the same device leaves this one.
void CClientCreator::UpdateFinished()
{
    if (!m_walk.Finished())
        return;
    bool pseudo = GetTable()[CLVAL_MAC].kind == COID_PSEUDO;
    // Stays true only while each row can be used; it decides below whether missing MACs count as
    // vanished.
    bool complete = RowIterStart();
    uint32_t position = 0;
    while (CTableRow* row = complete ? RowIterNext() : nullptr) {
        VarValue* values = row->values;
        // In the new family the index text takes the place of the MAC. A row without either ends
        // the loop as incomplete.
        if (values[CLVAL_MAC].IsVoid()) {
            if (!pseudo || !row->textIndex || !values[CLVAL_MAC].SetText(row->textIndex)) {
                complete = false;
                break;
            }
        }
        if (values[CLVAL_IFC].IsVoid()) {
            complete = false;
            break;
        }
        char mac[WLAN_MAC_KEY_SIZE];
        xWlanClientMac(values[CLVAL_MAC], mac, sizeof mac);
        // Written back because SetClientRow looks the client up by this text.
        values[CLVAL_MAC].SetText(mac);
        int32_t interfaceNumber;
        if (pseudo) {
            interfaceNumber = NewFamilyInterface(values[CLVAL_IFC]);
        } else {
            interfaceNumber = static_cast<int32_t>(xWlanValueNumber(values[CLVAL_IFC]));
            // In the old family the SSID value holds a network number, which the member turns into
            // a name. Without a name the value is cleared, so the bare number is not shown as an
            // SSID.
            int32_t network = static_cast<int32_t>(xWlanValueNumber(values[CLVAL_SSID]));
            std::unique_ptr<VarValue> name(m_member ? m_member->GetValue(0, interfaceNumber, network) : nullptr);
            if (name)
                values[CLVAL_SSID].CopyFrom(*name);
            else
                values[CLVAL_SSID].Clear();
        }
        // Numbers outside 0 to 2 are traced and counted as interface 0.
        if (interfaceNumber < 0 || interfaceNumber > 2) {
            XTRACE("CClientCreator::UpdateFinished", "Wrong interface number: %d!", interfaceNumber);
            interfaceNumber = 0;
        }
        if (static_cast<uint32_t>(interfaceNumber) != m_interface)
            continue;
        // Beyond the last MAC slot a client is neither kept nor removed again: left out.
        uint32_t at = position++;
        m_macs.AddMAC(mac, at);
        // A row whose MAC could not be read uses up a position but creates no client.
        if (m_clients && mac[0] && at < CListMACs::MAX_MACS)
            m_clients->SetClientRow(m_member, values);
    }
    RowIterEnd();
    // A broken or empty table says nothing about who left, so no client is removed then. A
    // complete table with no MAC stored for this interface removes all those of the previous walk.
    if (complete && RowCount())
        m_macs.RemoveVanished(m_member, m_clients);
    // Done after incomplete walks too, so the next one starts without old rows.
    ClearRows();
}
