// Request logic of a session over a fake transport and clock: answers, duplicates, late and
// foreign datagrams, retries and time-outs, and the hidden SNMPv3 discovery with what may and
// may not answer it.
#include "snmp/sessioncore.h"

#include <gtest/gtest.h>

#include <set>

#include "snmp/snmpid.h"
#include "snmp/snmptrace.h"
#include "snmp/v3mp.h"
#include "tests/snmp/sessioncore_fakes.h"
#include "tests/snmp/snmptest.h"

namespace {

using snmptest::CoreRecorder;
using snmptest::CountingIds;
using snmptest::FakeClock;
using snmptest::FakeTransport;

// The two addresses share the port and differ in the host alone, so a test that feeds from
// kStranger shows what the core does with the sender's IP address.
const UdpAddress kAgent("127.0.0.1/16161");
const UdpAddress kStranger("127.0.0.2/16161");
// The length 8 is needed because the second byte is zero: built from the literal alone, the string
// would end after one byte.
const OctetStr kEngine(std::string("\x80\x00\x1f\x88\x80\x51\x52\x53", 8));

// The request id decides which community request this answers. The value lets a test tell the
// genuine answer ("agent") from a planted one ("injected").
Pdu Response(int32_t request_id, const char* value = "agent")
{
    Pdu pdu;
    pdu.set_type(SNMP_PDU_RESPONSE);
    pdu.set_request_id(request_id);
    Vb vb(Oid("1.3.6.1.2.1.1.5.0"));
    vb.set_value(OctetStr(value));
    pdu += vb;
    return pdu;
}

// Library trace lines while a test runs.
std::vector<std::string> gTraced;
// The hook is handed nothing but the line, so the lines are collected in a global; clear it before
// setting the hook, or lines of an earlier test would still match.
void gTrace(const char* line) { gTraced.push_back(line); }
bool Traced(const char* part)
{
    for (const std::string& line : gTraced)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// A failed encoding marks the test as failed but still returns the bytes, so look at this
// expectation first when a later one fails as well.
std::string Community(const Pdu& pdu, int version = SNMP_VERSION_2C)
{
    std::string out;
    EXPECT_EQ(xSnmpMsgEncodeCommunity(version, "public", pdu, out), SNMP_CLASS_SUCCESS);
    return out;
}

// The transport and clock are declared before the core because it is built from them, and members
// are constructed in the order of their declaration.
struct CoreFixture : ::testing::Test {
    FakeTransport transport;
    FakeClock clock;
    SnmpSessionCore core{transport, clock, IpAddress::version_ipv4, nullptr};
    CoreRecorder rec;
    // Counted ids let the tests name ids outright: the first community request is 1, the next 2. A
    // test may replace the source before its first request.
    void SetUp() override { core.set_id_source(CountingIds()); }
    // There is no thread here: what a datagram causes, a callback or another send, can be checked
    // as soon as this returns.
    void Feed(const std::string& bytes, const UdpAddress& from = kAgent)
    {
        core.on_datagram(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), from);
    }
    // Returns send_request's status, 0 when the request was accepted. The security level matters
    // to the SNMPv3 tests, where an answer must come back at this same level.
    int Get(const SnmpTarget& target)
    {
        Pdu pdu;
        pdu += Vb(Oid("1.3.6.1.2.1.1.5.0"));
        pdu.set_security_level(SNMP_SECURITY_LEVEL_AUTH_NOPRIV);
        return core.send_request(SNMP_PDU_GET, pdu, target, CoreRecorder::Callback, &rec);
    }
};

// The clock starts at 1000 and a try lasts 1000 ms. With one retry a request is sent at once,
// again after 1 s, and times out after 2 s.
TEST_F(CoreFixture, CommunityAnswersDuplicatesLateAndForeign)
{
    CTarget target(kAgent);
    target.set_version(SNMP_VERSION_2C);
    target.set_timeout(100);   // 1 s
    target.set_retry(1);
    ASSERT_EQ(Get(target), 0);
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_TRUE(transport.sent[0].to == kAgent);

    Feed(Community(Response(2)));                        // another request id
    Feed(Community(Response(1), SNMP_VERSION_1));        // another version
    // The header promises three bytes of content but two follow, so decoding has to fail without
    // disturbing the outstanding request.
    Feed("\x30\x03\x02\x01", kAgent);                    // broken
    EXPECT_TRUE(rec.calls.empty());

    clock.now += 1000;                                   // the retry: the same bytes again
    core.expire();
    ASSERT_EQ(transport.sent.size(), 2u);
    // The retry keeps its request id, so an answer to either send completes the request.
    EXPECT_EQ(transport.sent[1].bytes, transport.sent[0].bytes);

    gTraced.clear();
    SnmpTraceHook before = xSnmpTraceSetHook(gTrace);
    // A community answer is matched by its request id, not by its sender; the callback's target
    // then carries the address it really came from. The hook is set around this one call and the
    // previous one put back, so other tests are not traced.
    Feed(Community(Response(1)), kStranger);             // delivered with its sender, and traced
    xSnmpTraceSetHook(before);
    EXPECT_TRUE(Traced("came from 127.0.0.2/16161"));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].reason, SNMP_CLASS_ASYNC_RESPONSE);
    EXPECT_TRUE(rec.calls[0].target->address() == kStranger);
    // The first answer removed the request, so the same id now matches nothing.
    Feed(Community(Response(1)));                        // duplicate
    EXPECT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(core.outstanding(), 0);

    // Sent at 2000, repeated at 3000, timed out at 4000: the steps below stop at 3999 to show that
    // it does not end a millisecond early.
    ASSERT_EQ(Get(target), 0);                           // request id 2 runs out
    clock.now += 1000;
    core.expire();
    clock.now += 999;
    core.expire();
    EXPECT_EQ(rec.calls.size(), 1u);
    clock.now += 1;
    core.expire();
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[1].reason, SNMP_CLASS_TIMEOUT);
    EXPECT_EQ(rec.calls[1].pdu.get_error_status(), SNMP_CLASS_TIMEOUT);
    Feed(Community(Response(2)));                        // late
    EXPECT_EQ(rec.calls.size(), 2u);
    // With nothing outstanding there is no deadline, which is told as the largest value rather
    // than as 0, a time already past.
    EXPECT_EQ(core.next_deadline(), UINT64_MAX);
}

TEST(SnmpIds, RandomInRangeAndNotInSequence)
{
    std::set<int32_t> seen;
    int successors = 0;
    int32_t last = 0;
    for (int i = 0; i < 2000; ++i) {
        int32_t id = xSnmpNewId();
        EXPECT_GT(id, 0);
        seen.insert(id);
        // A plain counter would score on nearly every one of the 2000 draws; random ids may do so
        // once by chance, hence the limit of 2 below.
        successors += id == last + 1;
        last = id;
    }
    // 31 random bits: one pair among 2000 meets about once in a thousand runs
    EXPECT_GE(seen.size(), 1998u);
    EXPECT_LT(successors, 2);
}

// An id that meets an outstanding request is drawn again, so the request still goes out.
TEST_F(CoreFixture, AnIdStillOutstandingIsNotTakenAgain)
{
    std::vector<int32_t> ids{7, 7, 7, 9};
    size_t at = 0;
    // The first request takes 7; the second draws 7 twice more, finds it in use and settles on 9.
    // Past the end the last id is repeated, so the index stays in range.
    core.set_id_source([&] { return ids[at < ids.size() ? at++ : ids.size() - 1]; });
    CTarget target(kAgent);
    target.set_version(SNMP_VERSION_2C);
    ASSERT_EQ(Get(target), 0);
    ASSERT_EQ(Get(target), 0);
    EXPECT_EQ(core.outstanding(), 2);
    // Answered in reverse order, to show that answers are matched by id and not by the order of
    // sending.
    Feed(Community(Response(9)));
    Feed(Community(Response(7)));
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0].pdu.get_request_id(), 9);
    EXPECT_EQ(rec.calls[1].pdu.get_request_id(), 7);
    EXPECT_EQ(core.outstanding(), 0);
}

TEST_F(CoreFixture, RefusedSendAndWrongFamily)
{
    CTarget target(kAgent);
    transport.refuse = true;
    // The refusal is told by the return value and the request is not kept, so no time-out follows
    // for it.
    EXPECT_EQ(Get(target), SNMP_CLASS_TL_FAILED);
    EXPECT_EQ(core.outstanding(), 0);
    transport.refuse = false;
    // The core was made for IPv4, so an IPv6 target is turned down even though the transport
    // accepts again.
    CTarget v6(UdpAddress("::1/161"));
    EXPECT_EQ(Get(v6), SNMP_CLASS_INVALID_ADDRESS);
    core.stop();
    EXPECT_EQ(Get(target), SNMP_CLASS_RESOURCE_UNAVAIL);
}

// Held sends: entered at once, sent in their order (over two sessions) after the hold, each
// time-out from its own send; a refused one is taken back without a callback. A pause sends at
// once and tells the refusal.
TEST(SnmpSendHold, HeldSendsGoInOrderAfterTheHoldAndARefusedOneIsTakenBack)
{
    // A refused datagram is recorded too, so places count every attempt: refused = {3} hits the
    // fourth send, whichever session it comes from.
    struct Refusing : FakeTransport {
        std::set<size_t> refused;  // places in sent
        bool send_to(const std::string& bytes, const UdpAddress& to) override
        {
            sent.push_back(snmptest::Sent{bytes, to});
            return !refused.count(sent.size() - 1);
        }
    } transport;
    FakeClock clock;
    CoreRecorder rec;
    // Both sessions share one transport, so its list shows the order across them. The fixed id 100
    // marks the second session and allows it one outstanding request, since a clash would draw 100
    // again.
    SnmpSessionCore one{transport, clock, IpAddress::version_ipv4, nullptr};
    SnmpSessionCore two{transport, clock, IpAddress::version_ipv4, nullptr};
    one.set_id_source(CountingIds());
    two.set_id_source([] { return 100; });
    CTarget target(kAgent);
    target.set_version(SNMP_VERSION_2C);
    target.set_timeout(100);  // 1 s
    target.set_retry(0);
    auto get = [&](SnmpSessionCore& core) {
        Pdu pdu;
        pdu += Vb(Oid("1.3.6.1.2.1.1.5.0"));
        return core.send_request(SNMP_PDU_GET, pdu, target, CoreRecorder::Callback, &rec);
    };
    auto ids = [&] {
        std::vector<int32_t> out;
        for (const snmptest::Sent& d : transport.sent) {
            int version;
            OctetStr community;
            Pdu pdu;
            EXPECT_EQ(xSnmpMsgDecodeCommunity(reinterpret_cast<const uint8_t*>(d.bytes.data()), d.bytes.size(),
                                              version, community, pdu),
                      SNMP_CLASS_SUCCESS);
            out.push_back(pdu.get_request_id());
        }
        return out;
    };
    {
        // Neither session is told of the hold: it works on the sends of this thread, whichever
        // session makes them.
        SnmpSendHold hold;
        ASSERT_EQ(get(one), 0);  // id 1
        ASSERT_EQ(get(two), 0);  // id 100
        {
            SnmpSendHold inner;  // nested: the outer one sends
            ASSERT_EQ(get(one), 0);  // id 2
        }
        {
            SnmpSendHold::Pause now;
            transport.refused = {0};
            EXPECT_EQ(get(one), SNMP_CLASS_TL_FAILED);  // id 3, at once
        }
        // Only the paused send has gone out, ahead of three requests entered before it. It also
        // shows that the end of the nested hold sent nothing.
        EXPECT_EQ(ids(), (std::vector<int32_t>{3}));
        EXPECT_EQ(one.outstanding(), 2);
        EXPECT_EQ(two.outstanding(), 1);
        clock.now += 900;
        // Place 0 was id 3, so the flush fills place 1 with id 1, place 2 with id 100 and place 3
        // with id 2.
        transport.refused = {3};  // id 2
        hold.flush();
        EXPECT_EQ(ids(), (std::vector<int32_t>{3, 1, 100, 2}));
        // Id 2 is gone although its send_request returned 0: under a hold, 0 means entered, and a
        // later refusal reaches the caller neither as a status nor as a callback.
        EXPECT_EQ(one.outstanding(), 1);
        EXPECT_EQ(two.outstanding(), 1);
        // A flush does not end the hold; this request waits until the scope closes.
        ASSERT_EQ(get(one), 0);  // id 4, held again
        EXPECT_EQ(transport.sent.size(), 4u);
    }
    EXPECT_EQ(ids(), (std::vector<int32_t>{3, 1, 100, 2, 4}));
    EXPECT_TRUE(rec.calls.empty());
    // entered at 1000 and sent at 1900: the time-out runs out at 2900, not at 2000
    clock.now += 500;
    one.expire();
    two.expire();
    EXPECT_TRUE(rec.calls.empty());
    // Now 3000, past the 2900 at which ids 1, 100 and 4 run out; without retries each ends in a
    // single time-out.
    clock.now += 600;
    one.expire();
    two.expire();
    ASSERT_EQ(rec.calls.size(), 3u);
    // A set, because the order of time-outs is not part of the check; the count of 3 above rules
    // out a repeated one.
    std::set<int32_t> timedOut;
    for (const snmptest::CoreCall& call : rec.calls) {
        EXPECT_EQ(call.reason, SNMP_CLASS_TIMEOUT);
        timedOut.insert(call.pdu.get_request_id());
    }
    EXPECT_EQ(timedOut, (std::set<int32_t>{1, 4, 100}));
    // after the hold the thread sends at once again
    ASSERT_EQ(get(one), 0);
    EXPECT_EQ(transport.sent.size(), 6u);
}

// SNMPv3: the agent's side is built with the same message processor, which knows the user
// for the agent's engine once discovery has taught it.
struct CoreV3Fixture : CoreFixture {
    // Must stay before mp, whose constructor reports through it: initialised later, its 0 would
    // overwrite the result that SetUp checks.
    int status = 0;
    v3MP mp{OctetStr("Skyrameter"), 0, status};
    UTarget target{kAgent, "u"};
    void SetUp() override
    {
        // Without the base SetUp the ids would not be counted, and the discovery test relies on
        // their values.
        CoreFixture::SetUp();
        ASSERT_EQ(status, SNMPv3_MP_OK);
        // The user is entered under the agent's printed address, as its engine ID is not known
        // before discovery. Build messages for "u" only once the engine table holds the agent.
        ASSERT_EQ(mp.get_usm()->add_usm_user("u", "u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128,
                                             "auth-password", "priv-password", kAgent.get_printable().c_str()),
                  SNMPv3_USM_OK);
        target.set_timeout(100);
        target.set_retry(0);
    }
    // Plays the agent: msg_id must be that of the message being answered, and an unauthenticated
    // message goes without a user name.
    std::string Agent(const Pdu& pdu, int level, int32_t msg_id, const OctetStr& engine = kEngine)
    {
        std::string out;
        EXPECT_EQ(mp.snmp_build(pdu, engine, level == SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV ? "" : "u", level, msg_id, out),
                  SNMPv3_MP_OK);
        return out;
    }
    // The OID decides what the core makes of a report: the one ending in 4.0 completes a
    // discovery, the one ending in 2.0 makes it send the request again.
    static Pdu Report(const char* oid)
    {
        Pdu pdu;
        pdu.set_type(SNMP_PDU_REPORT);
        Vb vb{Oid(oid)};
        vb.set_counter32(1);
        pdu += vb;
        return pdu;
    }
    static int32_t MsgId(const std::string& bytes)
    {
        SnmpV3Frame frame;
        EXPECT_EQ(xSnmpMsgDecodeV3(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), frame),
                  SNMP_CLASS_SUCCESS);
        return frame.header.msg_id;
    }
};

TEST_F(CoreV3Fixture, DiscoveryAcceptsOnlyItsReport)
{
    ASSERT_EQ(Get(target), 0);
    ASSERT_EQ(transport.sent.size(), 1u);
    int32_t discovery = MsgId(transport.sent[0].bytes);
    // Id 1 went to the request itself, which waits; what was sent is the discovery message with id
    // 2.
    EXPECT_EQ(discovery, 2);

    // none of these may answer the discovery, change the engine ID or deliver values
    Feed(Agent(Response(1, "injected"), SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV, discovery, OctetStr()));
    Feed(Agent(Response(1, "injected"), SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV, discovery));
    // Right in all but the sender. Unlike a community answer, a discovery report has to come from
    // the address that was asked, or anyone could set the engine ID.
    Feed(Agent(Report("1.3.6.1.6.3.15.1.1.4.0"), SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV, discovery), kStranger);
    Feed(Agent(Report("1.3.6.1.6.3.15.1.1.4.0"), SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV, discovery + 1));
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(transport.sent.size(), 1u);
    OctetStr engine;
    EXPECT_EQ(mp.get_from_engine_id_table(engine, kAgent), SNMPv3_MP_ERROR);
    EXPECT_EQ(mp.get_from_engine_id_table(engine, kStranger), SNMPv3_MP_ERROR);

    // the report of the agent: the request goes out authenticated, with its bindings
    Feed(Agent(Report("1.3.6.1.6.3.15.1.1.4.0"), SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV, discovery));
    ASSERT_EQ(transport.sent.size(), 2u);
    ASSERT_EQ(mp.get_from_engine_id_table(engine, kAgent), SNMPv3_MP_OK);
    EXPECT_EQ(engine, kEngine);
    int32_t request = MsgId(transport.sent[1].bytes);
    SnmpV3Received asked;
    ASSERT_EQ(mp.snmp_parse(reinterpret_cast<const uint8_t*>(transport.sent[1].bytes.data()),
                            transport.sent[1].bytes.size(), kAgent.get_printable(), asked),
              SNMPv3_MP_OK);
    EXPECT_EQ(asked.security_level, SNMP_SECURITY_LEVEL_AUTH_NOPRIV);
    // The binding travels in this second message, once the engine is known and the message can be
    // authenticated.
    EXPECT_EQ(asked.pdu.get_vb_count(), 1);

    // a second discovery report, an unauthenticated response and one at another level
    Feed(Agent(Report("1.3.6.1.6.3.15.1.1.4.0"), SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV, discovery));
    Feed(Agent(Response(1, "injected"), SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV, request));
    // Both responses carry the right msgID, one below and one above the level asked for: the level
    // must be equal, and higher is not accepted either.
    Feed(Agent(Response(1, "injected"), SNMP_SECURITY_LEVEL_AUTH_PRIV, request));
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(transport.sent.size(), 2u);

    // Still accepted after the rejected ones, so a forged response does not use up the request.
    Feed(Agent(Response(1), SNMP_SECURITY_LEVEL_AUTH_NOPRIV, request));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].reason, SNMP_CLASS_ASYNC_RESPONSE);
    OctetStr value;
    EXPECT_EQ(rec.calls[0].pdu.vb(0).get_value(value), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(value, OctetStr("agent"));
    // The caller's target had no engine ID; the one handed to the callback carries what discovery
    // learned.
    EXPECT_EQ(static_cast<UTarget&>(*rec.calls[0].target).engine_id(), kEngine);
}

TEST_F(CoreV3Fixture, NotInTimeWindowReportIsAbsorbedOnce)
{
    // With the engine already known, the first message sent is the request and no discovery comes
    // before it.
    ASSERT_EQ(mp.add_to_engine_id_table(kEngine, kAgent), SNMPv3_MP_OK);
    ASSERT_EQ(Get(target), 0);
    ASSERT_EQ(transport.sent.size(), 1u);
    int32_t first = MsgId(transport.sent[0].bytes);
    Pdu window = Report("1.3.6.1.6.3.15.1.1.2.0");
    Feed(Agent(window, SNMP_SECURITY_LEVEL_AUTH_NOPRIV, first));
    ASSERT_EQ(transport.sent.size(), 2u);                // sent again, once
    EXPECT_TRUE(rec.calls.empty());
    int32_t second = MsgId(transport.sent[1].bytes);
    // The repeat gets a msgID of its own, so the next report has to name the second message to
    // count.
    EXPECT_NE(second, first);
    // The same report again is delivered instead of causing a third send; otherwise an agent that
    // keeps reporting this would keep the request going forever.
    Feed(Agent(window, SNMP_SECURITY_LEVEL_AUTH_NOPRIV, second));
    ASSERT_EQ(rec.calls.size(), 1u);                     // the second one is the answer
    EXPECT_EQ(rec.calls[0].pdu.get_type(), SNMP_PDU_REPORT);
    EXPECT_EQ(transport.sent.size(), 2u);
}

TEST_F(CoreV3Fixture, DiscoveryThatRunsOutIsForgotten)
{
    ASSERT_EQ(Get(target), 0);
    int32_t discovery = MsgId(transport.sent[0].bytes);
    // The discovery runs on the request's own limits, 1 s and no retry, so the caller sees an
    // ordinary time-out of its request.
    clock.now += 1000;
    core.expire();
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].reason, SNMP_CLASS_TIMEOUT);
    // its late report teaches nothing
    Feed(Agent(Report("1.3.6.1.6.3.15.1.1.4.0"), SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV, discovery));
    OctetStr engine;
    EXPECT_EQ(mp.get_from_engine_id_table(engine, kAgent), SNMPv3_MP_ERROR);
}

}  // namespace
