// The hidden owner window of finder tests: keeps the finder's notice.
#pragma once
#include <windows.h>

#include "app/common/ZmFinder.h"
#include "discovery/CDeviceFind.h"

namespace skytest {

// Hidden owner window: keeps the notice and the finder it carries.
struct Notice {
    WPARAM wParam = 0;
    CDeviceFind* finder = nullptr;
    DWORD at = 0;
    long long unixMs = 0;  // the host clock, as the peer logs it
    bool searchRunning = false;  // the finder's thread still ran when the notice came
};

inline long long UnixMs()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    unsigned long long t = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return static_cast<long long>(t / 10000 - 11644473600000ull);
}
inline Notice g_notice;

inline LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_UTILCPP_DEVFIND_DONE) {
        g_notice.wParam = wParam;
        g_notice.finder = static_cast<CDeviceFind*>(reinterpret_cast<CSearchFinder*>(lParam));
        g_notice.at = GetTickCount();
        g_notice.unixMs = UnixMs();
        g_notice.searchRunning = g_notice.finder && g_notice.finder->IsRunning();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

inline HWND OwnerWindow()
{
    static HWND window = nullptr;
    if (!window) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "SkyFinderOwner";
        RegisterClassA(&wc);
        window = CreateWindowA("SkyFinderOwner", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    }
    return window;
}

// Pumps the owner's messages until the notice came or the time ran out.
inline bool WaitForNotice(DWORD milliseconds)
{
    DWORD start = GetTickCount();
    while (!g_notice.finder && GetTickCount() - start < milliseconds) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(2);
    }
    return g_notice.finder != nullptr;
}

}  // namespace skytest
