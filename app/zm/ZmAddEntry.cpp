// Devices to add: an entry per handed-over device list, its login data sorted into the
// read and write logins and the sets the device keeps.
#include "app/zm/ZmAddEntry.h"

#include <cstring>
#include <memory>

namespace {

// A read or write set as login text; false (nothing set) for a user without password
// and for the default community "public".
bool TakeLogin(const CLoginData* set, char* out, int32_t* adminLength)
{
    if (!set)
        return false;
    // Read and write sets pass through the same tests; on false neither the length nor, for these
    // early exits, the buffer is touched, so the values from Reset stay.
    if (set->user[0] && !set->password[0])
        return false;
    if (!set->user[0] && strcmp(set->password, "public") == 0)
        return false;
    int length = 0;
    if (!xDlgJoinAdminPassword(set->user, set->password, out, &length))
        return false;
    *adminLength = length;
    return true;
}

}  // namespace

CDeviceAddEntry::CDeviceAddEntry()
{
    Reset();
}

// Delegating to the default constructor puts all members into the Reset state before the
// assignment runs on them.
CDeviceAddEntry::CDeviceAddEntry(const CDeviceAddEntry& other) : CDeviceAddEntry()
{
    *this = other;
}

CDeviceAddEntry& CDeviceAddEntry::operator=(const CDeviceAddEntry& other)
{
    // Without this test, a self-assignment would have logins assigned from itself.
    if (&other == this)
        return *this;
    memcpy(address, other.address, sizeof(address));
    memcpy(readLogin, other.readLogin, sizeof(readLogin));
    memcpy(writeLogin, other.writeLogin, sizeof(writeLogin));
    readAdminLength = other.readAdminLength;
    writeAdminLength = other.writeAdminLength;
    protocolsKnown = other.protocolsKnown;
    protocolsEnabled = other.protocolsEnabled;
    memcpy(ports, other.ports, sizeof(ports));
    logins.Assign(other.logins);
    accessDataRequired = other.accessDataRequired;
    memcpy(firmware, other.firmware, sizeof(firmware));
    return *this;
}

void CDeviceAddEntry::Reset()
{
    address[0] = 0;
    readLogin[0] = 0;
    writeLogin[0] = 0;
    readAdminLength = 0;
    writeAdminLength = 0;
    // 127 sets the low seven bits of both masks; FromDeviceList hands these to the parser as
    // starting values.
    protocolsKnown = 127;
    protocolsEnabled = 127;
    memset(ports, 0, sizeof(ports));
    logins.Clear();
    accessDataRequired = 0;
    firmware[0] = 0;
}

bool CDeviceAddEntry::FromDeviceList(const char* items)
{
    Reset();
    DeviceParamAddress where;
    DeviceParamProtocols protocols = {protocolsKnown, protocolsEnabled};
    DeviceParamPorts portRecord = {};
    uint32_t timeout = 0;
    if (!ParseDeviceParamRecords(items, &where, &protocols, &portRecord, &timeout, &logins, nullptr, nullptr,
                                 nullptr) ||
        where.type != DEVPARAM_IP) {
        // The parser may have filled logins before it failed or found another address type, so a
        // second Reset clears the leftovers.
        Reset();
        return false;
    }
    where.Format(address);
    protocolsKnown = protocols.known;
    protocolsEnabled = protocols.enabled;
    memcpy(ports, portRecord.ports, sizeof(ports));

    // The set is owned here and freed on return; it goes back into logins only with a password.
    std::unique_ptr<CLoginData> v3(logins.SplitByUsage(LOGIN_USAGE_SNMPV3));
    if (v3 && v3->password[0]) {
        v3->usage = LOGIN_USAGE_SNMPV3;
        logins.Add(*v3);
    }
    std::unique_ptr<CLoginData> read(logins.SplitByUsage(LOGIN_USAGE_SNMP_READ));
    TakeLogin(read.get(), readLogin, &readAdminLength);
    std::unique_ptr<CLoginData> write(logins.SplitByUsage(LOGIN_USAGE_SNMP_WRITE));
    TakeLogin(write.get(), writeLogin, &writeAdminLength);
    // Usage 0 marks a set without an assigned use. With a password it is kept as the configuration
    // login.
    std::unique_ptr<CLoginData> plain(logins.SplitByUsage(0));
    if (plain && plain->password[0]) {
        plain->usage = LOGIN_USAGE_CONFIG;
        logins.Add(*plain);
    }
    return true;
}

bool ParseAddDeviceList(CDeviceAddList* list, const std::vector<const char*>* valueLists)
{
    list->clear();
    if (!valueLists)
        return false;
    // One entry serves all lists, since FromDeviceList resets it first and push_back copies it. Of
    // three lists with one unusable, two entries result and the answer is true.
    CDeviceAddEntry entry;
    for (const char* items : *valueLists) {
        if (entry.FromDeviceList(items))
            list->push_back(entry);
    }
    return !list->empty();
}
