// Targets of the SNMP library and the target collection.
#include "snmp/target.h"

#include <atomic>

// Keeps the process-wide timeout and retry defaults and implements the targets and their
// collection. A target copies the defaults when it is built, so a later change affects only
// targets created afterwards. The collection holds its own clones and deletes them itself. The
// initial timeout of 100 hundredths is one second.
static std::atomic<unsigned long> s_default_timeout{100};
static std::atomic<int> s_default_retries{1};

void SnmpTarget::set_default_timeout(unsigned long hundredths) { s_default_timeout = hundredths; }
void SnmpTarget::set_default_retries(int retries) { s_default_retries = retries; }
unsigned long SnmpTarget::get_default_timeout() { return s_default_timeout; }
int SnmpTarget::get_default_retries() { return s_default_retries; }

SnmpTarget::SnmpTarget(const UdpAddress& address, int version)
    : address_(address), timeout_(s_default_timeout), retries_(s_default_retries), version_(version)
{
}

CTarget::CTarget() : SnmpTarget(UdpAddress(), SNMP_VERSION_1), read_("public"), write_("public") {}

CTarget::CTarget(const UdpAddress& address, const OctetStr& read_community, const OctetStr& write_community)
    : SnmpTarget(address, SNMP_VERSION_1), read_(read_community), write_(write_community)
{
}

UTarget::UTarget() : SnmpTarget(UdpAddress(), SNMP_VERSION_3), security_model_(SNMP_SECURITY_MODEL_USM) {}

UTarget::UTarget(const UdpAddress& address, const OctetStr& security_name, int security_model)
    : SnmpTarget(address, SNMP_VERSION_3), security_name_(security_name), security_model_(security_model)
{
}

// Clones each target, so the two collections never delete the same object.
TargetCollection::TargetCollection(const TargetCollection& o)
{
    for (const SnmpTarget* t : o.items_)
        items_.push_back(t->clone());
}

TargetCollection& TargetCollection::operator=(const TargetCollection& o)
{
    if (this != &o) {
        // The copy is complete before the swap, so an exception while cloning leaves this
        // collection unchanged. The old targets are deleted with the temporary.
        TargetCollection copy(o);
        items_.swap(copy.items_);
    }
    return *this;
}

TargetCollection::~TargetCollection()
{
    clear();
}

TargetCollection& TargetCollection::operator+=(const SnmpTarget& target)
{
    // The caller keeps its own target.
    items_.push_back(target.clone());
    return *this;
}

void TargetCollection::clear()
{
    for (SnmpTarget* t : items_)
        delete t;
    items_.clear();
}
