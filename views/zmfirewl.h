// Firewall event log views of IPv4 and IPv6: the rows and their cells, shared by both
// twins, and the twins' entry points.
#pragma once
#include <cstddef>
#include <cstdint>

#include "views/zmtablewnd.h"

// Keywords of the assigned Internet protocol numbers 0 to 133; null where none exists.
extern const char* const IPProtocolNames[134];

// The walk's columns: index, system time, source and destination address, protocol, source
// and destination port, filter rule, limit flags, limit value, action flags.
constexpr int FW_WALK_COLUMNS = 11;
// The list's columns.
enum FwColumn : int {
    FW_COL_INDEX,
    FW_COL_TIME,
    FW_COL_SOURCE,
    FW_COL_DESTINATION,
    FW_COL_PROTOCOL,
    FW_COL_SOURCE_PORT,
    FW_COL_DESTINATION_PORT,
    FW_COL_RULE,
    FW_COL_LIMIT,
    FW_COL_ACTION,
    FW_COL_COUNT
};

// Action bits that a row keeps: 0, 8 to 12, 14, 17 and 29 to 31.
constexpr uint32_t FW_ACTION_MASK = 0xE0025F01u;

// What both twins' rows hold besides the addresses.
struct FwEvent {
    uint32_t index;
    char systemTime[64];     // milliseconds since 1900 in decimal
    uint32_t protocol;
    uint32_t sourcePort;
    uint32_t destinationPort;
    char filterRule[36];
    uint8_t limitFlags;
    uint32_t limitValue;
    uint32_t actionFlags;
};

// IPv4 row: addresses in network order.
struct FwRow {
    FwEvent event;
    uint32_t source;
    uint32_t destination;
};

struct FWIPv6Row {
    FwEvent event;
    char source[40];
    char destination[40];
};

// Takes one walk value by its column number (1 to 11); false for any other number.
bool FwRowSetValue(FwRow* row, int column, const char* text);
bool FWIPv6RowSetValue(FWIPv6Row* row, int column, const char* text);

// "%d (keyword)", or the number alone above 133 or without keyword.
void FwProtocolText(char* out, size_t size, uint32_t protocol);
// "Immediately" for 0, else the value, unit, rate and direction of the flags.
void FwLimitText(char* out, size_t size, uint8_t flags, uint32_t value);
// Appends "; " and the text when it leaves room in a buffer of size, else "; ..." when six
// characters are left; false when the text was not appended, and the caller appends no more.
bool FwAppendText(char* text, size_t size, const char* add);
// The outcome of the action bits followed by what was done besides.
void FwActionText(char* out, size_t size, uint32_t action);
// Index of the row's image in the shared small image list.
int FwRowIcon(uint32_t action);
// Text of a list column of either twin (the address columns of a row of its own twin).
void FwCellText(const FwRow& row, int column, char* out, size_t size);
void FWIPv6CellText(const FWIPv6Row& row, int column, char* out, size_t size);
// Ascending order of the column; 0 for the action column.
int FwCompare(const FwRow& a, const FwRow& b, int column);
int FWIPv6Compare(const FWIPv6Row& a, const FWIPv6Row& b, int column);

// ---- the twins' windows -------------------------------------------------------------------

extern const uint32_t FwWalkColumns[FW_WALK_COLUMNS];
extern const TableColumn FwColumns[FW_COL_COUNT];
extern const TableKind kFwKind;
extern const TableKind kFWIPv6Kind;

// Fill the dispatcher's records of the twins.
void FwInstall();
void FWIPv6Install();
HWND xFwDevViewShow(const PluginOpenArgs& args);
HWND xFWIPv6DevViewShow(const PluginOpenArgs& args);
void xFwDevViewClose(HWND mainWindow, ObjDevice* device);
void xFWIPv6DevViewClose(HWND mainWindow, ObjDevice* device);
// Posts the refresh command to the device's window; false when it has none.
bool xFwDevViewRefresh(HWND mainWindow, ObjDevice* device);
bool xFWIPv6DevViewRefresh(HWND mainWindow, ObjDevice* device);
