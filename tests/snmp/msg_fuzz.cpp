// Fuzz target of the message decoder: any input must decode or fail cleanly, and whatever
// decodes must encode again into a canonical form that decodes to the same PDU. SNMPv3
// messages also go through the security processing, with the users of the recorded exchanges
// under the recorded engine ID; what peers teach the processor is forgotten after each input.
#include <cstdlib>

#include "snmp/v3mp.h"
#include "tests/snmp/snmptest.h"

static const char kPeer[] = "127.0.0.1/161";
// The length is given because the ID has a zero byte in second place, where a plain C string would
// end.
static const OctetStr kRecordedEngine(std::string("\x80\x00\x1f\x88\x80\xc0\xff\xee\x00\x01", 10));

// The initializer of the static runs on the first call only, so one processor with its users
// serves the whole run.
static v3MP* Processor()
{
    static int status;
    static v3MP* mp = [] {
        v3MP* p = new v3MP(OctetStr("Skyrameter"), 0, status);
        struct User {
            const char* name;
            long auth;
            long priv;
            const char* auth_pass;
            const char* priv_pass;
        };
        const User users[] = {
            {"sha256user", SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES256, "authpass-256", "privpass-256"},
            {"shauser", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES256, "authpass-sha1", "privpass-sha1"},
            {"sha128user", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "authpass-128", "privpass-128"},
        };
        for (const User& u : users)
            p->get_usm()->add_usm_user(u.name, u.name, u.auth, u.priv, u.auth_pass, u.priv_pass, kRecordedEngine);
        return p;
    }();
    return mp;
}

// Aborts in any build, unlike assert, and the fuzzer then reports the input as a crash.
static void check(bool ok)
{
    if (!ok)
        abort();
}

// The first encoding is not compared with the input, which may use longer codings than needed. It
// is decoded and encoded once more, and those two encodings must be equal.
static void community_round_trip(const snmptest::Decoded& d)
{
    // A decoded PDU can hold an unreadable binding, and the encoder refuses such a PDU.
    if (!d.pdu.valid())
        return;
    std::string once;
    // The limit is doubled because encoding can lengthen a message: a Counter32 received as
    // 4104ffffffff grows from six bytes to seven as 410500ffffffff.
    check(xSnmpMsgEncodeCommunity(d.version, d.community, d.pdu, once, SNMP_MAX_MSG_SIZE * 2) == SNMP_CLASS_SUCCESS);
    snmptest::Decoded again;
    // A message that grew past the normal maximum may be refused by the decoder, and the
    // comparison ends there.
    check(snmptest::DecodeAny(once, again) == SNMP_CLASS_SUCCESS || once.size() > SNMP_MAX_MSG_SIZE);
    if (once.size() > SNMP_MAX_MSG_SIZE)
        return;
    check(again.pdu.get_type() == d.pdu.get_type() && again.community == d.community);
    check(again.pdu.get_vb_count() == d.pdu.get_vb_count());
    std::string twice;
    check(xSnmpMsgEncodeCommunity(again.version, again.community, again.pdu, twice, SNMP_MAX_MSG_SIZE * 2) == SNMP_CLASS_SUCCESS);
    check(once == twice);
}

static void scoped_round_trip(const snmptest::Decoded& d)
{
    if (!d.pdu.valid())
        return;
    std::string scoped;
    check(xSnmpScopedPduEncode(d.pdu, scoped) == SNMP_CLASS_SUCCESS);
    Pdu again;
    check(xSnmpScopedPduDecode((const uint8_t*)scoped.data(), scoped.size(), again) == SNMP_CLASS_SUCCESS);
    check(again.context_engine_id() == d.pdu.context_engine_id() && again.get_vb_count() == d.pdu.get_vb_count());
    std::string sp((const char*)d.frame.security_params, d.frame.security_params_len);
    std::string msg;
    size_t offset = 0;
    check(xSnmpMsgEncodeV3(d.frame.header, sp, scoped, false, msg, offset, SNMP_MAX_MSG_SIZE * 2) == SNMP_CLASS_SUCCESS);
    // The returned offset must point at the security parameters inside the finished message.
    check(msg.compare(offset, sp.size(), sp) == 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    v3MP* mp = Processor();
    snmptest::Decoded d;
    std::string msg((const char*)data, size);
    SnmpV3Received received;
    // The result is ignored, as any status is acceptable here; the call only has to return without
    // a crash.
    mp->snmp_parse(data, size, kPeer, received);
    // Forgetting the peers gives each input the same starting state, so a failure can be repeated
    // from its input alone.
    mp->clear_peer_tables();
    if (snmptest::DecodeAny(msg, d) != SNMP_CLASS_SUCCESS)
        return 0;
    for (const Vb& vb : d.pdu.vbs()) {
        snmp_report_status(vb);
        snmptest::VbText(vb);
    }
    // Stripping changes the PDU in place, so it works on a copy and the round trips below still
    // get the decoded bindings.
    Pdu copy = d.pdu;
    xSnmpNotifyStripHeader(copy);
    if (d.version == SNMP_VERSION_3)
        scoped_round_trip(d);
    else
        community_round_trip(d);
    return 0;
}
