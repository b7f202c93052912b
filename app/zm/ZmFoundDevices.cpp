// The device search's lists of both main windows (see ZmFoundDevices.h).
#include "app/zm/ZmFoundDevices.h"

#include <cstdio>
#include <string>

#include "app/zm/ZmCWndZm_res.h"
#include "discovery/CDeviceFind.h"
#include "source/zmvalue.h"
#include "util/umisc.h"
#include "util/uresource.h"
#include "util/ustring.h"

namespace {

// Builds the two lists that surround a device search: addresses already known go in as records,
// and the devices picked from the results come out as add entries. Records made here belong to
// their list, whose destroy function deletes them as CDeviceBase. Building the entries only reads
// the records, and the user sees at most one warning, after the whole list has been walked.
void DeleteFoundDevice(void* device)
{
    delete static_cast<CDeviceBase*>(device);
}

}  // namespace

UTIL_LIST* xZmKnownListCreate()
{
    UTIL_LIST* list = xUtilListCreate();
    if (list)
        xUtilListSetDestroyFn(list, DeleteFoundDevice);
    return list;
}

bool xZmKnownListAppend(UTIL_LIST* list, const CIPAddress& address)
{
    auto* found = new CDeviceBase;
    found->addressKind = DEVICE_ADDRESS_IP;
    found->address.ip = address;
    if (xUtilListAppend(list, found))
        return true;
    // A failed append leaves the record with this function, so it is freed here; after a
    // successful one the list's destroy function frees it.
    delete found;
    return false;
}

bool xZmFoundDeviceEntries(HINSTANCE instance, HWND oneOwner, HWND severalOwner, UINT captionId, UTIL_LIST* devices,
                           CDeviceAddList* entries)
{
    entries->clear();
    std::string first;
    int needing = 0;
    uint32_t count = devices ? xUtilListCount(devices) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const CDeviceBase* d = static_cast<const CDeviceBase*>(xUtilListGetAt(devices, i));
        if (!d || d->addressKind != DEVICE_ADDRESS_IP || !d->device[0])
            continue;
        CDeviceAddEntry e;
        if (!d->address.ip.ToString(e.address, 0, false))
            continue;
        for (int p = 0; p < DEVPORT_COUNT; ++p)
            e.ports[p] = d->ports[p];
        xUtilStrCpySafe(e.firmware, sizeof e.firmware, d->versionNumber);
        // The comparison reads the copy in the entry, so the firmware text has to be copied before
        // this line.
        e.accessDataRequired = d->snmpPasswordRequired || xVersionCompare(e.firmware, "9.20") >= 0;
        // Only the first address is kept, because only the text for a single device names one;
        // with three such devices needing ends at 3 and the address goes unused.
        if (e.accessDataRequired && ++needing == 1)
            first = e.address;
        entries->push_back(e);
    }
    if (needing) {
        MessageBeep(MB_ICONWARNING);
        char text[768];
        if (needing > 1) {
            xUtilLoadString(instance, IDS_ACCESS_DATA_SEVERAL, text, sizeof text);
        } else {
            char format[512];
            xUtilLoadString(instance, IDS_ACCESS_DATA_ONE, format, sizeof format);
            snprintf(text, sizeof text, format, first.c_str());
        }
        xUtilMessageBox(needing > 1 ? severalOwner : oneOwner, text, MAKEINTRESOURCEA(captionId), MB_OK, IDI_WARNING);
    }
    return !entries->empty();
}
