// Community messages, PDUs and the SNMPv3 frame: captured packets of a real agent and its
// tools, hand-built packets of every type, request encoding rules and notification helpers.
#include <gtest/gtest.h>

#include <vector>

#include "tests/snmp/snmptest.h"

using snmptest::Decoded;
using snmptest::DecodeAny;
using snmptest::Fixture;
using snmptest::Hex;
using snmptest::Tlv;
using snmptest::ToHex;
using snmptest::VbText;

namespace {

// Gives one string per binding in message order, as OID, syntax number and value:
// 1.3.6.1.2.1.1.3.0=67:150 is a TimeTicks of 150. Comparing two such lists therefore checks count,
// order, type and value together.
std::vector<std::string> VbTexts(const Pdu& pdu)
{
    std::vector<std::string> out;
    for (const Vb& vb : pdu.vbs())
        out.push_back(VbText(vb));
    return out;
}

// The version is the number in the message, 0 for SNMPv1 and 1 for SNMPv2c, and type is the tag
// byte of the PDU, such as 0xA2 for a response.
struct CapturedCase {
    const char* file;
    int version;
    const char* community;
    int type;
    int32_t request_id;
    int error_status;
    int error_index;
    std::vector<std::string> vbs;
    // Empty for other PDUs, which matches the printable form of an OID that was never filled.
    const char* notify_id;   // for notifications
};

// The list is built on the first call and then shared by the decoding and the encoding test, so a
// new capture is checked both ways.
const std::vector<CapturedCase>& Captured()
{
    // The two protocol versions report a missing object differently. In the SNMPv1 response the
    // whole PDU fails with status 2 and index 2, counted from 1, for 1.3.6.1.2.1.99.0; in the
    // SNMPv2c response the status stays 0 and only that binding has syntax 128. The SNMPv1 traps
    // expect request ID 0 because their PDU has no such field.
    static const std::vector<CapturedCase> cases = {
        {"v1-get-request.bin", 0, "public", 0xA0, 0x3dab7a14, 0, 0,
         {"1.3.6.1.2.1.1.1.0=5:", "1.3.6.1.2.1.1.3.0=5:", "1.3.6.1.2.1.1.2.0=5:", "1.3.6.1.2.1.1.6.0=5:"}, ""},
        {"v1-get-response.bin", 0, "public", 0xA2, 0x3dab7a14, 0, 0,
         {"1.3.6.1.2.1.1.1.0=4:\"Linux vm 6.18.44-fc-v3296 #1 SMP PREEMPT_DYNAMIC @0 x86_64\"",
          "1.3.6.1.2.1.1.3.0=67:150", "1.3.6.1.2.1.1.2.0=6:1.3.6.1.4.1.8072.3.2.10",
          "1.3.6.1.2.1.1.6.0=4:\"Lab\""}, ""},
        {"v1-get-missing-request.bin", 0, "public", 0xA0, 0x0bfd4b30, 0, 0,
         {"1.3.6.1.2.1.1.5.0=5:", "1.3.6.1.2.1.99.0=5:", "1.3.6.1.2.1.1.4.0=5:"}, ""},
        {"v1-get-nosuchname-response.bin", 0, "public", 0xA2, 0x0bfd4b30, 2, 2,
         {"1.3.6.1.2.1.1.5.0=5:", "1.3.6.1.2.1.99.0=5:", "1.3.6.1.2.1.1.4.0=5:"}, ""},
        {"v1-getnext-request.bin", 0, "public", 0xA1, 0x34ad4462, 0, 0, {"1.3.6.1.2.1.2.2.1.2=5:"}, ""},
        {"v1-getnext-response.bin", 0, "public", 0xA2, 0x34ad4462, 0, 0, {"1.3.6.1.2.1.2.2.1.2.1=4:\"lo\""}, ""},
        {"v1-set-request.bin", 0, "private", 0xA3, 0x3d52e3ca, 0, 0, {"1.3.6.1.2.1.1.4.0=4:\"ops@example.net\""}, ""},
        {"v1-set-nosuchname-response.bin", 0, "private", 0xA2, 0x3d52e3ca, 2, 1,
         {"1.3.6.1.2.1.1.4.0=4:\"ops@example.net\""}, ""},
        {"v2c-get-request.bin", 1, "public", 0xA0, 0x63f7ab4a, 0, 0,
         {"1.3.6.1.2.1.31.1.1.1.6.1=5:", "1.3.6.1.2.1.1.99.0=5:", "1.3.6.1.2.1.4.20.1.1.127.0.0.1=5:",
          "1.3.6.1.2.1.1.9.1.2.1=5:"}, ""},
        {"v2c-get-response.bin", 1, "public", 0xA2, 0x63f7ab4a, 0, 0,
         {"1.3.6.1.2.1.31.1.1.1.6.1=70:20550", "1.3.6.1.2.1.1.99.0=128:",
          "1.3.6.1.2.1.4.20.1.1.127.0.0.1=64:127.0.0.1", "1.3.6.1.2.1.1.9.1.2.1=6:1.3.6.1.6.3.10.3.1.1"}, ""},
        {"v1-trap-enterprise.bin", 0, "public", 0xA4, 0, 0, 0, {"1.3.6.1.2.1.1.5.0=4:\"x\""},
         "1.3.6.1.4.1.32473.1.0.17"},
        {"v1-trap-linkdown.bin", 0, "public", 0xA4, 0, 0, 0, {"1.3.6.1.2.1.2.2.1.1.3=2:3"}, "1.3.6.1.6.3.1.1.5.3"},
        {"v2c-trap.bin", 1, "public", 0xA7, 0x7c7456ec, 0, 0,
         {"1.3.6.1.2.1.1.3.0=67:187604", "1.3.6.1.6.3.1.1.4.1.0=6:1.3.6.1.4.1.32473.2.0.5",
          "1.3.6.1.2.1.1.5.0=4:\"router-7\"", "1.3.6.1.4.1.32473.2.1.1.0=66:4000000000"},
         "1.3.6.1.4.1.32473.2.0.5"},
        {"v2c-inform.bin", 1, "public", 0xA6, 0x22e26e87, 0, 0,
         {"1.3.6.1.2.1.1.3.0=67:187605", "1.3.6.1.6.3.1.1.4.1.0=6:1.3.6.1.6.3.1.1.5.3",
          "1.3.6.1.2.1.2.2.1.1.2=2:2"},
         "1.3.6.1.6.3.1.1.5.3"},
    };
    return cases;
}

TEST(CapturedPackets, DecodeToTheirFields)
{
    for (const CapturedCase& c : Captured()) {
        SCOPED_TRACE(c.file);
        std::string msg = Fixture(c.file);
        ASSERT_FALSE(msg.empty());
        Decoded d;
        ASSERT_EQ(DecodeAny(msg, d), SNMP_CLASS_SUCCESS);
        EXPECT_EQ(d.version, c.version);
        EXPECT_EQ(d.community.get_printable(), c.community);
        EXPECT_EQ(d.pdu.get_type(), c.type);
        EXPECT_EQ(d.pdu.get_request_id(), c.request_id);
        EXPECT_EQ(d.pdu.get_error_status(), c.error_status);
        EXPECT_EQ(d.pdu.get_error_index(), c.error_index);
        EXPECT_EQ(VbTexts(d.pdu), c.vbs);
        // The result of get_notify_id is not checked, since requests and responses have no
        // notification OID. The OID must then stay empty, which the comparison covers.
        Oid id;
        d.pdu.get_notify_id(id);
        EXPECT_EQ(id.get_printable(), c.notify_id);
    }
}

// This works only for captures that use the shortest codings, as the writer always picks those. A
// packet with padded lengths or integers would decode well but not come back byte for byte.
TEST(CapturedPackets, EncodeBackToTheSameBytes)
{
    for (const CapturedCase& c : Captured()) {
        SCOPED_TRACE(c.file);
        std::string msg = Fixture(c.file);
        Decoded d;
        ASSERT_EQ(DecodeAny(msg, d), SNMP_CLASS_SUCCESS);
        std::string out;
        ASSERT_EQ(xSnmpMsgEncodeCommunity(d.version, d.community, d.pdu, out), SNMP_CLASS_SUCCESS);
        EXPECT_EQ(ToHex(out), ToHex(msg));
    }
}

TEST(CapturedPackets, V1TrapFieldsAndTimestamps)
{
    Decoded d;
    ASSERT_EQ(DecodeAny(Fixture("v1-trap-enterprise.bin"), d), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(d.pdu.get_notify_enterprise().get_printable(), "1.3.6.1.4.1.32473.1");
    // Generic 6 marks an enterprise-specific trap, so the specific number counts: the notification
    // OID is the enterprise, then 0, then 17.
    EXPECT_EQ(d.pdu.get_v1_generic(), 6);
    EXPECT_EQ(d.pdu.get_v1_specific(), 17);
    EXPECT_EQ(d.pdu.get_notify_timestamp(), 187603u);
    Oid id;
    ASSERT_TRUE(d.pdu.get_notify_id(id));
    EXPECT_EQ(id[id.len() - 1], 17u);   // "last sub-identifier = specific"

    Decoded l;
    ASSERT_EQ(DecodeAny(Fixture("v1-trap-linkdown.bin"), l), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(l.pdu.get_v1_agent_addr().get_printable(), "127.0.0.1");

    Decoded t;
    ASSERT_EQ(DecodeAny(Fixture("v2c-trap.bin"), t), SNMP_CLASS_SUCCESS);
    // SNMPv2c has no timestamp field in the PDU; the value comes from the sysUpTime.0 binding at
    // the front of the list.
    EXPECT_EQ(t.pdu.get_notify_timestamp(), 187604u);
}

// One row describes a binding three times: as a call that sets it, as bytes written by hand and as
// text. The encoder and the decoder are thus checked against the bytes and not only against each
// other.
struct ValueCase {
    const char* oid_text;
    const char* oid_hex;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*set)(Vb&);
    const char* value_hex;
    // Null skips the text comparison, as for the two long strings; their value is still compared
    // as a binding.
    const char* text;   // VbText after decoding, without the OID
};

const std::vector<ValueCase>& Values()
{
    // The bytes can be worked out by hand: 360000 is 0x057e40, so its TimeTicks are 43 03 05 7e
    // 40. In the last row 2.999 is 88 37 and 268435456, which is 2^28, is 81 80 80 80 00, together
    // the seven bytes after 06 07. The hex of the two long strings is only their header, completed
    // by ValueBytes.
    static const std::vector<ValueCase> cases = {
        {"1.3.1", "06022b01", [](Vb& v) { v.set_value(-2); }, "0201fe", "2:-2"},
        {"1.3.2", "06022b02", [](Vb& v) { v.set_value((int)INT32_MIN); }, "020480000000", "2:-2147483648"},
        {"1.3.3", "06022b03", [](Vb& v) { v.set_value((int)INT32_MAX); }, "02047fffffff", "2:2147483647"},
        {"1.3.4", "06022b04", [](Vb& v) { v.set_value(OctetStr("ab")); }, "04026162", "4:\"ab\""},
        {"1.3.5", "06022b05", [](Vb& v) { v.set_value(OctetStr("")); }, "0400", "4:\"\""},
        {"1.3.6", "06022b06", [](Vb& v) { v.set_value(OctetStr(std::string(200, 'x').c_str())); },
         "0481c8", nullptr},
        {"1.3.7", "06022b07", [](Vb& v) { v.set_value(OctetStr(std::string(300, 'y').c_str())); },
         "0482012c", nullptr},
        {"1.3.8", "06022b08", [](Vb& v) { v.set_null(); }, "0500", "5:"},
        {"1.3.9", "06022b09", [](Vb& v) { v.set_value(Oid("1.3.6.1")); }, "06032b0601", "6:1.3.6.1"},
        {"1.3.10", "06022b0a", [](Vb& v) { v.set_value(IpAddress("10.1.2.3")); }, "40040a010203", "64:10.1.2.3"},
        {"1.3.11", "06022b0b", [](Vb& v) { v.set_counter32(0xFFFFFFFFu); }, "410500ffffffff", "65:4294967295"},
        {"1.3.12", "06022b0c", [](Vb& v) { v.set_gauge32(0); }, "420100", "66:0"},
        {"1.3.13", "06022b0d", [](Vb& v) { v.set_timeticks(360000); }, "4303057e40", "67:360000"},
        {"1.3.14", "06022b0e", [](Vb& v) { v.set_opaque(OctetStr((const unsigned char*)"\x01\x02", 2)); },
         "44020102", "68:\"01 02\""},
        {"1.3.15", "06022b0f", [](Vb& v) { v.set_value(Counter64(0)); }, "460100", "70:0"},
        {"1.3.16", "06022b10", [](Vb& v) { v.set_value(Counter64(0x8000000000000000ull)); },
         "4609008000000000000000", "70:9223372036854775808"},
        {"1.3.17", "06022b11", [](Vb& v) { v.set_value(Counter64(0xFFFFFFFFu, 0xFFFFFFFFu)); },
         "460900ffffffffffffffff", "70:18446744073709551615"},
        {"1.3.18", "06022b12", [](Vb& v) { v.set_exception(SNMP_SYNTAX_NOSUCHOBJECT); }, "8000", "128:"},
        {"1.3.19", "06022b13", [](Vb& v) { v.set_exception(SNMP_SYNTAX_NOSUCHINSTANCE); }, "8100", "129:"},
        {"1.3.20", "06022b14", [](Vb& v) { v.set_exception(SNMP_SYNTAX_ENDOFMIBVIEW); }, "8200", "130:"},
        {"1.3.21", "06022b15", [](Vb& v) { v.set_bits(OctetStr((const unsigned char*)"\x00\x80", 2)); },
         "03020080", "3:\"00 80\""},
        {"1.3.4294967295", "06062b8fffffff7f", [](Vb& v) { v.set_value(7); }, "020107", "2:7"},
        {"2.999.268435456", "060788378180808000", [](Vb& v) { v.set_value(Oid("1.3.4294967295")); },
         "06062b8fffffff7f", "6:1.3.4294967295"},
    };
    return cases;
}

// Appends the contents that the table leaves out for long strings. It recognizes the row by its
// exact header text, so another long value needs a branch of its own here.
std::string ValueBytes(const ValueCase& c)
{
    std::string v = Hex(c.value_hex);
    // 81 announces one length byte, and c8 is 200, the number of characters the row sets.
    if (std::string(c.value_hex) == "0481c8")
        v += std::string(200, 'x');
    // 82 announces two length bytes, and 01 2c is 300.
    if (std::string(c.value_hex) == "0482012c")
        v += std::string(300, 'y');
    return v;
}

TEST(HandBuiltPackets, EveryTypeEncodesAsWrittenAndDecodesBack)
{
    Pdu pdu;
    pdu.set_type(SNMP_PDU_RESPONSE);
    // A negative request ID is legal and has to survive the round trip; it is the 0201ff at the
    // start of the body below.
    pdu.set_request_id(-1);
    pdu.set_error_status(0);
    std::string vbs;
    // The PDU and the expected bytes grow in the same loop, so both have the bindings in table
    // order.
    for (const ValueCase& c : Values()) {
        Vb vb(Oid(c.oid_text));
        c.set(vb);
        ASSERT_TRUE(vb.valid()) << c.oid_text;
        pdu += vb;
        vbs += Tlv(0x30, Hex(c.oid_hex) + ValueBytes(c));
    }
    std::string body = Hex("0201ff" "020100" "020100") + Tlv(0x30, vbs);
    std::string expected = Tlv(0x30, Hex("020101") + Tlv(0x04, "comm") + Tlv(0xA2, body));
    ASSERT_GT(expected.size(), 256u);   // long-form lengths on every level

    std::string out;
    // SNMPv2c is used because Counter64 and the three exceptions do not exist in SNMPv1.
    ASSERT_EQ(xSnmpMsgEncodeCommunity(SNMP_VERSION_2C, "comm", pdu, out), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(ToHex(out), ToHex(expected));

    Decoded d;
    ASSERT_EQ(DecodeAny(expected, d), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(d.pdu.get_request_id(), -1);
    ASSERT_EQ(d.pdu.get_vb_count(), (int)Values().size());
    for (size_t i = 0; i < Values().size(); i++) {
        const ValueCase& c = Values()[i];
        const Vb& vb = d.pdu.vb((int)i);
        EXPECT_TRUE(vb.valid()) << c.oid_text;
        if (c.text) {
            EXPECT_EQ(VbText(vb), std::string(c.oid_text) + "=" + c.text);
        }
        // Compares the decoded binding with the one that was set, which also covers the long
        // strings without a text.
        EXPECT_TRUE(vb == pdu.vb((int)i)) << c.oid_text;
    }
}

// The length of each binding tells where the next one starts, so unreadable contents need not end
// the decoding. The message succeeds, the binding is marked invalid and its neighbours keep their
// values.
TEST(HandBuiltPackets, BadValueContentsMarkOnlyTheirBinding)
{
    // well-framed bindings whose OID or value cannot be read
    const char* bad[] = {
        "06022b01" "0200",                  // empty INTEGER
        "06022b01" "02050100000000",        // INTEGER over 32 bits
        "06022b01" "41050100000000",        // Counter32 over 32 bits
        "06022b01" "460a00010000000000000000",   // Counter64 over 64 bits
        "06022b01" "050100",                // NULL with contents
        "06022b01" "4003010203",            // IpAddress of 3 bytes
        "06022b01" "06022b81",              // OID value ending inside a sub-identifier
        "06022b01" "06072b8180808080 00",   // six-byte sub-identifier
        "06022b01" "470100",                // unknown application tag
        "06022b01" "800100",                // exception with contents
        "06022b81" "0500",                  // the binding's own OID is broken
        "0600" "0500",                      // empty OID
    };
    for (const char* vbhex : bad) {
        std::string good = Tlv(0x30, Hex("06022b02" "020105"));
        // A good binding on each side shows that reading resumes at the right byte after the bad
        // one.
        std::string vbs = good + Tlv(0x30, Hex(vbhex)) + good;
        std::string msg = Tlv(0x30, Hex("020100") + Tlv(0x04, "public") +
                                        Tlv(0xA2, Hex("020101" "020100" "020100") + Tlv(0x30, vbs)));
        Decoded d;
        ASSERT_EQ(DecodeAny(msg, d), SNMP_CLASS_SUCCESS) << vbhex;
        ASSERT_EQ(d.pdu.get_vb_count(), 3);
        EXPECT_TRUE(d.pdu.vb(0).valid());
        EXPECT_FALSE(d.pdu.vb(1).valid()) << vbhex;
        EXPECT_TRUE(d.pdu.vb(2).valid());
        // One invalid binding makes the whole PDU invalid, so callers can test the PDU before
        // going through the list.
        EXPECT_FALSE(d.pdu.valid());
        int32_t i;
        // The variable has no start value, and only the returned status may be used here.
        EXPECT_EQ(d.pdu.vb(1).get_value(i), SNMP_CLASS_INVALID);
        // a PDU with an invalid binding is not sent on
        std::string out;
        EXPECT_EQ(xSnmpMsgEncodeCommunity(SNMP_VERSION_1, "public", d.pdu, out), SNMP_CLASS_INVALID_PDU);
    }
}

TEST(RequestEncoding, GetCarriesNullValuesAndZeroStatus)
{
    // the app builds a Response-typed PDU with status -1, and re-sends received responses
    Decoded rsp;
    // This response answers the request compared with below: both have the same request ID and the
    // same four OIDs in the same order. Turned into a Get, it must therefore give the bytes of
    // that request.
    ASSERT_EQ(DecodeAny(Fixture("v1-get-response.bin"), rsp), SNMP_CLASS_SUCCESS);
    Pdu pdu = rsp.pdu;
    // Neither -1 nor the index 3 may reach the message; the captured request has 0 in both fields.
    pdu.set_error_status(-1);
    pdu.set_error_index(3);
    pdu.set_type(SNMP_PDU_GET);
    std::string out;
    ASSERT_EQ(xSnmpMsgEncodeCommunity(SNMP_VERSION_1, "public", pdu, out), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(ToHex(out), ToHex(Fixture("v1-get-request.bin")));

    // The string still holds the Get message, and the encoder has to replace it and not append to
    // it.
    pdu.set_type(SNMP_PDU_GETNEXT);
    ASSERT_EQ(xSnmpMsgEncodeCommunity(SNMP_VERSION_1, "public", pdu, out), SNMP_CLASS_SUCCESS);
    Decoded next;
    ASSERT_EQ(DecodeAny(out, next), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(next.pdu.get_type(), SNMP_PDU_GETNEXT);
    EXPECT_EQ(next.pdu.get_error_status(), 0);
    EXPECT_EQ(next.pdu.get_error_index(), 0);
    // GetNext drops the values of the response as Get does, so a response can be sent on as the
    // next request without clearing its bindings.
    for (const Vb& vb : next.pdu.vbs())
        EXPECT_EQ(vb.get_syntax(), SNMP_SYNTAX_NULL);

    // Set keeps its values but not the status
    Pdu set;
    set.set_type(SNMP_PDU_SET);
    // The ID of the captured Set request, so that the whole message can be compared byte for byte.
    set.set_request_id(0x3d52e3ca);
    set.set_error_status(-1);
    Vb vb(Oid("1.3.6.1.2.1.1.4.0"));
    vb.set_value(OctetStr("ops@example.net"));
    set += vb;
    ASSERT_EQ(xSnmpMsgEncodeCommunity(SNMP_VERSION_1, "private", set, out), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(ToHex(out), ToHex(Fixture("v1-set-request.bin")));
}

TEST(RequestEncoding, EmptyPduIsLegalAndBadPdusAreRefused)
{
    // No type is set here, and the a0 in the expected bytes shows that such a PDU goes out as a
    // Get.
    Pdu empty;
    empty.set_request_id(5);
    std::string out;
    ASSERT_EQ(xSnmpMsgEncodeCommunity(SNMP_VERSION_1, "c", empty, out), SNMP_CLASS_SUCCESS);
    // The final 3000 is the empty binding list, which must be present even without bindings. The
    // outer length 13 is 19: three bytes each for version and community, and 13 for the PDU.
    EXPECT_EQ(ToHex(out), "3013020100040163a00b020105020100020100" "3000");

    Pdu bad;
    bad += Vb(Oid());   // binding without OID
    EXPECT_EQ(xSnmpMsgEncodeCommunity(SNMP_VERSION_1, "c", bad, out), SNMP_CLASS_INVALID_PDU);
    // GetBulk is refused even under SNMPv2c, so callers cannot send one through this encoder.
    Pdu bulk;
    bulk.set_type(SNMP_PDU_GETBULK);
    EXPECT_EQ(xSnmpMsgEncodeCommunity(SNMP_VERSION_2C, "c", bulk, out), SNMP_CLASS_INVALID_PDU);
    Pdu report;
    report.set_type(SNMP_PDU_REPORT);
    EXPECT_EQ(xSnmpMsgEncodeCommunity(SNMP_VERSION_1, "c", report, out), SNMP_CLASS_INVALID_PDU);
    // The PDU itself is fine, as the first case shows; the version alone causes the refusal.
    // SNMPv3 messages are built by xSnmpMsgEncodeV3.
    EXPECT_EQ(xSnmpMsgEncodeCommunity(SNMP_VERSION_3, "c", empty, out), SNMP_CLASS_BADVERSION);

    Pdu big;
    Vb vb(Oid("1.3.6.1"));
    vb.set_value(OctetStr(std::string(1000, 'z').c_str()));
    big.set_type(SNMP_PDU_SET);
    big += vb;
    // The last argument lowers the size limit to 484 bytes, which the value of 1000 bytes exceeds
    // on its own.
    EXPECT_EQ(xSnmpMsgEncodeCommunity(SNMP_VERSION_1, "c", big, out, 484), SNMP_CLASS_TOO_BIG);
}

// A value of every size around the 128, 256 and 65,536 byte lengths, so that each of the binding,
// the list, the PDU and the message passes from one length form to the next; the bytes are the
// independently written TLVs, into a fresh string and into one that held a longer message.
TEST(MessageEncoding, LengthsOfEveryFormAtEveryLevel)
{
    // The arc 99999 is 6 * 16384 + 13 * 128 + 31, which gives the bytes 86 8d 1f in the hex below.
    const Oid oid("1.3.6.1.4.1.99999.1");
    std::string oid_tlv = Tlv(BER_OID, Hex("2b0601040186 8d1f 01"));
    // Longer than any message built here, so bytes left over from the old contents would show in
    // the first comparison. Later rounds reuse the string with the message of the round before.
    std::string reused(70000, 'x');
    std::string reused_scoped(70000, 'x');
    std::string reused_v3(70000, 'x');
    // Each start opens a window of 50 sizes. The levels add their own bytes, so they change form
    // at different sizes: the binding list has n + 39 content bytes in the last window and first
    // needs a third length byte at n = 65497, where it reaches 65,536.
    for (size_t lo : {size_t(0), size_t(95), size_t(225), size_t(65470)}) {
        for (size_t n = lo; n < lo + 50; n++) {
            // The letter changes with the size, so contents left from the round before would not
            // match by chance.
            std::string value(n, (char)('a' + n % 26));
            Pdu pdu;
            pdu.set_type(SNMP_PDU_RESPONSE);
            pdu.set_request_id(0x1234);
            pdu.set_error_status(2);
            pdu.set_error_index(1);
            Vb vb(oid);
            vb.set_value(OctetStr((const unsigned char*)value.data(), n));
            pdu += vb;
            // A second binding after the growing one shows that what follows a value stays intact
            // when the length in front of it changes form.
            Vb counter(oid);
            counter.set_counter32(0x80000000u);
            pdu += counter;
            // The expected bytes are built from the inside out with Tlv, without the writer under
            // test.
            std::string vbs = Tlv(BER_SEQUENCE, Tlv(BER_SEQUENCE, oid_tlv + Tlv(BER_OCTET_STRING, value)) +
                                                     Tlv(BER_SEQUENCE, oid_tlv + Hex("410500 80000000")));
            std::string body = Tlv(SNMP_PDU_RESPONSE, Hex("02021234 020102 020101") + vbs);
            std::string want = Tlv(BER_SEQUENCE, Hex("020101 0407 70726976617465") + body);

            std::string fresh;
            // The doubled limit keeps the largest sizes from being refused as too big.
            ASSERT_EQ(xSnmpMsgEncodeCommunity(SNMP_VERSION_2C, "private", pdu, fresh, 2 * SNMP_MAX_MSG_SIZE),
                      SNMP_CLASS_SUCCESS);
            ASSERT_EQ(ToHex(fresh), ToHex(want)) << n;
            ASSERT_EQ(xSnmpMsgEncodeCommunity(SNMP_VERSION_2C, "private", pdu, reused, 2 * SNMP_MAX_MSG_SIZE),
                      SNMP_CLASS_SUCCESS);
            ASSERT_EQ(reused, want) << n;

            pdu.set_context_engine_id(OctetStr((const unsigned char*)"\x80\x00\x1f\x88\x04", 5));
            pdu.set_context_name("c");
            // A scoped PDU is a sequence of context engine ID, context name and PDU. The PDU bytes
            // do not depend on the context, so the same body is used again.
            std::string scoped = Tlv(BER_SEQUENCE, Hex("0405 80001f8804 0401 63") + body);
            ASSERT_EQ(xSnmpScopedPduEncode(pdu, reused_scoped), SNMP_CLASS_SUCCESS);
            ASSERT_EQ(reused_scoped, scoped) << n;

            // the security parameters' offset in the SNMPv3 message under every outer length
            SnmpV3Header h;
            h.msg_id = 9;
            h.max_size = 1500;
            h.flags = SNMPv3_FLAG_AUTH;
            // The parameters take 4 to 10 bytes, depending on n % 7, so the offset is tried with
            // different sizes behind it.
            std::string sp = Tlv(BER_SEQUENCE, Tlv(BER_OCTET_STRING, std::string(n % 7, 'e')));
            size_t offset = 0;
            ASSERT_EQ(xSnmpMsgEncodeV3(h, sp, scoped, false, reused_v3, offset, 2 * SNMP_MAX_MSG_SIZE),
                      SNMP_CLASS_SUCCESS);
            // The header data is message ID 9, maximum size 05dc or 1500, one flags byte with only
            // the authentication bit, and security model 3.
            std::string head = Hex("020103") + Tlv(BER_SEQUENCE, Hex("020109 020205dc 040101 020103"));
            ASSERT_EQ(reused_v3, Tlv(BER_SEQUENCE, head + Tlv(BER_OCTET_STRING, sp) + scoped)) << n;
            // The offset must be right in the final message, where the size of the outer length
            // field has already shifted everything behind it.
            ASSERT_EQ(reused_v3.substr(offset, sp.size()), sp) << n;
        }
    }
}

// An enterprise OID of n arcs: 1.3.6.1.4.1 and then 7s.
static Oid Enterprise(size_t n)
{
    Oid o("1.3.6.1.4.1");
    // The OID starts with six arcs, so a smaller n would return those six unchanged.
    while (o.len() < n)
        o += 7u;
    return o;
}

TEST(Notifications, V1TrapTranslation)
{
    // A null notify_id asks for a comparison with an OID built in the loop, as 128 arcs are too
    // long to write out. An empty one goes with a status that ends the checks early.
    struct Case {
        size_t enterprise_arcs;
        int generic;
        int specific;
        int status;
        const char* notify_id;   // "" with status: none; "enterprise.0.N": checked by its tail
    };
    // Generic 0 to 5 become 1.3.6.1.6.3.1.1.5 followed by generic + 1, so 2 ends in 3, and the
    // specific number has no influence. Generic 6 appends 0 and the specific number to the
    // enterprise: 126 arcs become the permitted 128, while 127 would become 129 and the trap is
    // refused. A negative specific number is refused even with generic 0.
    const Case cases[] = {
        {9, 0, 0, SNMP_CLASS_SUCCESS, "1.3.6.1.6.3.1.1.5.1"},
        {9, 2, 0, SNMP_CLASS_SUCCESS, "1.3.6.1.6.3.1.1.5.3"},
        {9, 4, 9, SNMP_CLASS_SUCCESS, "1.3.6.1.6.3.1.1.5.5"},
        {9, 5, 0, SNMP_CLASS_SUCCESS, "1.3.6.1.6.3.1.1.5.6"},
        {128, 5, 0, SNMP_CLASS_SUCCESS, "1.3.6.1.6.3.1.1.5.6"},   // the enterprise is not part of it
        {9, 6, 17, SNMP_CLASS_SUCCESS, "1.3.6.1.4.1.7.7.7.0.17"},
        {9, 6, 0, SNMP_CLASS_SUCCESS, "1.3.6.1.4.1.7.7.7.0.0"},
        {9, 6, 0x7fffffff, SNMP_CLASS_SUCCESS, "1.3.6.1.4.1.7.7.7.0.2147483647"},
        {126, 6, 3, SNMP_CLASS_SUCCESS, nullptr},   // 128 arcs exactly
        {127, 6, 3, SNMP_CLASS_BAD_TRAP, ""},
        {128, 6, 3, SNMP_CLASS_BAD_TRAP, ""},
        {9, 7, 1, SNMP_CLASS_BAD_TRAP, ""},
        {9, -1, 1, SNMP_CLASS_BAD_TRAP, ""},
        {9, 6, -5, SNMP_CLASS_BAD_TRAP, ""},
        {9, 0, -1, SNMP_CLASS_BAD_TRAP, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.enterprise_arcs) + " arcs, " + std::to_string(c.generic) + "/" +
                     std::to_string(c.specific));
        Pdu pdu;
        pdu.set_type(SNMP_PDU_V1TRAP);
        pdu.set_notify_enterprise(Enterprise(c.enterprise_arcs));
        pdu.set_v1_agent_addr(IpAddress("192.0.2.9"));
        pdu.set_v1_generic(c.generic);
        pdu.set_v1_specific(c.specific);
        pdu.set_notify_timestamp(42);
        std::string out;
        // The encoder accepts even the bad rows; it is the decoder that must refuse them.
        ASSERT_EQ(xSnmpMsgEncodeCommunity(SNMP_VERSION_1, "public", pdu, out), SNMP_CLASS_SUCCESS);
        Decoded d;
        ASSERT_EQ(DecodeAny(out, d), c.status);
        if (c.status != SNMP_CLASS_SUCCESS)
            continue;
        Oid id;
        ASSERT_TRUE(d.pdu.get_notify_id(id));
        if (c.notify_id) {
            EXPECT_EQ(id.get_printable(), c.notify_id);
        } else {
            // The expected OID is put together by the rule for generic 6, the enterprise, 0 and
            // the specific number, and reaches the limit of 128 arcs.
            Oid expected = Enterprise(c.enterprise_arcs);
            expected += 0u;
            expected += (uint32_t)c.specific;
            EXPECT_EQ(id.len(), 128u);
            EXPECT_EQ(id, expected);
        }
        EXPECT_EQ(d.pdu.get_v1_agent_addr().get_printable(), "192.0.2.9");
        EXPECT_EQ(d.pdu.get_notify_timestamp(), 42u);
    }
}

TEST(Notifications, V2HeaderBindings)
{
    Vb up(kSnmpSysUpTime0);
    up.set_timeticks(4242);
    Vb trap(kSnmpTrapOid0);
    trap.set_value(Oid("1.3.6.1.6.3.1.1.5.3"));
    Vb trapAsText(kSnmpTrapOid0);
    trapAsText.set_value(OctetStr("1.3.6.1.6.3.1.1.5.3"));
    // The right OID with the wrong type: the header still counts as one, but no timestamp can be
    // taken from it.
    Vb upAsInteger(kSnmpSysUpTime0);
    upAsInteger.set_value(4242);
    Vb other(Oid("1.3.6.1.2.1.2.2.1.1.2"));
    other.set_value(2);
    struct Case {
        const char* name;
        std::vector<Vb> vbs;
        bool has_id;          // notification OID 1.3.6.1.6.3.1.1.5.3 and timestamp 4242
        int kept_after_strip;
    };
    // The header is recognized by position: sysUpTime.0 first and the trap OID second, with an OID
    // as its value. In other orders nothing is taken as a header, so there is no notification OID
    // and stripping keeps the whole list.
    const Case cases[] = {
        {"header", {up, trap, other}, true, 1},
        {"header only", {up, trap}, true, 0},
        {"uptime not ticks", {upAsInteger, trap, other}, true, 1},
        {"swapped", {trap, up, other}, false, 3},
        {"no uptime", {trap, other}, false, 2},
        {"no trap OID", {up, other}, false, 2},
        {"trap OID second after another", {up, other, trap}, false, 3},
        {"trap OID of the wrong type", {up, trapAsText, other}, false, 3},
        {"no bindings", {}, false, 0},
    };
    // Traps and informs carry the same header, so each row must give the same result for both.
    for (int type : {SNMP_PDU_TRAP, SNMP_PDU_INFORM}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (type == SNMP_PDU_TRAP ? " trap" : " inform"));
            Pdu pdu;
            pdu.set_type(type);
            pdu.set_request_id(9);
            for (const Vb& vb : c.vbs)
                pdu += vb;
            std::string out;
            ASSERT_EQ(xSnmpMsgEncodeCommunity(SNMP_VERSION_2C, "public", pdu, out), SNMP_CLASS_SUCCESS);
            Decoded d;
            ASSERT_EQ(DecodeAny(out, d), SNMP_CLASS_SUCCESS);
            Oid id;
            EXPECT_EQ(d.pdu.get_notify_id(id), c.has_id);
            EXPECT_EQ(id.get_printable(), c.has_id ? "1.3.6.1.6.3.1.1.5.3" : "");
            // The timestamp is 4242 only if the first binding really holds TimeTicks. In the row
            // with an integer it is 0, although the notification OID is found.
            EXPECT_EQ(d.pdu.get_notify_timestamp(), c.has_id && c.vbs[0].get_syntax() == SNMP_SYNTAX_TIMETICKS ? 4242u : 0u);
            xSnmpNotifyStripHeader(d.pdu);
            // Stripping removes both header bindings or none: three bindings with a header leave
            // one, and the swapped list keeps its three.
            EXPECT_EQ(d.pdu.get_vb_count(), c.kept_after_strip);
        }
    }
}

TEST(Notifications, HeaderStripAndInformResponse)
{
    Decoded inform;
    ASSERT_EQ(DecodeAny(Fixture("v2c-inform.bin"), inform), SNMP_CLASS_SUCCESS);
    Pdu answer;
    // Builds the answer to a received inform. It has to carry the request ID of the inform, since
    // the sender matches answers by it.
    xSnmpInformResponse(inform.pdu, answer);
    std::string out;
    ASSERT_EQ(xSnmpMsgEncodeCommunity(SNMP_VERSION_2C, inform.community, answer, out), SNMP_CLASS_SUCCESS);
    Decoded back;
    ASSERT_EQ(DecodeAny(out, back), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(back.pdu.get_type(), SNMP_PDU_RESPONSE);
    EXPECT_EQ(back.pdu.get_request_id(), inform.pdu.get_request_id());
    EXPECT_EQ(VbTexts(back.pdu), VbTexts(inform.pdu));   // all bindings, header included

    // Works on a copy, as the received PDU was needed complete for the answer above.
    Pdu delivered = inform.pdu;
    xSnmpNotifyStripHeader(delivered);
    EXPECT_EQ(VbTexts(delivered), std::vector<std::string>{"1.3.6.1.2.1.2.2.1.1.2=2:2"});
    Oid id;
    // The notification OID is still there after its binding has been removed, so a receiver may
    // strip first and ask afterwards.
    ASSERT_TRUE(delivered.get_notify_id(id));
    EXPECT_EQ(id.get_printable(), "1.3.6.1.6.3.1.1.5.3");

    Decoded rsp;   // other PDUs keep their bindings
    ASSERT_EQ(DecodeAny(Fixture("v1-get-response.bin"), rsp), SNMP_CLASS_SUCCESS);
    Pdu same = rsp.pdu;
    xSnmpNotifyStripHeader(same);
    EXPECT_EQ(same.get_vb_count(), 4);
}

TEST(Reports, StatusFromTheBindingOid)
{
    struct Case {
        const char* oid;
        int status;
    };
    // The OID must match exactly, with the final 0: 1.3.6.1.6.3.15.1.1.4.0 gives 1410, but the
    // same OID without the 0 or ending in 1 gives only the general SNMPv3_USM_ERROR, as do OIDs
    // outside this group.
    const Case cases[] = {
        {"1.3.6.1.6.3.15.1.1.1.0", 1403}, {"1.3.6.1.6.3.15.1.1.2.0", 1411}, {"1.3.6.1.6.3.15.1.1.3.0", 1404},
        {"1.3.6.1.6.3.15.1.1.4.0", 1410}, {"1.3.6.1.6.3.15.1.1.5.0", 1408}, {"1.3.6.1.6.3.15.1.1.6.0", 1406},
        {"1.3.6.1.6.3.15.1.1.7.0", SNMPv3_USM_ERROR}, {"1.3.6.1.6.3.15.1.1.4", SNMPv3_USM_ERROR},
        {"1.3.6.1.6.3.15.1.1.4.1", SNMPv3_USM_ERROR}, {"1.3.6.1.6.3.11.2.1.1.0", SNMPv3_USM_ERROR},
    };
    for (const Case& c : cases) {
        Vb vb(Oid(c.oid));
        vb.set_counter32(3);
        EXPECT_EQ(snmp_report_status(vb), c.status) << c.oid;
    }
}

TEST(V3Frame, BuildsAndParsesHeaderSecurityParametersAndScopedPdu)
{
    Pdu pdu;
    pdu.set_type(SNMP_PDU_REPORT);
    pdu.set_request_id(77);
    pdu.set_context_engine_id(OctetStr((const unsigned char*)"\x80\x00\x1f\x88\x04", 5));
    pdu.set_context_name("ctx");
    Vb vb(Oid("1.3.6.1.6.3.15.1.1.4.0"));
    vb.set_counter32(12);
    pdu += vb;
    std::string scoped;
    ASSERT_EQ(xSnmpScopedPduEncode(pdu, scoped), SNMP_CLASS_SUCCESS);

    SnmpV3Header h;
    // The largest message ID that fits the signed 32-bit field.
    h.msg_id = 0x7fffffff;
    h.max_size = 65507;
    h.flags = SNMPv3_FLAG_REPORTABLE;
    // The frame carries the security parameters as plain bytes and does not look inside, so the
    // 200 filler bytes are accepted. They make the message long enough for a two-byte outer
    // length.
    std::string sp = Hex("3010" "0400" "020100" "020100" "0400" "0400" "0400") + std::string(200, 's');
    std::string msg;
    size_t offset = 0;
    ASSERT_EQ(xSnmpMsgEncodeV3(h, sp, scoped, false, msg, offset), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(msg.substr(offset, sp.size()), sp);   // offsets survive the long outer length
    // 82 means two length bytes follow, so the outer header has four bytes and not two, and the
    // offset has to count them.
    EXPECT_EQ((uint8_t)msg[1], 0x82);

    Decoded d;
    ASSERT_EQ(DecodeAny(msg, d), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(d.version, 3);
    EXPECT_EQ(d.frame.header.msg_id, 0x7fffffff);
    EXPECT_EQ(d.frame.header.max_size, 65507);
    EXPECT_EQ(d.frame.header.flags, SNMPv3_FLAG_REPORTABLE);
    EXPECT_EQ(d.frame.header.security_model, SNMP_SECURITY_MODEL_USM);
    EXPECT_EQ(d.frame.security_params_offset, offset);
    EXPECT_EQ(std::string((const char*)d.frame.security_params, d.frame.security_params_len), sp);
    EXPECT_FALSE(d.frame.encrypted);
    EXPECT_EQ(d.pdu.get_type(), SNMP_PDU_REPORT);
    EXPECT_EQ(d.pdu.context_engine_id().get_printable(), "80 00 1F 88 04");
    EXPECT_EQ(d.pdu.context_name().get_printable(), "ctx");
    // The context engine ID and name surround the PDU without changing it, so the report binding
    // can be evaluated as usual.
    EXPECT_EQ(snmp_report_status(d.pdu.vb(0)), SNMPv3_USM_UNKNOWN_ENGINEID);

    // encrypted: the data part is the ciphertext inside an OCTET STRING
    h.flags = SNMPv3_FLAG_AUTH | SNMPv3_FLAG_PRIV;
    // These bytes are no scoped PDU, so only the frame is decoded below. It hands back the
    // ciphertext as it is and leaves decryption to the caller.
    std::string cipher(37, '\xAB');
    ASSERT_EQ(xSnmpMsgEncodeV3(h, sp, cipher, true, msg, offset), SNMP_CLASS_SUCCESS);
    SnmpV3Frame f;
    ASSERT_EQ(xSnmpMsgDecodeV3((const uint8_t*)msg.data(), msg.size(), f), SNMP_CLASS_SUCCESS);
    EXPECT_TRUE(f.encrypted);
    EXPECT_EQ(std::string((const char*)f.data, f.data_len), cipher);
    EXPECT_EQ(f.security_params_offset, offset);

    // a decrypted block may carry bytes after the scoped PDU only when allowed
    std::string padded = scoped + std::string(3, '\0');
    Pdu p;
    // Without the last argument the extra bytes are an error, so plain messages cannot carry data
    // behind the scoped PDU unnoticed.
    EXPECT_EQ(xSnmpScopedPduDecode((const uint8_t*)padded.data(), padded.size(), p), SNMP_CLASS_ASN1_TRAILING);
    EXPECT_EQ(xSnmpScopedPduDecode((const uint8_t*)padded.data(), padded.size(), p, true), SNMP_CLASS_SUCCESS);
}

}  // namespace
