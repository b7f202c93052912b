// Window lists of the view kinds and the window records.
#include "views/zmwndlist.h"

#include <commctrl.h>

#include <cstdlib>
#include <cstring>

#include "util/CWndBase.h"
#include "util/umisc.h"
#include "util/utrace.h"
#include "views/zmplugin.h"

// Keeps the handles of open view windows in lists, together with the record that ties a window to
// its main window and device. A creation record is filled first, the window's own record is copied
// from it, and xViewWndInfo later finds that record from the bare handle. The list operations
// share one iteration, which reads the record of each window it passes and hands matching windows
// to a small handler. Separately, a scope object marks a view as running a modal loop, so that a
// close arriving meanwhile can be kept back.
UTIL_TRACE_MODULE("zmwndlist.cpp", "Skyra")

namespace {

// Null becomes an owned empty string, so a record's title can be freed without a special case.
char* CopyTitle(const char* text)
{
    return _strdup(text ? text : "");
}

}  // namespace

WndInfo* xViewWndInfo(HWND window)
{
    // The objects are asked before the user data, because an owner's user data is not its record
    // and must not be cast to one. A handle without an object gives null, which dynamic_cast
    // passes on, so the next source is tried.
    if (auto* owner = dynamic_cast<CViewInfoOwner*>(CWndBase::FromHandle(window)))
        return owner->GetViewInfo();
    if (auto* owner = dynamic_cast<CViewInfoOwner*>(CDlgBase::FromHandle(window)))
        return owner->GetViewInfo();
    return reinterpret_cast<WndInfo*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

CViewModal* CViewModal::FromHandle(HWND view)
{
    // The view may have been destroyed while its loop ran; the scope's end then finds no window
    // and does nothing.
    if (!view || !IsWindow(view))
        return nullptr;
    if (auto* modal = dynamic_cast<CViewModal*>(CWndBase::FromHandle(view)))
        return modal;
    return dynamic_cast<CViewModal*>(CDlgBase::FromHandle(view));
}

CViewModal::CScope::CScope(HWND view) : m_view(view)
{
    if (CViewModal* modal = FromHandle(view))
        modal->m_modal.Enter();
}

CViewModal::CScope::~CScope()
{
    // Looked up again instead of keeping the object's pointer from the constructor, since the
    // object may be gone by now.
    if (CViewModal* modal = FromHandle(m_view))
        modal->m_modal.Leave(m_view);
}

bool CViewModal::CloseDeferred(WPARAM how)
{
    return m_modal.Defer(how, "CViewModal::CloseDeferred");
}

int xViewMessageBox(HWND view, LPCSTR text, LPCSTR caption, UINT flags, LPCSTR icon)
{
    // The scope ends after the box has returned, so the whole box runs inside it.
    CViewModal::CScope modal(view);
    return xUtilMessageBox(view, text, caption, flags, icon);
}

void WndCreateInfoInit(WndCreateInfo* record, HWND mainWindow, ObjDevice* device, const char* title)
{
    WndCreateInfoInitData(record, mainWindow, nullptr, device, title);
}

void WndCreateInfoInitData(WndCreateInfo* record, HWND mainWindow, void* data, ObjDevice* device,
                           const char* title)
{
    // The old contents are overwritten unread: the record may be uninitialised, but a filled one
    // must be freed first or its title copy is lost.
    record->title = CopyTitle(title);
    record->mainWindow = mainWindow;
    record->window = nullptr;
    record->temporary = xSkyraTempWindow(mainWindow) ? TRUE : FALSE;
    record->device = device;
    record->data = data;
}

void WndInfoFromCreate(WndInfo* record, const WndCreateInfo* create, HWND window)
{
    WndInfoFromCreateData(record, create, window);
    // Has to follow the copy, which takes over the creation record's data pointer.
    record->data = nullptr;
}

void WndInfoFromCreateData(WndInfo* record, const WndCreateInfo* create, HWND window)
{
    // A second copy, so both records own their title and can be freed in either order.
    record->title = CopyTitle(create->title);
    record->mainWindow = create->mainWindow;
    record->window = window;
    record->temporary = create->temporary;
    record->device = create->device;
    record->data = create->data;
}

void WndInfoSetTitle(WndInfo* record, const char* text)
{
    // The text must not point into the record's present title, which is gone before the copy is
    // made.
    std::free(record->title);
    record->title = CopyTitle(text);
}

void WndInfoFree(WndInfo* record)
{
    std::free(record->title);
    // Makes a second call harmless, as free accepts null.
    record->title = nullptr;
}

void WndCreateInfoFree(WndCreateInfo* record)
{
    std::free(record->title);
    record->title = nullptr;
}

void WndStateInit(WndStateInfo* record, const WndCreateInfo* create, HWND window)
{
    // This variant drops the creation data, so info.data is null here even when the creation
    // record carried some.
    WndInfoFromCreate(&record->info, create, window);
    record->cancel = 0;
    record->busy = 0;
    record->extra = nullptr;
}

int ListViewClearItems(HWND listView, bool freeSortState)
{
    int count = static_cast<int>(SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0));
    // The records are freed while the rows still exist; once the rows are deleted, their item data
    // could no longer be reached.
    for (int i = 0; i < count; ++i) {
        LVITEMA item = {};
        item.mask = LVIF_PARAM;
        item.iItem = i;
        if (SendMessageA(listView, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
            std::free(reinterpret_cast<void*>(item.lParam));
    }
    SendMessageA(listView, LVM_DELETEALLITEMS, 0, 0);
    if (freeSortState) {
        std::free(reinterpret_cast<void*>(GetWindowLongPtrA(listView, GWLP_USERDATA)));
        // Cleared so that a later call does not free the same sort state again.
        SetWindowLongPtrA(listView, GWLP_USERDATA, 0);
    }
    return 1;
}

void CListWindow::AddWindow(HWND window)
{
    xUtilListAppend(m_list, window);
}

void CListWindow::RemoveWindow(HWND window)
{
    xUtilListRemove(m_list, window, 0);
}

HWND CListWindow::NextMatch(HWND mainWindow, ObjDevice* device, const char* function, bool* broken)
{
    while (m_iter) {
        HWND window = static_cast<HWND>(IterNext());
        WndInfo* info = xViewWndInfo(window);
        if (!info) {
            XTRACE(function, "No user data.");
            *broken = true;
            return nullptr;
        }
        // A null device is an ordinary value here and matches records whose device is null;
        // WNDLIST_ANY_DEVICE skips the comparison.
        if (info->mainWindow == mainWindow && (device == WNDLIST_ANY_DEVICE || info->device == device))
            return window;
    }
    return nullptr;
}

HWND CListWindow::FindWindowA(HWND mainWindow, HWND after, ObjDevice* device)
{
    if (!IterStart())
        return nullptr;
    bool broken = false;
    // With A, B, C in the list and 'after' B, the loop consumes A and B and the search begins at
    // C. If 'after' is not in the list, everything is consumed and the result is null.
    if (after) {
        // skip up to and including 'after'
        while (m_iter && static_cast<HWND>(IterNext()) != after) {
        }
    }
    HWND found = NextMatch(mainWindow, device, "CListWindow::FindWindowA", &broken);
    IterEnd();
    return found;
}

template <class Handle>
int CListWindow::Walk(HWND mainWindow, ObjDevice* device, const char* function, Handle handle)
{
    if (!IterStart())
        return 0;
    bool broken = false;
    int count = 0;
    HWND window = NextMatch(mainWindow, device, function, &broken);
    while (window) {
        // the next one first: the current window may leave the list
        HWND next = NextMatch(mainWindow, device, function, &broken);
        // A refusal ends the walk with -1 and drops the window fetched in advance. A window
        // without a record also ends it, but the count reached so far is returned.
        if (!handle(window, &count)) {
            next = nullptr;
            count = -1;
        }
        window = next;
    }
    IterEnd();
    return count;
}

int CListWindow::ShowWindows(HWND mainWindow)
{
    return Walk(mainWindow, WNDLIST_ANY_DEVICE, "CListWindow::ShowWindows", [](HWND w, int* n) {
        if (!IsWindowVisible(w))
            ShowWindow(w, SW_SHOWNA);
        else if (IsIconic(w))
            ShowWindow(w, SW_RESTORE);
        else
            SetForegroundWindow(w);
        // Sent after the change, so the window stores its new state.
        SendMessageA(w, WM_APP_STOREVIEW, 0, 0);
        ++*n;
        return true;
    });
}

int CListWindow::HideWindows(HWND mainWindow)
{
    return Walk(mainWindow, WNDLIST_ANY_DEVICE, "CListWindow::HideWindows", [](HWND w, int* n) {
        // ShowWindow returns zero when the window was hidden before; that is traced, and the
        // window is still counted.
        if (!ShowWindow(w, SW_HIDE))
            XTRACE("CListWindow::HideWindows", "The window was previously hidden.");
        if (IsWindowVisible(w))
            XTRACE("CListWindow::HideWindows", "In spite of SW_HIDE the window is visible!");
        SendMessageA(w, WM_APP_STOREVIEW, 0, 0);
        ++*n;
        return true;
    });
}

bool CListWindow::CloseWindows(HWND mainWindow, ObjDevice* device)
{
    return Walk(mainWindow, device, "CListWindow::CloseWindows", [](HWND w, int*) {
        // A non-zero answer counts as a refusal. The handler leaves the count alone, so Walk gives
        // 0 or -1, and having no window to close is a success.
        if (SendMessageA(w, WM_CLOSE, 1, 0) != 0) {
            XTRACE("CListWindow::CloseWindows", "Closing the window failed.");
            return false;
        }
        return true;
    }) >= 0;
}

int CListWindow::PositionsStore(HWND mainWindow, ObjDevice* device)
{
    return Walk(mainWindow, device, "CListWindow::PositionsStore", [](HWND w, int* n) {
        // An answer of zero does not stop the walk: three windows with one failing give 2.
        if (SendMessageA(w, WM_APP_STOREVIEW, 0, 0) != 0)
            ++*n;
        else
            XTRACE("CListWindow::PositionsStore", "Store position of the window failed.");
        return true;
    });
}
