// Targets of the SNMP library: where and how a request goes. A CTarget is an SNMPv1
// community target, a UTarget an SNMPv3 target of the user-based security model.
// Plain values; the session copies them for every outstanding request.
#pragma once
#include <vector>

#include "snmp/address.h"
#include "snmp/octetstr.h"
#include "snmp/oid.h"
#include "snmp/snmperrors.h"

// Models the destination of a request as a small class hierarchy plus two collections. The base
// holds what both kinds share, the address, time-out, retry count and version, while CTarget adds
// community strings and UTarget adds a security name, engine ID and security model. Code that has
// only an SnmpTarget reference asks get_type() which kind it is and copies it with clone(), which
// keeps the derived part. TargetCollection holds such copies through base pointers, so both kinds
// can sit in one list. The inline setters store values unchecked, and valid() judges the address
// alone.
class SnmpTarget {
public:
    enum target_type { type_base, type_ctarget, type_utarget };

    virtual ~SnmpTarget() = default;
    // The caller owns the new object and may delete it through the base pointer, because the
    // destructor is virtual.
    virtual SnmpTarget* clone() const = 0;
    virtual target_type get_type() const = 0;

    // Defaults that targets take when they are made (time-out in hundredths of a second).
    static void set_default_timeout(unsigned long hundredths);
    static void set_default_retries(int retries);
    static unsigned long get_default_timeout();
    static int get_default_retries();

    // Copies the address out even when it is invalid, so test the result before using it.
    bool get_address(UdpAddress& address) const { address = address_; return address_.valid(); }
    const UdpAddress& address() const { return address_; }
    void set_address(const UdpAddress& address) { address_ = address; }
    unsigned long get_timeout() const { return timeout_; }
    void set_timeout(unsigned long hundredths) { timeout_ = hundredths; }
    int get_retry() const { return retries_; }
    void set_retry(int retries) { retries_ = retries; }
    int get_version() const { return version_; }
    void set_version(int version) { version_ = version; }
    bool valid() const { return address_.valid(); }

protected:
    SnmpTarget(const UdpAddress& address, int version);
    UdpAddress address_;
    unsigned long timeout_;
    int retries_;
    int version_;
};

class CTarget : public SnmpTarget {
public:
    CTarget();
    // Without explicit communities both reading and writing use "public".
    CTarget(const UdpAddress& address, const OctetStr& read_community = "public",
            const OctetStr& write_community = "public");
    SnmpTarget* clone() const override { return new CTarget(*this); }
    target_type get_type() const override { return type_ctarget; }

    void get_readcommunity(OctetStr& c) const { c = read_; }
    const OctetStr& readcommunity() const { return read_; }
    void set_readcommunity(const OctetStr& c) { read_ = c; }
    void get_writecommunity(OctetStr& c) const { c = write_; }
    const OctetStr& writecommunity() const { return write_; }
    void set_writecommunity(const OctetStr& c) { write_ = c; }

private:
    OctetStr read_;
    OctetStr write_;
};

class UTarget : public SnmpTarget {
public:
    UTarget();
    UTarget(const UdpAddress& address, const OctetStr& security_name,
            int security_model = SNMP_SECURITY_MODEL_USM);
    SnmpTarget* clone() const override { return new UTarget(*this); }
    target_type get_type() const override { return type_utarget; }

    // An empty engine ID means "not known yet".
    void get_engine_id(OctetStr& id) const { id = engine_id_; }
    const OctetStr& engine_id() const { return engine_id_; }
    void set_engine_id(const OctetStr& id) { engine_id_ = id; }
    void get_security_name(OctetStr& name) const { name = security_name_; }
    const OctetStr& security_name() const { return security_name_; }
    void set_security_name(const OctetStr& name) { security_name_ = name; }
    int get_security_model() const { return security_model_; }
    void set_security_model(int model) { security_model_ = model; }

private:
    OctetStr security_name_;
    OctetStr engine_id_;
    int security_model_;
};

// Collections of OIDs and targets for notification registration.
class OidCollection {
public:
    int size() const { return (int)items_.size(); }
    // Appends without looking for duplicates, so an OID added twice counts twice in size().
    OidCollection& operator+=(const Oid& oid) { items_.push_back(oid); return *this; }
    // No range check: i must lie between 0 and size() - 1, and a negative i turns into a huge
    // index.
    const Oid& operator[](int i) const { return items_[(size_t)i]; }

private:
    std::vector<Oid> items_;
};

class TargetCollection {
public:
    TargetCollection() = default;
    TargetCollection(const TargetCollection& o);
    TargetCollection& operator=(const TargetCollection& o);
    ~TargetCollection();
    int size() const { return (int)items_.size(); }
    // Stores a copy of the target.
    TargetCollection& operator+=(const SnmpTarget& target);
    const SnmpTarget& operator[](int i) const { return *items_[(size_t)i]; }

private:
    void clear();
    // Pointers rather than values, because a vector cannot hold objects of the abstract base or
    // keep the fields of the derived classes. Copying is declared by hand since copied pointers
    // would make two collections share the same objects.
    std::vector<SnmpTarget*> items_;
};
