// Stand-in of the device views' services: every call is recorded; no view exists.
#include "views/zmplugin.h"

#include <mutex>

namespace {

struct StandIn {
    std::mutex lock;
    std::vector<std::string> calls;
    bool closeAnswer = true;
    bool shown = false;
};

StandIn& State()
{
    static StandIn state;
    return state;
}

void Record(const char* call)
{
    std::lock_guard<std::mutex> hold(State().lock);
    State().calls.push_back(call);
}

}  // namespace

int xPluginClassesRegister(HINSTANCE)
{
    Record("xPluginClassesRegister");
    return 1;
}

void xPluginClassesUnregister()
{
    Record("xPluginClassesUnregister");
}

void xPluginRestoreOpenViews(HWND, ObjDevice*)
{
    Record("xPluginRestoreOpenViews");
}

bool xPluginWindowsCloseAll(HWND)
{
    Record("xPluginWindowsCloseAll");
    std::lock_guard<std::mutex> hold(State().lock);
    return State().closeAnswer;
}

int xPluginWindowsHideAll(HWND)
{
    Record("xPluginWindowsHideAll");
    std::lock_guard<std::mutex> hold(State().lock);
    State().shown = false;
    return 0;
}

void xPluginWindowsShowAll(HWND)
{
    Record("xPluginWindowsShowAll");
    std::lock_guard<std::mutex> hold(State().lock);
    State().shown = true;
}

void xPluginDialogDestroy(HWND, const char*, void*)
{
    Record("xPluginDialogDestroy");
}

void xPluginDataFreeAll(ObjDevice*)
{
    Record("xPluginDataFreeAll");
}

void xPluginDevWindowsClose(HWND, ObjDevice*)
{
    Record("xPluginDevWindowsClose");
}

bool xPluginWindowRegister(HWND, int, void*)
{
    Record("xPluginWindowRegister");
    return true;
}

bool xPluginWindowUnregister(HWND)
{
    Record("xPluginWindowUnregister");
    return false;
}

bool xPluginViewsShown()
{
    std::lock_guard<std::mutex> hold(State().lock);
    return State().shown;
}

std::vector<std::string> xPluginStandInTakeCalls()
{
    std::lock_guard<std::mutex> hold(State().lock);
    std::vector<std::string> calls;
    calls.swap(State().calls);
    return calls;
}

void xPluginStandInSetCloseAnswer(bool agree)
{
    std::lock_guard<std::mutex> hold(State().lock);
    State().closeAnswer = agree;
}
