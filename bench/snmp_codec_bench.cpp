// Decode and encode rates of an SNMPv1 Get response of 32 bindings, and of the Get request
// that asks for them, printed as messages per second. Argument: seconds per figure (1).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "snmp/snmplib.h"

namespace {

using Clock = std::chrono::steady_clock;

// An interface table answer: descriptions, types, speeds, counters, times and OIDs.
Pdu Response32()
{
    Pdu pdu;
    pdu.set_type(SNMP_PDU_RESPONSE);
    pdu.set_request_id(0x3dab7a14);
    for (int i = 0; i < 32; i++) {
        int column = 2 + i % 8;
        Vb vb(Oid(("1.3.6.1.2.1.2.2.1." + std::to_string(column) + "." + std::to_string(1 + i / 8)).c_str()));
        switch (i % 8) {
        case 0: vb.set_value(OctetStr("GigabitEthernet0/1 uplink")); break;
        case 1: vb.set_value(6); break;
        case 2: vb.set_value(1500); break;
        case 3: vb.set_gauge32(1000000000u); break;
        case 4: vb.set_value(OctetStr((const unsigned char*)"\x00\x1b\x21\x3a\x4f\x5e", 6)); break;
        case 5: vb.set_value(1); break;
        case 6: vb.set_timeticks(123456789u); break;
        default: vb.set_counter32(4000000000u); break;
        }
        pdu += vb;
    }
    return pdu;
}

// Runs op until the time is up; returns calls per second. op returns false on a failure.
template <typename Op>
double Rate(double seconds, Op op)
{
    long calls = 0;
    Clock::time_point start = Clock::now();
    double elapsed = 0;
    do {
        for (int i = 0; i < 1000; i++) {
            if (!op()) {
                fprintf(stderr, "operation failed\n");
                exit(1);
            }
        }
        calls += 1000;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    return calls / elapsed;
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = argc > 1 ? atof(argv[1]) : 1.0;
    if (seconds <= 0)
        seconds = 1.0;
    Pdu response = Response32();
    std::string msg;
    if (xSnmpMsgEncodeCommunity(SNMP_VERSION_1, "public", response, msg) != SNMP_CLASS_SUCCESS)
        return 1;
    Pdu request = response;
    request.set_type(SNMP_PDU_GET);
    std::string req;
    xSnmpMsgEncodeCommunity(SNMP_VERSION_1, "public", request, req);

    std::string out;
    Pdu pdu;
    OctetStr community;
    int version;
    printf("SNMPv1 Get response of 32 bindings, %u bytes\n", (unsigned)msg.size());
    printf("  decode: %.0f messages/s\n", Rate(seconds, [&] {
               return xSnmpMsgDecodeCommunity((const uint8_t*)msg.data(), msg.size(), version, community, pdu) ==
                      SNMP_CLASS_SUCCESS;
           }));
    printf("  encode: %.0f messages/s\n", Rate(seconds, [&] {
               return xSnmpMsgEncodeCommunity(SNMP_VERSION_1, community, response, out) == SNMP_CLASS_SUCCESS;
           }));
    printf("SNMPv1 Get request of 32 bindings, %u bytes\n", (unsigned)req.size());
    printf("  encode: %.0f messages/s\n", Rate(seconds, [&] {
               return xSnmpMsgEncodeCommunity(SNMP_VERSION_1, community, request, out) == SNMP_CLASS_SUCCESS;
           }));
    printf("  decode: %.0f messages/s\n", Rate(seconds, [&] {
               return xSnmpMsgDecodeCommunity((const uint8_t*)req.data(), req.size(), version, community, pdu) ==
                      SNMP_CLASS_SUCCESS;
           }));
    return 0;
}
