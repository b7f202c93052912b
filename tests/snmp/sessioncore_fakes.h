// Fake transport and clock of the session core, and a recorder of its callbacks; shared by
// the core's test and its fuzz target.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "snmp/sessioncore.h"

namespace snmptest {

struct Sent {
    std::string bytes;
    UdpAddress to;
};

class FakeTransport : public SnmpTransport {
public:
    bool send_to(const std::string& bytes, const UdpAddress& to) override
    {
        sent.push_back(Sent{bytes, to});
        return !refuse;
    }
    std::vector<Sent> sent;
    bool refuse = false;
};

class FakeClock : public SnmpClock {
public:
    uint64_t now_ms() override { return now; }
    uint64_t now = 1000;
};

struct CoreCall {
    int reason;
    Pdu pdu;
    std::unique_ptr<SnmpTarget> target;
};

struct CoreRecorder {
    static void Callback(int reason, Snmp*, Pdu& pdu, SnmpTarget& target, void* cd)
    {
        CoreRecorder* r = static_cast<CoreRecorder*>(cd);
        r->calls.push_back(CoreCall{reason, pdu, std::unique_ptr<SnmpTarget>(target.clone())});
    }
    std::vector<CoreCall> calls;
};

// Ids 1, 2, 3, ... in the order the core asks for them.
struct CountingIds {
    int32_t next = 1;
    int32_t operator()() { return next++; }
};

}  // namespace snmptest
