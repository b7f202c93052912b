// Settings of a device search: filled by the main window from its ini file, read and
// written back by the device finder.
#pragma once
#include <windows.h>
#include <cstdint>

#include "util/ulist.h"

class CWinHelp;

// Search flags (the separate flags word of a search).
enum : uint32_t {
    SEARCH_FLAG_SERIAL = 0x01,
    SEARCH_FLAG_LOCAL = 0x02,
    SEARCH_FLAG_REMOTE = 0x04,
    SEARCH_FLAG_NETWORK_LIST = 0x08,
    SEARCH_FLAG_WITH_WINDOW = 0x40,
    SEARCH_FLAG_RANGE = 0x80,
};

// Help modes.
enum : int32_t { SEARCH_HELP_FILE = 0, SEARCH_HELP_OBJECT = 1 };

struct DeviceSearchParams {
    int32_t family;                 // search kind, passed back with the found devices
    uint8_t serialRtsNoHandshake;   // 1: RTS without handshake
    uint8_t serialNoBreak;          // 1: no line break before the handshake
    uint8_t flushArpCache;          // 1: flush the ARP cache before IPv4 searches
    uint8_t convertSerialNumbers;   // 1: convert 12-digit serial numbers
    char* consoleBannerKeys;        // multi-string or null
    char* modelNames;               // multi-string, null for no filter
    int32_t leaveOutManagedAPs;     // not [Options] "SearchWTPs"
    int32_t timeoutLAN;             // seconds
    int32_t timeoutWAN;
    int32_t timeoutIP;
    int32_t helpMode;               // SEARCH_HELP_*
    CWinHelp* help;
    char helpFile[MAX_PATH];
    char* historyAddress;           // multi-strings, each may be null
    char* historyNetmask;
    char* historyRangeLast;
    char* historyRangeFirst;
    UTIL_LIST* knownDevices;        // CDeviceBase records with address kind and address
    HWND owner;
    int32_t settingsWidth;
    int32_t settingsHeight;
    int32_t progressWidth;
    int32_t progressHeight;
    int32_t frameWidth;
    int32_t frameHeight;
    int32_t borderWidth;
    int32_t borderHeight;
    int32_t borderWidth2;
    int32_t borderHeight2;
    char* networkList;              // "address;netmask;" pairs for SEARCH_FLAG_NETWORK_LIST, or null

    // Every field empty or 0.
    DeviceSearchParams();
    DeviceSearchParams(const DeviceSearchParams&) = delete;
    DeviceSearchParams& operator=(const DeviceSearchParams&) = delete;
    // The help object for the help link of the progress page (help mode 1).
    void SetHelp(CWinHelp* helpObject);
    // Frees the network-list text and the four histories.
    void FreeTexts();
};
