// SNMP layer, SNMPv3 users: registration of a device's user in the USM table, the list of
// running discoveries, and what the request side needs of the engine-ID state.
#pragma once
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
// An answer with error status 0 on a UTarget: a missing user's engine ID is taken from the
// answering target and the authentication trial is confirmed.
void SnmpUsmAnswered(SnmpDev* device, const UTarget& answering);
// A library time-out of a request of a device whose user is missing: the device's target
// takes the engine ID that the library reports for it.
void SnmpUsmTimedOut(SnmpDev* device, const UTarget& reported);
// Error callback of the library (reasons 1404 and 1410).
bool DecodeResponseError(SnmpTarget& target, Pdu& pdu);
// A report of a device.
bool DecodeReport(SnmpTarget& target, Pdu& pdu);

// The fixed user name that always gets AES128.
extern const char g_snmpFixedUserName[];
