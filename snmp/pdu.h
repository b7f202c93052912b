// Protocol data unit of the SNMP library: type, request id, error status and index, the
// bindings, and the fields that notifications and SNMPv3 add.
#pragma once
#include <cstdint>
#include <vector>

#include "snmp/address.h"
#include "snmp/octetstr.h"
#include "snmp/oid.h"
#include "snmp/snmperrors.h"
#include "snmp/vb.h"

class Pdu {
public:
    Pdu() = default;

    Pdu& operator+=(const Vb& vb) { vbs_.push_back(vb); return *this; }
    int get_vb_count() const { return (int)vbs_.size(); }
    // Binding i (0-based); false (vb unchanged) when i is out of range.
    bool get_vb(Vb& vb, int i) const;
    // Binding i; out of range an empty binding that is not valid() (traced).
    const Vb& vb(int i) const { return i >= 0 && (size_t)i < vbs_.size() ? vbs_[(size_t)i] : out_of_range(i); }
    bool set_vb(const Vb& vb, int i);
    // Removes binding i; false when out of range.
    bool delete_vb(int i);
    void clear_vbs() { vbs_.clear(); }
    const std::vector<Vb>& vbs() const { return vbs_; }
    std::vector<Vb>& vbs() { return vbs_; }

    int get_type() const { return type_; }
    void set_type(int type) { type_ = type; }
    int32_t get_request_id() const { return request_id_; }
    void set_request_id(int32_t id) { request_id_ = id; }
    int get_error_status() const { return error_status_; }
    void set_error_status(int v) { error_status_ = v; }
    int get_error_index() const { return error_index_; }
    void set_error_index(int v) { error_index_ = v; }

    // Notifications: the notification OID (snmpTrapOID.0 of SNMPv2 traps and informs, the
    // RFC 3584 translation for SNMPv1 traps) and the sender's uptime in hundredths.
    bool get_notify_id(Oid& id) const { id = notify_id_; return notify_id_.len() > 0; }
    void set_notify_id(const Oid& id) { notify_id_ = id; }
    uint32_t get_notify_timestamp() const { return timestamp_; }
    void set_notify_timestamp(uint32_t t) { timestamp_ = t; }
    // SNMPv1 trap fields as received.
    const Oid& get_notify_enterprise() const { return enterprise_; }
    void set_notify_enterprise(const Oid& o) { enterprise_ = o; }
    const IpAddress& get_v1_agent_addr() const { return agent_addr_; }
    void set_v1_agent_addr(const IpAddress& a) { agent_addr_ = a; }
    int get_v1_generic() const { return generic_; }
    void set_v1_generic(int g) { generic_ = g; }
    int get_v1_specific() const { return specific_; }
    void set_v1_specific(int s) { specific_ = s; }

    // SNMPv3: security level, message id and the scoped PDU's context.
    int get_security_level() const { return security_level_; }
    void set_security_level(int level) { security_level_ = level; }
    int32_t get_message_id() const { return message_id_; }
    void set_message_id(int32_t id) { message_id_ = id; }
    bool get_context_engine_id(OctetStr& id) const { id = context_engine_id_; return true; }
    const OctetStr& context_engine_id() const { return context_engine_id_; }
    void set_context_engine_id(const OctetStr& id) { context_engine_id_ = id; }
    bool get_context_name(OctetStr& name) const { name = context_name_; return true; }
    const OctetStr& context_name() const { return context_name_; }
    void set_context_name(const OctetStr& name) { context_name_ = name; }

    // False when a binding is not valid.
    bool valid() const;

private:
    const Vb& out_of_range(int i) const;

    std::vector<Vb> vbs_;
    int type_ = SNMP_PDU_GET;
    int32_t request_id_ = 0;
    int error_status_ = 0;
    int error_index_ = 0;
    Oid notify_id_;
    uint32_t timestamp_ = 0;
    Oid enterprise_;
    IpAddress agent_addr_;
    int generic_ = 0;
    int specific_ = 0;
    int security_level_ = SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV;
    int32_t message_id_ = 0;
    OctetStr context_engine_id_;
    OctetStr context_name_;
};
