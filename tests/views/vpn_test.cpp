// The VPN view over the view harness: the firmware's answer decides columns, table and the
// moment the window shows; cells, images and order of the rows; refreshes while a walk runs
// against the scripted peer; the header's widths in the window state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "views/zmvpn.h"
#include "viewharness.h"

using viewtest::Column;
using viewtest::Headers;
using viewtest::ListOf;
using viewtest::RowImage;
using viewtest::Rows;
using viewtest::ViewHarness;

namespace {

using Texts = std::vector<std::string>;

// The fixture with a firmware version (none: no version entry).
std::string Values(const std::string& firmware)
{
    return viewtest::FixtureWithVersion("net", ".11.3.0", firmware);
}

// The same lines with full OIDs, for the scripted peer.
std::string PeerValues(const std::string& firmware)
{
    // Lines that start with a dot are OIDs relative to the arc and get it put in front; all
    // others, such as blank ones, are dropped.
    std::string out, text = Values(firmware);
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        // A last line without a newline ends at the text's end; the next start then lies behind it
        // and the loop stops.
        if (end == std::string::npos)
            end = text.size();
        if (text[at] == '.')
            out += viewtest::kArc + text.substr(at, end - at) + "\n";
    }
    return out;
}

// Columns of a table entry asked in a request log (simdevice's or the peer's).
std::set<std::string> AskedColumns(const std::string& log, const char* entry)
{
    std::set<std::string> columns;
    // The greedy group takes the whole column number: "99.11.2.1.21.…" gives "21", not "2". The
    // set keeps each column once, however many rows were walked, so its size is the number of
    // different columns asked.
    std::regex asked(std::string("99\\.11\\.") + entry + "\\.1\\.(\\d+)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), asked); it != std::sregex_iterator(); ++it)
        columns.insert((*it)[1]);
    return columns;
}

// Walks of entry 2 that the peer saw begin: a GetNext of the bare first column.
int WalkStarts(const std::string& peerLog)
{
    int starts = 0;
    // The closing quote makes the match exact: later requests of a walk carry a row index after
    // the column, and column 11 continues with another digit, so neither is counted.
    for (size_t at = peerLog.find("99.11.2.1.1\""); at != std::string::npos; at = peerLog.find("99.11.2.1.1\"", at + 1))
        ++starts;
    return starts;
}

class VpnView : public ::testing::Test {
protected:
    // Version 8.00 gives the full set of columns. Tests that need another version replace the
    // values, and those with a slow or mute peer add a second device.
    void SetUp() override { ASSERT_TRUE(h.Start(Values("8.00"))) << h.Error(); }
    HWND Open(ObjDevice* device)
    {
        HWND view = h.Open("Vpn", PLUGIN_KIND_VPN, device);
        EXPECT_NE(nullptr, view);
        EXPECT_TRUE(Loaded(view)) << h.Trace();
        return view;
    }
    // Shown once the firmware answered, then idle after its walk.
    bool Loaded(HWND view, int ms = 20000)
    {
        // The window object may not be attached yet, so a null pointer just means another round.
        // Idle alone would not do: the view could be between its firmware answer and the walk,
        // hence the check for visibility as well.
        bool done = h.WaitFor(
            [view] {
                CTableWnd* w = CWndBase::From<CTableWnd>(view);
                return w && IsWindowVisible(view) && !w->IsBusy();
            },
            ms);
        h.Pump(50);
        return done;
    }
    ViewHarness h{"ViewsNet.dsc", "ViewsNetDev"};
};

TEST_F(VpnView, FirmwareDecidesColumnsTableAndWalk)
{
    // The eight columns that each version shows; newer firmware inserts its own between them, so
    // the longer lists are written out in full.
    const Texts oldest = {"Name", "State", "Short Hold", "Connection", "Gateway", "Encryption Algorithm",
                          "Hash Algorithm", "Hmac Algorithm"};
    const struct {
        const char* firmware;
        Texts headers;
        const char* entry;
        // More columns are walked than shown, since some cells join two values, such as algorithm
        // and key length in "AES (256 bit)". Version 3.10 thus walks 12 for 8 headers.
        size_t walked;
        const char* firstName;
    } cases[] = {
        {"3.10", oldest, "1", 12, "Legacy-Hamburg"},
        {"5.10",
         {"Name", "State", "Last Error", "Short Hold", "Connection", "Gateway", "Encryption Algorithm",
          "Hash Algorithm", "Hmac Algorithm", "Compression Algorithm"},
         "2", 14, "Branch-Berlin"},
        {"8.00",
         {"Name", "State", "Last Error", "Short Hold", "Connection", "Gateway", "Nat Detection",
          "Encryption Algorithm", "Hash Algorithm", "Hmac Algorithm", "Compression Algorithm", "SSL Encapsulation"},
         "2", 16, "Branch-Berlin"},
    };
    for (const auto& c : cases) {
        h.SetValues(Values(c.firmware));
        // The log keeps growing over the cases. Cutting it here keeps the columns asked for the
        // previous version out of this one's count.
        const size_t before = h.Requests().size();
        HWND view = Open(h.device());
        const std::string log = h.Requests().substr(before);
        EXPECT_EQ(c.headers, Headers(ListOf(view))) << c.firmware;
        EXPECT_EQ(c.walked, AskedColumns(log, c.entry).size()) << c.firmware << "\n" << log;
        // The other table must stay untouched: for entry 1 that is entry 2, and the reverse.
        EXPECT_TRUE(AskedColumns(log, c.entry[0] == '1' ? "2" : "1").empty()) << c.firmware;
        // Fatal, because the next check reads the first cell of the first row.
        ASSERT_FALSE(Rows(ListOf(view)).empty()) << c.firmware;
        EXPECT_EQ(c.firstName, Rows(ListOf(view))[0][0]) << c.firmware;
        // With this view alone open, the device's value is 1 << 3, that is 8. After the close
        // below the entry is gone again.
        EXPECT_EQ(std::to_string(1 << 3), h.Ini("OpenWindows", h.Key(h.device()))) << c.firmware;
        // The view closes within this call, so the next version gets a new window and its columns
        // are built afresh.
        SendMessageA(view, WM_COMMAND, 6101, 0);
        EXPECT_FALSE(IsWindow(view));
        EXPECT_EQ("<none>", h.Ini("OpenWindows", h.Key(h.device()))) << c.firmware;
    }
}

TEST_F(VpnView, CellsAndImages)
{
    HWND view = Open(h.device());
    HWND list = ListOf(view);
    auto rows = Rows(list);
    ASSERT_EQ(3u, rows.size()) << h.Trace() << "\nREQ\n" << h.Requests();
    EXPECT_EQ((Texts{"Branch-Berlin", "Connected", "", "30 seconds", "Internet", "9.200.0.1", "Both gateways",
                     "AES (256 bit)", "SHA (160 bit)", "HMAC-SHA (96 bit)", "LZS", "Yes"}),
              rows[0]);
    // State and last error together choose the image: a connected row without an error shows 28,
    // while the two rows below, not connected and with an error, show 43.
    EXPECT_EQ(28, RowImage(list, 0));
    EXPECT_EQ("Not connected", rows[1][1]);
    // This row's error comes from the numeric code, looked up as a text; the first row has code 0
    // and an empty cell.
    EXPECT_EQ("License exceeded - no more VPN tunnels available (Initiator)", rows[1][2]);
    EXPECT_EQ("No NAT", rows[1][6]);
    EXPECT_EQ("No", rows[1][11]);
    EXPECT_EQ(43, RowImage(list, 1));
    EXPECT_EQ((Texts{"Home-Office", "Incoming call", "IPSec PFS group mismatch (Responder, IPSec)", "120 seconds",
                     "Mobile-LTE", "", "Local gateway", "AES (192 bit)", "MD5 (128 bit)", "HMAC-MD5 (96 bit)", "LZS",
                     ""}),
              rows[2]);
    EXPECT_EQ(43, RowImage(list, 2));
    EXPECT_EQ("Netdev - VPN Connections", viewtest::WindowText(view));
}

TEST_F(VpnView, SortingByHeaderClicks)
{
    HWND view = Open(h.device());
    HWND list = ListOf(view);
    // The clicks build on each other, so their order matters. The list opens sorted by name
    // ascending, which is why the first click on Name already reverses it, while a first click on
    // another column sorts ascending. State follows its numbers: by text, "Connected" would put
    // Branch-Berlin first, but its 7 puts it last.
    const struct {
        int column;
        const char* step;
        Texts names;
    } clicks[] = {
        {0, "first click on Name: descending", {"Home-Office", "Branch-Munich", "Branch-Berlin"}},
        {0, "again: ascending", {"Branch-Berlin", "Branch-Munich", "Home-Office"}},
        // gateways as numbers, the empty one first: "", 9.200.0.1, 10.0.0.9
        {5, "Gateway", {"Home-Office", "Branch-Berlin", "Branch-Munich"}},
        {5, "Gateway again", {"Branch-Munich", "Branch-Berlin", "Home-Office"}},
        // by the shown text: 128, 192, 256 bit
        {7, "Encryption", {"Branch-Munich", "Home-Office", "Branch-Berlin"}},
        {1, "State by number: 2, 5, 7", {"Branch-Munich", "Home-Office", "Branch-Berlin"}},
        // SSL does not sort: the order stays
        {11, "SSL", {"Branch-Munich", "Home-Office", "Branch-Berlin"}},
    };
    for (const auto& c : clicks) {
        viewtest::ClickHeader(view, c.column);
        EXPECT_EQ(c.names, Column(list, 0)) << c.step;
    }
}

TEST_F(VpnView, HiddenUntilTheFirmwareAnswers)
{
    skytest::WriteFile(h.dir().file("peer.values"), PeerValues("8.00"));
    // The single delay falls on the first request, the one for the firmware, and leaves 1.5
    // seconds in which the view must stay hidden.
    skytest::ScriptedPeer peer(skytest::HostPath(h.dir().file("peer.values")), R"(["delay:1500"])", 60);
    // Has to be longer than the scripted delay; otherwise the request would time out and the view
    // would fall back to the oldest columns.
    ViewHarness::SetAnswerTimeout(10000);
    ASSERT_TRUE(peer.Start());
    ObjDevice* slow = h.AddDevice(h.main(), peer.port(), false);
    // The harness's Open instead of the fixture's, which would wait until the view is loaded and
    // miss the hidden phase.
    HWND view = h.Open("Vpn", PLUGIN_KIND_VPN, slow);
    ASSERT_NE(nullptr, view);
    // Waits until the peer has received the request, so that the next three checks run while its
    // answer is still held back.
    ASSERT_TRUE(h.WaitFor([&] { return peer.RequestLog().find("\"type\": 160") != std::string::npos; }));
    EXPECT_FALSE(IsWindowVisible(view));
    // An open view is recorded when it shows, not when its window is created.
    EXPECT_EQ("<none>", h.Ini("OpenWindows", h.Key(slow)));
    EXPECT_TRUE(Headers(ListOf(view)).empty());
    ASSERT_TRUE(Loaded(view));
    EXPECT_EQ(12u, Headers(ListOf(view)).size());
    EXPECT_EQ(3u, Rows(ListOf(view)).size());
}

TEST_F(VpnView, WithoutFirmwareAnswerTheOldestColumnsOfEntryOne)
{
    skytest::WriteFile(h.dir().file("peer.values"), PeerValues("8.00"));
    // The drop hits the firmware request. The walk after it is answered, which is how the rows of
    // entry 1 can arrive.
    skytest::ScriptedPeer peer(skytest::HostPath(h.dir().file("peer.values")), R"(["drop"])", 60);
    ASSERT_TRUE(peer.Start());
    ObjDevice* mute = h.AddDevice(h.main(), peer.port(), false);
    HWND view = h.Open("Vpn", PLUGIN_KIND_VPN, mute);
    ASSERT_NE(nullptr, view);
    // A longer limit than the usual 20 seconds, since the unanswered request must run out before
    // the walk can begin.
    ASSERT_TRUE(Loaded(view, 60000)) << h.Trace();
    // The peer's values say 8.00, yet without the answer the view acts as for version 3.10: 8
    // headers, 12 walked columns and the rows of entry 1.
    EXPECT_EQ(8u, Headers(ListOf(view)).size());
    EXPECT_EQ((Texts{"Legacy-Hamburg", "Legacy-Bremen"}), Column(ListOf(view), 0)) << peer.RequestLog();
    EXPECT_EQ(12u, AskedColumns(peer.RequestLog(), "1").size());
}

TEST_F(VpnView, RefreshWhileAWalkRunsWalksOnceMoreAndShowsEveryRowOnce)
{
    skytest::WriteFile(h.dir().file("peer.values"), PeerValues("8.00"));
    // the firmware at once, then every GetNext late
    std::string script = "[\"answer\"";
    // A walk takes four answers, one for each of the three rows and one past the end, so twelve
    // delays slow down the three walks of this test.
    for (int i = 0; i < 12; ++i)
        script += ",\"delay:1000\"";
    script += "]";
    skytest::ScriptedPeer peer(skytest::HostPath(h.dir().file("peer.values")), script, 60);
    ViewHarness::SetAnswerTimeout(10000);
    ASSERT_TRUE(peer.Start());
    ObjDevice* slow = h.AddDevice(h.main(), peer.port(), false);
    HWND view = h.Open("Vpn", PLUGIN_KIND_VPN, slow);
    ASSERT_NE(nullptr, view);
    // the first row is in, three more answers are to come
    ASSERT_TRUE(h.WaitFor([&] { return !Rows(ListOf(view)).empty(); }));

    // the menu's refresh twice and the device action, all during the walk
    SendMessageA(view, WM_COMMAND, 6102, 0);
    // Three requests during one walk are folded into a single further walk, not queued one by one.
    SendMessageA(view, WM_COMMAND, 6102, 0);
    xPluginDevCommandRun(h.main(), slow, "Vpn", "RefreshView", nullptr, nullptr, nullptr);
    // The item is grayed while a walk runs. The commands above are sent straight to the window, so
    // the gray item does not hold them back and the view itself must cope with them.
    EXPECT_EQ(MF_GRAYED, viewtest::MenuState(view, 6102) & MF_GRAYED);
    ASSERT_TRUE(h.WaitFor([&] { return WalkStarts(peer.RequestLog()) == 2; })) << peer.RequestLog();
    ASSERT_TRUE(Loaded(view));
    // Gives a surplus third walk time to begin before the count is checked again.
    h.Pump(600);
    EXPECT_EQ(2, WalkStarts(peer.RequestLog()));
    // Each name once: the second walk has to replace or update the rows of the first, not append
    // to them.
    EXPECT_EQ((Texts{"Branch-Berlin", "Branch-Munich", "Home-Office"}), Column(ListOf(view), 0)) << peer.RequestLog();

    // the device action on an idle view walks at once
    xPluginDevCommandRun(h.main(), slow, "Vpn", "RefreshView", nullptr, nullptr, nullptr);
    ASSERT_TRUE(h.WaitFor([&] { return WalkStarts(peer.RequestLog()) == 3; })) << h.Trace() << peer.RequestLog();
    ASSERT_TRUE(Loaded(view));
    EXPECT_EQ((Texts{"Branch-Berlin", "Branch-Munich", "Home-Office"}), Column(ListOf(view), 0));
}

TEST_F(VpnView, ChangedColumnWidthsAreStored)
{
    HWND view = Open(h.device());
    HWND list = ListOf(view);
    // The new width is set relative to the current one, so the check does not depend on font or
    // scaling and the value surely changes.
    const int width = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0));
    // as the header reports the end of a drag of its border
    SendMessageA(list, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(width + 40, 0));
    const std::string key = h.Key(h.device()) + "_ColSize";
    // The atoi reads the leading number alone, the width of column 0, and ignores whatever follows
    // it. The wait allows for storing that happens after the message returns.
    EXPECT_TRUE(h.WaitFor([&] { return std::atoi(h.Ini("VpnConnectionsWindow", key).c_str()) == width + 40; }))
        << h.Ini("VpnConnectionsWindow", key) << " from " << width;
}

}  // namespace
