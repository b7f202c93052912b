// A device handed over while another device's question box is open, end to end: it is added
// inside the box's loop and its root shows its answer as soon as it comes, before and after
// the box is answered, as for a device added outside a box.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "devicefiles.h"
#include "support/skyrarun.h"
#include "support/unixhost.h"

using skytest::Probe;
using skytest::ProbeLine;
using skytest::SkyraRun;

namespace {

// A value file (host path) of the flow device type of the fixture named name.
std::string FlowValues(const SkyraRun& run, const std::string& name)
{
    std::string path = run.dir() + "\\" + name + ".values";
    skytest::WriteFile(path, ".1.3.6.1.2.1.1.2.0 objectid .1.3.6.1.4.1.32473.30.1\n"
                             ".1.3.6.1.4.1.32473.30.1.0 string " + name + "\n");
    return skytest::HostPath(path);
}

std::string TreeOf(const ProbeLine& w)
{
    for (const ProbeLine& child : Probe({"children", w.at("hwnd")}).lines) {
        if (child.count("class") && child.at("class") == "SysTreeView32")
            return child.at("hwnd");
    }
    return "";
}

// The root texts of the tree in their order.
std::vector<std::string> Roots(const std::string& tree)
{
    std::vector<std::string> roots;
    for (const ProbeLine& n : Probe({"tree", tree}).lines) {
        if (n.count("text") && n.at("depth") == "0")
            roots.push_back(n.at("text"));
    }
    return roots;
}

bool WaitRoots(const std::string& tree, const std::vector<std::string>& roots, int timeoutMs = 30000)
{
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        if (Roots(tree) == roots)
            return true;
        Sleep(100);
    }
    return false;
}

std::string Joined(const std::vector<std::string>& texts)
{
    std::string out;
    for (const std::string& t : texts)
        out += "[" + t + "]";
    return out;
}

TEST(ZmAddInABox, TheDeviceAddedDuringTheAccessRefusedBoxShowsItsAnswer)
{
    struct Case {
        const char* name;
        bool answerFirst;  // the box is answered before the new device's first answer is awaited
    } cases[] = {{"box answered at once", true}, {"box answered after the answer", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkyraRun run;
        skytest::ScriptedPeer refusing(FlowValues(run, "alpha"), skytest::AllRefusedScript(), 300);
        skytest::ScriptedPeer answering(FlowValues(run, "beta"), "", 300);
        ASSERT_TRUE(refusing.Start());
        ASSERT_TRUE(answering.Start());
        ASSERT_TRUE(run.CopyFixture("zmflows/ZmFlows.dsc", "SkyraFlows.dsc"));
        ASSERT_TRUE(run.WriteSettingsFile("LANDevices.xml", skytest::OneDeviceFile("FlowDev", refusing.port())));
        run.SetIni("Options", "DontAskForExit", "1");
        ProbeLine w = run.StartMainWindow();
        ASSERT_FALSE(w.empty()) << run.Output(0);
        const std::string tree = TreeOf(w);
        ProbeLine box = run.WaitDialog(0, "refused the access", 60000);
        ASSERT_FALSE(box.empty()) << run.Trace();

        // the list comes from a second start; the probe and the add run inside the box's loop
        ASSERT_EQ(1, run.Start("/add:127.0.0.1:" + std::to_string(answering.port())));
        EXPECT_EQ(0, run.WaitExit(1));
        bool listed = false;
        for (int i = 0; i < 300 && !listed; ++i) {
            listed = Roots(tree).size() == 2;
            if (!listed)
                Sleep(100);
        }
        ASSERT_TRUE(listed) << Joined(Roots(tree)) << run.Trace();
        const std::vector<std::string> shown = {"Flow (no answer)", "Flow beta"};
        if (!c.answerFirst)
            EXPECT_TRUE(WaitRoots(tree, shown)) << Joined(Roots(tree)) << run.Trace();
        ASSERT_EQ(0, Probe({"press", box["hwnd"], "No"}).status);
        ASSERT_EQ("1", Probe({"gone", box["hwnd"], "20000"})["gone"]);
        EXPECT_TRUE(WaitRoots(tree, shown)) << Joined(Roots(tree)) << run.Trace();

        Probe({"post", w["hwnd"], "WM_CLOSE", "1", "0"});
        EXPECT_EQ(0, run.WaitExit(0)) << run.Trace();
        std::string file = skytest::ReadFile(run.dir() + "\\LANDevices.xml");
        EXPECT_NE(std::string::npos, file.find("<Port>" + std::to_string(answering.port()) + "</Port>")) << file;
    }
}

}  // namespace
