// The SNMP library's value classes, constants and message processing in one include.
#pragma once
#include "snmp/address.h"
#include "snmp/ber.h"
#include "snmp/octetstr.h"
#include "snmp/oid.h"
#include "snmp/pdu.h"
#include "snmp/snmperrors.h"
#include "snmp/snmpmsg.h"
#include "snmp/snmptrace.h"
#include "snmp/target.h"
#include "snmp/vb.h"
