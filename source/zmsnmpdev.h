// SNMP layer, device registry: the devices the layer talks to, their access data, request
// queues and OID trees with the interested parties of each OID, and the OID registration.
#pragma once
#include <cstdint>
#include "source/zmoid.h"
#include "source/zmsnmp.h"
#include "source/zmsnmpreq.h"
#include "util/CListCommon.h"
#include "util/CmdLineParam.h"
#include "util/VarValue.h"

// Callback of a party: (window, device address, context, error status).
typedef void (*SnmpPartyCallback)(HWND window, const CIPAddressPort* address, void* context, int32_t errorStatus);

struct SnmpInterestedParty {
    HWND window;
    void* context;
    SnmpPartyCallback callback;  // null for the parties of the registration functions
};

struct SnmpGetNextCursor {
    ObjOid oid;      // last OID received for the column
    VarValue value;  // received with it
    uint8_t end;     // the last answer lay outside the column
};

// The interested parties of one OID node and one request kind, with its countdown.
class CListRequest : public CListCommon {
public:
    CListRequest();
    // The listed party (window, context) or a new one; null (traced) when it cannot be added.
    SnmpInterestedParty* AddInterestedParty(HWND window, void* context, SnmpPartyCallback callback);
    SnmpInterestedParty* FindInterestedParty(HWND window, void* context) const;
    // Removes (window, context); whether parties remain. None left: the countdown stops.
    bool RemoveInterestedParty(HWND window, void* context);
    // Arms the countdown for an interval in ms unless a shorter one runs; 0 arms nothing.
    void Arm(uint32_t intervalMs);
    UTIL_LIST* List() const { return m_list; }

    int32_t countdown;  // ticks of 100 ms; 0: not armed
};

class CListRequestGet : public CListRequest {};

class CListRequestGetNext : public CListRequest {
public:
    CListRequestGetNext();
    ~CListRequestGetNext();
    int32_t fixedLength;  // of the registered column OID
    SnmpGetNextCursor* cursor;
};

struct SnmpOidChildIndex;

struct SnmpOidNode {
    uint32_t subId;         // the node's own coded sub-identifier
    Oid* oid;               // whole identifier, made by a registration
    VarValue value;         // last value received for the OID as a single value
    CListRequestGet* get;
    CListRequestGetNext* getNext;
    SnmpOidNode* next;      // sibling
    SnmpOidNode* child;
    SnmpOidChildIndex* childIndex;  // the children by sub-identifier once they are many; else null
};

// The windows that use one device.
class CListApplication : public CListCommon {
public:
    // True when listed (also when it was already).
    bool AddApplication(HWND window);
    bool RemoveApplication(HWND window);
    bool HasApplication(HWND window) const;
};

// One device of the registry. Made with new (value-initialised), owned by the registry.
struct SnmpDev {
    char hostName[256];
    CIPAddressPort address;
    CSNMPUser access;
    // Community of the next SET in community mode: room for a whole joined write login.
    char setCommunity[LOGIN_JOINED_SIZE];
    SnmpRequestQueue getQueue;
    SnmpRequestQueue getNextQueue;
    SnmpRequestQueue setQueue;
    SnmpOidNode* tree;
    SnmpTrapReg* trapRegs;
    SnmpDev* next;
    CListApplication* applications;
    CSnmpSession* session;
    SnmpTarget* target;
    uint8_t userRegistered;
    uint8_t paused;
    int32_t authTrial;
    int32_t engineClass;
    uint32_t timeoutCount;
    uint8_t resolvePending;  // renewed without resolving its host name again
    std::vector<SnmpWalkStep> walkSteps;  // armed since the last pass
    size_t walkStepsReady;                // the first ones, handed over by an answer
};

// OID tree kinds of OidTreeInsert.
enum { SNMP_TREE_NONE = 0, SNMP_TREE_GET = 1, SNMP_TREE_GETNEXT = 2 };

// Caller holds the lock. Finds the device by host name and port, else by address and port
// (an IPv6 address without scope id matches any scope). resolved: the host name's address
// that the caller resolved outside the lock, or null; a device found by name takes it, and
// a name that no device has is searched (and created) with it. create makes a record when
// nothing matches and the address is IPv4 or IPv6.
SnmpDev* SnmpGetDev(const char* hostName, const CIPAddressPort& address, bool create,
                    const CIPAddress* resolved);
// Resolves a host name without any lock held; false (traced) when it gives no address.
bool SnmpResolveHost(const char* hostName, CIPAddress* out);
// The port a device is kept with: 161 for 0.
uint16_t SnmpDevPort(uint16_t port);

bool xSnmpDevAdd(const char* hostName, const CIPAddressPort& address, HWND window, const CSNMPUser* access);
void xSnmpDevRemove(const char* hostName, const CIPAddressPort& address, HWND window);
void xSnmpDevRenew(const char* hostName, const CIPAddressPort& address, void* reserved, const CSNMPUser* access);
void xSnmpDevFlushRequests(const char* hostName, const CIPAddressPort& address);
// Caller holds the lock. Frees every device of the registry with its target.
void SnmpDevFreeAll();
bool xSnmpGetHostname(const CIPAddressPort& address, char* buffer, size_t size);
// Renewal of a device under the lock: new target from access, the SNMPv3 state forgotten.
// With engine-ID class 0 the renewal of an SNMPv3 target moves the authentication trial on;
// that of a community target leaves it. resolveAgain marks the host name for resolution
// outside the lock (SnmpResolvePending).
void SnmpDevRenewLocked(SnmpDev* device, const CSNMPUser* access, bool resolveAgain);
// Copies the SET community, cut to the room of the record.
void SnmpDevSetCommunity(SnmpDev* device, const char* community);

// OID registration; the device must exist. Null when it does not, or on failure (traced).
VarValue* xSnmpRegisterObj(const ObjOid* oid, const char* hostName, const CIPAddressPort& address, const CSNMPUser* access,
                           const char* community, uint32_t intervalMs, HWND window, void* context);
SnmpGetNextCursor* xSnmpRegisterGetNextObj(const ObjOid* oid, const char* hostName, const CIPAddressPort& address,
                                           const CSNMPUser* access, const char* community, uint32_t intervalMs,
                                           HWND window, void* context);
void xSnmpUnregObj(const ObjOid* oid, const char* hostName, const CIPAddressPort& address, HWND window, void* context);
void xSnmpUnregGetNextObj(const ObjOid* oid, const char* hostName, const CIPAddressPort& address, HWND window,
                          void* context);
// Caller holds the lock. Copies the value of the source column's cursor into the target node.
bool xSnmpMoveGetNextValue(const ObjOid* target, const ObjOid* source, const char* hostName,
                           const CIPAddressPort& address);

// Caller holds the lock. The node of a coded OID; made (in front of its siblings) when create
// is set. Kind SNMP_TREE_GET / _GETNEXT attaches an empty party list when there is none.
SnmpOidNode* OidTreeInsert(const ObjOid* oid, SnmpDev* device, bool create, int kind);
// Cuts the branch of oid below which no node has parties or several children.
void OidTreePrune(SnmpDev* device, const ObjOid* oid);
void OidTreeFree(SnmpOidNode* node);
