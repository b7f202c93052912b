// Devices to add, from the device lists another instance hands over ("/add") or from
// the device search.
#pragma once
#include <cstdint>
#include <vector>

#include "util/CmdLineParam.h"

#define ADDENTRY_FIRMWARE_SIZE 33

class CDeviceAddEntry {
public:
    CDeviceAddEntry();
    CDeviceAddEntry(const CDeviceAddEntry& other);
    CDeviceAddEntry& operator=(const CDeviceAddEntry& other);
    ~CDeviceAddEntry() = default;

    void Reset();
    // The entry from one "/add" value list (a multi-string); false, with the entry reset,
    // unless it names a device by IP address or host name.
    bool FromDeviceList(const char* items);

    char address[DEVPARAM_ADDRESS_SIZE];
    // "administrator:password" or a community; long enough for any valid login.
    char readLogin[LOGIN_JOINED_SIZE];
    char writeLogin[LOGIN_JOINED_SIZE];
    int32_t readAdminLength;
    int32_t writeAdminLength;
    uint16_t protocolsKnown;
    uint16_t protocolsEnabled;
    uint16_t ports[DEVPORT_COUNT];
    CListLoginData logins;
    uint8_t accessDataRequired;
    char firmware[ADDENTRY_FIRMWARE_SIZE];
};

typedef std::vector<CDeviceAddEntry> CDeviceAddList;

// Empties the list, then appends one entry per value list that names an IP device
// (valueLists may be null). True when the list is not empty afterwards.
bool ParseAddDeviceList(CDeviceAddList* list, const std::vector<const char*>* valueLists);
