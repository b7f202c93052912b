// Resizable dialogs: grip, anchored controls and a minimum size.
#include "util/uresizedlg.h"

#include <vector>

#include "util/CWndBase.h"
#include "util/utrace.h"

UTIL_TRACE_MODULE("uresizedlg.cpp", "Lib.Util")

namespace {

// How one control follows the dialog's size. Flags of 0 leave it where it is.
struct ResizeAnchor {
    int id;
    DWORD flags;
};

const UINT_PTR kResizeId = 0x5244;  // subclass id of a resizable dialog

// The private data of a resizable dialog, which it subclasses; deleted with the dialog.
struct ResizeDlgData {
    DWORD flags;
    // The window rectangle at the time of xUtilResizeDlgInit; its width and height are the minimum
    // size.
    RECT initial;
    // Client size at the last layout. The next WM_SIZE moves controls by the difference, so it
    // must be updated after every layout.
    int lastWidth;
    int lastHeight;
    std::vector<ResizeAnchor> controls;
    LRESULT ResizeDlgProc(UINT msg, WPARAM wParam, LPARAM lParam);
    CWndSubclassOf<ResizeDlgData> hook{this, &ResizeDlgData::ResizeDlgProc};
};

// Null for a dialog that xUtilResizeDlgInit has not set up.
ResizeDlgData* FindData(HWND hDlg)
{
    auto* hook = CWndSubclass::From<CWndSubclassOf<ResizeDlgData>>(hDlg, kResizeId);
    return hook ? hook->GetOwner() : nullptr;
}

void OnMsg_WM_SIZE(HWND hDlg, HWND hGrip, ResizeDlgData* data)
{
    RECT client;
    GetClientRect(hDlg, &client);
    // Anchors work on differences: when the client width goes from 300 to 320, dx is 20, and a
    // right-stretched control ending at 290 then ends at 310.
    const int dx = client.right - data->lastWidth;
    const int dy = client.bottom - data->lastHeight;
    // Only one window in the system can be locked at a time, so the unlock further down runs only
    // if this call succeeded.
    const BOOL locked = LockWindowUpdate(hDlg);
    SetWindowPos(hGrip, nullptr, client.right - GetSystemMetrics(SM_CXVSCROLL),
                 client.bottom - GetSystemMetrics(SM_CYHSCROLL), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (const ResizeAnchor& a : data->controls) {
        HWND hCtl = GetDlgItem(hDlg, a.id);
        if (!a.flags || !hCtl)
            continue;
        RECT rc;
        GetWindowRect(hCtl, &rc);
        MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&rc), 2);
        // Stretching moves only the far edge, moving shifts both. If both flags are set,
        // stretching wins; width and height are decided separately.
        if (a.flags & RESIZEDLG_STRETCH_RIGHT) {
            rc.right += dx;
        } else if (a.flags & RESIZEDLG_MOVE_RIGHT) {
            rc.left += dx;
            rc.right += dx;
        }
        if (a.flags & RESIZEDLG_STRETCH_BOTTOM) {
            rc.bottom += dy;
        } else if (a.flags & RESIZEDLG_MOVE_BOTTOM) {
            rc.top += dy;
            rc.bottom += dy;
        }
        SetWindowPos(hCtl, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (locked)
        LockWindowUpdate(nullptr);
    InvalidateRect(hDlg, nullptr, TRUE);
    data->lastWidth = client.right;
    data->lastHeight = client.bottom;
}

// Corrects the proposed window rectangle in place while the user drags. The dragged edge is held
// back and the opposite one stays put: with a minimum width of 300, dragging the left edge to 100
// while the right is at 350 sets left to 50.
void OnMsg_WM_SIZING(WPARAM edge, RECT* rc, const ResizeDlgData* data)
{
    const int minWidth = data->initial.right - data->initial.left;
    const int minHeight = data->initial.bottom - data->initial.top;
    if (rc->right - rc->left < minWidth) {
        if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT)
            rc->left = rc->right - minWidth;
        else
            rc->right = rc->left + minWidth;
    }
    if (rc->bottom - rc->top < minHeight) {
        if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
            rc->top = rc->bottom - minHeight;
        else
            rc->bottom = rc->top + minHeight;
    }
}

}  // namespace

int xUtilResizeDlgInit(HWND hDlg, DWORD flags, int gripAboveId)
{
    // This also refuses a second call for the same dialog, since the first one left its grip
    // there.
    if (GetDlgItem(hDlg, RESIZEDLG_GRIP_ID)) {
        XTRACE("xUtilResizeDlgInit", "Child control ID 0x%04x already in use!", RESIZEDLG_GRIP_ID);
        return 0;
    }
    RECT client;
    GetClientRect(hDlg, &client);
    const int cx = GetSystemMetrics(SM_CXVSCROLL);
    const int cy = GetSystemMetrics(SM_CYHSCROLL);
    // Created without WS_VISIBLE and shown only if the grip flag is set. The hidden control still
    // exists otherwise, and its id marks the dialog as set up.
    HWND hGrip = CreateWindowExA(0, "Static", "", WS_CHILD | SS_OWNERDRAW, client.right - cx, client.bottom - cy, cx, cy,
                                 hDlg, reinterpret_cast<HMENU>(static_cast<INT_PTR>(RESIZEDLG_GRIP_ID)),
                                 reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(hDlg, GWLP_HINSTANCE)), nullptr);
    if (!hGrip) {
        XTRACE("xUtilResizeDlgInit", "Can't create size grip static control!");
        return 0;
    }
    ResizeDlgData* data = new ResizeDlgData();
    data->flags = flags;
    GetWindowRect(hDlg, &data->initial);
    data->lastWidth = client.right;
    data->lastHeight = client.bottom;
    // Once attached, the data belongs to the dialog and is deleted on WM_DESTROY. Until then it
    // and the grip have to be removed here.
    if (!data->hook.Attach(hDlg, kResizeId)) {
        delete data;
        DestroyWindow(hGrip);
        return 0;
    }
    // Without a grip the setup is complete: anchors and the minimum size work all the same.
    if (!(flags & RESIZEDLG_GRIP))
        return 1;
    ShowWindow(hGrip, SW_SHOWNA);
    if (gripAboveId) {
        HWND hCtl = GetDlgItem(hDlg, gripAboveId);
        if (!hCtl) {
            XTRACE("xUtilResizeDlgInit", "Could not find control with ID %u in %#010x!",
                   static_cast<unsigned>(gripAboveId), static_cast<unsigned>(reinterpret_cast<UINT_PTR>(hDlg)));
            return 0;
        }
        // Puts the control directly behind the grip in the z-order, so the grip stays visible
        // where the two overlap.
        if (!SetWindowPos(hCtl, hGrip, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE)) {
            XTRACE("xUtilResizeDlgInit", "Could not position %#010x!",
                   static_cast<unsigned>(reinterpret_cast<UINT_PTR>(hCtl)));
            return 0;
        }
    }
    return 1;
}

// Keeps one entry per control: a repeated call replaces the anchors instead of adding a second
// entry, which would move the control twice. The dialog must have been set up and the control must
// exist.
int xUtilResizeDlgSetAnchor(HWND hDlg, int itemId, DWORD anchors)
{
    ResizeDlgData* data = FindData(hDlg);
    if (!data || !GetDlgItem(hDlg, itemId))
        return 0;
    for (ResizeAnchor& a : data->controls) {
        if (a.id == itemId) {
            a.flags = anchors;
            return 1;
        }
    }
    data->controls.push_back({itemId, anchors});
    return 1;
}

namespace {

LRESULT ResizeDlgData::ResizeDlgProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hDlg = hook.Hwnd();
    HWND hGrip = GetDlgItem(hDlg, RESIZEDLG_GRIP_ID);
    ResizeDlgData* data = this;
    switch (msg) {
    case WM_SIZE:
        OnMsg_WM_SIZE(hDlg, hGrip, data);
        break;
    case WM_SIZING:
        OnMsg_WM_SIZING(wParam, reinterpret_cast<RECT*>(lParam), data);
        break;
    // Reporting the grip's area as the lower right border lets the system do the resizing when the
    // user drags it. The dialog is asked because a static control without SS_NOTIFY is transparent
    // to hit tests.
    case WM_NCHITTEST:
        if (data->flags & RESIZEDLG_GRIP) {
            // The casts keep the sign, since a monitor left of or above the primary one has
            // negative coordinates: 0xFFF6 must become -10.
            POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            RECT rc;
            GetWindowRect(hGrip, &rc);
            if (PtInRect(&rc, pt)) {
                return HTBOTTOMRIGHT;
            }
        }
        break;
    case WM_DRAWITEM:
        // The grip is an owner-drawn static, so its picture has to be painted here by the parent
        // dialog.
        if (wParam == RESIZEDLG_GRIP_ID) {
            const DRAWITEMSTRUCT* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            RECT rc = dis->rcItem;
            DrawFrameControl(dis->hDC, &rc, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
            return 1;
        }
        break;
    case WM_DESTROY: {
        // Default handling runs first because it needs hook, a member of this object. After the
        // delete only the local result may be used.
        LRESULT result = hook.Default(msg, wParam, lParam);
        delete this;
        return result;
    }
    default:
        break;
    }
    return hook.Default(msg, wParam, lParam);
}

}  // namespace
