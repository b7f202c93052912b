// Session benchmark: a GetNext walk of a 10,000-row table served by snmpd, with the library and
// with Net-SNMP's snmpwalk, over SNMPv1 and SNMPv3 authPriv; then the rate of SNMPv2c traps that
// a session takes in without losing one. Prints figures; run it from the build folder.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "snmp/snmplib.h"
#include "snmp/v3mp.h"
#include "snmp/win/snmpsession.h"
#include "support/testsupport.h"
#include "support/unixhost.h"

namespace {

const int kRows = 10000;
const char* kColumn = "1.3.6.1.4.1.32473.7.1.2";

// pass_persist handler with kRows rows and a binary search, so that the agent side stays cheap.
const char* kTableScript =
    "import sys, bisect\n"
    "n = int(sys.argv[1]); base = (1,3,6,1,4,1,32473,7,1,2)\n"
    "keys = [base + (i,) for i in range(1, n + 1)]\n"
    "def key(s): return tuple(int(x) for x in s.strip().strip('.').split('.') if x)\n"
    "out = sys.stdout\n"
    "while True:\n"
    "    c = sys.stdin.readline()\n"
    "    if not c: break\n"
    "    c = c.strip().lower()\n"
    "    if c == 'ping': out.write('PONG\\n')\n"
    "    elif c in ('get', 'getnext'):\n"
    "        k = key(sys.stdin.readline())\n"
    "        i = bisect.bisect_left(keys, k) if c == 'get' else bisect.bisect_right(keys, k)\n"
    "        ok = i < n and (c == 'getnext' or keys[i] == k)\n"
    "        out.write('.%s\\ninteger\\n%d\\n' % ('.'.join(map(str, keys[i])), keys[i][-1]) if ok else 'NONE\\n')\n"
    "    elif c == 'set':\n"
    "        sys.stdin.readline(); sys.stdin.readline(); out.write('not-writable\\n')\n"
    "    out.flush()\n";

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// One walk of the column with GetNext requests sent from the callbacks.
struct Walker {
    std::mutex lock;
    std::condition_variable cv;
    int rows = 0;
    bool done = false;
    int last_reason = 0;

    static void Callback(int reason, Snmp* session, Pdu& pdu, SnmpTarget& target, void* cd)
    {
        Walker* w = static_cast<Walker*>(cd);
        bool more = reason == SNMP_CLASS_ASYNC_RESPONSE && pdu.get_type() == SNMP_PDU_RESPONSE &&
                    pdu.get_error_status() == 0 && pdu.get_vb_count() == 1 &&
                    pdu.vb(0).get_oid().starts_with(Oid(kColumn));
        if (more) {
            w->rows++;
            more = session->get_next(pdu, target, Callback, w) == 0;
        }
        if (!more) {
            std::lock_guard<std::mutex> guard(w->lock);
            w->last_reason = reason;
            w->done = true;
            w->cv.notify_all();
        }
    }

    // Rows per second, 0 on failure.
    double Run(Snmp& s, const SnmpTarget& target, int level)
    {
        Pdu pdu;
        pdu += Vb(Oid(kColumn));
        pdu.set_security_level(level);
        auto start = std::chrono::steady_clock::now();
        if (s.get_next(pdu, target, Callback, this) != 0)
            return 0;
        std::unique_lock<std::mutex> guard(lock);
        cv.wait_for(guard, std::chrono::seconds(120), [&] { return done; });
        double secs = Seconds(start, std::chrono::steady_clock::now());
        if (rows != kRows) {
            printf("  walk ended after %d rows (reason %d)\n", rows, last_reason);
            return 0;
        }
        return rows / secs;
    }
};

// snmpwalk's rate, timed on the host around the tool alone.
double NetSnmpWalk(const std::string& args)
{
    std::string out;
    std::string cmd = "s=$(date +%s%N); n=$(MIBS= snmpwalk -On -Cc " + args + " " + kColumn +
                      " | wc -l); e=$(date +%s%N); echo $n $(( (e - s) / 1000 ))";
    if (skytest::HostShell(cmd, 180000, &out) != 0)
        return 0;
    long rows = 0, us = 0;
    if (sscanf(out.c_str(), "%ld %ld", &rows, &us) != 2 || rows != kRows || us <= 0) {
        printf("  snmpwalk: %s\n", out.c_str());
        return 0;
    }
    return rows / (us / 1e6);
}

struct TrapCounter {
    std::atomic<int> count{0};
    static void Callback(int reason, Snmp*, Pdu&, SnmpTarget&, void* cd)
    {
        if (reason == SNMP_CLASS_NOTIFICATION)
            static_cast<TrapCounter*>(cd)->count++;
    }
};

// Sends traps at rate per second for one second from a socket of its own; the share received.
int TrapsReceived(unsigned short port, int rate, TrapCounter& counter)
{
    Pdu trap;
    trap.set_type(SNMP_PDU_TRAP);
    Vb up(kSnmpSysUpTime0);
    up.set_timeticks(1);
    Vb id(kSnmpTrapOid0);
    id.set_value(Oid("1.3.6.1.4.1.32473.2.0.5"));
    Vb v(Oid("1.3.6.1.4.1.32473.2.1.1.0"));
    v.set_value(42);
    trap += up;
    trap += id;
    trap += v;
    std::string bytes;
    xSnmpMsgEncodeCommunity(SNMP_VERSION_2C, "public", trap, bytes);
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    counter.count = 0;
    auto start = std::chrono::steady_clock::now();
    int sent = 0;
    while (sent < rate) {
        // keep to the schedule in 1 ms steps
        double due = Seconds(start, std::chrono::steady_clock::now()) * rate;
        while (sent < rate && sent < due + 1) {
            sendto(s, bytes.data(), (int)bytes.size(), 0, (sockaddr*)&to, sizeof to);
            sent++;
        }
        Sleep(1);
    }
    closesocket(s);
    for (int i = 0; i < 50 && counter.count < sent; i++)
        Sleep(20);
    return counter.count;
}

}  // namespace

int main()
{
    Snmp::socket_startup();
    SnmpTarget::set_default_timeout(200);
    SnmpTarget::set_default_retries(0);
    skytest::TempDir dir;
    skytest::WriteFile(dir.file("table.py"), kTableScript);
    std::string handler = "pass_persist .1.3.6.1.4.1.32473.7 /usr/bin/python3 " + skytest::HostPath(dir.file("table.py")) +
                          " " + std::to_string(kRows);
    skytest::SnmpAgent agent({"rocommunity public 127.0.0.1", "createUser benchu SHA benchauth1 AES benchpriv1",
                              "rouser benchu priv", handler});
    if (!agent.Start()) {
        printf("snmpd did not start:\n%s\n", agent.Log().c_str());
        return 1;
    }
    int status;
    v3MP mp(OctetStr("Skyrameter"), 0, status);
    Snmp session(status, 0, false);
    if (status != SNMP_CLASS_SUCCESS || session.start_poll_thread(100) != 0) {
        printf("session: %s\n", Snmp::error_msg(status));
        return 1;
    }
    std::string host = "127.0.0.1:" + std::to_string(agent.port());
    UdpAddress address("127.0.0.1");
    address.set_port((uint16_t)agent.port());
    mp.get_usm()->add_usm_user("benchu", "benchu", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "benchauth1",
                               "benchpriv1", address.get_printable().c_str());

    printf("GetNext walk of %d rows, one binding per request (rows per second)\n", kRows);
    {
        CTarget target(address);
        Walker warm;
        warm.Run(session, target, SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV);
        Walker ours;
        double a = ours.Run(session, target, SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV);
        double b = NetSnmpWalk("-v1 -c public " + host);
        printf("  SNMPv1:          library %8.0f   snmpwalk %8.0f   ratio %.2f (goal 1.0)\n", a, b, b > 0 ? a / b : 0);
    }
    {
        UTarget target(address, "benchu");
        Walker warm;
        warm.Run(session, target, SNMP_SECURITY_LEVEL_AUTH_PRIV);
        Walker ours;
        double a = ours.Run(session, target, SNMP_SECURITY_LEVEL_AUTH_PRIV);
        double b = NetSnmpWalk("-v3 -l authPriv -u benchu -a SHA -A benchauth1 -x AES -X benchpriv1 " + host);
        printf("  SNMPv3 authPriv: library %8.0f   snmpwalk %8.0f   ratio %.2f (goal 1.0)\n", a, b, b > 0 ? a / b : 0);
    }
    agent.Stop();

    printf("SNMPv2c traps for one second at each rate (goal: 10000 per second, none lost)\n");
    TrapCounter counter;
    session.notify_set_listen_port(skytest::FreeUdpPort());
    if (session.notify_register(OidCollection(), TargetCollection(), TrapCounter::Callback, &counter) != 0) {
        printf("  notification port not bound\n");
        return 1;
    }
    int best = 0;
    for (int rate : {5000, 10000, 20000, 40000, 80000}) {
        int got = TrapsReceived((unsigned short)session.get_notify_listen_port(), rate, counter);
        printf("  %6d sent   %6d received%s\n", rate, got, got == rate ? "" : "   (lost some)");
        if (got == rate)
            best = rate;
    }
    printf("  highest rate without loss: %d per second (ratio to goal %.2f)\n", best, best / 10000.0);
    session.notify_unregister();
    return 0;
}
