// SMS view: a device's received and sent messages (one box at a time), deleting a box or
// the selected messages, and marking received messages as read or unread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "views/zmtablewnd.h"

enum SMSTable : int32_t {
    SMS_INBOX = 1,
    SMS_OUTBOX = 2,
    SMS_SEND = 3,
};

// One message (zeroed when made).
struct SMSRow {
    int32_t image;
    int32_t table;            // the box it was read from
    int32_t indexType;        // the row's index as the walk gave it: VAR_UINT32 or VAR_OCTETS
    uint32_t indexNumber;
    uint32_t indexLength;
    uint8_t indexBytes[256];  // encoded sub-identifiers
    char address[256];        // sender or recipient
    int32_t state;
    uint32_t time;            // seconds since 1900
    char message[256];        // UTF-8
};

extern const TableKind kSMSKind;

void SMSInstall();
HWND xSMSDevViewShow(const PluginOpenArgs& args);
// The table of the action's parameters ("Type"; the first pair counts; 1 when missing or unknown).
int SMSTableType(const char* parameters);
// Text resource and image of a box's state; false (0, 0) for a state without a text.
bool SMSStateInfo(int table, int32_t state, unsigned* textId, int32_t* image);

// Routines of the kind's description.
bool SMSSetDataCallback(void* row, uint32_t column, const char* text);
void SMSCellText(const void* row, int column, char* text, size_t size);
int SMSListSortFnc(const void* a, const void* b, int column);
