// Program start: tracing, settings, language, the single instance and the hand-over of a
// second start to the running process, the SNMP layer, the first main window and the
// message loop.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/common/ZmCWindow.h"
#include "app/common/ZmCore_res.h"
#include "app/common/PropDev.h"
#include "app/common/ZmDlg.h"
#include "app/common/ZmProcess.h"
#include "app/common/ZmStart.h"
#include "app/main/skyra_res.h"
#include "app/zm/ZmCWndZm.h"
#include "app/zm/ZmLaunch.h"
#include "app/zm/ZmPoll.h"
#include "discovery/CDeviceFind.h"
#include "source/zmsnmp.h"
#include "util/CSettingsPath.h"
#include "util/ucmdline.h"
#include "util/uminidump.h"
#include "util/umisc.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "util/usystem.h"
#include "util/utrace.h"
#include "util/uwindow.h"
#include "views/zmactlog.h"
#include "views/zmplugin.h"
#include "views/zmviews.h"
#include "wlan/window/ZmCWndZw.h"

// Runs the program from start to end. WinMain gathers paths, language and switches in g_skyra and
// a StartState, and the single-instance mutex then decides the way: a later process passes its
// request to a running window through HandOver and ends, while the first one enters
// RunFirstInstance and stays in MessageLoop, unless its autostart ends at once. Windows come from
// NewMainWindow, called directly for the first one and through g_skyra.newMainWindow when another
// process asks for one.
UTIL_TRACE_MODULE("skyra.cpp", "Skyra")

namespace {

// Length of the executable's file name up to its first point.
int StemOf(const char* path, const char** name)
{
    const char* slash = strrchr(path, '\\');
    *name = slash ? slash + 1 : path;
    // The search starts at the file name, so a point in a folder name does not count:
    // "C:\a.b\skyra.exe" gives a length of 5.
    const char* dot = strchr(*name, '.');
    return dot ? static_cast<int>(dot - *name) : static_cast<int>(strlen(*name));
}

// True means that the target processed the message, not that it accepted the content; that is told
// by its answer. On failure the caller's answer variable is left untouched. The call blocks until
// the target returns or the time-out ends it, so the data need to live no longer than the call.
bool SendCopyData(HWND target, ULONG_PTR kind, const void* data, size_t size, DWORD_PTR* answer)
{
    COPYDATASTRUCT cds = {kind, static_cast<DWORD>(size), const_cast<void*>(data)};
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG,
                             HANDOVER_TIMEOUT_MS, &result)) {
        XTRACE("SendCopyData", "Window %p did not take copy data kind %u (%lu)!", static_cast<void*>(target),
               static_cast<unsigned>(kind), GetLastError());
        return false;
    }
    if (answer)
        *answer = result;
    return true;
}

struct StartState {
    HINSTANCE instance;
    StartOptions options;
    UTIL_CMDLINE* parser;
    int autostart;
    // Set from the ini file; it keeps the main window from being brought up after the start.
    bool reboot;
    bool running;
};

// With Autostart 2, a start with the Registry switch goes on only if the ini file still has
// Running set. With Running 0 it ends here; without the switch the start goes on in either case.
bool AutostartEndsHere(const StartState& s)
{
    return s.autostart == 2 && s.options.registry && !s.running;
}

}  // namespace

void SendAddDevices(HWND target, const UTIL_CMDLINE* parser)
{
    std::vector<char> data;
    if (BuildAddDevicesData(parser, &data))
        SendCopyData(target, COPYDATA_ADD_DEVICES, data.data(), data.size(), nullptr);
}

void SetupTraceFile(const char* exePath)
{
    const char* name;
    int stem = StemOf(exePath, &name);
    char file[MAX_PATH], path[MAX_PATH], option[MAX_PATH + 16];
    snprintf(file, sizeof file, "%.*s.dbg", stem, name);
    BuildSettingsFilePath(path, file);
    // The path is quoted because a settings folder may contain spaces.
    snprintf(option, sizeof option, "/debug:\"%s\"", path);
    xUtilTraceInit(option);
}

// The order of the tests matters: IsDialogMessageA itself carries out the keyboard handling, so it
// must not see other messages from here. The posted command reaches the window after the Tab key
// has been processed.
bool TranslateTabKey(MSG* message, HWND active)
{
    if (message->message != WM_KEYDOWN || message->wParam != VK_TAB || !IsDialogMessageA(active, message))
        return false;
    PostMessageA(active, WM_COMMAND, IDM_TAB_KEY, 0);
    return true;
}

// Returns null for an unknown edition, which can arrive by copy data, since
// StartOptionsFromCopyData checks the size alone. When the window exists, its object is left
// alive; otherwise the object is deleted here.
HWND NewMainWindow(HINSTANCE instance, const StartOptions& options, const char* exePath)
{
    if (options.edition == START_EDITION_WLAN) {
        CWndZw* window = new CWndZw(instance, exePath, options);
        HWND hwnd = window->Hwnd();
        if (!hwnd)
            delete window;
        return hwnd;
    }
    if (options.edition != START_EDITION_MAIN)
        return nullptr;
    int count = CWndZm::Count();
    // The count is taken before creation: 99 existing windows allow one more, 100 do not. The
    // limit does not apply to the WLAN edition.
    if (count >= MAIN_WINDOWS_MAX) {
        char product[64];
        xUtilLoadString(instance, IDS_PRODUCT_NAME, product, sizeof product);
        XTRACE("NewMainWindow", "Maximum number (%d) of %s windows is reached!", MAIN_WINDOWS_MAX, product);
        xUtilMessageBox(nullptr, MAKEINTRESOURCEA(IDS_MAX_WINDOWS), MAKEINTRESOURCEA(IDS_PRODUCT_NAME_MAIN), 0, IDI_ERROR);
        return nullptr;
    }
    XTRACE("NewMainWindow", "Info only: Number of Skyrameter windows: %d.", count);
    CWndZm* window = new CWndZm(instance, exePath, options);
    HWND hwnd = window->Hwnd();
    if (!hwnd)
        delete window;
    return hwnd;
}

// Fits NewMainWindow to the type NewMainWindowFn, which has no path parameter.
HWND NewMainWindowFromCopyData(HINSTANCE instance, const StartOptions& options)
{
    return NewMainWindow(instance, options, g_skyra.exePath);
}

namespace {

// Looks for a normal window of the own edition first and asks the running process for a new window
// when there is none. A temporary start skips the search and so asks for a window of its own.
void HandOver(const StartState& s)
{
    bool wlan = s.options.edition == START_EDITION_WLAN;
    HWND target = nullptr;
    if (s.options.mode != START_MODE_TEMPORARY)
        target = FindMainWindowByEdition(nullptr, true, 1, wlan, START_MODE_NORMAL);
    if (!target) {
        if (AutostartEndsHere(s))
            return;
        // Whichever edition's window is found can take the request, because the edition wanted
        // travels in the options; hence no mode is asked for.
        HWND any = FindMainWindow(nullptr, true, MAIN_CLASS_ZM, 0);
        if (!any)
            any = FindMainWindow(nullptr, true, MAIN_CLASS_ZW, 0);
        if (!any) {
            XTRACE("HandOver", "Instance found without any window!");
            return;
        }
        StartOptionsWire wire;
        StartOptionsToWire(s.options, &wire);
        DWORD_PTR answer = 0;
        if (!SendCopyData(any, COPYDATA_NEW_WINDOW, &wire, sizeof wire, &answer))
            return;
        if (!answer) {
            XTRACE("HandOver", "Can't create new window!");
            return;
        }
        // Window handles are valid across processes, so the answer can be used directly as the
        // next target.
        target = reinterpret_cast<HWND>(answer);
    }
    // Sent before the show command is posted, so the target has the devices, or the call has
    // failed, by the time it comes up.
    SendAddDevices(target, s.parser);
    if (!s.reboot)
        PostMessageA(target, WM_COMMAND, IDM_SHOW_MAIN_WINDOW, 0);
    if (s.options.trace) {
        std::vector<char> text = BuildTraceData(s.options.traceText);
        SendCopyData(target, COPYDATA_TRACE, text.data(), text.size(), nullptr);
    }
}

int ReadTrapPort()
{
    UINT port = GetPrivateProfileIntA("Options", "SNMPPortTrap", SNMP_DEFAULT_TRAP_PORT, g_skyra.iniPath);
    if (port > 65535)
        XTRACE("ReadTrapPort", "Destructive parameter from ini file!");
    // An entry of 70000 is traced, replaced by the default and written back; 0 is replaced in the
    // same way but without a trace.
    if (port == 0 || port > 65535) {
        port = SNMP_DEFAULT_TRAP_PORT;
        xUtilWriteProfileInt("Options", "SNMPPortTrap", static_cast<int>(port), g_skyra.iniPath);
    }
    return static_cast<int>(port);
}

// Handed to the finder together with ReleaseFoundDevice, which keeps new and delete paired.
// Without memory it returns null instead of throwing.
CDeviceBase* NewFoundDevice()
{
    return new (std::nothrow) CDeviceBase;
}

void ReleaseFoundDevice(CDeviceBase* device)
{
    delete device;
}

// The main windows' searches run in the device finder.
CSearchFinder* NewDeviceFinder(HINSTANCE instance, uint32_t flags, DeviceSearchParams* params)
{
    return new (std::nothrow) CDeviceFind(instance, flags, params, NewFoundDevice, ReleaseFoundDevice);
}

void MessageLoop(HACCEL accelerators)
{
    MSG msg;
    // Greater than 0 ends the loop on WM_QUIT (0) as well as on an error (-1).
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        HWND active = GetActiveWindow();
        // The first handler that takes the message ends its way: modeless windows come before
        // accelerators, and the Tab key is last. With no active window in this thread, the message
        // goes straight to dispatch.
        if (active && ((g_skyra.modeless && xUtilModelessDispatch(g_skyra.modeless, active, &msg)) ||
                       (accelerators && TranslateAcceleratorA(active, accelerators, &msg)) ||
                       TranslateTabKey(&msg, active)))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Steps from the SNMP layer to the end of the loop.
void RunFirstInstance(StartState& s)
{
    g_skyra.trapPort = ReadTrapPort();
    // A trap port that cannot be bound is reported to the user, but the program goes on.
    if (!xSnmpInit(g_skyra.trapPort)) {
        char format[256], text[320];
        xUtilLoadString(s.instance, IDS_CANNOT_BIND_TRAP_PORT, format, sizeof format);
        // The loaded text serves as the format, so each translation must take exactly one int.
        snprintf(text, sizeof text, format, g_skyra.trapPort);
        bool wlan = s.options.edition == START_EDITION_WLAN;
        xUtilMessageBox(nullptr, text, MAKEINTRESOURCEA(wlan ? IDS_PRODUCT_NAME_WLAN : IDS_PRODUCT_NAME_MAIN), 0,
                        IDI_ERROR);
    }
    // These hooks are installed before the first window is created, so that it can rely on them
    // from its creation on.
    PluginAppServices services = {};
    services.startTraceAnalysis = StartTraceAnalysis;
    services.startConfigProgram = StartConfigProgram;
    services.simulateLoginError = xSimulateResponseLoginError;
    xPluginViewsInstall();
    xPluginInstall(services);
    xSetSearchFinderFactory(NewDeviceFinder);
    PropDev::SetLoggingPageProc(ActivityLogDevPageProc);
    g_skyra.modeless = xUtilModelessCreate();
    if (!g_skyra.modeless) {
        XTRACE("RunFirstInstance", "Can't initialize the window list!");
        xSnmpExit();
        return;
    }
    if (HWND window = NewMainWindow(s.instance, s.options, g_skyra.exePath)) {
        HACCEL accelerators = xUtilLoadAccelerators(s.instance, MAKEINTRESOURCEA(IDR_ACCELERATORS));
        // The first window gets its devices by the same copy-data message as a hand-over, which
        // keeps one receiving path for both.
        SendAddDevices(window, s.parser);
        if (!s.reboot)
            PostMessageA(window, WM_COMMAND, IDM_SHOW_MAIN_WINDOW, 0);
        if (s.options.trace) {
            if (s.options.mode == START_MODE_TEMPORARY) {
                PostMessageA(window, WM_COMMAND, 28205, 0);
                PostMessageA(window, WM_COMMAND, 28218, 1);
            } else {
                // The pointer is posted as it is: the window belongs to this process, and WinMain
                // frees the text after the message loop has ended.
                PostMessageA(window, WM_COMMAND, 28219, reinterpret_cast<LPARAM>(s.options.traceText));
            }
        }
        MessageLoop(accelerators);
    }
    xUtilModelessDestroy(g_skyra.modeless);
    g_skyra.modeless = nullptr;
    xSnmpExit();
}

void InitCommonControlsOnce()
{
    InitCommonControls();
    typedef BOOL(WINAPI * InitEx)(const INITCOMMONCONTROLSEX*);
    HMODULE comctl = GetModuleHandleA("comctl32.dll");
    // Looked up at run time, so that the program also starts with a comctl32 that lacks this
    // function; comctl470 records the outcome.
    InitEx init = comctl ? reinterpret_cast<InitEx>(reinterpret_cast<void*>(GetProcAddress(comctl, "InitCommonControlsEx")))
                         : nullptr;
    g_skyra.comctl470 = init != nullptr;
    if (init) {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_INTERNET_CLASSES | ICC_COOL_CLASSES | ICC_BAR_CLASSES};
        init(&icc);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    const char* commandLine = GetCommandLineA();
    xUtilTraceInit(commandLine);
    xUtilInstallMiniDump("Movaru", nullptr);
    InitCommonControlsOnce();

    GetModuleFileNameA(nullptr, g_skyra.exePath, sizeof g_skyra.exePath);
    const char* name;
    int stem = StemOf(g_skyra.exePath, &name);
    char iniName[MAX_PATH];
    snprintf(iniName, sizeof iniName, "%.*s.ini", stem, name);
    CSettingsPath::Initialize(iniName, "Movaru", "Skyrameter", true);
    char iniPath[MAX_PATH];
    xUtilStrCpySafe(iniPath, sizeof iniPath, iniName);
    ProgramIniPathInit(iniPath, nullptr);
    xDlgSetProgramIniFile(g_skyra.iniPath);

    StartState s = {};
    s.instance = instance;
    LANGID stored = xUtilInitUILanguage(instance, g_skyra.iniPath, "Options", "Language", 24014);
    // Preset before parsing, since ParseStartOptions changes the language only when the switch has
    // a value.
    s.options.language = stored;
    s.parser = xUtilCmdLineCreate();
    xUtilCmdLineAddOption(s.parser, "Language", UTIL_CMDLINE_SWITCH_VALUES, 1, 0);
    xUtilCmdLineParse(s.parser, commandLine);
    ParseStartOptions(s.parser, &s.options);

    // Autostart, Reboot and Running are read from the edition's own file: the WLAN edition has a
    // separate one, the main edition uses the program's.
    char editionIni[MAX_PATH];
    xDlgProbeSetWlanEdition(s.options.edition == START_EDITION_WLAN);
    if (s.options.edition == START_EDITION_WLAN) {
        char product[64], file[MAX_PATH];
        xUtilLoadString(instance, IDS_PRODUCT_NAME_WLAN_SHORT, product, sizeof product);
        snprintf(file, sizeof file, "%s.ini", product);
        BuildSettingsFilePath(editionIni, file);
    } else {
        xUtilStrCpySafe(editionIni, sizeof editionIni, g_skyra.iniPath);
    }
    UINT autostart = GetPrivateProfileIntA("Options", "Autostart", 0, editionIni);
    if (autostart > 2) {
        XTRACE("WinMain", "Destructive parameter from ini file!");
        autostart = 0;
    }
    s.autostart = static_cast<int>(autostart);
    s.reboot = GetPrivateProfileIntA("Common", "Reboot", 0, editionIni) != 0;
    s.running = GetPrivateProfileIntA("Common", "Running", 0, editionIni) != 0;

    char mutexName[MAX_PATH];
    SingleInstanceMutexName(g_skyra.exePath, mutexName, sizeof mutexName);
    std::string masked = MaskedCommandLine(commandLine);
    // INVALID_HANDLE_VALUE is taken to mean that a process with the same executable path already
    // runs.
    if (xUtilSingleInstance(mutexName, nullptr) == INVALID_HANDLE_VALUE) {
        XTRACE("WinMain", "Info only: Handing over: %s", masked.c_str());
        HandOver(s);
    } else if (AutostartEndsHere(s)) {
        XTRACE("WinMain", "Info only: Autostart ends: the last run ended normally.");
    } else {
        g_skyra.instance = instance;
        // If the language asked for cannot be set, the stored one is recorded instead.
        g_skyra.language = xUtilSetUILanguage(s.options.language) ? s.options.language : stored;
        g_skyra.newMainWindow = NewMainWindowFromCopyData;
        // Done after the mutex decision, so a process that hands over does not switch to the trace
        // file of the running one.
        SetupTraceFile(g_skyra.exePath);
        XTRACE("WinMain", "Info only: Command line: %s", masked.c_str());
        XTRACE("WinMain", "Info only: Program ini file: %s", g_skyra.iniPath);
        RunFirstInstance(s);
    }

    // All three ways through the start meet here. The options must outlive RunFirstInstance
    // because a posted message may still carry their trace text.
    xUtilCmdLineDestroy(s.parser);
    StartOptionsFree(&s.options);
    xUtilExitUILanguage();
    CSettingsPath::Exit();
    // a damaged heap at the end is a fault of this run: traced, and the exit status says it
    return xUtilInvalidHeaps() == 0 ? 0 : 3;
}
