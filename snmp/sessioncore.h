// Request logic of an SNMP session, free of sockets and clocks: the table of outstanding
// requests, the hidden SNMPv3 discovery with its re-send, the absorbed notInTimeWindows
// report, retries and time-outs, and the decoding of notifications. The platform supplies a
// datagram transport and a clock; a test supplies fakes.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "snmp/address.h"
#include "snmp/pdu.h"
#include "snmp/snmpcallback.h"
#include "snmp/snmpevents.h"
#include "snmp/target.h"

// Session statuses besides the SNMP_CLASS_* codes of snmperrors.h.
#define SNMP_CLASS_TL_FAILED (-40)     // socket could not be made or set up
#define SNMP_CLASS_TL_IN_USE (-41)     // the local port is held by another socket

class SnmpTransport {
public:
    virtual ~SnmpTransport() = default;
    // Sends one datagram; false when it could not be sent (traced by the transport).
    virtual bool send_to(const std::string& bytes, const UdpAddress& to) = 0;
    // A request's datagram was handed to send_to (sent or not).
    virtual void request_sent() {}
};

class SnmpClock {
public:
    virtual ~SnmpClock() = default;
    // Milliseconds of a monotonic clock.
    virtual uint64_t now_ms() = 0;
};

class SnmpSessionCore;

// While one lives on a thread, the requests that thread sends through any session are entered
// at once (their answers and time-outs find them) and their datagrams wait; they go out in the
// order sent at flush and when the outermost one ends, each time-out counting from its own
// send. A datagram the transport refuses then takes its request back without a callback, as at
// once. Lets a caller send what it built under a lock of its own after releasing that lock.
// The sessions must outlive it.
class SnmpSendHold {
public:
    SnmpSendHold();
    ~SnmpSendHold();
    SnmpSendHold(const SnmpSendHold&) = delete;
    SnmpSendHold& operator=(const SnmpSendHold&) = delete;
    // Sends what the thread holds so far (of the outermost hold).
    void flush();

    // While one lives, the thread's requests go out at once again, for a caller that needs the
    // transport's answer; the datagrams held before it keep waiting.
    class Pause {
    public:
        Pause();
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        SnmpSendHold* held_;
    };

    struct Datagram {
        SnmpSessionCore* core;
        std::string message;
        UdpAddress to;
        bool v3;
        int32_t request_id;
        int32_t message_id;
    };
    // The outermost hold of the thread, or null.
    static SnmpSendHold* current();
    void add(Datagram d) { held_.push_back(std::move(d)); }

private:
    std::vector<Datagram> held_;
};

class SnmpSessionCore {
public:
    // family: the address family the session's socket takes. owner is passed to callbacks.
    SnmpSessionCore(SnmpTransport& transport, SnmpClock& clock, IpAddress::Version family, Snmp* owner);
    SnmpSessionCore(const SnmpSessionCore&) = delete;
    SnmpSessionCore& operator=(const SnmpSessionCore&) = delete;

    // Replaces the source of request ids (random by default), for tests and the fuzzer.
    void set_id_source(std::function<int32_t()> next_id) { next_id_ = std::move(next_id); }
    void set_owner(Snmp* owner) { owner_ = owner; }

    // A request as Snmp::get, get_next and set describe it: pdu gets a new request id; 0 when
    // the message went out (or to engine discovery), otherwise a non-zero code and no callback.
    int send_request(int type, Pdu& pdu, const SnmpTarget& target, snmp_callback cb, const void* cd);
    // A datagram that arrived at the session's socket from from.
    void on_datagram(const uint8_t* data, size_t len, const UdpAddress& from);
    // Re-sends and times out the requests whose deadline has passed.
    void expire();
    // Earliest deadline of an outstanding request, UINT64_MAX when none.
    uint64_t next_deadline() const { return events_.next_deadline(); }
    int outstanding() const { return events_.size(); }
    // From now on no callback runs; outstanding requests are dropped.
    void stop();
    bool stopped() const { return stop_; }

private:
    void on_community_answer(const uint8_t* data, size_t len, const UdpAddress& from);
    void on_v3_answer(const uint8_t* data, size_t len, const UdpAddress& from);
    void deliver(std::unique_ptr<SnmpEvent> ev, int reason, Pdu& pdu, const UdpAddress* from,
                 const OctetStr* engine_id);
    int send_event(std::unique_ptr<SnmpEvent> ev, bool keep_on_failure);
    friend class SnmpSendHold;
    // Hands a request's datagram to the transport (a held one's time-out starts again); a
    // refused one is taken back unless keep_on_failure.
    int transmit(const SnmpSendHold::Datagram& d, bool held, bool keep_on_failure);
    int build_v3(SnmpEvent& ev, const OctetStr& engine_id);
    // A new id that no outstanding request has (by in_use: request ids or message ids).
    int32_t free_id(bool (SnmpEventTable::*in_use)(int32_t) const);

    SnmpTransport& transport_;
    SnmpClock& clock_;
    IpAddress::Version family_;
    Snmp* owner_;
    std::function<int32_t()> next_id_;
    SnmpEventTable events_;
    std::atomic<bool> stop_{false};
};

// A notification received from from: decoded (SNMPv3 through the process's v3MP), an inform
// answered through reply, the SNMPv2 header bindings removed. False (traced) when it is not
// a notification that decodes; pdu and target are then unspecified.
bool xSnmpReceiveNotification(const uint8_t* data, size_t len, const UdpAddress& from, SnmpTransport& reply,
                              Pdu& pdu, std::unique_ptr<SnmpTarget>& target);
