// HTML window with the WebBrowser control, the modal HTML dialog as fallback,
// and a plain text view of the page when neither is available.
#include "util/CWndHtml.h"

#include <exdisp.h>
#include <mshtmhst.h>
#include <docobj.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "util/CMLWriter.h"
#include "util/CSnapWindow.h"
#include "util/usystem.h"
#include "util/utrace.h"
#include "util/uwindow.h"

// Shows an HTML file in a top-level window, trying several ways in turn. CWndHtml::Show creates
// the window, whose WM_CREATE handler asks the current engine, g_engine, for a BrowserHost; Show
// then navigates that host and turns to ShowDialog or ShowPlain when this fails. A BrowserHost
// bundles the COM objects that the control calls back into, so it has to outlive the control. Ctrl
// keys and the wheel come in through a subclass of the page's window, are turned into command
// codes by the rule functions and go back to the host. The engine, the window class record and the
// intercepting window are shared by the whole process.
UTIL_TRACE_MODULE("CWndHtml.cpp", "Lib.UtilCpp")

namespace NsUtilCpp {

namespace {

const char kClassName[] = "ClassWindowHTML";
const char kDocumentClass[] = "Internet Explorer_Server";
const int kPlainViewId = 100;

// ---------------------------------------------------------------- browser host

class ClientSite : public IOleClientSite {
public:
    explicit ClientSite(BrowserHost* host) : m_host(host) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    // The count is fixed because the object is a member of BrowserHost: a Release by the control
    // must not delete it, and its life ends with the host in BrowserHostDestroy.
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP GetContainer(IOleContainer** container) override {
        *container = nullptr;
        // COM expects the out pointer to be null on failure, hence the line before. The site
        // offers no container object, so the control works without one.
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
private:
    BrowserHost* m_host;
};

// Reached only through InPlaceSite::GetWindowContext. It has no menus, tool space or accelerators
// to offer: calls that may simply be ignored get S_OK, the others E_NOTIMPL.
class InPlaceFrame : public IOleInPlaceFrame {
public:
    explicit InPlaceFrame(BrowserHost* host) : m_host(host) {}
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetWindow(HWND* wnd) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetBorder(LPRECT) override { return E_NOTIMPL; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return E_NOTIMPL; }
private:
    BrowserHost* m_host;
};

// Lets the control activate inside the client area of the host's window. The control finds this
// object by asking the client site for IOleInPlaceSite, which BrowserHost::Query answers.
class InPlaceSite : public IOleInPlaceSite {
public:
    explicit InPlaceSite(BrowserHost* host) : m_host(host) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetWindow(HWND* wnd) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // Anything but S_OK here would keep the control from activating in place, and DoVerb in
    // BrowserHostCreate relies on that activation.
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT, LPRECT,
                                  LPOLEINPLACEFRAMEINFO info) override;
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
    STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
    STDMETHODIMP OnPosRectChange(LPCRECT rect) override;
private:
    BrowserHost* m_host;
};

// Shapes the browser's user interface. The control asks the client site for IDocHostUIHandler and
// gets this object from BrowserHost::Query. In many of these methods S_FALSE means that the host
// did nothing and the browser should go on in its own way, while S_OK means the matter is settled.
class UIHandler : public IDocHostUIHandler {
public:
    explicit UIHandler(BrowserHost* host) : m_host(host) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // S_OK claims that the host has shown a menu, so the browser shows none; S_FALSE lets the
    // browser open its own.
    STDMETHODIMP ShowContextMenu(DWORD id, POINT*, IUnknown*, IDispatch*) override {
        // the browser's own menu only on selected text and on the scroll bars
        return (id == 4 || id == 10 || id == 11) ? S_FALSE : S_OK;
    }
    STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
        info->cbSize = sizeof(DOCHOSTUIINFO);
        // Without the first flag the page would be drawn with a sunken 3D edge inside the window's
        // own frame.
        info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_OPENNEWWIN;
        info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
        return S_OK;
    }
    STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                        IOleInPlaceUIWindow*) override { return S_OK; }
    STDMETHODIMP HideUI() override { return S_OK; }
    STDMETHODIMP UpdateUI() override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    // S_OK reports the key as handled, which keeps the browser from acting on it; only Ctrl with
    // C, P or V is passed on with S_FALSE. The other Ctrl shortcuts are served by DocumentKeyProc,
    // which sees the key at the page's window.
    STDMETHODIMP TranslateAccelerator(LPMSG msg, const GUID*, DWORD) override {
        // The high bit of GetKeyState tells that the key is down; the low bit is only the toggle
        // state and has to be masked out.
        bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        if (control && msg && (msg->wParam == 'C' || msg->wParam == 'P' || msg->wParam == 'V'))
            return S_FALSE;
        return S_OK;
    }
    // This method and the four below give the browser nothing of their own: the out pointer is
    // cleared and S_FALSE returned, so it keeps its standard settings, drop target, URL and data
    // object, and scripts get no external object.
    STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD) override {
        *key = nullptr;
        return S_FALSE;
    }
    STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget** target) override {
        *target = nullptr;
        return S_FALSE;
    }
    STDMETHODIMP GetExternal(IDispatch** dispatch) override {
        *dispatch = nullptr;
        return S_FALSE;
    }
    STDMETHODIMP TranslateUrl(DWORD, OLECHAR*, OLECHAR** out) override {
        *out = nullptr;
        return S_FALSE;
    }
    STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** out) override {
        *out = nullptr;
        return S_FALSE;
    }
private:
    BrowserHost* m_host;
};

}  // namespace

// One hosted control with the objects it calls back into. The four members hold a plain pointer
// back to this struct, so a host must not be copied or moved, and it may be deleted only after the
// control has let go of them.
struct BrowserHost {
    // The members receive this before the host is fully built, which works because their
    // constructors only store the pointer.
    explicit BrowserHost(HWND w) : site(this), inPlace(this), frame(this), ui(this), wnd(w) {}
    ClientSite site;
    InPlaceSite inPlace;
    InPlaceFrame frame;
    UIHandler ui;
    // Owned reference, released in BrowserHostDestroy. It is null until CreateInstance has
    // succeeded.
    IOleObject* browser = nullptr;
    HWND wnd;

    // Common QueryInterface of the site, the in-place site and the UI handler, so the control gets
    // the same answer from whichever it asks. IUnknown yields the client site in each case, as COM
    // compares objects by that pointer. The casts pick the right base, and no AddRef is needed
    // because the counts are fixed.
    HRESULT Query(REFIID riid, void** ppv) {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite))
            *ppv = static_cast<IOleClientSite*>(&site);
        else if (IsEqualIID(riid, IID_IOleInPlaceSite))
            *ppv = static_cast<IOleInPlaceSite*>(&inPlace);
        else if (IsEqualIID(riid, IID_IDocHostUIHandler))
            *ppv = static_cast<IDocHostUIHandler*>(&ui);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return S_OK;
    }
    // Returns a new reference that the caller must release, or null when there is no control or it
    // lacks the interface.
    IWebBrowser2* WebBrowser() {
        IWebBrowser2* wb = nullptr;
        if (!browser || FAILED(browser->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&wb))))
            return nullptr;
        return wb;
    }
};

namespace {

STDMETHODIMP ClientSite::QueryInterface(REFIID riid, void** ppv) { return m_host->Query(riid, ppv); }
STDMETHODIMP InPlaceSite::QueryInterface(REFIID riid, void** ppv) { return m_host->Query(riid, ppv); }
STDMETHODIMP UIHandler::QueryInterface(REFIID riid, void** ppv) { return m_host->Query(riid, ppv); }

STDMETHODIMP InPlaceFrame::GetWindow(HWND* wnd) {
    *wnd = m_host->wnd;
    return S_OK;
}

STDMETHODIMP InPlaceSite::GetWindow(HWND* wnd) {
    *wnd = m_host->wnd;
    return S_OK;
}

// Hands out the frame without AddRef, which is harmless only because the frame's count is fixed.
// There is no separate document window, so doc is null and the browser treats the frame's window
// as the only one.
STDMETHODIMP InPlaceSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT,
                                           LPRECT, LPOLEINPLACEFRAMEINFO info) {
    *frame = &m_host->frame;
    *doc = nullptr;
    info->fMDIApp = FALSE;
    info->hwndFrame = m_host->wnd;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
}

STDMETHODIMP InPlaceSite::OnPosRectChange(LPCRECT rect) {
    IOleInPlaceObject* object = nullptr;
    if (m_host->browser &&
        SUCCEEDED(m_host->browser->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&object)))) {
        // The same rectangle serves as position and as clipping area, so the control is not cut
        // off anywhere inside it.
        object->SetObjectRects(rect, rect);
        object->Release();
    }
    return S_OK;
}

// A null result, from a missing library or export, is a normal outcome: it becomes m_dialog and
// makes Show and CheckAPI look for another way.
HtmlDialogFn SystemDialogFunction(HMODULE mshtml) {
    if (!mshtml)
        return nullptr;
    return reinterpret_cast<HtmlDialogFn>(reinterpret_cast<void*>(GetProcAddress(mshtml, "ShowHTMLDialogEx")));
}

// The WebBrowser control shows nothing without its HTML engine (Wine without
// its add-on, or with MSHTML switched off), so the system's engine needs both.
bool EngineLoadable() {
    // The load is only a probe and is undone at once; a window that needs the library holds its
    // own reference from its constructor.
    HMODULE mshtml = LoadLibraryA("MSHTML.DLL");
    if (!mshtml)
        return false;
    FreeLibrary(mshtml);
    return true;
}

bool SystemClassAvailable() { return EngineLoadable() && BrowserClassAvailable(); }

BrowserHost* SystemHostCreate(HWND wnd) { return EngineLoadable() ? BrowserHostCreate(wnd) : nullptr; }

// The entries are matched by position, so their order must follow the members of HtmlEngine. The
// final true permits the plain text view when there is neither a browser nor a dialog.
const HtmlEngine kSystemEngine = {SystemClassAvailable, SystemHostCreate,  BrowserHostDestroy,
                                  BrowserHostNavigate,  BrowserHostResize, BrowserHostCommand,
                                  SystemDialogFunction, true};
// Never null, so callers use it without a test. The engine behind it is not owned and must live as
// long as it is set.
const HtmlEngine* g_engine = &kSystemEngine;

// ---------------------------------------------------------------- small helpers

std::wstring Wide(const char* text) {
    // The length -1 makes the count include the closing zero: "abc" gives 4, and the resize below
    // cuts it to 3 characters. A failed conversion yields an empty string, which ShowDialog takes
    // as an error.
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], n);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

// Deletes a folder with everything in it; what cannot go now goes at the next start.
void DeleteTree(const std::string& folder) {
    xUtilDeleteTree(folder.c_str(), UTIL_DELTREE_REMOVE_ROOT | UTIL_DELTREE_ON_REBOOT);
}

RECT WorkArea() {
    // These values stay in place if the system call fails, so callers get a usable rectangle in
    // any case.
    RECT r = {0, 0, 640, 480};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0);
    return r;
}

// Top-left corner that centres a window of w by h in the work area of wnd's
// monitor (without a window, of the primary work area).
POINT CenterOnMonitor(HWND wnd, int w, int h) {
    RECT size = {0, 0, w, h};
    POINT pt;
    if (wnd && xUtilCenterRectOnMonitor(wnd, &pt, &size))
        return pt;
    // Reached without a window or when its monitor could not be used. Example: in a work area of
    // 1920 by 1040 at 0,0 a window of 940 by 610 goes to x = 490 and y = 215.
    RECT work = WorkArea();
    pt.x = work.left + (work.right - work.left - w) / 2;
    pt.y = work.top + (work.bottom - work.top - h) / 2;
    return pt;
}

// ---------------------------------------------------------------- interception of the page's keys

// The HTML window whose page's keys are intercepted (one per process at a time), while its
// subclass of the page is in place.
CWndHtml* g_intercepting = nullptr;

// Stores the first window of the page's class through lParam and ends the enumeration by returning
// FALSE. Without a match the caller's null stays as it is.
BOOL CALLBACK FindDocumentProc(HWND wnd, LPARAM lParam) {
    char name[64];
    if (GetClassNameA(wnd, name, sizeof name) && !strcmp(name, kDocumentClass)) {
        *reinterpret_cast<HWND*>(lParam) = wnd;
        return FALSE;
    }
    return TRUE;
}

// Process-wide class registration and the icon it was made with.
bool g_classRegistered = false;
// Kept apart from the text because a numeric id and a file path could read the same, such as icon
// 101 and a file named "101".
bool g_classIconIsId = true;
std::string g_classIcon;  // decimal id or path

// Turns an icon id or path into comparable text: no icon gives an empty string, id 101 gives
// "101", and a path is copied. The id test must come before the pointer is read as a string, since
// an id is not an address.
std::string IconTextOf(LPCSTR icon) {
    if (!icon)
        return std::string();
    if (IS_INTRESOURCE(icon))
        return std::to_string(static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(icon)));
    return icon;
}

}  // namespace

// ---------------------------------------------------------------- engine and host functions

void xHtmlEngineSet(const HtmlEngine* engine) { g_engine = engine ? engine : &kSystemEngine; }
const HtmlEngine& xHtmlEngineGet() { return *g_engine; }

// Asks for the class object without creating a control, so it is cheaper than a trial window and
// leaves nothing behind.
bool BrowserClassAvailable() {
    // The calling thread may not have OLE set up yet. S_FALSE, for a thread that already has it,
    // also counts as success and needs its own OleUninitialize, hence the test on init below.
    HRESULT init = OleInitialize(nullptr);
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(CLSID_WebBrowser, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, nullptr,
                                  IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (SUCCEEDED(hr) && factory)
        factory->Release();
    if (SUCCEEDED(init))
        OleUninitialize();
    // The factory is already released here; its pointer is only compared with null.
    return SUCCEEDED(hr) && factory;
}

// Creates the control and activates it inside wnd; null on any failure, with all partial work
// undone. The thread must have OLE initialised, which OnMsg_WM_CREATE does just before. Until the
// control exists the host is simply deleted; afterwards cleanup has to go through
// BrowserHostDestroy.
BrowserHost* BrowserHostCreate(HWND wnd) {
    auto* host = new (std::nothrow) BrowserHost(wnd);
    if (!host)
        return nullptr;
    IClassFactory* factory = nullptr;
    if (FAILED(CoGetClassObject(CLSID_WebBrowser, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, nullptr,
                                IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
        delete host;
        return nullptr;
    }
    HRESULT hr = factory->CreateInstance(nullptr, IID_IOleObject, reinterpret_cast<void**>(&host->browser));
    factory->Release();
    if (FAILED(hr) || !host->browser) {
        host->browser = nullptr;
        delete host;
        return nullptr;
    }
    RECT rc;
    GetClientRect(wnd, &rc);
    // The order matters: the control must know its site before the show verb, because activation
    // asks that site for the window and the frame. The chain stops at the first failure, and wb
    // then stays null.
    bool ok = SUCCEEDED(host->browser->SetClientSite(&host->site)) &&
              SUCCEEDED(host->browser->SetHostNames(L"My Host Name", nullptr)) &&
              SUCCEEDED(OleSetContainedObject(host->browser, TRUE)) &&
              SUCCEEDED(host->browser->DoVerb(OLEIVERB_SHOW, nullptr, &host->site, 0, wnd, &rc));
    IWebBrowser2* wb = ok ? host->WebBrowser() : nullptr;
    if (!wb) {
        BrowserHostDestroy(host);
        return nullptr;
    }
    wb->put_Left(0);
    wb->put_Top(0);
    wb->put_Width(rc.right - rc.left);
    wb->put_Height(rc.bottom - rc.top);
    wb->Release();
    return host;
}

// Counterpart of BrowserHostCreate. Closing comes first so that the control drops its site while
// the site still exists, then the reference goes, and the host that contains the site goes last. A
// null host is accepted and gives false.
bool BrowserHostDestroy(BrowserHost* host) {
    if (!host || !host->browser)
        return false;
    host->browser->Close(OLECLOSE_NOSAVE);
    host->browser->Release();
    delete host;
    return true;
}

// Starts loading and returns without waiting, so true means that the control accepted the request,
// not that the page is there. A null host or path gives false, which sends Show to its fallbacks.
bool BrowserHostNavigate(BrowserHost* host, const char* path) {
    IWebBrowser2* wb = host ? host->WebBrowser() : nullptr;
    if (!wb || !path)
        return false;
    VARIANT url, empty;
    VariantInit(&url);
    VariantInit(&empty);
    url.vt = VT_BSTR;
    url.bstrVal = SysAllocString(Wide(path).c_str());
    HRESULT hr = url.bstrVal ? wb->Navigate2(&url, &empty, &empty, &empty, &empty) : E_OUTOFMEMORY;
    // Also frees the string allocated above, as the variant owns it.
    VariantClear(&url);
    wb->Release();
    return SUCCEEDED(hr);
}

void BrowserHostResize(BrowserHost* host, int width, int height) {
    IWebBrowser2* wb = host ? host->WebBrowser() : nullptr;
    if (!wb)
        return;
    wb->put_Left(0);
    wb->put_Top(0);
    wb->put_Width(width);
    wb->put_Height(height);
    wb->Release();
}

// Runs one command code on the control and tells whether the code is known, not whether the
// command worked. Simple browser calls come first, then the table of standard commands, and
// whatever is left is tried as a zoom code.
bool BrowserHostCommand(BrowserHost* host, int code) {
    static const struct { int code; OLECMDID id; } kExec[] = {
        {15, OLECMDID_PRINT}, {16, OLECMDID_PRINTPREVIEW}, {17, OLECMDID_PAGESETUP}, {21, OLECMDID_COPY},
        {22, OLECMDID_PASTE}, {26, OLECMDID_SELECTALL},    {41, OLECMDID_FIND}};
    static const wchar_t* const kBars[] = {
        L"{30D02401-6A81-11D0-8274-00C04FD5AE38}", L"{EFA24E61-B078-11D0-89E4-00C04FC9E26E}",
        L"{EFA24E62-B078-11D0-89E4-00C04FC9E26E}", L"{EFA24E63-B078-11D0-89E4-00C04FC9E26E}"};
    IWebBrowser2* wb = host ? host->WebBrowser() : nullptr;
    if (!wb)
        return false;
    bool known = true;
    switch (code) {
    case 0: wb->GoBack(); break;
    case 1: wb->GoForward(); break;
    case 2: wb->GoHome(); break;
    case 3: wb->GoSearch(); break;
    case 31: wb->Refresh(); break;
    case 32: wb->Stop(); break;
    case 100: case 101: case 102: case 103: {
        VARIANT clsid, show, size;
        VariantInit(&clsid);
        VariantInit(&show);
        VariantInit(&size);
        clsid.vt = VT_BSTR;
        // Codes 100 to 103 select entries 0 to 3, so the case labels and the length of kBars must
        // be changed together.
        clsid.bstrVal = SysAllocString(kBars[code - 100]);
        show.vt = VT_BOOL;
        show.boolVal = VARIANT_TRUE;
        wb->ShowBrowserBar(&clsid, &show, &size);
        VariantClear(&clsid);
        break;
    }
    default: {
        known = false;
        for (const auto& e : kExec)
            if (e.code == code) {
                wb->ExecWB(e.id, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, nullptr);
                known = true;
            }
        if (known)
            break;
        // Two zooms share this path: codes from 1010 on set the optical zoom in percent, lower
        // ones the text size in steps from 0 to 4.
        OLECMDID id = code >= 1010 ? OLECMDID_OPTICAL_ZOOM : OLECMDID_ZOOM;
        VARIANT in, out;
        VariantInit(&in);
        VariantInit(&out);
        int current = 0;
        // Only the relative steps need the present value. The type is checked because lVal means
        // something only in a VT_I4 variant.
        if ((code == 1006 || code == 1007 || code == 1010 || code == 1011) &&
            SUCCEEDED(wb->ExecWB(id, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, &out)) && out.vt == VT_I4)
            current = out.lVal;
        int next;
        // False means that the code is no zoom code either; nothing is sent and known stays false.
        if (xHtmlZoomValue(code, current, next)) {
            in.vt = VT_I4;
            in.lVal = next;
            wb->ExecWB(id, OLECMDEXECOPT_DONTPROMPTUSER, &in, nullptr);
            known = true;
        }
        VariantClear(&out);
    }
    }
    wb->Release();
    return known;
}

// Finds the window in which the browser draws the page. It lies several levels below wnd, which
// works because EnumChildWindows also visits the children of children. Null if there is no page
// window yet.
HWND FindDocumentWindow(HWND wnd) {
    HWND found = nullptr;
    if (wnd)
        EnumChildWindows(wnd, FindDocumentProc, reinterpret_cast<LPARAM>(&found));
    return found;
}

// ---------------------------------------------------------------- pure rules

int xHtmlKeyCommand(UINT vk, bool control, bool shift) {
    if (!control)
        return -1;
    bool zero = vk == '0' || vk == VK_NUMPAD0;
    bool plus = vk == VK_ADD || vk == VK_OEM_PLUS;
    bool minus = vk == VK_SUBTRACT || vk == VK_OEM_MINUS;
    if (shift) {
        if (vk == 'P') return 15;
        if (zero) return 1008;
        // The digits map to the five text sizes: '3' gives 1003, which xHtmlZoomValue turns into
        // step 2.
        if (vk >= '1' && vk <= '5') return 1001 + static_cast<int>(vk - '1');
        if (vk >= VK_NUMPAD1 && vk <= VK_NUMPAD5) return 1001 + static_cast<int>(vk - VK_NUMPAD1);
        if (plus) return 1006;
        if (minus) return 1007;
    }
    switch (vk) {
    case 'A': return 26;
    case 'C': return 21;
    case 'F': return 41;
    case 'P': return 16;
    case 'S': return 17;
    }
    if (zero) return 1012;
    if (plus) return 1010;
    if (minus) return 1011;
    return -1;
}

// Compares for equality, so Ctrl together with Shift or a mouse button does not zoom. Only the
// sign of delta counts: one message is one step, however far the wheel turned.
int xHtmlWheelCommand(WORD keys, int delta) {
    if (keys != MK_CONTROL || delta == 0)
        return -1;
    return delta > 0 ? 1010 : 1011;
}

// Works out the value to set from a zoom code and the present value; false for other codes, with
// next left untouched. Text size stays within 0 to 4, optical zoom within 10 to 1000 percent. From
// 100, code 1010 gives 110 and 1011 gives 90; 1012 returns to 100.
bool xHtmlZoomValue(int code, int current, int& next) {
    switch (code) {
    case 1001: case 1002: case 1003: case 1004: case 1005: next = code - 1001; return true;
    case 1008: next = 2; return true;
    case 1006: next = std::min(current + 1, 4); return true;
    case 1007: next = std::max(current - 1, 0); return true;
    // The bound is tested before adding, so a huge present value cannot overflow.
    case 1010: next = current < 1000 ? std::min(current + 10, 1000) : 1000; return true;
    case 1011: next = current > 10 ? std::max(current - 10, 10) : 10; return true;
    case 1012: next = 100; return true;
    }
    return false;
}

// Reads the window size from the style of an html tag, and leaves width and height alone when it
// fails; Show counts on that. For style="width:400px;height:300px;padding:10px;margin:5px" the
// width is 400 + 20 + 5 = 425 and the height 300 + 20 + 10 = 330.
bool xHtmlPageSizeFromLine(const char* line, int& width, int& height) {
    const char* html = line ? strstr(line, "<html ") : nullptr;
    const char* style = html ? strstr(html, "style=\"") : nullptr;
    if (!style)
        return false;
    const char* rest = style + 7;
    auto value = [rest](const char* name) {
        const char* p = strstr(rest, name);
        if (!p)
            return 0;
        p += strlen(name);
        while (*p == ' ')
            ++p;
        // A missing name or a value without digits counts as 0. The limit in the loop stops after
        // six significant digits, so the number cannot overflow.
        int v = 0;
        while (isdigit(static_cast<unsigned char>(*p)) && v < 100000)
            v = v * 10 + (*p++ - '0');
        return v;
    };
    int w = value("width:"), h = value("height:"), padding = value("padding:"), margin = value("margin:");
    // Padding and margin may be absent, but without both a width and a height there is no usable
    // size.
    if (w <= 0 || h <= 0)
        return false;
    width = w + 2 * padding + margin;
    height = h + 2 * padding + 2 * margin;
    return true;
}

// Searches the file for the html tag with a style and stops at the first one, even if that has no
// usable size. Lines are read in pieces of at most 511 characters, so the tag and its style must
// stand in the same piece.
bool xHtmlPageSize(const char* file, int& width, int& height) {
    FILE* f = file ? fopen(file, "r") : nullptr;
    if (!f)
        return false;
    char line[512];
    bool found = false;
    while (fgets(line, sizeof line, f)) {
        line[strcspn(line, "\r\n")] = 0;
        const char* html = strstr(line, "<html ");
        if (html && strstr(html, "style=\"")) {
            found = xHtmlPageSizeFromLine(line, width, height);
            break;
        }
    }
    fclose(f);
    return found;
}

// Takes the work area less a small edge and gives up about three quarters of what exceeds 620 by
// 470, so the window grows only slowly with the screen. Example: 1920 by 1040 gives 1900 and 1030,
// then 1900 - 3 * 320 = 940 and 1030 - 3 * 140 = 610.
void xHtmlDefaultSize(int workWidth, int workHeight, int& width, int& height) {
    width = workWidth - 20;
    height = workHeight - 10;
    if (width > 620)
        width -= 3 * ((width - 620) / 4);
    if (height > 470)
        height -= 3 * ((height - 470) / 4);
}

// A coordinate of 0 is left out, which leaves that direction to the dialog. The point 40,0 gives
// "help:0;resizable:1;dialogLeft:40".
std::string xHtmlDialogOptions(const POINT* pt) {
    std::string options = "help:0;resizable:1";
    if (pt && pt->x != 0)
        options += ";dialogLeft:" + std::to_string(pt->x);
    if (pt && pt->y != 0)
        options += ";dialogTop:" + std::to_string(pt->y);
    return options;
}

// Works in three passes: tags become breaks and runs of blanks shrink, then entities are decoded,
// then the lines are trimmed. Decoding after the tags are gone keeps an encoded "&lt;b&gt;" as
// visible text. Example: "<p>a  b</p><li>c" gives "a b", an empty line and "- c".
std::string xHtmlPlainText(const std::string& html) {
    // blocks stand apart from what is around them; rows and items start a line
    static const char* const kBlocks[] = {"p",     "div", "h1", "h2", "h3",         "h4",  "h5",
                                          "h6",    "ul",  "ol", "dl", "blockquote", "pre", "hr",
                                          "table", "center", "form"};
    static const char* const kLines[] = {"br", "tr", "li", "dt", "dd", "caption", "body"};
    static const char* const kHidden[] = {"head", "style", "script", "title"};
    std::string text;
    std::string hidden;  // the element whose content is skipped
    bool pre = false;
    size_t i = 0;
    while (i < html.size()) {
        char c = html[i];
        if (c == '<') {
            // Comments come before the tag test because they may contain '>'. An unfinished
            // comment swallows the rest of the page.
            if (html.compare(i, 4, "<!--") == 0) {
                size_t end = html.find("-->", i + 4);
                i = end == std::string::npos ? html.size() : end + 3;
                continue;
            }
            // A '<' without a closing '>' ends the scan, and the text from there on is dropped.
            size_t end = html.find('>', i + 1);
            if (end == std::string::npos)
                break;
            std::string tag = html.substr(i + 1, end - i - 1);
            i = end + 1;
            // The name is the tag without a leading slash, attributes or trailing slash, in lower
            // case: "BR/" and "br class=x" both give "br".
            bool closing = !tag.empty() && tag[0] == '/';
            size_t b = closing ? 1 : 0;
            size_t e = tag.find_first_of(" \t\r\n/", b);
            std::string name = tag.substr(b, e == std::string::npos ? std::string::npos : e - b);
            for (auto& ch : name)
                ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
            // Inside a hidden element only its own closing tag counts, so a title or style within
            // head cannot end the skipping early.
            if (!hidden.empty()) {
                if (closing && name == hidden)
                    hidden.clear();
                continue;
            }
            if (!closing && std::find_if(std::begin(kHidden), std::end(kHidden),
                                         [&name](const char* h) { return name == h; }) != std::end(kHidden)) {
                hidden = name;
                continue;
            }
            // Between pre tags blanks and line feeds are kept as they stand, until the final
            // trimming of the lines.
            if (name == "pre")
                pre = !closing;
            auto in = [&name](const char* const* list, size_t n) {
                return std::find_if(list, list + n, [&name](const char* t) { return name == t; }) != list + n;
            };
            // A closing tag breaks the text only for blocks, so the end of a row or list item adds
            // nothing; the next one brings its own break. Surplus empty lines from adjoining
            // blocks are removed at the end.
            const char* brk = "";
            if (closing)
                brk = in(kBlocks, sizeof kBlocks / sizeof *kBlocks) ? "\n\n" : "";
            else if (name == "td" || name == "th")
                brk = "\t";
            else if (name == "li")
                brk = "\n- ";
            else if (in(kBlocks, sizeof kBlocks / sizeof *kBlocks))
                brk = "\n\n";
            else if (in(kLines, sizeof kLines / sizeof *kLines))
                brk = "\n";
            // inline elements keep the blank between the words around them
            if (*brk && !pre)
                while (!text.empty() && text.back() == ' ')
                    text.pop_back();
            text += brk;
            continue;
        }
        ++i;
        if (!hidden.empty())
            continue;
        if (!pre && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            // Adds one blank for a whole run, and none at the start or after a break, where it
            // would only indent the next word.
            if (!text.empty() && text.back() != ' ' && text.back() != '\n' && text.back() != '\t')
                text += ' ';
            continue;
        }
        // Reached with a carriage return only inside pre; dropping it leaves '\n' as the single
        // line end for the splitting below.
        if (c != '\r')
            text += c;
    }
    // entities, then tidy lines: no blanks at the ends, at most one empty line in a row
    std::string decoded;
    // &nbsp; is turned into an ordinary blank here, before the general decoding, so that the
    // trimming below also catches it.
    for (size_t p = 0; p < text.size();) {
        if (text.compare(p, 6, "&nbsp;") == 0) {
            decoded += ' ';
            p += 6;
        } else {
            decoded += text[p++];
        }
    }
    // Decoding can bring in line feeds of its own, so the text is split into lines only
    // afterwards.
    decoded = xUtilXmlDecode(decoded);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= decoded.size()) {
        size_t nl = decoded.find('\n', start);
        std::string line = decoded.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        size_t b = line.find_first_not_of(" \t");
        size_t e = line.find_last_not_of(" \t");
        line = b == std::string::npos ? std::string() : line.substr(b, e - b + 1);
        // Skips an empty line at the start or after another empty one.
        if (!(line.empty() && (lines.empty() || lines.back().empty())))
            lines.push_back(line);
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    std::string out;
    // A multi-line edit control needs "\r\n" to break a line; there is none after the last.
    for (size_t n = 0; n < lines.size(); ++n)
        out += (n ? "\r\n" : "") + lines[n];
    return out;
}

// ---------------------------------------------------------------- the window

CWndHtml::CWndHtml() {
    // The library stays loaded for the life of the object because m_dialog points into it. A
    // failed load gives a null module, which the system engine answers with a null function.
    m_mshtml = LoadLibraryA("MSHTML.DLL");
    m_dialog = g_engine->DialogFunction(m_mshtml);
}

CWndHtml::~CWndHtml() {
    // The window goes first: its WM_DESTROY handler still needs the members, closes the browser
    // before its library is freed, and deletes the temporary folder. The folder test below covers
    // an object whose window is already gone.
    if (m_wnd)
        DestroyWindow(m_wnd);
    if (g_intercepting == this)
        InterceptionEnd();
    if (m_mshtml)
        FreeLibrary(m_mshtml);
    if (!m_tempFolder.empty())
        DeleteTree(m_tempFolder);
    if (m_plainBrush)
        DeleteObject(m_plainBrush);
}

// Tells whether a page could be shown without the control. A missing control is only traced and
// does not change the result, which rests on the dialog function or the engine's plain text view.
bool CWndHtml::CheckAPI() {
    if (!g_engine->ClassAvailable())
        XTRACE("CWndHtml::CheckAPI", "Could not get WebBrowser class object");
    if (m_dialog)
        return true;
    XTRACE("CWndHtml::CheckAPI", "Could not get address of ShowHTMLDialogEx");
    return g_engine->plainView;
}

// A path is copied, as the caller's string may not last, and m_icon points into that copy. An id
// is kept as it is and clears the old path. Takes effect when the window is next created.
void CWndHtml::SetIcon(LPCSTR icon) {
    if (icon && !IS_INTRESOURCE(icon)) {
        m_iconPath = icon;
        m_icon = m_iconPath.c_str();
    } else {
        m_iconPath.clear();
        m_icon = icon;
    }
}

void CWndHtml::SetTitle(const char* title) { m_title = title ? title : ""; }

std::string CWndHtml::IconText() const { return IconTextOf(m_icon); }

// Tells whether the window class already carries this object's icon. No icon counts as an id with
// empty text. Paths are compared without regard to case, like file names.
bool CWndHtml::IconIsClassIcon() const {
    bool isId = !m_icon || IS_INTRESOURCE(m_icon);
    if (isId != g_classIconIsId)
        return false;
    return isId ? IconText() == g_classIcon : lstrcmpiA(IconText().c_str(), g_classIcon.c_str()) == 0;
}

// Registers the class that all these windows share, with the icon of the first one. The icon is
// recorded only on success; after a failure g_classRegistered stays false and the next CreateWnd
// tries again.
bool CWndHtml::CreateWndClassHTML(HINSTANCE instance, LPCSTR icon) {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.hInstance = instance;
    if (icon && IS_INTRESOURCE(icon))
        wc.hIcon = LoadIconA(instance, icon);
    else if (icon)
        wc.hIcon = static_cast<HICON>(LoadImageA(nullptr, icon, IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
    wc.hbrBackground = CreateSolidBrush(RGB(204, 204, 204));
    wc.lpszClassName = kClassName;
    g_classRegistered = CWndBase::RegisterClass(wc);
    if (!g_classRegistered) {
        XTRACE("CWndHtml::CreateWndClassHTML", "Could not create atomWndClassHTML!");
        return false;
    }
    g_classIconIsId = !icon || IS_INTRESOURCE(icon);
    g_classIcon = IconTextOf(icon);
    return true;
}

// Creates and shows the empty window; false if there already is one. The browser host comes into
// being during the call, in the WM_CREATE handler, and may be missing even when this succeeds.
bool CWndHtml::CreateWnd(HWND owner, int x, int y, int width, int height) {
    if (m_wnd)
        return false;
    // The module is the one set on the object, else that of the owner's window, else the program
    // itself. It decides where an icon id is looked up.
    HINSTANCE instance = m_instance;
    if (!instance && owner)
        instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE));
    if (!instance)
        instance = GetModuleHandleA(nullptr);
    if (!g_classRegistered && !CreateWndClassHTML(instance, m_icon))
        return false;
    // The parent is null, so the window stands on its own in front of or behind the owner; the
    // owner only goes to m_register below.
    HWND wnd = Create(WS_EX_CONTROLPARENT, kClassName, m_title.empty() ? "Help" : m_title.c_str(),
                      WS_VISIBLE | WS_OVERLAPPEDWINDOW, x, y, width, height, nullptr, nullptr, instance);
    if (!wnd) {
        XTRACE("CWndHtml::CreateWnd", "Could not create help window!");
        return false;
    }
    // The class icon belongs to the first window, so one with a different icon needs its own,
    // loaded in both sizes.
    if (m_icon && !IconIsClassIcon()) {
        int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
        int sx = GetSystemMetrics(SM_CXSMICON), sy = GetSystemMetrics(SM_CYSMICON);
        bool id = IS_INTRESOURCE(m_icon);
        // A shared resource icon belongs to the system and must not be destroyed. One loaded from
        // a file belongs to this object, hence only those are stored for OnNcDestroy.
        UINT flags = id ? LR_SHARED : LR_LOADFROMFILE;
        HINSTANCE from = id ? instance : nullptr;
        HICON big = static_cast<HICON>(LoadImageA(from, m_icon, IMAGE_ICON, cx, cy, flags));
        HICON small = static_cast<HICON>(LoadImageA(from, m_icon, IMAGE_ICON, sx, sy, flags));
        if (big)
            SendMessageA(wnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
        if (small)
            SendMessageA(wnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
        if (!id) {
            m_bigIcon = big;
            m_smallIcon = small;
        }
    }
    if (m_wnd && m_register)
        m_register(m_wnd, 1, owner);
    return m_wnd != nullptr;
}

// Makes the window answerable for the folder of the page it now shows and deletes the previous
// one. The same folder again, in whatever case, is kept, since the new page lies in it.
void CWndHtml::TakeTempFolder(const char* tempFolder) {
    std::string next = tempFolder ? tempFolder : "";
    if (!m_tempFolder.empty() && lstrcmpiA(m_tempFolder.c_str(), next.c_str()) != 0)
        DeleteTree(m_tempFolder);
    m_tempFolder = next;
}

// Shows a file in the new or existing window. Size -1 by -1 means the size given in the page, or
// else that of the owner's frame. pt is used only by the dialog. On success through the window,
// the temporary folder passes to this object; on false it stays with the caller.
bool CWndHtml::Show(HWND owner, const char* file, const char* tempFolder, const POINT* pt, int width,
                    int height, bool sizeIsClient, bool snap) {
    HWND frame = owner ? CSnapWindow::FrameWindow(owner) : nullptr;
    RECT fr = {0, 0, 0, 0};
    if (frame)
        GetWindowRect(frame, &fr);
    int w = width, h = height;
    if (w == -1 && h == -1) {
        // The page's style describes its content, so the window's borders have to be added later.
        if (xHtmlPageSize(file, w, h)) {
            sizeIsClient = true;
        } else if (frame) {
            w = fr.right - fr.left;
            h = fr.bottom - fr.top;
        }
    }
    bool isNew = m_wnd == nullptr;
    if (isNew) {
        // Without a usable size a new window gets the default size and is centred; with one,
        // Windows chooses the place.
        bool usable = w > 0 && w != CW_USEDEFAULT && h > 0;
        if (!usable) {
            RECT work = WorkArea();
            xHtmlDefaultSize(work.right - work.left, work.bottom - work.top, w, h);
        }
        bool created;
        if (snap) {
            // A snapped window is created with default values because its size and place are set
            // further down, next to the frame.
            created = CreateWnd(owner, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
        } else if (usable) {
            created = CreateWnd(owner, CW_USEDEFAULT, CW_USEDEFAULT, w, h);
        } else {
            POINT at = CenterOnMonitor(owner, w, h);
            created = CreateWnd(owner, at.x, at.y, w, h);
        }
        if (!created)
            return ShowDialog(owner, file, tempFolder, pt);
    }
    // The order of fallbacks: the modal dialog if the system has one, then plain text inside this
    // window. An engine without the plain view goes to ShowDialog too, which then reports the
    // failure.
    if (!m_host || !g_engine->HostNavigate(m_host, file)) {
        if (m_dialog || !g_engine->plainView)
            return ShowDialog(owner, file, tempFolder, pt);
        if (!ShowPlain(file))
            return false;
    }
    RECT wr, cr;
    GetWindowRect(m_wnd, &wr);
    GetClientRect(m_wnd, &cr);
    // Adds the borders as measured on the real window. With a window of 616 by 439 and a client
    // area of 600 by 400, a page of 425 by 330 needs 441 by 369.
    if (sizeIsClient) {
        w += (wr.right - wr.left) - (cr.right - cr.left);
        h += (wr.bottom - wr.top) - (cr.bottom - cr.top);
    }
    if (!snap)
        BringWindowToTop(m_wnd);
    else if (frame)
        h = std::min(h, static_cast<int>(fr.bottom - fr.top));
    bool changed = true;
    // An open window only grows: it keeps what the user has made larger, and w or h below the
    // present size, -1 included, changes nothing.
    if (!isNew) {
        int cw = wr.right - wr.left, ch = wr.bottom - wr.top;
        changed = w > cw || h > ch;
        w = std::max(w, cw);
        h = std::max(h, ch);
    }
    if (snap) {
        // A new window is hidden while it is sized and snapped, so it does not jump across the
        // screen; ShowWindow below brings it back.
        if (changed)
            SetWindowPos(m_wnd, nullptr, 0, 0, w, h,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | (isNew ? SWP_HIDEWINDOW : 0));
        if (m_snap && frame && (isNew || m_snap->IsSnappedTo(nullptr)) && m_snap->SnapTo(m_wnd, frame, 1, isNew))
            m_snap->SetSnapped(true);
    } else if (sizeIsClient) {
        SetWindowPos(m_wnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (isNew)
        ShowWindow(m_wnd, SW_SHOW);
    else if (IsIconic(m_wnd))
        ShowWindow(m_wnd, SW_RESTORE);
    // Comes last so that the old page's files are deleted only once the window has been sent to
    // the new page.
    TakeTempFolder(tempFolder);
    return true;
}

// Fills the window with the page's text. The file is read completely first, so an unreadable one
// leaves the text shown so far in place. The edit control is created once and reused for later
// pages.
bool CWndHtml::ShowPlain(const char* file) {
    std::string page;
    if (FILE* f = file ? fopen(file, "rb") : nullptr) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            page.append(buf, n);
        fclose(f);
    } else {
        XTRACE("CWndHtml::Show", "Could not read '%s'", file ? file : "");
        return false;
    }
    if (!m_plain) {
        RECT rc;
        GetClientRect(m_wnd, &rc);
        m_plain = CreateWindowExA(0, "EDIT", "",
                                  WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                                  0, 0, rc.right, rc.bottom, m_wnd,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPlainViewId)),
                                  reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(m_wnd, GWLP_HINSTANCE)), nullptr);
        if (!m_plain) {
            XTRACE("CWndHtml::Show", "Could not create the text view");
            return false;
        }
        SendMessageA(m_plain, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        SendMessageA(m_plain, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(8, 8));
    }
    SetWindowTextA(m_plain, xHtmlPlainText(page).c_str());
    return true;
}

// Shows the page in the system's modal dialog and returns when the user has closed it. Every early
// return leaves the temporary folder to the caller.
bool CWndHtml::ShowDialog(HWND owner, const char* file, const char* tempFolder, const POINT* pt) {
    if (!m_dialog) {
        XTRACE("CWndHtml::Show", "Fct ShowHTMLDialog not available");
        return false;
    }
    std::wstring wide = file ? Wide(file) : std::wstring();
    if (wide.empty()) {
        XTRACE("CWndHtml::Show", "Could not convert '%s' from Ansi to Unicode", file ? file : "");
        return false;
    }
    typedef HRESULT(WINAPI * CreateMonikerFn)(IMoniker*, LPCWSTR, IMoniker**);
    HMODULE urlmon = LoadLibraryA("urlmon.dll");
    auto create = urlmon ? reinterpret_cast<CreateMonikerFn>(
                               reinterpret_cast<void*>(GetProcAddress(urlmon, "CreateURLMoniker")))
                         : nullptr;
    IMoniker* moniker = nullptr;
    if (!create || FAILED(create(nullptr, wide.c_str(), &moniker)) || !moniker) {
        XTRACE("CWndHtml::Show", "Could not create URL moniker for '%s'", file);
        if (urlmon)
            FreeLibrary(urlmon);
        return false;
    }
    // The dialog takes a writable string, hence the local copy. It is not empty, as the options
    // have a fixed beginning, so &options[0] is valid.
    std::wstring options = Wide(xHtmlDialogOptions(pt).c_str());
    HWND frame = owner ? CSnapWindow::FrameWindow(owner) : nullptr;
    // The owner may be a child window, so the frame above it is disabled by hand to keep the user
    // out of it. It is enabled again before the result is looked at, or a failure would leave it
    // dead.
    if (frame)
        EnableWindow(frame, FALSE);
    HRESULT hr = m_dialog(owner, moniker, HTMLDLG_MODAL | HTMLDLG_VERIFY, nullptr, &options[0], nullptr);
    if (frame)
        EnableWindow(frame, TRUE);
    // The moniker's code lives in urlmon.dll, so it must be released before the library.
    moniker->Release();
    FreeLibrary(urlmon);
    if (hr != S_OK) {
        XTRACE("CWndHtml::Show", "hRes= %i", static_cast<int>(hr));
        return false;
    }
    // the modal dialog is closed: nobody needs the page any more
    if (tempFolder && *tempFolder)
        DeleteTree(tempFolder);
    return true;
}

// Routes the messages to their handlers; what is not listed gets default handling. A key pressed
// in the frame itself is dropped, since the shortcuts work through the page's window.
LRESULT CWndHtml::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND wnd = Hwnd();
    switch (msg) {
    case WM_NCCREATE: return OnMsg_WM_NCCREATE(wnd, wParam, lParam);
    case WM_CREATE: return OnMsg_WM_CREATE(wnd);
    case WM_SIZE: return OnMsg_WM_SIZE(wnd, LOWORD(lParam), HIWORD(lParam));
    case WM_ERASEBKGND: return OnMsg_WM_ERASEBKGND(wnd, wParam, lParam);
    case WM_DESTROY: return OnMsg_WM_DESTROY(wnd);
    case WM_PARENTNOTIFY: return OnMsg_WM_PARENTNOTIFY(wnd, wParam);
    case WM_MOVING:
    case WM_ENTERSIZEMOVE:
    case WM_EXITSIZEMOVE: return OnMsg_WM_MOVING(wnd);
    case WM_CTLCOLORSTATIC: return OnMsg_WM_CTLCOLORSTATIC(wnd, wParam, lParam);
    case WM_KEYDOWN: return 0;
    default: return DefProc(msg, wParam, lParam);
    }
}

LRESULT CWndHtml::OnMsg_WM_NCCREATE(HWND wnd, WPARAM wParam, LPARAM lParam) {
    // Set at the first of these messages and not after Create returns, because WM_CREATE and
    // WM_SIZE arrive while CreateWnd is still inside that call.
    m_wnd = wnd;
    return DefProc(WM_NCCREATE, wParam, lParam);
}

// OLE has to be ready before the control is created. The result is 0 even without a host, as -1
// would destroy the window that the plain text view may still need.
LRESULT CWndHtml::OnMsg_WM_CREATE(HWND wnd) {
    HRESULT hr = OleInitialize(nullptr);
    // Remembers that this window owes an OleUninitialize on the same thread, and only if the call
    // succeeded.
    m_oleInitialised = SUCCEEDED(hr);
    m_host = g_engine->HostCreate(wnd);
    return 0;
}

LRESULT CWndHtml::OnMsg_WM_SIZE(HWND wnd, int width, int height) {
    if (m_host)
        g_engine->HostResize(m_host, width, height);
    if (m_plain)
        MoveWindow(m_plain, 0, 0, width, height, TRUE);
    return 0;
}

LRESULT CWndHtml::OnMsg_WM_ERASEBKGND(HWND wnd, WPARAM wParam, LPARAM lParam) {
    // The browser or the text view covers the whole client area, so erasing behind it would only
    // flicker.
    if (m_host || m_plain)
        return 1;
    return DefWindowProcA(wnd, WM_ERASEBKGND, wParam, lParam);
}

// Takes down in reverse what the window built up: the key subclass, then the host, the temporary
// folder once the browser has closed the page, and OLE last, because closing the control still
// needs it. Afterwards the object can create a new window.
LRESULT CWndHtml::OnMsg_WM_DESTROY(HWND wnd) {
    if (g_intercepting == this)
        InterceptionEnd();
    if (m_host) {
        g_engine->HostDestroy(m_host);
        m_host = nullptr;
    }
    if (m_unregister)
        m_unregister(wnd);
    m_wnd = nullptr;
    // Only the handle is cleared; Windows destroys the edit control together with its parent.
    m_plain = nullptr;
    if (!m_tempFolder.empty()) {
        DeleteTree(m_tempFolder);
        m_tempFolder.clear();
    }
    if (m_oleInitialised) {
        OleUninitialize();
        m_oleInitialised = false;
    }
    return DefWindowProcA(wnd, WM_DESTROY, 0, 0);
}

// Only icons loaded from a file are stored here. They are destroyed after the window, which may
// use them until its end.
void CWndHtml::OnNcDestroy() {
    if (m_bigIcon)
        DestroyIcon(m_bigIcon);
    if (m_smallIcon)
        DestroyIcon(m_smallIcon);
    m_bigIcon = m_smallIcon = nullptr;
}

// Windows sends this when a child is created or destroyed or clicked. A click puts the subclass on
// the page's window if none is in place. Creation and destruction end with it removed, as the
// browser may be replacing that window, and a later click finds the new one.
LRESULT CWndHtml::OnMsg_WM_PARENTNOTIFY(HWND wnd, WPARAM wParam) {
    if (!g_intercepting || !g_intercepting->m_documentHook.Hwnd()) {
        if (HWND doc = FindDocumentWindow(wnd))
            InterceptionStart(doc);
    }
    if (LOWORD(wParam) == WM_CREATE || LOWORD(wParam) == WM_DESTROY)
        InterceptionEnd();
    return 0;
}

// ---------------------------------------------------------------- interception of the page's keys

void CWndHtml::InterceptionStart(HWND doc) {
    // Only one window holds the interception, so another one gives up its subclass first.
    if (g_intercepting && g_intercepting != this)
        g_intercepting->m_documentHook.Detach();
    // Attaching to the same window twice is avoided; a different page window takes the place of
    // the old one.
    if (m_documentHook.Hwnd() != doc) {
        m_documentHook.Detach();
        m_documentHook.Attach(doc);
    }
    g_intercepting = this;
}

// The page gets its own procedure back (the subclass leaves the chain wherever it is).
void CWndHtml::InterceptionEnd() {
    if (!g_intercepting)
        return;
    g_intercepting->m_documentHook.Detach();
    g_intercepting = nullptr;
}

// Sees the messages of the page's window before the page does. Shortcuts are run on the host, and
// the message goes on to the page in any case.
LRESULT CWndHtml::DocumentKeyProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    int code = -1;
    // Bit 30 is set when the key was already down, so holding a key runs its command only once.
    if (msg == WM_KEYDOWN && !(lParam & (1 << 30)))
        code = xHtmlKeyCommand(static_cast<UINT>(wParam), (GetKeyState(VK_CONTROL) & 0x8000) != 0,
                               (GetKeyState(VK_SHIFT) & 0x8000) != 0);
    else if (msg == WM_MOUSEWHEEL && GetSystemMetrics(SM_MOUSEWHEELPRESENT))
        code = xHtmlWheelCommand(LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam));
    if (code >= 0 && m_host)
        g_engine->HostCommand(m_host, code);
    return m_documentHook.Default(msg, wParam, lParam);
}

// Tells the snapping logic that the user is moving this window, at the start, during and at the
// end of the move.
LRESULT CWndHtml::OnMsg_WM_MOVING(HWND wnd) {
    if (m_snap)
        m_snap->OnOwnMove(wnd);
    return 0;
}

// A read-only edit control asks for its colours with this message, so without an answer it would
// look grey like a label. Other controls get the default.
LRESULT CWndHtml::OnMsg_WM_CTLCOLORSTATIC(HWND wnd, WPARAM wParam, LPARAM lParam) {
    if (reinterpret_cast<HWND>(lParam) != m_plain || !m_plain)
        return DefWindowProcA(wnd, WM_CTLCOLORSTATIC, wParam, lParam);
    // Created on first use and kept for later calls: the control goes on painting with the
    // returned brush, so it may not be deleted here but only in the destructor.
    if (!m_plainBrush)
        m_plainBrush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    HDC dc = reinterpret_cast<HDC>(wParam);
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    return reinterpret_cast<LRESULT>(m_plainBrush);
}

}  // namespace NsUtilCpp
