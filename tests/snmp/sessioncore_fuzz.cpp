// Fuzz target of a session's request logic: the input is a sequence of steps (new requests,
// datagrams from the agent or a stranger, answers made from the last request sent, the clock
// moving on) run against a fresh core with a fake transport and clock. Every request must
// complete exactly once, and nothing may outlive the input.
#include <cstdint>
#include <cstdlib>
#include <map>

#include "snmp/sessioncore.h"
#include "snmp/v3mp.h"
#include "tests/snmp/sessioncore_fakes.h"
#include "tests/snmp/snmptest.h"

namespace {

const UdpAddress kAgent("127.0.0.1/16161");
const UdpAddress kStranger("127.0.0.2/16161");
const OctetStr kEngine(std::string("\x80\x00\x1f\x88\x80\xfa\x22\x02", 8));

v3MP* Processor()
{
    static int status;
    static v3MP* mp = [] {
        v3MP* p = new v3MP(OctetStr("Skyrameter"), 0, status);
        p->get_usm()->add_usm_user("u", "u", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "auth-password",
                                   "priv-password", kEngine);
        return p;
    }();
    return mp;
}

struct Input {
    const uint8_t* p;
    size_t n;
    uint8_t byte() { return n ? (n--, *p++) : 0; }
    std::string bytes(size_t want)
    {
        size_t k = want < n ? want : n;
        std::string s((const char*)p, k);
        p += k;
        n -= k;
        return s;
    }
};

// Completions per accepted request (its number is the callback data): each must be one.
std::map<intptr_t, int>* gCompleted;

void gCallback(int, Snmp*, Pdu&, SnmpTarget&, void* cd)
{
    if (++(*gCompleted)[(intptr_t)cd] > 1)
        abort();
}

// An answer of the agent to a sent message: a response or report with its ids, at a level
// and with bindings the input chooses.
std::string Answer(v3MP* mp, const snmptest::Sent& sent, Input& in)
{
    uint8_t how = in.byte();
    int type = (how & 1) ? SNMP_PDU_REPORT : SNMP_PDU_RESPONSE;
    Pdu pdu;
    Vb vb(Oid((how & 2) ? "1.3.6.1.6.3.15.1.1.2.0" : "1.3.6.1.6.3.15.1.1.4.0"));
    vb.set_counter32(in.byte());
    pdu += vb;
    pdu.set_type(type);
    std::string out;
    int version = -1;
    xSnmpMsgVersion((const uint8_t*)sent.bytes.data(), sent.bytes.size(), version);
    if (version != SNMP_VERSION_3) {
        OctetStr community;
        Pdu asked;
        if (xSnmpMsgDecodeCommunity((const uint8_t*)sent.bytes.data(), sent.bytes.size(), version, community,
                                    asked) != SNMP_CLASS_SUCCESS)
            abort();
        pdu.set_type(SNMP_PDU_RESPONSE);
        pdu.set_request_id(asked.get_request_id() + ((how & 4) ? 1 : 0));
        xSnmpMsgEncodeCommunity((how & 8) ? SNMP_VERSION_1 : version, community, pdu, out);
        return out;
    }
    SnmpV3Frame frame;
    if (xSnmpMsgDecodeV3((const uint8_t*)sent.bytes.data(), sent.bytes.size(), frame) != SNMP_CLASS_SUCCESS)
        abort();
    // the request id travels encrypted; the session matches SNMPv3 answers by msgID first
    pdu.set_request_id((how & 4) ? 0 : 1);
    int level = 1 + (how >> 4) % 3;
    mp->snmp_build(pdu, kEngine, level == SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV ? "" : "u", level,
                   frame.header.msg_id + ((how & 8) ? 1 : 0), out);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    v3MP* mp = Processor();
    mp->clear_peer_tables();
    std::map<intptr_t, int> completed;
    gCompleted = &completed;
    snmptest::FakeTransport transport;
    snmptest::FakeClock clock;
    SnmpSessionCore core(transport, clock, IpAddress::version_ipv4, nullptr);
    core.set_id_source(snmptest::CountingIds());
    int accepted = 0;

    Input in{data, size};
    for (int step = 0; in.n && step < 64; ++step) {
        uint8_t op = in.byte();
        switch (op % 6) {
        case 0: {   // a request: community, SNMPv3 with discovery, or SNMPv3 to a known engine
            Pdu pdu;
            pdu += Vb(Oid("1.3.6.1.2.1.1.5.0"));
            std::unique_ptr<SnmpTarget> target;
            if ((op >> 3) % 3 == 0) {
                CTarget* ct = new CTarget(kAgent);
                ct->set_version((op & 0x40) ? SNMP_VERSION_2C : SNMP_VERSION_1);
                target.reset(ct);
            } else {
                UTarget* ut = new UTarget(kAgent, "u");
                if ((op >> 3) % 3 == 2)
                    ut->set_engine_id(kEngine);
                pdu.set_security_level(1 + (op >> 6) % 3);
                target.reset(ut);
            }
            target->set_timeout(10 + in.byte());
            target->set_retry(in.byte() % 3);
            transport.refuse = (op & 0x80) && (op & 0x40);
            if (core.send_request((op & 0x20) ? SNMP_PDU_GETNEXT : SNMP_PDU_GET, pdu, *target, gCallback,
                                  (const void*)(intptr_t)(accepted + 1)) == 0)
                accepted++;
            transport.refuse = false;
            break;
        }
        case 1:
        case 2: {   // raw bytes from the agent or a stranger
            std::string bytes = in.bytes(in.byte());
            core.on_datagram((const uint8_t*)bytes.data(), bytes.size(), op % 6 == 1 ? kAgent : kStranger);
            break;
        }
        case 3:
        case 4:     // an answer made from the last message sent, from the agent or a stranger
            if (!transport.sent.empty()) {
                std::string bytes = Answer(mp, transport.sent.back(), in);
                core.on_datagram((const uint8_t*)bytes.data(), bytes.size(), op % 6 == 3 ? kAgent : kStranger);
            }
            break;
        default:    // time passes
            clock.now += 10u * in.byte();
            core.expire();
            break;
        }
    }
    // whatever is left runs out
    for (int i = 0; i < 64 && core.outstanding(); ++i) {
        clock.now += 10000;
        core.expire();
    }
    if (core.outstanding() || (int)completed.size() != accepted)
        abort();
    return 0;
}
