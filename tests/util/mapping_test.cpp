// Password scrambler (with the pinned key), mapping tables and the number format.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "util/umapping.h"
#include "util/uresource.h"
#include "util/uscramble.h"
#include "util_test_res.h"

namespace {

// Each plain character becomes two hex digits. The '?' filling makes a missing terminator show:
// "secret" needs 13 bytes, and if the last one stayed '?', the result would no longer match.
std::string Scramble(const std::string& plain)
{
    std::string out(plain.size() * 2 + 1, '?');
    xUtilScramblePassword(&out[0], plain.c_str());
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::string Unscramble(const std::string& hex)
{
    // Integer division drops an odd last digit here too: 11 digits give 5 characters plus the
    // terminator, so a write for the half pair would run past the buffer.
    std::string out(hex.size() / 2 + 1, '?');
    xUtilUnscramblePassword(&out[0], hex.c_str());
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Stored device and state files hold these values: the key must never change.
TEST(Scrambler, GoldenValues)
{
    struct Case {
        const char* plain;
        const char* scrambled;
    } cases[] = {
        {"secret", "1b3312280039"},
        // the 16th character uses the key's first letter again
        {"0123456789abcdefg", "58674369517842655b72162e133d160e31"},
        // ANSI characters above 127
        {"\xe4\xf6\xfc\xdf", "8ca08d85"},
        {"", ""},
    };
    // Both directions are compared with fixed texts, because a round trip alone would still pass
    // after a key change. The key letter is XORed in: 's' (0x73) ^ 'h' (0x68) gives 0x1b, the
    // first pair of "secret".
    for (const Case& c : cases) {
        EXPECT_EQ(c.scrambled, Scramble(c.plain)) << c.plain;
        EXPECT_EQ(c.plain, Unscramble(c.scrambled)) << c.scrambled;
    }
}

TEST(Scrambler, RoundTripOfEveryByte)
{
    std::string all;
    // Zero is left out because it ends a C string. A character equal to its key letter XORs to
    // zero, but as the digits "00" it does not cut the scrambled text short.
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    std::string hex = Scramble(all);
    EXPECT_EQ(all.size() * 2, hex.size());
    EXPECT_EQ(std::string::npos, hex.find_first_not_of("0123456789abcdef"));
    EXPECT_EQ(all, Unscramble(hex));
}

TEST(Scrambler, OddAndInvalidDigits)
{
    // an odd-length text loses its last digit
    EXPECT_EQ("secre", Unscramble("1b331228003"));
    // upper-case digits read the same
    EXPECT_EQ("secret", Unscramble("1B3312280039"));
    // a pair is read up to its first non-digit: "1z" is 1, "zz" is 0
    std::string out = Unscramble("1zzz");
    // Two pairs give two characters even though the second has no valid digit: 0 ^ 'V' is 'V'
    // itself, the key's second letter.
    ASSERT_EQ(2u, out.size());
    EXPECT_EQ(static_cast<char>(1 ^ 'h'), out[0]);
    EXPECT_EQ('V', out[1]);
}

// The repeated key 1 shows that the first match wins, and -5 that keys are signed.
const CMapIntStr g_states[] = {{0, "down"}, {1, "up"}, {1, "duplicate"}, {-5, "minus"}};
// No string exists under 59999, which gives the lookup a record that is found but cannot be
// loaded.
const CMapIntStrResource g_stateRes[] = {{0, IDS_TEST_SHORT}, {2, IDS_TEST_LONG}, {3, 59999}};
const CMapIntInt g_numbers[] = {{10, 100}, {20, 200}, {10, 999}};
const CMapStrInt g_names[] = {{"one", 1}, {"two", 2}, {"one", 11}};
const CMapStrStr g_texts[] = {{"a", "alpha"}, {"b", "beta"}};
const CMapStrStrResource g_textRes[] = {{"short", IDS_TEST_SHORT}};

TEST(Mapping, IntToTextGivesTheRecordsOwnText)
{
    // The text pointer goes in as the caller's buffer and may come back pointing at the record.
    // The size passed is that of the buffer, not of the text that comes back.
    CMapping map(g_states);
    char buf[32] = "old";
    char* text = buf;
    EXPECT_TRUE(map.IntToText(1, &text, sizeof(buf)));
    EXPECT_EQ(g_states[1].value, text);  // the record's pointer, not a copy
    EXPECT_STREQ("", buf);               // the caller's buffer was emptied
    // The hit above moved the pointer to the record's constant text. It must be set back before
    // the next call, which would otherwise take that text for the buffer to empty.
    text = buf;
    EXPECT_TRUE(map.IntToText(-5, &text, sizeof(buf)));
    EXPECT_STREQ("minus", text);
    text = buf;
    std::strcpy(buf, "old");
    EXPECT_FALSE(map.IntToText(7, &text, sizeof(buf)));
    EXPECT_EQ(buf, text);
    EXPECT_STREQ("", buf);
}

TEST(Mapping, ResourceRecordsLoadIntoTheCallersBuffer)
{
    // The expected texts depend on the language, so it is set before the first string is loaded.
    xUtilSetResLanguage(1033);
    CMapping map(g_stateRes);
    char buf[64];
    char* text = buf;
    EXPECT_TRUE(map.IntToText(0, &text, sizeof(buf)));
    EXPECT_EQ(buf, text);
    EXPECT_STREQ("Short text", buf);

    char small[8];
    text = small;
    EXPECT_TRUE(map.IntToText(2, &text, sizeof(small)));
    // The loaded string is cut to fit: 8 bytes hold 7 characters and the terminator.
    EXPECT_EQ(7u, std::strlen(small));

    // a record whose string is missing still counts as found, with an empty text
    text = buf;
    EXPECT_TRUE(map.IntToText(3, &text, sizeof(buf)));
    EXPECT_STREQ("", buf);

    CMapping textMap(g_textRes);
    text = buf;
    EXPECT_TRUE(textMap.TextToText("short", &text, sizeof(buf)));
    EXPECT_STREQ("Short text", buf);
    EXPECT_FALSE(textMap.TextToText("Short", &text, sizeof(buf)));
}

TEST(Mapping, NumberAndTextKeysTakeTheFirstRecord)
{
    CMapping numbers(g_numbers);
    int32_t v = -1;
    EXPECT_TRUE(numbers.IntToInt(10, &v));
    EXPECT_EQ(100, v);
    // A miss writes 0 over the 100 left by the hit, so a caller needs the return value to tell a
    // miss from a stored 0.
    EXPECT_FALSE(numbers.IntToInt(30, &v));
    EXPECT_EQ(0, v);

    CMapping names(g_names);
    EXPECT_TRUE(names.TextToInt("one", &v));
    EXPECT_EQ(1, v);
    EXPECT_FALSE(names.TextToInt("ONE", &v));  // case-sensitive
    EXPECT_EQ(0, v);

    // a table of one kind answers no lookup of another kind
    EXPECT_FALSE(numbers.TextToInt("one", &v));
    char buf[8];
    char* text = buf;
    EXPECT_FALSE(names.IntToText(1, &text, sizeof(buf)));
}

TEST(Mapping, TypedValues)
{
    CMapping states(g_states);
    CMapping texts(g_texts);
    char buf[16];
    char* text = buf;

    // The kind of the value picks the lookup: a number is searched among integer keys, a text
    // among text keys.
    VarValue number;
    number.SetNumber(1);
    EXPECT_TRUE(states.TypedValueToText(number, &text, sizeof(buf)));
    EXPECT_STREQ("up", text);

    VarValue word;
    word.SetText("b");
    text = buf;
    EXPECT_TRUE(texts.TypedValueToText(word, &text, sizeof(buf)));
    EXPECT_STREQ("beta", text);

    // other kinds: empty text, false
    VarValue big;
    // The 64-bit 1 and the octets "b" equal keys that exist in the two tables, so these lookups
    // fail because of the kind and not because the key is absent.
    big.SetNumber64(1);
    const uint8_t ip[4] = {1, 0, 0, 0};
    VarValue addr;
    addr.SetIpAddr(ip);
    VarValue octets;
    octets.SetOctets("b", 1);
    VarValue none;
    for (const VarValue* v : {&big, &addr, &octets, &none}) {
        std::strcpy(buf, "old");
        text = buf;
        EXPECT_FALSE(states.TypedValueToText(*v, &text, sizeof(buf))) << v->type;
        EXPECT_FALSE(texts.TypedValueToText(*v, &text, sizeof(buf))) << v->type;
        EXPECT_STREQ("", buf);
    }
}

TEST(NumberFormat, UserSeparators)
{
    // The separators are read from the user's own settings, so the expected text fits whatever
    // locale the test runs under.
    char dec[16], thou[16];
    ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, dec, sizeof(dec)), 0);
    ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thou, sizeof(thou)), 0);

    CNumberFormat one;
    EXPECT_EQ(1u, one.Get()->NumDigits);
    EXPECT_EQ(1u, one.Get()->LeadingZero);
    EXPECT_EQ(3u, one.Get()->Grouping);
    EXPECT_EQ(1u, one.Get()->NegativeOrder);
    EXPECT_STREQ(dec, one.Get()->lpDecimalSep);
    EXPECT_STREQ(thou, one.Get()->lpThousandSep);

    CNumberFormat copy(CNumberFormat(2));
    EXPECT_EQ(2u, copy.Get()->NumDigits);
    EXPECT_STREQ(dec, copy.Get()->lpDecimalSep);

    char out[64];
    // The input uses '.' whatever the locale is. Two digits round .891 to .89, groups of three
    // split 1234567, and negative order 1 puts the minus directly in front: with ',' and '.' the
    // result is -1,234,567.89.
    ASSERT_GT(GetNumberFormatA(LOCALE_USER_DEFAULT, 0, "-1234567.891", copy.Get(), out, sizeof(out)), 0);
    std::string expect = std::string("-1") + thou + "234" + thou + "567" + dec + "89";
    EXPECT_EQ(expect, out);
}

}  // namespace
