// SNMP layer over the library's sessions: start and stop, a trap port that another socket
// holds, and values of the simulated router polled over SNMPv1 and SNMPv3 into a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "snmp_fixture.h"
#include "support/testsupport.h"
#include "support/unixhost.h"
#include "usm_test_util.h"

using namespace snmptest;
using usmtest::CodedOid;
using usmtest::Loopback;

namespace {

const char kFirmware[] = "1.3.6.1.4.1.32473.1.1.1.0";
// Also the value that PollRouter changes: it starts as "gauge 17" in the copied values file and is
// rewritten to 93.
const char kCpu[] = "1.3.6.1.4.1.32473.1.2.1.0";
const char kEngine[] = "1.3.6.1.4.1.32473.1.6.1.0";
// A counter of the SNMPv3 user security MIB, not one of the router's own objects. Only the SNMPv3
// test registers it, to get the discovery going.
const char kUnknownUsers[] = "1.3.6.1.6.3.15.1.1.3.0";

class LiveLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests work on a copy in the temporary directory, so PollRouter can rewrite the load
        // without touching the source of the copy.
        values = CopyRouterValues(dir);
        ASSERT_FALSE(values.empty());
        window = PacketWindow();
        ASSERT_TRUE(window != nullptr);
    }
    void TearDown() override
    {
        // No test frees a packet itself, so pointers from NextPacket stay usable until the vector
        // is handed over here.
        ClosePacketWindow(window, packets);
    }

    // Configuration for the agent: SNMPv1 by community from the local host, and one SNMPv3 user
    // who must use privacy. The user name and both passwords have to match the CSNMPUser of the
    // SNMPv3 test. It reads the values path, so SetUp must have run.
    std::vector<std::string> AgentLines()
    {
        return {"rocommunity public 127.0.0.1", "createUser skyv3 SHA-256 authpass-256 AES-256 privpass-256",
                "rouser skyv3 priv", skytest::SimDeviceLine(skytest::HostPath(values))};
    }

    // The next packet posted to the window within the time, or null.
    SnmpPacket* NextPacket(int ms = 8000)
    {
        for (int waited = 0; waited < ms; waited += 10) {
            MSG msg;
            // The message range is a filter, so other messages stay in the queue. The time counts
            // only the sleeps: 8000 ms means 800 tries 10 ms apart.
            if (PeekMessageA(&msg, window, WM_APP_REFRESH_SNMP_PACKET, WM_APP_REFRESH_SNMP_PACKET, PM_REMOVE)) {
                packets.push_back(reinterpret_cast<SnmpPacket*>(msg.lParam));
                return packets.back();
            }
            Sleep(10);
        }
        return nullptr;
    }
    // Each registration asks once, because the countdown rests at 0 afterwards; polling a value
    // again needs another call. A failed ASSERT here leaves only this helper, not the calling
    // test.
    void Register(const CIPAddressPort& device, const char* dotted, uint32_t ms)
    {
        ObjOid oid = CodedOid(dotted);
        ASSERT_TRUE(xSnmpRegisterObj(&oid, nullptr, device, nullptr, nullptr, ms, window, nullptr));
    }
    // Polls firmware and CPU load, changes the load in the file and polls it again.
    void PollRouter(const CIPAddressPort& device)
    {
        // The three are registered together because the checks below look for all of them in one
        // packet.
        Register(device, kFirmware, 1);
        Register(device, kCpu, 1);
        Register(device, kEngine, 1);
        SnmpPacket* p = NextPacket();
        ASSERT_TRUE(p);
        EXPECT_EQ(p->errorStatus, 0);
        EXPECT_EQ(p->kind, SNMP_KIND_GET);
        EXPECT_EQ(p->address.GetPort(), device.GetPort());
        const SnmpPacketVar* firmware = FindVar(p, kFirmware);
        const SnmpPacketVar* cpu = FindVar(p, kCpu);
        const SnmpPacketVar* engine = FindVar(p, kEngine);
        ASSERT_TRUE(firmware && cpu && engine);
        EXPECT_STREQ(firmware->value.Text(), "10.30.0042");
        EXPECT_EQ(cpu->value.type, VAR_UINT32);
        EXPECT_EQ(cpu->value.Number64(), 17u);
        ASSERT_TRUE(engine->value.Octets());
        EXPECT_EQ(engine->value.Octets()->length, 11u);

        std::string text = skytest::ReadFile(values);
        size_t at = text.find("gauge 17");
        ASSERT_NE(at, std::string::npos);
        // Both texts are 8 characters long, so the rest of the file keeps its layout.
        text.replace(at, 8, "gauge 93");
        ASSERT_TRUE(skytest::WriteFile(values, text));
        Register(device, kCpu, 1);
        p = NextPacket();
        ASSERT_TRUE(p);
        // The old pointer leads into the first packet, which still holds 17, so the value must be
        // looked up again.
        cpu = FindVar(p, kCpu);
        ASSERT_TRUE(cpu);
        EXPECT_EQ(cpu->value.Number64(), 93u);
    }

    skytest::TempDir dir;
    std::string values;
    HWND window = nullptr;
    std::vector<SnmpPacket*> packets;
};

TEST_F(LiveLayer, StartsAndStopsRepeatedly)
{
    // A second start only works if the exit before it gave everything back, hence several rounds.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        EXPECT_NE(snmptest::InitOnFreePort(), 0);
        EXPECT_TRUE(g_snmp.session4 && g_snmp.session6 && g_snmp.mp);
        xSnmpExit();
        EXPECT_EQ(g_snmp.requestThread, nullptr);
        EXPECT_EQ(g_snmp.session4, nullptr);
    }
}

TEST_F(LiveLayer, ValuesReachTheWindowOverSnmpV1)
{
    skytest::SnmpAgent agent(AgentLines());
    ASSERT_TRUE(agent.Start()) << agent.Log();
    ASSERT_NE(snmptest::InitOnFreePort(), 0);
    CIPAddressPort device = Loopback(agent.port());
    // No user is given, so the device is polled by community, which the agent grants to 127.0.0.1.
    ASSERT_TRUE(xSnmpDevAdd(nullptr, device, window, nullptr));
    PollRouter(device);
    xSnmpDevRemove(nullptr, device, window);
    xSnmpExit();
}

TEST_F(LiveLayer, ValuesReachTheWindowOverSnmpV3WithSha256AndAes256)
{
    skytest::SnmpAgent agent(AgentLines());
    ASSERT_TRUE(agent.Start()) << agent.Log();
    ASSERT_NE(snmptest::InitOnFreePort(), 0);
    CIPAddressPort device = Loopback(agent.port());
    CSNMPUser user("skyv3", "authpass-256", "privpass-256");
    ASSERT_TRUE(xSnmpDevAdd(nullptr, device, window, &user));
    // the discovery request goes out while this OID is registered; the answer brings the engine ID
    Register(device, kUnknownUsers, 0);
    bool ready = false;
    for (int i = 0; i < 800 && !ready; ++i) {
        Sleep(10);
        // The request thread works on the same device, so the lookup and the check of its target
        // share one lock. The lock is released between tries; otherwise the discovery could not go
        // on. 800 tries of 10 ms give it about 8 s.
        xSnmpLock();
        SnmpDev* dev = SnmpGetDev(nullptr, device, false, nullptr);
        ready = dev && !USMUserMissing(dev->target);
        xSnmpUnlock();
    }
    ASSERT_TRUE(ready);
    // Polling has to wait for the engine ID: until then the device sends nothing but discovery
    // requests.
    PollRouter(device);
    xSnmpDevRemove(nullptr, device, window);
    xSnmpExit();
}

TEST_F(LiveLayer, TakenTrapPortFailsTheStartAndPollingStillWorks)
{
    // The test opens a socket of its own before the layer is started, so Winsock must be up
    // already.
    xUtilWinsockStartup();
    SOCKET holder = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(holder, INVALID_SOCKET);
    sockaddr_in bound = {};
    bound.sin_family = AF_INET;
    int length = sizeof(bound);
    // Port 0 lets the system choose a free port, and getsockname then tells which one. The socket
    // stays open so that the port is taken when the layer starts.
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)), 0);
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    int port = ntohs(bound.sin_port);

    skytest::SnmpAgent agent(AgentLines());
    ASSERT_TRUE(agent.Start()) << agent.Log();
    // False reports the trap port only: the request side is running, as the polling below shows.
    EXPECT_FALSE(xSnmpInit(port));
    CIPAddressPort device = Loopback(agent.port());
    ASSERT_TRUE(xSnmpDevAdd(nullptr, device, window, nullptr));
    Register(device, kFirmware, 1);
    SnmpPacket* p = NextPacket();
    ASSERT_TRUE(p);
    EXPECT_TRUE(FindVar(p, kFirmware));

    // the port is free again: both sessions register
    closesocket(holder);
    EXPECT_TRUE(xSnmpSetTrapPort(port));
    xSnmpDevRemove(nullptr, device, window);
    xSnmpExit();
}

}  // namespace
