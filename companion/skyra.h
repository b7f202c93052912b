// Exports of the companion DLL "skyra.dll" that the program calls, looked up by name
// at run time: the histogram control (graph and antenna alignment windows).
#pragma once
#include <windows.h>

// Selection over the plot: flag 1 while the stretch changes, 0 at the release; positions
// count samples within the visible stretch, from its left edge.
typedef void (*HistogramSelectionCallback)(HWND dialog, int first, int last, int flag);

typedef void* (*HistogramCreateFn)(const RECT* rect, HWND parent);
typedef void (*HistogramDestroyFn)(void* histogram);
typedef double (*HistogramInitFn)(void* histogram, const char* xText, const char* yText);
typedef void (*HistogramSetYRangeFn)(void* histogram, double minimum, double maximum, int fractional);
typedef double (*HistogramAppendFn)(void* histogram, double value, int series);
typedef void (*HistogramSetPreviousPointFn)(void* histogram, double value, int series);
typedef void (*HistogramResetFn)(void* histogram);
typedef int (*HistogramGetXRangeFn)(void* histogram);
typedef void (*HistogramSetXMinMaxStringFn)(void* histogram, const char* oldest, const char* newest);
typedef void (*HistogramSetShiftIndexFn)(void* histogram, int shift);
typedef void (*HistogramSetCbSelectionFn)(void* histogram, HistogramSelectionCallback callback);

// Colours of the two series, for legends beside the control.
#define SKYRA_HISTOGRAM_COLOUR_0 RGB(0, 80, 200)
#define SKYRA_HISTOGRAM_COLOUR_1 RGB(200, 40, 40)

// When this environment variable names a file at HistogramCreate, every call of that
// histogram appends one line to it: the export's name, the handle and the arguments.
#define SKYRA_CALL_LOG_VARIABLE "SKYRA_CALL_LOG"

struct SkyraHistogramApi {
    HistogramCreateFn create;
    HistogramDestroyFn destroy;
    HistogramInitFn init;
    HistogramSetYRangeFn setYRange;
    HistogramAppendFn append;
    HistogramSetPreviousPointFn setPreviousPoint;
    HistogramResetFn reset;
    HistogramGetXRangeFn getXRange;
    HistogramSetXMinMaxStringFn setXMinMaxString;
    HistogramSetShiftIndexFn setShiftIndex;
    HistogramSetCbSelectionFn setCbSelection;
};

// Fills api from the module (null pointers for missing exports); true when all eleven exist.
inline bool SkyraHistogramApiGet(HMODULE module, SkyraHistogramApi* api)
{
    auto get = [module](const char* name) {
        return module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
    };
    api->create = reinterpret_cast<HistogramCreateFn>(get("HistogramCreate"));
    api->destroy = reinterpret_cast<HistogramDestroyFn>(get("HistogramDestroy"));
    api->init = reinterpret_cast<HistogramInitFn>(get("HistogramInit"));
    api->setYRange = reinterpret_cast<HistogramSetYRangeFn>(get("HistogramSetYRange"));
    api->append = reinterpret_cast<HistogramAppendFn>(get("HistogramAppend"));
    api->setPreviousPoint = reinterpret_cast<HistogramSetPreviousPointFn>(get("HistogramSetPreviousPoint"));
    api->reset = reinterpret_cast<HistogramResetFn>(get("HistogramReset"));
    api->getXRange = reinterpret_cast<HistogramGetXRangeFn>(get("HistogramGetXRange"));
    api->setXMinMaxString = reinterpret_cast<HistogramSetXMinMaxStringFn>(get("HistogramSetXMinMaxString"));
    api->setShiftIndex = reinterpret_cast<HistogramSetShiftIndexFn>(get("HistogramSetShiftIndex"));
    api->setCbSelection = reinterpret_cast<HistogramSetCbSelectionFn>(get("HistogramSetCbSelection"));
    return api->create && api->destroy && api->init && api->setYRange && api->append && api->setPreviousPoint &&
           api->reset && api->getXRange && api->setXMinMaxString && api->setShiftIndex && api->setCbSelection;
}
