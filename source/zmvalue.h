// Value texts: the format words of variables, the value-to-text maps of a device and the
// shared formatters of numbers with unit prefixes, durations, dates, MAC and IP addresses,
// SNMP BITS values and firmware versions.
#pragma once
#include <cstddef>
#include <cstdint>
#include "util/VarValue.h"

struct ObjDevice;
struct ObjEvalContext;

// Size of the texts that the formatters below write (at least this many characters).
constexpr size_t DLG_VALUE_TEXT_SIZE = 256;

// Applies the format words to value in place. True when the format was a successful "map",
// "mapBits", "sub", "tok" or "select" (a text result is then expanded again by the caller);
// false otherwise, also when the format failed and value was left unchanged.
bool FormatContextVar(ObjDevice* device, const char* format, VarValue& value,
                      const ObjEvalContext* context);
// Replaces value by the target of the device's map name (a target text is expanded in the
// context, "$f" and "$(from)" standing for the mapped value); false (value unchanged) when
// the map is unknown or nothing matched and the map has no default target.
bool EvalTextMapping(const ObjEvalContext* context, const char* name, VarValue& value,
                     ObjDevice* device);
// Replaces a BITS value by the targets of its set bits joined by ", "; false (value
// unchanged) when no bit matched or the map is unknown.
bool EvalTextMappingBits(const ObjEvalContext* context, const char* name, VarValue& value,
                         ObjDevice* device);

// Decimal text of a number (kinds 1 and 2) or of a text that begins with a digit, scaled by
// 10 to exponent (9, 6, 3, 0, -1, -2, -3) and shown with " k", " M" or " G" unless noScaling,
// in the user's number format. False for other kinds; a text without leading digit gives
// "NoDigit" and false.
bool DecimalFormat(const VarValue& value, int exponent, char* out, size_t size, int decimals,
                   bool noScaling, bool isSigned, bool is16Bit);
bool DecimalFormat64(uint64_t number, char* out, size_t size, int decimals, int exponent,
                     bool noScaling);
inline bool DecimalFormat64(uint32_t low, uint32_t high, char* out, size_t size, int decimals,
                            int exponent, bool noScaling)
{
    return DecimalFormat64((static_cast<uint64_t>(high) << 32) | low, out, size, decimals,
                           exponent, noScaling);
}
// The same with the 1024-based prefixes " K", " M" and " G" (exponent 0, 3, 6 or 9); false
// for a value that is no number.
bool DecimalFormatBinary(int decimals, int exponent, const VarValue& value, char* out,
                         size_t size);

// Compares "%d.%d.%d" versions part by part: the difference of the first parts that differ,
// 0 when all are equal or a text is missing.
int xVersionCompare(const char* a, const char* b);
// Days, hours and minutes of seconds in the user-interface language; true.
bool xDlgDurationText(uint32_t seconds, char* out, size_t size);
// MAC address text of a 6-byte octet string or a text of 12, 17 or 6 characters, with
// " (vendor)" when asked and known. False, with out unchanged, for any other value.
bool xDlgMacText(const VarValue& value, char* out, size_t size, bool withVendor);
// BITS octet string of up to 4 bytes as a number (first bit of the value = bit 0); false
// for other kinds and longer strings (number 0).
bool xDlgGetBitfield(const VarValue& value, uint32_t* number);
// Short date (and time) of the user's locale of seconds since 1900, or since 1970 with
// from1970; the moment is taken as UTC. A moment not after 1999-12-25 gives the empty text.
bool xDlgGetDateTimeFormat(uint64_t seconds, char* out, size_t size, bool withTime,
                           bool withSeconds, bool from1970);
// The same for a value: a number counts seconds; a text of digits counts milliseconds,
// any other text is a time stamp (counted from 1900 whatever from1970 says); other kinds
// give the empty text.
bool xDlgGetDateTimeFormatValue(const VarValue& value, char* out, size_t size, bool withTime,
                                bool withSeconds, bool from1970);
// IPv4 address of a dotted text in network order; 0 for null or the empty text,
// 0xFFFFFFFF for a text that is no address.
uint32_t xDlgInetAddr(const char* text);
