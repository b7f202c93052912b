// Table of a session's outstanding requests: each entry owns its copies of the PDU and target
// and is found by request id (community messages) or by message id (SNMPv3). Whoever takes an
// entry out of the table owns it, so every request completes exactly once.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "snmp/pdu.h"
#include "snmp/target.h"
#include "snmp/snmpcallback.h"

struct SnmpEvent {
    int32_t request_id = 0;
    bool v3 = false;
    int32_t message_id = 0;          // SNMPv3: msgID of the last send
    bool discovery = false;          // SNMPv3: the engine discovery request is out
    bool window_retried = false;     // SNMPv3: a notInTimeWindows report was absorbed
    int security_level = SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV;
    Pdu pdu;                         // the request as sent (type and request id set)
    std::unique_ptr<SnmpTarget> target;
    snmp_callback callback = nullptr;
    void* cd = nullptr;
    std::string message;             // bytes of the last send, for retries
    uint64_t interval_ms = 0;        // one send's time-out
    int retries_left = 0;
    uint64_t deadline_ms = 0;        // end of the current send's time-out
};

class SnmpEventTable {
public:
    // Enters the event; false when its request id (or message id) is taken.
    bool add(std::unique_ptr<SnmpEvent> ev);
    // Takes the event of that request id (community) or message id (SNMPv3) when accept agrees.
    std::unique_ptr<SnmpEvent> take_request(int32_t request_id,
                                            const std::function<bool(const SnmpEvent&)>& accept);
    std::unique_ptr<SnmpEvent> take_message(int32_t message_id,
                                            const std::function<bool(const SnmpEvent&)>& accept);
    // Events whose time-out ran out at now_ms: those with retries left are rearmed and their
    // bytes and address copied to resend; the others are taken out into expired.
    struct Resend {
        std::string message;
        UdpAddress address;
    };
    void expire(uint64_t now_ms, std::vector<std::unique_ptr<SnmpEvent>>& expired, std::vector<Resend>& resend);
    // The time-out of the request's current send starts at now_ms (when it is outstanding).
    void restart(int32_t request_id, uint64_t now_ms);
    // Earliest deadline, or UINT64_MAX when empty.
    uint64_t next_deadline() const;
    int size() const;
    void clear();
    // Whether an outstanding event has that request id, or that SNMPv3 message id.
    bool has_request(int32_t request_id) const;
    bool has_message(int32_t message_id) const;

private:
    mutable std::mutex lock_;
    std::unordered_map<int32_t, std::unique_ptr<SnmpEvent>> by_request_;
    std::unordered_map<int32_t, int32_t> by_message_;   // msgID -> request id
};
