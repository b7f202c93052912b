// String functions of the utility library (see ustring.h).
#include "util/ustring.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/utrace.h"

// Copies, trims, searches, compares, splits and converts zero-terminated byte strings. The
// functions keep no state between calls and mostly stand alone over a few shared helpers for
// bounded copying, trimming, loose searching and digit values. Trimming, replacing, tokenizing and
// the serial number conversion work in the caller's buffer, while xUtilStrSplit returns new
// memory. Its result has the form that xUtilStrFindAny takes as a list: strings one after another,
// closed by an empty one.
UTIL_TRACE_MODULE("ustring.cpp", "Lib.Util")

// Copies and ends target; true when the whole source fitted.
static bool CopyBounded(char* target, size_t size, const char* source)
{
    // A null source counts as empty and therefore fits. size must be at least 1, which both
    // callers check, because size - 1 would wrap at 0. "hello" into 5 bytes becomes "hell" and
    // returns false.
    size_t len = source ? std::strlen(source) : 0;
    bool fits = len < size;
    size_t n = fits ? len : size - 1;
    // memmove allows source and target to overlap.
    if (n)
        std::memmove(target, source, n);
    target[n] = 0;
    return fits;
}

char* xUtilStrCpySafe(char* target, size_t size, const char* source)
{
    if (!target || size == 0)
        return target;
    // A null source can't reach the trace, since it is never cut.
    if (!CopyBounded(target, size, source))
        XTRACE("xUtilStrCpySafe",
               "Unexpected truncation of copied string. String exceeds valid range!!! \"%s\" => \"%s\"",
               source, target);
    return target;
}

char* xUtilStrCpySafeSecret(char* target, size_t size, const char* source)
{
    if (!target || size == 0)
        return target;
    // Only lengths are traced, so the secret itself stays out of the trace.
    if (!CopyBounded(target, size, source))
        XTRACE("xUtilStrCpySafeSecret",
               "Unexpected truncation of copied secret. Length %u exceeds valid range %u!",
               static_cast<unsigned>(std::strlen(source)), static_cast<unsigned>(size - 1));
    return target;
}

// Cuts the characters for which strip() holds from both ends.
template <typename Strip>
static char* TrimIf(char* text, Strip strip)
{
    if (!text)
        return text;
    char* start = text;
    // The cast matters: isspace is undefined for negative values, which a signed char has above
    // 127.
    while (*start && strip(static_cast<unsigned char>(*start)))
        ++start;
    size_t len = std::strlen(start);
    while (len && strip(static_cast<unsigned char>(start[len - 1])))
        --len;
    // The text moves to the front, so the caller's pointer stays valid. "  ab " has start at 2 and
    // len 2 and becomes "ab".
    std::memmove(text, start, len);
    text[len] = 0;
    return text;
}

char* xUtilStrTrim(char* text)
{
    return TrimIf(text, [](unsigned char c) { return std::isspace(c) != 0; });
}

char* xUtilStrTrimChars(char* text, const char* set)
{
    if (!set)
        return text;
    return TrimIf(text, [set](unsigned char c) { return c && std::strchr(set, c) != nullptr; });
}

// The buffer's size isn't known here, so the caller must provide room for the growth when the
// replacement is longer than find.
char* xUtilStrReplace(char* text, const char* find, const char* replacement)
{
    if (!text || !find || !*find)
        return text;
    if (!replacement)
        replacement = "";
    size_t findLen = std::strlen(find);
    size_t replLen = std::strlen(replacement);
    char* p = text;
    while ((p = std::strstr(p, find)) != nullptr) {
        // The rest, including its terminator, moves first; writing a longer replacement before
        // that would overwrite it.
        std::memmove(p + replLen, p + findLen, std::strlen(p + findLen) + 1);
        std::memcpy(p, replacement, replLen);
        // Continues behind the inserted text, so replacing "a" with "aa" comes to an end.
        p += replLen;
    }
    return text;
}

char* xUtilStrFindAny(const char* text, const char* list, char** end)
{
    if (!text || !list || !*list)
        return nullptr;
    size_t count = 0;
    for (const char* e = list; *e; e += std::strlen(e) + 1)
        ++count;
    // Entries are tried from last to first, so a later entry wins over an earlier one even if it
    // occurs further back in text. The list has no index, so each round walks to its entry from
    // the start.
    while (count--) {
        const char* e = list;
        for (size_t i = 0; i < count; ++i)
            e += std::strlen(e) + 1;
        const char* hit = std::strstr(text, e);
        if (hit) {
            // *end is set only on a hit and points just behind the match.
            if (end)
                *end = const_cast<char*>(hit + std::strlen(e));
            return const_cast<char*>(hit);
        }
    }
    return nullptr;
}

// The pattern's characters must occur in this order, with gaps allowed: "ac" is found in "xabc",
// and the result points to the "a". An empty pattern matches at the start.
template <typename Map>
static char* FindLooseMapped(const char* text, const char* pattern, Map map)
{
    if (!text)
        return nullptr;
    if (!pattern || !*pattern)
        return const_cast<char*>(text);
    const char* t = text;
    while (*t && map(*t) != map(*pattern))
        ++t;
    if (!*t)
        return nullptr;
    const char* first = t;
    for (const char* p = pattern + 1; *p; ++p) {
        // Steps on before searching, so one character can't serve twice: "aa" isn't found in "ba".
        ++t;
        while (*t && map(*t) != map(*p))
            ++t;
        if (!*t)
            return nullptr;
    }
    return const_cast<char*>(first);
}

char* xUtilStrFindLoose(const char* text, const char* pattern)
{
    return FindLooseMapped(text, pattern, [](char c) { return c; });
}

#ifdef _WIN32
char* xUtilStrFindLooseNoCase(const char* text, const char* pattern, unsigned long locale)
{
    // upper-case form of every byte in that locale, made once per call
    unsigned char upper[256];
    char src[256], dst[256];
    for (int i = 0; i < 256; ++i)
        src[i] = static_cast<char>(i);
    for (int i = 0; i < 256; ++i) {
        // A byte that has no single-byte upper-case form in the locale stands for itself.
        if (i == 0 || LCMapStringA(locale, LCMAP_UPPERCASE, src + i, 1, dst + i, 1) != 1)
            dst[i] = src[i];
        upper[i] = static_cast<unsigned char>(dst[i]);
    }
    return FindLooseMapped(text, pattern,
                           [&upper](char c) { return upper[static_cast<unsigned char>(c)]; });
}
#endif

static int DigitValue(unsigned char c)
{
    if (c >= '0' && c <= 64)
        return c - '0';
    // Letters continue from 10 in either case, so "f" and "F" are both 15.
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    return -1;
}

// Reads up to the first character that is no digit in radix, so "12xy" gives 12 in radix 10.
// Signs, blanks and prefixes aren't handled: "0x1F" in radix 16 stops at the "x" and gives 0.
// Values beyond 64 bits wrap around.
uint64_t xUtilStrToUInt64(const char* text, unsigned radix)
{
    uint64_t value = 0;
    if (!text)
        return 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        int d = DigitValue(*p);
        if (d < 0 || static_cast<unsigned>(d) >= radix)
            break;
        value = value * radix + static_cast<unsigned>(d);
    }
    return value;
}

// Reads a number in radix at p; false when p holds no digit of it.
static bool ReadNumber(const unsigned char* p, unsigned radix, uint64_t& value)
{
    // Tells a real "0" from text without a number, which xUtilStrToUInt64 alone can't.
    int d = DigitValue(*p);
    if (d < 0 || static_cast<unsigned>(d) >= radix)
        return false;
    value = xUtilStrToUInt64(reinterpret_cast<const char*>(p), radix);
    return true;
}

int xUtilStrCmpNatural(const char* a, const char* b, const UTIL_STRCMP_OPT* options)
{
    // Null sorts before any string, and two nulls are equal.
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    int plain = std::strcmp(a, b);
    if (plain == 0 || !options)
        return plain;
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
    auto form = [options](unsigned char c) {
        return options->ignoreCase ? std::toupper(c) : static_cast<int>(c);
    };
    size_t i = 0;
    while (pa[i] && form(pa[i]) == form(pb[i]))
        ++i;
    // The order by the first differing character; it stands unless the number comparison below
    // decides. It is 0 when the strings differ only in ignored case.
    int provisional = form(pa[i]) - form(pb[i]);
    if (!options->natural || provisional == 0)
        return provisional;
    bool da = std::isdigit(pa[i]) != 0;
    bool db = std::isdigit(pb[i]) != 0;
    // Either both sides differ within digits, or one number ends where the other goes on: "a12"
    // and "a1b" differ at "2" and "b", right after the common digit 1.
    bool numbers = (da && db) || ((da != db) && i > 0 && std::isdigit(pa[i - 1]));
    if (!numbers)
        return provisional;
    // Goes back to the start of the number. "x19" and "x123" differ at "9" and "2", which would
    // put "x19" last; from the first digit, 19 is less than 123.
    while (i > 0 && std::isdigit(pa[i - 1]))
        --i;
    uint64_t na = 0, nb = 0;
    unsigned radix = options->radix ? options->radix : 10;
    // Equal values keep the provisional order, so "a1" and "a01" don't compare as equal.
    if (!ReadNumber(pa + i, radix, na) || !ReadNumber(pb + i, radix, nb) || na == nb)
        return provisional;
    return na < nb ? -1 : 1;
}

char* xUtilStrSplit(const char* text, const char* delimiters)
{
    if (!text)
        return nullptr;
    if (!delimiters)
        delimiters = "";
    size_t len = std::strlen(text);
    // Room for the text, the end of the last string and the end of the list: "a,b" needs 5 bytes.
    // The caller frees it.
    char* out = static_cast<char*>(std::malloc(len + 2));
    if (!out)
        return nullptr;
    size_t n = 0;
    for (const char* p = text; *p; ++p) {
        if (std::strchr(delimiters, *p)) {
            // A run of delimiters gives a single 0, so "a,,b" has no empty string in the middle,
            // which would end the list early.
            if (n == 0 || out[n - 1] != 0)
                out[n++] = 0;
        } else {
            out[n++] = *p;
        }
    }
    if (n > 0 && out[n - 1] != 0)
        out[n++] = 0;
    out[n] = 0;
    return out;
}

// *cursor carries the position between calls and becomes null after the last token. Tokens are cut
// by writing a 0 into the text, so it must be writable.
char* xUtilStrTok(char** cursor, const char* delimiters, const char* quotes)
{
    if (!cursor || !*cursor)
        return nullptr;
    if (!delimiters)
        delimiters = "";
    // Leading delimiters are skipped, so empty tokens aren't returned.
    char* p = *cursor + std::strspn(*cursor, delimiters);
    if (!*p) {
        *cursor = nullptr;
        return nullptr;
    }
    char* token = p;
    char* delim = std::strpbrk(token, delimiters);
    if (quotes && *quotes) {
        char* from = token;
        while (delim) {
            char* q = from;
            while (q < delim && !std::strchr(quotes, *q))
                ++q;
            if (q == delim)
                break;
            // A delimiter between two equal quotes doesn't count, and the search goes on behind
            // the closing one. With comma and double quote, "a,b",c gives the token "a,b" with its
            // quotes, then c.
            char* close = std::strchr(q + 1, *q);
            if (!close || close < delim)
                break;
            from = close + 1;
            delim = std::strpbrk(from, delimiters);
            // The quoted part was followed by no delimiter, so the token runs to the end of the
            // text.
            if (!delim) {
                *cursor = nullptr;
                return token;
            }
        }
    }
    if (delim) {
        *delim = 0;
        *cursor = delim + 1;
    } else {
        *cursor = nullptr;
    }
    return token;
}

bool xUtilVersionAtLeast(const char* text, int major, int minor, int build)
{
    if (!text || std::strlen(text) <= 3)
        return false;
    int vMajor = 0, vMinor = 0, vBuild = 0;
    // The widths limit minor to two digits and build to four; at least major and minor must be
    // present.
    int n = std::sscanf(text, "%d.%2d.%4d", &vMajor, &vMinor, &vBuild);
    if (n < 2)
        return false;
    // A higher major decides alone, so 3.0.0 satisfies 2.9.5.
    if (vMajor != major)
        return vMajor > major;
    if (vMinor != minor)
        return vMinor > minor;
    // A text without a build number satisfies only a required build of 0.
    if (n == 2)
        return build == 0;
    return vBuild >= build;
}

bool xUtilMovaruSerialNumberConvert16Digits(char* text, size_t size)
{
    if (!text)
        return false;
    size_t len = std::strlen(text);
    // Sixteen characters count as already converted; what they are isn't checked.
    if (len == 16)
        return true;
    if (len != 12)
        return false;
    if (size < 17) {
        XTRACE("xUtilMovaruSerialNumberConvert16Digits", "Target buffer to small: %u",
               static_cast<unsigned>(size));
        return false;
    }
    // Built separately, because the parts shift over each other in text. "123456789012" becomes
    // "400", "1234567", "0" and "89012", together "4001234567089012".
    char out[17];
    std::memcpy(out, "400", 3);
    std::memcpy(out + 3, text, 7);
    out[10] = '0';
    std::memcpy(out + 11, text + 7, 5);
    out[16] = 0;
    std::memcpy(text, out, sizeof(out));
    return true;
}

const char* xUtilLatin1ToAscii(int character)
{
    // A signed char passes upper codes as negative numbers: -28 becomes 228 and gives "ae".
    // Characters not listed, plain ASCII included, give null.
    int code = character < 0 ? character + 256 : character;
    switch (code) {
    case 192: case 193: return "A";
    case 196: return "Ae";
    case 200: case 201: return "E";
    case 204: case 205: return "I";
    case 210: case 211: return "O";
    case 214: return "Oe";
    case 217: case 218: return "U";
    case 220: return "Ue";
    case 221: return "Y";
    case 223: return "ss";
    case 224: case 225: return "a";
    case 228: return "ae";
    case 232: case 233: return "e";
    case 236: case 237: return "i";
    case 242: case 243: return "o";
    case 246: return "oe";
    case 249: case 250: return "u";
    case 252: return "ue";
    case 253: return "y";
    default: return nullptr;
    }
}
