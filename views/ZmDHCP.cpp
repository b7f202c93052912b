// DHCP view: its description, row conversion, cells and order.
#include "views/ZmDHCP.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "source/zmvalue.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "util/utrace.h"
#include "views/ZmDHCP_res.h"

// Describes the DHCP table as data: kDHCPKind gives the shared CTableWnd the columns to walk, the
// columns to show and the callbacks. A received text goes through DHCPSetDataCallback into a field
// of DHCPRow, DHCPCellText turns the field into the cell, and DHCPListSortFnc compares the stored
// fields instead of the cells. The first callback is keyed by the walk's column number, the other
// two by the position in the list.
UTIL_TRACE_MODULE("ZmDHCP", "Skyra")

namespace {

// Numbers of the walked columns, each with a case in DHCPSetDataCallback. They are not list
// positions: 9 is shown at position 5 and 12 at position 6.
const uint32_t kWalkColumns[] = {1, 2, 3, 4, 5, 9, 12};

const TableColumn kColumns[] = {
    {IDS_DHCP_COL_ADDRESS, 55, LVCFMT_LEFT}, {IDS_DHCP_COL_MAC, 60, LVCFMT_LEFT},
    {IDS_DHCP_COL_TIMEOUT, 40, LVCFMT_LEFT}, {IDS_DHCP_COL_HOSTNAME, 85, LVCFMT_LEFT},
    {IDS_DHCP_COL_TYPE, 40, LVCFMT_LEFT},    {IDS_DHCP_COL_NETWORK, 65, LVCFMT_LEFT},
    {IDS_DHCP_COL_ASSIGNED, 65, LVCFMT_LEFT},
};

// The kinds in the order their names are joined.
const struct {
    uint32_t bit;
    unsigned stringId;
} kKinds[] = {
    {0x10, IDS_DHCP_DYNAMIC}, {0x4, IDS_DHCP_UNKNOWN}, {0x8, IDS_DHCP_STATIC},
    {0x20, IDS_DHCP_BOOTP},   {0x800, IDS_DHCP_RELAY}, {0x80, IDS_DHCP_CACHE},
};

}  // namespace

// The counts follow from the arrays, but a new column also needs a case in each of the three
// callbacks. The closing lambda picks the host name (4) and the network (9).
const TableKind kDHCPKind = {
    PLUGIN_KIND_DHCP, "DHCP", "ZmDHCP", "SkyraDHCPPlugin", "DHCP", nullptr, "DHCPWindow", 7, IDI_DHCP,
    IDR_DHCP_MENU, IDC_DHCP_LIST, IDS_DHCP_TITLE, 0, kWalkColumns,
    static_cast<int>(sizeof kWalkColumns / sizeof kWalkColumns[0]), kColumns,
    static_cast<int>(sizeof kColumns / sizeof kColumns[0]), sizeof(DHCPRow), DHCPSetDataCallback, DHCPCellText,
    DHCPListSortFnc, TABLE_SORT_THREE_STATE, TABLE_MISSING_IDLE, IDM_DHCP_REFRESH, false, IDM_DHCP_CLOSE, false,
    nullptr, nullptr, nullptr, 0, 0, nullptr, false, [](uint32_t column) { return column == 4 || column == 9; },
};

void DHCPInstall()
{
    xTableKindInstall<kDHCPKind>();
}

HWND xDHCPDevViewShow(const PluginOpenArgs& args)
{
    return CTableWnd::Show(kDHCPKind, args);
}

void xDHCPDevViewClose(HWND mainWindow, ObjDevice* device)
{
    CTableWnd::DevViewClose(kDHCPKind, mainWindow, device);
}

// For kinds 0x18 the name of 0x10 comes first, then ", " and the name of 0x8, since kKinds sets
// the order. Bits not listed there are skipped and 0 gives an empty text; size must be at least 1.
void DHCPKindsText(uint32_t kinds, char* text, size_t size)
{
    text[0] = 0;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    for (const auto& kind : kKinds) {
        if (!(kinds & kind.bit))
            continue;
        char name[64];
        xUtilLoadString(instance, kind.stringId, name, sizeof name);
        size_t used = std::strlen(text);
        // snprintf cuts the name to the space left and terminates it, so used stays below size and
        // the remaining size never reaches 0.
        std::snprintf(text + used, size - used, "%s%s", used ? ", " : "", name);
    }
}

bool DHCPSetDataCallback(void* record, uint32_t column, const char* text)
{
    DHCPRow* row = static_cast<DHCPRow*>(record);
    switch (column) {
    case 1: xUtilStrCpySafe(row->address, sizeof row->address, text); break;
    case 2: xUtilStrCpySafe(row->mac, sizeof row->mac, text); break;
    // Base 0 also accepts a 0x prefix, and reads a leading 0 as octal.
    case 3: row->leaseMinutes = static_cast<uint32_t>(std::strtoul(text, nullptr, 0)); break;
    case 4: xUtilStrCpySafe(row->hostName, sizeof row->hostName, text); break;
    case 5:
        // the walk has turned the BITS octets into their number already
        row->kinds = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
        // The names are joined once on arrival, so the cell and the sort need no string loading.
        DHCPKindsText(row->kinds, row->kindsText, sizeof row->kindsText);
        break;
    case 9: xUtilStrCpySafe(row->network, sizeof row->network, text); break;
    case 12: row->assigned = static_cast<uint32_t>(std::strtoul(text, nullptr, 0)); break;
    default: return false;
    }
    return true;
}

void DHCPCellText(const void* record, int column, char* text, size_t size)
{
    const DHCPRow* row = static_cast<const DHCPRow*>(record);
    text[0] = 0;
    switch (column) {
    case 0: xUtilStrCpySafe(text, size, row->address); break;
    // Only the cell is formatted; the row keeps the digits as received, and the sort compares
    // those.
    case 1: xTableMacText(row->mac, text, size); break;
    // Minutes become seconds for the duration text: 90 gives 5400.
    case 2: xDlgDurationText(row->leaseMinutes * 60u, text, size); break;
    case 3: xUtilStrCpySafe(text, size, row->hostName); break;
    case 4: xUtilStrCpySafe(text, size, row->kindsText); break;
    case 5: xUtilStrCpySafe(text, size, row->network); break;
    case 6: xDlgGetDateTimeFormat(row->assigned, text, size, true, true, false); break;
    default: break;
    }
}

int DHCPListSortFnc(const void* first, const void* second, int column)
{
    const DHCPRow* a = static_cast<const DHCPRow*>(first);
    const DHCPRow* b = static_cast<const DHCPRow*>(second);
    switch (column) {
    case 0: return std::strcmp(a->address, b->address);
    case 1: return std::strcmp(a->mac, b->mac);
    // Compared as a number, so 90 minutes come before 600, which the formatted texts would not
    // ensure.
    case 2: return xTableOrder(a->leaseMinutes, b->leaseMinutes);
    case 3: return std::strcmp(a->hostName, b->hostName);
    case 4: return std::strcmp(a->kindsText, b->kindsText);
    case 5: return std::strcmp(a->network, b->network);
    case 6: return xTableOrder(a->assigned, b->assigned);
    default:
        XTRACE("DHCPListSortFnc", "Unsupported column: %d", column);
        return 0;
    }
}
