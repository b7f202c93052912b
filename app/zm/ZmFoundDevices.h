// The device search's lists as both main windows use them: the known-device list handed to
// the search and the entries made from the devices the user picked.
#pragma once
#include <windows.h>

#include "app/zm/ZmAddEntry.h"
#include "util/ulist.h"

class CIPAddress;

// A new empty list of CDeviceBase records that deletes them; null when memory is short.
UTIL_LIST* xZmKnownListCreate();
// Appends a record of address kind 1 with the address; false when that failed.
bool xZmKnownListAppend(UTIL_LIST* list, const CIPAddress& address);

// One entry per found device with an IP address and a DEVICE text, in list order; an entry
// needs access data when the device asks for an SNMP password or runs firmware 9.20 or later.
// When any does, a beep and a warning box titled with captionId follow: string 2071 with the
// address of the only one (owner oneOwner), else 2072 (owner severalOwner). True when the
// list of entries is not empty.
bool xZmFoundDeviceEntries(HINSTANCE instance, HWND oneOwner, HWND severalOwner, UINT captionId, UTIL_LIST* devices,
                           CDeviceAddList* entries);
