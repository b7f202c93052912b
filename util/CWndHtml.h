// HTML window: a top-level window hosting the system's WebBrowser control, with
// the modal HTML dialog as fallback and a plain text view when neither exists.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <string>

#include "util/CWndBase.h"

namespace NsUtilCpp {

class CSnapWindow;
struct BrowserHost;

typedef HRESULT(WINAPI* HtmlDialogFn)(HWND parent, IMoniker* moniker, DWORD flags, VARIANT* argIn,
                                      WCHAR* options, VARIANT* argOut);

// The HTML engine of the windows. The system's engine is used unless a test
// puts another in place (xHtmlEngineSet) before it creates its objects.
struct HtmlEngine {
    bool (*ClassAvailable)();
    BrowserHost* (*HostCreate)(HWND wnd);
    bool (*HostDestroy)(BrowserHost* host);
    bool (*HostNavigate)(BrowserHost* host, const char* path);
    void (*HostResize)(BrowserHost* host, int width, int height);
    bool (*HostCommand)(BrowserHost* host, int code);
    // ShowHTMLDialogEx of the loaded MSHTML.DLL (which may be null), or null.
    HtmlDialogFn (*DialogFunction)(HMODULE mshtml);
    // Whether pages may be shown as plain text when neither the browser nor the
    // dialog is there.
    bool plainView;
};

// null puts the system's engine back.
void xHtmlEngineSet(const HtmlEngine* engine);
const HtmlEngine& xHtmlEngineGet();

// The system's browser host.
bool BrowserClassAvailable();
BrowserHost* BrowserHostCreate(HWND wnd);
bool BrowserHostDestroy(BrowserHost* host);
bool BrowserHostNavigate(BrowserHost* host, const char* path);
void BrowserHostResize(BrowserHost* host, int width, int height);
bool BrowserHostCommand(BrowserHost* host, int code);
// First descendant of class "Internet Explorer_Server", or null.
HWND FindDocumentWindow(HWND wnd);

// Browser command of a key pressed with Control (and Shift) in the page; -1 for none.
int xHtmlKeyCommand(UINT vk, bool control, bool shift);
// Browser command of a wheel turn with the key state keys; -1 for none.
int xHtmlWheelCommand(WORD keys, int delta);
// Text size (1001-1008) or optical zoom (1010-1012) that a command sets, from
// the current one; false for other codes.
bool xHtmlZoomValue(int code, int current, int& next);
// Client size from the style of the page's html line; false when it has none.
bool xHtmlPageSize(const char* file, int& width, int& height);
bool xHtmlPageSizeFromLine(const char* line, int& width, int& height);
// Size of a window shown without a size, from the work area's size.
void xHtmlDefaultSize(int workWidth, int workHeight, int& width, int& height);
// Options text of the HTML dialog for the screen point (or none).
std::string xHtmlDialogOptions(const POINT* pt);
// The readable text of a page: no tags, head, styles or scripts; lines joined by CR LF.
std::string xHtmlPlainText(const std::string& html);

class CWndHtml : public CWndBase {
public:
    typedef bool (*RegisterWindowFn)(HWND wnd, int kind, void* data);
    typedef bool (*UnregisterWindowFn)(HWND wnd);

    CWndHtml();
    ~CWndHtml() override;

    // Whether pages can be shown at all (the dialog, or the plain view).
    bool CheckAPI();

    void SetRegisterWindowFn(RegisterWindowFn fn) { m_register = fn; }
    void SetUnregisterWindowFn(UnregisterWindowFn fn) { m_unregister = fn; }
    // A resource id (MAKEINTRESOURCE, up to 0xFFFF) or the path of an icon file.
    void SetIcon(LPCSTR icon);
    void SetTitle(const char* title);
    void SetInstance(HINSTANCE instance) { m_instance = instance; }

    // Shows the file; width and height -1 take the size from the page or the
    // owner. On success the window owns the temporary folder (a dialog shown
    // instead deletes it when it closes); on failure the caller still does.
    bool Show(HWND owner, const char* file, const char* tempFolder, const POINT* pt, int width, int height,
              bool sizeIsClient, bool snap);

    static bool CreateWndClassHTML(HINSTANCE instance, LPCSTR icon);
    bool CreateWnd(HWND owner, int x, int y, int width, int height);

    HWND GetWindow() const { return m_wnd; }
    const std::string& GetTempFolder() const { return m_tempFolder; }
    // The plain text view in place of the browser, or null.
    HWND GetPlainView() const { return m_plain; }
    BrowserHost* GetHost() const { return m_host; }

protected:
    CSnapWindow* m_snap = nullptr;  // the snapping of CWndHtmlSnap

    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnNcDestroy() override;

private:
    LRESULT OnMsg_WM_NCCREATE(HWND wnd, WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_CREATE(HWND wnd);
    LRESULT OnMsg_WM_SIZE(HWND wnd, int width, int height);
    LRESULT OnMsg_WM_ERASEBKGND(HWND wnd, WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_DESTROY(HWND wnd);
    LRESULT OnMsg_WM_PARENTNOTIFY(HWND wnd, WPARAM wParam);
    LRESULT OnMsg_WM_MOVING(HWND wnd);
    LRESULT OnMsg_WM_CTLCOLORSTATIC(HWND wnd, WPARAM wParam, LPARAM lParam);
    // The page's keys and wheel turns as browser commands, while the page is intercepted.
    LRESULT DocumentKeyProc(UINT msg, WPARAM wParam, LPARAM lParam);
    void InterceptionStart(HWND doc);
    void InterceptionEnd();

    bool ShowDialog(HWND owner, const char* file, const char* tempFolder, const POINT* pt);
    bool ShowPlain(const char* file);
    void TakeTempFolder(const char* tempFolder);
    bool IconIsClassIcon() const;
    std::string IconText() const;

    HMODULE m_mshtml = nullptr;
    HtmlDialogFn m_dialog = nullptr;
    RegisterWindowFn m_register = nullptr;
    UnregisterWindowFn m_unregister = nullptr;
    LPCSTR m_icon = nullptr;      // id, or points into m_iconPath
    std::string m_iconPath;
    HICON m_bigIcon = nullptr;    // loaded from a file for the window
    HICON m_smallIcon = nullptr;
    HINSTANCE m_instance = nullptr;
    std::string m_title;
    HWND m_wnd = nullptr;
    HWND m_plain = nullptr;
    HBRUSH m_plainBrush = nullptr;
    BrowserHost* m_host = nullptr;
    bool m_oleInitialised = false;
    std::string m_tempFolder;
    CWndSubclassOf<CWndHtml> m_documentHook{this, &CWndHtml::DocumentKeyProc};
};

}  // namespace NsUtilCpp
