// User-based security model of a manager: the user table (passwords and localised keys) and
// the time table of the authoritative engines. Guarded by its own lock; callable from any thread.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "snmp/octetstr.h"
#include "snmp/usm_crypto.h"

// Unknown protocol code, or privacy without authentication (the other codes: snmperrors.h).
#define SNMPv3_USM_UNSUPPORTED_PROTOCOL 1402

// Seconds that a message may lag behind the engine's clock (RFC 3414 2.2.3).
#define SNMPv3_USM_TIME_WINDOW 150

// Bounds of the time table and of the cache of localised users.
#define SNMPv3_USM_MAX_TIMES 4096
#define SNMPv3_USM_MAX_LOCALIZED 4096

// A user localised for one engine; a copy that the caller owns (free it with USM::free_user).
struct UsmUser {
    std::string engine_id;
    std::string user_name;       // msgUserName on the wire
    std::string security_name;
    int auth_protocol = SNMP_AUTHPROTOCOL_NONE;
    int priv_protocol = SNMP_PRIVPROTOCOL_NONE;
    std::string auth_key;        // localised authentication key
    std::string priv_key;        // encryption key (already extended to the cipher's length)
    UsmUser() = default;
    UsmUser(const UsmUser&) = default;
    UsmUser& operator=(const UsmUser&) = default;
    ~UsmUser();
    // highest security level the user supports
    int max_security_level() const;
};

// A "host/port" key in one form: the address as printed, without an IPv6 scope id, then the
// port ("fe80::1%4/161" -> "fe80::1/161"). Any other text (an engine ID) comes back unchanged.
std::string xUsmNormalizeKey(const std::string& key);

class USM {
public:
    USM();
    ~USM();
    USM(const USM&) = delete;
    USM& operator=(const USM&) = delete;

    // Stores the passwords of a user under key: an engine ID, or any other key such as the
    // text "host/port" of the device (see xUsmNormalizeKey), which reaches the user through the
    // engine-ID table.
    // Replaces an earlier entry of the same user name under that key and its localised copies.
    // SNMPv3_USM_OK; SNMPv3_USM_UNSUPPORTED_PROTOCOL for an unknown code or privacy without
    // authentication; SNMPv3_USM_ERROR for an empty key or user name, or a missing password.
    int add_usm_user(const OctetStr& user_name, const OctetStr& security_name, long auth_protocol,
                     long priv_protocol, const OctetStr& auth_password, const OctetStr& priv_password,
                     const OctetStr& key);
    // Removes the passwords of user_name under key and its localised entries for key as engine ID
    // or made from those passwords. SNMPv3_USM_OK also when there was nothing to remove.
    int delete_localized_user(const OctetStr& key, const OctetStr& user_name);
    // Removes every user stored or localised for engine_id and its time entry. SNMPv3_USM_OK.
    int remove_engine_id(const OctetStr& engine_id);

    // The user of that security name for engine_id, localised on first use; null when none.
    UsmUser* get_user(const OctetStr& engine_id, const OctetStr& security_name);
    // The same by the user name that came in a message; extra_key (the sender's "host/port")
    // is searched for passwords before the keys that the engine-ID table gives. Keys are
    // localised only for a known engine: one with passwords under its engine ID, a localised
    // user, or keys in the engine-ID table. Null otherwise; status (when given) then says
    // SNMPv3_USM_UNKNOWN_ENGINEID or SNMPv3_USM_UNKNOWN_SECURITY_NAME.
    UsmUser* get_user_by_name(const std::string& engine_id, const std::string& user_name,
                              const std::string& extra_key = std::string(), int* status = nullptr);
    void free_user(UsmUser*& user);

    // The keys under which passwords are looked for after engine_id itself: the "host/port"
    // texts that the engine-ID table maps to it. Called without the USM lock held.
    void set_key_lookup(std::function<std::vector<std::string>(const std::string& engine_id)> lookup);

    // Time table. update_time applies the boots and time of an authenticated message (RFC 3414
    // 3.2 step 7b, non-authoritative side) and checks the window: SNMPv3_USM_OK or
    // SNMPv3_USM_NOT_IN_TIME_WINDOW.
    int update_time(const std::string& engine_id, uint32_t boots, uint32_t time);
    // Takes the boots and time of an unauthenticated discovery answer, only for an engine
    // without a time entry. A full table drops its oldest unauthenticated entry first; when
    // all are authenticated the answer is not kept.
    void learn_time(const std::string& engine_id, uint32_t boots, uint32_t time);
    // The engine's boots and present time as this side estimates them; false (0, 0) when unknown.
    bool get_time(const std::string& engine_id, uint32_t& boots, uint32_t& time) const;
    // Forgets every engine's clock.
    void clear_times();
    // Entries of the time table and of the localised users.
    size_t time_count() const;
    size_t localized_count() const;

private:
    struct Secret;
    struct Localized;
    struct TimeEntry;
    UsmUser* find(const std::string& engine_id, const std::string& name, bool by_security_name,
                  const std::string& extra_key, bool known_engine_only, int* status);
    const Localized* find_localized(const std::string& engine_id, const std::string& name,
                                    bool by_security_name) const;  // locked
    void add_localized(const Localized& made);                     // locked
    bool find_secret(const std::string& key, const std::string& name, bool by_security_name,
                     Secret& out) const;
    static uint64_t now_seconds();
    // locked; null when the table is full of authenticated entries and this one is not
    TimeEntry* add_time(const std::string& engine_id, uint32_t boots, uint32_t time, uint64_t now,
                        bool authenticated);

    mutable std::mutex lock_;
    std::vector<Secret> secrets_;
    std::map<std::pair<std::string, std::string>, Localized> localized_;  // (engine ID, user name)
    std::unordered_map<std::string, TimeEntry> times_;                    // by engine ID
    uint64_t next_seq_ = 1;                                               // age of entries
    std::function<std::vector<std::string>(const std::string&)> key_lookup_;
    uint64_t next_generation_ = 1;
};
