// The ping window: ICMP echo requests to a device or a typed destination from a worker
// thread per test run, with the run's statistics and those of its last N results.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "util/CWndBase.h"
#include "views/ZmCPingStat.h"
#include "views/zmwndlist.h"

struct ObjDevice;

// The echo calls and the clock the sessions use: the system's (ICMP.DLL, loaded while a
// session runs, and the process clock) unless a test puts its own.
struct PingSeam {
    HANDLE(WINAPI* createFile)();
    DWORD(WINAPI* sendEcho)(HANDLE icmp, ULONG address, LPVOID data, WORD size, LPVOID options, LPVOID reply,
                            DWORD replySize, DWORD timeout);
    BOOL(WINAPI* closeHandle)(HANDLE icmp);
    uint32_t (*clock)();
};
// Null restores the system's calls.
void xPingSetSeam(const PingSeam* seam);
// Sessions of the process now.
int xPingSessionCount();

// The open function of the dispatcher's row "Ping": the dialog, or null.
HWND xPingDevViewShow(HWND mainWindow, ObjDevice* device, const char* name, BYTE show);
// device WNDLIST_ANY_DEVICE closes every ping window of the main window; false at a refusal.
BOOL PingWindowsClose(HWND mainWindow, ObjDevice* device);
int PingWindowsHide(HWND mainWindow);
int PingWindowsShow(HWND mainWindow);
// Fills the ping kind's entries of the dispatcher.
void xPingInstall();

enum : UINT {
    WM_APP_PING_RESULT = WM_APP + 100,  // lParam a PingResult (new) for the window
    WM_APP_PING_ENDED = WM_APP + 101,   // the worker has ended
    WM_APP_PING_MODES = WM_APP + 102,   // set the enabled state of the mode fields
};

enum PingMode : int { PING_MODE_PERMANENT = 0, PING_MODE_DURATION = 1, PING_MODE_NUMBER = 2 };

class CPingSession;

struct PingWindowData {
    WndInfo info;
    CListviewPingStatistic* list = nullptr;
    CPingSession* session = nullptr;
    std::string name;  // empty for a numeric destination
    uint32_t address = 0xFFFFFFFF;
    uint32_t interval = 1000;
    uint32_t timeout = 1000;
    uint32_t payloadSize = 0;
    std::vector<char> payload;
    uint32_t count = 0;
    uint32_t duration = 0;
    int mode = PING_MODE_PERMANENT;
    uint32_t period = 100;
    CPingStatistic* statistic = nullptr;
};

class CCreateWndPing : public CDlgBase {
public:
    CCreateWndPing(const WndCreateInfo& create, const char* name);
    ~CCreateWndPing() override;

    // Mode fields by the checked radio.
    void EnableCheckedButton();
    // Reads and corrects the fields; false refuses the start. *changed: another destination.
    bool SetSettings(bool* changed);
    // Whether the run has done what its mode asks.
    bool CheckFulfillment();
    bool Running() const { return m_data.session != nullptr; }
    // Whether the worker has taken the pause.
    bool Paused() const;
    const PingWindowData& Data() const { return m_data; }

protected:
    INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnNcDestroy() override { delete this; }

private:
    INT_PTR OnMsg_WM_INITDIALOG();
    INT_PTR OnMsg_WM_COMMAND(WORD id, WORD code);
    INT_PTR OnMsg_WM_CLOSE();
    INT_PTR OnMsg_WM_DESTROY();
    INT_PTR OnMsg_WM_APP_PING_RESULT(PingResult* result);
    INT_PTR OnMsg_WM_APP_PING_ENDED();

    void Start();
    void PauseOrContinue();
    void Stop();
    void EnableFields(bool enable);
    bool ReadNumber(int id, uint32_t* value, const char* failure);

    PingWindowData m_data;
    std::string m_displayName;
};
