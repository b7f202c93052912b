// Bluetooth scan view: the stations a device's Bluetooth radio has seen, read-only.
#pragma once
#include <cstdint>

#include "views/zmtablewnd.h"

// One scanned station (zeroed when made).
struct BTScanRow {
    char address[18];
    int32_t addressType;      // 0 public, 1 random
    char addressTypeText[32];
    uint32_t rssi;            // shown as its low 16 bits, signed
    uint32_t lastSeen;        // seconds since 1900
    char manufacturer[32];
    char localName[32];
    int32_t nameType;         // 1 shortened, 2 complete
    char nameTypeText[32];
    uint8_t iBeacon;
    char uuid[39];
    uint32_t major;
    uint32_t minor;
    int32_t measuredPower;
};

extern const TableKind kBTScanKind;

// Fills the dispatcher's record of the kind.
void BTScanInstall();
HWND xBTScanDevViewShow(const PluginOpenArgs& args);
void xBTScanDevViewClose(HWND mainWindow, ObjDevice* device);
// Routines of the kind's description (the row's column, a cell, the order of two rows).
bool BTScanSetDataCallback(void* row, uint32_t column, const char* text);
void BTScanCellText(const void* row, int column, char* text, size_t size);
int BTScanListSortFnc(const void* a, const void* b, int column);
