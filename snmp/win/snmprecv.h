// Receiving of the session sockets: one blocking read, and the reader of the notification socket,
// a thread that only takes datagrams off the socket into a bounded queue, so that a burst is
// absorbed while notifications are decoded and delivered on another thread, which takes every
// queued datagram, in arrival order, in one call.
#pragma once
#include <winsock2.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "snmp/address.h"

struct SnmpDatagram {
    std::string bytes;
    UdpAddress from;
};

// The library's address of a socket address (IPv4, or IPv6 with its scope); empty for others.
UdpAddress xSnmpFromSockaddr(const sockaddr_storage& ss);

// Largest datagram taken in.
#define SNMP_MAX_DATAGRAM 65536

// One recvfrom on a blocking socket into buf (SNMP_MAX_DATAGRAM bytes) and d: 1 for a datagram,
// 0 for none (time-out, ICMP reset, an oversized datagram, traced), -1 for a failure (traced).
int xSnmpReadDatagram(SOCKET sock, char* buf, SnmpDatagram& d);

class SnmpReceiver {
public:
    // max_queued datagrams, max_bytes bytes held at most; at a bound the thread stops reading,
    // so that further datagrams wait in the socket's own buffer instead of being dropped here.
    explicit SnmpReceiver(size_t max_queued = 65536, size_t max_bytes = 16 << 20)
        : max_queued_(max_queued ? max_queued : 1), max_bytes_(max_bytes ? max_bytes : 1)
    {
    }
    ~SnmpReceiver() { stop(); }
    SnmpReceiver(const SnmpReceiver&) = delete;
    SnmpReceiver& operator=(const SnmpReceiver&) = delete;

    // Starts the thread on a bound blocking socket, which stays the caller's and must stay open
    // until stop() returned. False when the thread could not start.
    bool start(SOCKET sock);
    // Ends the thread; queued datagrams are dropped. signal_stop() tells the thread, wakes a
    // waiting take() and sends the socket a byte of its own, with which the thread leaves
    // recvfrom; join() waits for it.
    void signal_stop();
    void join();
    void stop()
    {
        signal_stop();
        join();
    }

    // Waits up to timeout_ms for at least one datagram, then moves every queued one to
    // out[0..n) in arrival order and returns n (0 on time-out or once stopped). The strings in
    // out keep their storage for the next rounds.
    size_t take(std::vector<SnmpDatagram>& out, uint32_t timeout_ms);
    // Wakes a waiting take() at once (it returns 0 when nothing is queued).
    void wake();
    // Datagrams queued now.
    size_t queued() const;

private:
    void run();

    const size_t max_queued_;
    const size_t max_bytes_;
    SOCKET sock_ = INVALID_SOCKET;
    std::thread thread_;
    mutable std::mutex lock_;
    std::condition_variable arrived_;    // to take()
    std::condition_variable room_;       // to the thread, at the bound
    std::vector<SnmpDatagram> queue_;    // slots [0, count_) hold datagrams
    size_t count_ = 0;
    size_t bytes_ = 0;                   // of the queued datagrams
    bool stop_ = false;
    bool woken_ = false;
    bool taker_waits_ = false;           // in take(), for arrived_
    bool reader_waits_ = false;          // at a bound, for room_
};
