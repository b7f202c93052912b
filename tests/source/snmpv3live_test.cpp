// SNMPv3 users against agents on loopback: each engine-ID class with its protocols, the
// authentication trial of class 0, a device changing over from its community, refused users, a
// wrong privacy password, two devices with one user name, and discovery after a time-out
// counter of 10.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "snmp/snmptrace.h"
#include "snmp_fixture.h"
#include "support/testsupport.h"
#include "support/unixhost.h"
#include "usm_test_util.h"

namespace {

using snmptest::ClosePacketWindow;
using snmptest::CopyRouterValues;
using snmptest::FindVar;
using snmptest::PacketWindow;
using usmtest::Loopback;

const char kFirmware[] = "1.3.6.1.4.1.32473.1.1.1.0";
const char kUnknownUsers[] = "1.3.6.1.6.3.15.1.1.3.0";
const char kWrongDigests[] = "1.3.6.1.6.3.15.1.1.5.0";
const char kUpTime[] = "1.3.6.1.2.1.1.3.0";

const char kUser256[] = "createUser skyv3 SHA-256 authpass-256 AES-256 privpass-256";
const char kUserSha128[] = "createUser skyv3 SHA authpass-sha AES privpass-sha";
const char kUserSha256[] = "createUser skyv3 SHA authpass-sha AES-256 privpass-sha";

// What the test reads of a device, under the lock.
struct DevState {
    bool found = false;
    int32_t engineClass = -1;
    int32_t trial = -1;
    bool paused = false;
    bool registered = false;
    bool missing = true;
    uint32_t counter = 0;
    std::string engineId;
    std::pair<int, int> stored;  // protocols of the user under the device's "host/port"
};

class V3Live : public ::testing::Test {
protected:
    void SetUp() override
    {
        values = CopyRouterValues(dir);
        ASSERT_FALSE(values.empty());
        window = PacketWindow();
        ASSERT_TRUE(window != nullptr);
        ASSERT_NE(snmptest::InitOnFreePort(), 0);
    }
    void TearDown() override
    {
        for (const CIPAddressPort& d : devices)
            xSnmpDevRemove(nullptr, d, window);
        xSnmpExit();
        ClosePacketWindow(window, packets);
    }

    // An agent with the engine ID, the users and the simulated router; rocommunity for the
    // counters that the test reads itself.
    std::unique_ptr<skytest::SnmpAgent> Agent(const char* engineHex, std::vector<std::string> users)
    {
        std::vector<std::string> lines = {"rocommunity public 127.0.0.1", "rouser skyv3 priv",
                                          skytest::SimDeviceLine(skytest::HostPath(values))};
        if (engineHex)
            lines.push_back(std::string("exactEngineID 0x") + engineHex);
        for (std::string& u : users)
            lines.push_back(u);
        return std::unique_ptr<skytest::SnmpAgent>(new skytest::SnmpAgent(lines));
    }

    CIPAddressPort AddDevice(int port, const CSNMPUser& user)
    {
        CIPAddressPort device = Loopback(port);
        EXPECT_TRUE(xSnmpDevAdd(nullptr, device, window, &user));
        devices.push_back(device);
        return device;
    }
    void Remove(const CIPAddressPort& device)
    {
        xSnmpDevRemove(nullptr, device, window);
        for (size_t i = 0; i < devices.size(); ++i) {
            if (devices[i] == device)
                devices.erase(devices.begin() + static_cast<long>(i));
        }
    }
    void Register(const CIPAddressPort& device, const char* dotted, uint32_t ms)
    {
        ObjOid oid = usmtest::CodedOid(dotted);
        ASSERT_TRUE(xSnmpRegisterObj(&oid, nullptr, device, nullptr, nullptr, ms, window, nullptr));
    }
    // The registrations a USM device of the description files makes.
    void Watch(const CIPAddressPort& device)
    {
        Register(device, kWrongDigests, 0);
        Register(device, kUnknownUsers, 0);
    }

    DevState State(const CIPAddressPort& device)
    {
        DevState s;
        xSnmpLock();
        SnmpDev* dev = SnmpGetDev(nullptr, device, false, nullptr);
        if (dev) {
            s.found = true;
            s.engineClass = dev->engineClass;
            s.trial = dev->authTrial;
            s.paused = dev->paused != 0;
            s.registered = dev->userRegistered != 0;
            s.missing = USMUserMissing(dev->target);
            s.counter = dev->timeoutCount;
            if (dev->target && dev->target->get_type() == SnmpTarget::type_utarget)
                s.engineId = static_cast<const UTarget*>(dev->target)->engine_id().str();
            UsmUser* user = g_snmp.mp->get_usm()->get_user(
                OctetStr(SnmpUsmKey(SnmpUdpAddress(device)).c_str()), OctetStr(dev->access.userName));
            if (user)
                s.stored = {user->auth_protocol, user->priv_protocol};
            g_snmp.mp->get_usm()->free_user(user);
        }
        xSnmpUnlock();
        return s;
    }

    // Takes the posted packets until done() holds or the time runs out. Packets of the pacer
    // (a community device) register its OID again at once, so that every pass sends and the
    // passes run every 100 ms.
    bool Pump(int ms, const std::function<bool()>& done)
    {
        for (int waited = 0; waited < ms; waited += 10) {
            MSG msg;
            while (PeekMessageA(&msg, window, WM_APP_REFRESH_SNMP_PACKET, WM_APP_REFRESH_SNMP_PACKET, PM_REMOVE)) {
                SnmpPacket* p = reinterpret_cast<SnmpPacket*>(msg.lParam);
                if (pacer && p->address == *pacer) {
                    xSnmpPacketFree(p);
                    Register(*pacer, kUpTime, 1);
                } else {
                    packets.push_back(p);
                }
            }
            if (done())
                return true;
            Sleep(10);
        }
        return done();
    }
    // The first packet of the device with that error status since index from (or null).
    SnmpPacket* PacketOf(const CIPAddressPort& device, int32_t status, size_t from = 0)
    {
        for (size_t i = from; i < packets.size(); ++i) {
            if (packets[i]->address == device && packets[i]->errorStatus == status)
                return packets[i];
        }
        return nullptr;
    }
    // The firmware version arrives from the device with error status 0.
    bool Polled(const CIPAddressPort& device, int ms)
    {
        size_t from = packets.size();
        Register(device, kFirmware, 1);
        bool got = Pump(ms, [&] {
            const SnmpPacketVar* v = FindVar(PacketOf(device, 0, from), kFirmware);
            return v && v->value.Text() && std::string(v->value.Text()) == "10.30.0042";
        });
        return got;
    }
    // A community device at a second agent whose answers keep the passes at 100 ms.
    void StartPacer()
    {
        pacerAgent = Agent(nullptr, {});
        ASSERT_TRUE(pacerAgent->Start()) << pacerAgent->Log();
        pacerAddress = Loopback(pacerAgent->port());
        ASSERT_TRUE(xSnmpDevAdd(nullptr, pacerAddress, window, nullptr));
        devices.push_back(pacerAddress);
        pacer = &pacerAddress;
        Register(pacerAddress, kUpTime, 1);
    }
    // A usmStats counter of the agent, read over SNMPv1 from the host.
    static long Counter(const skytest::SnmpAgent& agent, const char* dotted)
    {
        const std::string out = skytest::HostQuery(
            "snmpget -v1 -c public -Oqv -t 2 -r 1 127.0.0.1:" + std::to_string(agent.port()) + " " + dotted, 10000);
        return std::strtol(out.c_str(), nullptr, 10);
    }

    skytest::TempDir dir;
    std::string values;
    HWND window = nullptr;
    std::vector<SnmpPacket*> packets;
    std::vector<CIPAddressPort> devices;
    std::unique_ptr<skytest::SnmpAgent> pacerAgent;
    CIPAddressPort pacerAddress;
    const CIPAddressPort* pacer = nullptr;
};

const std::pair<int, int> kSha256Aes256(SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES256);
const std::pair<int, int> kShaAes128(SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128);
const std::pair<int, int> kShaAes256(SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES256);

TEST_F(V3Live, EachEngineIdClassTakesItsProtocolsAndTheDeviceIsPolled)
{
    struct Case {
        const char* engine;
        const char* userLine;
        const char* auth;
        const char* priv;
        // the agent drops the first requests (wrong privacy password), so that the library's
        // time-out classifies; the access data are then corrected
        bool timeOutFirst;
        int32_t engineClass;
        std::pair<int, int> protocols;
    };
    const Case cases[] = {
        {"80001F8880C0FFEE0001", kUserSha128, "authpass-sha", "privpass-sha", false, SNMP_ENGINE_FOREIGN, kShaAes128},
        {"80007ED9800400000001", kUserSha128, "authpass-sha", "privpass-sha", false, SNMP_ENGINE_FOREIGN, kShaAes128},
        {"80007ED903A0B1C2D3E4F5", kUserSha256, "authpass-sha", "privpass-sha", false, SNMP_ENGINE_MAC, kShaAes256},
        {"80007ED9800000000001", kUser256, "authpass-256", "privpass-256", true, 0, kSha256Aes256},
        {"80007ED9800100000001", kUser256, "authpass-256", "privpass-256", true, 1, kSha256Aes256},
        {"80007ED9800200000001", kUser256, "authpass-256", "privpass-256", true, 2, kSha256Aes256},
        {"80007ED9800500000001", kUser256, "authpass-256", "privpass-256", true, 5, kSha256Aes256},
        {"80007ED9800900000001", kUser256, "authpass-256", "privpass-256", true, SNMP_ENGINE_UNKNOWN, kSha256Aes256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        std::unique_ptr<skytest::SnmpAgent> agent = Agent(c.engine, {c.userLine});
        ASSERT_TRUE(agent->Start()) << agent->Log();
        CSNMPUser right("skyv3", c.auth, c.priv);
        CSNMPUser wrongPriv("skyv3", c.auth, "not-the-privpass");
        CIPAddressPort device = AddDevice(agent->port(), c.timeOutFirst ? wrongPriv : right);
        Watch(device);
        if (c.timeOutFirst) {
            // the library's time-out brings the engine ID
            ASSERT_TRUE(Pump(8000, [&] { return !State(device).engineId.empty(); }));
            DevState s = State(device);
            EXPECT_EQ(s.engineClass, c.engineClass);
            EXPECT_EQ(s.engineId, usmtest::HexBytes(c.engine));
            xSnmpDevRenew(nullptr, device, nullptr, &right);
        }
        EXPECT_TRUE(Polled(device, 10000)) << agent->Log();
        DevState s = State(device);
        EXPECT_EQ(s.engineClass, c.engineClass);
        EXPECT_EQ(s.stored, c.protocols);
        EXPECT_FALSE(s.missing);
        EXPECT_FALSE(s.paused);
        Remove(device);
    }
}

TEST_F(V3Live, ClassZeroTrialFindsHmacShaWithOneProbeAndAWrongPasswordIsRefusedWithMinusFour)
{
    std::unique_ptr<skytest::SnmpAgent> agent = Agent("80007ED9800000000001", {kUserSha256});
    ASSERT_TRUE(agent->Start()) << agent->Log();
    CIPAddressPort device = AddDevice(agent->port(), CSNMPUser("skyv3", "authpass-sha", "privpass-sha"));
    Watch(device);
    EXPECT_TRUE(Polled(device, 10000));
    DevState s = State(device);
    EXPECT_EQ(s.engineClass, 0);
    EXPECT_EQ(s.trial, SNMP_TRIAL_CONFIRMED);
    EXPECT_EQ(s.stored, kShaAes256);
    // one refused HMAC-192-SHA-256 message, then the probe with HMAC-SHA went through
    EXPECT_EQ(Counter(*agent, kWrongDigests), 1);
    Remove(device);

    device = AddDevice(agent->port(), CSNMPUser("skyv3", "not-the-authpass", "privpass-sha"));
    Watch(device);
    ASSERT_TRUE(Pump(10000, [&] { return PacketOf(device, -4) != nullptr; }));
    EXPECT_TRUE(FindVar(PacketOf(device, -4), kWrongDigests));
    s = State(device);
    EXPECT_TRUE(s.paused);
    EXPECT_EQ(Counter(*agent, kWrongDigests), 3) << "each protocol once";
    // paused: nothing more goes to the agent
    Register(device, kFirmware, 1);
    Pump(1500, [] { return false; });
    EXPECT_EQ(Counter(*agent, kWrongDigests), 3);
}

TEST_F(V3Live, ADeviceSwitchedFromItsCommunityToAUserStartsWithTheFirstProtocol)
{
    // an agent of another maker, served like a new device as long as no report classifies it,
    // and the maker's class 0
    for (const char* engine : {static_cast<const char*>(nullptr), "80007ED9800000000001"}) {
        SCOPED_TRACE(engine ? engine : "foreign");
        std::unique_ptr<skytest::SnmpAgent> agent = Agent(engine, {kUser256});
        ASSERT_TRUE(agent->Start()) << agent->Log();
        CIPAddressPort device = AddDevice(agent->port(), CSNMPUser("public", 0, "", 0));
        Watch(device);
        ASSERT_TRUE(Polled(device, 10000)) << agent->Log();
        // new access data, as a device registering its OIDs again hands them over
        CSNMPUser user("skyv3", "authpass-256", "privpass-256");
        EXPECT_TRUE(xSnmpDevAdd(nullptr, device, window, &user));
        EXPECT_TRUE(Polled(device, 10000)) << agent->Log();
        DevState s = State(device);
        EXPECT_EQ(s.engineClass, 0);
        EXPECT_EQ(s.trial, SNMP_TRIAL_CONFIRMED);
        EXPECT_EQ(s.stored, kSha256Aes256);
        EXPECT_FALSE(s.paused);
        EXPECT_EQ(Counter(*agent, kWrongDigests), 0) << "no message with the other protocol";
        Remove(device);
    }
}

TEST_F(V3Live, UnknownUserIsPausedAndTheCounterPartiesGetSixteen)
{
    // added with the user, and switched to it from the community (no -4: that is a wrong
    // password of the classes 0 to 2)
    for (bool switched : {false, true}) {
        SCOPED_TRACE(switched ? "switched" : "added");
        std::unique_ptr<skytest::SnmpAgent> agent = Agent("80007ED9800100000001", {kUser256});
        ASSERT_TRUE(agent->Start()) << agent->Log();
        CSNMPUser nobody("nobody", "authpass-256", "privpass-256");
        CIPAddressPort device = AddDevice(agent->port(), switched ? CSNMPUser("public", 0, "", 0) : nobody);
        Watch(device);
        if (switched) {
            ASSERT_TRUE(Polled(device, 10000)) << agent->Log();
            EXPECT_TRUE(xSnmpDevAdd(nullptr, device, window, &nobody));
        }
        ASSERT_TRUE(Pump(10000, [&] { return PacketOf(device, SNMP_ERROR_AUTH_ERR) != nullptr; }));
        EXPECT_FALSE(PacketOf(device, -4));
        const SnmpPacketVar* counter = FindVar(PacketOf(device, SNMP_ERROR_AUTH_ERR), kUnknownUsers);
        ASSERT_TRUE(counter);
        EXPECT_EQ(counter->value.type, VAR_UINT32);
        EXPECT_GE(counter->value.Number64(), 1u);
        DevState s = State(device);
        EXPECT_TRUE(s.paused);
        EXPECT_EQ(s.engineId, usmtest::HexBytes("80007ED9800100000001"));
        Remove(device);
    }
}

TEST_F(V3Live, TwoDevicesWithOneUserNameShareTheDiscoveryEntry)
{
    std::unique_ptr<skytest::SnmpAgent> agent = Agent("80007ED9800100000001", {kUser256});
    ASSERT_TRUE(agent->Start()) << agent->Log();
    CSNMPUser user("skyv3", "authpass-256", "privpass-256");
    // the first device does not answer: its discovery runs until the library's time-out
    CIPAddressPort silent = AddDevice(skytest::FreeUdpPort(), user);
    CIPAddressPort device = AddDevice(agent->port(), user);
    Watch(silent);
    auto entryOf = [&](const CIPAddressPort& d) {
        xSnmpLock();
        SnmpDiscoveryEntry* e = xSnmpDiscoveryList().Find("SKYV3");
        bool mine = e && e->device == SnmpGetDev(nullptr, d, false, nullptr);
        uint32_t count = xSnmpDiscoveryList().GetCount();
        xSnmpUnlock();
        return mine && count == 1;
    };
    ASSERT_TRUE(Pump(3000, [&] { return entryOf(silent); }));
    Watch(device);
    // the silent device's discovery waits 2 s for its time-out; half a second of it here
    Pump(500, [] { return false; });
    EXPECT_TRUE(entryOf(silent));
    EXPECT_FALSE(State(device).registered) << "the second device waits";
    EXPECT_TRUE(State(device).missing);
    EXPECT_TRUE(Polled(device, 10000));
    EXPECT_TRUE(State(silent).missing);
}

TEST_F(V3Live, WrongPrivacyPasswordTimesOutClassifiesAndRenews)
{
    StartPacer();
    std::unique_ptr<skytest::SnmpAgent> agent = Agent("80007ED9800100000001", {kUser256});
    ASSERT_TRUE(agent->Start()) << agent->Log();
    CIPAddressPort device = AddDevice(agent->port(), CSNMPUser("skyv3", "authpass-256", "not-the-privpass"));
    Watch(device);
    Register(device, kFirmware, 1);
    ASSERT_TRUE(Pump(8000, [&] { return !State(device).engineId.empty(); }));
    DevState s = State(device);
    EXPECT_EQ(s.engineClass, 1);
    EXPECT_FALSE(s.paused);
    EXPECT_FALSE(s.missing) << "the device is ready and sends its Get requests";
    // the Get requests are dropped too: the queue runs out, completes with -1 and renews
    ASSERT_TRUE(Pump(60000, [&] { return PacketOf(device, -1) != nullptr; }));
    EXPECT_TRUE(FindVar(PacketOf(device, -1), kFirmware));
    s = State(device);
    EXPECT_TRUE(s.engineId.empty()) << "a new target";
    EXPECT_EQ(s.engineClass, 1) << "the class stays";
}

// An SNMPv2c authenticationFailure trap sent from 127.0.0.1 at fromPort to the trap port.
bool SendAuthFailureTrap(int fromPort)
{
    Pdu trap;
    trap.set_type(SNMP_PDU_TRAP);
    Vb up(kSnmpSysUpTime0);
    up.set_timeticks(5);
    Vb id(kSnmpTrapOid0);
    id.set_value(Oid("1.3.6.1.6.3.1.1.5.5"));
    trap += up;
    trap += id;
    std::string bytes;
    if (xSnmpMsgEncodeCommunity(SNMP_VERSION_2C, "public", trap, bytes) != SNMP_CLASS_SUCCESS)
        return false;
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in from = {};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    from.sin_port = htons(static_cast<u_short>(fromPort));
    sockaddr_in to = from;
    to.sin_port = htons(static_cast<u_short>(xSnmpGetTrapPort()));
    bool sent = s != INVALID_SOCKET && bind(s, reinterpret_cast<sockaddr*>(&from), sizeof(from)) == 0 &&
                sendto(s, bytes.data(), static_cast<int>(bytes.size()), 0, reinterpret_cast<sockaddr*>(&to),
                       sizeof(to)) == static_cast<int>(bytes.size());
    if (s != INVALID_SOCKET)
        closesocket(s);
    return sent;
}

TEST_F(V3Live, AuthenticationFailureTrapStopsDiscoveryUntilTheGetTimeOut)
{
    StartPacer();
    std::unique_ptr<skytest::SnmpAgent> agent = Agent("80007ED9800100000001", {kUser256});
    // the agent's port, free again: the trap comes from the device's own address
    ASSERT_TRUE(agent->Start()) << agent->Log();
    agent->Stop();
    CIPAddressPort device = AddDevice(agent->port(), CSNMPUser("skyv3", "authpass-256", "privpass-256"));
    ASSERT_TRUE(xSnmpTrapRegister(nullptr, device, nullptr, 4, 0, window));
    Register(device, kFirmware, 1);
    ASSERT_TRUE(SendAuthFailureTrap(agent->port()));
    // nothing else raises the counter: no discovery runs before the counter OIDs are watched
    EXPECT_TRUE(Pump(5000, [&] { return State(device).counter == 10; }));
    ASSERT_TRUE(agent->Start()) << agent->Log();
    Watch(device);
    Pump(2000, [] { return false; });
    DevState s = State(device);
    EXPECT_FALSE(s.registered) << "no discovery request";
    EXPECT_TRUE(s.missing);
    // the Get queue runs out after 150 passes; its renewal lets the discovery start again
    ASSERT_TRUE(Pump(60000, [&] { return PacketOf(device, -1) != nullptr; }));
    EXPECT_TRUE(Polled(device, 10000));
    EXPECT_FALSE(State(device).missing);
}

// Library trace lines about the forged datagrams (msgID 4242), passed on to the layer's hook.
std::atomic<int> gForgedSeen{0};
SnmpTraceHook gLayerHook = nullptr;
void gForgedTrace(const char* line)
{
    if (std::strstr(line, "msgID 4242"))
        gForgedSeen++;
    if (gLayerHook)
        gLayerHook(line);
}

// Unauthenticated datagrams of another engine ID, as a stranger forges them in the agent's name.
std::vector<std::string> ForgedAnswers(const OctetStr& engine)
{
    std::vector<std::string> hex;
    for (const char* oid : {"1.3.6.1.6.3.15.1.1.4.0", "1.3.6.1.6.3.15.1.1.2.0", ""}) {
        Pdu pdu;
        pdu.set_type(*oid ? SNMP_PDU_REPORT : SNMP_PDU_RESPONSE);
        Vb vb{Oid(*oid ? oid : kFirmware)};
        vb.set_counter32(1);
        pdu += vb;
        std::string msg;
        EXPECT_EQ(g_snmp.mp->snmp_build(pdu, engine, "", SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV, 4242, msg), SNMPv3_MP_OK);
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (unsigned char c : msg) {
            text += digits[c >> 4];
            text += digits[c & 15];
        }
        hex.push_back(text);
    }
    return hex;
}

TEST_F(V3Live, ForgedUnauthenticatedAnswersLeaveTheEngineIdAlone)
{
    const char* engineHex = "80007ED9800100000001";
    std::unique_ptr<skytest::SnmpAgent> agent = Agent(engineHex, {kUser256});
    ASSERT_TRUE(agent->Start()) << agent->Log();
    CIPAddressPort device = AddDevice(agent->port(), CSNMPUser("skyv3", "authpass-256", "privpass-256"));
    Watch(device);
    ASSERT_TRUE(Polled(device, 10000)) << agent->Log();
    OctetStr engine;
    ASSERT_EQ(g_snmp.mp->get_from_engine_id_table(engine, "127.0.0.1", agent->port()), SNMPv3_MP_OK);
    ASSERT_EQ(engine.str(), usmtest::HexBytes(engineHex));

    // a raw socket of the host answers the next request in the agent's name
    std::string out = dir.file("spoof");
    std::string cmd = "(nohup /usr/bin/python3 " + skytest::PeerScript("spoofudp.py") + " " +
                      std::to_string(agent->port()) + " " + skytest::ShellQuote(skytest::HostPath(out)) + " 20";
    for (const std::string& hex : ForgedAnswers(usmtest::Engine("80007ED98001DEADBEEF")))
        cmd += " " + hex;
    cmd += " >/dev/null 2>&1 </dev/null &)";
    ASSERT_EQ(skytest::HostShell(cmd, 5000), 0);
    ASSERT_TRUE(Pump(5000, [&] { return GetFileAttributesA((out + ".ready").c_str()) != INVALID_FILE_ATTRIBUTES; }));
    gForgedSeen = 0;
    gLayerHook = xSnmpTraceSetHook(gForgedTrace);
    EXPECT_TRUE(Polled(device, 10000));
    bool handled = Pump(10000, [&] { return gForgedSeen.load() >= 3; });
    xSnmpTraceSetHook(gLayerHook);
    ASSERT_TRUE(handled) << "forged datagrams not seen: " << skytest::ReadFile(out);
    // what the next request of a new target takes from the table
    ASSERT_EQ(g_snmp.mp->get_from_engine_id_table(engine, "127.0.0.1", agent->port()), SNMPv3_MP_OK);
    EXPECT_EQ(engine.str(), usmtest::HexBytes(engineHex));

    // polling goes on with the agent's engine ID
    EXPECT_TRUE(Polled(device, 10000)) << agent->Log();
    ASSERT_EQ(g_snmp.mp->get_from_engine_id_table(engine, "127.0.0.1", agent->port()), SNMPv3_MP_OK);
    EXPECT_EQ(engine.str(), usmtest::HexBytes(engineHex));
    EXPECT_EQ(State(device).engineId, usmtest::HexBytes(engineHex));
}

}  // namespace
