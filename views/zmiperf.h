// iPerf test result views of UDP and TCP: the rows of both kinds described field by field,
// their cells, order and file lines, and the views' entry points.
#pragma once
#include <cstddef>
#include <cstdint>

#include "views/zmtablewnd.h"

// Kind byte of the window record.
enum iPerfKind : uint8_t { IPERF_TCP = 0, IPERF_UDP = 1 };

// The fields both kinds begin with.
struct iPerfCommon {
    int32_t index;
    char localIp[40];
    char remoteIp[40];
    int32_t mode;
    uint32_t connections;
    uint64_t serverStart;    // seconds since 1900
    uint64_t serverEnd;
    uint32_t duration;
    uint64_t data;
    uint32_t bandwidth;
};

struct iPerfUDPRow {
    iPerfCommon common;
    uint32_t packets;
    uint32_t lost;
    uint32_t outOfOrder;
    uint32_t jitter;
    char error[32];
    uint64_t clientStart;
    uint64_t clientEnd;
    uint32_t clientDuration;
    uint64_t clientData;
    uint32_t clientBandwidth;
    uint32_t clientPackets;
    char clientError[32];
    uint32_t remoteDuration;
    uint64_t remoteData;
    uint32_t remoteBandwidth;
    uint32_t remotePackets;
    uint32_t remoteLost;
    uint32_t remoteOutOfOrder;
    uint32_t remoteJitter;
};

struct iPerfTCPRow {
    iPerfCommon common;
    char error[32];
    uint64_t clientStart;
    uint64_t clientEnd;
    uint32_t clientDuration;
    uint64_t clientData;
    uint32_t clientBandwidth;
    char clientError[32];
};

// How a field is read, shown, ordered and written.
enum iPerfFieldType : uint8_t {
    IPERF_INT,       // atoi, "%d", descending
    IPERF_MODE,      // atoi, the mode's text, descending by number
    IPERF_U32,       // strtoul, "%u", descending
    IPERF_U64,       // _strtoui64, full width, descending
    IPERF_TIME,      // 64-bit seconds since 1900 shown as date and time
    IPERF_TEXT,      // copied and cut, ascending
};

// One field of a row: its walk column number, list header and width (dialog units).
struct iPerfField {
    uint32_t walkColumn;
    unsigned header;
    int width;
    iPerfFieldType type;
    size_t offset;
    size_t size;             // of the text array
};

// A kind's fields in record order, which is also the order of the list columns, the walk
// columns and the fields of a file line.
struct iPerfLayout {
    const iPerfField* fields;
    int count;
    size_t rowSize;
    int minFileFields;       // a shorter file line is dropped
    const char* magic;       // first word of the kind's file
    const char* extension;
};
const iPerfLayout& iPerfLayoutOf(iPerfKind kind);

// Takes one walk value by its column number; false for a number the kind does not have.
bool iPerfRowSetValue(const iPerfLayout& layout, void* row, uint32_t walkColumn, const char* text);
// Text of list column (field) i.
void iPerfCellText(const iPerfLayout& layout, const void* row, int field, char* out, size_t size);
// Normal order of field i: numbers descending, texts ascending.
int iPerfCompare(const iPerfLayout& layout, const void* a, const void* b, int field);
// The text of a test mode: modes 1 to 9 have their own, others "Unknown".
void iPerfModeText(int32_t mode, char* out, size_t size);
// A file line of every field quoted and joined by ";", ending in "\n"; false when it did not
// fit.
bool iPerfRowFormat(const iPerfLayout& layout, const void* row, char* out, size_t size);
// Fills the zeroed row from the fields of a file line (each in quotes, changed in place).
void iPerfRowRead(const iPerfLayout& layout, void* row, char** fields, int count);

// ---- the windows ----------------------------------------------------------------------------

extern const TableKind kiPerfUDPKind;
extern const TableKind kiPerfTCPKind;

// Fills the dispatcher's record of both kinds.
void iPerfInstall();
HWND xiPerfDevViewShow(const PluginOpenArgs& args, iPerfKind kind);
// Closes the device's UDP window, then its TCP window, and deletes both kinds' window state.
void xiPerfDevViewClose(HWND mainWindow, ObjDevice* device);
