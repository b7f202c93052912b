// Table windows with posted rows and a refresh remembered while a walk runs.
#include "views/zmpostedtable.h"

// Keeps a refresh from starting while a walk is still filling the table. A refresh command either
// starts at once or, while the window is busy, sets a flag that the WM_TABLE_DONE handler takes up
// after the base class has handled the end of the walk. The lock makes the busy test and the flag
// one decision, and is released before Refresh() runs.
CPostedTableWnd::CPostedTableWnd(const TableKind& kind, const WndCreateInfo& create, const char* filePath)
    : CTableWnd(kind, create, filePath), m_lock(xUtilCreateCritSect())
{
}

CPostedTableWnd::~CPostedTableWnd()
{
    if (m_lock)
        xUtilDeleteCritSect(m_lock);
}

CTableWnd* CPostedTableWnd::Make(const TableKind& kind, const WndCreateInfo& create, const char* filePath)
{
    return new CPostedTableWnd(kind, create, filePath);
}

bool CPostedTableWnd::PostRefresh(const TableKind& kind, HWND mainWindow, ObjDevice* device)
{
    HWND window = xPluginWindowList(kind.kind).FindWindowA(mainWindow, nullptr, device);
    if (!window)
        return false;
    // Posted, not called, so the refresh runs on the thread that owns the window.
    PostMessageA(window, WM_COMMAND, kind.refreshId, 0);
    return true;
}

void CPostedTableWnd::RefreshOrRemember()
{
    xUtilEnterCritSect(m_lock);
    const bool busy = IsBusy();
    if (busy)
        m_refreshPending = true;
    xUtilLeaveCritSect(m_lock);
    if (!busy)
        Refresh();
}

LRESULT CPostedTableWnd::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_COMMAND:
        if (LOWORD(wParam) != Kind().refreshId)
            break;
        RefreshOrRemember();
        return 0;
    case WM_TABLE_DONE: {
        // queued behind every row of the walk that ended: the list can be cleared now
        LRESULT result = CTableWnd::OnMessage(msg, wParam, lParam);
        xUtilEnterCritSect(m_lock);
        // Several requests during one walk share the flag and give one refresh. None starts after
        // a cancelled walk or a nonzero wParam.
        const bool again = m_refreshPending && !Record().cancel && wParam == 0;
        if (again)
            m_refreshPending = false;
        xUtilLeaveCritSect(m_lock);
        if (again)
            Refresh();
        return result;
    }
    default:
        break;
    }
    return CTableWnd::OnMessage(msg, wParam, lParam);
}
