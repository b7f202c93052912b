// SNMP layer, SNMPv3 users: registration of a device's user in the USM table, the list of
// running discoveries, and what the request side needs of the engine-ID state.
#pragma once
#include <cstdint>
#include <string>
#include "source/zmsnmp.h"
#include "util/CListCommon.h"

struct SnmpDev;

struct SnmpDiscoveryEntry {
    char* userName;  // security name, compared without regard to case
    SnmpDev* device;
};

// The discoveries under way: one entry per user name. Under the SNMP lock.
class CListDiscovery : public CListCommon {
public:
    CListDiscovery();
    // False when the name is listed already or cannot be added (traced).
    bool AddUserName(const char* userName, SnmpDev* device);
    SnmpDiscoveryEntry* Find(const char* userName) const;
    bool RemoveUserName(const char* userName);
};
// The process's discovery list.
CListDiscovery& xSnmpDiscoveryList();

// The user of the access data stored under "%s/%d" of the device's address and port;
// always true (the attempt counts as a registration).
bool USMUserAdd(const CIPAddressPort& address, const CSNMPUser* access, bool aes128, bool hmacSha);
// "host/port" key of a target's address (no scope id).
std::string SnmpUsmKey(const UdpAddress& address);
// Protocol flags of a registration made from the device's engine-ID class and trial state.
void SnmpUsmFlags(const SnmpDev* device, bool* aes128, bool* hmacSha);
// Forgets the user and engine ID of a UTarget; false for other targets or a failed deletion.
bool SNMPTargetResetUSM(SnmpTarget* target);
// True for a UTarget without engine ID or whose user the USM table does not hold.
bool USMUserMissing(const SnmpTarget* target);
bool SetDiscoveryUserName(const SnmpTarget* target, SnmpDev* device);
bool ClearDiscoveryUserName(const SnmpTarget* target, SnmpDev* device);
// Engine-ID classes of a device (SnmpDev::engineClass); 0, 1, 2 and 5 are the maker's own
// format with that sub-format (0 also: not classified yet).
enum {
    SNMP_ENGINE_FOREIGN = 253,  // another maker, or own format sub-format 4: HMAC-SHA, AES128
    SNMP_ENGINE_MAC = 254,      // the maker's MAC-address format: HMAC-SHA
    SNMP_ENGINE_UNKNOWN = 255   // own format with a sub-format not known yet
};
// Authentication trial states (SnmpDev::authTrial, used while the class is 0).
enum { SNMP_TRIAL_SHA256 = 0, SNMP_TRIAL_SHA = 254, SNMP_TRIAL_CONFIRMED = 255 };

// The first six bytes of an engine ID; missing bytes are 0.
void SnmpEngineIdBytes(const OctetStr& engineId, uint8_t bytes[6]);
// What an engine ID says: its class (-1: the class stays as it is), and whether the user is
// registered again with other protocols (AES128 and HMAC-SHA flags). An unknown sub-format of
// the own format is traced under the caller's function name.
struct SnmpEngineClassInfo {
    int32_t engineClass;
    bool reregister;
    bool aes128;
    bool hmacSha;
};
SnmpEngineClassInfo SnmpEngineClassOf(const OctetStr& engineId, const char* function);
// Caller holds the lock. Sets the class of a device whose user is missing from a non-empty
// engine ID, and registers the user again where the class asks for other protocols. True
// for a foreign engine ID or the own format's sub-format 4.
bool SnmpEngineClassify(SnmpDev* device, const OctetStr& engineId);
// Caller holds the lock. The device's target takes the engine ID (empty or not); a known one
// also maps the device's address to it, so that the user stored under "host/port" is found.
void SnmpUsmAdoptEngineId(SnmpDev* device, const OctetStr& engineId);
// Caller holds the lock. Sends the empty authPriv Get of a discovery or probe with the Get
// queue as callback data. When the library accepts it, the time-out counter goes up, the Get
// queue takes its request id and a user still missing enters the discovery list; false when
// the library refuses it.
bool SnmpUsmSendEmptyGet(SnmpDev* device);
// An answer with error status 0 on a UTarget: a missing user's engine ID is taken from the
// answering target and the authentication trial is confirmed.
void SnmpUsmAnswered(SnmpDev* device, const UTarget& answering);
// A library time-out of a request of a device whose user is missing: the device's target
// classifies the engine ID that the library reports for it and takes it.
void SnmpUsmTimedOut(SnmpDev* device, const UTarget& reported);
// Error callback of the library (reasons 1404 and 1410).
bool DecodeResponseError(SnmpTarget& target, Pdu& pdu);
// A report of a device.
bool DecodeReport(SnmpTarget& target, Pdu& pdu);

// The fixed user name that always gets AES128.
extern const char g_snmpFixedUserName[];
