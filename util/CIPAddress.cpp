// IPv4 and IPv6 address values, the local interface list, Winsock start-up and
// the netmask helpers of address dialogs.
#include "util/CIPAddress.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/CWndBase.h"
#include "util/utrace.h"

// Keeps an address as a family, a scope and sixteen bytes in network order, and converts it to and
// from text, socket addresses and resolver results. The setters and parsers start with Clear, so
// bytes and scope left over from an earlier value cannot leak into a new one. Printing goes
// through ToSockAddr, and both text parsers share ParseNumericIPv6. Winsock must be started before
// resolving, numeric IPv6 parsing or listing interfaces. The dialog helpers at the end compute
// masks in host order and convert where text is read.
UTIL_TRACE_MODULE("CIPAddress.cpp", "Lib.UtilCpp")

namespace {

bool g_winsockStarted = false;

bool IsHostLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Numeric IPv6 text (with an optional "%scope") into bytes and scope. Only those
// characters are let through: the resolver also takes brackets and a port.
bool ParseNumericIPv6(const char* text, uint8_t out[16], uint32_t* scope)
{
    // The scan accepts hex digits, colons and dots, then an optional scope, so fe80::1%12 passes
    // and [::1]:80 stops at its first character.
    const char* p = text;
    while (std::isxdigit(static_cast<unsigned char>(*p)) || *p == ':' || *p == '.')
        ++p;
    if (*p == '%') {
        ++p;
        while (std::isalnum(static_cast<unsigned char>(*p)))
            ++p;
    }
    if (*p || !std::strchr(text, ':'))
        return false;
    addrinfo hints = {};
    hints.ai_family = AF_INET6;
    // Numeric only: the call must not start a name lookup, which could block.
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* result = nullptr;
    if (getaddrinfo(text, nullptr, &hints, &result) != 0 || !result)
        return false;
    bool ok = false;
    if (result->ai_family == AF_INET6 && result->ai_addrlen >= sizeof(sockaddr_in6)) {
        const sockaddr_in6* a = reinterpret_cast<const sockaddr_in6*>(result->ai_addr);
        // The bytes are copied out here because the result list is freed below.
        std::memcpy(out, &a->sin6_addr, 16);
        *scope = a->sin6_scope_id;
        ok = true;
    }
    freeaddrinfo(result);
    return ok;
}

// Reading stops at the first character that is no digit, so 80abc gives 80. Text without a number
// gives 0, just as null does.
uint16_t ReadPort(const char* text)
{
    return text ? static_cast<uint16_t>(std::strtoul(text, nullptr, 10)) : 0;
}

}  // namespace

CIPAddress::CIPAddress() { Clear(); }

void CIPAddress::Clear()
{
    m_family = IPADDR_NONE;
    m_scopeId = 0;
    std::memset(m_address, 0, sizeof m_address);
}

void CIPAddress::SetIPv4(uint32_t addressNetOrder)
{
    Clear();
    m_family = IPADDR_V4;
    std::memcpy(m_address, &addressNetOrder, 4);
}

void CIPAddress::SetIPv6(const uint8_t address[16], uint32_t scopeId)
{
    // The old bytes are zeroed before the copy, so address must not point into this same object,
    // as a pointer from its own GetIPv6 would.
    Clear();
    m_family = IPADDR_V6;
    m_scopeId = scopeId;
    std::memcpy(m_address, address, 16);
}

uint32_t CIPAddress::GetIPv4() const
{
    uint32_t a = 0;
    if (m_family == IPADDR_V4)
        std::memcpy(&a, m_address, 4);
    return a;
}

// The pointer leads to the object's own bytes, so it follows later changes and ends with the
// object. The family is not checked: for an IPv4 value the first four bytes hold the address and
// the rest are 0.
const uint8_t* CIPAddress::GetIPv6(uint32_t* scopeId) const
{
    if (scopeId)
        *scopeId = m_scopeId;
    return m_address;
}

bool CIPAddress::IsEmpty() const
{
    if (m_family == IPADDR_V4)
        return GetIPv4() == 0;
    if (m_family == IPADDR_V6) {
        // The scope plays no part, so :: with scope 5 still counts as empty.
        for (uint8_t b : m_address)
            if (b)
                return false;
        return true;
    }
    return true;
}

// length is written only when an address is returned; callers must test the result before using
// it.
sockaddr* CIPAddress::ToSockAddr(uint16_t port, bool withoutScope, int* length) const
{
    if (m_family == IPADDR_V4) {
        // Zeroed memory leaves the padding of this structure, and the flow information of the IPv6
        // one below, at 0.
        sockaddr_in* a = static_cast<sockaddr_in*>(std::calloc(1, sizeof(sockaddr_in)));
        if (!a)
            return nullptr;
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        std::memcpy(&a->sin_addr, m_address, 4);
        if (length)
            *length = sizeof(sockaddr_in);
        return reinterpret_cast<sockaddr*>(a);
    }
    if (m_family == IPADDR_V6) {
        sockaddr_in6* a = static_cast<sockaddr_in6*>(std::calloc(1, sizeof(sockaddr_in6)));
        if (!a)
            return nullptr;
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        std::memcpy(&a->sin6_addr, m_address, 16);
        a->sin6_scope_id = withoutScope ? 0 : m_scopeId;
        if (length)
            *length = sizeof(sockaddr_in6);
        return reinterpret_cast<sockaddr*>(a);
    }
    return nullptr;
}

bool CIPAddress::FromSockAddr(const sockaddr* address, uint16_t* port)
{
    // The old value is gone even when the call fails. port, in contrast, is written only on
    // success.
    Clear();
    if (!address)
        return false;
    if (address->sa_family == AF_INET) {
        const sockaddr_in* a = reinterpret_cast<const sockaddr_in*>(address);
        SetIPv4(a->sin_addr.s_addr);
        if (port)
            *port = ntohs(a->sin_port);
        return true;
    }
    if (address->sa_family == AF_INET6) {
        const sockaddr_in6* a = reinterpret_cast<const sockaddr_in6*>(address);
        SetIPv6(reinterpret_cast<const uint8_t*>(&a->sin6_addr), a->sin6_scope_id);
        if (port)
            *port = ntohs(a->sin6_port);
        return true;
    }
    return false;
}

char* CIPAddress::ToString(char* buffer, uint16_t port, bool withoutScope) const
{
    if (!buffer || !IsIP())
        return nullptr;
    int length = 0;
    sockaddr* sa = ToSockAddr(port, withoutScope, &length);
    if (!sa)
        return nullptr;
    // Goes in as the capacity of buffer, which is why callers must provide the full
    // UTIL_IPADDRESS_TEXT_SIZE characters.
    DWORD size = UTIL_IPADDRESS_TEXT_SIZE;
    int rc = WSAAddressToStringA(sa, static_cast<DWORD>(length), nullptr, buffer, &size);
    std::free(sa);
    if (rc == 0)
        return buffer;
    // Only IPv4 has a second way to text, through inet_ntoa below; a failed IPv6 conversion ends
    // here.
    if (m_family != IPADDR_V4)
        return nullptr;
    in_addr in;
    std::memcpy(&in, m_address, 4);
    // The text lives in a buffer owned by Winsock that a later call reuses, so it is copied into
    // buffer at once.
    const char* dotted = inet_ntoa(in);
    if (!dotted)
        return nullptr;
    if (port)
        std::snprintf(buffer, UTIL_IPADDRESS_TEXT_SIZE, "%s:%u", dotted, port);
    else
        std::snprintf(buffer, UTIL_IPADDRESS_TEXT_SIZE, "%s", dotted);
    return buffer;
}

char* CIPAddress::ToString(const CIPAddress& address, char* buffer, uint16_t port, bool withoutScope)
{
    return address.ToString(buffer, port, withoutScope);
}

char* CIPAddress::ToStringAlloc(uint16_t port, bool withoutScope) const
{
    char* buffer = static_cast<char*>(std::malloc(UTIL_IPADDRESS_TEXT_SIZE));
    if (buffer && !ToString(buffer, port, withoutScope)) {
        std::free(buffer);
        buffer = nullptr;
    }
    return buffer;
}

const char* CIPAddress::ToStringStatic(uint16_t port, bool withoutScope) const
{
    // Each call overwrites the text of the one before. Two calls in one argument list would both
    // show the same address, so copy the first result if two are needed.
    static char s_buffer[UTIL_IPADDRESS_TEXT_SIZE];
    if (!ToString(s_buffer, port, withoutScope))
        s_buffer[0] = 0;
    return s_buffer;
}

void CIPAddress::FromString(const char* text, int emptyFamily)
{
    Clear();
    if (!text)
        return;
    // An empty text with a given family yields that family with zero bytes, so IsIP is true while
    // IsEmpty is true as well.
    if (!*text) {
        if (emptyFamily == IPADDR_V4 || emptyFamily == IPADDR_V6)
            m_family = emptyFamily;
        return;
    }
    if (*text == '[') {
        XTRACE("CIPAddress::FromString", "Address in brackets refused: %s", text);
        return;
    }
    uint8_t v6[16];
    uint32_t scope = 0;
    // IPv6 is tried first; its test for a colon lets dotted IPv4 text fall through to inet_addr.
    if (ParseNumericIPv6(text, v6, &scope)) {
        SetIPv6(v6, scope);
        return;
    }
    // inet_addr also takes shortened forms: 10.1 becomes 10.0.0.1.
    unsigned long v4 = inet_addr(text);
    if (v4 != INADDR_NONE)
        SetIPv4(static_cast<uint32_t>(v4));
}

// The first character after the blanks chooses the reading: bracket, letter, digit or colon. text
// must be writable, since separators are overwritten with terminators. For example, [fe80::1]:80
// leaves fe80::1 in text, sets the IPv6 family and gives port 80.
bool CIPAddress::FromStringWithPort(char* text, uint16_t* port)
{
    Clear();
    if (port)
        *port = 0;
    if (!text)
        return false;
    size_t skip = 0;
    while (text[skip] == ' ' || text[skip] == '\t')
        ++skip;
    // The result has to start at text[0]. The areas overlap, hence memmove, and the extra 1
    // carries the terminator along.
    if (skip)
        std::memmove(text, text + skip, std::strlen(text + skip) + 1);
    if (!*text)
        return false;

    uint8_t v6[16];
    uint32_t scope = 0;
    // a numeric IPv6 address without port is the whole text
    auto wholeIPv6 = [&]() {
        if (!ParseNumericIPv6(text, v6, &scope))
            return false;
        SetIPv6(v6, scope);
        return true;
    };

    if (text[0] == '[') {
        char* close = std::strchr(text, ']');
        if (close) {
            *close = 0;
            const char* inner = text + 1;
            if (!*inner) {
                // Empty brackets stand for the address ::, since Clear has left all bytes at 0.
                m_family = IPADDR_V6;
            } else if (ParseNumericIPv6(inner, v6, &scope)) {
                SetIPv6(v6, scope);
            } else {
                Clear();
                return false;  // an IPv4 address or garbage in brackets
            }
            // Only a colon directly behind the bracket starts a port; other text there is ignored
            // and the port is 0.
            const char* rest = close + 1;
            uint16_t p = (*rest == ':') ? ReadPort(rest + 1) : 0;
            size_t len = std::strlen(inner);
            std::memmove(text, inner, len + 1);
            if (port)
                *port = p;
            return true;
        }
        // no closing bracket: taken as a host name
    } else if (IsHostLetter(text[0])) {
        if (!std::strchr(text, '.'))
            return wholeIPv6();
    } else if (IsDigit(text[0])) {
        const char* p = text;
        bool letter = false;
        while (*p && *p != '.' && *p != ':') {
            if (IsHostLetter(*p))
                letter = true;
            ++p;
        }
        if (*p == ':')
            return wholeIPv6();
        if (!letter) {
            char* colon = std::strchr(text, ':');
            if (colon)
                *colon = 0;
            // The port has been cut off above, because the address parser refuses text with a
            // colon and port behind an IPv4 address.
            FromString(text);
            if (m_family == IPADDR_V4) {
                if (port && colon)
                    *port = ReadPort(colon + 1);
                return true;
            }
            if (m_family == IPADDR_V6)
                return true;
            return false;
        }
    } else if (text[0] == ':') {
        // A leading colon can only begin a shortened IPv6 address such as ::1.
        return wholeIPv6();
    }

    // host name, cut at its first ":"
    char* colon = std::strchr(text, ':');
    if (colon) {
        *colon = 0;
        if (port)
            *port = ReadPort(colon + 1);
    }
    // The family is still 0 from Clear. True together with family 0 tells the caller that text now
    // holds a name, which Resolve can look up.
    return true;
}

bool CIPAddress::Resolve(const char* name, int preferredFamily, const volatile char* abort,
                         CIPAddressFilter filter, void* filterData)
{
    Clear();
    if (!name || !*name)
        return false;
    addrinfo* result = nullptr;
    if (getaddrinfo(name, nullptr, nullptr, &result) != 0)
        return false;
    int first = preferredFamily == IPADDR_V6 ? IPADDR_V6 : IPADDR_V4;
    // The one result list is walked twice, once per family, so the resolver's order holds within a
    // family while the preferred family wins over it.
    int passes[2] = {first, first == IPADDR_V4 ? IPADDR_V6 : IPADDR_V4};
    bool taken = false;
    for (int family : passes) {
        // The abort flag is looked at between results; it cannot interrupt getaddrinfo itself,
        // which may block before this loop starts.
        for (addrinfo* r = result; r && !taken && !(abort && *abort); r = r->ai_next) {
            CIPAddress candidate;
            if (!candidate.FromSockAddr(r->ai_addr) || candidate.m_family != family ||
                candidate.IsEmpty())
                continue;
            // The filter sees a separate candidate, and this object takes a value only after it
            // was accepted.
            if (!filter || filter(candidate, filterData)) {
                *this = candidate;
                taken = true;
            }
        }
        if (taken)
            break;
    }
    freeaddrinfo(result);
    return taken;
}

int CIPAddress::Compare(const CIPAddress& other) const
{
    if (m_family != other.m_family)
        return m_family - other.m_family;
    if (m_family == IPADDR_V4) {
        uint32_t a = ntohl(GetIPv4()), b = ntohl(other.GetIPv4());
        return a > b ? 1 : (a < b ? -1 : 0);
    }
    if (m_family == IPADDR_V6) {
        for (int i = 0; i < 16; i += 2) {
            // Groups of 16 bits are joined high byte first. Their difference fits an int, so here
            // a subtraction is enough: 2001:: against fe80:: gives a negative result.
            int a = (m_address[i] << 8) | m_address[i + 1];
            int b = (other.m_address[i] << 8) | other.m_address[i + 1];
            if (a != b)
                return a - b;
        }
        return m_scopeId > other.m_scopeId ? 1 : (m_scopeId < other.m_scopeId ? -1 : 0);
    }
    return 0;
}

// Not virtual: a comparison through a CIPAddress reference leaves the port out. With equal
// addresses, ports 80 and 443 give -363.
int CIPAddressPort::Compare(const CIPAddressPort& other) const
{
    int c = CIPAddress::Compare(other);
    if (c)
        return c;
    return static_cast<int>(m_port) - static_cast<int>(other.m_port);
}

bool xUtilWinsockStartup()
{
    WSADATA data;
    // The flag holds the outcome of the latest call, so a failed later start also clears it.
    g_winsockStarted = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    return g_winsockStarted;
}

bool xUtilIsWinsockStarted() { return g_winsockStarted; }

// The interface list belongs to the device search; its messages carry that header.
namespace devfind {
UTIL_TRACE_MODULE("CDeviceFind.cpp", "Lib.UtilCpp")

int HostIPs(uint32_t* addresses, int maximum, uint32_t* broadcasts, SOCKET s)
{
    if (!addresses || maximum <= 0)
        return 0;
    // Remembers a socket opened here, so that the end closes that one and leaves a caller's socket
    // open.
    SOCKET own = INVALID_SOCKET;
    if (s == INVALID_SOCKET) {
        own = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (own == INVALID_SOCKET)
            return 0;
        s = own;
    }
    // The buffer must have room for the interfaces that the loop below skips too, so maximum has
    // to allow for loopback and inactive ones.
    DWORD size = static_cast<DWORD>(maximum) * sizeof(INTERFACE_INFO);
    INTERFACE_INFO* list = static_cast<INTERFACE_INFO*>(std::calloc(maximum, sizeof(INTERFACE_INFO)));
    int count = 0;
    DWORD returned = 0;
    if (list && WSAIoctl(s, SIO_GET_INTERFACE_LIST, nullptr, 0, list, size, &returned, nullptr,
                         nullptr) == 0) {
        int n = static_cast<int>(returned / sizeof(INTERFACE_INFO));
        for (int i = 0; i < n && count < maximum; ++i) {
            const INTERFACE_INFO& f = list[i];
            if (!(f.iiFlags & IFF_UP) || (f.iiFlags & IFF_LOOPBACK))
                continue;
            uint32_t a = f.iiAddress.AddressIn.sin_addr.s_addr;
            // An interface that is up but has no address yet reports 0 and is left out.
            if (!a)
                continue;
            addresses[count] = a;
            if (broadcasts)
                broadcasts[count] = a | ~f.iiNetmask.AddressIn.sin_addr.s_addr;
            ++count;
        }
    } else if (list && WSAGetLastError() == WSAEFAULT) {
        // The list was too small for the interfaces present. No partial result is used, and the
        // count stays 0.
        XTRACE("GetHostIPs", "Memory mismatch!");
    }
    std::free(list);
    if (own != INVALID_SOCKET)
        closesocket(own);
    return count;
}
}  // namespace devfind

int GetHostIPs(uint32_t* addresses, int maximum, uint32_t* broadcasts, SOCKET s)
{
    return devfind::HostIPs(addresses, maximum, broadcasts, s);
}

const char* xUtilNetmaskFromLetter(int letter)
{
    // toupper needs a value in the unsigned char range. The edit filter passes a char, which can
    // be negative; the mask turns -23 into 233.
    switch (std::toupper(letter & 0xFF)) {
    case 'A': return "255.0.0.0";
    case 'B': return "255.255.0.0";
    case 'C': return "255.255.255.0";
    case 'D': return "255.255.255.255";
    case 'M': return "255.255.255.224";
    case 'T': return "255.240.0.0";
    default: return nullptr;
    }
}

namespace {

const char g_ipCharacters[] = "1234567890./";

// The set of allowed characters is the IP set when it holds exactly its twelve characters.
bool IsIpSet(const char* set)
{
    if (set == g_ipCharacters)
        return true;
    // The twelve characters differ from each other, so a set of the same length that contains them
    // all can differ only in order.
    if (!set || std::strlen(set) != sizeof g_ipCharacters - 1)
        return false;
    for (const char* c = g_ipCharacters; *c; ++c)
        if (!std::strchr(set, *c))
            return false;
    return true;
}

// n leading one bits (host order); all ones above 31.
uint32_t PrefixMask(int n) { return n <= 0 ? 0 : (n > 31 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> n)); }

// Dotted text or "/n" prefix into a host-order mask; false for other text.
bool ParseMask(const char* text, uint32_t* mask)
{
    if (!text || !*text)
        return false;
    // /24 gives 0xFFFFFF00. A slash without a number gives mask 0 and still counts as a mask.
    if (*text == '/') {
        *mask = PrefixMask(std::atoi(text + 1));
        return true;
    }
    unsigned long v = inet_addr(text);
    // inet_addr returns the same value for bad text and for the all-ones mask, so the text itself
    // has to tell them apart.
    if (v == INADDR_NONE && std::strcmp(text, "255.255.255.255") != 0)
        return false;
    *mask = ntohl(static_cast<uint32_t>(v));
    return true;
}

// Position of the lowest one bit counted from 1; 0 for 0.
int LowestBit(uint32_t v)
{
    if (!v)
        return 0;
    int d = 1;
    while (!(v & 1)) {
        v >>= 1;
        ++d;
    }
    return d;
}

void SetDotted(HWND control, uint32_t hostOrder, bool emptyForZero)
{
    char text[32] = "";
    if (hostOrder || !emptyForZero)
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", (hostOrder >> 24) & 255,
                      (hostOrder >> 16) & 255, (hostOrder >> 8) & 255, hostOrder & 255);
    SetWindowTextA(control, text);
    // Selects the whole text, so that the next typed character replaces it.
    SendMessageA(control, EM_SETSEL, 0, -1);
}

}  // namespace

namespace {

const UINT_PTR kEditFilterId = 0x5346;  // subclass id of the character filter

// Swallows the characters of an edit control outside its allowed set; in the IP set a netmask
// letter replaces the text. Owned by its edit control: it deletes itself with the control.
class CEditFilter : public CWndSubclass {
public:
    // Keeps the pointer and not a copy, so the set must outlive the edit control; a static array
    // does.
    explicit CEditFilter(const char* allowed) : m_allowed(allowed) {}

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case WM_CHAR: return OnMsg_WM_CHAR(wParam, lParam);
        default: return DefProc(msg, wParam, lParam);
        }
    }
    void OnNcDestroy() override { delete this; }

private:
    LRESULT OnMsg_WM_CHAR(WPARAM wParam, LPARAM lParam)
    {
        // Control characters such as backspace must reach the edit control, or editing keys would
        // stop working.
        if (wParam < 32)
            return DefProc(WM_CHAR, wParam, lParam);
        char c = static_cast<char>(wParam);
        if (IsIpSet(m_allowed)) {
            if (const char* mask = xUtilNetmaskFromLetter(c)) {
                SetWindowTextA(Hwnd(), mask);
                return 0;
            }
        }
        if (!m_allowed || !std::strchr(m_allowed, c)) {
            MessageBeep(MB_ICONINFORMATION);
            return 0;
        }
        return DefProc(WM_CHAR, wParam, lParam);
    }
    const char* m_allowed;
};

}  // namespace

void xUtilSetIpInputFilter(HWND edit)
{
    if (!edit || CWndSubclass::FromHandle(edit, kEditFilterId))
        return;
    CEditFilter* filter = new CEditFilter(g_ipCharacters);
    // Once attached, the filter is deleted through OnNcDestroy. Without a window that never comes,
    // so a failed attach must delete it here.
    if (!filter->Attach(edit, kEditFilterId))
        delete filter;
}

void xUtilIpMaskComplete(HWND dialog, int addressId, int maskId, bool keepMask)
{
    HWND addressCtl = GetDlgItem(dialog, addressId);
    HWND maskCtl = GetDlgItem(dialog, maskId);
    if (!addressCtl || !maskCtl)
        return;
    char text[256] = "";
    char maskText[256] = "";
    GetWindowTextA(addressCtl, text, sizeof text);
    GetWindowTextA(maskCtl, maskText, sizeof maskText);
    // With keepMask set, an empty address goes on as 0 and is shown as 0.0.0.0.
    if (!keepMask && !*text) {
        SetWindowTextA(maskCtl, "");
        return;
    }
    uint32_t mask = 0;
    uint32_t address = 0;
    char* slash = std::strchr(text, '/');
    if (slash) {
        *slash = 0;
        const char* prefix = slash + 1;
        if (*prefix == '/')
            ++prefix;
        mask = PrefixMask(std::atoi(prefix));
    }
    // Empty text is reached here for input such as /24 alone; the address then stays 0.
    if (*text) {
        unsigned long v = inet_addr(text);
        if (v == INADDR_NONE && std::strcmp(text, "255.255.255.255") != 0)
            return;  // not an address: leave both fields as typed
        address = ntohl(static_cast<uint32_t>(v));
    }
    uint32_t current = 0;
    bool haveMask = ParseMask(maskText, &current);
    if (slash) {
        address &= mask;
    } else if (keepMask && haveMask) {
        mask = current;
        address &= mask;
    } else {
        int d = LowestBit(address);
        if (d <= 8)
            mask = d == 0 ? 0xFFFFFFFFu : ~((1u << (d - 1)) - 1);
        else if (d <= 16)
            mask = 0xFFFFFF00u;
        else if (d <= 24)
            mask = 0xFFFF0000u;
        else
            mask = 0xFF000000u;
        if (haveMask && LowestBit(current) <= d)
            mask = current;
    }
    SetDotted(addressCtl, address, false);
    SetDotted(maskCtl, mask, true);
}
