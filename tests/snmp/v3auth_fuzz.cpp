// Fuzz target past authentication: the input gives the header fields, the clock fields and
// the scoped PDU; the target wraps them into a correctly authenticated (and for privacy
// encrypted) message of a known user for each protocol pair, and feeds it to the receiving
// side: the message processor, then the notification receiver.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "snmp/sessioncore.h"
#include "snmp/v3mp.h"
#include "tests/snmp/sessioncore_fakes.h"
#include "tests/snmp/snmptest.h"

namespace {

const char kPeer[] = "127.0.0.1/161";
const OctetStr kEngine(std::string("\x80\x00\x1f\x88\x80\xfa\x22\x01", 8));
const uint32_t kBoots = 5, kTime = 1000;

struct User {
    const char* name;
    int auth;
    int priv;
};
const User kUsers[] = {
    {"sha1-aes128", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128},
    {"sha1-aes256", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES256},
    {"sha256-aes256", SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES256},
    {"sha256-aes128", SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES128},
};
const size_t kUserCount = sizeof kUsers / sizeof kUsers[0];

struct Keys {
    std::string auth, priv;
};

v3MP* Processor(Keys* keys)
{
    static int status;
    static Keys made[kUserCount];
    static v3MP* mp = [] {
        v3MP* p = new v3MP(OctetStr("Skyrameter"), 0, status);
        for (size_t i = 0; i < kUserCount; ++i) {
            const User& u = kUsers[i];
            p->get_usm()->add_usm_user(u.name, u.name, u.auth, u.priv, "auth-password", "priv-password", kEngine);
            UsmUser* local = p->get_usm()->get_user(kEngine, u.name);
            if (!local)
                abort();
            made[i].auth = local->auth_key;
            made[i].priv = local->priv_key;
            p->get_usm()->free_user(local);
        }
        return p;
    }();
    for (size_t i = 0; i < kUserCount; ++i)
        keys[i] = made[i];
    return mp;
}

// Reads the input front to back; past its end every read gives zeros.
struct Input {
    const uint8_t* p;
    size_t n;
    uint8_t byte() { return n ? (n--, *p++) : 0; }
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | byte();
        return v;
    }
    std::string rest() { std::string s((const char*)p, n); p += n; n = 0; return s; }
};

// Offset of the MAC field in a built message; false when the frame does not decode.
bool MacOffset(const std::string& msg, size_t& at)
{
    SnmpV3Frame frame;
    if (xSnmpMsgDecodeV3((const uint8_t*)msg.data(), msg.size(), frame) != SNMP_CLASS_SUCCESS)
        return false;
    BerReader outer(frame.security_params, frame.security_params_len);
    BerReader r = outer.enter(BER_SEQUENCE);
    std::string skip;
    int32_t i;
    const uint8_t* mac = nullptr;
    size_t mac_len = 0;
    r.read_octets(skip);
    r.read_int32(i);
    r.read_int32(i);
    r.read_octets(skip);
    r.read_octets(mac, mac_len);
    if (!r.ok())
        return false;
    at = frame.security_params_offset + (size_t)(mac - frame.security_params);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Keys keys[kUserCount];
    v3MP* mp = Processor(keys);
    mp->clear_peer_tables();
    mp->add_to_engine_id_table(kEngine, UdpAddress(kPeer));
    mp->get_usm()->update_time(kEngine.str(), kBoots, kTime);

    Input in{data, size};
    uint8_t choice = in.byte();
    const User& user = kUsers[choice % kUserCount];
    const Keys& key = keys[choice % kUserCount];
    bool priv = (choice & 0x80) == 0;
    const UsmAuthProto* auth = xUsmAuthProto(user.auth);
    const UsmPrivProto* cipher = xUsmPrivProto(user.priv);

    SnmpV3Header header;
    header.msg_id = (int32_t)(in.u32() & 0x7fffffffu);
    header.max_size = 484 + (int32_t)(in.u32() % 65024);
    header.flags = (uint8_t)(SNMPv3_FLAG_AUTH | (priv ? SNMPv3_FLAG_PRIV : 0) | (in.byte() & SNMPv3_FLAG_REPORTABLE));
    // the clock: in the window, just outside it, a restart, or anything
    uint8_t clock = in.byte();
    uint32_t boots = kBoots, time = kTime;
    switch (clock & 3) {
    case 1: time = kTime - SNMPv3_USM_TIME_WINDOW - 1 - (clock >> 2); break;
    case 2: boots = kBoots + 1; time = clock >> 2; break;
    case 3: boots = in.u32() & 0x7fffffffu; time = in.u32() & 0x7fffffffu; break;
    default: time = kTime + (clock >> 2); break;
    }
    std::string salt;
    for (size_t i = 0; i < cipher->params_len; ++i)
        salt += (char)in.byte();
    std::string scoped = in.rest();

    std::string body = scoped;
    if (priv && !xUsmEncrypt(*cipher, key.priv, boots, time, salt, (const uint8_t*)scoped.data(), scoped.size(), body))
        abort();
    std::string sp;
    BerWriter w(sp);
    size_t mark = w.begin(BER_SEQUENCE);
    w.octets(kEngine.str());
    w.int32((int32_t)boots);
    w.int32((int32_t)time);
    w.octets(std::string(user.name));
    w.octets(std::string(auth->mac_len, '\0'));
    w.octets(priv ? salt : std::string());
    w.end(mark);
    std::string msg;
    size_t offset = 0;
    // a plaintext part that is no SEQUENCE does not frame; the decoder's own target covers it
    if (xSnmpMsgEncodeV3(header, sp, body, priv, msg, offset, SNMP_MAX_MSG_SIZE) != SNMP_CLASS_SUCCESS)
        return 0;
    size_t mac_at = 0;
    std::string mac;
    if (!MacOffset(msg, mac_at))
        return 0;
    if (!xUsmMac(*auth, key.auth, (const uint8_t*)msg.data(), msg.size(), mac) || mac_at + mac.size() > msg.size())
        abort();
    memcpy(&msg[mac_at], mac.data(), mac.size());

    SnmpV3Received received;
    int status = mp->snmp_parse((const uint8_t*)msg.data(), msg.size(), kPeer, received);
    // authentication must pass; what follows may fail, but only with the statuses after it
    if (status == SNMPv3_USM_AUTHENTICATION_FAILURE || status == SNMPv3_USM_UNKNOWN_SECURITY_NAME ||
        status == SNMPv3_USM_UNKNOWN_ENGINEID)
        abort();
    if (status == SNMPv3_MP_OK) {
        for (const Vb& vb : received.pdu.vbs())
            snmptest::VbText(vb);
        mp->get_usm()->update_time(kEngine.str(), kBoots, kTime);
    }

    snmptest::FakeTransport reply;
    Pdu pdu;
    std::unique_ptr<SnmpTarget> target;
    mp->clear_peer_tables();
    mp->add_to_engine_id_table(kEngine, UdpAddress(kPeer));
    mp->get_usm()->update_time(kEngine.str(), kBoots, kTime);
    xSnmpReceiveNotification((const uint8_t*)msg.data(), msg.size(), UdpAddress(kPeer), reply, pdu, target);
    return 0;
}
