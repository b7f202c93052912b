// Helpers of the session tests: a recorder of callbacks, a plain UDP socket that plays agent or
// sender, and the socket start-up of a test program.
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "snmp/snmplib.h"
#include "snmp/v3mp.h"
#include "snmp/win/snmpsession.h"

namespace sessiontest {

struct Call {
    int reason = 0;
    Pdu pdu;
    std::shared_ptr<SnmpTarget> target;
    DWORD thread = 0;
    std::chrono::steady_clock::time_point at;
};

// Keeps a copy of every callback; an optional hook runs inside the callback itself.
class Recorder {
public:
    static void Callback(int reason, Snmp* session, Pdu& pdu, SnmpTarget& target, void* cd)
    {
        Recorder* r = static_cast<Recorder*>(cd);
        Call c;
        c.reason = reason;
        c.pdu = pdu;
        c.target.reset(target.clone());
        c.thread = GetCurrentThreadId();
        c.at = std::chrono::steady_clock::now();
        if (r->hook)
            r->hook(session, c);
        std::lock_guard<std::mutex> guard(r->lock_);
        r->calls_.push_back(c);
        r->cv_.notify_all();
    }

    // Waits until n calls came or ms passed; the number of calls.
    size_t WaitFor(size_t n, int ms)
    {
        std::unique_lock<std::mutex> guard(lock_);
        cv_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return calls_.size() >= n; });
        return calls_.size();
    }
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_.size();
    }

    std::function<void(Snmp*, Call&)> hook;

private:
    std::mutex lock_;
    std::condition_variable cv_;
    std::vector<Call> calls_;
};

// A UDP socket on 127.0.0.1 or ::1 at a free port.
class RawUdp {
public:
    explicit RawUdp(bool ipv6 = false, unsigned short port = 0) : ipv6_(ipv6)
    {
        s_ = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_storage ss = Loopback(port);
        ok_ = bind(s_, (sockaddr*)&ss, ipv6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in)) == 0;
        int len = sizeof ss;
        getsockname(s_, (sockaddr*)&ss, &len);
        port_ = ntohs(ipv6 ? ((sockaddr_in6*)&ss)->sin6_port : ((sockaddr_in*)&ss)->sin_port);
    }
    ~RawUdp() { closesocket(s_); }
    RawUdp(const RawUdp&) = delete;
    RawUdp& operator=(const RawUdp&) = delete;

    bool ok() const { return ok_; }
    unsigned short port() const { return port_; }
    UdpAddress address() const
    {
        UdpAddress a(ipv6_ ? "::1" : "127.0.0.1");
        a.set_port(port_);
        return a;
    }

    bool SendTo(unsigned short port, const std::string& bytes)
    {
        sockaddr_storage ss = Loopback(port);
        return sendto(s_, bytes.data(), (int)bytes.size(), 0, (sockaddr*)&ss,
                      ipv6_ ? sizeof(sockaddr_in6) : sizeof(sockaddr_in)) == (int)bytes.size();
    }
    // One datagram and its sender's port, or "" after ms.
    std::string Receive(int ms, unsigned short* from_port = nullptr)
    {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s_, &set);
        timeval tv{ms / 1000, (ms % 1000) * 1000};
        if (select(0, &set, nullptr, nullptr, &tv) <= 0)
            return std::string();
        char buf[65536];
        sockaddr_storage ss;
        int len = sizeof ss;
        int n = recvfrom(s_, buf, sizeof buf, 0, (sockaddr*)&ss, &len);
        if (n <= 0)
            return std::string();
        if (from_port)
            *from_port = ntohs(ipv6_ ? ((sockaddr_in6*)&ss)->sin6_port : ((sockaddr_in*)&ss)->sin_port);
        return std::string(buf, (size_t)n);
    }

private:
    sockaddr_storage Loopback(unsigned short port) const
    {
        sockaddr_storage ss;
        memset(&ss, 0, sizeof ss);
        if (ipv6_) {
            sockaddr_in6* a = (sockaddr_in6*)&ss;
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            a->sin6_port = htons(port);
        } else {
            sockaddr_in* a = (sockaddr_in*)&ss;
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a->sin_port = htons(port);
        }
        return ss;
    }
    bool ipv6_;
    bool ok_ = false;
    SOCKET s_;
    unsigned short port_ = 0;
};

// Socket start-up for the whole test program, and the program's target defaults: 2 s, one send.
struct SocketsUp {
    SocketsUp()
    {
        Snmp::socket_startup();
        SnmpTarget::set_default_timeout(200);
        SnmpTarget::set_default_retries(0);
    }
    ~SocketsUp() { Snmp::socket_cleanup(); }
};

inline UdpAddress Loopback(int port, bool ipv6 = false)
{
    UdpAddress a(ipv6 ? "::1" : "127.0.0.1");
    a.set_port((uint16_t)port);
    return a;
}

// A session with its receive thread running (100 ms rounds, as in the program).
inline std::unique_ptr<Snmp> StartSession(bool ipv6 = false)
{
    int status = -1;
    std::unique_ptr<Snmp> s(new Snmp(status, 0, ipv6));
    if (status != SNMP_CLASS_SUCCESS || s->start_poll_thread(100) != SNMP_CLASS_SUCCESS)
        return nullptr;
    return s;
}

inline Pdu PduOf(std::initializer_list<const char*> oids)
{
    Pdu pdu;
    for (const char* o : oids)
        pdu += Vb(Oid(o));
    return pdu;
}

}  // namespace sessiontest
