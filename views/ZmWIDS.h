// Wireless intrusion events view: the events a device's wireless intrusion detection logged,
// from the access point's table or the WLAN controller's one ("Type" of the action).
#pragma once
#include <cstddef>
#include <cstdint>

#include "views/zmtablewnd.h"

enum WIDSTableType : int {
    WIDS_TABLE_AP = 1,
    WIDS_TABLE_WLC = 2,
};

// One event (zeroed when made).
struct WIDSRow {
    int32_t eventType;
    uint32_t time;            // seconds since 1900
    uint32_t rate;
    uint32_t radio;           // 0, 1, 2 for the radios
    char lanMac[16];          // of the access point, as received: 12 digits for 6 bytes
    char apName[256];
};

extern const TableKind kWIDSKind;

void WIDSInstall();
// Opens the device's view of the table that "Type" names, or raises the open one (which
// keeps its table) when args.show is set; the open one is returned either way.
HWND xWIDSDevViewShow(const PluginOpenArgs& args);
void xWIDSDevViewClose(HWND mainWindow, ObjDevice* device);

// The table type of a parameter list: "EventTableAP" 1, "EventTableWLC" 2, else 1.
WIDSTableType WIDSTableTypeOf(const char* parameters);

bool WIDSSetDataCallbackAP(void* row, uint32_t column, const char* text);
bool WIDSSetDataCallbackWLC(void* row, uint32_t column, const char* text);
int WIDSListSortFncAP(const void* a, const void* b, int column);
int WIDSListSortFncWLC(const void* a, const void* b, int column);
