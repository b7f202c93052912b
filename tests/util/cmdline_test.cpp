// Command-line parser: tokens, switches, value lists, quotes and registered options.
#include "util/ucmdline.h"
#include "util/umultistr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds command lines and option tables to the parser and compares the stored items with short
// text forms of them. The table test runs the whole path: rows of options are registered, one text
// is parsed, and the item list is read back by index and turned into strings. The other tests call
// lookup, registration, value splitting and quote removal directly. Options have to be registered
// before the parse that should use them, and items of successive parses pile up in one parser.
struct Opt {
    const char* name;
    int kind;
    int min;
    int max;
};

// A switch reads name[v1|v2] (name alone when it has no value list), a word 'text'.
std::string Describe(const UTIL_CMDLINE_ITEM* item)
{
    // A null name marks a plain word, so its text is taken from values.
    if (!item->name) return item->values ? "'" + std::string(item->values) + "'" : "<no value>";
    std::string out = item->name;
    // Null values mean the switch had no colon, while an empty list means a colon with nothing
    // usable after it: "/x" gives x and "/x:" gives x[].
    if (!item->values) return out;
    out += "[";
    UTIL_MULTISTR_ITER it;
    unsigned n = 0;
    // The walk ends at a null pointer or at an empty string, the end mark of a multi-string.
    for (const char* v = xUtilMultiStrIterFirst(&it, item->values, 0); v && *v; v = xUtilMultiStrIterNext(&it, 0))
        out += (n++ ? "|" : "") + std::string(v);
    return out + "]";
}

std::vector<std::string> Items(const UTIL_CMDLINE* parser)
{
    std::vector<std::string> out;
    // The first index past the last item yields null, which ends the loop.
    for (unsigned i = 0; const UTIL_CMDLINE_ITEM* item = xUtilCmdLineGetItem(parser, i); i++)
        out.push_back(Describe(item));
    return out;
}

UTIL_CMDLINE* WithOptions(const std::vector<Opt>& opts)
{
    UTIL_CMDLINE* parser = xUtilCmdLineCreate();
    // The order of the rows matters, because registering a name drops earlier options that begin
    // with it.
    for (const Opt& o : opts) xUtilCmdLineAddOption(parser, o.name, o.kind, o.min, o.max);
    return parser;
}

// At least one value is required. The maximum of 0 sets no upper limit, as "/l:german,english"
// passes with two values.
const std::vector<Opt> kLanguage = {{"Language", UTIL_CMDLINE_SWITCH_VALUES, 1, 0}};
// "sto" fits one of these verbs, but "sta" fits both start and status and is therefore ambiguous.
const std::vector<Opt> kVerbs = {{"start", UTIL_CMDLINE_KEYWORD, 0, 0},
                                 {"stop", UTIL_CMDLINE_KEYWORD, 0, 0},
                                 {"status", UTIL_CMDLINE_KEYWORD, 0, 0}};
// Both names share "f", so "/f" fails while "/fi" and "/fo" are enough.
const std::vector<Opt> kFileForce = {{"file", UTIL_CMDLINE_SWITCH_VALUES, 0, 0},
                                     {"force", UTIL_CMDLINE_SWITCH, 0, 0}};
// The shorter name is registered first; the other way round it would remove the longer one.
const std::vector<Opt> kLangPair = {{"Lang", UTIL_CMDLINE_SWITCH, 0, 0},
                                    {"Language", UTIL_CMDLINE_SWITCH, 0, 0}};
const std::vector<Opt> kVerbose = {{"verbose", UTIL_CMDLINE_SWITCH, 0, 0}};
// One or two values pass. "/add:a,b,c" has too many, and "/add:," has none because empty values
// are dropped.
const std::vector<Opt> kAddOneOrTwo = {{"add", UTIL_CMDLINE_SWITCH_VALUES, 1, 2}};
const std::vector<Opt> kAddAtMostOne = {{"add", UTIL_CMDLINE_SWITCH_VALUES, 0, 1}};

TEST(CmdLine, ParsesTable)
{
    struct Case {
        std::vector<Opt> opts;
        const char* text;
        // False means that at least one item broke the rules of the registered options. The items
        // are still stored and compared.
        bool result;
        std::vector<std::string> items;
    };
    // An exact name beats a longer one: "/lang" is Lang although Language begins with it too,
    // "/langu" can only be Language, and "/lan" fits both, so the parse returns false and the item
    // keeps the name as typed. Blanks at the end count as well: one after "a" adds nothing, two or
    // more add a single empty word. In "/v:,,a,,\"\"," only a survives, since empty values are
    // skipped even when quoted.
    const Case cases[] = {
        // tokens and blanks
        {{}, "", true, {}},
        {{}, "a b", true, {"'a'", "'b'"}},
        {{}, "   a", true, {"'a'"}},
        {{}, "a ", true, {"'a'"}},
        {{}, "a  ", true, {"'a'", "''"}},
        {{}, "a    ", true, {"'a'", "''"}},
        {{}, "   ", true, {"''"}},
        {{}, "a   b", true, {"'a'", "'b'"}},
        {{}, "a\tb", true, {"'a\tb'"}},
        // switches
        {{}, "/debug:0", true, {"debug[0]"}},
        {{}, "-x /y", true, {"x", "y"}},
        {{}, "/x:", true, {"x[]"}},
        {{}, "/", true, {""}},
        {{}, "/a:b:c", true, {"a[b:c]"}},
        {{}, "/a\":\"b", true, {"a\":\"b"}},
        {{}, "/\"x:y\" z", true, {"\"x:y\"", "'z'"}},
        {{}, "/p:\"c:\\x y\"", true, {"p[c:\\x y]"}},
        // value lists
        {{}, "/add:\"a b\"", true, {"add[a b]"}},
        {{}, "/v:x,\"y,z\",w", true, {"v[x|y,z|w]"}},
        {{}, "/v:\"a\"\"b\"", true, {"v[a\"b]"}},
        {{}, "/v:,,a,,\"\",", true, {"v[a]"}},
        {{}, "/v:\"", true, {"v[]"}},
        {{}, "/v:\"abc", true, {"v[abc]"}},
        {{}, "/v:a\"b\"", true, {"v[a\"b\"]"}},
        {{}, "/v:\"a\"b\"\"", true, {"v[\"a\"b\"\"]"}},
        {{}, "/v:\"a,b\"\",c\",d", true, {"v[a,b\",c|d]"}},
        // quoted words
        {{}, "\"a b\" c", true, {"'a b'", "'c'"}},
        {{}, "\"abc", true, {"'abc'"}},
        {{}, "\"\"", true, {"''"}},
        {{}, "\"a\"\"b\"", true, {"'a\"b'"}},
        {{}, "\"\"\"\"", true, {"'\"'"}},
        {{}, "ab\"c\"", true, {"'ab\"c\"'"}},
        {{}, "\"a\"b\"\"", true, {"'\"a\"b\"\"'"}},
        {{}, "\"a\" \"b c", true, {"'a'", "'b c'"}},
        // registered switches: any case, either switch character, a unique beginning
        {kLanguage, "/Language:german", true, {"Language[german]"}},
        {kLanguage, "-LANG:german", true, {"Language[german]"}},
        {kLanguage, "/l:german,english", true, {"Language[german|english]"}},
        {kLanguage, "/Language", false, {"Language"}},
        {kLanguage, "/Language:", false, {"Language[]"}},
        {kLanguage, "/Languages:x", true, {"Languages[x]"}},
        {kLanguage, "/", false, {"Language"}},
        {kVerbose, "/", true, {"verbose"}},
        {kFileForce, "/", false, {""}},
        {kFileForce, "/f", false, {"f"}},
        {kFileForce, "/fo", true, {"force"}},
        {kFileForce, "/fo:x", false, {"force[x]"}},
        {kFileForce, "/file", false, {"file"}},
        {kFileForce, "/fi: /fo", true, {"file[]", "force"}},
        {kLangPair, "/lang", true, {"Lang"}},
        {kLangPair, "/langu", true, {"Language"}},
        {kLangPair, "/lan", false, {"lan"}},
        {kAddOneOrTwo, "/add:a,b,c", false, {"add[a|b|c]"}},
        {kAddOneOrTwo, "/add:a,b", true, {"add[a|b]"}},
        {kAddOneOrTwo, "/add:a /add:,", false, {"add[a]", "add[]"}},
        {kAddAtMostOne, "/add:", true, {"add[]"}},
        {kAddAtMostOne, "/add:a,b", false, {"add[a|b]"}},
        // keywords: plain words only, never quoted words or switches
        {kVerbs, "sto", true, {"'stop'"}},
        {kVerbs, "STATUS", true, {"'status'"}},
        {kVerbs, "sta", false, {"'sta'"}},
        {kVerbs, "\"sto\"", true, {"'sto'"}},
        {kVerbs, "/sto", true, {"sto"}},
        {kVerbs, "stopp", true, {"'stopp'"}},
        {kLanguage, "Lang", true, {"'Lang'"}},
        // a bad item does not stop the parse
        {kFileForce, "/f x /fo", false, {"f", "'x'", "force"}},
    };
    for (const Case& c : cases) {
        // The trace shows only the text. Some texts, such as "/", occur with several option sets,
        // so the printed items are needed to tell those rows apart.
        SCOPED_TRACE(c.text);
        // A new parser for each row keeps items and options of earlier rows out of the comparison.
        UTIL_CMDLINE* parser = WithOptions(c.opts);
        EXPECT_EQ(xUtilCmdLineParse(parser, c.text), c.result);
        EXPECT_EQ(Items(parser), c.items);
        xUtilCmdLineDestroy(parser);
    }
}

TEST(CmdLine, PlainWordIsOneElementMultiString)
{
    UTIL_CMDLINE* parser = xUtilCmdLineCreateFrom("word \"a,b\"");
    const UTIL_CMDLINE_ITEM* item = xUtilCmdLineGetItem(parser, 1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->name, nullptr);
    // The comma splits values of a switch only. A quoted word stays whole, yet can be read with
    // the same multi-string functions.
    EXPECT_EQ(xUtilMultiStrCount(item->values), 1u);
    EXPECT_STREQ(xUtilMultiStrGet(item->values, 0), "a,b");
    xUtilCmdLineDestroy(parser);
}

TEST(CmdLine, GetOptionFindsNthOccurrenceIgnoringCase)
{
    UTIL_CMDLINE* parser = xUtilCmdLineCreateFrom("/add:a x /Debug:1 /ADD:b /add");
    // Occurrences count only switches of that name: /add:a is 0, /ADD:b is 1 and the bare /add is
    // 2, with null values.
    EXPECT_STREQ(xUtilCmdLineGetOption(parser, "add", 0)->values, "a");
    EXPECT_STREQ(xUtilCmdLineGetOption(parser, "add", 1)->values, "b");
    EXPECT_EQ(xUtilCmdLineGetOption(parser, "add", 2)->values, nullptr);
    EXPECT_EQ(xUtilCmdLineGetOption(parser, "add", 3), nullptr);
    // The item keeps the spelling of the command line, whatever case the lookup used.
    EXPECT_STREQ(xUtilCmdLineGetOption(parser, "debug", 0)->name, "Debug");
    // Unlike the parse, this lookup wants the full name. The next check shows that a plain word is
    // not found as a switch.
    EXPECT_EQ(xUtilCmdLineGetOption(parser, "ad", 0), nullptr);
    EXPECT_EQ(xUtilCmdLineGetOption(parser, "x", 0), nullptr);
    EXPECT_EQ(xUtilCmdLineGetItem(parser, 5), nullptr);
    xUtilCmdLineDestroy(parser);
}

TEST(CmdLine, ParsesAppendAndNullTextGivesNothing)
{
    UTIL_CMDLINE* parser = xUtilCmdLineCreate();
    // Null text counts as a successful parse without items.
    EXPECT_TRUE(xUtilCmdLineParse(parser, nullptr));
    EXPECT_EQ(xUtilCmdLineGetItem(parser, 0), nullptr);
    EXPECT_TRUE(xUtilCmdLineParse(parser, "a /b"));
    // options registered later serve the later parse
    xUtilCmdLineAddOption(parser, "collect", UTIL_CMDLINE_KEYWORD, 0, 0);
    EXPECT_TRUE(xUtilCmdLineParse(parser, "col"));
    // The third item was completed from "col", while the two items of the earlier parse stay in
    // front unchanged.
    EXPECT_EQ(Items(parser), (std::vector<std::string>{"'a'", "b", "'collect'"}));
    xUtilCmdLineDestroy(parser);
    EXPECT_FALSE(xUtilCmdLineParse(nullptr, "a"));
    xUtilCmdLineDestroy(nullptr);
}

TEST(CmdLine, RegisteringReplacesOptionWhoseNameBeginsWithNewName)
{
    // Starts as true so that the first lookup has to write false itself.
    bool ambiguous = true;
    // The kinds differ only to show later which registration an option came from.
    UTIL_CMDLINE* both = WithOptions({{"Lang", 3, 0, 0}, {"Language", 2, 0, 0}});
    EXPECT_EQ(xUtilListCount(both->options), 2u);
    EXPECT_STREQ(xUtilCmdLineFindOption(both, "lang", false, &ambiguous)->name, "Lang");
    EXPECT_FALSE(ambiguous);
    EXPECT_STREQ(xUtilCmdLineFindOption(both, "langu", false, &ambiguous)->name, "Language");
    EXPECT_EQ(xUtilCmdLineFindOption(both, "la", false, &ambiguous), nullptr);
    EXPECT_TRUE(ambiguous);
    // With true as third argument only the full name matches, so "la" is simply absent and not
    // ambiguous.
    EXPECT_EQ(xUtilCmdLineFindOption(both, "la", true, &ambiguous), nullptr);
    EXPECT_FALSE(ambiguous);
    xUtilCmdLineDestroy(both);

    UTIL_CMDLINE* one = WithOptions({{"Language", 2, 0, 0}, {"Lang", 3, 0, 0}});
    // "Language" begins with "Lang", so the second registration took its place and one option is
    // left.
    ASSERT_EQ(xUtilListCount(one->options), 1u);
    const UTIL_CMDLINE_OPTION* option = xUtilCmdLineFindOption(one, "l", false, nullptr);
    ASSERT_NE(option, nullptr);
    EXPECT_STREQ(option->name, "Lang");
    EXPECT_EQ(option->kind, 3);
    EXPECT_EQ(xUtilCmdLineFindOption(one, "Language", false, nullptr), nullptr);
    // a second registration of the same name replaces it, also in other case
    xUtilCmdLineAddOption(one, "LANG", 2, 0, 0);
    ASSERT_EQ(xUtilListCount(one->options), 1u);
    EXPECT_EQ(xUtilCmdLineFindOption(one, "lang", false, nullptr)->kind, 2);
    xUtilCmdLineDestroy(one);
}

TEST(CmdLine, SplitValuesStopsAtLength)
{
    // Nine characters reach up to and including d, so the rest, ",e", is not read. The comma
    // inside the quotes does not split.
    char* values = xUtilCmdLineSplitValues("a,\"b,c\",d,e", 9);
    EXPECT_EQ(xUtilMultiStrCount(values), 3u);
    EXPECT_STREQ(xUtilMultiStrGet(values, 1), "b,c");
    EXPECT_STREQ(xUtilMultiStrGet(values, 2), "d");
    // The caller owns the returned block and releases it with free.
    free(values);
    values = xUtilCmdLineSplitValues("", 0);
    // Empty input still gives an allocated list, made of the closing NUL alone.
    EXPECT_EQ(xUtilMultiStrSize(values), 1u);
    free(values);
}

TEST(CmdLine, UnescapeQuotesTable)
{
    struct Case {
        const char* text;
        // Tells whether the text starts inside quotes. Pairs shrink only there: a""b becomes a"b
        // when true and stays when false, while in x"a""b" the first quote opens the quoted part
        // and the later pair shrinks.
        bool inside;
        const char* expected;
        int removed;
    };
    const Case cases[] = {
        {"a\"\"b", true, "a\"b", 1},
        {"a\"\"b", false, "a\"\"b", 0},
        {"\"\"\"\"", true, "\"\"", 2},
        {"x\"a\"\"b\"", false, "x\"a\"b\"", 1},
        {"\"", true, "\"", 0},
        {"a\"\"b\"\"\"\"c", true, "a\"b\"\"c", 3},
        {"", true, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The function edits in place, so it gets a writable copy. The string's size does not
        // follow, hence the comparison through c_str.
        std::string buf = c.text;
        EXPECT_EQ(xUtilStrUnescapeQuotesEx(&buf[0], c.inside), c.removed);
        EXPECT_STREQ(buf.c_str(), c.expected);
    }
    char text[] = "q\"\"r";
    // The short form treats the text as already inside quotes, and takes null as nothing removed.
    EXPECT_EQ(xUtilStrUnescapeQuotes(text), 1);
    EXPECT_STREQ(text, "q\"r");
    EXPECT_EQ(xUtilStrUnescapeQuotes(nullptr), 0);
}

}  // namespace
