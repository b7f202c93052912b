// Value classes of the SNMP library: Oid, OctetStr, Vb and Pdu.
#include <cstdio>
#include <utility>

#include "snmp/ber.h"
#include "snmp/oid.h"
#include "snmp/octetstr.h"
#include "snmp/pdu.h"
#include "snmp/snmpchars.h"
#include "snmp/snmptrace.h"
#include "snmp/vb.h"

// Converts SNMP values between text, BER bytes and typed storage, and gives bounds-checked access
// to a PDU's bindings. Text and hex are parsed into a local buffer that replaces the stored value
// only after the whole input has been accepted. A Vb holds a syntax code with a number, bytes or
// an OID; its setters go through set_num, which wipes the previous value, and its getters answer
// only when the syntax fits and the value is not marked bad. Failures come back as a result or an
// empty OID, without exceptions of their own.
Oid::Oid(const char* dotted)
{
    if (!dotted)
        return;
    const char* p = dotted;
    if (*p == '.')
        p++;
    SnmpSmallBuf<uint32_t, 20> subs;
    while (*p) {
        // Also refuses an empty arc, since in "1..3" the second dot stands where a digit must be,
        // and a 129th arc.
        if (*p < '0' || *p > '9' || subs.size() == SNMP_MAX_OID_LEN)
            return;
        uint64_t v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + (uint64_t)(*p++ - '0');
            // Tested after each digit, so v cannot overflow its 64 bits: 4294967295 is accepted,
            // 4294967296 is not.
            if (v > 0xFFFFFFFFu)
                return;
        }
        subs.push_back((uint32_t)v);
        if (*p == '.') {
            p++;
            if (!*p)
                return;
        } else if (*p) {
            return;
        }
    }
    subs_ = std::move(subs);
}

// A null pointer or more than 128 arcs gives an empty OID, not a shortened one.
Oid::Oid(const uint32_t* subs, size_t n)
{
    if (subs && n <= SNMP_MAX_OID_LEN)
        subs_.assign(subs, n);
}

// Replaces the arcs even on failure, which leaves the OID empty. The bound from len avoids a copy
// for short input: the bytes 2B 06 01 give max 4 and decode to 1.3.6.1.
bool Oid::set_ber(const uint8_t* data, size_t len)
{
    // the first byte holds two arcs, every other byte ends at most one
    size_t max = len + 1 < SNMP_MAX_OID_LEN ? len + 1 : SNMP_MAX_OID_LEN;
    size_t n = 0;
    int rc;
    if (max <= subs_.capacity()) {   // straight into the arcs
        rc = BerReader::decode_oid(data, len, subs_.overwrite(max), max, n);
        subs_.trim_to(rc ? 0 : n);
        return rc == 0;
    }
    // The bound exceeds the buffer, but the real arc count may not: assign allocates only if the
    // decoded n is too large for it.
    uint32_t subs[SNMP_MAX_OID_LEN];
    rc = BerReader::decode_oid(data, len, subs, SNMP_MAX_OID_LEN, n);
    subs_.assign(subs, rc ? 0 : n);
    return rc == 0;
}

unsigned long Oid::get_asn1_length() const
{
    if (subs_.size() > SNMP_MAX_OID_LEN)
        return 0;
    size_t n = BerWriter::oid_content_size(subs_.data(), subs_.size());
    return n ? (unsigned long)(BerWriter::header_size(n) + n) : 0;
}

std::string Oid::get_printable() const
{
    std::string s;
    char tmp[16];
    for (size_t i = 0; i < subs_.size(); i++) {
        snprintf(tmp, sizeof tmp, i ? ".%u" : "%u", (unsigned)subs_[i]);
        s += tmp;
    }
    return s;
}

// An empty prefix matches every OID, and an OID matches itself.
bool Oid::starts_with(const Oid& prefix) const
{
    if (prefix.subs_.size() > subs_.size())
        return false;
    for (size_t i = 0; i < prefix.subs_.size(); i++)
        if (subs_[i] != prefix.subs_[i])
            return false;
    return true;
}

// At 128 arcs the OID stays as it is and the caller gets no sign of it.
Oid& Oid::operator+=(uint32_t sub)
{
    if (subs_.size() < SNMP_MAX_OID_LEN)
        subs_.push_back(sub);
    return *this;
}

Oid& Oid::operator+=(const Oid& tail)
{
    // With a live count, appending an OID to itself would go on to the 128-arc limit; with the
    // saved one, 1.3 becomes 1.3.1.3.
    size_t n = tail.subs_.size();   // tail may be this OID
    for (size_t i = 0; i < n; i++)
        *this += tail.subs_[i];
    return *this;
}

static const char kHex[] = "0123456789ABCDEF";

// One byte outside printable ASCII, tab, CR and LF turns the whole string into hex, so UTF-8 text
// with accents appears as hex pairs.
std::string OctetStr::get_printable() const
{
    for (unsigned char c : s_)
        if (!((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\r' || c == '\n'))
            return get_printable_hex();
    return s_;
}

std::string OctetStr::get_printable_hex() const
{
    std::string out;
    out.reserve(s_.size() * 3);
    for (size_t i = 0; i < s_.size(); i++) {
        unsigned char c = (unsigned char)s_[i];
        if (i)
            out += ' ';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

// Separators are skipped anywhere, even inside a pair; "0A:ff" gives two bytes. A foreign
// character or an odd number of digits fails and keeps the old value.
bool OctetStr::from_hex(const std::string& text)
{
    std::string out;
    int hi = -1;
    for (char c : text) {
        if (c == ' ' || c == ':')
            continue;
        int d = xSnmpHexDigit(c);
        if (d < 0)
            return false;
        if (hi < 0) {
            hi = d;
        } else {
            out += (char)(hi << 4 | d);
            hi = -1;
        }
    }
    if (hi >= 0)
        return false;
    s_.swap(out);
    return true;
}

// Clears the fields the new syntax does not use, because operator== compares them all and
// leftovers would make equal values differ. The binding's name is kept.
void Vb::set_num(int syntax, uint64_t v)
{
    syntax_ = syntax;
    bad_ = false;
    num_ = v;
    bytes_.clear();
    oidv_.clear();
}

void Vb::set_bytes(int syntax, const unsigned char* data, size_t len)
{
    set_num(syntax, 0);
    bytes_.assign(data, len);
}

bool Vb::set_octets(int syntax, const unsigned char* data, size_t len)
{
    if (syntax != SNMP_SYNTAX_OCTETS && syntax != SNMP_SYNTAX_OPAQUE && syntax != SNMP_SYNTAX_BITS)
        return false;
    set_bytes(syntax, data, len);
    return true;
}

void Vb::set_value(const Oid& v)
{
    set_num(SNMP_SYNTAX_OID, 0);
    oidv_ = v;
}

void Vb::set_value(const Counter64& v)
{
    set_num(SNMP_SYNTAX_CNTR64, v.value());
}

// An address other than IPv4 keeps the IPADDR syntax but is marked bad, so the getters refuse it.
void Vb::set_value(const IpAddress& v)
{
    set_num(SNMP_SYNTAX_IPADDR, 0);
    if (v.get_ip_version() == IpAddress::version_ipv4)
        bytes_.assign(v.data(), 4);
    else
        bad_ = true;
}

bool Vb::set_exception(int syntax)
{
    if (syntax != SNMP_SYNTAX_NOSUCHOBJECT && syntax != SNMP_SYNTAX_NOSUCHINSTANCE &&
        syntax != SNMP_SYNTAX_ENDOFMIBVIEW)
        return false;
    set_num(syntax, 0);
    return true;
}

void Vb::set_bad(int syntax)
{
    set_num(syntax, 0);
    bad_ = true;
}

int Vb::get_value(int32_t& v) const
{
    if (bad_ || syntax_ != SNMP_SYNTAX_INT32)
        return SNMP_CLASS_INVALID;
    // Takes the low 32 bits as two's complement: 0xFFFFFFFF reads as -1.
    v = (int32_t)(uint32_t)num_;
    return SNMP_CLASS_SUCCESS;
}

int Vb::get_value(uint32_t& v) const
{
    if (bad_ || (syntax_ != SNMP_SYNTAX_CNTR32 && syntax_ != SNMP_SYNTAX_GAUGE32 &&
                 syntax_ != SNMP_SYNTAX_TIMETICKS))
        return SNMP_CLASS_INVALID;
    v = (uint32_t)num_;
    return SNMP_CLASS_SUCCESS;
}

int Vb::get_value(Counter64& v) const
{
    if (bad_ || syntax_ != SNMP_SYNTAX_CNTR64)
        return SNMP_CLASS_INVALID;
    v = Counter64(num_);
    return SNMP_CLASS_SUCCESS;
}

// An IP address can be read here too, as its raw bytes.
int Vb::get_value(OctetStr& v) const
{
    if (bad_ || (syntax_ != SNMP_SYNTAX_OCTETS && syntax_ != SNMP_SYNTAX_OPAQUE &&
                 syntax_ != SNMP_SYNTAX_BITS && syntax_ != SNMP_SYNTAX_IPADDR))
        return SNMP_CLASS_INVALID;
    v.set_data(bytes_.data(), bytes_.size());
    return SNMP_CLASS_SUCCESS;
}

int Vb::get_value(Oid& v) const
{
    if (bad_ || syntax_ != SNMP_SYNTAX_OID)
        return SNMP_CLASS_INVALID;
    v = oidv_;
    return SNMP_CLASS_SUCCESS;
}

int Vb::get_value(IpAddress& v) const
{
    if (bad_ || syntax_ != SNMP_SYNTAX_IPADDR)
        return SNMP_CLASS_INVALID;
    v = IpAddress((const unsigned char*)bytes_.data(), bytes_.size());
    return SNMP_CLASS_SUCCESS;
}

// Compares name, syntax and value, so a Counter32 of 5 differs from a Gauge32 of 5.
bool Vb::operator==(const Vb& o) const
{
    return oid_ == o.oid_ && syntax_ == o.syntax_ && bad_ == o.bad_ && num_ == o.num_ &&
           bytes_ == o.bytes_ && oidv_ == o.oidv_;
}

const Vb& Pdu::out_of_range(int i) const
{
    // Static, so the returned reference stays valid after the call; all bad indexes share this one
    // object.
    static const Vb empty;
    xSnmpTrace("Pdu::vb: Index %d of %d bindings", i, get_vb_count());
    return empty;
}

bool Pdu::get_vb(Vb& vb, int i) const
{
    if (i < 0 || (size_t)i >= vbs_.size())
        return false;
    vb = vbs_[(size_t)i];
    return true;
}

bool Pdu::set_vb(const Vb& vb, int i)
{
    if (i < 0 || (size_t)i >= vbs_.size())
        return false;
    vbs_[(size_t)i] = vb;
    return true;
}

// Later bindings move down by one: after deleting index 0, the old index 1 is 0. A loop that
// deletes several should run from the end.
bool Pdu::delete_vb(int i)
{
    if (i < 0 || (size_t)i >= vbs_.size())
        return false;
    vbs_.erase(vbs_.begin() + i);
    return true;
}

// A PDU without bindings counts as valid.
bool Pdu::valid() const
{
    for (const Vb& vb : vbs_)
        if (!vb.valid())
            return false;
    return true;
}
