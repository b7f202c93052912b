// Main window of the WLAN edition (window class "ZWWindowClass").
#pragma once
#include "app/common/ZmCWindow.h"

class CWndZw : public CWndCommon {
public:
    // Builds and shows the window; Hwnd() stays null when that failed (the object is
    // then the caller's to delete).
    CWndZw(HINSTANCE instance, const char* exePath, const StartOptions& options);
    ~CWndZw() override;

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

    LRESULT OnMsg_WM_COPYDATA_ZW(HWND sender, const COPYDATASTRUCT* data);
    LRESULT OnMsg_WM_APP_COPYDATA_ASYNCRON(COPYDATASTRUCT* copy);
    LRESULT OnMsg_WM_COMMAND(WPARAM wParam, LPARAM lParam);
};
