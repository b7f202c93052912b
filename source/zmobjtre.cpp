// Description files: statement reader with string tables, file level with language filter,
// sections and attributes, inheritance, and the template lookups.
#include "source/zmobjtre.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "source/zmoid.h"
#include "util/uhash.h"
#include "util/umultistr.h"
#include "util/usystem.h"
#include "util/utrace.h"

// Reads description files into templates and finds templates in them. DscReader cuts the text into
// statements and fills in named strings from string tables; ObjTreReadData gathers the statements
// into sections and, as a section closes, merges in what it takes from its parents. That makes
// order matter: strings and parents have to stand before their use. xObjTreInit keeps the results
// in g_files, and the find functions return pointers into it that last until xObjTreFree.
UTIL_TRACE_MODULE("zmobjtre.cpp", "Skyra")

namespace {

// The position in this table is the keyword id, so the order has to follow the DSC_KW_ constants.
// Slot 0 stays null because id 0 means no keyword.
const char* const kKeywords[DSC_KW_COUNT + 1] = {
    nullptr,          "action",       "change",          "childs",           "clone",
    "command",        "connect",      "counter",         "countvisible",     "detect",
    "device",         "enter",        "error",           "event",            "every",
    "execute",        "exechidden",   "execplugin",      "exit",             "five",
    "flags",          "flash",        "from",            "function",         "trapOID",
    "genspecids",     "hide",         "hidecounter0",    "image",            "infotip",
    "item",           "language",     "leave",           "map",              "menu",
    "menudef",        "menuex",       "menudev",         "menudevdisabled",  "menudevseparator",
    "menupopup",      "menupopupitem", "name",           "option",           "passive",
    "plugin",         "plugins",      "query",           "refresh",          "register",
    "root",           "set",          "setevent",        "seteventtrap",     "sort",
    "states",         "string",       "stringtable",     "term",             "text",
    "trap",           "traps",        "to",              "uses",             "vendor",
    "warning",
};

UTIL_HASH* g_keywords = nullptr;
// Holding the files by pointer keeps their addresses stable while the vector grows.
std::vector<std::unique_ptr<ObjTreFile>> g_files;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

const char* BaseName(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || *p == '/')
            base = p + 1;
    }
    return base;
}

}  // namespace

// Looks the word up in a hash that is built on first use. The ids are stored in place of pointers,
// so an unknown word comes back as null and turns into 0, the same as an empty word.
int DscKeywordId(const char* word)
{
    if (!word || !*word)
        return 0;
    if (!g_keywords) {
        UTIL_HASH_PAIR pairs[DSC_KW_COUNT + 1];
        for (int i = 1; i <= DSC_KW_COUNT; ++i) {
            // Shifted by one to leave out the null at slot 0, since a null key ends the pair list;
            // the last slot of pairs holds that end mark.
            pairs[i - 1].key = kKeywords[i];
            pairs[i - 1].value = reinterpret_cast<void*>(static_cast<intptr_t>(i));
        }
        pairs[DSC_KW_COUNT].key = nullptr;
        pairs[DSC_KW_COUNT].value = nullptr;
        g_keywords = xUtilHashCreateFrom(pairs);
        if (!g_keywords)
            return 0;
    }
    return static_cast<int>(reinterpret_cast<intptr_t>(xUtilHashGet(g_keywords, word)));
}

const char* DscKeywordText(int id)
{
    return id >= 1 && id <= DSC_KW_COUNT ? kKeywords[id] : nullptr;
}

// ---- DscList --------------------------------------------------------------------------

DscList::~DscList()
{
    Reset();
}

DscList::DscList(const DscList& other) : m_list(xUtilMultiStrDup(other.m_list)) {}

// Takes over the buffer; the source must be set to null, or both destructors would free it.
DscList::DscList(DscList&& other) noexcept : m_list(other.m_list)
{
    other.m_list = nullptr;
}

DscList& DscList::operator=(const DscList& other)
{
    if (this != &other) {
        char* copy = xUtilMultiStrDup(other.m_list);
        Reset();
        m_list = copy;
    }
    return *this;
}

DscList& DscList::operator=(DscList&& other) noexcept
{
    if (this != &other) {
        Reset();
        m_list = other.m_list;
        other.m_list = nullptr;
    }
    return *this;
}

// Packs the values from index first on into one block, each ended by a NUL and the block by one
// more. The values a, an empty one and bc need 1 + 2 + 3 = 6 bytes. Empty values are left out,
// since an empty element would read as the end of the list, so later values move up one place.
DscList DscList::FromValues(const std::vector<std::string>& values, size_t first)
{
    size_t size = 1;
    for (size_t i = first; i < values.size(); ++i)
        size += values[i].empty() ? 0 : values[i].size() + 1;
    DscList list;
    list.m_list = static_cast<char*>(std::malloc(size));
    if (!list.m_list)
        return list;
    size_t pos = 0;
    for (size_t i = first; i < values.size(); ++i) {
        // an embedded NUL would end the element early; the element keeps what stands before it
        const char* v = values[i].c_str();
        size_t n = std::strlen(v);
        if (!n)
            continue;
        std::memcpy(list.m_list + pos, v, n + 1);
        pos += n + 1;
    }
    list.m_list[pos] = 0;
    return list;
}

unsigned DscList::Count() const
{
    return xUtilMultiStrCount(m_list);
}

const char* DscList::At(unsigned n) const
{
    return m_list ? xUtilMultiStrGet(m_list, n) : nullptr;
}

std::vector<std::string> DscList::Items() const
{
    std::vector<std::string> items;
    for (const char* p = m_list; p && *p; p += std::strlen(p) + 1)
        items.emplace_back(p);
    return items;
}

void DscList::Reset()
{
    std::free(m_list);
    m_list = nullptr;
}

// ---- reader ---------------------------------------------------------------------------

struct DscStringTable {
    UTIL_HASH* table;
};

// Pairs with the malloc in DscReader::Next; the hash calls it for the texts it owns.
static void FreeStringValue(void* value)
{
    std::free(value);
}

// Keeps a pointer to data, not a copy, so the buffer must outlive the reader. Null data counts as
// size 0.
DscReader::DscReader(const char* path, const char* data, size_t size, const char* language)
    : m_fileName(BaseName(path ? path : "")),
      m_language(language ? language : ""),
      m_data(data),
      m_size(data ? size : 0),
      m_strings(new DscStringTable{xUtilHashCreate(5000)})
{
    // the byte-order mark that editors put before UTF-8 text
    if (m_size >= 3 && std::memcmp(m_data, "\xEF\xBB\xBF", 3) == 0)
        m_offset = 3;
    if (m_strings->table)
        xUtilHashSetDestroyFn(m_strings->table, FreeStringValue);
}

DscReader::~DscReader()
{
    xUtilHashDestroy(&m_strings->table);
    delete m_strings;
    std::free(m_line);
}

void DscReader::Report(const char* function, const char* format, ...)
{
    // formatted first and written in one call, so that no other thread's line lands inside
    char time[32];
    char head[512];
    std::snprintf(head, sizeof head, g_utilTraceHeader, static_cast<unsigned>(__LINE__), function,
                  xUtilTraceTime(time));
    va_list args;
    va_start(args, format);
    // vsnprintf uses up its argument list, so the measuring pass works on a copy and the writing
    // pass on the original.
    va_list count;
    va_copy(count, args);
    int len = std::vsnprintf(nullptr, 0, format, count);
    va_end(count);
    std::string text(len > 0 ? static_cast<size_t>(len) : 0, '\0');
    if (len > 0)
        std::vsnprintf(&text[0], text.size() + 1, format, args);
    va_end(args);
    xUtilTrace("%s\n%s(%d): \n%s\n", head, m_fileName.c_str(), m_lineNo, text.c_str());
}

// Next physical line into the line buffer, which grows by 1024 bytes until the line fits.
// A line ends at LF, CR LF or a lone CR.
bool DscReader::ReadLine()
{
    if (m_offset >= m_size) {
        m_atEnd = true;
        return false;
    }
    const char* start = m_data + m_offset;
    size_t rest = m_size - m_offset;
    // len is the text without its line end and end includes it: for ab, CR, LF, cd they are 2 and
    // 4, so the next call starts at cd.
    size_t len = 0;
    while (len < rest && start[len] != '\n' && start[len] != '\r')
        ++len;
    size_t end = len;
    if (end < rest) {
        ++end;
        if (start[len] == '\r' && end < rest && start[end] == '\n')
            ++end;
    }
    m_offset += end;
    // The final NUL needs one byte more than the text: a line of 1500 characters takes 1501 and
    // raises the capacity from 1024 to 2048. The buffer is reused for later lines and doesn't
    // shrink.
    size_t cap = m_lineCap ? m_lineCap : 1024;
    while (cap < len + 1)
        cap += 1024;
    if (cap != m_lineCap) {
        char* grown = static_cast<char*>(std::realloc(m_line, cap));
        if (!grown) {
            m_atEnd = true;
            return false;
        }
        m_line = grown;
        m_lineCap = cap;
    }
    std::memcpy(m_line, start, len);
    m_line[len] = 0;
    ++m_lineNo;
    m_pos = 0;
    return true;
}

// Next line that is not a comment, positioned at its first non-blank character.
bool DscReader::NextContentLine()
{
    // Also fetches the line after a continuation, so blank and comment lines between the two
    // halves of a statement are passed over.
    while (ReadLine()) {
        size_t p = 0;
        while (IsBlank(m_line[p]))
            ++p;
        if (m_line[p] && m_line[p] != ';') {
            m_pos = p;
            return true;
        }
    }
    return false;
}

// At a "\" followed only by blanks, or by blanks and ";".
bool DscReader::AtContinuation() const
{
    if (m_line[m_pos] != '\\')
        return false;
    size_t p = m_pos + 1;
    while (IsBlank(m_line[p]))
        ++p;
    return !m_line[p] || m_line[p] == ';';
}

// Skips blanks and continuations; false when the file ends inside a continuation.
bool DscReader::SkipBlanksContinued()
{
    for (;;) {
        while (IsBlank(m_line[m_pos]))
            ++m_pos;
        if (!AtContinuation())
            return true;
        if (!NextContentLine()) {
            Report("DscReadTokenizeLine", "Unexpected end of file after '\\'");
            m_line[0] = 0;
            m_pos = 0;
            return false;
        }
    }
}

namespace {

// A piece of a value. Quoted pieces keep their blanks, while JoinSegments trims unquoted ones at
// the outer ends of the value.
struct Segment {
    bool quoted;
    std::string text;
};

void AddUnquoted(std::vector<Segment>& segs, char c)
{
    if (segs.empty() || segs.back().quoted)
        segs.push_back(Segment{false, std::string()});
    segs.back().text += c;
}

bool AllBlank(const std::string& s)
{
    for (char c : s) {
        if (!IsBlank(c))
            return false;
    }
    return true;
}

// A quoted part joins a quoted part right before it (blanks between are dropped).
void AddQuoted(std::vector<Segment>& segs, const std::string& text)
{
    // Blanks are dropped only between two quoted parts, which makes "ab" "cd" the single text
    // abcd. In x "cd" the blank belongs to the unquoted piece and stays.
    if (!segs.empty() && !segs.back().quoted && AllBlank(segs.back().text) && segs.size() >= 2 &&
        segs[segs.size() - 2].quoted)
        segs.pop_back();
    if (!segs.empty() && segs.back().quoted)
        segs.back().text += text;
    else
        segs.push_back(Segment{true, text});
}

// Builds the final value. One quoted piece alone gives its bare text, so "a b" becomes a b. In a
// mix the quotes are put back, so x "a b" keeps them.
std::string JoinSegments(std::vector<Segment>& segs)
{
    if (!segs.empty() && !segs.front().quoted) {
        std::string& t = segs.front().text;
        size_t i = 0;
        while (i < t.size() && IsBlank(t[i]))
            ++i;
        t.erase(0, i);
    }
    if (!segs.empty() && !segs.back().quoted) {
        std::string& t = segs.back().text;
        while (!t.empty() && IsBlank(t.back()))
            t.pop_back();
    }
    // Trimming can leave an empty piece, for instance from the blanks around a single quoted text.
    // It must go, or that text would count as a mix and keep its quotes.
    std::vector<Segment> kept;
    for (Segment& s : segs) {
        if (s.quoted || !s.text.empty())
            kept.push_back(std::move(s));
    }
    if (kept.size() == 1 && kept[0].quoted)
        return kept[0].text;
    std::string out;
    for (const Segment& s : kept) {
        if (s.quoted)
            out += '"' + s.text + '"';
        else
            out += s.text;
    }
    return out;
}

char Unescape(char c)
{
    switch (c) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    // Other characters stand for themselves, which covers the escaped quote and the escaped
    // backslash.
    default: return c;
    }
}

}  // namespace

// Reads one value; returns the character that ended it (",", ";", "\", the terminator)
// or 0 at the end of the line. The position stays on that character.
int DscReader::ReadValue(std::string* out, char terminator)
{
    std::vector<Segment> segs;
    // True where a word may begin; str. in the middle of a word, as in xstr.a, is not looked up.
    bool wordStart = true;
    int end = 0;
    for (;;) {
        char c = m_line[m_pos];
        if (!c)
            break;
        if (c == '\\') {
            // A backslash with text after it ends the value and stays unread, so that
            // ParseStatement can report the rest. A text with backslashes therefore has to be
            // quoted.
            if (!AtContinuation()) {
                end = '\\';
                break;
            }
            if (!NextContentLine()) {
                Report("DscReadTokenizeLine", "Unexpected end of file after '\\'");
                m_line[0] = 0;
                m_pos = 0;
                break;
            }
            // Blanks before the backslash stay and those at the start of the next line are
            // skipped, so foo, a blank and the backslash, then a line with bar, give foo bar.
            wordStart = true;
            continue;
        }
        if (c == ',' || c == ';' || (terminator && c == terminator)) {
            end = c;
            break;
        }
        if (c == '"') {
            // A quoted part lies within one physical line, and commas or semicolons in it are
            // plain text. A backslash sends the next character through Unescape, so an escaped
            // quote doesn't end the part; a backslash at the very end of the line is dropped. If
            // the closing quote is missing, that is reported and the text read so far is kept.
            std::string text;
            ++m_pos;
            while (m_line[m_pos] && m_line[m_pos] != '"') {
                char q = m_line[m_pos++];
                if (q == '\\' && m_line[m_pos])
                    q = Unescape(m_line[m_pos++]);
                else if (q == '\\')
                    continue;
                text += q;
            }
            if (m_line[m_pos] == '"')
                ++m_pos;
            else
                Report("DscReadTokenizeLine", "Missing '\"' at the end of the line");
            AddQuoted(segs, text);
            wordStart = true;
            continue;
        }
        if (IsBlank(c)) {
            AddUnquoted(segs, c);
            ++m_pos;
            wordStart = true;
            continue;
        }
        if (wordStart && std::strncmp(m_line + m_pos, "str.", 4) == 0) {
            size_t start = m_pos;
            // The test for NUL must come before strchr, which would find the NUL that ends its own
            // list and let the loop run past the line.
            while (m_line[m_pos] && !IsBlank(m_line[m_pos]) && !std::strchr("\",;\\", m_line[m_pos]) &&
                   !(terminator && m_line[m_pos] == terminator))
                ++m_pos;
            std::string word(m_line + start, m_pos - start);
            const char* text = m_strings->table
                                   ? static_cast<const char*>(xUtilHashGet(m_strings->table, word.c_str() + 4))
                                   : nullptr;
            // The text goes in as a quoted piece and isn't scanned again, so commas in it don't
            // split the value and its blanks survive. For an unknown name the word itself stays,
            // str. included.
            if (text) {
                AddQuoted(segs, text);
            } else {
                for (char w : word)
                    AddUnquoted(segs, w);
            }
            wordStart = false;
            continue;
        }
        AddUnquoted(segs, c);
        ++m_pos;
        wordStart = false;
    }
    *out = JoinSegments(segs);
    return end;
}

// Only after these keywords does < open a constraint list. For the others it belongs to the
// values, as in text <inherited>.
static bool HasConstraintList(int keyword)
{
    return keyword == DSC_KW_FUNCTION || keyword == DSC_KW_ITEM || keyword == DSC_KW_MAP ||
           keyword == DSC_KW_PLUGIN || keyword == DSC_KW_TRAP;
}

// One statement from the current position (the first non-blank of a content line).
void DscReader::ParseStatement(DscStatement* st)
{
    *st = DscStatement();
    size_t start = m_pos;
    while (m_line[m_pos] && !IsBlank(m_line[m_pos]) && !std::strchr(";,<\"\\", m_line[m_pos]))
        ++m_pos;
    st->word.assign(m_line + start, m_pos - start);
    st->keyword = DscKeywordId(st->word.c_str());
    if (!SkipBlanksContinued()) {
        st->line = m_lineNo;
        return;
    }
    if (HasConstraintList(st->keyword) && m_line[m_pos] == '<') {
        st->hasConstraints = true;
        ++m_pos;
        // Each round reads one constraint up to a comma or >. Any other end, such as the end of
        // the line, is reported and the statement is returned without values.
        for (;;) {
            std::string v;
            int end = ReadValue(&v, '>');
            st->constraints.push_back(v);
            if (end == ',') {
                ++m_pos;
                continue;
            }
            if (end == '>') {
                ++m_pos;
                break;
            }
            Report("DscReadTokenizeLine", "Missing '>' after constraits list");
            st->line = m_lineNo;
            return;
        }
        if (!SkipBlanksContinued()) {
            st->line = m_lineNo;
            return;
        }
    }
    int end = 0;
    if (m_line[m_pos] && m_line[m_pos] != ';') {
        // A comma calls for another value: a,b gives two, and a comma after the last one adds an
        // empty value. Empty ones stay in values here and vanish only in DscList::FromValues.
        for (;;) {
            std::string v;
            end = ReadValue(&v, 0);
            st->values.push_back(v);
            if (end != ',')
                break;
            ++m_pos;
        }
    }
    // This is the last line of the statement, not its first, as continuations have moved m_lineNo
    // on.
    st->line = m_lineNo;
    if (end == '\\') {
        std::string rest(m_line + m_pos);
        while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n'))
            rest.pop_back();
        Report("DscReadTokenizeLine", "Unrecognized stuff: '%s'", rest.c_str());
    }
}

// Returns the next statement for the file level and takes in string tables on the way. The names
// they define must precede the values using them, because ReadValue replaces str. words as it
// reads.
bool DscReader::Next(DscStatement* st)
{
    for (;;) {
        if (m_atEnd || !NextContentLine())
            return false;
        ParseStatement(st);
        if (st->keyword == DSC_KW_STRINGTABLE) {
            const char* lang = st->values.empty() ? "" : st->values[0].c_str();
            // Mode 1 takes strings, 2 skips them and 3 means that other statements have begun. A
            // table with nothing but strings before it is taken whatever its language, which makes
            // it the default; after that only tables in the reader's language are taken.
            m_tableMode = (m_tableMode == 0 || _stricmp(lang, m_language.c_str()) == 0) ? 1 : 2;
            continue;
        }
        // In mode 3 a string statement isn't swallowed but returned like the others; in mode 0,
        // before any table, it's dropped.
        if (st->keyword == DSC_KW_STRING && m_tableMode != 3) {
            if (m_tableMode == 1 && st->values.size() >= 2 && m_strings->table) {
                // The copy belongs to the hash once xUtilHashSet succeeds, otherwise it must be
                // freed here.
                char* text = static_cast<char*>(std::malloc(st->values[1].size() + 1));
                if (text) {
                    std::memcpy(text, st->values[1].c_str(), st->values[1].size() + 1);
                    if (!xUtilHashSet(m_strings->table, st->values[0].c_str(), text))
                        std::free(text);
                }
            }
            continue;
        }
        m_tableMode = 3;
        return true;
    }
}

// ---- file level -----------------------------------------------------------------------

namespace {

bool IEquals(const char* a, const char* b)
{
    return _stricmp(a, b) == 0;
}

// Attribute keywords of each section kind.
bool IsDeviceAttr(int k)
{
    // A keyword missing here makes ApplyAttribute return false, which ends the section, so a new
    // attribute has to be added both here and in the switch there.
    return k == DSC_KW_NAME || k == DSC_KW_VENDOR || k == DSC_KW_ROOT || k == DSC_KW_DETECT ||
           k == DSC_KW_REGISTER || k == DSC_KW_CHILDS || k == DSC_KW_TRAPS || k == DSC_KW_PLUGINS ||
           k == DSC_KW_OPTION;
}

bool IsItemAttr(int k)
{
    return k == DSC_KW_USES || k == DSC_KW_STATES || k == DSC_KW_TEXT || k == DSC_KW_IMAGE ||
           k == DSC_KW_FLAGS || k == DSC_KW_ACTION || k == DSC_KW_REFRESH || k == DSC_KW_CHILDS ||
           k == DSC_KW_TERM;
}

bool IsFunctionKind(int k)
{
    return k == DSC_KW_EXECUTE || k == DSC_KW_EXECHIDDEN || k == DSC_KW_EXECPLUGIN ||
           k == DSC_KW_INFOTIP || k == DSC_KW_SET || k == DSC_KW_SETEVENT || k == DSC_KW_SETEVENTTRAP;
}

bool IsFunctionAttr(int k)
{
    return k == DSC_KW_TEXT || k == DSC_KW_COMMAND || k == DSC_KW_QUERY || k == DSC_KW_CHILDS ||
           IsFunctionKind(k);
}

bool IsTrapAttr(int k)
{
    return k == DSC_KW_TRAPOID || k == DSC_KW_GENSPECIDS || k == DSC_KW_USES || k == DSC_KW_STATES ||
           k == DSC_KW_ACTION || k == DSC_KW_TERM;
}

std::string Trimmed(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Section header: "Name" or "Name: Parent", further values more parents.
void ParseHeader(const DscStatement& st, ObjTreTemplate* t)
{
    // Fan: Base, Common arrives as the two values Fan: Base and Common and gives the name Fan with
    // the parents Base and Common, in that order. Only the first colon divides. Without values the
    // section has no name.
    if (st.values.empty())
        return;
    const std::string& h = st.values[0];
    size_t colon = h.find(':');
    if (colon == std::string::npos) {
        t->name = Trimmed(h);
    } else {
        t->name = Trimmed(h.substr(0, colon));
        std::string parent = Trimmed(h.substr(colon + 1));
        if (!parent.empty())
            t->parents.push_back(parent);
    }
    for (size_t i = 1; i < st.values.size(); ++i) {
        std::string parent = Trimmed(st.values[i]);
        if (!parent.empty())
            t->parents.push_back(parent);
    }
}

bool Counts(const DscList& l)
{
    return l.Present() && l.Count() > 0;
}

DscList ListOf(const std::vector<std::string>& items)
{
    return DscList::FromValues(items);
}

// Inheritance of one attribute list from the lists of the named parents (null entries for
// parents without it). Returns the index into parents of the single parent copied, else -1.
int InheritAttr(DscReader& reader, DscList& own, const std::vector<const DscList*>& parents)
{
    // Parents with a missing or empty list don't count. single holds the index of the last
    // counting parent and is used only when there's just one.
    std::vector<const DscList*> counting;
    int single = -1;
    for (size_t i = 0; i < parents.size(); ++i) {
        if (parents[i] && Counts(*parents[i])) {
            counting.push_back(parents[i]);
            single = static_cast<int>(i);
        }
    }
    if (counting.empty())
        return -1;
    // Without a list of its own the section takes over that of a single parent. With several it
    // stays without one, as nothing says which to choose.
    if (!own.Present()) {
        if (counting.size() == 1) {
            own = *counting[0];
            return single;
        }
        reader.Report("InheritAttr", "Deriving from multiple objects with overlapping attributes!");
        return -1;
    }
    std::vector<std::string> items = own.Items();
    std::vector<std::string> result;
    bool marked = false;
    for (const std::string& e : items) {
        if (IEquals(e.c_str(), "<inherited>")) {
            marked = true;
            break;
        }
    }
    // Each marker is replaced by the elements of all counting parents: a, <inherited>, z with a
    // parent of p, q gives a, p, q, z. The marker must be a whole element, but its case doesn't
    // matter.
    if (marked) {
        for (const std::string& e : items) {
            if (IEquals(e.c_str(), "<inherited>")) {
                for (const DscList* p : counting) {
                    for (const std::string& pe : p->Items())
                        result.push_back(pe);
                }
            } else {
                result.push_back(e);
            }
        }
    } else {
        // Looked for only when <inherited> is absent. It inserts the parents' elements from the
        // second on: x, <inherited-states> with a parent of d, s1, s2 gives x, s1, s2.
        for (const std::string& e : items) {
            if (IEquals(e.c_str(), "<inherited-states>")) {
                marked = true;
                break;
            }
        }
        if (marked) {
            for (const std::string& e : items) {
                if (IEquals(e.c_str(), "<inherited-states>")) {
                    for (const DscList* p : counting) {
                        std::vector<std::string> pi = p->Items();
                        for (size_t k = 1; k < pi.size(); ++k)
                            result.push_back(pi[k]);
                    }
                } else {
                    result.push_back(e);
                }
            }
        } else if (counting.size() > 1) {
            reader.Report("InheritAttr", "Deriving from multiple objects with overlapping attributes!");
            return -1;
        } else {
            result = items;
        }
    }
    // This marker may stand inside an element and is replaced by the parent's element at the same
    // position: Off, <inherited-state> rpm with a parent of 0, On gives Off, On rpm. It needs a
    // single counting parent, is matched with exact case and once per element, and stays as text
    // where the parent has fewer elements. Positions are those after the markers above were
    // expanded.
    if (counting.size() == 1) {
        static const char kState[] = "<inherited-state>";
        std::vector<std::string> pi = counting[0]->Items();
        for (size_t k = 0; k < result.size(); ++k) {
            size_t at = result[k].find(kState);
            if (at != std::string::npos && k < pi.size())
                result[k].replace(at, sizeof(kState) - 1, pi[k]);
        }
    }
    own = ListOf(result);
    return -1;
}

// Stops at self, so only sections further up in the file can be parents. That rules out cycles,
// and such a parent has already had its own inheritance merged, so one level of lookup reaches the
// grandparents too. The first match wins and names compare with exact case; withoutConstraints
// leaves out templates made for certain devices.
template <class T>
const T* FindParent(const std::vector<std::unique_ptr<T>>& list, const T* self, const std::string& name,
                    bool withoutConstraints)
{
    for (const auto& t : list) {
        if (t.get() == self)
            break;
        if (t->name == name && (!withoutConstraints || !t->constraints.Present()))
            return t.get();
    }
    return nullptr;
}

template <class T>
std::vector<const T*> FindParents(const std::vector<std::unique_ptr<T>>& list, const T* self,
                                  bool withoutConstraints)
{
    std::vector<const T*> parents;
    // Keeps the order in which the parents are named, which decides the order of merged elements.
    // A name that isn't found is skipped without a report.
    for (const std::string& n : self->parents) {
        const T* p = FindParent(list, self, n, withoutConstraints);
        if (p)
            parents.push_back(p);
    }
    return parents;
}

template <class T>
void InheritList(DscReader& reader, T* self, const std::vector<const T*>& parents, DscList T::*field)
{
    std::vector<const DscList*> lists;
    for (const T* p : parents)
        lists.push_back(&(p->*field));
    InheritAttr(reader, self->*field, lists);
}

// Terms add up rather than replace: the section's own come first, then those of each parent.
template <class T>
void AppendTerms(T* self, const std::vector<const T*>& parents)
{
    for (const T* p : parents) {
        for (const DscList& t : p->terms)
            self->terms.push_back(t);
    }
}

void InheritDeviceAttr(DscReader& reader, ObjTreFile& file, ObjTreDeviceTpl* d)
{
    std::vector<const ObjTreDeviceTpl*> parents = FindParents(file.devices, d, false);
    if (parents.empty())
        return;
    InheritList(reader, d, parents, &ObjTreDeviceTpl::root);
    InheritList(reader, d, parents, &ObjTreDeviceTpl::detect);
    InheritList(reader, d, parents, &ObjTreDeviceTpl::registration);
    InheritList(reader, d, parents, &ObjTreDeviceTpl::childs);
    InheritList(reader, d, parents, &ObjTreDeviceTpl::traps);
    InheritList(reader, d, parents, &ObjTreDeviceTpl::plugins);
    for (const ObjTreDeviceTpl* p : parents) {
        for (const DscList& o : p->options)
            d->options.push_back(o);
    }
    // Only the first parent found is asked for a name and a vendor; those of later parents aren't
    // used. A value of the device's own wins.
    const ObjTreDeviceTpl* first = parents[0];
    if (first->hasName) {
        if (!d->hasName) {
            d->displayName = first->displayName;
            d->hasName = true;
        } else {
            reader.Report("InheritDeviceAttr", "The device has already the name: %s. The name %s is ignored.",
                          d->displayName.c_str(), first->displayName.c_str());
        }
    }
    if (first->hasVendor) {
        if (!d->hasVendor) {
            d->vendor = first->vendor;
            d->hasVendor = true;
        } else {
            reader.Report("InheritDeviceAttr", "The vendor of the device is: %s. The vendor %s is ignored.",
                          d->vendor.c_str(), first->vendor.c_str());
        }
    }
}

void InheritItem(DscReader& reader, ObjTreFile& file, ObjTreItemTpl* t)
{
    std::vector<const ObjTreItemTpl*> parents = FindParents(file.items, t, true);
    if (parents.empty())
        return;
    // Each list is merged on its own, so an item may take its text from one parent and its image
    // from another.
    for (DscList ObjTreItemTpl::*f : {&ObjTreItemTpl::uses, &ObjTreItemTpl::states, &ObjTreItemTpl::text,
                                      &ObjTreItemTpl::image, &ObjTreItemTpl::flags, &ObjTreItemTpl::action,
                                      &ObjTreItemTpl::refresh, &ObjTreItemTpl::childs})
        InheritList(reader, t, parents, f);
    AppendTerms(t, parents);
}

void InheritTrap(DscReader& reader, ObjTreFile& file, ObjTreTrapTpl* t)
{
    std::vector<const ObjTreTrapTpl*> parents = FindParents(file.traps, t, true);
    if (parents.empty())
        return;
    for (DscList ObjTreTrapTpl::*f : {&ObjTreTrapTpl::trapOID, &ObjTreTrapTpl::genspecids, &ObjTreTrapTpl::uses,
                                      &ObjTreTrapTpl::states, &ObjTreTrapTpl::action})
        InheritList(reader, t, parents, f);
    AppendTerms(t, parents);
}

void InheritFunction(DscReader& reader, ObjTreFile& file, ObjTreFunctionTpl* t)
{
    std::vector<const ObjTreFunctionTpl*> parents = FindParents(file.functions, t, true);
    if (parents.empty())
        return;
    InheritList(reader, t, parents, &ObjTreFunctionTpl::text);
    InheritList(reader, t, parents, &ObjTreFunctionTpl::query);
    // the kind counts as present with its keyword, its values follow the list rules
    std::vector<const DscList*> kinds;
    // Parents without a kind give null, so InheritAttr doesn't count them.
    for (const ObjTreFunctionTpl* p : parents)
        kinds.push_back(p->kind ? &p->kindValues : nullptr);
    int counting = 0, only = -1;
    for (size_t i = 0; i < parents.size(); ++i) {
        if (parents[i]->kind) {
            ++counting;
            only = static_cast<int>(i);
        }
    }
    // Without a kind of its own the function takes the kind and its values together from the one
    // parent that has a kind; with several it stays without. If it has a kind, only the values are
    // merged, by the rules for markers.
    if (!t->kind && counting == 1) {
        t->kind = parents[only]->kind;
        t->kindValues = parents[only]->kindValues;
    } else if (!t->kind && counting > 1) {
        reader.Report("InheritAttr", "Deriving from multiple objects with overlapping attributes!");
    } else if (t->kind) {
        InheritAttr(reader, t->kindValues, kinds);
    }
    // Unlike with the kind, several parents may have a command: the first one that does wins,
    // without a report.
    if (!t->hasCommand) {
        for (const ObjTreFunctionTpl* p : parents) {
            if (p->hasCommand) {
                t->command = p->command;
                t->hasCommand = true;
                break;
            }
        }
    }
}

void InheritMap(DscReader& reader, ObjTreFile& file, ObjTreMapTpl* t)
{
    std::vector<const ObjTreMapTpl*> parents = FindParents(file.maps, t, true);
    if (parents.empty())
        return;
    InheritList(reader, t, parents, &ObjTreMapTpl::from);
    InheritList(reader, t, parents, &ObjTreMapTpl::to);
}

void InheritPlugin(DscReader& reader, ObjTreFile& file, ObjTrePluginTpl* t)
{
    std::vector<const ObjTrePluginTpl*> parents = FindParents(file.plugins, t, true);
    if (parents.empty())
        return;
    InheritList(reader, t, parents, &ObjTrePluginTpl::uses);
}

DscList Values(const DscStatement& st)
{
    return DscList::FromValues(st.values);
}

// Takes one attribute statement into the open section; false when the keyword does not
// belong to the section kind (the section then ends).
bool ApplyAttribute(int kind, ObjTreTemplate* section, const DscStatement& st)
{
    // kind must be the keyword the section was opened with, because the casts below rely on it. A
    // repeated attribute replaces the earlier one, except option and term, which collect.
    int k = st.keyword;
    switch (kind) {
    case DSC_KW_DEVICE: {
        if (!IsDeviceAttr(k))
            return false;
        auto* d = static_cast<ObjTreDeviceTpl*>(section);
        switch (k) {
        case DSC_KW_NAME:
            // A name statement without a value clears an earlier name and lets InheritDeviceAttr
            // fill in the parent's again.
            d->hasName = !st.values.empty();
            d->displayName = d->hasName ? st.values[0] : std::string();
            break;
        case DSC_KW_VENDOR:
            d->hasVendor = !st.values.empty();
            d->vendor = d->hasVendor ? st.values[0] : std::string();
            break;
        case DSC_KW_ROOT: d->root = Values(st); break;
        case DSC_KW_DETECT: d->detect = Values(st); break;
        case DSC_KW_REGISTER: d->registration = Values(st); break;
        case DSC_KW_CHILDS: d->childs = Values(st); break;
        case DSC_KW_TRAPS: d->traps = Values(st); break;
        case DSC_KW_PLUGINS: d->plugins = Values(st); break;
        case DSC_KW_OPTION: d->options.push_back(Values(st)); break;
        }
        return true;
    }
    case DSC_KW_ITEM: {
        if (!IsItemAttr(k))
            return false;
        auto* t = static_cast<ObjTreItemTpl*>(section);
        switch (k) {
        case DSC_KW_USES: t->uses = Values(st); break;
        case DSC_KW_STATES: t->states = Values(st); break;
        case DSC_KW_TEXT: t->text = Values(st); break;
        case DSC_KW_IMAGE: t->image = Values(st); break;
        case DSC_KW_FLAGS: t->flags = Values(st); break;
        case DSC_KW_ACTION: t->action = Values(st); break;
        case DSC_KW_REFRESH: t->refresh = Values(st); break;
        case DSC_KW_CHILDS: t->childs = Values(st); break;
        case DSC_KW_TERM: t->terms.push_back(Values(st)); break;
        }
        return true;
    }
    case DSC_KW_FUNCTION: {
        if (!IsFunctionAttr(k))
            return false;
        auto* t = static_cast<ObjTreFunctionTpl*>(section);
        if (IsFunctionKind(k)) {
            t->kind = k;
            t->kindValues = Values(st);
            return true;
        }
        switch (k) {
        case DSC_KW_TEXT: t->text = Values(st); break;
        case DSC_KW_COMMAND:
            t->hasCommand = !st.values.empty();
            t->command = t->hasCommand ? st.values[0] : std::string();
            break;
        case DSC_KW_QUERY: t->query = Values(st); break;
        case DSC_KW_CHILDS: t->childs = Values(st); break;
        }
        return true;
    }
    case DSC_KW_MAP: {
        auto* t = static_cast<ObjTreMapTpl*>(section);
        if (k == DSC_KW_FROM)
            t->from = Values(st);
        else if (k == DSC_KW_TO)
            t->to = Values(st);
        else
            return false;
        return true;
    }
    case DSC_KW_PLUGIN:
        if (k != DSC_KW_USES)
            return false;
        static_cast<ObjTrePluginTpl*>(section)->uses = Values(st);
        return true;
    case DSC_KW_TRAP: {
        if (!IsTrapAttr(k))
            return false;
        auto* t = static_cast<ObjTreTrapTpl*>(section);
        switch (k) {
        case DSC_KW_TRAPOID: t->trapOID = Values(st); break;
        case DSC_KW_GENSPECIDS: t->genspecids = Values(st); break;
        case DSC_KW_USES: t->uses = Values(st); break;
        case DSC_KW_STATES: t->states = Values(st); break;
        case DSC_KW_ACTION: t->action = Values(st); break;
        case DSC_KW_TERM: t->terms.push_back(Values(st)); break;
        }
        return true;
    }
    default: return false;
    }
}

void Inherit(DscReader& reader, ObjTreFile& file, int kind, ObjTreTemplate* section)
{
    // Runs once per section, as it closes: by then its own attributes are complete, which
    // InheritAttr needs to tell a missing list from a written one.
    switch (kind) {
    case DSC_KW_DEVICE: InheritDeviceAttr(reader, file, static_cast<ObjTreDeviceTpl*>(section)); break;
    case DSC_KW_ITEM: InheritItem(reader, file, static_cast<ObjTreItemTpl*>(section)); break;
    case DSC_KW_FUNCTION: InheritFunction(reader, file, static_cast<ObjTreFunctionTpl*>(section)); break;
    case DSC_KW_MAP: InheritMap(reader, file, static_cast<ObjTreMapTpl*>(section)); break;
    case DSC_KW_PLUGIN: InheritPlugin(reader, file, static_cast<ObjTrePluginTpl*>(section)); break;
    case DSC_KW_TRAP: InheritTrap(reader, file, static_cast<ObjTreTrapTpl*>(section)); break;
    }
}

template <class T>
T* NewSection(std::vector<std::unique_ptr<T>>& list, const DscStatement& st, bool withConstraints)
{
    // Each section is allocated on its own, so its address stays the same while the vector grows;
    // ObjTreReadData holds that address while the section is open.
    list.push_back(std::unique_ptr<T>(new T()));
    T* t = list.back().get();
    ParseHeader(st, t);
    if (withConstraints && st.hasConstraints)
        t->constraints = DscList::FromValues(st.constraints);
    return t;
}

// Opens the section a statement starts; null for a statement that is no section.
ObjTreTemplate* OpenSection(ObjTreFile& file, const DscStatement& st)
{
    switch (st.keyword) {
    case DSC_KW_DEVICE: return NewSection(file.devices, st, false);
    case DSC_KW_ITEM: return NewSection(file.items, st, true);
    case DSC_KW_FUNCTION: return NewSection(file.functions, st, true);
    case DSC_KW_MAP: return NewSection(file.maps, st, true);
    case DSC_KW_PLUGIN: return NewSection(file.plugins, st, true);
    case DSC_KW_TRAP: return NewSection(file.traps, st, true);
    default: return nullptr;
    }
}

bool LanguageMatches(const DscStatement& st, const char* language)
{
    // A language statement without a value, with an empty one or with * applies to every language;
    // otherwise the names are compared without case.
    if (st.values.empty() || st.values[0].empty())
        return true;
    return st.values[0] == "*" || IEquals(st.values[0].c_str(), language ? language : "");
}

}  // namespace

std::unique_ptr<ObjTreFile> ObjTreReadData(const char* path, const char* data, size_t size,
                                           const char* language)
{
    std::unique_ptr<ObjTreFile> file(new ObjTreFile());
    file->path = path ? path : "";
    DscReader reader(file->path.c_str(), data, size, language);
    DscStatement st;
    // Switched by language statements and valid until the next one; while it's false, other
    // statements are passed over without a report.
    bool reading = true;
    int kind = 0;
    ObjTreTemplate* section = nullptr;
    bool pending = reader.Next(&st);
    while (pending) {
        // A statement that the section refuses isn't lost: it closes the section and is then
        // looked at again below, as a language statement or a section header.
        if (section && ApplyAttribute(kind, section, st)) {
            pending = reader.Next(&st);
            continue;
        }
        if (section) {
            Inherit(reader, *file, kind, section);
            section = nullptr;
            kind = 0;
        }
        if (st.keyword == DSC_KW_LANGUAGE) {
            reading = LanguageMatches(st, language);
        } else if (reading) {
            section = OpenSection(*file, st);
            if (section)
                kind = st.keyword;
            else
                reader.Report("xObjTreInit", "Found unexpected token");
        }
        pending = reader.Next(&st);
    }
    if (section)
        Inherit(reader, *file, kind, section);
    return file;
}

// Whole file into memory; false when it cannot be opened or read.
static bool LoadFile(const char* path, std::string* data)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    char buf[16384];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        data->append(buf, n);
    // fread returns 0 both at the end and on an error, so ferror decides. After an error data may
    // hold part of the file.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

void xObjTreInit(const char* pattern, const char* language)
{
    // Loads once: with files present a further call does nothing until xObjTreFree. If a call
    // found none, the next one searches again.
    if (!g_files.empty() || !pattern)
        return;
    // collect the names first: the file search keeps one search in static storage
    std::vector<std::string> paths;
    for (const char* path = xUtilFindFile(pattern, 0); path; path = xUtilFindFile(nullptr, 0))
        paths.emplace_back(path);
    for (const std::string& path : paths) {
        std::string data;
        if (!LoadFile(path.c_str(), &data))
            continue;
        g_files.push_back(ObjTreReadData(path.c_str(), data.data(), data.size(), language));
    }
}

void ObjTreInitFolder(const char* folder, const char* prefix, const char* language)
{
    if (!folder)
        return;
    size_t flen = std::strlen(folder);
    // A separator is added only if folder doesn't end in one: the folder conf and the prefix ab
    // give conf\ab*.dsc.
    const char* sep = (flen && (folder[flen - 1] == '\\' || folder[flen - 1] == '/')) ? "" : "\\";
    std::string pattern = std::string(folder) + sep + (prefix ? prefix : "") + "*.dsc";
    xObjTreInit(pattern.c_str(), language);
}

void xObjTreFree()
{
    // Ends the life of the templates, so pointers from the find functions must be given up before.
    g_files.clear();
    if (g_keywords)
        xUtilHashDestroy(&g_keywords);
}

const std::vector<std::unique_ptr<ObjTreFile>>& ObjTreFiles()
{
    return g_files;
}

bool xObjTreFindDeviceBySysObjectID(const char* sysObjectID, char* out, size_t size)
{
    if (!out || !size || !sysObjectID)
        return false;
    for (const auto& f : g_files) {
        for (const auto& d : f->devices) {
            if (!Counts(d->root))
                continue;
            // The ID to compare is the second element of detect when there is one, else the first
            // root. The text must match exactly, and the first device in load order wins.
            const char* text = d->detect.Count() >= 2 ? d->detect.At(1) : d->root.At(0);
            if (text && std::strcmp(text, sysObjectID) == 0) {
                std::snprintf(out, size, "%s", d->name.c_str());
                return true;
            }
        }
    }
    return false;
}

// Names compare without case and the first hit in load order wins. file is written only on a hit,
// so a caller that reads it regardless must preset it.
const ObjTreDeviceTpl* ObjTreFindDevice(const char* name, const ObjTreFile** file)
{
    if (!name)
        return nullptr;
    for (const auto& f : g_files) {
        for (const auto& d : f->devices) {
            if (IEquals(d->name.c_str(), name)) {
                if (file)
                    *file = f.get();
                return d.get();
            }
        }
    }
    return nullptr;
}

template <class T>
static const T* FindTemplate(const std::vector<std::unique_ptr<T>>& list, const char* name,
                             const char* device)
{
    if (!name)
        return nullptr;
    // Templates made for this device go before general ones, wherever they stand in the list. One
    // whose constraints don't name the device is never used as a fallback; an empty constraint
    // list counts as general.
    if (device) {
        for (const auto& t : list) {
            if (t->constraints.Present() && IEquals(t->name.c_str(), name) &&
                xUtilMultiStrFind(t->constraints.Get(), device) >= 0)
                return t.get();
        }
    }
    for (const auto& t : list) {
        if (!Counts(t->constraints) && IEquals(t->name.c_str(), name))
            return t.get();
    }
    return nullptr;
}

const ObjTreItemTpl* ObjTreFindItem(const ObjTreFile* file, const char* name, const char* device)
{
    return file ? FindTemplate(file->items, name, device) : nullptr;
}

const ObjTreFunctionTpl* ObjTreFindFunction(const ObjTreFile* file, const char* name, const char* device)
{
    return file ? FindTemplate(file->functions, name, device) : nullptr;
}

const ObjTrePluginTpl* ObjTreFindPlugin(const ObjTreFile* file, const char* name, const char* device)
{
    return file ? FindTemplate(file->plugins, name, device) : nullptr;
}

const ObjTreTrapTpl* ObjTreFindTrap(const ObjTreFile* file, const char* name, const char* device)
{
    return file ? FindTemplate(file->traps, name, device) : nullptr;
}

std::vector<const ObjTreMapTpl*> ObjTreFindMaps(const ObjTreFile* file, const char* device)
{
    std::vector<const ObjTreMapTpl*> maps;
    if (!file)
        return maps;
    // All matches are returned, those for the device first, so a caller going through them in
    // order meets the specific maps before the general ones.
    if (device) {
        for (const auto& m : file->maps) {
            if (m->constraints.Present() && xUtilMultiStrFind(m->constraints.Get(), device) >= 0)
                maps.push_back(m.get());
        }
    }
    for (const auto& m : file->maps) {
        if (!Counts(m->constraints))
            maps.push_back(m.get());
    }
    return maps;
}

bool ObjTreResolveOid(const char* value, const DscList& roots, ObjOid* oid)
{
    if (!value || !oid)
        return false;
    char* end = nullptr;
    // The number before the first dot picks the root, counted from 1; 0 means that the rest is a
    // complete OID. With the roots 1.3.6.1.2.1 and 1.3.6.1.4.1, the value 2.5.0 gives
    // 1.3.6.1.4.1.5.0. Base 0 lets strtoul read hex and octal forms too, so 010 before the dot
    // means 8.
    unsigned long n = std::strtoul(value, &end, 0);
    if (end == value || *end != '.')
        return false;
    std::string text;
    if (n == 0) {
        text = end + 1;
    } else {
        if (n > roots.Count())
            return false;
        text = std::string(roots.At(static_cast<unsigned>(n - 1))) + "." + (end + 1);
    }
    return BuildVarObjID(text.c_str(), oid) > 0;
}

bool ObjTreIsGetNextValue(const char* value)
{
    const char* d = value ? std::strchr(value, '$') : nullptr;
    // True when getnext follows the first $ and one further character, whichever that is; text
    // after it is ignored. d[1] must be tested first, as d + 2 would otherwise lie past the end of
    // the string.
    return d && d[1] && std::strncmp(d + 2, "getnext", 7) == 0;
}
