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
// Administrator and password joined by ":" into joined (LOGIN_JOINED_SIZE); asks first,
// with disable disabled meanwhile, when the record has no password. False when
// cancelled or nothing results.
bool xDlgGetLogin(HWND parent, HWND disable, const char* title, ObjWriteLogin* login, bool switchVariant,
                  char* joined, int* adminLength);
// True when the type text begins with a switch model's prefix.
bool xDlgIsSwitchType(const char* typeText);
// Error box with text and, for a status other than 0, the status text after a blank line.
void xDlgSnmpErrorBox(HWND parent, const char* text, int status);
