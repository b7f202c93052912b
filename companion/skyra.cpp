// The companion DLL's HTML view: a child window showing HTML text or a page, with
// the system's WebBrowser control where an engine exists and as plain text otherwise.
#include <windows.h>

#include <new>
#include <string>

#include "companion/histogram.h"
#include "util/CWndBase.h"
#include "util/CWndHtml.h"

using NsUtilCpp::BrowserHost;
using NsUtilCpp::xHtmlEngineGet;

namespace {

const char kClassName[] = "SkyraHTMLView";
const int kPlainId = 100;
// Set by DllMain on loading, before any export can run. The window class and the child windows are
// created with it.
HINSTANCE g_module = nullptr;

// Shows its content through either m_host or m_plain: the edit control is created only when there
// is no browser host. Both are null again after WM_DESTROY, and the show methods then do nothing
// visible.
class CHtmlViewWnd : public CWndBase {
public:
    CHtmlViewWnd() = default;
    ~CHtmlViewWnd() override;

    bool Create(const RECT& rc, HWND parent);
    void ShowString(const char* html);
    void ShowPage(const char* address);
    HWND GetWindow() const { return Hwnd(); }

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    static bool RegisterViewClass();
    LRESULT OnMsg_WM_CREATE(HWND wnd);
    LRESULT OnMsg_WM_SIZE(int width, int height);
    LRESULT OnMsg_WM_CTLCOLORSTATIC(HWND wnd, WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_DESTROY();
    void DropTempPage();

    HWND m_plain = nullptr;
    BrowserHost* m_host = nullptr;
    // Remembers that OleUninitialize is owed for this window.
    bool m_oleInitialised = false;
    std::string m_tempPage;  // the file that holds the shown text for the browser
};

}  // namespace

bool CHtmlViewWnd::RegisterViewClass()
{
    // Only a success is remembered, so a failed registration is tried again with the next view.
    static bool registered = false;
    if (registered)
        return true;
    WNDCLASSEXA wc = {};
    wc.hInstance = g_module;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = kClassName;
    registered = CWndBase::RegisterClass(wc);
    return registered;
}

namespace {

// A file that cannot be opened gives an empty text, just like an empty file.
std::string ReadWholeFile(const char* path)
{
    std::string data;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return data;
    char buffer[4096];
    DWORD got = 0;
    // A successful read of 0 bytes marks the end of the file.
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got)
        data.append(buffer, got);
    CloseHandle(file);
    return data;
}

}  // namespace

CHtmlViewWnd::~CHtmlViewWnd()
{
    // Runs WM_DESTROY first, which closes the browser host, so the temporary page is deleted only
    // when the host is gone.
    if (Hwnd())
        DestroyWindow(Hwnd());
    DropTempPage();
}

bool CHtmlViewWnd::Create(const RECT& rc, HWND parent)
{
    if (!RegisterViewClass())
        return false;
    return CWndBase::Create(0, kClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, rc.left,
                            rc.top, rc.right - rc.left, rc.bottom - rc.top, parent, nullptr, g_module) != nullptr;
}

LRESULT CHtmlViewWnd::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: return OnMsg_WM_CREATE(Hwnd());
    case WM_SIZE: return OnMsg_WM_SIZE(LOWORD(lParam), HIWORD(lParam));
    case WM_CTLCOLORSTATIC: return OnMsg_WM_CTLCOLORSTATIC(Hwnd(), wParam, lParam);
    case WM_DESTROY: return OnMsg_WM_DESTROY();
    default: return DefProc(msg, wParam, lParam);
    }
}

LRESULT CHtmlViewWnd::OnMsg_WM_CREATE(HWND wnd)
{
    const auto& engine = xHtmlEngineGet();
    if (engine.ClassAvailable()) {
        // OLE must be ready before the browser control is created. S_FALSE, meaning already
        // initialised on this thread, counts as success too and also has to be balanced.
        m_oleInitialised = SUCCEEDED(OleInitialize(nullptr));
        m_host = engine.HostCreate(wnd);
    }
    // Reached when no engine is available and also when creating the host failed. The edit control
    // starts with no size and gets it from WM_SIZE.
    if (!m_host)
        m_plain = CreateWindowExA(0, "EDIT", "",
                                  WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                                  0, 0, 0, 0, wnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPlainId)), g_module,
                                  nullptr);
    if (m_plain)
        SendMessageA(m_plain, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    // Returning -1 makes the window creation fail, so Create returns false and HTMLViewCreate
    // answers null.
    return m_host || m_plain ? 0 : -1;
}

LRESULT CHtmlViewWnd::OnMsg_WM_SIZE(int width, int height)
{
    if (m_host)
        xHtmlEngineGet().HostResize(m_host, width, height);
    if (m_plain)
        MoveWindow(m_plain, 0, 0, width, height, TRUE);
    return 0;
}

// The read-only text keeps the window's colour instead of the grey of a disabled edit.
LRESULT CHtmlViewWnd::OnMsg_WM_CTLCOLORSTATIC(HWND wnd, WPARAM wParam, LPARAM lParam)
{
    // Windows sends this message, not WM_CTLCOLOREDIT, for a read-only edit control. The null test
    // keeps a missing control from matching a null lParam.
    if (reinterpret_cast<HWND>(lParam) != m_plain || !m_plain)
        return DefWindowProcA(wnd, WM_CTLCOLORSTATIC, wParam, lParam);
    // The brush fills only the area around the text. The cells behind the letters take this
    // colour.
    SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
}

LRESULT CHtmlViewWnd::OnMsg_WM_DESTROY()
{
    // The browser host must go before OleUninitialize. The edit control is a child window that
    // Windows destroys itself, so only its handle is forgotten.
    if (m_host)
        xHtmlEngineGet().HostDestroy(m_host);
    m_host = nullptr;
    m_plain = nullptr;
    if (m_oleInitialised)
        OleUninitialize();
    m_oleInitialised = false;
    return 0;
}

void CHtmlViewWnd::DropTempPage()
{
    if (!m_tempPage.empty())
        DeleteFileA(m_tempPage.c_str());
    // Emptying the name keeps a second call from deleting a file that has since been created under
    // it.
    m_tempPage.clear();
}

void CHtmlViewWnd::ShowString(const char* html)
{
    const char* text = html ? html : "";
    if (m_plain) {
        // The edit control cannot show markup, so the HTML is reduced to plain text first.
        SetWindowTextA(m_plain, NsUtilCpp::xHtmlPlainText(text).c_str());
        return;
    }
    if (!m_host)
        return;
    // The browser shows files: the text goes into a temporary page of its own.
    DropTempPage();
    char folder[MAX_PATH], path[MAX_PATH];
    // With 0 as its number, GetTempFileName picks an unused name and creates the file, which is
    // why the open below uses CREATE_ALWAYS.
    if (!GetTempPathA(sizeof(folder), folder) || !GetTempFileNameA(folder, "shv", 0, path))
        return;
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
    // Opened without sharing, so it has to be closed before the browser can read it.
    CloseHandle(file);
    m_tempPage = path;
    xHtmlEngineGet().HostNavigate(m_host, path);
}

// Null shows an empty page. A temporary page from ShowString stays on disk until the next
// ShowString or the end of the view.
void CHtmlViewWnd::ShowPage(const char* address)
{
    const char* page = address ? address : "about:blank";
    if (m_host) {
        xHtmlEngineGet().HostNavigate(m_host, page);
        return;
    }
    // Without a browser the address is read as the path of a local file. Any other address, such
    // as one on the web, cannot be opened and leaves the text empty.
    if (m_plain)
        SetWindowTextA(m_plain, lstrcmpiA(page, "about:blank") == 0
                                    ? ""
                                    : NsUtilCpp::xHtmlPlainText(ReadWholeFile(page)).c_str());
}

extern "C" {

__declspec(dllexport) void* HTMLViewCreate(const RECT* rc, HWND parent)
{
    // The parent is checked before anything is allocated. A view whose window could not be created
    // is deleted again, so the caller gets a working view or null.
    if (!rc || !parent || !IsWindow(parent))
        return nullptr;
    auto* view = new (std::nothrow) CHtmlViewWnd;
    if (view && !view->Create(*rc, parent)) {
        delete view;
        view = nullptr;
    }
    return view;
}

// Null is allowed, as deleting it does nothing. Call this on the thread that created the view,
// because DestroyWindow does not work from another one.
__declspec(dllexport) void HTMLViewDestroy(void* view)
{
    delete static_cast<CHtmlViewWnd*>(view);
}

__declspec(dllexport) HWND HTMLViewGetWndHwnd(void* view)
{
    // This is the outer window, not the browser or edit control inside it.
    return view ? static_cast<CHtmlViewWnd*>(view)->GetWindow() : nullptr;
}

__declspec(dllexport) void HTMLViewDisplayHTMLString(void* view, const char* html)
{
    if (view)
        static_cast<CHtmlViewWnd*>(view)->ShowString(html);
}

__declspec(dllexport) void HTMLViewDisplayHTMLPage(void* view, const char* address)
{
    if (view)
        static_cast<CHtmlViewWnd*>(view)->ShowPage(address);
}

}  // extern "C"

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = module;
        // Thread starts and ends need no handling here, so the loader is told to leave those calls
        // out.
        DisableThreadLibraryCalls(module);
    } else if (reason == DLL_PROCESS_DETACH) {
        // A class outlives its DLL unless it is taken back before the code goes.
        UnregisterClassA(kClassName, module);
        HistogramClassUnregister(module);
    }
    return TRUE;
}
