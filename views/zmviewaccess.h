// Access data of a device view's action (a SET): the device's SNMPv3 set, else the write
// login, asked for when the device holds none.
#pragma once
#include <windows.h>

class CSNMPUser;
struct ObjDevice;

// New access data for a SET on the device (the caller deletes them), or null when the
// prompt was cancelled. Without an SNMPv3 login data set the write login is asked for
// (parent the main window, view disabled meanwhile), in the variant of the device's type.
CSNMPUser* xViewActionAccess(HWND mainWindow, HWND view, const char* title, ObjDevice* device);
// After the SET: a write login entered for this request only (storing mode 0) is emptied.
void xViewActionAccessDone(ObjDevice* device);
