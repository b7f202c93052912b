// The state files of the WLAN main window: the five files written from a tree built through the
// model and compared with golden files, the delayed saves on their one-shot timers, the alias
// paths, and that a temporary window touches no file.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/common/ZmOptions.h"
#include "source/trace_capture.h"
#include "util/CSettingsPath.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCGroupWLCMember.h"
#include "wlan/model/ZmCGroupZwMember.h"
#include "wlan/model/ZmCListviewRD.h"
#include "wlan/model/ZmCScannedAP.h"
#include "wlan/model/ZmCSeenClient.h"
#include "wlan/model/ZmCWLC.h"
#include "wlan/model/ZmCWLCLists.h"
#include "wlan/model/wlan_host.h"
#include "wlan/window/ZmCWndZw.h"
#include "wlan/window/ZmCWndZw_res.h"

namespace {

const char* const kFileNames[5] = {"WLANAP.xml", "WLANController.xml", "WLANRogueAPDetection.xml",
                                   "WLANRogueClientDetection.xml", "WLANOwnBSSID.xml"};

std::string SettingsFile(const char* name)
{
    return CSettingsPath::GetFileWithPath(name, SETTINGS_LOCATION_ROAMING);
}

void InitOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_COOL_CLASSES | ICC_USEREX_CLASSES};
    InitCommonControlsEx(&icc);
    g_skyra.instance = GetModuleHandleA(nullptr);
    CSettingsPath::Initialize("wlan_window_state_test.ini", "Movaru", "SkyrawaveStateTest", true);
}

// The file's text with the line ends of the platform taken out; "<none>" when it is missing.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<none>";
    std::stringstream s;
    s << in.rdbuf();
    std::string text;
    for (char c : s.str())
        if (c != '\r')
            text += c;
    return text;
}

// SKY_WRITE_GOLDEN=1 writes what the window wrote as the new golden file.
std::string Golden(const char* name, const std::string& written = std::string())
{
    if (!written.empty() && GetEnvironmentVariableA("SKY_WRITE_GOLDEN", nullptr, 0)) {
        std::ofstream out(skytest::SourcePath(std::string("tests/fixtures/wlan/state/") + name), std::ios::binary);
        out << written;
    }
    return ReadText(skytest::SourcePath(std::string("tests/fixtures/wlan/state/") + name));
}

void RemoveStateFiles()
{
    for (const char* name : kFileNames) {
        DeleteFileA(SettingsFile(name).c_str());
        DeleteFileA((SettingsFile(name) + ".bak").c_str());
    }
}

class State : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitOnce();
        RemoveStateFiles();
        DeleteFileA(SettingsFile("Skyrawave.ini").c_str());
    }
    void TearDown() override
    {
        if (hwnd && IsWindow(hwnd))
            DestroyWindow(hwnd);
        skytest::PumpMessages();
        RemoveStateFiles();
        DeleteFileA(SettingsFile("Skyrawave.ini").c_str());
    }
    void Open(bool temporary = false)
    {
        StartOptions options = {};
        options.edition = START_EDITION_WLAN;
        options.mode = temporary ? START_MODE_TEMPORARY : START_MODE_NORMAL;
        window = new CWndZw(GetModuleHandleA(nullptr), skytest::ExePath().c_str(), options);
        hwnd = window->Hwnd();
        ASSERT_NE(nullptr, hwnd);
        skytest::PumpMessages();
        tree = window->GetTreeview();
        if (!tree->GetRootItem())
            tree->InsertGroupRoot(new CGroupZw(GROUP_CLASS_NONE, true));
    }
    // The timer was armed (it is killed by the test).
    bool TakeTimer(UINT id) { return KillTimer(hwnd, id) != FALSE; }

    CWndZw* window = nullptr;
    HWND hwnd = nullptr;
    CTreeviewGroups* tree = nullptr;
};

TEST_F(State, AChangeSchedulesItsFileOnceAndTheTimerWritesTheFrame)
{
    Open();
    // a root with sub-folders and no members is no element of its own
    window->ActivateGroupWLC();
    for (UINT id = CWndZw::TIMER_STORE_DEVICES; id <= CWndZw::TIMER_STORE_SEEN_CLIENTS; ++id)
        TakeTimer(id);
    // two changes posted: one timer
    PostMessageA(hwnd, WM_COMMAND, CWndZw::TIMER_STORE_DEVICES, 0);
    PostMessageA(hwnd, WM_COMMAND, CWndZw::TIMER_STORE_DEVICES, 0);
    PostMessageA(hwnd, WM_COMMAND, CWndZw::TIMER_STORE_SCANNED_APS, 0);
    skytest::PumpMessages();
    EXPECT_TRUE(window->IsSavePending(CWndZw::TIMER_STORE_DEVICES));
    EXPECT_TRUE(window->IsSavePending(CWndZw::TIMER_STORE_SCANNED_APS));
    EXPECT_FALSE(window->IsSavePending(CWndZw::TIMER_STORE_WLCS));
    EXPECT_TRUE(TakeTimer(CWndZw::TIMER_STORE_DEVICES));
    EXPECT_FALSE(TakeTimer(CWndZw::TIMER_STORE_DEVICES));
    EXPECT_FALSE(TakeTimer(CWndZw::TIMER_STORE_WLCS));

    // the timer's arrival writes at once and ends the pending state
    SendMessageA(hwnd, WM_TIMER, CWndZw::TIMER_STORE_DEVICES, 0);
    EXPECT_FALSE(window->IsSavePending(CWndZw::TIMER_STORE_DEVICES));
    EXPECT_EQ(ReadText(SettingsFile("WLANAP.xml")), Golden("frame_only_WLANAP.xml"));
    // a write at once kills the pending timer
    window->StoreInfoScannedAP(true);
    EXPECT_FALSE(window->IsSavePending(CWndZw::TIMER_STORE_SCANNED_APS));
    EXPECT_FALSE(TakeTimer(CWndZw::TIMER_STORE_SCANNED_APS));
    // scheduling again arms again
    window->StoreInfoDevices(false);
    EXPECT_TRUE(TakeTimer(CWndZw::TIMER_STORE_DEVICES));
}

// Devices made directly, known to no SNMP layer: nothing is polled.
CDevNew Params(const char* address, uint16_t port, const CSNMPUser& access, const char* host, const char* ident,
               int subMode)
{
    CDevNew params;
    CIPAddress a;
    a.FromString(address);
    params.Init(a, port, access, host, ident, nullptr, subMode);
    return params;
}

CSNMPUser EmptyCommunity()
{
    CSNMPUser access;
    access.SetCommunity("", 0);
    return access;
}

class StateTree : public State {
protected:
    void TearDown() override
    {
        State::TearDown();
        controllers.Clear();
    }
    CDevZw* AccessPoint(const char* address, const CSNMPUser& access, const char* host, const char* ident)
    {
        auto* device = new CDevZw(hwnd, Params(address, 161, access, host, ident, DEVTYPE_SUBMODE_AP));
        window->GetAPDevices()->AddDevice(device);
        return device;
    }
    void Member(CGroupCommon* folder, CDevZw* device, uint32_t radio)
    {
        folder->AddGroupMember(new CGroupZwMember(hwnd, device, window->GetAPList(), window->GetClientList(),
                                                  window->GetClients(), radio));
    }
    void Controller(CGroupCommon* folder, const char* address, uint16_t port, const CSNMPUser& access, const char* host,
                    const char* ident)
    {
        auto* device = new CDevWLC(hwnd, Params(address, port, access, host, ident, DEVTYPE_SUBMODE_CONTROLLER));
        controllers.AddDevice(device);
        ASSERT_NE(nullptr, folder->AddGroupMemberWLC(hwnd, device, nullptr, nullptr, nullptr, nullptr, &networks,
                                                     &bssids, &aps, nullptr, nullptr));
    }
    // Access points in "Floor 1" (one on three radios), an empty "Store", one in the root;
    // controllers in "Hall" below the controller root and an empty controller folder.
    void BuildDeviceTree()
    {
        window->ActivateGroupWLC();
        CGroupCommon* root = tree->GetRootGroup();
        CGroupCommon* floor = tree->GetCreateGroup("Floor 1", GROUP_AP);
        ASSERT_NE(nullptr, floor);
        ASSERT_NE(nullptr, tree->GetCreateGroup("Store", GROUP_AP));
        CDevZw* three = AccessPoint("127.0.0.21", CSNMPUser("pub&lic", 3, "", 0), nullptr, "SWAP310");
        for (uint32_t radio = 0; radio < 3; ++radio)
            Member(floor, three, radio);
        Member(root, AccessPoint("::1%1", CSNMPUser("admin", "secret123", "secret123"), "ap-six", "SWAP210"), 1);
        CGroupCommon* hall = tree->GetCreateGroup("WLAN Controller\\Hall", GROUP_WLC);
        ASSERT_NE(nullptr, hall);
        ASSERT_NE(nullptr, tree->GetCreateGroup("WLAN Controller\\Empty", GROUP_WLC));
        Controller(hall, "127.0.0.31", 1161, EmptyCommunity(), nullptr, "SWC50");
        Controller(hall, "::1%1", 161, CSNMPUser("admin", "secret123", "secret123"), "wlc-six", "SWC10");
        // the folders take their sorted places
        skytest::PumpMessages();
    }
    CListDevices controllers;
    CListWLCNetworks networks;
    CListWLCBSSIDs bssids;
    CListWLCAPs aps;
};

TEST_F(StateTree, DeviceAndControllerFilesAreWrittenInTheirLayout)
{
    Open();
    BuildDeviceTree();
    window->StoreInfoDevices(true);
    window->StoreInfoWLCs(true);
    std::string ap = ReadText(SettingsFile("WLANAP.xml")), wlc = ReadText(SettingsFile("WLANController.xml"));
    EXPECT_EQ(ap, Golden("WLANAP.xml", ap));
    EXPECT_EQ(wlc, Golden("WLANController.xml", wlc));
}

TEST_F(State, ATemporaryWindowWritesNoFileAndArmsNoTimer)
{
    Open(true);
    for (UINT id = CWndZw::TIMER_STORE_DEVICES; id <= CWndZw::TIMER_STORE_SEEN_CLIENTS; ++id) {
        PostMessageA(hwnd, WM_COMMAND, id, 0);
        skytest::PumpMessages();
        EXPECT_FALSE(window->IsSavePending(id));
        EXPECT_FALSE(TakeTimer(id));
        SendMessageA(hwnd, WM_TIMER, id, 0);
    }
    window->StoreInfoDevices(true);
    window->StoreInfoWLCs(true);
    window->StoreInfoScannedAP(true);
    window->StoreInfoSeenClients(true);
    window->StoreInfoOwnBSSID();
    SendMessageA(hwnd, WM_QUERYENDSESSION, 0, 0);
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    for (const char* name : kFileNames)
        EXPECT_EQ(ReadText(SettingsFile(name)), "<none>") << name;
}

TEST_F(State, AliasPathsBecomeDisplayNames)
{
    Open();
    struct Case {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"@_RAPD_@\\@_NEWAP_@", "Rogue AP Detection\\New APs"},
        {"@_RCD_@\\@_OWNCLIENTS_@", "Rogue Client Detection\\Own Clients"},
        {"@_WLC_@\\Hall\\@_NEWAP_@x", "WLAN Controller\\Hall\\@_NEWAP_@x"},
        {"@_wlc_@", "@_wlc_@"},
        {"", ""},
        {"Floor 1\\\\Room", "Floor 1\\\\Room"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(window->SplitTreePath(c.stored), c.shown) << c.stored;
}

}  // namespace
