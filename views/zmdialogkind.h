// Entries of a dialog kind of device views in the dispatcher's chains: its windows of a
// main window closed (one device's or all), hidden and shown through the kind's list.
#pragma once
#include "util/CWndBase.h"
#include "views/zmplugin.h"
#include "views/zmwndlist.h"

// The big and small icon of a view dialog from the program's icon of that id.
inline void xPluginDialogIcons(HWND dialog, HINSTANCE module, int id)
{
    for (int size : {ICON_BIG, ICON_SMALL}) {
        int edge = GetSystemMetrics(size == ICON_BIG ? SM_CXICON : SM_CXSMICON);
        HANDLE icon = LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_ICON, edge, edge, 0);
        SendMessageA(dialog, WM_SETICON, size, reinterpret_cast<LPARAM>(icon));
    }
}

// A control's rectangle in the dialog's client coordinates.
inline RECT xPluginChildRect(HWND dialog, int id)
{
    RECT rc = {};
    GetWindowRect(GetDlgItem(dialog, id), &rc);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

// An open view asked for again: shown when hidden, restored when iconic, else brought forward.
inline void xPluginWindowRaise(HWND window)
{
    if (!IsWindowVisible(window))
        ShowWindow(window, SW_SHOW);
    else if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    else
        SetForegroundWindow(window);
}

// The modeless dialog of a new view object, without owner, in the kind's list; with show fitted
// and shown. Null on failure, the object then deleted (the caller traces).
inline HWND xPluginDialogCreate(CDlgBase* dialog, int kind, HINSTANCE module, unsigned id, BYTE show)
{
    HWND window = dialog->CreateModeless(module, MAKEINTRESOURCEA(id), nullptr);
    if (!window) {
        delete dialog;
        return nullptr;
    }
    xPluginWindowList(kind).AddWindow(window);
    if (show) {
        xPluginWindowFitColumns(window, nullptr);
        ShowWindow(window, SW_SHOW);
    }
    return window;
}

template <PluginKind Kind>
struct PluginDialogKind {
    static void CloseDevice(HWND mainWindow, ObjDevice* device)
    {
        xPluginWindowList(Kind).CloseWindows(mainWindow, device);
    }
    static BOOL CloseAll(HWND mainWindow)
    {
        return xPluginWindowList(Kind).CloseWindows(mainWindow, WNDLIST_ANY_DEVICE) ? TRUE : FALSE;
    }
    static int HideAll(HWND mainWindow) { return xPluginWindowList(Kind).HideWindows(mainWindow); }
    static int ShowAll(HWND mainWindow) { return xPluginWindowList(Kind).ShowWindows(mainWindow); }
    // The chain entries and the open function of the kind.
    static void Install(HWND (*open)(const PluginOpenArgs& args))
    {
        PluginKindEntries& e = xPluginKind(Kind);
        e.open = open;
        e.closeDevice = CloseDevice;
        e.closeAll = CloseAll;
        e.hideAll = HideAll;
        e.showAll = ShowAll;
    }
};
