// The device-view framework: the plug-in command dispatcher with its module table, the
// chains over every view kind, the per-device plug-in data, the window lists of the kinds,
// the open views of a device and the stored window state of the views.
#pragma once
#include <windows.h>

#include <cstdint>

#include "source/zmplugin_entry.h"

struct ObjDevice;
class CListWindow;

// ---- the kinds and their entry points ---------------------------------------------------

// View kinds in framework order.
enum PluginKind : int {
    PLUGIN_KIND_ACCOUNTING,
    PLUGIN_KIND_DHCP,
    PLUGIN_KIND_GUESTPORT,
    PLUGIN_KIND_SYSLOG,
    PLUGIN_KIND_VPN,
    PLUGIN_KIND_FIREWALL,
    PLUGIN_KIND_FWIPV6,
    PLUGIN_KIND_ACTIVITYLOG,
    PLUGIN_KIND_PING,
    PLUGIN_KIND_P2PADJUST,
    PLUGIN_KIND_GRAPH,
    PLUGIN_KIND_CFCATEGORY,
    PLUGIN_KIND_CFLOG,
    PLUGIN_KIND_MESSAGES,
    PLUGIN_KIND_VOLUMEBUDGET,
    PLUGIN_KIND_RADIOFIELDOPTI,
    PLUGIN_KIND_WIDS,
    PLUGIN_KIND_SLAMON,
    PLUGIN_KIND_VCMCL,
    PLUGIN_KIND_IPERF,
    PLUGIN_KIND_BTSCAN,
    PLUGIN_KIND_COUNT
};

// Variant argument of the iPerf open function.
enum : int { PLUGIN_IPERF_UDP = 1, PLUGIN_IPERF_TCP = 2 };

// Arguments of a kind's open function; a kind reads those its own function takes.
struct PluginOpenArgs {
    HWND mainWindow;
    ObjDevice* device;
    const char* title;              // the device's display text, null without a device
    const char* parameters;         // name and value pairs, or null
    PluginExpandCallback expand;
    void* expandContext;
    int variant;                    // PLUGIN_IPERF_UDP / _TCP
    BYTE show;                      // restore the placement with activation
    BYTE* showFlag;                 // the VPN view gets the flag itself
};

// Entry points of one view kind. A kind whose module does not exist yet has an empty record
// and does nothing.
struct PluginKindEntries {
    HWND (*open)(const PluginOpenArgs& args);
    // RestoreOpenView; null: open with show 0
    HWND (*restore)(const PluginOpenArgs& args);
    void (*refresh)(HWND mainWindow, ObjDevice* device);
    // InsertString / InsertValue: *data is what the device holds for the pair; a set
    // *release makes the framework keep *data under the pair.
    void (*insert)(HWND mainWindow, ObjDevice* device, const char* parameters,
                   PluginExpandCallback expand, void* expandContext, void** data,
                   void (**release)(void*));
    void (*properties)(HWND mainWindow, ObjDevice* device, const char* title);
    // close request of the options sheet described by the record
    void (*propertiesDestroy)(HWND mainWindow, void* record);
    BOOL (*registerClass)(HINSTANCE instance);
    void (*unregisterClass)();
    // null: the device has the row's plug-in link, or no device is given
    BOOL (*supported)(ObjDevice* device);
    void (*closeDevice)(HWND mainWindow, ObjDevice* device);
    BOOL (*closeAll)(HWND mainWindow);
    int (*hideAll)(HWND mainWindow);
    int (*showAll)(HWND mainWindow);
};

// The record of a kind; a module fills its own.
PluginKindEntries& xPluginKind(PluginKind kind);
// Name of a kind ("Accounting", ...), its window class or null for a dialog kind.
const char* xPluginKindName(PluginKind kind);
const char* xPluginKindClass(PluginKind kind);

// Window lists of the kinds (the iPerf kind has two; the volume budget's add dialog and the
// SMS send dialog have their own).
enum PluginList : int {
    PLUGIN_LIST_IPERF_TCP = PLUGIN_KIND_COUNT,
    PLUGIN_LIST_VOLUMEBUDGET_ADD,
    PLUGIN_LIST_SMS_SEND,
    PLUGIN_LIST_COUNT
};
// The list of a kind (PluginKind, the iPerf kind's UDP windows) or of a PluginList.
CListWindow& xPluginWindowList(int list);

// Functions of the main edition that the dispatcher calls; the start-up sets them.
struct PluginAppServices {
    int (*startTraceAnalysis)(HWND window, const char* traceText, ObjDevice* device);
    int (*startConfigProgram)(HWND window, ObjDevice* device);
    int (*simulateLoginError)(HWND window, ObjDevice* device, const char* parameters,
                              PluginExpandCallback expand, void* expandContext);
    // ShellExecute of the browser; null calls ShellExecuteA
    HINSTANCE (*shellOpen)(HWND owner, const char* url, int show);
};
// Installs the services and the dispatcher and activity-log test of the engine's hooks.
void xPluginInstall(const PluginAppServices& services);
PluginAppServices& xPluginServices();

// ---- dispatcher ------------------------------------------------------------------------

// The process's show byte: 1 after show-all, 0 after hide-all and at start.
extern BYTE PluginShowFlag;

// Runs one command; 0 when a row served it, 1 otherwise (nobody needs the answer).
int xPluginDevCommandRun(HWND mainWindow, ObjDevice* device, const char* module, const char* action,
                         const char* parameters, PluginExpandCallback expand, void* expandContext);
// The device's first plug-in link whose name is equal without case, or null.
struct ObjPlugin* xPluginLinkFind(ObjDevice* device, const char* name);
// Whether the device's activity-log window is open in its owner main window.
bool xPluginActivityLogIsOpen(ObjDevice* device);

// ---- chains over every kind, in framework order ------------------------------------------

// Registers the window classes of the kinds with one; the result of the last registration.
int xPluginClassesRegister(HINSTANCE instance);
void xPluginClassesUnregister();
void xPluginDevWindowsClose(HWND mainWindow, ObjDevice* device);
// False when a view refuses to close; the kinds after it are not asked.
bool xPluginWindowsCloseAll(HWND mainWindow);
// The number of view windows hidden.
int xPluginWindowsHideAll(HWND mainWindow);
void xPluginWindowsShowAll(HWND mainWindow);
// Whether the views are shown (the show byte).
bool xPluginViewsShown();
// Close request of a modeless plug-in dialog (WM_APP+103).
void xPluginDialogDestroy(HWND mainWindow, const char* name, void* object);

// ---- plug-in data ----------------------------------------------------------------------

// Data of the first entry of the pair (with case) whose data is not null.
void* xPluginDataFind(ObjDevice* device, const char* module, const char* action);
// An existing pair gets the new data and callback (the old data are not freed).
void xPluginDataAdd(ObjDevice* device, const char* module, const char* action, void* data,
                    void (*release)(void*));
void xPluginDataFree(ObjDevice* device);
// Frees the plug-in data of every device of the list that starts with first.
void xPluginDataFreeAll(ObjDevice* first);

// ---- modeless windows ------------------------------------------------------------------

bool xPluginModelessRegister(HWND window, int kind, HWND owner);
bool xPluginModelessRegisterSheet(HWND sheet, HWND owner);
// True when it was registered.
bool xPluginModelessUnregister(HWND window);
bool xPluginWindowRegister(HWND window, int kind, void* owner);
bool xPluginWindowUnregister(HWND window);

// ---- open views and window state ---------------------------------------------------------

// True when the main window is temporary or has no object.
bool xSkyraTempWindow(HWND mainWindow);
bool xPluginOpenWindowSet(HWND mainWindow, const char* deviceKey, int bit);
bool xPluginOpenWindowClear(HWND mainWindow, const char* deviceKey, int bit);
// Reopens the views recorded for the device.
void xPluginRestoreOpenViews(HWND mainWindow, ObjDevice* device);
bool xPluginWindowStateStore(HWND window, HWND mainWindow, HWND listView, const char* section,
                             ObjDevice* device, bool shortForm);
// False when no placement is stored for the window.
bool xPluginWindowStateRestore(HWND window, HWND listView, const char* section, ObjDevice* device,
                               BYTE show);
void xPluginWindowStateDelete(const char* section, ObjDevice* device);
// The close-device entries' delete: nothing for a temporary main window.
void xPluginDevViewStateDelete(HWND mainWindow, const char* section, ObjDevice* device);
void xPluginWindowFitColumns(HWND window, HWND listView);
bool xPluginWindowPosStore(HWND window, const char* section, const char* prefix, bool shortForm);
bool xPluginWindowPosRestore(HWND window, const char* section, const char* prefix, unsigned flags);
// One value "<device key>_<name>" of a view section; a null text deletes it.
bool xPluginIniWriteKey(const char* section, const char* deviceKey, const char* name, const char* text);
bool xPluginIniWrite(const char* section, const char* deviceKey, const char* name, const char* text);
void xPluginIniReadString(const char* section, const char* deviceKey, const char* name, char* buffer,
                          size_t size);
int xPluginIniReadInt(const char* section, const char* deviceKey, const char* name, int defaultValue);
// Appends " - temporary ( n )" for a view of a temporary main window; false when the title
// would pass 63 characters.
bool xPluginTitleTempSuffix(HWND mainWindow, char* title, size_t length);
// Opens the device's web interface; true when the browser was started.
bool xPluginBrowserOpen(HWND mainWindow, ObjDevice* device, const char* title, const char* parameters,
                        BYTE show, const char* path);
