// String functions of the utility library: bounded copies, trimming, searching,
// in-place replacement, natural ordering, splitting, tokenising, version texts.
// Texts are 8-bit ANSI, NUL-ended; in-place functions expect a large enough buffer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "util/umultistr.h"

// Copies at most size - 1 characters and always ends target (size must be at least 1).
// A cut is traced with both texts.
char* xUtilStrCpySafe(char* target, size_t size, const char* source);
// The same for secrets (passwords, communities, keys): a cut traces only the lengths.
char* xUtilStrCpySafeSecret(char* target, size_t size, const char* source);

// Removes white space (isspace) from both ends, in place.
char* xUtilStrTrim(char* text);
// Removes the characters of set from both ends, in place.
char* xUtilStrTrimChars(char* text, const char* set);
// Replaces every occurrence of find (not empty) by replacement, left to right, in place;
// inserted text is never searched again.
char* xUtilStrReplace(char* text, const char* find, const char* replacement);

// Searches text for each element of the multi-string list, last element first; the
// first element found gives its first occurrence (and, with end, the position behind it).
// Null when no element occurs.
char* xUtilStrFindAny(const char* text, const char* list, char** end);
// The pattern's characters in the same order, anything between; the result is the
// first occurrence of the pattern's first character. An empty pattern matches at the start.
char* xUtilStrFindLoose(const char* text, const char* pattern);
// The same over the upper-case forms of the locale (an LCID). Windows only.
char* xUtilStrFindLooseNoCase(const char* text, const char* pattern, unsigned long locale);

struct UTIL_STRCMP_OPT {
    int32_t natural;     // runs of digits compare by value
    int32_t ignoreCase;  // letters compare by their upper-case form
    uint32_t radix;      // number base of the digit runs
};
// Ordering of a and b; without options the plain byte comparison.
int xUtilStrCmpNatural(const char* a, const char* b, const UTIL_STRCMP_OPT* options);

// New multi-string (free with xUtilFree) of the pieces between delimiter characters;
// a run of delimiters counts as one, a trailing one adds nothing. Null for a null text
// or when memory is short.
char* xUtilStrSplit(const char* text, const char* delimiters);
// Next token of the writable text at *cursor; a delimiter between a quote character and
// its closing twin stays in the token (quotes too). Null, and *cursor null, at the end.
char* xUtilStrTok(char** cursor, const char* delimiters, const char* quotes);
// Digits from the start until one is not below the radix; no sign, no overflow check.
uint64_t xUtilStrToUInt64(const char* text, unsigned radix);

// True when text, read as "%d.%2d.%4d", is at least major.minor.build.
bool xUtilVersionAtLeast(const char* text, int major, int minor, int build);
// Brings a 12-digit serial number to 16 digits in place (needs size >= 17); true when the
// text then has 16 characters.
bool xUtilMovaruSerialNumberConvert16Digits(char* text, size_t size);
// Plain replacement of an accented letter of the ANSI code page, or null.
const char* xUtilLatin1ToAscii(int character);
