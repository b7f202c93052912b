// Option sheets of both editions and the Windows start-up setting that two of their pages
// share. Each page reads its keys when it is made and writes them on OK only.
#pragma once
#include <windows.h>

// Mail request to the WLAN edition's main window: wParam a heap CMailRecord the window takes
// over, lParam 0 or a heap profile name.
#define WM_APP_SENDEMAIL (WM_APP + 104)

// The main edition's sheet for its main window (keys in the window's ini file); the
// property sheet's result, -1 when the parent is no main window or the sheet failed.
INT_PTR xDlgOptionsSheet(HWND parent);
// The WLAN edition's sheet; the same results.
INT_PTR xDlgOptionsSheetZw(HWND parent);

// Fills the page's combo 24136 with the three start-up choices for the product and selects
// the stored "Autostart" (a value above 2 selects 0); false without the combo.
bool DlgInitAutostart(HWND page, const char* iniFile, unsigned productNameId);
// Writes "Autostart" and sets (arguments "-Registry", or "-wlan -Registry" when the sheet's
// owner is a WLAN edition window) or removes the owner's Run value; false when that failed.
bool DlgApplyAutostart(HWND page, const char* iniFile);
