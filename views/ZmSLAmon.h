// SLA monitoring view: a device's SLA test results, their reset, and ".SLA" result files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "views/zmtablewnd.h"

// One monitoring entry (zeroed when made).
struct SLAmonRow {
    uint32_t timeStamp;       // seconds since 1900
    char name[32];
    char destination[48];
    uint32_t packetLoss;      // percent
    uint32_t rttMin;          // microseconds
    uint32_t rttMax;
    uint32_t rttAverage;
    uint32_t warning;         // reasons, bits 30 to 9
    uint32_t critical;
};

extern const TableKind kSLAmonKind;

void SLAmonInstall();
HWND xSLAmonDevViewShow(const PluginOpenArgs& args);
void xSLAmonDevViewClose(HWND mainWindow, ObjDevice* device);
BOOL SLAmonSupported(ObjDevice* device);

// The names of the set reasons joined by ", " into text (at least 1 character); "" for 0.
void SLAmonFlagsText(uint32_t mask, char* text, size_t size);
// Routines of the kind's description.
bool SLAmonSetDataCallback(void* row, uint32_t column, const char* text);
void SLAmonCellText(const void* row, int column, char* text, size_t size);
int SLAmonListSortFnc(const void* a, const void* b, int column);
bool SLAmonListSave(FILE* file, const void* row);
void SLAmonListRestore(void* row, char** fields, int count);
