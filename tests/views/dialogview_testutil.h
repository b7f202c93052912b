// Process set-up of the tests of the dialog views (graph, ping): the program's instance and
// resources, a modeless registry, a trace file and one hidden main window of the main edition.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "app/common/ZmProcess.h"
#include "app/zm/ZmCWndZm.h"
#include "support/testsupport.h"
#include "util/CSettingsPath.h"
#include "util/umisc.h"
#include "util/utrace.h"

namespace dialogview {

// The trace file of the process; what it holds past *seen, which moves to its end.
inline const std::string& TracePath()
{
    static skytest::TempDir dir;
    static std::string path = dir.file("trace.txt");
    return path;
}

inline std::string TraceSince(size_t* seen)
{
    std::string all = skytest::ReadFile(TracePath());
    std::string fresh = all.size() > *seen ? all.substr(*seen) : "";
    *seen = all.size();
    return fresh;
}

// Once per test program; the main window to destroy at its end.
inline HWND StartProcess(const char* iniName)
{
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    g_skyra.instance = GetModuleHandleA(nullptr);
    CSettingsPath::Initialize(iniName, "Movaru", "SkyrameterViewsTest", true);
    g_skyra.modeless = xUtilModelessCreate();
    xUtilTraceInit(("/debug:\"" + TracePath() + "\"").c_str());
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    StartOptions options = {};
    options.edition = START_EDITION_MAIN;
    options.mode = START_MODE_NORMAL;
    return (new CWndZm(GetModuleHandleA(nullptr), exe, options))->Hwnd();
}

}  // namespace dialogview
