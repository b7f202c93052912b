// Walk benchmark: a GetNext walk of a 10,000-row table served by snmpd over SNMPv1 and SNMPv3
// authPriv, with the library's session and with a plain blocking one-thread loop of the codec
// over one Winsock socket, in turns in the same process against the same agent; snmpwalk's
// native rate beside them for context. Prints figures; run it from the build folder.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "snmp/snmplib.h"
#include "snmp/v3mp.h"
#include "snmp/win/snmpsession.h"
#include "support/testsupport.h"
#include "support/unixhost.h"

namespace {

// Also the test of success: a walk that ends with any other number of rows reports 0.
const int kRows = 10000;
// The script's base tuple spells out the same OID, and the pass_persist line in main registers a
// parent of it; the three must change together.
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
    // Guards done and last_reason, which the callback sets when the walk ends; cv then wakes Run.
    std::mutex lock;
    std::condition_variable cv;
    int rows = 0;
    bool done = false;
    int last_reason = 0;

    // Each answer sends the next request, so one request is in flight at a time. The received pdu
    // is reused as the request: its binding already holds the OID to continue from.
    static void Callback(int reason, Snmp* session, Pdu& pdu, SnmpTarget& target, void* cd)
    {
        Walker* w = static_cast<Walker*>(cd);
        // The walk goes on only while a good answer stays within the column. Leaving the column,
        // an SNMPv1 end-of-MIB error and a timeout all end it here; the row count then tells a
        // full walk from a broken one.
        bool more = reason == SNMP_CLASS_ASYNC_RESPONSE && pdu.get_type() == SNMP_PDU_RESPONSE &&
                    pdu.get_error_status() == 0 && pdu.get_vb_count() == 1 &&
                    pdu.vb(0).get_oid().starts_with(Oid(kColumn));
        if (more) {
            w->rows++;
            // If the next request is refused, the walk is ended at once, since Run is waiting for
            // done.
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
        // The predicate is tested before sleeping, so a walk that finished before this wait began
        // is not missed. The wait gives up after 120 seconds.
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
    // The shell prints the line count and the elapsed time; date gives nanoseconds, divided by
    // 1000 to microseconds. Numeric output gives one line per row for wc to count. 10000 rows in
    // 500000 us make 20000 rows/s.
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

// The same walk as a plain blocking loop on one thread: encode, sendto, recvfrom, decode. SNMPv3
// (mp set) uses the engine ID the library's walk found. Rows per second, 0 on failure.
double PlainWalk(const UdpAddress& agent, v3MP* mp)
{
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // The address bytes are already in network order and are copied as they are; the port is a
    // host-order number and needs htons.
    memcpy(&to.sin_addr, agent.data(), 4);
    to.sin_port = htons(agent.get_port());
    // There is no resending: 2 seconds without a datagram end the walk, and the row check then
    // reports it.
    DWORD ms = 2000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&ms, sizeof ms);
    OctetStr engine;
    // Relies on a library walk having reached this agent through the same mp beforehand; Compare
    // sees to that order.
    if (mp)
        mp->get_from_engine_id_table(engine, agent);
    std::string key = agent.get_printable();
    std::vector<char> buf(65536);
    Oid next(kColumn);
    Oid column(kColumn);
    int rows = 0;
    // Raised before use, so the first request carries 1001. For SNMPv3 it serves as both request
    // ID and message ID, and answers are matched by the latter; SNMPv1 answers are matched by
    // request ID.
    int32_t id = 1000;
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        Pdu pdu;
        pdu.set_type(SNMP_PDU_GETNEXT);
        pdu.set_request_id(++id);
        pdu += Vb(next);
        std::string out;
        int rc = mp ? mp->snmp_build(pdu, engine, "benchu", SNMP_SECURITY_LEVEL_AUTH_PRIV, id, out)
                    : xSnmpMsgEncodeCommunity(SNMP_VERSION_1, "public", pdu, out);
        // The two builders have their own success codes, so rc is compared with the one for the
        // path taken.
        bool built = rc == (mp ? SNMPv3_MP_OK : SNMP_CLASS_SUCCESS);
        if (!built)
            printf("  plain walk: request not built: %s\n", xSnmpStatusText(rc));
        if (!built ||
            sendto(s, out.data(), (int)out.size(), 0, (const sockaddr*)&to, sizeof to) == SOCKET_ERROR)
            break;
        Pdu answer;
        bool got = false;
        // A datagram that does not decode or carries another ID is dropped and the wait goes on,
        // so a stray answer is not taken for a row.
        while (!got) {
            int n = recvfrom(s, buf.data(), (int)buf.size(), 0, nullptr, nullptr);
            if (n <= 0)
                break;
            if (mp) {
                SnmpV3Received rcv;
                int status = mp->snmp_parse((const uint8_t*)buf.data(), (size_t)n, key, rcv);
                if (status != SNMPv3_MP_OK)
                    printf("  plain walk: answer refused: %s\n", xSnmpStatusText(status));
                got = status == SNMPv3_MP_OK && rcv.header.msg_id == id;
                if (got)
                    answer = rcv.pdu;
            } else {
                int version;
                OctetStr community;
                got = xSnmpMsgDecodeCommunity((const uint8_t*)buf.data(), (size_t)n, version, community, answer) ==
                          SNMP_CLASS_SUCCESS &&
                      answer.get_request_id() == id;
            }
        }
        // The normal end of the walk as well as the failures: past the last row the agent answers
        // with an error or an OID outside the column.
        if (!got || answer.get_error_status() != 0 || answer.get_vb_count() != 1 ||
            !answer.vb(0).get_oid().starts_with(column))
            break;
        rows++;
        next = answer.vb(0).get_oid();
    }
    double secs = Seconds(start, std::chrono::steady_clock::now());
    closesocket(s);
    if (rows != kRows) {
        printf("  plain walk ended after %d rows\n", rows);
        return 0;
    }
    return rows / secs;
}

// The library's walk and the plain loop in turns, three of each, and snmpwalk once.
void Compare(const char* name, Snmp& session, const SnmpTarget& target, int level, const UdpAddress& agent, v3MP* mp,
             const std::string& snmpwalk_args)
{
    // An uncounted walk keeps first-time work out of the figures and, for SNMPv3, lets the session
    // learn the engine ID before PlainWalk needs it.
    Walker warm;
    warm.Run(session, target, level);
    double lib[3], plain[3], ratio[3];
    for (int i = 0; i < 3; i++) {
        Walker w;
        lib[i] = w.Run(session, target, level);
        plain[i] = PlainWalk(agent, mp);
        // Each ratio pairs two neighbouring runs and is sorted on its own, so its median need not
        // equal the ratio of the medians. Library 100, 200, 300 against plain 100, 100, 300 gives
        // ratios 1, 2, 1 with median 1, while the medians give 2.
        ratio[i] = plain[i] > 0 ? lib[i] / plain[i] : 0;
    }
    std::sort(ratio, ratio + 3);
    std::sort(lib, lib + 3);
    std::sort(plain, plain + 3);
    double walk = NetSnmpWalk(snmpwalk_args);
    printf("  %-16s library %6.0f  plain loop %6.0f rows/s (medians)   ratio min/median/max %.2f/%.2f/%.2f (goal 1.0)\n",
           name, lib[1], plain[1], ratio[0], ratio[1], ratio[2]);
    printf("  %-16s snmpwalk natively %6.0f rows/s (library / snmpwalk %.2f)\n", "", walk,
           walk > 0 ? lib[1] / walk : 0);
}

}  // namespace

int main()
{
    Snmp::socket_startup();
    // Set before the targets below are built. With no retries a lost answer ends the library's
    // walk, just as it ends the plain loop's.
    SnmpTarget::set_default_timeout(200);
    SnmpTarget::set_default_retries(0);
    // Declared before the agent and so destroyed after it: snmpd runs the script from this folder.
    skytest::TempDir dir;
    skytest::WriteFile(dir.file("table.py"), kTableScript);
    std::string handler = "pass_persist .1.3.6.1.4.1.32473.7 /usr/bin/python3 " + skytest::HostPath(dir.file("table.py")) +
                          " " + std::to_string(kRows);
    // The community, user, protocols and passwords here must match the add_usm_user call and the
    // snmpwalk arguments below.
    skytest::SnmpAgent agent({"rocommunity public 127.0.0.1", "createUser benchu SHA benchauth1 AES benchpriv1",
                              "rouser benchu priv", handler});
    if (!agent.Start()) {
        printf("snmpd did not start:\n%s\n", agent.Log().c_str());
        return 1;
    }
    int status;
    v3MP mp(OctetStr("Skyrameter"), 0, status);
    Snmp session(status, 0, false);
    // The poll thread is what delivers the callbacks while Walker::Run blocks on its condition
    // variable.
    if (status != SNMP_CLASS_SUCCESS || session.start_poll_thread(100) != 0) {
        printf("session: %s\n", Snmp::error_msg(status));
        return 1;
    }
    std::string host = "127.0.0.1:" + std::to_string(agent.port());
    UdpAddress address("127.0.0.1");
    // The port must be set before get_printable() is called, as the printed form names the user's
    // entry and is also the sender key PlainWalk hands to snmp_parse.
    address.set_port((uint16_t)agent.port());
    mp.get_usm()->add_usm_user("benchu", "benchu", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "benchauth1",
                               "benchpriv1", address.get_printable().c_str());

    printf("GetNext walk of %d rows, one binding per request, library and plain loop in turns\n", kRows);
    {
        CTarget target(address);
        // A null mp makes PlainWalk take the community path.
        Compare("SNMPv1", session, target, SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV, address, nullptr, "-v1 -c public " + host);
    }
    {
        UTarget target(address, "benchu");
        Compare("SNMPv3 authPriv", session, target, SNMP_SECURITY_LEVEL_AUTH_PRIV, address, &mp,
                "-v3 -l authPriv -u benchu -a SHA -A benchauth1 -x AES -X benchpriv1 " + host);
    }
    agent.Stop();
    return 0;
}
