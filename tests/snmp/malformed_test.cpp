// Malformed messages fail cleanly with a clear status: the table of the fixtures, every
// truncation and many single-byte corruptions of the captured packets, and the limits.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "tests/snmp/snmptest.h"

using snmptest::Decoded;
using snmptest::DecodeAny;
using snmptest::Fixture;
using snmptest::Hex;
using snmptest::Tlv;

namespace {

// Both the truncation and the corruption test walk these files. Each must hold one complete
// message, because every shorter prefix is expected to fail.
const char* const kCaptured[] = {
    "v1-get-request.bin", "v1-get-response.bin", "v1-get-nosuchname-response.bin", "v1-getnext-response.bin",
    "v1-set-request.bin", "v2c-get-response.bin", "v1-trap-enterprise.bin", "v2c-trap.bin", "v2c-inform.bin",
};

TEST(Malformed, TableOfTheFixtures)
{
    // The words used in malformed.txt, mapped to status codes. A word in the file without an entry
    // here stops the test.
    const std::map<std::string, int> statuses = {
        {"TRUNCATED", SNMP_CLASS_ASN1_TRUNCATED}, {"LENGTH", SNMP_CLASS_ASN1_LENGTH},
        {"INDEFINITE", SNMP_CLASS_ASN1_INDEFINITE}, {"TAG", SNMP_CLASS_ASN1_TAG},
        {"INTEGER", SNMP_CLASS_ASN1_INTEGER}, {"OID", SNMP_CLASS_ASN1_OID},
        {"TRAILING", SNMP_CLASS_ASN1_TRAILING}, {"LIMIT", SNMP_CLASS_ASN1_LIMIT},
        {"BADVERSION", SNMP_CLASS_BADVERSION}, {"INVALID_PDU", SNMP_CLASS_INVALID_PDU},
        {"BAD_HEADER", SNMP_CLASS_BAD_HEADER}, {"BAD_TRAP", SNMP_CLASS_BAD_TRAP},
    };
    // A row is a status word, the message as one run of hex without spaces, and an optional #
    // remark that is printed on failure. Blank and remark-only lines have no status and are
    // skipped; a status without hex tests the empty message.
    std::istringstream table(Fixture("malformed.txt"));
    std::string line;
    int rows = 0;
    while (std::getline(table, line)) {
        std::string why;
        size_t hash = line.find('#');
        if (hash != std::string::npos) {
            why = line.substr(hash + 1);
            line.resize(hash);
        }
        std::istringstream fields(line);
        std::string status, hex;
        if (!(fields >> status))
            continue;
        fields >> hex;
        auto it = statuses.find(status);
        ASSERT_NE(it, statuses.end()) << status;
        Decoded d;
        EXPECT_EQ(DecodeAny(Hex(hex.c_str()), d), it->second) << why;
        rows++;
    }
    // Guards against a fixture that is missing or cut short, which would otherwise pass with
    // hardly anything checked.
    EXPECT_GT(rows, 40);
}

TEST(Malformed, EveryTruncationFails)
{
    for (const char* name : kCaptured) {
        std::string msg = Fixture(name);
        ASSERT_FALSE(msg.empty()) << name;
        for (size_t n = 0; n < msg.size(); n++) {
            // a copy of exactly n bytes, so the sanitizer sees any read past it
            std::string cut = msg.substr(0, n);
            Decoded d;
            int rc = DecodeAny(cut, d);
            // The status depends on where the cut falls: inside a tag or length field it is
            // TRUNCATED, inside the contents the stated length runs past the end.
            EXPECT_TRUE(rc == SNMP_CLASS_ASN1_TRUNCATED || rc == SNMP_CLASS_ASN1_LENGTH)
                << name << " cut at " << n << ": " << rc;
        }
    }
}

TEST(Malformed, SingleByteCorruptionsNeverCrash)
{
    // Where these land on a length byte, 7F is the longest short form, 80 the indefinite form, and
    // 81, 84 and 85 announce one, four and five length bytes.
    const uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0x81, 0x84, 0x85, 0xFF};
    int failures = 0;
    for (const char* name : kCaptured) {
        std::string msg = Fixture(name);
        for (size_t i = 0; i < msg.size(); i++) {
            for (uint8_t v : values) {
                std::string bad = msg;
                bad[i] = (char)v;
                Decoded d;
                int rc = DecodeAny(bad, d);
                // Success is allowed, as a changed byte inside a string can still leave a valid
                // message. A failure must be a negative status with a known text.
                if (rc != SNMP_CLASS_SUCCESS) {
                    failures++;
                    EXPECT_LT(rc, 0);
                    EXPECT_STRNE(xSnmpStatusText(rc), "Unknown status") << rc;
                }
            }
        }
    }
    EXPECT_GT(failures, 0);
}

// Builds an SNMPv1 response from the inside out, with equal bindings of 1.3.1 whose string value
// has value_len bytes.
std::string Response(size_t bindings, size_t value_len)
{
    std::string vb = Tlv(0x30, Hex("06022b01") + Tlv(0x04, std::string(value_len, 'v')));
    std::string vbs;
    for (size_t i = 0; i < bindings; i++)
        vbs += vb;
    return Tlv(0x30, Hex("020100") + Tlv(0x04, "public") + Tlv(0xA2, Hex("020101020100020100") + Tlv(0x30, vbs)));
}

TEST(Malformed, LimitsOnBindingsAndMessageSize)
{
    Decoded d;
    EXPECT_EQ(DecodeAny(Response(SNMP_MAX_VBS, 0), d), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(d.pdu.get_vb_count(), SNMP_MAX_VBS);
    EXPECT_EQ(DecodeAny(Response(SNMP_MAX_VBS + 1, 0), d), SNMP_CLASS_ASN1_LIMIT);
    // The value alone has the maximum message size, so the headers around it push the message
    // over.
    std::string big = Response(1, SNMP_MAX_MSG_SIZE);
    ASSERT_GT(big.size(), (size_t)SNMP_MAX_MSG_SIZE);
    EXPECT_EQ(DecodeAny(big, d), SNMP_CLASS_ASN1_LIMIT);
}

}  // namespace
