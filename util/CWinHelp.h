// Context help: up to four help sources asked in turn (help-topic XML shown in
// a help window beside its owner, HTML Help, WinHelp).
#pragma once
#include <windows.h>

#include <string>

#include "util/CWndHtml.h"

class CXMLRdr;
class CXMLNode;

namespace NsUtilCpp {
class CWndHtmlSnap;
}

// Kinds of help source.
enum {
    HELPSRC_TOPICS = 1,     // help-topic file (XML) shown in the help window
    HELPSRC_HTMLHELP = 2,   // HTML Help file, optionally with a window name
    HELPSRC_HTMLHELP_CTX = 3,  // HTML Help file, context requests only
    HELPSRC_WINHELP = 4,    // WinHelp file, optionally with a window name
    HELPSRC_OFF = 5,
};

// A context topic in a named window ("WhatsNew" unless the caller names one).
const UINT HELPCMD_NAMED_CONTEXT = 0x8001;

// The system's help functions; a test may put recorders in place.
typedef HWND(WINAPI* HtmlHelpFn)(HWND caller, LPCSTR file, UINT command, DWORD_PTR data);
typedef BOOL(WINAPI* WinHelpFn)(HWND caller, LPCSTR file, UINT command, ULONG_PTR data);
// null puts the system's function back.
void xHelpSetSystemFunctions(HtmlHelpFn htmlHelp, WinHelpFn winHelp);

class CWinHelp {
public:
    static const int kMaxSources = 4;

    // Kind 0 adds no source.
    explicit CWinHelp(unsigned kind = 0, const char* path = nullptr);
    ~CWinHelp();
    CWinHelp(const CWinHelp&) = delete;
    CWinHelp& operator=(const CWinHelp&) = delete;

    // false when there are four sources, the kind is not 1 to 5 or the path is empty.
    bool AddHelpFile(unsigned kind, const char* path);
    int GetSourceCount() const { return m_count; }

    // The function, or null when there is no help window.
    NsUtilCpp::CWndHtml::RegisterWindowFn SetRegisterWindowFn(NsUtilCpp::CWndHtml::RegisterWindowFn fn);
    void SetUnregisterWindowFn(NsUtilCpp::CWndHtml::UnregisterWindowFn fn);
    void SetIcon(LPCSTR icon);
    void SetTitle(const char* title);
    void SetInstance(HINSTANCE instance);

    // data: a topic id (15, 0x8001 and the others) or, for 16 and 17, pairs of
    // dialog item id and topic id ended by item id 0. true when a source showed something.
    bool Show(HWND wnd, UINT command, DWORD_PTR data, const POINT* pt = nullptr, const char* windowName = nullptr);
    // The owner's WM_DESTROY, WM_SIZE, WM_ACTIVATE, WM_ACTIVATEAPP, WM_MOVING,
    // WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE while the help window is open.
    LRESULT HandleOwnerMessage(HWND owner, UINT msg, WPARAM wParam, LPARAM lParam);

    NsUtilCpp::CWndHtmlSnap* GetHelpWindow() const { return m_help; }

private:
    struct Source {
        unsigned kind = 0;
        std::string path;
        CXMLRdr* reader = nullptr;
    };
    bool ShowTopics(Source& source, HWND wnd, UINT command, DWORD_PTR data, const POINT* pt);
    bool ShowTopic(HWND wnd, CXMLNode* root, unsigned long id, const POINT& pt);

    int m_count = 0;
    Source m_sources[kMaxSources];
    NsUtilCpp::CWndHtmlSnap* m_help = nullptr;
};

// The request to one source of kind 2 to 5.
class CWinHelp_ {
public:
    static bool Show(HWND wnd, const char* path, const char* windowName, UINT command, DWORD_PTR data,
                     unsigned kind);
};

// Root "HelpTopics" with the version "6.30"; false (traced) otherwise.
bool CheckHelpXML(const CXMLRdr* reader);
// The "HelpTopic" whose "HelpTopicID" reads in full as the id, or null.
CXMLNode* GetNodeHelpTopic(const CXMLNode* root, unsigned long id);
