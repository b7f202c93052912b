// Messages built by the message processor against a Net-SNMP snmpd on 127.0.0.1: discovery,
// authPriv Gets for each protocol pair, the agent's reports, and a stale time table that the
// agent's notInTimeWindows report corrects.
#include "snmp/v3mp.h"
#include "support/testsupport.h"
#include "support/unixhost.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
using Socket = SOCKET;
void CloseSocket(Socket s) { closesocket(s); }
#else
using Socket = int;
void CloseSocket(Socket s) { close(s); }
#endif

// One UDP socket on 127.0.0.1 that asks the agent and waits up to two seconds for an answer.
class UdpClient {
public:
    explicit UdpClient(int port) : port_(port) {
#ifdef _WIN32
        // Winsock has to be started in a process before the first socket call, so this stands
        // ahead of the creation of the socket.
        WSADATA d;
        WSAStartup(MAKEWORD(2, 2), &d);
#endif
        s_ = socket(AF_INET, SOCK_DGRAM, 0);
    }
    ~UdpClient() { CloseSocket(s_); }
    // The answer, or "" after the time-out.
    std::string Ask(const std::string& msg) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<unsigned short>(port_));
        // The socket is not bound, so this first send makes the system pick a free local port, and
        // the agent's answer comes back to that port.
        sendto(s_, msg.data(), static_cast<int>(msg.size()), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s_, &set);
        timeval tv{2, 0};
        // POSIX wants the highest descriptor plus one here, while Winsock ignores the argument. A
        // result of 0 is the time-out and a negative one an error; both become the empty string.
        if (select(static_cast<int>(s_) + 1, &set, nullptr, nullptr, &tv) <= 0)
            return std::string();
        // A UDP datagram over IPv4 carries at most 65507 bytes, so this buffer holds any answer
        // without cutting it.
        char buf[65536];
        int n = static_cast<int>(recv(s_, buf, sizeof buf, 0));
        // A failed recv and a datagram of length zero also give the empty string, so Exchange
        // reports them as a time-out.
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }

private:
    int port_;
    Socket s_;
};

struct AgentFixture : ::testing::Test {
    // The user lines must match the names, protocols and passwords in the tests below. "authonly"
    // gets no privacy protocol, which is what makes the agent refuse an authPriv request from it.
    skytest::SnmpAgent agent{{
        "sysContact agent@example.org",
        "exactEngineID 0x80001f8880a1b2c3d4e5",
        "createUser sha256u SHA-256 authpass-256 AES-256 privpass-256",
        "createUser sha1u SHA authpass-sha1 AES-256 privpass-sha1",
        "createUser sha128u SHA authpass-128 AES privpass-128",
        "createUser authonly SHA authpass-only",
        "rouser sha256u priv", "rouser sha1u priv", "rouser sha128u priv", "rouser authonly auth",
    }};
    // Must stay declared before mp: members are initialised in order of declaration, and the
    // constructor of mp writes its result here. Declared later, the result would be overwritten
    // with 0.
    int status = 0;
    v3MP mp{OctetStr("Skyrameter"), 0, status};
    std::string key;

    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test talks to an agent
    // that did not start.
    void SetUp() override {
        ASSERT_EQ(status, SNMPv3_MP_OK);
        ASSERT_TRUE(agent.Start()) << agent.Log();
        key = "127.0.0.1/" + std::to_string(agent.port());
    }

    // Opens a new socket for one request, so a late answer to an earlier request is not normally
    // read as the answer to this one. The status is that of the parser, or SNMP_CLASS_TIMEOUT when
    // nothing arrived; a report that parses well also counts as SNMPv3_MP_OK, so callers must look
    // at the PDU type.
    int Exchange(const std::string& msg, SnmpV3Received& got) {
        UdpClient client(agent.port());
        std::string answer = client.Ask(msg);
        if (answer.empty())
            return SNMP_CLASS_TIMEOUT;
        return mp.snmp_parse(reinterpret_cast<const uint8_t*>(answer.data()), answer.size(), key, got);
    }

    // Discovery as a manager runs it; the learned engine ID.
    OctetStr Discover() {
        std::string msg;
        // Passing key notes which address the discovery goes to, and Exchange hands the parser the
        // same key as the sender. The two must agree for the report to teach the engine ID. EXPECT
        // is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_EQ(mp.build_discovery(mp.new_message_id(), 4711, msg, key), SNMPv3_MP_OK);
        SnmpV3Received got;
        EXPECT_EQ(Exchange(msg, got), SNMPv3_MP_OK);
        EXPECT_EQ(got.pdu.get_type(), SNMP_PDU_REPORT);
        // EXPECT does not stop the function, so an empty report has to be kept away from vb(0)
        // here.
        if (got.pdu.get_vb_count() > 0) {
            EXPECT_EQ(snmp_report_status(got.pdu.vb(0)), SNMPv3_USM_UNKNOWN_ENGINEID);
        }
        OctetStr engine;
        EXPECT_EQ(mp.get_from_engine_id_table(engine, "127.0.0.1", agent.port()), SNMPv3_MP_OK);
        return engine;
    }

    // An authPriv Get of sysContact.0; the parse status of the answer.
    int Get(const OctetStr& engine, const char* user, SnmpV3Received& got) {
        Pdu pdu;
        pdu.set_type(SNMP_PDU_GET);
        pdu.set_request_id(1000);
        pdu += Vb(Oid("1.3.6.1.2.1.1.4.0"));
        std::string msg;
        // The message ID is new for each call while the request ID stays 1000, the number
        // ExpectContact looks for. A refused build returns before anything is sent.
        int st = mp.snmp_build(pdu, engine, user, SNMP_SECURITY_LEVEL_AUTH_PRIV, mp.new_message_id(), msg);
        if (st != SNMPv3_MP_OK)
            return st;
        return Exchange(msg, got);
    }

    // The passwords go in under "host/port" instead of an engine ID. They can serve a request only
    // once that address is tied to the engine ID, so a test runs Discover before Get.
    void AddUser(const char* user, int auth, int priv, const char* authPass, const char* privPass) {
        ASSERT_EQ(mp.get_usm()->add_usm_user(user, user, auth, priv, authPass, privPass, key.c_str()), SNMPv3_USM_OK);
    }

    void ExpectContact(const SnmpV3Received& got) {
        EXPECT_EQ(got.pdu.get_type(), SNMP_PDU_RESPONSE);
        EXPECT_EQ(got.pdu.get_request_id(), 1000);
        EXPECT_EQ(got.security_level, SNMP_SECURITY_LEVEL_AUTH_PRIV);
        // Stops the helper before vb(0) is read from an answer with no variables; the calling test
        // itself goes on.
        ASSERT_EQ(got.pdu.get_vb_count(), 1);
        OctetStr contact;
        EXPECT_EQ(got.pdu.vb(0).get_value(contact), SNMP_CLASS_SUCCESS);
        EXPECT_EQ(contact, OctetStr("agent@example.org"));
    }
};

TEST_F(AgentFixture, AuthPrivGetForEachProtocolPair) {
    OctetStr engine = Discover();
    // An empty engine ID would make the builds below fail with a less telling status.
    ASSERT_FALSE(engine.empty());
    struct {
        const char* user;
        int auth, priv;
        const char *authPass, *privPass;
    } users[] = {
        {"sha256u", SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES256, "authpass-256", "privpass-256"},
        {"sha1u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES256, "authpass-sha1", "privpass-sha1"},
        {"sha128u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "authpass-128", "privpass-128"},
    };
    for (const auto& u : users) {
        SCOPED_TRACE(u.user);
        AddUser(u.user, u.auth, u.priv, u.authPass, u.privPass);
        SnmpV3Received got;
        ASSERT_EQ(Get(engine, u.user, got), SNMPv3_MP_OK);
        ExpectContact(got);
    }
}

TEST_F(AgentFixture, ReportsOfTheAgent) {
    OctetStr engine = Discover();
    struct {
        const char* user;
        int auth, priv;
        const char *authPass, *privPass;
        int report;
    } cases[] = {
        {"nobody", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "authpass-x", "privpass-x",
         SNMPv3_USM_UNKNOWN_SECURITY_NAME},
        // the trial path: an HMAC-SHA user asked with HMAC-192-SHA-256
        {"sha1u", SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES256, "authpass-sha1", "privpass-sha1",
         SNMPv3_USM_AUTHENTICATION_FAILURE},
        {"sha256u", SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES256, "wrong-password", "privpass-256",
         SNMPv3_USM_AUTHENTICATION_FAILURE},
        {"authonly", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "authpass-only", "privpass-x",
         SNMPv3_USM_UNSUPPORTED_SECURITY_LEVEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        AddUser(c.user, c.auth, c.priv, c.authPass, c.privPass);
        SnmpV3Received got;
        // The agent's refusal is itself a valid message, so the parse succeeds and the reason is
        // found in the report's first variable.
        ASSERT_EQ(Get(engine, c.user, got), SNMPv3_MP_OK);
        EXPECT_EQ(got.pdu.get_type(), SNMP_PDU_REPORT);
        ASSERT_GE(got.pdu.get_vb_count(), 1);
        EXPECT_EQ(snmp_report_status(got.pdu.vb(0)), c.report);
        EXPECT_EQ(got.engine_id, engine);
    }
}

TEST_F(AgentFixture, NotInTimeWindowReportCorrectsTimeTable) {
    OctetStr engine = Discover();
    AddUser("sha256u", SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES256, "authpass-256", "privpass-256");
    uint32_t boots = 0, time = 0;
    ASSERT_TRUE(mp.get_usm()->get_time(engine.str(), boots, time));
    // Both counters are unsigned: with boots at 0, the boots - 1 below would wrap round to the
    // largest value instead of giving an older count.
    ASSERT_GE(boots, 1u);
    // forget the clock (the passwords under "host/port" stay) and claim older boots
    EXPECT_EQ(mp.get_usm()->remove_engine_id(engine), SNMPv3_USM_OK);
    mp.get_usm()->learn_time(engine.str(), boots - 1, 0);

    // refused with an authenticated report that brings the agent's boots and time
    SnmpV3Received got;
    ASSERT_EQ(Get(engine, "sha256u", got), SNMPv3_MP_OK);
    EXPECT_EQ(got.pdu.get_type(), SNMP_PDU_REPORT);
    EXPECT_EQ(got.security_level, SNMP_SECURITY_LEVEL_AUTH_NOPRIV);
    ASSERT_GE(got.pdu.get_vb_count(), 1);
    EXPECT_EQ(snmp_report_status(got.pdu.vb(0)), SNMPv3_USM_NOT_IN_TIME_WINDOW);
    // Starts at 0, which cannot equal boots after the check above, so a stale entry (1 boot
    // learned back as 0, for example) fails the comparison.
    uint32_t newBoots = 0;
    ASSERT_TRUE(mp.get_usm()->get_time(engine.str(), newBoots, time));
    EXPECT_EQ(newBoots, boots);
    // sent once more, the request is answered
    ASSERT_EQ(Get(engine, "sha256u", got), SNMPv3_MP_OK);
    ExpectContact(got);
}

}  // namespace
