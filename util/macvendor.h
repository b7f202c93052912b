// Display text of a MAC address: well-known multicast and protocol addresses, and the
// vendor from the IEEE registries (MA-L, MA-M, MA-S and the Individual Address Blocks).
#pragma once
#include <cstddef>
#include <cstdint>

// Size of a target text of xUtilFormatMacAddress; vendor names are at most 95 characters.
#define UTIL_MAC_TEXT_SIZE 160

// Writes the name (nameOnly) or " (name bytes)" of mac (6 bytes in transmission order)
// into target (UTIL_MAC_TEXT_SIZE characters). Returns the characters written; 0 and an
// empty text when nothing is known of the address.
int xUtilFormatMacAddress(char* target, const uint8_t* mac, bool nameOnly);

// Vendor name of the registry entry that covers mac, or null (no well-known names, no
// locally administered fallback). bits (may be null) receives the prefix length: 24, 28
// or 36.
const char* xUtilMacVendorLookup(const uint8_t* mac, int* bits);

// One row of the generated registry tables, sorted by prefix.
struct UTIL_MACVENDOR {
    uint64_t prefix;  // 24-, 28- or 36-bit prefix, right-aligned
    const char* name;
};
extern const UTIL_MACVENDOR g_macVendorOui[];  // 24-bit MA-L
extern const size_t g_macVendorOuiCount;
extern const UTIL_MACVENDOR g_macVendorMam[];  // 28-bit MA-M
extern const size_t g_macVendorMamCount;
extern const UTIL_MACVENDOR g_macVendorMas[];  // 36-bit MA-S and IAB
extern const size_t g_macVendorMasCount;
