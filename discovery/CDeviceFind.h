// The device finder and its found-device record.
#pragma once
#include <cstdint>

#include "discovery/CCompatibleIDs.h"
#include "discovery/feature.h"
#include "discovery/mvsysinfo.h"
#include "util/CIPAddress.h"

// How a device was found.
enum DeviceAddressKind : uint32_t {
    DEVICE_ADDRESS_IP = 1,
    DEVICE_ADDRESS_PORT = 3,
};

// Status word of a found device.
enum DeviceStatus : uint32_t {
    DEVICE_STATUS_STOPPED = 0,
    DEVICE_STATUS_SYSINFO = 150,
    DEVICE_STATUS_PORT_NOT_OPENED = 156,
    DEVICE_STATUS_NO_ANSWER = 172,
    DEVICE_STATUS_LOGIN_REFUSED = 174,
    DEVICE_STATUS_PASSWORD_REFUSED = 175,
};

// The IP address (kind 1) or the serial port name (kind 3, at most 15 characters).
union DeviceAddress {
    DeviceAddress() : ip() {}
    CIPAddress ip;
    char portName[16];
};

// A device that answered a search, filled from its sysinfo text.
class CDeviceBase {
public:
    CDeviceBase();
    // Frees the lists and closes the event.
    virtual ~CDeviceBase();
    CDeviceBase(const CDeviceBase&) = delete;
    CDeviceBase& operator=(const CDeviceBase&) = delete;

    uint32_t addressKind;
    DeviceAddress address;
    uint32_t timeout;            // seconds
    char loginUser[64];
    char loginPassword[129];
    uint32_t status;             // DeviceStatus
    uint8_t complete;            // the whole sysinfo text was read and parsed
    uint32_t hwMask;
    uint32_t registeredWord;
    uint32_t countryCode;
    uint32_t licenceTime;
    char name[SYSINFO_DEVICE_SIZE];
    char device[SYSINFO_DEVICE_SIZE];
    char extendedName[SYSINFO_DEVICE_SIZE];
    char versionNumber[SYSINFO_VERSION_SIZE];
    char versionSuffix[SYSINFO_SUFFIX_SIZE];
    char versionDate[SYSINFO_DATE_SIZE];
    char serial[SYSINFO_SERIAL_SIZE];
    char mac[SYSINFO_MAC_SIZE];
    char wlanMac[3][SYSINFO_MAC_SIZE];
    char hwRelease[SYSINFO_HWRELEASE_SIZE];
    char time[SYSINFO_TIME_SIZE];
    char location[SYSINFO_DEVICE_SIZE];
    char comment[SYSINFO_DEVICE_SIZE];
    char productCode[SYSINFO_DEVICE_SIZE];
    char inkpanePort[SYSINFO_MAC_SIZE];
    char inkpaneApId[SYSINFO_MAC_SIZE];
    char loaderVersion[SYSINFO_VERSION_SIZE];
    char deviceId[SYSINFO_ID_SIZE];
    char uuid[SYSINFO_ID_SIZE];
    char licenceName[SYSINFO_DEVICE_SIZE];
    uint8_t snmpPasswordRequired;
    FirmwareStatus firmwareStatus;
    uint32_t deviceFlags;
    CFeatures features;
    uint16_t ports[SYSINFO_PORT_COUNT];  // SysinfoPort order
    CCompatibleIDs compatibleIDs;
    CSysinfo::CConfigSync configSync;
    HANDLE event;                // auto-reset
    volatile uint8_t abort;
    volatile uint8_t pending;
};

// Fills the record from a sysinfo text (split in place): every parsed output except the
// netmask. False, the record unchanged, when a required key is missing.
bool DeviceParseSysinfo(CDeviceBase* device, char* text, bool convertSerial);
