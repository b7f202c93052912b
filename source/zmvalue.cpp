// Value texts: number, duration, date, MAC, BITS and version formatters, and the format
// words that a variable may carry.
#include "source/zmvalue.h"

#include <winsock2.h>
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "source/zmvalue_res.h"
#include "snmp/snmpchars.h"
#include "source/zmobjdev.h"
#include "source/zmterm.h"
#include "source/zmvar.h"
#include "util/CIPAddress.h"
#include "util/macvendor.h"
#include "util/umapping.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "util/usystem.h"
#include "util/utrace.h"

// Formats values as display texts and carries out the format words that can change a variable's
// value. FormatContextVar is the entry for format words: it splits the format, lets the first word
// choose a map, substring or token operation, and otherwise reads a number, applies an operation
// and passes the value to an output formatter. The formatters write into the caller's buffer and
// can also be called directly; the integer ones share exact rounding followed by the user's number
// format. Maps belong to the device, and their texts are expanded with a resolver that also knows
// the value being mapped.
UTIL_TRACE_MODULE("zmvalue.cpp", "Skyra")

namespace {

// ExactNumber's overflow argument rests on this bound; ClampDecimals enforces it for the public
// formatters.
constexpr int kMaxDecimals = 6;
// 70 years with 17 leap days: 25567 days of 86400 seconds.
constexpr uint64_t kSeconds1900To1970 = 2208988800ULL;

uint64_t Pow10(int n)
{
    // 0 or less gives 1; 10^19 is the largest power that fits. The callers here need at most
    // 10^12, from power 9 and exponent -3.
    uint64_t r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

bool CopyOut(char* out, size_t size, const char* text)
{
    if (!out || !size)
        return false;
    // A longer text is cut to size - 1 characters and still terminated.
    std::snprintf(out, size, "%s", text);
    return true;
}

// "[-]digits[.fraction]" of magnitude * mul / div with exactly decimals fraction digits,
// rounded half up; exact as long as the product fits 64 bits, else through a double.
std::string ExactNumber(uint64_t magnitude, bool negative, uint64_t mul, uint64_t div, int decimals)
{
    char buf[64];
    uint64_t whole = 0, fraction = 0;
    uint64_t scale = Pow10(decimals);
    // Dividing the limit by mul avoids the overflow that testing the product would cause. Only
    // this path loses precision.
    if (mul > 1 && magnitude > UINT64_MAX / mul) {
        std::snprintf(buf, sizeof buf, "%s%.*f", negative ? "-" : "", decimals,
                      static_cast<double>(magnitude) * static_cast<double>(mul) / static_cast<double>(div));
        return buf;
    }
    // Example: 1234 / 1000 with one decimal has whole 1 and rest 234, and (234 * 10 * 2 + 1000) /
    // 2000 = 2, which gives "1.2".
    uint64_t product = magnitude * mul;
    whole = product / div;
    uint64_t rest = product % div;
    // rest < div <= 10^12 or 2^30 and scale <= 10^6: no overflow
    fraction = (rest * scale * 2 + div) / (div * 2);
    // Rounding can fill the fraction: 1960 / 1000 with one decimal gives fraction 10 at scale 10,
    // which is carried so that the text is "2.0".
    if (fraction >= scale) {
        ++whole;
        fraction -= scale;
    }
    // The sign is dropped when the rounded number is zero, so -4 / 1000 with one decimal is "0.0"
    // and not "-0.0".
    int n = std::snprintf(buf, sizeof buf, "%s%llu", negative && (whole || fraction) ? "-" : "",
                          static_cast<unsigned long long>(whole));
    if (decimals > 0)
        std::snprintf(buf + n, sizeof buf - n, ".%0*llu", decimals, static_cast<unsigned long long>(fraction));
    return buf;
}

// The number text in the user's number format followed by suffix.
bool WriteLocalNumber(const std::string& number, int decimals, const char* suffix, char* out, size_t size)
{
    if (!out || !size)
        return false;
    CNumberFormat format(static_cast<unsigned>(decimals));
    char local[128];
    // The system call expects plain digits with "." as the decimal point and an optional leading
    // minus, which is the form the callers build. If it fails, the unlocalized text is used
    // instead.
    if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, number.c_str(), format.Get(), local, sizeof local) <= 0)
        xUtilStrCpySafe(local, sizeof local, number.c_str());
    std::snprintf(out, size, "%s%s", local, suffix);
    return true;
}

bool ValidDecimalExponent(int exponent)
{
    // The accepted range keeps the powers of ten in AtLeastPow10 and FormatScaledDecimal within 64
    // bits; a new exponent needs that checked again.
    switch (exponent) {
    case 9: case 6: case 3: case 0: case -1: case -2: case -3: return true;
    default: return false;
    }
}

// magnitude * 10^exponent >= 10^power, exactly.
bool AtLeastPow10(uint64_t magnitude, int exponent, int power)
{
    // Comparing against 10^(power - exponent) avoids scaling the magnitude up. Once the exponent
    // alone reaches the power, one unit is enough.
    int d = power - exponent;
    return d <= 0 ? magnitude >= 1 : magnitude >= Pow10(d);
}

bool FormatScaledDecimal(uint64_t magnitude, bool negative, int exponent, int decimals, bool noScaling,
                         char* out, size_t size)
{
    int power = 0;
    const char* suffix = " ";
    // Negative numbers are not given a prefix; they are written out in full with their decimals.
    if (!noScaling && !negative && AtLeastPow10(magnitude, exponent, 3)) {
        // The largest prefix that leaves at least 1 in front wins. 1500 with exponent 3 is 1.5
        // million: it passes 10^6 but not 10^9, so div becomes 1000 and one decimal gives "1.5 M".
        if (AtLeastPow10(magnitude, exponent, 9)) {
            power = 9;
            suffix = " G";
        } else if (AtLeastPow10(magnitude, exponent, 6)) {
            power = 6;
            suffix = " M";
        } else {
            power = 3;
            suffix = " k";
        }
        // The value is a whole number of the unit shown, so decimals would be zeros.
        if (power == exponent)
            decimals = 0;
    } else if (exponent == 0 || magnitude == 0) {
        // The same holds for a whole number without prefix and for zero.
        decimals = 0;
    }
    // At most one of mul and div differs from 1: a positive k multiplies, a negative one divides.
    int k = exponent - power;
    uint64_t mul = k > 0 ? Pow10(k) : 1;
    uint64_t div = k < 0 ? Pow10(-k) : 1;
    return WriteLocalNumber(ExactNumber(magnitude, negative, mul, div, decimals), decimals, suffix, out, size);
}

int ClampDecimals(int decimals)
{
    return decimals < 0 ? 0 : decimals > kMaxDecimals ? kMaxDecimals : decimals;
}

}  // namespace

bool DecimalFormat(const VarValue& value, int exponent, char* out, size_t size, int decimals,
                   bool noScaling, bool isSigned, bool is16Bit)
{
    if (!out || !size)
        return false;
    decimals = ClampDecimals(decimals);
    // An unknown exponent is traced and treated as 0, so a text is still produced.
    if (!ValidDecimalExponent(exponent)) {
        XTRACE("DecimalFormat", "Unsupported prefix: %i", exponent);
        exponent = 0;
    }
    if (value.type == VAR_UINT32 || value.type == VAR_UINT64) {
        uint64_t magnitude = value.Number64();
        bool negative = false;
        if (isSigned) {
            int64_t s = 0;
            if (value.type == VAR_UINT32 || value.u.num64.high == 0) {
                uint32_t low = value.type == VAR_UINT32 ? value.u.num : value.u.num64.low;
                // The cast extends the sign from bit 15 or bit 31. With is16Bit, 0xFF38 becomes
                // -200, which exponent -1 and one decimal show as -20.0.
                s = is16Bit ? static_cast<int16_t>(low & 0xFFFF) : static_cast<int32_t>(low);
            }
            negative = s < 0;
            // Negated in 64 bits, where even the smallest 32-bit value has a positive counterpart.
            magnitude = negative ? static_cast<uint64_t>(-s) : static_cast<uint64_t>(s);
        } else if (is16Bit) {
            // Without a sign the upper bits are cut off, so 0x10005 shows as 5.
            magnitude &= 0xFFFF;
        }
        return FormatScaledDecimal(magnitude, negative, exponent, decimals, noScaling, out, size);
    }
    if (value.type == VAR_STRING) {
        const char* text = value.Text();
        // A sign or blank in front is refused too: "-5" leaves "NoDigit" in out and returns false.
        // FormatOutput relies on this case to avoid a trace.
        if (!std::isdigit(static_cast<unsigned char>(text[0]))) {
            CopyOut(out, size, "NoDigit");
            return false;
        }
        char head[256];
        std::snprintf(head, sizeof head, "%.255s", text);
        double d = std::strtod(head, nullptr);
        // What follows the first blank is kept as the unit: "12.5 kW" with one decimal keeps " kW"
        // behind the localized number. The exponent plays no part for texts.
        const char* blank = std::strchr(text, ' ');
        std::string suffix = " ";
        if (blank)
            suffix += blank + 1;
        // A text written without a point is shown without decimals, whatever the caller asked for.
        if (!std::strchr(head, '.'))
            decimals = 0;
        // Large enough for the longest double, 309 digits before the point, plus six decimals.
        char number[400];
        std::snprintf(number, sizeof number, "%.*f", decimals, d);
        return WriteLocalNumber(number, decimals, suffix.c_str(), out, size);
    }
    // Other kinds leave out untouched.
    return false;
}

bool DecimalFormat64(uint64_t number, char* out, size_t size, int decimals, int exponent, bool noScaling)
{
    VarValue v;
    v.SetNumber64(number);
    return DecimalFormat(v, exponent, out, size, decimals, noScaling, false, false);
}

bool DecimalFormatBinary(int decimals, int exponent, const VarValue& value, char* out, size_t size)
{
    if (!out || !size)
        return false;
    if (value.type != VAR_UINT32 && value.type != VAR_UINT64) {
        XTRACE("DecimalFormatBinary", "Integer value expected!");
        return false;
    }
    decimals = ClampDecimals(decimals);
    int unitShift = 0;
    // The exponent tells the unit the value is given in, here as a power of 1024: 3, 6 and 9 stand
    // for 2^10, 2^20 and 2^30. An unsupported one is traced and leaves the shift at 0.
    switch (exponent) {
    case 0: break;
    case 3: unitShift = 10; break;
    case 6: unitShift = 20; break;
    case 9: unitShift = 30; break;
    default: XTRACE("DecimalFormatBinary", "Unsupported prefix: %i", exponent); break;
    }
    uint64_t magnitude = value.Number64();
    // the value in bytes is magnitude * 2^unitShift; the shown unit is 2^suffixShift
    auto atLeast = [&](int shift) {
        int d = shift - unitShift;
        return d <= 0 ? magnitude >= 1 : (d >= 64 ? false : magnitude >= (1ULL << d));
    };
    int suffixShift = 0;
    const char* suffix = " ";
    if (!atLeast(10)) {
        decimals = 0;
    } else {
        // 1536 with exponent 0 passes 2^10 only, so it is divided by 1024; rest 512 rounds to
        // fraction 5 with one decimal, giving "1.5 K".
        suffixShift = atLeast(30) ? 30 : atLeast(20) ? 20 : 10;
        suffix = suffixShift == 30 ? " G" : suffixShift == 20 ? " M" : " K";
        if (suffixShift == unitShift)
            decimals = 0;
    }
    // k is positive only for magnitude 0. From 1 upwards the chosen suffix is at least as large as
    // the unit, so the number is divided or left as it is.
    int k = unitShift - suffixShift;
    uint64_t mul = k > 0 ? (1ULL << k) : 1;
    uint64_t div = k < 0 ? (1ULL << -k) : 1;
    return WriteLocalNumber(ExactNumber(magnitude, false, mul, div, decimals), decimals, suffix, out, size);
}

int xVersionCompare(const char* a, const char* b)
{
    // A missing version compares as equal, so the result 0 does not prove that both were present.
    if (!a || !b) {
        XTRACE("xVersionCompare", "Missing version: %s, %s", a ? a : "(null)", b ? b : "(null)");
        return 0;
    }
    int pa[3] = {0, 0, 0}, pb[3] = {0, 0, 0};
    // Parts that are missing or unreadable stay 0: "1.2" equals "1.2.0". A fourth part is ignored.
    std::sscanf(a, "%d.%d.%d", &pa[0], &pa[1], &pa[2]);
    std::sscanf(b, "%d.%d.%d", &pb[0], &pb[1], &pb[2]);
    for (int i = 0; i < 3; ++i) {
        // Parts are compared as numbers, so "1.10" is newer than "1.9" and gives 10 - 9 = 1.
        // Callers should use the sign of the result.
        if (pa[i] != pb[i])
            return pa[i] - pb[i];
    }
    return 0;
}

bool xDlgDurationText(uint32_t seconds, char* out, size_t size)
{
    if (!out || !size)
        return false;
    // A loaded text is used as the printf format, so it must take the same integers in the same
    // order as its fallback.
    struct Form {
        unsigned id;
        const char* fallback;
    };
    static const Form kForms[] = {
        {IDS_DURATION_HOUR, "%02d:%02d hour"},           {IDS_DURATION_HOURS, "%02d:%02d hours"},
        {IDS_DURATION_DAY_HOUR, "%d day %02d:%02d hour"}, {IDS_DURATION_DAY_HOURS, "%d day %02d:%02d hours"},
        {IDS_DURATION_DAYS_HOUR, "%d days %02d:%02d hour"}, {IDS_DURATION_DAYS_HOURS, "%d days %02d:%02d hours"},
    };
    int days = static_cast<int>(seconds / 86400);
    uint32_t rest = seconds % 86400;
    int hours = static_cast<int>(rest / 3600);
    int minutes = static_cast<int>(rest % 3600 / 60);
    // The table holds pairs for no day, one day and several days, singular hour first. 90061
    // seconds are 1 day, 1 hour and 1 minute, so the index is 2 and the fallback gives "1 day
    // 01:01 hour". Zero hours use the plural, and odd seconds are dropped.
    const Form& form = kForms[(days == 0 ? 0 : days == 1 ? 2 : 4) + (hours == 1 ? 0 : 1)];
    char format[128];
    if (xUtilLoadString(GetModuleHandleA(nullptr), form.id, format, sizeof format) <= 0)
        xUtilStrCpySafe(format, sizeof format, form.fallback);
    if (days == 0)
        std::snprintf(out, size, format, hours, minutes);
    else
        std::snprintf(out, size, format, days, hours, minutes);
    return true;
}

namespace {

// Six bytes from six hexadecimal pairs; false when a character is no hexadecimal digit.
bool PairsToBytes(const char* pairs[6], uint8_t mac[6])
{
    for (int i = 0; i < 6; ++i) {
        // Both digits are checked before they are combined. On failure the bytes already converted
        // remain in mac, so the caller must not use it then.
        int hi = xSnmpHexDigit(pairs[i][0]), lo = xSnmpHexDigit(pairs[i][1]);
        if (hi < 0 || lo < 0)
            return false;
        mac[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

}  // namespace

bool xDlgMacText(const VarValue& value, char* out, size_t size, bool withVendor)
{
    if (!out || !size)
        return false;
    char text[64];
    uint8_t mac[6];
    bool known = true;  // mac holds the address's bytes
    const VarOctets* o = value.Octets();
    const char* s = value.Text();
    size_t len = s ? std::strlen(s) : 0;
    // Six octets and a text of six characters are both taken as the raw address bytes.
    if ((o && o->length == 6) || (s && len == 6)) {
        std::memcpy(mac, o ? o->bytes : reinterpret_cast<const uint8_t*>(s), 6);
        std::snprintf(text, sizeof text, "%02lx:%02lx:%02lx:%02lx:%02lx:%02lx", static_cast<unsigned long>(mac[0]),
                      static_cast<unsigned long>(mac[1]), static_cast<unsigned long>(mac[2]),
                      static_cast<unsigned long>(mac[3]), static_cast<unsigned long>(mac[4]),
                      static_cast<unsigned long>(mac[5]));
    } else if (s && (len == 12 || len == 17)) {
        // 12 characters are six pairs in a row; 17 have one separator after each of the first five
        // pairs. The separators are skipped without being checked.
        int step = len == 12 ? 2 : 3;
        const char* pairs[6];
        for (int i = 0; i < 6; ++i)
            pairs[i] = s + i * step;
        // The pairs point into the longer text without terminators of their own, so "%.2s" limits
        // each to two characters. Letter case stays as given, unlike the lower case of the
        // raw-byte form.
        std::snprintf(text, sizeof text, "%.2s:%.2s:%.2s:%.2s:%.2s:%.2s", pairs[0], pairs[1], pairs[2],
                      pairs[3], pairs[4], pairs[5]);
        // A non-hexadecimal character does not fail the call: the regrouped text is still written,
        // but the vendor lookup is skipped because mac is incomplete.
        known = PairsToBytes(pairs, mac);
    } else {
        return false;
    }
    char name[UTIL_MAC_TEXT_SIZE];
    if (withVendor && known && xUtilFormatMacAddress(name, mac, true) > 0)
        std::snprintf(out, size, "%s (%s)", text, name);
    else
        std::snprintf(out, size, "%s", text);
    return true;
}

// Numbers the bits from the left, as SNMP BITS do: bit 0 is the top bit of the first byte. Each
// byte is mirrored and then placed above the one before it, so the bytes 80 01 give 1 + (0x80 <<
// 8) = 0x8001. An empty octet string succeeds with 0; more than four bytes would not fit the
// result and fail.
bool xDlgGetBitfield(const VarValue& value, uint32_t* number)
{
    const VarOctets* o = value.Octets();
    if (!o) {
        // number may be null; when given, it is set to 0 on failure so that callers can ignore the
        // result.
        if (number)
            *number = 0;
        return false;
    }
    if (o->length > 4) {
        XTRACE("xDlgGetBitfield", "Bitfeld is too long: %d byte", static_cast<int>(o->length));
        if (number)
            *number = 0;
        return false;
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < o->length; ++i) {
        uint8_t b = o->bytes[i], r = 0;
        for (int bit = 0; bit < 8; ++bit) {
            if (b & (0x80 >> bit))
                r = static_cast<uint8_t>(r | (1 << bit));
        }
        n |= static_cast<uint32_t>(r) << (8 * i);
    }
    if (number)
        *number = n;
    return true;
}

// Returns false only for a missing buffer. A time that is out of range or cannot be formatted
// gives true with an empty text, so callers that need to know must look at out.
bool xDlgGetDateTimeFormat(uint64_t seconds, char* out, size_t size, bool withTime, bool withSeconds,
                           bool from1970)
{
    if (!out || !size)
        return false;
    out[0] = 0;
    if (!from1970) {
        if (seconds < kSeconds1900To1970) {
            // Zero is passed over silently as "no time"; other values before 1970 are traced.
            if (seconds)
                XTRACE("xDlgGetDateTimeFormat", "Unrealistic time: %d seconds", static_cast<int>(seconds));
            return true;
        }
        // From here on seconds counts from 1970: 3155673600 becomes 946684800, the start of the
        // year 2000.
        seconds -= kSeconds1900To1970;
    }
    // 946080001: 1999-12-25 00:00:01; beyond year 30000 FILETIME gives up
    if (seconds < 946080001ULL || seconds > 884541340800ULL)
        return true;
    ULARGE_INTEGER ticks;
    // FILETIME counts 100-nanosecond steps from 1601, which lies 11644473600 seconds before 1970.
    // The upper limit above also keeps this product within 64 bits. The time is shown as it
    // stands, without conversion to a local time zone.
    ticks.QuadPart = (seconds + 11644473600ULL) * 10000000ULL;
    FILETIME ft;
    ft.dwLowDateTime = ticks.LowPart;
    ft.dwHighDateTime = ticks.HighPart;
    SYSTEMTIME st;
    if (!FileTimeToSystemTime(&ft, &st))
        return true;
    int n = GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, out, static_cast<int>(size));
    if (n <= 0) {
        out[0] = 0;
        return true;
    }
    // The call's own count includes the terminator, so the length is measured again.
    size_t used = std::strlen(out);
    // Needs room for the blank, at least one character and the terminator; otherwise the date
    // stands alone.
    if (withTime && used + 2 < size) {
        out[used++] = ' ';
        out[used] = 0;
        // If the time does not fit or cannot be formatted, the blank is removed again and the date
        // remains.
        if (GetTimeFormatA(LOCALE_USER_DEFAULT, withSeconds ? 0 : TIME_NOSECONDS, &st, nullptr, out + used,
                           static_cast<int>(size - used)) <= 0)
            out[used - 1] = 0;
    }
    return true;
}

bool xDlgGetDateTimeFormatValue(const VarValue& value, char* out, size_t size, bool withTime, bool withSeconds,
                                bool from1970)
{
    if (!out || !size)
        return false;
    out[0] = 0;
    // Plain numbers are seconds, while texts are read as milliseconds and divided by 1000.
    if (value.type == VAR_UINT32)
        return xDlgGetDateTimeFormat(value.u.num, out, size, withTime, withSeconds, from1970);
    if (value.type != VAR_STRING)
        return false;
    const char* text = value.Text();
    // The text counts as a number only when it consists entirely of digits; then the caller's
    // epoch applies. Anything else is handed to the time stamp parser.
    size_t digits = std::strspn(text, "0123456789");
    if (digits && !text[digits])
        return xDlgGetDateTimeFormat(xUtilStrToUInt64(text, 10) / 1000, out, size, withTime, withSeconds,
                                     from1970);
    // a time stamp counts from 1900 whatever the caller's epoch
    return xDlgGetDateTimeFormat(xUtilParseTimestamp(text) / 1000, out, size, withTime, withSeconds, false);
}

uint32_t xDlgInetAddr(const char* text)
{
    if (!text || !*text)
        return 0;
    // The result is in network byte order, hence the ntohl in ReadNumbers. A malformed address
    // gives INADDR_NONE, the same value as 255.255.255.255.
    return inet_addr(text);
}

// ---- format words -------------------------------------------------------------------------

namespace {

bool WordIs(const std::string& word, const char* text)
{
    // Case is ignored, so "MAP" and "map" are the same format word.
    return lstrcmpiA(word.c_str(), text) == 0;
}

std::vector<std::string> SplitWords(const char* text)
{
    std::vector<std::string> words;
    const char* p = text;
    while (*p) {
        // Runs of blanks and tabs collapse, so a word is never empty and never contains a blank. A
        // blank can therefore not be given as a delimiter to "tok", where it is the default
        // instead.
        while (*p == ' ' || *p == '\t')
            ++p;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t')
            ++p;
        if (p > start)
            words.emplace_back(start, p);
    }
    return words;
}

// A number in C notation (sign, 0x, leading 0); false when characters follow.
bool CNumber(const std::string& text, long long* value)
{
    if (text.empty())
        return false;
    // Base 0 picks the notation from the prefix, so "010" is 8. A lone sign leaves end at the
    // start of the text and is refused.
    char* end = nullptr;
    *value = std::strtoll(text.c_str(), &end, 0);
    return end && !*end;
}

uint32_t TextUnsigned(const std::string& text, int base)
{
    // Characters after the number are ignored, and text without one gives 0. A minus sign wraps
    // around in 64 bits, so "-5" ends up clamped to 0xFFFFFFFF.
    unsigned long long n = std::strtoull(text.c_str(), nullptr, base);
    return n > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

void SetText(VarValue& value, const std::string& text)
{
    value.SetText(text.c_str(), text.size());
}

// "sub START [LENGTH]" over the text reading.
bool FormatSub(const std::vector<std::string>& words, VarValue& value)
{
    long long start = 0, length = 0;
    // Arguments are checked before value is changed, so a false result leaves it as it was.
    if (words.size() < 2 || words.size() > 3 || !CNumber(words[1], &start) ||
        (words.size() == 3 && !CNumber(words[2], &length)))
        return false;
    std::string text = VarValueText(value);
    long long size = static_cast<long long>(text.size());
    // A positive start drops that many characters, and one beyond the end leaves an empty text. A
    // negative start keeps that many from the end; if the text is shorter, it stays whole.
    if (start > 0)
        text.erase(0, static_cast<size_t>(start < size ? start : size));
    else if (start < 0 && -start < size)
        text.erase(0, static_cast<size_t>(size + start));
    // The length applies to what the first cut left: "abcdef" with "sub -3 2" becomes "def" and
    // then "de".
    size = static_cast<long long>(text.size());
    // A negative length drops characters from the end, so "sub 1 -2" turns "abcdef" into "bcd".
    // Zero acts like no length at all.
    if (length > 0 && length < size)
        text.resize(static_cast<size_t>(length));
    else if (length < 0)
        text.resize(static_cast<size_t>(-length < size ? size + length : 0));
    SetText(value, text);
    return true;
}

// "tok N [DELIMITERS]": token N of the text reading, the empty text when there is none.
bool FormatTok(const std::vector<std::string>& words, VarValue& value)
{
    long long index = 0;
    if (words.size() < 2 || words.size() > 3 || !CNumber(words[1], &index))
        return false;
    std::string delimiters = words.size() == 3 ? words[2] : " ";
    std::string text = VarValueText(value), token;
    long long n = 0;
    size_t pos = 0;
    // Counts from 0, and a negative index skips the loop and gives the empty text.
    while (index >= 0) {
        // Leading and repeated delimiters are skipped, so there are no empty tokens: "a,,b" with
        // "tok 1 ," gives "b". Each character of the delimiter word separates on its own.
        pos = text.find_first_not_of(delimiters, pos);
        if (pos == std::string::npos)
            break;
        size_t end = text.find_first_of(delimiters, pos);
        if (end == std::string::npos)
            end = text.size();
        if (n++ == index) {
            token = text.substr(pos, end - pos);
            break;
        }
        pos = end;
    }
    SetText(value, token);
    return true;
}

const char* KindName(const VarValue& value)
{
    // 64-bit numbers and octet strings have no name of their own here and are reported as "void".
    switch (value.type) {
    case VAR_UINT32: return "int";
    case VAR_IPADDR: return "ipaddr";
    case VAR_STRING: return "string";
    default: return "void";
    }
}

// The text of a value as octets: an octet string's bytes or a text's characters.
bool ValueBytes(const VarValue& value, std::string* bytes)
{
    // Octets keep embedded NUL bytes because their length is passed on; a text ends at its first
    // NUL.
    if (const VarOctets* o = value.Octets()) {
        bytes->assign(reinterpret_cast<const char*>(o->bytes), o->length);
        return true;
    }
    if (const char* t = value.Text()) {
        bytes->assign(t);
        return true;
    }
    return false;
}

bool FormatInetAddr(const VarValue& value, bool ipv6, std::string* out)
{
    std::string b;
    if (!ValueBytes(value, &b))
        return false;
    char text[UTIL_IPADDRESS_TEXT_SIZE + 16];
    if (!ipv6) {
        if (b.size() != 4)
            return false;
        // The casts to uint8_t matter: with a signed char, byte C0 would print as -64 instead of
        // 192.
        std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<uint8_t>(b[0]), static_cast<uint8_t>(b[1]),
                      static_cast<uint8_t>(b[2]), static_cast<uint8_t>(b[3]));
        *out = text;
        return true;
    }
    // A 17th byte is taken as the prefix length and appended, so the value 64 there adds "/64".
    if (b.size() != 16 && b.size() != 17)
        return false;
    CIPAddress address;
    address.SetIPv6(reinterpret_cast<const uint8_t*>(b.data()), 0);
    if (!address.ToString(text, 0, true))
        return false;
    *out = text;
    if (b.size() == 17) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "/%u", static_cast<unsigned>(static_cast<uint8_t>(b[16])));
        *out += prefix;
    }
    return true;
}

bool FormatUtf8(const VarValue& value, std::string* out)
{
    // The bytes of an octet string replace its text reading, which would turn 4 or 6 bytes into
    // digits and cut at 255 or at a NUL.
    std::string b = VarValueText(value);
    if (const VarOctets* o = value.Octets())
        b.assign(reinterpret_cast<const char*>(o->bytes), o->length);
    // Handled apart because the conversion calls fail on a length of 0.
    if (b.empty()) {
        out->clear();
        return true;
    }
    // Goes through UTF-16, as there is no direct call from UTF-8 to the ANSI code page. The first
    // call only measures. Lengths are passed explicitly, so no terminator is counted or written.
    int wide = MultiByteToWideChar(CP_UTF8, 0, b.data(), static_cast<int>(b.size()), nullptr, 0);
    if (wide <= 0)
        return false;
    std::vector<wchar_t> w(static_cast<size_t>(wide));
    MultiByteToWideChar(CP_UTF8, 0, b.data(), static_cast<int>(b.size()), w.data(), wide);
    char ansi[1025];
    // A result of more than 1024 bytes makes the call fail rather than cut the text.
    int n = WideCharToMultiByte(CP_ACP, 0, w.data(), wide, ansi, 1024, nullptr, nullptr);
    if (n <= 0)
        return false;
    out->assign(ansi, static_cast<size_t>(n));
    return true;
}

// Arguments for one decimal output word. With binary set, DecimalFormatBinary is called and the
// noScaling, isSigned and is16Bit fields are not used.
struct DecimalWord {
    const char* word;
    int exponent;
    int decimals;
    bool noScaling;
    bool isSigned;
    bool is16Bit;
    bool binary;
};

// For example, "dec1TenthSigned16" shows the 16-bit value 0xFF38 as -200 tenths, that is -20.0.
const DecimalWord kDecimalWords[] = {
    {"decBin", 0, 0, false, false, false, true},
    {"dec1MBin", 6, 1, false, false, false, true},
    {"dec1Bin", 0, 1, false, false, false, true},
    {"dec1mi", -3, 1, false, false, false, false},
    {"dec3mi", -3, 3, false, false, false, false},
    {"dec1Me", 6, 1, false, false, false, false},
    {"dec1Ki", 3, 1, false, false, false, false},
    {"dec1KiMe", -3, 1, true, false, false, false},
    {"decNoSh", 0, 0, true, false, false, false},
    {"dec1", 0, 1, false, false, false, false},
    {"dec1TenthSigned16", -1, 1, true, true, true, false},
    {"dec2HundredthsSigned", -2, 2, true, true, false, false},
};

// Arguments for one date output word. from1970 matters for numbers and texts of digits; a written
// time stamp ignores it.
struct DateWord {
    const char* word;
    bool withTime;
    bool withSeconds;
    bool from1970;
};

const DateWord kDateWords[] = {
    {"datetime", true, true, false},      {"datetimeWOSec", true, false, false},
    {"date", false, false, false},        {"datetimeEpoch", true, true, true},
    {"datetimeEpochWOSec", true, false, true}, {"dateEpoch", false, false, true},
};

// Output word after "as": n is the number before the operation, value as it came in.
// False when the word is unknown or its formatter failed (value unchanged); noDigit tells
// that a decimal formatter found a text without leading digit.
bool FormatOutput(const std::string& word, uint32_t n, VarValue& value, bool* noDigit)
{
    char text[DLG_VALUE_TEXT_SIZE];
    std::string s;
    if (WordIs(word, "int")) {
        value.SetNumber(n);
        return true;
    }
    if (WordIs(word, "string")) {
        if (value.type == VAR_STRING)
            return true;
        if (value.type == VAR_OCTETS) {
            SetText(value, VarValueText(value));
            return true;
        }
        // The number is printed as signed 32 bits, so 4294967295 gives "-1".
        std::snprintf(text, sizeof text, "%d", static_cast<int>(n));
    } else if (WordIs(word, "hex")) {
        std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(n));
    } else if (WordIs(word, "hex16")) {
        // Four is a minimum width: numbers above 0xFFFF show all their digits.
        std::snprintf(text, sizeof text, "%04lX", static_cast<unsigned long>(n));
    } else if (WordIs(word, "ipaddr")) {
        // The number is in host order, so the highest byte comes first: 0xC0A80001 gives
        // 192.168.0.1.
        const uint8_t bytes[4] = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                                  static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
        value.SetIpAddr(bytes);
        return true;
    } else if (WordIs(word, "duration")) {
        xDlgDurationText(n, text, sizeof text);
    } else if (WordIs(word, "signed")) {
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(static_cast<int32_t>(n)));
    } else if (WordIs(word, "physaddr") || WordIs(word, "physaddrWOOUI")) {
        if (!xDlgMacText(value, text, sizeof text, WordIs(word, "physaddr")))
            return false;
    } else if (WordIs(word, "InetAddrIPv4") || WordIs(word, "InetAddrIPv6")) {
        if (!FormatInetAddr(value, WordIs(word, "InetAddrIPv6"), &s))
            return false;
        xUtilStrCpySafe(text, sizeof text, s.c_str());
    } else if (WordIs(word, "serialNo")) {
        // Converted in place in the local buffer, so value is still unchanged if the conversion
        // fails.
        xUtilStrCpySafe(text, sizeof text, VarValueText(value).c_str());
        if (!xUtilMovaruSerialNumberConvert16Digits(text, sizeof text))
            return false;
    } else if (WordIs(word, "utf8")) {
        if (!FormatUtf8(value, &s))
            return false;
        SetText(value, s);
        return true;
    } else {
        bool known = false;
        // A date word sets known, which makes the decimal loop below skip its entries. The failing
        // paths return before text is stored.
        for (const DateWord& d : kDateWords) {
            if (WordIs(word, d.word)) {
                if (!xDlgGetDateTimeFormatValue(value, text, sizeof text, d.withTime, d.withSeconds, d.from1970))
                    return false;
                known = true;
                break;
            }
        }
        for (const DecimalWord& d : kDecimalWords) {
            if (known || !WordIs(word, d.word))
                continue;
            bool done = d.binary ? DecimalFormatBinary(d.decimals, d.exponent, value, text, sizeof text)
                                 : DecimalFormat(value, d.exponent, text, sizeof text, d.decimals, d.noScaling,
                                                 d.isSigned, d.is16Bit);
            // The formatter may have left "NoDigit" in text, but it is not stored: the value keeps
            // its original text and the flag spares the caller a trace.
            if (!done) {
                *noDigit = !d.binary && value.type == VAR_STRING;
                return false;
            }
            known = true;
        }
        if (!known)
            return false;
    }
    SetText(value, text);
    return true;
}

bool IsInputWord(const std::string& w)
{
    // "int" and "ipaddr" are output words as well. They do not collide, because FormatContextVar
    // takes the word after "as" directly.
    return WordIs(w, "int") || WordIs(w, "hex") || WordIs(w, "ipaddr") || WordIs(w, "bit");
}

bool IsOperation(const std::string& w, long long* operand)
{
    // Sign and number form one word, such as "*10" or "/0x10"; "* 10" is not recognised. The
    // operand may carry its own sign, so "+-5" is valid.
    return w.size() > 1 && std::strchr("+-*/%", w[0]) && CNumber(w.substr(1), operand);
}

// N and W of step "numbers": the input word applies to texts and octet strings only.
void ReadNumbers(const VarValue& value, const std::string& input, uint32_t* n, uint64_t* w)
{
    *w = 0;
    *n = 0;
    // Other kinds already are numbers and ignore the input word.
    bool textual = value.type == VAR_STRING || value.type == VAR_OCTETS;
    if (!input.empty() && textual) {
        if (WordIs(input, "int")) {
            *n = TextUnsigned(VarValueText(value), 10);
        } else if (WordIs(input, "hex")) {
            // Octets are read as a bit field here, the same as for "bit"; only texts are parsed as
            // base 16.
            if (value.type == VAR_OCTETS)
                xDlgGetBitfield(value, n);
            else
                *n = TextUnsigned(VarValueText(value), 16);
        } else if (WordIs(input, "ipaddr")) {
            *n = ntohl(xDlgInetAddr(VarValueText(value).c_str()));
        } else if (value.type == VAR_OCTETS) {  // "bit"
            xDlgGetBitfield(value, n);
        } else {
            VarValue octets;
            // For "bit" the characters of a text are taken as raw bytes, so "A" (0x41) gives 0x82.
            octets.SetOctets(value.Text(), static_cast<uint32_t>(std::strlen(value.Text())));
            xDlgGetBitfield(octets, n);
        }
        *w = *n;
        return;
    }
    switch (value.type) {
    case VAR_UINT32: *n = value.u.num; break;
    case VAR_UINT64:
        *w = value.Number64();
        *n = !input.empty() && value.u.num64.high == 0 ? value.u.num64.low : 0;
        return;
    case VAR_IPADDR: *n = value.IpHostOrder(); break;
    case VAR_STRING: *n = TextUnsigned(value.Text(), 10); break;
    default: break;
    }
    *w = *n;
}

}  // namespace

// ---- maps ---------------------------------------------------------------------------------

namespace {

// Carries what the resolver needs through the void pointer of VarExpandText. It lives on the stack
// of ExpandMapText and is valid only during that call.
struct MapResolve {
    const VarValue* from;  // the value being mapped, null for from texts
    ObjDevice* device;
    const ObjEvalContext* context;
};

// Resolver of map texts: "f" and "from" stand for the value being mapped; other names as in
// terms, and a name in parentheses that nothing knows is copied back as written.
bool ResolveMapName(VarValue& out, const char* name, void* context)
{
    const MapResolve* r = static_cast<const MapResolve*>(context);
    // Checked first, so "f" and "from" hide variables of the same name while a to text is
    // expanded. In from texts they resolve like other names.
    if (r->from && (lstrcmpiA(name, "f") == 0 || lstrcmpiA(name, "from") == 0))
        return out.CopyFrom(*r->from);
    // Either source may supply the name; the second is asked only if the first does not know it.
    if (TermEvalCallback(out, name, const_cast<ObjEvalContext*>(r->context)) ||
        VarResolveName(out, name, r->device, r->context))
        return true;
    size_t len = std::strlen(name);
    if (len < 2 || std::strspn(name, "0123456789") == len)
        return false;  // the letter and number forms have no parentheses
    std::string written = std::string("$(") + name + ")";
    return out.SetText(written.c_str());
}

void ExpandMapText(VarValue& out, const char* text, ObjDevice* device, const ObjEvalContext* context,
                   const VarValue* from)
{
    MapResolve r = {from, device, context};
    VarExpandText(out, text, nullptr, device, context, ResolveMapName, &r);
}

const ObjTextMap* FindMap(ObjDevice* device, const char* name)
{
    // Case is ignored and the first map of that name in the device's list wins. Without a device
    // the list is empty and the name is traced as unknown.
    for (const ObjTextMap* map = device ? device->maps : nullptr; map; map = map->next) {
        if (lstrcmpiA(map->name.c_str(), name) == 0)
            return map;
    }
    XTRACE("EvalTextMapping", "Unknown token: %s", name);
    return nullptr;
}

// A to value: numbers, addresses and octet strings as they are, texts expanded with "from".
bool MapTarget(const VarValue& to, const VarValue& from, ObjDevice* device, const ObjEvalContext* context,
               VarValue& out)
{
    if (to.type != VAR_STRING)
        return out.CopyFrom(to);
    ExpandMapText(out, to.Text(), device, context, &from);
    return true;
}

}  // namespace

bool EvalTextMapping(const ObjEvalContext* context, const char* name, VarValue& value, ObjDevice* device)
{
    const ObjTextMap* map = name ? FindMap(device, name) : nullptr;
    if (!map)
        return false;
    size_t i = 0;
    for (; i < map->from.size(); ++i) {
        const VarValue& from = map->from[i];
        if (from.type == VAR_STRING) {
            VarValue expanded;
            // Expanded on each lookup, so a from text can depend on the current state of the
            // device. The null tells the resolver that no mapped value is available yet.
            ExpandMapText(expanded, from.Text(), device, context, nullptr);
            if (VarValueEqual(value, expanded))
                break;
        } else if (VarValueEqual(value, from)) {
            break;
        }
    }
    // With no match i equals the number of from entries, so one extra to entry acts as the
    // default. With two from entries and three to entries, an unmatched value takes the third;
    // without the extra entry the mapping fails and value is unchanged.
    if (i >= map->to.size())
        return false;
    // Built apart from value, because the to text may refer to the old value through "from".
    VarValue target;
    if (!MapTarget(map->to[i], value, device, context, target))
        return false;
    value = std::move(target);
    return true;
}

bool EvalTextMappingBits(const ObjEvalContext* context, const char* name, VarValue& value, ObjDevice* device)
{
    const ObjTextMap* map = name ? FindMap(device, name) : nullptr;
    if (!map)
        return false;
    uint32_t bits = 0;
    // A value without octets, or with more than four, gives 0 bits; then nothing matches and the
    // value stays as it was.
    xDlgGetBitfield(value, &bits);
    std::string joined;
    bool matched = false;
    for (size_t i = 0; i < map->from.size(); ++i) {
        const VarValue& from = map->from[i];
        if (from.type != VAR_UINT32) {
            XTRACE("EvalTextMappingBits", "Integer expected: %s!", name);
            continue;
        }
        // Each from number is a mask, and one shared bit is enough. The byte C0 gives bits 3, so
        // entries for masks 1 and 2 both apply and their texts are joined with ", ". An entry
        // without a partner in to is skipped; there is no default as in EvalTextMapping.
        if (!(from.u.num & bits) || i >= map->to.size())
            continue;
        VarValue target;
        if (!MapTarget(map->to[i], value, device, context, target))
            continue;
        if (matched)
            joined += ", ";
        joined += VarValueText(target);
        matched = true;
    }
    if (!matched)
        return false;
    // Cut to 255 characters, without regard to where an entry ends.
    if (joined.size() > 255)
        joined.resize(255);
    SetText(value, joined);
    return true;
}

// The result is not a success flag. "map", "mapBits", "sub", "tok" and "select" return true when
// they are carried out, whereas "type", a plain numeric result and "as" return false even though
// they may have changed value.
bool FormatContextVar(ObjDevice* device, const char* format, VarValue& value, const ObjEvalContext* context)
{
    if (!format)
        return false;
    std::vector<std::string> words = SplitWords(format);
    if (words.empty())
        return false;
    const std::string& first = words[0];
    if (WordIs(first, "type")) {
        value.SetText(KindName(value));
        return false;
    }
    if (WordIs(first, "map") || WordIs(first, "mapBits")) {
        // A map name is a single word, so names with blanks cannot be reached from a format.
        if (words.size() != 2)
            return false;
        return WordIs(first, "map") ? EvalTextMapping(context, words[1].c_str(), value, device)
                                    : EvalTextMappingBits(context, words[1].c_str(), value, device);
    }
    if (WordIs(first, "sub"))
        return FormatSub(words, value);
    if (WordIs(first, "tok"))
        return FormatTok(words, value);

    std::string input, output;
    char operation = 0;
    long long operand = 0;
    bool haveAs = false;
    // A real choice index is at least 1, as "select" itself takes a word, so 0 is free to mean
    // "none".
    size_t select = 0;  // index of the first choice, 0 without "select"
    // Parsing finishes before value is touched, so a malformed format leaves it alone. The
    // accepted order is input word, operation, then "as" with its word or "select" with its
    // choices; the first two may be missing but not repeated.
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        long long number = 0;
        if (IsInputWord(w)) {
            if (!input.empty() || operation || haveAs)
                return false;
            input = w;
        } else if (IsOperation(w, &number)) {
            if (operation || haveAs)
                return false;
            operation = w[0];
            operand = number;
        } else if (WordIs(w, "as")) {
            if (haveAs || i + 1 >= words.size())
                return false;
            haveAs = true;
            // The increment consumes the output word, so the loop does not see it as an input word
            // or an unknown token.
            output = words[++i];
        } else if (WordIs(w, "select")) {
            if (haveAs)
                return false;
            select = i + 1;
            // The remaining words are choices and are not parsed.
            break;
        } else {
            XTRACE("FormatContextVar", "Unknown token: %s", w.c_str());
            return false;
        }
    }

    uint32_t n = 0;
    uint64_t wide = 0;
    ReadNumbers(value, input, &n, &wide);
    // A negative operand becomes its 64-bit complement, so "+-5" subtracts 5.
    uint64_t op = static_cast<uint64_t>(operand);
    // Only wide is changed; "select" and "as" use n from before the operation. Subtraction below
    // zero wraps: 3 with "-5" gives 0xFFFFFFFFFFFFFFFE.
    switch (operation) {
    case '+': wide += op; break;
    case '-': wide -= op; break;
    case '*': wide *= op; break;
    // A zero operand is passed over here and for "%", leaving the number as it was.
    case '/': if (op) wide /= op; break;
    case '%': if (op) wide %= op; break;
    default: break;
    }
    if (select) {
        // The choices count from 0: with "int select off on" the first choice is word 2, so n = 1
        // picks word 3, "on". A number beyond the list keeps the value, still with a true result.
        if (select + n < words.size())
            value.SetText(words[select + n].c_str());
        return true;
    }
    if (!haveAs) {
        // The narrow kind is used whenever the result fits, as in the term evaluator.
        if (wide > 0xFFFFFFFFull)
            value.SetNumber64(wide);
        else
            value.SetNumber(static_cast<uint32_t>(wide));
        return false;
    }
    bool noDigit = false;
    // Two failures stay silent: a text without a leading digit and a serial number that cannot be
    // converted. Other failures are traced, whether the word is unknown or its formatter refused
    // the value.
    if (!FormatOutput(output, n, value, &noDigit) && !noDigit && !WordIs(output, "serialNo"))
        XTRACE("FormatContextVar", "Unknown token: %s", output.c_str());
    return false;
}
