// WLAN controllers: the device, the table families and the readers of the summary, networks,
// BSSIDs and access points.
#include "wlan/model/ZmCWLC.h"

#include "util/CWndBase.h"
#include "util/utrace.h"
#include "wlan/model/ZmCGroupWLCMember.h"
#include "wlan/model/ZmCListviewWLC.h"
#include "wlan/model/ZmWLCHost.h"

// Polls a WLAN controller's SNMP tables and feeds the results to the member's name, the
// controllers list and the lists of networks, BSSIDs, access points, clients and tunnels. Each
// reader picks the OID table of the controller's family and registers it at the end of
// construction. Values then arrive through Update, and UpdateFinished passes the rows of a
// finished walk one by one to the derived class's Row. A pass that visited every row is followed
// by Vanished, which drops entries that were not seen again or, for tunnels, hands the peers to
// the main window. Cycle keys and rows are cleared last, because Vanished still works with them.
UTIL_TRACE_MODULE("ZmCWLC.cpp", "Skyra")

const char g_wlcFamily73Root[] = "1.3.6.1.4.1.32473.11";

// A null device yields false and is therefore treated as family 59. The result also serves as an
// array index into the OID tables, false selecting row 0 and true row 1.
bool xWlcIsFamily73(const CDevCommon* device)
{
    return device && device->IsRoot(g_wlcFamily73Root, true);
}

namespace {

#define WLC_OID(pos, text, kind, period, idx) {pos, text, sizeof(text) - 1, kind, period, idx}
#define WLC_SCALAR(pos, text, period) WLC_OID(pos, text, COID_SCALAR, period, COID_INDEX_INT)
// Columns made here share the period 600. The client and tunnel tables go through WLC_OID directly
// because their columns need other periods.
#define WLC_COLUMN(pos, text, idx) WLC_OID(pos, text, COID_COLUMN, 600, idx)

// The tables of both families differ in the arc after "1.1.".
#define WLC_SUMMARY(arc)                                                                                   \
    {                                                                                                      \
        WLC_SCALAR(0, "1.2.1.0", 600), WLC_SCALAR(1, "1.1." arc ".8.0", 300),                              \
            WLC_SCALAR(2, "1.1." arc ".5.0", 600), WLC_SCALAR(3, "1.1." arc ".6.0", 300),                  \
            WLC_SCALAR(4, "1.1." arc ".7.0", 300), WLC_SCALAR(5, "1.1." arc ".41.0", 600),                 \
            WLC_SCALAR(6, "1.1." arc ".35.0", 600),                                                        \
    }
// Adjacent literals are joined at compile time: arc "59" at position 1 gives "1.1.59.102.1.4". The
// network reader leaves out the last position for family 59, so a column that only family 73 has
// must stay at the end.
#define WLC_NETWORKS(arc)                                                                                  \
    {                                                                                                      \
        WLC_COLUMN(0, "1.1." arc ".102.1.1", COID_INDEX_TEXT), WLC_COLUMN(1, "1.1." arc ".102.1.4", COID_INDEX_TEXT), \
            WLC_COLUMN(2, "1.1." arc ".102.1.5", COID_INDEX_TEXT),                                         \
    }
#define WLC_BSSIDS(arc)                                                                                    \
    {                                                                                                      \
        WLC_COLUMN(0, "1.1." arc ".101.1.1", COID_INDEX_MAC), WLC_COLUMN(1, "1.1." arc ".101.1.2", COID_INDEX_MAC), \
            WLC_COLUMN(2, "1.1." arc ".101.1.5", COID_INDEX_MAC),                                          \
            WLC_COLUMN(3, "1.1." arc ".101.1.7", COID_INDEX_MAC),                                          \
    }
// The argument t picks the table below arc 9: "3" for new and "1" for missing access points, while
// the active table uses "2". Positions follow the slot order, not the column numbers, so position
// 1 reads column 3 and position 2 reads column 2.
#define WLC_AP_SHORT(arc, t)                                                                               \
    {                                                                                                      \
        WLC_COLUMN(0, "1.1." arc ".9." t ".1.1", COID_INDEX_MAC), WLC_COLUMN(1, "1.1." arc ".9." t ".1.3", COID_INDEX_MAC), \
            WLC_COLUMN(2, "1.1." arc ".9." t ".1.2", COID_INDEX_MAC),                                      \
            WLC_COLUMN(3, "1.1." arc ".9." t ".1.4", COID_INDEX_MAC),                                      \
    }
#define WLC_AP_ACTIVE_COLUMN(pos, arc, last) WLC_COLUMN(pos, "1.1." arc ".9.2.1." last, COID_INDEX_MAC)
// The first four positions read columns 1, 3, 2 and 4 just as the short tables do.
// CWLCAPCreator::Row depends on this when it takes the MAC from the same slot for every status.
#define WLC_AP_ACTIVE(arc)                                                                                 \
    {                                                                                                      \
        WLC_AP_ACTIVE_COLUMN(0, arc, "1"), WLC_AP_ACTIVE_COLUMN(1, arc, "3"), WLC_AP_ACTIVE_COLUMN(2, arc, "2"), \
            WLC_AP_ACTIVE_COLUMN(3, arc, "4"), WLC_AP_ACTIVE_COLUMN(4, arc, "7"),                          \
            WLC_AP_ACTIVE_COLUMN(5, arc, "10"), WLC_AP_ACTIVE_COLUMN(6, arc, "8"),                         \
            WLC_AP_ACTIVE_COLUMN(7, arc, "9"), WLC_AP_ACTIVE_COLUMN(8, arc, "11"),                         \
            WLC_AP_ACTIVE_COLUMN(9, arc, "26"), WLC_AP_ACTIVE_COLUMN(10, arc, "27"),                       \
            WLC_AP_ACTIVE_COLUMN(11, arc, "28"), WLC_AP_ACTIVE_COLUMN(12, arc, "23"),                      \
    }

#define WLC_CLIENT_COLUMN(pos, arc, last, period)                                                          \
    WLC_OID(pos, "1.1." arc ".100.1." last, COID_COLUMN, period, COID_INDEX_MAC)
// The period is chosen per column, 100 or 600. Family 59 registers just the first WLCCL_COUNT_59
// entries, so the order matters: columns read for family 73 alone have to come after them.
#define WLC_CLIENTS(arc)                                                                                   \
    {                                                                                                      \
        WLC_CLIENT_COLUMN(0, arc, "3", 600), WLC_CLIENT_COLUMN(1, arc, "5", 100),                          \
            WLC_CLIENT_COLUMN(2, arc, "18", 100), WLC_CLIENT_COLUMN(3, arc, "11", 100),                    \
            WLC_CLIENT_COLUMN(4, arc, "8", 600), WLC_CLIENT_COLUMN(5, arc, "9", 600),                      \
            WLC_CLIENT_COLUMN(6, arc, "10", 600), WLC_CLIENT_COLUMN(7, arc, "1", 100),                     \
            WLC_CLIENT_COLUMN(8, arc, "6", 100), WLC_CLIENT_COLUMN(9, arc, "7", 100),                      \
            WLC_CLIENT_COLUMN(10, arc, "20", 100), WLC_CLIENT_COLUMN(11, arc, "21", 100),                  \
            WLC_CLIENT_COLUMN(12, arc, "12", 100), WLC_CLIENT_COLUMN(13, arc, "13", 600),                  \
            WLC_CLIENT_COLUMN(14, arc, "17", 100), WLC_CLIENT_COLUMN(15, arc, "14", 100),                  \
            WLC_CLIENT_COLUMN(16, arc, "23", 600), WLC_CLIENT_COLUMN(17, arc, "25", 600),                  \
            WLC_CLIENT_COLUMN(18, arc, "26", 600),                                                         \
    }
// Position 0 is the peer and position 1 the tunnel state. The period of 18000 is 30 times that of
// the ordinary columns.
#define WLC_TUNNELS(arc)                                                                                   \
    {                                                                                                      \
        WLC_OID(0, "1.1." arc ".40.6.1.2", COID_COLUMN, 18000, COID_INDEX_INT),                            \
            WLC_OID(1, "1.1." arc ".40.6.1.6", COID_COLUMN, 18000, COID_INDEX_INT),                        \
    }

// [0] family 59, [1] family 73.
const COID kSummary[2][WLCSUM_COUNT] = {WLC_SUMMARY("59"), WLC_SUMMARY("73")};
const COID kNetworks[2][WLCNET_COUNT] = {WLC_NETWORKS("59"), WLC_NETWORKS("73")};
const COID kBSSIDs[2][WLCBSS_COUNT] = {WLC_BSSIDS("59"), WLC_BSSIDS("73")};
const COID kNewAPs[2][WLCAP_SHORT_COUNT] = {WLC_AP_SHORT("59", "3"), WLC_AP_SHORT("73", "3")};
const COID kMissingAPs[2][WLCAP_SHORT_COUNT] = {WLC_AP_SHORT("59", "1"), WLC_AP_SHORT("73", "1")};
const COID kActiveAPs[2][WLCAP_COUNT] = {WLC_AP_ACTIVE("59"), WLC_AP_ACTIVE("73")};
const COID kClients[2][WLCCL_COUNT] = {WLC_CLIENTS("59"), WLC_CLIENTS("73")};
const COID kTunnels[2][WLCTUN_COUNT] = {WLC_TUNNELS("59"), WLC_TUNNELS("73")};

// Any status other than new and missing falls through to the active table. The CWLCAPCreator
// constructor chooses the column count from the same status in a separate expression, so a new
// status needs both places changed together.
const COID* APTable(uint8_t status, bool family73)
{
    switch (status) {
    case WLCAP_NEW: return kNewAPs[family73];
    case WLCAP_MISSING: return kMissingAPs[family73];
    default: return kActiveAPs[family73];
    }
}

}  // namespace

// --- summary ---

CDevWLCView::CDevWLCView(HWND owner, CGroupWLCMember* member, CDevCommon* device, bool family73)
    : CData(kSummary[family73], WLCSUM_COUNT, owner, device, false, this), m_member(member)
{
    // Registration stands in the constructor body so that the bases and m_member are already set
    // when the table is registered.
    RegisterOIDs();
}

int CDevWLCView::Update(const char* oid, const char* requested, const VarValue& value)
{
    // The qualification is required: a plain Update call would resolve to this override and
    // recurse without end.
    return CData::Update(oid, requested, value);
}

void CDevWLCView::UpdateFinished()
{
    const VarValue* name = GetValue(WLCSUM_NAME);
    if (m_member) {
        // A non-empty name reported by the controller replaces the member's name each time.
        // Without one, the device's module text is used, but only while the member has no name, so
        // an earlier name survives a cycle that delivers none.
        if (name && name->Text() && name->Text()[0])
            m_member->SetName(name->Text());
        else if ((!m_member->GetName() || !m_member->GetName()[0]) && GetDevice())
            m_member->SetName(GetDevice()->GetModule());
    }
    // This follows the naming so that the refreshed row can already show the new name. With no
    // list view attached, the name is still set and nothing is sent.
    if (m_listView && m_member) {
        m_listView->UpdateItem(this, m_member);
        // SendMessageA is synchronous, so the parent window has handled the refresh command before
        // UpdateFinished returns.
        SendMessageA(GetParent(m_listView->GetHwnd()), WM_COMMAND, IDM_WLC_REFRESH, 0);
    }
}

// --- table readers ---

CWLCTableReader::CWLCTableReader(const COID* table, uint32_t count, HWND owner, CGroupMemberCommon* member,
                                 CDevCommon* device, bool family73, UINT busyId)
    : CData(table, count, owner, device, true, this),
      m_family73(family73 ? 1 : 0),
      m_member(member),
      m_busyId(busyId),
      m_busy(owner)
{
}

// Lowers the indicator for a reader destroyed before its first cycle ended; otherwise it would
// stay raised. After a finished cycle this merely sends 0 again.
CWLCTableReader::~CWLCTableReader()
{
    if (m_busyId)
        m_busy.Set(m_busyId, 0);
}

// Called from the derived constructors rather than the base one, because Row is pure virtual here
// and the derived lists do not exist until the base has been constructed.
void CWLCTableReader::Start()
{
    RegisterOIDs();
    if (m_busyId)
        m_busy.Set(m_busyId, 1);
}

int CWLCTableReader::Update(const char* oid, const char* requested, const VarValue& value)
{
    // Each value passes through the walk rule, whose Finished state later decides whether
    // UpdateFinished may use the rows.
    return m_walk.Update(this, oid, requested, value);
}

// A row without its key value ends the pass: the rows not visited are dropped and nothing
// vanishes in this cycle.
void CWLCTableReader::UpdateFinished()
{
    // While the walk is unfinished, rows, cycle keys and the busy indicator are all left as they
    // are for a later call.
    if (!m_walk.Finished())
        return;
    // If no iteration starts, neither Row nor Vanished runs, so nothing is removed from the lists,
    // but the clean-up below still takes place.
    if (RowIterStart()) {
        bool complete = true;
        while (CTableRow* row = RowIterNext()) {
            if (!Row(row)) {
                complete = false;
                // Rows handled before this point have already reached the lists and stay there;
                // only the remaining ones are skipped.
                break;
            }
        }
        RowIterEnd();
        if (complete)
            Vanished();
    }
    // Must come after Vanished, which needs the keys Row collected in this cycle. It also runs
    // after a broken-off pass, so partial keys do not leak into the next cycle.
    ClearIndexes();
    ClearRows();
    if (m_busyId)
        m_busy.Set(m_busyId, 0);
}

CWLCNetworkCreator::CWLCNetworkCreator(HWND owner, CGroupMemberCommon* member, CDevCommon* device, bool family73,
                                       CListWLCNetworks* list)
    : CWLCTableReader(kNetworks[family73], family73 ? WLCNET_COUNT : WLCNET_COUNT - 1, owner, member, device, family73,
                      IDM_WLC_BUSY_NETWORKS),
      m_list(list)
{
    Start();
}

// The name is remembered with the row's text index even when there is no list to fill. The list
// receives row->count because rows of family 59 are one value shorter.
bool CWLCNetworkCreator::Row(CTableRow* row)
{
    if (row->values[WLCNET_NAME].IsVoid())
        return false;
    char name[WLAN_VALUE_TEXT_SIZE];
    xWlanValueText(row->values[WLCNET_NAME], name, sizeof name);
    m_names.AddNetwork(name, row->textIndex);
    if (m_list)
        m_list->AddNetworkData(GetMember(), row->values, row->count);
    return true;
}

void CWLCNetworkCreator::Vanished()
{
    m_names.RemoveVanished(GetMember(), m_list);
}

// Busy id 0 means this reader raises no indicator. It does not override Vanished either, so a
// BSSID absent from a later walk is not removed by this reader.
CWLCBSSIDCreator::CWLCBSSIDCreator(HWND owner, CGroupMemberCommon* member, CDevCommon* device, bool family73,
                                   CListWLCBSSIDs* list)
    : CWLCTableReader(kBSSIDs[family73], WLCBSS_COUNT, owner, member, device, family73, 0), m_list(list)
{
    Start();
}

// The access point's MAC is kept as its key text (octets or printable bytes alike).
bool CWLCBSSIDCreator::Row(CTableRow* row)
{
    if (row->values[WLCBSS_BSSID].IsVoid())
        return false;
    // A reference into the row, so the text set below is what AddBSSIDData receives. A void access
    // point stays void and does not reject the row.
    VarValue& ap = row->values[WLCBSS_AP];
    if (!ap.IsVoid()) {
        char mac[WLAN_MAC_KEY_SIZE];
        xWlanMacKey(ap, mac, sizeof mac);
        ap.SetText(mac);
    }
    if (m_list)
        m_list->AddBSSIDData(GetMember(), row->values);
    return true;
}

CWLCAPCreator::CWLCAPCreator(HWND owner, CGroupMemberCommon* member, CDevCommon* device, bool family73,
                             CListWLCAPs* list, uint8_t status)
    : CWLCTableReader(APTable(status, family73), status == WLCAP_ACTIVE ? WLCAP_COUNT : WLCAP_SHORT_COUNT, owner,
                      member, device, family73, IDM_WLC_BUSY_APS),
      m_list(list),
      m_status(status)
{
    Start();
}

// Returns the index that this reader's status fills; the other one stays empty. The reference is
// valid only as long as the reader exists.
const CListCycleKeys& CWLCAPCreator::GetIndex() const
{
    if (m_status == WLCAP_ACTIVE)
        return m_radios;
    return m_macs;
}

bool CWLCAPCreator::Row(CTableRow* row)
{
    VarValue* values = row->values;
    // Only active access points need a radio number, so a void one ends the pass for them alone.
    if (values[WLCAP_MAC].IsVoid() || (m_status == WLCAP_ACTIVE && values[WLCAP_IFC].IsVoid()))
        return false;
    char mac[WLAN_MAC_KEY_SIZE];
    xWlanMacKey(values[WLCAP_MAC], mac, sizeof mac);
    values[WLCAP_MAC].SetText(mac);
    // New and missing access points are passed on with -1, as they have no radio. An active one is
    // tracked per radio: a MAC with radios 0 and 1 arrives as two rows and yields two separate
    // keys.
    int32_t ifc = -1;
    if (m_status == WLCAP_ACTIVE) {
        ifc = static_cast<int32_t>(xWlanValueNumber(values[WLCAP_IFC]));
        m_radios.AddMACIfc(mac, ifc, row->textIndex);
    } else {
        m_macs.AddMAC(mac, row->textIndex);
    }
    if (m_list)
        m_list->AddAPData(GetMember(), values, m_status, mac, ifc);
    return true;
}

void CWLCAPCreator::Vanished()
{
    if (m_status == WLCAP_ACTIVE)
        m_radios.RemoveVanished(GetMember(), m_list);
    else
        m_macs.RemoveVanished(GetMember(), m_list);
}

void CWLCAPCreator::ClearIndexes()
{
    m_macs.ClearIndexes();
    m_radios.ClearIndexes();
}

CWLCClientCreator::CWLCClientCreator(HWND owner, CGroupMemberCommon* member, CDevCommon* device, bool family73,
                                     CListWLCClients* list)
    : CWLCTableReader(kClients[family73], family73 ? WLCCL_COUNT : WLCCL_COUNT_59, owner, member, device, family73,
                      IDM_WLC_BUSY_CLIENTS),
      m_list(list)
{
    Start();
}

namespace {

// The MAC key of a client or access-point slot; a MAC given as octets or text is kept as it.
void MacKeySlot(VarValue& value, char* key, size_t size)
{
    xWlanMacKey(value, key, size);
    // The key buffer is filled in every case, but a value of another type keeps its original
    // content in the row.
    if (value.type == VAR_OCTETS || value.type == VAR_STRING)
        value.SetText(key);
}

}  // namespace

bool CWLCClientCreator::Row(CTableRow* row)
{
    VarValue* values = row->values;
    // The count is tested first so that the slots are examined only in a row long enough to hold
    // the columns common to both families.
    if (row->count < WLCCL_COUNT_59 || values[WLCCL_MAC].IsVoid() || values[WLCCL_AP_MAC].IsVoid() ||
        values[WLCCL_IFC].IsVoid())
        return false;
    char client[WLAN_VALUE_TEXT_SIZE], ap[WLAN_VALUE_TEXT_SIZE];
    MacKeySlot(values[WLCCL_MAC], client, sizeof client);
    MacKeySlot(values[WLCCL_AP_MAC], ap, sizeof ap);
    int32_t ifc = static_cast<int32_t>(xWlanValueNumber(values[WLCCL_IFC]));
    // The key combines client, access point and radio, so the same client on another radio or
    // access point counts as a different entry in the cycle.
    m_clients.AddMACMACIfc(client, ap, ifc, row->textIndex);
    if (m_list)
        m_list->AddClientData(GetMember(), values, row->count, ap, ifc);
    return true;
}

void CWLCClientCreator::Vanished()
{
    m_clients.RemoveVanished(GetMember(), m_list);
}

// --- tunnels ---

namespace {

// The list holds untyped pointers, so the cast is needed for the VarValue destructor to run.
void DestroyPeer(void* data)
{
    delete static_cast<VarValue*>(data);
}

// Tests equality only: 0 for the same text, 1 for anything else, so it cannot serve for sorting.
// Comparing texts makes two values of different types equal when they print alike. The key has to
// be a VarValue, as AddTunnel passes it.
int ComparePeer(const void* data, const void* key, uint32_t)
{
    char a[WLAN_VALUE_TEXT_SIZE], b[WLAN_VALUE_TEXT_SIZE];
    xWlanValueText(*static_cast<const VarValue*>(data), a, sizeof a);
    xWlanValueText(*static_cast<const VarValue*>(key), b, sizeof b);
    return std::strcmp(a, b) == 0 ? 0 : 1;
}

}  // namespace

CListWLCTunnels::CListWLCTunnels(CGroupWLCMember* member) : m_member(member)
{
    xUtilListSetDestroyFn(m_list, DestroyPeer);
    xUtilListSetCompareFn(m_list, ComparePeer);
}

// A peer collected in a cycle that was not handed over is not collected twice.
void CListWLCTunnels::AddTunnel(const VarValue& value)
{
    if (value.IsVoid() || xUtilListFind(m_list, &value, 0))
        return;
    // The list needs its own copy because the reader clears its rows at the end of the cycle,
    // while peers may wait here longer. If appending fails, the list has not taken ownership and
    // the copy is deleted.
    VarValue* copy = new VarValue(value);
    if (!xUtilListAppend(m_list, copy))
        delete copy;
}

// Without a device or host window it returns before touching the list, so the peers stay collected
// and the next hand-over tries them again.
void CListWLCTunnels::AddWLCsToWLCDeviceList(CGroupWLCMember* member)
{
    CDevWLC* device = member ? member->GetCDevWLC() : nullptr;
    if (!device)
        return;
    CWLCHost* host = CWndBase::From<CWLCHost>(device->GetOwner());
    if (!host) {
        XTRACE("CListWLCTunnels::AddWLCsToWLCDeviceList", "Missing window object!");
        return;
    }
    // The loop ends only because RemoveFirst runs for each peer, including those that are not
    // handed over. The address is copied to a local buffer first, and peer must not be used after
    // the removal.
    while (VarValue* peer = static_cast<VarValue*>(GetFirst())) {
        char address[WLAN_VALUE_TEXT_SIZE];
        xWlanValueText(*peer, address, sizeof address);
        if (IsUnicastPeerAddress(address))
            host->AddWLC(address, device->GetAccess(), device);
        else
            XTRACE("CListWLCTunnels::AddWLCsToWLCDeviceList", "No single host, not handed over: %s", address);
        RemoveFirst();
    }
}

// The member is kept a second time in its concrete type, since GetMember returns the common base
// and the hand-over needs GetCDevWLC.
CWLCTunnelCreator::CWLCTunnelCreator(HWND owner, CGroupWLCMember* member, CDevCommon* device, bool family73)
    : CWLCTableReader(kTunnels[family73], WLCTUN_COUNT, owner, member, device, family73, 0),
      m_owner(member),
      m_tunnels(member)
{
    Start();
}

// A row without peer or state leaves the cycle incomplete but the other rows are still read.
bool CWLCTunnelCreator::Row(CTableRow* row)
{
    VarValue* values = row->values;
    // Returning true keeps the pass going, unlike in the other readers; the flag then makes
    // Vanished withhold the hand-over.
    if (row->count < WLCTUN_COUNT || values[WLCTUN_PEER].IsVoid() || values[WLCTUN_STATE].IsVoid()) {
        m_incomplete = true;
        return true;
    }
    const VarValue& state = values[WLCTUN_STATE];
    // The range test relies on the order of the type enumerators and keeps other types away from
    // the number conversion. A peer with state 100 is collected, one with state 99 is not.
    if (state.type >= VAR_UINT32 && state.type <= VAR_STRING && xWlanValueNumber(state) == WLCTUN_ESTABLISHED)
        m_tunnels.AddTunnel(values[WLCTUN_PEER]);
    return true;
}

// Peers from an incomplete cycle remain in m_tunnels, because ClearIndexes resets only the flag.
// If such a cycle collected A and B and the next complete one reads A and C, then A, B and C are
// handed over, A once.
void CWLCTunnelCreator::Vanished()
{
    if (!m_incomplete)
        m_tunnels.AddWLCsToWLCDeviceList(m_owner);
}
