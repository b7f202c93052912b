// Octet string of the SNMP library: bytes with a length, and their printable form.
#pragma once
#include <cstddef>
#include <string>

class OctetStr {
public:
    OctetStr() = default;
    // Text up to its terminating zero; null gives an empty string.
    OctetStr(const char* text) : s_(text ? text : "") {}
    OctetStr(const unsigned char* data, size_t len) : s_((const char*)data, data ? len : 0) {}
    explicit OctetStr(const std::string& bytes) : s_(bytes) {}

    unsigned long len() const { return (unsigned long)s_.size(); }
    const unsigned char* data() const { return (const unsigned char*)s_.data(); }
    const std::string& str() const { return s_; }
    bool empty() const { return s_.empty(); }

    bool operator==(const OctetStr& o) const { return s_ == o.s_; }
    bool operator!=(const OctetStr& o) const { return s_ != o.s_; }
    bool operator<(const OctetStr& o) const { return s_ < o.s_; }

    void set_data(const unsigned char* data, size_t len) { s_.assign((const char*)data, data ? len : 0); }
    void clear() { s_.clear(); }

    // The bytes as text when every byte is printable ASCII, tab, CR or LF; otherwise
    // upper-case hex pairs separated by single blanks ("80 00 7E D9").
    std::string get_printable() const;
    // Hex pairs separated by blanks, whatever the bytes.
    std::string get_printable_hex() const;
    // Reads hex pairs ("80 00 7e d9" or "80007ED9", blanks and colons ignored);
    // false (value unchanged) on any other character or an odd digit count.
    bool from_hex(const std::string& text);

private:
    std::string s_;
};
