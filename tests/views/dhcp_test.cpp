// The DHCP view over the view harness: cells and order of a walk against snmpd with the
// simulated device, and its own refresh command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source/zmvalue.h"
#include "views/ZmDHCP.h"
#include "viewharness.h"

using viewtest::Column;
using viewtest::ListOf;
using viewtest::Rows;
using viewtest::ViewHarness;

namespace {

class DHCPView : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.Start("dhcp.values")) << h.Error(); }
    ViewHarness h{"ViewsRead.dsc", "ViewsReadDev"};
};

TEST_F(DHCPView, CellsOrderAndRefresh)
{
    HWND view = h.Open("DHCP", PLUGIN_KIND_DHCP, h.device());
    ASSERT_NE(nullptr, view);
    ASSERT_TRUE(h.WaitIdle(view));
    HWND list = ListOf(view);
    EXPECT_EQ("Readdev - DHCP", viewtest::WindowText(view));
    auto rows = Rows(list);
    ASSERT_EQ(4u, rows.size()) << h.Trace();
    // the kinds served as the octets 08 00, 18 00, 00 10 and 80 00
    EXPECT_EQ((std::vector<std::string>{"Dynamic", "Dynamic, Static", "Relay", ""}), Column(list, 4));
    char lease[DLG_VALUE_TEXT_SIZE];
    xDlgDurationText(5400, lease, sizeof lease);
    EXPECT_EQ(lease, rows[0][2]);
    EXPECT_EQ(0u, rows[0][1].find("00:50:56:01:02:03 (")) << rows[0][1];
    // five octets: no MAC shown
    EXPECT_EQ("", rows[2][1]);
    EXPECT_EQ("", rows[1][6]);
    EXPECT_EQ("laptop", rows[0][3]);
    EXPECT_EQ("INTRANET", rows[0][5]);

    // addresses as texts: ".10" before ".9" (the first click on column 0 descends)
    viewtest::ClickHeader(view, 0);
    viewtest::ClickHeader(view, 0);
    EXPECT_EQ((std::vector<std::string>{"10.0.0.10", "10.0.0.200", "10.0.0.7", "10.0.0.9"}), Column(list, 0));
    // the five-octet MAC sorts by its received text
    viewtest::ClickHeader(view, 1);
    EXPECT_EQ("phone", Column(list, 3)[0]);

    // 23001 is not this window's refresh; 15100 is
    const std::string before = h.Requests();
    SendMessageA(view, WM_COMMAND, 23001, 0);
    h.Pump(100);
    EXPECT_EQ(before, h.Requests());
    SendMessageA(view, WM_COMMAND, 15100, 0);
    ASSERT_TRUE(h.WaitIdle(view));
    EXPECT_NE(before, h.Requests());
    EXPECT_EQ(4u, Rows(list).size());
    EXPECT_EQ(std::to_string(1 << 7), h.Ini("OpenWindows", h.Key(h.device())));
}

}  // namespace
