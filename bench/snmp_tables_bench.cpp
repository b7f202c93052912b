// A stranger's stream against the message processor: the parse time of a genuine authPriv
// Response and the process's resident memory before and after 100,000 unauthenticated reports
// with fresh engine IDs from as many senders, with the table sizes and the ratios. After the
// stream a second device, first heard then, is measured too.
#include <chrono>
#include <cstdio>
#include <string>

#include "snmp/v3mp.h"

namespace {

// Reads the second field of statm, the resident pages, and counts 4 KiB for each: 2560 pages give
// 10240. Returns 0 when the file cannot be read, which the ratio in main allows for.
long ResidentKiB() {
    long pages = 0, resident = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    fclose(f);
    return resident * 4;
}

// Microseconds per parse of msg from from, over rounds parses.
double ParseMicros(v3MP& mp, const std::string& msg, int rounds, const char* from = "127.0.0.1/161") {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        // A new result object for each parse, so its construction and destruction are part of the
        // time.
        SnmpV3Received got;
        if (mp.snmp_parse(reinterpret_cast<const uint8_t*>(msg.data()), msg.size(), from, got) !=
            SNMPv3_MP_OK) {
            fprintf(stderr, "genuine message refused\n");
            return -1;
        }
    }
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / rounds;
}

}  // namespace

int main() {
    int status = 0;
    v3MP mp(OctetStr("Skyrameter"), 0, status);
    if (status != SNMPv3_MP_OK)
        return 1;
    // The length is given because the ID contains a zero byte, which would otherwise end the
    // string after its first byte.
    const OctetStr engine(std::string("\x80\x00\x1f\x88\x80\x01\x02\x03\x04", 9));
    mp.get_usm()->add_usm_user("bench", "bench", SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES256,
                               "bench-auth-pw", "bench-priv-pw", "127.0.0.1/161");
    mp.add_to_engine_id_table(engine, "127.0.0.1", 161);
    Pdu response;
    response.set_type(SNMP_PDU_RESPONSE);
    response.set_request_id(7);
    Vb vb(Oid("1.3.6.1.2.1.1.5.0"));
    vb.set_value(OctetStr("bench"));
    response += vb;
    std::string genuine;
    // The processor under test builds the message itself, so building and parsing share the engine
    // ID and the user's keys.
    if (mp.snmp_build(response, engine, "bench", SNMP_SECURITY_LEVEL_AUTH_PRIV, 1, genuine) != SNMPv3_MP_OK)
        return 1;
    // the second device, known only by its "host/port" until the stream is over
    const OctetStr engine2(std::string("\x80\x00\x1f\x88\x80\x05\x06\x07\x08", 9));
    // Filed under the engine ID just long enough to build the second device's message.
    mp.get_usm()->add_usm_user("bench", "bench", SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES256,
                               "bench-auth-pw", "bench-priv-pw", engine2);
    std::string second;
    if (mp.snmp_build(response, engine2, "bench", SNMP_SECURITY_LEVEL_AUTH_PRIV, 1, second) != SNMPv3_MP_OK)
        return 1;
    // Undoes that, so the second device is unknown by engine ID during the stream; the user is
    // then added again under its address only.
    mp.get_usm()->remove_engine_id(engine2);
    mp.get_usm()->add_usm_user("bench", "bench", SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES256,
                               "bench-auth-pw", "bench-priv-pw", "127.0.0.2/161");
    ParseMicros(mp, genuine, 2000);   // warm-up, keys localised

    const int kRounds = 20000;
    // Taken after the warm-up, so the memory that genuine traffic needs is already in the starting
    // figure.
    long before_kib = ResidentKiB();
    double before_us = ParseMicros(mp, genuine, kRounds);

    Pdu report;
    report.set_type(SNMP_PDU_REPORT);
    Vb counter(Oid("1.3.6.1.6.3.15.1.1.4.0"));
    counter.set_counter32(1);
    report += counter;
    for (uint32_t i = 0; i < 100000; ++i) {
        // Five fixed bytes and the four of i make a 9-byte ID, as long as the genuine ones and
        // different on each pass.
        std::string fresh("\x80\x00\x1f\x88\x80", 5);
        fresh.append(reinterpret_cast<const char*>(&i), sizeof i);
        std::string msg;
        mp.snmp_build(report, OctetStr(fresh), "", SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV, static_cast<int32_t>(i), msg);
        std::string from = "10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 255) + "." +
                           std::to_string(i & 255) + "/161";
        SnmpV3Received got;
        // The result is not looked at: what counts is what the message leaves behind in the
        // tables.
        mp.snmp_parse(reinterpret_cast<const uint8_t*>(msg.data()), msg.size(), from, got);
    }

    long after_kib = ResidentKiB();
    double after_us = ParseMicros(mp, genuine, kRounds);
    // Ties the second engine ID to its address only now, so the device enters tables that the
    // stream has already been through.
    mp.add_to_engine_id_table(engine2, "127.0.0.2", 161);
    // Untimed parses take the first-contact work for this device, so second_us compares with
    // before_us, which also followed a warm-up.
    ParseMicros(mp, second, 2000, "127.0.0.2/161");
    double second_us = ParseMicros(mp, second, kRounds, "127.0.0.2/161");
    printf("100000 unauthenticated reports with fresh engine IDs\n");
    printf("  engine-ID entries %zu, clocks %zu, localised users %zu\n", mp.engine_id_count(),
           mp.get_usm()->time_count(), mp.get_usm()->localized_count());
    printf("  resident memory   %ld KiB -> %ld KiB (ratio %.2f)\n", before_kib, after_kib,
           before_kib ? static_cast<double>(after_kib) / before_kib : 0.0);
    // A refused run gives -1, and the ratio then prints as 0 when it was the first measurement
    // that failed.
    printf("  authPriv parse    %.2f us -> %.2f us (ratio %.2f)\n", before_us, after_us,
           before_us > 0 ? after_us / before_us : 0.0);
    printf("  device first heard after the stream: %.2f us (ratio %.2f)\n", second_us,
           before_us > 0 ? second_us / before_us : 0.0);
    return 0;
}
