// Resizable dialogs: a size grip in the corner and controls that move or stretch
// with the right and bottom edges; the initial size is the minimum.
#pragma once
#include <windows.h>

// Anchor flags of xUtilResizeDlgSetAnchor (2 wins over 1, 8 over 4).
enum {
    RESIZEDLG_MOVE_RIGHT = 1,
    RESIZEDLG_STRETCH_RIGHT = 2,
    RESIZEDLG_MOVE_BOTTOM = 4,
    RESIZEDLG_STRETCH_BOTTOM = 8
};
// Flag of xUtilResizeDlgInit: show the grip and let it size the window.
enum { RESIZEDLG_GRIP = 1 };
// Dialog item id of the size grip.
enum { RESIZEDLG_GRIP_ID = 0xFEFE };

// Adds the grip (placed above control gripAboveId when not 0) and subclasses the dialog
// until it is destroyed; 1 on success, 0 on failure.
int xUtilResizeDlgInit(HWND hDlg, DWORD flags, int gripAboveId);
// Registers a control or changes its anchor flags; 0 when the dialog has no such
// control or was not initialised.
int xUtilResizeDlgSetAnchor(HWND hDlg, int itemId, DWORD anchors);
