// WLAN device base: polled OIDs registered once per device, answers handed to the readers,
// device lists, parameters of new devices and the re-identification of a device.
#include "wlan/model/ZmCDevice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/common/PropDev.h"
#include "app/common/ZmDevParams.h"
#include "app/common/ZmDlg.h"
#include "app/common/ZmProcess.h"
#include "app/zm/ZmDevFile.h"
#include "app/zm/ZmPoll.h"
#include "source/zmsnmpdev.h"
#include "util/CMLWriter.h"
#include "util/CmdLineParam.h"
#include "util/uscramble.h"
#include "util/usystem.h"
#include "util/ustring.h"
#include "util/utrace.h"
#include "wlan/model/ZmCData.h"
#include "wlan/model/ZmCRogueCommon.h"

// Polls a device's SNMP values for several readers at once: there is one record per reduced OID,
// registered when the first reader asks and withdrawn with the last. A reduced OID is a root digit
// (1 the device's own root, 2 and 3 the fixed ones below) and the rest of the OID. Answers enter
// at DispatchSnmpPacket, are matched to a record by full OID, turned back to reduced form, queued
// at each reader of the record and flushed after the whole packet. Rescan probes the device again
// and may give it another type row, after which RescanAndRegister puts the polls in place again.
// The rest builds the parameters of new devices from idents, dialogs or probes, and keeps lists
// that own their devices.
UTIL_TRACE_MODULE("ZmCDevice.cpp", "Skyra")

const char g_wlanDummyItem[] = "UnusedDummyItem";

namespace {

const char kRootMib2[] = "1.3.6.1.2.1";
const char kRootSnmpv3[] = "1.3.6.1.6.3.15";
const char kRootFamily13[] = "1.3.6.1.4.1.32473.13";

// A heap copy, the empty text for null.
char* Dup(const char* text)
{
    return xWlanStrDup(text ? text : "");
}

// The old text is freed before the new one is copied, so text must not point into the field being
// replaced.
void Replace(char** field, const char* text)
{
    std::free(*field);
    *field = Dup(text);
}

// The item of every registration, as the layer's party context.
void* Item()
{
    // Registering and unregistering pass this same pointer, so a withdrawal names the party that
    // was registered, whichever reader asked for it.
    return const_cast<char*>(g_wlanDummyItem);
}

void DestroyRecord(void* data)
{
    delete static_cast<CRegisterOID*>(data);
}

// Destroy function of the receiver list: the readers belong to others, so a reader that leaves the
// list only has its queue emptied and is not deleted.
void ClearReceiver(void* data)
{
    static_cast<CInterfaceOID*>(data)->ClearQueue();
}

void DestroyDevice(void* data)
{
    delete static_cast<CDevCommon*>(data);
}

// Null, an empty text and a text that begins with a blank all count as not given.
bool Given(const char* text)
{
    return text && text[0] && text[0] != ' ';
}

// Copies at most DEVNEW_TEXT_MAX characters; false when the text was longer.
bool CopyLimited(char* out, const char* text)
{
    // out needs room for DEVNEW_TEXT_MAX + 1 bytes; a longer text is still copied, cut to the
    // limit.
    size_t n = std::strlen(text);
    bool fits = n <= DEVNEW_TEXT_MAX;
    if (!fits)
        n = DEVNEW_TEXT_MAX;
    std::memcpy(out, text, n);
    out[n] = 0;
    return fits;
}

// An access-point row wins; controller rows are searched only when there is none.
const CDevType* RowByIdent(const char* ident)
{
    const CDevType* row = CDevType::gSearchByIdent(ident, DEVTYPE_SUBMODE_AP);
    return row ? row : CDevType::gSearchByIdent(ident, DEVTYPE_SUBMODE_CONTROLLER);
}

}  // namespace

bool xDevProbeIdentified(int result)
{
    return result == PROBE_FOUND || result == PROBE_ACCESS_POINT || result == PROBE_CONTROLLER;
}

// The opposite of xDevParamsFromAccess. An SNMPv3 set gives its one password for both password
// arguments. Otherwise administrator and password are joined into the community text, with
// adminLength marking where the name ends; without an administrator, the password goes before the
// community and the length stays 0.
CSNMPUser xDevAccessFromParams(const CDevParams& params)
{
    // a set left from earlier counts only while SNMPv3 is chosen
    const CLoginData* v3 = params.usm ? params.logins.FindByUsage(LOGIN_USAGE_SNMPV3, 1) : nullptr;
    if (v3)
        return CSNMPUser(v3->user, v3->password, v3->password);
    char joined[LOGIN_JOINED_SIZE] = "";
    int adminLength = 0;
    if (params.administrator[0])
        xDlgJoinAdminPassword(params.administrator, params.password, joined, &adminLength);
    else
        xUtilStrCpySafeSecret(joined, sizeof joined, params.password[0] ? params.password : params.community);
    CSNMPUser access;
    access.SetCommunity(joined, static_cast<uint32_t>(adminLength));
    // The joined text holds the password in clear; SecureZeroMemory is used because the compiler
    // may not drop it as a dead store.
    SecureZeroMemory(joined, sizeof joined);
    return access;
}

// Splits the access data into dialog fields. A community "admin:secret" with adminLength 5 gives
// administrator "admin"; the password starts at offset 5, skips the colon and becomes "secret".
void xDevParamsFromAccess(const CSNMPUser& access, CDevParams* params)
{
    if (access.mode == CSNMPUser::MODE_USM) {
        params->logins.AddNew(access.authPassword, access.userName, LOGIN_USAGE_SNMPV3);
        params->usm = true;
        return;
    }
    const char* community = access.community ? access.community : "";
    size_t length = std::strlen(community);
    // A length of 0, or one that leaves nothing behind the name, means there is no administrator
    // part, so the whole text is the community.
    if (access.adminLength == 0 || access.adminLength >= length) {
        xUtilStrCpySafeSecret(params->community, sizeof params->community, community);
        return;
    }
    // At most 16 characters of the name are copied, while the password is still looked for behind
    // the full adminLength.
    size_t admin = access.adminLength < 16 ? access.adminLength : 16;
    std::memcpy(params->administrator, community, admin);
    params->administrator[admin] = 0;
    const char* password = community + access.adminLength;
    if (*password == ':')
        ++password;
    xUtilStrCpySafeSecret(params->password, sizeof params->password, password);
}

// With SNMPv3 the credential set is written and the function ends there; Password and AdminLength
// belong to the community form alone.
void xDevStoreAccessXML(CXMLWriter* writer, const CDevCommon* device, bool controller)
{
    char text[UTIL_IPADDRESS_TEXT_SIZE] = "";
    if (device->GetHostName() && device->GetHostName()[0])
        writer->AddElement("HostName", device->GetHostName());
    writer->AddElement("IPAddress", device->GetAddress().ToString(text, 0, !controller) ? text : "");
    writer->AddElement("Port", std::to_string(device->GetAddress().GetPort()).c_str());
    const CSNMPUser& access = device->GetAccess();
    if (access.mode == CSNMPUser::MODE_USM) {
        CLoginData set(access.authPassword, access.userName, LOGIN_USAGE_SNMPV3);
        StoreCredentialSetXML(set, *writer);
        // The local set is a second copy of the password and is wiped once it has been written.
        SecureZeroMemory(set.password, sizeof set.password);
        return;
    }
    const char* community = access.community ? access.community : "";
    // Scrambling gets two characters of room for each one of the community and one for the end: 10
    // characters need 21 bytes.
    std::string scrambled(2 * std::strlen(community) + 1, '\0');
    // With no community or a failed scrambling, a controller gets a Password element holding one
    // blank, while an access point gets no such element, because the empty text is skipped below.
    if (!community[0] || !xUtilScramblePassword(&scrambled[0], community) || !scrambled[0])
        scrambled = controller ? " " : "";
    if (!scrambled.empty())
        writer->AddElement("Password", scrambled.c_str());
    writer->AddElement("AdminLength", std::to_string(access.adminLength).c_str());
}

// Takes only the port and the access data from the dialog; host name and IP address stay, whatever
// the result holds. A dialog without a result leaves the device unchanged.
bool xDevEditProperties(HWND owner, CDevCommon* device, int mode)
{
    if (!device)
        return false;
    // Without a buffer this gives null for a device that has no host name, and the record then
    // starts with an empty text.
    const char* shown = device->GetHostOrAddress(nullptr);
    CDevParams record(shown ? shown : "", device->GetHostName() ? device->GetHostName() : "", device->GetIdent(),
                      device->GetAddress(), "", "", "", nullptr);
    xUtilStrCpySafe(record.vendorText, sizeof record.vendorText, device->GetVendor() ? device->GetVendor() : "");
    xDevParamsFromAccess(device->GetAccess(), &record);
    CDevParams* result = PropDev::Dialog(owner, nullptr, mode, &record);
    if (!result)
        return false;
    CIPAddressPort address = device->GetAddress();
    address.SetPort(result->address.GetPort());
    device->SetAddress(address);
    device->SetAccess(xDevAccessFromParams(*result));
    // The dialog may hand back the local record itself, which lies on the stack and must not be
    // deleted.
    if (result != &record)
        delete result;
    return true;
}

// --- CRegisterOID ---

CRegisterOID::CRegisterOID(CDevCommon* dev, const char* text, int32_t m, uint32_t p)
    : device(dev), mode(m), reduced(text), period(p), parties(xUtilListCreate()), rootType(ROOT_NONE)
{
    // An empty walk means that no walk is under way, which DeleteOID tests; an empty oid keeps
    // Covers from matching anything.
    ObjOidInit(&oid);
    ObjOidInit(&walk);
}

CRegisterOID::~CRegisterOID()
{
    xUtilListDestroy(parties);
}

// Sets the first poll or the next one. A period of 30 gives an interval of 3000, or 1 when now is
// set so that the first answer comes soon; period 0 stays 0 in both cases. DispatchSnmpPacket
// calls this with now false after an answer, which returns the record to its full interval.
bool CRegisterOID::Register(bool now)
{
    uint32_t interval = period * 100;
    if (now && interval > 0)
        interval = 1;
    // Pseudo values are not polled: their record exists for its readers, and the SNMP layer never
    // hears of it.
    if (mode == REGOID_PSEUDO)
        return true;
    // An empty host name goes to the layer as null, here and in the two methods below, so that all
    // three describe the device in the same way.
    const char* host = device->GetHostName();
    if (host && !host[0])
        host = nullptr;
    const CSNMPUser& access = device->GetAccess();
    bool ok;
    if (mode == REGOID_GET) {
        // A Get OID is worked out again at each registration and so follows the device's current
        // root; a GetNext record uses the column that AddOID computed.
        rootType = device->GetFullObjID(&oid, reduced);
        ok = xSnmpRegisterObj(&oid, host, device->GetAddress(), &access, access.community, interval,
                              device->GetOwner(), Item()) != nullptr;
    } else {
        ok = xSnmpRegisterGetNextObj(&oid, host, device->GetAddress(), &access, access.community, interval,
                                     device->GetOwner(), Item()) != nullptr;
    }
    if (!ok)
        XTRACE("CRegisterOID::Register", "Can't register SNMP OID");
    return ok;
}

// One step of a walk: asks for the row after given, without changing the record's own column. The
// caller stores the step in walk so that it can be withdrawn later.
bool CRegisterOID::Register(const ObjOid* given, bool now)
{
    const char* host = device->GetHostName();
    if (host && !host[0])
        host = nullptr;
    const CSNMPUser& access = device->GetAccess();
    bool ok = xSnmpRegisterGetNextObj(given, host, device->GetAddress(), &access, access.community, now ? 1 : 0,
                                      device->GetOwner(), Item()) != nullptr;
    if (!ok)
        XTRACE("CRegisterOID::Register", "Can't register SNMP OID");
    return ok;
}

// The mode picks the matching call of the layer; a pseudo record has nothing to withdraw.
void CRegisterOID::Unregister(const ObjOid* given)
{
    const char* host = device->GetHostName();
    if (host && !host[0])
        host = nullptr;
    if (mode == REGOID_GET)
        xSnmpUnregObj(given, host, device->GetAddress(), device->GetOwner(), Item());
    else if (mode == REGOID_GETNEXT)
        xSnmpUnregGetNextObj(given, host, device->GetAddress(), device->GetOwner(), Item());
}

// Tells whether given lies in this column; with under set, the column itself does not count, only
// what is below it. Comparing encoded bytes keeps whole numbers apart: a column ending in 2 ends
// in byte 0x02, while 20 is byte 0x14, so .20 does not pass for a row of .2 as it would in a text
// comparison.
bool CRegisterOID::Covers(const ObjOid* given, bool under) const
{
    if (mode != REGOID_GETNEXT || oid.length <= 0 || !given)
        return false;
    if (given->length < oid.length || (under && given->length == oid.length))
        return false;
    return std::memcmp(given->ber, oid.ber, static_cast<size_t>(oid.length)) == 0;
}

bool CRegisterOID::HasParty(const CInterfaceOID* party) const
{
    for (UTIL_LIST_NODE* n = parties ? parties->head : nullptr; n; n = n->next) {
        if (n->data == party)
            return true;
    }
    return false;
}

// --- CListRegisterOIDs ---

CListRegisterOIDs::CListRegisterOIDs(CDevCommon* device) : m_device(device)
{
    // The list owns its records, so taking one out also deletes it.
    xUtilListSetDestroyFn(m_list, DestroyRecord);
}

CRegisterOID* CListRegisterOIDs::FindByText(const char* reduced) const
{
    for (UTIL_LIST_NODE* n = m_list ? m_list->head : nullptr; n && reduced; n = n->next) {
        CRegisterOID* r = static_cast<CRegisterOID*>(n->data);
        if (r->reduced && std::strcmp(r->reduced, reduced) == 0)
            return r;
    }
    return nullptr;
}

// Needs the exact full OID, instance included; GetNext and pseudo records are passed over.
CRegisterOID* CListRegisterOIDs::FindGet(const ObjOid* oid) const
{
    for (UTIL_LIST_NODE* n = m_list ? m_list->head : nullptr; n && oid; n = n->next) {
        CRegisterOID* r = static_cast<CRegisterOID*>(n->data);
        if (r->mode == REGOID_GET && r->oid.length == oid->length &&
            std::memcmp(r->oid.ber, oid->ber, static_cast<size_t>(oid->length)) == 0)
            return r;
    }
    return nullptr;
}

// The first record in list order whose column covers the OID wins.
CRegisterOID* CListRegisterOIDs::FindColumn(const ObjOid* oid, bool under) const
{
    for (UTIL_LIST_NODE* n = m_list ? m_list->head : nullptr; n; n = n->next) {
        CRegisterOID* r = static_cast<CRegisterOID*>(n->data);
        if (r->Covers(oid, under))
            return r;
    }
    return nullptr;
}

// Joins the reader to the record of this OID or makes one. A second reader can only shorten the
// period: 60 and then 30 polls at 30, and it stays there when the faster reader leaves. The mode
// is the one of the first request.
bool CListRegisterOIDs::AddOID(const char* reduced, int32_t mode, uint32_t period, CInterfaceOID* party)
{
    CRegisterOID* record = FindByText(reduced);
    if (record) {
        if (!record->HasParty(party))
            xUtilListAppend(record->parties, party);
        if (period < record->period)
            record->period = period;
    } else {
        record = new CRegisterOID(m_device, reduced, mode, period);
        xUtilListAppend(record->parties, party);
        // Other texts, such as those of pseudo values, have no root; resolving them would only
        // trace an error.
        if (reduced && (reduced[0] == '1' || reduced[0] == '2' || reduced[0] == '3'))
            record->rootType = m_device->GetFullObjID(&record->oid, reduced);
        // Marks how much of the OID is the column; the rows of a walk are given the same length in
        // DispatchSnmpPacket.
        if (mode == REGOID_GETNEXT)
            record->oid.fixedLength = record->oid.length;
        xUtilListAppend(m_list, record);
    }
    // When this fails, record and reader stay listed, so a later RegisterAll tries the OID again.
    return record->Register(true);
}

void CListRegisterOIDs::DeleteOID(const char* reduced, CInterfaceOID* party)
{
    CRegisterOID* record = FindByText(reduced);
    // An unknown OID, or a reader that is not on its record, changes nothing.
    if (!record || !xUtilListRemove(record->parties, party, 0))
        return;
    if (xUtilListCount(record->parties) > 0)
        return;
    // the layer holds one party for all readers of the device: it leaves with the last one
    record->Unregister(&record->oid);
    // During a walk the layer holds the last row reached and not the column, so that row has to be
    // withdrawn as well.
    if (record->walk.length > 0)
        record->Unregister(&record->walk);
    xUtilListRemove(m_list, record, 0);
}

// Stops at the first failure: records before it stay registered, those after it are not tried.
bool CListRegisterOIDs::RegisterAll()
{
    for (UTIL_LIST_NODE* n = m_list ? m_list->head : nullptr; n; n = n->next) {
        if (!static_cast<CRegisterOID*>(n->data)->Register(true))
            return false;
    }
    return true;
}

// --- CListUpdateInterface ---

CListUpdateInterface::CListUpdateInterface()
{
    xUtilListSetDestroyFn(m_list, ClearReceiver);
}

// Lists the reader once, at its first update, however many values follow; UpdateAll then flushes
// it once. If it can't be listed, nothing is queued, since a queue outside the list would not be
// flushed.
bool CListUpdateInterface::AddUpdate(CInterfaceOID* party, const char* answer, const char* requested,
                                     const VarValue& value)
{
    if (!party)
        return false;
    bool listed = false;
    for (UTIL_LIST_NODE* n = m_list ? m_list->head : nullptr; n && !listed; n = n->next)
        listed = n->data == party;
    if (!listed && !xUtilListAppend(m_list, party))
        return false;
    return party->Queue(new CUpdateOIDs(answer, requested, value));
}

void CListUpdateInterface::UpdateAll()
{
    for (UTIL_LIST_NODE* n = m_list ? m_list->head : nullptr; n; n = n->next)
        static_cast<CInterfaceOID*>(n->data)->Flush();
}

// --- CDevNew ---

CDevNew::CDevNew(HWND ownerWindow) : hasHostName(false), access("public", 0, "", 0), row(nullptr), owner(ownerWindow)
{
    hostName[0] = 0;
    ident[0] = 0;
}

// 1. An ident (not empty, not beginning with a blank) is copied and its row looked up.
// 2. A module gives row and ident through its model name.
// 3. A host name is copied while nothing failed. 4. Address, port and access data.
bool CDevNew::Init(const CIPAddress& addr, uint16_t port, const CSNMPUser& accessData, const char* host,
                   const char* typeIdent, const char* module, int tableMode)
{
    bool ok = true;
    ident[0] = 0;
    if (Given(typeIdent)) {
        // A cut ident is still looked up, but the failure keeps the host name from being copied.
        if (!CopyLimited(ident, typeIdent)) {
            XTRACE("CDevNew::Init", "The device type is too long: %s", typeIdent);
            ok = false;
        }
        // An ident without a row is traced and does not count as a failure, so callers have to
        // test row themselves.
        row = RowByIdent(ident);
        if (!row)
            XTRACE("CDevNew::Init", "Device type is not found for '%s'", ident);
    }
    // A module name goes before the ident: both row and ident are overwritten.
    if (Given(module))
        row = CDevType::gCopyIdentByModule(module, ident, sizeof ident, tableMode);
    hostName[0] = 0;
    hasHostName = false;
    if (ok && host && host[0]) {
        if (!CopyLimited(hostName, host)) {
            XTRACE("CDevNew::Init", "The hostname is too long: %s", host);
            ok = false;
        }
        hasHostName = true;
    }
    // Address and access data are set even when a text was too long.
    address = CIPAddressPort(addr, port);
    access = accessData;
    return ok;
}

// Repeats dialog and probe until a device of the wanted kind answers. Only a missing answer brings
// the dialog back; a cancelled dialog or any other probe result ends with false.
bool CDevNew::InitByDialog(const char* iniPath, int subMode)
{
    Init(CIPAddress(), 0, CSNMPUser("public", 0, "", 0), nullptr, nullptr, nullptr, subMode);
    for (;;) {
        CDevParams* result = PropDev::Dialog(owner, iniPath, subMode, nullptr);
        if (!result)
            return false;
        address = result->address;
        // An address that is neither IPv4 nor IPv6 means that a name was entered.
        hasHostName = !(address.GetFamily() == IPADDR_V4 || address.GetFamily() == IPADDR_V6);
        if (hasHostName)
            xUtilStrCpySafe(hostName, sizeof hostName, result->hostName);
        else
            hostName[0] = 0;
        access = xDevAccessFromParams(*result);
        delete result;
        int probe = xDlgProbeNewDevice(owner, hostName, address, access, ident, sizeof ident, true, false, subMode,
                                       false);
        // The kind found must match the kind asked for; PROBE_FOUND alone is not enough here.
        bool wanted = (subMode == PROBE_KIND_ACCESS_POINT && probe == PROBE_ACCESS_POINT) ||
                      (subMode == PROBE_KIND_CONTROLLER && probe == PROBE_CONTROLLER);
        if (wanted) {
            if (hasHostName) {
                // The resolved address carries no port, so the port entered is saved before
                // address is replaced.
                uint16_t port = address.GetPort();
                CIPAddress resolved;
                resolved.Resolve(hostName);
                address = CIPAddressPort(resolved, port);
            }
            row = CDevType::gSearchByIdent(ident, subMode);
            return true;
        }
        if (probe != PROBE_NO_ANSWER)
            return false;
    }
}

// Probes only when the ident given has no row. Init's result is not looked at, because the row
// alone decides.
bool CDevNew::InitAndProbe(const char* typeIdent, const char* host, const CIPAddress& addr, uint16_t port,
                           const CSNMPUser& accessData, int subMode)
{
    Init(addr, port, accessData, host, typeIdent, nullptr, DEVTYPE_SUBMODE_AP);
    if (row)
        return true;
    // The probe writes to a text of its own, so ident keeps its earlier content unless a row is
    // found.
    char found[DEVNEW_TEXT_MAX + 1] = "";
    int probe = xDlgProbeNewDevice(owner, hostName, address, access, found, sizeof found, false, false, subMode,
                                   false);
    if (!xDevProbeIdentified(probe))
        return false;
    row = CDevType::gSearchByIdent(found, subMode);
    if (row)
        xUtilStrCpySafe(ident, sizeof ident, found);
    return row != nullptr;
}

// --- CDevCommon ---

CDevCommon::CDevCommon(HWND owner, const CDevNew& params)
    : m_oids(nullptr),
      m_receivers(new CListUpdateInterface()),
      m_owner(owner),
      m_ident(Dup(params.ident)),
      m_module(nullptr),
      m_vendor(nullptr),
      m_hostName(params.hasHostName ? Dup(params.hostName) : nullptr),
      m_address(params.address),
      m_access(params.access),
      m_rootOid(nullptr),
      m_queue(nullptr)
{
    m_oids = new CListRegisterOIDs(this);
    // Replace frees what the fields held, so they have to be null before this first call.
    TakeRow(params.row);
}

CDevCommon::~CDevCommon()
{
    // The layer's record is looked up by host name and address, so it goes before the host name is
    // freed.
    xSnmpDevRemove(m_hostName, m_address, m_owner);
    delete m_queue;
    delete m_receivers;
    delete m_oids;
    std::free(m_ident);
    std::free(m_module);
    std::free(m_vendor);
    std::free(m_hostName);
    std::free(m_rootOid);
}

// A null row leaves empty texts, not null pointers. With an empty root, OIDs of digit 1 can't be
// resolved, while those of digits 2 and 3 still work.
void CDevCommon::TakeRow(const CDevType* row)
{
    Replace(&m_module, row ? row->modelName : "");
    Replace(&m_vendor, row ? row->vendor : "");
    Replace(&m_rootOid, row && row->rootOid ? row->rootOid : "");
}

// A null row leaves the device as it is. Polls already registered are not renewed here.
void CDevCommon::SetDeviceType(const CDevType* row)
{
    if (!row)
        return;
    Replace(&m_ident, row->ident);
    TakeRow(row);
}

// Returns the device's own host name or the caller's buffer with the address; null comes back only
// when there is neither a name nor a buffer.
const char* CDevCommon::GetHostOrAddress(char* buffer) const
{
    if (m_hostName && m_hostName[0])
        return m_hostName;
    if (!buffer)
        return nullptr;
    if (!m_address.ToString(buffer, 0, false))
        buffer[0] = 0;
    return buffer;
}

int32_t CDevCommon::GetFullObjID(ObjOid* out, const char* reduced) const
{
    const char* root = nullptr;
    int32_t type = ROOT_NONE;
    if (reduced) {
        switch (reduced[0]) {
        case '1': root = m_rootOid; type = ROOT_DEVICE; break;
        case '2': root = kRootMib2; type = ROOT_MIB2; break;
        case '3': root = kRootSnmpv3; type = ROOT_SNMPV3; break;
        }
    }
    char text[OBJ_OID_TEXT_MAX];
    // snprintf returns the length the full text would have, so a result of at least the buffer
    // size means it was cut, and a cut OID must not be polled.
    if (!root || !root[0] || std::snprintf(text, sizeof text, "%s%s", root, reduced + 1) >= static_cast<int>(sizeof text) ||
        OidFromString(text, out) == 0) {
        XTRACE("CDevCommon::GetFullObjID", "Unknown root OID");
        return ROOT_NONE;
    }
    return type;
}

// The way back from GetFullObjID: "1.3.6.1.2.1.2.2" with ROOT_MIB2 becomes "2.2.2". On false the
// buffer may hold the full OID text, which DispatchSnmpPacket passes on, since it does not test
// the result.
bool CDevCommon::GetReducedOID(const ObjOid* oid, char* buffer, size_t size, int32_t rootType) const
{
    if (!buffer || !size)
        return false;
    xSnmpOidToText(oid, buffer, size);
    const char* root = rootType == ROOT_DEVICE ? m_rootOid
                       : rootType == ROOT_MIB2 ? kRootMib2
                       : rootType == ROOT_SNMPV3 ? kRootSnmpv3
                                                 : nullptr;
    if (!root) {
        XTRACE("CDevCommon::GetReducedOID", "Unknown type of root OID.");
        return false;
    }
    size_t n = std::strlen(root);
    // The character behind the root must be a dot or the end; otherwise "1.3.6.1.2.10" would pass
    // as lying under "1.3.6.1.2.1".
    if (n == 0 || std::strncmp(buffer, root, n) != 0 || (buffer[n] != '.' && buffer[n] != 0))
        return false;
    // The root type numbers have to equal the digits that GetFullObjID reads, or the text would
    // not resolve to the same OID again.
    buffer[0] = static_cast<char>('0' + rootType);
    // Source and target overlap, hence memmove; the 1 added brings the end of the text along.
    std::memmove(buffer + 1, buffer + n, std::strlen(buffer + n) + 1);
    return true;
}

bool CDevCommon::IsRoot(const char* root, bool ignoreCase) const
{
    if (!root || !m_rootOid)
        return false;
    return ignoreCase ? lstrcmpiA(m_rootOid, root) == 0 : std::strcmp(m_rootOid, root) == 0;
}

bool CDevCommon::IsRootOID13() const
{
    return IsRoot(kRootFamily13, false);
}

bool CDevCommon::RegisterOID(const char* reduced, int32_t mode, uint32_t period, CInterfaceOID* party)
{
    return m_oids->AddOID(reduced, mode, period, party);
}

void CDevCommon::UnregisterOID(const char* reduced, CInterfaceOID* party)
{
    m_oids->DeleteOID(reduced, party);
}

// The SNMP layer's record takes the device's access data first (renewed when they changed).
bool CDevCommon::RegisterAllOIDs()
{
    xSnmpDevAdd(m_hostName, m_address, m_owner, &m_access);
    return m_oids->RegisterAll();
}

// Only queues: the readers get to work when UpdateAll flushes them. A null answer is the end
// marker of a walk.
void CDevCommon::Queue(CRegisterOID* record, const char* answer, const char* requested, const VarValue& value)
{
    for (UTIL_LIST_NODE* n = record->parties ? record->parties->head : nullptr; n; n = n->next)
        m_receivers->AddUpdate(static_cast<CInterfaceOID*>(n->data), answer, requested, value);
}

// Get answers go to the parties of their record, which polls again after its period. A
// GetNext answer inside its column and past the OID asked goes on with the next row at once;
// one that leaves the column, does not advance (an agent that repeats or goes back), carries
// an exception (endOfMibView, decoded as a void value) or is an error ends the walk with an end
// marker and polls the column after its period.
void CDevCommon::DispatchSnmpPacket(const SnmpPacket* packet)
{
    // The packet is read but not freed here; it stays with the caller.
    if (!packet)
        return;
    char answer[OBJ_OID_TEXT_MAX];
    char requested[OBJ_OID_TEXT_MAX];
    for (const SnmpPacketVar* v = packet->values; v; v = v->next) {
        if (packet->kind != SNMP_KIND_GETNEXT) {
            CRegisterOID* record = m_oids->FindGet(&v->received);
            // An OID without a record, for instance one withdrawn in the meantime, is skipped and
            // not polled again.
            if (!record)
                continue;
            GetReducedOID(&v->received, answer, sizeof answer, record->rootType);
            Queue(record, answer, nullptr, v->value);
            record->Register(false);
            continue;
        }
        // Example: asking for column C brings C.1, which is queued and asked from next; that
        // brings C.2, and so on. When asking from C.2 brings an OID outside C, the walk ends and C
        // itself is registered with its period.
        CRegisterOID* column = packet->errorStatus == 0 ? m_oids->FindColumn(&v->requested, false) : nullptr;
        bool advances = column && column->Covers(&v->received, true) && !v->value.IsVoid() &&
                        xSnmpOidCompare(&v->received, &v->requested) > 0;
        CRegisterOID* record = advances ? m_oids->FindColumn(&v->received, true) : nullptr;
        if (record) {
            GetReducedOID(&v->received, answer, sizeof answer, record->rootType);
            GetReducedOID(&v->requested, requested, sizeof requested, record->rootType);
            Queue(record, answer, requested, v->value);
            // The OID just asked is withdrawn before the next is registered, so that the layer
            // holds one step per walk.
            record->Unregister(&v->requested);
            ObjOid next = v->received;
            next.fixedLength = record->oid.length;
            // Remembered so that DeleteOID can withdraw the walk in the middle.
            record->walk = next;
            record->Register(&next, true);
            continue;
        }
        // Searched again because an error status left column empty; the OID asked still tells
        // which walk has ended.
        record = m_oids->FindColumn(&v->requested, false);
        if (!record)
            continue;
        record->Unregister(&v->requested);
        // Cleared with the walk, so that DeleteOID does not withdraw a row that is no longer
        // registered.
        ObjOidInit(&record->walk);
        record->Register(false);
        GetReducedOID(&v->requested, requested, sizeof requested, record->rootType);
        Queue(record, nullptr, requested, VarValue());
    }
    // Flushing after the loop lets a reader take all values of the packet in one go; Clear then
    // empties the list for the next packet.
    m_receivers->UpdateAll();
    m_receivers->Clear();
}

// Frees what lParam owns for a message that is not delivered, in the way each kind was allocated.
// A new message kind that carries heap data needs a case here, or its data would leak.
void xWlanDropQueuedMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_APP_REFRESH_SNMP_PACKET: xSnmpPacketFree(reinterpret_cast<SnmpPacket*>(lParam)); break;
    case WM_APP_REFRESH_DEVICE: delete reinterpret_cast<ZmRefreshRecord*>(lParam); break;
    case WM_APP_COPYDATA_ASYNCRON:
        if (auto* copy = reinterpret_cast<COPYDATASTRUCT*>(lParam)) {
            // The data go first, because the pointer to them lies in the structure freed next.
            std::free(copy->lpData);
            std::free(copy);
        }
        break;
    case WM_COMMAND:
        // Other commands are left alone; their lParam is not treated as an alarm.
        if (LOWORD(wParam) == IDM_WLAN_RAPD_ALARM)
            xWlanFreeAlarm(reinterpret_cast<CRogueAlarm*>(lParam));
        break;
    default: break;
    }
}

// An existing queue is kept, with whatever waits in it, and false is returned.
bool CDevCommon::CreateMessageQueue()
{
    if (m_queue)
        return false;
    m_queue = new CUtilMsgQ(xWlanDropQueuedMessage);
    return true;
}

void CDevCommon::PushMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_queue) {
        XTRACE("CDevCommon::PushMessage", "Missing queue!");
        return;
    }
    m_queue->Post(window, message, wParam, lParam);
}

void CDevCommon::FlushMessages()
{
    if (!m_queue) {
        XTRACE("CDevCommon::FlushMessages", "Missing queue!");
        return;
    }
    m_queue->Flush();
}

void CDevCommon::DeleteMessageQueue()
{
    if (!m_queue) {
        XTRACE("CDevCommon::DeleteMessageQueue", "Missing queue!");
        return;
    }
    delete m_queue;
    m_queue = nullptr;
}

// Probes the device under its present address and, if it is now another model, takes over the new
// type row. Returns the probe result, or 0 when the parameters could not be set up.
int CDevCommon::Rescan(int subMode)
{
    // Drops the hardware address that Windows keeps for this IP address, so that the probe finds a
    // device that has since taken it over.
    if (m_address.GetFamily() == IPADDR_V4)
        xUtilFlushArpEntry(m_address.GetIPv4());
    CDevNew params(m_owner);
    if (!params.Init(m_address, m_address.GetPort(), m_access, m_hostName, nullptr, nullptr, DEVTYPE_SUBMODE_AP))
        return 0;
    int result;
    for (;;) {
        // The queue exists only around the probe: messages pushed meanwhile wait in it and are
        // delivered by FlushMessages before it is deleted.
        CreateMessageQueue();
        // Done in every round, because the dialog below may have changed the port and the access
        // data.
        xSnmpDevRenew(m_hostName, m_address, m_owner, &m_access);
        result = xDlgProbeNewDevice(m_owner, m_hostName ? m_hostName : "", m_address, m_access, params.ident,
                                    sizeof params.ident, true, false, subMode, true);
        FlushMessages();
        DeleteMessageQueue();
        if (result != PROBE_NO_ANSWER)
            break;
        char text[UTIL_IPADDRESS_TEXT_SIZE] = "";
        CDevParams record(m_hostName ? m_hostName : "", m_address.ToString(text, 0, false) ? text : "", m_ident,
                          m_address, "", "", "", nullptr);
        xDevParamsFromAccess(m_access, &record);
        if (CDevParams* answer = PropDev::Dialog(m_owner, nullptr, PropDev::MODE_ACCESS, &record)) {
            m_address.SetPort(answer->address.GetPort());
            m_access = xDevAccessFromParams(*answer);
            if (answer != &record)
                delete answer;
        }
    }
    if (xDevProbeIdentified(result)) {
        const CDevType* row = RowByIdent(params.ident);
        // The type is replaced only when the model name differs; an unchanged device keeps its
        // texts and its root.
        if (!row)
            XTRACE("CDevCommon::Rescan", "Device type is not found for '%s'", params.ident);
        else if (!m_module || std::strcmp(row->modelName, m_module) != 0)
            SetDeviceType(row);
    }
    return result;
}

bool CDevCommon::RescanAndRegister()
{
    // Only an unsupported device keeps its polls from being registered again; the result of
    // registering is not looked at.
    if (Rescan(0) == PROBE_UNSUPPORTED)
        return false;
    RegisterAllOIDs();
    return true;
}

// --- CListDevices ---

CListDevices::CListDevices()
{
    // The list owns its devices and deletes them when they leave it, except through RemoveDevice.
    xUtilListSetDestroyFn(m_list, DestroyDevice);
    xUtilListSetCompareFn(m_list, gCbCompare);
}

bool CListDevices::AddDevice(CDevCommon* device)
{
    return device && xUtilListAppend(m_list, device) == 1;
}

void CListDevices::RemoveDevice(CDevCommon* device)
{
    // taken out, not deleted
    xUtilListSetDestroyFn(m_list, nullptr);
    xUtilListRemove(m_list, device, 0);
    // Put back at once, or devices still in the list would no longer be deleted with it. The
    // removed device now belongs to the caller.
    xUtilListSetDestroyFn(m_list, DestroyDevice);
}

// 0 means a match. Mode 0, used for removal, compares pointers; with mode 1, used by Find, keyData
// is a Key.
int CListDevices::gCbCompare(const void* data, const void* keyData, uint32_t mode)
{
    const CDevCommon* device = static_cast<const CDevCommon*>(data);
    const Key* key = static_cast<const Key*>(keyData);
    // In mode 0 keyData is a device, so key must not be read before this test.
    if (mode == 0)
        return data == keyData ? 0 : 1;
    if (!key) {
        XTRACE("CListDevices::gCbCompare", "There is no attribute available!");
        return 1;
    }
    switch (key->type) {
    case KEY_ADDRESS: return device->GetAddress() == key->address ? 0 : 1;
    case KEY_HOSTNAME:
        if (!key->hostName || !key->hostName[0]) {
            XTRACE("CListDevices::gCbCompare", "No host name is given!");
            return 1;
        }
        // Case counts, and a device without a host name does not match.
        return device->GetHostName() && std::strcmp(device->GetHostName(), key->hostName) == 0 ? 0 : 1;
    default: XTRACE("CListDevices::gCbCompare", "Wrong device attribute type: %d!", key->type); return 1;
    }
}

CDevCommon* CListDevices::Find(const CIPAddressPort& address, bool byName) const
{
    Key key{KEY_ADDRESS, address, nullptr};
    if (byName) {
        char host[DEVNEW_TEXT_MAX + 1];
        // The name comes from the SNMP layer's knowledge of the address; an unknown address finds
        // no device.
        if (!xSnmpGetHostname(address, host, sizeof host))
            return nullptr;
        key.type = KEY_HOSTNAME;
        key.hostName = host;
        return static_cast<CDevCommon*>(xUtilListFind(m_list, &key, 1));
    }
    CDevCommon* device = static_cast<CDevCommon*>(xUtilListFind(m_list, &key, 1));
    if (device || address.GetFamily() != IPADDR_V6)
        return device;
    const uint8_t* bytes = address.GetIPv6();
    // Only link-local addresses, which begin with fe80, get a second try: the sender's address
    // carries a scope that the stored one may lack.
    if (bytes[0] != 0xfe || bytes[1] != 0x80)
        return nullptr;
    CIPAddress unscoped;
    unscoped.SetIPv6(bytes, 0);
    key.address = CIPAddressPort(unscoped, address.GetPort());
    device = static_cast<CDevCommon*>(xUtilListFind(m_list, &key, 1));
    if (device)
        device->SetAddress(address);
    return device;
}
