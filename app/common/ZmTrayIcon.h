// Tray icons of the main windows: the procedures of their hidden tray windows and the tray
// icon class over the control library's one.
#pragma once
#include <windows.h>

#include "util/WndControls.h"

// Callback message of the tray icon: wParam the icon id (1), lParam the mouse message.
#define WM_APP_TRAYNOTIFY (WM_APP + 101)
// Command that brings the main window up (a left click on the tray icon).
#define IDM_MAIN_SHOW_WINDOW 3023

// Window procedures of the hidden tray windows. Their owner: the tray icon object's, else
// the user data of a plain window. The main edition's hands the context menu to the owner;
// the WLAN edition's sends every message on to the owner.
LRESULT CALLBACK ZmTrayWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ZwTrayWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Window classes of the hidden tray windows.
#define ZM_TRAY_CLASS "SkyraTrayWndClass"
#define ZW_TRAY_CLASS "ZWTrayWndClass"

// Tray icon of a main window: icons firstIconId.. in the small-icon size, callback message
// WM_APP_TRAYNOTIFY, the hidden window of the edition's class and procedure.
class CZmTrayIcon : public CTrayIcon {
public:
    CZmTrayIcon(HWND owner, HINSTANCE instance, UINT tipStringId, int firstIconId, int iconCount, bool wlanEdition);
};
