// Markup writer (one element, comment or style rule per line, one TAB per open
// element) and the reader of XML files written in exactly that line layout.
#pragma once
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CFileReplace;
class CXMLNode;

// An element as the reader gave it, to be written again unchanged (CMLWriter::AddKept).
struct CXMLKeptElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> leaves;
    size_t leavesBeforeChildren = 0;
    std::vector<CXMLKeptElement> children;
};

// The node with its children: the leaves in the order of the names given (an empty name marks
// where the child elements go), then the leaves of other names in name order.
CXMLKeptElement xUtilXmlKeepElement(const CXMLNode* node, const char* const* order, size_t orderCount);

class CMLWriter {
public:
    // With a file name the text goes to a temporary file beside it, which replaces the file at
    // Close; without one, or when the temporary file cannot be made, everything collects in the
    // memory text.
    CMLWriter(const char* firstLine, const char* fileName);
    // Closes the file when Close was not called.
    virtual ~CMLWriter();
    CMLWriter(const CMLWriter&) = delete;
    CMLWriter& operator=(const CMLWriter&) = delete;

    // Remembered for the next OpenElement or AddElement; written in reverse order.
    void AddAttribute(const char* name, const char* value);
    void OpenElement(const char* name);
    void AddElement(const char* name, const char* text);
    // Nothing without an open element.
    void CloseElement();
    void CloseAllElements();
    void AddComment(const char* text);
    void AddRule(const char* selector, const char* body);
    void AddKept(const CXMLKeptElement& kept);
    // Everything written while no output file was open.
    const char* GetBuffer() const { return m_memory.c_str(); }
    bool HasFile() const { return m_file != nullptr; }
    // Ends the file: true when the whole text took the file's place; false (traced) when a
    // write, the flush or the move failed, the old file staying as it was, or without a file.
    bool Close();

protected:
    enum Escaping { EscapeNone, EscapeXml, EscapeHtml };
    CMLWriter(const char* firstLine, const char* fileName, Escaping escaping);

private:
    void Open(const char* firstLine, const char* fileName);
    void Write(const std::string& text);
    std::string Item() const;  // line break and the TABs of the current level
    std::string TakeAttributes();
    std::string Escape(const char* text, bool attribute) const;

    std::string m_fileName;
    std::unique_ptr<CFileReplace> m_file;
    std::string m_memory;
    std::vector<std::pair<std::string, std::string>> m_attributes;
    int m_level = 0;
    std::vector<std::string> m_open;
    Escaping m_escaping = EscapeNone;
};

// XML declaration first; "&", "<", ">" and control characters of texts and
// values (and the double quote of values) go out as character references.
class CXMLWriter : public CMLWriter {
public:
    explicit CXMLWriter(const char* fileName);
    ~CXMLWriter() override;
};

// HTML 4.01 Strict document type first; "&", "<", ">" and the double quote of
// texts and attribute values are escaped. An empty file name writes to memory.
class CHTMLWriter : public CMLWriter {
public:
    explicit CHTMLWriter(const char* fileName);
    ~CHTMLWriter() override;
};

class CXMLNode {
public:
    typedef size_t ChildIter;

    CXMLNode(const std::string& name, const std::string& tagText, CXMLNode* parent);
    ~CXMLNode();
    CXMLNode(const CXMLNode&) = delete;
    CXMLNode& operator=(const CXMLNode&) = delete;

    const std::string& GetName() const { return m_name; }
    const std::string& GetTagText() const { return m_tagText; }
    const std::string& GetText() const { return m_text; }
    CXMLNode* GetParent() const { return m_parent; }
    // The leaf's text, or the empty text when there is no leaf of that name.
    const std::string& GetValue(const char* name) const;
    bool HasValue(const char* name) const;
    const std::map<std::string, std::string>& GetValues() const { return m_values; }

    // null when there is no (further) child
    CXMLNode* GetFirstChild(ChildIter& iter) const;
    CXMLNode* GetNextChild(ChildIter& iter) const;
    size_t GetChildCount() const { return m_children.size(); }

    // Deletes the children (and theirs), empties the values and the text.
    void DeleteChildren();

    // Nodes alive in the process.
    static long GetLiveCount();

private:
    friend class CXMLRdr;
    std::string m_name;
    std::string m_tagText;
    CXMLNode* m_parent;
    std::vector<CXMLNode*> m_children;
    std::map<std::string, std::string> m_values;
    std::string m_text;
};

class CXMLRdr {
public:
    // Reads the whole file, lines of any length; no root means it could not be
    // opened or held no element. A line that breaks the layout is traced and
    // skipped with its element; the rest of the file is read.
    // Only the capture depth 0 is supported; any other reads as 0.
    explicit CXMLRdr(const char* fileName, unsigned captureDepth = 0);
    ~CXMLRdr();
    CXMLRdr(const CXMLRdr&) = delete;
    CXMLRdr& operator=(const CXMLRdr&) = delete;

    CXMLNode* GetRoot() const { return m_root; }
    const std::string& GetFileName() const { return m_fileName; }
    // A line broke the layout and was skipped.
    bool IsDamaged() const { return m_damaged; }

private:
    void Read(FILE* file);
    void Damaged(unsigned lineNo, const char* what);

    std::string m_fileName;
    CXMLNode* m_root = nullptr;
    unsigned m_captureDepth;
    bool m_damaged = false;
};

// Character references of a leaf text decoded ("&amp;", "&lt;", "&gt;",
// "&quot;", "&apos;", "&#N;", "&#xH;" up to 255); anything else stays as it is.
std::string xUtilXmlDecode(const std::string& text);
