// Rows of the iPerf views, described field by field: the walk values, the cells, the order
// and the lines of the result files.
#include "views/zmiperf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/common/ZmProcess.h"
#include "source/zmvalue.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "views/zmiperf_res.h"

namespace {

#define IPERF_FIELD(Row, member, walk, header, width, type) \
    {walk, header, width, type, offsetof(Row, member), sizeof(static_cast<Row*>(nullptr)->member)}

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

const iPerfField kUdpFields[] = {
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

const iPerfField kTcpFields[] = {
    IPERF_COMMON_FIELDS(iPerfTCPRow),
    IPERF_FIELD(iPerfTCPRow, error, 13, IDS_IPERF_COL_ERROR, 52, IPERF_TEXT),
    IPERF_FIELD(iPerfTCPRow, clientStart, 15, IDS_IPERF_COL_CLIENT_START, 52, IPERF_TIME),
    IPERF_FIELD(iPerfTCPRow, clientEnd, 17, IDS_IPERF_COL_CLIENT_END, 52, IPERF_TIME),
    IPERF_FIELD(iPerfTCPRow, clientDuration, 18, IDS_IPERF_COL_DURATION, 52, IPERF_U32),
    IPERF_FIELD(iPerfTCPRow, clientData, 19, IDS_IPERF_COL_DATA, 52, IPERF_U64),
    IPERF_FIELD(iPerfTCPRow, clientBandwidth, 20, IDS_IPERF_COL_BANDWIDTH, 52, IPERF_U32),
    IPERF_FIELD(iPerfTCPRow, clientError, 21, IDS_IPERF_COL_ERROR, 52, IPERF_TEXT),
};

static_assert(sizeof kUdpFields / sizeof kUdpFields[0] == 29, "29 UDP fields");
static_assert(sizeof kTcpFields / sizeof kTcpFields[0] == 17, "17 TCP fields");

const iPerfLayout kUdp = {kUdpFields, 29, sizeof(iPerfUDPRow), 28, "SkyraiPerfUDPFile", "iperfudp"};
const iPerfLayout kTcp = {kTcpFields, 17, sizeof(iPerfTCPRow), 16, "SkyraiPerfTCPFile", "iperftcp"};

template <class T>
T Get(const void* row, const iPerfField& f)
{
    T value;
    std::memcpy(&value, static_cast<const char*>(row) + f.offset, sizeof value);
    return value;
}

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
    switch (f.type) {
    case IPERF_INT:
    case IPERF_MODE: Put<int32_t>(row, f, std::atoi(text)); break;
    case IPERF_U32: Put<uint32_t>(row, f, static_cast<uint32_t>(std::strtoul(text, nullptr, 10))); break;
    case IPERF_U64:
    case IPERF_TIME: Put<uint64_t>(row, f, _strtoui64(text, nullptr, 10)); break;
    case IPERF_TEXT: xUtilStrCpySafe(static_cast<char*>(row) + f.offset, f.size, text); break;
    }
}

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
    unsigned id = IDS_IPERF_MODE_UNKNOWN + (mode >= 1 && mode <= 9 ? static_cast<unsigned>(mode) : 0);
    xUtilLoadString(g_skyra.instance, id, out, static_cast<int>(size));
}

void iPerfCellText(const iPerfLayout& layout, const void* row, int field, char* out, size_t size)
{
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
    case IPERF_TEXT: return std::strcmp(TextOf(a, f), TextOf(b, f));
    }
    return 0;
}

bool iPerfRowFormat(const iPerfLayout& layout, const void* row, char* out, size_t size)
{
    size_t used = 0;
    for (int i = 0; i < layout.count; ++i) {
        const iPerfField& f = layout.fields[i];
        const char* separator = i + 1 < layout.count ? ";" : "\n";
        int n = 0;
        switch (f.type) {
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
        if (n < 0 || static_cast<size_t>(n) >= size - used)
            return false;
        used += static_cast<size_t>(n);
    }
    return true;
}

void iPerfRowRead(const iPerfLayout& layout, void* row, char** fields, int count)
{
    for (int i = 0; i < count && i < layout.count; ++i) {
        char* field = fields[i];
        size_t length = std::strlen(field);
        // without its quotes
        if (length >= 2) {
            field[length - 1] = 0;
            ++field;
        } else {
            field += length;
        }
        SetField(row, layout.fields[i], field);
    }
}
