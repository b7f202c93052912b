// String functions: copies, trimming, replacement, searching, natural order, split,
// tokeniser, numbers, versions, serial numbers and Latin-1 replacements.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/testsupport.h"
#include "util/ulist.h"
#include "util/ustring.h"
#include "util/utrace.h"

namespace {

// Runs the string helpers over tables of inputs and expected results, and streams the input into
// many of the checks so that a failing row can be found. Functions that edit their text in place
// get a local char buffer, since literals must not be written. Elements and Tokens turn the two
// list forms, a block of null-terminated strings and a cursor-driven tokeniser, into vectors that
// can be compared with one expression. TraceCapture sends the trace to a file in a temporary
// folder, so that the test of cut copies can read back what was logged.
std::vector<std::string> Elements(const char* multi)
{
    std::vector<std::string> out;
    // Steps over one element and its null at a time; an empty element ends the walk. For
    // "a\0b\0\0" p stands at offsets 0 and 2 and stops at 4. A null block gives an empty vector.
    for (const char* p = multi; p && *p; p += std::strlen(p) + 1)
        out.push_back(p);
    return out;
}

// Trace lines written while the object lives, read back from a trace file.
class TraceCapture {
public:
    TraceCapture()
    {
        // Counts objects across the process, so that a second capture gets trace1.txt and not the
        // file of the first.
        static int n = 0;
        path_ = dir_.file("trace" + std::to_string(n++) + ".txt");
        // The path goes in quotes because the name of a temporary folder may hold spaces.
        std::string cmd = "/debug:\"" + path_ + "\"";
        xUtilTraceInit(cmd.c_str());
    }
    std::string Text() const { return skytest::ReadFile(path_); }

private:
    skytest::TempDir dir_;
    std::string path_;
};

TEST(StrCpySafe, CopiesAndCuts)
{
    struct Case {
        // The capacity told to the function; the real buffer stays at 16 bytes in all rows.
        size_t size;
        const char* source;
        const char* expected;
    } cases[] = {
        {10, "abc", "abc"}, {4, "abc", "abc"}, {3, "abc", "ab"}, {1, "abc", ""}, {1, "", ""},
    };
    for (const Case& c : cases) {
        char buf[16];
        // Filled with x so that a missing terminator shows: for size 3 the result must be "ab" and
        // a null written by the function, not a zero that was there by chance.
        std::memset(buf, 'x', sizeof(buf));
        // Compares addresses, not text: the function returns its destination.
        EXPECT_EQ(buf, xUtilStrCpySafe(buf, c.size, c.source));
        EXPECT_STREQ(c.expected, buf) << c.size << " " << c.source;
    }
}

TEST(StrCpySafe, CutIsTracedWithBothTextsButSecretsOnlyByLength)
{
    static TraceCapture trace;  // one trace file for the process
    char buf[4];
    // Four bytes hold three characters and the null, so "longtext" becomes "lon", and the trace
    // must quote both.
    xUtilStrCpySafe(buf, sizeof(buf), "longtext");
    // The secret has 13 characters and 3 fit, which are the two numbers expected in the trace
    // below.
    xUtilStrCpySafeSecret(buf, sizeof(buf), "hunter2secret");
    std::string text = trace.Text();
    EXPECT_NE(std::string::npos,
              text.find("Unexpected truncation of copied string. String exceeds valid range!!! "
                        "\"longtext\" => \"lon\""))
        << text;
    // The search text stops at the parenthesis, so edits that shift lines in ustring.cpp do not
    // break the test.
    EXPECT_NE(std::string::npos, text.find("ustring.cpp(")) << text;
    EXPECT_NE(std::string::npos, text.find("Lib.Util.xUtilStrCpySafe; ")) << text;
    EXPECT_NE(std::string::npos, text.find("Length 13 exceeds valid range 3")) << text;
    EXPECT_EQ(std::string::npos, text.find("hunter")) << text;
    // Looks for the cut copy: "hun" in quotes would give away the start of the secret even where
    // the full text is missing.
    EXPECT_EQ(std::string::npos, text.find("hun\"")) << text;
}

TEST(StrTrim, BothEnds)
{
    // Only the ends are trimmed, so "--a-b--" keeps its inner dash. A set that covers the whole
    // text leaves an empty string, and an empty set removes nothing.
    struct Case {
        const char* in;
        const char* set;  // null: white space
        const char* out;
    } cases[] = {
        {"  a b \t\r\n\v\f", nullptr, "a b"},
        {"\t\t", nullptr, ""},
        {"", nullptr, ""},
        {"\"quoted\"", "\"", "quoted"},
        {"xyxyx", "xy", ""},
        {"--a-b--", "-", "a-b"},
        {"abc", "", "abc"},
    };
    for (const Case& c : cases) {
        char buf[32];
        std::strcpy(buf, c.in);
        if (c.set)
            xUtilStrTrimChars(buf, c.set);
        else
            xUtilStrTrim(buf);
        EXPECT_STREQ(c.out, buf) << "[" << c.in << "]";
    }
}

// Matches do not overlap: "aaaa" has "aa" at 0 and 2 and gives "bb". Replacing "a" by "aa" in
// "aaa" ends at six letters because inserted text is skipped. An empty search text changes
// nothing.
TEST(StrReplace, LeftToRightNeverSearchingInsertedText)
{
    struct Case {
        const char* in;
        const char* find;
        const char* repl;
        const char* out;
    } cases[] = {
        {"%N-%Y.Log", "%N", "router", "router-%Y.Log"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"abab", "ab", "", ""},
        {"aaaa", "aa", "b", "bb"},
        {"none", "x", "y", "none"},
        {"xx", "x", "xyx", "xyxxyx"},
        {"abc", "", "z", "abc"},
    };
    for (const Case& c : cases) {
        // The function is not told the buffer size, so a new row must fit with its result; the
        // longest now is "router-%Y.Log" with 13 characters.
        char buf[64];
        std::strcpy(buf, c.in);
        xUtilStrReplace(buf, c.find, c.repl);
        EXPECT_STREQ(c.out, buf) << c.in << " " << c.find << " " << c.repl;
    }
}

TEST(StrFindAny, LastElementFirstDecides)
{
    // The literal's own closing null follows the written one and so forms the empty element that
    // ends the list.
    const char list[] = "b\0cd\0";
    const char text[] = "abcdb";
    char* end = nullptr;
    // "cd" is the last element and occurs: it decides although "b" comes earlier
    EXPECT_EQ(text + 2, xUtilStrFindAny(text, list, &end));
    EXPECT_EQ(text + 4, end);
    const char list2[] = "b\0zz\0";
    // "zz" is tried first and does not occur, so "b" decides: the hit is at offset 1 and end
    // points just behind it.
    EXPECT_EQ(text + 1, xUtilStrFindAny(text, list2, &end));
    EXPECT_EQ(text + 2, end);
    const char list3[] = "x\0y\0";
    EXPECT_EQ(nullptr, xUtilStrFindAny(text, list3, nullptr));
    EXPECT_EQ(nullptr, xUtilStrFindAny(text, "", nullptr));
    EXPECT_EQ(nullptr, xUtilStrFindAny(nullptr, list, nullptr));
}

// Other characters may lie between those of the pattern, and the result points at the first one
// matched: "xaxbxc" gives 1. A text character serves only once, so "aa" is not found in "a".
TEST(StrFindLoose, CharactersInOrder)
{
    struct Case {
        const char* text;
        const char* pattern;
        int offset;  // -1: no match
    } cases[] = {
        {"xaxbxc", "abc", 1}, {"xacb", "abc", -1}, {"abc", "", 0},   {"abc", "c", 2},
        {"aabbcc", "abc", 0}, {"ab", "abc", -1},   {"", "a", -1},    {"ABC", "abc", -1},
        {"a", "aa", -1},      {"aa", "aa", 0},
    };
    for (const Case& c : cases) {
        char* hit = xUtilStrFindLoose(c.text, c.pattern);
        EXPECT_EQ(c.offset, hit ? static_cast<int>(hit - c.text) : -1) << c.text << " " << c.pattern;
    }
    // A null pattern acts like the empty one and returns the start of the text.
    EXPECT_STREQ("abc", xUtilStrFindLoose("abc", nullptr));
}

TEST(StrFindLoose, NoCaseUsesLocaleUpperCase)
{
    const unsigned long english = 0x0409;
    const char text[] = "xAxBxC";
    EXPECT_EQ(text + 1, xUtilStrFindLooseNoCase(text, "abc", english));
    EXPECT_EQ(nullptr, xUtilStrFindLooseNoCase("xacb", "ABC", english));
    // accented letters of the ANSI code page have upper-case forms too
    const char umlaut[] = "gr\xfc\xdf";    // grüß
    // Needs a Western ANSI code page such as 1252, where \xfc and \xdc are the two cases of one
    // letter. The text's last character is left over and does not hinder the match.
    EXPECT_EQ(umlaut, xUtilStrFindLooseNoCase(umlaut, "GR\xdc", english));
}

TEST(StrCmpNatural, OrderTable)
{
    // The first field turns natural order on and the second ignores case. Natural order takes 9
    // below 10; with null options the bytes decide, and '9' is above '1'.
    UTIL_STRCMP_OPT natural = {1, 0, 10};
    UTIL_STRCMP_OPT naturalNoCase = {1, 1, 10};
    UTIL_STRCMP_OPT noCase = {0, 1, 10};
    struct Case {
        const char* a;
        const char* b;
        const UTIL_STRCMP_OPT* opt;
        int sign;
    } cases[] = {
        {"item9", "item10", &natural, -1},
        {"item9", "item10", nullptr, 1},
        {"item10", "item9", &natural, 1},
        {"Folder10", "folder9", &naturalNoCase, 1},
        {"FOLDER", "folder", &naturalNoCase, 0},
        {"abc", "ABD", &noCase, -1},
        {"item9", "item10", &noCase, 1},  // natural off: provisional byte difference
        {"a12", "a1", &natural, 1},       // one digit, the one before is a digit
        {"a1", "a", &natural, 1},
        {"x007", "x7", &natural, -1},     // equal numbers: the differing characters decide
        {"ab2", "ab10", &natural, -1},
        {"v1.10", "v1.9", &natural, 1},
        {"same", "same", &natural, 0},
    };
    for (const Case& c : cases) {
        int r = xUtilStrCmpNatural(c.a, c.b, c.opt);
        // Only the sign is compared, as the size of the difference is not part of what the table
        // fixes.
        int sign = r < 0 ? -1 : (r > 0 ? 1 : 0);
        EXPECT_EQ(c.sign, sign) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(0, xUtilStrCmpNatural(nullptr, nullptr, &natural));
    // EXPECT_GT(0, r) asks for r below zero: null sorts before a text and equals another null.
    EXPECT_GT(0, xUtilStrCmpNatural(nullptr, "a", &natural));
    EXPECT_LT(0, xUtilStrCmpNatural("a", nullptr, nullptr));
}

// Any character of the delimiter string separates, and a run counts once: "a;;b;" gives two
// pieces.
TEST(StrSplit, PiecesBetweenDelimiters)
{
    struct Case {
        const char* text;
        const char* delims;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a;;b;", ";", {"a", "b"}},
        {";a;b", ";", {}},  // an empty first element ends the list at once
        {"a,b c", ", ", {"a", "b", "c"}},
        {"", ";", {}},
        {"abc", ";", {"abc"}},
    };
    for (const Case& c : cases) {
        char* multi = xUtilStrSplit(c.text, c.delims);
        ASSERT_NE(nullptr, multi);
        EXPECT_EQ(c.pieces, Elements(multi)) << c.text;
        xUtilFree(multi);
    }
    EXPECT_EQ(nullptr, xUtilStrSplit(nullptr, ";"));
}

std::vector<std::string> Tokens(const char* input, const char* delims, const char* quotes)
{
    // The tokeniser takes a non-const cursor, so it works on a writable copy; the + 1 brings the
    // terminating null along.
    std::vector<char> buf(input, input + std::strlen(input) + 1);
    std::vector<std::string> out;
    char* cursor = buf.data();
    while (char* t = xUtilStrTok(&cursor, delims, quotes))
        out.push_back(t);
    // The cursor must be null once the tokens run out, so that a further call finds nothing
    // either.
    EXPECT_EQ(nullptr, cursor);
    return out;
}

// Quotes stay in the token, and each character of the quote set opens a part that the same
// character closes, as the row with 'a,b' and "c,d" shows.
TEST(StrTok, QuotesAndTheSecondQuotedPart)
{
    using V = std::vector<std::string>;
    EXPECT_EQ((V{"a", "b", "c"}), Tokens("  a  b c ", " ", nullptr));
    EXPECT_EQ((V{"\"a b\"", "c"}), Tokens("\"a b\" c", " ", "\""));
    EXPECT_EQ((V{"x\"a b\"y", "z"}), Tokens("x\"a b\"y z", " ", "\""));
    EXPECT_EQ((V{"'a,b'", "\"c,d\""}), Tokens("'a,b',\"c,d\"", ",", "'\""));
    // a quoted part that closes before the delimiter comes first: the second quoted part
    // around the delimiter does not protect it
    EXPECT_EQ((V{"\"a\"\"b", "c\""}), Tokens("\"a\"\"b c\"", " ", "\""));
    // an unclosed quote does not protect
    EXPECT_EQ((V{"\"a", "b"}), Tokens("\"a b", " ", "\""));
    // quoted delimiter with no delimiter behind: the token runs to the end
    EXPECT_EQ((V{"\"a b\"c"}), Tokens("\"a b\"c", " ", "\""));
    EXPECT_EQ(V{}, Tokens("   ", " ", "\""));

    char* none = nullptr;
    EXPECT_EQ(nullptr, xUtilStrTok(&none, " ", nullptr));
    EXPECT_EQ(nullptr, xUtilStrTok(nullptr, " ", nullptr));
}

// Reading stops at the first character that is no digit below the radix, so a sign or a leading
// blank gives 0. "zz" in radix 36 is 35 * 36 + 35 = 1295.
TEST(StrToUInt64, DigitsBelowRadix)
{
    struct Case {
        const char* text;
        unsigned radix;
        uint64_t value;
    } cases[] = {
        {"123abc", 10, 123},
        {"ff", 16, 255},
        {"FFz", 16, 255},
        {"zz", 36, 35 * 36 + 35},
        {"18446744073709551615", 10, 18446744073709551615ull},
        {"-5", 10, 0},
        {" 5", 10, 0},
        {"101", 2, 5},
        {"1:", 11, 1 * 11 + 10},  // ':' has the digit value 10
        {"", 10, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, xUtilStrToUInt64(c.text, c.radix)) << c.text << " radix " << c.radix;
}

// The minor number needs two digits, so "8.8" fails even against 8.8. A missing build counts as 0:
// "8.84" meets build 0 but not 1. A higher minor number settles it without the build, as "8.90"
// does against 8.84.99.
TEST(VersionAtLeast, Table)
{
    struct Case {
        const char* text;
        int major, minor, build;
        bool result;
    } cases[] = {
        {"8.84", 8, 84, 0, true},
        {"8.84", 8, 84, 1, false},
        {"8.84.0012", 8, 84, 12, true},
        {"8.84.0012", 8, 84, 13, false},
        {"8.90", 8, 84, 99, true},
        {"8.50", 8, 84, 0, false},
        {"9.00", 8, 99, 0, true},
        {"7.99", 8, 0, 0, false},
        {"8.8", 8, 8, 0, false},  // three characters only
        {"8.x4", 8, 0, 0, false},
        {"10.05.0100", 10, 5, 100, true},
        {"", 0, 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, xUtilVersionAtLeast(c.text, c.major, c.minor, c.build))
            << c.text << " >= " << c.major << "." << c.minor << "." << c.build;
    EXPECT_FALSE(xUtilVersionAtLeast(nullptr, 0, 0, 0));
}

TEST(SerialNumber, TwelveDigitsBecomeSixteen)
{
    char buf[17];
    std::strcpy(buf, "123456789012");
    // The twelve digits are split as 1234567 and 89012; 400 goes in front and a 0 between them.
    EXPECT_TRUE(xUtilMovaruSerialNumberConvert16Digits(buf, sizeof(buf)));
    EXPECT_STREQ("4001234567089012", buf);

    std::strcpy(buf, "4001234567089012");
    EXPECT_TRUE(xUtilMovaruSerialNumberConvert16Digits(buf, sizeof(buf)));
    EXPECT_STREQ("4001234567089012", buf);

    std::strcpy(buf, "123456789012");
    // Sixteen digits and the null need 17 bytes. With 16 the call must fail and leave the text as
    // it was.
    EXPECT_FALSE(xUtilMovaruSerialNumberConvert16Digits(buf, 16));
    EXPECT_STREQ("123456789012", buf);

    std::strcpy(buf, "12345");
    EXPECT_FALSE(xUtilMovaruSerialNumberConvert16Digits(buf, sizeof(buf)));
    EXPECT_STREQ("12345", buf);
}

TEST(Latin1ToAscii, ReplacementTable)
{
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {192, "A"}, {193, "A"}, {196, "Ae"}, {200, "E"}, {201, "E"}, {204, "I"}, {205, "I"},
        {210, "O"}, {211, "O"}, {214, "Oe"}, {217, "U"}, {218, "U"}, {220, "Ue"}, {221, "Y"},
        {223, "ss"}, {224, "a"}, {225, "a"}, {228, "ae"}, {232, "e"}, {233, "e"}, {236, "i"},
        {237, "i"}, {242, "o"}, {243, "o"}, {246, "oe"}, {249, "u"}, {250, "u"}, {252, "ue"},
        {253, "y"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(nullptr, xUtilLatin1ToAscii(c.code)) << c.code;
        EXPECT_STREQ(c.text, xUtilLatin1ToAscii(c.code)) << c.code;
    }
    // a signed char holding 0xFC gives the same as its unsigned code
    EXPECT_STREQ("ue", xUtilLatin1ToAscii(static_cast<char>(0xfc)));
    // 448 is 256 + 192: a lookup that cut the code to one byte would take it for 192 and return
    // "A".
    for (int code : {65, 194, 195, 197, 198, 199, 222, 226, 255, 127, 0, 256, 448})
        EXPECT_EQ(nullptr, xUtilLatin1ToAscii(code)) << code;
}

}  // namespace
