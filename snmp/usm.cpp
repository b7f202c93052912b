// User table with password entries, localised entries made from them on first use, and the
// time table of the engines this manager talks to.
#include "snmp/usm.h"

#include <algorithm>
#include <chrono>

#include "snmp/address.h"
#include "snmp/snmptrace.h"


// Passwords of a user under a key (engine ID or "host/port").
struct USM::Secret {
    std::string key;
    std::string user_name;
    std::string security_name;
    int auth_protocol = SNMP_AUTHPROTOCOL_NONE;
    int priv_protocol = SNMP_PRIVPROTOCOL_NONE;
    std::string auth_password;
    std::string priv_password;
    // Zero means that no password entry was filled in; stored entries count from 1. find() relies
    // on this to tell a hit from a miss.
    uint64_t generation = 0;
    // Clears the passwords only; the key, names and generation stay readable.
    void wipe() {
        xUsmWipe(auth_password);
        xUsmWipe(priv_password);
    }
};

// A user localised for one engine; origin_key names the password entry it was made from.
struct USM::Localized {
    UsmUser user;
    // Lets a change of a "host/port" password entry find the users derived from it, whose own map
    // key holds the engine ID instead.
    std::string origin_key;
    uint64_t generation = 0;
    uint64_t seq = 0;
};

struct USM::TimeEntry {
    uint32_t boots = 0;
    uint32_t time = 0;            // engine time when last set
    uint32_t latest_received = 0;  // latestReceivedEngineTime
    // Taken from now_seconds(), so only differences to another such value have a meaning.
    uint64_t set_at = 0;           // local seconds when last set
    bool authenticated = false;    // set by an authenticated message, never dropped for room
    uint64_t seq = 0;
};

// Runs for the cached entries as well as for the copies given to callers, so the keys are wiped
// wherever a UsmUser ends.
UsmUser::~UsmUser() {
    xUsmWipe(auth_key);
    xUsmWipe(priv_key);
}

// Authentication is tested first because privacy counts only on top of it.
int UsmUser::max_security_level() const {
    if (auth_protocol == SNMP_AUTHPROTOCOL_NONE)
        return SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV;
    return priv_protocol == SNMP_PRIVPROTOCOL_NONE ? SNMP_SECURITY_LEVEL_AUTH_NOPRIV
                                                   : SNMP_SECURITY_LEVEL_AUTH_PRIV;
}

// Passwords are found by comparing key texts, so two spellings of one address must end up equal.
// Text that does not parse as an address and a port is taken for an engine ID and must not be
// altered.
std::string xUsmNormalizeKey(const std::string& key) {
    size_t slash = key.rfind('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 >= key.size() || key.size() - slash > 6)
        return key;
    unsigned long port = 0;
    for (size_t i = slash + 1; i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9')
            return key;
        port = port * 10 + static_cast<unsigned long>(key[i] - '0');
    }
    IpAddress ip(key.substr(0, slash));
    if (!ip.valid() || port > 65535)
        return key;
    ip.set_scope(0);
    return ip.get_printable() + "/" + std::to_string(port);
}

namespace {

template <class Map, class Pred>
void gEraseIf(Map& map, Pred pred) {
    // erase() invalidates the iterator of the removed entry, so the loop goes on from the one it
    // returns.
    for (auto it = map.begin(); it != map.end();) {
        if (pred(it->second))
            it = map.erase(it);
        else
            ++it;
    }
}

// The entry with the lowest seq among those that pass keep_out == false; end() when none.
template <class Map, class Pred>
typename Map::iterator gOldest(Map& map, Pred keep_out) {
    // A linear scan; it runs only when a table is full, before an entry is added.
    auto oldest = map.end();
    for (auto it = map.begin(); it != map.end(); ++it)
        if (!keep_out(it->second) && (oldest == map.end() || it->second.seq < oldest->second.seq))
            oldest = it;
    return oldest;
}

}  // namespace

USM::USM() = default;

USM::~USM() {
    for (Secret& s : secrets_)
        s.wipe();
}

// The steady clock does not follow changes of the system's date, which would otherwise shift the
// estimated engine times.
uint64_t USM::now_seconds() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

int USM::add_usm_user(const OctetStr& user_name_o, const OctetStr& security_name_o, long auth_protocol_l,
                      long priv_protocol_l, const OctetStr& auth_password_o,
                      const OctetStr& priv_password_o, const OctetStr& key_o) {
    const std::string& user_name = user_name_o.str();
    const std::string& security_name = security_name_o.str();
    const std::string& auth_password = auth_password_o.str();
    const std::string& priv_password = priv_password_o.str();
    const std::string key = xUsmNormalizeKey(key_o.str());
    int auth_protocol = static_cast<int>(auth_protocol_l);
    int priv_protocol = static_cast<int>(priv_protocol_l);
    // A user name has 1 to 32 bytes, the limit that SNMPv3 sets for it.
    if (key.empty() || user_name.empty() || user_name.size() > 32) {
        xSnmpTrace("USM::add_usm_user: Bad key or user name length: %u, %u",
               static_cast<unsigned>(key.size()), static_cast<unsigned>(user_name.size()));
        return SNMPv3_USM_ERROR;
    }
    bool auth = auth_protocol != SNMP_AUTHPROTOCOL_NONE;
    bool priv = priv_protocol != SNMP_PRIVPROTOCOL_NONE;
    // Privacy without authentication is refused because the encryption key is derived with the
    // hash of the authentication protocol.
    if ((auth && !xUsmAuthProto(auth_protocol)) || (priv && !xUsmPrivProto(priv_protocol)) ||
        (priv && !auth)) {
        xSnmpTrace("USM::add_usm_user: Unsupported protocols: %d, %d", auth_protocol, priv_protocol);
        return SNMPv3_USM_UNSUPPORTED_PROTOCOL;
    }
    if ((auth && auth_password.empty()) || (priv && priv_password.empty())) {
        xSnmpTrace("USM::add_usm_user: Missing password for user");
        return SNMPv3_USM_ERROR;
    }
    Secret s;
    s.key = key;
    s.user_name = user_name;
    // Lets get_user() find the user by its user name when no separate security name was given.
    s.security_name = security_name.empty() ? user_name : security_name;
    s.auth_protocol = auth_protocol;
    s.priv_protocol = priv_protocol;
    // A password for a protocol that is switched off is dropped rather than stored.
    if (auth)
        s.auth_password = auth_password;
    if (priv)
        s.priv_password = priv_password;

    std::lock_guard<std::mutex> guard(lock_);
    // A replacement also takes a fresh number. A find() that is still hashing the old password
    // then no longer meets its number in the table and discards its result.
    s.generation = next_generation_++;
    // localised copies of an earlier entry are stale now
    gEraseIf(localized_, [&](const Localized& l) {
        return l.user.user_name == user_name && (l.origin_key == key || l.user.engine_id == key);
    });
    // Keeps at most one entry for a key and user name, overwriting it in place.
    for (Secret& old : secrets_) {
        if (old.key == key && old.user_name == user_name) {
            old.wipe();
            old = std::move(s);
            return SNMPv3_USM_OK;
        }
    }
    secrets_.push_back(std::move(s));
    return SNMPv3_USM_OK;
}

int USM::delete_localized_user(const OctetStr& key_o, const OctetStr& user_name_o) {
    const std::string key = xUsmNormalizeKey(key_o.str());
    const std::string& user_name = user_name_o.str();
    std::lock_guard<std::mutex> guard(lock_);
    gEraseIf(localized_, [&](const Localized& l) {
        return l.user.user_name == user_name && (l.origin_key == key || l.user.engine_id == key);
    });
    // The predicate wipes a match before remove_if moves later entries over it; afterwards its
    // passwords could no longer be reached.
    secrets_.erase(std::remove_if(secrets_.begin(), secrets_.end(),
                                  [&](Secret& s) {
                                      if (s.key != key || s.user_name != user_name)
                                          return false;
                                      s.wipe();
                                      return true;
                                  }),
                   secrets_.end());
    return SNMPv3_USM_OK;
}

int USM::remove_engine_id(const OctetStr& engine_id_o) {
    const std::string& engine_id = engine_id_o.str();
    std::lock_guard<std::mutex> guard(lock_);
    // Passwords stored under a "host/port" key stay, so a later request can localise such a user
    // for this engine again.
    gEraseIf(localized_, [&](const Localized& l) { return l.user.engine_id == engine_id; });
    secrets_.erase(std::remove_if(secrets_.begin(), secrets_.end(),
                                  [&](Secret& s) {
                                      if (s.key != engine_id)
                                          return false;
                                      s.wipe();
                                      return true;
                                  }),
                   secrets_.end());
    times_.erase(engine_id);
    return SNMPv3_USM_OK;
}

UsmUser* USM::get_user(const OctetStr& engine_id, const OctetStr& security_name) {
    // Searches by security name, without an extra key and without the check for a known engine, so
    // an engine ID that has no entry yet is accepted here.
    return find(engine_id.str(), security_name.str(), true, std::string(), false, nullptr);
}

UsmUser* USM::get_user_by_name(const std::string& engine_id, const std::string& user_name,
                               const std::string& extra_key, int* status) {
    // The extra key is normalised because add_usm_user() stored its keys in that form.
    return find(engine_id, user_name, false, xUsmNormalizeKey(extra_key), true, status);
}

void USM::free_user(UsmUser*& user) {
    // Deleting wipes the keys in the copy. The caller's pointer is reset too, so a second call
    // does nothing.
    delete user;
    user = nullptr;
}

void USM::set_key_lookup(std::function<std::vector<std::string>(const std::string&)> lookup) {
    // find() copies the function under this lock and calls it later, so a search already under way
    // may still use the old one after this returns.
    std::lock_guard<std::mutex> guard(lock_);
    key_lookup_ = std::move(lookup);
}

bool USM::find_secret(const std::string& key, const std::string& name, bool by_security_name,
                      Secret& out) const {
    // The caller holds the lock and must wipe the passwords copied to out. The first match wins
    // when several users share a security name under one key.
    for (const Secret& s : secrets_) {
        if (s.key == key && (by_security_name ? s.security_name : s.user_name) == name) {
            out = s;
            return true;
        }
    }
    return false;
}

// The map is sorted by engine ID, then user name. A user name is therefore a direct lookup, while
// a security name needs a walk over the engine's entries, starting at the empty user name. The
// pointer holds only while the lock is held.
const USM::Localized* USM::find_localized(const std::string& engine_id, const std::string& name,
                                          bool by_security_name) const {
    if (!by_security_name) {
        auto it = localized_.find(std::make_pair(engine_id, name));
        return it == localized_.end() ? nullptr : &it->second;
    }
    for (auto it = localized_.lower_bound(std::make_pair(engine_id, std::string()));
         it != localized_.end() && it->first.first == engine_id; ++it)
        if (it->second.user.security_name == name)
            return &it->second;
    return nullptr;
}

void USM::add_localized(const Localized& made) {
    auto key = std::make_pair(made.user.engine_id, made.user.user_name);
    // Two threads may localise the same user at once; the entry that came first stays.
    if (localized_.count(key))
        return;
    // Makes room before inserting, so the new entry cannot be the one dropped. A dropped user is
    // not lost, as the next search derives it again from its passwords.
    if (localized_.size() >= SNMPv3_USM_MAX_LOCALIZED)
        localized_.erase(gOldest(localized_, [](const Localized&) { return false; }));
    Localized& l = localized_[key];
    l = made;
    // Set after the assignment, which would overwrite it. The number follows insertion, not use,
    // so a busy entry ages like an idle one.
    l.seq = next_seq_++;
}

// Looks for a cached user first, then for passwords under the engine ID, then under the other
// keys, and localises what it finds. The lock is given up for the callback and for the hashing, so
// the last step checks that the passwords still stand.
UsmUser* USM::find(const std::string& engine_id, const std::string& name, bool by_security_name,
                   const std::string& extra_key, bool known_engine_only, int* status) {
    // Preset for the later null returns; on success it keeps this value, so status has a meaning
    // only when the result is null.
    if (status)
        *status = SNMPv3_USM_UNKNOWN_SECURITY_NAME;
    if (engine_id.empty())
        return nullptr;
    Secret secret;
    std::function<std::vector<std::string>(const std::string&)> lookup;
    bool engine_has_entry = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (const Localized* l = find_localized(engine_id, name, by_security_name))
            return new UsmUser(l->user);
        auto first = localized_.lower_bound(std::make_pair(engine_id, std::string()));
        // Any user of this engine counts here, not just the one asked for.
        engine_has_entry = (first != localized_.end() && first->first.first == engine_id) ||
                           std::any_of(secrets_.begin(), secrets_.end(),
                                       [&](const Secret& s) { return s.key == engine_id; });
        // The callback is needed only when the engine ID itself has no passwords for this name.
        if (!find_secret(engine_id, name, by_security_name, secret))
            lookup = key_lookup_;
    }
    if (secret.generation == 0) {
        std::vector<std::string> mapped;
        if (lookup)
            mapped = lookup(engine_id);
        // The extra key alone does not make an engine known: a sender with a matching "host/port"
        // entry but an unmapped engine ID still ends here.
        if (known_engine_only && !engine_has_entry && mapped.empty()) {
            // a stranger's engine ID: no key derivation for it
            if (status)
                *status = SNMPv3_USM_UNKNOWN_ENGINEID;
            return nullptr;
        }
        std::vector<std::string> keys;
        if (!extra_key.empty())
            keys.push_back(extra_key);
        // The extra key comes first and so wins over the mapped ones. Mapped texts are compared as
        // they are and must already have the form of xUsmNormalizeKey().
        keys.insert(keys.end(), mapped.begin(), mapped.end());
        std::lock_guard<std::mutex> guard(lock_);
        for (const std::string& k : keys)
            if (find_secret(k, name, by_security_name, secret))
                break;
    }
    if (secret.generation == 0)
        return nullptr;

    // localise outside the lock: two hash runs over 1 MiB each
    Localized made;
    made.origin_key = secret.key;
    made.generation = secret.generation;
    UsmUser& u = made.user;
    u.engine_id = engine_id;
    u.user_name = secret.user_name;
    u.security_name = secret.security_name;
    u.auth_protocol = secret.auth_protocol;
    u.priv_protocol = secret.priv_protocol;
    // A code outside the protocol tables gives null, and the matching key then stays empty.
    const UsmAuthProto* auth = xUsmAuthProto(secret.auth_protocol);
    const UsmPrivProto* priv = xUsmPrivProto(secret.priv_protocol);
    bool ok = true;
    if (auth)
        ok = xUsmAuthKeyFromPassword(*auth, secret.auth_password, engine_id, u.auth_key);
    if (ok && auth && priv)
        ok = xUsmPrivKeyFromPassword(*auth, *priv, secret.priv_password, engine_id, u.priv_key);
    // Done before the result is tested, so the password copy is gone on both paths.
    secret.wipe();
    if (!ok) {
        xSnmpTrace("USM::find: Can't localise the keys of a user");
        return nullptr;
    }

    std::lock_guard<std::mutex> guard(lock_);
    // cache only while the password entry is unchanged; a deleted user stays deleted
    bool current = std::any_of(secrets_.begin(), secrets_.end(),
                               [&](const Secret& s) { return s.generation == made.generation; });
    if (!current)
        return nullptr;
    add_localized(made);
    return new UsmUser(made.user);
}

int USM::update_time(const std::string& engine_id, uint32_t boots, uint32_t time) {
    uint64_t now = now_seconds();
    std::lock_guard<std::mutex> guard(lock_);
    auto it = times_.find(engine_id);
    if (it == times_.end()) {
        // The first authenticated message of an engine sets its clock, so it has no lag to check.
        // An authenticated entry is stored even when the table is full.
        if (TimeEntry* t = add_time(engine_id, boots, time, now, true))
            t->authenticated = true;
        // 0x7fffffff is the highest boots value. An engine that has reached it is outside the
        // window from then on.
        return boots >= 0x7fffffffu ? SNMPv3_USM_NOT_IN_TIME_WINDOW : SNMPv3_USM_OK;
    }
    TimeEntry& t = it->second;
    t.authenticated = true;
    // The clock only moves forward, to a higher boots count or to a later time within the same
    // one, so a replayed message cannot set it back.
    if (boots > t.boots || (boots == t.boots && time > t.latest_received)) {
        t.boots = boots;
        t.time = t.latest_received = time;
        t.set_at = now;
    }
    // With boots 3 and time 1000 stored 200 seconds ago the estimate is 1200. A repeated time of
    // 1000 fails, as 1000 + 150 is below 1200. A time of 1001 first moves the clock to 1001 and
    // passes.
    uint64_t estimated = t.time + (now - t.set_at);
    if (t.boots >= 0x7fffffffu || boots < t.boots ||
        (boots == t.boots && static_cast<uint64_t>(time) + SNMPv3_USM_TIME_WINDOW < estimated))
        return SNMPv3_USM_NOT_IN_TIME_WINDOW;
    return SNMPv3_USM_OK;
}

void USM::learn_time(const std::string& engine_id, uint32_t boots, uint32_t time) {
    uint64_t now = now_seconds();
    std::lock_guard<std::mutex> guard(lock_);
    // Unauthenticated values must not change a clock that is already there.
    if (!times_.count(engine_id))
        add_time(engine_id, boots, time, now, false);
}

// The caller holds the lock and has found no entry for the engine. The flag only decides what
// happens in a full table; update_time() marks the entry itself.
USM::TimeEntry* USM::add_time(const std::string& engine_id, uint32_t boots, uint32_t time, uint64_t now,
                              bool authenticated) {
    if (times_.size() >= SNMPv3_USM_MAX_TIMES) {
        auto oldest = gOldest(times_, [](const TimeEntry& t) { return t.authenticated; });
        if (oldest == times_.end() && !authenticated) {
            xSnmpTrace("USM::learn_time: Time table full");
            return nullptr;
        }
        // When only authenticated entries are left, nothing is erased and an authenticated
        // newcomer takes the table beyond its bound.
        if (oldest != times_.end())
            times_.erase(oldest);
    }
    TimeEntry& t = times_[engine_id];
    t.boots = boots;
    t.time = t.latest_received = time;
    t.set_at = now;
    t.seq = next_seq_++;
    return &t;
}

bool USM::get_time(const std::string& engine_id, uint32_t& boots, uint32_t& time) const {
    uint64_t now = now_seconds();
    std::lock_guard<std::mutex> guard(lock_);
    auto it = times_.find(engine_id);
    if (it == times_.end()) {
        boots = time = 0;
        return false;
    }
    boots = it->second.boots;
    uint64_t est = it->second.time + (now - it->second.set_at);
    // The sum has 64 bits and is capped at the highest engine time, so a long silence cannot wrap
    // it to a small value.
    time = static_cast<uint32_t>(std::min<uint64_t>(est, 0x7fffffffu));
    return true;
}

void USM::clear_times() {
    std::lock_guard<std::mutex> guard(lock_);
    times_.clear();
}

size_t USM::time_count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return times_.size();
}

size_t USM::localized_count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return localized_.size();
}
