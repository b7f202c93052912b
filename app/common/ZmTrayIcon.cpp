// Tray icons of the main windows and the procedures of their hidden windows.
#include "app/common/ZmTrayIcon.h"

namespace {

// The reactions of both editions to the tray icon; 0 when handled, 1 for another icon.
LRESULT TrayNotify(HWND hWnd, HWND hMain, WPARAM wParam, LPARAM lParam)
{
    if (wParam != 1)
        return 1;
    if (lParam == WM_LBUTTONUP) {
        SetForegroundWindow(hWnd);
        PostMessageA(hMain, WM_COMMAND, IDM_MAIN_SHOW_WINDOW, 0);
    } else if (lParam == WM_RBUTTONUP) {
        SetForegroundWindow(hWnd);
        // the default handling of the button turns it into WM_CONTEXTMENU
        PostMessageA(hWnd, WM_RBUTTONUP, 1, WM_RBUTTONUP);
    }
    return 0;
}

// The owner of a tray icon's hidden window; the user data of a plain window that is not one
// of the window base's (whose user data is its object).
HWND TrayMainWindow(HWND hWnd)
{
    if (auto* tray = dynamic_cast<CTrayIcon*>(CControl::FromWindow(hWnd)))
        return tray->GetOwner();
    if (CWndBase::FromHandle(hWnd))
        return nullptr;
    return reinterpret_cast<HWND>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
}

}  // namespace

LRESULT CALLBACK ZmTrayWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CONTEXTMENU:
        SendMessageA(TrayMainWindow(hWnd), WM_CONTEXTMENU, wParam, lParam);
        return 0;
    case WM_APP_TRAYNOTIFY:
        return TrayNotify(hWnd, TrayMainWindow(hWnd), wParam, lParam);
    default:
        return DefWindowProcA(hWnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK ZwTrayWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hMain = TrayMainWindow(hWnd);
    LRESULT result;
    switch (msg) {
    case WM_CONTEXTMENU: result = 0; break;
    case WM_APP_TRAYNOTIFY: result = TrayNotify(hWnd, hMain, wParam, lParam); break;
    default: result = DefWindowProcA(hWnd, msg, wParam, lParam); break;
    }
    if (hMain)
        SendMessageA(hMain, msg, wParam, lParam);
    return result;
}

CZmTrayIcon::CZmTrayIcon(HWND owner, HINSTANCE instance, UINT tipStringId, int firstIconId, int iconCount,
                         bool wlanEdition)
    : CTrayIcon(owner, instance, tipStringId, firstIconId, iconCount, WM_APP_TRAYNOTIFY,
                wlanEdition ? ZW_TRAY_CLASS : ZM_TRAY_CLASS, wlanEdition ? ZwTrayWndProc : ZmTrayWndProc)
{
}
