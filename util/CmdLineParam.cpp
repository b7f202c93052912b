// Login data sets, their list, and the device parameter string with its writers and
// readers. Quoted parts double their quotes, as the command-line parser reads them.
#include "util/CmdLineParam.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/ucmdline.h"
#include "util/umultistr.h"
#include "util/uscramble.h"
#include "util/ustring.h"
#include "util/utrace.h"

// Turns an address with its ports, protocols, timeout, logins and texts into one line of
// comma-separated Name:value items, and reads such items back. Writing runs from the records'
// Format methods through FormatDeviceParams to BuildDeviceParam, or to FormatDeviceParamShort for
// the form address:port:user:password. Reading runs from ParseDeviceParamRecords through
// ParseDeviceParams, which hands each item to ParseDeviceParamShort or ParseDeviceParam. The
// writers quote or prefix just what the readers would otherwise take for something else, so a
// change to either side needs the matching change on the other. Buffers that held a plain password
// are wiped with SecureZeroMemory, which the compiler may not optimise away.
UTIL_TRACE_MODULE("CmdLineParam.cpp", "UtilCpp")

namespace {

bool IsEmptyText(const char* s) { return !s || !*s; }
const char* Safe(const char* s) { return s ? s : ""; }

// The whole text is a decimal number from 1 to 65534 (it would be read as a number).
bool IsNumberLike(const char* s)
{
    if (IsEmptyText(s))
        return false;
    for (const char* p = s; *p; ++p)
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
    unsigned long v = std::strtoul(s, nullptr, 10);
    // The same limits as in ParseLoginData: "80" and "00080" count as numbers, while "0", "65535"
    // and "000080" stay plain text and need no quotes. The length test also rejects long digit
    // strings for which strtoul would saturate.
    return std::strlen(s) <= 5 && v >= 1 && v <= 65534;
}

bool HasAny(const char* s, const char* set) { return s && std::strpbrk(s, set) != nullptr; }

// '"' + text with each quote doubled + '"'
void AppendQuoted(std::string& out, const char* text)
{
    out += '"';
    for (const char* p = Safe(text); *p; ++p) {
        if (*p == '"')
            out += '"';
        out += *p;
    }
    out += '"';
}

// Removes one opening quote, the closing quote at the end and doubles inside.
void UnquotePart(char* s)
{
    size_t len = std::strlen(s);
    if (!len || s[0] != '"')
        return;
    // Moves len bytes, which is the text behind the opening quote together with its terminator.
    // For "a""b" in quotes the steps give a""b", then a""b, then a"b; the closing quote has to go
    // before the doubles are joined.
    std::memmove(s, s + 1, len);
    --len;
    if (len && s[len - 1] == '"')
        s[len - 1] = 0;
    xUtilStrUnescapeQuotes(s);
}

// Position behind the first ":" outside quotes, or null.
const char* FindColonOutsideQuotes(const char* s)
{
    bool inside = false;
    for (const char* p = s; *p; ++p) {
        if (*p == '"') {
            // A doubled quote inside a quoted part is a literal quote, so both characters are
            // skipped and the state stays "inside". Without this a colon after it could be taken
            // for a separator.
            if (inside && p[1] == '"') {
                ++p;
                continue;
            }
            inside = !inside;
        } else if (*p == ':' && !inside) {
            return p;
        }
    }
    return nullptr;
}

// Copies s[0..n) into a bounded buffer; false when it does not fit.
bool CopyPart(char* out, size_t size, const char* s, size_t n)
{
    // Equality fails too, because the terminator needs one more byte. On failure out is left
    // untouched, so callers must not read it.
    if (n >= size)
        return false;
    std::memcpy(out, s, n);
    out[n] = 0;
    return true;
}

void DestroyLogin(void* p) { delete static_cast<CLoginData*>(p); }

// Follows the list's compare convention of 0 for a match, so that xUtilListRemove can find
// elements by content instead of by address.
int CompareLogin(const void* data, const void* key, uint32_t)
{
    return static_cast<const CLoginData*>(data)->Equals(*static_cast<const CLoginData*>(key)) ? 0 : 1;
}

// The item name matches full (any case) with at least minimum characters.
bool NameMatches(const char* name, const char* full, size_t minimum)
{
    size_t n = std::strlen(name);
    // This allows abbreviations: "Desc" matches "Description" with a minimum of 1. An empty name
    // never matches as long as the minimum is at least 1, and a name longer than full fails even
    // if it begins with it.
    return n >= minimum && n <= std::strlen(full) && _strnicmp(name, full, n) == 0;
}

// A bare first item reads back as this whole address: no quote at its start, no ":"
// that would start a login part.
bool ReadsBackBare(const char* address)
{
    if (address[0] == '"')
        return false;
    // Colons within brackets belong to the address, as ParseDeviceParamShort copies up to the "]".
    // So "[::1]" reads back whole, but "[::1]:80" does not, because the rest would become a login
    // part.
    if (address[0] == '[') {
        const char* close = std::strchr(address, ']');
        return !close || !close[1];
    }
    return !std::strchr(address, ':');
}

void SetText(char* out, size_t size, const char* value)
{
    if (out)
        xUtilStrCpySafe(out, size, value);
}

}  // namespace

// ---- login data sets ----

CLoginData::CLoginData() : usage(0)
{
    password[0] = 0;
    user[0] = 0;
}

CLoginData::CLoginData(const char* pw, const char* u, uint16_t use) : CLoginData()
{
    // A text that does not fit is not cut: the set stays empty with usage 0, and
    // CListLoginData::Add then refuses it.
    if (std::strlen(Safe(pw)) >= LOGIN_PASSWORD_SIZE || std::strlen(Safe(u)) >= LOGIN_USER_SIZE)
        return;
    std::strcpy(password, Safe(pw));
    std::strcpy(user, Safe(u));
    usage = use;
}

void CLoginData::Assign(const CLoginData& other)
{
    std::memcpy(password, other.password, sizeof password);
    std::memcpy(user, other.user, sizeof user);
    usage = other.usage;
}

bool CLoginData::Equals(const CLoginData& other) const
{
    return usage == other.usage && std::strcmp(password, other.password) == 0 &&
           std::strcmp(user, other.user) == 0;
}

// Accepts both the scrambled form, a ":" followed by hex digits, and the plain form of
// FormatLoginData. The members change only on success, and a text with neither password nor user,
// such as a lone number, is refused.
bool CLoginData::Parse(const char* text)
{
    if (!text)
        return false;
    char plain[LOGIN_TEXT_SIZE];
    const char* source = text;
    // The leading colon is left out of the count. The digits must be even in number and few enough
    // for the result to fit plain; a text that misses one of these tests is read as the plain
    // form.
    size_t digits = std::strlen(text + (text[0] == ':'));
    if (text[0] == ':' && digits && digits % 2 == 0 && digits <= 2 * (LOGIN_TEXT_SIZE - 1) &&
        std::strspn(text + 1, "0123456789abcdefABCDEF") == digits) {
        xUtilUnscramblePassword(plain, text + 1);
        source = plain;
    }
    uint16_t number = 0;
    char pw[LOGIN_PASSWORD_SIZE];
    char u[LOGIN_USER_SIZE];
    bool ok = ParseLoginData(source, &number, pw, u) && (pw[0] || u[0]);
    if (ok) {
        std::strcpy(password, pw);
        std::strcpy(user, u);
        usage = number;
    }
    SecureZeroMemory(plain, sizeof plain);
    SecureZeroMemory(pw, sizeof pw);
    return ok;
}

// Writes number, user and password with colons between them. With credentials set, number 3, user
// bob and password x give 3:bob:"x". Without it the text starts with a colon, as it follows an
// address: number 80 and password x give :80:"x". The buffer must hold LOGIN_TEXT_SIZE characters.
char* FormatLoginData(char* out, const char* password, const char* user, uint16_t number, bool credentials)
{
    std::string s;
    if (!(credentials && IsEmptyText(password) && IsEmptyText(user))) {
        char buf[16];
        if (number) {
            std::snprintf(buf, sizeof buf, credentials ? "%u:" : ":%u:", number);
            s += buf;
        } else if (!credentials) {
            s += ':';
        }
        bool userWritten = !IsEmptyText(user);
        if (userWritten) {
            // A user such as 1234 must be quoted, or ParseLoginData would take it for the number
            // when no number stands before it.
            if (HasAny(user, ":\" ,") || IsNumberLike(user))
                AppendQuoted(s, user);
            else
                s += user;
            s += ':';
        }
        // The password may go unquoted only in a credentials text without a user, and there only
        // if it holds no separator and does not look like a number. A colon in it would otherwise
        // turn its first part into a user.
        if (!credentials || userWritten)
            AppendQuoted(s, password);
        else if (HasAny(password, ":\" ,") || IsNumberLike(password))
            AppendQuoted(s, password);
        else
            s += Safe(password);
    }
    // both texts are bounded by the set's sizes, so the form fits LOGIN_TEXT_SIZE
    xUtilStrCpySafeSecret(out, LOGIN_TEXT_SIZE, s.c_str());
    // The string held the plain password, so its characters are overwritten before the memory is
    // released.
    SecureZeroMemory(&s[0], s.size());
    return out;
}

bool ParseLoginData(const char* text, uint16_t* number, char* password, char* user)
{
    if (number)
        *number = 0;
    if (password)
        password[0] = 0;
    if (user)
        user[0] = 0;
    if (IsEmptyText(text))
        return true;

    // Outputs may already be filled when a later part turns out not to fit, so each failure
    // empties them again and the caller never gets half a login.
    auto fail = [&]() {
        if (number)
            *number = 0;
        if (password)
            password[0] = 0;
        if (user)
            user[0] = 0;
        return false;
    };

    const char* p = text;
    if (*p != '"' && std::isdigit(static_cast<unsigned char>(*p))) {
        const char* colon = std::strchr(p, ':');
        const char* end = colon ? colon : p + std::strlen(p);
        size_t n = std::strspn(p, "0123456789");
        // The digits must reach right up to the colon or the end, so "80:bob:x" gives number 80,
        // user bob and password x. In "0:x" the 0 is out of range, is not consumed and becomes the
        // user.
        if (p + n == end && n <= 5) {
            unsigned long v = std::strtoul(p, nullptr, 10);
            if (v >= 1 && v <= 65534) {
                if (number)
                    *number = static_cast<uint16_t>(v);
                p = colon ? colon + 1 : end;
            }
        }
    }
    // Only the first unquoted colon separates; later ones stay in the password, so bob:a:b gives
    // user bob and password a:b. A caller that passes no user buffer cannot accept a text with a
    // user.
    if (const char* colon = FindColonOutsideQuotes(p)) {
        if (!user)
            return fail();
        char u[LOGIN_TEXT_SIZE];
        size_t n = static_cast<size_t>(colon - p);
        if (!CopyPart(u, sizeof u, p, n))
            return fail();
        if (n >= 2 && u[0] == '"' && u[n - 1] == '"')
            UnquotePart(u);
        // The length is tested after the quotes are removed, because quotes and doubles take room
        // in the text but not in the stored user. The password below is handled the same way.
        if (std::strlen(u) >= LOGIN_USER_SIZE)
            return fail();
        std::strcpy(user, u);
        p = colon + 1;
    }
    if (*p) {
        if (!password)
            return fail();
        char pw[LOGIN_TEXT_SIZE];
        bool fits = CopyPart(pw, sizeof pw, p, std::strlen(p));
        if (fits && pw[0] == '"')
            UnquotePart(pw);
        fits = fits && std::strlen(pw) < LOGIN_PASSWORD_SIZE;
        if (fits)
            std::strcpy(password, pw);
        SecureZeroMemory(pw, sizeof pw);
        if (!fits)
            return fail();
    }
    return true;
}

bool FormatLoginDataScrambled(char* out, const char* password, const char* user, uint16_t usage)
{
    out[0] = 0;
    if (IsEmptyText(password) && IsEmptyText(user))
        return false;
    char plain[LOGIN_TEXT_SIZE];
    FormatLoginData(plain, password, user, usage, true);
    // The colon is the mark by which CLoginData::Parse recognises the scrambled form.
    out[0] = ':';
    xUtilScramblePassword(out + 1, plain);
    SecureZeroMemory(plain, sizeof plain);
    return true;
}

bool FormatLoginDataScrambled(char* out, const CLoginData& set)
{
    return FormatLoginDataScrambled(out, set.password, set.user, set.usage);
}

// ---- list of login data sets ----

CListLoginData::CListLoginData()
{
    // From here on the list owns its elements and deletes them itself. Elements must therefore be
    // allocated with new, and a caller deletes a copy only when appending it failed.
    xUtilListSetDestroyFn(m_list, DestroyLogin);
    xUtilListSetCompareFn(m_list, CompareLogin);
}

CListLoginData::CListLoginData(const char* password, const char* user, uint16_t usage) : CListLoginData()
{
    AddNew(password, user, usage);
}

void CListLoginData::Assign(const CListLoginData& other)
{
    // Clear would empty the source before it is copied.
    if (&other == this)
        return;
    Clear();
    for (uint32_t i = 0; i < other.GetCount(); ++i) {
        // Deep copies are appended directly and not through Add, so the usage check is not applied
        // again and the order of the source is kept.
        CLoginData* copy = new CLoginData;
        copy->Assign(*other.GetAt(i));
        if (!xUtilListAppend(m_list, copy))
            delete copy;
    }
}

// Returns the first set that fits the usage bits; an equal usage fits in every mode. Mode 0 asks
// for a common bit, with 0 on either side fitting anything. Mode 1 asks that the set has all bits
// of mask, mode 2 that it has no bit outside mask. For mask 6, a usage of 2 fits in modes 0 and 2,
// a usage of 7 in modes 0 and 1. The pointer still belongs to the list.
CLoginData* CListLoginData::FindByUsage(uint16_t mask, int mode) const
{
    for (UTIL_LIST_NODE* n = m_list ? m_list->head : nullptr; n; n = n->next) {
        CLoginData* set = static_cast<CLoginData*>(n->data);
        uint16_t u = set->usage;
        bool match;
        if (u == mask)
            match = true;
        else if (mode == 0)
            match = !u || !mask || (u & mask);
        else if (mode == 1)
            match = mask && (u & mask) == mask;
        else if (mode == 2)
            match = u && !(u & ~mask);
        else
            match = false;
        if (match)
            return set;
    }
    return nullptr;
}

bool CListLoginData::Add(const CLoginData& set)
{
    // Refused if a set already listed has its usage wholly within the new one's. With usage 2 in
    // the list, 6 is refused, yet with 6 in the list, 2 is accepted, so the order of adding
    // matters. Two sets with usage 0 cannot both get in this way.
    if ((!set.password[0] && !set.user[0]) || FindByUsage(set.usage, 2))
        return false;
    CLoginData* copy = new CLoginData;
    copy->Assign(set);
    if (!xUtilListAppend(m_list, copy)) {
        delete copy;
        return false;
    }
    return true;
}

bool CListLoginData::AddNew(const char* password, const char* user, uint16_t usage)
{
    return Add(CLoginData(password, user, usage));
}

int CListLoginData::RemoveAllEqual(const CLoginData& set)
{
    CLoginData key;
    key.Assign(set);  // set may be an element that the first removal frees
    int removed = 0;
    while (xUtilListRemove(m_list, &key, 0))
        ++removed;
    return removed;
}

bool CListLoginData::Remove(const CLoginData& set) { return RemoveAllEqual(set) > 0; }

// Takes the uses in mask away from the first set that has them all and returns them as a new set,
// which the caller must delete. Splitting mask 2 off a usage of 7 returns a set with 2 and leaves
// one with 5 at the end of the list. Null means that no set has all the bits.
CLoginData* CListLoginData::SplitByUsage(uint16_t mask)
{
    CLoginData* taken = FindByUsage(mask, 1);
    if (!taken)
        return nullptr;
    CLoginData* result = new CLoginData;
    result->Assign(*taken);
    result->usage = mask;
    if (taken->usage & ~mask) {
        // The remainder has to be copied before RemoveAllEqual frees taken. Its usage lacks the
        // bits of mask, so it no longer equals taken and survives that removal.
        CLoginData* rest = new CLoginData;
        rest->Assign(*taken);
        rest->usage = static_cast<uint16_t>(taken->usage & ~mask);
        if (!xUtilListAppend(m_list, rest))
            delete rest;
    }
    RemoveAllEqual(*taken);
    return result;
}

// Null asks for the first set. The position is found by address, not by content, so a copy of an
// element or a removed one gives null, as does the last element.
CLoginData* CListLoginData::GetNext(const CLoginData* set) const
{
    UTIL_LIST_NODE* n = m_list ? m_list->head : nullptr;
    if (!set)
        return n ? static_cast<CLoginData*>(n->data) : nullptr;
    for (; n; n = n->next)
        if (n->data == set)
            return n->next ? static_cast<CLoginData*>(n->next->data) : nullptr;
    return nullptr;
}

CLoginData* CListLoginData::GetAt(uint32_t index) const
{
    return static_cast<CLoginData*>(CListCommon::GetAt(index));
}

// Returns false if any call did; goOn decides whether the walk continues after that. The callback
// must not remove the element it is given, because the node's next pointer is read after the call.
bool CListLoginData::ForEach(LOGIN_FOREACH_FN callback, void* argument, bool goOn) const
{
    if (!callback)
        return false;
    bool ok = true;
    for (UTIL_LIST_NODE* n = m_list ? m_list->head : nullptr; n; n = n->next) {
        if (!callback(static_cast<CLoginData*>(n->data), argument)) {
            ok = false;
            if (!goOn)
                break;
        }
    }
    return ok;
}

void CListLoginData::AppendCredentials(std::string& string, const char* name) const
{
    char value[LOGIN_SCRAMBLED_SIZE];
    for (UTIL_LIST_NODE* n = m_list ? m_list->head : nullptr; n; n = n->next)
        if (FormatLoginDataScrambled(value, *static_cast<const CLoginData*>(n->data)))
            AppendDeviceParam(name, value, string);
}

// ---- parts of the device parameter string ----

int DeviceTypeFromWord(const char* word)
{
    if (word && std::strcmp(word, "COM") == 0)
        return DEVPARAM_COM;
    if (word && std::strcmp(word, "RAS") == 0)
        return DEVPARAM_RAS;
    return DEVPARAM_IP;
}

DeviceParamAddress::DeviceParamAddress() { Clear(); }

// Stores the text as it is given; unlike Set, it does not try to read a numeric address from it.
DeviceParamAddress::DeviceParamAddress(const char* typeWord, const char* t, const CIPAddress* numeric)
{
    Clear();
    type = DeviceTypeFromWord(typeWord);
    std::snprintf(text, sizeof text, "%s", Safe(t));
    if (numeric)
        address = *numeric;
}

void DeviceParamAddress::Clear()
{
    type = DEVPARAM_IP;
    text[0] = 0;
    address.Clear();
}

// For type IP a numeric text is turned into address and the text dropped, while a host name stays
// as text. The parameter numeric serves only if the text gave no address. t must not point to this
// record's own text, which is emptied before t is read.
void DeviceParamAddress::Set(const char* typeWord, const char* t, const CIPAddress* numeric)
{
    type = DeviceTypeFromWord(typeWord);
    address.Clear();
    text[0] = 0;
    if (!IsEmptyText(t)) {
        std::snprintf(text, sizeof text, "%s", t);
        if (type == DEVPARAM_IP) {
            char bare[DEVPARAM_ADDRESS_SIZE];
            std::snprintf(bare, sizeof bare, "%s", t);
            size_t n = std::strlen(bare);
            if (n >= 2 && bare[0] == '[' && bare[n - 1] == ']') {
                bare[n - 1] = 0;
                // Moves the terminator too: for "[::1]" n is 5, and the four bytes from "::1" to
                // its end move to the front.
                std::memmove(bare, bare + 1, n - 1);
            }
            CIPAddress parsed;
            parsed.FromString(bare);
            if (parsed.IsIP()) {
                address = parsed;
                text[0] = 0;
            } else if (bare[0] == '[' && std::strchr(bare, ']')) {
                text[0] = 0;  // an address with a port, which this record cannot hold
            }
        }
    }
    if (!address.IsIP() && numeric)
        address = *numeric;
}

char* DeviceParamAddress::Format(char* out) const
{
    out[0] = 0;
    // Text outranks the numeric address. An IPv6 address gets brackets so that its colons are not
    // read as separators, which is also the form that Set takes apart again.
    if (text[0]) {
        std::snprintf(out, DEVPARAM_ADDRESS_SIZE, "%s", text);
    } else if (address.IsIP()) {
        char a[UTIL_IPADDRESS_TEXT_SIZE];
        if (address.ToString(a, 0, false))
            std::snprintf(out, DEVPARAM_ADDRESS_SIZE, address.GetFamily() == IPADDR_V6 ? "[%s]" : "%s", a);
    }
    return out;
}

// Writes the enabled and the known bits as decimals, for example 5:7, provided the mask keeps
// those bits. With no known bits the text is empty, and AppendDeviceParam then leaves the item
// out.
char* DeviceParamProtocols::Format(char* out) const
{
    unsigned k = known & DEVPROTO_TEXT_MASK;
    out[0] = 0;
    if (k)
        std::snprintf(out, DEVPARAM_PROTOCOLS_SIZE, "%u:%u", enabled & k, k);
    return out;
}

// Reads "enabled:named" and changes only the named bits. With known 7 and enabled 4, the text
// "1:3" switches bit 1 on and bit 2 off and keeps 4, which gives 5. A text that is empty or longer
// than 7 characters changes nothing. Base 0 also admits hexadecimal numbers with 0x.
uint16_t DeviceParamProtocols::Parse(const char* text)
{
    size_t len = std::strlen(Safe(text));
    if (len < 1 || len > 7)
        return enabled;
    unsigned m = known ? known : static_cast<unsigned>(DEVPROTO_TEXT_MASK);
    char* end = nullptr;
    unsigned e = static_cast<unsigned>(std::strtoul(text, &end, 0)) & m;
    // Zero, or bits that are all unknown, stands for all allowed bits. Without a second number the
    // named bits are the enabled ones, so "2" adds 2 and switches nothing off.
    if (!e)
        e = m;
    unsigned g = 0;
    if (*end == ':')
        g = static_cast<unsigned>(std::strtoul(end + 1, nullptr, 0)) & m;
    if (!g)
        g = e;
    unsigned named = (e & g) ? (e & g) : g;
    enabled = static_cast<uint16_t>(named | (enabled & known & ~g));
    return enabled;
}

uint16_t DeviceParamPorts::Default(int index)
{
    static const uint16_t defaults[DEVPORT_COUNT] = {69, 80, 443, 22, 161, 23, 992};
    return index >= 0 && index < DEVPORT_COUNT ? defaults[index] : 0;
}

// Ports equal to their default are written as 0, and those behind the last differing one are left
// out. If only the second port differs, with 8080, the text is 0:8080; if none differs, it is
// empty.
char* DeviceParamPorts::Format(char* out) const
{
    int last = -1;
    for (int i = 0; i < DEVPORT_COUNT; ++i)
        if (ports[i] && ports[i] != Default(i))
            last = i;
    int n = 0;
    out[0] = 0;
    for (int i = 0; i <= last; ++i) {
        unsigned p = ports[i] == Default(i) ? 0 : ports[i];
        n += std::snprintf(out + n, DEVPARAM_PORTS_SIZE - n, i ? ":%u" : "%u", p);
    }
    return out;
}

bool DeviceParamPorts::Parse(const char* text)
{
    // Clearing first means that ports the text does not name end up 0, also when the text is
    // refused. Reading stops at the first field not followed by a colon.
    DevicePortsClear();
    size_t len = std::strlen(Safe(text));
    if (len == 0 || len > 42)
        return false;
    const char* p = text;
    for (int i = 0; i < DEVPORT_COUNT; ++i) {
        char* end = nullptr;
        ports[i] = static_cast<uint16_t>(std::strtoul(p, &end, 10));
        if (*end != ':')
            break;
        p = end + 1;
    }
    return true;
}

void DeviceParamPorts::DevicePortsClear() { std::memset(ports, 0, sizeof ports); }

void DeviceParamPorts::SetFirst(uint16_t port)
{
    DevicePortsClear();
    ports[0] = port;
}

// Also true when no port is set at all, so callers must still look at ports[0].
bool DeviceParamPorts::HasOnlyFirst() const
{
    for (int i = 1; i < DEVPORT_COUNT; ++i)
        if (ports[i])
            return false;
    return true;
}

// ---- writing ----

void AppendDeviceParam(const char* name, const char* value, std::string& string)
{
    if (IsEmptyText(value))
        return;
    if (!string.empty())
        string += ',';
    if (name) {
        string += name;
        string += ':';
    }
    // Space, comma and quote would break the item apart in the list. A colon needs no quotes here,
    // because a named item is split at its first colon only.
    if (HasAny(value, " ,\""))
        AppendQuoted(string, value);
    else
        string += value;
}

// Puts the address first, since the reader accepts no option before it knows the type. The result
// points into out and is valid only until out changes.
const char* BuildDeviceParam(std::string& out, const char* address, const char* typeWord, const char* protocols,
                             const char* ports, uint32_t timeout, const CListLoginData* logins, const char* path,
                             const char* startup, const char* description)
{
    out.clear();
    if (IsEmptyText(address))
        return out.c_str();
    const char* word = Safe(typeWord);
    const char* name = nullptr;
    if (*word && std::strcmp(word, "IP") != 0)
        name = word;
    else if (HasDeviceTypePrefix(address) || !ReadsBackBare(address))
        name = "IP";  // a bare first item would read back as another type or as the short form
    AppendDeviceParam(name, address, out);
    if (!*word || _stricmp(word, "IP") == 0 || _stricmp(word, "RAS") == 0) {
        AppendDeviceParam("Protocols", protocols, out);
        AppendDeviceParam("Ports", ports, out);
        if (timeout) {
            char t[16];
            std::snprintf(t, sizeof t, "%u", timeout);
            AppendDeviceParam("Timeout", t, out);
        }
    }
    if (logins)
        logins->AppendCredentials(out, "Credentials");
    AppendDeviceParam("Path", path, out);
    AppendDeviceParam("Startup", startup, out);
    AppendDeviceParam("Description", description, out);
    return out.c_str();
}

const char* FormatDeviceParamShort(std::string& out, const char* address, uint16_t port, const char* password,
                                   const char* user)
{
    out.clear();
    // Here the colon forces quotes too, since the login part follows it. The address [::1] with
    // port 80 and password pw becomes "[::1]":80:"pw".
    if (HasAny(address, " ,\":"))
        AppendQuoted(out, address);
    else
        out += Safe(address);
    char login[LOGIN_TEXT_SIZE];
    out += FormatLoginData(login, password, user, port, false);
    SecureZeroMemory(login, sizeof login);
    return out.c_str();
}

const char* FormatDeviceParams(std::string& out, bool full, const DeviceParamAddress& address,
                               const DeviceParamProtocols* protocols, const DeviceParamPorts* ports,
                               uint32_t timeout, const CListLoginData* logins, const char* path,
                               const char* startup, const char* description)
{
    out.clear();
    char text[DEVPARAM_ADDRESS_SIZE];
    address.Format(text);
    if (!text[0])
        return nullptr;
    if (!full) {
        // The short form has room for a single port and a single login. If other ports are set,
        // the port is left out altogether; of the logins only the first is written.
        uint16_t port = ports && ports->HasOnlyFirst() ? ports->ports[0] : 0;
        const CLoginData* first = logins ? logins->GetAt(0) : nullptr;
        return FormatDeviceParamShort(out, text, port, first ? first->password : nullptr,
                                      first ? first->user : nullptr);
    }
    static const char* const words[] = {"IP", "RAS", "COM"};
    const char* word = address.type >= 0 && address.type <= 2 ? words[address.type] : "";
    char protoText[DEVPARAM_PROTOCOLS_SIZE] = "";
    char portText[DEVPARAM_PORTS_SIZE] = "";
    if (protocols)
        protocols->Format(protoText);
    if (ports)
        ports->Format(portText);
    return BuildDeviceParam(out, text, word, protoText, portText, timeout, logins, path, startup, description);
}

// ---- reading ----

bool HasDeviceTypePrefix(const char* text)
{
    // These are the abbreviations that ParseDeviceParam accepts for a type word, so the two must
    // stay in step. A host called c with a port would match "C:", which is why BuildDeviceParam
    // asks here before writing a bare address.
    static const char* const prefixes[] = {"IP:", "I:", "RAS:", "RA:", "R:", "COM:", "CO:", "C:"};
    if (!text)
        return false;
    for (const char* p : prefixes)
        if (_strnicmp(text, p, std::strlen(p)) == 0)
            return true;
    return false;
}

// Splits address:port:user:password, so host:80:bob:x gives host, 80, bob and x. The result tells
// only whether there is an address; if the login part cannot be read, the address still counts and
// the login outputs are empty.
bool ParseDeviceParamShort(const char* element, char* address, uint16_t* port, char* password, char* user)
{
    if (address)
        address[0] = 0;
    if (port)
        *port = 0;
    if (IsEmptyText(element))
        return false;
    char a[DEVPARAM_ADDRESS_SIZE];
    const char* rest;
    if (element[0] == '"') {
        // quoted beginning: up to the closing quote, doubled quotes made one
        std::string s;
        const char* p = element + 1;
        for (; *p; ++p) {
            if (*p == '"') {
                if (p[1] == '"') {
                    s += '"';
                    ++p;
                    continue;
                }
                ++p;
                break;
            }
            s += *p;
        }
        if (!CopyPart(a, sizeof a, s.c_str(), s.size()))
            return false;
        rest = p;
    } else if (element[0] == '[') {
        const char* close = std::strchr(element, ']');
        // Without a closing bracket the whole element is taken as the address.
        size_t n = close ? static_cast<size_t>(close - element) + 1 : std::strlen(element);
        if (!CopyPart(a, sizeof a, element, n))
            return false;
        rest = element + n;
    } else {
        const char* colon = std::strchr(element, ':');
        size_t n = colon ? static_cast<size_t>(colon - element) : std::strlen(element);
        if (!CopyPart(a, sizeof a, element, n))
            return false;
        rest = element + n;
    }
    if (!a[0])
        return false;
    if (address)
        std::strcpy(address, a);
    // Only a colon introduces the login part; other text behind a quoted or bracketed address is
    // dropped.
    if (*rest == ':')
        ++rest;
    else
        rest = "";
    uint16_t number = 0;
    ParseLoginData(rest, &number, password, user);
    if (port)
        *port = number;
    return true;
}

bool ParseDeviceParam(char* typeWord, char* address, const char* item, char* path, char* startup,
                      char* protocols, char* ports, CListLoginData* logins, char* description, uint32_t* timeout)
{
    if (!item || !typeWord)
        return false;
    const char* colon = std::strchr(item, ':');
    if (!colon || !colon[1])
        return false;
    char name[64];
    // A name too long for the buffer becomes empty, and an empty name matches none of the options
    // below.
    if (!CopyPart(name, sizeof name, item, static_cast<size_t>(colon - item)))
        name[0] = 0;
    std::string value(colon + 1);
    // a value written in quotes reads back without them
    auto unquoted = [&value]() {
        std::string v = value;
        if (!v.empty() && v[0] == '"')
            UnquotePart(&v[0]);
        // UnquotePart shortens the text in place without changing the string's size, so the copy
        // is cut at the new terminator.
        return std::string(v.c_str());
    };

    // As long as the type is unknown, only an item that names a type is accepted; it sets the type
    // and address together, and all other items are refused.
    if (!typeWord[0]) {
        static const char* const words[] = {"IP", "RAS", "COM"};
        for (const char* w : words) {
            if (NameMatches(name, w, 1)) {
                std::strcpy(typeWord, w);
                SetText(address, DEVPARAM_ADDRESS_SIZE, unquoted().c_str());
                return true;
            }
        }
        return false;
    }
    if (logins && NameMatches(name, "Credentials", 1)) {
        CLoginData set;
        if (!set.Parse(value.c_str()))
            return false;
        // The quotes are left in value because Parse handles them itself. The result of Add is not
        // passed on, so a set refused for its usage still counts as a recognised item.
        logins->Add(set);
        return true;
    }
    if (NameMatches(name, "Description", 1)) {
        if (!description)
            return false;
        SetText(description, DEVPARAM_TEXT_SIZE, unquoted().c_str());
        return true;
    }
    if (NameMatches(name, "Startup", 1)) {
        if (!startup)
            return false;
        SetText(startup, DEVPARAM_TEXT_SIZE, unquoted().c_str());
        return true;
    }
    // Path, Protocols and Ports share their first letter, hence the minimum of two characters; a
    // lone P matches none of them.
    if (NameMatches(name, "Path", 2)) {
        if (!path)
            return false;
        std::string p = unquoted();
        for (char& c : p)
            if (c == '/')
                c = '\\';
        SetText(path, DEVPARAM_PATH_SIZE, p.c_str());
        return true;
    }
    if (_stricmp(typeWord, "IP") == 0 || _stricmp(typeWord, "RAS") == 0) {
        if (NameMatches(name, "Timeout", 1)) {
            if (!timeout)
                return false;
            *timeout = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
            return true;
        }
        if (NameMatches(name, "Protocols", 2)) {
            if (!protocols)
                return false;
            SetText(protocols, DEVPARAM_PROTOCOLS_SIZE, value.c_str());
            return true;
        }
        if (NameMatches(name, "Ports", 2)) {
            if (!ports)
                return false;
            SetText(ports, DEVPARAM_PORTS_SIZE, value.c_str());
            return true;
        }
        return false;
    }
    // Reached only for types other than IP and RAS, which return above without a trace.
    XTRACE("ParseDeviceParam", "Unknown command line option: '%s'", name);
    return false;
}

namespace {

void EmptyOutputs(char* address, char* typeWord, char* protocols, char* ports, uint16_t* port,
                  uint32_t* timeout, CListLoginData* logins, char* path, char* startup, char* description)
{
    for (char* t : {address, typeWord, protocols, ports, path, startup, description})
        if (t)
            t[0] = 0;
    if (port)
        *port = 0;
    if (timeout)
        *timeout = 0;
    if (logins)
        logins->Clear();
}

}  // namespace

bool ParseDeviceParams(const char* items, char* address, char* typeWord, char* protocols, char* ports,
                       uint16_t* port, uint32_t* timeout, CListLoginData* logins, char* path, char* startup,
                       char* description)
{
    // Without items nothing is emptied: the caller's earlier values stay, and an address already
    // there counts as success.
    if (!items || !items[0])
        return address && address[0];
    EmptyOutputs(address, typeWord, protocols, ports, port, timeout, logins, path, startup, description);
    char word[DEVPARAM_TYPE_SIZE] = "";
    char addr[DEVPARAM_ADDRESS_SIZE] = "";
    bool first = true;
    UTIL_MULTISTR_ITER it;
    for (const char* e = xUtilMultiStrIterFirst(&it, items, 0); e && *e; e = xUtilMultiStrIterNext(&it, 0)) {
        // Only the first item may be in the short form; the later ones need a name. Items that
        // cannot be read do not end the loop, so one unknown option does not spoil the rest.
        if (first && !HasDeviceTypePrefix(e)) {
            char pw[LOGIN_PASSWORD_SIZE] = "";
            char user[LOGIN_USER_SIZE] = "";
            uint16_t shortPort = 0;
            if (ParseDeviceParamShort(e, addr, &shortPort, pw, user)) {
                if (port)
                    *port = shortPort;
                // Usage 0 ties the login of the short form to no particular use, and FindByUsage
                // in mode 0 finds it for any mask.
                if ((pw[0] || user[0]) && logins)
                    logins->AddNew(pw, user, 0);
                std::strcpy(word, "IP");
            }
            SecureZeroMemory(pw, sizeof pw);
        } else {
            ParseDeviceParam(word, addr, e, path, startup, protocols, ports, logins, description, timeout);
        }
        first = false;
    }
    // An address is required, and a caller that gives no room for the type can accept only IP,
    // since it could not tell the others apart.
    bool ok = addr[0] && (typeWord || std::strcmp(word, "IP") == 0);
    if (!ok) {
        // The options were written straight into the caller's buffers during the loop, so they
        // have to be emptied again. Address and type were kept in local copies and are handed over
        // only on success.
        EmptyOutputs(address, typeWord, protocols, ports, port, timeout, logins, path, startup, description);
        return false;
    }
    if (address)
        std::strcpy(address, addr);
    if (typeWord)
        std::strcpy(typeWord, word);
    return true;
}

bool ParseDeviceParamRecords(const char* items, DeviceParamAddress* address, DeviceParamProtocols* protocols,
                             DeviceParamPorts* ports, uint32_t* timeout, CListLoginData* logins, char* path,
                             char* startup, char* description)
{
    if (!items || !items[0])
        return address && !address->IsEmpty();
    if (!address)
        return false;
    // These need no initial values: items is known to be non-empty here, so ParseDeviceParams
    // empties them before it reads.
    char word[DEVPARAM_TYPE_SIZE];
    char text[DEVPARAM_ADDRESS_SIZE];
    char protoText[DEVPARAM_PROTOCOLS_SIZE];
    char portText[DEVPARAM_PORTS_SIZE];
    uint16_t port = 0;
    if (ParseDeviceParams(items, text, word, protoText, portText, &port, timeout, logins, path, startup,
                          description)) {
        address->Set(word, text, nullptr);
        // Without a Protocols item the record keeps its earlier choice, whereas the ports below
        // are reset.
        if (protocols && protoText[0])
            protocols->Parse(protoText);
        if (ports) {
            // A Ports item outranks the port of the short form. From host:8080 alone the first
            // port becomes 8080 and the others 0.
            if (portText[0]) {
                ports->Parse(portText);
            } else {
                ports->DevicePortsClear();
                if (port)
                    ports->SetFirst(port);
            }
        }
    } else {
        address->Clear();
    }
    return !address->IsEmpty();
}

// ---- joined login text ----

int SplitAdminPassword(const char* text, char* out)
{
    out[0] = 0;
    if (!text)
        return 0;
    if (text[0] == '"') {
        const char* close = std::strchr(text + 1, '"');
        if (close)
            CopyPart(out, std::strlen(text) + 1, text + 1, static_cast<size_t>(close - text - 1));
        return 0;
    }
    const char* colon = std::strchr(text, ':');
    if (!colon) {
        std::strcpy(out, text);
        return 0;
    }
    int adminLength = static_cast<int>(colon - text);
    // The extra byte is the colon, which stays in out between name and password.
    std::memcpy(out, text, static_cast<size_t>(adminLength) + 1);
    char* w = out + adminLength + 1;
    const char* pw = colon + 1;
    if (*pw == '"') {
        const char* close = std::strchr(pw + 1, '"');
        size_t n = close ? static_cast<size_t>(close - pw - 1) : std::strlen(pw + 1);
        std::memcpy(w, pw + 1, n);
        w[n] = 0;
    } else {
        std::strcpy(w, pw);
    }
    return adminLength;
}

// Joins the two as SplitAdminPassword lays them out; without an administrator the password stands
// alone, with no colon. out must hold LOGIN_JOINED_SIZE characters. False means that the result is
// empty, either because both were empty or because they did not fit; adminLength is set in each
// case.
bool xDlgJoinAdminPassword(const char* administrator, const char* password, char* out, int* adminLength)
{
    size_t a = std::strlen(Safe(administrator));
    if (adminLength)
        *adminLength = static_cast<int>(a);
    int n = a ? std::snprintf(out, LOGIN_JOINED_SIZE, "%s:%s", administrator, Safe(password))
              : std::snprintf(out, LOGIN_JOINED_SIZE, "%s", Safe(password));
    if (n < 0 || n >= LOGIN_JOINED_SIZE) {
        out[0] = 0;  // never hand on a cut password
        return false;
    }
    return out[0] != 0;
}
