// Receiving of the session sockets: several datagrams taken in one round, a full queue that
// leaves the rest in the socket's buffer, and a burst of 20,000 traps from one native sender
// that reaches the notification callback complete and in order.
#include "tests/snmp/session_util.h"

#include <gtest/gtest.h>

#include "snmp/win/snmprecv.h"
#include "support/testsupport.h"
#include "support/unixhost.h"
#include "tests/snmp/snmptest.h"

using namespace sessiontest;

namespace {

SocketsUp gSockets;

// A bound socket for a receiver, with room for a few thousand small datagrams of its own.
struct Bound {
    SOCKET sock = INVALID_SOCKET;
    unsigned short port = 0;
    Bound()
    {
        sock = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        int size = 1 << 20;
        setsockopt(sock, SOL_SOCKET, SO_RCVBUF, (const char*)&size, sizeof size);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(sock, (sockaddr*)&a, sizeof a);
        int len = sizeof a;
        getsockname(sock, (sockaddr*)&a, &len);
        port = ntohs(a.sin_port);
    }
    ~Bound() { closesocket(sock); }
};

// Datagram i: its number in 4 bytes, padded to size.
std::string Numbered(uint32_t i, size_t size)
{
    std::string d(size, 'x');
    for (int k = 0; k < 4; k++)
        d[k] = (char)(i >> (24 - 8 * k));
    return d;
}

uint32_t NumberOf(const SnmpDatagram& d)
{
    uint32_t n = 0;
    for (int k = 0; k < 4 && k < (int)d.bytes.size(); k++)
        n = (n << 8) | (unsigned char)d.bytes[k];
    return n;
}

// Waits up to ms for done().
template <typename Done>
bool WaitUntil(int ms, Done done)
{
    for (int waited = 0; !done(); waited += 5) {
        if (waited >= ms)
            return false;
        Sleep(5);
    }
    return true;
}

TEST(SessionReceive, SeveralDatagramsAreTakenInOneRound)
{
    Bound b;
    RawUdp sender;
    SnmpReceiver receiver;
    ASSERT_TRUE(receiver.start(b.sock));
    for (uint32_t i = 0; i < 50; i++)
        ASSERT_TRUE(sender.SendTo(b.port, Numbered(i, 60)));
    ASSERT_TRUE(WaitUntil(10000, [&] { return receiver.queued() == 50; }));
    std::vector<SnmpDatagram> got;
    ASSERT_EQ(receiver.take(got, 1000), 50u);
    for (uint32_t i = 0; i < 50; i++) {
        EXPECT_EQ(NumberOf(got[i]), i);
        EXPECT_EQ(got[i].bytes.size(), 60u);
        EXPECT_EQ(got[i].from.get_port(), sender.port());
    }
    EXPECT_EQ(receiver.take(got, 20), 0u);   // nothing left: a time-out
    receiver.stop();
    EXPECT_EQ(receiver.take(got, 1000), 0u);  // stopped: at once
}

TEST(SessionReceive, AFullQueueLeavesTheRestInTheSocketAndLosesNothing)
{
    struct {
        const char* name;
        size_t max_queued;
        size_t max_bytes;
    } cases[] = {
        {"bound by count", 10, 1 << 20},
        {"bound by bytes", 1000, 10 * 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bound b;
        RawUdp sender;
        SnmpReceiver receiver(c.max_queued, c.max_bytes);
        ASSERT_TRUE(receiver.start(b.sock));
        const uint32_t total = 300;
        for (uint32_t i = 0; i < total; i++)
            ASSERT_TRUE(sender.SendTo(b.port, Numbered(i, 64)));
        ASSERT_TRUE(WaitUntil(10000, [&] { return receiver.queued() == 10; }));
        std::vector<SnmpDatagram> got;
        uint32_t next = 0;
        for (int round = 0; next < total && round < 2000; round++) {
            size_t n = receiver.take(got, 100);
            EXPECT_LE(n, 10u);
            for (size_t i = 0; i < n; i++)
                EXPECT_EQ(NumberOf(got[i]), next++);
        }
        EXPECT_EQ(next, total);
    }
}

// A pre-encoded SNMPv2c trap whose last binding holds a 4-byte sequence number at seq_at.
std::string SequencedTrap(size_t& seq_at)
{
    Pdu trap;
    trap.set_type(SNMP_PDU_TRAP);
    Vb up(kSnmpSysUpTime0);
    up.set_timeticks(1);
    Vb id(kSnmpTrapOid0);
    id.set_value(Oid("1.3.6.1.4.1.32473.2.0.5"));
    Vb seq{Oid("1.3.6.1.4.1.32473.2.1.1.0")};
    seq.set_value(0x7EADBEEF);
    trap += up;
    trap += id;
    trap += seq;
    std::string bytes;
    xSnmpMsgEncodeCommunity(SNMP_VERSION_2C, "public", trap, bytes);
    seq_at = bytes.size() - 4;
    return bytes;
}

TEST(SessionReceive, BurstOfTwentyThousandTrapsArrivesCompleteAndInOrder)
{
    std::mutex lock;
    std::vector<int32_t> seen;
    Recorder rec;   // before the session, which may still call it while it goes
    std::unique_ptr<Snmp> session = StartSession();
    ASSERT_TRUE(session);
    rec.hook = [&](Snmp*, Call& c) {
        int32_t v = -1;
        if (c.pdu.get_vb_count() > 0)
            c.pdu.vb(c.pdu.get_vb_count() - 1).get_value(v);
        std::lock_guard<std::mutex> guard(lock);
        seen.push_back(v);
        c.pdu.clear_vbs();   // the recorder keeps only small copies
    };
    int port = skytest::FreeUdpPort();
    session->notify_set_listen_port(port);
    ASSERT_EQ(session->notify_register(OidCollection(), TargetCollection(), Recorder::Callback, &rec), 0);
    size_t seq_at = 0;
    std::string trap = SequencedTrap(seq_at);
    std::string hex = snmptest::ToHex(trap);
    const int total = 20000;
    std::string out;
    // paced so that the test is about completeness and order, not speed
    ASSERT_EQ(skytest::HostShell("python3 " + skytest::PeerScript("trap_sender.py") + " 127.0.0.1 " +
                                     std::to_string(port) + " 2000 10 " + hex + " " + std::to_string(seq_at),
                                 120000, &out),
              0)
        << out;
    ASSERT_EQ(out.find("sent 20000 "), 0u) << out;
    EXPECT_EQ(rec.WaitFor(total, 60000), (size_t)total);
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(seen.size(), (size_t)total);
    int out_of_place = 0;
    for (int i = 0; i < total; i++)
        out_of_place += seen[(size_t)i] != i + 1;
    EXPECT_EQ(out_of_place, 0);
}

}  // namespace
