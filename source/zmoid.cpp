// Coded OIDs: BER sub-identifiers, dotted texts, indexes and comparisons.
#include "source/zmoid.h"

#include <cstdio>
#include <cstring>
#include "util/utrace.h"

// Converts OIDs between dotted texts, arrays of arcs and coded bytes, and appends, replaces and
// compares the index bytes behind a table column. The encoders fill a local buffer and copy it
// only on success, so a text or arc list that does not fit leaves the OID unchanged. Coding a text
// or an arc list resets fixedLength to 0, so a caller must set it again before the GetNext index
// functions accept the OID. BuildVarObjID splits off a variable name first and hands the rest to
// OidFromString.
UTIL_TRACE_MODULE("zmoid.cpp", "Skyra")

VarValue* ObjOidVoidValue()
{
    // One object with static storage, so OIDs can hold the pointer without owning or freeing it.
    static VarValue s_void;
    return &s_void;
}

// The value pointer is overwritten without freeing what it pointed at, so a value of its own must
// be released or kept elsewhere first.
void ObjOidInit(ObjOid* oid)
{
    std::memset(oid->ber, 0, sizeof(oid->ber));
    oid->fixedLength = 0;
    oid->length = 0;
    oid->getNext = 0;
    oid->value = ObjOidVoidValue();
    oid->varName[0] = 0;
    oid->savedLength = 0;
}

int BerEncodeSubId(uint32_t value, uint8_t* out)
{
    uint8_t tmp[5];
    int n = 0;
    // The loop runs at least once so that 0 still yields one byte. Groups of 7 bits come out
    // lowest first: 300 gives 0x2C, then 0x02.
    do {
        tmp[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value);
    // Reverses the groups and sets the high bit on every byte but the last, which is how the
    // decoder finds the end: 300 becomes 82 2C.
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(tmp[n - 1 - i] | (i < n - 1 ? 0x80 : 0));
    return n;
}

// Bytes that value takes when coded.
static int BerSubIdSize(uint32_t value)
{
    int n = 1;
    while (value >>= 7)
        ++n;
    return n;
}

int BerEncodeString(const char* text, uint8_t* out, int size)
{
    if (!text || !*text)
        return 0;
    size_t len = std::strlen(text);
    if (len > 0xFFFFFFFFu)
        return 0;
    // The whole size is added up before anything is written, so out stays untouched when the text
    // does not fit. "ab" needs 3 bytes (02 61 62), and a character above 127 needs two.
    int need = BerSubIdSize(static_cast<uint32_t>(len));
    for (size_t i = 0; i < len; ++i)
        need += BerSubIdSize(static_cast<unsigned char>(text[i]));
    if (need > size)
        return 0;
    int n = BerEncodeSubId(static_cast<uint32_t>(len), out);
    // The cast to unsigned char keeps a character above 127 in the range 128 to 255. A
    // sign-extended value would take five bytes and break the size computed above.
    for (size_t i = 0; i < len; ++i)
        n += BerEncodeSubId(static_cast<unsigned char>(text[i]), out + n);
    return n;
}

int BerDecodeSubId(const uint8_t* bytes, int length, uint32_t* value)
{
    uint32_t v = 0;
    // 32 bits never need more than five groups of 7. Input that ends before a byte with a clear
    // high bit falls out of the loop and returns 0.
    for (int i = 0; i < length && i < 5; ++i) {
        // Tested before the shift, because the top 7 bits would be lost by it. 8F FF FF FF 7F
        // still decodes to 0xFFFFFFFF, while 90 80 80 80 00 is refused at its fifth byte.
        if (v > (0xFFFFFFFFu >> 7))
            return 0;
        v = (v << 7) | (bytes[i] & 0x7F);
        if (!(bytes[i] & 0x80)) {
            *value = v;
            return i + 1;
        }
    }
    return 0;
}

// Kind of an arc: 1 all digits (value set), 0 anything else, -1 digits beyond 32 bits.
static int DecimalArc(const char* s, size_t len, uint32_t* value)
{
    if (!len)
        return 0;
    uint64_t v = 0;
    bool over = false;
    for (size_t i = 0; i < len; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return 0;
        v = v * 10 + static_cast<unsigned>(s[i] - '0');
        // Resetting v keeps a long run of digits from wrapping 64 bits. The scan goes on because a
        // later non-digit still changes the kind: "4294967296" gives -1, "4294967296a" gives 0.
        if (v > 0xFFFFFFFFu) {
            over = true;
            v = 0;
        }
    }
    if (over)
        return -1;
    *value = static_cast<uint32_t>(v);
    return 1;
}

// Leading digits of an arc (0 without any), for the first two arcs.
static uint64_t LeadingNumber(const char* s, size_t len)
{
    uint64_t v = 0;
    for (size_t i = 0; i < len && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + static_cast<unsigned>(s[i] - '0');
        // Stops at 2^32, which is enough to fail the caller's 32-bit check even after multiplying
        // by 40, without overflowing 64 bits.
        if (v > 0xFFFFFFFFu)
            return 0x100000000ull;
    }
    return v;
}

// Appends one sub-identifier to buf; false when it does not fit.
static bool PutSubId(uint8_t* buf, int* n, uint32_t value)
{
    // The size is checked before writing, so a refused value changes neither buf nor n.
    if (*n + BerSubIdSize(value) > OBJ_OID_MAX)
        return false;
    *n += BerEncodeSubId(value, buf + *n);
    return true;
}

int OidFromString(const char* text, ObjOid* oid)
{
    if (!text || !oid)
        return 0;
    uint8_t buf[OBJ_OID_MAX];
    int n = 0;
    const char* p = text;
    uint64_t first = 0;
    int arc = 0;
    bool ok = true;
    while (ok && *p) {
        const char* end = std::strchr(p, '.');
        size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (arc == 0) {
            first = LeadingNumber(p, len);
        } else if (arc == 1) {
            uint64_t v = first * 40 + LeadingNumber(p, len);
            ok = v <= 0xFFFFFFFFu && PutSubId(buf, &n, static_cast<uint32_t>(v));
        } else {
            uint32_t v = 0;
            int arcKind = DecimalArc(p, len, &v);
            if (arcKind < 0) {
                // A number beyond 32 bits fails the whole text instead of being coded as
                // characters.
                ok = false;
            } else if (arcKind > 0) {
                ok = PutSubId(buf, &n, v);
            } else {
                // An arc that is not a pure number is coded character by character without a
                // length in front: "1.3.ab" becomes 2B 61 62. An empty arc, as in "1.3..6", adds
                // nothing.
                for (size_t i = 0; ok && i < len; ++i)
                    ok = PutSubId(buf, &n, static_cast<unsigned char>(p[i]));
            }
        }
        ++arc;
        // After a trailing point p stands on the terminator and the loop ends, so "1.3." codes
        // like "1.3".
        p = end ? end + 1 : p + len;
    }
    // A lone first arc was never written in the loop. It is coded as if the second were 0, so "1"
    // becomes the byte 28 (40).
    if (ok && arc == 1) {
        uint64_t v = first * 40;
        ok = v <= 0xFFFFFFFFu && PutSubId(buf, &n, static_cast<uint32_t>(v));
    }
    if (!ok) {
        XTRACE("OidFromString", "OID does not fit: %.200s", text);
        return 0;
    }
    // Reached for an empty text too: the length is then set to 0 and 0 is returned, the same
    // result as for a failure, but here the OID has changed.
    std::memcpy(oid->ber, buf, static_cast<size_t>(n));
    oid->length = n;
    oid->fixedLength = 0;
    return n;
}

bool ObjOidFromSubIds(const uint32_t* ids, size_t count, ObjOid* oid)
{
    if (!ids || !oid || count < 2)
        return false;
    // Widened to 64 bits before multiplying, so that a large arc cannot wrap around and pass the
    // 32-bit check below.
    uint64_t first = static_cast<uint64_t>(ids[0]) * 40 + ids[1];
    uint8_t buf[OBJ_OID_MAX];
    int n = 0;
    bool ok = ids[0] <= 2 && first <= 0xFFFFFFFFu && PutSubId(buf, &n, static_cast<uint32_t>(first));
    for (size_t i = 2; ok && i < count; ++i)
        ok = PutSubId(buf, &n, ids[i]);
    if (!ok) {
        XTRACE("ObjOidFromSubIds", "OID of %u sub-identifiers does not fit", static_cast<unsigned>(count));
        return false;
    }
    std::memcpy(oid->ber, buf, static_cast<size_t>(n));
    oid->length = n;
    oid->fixedLength = 0;
    return true;
}

size_t ObjOidToSubIds(const ObjOid* oid, uint32_t* ids, size_t max)
{
    if (!oid || !ids || oid->length <= 0 || oid->length > OBJ_OID_MAX)
        return 0;
    size_t count = 0;
    int i = 0;
    while (i < oid->length) {
        uint32_t v;
        int used = BerDecodeSubId(oid->ber + i, oid->length - i, &v);
        if (!used)
            return 0;
        if (i == 0) {
            // Room is checked before each write, and the first sub-identifier needs two places.
            // When 0 is returned later on, ids may already hold some arcs.
            if (max < 2)
                return 0;
            // Only root arc 2 can have a second arc above 39, so everything from 80 up belongs to
            // it: 43 splits into 1.3, 120 into 2.40.
            uint32_t a = v < 80 ? v / 40 : 2;
            ids[count++] = a;
            ids[count++] = v - 40 * a;
        } else {
            if (count >= max)
                return 0;
            ids[count++] = v;
        }
        i += used;
    }
    return count;
}

int OidToString(const uint8_t* ber, int length, char* text, size_t size)
{
    if (!text || !size)
        return 0;
    text[0] = 0;
    if (!ber || length <= 0)
        return 0;
    size_t pos = 0;
    int i = 0;
    bool first = true;
    while (i < length) {
        uint32_t v;
        int used = BerDecodeSubId(ber + i, length - i, &v);
        if (!used) {
            text[0] = 0;
            return 0;
        }
        i += used;
        int w = first ? std::snprintf(text + pos, size - pos, "%u.%u", v / 40, v % 40)
                      : std::snprintf(text + pos, size - pos, ".%u", v);
        // snprintf returns the length it wanted to write, so a value reaching the remaining room
        // means a cut text. The text is emptied rather than left as a shorter OID that looks
        // valid.
        if (w < 0 || static_cast<size_t>(w) >= size - pos) {
            text[0] = 0;
            return 0;
        }
        pos += static_cast<size_t>(w);
        first = false;
    }
    return static_cast<int>(pos);
}

int xSnmpOidToText(const ObjOid* oid, char* text, size_t size)
{
    if (!text || !size)
        return 0;
    text[0] = 0;
    if (!oid || oid->length <= 0)
        return 0;
    return OidToString(oid->ber, oid->length, text, size);
}

int xSnmpOidGetStrIndex(const ObjOid* oid, int position, char* text, size_t size)
{
    if (!text || !size)
        return 0;
    text[0] = 0;
    if (!oid || position < 0 || position >= oid->length || oid->length > OBJ_OID_MAX)
        return 0;
    const uint8_t* p = oid->ber + position;
    int count = oid->length - position;
    // The bytes 03 61 62 63 give "abc" with count 3. A single 00, the form of an empty text index,
    // gives the empty text.
    if (p[0] == count - 1) {
        ++p;
        --count;
    }
    // One character is kept for the terminator, and the returned count is that of the cut text.
    if (static_cast<size_t>(count) >= size)
        count = static_cast<int>(size - 1);
    std::memcpy(text, p, static_cast<size_t>(count));
    text[count] = 0;
    return count;
}

bool xSnmpOidAppendIndex(ObjOid* oid, const VarValue& value)
{
    if (!oid || oid->length < 0 || oid->length > OBJ_OID_MAX)
        return false;
    // The index is written behind the used bytes and counts only once the length grows at the end,
    // so a failure leaves the OID's contents as they were.
    uint8_t* out = oid->ber + oid->length;
    int room = OBJ_OID_MAX - oid->length;
    int n = 0;
    switch (value.type) {
    case VAR_UINT32:
        if (BerSubIdSize(value.u.num) > room)
            break;
        n = BerEncodeSubId(value.u.num, out);
        break;
    case VAR_STRING:
        n = BerEncodeString(value.u.str, out, room);
        // BerEncodeString returns 0 both for an empty text and for one that does not fit. A
        // non-empty text here means the second case, and n staying 0 leads to the trace below.
        if (!n && value.u.str && *value.u.str)
            break;
        if (!n) {
            // the empty text is its length 0 alone
            if (room < 1)
                break;
            out[0] = 0;
            n = 1;
        }
        break;
    case VAR_OCTETS:
        if (!value.u.octets)
            return false;
        if (value.u.octets->length > static_cast<uint32_t>(room))
            break;
        if (value.u.octets->length)
            std::memcpy(out, value.u.octets->bytes, value.u.octets->length);
        n = static_cast<int>(value.u.octets->length);
        // An index without bytes succeeds and changes nothing. It must return here, because n = 0
        // counts as a failure below.
        if (!n)
            return true;
        break;
    default:
        return false;
    }
    if (!n) {
        XTRACE("xSnmpOidAppendIndex", "Index does not fit into the OID (%d bytes)", oid->length);
        return false;
    }
    oid->length += n;
    // For a table column the appended index becomes part of the fixed part. With both lengths at
    // 10, the number 300 takes two bytes and moves both to 12.
    if (oid->fixedLength)
        oid->fixedLength += n;
    return true;
}

void xSnmpOidCopy(ObjOid* target, const ObjOid* source, bool fixedOnly)
{
    if (!target || !source)
        return;
    // A fixed-only copy of a plain object gives an empty target, as its fixed length is 0. The
    // target keeps its own value pointer, variable name, getNext and savedLength.
    int n = fixedOnly ? source->fixedLength : source->length;
    if (n < 0)
        n = 0;
    if (n > OBJ_OID_MAX)
        n = OBJ_OID_MAX;
    std::memmove(target->ber, source->ber, static_cast<size_t>(n));
    target->length = n;
    target->fixedLength = source->fixedLength;
}

// Length clipped to the buffer, so damaged records are never read past their end.
static int SafeLen(int n)
{
    return n < 0 ? 0 : (n > OBJ_OID_MAX ? OBJ_OID_MAX : n);
}

bool xSnmpOidEqual(const ObjOid* a, const ObjOid* b, bool fixedOnly)
{
    if (!a || !b)
        return false;
    if (!fixedOnly) {
        return a->length == b->length &&
               std::memcmp(a->ber, b->ber, static_cast<size_t>(SafeLen(a->length))) == 0;
    }
    // When one side is a plain object, the other's fixed length decides how much is compared: with
    // 0 and 10, the first 10 bytes of both must match.
    if (a->fixedLength == 0 || b->fixedLength == 0) {
        int n = a->fixedLength > b->fixedLength ? a->fixedLength : b->fixedLength;
        n = SafeLen(n);
        // bytes beyond a shorter OID's length cannot be equal to anything
        if (n > a->length || n > b->length)
            return false;
        return std::memcmp(a->ber, b->ber, static_cast<size_t>(n)) == 0;
    }
    return a->fixedLength == b->fixedLength &&
           std::memcmp(a->ber, b->ber, static_cast<size_t>(SafeLen(a->fixedLength))) == 0;
}

// Three-way comparison of two byte runs, then their lengths.
static int CompareBytes(const uint8_t* a, int la, const uint8_t* b, int lb)
{
    // Bytes are compared unsigned, and when one run is the beginning of the other, the shorter
    // sorts first.
    int n = la < lb ? la : lb;
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

// Both pointers are read without a null test, unlike in xSnmpOidEqual, so callers must pass two
// valid OIDs.
int xSnmpOidCompare(const ObjOid* a, const ObjOid* b)
{
    return CompareBytes(a->ber, SafeLen(a->length), b->ber, SafeLen(b->length));
}

bool xSnmpGetNextIndexSet(ObjOid* oid, const uint8_t* raw, int length)
{
    if (!oid || oid->fixedLength == 0) {
        XTRACE("xSnmpGetNextIndexSet", "Assumption: OID is GetNext requested!");
        return false;
    }
    if (length < 0 || oid->fixedLength < 0 || oid->fixedLength + length > OBJ_OID_MAX) {
        XTRACE("xSnmpGetNextIndexSet", "Index does not fit into the OID (%d + %d bytes)",
               oid->fixedLength, length);
        return false;
    }
    // memmove allows raw to point into this OID's own bytes. With length 0 raw is not read and may
    // be null.
    if (length)
        std::memmove(oid->ber + oid->fixedLength, raw, static_cast<size_t>(length));
    // Whatever remains of a longer old index is cut off: fixed length 10 with a new index of 2
    // bytes gives 12, even if the length was 14.
    oid->length = oid->fixedLength + length;
    return true;
}

// The unusable cases return 0, which is also the result for equal indexes, so only the trace tells
// them apart.
int xSnmpGetNextIndexComp(const ObjOid* a, const ObjOid* b, int flag)
{
    char ta[OBJ_OID_TEXT_MAX], tb[OBJ_OID_TEXT_MAX];
    if (!a && !b) {
        XTRACE("xSnmpGetNextIndexComp", "Missing OIDs!");
        return 0;
    }
    if (!a) {
        xSnmpOidToText(b, tb, sizeof(tb));
        XTRACE("xSnmpGetNextIndexComp", "Missing 1. OID! 2.OID: %d:%s<<<<", b->length, tb);
        return 0;
    }
    if (!b) {
        xSnmpOidToText(a, ta, sizeof(ta));
        XTRACE("xSnmpGetNextIndexComp", "Missing 2. OID! 1.OID: %d:%s<<<<", a->length, ta);
        return 0;
    }
    if (a->fixedLength == 0 || b->fixedLength == 0) {
        xSnmpOidToText(a, ta, sizeof(ta));
        xSnmpOidToText(b, tb, sizeof(tb));
        XTRACE("xSnmpGetNextIndexComp",
               "Assumption: Both OIDs are GetNext requested! %d:%s<<<<  %d:%s<<<<",
               a->fixedLength, ta, b->fixedLength, tb);
        return 0;
    }
    // Only the fixed lengths are compared here. The fixed bytes themselves are not, so the caller
    // must make sure that both OIDs name the same table.
    if (a->fixedLength != b->fixedLength) {
        xSnmpOidToText(a, ta, sizeof(ta));
        xSnmpOidToText(b, tb, sizeof(tb));
        XTRACE("xSnmpGetNextIndexComp", "Assumption: Both OIDs are of the same table! %s<<<<  %s<<<<",
               ta, tb);
        return 0;
    }
    // For a text index the extra byte skips the coded length. "b" (01 62) against "aa" (02 61 61)
    // gives -1 with flag 1, but 1 with another flag, where 62 meets 61.
    int start = SafeLen(a->fixedLength + (flag != 1 ? 1 : 0));
    // An OID may end before the start position. Its index then counts as empty instead of getting
    // a negative length.
    int la = SafeLen(a->length) - start, lb = SafeLen(b->length) - start;
    return CompareBytes(a->ber + start, la < 0 ? 0 : la, b->ber + start, lb < 0 ? 0 : lb);
}

// Raw index bytes as dotted decimal, for traces.
static const char* RawText(const VarOctets* raw, char* buf, size_t size)
{
    size_t pos = 0;
    buf[0] = 0;
    // Five characters are the most one step needs: a point, three digits and the terminator. A
    // long index ends early in the trace, and pos never passes the buffer.
    for (uint32_t i = 0; raw && raw->bytes && i < raw->length && pos + 5 < size; ++i)
        pos += static_cast<size_t>(std::snprintf(buf + pos, size - pos, i ? ".%u" : "%u", raw->bytes[i]));
    return buf;
}

int xSnmpGetNextIndexCompRaw(const ObjOid* oid, const VarOctets* raw)
{
    char to[OBJ_OID_TEXT_MAX], tr[OBJ_OID_TEXT_MAX];
    if (!oid && !raw) {
        XTRACE("xSnmpGetNextIndexComp", "Missing OID and raw index!");
        return 0;
    }
    if (!oid) {
        XTRACE("xSnmpGetNextIndexComp", "Missing OID! Raw index: %s<<<<", RawText(raw, tr, sizeof(tr)));
        return 0;
    }
    if (!raw) {
        xSnmpOidToText(oid, to, sizeof(to));
        XTRACE("xSnmpGetNextIndexComp", "Missing raw index! OID: %d:%s<<<<", oid->length, to);
        return 0;
    }
    if (oid->fixedLength == 0) {
        xSnmpOidToText(oid, to, sizeof(to));
        XTRACE("xSnmpGetNextIndexComp", "Assumption: OID is GetNext requested! %d:%s<<<<  Raw index: %s<<<<",
               oid->fixedLength, to, RawText(raw, tr, sizeof(tr)));
        return 0;
    }
    int start = SafeLen(oid->fixedLength);
    int lo = SafeLen(oid->length) - start;
    // A raw index without bytes counts as empty, and the length is clipped to fit the signed type
    // that CompareBytes takes.
    int lr = raw->bytes ? static_cast<int>(raw->length > 0x7FFFFFFF ? 0x7FFFFFFF : raw->length) : 0;
    return CompareBytes(oid->ber + start, lo < 0 ? 0 : lo, raw->bytes, lr);
}

int BuildVarObjID(const char* text, ObjOid* oid)
{
    if (!text || !oid)
        return 0;
    const char* dollar = std::strchr(text, '$');
    size_t oidLen = std::strlen(text);
    const char* var = nullptr;
    if (dollar) {
        const char* point = nullptr;
        // Finds the last point before the first "$". "1.3.6.$x.y" splits into the OID "1.3.6" and
        // the name "$x.y", because points after the "$" stay in the name.
        for (const char* p = text; p < dollar; ++p) {
            if (*p == '.')
                point = p;
        }
        // Without such a point the whole text is the variable name and the OID part is empty.
        var = point ? point + 1 : text;
        oidLen = point ? static_cast<size_t>(point - text) : 0;
    }
    char buf[OBJ_OID_TEXT_MAX];
    if (oidLen >= sizeof(buf)) {
        XTRACE("BuildVarObjID", "OID does not fit: %.200s", text);
        return 0;
    }
    std::memcpy(buf, text, oidLen);
    buf[oidLen] = 0;
    // Set before the OID is coded, so the new name stays even if OidFromString then fails. Only
    // the return for an overlong text above leaves the old name in place.
    oid->varName[0] = 0;
    oid->savedLength = 0;
    if (var) {
        size_t vlen = std::strlen(var);
        if (vlen > OBJ_OID_VARNAME_MAX) {
            XTRACE("BuildVarObjID", "eVarDataLengthMax < %i, %s", static_cast<int>(vlen), var);
            vlen = OBJ_OID_VARNAME_MAX;
        }
        std::memcpy(oid->varName, var, vlen);
        oid->varName[vlen] = 0;
    }
    // A text that is only a variable still resets both lengths, so an earlier OID does not stay in
    // force. The 0 returned here is no failure.
    if (!buf[0]) {
        oid->length = 0;
        oid->fixedLength = 0;
        return 0;
    }
    return OidFromString(buf, oid);
}
