// Launchers: the language prefix, the device string of a device, ShellExecute and the help
// topic when a program cannot be started. Command lines carry passwords and are never traced.
#include "app/zm/ZmLaunch.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "app/common/AccessDialogs.h"
#include "app/common/ZmCore_res.h"
#include "app/common/ZmDevParams.h"
#include "app/common/ZmProcess.h"
#include "util/CWinHelp.h"
#include "util/uresource.h"
#include "util/usystem.h"
#include "util/utrace.h"

// Builds the command lines for the trace program, the configuration program and a further instance
// of this program, and starts them through ShellExecute. A command line is the language prefix,
// then switches and, where a device is given, a device string with its address and login sets. The
// trace and configuration starts first obtain a login for their usage, asking the user when the
// device has none, and then pick the short or the full device string by the age of the installed
// product. Parameter strings are overwritten once ShellExecute has returned, since they can hold
// passwords.
UTIL_TRACE_MODULE("ZmLaunch.cpp", "Skyra")

namespace {

const UINT kHelpContext = 15;
const DWORD_PTR kHelpTraceProgram = 3;
const DWORD_PTR kHelpConfigProgram = 4;

// The prefix ends with a blank so that a switch can be appended directly: language 7 gives
// "/Language:7 ", language 0 gives an empty string.
std::string LanguagePrefix()
{
    char prefix[32] = "";
    if (g_skyra.language)
        snprintf(prefix, sizeof prefix, "/Language:%u ", static_cast<unsigned>(g_skyra.language));
    return prefix;
}

// The device's root item text in the window's tree, else its host name or address.
std::string DeviceName(HWND window, const ObjDevice* device)
{
    char text[257] = "";
    HWND tree = FindWindowExA(window, nullptr, WC_TREEVIEWA, nullptr);
    // The node exists only while the device is shown in the tree, so control, root item and node
    // are all checked; an empty or unreadable text falls through to the host name.
    if (tree && device->rootItems && device->rootItems->treeNode) {
        TVITEMA item = {};
        item.mask = TVIF_TEXT;
        item.hItem = static_cast<HTREEITEM>(device->rootItems->treeNode);
        item.pszText = text;
        item.cchTextMax = sizeof text;
        if (SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) && text[0])
            return text;
    }
    char buffer[UTIL_IPADDRESS_TEXT_SIZE];
    return xObjGetDeviceHost(device, buffer);
}

DeviceParamAddress AddressItem(const ObjDevice* device)
{
    DeviceParamAddress address;
    address.Set("IP", device->hostName, &device->address);
    return address;
}

// The full device string of the device with the given sets.
std::string FullDeviceString(const ObjDevice* device, const CListLoginData& sets)
{
    DeviceParamProtocols protocols = {DEVPARAMS_PROTOCOLS_ALL, DevFlagsPack(device->protocolMask)};
    DeviceParamPorts ports;
    for (int i = 0; i < DEVPORT_COUNT; ++i)
        ports.ports[i] = device->ports[i];
    std::string out;
    // An empty set list is passed as null here, while the short form passes its list even when it
    // is empty.
    FormatDeviceParams(out, true, AddressItem(device), &protocols, &ports, 0, sets.GetCount() ? &sets : nullptr,
                       nullptr, nullptr, nullptr);
    return out;
}

// The address and one set's user and password: the form programs older than 8.84 read.
std::string ShortDeviceString(const ObjDevice* device, const CLoginData* set, uint16_t usage)
{
    CListLoginData list;
    if (set)
        list.AddNew(set->password, set->user, usage);
    std::string out;
    FormatDeviceParams(out, false, AddressItem(device), nullptr, nullptr, 0, &list, nullptr, nullptr, nullptr);
    return out;
}

// 0 when started or when the program has no name, 1 (with the help topic) when not.
int Launch(HWND window, unsigned programId, const std::string& parameters, DWORD_PTR topic)
{
    char program[MAX_PATH];
    if (!xUtilLoadString(GetModuleHandleA(nullptr), programId, program, sizeof program))
        return 0;
    HINSTANCE result = ShellExecuteA(window, nullptr, program, parameters.c_str(), nullptr, SW_SHOWNORMAL);
    // ShellExecute reports failure as a value of 32 or less instead of a real handle, so the
    // result is compared as a number: 2 is a failure, 33 a success.
    if (reinterpret_cast<INT_PTR>(result) <= 32) {
        XTRACE("Launch", "Starting %s failed (%d)", program, static_cast<int>(reinterpret_cast<INT_PTR>(result)));
        xSkyraHelp().Show(window, kHelpContext, topic);
        return 1;
    }
    XTRACE("Launch", "Started %s", program);
    return 0;
}

}  // namespace

// True with *out null means the device itself now holds a login for the usage, so the caller looks
// it up there. True with *out set hands over a login that the caller must delete. After false,
// *out is null and there is nothing to use.
bool GetLoginDataForUsage(HWND window, ObjDevice* device, CLoginData** out, uint16_t usage)
{
    *out = nullptr;
    if (device->logins.FindByUsage(usage, 1))
        return true;
    CLoginData* entered = nullptr;
    INT_PTR answer = xDlgMissingLoginData(GetModuleHandleA(nullptr), window, DeviceName(window, device).c_str(),
                                          &entered, usage, false);
    if (answer == IDCANCEL || !entered)
        return false;
    // Answer 0 stores the login in the device, and the entered object is then no longer needed.
    // With another answer, or when Add fails, the object goes to the caller and serves this one
    // start only.
    if (answer == 0 && device->logins.Add(*entered)) {
        delete entered;
        return true;
    }
    *out = entered;
    return true;
}

// Appends the device's own logins, then a read set made from the device password, then possibly
// the write login. The count tested includes sets the caller already put in the list. Example: two
// logins and an empty password give three sets, the last with the password "public"; without any
// logins the read set keeps the empty password and the split-off administrator.
void AppendDeviceAccessSets(CListLoginData& list, const ObjDevice* device)
{
    for (const CLoginData* set = device->logins.GetNext(nullptr); set; set = device->logins.GetNext(set))
        list.Add(*set);
    char administrator[LOGIN_USER_SIZE];
    std::string password = SplitAdminPrefix(administrator, device->password, DeviceAdminLength(device));
    if (password.empty() && list.GetCount())
        list.AddNew("public", "", LOGIN_USAGE_SNMP_READ);
    else
        list.AddNew(password.c_str(), administrator, LOGIN_USAGE_SNMP_READ);
    // Freeing a std::string does not clear its memory, so the local password copy is overwritten
    // first.
    SecureZeroMemory(&password[0], password.size());
    // The write login is passed on only with a password and store mode 2; in any other mode it
    // stays off the command line.
    if (device->writeLogin.password[0] && device->writeLogin.storeMode == 2)
        list.AddNew(device->writeLogin.password, device->writeLogin.administrator, LOGIN_USAGE_SNMP_WRITE);
}

int StartTraceAnalysis(HWND window, const char* traceText, ObjDevice* device)
{
    std::string parameters = LanguagePrefix();
    CLoginData* entered = nullptr;
    // Cancelling the login question does not stop the start: the trace program then opens without
    // a device, whereas StartConfigProgram gives up.
    if (device && GetLoginDataForUsage(window, device, &entered, LOGIN_USAGE_TRACE)) {
        const CLoginData* set = entered ? entered : device->logins.FindByUsage(LOGIN_USAGE_TRACE, 0);
        if (xUtilInstalledProductIsOld(GetModuleHandleA(nullptr), 2)) {
            parameters += "/add:" + ShortDeviceString(device, set, LOGIN_USAGE_TRACE);
        } else {
            CListLoginData sets;
            if (set)
                sets.AddNew(set->password, set->user, LOGIN_USAGE_TRACE);
            parameters += "/add:" + FullDeviceString(device, sets);
        }
        // Deleted only after the device string is built, because set may point to this object.
        delete entered;
    }
    int result = Launch(window, IDS_PROGRAM_TRACE, parameters, kHelpTraceProgram);
    SecureZeroMemory(&parameters[0], parameters.size());
    return result;
}

int StartConfigProgram(HWND window, ObjDevice* device)
{
    std::string parameters = LanguagePrefix();
    if (device) {
        CLoginData* entered = nullptr;
        // A cancelled login returns 0, the same value as a successful start, so the caller sees no
        // error.
        if (!GetLoginDataForUsage(window, device, &entered, LOGIN_USAGE_CONFIG))
            return 0;
        const CLoginData* own = entered ? entered : device->logins.FindByUsage(LOGIN_USAGE_CONFIG, 0);
        if (xUtilInstalledProductIsOld(GetModuleHandleA(nullptr), 1)) {
            parameters += "/DevEdit:" + ShortDeviceString(device, own, LOGIN_USAGE_CONFIG);
        } else {
            CListLoginData sets;
            // An SNMPv3 login takes the place of the other access sets: the read password and the
            // write login are added only when the device has none.
            if (const CLoginData* v3 = device->logins.FindByUsage(LOGIN_USAGE_SNMPV3, 0))
                sets.Add(*v3);
            else
                AppendDeviceAccessSets(sets, device);
            if (own)
                sets.Add(*own);
            parameters += "/DevEdit:" + FullDeviceString(device, sets);
        }
        delete entered;
    }
    int result = Launch(window, IDS_PROGRAM_CONFIG, parameters, kHelpConfigProgram);
    SecureZeroMemory(&parameters[0], parameters.size());
    return result;
}

// The device commands still give their mode switches when nothing is selected. Example: language 1
// with IDM_START_WLAN_TEMP_DEVICE and a selected device gives "/Language:1 /wlan /temp /add:"
// followed by the device string. The result can hold passwords, so the caller has to overwrite it
// after use.
std::string MonitorParameters(unsigned command, const ObjDevice* selected)
{
    std::string parameters = LanguagePrefix();
    switch (command) {
    case IDM_START_MAIN: break;
    case IDM_START_MAIN_TEMP: parameters += "/temp "; break;
    case IDM_START_WLAN: parameters += "/wlan "; break;
    case IDM_START_WLAN_TEMP: parameters += "/wlan /temp "; break;
    case IDM_START_WLAN_DEVICE:
    case IDM_START_WLAN_TEMP_DEVICE:
        parameters += command == IDM_START_WLAN_DEVICE ? "/wlan " : "/wlan /temp ";
        if (selected) {
            CListLoginData sets;
            AppendDeviceAccessSets(sets, selected);
            parameters += "/add:" + FullDeviceString(selected, sets);
        }
        break;
    // An unexpected command is only traced; the language prefix alone is returned, as for
    // IDM_START_MAIN.
    default: XTRACE("OnMsgWmCommand_IDM_MONITOR", "Internal error: Unexpected menu action %u", command);
    }
    return parameters;
}

bool StartMonitor(HWND window, unsigned command, const ObjDevice* selected)
{
    char program[MAX_PATH];
    // The path of the running executable is used, so the new instance is the same program file.
    if (!GetModuleFileNameA(nullptr, program, sizeof program))
        return false;
    std::string parameters = MonitorParameters(command, selected);
    HINSTANCE result = ShellExecuteA(window, nullptr, program, parameters.c_str(), nullptr, SW_SHOWNORMAL);
    SecureZeroMemory(&parameters[0], parameters.size());
    // Unlike Launch, a failure here opens no help topic; it is traced and reported through the
    // return value.
    if (reinterpret_cast<INT_PTR>(result) <= 32) {
        XTRACE("OnMsgWmCommand_IDM_MONITOR", "Starting the program again failed (%d)",
               static_cast<int>(reinterpret_cast<INT_PTR>(result)));
        return false;
    }
    return true;
}
