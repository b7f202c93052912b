// Parser of the sysinfo text that a device gives over TFTP or its console: one
// "KEY: value" per line. Portable: no Windows header; it sees only its outputs.
#pragma once
#include <cstddef>
#include <cstdint>

class CCompatibleIDs;
class CFeatures;

enum {
    SYSINFO_DEVICE_SIZE = 64,
    SYSINFO_VERSION_SIZE = 11,
    SYSINFO_SUFFIX_SIZE = 6,
    SYSINFO_DATE_SIZE = 12,
    SYSINFO_SERIAL_SIZE = 32,
    SYSINFO_MAC_SIZE = 14,
    SYSINFO_HWRELEASE_SIZE = 5,
    SYSINFO_TIME_SIZE = 16,
    SYSINFO_ID_SIZE = 33,
    SYSINFO_NETMASK_SIZE = 16,
    SYSINFO_FWSTATUS_HOLD_SIZE = 256,
    SYSINFO_LICENCE_HOLD_SIZE = 128,
    SYSINFO_PORT_COUNT = 7,
};

// Order of the ports output.
enum SysinfoPort { SYSINFO_PORT_TFTP, SYSINFO_PORT_HTTP, SYSINFO_PORT_HTTPS, SYSINFO_PORT_SSH,
                   SYSINFO_PORT_SNMP, SYSINFO_PORT_TELNET, SYSINFO_PORT_TELNET_SSL };

// Device flags.
enum SysinfoDeviceFlag : uint32_t {
    SYSINFO_FLAG_UNCONFIGURED = 0x1,
    SYSINFO_FLAG_FWSTATUS = 0x10,
    SYSINFO_FLAG_FWSTATUS_MAIN = 0x20,
    SYSINFO_FLAG_TIME = 0x100,
    SYSINFO_FLAG_TIME_SET = 0x200,
    SYSINFO_FLAG_FEATUREWORD = 0x400,
    SYSINFO_FLAG_HWMASK = 0x800,
    SYSINFO_FLAG_REGISTEREDWORD = 0x8000,
    SYSINFO_FLAG_FWSTATUS_THIRD = 0x40000,
    SYSINFO_FLAG_FWSTATUS_SECOND = 0x80000,
    SYSINFO_FLAG_WLC = 0x100000,
    SYSINFO_FLAG_MANAGED_AP = 0x400000,
    SYSINFO_FLAG_CC = 0x800000,
    SYSINFO_FLAG_INKPANE = 0x1000000,
};

enum { FIRMWARE_STATUS_ENTRIES = 16, FIRMWARE_STATUS_TEXT_SIZE = 128 };

struct FirmwareStatus {
    uint32_t first;
    uint32_t second;
    uint32_t third;
    uint32_t count;
    uint32_t thirdSuffix;
    uint32_t highest;
    uint32_t secondSuffix;
    uint32_t numbers[FIRMWARE_STATUS_ENTRIES];
    char names[FIRMWARE_STATUS_TEXT_SIZE];  // multi-string
    char texts[FIRMWARE_STATUS_TEXT_SIZE];  // multi-string
};

namespace CSysinfo {
struct CConfigSync {
    int32_t index;
    char identifier[17];
    char cluster[255];

    // "index;identifier;cluster" into this record; false (index kept) for a missing
    // index or an invalid identifier or cluster name.
    bool ScanLine(const char* value);
};
}  // namespace CSysinfo

// Per-key destinations of SysinfoScanLine; a null destination leaves its key
// unrecognised, except the six required keys and EXTENDED-NAME. Texts have the widths
// of the constants above.
struct SysinfoLineTargets {
    char* device;
    char* extendedName;
    char* versionNumber;
    char* versionSuffix;
    char* versionDate;
    bool convertSerial;
    char* serial;
    char* name;
    char* mac;
    char* wlanMac[3];
    char* hwRelease;
    char* time;
    char* firmwareStatusText;  // SYSINFO_FWSTATUS_HOLD_SIZE
    uint32_t* hwMask;
    uint32_t* registeredWord;
    CFeatures* features;       // parsed elements and feature word
    CCompatibleIDs* compatibleIDs;
    char* location;
    char* comment;
    char* productCode;
    uint32_t* countryCode;
    uint16_t* ports;           // SYSINFO_PORT_COUNT
    uint8_t* snmpPasswordRequired;
    char* inkpanePort;
    char* inkpaneApId;
    char* loaderVersion;
    char* deviceId;
    char* uuid;
    char* licenceName;         // SYSINFO_LICENCE_HOLD_SIZE
    uint32_t* licenceTime;
    char* ipNetmask;
    CSysinfo::CConfigSync* configSync;
};

enum SysinfoLineCode {
    SYSINFO_LINE_NONE = 0,
    SYSINFO_LINE_DEVICE = 1,
    SYSINFO_LINE_HWRELEASE = 2,
    SYSINFO_LINE_VERSION = 3,
    SYSINFO_LINE_SERIAL = 4,
    SYSINFO_LINE_NAME = 5,
    SYSINFO_LINE_MAC = 6,
    SYSINFO_LINE_ADDRESS = 7,
    SYSINFO_LINE_OTHER = 8,
};

// One line; flags and addressMark (may be null: address lines are then not recognised)
// collect the device flags and whether every address seen was empty.
int SysinfoScanLine(const char* line, const SysinfoLineTargets* targets, uint32_t* flags,
                    bool* addressMark);

// Splits a VERSION value into number (10 characters) and suffix (5).
void SysinfoSplitVersion(const char* value, char* number, char* suffix);
// A FIRMWARE-STATUS value into record; false for an empty value. Adds its flag bits.
bool SysinfoParseFirmwareStatus(FirmwareStatus* record, uint32_t* flags, const char* value);
// Model corrections of the HW-MASK and flags by the DEVICE text.
void SysinfoCheckModel(const char* device, uint32_t* hwMask, uint32_t* flags);

// Parses text (split in place). True when the six required keys were found; only then
// are the wanted (non-null) outputs written. Outputs in their order:
bool SysinfoParse(char* text, char* device, char* extendedName, char* versionNumber,
                  char* versionSuffix, char* versionDate, bool convertSerial, char* serial,
                  char* name, char* mac, char* wlan1Mac, char* wlan2Mac, char* wlan3Mac,
                  char* hwRelease, char* time, FirmwareStatus* firmwareStatus, uint32_t* flags,
                  uint32_t* hwMask, uint32_t* registeredWord, CFeatures* features,
                  CCompatibleIDs* compatibleIDs, char* location, char* comment, char* productCode,
                  uint32_t* countryCode, uint16_t* ports, uint8_t* snmpPasswordRequired,
                  char* inkpanePort, char* inkpaneApId, char* loaderVersion, char* deviceId,
                  char* uuid, char* licenceName, uint32_t* licenceTime, char* ipNetmask,
                  CSysinfo::CConfigSync* configSync);
