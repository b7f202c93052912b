// The controller panes: columns, row texts and images, sort orders and the moving of
// controllers between folders.
#include "wlan/model/ZmCListviewWLC.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "util/uresource.h"
#include "util/utrace.h"
#include "source/zmvalue.h"
#include "wlan/model/ZmCClientZw_res.h"
#include "wlan/model/ZmCDevZw.h"
#include "wlan/model/ZmCDevZw_res.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCGroupWLCMember.h"
#include "wlan/model/ZmCListviewClients.h"
#include "wlan/model/ZmCListviewWLC_res.h"
#include "wlan/model/ZmCScannedAP.h"
#include "wlan/model/ZmCWLC.h"

// Drives four report lists: controllers, networks, access points and clients. The last three share
// CListviewWLCRows, whose rows carry a CWLCView as lParam and show that view's current record;
// controller rows carry a CGroupWLCMember and show its summary values. Inserting appends an empty
// row and calls UpdateItem, which finds the row by lParam and sets image and cells, so later
// refreshes take the same path. The sort callbacks get two lParams, read the data behind them
// rather than the cells, and apply the direction last. Column numbers in the tables, UpdateItem
// and the callbacks have to agree.
UTIL_TRACE_MODULE("ZmCWLC.cpp", "Skyra")

namespace {

// Pairs n with the resource id n places after the LAN text, so the 33 strings need consecutive ids
// in this order. WLC_TUNNEL(5) becomes {5, IDS_WLC_CONNECTED_LAN + 5}.
#define WLC_TUNNEL(n) {n, IDS_WLC_CONNECTED_LAN + n}
const CMapIntStrResource kConnectedTo[] = {
    {0, IDS_WLC_CONNECTED_LAN}, WLC_TUNNEL(1),  WLC_TUNNEL(2),  WLC_TUNNEL(3),  WLC_TUNNEL(4),  WLC_TUNNEL(5),
    WLC_TUNNEL(6),  WLC_TUNNEL(7),  WLC_TUNNEL(8),  WLC_TUNNEL(9),  WLC_TUNNEL(10), WLC_TUNNEL(11),
    WLC_TUNNEL(12), WLC_TUNNEL(13), WLC_TUNNEL(14), WLC_TUNNEL(15), WLC_TUNNEL(16), WLC_TUNNEL(17),
    WLC_TUNNEL(18), WLC_TUNNEL(19), WLC_TUNNEL(20), WLC_TUNNEL(21), WLC_TUNNEL(22), WLC_TUNNEL(23),
    WLC_TUNNEL(24), WLC_TUNNEL(25), WLC_TUNNEL(26), WLC_TUNNEL(27), WLC_TUNNEL(28), WLC_TUNNEL(29),
    WLC_TUNNEL(30), WLC_TUNNEL(31), WLC_TUNNEL(32),
};

// These are the codes a client record holds at WLCCL_STEERING. The text found here is what the
// cell shows and also what the column sorts by.
const CMapIntStrResource kClientSteering[] = {
    {0, IDS_WLC_STEERING_PENDING},
    {1, IDS_WLC_STEERING_OK},
    {2, IDS_WLC_STEERING_UNSTEERABLE},
    {3, IDS_WLC_STEERING_NO_INFO},
};

}  // namespace

// The maps stand outside the unnamed namespace, whose names cannot be reached from other source
// files; the tables they are built from stay inside.
const CMapping g_mapConnectedTo(kConnectedTo);
const CMapping g_mapClientSteering(kClientSteering);

namespace {

// Column 0 shows just the image in this and the following tables, hence no heading and a small
// width.
const CWlanColumn kControllerColumns[] = {
    {0, 3, LVCFMT_LEFT},
    {IDS_WLC_COL_NAME, 10, LVCFMT_LEFT},
    {IDS_WLC_COL_NEW_APS, 6, LVCFMT_LEFT},
    {IDS_WLC_COL_MISSING_APS, 6, LVCFMT_LEFT},
    {IDS_WLC_COL_ACTIVE_APS, 6, LVCFMT_LEFT},
    {IDS_WLC_COL_CLIENTS, 6, LVCFMT_LEFT},
    {IDS_WLC_COL_ADDRESS, 10, LVCFMT_LEFT},
};
// Column 3 can stay without a text, as a record may have too few values for it.
const CWlanColumn kNetworkColumns[] = {
    {0, 3, LVCFMT_LEFT},
    {IDS_WLC_NET_COL_NAME, 10, LVCFMT_LEFT},
    {IDS_WLC_NET_COL_SSID, 10, LVCFMT_LEFT},
    {IDS_WLC_NET_COL_CONNECTED, 12, LVCFMT_LEFT},
};
// The compare callback has an array, kNumbers, indexed by the same column numbers, so a change of
// order here has to be made there too.
const CWlanColumn kAPColumns[] = {
    {0, 3, LVCFMT_LEFT},
    {IDS_WLAN_AP_COL_NAME, 10, LVCFMT_LEFT},
    {IDS_WLAN_AP_COL_INTERFACE, 8, LVCFMT_LEFT},
    {IDS_WLAN_AP_COL_CLIENTS, 6, LVCFMT_LEFT},
    {IDS_WLAN_AP_COL_BAND, 6, LVCFMT_LEFT},
    {IDS_WLAN_AP_COL_CHANNEL, 6, LVCFMT_LEFT},
    {IDS_WLC_AP_COL_LOAD_MIN, 12, LVCFMT_LEFT},
    {IDS_WLC_AP_COL_LOAD_MAX, 12, LVCFMT_LEFT},
    {IDS_WLC_AP_COL_LOAD_AVG, 12, LVCFMT_LEFT},
    {IDS_WLAN_AP_COL_ADDRESS, 10, LVCFMT_LEFT},
    {IDS_WLAN_AP_COL_SCAN, 12, LVCFMT_LEFT},
    {IDS_WLC_AP_COL_LOCATION, 10, LVCFMT_LEFT},
    {IDS_WLC_AP_COL_FIRMWARE, 16, LVCFMT_LEFT},
};
// Columns 3, 4, 10, 11 and 12 hold values of a live connection and are dashed out for a client
// that is not associated.
const CWlanColumn kClientColumns[] = {
    {0, 3, LVCFMT_LEFT},
    {IDS_WLAN_CL_COL_MAC, 13, LVCFMT_LEFT},
    {IDS_WLAN_CL_COL_NAME, 18, LVCFMT_LEFT},
    {IDS_WLAN_CL_COL_SIGNAL, 5, LVCFMT_LEFT},
    {IDS_WLC_CL_COL_STEERING, 13, LVCFMT_LEFT},
    {IDS_WLC_CL_COL_CONTROLLER, 11, LVCFMT_LEFT},
    {IDS_WLAN_CL_COL_AP, 11, LVCFMT_LEFT},
    {IDS_WLC_CL_COL_NETWORK, 16, LVCFMT_LEFT},
    {IDS_WLAN_CL_COL_KEYTYPE, 11, LVCFMT_LEFT},
    {IDS_WLAN_CL_COL_WPA, 5, LVCFMT_LEFT},
    {IDS_WLAN_CL_COL_TXRATE, 8, LVCFMT_LEFT},
    {IDS_WLAN_CL_COL_RXRATE, 8, LVCFMT_LEFT},
    {IDS_WLC_CL_COL_FAST_ROAMING, 8, LVCFMT_LEFT},
    {IDS_WLAN_CL_COL_LASTERROR, 12, LVCFMT_LEFT},
    {IDS_WLAN_CL_COL_IP, 12, LVCFMT_LEFT},
};
// Takes a real array only; a pointer does not compile, so a wrong count cannot slip in that way.
template <typename T, size_t N>
constexpr int Count(const T (&)[N])
{
    return static_cast<int>(N);
}

std::string Text(const VarValue& value)
{
    char text[WLAN_VALUE_TEXT_SIZE];
    xWlanValueText(value, text, sizeof text);
    return text;
}

// The value text, "-" for a void value.
std::string TextOrDash(const VarValue& value)
{
    return value.IsVoid() ? "-" : Text(value);
}

// The number in the format, "-" for a void value.
std::string NumberOrDash(const VarValue& value, const char* format)
{
    if (value.IsVoid())
        return "-";
    // The format must hold exactly one conversion that fits the number. A doubled percent sign
    // prints a single one, so 37 with "%u %%" becomes "37 %".
    char text[64];
    std::snprintf(text, sizeof text, format, xWlanValueNumber(value));
    return text;
}

// The result becomes a std::string before the local buffer goes out of scope, so a text that
// points into the buffer is copied in time.
std::string MapOrDash(const CMapping& map, const VarValue& value)
{
    char buffer[128];
    return value.IsVoid() ? "-" : xWlanMapText(map, value, buffer, sizeof buffer);
}

std::string LoadText(unsigned id)
{
    // Starts empty, so a load that writes nothing gives an empty text.
    char text[128] = "";
    xUtilLoadString(nullptr, id, text, sizeof text);
    return text;
}

// Texts compare without regard to case; a missing text sorts first.
int CompareTexts(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return a.empty() == b.empty() ? 0 : a.empty() ? -1 : 1;
    return lstrcmpiA(a.c_str(), b.c_str());
}

// Decided by comparison, because an int cannot hold each 64-bit difference: 4294967296 cut to 32
// bits would be 0 and read as equal.
int CompareNumbers(int64_t a, int64_t b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

// Widened to a signed 64-bit number so that the difference of two counters, as in the controller
// sort, can go below zero.
int64_t Number(const VarValue& value)
{
    return static_cast<int64_t>(xWlanValueNumber(value));
}

// The shown records of two rows of a pane, compared by the value at a position.
struct ShownPair {
    // Both pointers must be set before Text or Number is called; ShownRows returns true only when
    // they are. The free functions are called with :: because the members of the same names hide
    // them.
    const CWLCRecord* a = nullptr;
    const CWLCRecord* b = nullptr;
    int Text(uint32_t position) const { return CompareTexts(::Text(a->GetValue(position)), ::Text(b->GetValue(position))); }
    int Number(uint32_t position) const
    {
        return CompareNumbers(::Number(a->GetValue(position)), ::Number(b->GetValue(position)));
    }
};

// The sort state of a compare callback and the two shown records; false without either (no
// sort state traced for owner).
template <class List>
bool ShownRows(LPARAM a, LPARAM b, LPARAM list, const char* owner, const List** self, ShownPair* pair)
{
    *self = reinterpret_cast<const List*>(list);
    if (!*self) {
        XTRACE(owner, "Missing listview!");
        return false;
    }
    // A null lParam or a view that shows no record leaves a null pointer here. The callbacks then
    // return 0, so such a pair counts as equal.
    pair->a = a ? reinterpret_cast<const CWLCView*>(a)->GetShown() : nullptr;
    pair->b = b ? reinterpret_cast<const CWLCView*>(b)->GetShown() : nullptr;
    return pair->a && pair->b;
}

// The result in the list's direction (1 descending).
int Directed(const CListview* list, int result)
{
    return list->GetSortDirection() == 1 ? -result : result;
}

void SetImage(CListview* list, int row, int image)
{
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iImage = image;
    list->SetItem(&item);
}

}  // namespace

// --- panes of views ---

CListviewWLCRows::CListviewWLCRows(HWND parent, HINSTANCE instance, int id, const char* missingView)
    : CListview(parent, instance, id, false),
      m_missingView(missingView),
      m_images(m_hWnd, "CListviewWLCRows::CListviewWLCRows")
{
}

// The lParam has to be set with the insert, because UpdateItem, which fills the cells, looks the
// row up by it. A null view gives -1 and no row.
int CListviewWLCRows::InsertItem(CWLCView* view)
{
    if (!view)
        return -1;
    LVITEMA item{};
    item.mask = LVIF_PARAM | LVIF_TEXT | LVIF_STATE;
    item.iItem = GetItemCount();
    item.lParam = reinterpret_cast<LPARAM>(view);
    item.pszText = const_cast<char*>("");
    // The base method is named in full because the InsertItem of this class hides it.
    int row = CListview::InsertItem(&item);
    if (row >= 0)
        UpdateItem(view);
    return row;
}

int CListviewWLCRows::RowOf(CWLCView* view, const CWLCRecord** record) const
{
    *record = view ? view->GetShown() : nullptr;
    // The record is handed out even when no row is found, but an index of 0 or more means that it
    // is not null. The UpdateItem methods rely on this and test the index alone.
    return *record ? FindItemByLParam(reinterpret_cast<LPARAM>(view)) : -1;
}

void CListviewWLCRows::RemoveUnselectedItems()
{
    // Goes from the last row upwards, so that taking a row out does not change the index of those
    // still to be visited.
    for (int row = GetItemCount() - 1; row >= 0; --row) {
        if (IsItemSelected(row))
            continue;
        CWLCView* view = reinterpret_cast<CWLCView*>(GetItemLParam(row));
        // Without a view there is no object to hide, so the row is traced and deleted directly.
        if (!view) {
            XTRACE("CListviewWLCRows::RemoveUnselectedItems", "%s", m_missingView);
            ListView_DeleteItem(m_hWnd, row);
        } else if (view->GetListView() == this) {
            // Works through the view instead of deleting the row here, and only when the view
            // names this list as its own. A row whose view names another list stays.
            view->Hide();
        }
    }
}

// --- networks ---

CListviewWLCNetworks::CListviewWLCNetworks(HWND parent, HINSTANCE instance, int id)
    : CListviewWLCRows(parent, instance, id, "Missing network view object!")
{
    // Called here and not in the CListviewWLCRows constructor: while the base class is being
    // built, a virtual call would not reach this override.
    InsertColumns();
}

void CListviewWLCNetworks::InsertColumns()
{
    xWlanInsertColumns(this, kNetworkColumns, Count(kNetworkColumns));
}

bool CListviewWLCNetworks::UpdateItem(CWLCView* view)
{
    const CWLCRecord* record;
    int row = RowOf(view, &record);
    if (row < 0)
        return false;
    SetImage(this, row, WLCIMG_NETWORK);
    SetItemText(row, 1, TextOrDash(record->GetValue(WLCNET_NAME)).c_str());
    SetItemText(row, 2, TextOrDash(record->GetValue(WLCNET_SSID)).c_str());
    // A record with another number of values is not asked for its connection. The cell then stays
    // untouched, and the sort treats the record as having an empty text.
    if (record->GetCount() == WLCNET_COUNT)
        SetItemText(row, 3, MapOrDash(g_mapConnectedTo, record->GetValue(WLCNET_CONNECTED)).c_str());
    return true;
}

void CListviewWLCNetworks::SortItems()
{
    CListview::SortItems(gCbCompareItems, -1, false);
}

int CALLBACK CListviewWLCNetworks::gCbCompareItems(LPARAM a, LPARAM b, LPARAM list)
{
    const CListviewWLCNetworks* self;
    ShownPair rows;
    if (!ShownRows(a, b, list, "CListviewWLCNetworks::gCbCompareItems", &self, &rows))
        return 0;
    // Applies the same count test as UpdateItem. The text is copied into a string before the
    // buffer goes; a record of another length gives an empty one, which sorts first in ascending
    // order.
    auto connected = [](const CWLCRecord* r) {
        char buffer[128];
        return r->GetCount() == WLCNET_COUNT ? std::string(xWlanMapText(g_mapConnectedTo, r->GetValue(WLCNET_CONNECTED),
                                                                          buffer, sizeof buffer))
                                             : std::string();
    };
    int result;
    switch (self->GetSortColumn()) {
    case 2: result = rows.Text(WLCNET_SSID); break;
    case 3: result = CompareTexts(connected(rows.a), connected(rows.b)); break;
    // Column 0 has the same image in each row and so gives no order of its own; it sorts by name,
    // like column 1.
    default: result = rows.Text(WLCNET_NAME);
    }
    return Directed(self, result);
}

// --- access points ---

CListviewWLCAPs::CListviewWLCAPs(HWND parent, HINSTANCE instance, int id)
    : CListviewWLCRows(parent, instance, id, "Missing AP view object!")
{
    InsertColumns();
}

void CListviewWLCAPs::InsertColumns()
{
    xWlanInsertColumns(this, kAPColumns, Count(kAPColumns));
}

bool CListviewWLCAPs::UpdateItem(CWLCView* view)
{
    const CWLCRecord* record;
    int row = RowOf(view, &record);
    if (row < 0)
        return false;
    auto v = [&](uint32_t position) -> const VarValue& { return record->GetValue(position); };
    SetItemText(row, 1, TextOrDash(v(WLCAP_NAME)).c_str());
    SetItemText(row, 9, TextOrDash(v(WLCAP_IP)).c_str());
    SetItemText(row, 11, TextOrDash(v(WLCAP_LOCATION)).c_str());
    // Name, address and location are set above for any status. The dashes also replace values the
    // row may still show from a time when the radio was active. A status that is neither active
    // nor new gets the image for missing.
    if (record->GetStatus() != WLCAP_ACTIVE) {
        SetImage(this, row, record->GetStatus() == WLCAP_NEW ? WLCIMG_NEW_AP : WLCIMG_MISSING_AP);
        for (int column : {2, 3, 4, 5, 6, 7, 8, 10})
            SetItemText(row, column, "--");
        return true;
    }
    SetImage(this, row, WLCIMG_ACTIVE_AP);
    SetItemText(row, 2, MapOrDash(g_mapInterface, v(WLCAP_IFC)).c_str());
    SetItemText(row, 3, NumberOrDash(v(WLCAP_CLIENTS), "%u").c_str());
    SetItemText(row, 4, MapOrDash(g_mapBand, v(WLCAP_BAND)).c_str());
    SetItemText(row, 5, NumberOrDash(v(WLCAP_CHANNEL), "%u").c_str());
    SetItemText(row, 6, NumberOrDash(v(WLCAP_LOAD_MIN), "%u %%").c_str());
    SetItemText(row, 7, NumberOrDash(v(WLCAP_LOAD_MAX), "%u %%").c_str());
    SetItemText(row, 8, NumberOrDash(v(WLCAP_LOAD_AVG), "%u %%").c_str());
    const VarValue& scan = v(WLCAP_SCAN);
    // A void value gives "-", a number other than 0 gives the interval, such as "60 s", and 0 or a
    // value of another type gives the text for no scan. The type is tested first so that a text
    // value is not taken for a number.
    bool numeric = scan.type == VAR_UINT32 || scan.type == VAR_UINT64;
    std::string interval = scan.IsVoid()                           ? std::string("-")
                           : numeric && xWlanValueNumber(scan) != 0 ? NumberOrDash(scan, "%u s")
                                                                    : LoadText(IDS_WLAN_NO_SCAN);
    SetItemText(row, 10, interval.c_str());
    SetItemText(row, 12, TextOrDash(v(WLCAP_FIRMWARE)).c_str());
    return true;
}

void CListviewWLCAPs::SortItems()
{
    CListview::SortItems(gCbCompareItems, -1, false);
}

int CALLBACK CListviewWLCAPs::gCbCompareItems(LPARAM a, LPARAM b, LPARAM list)
{
    const CListviewWLCAPs* self;
    ShownPair rows;
    if (!ShownRows(a, b, list, "CListviewWLCAPs::gCbCompareItems", &self, &rows))
        return 0;
    const CWLCRecord* ra = rows.a;
    const CWLCRecord* rb = rows.b;
    auto text = [&](uint32_t position) { return rows.Text(position); };
    auto number = [&](uint32_t position) { return rows.Number(position); };
    int column = self->GetSortColumn();
    int result = 0;
    switch (column) {
    // The raw status number sets the order here, without the special place that the other columns
    // give to active radios.
    case 0: result = CompareNumbers(ra->GetStatus(), rb->GetStatus()); break;
    case 1: result = text(WLCAP_NAME); break;
    case 9: result = number(WLCAP_IP); break;
    case 11: result = text(WLCAP_LOCATION); break;
    default: {
        // the other columns hold values of active radios only: those sort after the others
        bool activeA = ra->GetStatus() == WLCAP_ACTIVE, activeB = rb->GetStatus() == WLCAP_ACTIVE;
        // Two rows that are both not active are equal; otherwise the active one is the greater.
        // Directed turns this round too, so in descending order the active rows come first.
        if (!activeA || !activeB) {
            result = activeA == activeB ? 0 : activeA ? 1 : -1;
            break;
        }
        // Indexed by column number: column 7 leads to WLCAP_LOAD_MAX. A 0 marks a column without a
        // numeric comparison here, so a value whose position is itself 0 could not be sorted
        // through this array.
        static const uint32_t kNumbers[] = {0, 0, 0, WLCAP_CLIENTS, 0, WLCAP_CHANNEL, WLCAP_LOAD_MIN,
                                            WLCAP_LOAD_MAX, WLCAP_LOAD_AVG, 0, WLCAP_SCAN, 0, WLCAP_FIRMWARE};
        // Interface and band compare by the text of the stored value, not by the mapped text in
        // the cell.
        if (column == 2)
            result = text(WLCAP_IFC);
        else if (column == 4)
            result = text(WLCAP_BAND);
        else if (column > 0 && column < Count(kNumbers) && kNumbers[column])
            result = number(kNumbers[column]);
    }
    }
    return Directed(self, result);
}

// --- clients ---

namespace {

// The name a client row shows: the identification when it has a text, else the name.
std::string ClientName(const CWLCRecord* record)
{
    // UpdateItem and the sort callback both take the name from here, so the order follows the name
    // on screen.
    std::string ident = Text(record->GetValue(WLCCL_IDENT));
    return ident.empty() ? Text(record->GetValue(WLCCL_NAME)) : ident;
}

// The rate in MBit/s when above 0, else the text of the rate code.
std::string ClientRate(const CWLCRecord* record, uint32_t rate, uint32_t code)
{
    // A rate of 54 gives "54 MBit/s". With 0 the code is looked up in g_mapRate instead, and a
    // void code gives "-".
    if (xWlanValueNumber(record->GetValue(rate)) > 0)
        return Text(record->GetValue(rate)) + " MBit/s";
    return MapOrDash(g_mapRate, record->GetValue(code));
}

// Unlike MapOrDash, this hands a void value to the map and puts no dash in its place.
std::string MapText(const CMapping& map, const VarValue& value)
{
    char buffer[128];
    return xWlanMapText(map, value, buffer, sizeof buffer);
}

}  // namespace

CListviewWLCClients::CListviewWLCClients(HWND parent, HINSTANCE instance, int id)
    : CListviewWLCRows(parent, instance, id, "Missing client view object!")
{
    InsertColumns();
}

void CListviewWLCClients::InsertColumns()
{
    xWlanInsertColumns(this, kClientColumns, Count(kClientColumns));
}

// An associated client without a signal shows "-" there; steering and fast roaming stay empty
// where the controller has no such column.
bool CListviewWLCClients::UpdateItem(CWLCView* view)
{
    const CWLCRecord* shown;
    int row = RowOf(view, &shown);
    if (row < 0)
        return false;
    // The const is cast away for a single write further down, which resets the signal of a client
    // that is not associated.
    CWLCRecord* record = const_cast<CWLCRecord*>(shown);
    auto v = [&](uint32_t position) -> const VarValue& { return record->GetValue(position); };
    bool associated = xWlanValueNumber(v(WLCCL_STATE)) == WLCCL_ASSOCIATED;
    // For an associated client the signal picks the image, otherwise the last event does.
    SetImage(this, row,
             xWlanClientImage(associated, xWlanValueNumber(v(WLCCL_SIGNAL)), xWlanValueNumber(v(WLCCL_LAST_EVENT))));
    if (associated) {
        // The joined string is a temporary that lasts until SetItemText has returned.
        SetItemText(row, 3, v(WLCCL_SIGNAL).IsVoid() ? "-" : (Text(v(WLCCL_SIGNAL)) + " %").c_str());
        SetItemText(row, 4, MapText(g_mapClientSteering, v(WLCCL_STEERING)).c_str());
        SetItemText(row, 10, ClientRate(record, WLCCL_TXRATE, WLCCL_TXCODE).c_str());
        SetItemText(row, 11, ClientRate(record, WLCCL_RXRATE, WLCCL_RXCODE).c_str());
        SetItemText(row, 12, MapText(g_mapMode108, v(WLCCL_FAST_ROAMING)).c_str());  // No, Yes
    } else {
        // Showing the row changes the record: the sort reads the record and not the dashes in the
        // cell, so with 0 stored a client that is not associated ranks below those with a signal,
        // whatever was last measured.
        record->GetValueSlot(WLCCL_SIGNAL).SetNumber(0);
        for (int column : {3, 4, 10, 11, 12})
            SetItemText(row, column, "--");
    }
    char mac[128] = "";
    // A value that cannot be put into MAC form is shown as its plain value text.
    if (!xDlgMacText(v(WLCCL_MAC), mac, sizeof mac, true))
        xWlanValueText(v(WLCCL_MAC), mac, sizeof mac);
    SetItemText(row, 1, mac);
    SetItemText(row, 2, ClientName(record).c_str());
    // The member or its name may be missing; the cell is then empty.
    const char* controller = record->GetMember() ? record->GetMember()->GetName() : nullptr;
    SetItemText(row, 5, controller ? controller : "");
    SetItemText(row, 6, TextOrDash(v(WLCCL_AP_NAME)).c_str());
    SetItemText(row, 7, TextOrDash(v(WLCCL_NETWORK)).c_str());
    SetItemText(row, 8, MapOrDash(g_mapKeyType, v(WLCCL_KEYTYPE)).c_str());
    SetItemText(row, 9, xWlanValueNumber(v(WLCCL_WPA)) == 0 ? "--" : Text(v(WLCCL_WPA)).c_str());
    SetItemText(row, 13, MapOrDash(g_mapLastError, v(WLCCL_LAST_EVENT)).c_str());
    SetItemText(row, 14, TextOrDash(v(WLCCL_IP)).c_str());
    return true;
}

void CListviewWLCClients::SortItems()
{
    CListview::SortItems(gCbCompareItems, -1, false);
}

// Fast roaming sorts by its text ("No" before "Yes").
int CALLBACK CListviewWLCClients::gCbCompareItems(LPARAM a, LPARAM b, LPARAM list)
{
    const CListviewWLCClients* self;
    ShownPair rows;
    if (!ShownRows(a, b, list, "CListviewWLCClients::gCbCompareItems", &self, &rows))
        return 0;
    const CWLCRecord* ra = rows.a;
    const CWLCRecord* rb = rows.b;
    auto text = [&](uint32_t position) { return rows.Text(position); };
    auto number = [&](uint32_t position) { return rows.Number(position); };
    // Compares the mapped texts, so the order follows the words and not the codes behind them.
    auto mapped = [&](const CMapping& map, uint32_t position) {
        return CompareTexts(MapText(map, ra->GetValue(position)), MapText(map, rb->GetValue(position)));
    };
    auto rate = [&](uint32_t value, uint32_t code) {
        // Two plain rates compare as numbers. If either has just a code, both go through their
        // shown text: 54 against a code with the text "5,5 MBit/s" becomes 54 against 5.5. The "-"
        // of a void code has no leading number and counts as 0.
        if (Number(ra->GetValue(value)) > 0 && Number(rb->GetValue(value)) > 0)
            return number(value);
        double x = xWlanRateNumber(ClientRate(ra, value, code)), y = xWlanRateNumber(ClientRate(rb, value, code));
        return x < y ? -1 : x > y ? 1 : 0;
    };
    int result = 0;
    switch (self->GetSortColumn()) {
    // Image and signal column share one order. Clients that are not associated take part with the
    // 0 that UpdateItem stored.
    case 0:
    case 3: result = number(WLCCL_SIGNAL); break;
    case 1: result = text(WLCCL_MAC); break;
    case 2: result = CompareTexts(ClientName(ra), ClientName(rb)); break;
    case 4: result = mapped(g_mapClientSteering, WLCCL_STEERING); break;
    case 5: {
        // A missing controller name is compared as an empty text, which CompareTexts puts first.
        const char* na = ra->GetMember() ? ra->GetMember()->GetName() : nullptr;
        const char* nb = rb->GetMember() ? rb->GetMember()->GetName() : nullptr;
        result = CompareTexts(na ? na : "", nb ? nb : "");
        break;
    }
    case 6: result = text(WLCCL_AP_NAME); break;
    case 7: result = text(WLCCL_NETWORK); break;
    case 8: result = mapped(g_mapKeyType, WLCCL_KEYTYPE); break;
    case 9: result = number(WLCCL_WPA); break;
    case 10: result = rate(WLCCL_TXRATE, WLCCL_TXCODE); break;
    case 11: result = rate(WLCCL_RXRATE, WLCCL_RXCODE); break;
    case 12: result = mapped(g_mapMode108, WLCCL_FAST_ROAMING); break;
    case 13: result = mapped(g_mapLastError, WLCCL_LAST_EVENT); break;
    case 14: result = number(WLCCL_IP); break;
    default: result = 0;
    }
    return Directed(self, result);
}

// --- controllers ---

CListviewWLCControllers::CListviewWLCControllers(HWND parent, HINSTANCE instance, int id)
    : CListview(parent, instance, id, false), m_images(m_hWnd, "CListviewWLCControllers::CListviewWLCControllers")
{
    InsertColumns();
}

void CListviewWLCControllers::InsertColumns()
{
    xWlanInsertColumns(this, kControllerColumns, Count(kControllerColumns));
}

// The tree decides whether the target folder fits; a window that is not a group tree refuses the
// drop.
bool CListviewWLCControllers::CanDrop(HWND tree, HTREEITEM dragged, HTREEITEM target)
{
    CTreeviewGroups* groups = dynamic_cast<CTreeviewGroups*>(CControl::FromWindow(tree));
    return groups && groups->IsDropTargetValid(dragged, target, false);
}

void CListviewWLCControllers::MoveSelectedItems(HWND tree, HTREEITEM target)
{
    // The shared routine is told the folder class and the row type through two lambdas: one
    // supplies a new CGroupWLC, the other turns an lParam into a member. The lParam is first cast
    // to CGroupWLCMember, the type it was stored as, and only then to the base, because a direct
    // cast would give a wrong address if the base does not lie at the start of the object.
    xWlanMoveSelectedMembers(
        this, tree, target, GROUP_WLC, [] { return static_cast<CGroupCommon*>(new CGroupWLC()); },
        [](LPARAM data) { return static_cast<CGroupMemberCommon*>(reinterpret_cast<CGroupWLCMember*>(data)); },
        "CListviewWLCControllers::MoveSelectedItems");
}

int CListviewWLCControllers::InsertItem(CDevWLCView* summary)
{
    // Rows in this pane stand for the folder member, not for a view, so a summary without a member
    // cannot be shown.
    CGroupWLCMember* member = summary ? summary->GetMember() : nullptr;
    if (!member)
        return -1;
    LVITEMA item{};
    item.mask = LVIF_PARAM | LVIF_TEXT | LVIF_STATE;
    item.iItem = GetItemCount();
    item.lParam = reinterpret_cast<LPARAM>(member);
    item.pszText = const_cast<char*>("");
    int row = CListview::InsertItem(&item);
    if (row >= 0)
        UpdateItem(summary, member);
    return row;
}

bool CListviewWLCControllers::UpdateItem(CDevWLCView* summary, CGroupWLCMember* member)
{
    // The row is found by the member while the figures come from the summary; without either there
    // is nothing to refresh.
    int row = member ? FindItemByLParam(reinterpret_cast<LPARAM>(member)) : -1;
    if (row < 0 || !summary)
        return false;
    // Merges two cases: a position without a value refers to one static void value, so the code
    // below need only test IsVoid.
    auto v = [&](uint32_t position) -> const VarValue& {
        static const VarValue kVoid;
        const VarValue* value = summary->GetValue(position);
        return value ? *value : kVoid;
    };
    SetItemText(row, 1, member->GetName() ? member->GetName() : "");
    bool named = !v(WLCSUM_NAME).IsVoid();
    // A name together with a client count gives the full row. A name alone gives the text for a
    // missing option in column 2, and no name gives dashes.
    if (named && !v(WLCSUM_CLIENTS).IsVoid()) {
        SetImage(this, row, WLCIMG_CONTROLLER);
        SetItemText(row, 2, NumberOrDash(v(WLCSUM_NEW), "%u").c_str());
        std::string missing = "-";
        // The cell is computed: the total less the two sub-counts. With 10, 2 and 5 it shows 3.
        // When the total or WLCSUM_ACTIVE_SUB is void, it stays "-".
        if (!v(WLCSUM_TOTAL).IsVoid() && !v(WLCSUM_ACTIVE_SUB).IsVoid()) {
            char text[32];
            std::snprintf(text, sizeof text, "%i",
                          static_cast<int>(xWlanValueNumber(v(WLCSUM_TOTAL)) - xWlanValueNumber(v(WLCSUM_MISSING_SUB)) -
                                           xWlanValueNumber(v(WLCSUM_ACTIVE_SUB))));
            missing = text;
        }
        SetItemText(row, 3, missing.c_str());
        SetItemText(row, 4, NumberOrDash(v(WLCSUM_ACTIVE), "%u").c_str());
        SetItemText(row, 5, NumberOrDash(v(WLCSUM_CLIENTS), "%u").c_str());
    } else {
        SetImage(this, row, WLCIMG_NO_OPTION);
        SetItemText(row, 2, named ? LoadText(IDS_WLC_NO_OPTION).c_str() : "--");
        // Replaces figures that an earlier refresh may have left in the row.
        for (int column : {3, 4, 5})
            SetItemText(row, column, "--");
    }
    char address[UTIL_IPADDRESS_TEXT_SIZE] = "";
    CDevCommon* device = member->GetDevice();
    // The buffer is emptied again on failure, so a half-written address does not reach the cell.
    if (!device || !device->GetAddress().ToString(address, 0, false))
        address[0] = 0;
    SetItemText(row, 6, address);
    return true;
}

void CListviewWLCControllers::SortItems()
{
    CListview::SortItems(gCbCompareItems, -1, false);
}

void CListviewWLCControllers::RemoveUnselectedItems()
{
    // Counts down for the same reason as in CListviewWLCRows: a delete shifts only rows that were
    // already visited.
    for (int row = GetItemCount() - 1; row >= 0; --row) {
        if (IsItemSelected(row))
            continue;
        CGroupWLCMember* member = reinterpret_cast<CGroupWLCMember*>(GetItemLParam(row));
        if (!member)
            XTRACE("CListviewWLCControllers::RemoveUnselectedItems", "Missing group member!");
        // The member was read from the lParam before this line, as the lParam goes with the row.
        // The member is told afterwards, through ForgetRow, that its row is gone.
        ListView_DeleteItem(m_hWnd, row);
        if (member)
            member->ForgetRow();
    }
}

int CALLBACK CListviewWLCControllers::gCbCompareItems(LPARAM a, LPARAM b, LPARAM list)
{
    const CListviewWLCControllers* self = reinterpret_cast<const CListviewWLCControllers*>(list);
    if (!self) {
        XTRACE("CListviewWLCControllers::gCbCompareItems", "Missing listview!");
        return 0;
    }
    const CGroupWLCMember* ma = reinterpret_cast<const CGroupWLCMember*>(a);
    const CGroupWLCMember* mb = reinterpret_cast<const CGroupWLCMember*>(b);
    // The values come from the summary, the address from the member's device. If either row has no
    // summary, the pair is traced and counts as equal.
    const CDevWLCView* sa = ma ? ma->GetSummary() : nullptr;
    const CDevWLCView* sb = mb ? mb->GetSummary() : nullptr;
    if (!sa || !sb) {
        XTRACE("CListviewWLCControllers::gCbCompareItems", "Missing device view object!");
        return 0;
    }
    // Returns a copy, so a missing value can be answered with a new void one.
    auto value = [](const CDevWLCView* s, uint32_t position) {
        const VarValue* v = s->GetValue(position);
        return v ? *v : VarValue();
    };
    auto number = [&](const CDevWLCView* s, uint32_t position) { return Number(value(s, position)); };
    auto address = [](const CGroupWLCMember* m) {
        // A member without a device takes part with a default-constructed address.
        return m->GetDevice() ? m->GetDevice()->GetAddress() : CIPAddressPort();
    };
    auto addressOrder = [&] {
        CIPAddressPort x = address(ma), y = address(mb);
        return x > y ? 1 : x < y ? -1 : 0;
    };
    int result = 0;
    switch (self->GetSortColumn()) {
    case 0: {
        // controllers without a reported name first, by their address
        bool na = !value(sa, WLCSUM_NAME).IsVoid(), nb = !value(sb, WLCSUM_NAME).IsVoid();
        // With just one name present, the controller that has it is the greater. Two named ones go
        // by name without regard to case, and two unnamed ones fall back to the address, so they
        // still get a stable place among themselves.
        if (na != nb)
            result = na ? 1 : -1;
        else if (na)
            result = CompareTexts(Text(value(sa, WLCSUM_NAME)), Text(value(sb, WLCSUM_NAME)));
        else
            result = addressOrder();
        break;
    }
    case 1: result = CompareTexts(Text(value(sa, WLCSUM_NAME)), Text(value(sb, WLCSUM_NAME))); break;
    case 2: result = CompareNumbers(number(sa, WLCSUM_NEW), number(sb, WLCSUM_NEW)); break;
    case 3:
        result = CompareNumbers(number(sa, WLCSUM_TOTAL) - number(sa, WLCSUM_ACTIVE_SUB),
                                number(sb, WLCSUM_TOTAL) - number(sb, WLCSUM_ACTIVE_SUB));
        break;
    case 4: result = CompareNumbers(number(sa, WLCSUM_ACTIVE), number(sb, WLCSUM_ACTIVE)); break;
    case 5: result = CompareNumbers(number(sa, WLCSUM_CLIENTS), number(sb, WLCSUM_CLIENTS)); break;
    // Uses the order of CIPAddressPort, not that of the address text in the cell.
    case 6: result = addressOrder(); break;
    default: result = 0;
    }
    // The direction also turns the rule for missing names: in descending order of column 0,
    // controllers without a reported name come last.
    return Directed(self, result);
}
