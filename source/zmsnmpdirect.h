// SNMP layer, direct requests of the device views: table walks with GetNext, single Gets
// that a timer may repeat, and SETs of several values, each with its own target and driven
// by the library's callbacks; values arrive as text.
#pragma once
#include <atomic>
#include <cstdint>
#include "source/zmoid.h"
#include "source/zmsnmp.h"
#include "util/VarValue.h"

class CUtilTimer;
struct SnmpLibWalk;

#define SNMP_LIB_TEXT_SIZE 256

// One column of a walk or one value of a Get: the caller fills the column, the layer the text.
struct SnmpLibColumn {
    uint32_t column;
    char text[SNMP_LIB_TEXT_SIZE];  // the last value received, as text
    bool asReceived;                // a walk: octet strings as their bytes, never as BITS
};

// Completion: (window, completion argument, status); 0 for success.
typedef void (*SnmpLibDoneFn)(HWND window, void* argument, int32_t status);
// Row of a walk: (row argument or window, columns, column count, row index); a final call with
// count 0 and a null index ends the walk. A Get: (window, columns, count, null).
typedef void (*SnmpLibRowFn)(void* argument, SnmpLibColumn* columns, int32_t count, const VarValue* rowIndex);

// A walk or Get request; made with new (value-initialised) and owned by the caller, which
// must not free it before the completion callback.
struct SnmpLibGetRequest {
    HWND window;
    void* rowArgument;              // list view: passed to the walk's row callback in place of the window
    CSnmpSession* session;          // set by the layer
    SnmpTarget* target;             // set by the layer
    char* engineIdText;             // Get: the engine ID of the first SNMPv3 answer; freed at completion
    uint8_t trial;                  // Get: authentication trial
    int32_t engineClass;            // Get: engine-ID class of this request
    SnmpLibWalk* columnRequest;     // walk: the first PDU and the last one sent; Get: the PDU it asks
    CSNMPUser access;
    CIPAddressPort address;
    SnmpLibColumn* columns;
    int32_t columnCount;
    LONG_PTR callerData[2];         // the caller's (busy-cursor callback, row builder); not used here
    SnmpLibDoneFn done;
    void* doneArgument;
    SnmpLibRowFn row;
    const std::atomic<uint8_t>* cancel;  // the caller's flag; not 0: cancelled
    uint32_t repeatMs;              // Get: repeat interval, 0 for none
    CUtilTimer* repeatTimer;        // Get: made by the layer
    uint32_t retryLimit;            // Get: sends in all on time-outs; 0 or 1: none again
    uint32_t retryCount;
    const ObjOid* oids;             // Get: one per column; walk: the table entry
    uint16_t threadLocale;          // the caller's
    // Layer's own, for a repeating Get: 0 ready for the next tick's send, 1 awaiting the
    // answer, 2 to be completed with repeatStatus at the next tick (in the GUI thread).
    std::atomic<int32_t> repeatState;
    int32_t repeatStatus;
};

// One value of a SET: the column of the node with up to three index parts.
struct SnmpLibSetValue {
    int32_t indexCount;             // 1 to 3
    VarValue index[3];              // kind 1, 4 or 5
    uint32_t column;                // 0: the node OID itself, without column and index
    VarValue value;                 // kinds 0, 1, 4, 5
};

// A SET request; made with new (value-initialised) and owned by the caller.
struct SnmpLibSetRequest {
    HWND window;
    CSnmpSession* session;          // set by the layer
    SnmpTarget* target;             // set by the layer
    CSNMPUser access;
    CIPAddressPort address;
    int32_t status;                 // -1 while decoding, then the answer's error status
    LONG_PTR callerData;            // the caller's (busy-cursor callback); not used here
    SnmpLibDoneFn done;
    void* doneArgument;
    const std::atomic<uint8_t>* cancel;
    int32_t valueCount;
    const ObjOid* nodeOid;
    SnmpLibSetValue* values;
};

// Start a request; false when it could not be sent, after the completion callback was called
// with a non-zero status.
bool xSnmpLibGetNextRequest(SnmpLibGetRequest* request);
bool xSnmpLibGetRequest(SnmpLibGetRequest* request);
bool xSnmpLibSetRequest(SnmpLibSetRequest* request);
// A SET of an empty text to the node OID itself.
bool xSnmpLibSetRequestEmpty(SnmpLibSetRequest* request);

// The library's callbacks (receive threads); the callback data is the request.
void callbackLib_OnResponseGetNext(int reason, Snmp* session, Pdu& pdu, SnmpTarget& target, void* data);
void callbackLib_OnResponseGet(int reason, Snmp* session, Pdu& pdu, SnmpTarget& target, void* data);
void callbackLib_OnResponseSet(int reason, Snmp* session, Pdu& pdu, SnmpTarget& target, void* data);

// The text of a binding's value as the views show it, cut to size - 1 characters. A walk
// reads octet strings of 1, 2 or 4 bytes as BITS; asReceived gives any octet string's bytes
// (up to a NUL).
void SnmpLibValueText(const Vb& vb, bool walk, char* text, size_t size, bool asReceived = false);
