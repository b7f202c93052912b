// What the in-process tests of the WLAN main window share: a settings folder of their own with
// the WLAN ini file in it, reading its keys, and the window made in a normal or temporary mode.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "app/common/ZmDevParams.h"
#include "app/common/ZmProcess.h"
#include "support/testsupport.h"
#include "util/CSettingsPath.h"
#include "wlan/window/ZmCWndZw.h"

namespace zwtest {

// The WLAN ini file in the settings folder named by product (made once per test program).
inline const std::string& IniPath(const char* iniName, const char* product)
{
    static std::string path;
    if (path.empty()) {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_COOL_CLASSES |
                                                     ICC_USEREX_CLASSES};
        InitCommonControlsEx(&icc);
        g_skyra.instance = GetModuleHandleA(nullptr);
        CSettingsPath::Initialize(iniName, "Movaru", product, true);
        path = CSettingsPath::GetFileWithPath("Skyrawave.ini", SETTINGS_LOCATION_ROAMING);
    }
    return path;
}

// The state files beside the ini file (the window tests of the folder share them).
inline void DeleteStateFiles(const std::string& iniPath)
{
    std::string folder = iniPath.substr(0, iniPath.find_last_of('\\') + 1);
    for (const char* name : {"WLANAP.xml", "WLANController.xml", "WLANRogueAPDetection.xml",
                             "WLANRogueClientDetection.xml", "WLANOwnBSSID.xml"})
        DeleteFileA((folder + name).c_str());
}

// The ini file and the state files beside it.
inline void DeleteSettings(const std::string& iniPath)
{
    DeleteFileA((iniPath.substr(0, iniPath.find_last_of('\\') + 1) + "Skyrawave.ini").c_str());
    DeleteStateFiles(iniPath);
}

inline std::string Ini(const std::string& ini, const char* key, const char* section)
{
    char value[512];
    GetPrivateProfileStringA(section, key, "<none>", value, sizeof value, ini.c_str());
    return value;
}

// A new WLAN main window (null when it was not made).
inline CWndZw* OpenWindow(bool temporary)
{
    StartOptions options = {};
    options.edition = START_EDITION_WLAN;
    options.mode = temporary ? START_MODE_TEMPORARY : START_MODE_NORMAL;
    CWndZw* window = new CWndZw(GetModuleHandleA(nullptr), skytest::ExePath().c_str(), options);
    if (window->Hwnd())
        return window;
    delete window;
    return nullptr;
}

}  // namespace zwtest
