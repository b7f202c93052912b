// Variable binding of the SNMP library: an OID and a typed value, and the Counter64 value.
#pragma once
#include <cstdint>
#include <string>
#include <utility>

#include "snmp/address.h"
#include "snmp/octetstr.h"
#include "snmp/oid.h"
#include "snmp/smallbuf.h"
#include "snmp/snmperrors.h"

// Bytes of a value; short ones stay inside the binding.
typedef SnmpSmallBuf<unsigned char, 40> SnmpValueBytes;

class Counter64 {
public:
    Counter64() = default;
    Counter64(uint64_t v) : v_(v) {}
    Counter64(uint32_t high, uint32_t low) : v_(((uint64_t)high << 32) | low) {}
    uint32_t high() const { return (uint32_t)(v_ >> 32); }
    uint32_t low() const { return (uint32_t)v_; }
    uint64_t value() const { return v_; }
    bool operator==(const Counter64& o) const { return v_ == o.v_; }

private:
    uint64_t v_ = 0;
};

// A binding holds one value of an SMI syntax (SNMP_SYNTAX_*). A new binding has the value
// NULL. A binding whose OID or value could not be decoded is not valid().
class Vb {
public:
    Vb() {}   // user-provided: a new binding in a list is not zero-filled first
    explicit Vb(const Oid& oid) : oid_(oid) {}

    void set_oid(const Oid& oid) { oid_ = oid; }
    void set_oid(Oid&& oid) { oid_ = std::move(oid); }
    void set_oid(const uint32_t* subs, size_t n) { oid_.assign(subs, n); }
    bool set_oid_ber(const uint8_t* data, size_t len) { return oid_.set_ber(data, len); }
    void get_oid(Oid& oid) const { oid = oid_; }
    const Oid& get_oid() const { return oid_; }

    // False when the OID is not valid or the value failed to decode.
    bool valid() const { return !bad_ && oid_.valid(); }
    int get_syntax() const { return syntax_; }

    // Setters; each replaces the value and its syntax.
    void set_value(int v) { set_num(SNMP_SYNTAX_INT32, (uint32_t)v); }   // INTEGER
    void set_value(const OctetStr& v) { set_bytes(SNMP_SYNTAX_OCTETS, v.data(), v.len()); }
    void set_value(const Oid& v);
    void set_value(const Counter64& v);
    void set_value(const IpAddress& v);   // IPv4 only; an IPv6 address marks the value bad
    void set_counter32(uint32_t v) { set_num(SNMP_SYNTAX_CNTR32, v); }
    void set_gauge32(uint32_t v) { set_num(SNMP_SYNTAX_GAUGE32, v); }
    void set_timeticks(uint32_t v) { set_num(SNMP_SYNTAX_TIMETICKS, v); }
    void set_opaque(const OctetStr& v) { set_bytes(SNMP_SYNTAX_OPAQUE, v.data(), v.len()); }
    void set_bits(const OctetStr& v) { set_bytes(SNMP_SYNTAX_BITS, v.data(), v.len()); }
    // OCTET STRING, Opaque or BIT STRING (syntax) from bytes; false for another syntax.
    bool set_octets(int syntax, const unsigned char* data, size_t len);
    void set_null() { set_num(SNMP_SYNTAX_NULL, 0); }
    // noSuchObject, noSuchInstance or endOfMibView; another syntax is refused.
    bool set_exception(int syntax);
    // Marks the value as undecodable, keeping the syntax (the tag it arrived with).
    void set_bad(int syntax);

    // Getters: SNMP_CLASS_SUCCESS, or SNMP_CLASS_INVALID (output unchanged) when the
    // syntax does not match.
    int get_value(int32_t& v) const;     // INTEGER
    int get_value(uint32_t& v) const;    // Counter32, Gauge32, TimeTicks
    int get_value(Counter64& v) const;   // Counter64
    int get_value(OctetStr& v) const;    // OCTET STRING, Opaque, BIT STRING, IpAddress bytes
    int get_value(Oid& v) const;         // OBJECT IDENTIFIER
    int get_value(IpAddress& v) const;   // IpAddress

    // Raw stored forms, for the encoder.
    uint64_t num() const { return num_; }
    const SnmpValueBytes& bytes() const { return bytes_; }
    const Oid& oid_value() const { return oidv_; }

    bool operator==(const Vb& o) const;

private:
    void set_num(int syntax, uint64_t v);
    void set_bytes(int syntax, const unsigned char* data, size_t len);
    Oid oid_;
    int syntax_ = SNMP_SYNTAX_NULL;
    bool bad_ = false;
    uint64_t num_ = 0;
    SnmpValueBytes bytes_;
    Oid oidv_;
};
