// Device management of the WLAN main window: access points and controllers added, refused as
// duplicates, deleted and identified again; device status records; device lists handed over.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/common/ZmCore_res.h"
#include "app/common/ZmDevParams.h"
#include "app/common/ZmDlg.h"
#include "app/zm/ZmAddEntry.h"
#include "app/zm/ZmFlows.h"
#include "app/zm/ZmFoundDevices.h"
#include "app/zm/ZmPoll.h"
#include "source/zmdevtype.h"
#include "source/zmsnmpdev.h"
#include "source/zmvalue.h"
#include "util/umisc.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "util/utrace.h"
#include "wlan/model/ZmCDevZw.h"
#include "wlan/model/ZmCDevice.h"
#include "wlan/model/ZmCGroupWLCMember.h"
#include "wlan/model/ZmCGroupZwMember.h"
#include "wlan/model/ZmCListviewWLC.h"
#include "wlan/model/ZmCWLC.h"
#include "wlan/model/ZmCWLCLists.h"
#include "wlan/window/ZmCWndZw.h"
#include "wlan/window/ZmCWndZw_res.h"

// Adding runs in stages: a CDevNew is checked against the device list for its kind, probed, turned
// into a CDevZw or CDevWLC, registered with the SNMP layer and then shown through members in
// groups of the tree. Batches, found devices and lists from other instances pass through
// AddDevices, which probes with dialogs before it calls DeviceAdd or DeviceWLCAdd. Peer
// controllers reported by a monitored controller wait in m_peerWLCs and join the same path from a
// posted message. The dialogs pump messages, so code after them tests the window handle and looks
// devices up again. DeviceDelete undoes the work in reverse, from members to list to pending
// messages to object.
UTIL_TRACE_MODULE("ZmCWndZw.cpp", "Skyra")

namespace {

// Compares pointers, not texts: the row is a controller's when looking up its ident in controller
// mode leads back to this same row. A null row or one without ident counts as no controller.
bool IsControllerRow(const CDevType* row)
{
    return row && row->ident && CDevType::gSearchByIdent(row->ident, DEVTYPE_SUBMODE_CONTROLLER) == row;
}

// Identifies the device for the sub mode; the CDevNew's own texts are copied first, since the
// identification starts by emptying them.
bool Identify(CDevNew* device, int subMode)
{
    char ident[DEVNEW_TEXT_MAX + 1], host[DEVNEW_TEXT_MAX + 1];
    xUtilStrCpySafe(ident, sizeof ident, device->ident);
    xUtilStrCpySafe(host, sizeof host, device->hasHostName ? device->hostName : "");
    CIPAddressPort address = device->address;
    CSNMPUser access = device->access;
    if (!device->InitAndProbe(ident, host, address, address.GetPort(), access, subMode))
        return false;
    // The row found must fit the requested mode. A controller row asked for as an access point
    // gives true == false, so the call fails and DeviceAdd can try again in controller mode. A
    // null row passes for access points and fails for controllers.
    return IsControllerRow(device->row) == (subMode == DEVTYPE_SUBMODE_CONTROLLER);
}

// The parameter is a CDevCommon pointer because OnMsg_WM_APP_REFRESH_DEVICE converts the field
// back to that same type. A pointer to a derived class converted directly could have another value
// and would then match no record.
const ObjDevice* RecordKey(const CDevCommon* device)
{
    // the status records of WLAN devices carry the device object in the record's device field
    return reinterpret_cast<const ObjDevice*>(device);
}

}  // namespace

// ---------------------------------------------------------------- adding

bool CWndZw::IsMonitoredMember(const CDevCommon* device, int radio, bool* inFolder) const
{
    *inFolder = false;
    auto* ap = dynamic_cast<const CDevZw*>(device);
    if (!m_tree || !ap)
        return false;
    for (const CGroupZwMember* member : ap->GetMembers()) {
        // Members outside a group do not count, which lets DeviceAdd tell a listed device without
        // a folder from one that merely lacks this radio.
        if (!member->GetGroup())
            continue;
        *inFolder = true;
        if (radio == 3 || static_cast<int>(member->GetInterfaceNumber()) == radio)
            return true;
    }
    return false;
}

// Names the device by host name if it has one, else by its IP address without the port. The loaded
// resource text is itself the format string, so both resources must hold exactly one string
// placeholder.
void CWndZw::ReportDuplicate(const CDevNew* device)
{
    char format[256] = "", text[512];
    if (device->hasHostName && device->hostName[0]) {
        xUtilLoadString(m_instance, IDS_ZW_MONITORED_NAME, format, sizeof format);
        std::snprintf(text, sizeof text, format, device->hostName);
    } else {
        char address[UTIL_IPADDRESS_TEXT_SIZE] = "";
        device->address.ToString(address, 0, false);
        xUtilLoadString(m_instance, IDS_ZW_MONITORED_ADDRESS, format, sizeof format);
        std::snprintf(text, sizeof text, format, address);
    }
    xUtilMessageBox(Hwnd(), text, MAKEINTRESOURCEA(IDS_PRODUCT_NAME_WLAN), MB_OK, IDI_WARNING);
}

// Picks the group for new access point members: the folder given, else the selected tree item's
// group if its type is GROUP_AP, else the root group. Without a tree the null folder comes back,
// and AddAPMembers gives up on it.
CGroupCommon* CWndZw::APFolder(CGroupCommon* folder)
{
    if (folder || !m_tree)
        return folder;
    HTREEITEM item = TreeView_GetSelection(m_tree->GetHwnd());
    CGroupCommon* selected = item ? m_tree->GetGroup(item) : nullptr;
    // The selected item has no group yet, so one is made and bound to it. If binding fails the
    // group is still owned here and is deleted.
    if (item && !selected) {
        auto* made = new CGroupZw(GROUP_CLASS_NONE);
        if (m_tree->BindGroup(made, item))
            return made;
        delete made;
        return nullptr;
    }
    if (selected && selected->GetType() == GROUP_AP)
        return selected;
    return m_tree->GetRootGroup();
}

// Creates one member per radio, all sharing the same device object. The result is the last member
// a group accepted, or null if there was none.
CGroupZwMember* CWndZw::AddAPMembers(CDevZw* device, int radio, CGroupCommon* folder)
{
    folder = APFolder(folder);
    if (!folder) {
        XTRACE("CWndZw::DeviceAdd", "Missing group!");
        return nullptr;
    }
    // the newer private MIB family keeps no rogue-detection readers
    const CRogueSettings* settings = device->IsRootOID13() ? nullptr : &m_rogue;
    int first = radio == 3 ? 0 : radio;
    // Radio 3 stands for the whole device. A radio count of 2 gives first 0 and last 1, thus two
    // members; a count of 3 or more stops at radio 2, and a count of 0 or 1 still yields radio 0.
    // Any other value makes first and last equal.
    int last = radio == 3 ? (device->GetRadioCount() >= 3 ? 2 : device->GetRadioCount() >= 2 ? 1 : 0) : radio;
    CGroupZwMember* made = nullptr;
    for (int r = first; r <= last; ++r) {
        auto* member = new CGroupZwMember(Hwnd(), device, m_lvAPs, m_lvClients, m_clients, static_cast<uint32_t>(r),
                                          settings);
        if (folder->AddGroupMember(member))
            made = member;
    }
    return made;
}

// Accepts radio 0 to 2 for a single radio or 3 for the whole device. A device already listed is
// not probed again and just gets the missing members; a new one is identified, listed, registered
// and then given members. Null does not prove that nothing was added, because a device that turns
// out to be a controller is handed to DeviceWLCAdd and still returns null here.
CGroupZwMember* CWndZw::DeviceAdd(CDevNew* device, int radio, bool report, CGroupCommon* folder, int)
{
    if (!device || !m_apDevices)
        return nullptr;
    if (radio < 0 || radio > 3) {
        XTRACE("CWndZw::DeviceAdd", "Wrong radio %d!", radio);
        return nullptr;
    }
    // The lookup needs nothing but the address, so it comes before the probe and spares a
    // monitored device the network traffic.
    if (CDevCommon* known = m_apDevices->Find(device->address, false)) {
        bool inFolder = false;
        bool duplicate = IsMonitoredMember(known, radio, &inFolder);
        if (!inFolder) {
            XTRACE("CWndZw::DeviceAdd", "The device is in the device list but in no group!");
            return nullptr;
        }
        auto* ap = dynamic_cast<CDevZw*>(known);
        if (!ap) {
            XTRACE("CWndZw::DeviceAdd", "Missing group member!");
            return nullptr;
        }
        if (duplicate) {
            if (report)
                ReportDuplicate(device);
            return nullptr;
        }
        // Reached when the device sits in a folder but this radio does not. The existing object is
        // reused, so a device with several radios stays one entry in the list.
        return AddAPMembers(ap, radio, folder);
    }
    if (!Identify(device, DEVTYPE_SUBMODE_AP)) {
        // a controller goes to the controller list, never as an access point
        if (!m_wlcActive || !Identify(device, DEVTYPE_SUBMODE_CONTROLLER)) {
            XTRACE("CWndZw::DeviceAdd", "Unknown device type found");
            return nullptr;
        }
        DeviceWLCAdd(device, report, nullptr, 0);
        return nullptr;
    }
    auto* made = new CDevZw(Hwnd(), *device);
    // Registration with the SNMP layer follows only after the list has accepted the device. A
    // refused one is still owned here and is deleted.
    if (!m_apDevices->AddDevice(made)) {
        delete made;
        return nullptr;
    }
    xSnmpDevAdd(made->GetHostName(), made->GetAddress(), Hwnd(), &made->GetAccess());
    return AddAPMembers(made, radio, folder);
}

// Chooses the folder much as APFolder does, but a selection of another type falls back to
// m_groupWLC instead of the root group. A group newly bound to the selected item must also report
// GROUP_WLC to be used.
CGroupWLCMember* CWndZw::AddWLCMember(CDevWLC* device, CGroupCommon* folder)
{
    if (!folder && m_tree) {
        HTREEITEM item = TreeView_GetSelection(m_tree->GetHwnd());
        CGroupCommon* selected = item ? m_tree->GetGroup(item) : nullptr;
        if (item && !selected) {
            auto* made = new CGroupWLC(GROUP_CLASS_NONE);
            if (m_tree->BindGroup(made, item))
                selected = made;
            else
                delete made;
        }
        folder = selected && selected->GetType() == GROUP_WLC ? selected : m_groupWLC;
    }
    if (!folder) {
        XTRACE("CWndZw::DeviceWLCAdd", "Missing group!");
        return nullptr;
    }
    // The casts are unchecked, so m_lvWLC must keep its order: controllers, networks, access
    // points, clients.
    return folder->AddGroupMemberWLC(Hwnd(), device, static_cast<CListviewWLCControllers*>(m_lvWLC[0]),
                                     static_cast<CListviewWLCNetworks*>(m_lvWLC[1]),
                                     static_cast<CListviewWLCAPs*>(m_lvWLC[2]),
                                     static_cast<CListviewWLCClients*>(m_lvWLC[3]), m_wlcNetworks, m_wlcBSSIDs,
                                     m_wlcAPs, m_wlcClients, &m_rogue);
}

// A controller is monitored by a single member and has no radios to add later, so a listed address
// ends the call. The message appears only if report is set and the tree really holds a member for
// it.
CGroupWLCMember* CWndZw::DeviceWLCAdd(CDevNew* device, bool report, CGroupCommon* folder, int)
{
    if (!device)
        return nullptr;
    if (!m_wlcDevices) {
        XTRACE("CWndZw::DeviceWLCAdd", "Missing list of WLCs!");
        return nullptr;
    }
    if (CDevCommon* known = m_wlcDevices->Find(device->address, false)) {
        if (!m_tree || !m_tree->FindGroupMember(known))
            XTRACE("CWndZw::DeviceWLCAdd", "The device is in the device list but in no group!");
        else if (report)
            ReportDuplicate(device);
        return nullptr;
    }
    if (!Identify(device, DEVTYPE_SUBMODE_CONTROLLER)) {
        XTRACE("CWndZw::DeviceWLCAdd", "Unknown device type found");
        return nullptr;
    }
    auto* made = new CDevWLC(Hwnd(), *device);
    if (!m_wlcDevices->AddDevice(made)) {
        delete made;
        return nullptr;
    }
    xSnmpDevAdd(made->GetHostName(), made->GetAddress(), Hwnd(), &made->GetAccess());
    return AddWLCMember(made, folder);
}

// ---------------------------------------------------------------- deleting, identifying again

void CWndZw::DeviceDelete(CDevCommon* device)
{
    if (!device)
        return;
    CListDevices* list = nullptr;
    if (dynamic_cast<CDevZw*>(device))
        list = m_apDevices;
    else if (dynamic_cast<CDevWLC*>(device))
        list = m_wlcDevices;
    if (!list) {
        XTRACE("CWndZw::DeviceDelete", "Unknown device type!");
        return;
    }
    // every member of the device, also members of one radio in several folders
    if (m_tree)
        while (CGroupMemberCommon* member = m_tree->FindGroupMember(device)) {
            CGroupCommon* group = member->GetGroup();
            if (!group)
                break;
            group->DeleteGroupMember(member);
        }
    list->RemoveDevice(device);
    CIPAddressPort address = device->GetAddress();
    // Two purges, because status records are matched by device pointer and SNMP packets by
    // address. A record left in the queue would still carry the pointer to the freed object.
    PurgeDeviceMessages(Hwnd(), RecordKey(device), nullptr, WM_APP_REFRESH_DEVICE);
    PurgeDeviceMessages(Hwnd(), nullptr, &address, WM_APP_REFRESH_SNMP_PACKET);
    // the device's destructor takes it out of the SNMP layer
    delete device;
}

// Removes the whole device, not just this member: its members in other folders and for other
// radios go too. The member passed in must not be used afterwards.
void CWndZw::DeviceDeleteMember(CGroupMemberCommon* member)
{
    if (auto* owner = dynamic_cast<CGroupMemberDevice*>(member))
        DeviceDelete(owner->GetDevice());
}

// Mode 1 searches the access points, other values the controllers. An address that is no longer
// monitored is ignored.
void CWndZw::DeviceRescan(const CIPAddressPort& address, int mode)
{
    CListDevices* list = mode == 1 ? m_apDevices : m_wlcDevices;
    CDevCommon* device = list ? list->Find(address, false) : nullptr;
    if (!device)
        return;
    // the dialogs of the probe run a message loop: other requests wait meanwhile, and the
    // device's own status records wait in its queue
    bool queued = MsgQueueBegin();
    DeviceIdentify(device, mode);
    device->RegisterAllOIDs();
    // The queue is closed only if this call's MsgQueueBegin returned true; otherwise it is left to
    // whoever holds it.
    if (queued)
        MsgQueueEnd();
}

// Probes the device again and rebuilds its readers only if the root OID changed, since the readers
// depend on the MIB family it selects. Returns the result of Rescan, which the refresh handler
// tests for PROBE_UNSUPPORTED.
int CWndZw::DeviceIdentify(CDevCommon* device, int mode)
{
    // Copied into a string because Rescan may replace the text behind the pointer. A null root OID
    // is treated as an empty one, here and in the comparison.
    std::string root = device->GetRootOID() ? device->GetRootOID() : "";
    int result = device->Rescan(mode);
    if (root == (device->GetRootOID() ? device->GetRootOID() : ""))
        return result;
    // the records of the earlier tables go with the readers, before anything polls again
    if (auto* ap = dynamic_cast<CDevZw*>(device)) {
        // The same choice of settings as in AddAPMembers, made again because the device may have
        // moved into or out of the newer family.
        ap->RebuildReaders(ap->IsRootOID13() ? nullptr : &m_rogue);
    } else if (auto* controller = m_tree ? dynamic_cast<CGroupWLCMember*>(m_tree->FindGroupMember(device)) : nullptr) {
        // a controller is monitored once, by one member
        controller->StopReaders();
        controller->StartReaders(&m_rogue);
    }
    return result;
}

// ---------------------------------------------------------------- status records

LRESULT CWndZw::OnMsg_WM_APP_REFRESH_DEVICE(WPARAM, LPARAM lParam)
{
    auto* record = reinterpret_cast<ZmRefreshRecord*>(lParam);
    if (!record)
        return 0;
    auto* device = reinterpret_cast<CDevCommon*>(record->device);
    if (!device) {
        XTRACE("CWndZw::OnMsg_WM_APP_REFRESH_DEVICE", "Missing device!");
        delete record;
        return 0;
    }
    // The pointer in the record may outlive its device, so it is only compared until the lookup by
    // address returns the same object. If the two differ, the record is dropped.
    CDevCommon* found = PacketDevice(record->address);
    if (found == device) {
        if (device->GetAddress() != record->address || device->GetAddress().GetPort() != record->address.GetPort())
            device->SetAddress(record->address);
        if (device->HasMessageQueue()) {
            device->PushMessage(Hwnd(), WM_APP_REFRESH_DEVICE, 0, lParam);
            // Returns without the delete below, as the queued message still points to the record.
            return 0;
        }
        bool queued = record->status == ZM_STATUS_CHANGED && MsgQueueBegin();
        bool supported = true;
        if (record->status == ZM_STATUS_CHANGED) {
            supported = DeviceIdentify(device, 0) != PROBE_UNSUPPORTED;
            if (supported)
                device->RegisterAllOIDs();
        }
        if (queued)
            MsgQueueEnd();
        // Deletion waits until the queue has been closed. From here on the device pointer is no
        // longer valid, so only the list view and the store timer are touched.
        if (!supported) {
            DeviceDelete(device);
            if (m_lvAPs && ListView_GetItemCount(m_lvAPs->GetHwnd()) == 0)
                UpdateToolbar();
        }
        ScheduleStore(TIMER_STORE_DEVICES);
    }
    delete record;
    return 0;
}

// ---------------------------------------------------------------- lists of devices

namespace {

bool SameAccess(const CSNMPUser& a, const CSNMPUser& b)
{
    return a == b;
}

// The comparison is case-sensitive, and a null community does not count as public. AddEntry uses
// this to avoid trying remembered access data that are merely the default.
bool IsPublic(const CSNMPUser& access)
{
    return access.mode == CSNMPUser::MODE_COMMUNITY && access.community && std::strcmp(access.community, "public") == 0;
}

// The entry's own access data: its SNMPv3 set, else its read login as community.
CSNMPUser EntryAccess(const CDeviceAddEntry& entry)
{
    if (const CLoginData* v3 = entry.logins.FindByUsage(LOGIN_USAGE_SNMPV3, 1))
        return CSNMPUser(v3->user, v3->password, v3->password);
    // an empty read login stands for the default community
    CSNMPUser access;
    access.SetCommunity(entry.readLogin[0] ? entry.readLogin : "public",
                        static_cast<uint32_t>(entry.readAdminLength > 0 ? entry.readAdminLength : 0));
    return access;
}

constexpr size_t kTypeSize = DEVNEW_TEXT_MAX + 1;

}  // namespace

// Probes one entry and adds what answers; true means that something was added. Kind 1 limits it to
// access points, 2 to controllers, and 0 allows both. The access data last entered in the sheet
// travel through remembered and haveRemembered to later entries of the same batch, so one password
// need not be typed for each device.
bool CWndZw::AddEntry(CDeviceAddEntry* entry, bool interactive, bool report, int kind, const char* folderPath,
                      CSNMPUser* remembered, bool* haveRemembered)
{
    CDevParams params;
    xZmParamsOfEntry(*entry, &params);
    char hostName[DEVNEW_TEXT_MAX + 1] = "";
    CIPAddressPort address;
    xZmTargetOf(params, entry->address, hostName, sizeof hostName, &address);
    bool byAddress = address.IsIP() && !hostName[0];
    if (address.IsIP()) {
        // monitored already: skipped without a message
        if ((kind != 2 && m_apDevices && m_apDevices->Find(address, false)) ||
            (kind != 1 && m_wlcDevices && m_wlcDevices->Find(address, false)))
            return false;
    }
    CSNMPUser own = EntryAccess(*entry);
    bool v3Given = entry->logins.FindByUsage(LOGIN_USAGE_SNMPV3, 1) != nullptr;
    // Firmware from 9.20 on calls for SNMPv3. If such an entry brings no SNMPv3 login, the sheet
    // opens before the first probe; with an unknown firmware the entry's own data decide, and this
    // condition opens no sheet.
    bool v3Needed = entry->firmware[0] ? xVersionCompare("9.20", entry->firmware) <= 0 : v3Given;
    bool sheet = (v3Needed && !v3Given) || entry->accessDataRequired;
    char type[kTypeSize] = "";
    int result = PROBE_BUTTON2;
    // Ends with a recognised device or a return. Only an interactive call that got no answer goes
    // round again, this time with the sheet in front so the user can correct the access data.
    for (;;) {
        if (sheet) {
            HWND window = Hwnd();
            // The handle was copied before the dialog because the window, and this object with it,
            // may be gone afterwards. No member may be read before IsWindow has confirmed it.
            if (!xZmPropDevDialog(window, m_iniPath, true, &params) || !IsWindow(window))
                return false;
            xZmTargetOf(params, entry->address, hostName, sizeof hostName, &address);
            own = xDevAccessFromParams(params);
            *remembered = own;
            *haveRemembered = true;
        }
        CSNMPUser access = own;
        // Two attempts: the entry's own data first with the interactive flag off, then the
        // remembered data if nothing answered. If an earlier sheet set community "b" and this
        // entry has "a", "a" is probed first and "b" second. Right after a sheet both are equal,
        // so a single probe is enough.
        if (*haveRemembered && !SameAccess(*remembered, own) && !IsPublic(*remembered)) {
            result = xDlgProbeNewDevice(Hwnd(), hostName, address, own, type, sizeof type, false, true, kind, false);
            if (result == PROBE_NO_ANSWER) {
                access = *remembered;
                result = xDlgProbeNewDevice(Hwnd(), hostName, address, access, type, sizeof type, interactive, true,
                                            kind, false);
            }
        } else {
            result = xDlgProbeNewDevice(Hwnd(), hostName, address, access, type, sizeof type, interactive, true, kind,
                                        false);
        }
        // Keeps the access data of the last probe, so the device is created with those that were
        // answered.
        own = access;
        if (result == PROBE_ACCESS_POINT || result == PROBE_CONTROLLER)
            break;
        if (!interactive || result != PROBE_NO_ANSWER)
            return false;
        sheet = true;
    }
    if (m_edition != START_EDITION_WLAN) {
        XTRACE("CWndZw::AddDevices", "Wrong application mode!");
        return false;
    }
    int subMode = result == PROBE_ACCESS_POINT ? DEVTYPE_SUBMODE_AP : DEVTYPE_SUBMODE_CONTROLLER;
    CDevNew device(Hwnd());
    CIPAddress ip = address;
    // Port 0 means none was given and becomes 161, the standard SNMP port. A target given as a
    // bare address gets no host name.
    device.Init(ip, address.GetPort() ? address.GetPort() : 161, own, byAddress ? nullptr : hostName, type, nullptr,
                subMode);
    device.row = CDevType::gSearchByIdent(type, subMode);
    if (!device.row) {
        XTRACE("CWndZw::AddDevices", "Unknown device type found");
        return false;
    }
    if (subMode == DEVTYPE_SUBMODE_AP) {
        bool made = false;
        // Radio 0 is tried even if the row states no radios; a count of 2 gives radios 0 and 1,
        // and 3 is the limit. The first success lists the device, after which the later calls find
        // it there and just add members.
        for (int radio = 0; radio < 3 && (radio == 0 || radio < device.row->radioCount); ++radio) {
            // A fresh copy per radio, as identification empties and refills the CDevNew it works
            // on.
            CDevNew copy = device;
            if (CGroupZwMember* member = DeviceAdd(&copy, radio, report, nullptr, 0)) {
                member->BecomeVisible(true);
                made = true;
            }
        }
        if (made)
            ScheduleStore(TIMER_STORE_DEVICES);
        return made;
    }
    if (!m_wlcDevices) {
        XTRACE("CWndZw::AddDevices", "Missing list of WLCs!");
        return false;
    }
    CGroupCommon* folder = folderPath && m_tree ? m_tree->GetCreateGroup(folderPath, GROUP_WLC) : nullptr;
    // Falls back here because a null folder would make AddWLCMember follow the tree selection
    // instead.
    if (!folder)
        folder = m_groupWLC;
    CGroupWLCMember* member = DeviceWLCAdd(&device, report, folder, 0);
    if (!member)
        return false;
    if (m_tree) {
        char* path = m_tree->GetPath(folder);
        // The cast picks the overload for groups. Both paths are allocated for the caller and
        // released with free, which also accepts null.
        char* selected = m_tree->GetPath(static_cast<const CGroupCommon*>(nullptr));
        if (path && selected && std::strcmp(path, selected) == 0)
            member->BecomeVisible(true);
        free(path);
        free(selected);
    }
    ScheduleStore(TIMER_STORE_WLCS);
    return true;
}

// Works through the entries in order; one that fails or is skipped does not stop the rest, and
// entries without an address are passed over. The remembered access data live for this one call.
void CWndZw::AddDevices(std::vector<CDeviceAddEntry>* entries, bool interactive, bool report, int kind,
                        const char* folderPath)
{
    if (!entries)
        return;
    if (kind == 2 && !m_wlcDevices) {
        XTRACE("CWndZw::AddDevices", "Missing list of WLCs!");
        return;
    }
    HWND window = Hwnd();
    CSNMPUser remembered;
    bool haveRemembered = false;
    for (CDeviceAddEntry& entry : *entries) {
        // the dialogs pump messages: the window may be gone afterwards
        if (!IsWindow(window))
            return;
        if (entry.address[0])
            AddEntry(&entry, interactive, report, kind, folderPath, &remembered, &haveRemembered);
    }
}

// Called inside the reporter's packet dispatch: the peer waits in the list and is offered from
// the window's queue, when no reader, tunnel list or device of the dispatch is in use any more.
void CWndZw::AddWLC(const char* address, const CSNMPUser&, CDevWLC* reporter)
{
    if (!reporter) {
        XTRACE("CWndZw::AddWLC", "Missing device friend!");
        return;
    }
    if (m_addingWLC || !address || !m_wlcDevices || !m_tree)
        return;
    if (!IsUnicastPeerAddress(address))
        return;
    CIPAddress ip;
    ip.FromString(address);
    // The peer is assumed to use the reporter's SNMP port, as AddPeerWLC does when it builds the
    // entry.
    if (ip.IsIP() && m_wlcDevices->Find(CIPAddressPort(ip, reporter->GetAddress().GetPort()), false))
        return;
    for (const std::string& declined : m_declinedPeers)
        if (declined == address)
            return;
    for (const PeerWLC& pending : m_peerWLCs)
        if (pending.address == address)
            return;
    m_peerWLCs.push_back({address, reporter->GetAddress()});
    // One message is enough for the whole list, since its handler works until the list is empty.
    // Peers that join a list with entries find that message already under way.
    if (m_peerWLCs.size() == 1)
        PostMessageA(Hwnd(), WM_APP_ADD_PEER_WLC, 0, 0);
}

LRESULT CWndZw::OnMsg_WM_APP_ADD_PEER_WLC()
{
    // after a running modal operation
    if (m_msgQueue) {
        m_msgQueue->Post(Hwnd(), WM_APP_ADD_PEER_WLC, 0, 0);
        return 0;
    }
    HWND window = Hwnd();
    while (!m_peerWLCs.empty() && !m_addingWLC) {
        // Copied and removed before the dialogs start, because messages handled meanwhile may
        // change the list and would invalidate a reference into it.
        PeerWLC peer = m_peerWLCs.front();
        m_peerWLCs.erase(m_peerWLCs.begin());
        AddPeerWLC(peer);
        if (!IsWindow(window))
            return 0;
    }
    return 0;
}

// Asks the user and then adds the peer with the reporter's access data, in the reporter's folder.
// m_addingWLC is set around both dialog phases, which keeps AddWLC and the peer message from
// starting a second round. If the window is gone, the method returns without touching a member.
void CWndZw::AddPeerWLC(const PeerWLC& peer)
{
    HWND window = Hwnd();
    auto findReporter = [&]() -> CDevWLC* {
        return m_wlcDevices && m_tree ? dynamic_cast<CDevWLC*>(m_wlcDevices->Find(peer.reporter, false)) : nullptr;
    };
    CDevWLC* reporter = findReporter();
    if (!reporter)
        return;
    CIPAddress ip;
    ip.FromString(peer.address.c_str());
    // Checked again, as the peer may have been added by another path while it waited.
    if (ip.IsIP() && m_wlcDevices->Find(CIPAddressPort(ip, reporter->GetAddress().GetPort()), false))
        return;
    // the reporter's access data go to the peer only when the user agrees
    char shown[UTIL_IPADDRESS_TEXT_SIZE] = "";
    const char* name = reporter->GetHostOrAddress(shown);
    char format[256] = "", text[768];
    xUtilLoadString(m_instance, IDS_ZW_PEER_QUESTION, format, sizeof format);
    std::snprintf(text, sizeof text, format, name ? name : "", peer.address.c_str());
    m_addingWLC = 1;
    int answer = xUtilMessageBox(window, text, MAKEINTRESOURCEA(IDS_PRODUCT_NAME_WLAN), MB_YESNO, IDI_QUESTION);
    if (!IsWindow(window))
        return;
    m_addingWLC = 0;
    // The earlier pointer may be stale after the message box, so the reporter is looked up anew by
    // its address.
    reporter = findReporter();
    if (answer != IDYES) {
        // Any answer but Yes puts the address on the list that AddWLC consults, so the same peer
        // is not offered at its next report.
        m_declinedPeers.push_back(peer.address);
        return;
    }
    if (!reporter)
        return;
    const CSNMPUser& access = reporter->GetAccess();
    m_addingWLC = 1;
    std::vector<CDeviceAddEntry> entries(1);
    CDeviceAddEntry& entry = entries[0];
    xUtilStrCpySafe(entry.address, sizeof entry.address, peer.address.c_str());
    uint16_t port = reporter->GetAddress().GetPort();
    entry.ports[DEVPORT_SNMP] = port ? port : 161;
    if (access.mode == CSNMPUser::MODE_USM)
        entry.logins.AddNew(access.authPassword, access.userName, LOGIN_USAGE_SNMPV3);
    else
        xUtilStrCpySafeSecret(entry.readLogin, sizeof entry.readLogin, access.community ? access.community : "");
    entry.readAdminLength = access.mode == CSNMPUser::MODE_USM ? 0 : static_cast<int32_t>(access.adminLength);
    char* path = m_tree->GetPath(static_cast<const CDevCommon*>(reporter));
    // While the reporter has a queue, the refresh handler parks its status records there instead
    // of identifying or deleting it during the dialogs. They are flushed before the queue is
    // removed.
    reporter->CreateMessageQueue();
    AddDevices(&entries, true, false, 2, path);
    free(path);
    SecureZeroMemory(entry.readLogin, sizeof entry.readLogin);
    if (!IsWindow(window))
        return;
    // the reporter may have gone while the dialogs ran
    if (CDevWLC* still = findReporter()) {
        still->FlushMessages();
        still->DeleteMessageQueue();
    }
    m_addingWLC = 0;
    RedrawGroupsTree();
    PostMessageA(window, WM_COMMAND, IDC_ZW_FINDER_EDIT, 1);
}

// Adds a single device typed in by the user: kind 2 a controller, other values an access point.
// Report is on, so a duplicate brings a message. Closing the dialog without success changes
// nothing.
void CWndZw::DeviceAddDialog(int kind)
{
    if (kind == 2 && !m_wlcDevices) {
        XTRACE("CWndZw::DeviceAddDialog", "Missing list of WLCs!");
        return;
    }
    CDevNew device(Hwnd());
    device.access = CSNMPUser("public", 0, "", 0);
    if (!device.InitByDialog(m_iniPath, kind == 2 ? DEVTYPE_SUBMODE_CONTROLLER : DEVTYPE_SUBMODE_AP))
        return;
    if (kind == 2) {
        if (CGroupWLCMember* member = DeviceWLCAdd(&device, true, nullptr, 0)) {
            member->BecomeVisible(true);
            ScheduleStore(TIMER_STORE_WLCS);
        }
        return;
    }
    // Without a device row one radio is assumed, so the loop still tries radio 0.
    int radios = device.row ? device.row->radioCount : 1;
    for (int radio = 0; radio < 3 && (radio == 0 || radio < radios); ++radio) {
        CDevNew copy = device;
        if (CGroupZwMember* member = DeviceAdd(&copy, radio, true, nullptr, 0)) {
            member->BecomeVisible(true);
            ScheduleStore(TIMER_STORE_DEVICES);
        }
    }
}

// ---------------------------------------------------------------- device search and other instances

UTIL_LIST* CWndZw::GetMonitoredDevices(int kind)
{
    UTIL_LIST* list = xZmKnownListCreate();
    if (!list)
        return nullptr;
    CListDevices* devices = kind == 1 ? m_apDevices : kind == 2 ? m_wlcDevices : nullptr;
    for (uint32_t i = 0, n = devices ? devices->GetCount() : 0; i < n; ++i)
        if (auto* device = static_cast<CDevCommon*>(devices->GetAt(i)))
            xZmKnownListAppend(list, device->GetAddress());
    return list;
}

void CWndZw::AddFoundDevices(int family, UTIL_LIST* devices)
{
    // Cleared before the test of the family, so a search that ends without a usable family also
    // counts as finished.
    m_searchRunning = 0;
    if (family == 0)
        return;
    CDeviceAddList entries;
    if (xZmFoundDeviceEntries(m_instance, Hwnd(), nullptr, IDS_PRODUCT_NAME_WLAN, devices, &entries))
        AddDevices(&entries, true, false, family, nullptr);
    RedrawGroupsTree();
    PostMessageA(Hwnd(), WM_COMMAND, IDC_ZW_FINDER_EDIT, 1);
}

// Owns both the structure and its data block and frees them at the end, for unsupported or
// unreadable data too. Entries are added with kind 0, so access points and controllers may be
// mixed in one list.
LRESULT CWndZw::OnMsg_WM_APP_COPYDATA_ASYNCRON(COPYDATASTRUCT* copy)
{
    if (!copy)
        return 0;
    if (m_startupPending) {
        MsgQueueBegin();
        // During startup the same pointer is posted again through the queue, so nothing is freed
        // on this path; the later delivery does that.
        m_msgQueue->Post(Hwnd(), WM_APP_COPYDATA_ASYNCRON, 0, reinterpret_cast<LPARAM>(copy));
        return 0;
    }
    if (copy->dwData == COPYDATA_ADD_DEVICES) {
        std::vector<const char*> lists;
        CDeviceAddList entries;
        if (ReadAddDevicesData(copy->lpData, copy->cbData, &lists) && ParseAddDeviceList(&entries, &lists)) {
            HWND window = Hwnd();
            AddDevices(&entries, true, true, 0, nullptr);
            if (IsWindow(window)) {
                RedrawGroupsTree();
                PostMessageA(window, WM_COMMAND, IDC_ZW_FINDER_EDIT, 1);
            }
        }
    } else {
        XTRACE("CWndZw::OnMsg_WM_APP_COPYDATA_ASYNCRON", "COPYDATA message 0x%08x is not supported!",
               static_cast<unsigned>(copy->dwData));
    }
    free(copy->lpData);
    free(copy);
    return 0;
}

void CWndZw::RedrawGroupsTree()
{
    if (m_tree && m_tree->GetHwnd())
        InvalidateRect(m_tree->GetHwnd(), nullptr, TRUE);
}
