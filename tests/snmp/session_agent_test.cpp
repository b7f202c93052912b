// Sessions against Net-SNMP's snmpd: SNMPv1 Get, Set and GetNext walks of a simulated table,
// SNMPv3 with each protocol pair behind the hidden discovery, the agent's reports, a wrong
// privacy password, a restart that raises the engine boots, the maker's engine-ID formats,
// both address families at once, and 1,000 outstanding requests over 100 agent ports.
#include "tests/snmp/session_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "support/testsupport.h"
#include "support/unixhost.h"

using namespace sessiontest;

namespace {

// Static storage gives all tests here the same object, and it outlives every fixture's sessions.
SocketsUp gSockets;

const char* kTable =
    "1.3.6.1.4.1.32473.3.1.2.1 string row1\n"
    "1.3.6.1.4.1.32473.3.1.2.2 string row2\n"
    "1.3.6.1.4.1.32473.3.1.2.3 string row3\n"
    "1.3.6.1.4.1.32473.3.1.2.4 string row4\n"
    "1.3.6.1.4.1.32473.3.1.2.5 string row5\n"
    "1.3.6.1.4.1.32473.3.1.3.1 integer 10\n"
    "1.3.6.1.4.1.32473.3.1.3.3 integer 30\n"
    "1.3.6.1.4.1.32473.3.1.3.5 integer 50\n"
    "1.3.6.1.4.1.32473.4.0 integer 5\n";

const char* kSysDescr = "1.3.6.1.2.1.1.1.0";
const char* kSysContact = "1.3.6.1.2.1.1.4.0";

std::string Text(const Vb& vb)
{
    OctetStr s;
    vb.get_value(s);
    return s.str();
}

std::string Key(int port)
{
    return "127.0.0.1/" + std::to_string(port);
}

// An snmpd with a simulated device and the extra lines.
struct Agent {
    // Declared before the agent, so it is destroyed after it and the folder with the device file
    // stays in place while the agent object exists.
    skytest::TempDir dir;
    std::unique_ptr<skytest::SnmpAgent> agent;
    Agent(std::vector<std::string> lines, bool ipv6 = false)
    {
        skytest::WriteFile(dir.file("device.txt"), kTable);
        // The device file is written before the line naming it is added. The vector was taken by
        // value, so the caller's list stays unchanged.
        lines.push_back(skytest::SimDeviceLine(skytest::HostPath(dir.file("device.txt"))));
        // This only builds the agent object. Each test calls Start() itself, so that it can report
        // the log on failure.
        agent.reset(new skytest::SnmpAgent(lines, ipv6));
    }
    int port() const { return agent->port(); }
};

// One request and its single callback.
Call Ask(Snmp& s, int type, Pdu& pdu, const SnmpTarget& target, int ms = 5000)
{
    // The session is handed the address of this local, so ms has to be longer than the request can
    // stay outstanding, retries included.
    Recorder rec;
    // Any type other than GET and GETNEXT is sent as a Set.
    int rc = type == SNMP_PDU_GET ? s.get(pdu, target, Recorder::Callback, &rec)
           : type == SNMP_PDU_GETNEXT ? s.get_next(pdu, target, Recorder::Callback, &rec)
                                      : s.set(pdu, target, Recorder::Callback, &rec);
    EXPECT_EQ(rc, 0);
    // A failed send skips the wait, because no callback is to be expected. The empty Call returned
    // then lets the caller's own checks run on and fail, so callers test the target or the
    // variable count before using them.
    if (rc != 0 || rec.WaitFor(1, ms) < 1) {
        ADD_FAILURE() << "no callback";
        return Call();
    }
    // Waits another 100 ms for a second callback. A count still at 1 shows that the request was
    // completed once and not, say, answered and then timed out as well.
    EXPECT_EQ(rec.WaitFor(2, 100), 1u);
    return rec.Calls()[0];
}

// Walks the columns with GetNext requests sent from the callbacks; the values of each column.
std::vector<std::vector<std::string>> Walk(Snmp& s, const SnmpTarget& target, const std::vector<std::string>& columns,
                                           int level = SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV)
{
    Recorder rec;
    std::vector<std::vector<std::string>> got(columns.size());
    bool done = false;
    // The hook drives the walk: each response is checked, stored and turned into the next request,
    // so after the first send the calling thread only waits.
    rec.hook = [&](Snmp* session, Call& c) {
        // A timeout, an error status or a wrong number of variables ends the walk before any
        // variable is read.
        bool more = c.reason == SNMP_CLASS_ASYNC_RESPONSE && c.pdu.get_error_status() == 0 &&
                    c.pdu.get_vb_count() == (int)columns.size();
        // All columns are checked before any value is stored, so a response is kept whole or not
        // at all. Walking columns 2 and 3 together, the third response holds row3 and 50; the
        // fourth holds row4 and 4.0, which lies outside column 3, so row4 is dropped. Values are
        // paired by response and not by row index: row2 arrives together with 30.
        for (int i = 0; more && i < c.pdu.get_vb_count(); i++)
            more = c.pdu.vb(i).get_oid().starts_with(Oid(columns[(size_t)i].c_str()));
        for (int i = 0; more && i < c.pdu.get_vb_count(); i++) {
            const Vb& vb = c.pdu.vb(i);
            int32_t n;
            // n is read only after get_value has returned 0 and so filled it. Integers are stored
            // as decimal text, which lets one string table hold both kinds of column.
            got[(size_t)i].push_back(vb.get_syntax() == SNMP_SYNTAX_INT32 && vb.get_value(n) == 0 ? std::to_string(n)
                                                                                                : Text(vb));
        }
        if (more) {
            // The OIDs of the response are the starting points of the next GetNext. Sending may
            // change the PDU it is given, so a copy goes out and the recorded one stays as
            // received.
            Pdu next = c.pdu;
            more = session->get_next(next, *c.target, Recorder::Callback, &rec) == 0;
        }
        // Reached at the end of a column, on an error and when the next send fails, so the waiting
        // loop below does not depend on a clean end.
        if (!more)
            done = true;
    };
    Pdu pdu;
    for (const std::string& col : columns)
        pdu += Vb(Oid(col.c_str()));
    // Set on the first request only; the later ones are copies of responses and carry the level
    // found there.
    pdu.set_security_level(level);
    EXPECT_EQ(s.get_next(pdu, target, Recorder::Callback, &rec), 0);
    // Each round waits for one more callback or 200 ms, so a walk that stalls gives up after at
    // most 100 rounds, about 20 seconds.
    for (int i = 0; i < 100 && !done; i++)
        rec.WaitFor(rec.Count() + 1, 200);
    EXPECT_TRUE(done);
    return got;
}

// Every test gets a fresh v3MP and IPv4 session, so users, engine IDs and boots learned in one
// test do not reach the next. SetUp creates the v3MP first, and a fatal failure there keeps the
// test body from running.
struct SessionAgent : ::testing::Test {
    void SetUp() override
    {
        int st;
        mp.reset(new v3MP(OctetStr("Skyrameter"), 0, st));
        ASSERT_EQ(st, SNMPv3_MP_OK);
        session = StartSession();
        ASSERT_TRUE(session);
    }
    // Starts an agent with the users of UserLines and that engine ID ("0x..."); its bytes.
    OctetStr StartV3(std::unique_ptr<Agent>& a, const char* engine, std::vector<std::string> extra = {});

    std::unique_ptr<v3MP> mp;          // outlives the sessions, as in the program
    // Members are destroyed in reverse order of declaration, so the session goes before mp.
    // Swapping the two lines would break that.
    std::unique_ptr<Snmp> session;
};

TEST_F(SessionAgent, V1GetSetAndWalks)
{
    Agent a({"rocommunity public 127.0.0.1", "rwcommunity private 127.0.0.1"});
    ASSERT_TRUE(a.agent->Start()) << a.agent->Log();
    CTarget target(Loopback(a.port()), "public", "private");

    // The second OID is one the agent is expected not to have. SNMPv1 fails the whole request for
    // one bad variable, and the error index counts from 1, so it must be 2.
    Pdu pdu = PduOf({kSysDescr, "1.3.6.1.2.1.1.99.0", "1.3.6.1.2.1.1.5.0"});
    Call c = Ask(*session, SNMP_PDU_GET, pdu, target);
    EXPECT_EQ(c.reason, SNMP_CLASS_ASYNC_RESPONSE);
    EXPECT_EQ(c.pdu.get_error_status(), SNMP_ERROR_NO_SUCH_NAME);
    EXPECT_EQ(c.pdu.get_error_index(), 2);

    EXPECT_EQ(Walk(*session, target, {"1.3.6.1.4.1.32473.3.1.2", "1.3.6.1.4.1.32473.3.1.3"}),
              (std::vector<std::vector<std::string>>{{"row1", "row2", "row3"}, {"10", "30", "50"}}))
        << "the sparse column ends the walk";
    // Alone, column 2 gives all five rows; the walk stops when GetNext moves on to column 3.
    EXPECT_EQ(Walk(*session, target, {"1.3.6.1.4.1.32473.3.1.2"}),
              (std::vector<std::vector<std::string>>{{"row1", "row2", "row3", "row4", "row5"}}));
    EXPECT_EQ(Walk(*session, target, {"1.3.6.1.4.1.32473.3.1.3"}),
              (std::vector<std::vector<std::string>>{{"10", "30", "50"}}));

    // Set of an OCTET STRING and of an INTEGER with the write community
    struct {
        const char* oid;
        bool text;
    } sets[] = {{kSysContact, true}, {"1.3.6.1.4.1.32473.4.0", false}};
    for (const auto& s : sets) {
        SCOPED_TRACE(s.oid);
        Pdu set;
        Vb vb(Oid(s.oid));
        if (s.text)
            vb.set_value(OctetStr("ops@example.org"));
        else
            vb.set_value(9);
        set += vb;
        Call done = Ask(*session, SNMP_PDU_SET, set, target);
        EXPECT_EQ(done.reason, SNMP_CLASS_ASYNC_RESPONSE);
        EXPECT_EQ(done.pdu.get_error_status(), 0);
        ASSERT_EQ(done.pdu.get_vb_count(), 1);
        int32_t n = 0;
        // The string is confirmed with a separate Get, the integer through the Set response and
        // the device file.
        if (s.text) {
            Pdu get = PduOf({s.oid});
            Call back = Ask(*session, SNMP_PDU_GET, get, target);
            ASSERT_EQ(back.pdu.get_vb_count(), 1);
            EXPECT_EQ(Text(back.pdu.vb(0)), "ops@example.org");
        } else {
            // the simulated device has written the value back to its file
            EXPECT_TRUE(done.pdu.vb(0).get_value(n) == 0 && n == 9);
            EXPECT_NE(skytest::ReadFile(a.dir.file("device.txt")).find("32473.4.0 integer 9"), std::string::npos);
        }
    }
    // the read community may not write
    CTarget readonly(Loopback(a.port()), "public", "public");
    Pdu set;
    // The braces matter: with parentheses this would declare a function taking an Oid parameter
    // named kSysContact.
    Vb vb{Oid(kSysContact)};
    vb.set_value(OctetStr("x"));
    set += vb;
    Call refused = Ask(*session, SNMP_PDU_SET, set, readonly);
    // The refusal must come as an answer with an error status, not as a timeout.
    EXPECT_EQ(refused.reason, SNMP_CLASS_ASYNC_RESPONSE);
    EXPECT_NE(refused.pdu.get_error_status(), 0);
}

// Agent configuration for the SNMPv3 tests. The engine ID is fixed so that a test can compare what
// discovery learned with a known value. Each rouser line sets the lowest level accepted for its
// user, and authonly has no privacy key at all.
std::vector<std::string> UserLines(const char* engine)
{
    return {std::string("exactEngineID ") + engine,
            "createUser sha128u SHA authpass-128 AES privpass-128",
            "createUser sha256u SHA-256 authpass-256 AES-256 privpass-256",
            "createUser sha1u SHA authpass-sha1 AES-256 privpass-sha1",
            "createUser authonly SHA authpass-only",
            "rouser sha128u priv", "rouser sha256u priv", "rouser sha1u priv", "rouser authonly auth"};
}

OctetStr SessionAgent::StartV3(std::unique_ptr<Agent>& a, const char* engine, std::vector<std::string> extra)
{
    std::vector<std::string> lines = UserLines(engine);
    lines.insert(lines.end(), extra.begin(), extra.end());
    // The presence of extra lines also switches the agent to IPv6; only the test with both
    // families passes any.
    a.reset(new Agent(lines, !extra.empty()));
    // EXPECT and not ASSERT, since the fatal form needs a function returning void. A failed start
    // is recorded and the test goes on.
    EXPECT_TRUE(a->agent->Start()) << a->agent->Log();
    OctetStr id;
    // Skips the "0x" in front of the hex digits.
    EXPECT_TRUE(id.from_hex(engine + 2));
    return id;
}

// One user as the manager sees it, which may differ on purpose from the agent's entry. Level 3 is
// authentication with privacy, level 2 authentication alone.
struct V3Case {
    const char* user;
    int auth;
    int priv;
    const char* auth_pass;
    const char* priv_pass;
    int level;
};

// UTarget without engine ID: discovery, then the request at its level.
Call AskV3(Snmp& s, v3MP& mp, int port, const V3Case& u, Pdu pdu, int type = SNMP_PDU_GET)
{
    // The user is filed under the agent's address, because its engine ID is not known before
    // discovery. Adding the same user again for the same port must also succeed, as the restart
    // test does that.
    EXPECT_EQ(mp.get_usm()->add_usm_user(u.user, u.user, u.auth, u.priv, u.auth_pass, u.priv_pass, Key(port).c_str()),
              SNMPv3_USM_OK);
    UTarget target(Loopback(port), u.user);
    pdu.set_security_level(u.level);
    return Ask(s, type, pdu, target);
}

TEST_F(SessionAgent, V3ProtocolPairsBehindDiscovery)
{
    const char* engine = "0x80007ED98001AABBCCDD";
    std::unique_ptr<Agent> a;
    OctetStr want = StartV3(a, engine);
    // Each entry repeats the passwords of UserLines and must change with them. sha1u is the odd
    // pair: SHA-1 yields 20 bytes while AES-256 needs a 32-byte key, so both sides must extend the
    // key in the same way.
    const V3Case cases[] = {
        {"sha128u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "authpass-128", "privpass-128", 3},
        {"sha256u", SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES256, "authpass-256", "privpass-256", 3},
        {"sha1u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES256, "authpass-sha1", "privpass-sha1", 3},
        {"authonly", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_NONE, "authpass-only", "", 2},
    };
    for (const V3Case& u : cases) {
        SCOPED_TRACE(u.user);
        Call c = AskV3(*session, *mp, a->port(), u, PduOf({kSysDescr}));
        EXPECT_EQ(c.reason, SNMP_CLASS_ASYNC_RESPONSE);
        EXPECT_EQ(c.pdu.get_type(), SNMP_PDU_RESPONSE);
        EXPECT_EQ(c.pdu.get_error_status(), 0);
        EXPECT_EQ(c.pdu.get_security_level(), u.level);
        ASSERT_EQ(c.pdu.get_vb_count(), 1);
        EXPECT_EQ(c.pdu.vb(0).get_syntax(), SNMP_SYNTAX_OCTETS);
        EXPECT_EQ(c.pdu.context_engine_id(), want);
        ASSERT_TRUE(c.target && c.target->get_type() == SnmpTarget::type_utarget);
        // The target was sent without an engine ID, so the one found here was filled in by
        // discovery.
        EXPECT_EQ(static_cast<UTarget&>(*c.target).engine_id(), want);
        EXPECT_EQ(c.target->address(), Loopback(a->port()));
    }
    OctetStr known;
    EXPECT_EQ(mp->get_from_engine_id_table(known, "127.0.0.1", a->port()), SNMPv3_MP_OK);
    EXPECT_EQ(known, want);

    // Counter64 over SNMPv3, and a GetNext walk of the simulated table
    Call c64 = AskV3(*session, *mp, a->port(), cases[1], PduOf({"1.3.6.1.2.1.31.1.1.1.6"}), SNMP_PDU_GETNEXT);
    ASSERT_EQ(c64.pdu.get_vb_count(), 1);
    EXPECT_EQ(c64.pdu.vb(0).get_syntax(), SNMP_SYNTAX_CNTR64);
    UTarget target(Loopback(a->port()), "sha256u");
    // This target names the engine ID itself instead of leaving it to discovery; sha256u was
    // already added by the calls above.
    target.set_engine_id(want);
    EXPECT_EQ(Walk(*session, target, {"1.3.6.1.4.1.32473.3.1.3"}, SNMP_SECURITY_LEVEL_AUTH_PRIV),
              (std::vector<std::vector<std::string>>{{"10", "30", "50"}}));
}

// Reports of the agent reach the callback; a wrong privacy password times out with the
// learned engine ID on the target.
TEST_F(SessionAgent, V3ReportsAndWrongPrivacyPassword)
{
    const char* engine = "0x80007ED98001AABBCC01";
    std::unique_ptr<Agent> a;
    OctetStr want = StartV3(a, engine);
    // Each case breaks one thing: the authentication password, the user name, or the level, as
    // authonly asks for privacy that the agent has not configured for it.
    struct {
        V3Case user;
        int report;
    } cases[] = {
        {{"sha128u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "wrong-auth-pass", "privpass-128", 3},
         SNMPv3_USM_AUTHENTICATION_FAILURE},
        {{"ghost", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "ghostpass", "ghostpass", 3},
         SNMPv3_USM_UNKNOWN_SECURITY_NAME},
        {{"authonly", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "authpass-only", "privpass-x", 3},
         SNMPv3_USM_UNSUPPORTED_SECURITY_LEVEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user.user);
        Call got = AskV3(*session, *mp, a->port(), c.user, PduOf({kSysDescr}));
        EXPECT_EQ(got.reason, SNMP_CLASS_ASYNC_RESPONSE);
        // A report arrives with the same reason and error status 0 as a normal answer, so only the
        // PDU type and its first variable tell them apart.
        EXPECT_EQ(got.pdu.get_type(), SNMP_PDU_REPORT);
        EXPECT_EQ(got.pdu.get_error_status(), 0);
        ASSERT_GE(got.pdu.get_vb_count(), 1);
        EXPECT_EQ(snmp_report_status(got.pdu.vb(0)), c.report);
        ASSERT_TRUE(got.target);
        EXPECT_EQ(static_cast<UTarget&>(*got.target).engine_id(), want);
    }
    // The authentication password is right and only the privacy password is wrong, so the message
    // authenticates but cannot be decrypted properly.
    V3Case wrongPriv{"sha1u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES256, "authpass-sha1", "wrong-priv", 3};
    auto start = std::chrono::steady_clock::now();
    Call timedOut = AskV3(*session, *mp, a->port(), wrongPriv, PduOf({kSysDescr}));
    // The lower bound shows that the request ran into its timeout and was not given up early. The
    // callback's own time stamp is used, so the extra wait in Ask does not count.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(timedOut.at - start).count(), 1900);
    EXPECT_EQ(timedOut.reason, SNMP_CLASS_TIMEOUT);
    EXPECT_NE(timedOut.pdu.get_error_status(), 0);
    ASSERT_TRUE(timedOut.target);
    EXPECT_EQ(static_cast<UTarget&>(*timedOut.target).engine_id(), want);
}

// A restart on the same persistent folder raises the boots; the notInTimeWindows report is
// absorbed and the request answered.
TEST_F(SessionAgent, V3RestartRaisesBootsAndIsAbsorbed)
{
    const char* engine = "0x80007ED98001AABBCC02";
    std::unique_ptr<Agent> a;
    OctetStr want = StartV3(a, engine);
    const V3Case u{"sha256u", SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES256, "authpass-256",
                   "privpass-256", 3};
    Call first = AskV3(*session, *mp, a->port(), u, PduOf({kSysDescr}));
    EXPECT_EQ(first.pdu.get_type(), SNMP_PDU_RESPONSE);
    uint32_t boots1 = 0, boots2 = 0, t;
    // The first answer has taught the USM the agent's boots and time, which are stale once the
    // agent restarts.
    ASSERT_TRUE(mp->get_usm()->get_time(want.str(), boots1, t));
    ASSERT_TRUE(a->agent->Restart()) << a->agent->Log();
    Call second = AskV3(*session, *mp, a->port(), u, PduOf({kSysDescr}));
    EXPECT_EQ(second.reason, SNMP_CLASS_ASYNC_RESPONSE);
    EXPECT_EQ(second.pdu.get_type(), SNMP_PDU_RESPONSE);
    ASSERT_TRUE(mp->get_usm()->get_time(want.str(), boots2, t));
    // Strictly greater, which shows that the manager took over the new count and did not merely
    // get an answer.
    EXPECT_GT(boots2, boots1);
}

// The maker's own engine-ID format and its MAC format: learned by discovery, carried by the
// callback's target, found in the engine-ID table.
TEST_F(SessionAgent, V3EngineIdFormats)
{
    for (const char* engine : {"0x80007ED98001020304050607", "0x80007ED903001122334455"}) {
        SCOPED_TRACE(engine);
        // Each round has its own agent, destroyed at the end of the round.
        std::unique_ptr<Agent> a;
        OctetStr want = StartV3(a, engine);
        Call c = AskV3(*session, *mp, a->port(),
                       {"sha128u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "authpass-128", "privpass-128", 3},
                       PduOf({kSysDescr}));
        EXPECT_EQ(c.pdu.get_type(), SNMP_PDU_RESPONSE);
        ASSERT_TRUE(c.target);
        const OctetStr& got = static_cast<UTarget&>(*c.target).engine_id();
        EXPECT_EQ(got, want);
        // Five octets print as 5 x 2 digits and 4 spaces, 14 characters. After "0x" and four
        // octets, engine[10] is the first digit of the fifth octet, the format: '8' stands for 80,
        // otherwise 03 is expected.
        EXPECT_EQ(got.get_printable().substr(0, 14), "80 00 7E D9 " + std::string(engine[10] == '8' ? "80" : "03"));
        OctetStr known;
        EXPECT_EQ(mp->get_from_engine_id_table(known, "127.0.0.1", a->port()), SNMPv3_MP_OK);
        EXPECT_EQ(known, want);
    }
}

// The IPv4 and the IPv6 session at once, each with SNMPv1 and SNMPv3 requests.
TEST_F(SessionAgent, BothFamiliesAtOnce)
{
    std::unique_ptr<Agent> a;
    StartV3(a, "0x80007ED98001AABBCC03", {"rocommunity public 127.0.0.1", "rocommunity6 public ::1"});
    auto session6 = StartSession(true);
    ASSERT_TRUE(session6);
    // The same user is added once per address family, since the key is the address and the two
    // loopback addresses differ.
    for (bool ipv6 : {false, true}) {
        UdpAddress host = Loopback(a->port(), ipv6);
        ASSERT_EQ(mp->get_usm()->add_usm_user("sha128u", "sha128u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128,
                                             "authpass-128", "privpass-128", host.get_printable().c_str()),
                  SNMPv3_USM_OK);
    }
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    for (bool ipv6 : {false, true}) {
        // ipv6 is captured by value because the loop variable changes while the thread runs. The
        // rest is captured by reference, which holds only because the threads are joined before
        // those locals end.
        threads.emplace_back([&, ipv6] {
            Snmp& s = ipv6 ? *session6 : *session;
            CTarget ct(Loopback(a->port(), ipv6));
            UTarget ut(Loopback(a->port(), ipv6), "sha128u");
            Recorder rec;
            for (int i = 0; i < 20; i++) {
                Pdu p1 = PduOf({kSysDescr});
                Pdu p2 = PduOf({kSysDescr});
                p2.set_security_level(SNMP_SECURITY_LEVEL_AUTH_PRIV);
                EXPECT_EQ(s.get(p1, ct, Recorder::Callback, &rec), 0);
                EXPECT_EQ(s.get(p2, ut, Recorder::Callback, &rec), 0);
            }
            EXPECT_EQ(rec.WaitFor(40, 10000), 40u);
            for (const Call& c : rec.Calls()) {
                // Counts an answer only if its target has the address family of the session that
                // sent it, so a mix-up between the two sessions shows in the total.
                if (c.reason == SNMP_CLASS_ASYNC_RESPONSE && c.pdu.get_type() == SNMP_PDU_RESPONSE &&
                    c.target->address().get_ip_version() ==
                        (ipv6 ? IpAddress::version_ipv6 : IpAddress::version_ipv4))
                    answered++;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // Two threads with 20 rounds of two requests each make 80.
    EXPECT_EQ(answered.load(), 80);
}

// From inside callbacks: the USM and engine-ID table calls, and the next SNMPv3 request.
TEST_F(SessionAgent, V3CallsFromInsideCallbacks)
{
    std::unique_ptr<Agent> a;
    OctetStr want = StartV3(a, "0x80007ED98001AABBCC04");
    ASSERT_EQ(mp->get_usm()->add_usm_user("sha128u", "sha128u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128,
                                          "authpass-128", "privpass-128", Key(a->port()).c_str()),
              SNMPv3_USM_OK);
    Recorder rec;
    int found = 0;
    rec.hook = [&](Snmp* s, Call& c) {
        // The cast is valid because all requests of this test are sent with a UTarget.
        UTarget& ut = static_cast<UTarget&>(*c.target);
        // The user was added under the address but is looked up by engine ID, which works only
        // once discovery has tied the two together.
        UsmUser* user = mp->get_usm()->get_user(ut.engine_id(), OctetStr("sha128u"));
        OctetStr known;
        if (user && mp->get_from_engine_id_table(known, "127.0.0.1", a->port()) == SNMPv3_MP_OK && known == want)
            found++;
        mp->get_usm()->free_user(user);
        // The current callback is not counted yet while the hook runs. The hook sees 0 to 5 and
        // sends for 0 to 4, so five follow-ups and the first request make the six expected below.
        if (rec.Count() < 5) {
            Pdu next = PduOf({kSysDescr});
            next.set_security_level(SNMP_SECURITY_LEVEL_AUTH_PRIV);
            EXPECT_EQ(s->get(next, ut, Recorder::Callback, &rec), 0);
        }
    };
    UTarget target(Loopback(a->port()), "sha128u");
    Pdu pdu = PduOf({kSysDescr});
    pdu.set_security_level(SNMP_SECURITY_LEVEL_AUTH_PRIV);
    ASSERT_EQ(session->get(pdu, target, Recorder::Callback, &rec), 0);
    EXPECT_EQ(rec.WaitFor(6, 10000), 6u);
    EXPECT_EQ(found, 6);
    for (const Call& c : rec.Calls())
        EXPECT_EQ(c.pdu.get_type(), SNMP_PDU_RESPONSE);
}

// 1,000 requests outstanding at once over 100 ports of one snmpd: each completes exactly once.
TEST_F(SessionAgent, ThousandOutstandingOverHundredPorts)
{
    std::vector<int> ports;
    std::string line = "agentAddress ";
    for (int i = 0; i < 99; i++) {
        int p;
        // A port is only reported as free and not held, so the same number can come back; repeats
        // are drawn again.
        do {
            p = skytest::FreeUdpPort();
        } while (std::find(ports.begin(), ports.end(), p) != ports.end());
        ports.push_back(p);
        line += (i ? ",udp:127.0.0.1:" : "udp:127.0.0.1:") + std::to_string(p);
    }
    Agent a({"rocommunity public 127.0.0.1", line});
    ASSERT_TRUE(a.agent->Start()) << a.agent->Log();
    // The agent's own port is the hundredth, added to the 99 from the agentAddress line.
    ports.push_back(a.port());
    // Guards seen, which the hook fills during callbacks and the test thread reads at the end.
    std::mutex lock;
    std::map<int32_t, int> seen;
    Recorder rec;
    rec.hook = [&](Snmp*, Call& c) {
        std::lock_guard<std::mutex> guard(lock);
        if (c.reason == SNMP_CLASS_ASYNC_RESPONSE && c.pdu.get_error_status() == 0)
            seen[c.pdu.get_request_id()]++;
    };
    std::vector<int32_t> ids;
    for (int i = 0; i < 1000; i++) {
        // i % 100 spreads the 1,000 requests evenly, ten to each port.
        CTarget target(Loopback(ports[(size_t)(i % 100)]));
        target.set_timeout(1000);
        Pdu pdu = PduOf({kSysDescr, "1.3.6.1.2.1.1.3.0"});
        ASSERT_EQ(session->get(pdu, target, Recorder::Callback, &rec), 0);
        // Read after the send, because get() takes the PDU by reference and gives it its request
        // ID.
        ids.push_back(pdu.get_request_id());
    }
    EXPECT_EQ(rec.WaitFor(1000, 20000), 1000u);
    // Waits 300 ms for a 1001st callback; the count has to stay at 1000.
    EXPECT_EQ(rec.WaitFor(1001, 300), 1000u);
    std::lock_guard<std::mutex> guard(lock);
    int once = 0;
    for (int32_t id : ids)
        once += seen[id] == 1;
    EXPECT_EQ(once, 1000);
    // Nothing may be left in the session's queue once every request has had its callback.
    EXPECT_EQ(session->get_outstanding_count(), 0);
}

}  // namespace
