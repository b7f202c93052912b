// Request ids and SNMPv3 message ids: unpredictable, so that a host that sees one request
// cannot answer another before its device does.
#pragma once
#include <cstdint>

// A random id in 1 .. 2^31-1 from the cryptographic generator.
int32_t xSnmpNewId();
