// The wireless intrusion events view over the view harness: the access point's and the WLAN
// controller's tables from one fixture, which window an open with another table type finds,
// a restore that leaves the desktop alone, and the window state kept without [OpenWindows].
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "views/ZmWIDS.h"
#include "viewharness.h"

using viewtest::Column;
using viewtest::Headers;
using viewtest::ListOf;
using viewtest::Rows;
using viewtest::TimeText;
using viewtest::ViewHarness;
using viewtest::WindowText;

namespace {

using Texts = std::vector<std::string>;

const char kWLC[] = "Type\0EventTableWLC\0";
const char kAP[] = "TYPE\0eventtableap\0";

class WIDSView : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.Start("wids.values")) << h.Error();
        // the main window's start-up shows every view once; the views open without the show flag
        ASSERT_TRUE(h.WaitFor([] { return xPluginViewsShown(); }));
        PluginShowFlag = 0;
    }
    void TearDown() override { PluginShowFlag = 0; }
    // OpenView (or another action) with a parameter list; the device's window afterwards.
    HWND Run(const char* parameters, const char* action = "OpenView")
    {
        xPluginDevCommandRun(h.main(), h.device(), "WIDS", action, parameters, nullptr, nullptr);
        return h.Find(PLUGIN_KIND_WIDS, h.device());
    }
    HWND Open(const char* parameters)
    {
        HWND view = Run(parameters);
        EXPECT_NE(nullptr, view);
        EXPECT_TRUE(h.WaitIdle(view));
        return view;
    }
    ViewHarness h{"ViewsEvents.dsc", "ViewsEventsDev"};
};

TEST_F(WIDSView, BothTablesWithTheirCellsAndOrder)
{
    HWND view = Open(nullptr);
    HWND list = ListOf(view);
    EXPECT_EQ("Eventdev - Wireless IDS events", WindowText(view));
    EXPECT_EQ((Texts{"Time", "Type", "Rate", "Interface"}), Headers(list));
    auto rows = Rows(list);
    ASSERT_EQ(3u, rows.size()) << h.Trace();
    EXPECT_EQ((Texts{TimeText(3975307300), "Deauthenticate", "12", "WLAN-1"}), rows[0]);
    // type 16 and interface 5 have no name
    EXPECT_EQ((Texts{"Deauthenticate", "", "GenericError"}), Column(list, 1));
    EXPECT_EQ((Texts{"WLAN-1", "WLAN-2", ""}), Column(list, 3));
    // the first click on column 0 descends, the second ascends: the unnamed event by its time
    viewtest::ClickHeader(view, 0);
    EXPECT_EQ((Texts{"GenericError", "Deauthenticate", ""}), Column(list, 1));
    viewtest::ClickHeader(view, 0);
    EXPECT_EQ((Texts{"", "Deauthenticate", "GenericError"}), Column(list, 1));
    viewtest::ClickHeader(view, 2);
    EXPECT_EQ((Texts{"3", "7", "12"}), Column(list, 2));
    SendMessageA(view, WM_COMMAND, 16601, 0);
    ASSERT_FALSE(IsWindow(view));

    view = Open(kWLC);
    list = ListOf(view);
    EXPECT_EQ((Texts{"Time", "Type", "Rate", "Access point", "Interface", "AP-LAN-MAC address"}), Headers(list));
    rows = Rows(list);
    ASSERT_EQ(2u, rows.size()) << h.Trace();
    EXPECT_EQ((Texts{TimeText(3975307200), "EAPOLStart", "2", "AP-Hall", "WLAN-3"}),
              Texts(rows[0].begin(), rows[0].begin() + 5));
    // six octets: MAC with vendor; a text of 10 characters: empty
    EXPECT_EQ(0u, rows[0][5].find("00:50:56:11:22:33 (")) << rows[0][5];
    EXPECT_EQ("", rows[1][5]);
    EXPECT_EQ("BlockAck-Attack", rows[1][1]);
    // the LAN MAC sorts by its received text
    viewtest::ClickHeader(view, 5);
    EXPECT_EQ((Texts{"AP-Yard", "AP-Hall"}), Column(list, 3));
    viewtest::ClickHeader(view, 5);
    EXPECT_EQ((Texts{"AP-Hall", "AP-Yard"}), Column(list, 3));

    // its own refresh walks the controller's table again
    const std::string before = h.Requests();
    SendMessageA(view, WM_COMMAND, 16600, 0);
    ASSERT_TRUE(h.WaitIdle(view));
    EXPECT_NE(before, h.Requests());
    EXPECT_EQ(2u, Rows(list).size());
    EXPECT_EQ(std::string::npos, h.Requests().find("32473.99.20.", before.size()));
}

TEST_F(WIDSView, AnOpenWindowKeepsItsTable)
{
    HWND view = Open(kAP);
    ShowWindow(view, SW_MINIMIZE);
    // without the show flag it is only found
    EXPECT_EQ(view, Run(kWLC));
    EXPECT_TRUE(IsIconic(view));
    PluginShowFlag = 1;
    EXPECT_EQ(view, Run(kWLC));
    EXPECT_FALSE(IsIconic(view));
    h.Pump(100);
    EXPECT_EQ(1u, xPluginWindowList(PLUGIN_KIND_WIDS).GetCount());
    EXPECT_EQ(4u, Headers(ListOf(view)).size());
    EXPECT_EQ(3u, Rows(ListOf(view)).size());
}

TEST_F(WIDSView, RestoreOfAnOpenWindowLeavesTheDesktopAlone)
{
    HWND view = Open(nullptr);
    HWND other = CreateWindowExA(0, "STATIC", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, other);
    SetForegroundWindow(other);
    ASSERT_TRUE(h.WaitFor([&] { return GetForegroundWindow() == other; }));
    const HWND above = GetWindow(view, GW_HWNDPREV);
    PluginShowFlag = 1;
    EXPECT_EQ(view, Run(nullptr, "RestoreOpenView"));
    h.Pump(100);
    EXPECT_EQ(other, GetForegroundWindow());
    EXPECT_EQ(other, GetFocus());
    EXPECT_EQ(above, GetWindow(view, GW_HWNDPREV));
    DestroyWindow(other);
}

TEST_F(WIDSView, PlacementStoredAndAppliedWithoutOpenWindows)
{
    HWND view = Open(nullptr);
    const std::string key = h.Key(h.device());
    // the fitted size is stored at once
    EXPECT_NE("<none>", h.Ini("WIDSWindow", key + "_WindowPos"));
    SetWindowPos(view, nullptr, 40, 50, 420, 260, SWP_NOZORDER);
    SendMessageA(view, WM_APP_STOREVIEW, 0, 0);
    RECT stored;
    GetWindowRect(view, &stored);
    SendMessageA(view, WM_CLOSE, 0, 0);
    ASSERT_FALSE(IsWindow(view));

    view = Open(kWLC);
    RECT now;
    GetWindowRect(view, &now);
    EXPECT_EQ(stored.left, now.left);
    EXPECT_EQ(stored.top, now.top);
    EXPECT_EQ(stored.right - stored.left, now.right - now.left);
    EXPECT_EQ(stored.bottom - stored.top, now.bottom - now.top);
    EXPECT_TRUE(IsWindowVisible(view));
    EXPECT_EQ("<none>", h.Ini("OpenWindows", key));
    EXPECT_EQ(std::string::npos, h.IniText().find("[OpenWindows]"));
}

}  // namespace
