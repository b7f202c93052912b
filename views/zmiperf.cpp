// iPerf views of UDP and TCP results: the rows described field by field (walk values, cells,
// order, result-file lines) and the two kinds of window.
#include "views/zmiperf.h"

#include <commctrl.h>
#include <commdlg.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/common/ZmProcess.h"
#include "source/zmvalue.h"
#include "util/uresource.h"
#include "source/zmobjdev.h"
#include "util/ustring.h"
#include "util/utrace.h"
#include "views/zmiperf_res.h"
#include "views/zmtypedtable.h"

// Describes each iPerf result row as a table of fields and derives everything else from it:
// storing walk values, cell texts, sort order, result-file lines, list columns and walk columns.
// SetField is the common entry for values, reached from the walk through iPerfRowSetValue and from
// a saved file through iPerfRowRead. Small templates bind these functions to UDP or TCP for the
// two TableKind records. iPerfInstall registers both under one dispatcher kind, so its entries act
// on the windows of both.
UTIL_TRACE_MODULE("zmiperf.cpp", "Skyra")

namespace {

// Takes offset and size from the member itself, so a changed row struct needs no edit here. The
// null pointer is never followed, because sizeof does not evaluate its operand. The type is given
// by hand and must match the member's width.
#define IPERF_FIELD(Row, member, walk, header, width, type) \
    {walk, header, width, type, offsetof(Row, member), sizeof(static_cast<Row*>(nullptr)->member)}

// Both rows begin with these ten fields, so list columns 0 to 9 mean the same in either window.
// The walk numbers 6 and 8 are left out.
#define IPERF_COMMON_FIELDS(Row)                                                                \
    IPERF_FIELD(Row, common.index, 1, IDS_IPERF_COL_INDEX, 42, IPERF_INT),                      \
    IPERF_FIELD(Row, common.localIp, 2, IDS_IPERF_COL_LOCAL_IP, 63, IPERF_TEXT),                \
    IPERF_FIELD(Row, common.remoteIp, 3, IDS_IPERF_COL_REMOTE_IP, 61, IPERF_TEXT),              \
    IPERF_FIELD(Row, common.mode, 4, IDS_IPERF_COL_MODE, 40, IPERF_MODE),                       \
    IPERF_FIELD(Row, common.connections, 5, IDS_IPERF_COL_CONNECTIONS, 42, IPERF_U32),          \
    IPERF_FIELD(Row, common.serverStart, 7, IDS_IPERF_COL_SERVER_START, 75, IPERF_TIME),        \
    IPERF_FIELD(Row, common.serverEnd, 9, IDS_IPERF_COL_SERVER_END, 76, IPERF_TIME),            \
    IPERF_FIELD(Row, common.duration, 10, IDS_IPERF_COL_DURATION, 90, IPERF_U32),               \
    IPERF_FIELD(Row, common.data, 11, IDS_IPERF_COL_DATA, 59, IPERF_U64),                       \
    IPERF_FIELD(Row, common.bandwidth, 12, IDS_IPERF_COL_BANDWIDTH, 52, IPERF_U32)

// A field's position is its list column and its place in a file line, while the walk number only
// serves to find it when a value arrives: packets is at position 10 but has walk number 13. Moving
// an entry therefore also changes the file format.
constexpr iPerfField kUdpFields[] = {
    IPERF_COMMON_FIELDS(iPerfUDPRow),
    IPERF_FIELD(iPerfUDPRow, packets, 13, IDS_IPERF_COL_PACKETS, 52, IPERF_U32),
    IPERF_FIELD(iPerfUDPRow, lost, 14, IDS_IPERF_COL_LOST, 52, IPERF_U32),
    IPERF_FIELD(iPerfUDPRow, outOfOrder, 15, IDS_IPERF_COL_OUT_OF_ORDER, 52, IPERF_U32),
    IPERF_FIELD(iPerfUDPRow, jitter, 16, IDS_IPERF_COL_JITTER, 52, IPERF_U32),
    IPERF_FIELD(iPerfUDPRow, error, 17, IDS_IPERF_COL_ERROR, 52, IPERF_TEXT),
    IPERF_FIELD(iPerfUDPRow, clientStart, 19, IDS_IPERF_COL_CLIENT_START, 52, IPERF_TIME),
    IPERF_FIELD(iPerfUDPRow, clientEnd, 21, IDS_IPERF_COL_CLIENT_END, 52, IPERF_TIME),
    IPERF_FIELD(iPerfUDPRow, clientDuration, 22, IDS_IPERF_COL_DURATION, 52, IPERF_U32),
    IPERF_FIELD(iPerfUDPRow, clientData, 23, IDS_IPERF_COL_DATA, 52, IPERF_U64),
    IPERF_FIELD(iPerfUDPRow, clientBandwidth, 24, IDS_IPERF_COL_BANDWIDTH, 52, IPERF_U32),
    IPERF_FIELD(iPerfUDPRow, clientPackets, 25, IDS_IPERF_COL_PACKETS, 52, IPERF_U32),
    IPERF_FIELD(iPerfUDPRow, clientError, 26, IDS_IPERF_COL_ERROR, 52, IPERF_TEXT),
    IPERF_FIELD(iPerfUDPRow, remoteDuration, 27, IDS_IPERF_COL_REMOTE_DURATION, 52, IPERF_U32),
    IPERF_FIELD(iPerfUDPRow, remoteData, 28, IDS_IPERF_COL_REMOTE_DATA, 52, IPERF_U64),
    IPERF_FIELD(iPerfUDPRow, remoteBandwidth, 29, IDS_IPERF_COL_REMOTE_BANDWIDTH, 52, IPERF_U32),
    IPERF_FIELD(iPerfUDPRow, remotePackets, 30, IDS_IPERF_COL_REMOTE_PACKETS, 52, IPERF_U32),
    IPERF_FIELD(iPerfUDPRow, remoteLost, 31, IDS_IPERF_COL_REMOTE_LOST, 52, IPERF_U32),
    IPERF_FIELD(iPerfUDPRow, remoteOutOfOrder, 32, IDS_IPERF_COL_REMOTE_OUT_OF_ORDER, 52, IPERF_U32),
    IPERF_FIELD(iPerfUDPRow, remoteJitter, 33, IDS_IPERF_COL_REMOTE_JITTER, 52, IPERF_U32),
};

// From 13 on the walk numbers differ from the UDP table: 13 is the error text here and the packet
// count there.
constexpr iPerfField kTcpFields[] = {
    IPERF_COMMON_FIELDS(iPerfTCPRow),
    IPERF_FIELD(iPerfTCPRow, error, 13, IDS_IPERF_COL_ERROR, 52, IPERF_TEXT),
    IPERF_FIELD(iPerfTCPRow, clientStart, 15, IDS_IPERF_COL_CLIENT_START, 52, IPERF_TIME),
    IPERF_FIELD(iPerfTCPRow, clientEnd, 17, IDS_IPERF_COL_CLIENT_END, 52, IPERF_TIME),
    IPERF_FIELD(iPerfTCPRow, clientDuration, 18, IDS_IPERF_COL_DURATION, 52, IPERF_U32),
    IPERF_FIELD(iPerfTCPRow, clientData, 19, IDS_IPERF_COL_DATA, 52, IPERF_U64),
    IPERF_FIELD(iPerfTCPRow, clientBandwidth, 20, IDS_IPERF_COL_BANDWIDTH, 52, IPERF_U32),
    IPERF_FIELD(iPerfTCPRow, clientError, 21, IDS_IPERF_COL_ERROR, 52, IPERF_TEXT),
};

// The layouts below repeat these counts by hand, and the loops over the fields rely on them; a
// field added without adjusting them stops the build.
static_assert(sizeof kUdpFields / sizeof kUdpFields[0] == 29, "29 UDP fields");
static_assert(sizeof kTcpFields / sizeof kTcpFields[0] == 17, "17 TCP fields");

const iPerfLayout kUdp = {kUdpFields, 29, sizeof(iPerfUDPRow), 28, "SkyraiPerfUDPFile", "iperfudp"};
const iPerfLayout kTcp = {kTcpFields, 17, sizeof(iPerfTCPRow), 16, "SkyraiPerfTCPFile", "iperftcp"};

// Copies bytes instead of casting the address, which avoids alignment and aliasing trouble. T must
// be as wide as the member.
template <class T>
T Get(const void* row, const iPerfField& f)
{
    T value;
    std::memcpy(&value, static_cast<const char*>(row) + f.offset, sizeof value);
    return value;
}

// A T wider than the member would overwrite the field behind it, which is why SetField names T
// explicitly.
template <class T>
void Put(void* row, const iPerfField& f, T value)
{
    std::memcpy(static_cast<char*>(row) + f.offset, &value, sizeof value);
}

const char* TextOf(const void* row, const iPerfField& f)
{
    return static_cast<const char*>(row) + f.offset;
}

// Stores a text value by the field's type.
void SetField(void* row, const iPerfField& f, const char* text)
{
    // Numbers are read in base 10 and text without digits becomes 0. A time is stored as its plain
    // number and only formatted for display.
    switch (f.type) {
    case IPERF_INT:
    case IPERF_MODE: Put<int32_t>(row, f, std::atoi(text)); break;
    case IPERF_U32: Put<uint32_t>(row, f, static_cast<uint32_t>(std::strtoul(text, nullptr, 10))); break;
    case IPERF_U64:
    case IPERF_TIME: Put<uint64_t>(row, f, _strtoui64(text, nullptr, 10)); break;
    case IPERF_TEXT: xUtilStrCpySafe(static_cast<char*>(row) + f.offset, f.size, text); break;
    }
}

// Puts the larger value first: 5 against 3 gives -1.
template <class T>
int Descending(T a, T b)
{
    return a > b ? -1 : (a < b ? 1 : 0);
}

}  // namespace

const iPerfLayout& iPerfLayoutOf(iPerfKind kind)
{
    return kind == IPERF_UDP ? kUdp : kTcp;
}

bool iPerfRowSetValue(const iPerfLayout& layout, void* row, uint32_t walkColumn, const char* text)
{
    // Searches by walk number, since those have gaps; an unknown number leaves the row untouched.
    for (int i = 0; i < layout.count; ++i) {
        if (layout.fields[i].walkColumn == walkColumn) {
            SetField(row, layout.fields[i], text);
            return true;
        }
    }
    return false;
}

void iPerfModeText(int32_t mode, char* out, size_t size)
{
    // Relies on the string ids of modes 1 to 9 following IDS_IPERF_MODE_UNKNOWN without a gap:
    // mode 3 loads that id plus 3, while 0 or 12 loads the unknown text.
    unsigned id = IDS_IPERF_MODE_UNKNOWN + (mode >= 1 && mode <= 9 ? static_cast<unsigned>(mode) : 0);
    xUtilLoadString(g_skyra.instance, id, out, static_cast<int>(size));
}

void iPerfCellText(const iPerfLayout& layout, const void* row, int field, char* out, size_t size)
{
    // A column outside the layout gives an empty cell.
    out[0] = 0;
    if (field < 0 || field >= layout.count)
        return;
    const iPerfField& f = layout.fields[field];
    switch (f.type) {
    case IPERF_INT: std::snprintf(out, size, "%d", static_cast<int>(Get<int32_t>(row, f))); break;
    case IPERF_MODE: iPerfModeText(Get<int32_t>(row, f), out, size); break;
    case IPERF_U32: std::snprintf(out, size, "%u", Get<uint32_t>(row, f)); break;
    case IPERF_U64:
        std::snprintf(out, size, "%llu", static_cast<unsigned long long>(Get<uint64_t>(row, f)));
        break;
    case IPERF_TIME: xDlgGetDateTimeFormat(Get<uint64_t>(row, f), out, size, true, true, false); break;
    case IPERF_TEXT: xUtilStrCpySafe(out, size, TextOf(row, f)); break;
    }
}

int iPerfCompare(const iPerfLayout& layout, const void* a, const void* b, int field)
{
    if (field < 0 || field >= layout.count)
        return 0;
    const iPerfField& f = layout.fields[field];
    switch (f.type) {
    case IPERF_INT:
    case IPERF_MODE: return Descending(Get<int32_t>(a, f), Get<int32_t>(b, f));
    case IPERF_U32: return Descending(Get<uint32_t>(a, f), Get<uint32_t>(b, f));
    case IPERF_U64:
    case IPERF_TIME: return Descending(Get<uint64_t>(a, f), Get<uint64_t>(b, f));
    // Texts sort ascending, unlike the numbers and times above.
    case IPERF_TEXT: return std::strcmp(TextOf(a, f), TextOf(b, f));
    }
    return 0;
}

// Builds one file line of quoted fields with semicolons between them, so that values 1 and 7 at
// the start give "1";"7"; and so on. On false, out may hold the beginning of a line and must not
// be used.
bool iPerfRowFormat(const iPerfLayout& layout, const void* row, char* out, size_t size)
{
    size_t used = 0;
    for (int i = 0; i < layout.count; ++i) {
        const iPerfField& f = layout.fields[i];
        const char* separator = i + 1 < layout.count ? ";" : "\n";
        int n = 0;
        switch (f.type) {
        // The mode is saved as its number and not as its text, so a file does not depend on the
        // language of the user interface.
        case IPERF_INT:
        case IPERF_MODE:
        case IPERF_U32:
            n = std::snprintf(out + used, size - used, "\"%u\"%s", Get<uint32_t>(row, f), separator);
            break;
        case IPERF_U64:
        case IPERF_TIME:
            n = std::snprintf(out + used, size - used, "\"%lld\"%s", static_cast<long long>(Get<uint64_t>(row, f)),
                              separator);
            break;
        case IPERF_TEXT: n = std::snprintf(out + used, size - used, "\"%s\"%s", TextOf(row, f), separator); break;
        }
        // snprintf returns the length it would have needed. With 10 bytes left, a result of 10
        // already means that the last character was lost to the terminator. Failing here also
        // keeps used below size, so that size - used cannot wrap in the next round.
        if (n < 0 || static_cast<size_t>(n) >= size - used)
            return false;
        used += static_cast<size_t>(n);
    }
    return true;
}

void iPerfRowRead(const iPerfLayout& layout, void* row, char** fields, int count)
{
    // Fields are matched by position, as iPerfRowFormat wrote them. Surplus ones are ignored, and
    // missing ones leave their members as they were.
    for (int i = 0; i < count && i < layout.count; ++i) {
        char* field = fields[i];
        size_t length = std::strlen(field);
        // without its quotes
        if (length >= 2) {
            // Cuts the first and last character in the caller's buffer without looking at them:
            // "12" with its quotes has length 4, so index 3 becomes the terminator and the text
            // starts at index 1.
            field[length - 1] = 0;
            ++field;
        } else {
            // Too short to hold two quotes, so it is read as empty text, which stores 0 in a
            // number.
            field += length;
        }
        SetField(row, layout.fields[i], field);
    }
}

// ---- the windows ----------------------------------------------------------------------------

namespace {

// Builds the list columns from the field table at compile time, so column i is field i, as
// iPerfCellText and iPerfCompare expect.
template <size_t N>
constexpr std::array<TableColumn, N> ColumnsOf(const iPerfField (&fields)[N])
{
    std::array<TableColumn, N> columns = {};
    for (size_t i = 0; i < N; ++i)
        columns[i] = TableColumn{fields[i].header, fields[i].width, LVCFMT_LEFT};
    return columns;
}

// Collects the walk numbers in field order, gaps included, so the walk asks only for columns that
// have a field.
template <size_t N>
constexpr std::array<uint32_t, N> WalkOf(const iPerfField (&fields)[N])
{
    std::array<uint32_t, N> walk = {};
    for (size_t i = 0; i < N; ++i)
        walk[i] = fields[i].walkColumn;
    return walk;
}

// These arrays live as long as the program, which the kinds below need because they keep only
// pointers to the data.
constexpr auto kUdpColumns = ColumnsOf(kUdpFields);
constexpr auto kTcpColumns = ColumnsOf(kTcpFields);
constexpr auto kUdpWalk = WalkOf(kUdpFields);
constexpr auto kTcpWalk = WalkOf(kTcpFields);

// The callbacks are plain function pointers that receive no layout, so the template argument
// supplies it. The row passed in must be of the same kind K.
template <iPerfKind K>
bool SetColumn(void* row, uint32_t column, const char* text)
{
    return iPerfRowSetValue(iPerfLayoutOf(K), row, column, text);
}

template <iPerfKind K>
void CellText(const void* row, int column, char* text, size_t size)
{
    iPerfCellText(iPerfLayoutOf(K), row, column, text, size);
}

template <iPerfKind K>
int Compare(const void* a, const void* b, int column)
{
    return iPerfCompare(iPerfLayoutOf(K), a, b, column);
}

template <iPerfKind K>
bool WriteRow(FILE* file, const void* row)
{
    char line[2048];
    // The line is formatted completely before it is written, so a row that does not fit the buffer
    // puts nothing into the file.
    return iPerfRowFormat(iPerfLayoutOf(K), row, line, sizeof line) && std::fputs(line, file) >= 0;
}

template <iPerfKind K>
void ReadRow(void* row, char** fields, int count)
{
    iPerfRowRead(iPerfLayoutOf(K), row, fields, count);
}

const TableResetKind kReset = {2, IDC_IPERF_RESET, IDS_IPERF_RESET_QUESTION, IDS_IPERF_RESET_FAILED};

// Writer and reader must be of the same kind, since a line carries no field names.
const TableFileKind kUdpFile = {
    {"SkyraiPerfUDPFile", IDS_IPERF_SAVE_TITLE, IDS_IPERF_LOAD_TITLE, IDS_IPERF_FILTER_UDP, "iperfudp", "iPerf",
     OFN_NOVALIDATE},
    IDC_IPERF_SAVE, IDC_IPERF_LOAD, 28, WriteRow<IPERF_UDP>, ReadRow<IPERF_UDP>,
};
const TableFileKind kTcpFile = {
    {"SkyraiPerfTCPFile", IDS_IPERF_SAVE_TITLE, IDS_IPERF_LOAD_TITLE, IDS_IPERF_FILTER_TCP, "iperftcp", "iPerf",
     OFN_NOVALIDATE},
    IDC_IPERF_SAVE, IDC_IPERF_LOAD, 16, WriteRow<IPERF_TCP>, ReadRow<IPERF_TCP>,
};

const TableTypeCommands kCommands = {IDC_IPERF_TABLE_TYPE, IDC_IPERF_CLEAR};

// Both kinds use the same window class; what differs between them comes in through kind.
CTableWnd* MakeWindow(const TableKind& kind, const WndCreateInfo& create, const char* filePath)
{
    return new CTypedTableWnd(kind, create, filePath, kCommands);
}

}  // namespace

// Row size, walk, columns and callbacks must all belong to UDP, because the callbacks use the UDP
// offsets on untyped memory.
const TableKind kiPerfUDPKind = {
    PLUGIN_KIND_IPERF, "iPerf", "zmiperf.cpp", "SkyraiPerfPlugin", "iPerfUDP", "iPerfTCP", "iPerfWindowUDP", 17,
    IDI_IPERF, IDM_IPERF, IDC_IPERF_LIST, IDS_IPERF_TITLE_UDP, 0, kUdpWalk.data(), static_cast<int>(kUdpWalk.size()),
    kUdpColumns.data(), static_cast<int>(kUdpColumns.size()), sizeof(iPerfUDPRow), SetColumn<IPERF_UDP>,
    CellText<IPERF_UDP>, Compare<IPERF_UDP>, TABLE_SORT_TWO_STATE, TABLE_MISSING_COMPLETE, IDM_TABLE_REFRESH, true,
    IDM_TABLE_CLOSE, true, &kUdpFile, &kReset, MakeWindow,
};

// The cast puts a list number where a kind is expected: the TCP windows get a list of their own,
// while the dispatcher knows only PLUGIN_KIND_IPERF.
const TableKind kiPerfTCPKind = {
    static_cast<PluginKind>(PLUGIN_LIST_IPERF_TCP), "iPerf", "zmiperf.cpp", "SkyraiPerfPlugin", "iPerfTCP", "iPerfUDP",
    "iPerfWindowTCP", 18, IDI_IPERF, IDM_IPERF, IDC_IPERF_LIST, IDS_IPERF_TITLE_TCP, 0, kTcpWalk.data(),
    static_cast<int>(kTcpWalk.size()), kTcpColumns.data(), static_cast<int>(kTcpColumns.size()), sizeof(iPerfTCPRow),
    SetColumn<IPERF_TCP>, CellText<IPERF_TCP>, Compare<IPERF_TCP>, TABLE_SORT_TWO_STATE, TABLE_MISSING_COMPLETE,
    IDM_TABLE_REFRESH, true, IDM_TABLE_CLOSE, true, &kTcpFile, &kReset, MakeWindow,
};

HWND xiPerfDevViewShow(const PluginOpenArgs& args, iPerfKind kind)
{
    return CTableWnd::Show(kind == IPERF_UDP ? kiPerfUDPKind : kiPerfTCPKind, args);
}

void xiPerfDevViewClose(HWND mainWindow, ObjDevice* device)
{
    // A device can have windows in both lists, so both are closed.
    CTableWnd::DevViewClose(kiPerfUDPKind, mainWindow, device);
    CTableWnd::DevViewClose(kiPerfTCPKind, mainWindow, device);
}

void iPerfInstall()
{
    PluginKindEntries& e = xPluginKind(PLUGIN_KIND_IPERF);
    // Clears the record first, so entries not assigned below do not keep an earlier value.
    e = PluginKindEntries{};
    e.open = [](const PluginOpenArgs& a) {
        // Any variant other than TCP opens the UDP view.
        return xiPerfDevViewShow(a, a.variant == PLUGIN_IPERF_TCP ? IPERF_TCP : IPERF_UDP);
    };
    // one class for both kinds
    e.registerClass = [](HINSTANCE i) { return CTableWnd::RegisterKindClass(kiPerfUDPKind, i); };
    e.unregisterClass = [] { CTableWnd::UnregisterKindClass(kiPerfUDPKind); };
    e.supported = [](ObjDevice* d) { return CTableWnd::Supported(kiPerfUDPKind, d); };
    e.closeDevice = xiPerfDevViewClose;
    e.closeAll = [](HWND m) {
        // Both calls run before the results are combined. Joined directly with &&, a UDP window
        // that refuses to close would keep the TCP windows from being asked at all.
        BOOL udp = CTableWnd::WindowsClose(kiPerfUDPKind, m);
        BOOL tcp = CTableWnd::WindowsClose(kiPerfTCPKind, m);
        return udp && tcp ? TRUE : FALSE;
    };
    // Adds up the results of both lists, so the dispatcher gets one number for the kind.
    e.hideAll = [](HWND m) { return CTableWnd::WindowsHide(kiPerfUDPKind, m) + CTableWnd::WindowsHide(kiPerfTCPKind, m); };
    e.showAll = [](HWND m) { return CTableWnd::WindowsShow(kiPerfUDPKind, m) + CTableWnd::WindowsShow(kiPerfTCPKind, m); };
}
