// Hotspot user view: the users of a device's Guestport hotspot. The firmware version is asked
// first: from 9.10 on the data counters are the table's 64-bit columns.
#pragma once
#include <cstddef>
#include <cstdint>

#include "views/zmtablewnd.h"

// One user (zeroed when made).
struct GuestportRow {
    int32_t image;
    char mac[16];             // as received: 12 hexadecimal digits for a 6-byte MAC
    char port[19];
    char address[16];
    char name[256];
    char provider[256];
    uint64_t txBytes;
    uint64_t rxBytes;
    uint32_t txPackets;
    uint32_t rxPackets;
    uint32_t duration;        // seconds
    int32_t state;
    char stateText[256];
    uint32_t timeExpiration;  // seconds
    uint32_t volumeExpiration;
    uint32_t idleTimeout;     // seconds
    uint32_t txBandwidth;
    uint32_t rxBandwidth;
    uint32_t vlan;
};

extern const TableKind kGuestportKind;

void GuestportInstall();
// Opens the device's view, or shows the open one when args.show is set; the open one is
// returned either way.
HWND xGuestportDevViewShow(const PluginOpenArgs& args);
void xGuestportDevViewClose(HWND mainWindow, ObjDevice* device);

// Whether a firmware version has the 64-bit data counters (9.10 or later; "" is old).
bool GuestportNewFirmware(const char* version);
// The table columns a walk asks for that firmware, in list order (17).
const uint32_t* GuestportWalkColumns(bool newFirmware);
bool GuestportSetDataCallback(void* row, uint32_t column, const char* text);
void GuestportCellText(const void* row, int column, char* text, size_t size);
int GuestportListSortFnc(const void* a, const void* b, int column);
