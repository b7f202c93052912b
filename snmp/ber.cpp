// BER codec of the SNMP library: the cursor reader and the writer.
#include "snmp/ber.h"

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

// One sub-identifier at data[i]; false when it is not minimal, ends early or exceeds 32 bits.
static inline bool read_sub(const uint8_t* data, size_t len, size_t& i, uint32_t& v)
{
    uint8_t b = data[i++];
    if (b < 0x80) {   // the common case: one byte
        v = b;
        return true;
    }
    if (b == 0x80)    // a sub-identifier is coded in the fewest bytes
        return false;
    uint32_t u = b & 0x7F;
    for (;;) {
        if (i == len || (u >> 25) != 0)
            return false;
        b = data[i++];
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
    size_t i = 0;
    uint32_t v;
    if (!read_sub(data, len, i, v))
        return SNMP_CLASS_ASN1_OID;
    uint32_t first = v < 40 ? 0 : v < 80 ? 1 : 2;
    subs[0] = first;
    subs[1] = v - first * 40;
    size_t count = 2;
    while (i < len) {
        if (count == max || !read_sub(data, len, i, v))
            return SNMP_CLASS_ASN1_OID;
        subs[count++] = v;
    }
    n = count;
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

size_t BerWriter::begin(uint8_t tag)
{
    out_.push_back((char)tag);
    out_.push_back(0);
    return out_.size() - 1;
}

void BerWriter::end(size_t mark)
{
    size_t len = out_.size() - mark - 1;
    if (len < 0x80) {
        out_[mark] = (char)len;
        return;
    }
    char tmp[9];
    size_t n = 0;
    for (size_t v = len; v; v >>= 8)
        n++;
    tmp[0] = (char)(0x80 | n);
    for (size_t i = 0; i < n; i++)
        tmp[1 + i] = (char)(len >> (8 * (n - 1 - i)));
    out_[mark] = tmp[0];
    out_.insert(mark + 1, tmp + 1, n);
}

void BerWriter::header(uint8_t tag, size_t len)
{
    char tmp[10];
    size_t k = 0;
    tmp[k++] = (char)tag;
    if (len < 0x80) {
        tmp[k++] = (char)len;
    } else {
        size_t n = 0;
        for (size_t v = len; v; v >>= 8)
            n++;
        tmp[k++] = (char)(0x80 | n);
        for (size_t i = 0; i < n; i++)
            tmp[k++] = (char)(len >> (8 * (n - 1 - i)));
    }
    out_.append(tmp, k);
}

void BerWriter::int32(int32_t v, uint8_t tag)
{
    uint8_t b[4];
    for (int i = 0; i < 4; i++)
        b[i] = (uint8_t)((uint32_t)v >> (24 - 8 * i));
    size_t skip = 0;   // drop leading bytes that only repeat the sign
    while (skip < 3 && ((b[skip] == 0 && !(b[skip + 1] & 0x80)) || (b[skip] == 0xFF && (b[skip + 1] & 0x80))))
        skip++;
    header(tag, 4 - skip);
    out_.append((const char*)b + skip, 4 - skip);
}

void BerWriter::uint64(uint64_t v, uint8_t tag)
{
    uint8_t b[9];
    b[0] = 0;
    for (int i = 0; i < 8; i++)
        b[1 + i] = (uint8_t)(v >> (56 - 8 * i));
    size_t skip = 0;   // keep one zero byte in front of a set top bit
    while (skip < 8 && b[skip] == 0 && !(b[skip + 1] & 0x80))
        skip++;
    header(tag, 9 - skip);
    out_.append((const char*)b + skip, 9 - skip);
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

static size_t sub_size(uint32_t v)
{
    size_t n = 1;
    while (v >>= 7)
        n++;
    return n;
}

// The first coded sub-identifier, or false when the first two arcs cannot be coded.
static bool first_sub(const uint32_t* subs, size_t n, uint32_t& v)
{
    if (n < 1 || subs[0] > 2)
        return false;
    uint32_t second = n > 1 ? subs[1] : 0;
    if (subs[0] < 2 && second >= 40)
        return false;
    if (second > 0xFFFFFFFFu - 80)
        return false;
    v = subs[0] * 40 + second;
    return true;
}

size_t BerWriter::oid_content_size(const uint32_t* subs, size_t n)
{
    uint32_t first;
    if (!first_sub(subs, n, first))
        return 0;
    size_t total = sub_size(first);
    for (size_t i = 2; i < n; i++)
        total += sub_size(subs[i]);
    return total;
}

bool BerWriter::oid_codable(const uint32_t* subs, size_t n)
{
    uint32_t first;
    return n <= SNMP_MAX_OID_LEN && first_sub(subs, n, first);
}

// Base-128 digits of one sub-identifier at q; returns the end.
static uint8_t* put_sub(uint8_t* q, uint32_t v)
{
    if (v < 0x80) {
        *q++ = (uint8_t)v;
        return q;
    }
    size_t k = sub_size(v);
    for (size_t j = 0; j < k; j++)
        *q++ = (uint8_t)(((v >> (7 * (k - 1 - j))) & 0x7F) | (j + 1 < k ? 0x80 : 0));
    return q;
}

// One pass: the contents go to a local buffer behind room for the header, then the whole
// TLV is appended at once.
void BerWriter::oid(const uint32_t* subs, size_t n)
{
    uint32_t first;
    if (n > SNMP_MAX_OID_LEN || !first_sub(subs, n, first)) {
        ok_ = false;
        return;
    }
    uint8_t tmp[4 + SNMP_MAX_OID_LEN * 5];
    uint8_t* body = tmp + 4;
    uint8_t* q = put_sub(body, first);
    for (size_t i = 2; i < n; i++)
        q = put_sub(q, subs[i]);
    size_t len = (size_t)(q - body);   // at most 640
    uint8_t* h = body;
    *--h = (uint8_t)len;
    if (len >= 0x100) {
        *--h = (uint8_t)(len >> 8);
        *--h = 0x82;
    } else if (len >= 0x80) {
        *--h = 0x81;
    }
    *--h = BER_OID;
    out_.append((const char*)h, (size_t)(q - h));
}
