// SNMPv3 messages built and parsed back for every protocol pair, the discovery request, the
// failures of the security checks, the time window and the engine-ID table.
#include "snmp/v3mp.h"

#include <gtest/gtest.h>

namespace {

// The length is given because the second byte is zero; built from the bare literal, the string
// would end after one byte.
const OctetStr kEngine(std::string("\x80\x00\x1f\x88\x80\x11\x22\x33\x44", 9));
const char* const kFrom = "127.0.0.1/1161";

struct V3Fixture : ::testing::Test {
    int status = 0;
    v3MP mp{OctetStr("Skyrameter"), 0, status};
    // Reads mp, so it must stay declared after it, just as status must stay before it because the
    // constructor of mp writes to it.
    USM* usm = mp.get_usm();

    void SetUp() override { ASSERT_EQ(status, SNMPv3_MP_OK); }

    // By default the user is stored for kEngine itself, so its keys can be used without any entry
    // in the engine-ID table. Tests of that table pass a "host/port" string instead.
    void AddUser(const char* name, int auth, int priv, const OctetStr& key = kEngine) {
        ASSERT_EQ(usm->add_usm_user(name, name, auth, priv, "auth-password", "priv-password", key), SNMPv3_USM_OK);
    }

    // The first variable has no value and the second holds a readable text. That text lets a test
    // see whether values were encoded and whether they are visible in the finished message.
    static Pdu Request(int type = SNMP_PDU_GET) {
        Pdu pdu;
        pdu.set_type(type);
        pdu.set_request_id(0x1234567);
        pdu += Vb(Oid("1.3.6.1.2.1.1.1.0"));
        Vb v(Oid("1.3.6.1.2.1.1.4.0"));
        v.set_value(OctetStr("someone"));
        pdu += v;
        return pdu;
    }

    // The same processor builds and parses in these tests, with kEngine as the engine on both
    // sides. A failed build is recorded but does not stop the caller, which then gets an empty
    // string.
    std::string Build(const Pdu& pdu, const char* user, int level, int32_t msgId = 77) {
        std::string out;
        EXPECT_EQ(mp.snmp_build(pdu, kEngine, user, level, msgId, out), SNMPv3_MP_OK);
        return out;
    }

    int Parse(const std::string& msg, SnmpV3Received& got, const std::string& from = kFrom) {
        return mp.snmp_parse(reinterpret_cast<const uint8_t*>(msg.data()), msg.size(), from, got);
    }
};

TEST_F(V3Fixture, EveryProtocolPairRoundTrips) {
    struct {
        int auth, priv, level;
    } pairs[] = {
        {SNMP_AUTHPROTOCOL_NONE, SNMP_PRIVPROTOCOL_NONE, SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV},
        {SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_NONE, SNMP_SECURITY_LEVEL_AUTH_NOPRIV},
        {SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_NONE, SNMP_SECURITY_LEVEL_AUTH_NOPRIV},
        {SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, SNMP_SECURITY_LEVEL_AUTH_PRIV},
        {SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES256, SNMP_SECURITY_LEVEL_AUTH_PRIV},
        {SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES128, SNMP_SECURITY_LEVEL_AUTH_PRIV},
        {SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES256, SNMP_SECURITY_LEVEL_AUTH_PRIV},
    };
    int n = 0;
    for (const auto& p : pairs) {
        // The name uses the old value of n and the message IDs below the new one: the first pair
        // is "user0" with message ID 501. The three PDU types of a pair share that ID.
        std::string name = "user" + std::to_string(n++);
        SCOPED_TRACE(name);
        AddUser(name.c_str(), p.auth, p.priv);
        for (int type : {SNMP_PDU_GET, SNMP_PDU_SET, SNMP_PDU_RESPONSE}) {
            Pdu pdu = Request(type);
            std::string msg = Build(pdu, name.c_str(), p.level, 500 + n);
            ASSERT_FALSE(msg.empty());
            SnmpV3Received got;
            ASSERT_EQ(Parse(msg, got), SNMPv3_MP_OK);
            EXPECT_EQ(got.header.msg_id, 500 + n);
            // The two low bits are authentication (1) and privacy (2). Levels 1, 2 and 3 therefore
            // give 0, 1 and 3; 2 alone would be privacy without authentication, which SNMPv3 does
            // not allow.
            EXPECT_EQ(got.header.flags & 3, p.level == 1 ? 0 : p.level == 2 ? 1 : 3);
            // A Get or Set asks the receiver to send a report if it fails, whereas a Response must
            // not be answered with one.
            EXPECT_EQ((got.header.flags & SNMPv3_FLAG_REPORTABLE) != 0, type != SNMP_PDU_RESPONSE);
            EXPECT_EQ(got.engine_id, kEngine);
            EXPECT_EQ(got.user_name, OctetStr(name.c_str()));
            EXPECT_EQ(got.security_level, p.level);
            EXPECT_EQ(got.pdu.get_type(), type);
            EXPECT_EQ(got.pdu.get_request_id(), 0x1234567);
            EXPECT_EQ(got.pdu.get_security_level(), p.level);
            EXPECT_EQ(got.pdu.get_message_id(), 500 + n);
            EXPECT_EQ(got.pdu.context_engine_id(), kEngine);
            ASSERT_EQ(got.pdu.get_vb_count(), 2);
            EXPECT_EQ(got.pdu.vb(0).get_oid(), Oid("1.3.6.1.2.1.1.1.0"));
            OctetStr value;
            // a Get goes out with NULL values, a Set and a Response with theirs
            EXPECT_EQ(got.pdu.vb(1).get_value(value) == SNMP_CLASS_SUCCESS, type != SNMP_PDU_GET);
            if (type != SNMP_PDU_GET) {
                EXPECT_EQ(value, OctetStr("someone"));
            }
            // the plaintext never shows when encrypted
            EXPECT_EQ(msg.find("someone") == std::string::npos, p.level == SNMP_SECURITY_LEVEL_AUTH_PRIV || type == SNMP_PDU_GET);
        }
    }
}

TEST_F(V3Fixture, DiscoveryRequest) {
    std::string msg;
    ASSERT_EQ(mp.build_discovery(4242, 99, msg), SNMPv3_MP_OK);
    SnmpV3Frame frame;
    ASSERT_EQ(xSnmpMsgDecodeV3(reinterpret_cast<const uint8_t*>(msg.data()), msg.size(), frame), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(frame.header.flags, SNMPv3_FLAG_REPORTABLE);
    EXPECT_EQ(frame.header.msg_id, 4242);
    EXPECT_FALSE(frame.encrypted);
    // empty engine ID, boots 0, time 0, empty user, no MAC, no salt
    const uint8_t sp[] = {0x30, 0x0e, 0x04, 0x00, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x04, 0x00, 0x04, 0x00, 0x04, 0x00};
    // The length is asserted first, so the comparison after it cannot read past a shorter block.
    ASSERT_EQ(frame.security_params_len, sizeof sp);
    EXPECT_EQ(0, memcmp(frame.security_params, sp, sizeof sp));
    Pdu pdu;
    // The frame is not encrypted, so its data is the scoped PDU itself and can be decoded without
    // going through the security model.
    ASSERT_EQ(xSnmpScopedPduDecode(frame.data, frame.data_len, pdu), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(pdu.get_type(), SNMP_PDU_GET);
    EXPECT_EQ(pdu.get_request_id(), 99);
    EXPECT_EQ(pdu.get_vb_count(), 0);
    EXPECT_TRUE(pdu.context_engine_id().empty());
}

TEST_F(V3Fixture, BuildRefusals) {
    AddUser("authonly", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_NONE);
    struct {
        OctetStr engine;
        const char* user;
        int level;
        int expected;
    } cases[] = {
        {OctetStr(), "authonly", SNMP_SECURITY_LEVEL_AUTH_NOPRIV, SNMPv3_USM_UNKNOWN_ENGINEID},
        {kEngine, "nobody", SNMP_SECURITY_LEVEL_AUTH_PRIV, SNMPv3_USM_UNKNOWN_SECURITY_NAME},
        {OctetStr(std::string("\x80\x00\x00\x00\x01", 5)), "authonly", SNMP_SECURITY_LEVEL_AUTH_NOPRIV, SNMPv3_USM_UNKNOWN_SECURITY_NAME},
        {kEngine, "authonly", SNMP_SECURITY_LEVEL_AUTH_PRIV, SNMPv3_USM_UNSUPPORTED_SECURITY_LEVEL},
        {kEngine, "authonly", 0, SNMP_CLASS_INVALID},
        {kEngine, "authonly", 4, SNMP_CLASS_INVALID},
    };
    // The third case has a user that exists, but for another engine, and counts as an unknown
    // name: users are looked up by engine and name together. Levels 0 and 4 lie just outside the
    // valid range of 1 to 3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        std::string out = "unchanged";
        EXPECT_EQ(mp.snmp_build(Request(), c.engine, c.user, c.level, 1, out), c.expected);
        // A refused build must leave the caller's string as it was, so a caller cannot pick up
        // half a message.
        EXPECT_EQ(out, "unchanged");
    }
}

TEST_F(V3Fixture, ParseRefusals) {
    AddUser("u", SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES256);
    std::string msg = Build(Request(SNMP_PDU_RESPONSE), "u", SNMP_SECURITY_LEVEL_AUTH_PRIV);
    SnmpV3Received got;
    // Shows that the untouched message is accepted, so the refusals below come from the changes
    // made to it.
    ASSERT_EQ(Parse(msg, got), SNMPv3_MP_OK);

    // any changed byte after the header fails the MAC (or the frame)
    for (size_t i = 20; i < msg.size(); i += 7) {
        std::string bad = msg;
        // Flipping one bit gives a byte that differs from the old one, whatever it was. Which
        // check fails depends on where the byte lies, so only success is ruled out.
        bad[i] = static_cast<char>(bad[i] ^ 0x01);
        int st = Parse(bad, got);
        EXPECT_NE(st, SNMPv3_MP_OK) << "byte " << i;
    }
    // the MAC itself: the last byte of the 24 at the end of the security parameters
    size_t mac = msg.find(std::string("\x04\x18", 2), 30);
    ASSERT_NE(mac, std::string::npos);
    std::string bad = msg;
    // Adding 2 skips the tag and the length, and 23 leads to the last of the 24 bytes. The
    // structure of the message stays intact, so the failure can be pinned to the digest.
    bad[mac + 2 + 23] ^= 0x80;
    EXPECT_EQ(Parse(bad, got), SNMPv3_USM_AUTHENTICATION_FAILURE);
    EXPECT_EQ(got.engine_id, kEngine);     // security fields read before the failure
    EXPECT_EQ(got.user_name, OctetStr("u"));

    // the user's keys change: wrong digest; another user name: unknown user
    AddUser("u", SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_NONE);
    // Adding a user under an existing name replaces it. The message is encrypted but the user now
    // has no privacy protocol, so it is refused for its level.
    EXPECT_EQ(Parse(msg, got), SNMPv3_USM_UNSUPPORTED_SECURITY_LEVEL);
    ASSERT_EQ(usm->add_usm_user("u", "u", SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES256,
                                "other-password", "priv-password", kEngine),
              SNMPv3_USM_OK);
    EXPECT_EQ(Parse(msg, got), SNMPv3_USM_AUTHENTICATION_FAILURE);
    ASSERT_EQ(usm->add_usm_user("u", "u", SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES256,
                                "auth-password", "wrong-priv-password", kEngine),
              SNMPv3_USM_OK);
    // The authentication password is right again, so the MAC passes and the refusal comes from the
    // decryption step. AES in CFB mode has no check of its own; a wrong key shows only in
    // plaintext that does not decode.
    EXPECT_EQ(Parse(msg, got), SNMPv3_USM_DECRYPTION_ERROR);
    EXPECT_EQ(usm->delete_localized_user(kEngine, "u"), SNMPv3_USM_OK);
    // With the user gone for this engine, the same message is refused by name, before its MAC
    // could matter.
    EXPECT_EQ(Parse(msg, got), SNMPv3_USM_UNKNOWN_SECURITY_NAME);

    // not a message at all
    EXPECT_LT(Parse(std::string("\x30\x03\x02\x01\x03", 5), got), 0);
    EXPECT_LT(Parse(std::string(), got), 0);
}

TEST_F(V3Fixture, TruncatedAndGrownMessagesFailCleanly) {
    AddUser("u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES256);
    for (int level : {SNMP_SECURITY_LEVEL_AUTH_NOPRIV, SNMP_SECURITY_LEVEL_AUTH_PRIV}) {
        std::string msg = Build(Request(SNMP_PDU_RESPONSE), "u", level);
        SnmpV3Received got;
        // Tries each strict prefix, from the empty message up to one byte short of the whole.
        for (size_t n = 0; n < msg.size(); ++n)
            EXPECT_NE(Parse(msg.substr(0, n), got), SNMPv3_MP_OK) << "first " << n << " bytes";
        // A single byte after the end is refused as well: the outer length must account for the
        // whole datagram.
        EXPECT_NE(Parse(msg + std::string(1, '\0'), got), SNMPv3_MP_OK);
        // Parsed last on purpose, so it also shows that the failures before it left nothing behind
        // that blocks a good message.
        EXPECT_EQ(Parse(msg, got), SNMPv3_MP_OK);
    }
}

TEST_F(V3Fixture, TimeWindowOfAuthenticatedMessages) {
    AddUser("u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128);
    // This clock is what Build writes into the message, and it must be set first for the message
    // to carry boots 3 and a time of about 1000.
    usm->learn_time(kEngine.str(), 3, 1000);
    std::string msg = Build(Request(SNMP_PDU_RESPONSE), "u", SNMP_SECURITY_LEVEL_AUTH_PRIV);
    SnmpV3Received got;
    ASSERT_EQ(Parse(msg, got), SNMPv3_MP_OK);
    EXPECT_EQ(got.engine_boots, 3u);
    // Not an exact match, because the engine's clock may have run on by a second between learning
    // and building.
    EXPECT_GE(got.engine_time, 1000u);
    // the engine moved on by more than 150 s: the old message is stale
    EXPECT_EQ(usm->update_time(kEngine.str(), 3, got.engine_time + 151), SNMPv3_USM_OK);
    EXPECT_EQ(Parse(msg, got), SNMPv3_USM_NOT_IN_TIME_WINDOW);
    // after a restart of the engine (higher boots) as well
    EXPECT_EQ(usm->update_time(kEngine.str(), 4, 5), SNMPv3_USM_OK);
    EXPECT_EQ(Parse(msg, got), SNMPv3_USM_NOT_IN_TIME_WINDOW);
    // a new message carries the new boots and is accepted
    msg = Build(Request(SNMP_PDU_RESPONSE), "u", SNMP_SECURITY_LEVEL_AUTH_PRIV);
    ASSERT_EQ(Parse(msg, got), SNMPv3_MP_OK);
    EXPECT_EQ(got.engine_boots, 4u);
}

// A usmStatsUnknownEngineIDs report (or another PDU) as an unauthenticated sender gives it.
static Pdu UnauthenticatedAnswer(int type = SNMP_PDU_REPORT) {
    Pdu pdu;
    pdu.set_type(type);
    pdu.set_request_id(99);
    Vb vb(Oid("1.3.6.1.6.3.15.1.1.4.0"));
    vb.set_counter32(1);
    pdu += vb;
    return pdu;
}

TEST_F(V3Fixture, OnlyTheAnswerToOurDiscoveryTeachesEngine) {
    const OctetStr other(std::string("\x80\x00\x1f\x88\x80\x66\x66", 7));
    // discovery sent to "to" with msgID 77 (none when to is null); the answer's sender,
    // msgID, type and engine; whether the table and clock learn it
    struct {
        const char* name;
        const char* to;
        const char* from;
        int32_t msgId;
        int type;
        bool learned;
    } cases[] = {
        {"answer", "192.0.2.7/161", "192.0.2.7/161", 77, SNMP_PDU_REPORT, true},
        {"no discovery out", nullptr, "192.0.2.7/161", 77, SNMP_PDU_REPORT, false},
        {"other sender", "192.0.2.7/161", "192.0.2.8/161", 77, SNMP_PDU_REPORT, false},
        {"other port", "192.0.2.7/161", "192.0.2.7/1161", 77, SNMP_PDU_REPORT, false},
        {"other msgID", "192.0.2.7/161", "192.0.2.7/161", 78, SNMP_PDU_REPORT, false},
        {"response", "192.0.2.7/161", "192.0.2.7/161", 77, SNMP_PDU_RESPONSE, false},
        {"trap", "192.0.2.7/161", "192.0.2.7/161", 77, SNMP_PDU_TRAP, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one processor. This drops a discovery that an earlier case left
        // unanswered under the same message ID, which would otherwise let "no discovery out" learn
        // the engine.
        mp.end_discovery(77);
        EXPECT_EQ(mp.remove_from_engine_id_table(kEngine), SNMPv3_MP_OK);
        // The clock is set only so that the message is built with boots 9 and time 300. It is
        // removed again after the build, so a clock found after the parse must have come from the
        // message. Swapping the steps would break that proof.
        usm->learn_time(kEngine.str(), 9, 300);
        std::string msg = Build(UnauthenticatedAnswer(c.type), "", SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV, c.msgId);
        EXPECT_EQ(usm->remove_engine_id(kEngine), SNMPv3_USM_OK);
        std::string discovery;
        if (c.to) {
            ASSERT_EQ(mp.build_discovery(77, 99, discovery, c.to), SNMPv3_MP_OK);
        }

        SnmpV3Received got;
        // The parse succeeds in all seven cases: a message that teaches nothing is still
        // delivered, and discovery_answer tells the caller which kind it was.
        ASSERT_EQ(Parse(msg, got, c.from), SNMPv3_MP_OK);
        EXPECT_EQ(got.pdu.get_type(), c.type);
        EXPECT_EQ(got.discovery_answer, c.learned);
        OctetStr learned;
        UdpAddress from(c.from);
        EXPECT_EQ(mp.get_from_engine_id_table(learned, from) == SNMPv3_MP_OK, c.learned);
        uint32_t boots = 0, time = 0;
        EXPECT_EQ(usm->get_time(kEngine.str(), boots, time), c.learned);
        if (c.learned) {
            EXPECT_EQ(learned, kEngine);
            EXPECT_EQ(boots, 9u);
            EXPECT_GE(time, 300u);
            // the discovery is answered: a second report (another engine) changes nothing
            ASSERT_EQ(mp.snmp_build(UnauthenticatedAnswer(), other, "", SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV, 77, msg),
                      SNMPv3_MP_OK);
            ASSERT_EQ(Parse(msg, got, c.from), SNMPv3_MP_OK);
            // The first report used up the discovery, so this one finds nothing waiting although
            // its message ID and sender are right.
            EXPECT_FALSE(got.discovery_answer);
            EXPECT_EQ(mp.get_from_engine_id_table(learned, from), SNMPv3_MP_OK);
            EXPECT_EQ(learned, kEngine);
        }
    }
}

TEST_F(V3Fixture, UnauthenticatedMessagesLeaveKnownEngineAlone) {
    const OctetStr forged(std::string("\x80\x00\x1f\x88\x80\x66\x66", 7));
    // The address is the one in kFrom, the default sender of Parse, so the messages below claim to
    // come from a host that is already known.
    ASSERT_EQ(mp.add_to_engine_id_table(kEngine, "127.0.0.1", 1161), SNMPv3_MP_OK);
    for (int type : {SNMP_PDU_REPORT, SNMP_PDU_RESPONSE, SNMP_PDU_TRAP}) {
        SCOPED_TRACE(type);
        std::string msg;
        ASSERT_EQ(mp.snmp_build(UnauthenticatedAnswer(type), forged, "", SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV, 5, msg),
                  SNMPv3_MP_OK);
        SnmpV3Received got;
        ASSERT_EQ(Parse(msg, got), SNMPv3_MP_OK);
        OctetStr engine;
        EXPECT_EQ(mp.get_from_engine_id_table(engine, "127.0.0.1", 1161), SNMPv3_MP_OK);
        EXPECT_EQ(engine, kEngine);
    }
    uint32_t boots = 0, time = 0;
    // The forged engine must not get a clock either, or a stranger could fill the time table.
    EXPECT_FALSE(usm->get_time(forged.str(), boots, time));
}

TEST_F(V3Fixture, UserUnderHostPortNeedsKnownEngine) {
    // the passwords are stored under "host/port" only; the engine ID is not known yet
    AddUser("dev", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES256, "127.0.0.1/1161");
    std::string out;
    // The engine ID is given, but nothing ties it to the address the passwords are stored under,
    // so the user cannot be found.
    EXPECT_EQ(mp.snmp_build(Request(), kEngine, "dev", SNMP_SECURITY_LEVEL_AUTH_PRIV, 1, out),
              SNMPv3_USM_UNKNOWN_SECURITY_NAME);
    ASSERT_EQ(mp.add_to_engine_id_table(kEngine, "127.0.0.1", 1161), SNMPv3_MP_OK);
    std::string msg = Build(Request(SNMP_PDU_RESPONSE), "dev", SNMP_SECURITY_LEVEL_AUTH_PRIV);
    SnmpV3Received got;
    ASSERT_EQ(Parse(msg, got, "127.0.0.1/1161"), SNMPv3_MP_OK);
    EXPECT_EQ(got.security_name, OctetStr("dev"));
    // a fresh table: the engine ID is a stranger's, refused before any key is made for it
    EXPECT_EQ(mp.remove_from_engine_id_table(kEngine), SNMPv3_MP_OK);
    EXPECT_EQ(usm->remove_engine_id(kEngine), SNMPv3_USM_OK);
    EXPECT_EQ(Parse(msg, got, "127.0.0.1/1161"), SNMPv3_USM_UNKNOWN_ENGINEID);
    // Zero shows two things: removing the engine dropped the keys made for the earlier build, and
    // the refused message did not bring any back.
    EXPECT_EQ(usm->localized_count(), 0u);
    OctetStr learned;
    EXPECT_EQ(mp.get_from_engine_id_table(learned, "127.0.0.1", 1161), SNMPv3_MP_ERROR);
}

// A stranger's stream: unauthenticated reports with fresh engine IDs from many senders, and
// authenticated-looking messages of a user in use with fresh engine IDs. No table grows and
// no key is made for a stranger's engine ID.
TEST_F(V3Fixture, StrangersGrowNoTable) {
    AddUser("u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_NONE, "127.0.0.1/1161");
    ASSERT_EQ(mp.add_to_engine_id_table(kEngine, "127.0.0.1", 1161), SNMPv3_MP_OK);
    std::string genuine = Build(Request(SNMP_PDU_RESPONSE), "u", SNMP_SECURITY_LEVEL_AUTH_NOPRIV);
    SnmpV3Received got;
    ASSERT_EQ(Parse(genuine, got), SNMPv3_MP_OK);
    // Counted after a genuine message has been built and parsed, so the user's own keys are
    // already included and any growth is due to the strangers.
    const size_t engines = mp.engine_id_count(), times = usm->time_count(), keys = usm->localized_count();

    for (uint32_t i = 0; i < 100000; ++i) {
        // Five fixed bytes and the four of i make nine, the length of kEngine. That lets the ID be
        // swapped inside a finished message without touching any encoded length.
        std::string fresh("\x80\x00\x1f\x88\x80", 5);
        fresh.append(reinterpret_cast<const char*>(&i), sizeof i);
        std::string msg;
        ASSERT_EQ(mp.snmp_build(UnauthenticatedAnswer(), OctetStr(fresh), "", SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV,
                                static_cast<int32_t>(i), msg),
                  SNMPv3_MP_OK);
        std::string from = "10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 255) + "." +
                           std::to_string(i & 255) + "/161";
        ASSERT_EQ(Parse(msg, got, from), SNMPv3_MP_OK);
        if (i % 100 == 0) {
            // the user's message under a fresh engine ID of the same length
            std::string forged = genuine;
            // The ID occurs more than once in a message, so the search starts again after each
            // replacement. It ends because fresh differs from kEngine for all values of i used
            // here.
            for (size_t at = forged.find(kEngine.str()); at != std::string::npos; at = forged.find(kEngine.str()))
                forged.replace(at, kEngine.len(), fresh);
            // The swap also spoils the MAC, yet the status names the engine: that check comes
            // first, before a key would be needed.
            EXPECT_EQ(Parse(forged, got), SNMPv3_USM_UNKNOWN_ENGINEID);
        }
    }
    EXPECT_EQ(mp.engine_id_count(), engines);
    EXPECT_EQ(usm->time_count(), times);
    EXPECT_EQ(usm->localized_count(), keys);
    ASSERT_EQ(Parse(genuine, got), SNMPv3_MP_OK);
}

TEST_F(V3Fixture, EngineIdTableIsBoundedAndKeepsEnteredEntries) {
    ASSERT_EQ(mp.add_to_engine_id_table(kEngine, "127.0.0.1", 1161), SNMPv3_MP_OK);
    auto key = [](int i) { return "10.1." + std::to_string(i >> 8) + "." + std::to_string(i & 255) + "/161"; };
    for (int i = 0; i < SNMPv3_MP_MAX_ENGINE_IDS + 50; ++i) {
        std::string discovery, msg;
        // The limit is tested with learned entries, and learning needs a discovery out to the same
        // address with the same message ID as the report.
        ASSERT_EQ(mp.build_discovery(1000 + i, 1, discovery, key(i)), SNMPv3_MP_OK);
        std::string engine = "engine-" + std::to_string(i);
        ASSERT_EQ(mp.snmp_build(UnauthenticatedAnswer(), OctetStr(engine), "", SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV,
                                1000 + i, msg),
                  SNMPv3_MP_OK);
        SnmpV3Received got;
        ASSERT_EQ(Parse(msg, got, key(i)), SNMPv3_MP_OK);
        ASSERT_TRUE(got.discovery_answer);
    }
    // With the entry made by hand, 51 more were offered than fit. The table stays at its limit and
    // drops learned entries: the first one is gone, the last one is there, and the entered one
    // survives.
    EXPECT_EQ(mp.engine_id_count(), static_cast<size_t>(SNMPv3_MP_MAX_ENGINE_IDS));
    OctetStr engine;
    EXPECT_EQ(mp.get_from_engine_id_table(engine, "127.0.0.1", 1161), SNMPv3_MP_OK);
    EXPECT_EQ(mp.get_from_engine_id_table(engine, UdpAddress(key(0).c_str())), SNMPv3_MP_ERROR);
    EXPECT_EQ(mp.get_from_engine_id_table(engine, UdpAddress(key(SNMPv3_MP_MAX_ENGINE_IDS + 49).c_str())),
              SNMPv3_MP_OK);
}

TEST_F(V3Fixture, EngineIdTable) {
    OctetStr e1(std::string("\x80\x00\x7e\xd9\x03\x00\x11\x22\x33\x44\x55", 11));
    OctetStr e2(std::string("\x80\x00\x7e\xd9\x80\x01\x01", 7));
    EXPECT_EQ(mp.add_to_engine_id_table(e1, "192.0.2.1", 161), SNMPv3_MP_OK);
    // One engine may be entered under several addresses; a second entry does not replace the
    // first.
    EXPECT_EQ(mp.add_to_engine_id_table(e1, "fe80::1%4", 161), SNMPv3_MP_OK);
    EXPECT_EQ(mp.add_to_engine_id_table(e2, "192.0.2.2", 1161), SNMPv3_MP_OK);
    EXPECT_EQ(mp.add_to_engine_id_table(OctetStr(), "192.0.2.3", 161), SNMPv3_MP_ERROR);
    struct {
        const char* host;
        int port;
        int expected;
        const OctetStr* engine;
    } lookups[] = {
        {"192.0.2.1", 161, SNMPv3_MP_OK, &e1},
        {"fe80::1", 161, SNMPv3_MP_OK, &e1},       // the scope id is not part of the key
        {"fe80::1%7", 161, SNMPv3_MP_OK, &e1},
        {"192.0.2.1", 162, SNMPv3_MP_ERROR, nullptr},
        {"192.0.2.2", 1161, SNMPv3_MP_OK, &e2},
        {"192.0.2.3", 161, SNMPv3_MP_ERROR, nullptr},
    };
    for (const auto& l : lookups) {
        SCOPED_TRACE(l.host);
        // Filled beforehand to show that a failed lookup leaves the caller's value alone.
        OctetStr got("unchanged");
        EXPECT_EQ(mp.get_from_engine_id_table(got, l.host, l.port), l.expected);
        EXPECT_EQ(got, l.engine ? *l.engine : OctetStr("unchanged"));
    }
    OctetStr got;
    EXPECT_EQ(mp.get_from_engine_id_table(got, UdpAddress("192.0.2.2/1161")), SNMPv3_MP_OK);
    EXPECT_EQ(got, e2);
    EXPECT_EQ(mp.get_keys_of_engine_id(e1.str()).size(), 2u);
    // Removes by engine, not by address, so both addresses of e1 go at once while e2 stays.
    EXPECT_EQ(mp.remove_from_engine_id_table(e1), SNMPv3_MP_OK);
    EXPECT_EQ(mp.get_from_engine_id_table(got, "192.0.2.1", 161), SNMPv3_MP_ERROR);
    EXPECT_EQ(mp.get_from_engine_id_table(got, "fe80::1", 161), SNMPv3_MP_ERROR);
    EXPECT_EQ(mp.get_from_engine_id_table(got, "192.0.2.2", 1161), SNMPv3_MP_OK);
}

TEST(V3MPTest, OneInstanceWithValidEngineId) {
    EXPECT_EQ(v3MP::I, nullptr);
    int status = 0;
    {
        // The inner scope ends this object before the next one is made. A refused constructor must
        // not take the place of the single instance, or the valid one after it would fail.
        v3MP bad(OctetStr(""), 0, status);
        EXPECT_EQ(status, SNMPv3_MP_ERROR);
        EXPECT_EQ(v3MP::I, nullptr);
    }
    v3MP first(OctetStr("Skyrameter"), 0, status);
    EXPECT_EQ(status, SNMPv3_MP_OK);
    EXPECT_EQ(v3MP::I, &first);
    EXPECT_EQ(first.get_local_engine_id(), OctetStr("Skyrameter"));
    {
        int second_status = 0;
        v3MP second(OctetStr("Other"), 0, second_status);
        EXPECT_EQ(second_status, SNMPv3_MP_ERROR);
    }
    // Checked after the refused second object has been destroyed: its destructor must not clear
    // the pointer that belongs to the first.
    EXPECT_EQ(v3MP::I, &first);
    int32_t a = first.new_message_id(), b = first.new_message_id();
    EXPECT_NE(a, b);
    // SNMPv3 limits message IDs to 0 through 2147483647, so a negative one would not be valid on
    // the wire.
    EXPECT_GE(a, 0);
}

}  // namespace
