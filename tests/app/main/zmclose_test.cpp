// How the main window of the main edition closes, end to end: from the user, from the
// tray menu, at the end of Windows, and the end-session mark that the next start reads.
#include <gtest/gtest.h>

#include <string>

#include "support/skyrarun.h"

using skytest::Probe;
using skytest::ProbeLine;
using skytest::SkyraRun;

namespace {


TEST(ZmClose, TheThreeWaysOfClosing)
{
    struct Case {
        const char* how;
        bool asks;            // the exit question comes
        const char* running;  // [Common] "Running" afterwards
        bool stored;          // the window's placement was stored
    } cases[] = {
        {"0", true, "<none>", true},
        {"1", false, "<none>", true},
        {"2", false, "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        SkyraRun run;
        ProbeLine w = run.StartMainWindow();
        ASSERT_FALSE(w.empty());
        ASSERT_TRUE(run.WaitIni("Common", "Running", "1"));
        Probe({"post", w["hwnd"], "WM_CLOSE", c.how, "0"});
        if (c.asks) {
            ProbeLine box = run.WaitDialog(0, "Do you wish to exit Skyrameter?");
            ASSERT_FALSE(box.empty());
            Probe({"press", box["hwnd"], "Yes"});
        }
        EXPECT_EQ(0, run.WaitExit(0)) << run.Trace();
        EXPECT_EQ(c.running, run.GetIni("Common", "Running"));
        EXPECT_EQ(c.stored, run.GetIni("MainWindow", "XPos") != "<none>");
        EXPECT_EQ(c.stored, run.GetIni("MainWindow", "RebarOrder") != "<none>");
    }
}

TEST(ZmClose, EndOfSessionMarksTheNextStart)
{
    SkyraRun run;
    ProbeLine w = run.StartMainWindow();
    ASSERT_FALSE(w.empty());
    ASSERT_TRUE(run.WaitIni("Common", "Running", "1"));
    EXPECT_NE("0", Probe({"send", w["hwnd"], "WM_QUERYENDSESSION", "0", "0"})["result"]);
    EXPECT_EQ("1", run.GetIni("Common", "Reboot"));
    EXPECT_NE("<none>", run.GetIni("MainWindow", "XPos"));
    Probe({"send", w["hwnd"], "WM_ENDSESSION", "1", "0"});
    EXPECT_EQ(0, run.WaitExit(0));
    EXPECT_EQ("1", run.GetIni("Common", "Running"));
    EXPECT_EQ("1", run.GetIni("Common", "Reboot"));

    // the next start takes the mark away and keeps "Running"
    EXPECT_FALSE(run.StartMainWindow().empty());
    ASSERT_TRUE(run.WaitIni("Common", "Reboot", "<none>"));
    EXPECT_EQ("1", run.GetIni("Common", "Running"));
}

}  // namespace
