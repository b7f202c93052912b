// WLAN main windows closed 200 times with a device list of another instance and a rogue alarm
// still queued for each: what waited goes with its window, and the bytes the process holds
// stay where they were. A program of its own, run with windows no window manager would wait
// for (sky_test_unmanaged).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/common/ZmStart.h"
#include "source/snmp_fixture.h"
#include "wlan/model/ZmCRogueCommon.h"
#include "wlan/model/wlan_host.h"
#include "wlan/window/zw_test_window.h"

namespace {

class QueueLeak : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteFileA(IniPath().c_str());
        ASSERT_NE(snmptest::InitOnFreePort(), 0);
    }
    void TearDown() override
    {
        skytest::PumpMessages();
        xSnmpExit();
        DeleteFileA(IniPath().c_str());
    }
    static const std::string& IniPath()
    {
        return zwtest::IniPath("wlan_window_queueleak_test.ini", "SkyrawaveQueueLeakTest");
    }
};

TEST_F(QueueLeak, WhatWaitsForAClosedWindowGoesWithItOver200Windows)
{
    std::vector<char> list(512 * 1024, 0);
    std::string text(64 * 1024, 'a');
    auto once = [&] {
        CWndZw* made = zwtest::OpenWindow(false);
        ASSERT_NE(made, nullptr);
        HWND w = made->Hwnd();
        ASSERT_TRUE(wlantest::PumpUntil([&] { return made->IsStartupDone(); }, 30000));
        // shown in front, as without the setting
        ASSERT_TRUE(IsWindowVisible(w));
        ASSERT_EQ(w, GetForegroundWindow());
        COPYDATASTRUCT cds = {COPYDATA_ADD_DEVICES, static_cast<DWORD>(list.size()), list.data()};
        SendMessageA(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
        char* alarmText = static_cast<char*>(malloc(text.size() + 1));
        memcpy(alarmText, text.c_str(), text.size() + 1);
        PostMessageA(w, WM_COMMAND, IDM_WLAN_RAPD_ALARM, reinterpret_cast<LPARAM>(new CRogueAlarm{alarmText, 0}));
        SendMessageA(w, WM_CLOSE, 2, 0);
        ASSERT_FALSE(IsWindow(w));
        skytest::PumpMessages();
    };
    // the first windows fill what the program and Wine keep once
    for (int i = 0; i < 5 && !HasFatalFailure(); ++i)
        once();
    const size_t start = skytest::HeapBytesInUse();
    for (int i = 0; i < 200 && !HasFatalFailure(); ++i)
        once();
    ASSERT_FALSE(HasFatalFailure());
    const size_t end = skytest::HeapBytesInUse();
    // the waiting data of 200 windows are 115 MB when they stay
    EXPECT_LT(end, start + 6u * 1024 * 1024) << start << " -> " << end;
}

}  // namespace
