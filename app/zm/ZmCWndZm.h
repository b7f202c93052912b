// Main window of the main edition (window class "ZMWindowClass").
#pragma once
#include "app/common/ZmCWindow.h"

#define ZM_WINDOW_EXTRA_BYTES 24

class CWndZm : public CWndCommon {
public:
    // Builds and shows the window; Hwnd() stays null when that failed (the object is
    // then the caller's to delete).
    CWndZm(HINSTANCE instance, const char* exePath, const StartOptions& options);
    ~CWndZm() override;

    // Main-edition windows of the process.
    static int Count();

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    void CreateRebarBands() override;
    void UpdateToolbar() override;
    void GetWndClass(WNDCLASSEXA* wc) override;
    unsigned GetProductNameId() override;
    unsigned GetMenuId() override;
    bool RestoreSettings(bool onlyPlacement) override;
    void StoreSettings() override;
    void GetDefaultSize(int* width, int* height) override;
    UTIL_LIST* GetMonitoredDevices(int kind) override;
    void AddFoundDevices(int family, UTIL_LIST* devices) override;
    LRESULT OnMsg_WM_CREATE(CREATESTRUCTA* create) override;
    LRESULT OnMsg_WM_CLOSE(WPARAM how) override;

    LRESULT OnMsg_WM_APP_STARTUP();
    LRESULT OnMsg_WM_COMMAND(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_COPYDATA_ZM(HWND sender, const COPYDATASTRUCT* data);
    LRESULT OnMsg_WM_QUERYENDSESSION(WPARAM wParam, LPARAM lParam);

private:
    void OnShowMainWindow();
    char m_dscPattern[MAX_PATH] = "";
    char m_deviceFile[MAX_PATH] = "";
};
