// Bluetooth scan view: its description, row conversion, cells and order.
#include "views/ZmBTScan.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "source/zmvalue.h"
#include "util/umapping.h"
#include "util/ustring.h"
#include "util/utrace.h"
#include "views/ZmBTScan_res.h"

// Describes a table of scanned Bluetooth stations to the shared window class CTableWnd, which
// opens and closes the view. Everything meets in kBTScanKind: it lists the walked columns, the
// displayed columns and the routines that fill a BTScanRow, print one cell and compare two rows.
// Those routines share no state beyond the rows they are given. Two numberings are in use: the
// fill routine takes the numbers of kWalkColumns, while the cell and sort routines take the
// zero-based index into kColumns.
UTIL_TRACE_MODULE("ZmBTScan", "Skyra")

namespace {

// Each number has a case in BTScanSetDataCallback. 9 (local name) stands before 8 (name type), the
// order in which the two are displayed.
const uint32_t kWalkColumns[] = {1, 2, 3, 4, 7, 9, 8, 10, 11, 12, 13, 14};

// The position of an entry is the column index that BTScanCellText and BTScanListSortFnc switch
// on, so inserting or moving one means renumbering the cases in both.
const TableColumn kColumns[] = {
    {IDS_BTSCAN_COL_ADDRESS, 60, LVCFMT_LEFT},      {IDS_BTSCAN_COL_ADDRESSTYPE, 35, LVCFMT_LEFT},
    {IDS_BTSCAN_COL_RSSI, 35, LVCFMT_LEFT},         {IDS_BTSCAN_COL_LASTSEEN, 60, LVCFMT_LEFT},
    {IDS_BTSCAN_COL_MANUFACTURER, 65, LVCFMT_LEFT}, {IDS_BTSCAN_COL_LOCALNAME, 65, LVCFMT_LEFT},
    {IDS_BTSCAN_COL_NAMETYPE, 40, LVCFMT_LEFT},     {IDS_BTSCAN_COL_UUID, 115, LVCFMT_LEFT},
    {IDS_BTSCAN_COL_MAJOR, 45, LVCFMT_LEFT},        {IDS_BTSCAN_COL_MINOR, 45, LVCFMT_LEFT},
    {IDS_BTSCAN_COL_POWER, 60, LVCFMT_LEFT},
};

const CMapIntStrResource kAddressTypes[] = {{0, IDS_BTSCAN_PUBLIC}, {1, IDS_BTSCAN_RANDOM}};
const CMapIntStrResource kNameTypes[] = {{1, IDS_BTSCAN_SHORTENED}, {2, IDS_BTSCAN_COMPLETE}};

void Copy(char* field, size_t size, const char* text)
{
    xUtilStrCpySafe(field, size, text);
}

}  // namespace

// The initializer is positional, so its entries must keep the order of TableKind's members. Both
// column counts are computed from the arrays and follow them when a column is added.
const TableKind kBTScanKind = {
    PLUGIN_KIND_BTSCAN, "BTScan", "ZmBTScan", "SkyraBTScanPlugin", "BTScan", nullptr, "BTScanWindow", 19,
    IDI_BTSCAN, IDR_BTSCAN_MENU, IDC_BTSCAN_LIST, IDS_BTSCAN_TITLE, 0, kWalkColumns,
    static_cast<int>(sizeof kWalkColumns / sizeof kWalkColumns[0]), kColumns,
    static_cast<int>(sizeof kColumns / sizeof kColumns[0]), sizeof(BTScanRow), BTScanSetDataCallback,
    BTScanCellText, BTScanListSortFnc, TABLE_SORT_THREE_STATE, TABLE_MISSING_IDLE, IDM_BTSCAN_REFRESH, false,
    IDM_BTSCAN_CLOSE, false, nullptr, nullptr, nullptr, 0, 0, nullptr, false,
    [](uint32_t column) { return column == 7 || column == 9; },
};

void BTScanInstall()
{
    xTableKindInstall<kBTScanKind>();
}

HWND xBTScanDevViewShow(const PluginOpenArgs& args)
{
    return CTableWnd::Show(kBTScanKind, args);
}

void xBTScanDevViewClose(HWND mainWindow, ObjDevice* device)
{
    CTableWnd::DevViewClose(kBTScanKind, mainWindow, device);
}

// Numbers with automatic base; a signed value may come as its 32-bit two's complement.
bool BTScanSetDataCallback(void* record, uint32_t column, const char* text)
{
    BTScanRow* row = static_cast<BTScanRow*>(record);
    switch (column) {
    case 1: Copy(row->address, sizeof row->address, text); break;
    case 2:
        row->addressType = static_cast<int32_t>(std::strtoul(text, nullptr, 0));
        // The text is looked up once, when the number arrives, and kept in the row, because the
        // cell and the sort order both read it.
        xTableMapText(CMapping(kAddressTypes), row->addressType, row->addressTypeText, sizeof row->addressTypeText);
        break;
    case 3: row->rssi = static_cast<uint32_t>(std::strtoul(text, nullptr, 0)); break;
    case 4: row->lastSeen = static_cast<uint32_t>(std::strtoul(text, nullptr, 0)); break;
    case 7: Copy(row->manufacturer, sizeof row->manufacturer, text); break;
    case 8:
        row->nameType = static_cast<int32_t>(std::strtoul(text, nullptr, 0));
        xTableMapText(CMapping(kNameTypes), row->nameType, row->nameTypeText, sizeof row->nameTypeText);
        break;
    case 9: Copy(row->localName, sizeof row->localName, text); break;
    case 10: row->iBeacon = std::strtoul(text, nullptr, 0) != 0; break;
    case 11: Copy(row->uuid, sizeof row->uuid, text); break;
    case 12: row->major = static_cast<uint32_t>(std::strtoul(text, nullptr, 0)); break;
    case 13: row->minor = static_cast<uint32_t>(std::strtoul(text, nullptr, 0)); break;
    // The cast restores the sign: 4294967237 becomes -59, and strtoul turns the text -59 into the
    // same 32 bits.
    case 14: row->measuredPower = static_cast<int32_t>(std::strtoul(text, nullptr, 0)); break;
    // A number without a field, such as 5 or 6, leaves the row untouched and is reported with
    // false.
    default: return false;
    }
    return true;
}

void BTScanCellText(const void* record, int column, char* text, size_t size)
{
    const BTScanRow* row = static_cast<const BTScanRow*>(record);
    text[0] = 0;
    // Columns 7 to 10 (UUID, major, minor, power) have a meaning only for an iBeacon; for other
    // stations the cell stays empty instead of showing zeros.
    if (column >= 7 && !row->iBeacon)
        return;
    switch (column) {
    case 0:
        // Only an address of exactly 12 characters is formatted; with another length, or when the
        // conversion fails, the cell is empty.
        if (std::strlen(row->address) == 12) {
            VarValue value;
            value.SetText(row->address);
            if (!xDlgMacText(value, text, size, false))
                text[0] = 0;
        }
        break;
    case 1: Copy(text, size, row->addressTypeText); break;
    // Only the low 16 bits count, read as signed: 65486 (0xFFCE) is shown as -50 dBm.
    case 2: std::snprintf(text, size, "%i dBm", static_cast<int>(static_cast<int16_t>(row->rssi & 0xFFFF))); break;
    case 3: xDlgGetDateTimeFormat(row->lastSeen, text, size, true, true, false); break;
    case 4: Copy(text, size, row->manufacturer); break;
    case 5: Copy(text, size, row->localName); break;
    case 6: Copy(text, size, row->nameTypeText); break;
    case 7: Copy(text, size, row->uuid); break;
    case 8: std::snprintf(text, size, "%u", row->major); break;
    case 9: std::snprintf(text, size, "%u", row->minor); break;
    case 10: std::snprintf(text, size, "%d dBm", row->measuredPower); break;
    default: break;
    }
}

int BTScanListSortFnc(const void* first, const void* second, int column)
{
    const BTScanRow* a = static_cast<const BTScanRow*>(first);
    const BTScanRow* b = static_cast<const BTScanRow*>(second);
    switch (column) {
    // Compares the stored text, not the formatted cell, so addresses that the cell leaves blank
    // still have an order.
    case 0: return std::strcmp(a->address, b->address);
    // Orders by the displayed word, so the sequence follows the language of the resources and not
    // the numbers 0 and 1.
    case 1: return std::strcmp(a->addressTypeText, b->addressTypeText);
    // the stored 32-bit values: a negative reading sorts below a positive one
    case 2: return xTableOrder(static_cast<int32_t>(a->rssi), static_cast<int32_t>(b->rssi));
    case 3: return xTableOrder(a->lastSeen, b->lastSeen);
    case 4: return std::strcmp(a->manufacturer, b->manufacturer);
    case 5: return std::strcmp(a->localName, b->localName);
    case 6: return std::strcmp(a->nameTypeText, b->nameTypeText);
    case 7: return std::strcmp(a->uuid, b->uuid);
    case 8: return xTableOrder(a->major, b->major);
    case 9: return xTableOrder(a->minor, b->minor);
    case 10: return xTableOrder(a->measuredPower, b->measuredPower);
    default:
        XTRACE("BTScanListSortFnc", "Unsupported column: %d", column);
        return 0;
    }
}
