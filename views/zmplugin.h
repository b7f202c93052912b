// Services of the device views that the main windows call. Until the views exist these
// record their calls and answer as a process without open views would.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

struct ObjDevice;

// Registers the window classes of every view; the result of the last registration.
int xPluginClassesRegister(HINSTANCE instance);
void xPluginClassesUnregister();
// Reopens the views recorded for the device; nothing for a temporary main window.
void xPluginRestoreOpenViews(HWND mainWindow, ObjDevice* device);
// False when a view refuses to close.
bool xPluginWindowsCloseAll(HWND mainWindow);
// The number of view windows hidden.
int xPluginWindowsHideAll(HWND mainWindow);
void xPluginWindowsShowAll(HWND mainWindow);
void xPluginDialogDestroy(HWND mainWindow, const char* name, void* object);
// Frees the plug-in data of every device of the list that starts with first.
void xPluginDataFreeAll(ObjDevice* first);
void xPluginDevWindowsClose(HWND mainWindow, ObjDevice* device);
bool xPluginWindowRegister(HWND window, int kind, void* data);
bool xPluginWindowUnregister(HWND window);
// Whether the main window's views are shown.
bool xPluginViewsShown();

// The calls so far ("xPluginWindowsCloseAll" ...), oldest first; taking them clears them.
std::vector<std::string> xPluginStandInTakeCalls();
// The answer of xPluginWindowsCloseAll from now on (true at the start).
void xPluginStandInSetCloseAnswer(bool agree);
