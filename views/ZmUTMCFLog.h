// Content-filter log view: the device's log of blocked and flagged accesses, newest first,
// and its deletion on the device.
#pragma once
#include <cstddef>
#include <cstdint>

#include "views/zmtablewnd.h"

// One log entry (zeroed when made).
struct CFLogRow {
    uint32_t time;  // seconds since 1900, as the device gives them
    int32_t cause;
    char user[256];
    char category[256];
    char url[256];
};

extern const TableKind kCFLogKind;

void CFLogInstall();
// An open window of the device is shown and its state stored; null without a device.
HWND xCFLogDevViewShow(const PluginOpenArgs& args);
void xCFLogDevViewClose(HWND mainWindow, ObjDevice* device);

// String id of a cause's text.
unsigned CFLogCauseTextId(int32_t cause);
bool CFLogSetColumn(void* row, uint32_t column, const char* text);
void CFLogCellText(const void* row, int column, char* text, size_t size);
int CFLogListSortFnc(const void* a, const void* b, int column);
