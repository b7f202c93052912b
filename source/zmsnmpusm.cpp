// SNMPv3 users of the devices: USM registration under the device's "host/port", the list of
// running discoveries, and the engine-ID state that answers and time-outs bring.
#include "source/zmsnmpusm.h"

#include <cstdlib>
#include <cstring>
#include "source/zmsnmpans.h"
#include "source/zmsnmpdev.h"
#include "util/utrace.h"

// Keeps a device's SNMPv3 user in step with its engine ID, which may be unknown when the user is
// first registered. The user is stored under the device's "host/port" key; an answer, report,
// time-out or library error later brings the engine ID, which can select other protocols and is
// then put into the target and mapped to the address. Registering again wipes the target's engine
// ID, so adopting the ID has to come last. A list with one entry per user name records which
// device is discovering. That list and the device state are covered by the SNMP lock, which the
// two Decode functions take themselves.
UTIL_TRACE_MODULE("zmsnmp.cpp", "Skyra")

const char g_snmpFixedUserName[] = "skyscan";

namespace {

CListDiscovery g_discovery;

// Zero means a match. Case is ignored, so "Admin" and "ADMIN" share one discovery entry.
int CompareName(const void* data, const void* key, uint32_t)
{
    return lstrcmpiA(static_cast<const SnmpDiscoveryEntry*>(data)->userName, static_cast<const char*>(key));
}

// The device pointer is only borrowed, so the entry and its name copy are all that is freed.
void FreeEntry(void* data)
{
    SnmpDiscoveryEntry* entry = static_cast<SnmpDiscoveryEntry*>(data);
    std::free(entry->userName);
    std::free(entry);
}

const UTarget* AsUTarget(const SnmpTarget* target)
{
    return target && target->get_type() == SnmpTarget::type_utarget ? static_cast<const UTarget*>(target) : nullptr;
}

USM* Usm()
{
    return g_snmp.mp ? g_snmp.mp->get_usm() : nullptr;
}

}  // namespace

CListDiscovery::CListDiscovery()
{
    xUtilListSetDestroyFn(m_list, FreeEntry);
    xUtilListSetCompareFn(m_list, CompareName);
}

SnmpDiscoveryEntry* CListDiscovery::Find(const char* userName) const
{
    if (!userName) {
        XTRACE("CListDiscovery::Find", "Missing user name!");
        return nullptr;
    }
    return static_cast<SnmpDiscoveryEntry*>(xUtilListFind(m_list, userName, 0));
}

bool CListDiscovery::AddUserName(const char* userName, SnmpDev* device)
{
    if (!userName || !device) {
        XTRACE("CListDiscovery::AddUserName", userName ? "Missing discovery data!" : "Missing user name!");
        return false;
    }
    if (Find(userName)) {
        XTRACE("CListDiscovery::AddUserName", "Check for only one entry failed! User name: %s", userName);
        return false;
    }
    // Zero-filled, so FreeEntry can run on an entry whose name allocation failed.
    SnmpDiscoveryEntry* entry = static_cast<SnmpDiscoveryEntry*>(std::calloc(1, sizeof(SnmpDiscoveryEntry)));
    size_t n = std::strlen(userName) + 1;
    if (entry)
        entry->userName = static_cast<char*>(std::malloc(n));
    if (entry && entry->userName) {
        std::memcpy(entry->userName, userName, n);
        entry->device = device;
        // Once appended, the entry belongs to the list; after a failed append it is still ours and
        // is freed below.
        if (xUtilListAppend(m_list, entry))
            return true;
    }
    if (entry)
        FreeEntry(entry);
    XTRACE("CListDiscovery::AddUserName", "Unable to add user name: %s", userName);
    return false;
}

bool CListDiscovery::RemoveUserName(const char* userName)
{
    return userName && xUtilListRemove(m_list, userName, 0) != 0;
}

CListDiscovery& xSnmpDiscoveryList()
{
    return g_discovery;
}

std::string SnmpUsmKey(const UdpAddress& address)
{
    return xUsmNormalizeKey(address.get_printable());
}

bool USMUserAdd(const CIPAddressPort& address, const CSNMPUser* access, bool aes128, bool hmacSha)
{
    USM* usm = Usm();
    if (!usm || !access)
        return true;
    long auth = hmacSha ? SNMP_AUTHPROTOCOL_HMACSHA : SNMP_AUTHPROTOCOL_HMAC192SHA256;
    // This comparison is case-sensitive, unlike the one of the discovery list.
    bool fixed = std::strcmp(access->userName, g_snmpFixedUserName) == 0;
    // With both flags false an ordinary user gets HMAC192SHA256 and AES256, while the fixed user
    // gets AES128 with the same authentication.
    long priv = aes128 || fixed ? SNMP_PRIVPROTOCOL_AES128 : SNMP_PRIVPROTOCOL_AES256;
    OctetStr key(SnmpUsmKey(SnmpUdpAddress(address)).c_str());
    // The same string serves as user name and security name. A failure is only traced, and the
    // caller still sees true.
    int status = usm->add_usm_user(OctetStr(access->userName), OctetStr(access->userName), auth, priv,
                                   OctetStr(access->authPassword), OctetStr(access->privPassword), key);
    if (status != SNMPv3_USM_OK)
        XTRACE("USMUserAdd", "Can't add: %s", access->userName);
    return true;
}

void SnmpUsmFlags(const SnmpDev* dev, bool* aes128, bool* hmacSha)
{
    *aes128 = false;
    *hmacSha = false;
    // The class decides first, and the trial state counts only for class 0. Class 254, for
    // example, gives HMAC-SHA with AES256, and class 253 gives HMAC-SHA with AES128.
    switch (dev->engineClass) {
    case 0:
        if (dev->authTrial == 254)
            *hmacSha = true;
        else if (dev->authTrial != 0)
            XTRACE("SnmpUsmFlags", "Not supported: %d", dev->authTrial);
        return;
    case 1:
    case 2:
    case 5: return;
    case 4:
    case 253:
        *aes128 = true;
        *hmacSha = true;
        return;
    case 254: *hmacSha = true; return;
    default: XTRACE("SnmpUsmFlags", "Unknown Engine ID Data: %i!", dev->engineClass); return;
    }
}

bool SNMPTargetResetUSM(SnmpTarget* target)
{
    const UTarget* u = AsUTarget(target);
    USM* usm = Usm();
    if (!u)
        return false;
    if (!usm)
        return true;
    const OctetStr& name = u->security_name();
    OctetStr key(SnmpUsmKey(u->address()).c_str());
    // The user is deleted under both keys it can be stored by: "host/port" here, the engine ID
    // below.
    bool ok = usm->delete_localized_user(key, name) == SNMPv3_USM_OK;
    OctetStr engineId = u->engine_id();
    if (!engineId.empty()) {
        // The call stands left of "&& ok" so that each deletion runs even after an earlier one
        // failed; one failure still makes the result false.
        ok = usm->delete_localized_user(engineId, name) == SNMPv3_USM_OK && ok;
        ok = usm->remove_engine_id(engineId) == SNMPv3_USM_OK && ok;
        ok = g_snmp.mp->remove_from_engine_id_table(engineId) == SNMPv3_MP_OK && ok;
    }
    // Cleared even when a deletion failed, so USMUserMissing reports the user as missing from here
    // on.
    static_cast<UTarget*>(target)->set_engine_id(OctetStr());
    return ok;
}

bool USMUserMissing(const SnmpTarget* target)
{
    const UTarget* u = AsUTarget(target);
    if (!u)
        return false;
    USM* usm = Usm();
    // Without an engine ID the user cannot be looked up, so it counts as missing even if it is
    // stored under "host/port".
    if (u->engine_id().empty() || !usm)
        return true;
    UsmUser* user = usm->get_user(u->engine_id(), u->security_name());
    // Noted before the user is handed back, because the pointer must not be relied on after
    // free_user.
    bool missing = user == nullptr;
    usm->free_user(user);
    return missing;
}

bool SetDiscoveryUserName(const SnmpTarget* target, SnmpDev* device)
{
    if (!USMUserMissing(target))
        return true;
    // The cast result cannot be null here: USMUserMissing returns false for a null target or
    // another target type, and those have already left above.
    const char* name = AsUTarget(target)->security_name().str().c_str();
    if (g_discovery.Find(name)) {
        XTRACE("SetDiscoveryUserName", "Discovery is already running!");
        return false;
    }
    return g_discovery.AddUserName(name, device);
}

bool ClearDiscoveryUserName(const SnmpTarget* target, SnmpDev* device)
{
    const UTarget* u = AsUTarget(target);
    if (!u)
        return true;
    SnmpDiscoveryEntry* entry = g_discovery.Find(u->security_name().str().c_str());
    // Devices may share a user name, so only the device that started the discovery may end it.
    if (!entry || entry->device != device)
        return false;
    return g_discovery.RemoveUserName(entry->userName);
}

void SnmpEngineIdBytes(const OctetStr& engineId, uint8_t bytes[6])
{
    const std::string& raw = engineId.str();
    // A five-byte ID, for example, yields 0 as its sixth byte, which SnmpEngineClassOf then reads
    // as sub-format 0.
    for (size_t i = 0; i < 6; ++i)
        bytes[i] = i < raw.size() ? static_cast<uint8_t>(raw[i]) : 0;
}

void SnmpUsmAdoptEngineId(SnmpDev* dev, const OctetStr& engineId)
{
    if (!AsUTarget(dev->target))
        return;
    UTarget* target = static_cast<UTarget*>(dev->target);
    target->set_engine_id(engineId);
    // An empty ID only clears the target; the address table keeps what it has.
    if (!engineId.empty() && g_snmp.mp)
        g_snmp.mp->add_to_engine_id_table(engineId, target->address());
}

namespace {

const uint8_t kMakerMarker[4] = {0x80, 0x00, 0x7E, 0xD9};
const uint8_t kFormatMac = 3;
const uint8_t kFormatOwn = 0x80;

// The user forgotten and stored again with other protocols.
void RegisterAgain(SnmpDev* dev, bool aes128, bool hmacSha)
{
    // The reset comes first, since it deletes the user under the "host/port" key that the new
    // registration uses. It also clears the target's engine ID, so callers adopt a known ID
    // afterwards.
    SNMPTargetResetUSM(dev->target);
    USMUserAdd(dev->address, &dev->access, aes128, hmacSha);
    dev->userRegistered = 1;
}

// Report 1408 with class 0: the next authentication protocol of the trial.
void TrialAfterAuthFailure(SnmpDev* dev)
{
    if (dev->engineClass != 0)
        return;
    // Switches to the protocol not yet tried: state 0 (SHA256) registers HMAC-SHA, state 254
    // registers SHA256. The caller moves the state on.
    switch (dev->authTrial) {
    case SNMP_TRIAL_SHA256: RegisterAgain(dev, false, true); break;
    case SNMP_TRIAL_SHA: RegisterAgain(dev, false, false); break;
    case SNMP_TRIAL_CONFIRMED: break;
    default: XTRACE("DecodeReport", "Not supported: %d", dev->authTrial); break;
    }
}

// The device refused the user: it is paused and its windows learn the status.
void Refuse(SnmpDev* dev, SnmpPacket* head, int32_t status)
{
    // The status must be in the packet before the callbacks run, as they receive it from there.
    head->errorStatus = status;
    dev->paused = 1;
    ClearDiscoveryUserName(dev->target, dev);
    MonCallbacksDoAll(head);
}

// Reports 1408 and 1410 of the device's user.
void ReportAuthOrEngine(SnmpDev* dev, SnmpPacket* head, int code, bool missing, const OctetStr& engineId)
{
    if (!missing) {
        SnmpDevRenewLocked(dev, nullptr, true);
        return;
    }
    // Remembered because classifying may change the class, and a changed class earns another try
    // below.
    int32_t before = dev->engineClass;
    if (!engineId.empty()) {
        if (SnmpEngineClassify(dev, engineId))
            dev->paused = 0;
        // Follows the classification, whose re-registration would wipe the ID again.
        SnmpUsmAdoptEngineId(dev, engineId);
        ClearDiscoveryUserName(dev->target, dev);
    }
    if (code != SNMPv3_USM_AUTHENTICATION_FAILURE)
        return;
    TrialAfterAuthFailure(dev);
    // Example with class 0 and trial 0: the first failure registers HMAC-SHA, sets the trial to
    // 255 and sends an empty Get. A second failure with the class unchanged and the user still
    // missing ends here and is refused with -4.
    if (dev->engineClass == before && dev->authTrial == SNMP_TRIAL_CONFIRMED) {
        Refuse(dev, head, dev->engineClass >= 0 && dev->engineClass <= 2 ? -4 : SNMP_ERROR_AUTH_ERR);
        return;
    }
    dev->authTrial = SNMP_TRIAL_CONFIRMED;
    SnmpUsmSendEmptyGet(dev);
}

}  // namespace

bool SnmpUsmSendEmptyGet(SnmpDev* dev)
{
    if (!dev->session || !dev->target)
        return false;
    Pdu pdu;
    pdu.set_security_level(SNMP_SECURITY_LEVEL_AUTH_PRIV);
    // The queue's address travels as callback data, so the device must outlive the outstanding
    // request.
    if (dev->session->Get(pdu, *dev->target, callback_OnResponse, &dev->getQueue) != 0)
        return false;
    ++dev->timeoutCount;
    // Read after the Get, which gives the PDU its request id.
    dev->getQueue.requestId = pdu.get_request_id();
    // The result is ignored: when the name is already listed, the Get is out all the same.
    if (USMUserMissing(dev->target))
        SetDiscoveryUserName(dev->target, dev);
    return true;
}

SnmpEngineClassInfo SnmpEngineClassOf(const OctetStr& engineId, const char* function)
{
    uint8_t b[6];
    SnmpEngineIdBytes(engineId, b);
    bool maker = std::memcmp(b, kMakerMarker, sizeof(kMakerMarker)) == 0;
    // Sub-format 4 is handled here and never reaches the sub-format check below.
    if (!maker || (b[4] == kFormatOwn && b[5] == 4))
        return {SNMP_ENGINE_FOREIGN, true, true, true};
    if (b[4] == kFormatMac)
        return {SNMP_ENGINE_MAC, true, false, true};
    // Other formats of the maker give -1, which leaves both class and registration alone.
    if (b[4] != kFormatOwn)
        return {-1, false, false, false};
    if (b[5] == 0 || b[5] == 1 || b[5] == 2 || b[5] == 5)
        return {b[5], false, false, false};
    XTRACE(function, "Unknown Engine ID Data: %i, until now!", b[5]);
    return {SNMP_ENGINE_UNKNOWN, false, false, false};
}

bool SnmpEngineClassify(SnmpDev* dev, const OctetStr& engineId)
{
    SnmpEngineClassInfo info = SnmpEngineClassOf(engineId, "SnmpEngineClassify");
    if (info.reregister)
        RegisterAgain(dev, info.aes128, info.hmacSha);
    // Class -1 is not stored, so an earlier classification survives.
    if (info.engineClass >= 0)
        dev->engineClass = info.engineClass;
    return info.engineClass == SNMP_ENGINE_FOREIGN;
}

void SnmpUsmAnswered(SnmpDev* dev, const UTarget& answering)
{
    if (USMUserMissing(dev->target) && !answering.engine_id().empty() && AsUTarget(dev->target)) {
        SnmpUsmAdoptEngineId(dev, answering.engine_id());
        dev->paused = 0;
        ClearDiscoveryUserName(dev->target, dev);
    }
    if (dev->engineClass == 0) {
        if (dev->authTrial != SNMP_TRIAL_SHA256 && dev->authTrial != SNMP_TRIAL_SHA &&
            dev->authTrial != SNMP_TRIAL_CONFIRMED)
            XTRACE("DecodeResponse", "Not supported: %d", dev->authTrial);
        // Any answer ends the trial, even from a state that was just traced as unsupported.
        dev->authTrial = SNMP_TRIAL_CONFIRMED;
    }
}

void SnmpUsmTimedOut(SnmpDev* dev, const UTarget& reported)
{
    if (!AsUTarget(dev->target))
        return;
    if (!reported.engine_id().empty())
        SnmpEngineClassify(dev, reported.engine_id());
    // Also runs for an empty ID, which clears the one in the target. The device is unpaused and
    // its discovery entry released either way.
    SnmpUsmAdoptEngineId(dev, reported.engine_id());
    dev->paused = 0;
    ClearDiscoveryUserName(dev->target, dev);
}

bool DecodeResponseError(SnmpTarget& target, Pdu& pdu)
{
    CSnmpLockGuard lock;
    CIPAddressPort address = SnmpAddressFromUdp(target.address());
    SnmpDev* dev = SnmpGetDev(nullptr, address, false, nullptr);
    if (!dev) {
        XTRACE("DecodeResponseError", "Device: %s; device not found in chain\n", target.address().get_printable().c_str());
    } else if (USMUserMissing(dev->target) && !pdu.context_engine_id().empty()) {
        // Registers with SHA256 and AES256 before the ID is adopted; the class stays untouched.
        RegisterAgain(dev, false, false);
        SnmpUsmAdoptEngineId(dev, pdu.context_engine_id());
        dev->paused = 0;
        ClearDiscoveryUserName(dev->target, dev);
    }
    return dev != nullptr;
}

bool DecodeReport(SnmpTarget& target, Pdu& pdu)
{
    CSnmpLockGuard lock;
    SnmpPacket head;
    SnmpPacketInit(&head);
    head.address = SnmpAddressFromUdp(target.address());
    SnmpDev* dev = SnmpGetDev(nullptr, head.address, false, nullptr);
    if (!dev) {
        XTRACE("DecodeReport", "Device: %s; device not found in chain\n", target.address().get_printable().c_str());
    } else {
        // Keeps the device's own IPv6 address but takes over the scope id the report arrived with.
        if (dev->address.GetFamily() == IPADDR_V6)
            dev->address.SetIPv6(dev->address.GetIPv6(), head.address.GetScopeId());
        if (AsUTarget(&target) && AsUTarget(dev->target) && pdu.get_error_status() == 0) {
            OctetStr engineId = pdu.context_engine_id();
            // Taken before anything below adopts an engine ID or registers again, since both
            // change the answer.
            bool missing = USMUserMissing(dev->target);
            int code = DecodePdu(&head, pdu);
            if (code == SNMPv3_USM_UNKNOWN_SECURITY_NAME) {
                if (missing && !engineId.empty())
                    SnmpUsmAdoptEngineId(dev, engineId);
                Refuse(dev, &head, SNMP_ERROR_AUTH_ERR);
            } else if (code == SNMPv3_USM_AUTHENTICATION_FAILURE || code == SNMPv3_USM_UNKNOWN_ENGINEID) {
                ReportAuthOrEngine(dev, &head, code, missing, engineId);
            }
        }
    }
    // Reached on every path, so values that DecodePdu put into the local packet are released.
    SnmpPacketClearValues(&head);
    return dev != nullptr;
}
