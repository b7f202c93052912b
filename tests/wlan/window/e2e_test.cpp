// The WLAN edition end to end: "/wlan" opens the WLAN main window with its panes, bars and
// tray window, answers the window probe, closes on request and stores its settings; a second
// start hands its device list to the running window.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "support/skyrarun.h"
#include "support/testsupport.h"
#include "support/unixhost.h"

using skytest::Probe;
using skytest::ProbeLine;
using skytest::SkyraRun;

namespace {

TEST(WlanEdition, OpensItsWindowAndClosesOnRequest)
{
    SkyraRun run;
    ASSERT_EQ(0, run.Start("/wlan"));
    ProbeLine w = run.WaitWindow(0, "ZWWindowClass");
    ASSERT_FALSE(w.empty()) << run.Output(0);
    // the caption is set once the window is made; the probe may see it before
    for (int i = 0; i < 200 && w["title"].empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        w = run.WaitWindow(0, "ZWWindowClass");
    }
    EXPECT_EQ("Skyrawave", w["title"]);
    EXPECT_EQ("2", Probe({"send", w["hwnd"], "WM_APP_TEMPWINDOW", "0", "0"})["result"]);
    EXPECT_FALSE(run.WaitWindow(0, "ZWTrayWndClass").empty());

    std::map<std::string, ProbeLine> children;
    for (const ProbeLine& c : Probe({"children", w["hwnd"]}).lines)
        children[c.at("id")] = c;
    const std::pair<const char*, const char*> expected[] = {
        {"11011", "SysTreeView32"}, {"11013", "SysListView32"}, {"11016", "SysListView32"},
        {"11010", "msctls_statusbar32"}, {"11041", "Static"}, {"11042", "Static"}};
    for (const auto& e : expected) {
        ASSERT_TRUE(children.count(e.first)) << e.first;
        EXPECT_EQ(children[e.first]["class"], e.second) << e.first;
    }
    EXPECT_EQ(children["11041"]["title"], " Groups");

    // from the tray menu: no question
    Probe({"post", w["hwnd"], "WM_CLOSE", "1", "0"});
    EXPECT_EQ(0, run.WaitExit(0)) << run.Trace();
    std::string ini = skytest::ReadFile(run.dir() + "\\Skyrawave.ini");
    EXPECT_NE(ini.find("RebarOrder="), std::string::npos) << ini;
    EXPECT_NE(ini.find("XSizeGroupsTree=200"), std::string::npos) << ini;
}

// "Start Skyrawave (temporarily)" starts the program again: its new window is a temporary one.
TEST(WlanEdition, StartsATemporaryWindowOfItsOwn)
{
    SkyraRun run;
    ASSERT_EQ(0, run.Start("/wlan"));
    ProbeLine w = run.WaitWindow(0, "ZWWindowClass");
    ASSERT_FALSE(w.empty()) << run.Output(0);
    Probe({"post", w["hwnd"], "WM_COMMAND", "13030", "0"});
    std::string temporary;
    for (int i = 0; i < 120 && temporary.empty(); ++i) {
        for (const ProbeLine& found : Probe({"find", "ZWWindowClass", "*", "0", "0"}).lines)
            if (found.at("hwnd") != w["hwnd"])
                temporary = found.at("hwnd");
        if (temporary.empty())
            Sleep(500);
    }
    ASSERT_FALSE(temporary.empty()) << run.Trace();
    EXPECT_EQ("1", Probe({"send", temporary, "WM_APP_TEMPWINDOW", "0", "0"})["result"]);
    Probe({"post", temporary, "WM_CLOSE", "1", "0"});
    EXPECT_EQ("1", Probe({"gone", temporary, "30000"})["gone"]);
    Probe({"post", w["hwnd"], "WM_CLOSE", "1", "0"});
    EXPECT_EQ(0, run.WaitExit(0)) << run.Trace();
}

// "/wlan /add:<address>" of a second start: the running window probes the simulated access
// point, shows it in the access-point pane and stores it.
TEST(WlanEdition, ASecondStartHandsOverItsDeviceList)
{
    std::string values = skytest::HostPath(skytest::SourcePath("tests/fixtures/wlan/ap13.values"));
    skytest::SnmpAgent agent({"rocommunity public 127.0.0.0/8", "sysobjectid .1.3.6.1.4.1.32473.2.210",
                              skytest::SimDeviceLine(values)});
    ASSERT_TRUE(agent.Start()) << agent.Log();
    std::string address = "127.0.0.1:" + std::to_string(agent.port());
    SkyraRun run;
    ASSERT_EQ(0, run.Start("/wlan"));
    ProbeLine w = run.WaitWindow(0, "ZWWindowClass");
    ASSERT_FALSE(w.empty()) << run.Output(0);
    ASSERT_EQ(1, run.Start("/wlan /add:" + address));
    EXPECT_EQ(0, run.WaitExit(1)) << run.Output(1);
    EXPECT_TRUE(run.WaitText(-1, "Device list received: " + address)) << run.Trace();

    std::string pane;
    for (const ProbeLine& c : Probe({"children", w["hwnd"]}).lines)
        if (c.at("id") == "11013")
            pane = c.at("hwnd");
    ASSERT_FALSE(pane.empty());
    // the root folder is selected: its new member's row shows the address
    bool shown = false;
    for (int i = 0; i < 120 && !shown; ++i) {
        for (const ProbeLine& row : Probe({"rows", pane}).lines)
            for (const auto& cell : row)
                shown = shown || cell.second == "127.0.0.1";
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_TRUE(shown) << run.Trace();

    Probe({"post", w["hwnd"], "WM_CLOSE", "1", "0"});
    EXPECT_EQ(0, run.WaitExit(0)) << run.Trace();
    std::string stored = skytest::ReadFile(run.dir() + "\\WLANAP.xml");
    EXPECT_NE(stored.find("<IPAddress>127.0.0.1</IPAddress>"), std::string::npos) << stored;
    EXPECT_NE(stored.find("<Port>" + std::to_string(agent.port()) + "</Port>"), std::string::npos) << stored;
    EXPECT_NE(stored.find("<Module>SkyraWave AP-210</Module>"), std::string::npos) << stored;
}

}  // namespace
