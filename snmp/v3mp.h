// SNMPv3 message processing of a manager (RFC 3412 with the USM of RFC 3414): the local engine,
// the table of the engine IDs learned per "host/port", and the building and parsing of
// authenticated and encrypted messages, including the discovery request.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <unordered_map>
#include <mutex>
#include <string>
#include <vector>

#include "snmp/octetstr.h"
#include "snmp/pdu.h"
#include "snmp/snmpmsg.h"
#include "snmp/usm.h"

// A received SNMPv3 message after security processing.
struct SnmpV3Received {
    SnmpV3Header header;
    OctetStr engine_id;          // msgAuthoritativeEngineID
    uint32_t engine_boots = 0;
    uint32_t engine_time = 0;
    OctetStr user_name;          // msgUserName
    OctetStr security_name;      // of the local user entry; the user name when none was needed
    int security_level = SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV;
    bool discovery_answer = false;  // the report answers our discovery request to its sender
    Pdu pdu;                     // with security level, message id and context set
};

// Bounds of the engine-ID table and of the outstanding discovery requests.
#define SNMPv3_MP_MAX_ENGINE_IDS 4096
#define SNMPv3_MP_MAX_DISCOVERIES 4096

class v3MP {
public:
    // status: SNMPv3_MP_OK, or SNMPv3_MP_ERROR for an engine ID that is empty or longer than
    // 32 bytes, or when another instance exists.
    v3MP(const OctetStr& local_engine_id, unsigned int engine_boots, int& status);
    ~v3MP();
    v3MP(const v3MP&) = delete;
    v3MP& operator=(const v3MP&) = delete;

    // The instance of the process, null when none is made.
    static v3MP* I;

    USM* get_usm() { return &usm_; }
    const OctetStr& get_local_engine_id() const { return local_engine_id_; }
    unsigned int get_local_engine_boots() const { return local_boots_; }

    // Engine-ID table: "host/port" -> engine ID. host is an address text ("192.0.2.1",
    // "fe80::1%4"); an IPv6 scope id is not part of the key.
    // SNMPv3_MP_OK when found (engine_id set), SNMPv3_MP_ERROR otherwise (engine_id unchanged).
    int get_from_engine_id_table(OctetStr& engine_id, const char* host, int port) const;
    int get_from_engine_id_table(OctetStr& engine_id, const UdpAddress& address) const;
    // Adds or replaces the entry, which is then kept like a learned authenticated one;
    // SNMPv3_MP_ERROR for an empty engine ID or host.
    int add_to_engine_id_table(const OctetStr& engine_id, const char* host, int port);
    int add_to_engine_id_table(const OctetStr& engine_id, const UdpAddress& address);
    // Forgets every address that maps to engine_id. SNMPv3_MP_OK.
    int remove_from_engine_id_table(const OctetStr& engine_id);
    // The "host/port" keys that map to engine_id.
    std::vector<std::string> get_keys_of_engine_id(const std::string& engine_id) const;
    // Entries of the engine-ID table.
    size_t engine_id_count() const;
    // Forgets what peers taught: the engine-ID table, outstanding discoveries and the clocks
    // (users and their localised keys stay).
    void clear_peer_tables();

    // A fresh random msgID (RFC 3412: 1 .. 2^31-1).
    int32_t new_message_id();

    // Builds a request or notification for the user security_name of the engine engine_id at
    // security_level; the Pdu's context engine ID defaults to engine_id. Get, GetNext, Set and
    // Inform are sent reportable. Returns SNMPv3_MP_OK, SNMPv3_USM_UNKNOWN_ENGINEID (no engine ID
    // for an authenticated message), SNMPv3_USM_UNKNOWN_SECURITY_NAME (no such user),
    // SNMPv3_USM_UNSUPPORTED_SECURITY_LEVEL (the user has no keys for the level),
    // SNMPv3_USM_ENCRYPTION_ERROR or an SNMP_CLASS_* code of the encoder.
    int snmp_build(const Pdu& pdu, const OctetStr& engine_id, const OctetStr& security_name,
                   int security_level, int32_t message_id, std::string& out,
                   size_t max_size = SNMP_MAX_UDP_SIZE);
    // The discovery request of RFC 3414 section 4: noAuthNoPriv, reportable, empty engine ID,
    // empty user, an empty Get with this request id. to_key ("host/port" of the peer) names
    // the only sender whose report with this msgID may enter its engine ID and clock; the
    // oldest of too many outstanding discoveries is forgotten.
    int build_discovery(int32_t message_id, int32_t request_id, std::string& out,
                        const std::string& to_key = std::string());
    // Forgets an outstanding discovery (its request ended).
    void end_discovery(int32_t message_id);

    // Parses a message received from "host/port" (from_key, as get_printable of the sender's
    // UdpAddress gives it) and checks and removes its security: SNMPv3_MP_OK, an SNMP_CLASS_*
    // code for bytes that do not decode, SNMPv3_MP_ERROR for another security model, or
    // SNMPv3_USM_UNKNOWN_SECURITY_NAME, _UNSUPPORTED_SECURITY_LEVEL, _AUTHENTICATION_FAILURE,
    // _NOT_IN_TIME_WINDOW, _DECRYPTION_ERROR, _UNKNOWN_ENGINEID (authenticated without engine ID),
    // _PARSE_ERROR (bad security parameters). On failure the header and security fields that
    // were read are set. Only a message that passed authentication, or the report that
    // answers an outstanding discovery request to from_key (discovery_answer), enters its
    // engine ID into the engine-ID table under from_key; that report also gives the boots and
    // time of an engine without a time entry. Keys are localised only for engine IDs of the
    // table or of the USM (others: _UNKNOWN_ENGINEID). The caller compares the security level
    // with that of its request.
    int snmp_parse(const uint8_t* data, size_t len, const std::string& from_key, SnmpV3Received& out);

private:
    static std::string table_key(const std::string& host, int port);
    static std::string table_key(const std::string& host_port);
    struct EngineEntry {
        std::string engine_id;
        bool kept = false;      // authenticated or entered by the program: never dropped for room
        uint64_t seq = 0;
    };
    void record_engine_id(const std::string& key, const std::string& engine_id, bool kept);
    void unlink_engine_id(const std::string& key, const std::string& engine_id);  // table_lock_
    bool take_discovery(int32_t message_id, const std::string& key);

    USM usm_;
    OctetStr local_engine_id_;
    unsigned int local_boots_ = 0;
    mutable std::mutex table_lock_;                                   // the fields below
    std::unordered_map<std::string, EngineEntry> engine_ids_;         // "host/port" -> engine ID
    std::unordered_map<std::string, std::set<std::string>> keys_of_;  // engine ID -> "host/port"s
    std::unordered_map<int32_t, std::string> discoveries_;           // msgID -> "host/port"
    std::deque<int32_t> discovery_order_;
    uint64_t next_seq_ = 1;
    bool registered_ = false;
};
