// SNMP session of the library: one UDP socket on a free local port (IPv4 or IPv6), asynchronous
// Get, GetNext and Set with callbacks, hidden SNMPv3 engine discovery, time-outs, and the
// notification socket. The session's receive thread runs the request callbacks, a second thread
// (while a notification socket is open) the notification callbacks; the notification socket has
// a reader thread of its own that only queues the datagrams, so that a burst of traps is
// absorbed while the callbacks run. SNMPv3 uses the process's v3MP, which must outlive the sessions.
#pragma once
#include <cstdint>

#include "snmp/pdu.h"
#include "snmp/snmperrors.h"
#include "snmp/sessioncore.h"
#include "snmp/snmpcallback.h"
#include "snmp/target.h"


class Snmp {
public:
    // Binds a UDP socket on port (0: any free port) of 0.0.0.0, or of :: with IPV6_V6ONLY.
    // status: SNMP_CLASS_SUCCESS, or a negative code (error_msg gives its text).
    Snmp(int& status, unsigned short port = 0, bool bind_ipv6 = false);
    // Stops and joins the receive thread, closes the sockets and drops outstanding requests
    // without callbacks. Must not run on the session's own receive thread.
    ~Snmp();
    Snmp(const Snmp&) = delete;
    Snmp& operator=(const Snmp&) = delete;

    // WSAStartup and WSACleanup; calls are counted.
    static void socket_startup();
    static void socket_cleanup();
    // Text of a status or reason code; never null.
    static const char* error_msg(int status);

    // Starts the receive thread, which waits in recvfrom up to timeout_ms per round, expires
    // requests and runs callbacks. 0 on success (also when it runs already), non-zero otherwise.
    int start_poll_thread(int timeout_ms);

    // Asynchronous requests. Each gives pdu a new request id before returning and copies pdu and
    // target. Returns 0 when the message went to the socket (or to engine discovery), otherwise a
    // non-zero code (for example 1404 when no user is known for the engine) and no callback runs.
    // The callback runs exactly once per accepted request: with the response or report, or with
    // SNMP_CLASS_TIMEOUT and the request PDU (error status SNMP_CLASS_TIMEOUT) after the target's
    // time-out x (retries + 1).
    int get(Pdu& pdu, const SnmpTarget& target, snmp_callback cb, const void* cd);
    int get_next(Pdu& pdu, const SnmpTarget& target, snmp_callback cb, const void* cd);
    int set(Pdu& pdu, const SnmpTarget& target, snmp_callback cb, const void* cd);

    // Port for the next notify_register. 0 on success.
    int notify_set_listen_port(int port);
    int get_notify_listen_port() const;
    // Binds (or re-binds) the notification socket on the listen port of the session's address
    // family and delivers every notification to cb (reason SNMP_CLASS_NOTIFICATION). Only empty
    // collections are supported. 0 on success; non-zero when the port cannot be bound.
    int notify_register(const OidCollection& ids, const TargetCollection& targets, snmp_callback cb,
                        const void* cd = 0);
    // Closes the notification socket. 0 on success (also when none was open).
    int notify_unregister();

    // The session's local port; whether it is the IPv6 session.
    unsigned short get_local_port() const;
    bool is_ipv6() const;
    // Requests that wait for an answer or time-out.
    int get_outstanding_count() const;

    struct State;

private:
    int send_request(int type, Pdu& pdu, const SnmpTarget& target, snmp_callback cb, const void* cd);
    State* s_;
};
