// Commands of the main window end to end: the toolbar and tray toggles as the window and
// the ini file show them, also after the next start, and the about box with the suffix of
// "Version.ini". (Menus of another process cannot be read under Wine: the in-process test
// checks them.)
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "support/skyrarun.h"

using skytest::Probe;
using skytest::ProbeLine;
using skytest::ProbeResult;
using skytest::SkyraRun;

namespace {


std::string Command(const ProbeLine& w, int id)
{
    return Probe({"send", w.at("hwnd"), "WM_COMMAND", std::to_string(id), "0"})["ok"];
}

// Visibility of the window's rebar, "" without one.
std::string RebarVisible(const ProbeLine& w)
{
    for (const ProbeLine& child : Probe({"children", w.at("hwnd")}).lines) {
        if (child.count("class") && child.at("class") == "ReBarWindow32")
            return child.at("visible");
    }
    return "";
}

long long ExStyle(const ProbeLine& w)
{
    return std::stoll(Probe({"info", w.at("hwnd")})["exstyle"]);
}

TEST(ZmCommands, ToolbarAndTrayTogglesLastIntoTheNextStart)
{
    SkyraRun run;
    ProbeLine w = run.StartMainWindow();
    ASSERT_FALSE(w.empty());
    ASSERT_TRUE(run.WaitIni("Common", "Running", "1"));
    EXPECT_EQ("1", RebarVisible(w));
    struct Case {
        int command;
        const char* key;
        const char* value;
    } cases[] = {
        {23011, "ShowToolBar", "0"},
        {23010, "ShowTrayStatus", "1"},
        {28206, "ShowTrayStatus", "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ("1", Command(w, c.command));
        EXPECT_TRUE(run.WaitIni("MainWindow", c.key, c.value));
    }
    EXPECT_EQ("0", RebarVisible(w));
    EXPECT_EQ("1", Command(w, 23009));
    EXPECT_TRUE(ExStyle(w) & WS_EX_TOPMOST);

    Probe({"post", w["hwnd"], "WM_CLOSE", "1", "0"});
    ASSERT_EQ(0, run.WaitExit(0));
    ProbeLine again = run.StartMainWindow();
    ASSERT_FALSE(again.empty());
    ASSERT_TRUE(run.WaitIni("Common", "Running", "1"));
    EXPECT_EQ("0", RebarVisible(again));
    Probe({"post", again["hwnd"], "WM_CLOSE", "1", "0"});
    EXPECT_EQ(0, run.WaitExit(1));
}

TEST(ZmCommands, AboutBoxShowsTheVersionSuffix)
{
    SkyraRun run;
    ASSERT_TRUE(skytest::WriteFile(run.dir() + "\\Version.ini", "[Version]\r\nSuffix=RC7\r\n"));
    ProbeLine w = run.StartMainWindow();
    ASSERT_FALSE(w.empty());
    Probe({"post", w["hwnd"], "WM_COMMAND", "23022", "0"});
    ProbeLine box = run.WaitDialog(0, "RC7");
    ASSERT_FALSE(box.empty()) << run.Trace();
    EXPECT_EQ("About Skyrameter", box["title"]);
    Probe({"press", box["hwnd"], "OK"});
    Probe({"post", w["hwnd"], "WM_CLOSE", "1", "0"});
    EXPECT_EQ(0, run.WaitExit(0));
}

}  // namespace
