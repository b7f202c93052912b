// Main window of the main edition: the statuses of the device polling, received SNMP
// packets routed to their devices, the no-answer, WAN and access-refused questions.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/common/ZmCWindow_res.h"
#include "app/common/ZmCore_res.h"
#include "app/common/ZmDlg_res.h"
#include "app/zm/ZmCWndZm.h"
#include "app/zm/ZmCWndZm_res.h"
#include "app/zm/ZmFlows.h"
#include "app/zm/ZmPoll.h"
#include "source/zmsnmp.h"
#include "source/zmsnmpans.h"
#include "source/zmsnmpdev.h"
#include "util/umisc.h"
#include "util/uresource.h"
#include "util/uthread.h"
#include "util/utrace.h"
#include "views/zmplugin.h"

// Turns polling statuses and received packets into changes of the window's device list, tree and
// tray state, and into questions to the user. Messages carry raw pointers that may be out of date,
// so a handler first finds the device in the list headed by m_firstDevice, or in the trees below
// it, before reading it. Around message boxes and the ARP flush the code keeps the device's serial
// and looks the device up again afterwards. A refusal, whether it comes from a packet or from
// xSimulateResponseLoginError, travels as a refresh message and ends in OnAccessRefused.
UTIL_TRACE_MODULE("ZmCWndZmPoll.cpp", "Skyra")

namespace {

// The text of string id filled with the device's host name, else its address.
void DeviceText(HINSTANCE instance, unsigned withName, unsigned withoutName, const ObjDevice* device, char* text,
                size_t size)
{
    // The loaded text serves as the format string, so it may hold one %s at most, and a literal
    // percent sign in it must be doubled.
    char format[512], address[UTIL_IPADDRESS_TEXT_SIZE];
    bool named = device->hostName[0] != 0;
    xUtilLoadString(instance, named ? withName : withoutName, format, sizeof format);
    std::snprintf(text, size, format, named ? device->hostName : xObjGetDeviceHost(device, address));
}

// Compares pointers and never reads item, which may already be deleted. Siblings share one depth
// and each child level adds one, so the limit bounds the recursion.
bool SubtreeHoldsItem(const ObjItem* first, const ObjItem* item, int depth)
{
    for (const ObjItem* i = first; i && depth < OBJ_TREE_DEPTH_MAX + 2; i = i->next) {
        if (i == item || SubtreeHoldsItem(i->firstChild, item, depth + 1))
            return true;
    }
    return false;
}

}  // namespace

ObjDevice* CWndZm::DeviceOfItem(const ObjItem* item) const
{
    for (ObjDevice* d = m_firstDevice; d; d = d->next) {
        if (SubtreeHoldsItem(d->rootItems, item, 0))
            return d;
    }
    return nullptr;
}

// Tells whether a pointer taken from a message still names a listed device. The argument is
// compared, not read, so it may be stale or null.
ObjDevice* CWndZm::FindDevice(const ObjDevice* device) const
{
    for (ObjDevice* d = m_firstDevice; d; d = d->next) {
        if (d == device)
            return d;
    }
    return nullptr;
}

// Used after calls that run other handlers: the device may have been freed and its memory reused
// meanwhile, which a pointer comparison would not notice.
ObjDevice* CWndZm::DeviceBySerial(uint32_t serial) const
{
    for (ObjDevice* d = m_firstDevice; d; d = d->next) {
        if (d->serial == serial)
            return d;
    }
    return nullptr;
}

// Puts the device behind after, or at the head when after is null. With A, B, C, moving A after C
// gives B, C, A.
void CWndZm::MoveDeviceAfter(ObjDevice* device, ObjDevice* after)
{
    ObjDevice** link = &m_firstDevice;
    while (*link && *link != device)
        link = &(*link)->next;
    // Checked before a link is changed, so an unlisted device, an unlisted target or a move onto
    // itself leaves the list as it was.
    if (!*link || device == after || (after && !FindDevice(after)))
        return;
    *link = device->next;
    // Taken only after the unlinking: after->next may have pointed to the device itself and now
    // holds its successor.
    ObjDevice** at = after ? &after->next : &m_firstDevice;
    device->next = *at;
    *at = device;
    // The file lists the devices in this order, so a move has to be saved as well.
    m_devFile->StoreInfoDevices(false);
}

void CWndZm::DeleteDevice(ObjDevice* device)
{
    xDeleteDevice(Hwnd(), m_hwndTree, device, false);
}

// Owns the record behind lParam: it is deleted here unless the device's message queue accepts the
// message and keeps the record with it.
LRESULT CWndZm::OnMsg_WM_APP_REFRESH_DEVICE(WPARAM wParam, LPARAM lParam)
{
    CModalScope modal(Hwnd());
    auto* record = reinterpret_cast<ZmRefreshRecord*>(lParam);
    if (!record)
        return 0;
    ObjDevice* device = FindDevice(record->device);
    if (!device) {
        delete record;
        return 0;
    }
    if (device->messageQueue) {
        if (!device->messageQueue->Add(Hwnd(), WM_APP_REFRESH_DEVICE, wParam, lParam))
            delete record;
        return 0;
    }
    // Copied out first, so the record is gone before a case opens a message box or replaces the
    // device.
    int32_t status = record->status;
    delete record;
    switch (status) {
    case ZM_STATUS_ANSWERS:
        if (!device->answered) {
            device->answered = true;
            RefreshDevice(m_hwndTree, device);
        }
        // An answer releases both latches, so a later refusal may ask again and a later change may
        // rescan again.
        device->accessRefusedShown = false;
        device->reidentifying = false;
        xUpdateTrayStatus(Hwnd());
        break;
    case ZM_STATUS_WAN:
        if (device->answered) {
            device->answered = false;
            RefreshDevice(m_hwndTree, device);
        }
        xUpdateTrayStatus(Hwnd());
        // wanState goes from 0 to 1 when the question is raised and to 2 when the user confirms.
        // Setting 1 beforehand keeps further WAN statuses from asking twice. SendMessageA returns
        // after the question is answered, and a No deletes the device, so the pointer is not used
        // afterwards.
        if (device->wanState == 0) {
            device->wanState = 1;
            SendMessageA(Hwnd(), WM_APP_ASKWAN, reinterpret_cast<WPARAM>(device), 0);
        }
        break;
    case ZM_STATUS_WAN_ENDS:
        if (device->wanState != 0) {
            device->answered = false;
            device->wanState = 0;
            RefreshDevice(m_hwndTree, device);
        }
        xUpdateTrayStatus(Hwnd());
        break;
    case ZM_STATUS_READD:
        // The latch is shared with OnAccessRefused: the device is renewed once, then not again
        // until it has answered.
        if (device->accessRefusedShown)
            break;
        device->accessRefusedShown = true;
        {
            const uint32_t serial = device->serial;
            ZmFlushArp(device->address);
            device = DeviceBySerial(serial);
        }
        if (!device)
            break;
        // The access object belongs to this code and is deleted after use. Without one the renewal
        // is skipped, but polling still starts.
        if (CSNMPUser* access = DeviceAccessData(device)) {
            xSnmpDevRenew(device->hostName, device->address, nullptr, access);
            delete access;
        }
        StartDevicePolling(device);
        break;
    case ZM_STATUS_CHANGED:
        if (device->reidentifying)
            break;
        // Set before the rescan, so a second changed status handled meanwhile is ignored. The
        // rescan gets the address of the pointer and may change it, hence the check for null
        // afterwards.
        device->reidentifying = true;
        xRescanDevice(Hwnd(), m_hwndTree, &device);
        if (device)
            StartDevicePolling(device);
        m_devFile->StoreInfoDevices(false);
        break;
    case ZM_STATUS_REFUSED:
    case ZM_STATUS_USER_REFUSED:
        OnAccessRefused(device, status);
        break;
    default:
        break;
    }
    return 0;
}

void CWndZm::OnAccessRefused(ObjDevice* device, int32_t status)
{
    if (device->accessRefusedShown)
        return;
    device->errorStatus = ZM_STATUS_REFUSED;
    // Set before the flush and the message box: another refusal handled while they run then
    // returns at the check above.
    device->accessRefusedShown = true;
    const uint32_t serial = device->serial;
    ZmFlushArp(device->address);
    // The flush pumps messages: a handler may have deleted the device meanwhile.
    device = DeviceBySerial(serial);
    if (!device)
        return;
    RefreshSelectedItem(m_hwndTree, device->rootItems);
    // Polling stops first, then the waiting requests go, then the messages already queued, so that
    // old refusals do not arrive behind the question. Refresh messages are purged by device,
    // packets by address.
    StopDevicePolling(device, false);
    xSnmpDevFlushRequests(device->hostName, device->address);
    PurgeDeviceMessages(Hwnd(), device, nullptr, WM_APP_REFRESH_DEVICE);
    PurgeDeviceMessages(Hwnd(), nullptr, &device->address, WM_APP_REFRESH_SNMP_PACKET);
    // A user name other than "root" in USM mode gets the v3 text; all other refusals get the
    // general one.
    bool v3User = status == ZM_STATUS_USER_REFUSED && device->access && device->access->mode == CSNMPUser::MODE_USM &&
                  std::strcmp(device->access->userName, "root") != 0;
    char text[768];
    if (v3User)
        DeviceText(m_instance, IDS_PROBE_REFUSED_V3_NAME, IDS_PROBE_REFUSED_V3_ADDRESS, device, text, sizeof text);
    else
        DeviceText(m_instance, IDS_PROBE_REFUSED_NAME, IDS_PROBE_REFUSED_ADDRESS, device, text, sizeof text);
    if (xUtilMessageBox(Hwnd(), text, MAKEINTRESOURCEA(IDS_PRODUCT_NAME_MAIN), MB_YESNO, IDI_WARNING) == IDYES &&
        (device = DeviceBySerial(serial)) != nullptr)
        xEditDevice(Hwnd(), m_hwndTree, device);
}

// The device of a packet: by address and port (a stored IPv6 address without scope takes
// the packet's), then by the layer's host name of the address.
ObjDevice* CWndZm::PacketDevice(const SnmpPacket* packet)
{
    int family = packet->address.GetFamily();
    if (family != IPADDR_V4 && family != IPADDR_V6)
        return nullptr;
    for (ObjDevice* d = m_firstDevice; d; d = d->next) {
        if (d->address == packet->address)
            return d;
        // If a device is stored as fe80::1 without scope and a packet comes from fe80::1 with
        // scope 5, the copy gets scope 5. When the two are then equal, the device keeps the scope
        // and its next packet matches at the plain comparison above.
        if (family == IPADDR_V6 && d->address.GetFamily() == IPADDR_V6 && d->address.GetScopeId() == 0 &&
            packet->address.GetScopeId() != 0) {
            CIPAddressPort scoped = d->address;
            uint32_t scope = packet->address.GetScopeId();
            scoped.SetIPv6(d->address.GetIPv6(), scope);
            if (scoped == packet->address) {
                d->address = scoped;
                return d;
            }
        }
    }
    // An empty name is turned away because it would equal the host name of a device stored without
    // one.
    char name[256] = "";
    if (!xSnmpGetHostname(packet->address, name, sizeof name) || !name[0])
        return nullptr;
    for (ObjDevice* d = m_firstDevice; d; d = d->next) {
        if (std::strcmp(d->hostName, name) == 0)
            return d;
    }
    return nullptr;
}

// Frees the packet in every case but one: when the device's queue has accepted it. A packet
// without a known device, or one the queue does not take, is dropped.
LRESULT CWndZm::OnMsg_WM_APP_REFRESH_SNMP_PACKET(WPARAM wParam, LPARAM lParam)
{
    CModalScope modal(Hwnd());
    auto* packet = reinterpret_cast<SnmpPacket*>(lParam);
    if (!packet)
        return 0;
    ObjDevice* device = PacketDevice(packet);
    if (device && device->messageQueue) {
        if (device->messageQueue->Add(Hwnd(), WM_APP_REFRESH_SNMP_PACKET, wParam, lParam))
            return 0;
    } else if (device) {
        // A refusal is not handled as data but reposted as a device status, so it takes the same
        // route as a refusal found by polling.
        if (packet->errorStatus == ZM_STATUS_REFUSED || packet->errorStatus == ZM_STATUS_USER_REFUSED) {
            PostRefreshDeviceStatus(device, packet->address, packet->errorStatus);
        } else {
            xDeviceReceivedSnmpPacket(Hwnd(), packet);
            xUpdateTrayStatus(Hwnd());
        }
    }
    xSnmpPacketFree(packet);
    return 0;
}

LRESULT CWndZm::OnMsg_WM_APP_NORESPONSE(WPARAM wParam)
{
    CModalScope modal(Hwnd());
    // the item may have gone since the answer came: found in the trees before it is read
    ObjDevice* device = DeviceOfItem(reinterpret_cast<const ObjItem*>(wParam));
    // With wanState 2 the user has already confirmed the WAN question, so a missing answer raises
    // no further one.
    if (!device || device->wanState == 2)
        return 0;
    const uint32_t serial = device->serial;
    if (xUtilMessageBox(Hwnd(), MAKEINTRESOURCEA(IDS_NO_RESPONSE), MAKEINTRESOURCEA(IDS_PRODUCT_NAME_MAIN), MB_YESNO,
                        IDI_WARNING) == IDYES &&
        (device = DeviceBySerial(serial)) != nullptr)
        xEditDevice(Hwnd(), m_hwndTree, device);
    return 0;
}

LRESULT CWndZm::OnMsg_WM_APP_ASKWAN(WPARAM wParam)
{
    CModalScope modal(Hwnd());
    ObjDevice* device = FindDevice(reinterpret_cast<ObjDevice*>(wParam));
    if (!device)
        return 0;
    const uint32_t serial = device->serial;
    char text[768], check[128];
    DeviceText(m_instance, IDS_ASK_WAN, IDS_ASK_WAN, device, text, sizeof text);
    xUtilLoadString(m_instance, IDS_DONT_ASK_AGAIN, check, sizeof check);
    int answer = xUtilMessageBoxAsk(Hwnd(), text, MAKEINTRESOURCEA(IDS_PRODUCT_NAME_MAIN), check, MB_YESNO,
                                    IDI_QUESTION, m_iniPath, "Options", "DontAskForWAN", false);
    device = DeviceBySerial(serial);
    if (!device)
        return 0;
    // A confirmed device stays with state 2; with any other result it is deleted.
    if (answer == IDYES) {
        device->wanState = 2;
        RefreshDevice(m_hwndTree, device);
    } else {
        DeleteDevice(device);
    }
    return 0;
}

int xSimulateResponseLoginError(HWND window, ObjDevice* device, const char* parameters, PluginExpandCallback echo,
                                void* argument)
{
    char errorType[32] = "", protocol[32] = "", address[80] = "";
    // A value too long for its buffer is cut. The known flag lets the first value of a repeated
    // name win; the second is treated as an unknown name.
    struct Slot {
        const char* name;
        char* value;
        size_t size;
        bool known;
    } slots[] = {{"ErrorType", errorType, sizeof errorType, false},
                 {"Protocol", protocol, sizeof protocol, false},
                 {"IPAddress", address, sizeof address, false}};
    int known = 0;
    for (const char* p = parameters; p && *p && known < 3;) {
        const char* name = p;
        const char* value = name + std::strlen(name) + 1;
        p = *value ? value + std::strlen(value) + 1 : value + 1;
        Slot* slot = nullptr;
        for (Slot& s : slots) {
            if (!s.known && std::strcmp(s.name, name) == 0)
                slot = &s;
        }
        if (!slot) {
            XTRACE("xSimulateResponseLoginError", "Unknown type token: '%s'!", name);
            // An empty value ends the list, so nothing behind it is read.
            if (!*value)
                break;
            continue;
        }
        std::snprintf(slot->value, slot->size, "%s", value);
        slot->known = true;
        ++known;
        // The callback gets the slot's own buffer before the checks below read it, so a change it
        // makes there counts.
        if (echo)
            echo(slot->value, slot->size, argument);
        if (!*value)
            break;
    }
    // Base 0 accepts "4" as well as "0x4".
    if (!device || std::strtoul(protocol, nullptr, 0) != 4)
        return 0;
    CIPAddress ip;
    ip.FromString(address);
    if (ip.GetFamily() != IPADDR_V4)
        return 0;
    bool own = ip.GetIPv4() == 0;
    uint32_t hosts[32];
    int n = own ? 0 : GetHostIPs(hosts, 32, nullptr, INVALID_SOCKET);
    for (int i = 0; i < n && !own; ++i)
        own = hosts[i] == ip.GetIPv4();
    if (!own)
        return 0;
    device->errorStatus = ZM_STATUS_REFUSED;
    // Once posted, the record belongs to the handler of the message; it is deleted here only if
    // posting fails.
    auto* record = new ZmRefreshRecord{CIPAddressPort(ip, device->address.GetPort()), device, ZM_STATUS_REFUSED};
    if (PostMessageA(window, WM_APP_REFRESH_DEVICE, 0, reinterpret_cast<LPARAM>(record)))
        return 1;
    delete record;
    return 0;
}
