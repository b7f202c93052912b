// Wireless intrusion events view: the two tables' descriptions, row conversion, cells and order.
#include "views/ZmWIDS.h"

#include <commctrl.h>

#include <cstdlib>
#include <cstring>

#include "source/zmvalue.h"
#include "util/umapping.h"
#include "util/umultistr.h"
#include "util/ustring.h"
#include "util/utrace.h"
#include "views/ZmWIDS_res.h"

// Shows one of two event tables in the same kind of window, both stored in WIDSRow. Each table has
// its own walk columns and setter, and its own Field array that translates list columns into Field
// values, on which the shared FieldText and CompareField work. The choice travels from the "Type"
// parameter through g_tableType to the CWIDSWnd constructor, which adjusts that window's private
// copy of kWIDSKind. It therefore has to be set before the window is made.
UTIL_TRACE_MODULE("ZmWIDS", "Skyra")

namespace {

// What a list column shows.
enum Field : int { F_TIME, F_TYPE, F_RATE, F_AP, F_RADIO, F_MAC };

// In the order of the list columns: walk column 6 is the time, 1 the event type, 4 the rate and 5
// the radio.
const uint32_t kWalkAP[] = {6, 1, 4, 5};
// The same numbers mean other things in this table: 1 is the MAC address and 6 the radio, where
// the other table has the event type and the time. A setter therefore fits only its own walk list.
const uint32_t kWalkWLC[] = {8, 2, 5, 7, 6, 1};
// Entry n must name what column n of kColumnsAP is titled, because CellOf and CompareOf index this
// array with the list column. The same holds for kFieldsWLC and kColumnsWLC.
const Field kFieldsAP[] = {F_TIME, F_TYPE, F_RATE, F_RADIO};
const Field kFieldsWLC[] = {F_TIME, F_TYPE, F_RATE, F_AP, F_RADIO, F_MAC};

const TableColumn kColumnsAP[] = {
    {IDS_WIDS_COL_TIME, 60, LVCFMT_LEFT},
    {IDS_WIDS_COL_TYPE, 75, LVCFMT_LEFT},
    {IDS_WIDS_COL_RATE, 30, LVCFMT_LEFT},
    {IDS_WIDS_COL_INTERFACE, 30, LVCFMT_LEFT},
};
const TableColumn kColumnsWLC[] = {
    {IDS_WIDS_COL_TIME, 60, LVCFMT_LEFT},      {IDS_WIDS_COL_TYPE, 75, LVCFMT_LEFT},
    {IDS_WIDS_COL_RATE, 30, LVCFMT_LEFT},      {IDS_WIDS_COL_AP, 55, LVCFMT_LEFT},
    {IDS_WIDS_COL_INTERFACE, 30, LVCFMT_LEFT}, {IDS_WIDS_COL_AP_MAC, 130, LVCFMT_LEFT},
};

// Relies on consecutive string ids: event 1 gives IDS_WIDS_EVENT_FIRST and event 15 that id plus
// 14. Event 18 is outside the run and has an entry of its own.
#define EVENT(n) {n, IDS_WIDS_EVENT_FIRST + (n) - 1}
const CMapIntStrResource kEvents[] = {
    EVENT(1), EVENT(2),  EVENT(3),  EVENT(4),  EVENT(5),  EVENT(6),  EVENT(7), EVENT(8),
    EVENT(9), EVENT(10), EVENT(11), EVENT(12), EVENT(13), EVENT(14), EVENT(15), {18, IDS_WIDS_EVENT_GENERIC},
};
#undef EVENT
const CMapIntStr kRadios[] = {{0, "WLAN-1"}, {1, "WLAN-2"}, {2, "WLAN-3"}};

int32_t Signed(const char* text)
{
    return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

uint32_t Unsigned(const char* text)
{
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
}

void FieldText(const WIDSRow& row, Field field, char* text, size_t size)
{
    text[0] = 0;
    switch (field) {
    case F_TIME: xDlgGetDateTimeFormat(row.time, text, size, true, true, false); break;
    case F_TYPE: xTableMapText(CMapping(kEvents), row.eventType, text, size); break;
    case F_RATE: std::snprintf(text, size, "%d", static_cast<int>(row.rate)); break;
    case F_AP: xUtilStrCpySafe(text, size, row.apName); break;
    case F_RADIO: xTableMapText(CMapping(kRadios), static_cast<int32_t>(row.radio), text, size); break;
    case F_MAC: xTableMacText(row.lanMac, text, size); break;
    }
}

// Times and rates compare as numbers, the access point's name and MAC address byte by byte as
// received.
int CompareField(const WIDSRow& a, const WIDSRow& b, Field field)
{
    char left[DLG_VALUE_TEXT_SIZE], right[DLG_VALUE_TEXT_SIZE];
    switch (field) {
    case F_TIME: return xTableOrder(a.time, b.time);
    case F_RATE: return xTableOrder(a.rate, b.rate);
    case F_AP: return std::strcmp(a.apName, b.apName);
    case F_MAC: return std::strcmp(a.lanMac, b.lanMac);
    // Type and radio are ordered by the text shown, so both cells are built first and events sort
    // by name, not by number.
    case F_TYPE:
    case F_RADIO:
        FieldText(a, field, left, sizeof left);
        FieldText(b, field, right, sizeof right);
        return std::strcmp(left, right);
    }
    return 0;
}

// N is deduced from the array, so the bounds check follows the table: list column 4 stays empty
// with the four fields of kFieldsAP but is the radio with the six of kFieldsWLC.
template <size_t N>
void CellOf(const Field (&fields)[N], const void* row, int column, char* text, size_t size)
{
    text[0] = 0;
    if (column >= 0 && static_cast<size_t>(column) < N)
        FieldText(*static_cast<const WIDSRow*>(row), fields[column], text, size);
}

void CellAP(const void* row, int column, char* text, size_t size)
{
    CellOf(kFieldsAP, row, column, text, size);
}

void CellWLC(const void* row, int column, char* text, size_t size)
{
    CellOf(kFieldsWLC, row, column, text, size);
}

template <size_t N>
int CompareOf(const Field (&fields)[N], const void* a, const void* b, int column, const char* function)
{
    // Checked before the array is indexed; an unknown column is traced and its rows count as
    // equal.
    if (column < 0 || static_cast<size_t>(column) >= N) {
        XTRACE(function, "Unsupported column: %d", column);
        return 0;
    }
    return CompareField(*static_cast<const WIDSRow*>(a), *static_cast<const WIDSRow*>(b), fields[column]);
}

// The table type of the window being made.
WIDSTableType g_tableType = WIDS_TABLE_AP;

// Each window has a description of its own, that of its table type.
struct WIDSOwnKind {
    TableKind own;
};

// WIDSOwnKind must stay the first base. Bases are constructed in the order listed, so own is
// already a copy of the kind when CTableWnd's constructor receives it.
class CWIDSWnd : private WIDSOwnKind, public CTableWnd {
public:
    CWIDSWnd(const TableKind& kind, const WndCreateInfo& create, const char* filePath)
        : WIDSOwnKind{kind}, CTableWnd(own, create, filePath)
    {
        // Runs after CTableWnd's constructor, which still sees the access point's description.
        // Walk list, columns, counts, setter, cells and order must change together, since a walk
        // column such as 5 is the radio in one table and the rate in the other.
        if (g_tableType == WIDS_TABLE_WLC) {
            own.tableEntry = 1;
            own.walkColumns = kWalkWLC;
            own.walkColumnCount = static_cast<int>(sizeof kWalkWLC / sizeof kWalkWLC[0]);
            own.columns = kColumnsWLC;
            own.columnCount = static_cast<int>(sizeof kColumnsWLC / sizeof kColumnsWLC[0]);
            own.setColumn = WIDSSetDataCallbackWLC;
            own.cellText = CellWLC;
            own.compare = WIDSListSortFncWLC;
        }
    }
    static CTableWnd* Make(const TableKind& kind, const WndCreateInfo& create, const char* filePath)
    {
        return new CWIDSWnd(kind, create, filePath);
    }

protected:
    // The table at once, then the stored placement with the opener's show flag.
    bool OnDeferredStart() override
    {
        StartTable(CreationShow());
        return true;
    }
};

}  // namespace

// No [OpenWindows] bit: a reopened window would not know its table type.
const TableKind kWIDSKind = {
    PLUGIN_KIND_WIDS, "WIDS", "ZmWIDS", "SkyraWIDSPlugin", "plgnWIDS", nullptr, "WIDSWindow", -1, IDI_WIDS,
    IDR_WIDS_MENU, IDC_WIDS_LIST, IDS_WIDS_TITLE, 0, kWalkAP, static_cast<int>(sizeof kWalkAP / sizeof kWalkAP[0]),
    kColumnsAP, static_cast<int>(sizeof kColumnsAP / sizeof kColumnsAP[0]), sizeof(WIDSRow), WIDSSetDataCallbackAP,
    CellAP, WIDSListSortFncAP, TABLE_SORT_THREE_STATE, TABLE_MISSING_IDLE, IDM_WIDS_REFRESH, false, IDM_WIDS_CLOSE,
    false, nullptr, nullptr, CWIDSWnd::Make, 0, 0, nullptr, true,
};

WIDSTableType WIDSTableTypeOf(const char* parameters)
{
    // "EventTableWLC" has 13 characters and fits with its terminator. The comparison ignores case,
    // and any other value gives the access point's table.
    char value[16] = "";
    if (xUtilMultiStrPairValue(parameters, "Type", value, sizeof value) && _stricmp(value, "EventTableWLC") == 0)
        return WIDS_TABLE_WLC;
    return WIDS_TABLE_AP;
}

HWND xWIDSDevViewShow(const PluginOpenArgs& args)
{
    // The Make function has no parameter for the table type, so it is left here for the
    // constructor to read during the call below.
    g_tableType = WIDSTableTypeOf(args.parameters);
    HWND window = CTableWnd::ShowRaisingWithFlag(kWIDSKind, args);
    // Back to the default, so a window made by another path starts with the access point's table.
    g_tableType = WIDS_TABLE_AP;
    return window;
}

void xWIDSDevViewClose(HWND mainWindow, ObjDevice* device)
{
    CTableWnd::DevViewClose(kWIDSKind, mainWindow, device);
}

void WIDSInstall()
{
    xTableKindInstall<kWIDSKind>();
    // Set after the general install so that this entry is the one that stands; opening has to pass
    // through xWIDSDevViewShow for "Type" to be read.
    xPluginKind(PLUGIN_KIND_WIDS).open = xWIDSDevViewShow;
}

// Accepts exactly the columns of kWalkAP; numbers without digits become 0.
bool WIDSSetDataCallbackAP(void* record, uint32_t column, const char* text)
{
    WIDSRow* row = static_cast<WIDSRow*>(record);
    switch (column) {
    case 1: row->eventType = Signed(text); break;
    case 4: row->rate = Unsigned(text); break;
    case 5: row->radio = Unsigned(text); break;
    case 6: row->time = Unsigned(text); break;
    default: return false;
    }
    return true;
}

bool WIDSSetDataCallbackWLC(void* record, uint32_t column, const char* text)
{
    WIDSRow* row = static_cast<WIDSRow*>(record);
    switch (column) {
    case 1: xUtilStrCpySafe(row->lanMac, sizeof row->lanMac, text); break;
    case 2: row->eventType = Signed(text); break;
    case 5: row->rate = Unsigned(text); break;
    case 6: row->radio = Unsigned(text); break;
    case 7: xUtilStrCpySafe(row->apName, sizeof row->apName, text); break;
    case 8: row->time = Unsigned(text); break;
    default: return false;
    }
    return true;
}

// The name is passed on only for the trace of an unsupported column.
int WIDSListSortFncAP(const void* a, const void* b, int column)
{
    return CompareOf(kFieldsAP, a, b, column, "WIDSListSortFncAP");
}

int WIDSListSortFncWLC(const void* a, const void* b, int column)
{
    return CompareOf(kFieldsWLC, a, b, column, "WIDSListSortFncWLC");
}
