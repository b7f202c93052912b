// Clock, options, times, value equality and the scanner identity of rogue detection.
#include "wlan/model/ZmCRogueCommon.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "util/utrace.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCGroupZwMember.h"

// Supplies the non-template half of rogue detection, on which the record, view and list templates
// of the header rely. Times flow from xWlanNow through xWlanNowMinus into CRogueTime, which keeps
// the number and its display text in step. Typed values are compared through one table,
// EqualsOrdered, which xWlanValueEquals enters with its operands put in order. Scanners are told
// apart by name text alone, and sightings are written to and read back from XML leaves. The
// replaceable clock and the ini path are globals shared by all callers; until a path is set,
// options give their fallback or an empty text.
UTIL_TRACE_MODULE("ZmCRogue.cpp", "Skyra")

namespace {

WLAN_CLOCK_FN g_clock = nullptr;
std::string g_iniFile;

uint32_t HostOrder(const VarValue& v)
{
    return (uint32_t{v.u.ip[0]} << 24) | (uint32_t{v.u.ip[1]} << 16) | (uint32_t{v.u.ip[2]} << 8) | v.u.ip[3];
}

std::string Dotted(const VarValue& v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", v.u.ip[0], v.u.ip[1], v.u.ip[2], v.u.ip[3]);
    return text;
}

const char* TextOf(const VarValue& v)
{
    return v.u.str ? v.u.str : "";
}

// The cells of the table for a first value of kind 1 to 4 against any second of kind 1 to 5.
bool EqualsOrdered(const VarValue& a, const VarValue& b)
{
    char text[32];
    switch (a.type) {
    case VAR_UINT32:
        switch (b.type) {
        case VAR_UINT32: return a.u.num == b.u.num;
        case VAR_UINT64: return b.u.num64.high == 0 && b.u.num64.low == a.u.num;
        case VAR_IPADDR: return HostOrder(b) == a.u.num;
        // The match is on the exact decimal text: 7 equals "7" but not "07".
        case VAR_STRING: std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(a.u.num)); return std::strcmp(text, TextOf(b)) == 0;
        default: return false;
        }
    case VAR_UINT64:
        switch (b.type) {
        case VAR_UINT64: return a.u.num64.low == b.u.num64.low && a.u.num64.high == b.u.num64.high;
        case VAR_STRING:
            // The halves are joined before printing, so high 1 and low 0 compare as "4294967296".
            std::snprintf(text, sizeof text, "%llu",
                          (static_cast<unsigned long long>(a.u.num64.high) << 32) | a.u.num64.low);
            return std::strcmp(text, TextOf(b)) == 0;
        default: return false;
        }
    case VAR_IPADDR:
        switch (b.type) {
        case VAR_IPADDR: return std::memcmp(a.u.ip, b.u.ip, 4) == 0;
        case VAR_STRING: return Dotted(a) == TextOf(b);
        default: return false;
        }
    case VAR_STRING:
        switch (b.type) {
        case VAR_STRING: return std::strcmp(TextOf(a), TextOf(b)) == 0;
        case VAR_OCTETS: {
            // an empty text never equals a non-empty octet string
            if (!TextOf(a)[0] && b.u.octets && b.u.octets->length)
                return false;
            // Octets are compared through the text xWlanValueText makes of them, so the string
            // must match that form exactly, including case.
            char octets[WLAN_VALUE_TEXT_SIZE];
            xWlanValueText(b, octets, sizeof octets);
            return std::strcmp(octets, TextOf(a)) == 0;
        }
        default: return false;
        }
    default: return false;
    }
}

}  // namespace

void xWlanFreeAlarm(CRogueAlarm* alarm)
{
    if (!alarm)
        return;
    // The text comes from malloc and the record from new, so each needs its own kind of release.
    std::free(alarm->text);
    delete alarm;
}

bool xWlanRogueLeaveFolder(CGroupMemberCommon* member)
{
    CGroupCommon* folder = member->GetGroup();
    if (!folder)
        return false;
    folder->DeleteGroupMember(member);
    return true;
}

// --- clock and options ---

void xWlanNow(FILETIME* now)
{
    if (g_clock) {
        g_clock(now);
        return;
    }
    // Local time is deliberately not converted to UTC: RemoveOld divides this value into days, and
    // its cut falls on local midnight only because of that.
    SYSTEMTIME st;
    GetLocalTime(&st);
    if (!SystemTimeToFileTime(&st, now)) {
        XTRACE("xWlanNow", "Conversion from system time to file time failed!");
        *now = xWlanFt(0);
    }
}

void xWlanSetClock(WLAN_CLOCK_FN clock)
{
    g_clock = clock;
}

void xWlanSetIniFile(const char* path)
{
    g_iniFile = path ? path : "";
}

std::string xWlanIniFile()
{
    return g_iniFile;
}

int xWlanOptionInt(const char* key, int fallback)
{
    if (g_iniFile.empty())
        return fallback;
    return static_cast<int>(GetPrivateProfileIntA("Options", key, fallback, g_iniFile.c_str()));
}

std::string xWlanOptionText(const char* key, size_t maxLength)
{
    if (g_iniFile.empty())
        return "";
    // The extra character holds the terminator; a longer value is cut to maxLength characters.
    std::vector<char> text(maxLength + 1, '\0');
    GetPrivateProfileStringA("Options", key, "", text.data(), static_cast<DWORD>(text.size()), g_iniFile.c_str());
    return text.data();
}

// --- times ---

FILETIME xWlanNowMinus(uint64_t seconds)
{
    FILETIME now;
    xWlanNow(&now);
    if (!seconds)
        return now;
    // A second has 10000000 ticks of 100 ns. With now at 100.7 s, 30 seconds back gives exactly 70
    // s; going back past the start gives 0 instead of wrapping round.
    uint64_t whole = xWlanFt64(now) / 10000000;
    return xWlanFt(whole > seconds ? (whole - seconds) * 10000000 : 0);
}

bool CRogueTime::Set(const FILETIME& ft)
{
    SYSTEMTIME st;
    // No time zone is applied, since times from xWlanNow are already local. On failure the false
    // result also keeps CRogueView from taking the sighting as its newest.
    if (!FileTimeToSystemTime(&ft, &st)) {
        XTRACE("CRogueTime::Set", "Conversion from file time to system time failed!");
        m_time = 0;
        m_text[0] = 0;
        return false;
    }
    m_time = xWlanFt64(ft);
    char date[64] = "";
    char time[32] = "";
    GetDateFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, date, sizeof date);
    // A long date is stored without the time of day, and this still counts as success.
    if (std::strlen(date) > 14) {
        XTRACE("CRogueTime::Set", "The date format is too long!");
        std::snprintf(m_text, sizeof m_text, "%s", date);
        return true;
    }
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, sizeof time);
    std::snprintf(m_text, sizeof m_text, "%s %s", date, time);
    return true;
}

bool xWlanValueEquals(const VarValue& a, const VarValue& b)
{
    if (a.type == VAR_VOID || b.type == VAR_VOID)
        return a.type == b.type;
    // Octet strings are handled before the ordering by type, because the table has their cell only
    // with the string as first operand.
    if (a.type == VAR_OCTETS) {
        if (b.type == VAR_OCTETS) {
            uint32_t na = a.u.octets ? a.u.octets->length : 0;
            uint32_t nb = b.u.octets ? b.u.octets->length : 0;
            // A null octet pointer counts as length 0, so it equals an empty octet string and
            // memcmp is not reached.
            return na == nb && (na == 0 || std::memcmp(a.u.octets->bytes, b.u.octets->bytes, na) == 0);
        }
        return b.type == VAR_STRING && EqualsOrdered(b, a);
    }
    if (b.type == VAR_OCTETS)
        return a.type == VAR_STRING && EqualsOrdered(a, b);
    // the table is symmetric outside the octet strings
    return a.type <= b.type ? EqualsOrdered(a, b) : EqualsOrdered(b, a);
}

// --- the scanner ---

CRogueRecognition::CRogueRecognition(CGroupMemberCommon* member, const char* name, uint32_t interfaceIndex)
    : m_member(member), m_name(name ? xWlanStrDup(name) : nullptr), m_interface(interfaceIndex)
{
}

// The name is duplicated because each object frees its own; CRogueData builds its records through
// this copy.
CRogueRecognition::CRogueRecognition(const CRogueRecognition& other)
    : m_member(other.m_member), m_name(xWlanStrDup(other.m_name)), m_interface(other.m_interface)
{
    if (!m_member && !m_name)
        XTRACE("CRogueRecognition::CRogueRecognition", "Missing Information!");
}

CRogueRecognition::~CRogueRecognition()
{
    std::free(m_name);
}

CRogueRecognition CRogueRecognition::FromMember(CGroupMemberCommon* member, uint32_t interfaceIndex)
{
    // The cast gives null for a null member or one of another class. The identity then has no
    // name, and IsScanner matches it to nothing.
    CGroupZwMember* ap = dynamic_cast<CGroupZwMember*>(member);
    CDevCommon* device = ap ? ap->GetDevice() : nullptr;
    if (!device) {
        XTRACE("CRogueRecognition::FromMember", "Missing group member!");
        return CRogueRecognition(member, nullptr, interfaceIndex);
    }
    char address[UTIL_IPADDRESS_TEXT_SIZE] = "";
    // The constructor duplicates the text, so the identity does not depend on the local buffer
    // after the return.
    return CRogueRecognition(member, device->GetHostOrAddress(address), interfaceIndex);
}

void CRogueRecognition::SetRecognizability(CGroupMemberCommon* member)
{
    if (!member)
        return;
    if (!m_member) {
        // A record made without a member, as for a controller's row, is bound to the first one
        // offered; a different one later leaves it unchanged.
        m_member = member;
    } else if (m_member != member) {
        XTRACE("CRogueRecognition::SetRecognizability", "Mismatch of group members!");
        return;
    }
    if (!m_name) {
        CRogueRecognition identity = FromMember(member, m_interface);
        m_name = xWlanStrDup(identity.GetName());
    }
}

bool CRogueRecognition::IsScanner(const CRogueRecognition& identity) const
{
    if (!identity.m_name || !m_name) {
        XTRACE("CRogueRecognition::IsScanner", "Missing IP address or host name!");
        return false;
    }
    // The interface is not compared: sightings by one scanner on interfaces 0 and 1 share one
    // record, which keeps the interface it was made with.
    return std::strcmp(m_name, identity.m_name) == 0;
}

// --- stored form ---

uint32_t xWlanStoredNumber(const std::string& text)
{
    // Base 0 reads "0x10" as 16, "010" as 8 and "10" as 10.
    return text.empty() ? 0 : static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
}

// The outputs are filled step by step, so after false the name and interface may already be
// overwritten while the times are untouched.
bool xWlanRestoreSighting(const CXMLNode* ap, const char* where, std::string* name, uint32_t* interfaceIndex,
                          FILETIME* firstSeen, FILETIME* lastSeen)
{
    *name = ap->GetValue("IP");
    if (name->empty()) {
        XTRACE(where, "Missing IP!");
        return false;
    }
    // The stored interface counts from 1 and the index from 0, so "1" becomes 0.
    const std::string& interfaceText = ap->GetValue("Interface");
    if (interfaceText.empty()) {
        XTRACE(where, "Missing interface!");
        return false;
    }
    *interfaceIndex = xWlanStoredNumber(interfaceText) - 1;
    // Presence is tested first because an empty text would read as the valid number 0.
    static const char* const kLeaves[] = {"LastSeenFtHigh", "LastSeenFtLow", "FirstSeenFtHigh", "FirstSeenFtLow"};
    for (const char* leaf : kLeaves) {
        if (!ap->HasValue(leaf)) {
            XTRACE(where, "Missing %s!", leaf);
            return false;
        }
    }
    lastSeen->dwHighDateTime = xWlanStoredNumber(ap->GetValue("LastSeenFtHigh"));
    lastSeen->dwLowDateTime = xWlanStoredNumber(ap->GetValue("LastSeenFtLow"));
    firstSeen->dwHighDateTime = xWlanStoredNumber(ap->GetValue("FirstSeenFtHigh"));
    firstSeen->dwLowDateTime = xWlanStoredNumber(ap->GetValue("FirstSeenFtLow"));
    return true;
}

void xWlanStoreTimes(CXMLWriter* writer, const CRogueTime& first, const CRogueTime& last)
{
    // Plain decimals have no leading zero, so xWlanStoredNumber reads them back in base 10.
    writer->AddElement("FirstSeenFtHigh", std::to_string(first.High()).c_str());
    writer->AddElement("FirstSeenFtLow", std::to_string(first.Low()).c_str());
    writer->AddElement("LastSeenFtHigh", std::to_string(last.High()).c_str());
    writer->AddElement("LastSeenFtLow", std::to_string(last.Low()).c_str());
}

void xWlanArmRemovalTimer(HWND window, const void* list, const char* where, TIMERPROC proc, UINT period)
{
    // The list's address is the timer id, which RunTimer casts back, so the timer must be killed
    // before the list goes. Setting the same id again replaces the period, which turns the first
    // 15 minutes into 24 hours without a second timer.
    if (!SetTimer(window, reinterpret_cast<UINT_PTR>(list), period, proc))
        XTRACE(where, "Set timer failed!");
}

void xWlanShowCount(CGroupCommon* collector, uint32_t count, const char* where)
{
    if (!collector) {
        XTRACE(where, "Missing group");
        return;
    }
    collector->SetCTreeviewItemNumberOfMembers(static_cast<int>(count));
}

bool xWlanScannerAddress(const VarValue& address, std::string* name, const char* where)
{
    // On false the name is untouched, and SetData returns the view without merging the row.
    if (address.type != VAR_IPADDR) {
        XTRACE(where, "Missing IP address!");
        return false;
    }
    char text[WLAN_VALUE_TEXT_SIZE];
    xWlanValueText(address, text, sizeof text);
    *name = text;
    return true;
}

void xWlanRogueTrace(const char* where, const char* text)
{
    // Passing the text as an argument keeps a percent sign in it from being read as a format.
    XTRACE(where, "%s", text);
}
