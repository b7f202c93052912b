// Fuzz target of the message decoder: any input must decode or fail cleanly, and whatever
// decodes must encode again into a canonical form that decodes to the same PDU.
#include <cstdlib>

#include "tests/snmp/snmptest.h"

static void check(bool ok)
{
    if (!ok)
        abort();
}

static void community_round_trip(const snmptest::Decoded& d)
{
    if (!d.pdu.valid())
        return;
    std::string once;
    check(xSnmpMsgEncodeCommunity(d.version, d.community, d.pdu, once, SNMP_MAX_MSG_SIZE * 2) == SNMP_CLASS_SUCCESS);
    snmptest::Decoded again;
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
    check(msg.compare(offset, sp.size(), sp) == 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    snmptest::Decoded d;
    std::string msg((const char*)data, size);
    if (snmptest::DecodeAny(msg, d) != SNMP_CLASS_SUCCESS)
        return 0;
    for (const Vb& vb : d.pdu.vbs()) {
        snmp_report_status(vb);
        snmptest::VbText(vb);
    }
    Pdu copy = d.pdu;
    xSnmpNotifyStripHeader(copy);
    if (d.version == SNMP_VERSION_3)
        scoped_round_trip(d);
    else
        community_round_trip(d);
    return 0;
}
