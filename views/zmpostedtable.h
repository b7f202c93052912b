// Table windows whose rows are posted to the window and inserted on the GUI thread (the VPN
// and firewall views): a refresh asked for while a walk runs is carried out once the walk's
// end has arrived, after every row the walk posted.
#pragma once
#include "util/uthread.h"
#include "views/zmtablewnd.h"

class CPostedTableWnd : public CTableWnd {
public:
    CPostedTableWnd(const TableKind& kind, const WndCreateInfo& create, const char* filePath);
    ~CPostedTableWnd() override;

    static CTableWnd* Make(const TableKind& kind, const WndCreateInfo& create, const char* filePath);
    // Posts the kind's refresh command to the device's window; false when it has none.
    static bool PostRefresh(const TableKind& kind, HWND mainWindow, ObjDevice* device);

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Clears the list and walks again, or remembers the refresh while a walk runs.
    void RefreshOrRemember();

private:
    UTIL_CRITSECT m_lock;       // the busy and refresh-pending decisions
    bool m_refreshPending = false;
};
