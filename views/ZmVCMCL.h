// Call log view: the calls a device's voice call manager logged, its reset, and ".CLT"
// result files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "views/zmtablewnd.h"

// One call (zeroed when made).
struct VCMCLRow {
    uint32_t reserved;           // 0 for rows of a device
    char sourceLine[32];
    char sourceDisplay[32];
    char sourceNumber[32];
    char sourceDomain[64];
    char dialedNumber[32];
    char dialedDomain[64];
    char destLine[32];
    char destDisplay[32];
    char destNumber[32];
    char destDomain[64];
    char cfMethod[20];
    uint32_t callTime;           // seconds since 1900
    uint32_t connectTime;
    uint32_t endTime;
    char codecToDest[16];
    char codecToSource[16];
    int32_t state;
    uint8_t fax;                 // 0 or 1
};

extern const TableKind kVCMCLKind;

void VCMCLInstall();
HWND xVCMCLDevViewShow(const PluginOpenArgs& args);
void xVCMCLDevViewClose(HWND mainWindow, ObjDevice* device);
BOOL VCMCLSupported(ObjDevice* device);

// Routines of the kind's description.
bool VCMCLSetDataCallback(void* row, uint32_t column, const char* text);
void VCMCLCellText(const void* row, int column, char* text, size_t size);
int VCMCLListSortFnc(const void* a, const void* b, int column);
int VCMCLRowImage(const void* row);
bool VCMCLListSave(FILE* file, const void* row);
void VCMCLListRestore(void* row, char** fields, int count);
