// Accounting view: the device's accounting table in the data-usage layout (firmware 10.80 or
// later) or the classic one, the table types, the reset, and ".ACC" files.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "views/zmtablewnd.h"

// One row per user and interface (zeroed when made); volumes in kByte.
struct AccDataUsageRow {
    char user[256];
    char interfaceName[256];
    int32_t interfaceType;
    char interfaceTypeText[256];
    uint64_t sessions;
    uint64_t volumes[6];  // received, transmitted: total, IPv4, IPv6
};

// One row per user and remote site of older firmware.
struct AccClassicRow {
    char station[16];
    char user[256];
    char remote[256];
    int32_t connectionType;
    uint32_t received;     // kByte
    uint32_t transmitted;  // kByte
    uint32_t onlineTime;   // seconds
    int32_t connections;
};

extern const TableKind kAccKind;

void AccInstall();
// An open window of the device is raised (and its state stored) only with the show flag and
// returned either way; without a device an accounting file chosen in the open dialog.
HWND xAccDevViewShow(const PluginOpenArgs& args);
void xAccDevViewClose(HWND mainWindow, ObjDevice* device);
BOOL AccRegisterClass(HINSTANCE instance);

// Whether a firmware version has the data-usage tables.
bool AccDataUsageFirmware(const char* version);
// The stored table type of the device; when none is stored (0) and defaultType is not 0,
// defaultType is stored and returned.
int AccTableTypeGet(int defaultType, ObjDevice* device);
// The classic volume text of kByte ("%s KB", "%s MB", "%s GB" in the user's number format).
void AccVolumeText(uint32_t kbytes, char* text, size_t size);

bool AccDataUsageSetColumn(void* row, uint32_t column, const char* text);
bool AccClassicSetColumn(void* row, uint32_t column, const char* text);
void AccDataUsageCellText(const void* row, int column, char* text, size_t size);
void AccClassicCellText(const void* row, int column, char* text, size_t size);
int AccListSortFnc(const void* a, const void* b, int column);
int AccListSortFncClassic(const void* a, const void* b, int column);

// Lines of ".ACC" files: one row; false when the write failed.
bool AccDataUsageWriteRow(FILE* file, const void* row);
bool AccClassicWriteRow(FILE* file, const void* row);
void AccDataUsageReadRow(void* row, char** fields, int count);
void AccClassicReadRow(void* row, char** fields, int count);
// True when the file's first field is the accounting file's magic word.
bool AccFileCheck(const char* path);
// The firmware field of an accounting file's header (cut to 9 characters); false when the
// file cannot be read or is no accounting file.
bool AccFileFirmware(const char* path, char* firmware, size_t size);
