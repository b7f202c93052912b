// Encode and decode rates of an authPriv SNMPv3 Response of 32 bindings (HMAC-192-SHA-256 with
// AES-256, and HMAC-SHA with AES-128), printed as messages per second.
#include <chrono>
#include <cstdio>
#include <string>

#include "snmp/v3mp.h"

namespace {

// Uses the steady clock, so a change of the system time during a run cannot bend the rate.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Texts and counters alternate: even i gives the 26-character text, odd i a counter, so i = 1
// becomes instance 2 with 1000001. That makes 16 of each.
Pdu Response32() {
    Pdu pdu;
    pdu.set_type(SNMP_PDU_RESPONSE);
    pdu.set_request_id(123456);
    for (int i = 0; i < 32; ++i) {
        Vb vb(Oid(("1.3.6.1.2.1.2.2.1.10." + std::to_string(i + 1)).c_str()));
        if (i % 2)
            vb.set_counter32(1000000u + static_cast<uint32_t>(i));
        else
            vb.set_value(OctetStr("interface description text"));
        pdu += vb;
    }
    return pdu;
}

}  // namespace

int main() {
    int status = 0;
    v3MP mp(OctetStr("Skyrameter"), 0, status);
    if (status != SNMPv3_MP_OK) {
        fprintf(stderr, "v3MP failed: %d\n", status);
        return 1;
    }
    // The length is given because the second byte is zero; without it the string would end after
    // one byte.
    const OctetStr engine(std::string("\x80\x00\x1f\x88\x80\x01\x02\x03\x04", 9));
    struct {
        const char* name;
        int auth, priv;
    } rows[] = {
        {"HMAC-192-SHA-256/AES256", SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES256},
        {"HMAC-SHA/AES128", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128},
    };
    const Pdu pdu = Response32();
    for (const auto& row : rows) {
        // The name carries the protocol number, so each row adds a user of its own to the one
        // table they share.
        std::string user = std::string("bench") + std::to_string(row.auth);
        mp.get_usm()->add_usm_user(user.c_str(), user.c_str(), row.auth, row.priv, "bench-auth-pw",
                                   "bench-priv-pw", engine);
        std::string msg;
        // A first build outside the clock shows that the settings work, as the timed loop ignores
        // its results.
        if (mp.snmp_build(pdu, engine, user.c_str(), SNMP_SECURITY_LEVEL_AUTH_PRIV, 1, msg) != SNMPv3_MP_OK) {
            fprintf(stderr, "build failed\n");
            return 1;
        }
        const int n = 20000;
        auto t0 = std::chrono::steady_clock::now();
        // i serves as message id. The last message stays in msg and is the one decoded n times
        // below.
        for (int i = 0; i < n; ++i)
            mp.snmp_build(pdu, engine, user.c_str(), SNMP_SECURITY_LEVEL_AUTH_PRIV, i, msg);
        double enc = n / Seconds(t0);
        t0 = std::chrono::steady_clock::now();
        // Failures are counted and do not stop the loop, so the rate still covers n messages; one
        // failure is enough for exit code 1.
        int bad = 0;
        for (int i = 0; i < n; ++i) {
            SnmpV3Received got;
            if (mp.snmp_parse(reinterpret_cast<const uint8_t*>(msg.data()), msg.size(), "127.0.0.1/161", got) !=
                SNMPv3_MP_OK)
                ++bad;
        }
        double dec = n / Seconds(t0);
        printf("v3 authPriv %s, 32 bindings, %u bytes: encode %.0f msg/s, decode %.0f msg/s%s\n", row.name,
               static_cast<unsigned>(msg.size()), enc, dec, bad ? " (DECODE FAILURES)" : "");
        if (bad)
            return 1;
    }
    return 0;
}
