// How the main window of the main edition closes, end to end: from the user, from the
// tray menu, at the end of Windows, the end-session mark that the next start reads, and
// closes that come while a question box is open.
#include <gtest/gtest.h>

#include <string>

#include "devicefiles.h"
#include "support/skyrarun.h"
#include "support/unixhost.h"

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

TEST(ZmClose, ClosesWhileTheAccessRefusedBoxIsOpen)
{
    skytest::ScriptedPeer peer(skytest::HostPath(skytest::SourcePath("tests/fixtures/simdevice/SkyraRouter.values")),
                               skytest::AllRefusedScript(), 300);
    ASSERT_TRUE(peer.Start());
    struct Case {
        const char* name;
        bool trayClose;   // "Close" from the tray menu while the box is open
        bool sessionEnd;  // then the end of Windows
    } cases[] = {{"tray close", true, false}, {"session end", false, true}, {"both", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkyraRun run;
        ASSERT_TRUE(run.CopyFixture("dsc/SkyraRouter.dsc", "SkyraRouter.dsc"));
        ASSERT_TRUE(run.WriteSettingsFile("LANDevices.xml", skytest::OneDeviceFile("SkyraRouter", peer.port())));
        ProbeLine w = run.StartMainWindow();
        ASSERT_FALSE(w.empty()) << run.Output(0);
        ProbeLine box = run.WaitDialog(0, "refused the access", 60000);
        ASSERT_FALSE(box.empty()) << run.Trace();
        if (c.trayClose)
            Probe({"post", w["hwnd"], "WM_COMMAND", "23008", "0"});
        if (c.sessionEnd) {
            EXPECT_NE("0", Probe({"send", w["hwnd"], "WM_QUERYENDSESSION", "0", "0", "20000"})["result"]);
            Probe({"send", w["hwnd"], "WM_ENDSESSION", "1", "0", "20000"});
        }
        // the window waits for the box; its answer lets the close go on
        ASSERT_FALSE(run.WaitDialog(0, "refused the access", 5000).empty()) << run.Trace();
        std::string stored = skytest::ReadFile(run.dir() + "\\LANDevices.xml");
        Probe({"press", box["hwnd"], "No"});
        EXPECT_EQ(0, run.WaitExit(0)) << run.Trace();
        std::string file = skytest::ReadFile(run.dir() + "\\LANDevices.xml");
        EXPECT_NE(std::string::npos, file.find("<Port>" + std::to_string(peer.port()) + "</Port>")) << file;
        EXPECT_NE(std::string::npos, file.find("<Ident>SkyraRouter</Ident>")) << file;
        size_t end = file.rfind("</LANDevices>");
        EXPECT_TRUE(end != std::string::npos && file.find_first_not_of("\r\n", end + 13) == std::string::npos) << file;
        if (c.sessionEnd) {
            EXPECT_EQ(stored, file);
        }
    }
}

}  // namespace
