// The WLAN edition end to end: "/wlan" opens the WLAN main window with its panes, bars and
// tray window, answers the window probe, closes on request and stores its settings.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/skyrarun.h"
#include "support/testsupport.h"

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

}  // namespace
