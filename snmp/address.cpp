// Addresses of the SNMP library: parsing and printing of IPv4, IPv6 and UDP addresses.
#include "snmp/address.h"
#include "snmp/snmpchars.h"

#include <cstdio>
#include <cstring>

// Turns address text into network-order bytes and back. The static parsers work on slices with an
// explicit length and fill a caller's scratch buffer, so an object changes only after a whole text
// is accepted. IpAddress::parse tries dotted IPv4 first, then cuts off a "%scope" and tries IPv6.
// UdpAddress cuts and checks the port before it hands the remaining slice to that same parse, so a
// bad port leaves the object invalid. Printing starts from the stored bytes, so its text may
// differ from the one parsed.
static bool parse_ipv4(const char* s, size_t len, unsigned char out[4])
{
    size_t i = 0;
    for (int part = 0; part < 4; part++) {
        if (part) {
            if (i == len || s[i] != '.')
                return false;
            i++;
        }
        unsigned v = 0;
        size_t digits = 0;
        // Reads up to a fourth digit so that "1234" fails the check below, while v stays at most
        // 9999 and cannot overflow. Leading zeros are taken as decimal: "010" is 10.
        while (i < len && s[i] >= '0' && s[i] <= '9' && digits < 4) {
            v = v * 10 + (unsigned)(s[i++] - '0');
            digits++;
        }
        if (digits == 0 || digits > 3 || v > 255)
            return false;
        out[part] = (unsigned char)v;
    }
    return i == len;
}

static bool parse_ipv6(const char* s, size_t len, unsigned char out[16])
{
    uint16_t groups[8] = {};
    int n = 0;
    int gap = -1;   // index in groups where "::" stands
    size_t i = 0;
    if (len >= 2 && s[0] == ':' && s[1] == ':') {
        gap = 0;
        i = 2;
    } else if (len >= 1 && s[0] == ':') {
        return false;
    }
    while (i < len) {
        // a dotted IPv4 tail fills the last two groups
        size_t j = i;
        while (j < len && s[j] != ':' && s[j] != '.')
            j++;
        if (j < len && s[j] == '.') {
            unsigned char v4[4];
            if (n > 6 || !parse_ipv4(s + i, len - i, v4))
                return false;
            groups[n++] = (uint16_t)(v4[0] << 8 | v4[1]);
            groups[n++] = (uint16_t)(v4[2] << 8 | v4[3]);
            i = len;
            break;
        }
        unsigned v = 0;
        size_t digits = 0;
        while (i < len && xSnmpHexDigit(s[i]) >= 0) {
            if (++digits > 4)
                return false;
            v = v << 4 | (unsigned)xSnmpHexDigit(s[i++]);
        }
        // No digits here means a stray colon, as in ":::"; n == 8 stops a ninth group before it is
        // written past the array.
        if (digits == 0 || n == 8)
            return false;
        groups[n++] = (uint16_t)v;
        if (i == len)
            break;
        if (s[i] != ':')
            return false;
        i++;
        if (i < len && s[i] == ':') {
            if (gap >= 0)
                return false;
            gap = n;
            i++;
        } else if (i == len) {
            return false;   // trailing single colon
        }
    }
    // Without "::" all eight groups must be given; with it at most seven, so that it stands for at
    // least one zero group.
    if (gap < 0 ? n != 8 : n > 7)
        return false;
    uint16_t full[8] = {};
    if (gap < 0) {
        memcpy(full, groups, sizeof full);
    } else {
        for (int k = 0; k < gap; k++)
            full[k] = groups[k];
        // Groups after the gap move to the end, the middle stays zero. For "2001:db8::1" n is 3
        // and gap 2, so tail is 1 and groups[2] lands in full[7].
        int tail = n - gap;
        for (int k = 0; k < tail; k++)
            full[8 - tail + k] = groups[gap + k];
    }
    for (int k = 0; k < 8; k++) {
        out[2 * k] = (unsigned char)(full[k] >> 8);
        out[2 * k + 1] = (unsigned char)full[k];
    }
    return true;
}

IpAddress::IpAddress(const char* text)
{
    if (text)
        parse(text, strlen(text));
}

IpAddress::IpAddress(const unsigned char* bytes, size_t len)
{
    if (bytes && (len == 4 || len == 16)) {
        memcpy(bytes_, bytes, len);
        ver_ = len == 4 ? version_ipv4 : version_ipv6;
    }
}

bool IpAddress::parse(const char* text, size_t len)
{
    unsigned char b[16];
    if (parse_ipv4(text, len, b)) {
        ver_ = version_ipv4;
        // Clears the 12 bytes IPv4 doesn't use, which could still hold an earlier IPv6 address.
        memset(bytes_, 0, sizeof bytes_);
        memcpy(bytes_, b, 4);
        scope_ = 0;
        return true;
    }
    const char* pct = (const char*)memchr(text, '%', len);
    size_t alen = pct ? (size_t)(pct - text) : len;
    uint32_t scope = 0;
    if (pct) {
        size_t k = alen + 1;
        if (k == len)
            return false;
        uint64_t v = 0;
        for (; k < len; k++) {
            if (text[k] < '0' || text[k] > '9')
                return false;
            v = v * 10 + (uint64_t)(text[k] - '0');
            // Checked after each digit, so v can't wrap however long the digit string is.
            if (v > 0xFFFFFFFFu)
                return false;
        }
        scope = (uint32_t)v;
    }
    if (!parse_ipv6(text, alen, b))
        return false;
    ver_ = version_ipv6;
    memcpy(bytes_, b, 16);
    scope_ = scope;
    return true;
}

bool IpAddress::set_scope(uint32_t scope)
{
    if (ver_ != version_ipv6)
        return false;
    scope_ = scope;
    return true;
}

std::string IpAddress::get_printable() const
{
    char buf[64];
    if (ver_ == version_ipv4) {
        snprintf(buf, sizeof buf, "%u.%u.%u.%u", bytes_[0], bytes_[1], bytes_[2], bytes_[3]);
        return buf;
    }
    if (ver_ != version_ipv6)
        return "";
    unsigned g[8];
    for (int k = 0; k < 8; k++)
        g[k] = (unsigned)bytes_[2 * k] << 8 | bytes_[2 * k + 1];
    // the longest run of two or more zero groups becomes "::" (the first of equal runs)
    int best = -1, best_len = 1;
    for (int k = 0; k < 8;) {
        if (g[k]) {
            k++;
            continue;
        }
        int e = k;
        while (e < 8 && !g[e])
            e++;
        if (e - k > best_len) {
            best = k;
            best_len = e - k;
        }
        k = e;
    }
    std::string s;
    for (int k = 0; k < 8; k++) {
        if (k == best) {
            s += "::";
            k += best_len - 1;
            continue;
        }
        // After "::" the text already ends in a colon. For 2001:db8:0:0:0:0:0:1 the run covers
        // groups 2 to 7 less the last, and "1" follows directly.
        if (!s.empty() && s.back() != ':')
            s += ':';
        snprintf(buf, sizeof buf, "%x", g[k]);
        s += buf;
    }
    if (scope_) {
        snprintf(buf, sizeof buf, "%%%u", (unsigned)scope_);
        s += buf;
    }
    return s;
}

bool IpAddress::operator==(const IpAddress& o) const
{
    // The versions are compared first, so one length serves both sides; two invalid addresses
    // compare zero bytes and are equal.
    return ver_ == o.ver_ && scope_ == o.scope_ && memcmp(bytes_, o.bytes_, get_length()) == 0;
}

static bool parse_port(const char* s, uint16_t& port)
{
    if (!*s)
        return false;
    unsigned v = 0;
    for (; *s; s++) {
        if (*s < '0' || *s > '9')
            return false;
        v = v * 10 + (unsigned)(*s - '0');
        if (v > 65535)
            return false;
    }
    port = (uint16_t)v;
    return true;
}

UdpAddress::UdpAddress(const char* text)
{
    if (!text)
        return;
    size_t len = strlen(text);
    const char* port_text = nullptr;
    const char* addr = text;
    size_t alen = len;
    if (text[0] == '[') {
        const char* close = strchr(text, ']');
        if (!close)
            return;
        addr = text + 1;
        alen = (size_t)(close - addr);
        if (close[1] == ':' || close[1] == '/')
            port_text = close + 2;
        else if (close[1])
            return;
    } else if (const char* slash = strrchr(text, '/')) {
        // A scope stays with the address: "fe80::1%4/161" splits into "fe80::1%4" and "161".
        alen = (size_t)(slash - text);
        port_text = slash + 1;
    } else {
        const char* colon = strchr(text, ':');
        // Two or more colons mean a bare IPv6 address, which keeps port 0.
        if (colon && !strchr(colon + 1, ':')) {   // one colon: IPv4 and port
            alen = (size_t)(colon - text);
            port_text = colon + 1;
        }
    }
    uint16_t port = 0;
    if (port_text && !parse_port(port_text, port))
        return;
    if (parse(addr, alen))
        port_ = port;
}

std::string UdpAddress::get_printable() const
{
    if (!valid())
        return "";
    // The base call is qualified because the unqualified name would call this method again.
    return IpAddress::get_printable() + "/" + std::to_string(port_);
}
