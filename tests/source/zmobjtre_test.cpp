// Description files: statements, string tables, language filter, sections, inheritance,
// messages with their positions, the fixture set and damaged files.
#include "source/zmobjtre.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "source/zmoid.h"
#include "trace_capture.h"

namespace {

using Strings = std::vector<std::string>;

// Runs a DscReader over the text until Next returns false and collects a copy of each statement.
// One DscStatement is reused for the whole loop, so Next has to reset constraints and values
// itself, or entries of one statement would show up in the following one. The path has a folder on
// purpose: messages are expected to name just test.dsc.
std::vector<DscStatement> Parse(const std::string& text, const char* language = "English")
{
    DscReader reader("C:\\dsc\\test.dsc", text.data(), text.size(), language);
    std::vector<DscStatement> out;
    DscStatement st;
    while (reader.Next(&st))
        out.push_back(st);
    return out;
}

// One trace message taken apart, so that tests can compare function, position and text separately
// and ignore whatever the trace puts in front of them.
struct Msg {
    std::string function;
    std::string position;  // "file(line)", empty for messages without one
    std::string text;
};

// Splits captured trace output into its messages.
std::vector<Msg> Messages(const std::string& trace)
{
    std::vector<Msg> out;
    size_t at = 0;
    for (;;) {
        // This marker opens each message; its nine characters are skipped below to reach the
        // function name, which runs up to the next semicolon.
        size_t f = trace.find("): Skyra.", at);
        if (f == std::string::npos)
            break;
        Msg m;
        size_t fs = f + 9, fe = trace.find("; ", fs);
        m.function = trace.substr(fs, fe - fs);
        // Both the marker and the "; ERROR: " tag are nine characters long, hence the same offset.
        // A captured message must contain the tag, as its absence is not checked for.
        size_t body = trace.find("; ERROR: ", fe) + 9;
        // A line break right after the tag means that a position follows on a line of its own.
        // From "; ERROR: \nx.dsc(22): \nText\n" the position becomes "x.dsc(22)", and skipping the
        // three characters of ": \n" puts body at the start of "Text".
        if (trace[body] == '\n') {
            size_t pe = trace.find(": \n", body + 1);
            m.position = trace.substr(body + 1, pe - body - 1);
            body = pe + 3;
        }
        size_t end = trace.find('\n', body);
        m.text = trace.substr(body, end - body);
        out.push_back(m);
        // If the last message has no line end, end is npos: substr then takes the rest, and the
        // next search from npos finds nothing and leaves the loop.
        at = end;
    }
    return out;
}

// The captured messages equal expected, in order.
void ExpectMessages(const std::string& trace, const std::vector<Msg>& expected)
{
    std::vector<Msg> m = Messages(trace);
    // The counts must agree before the loop indexes both lists. The ASSERT leaves just this
    // helper, so the calling test runs on, and the whole trace is printed to show what was really
    // reported.
    ASSERT_EQ(m.size(), expected.size()) << trace;
    for (size_t i = 0; i < m.size(); ++i) {
        EXPECT_EQ(m[i].function, expected[i].function) << i;
        EXPECT_EQ(m[i].position, expected[i].position) << i;
        EXPECT_EQ(m[i].text, expected[i].text) << i;
    }
}

std::string Fixture(const char* name)
{
    return skytest::SourcePath(std::string("tests/fixtures/dsc/") + name);
}

// Reads a fixture into memory and parses it from there, passing the path along so that messages
// can name the file. An empty or unreadable fixture is recorded with EXPECT, because ASSERT cannot
// be used in a function that returns a value; parsing then goes on with the empty data.
std::unique_ptr<ObjTreFile> Load(const char* name, const char* language = "English")
{
    std::string path = Fixture(name);
    std::string data = skytest::ReadFile(path);
    EXPECT_FALSE(data.empty()) << path;
    return ObjTreReadData(path.c_str(), data.data(), data.size(), language);
}

// Finds the first template with exactly this name, case included, or returns nullptr. The result
// still belongs to the unique_ptr in the list, so it is valid just as long as the loaded file.
template <class T>
const T* Named(const std::vector<std::unique_ptr<T>>& list, const char* name)
{
    for (const auto& t : list) {
        if (t->name == name)
            return t.get();
    }
    return nullptr;
}

// Feeds single statements through the reader and checks how a line is split into keyword,
// constraints and values. Each case has to give exactly one statement and no message.
TEST(DscStatements, TextToKeywordConstraintsAndValues)
{
    // The cases fix these rules: a list in angle brackets counts as constraints after item or map
    // but as a plain value after text; blanks around a value go and those inside stay; commas and
    // semicolons lose their meaning within quotes. Quoted pieces are unescaped and joined only if
    // the value consists of nothing else, so "a" b keeps its quotes. Two commas in a row, or one
    // at the end, give an empty value.
    struct Case {
        const char* text;
        int keyword;
        Strings constraints;
        Strings values;
    } cases[] = {
        {"item <Router, Switch> Port: Base, Counters ; comment", DSC_KW_ITEM, {"Router", "Switch"},
         {"Port: Base", "Counters"}},
        {"map<A>M", DSC_KW_MAP, {"A"}, {"M"}},
        {"text <inherited>, x", DSC_KW_TEXT, {}, {"<inherited>", "x"}},  // no list after "text"
        {"text \"abc\" \"def\"", DSC_KW_TEXT, {}, {"abcdef"}},
        {"text \"abc\"\t \"def\" \"g\"", DSC_KW_TEXT, {}, {"abcdefg"}},
        {"text \"a\" b", DSC_KW_TEXT, {}, {"\"a\" b"}},
        {"text b \"a\"", DSC_KW_TEXT, {}, {"b \"a\""}},
        {"text \"q\\\"b\\\\c\\'d\\n\\t\\q\"", DSC_KW_TEXT, {}, {"q\"b\\c'd\n\tq"}},
        {"text \"x\\a\\b\\f\\r\\v\"", DSC_KW_TEXT, {}, {"x\a\b\f\r\v"}},
        {"text \"a,b;c\", d", DSC_KW_TEXT, {}, {"a,b;c", "d"}},
        {"text   spaced  value  ,x  ", DSC_KW_TEXT, {}, {"spaced  value", "x"}},
        {"text a, b ; c, d", DSC_KW_TEXT, {}, {"a", "b"}},
        {"text\"x\"", DSC_KW_TEXT, {}, {"x"}},
        {"text a,,b", DSC_KW_TEXT, {}, {"a", "", "b"}},
        {"text ok,", DSC_KW_TEXT, {}, {"ok", ""}},
        {"language", DSC_KW_LANGUAGE, {}, {}},
        {"language ; English", DSC_KW_LANGUAGE, {}, {}},
        {"foo 1", DSC_KW_UNKNOWN, {}, {"1"}},
        {"Item x", DSC_KW_UNKNOWN, {}, {"x"}},
        {"   trapOID 1.2.0.1", DSC_KW_TRAPOID, {}, {"1.2.0.1"}},
        {"flags \"clone sort\", #, *", DSC_KW_FLAGS, {}, {"clone sort", "#", "*"}},
        {"states \"$1 != \\\"\\\"\"", DSC_KW_STATES, {}, {"$1 != \"\""}},
    };
    for (const Case& c : cases) {
        TraceCapture trace;
        std::vector<DscStatement> st = Parse(c.text);
        ASSERT_EQ(st.size(), 1u) << c.text;
        EXPECT_EQ(st[0].keyword, c.keyword) << c.text;
        EXPECT_EQ(st[0].constraints, c.constraints) << c.text;
        EXPECT_EQ(st[0].values, c.values) << c.text;
        // An unknown keyword such as foo, or Item with a capital letter, is silent at this level:
        // the reader hands the statement on with DSC_KW_UNKNOWN and its values.
        EXPECT_EQ(trace.Text(), "") << c.text;
    }
}

// A backslash at the end of a line carries the statement on to the next one, and a comment may
// stand behind it. Blank and comment lines in between are skipped but still counted.
TEST(DscStatements, ContinuationJoinsLinesAndCountsPhysicalLines)
{
    struct Case {
        const char* text;
        Strings values;
        // The number of the last physical line the statement took, not of its first: the case with
        // a comment, a blank line and a comment line starts on 1 and ends on 4.
        int line;
    } cases[] = {
        {"text a, \\\n b", {"a", "b"}, 2},
        {"text a \\ ; comment\n\n; comment line\n   , b", {"a", "b"}, 4},
        {"text \"a\" \\\n \"b\"", {"ab"}, 2},
        {"text \\\n a", {"a"}, 2},
        {"text a\\\n b", {"ab"}, 2},
        {"item \\\n <R> \\\n N", {"N"}, 3},
    };
    for (const Case& c : cases) {
        std::vector<DscStatement> st = Parse(c.text);
        ASSERT_EQ(st.size(), 1u) << c.text;
        EXPECT_EQ(st[0].values, c.values) << c.text;
        EXPECT_EQ(st[0].line, c.line) << c.text;
    }
    std::vector<DscStatement> two = Parse("text a \\\nb\nimage 1\r\n");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].keyword, DSC_KW_IMAGE);
    EXPECT_EQ(two[1].values, Strings{"1"});
    EXPECT_EQ(two[1].line, 3);
}

// A word of the form str.Name is replaced by the table entry as though it had been written as a
// quoted string. That is why it joins with quoted neighbours, giving xHelloy, but shows up with
// quotes around it next to a bare word, as in "Hello" b. An unknown name stays as written.
TEST(DscStatements, StringTableReferences)
{
    struct Case {
        const char* use;
        Strings values;
    } cases[] = {
        {"text str.Title", {"Hello"}},
        {"text str.Missing", {"str.Missing"}},
        {"text \"x\" str.Title \"y\"", {"xHelloy"}},
        {"text str.Title b", {"\"Hello\" b"}},
        {"text str.Title str.Two", {"HelloWorld"}},
        {"text a str.Title", {"a \"Hello\""}},
        {"text xstr.Title", {"xstr.Title"}},      // only a word that begins with it
        {"text \"str.Title\"", {"str.Title"}},    // not inside quotes
        {"text str.Quote", {"say \"hi\""}},
        {"text str.Later", {"str.Later"}},        // defined after its use
    };
    for (const Case& c : cases) {
        // Puts the tables around the statement under test: three entries before it and one after
        // it, to show that a later definition is not looked up. The tables yield no statements, so
        // "item I" is the first result and the tested line the second.
        std::string text = std::string("stringtable English\nstring Title, \"Hello\"\nstring Two, World\n"
                                       "string Quote, \"say \\\"hi\\\"\"\nitem I\n") +
                           c.use + "\nstringtable English\nstring Later, \"late\"\n";
        std::vector<DscStatement> st = Parse(text);
        ASSERT_EQ(st.size(), 2u) << c.use;
        EXPECT_EQ(st[1].values, c.values) << c.use;
    }
}

// String tables are swallowed by the reader, which keeps the entries for the wanted language and
// skips the other tables. A later matching table overrides an earlier entry of the same name: for
// Deutsch "dritte" replaces "erste", for English "zweite" does.
TEST(DscStatements, StringTablesAreConsumed)
{
    const char* text =
        "; comment\n"
        "string Early, \"ignored\"\n"
        "stringtable Deutsch\n"
        "string A, \"erste\"\n"
        "string Short\n"
        "stringtable English\n"
        "string A, \"zweite\"\n"
        "stringtable Deutsch\n"
        "string A, \"dritte\"\n"
        "text str.A, str.Early, str.Short\n"
        "string Stray, x\n";
    // The lower-case "english" has to select the same tables as "English", so the language is
    // compared without regard to case.
    for (const char* lang : {"English", "english", "Deutsch"}) {
        std::vector<DscStatement> st = Parse(text, lang);
        ASSERT_EQ(st.size(), 2u) << lang;
        std::string expected = !std::strcmp(lang, "Deutsch") ? "dritte" : "zweite";
        // Early stands before the first table and Short has no text; neither becomes an entry, so
        // both references stay as they were written.
        EXPECT_EQ(st[0].values, (Strings{expected, "str.Early", "str.Short"})) << lang;
        EXPECT_EQ(st[1].keyword, DSC_KW_STRING) << "a string outside a table is handed on";
    }
    // the first table is read in any language only when nothing but comments stands before it
    std::vector<DscStatement> late = Parse("item I\nstringtable Deutsch\nstring A, a\ntext str.A\n");
    // The Deutsch table comes after an item here and is skipped for English. Its string line is
    // still consumed, which leaves the item and the text, and str.A stays unresolved.
    ASSERT_EQ(late.size(), 2u);
    EXPECT_EQ(late[1].values, Strings{"str.A"});
}

// A damaged statement costs one message and is still delivered with what was read up to the fault.
// Callers can therefore go on with a partial statement and need no separate error path.
TEST(DscStatements, MalformedStatementsAreReportedAndKept)
{
    // In the first case the missing bracket makes the whole rest one constraint, as no comma
    // divides it; in the second the comment is cut off before the list is read. Unrecognized text
    // is quoted from the backslash onward, without the trailing CR. With "a, \" at the end of the
    // file the comma has already opened a second value, which stays empty.
    struct Case {
        const char* text;
        Strings constraints;
        Strings values;
        const char* message;
        int line;
    } cases[] = {
        {"item <Router Port", {"Router Port"}, {}, "Missing '>' after constraits list", 1},
        {"trap <A, B ; x", {"A", "B"}, {}, "Missing '>' after constraits list", 1},
        {"text a\\b, c", {}, {"a"}, "Unrecognized stuff: '\\b, c'", 1},
        {"text a, b \\x\r", {}, {"a", "b"}, "Unrecognized stuff: '\\x'", 1},
        {"text \"open", {}, {"open"}, "Missing '\"' at the end of the line", 1},
        {"\n\ntext a, \\", {}, {"a", ""}, "Unexpected end of file after '\\'", 3},
        {"text \\\n; only comments follow\n", {}, {}, "Unexpected end of file after '\\'", 2},
    };
    for (const Case& c : cases) {
        TraceCapture trace;
        std::vector<DscStatement> st = Parse(c.text);
        ASSERT_EQ(st.size(), 1u) << c.text;
        EXPECT_EQ(st[0].constraints, c.constraints) << c.text;
        EXPECT_EQ(st[0].values, c.values) << c.text;
        // Exactly one message is expected, under the bare file name although Parse passes a full
        // path.
        ExpectMessages(trace.Text(), {{"DscReadTokenizeLine", "test.dsc(" + std::to_string(c.line) + ")", c.message}});
    }
}

// Two values of 1048576 characters each on one line would overflow or be cut by a line buffer of
// fixed size. The short statement behind them checks that the reader finds the next line and still
// counts it as 2.
TEST(DscStatements, LinesOfAnyLength)
{
    std::string big(1 << 20, 'x');
    std::vector<DscStatement> st = Parse("text " + big + ", \"" + big + "\"\nimage 7\n");
    ASSERT_EQ(st.size(), 2u);
    ASSERT_EQ(st[0].values.size(), 2u);
    EXPECT_EQ(st[0].values[0].size(), big.size());
    EXPECT_EQ(st[0].values[1], big);
    EXPECT_EQ(st[1].values, Strings{"7"});
    EXPECT_EQ(st[1].line, 2);
}

// Every template of a file as text, to compare two readings of it.
std::string Dump(const ObjTreFile& f)
{
    std::string out;
    // Writes "=" for a list that is present and "-" for one that is not, so an empty list differs
    // from a missing one. Brackets keep the borders between values visible: a and b print as
    // [a][b], but a single "ab" as [ab].
    auto list = [&out](const char* what, const DscList& l) {
        out += std::string(" ") + what + (l.Present() ? "=" : "-");
        for (const std::string& v : l.Items())
            out += "[" + v + "]";
    };
    // Starts each template on a new line with its kind and name. Constraints and parents are
    // included, so a difference in the section line shows up as well as one in the attributes.
    auto head = [&](const char* kind, const ObjTreTemplate& t) {
        out += std::string("\n") + kind + " " + t.name;
        list("constraints", t.constraints);
        for (const std::string& p : t.parents)
            out += " parent:" + p;
    };
    for (const auto& d : f.devices) {
        head("device", *d);
        // The flag is printed beside the text, because a name given as empty and a name not given
        // at all would otherwise look alike.
        out += " name" + std::string(d->hasName ? "=" : "-") + d->displayName;
        out += " vendor" + std::string(d->hasVendor ? "=" : "-") + d->vendor;
        list("root", d->root), list("detect", d->detect), list("register", d->registration);
        list("childs", d->childs), list("traps", d->traps), list("plugins", d->plugins);
        for (const DscList& o : d->options)
            list("option", o);
    }
    for (const auto& i : f.items) {
        head("item", *i);
        list("uses", i->uses), list("states", i->states), list("text", i->text), list("image", i->image);
        list("flags", i->flags), list("action", i->action), list("refresh", i->refresh);
        list("childs", i->childs);
        for (const DscList& t : i->terms)
            list("term", t);
    }
    for (const auto& fn : f.functions) {
        head("function", *fn);
        list("text", fn->text), list("query", fn->query), list("childs", fn->childs);
        out += " command" + std::string(fn->hasCommand ? "=" : "-") + fn->command;
        out += " kind=" + std::to_string(fn->kind);
        list("kindValues", fn->kindValues);
    }
    for (const auto& m : f.maps) {
        head("map", *m);
        list("from", m->from), list("to", m->to);
    }
    for (const auto& p : f.plugins) {
        head("plugin", *p);
        list("uses", p->uses);
    }
    for (const auto& t : f.traps) {
        head("trap", *t);
        list("trapOID", t->trapOID), list("genspecids", t->genspecids), list("uses", t->uses);
        list("states", t->states), list("action", t->action);
        for (const DscList& term : t->terms)
            list("term", term);
    }
    return out;
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    // Searching goes on behind the inserted text. This matters for "\n" to "\r\n", where the
    // replacement contains the pattern: in "a\nb" the hit is at 1 and the search resumes at 3,
    // while resuming at 1 would find the same line feed over and over. The pattern must not be
    // empty, or the loop would not end.
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// Reads each fixture once with plain line feeds as the reference and then in six variants, which
// have to give the same templates. Where the lines still match up, the messages must be the same
// too.
TEST(DscFiles, ByteOrderMarkAndEveryLineEnd)
{
    const std::string bom = "\xEF\xBB\xBF";
    for (const char* name : {"SkyraRouter.dsc", "tlang.dsc", "tinherit.dsc", "tkeywords.dsc", "terrors.dsc",
                             "devtree.dsc", "actdev.dsc"}) {
        SCOPED_TRACE(name);
        std::string lf = skytest::ReadFile(Fixture(name));
        // The variants are made by replacing line feeds, so a CR already in the fixture would turn
        // into CR CR LF and spoil the comparison.
        ASSERT_EQ(lf.find('\r'), std::string::npos);
        // Loads the text in three languages and returns the joined dumps, while the messages of
        // the three readings are appended to the second argument. The capture lives inside the
        // lambda, so each call sees just its own messages.
        auto read = [name](const std::string& text, std::string* messages) {
            TraceCapture trace;
            std::string dump;
            for (const char* language : {"English", "Deutsch", "Francais"}) {
                std::unique_ptr<ObjTreFile> f = ObjTreReadData(name, text.data(), text.size(), language);
                dump += Dump(*f);
            }
            for (const Msg& m : Messages(trace.Text()))
                *messages += m.function + " " + m.position + " " + m.text + "\n";
            return dump;
        };
        std::string messages;
        const std::string expected = read(lf, &messages);
        // Every dumped template begins with a line break. Without this check a reader that loaded
        // nothing would give equal empty dumps and pass all the comparisons below.
        ASSERT_NE(expected.find("\n"), std::string::npos);

        // the leading comment lines removed: the mark stands right before the first statement
        size_t first = 0;
        // Hops from the start of one comment or blank line to the next until a statement begins;
        // the fixture must therefore hold a statement after its comments. In the text cut here, a
        // mark that was not skipped would become part of the first keyword.
        while (lf[first] == ';' || lf[first] == '\n')
            first = lf[first] == '\n' ? first + 1 : lf.find('\n', first);
        const struct {
            const char* what;
            std::string text;
            // False where the leading comment lines were cut away: the templates stay the same,
            // but the positions in the messages move up by the number of removed lines.
            bool sameLines;
        } variants[] = {
            {"CR LF", Replace(lf, "\n", "\r\n"), true},
            {"CR", Replace(lf, "\n", "\r"), true},
            {"mark, LF", bom + lf, true},
            {"mark, CR LF", bom + Replace(lf, "\n", "\r\n"), true},
            {"mark before the first statement", bom + lf.substr(first), false},
            {"mark before the first statement, CR", bom + Replace(lf.substr(first), "\n", "\r"), false},
        };
        for (const auto& v : variants) {
            SCOPED_TRACE(v.what);
            std::string got;
            EXPECT_EQ(read(v.text, &got), expected);
            if (v.sameLines) {
                EXPECT_EQ(got, messages);
            }
        }
    }
}

// Ids run from 1 to DSC_KW_COUNT, and 0 stands for an unknown word. Going from id to text and back
// also catches a text entered twice, because one text can lead back to just one id. A new keyword
// means changing the 65 here and the 66 used as the first id past the end.
TEST(DscKeywords, TableIsCaseSensitive)
{
    for (int id = 1; id <= DSC_KW_COUNT; ++id)
        EXPECT_EQ(DscKeywordId(DscKeywordText(id)), id) << id;
    EXPECT_EQ(DSC_KW_COUNT, 65);
    EXPECT_STREQ(DscKeywordText(DSC_KW_TRAPOID), "trapOID");
    EXPECT_STREQ(DscKeywordText(DSC_KW_HIDECOUNTER0), "hidecounter0");
    EXPECT_EQ(DscKeywordId("trapoid"), 0);
    EXPECT_EQ(DscKeywordId("Item"), 0);
    EXPECT_EQ(DscKeywordId(""), 0);
    EXPECT_EQ(DscKeywordText(0), nullptr);
    EXPECT_EQ(DscKeywordText(66), nullptr);
}

// Loads one file in three languages and checks which items survive and which title is used.
// DEUTSCH in capitals must work like any other spelling, and Francais ends up with "Erster",
// unlike the other two.
TEST(DscFiles, StringTablesAndLanguageFilter)
{
    struct Case {
        const char* language;
        const char* title;
        Strings items;
        const char* top4;
    } cases[] = {
        {"English", "Second", {"Top2", "Top3", "Top4"}, "Second"},
        {"DEUTSCH", "Dritter", {"Top", "Top2", "Top4"}, "Dritter"},
        {"Francais", "Erster", {"Top2", "Top4"}, "Erster"},
    };
    for (const Case& c : cases) {
        TraceCapture trace;
        std::unique_ptr<ObjTreFile> f = Load("tlang.dsc", c.language);
        ASSERT_EQ(f->devices.size(), 1u);
        const ObjTreDeviceTpl* d = f->devices[0].get();
        EXPECT_EQ(d->displayName, c.title) << c.language;
        // Expected for each of the three languages, so a table that overrides the title must leave
        // the entries it does not mention in place.
        EXPECT_EQ(d->vendor, "nur im ersten");
        Strings names;
        for (const auto& i : f->items)
            names.push_back(i->name);
        EXPECT_EQ(names, c.items) << c.language;
        EXPECT_EQ(Named(f->items, "Top4")->text.Items(), Strings{c.top4});
        EXPECT_EQ(trace.Text(), "") << "skipped statements give no messages";
    }
    std::unique_ptr<ObjTreFile> en = Load("tlang.dsc");
    EXPECT_EQ(en->devices[0]->detect.Items(), (Strings{"x", "Second"})) << "an entry may use an earlier one";
}

// Loads one fixture and checks what each template takes from its parents: lists, terms, names,
// vendors, function kinds and trap data. The capture starts before loading, so the exact message
// list at the end also proves that the remaining cases inherit silently.
TEST(DscFiles, Inheritance)
{
    TraceCapture trace;
    std::unique_ptr<ObjTreFile> f = Load("tinherit.dsc");
    auto item = [&](const char* n) { return Named(f->items, n); };
    // Named gives nullptr for a missing template; this check stops the test before the lines below
    // follow the pointer.
    ASSERT_NE(item("CopyOne"), nullptr);

    EXPECT_EQ(item("CopyOne")->text.Items(), (Strings{"A", "B", "C"}));
    EXPECT_EQ(item("CopyOne")->image.Items(), (Strings{"1", "2", "3"}));
    // Terms add up where a text or image list is a single value list: the own term is at index 0
    // and the inherited one at index 1. Device options and trap terms further down keep the same
    // order.
    ASSERT_EQ(item("CopyOne")->terms.size(), 2u);
    EXPECT_EQ(item("CopyOne")->terms[0].Items(), (Strings{"Own", "2"})) << "own terms first";
    EXPECT_EQ(item("CopyOne")->terms[1].Items(), (Strings{"T1", "1"}));

    EXPECT_EQ(item("States")->text.Items(), (Strings{"s0", "B", "C"}));
    // Lists of two parents can be placed between own values: A, B, C and X, Y both stand between
    // "first" and "last".
    EXPECT_EQ(item("All")->text.Items(), (Strings{"first", "A", "B", "C", "X", "Y", "last"}));
    EXPECT_EQ(item("All")->image.Items(), Strings{"9"}) << "two parents without a marker: own list";
    // An inherited value can also be set into the middle of an own one, as in "pre A post". The
    // fourth value keeps its marker as plain text.
    EXPECT_EQ(item("Partial")->text.Items(), (Strings{"pre A post", "B!", "#", "z<inherited-state>"}));
    EXPECT_FALSE(item("Multi")->text.Present()) << "two parents, no own list";
    EXPECT_EQ(item("Multi")->flags.Items(), Strings{"hide"});
    EXPECT_EQ(item("Missing")->text.Items(), Strings{"own"});
    EXPECT_FALSE(item("FromConstrained")->text.Present()) << "a section with constraints is no parent";
    EXPECT_EQ(item("Constrained")->constraints.Items(), Strings{"Router"});
    EXPECT_EQ(item("Port")->parents, (Strings{"Base", "Counters"}));
    EXPECT_FALSE(item("Port")->image.Present()) << "image of both parents: warning";
    // Port gets its text from its two parents without a warning, whereas the image, which both of
    // them have, is left out and reported. The conflict is decided attribute by attribute, not for
    // the template as a whole.
    EXPECT_EQ(item("Port")->text.Items(), (Strings{"A", "B", "C"}));

    const ObjTreDeviceTpl* child = Named(f->devices, "Child");
    const ObjTreDeviceTpl* child2 = Named(f->devices, "Child2");
    // An own name or vendor wins over the inherited one, and each of the two gives a message.
    // Child2 shows the other side: it takes both from the parent and nothing is reported.
    EXPECT_EQ(child->displayName, "Child name");
    EXPECT_EQ(child->vendor, "Child vendor");
    ASSERT_EQ(child->options.size(), 2u);
    EXPECT_EQ(child->options[0].At(1), std::string("checkbox:K2"));
    EXPECT_EQ(child->options[1].At(1), std::string("checkbox:K1"));
    EXPECT_EQ(child2->displayName, "Parent name");
    EXPECT_EQ(child2->vendor, "Parent vendor");
    EXPECT_EQ(child2->root.Items(), Strings{"1.3.6.1.4.1.32473"});
    EXPECT_EQ(child2->childs.Items(), Strings{"Base"});

    const ObjTreFunctionTpl* f2 = Named(f->functions, "F2");
    // The kind and its values must arrive together, since the values 1.1.0 and 5 mean nothing
    // without DSC_KW_SET.
    EXPECT_EQ(f2->kind, DSC_KW_SET);
    EXPECT_EQ(f2->kindValues.Items(), (Strings{"1.1.0", "5"}));
    EXPECT_EQ(f2->command, "Cmd1");
    EXPECT_EQ(f2->text.Items(), Strings{"f1"});
    EXPECT_EQ(Named(f->functions, "F3")->kind, DSC_KW_INFOTIP) << "an own kind stays";
    EXPECT_EQ(Named(f->maps, "M2")->from.Items(), (Strings{"1", "2"}));
    EXPECT_EQ(Named(f->maps, "M2")->to.Items(), (Strings{"x", "y", "z"}));
    EXPECT_EQ(Named(f->plugins, "P2")->uses.Items(), Strings{"1.1.1"});
    const ObjTreTrapTpl* t2 = Named(f->traps, "T2");
    EXPECT_EQ(t2->genspecids.Items(), (Strings{"6", "1"}));
    ASSERT_EQ(t2->terms.size(), 2u);
    EXPECT_EQ(t2->terms[0].At(0), std::string("Y"));
    EXPECT_EQ(t2->terms[1].At(0), std::string("X"));

    const char* multi = "Deriving from multiple objects with overlapping attributes!";
    ExpectMessages(trace.Text(), {
        {"InheritAttr", "tinherit.dsc(22)", multi},  // All: image
        {"InheritAttr", "tinherit.dsc(28)", multi},  // Multi: text
        {"InheritAttr", "tinherit.dsc(28)", multi},  // Multi: image
        {"InheritAttr", "tinherit.dsc(41)", multi},  // Port: image
        {"InheritDeviceAttr", "tinherit.dsc(53)",
         "The device has already the name: Child name. The name Parent name is ignored."},
        {"InheritDeviceAttr", "tinherit.dsc(53)",
         "The vendor of the device is: Child vendor. The vendor Parent vendor is ignored."},
    });
}

// Loads a file with several faults and checks that reading goes on after each one. Messages of the
// reader and of the section level come out interleaved by line, which shows that statements are
// handled as they are read and not collected first.
TEST(DscFiles, MessagesWithFileAndLine)
{
    TraceCapture trace;
    std::unique_ptr<ObjTreFile> f = Load("terrors.dsc");
    ExpectMessages(trace.Text(), {
        {"DscReadTokenizeLine", "terrors.dsc(2)", "Missing '>' after constraits list"},
        {"DscReadTokenizeLine", "terrors.dsc(3)", "Unrecognized stuff: '\\b'"},
        {"xObjTreInit", "terrors.dsc(4)", "Found unexpected token"},
        {"xObjTreInit", "terrors.dsc(5)", "Found unexpected token"},
        {"DscReadTokenizeLine", "terrors.dsc(7)", "Missing '\"' at the end of the line"},
        {"xObjTreInit", "terrors.dsc(11)", "Found unexpected token"},
    });
    ASSERT_EQ(f->items.size(), 2u);
    EXPECT_EQ(f->items[0]->constraints.Items(), Strings{"Router Port"});
    EXPECT_EQ(f->items[0]->text.Items(), Strings{"a"});
    EXPECT_EQ(f->items[1]->text.Items(), (Strings{"ok", "more"})) << "the later statement replaces";
    ASSERT_EQ(f->devices.size(), 1u);
    EXPECT_EQ(f->devices[0]->displayName, "one");

    // Opened while the first capture is still alive; it is expected to hold the single message of
    // the second file and none of the earlier ones.
    TraceCapture trunc;
    std::unique_ptr<ObjTreFile> t = Load("ttrunc.dsc");
    ExpectMessages(trunc.Text(), {{"DscReadTokenizeLine", "ttrunc.dsc(2)", "Unexpected end of file after '\\'"}});
    ASSERT_EQ(t->items.size(), 1u);
    EXPECT_EQ(t->items[0]->text.Items(), Strings{"a"});
}

// Guards the fixtures as well as the parser. A keyword added to the table fails the first loop
// until one of the five files contains it; the search is for a plain substring, with case
// respected.
TEST(DscFiles, EveryKeywordIsExercised)
{
    std::string all;
    for (const char* n : {"SkyraRouter.dsc", "tlang.dsc", "tinherit.dsc", "terrors.dsc", "tkeywords.dsc"})
        all += skytest::ReadFile(Fixture(n));
    for (int id = 1; id <= DSC_KW_COUNT; ++id)
        EXPECT_NE(all.find(DscKeywordText(id)), std::string::npos) << DscKeywordText(id);

    TraceCapture trace;
    std::unique_ptr<ObjTreFile> f = Load("tkeywords.dsc");
    EXPECT_EQ(trace.Text(), "");
    ASSERT_EQ(f->devices.size(), 1u);
    const ObjTreDeviceTpl* d = f->devices[0].get();
    EXPECT_EQ(d->registration.Items(), (Strings{"50", "enter:FnSetevent leave:FnSetevent"}));
    EXPECT_EQ(d->traps.Items(), Strings{"KwTrap"});
    EXPECT_EQ(d->plugins.Items(), Strings{"KwPlugin"});
    ASSERT_EQ(d->options.size(), 1u);
    const ObjTreItemTpl* item = f->items[0].get();
    EXPECT_EQ(item->action.Count(), 3u);
    EXPECT_EQ(item->refresh.Items(), (Strings{"time:10 event:Ev", "eventTrap:Tr", "*"}));
    EXPECT_EQ(item->childs.Items(), (Strings{"0", "#", "*"}));
    // In file order, one entry per function. The 0 at index 1 is the function that has a command,
    // DevProperties, instead of a kind.
    const int kinds[] = {DSC_KW_SET,     0,                 DSC_KW_EXECUTE,  DSC_KW_EXECHIDDEN,
                         DSC_KW_EXECPLUGIN, DSC_KW_INFOTIP, DSC_KW_SETEVENT, DSC_KW_SETEVENTTRAP};
    // Must be an ASSERT, since the loop below indexes eight functions without asking for the size.
    ASSERT_EQ(f->functions.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(f->functions[i]->kind, kinds[i]) << f->functions[i]->name;
    EXPECT_EQ(f->functions[0]->query.Items(), (Strings{"0x20", "Really?", "CheckBox", "Do not ask again", "DontAsk"}));
    EXPECT_EQ(f->functions[1]->command, "DevProperties");
    EXPECT_EQ(f->maps[0]->to.Count(), 3u);
    EXPECT_EQ(f->traps[0]->trapOID.Items(), Strings{"1.2.0.9"});
    EXPECT_EQ(f->traps[0]->genspecids.Items(), (Strings{"6", "9"}));
}

// Loading by folder fills state shared by the whole process, and a second load does nothing while
// templates exist. Freeing in TearDown runs even when an ASSERT ends a test early, so the next
// test does not find the old templates.
class RouterFile : public ::testing::Test {
protected:
    void TearDown() override { xObjTreFree(); }
};

// Follows the path of a real start-up: load a folder by prefix, find the device, look up its
// templates through the file it came from, and turn their values into OIDs with the roots of the
// device.
TEST_F(RouterFile, LoadsWithItsTemplates)
{
    TraceCapture trace;
    ObjTreInitFolder(skytest::SourcePath("tests/fixtures/dsc").c_str(), "Skyr", "English");
    EXPECT_EQ(trace.Text(), "");
    ASSERT_EQ(ObjTreFiles().size(), 1u) << "only the files of the prefix";

    const ObjTreFile* file = nullptr;
    // The name is found in spite of its lower case. The file is returned through the second
    // argument, and the template lookups below need it to know where to search.
    const ObjTreDeviceTpl* d = ObjTreFindDevice("skyrarouter", &file);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->displayName, "Movaru Router");
    EXPECT_EQ(d->vendor, "Movaru");
    EXPECT_EQ(d->root.Items(), (Strings{"1.3.6.1.4.1.32473", "1.3.6.1.2.1"}));
    EXPECT_EQ(d->childs.Items(), Strings{"Router"});
    ASSERT_EQ(d->options.size(), 2u);
    EXPECT_EQ(d->options[0].At(2), std::string("Show the interfaces"));

    const ObjTreItemTpl* router = ObjTreFindItem(file, "router", "SkyraRouter");
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(router->text.Items(), (Strings{"$(h) (no answer)", "$1 - $(n) $5"}));
    EXPECT_EQ(router->action.Count(), 2u);
    EXPECT_EQ(router->childs.Items(), (Strings{"0", "System Interfaces"}));
    const ObjTreItemTpl* system = ObjTreFindItem(file, "System", "SkyraRouter");
    EXPECT_EQ(system->text.Items(),
              (Strings{"CPU load", "CPU load $1 % !", "CPU load $1 %, Temperature $2 C"}));
    const ObjTreItemTpl* ifc = ObjTreFindItem(file, "Interface", "SkyraRouter");
    ASSERT_NE(ifc, nullptr);
    EXPECT_EQ(ifc->uses.Count(), 4u);
    EXPECT_EQ(ifc->text.At(1), std::string("$1: up"));
    ASSERT_EQ(ifc->terms.size(), 1u);

    ObjOid oid;
    ObjOidInit(&oid);
    // The value is resolved against the device's roots. The number part ends at column 8, while
    // the getnext variable is kept apart in varName and does not show in the text form.
    ASSERT_TRUE(ObjTreResolveOid(ifc->uses.At(1), d->root, &oid));
    char text[OBJ_OID_TEXT_MAX];
    xSnmpOidToText(&oid, text, sizeof(text));
    EXPECT_STREQ(text, "1.3.6.1.2.1.2.2.1.8");
    EXPECT_STREQ(oid.varName, "$(getnext)");
    EXPECT_TRUE(ObjTreIsGetNextValue(ifc->uses.At(1)));
    EXPECT_FALSE(ObjTreIsGetNextValue(router->uses.At(0)));
    // The same ObjOid is filled again without a new ObjOidInit, so resolving must replace the
    // earlier result and not append to it.
    ASSERT_TRUE(ObjTreResolveOid(router->uses.At(4), d->root, &oid));
    xSnmpOidToText(&oid, text, sizeof(text));
    EXPECT_STREQ(text, "1.3.6.1.4.1.32473.1.1.1.0");

    EXPECT_NE(ObjTreFindFunction(file, "Restart", "SkyraRouter"), nullptr);
    EXPECT_EQ(ObjTreFindFunction(file, "Restart", "SkyraRouter")->kind, DSC_KW_SET);
    EXPECT_NE(ObjTreFindPlugin(file, "syslog", "SkyraRouter"), nullptr);
    const ObjTreTrapTpl* trap = ObjTreFindTrap(file, "TunnelDown", "SkyraRouter");
    ASSERT_NE(trap, nullptr);
    ASSERT_TRUE(ObjTreResolveOid(trap->trapOID.At(0), d->root, &oid));
    xSnmpOidToText(&oid, text, sizeof(text));
    EXPECT_STREQ(text, "1.3.6.1.4.1.32473.2.0.1");
    EXPECT_EQ(ObjTreFindMaps(file, "SkyraRouter").size(), 1u);
    EXPECT_EQ(ObjTreFindItem(file, "NoSuchItem", "SkyraRouter"), nullptr);

    char name[64];
    // The whole identifier has to match: the same number without its last part finds nothing. A
    // missing buffer of size 0 gives false even for an identifier that is known.
    EXPECT_TRUE(xObjTreFindDeviceBySysObjectID("1.3.6.1.4.1.32473.1.1", name, sizeof(name)));
    EXPECT_STREQ(name, "SkyraRouter");
    EXPECT_FALSE(xObjTreFindDeviceBySysObjectID("1.3.6.1.4.1.32473.1", name, sizeof(name)));
    EXPECT_FALSE(xObjTreFindDeviceBySysObjectID("1.3.6.1.4.1.32473.1.1", nullptr, 0));

    // a second start-up while templates exist reads nothing
    ObjTreInitFolder(skytest::SourcePath("tests/fixtures/dsc").c_str(), "t", "English");
    EXPECT_EQ(ObjTreFiles().size(), 1u);
    // The templates belong to the loaded files, so d, file and the item pointers from above must
    // not be used after this call.
    xObjTreFree();
    EXPECT_EQ(ObjTreFindDevice("SkyraRouter", nullptr), nullptr);
}

TEST_F(RouterFile, GermanTextsAndOtherFiles)
{
    // The folder is passed with a trailing backslash here and without one in the other test; both
    // forms must find the file.
    ObjTreInitFolder((skytest::SourcePath("tests/fixtures/dsc") + "\\").c_str(), "Skyr", "Deutsch");
    const ObjTreFile* file = nullptr;
    ASSERT_NE(ObjTreFindDevice("SkyraRouter", &file), nullptr);
    EXPECT_EQ(ObjTreFindItem(file, "Interface", "SkyraRouter")->text.At(2), std::string("$1: inaktiv"));
    // A null device name is accepted for the lookup and still finds the function.
    EXPECT_EQ(ObjTreFindFunction(file, "Restart", nullptr)->text.At(0), std::string("Ger\"at neu starten"));
    EXPECT_EQ(ObjTreFindFunction(file, "ShowSyslog", nullptr)->text.At(0), std::string("Syslog"))
        << "an entry of the first table stays when a later one lacks it";
    // Needed before the next load, which would otherwise read nothing and leave the single router
    // file in place.
    xObjTreFree();

    // Catches the messages that the damaged fixtures cause on loading, which are not checked here.
    TraceCapture quiet;
    ObjTreInitFolder(skytest::SourcePath("tests/fixtures/dsc").c_str(), "t", "English");
    // The prefix "t" matches tlang, tinherit, tkeywords, terrors and ttrunc.
    EXPECT_EQ(ObjTreFiles().size(), 5u);
    xObjTreFree();
    // A folder that does not exist leaves the list empty. The free just before is what makes this
    // visible, because the five files would still be listed without it.
    ObjTreInitFolder(skytest::SourcePath("tests/fixtures/no-such-folder").c_str(), "Skyr", "English");
    EXPECT_TRUE(ObjTreFiles().empty());
}

// The plain Port stands first in the text, yet a Router gets the constrained one, so the choice
// follows the constraints and not the order in the file. A Hub falls back to the plain template.
// Solo has no plain version, so a device outside its list gets nullptr. Template and device names
// both match without regard to case.
TEST(DscTemplateLookup, ConstraintsBeforePlainTemplates)
{
    const char* text =
        "item Port\ntext plain\n"
        "item <Switch, Router> Port\ntext constrained\n"
        "item <Other> Solo\ntext solo\n"
        "map <Router> MR\nmap MA\nmap <Other> MO\n";
    std::unique_ptr<ObjTreFile> f = ObjTreReadData("x.dsc", text, std::strlen(text), "English");
    EXPECT_EQ(ObjTreFindItem(f.get(), "PORT", "router")->text.Items(), Strings{"constrained"});
    EXPECT_EQ(ObjTreFindItem(f.get(), "Port", "Hub")->text.Items(), Strings{"plain"});
    EXPECT_EQ(ObjTreFindItem(f.get(), "Solo", "Router"), nullptr);
    // Unlike the single lookups, this one returns several matches: MR because its constraint fits
    // and MA because it has none. MO is meant for another device and drops out.
    std::vector<const ObjTreMapTpl*> maps = ObjTreFindMaps(f.get(), "Router");
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0]->name, "MR");
    EXPECT_EQ(maps[1]->name, "MA");
}

TEST(DscOidValues, RootSelection)
{
    DscList roots = DscList::FromValues({"1.3.6.1.4.1.32473", "1.3.6.1.2.1"});
    struct Case {
        const char* value;
        bool ok;
        const char* oid;
    } cases[] = {
        {"1.1.2.0", true, "1.3.6.1.4.1.32473.1.2.0"}, {"2.1.5.0", true, "1.3.6.1.2.1.1.5.0"},
        {"0x2.1.5.0", true, "1.3.6.1.2.1.1.5.0"},     {"0.1.3.6.1.2.1.1.3.0", true, "1.3.6.1.2.1.1.3.0"},
        {"3.1.1", false, nullptr},                    {"1", false, nullptr},
        {"x.1", false, nullptr},                      {"-1.1", false, nullptr},
    };
    for (const Case& c : cases) {
        ObjOid oid;
        ObjOidInit(&oid);
        EXPECT_EQ(ObjTreResolveOid(c.value, roots, &oid), c.ok) << c.value;
        if (c.ok) {
            char text[OBJ_OID_TEXT_MAX];
            xSnmpOidToText(&oid, text, sizeof(text));
            EXPECT_STREQ(text, c.oid);
        }
    }
}

TEST(DscDamaged, LoadWhatTheyCanAndNeverCrash)
{
    std::string router = skytest::ReadFile(Fixture("SkyraRouter.dsc"));
    ASSERT_GT(router.size(), 1000u);
    // Cuts the file at every seventh byte, starting with length 0, which must still give an empty
    // file object and not nullptr. The bytes behind the cut are still in the buffer, so the reader
    // has to go by the length it is given and cannot expect a terminator there.
    for (size_t cut = 0; cut < router.size(); cut += 7) {
        std::unique_ptr<ObjTreFile> f = ObjTreReadData("cut.dsc", router.data(), cut, "English");
        ASSERT_NE(f, nullptr);
        // Past this point the device section before the item is complete, so the device must be
        // there however the remainder is cut.
        if (cut > router.find("item Router")) {
            EXPECT_EQ(f->devices.size(), 1u) << cut;
        }
    }
    // A fixed seed gives the same byte sequence on every run, so a failure in one of the 20 rounds
    // can be repeated.
    std::mt19937 rng(12345);
    for (int round = 0; round < 20; ++round) {
        std::string garbage(65536, 0);
        for (char& c : garbage)
            c = static_cast<char>(rng());
        std::unique_ptr<ObjTreFile> f = ObjTreReadData("garbage.dsc", garbage.data(), garbage.size(), "English");
        ASSERT_NE(f, nullptr);
    }
    // Extreme single lines for the places where length or depth could hurt: 1048576 commas mean
    // one more than that many empty values, and 524288 open parentheses could exhaust the stack if
    // each level took a recursive call. One line consists of NUL bytes, which must not be taken
    // for the end of the text.
    const std::string lines[] = {
        "item " + std::string(1 << 20, 'x'),
        "text " + std::string(1 << 20, ','),
        "text " + std::string(1 << 20, '"'),
        "text " + std::string(1 << 20, '\\'),
        "item <" + std::string(1 << 20, '<'),
        std::string(1 << 20, '\0') + "\nitem After\n",
        "states \"" + std::string(1 << 19, '(') + "\"",
    };
    for (const std::string& l : lines) {
        // A small device follows each extreme line. Finding it with its name proves that the
        // reader recovered at the line end and did not swallow the rest of the file.
        std::string text = l + "\ndevice D\nname n\n";
        std::unique_ptr<ObjTreFile> f = ObjTreReadData("long.dsc", text.data(), text.size(), "English");
        ASSERT_EQ(f->devices.size(), 1u);
        EXPECT_EQ(f->devices[0]->displayName, "n");
    }
}

}  // namespace
