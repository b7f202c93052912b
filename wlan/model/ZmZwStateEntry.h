// One access point or controller as the WLAN state files and the older semicolon list keep it:
// the element or line read into a record, before the window adds the device.
#pragma once
#include <cstdint>
#include <string>

#include "source/zmsnmp.h"
#include "util/CIPAddress.h"

class CXMLNode;

// Radio number of an entry that stands for every radio of its device.
constexpr int32_t ZW_ALL_RADIOS = 3;

struct ZwDeviceEntry {
    CIPAddress address;
    uint16_t port = 161;
    std::string hostName;
    std::string module;
    std::string path;  // folder path as stored
    CSNMPUser access;
    int32_t radio = ZW_ALL_RADIOS;
};

// A text that starts with a blank counts as absent.
bool xZwIsBlank(const std::string& text);
// The port of a "Port" leaf or list field: absent, blank, 0 or above 65535 give 161.
uint16_t xZwPortOf(const std::string& text);
// The radio of an "Interface" leaf or list field: absent or blank give all radios, 0 to 2 are
// taken, anything else 0 (traced under function).
int32_t xZwRadioOf(const std::string& text, const char* function);

// A "Device" or "WLC" element into entry. False when it gives no device: "Missing IP address!"
// (traced under function) without an address, nothing traced for an address that does not
// parse. The path is the "Path" leaf as stored.
bool xZwReadDeviceElement(const CXMLNode* element, const char* function, ZwDeviceEntry* entry);
// A line of the semicolon list; false for a line without a usable address.
bool xZwReadListLine(const char* line, ZwDeviceEntry* entry);
