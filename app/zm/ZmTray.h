// Tray status of the main window of the main edition: the notification-area icon that sums
// up its devices' states, balloon messages of device actions, the hidden tray window.
#pragma once
#include <windows.h>

#include <cstdint>

struct ObjDevice;

// Bitmap of the three tray images: 0 all answer, 1 a device connects, 2 one does not answer.
#define IDB_TRAY_STATUS 21850

// Loads the tray images and builds the notify record of the tray window (not yet shown).
void xTrayStatusInit(HWND mainWindow, HWND trayWindow);
// Shows, changes or removes the tray icon after the tray flags and the devices' states.
void xUpdateTrayStatus(HWND mainWindow);
void xTrayStatusFree(HWND mainWindow);
// Balloon on the tray icon of the device's window: type 2 warning, 3 error, else
// information. Always false.
bool xShowTrayBalloon(ObjDevice* device, int type, const char* text);
// Registers the tray window class when needed and creates the hidden tray window whose
// user data is the main window; null on failure.
HWND xCreateTrayWindow(HINSTANCE instance, HWND mainWindow);
// The image the devices' states give: 2 when one has not answered or has an error, else 1
// when one has an item in a connect state, else 0.
int ZmTrayIndex(const ObjDevice* first);
