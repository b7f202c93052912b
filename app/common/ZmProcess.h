// Process-wide state of the program that both main windows and the start-up share, and
// the finding of running main windows of the same executable.
#pragma once
#include <windows.h>

#include "app/common/ZmStart.h"
#include "util/umisc.h"

class CWinHelp;

#define MAIN_CLASS_ZM "ZMWindowClass"
#define MAIN_CLASS_ZW "ZWWindowClass"

// Private messages of the main windows.
#define WM_APP_TEMPWINDOW (WM_APP + 16)
#define WM_APP_STARTUP (WM_APP + 100)
#define WM_APP_COPYDATA_ASYNCRON (WM_APP + 107)

// WM_COMMAND ids sent between instances and from the message loop.
#define IDM_SHOW_MAIN_WINDOW 3023
#define IDM_TAB_KEY 3026

// Time-outs of calls into another process.
#define MODE_QUERY_TIMEOUT_MS 5000
#define HANDOVER_TIMEOUT_MS 10000

typedef HWND (*NewMainWindowFn)(HINSTANCE instance, const StartOptions& options);

struct SkyraProcess {
    HINSTANCE instance;
    LANGID language;
    bool comctl470;              // InitCommonControlsEx offered
    int trapPort;
    UTIL_MODELESS_LIST* modeless;
    NewMainWindowFn newMainWindow;  // set by the start-up; the kind-2 handler calls it
    char exePath[MAX_PATH];
    char iniPath[MAX_PATH];      // the program's ini file
};
extern SkyraProcess g_skyra;

// The process's help object; it exists from program start.
CWinHelp& xSkyraHelp();
// Sheet callback (PSH_USECALLBACK): once the sheet is initialised, the help object sees its
// activation, sizing, moving and destruction before the sheet's own procedure.
int CALLBACK xSkyraHelpSheetCallback(HWND sheet, UINT msg, LPARAM);
// Passes the messages that the help object follows of its owner (destruction, sizing, moving,
// activation) to it; others are left alone.
void xSkyraHelpOwnerMessage(HWND owner, UINT msg, WPARAM wParam, LPARAM lParam);

// A main window of the class whose process runs this executable, not excluded and, with
// a wanted answer (1 or 2), answering WM_APP_TEMPWINDOW with it; null when none. With
// wait, up to 300 passes 10 ms apart. A window that does not answer in time is not asked
// again during the search.
HWND FindMainWindow(HWND excluded, bool wait, const char* className, int wantedAnswer);
// choice 0: main edition then WLAN edition; 1 the own edition; 2 the other one.
HWND FindMainWindowByEdition(HWND excluded, bool wait, int choice, bool wlan, int wantedAnswer);
// True when the window's process runs the same executable, its paths compared in full long
// form without case; false when that process or its path cannot be read.
bool IsSameExecutable(HWND window);
