// SNMP layer, the way back: result packets per window, the library's callbacks for answers,
// time-outs and traps, the trap registrations, bindings into values and values into
// bindings, the values applied in the GUI thread, and the SETs of single values.
#pragma once
#include "source/zmoid.h"
#include "source/zmsnmp.h"
#include "util/VarValue.h"

#define WM_APP_REFRESH_SNMP_PACKET (WM_APP + 12)

struct SnmpPacketVar {
    ObjOid received;   // OID of the binding (for GetNext with the column's fixed length)
    ObjOid requested;  // GetNext: the OID of the queued request; else empty
    VarValue value;
    SnmpPacketVar* next;
};

// The values of one answer, time-out or trap for one window.
struct SnmpPacket {
    HWND window;
    CIPAddressPort address;
    int32_t kind;         // SnmpRequestKind
    int32_t errorStatus;  // -1: the request ran out; 16, -4: SNMPv3 user refused
    ObjOid trapOid;
    int32_t trapGeneric;
    int32_t trapSpecific;
    SnmpPacketVar* values;
    SnmpPacketVar* lastValue;  // end of values, for appending in constant time
    SnmpPacket* next;     // chain while collecting; null in a posted copy
};

struct SnmpDev;

// Windows per trap registration.
#define SNMP_TRAP_WINDOWS_MAX 256

// One trap of a device that windows wait for: by trap OID, or (OID empty) by its generic and
// specific numbers. Heap record in the device's list, newest last.
struct SnmpTrapReg {
    ObjOid trapOid;
    int32_t generic;
    int32_t specific;
    uint32_t windowCount;
    HWND windows[SNMP_TRAP_WINDOWS_MAX];
    SnmpTrapReg* next;
};

// Under the SNMP lock, for the device found by host name and address (never created).
// Register: finds or appends the registration and adds the window unless listed or full;
// false without device, or when a full registration refused the window. Unregister: removes
// the window and frees a registration left without windows; true when one was found.
bool xSnmpTrapRegister(const char* hostName, const CIPAddressPort& address, const ObjOid* trapOid,
                       int32_t generic, int32_t specific, HWND window);
bool xSnmpTrapUnregister(const char* hostName, const CIPAddressPort& address, const ObjOid* trapOid,
                         int32_t generic, int32_t specific, HWND window);
// Caller holds the lock. The registration a trap reaches: by OID when one is given (only
// registrations by OID), else by numbers (only registrations by numbers); null when none.
SnmpTrapReg* SnmpTrapRegFind(const SnmpDev* device, const ObjOid* trapOid, int32_t generic, int32_t specific);
// Caller holds the lock. Frees every trap registration of the device.
void SnmpTrapRegFreeAll(SnmpDev* device);

// An empty packet (no window, error status 0).
void SnmpPacketInit(SnmpPacket* packet);
// Frees the values of a packet that the caller owns (the record stays).
void SnmpPacketClearValues(SnmpPacket* packet);
// Deep copy of one packet without its chain; null when memory runs out.
SnmpPacket* xSnmpPacketCopy(const SnmpPacket* packet);
// Frees a posted copy with its values; null is allowed.
void xSnmpPacketFree(SnmpPacket* packet);
// Posts a copy to the packet's window as WM_APP_REFRESH_SNMP_PACKET; a copy that cannot
// be posted is freed.
void PostSnmpPacket(const SnmpPacket* packet);
// Appends a value for window: to the head while its window is empty or equal, else to the
// chained packet of that window, else to a new one chained behind.
bool SnmpPacketAppend(SnmpPacket* head, HWND window, const ObjOid* received, const ObjOid* requested,
                      const VarValue& value);

// Binding value into a VarValue, and a VarValue into a binding value (SETs).
void SetValue(const Vb& vb, VarValue* value, int position);
void SetValue(const VarValue& value, Vb* vb);
// The coded form of a library OID; false (traced) when it does not fit 128 bytes.
bool SnmpOidFromLib(const Oid& oid, ObjOid* coded);

// The library's callbacks.
void callback_OnResponse(int reason, Snmp* session, Pdu& pdu, SnmpTarget& target, void* data);
void callback_OnTrap(int reason, Snmp* session, Pdu& pdu, SnmpTarget& target, void* data);

// Each takes the SNMP lock for its whole run.
bool DecodeResponse(void* queueHeader, Pdu& pdu, SnmpTarget& target);
bool DecodeResponseTimeout(SnmpTarget& target, Pdu& pdu, void* queueHeader);
bool DecodeTrap(Pdu& pdu, SnmpTarget& target);
// Caller holds the lock.
int DecodePdu(SnmpPacket* packet, Pdu& pdu);
bool DecodeVarBind(Pdu& pdu, SnmpPacket* packet, const Vb& vb, int position);
// The same for a known device: the time-out completion of a device whose address is not
// usable reaches its windows too.
bool SnmpDecodeVarBindOf(SnmpDev* device, Pdu& pdu, SnmpPacket* packet, const Vb& vb, int position);
void MonCallbacksDoAll(SnmpPacket* packet);

// The contexts (items) that MonResultApply collects; the caller frees the list.
struct SnmpContextNode {
    void* context;
    SnmpContextNode* next;
};
void xSnmpContextListFree(SnmpContextNode* list);
// GUI thread, for each value of a posted Get, GetNext or trap packet: stores the value in the
// device's OID tree, calls the parties' callbacks and appends, once each, the contexts of the
// packet window's parties without callback to *contexts. A GetNext value that left its column
// or does not lie behind the requested OID marks the column's end.
void MonResultApply(SnmpContextNode** contexts, const SnmpPacketVar* value, const SnmpPacket* packet);
// The same for every value of the packet, in one round of the lock with one look-up of the
// device.
void MonResultApplyAll(SnmpContextNode** contexts, const SnmpPacket* packet);

// Completion of a SET: argument, and a record with window = the SET's context, the device's
// address and the error status (-1 when the request ran out).
typedef void (*SnmpSetCallback)(void* argument, const SnmpPacket* record);
// Queues a SET of one value for the device (never created), under the lock. The community is
// the access data's (or "public") with useAccess, else the given text (or empty). False when
// the device is not known or the OID is empty; the callback is then not called. release (may be
// null) frees the argument when the entry goes without its call (its device is removed).
bool xSnmpSetObj(const ObjOid* oid, const char* hostName, const CIPAddressPort& address, void* reserved,
                 const char* community, const VarValue* value, void* context, SnmpSetCallback callback,
                 void* argument, bool useAccess, void (*release)(void* argument) = nullptr);
// Calls a completion callback with a record that holds only the status.
void SnmpNotifyStatus(SnmpSetCallback callback, void* argument, int32_t status);
