// The device-properties sheet of both editions: the General page (address, port, SNMP
// access), the protocols and login data page, View, Logging, Information and Advanced.
#pragma once
#include <windows.h>

class CDevParams;

namespace PropDev {

// Modes: the WLAN edition's access-data modes, and the full sheet of the main edition.
enum : int {
    MODE_ACCESS = 0,          // General (and Information for a device) only
    MODE_ACCESS_POINT = 1,
    MODE_CONTROLLER = 2,
    MODE_FULL = 3,            // every page
};

// The modal sheet over record; record null (or newDevice) asks for a device still to be
// added. iniFile (may be null) holds the address history and the device options. Returns
// the record after OK (for null a new one the caller deletes), null after Cancel; null
// with the trace "Missing parameter!" when no record could be made. The record's login
// data sets are the same afterwards, apart from what the pages changed.
CDevParams* Dialog(HWND parent, const char* iniFile, int mode, CDevParams* record, bool newDevice = false);

// Procedure of the page "Logging" (dialog 8202), set by the device views; without one the
// sheet shows no such page. The page's lParam is the address of a pointer to the record.
void SetLoggingPageProc(DLGPROC proc);

}  // namespace PropDev
