// Markup writers (byte-exact files) and the line-layout XML reader.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "source/trace_capture.h"
#include "support/testsupport.h"
#include "util/CFileReplace.h"
#include "util/CMLWriter.h"

using skytest::ReadFile;
using skytest::SourcePath;
using skytest::TempDir;

namespace {

std::string Fixture(const char* name) {
    return ReadFile(SourcePath(std::string("tests/fixtures/util/markup/") + name));
}

// Files are written with CR LF and memory buffers with LF alone, so a fixture has to lose its CRs
// before it can be compared with a buffer.
std::string Unix(std::string s) {
    std::string out;
    for (char c : s)
        if (c != '\r') out += c;
    return out;
}

// An attribute waits for the next element that is started, so c="2" lands on D and not on B or the
// open A. D is left open on purpose: CloseAllElements must close it first and then A.
void WriteSixLines(CMLWriter& w) {
    w.OpenElement("A");
    w.AddElement("B", "1");
    w.AddAttribute("c", "2");
    w.OpenElement("D");
    w.CloseAllElements();
}

// Returns the child at a zero-based index, or null when there are fewer. For index 0 the loop body
// does not run; for index 2 of two children the second step yields null and ends the loop.
CXMLNode* Child(const CXMLNode* node, size_t index) {
    CXMLNode::ChildIter it;
    CXMLNode* c = node->GetFirstChild(it);
    while (c && index--) c = node->GetNextChild(it);
    return c;
}

}  // namespace

TEST(MarkupWriter, SixLineExampleToFileAndMemory) {
    TempDir dir;
    std::string path = dir.file("six.xml");
    {
        // The inner scope matters: the destructor finishes the file, so it can be read back only
        // after the writer is gone. With a file open, the memory buffer stays empty.
        CXMLWriter w(path.c_str());
        EXPECT_TRUE(w.HasFile());
        WriteSixLines(w);
        EXPECT_STREQ(w.GetBuffer(), "");
    }
    EXPECT_EQ(ReadFile(path), Fixture("six_lines.xml"));

    // An empty path selects the memory mode, where the same calls collect the text in the buffer.
    CXMLWriter mem("");
    WriteSixLines(mem);
    EXPECT_EQ(mem.GetBuffer(), Unix(Fixture("six_lines.xml")));
}

TEST(MarkupWriter, AttributesCommentsAndLevels) {
    TempDir dir;
    std::string path = dir.file("attr.xml");
    {
        CXMLWriter w(path.c_str());
        w.OpenElement("Root");
        w.AddComment("saved by test");
        // Both attributes are pending when Item opens and go on it, not on the already open Root.
        // They come out newest first, as y="2" x="1".
        w.AddAttribute("x", "1");
        w.AddAttribute("y", "2");
        w.OpenElement("Item");
        // Item's tag is already written, so this attribute goes to the next element, the leaf
        // Name.
        w.AddAttribute("a", "b");
        w.AddElement("Name", "First");
        w.AddElement("Value", "10");
        w.CloseElement();
        w.OpenElement("Item");
        w.AddElement("Name", "Second");
        w.CloseElement();
        w.AddElement("Version", "8.90");
        w.CloseElement();
        w.CloseElement();  // nothing open: writes nothing
    }
    EXPECT_EQ(ReadFile(path), Fixture("attributes.xml"));
}

TEST(MarkupWriter, HtmlPageWithRulesAndEscapedTexts) {
    TempDir dir;
    std::string path = dir.file("page.html");
    {
        CHTMLWriter w(path.c_str());
        w.OpenElement("html");
        w.OpenElement("head");
        // Given while head is open, the type belongs to the style element opened next. In the same
        // way align below ends up on td, not on tr.
        w.AddAttribute("type", "text/css");
        w.OpenElement("style");
        w.AddRule("table", "width: 100%");
        w.AddRule("th", "font-family: tahoma,sans-serif;font-size: x-small;");
        w.CloseElement();
        w.CloseElement();
        w.OpenElement("body");
        w.OpenElement("table");
        w.OpenElement("tr");
        w.AddAttribute("align", "left");
        w.AddElement("td", "AP <\"home\" & co>");
        w.CloseAllElements();
    }
    EXPECT_EQ(ReadFile(path), Fixture("page.html"));

    CHTMLWriter mem("");
    // The comment text goes out unescaped, so its '>' and '<' stay as they are. The title
    // attribute given after it skips the comment and waits for p.
    mem.AddComment("[if IE]> <p");
    mem.AddAttribute("title", "a\"b<c>&");
    mem.AddElement("p", "x");
    // The first 90 characters, which come before the comment, are cut off. The offset has to
    // follow a change in the length of the writer's opening text.
    EXPECT_EQ(std::string(mem.GetBuffer()).substr(90), "\n<!--[if IE]> <p-->\n<p title=\"a&quot;b&lt;c&gt;&amp;\">x</p>");
}

TEST(MarkupWriter, FirstLineStandsAloneAndFailedFileCollectsInMemory) {
    TempDir dir;
    std::string path = dir.file("one.xml");
    {
        CXMLWriter w(path.c_str());
        w.AddElement("X", "1");
    }
    // A line break is written before an element and not after it, so the file ends directly behind
    // the last tag.
    EXPECT_EQ(ReadFile(path), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<X>1</X>");

    // The folder does not exist, so the file cannot be created. The writer still accepts calls and
    // collects their text, but its buffer starts with the line break of the first element.
    std::string bad = dir.file("missing-folder\\f.xml");
    CXMLWriter w(bad.c_str());
    EXPECT_FALSE(w.HasFile());
    w.AddElement("X", "1");
    EXPECT_STREQ(w.GetBuffer(), "\n<X>1</X>");  // no first line
    EXPECT_TRUE(ReadFile(bad).empty());

    // The base class takes the first line as a parameter. Escaping is added by the derived
    // writers, so quotes, '<' and even a line break pass through here unchanged.
    CMLWriter plain("first", "");
    plain.AddAttribute("q", "\"<&>");
    plain.AddElement("T", "a<b&c\nd");  // the base writer writes byte for byte
    EXPECT_STREQ(plain.GetBuffer(), "first\n<T q=\"\"<&>\">a<b&c\nd</T>");
}

// A file is replaced only by a whole new text: a write that fails half way or a file that
// cannot be replaced keeps the old one, and Close says so.
TEST(MarkupWriter, AFileIsReplacedWholeOrNotAtAll) {
    TempDir dir;
    std::string path = dir.file("state.xml");
    // HasFile is expected to be true in the failing runs too: neither failure shows when the
    // writer is created, only in the result of Close.
    auto write = [&](const char* text) {
        CXMLWriter w(path.c_str());
        EXPECT_TRUE(w.HasFile());
        w.OpenElement("S");
        w.AddElement("T", text);
        w.CloseElement();
        return w.Close();
    };
    ASSERT_TRUE(write("old"));
    std::string old = ReadFile(path);
    EXPECT_EQ(Unix(old), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<S>\n\t<T>old</T>\n</S>");
    // The hook makes the next write break off part way. Close then has to return false, leave the
    // old text in place and remove the ".tmp" file.
    CFileReplace::FailNextAfter(50);
    EXPECT_FALSE(write("new"));
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(GetFileAttributesA((path + ".tmp").c_str()), INVALID_FILE_ATTRIBUTES);
    // Here the new text can be written, but the read-only target cannot be replaced by it.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(write("new"));
    // The attribute has to be cleared again, or the replacement further down would fail as well.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFile(path), old);
    // the destructor closes a file that was not closed
    {
        CXMLWriter w(path.c_str());
        w.AddElement("T", "new");
    }
    EXPECT_EQ(Unix(ReadFile(path)), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<T>new</T>");
    CXMLWriter memory(nullptr);
    // A memory writer has no file to put in place, so its Close returns false although nothing
    // went wrong.
    EXPECT_FALSE(memory.Close());
}

// A read element written again gives its lines back: the named leaves in their order, the
// children where the empty name stands, leaves of other names last.
TEST(XmlRoundTrip, AKeptElementIsWrittenAsItWasRead) {
    // The lines stand in the writer's own layout, tabs and line breaks included, because the test
    // compares whole texts and not trees.
    const std::string element =
        "\n\t<Device>\n\t\t<IPAddress>10.0.0.1</IPAddress>\n\t\t<Port>161</Port>\n\t\t<CredentialSets>\n"
        "\t\t\t<Set>:00ff</Set>\n\t\t</CredentialSets>\n\t\t<Module>a &amp; b</Module>\n"
        "\t\t<Path>Floor 1\\Room</Path>\n\t\t<Extra>&lt;x&gt;</Extra>\n\t</Device>";
    TempDir dir;
    std::string path = dir.file("kept.xml");
    const std::string file = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<R>" + element + "\n</R>";
    ASSERT_TRUE(skytest::WriteFile(path, file));
    CXMLRdr reader(path.c_str());
    ASSERT_NE(reader.GetRoot(), nullptr);
    CXMLNode::ChildIter iter;
    const CXMLNode* device = reader.GetRoot()->GetFirstChild(iter);
    ASSERT_NE(device, nullptr);
    // HostName is not in the element and must not appear in the output. The empty name puts
    // CredentialSets between Port and Module, and Extra, which is not listed, goes to the end.
    const char* const order[] = {"HostName", "IPAddress", "Port", "", "Module", "Path"};
    CXMLKeptElement kept = xUtilXmlKeepElement(device, order, 6);
    // The five leaves are IPAddress, Port, Module, Path and Extra; an absent name adds none.
    // CredentialSets spans several lines and counts as a child.
    EXPECT_EQ(kept.leaves.size(), 5u);
    EXPECT_EQ(kept.children.size(), 1u);
    CXMLWriter out(nullptr);
    out.OpenElement("R");
    // AddKept indents for the current depth, so R must be open to get the one tab before Device.
    // Values were decoded on reading and are escaped again here, which turns "a & b" back into "a
    // &amp; b".
    out.AddKept(kept);
    out.CloseElement();
    EXPECT_EQ(std::string(out.GetBuffer()), file);
}

TEST(XmlReader, TreesOfTheWrittenFiles) {
    CXMLRdr six(SourcePath("tests/fixtures/util/markup/six_lines.xml").c_str());
    CXMLNode* root = six.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), "A");
    EXPECT_EQ(root->GetParent(), nullptr);
    // A one-line element such as B is stored as a value of its parent and not as a node, which is
    // why A has only the child D.
    EXPECT_EQ(root->GetValue("B"), "1");
    ASSERT_EQ(root->GetChildCount(), 1u);
    CXMLNode* d = Child(root, 0);
    EXPECT_EQ(d->GetName(), "D");
    EXPECT_EQ(d->GetTagText(), "c=\"2\"");
    EXPECT_EQ(d->GetParent(), root);

    CXMLRdr attr(SourcePath("tests/fixtures/util/markup/attributes.xml").c_str());
    root = attr.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), "Root");
    EXPECT_EQ(root->GetTagText(), "");
    EXPECT_EQ(root->GetValue("Version"), "8.90");
    ASSERT_EQ(root->GetChildCount(), 2u);
    CXMLNode* first = Child(root, 0);
    // The tag text is the raw attribute part of the opening tag, in file order and with its
    // quotes.
    EXPECT_EQ(first->GetTagText(), "y=\"2\" x=\"1\"");
    EXPECT_EQ(first->GetValue("Name"), "First");  // leaf attributes are dropped
    EXPECT_EQ(first->GetValue("Value"), "10");
    EXPECT_EQ(first->GetValue("Missing"), "");
    // GetValue gives an empty text for a missing name as well as for an empty leaf; HasValue tells
    // the two apart.
    EXPECT_FALSE(first->HasValue("Missing"));
    EXPECT_EQ(Child(root, 1)->GetValue("Name"), "Second");
    EXPECT_EQ(Child(root, 2), nullptr);
}

TEST(XmlReader, HtmlInsideAnElementIsCapturedAsItsText) {
    CXMLRdr rdr(SourcePath("tests/fixtures/util/markup/inner_html.xml").c_str());
    CXMLNode* root = rdr.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetValue("Version"), "6.30");
    CXMLNode* topic = Child(root, 0);
    ASSERT_NE(topic, nullptr);
    EXPECT_EQ(topic->GetValue("HelpTopicID"), "31");
    // A leaf behind the captured block is still found, so reading went on normally after the
    // closing tag of HelpTopicHtml.
    EXPECT_EQ(topic->GetValue("After"), "x");
    ASSERT_EQ(topic->GetChildCount(), 1u);
    CXMLNode* html = Child(topic, 0);
    EXPECT_EQ(html->GetName(), "HelpTopicHtml");
    EXPECT_EQ(html->GetChildCount(), 0u);
    // The inner <html> pair is counted, so its </html> does not end the capture. The markup stays
    // text: no child nodes are made from it, and b keeps its tags.
    EXPECT_EQ(html->GetText(),
              "<html>\n<body>\n\n<p>Text <b>bold</b></p>\n<html>\n</html>\n</body>\n</html>\n");
}

TEST(XmlReader, HtmlRootIsCapturedUpToItsMatchingClose) {
    CXMLRdr rdr(SourcePath("tests/fixtures/util/markup/root_html.xml").c_str());
    CXMLNode* root = rdr.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), "html");
    EXPECT_EQ(root->GetTagText(), "style=\"width: 4px\"");
    // Inside captured html a comment over two lines is kept as it is, while in ordinary XML its
    // second line would be reported and skipped.
    EXPECT_EQ(root->GetText(),
              "<html style=\"width: 4px\">\n<body>\n<!-- a\nb -->\n<html>\n</html>\n</body>\n</html>\n");
}

TEST(XmlReader, DamagedLinesLoseOnlyTheirOwnElement)
{
    // siblings before and after the damage: leaves L and M, children C and E
    const std::string before = "<A t=\"1\">\n<L>v</L>\n<C>\n<Cv>1</Cv>\n</C>\n";
    const std::string after = "<M>m</M>\n<E>\n<Ev>2</Ev>\n</E>\n</A>\n";
    const struct {
        const char* what;
        std::string damage;
        const char* trace;  // the first message, null for none; the damage starts on line 6
    } cases[] = {
        {"nothing", "", nullptr},
        {"blank and comment lines", "\n   \n\t<!-- one line -->\n", nullptr},
        {"line of 10,000", "<Long>" + std::string(10000, 'x') + "</Long>\n", nullptr},
        {"self-closing element", "<X/>\n<Y a=\"1\" />\n", "m.xml(6): Empty-element tag skipped"},
        {"two-line comment", "<!-- one\ntwo -->\n", "m.xml(7): Text outside of a tag skipped"},
        {"text line", "loose text\n", "m.xml(6): Text outside of a tag skipped"},
        {"line break in a value", "<X>v\nw</X>\n", "m.xml(6): Element without its closing tag skipped"},
        {"line break at the end of a value", "<X>v\n</X>\n", "m.xml(6): Element without its closing tag"},
        {"stray closing tag", "</X>\n", "m.xml(6): Closing tag without its element skipped"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.file("m.xml");
        ASSERT_TRUE(skytest::WriteFile(path, before + c.damage + after));
        // The capture has to exist before the reader, since the file is parsed, and its messages
        // are sent, in the reader's constructor.
        TraceCapture trace;
        CXMLRdr rdr(path.c_str());
        const CXMLNode* a = rdr.GetRoot();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->GetName(), "A");
        EXPECT_EQ(a->GetTagText(), "t=\"1\"");
        EXPECT_EQ(a->GetValue("L"), "v");
        // No damaged X may leave a value behind, and its stray </X> must not close A, or M and E
        // would be lost.
        EXPECT_FALSE(a->HasValue("X"));
        // find returns 0, which counts as false, only where the damage begins with <Long>; that
        // case expects 10000. In the others it returns npos, and the missing value has size 0.
        EXPECT_EQ(a->GetValue("Long").size(), c.damage.find("<Long>") ? 0u : 10000u);
        EXPECT_EQ(a->GetValue("M"), "m");
        ASSERT_EQ(a->GetChildCount(), 2u);
        EXPECT_EQ(Child(a, 0)->GetValue("Cv"), "1");
        EXPECT_EQ(Child(a, 1)->GetName(), "E");
        EXPECT_EQ(Child(a, 1)->GetValue("Ev"), "2");
        std::string text = trace.Text();
        if (c.trace) {
            EXPECT_NE(text.find(c.trace), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, "");
        }
    }

    // With a second top-level element the first stays the root: L remains "v" instead of "w", and
    // M is not added to A. The nested B checks that skipping goes on to the matching close. In the
    // cut file the second C still counts as a child.
    const struct {
        const char* what;
        const char* body;
        size_t children;
    } more[] = {
        {"second top-level element", "<A>\n<L>v</L>\n</A>\n<B>\n<L>w</L>\n<B>\n</B>\n<C>\n</C>\n</B>\n<M>x</M>\n", 0},
        {"file cut inside an element", "<A>\n<L>v</L>\n<C>\n<Cv>1</Cv>\n</C>\n<C>\n<Cv>2", 2},
        {"closing lines missing", "<A>\n<L>v</L>\n<C>\n<Cv>1</Cv>\n", 1},
    };
    for (const auto& c : more) {
        SCOPED_TRACE(c.what);
        std::string path = dir.file("m.xml");
        ASSERT_TRUE(skytest::WriteFile(path, c.body));
        CXMLRdr rdr(path.c_str());
        ASSERT_NE(rdr.GetRoot(), nullptr);
        EXPECT_EQ(rdr.GetRoot()->GetName(), "A");
        EXPECT_EQ(rdr.GetRoot()->GetValue("L"), "v");
        EXPECT_FALSE(rdr.GetRoot()->HasValue("M"));
        EXPECT_EQ(rdr.GetRoot()->GetChildCount(), c.children);
    }

    // A one-line element is a leaf and needs a parent to hold it, so it cannot become the root.
    const char* leafFirst = "<L>v</L>\n";
    std::string path = dir.file("leaf.xml");
    ASSERT_TRUE(skytest::WriteFile(path, leafFirst));
    EXPECT_EQ(CXMLRdr(path.c_str()).GetRoot(), nullptr);
}

TEST(XmlReader, LeafRulesAndOldFiles) {
    // files of the earlier writer hold raw "&", "<" and quotes; they load as before
    TempDir dir;
    std::string path = dir.file("old.xml");
    ASSERT_TRUE(skytest::WriteFile(path,
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<A>\r\n"
        "\t<Same>1</Same>\r\n\t<Same>2</Same>\r\n"
        "\t<Raw>a & b < \"c\" &foo; &#;</Raw>\r\n"
        "\t<Cut>x</Cut>y</Cut>\r\n"
        "\t<Open>a<b\r\n"
        "\t<Ref>&lt;&amp;lt;&#65;&#x42;&#300;&#0;</Ref>\r\n</A>"));
    CXMLRdr rdr(path.c_str());
    ASSERT_NE(rdr.GetRoot(), nullptr);
    const CXMLNode* a = rdr.GetRoot();
    // Of two leaves with the same name the later one wins.
    EXPECT_EQ(a->GetValue("Same"), "2");
    EXPECT_EQ(a->GetValue("Raw"), "a & b < \"c\" &foo; &#;");
    // The value ends at the first closing tag; the rest of the line is dropped.
    EXPECT_EQ(a->GetValue("Cut"), "x");
    // This line has no closing tag but a second '<', and the value runs to the line's end. The
    // "<X>v" of the damage test has no second '<' and is skipped.
    EXPECT_EQ(a->GetValue("Open"), "a<b");
    // Decoding is a single pass, so "&amp;lt;" becomes "&lt;" and not "<". 65 and hex 42 give
    // "AB", while 300 does not fit a byte and 0 would end a C string; both stay as written.
    EXPECT_EQ(a->GetValue("Ref"), "<&lt;AB&#300;&#0;");
}

TEST(XmlReader, LiveNodeCount) {
    long base = CXMLNode::GetLiveCount();
    // The counter is shared by the whole process, so a node leaked by an earlier test would
    // already show here.
    EXPECT_EQ(base, 0);
    TempDir dir;
    {
        CXMLRdr missing(dir.file("none.xml").c_str());
        EXPECT_EQ(missing.GetRoot(), nullptr);
        ASSERT_TRUE(skytest::WriteFile(dir.file("empty.xml"), ""));
        CXMLRdr empty(dir.file("empty.xml").c_str());
        EXPECT_EQ(empty.GetRoot(), nullptr);
        ASSERT_TRUE(skytest::WriteFile(dir.file("decl.xml"), "<?xml version=\"1.0\" ?>\r\n"));
        CXMLRdr decl(dir.file("decl.xml").c_str());
        EXPECT_EQ(decl.GetRoot(), nullptr);
        // All three readers are still alive at this point, so a file without a root must not keep
        // a node either.
        EXPECT_EQ(CXMLNode::GetLiveCount(), 0);
    }
    {
        CXMLRdr attr(SourcePath("tests/fixtures/util/markup/attributes.xml").c_str());
        // The three nodes are Root and its two Items; Name, Value and Version are leaves and do
        // not count.
        EXPECT_EQ(CXMLNode::GetLiveCount(), 3);
        attr.GetRoot()->DeleteChildren();
        // Only the root is left, and its own leaf values are gone too, as the empty Version shows.
        EXPECT_EQ(CXMLNode::GetLiveCount(), 1);
        EXPECT_EQ(attr.GetRoot()->GetValue("Version"), "");
    }
    EXPECT_EQ(CXMLNode::GetLiveCount(), 0);
}

TEST(XmlRoundTrip, NoValueBreaksTheFile) {
    // The reader works line by line, so a value must come out as one line whatever it contains.
    // Escaping lengthens it: 1023 '&' become 5115 characters and 1100 become 5500, either side of
    // the old limit, and the 1 MiB of '<' grows to 4 MiB.
    const std::vector<std::string> values = {
        "plain",
        "two\r\nlines\nand\rmore",
        "  leading blanks",
        "trailing blanks  ",
        "\ttabs\t",
        "a < b && c > d",
        "\"quoted\" 'single'",
        "</Value> inside",
        "</Entry>",
        "&amp; literally &#65;",
        "<html>",
        std::string(5000, 'z') + "<&>",
        // around the old line limit of 5,119 characters, before and after escaping
        std::string(5000, 'x'),
        std::string(5119, 'x'),
        std::string(5120, 'x'),
        std::string(10000, 'x'),
        std::string(1023, '&'),
        std::string(1100, '&'),
        std::string(1 << 20, '<'),
        "\x01\x1f\x7f control",
        "",
        "caf\xe9 \xff",
    };
    TempDir dir;
    std::string path = dir.file("round.xml");
    {
        CXMLWriter w(path.c_str());
        w.OpenElement("Store");
        w.AddComment("saved\r\nby <test> & co");  // stays on its line
        w.AddElement("Version", "1");
        for (size_t i = 0; i < values.size(); ++i) {
            // The same value is stored twice in an entry, as an attribute and as a leaf, because
            // the two are read back in different ways.
            w.AddAttribute("name", values[i].c_str());
            w.OpenElement("Entry");
            w.AddElement("Value", values[i].c_str());
            w.AddElement("Index", std::to_string(i).c_str());
            w.CloseElement();
        }
        w.CloseAllElements();
    }
    CXMLRdr rdr(path.c_str());
    ASSERT_NE(rdr.GetRoot(), nullptr);
    // An assertion rather than an expectation, since the loop below uses i as an index into values
    // and must not run past its end.
    ASSERT_EQ(rdr.GetRoot()->GetChildCount(), values.size());
    EXPECT_EQ(rdr.GetRoot()->GetValue("Version"), "1");
    CXMLNode::ChildIter it;
    size_t i = 0;
    for (CXMLNode* e = rdr.GetRoot()->GetFirstChild(it); e; e = rdr.GetRoot()->GetNextChild(it), ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(e->GetValue("Value"), values[i]);
        EXPECT_EQ(e->GetValue("Index"), std::to_string(i));
        // Unlike GetValue, GetTagText is not decoded. The text has the form name="...": 6
        // characters are skipped in front and the closing quote is left off, hence size minus 7.
        // For an empty value the size is 7 and the length 0.
        EXPECT_EQ(xUtilXmlDecode(e->GetTagText().substr(6, e->GetTagText().size() - 7)), values[i]);
    }
}

TEST(XmlDecode, References) {
    // Numbers are replaced only from 1 to 255, in decimal or hex with either case of x. Names must
    // match in lower case and end with ';'. What does not fit stays unchanged, and reading resumes
    // behind a lone '&', so "&&amp;" gives "&&".
    const struct { const char* in; const char* out; } cases[] = {
        {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
        {"&#10;&#x0d;&#X41;&#255;", "\n\rA\xff"},
        {"&#256;&#0;&#-1;&#x;&#xZZ;&# 9;", "&#256;&#0;&#-1;&#x;&#xZZ;&# 9;"},
        {"& amp; &amp &AMP; &unknown;", "& amp; &amp &AMP; &unknown;"},
        {"&&amp;", "&&"},
        {"&amp;amp;", "&amp;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xUtilXmlDecode(c.in), c.out) << c.in;
}
