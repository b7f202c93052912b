// Traps from the host's snmptrap at the layer's trap port: SNMPv1 and SNMPv2c, devices at port
// 161 (the source port is ignored) and at a port of their own, classification by number, by OID and
// as enterprise-specific, and authenticationFailure.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "snmp_fixture.h"
#include "support/testsupport.h"
#include "support/unixhost.h"
#include "trace_capture.h"

using namespace snmptest;

namespace {

// SetUp registers exactly this OID. The last test sends 1.3.6.1.4.1.32473.2.0.77, a neighbour
// under the same parent, to show that a shared prefix is not enough for delivery.
const char kTunnelDown[] = "1.3.6.1.4.1.32473.2.0.1";
const char kPeer[] = "1.3.6.1.4.1.32473.2.1.1.3";

CIPAddressPort At(const char* text, uint16_t port)
{
    CIPAddress a;
    a.FromString(text);
    return CIPAddressPort(a, port);
}

// The layer and its trap port last for the suite, while the window, devices and registrations are
// made anew per test. A trap travels from the snmptrap process over loopback UDP to s_port, and
// the layer posts it to the window as WM_APP_REFRESH_SNMP_PACKET with the packet pointer in
// lParam. Next hands that packet to the test, which must free it.
class LiveTraps : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_port = snmptest::InitOnFreePort();
        // Must be set here, before a fixture object exists, because the initialisers of atOwn and
        // ownClient read it.
        s_devicePort = static_cast<uint16_t>(skytest::FreeUdpPort());
        ASSERT_NE(s_port, 0);
    }
    static void TearDownTestSuite() { xSnmpExit(); }
    void SetUp() override
    {
        window = CreateWindowA("STATIC", "traps", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_TRUE(xSnmpDevAdd(nullptr, at161, window, nullptr));
        ASSERT_TRUE(xSnmpDevAdd(nullptr, atOwn, window, nullptr));
        ObjOid byOid;
        ObjOidInit(&byOid);
        OidFromString(kTunnelDown, &byOid);
        ObjOid none;
        ObjOidInit(&none);
        for (const CIPAddressPort& d : {at161, atOwn}) {
            ASSERT_TRUE(xSnmpTrapRegister(nullptr, d, &byOid, 0, 0, window));
            ASSERT_TRUE(xSnmpTrapRegister(nullptr, d, &none, 3, 0, window));  // linkUp
            // Generic number 6 means enterpriseSpecific in SNMPv1, so the specific number 9 is
            // what picks the trap.
            ASSERT_TRUE(xSnmpTrapRegister(nullptr, d, &none, 6, 9, window));
        }
    }
    void TearDown() override
    {
        xSnmpDevRemove(nullptr, at161, window);
        xSnmpDevRemove(nullptr, atOwn, window);
        MSG msg;
        // A posted packet belongs to whoever takes the message, so leftovers are freed while the
        // window still exists. Afterwards their pointers would be lost with the queue.
        while (PeekMessageA(&msg, window, WM_APP_REFRESH_SNMP_PACKET, WM_APP_REFRESH_SNMP_PACKET, PM_REMOVE))
            xSnmpPacketFree(reinterpret_cast<SnmpPacket*>(msg.lParam));
        DestroyWindow(window);
    }
    // snmptrap from a client address; arguments after the destination.
    void Trap(const std::string& version, const std::string& client, const std::string& rest)
    {
        std::string out;
        int rc = skytest::HostShell("snmptrap -v " + version + " -c public --clientaddrUsesPort=yes --clientaddr=" + client +
                                        " 127.0.0.1:" +
                                        std::to_string(s_port) + " " + rest,
                                    10000, &out);
        ASSERT_EQ(rc, 0) << out;
    }
    // Looks every 10 ms, so the default of 5000 gives up after 500 looks and returns null. The
    // caller owns a returned packet.
    SnmpPacket* Next(int ms = 5000)
    {
        for (int waited = 0; waited < ms; waited += 10) {
            MSG msg;
            if (PeekMessageA(&msg, window, WM_APP_REFRESH_SNMP_PACKET, WM_APP_REFRESH_SNMP_PACKET, PM_REMOVE))
                return reinterpret_cast<SnmpPacket*>(msg.lParam);
            Sleep(10);
        }
        return nullptr;
    }

    static int s_port;
    static uint16_t s_devicePort;  // of the device that sends from its own port
    HWND window = nullptr;
    CIPAddressPort at161 = At("127.0.0.7", 161);
    CIPAddressPort atOwn = At("127.0.0.8", s_devicePort);
    std::string ownClient = "127.0.0.8:" + std::to_string(s_devicePort);
};
int LiveTraps::s_port = 0;
uint16_t LiveTraps::s_devicePort = 0;

TEST_F(LiveTraps, DeliveredByNumberOidAndEnterpriseSpecific)
{
    // For version 1, rest holds enterprise, agent address, generic, specific and uptime, then
    // bindings; for 2c it holds uptime and trap OID, then bindings. So "6 9 100" must arrive as
    // generic 6 and specific 9 with an empty OID, while a trap matched by OID reports 0 and 0.
    struct Case {
        const char* name;
        const char* version;
        std::string client;   // source address of snmptrap
        std::string rest;
        CIPAddressPort device;
        int generic;
        int specific;
        const char* trapOid;
        bool fallback;        // "Ignore source port" traced
        const char* peer;     // value of the peer binding, null without one
    } cases[] = {
        {"v1 linkUp at 161", "1", "127.0.0.7", "1.3.6.1.4.1.32473 127.0.0.7 3 0 100", at161, 3, 0, "", true, nullptr},
        {"v1 enterprise-specific at 161", "1", "127.0.0.7",
         "1.3.6.1.4.1.32473.2 127.0.0.7 6 9 100 " + std::string(kPeer) + " s peer-9", at161, 6, 9, "", true, "peer-9"},
        {"v2c by OID at 161", "2c", "127.0.0.7", "100 " + std::string(kTunnelDown) + " " + kPeer + " s peer-1", at161, 0,
         0, kTunnelDown, true, "peer-1"},
        {"v2c by OID at its own port", "2c", ownClient,
         "100 " + std::string(kTunnelDown) + " " + kPeer + " s peer-2", atOwn, 0, 0, kTunnelDown, false, "peer-2"},
        {"v1 enterprise-specific at its own port", "1", ownClient, "1.3.6.1.4.1.32473.2 127.0.0.8 6 9 100", atOwn,
         6, 9, "", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts before the trap is sent, so that the message about the source port falls inside
        // the capture.
        TraceCapture trace;
        Trap(c.version, c.client, c.rest);
        SnmpPacket* p = Next();
        ASSERT_TRUE(p);
        EXPECT_EQ(p->kind, SNMP_KIND_TRAP);
        EXPECT_EQ(p->window, window);
        EXPECT_EQ(p->address, c.device);
        EXPECT_EQ(p->trapGeneric, c.generic);
        EXPECT_EQ(p->trapSpecific, c.specific);
        char text[OBJ_OID_TEXT_MAX];
        xSnmpOidToText(&p->trapOid, text, sizeof(text));
        EXPECT_STREQ(text, c.trapOid);
        const SnmpPacketVar* peer = FindVar(p, kPeer);
        EXPECT_EQ(peer != nullptr, c.peer != nullptr);
        if (peer && c.peer)
            EXPECT_STREQ(peer->value.Text(), c.peer);
        // The peer binding was looked up in this packet, so the packet is freed after the last
        // comparison.
        xSnmpPacketFree(p);
        EXPECT_EQ(trace.Text().find("Ignore source port") != std::string::npos, c.fallback);
    }
}

TEST_F(LiveTraps, UnregisteredKindsAreDroppedAndAuthenticationFailureStopsDiscovery)
{
    // an enterprise trap that no registration names: nothing, also not the OID registration
    Trap("2c", "127.0.0.7", "100 1.3.6.1.4.1.32473.2.0.77");
    Trap("1", "127.0.0.7", "1.3.6.1.4.1.32473 127.0.0.7 0 0 100");  // coldStart: not registered
    Trap("2c", "127.0.0.7", "100 1.3.6.1.6.3.1.1.5.5");             // authenticationFailure
    for (int i = 0; i < 300; ++i) {
        // The lock is taken for one look and released before Sleep, so that the layer can handle
        // the trap in between. The loop allows about 3 seconds.
        xSnmpLock();
        SnmpDev* dev = SnmpGetDev(nullptr, at161, false, nullptr);
        bool stopped = dev && dev->timeoutCount == 10;
        xSnmpUnlock();
        if (stopped)
            break;
        Sleep(10);
    }
    xSnmpLock();
    // The device is looked up again under the lock instead of keeping the loop's pointer, which
    // was obtained under an earlier one.
    SnmpDev* dev = SnmpGetDev(nullptr, at161, false, nullptr);
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->timeoutCount, 10u);
    xSnmpUnlock();
    EXPECT_EQ(Next(300), nullptr);
}

}  // namespace
