// SNMP layer, the way back: result packets per window, the library's callbacks for answers
// and time-outs, bindings into values and values into bindings.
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
    SnmpPacket* next;     // chain while collecting; null in a posted copy
};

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
