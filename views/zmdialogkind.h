// Entries of a dialog kind of device views in the dispatcher's chains: its windows of a
// main window closed (one device's or all), hidden and shown through the kind's list.
#pragma once
#include "util/CWndBase.h"
#include "util/umisc.h"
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

// The modeless dialog of a new view object, without owner, in the list; with show fitted and
// shown. Null on failure, the object then deleted (the caller traces).
inline HWND xPluginDialogInList(CDlgBase* dialog, CListWindow& list, HINSTANCE module, unsigned id, BYTE show)
{
    HWND window = dialog->CreateModeless(module, MAKEINTRESOURCEA(id), nullptr);
    if (!window) {
        delete dialog;
        return nullptr;
    }
    list.AddWindow(window);
    if (show) {
        xPluginWindowFitColumns(window, nullptr);
        ShowWindow(window, SW_SHOW);
    }
    return window;
}

// The same in the kind's list.
inline HWND xPluginDialogCreate(CDlgBase* dialog, int kind, HINSTANCE module, unsigned id, BYTE show)
{
    return xPluginDialogInList(dialog, xPluginWindowList(kind), module, id, show);
}

// A dialog that a view's open entry makes besides its window: its open entry returns no
// window to the dispatcher, so the dialog enters the modeless registry itself (TAB and Enter
// work in it) and leaves it at WM_DESTROY.
inline HWND xPluginDialogOpen(CDlgBase* dialog, CListWindow& list, HINSTANCE module, unsigned id, BYTE show)
{
    HWND window = xPluginDialogInList(dialog, list, module, id, show);
    if (window)
        xPluginModelessRegister(window, UTIL_MODELESS_DIALOG, nullptr);
    return window;
}

// A kind whose dialogs of a list of their own are closed, hidden and shown with the kind's
// windows: Install chains the list in front of the entries installed before.
template <PluginKind Kind, CListWindow& (*Dialogs)()>
struct PluginDialogChain {
    static inline PluginKindEntries s_next{};
    static void CloseDevice(HWND mainWindow, ObjDevice* device)
    {
        Dialogs().CloseWindows(mainWindow, device);
        if (s_next.closeDevice)
            s_next.closeDevice(mainWindow, device);
    }
    static BOOL CloseAll(HWND mainWindow)
    {
        if (!Dialogs().CloseWindows(mainWindow, WNDLIST_ANY_DEVICE))
            return FALSE;
        return s_next.closeAll ? s_next.closeAll(mainWindow) : TRUE;
    }
    static int HideAll(HWND mainWindow)
    {
        return Dialogs().HideWindows(mainWindow) + (s_next.hideAll ? s_next.hideAll(mainWindow) : 0);
    }
    static int ShowAll(HWND mainWindow)
    {
        return Dialogs().ShowWindows(mainWindow) + (s_next.showAll ? s_next.showAll(mainWindow) : 0);
    }
    static void Install()
    {
        PluginKindEntries& e = xPluginKind(Kind);
        s_next = e;
        e.closeDevice = CloseDevice;
        e.closeAll = CloseAll;
        e.hideAll = HideAll;
        e.showAll = ShowAll;
    }
};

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
