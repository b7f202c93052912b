// Object identifier of the SNMP library: a sequence of up to 128 unsigned 32-bit arcs, the
// first 20 kept inside the object.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "snmp/ber.h"
#include "snmp/smallbuf.h"

class Oid {
public:
    Oid() {}   // user-provided: no zero fill of the inline arcs
    // Dotted text ("1.3.6.1.2.1.1.1.0", a leading dot allowed); invalid text gives an empty Oid.
    Oid(const char* dotted);
    Oid(const std::string& dotted) : Oid(dotted.c_str()) {}
    Oid(const uint32_t* subs, size_t n);

    // Number of sub-identifiers.
    unsigned long len() const { return (unsigned long)subs_.size(); }
    // Sub-identifier i (0-based); reading past the end gives 0.
    uint32_t operator[](size_t i) const { return i < subs_.size() ? subs_[i] : 0; }
    const uint32_t* data() const { return subs_.data(); }

    // True when the OID can be encoded: 1 to 128 arcs, first arc 0..2, under 0 and 1 a
    // second arc below 40. Looks at the first two arcs only.
    bool valid() const { return BerWriter::oid_codable(subs_.data(), subs_.size()); }
    // Length of the whole encoded TLV (tag, length and contents); 0 when not valid().
    unsigned long get_asn1_length() const;
    // Dotted text, "" for an empty OID.
    std::string get_printable() const;

    bool operator==(const Oid& o) const { return subs_ == o.subs_; }
    bool operator!=(const Oid& o) const { return subs_ != o.subs_; }
    bool operator<(const Oid& o) const { return subs_ < o.subs_; }
    // True when this OID begins with the arcs of prefix.
    bool starts_with(const Oid& prefix) const;

    Oid& operator+=(uint32_t sub);
    Oid& operator+=(const Oid& tail);
    void clear() { subs_.clear(); }
    // Keeps the first n arcs.
    void trim_to(size_t n) { subs_.trim_to(n); }
    void assign(const uint32_t* subs, size_t n) { subs_.assign(subs, n); }
    // The arcs from the contents of a BER encoding (without tag and length); false, with the
    // OID empty, when they do not decode.
    bool set_ber(const uint8_t* data, size_t len);

private:
    SnmpSmallBuf<uint32_t, 20> subs_;
};
