// Addresses of the SNMP library: an IPv4 or IPv6 address (with IPv6 scope id) and a UDP
// address (address and port). Parsed and printed here, without the platform's resolver.
#pragma once
#include <cstdint>
#include <string>

class IpAddress {
public:
    enum Version { version_none = 0, version_ipv4 = 4, version_ipv6 = 6 };

    IpAddress() = default;
    // Dotted IPv4 or numeric IPv6 with an optional numeric "%scope"; other text is invalid.
    IpAddress(const char* text);
    IpAddress(const std::string& text) : IpAddress(text.c_str()) {}
    // 4 or 16 bytes in network order; another length is invalid.
    IpAddress(const unsigned char* bytes, size_t len);

    bool valid() const { return ver_ != version_none; }
    Version get_ip_version() const { return ver_; }
    // Address bytes in network order: 4 or 16, 0 when invalid.
    size_t get_length() const { return ver_ == version_ipv4 ? 4 : ver_ == version_ipv6 ? 16 : 0; }
    const unsigned char* data() const { return bytes_; }

    uint32_t get_scope() const { return scope_; }
    // Only IPv6 addresses carry a scope id; false for others.
    bool set_scope(uint32_t scope);

    // "192.0.2.1", "2001:db8::1", "fe80::1%4"; "" when invalid.
    std::string get_printable() const;

    bool operator==(const IpAddress& o) const;
    bool operator!=(const IpAddress& o) const { return !(*this == o); }

protected:
    bool parse(const char* text, size_t len);
    Version ver_ = version_none;
    unsigned char bytes_[16] = {};
    uint32_t scope_ = 0;
};

class UdpAddress : public IpAddress {
public:
    UdpAddress() = default;
    // "ADDRESS/PORT", "ADDRESS" (port 0), "a.b.c.d:PORT" or "[IPv6]:PORT".
    UdpAddress(const char* text);
    UdpAddress(const std::string& text) : UdpAddress(text.c_str()) {}
    UdpAddress(const IpAddress& ip, uint16_t port = 0) : IpAddress(ip), port_(port) {}

    uint16_t get_port() const { return port_; }
    void set_port(uint16_t port) { port_ = port; }
    IpAddress get_ip() const { return IpAddress(*this); }

    // "ADDRESS/PORT" ("fe80::1%4/161"); "" when invalid.
    std::string get_printable() const;

    bool operator==(const UdpAddress& o) const { return IpAddress::operator==(o) && port_ == o.port_; }
    bool operator!=(const UdpAddress& o) const { return !(*this == o); }

private:
    uint16_t port_ = 0;
};
