// Entries of a dialog kind of device views in the dispatcher's chains: its windows of a
// main window closed (one device's or all), hidden and shown through the kind's list.
#pragma once
#include "views/zmplugin.h"
#include "views/zmwndlist.h"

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
