// How a main window reaches the device finder: through a factory that the start-up sets
// (no finder without one).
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
    // The finder's window (made on the first call; startAtOnce 0 opens the settings first,
    // 1 searches at once); null when it cannot be made.
    virtual HWND CreateWnd(int startAtOnce) = 0;
    // The parameters given at construction, or null.
    virtual DeviceSearchParams* GetParams() = 0;
    // The search flags (SEARCH_FLAG_*) as the search ended.
    virtual uint32_t GetFlags() const = 0;
    // The devices (CDeviceBase) the user chose to add; owned by the finder.
    virtual UTIL_LIST* GetChosenDevices() = 0;
};

// A finder over params (which it owns from then on); null when it cannot be made.
typedef CSearchFinder* (*SearchFinderFactoryFn)(HINSTANCE instance, uint32_t flags, DeviceSearchParams* params);
void xSetSearchFinderFactory(SearchFinderFactoryFn factory);
// The factory's finder; null without a factory or when it made none.
CSearchFinder* xNewSearchFinder(HINSTANCE instance, uint32_t flags, DeviceSearchParams* params);
