// Display text of a MAC address: well-known addresses first, then the IEEE registries,
// then the locally administered forms of the address.
#include "util/macvendor.h"

#include <cstdio>
#include <cstring>

namespace {

// Turns a six-byte hardware address into display text, as a bare name or as a bracketed form that
// also shows the bytes the name does not cover. The formatter tries a masked table of fixed
// addresses first, then searches three sorted prefix tables. If these know nothing and the locally
// administered bit is set, it clears bits of the first byte in two steps and searches again,
// marking the name with a suffix. The lookup function can be called on its own and does only the
// prefix search. Nothing here changes shared state.
struct WellKnownMac {
    uint8_t value[6];
    // An address matches when its masked bytes equal value, so value must be zero wherever mask is
    // zero or the row can never match.
    uint8_t mask[6];
    const char* name;
    int kept;  // leading bytes the name stands for
};

// The first matching row wins. The four full addresses under 01:00:5e must therefore stay above
// the IPv4-MCast row, which covers them too.
const WellKnownMac g_wellKnown[] = {
    {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "Broadcast", 6},
    {{0x01, 0x00, 0x5e, 0x00, 0x00, 0x01}, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "IPv4-All-Hosts(?)", 6},
    {{0x01, 0x00, 0x5e, 0x00, 0x00, 0x02}, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "IPv4-All-Routers(?)", 6},
    {{0x01, 0x00, 0x5e, 0x00, 0x00, 0x09}, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "RIP-2(?)", 6},
    {{0x01, 0x00, 0x5e, 0x00, 0x00, 0x6a}, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "IPv4-All-Snoopers(?)", 6},
    {{0x01, 0x00, 0x0c, 0xcc, 0xcc, 0xcc}, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "CDP/VTP", 6},
    {{0x01, 0x00, 0x0c, 0xcc, 0xcc, 0xcd}, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "Cisco Shared STP", 6},
    {{0x01, 0x80, 0xc2, 0x00, 0x00, 0x03}, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "802.1x Multicast", 6},
    {{0x00, 0x00, 0x5e, 0x00, 0x01, 0x00}, {0xff, 0xff, 0xff, 0xff, 0xff, 0x00}, "VRRP(?)", 5},
    {{0x01, 0x00, 0x5e, 0x00, 0x00, 0x00}, {0xff, 0xff, 0xff, 0x80, 0x00, 0x00}, "IPv4-MCast", 3},
    {{0x01, 0x80, 0xc2, 0x00, 0x00, 0x00}, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "Bridge-PDU", 6},
    {{0x01, 0x80, 0xc2, 0x00, 0x00, 0x0e}, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "LLDP", 6},
    {{0x33, 0x33, 0x00, 0x00, 0x00, 0x00}, {0xff, 0xff, 0x00, 0x00, 0x00, 0x00}, "IPv6-MCast", 2},
    {{0x09, 0x00, 0x07, 0x00, 0x00, 0x00}, {0xff, 0xff, 0xff, 0x00, 0x00, 0x00}, "Appletalk", 3},
};

// Halves the range [lo, hi) until the prefix is found or the range is empty. The table must be in
// ascending prefix order. An empty table gives null.
const char* Bisect(const UTIL_MACVENDOR* table, size_t count, uint64_t prefix)
{
    size_t lo = 0, hi = count;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (table[mid].prefix < prefix)
            lo = mid + 1;
        else if (table[mid].prefix > prefix)
            hi = mid;
        else
            return table[mid].name;
    }
    return nullptr;
}

// Packs the bytes into a 48-bit number, first byte highest, and keeps the top bits. For
// 12:34:56:78:9a:bc, 24 bits give 0x123456, 28 give 0x1234567 and 36 give 0x123456789.
uint64_t Prefix(const uint8_t* mac, int bits)
{
    uint64_t v = 0;
    for (int i = 0; i < 6; ++i)
        v = (v << 8) | mac[i];
    return v >> (48 - bits);
}

// One lookup attempt with the registry text forms; 0 when no registry knows the address.
int FormatVendor(char* target, const uint8_t* mac, bool nameOnly, const char* suffix)
{
    int bits = 0;
    const char* name = xUtilMacVendorLookup(mac, &bits);
    // A row with an empty name counts as unknown, so the caller goes on to its next attempt.
    if (!name || !*name)
        return 0;
    int n;
    if (nameOnly)
        n = std::snprintf(target, UTIL_MAC_TEXT_SIZE, "%s%s", name, suffix);
    else if (bits == 36)
        n = std::snprintf(target, UTIL_MAC_TEXT_SIZE, " (%s%s %02x:%02x)", name, suffix, mac[4] & 0x0F,
                          mac[5]);
    else if (bits == 28)
        n = std::snprintf(target, UTIL_MAC_TEXT_SIZE, " (%s%s %x:%02x:%02x)", name, suffix,
                          mac[3] & 0x0F, mac[4], mac[5]);
    else
        n = std::snprintf(target, UTIL_MAC_TEXT_SIZE, " (\"%s%s\" %02x:%02x:%02x)", name, suffix, mac[3],
                          mac[4], mac[5]);
    // snprintf returns the length the full text would have had, so a cut text is reported by its
    // real length, 159.
    return n < 0 ? 0 : (n >= UTIL_MAC_TEXT_SIZE ? UTIL_MAC_TEXT_SIZE - 1 : n);
}

}  // namespace

const char* xUtilMacVendorLookup(const uint8_t* mac, int* bits)
{
    static const struct {
        const UTIL_MACVENDOR* table;
        const size_t* count;
        int bits;
    } tables[] = {
        {g_macVendorMas, &g_macVendorMasCount, 36},
        {g_macVendorMam, &g_macVendorMamCount, 28},
        {g_macVendorOui, &g_macVendorOuiCount, 24},
    };
    if (!mac)
        return nullptr;
    // The longest prefix is tried first, so that a small block is found before a 24-bit entry that
    // has the same leading bytes.
    for (const auto& t : tables) {
        if (const char* name = Bisect(t.table, *t.count, Prefix(mac, t.bits))) {
            // Written on a hit only; after a miss the caller's value is unchanged.
            if (bits)
                *bits = t.bits;
            return name;
        }
    }
    return nullptr;
}

int xUtilFormatMacAddress(char* target, const uint8_t* mac, bool nameOnly)
{
    if (!target)
        return 0;
    target[0] = 0;
    if (!mac)
        return 0;
    for (const WellKnownMac& row : g_wellKnown) {
        bool match = true;
        for (int i = 0; i < 6 && match; ++i)
            match = (mac[i] & row.mask[i]) == row.value[i];
        if (!match)
            continue;
        if (nameOnly)
            return std::snprintf(target, UTIL_MAC_TEXT_SIZE, "%s", row.name);
        int n = std::snprintf(target, UTIL_MAC_TEXT_SIZE, " (%s", row.name);
        // Appends the bytes from kept on, a space before the first and colons between the rest.
        // 01:00:5e:01:02:03 gives " (IPv4-MCast 01:02:03)"; a row with kept 6 adds no bytes.
        for (int i = row.kept; i < 6; ++i)
            n += std::snprintf(target + n, UTIL_MAC_TEXT_SIZE - n, "%c%02x", i == row.kept ? ' ' : ':', mac[i]);
        n += std::snprintf(target + n, UTIL_MAC_TEXT_SIZE - n, ")");
        return n;
    }

    // The retries change the first byte, so they work on a copy; the last test below still needs
    // the original bit.
    uint8_t probe[6];
    std::memcpy(probe, mac, 6);
    char suffix[16] = "";
    int n = FormatVendor(target, probe, nameOnly, suffix);
    if (!n && (probe[0] & 0x02)) {
        probe[0] &= static_cast<uint8_t>(~0x02);
        std::snprintf(suffix, sizeof suffix, "(local-0)");
        n = FormatVendor(target, probe, nameOnly, suffix);
        // Second retry: the three bits above the local bit are taken as a number and then cleared.
        // A first byte of 0x0e becomes 0x0c in the first retry, then gives "(local-3)" and is
        // looked up as 0x00. The suffix must be built before the bits are cleared.
        if (!n && (probe[0] & 0x1C)) {
            std::snprintf(suffix, sizeof suffix, "(local-%d)", (probe[0] >> 2) & 7);
            probe[0] &= static_cast<uint8_t>(~0x1C);
            n = FormatVendor(target, probe, nameOnly, suffix);
        }
    }
    if (!n && (mac[0] & 0x02))
        n = std::snprintf(target, UTIL_MAC_TEXT_SIZE, "(locally-adm.)");
    return n;
}
