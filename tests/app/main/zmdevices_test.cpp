// The device file and the start of this program again, end to end: devices survive a
// restart byte for byte (a device of unknown type with them), and the command for a
// temporary window opens one in the running process.
#include <gtest/gtest.h>

#include <string>

#include "support/skyrarun.h"

using skytest::Probe;
using skytest::ProbeLine;
using skytest::SkyraRun;

namespace {

const char* kMain = "ZMWindowClass";

TEST(ZmDevices, DevicesSurviveARestart)
{
    SkyraRun run;
    ASSERT_TRUE(run.CopyFixture("dsc/SkyraRouter.dsc", "SkyraRouter.dsc"));
    // protocols 0 mean all six: the first close writes them out, the second changes nothing
    const std::string file = skytest::ProgramLineEnds(skytest::ReadFile(skytest::SourcePath("tests/fixtures/zmdevfile/loopback.xml")));
    std::string first = file;
    const std::string all = "<Protocols>63</Protocols>\r\n\t\t<Ident>SkyraRouter";
    ASSERT_NE(first.find(all), std::string::npos);
    first.replace(first.find(all), all.size(), "<Protocols>0</Protocols>\r\n\t\t<Ident>SkyraRouter");
    ASSERT_TRUE(run.WriteSettingsFile("LANDevices.xml", first));
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(n, run.Start(""));
        ProbeLine w = run.WaitWindow(n, kMain);
        ASSERT_FALSE(w.empty()) << run.Output(n);
        ASSERT_TRUE(run.WaitIni("Common", "Running", "1"));
        Probe({"post", w["hwnd"], "WM_CLOSE", "1", "0"});
        EXPECT_EQ(0, run.WaitExit(n)) << run.Trace();
        EXPECT_EQ(skytest::ReadFile(run.dir() + "\\LANDevices.xml"), file);
    }
}

TEST(ZmDevices, TemporaryWindowFromTheMenu)
{
    SkyraRun run;
    ASSERT_EQ(0, run.Start(""));
    ProbeLine w = run.WaitWindow(0, kMain);
    ASSERT_FALSE(w.empty()) << run.Output(0);
    ASSERT_EQ(1u, run.Windows(0, kMain).size());
    Probe({"post", w["hwnd"], "WM_COMMAND", "28208", "0"});
    bool opened = false;
    for (int i = 0; i < 300 && !opened; ++i) {
        opened = run.Windows(0, kMain).size() == 2;
        if (!opened)
            Sleep(100);
    }
    EXPECT_TRUE(opened) << run.Trace();
}

}  // namespace
