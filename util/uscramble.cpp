// Password scrambler (see uscramble.h).
#include "util/uscramble.h"

#include <cstddef>

// Must never change: stored passwords were scrambled with it.
static const char g_scrambleKey[] = "hVqZeMtRcKwLpYs";
// Leaves out the terminating 0, which would otherwise take part as a sixteenth key byte.
static const size_t g_scrambleKeyLen = sizeof(g_scrambleKey) - 1;
static_assert(sizeof(g_scrambleKey) - 1 == 15, "the key has 15 letters");

// Two characters are written for each one read, so target must not be the password's own buffer. A
// null password gives an empty string.
char* xUtilScramblePassword(char* target, const char* password)
{
    static const char hex[] = "0123456789abcdef";
    char* out = target;
    for (size_t i = 0; password && password[i]; ++i) {
        unsigned char b = static_cast<unsigned char>(password[i]) ^
                          static_cast<unsigned char>(g_scrambleKey[i % g_scrambleKeyLen]);
        *out++ = hex[b >> 4];
        *out++ = hex[b & 15];
    }
    *out = 0;
    return target;
}

static int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Writing never overtakes reading, since a pair is read before its one byte is written; target may
// therefore be text itself.
char* xUtilUnscramblePassword(char* target, const char* text)
{
    char* out = target;
    for (size_t i = 0; text && text[i] && text[i + 1]; i += 2) {
        // a pair is read up to its first non-digit, like a hex scan of two characters
        unsigned value = 0;
        // "7g" counts as 7 and "g7" as 0.
        int hi = HexDigit(text[i]);
        if (hi >= 0) {
            value = static_cast<unsigned>(hi);
            int lo = HexDigit(text[i + 1]);
            if (lo >= 0)
                value = value * 16 + static_cast<unsigned>(lo);
        }
        // i counts digits, so i / 2 is the byte's position: digits 30 and 31 are byte 15, which
        // uses key letter 0 again.
        size_t k = (i / 2) % g_scrambleKeyLen;
        *out++ = static_cast<char>(value ^ static_cast<unsigned char>(g_scrambleKey[k]));
    }
    *out = 0;
    return target;
}
