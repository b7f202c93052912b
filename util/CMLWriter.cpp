// Markup writer and line-layout XML reader.
#include "util/CMLWriter.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "util/CFileReplace.h"
#include "util/utrace.h"

// Writes markup one item per line and reads such XML back into a tree of CXMLNode. Each item
// starts with a line break and TABs from Item, element texts and attribute values pass through
// Escape, and Write sends the result to the file or to memory. m_level and m_open change together,
// so a closing tag gets the right name and indent. The reader works line by line: a tag alone on
// its line opens or closes an element, a line with an opening and a closing tag is a value of the
// element open at that moment. Nodes own their children, CXMLRdr owns the root.
UTIL_TRACE_MODULE("CMLWriter.cpp", "Lib.UtilCpp")

namespace {

const char kXmlFirstLine[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
const char kHtmlFirstLine[] =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">";

std::atomic<long> g_liveNodes{0};

const char* Safe(const char* text) { return text ? text : ""; }

void AppendReference(std::string& out, unsigned char c) {
    char buf[8];
    snprintf(buf, sizeof buf, "&#%u;", static_cast<unsigned>(c));
    out += buf;
}

}  // namespace

// ---------------------------------------------------------------- writer

CMLWriter::CMLWriter(const char* firstLine, const char* fileName) {
    Open(firstLine, fileName);
}

CMLWriter::CMLWriter(const char* firstLine, const char* fileName, Escaping escaping)
    : m_escaping(escaping) {
    Open(firstLine, fileName);
}

void CMLWriter::Open(const char* firstLine, const char* fileName) {
    m_fileName = Safe(fileName);
    if (!m_fileName.empty()) {
        m_file.reset(new CFileReplace(m_fileName.c_str()));
        if (m_file->Failed()) {
            m_file.reset();
            XTRACE("CMLWriter", "Unable to open output file");
            return;
        }
    }
    Write(Safe(firstLine));
}

CMLWriter::~CMLWriter() {
    Close();
}

// The file object goes away whether Commit succeeded or not, so a second Close returns false and
// anything written afterwards lands in the memory text. The destructor drops the result, so a
// caller who must know it has to call Close itself.
bool CMLWriter::Close() {
    if (!m_file)
        return false;
    bool done = m_file->Commit();
    m_file.reset();
    return done;
}

void CMLWriter::Write(const std::string& text) {
    if (m_file)
        m_file->Write(text);
    else
        m_memory += text;
}

// The line break comes before the item, so the first line needs none of its own and none is added
// at the end. At level 2 the result is a line break and two TABs.
std::string CMLWriter::Item() const {
    std::string item = "\n";
    item.append(m_level > 0 ? static_cast<size_t>(m_level) : 0, '\t');
    return item;
}

// For XML a TAB becomes "&#9;" and a line feed "&#10;", which keeps an element on the one line the
// reader expects and lets xUtilXmlDecode restore the character. Bytes from 0x80 up pass unchanged,
// so multi-byte UTF-8 sequences stay whole. A null text counts as empty.
std::string CMLWriter::Escape(const char* text, bool attribute) const {
    text = Safe(text);
    if (m_escaping == EscapeNone)
        return text;
    std::string out;
    for (const char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
        case '&': out += "&amp;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        case '"':
            if (attribute || m_escaping == EscapeHtml) {
                out += "&quot;";
                continue;
            }
            break;
        default:
            if (m_escaping == EscapeXml && (c < 0x20 || c == 0x7F)) {
                AppendReference(out, c);
                continue;
            }
        }
        out += static_cast<char>(c);
    }
    return out;
}

// Clearing after use ties the attributes to a single element. With a="1" added before b="2" the
// result is b="2" a="1" with a blank before each, so it can follow the tag name directly.
std::string CMLWriter::TakeAttributes() {
    std::string out;
    for (auto it = m_attributes.rbegin(); it != m_attributes.rend(); ++it)
        out += " " + it->first + "=\"" + Escape(it->second.c_str(), true) + "\"";
    m_attributes.clear();
    return out;
}

void CMLWriter::AddAttribute(const char* name, const char* value) {
    m_attributes.emplace_back(Safe(name), Safe(value));
}

void CMLWriter::OpenElement(const char* name) {
    // Built before m_level is raised, so the tag itself gets the outer indent and just its
    // contents move one TAB further in.
    std::string item = Item() + "<" + Safe(name) + TakeAttributes() + ">";
    Write(item);
    m_open.push_back(Safe(name));
    ++m_level;
}

void CMLWriter::AddElement(const char* name, const char* text) {
    Write(Item() + "<" + Safe(name) + TakeAttributes() + ">" + Escape(text, false) + "</" + Safe(name) + ">");
}

void CMLWriter::CloseElement() {
    if (m_open.empty())
        return;
    --m_level;
    Write(Item() + "</" + m_open.back() + ">");
    m_open.pop_back();
}

void CMLWriter::CloseAllElements() {
    std::string items;
    while (!m_open.empty()) {
        --m_level;
        items += Item() + "</" + m_open.back() + ">";
        m_open.pop_back();
    }
    Write(items);
}

// Pending attributes are left alone and go to the next element. In XML the ">" is escaped too, so
// a "-->" inside the text cannot end the comment early.
void CMLWriter::AddComment(const char* text) {
    // a comment must stay on its line for the reader; page comments stay as given
    Write(Item() + "<!--" + (m_escaping == EscapeXml ? Escape(text, false) : std::string(Safe(text))) + "-->");
}

void CMLWriter::AddRule(const char* selector, const char* body) {
    Write(Item() + Safe(selector) + "{" + Safe(body) + "}");
}

void CMLWriter::AddKept(const CXMLKeptElement& kept) {
    OpenElement(kept.name.c_str());
    // Limited to the number of leaves, so that a larger value puts all of them before the children
    // instead of indexing past the end. With 3 leaves and a value of 1, one leaf precedes the
    // children and two follow.
    size_t before = kept.leavesBeforeChildren < kept.leaves.size() ? kept.leavesBeforeChildren : kept.leaves.size();
    for (size_t i = 0; i < before; ++i)
        AddElement(kept.leaves[i].first.c_str(), kept.leaves[i].second.c_str());
    for (const CXMLKeptElement& child : kept.children)
        AddKept(child);
    for (size_t i = before; i < kept.leaves.size(); ++i)
        AddElement(kept.leaves[i].first.c_str(), kept.leaves[i].second.c_str());
    CloseElement();
}

// The values come from a map sorted by name, so the order they had in the file is not known and
// the caller's list stands in for it. With the order "B", "", "A" and the values A, B and C, the
// leaves become B, A, C and leavesBeforeChildren is 1. The same list serves all levels below.
CXMLKeptElement xUtilXmlKeepElement(const CXMLNode* node, const char* const* order, size_t orderCount) {
    CXMLKeptElement kept;
    kept.name = node->GetName();
    const auto& values = node->GetValues();
    bool childrenPlaced = false;
    for (size_t i = 0; i < orderCount; ++i) {
        if (!*order[i]) {
            childrenPlaced = true;
            kept.leavesBeforeChildren = kept.leaves.size();
            continue;
        }
        auto it = values.find(order[i]);
        if (it != values.end())
            kept.leaves.push_back(*it);
    }
    if (!childrenPlaced)
        kept.leavesBeforeChildren = kept.leaves.size();
    for (const auto& value : values) {
        bool named = false;
        for (size_t i = 0; i < orderCount && !named; ++i)
            named = value.first == order[i];
        if (!named)
            kept.leaves.push_back(value);
    }
    CXMLNode::ChildIter iter;
    for (CXMLNode* child = node->GetFirstChild(iter); child; child = node->GetNextChild(iter))
        kept.children.push_back(xUtilXmlKeepElement(child, order, orderCount));
    return kept;
}

CXMLWriter::CXMLWriter(const char* fileName) : CMLWriter(kXmlFirstLine, fileName, EscapeXml) {}
CXMLWriter::~CXMLWriter() = default;

CHTMLWriter::CHTMLWriter(const char* fileName) : CMLWriter(kHtmlFirstLine, fileName, EscapeHtml) {}
CHTMLWriter::~CHTMLWriter() = default;

// ---------------------------------------------------------------- nodes

CXMLNode::CXMLNode(const std::string& name, const std::string& tagText, CXMLNode* parent)
    : m_name(name), m_tagText(tagText), m_parent(parent) {
    ++g_liveNodes;
}

CXMLNode::~CXMLNode() {
    DeleteChildren();
    --g_liveNodes;
}

long CXMLNode::GetLiveCount() { return g_liveNodes.load(); }

// The static empty string lets a missing name return a reference that outlives the call. A leaf
// that is present but empty gives the same text; HasValue tells the two apart.
const std::string& CXMLNode::GetValue(const char* name) const {
    static const std::string empty;
    auto it = m_values.find(Safe(name));
    return it == m_values.end() ? empty : it->second;
}

bool CXMLNode::HasValue(const char* name) const { return m_values.count(Safe(name)) != 0; }

CXMLNode* CXMLNode::GetFirstChild(ChildIter& iter) const {
    iter = 0;
    return GetNextChild(iter);
}

CXMLNode* CXMLNode::GetNextChild(ChildIter& iter) const {
    if (iter >= m_children.size())
        return nullptr;
    return m_children[iter++];
}

// Deleting a child runs its destructor, which comes back here for the next level, so the recursion
// goes as deep as the tree. Pointers to nodes below this one are invalid afterwards; name, tag
// text and parent link stay.
void CXMLNode::DeleteChildren() {
    for (CXMLNode* child : m_children)
        delete child;
    m_children.clear();
    m_values.clear();
    m_text.clear();
}

// ---------------------------------------------------------------- reader

std::string xUtilXmlDecode(const std::string& text) {
    static const struct { const char* name; char c; } kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t semi;
        // At most nine characters may stand between "&" and ";". When they form no known
        // reference, just the "&" is copied and the scan goes on behind it, so a true reference
        // later in the text is still found.
        if (text[i] != '&' || (semi = text.find(';', i + 1)) == std::string::npos || semi - i > 10) {
            out += text[i++];
            continue;
        }
        std::string ref = text.substr(i + 1, semi - i - 1);
        int c = -1;
        if (ref.size() > 1 && ref[0] == '#') {
            bool hex = ref[1] == 'x' || ref[1] == 'X';
            const char* digits = ref.c_str() + (hex ? 2 : 1);
            char* end = nullptr;
            unsigned long v = *digits ? strtoul(digits, &end, hex ? 16 : 10) : 0;
            // The first character must be a digit because strtoul would also take leading blanks
            // or a sign. With "&#x41;" digits is "41", v is 65 and the result "A"; "&#300;"
            // exceeds one byte and stays as text.
            if (end && *end == 0 && v > 0 && v <= 255 && (isxdigit(static_cast<unsigned char>(*digits))))
                c = static_cast<int>(v);
        } else {
            for (const auto& n : kNamed)
                if (ref == n.name)
                    c = static_cast<unsigned char>(n.c);
        }
        if (c < 0) {
            out += text[i++];
            continue;
        }
        // Going on behind the semicolon decodes each reference once: "&amp;lt;" gives "&lt;" and
        // not "<".
        out += static_cast<char>(c);
        i = semi + 1;
    }
    return out;
}

namespace {

// One physical line of any length without its line end; false at the end of the file.
bool ReadLine(FILE* file, std::string& line) {
    char buf[4096];
    line.clear();
    bool any = false;
    while (fgets(buf, sizeof buf, file)) {
        any = true;
        size_t n = strlen(buf);
        line.append(buf, n);
        // A full buffer of 4095 characters without a line feed means that the line goes on. A line
        // of 5000 characters arrives as 4095 and then 905 plus its line feed.
        if ((n && buf[n - 1] == '\n') || n < sizeof buf - 1)
            break;
    }
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return any;
}

std::string Strip(const std::string& s) {
    const char* ws = " \t\n";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// Name after "<" (or "</") up to the first blank, TAB or ">"; *stop is the
// position of that character (or the end).
std::string TagName(const std::string& line, size_t start, size_t* stop) {
    size_t e = line.find_first_of(" \t>", start);
    if (e == std::string::npos)
        e = line.size();
    if (stop)
        *stop = e;
    return line.substr(start, e - start);
}

// A second "<" marks a leaf with its closing tag on the same line, which must not raise a nesting
// count. The name is compared whole, so "<table>" does not open "tab".
bool IsOpeningOf(const std::string& line, const std::string& name) {
    if (line.size() < 2 || line[0] != '<' || line[1] == '/' || line[1] == '!' || line[1] == '?')
        return false;
    if (line.find('<', 1) != std::string::npos)
        return false;
    return TagName(line, 1, nullptr) == name;
}

bool IsClosingOf(const std::string& line, const std::string& name) {
    return line.compare(0, 2, "</") == 0 && TagName(line, 2, nullptr) == name;
}

}  // namespace

CXMLRdr::CXMLRdr(const char* fileName, unsigned captureDepth)
    : m_fileName(Safe(fileName)), m_captureDepth(captureDepth) {
    FILE* file = m_fileName.empty() ? nullptr : fopen(m_fileName.c_str(), "r");
    if (!file)
        return;
    Read(file);
    fclose(file);
}

CXMLRdr::~CXMLRdr() { delete m_root; }

void CXMLRdr::Damaged(unsigned lineNo, const char* what) {
    m_damaged = true;
    XTRACE("CXMLRdr", "%s(%u): %s", m_fileName.c_str(), lineNo, what);
}

// A damaged line costs only its own element: it is skipped with a trace and reading goes on.
void CXMLRdr::Read(FILE* file) {
    // An html root collects its own lines, both its tags included (CaptureRoot). An html element
    // inside another element E makes E collect everything up to E's closing tag, which is left out
    // (CaptureInner).
    enum { NoCapture, CaptureRoot, CaptureInner } capture = NoCapture;
    CXMLNode* current = nullptr;
    CXMLNode* captured = nullptr;  // the node whose text collects the raw lines
    int nesting = 0;
    std::string skipped;  // a second top-level element, passed over up to its close
    int skipNesting = 0;
    std::string raw;
    unsigned lineNo = 0;

    while (ReadLine(file, raw)) {
        ++lineNo;
        std::string line = Strip(raw);
        if (capture != NoCapture) {
            // nesting counts inner elements of the captured one's name, so just the closing tag
            // that matches it ends the collection.
            const std::string& name = captured->m_name;
            if (capture == CaptureRoot) {
                captured->m_text += line + "\n";
                if (IsOpeningOf(line, name)) {
                    ++nesting;
                } else if (IsClosingOf(line, name)) {
                    if (nesting == 0) {
                        capture = NoCapture;
                        current = captured->m_parent;
                    } else {
                        --nesting;
                    }
                }
                continue;
            }
            if (IsClosingOf(line, name)) {
                if (nesting == 0) {
                    capture = NoCapture;
                    current = captured->m_parent;
                    continue;
                }
                --nesting;
            } else if (IsOpeningOf(line, name)) {
                ++nesting;
            }
            captured->m_text += line + "\n";
            continue;
        }
        if (!skipped.empty()) {
            if (IsOpeningOf(line, skipped))
                ++skipNesting;
            else if (IsClosingOf(line, skipped) && skipNesting-- == 0)
                skipped.clear();
            continue;
        }

        if (line.empty())
            continue;
        if (line[0] != '<') {
            Damaged(lineNo, "Text outside of a tag skipped");
            continue;
        }
        if (line.size() > 1 && (line[1] == '!' || line[1] == '?'))
            continue;
        if (line.size() > 1 && line[1] == '/') {
            std::string name = TagName(line, 2, nullptr);
            // Searches outward from the innermost open element. With a, b and c open, "</a>" finds
            // a, traces that elements were left open and makes a's parent current.
            CXMLNode* closed = current;
            while (closed && closed->m_name != name)
                closed = closed->m_parent;
            if (!closed) {
                Damaged(lineNo, "Closing tag without its element skipped");
                continue;
            }
            if (closed != current)
                Damaged(lineNo, "Elements left open are closed with their parent");
            current = closed->m_parent;
            continue;
        }
        size_t stop = 0;
        std::string name = TagName(line, 1, &stop);
        if (line.find('<', 1) == std::string::npos) {
            size_t gt = line.find('>');
            if (gt != std::string::npos && gt + 1 < line.size()) {
                // a leaf whose text was cut by a line break
                Damaged(lineNo, "Element without its closing tag skipped");
                continue;
            }
            if (gt != std::string::npos && line[gt - 1] == '/') {
                Damaged(lineNo, "Empty-element tag skipped");
                continue;
            }
            // For "<Item id=5>" stop is 5, the blank, and tag becomes "id=5"; for "<Item>"
            // tagStart equals the line length of 6 and tag is empty.
            size_t tagStart = stop < line.size() ? stop + 1 : stop;
            size_t tagEnd = line.find('>', tagStart);
            std::string tag = line.substr(tagStart, tagEnd == std::string::npos ? std::string::npos
                                                                                : tagEnd - tagStart);
            if (name == "html" && current) {
                // an html element inside E is collected as E's text
                capture = CaptureInner;
                captured = current;
                nesting = 0;
                captured->m_text += line + "\n";
                continue;
            }
            CXMLNode* node;
            if (!m_root) {
                node = m_root = new CXMLNode(name, tag, nullptr);
            } else if (current) {
                node = new CXMLNode(name, tag, current);
                current->m_children.push_back(node);
            } else {
                Damaged(lineNo, "Second top-level element skipped");
                skipped = name;
                skipNesting = 0;
                continue;
            }
            current = node;
            if (name == "html") {
                capture = CaptureRoot;
                captured = node;
                nesting = 0;
                node->m_text += line + "\n";
            }
            continue;
        }
        if (!current) {
            Damaged(lineNo, "Value outside of an element skipped");
            continue;
        }
        size_t gt = line.find('>');
        std::string text = line.substr(gt + 1);
        // The text is cut at the closing tag before it is decoded, so an escaped "&lt;/Name&gt;"
        // inside it does not count as the end.
        size_t close = text.find("</" + name + ">");
        if (close != std::string::npos)
            text.erase(close);
        // A repeated name replaces the earlier value, since the map keeps one text per name.
        // Attributes in the leaf's tag are dropped.
        current->m_values[name] = xUtilXmlDecode(text);
    }
    // Also true when the file ends during a capture, because current stays on the captured element
    // until its closing tag.
    if (current)
        Damaged(lineNo, "Elements left open at the end of the file");
}
