// BER reader and writer: integer, length and OID codings both ways, and the sticky error.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "snmp/ber.h"
#include "snmp/oid.h"
#include "snmp/snmperrors.h"
#include "tests/snmp/snmptest.h"

using snmptest::Hex;
using snmptest::ToHex;

namespace {

// Each row serves both directions: hex is the whole TLV, compared with the writer's output and
// then fed to the reader. It has to be lower case, as ToHex is compared with it as text.
struct IntCase {
    int32_t value;
    const char* hex;
};

TEST(BerInteger, EncodesMinimalAndDecodesBack)
{
    // The values sit on both sides of each change of size. 127 fits one byte, but 128 needs a
    // leading 00 because 80 alone would read as -128; in the same way -128 is 80 and -129 needs
    // ff7f.
    const IntCase cases[] = {
        {0, "020100"},           {1, "020101"},           {127, "02017f"},
        {128, "02020080"},       {255, "020200ff"},       {256, "02020100"},
        {-1, "0201ff"},          {-128, "020180"},        {-129, "0202ff7f"},
        {-32768, "02028000"},    {-32769, "0203ff7fff"},  {INT32_MAX, "02047fffffff"},
        {INT32_MIN, "020480000000"},
    };
    for (const IntCase& c : cases) {
        std::string out;
        BerWriter w(out);
        w.int32(c.value);
        EXPECT_EQ(ToHex(out), c.hex) << c.value;
        std::string in = Hex(c.hex);
        BerReader r((const uint8_t*)in.data(), in.size());
        // The start value is in no row, so a read that returned true without storing anything
        // would fail the comparison.
        int32_t v = 12345;
        EXPECT_TRUE(r.read_int32(v)) << c.hex;
        EXPECT_EQ(v, c.value);
        EXPECT_TRUE(r.at_end());
    }
}

TEST(BerInteger, RefusesEmptyAndOverLong)
{
    // The number of content bytes decides, not only the value: 02050000000001 is just 1 but has
    // five content bytes, more than an int32 can take. The third row is 4294967295, which is
    // positive and does not fit either.
    const char* bad[] = {"0200", "02050000000001", "020500ffffffff", "0209000000000000000001"};
    for (const char* hex : bad) {
        std::string in = Hex(hex);
        BerReader r((const uint8_t*)in.data(), in.size());
        int32_t v = 7;
        EXPECT_FALSE(r.read_int32(v)) << hex;
        // A refused read must leave the caller's variable as it was, so defaults set before the
        // read survive.
        EXPECT_EQ(v, 7);
        EXPECT_EQ(r.error(), SNMP_CLASS_ASN1_INTEGER) << hex;
    }
    // a non-minimal but fitting integer is accepted, as agents send them
    std::string in = Hex("0204000000ff");
    BerReader r((const uint8_t*)in.data(), in.size());
    int32_t v = 0;
    EXPECT_TRUE(r.read_int32(v));
    EXPECT_EQ(v, 255);
}

// The tag chooses the width. BER_COUNTER64 rows go through the 64-bit calls, while the others are
// cast to uint32_t before writing, so their value must fit 32 bits.
struct UnsignedCase {
    uint64_t value;
    uint8_t tag;
    const char* hex;
};

TEST(BerUnsigned, Counter32AndCounter64Extremes)
{
    // Unsigned values are coded as signed integers, so a set top bit costs one more byte:
    // 0x7FFFFFFF has four content bytes, and 0x80000000 becomes 00 80 00 00 00 with length 05. The
    // largest Counter64 takes nine for the same reason.
    const UnsignedCase cases[] = {
        {0, BER_COUNTER32, "410100"},
        {127, BER_GAUGE32, "42017f"},
        {128, BER_TIMETICKS, "43020080"},
        {0x7FFFFFFF, BER_COUNTER32, "41047fffffff"},
        {0x80000000u, BER_COUNTER32, "41050080000000"},
        {0xFFFFFFFFu, BER_GAUGE32, "420500ffffffff"},
        {0, BER_COUNTER64, "460100"},
        {0xFFFFFFFFull, BER_COUNTER64, "460500ffffffff"},
        {0x100000000ull, BER_COUNTER64, "46050100000000"},
        {0x7FFFFFFFFFFFFFFFull, BER_COUNTER64, "46087fffffffffffffff"},
        {0x8000000000000000ull, BER_COUNTER64, "4609008000000000000000"},
        {0xFFFFFFFFFFFFFFFFull, BER_COUNTER64, "460900ffffffffffffffff"},
    };
    for (const UnsignedCase& c : cases) {
        std::string out;
        BerWriter w(out);
        if (c.tag == BER_COUNTER64)
            w.uint64(c.value);
        else
            w.uint32((uint32_t)c.value, c.tag);
        EXPECT_EQ(ToHex(out), c.hex);
        std::string in = Hex(c.hex);
        BerReader r((const uint8_t*)in.data(), in.size());
        if (c.tag == BER_COUNTER64) {
            uint64_t v = 1;
            EXPECT_TRUE(r.read_uint64(v)) << c.hex;
            EXPECT_EQ(v, c.value);
        } else {
            uint32_t v = 1;
            EXPECT_TRUE(r.read_uint32(v, c.tag)) << c.hex;
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST(BerUnsigned, ReadsSignBitAsUnsignedButRefusesOverLong)
{
    // 4 bytes with the top bit set: a wrongly coded Counter32 that agents do send
    std::string in = Hex("4104ffffffff");
    BerReader r((const uint8_t*)in.data(), in.size());
    uint32_t v = 0;
    EXPECT_TRUE(r.read_uint32(v, BER_COUNTER32));
    // Read as a signed integer the four ff bytes would be -1; the unsigned read has to return
    // 4294967295.
    EXPECT_EQ(v, 0xFFFFFFFFu);

    // A fifth byte is accepted only as zero padding. 410501ffffffff starts with 01, so the number
    // would need 33 bits.
    const char* bad[] = {"410501ffffffff", "4100", "46090100000000000000000", "460a0000000000000000000001"};
    for (const char* hex : bad) {
        std::string b = Hex(hex);
        BerReader rb((const uint8_t*)b.data(), b.size());
        uint64_t v64;
        uint32_t v32;
        // The second hex digit belongs to the tag: 46 goes to the 64-bit read and 41 to the 32-bit
        // one.
        bool ok = hex[1] == '6' ? rb.read_uint64(v64) : rb.read_uint32(v32, BER_COUNTER32);
        EXPECT_FALSE(ok) << hex;
        EXPECT_NE(rb.error(), 0);
    }
}

TEST(BerLength, ShortLongAndNonMinimalForms)
{
    // The header holds only the tag and length bytes; the loop appends len filler bytes to make
    // the element complete.
    struct LenCase {
        const char* header;
        size_t len;
    };
    // The last three rows spell small lengths with more bytes than needed. In 04820005 the 82
    // announces two length bytes, 00 05, which give 5, and the reader must accept that.
    const LenCase cases[] = {{"0400", 0}, {"047f", 127}, {"048180", 128}, {"0481ff", 255},
                             {"04820100", 256}, {"04820005", 5}, {"0483000003", 3}, {"048400000002", 2}};
    for (const LenCase& c : cases) {
        std::string in = Hex(c.header) + std::string(c.len, 'x');
        BerReader r((const uint8_t*)in.data(), in.size());
        const uint8_t* data;
        size_t len = 999;
        EXPECT_TRUE(r.read_octets(data, len)) << c.header;
        EXPECT_EQ(len, c.len);
        EXPECT_TRUE(r.at_end());
    }
}

TEST(BerLength, WriterPicksTheShortestForm)
{
    // Lengths and prefixes are paired by index, so a new length needs its prefix at the same
    // position. The form changes after 127, 255 and 65535: 127 is the single byte 7f, 128 is 81
    // 80, 256 is 82 01 00.
    const size_t lens[] = {0, 1, 127, 128, 255, 256, 65535, 65536};
    const char* prefixes[] = {"0400", "0401", "047f", "048180", "0481ff", "04820100", "0482ffff", "0483010000"};
    for (size_t i = 0; i < sizeof lens / sizeof lens[0]; i++) {
        std::string out;
        BerWriter w(out);
        w.octets(std::string(lens[i], 'a'));
        // Two hex digits make one byte, so half the prefix text is the header size: 04820100 has
        // eight digits and stands for four bytes.
        EXPECT_EQ(ToHex(out.substr(0, strlen(prefixes[i]) / 2)), prefixes[i]);
        EXPECT_EQ(out.size(), strlen(prefixes[i]) / 2 + lens[i]);
        // the same through begin/end, which moves the contents for long forms
        std::string seq;
        BerWriter ws(seq);
        // The length is unknown until the contents are written, so begin returns a mark that must
        // be handed to end after the last content byte.
        size_t mark = ws.begin(BER_OCTET_STRING);
        ws.raw(std::string(lens[i], 'a').data(), lens[i]);
        ws.end(mark);
        EXPECT_EQ(seq, out) << lens[i];
    }
}

TEST(BerLength, RefusesIndefiniteOversizedAndPastTheEnd)
{
    // The status is part of the expectation, since it shows which check refused the input and not
    // just that one did.
    struct Bad {
        const char* hex;
        int status;
    };
    // Input ending inside the header is TRUNCATED, while a complete length that runs past the data
    // is LENGTH: 0482ff lacks its second length byte, 0401 lacks its content byte. The row
    // starting 0485 states a length of 1 and has that byte, but is refused for using five length
    // bytes.
    const Bad cases[] = {
        {"", SNMP_CLASS_ASN1_TRUNCATED},
        {"04", SNMP_CLASS_ASN1_TRUNCATED},
        {"0480", SNMP_CLASS_ASN1_INDEFINITE},
        {"04800000", SNMP_CLASS_ASN1_INDEFINITE},
        {"0401", SNMP_CLASS_ASN1_LENGTH},
        {"0482ff", SNMP_CLASS_ASN1_TRUNCATED},
        {"0485000000000100", SNMP_CLASS_ASN1_LENGTH},
        {"0484ffffffff00", SNMP_CLASS_ASN1_LENGTH},
        {"1f0100", SNMP_CLASS_ASN1_TAG},
        {"050100", SNMP_CLASS_ASN1_TAG},
    };
    for (const Bad& c : cases) {
        std::string in = Hex(c.hex);
        BerReader r((const uint8_t*)in.data(), in.size());
        const uint8_t* data = nullptr;
        size_t len = 77;
        EXPECT_FALSE(r.read_octets(data, len)) << c.hex;
        // The output length keeps its earlier value on failure, so callers must look at the result
        // before using it.
        EXPECT_EQ(len, 77u);
        EXPECT_EQ(r.error(), c.status) << c.hex;
    }
}

struct OidCase {
    const char* dotted;
    const char* hex;
};

TEST(BerOid, EncodesAndDecodesArcs)
{
    // The first two arcs share one sub-identifier, 40 * first + second: 1.3 gives 43, or 2b, and
    // 2.999 gives 1079, which is 88 37 in groups of seven bits. Later arcs use the same groups, so
    // 128 is 81 00. In the last row 4294967215 + 80 is 4294967295, the largest value that fits 32
    // bits.
    const OidCase cases[] = {
        {"1.3.6.1.2.1.1.1.0", "06082b06010201010100"},
        {"0.0", "060100"},
        {"0.39", "060127"},
        {"1.0", "060128"},
        {"2.0", "060150"},
        {"2.999.3", "0603883703"},
        {"1.3.127.128.16383.16384", "06092b7f8100ff7f818000"},
        {"1.3.4294967295", "06062b8fffffff7f"},
        {"1.3.268435456", "06062b8180808000"},
        {"2.4294967215", "06058fffffff7f"},
    };
    for (const OidCase& c : cases) {
        Oid oid(c.dotted);
        ASSERT_TRUE(oid.valid()) << c.dotted;
        std::string out;
        BerWriter w(out);
        w.oid(oid.data(), oid.len());
        EXPECT_EQ(ToHex(out), c.hex) << c.dotted;
        // The computed length covers the whole element with its tag and length bytes, not just the
        // contents.
        EXPECT_EQ(oid.get_asn1_length(), out.size());
        std::string in = Hex(c.hex);
        BerReader r((const uint8_t*)in.data(), in.size());
        uint32_t subs[SNMP_MAX_OID_LEN];
        size_t n = 0;
        EXPECT_TRUE(r.read_oid(subs, SNMP_MAX_OID_LEN, n)) << c.hex;
        EXPECT_EQ(Oid(subs, n).get_printable(), c.dotted);
    }
}

TEST(BerOid, RefusesHugeNonMinimalAndUnfinishedSubIdentifiers)
{
    // Five groups of seven bits hold 35 bits, so the first of five bytes may be at most 8f. With
    // 90 the value is 0x10 * 2^28, exactly 2^32 and one too many.
    const char* bad[] = {
        "0600",                 // empty
        "06062b9080808000",     // 2^32 in five bytes
        "06072b818080808000",   // six-byte sub-identifier
        "06032b8001",           // leading 0x80
        "06022b81",             // ends inside a sub-identifier
        "06018f",               // first sub-identifier unfinished
    };
    for (const char* hex : bad) {
        std::string in = Hex(hex);
        BerReader r((const uint8_t*)in.data(), in.size());
        uint32_t subs[SNMP_MAX_OID_LEN];
        size_t n = 99;
        EXPECT_FALSE(r.read_oid(subs, SNMP_MAX_OID_LEN, n)) << hex;
        EXPECT_EQ(n, 99u);
        EXPECT_EQ(r.error(), SNMP_CLASS_ASN1_OID) << hex;
    }
}

TEST(BerOid, ArcLimitAndUnencodableOids)
{
    // The first sub-identifier yields two arcs, so 127 one-byte sub-identifiers fill the array of
    // 128 exactly.
    std::string content(SNMP_MAX_OID_LEN - 1, '\x01');   // 1 + 127 sub-identifiers = 128 arcs
    std::string ok = "\x06" + std::string(1, (char)content.size()) + content;
    uint32_t subs[SNMP_MAX_OID_LEN];
    size_t n = 0;
    BerReader r((const uint8_t*)ok.data(), ok.size());
    EXPECT_TRUE(r.read_oid(subs, SNMP_MAX_OID_LEN, n));
    EXPECT_EQ(n, (size_t)SNMP_MAX_OID_LEN);
    // One more byte makes 129 arcs. The contents are then 128 bytes long, which no longer fits the
    // short length form, hence 81 80.
    std::string over = std::string("\x06\x81\x80", 3) + content + "\x01";
    BerReader r2((const uint8_t*)over.data(), over.size());
    EXPECT_FALSE(r2.read_oid(subs, SNMP_MAX_OID_LEN, n));
    EXPECT_EQ(r2.error(), SNMP_CLASS_ASN1_OID);

    // The shared first sub-identifier allows a first arc of 0 to 2, and a second arc up to 39
    // below 0 and 1; otherwise two OIDs would get the same bytes.
    const char* unencodable[] = {"3.1", "0.40", "1.40", ""};
    for (const char* text : unencodable) {
        Oid oid(text);
        EXPECT_FALSE(oid.valid()) << text;
        EXPECT_EQ(oid.get_asn1_length(), 0u) << text;
        std::string out;
        BerWriter w(out);
        // Writing reports nothing itself; a refused OID shows up only through ok() afterwards.
        w.oid(oid.data(), oid.len());
        EXPECT_FALSE(w.ok()) << text;
    }
}

// Oid::set_ber decodes short encodings straight into the OID's own arcs and long ones through
// a full-size array: both agree with the reader at every arc count and sub-identifier size, and
// a refused encoding leaves the OID empty.
TEST(BerOid, SetBerAgreesWithTheReaderOnEveryPath)
{
    const uint32_t sizes[] = {5, 300, 70000, 0xFFFFFFFFu};   // sub-identifiers of 1, 2, 3 and 5 bytes
    for (uint32_t big : sizes) {
        // The loop runs one arc past the limit, so the last round of each size must be refused by
        // both decoders.
        for (size_t arcs = 2; arcs <= SNMP_MAX_OID_LEN + 1; arcs++) {
            std::vector<uint32_t> want = {1, 3};
            // Starting at the third arc the pattern is big, 7, big, big, 7 and so on, which mixes
            // short and long sub-identifiers in one OID.
            while (want.size() < arcs)
                want.push_back(want.size() % 3 ? big : 7);
            std::string out;
            BerWriter w(out);
            // The writer gets at most the allowed number of arcs. For the round over the limit,
            // the extra arc is added below as a raw 07 byte.
            w.oid(want.data(), arcs > SNMP_MAX_OID_LEN ? SNMP_MAX_OID_LEN : arcs);
            BerReader tlv((const uint8_t*)out.data(), out.size());
            uint8_t tag;
            const uint8_t* value;
            size_t len;
            // set_ber and decode_oid take the contents alone, so the tag and length are taken off
            // first.
            ASSERT_TRUE(tlv.read_tlv(tag, value, len));
            std::string contents((const char*)value, len);
            if (arcs > SNMP_MAX_OID_LEN)
                contents += "\x07";
            // The OID starts with other arcs, so leftovers from before the call would be noticed
            // after a refusal.
            Oid oid("1.3.6.1.2.1.1.5.0");
            bool decoded = oid.set_ber((const uint8_t*)contents.data(), contents.size());
            uint32_t subs[SNMP_MAX_OID_LEN];
            size_t n = 0;
            bool read = BerReader::decode_oid((const uint8_t*)contents.data(), contents.size(), subs,
                                              SNMP_MAX_OID_LEN, n) == 0;
            ASSERT_EQ(decoded, read) << big << " " << arcs;
            ASSERT_EQ(decoded, arcs <= SNMP_MAX_OID_LEN) << big << " " << arcs;
            if (decoded)
                ASSERT_EQ(oid, Oid(want.data(), arcs)) << big << " " << arcs;
            else
                ASSERT_EQ(oid.len(), 0u) << big << " " << arcs;
        }
    }
    const char* refused[] = {"", "2b06 01 80 01", "2b06 01 86"};   // empty, not minimal, cut short
    for (const char* hex : refused) {
        std::string contents = Hex(hex);
        Oid oid("1.3.6.1");
        EXPECT_FALSE(oid.set_ber((const uint8_t*)contents.data(), contents.size())) << hex;
        EXPECT_EQ(oid.len(), 0u) << hex;
    }
}

TEST(BerReader, ErrorSticksAndEnterLimitsTheView)
{
    std::string in = Hex("3006020101020102" "020103");
    BerReader r((const uint8_t*)in.data(), in.size());
    // enter gives a reader bounded by the sequence and moves the outer one past it. That is why r
    // next reads the integer 3, whatever was read inside.
    BerReader seq = r.enter(BER_SEQUENCE);
    int32_t a = 0, b = 0, c = 0;
    EXPECT_TRUE(seq.read_int32(a));
    EXPECT_TRUE(seq.read_int32(b));
    EXPECT_FALSE(seq.read_int32(c));    // the sequence ends here, the outer data does not
    EXPECT_EQ(seq.error(), SNMP_CLASS_ASN1_TRUNCATED);
    EXPECT_TRUE(r.read_int32(c));
    EXPECT_EQ(c, 3);

    std::string bad = Hex("0401" "020105");
    BerReader rb((const uint8_t*)bad.data(), bad.size());
    int32_t v = 9;
    EXPECT_FALSE(rb.read_int32(v));     // wrong tag
    EXPECT_FALSE(rb.read_int32(v));     // stays failed, although an integer follows
    EXPECT_EQ(rb.error(), SNMP_CLASS_ASN1_TAG);
    EXPECT_EQ(v, 9);
    // Once the reader has failed, peek_tag returns 0, so a loop that looks for a certain tag ends
    // as well.
    EXPECT_EQ(rb.peek_tag(), 0);
    // Entering from a failed reader gives a failed reader, so the error carries into nested reads.
    BerReader sub = rb.enter(BER_SEQUENCE);
    EXPECT_FALSE(sub.ok());
}

}  // namespace
