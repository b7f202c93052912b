// Term language: tokens, precedence, readings of every value kind, failures and "==".
#include "source/zmterm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include "trace_capture.h"
#include "value_builders.h"

namespace {

// Octets written as a string with its length, zero bytes included.
VarValue Oct(const char* bytes, uint32_t n)
{
    VarValue v;
    v.SetOctets(bytes, n);
    return v;
}

// Test variables: "$n" a number, "$v" void, "$a" an address, "$o" a MAC octet string,
// "$b" a 64-bit number, "$t" a text; any other text stays a text.
void TestExpander(VarValue& out, const char* text, ObjDevice*, const ObjEvalContext*)
{
    // The whole operand is compared, so "$n" matches but a longer text that begins with it does
    // not. The device and the context go unused, which lets the tests pass null for both.
    if (!std::strcmp(text, "$n"))
        out = Num(42);
    else if (!std::strcmp(text, "$v"))
        out.Clear();
    else if (!std::strcmp(text, "$a"))
        out = Ip(10, 0, 0, 1);
    else if (!std::strcmp(text, "$o"))
        out = Oct("\x00\x0a\x0b\xcc\xdd\xee", 6);
    else if (!std::strcmp(text, "$b"))
        out = Num64(0x100000000ull);
    else if (!std::strcmp(text, "$(x)"))
        out = Text("xx");
    else
        out.SetText(text);
}

// The expander is set for the whole process, not for one term. Clearing it after each test keeps
// these test variables out of tests that do not use the fixture.
class TermTest : public ::testing::Test {
protected:
    void SetUp() override { TermSetOperandExpander(TestExpander); }
    void TearDown() override { TermSetOperandExpander(nullptr); }

    // Evaluates text; false when the term fails.
    static bool Eval(const char* text, VarValue* out)
    {
        // The result of parsing is ignored on purpose: a text with misplaced operands still gives
        // a term, and its evaluation is what fails.
        Term term;
        TermFromString(text, &term);
        return TermEval(*out, term, nullptr, nullptr);
    }
};

// When ok is false, the fields behind it are not used. Kind 1 is a number that fits 32 bits, kind
// 2 one that needs the high word, and kind 4 a text.
struct Expect {
    const char* term;
    bool ok;
    int kind;
    uint64_t number;   // kinds 1 and 2
    const char* text;  // kind 4
};

TEST_F(TermTest, PrecedenceAndGrouping)
{
    // Operators of one level group from the right, so "10 - 4 + 3" is 10 - (4 + 3) = 3 and "8 / 4
    // * 2" is 8 / (4 * 2) = 1. Between levels, & binds tighter than |: (5 & 3) | 8 = 9, while 5 &
    // (3 | 8) would give 1. cat is looser than +, hence "15".
    const Expect cases[] = {
        {"10 - 4 - 3", true, 1, 9, nullptr},
        {"10 - 4 - 3 - 2", true, 1, 7, nullptr},  // 10 - (4 - (3 - 2))
        {"2 - 1 * 3 - 1 + 1", true, 1, 1, nullptr},  // 2 - ((1 * 3) - (1 + 1))
        {"2 cat 3 cat 4", true, 4, 0, "234"},
        {"(10 - 4) - 3", true, 1, 3, nullptr},
        {"8 / 4 * 2", true, 1, 1, nullptr},
        {"10 - 4 + 3", true, 1, 3, nullptr},
        {"2 * 3 + 1", true, 1, 7, nullptr},
        {"2 + 3 * 4", true, 1, 14, nullptr},
        {"6 / 2 / 3", false, 0, 0, nullptr},  // 6 / (2 / 3) divides by 0
        {"1 + 2 == 3", true, 1, 1, nullptr},
        {"1 << 4 + 1", true, 1, 32, nullptr}, // + binds tighter than <<
        {"3 < 5 && 2", true, 1, 2, nullptr},
        {"0 && 1 || 5", true, 1, 5, nullptr},  // (0 && 1) || 5 gives T(5)
        {"(((7)))", true, 1, 7, nullptr},
        {"2*(3+4)", true, 1, 14, nullptr},
        {"1 cat 2 + 3", true, 4, 0, "15"},
        {"5 & 3 | 8", true, 1, 9, nullptr},
        {"6 ^ 3", true, 1, 5, nullptr},
        {"17 % 5", true, 1, 2, nullptr},
        {"1 >> 1", true, 1, 0, nullptr},
    };
    for (const Expect& c : cases) {
        VarValue v;
        EXPECT_EQ(Eval(c.term, &v), c.ok) << c.term;
        if (!c.ok) {
            // A failed evaluation leaves no partial result behind, so a caller that ignores the
            // return value finds void.
            EXPECT_TRUE(v.IsVoid()) << c.term;
            continue;
        }
        EXPECT_EQ(v.type, c.kind) << c.term;
        if (c.kind == 4)
            EXPECT_STREQ(v.Text(), c.text) << c.term;
        else
            EXPECT_EQ(v.Number64(), c.number) << c.term;
    }
}

TEST_F(TermTest, OperandsAndNumbers)
{
    // A leading 0 means octal, so 016 is 14, and 4294967296 is held at the 32-bit maximum instead
    // of wrapping to 0. cat needs no blanks around it, which is why "location" splits. The text
    // "-3" becomes 2^64 - 3, and adding 5 wraps round to 2.
    const Expect cases[] = {
        {"0x10 == 16", true, 1, 1, nullptr},
        {"016", true, 1, 14, nullptr},
        {"\"12\" + 1", true, 1, 13, nullptr},  // a quoted whole number is a number
        {"4294967296", true, 1, 4294967295u, nullptr},
        {"08", true, 4, 0, "08"},              // not octal: stays a text
        {"\"ab\" cat 12", true, 4, 0, "ab12"},
        {"location", true, 4, 0, "loion"},    // lo cat ion
        {"\"a b\" cat \"\"", true, 4, 0, "a b"},
        {"$(x) cat 1", true, 4, 0, "xx1"},
        {"a!b", true, 4, 0, "a!b"},            // "!" alone is part of a word
        {"a=b == a=b", true, 1, 1, nullptr},
        {"$n + 1", true, 1, 43, nullptr},
        {"$a + 0", true, 1, 0x0A000001, nullptr},
        {"\"  -3\" + 5", true, 1, 2, nullptr}, // a text reads as signed 64 bits
        {"abc + 1", true, 1, 1, nullptr},      // a text without digits reads 0
        {"$o + 1", true, 1, 1, nullptr},       // an octet string reads 0
    };
    for (const Expect& c : cases) {
        VarValue v;
        ASSERT_EQ(Eval(c.term, &v), c.ok) << c.term;
        EXPECT_EQ(v.type, c.kind) << c.term;
        if (c.kind == 4)
            EXPECT_STREQ(v.Text(), c.text) << c.term;
        else
            EXPECT_EQ(v.Number64(), c.number) << c.term;
    }
    Term t;
    // The return value counts tokens, here lo, cat and ion.
    EXPECT_EQ(TermFromString("location", &t), 3);
    EXPECT_EQ(t.tokens[1].op, TERM_CAT);
    // Operators of two characters must be tried before those of one, or "<=" and "<<" would fall
    // apart at the "<". Nine operands and eight operators make 17 tokens, with the operators at
    // the odd positions 1 to 15.
    EXPECT_EQ(TermFromString("a<=b<<c>=d>>e!=f==g&&h||i", &t), 17);
    const int ops[] = {TERM_LE, TERM_SHL, TERM_GE, TERM_SHR, TERM_NE, TERM_EQ, TERM_AND, TERM_OR};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(t.tokens[1 + 2 * i].op, ops[i]);
}

TEST_F(TermTest, ArithmeticIs64BitUnsigned)
{
    // C++ leaves a shift by 64 or more undefined, so the evaluator has to settle it itself: the
    // count is the low byte, and 64 gives 0, while 256 has the low byte 0 and leaves 1 unshifted.
    // Results below 2^32 return to kind 1, even when an operand was of kind 2.
    const Expect cases[] = {
        {"65536 * 65536", true, 2, 0x100000000ull, nullptr},
        {"0 - 1", true, 2, 0xFFFFFFFFFFFFFFFFull, nullptr},
        {"$b - 1", true, 1, 0xFFFFFFFFu, nullptr},  // high word 0 again: kind 1
        {"1 << 63", true, 2, 0x8000000000000000ull, nullptr},
        {"1 << 64", true, 1, 0, nullptr},
        {"1 << 256", true, 1, 1, nullptr},          // the low byte of 256 is 0
        {"1 << $b", true, 1, 1, nullptr},           // a 64-bit count with high word counts 0
        {"0 - 1 > 5", true, 1, 1, nullptr},
    };
    for (const Expect& c : cases) {
        VarValue v;
        ASSERT_EQ(Eval(c.term, &v), c.ok) << c.term;
        EXPECT_EQ(v.type, c.kind) << c.term;
        EXPECT_EQ(v.Number64(), c.number) << c.term;
    }
}

TEST_F(TermTest, LogicalOperatorsKeepTheRightTruth)
{
    // When the right side decides, its truth number is the result and not just 1: "5 && 7" gives 7
    // and "0 || 9" gives 9. When the left side decides, the result is 0 or 1 and the right side is
    // skipped, so its division by 0 does no harm. Chains group from the right: 1 && (2 && (0 &&
    // ...)) stops at the 0.
    const Expect cases[] = {
        {"5 && 7", true, 1, 7, nullptr},  {"0 || 9", true, 1, 9, nullptr}, {"3 || 9", true, 1, 1, nullptr},
        {"0 && 7 / 0", true, 1, 0, nullptr},  // the right side is not evaluated
        {"1 || 7 / 0", true, 1, 1, nullptr},
        {"0 || 0 || 7", true, 1, 7, nullptr},
        {"1 && 2 && 0 && 7 / 0", true, 1, 0, nullptr},
        {"1 && 2 && 7 / 0", false, 0, 0, nullptr},
        {"1 && 7 / 0", false, 0, 0, nullptr},
        {"$b && 1", true, 1, 0, nullptr},     // kind 2 with a high word is false
        {"$v || \"12abc\"", true, 1, 12, nullptr},
    };
    for (const Expect& c : cases) {
        VarValue v;
        ASSERT_EQ(Eval(c.term, &v), c.ok) << c.term;
        if (c.ok) {
            EXPECT_EQ(v.type, c.kind) << c.term;
            EXPECT_EQ(v.Number64(), c.number) << c.term;
        }
    }
}

TEST_F(TermTest, FailuresAndTokenizerMessages)
{
    // Void and octet strings read as 0, so dividing by them fails like dividing by 0. There is no
    // sign in front of an operand, so "- 5" lacks its left side.
    const char* failing[] = {"7 / 0", "7 % 0", "7 / $v", "7 % $o", "- 5", "", "(1 + 2", "1 + 2)",
                             "1 2", "(1) 2", "+", "()", ")(", "1 +"};
    for (const char* f : failing) {
        TraceCapture trace;
        VarValue v;
        EXPECT_FALSE(Eval(f, &v)) << f;
        std::string text = trace.Text();
        // These two texts are reported while the tokens are read. The others, unbalanced
        // parentheses included, must fail without a trace, since an ordinary term may divide by 0
        // at any evaluation.
        bool twoOperands = !std::strcmp(f, "1 2");
        bool afterParen = !std::strcmp(f, "(1) 2");
        EXPECT_EQ(text.find("Two operands one after the other: 1 2") != std::string::npos, twoOperands) << f;
        EXPECT_EQ(text.find("Operand follows a parens close: (1) 2") != std::string::npos, afterParen) << f;
        if (!twoOperands && !afterParen) {
            EXPECT_EQ(text, "") << "failures of evaluation write nothing: " << f;
        }
    }
    Term t;
    EXPECT_EQ(TermFromString("1 2", &t), 2) << "the term is kept";
}

TEST_F(TermTest, LongFlatTermsEvaluateDeepOnesFailWithoutExhaustingTheStack)
{
    // Builds count + 1 operands. Subtraction grouped from the right alternates between 1 and 0, so
    // the odd numbers of ones used here, 1,001 and 100,001, both end at 1.
    auto chain = [](const char* op, int count) {
        std::string t = "1";
        for (int i = 0; i < count; ++i)
            t += op;
        return t;
    };
    // One closing parenthesis is added per repetition, so open must contain exactly one opening
    // one. Depth 256 is the last that evaluates and 257 the first that fails; 50000 shows that the
    // limit acts before the stack runs out.
    auto nested = [](const char* open, int depth) {
        std::string t;
        for (int i = 0; i < depth; ++i)
            t += open;
        return t + "1" + std::string(depth, ')');
    };
    const struct {
        std::string term;
        bool ok;
        uint64_t number;
    } cases[] = {
        {chain("+1", 1000), true, 1001},
        {chain(" - 1", 1000), true, 1},  // 1 - (1 - (1 - ...)) over 1,001 ones
        {chain("-1", 100000), true, 1},
        {chain("*1+1", 1000), true, 1001},
        {chain(" && 1", 1000), true, 1},
        {chain(" || 0", 1000), true, 1},
        {chain(" cat 1", 1000), true, 0},
        {nested("(", 256), true, 1},
        {nested("(", 257), false, 0},
        {nested("(", 300), false, 0},
        {nested("1+(", 300), false, 0},
        {nested("(", 50000), false, 0},
    };
    for (const auto& c : cases) {
        // The checks below add no text of their own. The name is cut to 24 characters because some
        // of the terms are longer than 100,000.
        SCOPED_TRACE(c.term.substr(0, 24));
        VarValue v;
        ASSERT_EQ(Eval(c.term.c_str(), &v), c.ok);
        // The table has no field for the kind, so the cat chain is recognised by its text. Its
        // 1,001 characters also show that joining is not held to the 255 characters of
        // VarValueText.
        if (c.term.find("cat") != std::string::npos)
            EXPECT_EQ(v.Text(), std::string(1001, '1'));
        else if (c.ok)
            EXPECT_EQ(v.Number64(), c.number);
        else
            EXPECT_TRUE(v.IsVoid());
    }
}

TEST(TermReadings, TextOfEveryKind)
{
    // An octet string has three readings: characters when it is printable, one number for four
    // octets, and hex digits otherwise. The octets 1, 2, 3, 4 count from the highest: 16777216 +
    // 131072 + 768 + 4 = 16909060.
    struct Case {
        VarValue v;
        const char* text;
    } cases[] = {
        {VarValue(), ""},
        {Num(4294967295u), "4294967295"},
        {Num64(0xFFFFFFFFFFFFFFFFull), "18446744073709551615"},
        {Ip(192, 168, 0, 254), "192.168.0.254"},
        {Text("abc"), "abc"},
        {Oct("\x00\x0a\x0b\xcc\xdd\xee", 6), "000a0bccddee"},
        {Oct("\x01\x02\x03\x04", 4), "16909060"},
        {Oct("hi", 2), "hi"},
        {Oct("", 0), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VarValueText(c.v), c.text);
    std::string longBytes(300, 'z');
    EXPECT_EQ(VarValueText(Oct(longBytes.c_str(), 300)).size(), 255u);
    // Room for three characters and the terminator. The text is cut and its cut length returned,
    // with no sign that digits are gone.
    char small[4];
    EXPECT_EQ(VarValueToText(Num(123456), small, sizeof(small)), 3);
    EXPECT_STREQ(small, "123");
}

TEST(TermReadings, TruthAndNumber)
{
    // Truth is a 32-bit reading: larger texts stop at 4294967295, and a 64-bit number with a high
    // word counts as 0. The numeric reading keeps all 64 bits, so 0x100000005 is false as a truth
    // but whole in arithmetic.
    EXPECT_EQ(VarValueTruth(Text("  77x")), 77u);
    EXPECT_EQ(VarValueTruth(Text("99999999999")), 4294967295u);
    EXPECT_EQ(VarValueTruth(Num64(0x100000005ull)), 0u);
    EXPECT_EQ(VarValueTruth(Oct("\x01", 1)), 0u);
    EXPECT_EQ(VarValueTruth(Ip(0, 0, 0, 3)), 3u);
    EXPECT_EQ(VarValueNumeric(Text("-1")), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(VarValueNumeric(Num64(0x100000005ull)), 0x100000005ull);
    EXPECT_EQ(VarValueNumeric(VarValue()), 0u);
}

TEST(TermEquality, Matrix)
{
    struct Case {
        VarValue a, b;
        bool equal;
    } cases[] = {
        {VarValue(), VarValue(), true},
        {VarValue(), Text(""), true},
        {VarValue(), Oct("", 0), true},
        {VarValue(), Num(0), false},
        {VarValue(), Text("0"), false},
        {Num(5), Num(5), true},
        {Num(5), Num64(5), true},
        {Num(5), Num(6), false},
        {Num(0x0A000001), Ip(10, 0, 0, 1), true},
        {Num(5), Text("5"), true},
        {Num(5), Text("05"), false},
        {Num(5), Oct("\0\0\0\x05", 4), false},
        {Num64(0x100000000ull), Num64(0x100000000ull), true},
        {Num64(5), Num(5), true},
        {Num64(0x100000000ull), Text("4294967296"), true},
        {Num64(0x0A000001), Ip(10, 0, 0, 1), false},
        {Ip(10, 0, 0, 1), Ip(10, 0, 0, 1), true},
        {Ip(10, 0, 0, 1), Text("10.0.0.1"), true},
        {Ip(10, 0, 0, 1), Num(0x0A000001), true},
        {Ip(10, 0, 0, 1), Num64(0x0A000001), false},
        {Ip(10, 0, 0, 1), Ip(10, 0, 0, 2), false},
        {Text("abc"), Text("abc"), true},
        {Text("abc"), Text("ABC"), false},
        {Text("000a0bccddee"), Oct("\x00\x0a\x0b\xcc\xdd\xee", 6), true},
        {Text("hi"), Oct("hi", 2), true},
        {Text(""), Oct("\0", 1), false},  // the empty text never equals a non-empty octet string
        {Text(""), VarValue(), true},
        {Oct("ab", 2), Oct("ab", 2), true},
        {Oct("ab", 2), Oct("abc", 3), false},
        {Oct("", 0), VarValue(), true},
        {Oct("\x01\x02\x03\x04", 4), Num(16909060), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VarValueEqual(c.a, c.b), c.equal) << VarValueText(c.a) << " == " << VarValueText(c.b)
                                                     << " kinds " << c.a.type << "," << c.b.type;
        // The rule is chosen by the pair of kinds, so swapping the sides takes a different path
        // and must agree with the first.
        EXPECT_EQ(VarValueEqual(c.b, c.a), c.equal) << "symmetric " << c.a.type << "," << c.b.type;
    }
}

TEST_F(TermTest, ComparisonOperatorsOverKinds)
{
    const Expect cases[] = {
        {"$a == \"10.0.0.1\"", true, 1, 1, nullptr},
        {"$a != 167772161", true, 1, 0, nullptr},
        {"$o == \"000a0bccddee\"", true, 1, 1, nullptr},
        {"$v == \"\"", true, 1, 1, nullptr},
        {"$n == \"42\"", true, 1, 1, nullptr},
        {"$n < $b", true, 1, 1, nullptr},
        {"$b >= 4294967296", true, 1, 1, nullptr},  // a written number is 32 bits
    };
    for (const Expect& c : cases) {
        VarValue v;
        ASSERT_EQ(Eval(c.term, &v), c.ok) << c.term;
        EXPECT_EQ(v.type, c.kind) << c.term;
        EXPECT_EQ(v.Number64(), c.number) << c.term;
    }
}

TEST_F(TermTest, StateIndexTakesTheFirstTrueTerm)
{
    // The result is the position of the first true term counted from 1, and 0 means that none was
    // true. A term that fails counts as not true and does not end the search.
    const char* lists[][3] = {
        {"7 / 0", "1", "1"},             // the first fails: state 2
        {"0", "$v", "$o"},               // void and octet strings are never true
        {"65536 * 65536", "2 > 1", "1"}, // a kind-2 value with a high word is false
        {"\"1\"", "1", "1"},
    };
    const int expected[] = {2, 0, 2, 1};
    for (int i = 0; i < 4; ++i) {
        Term terms[3];
        for (int k = 0; k < 3; ++k)
            TermFromString(lists[i][k], &terms[k]);
        EXPECT_EQ(TermStateIndex(terms, 3, nullptr, nullptr), expected[i]) << i;
    }
    // With a count of 0 no term is read, so a null list is accepted.
    EXPECT_EQ(TermStateIndex(nullptr, 0, nullptr, nullptr), 0);
}

TEST(TermDefault, TextOperandStaysText)
{
    // Set here as well, so the test does not depend on which tests ran before it. Without an
    // expander "$1" is an ordinary text, and cat joins it with x.
    TermSetOperandExpander(nullptr);
    Term t;
    TermFromString("$1 cat x", &t);
    VarValue v;
    ASSERT_TRUE(TermEval(v, t, nullptr, nullptr));
    EXPECT_STREQ(v.Text(), "$1x");
}

}  // namespace
