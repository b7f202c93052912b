// Add, edit, identify again, delete and free the devices of a main window (see ZmFlows.h).
#include "app/zm/ZmFlows.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/common/PropDev.h"
#include "app/common/ZmActivityLog.h"
#include "app/common/ZmCWindow_res.h"
#include "app/common/ZmDevParams.h"
#include "app/common/ZmDlg.h"
#include "app/zm/ZmCWndZm.h"
#include "app/zm/ZmCWndZm_res.h"
#include "app/zm/ZmDevFile.h"
#include "app/zm/ZmOrder.h"
#include "app/zm/ZmPoll.h"
#include "app/zm/ZmZm.h"
#include "source/zmmisc.h"
#include "source/zmobject.h"
#include "source/zmsnmp.h"
#include "source/zmsnmpdev.h"
#include "source/zmvalue.h"
#include "util/umisc.h"
#include "util/uresource.h"
#include "util/uthread.h"
#include "util/utrace.h"
#include "views/zmplugin.h"

// Takes the devices of a main window through their life: a property sheet collects values, a probe
// identifies the type, and the new object is linked into the window's list, given to the SNMP
// layer and shown in the tree. A device that goes is unlinked, detached from whatever still refers
// to it, and then freed. Sheets and probes pump messages, so code running after them looks its
// device up again by serial number instead of using the old pointer. Adding, editing, replacing
// and deleting arm the window's deferred save; plain freeing does not.
UTIL_TRACE_MODULE("ZmFlows.cpp", "Skyra")

namespace {

constexpr size_t kTypeSize = 256;

bool Sheet(HWND parent, const char* iniFile, int mode, bool newDevice, CDevParams* params)
{
    return PropDev::Dialog(parent, iniFile, mode, params, newDevice) != nullptr;
}

// Both hooks stay null in normal use, which selects the real sheet and the real device factory.
ZmPropDevFn g_propDev = nullptr;
ZmDeviceCreateFn g_deviceCreate = nullptr;

ObjDevice* NewDevice(const char* type)
{
    return (g_deviceCreate ? g_deviceCreate : xObjTreDeviceCreate)(type);
}

bool PropDevDialog(HWND parent, const char* iniFile, bool newDevice, CDevParams* params)
{
    return (g_propDev ? g_propDev : Sheet)(parent, iniFile, PropDev::MODE_FULL, newDevice, params);
}

// Null when the window has no CWndZm object, so each caller tests the result before using it.
CWndZm* WindowOf(HWND window)
{
    return CWndBase::From<CWndZm>(window);
}

// A tree handed in wins over the window's own. The result can still be null, for instance when the
// window has no object, which is why Detach tests it before deleting nodes.
HWND TreeOf(HWND window, HWND tree)
{
    CWndZm* zm = WindowOf(window);
    return tree ? tree : zm ? zm->GetTree() : nullptr;
}

// Requests the deferred save and returns at once. The device file arms its timer once per burst,
// so adding twenty devices in a row asks twenty times but leads to one write; temporary windows
// write nothing.
void ArmSave(HWND window)
{
    if (CWndZm* zm = WindowOf(window))
        zm->DeviceFile()->StoreInfoDevices(false);
}

// The [Logging] and option keys of a device: its host name, else its address.
const char* DeviceKey(const ObjDevice* device, char* buffer)
{
    // Callers also read the key straight from the buffer afterwards, so it must hold OBJ_HOST_SIZE
    // characters.
    return xObjGetDeviceHost(device, buffer);
}

// The device flags from the seven-bit mask of the device string.
uint16_t DevFlagsUnpack(uint16_t mask)
{
    // Bits 0 to 3 stay, bit 4 is dropped, and bits 5 and 6 move down by one. For example 0x7F
    // gives 0x0F | 0x30 = 0x3F, 0x60 gives 0x30, and 0x10 alone gives 0.
    return static_cast<uint16_t>((mask & 0x0F) | ((mask >> 1) & 0x30));
}

// Read login as typed: administrator and password joined, else the community.
struct ReadLogin {
    char text[LOGIN_JOINED_SIZE] = "";
    // Length of the administrator part at the start of the joined text; 0 means the text is a
    // plain community.
    int adminLength = 0;
};

void LoginOf(const CDevParams& params, ReadLogin* login)
{
    login->adminLength = 0;
    login->text[0] = 0;
    if (params.administrator[0] || params.password[0]) {
        // A failed join leaves an empty login instead of a half-built one; AccessOf then falls
        // back to "public".
        if (!xDlgJoinAdminPassword(params.administrator, params.password, login->text, &login->adminLength))
            login->text[0] = 0;
    } else {
        std::snprintf(login->text, sizeof login->text, "%s", params.community);
    }
}

// Access data of the sheet's values: an SNMPv3 login data set, else the read login as a
// community ("public" when empty).
CSNMPUser AccessOf(const CDevParams& params)
{
    // An SNMPv3 data set wins even when a community or password is filled in as well. Its one
    // password is passed for both password arguments.
    if (const CLoginData* v3 = params.logins.FindByUsage(LOGIN_USAGE_SNMPV3, 1))
        return CSNMPUser(v3->user, v3->password, v3->password);
    ReadLogin login;
    LoginOf(params, &login);
    CSNMPUser access;
    access.SetCommunity(login.text[0] ? login.text : "public", static_cast<uint32_t>(login.adminLength));
    // The joined text contains the password in clear, so the stack copy is wiped before returning.
    // SecureZeroMemory is used because a plain memset on a dying buffer may be optimized away.
    SecureZeroMemory(login.text, sizeof login.text);
    return access;
}

// The stored read login of the device and the community mode of its access data.
void SetReadLogin(ObjDevice* device, const ReadLogin& login)
{
    // Stored in the device first, because the community is then set from the device's own,
    // possibly shortened, copy.
    std::snprintf(device->password, sizeof device->password, "%s", login.text);
    if (!device->access)
        device->access = new CSNMPUser();
    device->access->SetCommunity(device->password, static_cast<uint32_t>(login.adminLength));
}

// The values of the sheet that the device keeps; the address and name are not among them.
void ApplyParams(ObjDevice* device, const CDevParams& params)
{
    ReadLogin login;
    LoginOf(params, &login);
    SetReadLogin(device, login);
    SecureZeroMemory(login.text, sizeof login.text);
    device->writeLogin = params.writeLogin;
    device->logins.Assign(params.logins);
    // The sheet carries the packed form of the mask. If no known protocol bit survives the
    // unpacking, the device gets all protocols, so it never ends up with none enabled.
    uint16_t flags = DevFlagsUnpack(params.protocolMask) & OBJ_DEVICE_PROTOCOLS_ALL;
    device->protocolMask = flags ? flags : OBJ_DEVICE_PROTOCOLS_ALL;
    for (int i = 0; i < DEVPORT_COUNT; ++i)
        device->ports[i] = params.ports[i];
    // The SNMP port of the address overrides the one in the sheet's port table. The caller must
    // therefore have set the final port in device->address before calling this.
    device->ports[DEVPORT_SNMP] = device->address.GetPort();
    device->hideToolTips = params.hideToolTips;
}

void WriteLogging(const ObjDevice* device, const CDevParams& params)
{
    char key[OBJ_HOST_SIZE];
    // Three cases: switch off writes 0, switch on with a chosen mask writes that mask, and switch
    // on with an empty mask writes ACTIVITYLOG_ALL, so that a switched-on log is not stored as
    // off.
    unsigned mask = params.logSwitch ? (params.logMask ? params.logMask : static_cast<unsigned>(ACTIVITYLOG_ALL)) : 0u;
    ActivityLogWriteSettings(ActivityLogIniPath(), DeviceKey(device, key), params.logFileName, mask);
}

void RootExpanded(ObjDevice* device, HWND window)
{
    // xFreeDevice has no window argument and later takes the window for Detach from this field.
    device->ownerWindow = window;
    device->errorStatus = 1;
    device->detailsMask = static_cast<uint32_t>(ZmGetSlot(window, ZM_SLOT_DETAILS_MASK));
    if (device->rootItems)
        device->rootItems->expanded = 1;
}

void AddToLayer(ObjDevice* device, HWND window)
{
    // DeviceAccessData hands over an object the caller must delete; the unique_ptr does so after
    // the SNMP layer has been called.
    std::unique_ptr<CSNMPUser> access(DeviceAccessData(device));
    // A refusal by the SNMP layer is traced and nothing more: the device stays in the list and in
    // the tree.
    if (!xSnmpDevAdd(device->hostName, device->address, window, access.get())) {
        char text[UTIL_IPADDRESS_TEXT_SIZE];
        XTRACE("xAddDevice", "Adding device '%s' (%s) to SNMP device list failed! Added to GUI anyway!",
               device->hostName, device->address.ToString(text, 0, false) ? text : "");
    }
}

// Passes the device's present login to the SNMP layer before refreshing, so that the refresh runs
// with the edited access data and not the earlier ones.
void Renew(HWND tree, ObjDevice* device)
{
    std::unique_ptr<CSNMPUser> access(DeviceAccessData(device));
    xSnmpDevRenew(device->hostName, device->address, nullptr, access.get());
    RefreshDevice(tree, device);
}

// Everything of the device outside its object: views, polling, nodes, traps, SNMP layer,
// pending messages.
void Detach(HWND window, HWND tree, ObjDevice* device, bool waitForPolling)
{
    // The device object must still be whole here, since its nodes, traps, host name and address
    // are read below. Detach neither unlinks nor frees; the caller does both.
    xPluginDevWindowsClose(window, device);
    StopDevicePolling(device, waitForPolling);
    if (tree)
        DeleteSiblings(tree, &device->rootItems, true);
    // Trap entries that were never registered are skipped. The entries themselves stay in the
    // device.
    for (ObjTrap* trap = device->traps; trap; trap = trap->next) {
        if (trap->registered)
            xMiscTrapUnregister(trap);
    }
    xSnmpDevRemove(device->hostName, device->address, window);
    // Messages already queued would reach their handler after the device is gone, so they are
    // removed before the caller frees it. Refresh messages are matched by device pointer, SNMP
    // packet messages by address.
    PurgeDeviceMessages(window, device, nullptr, WM_APP_REFRESH_DEVICE);
    PurgeDeviceMessages(window, nullptr, &device->address, WM_APP_REFRESH_SNMP_PACKET);
}

// Returns the pointer that points to the device, either the list head or the next field of the one
// before it. Unlinking or replacing is then a single assignment with no special case for the first
// device. Null when the device is not in the list.
ObjDevice** LinkOf(ObjDevice** head, const ObjDevice* device)
{
    ObjDevice** link = head;
    while (*link && *link != device)
        link = &(*link)->next;
    return *link ? link : nullptr;
}

// The address to compare with for a device known by name.
CIPAddressPort Resolved(const char* hostName, const CIPAddressPort& address)
{
    // The address comes back unchanged when there is no name, when it is already numeric, or when
    // the name cannot be resolved. A resolved address keeps the port that was passed in.
    CIPAddress ip;
    if (hostName[0] && !address.IsIP() && ip.Resolve(hostName))
        return CIPAddressPort(ip, address.GetPort());
    return address;
}

// A new device of the identified type at the end of the window's list, with the sheet's
// values; null when the type has no description.
ObjDevice* CreateDevice(HWND window, HWND tree, HWND toolbar, const char* type, const char* hostName,
                        const CIPAddressPort& address, const CDevParams& params, bool writeLogging)
{
    CWndZm* zm = WindowOf(window);
    ObjDevice* device = zm ? NewDevice(type) : nullptr;
    if (!device) {
        XTRACE("xAddDevice", "No description of device type '%s'!", type);
        return nullptr;
    }
    std::snprintf(device->hostName, sizeof device->hostName, "%s", hostName ? hostName : "");
    // the SNMP layer reaches a device by its address; the name stays for the user
    device->address = hostName && hostName[0] ? Resolved(hostName, address) : address;
    // Must come before ApplyParams, which copies this port into the device's port table.
    if (device->address.GetPort() == 0)
        device->address.SetPort(161);
    RootExpanded(device, window);
    ApplyParams(device, params);
    // The new device goes to the end of the chain, which keeps the existing order; in an empty
    // list it becomes the head.
    ObjDevice* last = nullptr;
    ObjDevice** head = zm->DeviceListHead();
    for (ObjDevice* d = *head; d; d = d->next)
        last = d;
    (last ? last->next : *head) = device;
    // With at least one device in the list there is something to collapse, so the button is
    // enabled.
    if (toolbar)
        SendMessageA(toolbar, TB_ENABLEBUTTON, IDM_COLLAPSE_DEVICES, MAKELONG(TRUE, 0));
    if (writeLogging)
        WriteLogging(device, params);
    // The device is registered with the SNMP layer before the refresh that asks it for data, and
    // the refresh happens even if registration failed.
    AddToLayer(device, window);
    RefreshDevice(tree, device);
    ArmSave(window);
    return device;
}

// Host name and address of a typed text: a numeric address gives no host name.
void SplitAddressText(const char* text, uint16_t port, char* hostName, size_t size, CIPAddressPort* address)
{
    char copy[DEVPARAM_ADDRESS_SIZE];
    std::snprintf(copy, sizeof copy, "%s", text ? text : "");
    uint16_t typedPort = 0;
    CIPAddress ip;
    ip.FromStringWithPort(copy, &typedPort);
    hostName[0] = 0;
    if (!ip.IsIP())
        std::snprintf(hostName, size, "%s", copy);
    *address = CIPAddressPort(ip, port ? port : typedPort ? typedPort : 161);
}

// Host name and address the sheet gave: its host name text (which may be a numeric
// address), else its address; fallback is the text used when the sheet gave neither.
void TargetOf(const CDevParams& params, const char* fallback, char* hostName, size_t size, CIPAddressPort* address)
{
    // The port of the sheet's address applies to a host name too, even when the address itself is
    // empty.
    uint16_t port = params.address.GetPort();
    if (params.hostName[0] || !params.address.IsIP()) {
        SplitAddressText(params.hostName[0] ? params.hostName : fallback, port, hostName, size, address);
        return;
    }
    hostName[0] = 0;
    *address = CIPAddressPort(params.address.Address(), port ? port : 161);
}

// The sheet's record for an entry handed over or found.
void ParamsOfEntry(const CDeviceAddEntry& entry, CDevParams* params)
{
    // the port of "address:port" arrives alone as the first port
    bool onlyFirst = true;
    // Looks for any port beyond the first slot. With ports[0] = 1161 and the rest 0, 1161 is taken
    // as the SNMP port; if another slot is filled, the table is used as it stands. An entry
    // without ports gets 161.
    for (int i = 1; i < DEVPORT_COUNT; ++i)
        onlyFirst = onlyFirst && entry.ports[i] == 0;
    uint16_t port = onlyFirst ? entry.ports[0] : entry.ports[DEVPORT_SNMP];
    if (port == 0)
        port = 161;
    SplitAddressText(entry.address, port, params->hostName, sizeof params->hostName, &params->address);
    // A positive length says that readLogin is administrator and password joined, so it is split
    // at that length; otherwise the whole text is the community.
    if (entry.readAdminLength > 0) {
        std::string password = SplitAdminPrefix(params->administrator, entry.readLogin,
                                                static_cast<uint32_t>(entry.readAdminLength));
        std::snprintf(params->password, sizeof params->password, "%s", password.c_str());
        // The temporary string holds the clear password and would otherwise leave it behind in
        // freed memory.
        SecureZeroMemory(&password[0], password.size());
    } else {
        std::snprintf(params->community, sizeof params->community, "%s", entry.readLogin);
    }
    if (entry.writeLogin[0]) {
        std::string password = SplitAdminPrefix(params->writeLogin.administrator, entry.writeLogin,
                                                static_cast<uint32_t>(entry.writeAdminLength));
        std::snprintf(params->writeLogin.password, sizeof params->writeLogin.password, "%s", password.c_str());
        SecureZeroMemory(&password[0], password.size());
        params->writeLogin.storeMode = 1;
    }
    params->logins.Assign(entry.logins);
    params->protocolMask = entry.protocolsEnabled;
    // A lone first port was already used up as the SNMP port, so the table is cleared and just the
    // SNMP slot is filled below.
    for (int i = 0; i < DEVPORT_COUNT; ++i)
        params->ports[i] = onlyFirst ? 0 : entry.ports[i];
    params->ports[DEVPORT_SNMP] = port;
    std::snprintf(params->firmware, sizeof params->firmware, "%s", entry.firmware);
}

bool IsPublic(const CSNMPUser& access)
{
    return access.mode == CSNMPUser::MODE_COMMUNITY && access.community && std::strcmp(access.community, "public") == 0;
}

// The probe of one entry of a list (dialog 24008): with remembered access data from an
// earlier sheet of the run, the entry's own data are tried first without report.
int ProbeEntry(HWND window, const char* hostName, const CIPAddressPort& address, const CSNMPUser& own,
               const CSNMPUser* remembered, bool report, char* type, bool* usedRemembered)
{
    *usedRemembered = false;
    // A second attempt is pointless without remembered data or when they equal the entry's own,
    // and remembered "public" is not tried either. In these cases one probe runs with the caller's
    // report setting.
    if (!remembered || IsPublic(*remembered) || *remembered == own)
        return xDlgProbeNewDevice(window, hostName, address, own, type, kTypeSize, report, true, PROBE_KIND_ANY, false);
    int result = xDlgProbeNewDevice(window, hostName, address, own, type, kTypeSize, false, true, PROBE_KIND_ANY, false);
    // The remembered data are tried after silence alone; any other result is final and goes back
    // to the caller.
    if (result != PROBE_NO_ANSWER)
        return result;
    *usedRemembered = true;
    return xDlgProbeNewDevice(window, hostName, address, *remembered, type, kTypeSize, report, true, PROBE_KIND_ANY,
                              false);
}

// The sheet's read access for the record: what the user typed last in this run.
struct Remembered {
    // Null until the user has confirmed a sheet in the present xAddDevices call; access has no
    // meaning before that.
    std::unique_ptr<CDevParams> params;
    CSNMPUser access;
};

void TakeReadAccess(CDevParams* params, const CDevParams& from)
{
    // Copies the login fields and nothing else, so address, ports, write login and logging of the
    // target record stay its own.
    std::memcpy(params->community, from.community, sizeof params->community);
    std::memcpy(params->administrator, from.administrator, sizeof params->administrator);
    std::memcpy(params->password, from.password, sizeof params->password);
    params->logins.Assign(from.logins);
}

}  // namespace

void xZmSetPropDevDialog(ZmPropDevFn dialog)
{
    // Null brings back the built-in sheet.
    g_propDev = dialog;
}

void xZmSetDeviceCreate(ZmDeviceCreateFn create)
{
    g_deviceCreate = create;
}

// ---------------------------------------------------------------- finding

ObjDevice* xFindDeviceInList(ObjDevice* first, ObjDevice** last, const CIPAddressPort& address, const char* hostName,
                             bool matchNameAndAddress)
{
    bool named = hostName && hostName[0];
    ObjDevice* before = nullptr;
    for (ObjDevice* d = first; d; before = d, d = d->next) {
        // With a name, the name alone decides, unless matchNameAndAddress is set and the address
        // is numeric; then both must agree. Without a name, the address must match and the device
        // must have no host name, so a device known by name is not found by its address.
        bool match;
        if (named && (!matchNameAndAddress || !address.IsIP()))
            match = std::strcmp(d->hostName, hostName) == 0;
        else if (named)
            match = std::strcmp(d->hostName, hostName) == 0 && d->address == address;
        else
            match = address.IsIP() && !d->hostName[0] && d->address == address;
        // last receives the device before the match, or null when the match is the first one.
        if (match) {
            if (last)
                *last = before;
            return d;
        }
    }
    // Without a match, last receives the end of the list, where a new device could be linked; null
    // for an empty list.
    if (last)
        *last = before;
    return nullptr;
}

// ---------------------------------------------------------------- deleting and freeing

void xDeleteDevice(HWND window, HWND tree, ObjDevice* device, bool deleteOptions)
{
    CWndZm* zm = WindowOf(window);
    ObjDevice** link = zm && device ? LinkOf(zm->DeviceListHead(), device) : nullptr;
    if (!link)
        return;
    // The key is copied now because the device is freed further down. The log settings go unless
    // the window is temporary, the stored options just on request.
    char key[OBJ_HOST_SIZE];
    DeviceKey(device, key);
    if (!zm->IsTemporary())
        ActivityLogDeleteSettings(ActivityLogIniPath(), key);
    if (deleteOptions)
        xObjOptionsDelete(zm->m_iniPath, key, device->options);
    // unlinked first: handlers that run while messages are pumped no longer find it
    *link = device->next;
    // Does not wait for polling to end, unlike xFreeDevice. The caller's pointer is invalid after
    // the free that follows.
    Detach(window, TreeOf(window, tree), device, false);
    xObjTreDeviceFree(device);
    ArmSave(window);
}

bool xDeleteSelectedDevice(HWND window, HWND tree)
{
    CWndZm* zm = WindowOf(window);
    tree = TreeOf(window, tree);
    ObjDevice* device = zm && tree ? xGetSelectedDevice(tree, false) : nullptr;
    if (!device)
        return false;
    // The question box pumps messages, so the device may vanish while it is open. The serial
    // number is kept to look it up again, and a device that has gone counts as not deleted here.
    const uint32_t serial = device->serial;
    char check[128] = "";
    xUtilLoadString(zm->m_instance, IDS_DONT_ASK_AGAIN, check, sizeof check);
    int answer = xUtilMessageBoxAsk(window, MAKEINTRESOURCEA(IDS_ASK_DELETE_DEVICE),
                                    MAKEINTRESOURCEA(IDS_PRODUCT_NAME_MAIN), check, MB_YESNO, IDI_QUESTION,
                                    zm->m_iniPath, "Options", "DontAskForDeviceDelete", false);
    device = answer == IDYES ? zm->DeviceBySerial(serial) : nullptr;
    if (!device)
        return false;
    xDeleteDevice(window, tree, device, true);
    return true;
}

void xFreeDevice(HWND tree, ObjDevice* device)
{
    if (!device)
        return;
    // Waits for polling to finish before the object is freed. The device must already be out of
    // its list, as nothing here unlinks it; stored settings are untouched and no save is armed.
    Detach(static_cast<HWND>(device->ownerWindow), tree, device, true);
    xObjTreDeviceFree(device);
}

void xFreeAllDevices(HWND tree, ObjDevice** first)
{
    // The head moves on before each free, so code running during the detach does not meet the
    // dying device in the list.
    while (ObjDevice* device = *first) {
        *first = device->next;
        xFreeDevice(tree, device);
    }
}

// ---------------------------------------------------------------- editing

bool xEditDeviceProperties(HWND window, ObjDevice* device)
{
    CWndZm* zm = WindowOf(window);
    if (!zm || !device || !zm->FindDevice(device))
        return false;
    char title[256] = "", key[OBJ_HOST_SIZE];
    if (device->rootItems)
        xObjGetItemText(device->rootItems, device->rootItems->state, title, sizeof title);
    CDevParams params;
    PropDevArgsInit(&params, device, title);
    DeviceKey(device, key);
    // Logging settings live in the ini file and not in the device, so they are read into the
    // sheet's record separately.
    params.logSwitch = ActivityLogReadSettings(ActivityLogIniPath(), key, params.logFileName, &params.logMask);
    const uint32_t serial = device->serial;
    bool applied = PropDevDialog(window, zm->m_iniPath, false, &params);
    device = applied ? zm->DeviceBySerial(serial) : nullptr;
    if (!device)
        return false;
    // The sheet can change the port but not the host or IP address. Port 0 keeps the old one: from
    // 161, a sheet value of 1161 gives 1161 and a value of 0 leaves 161.
    CIPAddressPort before = device->address;
    device->address.SetPort(params.address.GetPort() ? params.address.GetPort() : before.GetPort());
    ApplyParams(device, params);
    if (!zm->IsTemporary())
        WriteLogging(device, params);
    // True here just for a changed port. The old registration is removed by the saved address,
    // since the device already carries the new one.
    if (device->address != before) {
        // the layer knows the device by its address with the port
        xSnmpDevRemove(device->hostName, before, window);
        AddToLayer(device, window);
    }
    // With an unchanged port the SNMP layer has not yet heard of the new login, and no save is
    // armed. xEditDevice does both; a direct caller has to see to them itself.
    return true;
}

bool xEditDevice(HWND window, HWND tree, ObjDevice* device)
{
    CWndZm* zm = WindowOf(window);
    const uint32_t serial = device ? device->serial : 0;
    if (!xEditDeviceProperties(window, device) || !(device = zm->DeviceBySerial(serial)))
        return false;
    // Cleared so that a refusal of the new access data can be shown again.
    device->accessRefusedShown = false;
    Renew(TreeOf(window, tree), device);
    ArmSave(window);
    return true;
}

// ---------------------------------------------------------------- adding

bool xAddDevice(HWND window, HWND tree, HWND toolbar)
{
    CWndZm* zm = WindowOf(window);
    if (!zm)
        return false;
    tree = TreeOf(window, tree);
    // Declared outside the loop, so after a probe without answer the sheet opens again with what
    // the user had typed.
    CDevParams params;
    for (;;) {
        if (!PropDevDialog(window, zm->m_iniPath, true, &params))
            return false;
        char hostName[OBJ_HOST_SIZE];
        CIPAddressPort address;
        TargetOf(params, "", hostName, sizeof hostName, &address);
        char type[kTypeSize] = "";
        CSNMPUser access = AccessOf(params);
        int result = xDlgProbeNewDevice(window, hostName, address, access, type, sizeof type, true, false,
                                        PROBE_KIND_ANY, false);
        // Silence leads back to the sheet. Any other result except PROBE_FOUND ends the attempt
        // without a device.
        if (result == PROBE_NO_ANSWER)
            continue;
        if (result != PROBE_FOUND)
            return false;
        // a host name is resolved to find the device also where it is known by address
        if (xFindDeviceInList(zm->FirstDevice(), nullptr, address, hostName, false) ||
            (hostName[0] && xFindDeviceInList(zm->FirstDevice(), nullptr, Resolved(hostName, address), "", false)))
            return false;
        return CreateDevice(window, tree, toolbar, type, hostName, address, params, true) != nullptr;
    }
}

int xAddDevices(HWND window, HWND tree, HWND toolbar, const CDeviceAddList& entries, bool report)
{
    CWndZm* zm = WindowOf(window);
    if (!zm)
        return 0;
    tree = TreeOf(window, tree);
    Remembered remembered;
    int added = 0;
    for (const CDeviceAddEntry& entry : entries) {
        // Sheets and probes of the previous entry pumped messages, so the window may be closed or
        // its object replaced by now; zm must not be used before this check.
        if (!IsWindow(window) || WindowOf(window) != zm)
            break;
        CDevParams params;
        ParamsOfEntry(entry, &params);
        char hostName[OBJ_HOST_SIZE];
        std::snprintf(hostName, sizeof hostName, "%s", params.hostName);
        CIPAddressPort address = params.address;
        bool v3Given = params.logins.FindByUsage(LOGIN_USAGE_SNMPV3, 1) != nullptr;
        // With a firmware text, 9.20 or later counts as SNMPv3 capable; without one, just a given
        // v3 login does.
        bool v3Possible = entry.firmware[0] ? xVersionCompare(entry.firmware, "9.20") >= 0 : v3Given;
        if (xFindDeviceInList(zm->FirstDevice(), nullptr, address, hostName, false))
            continue;
        // The sheet opens before the first probe when access data are required or a v3-capable
        // device came without a v3 login. Firmware "9.24" and no v3 login opens it; no firmware
        // and no v3 login does not.
        bool sheet = entry.accessDataRequired || (v3Possible && !v3Given);
        bool stop = false;
        for (;;) {
            if (sheet) {
                // Cancelling the sheet passes over this entry; the loop goes on with the next one.
                if (!PropDevDialog(window, zm->m_iniPath, true, &params))
                    break;
                TargetOf(params, entry.address, hostName, sizeof hostName, &address);
                if (!remembered.params)
                    remembered.params.reset(new CDevParams);
                TakeReadAccess(remembered.params.get(), params);
                remembered.access = AccessOf(params);
            }
            char type[kTypeSize] = "";
            bool usedRemembered = false;
            CSNMPUser own = AccessOf(params);
            int result = ProbeEntry(window, hostName, address, own, remembered.params ? &remembered.access : nullptr,
                                    report, type, &usedRemembered);
            if (result == PROBE_FOUND) {
                // The device has to store the login that worked, not the entry's own that got no
                // answer.
                if (usedRemembered)
                    TakeReadAccess(&params, *remembered.params);
                if (CreateDevice(window, tree, toolbar, type, hostName, address, params, !zm->IsTemporary()))
                    ++added;
                break;
            }
            // This button ends the whole list; devices added so far stay and are counted.
            if (result == PROBE_BUTTON3) {
                stop = true;
                break;
            }
            // Without report there is no second try. With it, silence opens the sheet and the same
            // entry is probed again with the new values.
            if (result != PROBE_NO_ANSWER || !report)
                break;
            sheet = true;
        }
        if (stop)
            break;
    }
    return added;
}

// ---------------------------------------------------------------- identifying again

void xRescanDevice(HWND window, HWND tree, ObjDevice** reference)
{
    CWndZm* zm = WindowOf(window);
    ObjDevice* device = zm && reference ? zm->FindDevice(*reference) : nullptr;
    if (!device)
        return;
    tree = TreeOf(window, tree);
    // An existing queue marks a probe in progress. Starting another, for instance from a handler
    // run by the probe's dialogs, would overwrite the queue pointer.
    if (device->messageQueue) {
        XTRACE("xRescanDevice", "Message queue already exists!");
        return;
    }
    for (;;) {
        std::unique_ptr<CSNMPUser> access(DeviceAccessData(device));
        char hostName[OBJ_HOST_SIZE];
        std::snprintf(hostName, sizeof hostName, "%s", device->hostName);
        CIPAddressPort address = device->address;
        bool byName = !address.IsIP();

        // Read at each pass, because the old pointer may be dead once the probe returns.
        const uint32_t serial = device->serial;
        CUtilMsgQ* queue = new CUtilMsgQ;
        device->messageQueue = queue;
        ZmFlushArp(address);
        char type[kTypeSize] = "";
        // Stands as the result if the device is already gone and the probe is skipped.
        int result = PROBE_BUTTON2;
        if (zm->DeviceBySerial(serial))
            result = xDlgProbeNewDevice(window, byName ? hostName : "", address, access ? *access : CSNMPUser(), type,
                                        sizeof type, true, false, PROBE_KIND_ANY, true);
        // the dialogs pump messages: a handler may have deleted the device with its queue
        device = zm->DeviceBySerial(serial);
        // The caller's pointer is cleared so that it cannot be used any more. The queue is not
        // deleted here, since it went with the device.
        if (!device) {
            *reference = nullptr;
            return;
        }
        device->messageQueue = nullptr;
        queue->Flush();
        delete queue;

        switch (result) {
        case PROBE_FOUND:
            // Same type: the device stays as it is, without a refresh.
            if (device->typeIdent == type)
                return;
            break;
        case PROBE_NO_ANSWER:
            // the edited access data reach the SNMP layer before the next probe
            if (xEditDevice(window, tree, device) && (device = zm->DeviceBySerial(serial)) != nullptr)
                continue;
            // Reached when the edit was cancelled or the device disappeared during it; the lookup
            // tells the two apart.
            device = zm->DeviceBySerial(serial);
            if (device)
                Renew(tree, device);
            else
                *reference = nullptr;
            return;
        case PROBE_UNSUPPORTED:
            // the probe told the user; the device and its access data stay, as the device
            // file keeps a device whose type has no description
            Renew(tree, device);
            return;
        case PROBE_REFUSED:
            return;
        default:
            Renew(tree, device);
            return;
        }

        // Another type: the replacement is made before the old device goes, so that a type
        // without description keeps the device.
        ObjDevice* replacement = NewDevice(type);
        if (!replacement) {
            XTRACE("xRescanDevice", "No description of device type '%s': the device stays as it is", type);
            Renew(tree, device);
            return;
        }
        std::snprintf(replacement->hostName, sizeof replacement->hostName, "%s", device->hostName);
        replacement->address = device->address;
        std::memcpy(replacement->password, device->password, sizeof replacement->password);
        // The factory may have given the new device access data of its own, which would leak if
        // overwritten. The copy that follows is a separate object, because the old device is freed
        // below.
        delete replacement->access;
        replacement->access = device->access ? new CSNMPUser(*device->access) : nullptr;
        replacement->writeLogin = device->writeLogin;
        replacement->logins.Assign(device->logins);
        replacement->protocolMask = device->protocolMask;
        std::memcpy(replacement->ports, device->ports, sizeof replacement->ports);
        replacement->hideToolTips = device->hideToolTips;
        replacement->wanState = device->wanState;
        RootExpanded(replacement, window);

        // The replacement takes the old device's exact place, so the order of the list does not
        // change. Host name and address stay the same, so settings stored under the device's key
        // still apply.
        ObjDevice** link = LinkOf(zm->DeviceListHead(), device);
        replacement->next = device->next;
        *link = replacement;
        // Must precede AddToLayer: both devices share host name and address, so removing the old
        // one afterwards would take the new registration with it.
        Detach(window, tree, device, false);
        xObjTreDeviceFree(device);
        AddToLayer(replacement, window);
        RefreshDevice(tree, replacement);
        *reference = replacement;
        ArmSave(window);
        return;
    }
}

void xRescanAllDevices(HWND window, ObjDevice* first)
{
    CWndZm* zm = WindowOf(window);
    if (!zm)
        return;
    // Serial numbers are collected first because a rescan can free the device and its next
    // pointer, which would break a walk along the chain.
    std::vector<uint32_t> serials;
    for (ObjDevice* d = first; d; d = d->next)
        serials.push_back(d->serial);
    zm->SetRescanRunning(true);
    for (uint32_t serial : serials) {
        // devices deleted meanwhile are passed over; replacements are not in the list
        if (ObjDevice* d = zm->DeviceBySerial(serial))
            xRescanDevice(window, nullptr, &d);
    }
    zm->SetRescanRunning(false);
}

void xZmParamsOfEntry(const CDeviceAddEntry& entry, CDevParams* params)
{
    ParamsOfEntry(entry, params);
}

void xZmTargetOf(const CDevParams& params, const char* fallback, char* hostName, size_t size, CIPAddressPort* address)
{
    TargetOf(params, fallback, hostName, size, address);
}

bool xZmPropDevDialog(HWND parent, const char* iniFile, bool newDevice, CDevParams* params)
{
    return PropDevDialog(parent, iniFile, newDevice, params);
}
