// Helpers of the SNMP library tests and fuzz target: hex texts, TLVs, fixtures, decoding of
// any message, and a compact text form of bindings for tables.
#pragma once
#include <cstdio>
#include <string>

#include "snmp/snmplib.h"
#include "tests/support/testsupport.h"

namespace snmptest {

// Bytes from hex digits; blanks are skipped. Other characters end the text.
inline std::string Hex(const char* text)
{
    std::string out;
    int hi = -1;
    for (const char* p = text; *p; p++) {
        char c = *p;
        if (c == ' ' || c == '\n' || c == '\t')
            continue;
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0)
            break;
        if (hi < 0) {
            hi = d;
        } else {
            out += (char)(hi << 4 | d);
            hi = -1;
        }
    }
    return out;
}

inline std::string ToHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Tag, definite length and contents, written independently of the library's writer.
inline std::string Tlv(uint8_t tag, const std::string& content)
{
    std::string out(1, (char)tag);
    size_t n = content.size();
    if (n < 0x80) {
        out += (char)n;
    } else if (n < 0x100) {
        out += '\x81';
        out += (char)n;
    } else if (n < 0x10000) {
        out += '\x82';
        out += (char)(n >> 8);
        out += (char)n;
    } else {
        out += '\x83';
        out += (char)(n >> 16);
        out += (char)(n >> 8);
        out += (char)n;
    }
    return out + content;
}

// Bytes of a file under tests/fixtures/snmp/.
inline std::string Fixture(const std::string& name)
{
    return skytest::ReadFile(skytest::SourcePath("tests/fixtures/snmp/" + name));
}

// What a receiver learns from one message.
struct Decoded {
    int version = -1;
    OctetStr community;
    SnmpV3Frame frame;
    Pdu pdu;
};

// Decodes a community message, or an SNMPv3 frame and, when not encrypted, its scoped PDU.
inline int DecodeAny(const std::string& msg, Decoded& d)
{
    const uint8_t* p = (const uint8_t*)msg.data();
    int version = -1;
    int rc = xSnmpMsgVersion(p, msg.size(), version);
    if (rc != SNMP_CLASS_SUCCESS)
        return rc;
    if (version != SNMP_VERSION_3)
        return xSnmpMsgDecodeCommunity(p, msg.size(), d.version, d.community, d.pdu);
    d.version = version;
    rc = xSnmpMsgDecodeV3(p, msg.size(), d.frame);
    if (rc != SNMP_CLASS_SUCCESS || d.frame.encrypted)
        return rc;
    return xSnmpScopedPduDecode(d.frame.data, d.frame.data_len, d.pdu);
}

// "OID=SYNTAX:VALUE", or "OID=!SYNTAX" for a binding that is not valid.
inline std::string VbText(const Vb& vb)
{
    std::string s = vb.get_oid().get_printable() + "=";
    char tmp[64];
    if (!vb.valid()) {
        snprintf(tmp, sizeof tmp, "!%d", vb.get_syntax());
        return s + tmp;
    }
    snprintf(tmp, sizeof tmp, "%d:", vb.get_syntax());
    s += tmp;
    int32_t i;
    uint32_t u;
    Counter64 c;
    Oid o;
    IpAddress ip;
    OctetStr str;
    if (vb.get_value(i) == SNMP_CLASS_SUCCESS)
        snprintf(tmp, sizeof tmp, "%d", (int)i);
    else if (vb.get_value(u) == SNMP_CLASS_SUCCESS)
        snprintf(tmp, sizeof tmp, "%u", (unsigned)u);
    else if (vb.get_value(c) == SNMP_CLASS_SUCCESS)
        snprintf(tmp, sizeof tmp, "%llu", (unsigned long long)c.value());
    else if (vb.get_value(o) == SNMP_CLASS_SUCCESS)
        return s + o.get_printable();
    else if (vb.get_value(ip) == SNMP_CLASS_SUCCESS)
        return s + ip.get_printable();
    else if (vb.get_value(str) == SNMP_CLASS_SUCCESS)
        return s + "\"" + str.get_printable() + "\"";
    else
        tmp[0] = 0;
    return s + tmp;
}

}  // namespace snmptest
