// IPv4 and IPv6 address values: parsing, printing, socket addresses, name resolution
// and ordering; the local interface list, Winsock start-up and the netmask helpers
// of address dialogs.
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <cstdint>

// Buffer size of CIPAddress::ToString.
#define UTIL_IPADDRESS_TEXT_SIZE 80

enum CIPAddressFamily : int32_t {
    IPADDR_NONE = 0,  // none, or a host name that was not resolved
    IPADDR_V4 = 1,
    IPADDR_V6 = 2,
};

class CIPAddress;
// Filter of CIPAddress::Resolve: true accepts the candidate.
typedef bool (*CIPAddressFilter)(const CIPAddress& candidate, void* data);

class CIPAddress {
public:
    CIPAddress();

    void SetIPv4(uint32_t addressNetOrder);
    void SetIPv6(const uint8_t address[16], uint32_t scopeId);
    void Clear();

    int GetFamily() const { return m_family; }
    bool IsIP() const { return m_family == IPADDR_V4 || m_family == IPADDR_V6; }
    // Address in network order (0 unless IPv4).
    uint32_t GetIPv4() const;
    // The 16 address bytes; scopeId (may be null) receives the scope.
    const uint8_t* GetIPv6(uint32_t* scopeId = nullptr) const;
    uint32_t GetScopeId() const { return m_scopeId; }
    // Family 0, 0.0.0.0 or the all-zero IPv6 address.
    bool IsEmpty() const;

    // New socket address (malloc; the caller frees it) with the port in network order;
    // null for family 0. length (may be null) receives its size.
    sockaddr* ToSockAddr(uint16_t port, bool withoutScope, int* length = nullptr) const;
    // Takes a socket address of AF_INET or AF_INET6; false (family 0) for others.
    bool FromSockAddr(const sockaddr* address, uint16_t* port = nullptr);

    // Text into buffer (UTIL_IPADDRESS_TEXT_SIZE characters); with a port other than 0
    // "a.b.c.d:port" or "[v6%scope]:port". Null for family 0 or a failed conversion.
    char* ToString(char* buffer, uint16_t port, bool withoutScope) const;
    static char* ToString(const CIPAddress& address, char* buffer, uint16_t port, bool withoutScope);
    // Same in a new buffer (malloc), or null.
    char* ToStringAlloc(uint16_t port, bool withoutScope) const;
    // Same in one static buffer, empty text on failure. GUI thread only.
    const char* ToStringStatic(uint16_t port, bool withoutScope) const;

    // Numeric IPv6 or IPv4 text; null gives family 0, the empty text the address
    // 0.0.0.0 or :: of emptyFamily (0: family 0). Anything else non-numeric: family 0.
    void FromString(const char* text, int emptyFamily = IPADDR_NONE);
    // Address, bracketed IPv6 or host name with an optional ":port". Rewrites text in
    // place to the bare address or host name. True for a numeric address or a host
    // name (family 0); false for a malformed numeric address or an empty text.
    bool FromStringWithPort(char* text, uint16_t* port);
    // First non-zero address of the name of the preferred family (0 means IPv4), then
    // of the other, that the filter (null: all) accepts; abort (may be null) is polled
    // between results. False with family 0 when none was taken.
    bool Resolve(const char* name, int preferredFamily = IPADDR_NONE,
                 const volatile char* abort = nullptr, CIPAddressFilter filter = nullptr,
                 void* filterData = nullptr);

    // Family, then numeric address, then scope id; below 0 when this is smaller.
    int Compare(const CIPAddress& other) const;
    bool operator==(const CIPAddress& other) const { return Compare(other) == 0; }
    bool operator!=(const CIPAddress& other) const { return Compare(other) != 0; }
    bool operator<(const CIPAddress& other) const { return Compare(other) < 0; }
    bool operator>(const CIPAddress& other) const { return Compare(other) > 0; }

private:
    int32_t m_family;
    uint32_t m_scopeId;
    uint8_t m_address[16];
};

// An address with a port (host order).
class CIPAddressPort : public CIPAddress {
public:
    CIPAddressPort() : m_port(0) {}
    CIPAddressPort(const CIPAddress& address, uint16_t port) : CIPAddress(address), m_port(port) {}

    uint16_t GetPort() const { return m_port; }
    void SetPort(uint16_t port) { m_port = port; }
    CIPAddress& Address() { return *this; }
    const CIPAddress& Address() const { return *this; }

    // Address order, then the smaller port first.
    int Compare(const CIPAddressPort& other) const;
    bool operator==(const CIPAddressPort& other) const { return Compare(other) == 0; }
    bool operator!=(const CIPAddressPort& other) const { return Compare(other) != 0; }
    bool operator<(const CIPAddressPort& other) const { return Compare(other) < 0; }
    bool operator>(const CIPAddressPort& other) const { return Compare(other) > 0; }

private:
    uint16_t m_port;
};

// WSAStartup 2.2; remembers whether it succeeded.
bool xUtilWinsockStartup();
bool xUtilIsWinsockStarted();

// IPv4 addresses (network order) of the interfaces that are up and not loopback, and
// when broadcasts is given their directed broadcast addresses. s may be INVALID_SOCKET
// (a datagram socket is opened for the call). Returns the count; 0 on failure or when
// more than maximum interfaces exist.
int GetHostIPs(uint32_t* addresses, int maximum, uint32_t* broadcasts, SOCKET s);

// Netmask text of a class letter (A, B, C, D, M, T; any case), or null.
const char* xUtilNetmaskFromLetter(int letter);
// Lets the edit control accept only "1234567890./"; a netmask letter replaces its text. The
// filter is a subclass of the control and goes with it; a second call changes nothing.
void xUtilSetIpInputFilter(HWND edit);
// Completes an address and netmask pair of a dialog when the address field is left.
void xUtilIpMaskComplete(HWND dialog, int addressId, int maskId, bool keepMask);
