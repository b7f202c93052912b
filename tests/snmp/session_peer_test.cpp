// Sessions against the scripted peer and against a plain socket playing the agent: binding,
// request ids, encoding, time-outs, late, duplicate and foreign answers, bad input, hidden
// SNMPv3 discovery with crafted reports, and requests sent from callbacks and other threads.
#include "tests/snmp/session_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

#include "snmp/snmptrace.h"
#include "support/testsupport.h"
#include "support/unixhost.h"

using namespace sessiontest;

namespace {

SocketsUp gSockets;

const char* kValues =
    "1.3.6.1.2.1.1.1.0 string peer\n"
    "1.3.6.1.2.1.1.5.0 string name\n"
    "1.3.6.1.4.1.32473.5.1.1 integer 1\n"
    "1.3.6.1.4.1.32473.5.1.2 integer 2\n"
    "1.3.6.1.4.1.32473.5.1.3 integer 3\n"
    "1.3.6.1.4.1.32473.5.1.4 integer 4\n"
    "1.3.6.1.4.1.32473.5.1.5 integer 5\n"
    "1.3.6.1.4.1.32473.5.1.6 integer 6\n"
    "1.3.6.1.4.1.32473.5.1.7 integer 7\n"
    "1.3.6.1.4.1.32473.5.1.8 integer 8\n"
    "1.3.6.1.4.1.32473.6.1 integer 99\n";

// The scripted peer with the value file above.
struct Peer {
    skytest::TempDir dir;
    std::unique_ptr<skytest::ScriptedPeer> peer;
    explicit Peer(const std::string& script)
    {
        skytest::WriteFile(dir.file("values.txt"), kValues);
        peer.reset(new skytest::ScriptedPeer(skytest::HostPath(dir.file("values.txt")), script, 60));
    }
    bool Start() { return peer->Start(); }
    int port() const { return peer->port(); }
};

// Counts the library's trace lines until one names the marker request id.
std::atomic<int> gTraceLines{0};
std::atomic<bool> gMarkerSeen{false};
char gMarker[32];
void gCountTrace(const char* line)
{
    if (std::strstr(line, gMarker))
        gMarkerSeen = true;
    else if (!gMarkerSeen)
        gTraceLines++;
}

std::string Bytes(const Pdu& pdu, const char* community = "public", int version = SNMP_VERSION_1)
{
    std::string out;
    EXPECT_EQ(xSnmpMsgEncodeCommunity(version, community, pdu, out), SNMP_CLASS_SUCCESS);
    return out;
}

// Decodes the next message the agent receives within 2 s as a community message; false when
// none comes or it is not one.
bool ReceiveCommunity(RawUdp& agent, int& version, OctetStr& community, Pdu& pdu)
{
    std::string got = agent.Receive(2000);
    return xSnmpMsgDecodeCommunity((const uint8_t*)got.data(), got.size(), version, community, pdu) ==
           SNMP_CLASS_SUCCESS;
}

TEST(SessionBind, FreePortsAndFamilies)
{
    int status = -1;
    Snmp v4(status, 0, false);
    ASSERT_EQ(status, SNMP_CLASS_SUCCESS);
    ASSERT_NE(v4.get_local_port(), 0);
    EXPECT_FALSE(v4.is_ipv6());
    // IPV6_V6ONLY: the IPv6 session can take the same port number
    Snmp v6(status, v4.get_local_port(), true);
    EXPECT_EQ(status, SNMP_CLASS_SUCCESS);
    EXPECT_TRUE(v6.is_ipv6());
    EXPECT_EQ(v6.get_local_port(), v4.get_local_port());
    // the IPv4 port itself is taken
    Snmp again(status, v4.get_local_port(), false);
    EXPECT_NE(status, SNMP_CLASS_SUCCESS);
    ASSERT_NE(Snmp::error_msg(status), nullptr);
    EXPECT_STRNE(Snmp::error_msg(status), "");
}

TEST(SessionSend, RequestIdsAndRefusedSends)
{
    auto s = StartSession();
    ASSERT_TRUE(s);
    RawUdp agent;
    CTarget target(agent.address());
    target.set_timeout(20);
    Recorder rec;
    std::set<int32_t> ids;
    for (int i = 0; i < 5; i++) {
        Pdu pdu = PduOf({"1.3.6.1.2.1.1.1.0"});
        pdu.set_request_id(77);
        ASSERT_EQ(s->get(pdu, target, Recorder::Callback, &rec), 0);
        EXPECT_NE(pdu.get_request_id(), 77);
        EXPECT_GT(pdu.get_request_id(), 0);
        ids.insert(pdu.get_request_id());
    }
    EXPECT_EQ(ids.size(), 5u);

    // refused sends: no callback follows
    Pdu pdu = PduOf({"1.3.6.1.2.1.1.1.0"});
    CTarget v6target(Loopback(agent.port(), true));
    EXPECT_NE(s->get(pdu, v6target, Recorder::Callback, &rec), 0);
    UTarget noProcessor(agent.address(), "user");
    noProcessor.set_engine_id(OctetStr("engine"));
    EXPECT_NE(s->get(pdu, noProcessor, Recorder::Callback, &rec), 0);
    {
        int st;
        v3MP mp(OctetStr("Skyrameter"), 0, st);
        ASSERT_EQ(st, SNMPv3_MP_OK);
        pdu.set_security_level(SNMP_SECURITY_LEVEL_AUTH_PRIV);
        // a known engine ID without a user for it
        EXPECT_EQ(s->get(pdu, noProcessor, Recorder::Callback, &rec), SNMPv3_USM_UNKNOWN_SECURITY_NAME);
    }
    EXPECT_EQ(rec.WaitFor(5, 3000), 5u);
    for (const Call& c : rec.Calls())
        EXPECT_EQ(c.reason, SNMP_CLASS_TIMEOUT);
    EXPECT_EQ(rec.WaitFor(6, 500), 5u);
    EXPECT_EQ(s->get_outstanding_count(), 0);
}

// What reaches the wire: type of the call, status 0, NULL values for Get and GetNext, the
// communities of the target, the caller's request id.
TEST(SessionSend, EncodingOfEachCall)
{
    auto s = StartSession();
    ASSERT_TRUE(s);
    RawUdp agent;
    CTarget target(agent.address(), "readc", "writec");
    target.set_timeout(20);
    Recorder rec;
    struct {
        int type;
        const char* community;
        bool values;
    } cases[] = {
        {SNMP_PDU_GET, "readc", false},
        {SNMP_PDU_GETNEXT, "readc", false},
        {SNMP_PDU_SET, "writec", true},
    };
    for (const auto& c : cases) {
        Pdu pdu;
        pdu.set_type(SNMP_PDU_RESPONSE);   // a received answer sent on, as walks do
        pdu.set_error_status(-1);
        pdu.set_error_index(3);
        Vb vb(Oid("1.3.6.1.4.1.32473.5.1.1"));
        vb.set_value(42);
        pdu += vb;
        int rc = c.type == SNMP_PDU_GET ? s->get(pdu, target, Recorder::Callback, &rec)
               : c.type == SNMP_PDU_GETNEXT ? s->get_next(pdu, target, Recorder::Callback, &rec)
                                            : s->set(pdu, target, Recorder::Callback, &rec);
        ASSERT_EQ(rc, 0);
        int version;
        OctetStr community;
        Pdu sent;
        ASSERT_TRUE(ReceiveCommunity(agent, version, community, sent));
        EXPECT_EQ(version, SNMP_VERSION_1);
        EXPECT_EQ(community, OctetStr(c.community));
        EXPECT_EQ(sent.get_type(), c.type);
        EXPECT_EQ(sent.get_request_id(), pdu.get_request_id());
        EXPECT_EQ(sent.get_error_status(), 0);
        EXPECT_EQ(sent.get_error_index(), 0);
        ASSERT_EQ(sent.get_vb_count(), 1);
        EXPECT_EQ(sent.vb(0).get_syntax(), c.values ? SNMP_SYNTAX_INT32 : SNMP_SYNTAX_NULL);
    }
    // an empty PDU is sent as it is
    Pdu empty;
    ASSERT_EQ(s->get(empty, target, Recorder::Callback, &rec), 0);
    int version;
    OctetStr community;
    Pdu sent;
    ASSERT_TRUE(ReceiveCommunity(agent, version, community, sent));
    EXPECT_EQ(sent.get_vb_count(), 0);
    EXPECT_EQ(rec.WaitFor(4, 3000), 4u);
}

// The caller's target may go right after the call; the answer finds the request's own copy
// and the callback's target carries the answering address.
TEST(SessionAnswer, TargetCopiesAndAnsweringAddress)
{
    for (bool ipv6 : {false, true}) {
        SCOPED_TRACE(ipv6 ? "IPv6" : "IPv4");
        auto s = StartSession(ipv6);
        ASSERT_TRUE(s);
        RawUdp agent(ipv6);
        ASSERT_TRUE(agent.ok());
        Recorder rec;
        Pdu pdu = PduOf({"1.3.6.1.2.1.1.5.0"});
        {
            CTarget* target = new CTarget(agent.address(), "c1");
            target->set_timeout(300);
            ASSERT_EQ(s->get(pdu, *target, Recorder::Callback, &rec), 0);
            delete target;
        }
        unsigned short from = 0;
        std::string req = agent.Receive(2000, &from);
        ASSERT_FALSE(req.empty());
        EXPECT_EQ(from, s->get_local_port());
        Pdu answer;
        answer.set_type(SNMP_PDU_RESPONSE);
        answer.set_request_id(pdu.get_request_id());
        Vb vb(Oid("1.3.6.1.2.1.1.5.0"));
        vb.set_value(OctetStr("there"));
        answer += vb;
        agent.SendTo(from, Bytes(answer, "c1"));
        ASSERT_EQ(rec.WaitFor(1, 2000), 1u);
        Call c = rec.Calls()[0];
        EXPECT_EQ(c.reason, SNMP_CLASS_ASYNC_RESPONSE);
        EXPECT_EQ(c.pdu.get_type(), SNMP_PDU_RESPONSE);
        EXPECT_EQ(c.pdu.get_request_id(), pdu.get_request_id());
        OctetStr value;
        ASSERT_EQ(c.pdu.get_vb_count(), 1);
        c.pdu.vb(0).get_value(value);
        EXPECT_EQ(value, OctetStr("there"));
        ASSERT_EQ(c.target->get_type(), SnmpTarget::type_ctarget);
        EXPECT_EQ(c.target->address(), agent.address());
        EXPECT_EQ(static_cast<CTarget&>(*c.target).readcommunity(), OctetStr("c1"));
        EXPECT_NE(c.thread, GetCurrentThreadId());
    }
}

// A time-out completes once, after the target's time-out, with a non-zero error status and
// the request PDU; an answer after it is dropped.
TEST(SessionTimeout, DefaultTimeoutThenLateAnswer)
{
    Peer peer("[\"drop\", \"delay:1200\"]");
    ASSERT_TRUE(peer.Start());
    auto s = StartSession();
    ASSERT_TRUE(s);
    CTarget target(Loopback(peer.port()));
    Recorder rec;
    Pdu pdu = PduOf({"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.5.0"});
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(s->get(pdu, target, Recorder::Callback, &rec), 0);
    ASSERT_EQ(rec.WaitFor(1, 5000), 1u);
    Call c = rec.Calls()[0];
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(c.at - start).count();
    EXPECT_GE(ms, 1950);
    EXPECT_LE(ms, 6000);  // well below a second round of retries, with room for a loaded machine
    EXPECT_EQ(c.reason, SNMP_CLASS_TIMEOUT);
    EXPECT_NE(c.pdu.get_error_status(), 0);
    EXPECT_EQ(c.pdu.get_type(), SNMP_PDU_GET);
    EXPECT_EQ(c.pdu.get_request_id(), pdu.get_request_id());
    EXPECT_EQ(c.pdu.get_vb_count(), 2);
    EXPECT_EQ(c.target->address(), target.address());

    // the second one is answered 1.2 s late, after its 0.5 s time-out
    target.set_timeout(50);
    ASSERT_EQ(s->get(pdu, target, Recorder::Callback, &rec), 0);
    ASSERT_EQ(rec.WaitFor(2, 3000), 2u);
    EXPECT_EQ(rec.Calls()[1].reason, SNMP_CLASS_TIMEOUT);
    EXPECT_EQ(rec.WaitFor(3, 1500), 2u);
    EXPECT_EQ(s->get_outstanding_count(), 0);
}

// A retry sends the same message again after each time-out; the answer to it completes the
// request once.
TEST(SessionTimeout, RetrySendsTheSameRequest)
{
    Peer peer("[\"drop\", \"answer\"]");
    ASSERT_TRUE(peer.Start());
    auto s = StartSession();
    ASSERT_TRUE(s);
    CTarget target(Loopback(peer.port()));
    target.set_timeout(30);
    target.set_retry(1);
    Recorder rec;
    Pdu pdu = PduOf({"1.3.6.1.2.1.1.1.0"});
    ASSERT_EQ(s->get(pdu, target, Recorder::Callback, &rec), 0);
    ASSERT_EQ(rec.WaitFor(1, 3000), 1u);
    EXPECT_EQ(rec.Calls()[0].reason, SNMP_CLASS_ASYNC_RESPONSE);
    EXPECT_EQ(rec.WaitFor(2, 700), 1u);
    std::string log = peer.peer->RequestLog();
    std::string id = "\"id\": " + std::to_string(pdu.get_request_id());
    size_t first = log.find(id);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(id, first + 1), std::string::npos) << log;
}

// Each misbehaviour of the peer: how many callbacks, with which reason and error status.
TEST(SessionAnswer, PeerMisbehaviours)
{
    struct {
        const char* action;
        int reason;
        int status;
        int index;
    } cases[] = {
        {"answer", SNMP_CLASS_ASYNC_RESPONSE, 0, 0},
        {"duplicate", SNMP_CLASS_ASYNC_RESPONSE, 0, 0},
        {"wrongid", SNMP_CLASS_TIMEOUT, SNMP_CLASS_TIMEOUT, 0},
        {"toobig", SNMP_CLASS_ASYNC_RESPONSE, SNMP_ERROR_TOO_BIG, 0},
        {"error:2:2", SNMP_CLASS_ASYNC_RESPONSE, SNMP_ERROR_NO_SUCH_NAME, 2},
        {"delay:200", SNMP_CLASS_ASYNC_RESPONSE, 0, 0},
    };
    std::string script = "[";
    for (const auto& c : cases)
        script += std::string(script.size() > 1 ? "," : "") + "\"" + c.action + "\"";
    script += "]";
    Peer peer(script);
    ASSERT_TRUE(peer.Start());
    auto s = StartSession();
    ASSERT_TRUE(s);
    CTarget target(Loopback(peer.port()));
    target.set_timeout(60);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        Recorder rec;
        Pdu pdu = PduOf({"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.5.0"});
        ASSERT_EQ(s->get(pdu, target, Recorder::Callback, &rec), 0);
        ASSERT_EQ(rec.WaitFor(1, 3000), 1u);
        EXPECT_EQ(rec.WaitFor(2, 300), 1u);
        Call call = rec.Calls()[0];
        EXPECT_EQ(call.reason, c.reason);
        EXPECT_EQ(call.pdu.get_error_status(), c.status);
        EXPECT_EQ(call.pdu.get_error_index(), c.index);
        EXPECT_EQ(call.pdu.get_request_id(), pdu.get_request_id());
    }
}

// Bad input from anyone: dropped with at most one trace line each, and the outstanding
// request still completes once with its answer.
TEST(SessionAnswer, BadInputLeavesRequestsAlone)
{
    int st;
    v3MP mp(OctetStr("Skyrameter"), 0, st);   // outlives the session, as in the program
    auto s = StartSession();
    ASSERT_TRUE(s);
    RawUdp agent;
    RawUdp stranger;
    CTarget target(agent.address());
    target.set_timeout(500);
    Recorder rec;
    Pdu pdu = PduOf({"1.3.6.1.2.1.1.1.0"});
    ASSERT_EQ(s->get(pdu, target, Recorder::Callback, &rec), 0);
    unsigned short port = 0;
    ASSERT_FALSE(agent.Receive(2000, &port).empty());

    Pdu unknown;
    unknown.set_type(SNMP_PDU_RESPONSE);
    unknown.set_request_id(pdu.get_request_id() + 1);
    Pdu trap;
    trap.set_type(SNMP_PDU_TRAP);
    trap.set_request_id(pdu.get_request_id());
    Pdu right;
    right.set_type(SNMP_PDU_RESPONSE);
    right.set_request_id(pdu.get_request_id());
    right += Vb(Oid("1.3.6.1.2.1.1.1.0"));
    std::string good = Bytes(right);
    // an unauthenticated report of an SNMPv3 engine that nobody asked
    std::string report;
    {
        Pdu r;
        r.set_type(SNMP_PDU_REPORT);
        Vb vb(Oid("1.3.6.1.6.3.15.1.1.4.0"));
        vb.set_counter32(1);
        r += vb;
        r.set_context_engine_id(OctetStr("\x80\x00\x7e\xd9\x80\x01"));
        std::string scoped;
        ASSERT_EQ(xSnmpScopedPduEncode(r, scoped), SNMP_CLASS_SUCCESS);
        std::string sp;
        BerWriter w(sp);
        size_t m = w.begin(BER_SEQUENCE);
        w.octets(std::string("\x80\x00\x7e\xd9\x80\x01", 6));
        w.int32(1);
        w.int32(10);
        w.octets(std::string());
        w.octets(std::string());
        w.octets(std::string());
        w.end(m);
        SnmpV3Header h;
        h.msg_id = 12345;
        size_t off;
        ASSERT_EQ(xSnmpMsgEncodeV3(h, sp, scoped, false, report, off), SNMP_CLASS_SUCCESS);
    }
    const std::string inputs[] = {
        std::string("\x30\x03\x02\x01", 4),           // truncated
        std::string("\x30\x80\x02\x01\x00\x00\x00", 7),   // indefinite length
        "garbage that is no BER at all",
        Bytes(unknown),
        Bytes(trap, "public", SNMP_VERSION_2C),
        report,
        good.substr(0, good.size() - 3),
        std::string(),
    };
    // a response to an unknown id after each input: its trace line says that both copies
    // before it have been handled
    Pdu marker;
    marker.set_type(SNMP_PDU_RESPONSE);
    marker.set_request_id(pdu.get_request_id() ^ 0x5a5a);
    std::snprintf(gMarker, sizeof gMarker, "id %ld", (long)marker.get_request_id());
    xSnmpTraceSetHook(gCountTrace);
    for (const std::string& in : inputs) {
        gTraceLines = 0;
        gMarkerSeen = false;
        stranger.SendTo(port, in);
        agent.SendTo(port, in);
        agent.SendTo(port, Bytes(marker));
        for (int i = 0; i < 500 && !gMarkerSeen; ++i)
            Sleep(10);
        EXPECT_TRUE(gMarkerSeen);
        EXPECT_LE(gTraceLines.load(), 2) << "per copy at most one line";
    }
    xSnmpTraceSetHook(nullptr);
    EXPECT_EQ(rec.Count(), 0u);
    EXPECT_EQ(s->get_outstanding_count(), 1);
    agent.SendTo(port, good);
    ASSERT_EQ(rec.WaitFor(1, 2000), 1u);
    EXPECT_EQ(rec.Calls()[0].reason, SNMP_CLASS_ASYNC_RESPONSE);
    EXPECT_EQ(rec.WaitFor(2, 300), 1u);
}

TEST(SessionLifetime, DeleteDropsOutstandingWithoutCallbacks)
{
    RawUdp agent;
    Recorder rec;
    {
        auto s = StartSession();
        ASSERT_TRUE(s);
        CTarget target(agent.address());
        target.set_timeout(20);
        for (int i = 0; i < 10; i++) {
            Pdu pdu = PduOf({"1.3.6.1.2.1.1.1.0"});
            ASSERT_EQ(s->get(pdu, target, Recorder::Callback, &rec), 0);
        }
        EXPECT_EQ(s->get_outstanding_count(), 10);
    }
    EXPECT_EQ(rec.WaitFor(1, 500), 0u);
}

// Hidden discovery against crafted reports: the engine ID is learned, and with no user for
// it the callback gets the locally raised 1404 and the report; an unauthenticated
// notInTimeWindows report to a request is not absorbed.
TEST(SessionDiscovery, CraftedReports)
{
    const char* engine = "80007ed98001020304";
    Peer peer(std::string("[\"report:1.3.6.1.6.3.15.1.1.4.0:") + engine + "\", \"report:1.3.6.1.6.3.15.1.1.2.0:" +
              engine + "\", \"report:1.3.6.1.6.3.15.1.1.3.0:" + engine + "\"]");
    ASSERT_TRUE(peer.Start());
    int st;
    v3MP mp(OctetStr("Skyrameter"), 0, st);
    ASSERT_EQ(st, SNMPv3_MP_OK);
    auto s = StartSession();
    ASSERT_TRUE(s);
    UTarget target(Loopback(peer.port()), "nobody");
    target.set_timeout(100);
    Recorder rec;
    Pdu pdu;
    pdu.set_security_level(SNMP_SECURITY_LEVEL_AUTH_PRIV);
    ASSERT_EQ(s->get(pdu, target, Recorder::Callback, &rec), 0);
    ASSERT_EQ(rec.WaitFor(1, 3000), 1u);
    Call c = rec.Calls()[0];
    OctetStr want;
    ASSERT_TRUE(want.from_hex(engine));
    EXPECT_EQ(c.reason, SNMPv3_USM_UNKNOWN_SECURITY_NAME);
    EXPECT_EQ(c.pdu.get_type(), SNMP_PDU_REPORT);
    EXPECT_EQ(c.pdu.context_engine_id(), want);
    ASSERT_EQ(c.target->get_type(), SnmpTarget::type_utarget);
    EXPECT_EQ(static_cast<UTarget&>(*c.target).engine_id(), want);
    OctetStr known;
    EXPECT_EQ(mp.get_from_engine_id_table(known, "127.0.0.1", peer.port()), SNMPv3_MP_OK);
    EXPECT_EQ(known, want);
    EXPECT_EQ(known.get_printable(), "80 00 7E D9 80 01 02 03 04");

    // now with a user: the request goes out at authPriv; the peer answers with an
    // unauthenticated notInTimeWindows, then an unknownUserNames report
    ASSERT_EQ(mp.get_usm()->add_usm_user("nobody", "nobody", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128,
                                         "authpass1", "privpass1",
                                         ("127.0.0.1/" + std::to_string(peer.port())).c_str()),
              SNMPv3_USM_OK);
    for (int expect : {SNMPv3_USM_NOT_IN_TIME_WINDOW, SNMPv3_USM_UNKNOWN_SECURITY_NAME}) {
        Recorder r2;
        Pdu p2 = PduOf({"1.3.6.1.2.1.1.1.0"});
        p2.set_security_level(SNMP_SECURITY_LEVEL_AUTH_PRIV);
        ASSERT_EQ(s->get(p2, target, Recorder::Callback, &r2), 0);
        ASSERT_EQ(r2.WaitFor(1, 3000), 1u);
        Call c2 = r2.Calls()[0];
        EXPECT_EQ(c2.reason, SNMP_CLASS_ASYNC_RESPONSE);
        EXPECT_EQ(c2.pdu.get_type(), SNMP_PDU_REPORT);
        EXPECT_EQ(c2.pdu.get_error_status(), 0);
        ASSERT_GE(c2.pdu.get_vb_count(), 1);
        EXPECT_EQ(snmp_report_status(c2.pdu.vb(0)), expect);
        EXPECT_EQ(static_cast<UTarget&>(*c2.target).engine_id(), want);
    }
}

// A walk that sends each next GetNext from inside its callback, and threads that send while
// holding a lock that the callbacks take too (the program's SNMP lock).
TEST(SessionThreads, CallbacksSendAndThreadsShareALock)
{
    Peer peer("[]");
    ASSERT_TRUE(peer.Start());
    auto s = StartSession();
    ASSERT_TRUE(s);
    CTarget target(Loopback(peer.port()));
    target.set_timeout(300);

    Recorder walk;
    std::vector<int32_t> values;
    walk.hook = [&](Snmp* session, Call& c) {
        if (c.reason != SNMP_CLASS_ASYNC_RESPONSE || c.pdu.get_error_status() != 0)
            return;
        if (!c.pdu.vb(0).get_oid().starts_with(Oid("1.3.6.1.4.1.32473.5")))
            return;
        int32_t v = 0;
        c.pdu.vb(0).get_value(v);
        values.push_back(v);
        Pdu next = c.pdu;
        EXPECT_EQ(session->get_next(next, *c.target, Recorder::Callback, &walk), 0);
    };
    Pdu first = PduOf({"1.3.6.1.4.1.32473.5"});
    ASSERT_EQ(s->get_next(first, target, Recorder::Callback, &walk), 0);
    EXPECT_EQ(walk.WaitFor(9, 10000), 9u);
    EXPECT_EQ(values, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));

    std::mutex appLock;
    std::map<int32_t, int> completions;
    Recorder many;
    many.hook = [&](Snmp*, Call& c) {
        std::lock_guard<std::mutex> guard(appLock);
        completions[c.pdu.get_request_id()]++;
    };
    std::vector<int32_t> sent;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; i++) {
                std::lock_guard<std::mutex> guard(appLock);
                Pdu pdu = PduOf({"1.3.6.1.2.1.1.5.0"});
                if (s->get(pdu, target, Recorder::Callback, &many) == 0)
                    sent.push_back(pdu.get_request_id());
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(sent.size(), 200u);
    EXPECT_EQ(many.WaitFor(200, 20000), 200u);
    std::lock_guard<std::mutex> guard(appLock);
    for (int32_t id : sent)
        EXPECT_EQ(completions[id], 1) << id;
}

}  // namespace
