// Value texts: format words, maps, decimal and binary prefixes, durations, MAC addresses,
// BITS values, dates and versions. The English cases run with the process locale pinned to
// en_US; the German cases run in a second process with de_DE (see value_test.cmake).
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "source/zmobjdev.h"
#include "source/zmterm.h"
#include "source/zmvalue.h"
#include "source/zmvar.h"
#include "trace_capture.h"
#include "value_builders.h"
#include "util/uresource.h"

namespace {

// Kind and text reading, e.g. "1:12" or "4:abc".
std::string Show(const VarValue& v)
{
    // The prefix is the numeric kind, so a right text of the wrong kind still fails. In the tables
    // below 1 is a 32-bit number, 2 a 64-bit number, 3 an IP address, 4 a text and 5 octets.
    return std::to_string(v.type) + ":" + VarValueText(v);
}

bool English()
{
    // Compares the primary language alone and ignores the region. The expected dates below also
    // need the US order, with the month first.
    return PRIMARYLANGID(LANGIDFROMLCID(GetUserDefaultLCID())) == LANG_ENGLISH;
}
bool German()
{
    return PRIMARYLANGID(LANGIDFROMLCID(GetUserDefaultLCID())) == LANG_GERMAN;
}

class ValueText : public ::testing::Test {
protected:
    // GTEST_FAIL is fatal and returns from SetUp at once, so the resource language stays
    // untouched. googletest then skips the test body but still runs TearDown.
    void SetUp() override
    {
        // the set-up generates the locale; a run without it is a failure, not a pass
        if (!English())
            GTEST_FAIL() << "needs the process locale en_US";
        // 1033 is the Windows language ID of US English, 1031 that of German. This setting is
        // separate from the process locale checked above, and the expected texts need both to
        // agree.
        xUtilSetResLanguage(1033);
    }
};

class ValueTextGerman : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!German())
            GTEST_FAIL() << "needs the process locale de_DE";
        xUtilSetResLanguage(1031);
    }
    // The language is set by a free function and outlives the fixture, so it has to go back to
    // English for tests that run later in the same process.
    void TearDown() override { xUtilSetResLanguage(1033); }
};

struct FormatCase {
    VarValue in;
    const char* format;
    const char* expect;  // Show() of the result
    // What FormatContextVar returns, which is not a success flag: conversions such as "hex" or "as
    // hex" return false although they change the value. In this table true comes from well-formed
    // sub, tok and select rows, even where the text stays the same or the number fits no choice.
    bool result;
};

// 2023-11-14 22:13:20 UTC
constexpr uint32_t kEpoch = 1700000000u;
// Seconds since 1900: 2208988800 seconds lie between 1900 and 1970. The sum is 3908988800, which
// still fits 32 bits, as the limit is 4294967295.
constexpr uint32_t k1900 = 1700000000u + 2208988800u;

// Rows to know before changing the parser: "sub 2 -1" starts at 2 and drops one character at the
// end, so "abcdef" gives "cde". "tok" counts from 0 and takes a run of separators as one. For
// "bit" the top bit of the first octet is the lowest bit of the number, so 0xC0 gives 3, while
// "hex" reads octets with the high byte first, so 0x80 0x01 gives 32769.
TEST_F(ValueText, FormatWords)
{
    // Arithmetic is done in 64 bits and wraps: 3 - 10 gives 2^64 - 7 and becomes the 64-bit kind,
    // while results that fit stay 32-bit. Division by 0 leaves the number. The operation does not
    // reach the output words tried here: "int /1000 as int" on "12345" gives 12345, and "+1 as
    // string" on 7 gives "7". "int as int" on 0x100000005 gives 0, not the low half 5.
    const FormatCase cases[] = {
        // kind names
        {Num(5), "type", "4:int", false},
        {Ip(10, 0, 0, 1), "type", "4:ipaddr", false},
        {Text("x"), " type", "4:string", false},
        {Num64(1), "type", "4:void", false},
        {VarValue(), "type", "4:void", false},
        {Oct({1}), "type", "4:void", false},
        // sub and tok
        {Text("abcdef"), "sub -3", "4:def", true},
        {Text("abcdef"), "sub 2 -1", "4:cde", true},
        {Text("abcdef"), "sub 0 2", "4:ab", true},
        {Text("abcdef"), "sub 10", "4:", true},
        {Text("abcdef"), "sub -10", "4:abcdef", true},
        {Text("abcdef"), "sub 1 -10", "4:", true},
        {Text("abcdef"), "sub 0x2 3", "4:cde", true},
        {Num(123456), "sub 1 2", "4:23", true},
        {Text("abcdef"), "sub 1 2 3", "4:abcdef", false},
        {Text("a b  c"), "tok 1", "4:b", true},
        {Text("a b  c"), "tok 2", "4:c", true},
        {Text("x,y;z"), "tok 2 ,;", "4:z", true},
        {Text("a b"), "tok 5", "4:", true},
        {Text("a b"), "tok -1", "4:", true},
        {Text("a b"), "tok 1 , x", "4:a b", false},
        // select uses the number before the operation
        {Num(1), "select off on", "4:on", true},
        {Num(0), "select off on", "4:off", true},
        {Num(2), "select off on", "1:2", true},
        {Num(1), "+1 select off on", "4:on", true},
        // input words and operations, plain result
        {Text("12345"), "int /1000", "1:12", false},
        {Text("12345"), "int /1000 as int", "1:12345", false},
        {Text("ff"), "hex", "1:255", false},
        {Oct({0x80, 0x01}), "hex", "1:32769", false},
        {Oct({0xC0}), "bit", "1:3", false},
        {Text("\x80"), "bit", "1:1", false},
        {Text("10.0.0.1"), "ipaddr", "1:167772161", false},
        {Num(7), "+5", "1:12", false},
        {Num(3), "-10", "2:18446744073709551609", false},
        {Num(5000000), "*1000000", "2:5000000000000", false},
        {Num(9), "/0", "1:9", false},
        {Num(9), "%4", "1:1", false},
        {Num64(0x100000005ull), "%0x10", "1:5", false},
        {Ip(0, 0, 1, 2), "+1", "1:259", false},
        {Num64(0x100000005ull), "int as int", "1:0", false},
        {Num64(5), "int as int", "1:5", false},
        {Num64(5), "as int", "1:0", false},
        // output words with the number
        {Num(255), "as hex", "4:000000FF", false},
        {Num(255), "as hex16", "4:00FF", false},
        {Num(0xFFFFFFFFu), "as signed", "4:-1", false},
        {Num(7), "+1 as string", "4:7", false},
        {Oct({'a', 'b'}), "as string", "4:ab", false},
        {Text("keep"), "as string", "4:keep", false},
        {Num(0xC0A80001u), "as ipaddr", "3:192.168.0.1", false},
        {Text("10.1.2.3"), "ipaddr as ipaddr", "3:10.1.2.3", false},
        {Num(90061), "as duration", "4:1 day 01:01 hour", false},
        // output words with the value as it came in
        {Oct({0x00, 0x0a, 0x1b, 0x2c, 0x3d, 0x4e}), "as physaddrWOOUI", "4:00:0a:1b:2c:3d:4e", false},
        {Oct({0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), "as physaddr", "4:ff:ff:ff:ff:ff:ff (Broadcast)", false},
        {Oct({10, 1, 2, 3}), "as InetAddrIPv4", "4:10.1.2.3", false},
        {Text("\x0a\x01\x02\x03"), "as InetAddrIPv4", "4:10.1.2.3", false},
        {Oct({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), "as InetAddrIPv6", "4:2001:db8::1", false},
        {Oct({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64}), "as InetAddrIPv6",
         "4:2001:db8::/64", false},
        {Text("123456789012"), "as serialNo", "4:4001234567089012", false},
        {Text("Gr\xC3\xBC\xC3\x9F"), "as utf8", "4:Gr\xFC\xDF", false},
        {Num(k1900), "as datetime", "4:11/14/2023 10:13:20 PM", false},
        {Num(k1900), "as datetimeWOSec", "4:11/14/2023 10:13 PM", false},
        {Num(k1900), "as date", "4:11/14/2023", false},
        {Num(kEpoch), "as datetimeEpoch", "4:11/14/2023 10:13:20 PM", false},
        {Num(kEpoch), "AS DATETIMEEPOCHWOSEC", "4:11/14/2023 10:13 PM", false},
        {Num(kEpoch), "as dateEpoch", "4:11/14/2023", false},
        {Text("1700000000000"), "as datetimeEpoch", "4:11/14/2023 10:13:20 PM", false},
        {Text("2023-11-14 22:13:20"), "as datetime", "4:11/14/2023 10:13:20 PM", false},
        {Text("2023-11-14 22:13:20"), "as datetimeEpoch", "4:11/14/2023 10:13:20 PM", false},
        {Num(5), "as datetime", "4:", false},
        {Num(1500), "as dec1Ki", "4:1.5 M", false},
        {Num(950), "as dec1", "4:950 ", false},
        {Num(123456789), "as decNoSh", "4:123,456,789 ", false},
        {Num(1500), "as dec1mi", "4:1.5 ", false},
        {Num(1234), "as dec3mi", "4:1.234 ", false},
        {Num(2), "as dec1Me", "4:2 M", false},
        {Num(2500), "as dec1Me", "4:2.5 G", false},
        {Num(1234567), "as dec1KiMe", "4:1,234.6 ", false},
        {Num(0xFFFE), "as dec1TenthSigned16", "4:-0.2 ", false},
        {Num(0xFFFFFF38u), "as dec2HundredthsSigned", "4:-2.00 ", false},
        {Num(1536), "as decBin", "4:2 K", false},
        {Num(1536), "as dec1Bin", "4:1.5 K", false},
        {Num(3), "as dec1MBin", "4:3 M", false},
        {Text("12.345 V"), "as dec1", "4:12.3 V", false},
        // failures leave the value as it is
        {Text("n/a"), "as dec1", "4:n/a", false},
        {Text("abc"), "as physaddr", "4:abc", false},
        {Text("12345"), "as serialNo", "4:12345", false},
        {Num(5), "as nothing", "1:5", false},
        {Num(5), "nothing", "1:5", false},
        {Num(5), "as int +5", "1:5", false},
        {Num(5), "+5 int", "1:5", false},
        {Num(5), "int hex", "1:5", false},
        {Num(5), "+1 +2", "1:5", false},
        {Num(5), "as int as hex", "1:5", false},
        {Num(5), "as int select a b", "1:5", false},
        {Num(5), "as", "1:5", false},
        {Num(5), "", "1:5", false},
        {Num(5), "map", "1:5", false},
        {Num(5), "map A B", "1:5", false},
    };
    for (const FormatCase& c : cases) {
        // The value is rewritten in place, so the row is copied first; c.in must keep the input
        // for the failure messages.
        VarValue v = c.in;
        // Without a device there are no maps to look up, so the two "map" rows can check that a
        // missing or a surplus map name leaves the value alone.
        bool r = FormatContextVar(nullptr, c.format, v, nullptr);
        EXPECT_EQ(Show(v), c.expect) << "format \"" << c.format << "\" on " << Show(c.in);
        EXPECT_EQ(r, c.result) << "format \"" << c.format << "\" on " << Show(c.in);
    }
}

// Separates mistakes in a format from values that do not fit. A word that is unknown, or unknown
// for this kind of value, is traced; "as physaddr" on a number is reported as an unknown token. A
// text without digits for "as dec1" is passed over silently, and so is the time 0, while 77
// seconds is traced as unrealistic.
TEST_F(ValueText, FormatMessages)
{
    struct {
        const char* format;
        VarValue in;
        // Searched for as a part of the trace, so a prefix or a line end around the message does
        // not matter. A null is stricter and demands an empty trace.
        const char* message;  // null: nothing traced
    } cases[] = {
        {"frobnicate", Num(1), "Unknown token: frobnicate"},
        {"as frobnicate", Num(1), "Unknown token: frobnicate"},
        {"as physaddr", Num(1), "Unknown token: physaddr"},
        {"as dec1", Text("n/a"), nullptr},
        {"as serialNo", Text("12345"), nullptr},
        {"as int +5", Num(1), nullptr},
        {"as datetime", Num(77), "Unrealistic time: 77 seconds"},
        {"as datetime", Num(0), nullptr},
    };
    for (auto& c : cases) {
        // Made anew for each row and before the call, because capturing starts in the constructor.
        // With one capture for the whole loop, a message of an earlier row could satisfy or spoil
        // a later one.
        TraceCapture trace;
        VarValue v = c.in;
        FormatContextVar(nullptr, c.format, v, nullptr);
        // Reading the text also ends the capture, so the call under test has to be finished by
        // now.
        std::string text = trace.Text();
        if (c.message)
            EXPECT_NE(text.find(c.message), std::string::npos) << c.format << ": " << text;
        else
            EXPECT_EQ(text, "") << c.format;
    }
}

// The fields stand in the order in which the tables fill them, which differs from the argument
// order of DecimalFormat: there the buffer and its size come between exponent and decimals.
struct DecimalCase {
    VarValue in;
    // The exponent is the power of ten the input is counted in: 1500 with exponent 6 means 1500
    // million and shows as "1.5 G". The decimals apply after scaling, so 999 stays "999 " even
    // with one decimal.
    int exponent, decimals;
    // noScaling suppresses the k, M and G prefixes. isSigned reads the number as two's complement,
    // and is16 first cuts it to its low 16 bits: 0x12345 becomes 0x2345, which is 9029, and with
    // exponent -1 gives "902.9 ".
    bool noScaling, isSigned, is16;
    const char* expect;
    bool result;
};

// The prefix is chosen before rounding, so 1999999 gives "2.0 M". G is the largest prefix, hence
// the 11 digits before the point for the largest 64-bit number. A signed reading takes the low 32
// bits, which turns 0x100000000 into 0. Texts keep their unit and are shortened but not padded:
// "12.345 V" gives "12.3 V", while "42 dBm" stays as it is with two decimals allowed.
TEST_F(ValueText, DecimalFormat)
{
    const DecimalCase cases[] = {
        // the exact integer, not a single-precision float
        {Num(123456789), 0, 0, true, false, false, "123,456,789 ", true},
        {Num(16777217), 0, 0, true, false, false, "16,777,217 ", true},
        {Num(123456789), 0, 1, false, false, false, "123.5 M", true},
        {Num(999), 0, 1, false, false, false, "999 ", true},
        {Num(1000), 0, 1, false, false, false, "1.0 k", true},
        {Num(1999999), 0, 1, false, false, false, "2.0 M", true},
        {Num(0), 3, 1, false, false, false, "0 ", true},
        {Num(1), 9, 1, false, false, false, "1 G", true},
        {Num(1500), 6, 1, false, false, false, "1.5 G", true},
        {Num(2000000), -3, 3, false, false, false, "2.000 k", true},
        {Num(1234), -1, 1, true, false, false, "123.4 ", true},
        {Num(0x12345), -1, 1, true, true, true, "902.9 ", true},
        {Num(0x80000000u), 0, 0, true, true, false, "-2,147,483,648 ", true},
        {Num64(0x100000000ull), 0, 0, true, true, false, "0 ", true},
        {Num64(18446744073709551615ull), 0, 1, false, false, false, "18,446,744,073.7 G", true},
        {Num64(18446744073709551615ull), 0, 0, true, false, false, "18,446,744,073,709,551,615 ", true},
        {Text("12.345 V"), 0, 1, false, false, false, "12.3 V", true},
        {Text("42 dBm"), 0, 2, false, false, false, "42 dBm", true},
        {Text("7"), 0, 1, false, false, false, "7 ", true},
        {Text("12345.5"), 0, 1, false, false, false, "12,345.5 ", true},
        {Text("abc"), 0, 1, false, false, false, "NoDigit", false},
        {Text(""), 0, 1, false, false, false, "NoDigit", false},
        {VarValue(), 0, 1, false, false, false, "unchanged", false},
        {Ip(1, 2, 3, 4), 0, 1, false, false, false, "unchanged", false},
    };
    for (const DecimalCase& c : cases) {
        // The preset text tells two failures apart: a text without a digit overwrites the buffer
        // with "NoDigit", while a void value or an address returns false and leaves the buffer
        // untouched.
        char out[DLG_VALUE_TEXT_SIZE] = "unchanged";
        bool r = DecimalFormat(c.in, c.exponent, out, sizeof out, c.decimals, c.noScaling, c.isSigned, c.is16);
        EXPECT_STREQ(out, c.expect) << Show(c.in) << " exponent " << c.exponent;
        EXPECT_EQ(r, c.result) << Show(c.in);
    }
    char out[DLG_VALUE_TEXT_SIZE];
    // This overload takes the number as two 32-bit halves. Both are 1 here, so the value is
    // 4294967296 + 1.
    EXPECT_TRUE(DecimalFormat64(0x00000001u, 0x00000001u, out, sizeof out, 2, 0, true));
    EXPECT_STREQ(out, "4,294,967,297 ");
    EXPECT_TRUE(DecimalFormat64(5000000000ull, out, sizeof out, 1, 0, false));
    EXPECT_STREQ(out, "5.0 G");

    // Opened only now, after the calls above, so that the trace belongs to the next call alone.
    TraceCapture trace;
    // There is no prefix for 10^5. The call still returns true and formats 1500 as if the exponent
    // were 0; the trace is the one sign of the mistake.
    EXPECT_TRUE(DecimalFormat(Num(1500), 5, out, sizeof out, 1, false, false, false));
    EXPECT_STREQ(out, "1.5 k");
    EXPECT_NE(trace.Text().find("Unsupported prefix: 5"), std::string::npos);
}

// Scales by 1024 but takes the exponent in decimal steps: 3, 6 and 9 stand for K, M and G. So 1536
// with exponent 3 is 1536 K and shows as "1.5 M". The step is chosen before rounding: 1048575 is
// one below 1024 * 1024, stays in K and rounds up to "1,024.00 K". G is the last step, so 3 << 40
// shows as "3,072 G".
TEST_F(ValueText, DecimalFormatBinary)
{
    struct {
        VarValue in;
        int exponent, decimals;
        const char* expect;
    } cases[] = {
        {Num(1023), 0, 1, "1,023 "},
        {Num(1536), 0, 1, "1.5 K"},
        {Num(1048575), 0, 2, "1,024.00 K"},
        {Num(1), 6, 1, "1 M"},
        {Num(1536), 3, 1, "1.5 M"},
        {Num(3), 9, 1, "3 G"},
        {Num64(5ull << 30), 0, 1, "5.0 G"},
        {Num64(3ull << 40), 0, 0, "3,072 G"},
    };
    for (auto& c : cases) {
        char out[DLG_VALUE_TEXT_SIZE] = "";
        EXPECT_TRUE(DecimalFormatBinary(c.decimals, c.exponent, c.in, out, sizeof out));
        EXPECT_STREQ(out, c.expect) << Show(c.in) << " exponent " << c.exponent;
    }
    TraceCapture trace;
    char out[DLG_VALUE_TEXT_SIZE] = "unchanged";
    // Unlike DecimalFormat, the binary form refuses texts, even one that is a plain number. It
    // then leaves the buffer as it was and traces the reason.
    EXPECT_FALSE(DecimalFormatBinary(0, 0, Text("5"), out, sizeof out));
    EXPECT_STREQ(out, "unchanged");
    EXPECT_NE(trace.Text().find("Integer value expected!"), std::string::npos);
}

// Seconds are cut off, not rounded: 3719 seconds give "01:01 hour". The word follows the hours
// alone, so 01 takes "hour" whatever the minutes are, and 00 takes "hours". The day part appears
// from 86400 seconds on. The largest input is 49710 days with 23295 seconds left, which is 06:28
// and 15 dropped seconds.
TEST_F(ValueText, Durations)
{
    struct {
        uint32_t seconds;
        const char* expect;
    } cases[] = {
        {0, "00:00 hours"},
        {59, "00:00 hours"},
        {3600, "01:00 hour"},
        {3660 + 59, "01:01 hour"},
        {7200, "02:00 hours"},
        {86400, "1 day 00:00 hours"},
        {86400 + 3600 + 60 + 1, "1 day 01:01 hour"},
        {2 * 86400 + 3600, "2 days 01:00 hour"},
        {2 * 86400 + 2 * 3600 + 5 * 60, "2 days 02:05 hours"},
        {4294967295u, "49710 days 06:28 hours"},
    };
    for (auto& c : cases) {
        char out[DLG_VALUE_TEXT_SIZE];
        EXPECT_TRUE(xDlgDurationText(c.seconds, out, sizeof out));
        EXPECT_STREQ(out, c.expect) << c.seconds;
    }
}

// The length decides how a text is read. Twelve characters are taken as digits and seventeen as
// digits with separators; both keep their letter case, and "-" becomes ":". Six characters are
// taken as raw bytes, so "ABCDEF" gives 41:42:43:44:45:46. The digits are not checked, as the row
// of z shows.
TEST_F(ValueText, MacTexts)
{
    struct {
        VarValue in;
        // Allows a note behind the address. The broadcast address gets its note in upper and lower
        // case and from octets as well as from text; the row of z gets none.
        bool vendor;
        const char* expect;  // null: false and the text unchanged
    } cases[] = {
        {Oct({0x00, 0x01, 0x02, 0x03, 0x04, 0xab}), false, "00:01:02:03:04:ab"},
        {Text("0001020304AB"), false, "00:01:02:03:04:AB"},
        {Text("00-01-02-03-04-ab"), false, "00:01:02:03:04:ab"},
        {Text("ABCDEF"), false, "41:42:43:44:45:46"},
        {Oct({0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), true, "ff:ff:ff:ff:ff:ff (Broadcast)"},
        {Text("FFFFFFFFFFFF"), true, "FF:FF:FF:FF:FF:FF (Broadcast)"},
        {Text("ff:ff:ff:ff:ff:ff"), true, "ff:ff:ff:ff:ff:ff (Broadcast)"},
        {Text("zzzzzzzzzzzz"), true, "zz:zz:zz:zz:zz:zz"},
        {Text("abc"), false, nullptr},
        {Oct({1, 2, 3, 4, 5}), false, nullptr},
        {Num(6), false, nullptr},
    };
    for (auto& c : cases) {
        char out[DLG_VALUE_TEXT_SIZE] = "unchanged";
        // A null expectation stands for two demands at once: the call returns false, and the next
        // check finds the preset text still in the buffer.
        EXPECT_EQ(xDlgMacText(c.in, out, sizeof out, c.vendor), c.expect != nullptr) << Show(c.in);
        EXPECT_STREQ(out, c.expect ? c.expect : "unchanged") << Show(c.in);
    }
}

// Bits are numbered from the top of the first octet, and bit n becomes 1 << n. So 0x80 gives 1,
// 0x01 gives 0x80, and a second octet 0x80 is bit 8, which makes 0x80 0x80 into 0x101. Four octets
// fill the 32 bits; five are refused. No octets at all is valid and means that no bit is set.
TEST_F(ValueText, Bitfields)
{
    struct {
        VarValue in;
        bool ok;
        uint32_t expect;
    } cases[] = {
        {Oct({0x80}), true, 1},
        {Oct({0x01}), true, 0x80},
        {Oct({0xC0}), true, 3},
        {Oct({0x80, 0x80}), true, 0x101},
        {Oct({0x00, 0x00, 0x00, 0x01}), true, 0x80000000u},
        {Oct({}), true, 0},
        {Oct({1, 2, 3, 4, 5}), false, 0},
        {Num(1), false, 0},
        {Text("\x80"), false, 0},
    };
    for (auto& c : cases) {
        // Preset to a number that no row expects. It proves that a refused input sets the result
        // to 0 and does not leave the caller's old number in place.
        uint32_t n = 12345;
        EXPECT_EQ(xDlgGetBitfield(c.in, &n), c.ok) << Show(c.in);
        EXPECT_EQ(n, c.expect) << Show(c.in);
    }
    TraceCapture trace;
    uint32_t n;
    xDlgGetBitfield(Oct({1, 2, 3, 4, 5}), &n);
    // The spelling has to match the traced message letter for letter.
    EXPECT_NE(trace.Text().find("Bitfeld is too long: 5 byte"), std::string::npos);
}

// A time is accepted once it lies more than 946080000 seconds after 1970, which is 30 years of 365
// days. The seven leap days in between put the first accepted second at 12/25/1999 12:00:01 AM.
// Times counted from 1900 are first reduced by 2208988800, so 2208988799 would lie before 1970 and
// is rejected. The expected texts are in UTC.
TEST_F(ValueText, Dates)
{
    struct {
        uint64_t seconds;
        bool withTime, withSeconds, from1970;
        const char* expect;
    } cases[] = {
        {k1900, true, true, false, "11/14/2023 10:13:20 PM"},
        {kEpoch, true, false, true, "11/14/2023 10:13 PM"},
        {kEpoch, false, true, true, "11/14/2023"},
        {2208988799u, true, true, false, ""},
        {0, true, true, false, ""},
        {946080000u, true, true, true, ""},
        {946080001u, true, true, true, "12/25/1999 12:00:01 AM"},
        {946080001u + 2208988800u, false, false, false, "12/25/1999"},
        {~0ull, true, true, true, ""},
    };
    for (auto& c : cases) {
        char out[DLG_VALUE_TEXT_SIZE] = "unchanged";
        // Returns true for a rejected time as well; the empty text is what tells the caller. With
        // withTime off, withSeconds has no effect.
        EXPECT_TRUE(xDlgGetDateTimeFormat(c.seconds, out, sizeof out, c.withTime, c.withSeconds, c.from1970));
        EXPECT_STREQ(out, c.expect) << c.seconds;
    }
    // values: seconds, a text of digits counts milliseconds, other texts are time stamps
    struct {
        // The kind selects the reading. For "1700000000999" the last three digits are milliseconds
        // and are dropped. A written date ignores from1970: dots mean day first, slashes with a
        // leading month mean month first, and a fraction such as ",500" is dropped.
        VarValue in;
        bool from1970;
        const char* expect;
        // False is for kinds that cannot hold a time here, octets and 64-bit numbers. A text that
        // is no date returns true. Both cases empty the buffer.
        bool ok;
    } values[] = {
        {Num(k1900), false, "11/14/2023 10:13:20 PM", true},
        {Num(kEpoch), true, "11/14/2023 10:13:20 PM", true},
        {Text("1700000000999"), true, "11/14/2023 10:13:20 PM", true},
        {Text("3908988800000"), false, "11/14/2023 10:13:20 PM", true},
        {Text("2023/11/14 22:13:20,500"), false, "11/14/2023 10:13:20 PM", true},
        {Text("14.11.2023 22:13:20"), true, "11/14/2023 10:13:20 PM", true},
        {Text("11/14/2023 22:13:20"), false, "11/14/2023 10:13:20 PM", true},
        {Text("yesterday"), false, "", true},
        {Text(""), false, "", true},
        {Oct({1, 2, 3, 4}), false, "", false},
        {Num64(kEpoch), true, "", false},
    };
    for (auto& c : values) {
        char out[DLG_VALUE_TEXT_SIZE] = "unchanged";
        EXPECT_EQ(xDlgGetDateTimeFormatValue(c.in, out, sizeof out, true, true, c.from1970), c.ok) << Show(c.in);
        EXPECT_STREQ(out, c.expect) << Show(c.in);
    }
}

// The result is the difference of the first parts that differ, not just a sign: 12 against 3 in
// the third part gives 9. Callers should therefore test for below, equal to or above 0. Parts
// compare as numbers, so 1.10 is newer than 1.9; missing parts count as 0, and the trailing " Rel"
// is ignored.
TEST_F(ValueText, Versions)
{
    struct {
        const char *a, *b;
        int expect;
    } cases[] = {
        {"1.2.3", "1.2.4", -1}, {"2.0", "1.9.9", 1},       {"1.10", "1.9", 1},
        {"1.2", "1.2.0", 0},    {"8.84.12", "8.84.3", 9},   {"", "0.0.0", 0},
        {"3", "1.5", 2},        {"10.0.0", "9.99.99", 1},   {"7.1.2 Rel", "7.1.2", 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(xVersionCompare(c.a, c.b), c.expect) << c.a << " " << c.b;
    TraceCapture trace;
    // A missing version compares as equal and is traced, so 0 alone does not prove that two
    // versions are the same.
    EXPECT_EQ(xVersionCompare(nullptr, "1.0"), 0);
    EXPECT_NE(trace.Text().find("Missing version: (null), 1.0"), std::string::npos);
}

TEST_F(ValueText, InetAddr)
{
    EXPECT_EQ(xDlgInetAddr("192.168.1.2"), htonl(0xC0A80102u));
    EXPECT_EQ(xDlgInetAddr(""), 0u);
    EXPECT_EQ(xDlgInetAddr(nullptr), 0u);
    EXPECT_EQ(xDlgInetAddr("no address"), 0xFFFFFFFFu);
}

TEST_F(ValueTextGerman, NumbersDurationsDates)
{
    char out[DLG_VALUE_TEXT_SIZE];
    // Fatal on purpose of order: out is not initialised, so comparing it after a failed call would
    // read undefined bytes.
    ASSERT_TRUE(DecimalFormat(Num(123456789), 0, out, sizeof out, 0, true, false, false));
    EXPECT_STREQ(out, "123.456.789 ");
    const struct {
        VarValue in;
        const char* format;
        const char* expect;  // Show() of the result
    } cases[] = {
        {Num(1500), "as dec1Ki", "4:1,5 M"},
        {Num(90061), "as duration", "4:1 Tag 01:01 Stunde"},
        {Num(2 * 86400 + 7200), "as duration", "4:2 Tage 02:00 Stunden"},
        {Num(kEpoch), "as datetimeEpoch", "4:14.11.2023 22:13:20"},
        {Text("14.11.2023 22:13:20"), "as datetimeWOSec", "4:14.11.2023 22:13"},
    };
    for (auto& c : cases) {
        VarValue v = c.in;
        // The return value is dropped because these output words return false even when they
        // succeed.
        FormatContextVar(nullptr, c.format, v, nullptr);
        EXPECT_EQ(Show(v), c.expect) << "format \"" << c.format << "\" on " << Show(c.in);
    }
}

// ---- maps ---------------------------------------------------------------------------------

struct MapDevice {
    ObjDevice device;
    // Owns the maps. The device's own list links the same objects through their next pointers
    // without a second copy.
    std::vector<ObjTextMap*> maps;
    ~MapDevice()
    {
        for (ObjTextMap* m : maps)
            delete m;
    }
    // Puts the map at the head of the device's list, so the map added last is found first. The two
    // lists may differ in length: one target more than there are sources serves as the default.
    void Add(const char* name, std::vector<VarValue> from, std::vector<VarValue> to)
    {
        ObjTextMap* m = new ObjTextMap;
        m->name = name;
        m->from = std::move(from);
        m->to = std::move(to);
        // The old head has to be taken over before the next line replaces it; the other way round
        // the map would point to itself and a search through the list would not end.
        m->next = device.maps;
        device.maps = m;
        maps.push_back(m);
    }
};

class ValueMap : public ValueText {
protected:
    void SetUp() override
    {
        // A fatal failure in the base returns from that function alone, so the maps are still
        // added. googletest sees the failure and skips the test body.
        ValueText::SetUp();
        // Three sources and four targets: "other" answers for a number that is not listed.
        // "Strict" below has no such extra target, so an unlisted number finds nothing there.
        m.Add("IfType", {Num(6), Num(24), Num(131)}, {Text("ethernet"), Text("loopback"), Text("tunnel"), Text("other")});
        m.Add("Status", {Num(1), Num(2)}, {Text("up"), Text("down: $(f)"), Text("unknown")});
        m.Add("Strict", {Num(1), Num(2)}, {Text("up"), Text("down")});
        m.Add("Typed", {Text("a"), Text("b"), Text("c")}, {Num(7), Ip(1, 2, 3, 4), Oct({9}), Text("$(from)?")});
        // For mapBits the sources are bit values, not bit numbers. The octet 0xC0 reads as 3 and
        // so meets the sources 1 and 2.
        m.Add("Flags", {Num(1), Num(2), Num(4)}, {Text("red"), Text("green $f"), Text("blue")});
        m.Add("Whole", {Num(1)}, {Text("one"), Text("$F")});
        // With no sources the single target is the default for whatever comes in. It mixes the
        // input's own variable with names and numbers that do not resolve.
        m.Add("Unknown", {}, {Text("$(from) $(nosuchname) $(9) $q.")});
        // The first source is a text on purpose of the message check: mapBits needs integers,
        // traces this entry and goes on with the next one.
        m.Add("BadFlags", {Text("1"), Num(2)}, {Text("red"), Text("green")});
    }
    MapDevice m;
};

struct MapCase {
    const char* map;
    VarValue in;
    const char* expect;  // Show() of the result
    // False means that no target was found, and the value keeps its kind and content.
    bool result;
};

// Runs each row twice, by direct call and through the word "map", and both must agree. Map names
// ignore case, and a text "131" matches the number 131. The target's kind is carried over, so
// "Typed" can return a number, an address or octets. In "Unknown" the input 5 replaces $(from),
// $(nosuchname) stays as written, and $(9) and $q vanish.
TEST_F(ValueMap, Targets)
{
    const MapCase cases[] = {
        {"IfType", Num(24), "4:loopback", true},
        {"iftype", Num(7), "4:other", true},
        {"IfType", Text("131"), "4:tunnel", true},
        {"Status", Num(7), "4:unknown", true},
        {"Status", Num(2), "4:down: 2", true},
        {"Strict", Num(7), "1:7", false},
        {"Typed", Text("a"), "1:7", true},
        {"Typed", Text("b"), "3:1.2.3.4", true},
        {"Typed", Text("c"), "5:\x09", true},
        {"Typed", Text("d"), "4:d?", true},
        {"Whole", Num(5), "1:5", true},  // a target that is exactly the variable keeps its kind
        {"Unknown", Num(5), "4:5 $(nosuchname)  .", true},
        {"Nothing", Num(1), "1:1", false},
    };
    for (auto& c : cases) {
        VarValue v = c.in;
        EXPECT_EQ(EvalTextMapping(nullptr, c.map, v, &m.device), c.result) << c.map << " " << Show(c.in);
        EXPECT_EQ(Show(v), c.expect) << c.map << " " << Show(c.in);
        // The first call has replaced the value by its target, so the input must be restored
        // before the second run.
        v = c.in;
        std::string format = std::string("map ") + c.map;
        EXPECT_EQ(FormatContextVar(&m.device, format.c_str(), v, nullptr), c.result) << format;
        EXPECT_EQ(Show(v), c.expect) << format;
    }
    TraceCapture trace;
    VarValue v = Num(1);
    EvalTextMapping(nullptr, "Nothing", v, &m.device);
    EXPECT_NE(trace.Text().find("Unknown token: Nothing"), std::string::npos);
}

// Targets of the set bits are joined with ", " in map order. $f stands for the whole input, so
// 0xE0 shows the octet E0 after "green", not the single bit. 0x10 reads as 8, which "Flags" does
// not list, so the octets stay. A number is refused even though 3 would match two bits.
TEST_F(ValueMap, Bits)
{
    const MapCase cases[] = {
        {"Flags", Oct({0xC0}), "4:red, green \xC0", true},
        {"Flags", Oct({0x20}), "4:blue", true},
        {"Flags", Oct({0xE0}), "4:red, green \xE0, blue", true},
        {"Flags", Oct({0x10}), "5:\x10", false},
        {"Flags", Num(3), "1:3", false},
        {"BadFlags", Oct({0xC0}), "4:green", true},
    };
    for (auto& c : cases) {
        VarValue v = c.in;
        std::string format = std::string("mapBits ") + c.map;
        EXPECT_EQ(FormatContextVar(&m.device, format.c_str(), v, nullptr), c.result) << format << " " << Show(c.in);
        EXPECT_EQ(Show(v), c.expect) << format << " " << Show(c.in);
    }
    TraceCapture trace;
    VarValue v = Oct({0xC0});
    EvalTextMappingBits(nullptr, "BadFlags", v, &m.device);
    // The value is already the text "green" from the call before. That does not matter here, since
    // just the two messages are checked.
    EvalTextMappingBits(nullptr, "Missing", v, &m.device);
    std::string text = trace.Text();
    EXPECT_NE(text.find("Integer expected: BadFlags!"), std::string::npos) << text;
    EXPECT_NE(text.find("Unknown token: Missing"), std::string::npos) << text;
}

// Stands in for the caller's variables: x is 24, and other names are reported as not found.
bool ResolveX(VarValue& out, const char* name, void*)
{
    if (std::strcmp(name, "x") != 0)
        return false;
    out.SetNumber(24);
    return true;
}

TEST_F(ValueMap, ExpansionAppliesFormatWords)
{
    // The formatter is a global hook. It is taken out again right after the expansion, before the
    // check, so that later tests expand without it.
    VarSetFormatter(FormatContextVar);
    VarValue out;
    // One variable with three formats: 24 maps to "loopback", as hex16 it is 0018, and "select a
    // b" has choices for 0 and 1 alone, so 24 stays.
    VarExpandText(out, "if $(x map IfType), $(x as hex16), $(x select a b)", nullptr, &m.device, nullptr, ResolveX,
                  nullptr);
    VarSetFormatter(nullptr);
    EXPECT_EQ(Show(out), "4:if loopback, 0018, 24");
}

// Two targets of 200 characters and the ", " between them make 402 characters. The text is cut to
// 255, and the call still reports success.
TEST_F(ValueMap, JoinedTargetsStopAt255Characters)
{
    std::string longText(200, 'x');
    m.Add("Long", {Num(1), Num(2)}, {Text(longText.c_str()), Text(longText.c_str())});
    VarValue v = Oct({0xC0});
    EXPECT_TRUE(EvalTextMappingBits(nullptr, "Long", v, &m.device));
    EXPECT_EQ(std::strlen(v.Text()), 255u);
}

}  // namespace
