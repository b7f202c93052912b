// Content-filter categories view: accesses per category and their share, from the device's
// current counters or last snapshot (the firmware chooses tables and category names), the
// reset, and ".CFC" files.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "views/zmtablewnd.h"

// One category (zeroed when made).
struct CFCatRow {
    uint32_t category;
    uint32_t accesses;
    uint32_t share;  // tenths of a percent of all accesses
};

extern const TableKind kCFCatKind;

void CFCatInstall();
// An open window of the device is raised (and its state stored) only with the show flag and
// returned either way; without a device a ".CFC" file chosen in the open dialog.
HWND xCFCatDevViewShow(const PluginOpenArgs& args);
void xCFCatDevViewClose(HWND mainWindow, ObjDevice* device);

// Whether a firmware version has the newer category tables.
bool CFCatNewerFirmware(const char* version);
// String id of a category's name in the table of the firmware; 0 for an id it lacks.
unsigned CFCatTextId(uint32_t category, bool newer);
// Shares of every row of the list in 64-bit arithmetic (0 without accesses) with their texts.
void CFCatShares(HWND listView);
// The share's text: tenths of a percent with one decimal in the user's number format.
void CFCatShareText(uint32_t share, char* text, size_t size);

bool CFCatSetColumn(void* row, uint32_t column, const char* text);
int CFCatCompare(const void* a, const void* b, int column, bool newer);

// One line of a ".CFC" file; false when the write failed.
bool CFCatFileWrite(FILE* file, const void* row);
void CFCatReadRow(void* row, char** fields, int count);
// True when the file's first field is the magic word of ".CFC" files exactly.
bool CFCatFileCheck(const char* path);
