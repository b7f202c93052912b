// VPN connections view: the firmware switches, the columns they bring, the rows and their
// cells, and the view's entry points.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "views/zmtablewnd.h"

// Firmware switches, each set when the device's firmware is at least that version.
struct VpnFirmware {
    BYTE from320;
    BYTE from330;
    BYTE from520;
    BYTE from500;
    BYTE from800;
};

// The list's columns in their order when all are present.
enum VpnColumn : int {
    VPN_COL_NAME,
    VPN_COL_STATE,
    VPN_COL_LAST_ERROR,
    VPN_COL_SHORT_HOLD,
    VPN_COL_CONNECTION,
    VPN_COL_GATEWAY,
    VPN_COL_NAT,
    VPN_COL_ENCRYPTION,
    VPN_COL_HASH,
    VPN_COL_HMAC,
    VPN_COL_COMPRESSION,
    VPN_COL_SSL,
    VPN_COL_COUNT
};

constexpr int VPN_WALK_COLUMNS_MAX = 16;

struct VpnRow {
    char name[64];
    char connection[25];
    char gateway[27];
    int32_t nat;
    char encryption[64];
    int32_t encryptionBits;
    char hash[64];
    int32_t hashBits;
    char hmac[64];
    int32_t hmacBits;
    char compression[64];
    int32_t state;
    int32_t state2;          // only for the icon
    int32_t lastError;
    int32_t shortHold;       // seconds
    int32_t ssl;
};

// The switches of a firmware version text; an empty text sets none.
void VpnFirmwareFlags(const char* version, VpnFirmware* firmware);
// Column numbers of the walk (at most VPN_WALK_COLUMNS_MAX); their count.
int VpnWalkColumns(const VpnFirmware& firmware, uint32_t* columns);
// The list's columns that the firmware has, in order; their count.
int VpnListColumns(const VpnFirmware& firmware, VpnColumn* columns);
// Position of the table in the link's uses entries.
int VpnTableEntry(const VpnFirmware& firmware);

// Takes one walk value by its column number.
void VpnRowSetValue(VpnRow* row, uint32_t column, const char* text);
// String id of a state, NAT or last-error code; 0 for none.
unsigned VpnStateTextId(int32_t state);
unsigned VpnNatTextId(int32_t nat);
unsigned VpnLastErrorTextId(int32_t code);
// Index of the row's image in the shared small image list.
int VpnRowIcon(const VpnRow& row);
void VpnCellText(const VpnRow& row, VpnColumn column, char* out, size_t size);
// Ascending order of the column; 0 for the SSL column.
int VpnCompare(const VpnRow& a, const VpnRow& b, VpnColumn column);

// ---- the window -----------------------------------------------------------------------------

extern const TableKind kVpnKind;

// Fills the dispatcher's record of the kind.
void VpnInstall();
// An open window of the device is raised only while the show flag is set; a new one stays
// hidden until the firmware has answered. Null without a device.
HWND xVpnDevViewShow(const PluginOpenArgs& args);
void xVpnDevViewClose(HWND mainWindow, ObjDevice* device);
// Posts the refresh command to the device's window; false when it has none.
bool xVpnDevViewRefresh(HWND mainWindow, ObjDevice* device);
