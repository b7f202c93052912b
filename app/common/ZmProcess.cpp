// Process-wide state and the search for running main windows (see ZmProcess.h).
#include "app/common/ZmProcess.h"

#include <prsht.h>
#include <psapi.h>

#include <cstring>
#include <set>
#include <string>

#include "util/CWinHelp.h"
#include "util/CWndBase.h"
#include "util/ustring.h"
#include "util/utrace.h"

// Gives the process one shared context help object and finds running main windows of the same
// program. Help reaches a property sheet through xSkyraHelpSheetCallback, which subclasses the
// sheet and forwards its messages to the help object. The window search walks the top-level
// windows of a class, keeps those whose process runs the same executable and can ask each for its
// mode before choosing it.
UTIL_TRACE_MODULE("ZmProcess.cpp", "Skyra")

SkyraProcess g_skyra;

// Constructed on the first call, so it does not depend on the order in which globals are
// initialised.
CWinHelp& xSkyraHelp()
{
    static CWinHelp help;
    return help;
}

void xSkyraHelpOwnerMessage(HWND owner, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_DESTROY:
    case WM_SIZE:
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_MOVING:
    case WM_ENTERSIZEMOVE:
    case WM_EXITSIZEMOVE: xSkyraHelp().HandleOwnerMessage(owner, msg, wParam, lParam); break;
    default: break;
    }
}

namespace {

// The context help sees the sheet's activation, sizing, moving and destruction first.
class CSheetHelpHook : public CWndSubclass {
protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        xSkyraHelpOwnerMessage(Hwnd(), msg, wParam, lParam);
        return DefProc(msg, wParam, lParam);
    }
    // The hook owns itself and goes with the sheet's window, so it must be created with new.
    void OnNcDestroy() override { delete this; }
};

}  // namespace

int CALLBACK xSkyraHelpSheetCallback(HWND sheet, UINT msg, LPARAM)
{
    // Only at this stage does the sheet's window exist. When attaching fails, no OnNcDestroy will
    // come, so the hook is deleted here.
    if (msg == PSCB_INITIALIZED) {
        auto* hook = new CSheetHelpHook;
        if (!hook->Attach(sheet))
            delete hook;
    }
    return 0;
}

// The full long form of a path, compared as the file system does: without case.
static std::string ComparablePath(const char* path)
{
    char full[MAX_PATH] = "", longer[MAX_PATH] = "";
    DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
    // A result of at least the buffer size means the path did not fit; the path is then used as
    // given.
    if (n == 0 || n >= sizeof full)
        xUtilStrCpySafe(full, sizeof full, path);
    n = GetLongPathNameA(full, longer, sizeof longer);
    // Expands short names, so "C:\PROGRA~1\App.exe" can match "c:\program files\app.exe"; if that
    // fails, the full path is used.
    std::string out = n && n < sizeof longer ? longer : full;
    CharLowerBuffA(&out[0], static_cast<DWORD>(out.size()));
    return out;
}

// Answers false whenever the process cannot be opened or either path cannot be read, so such a
// window is passed over by the search.
bool IsSameExecutable(HWND window)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process)
        return false;
    char other[MAX_PATH] = "", own[MAX_PATH] = "";
    bool read = GetModuleFileNameExA(process, nullptr, other, sizeof other) &&
                GetModuleFileNameA(nullptr, own, sizeof own);
    CloseHandle(process);
    return read && ComparablePath(own) == ComparablePath(other);
}

HWND FindMainWindow(HWND excluded, bool wait, const char* className, int wantedAnswer)
{
    std::set<HWND> silent;
    // With wait, 300 passes with 10 ms pauses make at least 3 seconds, plus the time spent on
    // queries; without it there is one pass.
    for (int pass = 0; pass < 300; ++pass) {
        for (HWND w = FindWindowExA(nullptr, nullptr, className, nullptr); w;
             w = FindWindowExA(nullptr, w, className, nullptr)) {
            if (w == excluded || silent.count(w) || !IsSameExecutable(w))
                continue;
            // A wanted answer of 0 accepts the first match without sending it anything.
            if (!wantedAnswer)
                return w;
            DWORD_PTR answer = 0;
            if (!SendMessageTimeoutA(w, WM_APP_TEMPWINDOW, 0, 0, SMTO_ABORTIFHUNG, MODE_QUERY_TIMEOUT_MS, &answer)) {
                XTRACE("FindMainWindow", "Window %p does not answer (%lu).", static_cast<void*>(w), GetLastError());
                // A window that timed out is skipped in later passes, so it costs the timeout
                // once. One that gave another answer is asked again, as its answer may change.
                silent.insert(w);
                continue;
            }
            if (static_cast<int>(answer) == wantedAnswer)
                return w;
        }
        if (!wait)
            break;
        Sleep(10);
    }
    return nullptr;
}

HWND FindMainWindowByEdition(HWND excluded, bool wait, int choice, bool wlan, int wantedAnswer)
{
    switch (choice) {
    case 0:
        // With wait, the second class is tried only after the first search has used up its passes.
        if (HWND w = FindMainWindow(excluded, wait, MAIN_CLASS_ZM, wantedAnswer))
            return w;
        return FindMainWindow(excluded, wait, MAIN_CLASS_ZW, wantedAnswer);
    case 1:
        // Choice 1 searches the edition named by wlan, choice 2 the other one.
        return FindMainWindow(excluded, wait, wlan ? MAIN_CLASS_ZW : MAIN_CLASS_ZM, wantedAnswer);
    case 2:
        return FindMainWindow(excluded, wait, wlan ? MAIN_CLASS_ZM : MAIN_CLASS_ZW, wantedAnswer);
    default:
        return nullptr;
    }
}
