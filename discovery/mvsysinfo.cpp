// Sysinfo text parser: key table, per-key handlers, version and firmware-status
// splitting, CONFIG-SYNC records. Every output is staged and written only on success.
#include "discovery/mvsysinfo.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "discovery/CCompatibleIDs.h"
#include "discovery/feature.h"
#include "util/umultistr.h"
#include "util/ustring.h"
#include "util/utrace.h"

// Turns the "KEY: value" lines of a sysinfo text into separate outputs. SysinfoParse cuts the text
// into lines and gives each to SysinfoScanLine, which finds the key in kKeys and calls its
// handler. Handlers write through the pointers in SysinfoLineTargets; for most optional keys a
// null pointer means the value is not wanted and the line stays unclaimed. After the last line
// SysinfoParse checks that the required keys were seen, derives values that depend on several
// lines, and then fills the caller's outputs.
UTIL_TRACE_MODULE("mvsysinfo", "Ardexis")

// Leading decimal digits of text, saturated at 0xFFFFFFFF; 0 without a digit.
static uint32_t LeadingNumber(const char* text)
{
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + static_cast<unsigned>(*text - '0');
        // Testing after each digit keeps value within 32 bits before the next multiplication, so
        // the 64-bit sum cannot overflow. "4294967296" returns 0xFFFFFFFF, "80;1" returns 80.
        if (value > 0xFFFFFFFFull)
            return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(value);
}

// A value of exactly 32 characters read in base 2; false for any other length.
static bool ReadWord32(const char* value, uint32_t* word)
{
    // Any other length leaves *word untouched, so callers can pass a live target and raise their
    // flag only on true.
    if (std::strlen(value) != 32)
        return false;
    *word = static_cast<uint32_t>(xUtilStrToUInt64(value, 2));
    return true;
}

static void CopyText(char* target, size_t size, const char* value)
{
    if (target)
        xUtilStrCpySafe(target, size, value);
}

static void CopyNonEmpty(char* target, size_t size, const char* value)
{
    // An empty value keeps what an earlier line stored, whereas CopyText would clear it.
    if (target && *value)
        xUtilStrCpySafe(target, size, value);
}

static void AddFlags(uint32_t* flags, uint32_t bits)
{
    if (flags)
        *flags |= bits;
}

void SysinfoSplitVersion(const char* value, char* number, char* suffix)
{
    char head[16] = "";
    number[0] = 0;
    suffix[0] = 0;
    // Takes at most 15 characters before the first slash. A value that is empty or starts with a
    // slash leaves both outputs empty.
    if (std::sscanf(value, "%15[^/]", head) != 1)
        return;
    xUtilStrTrim(head);
    static const char* const markers[] = {"alpha", "beta", "DBG", "DEV", "PR", "RC", "Rel", "RU", "SU"};
    // Markers are tried in array order, not by their position in the text. "9.00.0100Rel /
    // 12.03.2010" has the head "9.00.0100Rel", which splits at "Rel" into "9.00.0100" and "Rel".
    for (const char* marker : markers) {
        char* at = std::strstr(head, marker);
        if (!at)
            continue;
        // The suffix must be copied before the marker is overwritten, because at points into head.
        std::snprintf(suffix, SYSINFO_SUFFIX_SIZE, "%s", at);
        *at = 0;
        xUtilStrTrim(head);
        std::snprintf(number, SYSINFO_VERSION_SIZE, "%s", head);
        return;
    }
    // Without a marker the character sets decide: "8.82.0100x" gives "8.82.0100" and "x". The
    // widths need at least 11 bytes in number and 6 in suffix.
    if (std::sscanf(head, "%10[.0-9nM]%5[A-Za-z0-9]", number, suffix) < 1)
        number[0] = 0;
}

// Splits "text.number" at the last point; false without a point.
static bool SplitAtLastPoint(char* field, uint32_t* number)
{
    // "M.880.5" becomes "M.880" with number 5. Without a point, both field and *number stay
    // unchanged.
    char* point = std::strrchr(field, '.');
    if (!point)
        return false;
    *point = 0;
    *number = LeadingNumber(point + 1);
    return true;
}

// Fields are separated by semicolons: a number, two numbers with optional ".suffix", then entries
// of the form name.text.number. "1;2.3;4;M.880.5" gives first 1, second 2 with suffix 3, third 4
// without suffix, and the entry 5/"M"/"880"; a padding entry 6/"*"/"*" follows, since a record has
// at least two entries.
bool SysinfoParseFirmwareStatus(FirmwareStatus* record, uint32_t* flags, const char* value)
{
    if (!value || !*value || !record)
        return false;
    char copy[SYSINFO_FWSTATUS_HOLD_SIZE];
    xUtilStrCpySafe(copy, sizeof(copy), value);
    FirmwareStatus fw;
    // Zeroing also makes names and texts empty multi-strings, which the appends below build on.
    std::memset(&fw, 0, sizeof(fw));
    uint32_t noted = 0;
    size_t namesUsed = 0, textsUsed = 0;  // bytes of the elements, without the final NUL
    // takes one entry when it fits with room for the "*" entries still needed
    auto addEntry = [&](uint32_t number, const char* name, const char* text) {
        // While no entry is stored, 2 bytes are held back for the "*" and NUL of a second one;
        // after that nothing more is reserved. The last + 1 in the size tests is the NUL that ends
        // the multi-string.
        size_t pads = fw.count < 2 ? 2 * (1 - fw.count) : 0;
        size_t nameLen = std::strlen(name), textLen = std::strlen(text);
        if (fw.count >= FIRMWARE_STATUS_ENTRIES ||
            namesUsed + nameLen + 1 + pads + 1 > sizeof(fw.names) ||
            textsUsed + textLen + 1 + pads + 1 > sizeof(fw.texts))
            return;
        // Names, texts and numbers are parallel: the same position in all three belongs to one
        // entry, so they must be extended together.
        xUtilMultiStrAppend(fw.names, name);
        xUtilMultiStrAppend(fw.texts, text);
        namesUsed += nameLen + 1;
        textsUsed += textLen + 1;
        fw.numbers[fw.count++] = number;
        if (number > fw.highest)
            fw.highest = number;
    };
    char* field = copy;
    for (int index = 0; field; ++index) {
        char* semicolon = std::strchr(field, ';');
        if (semicolon)
            *semicolon = 0;
        if (index == 0) {
            // A negative number is stored as 0.
            long first = std::strtol(field, nullptr, 10);
            fw.first = first < 0 ? 0 : static_cast<uint32_t>(first);
        } else if (index == 1 || index == 2) {
            uint32_t suffix = 0;
            bool hasSuffix = SplitAtLastPoint(field, &suffix);
            uint32_t number = LeadingNumber(field);
            if (index == 1) {
                fw.second = number;
                if (hasSuffix) {
                    fw.secondSuffix = suffix;
                    // The flag tells a suffix of 0 that was sent from one that was absent.
                    noted |= SYSINFO_FLAG_FWSTATUS_SECOND;
                }
            } else {
                fw.third = number;
                if (hasSuffix) {
                    fw.thirdSuffix = suffix;
                    noted |= SYSINFO_FLAG_FWSTATUS_THIRD;
                }
            }
        } else {
            uint32_t number = 0;
            const char* name = "*";
            const char* text = "*";
            // The number is cut off first, then the text, so further points stay in the name:
            // "a.b.c.5" gives name "a.b", text "c", number 5. With a single point, as in "M.5",
            // name and text both stay "*".
            if (SplitAtLastPoint(field, &number)) {
                char* point = std::strrchr(field, '.');
                if (point) {
                    *point = 0;
                    if (*field)
                        name = field;
                    if (point[1])
                        text = point + 1;
                }
            } else {
                number = LeadingNumber(field);
            }
            // Noted before the entry is added, so the flag is raised even when the entry no longer
            // fits.
            if (std::strpbrk(name, "mM"))
                noted |= SYSINFO_FLAG_FWSTATUS_MAIN;
            addEntry(number, name, text);
        }
        field = semicolon ? semicolon + 1 : nullptr;
    }
    // This ends only because addEntry accepts the padding, which the bytes held back there
    // guarantee; changing that size test can make the loop endless. With no entries at all, the
    // padding gets the numbers 1 and 2.
    while (fw.count < 2)
        addEntry(fw.highest + 1, "*", "*");
    *record = fw;
    AddFlags(flags, noted);
    return true;
}

// Must run after all lines are scanned, because a HW-MASK line assigns the whole mask and would
// wipe the bit set here. The flag is raised even without a mask pointer.
void SysinfoCheckModel(const char* device, uint32_t* hwMask, uint32_t* flags)
{
    if (!device || std::strcmp(device, "Movaru QX-750") != 0)
        return;
    if (hwMask)
        *hwMask |= 0x10000;
    AddFlags(flags, SYSINFO_FLAG_HWMASK);
}

// Characters allowed in a cluster name. The double quote is absent, which lets ScanLine use it as
// the end mark; blank and asterisk are absent too.
static const char kClusterChars[] =
    "#ABCDEFGHIJKLMNOPQRSTUVWXYZ@{|}~!$%&'()+-,/:;<=>?[\\]^_.0123456789abcdefghijklmnopqrstuvwxyz`";

namespace CSysinfo {

// Reads index;identifier;"cluster", where the later fields may be missing.
// 3;0123456789abcdef;"Branch" gives index 3, that identifier and the cluster Branch. Fields are
// stored as they are passed, so a false result caused by a later field leaves the earlier ones
// set.
bool CConfigSync::ScanLine(const char* value)
{
    if (!value)
        return false;
    while (std::isspace(static_cast<unsigned char>(*value)))
        ++value;
    const char* firstEnd = std::strchr(value, ';');
    size_t firstLen = firstEnd ? static_cast<size_t>(firstEnd - value) : std::strlen(value);
    if (firstLen == 0)
        return false;
    index = static_cast<int32_t>(std::strtol(value, nullptr, 10));
    if (!firstEnd)
        return true;
    const char* second = firstEnd + 1;
    const char* secondEnd = std::strchr(second, ';');
    size_t secondLen = secondEnd ? static_cast<size_t>(secondEnd - second) : std::strlen(second);
    // An empty identifier is accepted and skipped, so a cluster name can follow directly after two
    // semicolons.
    if (secondLen) {
        // Exactly 16 lower-case hexadecimal digits; upper-case letters are refused.
        bool valid = secondLen == 16 && std::strspn(second, "0123456789abcdef") >= 16;
        if (!valid) {
            char shown[64];
            std::snprintf(shown, sizeof(shown), "%.*s", static_cast<int>(secondLen), second);
            XTRACE("CSysinfo::CConfigSync::ScanLine", "Invalid identifier: %s!", shown);
            return false;
        }
        std::memcpy(identifier, second, 16);
        identifier[16] = 0;
    }
    if (!secondEnd)
        return true;
    const char* third = secondEnd + 1;
    if (*third == '"')
        ++third;
    // The name runs to the closing quote, or to the end of the line when there is none. Semicolons
    // belong to the name.
    const char* quote = std::strchr(third, '"');
    size_t thirdLen = quote ? static_cast<size_t>(quote - third) : std::strlen(third);
    if (thirdLen) {
        // At most 253 characters, plus the NUL written below. strspn may run past a missing quote
        // but stops at a present one, so reaching thirdLen means the whole name is valid.
        bool valid = thirdLen < 254 && std::strspn(third, kClusterChars) >= thirdLen;
        if (!valid) {
            char shown[300];
            std::snprintf(shown, sizeof(shown), "%.*s", static_cast<int>(thirdLen > 255 ? 255 : thirdLen),
                          third);
            XTRACE("CSysinfo::CConfigSync::ScanLine", "Invalid cluster name: %s!", shown);
            return false;
        }
        std::memcpy(cluster, third, thirdLen);
        cluster[thirdLen] = 0;
    }
    return true;
}

}  // namespace CSysinfo

// Context of one line for the key handlers.
struct SysinfoLine {
    const char* value;
    // Where the results go; the handlers write nowhere else apart from flags and addressMark.
    const SysinfoLineTargets* t;
    // Null when the caller wants no flags; AddFlags tolerates that, but direct writes need a check
    // first.
    uint32_t* flags;
    // Starts true in SysinfoParse and is cleared by the first real address.
    bool* addressMark;
};

// Handles the value of its key; false leaves the line unclaimed.
typedef bool (*SysinfoKeyHandler)(const SysinfoLine& line);

static bool KeyDevice(const SysinfoLine& l)
{
    // The line is claimed even without a target, because its code counts towards the required
    // keys.
    CopyText(l.t->device, SYSINFO_DEVICE_SIZE, l.value);
    if (std::strstr(l.value, "RQN-6"))
        AddFlags(l.flags, SYSINFO_FLAG_WLC);
    return true;
}

static bool KeyExtendedName(const SysinfoLine& l)
{
    CopyText(l.t->extendedName, SYSINFO_DEVICE_SIZE, l.value);
    return true;
}

static bool KeyHwRelease(const SysinfoLine& l)
{
    CopyText(l.t->hwRelease, SYSINFO_HWRELEASE_SIZE, l.value);
    return true;
}

static bool KeyVersion(const SysinfoLine& l)
{
    char number[SYSINFO_VERSION_SIZE], suffix[SYSINFO_SUFFIX_SIZE];
    SysinfoSplitVersion(l.value, number, suffix);
    CopyText(l.t->versionNumber, sizeof(number), number);
    CopyText(l.t->versionSuffix, sizeof(suffix), suffix);
    char date[SYSINFO_DATE_SIZE] = "";
    // Skips two blank-separated words and takes the third: "9.00.0100Rel / 12.03.2010" yields
    // "12.03.2010". The slash must therefore stand alone. The width 11 needs a buffer of 12 bytes.
    if (std::sscanf(l.value, "%*s %*s %11s", date) != 1)
        date[0] = 0;
    CopyText(l.t->versionDate, sizeof(date), date);
    return true;
}

static bool KeySerial(const SysinfoLine& l)
{
    if (!l.t->serial)
        return true;
    xUtilStrCpySafe(l.t->serial, SYSINFO_SERIAL_SIZE, l.value);
    if (l.t->convertSerial)
        xUtilMovaruSerialNumberConvert16Digits(l.t->serial, SYSINFO_SERIAL_SIZE);
    return true;
}

static bool KeyName(const SysinfoLine& l)
{
    CopyText(l.t->name, SYSINFO_DEVICE_SIZE, l.value);
    return true;
}

static bool KeyMac(const SysinfoLine& l)
{
    CopyText(l.t->mac, SYSINFO_MAC_SIZE, l.value);
    return true;
}

static bool KeyAddress(const SysinfoLine& l)
{
    // Without flags the result would have no use, so the line stays unclaimed.
    if (!l.flags || !l.addressMark)
        return false;
    // One real address on any address line is enough to clear the mark; later empty or zero ones
    // do not set it again.
    if (*l.value && std::strcmp(l.value, "0.0.0.0") != 0)
        *l.addressMark = false;
    return true;
}

static bool KeyNetmask(const SysinfoLine& l)
{
    if (!l.t->ipNetmask)
        return false;
    CopyNonEmpty(l.t->ipNetmask, SYSINFO_NETMASK_SIZE, l.value);
    return true;
}

static bool KeyTime(const SysinfoLine& l)
{
    if (!l.t->time && !l.flags)
        return false;
    CopyText(l.t->time, SYSINFO_TIME_SIZE, l.value);
    // "0" raises SYSINFO_FLAG_TIME alone; a value with a nonzero leading number raises
    // SYSINFO_FLAG_TIME_SET as well.
    AddFlags(l.flags, SYSINFO_FLAG_TIME | (LeadingNumber(l.value) ? uint32_t{SYSINFO_FLAG_TIME_SET} : 0u));
    return true;
}

static bool KeyFirmwareStatus(const SysinfoLine& l)
{
    if (!l.t->firmwareStatusText)
        return false;
    // Just the raw text is held here; SysinfoParse splits it once after the last line, so a
    // repeated line replaces the earlier one.
    xUtilStrCpySafe(l.t->firmwareStatusText, SYSINFO_FWSTATUS_HOLD_SIZE, l.value);
    AddFlags(l.flags, SYSINFO_FLAG_FWSTATUS);
    return true;
}

static bool KeyHwMask(const SysinfoLine& l)
{
    if (!l.t->hwMask)
        return false;
    // A malformed mask still claims the line but changes neither mask nor flag.
    if (ReadWord32(l.value, l.t->hwMask))
        AddFlags(l.flags, SYSINFO_FLAG_HWMASK);
    return true;
}

// Generates a handler that copies its value into one optional text target. The copy argument
// decides what an empty value does: CopyNonEmpty keeps the earlier text, CopyText clears it.
#define SYSINFO_TEXT_KEY(fn, field, size, copy) \
    static bool fn(const SysinfoLine& l)        \
    {                                           \
        if (!l.t->field)                        \
            return false;                       \
        copy(l.t->field, size, l.value);        \
        return true;                            \
    }
SYSINFO_TEXT_KEY(KeyLocation, location, SYSINFO_DEVICE_SIZE, CopyNonEmpty)
SYSINFO_TEXT_KEY(KeyComment, comment, SYSINFO_DEVICE_SIZE, CopyNonEmpty)
SYSINFO_TEXT_KEY(KeyProductCode, productCode, SYSINFO_DEVICE_SIZE, CopyNonEmpty)
SYSINFO_TEXT_KEY(KeyWlan1, wlanMac[0], SYSINFO_MAC_SIZE, CopyText)
SYSINFO_TEXT_KEY(KeyWlan2, wlanMac[1], SYSINFO_MAC_SIZE, CopyText)
SYSINFO_TEXT_KEY(KeyWlan3, wlanMac[2], SYSINFO_MAC_SIZE, CopyText)
SYSINFO_TEXT_KEY(KeyInkpaneApId, inkpaneApId, SYSINFO_MAC_SIZE, CopyText)
SYSINFO_TEXT_KEY(KeyDeviceId, deviceId, SYSINFO_ID_SIZE, CopyNonEmpty)
SYSINFO_TEXT_KEY(KeyUuid, uuid, SYSINFO_ID_SIZE, CopyNonEmpty)
#undef SYSINFO_TEXT_KEY

static bool KeyCountryCode(const SysinfoLine& l)
{
    if (!l.t->countryCode)
        return false;
    uint32_t code = LeadingNumber(l.value);
    // This is the saturation value of LeadingNumber, so a code that is too large leaves the line
    // unclaimed and the target unchanged.
    if (code == 0xFFFFFFFFu)
        return false;
    *l.t->countryCode = code;
    return true;
}

static bool KeyLicenceFile(const SysinfoLine& l)
{
    if (!l.t->licenceName && !l.t->licenceTime)
        return false;
    // Cleared first, so a repeated line without a time does not keep the time of the one before.
    if (l.t->licenceTime)
        *l.t->licenceTime = 0;
    if (l.value[0] != '"')
        return true;
    const char* name = l.value + 1;
    const char* close = std::strchr(name, '"');
    size_t len = close ? static_cast<size_t>(close - name) : std::strlen(name);
    // Shortening the name does not move close, so the time behind the quote is still found.
    if (len > SYSINFO_LICENCE_HOLD_SIZE - 1)
        len = SYSINFO_LICENCE_HOLD_SIZE - 1;
    if (l.t->licenceName) {
        std::memcpy(l.t->licenceName, name, len);
        l.t->licenceName[len] = 0;
    }
    // The time is hexadecimal and must follow the closing quote as ";". "abc";10 gives 0x10 +
    // 0x7C558180 = 0x7C558190; the sum is taken modulo 2^32.
    if (close && close[1] == ';' && l.t->licenceTime)
        *l.t->licenceTime = static_cast<uint32_t>(xUtilStrToUInt64(close + 2, 16)) + 0x7C558180u;
    return true;
}

static bool KeyFeatureWord(const SysinfoLine& l)
{
    if (!l.t->features)
        return false;
    uint32_t word = 0;
    if (ReadWord32(l.value, &word)) {
        l.t->features->word = word;
        // The registered word follows the feature word until a REGISTERED-WORD line replaces it,
        // so the order of the two lines matters. SYSINFO_FLAG_REGISTEREDWORD is not raised here.
        if (l.t->registeredWord)
            *l.t->registeredWord = word;
        AddFlags(l.flags, SYSINFO_FLAG_FEATUREWORD);
    }
    return true;
}

static bool KeyRegisteredWord(const SysinfoLine& l)
{
    if (!l.t->registeredWord)
        return false;
    if (ReadWord32(l.value, l.t->registeredWord))
        AddFlags(l.flags, SYSINFO_FLAG_REGISTEREDWORD);
    return true;
}

static bool KeyFeatureList(const SysinfoLine& l)
{
    if (!l.t->features)
        return false;
    // The result is ignored on purpose of claiming: a duplicate or typeless element is dropped,
    // yet the line counts as handled.
    ParseFeatureList(l.value, l.t->features);
    return true;
}

static bool KeyCompatibleIDs(const SysinfoLine& l)
{
    if (!l.t->compatibleIDs)
        return false;
    char value[64];
    xUtilStrCpySafe(value, sizeof(value), l.value);
    // Unlike the feature list, a value that Parse rejects leaves the line unclaimed.
    return l.t->compatibleIDs->Parse(value);
}

static bool KeyConfigStatus(const SysinfoLine& l)
{
    if (!l.flags)
        return false;
    char* end = nullptr;
    unsigned long n1 = std::strtoul(l.value, &end, 10);
    unsigned long n2 = 0;
    // The second number is optional and counts as 0 when missing.
    if (end && *end == ';')
        n2 = std::strtoul(end + 1, nullptr, 10);
    static const struct {
        uint32_t bit, flag;
    } map[] = {{0x10, 0x2},           {0x20, 0x4},          {0x40, 0x40},         {0x80, 0x80},
               {0x200, 0x1},          {0x400, 0x1000},      {0x800, 0x4000},      {0x1000, 0x200000},
               {0x2000, 0x400000},    {0x4000, 0x2000000},  {0x8000, 0x4000000},  {0x10000, 0x8000000},
               {0x20000, 0x10000000}, {0x40000, 0x20000000}};
    // "48;2" has the bits 0x10 and 0x20 in the first number, which set flags 0x2 and 0x4; the 2 in
    // the second number sets 0x20000.
    for (const auto& m : map)
        if (n1 & m.bit)
            *l.flags |= m.flag;
    if (n2 & 0x1)
        *l.flags |= 0x10000;
    if (n2 & 0x2)
        *l.flags |= 0x20000;
    return true;
}

static bool KeyMovcapiPort(const SysinfoLine& l)
{
    if (!l.flags)
        return false;
    if (LeadingNumber(l.value))
        *l.flags |= 0x8;
    return true;
}

// One instance per port key; Port is the index into the ports array and must stay below
// SYSINFO_PORT_COUNT.
template <int Port>
static bool KeyPort(const SysinfoLine& l)
{
    if (!l.t->ports)
        return false;
    l.t->ports[Port] = static_cast<uint16_t>(LeadingNumber(l.value));
    return true;
}

static bool KeyInkpanePort(const SysinfoLine& l)
{
    if (!l.t->inkpanePort)
        return false;
    xUtilStrCpySafe(l.t->inkpanePort, SYSINFO_MAC_SIZE, l.value);
    AddFlags(l.flags, SYSINFO_FLAG_INKPANE);
    return true;
}

static bool KeySnmpPasswordReq(const SysinfoLine& l)
{
    if (!l.t->snmpPasswordRequired)
        return false;
    *l.t->snmpPasswordRequired = LeadingNumber(l.value) ? 1 : 0;
    return true;
}

static bool KeyConfigSync(const SysinfoLine& l)
{
    return l.t->configSync && l.t->configSync->ScanLine(l.value);
}

static bool KeyLoader(const SysinfoLine& l)
{
    if (!l.t->loaderVersion)
        return false;
    char suffix[SYSINFO_SUFFIX_SIZE];
    // Splits straight into the target, which must hold SYSINFO_VERSION_SIZE bytes. The suffix is
    // discarded.
    SysinfoSplitVersion(l.value, l.t->loaderVersion, suffix);
    return true;
}

// Keys are matched with their case at the start of the line. Each ends in its only colon, so none
// is a prefix of another and the order of the rows does not affect the result. A key that must be
// present needs a code of its own in the range SysinfoParse checks; SYSINFO_LINE_OTHER is not
// counted there.
static const struct {
    const char* key;
    SysinfoKeyHandler handler;
    int code;
} kKeys[] = {
    {"DEVICE:", KeyDevice, SYSINFO_LINE_DEVICE},
    {"EXTENDED-NAME:", KeyExtendedName, SYSINFO_LINE_OTHER},
    {"HW-RELEASE:", KeyHwRelease, SYSINFO_LINE_HWRELEASE},
    {"VERSION:", KeyVersion, SYSINFO_LINE_VERSION},
    {"SERIAL-NUMBER:", KeySerial, SYSINFO_LINE_SERIAL},
    {"NAME:", KeyName, SYSINFO_LINE_NAME},
    {"MAC-ADDRESS:", KeyMac, SYSINFO_LINE_MAC},
    {"IP-ADDRESS:", KeyAddress, SYSINFO_LINE_ADDRESS},
    {"IP-NETMASK:", KeyNetmask, SYSINFO_LINE_OTHER},
    {"INTRANET-ADDRESS:", KeyAddress, SYSINFO_LINE_ADDRESS},
    {"TIME:", KeyTime, SYSINFO_LINE_OTHER},
    {"FIRMWARE-STATUS:", KeyFirmwareStatus, SYSINFO_LINE_OTHER},
    {"HW-MASK:", KeyHwMask, SYSINFO_LINE_OTHER},
    {"LOCATION:", KeyLocation, SYSINFO_LINE_OTHER},
    {"COMMENT:", KeyComment, SYSINFO_LINE_OTHER},
    {"Product-Code:", KeyProductCode, SYSINFO_LINE_OTHER},
    {"WLAN-1 MAC:", KeyWlan1, SYSINFO_LINE_OTHER},
    {"WLAN-2 MAC:", KeyWlan2, SYSINFO_LINE_OTHER},
    {"WLAN-3 MAC:", KeyWlan3, SYSINFO_LINE_OTHER},
    {"COUNTRY-CODE:", KeyCountryCode, SYSINFO_LINE_OTHER},
    {"LICENSE-FILE:", KeyLicenceFile, SYSINFO_LINE_OTHER},
    {"FEATUREWORD:", KeyFeatureWord, SYSINFO_LINE_OTHER},
    {"REGISTERED-WORD:", KeyRegisteredWord, SYSINFO_LINE_OTHER},
    {"FEATURE-LIST:", KeyFeatureList, SYSINFO_LINE_OTHER},
    {"Compatible-IDs:", KeyCompatibleIDs, SYSINFO_LINE_OTHER},
    {"CONFIG-STATUS:", KeyConfigStatus, SYSINFO_LINE_OTHER},
    {"MOVCAPI-PORT:", KeyMovcapiPort, SYSINFO_LINE_OTHER},
    {"HTTP-PORT:", KeyPort<SYSINFO_PORT_HTTP>, SYSINFO_LINE_OTHER},
    {"HTTPS-PORT:", KeyPort<SYSINFO_PORT_HTTPS>, SYSINFO_LINE_OTHER},
    {"TELNET-PORT:", KeyPort<SYSINFO_PORT_TELNET>, SYSINFO_LINE_OTHER},
    {"TELNET-SSL-PORT:", KeyPort<SYSINFO_PORT_TELNET_SSL>, SYSINFO_LINE_OTHER},
    {"SSH-PORT:", KeyPort<SYSINFO_PORT_SSH>, SYSINFO_LINE_OTHER},
    {"SNMP-PORT:", KeyPort<SYSINFO_PORT_SNMP>, SYSINFO_LINE_OTHER},
    {"TFTP-PORT:", KeyPort<SYSINFO_PORT_TFTP>, SYSINFO_LINE_OTHER},
    {"Inkpane-PORT:", KeyInkpanePort, SYSINFO_LINE_OTHER},
    {"Inkpane AP-ID:", KeyInkpaneApId, SYSINFO_LINE_OTHER},
    {"SNMP-PASSWORD-REQ:", KeySnmpPasswordReq, SYSINFO_LINE_OTHER},
    {"CONFIG-SYNC:", KeyConfigSync, SYSINFO_LINE_OTHER},
    {"LOADER:", KeyLoader, SYSINFO_LINE_OTHER},
    {"Device-ID:", KeyDeviceId, SYSINFO_LINE_OTHER},
    {"UUID:", KeyUuid, SYSINFO_LINE_OTHER},
};

int SysinfoScanLine(const char* line, const SysinfoLineTargets* targets, uint32_t* flags,
                    bool* addressMark)
{
    if (!line || !targets)
        return SYSINFO_LINE_NONE;
    for (const auto& k : kKeys) {
        size_t len = std::strlen(k.key);
        if (std::strncmp(line, k.key, len) != 0)
            continue;
        const char* value = line + len;
        while (std::isspace(static_cast<unsigned char>(*value)))
            ++value;
        // When the handler declines, the search goes on and normally ends in SYSINFO_LINE_NONE,
        // just as for an unknown key.
        if (k.handler(SysinfoLine{value, targets, flags, addressMark}))
            return k.code;
    }
    return SYSINFO_LINE_NONE;
}

namespace {
// Every output of one parse, before it is written.
struct Staged {
    char device[SYSINFO_DEVICE_SIZE];
    char extendedName[SYSINFO_DEVICE_SIZE];
    char versionNumber[SYSINFO_VERSION_SIZE];
    char versionSuffix[SYSINFO_SUFFIX_SIZE];
    char versionDate[SYSINFO_DATE_SIZE];
    char serial[SYSINFO_SERIAL_SIZE];
    char name[SYSINFO_DEVICE_SIZE];
    char mac[SYSINFO_MAC_SIZE];
    char wlanMac[3][SYSINFO_MAC_SIZE];
    char hwRelease[SYSINFO_HWRELEASE_SIZE];
    char time[SYSINFO_TIME_SIZE];
    char firmwareStatusText[SYSINFO_FWSTATUS_HOLD_SIZE];
    uint32_t flags;
    uint32_t hwMask;
    uint32_t registeredWord;
    char location[SYSINFO_DEVICE_SIZE];
    char comment[SYSINFO_DEVICE_SIZE];
    char productCode[SYSINFO_DEVICE_SIZE];
    uint32_t countryCode;
    uint16_t ports[SYSINFO_PORT_COUNT];
    uint8_t snmpPasswordRequired;
    char inkpanePort[SYSINFO_MAC_SIZE];
    char inkpaneApId[SYSINFO_MAC_SIZE];
    char loaderVersion[SYSINFO_VERSION_SIZE];
    char deviceId[SYSINFO_ID_SIZE];
    char uuid[SYSINFO_ID_SIZE];
    char licenceName[SYSINFO_LICENCE_HOLD_SIZE];
    uint32_t licenceTime;
    char ipNetmask[SYSINFO_NETMASK_SIZE];
    CSysinfo::CConfigSync configSync;
};
}  // namespace

// Copies the whole array, not just the text, so a caller's buffer needs all N bytes even for a
// short value.
template <size_t N>
static void Put(char* target, const char (&staged)[N])
{
    if (target)
        std::memcpy(target, staged, N);
}

// For numbers and whole records. Text arrays cannot land here, because T would have to be both
// char and an array.
template <typename T>
static void Put(T* target, const T& staged)
{
    if (target)
        *target = staged;
}

bool SysinfoParse(char* text, char* device, char* extendedName, char* versionNumber,
                  char* versionSuffix, char* versionDate, bool convertSerial, char* serial,
                  char* name, char* mac, char* wlan1Mac, char* wlan2Mac, char* wlan3Mac,
                  char* hwRelease, char* time, FirmwareStatus* firmwareStatus, uint32_t* flags,
                  uint32_t* hwMask, uint32_t* registeredWord, CFeatures* features,
                  CCompatibleIDs* compatibleIDs, char* location, char* comment, char* productCode,
                  uint32_t* countryCode, uint16_t* ports, uint8_t* snmpPasswordRequired,
                  char* inkpanePort, char* inkpaneApId, char* loaderVersion, char* deviceId,
                  char* uuid, char* licenceName, uint32_t* licenceTime, char* ipNetmask,
                  CSysinfo::CConfigSync* configSync)
{
    if (!text)
        return false;
    Staged s;
    // Staged is cleared as raw bytes, so its members must stay plain data. The feature set and the
    // compatible IDs have constructors and are therefore separate locals.
    std::memset(&s, 0, sizeof(s));
    CFeatures parsedFeatures;
    CCompatibleIDs parsedIDs;

    SysinfoLineTargets t;
    std::memset(&t, 0, sizeof(t));
    t.device = s.device;
    t.extendedName = s.extendedName;
    t.versionNumber = s.versionNumber;
    t.versionSuffix = s.versionSuffix;
    t.versionDate = s.versionDate;
    t.convertSerial = convertSerial;
    t.serial = s.serial;
    t.name = s.name;
    t.mac = s.mac;
    t.hwRelease = s.hwRelease;
    // the other keys only when their output is wanted
    t.wlanMac[0] = wlan1Mac ? s.wlanMac[0] : nullptr;
    t.wlanMac[1] = wlan2Mac ? s.wlanMac[1] : nullptr;
    t.wlanMac[2] = wlan3Mac ? s.wlanMac[2] : nullptr;
    t.time = time ? s.time : nullptr;
    // The text is needed for flags alone too, since splitting it yields flag bits.
    t.firmwareStatusText = (firmwareStatus || flags) ? s.firmwareStatusText : nullptr;
    t.hwMask = hwMask ? &s.hwMask : nullptr;
    t.registeredWord = registeredWord ? &s.registeredWord : nullptr;
    t.features = features ? &parsedFeatures : nullptr;
    t.compatibleIDs = compatibleIDs ? &parsedIDs : nullptr;
    t.location = location ? s.location : nullptr;
    t.comment = comment ? s.comment : nullptr;
    t.productCode = productCode ? s.productCode : nullptr;
    // If the caller does not ask for the country code, it stays 0 and Compose adds no country
    // elements.
    t.countryCode = countryCode ? &s.countryCode : nullptr;
    t.ports = ports ? s.ports : nullptr;
    t.snmpPasswordRequired = snmpPasswordRequired ? &s.snmpPasswordRequired : nullptr;
    t.inkpanePort = inkpanePort ? s.inkpanePort : nullptr;
    t.inkpaneApId = inkpaneApId ? s.inkpaneApId : nullptr;
    t.loaderVersion = loaderVersion ? s.loaderVersion : nullptr;
    t.deviceId = deviceId ? s.deviceId : nullptr;
    t.uuid = uuid ? s.uuid : nullptr;
    t.licenceName = licenceName ? s.licenceName : nullptr;
    t.licenceTime = licenceTime ? &s.licenceTime : nullptr;
    t.ipNetmask = ipNetmask ? s.ipNetmask : nullptr;
    t.configSync = configSync ? &s.configSync : nullptr;

    uint32_t* stagedFlags = flags ? &s.flags : nullptr;
    bool addressMark = true, addressSeen = false;
    unsigned required = 0;
    char* cursor = text;
    for (char* line = xUtilStrTok(&cursor, "\r\n", nullptr); line;
         line = xUtilStrTok(&cursor, "\r\n", nullptr)) {
        int code = SysinfoScanLine(line, &t, stagedFlags, &addressMark);
        // Each code in this range sets its own bit, so repeated lines do no harm and the order of
        // lines is free.
        if (code >= SYSINFO_LINE_DEVICE && code <= SYSINFO_LINE_MAC)
            required |= 1u << code;
        else if (code == SYSINFO_LINE_ADDRESS)
            addressSeen = true;
    }
    // 0x7E is bits 1 to 6: all six codes must have been seen, otherwise the caller's outputs stay
    // as they were.
    if (required != 0x7Eu)
        return false;

    // Needs at least one address line, none of them with a real address, and a known version below
    // 2.60.
    if (flags && addressSeen && addressMark && s.versionNumber[0] &&
        !xUtilVersionAtLeast(s.versionNumber, 2, 60, 0))
        s.flags |= SYSINFO_FLAG_UNCONFIGURED;
    FirmwareStatus fw;
    std::memset(&fw, 0, sizeof(fw));
    uint32_t fwFlags = 0;
    // An empty text returns false, so without a FIRMWARE-STATUS line no status bits are added.
    bool fwParsed = (firmwareStatus || flags) && SysinfoParseFirmwareStatus(&fw, &fwFlags, s.firmwareStatusText);
    s.flags |= fwFlags;

    // An absent or empty name falls back to the device text. Both arrays have the same size, so
    // the copy fits.
    if (!s.extendedName[0])
        std::memcpy(s.extendedName, s.device, sizeof(s.device));
    if (!s.name[0])
        std::memcpy(s.name, s.device, sizeof(s.device));
    // Drops the first four characters: "0001234567" becomes "234567", and a serial of four or
    // fewer becomes empty. The mask is staged only when the caller passes hwMask, so without it
    // nothing is cut. The + 1 moves the NUL along, and memmove is needed because the ranges
    // overlap.
    if ((s.hwMask & 0x80000) && convertSerial) {
        size_t len = std::strlen(s.serial);
        size_t cut = len < 4 ? len : 4;
        std::memmove(s.serial, s.serial + cut, len - cut + 1);
    }
    SysinfoCheckModel(s.device, &s.hwMask, &s.flags);

    Put(device, s.device);
    Put(extendedName, s.extendedName);
    Put(versionNumber, s.versionNumber);
    Put(versionSuffix, s.versionSuffix);
    Put(versionDate, s.versionDate);
    Put(serial, s.serial);
    Put(name, s.name);
    Put(mac, s.mac);
    Put(wlan1Mac, s.wlanMac[0]);
    Put(wlan2Mac, s.wlanMac[1]);
    Put(wlan3Mac, s.wlanMac[2]);
    Put(hwRelease, s.hwRelease);
    Put(time, s.time);
    // Without a parsed status the caller's record keeps its old content, unlike the other outputs,
    // which are overwritten with zeros.
    if (firmwareStatus && fwParsed)
        *firmwareStatus = fw;
    // Replaces the caller's flags rather than adding to them.
    Put(flags, s.flags);
    Put(hwMask, s.hwMask);
    Put(registeredWord, s.registeredWord);
    // Must come before TakeOver, because Compose still reads parsedIDs. It also needs the final
    // version number, which decides which elements are kept or added.
    if (features)
        features->Compose(&parsedFeatures, s.versionNumber, &parsedIDs, s.countryCode);
    if (compatibleIDs)
        compatibleIDs->TakeOver(&parsedIDs);
    Put(location, s.location);
    Put(comment, s.comment);
    Put(productCode, s.productCode);
    Put(countryCode, s.countryCode);
    if (ports)
        std::memcpy(ports, s.ports, sizeof(s.ports));
    Put(snmpPasswordRequired, s.snmpPasswordRequired);
    Put(inkpanePort, s.inkpanePort);
    Put(inkpaneApId, s.inkpaneApId);
    Put(loaderVersion, s.loaderVersion);
    Put(deviceId, s.deviceId);
    Put(uuid, s.uuid);
    if (licenceName) {
        // The staged name may be longer than the caller's buffer, which needs SYSINFO_DEVICE_SIZE
        // bytes; the copy is cut there and terminated by hand.
        std::memcpy(licenceName, s.licenceName, SYSINFO_DEVICE_SIZE - 1);
        licenceName[SYSINFO_DEVICE_SIZE - 1] = 0;
    }
    Put(licenceTime, s.licenceTime);
    Put(ipNetmask, s.ipNetmask);
    Put(configSync, s.configSync);
    return true;
}
