// BER codec of the SNMP library: the cursor reader and the writer.
#include "snmp/ber.h"

#include <cstring>

#include "snmp/snmperrors.h"

bool BerReader::read_int32(int32_t& v, uint8_t tag)
{
    size_t len;
    if (!expect(tag, len))
        return false;
    if (len == 0 || len > 4) {
        fail(SNMP_CLASS_ASN1_INTEGER);
        return false;
    }
    uint32_t u = (p_[0] & 0x80) ? 0xFFFFFFFFu : 0;
    for (size_t i = 0; i < len; i++)
        u = (u << 8) | p_[i];
    p_ += len;
    v = (int32_t)u;
    return true;
}

// Unsigned value of at most bytes content bytes, one more when that one is a leading zero.
static bool read_unsigned(const uint8_t* p, size_t len, size_t bytes, uint64_t& v)
{
    if (len == 0)
        return false;
    if (len == bytes + 1 && p[0] == 0) {
        p++;
        len--;
    }
    if (len > bytes)
        return false;
    uint64_t u = 0;
    for (size_t i = 0; i < len; i++)
        u = (u << 8) | p[i];
    v = u;
    return true;
}

bool BerReader::read_uint32(uint32_t& v, uint8_t tag)
{
    size_t len;
    if (!expect(tag, len))
        return false;
    uint64_t u;
    if (!read_unsigned(p_, len, 4, u)) {
        fail(SNMP_CLASS_ASN1_INTEGER);
        return false;
    }
    p_ += len;
    v = (uint32_t)u;
    return true;
}

bool BerReader::read_uint64(uint64_t& v, uint8_t tag)
{
    size_t len;
    if (!expect(tag, len))
        return false;
    uint64_t u;
    if (!read_unsigned(p_, len, 8, u)) {
        fail(SNMP_CLASS_ASN1_INTEGER);
        return false;
    }
    p_ += len;
    v = u;
    return true;
}

bool BerReader::read_octets(const uint8_t*& data, size_t& len, uint8_t tag)
{
    size_t n;
    if (!expect(tag, n))
        return false;
    data = p_;
    len = n;
    p_ += n;
    return true;
}

bool BerReader::read_octets(std::string& v, uint8_t tag)
{
    const uint8_t* d;
    size_t n;
    if (!read_octets(d, n, tag))
        return false;
    v.assign((const char*)d, n);
    return true;
}

bool BerReader::read_null(uint8_t tag)
{
    size_t len;
    if (!expect(tag, len))
        return false;
    if (len != 0) {
        fail(SNMP_CLASS_ASN1_LENGTH);
        return false;
    }
    return true;
}

// One sub-identifier of two or more bytes, its first byte b already read; p moves past it.
// False when it is not minimal, ends before end or exceeds 32 bits.
static bool read_long_sub(uint8_t b, const uint8_t*& p, const uint8_t* end, uint32_t& v)
{
    if (b == 0x80)    // a sub-identifier is coded in the fewest bytes
        return false;
    uint32_t u = b & 0x7F;
    for (;;) {
        if (p == end || (u >> 25) != 0)
            return false;
        b = *p++;
        u = (u << 7) | (b & 0x7F);
        if (!(b & 0x80))
            break;
    }
    v = u;
    return true;
}

int BerReader::decode_oid(const uint8_t* data, size_t len, uint32_t* subs, size_t max, size_t& n)
{
    if (len == 0 || max < 2)
        return SNMP_CLASS_ASN1_OID;
    const uint8_t* p = data;
    const uint8_t* end = data + len;
    uint32_t v = *p++;
    if (v >= 0x80 && !read_long_sub((uint8_t)v, p, end, v))
        return SNMP_CLASS_ASN1_OID;
    uint32_t first = v < 40 ? 0 : v < 80 ? 1 : 2;
    subs[0] = first;
    subs[1] = v - first * 40;
    uint32_t* out = subs + 2;
    uint32_t* out_end = subs + max;
    while (p != end) {
        if (out == out_end)
            return SNMP_CLASS_ASN1_OID;
        uint8_t b = *p++;
        if (b < 0x80) {   // the common case: one byte
            *out++ = b;
        } else {
            if (!read_long_sub(b, p, end, v))
                return SNMP_CLASS_ASN1_OID;
            *out++ = v;
        }
    }
    n = (size_t)(out - subs);
    return 0;
}

bool BerReader::read_oid(uint32_t* subs, size_t max, size_t& n)
{
    size_t len;
    if (!expect(BER_OID, len))
        return false;
    int rc = decode_oid(p_, len, subs, max, n);
    if (rc) {
        fail(rc);
        return false;
    }
    p_ += len;
    return true;
}

// The encoders below write back to front: each takes the end of its room and returns the
// first byte it wrote.

// Content bytes of a signed value, without the leading bytes that only repeat the sign.
static inline uint8_t* put_int32(uint8_t* p, int32_t v)
{
    for (;;) {
        uint8_t b = (uint8_t)v;
        *--p = b;
        v >>= 8;   // arithmetic: the sign stays
        if ((v == 0 && !(b & 0x80)) || (v == -1 && (b & 0x80)))
            return p;
    }
}

// Content bytes of an unsigned value, with one zero byte in front of a set top bit. Apart
// for 32 bits, as 64-bit shifts cost more on a 32-bit processor.
template <typename U>
static inline uint8_t* put_unsigned(uint8_t* p, U v)
{
    uint8_t b;
    do {
        b = (uint8_t)v;
        *--p = b;
        v >>= 8;
    } while (v);
    if (b & 0x80)
        *--p = 0;
    return p;
}

static size_t sub_size(uint32_t v)
{
    size_t n = 1;
    while (v >>= 7)
        n++;
    return n;
}

// Base-128 digits of one sub-identifier.
static inline uint8_t* put_sub(uint8_t* p, uint32_t v)
{
    *--p = (uint8_t)(v & 0x7F);
    while (v >>= 7)
        *--p = (uint8_t)(0x80 | (v & 0x7F));
    return p;
}

// The whole OID TLV in front of p, null when it cannot be coded. Needs kOidRoom bytes.
enum : size_t { kOidRoom = 4 + SNMP_MAX_OID_LEN * 5 };
static uint8_t* put_oid(uint8_t* p, const uint32_t* subs, size_t n)
{
    uint32_t first;
    if (n > SNMP_MAX_OID_LEN || !BerWriter::first_sub(subs, n, first))
        return nullptr;
    uint8_t* end = p;
    for (const uint32_t* s = subs + n; s-- > subs + 2;) {
        uint32_t v = *s;
        if (v < 0x80)   // the common case: one byte
            *--p = (uint8_t)v;
        else
            p = put_sub(p, v);
    }
    p = put_sub(p, first);
    return BerWriter::put_header(p, BER_OID, (size_t)(end - p));   // at most 640 content bytes
}

size_t BerWriter::oid_content_size(const uint32_t* subs, size_t n)
{
    uint32_t first;
    if (!BerWriter::first_sub(subs, n, first))
        return 0;
    size_t total = sub_size(first);
    for (size_t i = 2; i < n; i++)
        total += sub_size(subs[i]);
    return total;
}

size_t BerWriter::begin(uint8_t tag)
{
    out_.push_back((char)tag);
    out_.push_back(0);
    return out_.size() - 1;
}

void BerWriter::end(size_t mark)
{
    size_t len = out_.size() - mark - 1;
    uint8_t tmp[kHeaderRoom];
    uint8_t* h = BerWriter::put_header(tmp + sizeof tmp, 0, len) + 1;   // without the tag, already written
    out_[mark] = (char)*h;
    if (len >= 0x80)
        out_.insert(mark + 1, (const char*)h + 1, (size_t)(tmp + sizeof tmp - h - 1));
}

void BerWriter::header(uint8_t tag, size_t len)
{
    uint8_t tmp[kHeaderRoom];
    uint8_t* h = BerWriter::put_header(tmp + sizeof tmp, tag, len);
    out_.append((const char*)h, (size_t)(tmp + sizeof tmp - h));
}

void BerWriter::int32(int32_t v, uint8_t tag)
{
    uint8_t tmp[8];
    uint8_t* e = tmp + sizeof tmp;
    uint8_t* h = put_int32(e, v);
    h = BerWriter::put_header(h, tag, (size_t)(e - h));
    out_.append((const char*)h, (size_t)(e - h));
}

void BerWriter::uint64(uint64_t v, uint8_t tag)
{
    uint8_t tmp[12];
    uint8_t* e = tmp + sizeof tmp;
    uint8_t* h = put_unsigned(e, v);
    h = BerWriter::put_header(h, tag, (size_t)(e - h));
    out_.append((const char*)h, (size_t)(e - h));
}

void BerWriter::uint32(uint32_t v, uint8_t tag)
{
    uint64(v, tag);
}

void BerWriter::octets(const void* data, size_t len, uint8_t tag)
{
    header(tag, len);
    out_.append((const char*)data, len);
}

void BerWriter::null(uint8_t tag)
{
    header(tag, 0);
}

void BerWriter::oid(const uint32_t* subs, size_t n)
{
    uint8_t tmp[kOidRoom];
    uint8_t* e = tmp + sizeof tmp;
    uint8_t* h = put_oid(e, subs, n);
    if (!h) {
        ok_ = false;
        return;
    }
    out_.append((const char*)h, (size_t)(e - h));
}

// N bytes through a local copy; a fixed size compiles to plain moves.
template <size_t N>
static inline void copy_block(uint8_t* d, const uint8_t* s)
{
    uint8_t t[N];
    memcpy(t, s, N);
    memcpy(d, t, N);
}

// n bytes that do not overlap. Up to 32 of them in two blocks that may overlap each other: under
// Wine a call of the C library's memcpy costs more than such a copy.
static inline void copy_bytes(uint8_t* d, const uint8_t* s, size_t n)
{
    if (n > 32) {
        memcpy(d, s, n);
    } else if (n >= 16) {
        copy_block<16>(d, s);
        copy_block<16>(d + n - 16, s + n - 16);
    } else if (n >= 8) {
        copy_block<8>(d, s);
        copy_block<8>(d + n - 8, s + n - 8);
    } else if (n >= 4) {
        copy_block<4>(d, s);
        copy_block<4>(d + n - 4, s + n - 4);
    } else if (n >= 2) {
        copy_block<2>(d, s);
        copy_block<2>(d + n - 2, s + n - 2);
    } else if (n) {
        *d = *s;
    }
}

// memset through a pointer the compiler cannot see through, so that clearing bytes about
// to be freed is not dropped.
static void* (*volatile const clear_bytes)(void*, int, size_t) = memset;

BerBackWriter::BerBackWriter(size_t size_hint, bool secret)
    : begin_(local_), end_(local_ + kLocal), p_(end_), secret_(secret)
{
    if (size_hint > kLocal)
        grow(size_hint);
}

BerBackWriter::~BerBackWriter()
{
    if (secret_)
        clear_bytes(p_, 0, mark());
    delete[] heap_;
}

void BerBackWriter::grow(size_t n)
{
    size_t used = mark();
    size_t size = 2 * (size_t)(end_ - begin_);
    if (size < used + n + 64)
        size = used + n + 64;
    uint8_t* block = new uint8_t[size];
    memcpy(block + size - used, p_, used);
    if (secret_)
        clear_bytes(p_, 0, used);
    delete[] heap_;
    heap_ = block;
    begin_ = block;
    end_ = block + size;
    p_ = end_ - used;
}

void BerBackWriter::int32(int32_t v, uint8_t tag)
{
    room(8);
    uint8_t* c = put_int32(p_, v);
    p_ = BerWriter::put_header(c, tag, (size_t)(p_ - c));
}

template <typename U>
void BerBackWriter::unsigned_tlv(U v, uint8_t tag)
{
    room(12);
    uint8_t* c = put_unsigned(p_, v);
    p_ = BerWriter::put_header(c, tag, (size_t)(p_ - c));
}

void BerBackWriter::uint32(uint32_t v, uint8_t tag)
{
    unsigned_tlv(v, tag);
}

void BerBackWriter::uint64(uint64_t v, uint8_t tag)
{
    unsigned_tlv(v, tag);
}

void BerBackWriter::raw(const void* data, size_t len)
{
    room(len);
    p_ -= len;
    if (len)
        memcpy(p_, data, len);
}

void BerBackWriter::octets(const void* data, size_t len, uint8_t tag)
{
    room(len + BerWriter::kHeaderRoom);
    uint8_t* c = p_ - len;
    copy_bytes(c, (const uint8_t*)data, len);
    p_ = BerWriter::put_header(c, tag, len);
}

void BerBackWriter::null(uint8_t tag)
{
    room(2);
    *--p_ = 0;
    *--p_ = tag;
}

void BerBackWriter::oid(const uint32_t* subs, size_t n)
{
    room(kOidRoom);
    uint8_t* h = put_oid(p_, subs, n);
    if (!h) {
        ok_ = false;
        return;
    }
    p_ = h;
}

size_t BerBackWriter::finish(std::string& out)
{
    out.assign((const char*)p_, mark());
    return out.size();
}
