// SNMP layer, request engine: the request queues of a device and the request thread whose
// passes queue due OIDs, send them in batches, re-send them and time them out.
#pragma once
#include <cstdint>
#include <vector>
#include "source/zmoid.h"
#include "source/zmsnmp.h"
#include "source/zmsnmpans.h"
#include "util/VarValue.h"

struct SnmpDev;

struct SnmpRequestEntry {
    ObjOid oid;           // coded form; empty for Set entries
    Oid* libOid;          // owned
    VarValue value;       // Set entries: the value to write
    int32_t requestId;    // -1 until sent, then the id of the PDU that carried it
    int32_t position;     // 1-based place in that PDU; -1 from the countdown walk
    uint8_t done;         // consumed by an answer or the time-out completion
    int32_t blocked;      // negative: no PDU takes this entry or any behind it
    void* setContext;
    SnmpSetCallback setCallback;
    void* setArgument;
    void (*setRelease)(void* argument);  // frees the argument of a SET freed without its call
    SnmpRequestEntry* next;
};

struct SnmpRequestQueue {
    int32_t requestId;  // of the last PDU sent from the queue
    int32_t waitCount;  // passes since the first send of the cycle
    int32_t sendCount;  // sends of the cycle (0..4, 5 once run out)
    int32_t step;       // 0, or 1 after an answer that came at wait count 25 or later
    uint8_t noSuchName; // Get queue: the last answer's error status was 2
    SnmpRequestEntry* head;
};

// The coded OID of a column armed for the next pass (a walk's next step).
struct SnmpWalkStep {
    int32_t length;
    uint8_t ber[OBJ_OID_MAX];
};

// Passes, by schedule step plus send count, at which a queue sends again or runs out.
extern const int32_t g_snmpResendSchedule[6];
// Bindings per PDU and kind.
extern const int g_snmpKindLimit[3];

// A new entry (zero-filled, request id -1) with a copy of oid, or null.
SnmpRequestEntry* SnmpRequestEntryNew(const ObjOid* coded, const Oid& oid, int32_t position);
void SnmpRequestEntryFree(SnmpRequestEntry* entry);
// Appends at the tail.
void SnmpQueueAppend(SnmpRequestQueue* queue, SnmpRequestEntry* entry);
// Frees every entry (done == true: only the done ones).
void SnmpQueueFree(SnmpRequestQueue* queue, bool doneOnly);
// The queued entry with the same coded OID (length and bytes), or null.
SnmpRequestEntry* SnmpQueueFind(const SnmpRequestQueue* queue, const ObjOid* coded);

// The thread function started by xSnmpInit; returns when the stop flag is set. Countdowns run
// in ticks of 100 ms of the tick count: each pass, and between passes the tick in which the
// soonest countdown runs out, takes off the ticks gone by since the last walk. In between it
// sleeps until the next of those is due or SnmpRequestWake is called.
void SnmpRequestThread(void* argument);
// One pass over every device; ticks (100 ms units) come off every running countdown. True
// when a Set, GetNext or Get request was sent. The caller holds the SNMP lock.
bool DoAllRequests(SnmpPacket* result, int ticks);
// A tick between passes: the countdown walk of a pass over every device, then the first send
// of each GetNext and Get queue that is not in a cycle, of the devices that could send (as a
// pass's first send). Wait counts, re-sends, time-outs and discovery stay with the passes.
// True when one was sent. The caller holds the SNMP lock.
bool SnmpCountdownStep(SnmpPacket* result, int ticks);
// Caller holds the lock. A registration armed a countdown of ticks (as the next walk finds it):
// the request thread wakes when it runs out before the soonest one it knew, and when none ran
// it counts again from the tick now.
void SnmpCountdownArmed(int32_t ticks);
// The period after a pass: 100 ms when it sent, else 300 while below 300, else 500.
uint32_t SnmpNextPeriod(bool sent, uint32_t period);
// Caller holds the lock. A GetNext party of the device was armed for the next pass.
void SnmpWalkStepArmed(SnmpDev* device, const ObjOid* coded);
// An answer of the device has been handled (its packet freed by the window): the steps armed
// since go out now instead of at the next pass. Takes the lock when a walk ever ran.
void SnmpWalkStepsHandedOver(const CIPAddressPort& address);
// Caller holds the lock. Queues the handed-over steps and sends the GetNext queue of each
// such device that is not in a cycle (as a pass's first send); true when one was sent.
// Countdowns, wait counts and the period of the passes are not touched.
bool SnmpServeWalkSteps(SnmpPacket* result);
// Wakes the request thread (handed-over steps, or the stop flag set); takes the lock (the
// caller may hold it). Without the lock, before xSnmpInit and after xSnmpExit, nothing.
void SnmpRequestWake();
// Wrap-safe: true when the tick count now has passed due (within half the counter range).
inline bool SnmpTickPassed(uint32_t now, uint32_t due)
{
    return static_cast<int32_t>(now - due) > 0;
}
// Resolves the host names of the devices whose renewal asked for it, outside the lock, and
// applies the results under it. Called by the request thread after each pass.
void SnmpResolvePending();
