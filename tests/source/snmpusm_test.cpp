// SNMPv3 users of the devices over recording sessions: engine-ID classes and the protocols
// they register, reports 1404, 1408 and 1410 with the authentication trial, library
// time-outs, error callbacks, the discovery list, and discovery after a time-out counter of 10.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include "snmp_fixture.h"
#include "source/zmobjtre.h"
#include "support/testsupport.h"
#include "trace_capture.h"
#include "usm_test_util.h"

using namespace snmptest;
using usmtest::Engine;

namespace {

// The counter in a report decides how it is handled. The tests call the unknown user name 1404,
// the unknown engine ID 1410 and the wrong digest 1408.
const char kUnknownUsers[] = "1.3.6.1.6.3.15.1.1.3.0";
const char kUnknownEngines[] = "1.3.6.1.6.3.15.1.1.4.0";
const char kWrongDigests[] = "1.3.6.1.6.3.15.1.1.5.0";
// An ordinary value. Whether a Get for it goes out shows if the device is ready for requests.
const char kValue[] = "1.3.6.1.4.1.32473.1.1.1.0";

// No network is involved. Pass lets the layer do one round of work, session4.sent records what it
// would have sent, and Report, Timeout and Answered play the library by calling
// callback_OnResponse. Packets collects what was posted to the window. Stored and Target show the
// two places where user state lives: the library's user table and the device's target.
class UsmUsers : public LayerFixture {
protected:
    void SetUp() override
    {
        // Comes first because the window used below belongs to the base fixture.
        LayerFixture::SetUp();
        device = Address("127.0.0.9");
        CSNMPUser user("alice", "authpass1", "privpass1");
        ASSERT_TRUE(xSnmpDevAdd(nullptr, device, window, &user));
        dev = Device(device);
        ASSERT_TRUE(dev);
        ObjOid unknown = Coded(kUnknownUsers);
        // Gives a 1404 report a registered party, so that its counter can be delivered to the
        // window.
        ASSERT_TRUE(xSnmpRegisterObj(&unknown, nullptr, device, nullptr, nullptr, 0, window, nullptr));
    }

    // Protocols (authentication, privacy) of the user stored under the device's "host/port";
    // (0, 0) when none is stored there.
    std::pair<int, int> Stored(const char* name = "alice")
    {
        // The library looks users up by engine ID. The layer puts its "host/port" key in that
        // place, so a user can be stored before the real engine ID is known.
        UsmUser* user = g_snmp.mp->get_usm()->get_user(OctetStr(SnmpUsmKey(SnmpUdpAddress(device)).c_str()),
                                                       OctetStr(name));
        std::pair<int, int> protocols(0, 0);
        if (user)
            protocols = {user->auth_protocol, user->priv_protocol};
        // The lookup result has to be handed back to the library, so the protocols are copied out
        // beforehand.
        g_snmp.mp->get_usm()->free_user(user);
        return protocols;
    }

    // The cast is unchecked. It holds because SetUp adds the device with a USM user.
    const UTarget* Target() const { return static_cast<const UTarget*>(dev->target); }

    // A report from the device with one usmStats counter and the engine ID.
    void Report(const char* counterOid, const OctetStr& engineId, uint32_t count = 7)
    {
        Pdu pdu;
        pdu.set_type(SNMP_PDU_REPORT);
        pdu.set_context_engine_id(engineId);
        Vb vb{Oid(counterOid)};
        vb.set_counter32(count);
        pdu += vb;
        UTarget from(SnmpUdpAddress(device), OctetStr("alice"));
        from.set_engine_id(engineId);
        // The queue pointer is the callback data that a real request carries; the probe's data
        // field is checked against the same pointer further down.
        callback_OnResponse(SNMP_CLASS_ASYNC_RESPONSE, nullptr, pdu, from, &dev->getQueue);
    }
    // The library's time-out of a request, with the engine ID it learned for the target.
    void Timeout(const OctetStr& engineId)
    {
        // The PDU stays empty, so the engine ID can be learned from the target alone.
        Pdu pdu;
        UTarget from(SnmpUdpAddress(device), OctetStr("alice"));
        from.set_engine_id(engineId);
        callback_OnResponse(SNMP_CLASS_TIMEOUT, nullptr, pdu, from, &dev->getQueue);
    }
    // An answer with error status 0 that brings the engine ID.
    void Answered(const OctetStr& engineId)
    {
        Pdu pdu;
        pdu.set_type(SNMP_PDU_RESPONSE);
        UTarget from(SnmpUdpAddress(device), OctetStr("alice"));
        from.set_engine_id(engineId);
        callback_OnResponse(SNMP_CLASS_ASYNC_RESPONSE, nullptr, pdu, from, &dev->getQueue);
    }
    // The window also watches the counter of wrong digests, which a 1408 report carries.
    void WatchWrongDigests()
    {
        ObjOid digests = Coded(kWrongDigests);
        ASSERT_TRUE(xSnmpRegisterObj(&digests, nullptr, device, nullptr, nullptr, 0, window, nullptr));
    }
    // The first pass registers the user and sends the discovery request.
    void Discover()
    {
        // Expects exactly one recorded request, so session4.sent must be empty before the call.
        // Afterwards the user name is on the discovery list, which lets tests check that it is
        // taken off again.
        Pass();
        ASSERT_EQ(session4.sent.size(), 1u);
        ASSERT_TRUE(xSnmpDiscoveryList().Find("alice"));
    }

    CIPAddressPort device;
    SnmpDev* dev = nullptr;
};

// This pair results when both flags of USMUserAdd are clear. The other two use HMAC-SHA and differ
// in the AES key length.
const std::pair<int, int> kSha256Aes256(SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES256);
const std::pair<int, int> kShaAes128(SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128);
const std::pair<int, int> kShaAes256(SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES256);

TEST_F(UsmUsers, EngineIdsTakeTheirClassAndProtocols)
{
    // An engine ID starts with the enterprise number, its top bit set, followed by a format octet.
    // In 80007ED9800201020304 the number is 0x7ED9 = 32473, the format is 80 and the next octet,
    // 02, becomes class 2. Format 03 is a MAC address and 04 is text. A different enterprise
    // number, as in 80001F8880, makes the engine foreign, and so does sub-format 04.
    struct Case {
        const char* engine;
        int32_t engineClass;
        bool foreign;
        std::pair<int, int> protocols;  // stored afterwards
        const char* trace;
    };
    const Case cases[] = {
        {"80007ED9800001020304", 0, false, kSha256Aes256, ""},
        {"80007ED9800101020304", 1, false, kSha256Aes256, ""},
        {"80007ED9800201020304", 2, false, kSha256Aes256, ""},
        {"80007ED9800501020304", 5, false, kSha256Aes256, ""},
        {"80007ED9800401020304", SNMP_ENGINE_FOREIGN, true, kShaAes128, ""},
        {"80007ED9800701020304", SNMP_ENGINE_UNKNOWN, false, kSha256Aes256, "Unknown Engine ID Data: 7, until now!"},
        {"80007ED980", 0, false, kSha256Aes256, ""},  // missing sub-format counts as 0
        {"80007ED903001122334455", SNMP_ENGINE_MAC, false, kShaAes256, ""},
        {"80001F8880C0FFEE00", SNMP_ENGINE_FOREIGN, true, kShaAes128, ""},
        {"80007E", SNMP_ENGINE_FOREIGN, true, kShaAes128, ""},  // too short for the marker
        {"80007ED904736b79", 42, false, kSha256Aes256, ""},  // text format: the class stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        // Puts the default pair back, so that a result of the previous round cannot pass for one
        // of this round.
        USMUserAdd(device, &dev->access, false, false);
        // 42 is a marker that no classification in the table produces. If it is still there
        // afterwards, the class was left alone, as the text format requires.
        dev->engineClass = 42;
        TraceCapture trace;
        EXPECT_EQ(SnmpEngineClassify(dev, Engine(c.engine)), c.foreign);
        int32_t expected = c.engineClass == 42 ? 42 : c.engineClass;
        EXPECT_EQ(dev->engineClass, expected);
        EXPECT_EQ(Stored(), c.protocols);
        std::string text = trace.Text();
        if (*c.trace) {
            EXPECT_NE(text.find(c.trace), std::string::npos) << text;
        }
        else
            EXPECT_EQ(text.find("Unknown Engine ID"), std::string::npos) << text;
    }
}

TEST_F(UsmUsers, RegistrationFlagsFollowClassAndTrialAndTheFixedNameGetsAes128)
{
    // The trial counts for class 0 but not for class 1: with SNMP_TRIAL_SHA the first gets
    // HMAC-SHA and the second keeps HMAC-192-SHA-256. SNMP_TRIAL_CONFIRMED is no protocol choice,
    // so class 0 falls back to the default pair and traces the value 255.
    struct Case {
        int32_t engineClass, trial;
        std::pair<int, int> protocols;
        const char* trace;
    };
    const Case cases[] = {
        {0, SNMP_TRIAL_SHA256, kSha256Aes256, ""},
        {0, SNMP_TRIAL_SHA, kShaAes256, ""},
        {0, SNMP_TRIAL_CONFIRMED, kSha256Aes256, "Not supported: 255"},
        {1, SNMP_TRIAL_SHA, kSha256Aes256, ""},
        {2, 0, kSha256Aes256, ""},
        {5, 0, kSha256Aes256, ""},
        {4, 0, kShaAes128, ""},
        {SNMP_ENGINE_FOREIGN, 0, kShaAes128, ""},
        {SNMP_ENGINE_MAC, 0, kShaAes256, ""},
        {SNMP_ENGINE_UNKNOWN, 0, kSha256Aes256, "Unknown Engine ID Data: 255!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.engineClass << "/" << c.trial);
        dev->engineClass = c.engineClass;
        dev->authTrial = c.trial;
        // Both start as true, so a case that ends with the default pair proves that SnmpUsmFlags
        // cleared them.
        bool aes128 = true, hmacSha = true;
        TraceCapture trace;
        SnmpUsmFlags(dev, &aes128, &hmacSha);
        USMUserAdd(device, &dev->access, aes128, hmacSha);
        EXPECT_EQ(Stored(), c.protocols);
        std::string text = trace.Text();
        if (*c.trace) {
            EXPECT_NE(text.find(c.trace), std::string::npos) << text;
        }
    }

    CSNMPUser fixed(g_snmpFixedUserName, "authpass1", "privpass1");
    ASSERT_EQ(std::string(g_snmpFixedUserName).size(), 7u);
    // This user name yields AES-128 although the aes128 flag is false. The hmacSha flag still
    // selects the authentication protocol, as the second call shows.
    USMUserAdd(device, &fixed, false, false);
    EXPECT_EQ(Stored(g_snmpFixedUserName),
              std::make_pair(static_cast<int>(SNMP_AUTHPROTOCOL_HMAC192SHA256), static_cast<int>(SNMP_PRIVPROTOCOL_AES128)));
    USMUserAdd(device, &fixed, false, true);
    EXPECT_EQ(Stored(g_snmpFixedUserName), kShaAes128);

    // a user that cannot be stored is traced without its passwords and still counts
    CSNMPUser broken("bob", "", "");
    TraceCapture trace;
    EXPECT_TRUE(USMUserAdd(device, &broken, false, false));
    std::string text = trace.Text();
    EXPECT_NE(text.find("Can't add: bob"), std::string::npos) << text;
}

TEST_F(UsmUsers, UnknownUserReportPausesAndPostsSixteenToTheCounterParty)
{
    Discover();
    OctetStr engine = Engine("80007ED9800101020304");
    // The count 3 differs from the helper's default 7, so finding it in the packet proves that the
    // value came from this report.
    Report(kUnknownUsers, engine, 3);
    EXPECT_TRUE(dev->paused);
    EXPECT_EQ(Target()->engine_id(), engine);
    EXPECT_EQ(xSnmpDiscoveryList().GetCount(), 0u);
    // The engine ID carries sub-format 01 and would give class 1 if it were classified.
    EXPECT_EQ(dev->engineClass, 0) << "1404 does not classify";
    std::vector<SnmpPacket*> got = Packets();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->errorStatus, SNMP_ERROR_AUTH_ERR);
    EXPECT_EQ(got[0]->kind, SNMP_KIND_GET);
    ASSERT_EQ(VarCount(got[0]), 1);
    ObjOid want = Coded(kUnknownUsers);
    EXPECT_TRUE(xSnmpOidEqual(&got[0]->values->received, &want, false));
    EXPECT_EQ(got[0]->values->value.Number64(), 3u);

    // paused: no discovery and no requests until the device is renewed
    ObjOid value = Coded(kValue);
    ASSERT_TRUE(xSnmpRegisterObj(&value, nullptr, device, nullptr, nullptr, 1, window, nullptr));
    for (int i = 0; i < 5; ++i)
        Pass();
    // The one request is the discovery from the start of the test. The renewal below lifts the
    // pause, and the next pass adds the second.
    EXPECT_EQ(session4.sent.size(), 1u);
    xSnmpDevRenew(nullptr, device, nullptr, &dev->access);
    EXPECT_FALSE(dev->paused);
    Pass();
    EXPECT_EQ(session4.sent.size(), 2u);
}

TEST_F(UsmUsers, ClassZeroTrialSwitchesToShaProbesOnceThenRefusesWithMinusFour)
{
    // Without this registration the window would not be watching the counter that the final
    // refusal delivers.
    WatchWrongDigests();
    Discover();
    EXPECT_EQ(Stored(), kSha256Aes256) << "the first registration";
    // Sub-format 00 keeps the device in class 0, where either authentication protocol is possible.
    // That is why a first failure leads to a second attempt instead of a refusal.
    OctetStr engine = Engine("80007ED9800001020304");

    // first failure: HMAC-SHA is registered and one empty authPriv Get goes out at once
    uint32_t counter = dev->timeoutCount;
    Report(kWrongDigests, engine);
    EXPECT_EQ(Stored(), kShaAes256);
    EXPECT_EQ(dev->engineClass, 0);
    EXPECT_EQ(dev->authTrial, SNMP_TRIAL_CONFIRMED);
    EXPECT_FALSE(dev->paused);
    ASSERT_EQ(session4.sent.size(), 2u);
    const SentRequest& probe = session4.sent[1];
    EXPECT_TRUE(probe.oids.empty());
    EXPECT_EQ(probe.securityLevel, SNMP_SECURITY_LEVEL_AUTH_PRIV);
    EXPECT_EQ(probe.data, &dev->getQueue);
    EXPECT_TRUE(probe.engineId.empty()) << "the trial forgot the engine ID: the library discovers again";
    EXPECT_EQ(dev->timeoutCount, counter + 1);
    // The queue takes over the probe's request ID, so the probe counts as the outstanding request
    // of the Get queue.
    EXPECT_EQ(dev->getQueue.requestId, probe.id);
    EXPECT_TRUE(xSnmpDiscoveryList().Find("alice"));
    EXPECT_TRUE(Packets().empty());

    // the same failure again: the device is paused and its windows get -4
    Report(kWrongDigests, engine);
    EXPECT_TRUE(dev->paused);
    EXPECT_EQ(session4.sent.size(), 2u);
    EXPECT_EQ(xSnmpDiscoveryList().GetCount(), 0u);
    std::vector<SnmpPacket*> got = Packets();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->errorStatus, -4);
    ASSERT_EQ(VarCount(got[0]), 1);
    ObjOid want = Coded(kWrongDigests);
    EXPECT_TRUE(xSnmpOidEqual(&got[0]->values->received, &want, false));
}

TEST_F(UsmUsers, AnswerAfterTheProbeConfirmsAndRenewalTriesTheOtherProtocol)
{
    Discover();
    OctetStr engine = Engine("80007ED9800001020304");
    // Switches the registration to HMAC-SHA and sends the probe. The answer that follows supplies
    // the engine ID, and from then on the user counts as known.
    Report(kWrongDigests, engine);
    Answered(engine);
    EXPECT_FALSE(USMUserMissing(dev->target));
    EXPECT_EQ(Target()->engine_id(), engine);
    EXPECT_EQ(dev->authTrial, SNMP_TRIAL_CONFIRMED);
    EXPECT_EQ(xSnmpDiscoveryList().GetCount(), 0u);

    // a 1408 for a known user renews the device; the trial starts again with HMAC-192-SHA-256
    Report(kWrongDigests, engine);
    EXPECT_TRUE(Target()->engine_id().empty());
    EXPECT_FALSE(dev->userRegistered);
    EXPECT_EQ(dev->authTrial, SNMP_TRIAL_SHA256);
    EXPECT_EQ(Stored(), std::make_pair(0, 0));
    Pass();
    EXPECT_EQ(Stored(), kSha256Aes256);
}

TEST_F(UsmUsers, RepeatedAuthFailureRefusesWithTheStatusOfTheClass)
{
    // Classes 1 and 2 refuse with -4, the others listed here with SNMP_ERROR_AUTH_ERR.
    struct Case {
        const char* engine;
        int32_t engineClass;
        int32_t status;
    };
    const Case cases[] = {
        {"80007ED9800101020304", 1, -4},
        {"80007ED9800201020304", 2, -4},
        {"80007ED9800501020304", 5, SNMP_ERROR_AUTH_ERR},
        {"80007ED903001122334455", SNMP_ENGINE_MAC, SNMP_ERROR_AUTH_ERR},
        {"80001F8880C0FFEE00", SNMP_ENGINE_FOREIGN, SNMP_ERROR_AUTH_ERR},
    };
    WatchWrongDigests();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        // The previous round ended with a paused device. Renewal lifts the pause, and the lines
        // below clear class, trial, counter, packets and sent requests, so that every round starts
        // from class 0 and Discover finds an empty record.
        xSnmpDevRenew(nullptr, device, nullptr, &dev->access);
        dev->engineClass = 0;
        dev->authTrial = 0;
        dev->timeoutCount = 0;  // nothing answers in this loop
        Drain();
        session4.sent.clear();
        Discover();
        OctetStr engine = Engine(c.engine);
        // the class changes: the trial is done and one probe goes out
        Report(kWrongDigests, engine);
        EXPECT_EQ(dev->engineClass, c.engineClass);
        EXPECT_EQ(dev->authTrial, SNMP_TRIAL_CONFIRMED);
        EXPECT_EQ(session4.sent.size(), 2u);
        EXPECT_TRUE(Packets().empty());
        // the probe fails too: a renewal, a new discovery, and the refusal
        if (!USMUserMissing(dev->target)) {
            Report(kWrongDigests, engine);
            EXPECT_TRUE(Target()->engine_id().empty());
            Pass();
        }
        Report(kWrongDigests, engine);
        EXPECT_TRUE(dev->paused);
        std::vector<SnmpPacket*> got = Packets();
        // Exactly one packet, because the probe stage posted nothing and the renewal adds none.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0]->errorStatus, c.status);
    }
}

TEST_F(UsmUsers, ForeignEngineInAReportClearsThePauseAndUnknownEngineIdOnlyClassifies)
{
    Discover();
    // Set by hand so that the report has a pause to clear.
    dev->paused = 1;
    OctetStr engine = Engine("80001F8880C0FFEE00");
    Report(kUnknownEngines, engine);
    EXPECT_FALSE(dev->paused);
    EXPECT_EQ(dev->engineClass, SNMP_ENGINE_FOREIGN);
    EXPECT_EQ(Stored(), kShaAes128);
    EXPECT_EQ(Target()->engine_id(), engine);
    EXPECT_FALSE(USMUserMissing(dev->target)) << "the user stored under host/port is found for the engine";
    EXPECT_EQ(session4.sent.size(), 1u) << "no probe after 1410";
    EXPECT_EQ(xSnmpDiscoveryList().GetCount(), 0u);
    EXPECT_TRUE(Packets().empty());
}

TEST_F(UsmUsers, LibraryTimeOutClassifiesTakesTheEngineIdAndClearsThePause)
{
    Discover();
    dev->paused = 1;
    OctetStr engine = Engine("80007ED903001122334455");
    // Format octet 03 makes this a MAC engine, so the time-out alone moves the user from the
    // default pair to HMAC-SHA with AES-256.
    Timeout(engine);
    EXPECT_EQ(dev->engineClass, SNMP_ENGINE_MAC);
    EXPECT_EQ(Stored(), kShaAes256);
    EXPECT_EQ(Target()->engine_id(), engine);
    EXPECT_FALSE(dev->paused);
    EXPECT_EQ(xSnmpDiscoveryList().GetCount(), 0u);
    EXPECT_FALSE(USMUserMissing(dev->target));

    // a device that is ready now sends its Get requests with the engine ID
    ObjOid value = Coded(kValue);
    ASSERT_TRUE(xSnmpRegisterObj(&value, nullptr, device, nullptr, nullptr, 1, window, nullptr));
    EXPECT_TRUE(Pass());
    // The first entry is the discovery request, the second the Get for the value.
    ASSERT_EQ(session4.sent.size(), 2u);
    EXPECT_EQ(session4.sent[1].oids, std::vector<std::string>{kValue});
    EXPECT_EQ(session4.sent[1].engineId, engine.str());
}

TEST_F(UsmUsers, TimeOutWithoutEngineIdOnlyEndsTheDiscovery)
{
    Discover();
    // With nothing to classify or adopt, the class stays 0 and the target stays without an engine
    // ID. Leaving the discovery list is still necessary, since the next pass could not start a new
    // discovery otherwise.
    Timeout(OctetStr());
    EXPECT_EQ(dev->engineClass, 0);
    EXPECT_TRUE(Target()->engine_id().empty());
    EXPECT_EQ(xSnmpDiscoveryList().GetCount(), 0u);
    Pass();
    EXPECT_EQ(session4.sent.size(), 2u) << "the next discovery";
}

TEST_F(UsmUsers, ErrorCallbackRegistersWithBothFlagsClearAndTakesTheEngineId)
{
    Discover();
    // A foreign class and a registration with both flags set come first. The default pair found
    // afterwards must therefore come from a new registration in the error callback, made without
    // regard to the class.
    dev->engineClass = SNMP_ENGINE_FOREIGN;
    USMUserAdd(device, &dev->access, true, true);
    dev->paused = 1;
    OctetStr engine = Engine("80007ED9800201020304");
    Pdu pdu;
    // The engine ID is in the PDU's context here and not in the target, unlike in the helpers
    // above.
    pdu.set_context_engine_id(engine);
    UTarget from(SnmpUdpAddress(device), OctetStr("alice"));
    TraceCapture trace;
    callback_OnResponse(SNMPv3_USM_UNKNOWN_SECURITY_NAME, nullptr, pdu, from, &dev->getQueue);
    EXPECT_NE(trace.Text().find("Reason: SNMPv3: USM: Unknown SecurityName: 127.0.0.9/161"), std::string::npos);
    EXPECT_EQ(Stored(), kSha256Aes256);
    EXPECT_EQ(Target()->engine_id(), engine);
    EXPECT_FALSE(dev->paused);
    EXPECT_EQ(xSnmpDiscoveryList().GetCount(), 0u);

    // without a context engine ID nothing changes
    Pdu bare;
    dev->paused = 1;
    // Pause set and engine ID gone: a change by the second callback would show in either of them.
    SNMPTargetResetUSM(dev->target);
    callback_OnResponse(SNMPv3_USM_UNKNOWN_ENGINEID, nullptr, bare, from, &dev->getQueue);
    EXPECT_TRUE(dev->paused);
    EXPECT_TRUE(Target()->engine_id().empty());
}

TEST_F(UsmUsers, ReportsAndErrorsOfUnknownAddressesAreTracedAndIgnored)
{
    CIPAddressPort stranger = Address("127.0.0.99");
    UTarget from(SnmpUdpAddress(stranger), OctetStr("alice"));
    Pdu pdu;
    pdu.set_type(SNMP_PDU_REPORT);
    TraceCapture trace;
    // Both decoders are called directly because their return value is under test: false when no
    // device has the address.
    EXPECT_FALSE(DecodeReport(from, pdu));
    EXPECT_FALSE(DecodeResponseError(from, pdu));
    std::string text = trace.Text();
    EXPECT_NE(text.find("Device: 127.0.0.99/161; device not found in chain"), std::string::npos) << text;
}

TEST_F(UsmUsers, TargetResetMissingUserAndTheDiscoveryList)
{
    // A community target has no USM user. There is nothing to reset and nobody can be missing, and
    // entering or clearing a discovery name succeeds without effect.
    CTarget community(SnmpUdpAddress(device));
    EXPECT_FALSE(SNMPTargetResetUSM(&community));
    EXPECT_FALSE(USMUserMissing(&community));
    EXPECT_TRUE(SetDiscoveryUserName(&community, dev));
    EXPECT_TRUE(ClearDiscoveryUserName(&community, dev));

    EXPECT_TRUE(USMUserMissing(dev->target)) << "no engine ID yet";
    USMUserAdd(device, &dev->access, false, false);
    OctetStr engine = Engine("80007ED9800101020304");
    SnmpUsmAdoptEngineId(dev, engine);
    EXPECT_FALSE(USMUserMissing(dev->target));
    EXPECT_TRUE(SetDiscoveryUserName(dev->target, dev)) << "not missing: nothing to enter";
    EXPECT_EQ(xSnmpDiscoveryList().GetCount(), 0u);

    EXPECT_TRUE(SNMPTargetResetUSM(dev->target));
    EXPECT_TRUE(Target()->engine_id().empty());
    OctetStr known;
    // The reset has to reach the library's table of engine IDs by address as well. If the entry
    // stayed there, the library would go on using the old engine ID instead of discovering it
    // again.
    EXPECT_NE(g_snmp.mp->get_from_engine_id_table(known, Target()->address()), SNMPv3_MP_OK);
    EXPECT_EQ(Stored(), std::make_pair(0, 0));

    // one entry per user name, whichever device asks; only its own device clears it
    CIPAddressPort second = Address("127.0.0.10");
    // Same name in capitals, at another address and with other passwords. It still collides with
    // "alice", so the list compares names without regard to case.
    CSNMPUser user("ALICE", "authpass2", "privpass2");
    ASSERT_TRUE(xSnmpDevAdd(nullptr, second, window, &user));
    SnmpDev* other = Device(second);
    EXPECT_TRUE(SetDiscoveryUserName(dev->target, dev));
    TraceCapture trace;
    EXPECT_FALSE(SetDiscoveryUserName(other->target, other));
    EXPECT_NE(trace.Text().find("Discovery is already running!"), std::string::npos);
    EXPECT_EQ(xSnmpDiscoveryList().GetCount(), 1u);
    EXPECT_FALSE(ClearDiscoveryUserName(other->target, other));
    EXPECT_TRUE(ClearDiscoveryUserName(dev->target, dev));
    // A second clear finds no entry and reports false. The name is free now, so the other device
    // can enter it next.
    EXPECT_FALSE(ClearDiscoveryUserName(dev->target, dev));
    EXPECT_TRUE(SetDiscoveryUserName(other->target, other));
}

TEST_F(UsmUsers, GetTimeOutAfterACounterOfTenLetsTheDiscoveryStartAgain)
{
    ObjOid value = Coded(kValue);
    ASSERT_TRUE(xSnmpRegisterObj(&value, nullptr, device, nullptr, nullptr, 1, window, nullptr));
    // what an authenticationFailure trap leaves behind
    dev->timeoutCount = 10;
    // These passes use up wait counts 0 to 149 without a request or a packet. The time-out falls
    // in the pass after the loop.
    for (int i = 0; i < 150; ++i)
        Pass();
    EXPECT_TRUE(session4.sent.empty()) << "no discovery while the counter is 10";
    EXPECT_TRUE(Packets().empty());
    Pass();  // wait count 150: the Get queue runs out, completes and renews the device
    std::vector<SnmpPacket*> got = Packets();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->errorStatus, -1);
    // The renewal resets the counter, and this is what lets the following pass send a discovery
    // request.
    EXPECT_EQ(dev->timeoutCount, 0u);
    Pass();
    ASSERT_EQ(session4.sent.size(), 1u);
    EXPECT_TRUE(session4.sent[0].oids.empty()) << "the discovery request";
}

// Needs no layer or window, since it checks the description file alone: the System item of the
// router has to use the unknown-user counter.
TEST(UsmDescription, TheRouterPollsTheUnknownUserCounterSoThatDiscoveryRuns)
{
    std::string text = skytest::ReadFile(skytest::SourcePath("tests/fixtures/dsc/SkyraRouter.dsc"));
    std::unique_ptr<ObjTreFile> file = ObjTreReadData("SkyraRouter.dsc", text.data(), text.size(), "English");
    ASSERT_TRUE(file);
    ASSERT_EQ(file->devices.size(), 1u);
    const ObjTreItemTpl* system = ObjTreFindItem(file.get(), "System", "SkyraRouter");
    ASSERT_TRUE(system);
    bool found = false;
    for (unsigned i = 0; i < system->uses.Count(); ++i) {
        ObjOid oid;
        ObjOidInit(&oid);
        // A use is resolved against the root of the device's tree to get its full OID. The
        // comparison is made on dotted text, so the final instance .0 has to match too.
        ASSERT_TRUE(ObjTreResolveOid(system->uses.At(i), file->devices[0]->root, &oid));
        char dotted[OBJ_OID_TEXT_MAX];
        xSnmpOidToText(&oid, dotted, sizeof(dotted));
        // One matching use is enough, and the loop still resolves the rest, so a use that cannot
        // be resolved fails the test even after a match.
        found |= std::string(dotted) == kUnknownUsers;
    }
    EXPECT_TRUE(found);
}

}  // namespace
