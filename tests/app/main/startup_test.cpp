// The program's start-up end to end: the first start with its settings, the hand-over of
// later starts, malformed hand-over data, a hung first instance, the trap port in use,
// the start after an end of Windows, closing, and the German user interface.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/common/ZmStart.h"
#include "support/skyrarun.h"
#include "support/unixhost.h"
#include "trayrecord.h"

using skytest::Probe;
using skytest::ProbeLine;
using skytest::ProbeResult;
using skytest::SkyraRun;

namespace {

// The WLAN edition registers another class, so looking for this one finds windows of the main
// edition only.
const char* kMain = "ZMWindowClass";

// Two lower-case digits per byte, the form the copydata probe takes. The cast to unsigned char
// keeps bytes from 0x80 up from being widened to negative numbers, which would print as ffffff..
// and be cut off by the three-byte buffer.
std::string Hex(const void* data, size_t size)
{
    std::string out;
    char b[3];
    for (size_t i = 0; i < size; ++i) {
        snprintf(b, sizeof b, "%02x", static_cast<const unsigned char*>(data)[i]);
        out += b;
    }
    return out;
}

// A valid kind-2 record as 40 digits for its 20 bytes. Tests make it malformed by cutting it to 38
// digits (19 bytes) or by appending "00" (21 bytes).
std::string WireHex(int32_t mode)
{
    StartOptions o = {START_EDITION_MAIN, mode, 0, 0, 1033, 0, 0, 0, nullptr};
    StartOptionsWire wire;
    StartOptionsToWire(o, &wire);
    return Hex(&wire, sizeof wire);
}

// The window once it is placed and shown (it is found as soon as it exists).
ProbeLine Shown(const ProbeLine& window)
{
    // Polls for about ten seconds. A window that disappears meanwhile gives an empty line; one
    // that stays hidden is returned as last seen, so "visible" is still for the caller to check.
    ProbeLine w = window;
    for (int i = 0; i < 200 && !w.empty() && w["visible"] != "1"; ++i) {
        Sleep(50);
        ProbeResult r = Probe({"info", window.at("hwnd")});
        w = r.lines.empty() ? ProbeLine() : r.lines[0];
    }
    return w;
}

// Starts the program and waits for its main window; fails the test when none comes. A
// trap port that another program took since it was chosen shows box 2019 first: OK.
ProbeLine StartMain(SkyraRun& run, const std::string& args = "")
{
    // Start returns the index of the process within the run. This has to be the first one, since
    // the waits below and in the tests look at process 0.
    int n = run.Start(args);
    EXPECT_EQ(0, n);
    // Window and box are tried in turn, because the main window does not come until the box is
    // answered. Each round gives the window 200 ms and takes one look for the box.
    for (int i = 0; i < 100; ++i) {
        ProbeLine w = run.WaitWindow(0, kMain, "*", 200);
        if (!w.empty())
            return Shown(w);
        ProbeLine box = run.WaitDialog(0, "cannot bind to port", 0);
        if (!box.empty())
            Probe({"press", box["hwnd"], "OK"});
    }
    // The function returns a value, so the failure is only recorded and the test goes on with an
    // empty line.
    ADD_FAILURE() << "no main window: " << run.Output(0);
    return ProbeLine();
}

// Asks the window for its mode: "2" is the normal window, "1" a temporary one. The message is
// sent, so an answer also proves that the window is alive and handles messages.
std::string Mode(const std::string& hwnd)
{
    return Probe({"send", hwnd, "WM_APP_TEMPWINDOW", "0", "0"})["result"];
}

// Times a text occurs in a trace.
int Occurrences(const std::string& text, const std::string& part)
{
    // The search goes on one character after each hit, so overlapping occurrences count too.
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(Startup, FirstStartWithSeededSettings)
{
    SkyraRun run;
    // taken as 0: a start from the Run key after a normal end still comes up
    run.SetIni("Options", "Autostart", "7");
    ProbeLine w = StartMain(run, "-Registry");
    EXPECT_EQ("Skyrameter", w["title"]);
    EXPECT_EQ("1", w["visible"]);
    EXPECT_TRUE(run.WaitIni("Common", "Running", "1"));
    // Index -1 looks in the trace, while an index from 0 up looks in the output of that process.
    EXPECT_TRUE(run.WaitText(-1, "Program ini file: " + run.IniPath())) << run.Trace();
    // traced before the trace file exists: on standard output
    EXPECT_TRUE(run.WaitText(0, "Destructive parameter from ini file!")) << run.Output(0);
    EXPECT_EQ("2", Mode(w["hwnd"]));
}

TEST(Startup, StoredPlacementOrCentredDefault)
{
    {
        SkyraRun run;
        // Lets the WM_CLOSE below end the program without the exit question.
        run.SetIni("Options", "DontAskForExit", "1");
        // placed once the start-up has run
        ProbeLine w = StartMain(run);
        ASSERT_TRUE(run.WaitIni("Common", "Running", "1"));
        // Read again, because StartMain may have seen the window before it was placed; "Running"
        // in the ini file marks the end of the start-up.
        w = Probe({"info", w["hwnd"]}).lines.at(0);
        RECT area;
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
        int x = std::stoi(w["x"]), width = std::stoi(w["w"]);
        // One pixel of tolerance for the halving: an area 1280 wide and a window 801 wide leave
        // 239.5, which may become 239 or 240.
        EXPECT_LE(std::abs(area.left + (area.right - area.left - width) / 2 - x), 1) << x;
        // closing stores the placement
        Probe({"post", w["hwnd"], "WM_CLOSE", "0", "0"});
        // The ini file is read only after the process has ended, since closing is what writes the
        // placement.
        EXPECT_EQ(0, run.WaitExit(0));
        EXPECT_EQ(w["x"], run.GetIni("MainWindow", "XPos"));
        EXPECT_EQ(w["w"], run.GetIni("MainWindow", "XSize"));
    }
    SkyraRun run;
    run.SetIni("MainWindow", "XPos", "100");
    run.SetIni("MainWindow", "YPos", "120");
    run.SetIni("MainWindow", "XSize", "500");
    run.SetIni("MainWindow", "YSize", "400");
    ProbeLine w = StartMain(run);
    ASSERT_TRUE(run.WaitIni("Common", "Running", "1"));
    w = Probe({"info", w["hwnd"]}).lines.at(0);
    EXPECT_EQ("100", w["x"]);
    EXPECT_EQ("120", w["y"]);
    EXPECT_EQ("500", w["w"]);
    EXPECT_EQ("400", w["h"]);
}

TEST(Startup, TrapPortIsRepairedInTheIniFile)
{
    // 0 and 70000 lie outside the usable ports 1 to 65535 and are replaced by 162. 161 is a valid
    // port and stays, even where the bind fails.
    struct Case {
        const char* stored;
        const char* after;
    } cases[] = {{"0", "162"}, {"70000", "162"}, {"161", "161"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SkyraRun run;
        run.SetIni("Options", "SNMPPortTrap", c.stored);
        ASSERT_EQ(0, run.Start(""));
        // a port another run holds, or one the user may not bind, shows the box first
        if (ProbeLine box = run.WaitDialog(0, "cannot bind to port", 5000); !box.empty())
            Probe({"press", box["hwnd"], "OK"});
        EXPECT_FALSE(run.WaitWindow(0, kMain).empty());
        // Read without a wait: the repaired value has to be in the file by the time the main
        // window exists.
        EXPECT_EQ(c.after, run.GetIni("Options", "SNMPPortTrap"));
    }
}

// With Autostart 2, a start with -Registry ends at once, with code 0 and no window, unless
// "Running" is still in the ini file. A normal end deletes that key, so its presence means that
// the last run was cut short.
TEST(Startup, AutostartTwoFollowsTheLastRun)
{
    {
        SkyraRun run;
        run.SetIni("Options", "Autostart", "2");
        ASSERT_EQ(0, run.Start("-Registry"));
        EXPECT_EQ(0, run.WaitExit(0));
        EXPECT_TRUE(run.Windows(0, kMain).empty());
    }
    {
        SkyraRun run;
        run.SetIni("Options", "Autostart", "2");
        run.SetIni("Common", "Running", "1");
        ASSERT_EQ(0, run.Start("-Registry"));
        EXPECT_FALSE(run.WaitWindow(0, kMain).empty());
    }
}

TEST(Startup, WlanEditionHasItsOwnWindowAndIniFile)
{
    SkyraRun run;
    // the main edition's rule does not hold for the WLAN edition
    run.SetIni("Options", "Autostart", "2");
    // With these settings the main edition would end at once, as AutostartTwoFollowsTheLastRun
    // shows; here the window must come up.
    ASSERT_EQ(0, run.Start("/wlan -Registry"));
    ProbeLine w = run.WaitWindow(0, "ZWWindowClass");
    ASSERT_FALSE(w.empty()) << run.Output(0);
    EXPECT_EQ("Skyrawave", w["title"]);
    EXPECT_EQ("2", Mode(w["hwnd"]));

    // The second process hands its list to the first and ends with 0. The login data must not
    // reach the trace, which the search for "secret" below checks once more.
    ASSERT_EQ(1, run.Start("/wlan /add:10.0.0.9:161:admin:secret"));
    EXPECT_EQ(0, run.WaitExit(1));
    EXPECT_TRUE(run.WaitText(-1, "Device list received: 10.0.0.9:161:***")) << run.Trace();
    // its copy of kind 1 is checked too; kind 3 is not its business
    EXPECT_EQ("0x0", Probe({"copydata", w["hwnd"], "1", "0800000061626364"})["result"]);
    // The record sent was eight bytes long and held "abcd" without a terminator.
    EXPECT_TRUE(run.WaitText(-1, "is not ended"));
    // The data are well formed ("a" and its terminator), so the kind alone is the reason that no
    // trace request may follow.
    Probe({"copydata", w["hwnd"], "3", "6100"});
    // A sent message the window must answer, so the copy data before it have been dealt with when
    // the trace is searched.
    EXPECT_EQ("2", Mode(w["hwnd"]));
    EXPECT_EQ(std::string::npos, run.Trace().find("secret"));
    EXPECT_EQ(std::string::npos, run.Trace().find("Trace request"));
    EXPECT_TRUE(run.Windows(0, kMain).empty());
}

TEST(HandOver, PlainSecondStartShowsTheFirstWindow)
{
    SkyraRun run;
    ProbeLine w = StartMain(run);
    ASSERT_TRUE(run.WaitIni("Common", "Running", "1"));
    // Sent rather than posted, so the window is already minimised when the next line checks it.
    Probe({"send", w["hwnd"], "WM_SYSCOMMAND", std::to_string(SC_MINIMIZE), "0"});
    ASSERT_EQ("1", Probe({"info", w["hwnd"]})["iconic"]);
    ASSERT_EQ(1, run.Start(""));
    EXPECT_EQ(0, run.WaitExit(1));
    // Still one window in the first process: a plain second start brings the old one forward and
    // opens no other.
    EXPECT_EQ(1u, run.Windows(0, kMain).size());
    ProbeLine after;
    // Restoring may lag behind the end of the second process, so it is polled for about five
    // seconds. The assignment in the condition keeps the last state for the checks below.
    for (int i = 0; i < 100 && (after = Probe({"info", w["hwnd"]}).lines.at(0))["iconic"] != "0"; ++i)
        Sleep(50);
    EXPECT_EQ("0", after["iconic"]);
    EXPECT_EQ("1", after["visible"]);
}

TEST(HandOver, TemporaryWindowsCascadeInTheFirstProcess)
{
    SkyraRun run;
    StartMain(run);
    ASSERT_EQ(1, run.Start("/temp"));
    EXPECT_EQ(0, run.WaitExit(1));
    // The window belongs to process 0, although process 1 was started with /temp. Shown waits
    // until it is visible, so that the positions compared below are meant to be final.
    ProbeLine t1 = Shown(run.WaitWindow(0, kMain, "Skyrameter - temporary ( 1 )"));
    ASSERT_FALSE(t1.empty());
    EXPECT_EQ("1", Mode(t1["hwnd"]));
    ASSERT_EQ(2, run.Start("/temp"));
    EXPECT_EQ(0, run.WaitExit(2));
    ProbeLine t2 = Shown(run.WaitWindow(0, kMain, "Skyrameter - temporary ( 2 )"));
    ASSERT_FALSE(t2.empty());
    // Each temporary window must be strictly to the right of and below the one before it.
    EXPECT_GT(std::stoi(t2["x"]), std::stoi(t1["x"]));
    EXPECT_GT(std::stoi(t2["y"]), std::stoi(t1["y"]));
    EXPECT_EQ(3u, run.Windows(0, kMain).size());
}

TEST(HandOver, DeviceListsArriveInOrder)
{
    SkyraRun run;
    StartMain(run);
    ASSERT_EQ(1, run.Start("/add:127.0.0.1:9:admin:secret,Description:one /add /add:127.0.0.2:9"));
    EXPECT_EQ(0, run.WaitExit(1));
    // Waits for the last list; the first one must then be in the trace already, so a single copy
    // of the trace is enough to compare positions.
    ASSERT_TRUE(run.WaitText(-1, "Device list received: 127.0.0.2:9")) << run.Trace();
    std::string trace = run.Trace();
    size_t first = trace.find("Device list received: 127.0.0.1:9:***,Description:one");
    EXPECT_NE(std::string::npos, first) << trace;
    EXPECT_LT(first, trace.find("Device list received: 127.0.0.2:9"));
    EXPECT_EQ(std::string::npos, trace.find("secret"));
    // Three /add switches but two lists: the bare one carries no value and sends nothing.
    EXPECT_EQ(2, Occurrences(trace, "Device list received"));

    // Nothing in the trace would mark the handling of an empty /add. The next start therefore
    // sends a real list, and a total of 3 after it proves that this one added none.
    ASSERT_EQ(2, run.Start("/add"));
    EXPECT_EQ(0, run.WaitExit(2));
    ASSERT_EQ(3, run.Start("/add:127.0.0.3:9"));
    EXPECT_EQ(0, run.WaitExit(3));
    ASSERT_TRUE(run.WaitText(-1, "Device list received: 127.0.0.3:9"));
    EXPECT_EQ(3, Occurrences(run.Trace(), "Device list received"));
}

TEST(HandOver, TheHundredAndFirstWindowIsRefused)
{
    SkyraRun run;
    ProbeLine w = StartMain(run);
    // The probe repeats the same record 99 times, which makes 100 windows with the main one. A
    // result other than 0x0 means that the window accepted the record. The long limit is for the
    // probe as a whole.
    ProbeResult made = Probe({"copydata", w["hwnd"], "2", WireHex(START_MODE_TEMPORARY), "20000", "99"}, 300000);
    ASSERT_EQ(99u, made.lines.size());
    for (const ProbeLine& l : made.lines)
        ASSERT_NE("0x0", l.at("result"));
    EXPECT_EQ(100u, run.Windows(0, kMain).size());

    // the refusal waits in its message box; the sender gives up first
    Probe({"copydata", w["hwnd"], "2", WireHex(START_MODE_TEMPORARY), "1000"});
    ProbeLine box = run.WaitDialog(0, "The maximum number of windows is reached");
    ASSERT_FALSE(box.empty());
    EXPECT_EQ("Skyrameter", box["title"]);
    EXPECT_EQ(0, Probe({"press", box["hwnd"], "OK"}).status);
    // The count is taken again after the box is closed, so the refused request cannot have opened
    // its window late.
    EXPECT_EQ(100u, run.Windows(0, kMain).size());
    EXPECT_TRUE(run.WaitText(-1, "Maximum number (100) of Skyrameter windows is reached!"));
}

TEST(HandOver, MalformedCopyDataIsRefused)
{
    SkyraRun run;
    ProbeLine w = StartMain(run);
    // Sizes are little-endian: 07000000 is 7, below the smallest record, and 28000000 is 40, more
    // than the data hold. The row "without end mark" has a sound record with the list "a" and then
    // simply stops. The text of the last row, "abc", has no terminator.
    struct Case {
        const char* kind;
        std::string hex;
        const char* traced;
    } cases[] = {
        {"1", "07000000610000000000000000", "record of 7 bytes"},
        {"1", "28000000610000000000000000", "record of 40 bytes"},
        {"1", "0800000061626364", "is not ended"},
        {"1", "0800000061000000", "without end mark"},
        {"2", WireHex(START_MODE_TEMPORARY).substr(0, 38), "Start options of 19 bytes refused"},
        {"2", WireHex(START_MODE_TEMPORARY) + "00", "Start options of 21 bytes refused"},
        {"3", "616263", "Trace text of 3 bytes without end refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.traced);
        ProbeResult r = Probe({"copydata", w["hwnd"], c.kind, c.hex});
        EXPECT_EQ("0x0", r["result"]);
        EXPECT_TRUE(run.WaitText(-1, c.traced)) << run.Trace();
    }
    // records before a bad one are kept
    EXPECT_EQ(1, Occurrences(run.Trace(), "Device list received: a"));
    // The same count without the "a": no other row may have delivered a list.
    EXPECT_EQ(1, Occurrences(run.Trace(), "Device list received"));
    EXPECT_EQ(1u, run.Windows(0, kMain).size());
    EXPECT_EQ("2", Mode(w["hwnd"]));
    // and good data still work
    EXPECT_NE("0x0", Probe({"copydata", w["hwnd"], "2", WireHex(START_MODE_TEMPORARY)})["result"]);
    // Copy data are handled before the send returns, so the new window can be counted without a
    // wait.
    EXPECT_EQ(2u, run.Windows(0, kMain).size());
}

TEST(HandOver, StoppedFirstInstanceDoesNotHangTheSecondStart)
{
    SkyraRun run;
    StartMain(run);
    int host = run.HostPid();
    ASSERT_NE(0, host);
    // A stopped process keeps its windows but answers no message, so the second start finds the
    // first instance and then gets no reply.
    ASSERT_EQ(0, skytest::HostShell("kill -STOP " + std::to_string(host)));
    ASSERT_EQ(1, run.Start("/add:127.0.0.1:9"));
    // The result is stored and checked only after the process has been continued, so a wrong code
    // does not leave it stopped.
    int code = run.WaitExit(1, 90000);
    skytest::HostShell("kill -CONT " + std::to_string(host));
    EXPECT_EQ(0, code) << run.Output(1);
    // The second process reports the failure on its own standard output and still ends with 0.
    EXPECT_NE(std::string::npos, run.Output(1).find("did not take copy data")) << run.Output(1);
}

TEST(Startup, TrapPortInUseShowsTheBoxAndGoesOn)
{
    SOCKET holder = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(INVALID_SOCKET, holder);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    // Bound on all local addresses, so the program cannot get the same port on any of them. The
    // socket stays open until the main window is up.
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(static_cast<u_short>(skytest::FreeUdpPort()));
    ASSERT_EQ(0, bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a));
    SkyraRun run;
    run.SetIni("Options", "SNMPPortTrap", std::to_string(ntohs(a.sin_port)).c_str());
    ASSERT_EQ(0, run.Start(""));
    ProbeLine box = run.WaitDialog(0, "cannot bind to port " + std::to_string(ntohs(a.sin_port)));
    ASSERT_FALSE(box.empty());
    EXPECT_EQ("Skyrameter", box["title"]);
    // The box comes before the main window, which appears only after OK.
    EXPECT_TRUE(run.Windows(0, kMain).empty());
    EXPECT_EQ(0, Probe({"press", box["hwnd"], "OK"}).status);
    EXPECT_FALSE(run.WaitWindow(0, kMain).empty());
    closesocket(holder);
}

TEST(Closing, ExitQuestionAndItsSwitch)
{
    SkyraRun run;
    ProbeLine w = StartMain(run);
    ASSERT_TRUE(run.WaitIni("Common", "Running", "1"));
    Probe({"post", w["hwnd"], "WM_CLOSE", "0", "0"});
    ProbeLine box = run.WaitDialog(0, "Do you wish to exit Skyrameter?");
    ASSERT_FALSE(box.empty());
    EXPECT_NE(std::string::npos, box["buttons"].find("Do not display this query again")) << box["buttons"];
    Probe({"press", box["hwnd"], "No"});
    ASSERT_EQ("1", Probe({"gone", box["hwnd"], "10000"})["gone"]);
    // The window still answers as the normal one, so "No" has cancelled the closing.
    EXPECT_EQ("2", Mode(w["hwnd"]));

    // Written while the program runs and effective at the next WM_CLOSE, so the switch is read on
    // closing and not just at the start.
    run.SetIni("Options", "DontAskForExit", "1");
    Probe({"post", w["hwnd"], "WM_CLOSE", "0", "0"});
    EXPECT_EQ(0, run.WaitExit(0));
    // A normal end deletes the key; AutostartTwoFollowsTheLastRun relies on the same key to tell
    // an interrupted run.
    EXPECT_EQ("<none>", run.GetIni("Common", "Running"));
}

TEST(Closing, LastWindowEndsTheProcess)
{
    SkyraRun run;
    run.SetIni("Options", "DontAskForExit", "1");
    ProbeLine w = StartMain(run);
    ASSERT_TRUE(run.WaitIni("Common", "Running", "1"));
    ASSERT_EQ(1, run.Start("/temp"));
    // Looked for in process 0: the second start only hands over its request, so both windows share
    // one process.
    ProbeLine t = run.WaitWindow(0, kMain, "temporary");
    ASSERT_FALSE(t.empty());
    Probe({"post", t["hwnd"], "WM_CLOSE", "0", "0"});
    ASSERT_EQ("1", Probe({"gone", t["hwnd"], "20000"})["gone"]);
    // WaitExit gives -1 while the process is still running, here after half a second. The closed
    // temporary window must neither end it nor delete "Running".
    EXPECT_EQ(-1, run.WaitExit(0, 500));
    EXPECT_EQ("1", run.GetIni("Common", "Running"));
    Probe({"post", w["hwnd"], "WM_CLOSE", "0", "0"});
    EXPECT_EQ(0, run.WaitExit(0));
    EXPECT_EQ("<none>", run.GetIni("Common", "Running"));
}

TEST(Closing, EndOfSessionInATemporaryWindowLeavesTheIniFile)
{
    SkyraRun run;
    ProbeLine w = StartMain(run);
    ASSERT_TRUE(run.WaitIni("Common", "Running", "1"));
    // Set only after the start-up, which deletes this key itself. The copy of the file taken next
    // therefore includes it.
    run.SetIni("Common", "Reboot", "1");
    std::string before = skytest::ReadFile(run.IniPath());
    ASSERT_EQ(1, run.Start("/temp"));
    ProbeLine t = run.WaitWindow(0, kMain, "temporary");
    ASSERT_FALSE(t.empty());
    // A wParam of 0 says that the session goes on after all, 1 that it ends. The temporary window
    // must leave the file untouched in both cases and close on the second.
    Probe({"send", t["hwnd"], "WM_ENDSESSION", "0", "0"});
    Probe({"send", t["hwnd"], "WM_ENDSESSION", "1", "0"});
    ASSERT_EQ("1", Probe({"gone", t["hwnd"], "20000"})["gone"]);
    // The whole file is compared, so any key that the temporary window wrote, changed or deleted
    // would show.
    EXPECT_EQ(before, skytest::ReadFile(run.IniPath()));
    // the normal window that goes on deletes "Reboot"
    Probe({"send", w["hwnd"], "WM_ENDSESSION", "0", "0"});
    EXPECT_EQ("<none>", run.GetIni("Common", "Reboot"));
}

// The tip of the window's tray icon while it is in the notification area, else empty.
std::string TrayTip(const ProbeLine& w)
{
    // An icon id of 0 is taken as "no icon", which lets callers poll for a text that is not empty.
    NOTIFYICONDATAA data = skytest::TrayRecord(w);
    return data.uID ? data.szTip : "";
}

// A tray icon shows in the notification area of the display.
bool TrayIconShown()
{
    // Both class names belong to Wine's X11 driver, so this check can find an icon only under
    // Wine. The tray may hold icons of other programs, and one visible icon of any of them is
    // enough.
    for (const ProbeLine& tray : Probe({"find", "__winex11_standalone_tray", "*"}).lines) {
        for (const ProbeLine& icon : Probe({"children", tray.at("hwnd")}).lines) {
            if (icon.at("class") == "__winex11_tray_icon" && icon.at("visible") == "1")
                return true;
        }
    }
    return false;
}

// The texts of the root nodes of the window's device tree.
std::vector<std::string> RootNodes(const ProbeLine& w)
{
    // Nodes below the roots are skipped, so an expanded device still counts once.
    std::vector<std::string> roots;
    for (const ProbeLine& child : Probe({"children", w.at("hwnd")}).lines) {
        if (child.count("class") && child.at("class") == "SysTreeView32") {
            for (const ProbeLine& node : Probe({"tree", child.at("hwnd")}).lines) {
                if (node.count("depth") && node.at("depth") == "0")
                    roots.push_back(node.at("text"));
            }
        }
    }
    return roots;
}

TEST(Startup, AfterAnEndOfWindowsTheDevicesComeUpAsAtAPlainStart)
{
    const std::string devices =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<LANDevices>\r\n\t<Version>8.84</Version>\r\n"
        "\t<Device>\r\n\t\t<IPAddress>127.0.0.1</IPAddress>\r\n\t\t<Port>9</Port>\r\n\t\t<Ident>SkyraRouter</Ident>\r\n"
        "\t</Device>\r\n\t<Device>\r\n\t\t<IPAddress>127.0.0.2</IPAddress>\r\n\t\t<Port>9</Port>\r\n"
        "\t\t<Ident>SkyraRouter</Ident>\r\n\t</Device>\r\n</LANDevices>\r\n";
    // A null value means that neither key is seeded. Both rows then go through the same checks,
    // which is how the two kinds of start are shown to end alike.
    struct Case {
        const char* name;
        const char* running;
        const char* reboot;
    } cases[] = {{"plain start", nullptr, nullptr}, {"after an end of Windows", "1", "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkyraRun run;
        // The fixture, the device list and the settings must all be there before StartMain.
        ASSERT_TRUE(run.CopyFixture("dsc/SkyraRouter.dsc", "SkyraRouter.dsc"));
        ASSERT_TRUE(run.WriteSettingsFile("LANDevices.xml", devices));
        run.SetIni("MainWindow", "ShowTrayStatus", "1");
        if (c.running) {
            run.SetIni("Common", "Running", c.running);
            run.SetIni("Common", "Reboot", c.reboot);
        }
        ProbeLine w = StartMain(run);
        ASSERT_FALSE(w.empty());
        // Start-up removes "Reboot" when it was seeded; in the plain row the key was never there,
        // so the wait has nothing to wait for.
        ASSERT_TRUE(run.WaitIni("Common", "Reboot", "<none>"));
        std::vector<std::string> roots;
        // Devices load after the window is up, hence up to 200 rounds of 100 ms. The loop stops at
        // two or more, and the check after it demands exactly two, so a doubled device fails.
        for (int i = 0; i < 200 && roots.size() < 2; ++i) {
            roots = RootNodes(w);
            if (roots.size() < 2)
                Sleep(100);
        }
        EXPECT_EQ(2u, roots.size());
        std::string tip;
        // The icon may come later than the tree, so it gets its own wait. An empty tip means that
        // there is no icon yet.
        for (int i = 0; i < 200 && tip.empty(); ++i) {
            tip = TrayTip(w);
            if (tip.empty())
                Sleep(100);
        }
        EXPECT_EQ("Skyrameter", tip);
        EXPECT_TRUE(TrayIconShown());
    }
}

TEST(Language, GermanExitQuestion)
{
    SkyraRun run;
    run.SetIni("Options", "Language", "Deutsch");
    ProbeLine w = StartMain(run);
    Probe({"post", w["hwnd"], "WM_CLOSE", "0", "0"});
    // Waits for an ASCII part of the question, so finding the box does not depend on how the
    // umlaut is encoded.
    ProbeLine box = run.WaitDialog(0, "beenden?");
    ASSERT_FALSE(box.empty());
    // The umlaut is two bytes of UTF-8. The literal is split behind it because "c" is a
    // hexadecimal digit and would otherwise be read as part of the escape \xb6.
    EXPECT_NE(std::string::npos, box["text"].find("M\xc3\xb6" "chten Sie Skyrameter beenden?")) << box["text"];
    EXPECT_NE(std::string::npos, box["buttons"].find("Diese Abfrage nicht mehr anzeigen")) << box["buttons"];
    // Buttons are pressed by their label, which is translated as well.
    Probe({"press", box["hwnd"], "Ja"});
    EXPECT_EQ(0, run.WaitExit(0));
}

}  // namespace
