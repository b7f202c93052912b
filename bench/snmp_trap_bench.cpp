// Trap benchmark: a native sender on the host (tests/support/peers/trap_sender.py) sends one SNMPv2c trap at paced
// rates; the receiver is the whole path a trap takes in the program (the layer's trap callback,
// the device lookup, the classification against registrations, the post to a window), counted
// where the window takes it, and beside it, in the same run, a plain one-thread recvfrom loop on
// a socket of its own and the library's notification session alone (its callback counts).
// Argument: seconds per step (10).
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "snmp/snmplib.h"
#include "snmp/win/snmpsession.h"
#include "source/zmoid.h"
#include "source/zmsnmp.h"
#include "source/zmsnmpans.h"
#include "source/zmsnmpdev.h"
#include "support/testsupport.h"
#include "support/unixhost.h"
#include "tests/snmp/snmptest.h"

#ifndef SKY_SOURCE_ROOT
#define SKY_SOURCE_ROOT "."   // the build gives the source folder
#endif

namespace {

using Clock = std::chrono::steady_clock;

const char kTrapOid[] = "1.3.6.1.4.1.32473.2.0.5";
const char kSeqOid[] = "1.3.6.1.4.1.32473.2.1.1.0";
const int32_t kSeqMark = 0x7EADBEEF;   // 4 content bytes the sender overwrites
const int kReceiveBuffer = 4 << 20;

double Since(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// The trap's bytes and the offset of its sequence number.
bool MakeTrap(std::string& bytes, size_t& seq_at)
{
    Pdu trap;
    trap.set_type(SNMP_PDU_TRAP);
    Vb up(kSnmpSysUpTime0);
    up.set_timeticks(1);
    Vb id(kSnmpTrapOid0);
    id.set_value(Oid(kTrapOid));
    Vb seq{Oid(kSeqOid)};
    seq.set_value((int)kSeqMark);
    trap += up;
    trap += id;
    trap += seq;
    if (xSnmpMsgEncodeCommunity(SNMP_VERSION_2C, "public", trap, bytes) != SNMP_CLASS_SUCCESS)
        return false;
    const char mark[] = {0x02, 0x04, 0x7E, (char)0xAD, (char)0xBE, (char)0xEF};
    size_t at = bytes.find(std::string(mark, sizeof mark));
    if (at == std::string::npos)
        return false;
    seq_at = at + 2;
    return true;
}

struct SendResult {
    long sent = 0;
    double rate = 0;
    bool ok = false;
};

// Runs the host sender to port on its own thread; done is set when it ended.
std::thread StartSender(int port, int rate, double seconds, const std::string& trap, size_t seq_at,
                        SendResult& result, std::atomic<bool>& done)
{
    std::string cmd = "python3 " + skytest::ShellQuote(SKY_SOURCE_ROOT "/tests/support/peers/trap_sender.py") + " 127.0.0.1 " +
                      std::to_string(port) + " " + std::to_string(rate) + " " + std::to_string(seconds) + " " +
                      snmptest::ToHex(trap) + " " + std::to_string(seq_at);
    done = false;
    return std::thread([cmd, seconds, &result, &done] {
        std::string out;
        int rc = skytest::HostShell(cmd, (int)(seconds * 1000) + 60000, &out);
        result.ok = rc == 0 && sscanf(out.c_str(), "sent %ld seconds %*f rate %lf", &result.sent, &result.rate) == 2;
        if (!result.ok)
            printf("  sender failed: %s\n", out.c_str());
        done = true;
    });
}

// Sends one step to port while poll() (which returns the count so far, waiting a little) runs;
// after the sender ended, polls until the count reaches what was sent or stays still for half a
// second. Returns the count.
template <typename Poll>
long Step(int port, int rate, double seconds, const std::string& trap, size_t seq_at, SendResult& sent, Poll poll)
{
    std::atomic<bool> done{false};
    std::thread sender = StartSender(port, rate, seconds, trap, seq_at, sent, done);
    while (!done)
        poll();
    sender.join();
    long last = -1;
    Clock::time_point still = Clock::now();
    for (;;) {
        long n = poll();
        if (n >= sent.sent)
            return n;
        if (n != last) {
            last = n;
            still = Clock::now();
        } else if (Since(still) > 0.5) {
            return n;
        }
    }
}

// A plain blocking recvfrom loop on one thread, with the library's receive buffer; counts
// datagrams.
struct PlainLoop {
    SOCKET sock = INVALID_SOCKET;
    int port = 0;
    std::atomic<long> count{0};
    std::atomic<bool> stop{false};
    std::thread thread;

    bool Start()
    {
        sock = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (sock == INVALID_SOCKET || bind(sock, (sockaddr*)&a, sizeof a) != 0)
            return false;
        int len = sizeof a;
        getsockname(sock, (sockaddr*)&a, &len);
        port = ntohs(a.sin_port);
        DWORD ms = 100;
        setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, (const char*)&ms, sizeof ms);
        // the receive buffer the library's sockets ask for
        int size = kReceiveBuffer;
        setsockopt(sock, SOL_SOCKET, SO_RCVBUF, (const char*)&size, sizeof size);
        thread = std::thread([this] {
            char buf[2048];
            while (!stop) {
                if (recvfrom(sock, buf, sizeof buf, 0, nullptr, nullptr) > 0)
                    count++;
            }
        });
        return true;
    }
    void Stop()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        closesocket(sock);
    }
};

// The library's notification session; its callback counts.
struct SessionCounter {
    std::atomic<long> count{0};
    static void Callback(int reason, Snmp*, Pdu&, SnmpTarget&, void* cd)
    {
        if (reason == SNMP_CLASS_NOTIFICATION)
            static_cast<SessionCounter*>(cd)->count++;
    }
};

// Counts the trap packets that reach the window, and those out of order.
struct WindowCounter {
    HWND window = nullptr;
    ObjOid seq_oid;
    long count = 0;
    long out_of_order = 0;
    uint64_t last = 0;

    void Reset()
    {
        count = out_of_order = 0;
        last = 0;
    }
    // Takes what arrived, waiting up to 10 ms for the first message.
    long Pump()
    {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_POSTMESSAGE);
        MSG msg;
        while (PeekMessageA(&msg, window, WM_APP_REFRESH_SNMP_PACKET, WM_APP_REFRESH_SNMP_PACKET, PM_REMOVE)) {
            SnmpPacket* p = reinterpret_cast<SnmpPacket*>(msg.lParam);
            for (const SnmpPacketVar* v = p ? p->values : nullptr; v; v = v->next) {
                if (xSnmpOidEqual(&v->received, &seq_oid, false)) {
                    uint64_t seq = v->value.Number64();
                    if (seq <= last)
                        out_of_order++;
                    last = seq;
                }
            }
            count++;
            xSnmpPacketFree(p);
        }
        return count;
    }
};

void Line(const char* what, const SendResult& s, long received)
{
    double seconds = s.rate > 0 ? s.sent / s.rate : 1;   // the sender's own time
    printf("    %-22s sent %8.0f/s   received %8.0f/s   lost %7ld\n", what, s.rate, received / seconds,
           s.sent - received);
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = argc > 1 && atof(argv[1]) > 0 ? atof(argv[1]) : 10.0;
    std::string trap;
    size_t seq_at = 0;
    if (!MakeTrap(trap, seq_at))
        return 1;
    int trap_port = skytest::FreeUdpPort();
    if (!xSnmpInit(trap_port)) {
        printf("the SNMP layer did not start\n");
        return 1;
    }
    WindowCounter counter;
    counter.window = CreateWindowA("STATIC", "traps", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ObjOidInit(&counter.seq_oid);
    OidFromString(kSeqOid, &counter.seq_oid);
    CIPAddress ip;
    ip.FromString("127.0.0.1");
    CIPAddressPort device(ip, 161);   // the sender's port is ignored
    ObjOid by_oid;
    ObjOidInit(&by_oid);
    OidFromString(kTrapOid, &by_oid);
    if (!xSnmpDevAdd(nullptr, device, counter.window, nullptr) ||
        !xSnmpTrapRegister(nullptr, device, &by_oid, 0, 0, counter.window)) {
        printf("device or trap registration refused\n");
        return 1;
    }
    printf("SNMPv2c traps of %u bytes from a native sender, %.0f s per step (goal: 10000/s, none lost)\n",
           (unsigned)trap.size(), seconds);
    for (int rate : {5000, 10000, 20000, 40000}) {
        printf("  %d per second\n", rate);
        PlainLoop plain;
        if (!plain.Start())
            return 1;
        SendResult sp;
        long plain_count = Step(plain.port, rate, seconds, trap, seq_at, sp, [&] {
            Sleep(10);
            return plain.count.load();
        });
        plain.Stop();
        Line("plain recvfrom loop", sp, plain_count);

        int status;
        Snmp session(status, 0, false);
        SessionCounter sc;
        session.notify_set_listen_port(skytest::FreeUdpPort());
        if (status != SNMP_CLASS_SUCCESS ||
            session.notify_register(OidCollection(), TargetCollection(), SessionCounter::Callback, &sc) != 0)
            return 1;
        SendResult ss;
        Line("library session alone", ss, Step(session.get_notify_listen_port(), rate, seconds, trap, seq_at, ss, [&] {
                 Sleep(10);
                 return sc.count.load();
             }));
        session.notify_unregister();

        SendResult sw;
        counter.Reset();
        long window_count = Step(trap_port, rate, seconds, trap, seq_at, sw, [&] { return counter.Pump(); });
        Line("whole path to a window", sw, window_count);
        printf("    ratio whole path / plain loop %.2f, out of order %ld\n",
               plain_count > 0 ? (double)window_count / plain_count : 0, counter.out_of_order);
    }
    xSnmpDevRemove(nullptr, device, counter.window);
    DestroyWindow(counter.window);
    xSnmpExit();
    return 0;
}
