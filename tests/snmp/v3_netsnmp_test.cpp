// Datagrams that Net-SNMP's snmpget and snmpd exchanged at authPriv (recorded by
// tests/fixtures/snmpv3/capture.py): discovery, report, authenticated and encrypted Get and
// Response, each checked, authenticated and decrypted by the message processor.
#include "snmp/v3mp.h"
#include "snmp/snmptest.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// One user of the capture with the datagrams that follow its line. The vectors hold decoded bytes
// in file order, so index 0 is the discovery or its report and index 1 the encrypted Get or its
// Response.
struct Exchange {
    std::string user, authPass, privPass;
    int auth = 0, priv = 0;
    std::vector<std::string> requests, responses;
};

struct Capture {
    std::string engine, descr, contact;
    std::vector<Exchange> exchanges;
};

// An unlisted name gives 0, which the test rejects before it registers the user.
int ProtoCode(const std::string& name) {
    if (name == "SHA") return SNMP_AUTHPROTOCOL_HMACSHA;
    if (name == "SHA-256") return SNMP_AUTHPROTOCOL_HMAC192SHA256;
    if (name == "AES") return SNMP_PRIVPROTOCOL_AES128;
    if (name == "AES-256") return SNMP_PRIVPROTOCOL_AES256;
    return 0;
}

// Each line is a keyword, one blank and its data. A "user" line opens an exchange and later
// datagrams go to the newest one; a datagram before the first user is dropped, as is a line with
// another keyword.
Capture LoadCapture() {
    Capture c;
    std::istringstream in(skytest::ReadFile(skytest::SourcePath("tests/fixtures/snmpv3/netsnmp_v3.txt")));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        // Text values keep their inner blanks this way: for "descr a b" the keyword has 5
        // characters, so substr(6) gives "a b". The length test keeps substr from throwing on a
        // bare keyword or an empty line.
        std::string rest = line.size() > kind.size() + 1 ? line.substr(kind.size() + 1) : std::string();
        if (kind == "engine") {
            c.engine = snmptest::Hex(rest.c_str());
        } else if (kind == "descr") {
            c.descr = rest;
        } else if (kind == "contact") {
            c.contact = rest;
        } else if (kind == "user") {
            Exchange e;
            std::string auth, priv;
            // The fields are split at blanks, so no name or password in the fixture can hold one.
            words >> e.user >> auth >> e.authPass >> priv >> e.privPass;
            e.auth = ProtoCode(auth);
            e.priv = ProtoCode(priv);
            c.exchanges.push_back(e);
        } else if ((kind == "request" || kind == "response") && !c.exchanges.empty()) {
            (kind == "request" ? c.exchanges.back().requests : c.exchanges.back().responses)
                .push_back(snmptest::Hex(rest.c_str()));
        }
    }
    return c;
}

int Parse(v3MP& mp, const std::string& msg, SnmpV3Received& got) {
    return mp.snmp_parse(reinterpret_cast<const uint8_t*>(msg.data()), msg.size(), "127.0.0.1/16100", got);
}

TEST(V3NetSnmpTest, CapturedExchangesAuthenticateAndDecrypt) {
    Capture cap = LoadCapture();
    ASSERT_EQ(cap.engine.size(), 10u);
    // Without this count an unreadable fixture would leave the loop nothing to run, and the test
    // would pass.
    ASSERT_EQ(cap.exchanges.size(), 3u);
    for (const Exchange& e : cap.exchanges) {
        SCOPED_TRACE(e.user);
        ASSERT_NE(e.auth, 0);
        ASSERT_NE(e.priv, 0);
        // discovery, then the Get; the agent answers with a report, then the Response
        ASSERT_EQ(e.requests.size(), 2u);
        ASSERT_EQ(e.responses.size(), 2u);
        int status = 0;
        // A new processor per user, so that no engine ID, clock or key learned in the previous
        // round can help this one.
        v3MP mp(OctetStr("Skyrameter"), 0, status);
        ASSERT_EQ(status, SNMPv3_MP_OK);

        // Net-SNMP's discovery request carries what ours carries
        SnmpV3Received got;
        ASSERT_EQ(Parse(mp, e.requests[0], got), SNMPv3_MP_OK);
        EXPECT_EQ(got.header.flags, SNMPv3_FLAG_REPORTABLE);
        EXPECT_TRUE(got.engine_id.empty());
        EXPECT_TRUE(got.user_name.empty());
        EXPECT_EQ(got.pdu.get_vb_count(), 0);
        std::string ours;
        // The captured message and request IDs are reused because their encoded length depends on
        // the value; with other IDs the sizes below could differ for no real reason.
        ASSERT_EQ(mp.build_discovery(got.header.msg_id, got.pdu.get_request_id(), ours, "127.0.0.1/16100"), SNMPv3_MP_OK);
        EXPECT_EQ(ours.size(), e.requests[0].size());

        // the report teaches the engine ID, boots and time for the address
        ASSERT_EQ(Parse(mp, e.responses[0], got), SNMPv3_MP_OK);
        EXPECT_EQ(got.pdu.get_type(), SNMP_PDU_REPORT);
        ASSERT_EQ(got.pdu.get_vb_count(), 1);
        EXPECT_EQ(snmp_report_status(got.pdu.vb(0)), SNMPv3_USM_UNKNOWN_ENGINEID);
        EXPECT_EQ(got.engine_id.str(), cap.engine);
        OctetStr learned;
        ASSERT_EQ(mp.get_from_engine_id_table(learned, "127.0.0.1", 16100), SNMPv3_MP_OK);
        EXPECT_EQ(learned.str(), cap.engine);

        // the user registered under "host/port", as the program does
        ASSERT_EQ(mp.get_usm()->add_usm_user(e.user.c_str(), e.user.c_str(), e.auth, e.priv, e.authPass.c_str(),
                                             e.privPass.c_str(), "127.0.0.1/16100"),
                  SNMPv3_USM_OK);
        // Decryption works only now: USM keys are localized to an engine ID, which the report
        // supplied before the user was added.
        ASSERT_EQ(Parse(mp, e.requests[1], got), SNMPv3_MP_OK);
        EXPECT_EQ(got.security_level, SNMP_SECURITY_LEVEL_AUTH_PRIV);
        EXPECT_EQ(got.pdu.get_type(), SNMP_PDU_GET);
        ASSERT_EQ(got.pdu.get_vb_count(), 2);
        EXPECT_EQ(got.pdu.vb(0).get_oid(), Oid("1.3.6.1.2.1.1.1.0"));
        // Saved here because the next Parse fills the same object again.
        int32_t requestId = got.pdu.get_request_id();

        ASSERT_EQ(Parse(mp, e.responses[1], got), SNMPv3_MP_OK);
        EXPECT_EQ(got.security_name, OctetStr(e.user.c_str()));
        EXPECT_EQ(got.pdu.get_type(), SNMP_PDU_RESPONSE);
        EXPECT_EQ(got.pdu.get_request_id(), requestId);
        EXPECT_EQ(got.pdu.context_engine_id().str(), cap.engine);
        ASSERT_EQ(got.pdu.get_vb_count(), 2);
        OctetStr descr, contact;
        EXPECT_EQ(got.pdu.vb(0).get_value(descr), SNMP_CLASS_SUCCESS);
        EXPECT_EQ(got.pdu.vb(1).get_value(contact), SNMP_CLASS_SUCCESS);
        EXPECT_EQ(descr.str(), cap.descr);
        EXPECT_EQ(contact.str(), cap.contact);

        // one changed bit of the ciphertext, or a wrong privacy password, is caught
        std::string bad = e.responses[1];
        // The encrypted part ends the message, so the third byte from the end is ciphertext. The
        // MAC covers it and is checked before decryption, hence the authentication status.
        bad[bad.size() - 3] ^= 0x04;
        EXPECT_EQ(Parse(mp, bad, got), SNMPv3_USM_AUTHENTICATION_FAILURE);
        // The authentication password is unchanged, so the MAC still matches and the failure moves
        // on to decryption.
        ASSERT_EQ(mp.get_usm()->add_usm_user(e.user.c_str(), e.user.c_str(), e.auth, e.priv, e.authPass.c_str(),
                                             "not-the-password", "127.0.0.1/16100"),
                  SNMPv3_USM_OK);
        EXPECT_EQ(Parse(mp, e.responses[1], got), SNMPv3_USM_DECRYPTION_ERROR);
    }
}

}  // namespace
