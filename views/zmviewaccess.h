// Access data of a device view's action (a SET): the device's SNMPv3 set, else the write
// login, asked for when the device holds none.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

class CSNMPUser;
struct ObjDevice;
struct SnmpLibGetRequest;

// New access data for a SET on the device (the caller deletes them), or null when the
// prompt was cancelled. Without an SNMPv3 login data set the write login is asked for
// (parent the main window, view disabled meanwhile, inside the view's modal scope), in the
// variant of the device's type; also null when the view no longer holds the device after
// the prompt (a close came meanwhile). A login entered for this request only (storing
// mode 0) is emptied in the device at once.
CSNMPUser* xViewActionAccess(HWND mainWindow, HWND view, const char* title, ObjDevice* device);

// A Get or walk of a view to the device: read access, address, the caller's locale and
// cancel flag, columnCount zeroed columns; the completion argument is the request. The
// caller adds the window, OIDs and callbacks; xViewGetRequestFree releases it.
SnmpLibGetRequest* xViewGetRequest(HWND window, ObjDevice* device, int columnCount,
                                   const std::atomic<uint8_t>* cancel);
void xViewGetRequestFree(SnmpLibGetRequest* request);
