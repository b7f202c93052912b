// Receive designs under Wine: how many datagrams per second one socket takes in with one blocking
// recvfrom thread, select and a non-blocking drain, several threads blocking on the socket, and
// overlapped WSARecvFrom on an I/O completion port dequeued with GetQueuedCompletionStatusEx.
// A native sender (tests/support/peers/trap_sender.py) floods each for a few seconds; the designs
// take turns, three rounds. Arguments: [rate (40000)] [seconds (3)].
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/unixhost.h"
#include "tests/snmp/snmptest.h"

#ifndef SKY_SOURCE_ROOT
#define SKY_SOURCE_ROOT "."   // the build gives the source folder
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct Design {
    const char* name;
    int kind;      // 0 blocking, 1 drain, 2 IOCP
    int count;     // threads, or outstanding receives
};

// The first entry must stay the single blocking thread: main divides each median by that of
// rates[0].
const Design kDesigns[] = {
    {"one blocking recvfrom thread", 0, 1}, {"select, then non-blocking drain", 1, 1},
    {"4 threads blocking on the socket", 0, 4}, {"IOCP, 1 outstanding receive", 2, 1},
    {"IOCP, 16 outstanding receives", 2, 16}, {"IOCP, 64 outstanding receives", 2, 64},
};

// One outstanding receive and its storage. The system writes into these fields while the receive
// is pending, so the object must not move or go away until then. ov must stay the first member,
// because the completion loop casts the OVERLAPPED pointer straight back to Receive*.
struct Receive {
    OVERLAPPED ov;
    WSABUF buf;
    char bytes[2048];
    sockaddr_storage from;
    int from_len;
    DWORD flags;
};

// Arms r for one datagram. True covers both a receive that finished at once and one left pending;
// either way its completion arrives at the port, so callers need not tell them apart.
bool Post(SOCKET s, Receive* r)
{
    memset(&r->ov, 0, sizeof r->ov);
    r->buf.buf = r->bytes;
    r->buf.len = sizeof r->bytes;
    // WSARecvFrom overwrites the length and the flags, so both are set again for each reuse.
    r->from_len = sizeof r->from;
    r->flags = 0;
    DWORD n = 0;
    return WSARecvFrom(s, &r->buf, 1, &n, &r->flags, (sockaddr*)&r->from, &r->from_len, &r->ov, nullptr) == 0 ||
           WSAGetLastError() == WSA_IO_PENDING;
}

// Datagrams per second that the design took in while the sender ran; 0 when it could not run.
double Run(const Design& d, int rate, double seconds, const std::string& datagram)
{
    SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_OVERLAPPED);
    // 4 << 20 is 4,194,304 bytes, asked for alike in each design so that bursts are queued under
    // equal terms.
    int size = 4 << 20;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, (const char*)&size, sizeof size);
    // A blocked recvfrom returns after 100 ms without traffic, so its thread gets to look at stop.
    DWORD ms = 100;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&ms, sizeof ms);
    // The port stays 0, so bind picks a free one and getsockname reads it back for the sender's
    // command line.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof a;
    if (bind(s, (sockaddr*)&a, sizeof a) != 0 || getsockname(s, (sockaddr*)&a, &len) != 0)
        return 0;
    std::atomic<long> count{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    HANDLE port = nullptr;
    std::vector<Receive> receives;
    if (d.kind == 2) {
        port = CreateIoCompletionPort((HANDLE)s, nullptr, 1, 1);
        // Sized once, before the first Post: a later resize could move receives whose addresses
        // the system holds.
        receives.resize((size_t)d.count);
        for (Receive& r : receives)
            Post(s, &r);
    }
    // Only the blocking kind turns count into threads. "IOCP, 64 outstanding receives" has 64
    // buffers but one thread.
    for (int t = 0; t < (d.kind == 0 ? d.count : 1); t++) {
        threads.emplace_back([&] {
            char buf[2048];
            if (d.kind == 0) {
                while (!stop)
                    if (recvfrom(s, buf, sizeof buf, 0, nullptr, nullptr) > 0)
                        count++;
            } else if (d.kind == 1) {
                // Non-blocking mode makes the inner recvfrom loop fail once the queue is empty,
                // which leads back to select and the stop check.
                u_long on = 1;
                ioctlsocket(s, FIONBIO, &on);
                while (!stop) {
                    // select overwrites the set, so it is built anew on each pass.
                    fd_set r;
                    FD_ZERO(&r);
                    FD_SET(s, &r);
                    timeval tv{0, 100000};
                    if (select(0, &r, nullptr, nullptr, &tv) <= 0)
                        continue;
                    while (recvfrom(s, buf, sizeof buf, 0, nullptr, nullptr) > 0)
                        count++;
                }
            } else {
                // Room for as many entries as there are receives, so one call can dequeue them
                // all.
                std::vector<OVERLAPPED_ENTRY> done(receives.size());
                while (!stop) {
                    ULONG n = 0;
                    if (!GetQueuedCompletionStatusEx(port, done.data(), (ULONG)done.size(), &n, 100, FALSE))
                        continue;
                    for (ULONG i = 0; i < n; i++) {
                        // A completion without bytes is not counted, but its receive is posted
                        // again all the same, which keeps the number outstanding.
                        if (done[i].dwNumberOfBytesTransferred > 0)
                            count++;
                        Post(s, (Receive*)done[i].lpOverlapped);
                    }
                }
            }
        });
    }
    std::string out;
    std::string cmd = "python3 " + skytest::ShellQuote(SKY_SOURCE_ROOT "/tests/support/peers/trap_sender.py") +
                      " 127.0.0.1 " + std::to_string(ntohs(a.sin_port)) + " " + std::to_string(rate) + " " +
                      std::to_string(seconds) + " " + snmptest::ToHex(datagram);
    long sent = 0;
    double sent_rate = 0;
    // The sender has its run time plus a minute, 63,000 ms for 3 seconds. Its report must yield
    // both the count and the rate; otherwise sent is 0, the wait below is skipped and Run returns
    // 0.
    if (skytest::HostShell(cmd, (int)(seconds * 1000) + 60000, &out) != 0 ||
        sscanf(out.c_str(), "sent %ld seconds %*f rate %lf", &sent, &sent_rate) != 2 || sent_rate <= 0)
        sent = 0;
    // what the socket's buffer still holds is taken in, until a quiet half second
    long last = -1;
    Clock::time_point still = Clock::now();
    while (count < sent && std::chrono::duration<double>(Clock::now() - still).count() < 0.5) {
        Sleep(10);
        if (count != last) {
            last = count;
            still = Clock::now();
        }
    }
    // stop is set before the socket closes, so a thread woken by the close finds it set and leaves
    // its loop.
    stop = true;
    closesocket(s);   // ends a waiting receive
    for (std::thread& t : threads)
        t.join();
    if (port)
        CloseHandle(port);
    // sent / sent_rate is the sender's own sending time, which keeps its start-up and the quiet
    // wait out of the figure. With 120,000 sent at 40,000/s that is 3 s, so 114,000 received give
    // 38,000/s.
    return sent ? count / (sent / sent_rate) : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Text that is no number, zero and negative values fall back to the default.
    int rate = argc > 1 && atoi(argv[1]) > 0 ? atoi(argv[1]) : 40000;
    double seconds = argc > 2 && atof(argv[2]) > 0 ? atof(argv[2]) : 3.0;
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    std::string datagram(90, '\x55');
    const size_t n = sizeof kDesigns / sizeof kDesigns[0];
    std::vector<std::vector<double>> rates(n);
    // Rounds are the outer loop, so a slow change in the machine's load falls on all designs and
    // not on one.
    for (int round = 0; round < 3; round++)
        for (size_t i = 0; i < n; i++)
            rates[i].push_back(Run(kDesigns[i], rate, seconds, datagram));
    printf("Receive designs, %d datagrams/s of 90 bytes for %.0f s, in turns, three rounds (received/s)\n", rate,
           seconds);
    for (size_t i = 0; i < n; i++) {
        // After sorting, the three rounds read as minimum, median and maximum. rates[0] is sorted
        // on the first pass, so rates[0][1] is a true median for each line printed.
        std::sort(rates[i].begin(), rates[i].end());
        printf("  %-34s min %7.0f   median %7.0f   max %7.0f   (median / one blocking thread %.2f)\n",
               kDesigns[i].name, rates[i][0], rates[i][1], rates[i][2],
               rates[0][1] > 0 ? rates[i][1] / rates[0][1] : 0);
    }
    WSACleanup();
    return 0;
}
