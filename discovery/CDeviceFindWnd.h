// The finder's window: the frame "MvDeviceFindWC" with its settings page (dialog 38005)
// and progress page (dialog 38004); the state they drive lives in CDeviceFind.
#pragma once
#include <windows.h>

#include "util/CWndBase.h"

namespace NsUtilCpp {

class CDeviceFind;

// The settings page: search methods, time-outs, addresses and their histories.
class CDeviceFindSettings : public CDlgBase {
public:
    explicit CDeviceFindSettings(CDeviceFind* finder) : m_finder(finder) {}

protected:
    INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    INT_PTR OnMsg_WM_INITDIALOG();
    INT_PTR OnMsg_WM_COMMAND(WORD id, WORD code);
    INT_PTR OnMsg_WM_HELP(const HELPINFO* info);
    INT_PTR OnMsg_WM_CONTEXTMENU(HWND window, LPARAM point);
    void InitFoldableArea();
    // selectingEnd: the range end whose selection is changing, or 0.
    void UpdateControls(int selectingEnd = 0);

    CDeviceFind* m_finder;
};

// The progress page: the running search, the result list and the choice of devices.
class CDeviceFindProgress : public CDlgBase {
public:
    explicit CDeviceFindProgress(CDeviceFind* finder) : m_finder(finder) {}

protected:
    INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    INT_PTR OnMsg_WM_INITDIALOG();
    INT_PTR OnMsg_WM_COMMAND(WORD id);
    INT_PTR OnMsg_WM_NOTIFY(const NMHDR* header);
    INT_PTR OnMsg_WM_CONTEXTMENU(HWND window, LPARAM point);
    INT_PTR OnMsg_WM_TIMER(UINT_PTR id);

    CDeviceFind* m_finder;
};

// The frame: holds the pages, sizes them, routes commands and posts the done notice when it
// closes. It deletes itself when its window goes.
class CDeviceFindFrame : public CWndBase {
public:
    explicit CDeviceFindFrame(CDeviceFind* finder) : m_finder(finder) {}
    ~CDeviceFindFrame() override;

    CDeviceFindSettings* Settings() const { return m_settings; }
    CDeviceFindProgress* Progress() const { return m_progress; }

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnNcDestroy() override;

private:
    LRESULT OnMsg_WM_CREATE();
    LRESULT OnMsg_WM_SIZE(WPARAM how, LPARAM size);
    LRESULT OnMsg_WM_SIZING(WPARAM edge, RECT* rect);
    LRESULT OnMsg_WM_COMMAND(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_CLOSE();
    LRESULT OnMsg_WM_TIMER(UINT_PTR id);
    void PassToHelp(UINT msg, WPARAM wParam, LPARAM lParam);

    CDeviceFind* m_finder;
    CDeviceFindSettings* m_settings = nullptr;
    CDeviceFindProgress* m_progress = nullptr;
};

}  // namespace NsUtilCpp
