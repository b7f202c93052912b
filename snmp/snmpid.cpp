// Random request and message ids.
#include "snmp/snmpid.h"

#include <atomic>
#include <chrono>
#include <openssl/rand.h>

#include "snmp/snmptrace.h"

namespace {

// Each call of the generator looks at the clock, which under Wine is a request to the server:
// ids are drawn a batch at a time, per thread, and each is used once.
constexpr int kPoolIds = 64;
thread_local uint32_t t_pool[kPoolIds];
thread_local int t_left = 0;

bool Draw(uint32_t& id)
{
    if (t_left == 0) {
        if (RAND_bytes(reinterpret_cast<unsigned char*>(t_pool), sizeof t_pool) != 1)
            return false;
        t_left = kPoolIds;
    }
    id = t_pool[--t_left];
    t_pool[t_left] = 0;
    return true;
}

}  // namespace

int32_t xSnmpNewId()
{
    for (;;) {
        uint32_t id = 0;
        if (!Draw(id)) {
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
