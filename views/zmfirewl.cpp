// Rows and cells of the firewall event log views, shared by the IPv4 and IPv6 twins, and the
// IPv4 twin.
#include "views/zmfirewl.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/common/ZmProcess.h"
#include "source/zmvalue.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "util/utrace.h"
#include "views/zmfirewl_res.h"
#include "views/zmpluginport.h"
#include "views/zmpostedtable.h"

// Turns the walked values of a device's firewall event table into rows, and the rows into cell
// texts, sort order and icons. For IPv4, SetColumn stores one value at a time through
// FwRowSetValue; CellText, Compare and RowImage later read the finished row, all of them reached
// through kFwKind. Each twin handles its two address columns itself and passes the others to the
// shared Event helpers. Two numberings meet here: walk columns count from 1 and list columns from
// 0, so they must not be mixed. FwInstall puts the IPv4 entries into the dispatcher's record.
UTIL_TRACE_MODULE("zmfirewl.cpp", "Skyra")

const char* const IPProtocolNames[134] = {
    "HOPOPT", "ICMP", "IGMP", "GGP", "IPv4", "ST", "TCP", "CBT", "EGP", "IGP",              // 0
    "BBN-RCC-MON", "NVP-II", "PUP", "ARGUS", "EMCON", "XNET", "CHAOS", "UDP", "MUX",        // 10
    "DCN-MEAS",
    "HMP", "PRM", "XNS-IDP", "TRUNK-1", "TRUNK-2", "LEAF-1", "LEAF-2", "RDP", "IRTP",       // 20
    "ISO-TP4",
    "NETBLT", "MFE-NSP", "MERIT-INP", "DCCP", "3PC", "IDPR", "XTP", "DDP", "IDPR-CMTP",     // 30
    "TP++",
    "IL", "IPv6", "SDRP", "IPv6-Route", "IPv6-Frag", "IDRP", "RSVP", "GRE", "DSR", "BNA",   // 40
    "ESP", "AH", "I-NLSP", "SWIPE", "NARP", "Min-IPv4", "TLSP", "SKIP", "IPv6-ICMP",        // 50
    "IPv6-NoNxt",
    "IPv6-Opts", nullptr, "CFTP", nullptr, "SAT-EXPAK", "KRYPTOLAN", "RVD", "IPPC",         // 60
    nullptr, "SAT-MON",
    "VISA", "IPCV", "CPNX", "CPHB", "WSN", "PVP", "BR-SAT-MON", "SUN-ND", "WB-MON",         // 70
    "WB-EXPAK",
    "ISO-IP", "VMTP", "SECURE-VMTP", "VINES", "TTP", "NSFNET-IGP", "DGP", "TCF", "EIGRP",   // 80
    "OSPFIGP",
    "Sprite-RPC", "LARP", "MTP", "AX.25", "IPIP", "MICP", "SCC-SP", "ETHERIP", "ENCAP",     // 90
    nullptr,
    "GMTP", "IFMP", "PNNI", "PIM", "ARIS", "SCPS", "QNX", "A/N", "IPComp", "SNP",           // 100
    "Compaq-Peer", "IPX-in-IP", "VRRP", "PGM", nullptr, "L2TP", "DDX", "IATP", "STP",       // 110
    "SRP",
    "UTI", "SMP", "SM", "PTP", "ISIS over IPv4", "FIRE", "CRTP", "CRUDP", "SSCOPMCE",       // 120
    "IPLT",
    "SPS", "PIPE", "SCTP", "FC",                                                            // 130
};

namespace {

// A string of the user-interface language.
void Text(unsigned id, char* out, int size)
{
    xUtilLoadString(g_skyra.instance, id, out, size);
}

// Appends the string id to out.
void AppendString(char* out, size_t size, unsigned id)
{
    char text[64];
    Text(id, text, sizeof text);
    size_t used = std::strlen(out);
    // Needs room for at least one character besides the terminator; otherwise out stays as it is.
    if (used + 1 < size)
        xUtilStrCpySafe(out + used, size - used, text);
}

uint32_t Number(const char* text)
{
    // Base 0 accepts decimal, hexadecimal with 0x and octal with a leading zero, so "0x10" gives
    // 16 and "010" gives 8. Text without digits gives 0.
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 0));
}

// The columns that both twins read alike; false for the addresses and unknown numbers.
bool EventSetValue(FwEvent& event, int column, const char* text)
{
    // These are walk numbers, not FwColumn values. Numbers 3 and 4 are absent because both twins
    // take the addresses before calling here.
    switch (column) {
    case 1: event.index = Number(text); return true;
    case 2: xUtilStrCpySafe(event.systemTime, sizeof event.systemTime, text); return true;
    case 5: event.protocol = Number(text); return true;
    case 6: event.sourcePort = Number(text); return true;
    case 7: event.destinationPort = Number(text); return true;
    case 8: xUtilStrCpySafe(event.filterRule, sizeof event.filterRule, text); return true;
    // Only the low eight bits are kept, which hold the rate, unit and direction that FwLimitText
    // reads.
    case 9: event.limitFlags = static_cast<uint8_t>(Number(text)); return true;
    case 10: event.limitValue = Number(text); return true;
    // Drops the bits outside the mask as the value arrives: 0x102 is stored as 0x100.
    case 11: event.actionFlags = Number(text) & FW_ACTION_MASK; return true;
    default: return false;
    }
}

void EventCellText(const FwEvent& event, int column, char* out, size_t size)
{
    // Columns without a case, the addresses among them, leave an empty cell.
    out[0] = 0;
    switch (column) {
    case FW_COL_INDEX: std::snprintf(out, size, "%d", static_cast<int>(event.index)); break;
    case FW_COL_TIME: {
        VarValue time;
        time.SetText(event.systemTime);
        xDlgGetDateTimeFormatValue(time, out, size, true, true, false);
        break;
    }
    case FW_COL_PROTOCOL: FwProtocolText(out, size, event.protocol); break;
    // The protocol goes along because the service behind a port number depends on it.
    case FW_COL_SOURCE_PORT: xPortServiceName(out, size, static_cast<int>(event.protocol), event.sourcePort); break;
    case FW_COL_DESTINATION_PORT:
        xPortServiceName(out, size, static_cast<int>(event.protocol), event.destinationPort);
        break;
    case FW_COL_RULE: xUtilStrCpySafe(out, size, event.filterRule); break;
    case FW_COL_LIMIT: FwLimitText(out, size, event.limitFlags, event.limitValue); break;
    case FW_COL_ACTION: FwActionText(out, size, event.actionFlags); break;
    default: break;
    }
}

// Compares instead of subtracting, because an unsigned difference wraps: 1 - 2 would be 4294967295
// and not negative.
template <class T>
int Order(T a, T b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

int EventCompare(const FwEvent& a, const FwEvent& b, int column)
{
    switch (column) {
    case FW_COL_INDEX: return Order(a.index, b.index);
    // Compares decimal digits as characters, which follows time as long as both texts have the
    // same number of digits.
    case FW_COL_TIME: return std::strcmp(a.systemTime, b.systemTime);
    case FW_COL_PROTOCOL: return Order(a.protocol, b.protocol);
    case FW_COL_SOURCE_PORT: return Order(a.sourcePort, b.sourcePort);
    case FW_COL_DESTINATION_PORT: return Order(a.destinationPort, b.destinationPort);
    case FW_COL_RULE: return std::strcmp(a.filterRule, b.filterRule);
    // The value alone decides; unit and rate play no part, so 5 packets and 5 KB rank as equal.
    case FW_COL_LIMIT: return Order(a.limitValue, b.limitValue);
    default: return 0;
    }
}

uint32_t HostOrder(uint32_t addressNetOrder)
{
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&addressNetOrder);
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | b[3];
}

void DottedText(uint32_t addressNetOrder, char* out, size_t size)
{
    // Reads the bytes in memory order, so network order prints correctly whatever the machine's
    // byte order.
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&addressNetOrder);
    std::snprintf(out, size, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

}  // namespace

bool FwRowSetValue(FwRow* row, int column, const char* text)
{
    // Walk number 3 is the source address, although 3 in the list's numbering is
    // FW_COL_DESTINATION.
    if (column == 3 || column == 4) {
        (column == 3 ? row->source : row->destination) = xDlgInetAddr(text);
        return true;
    }
    return EventSetValue(row->event, column, text);
}

bool FWIPv6RowSetValue(FWIPv6Row* row, int column, const char* text)
{
    if (column == 3) {
        // Addresses stay text here. The 40 bytes hold eight groups of four digits with seven
        // colons, 39 characters, and the terminator.
        xUtilStrCpySafe(row->source, sizeof row->source, text);
        return true;
    }
    if (column == 4) {
        xUtilStrCpySafe(row->destination, sizeof row->destination, text);
        return true;
    }
    return EventSetValue(row->event, column, text);
}

void FwProtocolText(char* out, size_t size, uint32_t protocol)
{
    // The range test must come first, since it guards the table access. 6 gives "6 (TCP)", while
    // 61, which has no keyword, and 200, beyond the table, give the number alone.
    if (protocol < sizeof IPProtocolNames / sizeof IPProtocolNames[0] && IPProtocolNames[protocol])
        std::snprintf(out, size, "%u (%s)", protocol, IPProtocolNames[protocol]);
    else
        std::snprintf(out, size, "%u", protocol);
}

void FwLimitText(char* out, size_t size, uint8_t flags, uint32_t value)
{
    // A zero value ends here, so its unit, rate and direction flags are not shown.
    if (!value) {
        Text(IDS_FW_LIMIT_IMMEDIATELY, out, static_cast<int>(size));
        return;
    }
    static const unsigned kUnits[4] = {IDS_FW_UNIT_PACKETS, IDS_FW_UNIT_TOTAL_PACKETS, IDS_FW_UNIT_KB,
                                       IDS_FW_UNIT_TOTAL_KB};
    char unit[64];
    // Bits 4 and 5 pick the unit. Flags 0x92 give index 1, total packets; bit 1 then adds the rate
    // per second and bit 7 the direction " TX".
    Text(kUnits[(flags >> 4) & 3], unit, sizeof unit);
    std::snprintf(out, size, "%u %s", value, unit);
    // When several rate bits are set, the longest period wins.
    if (flags & 0x08)
        AppendString(out, size, IDS_FW_RATE_HOUR);
    else if (flags & 0x04)
        AppendString(out, size, IDS_FW_RATE_MINUTE);
    else if (flags & 0x02)
        AppendString(out, size, IDS_FW_RATE_SECOND);
    const char* direction = nullptr;
    // A direction is named only when exactly one of bits 6 and 7 is set; both or neither add
    // nothing.
    if ((flags & 0xC0) == 0x80)
        direction = " TX";
    else if ((flags & 0xC0) == 0x40)
        direction = " RX";
    size_t used = std::strlen(out);
    if (direction && used + 1 < size)
        xUtilStrCpySafe(out + used, size - used, direction);
}

bool FwAppendText(char* text, size_t size, const char* add)
{
    size_t used = std::strlen(text);
    size_t length = std::strlen(add);
    // Five characters and a terminator stay free after every append, so a later call can still
    // place its "; ...". With size 20 and 8 characters used, add may have at most 4; then 14 are
    // used and 6 bytes remain. The first test also keeps the unsigned subtraction from wrapping.
    // The text must already be terminated within size.
    if (used + 5 < size && length + 2 < size - used - 5) {
        std::memcpy(text + used, "; ", 2);
        std::memcpy(text + used + 2, add, length + 1);
        return true;
    }
    if (size - used >= 6)
        std::memcpy(text + used, "; ...", 6);
    return false;
}

void FwActionText(char* out, size_t size, uint32_t action)
{
    unsigned base = IDS_FW_ACCEPTED;
    // Rejected is tested before dropped, and a row with neither bit counts as accepted.
    if (action & (1u << 8))
        base = IDS_FW_REJECTED;
    else if (action & (1u << 11))
        base = IDS_FW_DROPPED;
    Text(base, out, static_cast<int>(size));
    struct Extra {
        int bit;
        unsigned id;
    };
    // The order of this table, not that of the bits, is the order in the cell.
    static const Extra kExtras[] = {
        {9, IDS_FW_LINE_CONNECTED}, {10, IDS_FW_DEFAULT_ROUTE},     {29, IDS_FW_SYSLOG_SENT},
        {31, IDS_FW_MAIL_SENT},     {30, IDS_FW_SNMP_SENT},         {14, IDS_FW_SOURCE_LOCKED},
        {17, IDS_FW_DESTINATION_LOCKED}, {12, IDS_FW_LINE_DISCONNECTED},
    };
    for (const Extra& extra : kExtras) {
        // The 1 must be unsigned because the table goes up to bit 31.
        if (!(action & (1u << extra.bit)))
            continue;
        char text[128];
        Text(extra.id, text, sizeof text);
        // Stops at the first text that does not fit; a shorter one further on could otherwise land
        // behind the "; ...".
        if (!FwAppendText(out, size, text))
            break;
    }
}

int FwRowIcon(uint32_t action)
{
    // A disconnected line outranks the outcome here, whereas FwActionText only adds it at the end.
    // Action 0x1100 gets icon 40 while its text starts with the rejected string.
    if (action & (1u << 12))
        return 40;
    if (action & (1u << 8))
        return 39;
    if (action & (1u << 11))
        return 38;
    return 37;
}

void FwCellText(const FwRow& row, int column, char* out, size_t size)
{
    if (column == FW_COL_SOURCE || column == FW_COL_DESTINATION)
        DottedText(column == FW_COL_SOURCE ? row.source : row.destination, out, size);
    else
        EventCellText(row.event, column, out, size);
}

void FWIPv6CellText(const FWIPv6Row& row, int column, char* out, size_t size)
{
    if (column == FW_COL_SOURCE || column == FW_COL_DESTINATION)
        xUtilStrCpySafe(out, size, column == FW_COL_SOURCE ? row.source : row.destination);
    else
        EventCellText(row.event, column, out, size);
}

int FwCompare(const FwRow& a, const FwRow& b, int column)
{
    if (column == FW_COL_SOURCE)
        return Order(HostOrder(a.source), HostOrder(b.source));
    if (column == FW_COL_DESTINATION)
        return Order(HostOrder(a.destination), HostOrder(b.destination));
    return EventCompare(a.event, b.event, column);
}

int FWIPv6Compare(const FWIPv6Row& a, const FWIPv6Row& b, int column)
{
    if (column == FW_COL_SOURCE)
        return std::strcmp(a.source, b.source);
    if (column == FW_COL_DESTINATION)
        return std::strcmp(a.destination, b.destination);
    return EventCompare(a.event, b.event, column);
}

// ---- the IPv4 twin --------------------------------------------------------------------------

const uint32_t FwWalkColumns[FW_WALK_COLUMNS] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// The entries must stay in the order of FwColumn, whose values the cell and compare functions use.
// There is one fewer than in the walk because limit flags and limit value share a cell.
const TableColumn FwColumns[FW_COL_COUNT] = {
    {IDS_FW_COL_INDEX, 20, LVCFMT_LEFT},       {IDS_FW_COL_TIME, 60, LVCFMT_LEFT},
    {IDS_FW_COL_SOURCE, 50, LVCFMT_LEFT},      {IDS_FW_COL_DESTINATION, 50, LVCFMT_LEFT},
    {IDS_FW_COL_PROTOCOL, 27, LVCFMT_LEFT},    {IDS_FW_COL_SOURCE_PORT, 30, LVCFMT_LEFT},
    {IDS_FW_COL_DESTINATION_PORT, 30, LVCFMT_LEFT}, {IDS_FW_COL_RULE, 40, LVCFMT_LEFT},
    {IDS_FW_COL_LIMIT, 44, LVCFMT_LEFT},       {IDS_FW_COL_ACTION, 99, LVCFMT_LEFT},
};

namespace {

bool SetColumn(void* row, uint32_t column, const char* text)
{
    // An unknown number is only traced; the value still counts as taken.
    if (!FwRowSetValue(static_cast<FwRow*>(row), static_cast<int>(column), text))
        XTRACE("SetDataCallback", "Unknown column index: %i!", static_cast<int>(column));
    return true;
}

void CellText(const void* row, int column, char* text, size_t size)
{
    FwCellText(*static_cast<const FwRow*>(row), column, text, size);
}

int RowImage(const void* row)
{
    return FwRowIcon(static_cast<const FwRow*>(row)->event.actionFlags);
}

int Compare(const void* a, const void* b, int column)
{
    return FwCompare(*static_cast<const FwRow*>(a), *static_cast<const FwRow*>(b), column);
}

}  // namespace

// The callbacks cast their untyped row to FwRow, so sizeof(FwRow) and all four callbacks have to
// change together. The initializers are positional and must follow the member order of TableKind.
const TableKind kFwKind = {
    PLUGIN_KIND_FIREWALL, "Fw", "zmfirewl.cpp", "SkyraFirewallPlugin", "firewall", nullptr, "FirewallLogWindow", 2,
    IDI_FW, IDM_FW, IDC_FW_LIST, IDS_FW_TITLE, 1, FwWalkColumns, FW_WALK_COLUMNS, FwColumns, FW_COL_COUNT,
    sizeof(FwRow), SetColumn, CellText, Compare, TABLE_SORT_TWO_STATE, TABLE_MISSING_COMPLETE, IDC_FW_REFRESH,
    false, IDC_FW_CLOSE, true, nullptr, nullptr, CPostedTableWnd::Make, 21700, 142, RowImage, false,
};

HWND xFwDevViewShow(const PluginOpenArgs& args)
{
    // This kind has no window without a device.
    return args.device ? CTableWnd::Show(kFwKind, args) : nullptr;
}

void xFwDevViewClose(HWND mainWindow, ObjDevice* device)
{
    CTableWnd::DevViewClose(kFwKind, mainWindow, device);
}

bool xFwDevViewRefresh(HWND mainWindow, ObjDevice* device)
{
    return CPostedTableWnd::PostRefresh(kFwKind, mainWindow, device);
}

void FwInstall()
{
    // Runs before the assignments below, so that these entries are the ones left in the record.
    xTableKindInstall<kFwKind>();
    PluginKindEntries& e = xPluginKind(PLUGIN_KIND_FIREWALL);
    e.open = xFwDevViewShow;
    // The null test comes first, so the link is looked up only for a real device.
    e.supported = [](ObjDevice* device) { return device && xPluginLinkFind(device, kFwKind.link) ? TRUE : FALSE; };
    e.refresh = [](HWND mainWindow, ObjDevice* device) { xFwDevViewRefresh(mainWindow, device); };
}
