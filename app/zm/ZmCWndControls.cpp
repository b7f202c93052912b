// Frame controls: the program's tree, the HTML view, tray window procedures, the
// device tree's key filter and the protocol flags of a device.
#include "app/zm/ZmCWndControls.h"

#include "app/common/skyradll.h"
#include "util/utrace.h"

// Supplies window pieces that CWndZm and its dialogs can build on: a tree that asks its parent for
// sorting, an HTML view, a key filter and a mask conversion. The HTML view borrows its functions
// from a DLL at run time, so the constructor, the display methods and the destructor all hang on
// m_view and m_holdsDll. The tree and the filter work through window messages, and the mask
// conversion keeps no state.
UTIL_TRACE_MODULE("ZmCWndControls.cpp", "Skyra")

// ---------------------------------------------------------------- CZmTreeview

CZmTreeview::CZmTreeview(DWORD style, HWND hParent, HINSTANCE hInst, int id, PFNTVITEMCOMPARE defaultCompare)
    : CTreeview(style, hParent, hInst, id, defaultCompare)
{
}

CZmTreeview::~CZmTreeview() = default;

// The request is posted, so the parent sorts after this insertion has returned and not in the
// middle of it.
HTREEITEM CZmTreeview::InsertPath(const char* path, int image, int selectedImage)
{
    HTREEITEM hItem = CTreeview::InsertPath(path, image, selectedImage);
    if (hItem)
        PostMessageA(GetParent(m_hWnd), WM_APP_SORTTREEVIEW, 0, reinterpret_cast<LPARAM>(hItem));
    return hItem;
}

// ---------------------------------------------------------------- CHTMLView

CHTMLView::CHTMLView(HWND hParent, HINSTANCE hInst, int id) : CControl(hInst)
{
    HMODULE dll = xSkyraDllAcquire();
    if (!dll) {
        XTRACE("CHTMLView::CHTMLView", "The skyra.dll isn't present on the system!");
        return;
    }
    m_holdsDll = true;
    auto create = reinterpret_cast<CreateFn>(reinterpret_cast<void*>(GetProcAddress(dll, "HTMLViewCreate")));
    m_destroy = reinterpret_cast<DestroyFn>(reinterpret_cast<void*>(GetProcAddress(dll, "HTMLViewDestroy")));
    m_getWnd = reinterpret_cast<GetWndFn>(reinterpret_cast<void*>(GetProcAddress(dll, "HTMLViewGetWndHwnd")));
    m_displayString =
        reinterpret_cast<DisplayFn>(reinterpret_cast<void*>(GetProcAddress(dll, "HTMLViewDisplayHTMLString")));
    m_displayPage = reinterpret_cast<DisplayFn>(reinterpret_cast<void*>(GetProcAddress(dll, "HTMLViewDisplayHTMLPage")));
    // All the exports are required together: the later methods test just m_view before they call
    // through these pointers.
    if (!create || !m_destroy || !m_getWnd || !m_displayString || !m_displayPage) {
        XTRACE("CHTMLView::CHTMLView", "Failed to get one of the functions pointer in skyra.dll!");
    } else {
        m_hWnd = CreateWindowExA(WS_EX_CLIENTEDGE, "Static", "",
                                 WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL |
                                     SS_REALSIZEIMAGE,
                                 0, 0, 0, 0, hParent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), hInst, nullptr);
        if (!m_hWnd) {
            XTRACE("CHTMLView::CHTMLView", "Creating wildcard control for HTML view control failed!");
        } else {
            BindWindow();
            RECT rc;
            GetWindowRect(m_hWnd, &rc);
            // GetWindowRect gives screen coordinates, while a child is placed in its parent's
            // client area. The count of 2 converts both corners of the rectangle.
            MapWindowPoints(nullptr, hParent, reinterpret_cast<POINT*>(&rc), 2);
            m_view = create(&rc, hParent);
            if (!m_view)
                XTRACE("CHTMLView::CHTMLView", "Creating HTML view conrtrol failed!");
        }
    }
    // Shared way out for a missing export, a failed placeholder and a failed view. The DLL is
    // given back here and m_holdsDll cleared, so that the destructor does not release it twice.
    if (!m_view) {
        m_holdsDll = false;
        m_destroy = nullptr;
        xSkyraDllRelease();
    }
}

CHTMLView::~CHTMLView()
{
    // The view goes before the DLL, because m_destroy points into the DLL's code.
    if (m_holdsDll) {
        m_destroy(m_view);
        xSkyraDllRelease();
    }
    // The parent may have destroyed the placeholder already and the handle may be in use again,
    // hence the test that it still belongs to this object.
    if (m_hWnd && IsWindow(m_hWnd) && CControl::FromWindow(m_hWnd) == this) {
        Detach();
        DestroyWindow(m_hWnd);
    }
}

HWND CHTMLView::GetWndHwnd() const
{
    return m_view ? m_getWnd(m_view) : nullptr;
}

void CHTMLView::DisplayHTMLString(const char* text)
{
    if (m_view)
        m_displayString(m_view, text);
}

void CHTMLView::DisplayBlankPage()
{
    if (m_view)
        m_displayPage(m_view, "about:blank");
}

// ---------------------------------------------------------------- key filter

LRESULT CALLBACK ZmTreeKeyFilter(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR)
{
    // WM_CHAR alone is dropped. WM_KEYDOWN passes, so the tree still reports Enter through
    // TVN_KEYDOWN, which CWndZm::OnTreeKeyDown relies on.
    if (msg == WM_CHAR && (wParam == VK_RETURN || wParam == VK_SPACE))
        return 0;
    // WM_NCDESTROY is a window's last message, so a filter still attached is taken off here.
    if (msg == WM_NCDESTROY)
        RemoveWindowSubclass(hWnd, ZmTreeKeyFilter, id);
    return DefSubclassProc(hWnd, msg, wParam, lParam);
}

// ---------------------------------------------------------------- protocol flags

uint32_t DeviceFlagsFromProtocols(const DeviceParamProtocols* protocols)
{
    static const struct {
        uint16_t protocol;
        uint32_t flag;
    } kMap[] = {
        {DEVPROTO_TFTP, DEVFLAG_TFTP},     {DEVPROTO_HTTP, DEVFLAG_HTTP},     {DEVPROTO_HTTPS, DEVFLAG_HTTPS},
        {DEVPROTO_SSH, DEVFLAG_SSH},       {DEVPROTO_TELNET, DEVFLAG_TELNET}, {DEVPROTO_TELNETS, DEVFLAG_TELNETS},
    };
    uint32_t flags = 0;
    if (!protocols)
        return flags;
    // HTTP and SSH enabled give 2 | 8 = 10. Bits without a table row are ignored.
    for (const auto& m : kMap) {
        if (protocols->enabled & m.protocol)
            flags |= m.flag;
    }
    return flags;
}
