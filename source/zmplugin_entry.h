// Entry points of the device views that description-file actions call: the plug-in command
// dispatcher and the plug-in check of queries. The device-view layer installs the real
// dispatcher and the activity-log test; without them no module is served.
#pragma once
#include <windows.h>

#include <cstddef>

struct ObjDevice;

// Expands the description file's variables in text (size characters) in place; returns the
// length written.
using PluginExpandCallback = int (*)(char* text, size_t size, void* context);

// The dispatcher: 0 when the module served the action, non-zero otherwise.
using PluginDevCommandFn = int (*)(HWND mainWindow, ObjDevice* device, const char* module,
                                   const char* action, const char* parameters,
                                   PluginExpandCallback expand, void* expandContext);
// Whether the device's activity-log window is open.
using PluginActivityLogOpenFn = bool (*)(ObjDevice* device);

// Null restores the defaults (nothing served, no window open).
void xPluginSetDevCommand(PluginDevCommandFn dispatcher);
void xPluginSetActivityLogOpen(PluginActivityLogOpenFn test);

// Passes a command to the dispatcher: main window, device or null, module name, action name
// or null, parameter multi-string of name and value pairs or null, expansion callback or null
// and its context. Without a dispatcher "Unknown module: %s" is traced and 1 returned.
int xPluginDevCommand(HWND mainWindow, ObjDevice* device, const char* module, const char* action,
                      const char* parameters, PluginExpandCallback expand, void* expandContext);
// The plug-in check of a query: true only for the check word "IsOpen" with the first further
// value "ActivityLog" while the device's activity-log window is open. further is a
// multi-string or null.
bool xPluginCondition(ObjDevice* device, const char* check, const char* further);
