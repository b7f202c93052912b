// Activity log window opened and closed again and again with messages queued for it just
// before each close: what the process holds stays where it was. A program of its own, run
// with windows no window manager would wait for (sky_test_unmanaged).
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/common/ZmActivityLog.h"
#include "app/common/ZmProcess.h"
#include "app/zm/ZmCWndZm.h"
#include "source/zmobjdev.h"
#include "support/testsupport.h"
#include "util/CSettingsPath.h"
#include "util/uresource.h"
#include "views/zmactlog.h"
#include "views/zmplugin.h"

namespace {

// The parameters of a description file's InsertString.
std::string Parameters(const std::string& text)
{
    std::string list;
    for (const char* part : {"LogMask", "WA", "Image", "3", "String"}) {
        list += part;
        list.push_back(0);
    }
    list += text;
    list.push_back(0);
    list.push_back(0);
    return list;
}

TEST(ActivityLogLeak, RowsPostedBeforeTheCloseAreFreed)
{
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_COOL_CLASSES};
    InitCommonControlsEx(&icc);
    g_skyra.instance = GetModuleHandleA(nullptr);
    CSettingsPath::Initialize("views_actlogleak_test.ini", "Movaru", "SkyrameterViewsTest", true);
    xUtilSetResLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    xPluginInstall(PluginAppServices{});
    ActivityLogInstallKind();
    skytest::TempDir dir;
    std::string ini = dir.file("views.ini");
    std::strcpy(g_skyra.iniPath, ini.c_str());
    // no question on closing, and no log file
    WritePrivateProfileStringA(ACTIVITYLOG_SECTION, "dev1_SaveBeforeClose", "0", ini.c_str());
    StartOptions options = {};
    options.edition = START_EDITION_MAIN;
    options.mode = START_MODE_NORMAL;
    CWndZm* main = new CWndZm(GetModuleHandleA(nullptr), skytest::ExePath().c_str(), options);
    ActivityLogInitFolder(false, ini.c_str(), nullptr, dir.file("Log").c_str());
    ObjDevice device;
    std::strcpy(device.hostName, "dev1");
    ObjPlugin link;
    link.name = "ActivityLog";
    device.plugins = &link;
    device.ownerWindow = main->Hwnd();

    const std::string parameters = Parameters(std::string(250, 'r'));
    auto cycle = [&] {
        xPluginDevCommandRun(main->Hwnd(), &device, "ActivityLog", "OpenView", nullptr, nullptr, nullptr);
        HWND window = ActivityLogIsOpen(main->Hwnd(), &device);
        if (!window)
            return false;
        // shown in front, as without the setting
        if (!IsWindowVisible(window) || GetForegroundWindow() != window)
            return false;
        // messages that reach the window's queue only
        for (int i = 0; i < 100; ++i)
            xPluginDevCommandRun(main->Hwnd(), &device, "ActivityLog", "InsertString", parameters.c_str(), nullptr,
                                 nullptr);
        SendMessageA(window, WM_CLOSE, 0, 0);
        skytest::PumpMessages(1);
        return !IsWindow(window);
    };
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(cycle());
    const size_t before = skytest::HeapBytesInUse();
    ASSERT_GT(before, 0u);
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(cycle()) << i;
    const size_t after = skytest::HeapBytesInUse();
    // the rows of 200 closes take more than 5 MB when they stay
    EXPECT_LT(after, before + 1024 * 1024) << before << " -> " << after;

    DestroyWindow(main->Hwnd());
    ActivityLogClose();
    skytest::PumpMessages();
}

}  // namespace
