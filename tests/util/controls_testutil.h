// Shared pieces of the control tests: a visible host window that answers the
// tree's text and deletion requests, a message pump, trace capture and mouse posts.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/testsupport.h"
#include "util/WndControls.h"
#include "util/utrace.h"

namespace ctltest {

struct HostState {
    std::vector<std::pair<WPARAM, LPARAM>> commands;  // WM_COMMAND received
    int deletedItems = 0;
};

inline HostState& Host()
{
    static HostState state;
    return state;
}

inline LRESULT CALLBACK HostProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_COMMAND:
        Host().commands.push_back({wParam, lParam});
        return 0;
    case WM_NOTIFY: {
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->code == TVN_GETDISPINFOA) {
            NMTVDISPINFOA* info = reinterpret_cast<NMTVDISPINFOA*>(lParam);
            const CTreeviewItem* obj = reinterpret_cast<const CTreeviewItem*>(info->item.lParam);
            if ((info->item.mask & TVIF_TEXT) && obj && info->item.pszText)
                lstrcpynA(info->item.pszText, obj->GetLabel(), info->item.cchTextMax);
        } else if (hdr->code == TVN_DELETEITEMA) {
            const NMTREEVIEWA* nm = reinterpret_cast<const NMTREEVIEWA*>(lParam);
            CTreeviewItem* obj = reinterpret_cast<CTreeviewItem*>(nm->itemOld.lParam);
            if (obj) {
                obj->SetLParam(nullptr);
                delete obj;
                ++Host().deletedItems;
            }
        }
        return 0;
    }
    default:
        return DefWindowProcA(hWnd, msg, wParam, lParam);
    }
}

// The visible popup host of the process, placed at (x, y) with the given size. It
// is kept for the whole run: hiding a window under Xvfb without a window manager
// costs seconds. It stays above the windows of the other test programs on the shared
// display, so that points over its children hit them.
inline HWND CreateHost(int x, int y, int width, int height)
{
    static HWND host = nullptr;
    if (!host) {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_COOL_CLASSES};
        InitCommonControlsEx(&icc);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = "SkyControlTestHost";
        RegisterClassA(&wc);
        host = CreateWindowExA(0, "SkyControlTestHost", "host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, x, y, width,
                               height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    SetWindowPos(host, HWND_TOPMOST, x, y, width, height, SWP_SHOWWINDOW);
    Host().commands.clear();
    UpdateWindow(host);
    return host;
}

// Destroys what a test left in the host.
inline void ReleaseHost(HWND host)
{
    while (HWND child = GetWindow(host, GW_CHILD))
        DestroyWindow(child);
}

inline void Pump(int rounds = 3)
{
    skytest::PumpMessages(rounds);
}

// Posts a mouse message with a point given in the client coordinates of "from",
// converted into those of "to" (the window that will read it).
inline void PostMouse(HWND to, UINT msg, HWND from, POINT pt, WPARAM keys = 0)
{
    MapWindowPoints(from, to, &pt, 1);
    PostMessageA(to, msg, keys, MAKELPARAM(pt.x, pt.y));
}

// Centre of a tree item's text, in the tree's client coordinates.
inline POINT ItemCentre(HWND hTree, HTREEITEM hItem)
{
    RECT rc;
    memcpy(&rc, &hItem, sizeof(hItem));
    SendMessageA(hTree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rc));
    POINT pt = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    return pt;
}

// Trace lines of the process, read back from one trace file.
class TraceCapture {
public:
    static TraceCapture& Get()
    {
        static TraceCapture capture;
        return capture;
    }
    // Text written since the last call.
    std::string Take()
    {
        std::string all = skytest::ReadFile(path_);
        std::string fresh = all.size() > seen_ ? all.substr(seen_) : std::string();
        seen_ = all.size();
        return fresh;
    }

private:
    TraceCapture()
    {
        path_ = dir_.file("controls_trace.txt");
        xUtilTraceInit(("/debug:\"" + path_ + "\"").c_str());
    }
    skytest::TempDir dir_;
    std::string path_;
    size_t seen_ = 0;
};

// The label the tree shows for an item (through the host's text callback).
inline std::string ItemText(HWND hTree, HTREEITEM hItem)
{
    char text[512] = "";
    TVITEMA item = {};
    item.mask = TVIF_TEXT;
    item.hItem = hItem;
    item.pszText = text;
    item.cchTextMax = sizeof(text);
    SendMessageA(hTree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return item.pszText ? item.pszText : "";
}

// Saves the whole screen as a bitmap file (for a look at the result).
inline bool SaveScreen(const std::string& path)
{
    HDC screen = GetDC(nullptr);
    const int w = GetSystemMetrics(SM_CXSCREEN);
    const int h = GetSystemMetrics(SM_CYSCREEN);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    const DWORD stride = ((static_cast<DWORD>(w) * 3 + 3) & ~3u);
    const DWORD size = stride * static_cast<DWORD>(h);
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof(fh) + sizeof(bi.bmiHeader);
    fh.bfSize = fh.bfOffBits + size;
    std::string data(reinterpret_cast<const char*>(&fh), sizeof(fh));
    data.append(reinterpret_cast<const char*>(&bi.bmiHeader), sizeof(bi.bmiHeader));
    data.append(static_cast<const char*>(bits), size);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return skytest::WriteFile(path, data);
}

}  // namespace ctltest
