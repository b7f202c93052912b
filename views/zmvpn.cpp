// Rows and cells of the VPN connections view and the columns that each firmware has.
#include "views/zmvpn.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/common/ZmProcess.h"
#include "source/zmvalue.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "views/zmvpn_res.h"

namespace {

const uint32_t kWalkColumns[VPN_WALK_COLUMNS_MAX] = {1, 2, 21, 4, 5, 6, 7, 8, 9, 11, 12, 13, 16, 10, 18, 20};

// Codes of the last-error texts 6501, 6502, ... in that order.
const int32_t kLastErrors[] = {
    4353, 4609, 4354, 4610, 4355, 4611, 4356, 4612, 4357, 4613, 4358, 4614, 4871, 4360,
    4361, 4369, 4370, 4371, 4372, 4373, 4374, 4375, 4385, 4386, 4387, 4388, 4389, 4390,
    4391, 4904, 8705, 8706, 8451, 8707, 8708, 8709, 8710, 8711, 8712, 8713, 8458, 8714,
    8715, 8716, 8461, 8717, 8703, 8959, 8702, 8958, 12801, 12546, 12802, 12803,
};
static_assert(sizeof kLastErrors / sizeof kLastErrors[0] == 54, "54 last-error texts");

void Text(unsigned id, char* out, size_t size)
{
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
    if (address == 0xFFFFFFFFu && std::strcmp(text, "255.255.255.255") != 0)
        return 0;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | b[3];
}

int CompareAlgorithm(const char* a, int32_t aBits, const char* b, int32_t bBits)
{
    char left[128], right[128];
    AlgorithmText(a, aBits, left, sizeof left);
    AlgorithmText(b, bBits, right, sizeof right);
    return std::strcmp(left, right);
}

}  // namespace

void VpnFirmwareFlags(const char* version, VpnFirmware* firmware)
{
    auto atLeast = [version](const char* from) -> BYTE { return xVersionCompare(from, version) <= 0; };
    firmware->from320 = atLeast("3.20");
    firmware->from330 = atLeast("3.30");
    firmware->from500 = atLeast("5.00");
    firmware->from520 = atLeast("5.20");
    firmware->from800 = atLeast("8.00");
}

int VpnWalkColumns(const VpnFirmware& firmware, uint32_t* columns)
{
    int n = 12 + (firmware.from320 ? 1 : 0) + (firmware.from500 ? 1 : 0) + (firmware.from520 ? 1 : 0) +
            (firmware.from800 ? 1 : 0);
    std::memcpy(columns, kWalkColumns, n * sizeof columns[0]);
    return n;
}

int VpnListColumns(const VpnFirmware& firmware, VpnColumn* columns)
{
    int n = 0;
    for (int c = 0; c < VPN_COL_COUNT; ++c) {
        if ((c == VPN_COL_LAST_ERROR && !firmware.from320) || (c == VPN_COL_NAT && !firmware.from520) ||
            (c == VPN_COL_COMPRESSION && !firmware.from500) || (c == VPN_COL_SSL && !firmware.from800))
            continue;
        columns[n++] = static_cast<VpnColumn>(c);
    }
    return n;
}

int VpnTableEntry(const VpnFirmware& firmware)
{
    return firmware.from330 ? 2 : 1;
}

void VpnRowSetValue(VpnRow* row, uint32_t column, const char* text)
{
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
    case 13: row->shortHold = static_cast<int32_t>(std::strtol(text, nullptr, 0)); break;
    case 16: row->lastError = number(); break;
    case 18: row->nat = number(); break;
    case 20: row->ssl = static_cast<int32_t>(std::strtol(text, nullptr, 0)); break;
    case 21: xUtilStrCpySafe(row->gateway, sizeof row->gateway, text); break;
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
    return nat >= 0 && nat <= 3 ? IDS_VPN_NAT_NONE + static_cast<unsigned>(nat) : 0;
}

unsigned VpnLastErrorTextId(int32_t code)
{
    for (size_t i = 0; i < sizeof kLastErrors / sizeof kLastErrors[0]; ++i) {
        if (kLastErrors[i] == code)
            return IDS_VPN_ERROR_FIRST + static_cast<unsigned>(i);
    }
    return 0;
}

int VpnRowIcon(const VpnRow& row)
{
    bool error = row.lastError > 0;
    bool second = row.state2 != 0;
    switch (row.state) {
    case 2: return error ? 43 : 42;
    case 4: return error ? 43 : 25;
    case 5: return error ? 43 : 26;
    case 6:
    case 8: return error ? 43 : (second ? 25 : 26);
    case 7: return error ? 41 : (second ? 27 : 28);
    default: return second ? 25 : 26;
    }
}

void VpnCellText(const VpnRow& row, VpnColumn column, char* out, size_t size)
{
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
    case VPN_COL_GATEWAY: return Order(GatewayNumber(a.gateway), GatewayNumber(b.gateway));
    case VPN_COL_NAT: return Order(a.nat, b.nat);
    case VPN_COL_ENCRYPTION: return CompareAlgorithm(a.encryption, a.encryptionBits, b.encryption, b.encryptionBits);
    case VPN_COL_HASH: return CompareAlgorithm(a.hash, a.hashBits, b.hash, b.hashBits);
    case VPN_COL_HMAC: return CompareAlgorithm(a.hmac, a.hmacBits, b.hmac, b.hmacBits);
    case VPN_COL_COMPRESSION: return std::strcmp(a.compression, b.compression);
    default: return 0;
    }
}
