// Syslog view: the syslog table a device keeps in its memory, and ".lsl" result files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "views/zmtablewnd.h"

// One syslog line (zeroed when made).
struct SyslogRow {
    char time[32];        // as the device formats it
    int32_t source;       // facility
    int32_t level;
    char message[256];
};

extern const TableKind kSyslogKind;

void SyslogInstall();
HWND xSyslogDevViewShow(const PluginOpenArgs& args);
void xSyslogDevViewClose(HWND mainWindow, ObjDevice* device);
BOOL SyslogSupported(ObjDevice* device);

// Routines of the kind's description.
bool SyslogSetDataCallback(void* row, uint32_t column, const char* text);
void SyslogCellText(const void* row, int column, char* text, size_t size);
int SyslogListSortFnc(const void* a, const void* b, int column);
int SyslogRowImage(const void* row);
bool SyslogListSave(FILE* file, const void* row);
void SyslogListRestore(void* row, char** fields, int count);
