// The device search of skyra.exe end to end, inside the discovery rig (mode one): the search
// command opens the finder, the user searches the rig's LAN as a remote network and adds the
// devices found (each answering SNMP with snmpd in its namespace), or cancels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/skyrarun.h"
#include "support/testsupport.h"
#include "support/unixhost.h"

using skytest::Probe;
using skytest::ProbeLine;
using skytest::SkyraRun;

namespace {

const char* kMain = "ZMWindowClass";

using skytest::Env;

// The child of the window with the id and class (and parent, when given).
ProbeLine Child(const std::string& window, int id, const char* cls, const std::string& parent = "")
{
    // Each call asks the probe afresh, so the result is a snapshot. The first match wins and an
    // empty line means none; callers test for that before they use "hwnd". The parent matters
    // because pages of the finder reuse ids.
    skytest::ProbeResult r = Probe({"children", window});
    for (const ProbeLine& line : r.lines) {
        auto i = line.find("id"), c = line.find("class"), p = line.find("parent");
        if (i != line.end() && i->second == std::to_string(id) && c != line.end() && c->second == cls &&
            (parent.empty() || (p != line.end() && p->second == parent)))
            return line;
    }
    return {};
}

// A child that was not found counts as a failed press, so callers can pass the result of Child
// straight on.
bool Press(const ProbeLine& button)
{
    return !button.empty() && Probe({"send", button.at("hwnd"), "0x00F5", "0", "0"}).status == 0;  // BM_CLICK
}

// Waits for the child's title; false when it did not come.
bool WaitChildText(const std::string& window, int id, const char* cls, const std::string& parent,
                   const std::string& text, int timeoutMs)
{
    // The limit counts only the sleeps; the time the probes take comes on top. The child is looked
    // up anew in each round, so it may also appear during the wait.
    for (int waited = 0; waited < timeoutMs; waited += 200) {
        ProbeLine line = Child(window, id, cls, parent);
        if (!line.empty() && line["title"] == text)
            return true;
        Sleep(200);
    }
    return false;
}

// Counts the root nodes (depth 0) of the device tree. A missing tree view gives -1, which keeps it
// apart from an empty tree with 0.
int TreeItems(const std::string& mainWindow)
{
    ProbeLine tree = Child(mainWindow, 0, "SysTreeView32");
    // When no tree view has the id 0, one with another id is taken; with several, the last one
    // listed.
    if (tree.empty()) {
        for (const ProbeLine& line : Probe({"children", mainWindow}).lines)
            if (line.count("class") && line.at("class") == "SysTreeView32")
                tree = line;
    }
    if (tree.empty())
        return -1;
    int items = 0;
    for (const ProbeLine& line : Probe({"tree", tree.at("hwnd")}).lines)
        items += line.count("depth") && line.at("depth") == "0";
    return items;
}

class FinderRig : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so outside the rig nothing is
        // started or written.
        if (Env("SKY_RIG_MODE") != "one")
            GTEST_SKIP() << "runs only in the discovery rig's mode one";
        devices = skytest::SplitList(Env("SKY_RIG_DEVICES"));
        std::vector<std::string> spaces = skytest::SplitList(Env("SKY_RIG_DEVICE_NS"));
        // AddedDevicesAppearAndTheSettingsAreWritten waits for exactly three root nodes, and the
        // loop below pairs each device with the namespace at the same index.
        ASSERT_EQ(3u, devices.size());
        ASSERT_EQ(devices.size(), spaces.size());
        std::string root = Env("SKY_RIG_ROOT");
        std::string full = skytest::ShellQuote(skytest::HostPath(skytest::SourcePath("tests/fixtures/sysinfo/full")));
        for (size_t k = 0; k < devices.size(); ++k) {
            // firmware below 9.20 and no SNMP password: no access data are asked for; no
            // managed AP, which the search leaves out once the local network is unticked
            std::string dir = root + "/ROOT-" + std::to_string(k);
            // Makes a sysinfo file of its own for each device, named dev0, dev1 and dev2. The
            // VERSION expression uses "|" as its delimiter because the new text contains a slash.
            std::string cmd = "sed -e 's/^NAME: .*/NAME: dev" + std::to_string(k) +
                              "/' -e 's|^VERSION: .*|VERSION: 8.62.0045 / 01.02.2023|' -e '/^CONFIG-STATUS/d' -e '/^SNMP-PASSWORD/d' " + full + " > " +
                              skytest::ShellQuote(dir + "/sysinfo");
            ASSERT_EQ(0, skytest::HostShell(cmd));
            std::string conf = dir + "/snmpd.conf";
            std::string text = "agentAddress udp:" + devices[k] + ":161\nrocommunity public\nsysobjectid .1.3.6.1.4.1.32473.1.1\n";
            // printf with '%s' writes the quoted text as it is, line ends included.
            ASSERT_EQ(0, skytest::HostShell("printf '%s' " + skytest::ShellQuote(text) + " > " + skytest::ShellQuote(conf)));
            auto listens = [&] {
                // /proc/net/udp shows the ports of the namespace it is read in, in hexadecimal:
                // 161 is 00A1. The blank after it ends the port column.
                return skytest::HostShell("ip netns exec " + spaces[k] + " grep -q ':00A1 ' /proc/net/udp") == 0;
            };
            if (listens())
                continue;  // started by an earlier test
            // ends with the rig's namespaces
            ASSERT_EQ(0, skytest::HostShell("ip netns exec " + spaces[k] + " /usr/sbin/snmpd -C -c " +
                                            skytest::ShellQuote(conf) + " -p " + skytest::ShellQuote(dir + "/snmpd.pid") +
                                            " -Lf " + skytest::ShellQuote(dir + "/snmpd.log")));
            bool listening = false;
            // A finished start command does not yet mean an open port, so the port is checked up
            // to 100 times, 50 ms apart.
            for (int i = 0; i < 100 && !(listening = listens()); ++i)
                Sleep(50);
            ASSERT_TRUE(listening) << "snmpd in " << spaces[k];
        }
    }

    // Starts the program, opens the finder and searches the rig's LAN as a remote network;
    // the finder's progress page afterwards.
    std::string Search(SkyraRun& run, std::string* mainWindow, std::string* finder)
    {
        // An empty return value means failure and why then holds the reason. The returns below set
        // both with the comma operator: why gets its text and "" is returned. The gtest ASSERT
        // macros cannot be used here, as they need a function that returns nothing.
        why.clear();
        EXPECT_TRUE(run.CopyFixture("dsc/SkyraRouter.dsc", "SkyraRouter.dsc"));
        // The second flag belongs to the local network and the third to the remote one: after the
        // two presses below and adding the devices, the ini file holds "0;0;1;0". The settings
        // must be in place before the start.
        run.SetIni("Options", "SearchFlags", "0;1;0;0");
        run.SetIni("Options", "SearchAddressMRU", "198.18.5.0;");
        run.SetIni("Options", "SearchNetmaskMRU", "255.255.255.0;");
        run.SetIni("Options", "SearchTimeoutUserWAN", "2");
        if (run.Start("") != 0)
            return why = "no start", "";
        ProbeLine w = run.WaitWindow(0, kMain);
        if (w.empty())
            return why = "no main window", "";
        *mainWindow = w["hwnd"];
        // Posted, not sent, so the probe returns without waiting for the command to be handled.
        Probe({"post", *mainWindow, "WM_COMMAND", "28202", "0"});
        ProbeLine f = run.WaitWindow(0, "MvDeviceFindWC");
        if (f.empty())
            return why = "no finder window", "";
        *finder = f["hwnd"];
        ProbeLine local = Child(*finder, 38007, "Button");
        ProbeLine remote = Child(*finder, 38010, "Button");
        if (local.empty() || remote.empty())
            return why = "no check boxes", "";
        // The parent of the check box is the settings page. It tells that page's button 1 and
        // heading from those with the same ids on the progress page.
        std::string settings = local["parent"];
        EXPECT_TRUE(Press(local));
        EXPECT_TRUE(Press(remote));
        EXPECT_TRUE(Press(Child(*finder, 1, "Button", settings)));
        ProbeLine heading;
        // The heading id exists on both pages; the one whose parent is not the settings page leads
        // to the progress page.
        for (const ProbeLine& line : Probe({"children", *finder}).lines)
            if (line.count("id") && line.at("id") == "38025" && line.at("parent") != settings)
                heading = line;
        std::string progress = heading.empty() ? "" : heading["parent"];
        if (progress.empty())
            return why = "no progress page", "";
        if (!WaitChildText(*finder, 38025, "Static", progress, "Device scan complete.", 30000))
            return why = "no end of the search: " + Child(*finder, 38025, "Static", progress)["title"], "";
        return progress;
    }

    std::vector<std::string> devices;
    std::string why;
};

}  // namespace

TEST_F(FinderRig, AddedDevicesAppearAndTheSettingsAreWritten)
{
    SkyraRun run;
    std::string mainWindow, finder;
    std::string progress = Search(run, &mainWindow, &finder);
    ASSERT_FALSE(progress.empty()) << why << "\n" << run.Trace();
    ASSERT_TRUE(Press(Child(finder, 1, "Button", progress)));  // Add selected devices
    int items = -1;
    // Devices enter the tree one after another, so the count is polled for up to a minute. A tree
    // that is not there yet (-1) just means another round.
    for (int waited = 0; waited < 60000 && items != 3; waited += 250) {
        items = TreeItems(mainWindow);
        if (items != 3)
            Sleep(250);
    }
    EXPECT_EQ(3, items) << run.Trace();
    // The two check boxes were swapped in the finder, which turns "0;1;0;0" into "0;0;1;0".
    EXPECT_TRUE(run.WaitIni("Options", "SearchFlags", "0;0;1;0"));
    EXPECT_EQ("198.18.5.0;", run.GetIni("Options", "SearchAddressMRU"));
    EXPECT_EQ("2", run.GetIni("Options", "SearchTimeoutUserWAN"));
    EXPECT_NE("<none>", run.GetIni("Options", "SearchProgressDlgSizeX"));
    EXPECT_NE("<none>", run.GetIni("Options", "SearchProgressDlgSizeY"));
    // With 1 as wParam the program ends without the exit question being answered; the close
    // messages with 0 in the start-up tests bring that question up unless it is switched off.
    Probe({"post", mainWindow, "WM_CLOSE", "1", "0"});
    EXPECT_EQ(0, run.WaitExit(0));
}

TEST_F(FinderRig, CancelAddsNothingAndLeavesTheSettings)
{
    SkyraRun run;
    std::string mainWindow, finder;
    std::string progress = Search(run, &mainWindow, &finder);
    ASSERT_FALSE(progress.empty()) << why << "\n" << run.Trace();
    // The search is already complete at this point, so devices may be listed; cancelling must
    // still add none of them.
    ASSERT_TRUE(Press(Child(finder, 2, "Button", progress)));
    // The tree is counted only after the finder is gone, when it can no longer add anything. A
    // result of 0, not -1, also shows that the tree exists.
    EXPECT_EQ(0, Probe({"gone", finder, "10000"}).status);
    EXPECT_EQ(0, TreeItems(mainWindow));
    // Search toggled both check boxes, yet the seeded value has to survive.
    EXPECT_EQ("0;1;0;0", run.GetIni("Options", "SearchFlags"));
    EXPECT_EQ("<none>", run.GetIni("Options", "SearchTimeoutUserLAN"));
    EXPECT_EQ("<none>", run.GetIni("Options", "SearchIPFromMRU"));
    Probe({"post", mainWindow, "WM_CLOSE", "1", "0"});
    EXPECT_EQ(0, run.WaitExit(0));
}
