// User table of the user-based security model: checks on adding, the "host/port" binding,
// removal, localisation cache, and the time table with its 150-second window.
#include "snmp/usm.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace {

// Covers the user table and the time table of USM. Users are added under an engine ID or under a
// "host/port" text. A lookup by engine ID uses an already localised entry if there is one;
// otherwise the key-lookup callback names the "host/port" texts of that engine, and keys are
// derived from the passwords stored there. The fixture's map feeds that callback, so a test
// decides when an engine can be reached. Users obtained from a lookup are handed back with
// free_user. Clocks are kept per engine ID, through update_time for authenticated messages and
// learn_time for unauthenticated ones.
const std::string kEngine1("\x80\x00\x7e\xd9\x80\x01\x02\x03", 8);
// The explicit length is needed because of the zero byte: a plain C string would end after the
// first byte.
const std::string kEngine2("\x80\x00\x1f\x88\x80\xaa\xbb", 7);
// Built from the strings above, which must stay defined first, since objects in one file are
// initialised in order of definition.
const OctetStr kE1(kEngine1);
const OctetStr kE2(kEngine2);

// USM with an engine-ID table of its own: "host/port" -> engine ID.
struct UsmFixture : ::testing::Test {
    USM usm;
    std::map<std::string, std::string> table;
    void SetUp() override {
        // The callback searches the map in reverse and returns every "host/port" whose engine ID
        // matches. It reads the map on each call, so later changes to table take effect without
        // telling usm. There is no lock, so table must not change while threads are using usm.
        usm.set_key_lookup([this](const std::string& e) {
            std::vector<std::string> keys;
            for (const auto& kv : table)
                if (kv.second == e)
                    keys.push_back(kv.first);
            return keys;
        });
    }
    // The expected key, derived directly by the crypto functions, for comparison with what the
    // user table hands out.
    std::string AuthKey(int auth, const std::string& password, const OctetStr& engine) {
        std::string k;
        EXPECT_TRUE(xUsmAuthKeyFromPassword(*xUsmAuthProto(auth), password, engine.str(), k));
        return k;
    }
    // Needs the authentication protocol as well, since its digest turns the password into the
    // localised key that the privacy key is made from.
    std::string PrivKey(int auth, int priv, const std::string& password, const OctetStr& engine) {
        std::string k;
        EXPECT_TRUE(
            xUsmPrivKeyFromPassword(*xUsmAuthProto(auth), *xUsmPrivProto(priv), password, engine.str(), k));
        return k;
    }
};

TEST_F(UsmFixture, AddChecksProtocolsPasswordsAndKey) {
    // Code 2 is refused in either protocol column, and so is privacy without authentication; these
    // give UNSUPPORTED_PROTOCOL. A missing password, key or name gives the general error, as does
    // the last name, which with 33 characters is one over the limit.
    struct {
        const char* name;
        int auth, priv;
        const char *authPass, *privPass, *key;
        int expected;
    } cases[] = {
        {"u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "authpass", "privpass", "1.2.3.4/161", SNMPv3_USM_OK},
        {"u", SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES256, "a", "p", "h/1", SNMPv3_USM_OK},
        {"u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_NONE, "authpass", "", "h/1", SNMPv3_USM_OK},
        {"u", SNMP_AUTHPROTOCOL_NONE, SNMP_PRIVPROTOCOL_NONE, "", "", "h/1", SNMPv3_USM_OK},
        {"u", 2, SNMP_PRIVPROTOCOL_AES128, "authpass", "privpass", "h/1", SNMPv3_USM_UNSUPPORTED_PROTOCOL},
        {"u", SNMP_AUTHPROTOCOL_HMACSHA, 2, "authpass", "privpass", "h/1", SNMPv3_USM_UNSUPPORTED_PROTOCOL},
        {"u", SNMP_AUTHPROTOCOL_NONE, SNMP_PRIVPROTOCOL_AES128, "", "privpass", "h/1", SNMPv3_USM_UNSUPPORTED_PROTOCOL},
        {"u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "", "privpass", "h/1", SNMPv3_USM_ERROR},
        {"u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "authpass", "", "h/1", SNMPv3_USM_ERROR},
        {"u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "authpass", "privpass", "", SNMPv3_USM_ERROR},
        {"", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "authpass", "privpass", "h/1", SNMPv3_USM_ERROR},
        {"a-user-name-longer-than-32-chars!", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "authpass",
         "privpass", "h/1", SNMPv3_USM_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.auth) + "/" + std::to_string(c.priv) + " " + c.key);
        // All rows go into the same usm, so the accepted ones under "h/1" also show that adding a
        // name again is no error.
        EXPECT_EQ(usm.add_usm_user(c.name, c.name, c.auth, c.priv, c.authPass, c.privPass, c.key), c.expected);
    }
}

TEST_F(UsmFixture, UserUnderEngineIdIsLocalised) {
    ASSERT_EQ(usm.add_usm_user("alice", "alice", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES256,
                               "maplesyrup", "privsyrup", kE1),
              SNMPv3_USM_OK);
    // The map is empty here: a user added directly under an engine ID is found without any address
    // mapping.
    UsmUser* u = usm.get_user(kE1, "alice");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->engine_id, kEngine1);
    EXPECT_EQ(u->user_name, "alice");
    EXPECT_EQ(u->auth_protocol, SNMP_AUTHPROTOCOL_HMACSHA);
    EXPECT_EQ(u->priv_protocol, SNMP_PRIVPROTOCOL_AES256);
    EXPECT_EQ(u->auth_key, AuthKey(SNMP_AUTHPROTOCOL_HMACSHA, "maplesyrup", kE1));
    EXPECT_EQ(u->priv_key, PrivKey(SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES256, "privsyrup", kE1));
    EXPECT_EQ(u->max_security_level(), SNMP_SECURITY_LEVEL_AUTH_PRIV);
    // free_user takes the pointer by reference and clears it, so a released user cannot be used
    // again by mistake.
    usm.free_user(u);
    EXPECT_EQ(u, nullptr);

    EXPECT_EQ(usm.get_user(kE2, "alice"), nullptr);
    EXPECT_EQ(usm.get_user(kE1, "bob"), nullptr);
    EXPECT_EQ(usm.get_user("", "alice"), nullptr);
}

TEST_F(UsmFixture, HostPortKeysBindSameNameToDifferentProtocols) {
    // two devices share a user name with different protocol pairs
    ASSERT_EQ(usm.add_usm_user("admin", "admin", SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES256,
                               "pass-one", "priv-one", "10.0.0.1/161"),
              SNMPv3_USM_OK);
    ASSERT_EQ(usm.add_usm_user("admin", "admin", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128,
                               "pass-two", "priv-two", "10.0.0.2/161"),
              SNMPv3_USM_OK);
    EXPECT_EQ(usm.get_user(kE1, "admin"), nullptr);  // no address known for the engine yet
    // Only the map changes. The passwords added earlier become reachable because the next lookup
    // asks the callback again.
    table["10.0.0.1/161"] = kEngine1;
    table["10.0.0.2/161"] = kEngine2;

    UsmUser* u1 = usm.get_user(kE1, "admin");
    // Takes the raw engine ID string and must resolve the user just as get_user does.
    UsmUser* u2 = usm.get_user_by_name(kEngine2, "admin");
    ASSERT_NE(u1, nullptr);
    ASSERT_NE(u2, nullptr);
    EXPECT_EQ(u1->auth_protocol, SNMP_AUTHPROTOCOL_HMAC192SHA256);
    EXPECT_EQ(u1->auth_key, AuthKey(SNMP_AUTHPROTOCOL_HMAC192SHA256, "pass-one", kE1));
    EXPECT_EQ(u1->priv_key,
              PrivKey(SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES256, "priv-one", kE1));
    EXPECT_EQ(u2->auth_protocol, SNMP_AUTHPROTOCOL_HMACSHA);
    EXPECT_EQ(u2->priv_protocol, SNMP_PRIVPROTOCOL_AES128);
    EXPECT_EQ(u2->priv_key, PrivKey(SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "priv-two", kE2));
    usm.free_user(u1);
    usm.free_user(u2);

    // the localised entry is cached: it stays when the address mapping goes
    table.clear();
    u1 = usm.get_user(kE1, "admin");
    ASSERT_NE(u1, nullptr);
    usm.free_user(u1);
    // remove_engine_id drops it; without the mapping the passwords are not reached any more
    EXPECT_EQ(usm.remove_engine_id(kE1), SNMPv3_USM_OK);
    EXPECT_EQ(usm.get_user(kE1, "admin"), nullptr);
    // remove_engine_id dropped the localised entry but not the passwords under "host/port", so
    // restoring the mapping is enough to get the user back.
    table["10.0.0.1/161"] = kEngine1;
    u1 = usm.get_user(kE1, "admin");
    ASSERT_NE(u1, nullptr);
    usm.free_user(u1);
}

TEST_F(UsmFixture, ReAddReplacesCachedKeys) {
    table["h/161"] = kEngine1;
    ASSERT_EQ(usm.add_usm_user("u", "u", SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES256, "first-pw",
                               "first-pw", "h/161"),
              SNMPv3_USM_OK);
    // This lookup puts the first keys into the cache. Without it the test would not show that
    // adding the user again discards them.
    UsmUser* u = usm.get_user(kE1, "u");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->auth_protocol, SNMP_AUTHPROTOCOL_HMAC192SHA256);
    usm.free_user(u);
    ASSERT_EQ(usm.add_usm_user("u", "u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "second-pw",
                               "second-pw", "h/161"),
              SNMPv3_USM_OK);
    u = usm.get_user(kE1, "u");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->auth_protocol, SNMP_AUTHPROTOCOL_HMACSHA);
    EXPECT_EQ(u->auth_key, AuthKey(SNMP_AUTHPROTOCOL_HMACSHA, "second-pw", kE1));
    usm.free_user(u);
}

TEST_F(UsmFixture, DeleteLocalizedUserByKeyOrEngine) {
    table["h/161"] = kEngine1;
    // The two keys reach differently far. Deleting by "host/port" removes the passwords together
    // with the entry localised from them, while deleting by engine ID removes only the localised
    // entry.
    for (const OctetStr& key : {OctetStr("h/161"), kE1}) {
        SCOPED_TRACE(key.str());
        ASSERT_EQ(usm.add_usm_user("u", "u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "pw-pw-pw",
                                   "pw-pw-pw", "h/161"),
                  SNMPv3_USM_OK);
        ASSERT_EQ(usm.add_usm_user("other", "other", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128,
                                   "pw-pw-pw", "pw-pw-pw", "h/161"),
                  SNMPv3_USM_OK);
        // Fills the cache, so that the deletion has a localised entry to remove.
        UsmUser* u = usm.get_user(kE1, "u");
        ASSERT_NE(u, nullptr);
        usm.free_user(u);
        EXPECT_EQ(usm.delete_localized_user(key, "u"), SNMPv3_USM_OK);
        if (key == kE1) {
            // the localised entry is gone, the passwords under "host/port" give it again
            u = usm.get_user(kE1, "u");
            ASSERT_NE(u, nullptr);
            usm.free_user(u);
            EXPECT_EQ(usm.delete_localized_user("h/161", "u"), SNMPv3_USM_OK);
        }
        EXPECT_EQ(usm.get_user(kE1, "u"), nullptr);
        // A second user under the same key must survive the deletion.
        u = usm.get_user(kE1, "other");
        EXPECT_NE(u, nullptr);
        usm.free_user(u);
        // Deleting a name that does not exist counts as success.
        EXPECT_EQ(usm.delete_localized_user(key, "nobody"), SNMPv3_USM_OK);
    }
}

TEST_F(UsmFixture, RemoveEngineIdDropsItsUsersAndTime) {
    ASSERT_EQ(usm.add_usm_user("u", "u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_NONE, "pw-pw-pw", "", kE1),
              SNMPv3_USM_OK);
    ASSERT_EQ(usm.add_usm_user("u", "u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_NONE, "pw-pw-pw", "", kE2),
              SNMPv3_USM_OK);
    EXPECT_EQ(usm.update_time(kEngine1, 3, 1000), SNMPv3_USM_OK);
    EXPECT_EQ(usm.remove_engine_id(kE1), SNMPv3_USM_OK);
    EXPECT_EQ(usm.get_user(kE1, "u"), nullptr);
    // Starting at 9 makes it visible that get_time sets boots to 0 when the engine is unknown.
    uint32_t boots = 9, time = 9;
    EXPECT_FALSE(usm.get_time(kEngine1, boots, time));
    EXPECT_EQ(boots, 0u);
    UsmUser* u = usm.get_user(kE2, "u");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->max_security_level(), SNMP_SECURITY_LEVEL_AUTH_NOPRIV);
    EXPECT_TRUE(u->priv_key.empty());
    usm.free_user(u);
}

TEST_F(UsmFixture, TimeWindow) {
    // each step: boots and time of an authenticated message, the expected result, the table after
    struct {
        uint32_t boots, time;
        int expected;
        uint32_t tableBoots;
    } steps[] = {
        {5, 1000, SNMPv3_USM_OK, 5},
        {5, 900, SNMPv3_USM_OK, 5},                       // older, inside 150 s
        {5, 850, SNMPv3_USM_OK, 5},                       // exactly 150 s behind
        {5, 849, SNMPv3_USM_NOT_IN_TIME_WINDOW, 5},      // just outside
        {4, 5000, SNMPv3_USM_NOT_IN_TIME_WINDOW, 5},     // lower boots
        {5, 2000, SNMPv3_USM_OK, 5},                      // later time moves the clock
        {5, 1800, SNMPv3_USM_NOT_IN_TIME_WINDOW, 5},
        {6, 10, SNMPv3_USM_OK, 6},                        // restart of the engine
        {0x7fffffff, 1, SNMPv3_USM_NOT_IN_TIME_WINDOW, 0x7fffffff},
    };
    // The steps share one clock, so their order matters. An accepted older time must not move it
    // back: had 900 replaced 1000, then 849 would be only 51 seconds behind and would pass. In the
    // same way 1800 is refused only because 2000 came before it.
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.boots) + "/" + std::to_string(s.time));
        EXPECT_EQ(usm.update_time(kEngine1, s.boots, s.time), s.expected);
        uint32_t boots = 0, time = 0;
        // The entry must exist after refused messages too. The last step is refused although its
        // boots value is higher, yet the table takes that value over.
        ASSERT_TRUE(usm.get_time(kEngine1, boots, time));
        EXPECT_EQ(boots, s.tableBoots);
    }
}

TEST_F(UsmFixture, LearnTimeOnlyForUnknownEngine) {
    uint32_t boots = 0, time = 0;
    usm.learn_time(kEngine2, 7, 500);
    ASSERT_TRUE(usm.get_time(kEngine2, boots, time));
    EXPECT_EQ(boots, 7u);
    // The reported time runs on with the local clock, so a small range is accepted in place of
    // exactly 500.
    EXPECT_GE(time, 500u);
    EXPECT_LE(time, 502u);
    usm.learn_time(kEngine2, 1, 1);  // an unauthenticated answer does not move a known clock
    ASSERT_TRUE(usm.get_time(kEngine2, boots, time));
    EXPECT_EQ(boots, 7u);
    EXPECT_EQ(usm.update_time(kEngine2, 8, 3), SNMPv3_USM_OK);
    ASSERT_TRUE(usm.get_time(kEngine2, boots, time));
    EXPECT_EQ(boots, 8u);
}

TEST_F(UsmFixture, ParallelLookupsAndChanges) {
    table["h/161"] = kEngine1;
    ASSERT_EQ(usm.add_usm_user("u", "u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "pw-pw-pw",
                               "pw-pw-pw", "h/161"),
              SNMPv3_USM_OK);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 20; ++i) {
                // One thread deletes and adds the user again while the other three look it up.
                // Between the two calls the user is missing, which is why the readers accept null.
                if (t == 0) {
                    usm.delete_localized_user("h/161", "u");
                    usm.add_usm_user("u", "u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "pw-pw-pw",
                                     "pw-pw-pw", "h/161");
                } else {
                    UsmUser* u = usm.get_user(kE1, "u");
                    if (u) {
                        // A user that is found must be complete, with the full 16-byte AES-128
                        // key, even while the table is changing.
                        EXPECT_EQ(u->priv_key.size(), 16u);
                    }
                    usm.free_user(u);
                    usm.update_time(kEngine1, 1, static_cast<uint32_t>(i));
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    // The changing thread ends each round with an add, so after the joins the user has to be
    // there.
    UsmUser* u = usm.get_user(kE1, "u");
    EXPECT_NE(u, nullptr);
    usm.free_user(u);
}

TEST_F(UsmFixture, TablesAreBoundedAndKeepAuthenticatedEntries) {
    auto engine = [](int i) { return "engine-" + std::to_string(i); };
    // authenticated clocks first, then more unauthenticated ones than the table holds
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(usm.update_time(engine(i), 1, 100), SNMPv3_USM_OK);
    // With the ten clocks above this makes 500 entries more than the table holds, so 500 have to
    // give way. The authenticated ones are older than all of these and must still stay.
    for (int i = 10; i < SNMPv3_USM_MAX_TIMES + 500; ++i)
        usm.learn_time(engine(i), 1, 100);
    EXPECT_EQ(usm.time_count(), static_cast<size_t>(SNMPv3_USM_MAX_TIMES));
    uint32_t boots = 0, time = 0;
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(usm.get_time(engine(i), boots, time)) << i;
    EXPECT_FALSE(usm.get_time(engine(10), boots, time));  // the oldest unauthenticated went first
    EXPECT_TRUE(usm.get_time(engine(SNMPv3_USM_MAX_TIMES + 499), boots, time));

    // the cache of localised users (a user without authentication localises cheaply)
    usm.set_key_lookup([](const std::string&) { return std::vector<std::string>{"h/161"}; });
    ASSERT_EQ(usm.add_usm_user("u", "u", SNMP_AUTHPROTOCOL_NONE, SNMP_PRIVPROTOCOL_NONE, "", "", "h/161"),
              SNMPv3_USM_OK);
    // Runs 100 engines past the limit. Each lookup must still succeed when the cache is full,
    // which means older entries make room.
    for (int i = 0; i < SNMPv3_USM_MAX_LOCALIZED + 100; ++i) {
        UsmUser* u = usm.get_user(OctetStr(engine(i)), "u");
        ASSERT_NE(u, nullptr);
        usm.free_user(u);
    }
    EXPECT_EQ(usm.localized_count(), static_cast<size_t>(SNMPv3_USM_MAX_LOCALIZED));
}

TEST_F(UsmFixture, ReceivedNameLocalisesOnlyForKnownEngine) {
    ASSERT_EQ(usm.add_usm_user("u", "u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "pw-pw-pw",
                               "pw-pw-pw", "h/161"),
              SNMPv3_USM_OK);
    int status = 0;
    // the sender's "host/port" holds the passwords, but nothing ties the engine ID to it
    EXPECT_EQ(usm.get_user_by_name(kEngine1, "u", "h/161", &status), nullptr);
    EXPECT_EQ(status, SNMPv3_USM_UNKNOWN_ENGINEID);
    // A refused engine ID must leave nothing in the cache, or received messages could fill it with
    // entries for made-up engines.
    EXPECT_EQ(usm.localized_count(), 0u);
    table["h/161"] = kEngine1;
    UsmUser* u = usm.get_user_by_name(kEngine1, "u", "h/161", &status);
    ASSERT_NE(u, nullptr);
    usm.free_user(u);
    // The engine is known by now, so the status names the missing user and no longer the engine.
    EXPECT_EQ(usm.get_user_by_name(kEngine1, "nobody", "h/161", &status), nullptr);
    EXPECT_EQ(status, SNMPv3_USM_UNKNOWN_SECURITY_NAME);
}

}  // namespace
