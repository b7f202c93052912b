// Activity log of the device views: the window kind "ActivityLog" (device windows fed by the
// description files' InsertString, file windows that show a saved log), the insert command
// that also writes the device's log file, and the device-properties page "Logging".
#pragma once
#include <windows.h>

#include <cstddef>
#include <ctime>

#include "source/zmplugin_entry.h"

struct ObjDevice;

#define ACTIVITYLOG_SECTION "ActivityLogWindow"
enum : unsigned { ACTIVITYLOG_MASK_ALL = 0x1FF };

// Fills the kind's entry record of the framework.
void ActivityLogInstallKind();

// Class bit of a LogMask value (compared without case); 0 for a V or W with another second
// letter, 0 with the trace "Unknown logging mask!" for another first letter.
unsigned xActivityLogMaskBit(const char* value);

// The kind's entries.
HWND xActivityLogDevViewShow(HWND mainWindow, ObjDevice* device, const char* title, BYTE show);
void xActivityLogDevViewClose(HWND mainWindow, ObjDevice* device);
// False when a window refused to close.
BOOL ActivityLogWindowsClose(HWND mainWindow);
int ActivityLogWindowsHide(HWND mainWindow);
int ActivityLogWindowsShow(HWND mainWindow);
BOOL ActivityLogRegisterClass(HINSTANCE instance);
void ActivityLogUnregisterClass();
BOOL ActivityLogSupported(ObjDevice* device);
// The device's window in the main window, or null.
HWND ActivityLogIsOpen(HWND mainWindow, ObjDevice* device);
// One message of a description file: written to the device's log file and shown in its
// open window. *data is the device's list of message sources; a new one is handed back with
// its release callback.
void xActivityLogDevInsertString(HWND mainWindow, ObjDevice* device, const char* parameters,
                                 PluginExpandCallback expand, void* expandContext, void** data,
                                 void (**release)(void*));

// The window's options under the device key in the program's ini file.
struct ActivityLogOptions {
    unsigned mask = ACTIVITYLOG_MASK_ALL;
    int bufferSize = 1000;
    bool stop = false;
    bool saveBeforeClose = true;
};
void ActivityLogSettingsRead(const char* deviceKey, ActivityLogOptions* options);
void ActivityLogSettingsWrite(const char* deviceKey, unsigned mask, int bufferSize, bool stop);
void ActivityLogSettingsDelete(const char* deviceKey);

// The options sheet, modeless with its owner disabled: from a window (its record) the pages
// "Record" and, for a normal main window, "Advanced"; from the main window (no record) the
// page "Logging" over the device's [Logging] settings. startPage 1 or 2 opens on that page.
// False when the sheet could not be made.
struct ActivityLogWndInfo;
bool ActivityLogPropertiesDlg(ActivityLogWndInfo* window, ObjDevice* device, HWND owner, const char* title,
                              int unused, const char* iniFile, int startPage);
// The action "Properties" of the main window.
void xActivityLogDevProperties(HWND mainWindow, ObjDevice* device, const char* title);
// Close request of the sheet (request: what the sheet posted).
void ActivityLogPropertiesClose(HWND owner, void* request);
void xActivityLogPropertiesDestroy(HWND owner, void* request);

// Procedure of the page "Logging" of the device properties; its page lParam is the address
// of a pointer to the CDevParams record.
INT_PTR CALLBACK ActivityLogDevPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
// The page's example for a device name at a date: this month's (or day's) file name, ", ",
// the next one and " ..."; shortened to fit size characters. False when nothing fits.
bool xActivityLogExample(const char* deviceName, bool daily, const struct tm& when, char* out, size_t size);
