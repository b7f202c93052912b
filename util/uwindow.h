// Window functions shared by many windows: placement in the ini file, centring and
// clamping, moving controls, combo boxes with a history, the list-view text filter, the
// list-view theme, the hand cursor, the single-instance mutex and text from resources.
#pragma once
#include <windows.h>

// Placement flags of xUtilWindowPosStore and xUtilWindowPosRestore.
enum : unsigned {
    UTIL_WPOS_MINIMIZED = 0x01,
    UTIL_WPOS_MAXIMIZED = 0x02,
    UTIL_WPOS_HIDDEN = 0x04,
    UTIL_WPOS_TOPMOST = 0x08,
    UTIL_WPOS_ACTIVATE = 0x10,  // restore: show activated
    UTIL_WPOS_MOVEONLY = 0x20,  // restore: move and size only
};

// One value "x,y,w,h" (with any state flag "x,y,w,h,min,max,topmost,hidden") under key,
// or without key the keys "XPos" ... "IsHidden" of the section. False when the
// placement cannot be read.
bool xUtilWindowPosStore(HWND window, const char* iniFile, const char* section, const char* key, unsigned flags);
// False when nothing usable is stored; the window then stays where it is.
bool xUtilWindowPosRestore(HWND window, const char* iniFile, const char* section, const char* key, unsigned flags);

// Centres over the owner (clamped to the owner's monitor), or without owner in the work
// area of the window's monitor. Moves only.
bool xUtilCenterWindow(HWND window, HWND owner);
// Centred and clamped top-left corner of rect in the work area of the window's monitor.
bool xUtilCenterRectOnMonitor(HWND window, POINT* position, const RECT* rect);
// Work area of the monitor nearest to the window; false for a null window.
bool xUtilGetMonitorWorkArea(HWND window, RECT* area);
// Moves the control (the dialog itself for id 0) and grows it, in its parent's client
// coordinates.
bool xUtilMoveWindowBy(HWND dialog, int controlId, int dx, int dy, int dwidth, int dheight);
// Moves the control and every later sibling, then grows the parent by dx, dy.
bool xUtilShiftControls(HWND control, int dx, int dy);
// The window or its first ancestor with a popup, border, system-menu or dialog frame style.
HWND xUtilGetFrameWindow(HWND window);

// Adds the elements of a multi-string; flag 1 selects the first. False for an empty list.
bool xUtilComboAddMultiStr(HWND combo, const char* list, unsigned flags);
// Adds the ";"-separated entries of the value (at most 20); flag 1 selects the first.
// False when the value is empty.
bool xUtilComboHistoryLoad(HWND combo, const char* iniFile, const char* section, const char* key, unsigned flags);
// The edit text first, then up to 19 other entries, each followed by ";".
void xUtilComboHistorySave(HWND combo, const char* iniFile, const char* section, const char* key);
// The same history as a new heap multi-string in *list (the old one is freed).
void xUtilComboHistoryToMultiStr(HWND combo, char** list);

// A message to a list view of this thread goes straight to the list view's own class
// procedure, past the window's subclasses (from another thread it is sent as usual). Under
// Wine every message through a subclass asks the server for the subclass's data, which
// dominates walks over thousands of rows. Only for list views whose subclasses pass the
// list-view messages through unchanged.
LRESULT xUtilListViewSend(HWND listView, UINT msg, WPARAM wParam, LPARAM lParam);
// Selects the rows with a cell containing text and deselects the others, or with
// deleteRows deletes the others. Flag 1 compares case-sensitively, flag 2 searches
// loosely (the characters in order). Returns the rows left.
int xUtilListViewFind(HWND listView, const char* text, LANGID language, unsigned flags, bool deleteRows);
// SetWindowTheme when themes are active for the class list; 1 otherwise.
HRESULT xUtilSetWindowTheme(HWND window, LPCWSTR classList, LPCWSTR subAppName, LPCWSTR subIdList);
HCURSOR xUtilLoadHandCursor(HINSTANCE module);
// Owned mutex of the name (null: the executable's path in lower case with "_" for "\").
// Returns its handle for the first instance; otherwise brings the window of the class
// (may be null) to the front and returns INVALID_HANDLE_VALUE.
HANDLE xUtilSingleInstance(const char* name, const char* windowClass);
// Text from the string table; false when the string is empty.
bool xUtilSetWindowTextRes(HWND window, HINSTANCE module, unsigned id);
bool xUtilSetDlgItemTextRes(HWND dialog, int control, HINSTANCE module, unsigned id);
