// Plug-in dispatcher and plug-in check as the engine sees them; the views fill them in.
#include "source/zmplugin_entry.h"

#include <cstring>

#include "util/utrace.h"

// Routes plug-in commands and the open-window check through two process-wide function pointers,
// which the setters replace and which must be installed before the calls that rely on them.
UTIL_TRACE_MODULE("zmplugin_entry.cpp", "Skyra")

namespace {

PluginDevCommandFn g_dispatcher = nullptr;
PluginActivityLogOpenFn g_activityLogOpen = nullptr;

}  // namespace

void xPluginSetDevCommand(PluginDevCommandFn dispatcher)
{
    g_dispatcher = dispatcher;
}

void xPluginSetActivityLogOpen(PluginActivityLogOpenFn test)
{
    g_activityLogOpen = test;
}

int xPluginDevCommand(HWND mainWindow, ObjDevice* device, const char* module, const char* action,
                      const char* parameters, PluginExpandCallback expand, void* expandContext)
{
    if (!module)
        return 1;
    if (!g_dispatcher) {
        XTRACE("xPluginDevCommand", "Unknown module: %s", module);
        return 1;
    }
    return g_dispatcher(mainWindow, device, module, action, parameters, expand, expandContext);
}

bool xPluginCondition(ObjDevice* device, const char* check, const char* further)
{
    // The null tests must come before strcmp. It stops at the first terminator, so only the first
    // value of the further multi-string is compared and later values are ignored.
    if (!check || !further || std::strcmp(check, "IsOpen") != 0 || std::strcmp(further, "ActivityLog") != 0)
        return false;
    return g_activityLogOpen && g_activityLogOpen(device);
}
