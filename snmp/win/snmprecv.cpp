// Datagram receiver of a session socket: the reading thread and the hand-over of batches.
#include "snmp/win/snmprecv.h"

#include <ws2tcpip.h>

#include <chrono>

#include "snmp/snmptrace.h"

namespace {

// The thread looks at its stop flag at least this often; a stop pokes it out of recvfrom
// at once, the bound only covers a lost poke.
const DWORD kReadTimeoutMs = 10000;

// One byte from the socket to its own port on the loopback address of its family, so that a
// thread blocked in recvfrom on it returns.
void PokeSelf(SOCKET sock)
{
    sockaddr_storage ss;
    int len = sizeof ss;
    if (getsockname(sock, (sockaddr*)&ss, &len) != 0)
        return;
    if (ss.ss_family == AF_INET)
        ((sockaddr_in*)&ss)->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    else if (ss.ss_family == AF_INET6)
        ((sockaddr_in6*)&ss)->sin6_addr = in6addr_loopback;
    else
        return;
    sendto(sock, "w", 1, 0, (const sockaddr*)&ss, len);
}

}  // namespace

UdpAddress xSnmpFromSockaddr(const sockaddr_storage& ss)
{
    if (ss.ss_family == AF_INET) {
        const sockaddr_in* s4 = (const sockaddr_in*)&ss;
        return UdpAddress(IpAddress((const unsigned char*)&s4->sin_addr, 4), ntohs(s4->sin_port));
    }
    if (ss.ss_family == AF_INET6) {
        const sockaddr_in6* s6 = (const sockaddr_in6*)&ss;
        IpAddress ip((const unsigned char*)&s6->sin6_addr, 16);
        ip.set_scope(s6->sin6_scope_id);
        return UdpAddress(ip, ntohs(s6->sin6_port));
    }
    return UdpAddress();
}

int xSnmpReadDatagram(SOCKET sock, char* buf, SnmpDatagram& d)
{
    sockaddr_storage ss;
    int len = sizeof ss;
    int n = recvfrom(sock, buf, SNMP_MAX_DATAGRAM, 0, (sockaddr*)&ss, &len);
    if (n == SOCKET_ERROR) {
        int err = WSAGetLastError();
        if (err == WSAETIMEDOUT || err == WSAEWOULDBLOCK || err == WSAECONNRESET || err == WSAENETRESET)
            return 0;
        if (err == WSAEMSGSIZE) {
            xSnmpTrace("Snmp: Dropped a datagram larger than %d bytes", SNMP_MAX_DATAGRAM);
            return 0;
        }
        xSnmpTrace("Snmp: recvfrom failed: %d", err);
        return -1;
    }
    if (d.bytes.capacity() > 4 * (size_t)n + 4096)
        std::string().swap(d.bytes);   // keep no large block for a small datagram
    d.bytes.assign(buf, (size_t)n);
    d.from = xSnmpFromSockaddr(ss);
    return 1;
}

bool SnmpReceiver::start(SOCKET sock)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (thread_.joinable())
        return true;
    sock_ = sock;
    stop_ = false;
    DWORD ms = kReadTimeoutMs;
    setsockopt(sock_, SOL_SOCKET, SO_RCVTIMEO, (const char*)&ms, sizeof ms);
    try {
        thread_ = std::thread([this] { run(); });
    } catch (...) {
        xSnmpTrace("Snmp: Receive thread not started");
        return false;
    }
    return true;
}

void SnmpReceiver::signal_stop()
{
    bool running;
    {
        std::lock_guard<std::mutex> guard(lock_);
        running = !stop_ && thread_.joinable();
        stop_ = true;
        count_ = 0;
        bytes_ = 0;
    }
    arrived_.notify_all();
    room_.notify_all();
    if (running)
        PokeSelf(sock_);
}

void SnmpReceiver::join()
{
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void SnmpReceiver::wake()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        woken_ = true;
    }
    arrived_.notify_all();
}

size_t SnmpReceiver::queued() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return count_;
}

size_t SnmpReceiver::take(std::vector<SnmpDatagram>& out, uint32_t timeout_ms)
{
    std::unique_lock<std::mutex> guard(lock_);
    if (!count_ && !stop_ && !woken_) {
        taker_waits_ = true;
        arrived_.wait_for(guard, std::chrono::milliseconds(timeout_ms), [this] { return count_ || stop_ || woken_; });
        taker_waits_ = false;
    }
    woken_ = false;
    if (stop_ || !count_)
        return 0;
    size_t n = count_;
    queue_.swap(out);   // the old slots come back with their storage
    count_ = 0;
    bytes_ = 0;
    bool reader_waits = reader_waits_;
    guard.unlock();
    if (reader_waits)
        room_.notify_one();
    return n;
}

void SnmpReceiver::run()
{
    std::vector<char> buffer(SNMP_MAX_DATAGRAM);
    SnmpDatagram d;
    for (;;) {
        int r = xSnmpReadDatagram(sock_, buffer.data(), d);
        std::unique_lock<std::mutex> guard(lock_);
        if (stop_)
            return;
        if (r <= 0) {
            guard.unlock();
            if (r < 0)
                Sleep(10);
            continue;
        }
        // at the bound the rest waits in the socket's buffer
        if (count_ >= max_queued_ || bytes_ >= max_bytes_) {
            reader_waits_ = true;
            room_.wait(guard, [this] { return stop_ || (count_ < max_queued_ && bytes_ < max_bytes_); });
            reader_waits_ = false;
            if (stop_)
                return;
        }
        if (queue_.size() == count_)
            queue_.emplace_back();
        SnmpDatagram& slot = queue_[count_++];
        slot.bytes.swap(d.bytes);   // the slot's old storage goes to the next read
        slot.from = d.from;
        bytes_ += slot.bytes.size();
        // a signal costs a system call: only a waiting taker gets one, and only once
        bool taker_waits = taker_waits_;
        taker_waits_ = false;
        guard.unlock();
        if (taker_waits)
            arrived_.notify_one();
    }
}
