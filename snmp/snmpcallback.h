// Callback of a session's requests and notifications.
#pragma once
#include "snmp/pdu.h"
#include "snmp/target.h"

class Snmp;

// reason: SNMP_CLASS_ASYNC_RESPONSE (a response or report), SNMP_CLASS_TIMEOUT,
// SNMP_CLASS_NOTIFICATION, or a USM status raised locally (1404, 1410). Runs on the session's
// receive thread (notifications on its notification thread) with no lock of the library held;
// pdu and target are the callee's to read and change for the duration of the call.
typedef void (*snmp_callback)(int reason, Snmp* session, Pdu& pdu, SnmpTarget& target, void* cd);
