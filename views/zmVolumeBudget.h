// Volume budget view: the archive of a device's used volume per peer and month, its
// deletion, and the dialog that activates an additional volume for a peer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "views/zmtablewnd.h"

// One peer of the archive (zeroed when made).
struct VolumeBudgetRow {
    int32_t image;            // state image, 0 for a state without one
    char peer[64];
    uint32_t month;           // 1 to 12
    uint32_t year;
    int32_t state;            // bits: 32 charge lock, 64 limit exceeded, 128 alert, 256 80% reached
    uint64_t volume[12];      // kByte of January to December
};

extern const TableKind kVolumeBudgetKind;

// The parameters of an action.
struct VolumeBudgetParams {
    bool add;                 // Type "Add"
    char peer[64];
    bool limit64;
};

void VolumeBudgetInstall();
HWND xVolumeBudgetDevViewShow(const PluginOpenArgs& args);
// Reads the action's name and value pairs (Peer and Limit64 expanded); stops after the pair
// that gave Peer or Limit64.
void VolumeBudgetParamsRead(const char* parameters, PluginExpandCallback expand, void* context,
                            VolumeBudgetParams* params);

// State bits of the device's state number: its low octet read as one BITS octet (first bit
// = bit 0), with the device's bit 8 as 256.
int32_t VolumeBudgetState(uint32_t number);
// Text resource and image of a state; false (0, 0) for a state without a text.
bool VolumeBudgetStateInfo(int32_t state, unsigned* textId, int32_t* image);

// The month headers of a current month and year: format numbers of the twelve months (two
// digits of the year) and the display order of the 14 list columns. Out-of-range months and
// years are traced and replaced.
void VolumeBudgetMonthLayout(uint32_t month, uint32_t year, int yearOfMonth[12], int order[14]);

// Routines of the kind's description.
bool VolumeBudgetSetDataCallback(void* row, uint32_t column, const char* text);
void VolumeBudgetCellText(const void* row, int column, char* text, size_t size);
int VolumeBudgetListSortFnc(const void* a, const void* b, int column);
