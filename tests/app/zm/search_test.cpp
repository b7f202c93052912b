// The search from a main window of the main edition with the real finder: its window opens
// over the main window, and what the user chose comes back with the settings written to the
// ini file (or left alone when the search was cancelled). The remote network searched is
// 127.0.0.0/24, so nothing leaves the machine.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <new>
#include <string>

#include "app/common/DeviceSearchParams.h"
#include "app/common/ZmFinder.h"
#include "app/zm/ZmCWndZm.h"
#include "discovery/CDeviceFind.h"
#include "discovery/DeviceFind_res.h"
#include "support/dialog_driver.h"
#include "support/testsupport.h"
#include "util/CSettingsPath.h"

namespace {

// Runs the search twice, first accepted with IDOK and then cancelled, each time from a fresh main
// window with its own ini file. The registered factory makes SearchStart build a real CDeviceFind,
// whose window the test finds by class and drives through its settings page and its progress page.
// The outcome returns through the AddFoundDevices override; its count and m_searchRunning together
// tell the test when the ini file can be compared.
class TestWindow : public CWndZm {
public:
    TestWindow(const std::string& ini)
        : CWndZm(GetModuleHandleA(nullptr), Exe(), {START_EDITION_MAIN, START_MODE_TEMPORARY, 0, 0, 1033, 0, 0, 0, nullptr})
    {
        // The base constructor has already run here, so only settings read or written after
        // construction use this file.
        snprintf(m_iniPath, sizeof m_iniPath, "%s", ini.c_str());
    }
    static const char* Exe()
    {
        static const std::string exe = skytest::ExePath();
        return exe.c_str();
    }
    // -1 means no list has arrived yet; 0 is a real result, an empty list. The wait in the test
    // relies on that difference.
    int found = -1;

protected:
    void AddFoundDevices(int family, UTIL_LIST* devices) override
    {
        found = devices ? static_cast<int>(xUtilListCount(devices)) : -1;
        CWndZm::AddFoundDevices(family, devices);
    }
};

class SettingsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { CSettingsPath::Initialize("", "Movaru", "Skyrameter", true); }
    void TearDown() override { CSettingsPath::Exit(); }
};
// Registered during static initialization, before the tests run; googletest owns the object and
// deletes it.
const auto* g_settings = ::testing::AddGlobalTestEnvironment(new SettingsEnvironment);

CDeviceBase* NewDevice()
{
    return new (std::nothrow) CDeviceBase;
}

void ReleaseDevice(CDeviceBase* d)
{
    delete d;
}

CSearchFinder* NewFinder(HINSTANCE instance, uint32_t flags, DeviceSearchParams* params)
{
    return new (std::nothrow) CDeviceFind(instance, flags, params, NewDevice, ReleaseDevice);
}

bool WaitFor(const std::function<bool()>& done, DWORD milliseconds)
{
    // The unsigned difference survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 gives 32
    // ms.
    DWORD start = GetTickCount();
    for (;;) {
        skytest::PumpMessages(1);
        if (done())
            return true;
        if (GetTickCount() - start > milliseconds)
            return false;
        Sleep(5);
    }
}

// The page of the finder's window that holds the control.
HWND Page(HWND frame, int control)
{
    // GetDlgItem looks only at direct children, so the frame itself cannot be asked; each of its
    // pages is tried in turn.
    for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetDlgItem(child, control))
            return child;
    return nullptr;
}

std::string Ini(const std::string& ini, const char* key)
{
    char text[256];
    GetPrivateProfileStringA("Options", key, "<none>", text, sizeof text, ini.c_str());
    return text;
}

}  // namespace

TEST(MainWindowSearch, ChosenDevicesComeBackWithTheSettingsOrNothingOnCancel)
{
    xSetSearchFinderFactory(NewFinder);
    for (bool add : {true, false}) {
        SCOPED_TRACE(add ? "add" : "cancel");
        skytest::TempDir dir;
        std::string ini = dir.file("s.ini");
        // The second field stands for the local search and the third for the remote one. The two
        // clicks below turn local off and remote on, so 0;1;0;0 becomes 0;0;1;0 if accepted.
        WritePrivateProfileStringA("Options", "SearchFlags", "0;1;0;0", ini.c_str());
        WritePrivateProfileStringA("Options", "SearchAddressMRU", "127.0.0.0;", ini.c_str());
        WritePrivateProfileStringA("Options", "SearchNetmaskMRU", "255.255.255.0;", ini.c_str());
        WritePrivateProfileStringA("Options", "SearchTimeoutUserWAN", "1", ini.c_str());
        TestWindow* w = new TestWindow(ini);
        ASSERT_TRUE(w->SearchStart(0));
        HWND frame = FindWindowA("MvDeviceFindWC", nullptr);
        ASSERT_TRUE(frame);
        EXPECT_EQ(w->Hwnd(), GetWindow(frame, GW_OWNER));
        HWND settings = Page(frame, IDC_DF_LOCAL), progress = Page(frame, IDC_DFP_SEARCH_ANEW);
        ASSERT_TRUE(settings && progress);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(settings, IDC_DF_SERIAL))) << "the main window hides the serial box";

        skytest::Click(settings, IDC_DF_LOCAL);
        skytest::Click(settings, IDC_DF_REMOTE);
        EXPECT_EQ("127.0.0.0", skytest::Text(settings, IDC_DF_REMOTE_ADDRESS));
        EXPECT_EQ("255.255.255.0", skytest::Text(settings, IDC_DF_REMOTE_NETMASK));
        skytest::Click(settings, IDOK);
        char complete[128];
        // The heading is compared with the loaded resource text, so the wait does not depend on
        // its wording.
        LoadStringA(GetModuleHandleA(nullptr), IDS_DEVFIND_COMPLETE, complete, sizeof complete);
        ASSERT_TRUE(WaitFor([&] { return skytest::Text(progress, IDC_DFP_HEADING) == complete; }, 15000));
        if (add)
            SendMessageA(progress, WM_COMMAND, IDOK, 0);
        else
            skytest::Click(progress, IDCANCEL);
        // The override sets found before the base handles the list, so m_searchRunning must be
        // clear too before the search counts as over.
        ASSERT_TRUE(WaitFor([&] { return w->found >= 0 && !w->m_searchRunning; }, 10000));
        EXPECT_FALSE(IsWindow(frame));
        EXPECT_EQ(0, w->found);
        if (add) {
            EXPECT_EQ("0;0;1;0", Ini(ini, "SearchFlags"));
            EXPECT_EQ("127.0.0.0;", Ini(ini, "SearchAddressMRU"));
            EXPECT_EQ("255.255.255.0;", Ini(ini, "SearchNetmaskMRU"));
            EXPECT_EQ("1", Ini(ini, "SearchTimeoutUserWAN"));
            // This key was not stored beforehand, so 3 is a default that the accepted search
            // writes out.
            EXPECT_EQ("3", Ini(ini, "SearchTimeoutUserLAN"));
            EXPECT_LT(0, atoi(Ini(ini, "SearchProgressDlgSizeX").c_str()));
            EXPECT_LT(0, atoi(Ini(ini, "SearchProgressDlgSizeY").c_str()));
        } else {
            EXPECT_EQ("0;1;0;0", Ini(ini, "SearchFlags"));
            EXPECT_EQ("<none>", Ini(ini, "SearchTimeoutUserLAN"));
            EXPECT_EQ("<none>", Ini(ini, "SearchIPFromMRU"));
        }
        DestroyWindow(w->Hwnd());
    }
}
