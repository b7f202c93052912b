// Device-search settings record (see DeviceSearchParams.h).
#include "app/common/DeviceSearchParams.h"

#include <cstring>
#include <initializer_list>

// Starts a search-settings record with all fields zero, then lets callers set a help object and
// release the record's address texts.
DeviceSearchParams::DeviceSearchParams()
{
    memset(static_cast<void*>(this), 0, sizeof *this);
}

void DeviceSearchParams::SetHelp(CWinHelp* helpObject)
{
    helpMode = SEARCH_HELP_OBJECT;
    help = helpObject;
}

void DeviceSearchParams::FreeTexts()
{
    // Nulling each pointer after the free keeps a later call from freeing it twice.
    for (char** text : {&networkList, &historyAddress, &historyNetmask, &historyRangeLast, &historyRangeFirst}) {
        xUtilFree(*text);
        *text = nullptr;
    }
}
