// DHCP view: the addresses a device's DHCP server knows, read-only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "views/zmtablewnd.h"

// One address (zeroed when made).
struct DHCPRow {
    char address[16];
    char mac[16];             // as received: 12 hexadecimal digits for a 6-byte MAC
    uint32_t leaseMinutes;
    char hostName[256];
    uint32_t kinds;           // kinds of assignment (bit values 0x10, 0x4, 0x8, 0x20, 0x800, 0x80)
    char kindsText[256];
    char network[256];
    uint32_t assigned;        // seconds since 1900
};

extern const TableKind kDHCPKind;

void DHCPInstall();
HWND xDHCPDevViewShow(const PluginOpenArgs& args);
void xDHCPDevViewClose(HWND mainWindow, ObjDevice* device);

// The names of the kinds of assignment joined by ", " into text.
void DHCPKindsText(uint32_t kinds, char* text, size_t size);
bool DHCPSetDataCallback(void* row, uint32_t column, const char* text);
void DHCPCellText(const void* row, int column, char* text, size_t size);
int DHCPListSortFnc(const void* a, const void* b, int column);
