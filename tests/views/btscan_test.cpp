// The Bluetooth scan view over the view harness: cells and order of a walk against snmpd
// with the simulated device, opening and raising, the record of open views, the close
// protocol against the scripted peer, rows shown while a slow walk runs, and a description
// without the table entry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "source/zmobjdev.h"
#include "views/ZmBTScan.h"
#include "views/zmtablewnd.h"
#include "viewharness.h"

using viewtest::Column;
using viewtest::ListOf;
using viewtest::Rows;
using viewtest::ViewHarness;
using viewtest::WindowText;

namespace {

const std::string kMask19 = std::to_string(1 << 19);

// A scripted peer's value file (full OIDs): stations (two unless given), every walked column.
std::string PeerValues(int stations = 2)
{
    std::string out;
    for (int column : {1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14}) {
        for (int row = 1; row <= stations; ++row) {
            std::string value = column == 1 ? (row == 1 ? "string 0050560a0b0c" : "string 7cd1c3aabbcc")
                                : column == 3 ? (row == 1 ? "integer -70" : "integer -80")
                                              : "integer 0";
            out += ".1.3.6.1.4.1.32473.99.1.1." + std::to_string(column) + "." + std::to_string(row) + " " + value +
                   "\n";
        }
    }
    return out;
}

class BTScanView : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.Start("btscan.values")) << h.Error(); }
    HWND Open(ObjDevice* device, HWND main = nullptr)
    {
        HWND view = h.Open("BTScan", PLUGIN_KIND_BTSCAN, device, main);
        EXPECT_NE(nullptr, view);
        EXPECT_TRUE(h.WaitIdle(view));
        return view;
    }
    // A device on a scripted peer that serves values by the script's steps; null when the
    // peer did not start.
    ObjDevice* PeerDevice(const std::string& values, const char* script)
    {
        skytest::WriteFile(h.dir().file("peer.values"), values);
        peer = std::make_unique<skytest::ScriptedPeer>(skytest::HostPath(h.dir().file("peer.values")), script, 60);
        return peer->Start() ? h.AddDevice(h.main(), peer->port(), false) : nullptr;
    }
    ViewHarness h{"ViewsBase.dsc", "ViewsBaseDev"};
    std::unique_ptr<skytest::ScriptedPeer> peer;
};

TEST_F(BTScanView, CellsOfTheWalk)
{
    HWND view = Open(h.device());
    EXPECT_EQ("Viewdev - Bluetooth Scan Results", WindowText(view));
    EXPECT_EQ((std::vector<std::string>{"Device address", "Address type", "RSSI", "Last seen", "Manufacturer",
                                        "Local name", "Name type", "iBeacon UUID", "iBeacon major", "iBeacon minor",
                                        "iBeacon measured power"}),
              viewtest::Headers(ListOf(view)));
    auto rows = Rows(ListOf(view));
    ASSERT_EQ(3u, rows.size()) << h.Trace();
    EXPECT_EQ((std::vector<std::string>{"00:50:56:0a:0b:0c", "Public", "-70 dBm", "12/21/2025 12:00:00 PM", "Acme",
                                        "Beacon One", "Complete", "f7826da6-4fa2-4e98-8024-bc5b71e0893e", "100", "7",
                                        "-59 dBm"}),
              rows[0]);
    // 11 characters: no address shown; no iBeacon data: the last four cells empty
    EXPECT_EQ((std::vector<std::string>{"", "Random", "-80 dBm", "12/22/2025 12:00:00 PM", "Bolt", "Band",
                                        "Shortened", "", "", "", ""}),
              rows[1]);
    // seen before 1970
    EXPECT_EQ("", rows[2][3]);
    // columns 5 and 6 are not walked
    EXPECT_EQ(std::string::npos, h.Requests().find("99.1.1.5.")) << h.Requests();
}

TEST_F(BTScanView, SortingByHeaderClicks)
{
    HWND view = Open(h.device());
    HWND list = ListOf(view);
    // the first click on column 0 (column 0, not sorted) sorts descending, by the stored text
    viewtest::ClickHeader(view, 0);
    EXPECT_EQ((std::vector<std::string>{"7c:d1:c3:aa:bb:cc", "00:50:56:0a:0b:0c", ""}), Column(list, 0));
    const struct {
        const char* step;
        std::vector<std::string> rssi;
    } clicks[] = {
        {"ascending", {"-80 dBm", "-75 dBm", "-70 dBm"}},
        {"descending", {"-70 dBm", "-75 dBm", "-80 dBm"}},
        {"ascending again", {"-80 dBm", "-75 dBm", "-70 dBm"}},
    };
    for (const auto& c : clicks) {
        viewtest::ClickHeader(view, 2);
        EXPECT_EQ(c.rssi, Column(list, 2)) << c.step;
    }
    // refresh: the rows in delivery order, the sort state kept (the next click descends)
    SendMessageA(view, WM_COMMAND, 15251, 0);
    ASSERT_TRUE(h.WaitIdle(view));
    EXPECT_EQ((std::vector<std::string>{"-70 dBm", "-80 dBm", "-75 dBm"}), Column(list, 2));
    viewtest::ClickHeader(view, 2);
    EXPECT_EQ((std::vector<std::string>{"-70 dBm", "-75 dBm", "-80 dBm"}), Column(list, 2));
    // the last-seen stamps compare as numbers: the one of 1900 first
    viewtest::ClickHeader(view, 3);
    EXPECT_EQ("", Column(list, 3)[0]);
}

TEST_F(BTScanView, OpeningRaisesAndRecordsTheView)
{
    HWND view = Open(h.device());
    EXPECT_EQ(kMask19, h.Ini("OpenWindows", h.Key(h.device())));
    ShowWindow(view, SW_MINIMIZE);
    EXPECT_EQ(view, h.Open("BTScan", PLUGIN_KIND_BTSCAN, h.device()));
    EXPECT_FALSE(IsIconic(view));
    EXPECT_NE("<none>", h.Ini("BTScanWindow", h.Key(h.device()) + "_WindowPos"));
    EXPECT_EQ(1u, xPluginWindowList(PLUGIN_KIND_BTSCAN).GetCount());

    // the same device in a second main window: a window of its own
    HWND second = h.NewMain(false);
    HWND other = Open(h.device(), second);
    EXPECT_NE(view, other);
    EXPECT_EQ(view, h.Find(PLUGIN_KIND_BTSCAN, h.device()));
    EXPECT_EQ(other, h.Find(PLUGIN_KIND_BTSCAN, h.device(), second));

    // a temporary main window: the suffix in the title, nothing in the ini file
    HWND temporary = h.NewMain(true);
    ObjDevice* device = h.AddDevice(temporary, h.agentPort(), false);
    const std::string before = h.IniText();
    HWND tempView = Open(device, temporary);
    EXPECT_NE(std::string::npos, WindowText(tempView).find("Bluetooth Scan Results - temporary ("))
        << WindowText(tempView);
    SendMessageA(tempView, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    SendMessageA(tempView, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(tempView));
    EXPECT_EQ(before, h.IniText());
}

TEST_F(BTScanView, OpenWindowsBitByTheWayAViewCloses)
{
    HWND view = Open(h.device());
    SendMessageA(view, WM_COMMAND, 15252, 0);
    EXPECT_FALSE(IsWindow(view));
    EXPECT_EQ("<none>", h.Ini("OpenWindows", h.Key(h.device())));

    view = Open(h.device());
    EXPECT_TRUE(xPluginWindowsCloseAll(h.main()));
    EXPECT_FALSE(IsWindow(view));
    EXPECT_EQ(kMask19, h.Ini("OpenWindows", h.Key(h.device())));
    EXPECT_NE("<none>", h.Ini("BTScanWindow", h.Key(h.device()) + "_ColSize"));

    view = Open(h.device());
    xPluginDevWindowsClose(h.main(), h.device());
    EXPECT_FALSE(IsWindow(view));
    EXPECT_EQ("<none>", h.Ini("OpenWindows", h.Key(h.device())));
    for (const char* key : {"_ColSize", "_Options", "_WindowPos"})
        EXPECT_EQ("<none>", h.Ini("BTScanWindow", h.Key(h.device()) + key)) << key;
}

TEST_F(BTScanView, MissingTableEntrySendsNothing)
{
    ObjDevice* bare = h.AddDevice(h.main(), h.agentPort(), false, "ViewsBareDev");
    HWND view = Open(bare);
    ASSERT_NE(nullptr, view);
    EXPECT_NE(std::string::npos, h.Trace().find("Missing OIDs!"));
    EXPECT_EQ("", h.Requests());
    EXPECT_TRUE(Rows(ListOf(view)).empty());
    EXPECT_EQ(0u, viewtest::MenuState(view, 15251) & MF_GRAYED);
}

// Counts the view's completions that reach the message queue, and its destruction.
struct QueueWatch {
    static HWND view;
    static int done, destroyed;
    static LRESULT CALLBACK gGet(int code, WPARAM wParam, LPARAM lParam)
    {
        const MSG* msg = reinterpret_cast<const MSG*>(lParam);
        if (code >= 0 && wParam == PM_REMOVE && msg->hwnd == view && msg->message == WM_APP + 101)
            ++done;
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static LRESULT CALLBACK gCall(int code, WPARAM wParam, LPARAM lParam)
    {
        const CWPSTRUCT* msg = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code >= 0 && msg->hwnd == view && msg->message == WM_DESTROY)
            ++destroyed;
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
};
HWND QueueWatch::view = nullptr;
int QueueWatch::done = 0;
int QueueWatch::destroyed = 0;

TEST_F(BTScanView, CloseDuringTheWalkWaitsForItsEnd)
{
    ObjDevice* slow = PeerDevice(PeerValues(), R"(["delay:400","delay:400","delay:400","delay:400"])");
    ASSERT_NE(nullptr, slow);
    HWND view = h.Open("BTScan", PLUGIN_KIND_BTSCAN, slow);
    ASSERT_NE(nullptr, view);
    ASSERT_TRUE(h.WaitFor([&] { return peer->RequestLog().find("\"type\": 161") != std::string::npos; }));
    EXPECT_EQ(kMask19, h.Ini("OpenWindows", h.Key(slow)));

    QueueWatch::view = view;
    HHOOK get = SetWindowsHookExA(WH_GETMESSAGE, QueueWatch::gGet, nullptr, GetCurrentThreadId());
    HHOOK call = SetWindowsHookExA(WH_CALLWNDPROC, QueueWatch::gCall, nullptr, GetCurrentThreadId());
    SendMessageA(view, WM_COMMAND, 15252, 0);
    EXPECT_TRUE(IsWindow(view));  // the walk still runs
    EXPECT_TRUE(h.WaitFor([&] { return !IsWindow(view); }));
    h.Pump(100);
    UnhookWindowsHookEx(get);
    UnhookWindowsHookEx(call);
    EXPECT_EQ(0, QueueWatch::done);
    EXPECT_EQ(1, QueueWatch::destroyed);
    EXPECT_EQ("<none>", h.Ini("OpenWindows", h.Key(slow)));
}

TEST_F(BTScanView, RowsShowWhileTheWalkRuns)
{
    ObjDevice* slow = PeerDevice(PeerValues(), R"(["delay:1500","delay:1500","delay:1500","delay:1500","delay:1500"])");
    ASSERT_NE(nullptr, slow);
    HWND view = h.Open("BTScan", PLUGIN_KIND_BTSCAN, slow);
    ASSERT_NE(nullptr, view);
    CTableWnd* table = CWndBase::From<CTableWnd>(view);
    ASSERT_NE(nullptr, table);
    // the first station is in the list long before the walk's end
    EXPECT_TRUE(h.WaitFor([&] { return table->IsBusy() && Rows(ListOf(view)).size() == 1; }, 30000)) << h.Trace();
    ASSERT_TRUE(h.WaitIdle(view, 30000));
    EXPECT_EQ((std::vector<std::string>{"-70 dBm", "-80 dBm"}), Column(ListOf(view), 2)) << h.Trace();
}

TEST_F(BTScanView, EveryRowIsInTheListWhenTheWalkEnds)
{
    ObjDevice* device = PeerDevice(PeerValues(300), "[]");
    ASSERT_NE(nullptr, device);
    HWND view = h.Open("BTScan", PLUGIN_KIND_BTSCAN, device);
    ASSERT_NE(nullptr, view);
    CTableWnd* table = CWndBase::From<CTableWnd>(view);
    ASSERT_NE(nullptr, table);
    // read as soon as busy clears, with no message handled in between
    size_t rows = 0;
    ASSERT_TRUE(h.WaitFor([&] {
        if (table->IsBusy())
            return false;
        rows = static_cast<size_t>(SendMessageA(ListOf(view), LVM_GETITEMCOUNT, 0, 0));
        return true;
    }, 60000));
    EXPECT_EQ(300u, rows) << h.Trace();
    EXPECT_EQ(300u, Rows(ListOf(view)).size());
}

TEST_F(BTScanView, WalkThatTimesOutKeepsItsRows)
{
    ObjDevice* flaky = PeerDevice(PeerValues(), R"(["answer","answer","drop"])");
    ASSERT_NE(nullptr, flaky);
    HWND view = Open(flaky);
    EXPECT_EQ((std::vector<std::string>{"-70 dBm", "-80 dBm"}), Column(ListOf(view), 2)) << h.Trace();
}

}  // namespace
