// Notifications of a session: Net-SNMP's snmptrap and snmpinform to the listen port of the IPv4
// and the IPv6 session, the RFC 3584 translation of SNMPv1 traps, the answered inform, bad
// input, and the listen port taken, re-bound and given up.
#include "tests/snmp/session_util.h"

#include <gtest/gtest.h>

#include "support/testsupport.h"
#include "support/unixhost.h"

using namespace sessiontest;

namespace {

// Apart from the last test, which looks at return codes and at who can bind the port, each test
// has a sender deliver datagrams to a session's listen port and then inspects what the callback
// stored in a Recorder. Delivery happens on the session's thread, so a test first waits until the
// expected number of calls is in and only then indexes into them. Listener bundles session,
// recorder and port for these tests. The senders are the Net-SNMP tools for well-formed
// notifications and a raw socket for malformed ones.
SocketsUp gSockets;

// Members are destroyed in reverse order, so the session goes before the recorder whose address it
// was given. Keep rec declared first.
struct Listener {
    Recorder rec;                    // outlives the session, whose thread may still call it
    std::unique_ptr<Snmp> session;
    int port = 0;
    // False means either that no session came up or that registering failed. The port has to be
    // set first, because notify_register is the step that binds it.
    bool Start(bool ipv6, int listen_port)
    {
        session = StartSession(ipv6);
        if (!session)
            return false;
        port = listen_port;
        session->notify_set_listen_port(port);
        return session->notify_register(OidCollection(), TargetCollection(), Recorder::Callback, &rec) == 0;
    }
};

std::string Text(const Vb& vb)
{
    OctetStr s;
    vb.get_value(s);
    return s.str();
}

TEST(SessionNotify, SnmpV1TrapsAreTranslated)
{
    Listener l;
    ASSERT_TRUE(l.Start(false, skytest::FreeUdpPort()));
    EXPECT_EQ(l.session->get_notify_listen_port(), l.port);
    // Generic traps 0 to 5 become 1.3.6.1.6.3.1.1.5.(generic + 1), so 2 gives a final 3. Generic 6
    // becomes enterprise.0.specific, so specific 17 ends in 0.17.
    struct {
        // In snmptrap's order: enterprise, agent address, generic, specific, uptime. The quoted
        // empty uptime keeps its place, or the OID that follows would be read as the uptime.
        const char* args;
        const char* notify_id;
        int generic;
        int specific;
    } cases[] = {
        {"1.3.6.1.4.1.32473.1 127.0.0.1 2 0 ''", "1.3.6.1.6.3.1.1.5.3", 2, 0},
        {"1.3.6.1.4.1.32473.1 127.0.0.1 4 0 ''", "1.3.6.1.6.3.1.1.5.5", 4, 0},
        {"1.3.6.1.4.1.32473.1 127.0.0.1 6 17 ''", "1.3.6.1.4.1.32473.1.0.17", 6, 17},
    };
    size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string out;
        ASSERT_EQ(skytest::HostShell("snmptrap -v1 -c trapc 127.0.0.1:" + std::to_string(l.port) + " " + c.args +
                                         " 1.3.6.1.2.1.1.5.0 s devname",
                                     10000, &out),
                  0)
            << out;
        // The recorder is shared by all cases, so the expected count grows by one per case.
        // Stopping here on a mismatch keeps the index n - 1 below valid.
        ASSERT_EQ(l.rec.WaitFor(++n, 3000), n);
        Call call = l.rec.Calls()[n - 1];
        EXPECT_EQ(call.reason, SNMP_CLASS_NOTIFICATION);
        // The PDU keeps its SNMPv1 type, although its notify id is already the translated one.
        EXPECT_EQ(call.pdu.get_type(), SNMP_PDU_V1TRAP);
        Oid id;
        EXPECT_TRUE(call.pdu.get_notify_id(id));
        EXPECT_EQ(id.get_printable(), c.notify_id);
        EXPECT_EQ(id[id.len() - 1], (uint32_t)(c.generic == 6 ? c.specific : c.generic + 1));
        EXPECT_EQ(call.pdu.get_v1_generic(), c.generic);
        EXPECT_EQ(call.pdu.get_v1_specific(), c.specific);
        ASSERT_EQ(call.pdu.get_vb_count(), 1);
        EXPECT_EQ(call.pdu.vb(0).get_oid().get_printable(), "1.3.6.1.2.1.1.5.0");
        EXPECT_EQ(Text(call.pdu.vb(0)), "devname");
        // Must hold before the static_cast to CTarget below.
        ASSERT_EQ(call.target->get_type(), SnmpTarget::type_ctarget);
        EXPECT_EQ(call.target->address().get_ip().get_printable(), "127.0.0.1");
        EXPECT_EQ(static_cast<CTarget&>(*call.target).readcommunity(), OctetStr("trapc"));
        EXPECT_EQ(call.target->get_version(), SNMP_VERSION_1);
    }
}

// SNMPv2c traps and informs to both sessions on the same port number; the inform is
// answered (snmpinform fails without the answer), the header bindings are gone.
TEST(SessionNotify, V2cTrapsAndInformsOnBothFamilies)
{
    int port = skytest::FreeUdpPort();
    Listener v4, v6;
    ASSERT_TRUE(v4.Start(false, port));
    ASSERT_TRUE(v6.Start(true, port));
    struct {
        Listener* l;
        const char* tool;
        const char* host;
        int type;
    } cases[] = {
        {&v4, "snmptrap", "127.0.0.1", SNMP_PDU_TRAP},
        {&v4, "snmpinform", "127.0.0.1", SNMP_PDU_INFORM},
        {&v6, "snmptrap", "udp6:[::1]", SNMP_PDU_TRAP},
        {&v6, "snmpinform", "udp6:[::1]", SNMP_PDU_INFORM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.host);
        // Each listener serves two cases, so its count beforehand, 0 and then 1, is also the index
        // of the new call.
        size_t before = c.l->rec.Count();
        std::string out;
        // With -r 0 an unanswered inform fails after 2 s instead of being repeated, and a repeat
        // could add a second call. For snmptrap, exit code 0 shows only that the trap was sent.
        EXPECT_EQ(skytest::HostShell(std::string(c.tool) + " -v2c -c public -t 2 -r 0 " + c.host + ":" +
                                         std::to_string(port) +
                                         " 4711 1.3.6.1.4.1.32473.2.0.5 1.3.6.1.4.1.32473.2.1.1.0 i 42"
                                         " 1.3.6.1.4.1.32473.2.1.2.0 s text",
                                     10000, &out),
                  0)
            << out;
        ASSERT_EQ(c.l->rec.WaitFor(before + 1, 3000), before + 1);
        Call call = c.l->rec.Calls()[before];
        EXPECT_EQ(call.reason, SNMP_CLASS_NOTIFICATION);
        EXPECT_EQ(call.pdu.get_type(), c.type);
        Oid id;
        EXPECT_TRUE(call.pdu.get_notify_id(id));
        EXPECT_EQ(id.get_printable(), "1.3.6.1.4.1.32473.2.0.5");
        EXPECT_EQ(call.pdu.get_notify_timestamp(), 4711u);
        ASSERT_EQ(call.pdu.get_vb_count(), 2);
        int32_t i = 0;
        EXPECT_EQ(call.pdu.vb(0).get_value(i), SNMP_CLASS_SUCCESS);
        EXPECT_EQ(i, 42);
        EXPECT_EQ(Text(call.pdu.vb(1)), "text");
        EXPECT_EQ(call.target->get_version(), SNMP_VERSION_2C);
        EXPECT_EQ(call.target->address().get_ip_version(),
                  c.l == &v6 ? IpAddress::version_ipv6 : IpAddress::version_ipv4);
    }
    // Exactly two each: no notification reached the other family's session or was reported twice.
    EXPECT_EQ(v4.rec.Count(), 2u);
    EXPECT_EQ(v6.rec.Count(), 2u);
}

TEST(SessionNotify, BadInputIsDropped)
{
    Listener l;
    ASSERT_TRUE(l.Start(false, skytest::FreeUdpPort()));
    RawUdp sender;
    Pdu get = PduOf({"1.3.6.1.2.1.1.1.0"});
    std::string getBytes;
    ASSERT_EQ(xSnmpMsgEncodeCommunity(SNMP_VERSION_1, "public", get, getBytes), SNMP_CLASS_SUCCESS);
    // A sequence claiming 65535 bytes that do not follow, plain text, a valid Get that is no
    // notification, and a version 3 message with an empty header. The explicit length keeps the
    // zero byte that ends the last one.
    for (const std::string& in : {std::string("\x30\x82\xff\xff", 4), std::string("junk"), getBytes,
                                  std::string("\x30\x05\x02\x01\x03\x30\x00", 7)})
        sender.SendTo((unsigned short)l.port, in);
    // A valid trap sent last shows that the port still works. As it must be the first call
    // recorded, it also shows that nothing before it was reported.
    Pdu trap;
    trap.set_type(SNMP_PDU_TRAP);
    // An SNMPv2 trap begins with sysUpTime.0 and snmpTrapOID.0, in this order. Both are taken out
    // on receipt, hence the binding count of 0 below.
    Vb up(kSnmpSysUpTime0);
    up.set_timeticks(5);
    Vb id(kSnmpTrapOid0);
    id.set_value(Oid("1.3.6.1.4.1.32473.2.0.9"));
    trap += up;
    trap += id;
    std::string trapBytes;
    ASSERT_EQ(xSnmpMsgEncodeCommunity(SNMP_VERSION_2C, "public", trap, trapBytes), SNMP_CLASS_SUCCESS);
    sender.SendTo((unsigned short)l.port, trapBytes);
    ASSERT_EQ(l.rec.WaitFor(1, 2000), 1u);
    Oid got;
    l.rec.Calls()[0].pdu.get_notify_id(got);
    EXPECT_EQ(got.get_printable(), "1.3.6.1.4.1.32473.2.0.9");
    EXPECT_EQ(l.rec.Calls()[0].pdu.get_vb_count(), 0);
    // Waits 300 ms for a second call that must not come; WaitFor then returns the count it has.
    EXPECT_EQ(l.rec.WaitFor(2, 300), 1u);
}

// The port taken by another socket gives non-zero; once free it binds, re-binds on the same
// port, and after notify_unregister the port is free again.
TEST(SessionNotify, ListenPortTakenRebindAndUnregister)
{
    for (bool ipv6 : {false, true}) {
        SCOPED_TRACE(ipv6 ? "IPv6" : "IPv4");
        auto s = StartSession(ipv6);
        ASSERT_TRUE(s);
        Recorder rec;
        unsigned short port;
        {
            RawUdp holder(ipv6);
            ASSERT_TRUE(holder.ok());
            port = holder.port();
            // Succeeds although the port is taken, since nothing is bound until notify_register.
            ASSERT_EQ(s->notify_set_listen_port(port), 0);
            EXPECT_NE(s->notify_register(OidCollection(), TargetCollection(), Recorder::Callback, &rec), 0);
        }
        // The holder's socket closed with its block, so the same session can register after its
        // earlier failure.
        EXPECT_EQ(s->notify_register(OidCollection(), TargetCollection(), Recorder::Callback, &rec), 0);
        EXPECT_EQ(s->notify_register(OidCollection(), TargetCollection(), Recorder::Callback, &rec), 0);
        {
            // A failing bind shows that the session still holds the port after registering twice.
            RawUdp other(ipv6, port);
            EXPECT_FALSE(other.ok());
        }
        EXPECT_EQ(s->notify_unregister(), 0);
        RawUdp after(ipv6, port);
        EXPECT_TRUE(after.ok());
        // Unregistering with nothing registered still returns 0.
        EXPECT_EQ(s->notify_unregister(), 0);
    }
}

}  // namespace
