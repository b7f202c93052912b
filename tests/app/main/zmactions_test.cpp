// Device actions end to end, as the program connects them: an "infotip" in the tray balloon,
// a question's extra button, actions chosen from the menu that get no answer, the default
// entry of a sub item, an end of Windows while a sub item's menu is open, the item variable
// "tempWindow", the trace hand-over and a second start through a path of other case.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "support/skyrarun.h"
#include "trayrecord.h"
#include "support/unixhost.h"

using skytest::Probe;
using skytest::ProbeLine;
using skytest::SkyraRun;

namespace {

const char* kMain = "ZMWindowClass";

HWND HandleOf(const ProbeLine& w)
{
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(w.at("hwnd"), nullptr, 16)));
}

// A device file of devices of type ident at 127.0.0.1 on the ports, with a write community.
std::string Devices(const std::string& ident, const std::vector<int>& ports)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<LANDevices>\r\n\t<Version>8.84</Version>\r\n";
    for (int port : ports)
        text += "\t<Device>\r\n\t\t<IPAddress>127.0.0.1</IPAddress>\r\n\t\t<Port>" + std::to_string(port) +
                "</Port>\r\n\t\t<SetCommunity>:5c6c062f16280668413c072d032a51</SetCommunity>\r\n"
                "\t\t<Protocols>63</Protocols>\r\n\t\t<Ident>" + ident +
                "</Ident>\r\n\t\t<TreeState>1</TreeState>\r\n\t</Device>\r\n";
    return text + "</LANDevices>\r\n";
}

// A value file of the maker's devices (host path) with sysObjectID object.
std::string Values(const SkyraRun& run, const std::string& object)
{
    std::string path = run.dir() + "\\values.txt";
    skytest::WriteFile(path, ".1.3.6.1.2.1.1.2.0 objectid " + object + "\n.1.3.6.1.4.1.32473.1.2.1.0 gauge 17\n");
    return skytest::HostPath(path);
}

// A run with the description fixture and the device file, started.
ProbeLine Start(SkyraRun& run, const char* fixture, const std::string& devices, const std::string& args = "")
{
    EXPECT_TRUE(run.CopyFixture(fixture, "SkyraTest.dsc"));
    EXPECT_TRUE(run.WriteSettingsFile("LANDevices.xml", devices));
    run.SetIni("MainWindow", "ShowTrayStatus", "1");
    run.SetIni("Options", "DontAskForExit", "1");
    return run.StartMainWindow(args);
}

// A run of one device of the description fixture on a scripted peer whose sysObjectID is
// object; the peer lives as long as the run.
struct PeerRun {
    PeerRun(const char* ident, const char* object)
        : peer(Values(run, object), "", 300)
    {
        EXPECT_TRUE(peer.Start());
        window = Start(run, "dsc/actions_e2e.dsc", Devices(ident, {peer.port()}));
        EXPECT_FALSE(window.empty()) << run.Output(0);
    }
    SkyraRun run;
    skytest::ScriptedPeer peer;
    ProbeLine window;
};

// Presses button in the dialog of the first process that holds text; false when none came.
bool Answer(const SkyraRun& run, const std::string& text, const char* button, int timeoutMs = 30000)
{
    ProbeLine box = run.WaitDialog(0, text, timeoutMs);
    return !box.empty() && Probe({"press", box["hwnd"], button}).status == 0;
}

// "Close" from the tray menu; the program ends cleanly.
void CloseFromTheTray(SkyraRun& run, const ProbeLine& w)
{
    Probe({"post", w.at("hwnd"), "WM_CLOSE", "1", "0"});
    EXPECT_EQ(0, run.WaitExit(0)) << run.Trace();
}

HWND Tree(const ProbeLine& w)
{
    for (const ProbeLine& child : Probe({"children", w.at("hwnd")}).lines) {
        if (child.count("class") && child.at("class") == "SysTreeView32")
            return HandleOf(child);
    }
    return nullptr;
}

std::string Hex(HWND h)
{
    char text[24];
    snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(h)));
    return text;
}

// The nodes of the tree: depth, text and whether selected, as "depth:text[*]" lines.
std::vector<std::string> Nodes(HWND tree)
{
    std::vector<std::string> nodes;
    for (const ProbeLine& n : Probe({"tree", Hex(tree)}).lines) {
        if (n.count("text"))
            nodes.push_back(n.at("depth") + ":" + n.at("text") + (n.at("selected") == "1" ? "*" : ""));
    }
    return nodes;
}

// Waits until a node of the tree holds text; false when none came.
bool WaitNode(HWND tree, const std::string& text, int timeoutMs = 30000)
{
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        for (const std::string& n : Nodes(tree)) {
            if (n.find(text) != std::string::npos)
                return true;
        }
        Sleep(100);
    }
    return false;
}

// Selects the first root node, or its first child, as a click on it does.
void Select(HWND tree, bool child)
{
    LRESULT node = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    if (child)
        node = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, node);
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, node);
}

// The tree of the run's window once the root's sub item is shown and selected; null when
// it did not come.
HWND SubItemSelected(const PeerRun& r)
{
    HWND tree = Tree(r.window);
    if (!WaitNode(tree, "1:sub item"))
        return nullptr;
    Select(tree, true);
    return WaitNode(tree, "1:sub item*") ? tree : nullptr;
}

TEST(ZmActions, InfotipShowsTheBalloonAndTheExtraButtonOpensTheProperties)
{
    PeerRun r("SkyraTip", ".1.3.6.1.4.1.32473.9.3");
    SkyraRun& run = r.run;
    ASSERT_FALSE(run.WaitDialog(0, "Change the access data?", 60000).empty()) << run.Trace();
    EXPECT_EQ("load is 17", std::string(skytest::TrayRecord(r.window).szInfo));
    ASSERT_TRUE(Answer(run, "Change the access data?", "Properties"));
    ProbeLine sheet = run.WaitDialog(0, "Properties");
    ASSERT_FALSE(sheet.empty()) << run.Trace();
    EXPECT_NE(std::string::npos, sheet["title"].find("tip ")) << sheet["title"];
    EXPECT_NE(std::string::npos, sheet["text"].find("Address")) << sheet["text"];
    Probe({"press", sheet["hwnd"], "Cancel"});
    ASSERT_EQ("1", Probe({"gone", sheet["hwnd"], "20000"})["gone"]);
    CloseFromTheTray(run, r.window);
}

TEST(ZmActions, MenuActionWithoutUsableAnswerAsksForTheAccessData)
{
    struct Case {
        const char* name;
        bool peer;           // a peer answers, with error status 4
    } cases[] = {{"no answer", false}, {"error status 4", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkyraRun run;
        std::string script = "[";
        for (int i = 0; i < 300; ++i)
            script += std::string(i ? "," : "") + "\"error:4:1\"";
        skytest::ScriptedPeer peer(skytest::HostPath(skytest::SourcePath("tests/fixtures/simdevice/SkyraRouter.values")),
                                   script + "]", 300);
        int port = skytest::FreeUdpPort();
        if (c.peer) {
            ASSERT_TRUE(peer.Start());
            port = peer.port();
        }
        ProbeLine w = Start(run, "dsc/SkyraRouter.dsc", Devices("SkyraRouter", {port}));
        ASSERT_FALSE(w.empty()) << run.Output(0);
        HWND tree = Tree(w);
        ASSERT_TRUE(WaitNode(tree, "127.0.0.1")) << run.Trace();
        Select(tree, false);
        ASSERT_TRUE(WaitNode(tree, "*"));
        // the menus are filled for the selected node as they open; "Restart device" is the
        // fourth entry of the root item
        Probe({"send", w["hwnd"], std::to_string(WM_INITMENU), "0", "0"});
        Probe({"post", w["hwnd"], "WM_COMMAND", "23503", "0"});
        ASSERT_TRUE(Answer(run, "Do you really want to restart", "Yes")) << run.Trace();
        ASSERT_TRUE(Answer(run, "The device did not respond to the last request.", "No", 120000)) << run.Trace();
        CloseFromTheTray(run, w);
    }
}

TEST(ZmActions, DoubleClickOnASubItemRunsItsDefaultEntry)
{
    PeerRun r("SkyraTemp", ".1.3.6.1.4.1.32473.9.4");
    SkyraRun& run = r.run;
    HWND tree = SubItemSelected(r);
    ASSERT_NE(nullptr, tree) << run.Trace();
    // a double click on the second row
    int row = static_cast<int>(SendMessageA(tree, TVM_GETITEMHEIGHT, 0, 0));
    Probe({"post", Hex(tree), std::to_string(WM_LBUTTONDBLCLK), "1", std::to_string(MAKELPARAM(20, row + row / 2))});
    ASSERT_TRUE(Answer(run, "Run the default of the sub item?", "No")) << run.Trace();
    CloseFromTheTray(run, r.window);
}

TEST(ZmActions, SessionEndWhileASubItemMenuIsOpenWaitsForTheMenu)
{
    PeerRun r("SkyraTemp", ".1.3.6.1.4.1.32473.9.4");
    SkyraRun& run = r.run;
    HWND tree = SubItemSelected(r);
    ASSERT_NE(nullptr, tree) << run.Trace();
    // the context menu of the selected node, as the menu key opens it
    Probe({"post", r.window["hwnd"], std::to_string(WM_CONTEXTMENU), std::to_string(reinterpret_cast<uintptr_t>(tree)),
           "-1"});
    ProbeLine menu;
    for (int i = 0; i < 300 && menu.empty(); ++i) {
        for (const ProbeLine& m : Probe({"find", "#32768", "*", "0", r.window["pid"]}).lines) {
            if (m.at("visible") == "1")
                menu = m;
        }
        if (menu.empty())
            Sleep(100);
    }
    ASSERT_FALSE(menu.empty());
    EXPECT_NE("0", Probe({"send", r.window["hwnd"], "WM_QUERYENDSESSION", "0", "0", "20000"})["result"]);
    std::string stored = skytest::ReadFile(run.dir() + "\\LANDevices.xml");
    EXPECT_NE(std::string::npos, stored.find("<Ident>SkyraTemp</Ident>")) << stored;
    Probe({"send", r.window["hwnd"], "WM_ENDSESSION", "1", "0", "20000"});
    // the window is still there while its menu is open; the close follows the menu
    EXPECT_EQ("0", Probe({"gone", r.window["hwnd"], "2000"})["gone"]);
    Probe({"post", r.window["hwnd"], std::to_string(WM_CANCELMODE), "0", "0"});
    Probe({"post", menu["hwnd"], "WM_KEYDOWN", std::to_string(VK_ESCAPE), "0"});
    EXPECT_EQ(0, run.WaitExit(0)) << run.Trace();
    EXPECT_EQ(stored, skytest::ReadFile(run.dir() + "\\LANDevices.xml"));
}

TEST(ZmActions, TempWindowTellsTheTemporaryWindowApart)
{
    PeerRun r("SkyraTemp", ".1.3.6.1.4.1.32473.9.4");
    SkyraRun& run = r.run;
    EXPECT_TRUE(WaitNode(Tree(r.window), "0:temp window 0")) << testing::PrintToString(Nodes(Tree(r.window)));
    ASSERT_EQ(1, run.Start("/temp /add:127.0.0.1:" + std::to_string(r.peer.port())));
    EXPECT_EQ(0, run.WaitExit(1));
    ProbeLine t = run.WaitWindow(0, kMain, "temporary");
    ASSERT_FALSE(t.empty()) << run.Trace();
    EXPECT_TRUE(WaitNode(Tree(t), "0:temp window 1", 60000)) << testing::PrintToString(Nodes(Tree(t)));
}

TEST(ZmActions, TraceHandOverStartsTheTraceProgram)
{
    SkyraRun run;
    std::string log = run.dir() + "\\started.txt";
    ASSERT_TRUE(CopyFileA(skytest::BinaryPath("tests/app/zm/app_zm_fakeprog.exe").c_str(),
                          (run.dir() + "\\Pathvex.exe").c_str(), FALSE));
    SetEnvironmentVariableA("SKY_FAKE_LOG", log.c_str());
    ProbeLine w = run.StartMainWindow();
    SetEnvironmentVariableA("SKY_FAKE_LOG", nullptr);
    ASSERT_FALSE(w.empty()) << run.Output(0);
    Probe({"copydata", w["hwnd"], "3", "00"});
    std::string started;
    for (int i = 0; i < 300 && started.empty(); ++i) {
        started = skytest::ReadFile(log);
        if (started.empty())
            Sleep(100);
    }
    EXPECT_EQ(0u, started.find("Pathvex.exe|")) << run.Trace();
}

TEST(ZmActions, SecondStartThroughAPathOfOtherCaseHandsItsListOver)
{
    SkyraRun run;
    ProbeLine w = run.StartMainWindow();
    ASSERT_FALSE(w.empty()) << run.Output(0);
    ASSERT_TRUE(run.WaitIni("Common", "Running", "1"));
    std::string path = run.dir() + "\\SKYRA.EXE";
    for (char& ch : path)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::string command = "\"" + path + "\" /add:127.0.0.4:9";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, run.dir().c_str(), &si, &pi));
    CloseHandle(pi.hThread);
    bool ended = WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(run.WaitText(-1, "Device list received: 127.0.0.4:9")) << run.Trace();
    EXPECT_EQ(1u, run.Windows(0, kMain).size());
}

}  // namespace
