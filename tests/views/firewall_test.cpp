// The IPv4 and IPv6 firewall views over the view harness: the cells and images of a walk
// against snmpd with the simulated device, the order of the addresses, the twins' own
// [OpenWindows] bits, a refresh while a walk runs and a link without its table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source/zmvalue.h"
#include "views/zmfirewl.h"
#include "viewharness.h"

using viewtest::Column;
using viewtest::ListOf;
using viewtest::RowImage;
using viewtest::Rows;
using viewtest::ViewHarness;

namespace {

using Texts = std::vector<std::string>;

// Drives the IPv4 and IPv6 firewall log windows end to end, from the table walk to cells, row
// images, sort order and stored open state. A fresh harness is started before each test body. Most
// tests open their view through the fixture's helper, which returns once the walk has ended, so
// the list can be read at once. The refresh test needs a walk still in progress and therefore
// opens its view on the harness directly, against a scripted peer with slow answers.
class FirewallViews : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.Start("net.values")) << h.Error(); }
    // A failed expectation doesn't stop this helper, because the fatal gtest checks need a
    // function returning void; a caller that can't go on without the window has to assert on the
    // result itself.
    HWND Open(const char* module, PluginKind kind, ObjDevice* device)
    {
        HWND view = h.Open(module, kind, device);
        EXPECT_NE(nullptr, view);
        EXPECT_TRUE(h.WaitIdle(view));
        h.Pump(50);
        return view;
    }
    ViewHarness h{"ViewsNet.dsc", "ViewsNetDev"};
};

TEST_F(FirewallViews, CellsAndImagesOfTheWalk)
{
    HWND view = Open("Firewall", PLUGIN_KIND_FIREWALL, h.device());
    HWND list = ListOf(view);
    EXPECT_EQ("Netdev - Firewall Event Log", viewtest::WindowText(view));
    EXPECT_EQ((Texts{"Idx.", "System time", "Source address", "Dest. address", "Protocol", "Source port",
                     "Dest. port", "Filter rule", "Limit", "Action"}),
              viewtest::Headers(list));
    auto rows = Rows(list);
    ASSERT_EQ(4u, rows.size()) << h.Trace();
    char time[256];
    // The expected time comes from the program's own formatter, so the comparison holds under any
    // regional setting of the machine.
    xDlgGetDateTimeFormat(3786825600ull, time, sizeof time, true, true, false);
    EXPECT_EQ((Texts{"1", time, "192.168.1.20", "10.0.0.1", "17 (UDP)", "514 (syslog)", "53 (domain)",
                     "BLOCK-SYSLOG", "10 tot. pkts/h TX", "Packet rejected; SYSLOG sent"}),
              rows[0]);
    EXPECT_EQ(39, RowImage(list, 0));
    // GRE: no port names; no limit
    EXPECT_EQ((Texts{"47 (GRE)", "514", "0", "GRE-IN", "Immediately", "Packet accepted"}),
              Texts(rows[1].begin() + 4, rows[1].end()));
    EXPECT_EQ(37, RowImage(list, 1));
    EXPECT_EQ((Texts{"6 (TCP)", "40000 (safetynetp)", "80 (http)", "WEB", "64 kb/m", "Packet dropped; Line disconnected"}),
              Texts(rows[2].begin() + 4, rows[2].end()));
    // This row was dropped and also disconnected the line; the disconnection decides the image, 40
    // instead of the 38 of a plain drop.
    EXPECT_EQ(40, RowImage(list, 2));
    // a protocol without keyword, no source address
    EXPECT_EQ("0.0.0.0", rows[3][2]);
    EXPECT_EQ("200", rows[3][4]);
    EXPECT_EQ("7", rows[3][5]);
    EXPECT_EQ(38, RowImage(list, 3));
}

TEST_F(FirewallViews, AddressesSortAsNumbersOrAsTexts)
{
    HWND view = Open("Firewall", PLUGIN_KIND_FIREWALL, h.device());
    viewtest::ClickHeader(view, 2);
    EXPECT_EQ((Texts{"0.0.0.0", "9.1.2.3", "10.20.30.40", "192.168.1.20"}), Column(ListOf(view), 2));
    viewtest::ClickHeader(view, 2);
    EXPECT_EQ((Texts{"192.168.1.20", "10.20.30.40", "9.1.2.3", "0.0.0.0"}), Column(ListOf(view), 2));
    viewtest::ClickHeader(view, 0);
    // The gap between 3 and 5 shows that the column holds the index read from the device, not a
    // running row number.
    EXPECT_EQ((Texts{"1", "2", "3", "5"}), Column(ListOf(view), 0));

    HWND six = Open("FWIPv6", PLUGIN_KIND_FWIPV6, h.device());
    EXPECT_EQ("Netdev - IPv6-Firewall Log", viewtest::WindowText(six));
    EXPECT_EQ((Texts{"fe80::10", "fe80::9"}), Column(ListOf(six), 2));
    viewtest::ClickHeader(six, 2);
    // The walk already delivered this order, so the first click changes nothing visible; the
    // reversal after the second click is what proves that sorting happens.
    EXPECT_EQ((Texts{"fe80::10", "fe80::9"}), Column(ListOf(six), 2));
    viewtest::ClickHeader(six, 2);
    EXPECT_EQ((Texts{"fe80::9", "fe80::10"}), Column(ListOf(six), 2));
    // The list is still in descending order here, so row 1 is fe80::10 and row 0 is fe80::9.
    EXPECT_EQ("58 (IPv6-ICMP)", Rows(ListOf(six))[1][4]);
    EXPECT_EQ("22 (ssh)", Rows(ListOf(six))[0][6]);
}

TEST_F(FirewallViews, EachTwinKeepsItsOwnBit)
{
    HWND four = Open("Firewall", PLUGIN_KIND_FIREWALL, h.device());
    HWND six = Open("FWIPv6", PLUGIN_KIND_FWIPV6, h.device());
    // The stored value is a decimal text of both bits, 4 + 1024 = 1028; closing the IPv6 view
    // takes away 0x400 and leaves 4.
    EXPECT_EQ(std::to_string(0x4 | 0x400), h.Ini("OpenWindows", h.Key(h.device())));
    SendMessageA(six, WM_COMMAND, 7101, 0);
    EXPECT_FALSE(IsWindow(six));
    EXPECT_TRUE(IsWindow(four));
    EXPECT_EQ(std::to_string(0x4), h.Ini("OpenWindows", h.Key(h.device())));
    SendMessageA(four, WM_CLOSE, 0, 0);
    EXPECT_EQ("<none>", h.Ini("OpenWindows", h.Key(h.device())));
}

TEST_F(FirewallViews, RefreshViewWhileAWalkRunsWalksOnceMore)
{
    std::string values;
    // Builds an 11 by 2 table whose object names end in column, then row. Column 8 carries the
    // rule names; it is list column 7, since the list counts from 0.
    for (int column = 1; column <= 11; ++column)
        for (int row = 1; row <= 2; ++row)
            values += std::string(viewtest::kArc) + ".12.1.1." + std::to_string(column) + "." + std::to_string(row) +
                      (column == 8 ? (row == 1 ? " string RULE-ONE\n" : " string RULE-TWO\n") : " integer 6\n");
    skytest::WriteFile(h.dir().file("peer.values"), values);
    skytest::ScriptedPeer peer(skytest::HostPath(h.dir().file("peer.values")),
                               R"(["delay:1000","delay:1000","delay:1000"])", 60);
    // The timeout is raised before the view opens, so that the delayed answers still count as
    // answers.
    viewtest::ViewHarness::SetAnswerTimeout(10000);
    ASSERT_TRUE(peer.Start());
    ObjDevice* slow = h.AddDevice(h.main(), peer.port(), false);
    // The fixture's helper would wait until the walk is over, and the refresh requests below would
    // then come too late.
    HWND view = h.Open("Firewall", PLUGIN_KIND_FIREWALL, slow);
    ASSERT_NE(nullptr, view);
    ASSERT_TRUE(h.WaitFor([&] { return !Rows(ListOf(view)).empty(); }));
    // Two requests arrive during one walk, by device command and by window command; together they
    // may cause one repeat, not two.
    xPluginDevCommandRun(h.main(), slow, "Firewall", "RefreshView", nullptr, nullptr, nullptr);
    SendMessageA(view, WM_COMMAND, 7102, 0);
    // Counts walk starts by the request for the bare first column. The closing quote in the
    // pattern keeps out longer names such as column 10 or a name with a row number.
    auto starts = [&] {
        std::string log = peer.RequestLog();
        int n = 0;
        for (size_t at = log.find("99.12.1.1.1\""); at != std::string::npos; at = log.find("99.12.1.1.1\"", at + 1))
            ++n;
        return n;
    };
    ASSERT_TRUE(h.WaitFor([&] { return starts() == 2; })) << peer.RequestLog();
    ASSERT_TRUE(h.WaitIdle(view));
    // Leaves time for an unwanted third walk to show up before the count is taken again.
    h.Pump(300);
    EXPECT_EQ(2, starts());
    EXPECT_EQ((Texts{"RULE-ONE", "RULE-TWO"}), Column(ListOf(view), 7));
}

TEST_F(FirewallViews, LinkWithoutItsTableSendsNothing)
{
    ObjDevice* bare = h.AddDevice(h.main(), h.agentPort(), false, "ViewsNetBareDev");
    // Counted after the device was added, so that only requests caused by opening the view could
    // change the number.
    const size_t before = h.Requests().size();
    HWND view = Open("FWIPv6", PLUGIN_KIND_FWIPV6, bare);
    ASSERT_NE(nullptr, view);
    EXPECT_NE(std::string::npos, h.Trace().find("Missing OIDs!"));
    EXPECT_EQ(before, h.Requests().size());
    EXPECT_TRUE(Rows(ListOf(view)).empty());
    EXPECT_EQ(0u, viewtest::MenuState(view, 7102) & MF_GRAYED);
}

}  // namespace
