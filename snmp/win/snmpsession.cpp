// SNMP session: the request socket, the notification socket, the receive thread and the
// processing of answers, reports, time-outs and notifications.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>
#include <windows.h>

#include "snmp/win/snmpsession.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "snmp/snmpmsg.h"
#include "snmp/snmptrace.h"
#include "snmp/sessioncore.h"
#include "snmp/win/snmprecv.h"

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

namespace {

const int kReceiveBuffer = 4 << 20;

// Longest wait of a session thread that has nothing to expire: its stop comes with a poke,
// a request sent while it waits with one too. The bound only covers a lost poke.
const DWORD kIdleWaitMs = 10000;

// After its last outstanding request a receive thread waits this long in poll rounds before it
// waits without a deadline: a walk's next request, which follows within a millisecond, then
// needs no poke.
const uint64_t kLingerMs = 200;

// The notification thread's pause after a batch, while the next datagrams gather.
const DWORD kGatherMs = 1;

// The one byte a poke sends.
const char kPoke[] = "w";

uint64_t gNowMs()
{
    return (uint64_t)std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool gToSockaddr(const UdpAddress& a, sockaddr_storage& ss, int& len)
{
    memset(&ss, 0, sizeof ss);
    if (a.get_ip_version() == IpAddress::version_ipv4) {
        sockaddr_in* s4 = (sockaddr_in*)&ss;
        s4->sin_family = AF_INET;
        memcpy(&s4->sin_addr, a.data(), 4);
        s4->sin_port = htons(a.get_port());
        len = sizeof *s4;
        return true;
    }
    if (a.get_ip_version() == IpAddress::version_ipv6) {
        sockaddr_in6* s6 = (sockaddr_in6*)&ss;
        s6->sin6_family = AF_INET6;
        memcpy(&s6->sin6_addr, a.data(), 16);
        s6->sin6_port = htons(a.get_port());
        s6->sin6_scope_id = a.get_scope();
        len = sizeof *s6;
        return true;
    }
    return false;
}

// A blocking UDP socket bound to the wildcard address (or 127.0.0.1 for loopback) of the
// family at port. IPv6 sockets take no IPv4 traffic; exclusive keeps others off the port.
SOCKET gOpenUdp(bool ipv6, unsigned short port, bool exclusive, bool loopback, int& status)
{
    SOCKET s = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        xSnmpTrace("Snmp: socket failed: %d", WSAGetLastError());
        status = SNMP_CLASS_TL_FAILED;
        return INVALID_SOCKET;
    }
    int on = 1;
    if (ipv6 && setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, (const char*)&on, sizeof on) != 0) {
        xSnmpTrace("Snmp: IPV6_V6ONLY failed: %d", WSAGetLastError());
        closesocket(s);
        status = SNMP_CLASS_TL_FAILED;
        return INVALID_SOCKET;
    }
    if (exclusive)
        setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, (const char*)&on, sizeof on);
    sockaddr_storage ss;
    memset(&ss, 0, sizeof ss);
    int len;
    if (ipv6) {
        sockaddr_in6* s6 = (sockaddr_in6*)&ss;
        s6->sin6_family = AF_INET6;
        s6->sin6_addr = in6addr_any;
        s6->sin6_port = htons(port);
        len = sizeof *s6;
    } else {
        sockaddr_in* s4 = (sockaddr_in*)&ss;
        s4->sin_family = AF_INET;
        s4->sin_addr.s_addr = htonl(loopback ? INADDR_LOOPBACK : INADDR_ANY);
        s4->sin_port = htons(port);
        len = sizeof *s4;
    }
    if (bind(s, (sockaddr*)&ss, len) != 0) {
        int err = WSAGetLastError();
        xSnmpTrace("Snmp: bind to port %u failed: %d", port, err);
        closesocket(s);
        status = (err == WSAEADDRINUSE || err == WSAEACCES) ? SNMP_CLASS_TL_IN_USE : SNMP_CLASS_TL_FAILED;
        return INVALID_SOCKET;
    }
    // Windows reports an ICMP port-unreachable as WSAECONNRESET on the next recvfrom
    BOOL off = FALSE;
    DWORD got = 0;
    WSAIoctl(s, SIO_UDP_CONNRESET, &off, sizeof off, nullptr, 0, &got, nullptr, nullptr);
    int size = kReceiveBuffer;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, (const char*)&size, sizeof size);
    status = SNMP_CLASS_SUCCESS;
    return s;
}

// sendto; a full send buffer is waited out for up to a second.
bool gSendTo(SOCKET s, const std::string& bytes, const UdpAddress& to)
{
    sockaddr_storage ss;
    int len = 0;
    if (!gToSockaddr(to, ss, len))
        return false;
    for (int round = 0; round < 10; round++) {
        if (sendto(s, bytes.data(), (int)bytes.size(), 0, (const sockaddr*)&ss, len) != SOCKET_ERROR)
            return true;
        int err = WSAGetLastError();
        if (err != WSAEWOULDBLOCK && err != WSAENOBUFS) {
            xSnmpTrace("Snmp: sendto %s failed: %d", to.get_printable().c_str(), err);
            return false;
        }
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(s, &writable);
        timeval tv{0, 100000};
        select(0, nullptr, &writable, nullptr, &tv);
    }
    xSnmpTrace("Snmp: sendto %s: send buffer stays full", to.get_printable().c_str());
    return false;
}

unsigned short gLocalPort(SOCKET s)
{
    sockaddr_storage ss;
    int len = sizeof ss;
    if (getsockname(s, (sockaddr*)&ss, &len) != 0)
        return 0;
    return xSnmpFromSockaddr(ss).get_port();
}

// Sends one byte to port on the loopback address of the family, so that a thread blocked in
// recvfrom on that port returns at once.
void gPoke(SOCKET from, bool ipv6, unsigned short port)
{
    IpAddress ip = ipv6 ? IpAddress("::1") : IpAddress("127.0.0.1");
    gSendTo(from, kPoke, UdpAddress(ip, port));
}

// Body of a session thread: no exception leaves it, each one is traced.
template <class Body>
void gThreadBody(const char* name, Body body)
{
    try {
        body();
    } catch (const std::exception& e) {
        xSnmpTrace("Snmp: Exception in the %s thread: %s", name, e.what());
    } catch (...) {
        xSnmpTrace("Snmp: Exception in the %s thread", name);
    }
}

// The session core's datagrams go out through the socket that sock refers to; a request sent
// wakes the session's receive thread when it waits without a deadline.
class WinsockTransport : public SnmpTransport {
public:
    explicit WinsockTransport(const SOCKET& sock, Snmp::State* session = nullptr) : sock_(sock), session_(session) {}
    bool send_to(const std::string& bytes, const UdpAddress& to) override { return gSendTo(sock_, bytes, to); }
    void request_sent() override;

private:
    const SOCKET& sock_;
    Snmp::State* session_;
};

class SteadyClock : public SnmpClock {
public:
    uint64_t now_ms() override { return gNowMs(); }
};

// The notification socket, its reader and its thread; the thread holds a reference, so a loop
// stopped from its own callback lives until the thread ends.
struct NotifyLoop {
    SOCKET sock = INVALID_SOCKET;
    unsigned short port = 0;
    SnmpReceiver receiver;
    std::thread thread;
    std::atomic<bool> stop{false};
    ~NotifyLoop()
    {
        receiver.signal_stop();
        if (sock != INVALID_SOCKET)
            closesocket(sock);
        receiver.join();
    }
};

}  // namespace

struct Snmp::State {
    explicit State(bool v6)
        : ipv6(v6), transport(sock, this), core(transport, clock, v6 ? IpAddress::version_ipv6 : IpAddress::version_ipv4,
                                          nullptr)
    {
    }
    Snmp* owner = nullptr;
    bool ipv6 = false;
    SOCKET sock = INVALID_SOCKET;
    unsigned short local_port = 0;
    WinsockTransport transport;
    SteadyClock clock;
    SnmpSessionCore core;

    // Held while the notification loop is replaced; never while a callback runs.
    std::mutex notify_lock;
    std::shared_ptr<NotifyLoop> notify;

    std::mutex lock;                       // the fields below
    int listen_port = 162;
    snmp_callback notify_callback = nullptr;
    void* notify_cd = nullptr;

    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<int> poll_ms{100};
    std::atomic<bool> idle{false};         // the receive thread waits without a deadline
    bool orphaned = false;                 // deleted from its own thread: the thread frees it

    void wake_up();
    void run();
    void notify_run(NotifyLoop& loop);
    void on_notification(const SnmpDatagram& d, SOCKET reply);
    void close_sockets();
    void stop_notify();
    int replace_notify(bool open, unsigned short port);
};

void WinsockTransport::request_sent()
{
    // the receive thread learns of this request's deadline
    if (session_ && session_->idle.exchange(false))
        session_->wake_up();
}

void Snmp::State::wake_up()
{
    if (sock != INVALID_SOCKET)
        gPoke(sock, ipv6, local_port);
}

void Snmp::State::close_sockets()
{
    if (sock != INVALID_SOCKET)
        closesocket(sock);
    sock = INVALID_SOCKET;
}

// Stops and joins the notification thread (detaches it when called from that thread); the
// socket closes when the thread has let go of the loop.
void Snmp::State::stop_notify()
{
    std::shared_ptr<NotifyLoop> loop;
    {
        std::lock_guard<std::mutex> guard(notify_lock);
        loop.swap(notify);
    }
    if (!loop)
        return;
    loop->stop = true;
    loop->receiver.signal_stop();
    if (!loop->thread.joinable())
        return;
    // the poke takes the reader out of recvfrom
    if (sock != INVALID_SOCKET)
        gPoke(sock, ipv6, loop->port);
    if (loop->thread.get_id() == std::this_thread::get_id()) {
        loop->thread.detach();
        return;
    }
    loop->thread.join();
}

// Stops the notification thread and, with open, binds a new socket at port and starts its thread.
int Snmp::State::replace_notify(bool open, unsigned short port)
{
    stop_notify();
    if (!open)
        return SNMP_CLASS_SUCCESS;
    int status = SNMP_CLASS_SUCCESS;
    std::shared_ptr<NotifyLoop> loop = std::make_shared<NotifyLoop>();
    loop->sock = gOpenUdp(ipv6, port, true, false, status);
    if (status != SNMP_CLASS_SUCCESS)
        return status;
    loop->port = gLocalPort(loop->sock);
    if (!loop->receiver.start(loop->sock))
        return SNMP_CLASS_RESOURCE_UNAVAIL;
    try {
        State* self = this;
        loop->thread = std::thread([self, loop] { gThreadBody("notification", [&] { self->notify_run(*loop); }); });
    } catch (...) {
        xSnmpTrace("Snmp: Notification thread not started");
        return SNMP_CLASS_RESOURCE_UNAVAIL;
    }
    std::lock_guard<std::mutex> guard(notify_lock);
    notify = loop;
    return SNMP_CLASS_SUCCESS;
}

// ---- requests -----------------------------------------------------------------------------

int Snmp::send_request(int type, Pdu& pdu, const SnmpTarget& target, snmp_callback cb, const void* cd)
{
    if (!s_ || s_->sock == INVALID_SOCKET) {
        pdu.set_request_id(0);
        return SNMP_CLASS_RESOURCE_UNAVAIL;
    }
    return s_->core.send_request(type, pdu, target, cb, cd);
}

int Snmp::get(Pdu& pdu, const SnmpTarget& target, snmp_callback cb, const void* cd)
{
    return send_request(SNMP_PDU_GET, pdu, target, cb, cd);
}

int Snmp::get_next(Pdu& pdu, const SnmpTarget& target, snmp_callback cb, const void* cd)
{
    return send_request(SNMP_PDU_GETNEXT, pdu, target, cb, cd);
}

int Snmp::set(Pdu& pdu, const SnmpTarget& target, snmp_callback cb, const void* cd)
{
    return send_request(SNMP_PDU_SET, pdu, target, cb, cd);
}

// ---- notifications ------------------------------------------------------------------------

void Snmp::State::on_notification(const SnmpDatagram& d, SOCKET reply)
{
    snmp_callback cb;
    void* cd;
    {
        std::lock_guard<std::mutex> guard(lock);
        cb = notify_callback;
        cd = notify_cd;
    }
    WinsockTransport answer(reply);
    Pdu pdu;
    std::unique_ptr<SnmpTarget> target;
    if (!xSnmpReceiveNotification((const uint8_t*)d.bytes.data(), d.bytes.size(), d.from, answer, pdu, target))
        return;
    if (cb && !stop)
        cb(SNMP_CLASS_NOTIFICATION, owner, pdu, *target, cd);
}

// ---- receive thread -----------------------------------------------------------------------

// Blocks in recvfrom up to the poll time-out or the next request deadline, whichever is
// sooner, and without outstanding requests until a datagram or a poke comes (a request sent
// meanwhile pokes); SO_RCVTIMEO is set only when that value changes. Answers are read here
// without a reader thread: a hand-over between threads costs each answer a wake-up, and what
// arrives at once is bounded by the session's own requests, which the socket's buffer holds.
void Snmp::State::run()
{
    std::vector<char> buffer(SNMP_MAX_DATAGRAM);
    SnmpDatagram d;
    DWORD timeout = 0;
    uint64_t busy_ms = 0;  // when a request was last outstanding
    while (!stop) {
        uint64_t wait_ms = (uint64_t)poll_ms.load();
        uint64_t now = gNowMs();
        // idle first, so that a request sent after the look at the deadlines pokes
        idle = now - busy_ms >= kLingerMs;
        uint64_t due = core.next_deadline();
        if (due != UINT64_MAX) {
            idle = false;
            busy_ms = now;
            if (due <= now) {
                core.expire();
                continue;
            }
            wait_ms = std::min(wait_ms, due - now);
        } else if (idle) {
            wait_ms = kIdleWaitMs;
        }
        DWORD ms = wait_ms ? (DWORD)wait_ms : 1;   // 0 would wait for ever
        if (ms != timeout && setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, (const char*)&ms, sizeof ms) == 0)
            timeout = ms;
        int r = xSnmpReadDatagram(sock, buffer.data(), d);
        idle = false;
        if (stop)
            break;
        bool poke = r > 0 && d.bytes == kPoke && d.from.get_port() == local_port;
        if (r > 0 && !poke)
            core.on_datagram((const uint8_t*)d.bytes.data(), d.bytes.size(), d.from);
        else if (r < 0)
            Sleep(10);
        if (!stop)
            core.expire();
    }
}

void Snmp::State::notify_run(NotifyLoop& loop)
{
    std::vector<SnmpDatagram> batch;
    while (!loop.stop) {
        // a stop wakes the wait
        size_t n = loop.receiver.take(batch, kIdleWaitMs);
        for (size_t i = 0; i < n && !loop.stop; i++)
            on_notification(batch[i], loop.sock);
        // while datagrams come, the next ones gather for a moment: a taker that waited for
        // each would cost the reader a signal per datagram, a system call that under Wine
        // halves the rate at which it takes them off the socket
        if (n)
            Sleep(kGatherMs);
    }
    loop.receiver.stop();
}

// ---- session ------------------------------------------------------------------------------

void Snmp::socket_startup()
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
}

void Snmp::socket_cleanup()
{
    WSACleanup();
}

const char* Snmp::error_msg(int status)
{
    switch (status) {
    case SNMP_CLASS_TL_FAILED: return "Socket could not be made";
    case SNMP_CLASS_TL_IN_USE: return "Local port in use";
    default: return xSnmpStatusText(status);
    }
}

Snmp::Snmp(int& status, unsigned short port, bool bind_ipv6) : s_(new State(bind_ipv6))
{
    socket_startup();
    s_->owner = this;
    s_->core.set_owner(this);
    s_->sock = gOpenUdp(bind_ipv6, port, false, false, status);
    if (status != SNMP_CLASS_SUCCESS)
        return;
    s_->local_port = gLocalPort(s_->sock);
}

Snmp::~Snmp()
{
    State* s = s_;
    s_ = nullptr;
    s->stop = true;
    s->core.stop();
    s->stop_notify();
    if (s->thread.joinable()) {
        s->wake_up();
        if (s->thread.get_id() == std::this_thread::get_id()) {
            xSnmpTrace("Snmp: Session deleted on its own receive thread");
            s->orphaned = true;
            s->owner = nullptr;
            s->core.set_owner(nullptr);
            s->thread.detach();
            return;
        }
        s->thread.join();
    }
    s->close_sockets();
    delete s;
    socket_cleanup();
}

int Snmp::start_poll_thread(int timeout_ms)
{
    if (!s_ || s_->sock == INVALID_SOCKET)
        return SNMP_CLASS_RESOURCE_UNAVAIL;
    s_->poll_ms = timeout_ms > 0 ? timeout_ms : 100;
    std::lock_guard<std::mutex> guard(s_->lock);
    if (s_->thread.joinable())
        return SNMP_CLASS_SUCCESS;
    try {
        State* s = s_;
        s_->thread = std::thread([s] {
            gThreadBody("receive", [s] { s->run(); });
            if (s->orphaned) {
                s->close_sockets();
                delete s;
                Snmp::socket_cleanup();
            }
        });
    } catch (...) {
        xSnmpTrace("Snmp: Receive thread not started");
        return SNMP_CLASS_RESOURCE_UNAVAIL;
    }
    return SNMP_CLASS_SUCCESS;
}

int Snmp::notify_set_listen_port(int port)
{
    if (!s_ || port < 0 || port > 65535)
        return SNMP_CLASS_INVALID;
    std::lock_guard<std::mutex> guard(s_->lock);
    s_->listen_port = port;
    return SNMP_CLASS_SUCCESS;
}

int Snmp::get_notify_listen_port() const
{
    if (!s_)
        return 0;
    std::lock_guard<std::mutex> guard(s_->lock);
    return s_->listen_port;
}

int Snmp::notify_register(const OidCollection& ids, const TargetCollection& targets, snmp_callback cb, const void* cd)
{
    if (!s_ || s_->sock == INVALID_SOCKET)
        return SNMP_CLASS_RESOURCE_UNAVAIL;
    if (ids.size() || targets.size()) {
        xSnmpTrace("Snmp: Notification filters are not supported");
        return SNMP_CLASS_INVALID;
    }
    int port;
    {
        std::lock_guard<std::mutex> guard(s_->lock);
        port = s_->listen_port;
        s_->notify_callback = cb;
        s_->notify_cd = const_cast<void*>(cd);
    }
    // the old socket goes first, so that the same port can be bound again
    return s_->replace_notify(true, (unsigned short)port);
}

int Snmp::notify_unregister()
{
    if (!s_)
        return SNMP_CLASS_RESOURCE_UNAVAIL;
    return s_->replace_notify(false, 0);
}

unsigned short Snmp::get_local_port() const
{
    return s_ ? s_->local_port : 0;
}

bool Snmp::is_ipv6() const
{
    return s_ && s_->ipv6;
}

int Snmp::get_outstanding_count() const
{
    return s_ ? s_->core.outstanding() : 0;
}
