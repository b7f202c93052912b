// Context help over an ordered list of help sources.
#include "util/CWinHelp.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/CMLWriter.h"
#include "util/CWndHtmlSnap.h"
#include "util/usystem.h"
#include "util/utrace.h"

// Answers context help requests by asking up to four sources in the order they were added, until
// one shows something. HTML Help and WinHelp sources go through CWinHelp_::Show, which translates
// the command and calls replaceable function pointers. Topic files are handled by CWinHelp itself:
// ShowTopics loads the XML on first use and finds the topic id, then ShowTopic writes the page
// into a temporary folder and hands it to the help window. That window is created once in the
// constructor and may be null, so its users check it first.
UTIL_TRACE_MODULE("CWinHelp.cpp", "Lib.UtilCpp")

namespace {

const char kWhatsNew[] = "WhatsNew";
const UINT kHhHelpContext = 15;
const UINT kHhContextMenu = 16;
const UINT kHhWmHelp = 17;

HWND WINAPI SystemHtmlHelp(HWND caller, LPCSTR file, UINT command, DWORD_PTR data) {
    // Initialised once, on the first call. A failed load is remembered as well, so later calls
    // trace and return null without another attempt.
    static HtmlHelpFn fn = [] {
        HMODULE hh = LoadLibraryA("hhctrl.ocx");
        return hh ? reinterpret_cast<HtmlHelpFn>(reinterpret_cast<void*>(GetProcAddress(hh, "HtmlHelpA")))
                  : nullptr;
    }();
    if (!fn) {
        XTRACE("CWinHelp_::Show", "HtmlHelpA not available");
        return nullptr;
    }
    return fn(caller, file, command, data);
}

BOOL WINAPI SystemWinHelp(HWND caller, LPCSTR file, UINT command, ULONG_PTR data) {
    return WinHelpA(caller, file, command, data);
}

HtmlHelpFn g_htmlHelp = SystemHtmlHelp;
WinHelpFn g_winHelp = SystemWinHelp;

// Path with the window name: "%s>%s".
std::string Named(const char* path, const char* windowName) {
    return std::string(path) + ">" + (windowName && *windowName ? windowName : kWhatsNew);
}

void RemoveFolder(const std::string& folder) {
    xUtilDeleteTree(folder.c_str(), UTIL_DELTREE_REMOVE_ROOT | UTIL_DELTREE_ON_REBOOT);
}

}  // namespace

void xHelpSetSystemFunctions(HtmlHelpFn htmlHelp, WinHelpFn winHelp) {
    g_htmlHelp = htmlHelp ? htmlHelp : SystemHtmlHelp;
    g_winHelp = winHelp ? winHelp : SystemWinHelp;
}

// ---------------------------------------------------------------- help-topic files

bool CheckHelpXML(const CXMLRdr* reader) {
    const char* file = reader ? reader->GetFileName().c_str() : "";
    const CXMLNode* root = reader ? reader->GetRoot() : nullptr;
    if (!root) {
        XTRACE("CheckHelpXML", "No root node found in '%s'", file);
        return false;
    }
    if (root->GetName() != "HelpTopics") {
        XTRACE("CheckHelpXML", "Wrong root NodeName '%s' in '%s'", root->GetName().c_str(), file);
        return false;
    }
    const std::string& version = root->GetValue("Version");
    // The version is compared as text, so "6.3" is refused although it is the same number.
    if (version != "6.30") {
        XTRACE("CheckHelpXML", "Wrong version '%s' of '%s'", version.c_str(), file);
        return false;
    }
    return true;
}

CXMLNode* GetNodeHelpTopic(const CXMLNode* root, unsigned long id) {
    if (!root)
        return nullptr;
    CXMLNode::ChildIter it;
    for (CXMLNode* node = root->GetFirstChild(it); node; node = root->GetNextChild(it)) {
        if (node->GetName() != "HelpTopic") {
            XTRACE("GetNodeHelpTopic", "Unknown node '%s' found ('HelpTopic' expected)", node->GetName().c_str());
            continue;
        }
        if (!node->HasValue("HelpTopicID")) {
            XTRACE("GetNodeHelpTopic", "Missing HelpTopicID");
            continue;
        }
        const std::string& text = node->GetValue("HelpTopicID");
        // Requiring a leading digit keeps out signs and blanks, which strtoul would accept: "-1"
        // would otherwise wrap to a huge id.
        if (text.empty() || !isdigit(static_cast<unsigned char>(text[0])))
            continue;
        char* end = nullptr;
        // Base 0 lets the file write ids in hexadecimal or octal: "0x10" is 16 and "010" is 8. The
        // check of *end refuses trailing characters such as "12a". The first topic with the id
        // wins.
        unsigned long value = strtoul(text.c_str(), &end, 0);
        if (*end == 0 && value == id)
            return node;
    }
    return nullptr;
}

// ---------------------------------------------------------------- one source of kind 2 to 5

bool CWinHelp_::Show(HWND wnd, const char* path, const char* windowName, UINT command, DWORD_PTR data,
                     unsigned kind) {
    switch (kind) {
    case HELPSRC_HTMLHELP: {
        if (command == kHhContextMenu)
            return false;
        std::string file = path;
        // A named context request always gets a window name, even when the caller gives none. This
        // must be decided before the command is replaced below, since the test needs the original
        // value.
        if ((windowName && *windowName) || command == HELPCMD_NAMED_CONTEXT)
            file = Named(path, windowName);
        if (command == HELPCMD_NAMED_CONTEXT)
            command = kHhHelpContext;
        return g_htmlHelp(wnd, file.c_str(), command, data) != nullptr;
    }
    case HELPSRC_HTMLHELP_CTX:
        if (command != kHhHelpContext && command != kHhContextMenu)
            return false;
        return g_htmlHelp(wnd, path, command, data) != nullptr;
    case HELPSRC_WINHELP: {
        std::string file = path;
        if ((windowName && *windowName) || command == HELPCMD_NAMED_CONTEXT)
            file = Named(path, windowName);
        // Commands other than the context and WM_HELP ones end up as HELP_CONTEXTMENU.
        UINT help = HELP_CONTEXTMENU;
        if (command == kHhHelpContext || command == HELPCMD_NAMED_CONTEXT)
            help = HELP_CONTEXT;
        else if (command == kHhWmHelp)
            help = HELP_WM_HELP;
        return g_winHelp(wnd, file.c_str(), help, data) != FALSE;
    }
    case HELPSRC_OFF:
        return false;
    default:
        XTRACE("CWinHelp_::Show", "Unknown help type specified: %u!", kind);
        return false;
    }
}

// ---------------------------------------------------------------- the help object

CWinHelp::CWinHelp(unsigned kind, const char* path) {
    m_help = NsUtilCpp::CWndHtmlSnap::CreateInstance();
    if (m_help)
        m_help->Snap().SetZOrderFlag(true);
    // A source refused by AddHelpFile does not stop construction; GetSourceCount then still
    // returns 0.
    if (kind)
        AddHelpFile(kind, path);
}

CWinHelp::~CWinHelp() {
    for (Source& s : m_sources)
        delete s.reader;
    delete m_help;
}

bool CWinHelp::AddHelpFile(unsigned kind, const char* path) {
    if (m_count >= kMaxSources || kind < 1 || kind > 5 || !path || !*path)
        return false;
    // Leaves room for the terminator in a MAX_PATH buffer: with MAX_PATH at 260, the longest
    // accepted path has 259 characters.
    if (strlen(path) > MAX_PATH - 1) {
        XTRACE("CWinHelp::AddHelpFile", "Path too long: %s", path);
        return false;
    }
    m_sources[m_count].kind = kind;
    m_sources[m_count].path = path;
    ++m_count;
    return true;
}

// Returns the function just passed in, not the one it replaces.
NsUtilCpp::CWndHtml::RegisterWindowFn CWinHelp::SetRegisterWindowFn(NsUtilCpp::CWndHtml::RegisterWindowFn fn) {
    if (!m_help)
        return nullptr;
    m_help->SetRegisterWindowFn(fn);
    return fn;
}

void CWinHelp::SetUnregisterWindowFn(NsUtilCpp::CWndHtml::UnregisterWindowFn fn) {
    if (m_help)
        m_help->SetUnregisterWindowFn(fn);
}

void CWinHelp::SetIcon(LPCSTR icon) {
    if (m_help)
        m_help->SetIcon(icon);
}

void CWinHelp::SetTitle(const char* title) {
    if (m_help)
        m_help->SetTitle(title);
}

void CWinHelp::SetInstance(HINSTANCE instance) {
    if (m_help)
        m_help->SetInstance(instance);
}

LRESULT CWinHelp::HandleOwnerMessage(HWND owner, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!m_help || !m_help->GetWindow())
        return 0;
    return m_help->HandleOwnerMessage(owner, msg, wParam, lParam);
}

// A source that refuses a command or lacks the topic returns false, which passes the request on to
// the next one. The order of the AddHelpFile calls is therefore the priority.
bool CWinHelp::Show(HWND wnd, UINT command, DWORD_PTR data, const POINT* pt, const char* windowName) {
    for (int i = 0; i < m_count; ++i) {
        Source& s = m_sources[i];
        bool shown = s.kind == HELPSRC_TOPICS ? ShowTopics(s, wnd, command, data, pt)
                                              : CWinHelp_::Show(wnd, s.path.c_str(), windowName, command, data, s.kind);
        if (shown)
            return true;
    }
    return false;
}

bool CWinHelp::ShowTopics(Source& source, HWND wnd, UINT command, DWORD_PTR data, const POINT* pt) {
    if (!m_help)
        return false;
    if (command != kHhHelpContext && command != kHhContextMenu && command != kHhWmHelp)
        return false;
    // The reader is kept only after the file passed the check. After a failure it stays null, so
    // the next request tries the file again.
    if (!source.reader) {
        auto* reader = new CXMLRdr(source.path.c_str(), 0);
        if (!CheckHelpXML(reader)) {
            delete reader;
            XTRACE("CWinHelp::Show", "Error creating XMLRdr for '%s'", source.path.c_str());
            return false;
        }
        source.reader = reader;
    }
    // The caller's point comes first, then the mouse position. The middle of wnd serves only when
    // the cursor cannot be read, for example x = 200 for a window from 100 to 300. Without point
    // and window it stays at 0, 0.
    POINT at = {0, 0};
    if (pt) {
        at = *pt;
    } else if (wnd && !GetCursorPos(&at)) {
        RECT r = {};
        GetWindowRect(wnd, &r);
        at.x = (r.left + r.right) / 2;
        at.y = (r.top + r.bottom) / 2;
    }
    CXMLNode* root = source.reader->GetRoot();
    if (command == kHhHelpContext)
        return ShowTopic(wnd, root, static_cast<unsigned long>(data), at);

    // For the two other commands data points to a table such as {1001, 50, 1002, 0, 0}: item 1001
    // has topic 50, item 1002 has none, and item id 0 ends the list. The items are looked up in
    // the parent of wnd.
    const DWORD* pairs = reinterpret_cast<const DWORD*>(data);
    HWND dialog = wnd ? GetParent(wnd) : nullptr;
    if (!pairs || !dialog)
        return false;
    for (; pairs[0] != 0; pairs += 2) {
        HWND control = GetDlgItem(dialog, static_cast<int>(pairs[0]));
        if (!control)
            continue;
        RECT r;
        // Besides wnd itself, a visible control under the point counts, compared in screen
        // coordinates. The table order decides: a group box listed before the controls inside it
        // is hit first.
        bool hit = control == wnd ||
                   (IsWindowVisible(control) && GetWindowRect(control, &r) && PtInRect(&r, at));
        // The first hit ends the search, even with topic id 0, which means no help from this
        // source.
        if (hit)
            return pairs[1] != 0 && ShowTopic(wnd, root, pairs[1], at);
    }
    return false;
}

bool CWinHelp::ShowTopic(HWND wnd, CXMLNode* root, unsigned long id, const POINT& pt) {
    CXMLNode* topic = GetNodeHelpTopic(root, id);
    if (!topic)
        return false;

    char tempPath[MAX_PATH], folder[MAX_PATH], page[MAX_PATH];
    DWORD n = GetTempPathA(sizeof tempPath, tempPath);
    if (n == 0 || n >= sizeof tempPath || !GetTempFileNameA(tempPath, "tmp", 0, folder)) {
        XTRACE("CWinHelp::Show", "No temporary folder");
        return false;
    }
    // GetTempFileNameA has created an empty file to reserve the unique name. It must be deleted
    // before a folder can take that name.
    if (!DeleteFileA(folder) || !CreateDirectoryA(folder, nullptr)) {
        XTRACE("CWinHelp::Show", "Could not create folder '%s'", folder);
        return false;
    }

    const CXMLNode* html = nullptr;
    CXMLNode::ChildIter it;
    // The first HelpTopicHtml child with text supplies the page; later ones are ignored.
    for (CXMLNode* c = topic->GetFirstChild(it); c && !html; c = topic->GetNextChild(it))
        if (c->GetName() == "HelpTopicHtml" && !c->GetText().empty())
            html = c;
    bool written = false;
    if (html && GetTempFileNameA(folder, "HLC", 0, page)) {
        if (FILE* f = fopen(page, "w")) {
            written = fputs(html->GetText().c_str(), f) >= 0;
            // fclose comes first in the expression so that the file is closed even after a failed
            // write. Its result counts too, because buffered text may only reach the disk here.
            written = fclose(f) == 0 && written;
        }
    }
    if (!written) {
        RemoveFolder(folder);
        return false;
    }

    int width = 0, height = 0;
    // A second pass over the same children, made only once the page is written. GetFirstChild
    // starts the iterator again.
    for (CXMLNode* c = topic->GetFirstChild(it); c; c = topic->GetNextChild(it)) {
        if (c->GetName() == "HelpTopicResource") {
            const std::string& file = c->GetValue("File");
            if (file.empty())
                continue;
            size_t slash = file.find_last_of('\\');
            // Only the name after the last backslash is kept, so "C:\img\a.png" lands beside the
            // page as "a.png". A name without a backslash is used whole.
            std::string target = std::string(folder) + "\\" + file.substr(slash == std::string::npos ? 0 : slash + 1);
            // TRUE refuses to overwrite, so of two resources with the same name the first stays. A
            // failed copy is not fatal: the page is shown without that file.
            CopyFileA(file.c_str(), target.c_str(), TRUE);
        } else if (c->GetName() == "HelpTopicSize" && !width && !height) {
            width = atoi(c->GetValue("Width").c_str());
            height = atoi(c->GetValue("Height").c_str());
        }
    }
    // The size counts only when both values are nonzero: 400 by 0 is passed on as -1, -1, just
    // like a topic without a size. On success the folder is left in place for the help window.
    bool shown = width && height ? m_help->Show(wnd, page, folder, &pt, width, height, true, true)
                                 : m_help->Show(wnd, page, folder, &pt, -1, -1, false, true);
    if (!shown)
        RemoveFolder(folder);  // not taken by the help window
    return shown;
}
