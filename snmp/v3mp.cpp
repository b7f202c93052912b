// SNMPv3 messages of a manager: USM security parameters, MAC over the whole message with the
// field zeroed, AES-CFB of the scoped PDU, time window, engine IDs learned per "host/port".
#include "snmp/v3mp.h"

#include <cstring>
#include <memory>
#include <openssl/crypto.h>

#include "snmp/snmpid.h"
#include "snmp/snmptrace.h"

// Builds outgoing SNMPv3 messages and checks incoming ones, turning a Pdu into bytes and back with
// the keys and clocks held by usm_. snmp_build encrypts first and computes the MAC last;
// snmp_parse goes the other way, checking the MAC, then the time, then decrypting. A peer's engine
// ID is first learned through build_discovery and the report that snmp_parse matches to it, and
// later confirmed by authenticated messages. The engine-ID maps and the discovery list share
// table_lock_. usm_ calls back into get_keys_of_engine_id, which takes that lock, so usm_ is
// called here without holding it.
v3MP* v3MP::I = nullptr;

namespace {

std::mutex g_instanceLock;

// UsmSecurityParameters as received; auth points into the message.
struct SecParams {
    std::string engine_id;
    int32_t boots = 0;
    int32_t time = 0;
    std::string user_name;
    // Kept as a pointer, not a copy, because snmp_build and snmp_parse subtract the buffer start
    // from it to find where the MAC sits. It is valid as long as the decoded buffer lives.
    const uint8_t* auth = nullptr;
    size_t auth_len = 0;
    std::string priv;
};

// The fields are read in wire order and judged together at the end. Both readers must be at their
// end, so extra bytes inside or after the SEQUENCE are a parse error. On failure sp may be partly
// filled.
int gDecodeSecParams(const uint8_t* data, size_t len, SecParams& sp) {
    BerReader outer(data, len);
    BerReader r = outer.enter(BER_SEQUENCE);
    r.read_octets(sp.engine_id);
    r.read_int32(sp.boots);
    r.read_int32(sp.time);
    r.read_octets(sp.user_name);
    r.read_octets(sp.auth, sp.auth_len);
    r.read_octets(sp.priv);
    // Refusing negative boots and time lets snmp_parse cast them to uint32_t without changing
    // their value.
    if (!r.ok() || !r.at_end() || !outer.ok() || !outer.at_end() || sp.boots < 0 || sp.time < 0 ||
        sp.engine_id.size() > 32 || sp.user_name.size() > 32)
        return SNMPv3_USM_PARSE_ERROR;
    return SNMPv3_USM_OK;
}

// The USM user lookups hand over a UsmUser that the caller must delete; this deleter does so on
// each of the many early returns in build and parse.
struct UserFree {
    void operator()(UsmUser* u) const { delete u; }
};
using UserPtr = std::unique_ptr<UsmUser, UserFree>;

// Privacy counts only together with authentication: the level is noAuthNoPriv whenever the auth
// flag is clear.
int gLevelOfFlags(uint8_t flags) {
    if (!(flags & SNMPv3_FLAG_AUTH))
        return SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV;
    return (flags & SNMPv3_FLAG_PRIV) ? SNMP_SECURITY_LEVEL_AUTH_PRIV : SNMP_SECURITY_LEVEL_AUTH_NOPRIV;
}

// The PDU types that expect an answer. snmp_build sets the reportable flag for these, so that the
// peer may send a report when it cannot process the request.
bool gIsConfirmed(int type) {
    return type == SNMP_PDU_GET || type == SNMP_PDU_GETNEXT || type == SNMP_PDU_SET ||
           type == SNMP_PDU_GETBULK || type == SNMP_PDU_INFORM;
}

}  // namespace

v3MP::v3MP(const OctetStr& local_engine_id, unsigned int engine_boots, int& status)
    : local_engine_id_(local_engine_id), local_boots_(engine_boots) {
    // Set to failure first, so the early returns below report an error without setting it again.
    status = SNMPv3_MP_ERROR;
    if (local_engine_id.empty() || local_engine_id.len() > 32) {
        xSnmpTrace("v3MP::v3MP: Bad local engine ID length: %lu", local_engine_id.len());
        return;
    }
    {
        std::lock_guard<std::mutex> guard(g_instanceLock);
        if (I) {
            xSnmpTrace("v3MP::v3MP: A message processor exists already");
            return;
        }
        I = this;
        // Remembers that this object owns I. An instance refused above keeps false, and its
        // destructor then leaves the other instance's pointer alone.
        registered_ = true;
    }
    // The lambda captures this, so it must not outlive the object; the destructor takes it out
    // again before anything else.
    usm_.set_key_lookup([this](const std::string& engine_id) { return get_keys_of_engine_id(engine_id); });
    status = SNMPv3_MP_OK;
}

v3MP::~v3MP() {
    usm_.set_key_lookup(nullptr);
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (registered_)
        I = nullptr;
}

// Lookups and inserts both go through this normalised form, so different spellings of one peer
// that normalise alike share an entry.
std::string v3MP::table_key(const std::string& host, int port) {
    return xUsmNormalizeKey(host + "/" + std::to_string(port));
}

std::string v3MP::table_key(const std::string& host_port) {
    return xUsmNormalizeKey(host_port);
}

int v3MP::get_from_engine_id_table(OctetStr& engine_id, const char* host, int port) const {
    if (!host)
        return SNMPv3_MP_ERROR;
    std::string key = table_key(host, port);
    std::lock_guard<std::mutex> guard(table_lock_);
    auto it = engine_ids_.find(key);
    if (it == engine_ids_.end())
        return SNMPv3_MP_ERROR;
    engine_id = OctetStr(it->second.engine_id);
    return SNMPv3_MP_OK;
}

int v3MP::get_from_engine_id_table(OctetStr& engine_id, const UdpAddress& address) const {
    return get_from_engine_id_table(engine_id, address.get_ip().get_printable().c_str(), address.get_port());
}

int v3MP::add_to_engine_id_table(const OctetStr& engine_id, const char* host, int port) {
    if (engine_id.empty() || !host || !*host)
        return SNMPv3_MP_ERROR;
    // Entered as kept, so a full table does not drop it for room.
    record_engine_id(table_key(host, port), engine_id.str(), true);
    return SNMPv3_MP_OK;
}

int v3MP::add_to_engine_id_table(const OctetStr& engine_id, const UdpAddress& address) {
    return add_to_engine_id_table(engine_id, address.get_ip().get_printable().c_str(), address.get_port());
}

// Removes one key from the reverse map; the caller holds table_lock_. A set that becomes empty is
// erased too, so keys_of_ lists just engine IDs that some address still maps to.
void v3MP::unlink_engine_id(const std::string& key, const std::string& engine_id) {
    auto k = keys_of_.find(engine_id);
    if (k == keys_of_.end())
        return;
    k->second.erase(key);
    if (k->second.empty())
        keys_of_.erase(k);
}

// A full table drops its oldest entry that is not kept; when all are kept, a new entry that
// is not kept is refused.
void v3MP::record_engine_id(const std::string& key, const std::string& engine_id, bool kept) {
    if (key.empty() || engine_id.empty())
        return;
    std::lock_guard<std::mutex> guard(table_lock_);
    auto it = engine_ids_.find(key);
    // Only a new key needs room; updating a present one never evicts. With entries of seq 3
    // (kept), 7 and 9 (not kept), the scan picks 7. If all are kept, a new kept entry still goes
    // in, beyond the limit.
    if (it == engine_ids_.end() && engine_ids_.size() >= SNMPv3_MP_MAX_ENGINE_IDS) {
        auto oldest = engine_ids_.end();
        for (auto e = engine_ids_.begin(); e != engine_ids_.end(); ++e)
            if (!e->second.kept && (oldest == engine_ids_.end() || e->second.seq < oldest->second.seq))
                oldest = e;
        if (oldest == engine_ids_.end() && !kept) {
            xSnmpTrace("v3MP: Engine-ID table full, %s not entered", key.c_str());
            return;
        }
        if (oldest != engine_ids_.end()) {
            // Must come before the erase, because both arguments are references into the entry
            // being erased.
            unlink_engine_id(oldest->first, oldest->second.engine_id);
            engine_ids_.erase(oldest);
        }
    }
    // Creates an empty entry for a new key. Its empty engine ID differs from the given one, so the
    // branch below fills it in; the unlink then finds nothing to remove.
    EngineEntry& e = engine_ids_[key];
    if (e.engine_id != engine_id) {
        // Needs the old engine ID, so it runs before the assignment. Otherwise the old ID would go
        // on listing this key.
        unlink_engine_id(key, e.engine_id);
        e.engine_id = engine_id;
        keys_of_[engine_id].insert(key);
    }
    // Once kept, an entry stays kept, even if a later discovery answer records it again as not
    // kept.
    e.kept = e.kept || kept;
    // Renewed on each recording, so the oldest entry is the one recorded longest ago, not the one
    // first inserted.
    e.seq = next_seq_++;
}

int v3MP::remove_from_engine_id_table(const OctetStr& engine_id) {
    std::lock_guard<std::mutex> guard(table_lock_);
    auto k = keys_of_.find(engine_id.str());
    if (k == keys_of_.end())
        return SNMPv3_MP_OK;
    // The loop walks the set inside k, so k itself is erased only afterwards. An unknown engine ID
    // also counts as success.
    for (const std::string& key : k->second)
        engine_ids_.erase(key);
    keys_of_.erase(k);
    return SNMPv3_MP_OK;
}

std::vector<std::string> v3MP::get_keys_of_engine_id(const std::string& engine_id) const {
    std::lock_guard<std::mutex> guard(table_lock_);
    auto k = keys_of_.find(engine_id);
    if (k == keys_of_.end())
        return std::vector<std::string>();
    // Returns a copy, so the caller can go through the keys after the lock is released.
    return std::vector<std::string>(k->second.begin(), k->second.end());
}

size_t v3MP::engine_id_count() const {
    std::lock_guard<std::mutex> guard(table_lock_);
    return engine_ids_.size();
}

void v3MP::clear_peer_tables() {
    {
        std::lock_guard<std::mutex> guard(table_lock_);
        engine_ids_.clear();
        keys_of_.clear();
        discoveries_.clear();
        discovery_order_.clear();
    }
    // Called after the lock's scope has ended: table_lock_ is not recursive, and the key lookup
    // given to usm_ takes it.
    usm_.clear_times();
}

int32_t v3MP::new_message_id() {
    return xSnmpNewId();
}

int v3MP::snmp_build(const Pdu& pdu, const OctetStr& engine_id, const OctetStr& security_name,
                     int security_level, int32_t message_id, std::string& out, size_t max_size) {
    if (security_level < SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV || security_level > SNMP_SECURITY_LEVEL_AUTH_PRIV)
        return SNMP_CLASS_INVALID;
    const std::string& eid = engine_id.str();
    UserPtr user;
    const UsmAuthProto* auth = nullptr;
    const UsmPrivProto* priv = nullptr;
    std::string user_name = security_name.str();
    // Without authentication no user entry is needed, and the security name goes out unchanged as
    // the user name. This is how discovery sends an empty one.
    if (security_level > SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV) {
        if (eid.empty())
            return SNMPv3_USM_UNKNOWN_ENGINEID;
        user.reset(usm_.get_user(engine_id, security_name));
        if (!user)
            return SNMPv3_USM_UNKNOWN_SECURITY_NAME;
        if (user->max_security_level() < security_level)
            return SNMPv3_USM_UNSUPPORTED_SECURITY_LEVEL;
        user_name = user->user_name;
        auth = xUsmAuthProto(user->auth_protocol);
        if (security_level == SNMP_SECURITY_LEVEL_AUTH_PRIV)
            priv = xUsmPrivProto(user->priv_protocol);
        if (!auth || (security_level == SNMP_SECURITY_LEVEL_AUTH_PRIV && !priv))
            return SNMPv3_USM_UNSUPPORTED_SECURITY_LEVEL;
    }
    // The same limit gDecodeSecParams applies. It matters most for noAuthNoPriv, where the name
    // comes straight from the caller.
    if (user_name.size() > 32)
        return SNMPv3_USM_UNKNOWN_SECURITY_NAME;

    // Copied because the context engine ID may have to be filled in and the caller's Pdu is const.
    Pdu scoped_pdu = pdu;
    if (scoped_pdu.context_engine_id().empty())
        scoped_pdu.set_context_engine_id(engine_id);
    std::string data;
    int status = xSnmpScopedPduEncode(scoped_pdu, data);
    if (status != SNMP_CLASS_SUCCESS)
        return status;

    // These two values go into both the IV and the security parameters, so the receiver can
    // rebuild the IV from the message. With an empty engine ID both stay 0.
    uint32_t boots = 0, time = 0;
    if (!eid.empty())
        usm_.get_time(eid, boots, time);
    std::string salt;
    if (priv) {
        salt = xUsmNewSalt(*priv);
        std::string cipher;
        bool ok = xUsmEncrypt(*priv, user->priv_key, boots, time, salt,
                              reinterpret_cast<const uint8_t*>(data.data()), data.size(), cipher);
        // The plaintext is wiped before the result is checked, so a failed encryption does not
        // leave it behind either.
        xUsmWipe(data);
        if (!ok) {
            xSnmpTrace("v3MP::snmp_build: Encryption failed (%s)", priv->name);
            return SNMPv3_USM_ENCRYPTION_ERROR;
        }
        data.swap(cipher);
    }

    std::string sp;
    BerWriter w(sp);
    size_t mark = w.begin(BER_SEQUENCE);
    w.octets(eid);
    w.int32(static_cast<int32_t>(boots));
    w.int32(static_cast<int32_t>(time));
    w.octets(user_name);
    // Reserves the MAC field with zeros. The MAC covers the whole message with this field zeroed,
    // and its full length must be there already so that later filling it shifts nothing.
    w.octets(std::string(auth ? auth->mac_len : 0, '\0'));
    w.octets(salt);
    w.end(mark);
    if (!w.ok())
        return SNMP_CLASS_INTERNAL_ERROR;

    SnmpV3Header header;
    header.msg_id = message_id;
    // Tells the peer how much we accept; the max_size argument separately limits the message being
    // built.
    header.max_size = SNMP_MAX_UDP_SIZE;
    header.flags = static_cast<uint8_t>((auth ? SNMPv3_FLAG_AUTH : 0) | (priv ? SNMPv3_FLAG_PRIV : 0) |
                                        (gIsConfirmed(pdu.get_type()) ? SNMPv3_FLAG_REPORTABLE : 0));
    header.security_model = SNMP_SECURITY_MODEL_USM;
    std::string msg;
    size_t sp_offset = 0;
    status = xSnmpMsgEncodeV3(header, sp, data, priv != nullptr, msg, sp_offset, max_size);
    if (status != SNMP_CLASS_SUCCESS)
        return status;
    if (auth) {
        // the zeroed field sits at the same place in msg as in sp
        SecParams parsed;
        if (gDecodeSecParams(reinterpret_cast<const uint8_t*>(sp.data()), sp.size(), parsed) != SNMPv3_USM_OK)
            return SNMP_CLASS_INTERNAL_ERROR;
        // Position of the field in msg: if sp starts at byte 20 of msg and the field's value at
        // byte 32 of sp, the MAC goes to byte 52.
        size_t mac_at = sp_offset + static_cast<size_t>(parsed.auth - reinterpret_cast<const uint8_t*>(sp.data()));
        std::string mac;
        if (!xUsmMac(*auth, user->auth_key, reinterpret_cast<const uint8_t*>(msg.data()), msg.size(), mac) ||
            mac_at + mac.size() > msg.size())
            return SNMPv3_USM_AUTHENTICATION_ERROR;
        // Written only after the MAC is computed, since the computation needs the zeros still in
        // place.
        memcpy(&msg[mac_at], mac.data(), mac.size());
    }
    // out changes only here, so a failed build leaves the caller's buffer as it was.
    out.swap(msg);
    return SNMPv3_MP_OK;
}

int v3MP::build_discovery(int32_t message_id, int32_t request_id, std::string& out, const std::string& to_key) {
    Pdu pdu;
    pdu.set_type(SNMP_PDU_GET);
    pdu.set_request_id(request_id);
    int status = snmp_build(pdu, OctetStr(), OctetStr(), SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV, message_id, out);
    // A discovery is remembered only if it was built and has a named peer; without to_key, no
    // report can match it.
    if (status != SNMPv3_MP_OK || to_key.empty())
        return status;
    std::lock_guard<std::mutex> guard(table_lock_);
    // A reused message ID gets its new peer below but keeps its place in the queue.
    if (!discoveries_.count(message_id))
        discovery_order_.push_back(message_id);
    discoveries_[message_id] = table_key(to_key);
    // With the limit of 4096, the 4097th queued ID pushes out the one at the front.
    while (discovery_order_.size() > SNMPv3_MP_MAX_DISCOVERIES) {
        discoveries_.erase(discovery_order_.front());
        discovery_order_.pop_front();
    }
    return status;
}

void v3MP::end_discovery(int32_t message_id) {
    std::lock_guard<std::mutex> guard(table_lock_);
    // The ID may stay in the middle of the queue. With 5, 6, 7 queued, ending 6 leaves the queue
    // as it is; ending 5 then removes both 5 and 6.
    discoveries_.erase(message_id);
    // the order queue lets go of ids it no longer finds
    while (!discovery_order_.empty() && !discoveries_.count(discovery_order_.front()))
        discovery_order_.pop_front();
}

// True (and the discovery ends) when message_id names an outstanding discovery sent to key.
bool v3MP::take_discovery(int32_t message_id, const std::string& key) {
    std::lock_guard<std::mutex> guard(table_lock_);
    auto it = discoveries_.find(message_id);
    // A report from another address leaves the discovery outstanding, so the real peer can still
    // answer it.
    if (it == discoveries_.end() || it->second != key)
        return false;
    discoveries_.erase(it);
    while (!discovery_order_.empty() && !discoveries_.count(discovery_order_.front()))
        discovery_order_.pop_front();
    return true;
}

int v3MP::snmp_parse(const uint8_t* data, size_t len, const std::string& from_key, SnmpV3Received& out) {
    out = SnmpV3Received();
    SnmpV3Frame frame;
    int status = xSnmpMsgDecodeV3(data, len, frame);
    if (status != SNMP_CLASS_SUCCESS)
        return status;
    // Copied before the checks that follow, so the caller can read the header even when the
    // message is refused.
    out.header = frame.header;
    if (frame.header.security_model != SNMP_SECURITY_MODEL_USM) {
        xSnmpTrace("v3MP::snmp_parse: Unsupported security model: %d", frame.header.security_model);
        return SNMPv3_MP_ERROR;
    }
    SecParams sp;
    if (gDecodeSecParams(frame.security_params, frame.security_params_len, sp) != SNMPv3_USM_OK)
        return SNMPv3_USM_PARSE_ERROR;
    out.engine_id = OctetStr(sp.engine_id);
    out.engine_boots = static_cast<uint32_t>(sp.boots);
    out.engine_time = static_cast<uint32_t>(sp.time);
    out.user_name = OctetStr(sp.user_name);
    out.security_name = out.user_name;
    int level = gLevelOfFlags(frame.header.flags);
    out.security_level = level;
    // Normalised like the table keys; otherwise neither the engine-ID table nor the outstanding
    // discoveries would match this sender.
    std::string key = table_key(from_key);

    const uint8_t* scoped = frame.data;
    size_t scoped_len = frame.data_len;
    std::string plain;
    if (level > SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV) {
        if (sp.engine_id.empty())
            return SNMPv3_USM_UNKNOWN_ENGINEID;
        int user_status = SNMPv3_USM_UNKNOWN_SECURITY_NAME;
        UserPtr user(usm_.get_user_by_name(sp.engine_id, sp.user_name, key, &user_status));
        if (!user)
            return user_status;
        out.security_name = OctetStr(user->security_name);
        if (user->max_security_level() < level)
            return SNMPv3_USM_UNSUPPORTED_SECURITY_LEVEL;
        const UsmAuthProto* auth = xUsmAuthProto(user->auth_protocol);
        // The length must match exactly before the field is used: the comparison below reads
        // mac.size() bytes from sp.auth, which a shorter field would not hold.
        if (!auth || sp.auth_len != auth->mac_len)
            return SNMPv3_USM_AUTHENTICATION_FAILURE;
        size_t mac_at = frame.security_params_offset + static_cast<size_t>(sp.auth - frame.security_params);
        // The sender computed the MAC over a zeroed field, so the same is done here, on a copy
        // because data is const.
        std::string copy(reinterpret_cast<const char*>(data), len);
        memset(&copy[mac_at], 0, sp.auth_len);
        std::string mac;
        if (!xUsmMac(*auth, user->auth_key, reinterpret_cast<const uint8_t*>(copy.data()), copy.size(), mac) ||
            CRYPTO_memcmp(mac.data(), sp.auth, mac.size()) != 0)
            return SNMPv3_USM_AUTHENTICATION_FAILURE;
        // authentic from here on
        record_engine_id(key, sp.engine_id, true);
        // Comes after the MAC check because boots and time are unproven until then. The engine ID
        // was recorded just before, so it stays in the table even if the message falls outside the
        // time window.
        if (usm_.update_time(sp.engine_id, out.engine_boots, out.engine_time) != SNMPv3_USM_OK)
            return SNMPv3_USM_NOT_IN_TIME_WINDOW;
        if (level == SNMP_SECURITY_LEVEL_AUTH_PRIV) {
            const UsmPrivProto* priv = xUsmPrivProto(user->priv_protocol);
            // The IV is built from the boots and time in this message, the values its sender
            // encrypted with, not from the stored clock.
            if (!priv || !frame.encrypted ||
                !xUsmDecrypt(*priv, user->priv_key, out.engine_boots, out.engine_time, sp.priv, frame.data,
                             frame.data_len, plain))
                return SNMPv3_USM_DECRYPTION_ERROR;
            scoped = reinterpret_cast<const uint8_t*>(plain.data());
            scoped_len = plain.size();
        }
    }

    status = xSnmpScopedPduDecode(scoped, scoped_len, out.pdu, level == SNMP_SECURITY_LEVEL_AUTH_PRIV);
    // Wiped only after decoding, because scoped may point into plain, but before the status check,
    // so a decoding failure is covered too.
    xUsmWipe(plain);
    // A wrong privacy key still decrypts, but to bytes that do not parse, so at this level a
    // decoding failure is reported as a decryption error.
    if (status != SNMP_CLASS_SUCCESS)
        return level == SNMP_SECURITY_LEVEL_AUTH_PRIV ? SNMPv3_USM_DECRYPTION_ERROR : status;
    // the answer to our discovery brings the engine ID and clock; an authenticated message
    // corrects them later. Any other unauthenticated message changes no table.
    if (level == SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV && out.pdu.get_type() == SNMP_PDU_REPORT &&
        !sp.engine_id.empty() && take_discovery(frame.header.msg_id, key)) {
        out.discovery_answer = true;
        // Not kept, because nothing has authenticated it: it may be dropped for room until an
        // authenticated message from the same peer records it as kept.
        record_engine_id(key, sp.engine_id, false);
        usm_.learn_time(sp.engine_id, out.engine_boots, out.engine_time);
    }
    out.pdu.set_security_level(level);
    out.pdu.set_message_id(frame.header.msg_id);
    return SNMPv3_MP_OK;
}
