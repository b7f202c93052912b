// The program's own message boxes (with a remembered check box, or with an explanatory
// line and an extra button, and a Help button that asks the owner for context help),
// the action query of device actions, and the registry of open modeless windows that
// the message loop asks first.
#pragma once
#include <windows.h>

#include "util/ulist.h"
#include "util/uthread.h"

// Kinds of message box requests.
enum : int {
    UTIL_MSGBOX_PLAIN = 0,
    UTIL_MSGBOX_CHECK = 1,
    UTIL_MSGBOX_BUTTON = 3,
};

// Text and caption arguments below 65536 are string ids (MAKEINTRESOURCE); a caption of
// null takes the owner's title. icon: a system icon id (IDI_WARNING ...) or an icon of
// the program's resources, or null. flags: 1 OK and Cancel, 4 Yes and No, else OK; 0x100
// the second button is the default; 0x4000 a Help button with the help context id in the
// high 16 bits. Results: the pressed button's id (1, 2, 6, 7, 100), 0 without template.
int xUtilMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT flags, LPCSTR icon);
// Not shown when the ini key holds a remembered answer (1 Yes or OK, 2 No or Cancel).
// A ticked check box stores 1 for Yes or OK, and 2 for No or Cancel with rememberNo.
int xUtilMessageBoxAsk(HWND owner, LPCSTR text, LPCSTR caption, LPCSTR checkText, UINT flags, LPCSTR icon,
                       const char* iniFile, const char* section, const char* key, bool rememberNo);
// With the extra button (result 100) at the left and an explanatory line.
int xUtilMessageBoxButton(HWND owner, LPCSTR text, LPCSTR caption, LPCSTR buttonText, LPCSTR explanation,
                          UINT flags, LPCSTR icon);

// The program's ini file, for xDlgActionQuery (set once at start-up).
void xDlgSetProgramIniFile(const char* iniFile);
// Query of a device action. options: low four bits the icon (0 information, 1 warning,
// 2 error), next four bits the buttons (0 OK, 0x10 OK and Cancel, 0x20 Yes and No); other
// values are traced and answered 2 without showing anything. kind 2 asks with a check box
// kept in [Options] iniKey of the program's ini file, kind 3 shows buttonText and the
// second text as explanatory line, other kinds a plain box.
int xDlgActionQuery(HWND owner, LPCSTR text, LPCSTR caption, int kind, LPCSTR secondText, const char* iniKey,
                    LPCSTR buttonText, unsigned options);

// Registry of open modeless dialogs (kind 1) and property sheets (kind 2).
enum : int {
    UTIL_MODELESS_DIALOG = 1,
    UTIL_MODELESS_SHEET = 2,
};

struct UTIL_MODELESS_LIST {
    UTIL_LIST* list;  // entries {kind, window, owner}
    UTIL_CRITSECT lock;
};

UTIL_MODELESS_LIST* xUtilModelessCreate();
// False when the window is registered already.
bool xUtilModelessRegister(UTIL_MODELESS_LIST* registry, HWND window, int kind, HWND owner);
bool xUtilModelessIsRegistered(UTIL_MODELESS_LIST* registry, HWND window);
// Gives the message to the last modeless window of the chain owned from window (the
// window itself when it owns none); true when that window consumed it.
bool xUtilModelessDispatch(UTIL_MODELESS_LIST* registry, HWND window, MSG* message);
// Removes the window and every modeless window registered under it; true when at least
// one entry was removed.
bool xUtilModelessUnregister(UTIL_MODELESS_LIST* registry, HWND window);
void xUtilModelessDestroy(UTIL_MODELESS_LIST* registry);
