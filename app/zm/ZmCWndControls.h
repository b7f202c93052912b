// Small window pieces of the application frame: the program's tree class, the HTML
// view over the companion DLL, the device tree's key filter and the protocol flags of a
// device.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstdint>

#include "app/common/ZmTrayIcon.h"
#include "util/CmdLineParam.h"
#include "util/WndControls.h"


class CZmTreeview : public CTreeview {
public:
    CZmTreeview(DWORD style, HWND hParent, HINSTANCE hInst, int id, PFNTVITEMCOMPARE defaultCompare);
    ~CZmTreeview() override;

    // The base's insertion; an item that resulted is posted to the parent with
    // WM_APP_SORTTREEVIEW.
    HTREEITEM InsertPath(const char* path, int image, int selectedImage) override;
};

// Child view of HTML text over the companion DLL. Without the DLL (or its exports) the
// view stays empty and has no window.
class CHTMLView : public CControl {
public:
    CHTMLView(HWND hParent, HINSTANCE hInst, int id);
    ~CHTMLView() override;

    // The view's window; null without a view.
    HWND GetWndHwnd() const;
    void DisplayHTMLString(const char* text);
    void DisplayBlankPage();

    typedef void* (*CreateFn)(const RECT* rc, HWND parent);
    typedef void (*DestroyFn)(void* view);
    typedef HWND (*GetWndFn)(void* view);
    typedef void (*DisplayFn)(void* view, const char* text);

private:
    void* m_view = nullptr;
    bool m_holdsDll = false;
    DestroyFn m_destroy = nullptr;
    GetWndFn m_getWnd = nullptr;
    DisplayFn m_displayString = nullptr;
    DisplayFn m_displayPage = nullptr;
};


// Subclass of the device tree: Enter and Space typed into it are swallowed so that
// the tree does not beep.
LRESULT CALLBACK ZmTreeKeyFilter(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);

// Device protocol flags of a protocol record's enabled mask.
enum DeviceFlag : uint32_t {
    DEVFLAG_TFTP = 1,
    DEVFLAG_HTTP = 2,
    DEVFLAG_HTTPS = 4,
    DEVFLAG_SSH = 8,
    DEVFLAG_TELNET = 16,
    DEVFLAG_TELNETS = 32,
};
uint32_t DeviceFlagsFromProtocols(const DeviceParamProtocols* protocols);
