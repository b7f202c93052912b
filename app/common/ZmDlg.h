// Device dialogs shared by both editions: the prompt for write access data, and the
// small helpers around it.
#pragma once
#include <windows.h>

struct ObjWriteLogin;

// The write-access prompt for login with title as the device's name: the switch variant
// asks for a community only; hideStore hides the store box; the confirm variant asks
// whether to use the data now. OK stores user and password (OEM code page) and the
// storing mode (2 with the store box checked, else 1, 0 in the confirm variant). True
// when confirmed and the record has a password.
bool xDlgCredentials(HWND parent, const char* title, ObjWriteLogin* login, bool switchVariant, bool hideStore,
                     bool confirm);
// Administrator and password of the stored record joined by ":" into joined
// (LOGIN_JOINED_SIZE); when it has no password they are asked for first, with disable
// disabled meanwhile, and what was typed goes to typed (when given), never to the stored
// record: the prompt's loop may free the record's owner. False when cancelled or nothing
// results.
bool xDlgGetLogin(HWND parent, HWND disable, const char* title, const ObjWriteLogin* stored, bool switchVariant,
                  ObjWriteLogin* typed, char* joined, int* adminLength);
// True when the type text begins with a switch model's prefix.
bool xDlgIsSwitchType(const char* typeText);
// Error box with text and, for a status other than 0, the status text after a blank line.
void xDlgSnmpErrorBox(HWND parent, const char* text, int status);

class CIPAddressPort;
class CSNMPUser;

// Probe results.
enum : int {
    PROBE_FOUND = 1,
    PROBE_BUTTON2 = 2,        // Cancel of 24007, Ignore of 24008 and 24009, or no probe started
    PROBE_BUTTON3 = 3,        // Cancel of 24008 and 24009
    PROBE_NO_ANSWER = 4,      // also: the user wants to enter the data again
    PROBE_UNSUPPORTED = 5,
    PROBE_REFUSED = 6,
    PROBE_REFUSED_V3 = 7,
    PROBE_CONTROLLER = 8,
    PROBE_ACCESS_POINT = 9,
};
// Kinds being added.
enum : int { PROBE_KIND_ANY = 0, PROBE_KIND_ACCESS_POINT = 1, PROBE_KIND_CONTROLLER = 2 };

// The type table of the probe: the WLAN edition's device types (an access point 9, a
// controller 8) instead of the description files (1). Set once at start-up.
void xDlgProbeSetWlanEdition(bool wlan);

// Asks the device (host name, else address; port 0 means 161) for its sysObjectID with
// a dialog and names its type identifier in type (typeSize); with report the result is
// explained to the user.
int xDlgProbeNewDevice(HWND parent, const char* hostName, const CIPAddressPort& address, const CSNMPUser& access,
                       char* type, size_t typeSize, bool report, bool connect, int kind, bool refresh);
