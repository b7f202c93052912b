// How a main window reaches the device finder: through a factory that the start-up sets;
// until one is set, a stand-in whose search ends at once with nothing found.
#pragma once
#include <windows.h>
#include <cstdint>

#include "util/ulist.h"

struct DeviceSearchParams;

// Posted to the search's owner when the search ends; lParam the finder, which the
// owner deletes.
#define WM_UTILCPP_DEVFIND_DONE (WM_APP + 500)
enum { DEVFIND_DONE_COMPLETE = 1, DEVFIND_DONE_ABORTED = 2 };

// A device search as the main windows see it.
class CSearchFinder {
public:
    virtual ~CSearchFinder() {}
    // Creates the finder's window and starts the search; false when it cannot.
    virtual bool CreateWnd() = 0;
    // The parameters given at construction, or null.
    virtual DeviceSearchParams* GetParams() = 0;
    // The search flags (SEARCH_FLAG_*) as the search ended.
    virtual uint32_t GetFlags() = 0;
    // The devices (CDeviceBase) the user chose to add; owned by the finder.
    virtual UTIL_LIST* GetChosenDevices() = 0;
};

// A finder over params (which it owns from then on); null when it cannot be made.
typedef CSearchFinder* (*SearchFinderFactoryFn)(HINSTANCE instance, uint32_t flags, DeviceSearchParams* params);
// null puts the stand-in back.
void xSetSearchFinderFactory(SearchFinderFactoryFn factory);
CSearchFinder* xNewSearchFinder(HINSTANCE instance, uint32_t flags, DeviceSearchParams* params);
