// VPN connections view: the columns that each firmware has, the rows and their cells, and the
// window that asks the firmware version before it makes its columns and walks the table.
#include "views/zmvpn.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/common/ZmProcess.h"
#include "source/zmobjdev.h"
#include "source/zmsnmpdirect.h"
#include "source/zmvalue.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "util/utrace.h"
#include "views/zmpostedtable.h"
#include "views/zmvpn_res.h"

// Shows a device's VPN connections in a table whose columns depend on the firmware. Opening a
// window first starts a Get of the version text; the answer is turned into switches, and these
// into a level from 0 to 4 that selects walk columns, list columns, cell and compare functions.
// They are written into the window's own copy of the kind before the table starts, so windows of
// different firmware can be open side by side. Walk values then arrive by column number in a
// VpnRow, from which texts, icons and sort order are derived.
UTIL_TRACE_MODULE("zmvpn.cpp", "Skyra")

namespace {

// The first twelve are walked on any firmware. The rest are in the order in which versions brought
// them: 16 with 3.20, 10 with 5.00, 18 with 5.20 and 20 with 8.00, so that a longer prefix fits a
// newer firmware.
const uint32_t kWalkColumns[VPN_WALK_COLUMNS_MAX] = {1, 2, 21, 4, 5, 6, 7, 8, 9, 11, 12, 13, 16, 10, 18, 20};

// Codes of the last-error texts 6501, 6502, ... in that order.
const int32_t kLastErrors[] = {
    4353, 4609, 4354, 4610, 4355, 4611, 4356, 4612, 4357, 4613, 4358, 4614, 4871, 4360,
    4361, 4369, 4370, 4371, 4372, 4373, 4374, 4375, 4385, 4386, 4387, 4388, 4389, 4390,
    4391, 4904, 8705, 8706, 8451, 8707, 8708, 8709, 8710, 8711, 8712, 8713, 8458, 8714,
    8715, 8716, 8461, 8717, 8703, 8959, 8702, 8958, 12801, 12546, 12802, 12803,
};
// This checks the number alone. The order must be kept by hand, because a code's position selects
// its text.
static_assert(sizeof kLastErrors / sizeof kLastErrors[0] == 54, "54 last-error texts");

void Text(unsigned id, char* out, size_t size)
{
    // Id 0 means no text and leaves the buffer empty.
    out[0] = 0;
    if (id)
        xUtilLoadString(g_skyra.instance, id, out, static_cast<int>(size));
}

// "%s (%d bit)" of an algorithm.
void AlgorithmText(const char* name, int32_t bits, char* out, size_t size)
{
    char format[64];
    Text(IDS_VPN_ALGORITHM, format, sizeof format);
    std::snprintf(out, size, format, name, static_cast<int>(bits));
}

template <class T>
int Order(T a, T b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The gateway as an IPv4 number in host order; 0 for an empty or invalid text.
uint32_t GatewayNumber(const char* text)
{
    uint32_t address = xDlgInetAddr(text);
    // The error value is also the number of the broadcast address, so the text decides which of
    // the two it is.
    if (address == 0xFFFFFFFFu && std::strcmp(text, "255.255.255.255") != 0)
        return 0;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | b[3];
}

int CompareAlgorithm(const char* a, int32_t aBits, const char* b, int32_t bBits)
{
    // The formatted cell texts are compared, so rows sort as they read: by name, then by the
    // digits of the bit count as characters.
    char left[128], right[128];
    AlgorithmText(a, aBits, left, sizeof left);
    AlgorithmText(b, bBits, right, sizeof right);
    return std::strcmp(left, right);
}

}  // namespace

void VpnFirmwareFlags(const char* version, VpnFirmware* firmware)
{
    // The required version is the first argument, so a result of 0 or less means the device has it
    // or a newer one. With "5.10" the switches for 3.20, 3.30 and 5.00 are set, those for 5.20 and
    // 8.00 are not.
    auto atLeast = [version](const char* from) -> BYTE { return xVersionCompare(from, version) <= 0; };
    firmware->from320 = atLeast("3.20");
    firmware->from330 = atLeast("3.30");
    firmware->from500 = atLeast("5.00");
    firmware->from520 = atLeast("5.20");
    firmware->from800 = atLeast("8.00");
}

int VpnWalkColumns(const VpnFirmware& firmware, uint32_t* columns)
{
    // Version 3.30 is left out of the sum because it moves the table and adds no column.
    int n = 12 + (firmware.from320 ? 1 : 0) + (firmware.from500 ? 1 : 0) + (firmware.from520 ? 1 : 0) +
            (firmware.from800 ? 1 : 0);
    // Copies a prefix, which is right only while the switches are cumulative. Firmware 5.10 gives
    // 12 + 1 + 1 = 14 columns, ending with 16 and 10. The target needs room for
    // VPN_WALK_COLUMNS_MAX numbers.
    std::memcpy(columns, kWalkColumns, n * sizeof columns[0]);
    return n;
}

int VpnListColumns(const VpnFirmware& firmware, VpnColumn* columns)
{
    int n = 0;
    for (int c = 0; c < VPN_COL_COUNT; ++c) {
        // Unlike the walk, the list loses columns from its middle, so an index in the list is not
        // a VpnColumn value. Firmware 5.10 keeps 10 of the 12, without NAT and SSL; from
        // compression on, the index is one lower than the enum value.
        if ((c == VPN_COL_LAST_ERROR && !firmware.from320) || (c == VPN_COL_NAT && !firmware.from520) ||
            (c == VPN_COL_COMPRESSION && !firmware.from500) || (c == VPN_COL_SSL && !firmware.from800))
            continue;
        columns[n++] = static_cast<VpnColumn>(c);
    }
    return n;
}

int VpnTableEntry(const VpnFirmware& firmware)
{
    // The one place where the 3.30 switch has an effect.
    return firmware.from330 ? 2 : 1;
}

void VpnRowSetValue(VpnRow* row, uint32_t column, const char* text)
{
    // Decimal only; a text that does not start with a number gives 0.
    auto number = [text]() { return static_cast<int32_t>(std::atoi(text)); };
    switch (column) {
    case 1: xUtilStrCpySafe(row->name, sizeof row->name, text); break;
    case 2: xUtilStrCpySafe(row->connection, sizeof row->connection, text); break;
    case 4: xUtilStrCpySafe(row->encryption, sizeof row->encryption, text); break;
    case 5: row->encryptionBits = number(); break;
    case 6: xUtilStrCpySafe(row->hash, sizeof row->hash, text); break;
    case 7: row->hashBits = number(); break;
    case 8: xUtilStrCpySafe(row->hmac, sizeof row->hmac, text); break;
    case 9: row->hmacBits = number(); break;
    case 10: xUtilStrCpySafe(row->compression, sizeof row->compression, text); break;
    case 11: row->state = number(); break;
    case 12: row->state2 = number(); break;
    // Base 0 also takes hexadecimal and octal texts: "0x1E" gives 30 seconds, as "30" does.
    case 13: row->shortHold = static_cast<int32_t>(std::strtol(text, nullptr, 0)); break;
    case 16: row->lastError = number(); break;
    case 18: row->nat = number(); break;
    case 20: row->ssl = static_cast<int32_t>(std::strtol(text, nullptr, 0)); break;
    case 21: xUtilStrCpySafe(row->gateway, sizeof row->gateway, text); break;
    // Columns without a field are ignored.
    default: break;
    }
}

unsigned VpnStateTextId(int32_t state)
{
    switch (state) {
    case 2: return IDS_VPN_STATE_NOT_CONNECTED;
    case 4: return IDS_VPN_STATE_OUTGOING;
    case 5: return IDS_VPN_STATE_INCOMING;
    case 6: return IDS_VPN_STATE_NEGOTIATION;
    case 7: return IDS_VPN_STATE_CONNECTED;
    case 8: return IDS_VPN_STATE_DISCONNECTING;
    default: return 0;
    }
}

unsigned VpnNatTextId(int32_t nat)
{
    // The four NAT string ids must stay consecutive, starting at IDS_VPN_NAT_NONE; a value of 2
    // takes the third.
    return nat >= 0 && nat <= 3 ? IDS_VPN_NAT_NONE + static_cast<unsigned>(nat) : 0;
}

unsigned VpnLastErrorTextId(int32_t code)
{
    for (size_t i = 0; i < sizeof kLastErrors / sizeof kLastErrors[0]; ++i) {
        // The position is the offset from the first id: 4354 is the third code and gives
        // IDS_VPN_ERROR_FIRST + 2. A code that is not in the table, such as 0, gets no text.
        if (kLastErrors[i] == code)
            return IDS_VPN_ERROR_FIRST + static_cast<unsigned>(i);
    }
    return 0;
}

int VpnRowIcon(const VpnRow& row)
{
    // Negative codes do not count as errors here.
    bool error = row.lastError > 0;
    bool second = row.state2 != 0;
    switch (row.state) {
    case 2: return error ? 43 : 42;
    case 4: return error ? 43 : 25;
    case 5: return error ? 43 : 26;
    case 6:
    // Negotiating and disconnecting rows have no direction in their state, so state2 selects
    // between the images used for outgoing (25) and incoming (26).
    case 8: return error ? 43 : (second ? 25 : 26);
    // A connected row has its own error image, 41 instead of 43, and state2 selects between 27 and
    // 28 when there is no error.
    case 7: return error ? 41 : (second ? 27 : 28);
    // An unknown state ignores the last error and shows one of the two direction images.
    default: return second ? 25 : 26;
    }
}

void VpnCellText(const VpnRow& row, VpnColumn column, char* out, size_t size)
{
    // Set first, so an unknown column leaves an empty cell.
    out[0] = 0;
    char format[64];
    switch (column) {
    case VPN_COL_NAME: xUtilStrCpySafe(out, size, row.name); break;
    case VPN_COL_STATE: Text(VpnStateTextId(row.state), out, size); break;
    case VPN_COL_LAST_ERROR: Text(VpnLastErrorTextId(row.lastError), out, size); break;
    case VPN_COL_SHORT_HOLD:
        Text(IDS_VPN_SECONDS, format, sizeof format);
        std::snprintf(out, size, format, static_cast<int>(row.shortHold));
        break;
    case VPN_COL_CONNECTION: xUtilStrCpySafe(out, size, row.connection); break;
    case VPN_COL_GATEWAY: xUtilStrCpySafe(out, size, row.gateway); break;
    case VPN_COL_NAT: Text(VpnNatTextId(row.nat), out, size); break;
    case VPN_COL_ENCRYPTION: AlgorithmText(row.encryption, row.encryptionBits, out, size); break;
    case VPN_COL_HASH: AlgorithmText(row.hash, row.hashBits, out, size); break;
    case VPN_COL_HMAC: AlgorithmText(row.hmac, row.hmacBits, out, size); break;
    case VPN_COL_COMPRESSION: xUtilStrCpySafe(out, size, row.compression); break;
    // Values other than 0 and 1 lead to id 0 and an empty cell.
    case VPN_COL_SSL: Text(row.ssl == 0 ? IDS_VPN_SSL_NO : (row.ssl == 1 ? IDS_VPN_SSL_YES : 0), out, size); break;
    default: break;
    }
}

int VpnCompare(const VpnRow& a, const VpnRow& b, VpnColumn column)
{
    switch (column) {
    case VPN_COL_NAME: return std::strcmp(a.name, b.name);
    case VPN_COL_STATE: return Order(a.state, b.state);
    case VPN_COL_LAST_ERROR: return Order(a.lastError, b.lastError);
    case VPN_COL_SHORT_HOLD: return Order(a.shortHold, b.shortHold);
    case VPN_COL_CONNECTION: return std::strcmp(a.connection, b.connection);
    // Missing or invalid gateways count as 0 and come first in ascending order.
    case VPN_COL_GATEWAY: return Order(GatewayNumber(a.gateway), GatewayNumber(b.gateway));
    case VPN_COL_NAT: return Order(a.nat, b.nat);
    case VPN_COL_ENCRYPTION: return CompareAlgorithm(a.encryption, a.encryptionBits, b.encryption, b.encryptionBits);
    case VPN_COL_HASH: return CompareAlgorithm(a.hash, a.hashBits, b.hash, b.hashBits);
    case VPN_COL_HMAC: return CompareAlgorithm(a.hmac, a.hmacBits, b.hmac, b.hmacBits);
    case VPN_COL_COMPRESSION: return std::strcmp(a.compression, b.compression);
    default: return 0;
    }
}

// ---- the window -----------------------------------------------------------------------------

namespace {

// Indexed by VpnColumn, so the entries must stay in the order of the enum.
const TableColumn kAllColumns[VPN_COL_COUNT] = {
    {IDS_VPN_COL_NAME, 60, LVCFMT_LEFT},        {IDS_VPN_COL_STATE, 50, LVCFMT_LEFT},
    {IDS_VPN_COL_LAST_ERROR, 50, LVCFMT_LEFT},  {IDS_VPN_COL_SHORT_HOLD, 50, LVCFMT_LEFT},
    {IDS_VPN_COL_CONNECTION, 50, LVCFMT_LEFT},  {IDS_VPN_COL_GATEWAY, 65, LVCFMT_LEFT},
    {IDS_VPN_COL_NAT, 45, LVCFMT_LEFT},         {IDS_VPN_COL_ENCRYPTION, 65, LVCFMT_LEFT},
    {IDS_VPN_COL_HASH, 65, LVCFMT_LEFT},        {IDS_VPN_COL_HMAC, 65, LVCFMT_LEFT},
    {IDS_VPN_COL_COMPRESSION, 70, LVCFMT_LEFT}, {IDS_VPN_COL_SSL, 65, LVCFMT_LEFT},
};

// The switches are cumulative: level n has the first n of 3.20, 5.00, 5.20 and 8.00.
constexpr int kLevels = 5;

VpnFirmware FirmwareOfLevel(int level)
{
    // The 3.30 switch stays 0, which is harmless here because the list columns do not depend on
    // it.
    VpnFirmware f = {};
    f.from320 = level >= 1;
    f.from500 = level >= 2;
    f.from520 = level >= 3;
    f.from800 = level >= 4;
    return f;
}

int LevelOf(const VpnFirmware& f)
{
    // Counting the switches gives back the level because they are cumulative: firmware 5.10 has
    // two of the four set and is level 2. The result lies between 0 and 4 and can index the tables
    // of kLevels entries.
    return (f.from320 ? 1 : 0) + (f.from500 ? 1 : 0) + (f.from520 ? 1 : 0) + (f.from800 ? 1 : 0);
}

// The list columns of each level and their descriptions.
struct LevelColumns {
    // Translates a list index into the column it shows at this level.
    VpnColumn columns[VPN_COL_COUNT];
    TableColumn described[VPN_COL_COUNT];
    int count;
};

const LevelColumns& ColumnsOfLevel(int level)
{
    // Built for all levels on the first call and kept for the life of the program, since window
    // kinds point into it. The level is not checked and must be below kLevels.
    static LevelColumns levels[kLevels];
    static bool made = false;
    if (!made) {
        for (int l = 0; l < kLevels; ++l) {
            levels[l].count = VpnListColumns(FirmwareOfLevel(l), levels[l].columns);
            for (int c = 0; c < levels[l].count; ++c)
                levels[l].described[c] = kAllColumns[levels[l].columns[c]];
        }
        made = true;
    }
    return levels[level];
}

// The table passes a row and a list index but no window, so the level is fixed in the function
// itself. Each level thus has its own cell function, and an index outside its columns gives an
// empty text.
template <int L>
void CellOfLevel(const void* row, int column, char* text, size_t size)
{
    const LevelColumns& level = ColumnsOfLevel(L);
    text[0] = 0;
    if (column >= 0 && column < level.count)
        VpnCellText(*static_cast<const VpnRow*>(row), level.columns[column], text, size);
}

// The same scheme for sorting; an index outside the level's columns makes the rows equal.
template <int L>
int CompareOfLevel(const void* a, const void* b, int column)
{
    const LevelColumns& level = ColumnsOfLevel(L);
    if (column < 0 || column >= level.count)
        return 0;
    return VpnCompare(*static_cast<const VpnRow*>(a), *static_cast<const VpnRow*>(b), level.columns[column]);
}

// Both tables are indexed by level and must have their instances in ascending order.
void (*const kCells[kLevels])(const void*, int, char*, size_t) = {CellOfLevel<0>, CellOfLevel<1>, CellOfLevel<2>,
                                                                     CellOfLevel<3>, CellOfLevel<4>};
int (*const kCompares[kLevels])(const void*, const void*, int) = {CompareOfLevel<0>, CompareOfLevel<1>,
                                                                   CompareOfLevel<2>, CompareOfLevel<3>,
                                                                   CompareOfLevel<4>};

bool SetColumn(void* row, uint32_t column, const char* text)
{
    VpnRowSetValue(static_cast<VpnRow*>(row), column, text);
    return true;
}

int RowImage(const void* row)
{
    return VpnRowIcon(*static_cast<const VpnRow*>(row));
}

// The firmware entry of the link.
constexpr int kFirmwareEntry = 3;

// Each window has a description of its own, completed by the firmware's answer.
struct VpnOwnKind {
    // Kept in a base class because bases are constructed before members: the copy has to exist
    // when the table window's constructor receives it.
    TableKind own;
};

// The show byte of the window being made.
BYTE* g_showFlag = &PluginShowFlag;

// The order of the bases matters: VpnOwnKind comes first so that own is filled before
// CPostedTableWnd is constructed with it.
class CVpnWnd : private VpnOwnKind, public CPostedTableWnd {
public:
    CVpnWnd(const TableKind& kind, const WndCreateInfo& create, const char* filePath)
        : VpnOwnKind{kind}, CPostedTableWnd(own, create, filePath), m_showFlag(g_showFlag),
          m_headerSubclass(this, &CVpnWnd::OnListMessage)
    {
    }
    static CTableWnd* Make(const TableKind& kind, const WndCreateInfo& create, const char* filePath)
    {
        return new CVpnWnd(kind, create, filePath);
    }

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_VPN_FIRMWARE)
                return OnMsg_FirmwareKnown();
            break;
        // The subclass is removed here, while the list still exists, and the message then goes on
        // to the base class.
        case WM_DESTROY: m_headerSubclass.Detach(); break;
        default: break;
        }
        return CPostedTableWnd::OnMessage(msg, wParam, lParam);
    }
    // VpnFirmwareQuery: a Get of the firmware entry; its end posts IDC_VPN_FIRMWARE.
    bool OnDeferredStart() override
    {
        // A header control sends its notifications to its parent, the list view, so the list has
        // to be subclassed for this window to see them.
        m_headerSubclass.Attach(ListView());
        // The Get ends after this call has returned, so the version goes into a member buffer and
        // not a local one.
        StartTextGet(kFirmwareEntry, m_firmware, sizeof m_firmware, IDC_VPN_FIRMWARE);
        return true;
    }

private:
    LRESULT OnMsg_FirmwareKnown()
    {
        // A cancelled window must not start its table, and a second answer must not change the
        // kind of a table that already runs.
        if (Record().cancel || m_started)
            return 0;
        m_started = true;
        VpnFirmwareFlags(m_firmware, &m_flags);
        const int level = LevelOf(m_flags);
        const LevelColumns& columns = ColumnsOfLevel(level);
        own.walkColumnCount = VpnWalkColumns(m_flags, m_walk);
        // The kind stores a pointer, so the numbers live in a member as long as the window does.
        own.walkColumns = m_walk;
        own.tableEntry = VpnTableEntry(m_flags);
        own.columns = columns.described;
        own.columnCount = columns.count;
        // Cell and compare functions must come from the same level as the columns, or an index
        // would lead to the wrong field.
        own.cellText = kCells[level];
        own.compare = kCompares[level];
        // The show byte is read now and not at opening, so it must stay valid until the firmware
        // has answered.
        StartTable(*m_showFlag);
        return 0;
    }

    // The list's header reports changed widths: the window state follows.
    LRESULT OnListMessage(UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == WM_NOTIFY) {
            const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
            // Width changes before the table starts are not stored. Both codes are tested because
            // the header may send the ANSI or the Unicode one.
            if (m_started && header && (header->code == HDN_ITEMCHANGEDA || header->code == HDN_ITEMCHANGEDW))
                PostMessageA(Hwnd(), WM_APP_STOREVIEW, 0, 0);
        }
        // The list view still gets each message, the header's included.
        return m_headerSubclass.Default(msg, wParam, lParam);
    }

    BYTE* m_showFlag;
    char m_firmware[256] = "";
    VpnFirmware m_flags = {};
    uint32_t m_walk[VPN_WALK_COLUMNS_MAX] = {};
    bool m_started = false;
    CWndSubclassOf<CVpnWnd> m_headerSubclass;
};

}  // namespace

// Walk, columns and functions are starting values for the lowest level. Each window replaces them
// in its own copy, and this shared record stays unchanged.
const TableKind kVpnKind = {
    PLUGIN_KIND_VPN, "Vpn", "zmvpn.cpp", "SkyraVpnPlugin", "vpn", nullptr, "VpnConnectionsWindow", 3, IDI_VPN,
    IDM_VPN, IDC_VPN_LIST, IDS_VPN_TITLE, 1, kWalkColumns, 12, kAllColumns, 0, sizeof(VpnRow), SetColumn,
    CellOfLevel<0>, CompareOfLevel<0>, TABLE_SORT_THREE_STATE, TABLE_MISSING_COMPLETE, IDC_VPN_REFRESH, false,
    IDC_VPN_CLOSE, true, nullptr, nullptr, CVpnWnd::Make, 21700, 142, RowImage, true,
};

HWND xVpnDevViewShow(const PluginOpenArgs& args)
{
    if (!args.device)
        return nullptr;
    BYTE* showFlag = args.showFlag ? args.showFlag : &PluginShowFlag;
    HWND open = xPluginWindowList(kVpnKind.kind).FindWindowA(args.mainWindow, nullptr, args.device);
    // With the flag clear, an existing window is returned as it is and not brought forward.
    if (open && !*showFlag)
        return open;
    // Make has no parameter for the show byte, so it reaches the constructor through this
    // variable, which is set just for the duration of Show and then goes back to the common flag.
    g_showFlag = showFlag;
    HWND window = CTableWnd::Show(kVpnKind, args);
    g_showFlag = &PluginShowFlag;
    return window;
}

void xVpnDevViewClose(HWND mainWindow, ObjDevice* device)
{
    CTableWnd::DevViewClose(kVpnKind, mainWindow, device);
}

bool xVpnDevViewRefresh(HWND mainWindow, ObjDevice* device)
{
    return CPostedTableWnd::PostRefresh(kVpnKind, mainWindow, device);
}

void VpnInstall()
{
    // The generic install comes first, so that the three entries set below are the ones that
    // remain.
    xTableKindInstall<kVpnKind>();
    PluginKindEntries& e = xPluginKind(PLUGIN_KIND_VPN);
    e.open = xVpnDevViewShow;
    // A null device is answered with FALSE before its links are searched.
    e.supported = [](ObjDevice* device) { return device && xPluginLinkFind(device, kVpnKind.link) ? TRUE : FALSE; };
    e.refresh = [](HWND mainWindow, ObjDevice* device) { xVpnDevViewRefresh(mainWindow, device); };
}
