// Random request and message ids.
#include "snmp/snmpid.h"

#include <atomic>
#include <chrono>
#include <openssl/rand.h>

#include "snmp/snmptrace.h"

int32_t xSnmpNewId()
{
    for (;;) {
        uint32_t id = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&id), sizeof id) != 1) {
            // the generator failed: a spread counter keeps ids unique, if guessable
            static std::atomic<uint32_t> fallback{static_cast<uint32_t>(
                std::chrono::steady_clock::now().time_since_epoch().count())};
            xSnmpTrace("xSnmpNewId: Random generator failed");
            id = fallback.fetch_add(2654435761u);
        }
        id &= 0x7fffffffu;
        if (id)
            return static_cast<int32_t>(id);
    }
}
