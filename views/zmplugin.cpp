// The plug-in command dispatcher, the chains over the view kinds, the per-device plug-in
// data and the modeless-window registration of the views.
#include "views/zmplugin.h"

#include <cstring>

#include "app/common/ZmProcess.h"
#include "source/zmobjdev.h"
#include "source/zmobject.h"
#include "util/umisc.h"
#include "util/utrace.h"
#include "views/zmwndlist.h"

// Routes plug-in commands to the view kinds and runs the operations that cover every kind at once.
// A command names a module and an action; the module table decides whether it is accepted and
// which arguments the view gets, then the kind's record of callbacks does the work. Close, hide,
// show and class registration walk the same records, so a kind takes part just by filling in the
// matching callback. A global show flag ties hide, show and open together. The view modules must
// have filled their records, and the application services must be installed, before commands that
// need them arrive.
UTIL_TRACE_MODULE("zmplugin.cpp", "Skyra")

BYTE PluginShowFlag = 0;

namespace {

// The entry's position is its PluginKind value, because the name and class getters index the table
// by kind. A new kind therefore needs its row at the same position as its enumerator.
struct KindInfo {
    const char* name;
    // A null class also keeps the kind out of class registration and unregistration, even if its
    // record supplies those callbacks.
    const char* windowClass;  // null for a dialog kind
};

const KindInfo kKinds[PLUGIN_KIND_COUNT] = {
    {"Accounting", "SkyraAccountingPlugin"},
    {"DHCP", "SkyraDHCPPlugin"},
    {"Guestport", "SkyraGuestportPlugin"},
    {"Syslog", "SkyraSyslogPlugin"},
    {"Vpn", "SkyraVpnPlugin"},
    {"Firewall", "SkyraFirewallPlugin"},
    {"FWIPv6", "SkyraFWIPv6Plugin"},
    {"ActivityLog", "SkyraActivityLogPlugin"},
    {"Ping", nullptr},
    {"P2PAdjust", nullptr},
    {"Graph", nullptr},
    {"UTMCFCategory", "SkyraCFCatPlugin"},
    {"UTMCFLog", "SkyraCFLogPlugin"},
    {"Messages", "SkyraSMSPlugin"},
    {"VolumeBudget", "SkyraVolumeBudgetPlugin"},
    {"RadioFieldOptimization", nullptr},
    {"WIDS", "SkyraWIDSPlugin"},
    {"SLAmon", "SkyraSLAmonitoringPlugin"},
    {"VCMCL", "SkyraVCMCallLogPlugin"},
    {"iPerf", "SkyraiPerfPlugin"},
    {"BTScan", "SkyraBTScanPlugin"},
};

// Each view module fills its own record.
PluginKindEntries g_entries[PLUGIN_KIND_COUNT] = {};

// Indexed by list number. The activity log uses its kind number as its list number, so the kind
// values and list indexes have to stay in step.
CListWindow g_lists[PLUGIN_LIST_COUNT];

// A copy of what xPluginInstall received. Before that call all callbacks are null, which is why
// they are tested before use.
PluginAppServices g_services = {};

// Actions of a row.
enum : unsigned {
    // Bits combined in a row's action mask. ActivityLog, for example, has 0x01 + 0x02 + 0x08 +
    // 0x10 = 0x1B, so it accepts open, restore, properties and insert but not refresh.
    ACT_OPEN = 0x01,
    ACT_RESTORE = 0x02,
    ACT_REFRESH = 0x04,
    ACT_PROPERTIES = 0x08,
    ACT_INSERT = 0x10,       // InsertString / InsertValue
    ACT_COMMON = 0x20,       // RestoreOpenViews, RefreshDevice
};

enum : unsigned {
    // Preconditions checked while looking up the row. The code serving a row with one of these
    // bits can use that pointer without testing it for null.
    NEEDS_DEVICE = 0x01,
    NEEDS_MAIN = 0x02,
};

// Handling of a row besides the kind's entries.
enum RowWork : int {
    WORK_KIND,
    WORK_SPECANALYZER,
    WORK_TRACES,
    WORK_CONFIGURE,
    WORK_BROWSER,
    WORK_COMMON,
};

// Which optional arguments reach the view. Those a row does not ask for are nulled, so a view
// never sees parameters or an expand callback its row does not declare.
enum OpenArgs : int {
    ARGS_NONE,
    ARGS_PARAMS,
    ARGS_PARAMS_EXPAND,
    ARGS_SHOWFLAG,
    ARGS_IPERF_UDP,
    ARGS_IPERF_TCP,
};

// One command module. Rows not backed by a view kind carry PLUGIN_KIND_COUNT, which is one past
// the end of the records and must not be used as an index.
struct ModuleRow {
    const char* module;
    const char* link;        // plug-in link of the supported test, or null
    const char* link2;       // second link that also passes
    unsigned needs;
    unsigned actions;
    const char* insertAction;  // action name of ACT_INSERT
    OpenArgs args;
    // True when the dispatcher registers the returned window as a modeless dialog, unless it is
    // registered already.
    bool modeless;
    RowWork work;
    PluginKind kind;
};

const ModuleRow kModules[] = {
    {"BTScan", "BTScan", nullptr, 0, ACT_OPEN | ACT_RESTORE, nullptr, ARGS_NONE, true, WORK_KIND, PLUGIN_KIND_BTSCAN},
    {"VCMCL", "VCMCL", nullptr, 0, ACT_OPEN | ACT_RESTORE, nullptr, ARGS_NONE, true, WORK_KIND, PLUGIN_KIND_VCMCL},
    {"iPerfUDP", "iPerfUDP", "iPerfTCP", 0, ACT_OPEN | ACT_RESTORE, nullptr, ARGS_IPERF_UDP, true, WORK_KIND, PLUGIN_KIND_IPERF},
    {"iPerfTCP", "iPerfUDP", "iPerfTCP", 0, ACT_OPEN | ACT_RESTORE, nullptr, ARGS_IPERF_TCP, true, WORK_KIND, PLUGIN_KIND_IPERF},
    {"SLAmon", "SLAmon", nullptr, 0, ACT_OPEN | ACT_RESTORE, nullptr, ARGS_NONE, true, WORK_KIND, PLUGIN_KIND_SLAMON},
    {"WIDS", "plgnWIDS", nullptr, 0, ACT_OPEN | ACT_RESTORE, nullptr, ARGS_PARAMS, true, WORK_KIND, PLUGIN_KIND_WIDS},
    {"RadioFieldOptimization", "plgnRadioFieldOptimization", nullptr, 0, ACT_OPEN, nullptr, ARGS_NONE, true, WORK_KIND, PLUGIN_KIND_RADIOFIELDOPTI},
    {"VolumeBudget", "plgnVolumeBudget", nullptr, 0, ACT_OPEN | ACT_RESTORE, nullptr, ARGS_PARAMS_EXPAND, true, WORK_KIND, PLUGIN_KIND_VOLUMEBUDGET},
    {"Messages", "plgnMessages", nullptr, 0, ACT_OPEN | ACT_RESTORE, nullptr, ARGS_PARAMS, true, WORK_KIND, PLUGIN_KIND_MESSAGES},
    {"Vpn", "vpn", nullptr, NEEDS_DEVICE, ACT_OPEN | ACT_RESTORE | ACT_REFRESH, nullptr, ARGS_SHOWFLAG, false, WORK_KIND, PLUGIN_KIND_VPN},
    {"Accounting", "accounting", nullptr, 0, ACT_OPEN | ACT_RESTORE, nullptr, ARGS_NONE, false, WORK_KIND, PLUGIN_KIND_ACCOUNTING},
    {"DHCP", "DHCP", nullptr, 0, ACT_OPEN | ACT_RESTORE, nullptr, ARGS_NONE, false, WORK_KIND, PLUGIN_KIND_DHCP},
    {"Guestport", "plgnGuestport", nullptr, 0, ACT_OPEN | ACT_RESTORE, nullptr, ARGS_NONE, false, WORK_KIND, PLUGIN_KIND_GUESTPORT},
    {"Syslog", "syslog", nullptr, 0, ACT_OPEN | ACT_RESTORE, nullptr, ARGS_NONE, false, WORK_KIND, PLUGIN_KIND_SYSLOG},
    {"Firewall", "firewall", nullptr, NEEDS_DEVICE, ACT_OPEN | ACT_RESTORE | ACT_REFRESH, nullptr, ARGS_NONE, false, WORK_KIND, PLUGIN_KIND_FIREWALL},
    {"FWIPv6", "plgnFWIPv6", nullptr, NEEDS_DEVICE, ACT_OPEN | ACT_RESTORE | ACT_REFRESH, nullptr, ARGS_NONE, false, WORK_KIND, PLUGIN_KIND_FWIPV6},
    {"ActivityLog", "ActivityLog", nullptr, 0, ACT_OPEN | ACT_RESTORE | ACT_PROPERTIES | ACT_INSERT, "InsertString", ARGS_NONE, true, WORK_KIND, PLUGIN_KIND_ACTIVITYLOG},
    {"SpecAnalyzer", nullptr, nullptr, NEEDS_DEVICE | NEEDS_MAIN, ACT_OPEN, nullptr, ARGS_NONE, false, WORK_SPECANALYZER, PLUGIN_KIND_COUNT},
    {"Traces", nullptr, nullptr, NEEDS_MAIN, ACT_OPEN, nullptr, ARGS_NONE, false, WORK_TRACES, PLUGIN_KIND_COUNT},
    {"Configure", nullptr, nullptr, NEEDS_MAIN, ACT_OPEN, nullptr, ARGS_NONE, false, WORK_CONFIGURE, PLUGIN_KIND_COUNT},
    {"Browser", nullptr, nullptr, NEEDS_DEVICE | NEEDS_MAIN, ACT_OPEN, nullptr, ARGS_NONE, false, WORK_BROWSER, PLUGIN_KIND_COUNT},
    {"Ping", nullptr, nullptr, 0, ACT_OPEN, nullptr, ARGS_NONE, true, WORK_KIND, PLUGIN_KIND_PING},
    {"P2PAdjust", nullptr, nullptr, NEEDS_DEVICE, ACT_OPEN, nullptr, ARGS_PARAMS, true, WORK_KIND, PLUGIN_KIND_P2PADJUST},
    {"Graph", nullptr, nullptr, NEEDS_DEVICE, ACT_OPEN | ACT_RESTORE | ACT_INSERT, "InsertValue", ARGS_PARAMS_EXPAND, false, WORK_KIND, PLUGIN_KIND_GRAPH},
    {"UTMCFCategory", "UTMCFCategory", nullptr, 0, ACT_OPEN | ACT_RESTORE, nullptr, ARGS_NONE, false, WORK_KIND, PLUGIN_KIND_CFCATEGORY},
    {"UTMCFLog", "UTMCFLog", nullptr, 0, ACT_OPEN | ACT_RESTORE, nullptr, ARGS_NONE, false, WORK_KIND, PLUGIN_KIND_CFLOG},
    {"Common", nullptr, nullptr, NEEDS_DEVICE, ACT_COMMON, nullptr, ARGS_NONE, false, WORK_COMMON, PLUGIN_KIND_COUNT},
};

// Case is ignored and null never matches, not even another null. A row without an insert action
// can thus be compared directly with the caller's action.
bool Same(const char* a, const char* b)
{
    return a && b && _stricmp(a, b) == 0;
}

// The kind's own check, if present, replaces the link test entirely. For rows without NEEDS_DEVICE
// that check can be called with a null device.
bool Supported(const ModuleRow& row, ObjDevice* device)
{
    if (row.kind != PLUGIN_KIND_COUNT && g_entries[row.kind].supported)
        return g_entries[row.kind].supported(device) != FALSE;
    // With no device there is no link list to search, so the row passes. Modules that cannot work
    // without one rely on NEEDS_DEVICE instead.
    if (!row.link || !device)
        return true;
    // Both iPerf rows name both links, so a device having only the iPerfTCP link still passes for
    // the iPerfUDP module.
    return xPluginLinkFind(device, row.link) || (row.link2 && xPluginLinkFind(device, row.link2));
}

// A row that fails a precondition or the support test is passed over and the search continues. The
// caller sees the same null for an unknown module and for one not usable here.
const ModuleRow* FindRow(HWND mainWindow, ObjDevice* device, const char* module)
{
    for (const ModuleRow& row : kModules) {
        if (!Same(row.module, module))
            continue;
        if ((row.needs & NEEDS_DEVICE) && !device)
            continue;
        if ((row.needs & NEEDS_MAIN) && !mainWindow)
            continue;
        if (Supported(row, device))
            return &row;
    }
    return nullptr;
}

void RegisterReturned(const ModuleRow& row, HWND window)
{
    if (!row.modeless || !window || !g_skyra.modeless)
        return;
    // A view may have registered its own window while opening. Testing first keeps that
    // registration, with its own kind and owner, instead of adding a second one.
    if (!xUtilModelessIsRegistered(g_skyra.modeless, window))
        xPluginModelessRegister(window, UTIL_MODELESS_DIALOG, nullptr);
}

// True means an entry was found and called, not that a window appeared: the returned handle may be
// null and the command still counts as served.
bool OpenKind(const ModuleRow& row, const PluginOpenArgs& base, bool restore)
{
    const PluginKindEntries& e = g_entries[row.kind];
    PluginOpenArgs args = base;
    switch (row.args) {
    case ARGS_NONE:
        args.parameters = nullptr;
        args.expand = nullptr;
        args.expandContext = nullptr;
        break;
    case ARGS_PARAMS:
        args.expand = nullptr;
        args.expandContext = nullptr;
        break;
    case ARGS_PARAMS_EXPAND:
        break;
    case ARGS_SHOWFLAG:
        args.parameters = nullptr;
        args.expand = nullptr;
        args.expandContext = nullptr;
        // This view gets the address of the global flag, so it can also read changes made after it
        // was opened.
        args.showFlag = &PluginShowFlag;
        break;
    case ARGS_IPERF_UDP:
    case ARGS_IPERF_TCP:
        args.parameters = nullptr;
        args.expand = nullptr;
        args.expandContext = nullptr;
        // Both iPerf modules share one kind and one record; the variant is the only thing telling
        // its open entry which of the two was asked for.
        args.variant = row.args == ARGS_IPERF_UDP ? PLUGIN_IPERF_UDP : PLUGIN_IPERF_TCP;
        break;
    }
    // A restore falls back to the plain open entry when the kind has no restore entry of its own.
    HWND (*open)(const PluginOpenArgs&) = restore && e.restore ? e.restore : e.open;
    if (!open)
        return false;
    if (!restore) {
        args.show = PluginShowFlag;
        RegisterReturned(row, open(args));
        return true;
    }
    // While restoring, the flag is 0 both in the arguments and globally, so code reading either
    // one sees the same value. The earlier value returns afterwards: with 1 before, it is 0 during
    // the call and 1 again after it.
    BYTE saved = PluginShowFlag;
    PluginShowFlag = 0;
    args.show = 0;
    RegisterReturned(row, open(args));
    PluginShowFlag = saved;
    return true;
}

bool Insert(const ModuleRow& row, HWND mainWindow, ObjDevice* device, const char* module,
            const char* action, const char* parameters, PluginExpandCallback expand, void* context)
{
    const PluginKindEntries& e = g_entries[row.kind];
    if (!e.insert)
        return false;
    // The data kept from an earlier insert for the same device, module and action, or null the
    // first time. The entry gets its address and can create or replace it.
    void* data = xPluginDataFind(device, module, action);
    void (*release)(void*) = nullptr;
    e.insert(mainWindow, device, parameters, expand, context, &data, &release);
    // The release function doubles as the signal to store. An entry that leaves it null changes
    // nothing in the device's stored data.
    if (release)
        xPluginDataAdd(device, module, action, data, release);
    return true;
}

// Reads the device without a null test, which the NEEDS_DEVICE bit of the Common row allows. A
// missing action means restoring the open views.
bool Common(HWND mainWindow, ObjDevice* device, const char* action, const char* parameters,
            PluginExpandCallback expand, void* context)
{
    if (!action || Same(action, "RestoreOpenViews")) {
        // Nothing is restored for a device whose owner window is a temporary one, yet the command
        // counts as served.
        if (xSkyraTempWindow(static_cast<HWND>(device->ownerWindow)))
            return true;
        // Restoring can open several windows and move the focus. The window that was in front is
        // remembered and brought back only if another one took its place.
        HWND foreground = GetForegroundWindow();
        xPluginRestoreOpenViews(mainWindow, device);
        if (foreground && GetForegroundWindow() != foreground)
            SetForegroundWindow(foreground);
        return true;
    }
    // Counts as served even when no callback is installed.
    if (Same(action, "RefreshDevice")) {
        if (g_services.simulateLoginError)
            g_services.simulateLoginError(mainWindow, device, parameters, expand, context);
        return true;
    }
    return false;
}

}  // namespace

// ---- kinds --------------------------------------------------------------------------------

PluginKindEntries& xPluginKind(PluginKind kind)
{
    return g_entries[kind];
}

const char* xPluginKindName(PluginKind kind)
{
    return kKinds[kind].name;
}

const char* xPluginKindClass(PluginKind kind)
{
    return kKinds[kind].windowClass;
}

// Returned by reference and without a range check; the index must be below PLUGIN_LIST_COUNT.
CListWindow& xPluginWindowList(int list)
{
    return g_lists[list];
}

PluginAppServices& xPluginServices()
{
    return g_services;
}

namespace {

int DevCommandHook(HWND mainWindow, ObjDevice* device, const char* module, const char* action,
                   const char* parameters, PluginExpandCallback expand, void* context)
{
    return xPluginDevCommandRun(mainWindow, device, module, action, parameters, expand, context);
}

}  // namespace

// Copies the services, so the caller's structure need not outlive the call. It also hooks up the
// dispatcher and the activity log query for code that reaches them through those setters.
void xPluginInstall(const PluginAppServices& services)
{
    g_services = services;
    xPluginSetDevCommand(DevCommandHook);
    xPluginSetActivityLogOpen(xPluginActivityLogIsOpen);
}

// ---- dispatcher ------------------------------------------------------------------------

ObjPlugin* xPluginLinkFind(ObjDevice* device, const char* name)
{
    // The conditional start covers a null device or name: the loop then begins at null and the
    // result is null.
    for (ObjPlugin* p = device && name ? device->plugins : nullptr; p; p = p->next)
        if (_stricmp(p->name.c_str(), name) == 0)
            return p;
    return nullptr;
}

bool xPluginActivityLogIsOpen(ObjDevice* device)
{
    if (!device || !device->ownerWindow)
        return false;
    return xPluginWindowList(PLUGIN_KIND_ACTIVITYLOG)
               .FindWindowA(static_cast<HWND>(device->ownerWindow), nullptr, device) != nullptr;
}

// Returns 0 when the command was served and 1 when the module was not found, the action is not
// allowed for its row, or the needed callback is absent.
int xPluginDevCommandRun(HWND mainWindow, ObjDevice* device, const char* module, const char* action,
                         const char* parameters, PluginExpandCallback expand, void* expandContext)
{
    // The title lives on this stack frame, so a view that needs it after its entry returns must
    // keep its own copy. It stays null for a device without root items.
    char title[256] = "";
    const char* titleText = nullptr;
    if (device && device->rootItems) {
        ObjItem* root = device->rootItems;
        xObjGetItemText(root, ItemStateIndex(root), title, sizeof title);
        titleText = title;
    }
    const ModuleRow* row = FindRow(mainWindow, device, module);
    if (!row)
        return 1;
    PluginOpenArgs args = {mainWindow, device, titleText, parameters, expand, expandContext, 0, 0, nullptr};
    bool served = false;
    // A missing action means open. Ping, for example, opens with a null action or "OpenView",
    // while "RestoreOpenView" returns 1 because its row lacks ACT_RESTORE.
    const bool open = !action || Same(action, "OpenView");
    switch (row->work) {
    case WORK_KIND: {
        const PluginKindEntries& e = g_entries[row->kind];
        if (open && (row->actions & ACT_OPEN))
            served = OpenKind(*row, args, false);
        else if (Same(action, "RestoreOpenView") && (row->actions & ACT_RESTORE))
            served = OpenKind(*row, args, true);
        else if (Same(action, "RefreshView") && (row->actions & ACT_REFRESH) && e.refresh) {
            e.refresh(mainWindow, device);
            served = true;
        } else if (Same(action, "Properties") && (row->actions & ACT_PROPERTIES) && e.properties) {
            e.properties(mainWindow, device, titleText);
            served = true;
        } else if ((row->actions & ACT_INSERT) && Same(action, row->insertAction))
            served = Insert(*row, mainWindow, device, module, action, parameters, expand, expandContext);
        break;
    }
    case WORK_SPECANALYZER:
    case WORK_BROWSER:
        if (open) {
            // Both modules use the same browser call; the spectral path is the only difference
            // between them.
            xPluginBrowserOpen(mainWindow, device, titleText, parameters, PluginShowFlag,
                               row->work == WORK_SPECANALYZER ? "/spectral" : nullptr);
            served = true;
        }
        break;
    case WORK_TRACES:
        if (open && g_services.startTraceAnalysis) {
            g_services.startTraceAnalysis(mainWindow, parameters, device);
            served = true;
        }
        break;
    case WORK_CONFIGURE:
        if (open && g_services.startConfigProgram) {
            g_services.startConfigProgram(mainWindow, device);
            served = true;
        }
        break;
    case WORK_COMMON:
        served = Common(mainWindow, device, action, parameters, expand, expandContext);
        break;
    }
    return served ? 0 : 1;
}

// ---- chains ----------------------------------------------------------------------------

int xPluginClassesRegister(HINSTANCE instance)
{
    int result = 0;
    for (int k = 0; k < PLUGIN_KIND_COUNT; ++k)
        if (kKinds[k].windowClass && g_entries[k].registerClass)
            result = g_entries[k].registerClass(instance);
    return result;
}

void xPluginClassesUnregister()
{
    for (int k = 0; k < PLUGIN_KIND_COUNT; ++k)
        if (kKinds[k].windowClass && g_entries[k].unregisterClass)
            g_entries[k].unregisterClass();
}

// The kinds close their windows first and the device's plug-in data goes last, so closing code can
// still use that data.
void xPluginDevWindowsClose(HWND mainWindow, ObjDevice* device)
{
    for (const PluginKindEntries& e : g_entries)
        if (e.closeDevice)
            e.closeDevice(mainWindow, device);
    xPluginDataFree(device);
}

// Stops at the first kind that refuses. Kinds earlier in the order have already been asked by
// then, so false does not mean that nothing was closed.
bool xPluginWindowsCloseAll(HWND mainWindow)
{
    for (const PluginKindEntries& e : g_entries)
        if (e.closeAll && !e.closeAll(mainWindow))
            return false;
    return true;
}

int xPluginWindowsHideAll(HWND mainWindow)
{
    // Set before the kinds are called, so they already see the new state. Views opened later also
    // get 0, until the flag is set again.
    PluginShowFlag = 0;
    int count = 0;
    for (const PluginKindEntries& e : g_entries)
        if (e.hideAll)
            count += e.hideAll(mainWindow);
    return count;
}

void xPluginWindowsShowAll(HWND mainWindow)
{
    PluginShowFlag = 1;
    for (const PluginKindEntries& e : g_entries)
        if (e.showAll)
            e.showAll(mainWindow);
}

bool xPluginViewsShown()
{
    return PluginShowFlag != 0;
}

// Only the activity log's properties dialog is handled; any other name is ignored. Unlike module
// and action names in the dispatcher, this one must match in case.
void xPluginDialogDestroy(HWND mainWindow, const char* name, void* object)
{
    const PluginKindEntries& e = g_entries[PLUGIN_KIND_ACTIVITYLOG];
    if (name && std::strcmp(name, "ActivityLogProperties") == 0 && e.propertiesDestroy)
        e.propertiesDestroy(mainWindow, object);
}

// ---- plug-in data ----------------------------------------------------------------------

void* xPluginDataFind(ObjDevice* device, const char* module, const char* action)
{
    for (uint32_t i = 0; device && module && action && i < device->pluginDataCount; ++i) {
        const PluginDataEntry& e = device->pluginData[i];
        if (e.data && std::strcmp(e.module, module) == 0 && std::strcmp(e.action, action) == 0)
            return e.data;
    }
    return nullptr;
}

// Keeps one entry per module and action. An existing entry just takes the new pointers; its old
// release function is not called here.
void xPluginDataAdd(ObjDevice* device, const char* module, const char* action, void* data,
                    void (*release)(void*))
{
    if (PluginDataEntry* e = ObjDevicePluginDataFind(device, module, action)) {
        e->data = data;
        e->release = release;
        return;
    }
    if (!ObjDevicePluginDataAdd(device, module, action, data, release))
        XTRACE("xPluginDataAdd", "Out of memory!");
}

void xPluginDataFree(ObjDevice* device)
{
    ObjDevicePluginDataFree(device);
}

// Frees the data attached to each device, not the devices themselves; the list must stay intact
// because the next link is read after each step.
void xPluginDataFreeAll(ObjDevice* first)
{
    for (ObjDevice* d = first; d; d = d->next)
        xPluginDataFree(d);
}

// ---- modeless windows ------------------------------------------------------------------

bool xPluginModelessRegister(HWND window, int kind, HWND owner)
{
    // Without a modeless table the result is false and nothing is registered.
    return g_skyra.modeless && xUtilModelessRegister(g_skyra.modeless, window, kind, owner);
}

bool xPluginModelessRegisterSheet(HWND sheet, HWND owner)
{
    return xPluginModelessRegister(sheet, UTIL_MODELESS_SHEET, owner);
}

bool xPluginModelessUnregister(HWND window)
{
    return g_skyra.modeless && xUtilModelessUnregister(g_skyra.modeless, window);
}

bool xPluginWindowRegister(HWND window, int kind, void* owner)
{
    return xPluginModelessRegister(window, kind, static_cast<HWND>(owner));
}

bool xPluginWindowUnregister(HWND window)
{
    return xPluginModelessUnregister(window);
}
