// BER codec of the SNMP library: the definite-length subset of X.690 that SNMP uses.
// BerReader decodes through a cursor with a sticky error; BerWriter appends TLVs to a buffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "snmp/snmperrors.h"

// Tags of the universal and application types.
enum : uint8_t {
    BER_INTEGER = 0x02,
    BER_BIT_STRING = 0x03,
    BER_OCTET_STRING = 0x04,
    BER_NULL = 0x05,
    BER_OID = 0x06,
    BER_SEQUENCE = 0x30,
    BER_IPADDRESS = 0x40,
    BER_COUNTER32 = 0x41,
    BER_GAUGE32 = 0x42,
    BER_TIMETICKS = 0x43,
    BER_OPAQUE = 0x44,
    BER_COUNTER64 = 0x46,
    BER_NOSUCHOBJECT = 0x80,
    BER_NOSUCHINSTANCE = 0x81,
    BER_ENDOFMIBVIEW = 0x82,
};

// Reads TLVs from a byte range it does not own. The first failure sticks: every later
// read returns false and leaves its outputs unchanged, so a caller may check error() once.
// Every length is checked against the bytes that remain; indefinite lengths, lengths of
// more than 4 bytes, over-long integers and sub-identifiers are refused.
class BerReader {
public:
    BerReader() = default;
    BerReader(const uint8_t* data, size_t len) : p_(data), end_(data ? data + len : data) {}

    bool ok() const { return err_ == 0; }
    int error() const { return err_; }     // 0, or an SNMP_CLASS_ASN1_* code
    void fail(int code) { if (!err_) err_ = code; p_ = end_; }
    bool at_end() const { return p_ == end_; }
    size_t remaining() const { return (size_t)(end_ - p_); }
    const uint8_t* pos() const { return p_; }

    // Tag at the cursor, 0 at the end or after an error.
    uint8_t peek_tag() const { return (err_ || p_ == end_) ? 0 : *p_; }

    // One header: tag and definite length, which must fit in what remains.
    bool read_header(uint8_t& tag, size_t& len);
    // One whole TLV of any tag; value is a view into the reader's data.
    bool read_tlv(uint8_t& tag, const uint8_t*& value, size_t& len);
    // A constructed value of this tag: the returned reader covers its contents and the
    // cursor moves past it. On failure the result is an empty reader carrying the error.
    BerReader enter(uint8_t tag);

    // INTEGER (or another tag of the same coding) as signed 32 bits; at most 4 content bytes.
    bool read_int32(int32_t& v, uint8_t tag = BER_INTEGER);
    // Unsigned 32 bits: up to 4 bytes, or 5 with a leading zero byte.
    bool read_uint32(uint32_t& v, uint8_t tag);
    // Unsigned 64 bits: up to 8 bytes, or 9 with a leading zero byte.
    bool read_uint64(uint64_t& v, uint8_t tag = BER_COUNTER64);
    // OCTET STRING or another primitive string; a view into the data.
    bool read_octets(const uint8_t*& data, size_t& len, uint8_t tag = BER_OCTET_STRING);
    bool read_octets(std::string& v, uint8_t tag = BER_OCTET_STRING);
    // NULL or another empty value of this tag.
    bool read_null(uint8_t tag = BER_NULL);
    // OBJECT IDENTIFIER into subs[0..max); n receives the count. The first sub-identifier is
    // split into the two first arcs. Each sub-identifier must fit 32 bits and be minimal.
    bool read_oid(uint32_t* subs, size_t max, size_t& n);

    // Contents of an OID (without tag and length), for callers holding a TLV view.
    // Returns 0 or SNMP_CLASS_ASN1_OID.
    static int decode_oid(const uint8_t* data, size_t len, uint32_t* subs, size_t max, size_t& n);

private:
    bool expect(uint8_t tag, size_t& len);
    const uint8_t* p_ = nullptr;
    const uint8_t* end_ = nullptr;
    int err_ = 0;
};

// The cursor steps every decode takes, inline.
inline bool BerReader::read_header(uint8_t& tag, size_t& len)
{
    if (err_)
        return false;
    if (end_ - p_ < 2) {
        fail(SNMP_CLASS_ASN1_TRUNCATED);
        return false;
    }
    const uint8_t* q = p_;
    uint8_t t = *q++;
    if ((t & 0x1F) == 0x1F) {   // high tag numbers are not used by SNMP
        fail(SNMP_CLASS_ASN1_TAG);
        return false;
    }
    size_t n = *q++;
    if (n == 0x80) {
        fail(SNMP_CLASS_ASN1_INDEFINITE);
        return false;
    }
    if (n & 0x80) {
        size_t bytes = n & 0x7F;
        if (bytes > 4) {
            fail(SNMP_CLASS_ASN1_LENGTH);
            return false;
        }
        if ((size_t)(end_ - q) < bytes) {
            fail(SNMP_CLASS_ASN1_TRUNCATED);
            return false;
        }
        n = 0;
        for (size_t i = 0; i < bytes; i++)
            n = (n << 8) | *q++;   // at most 32 bits: no overflow of size_t
    }
    if (n > (size_t)(end_ - q)) {
        fail(SNMP_CLASS_ASN1_LENGTH);
        return false;
    }
    p_ = q;
    tag = t;
    len = n;
    return true;
}

inline bool BerReader::read_tlv(uint8_t& tag, const uint8_t*& value, size_t& len)
{
    uint8_t t;
    size_t n;
    if (!read_header(t, n))
        return false;
    tag = t;
    value = p_;
    len = n;
    p_ += n;
    return true;
}

inline bool BerReader::expect(uint8_t tag, size_t& len)
{
    if (err_)
        return false;
    if (p_ != end_ && *p_ != tag) {
        fail(SNMP_CLASS_ASN1_TAG);
        return false;
    }
    uint8_t t;
    return read_header(t, len);
}

inline BerReader BerReader::enter(uint8_t tag)
{
    size_t len;
    BerReader sub;
    if (!expect(tag, len)) {
        sub.err_ = err_;
        return sub;
    }
    sub.p_ = p_;
    sub.end_ = p_ + len;
    p_ += len;
    return sub;
}

// Appends TLVs to a string. Constructed values: begin() writes the tag and reserves the
// length, end() fills it in (moving the contents when the length needs more bytes). For
// small frames; messages go through BerBackWriter.
class BerWriter {
public:
    explicit BerWriter(std::string& out) : out_(out) {}

    std::string& buf() { return out_; }
    size_t size() const { return out_.size(); }
    bool ok() const { return ok_; }
    void fail() { ok_ = false; }

    size_t begin(uint8_t tag);
    void end(size_t mark);

    void int32(int32_t v, uint8_t tag = BER_INTEGER);
    void uint32(uint32_t v, uint8_t tag);
    void uint64(uint64_t v, uint8_t tag = BER_COUNTER64);
    void octets(const void* data, size_t len, uint8_t tag = BER_OCTET_STRING);
    void octets(const std::string& v, uint8_t tag = BER_OCTET_STRING) { octets(v.data(), v.size(), tag); }
    void null(uint8_t tag = BER_NULL);
    // OID of n sub-identifiers; fails the writer when not oid_codable(). A single arc a is
    // written as a.0.
    void oid(const uint32_t* subs, size_t n);
    // Bytes that are already a complete encoding.
    void raw(const void* data, size_t len) { out_.append((const char*)data, len); }

    // Header of a value of len content bytes, back to front in front of p; returns its first
    // byte. It takes at most kHeaderRoom bytes.
    enum : size_t { kHeaderRoom = 2 + sizeof(size_t) };
    static uint8_t* put_header(uint8_t* p, uint8_t tag, size_t len)
    {
        if (len < 0x80) {
            *--p = (uint8_t)len;
        } else {
            uint8_t n = 0;
            for (size_t v = len; v; v >>= 8, n++)
                *--p = (uint8_t)v;
            *--p = (uint8_t)(0x80 | n);
        }
        *--p = tag;
        return p;
    }
    // Bytes of the header of a value with this content length.
    static size_t header_size(size_t len) { return len < 0x80 ? 2 : len < 0x100 ? 3 : len < 0x10000 ? 4 : len < 0x1000000 ? 5 : 6; }
    // Content bytes of an OID encoding, 0 when the OID cannot be encoded.
    static size_t oid_content_size(const uint32_t* subs, size_t n);
    // Whether oid() can write these sub-identifiers: 1 to 128 of them and sound first arcs.
    static bool oid_codable(const uint32_t* subs, size_t n)
    {
        uint32_t first;
        return n <= SNMP_MAX_OID_LEN && first_sub(subs, n, first);
    }
    // The first coded sub-identifier, or false when the first two arcs cannot be coded.
    static bool first_sub(const uint32_t* subs, size_t n, uint32_t& v)
    {
        if (n < 1 || subs[0] > 2)
            return false;
        uint32_t second = n > 1 ? subs[1] : 0;
        if ((subs[0] < 2 && second >= 40) || second > 0xFFFFFFFFu - 80)
            return false;
        v = subs[0] * 40 + second;
        return true;
    }

private:
    void header(uint8_t tag, size_t len);
    std::string& out_;
    bool ok_ = true;
};

// Writes TLVs back to front: the last TLV first, and a constructed value's header after its
// contents, so each length is known when it is written and nothing moves. The bytes stay in
// the writer (inside it up to kLocal, else on the heap) until finish() copies them out once.
//     size_t m = w.mark(); w.null(); w.oid(subs, n); w.wrap(BER_SEQUENCE, m);
class BerBackWriter {
public:
    enum : size_t { kLocal = 2048 };
    // size_hint: the bytes expected, so that a large message gets its buffer at once. A secret
    // writer clears what it wrote when it grows and when it ends (a plaintext to be wiped).
    explicit BerBackWriter(size_t size_hint = 0, bool secret = false);
    ~BerBackWriter();
    BerBackWriter(const BerBackWriter&) = delete;
    BerBackWriter& operator=(const BerBackWriter&) = delete;

    bool ok() const { return ok_; }
    void fail() { ok_ = false; }

    // Bytes written so far; a constructed value starts at a mark taken before its contents.
    size_t mark() const { return (size_t)(end_ - p_); }
    // Header of the bytes written since mark.
    void wrap(uint8_t tag, size_t mark)
    {
        room(BerWriter::kHeaderRoom);
        p_ = BerWriter::put_header(p_, tag, this->mark() - mark);
    }

    void int32(int32_t v, uint8_t tag = BER_INTEGER);
    void uint32(uint32_t v, uint8_t tag);
    void uint64(uint64_t v, uint8_t tag = BER_COUNTER64);
    void octets(const void* data, size_t len, uint8_t tag = BER_OCTET_STRING);
    void null(uint8_t tag = BER_NULL);
    // OID of n sub-identifiers; fails the writer when not BerWriter::oid_codable().
    void oid(const uint32_t* subs, size_t n);
    void raw(const void* data, size_t len);

    // The bytes written into out; returns their count.
    size_t finish(std::string& out);

private:
    // At least n free bytes in front of the cursor.
    void room(size_t n)
    {
        if ((size_t)(p_ - begin_) < n)
            grow(n);
    }
    void grow(size_t n);
    template <typename U>
    void unsigned_tlv(U v, uint8_t tag);
    uint8_t* begin_;
    uint8_t* end_;
    uint8_t* p_;
    uint8_t* heap_ = nullptr;
    bool secret_;
    bool ok_ = true;
    uint8_t local_[kLocal];
};
