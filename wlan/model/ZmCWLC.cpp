// WLAN controllers: the device, the table families and the readers of the summary, networks,
// BSSIDs and access points.
#include "wlan/model/ZmCWLC.h"

#include "util/utrace.h"
#include "wlan/model/ZmCGroupWLCMember.h"
#include "wlan/model/ZmCListviewWLC.h"

UTIL_TRACE_MODULE("ZmCWLC.cpp", "Skyra")

const char g_wlcFamily73Root[] = "1.3.6.1.4.1.32473.11";

bool xWlcIsFamily73(const CDevCommon* device)
{
    return device && device->IsRoot(g_wlcFamily73Root, true);
}

namespace {

#define WLC_OID(pos, text, kind, period, idx) {pos, text, sizeof(text) - 1, kind, period, idx}
#define WLC_SCALAR(pos, text, period) WLC_OID(pos, text, COID_SCALAR, period, COID_INDEX_INT)
#define WLC_COLUMN(pos, text, idx) WLC_OID(pos, text, COID_COLUMN, 600, idx)

// The tables of both families differ in the arc after "1.1.".
#define WLC_SUMMARY(arc)                                                                                   \
    {                                                                                                      \
        WLC_SCALAR(0, "1.2.1.0", 600), WLC_SCALAR(1, "1.1." arc ".8.0", 300),                              \
            WLC_SCALAR(2, "1.1." arc ".5.0", 600), WLC_SCALAR(3, "1.1." arc ".6.0", 300),                  \
            WLC_SCALAR(4, "1.1." arc ".7.0", 300), WLC_SCALAR(5, "1.1." arc ".41.0", 600),                 \
            WLC_SCALAR(6, "1.1." arc ".35.0", 600),                                                        \
    }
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
#define WLC_AP_SHORT(arc, t)                                                                               \
    {                                                                                                      \
        WLC_COLUMN(0, "1.1." arc ".9." t ".1.1", COID_INDEX_MAC), WLC_COLUMN(1, "1.1." arc ".9." t ".1.3", COID_INDEX_MAC), \
            WLC_COLUMN(2, "1.1." arc ".9." t ".1.2", COID_INDEX_MAC),                                      \
            WLC_COLUMN(3, "1.1." arc ".9." t ".1.4", COID_INDEX_MAC),                                      \
    }
#define WLC_AP_ACTIVE_COLUMN(pos, arc, last) WLC_COLUMN(pos, "1.1." arc ".9.2.1." last, COID_INDEX_MAC)
#define WLC_AP_ACTIVE(arc)                                                                                 \
    {                                                                                                      \
        WLC_AP_ACTIVE_COLUMN(0, arc, "1"), WLC_AP_ACTIVE_COLUMN(1, arc, "3"), WLC_AP_ACTIVE_COLUMN(2, arc, "2"), \
            WLC_AP_ACTIVE_COLUMN(3, arc, "4"), WLC_AP_ACTIVE_COLUMN(4, arc, "7"),                          \
            WLC_AP_ACTIVE_COLUMN(5, arc, "10"), WLC_AP_ACTIVE_COLUMN(6, arc, "8"),                         \
            WLC_AP_ACTIVE_COLUMN(7, arc, "9"), WLC_AP_ACTIVE_COLUMN(8, arc, "11"),                         \
            WLC_AP_ACTIVE_COLUMN(9, arc, "26"), WLC_AP_ACTIVE_COLUMN(10, arc, "27"),                       \
            WLC_AP_ACTIVE_COLUMN(11, arc, "28"), WLC_AP_ACTIVE_COLUMN(12, arc, "23"),                      \
    }

// [0] family 59, [1] family 73.
const COID kSummary[2][WLCSUM_COUNT] = {WLC_SUMMARY("59"), WLC_SUMMARY("73")};
const COID kNetworks[2][WLCNET_COUNT] = {WLC_NETWORKS("59"), WLC_NETWORKS("73")};
const COID kBSSIDs[2][WLCBSS_COUNT] = {WLC_BSSIDS("59"), WLC_BSSIDS("73")};
const COID kNewAPs[2][WLCAP_SHORT_COUNT] = {WLC_AP_SHORT("59", "3"), WLC_AP_SHORT("73", "3")};
const COID kMissingAPs[2][WLCAP_SHORT_COUNT] = {WLC_AP_SHORT("59", "1"), WLC_AP_SHORT("73", "1")};
const COID kActiveAPs[2][WLCAP_COUNT] = {WLC_AP_ACTIVE("59"), WLC_AP_ACTIVE("73")};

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
    RegisterOIDs();
}

int CDevWLCView::Update(const char* oid, const char* requested, const VarValue& value)
{
    return CData::Update(oid, requested, value);
}

void CDevWLCView::UpdateFinished()
{
    const VarValue* name = GetValue(WLCSUM_NAME);
    if (m_member) {
        if (name && name->Text() && name->Text()[0])
            m_member->SetName(name->Text());
        else if ((!m_member->GetName() || !m_member->GetName()[0]) && GetDevice())
            m_member->SetName(GetDevice()->GetModule());
    }
    if (m_listView && m_member) {
        m_listView->UpdateItem(this, m_member);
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

CWLCTableReader::~CWLCTableReader()
{
    if (m_busyId)
        m_busy.Set(m_busyId, 0);
}

void CWLCTableReader::Start()
{
    RegisterOIDs();
    if (m_busyId)
        m_busy.Set(m_busyId, 1);
}

int CWLCTableReader::Update(const char* oid, const char* requested, const VarValue& value)
{
    return m_walk.Update(this, oid, requested, value);
}

// A row without its key value ends the pass: the rows not visited are dropped and nothing
// vanishes in this cycle.
void CWLCTableReader::UpdateFinished()
{
    if (!m_walk.Finished())
        return;
    if (RowIterStart()) {
        bool complete = true;
        while (CTableRow* row = RowIterNext()) {
            if (!Row(row)) {
                complete = false;
                break;
            }
        }
        RowIterEnd();
        if (complete)
            Vanished();
    }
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

const CListCycleKeys& CWLCAPCreator::GetIndex() const
{
    if (m_status == WLCAP_ACTIVE)
        return m_radios;
    return m_macs;
}

bool CWLCAPCreator::Row(CTableRow* row)
{
    VarValue* values = row->values;
    if (values[WLCAP_MAC].IsVoid() || (m_status == WLCAP_ACTIVE && values[WLCAP_IFC].IsVoid()))
        return false;
    char mac[WLAN_MAC_KEY_SIZE];
    xWlanMacKey(values[WLCAP_MAC], mac, sizeof mac);
    values[WLCAP_MAC].SetText(mac);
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
