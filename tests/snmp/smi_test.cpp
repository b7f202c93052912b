// Value classes: OID texts, octet string printable forms, addresses, bindings, PDUs, targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "snmp/snmplib.h"

namespace {

// Exercises the SNMP value classes through their public interface, mostly with tables that pair an
// input text with its expected result. Texts enter through constructors and come back through
// get_printable and the getters, and refused input is expected to leave an empty or invalid
// object. One test also passes bindings through the community message encoder and decoder, so that
// reuse of a Pdu's storage is covered. The tests are independent of one another; the one that
// changes the static target defaults puts the old values back.
TEST(OidText, ParsesAndPrints)
{
    struct Case {
        const char* text;
        const char* printable;   // "" for refused text
        unsigned long len;
    };
    const Case cases[] = {
        {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.1.0", 9},
        {".1.3.6.1", "1.3.6.1", 4},
        {"0.0", "0.0", 2},
        {"1.3.4294967295", "1.3.4294967295", 3},
        {"1.3.4294967296", "", 0},
        {"1..3", "", 0},
        {"1.3.", "", 0},
        {"1.3a", "", 0},
        {"", "", 0},
        {"-1.3", "", 0},
    };
    for (const Case& c : cases) {
        Oid oid(c.text);
        EXPECT_EQ(oid.get_printable(), c.printable) << c.text;
        EXPECT_EQ(oid.len(), c.len) << c.text;
    }
    // Builds a text with exactly SNMP_MAX_OID_LEN arcs. One arc more must refuse the whole text
    // and give length 0, not a shortened OID; appending with += behaves differently and cuts at
    // the limit.
    std::string many = "1";
    for (int i = 1; i < SNMP_MAX_OID_LEN; i++)
        many += ".1";
    EXPECT_EQ(Oid(many).len(), (unsigned long)SNMP_MAX_OID_LEN);
    EXPECT_EQ(Oid(many + ".1").len(), 0u);
}

TEST(OidText, IndexingComparisonAndAsn1Length)
{
    Oid oid("1.3.6.1.4.1.32473.1.0.17");
    EXPECT_EQ(oid[oid.len() - 1], 17u);
    EXPECT_EQ(oid[100], 0u);   // past the end
    EXPECT_TRUE(oid == Oid("1.3.6.1.4.1.32473.1.0.17"));
    EXPECT_FALSE(oid == Oid("1.3.6.1.4.1.32473.1.0"));
    EXPECT_TRUE(oid.starts_with(Oid("1.3.6.1.4.1")));
    EXPECT_FALSE(Oid("1.3").starts_with(oid));
    // tag, length and contents: 32473 takes 3 bytes
    EXPECT_EQ(oid.get_asn1_length(), 2u + 11u);
    // 4294967295 needs 32 bits, hence five groups of seven. The contents are 1 + 126 * 5 = 631
    // bytes, so the length takes a marker byte plus two bytes, and with the tag the header is 4
    // bytes.
    std::string long_text = "1.3";
    for (int i = 0; i < 126; i++)
        long_text += ".4294967295";   // 126 five-byte sub-identifiers: long-form length
    EXPECT_EQ(Oid(long_text).get_asn1_length(), 4u + 1u + 126u * 5u);
}

// OIDs and values kept inside their objects up to a size and on the heap beyond it: copies,
// moves, appending an OID to itself, and a reused PDU decoding long, short and long again.
TEST(ValueStorage, AcrossTheInlineLimit)
{
    for (size_t arcs : {2u, 20u, 21u, 64u, 128u}) {
        std::vector<uint32_t> subs(arcs);
        // Gives 1, 3, 1002, 1003 and so on. The arcs all differ, so a lost or shifted position
        // shows up in the comparisons.
        for (size_t i = 0; i < arcs; i++)
            subs[i] = i < 2 ? 1 + (uint32_t)i * 2 : 1000 + (uint32_t)i;
        Oid oid(subs.data(), subs.size());
        ASSERT_EQ(oid.len(), arcs);
        Oid copy = oid;
        Oid moved = std::move(copy);
        EXPECT_TRUE(moved == oid) << arcs;
        EXPECT_EQ(moved[arcs - 1], subs[arcs - 1]);
        copy = moved;   // a moved-from OID takes a value again
        EXPECT_TRUE(copy == oid);
        Oid twice = oid;
        // Source and destination are the same object, so the append must still read the old arcs
        // while the storage may be growing.
        twice += twice;
        EXPECT_EQ(twice.len(), std::min<size_t>(2 * arcs, SNMP_MAX_OID_LEN)) << arcs;
        // Checks the last arc that was kept. With 21 arcs the doubled OID has 42, and index 41 %
        // 21 = 20 is the last source arc again.
        EXPECT_EQ(twice[std::min<size_t>(2 * arcs, SNMP_MAX_OID_LEN) - 1],
                  subs[(std::min<size_t>(2 * arcs, SNMP_MAX_OID_LEN) - 1) % arcs]);
        twice.trim_to(arcs);
        EXPECT_TRUE(twice == oid);
        // A proper prefix sorts before the longer OID. With two arcs the OID is 1.3 itself, so the
        // comparison is rightly false and that size is exempted.
        EXPECT_TRUE(Oid("1.3") < oid || arcs == 2);
    }
    // Declared outside the loop on purpose: each decode has to replace what the previous round
    // left, which the count of 1 and the full comparisons below check.
    Pdu reused;
    for (size_t bytes : {1000u, 0u, 40u, 41u, 3u, 1000u}) {
        std::string text(bytes, 'x');
        for (size_t i = 0; i < bytes; i++)
            text[i] = (char)('a' + i % 26);
        std::string dotted = "1.3.6.1.4.1.32473";
        // The remainder varies the OID length separately from the value length: 1000 bytes go with
        // the bare 7 arcs, while 40 and 41 bytes go with 47 and 48 arcs.
        for (size_t i = 0; i < bytes % 50; i++)
            dotted += "." + std::to_string(i);
        Pdu pdu;
        pdu.set_type(SNMP_PDU_RESPONSE);
        Vb vb{Oid(dotted)};
        vb.set_value(OctetStr(text.c_str()));
        pdu += vb;
        Vb copied = vb;
        Vb moved = std::move(copied);
        EXPECT_TRUE(moved == vb) << bytes;
        std::string msg;
        ASSERT_EQ(xSnmpMsgEncodeCommunity(SNMP_VERSION_1, "public", pdu, msg), SNMP_CLASS_SUCCESS);
        int version;
        OctetStr community;
        ASSERT_EQ(xSnmpMsgDecodeCommunity((const uint8_t*)msg.data(), msg.size(), version, community, reused),
                  SNMP_CLASS_SUCCESS);
        ASSERT_EQ(reused.get_vb_count(), 1);
        OctetStr got;
        ASSERT_EQ(reused.vb(0).get_value(got), SNMP_CLASS_SUCCESS);
        EXPECT_EQ(got.str(), text) << bytes;
        EXPECT_TRUE(reused.vb(0).get_oid() == Oid(dotted)) << bytes;
    }
}

TEST(OctetStrText, PrintableFormAndHexRoundTrip)
{
    EXPECT_EQ(OctetStr("public").get_printable(), "public");
    EXPECT_EQ(OctetStr("line\r\n\ttab").get_printable(), "line\r\n\ttab");
    // 0x7E and 0x0a could be shown as text, but the other bytes cannot, and one such byte turns
    // the whole string into upper-case hex pairs.
    const unsigned char engine[] = {0x80, 0x00, 0x7E, 0xD9, 0x80, 0x01, 0x0a};
    OctetStr e(engine, sizeof engine);
    EXPECT_EQ(e.get_printable(), "80 00 7E D9 80 01 0A");
    EXPECT_EQ(OctetStr((const unsigned char*)"ab\0", 3).get_printable(), "61 62 00");
    EXPECT_EQ(OctetStr("").get_printable(), "");
    OctetStr back;
    ASSERT_TRUE(back.from_hex("80 00 7e d9 80 01 0a"));
    EXPECT_TRUE(back == e);
    EXPECT_FALSE(back.from_hex("80 0"));
    EXPECT_FALSE(back.from_hex("zz"));
    EXPECT_TRUE(back == e);   // unchanged after a failure
}

TEST(Addresses, ParseAndPrint)
{
    struct Case {
        const char* text;
        const char* printable;   // "" when invalid
        int version;
        uint16_t port;
        uint32_t scope;
    };
    // Printing normalises the text: lower case, "/" before the port, port 0 when none was given.
    // With two equally long runs of zeros the first is shortened, and a single zero stays as it
    // is. The mapped address prints in hex, 192.0 as c000 and 2.1 as 201. A scope has to be a
    // number, so "%eth0" is refused like an empty one.
    const Case cases[] = {
        {"192.0.2.1/161", "192.0.2.1/161", 4, 161, 0},
        {"192.0.2.1:162", "192.0.2.1/162", 4, 162, 0},
        {"10.0.0.1", "10.0.0.1/0", 4, 0, 0},
        {"fe80::1%4/161", "fe80::1%4/161", 6, 161, 4},
        {"::1/1161", "::1/1161", 6, 1161, 0},
        {"[2001:db8::2]:162", "2001:db8::2/162", 6, 162, 0},
        {"2001:DB8:0:0:1:0:0:1/5", "2001:db8::1:0:0:1/5", 6, 5, 0},
        {"2001:db8:0:1:1:1:1:1/5", "2001:db8:0:1:1:1:1:1/5", 6, 5, 0},
        {"::ffff:192.0.2.1/7", "::ffff:c000:201/7", 6, 7, 0},
        {"::/0", "::/0", 6, 0, 0},
        {"256.0.0.1/161", "", 0, 0, 0},
        {"1.2.3/161", "", 0, 0, 0},
        {"1.2.3.4/65536", "", 0, 0, 0},
        {"1.2.3.4/", "", 0, 0, 0},
        {"fe80::1%/161", "", 0, 0, 0},
        {"fe80::1%eth0/161", "", 0, 0, 0},
        {"1:2:3:4:5:6:7:8:9/1", "", 0, 0, 0},
        {"1::2::3/1", "", 0, 0, 0},
        {"12345::1/1", "", 0, 0, 0},
        {"host.example/161", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        UdpAddress a(c.text);
        EXPECT_EQ(a.get_printable(), c.printable) << c.text;
        EXPECT_EQ(a.valid(), c.version != 0) << c.text;
        if (!a.valid())
            continue;
        EXPECT_EQ((int)a.get_ip_version(), c.version) << c.text;
        EXPECT_EQ(a.get_port(), c.port) << c.text;
        EXPECT_EQ(a.get_scope(), c.scope) << c.text;
        EXPECT_TRUE(UdpAddress(a.get_printable()) == a) << c.text;   // the printable form reads back
    }
    UdpAddress v4("192.0.2.1/161");
    EXPECT_FALSE(v4.set_scope(3));
    UdpAddress v6("fe80::2/161");
    EXPECT_TRUE(v6.set_scope(7));
    // Changing the port must keep the scope set just before.
    v6.set_port(1024);
    EXPECT_EQ(v6.get_printable(), "fe80::2%7/1024");
}

TEST(Bindings, GettersCheckTheSyntax)
{
    Vb vb(Oid("1.3.6.1.2.1.1.3.0"));
    EXPECT_TRUE(vb.valid());
    EXPECT_EQ(vb.get_syntax(), SNMP_SYNTAX_NULL);
    // The value is above the int32_t maximum of 2147483647, so it only survives if it is kept
    // unsigned. The starting values 5 and "keep" show that a getter of the wrong type leaves its
    // argument alone.
    vb.set_timeticks(4000000000u);
    uint32_t u = 0;
    int32_t i = 5;
    OctetStr s("keep");
    EXPECT_EQ(vb.get_value(u), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(u, 4000000000u);
    EXPECT_EQ(vb.get_value(i), SNMP_CLASS_INVALID);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(vb.get_value(s), SNMP_CLASS_INVALID);
    EXPECT_EQ(s.get_printable(), "keep");

    // The two halves differ, so swapping high and low would be noticed.
    vb.set_value(Counter64(0x12345678u, 0x9abcdef0u));
    Counter64 c;
    ASSERT_EQ(vb.get_value(c), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(c.high(), 0x12345678u);
    EXPECT_EQ(c.low(), 0x9abcdef0u);
    EXPECT_EQ(vb.get_syntax(), SNMP_SYNTAX_CNTR64);

    vb.set_value(IpAddress("10.9.8.7"));
    IpAddress ip;
    ASSERT_EQ(vb.get_value(ip), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(ip.get_printable(), "10.9.8.7");
    ASSERT_EQ(vb.get_value(s), SNMP_CLASS_SUCCESS);   // the 4 bytes
    EXPECT_EQ(s.len(), 4u);
    vb.set_value(IpAddress("::1"));
    EXPECT_FALSE(vb.valid());   // IpAddress values are IPv4 only
    EXPECT_FALSE(vb.set_exception(SNMP_SYNTAX_INT32));
    EXPECT_FALSE(Vb().valid());   // no OID
}

TEST(Pdus, BindingAccessAndCopies)
{
    Pdu pdu;
    EXPECT_EQ(pdu.get_vb_count(), 0);
    Vb a(Oid("1.3.1")), b(Oid("1.3.2"));
    a.set_value(1);
    pdu += a;
    pdu += b;
    // Starts with an OID found in neither binding, so equality with b proves that index 1 was
    // copied out. The failed calls after it must leave that value in place.
    Vb out(Oid("9.9"));
    EXPECT_TRUE(pdu.get_vb(out, 1));
    EXPECT_TRUE(out == b);
    EXPECT_FALSE(pdu.get_vb(out, 2));
    EXPECT_FALSE(pdu.get_vb(out, -1));
    EXPECT_TRUE(out == b);
    EXPECT_TRUE(pdu.vb(1) == b);
    // vb() has no status to return, so a bad index yields an invalid binding with an empty OID.
    for (int i : {2, -1, 1 << 30}) {
        EXPECT_FALSE(pdu.vb(i).valid()) << i;
        EXPECT_EQ(pdu.vb(i).get_oid().len(), 0u) << i;
    }
    EXPECT_FALSE(Pdu().vb(0).valid());
    pdu.set_request_id(12);
    pdu.set_security_level(SNMP_SECURITY_LEVEL_AUTH_PRIV);
    Pdu copy = pdu;
    pdu.delete_vb(0);
    EXPECT_EQ(copy.get_vb_count(), 2);
    EXPECT_EQ(copy.get_request_id(), 12);
    EXPECT_EQ(copy.get_security_level(), SNMP_SECURITY_LEVEL_AUTH_PRIV);
    Oid none;
    EXPECT_FALSE(copy.get_notify_id(none));
}

TEST(Targets, DefaultsClonesAndCollections)
{
    unsigned long old_timeout = SnmpTarget::get_default_timeout();
    int old_retries = SnmpTarget::get_default_retries();
    // Has to come before the targets are built, since they are expected to carry these defaults
    // from construction.
    SnmpTarget::set_default_timeout(200);
    SnmpTarget::set_default_retries(0);
    CTarget c(UdpAddress("192.0.2.1/161"), "public", "private");
    UTarget u(UdpAddress("fe80::1%4/161"), "admin");
    EXPECT_EQ(c.get_timeout(), 200u);
    EXPECT_EQ(c.get_retry(), 0);
    EXPECT_EQ(c.get_version(), SNMP_VERSION_1);
    EXPECT_EQ(u.get_version(), SNMP_VERSION_3);
    EXPECT_EQ(u.get_security_model(), SNMP_SECURITY_MODEL_USM);
    EXPECT_TRUE(u.engine_id().empty());

    // The caller owns the clone. Changing the write community of the original afterwards must not
    // reach it.
    std::unique_ptr<SnmpTarget> clone(c.clone());
    c.set_writecommunity("other");
    ASSERT_EQ(clone->get_type(), SnmpTarget::type_ctarget);
    OctetStr w;
    static_cast<CTarget&>(*clone).get_writecommunity(w);
    EXPECT_EQ(w.get_printable(), "private");
    UdpAddress addr;
    EXPECT_TRUE(clone->get_address(addr));
    EXPECT_EQ(addr.get_printable(), "192.0.2.1/161");

    TargetCollection targets;
    targets += u;
    // Set after the target was added, so an empty engine ID in the collection shows that it holds
    // a copy of its own.
    u.set_engine_id(OctetStr("E"));
    TargetCollection copy = targets;
    ASSERT_EQ(copy.size(), 1);
    EXPECT_EQ(copy[0].get_type(), SnmpTarget::type_utarget);
    EXPECT_TRUE(static_cast<const UTarget&>(copy[0]).engine_id().empty());
    EXPECT_EQ(OidCollection().size(), 0);

    SnmpTarget::set_default_timeout(old_timeout);
    SnmpTarget::set_default_retries(old_retries);
}

}  // namespace
