// Coded OIDs: coding of dotted texts, the 128-byte bound, indexes and comparisons.
#include "source/zmoid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include "trace_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the bytes below length and nothing else, so leftovers behind it never reach a comparison.
// A test that cares about those leftovers has to read ber directly, as the check of ber[124]
// further down does.
Bytes BytesOf(const ObjOid& oid)
{
    return Bytes(oid.ber, oid.ber + oid.length);
}

// Stores coded bytes as they are instead of parsing a text, so a test can build codings that no
// text produces, such as a sub-identifier whose last byte is absent. Nothing is checked here: b
// must fit into ber, since std::copy has no bound, and fixed is not compared with the size of b.
ObjOid Make(const Bytes& b, int fixed = 0)
{
    ObjOid oid;
    ObjOidInit(&oid);
    std::copy(b.begin(), b.end(), oid.ber);
    oid.length = static_cast<int32_t>(b.size());
    oid.fixedLength = fixed;
    return oid;
}

// Drops the return value of the conversion; a conversion that fails leaves an empty text, so it
// shows up as a mismatch in the caller's comparison.
std::string Text(const ObjOid& oid)
{
    char buf[OBJ_OID_TEXT_MAX];
    xSnmpOidToText(&oid, buf, sizeof(buf));
    return buf;
}

// "1.3" codes to the single byte 40 * 1 + 3 = 43, so n arcs of k bytes give 1 + n * k bytes. The
// length limits in the tests are worked out from this.
std::string Repeat(const char* arc, int n)
{
    std::string s = "1.3";
    for (int i = 0; i < n; ++i)
        s += std::string(".") + arc;
    return s;
}

TEST(OidFromString, CodesArcs)
{
    // Each arc is written in base 128, highest group first, with the top bit set on all bytes but
    // the last. 32473 = 1 * 16384 + 125 * 128 + 89 gives 0x81, 0xFD, 0x59. The first two arcs
    // share one sub-identifier, and an absent second arc counts as 0, so "1" becomes 40.
    struct Case {
        const char* text;
        Bytes bytes;
    } cases[] = {
        {"1.3.6.1.2.1.1.1.0", {43, 6, 1, 2, 1, 1, 1, 0}},
        {"1.3.6.1.4.1.32473", {43, 6, 1, 4, 1, 0x81, 0xFD, 0x59}},
        {"1.3.128", {43, 0x81, 0x00}},
        {"1.3.16383.16384", {43, 0xFF, 0x7F, 0x81, 0x80, 0x00}},
        {"1.3.4294967295", {43, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"2.100.3", {0x81, 0x34, 3}},        // 40 * 2 + 100 = 180
        {"1.3.abc", {43, 97, 98, 99}},       // a word arc: one sub-identifier per character
        {"1.3.6.x1", {43, 6, 120, 49}},
        {"1", {40}},
        {"", {}},
    };
    for (const Case& c : cases) {
        ObjOid oid;
        ObjOidInit(&oid);
        // A value that no case expects, so the later check for 0 proves that parsing resets it.
        // This matters most for the empty text: it returns 0 just as a refusal does, but it is
        // accepted and does change the OID.
        oid.fixedLength = 7;
        EXPECT_EQ(OidFromString(c.text, &oid), static_cast<int>(c.bytes.size())) << c.text;
        EXPECT_EQ(BytesOf(oid), c.bytes) << c.text;
        EXPECT_EQ(oid.fixedLength, 0) << c.text;
    }
}

TEST(OidFromString, RoundTripsThroughText)
{
    // The values sit on both sides of a change in coded size: 16383 and 2097151 are the largest
    // for two and three bytes, and their successors need one more. "1.39" codes to 79, the last
    // value before 80, where first arc 2 begins.
    const char* texts[] = {"1.3.6.1.2.1.1.1.0", "1.3.6.1.4.1.32473.1.2.3", "1.3.6.1.2.1.2.2.1.10.4294967295",
                           "2.25.16383.16384.2097151.2097152", "0.0", "1.39.0"};
    for (const char* t : texts) {
        ObjOid oid;
        ObjOidInit(&oid);
        ASSERT_GT(OidFromString(t, &oid), 0) << t;
        EXPECT_EQ(Text(oid), t);
    }
}

TEST(OidFromString, RefusesWhatDoesNotFit)
{
    // The sizes follow from 1 + n * k: 25 arcs of five bytes give 126 and 26 give 131, while 63
    // arcs of two bytes give 127, which leaves room for one more single-byte arc. The run of
    // 100000 digits checks that adding up a number cannot wrap round to a value that looks valid.
    struct Case {
        std::string text;
        int length;  // 0: refused
    } cases[] = {
        {Repeat("1", 127), 128},          // 1 + 127 bytes fills the buffer exactly
        {Repeat("1", 128), 0},
        {Repeat("4294967295", 25), 126},  // five bytes each
        {Repeat("4294967295", 26), 0},
        {Repeat("200", 63) + ".1", 128},  // two bytes each
        {Repeat("200", 64), 0},
        {"1.3." + std::string(127, 'a'), 128},
        {"1.3." + std::string(128, 'a'), 0},
        {"1.3.4294967296", 0},             // above 32 bits
        {"1.3.6." + std::string(100000, '7'), 0},
    };
    for (const Case& c : cases) {
        TraceCapture trace;
        // The OID starts with content and a fixed part of its own, so a parser that wrote bytes
        // before it found the text too long would be noticed in the refused cases.
        ObjOid oid = Make({1, 2, 3}, 2);
        EXPECT_EQ(OidFromString(c.text.c_str(), &oid), c.length) << c.text.substr(0, 40);
        if (c.length) {
            EXPECT_EQ(oid.length, c.length);
        } else {
            EXPECT_EQ(BytesOf(oid), (Bytes{1, 2, 3})) << "a refused text leaves the OID unchanged";
            EXPECT_EQ(oid.fixedLength, 2);
            EXPECT_NE(trace.Text().find("OidFromString"), std::string::npos);
        }
    }
}

TEST(BerSubId, EncodeAndDecode)
{
    // 32 bits split into one group of 4 bits and four groups of 7, so the largest value starts
    // with 0x8F and takes five bytes. That is also why an output array of five bytes is enough for
    // any value.
    struct Case {
        uint32_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0}}, {127, {0x7F}}, {128, {0x81, 0x00}}, {16383, {0xFF, 0x7F}}, {16384, {0x81, 0x80, 0x00}},
        {0xFFFFFFFFu, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        uint8_t out[5];
        int n = BerEncodeSubId(c.value, out);
        EXPECT_EQ(Bytes(out, out + n), c.bytes);
        // Starts at 1 so that the case with value 0 fails if the decoder returns a byte count
        // without storing a result.
        uint32_t back = 1;
        EXPECT_EQ(BerDecodeSubId(c.bytes.data(), static_cast<int>(c.bytes.size()), &back), n);
        EXPECT_EQ(back, c.value);
    }
}

TEST(BerSubId, DecodeRefusesTruncatedAndOversized)
{
    // A valid sub-identifier takes at least one byte, so 0 can stand for failure. Both bytes of
    // the first array announce a further byte. The five-byte array starts with 0x9F, whose group
    // is 31, and so codes 2^33 - 1, one bit more than the result can hold.
    uint32_t v = 0;
    const uint8_t truncated[] = {0x81, 0x82};
    EXPECT_EQ(BerDecodeSubId(truncated, 2, &v), 0);
    const uint8_t tooLong[] = {0x81, 0x80, 0x80, 0x80, 0x80, 0x00};
    EXPECT_EQ(BerDecodeSubId(tooLong, 6, &v), 0);
    const uint8_t above32[] = {0x9F, 0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_EQ(BerDecodeSubId(above32, 5, &v), 0);

    char text[OBJ_OID_TEXT_MAX] = "x";
    // 43 and 6 decode well and the error comes at the third byte. The text must still end up
    // empty, so a caller never sees "1.3.6" as if it were the whole OID.
    const uint8_t damaged[] = {43, 6, 0x81};
    EXPECT_EQ(OidToString(damaged, 3, text, sizeof(text)), 0);
    EXPECT_STREQ(text, "");
}

TEST(OidToString, LongestTextFitsAndSmallBufferFails)
{
    // 128 one-byte sub-identifiers of 127: the widest text per byte
    ObjOid oid = Make(Bytes(128, 127));
    // The first byte gives "3.7", as 127 = 3 * 40 + 7, and each of the other 127 bytes gives
    // ".127": 3 + 127 * 4 = 511 characters. OBJ_OID_TEXT_MAX has to hold that and the terminator.
    char text[OBJ_OID_TEXT_MAX];
    int n = xSnmpOidToText(&oid, text, sizeof(text));
    EXPECT_GT(n, 500);
    EXPECT_EQ(std::string(text).substr(0, 8), "3.7.127.");
    // Too small a buffer is a failure with an empty text, not a cut one, because a cut OID would
    // still read as a valid but different OID.
    char small[8] = "x";
    EXPECT_EQ(xSnmpOidToText(&oid, small, sizeof(small)), 0);
    EXPECT_STREQ(small, "");
    ObjOid empty = Make({});
    EXPECT_EQ(xSnmpOidToText(&empty, text, sizeof(text)), 0);
    EXPECT_STREQ(text, "");
}

TEST(BerEncodeString, LengthThenCharacters)
{
    // The leading byte counts characters, not coded bytes. Character 228 = 1 * 128 + 100 is coded
    // as 0x81, 0x64 behind a length of 1, three bytes in all. It must be read as unsigned, since a
    // plain char may be negative there. "abcd" needs five bytes and fails with room for four.
    uint8_t out[16];
    EXPECT_EQ(BerEncodeString("abc", out, sizeof(out)), 4);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{3, 97, 98, 99}));
    EXPECT_EQ(BerEncodeString("", out, sizeof(out)), 0);
    EXPECT_EQ(BerEncodeString(nullptr, out, sizeof(out)), 0);
    EXPECT_EQ(BerEncodeString("abcd", out, 4), 0);
    EXPECT_EQ(BerEncodeString("\xE4", out, sizeof(out)), 3);  // character 228 takes two bytes
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{1, 0x81, 0x64}));
}

TEST(AppendIndex, EachKind)
{
    VarValue number, text, octets, empty, addr, big;
    number.SetNumber(300);
    text.SetText("ab");
    const uint8_t raw[] = {10, 0, 0, 1};
    octets.SetOctets(raw, 4);
    empty.SetText("");
    addr.SetIpAddr(raw);
    big.SetNumber64(1);
    // 300 = 2 * 128 + 44 gives 0x82, 0x2C. A text gets a length in front and octets do not. An
    // empty text still appends its length 0, although BerEncodeString returns 0 for it, so the two
    // cases need separate handling.
    struct Case {
        const VarValue* value;
        bool ok;
        Bytes appended;
    } cases[] = {
        {&number, true, {0x82, 0x2C}}, {&text, true, {2, 97, 98}}, {&octets, true, {10, 0, 0, 1}},
        {&empty, true, {0}},           {&addr, false, {}},         {&big, false, {}},
    };
    for (const Case& c : cases) {
        // With 2 the fixed part covers the whole OID at the start and must grow along with it;
        // with 0 there is no fixed part and none may appear. The refused kinds run through the
        // same checks, which then prove that nothing changed.
        for (int fixed : {0, 2}) {
            ObjOid oid = Make({43, 6}, fixed);
            EXPECT_EQ(xSnmpOidAppendIndex(&oid, *c.value), c.ok);
            Bytes expected = {43, 6};
            expected.insert(expected.end(), c.appended.begin(), c.appended.end());
            EXPECT_EQ(BytesOf(oid), expected);
            EXPECT_EQ(oid.fixedLength, fixed ? oid.length : 0) << "fixed length follows only when set";
        }
    }
}

TEST(AppendIndex, RefusesAnIndexThatDoesNotFit)
{
    VarValue number, text, octets;
    number.SetNumber(0xFFFFFFFFu);
    text.SetText(std::string(10, 'x').c_str());
    uint8_t raw[200] = {};
    octets.SetOctets(raw, sizeof(raw));
    for (const VarValue* v : {&number, &text, &octets}) {
        TraceCapture trace;
        // 124 bytes leave room for four. The number needs five, the text 1 + 10 and the octets
        // 200, so all three are refused. The number is the sharpest case: coding it straight into
        // the OID and testing the size afterwards would overwrite ber[124].
        ObjOid oid = Make(Bytes(124, 1), 124);
        oid.ber[124] = 0xEE;  // must stay untouched
        EXPECT_FALSE(xSnmpOidAppendIndex(&oid, *v));
        EXPECT_EQ(oid.length, 124);
        EXPECT_EQ(oid.fixedLength, 124);
        EXPECT_EQ(oid.ber[124], 0xEE);
        EXPECT_NE(trace.Text().find("Index does not fit"), std::string::npos);
    }
    // The other side of the bound: one byte is free, a one-byte index fills the OID to 128, and
    // the next one is refused.
    ObjOid full = Make(Bytes(127, 1));
    VarValue one;
    one.SetNumber(5);
    EXPECT_TRUE(xSnmpOidAppendIndex(&full, one));
    EXPECT_EQ(full.length, 128);
    EXPECT_FALSE(xSnmpOidAppendIndex(&full, one));
}

TEST(GetStrIndex, LengthByteIsSkipped)
{
    char text[64];
    // The 3 at position 2 has exactly three bytes behind it and is taken as a length. In the
    // second OID 'x' is 120 with a single byte behind it, so it belongs to the text.
    ObjOid withLength = Make({43, 6, 3, 'a', 'b', 'c'});
    EXPECT_EQ(xSnmpOidGetStrIndex(&withLength, 2, text, sizeof(text)), 3);
    EXPECT_STREQ(text, "abc");
    ObjOid plain = Make({43, 6, 'x', 'y'});
    EXPECT_EQ(xSnmpOidGetStrIndex(&plain, 2, text, sizeof(text)), 2);
    EXPECT_STREQ(text, "xy");
    EXPECT_EQ(xSnmpOidGetStrIndex(&plain, 4, text, sizeof(text)), 0);
    EXPECT_EQ(xSnmpOidGetStrIndex(&plain, 2, text, 2), 1) << "cut to the buffer";
    EXPECT_STREQ(text, "x");
}

TEST(OidEqual, WholeAndFixedPart)
{
    // The comparison of the whole ignores the fixed lengths. The comparison of the fixed part uses
    // the length of whichever side has one, requires equal lengths when both do, and is true when
    // neither does. In the fifth row 2 comes from the first OID alone, so the differing tails do
    // not count.
    struct Case {
        Bytes a;
        int fa;
        Bytes b;
        int fb;
        bool whole, fixed;
    } cases[] = {
        {{1, 2, 3}, 0, {1, 2, 3}, 0, true, true},
        {{1, 2, 3}, 0, {1, 2, 4}, 0, false, true},   // no fixed part: nothing compared
        {{1, 2, 3}, 2, {1, 2, 4}, 2, false, true},
        {{1, 2, 3}, 2, {1, 2, 3}, 3, true, false},   // different fixed lengths
        {{1, 2, 3}, 2, {1, 2, 9, 9}, 0, false, true},
        {{1, 2, 3}, 2, {1, 7, 3}, 0, false, false},
        {{1, 2}, 0, {1, 2, 3}, 3, false, false},     // a is shorter than the fixed part
        {{1, 2}, 0, {1, 2, 3}, 0, false, true},
    };
    for (const Case& c : cases) {
        ObjOid a = Make(c.a, c.fa), b = Make(c.b, c.fb);
        EXPECT_EQ(xSnmpOidEqual(&a, &b, false), c.whole);
        EXPECT_EQ(xSnmpOidEqual(&a, &b, true), c.fixed);
        EXPECT_EQ(xSnmpOidEqual(&b, &a, true), c.fixed) << "symmetric";
    }
}

TEST(OidCompare, BytesUnsignedThenLength)
{
    // A differing byte decides before the length does, so {1, 3} is greater than the longer {1, 2,
    // 9}. 0x81 is 129 and must sort above 0x7F; read as a signed char it would be -127 and sort
    // below.
    struct Case {
        Bytes a, b;
        int sign;
    } cases[] = {
        {{1, 2}, {1, 2}, 0},  {{1, 2}, {1, 2, 0}, -1}, {{1, 3}, {1, 2, 9}, 1},
        {{0x81, 0}, {0x7F}, 1}, {{}, {0}, -1},
    };
    for (const Case& c : cases) {
        ObjOid a = Make(c.a), b = Make(c.b);
        int r = xSnmpOidCompare(&a, &b);
        // Reduces the result to -1, 0 or 1, because the sign is what callers may rely on, not the
        // size of the difference.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        r = xSnmpOidCompare(&b, &a);
        EXPECT_EQ((r > 0) - (r < 0), -c.sign);
    }
}

TEST(OidCopy, WholeOrFixedPart)
{
    ObjOid src = Make({1, 2, 3, 4}, 2), dst = Make({9});
    xSnmpOidCopy(&dst, &src, true);
    EXPECT_EQ(BytesOf(dst), (Bytes{1, 2}));
    EXPECT_EQ(dst.fixedLength, 2);
    xSnmpOidCopy(&dst, &src, false);
    EXPECT_EQ(BytesOf(dst), (Bytes{1, 2, 3, 4}));
}

TEST(GetNextIndex, SetAndCompare)
{
    // The fixed length 3 marks where the index begins, so the new index replaces the bytes 5 and 7
    // and is not added behind them. Without a fixed length there is no such place, and the call is
    // refused with a trace.
    ObjOid col = Make({43, 6, 1, 5, 7}, 3);
    const uint8_t raw[] = {9, 8};
    EXPECT_TRUE(xSnmpGetNextIndexSet(&col, raw, 2));
    EXPECT_EQ(BytesOf(col), (Bytes{43, 6, 1, 9, 8}));

    // 3 + 126 = 129 bytes, one above the bound. The index set before must survive the refusal.
    uint8_t tooLong[126] = {};
    EXPECT_FALSE(xSnmpGetNextIndexSet(&col, tooLong, sizeof(tooLong)));
    EXPECT_EQ(BytesOf(col), (Bytes{43, 6, 1, 9, 8}));

    ObjOid plain = Make({43, 6});
    {
        TraceCapture trace;
        EXPECT_FALSE(xSnmpGetNextIndexSet(&plain, raw, 2));
        EXPECT_NE(trace.Text().find("Assumption: OID is GetNext requested!"), std::string::npos);
    }

    // The last argument moves the start of the comparison, and this can reverse the order. With 1,
    // c beats b because 5 > 4 right behind the fixed part; with 0 that byte is skipped and b beats
    // c because 3 > 1.
    ObjOid a = Make({43, 6, 1, 4, 2}, 3), b = Make({43, 6, 1, 4, 3}, 3), c = Make({43, 6, 1, 5, 1}, 3);
    EXPECT_LT(xSnmpGetNextIndexComp(&a, &b, 1), 0);
    EXPECT_GT(xSnmpGetNextIndexComp(&c, &b, 1), 0);
    EXPECT_LT(xSnmpGetNextIndexComp(&a, &b, 0), 0) << "one byte further skips the 4";
    EXPECT_GT(xSnmpGetNextIndexComp(&b, &c, 0), 0);

    VarOctets r{2, const_cast<uint8_t*>(raw)};
    ObjOid d = Make({43, 6, 1, 9, 8}, 3), e = Make({43, 6, 1, 9}, 3);
    EXPECT_EQ(xSnmpGetNextIndexCompRaw(&d, &r), 0);
    EXPECT_LT(xSnmpGetNextIndexCompRaw(&e, &r), 0);
}

TEST(GetNextIndex, UnusableArgumentsTraceAndGiveZero)
{
    // Zero is also the answer for equal indexes, so the trace is the sole sign that a comparison
    // did not take place. The plain OID has no fixed part, and b has one of 2 against 3 in a,
    // which counts as a different table.
    ObjOid a = Make({43, 6, 1, 2}, 3), b = Make({43, 6, 1, 3}, 2), plain = Make({43, 6, 1, 3});
    const uint8_t raw[] = {1};
    VarOctets r{1, const_cast<uint8_t*>(raw)};
    struct Case {
        std::function<int()> call;
        const char* message;
    } cases[] = {
        {[&] { return xSnmpGetNextIndexComp(nullptr, nullptr, 1); }, "Missing OIDs!"},
        {[&] { return xSnmpGetNextIndexComp(nullptr, &a, 1); }, "Missing 1. OID! 2.OID: 4:1.3.6.1.2<<<<"},
        {[&] { return xSnmpGetNextIndexComp(&a, nullptr, 1); }, "Missing 2. OID! 1.OID: 4:1.3.6.1.2<<<<"},
        {[&] { return xSnmpGetNextIndexComp(&a, &b, 1); },
         "Assumption: Both OIDs are of the same table! 1.3.6.1.2<<<<  1.3.6.1.3<<<<"},
        {[&] { return xSnmpGetNextIndexComp(&a, &plain, 1); },
         "Assumption: Both OIDs are GetNext requested! 3:1.3.6.1.2<<<<  0:1.3.6.1.3<<<<"},
        {[&] { return xSnmpGetNextIndexCompRaw(nullptr, nullptr); }, "Missing OID and raw index!"},
        {[&] { return xSnmpGetNextIndexCompRaw(nullptr, &r); }, "Missing OID! Raw index: 1<<<<"},
        {[&] { return xSnmpGetNextIndexCompRaw(&a, nullptr); }, "Missing raw index! OID: 4:1.3.6.1.2<<<<"},
        {[&] { return xSnmpGetNextIndexCompRaw(&plain, &r); },
         "Assumption: OID is GetNext requested! 0:1.3.6.1.3<<<<  Raw index: 1<<<<"},
    };
    for (const Case& c : cases) {
        TraceCapture trace;
        EXPECT_EQ(c.call(), 0) << c.message;
        std::string text = trace.Text();
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        // The raw variant reports under the same name as the other one; the "; " right behind the
        // name makes the check exact.
        EXPECT_NE(text.find("Skyra.xSnmpGetNextIndexComp; "), std::string::npos) << text;
    }
}

TEST(BuildVarObjID, SplitsVariablePart)
{
    // The split is made at the dot in front of the first arc that contains a "$", not at the "$"
    // itself. "x$i.y" therefore moves over whole, with its leading x and its later dot, and the
    // separating dot belongs to neither part.
    struct Case {
        const char* text;
        const char* oid;
        const char* var;
    } cases[] = {
        {"1.3.6.1.2.1.2.2.1.2.$(getnext)", "1.3.6.1.2.1.2.2.1.2", "$(getnext)"},
        {"1.3.6.1.2.1.2.2.1.2.$1", "1.3.6.1.2.1.2.2.1.2", "$1"},
        {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.5.0", ""},
        {"1.3.6.1.2.1.31.1.1.1.1.x$i.y", "1.3.6.1.2.1.31.1.1.1.1", "x$i.y"},
        {"1.3.6.1.6.3.1.1.4.1.$*", "1.3.6.1.6.3.1.1.4.1", "$*"},
    };
    for (const Case& c : cases) {
        ObjOid oid;
        ObjOidInit(&oid);
        // A leftover from earlier use, which building the OID must reset to 0.
        oid.savedLength = 5;
        EXPECT_GT(BuildVarObjID(c.text, &oid), 0) << c.text;
        EXPECT_EQ(Text(oid), c.oid);
        EXPECT_STREQ(oid.varName, c.var);
        EXPECT_EQ(oid.savedLength, 0);
    }
}

TEST(BuildVarObjID, LongVariableNameIsCut)
{
    TraceCapture trace;
    std::string var = "$(" + std::string(38, 'v') + ")";  // 41 characters
    std::string text = "1.3.6.1.4.1.32473.1." + var;
    ObjOid oid;
    ObjOidInit(&oid);
    EXPECT_GT(BuildVarObjID(text.c_str(), &oid), 0);
    // The cut keeps 31 characters and still counts as success. The trace carries the full length
    // 41 and the uncut name, so the lost part can be found there.
    EXPECT_EQ(std::string(oid.varName), var.substr(0, 31));
    std::string t = trace.Text();
    EXPECT_NE(t.find("Skyra.BuildVarObjID; "), std::string::npos);
    EXPECT_NE(t.find("eVarDataLengthMax < 41, " + var), std::string::npos) << t;
    EXPECT_EQ(t.find(".dsc("), std::string::npos) << "this message has no file position";
}

}  // namespace

namespace {

TEST(ObjOidSubIds, ReceivedOidsAreBoundedAndRoundTrip)
{
    const uint32_t ids[] = {1, 3, 6, 1, 4, 1, 32473, 4294967295u, 0};
    ObjOid oid;
    ObjOidInit(&oid);
    ASSERT_TRUE(ObjOidFromSubIds(ids, 9, &oid));
    EXPECT_EQ(Text(oid), "1.3.6.1.4.1.32473.4294967295.0");
    uint32_t back[16];
    ASSERT_EQ(ObjOidToSubIds(&oid, back, 16), 9u);
    EXPECT_TRUE(std::equal(ids, ids + 9, back));
    EXPECT_EQ(ObjOidToSubIds(&oid, back, 8), 0u) << "too small an array";

    // The first two identifiers merge into 40 * 2 + 999 = 1079. Decoding has to treat everything
    // from 80 up as first arc 2, giving 1079 - 80 = 999; a plain division by 40 would give 26 as
    // the first arc.
    const uint32_t big[] = {2, 999};
    ASSERT_TRUE(ObjOidFromSubIds(big, 2, &oid));
    ASSERT_EQ(ObjOidToSubIds(&oid, back, 16), 2u);
    EXPECT_EQ(back[0], 2u);
    EXPECT_EQ(back[1], 999u);

    // a binding from the network with more sub-identifiers than fit is refused
    std::vector<uint32_t> many(200, 1);
    many[0] = 1;
    many[1] = 3;
    ObjOid kept = Make({43, 6}, 1);
    TraceCapture trace;
    // 200 identifiers would take 199 bytes. At the limit, 128 identifiers take 127 bytes, because
    // the first two share one.
    EXPECT_FALSE(ObjOidFromSubIds(many.data(), many.size(), &kept));
    EXPECT_EQ(BytesOf(kept), (Bytes{43, 6}));
    EXPECT_EQ(kept.fixedLength, 1);
    EXPECT_NE(trace.Text().find("does not fit"), std::string::npos);
    EXPECT_TRUE(ObjOidFromSubIds(many.data(), 128, &kept)) << "127 bytes after the first fit";
    // A first arc above 2 is refused, and so is a single identifier, although the text "1" is
    // accepted by OidFromString.
    const uint32_t bad[] = {3, 1};
    EXPECT_FALSE(ObjOidFromSubIds(bad, 2, &kept));
    EXPECT_FALSE(ObjOidFromSubIds(ids, 1, &kept));
    ObjOid damaged = Make({43, 0x81});
    EXPECT_EQ(ObjOidToSubIds(&damaged, back, 16), 0u);
}

}  // namespace
