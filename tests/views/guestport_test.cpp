// The hotspot user view over the view harness: the firmware version decides which counters a
// walk asks, counters and states as shown and sorted, over SNMPv1 and SNMPv3, and a refresh
// while the version is still asked (scripted peer).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "views/ZmGuestport.h"
#include "viewharness.h"

using viewtest::Column;
using viewtest::Headers;
using viewtest::ListOf;
using viewtest::RowImage;
using viewtest::Rows;
using viewtest::ViewHarness;

namespace {

using Texts = std::vector<std::string>;

// Only the version text differs between calls, so the same three rows can be read with either set
// of counters. An empty text is a valid argument and stands for a device that reports no version.
std::string Values(const std::string& version)
{
    return viewtest::FixtureWithVersion("guestport", ".22.2.0", version);
}

class GuestportView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a harness
        // that did not start.
        ASSERT_TRUE(h.Start(Values("9.10"))) << h.Error();
        // the main window's start-up shows every view once
        ASSERT_TRUE(h.WaitFor([] { return xPluginViewsShown(); }));
    }
    // Shown once the version answered, then idle after its walk.
    bool Loaded(HWND view, int ms = 20000)
    {
        // The 17 headers are the sign that the version is known: until then the list has none, as
        // the refresh test below shows. WaitIdle comes second because of the short circuit; asked
        // earlier, it could answer before the walk had begun.
        return h.WaitFor([&] { return IsWindowVisible(view) && Headers(ListOf(view)).size() == 17; }, ms) &&
               h.WaitIdle(view);
    }
    HWND Open(ObjDevice* device)
    {
        // A failed open is recorded with EXPECT because ASSERT needs a function returning void. A
        // test that cannot go on with a null window has to check the result itself.
        HWND view = h.Open("Guestport", PLUGIN_KIND_GUESTPORT, device);
        EXPECT_NE(nullptr, view);
        EXPECT_TRUE(Loaded(view)) << h.Trace();
        return view;
    }
    ViewHarness h{"ViewsEvents.dsc", "ViewsEventsDev"};
};

TEST_F(GuestportView, CountersStatesAndOrder)
{
    for (ObjDevice* device : {h.device(), h.v3device()}) {
        HWND view = Open(device);
        HWND list = ListOf(view);
        EXPECT_EQ("Eventdev - Guestport user", viewtest::WindowText(view));
        auto rows = Rows(list);
        ASSERT_EQ(3u, rows.size()) << h.Trace();
        // 5,000,000,000 bytes; 1,000,000 bytes; 0 bytes
        EXPECT_EQ((Texts{"5,000.0", "0.0", "700.0"}), Column(list, 5));
        EXPECT_EQ((Texts{"1.0", "0.0", "0.0"}), Column(list, 6));
        EXPECT_EQ((Texts{"2.0", "0.0", "1.0"}), Column(list, 14));
        EXPECT_EQ((Texts{"1,234", "1", "3"}), Column(list, 7));
        EXPECT_EQ((Texts{"10", "0", "4094"}), Column(list, 16));
        // Position 0 means the cell starts with the address and an opening bracket; what follows
        // in the brackets is left open.
        EXPECT_EQ(0u, rows[0][0].find("00:50:56:12:34:56 (")) << rows[0][0];
        EXPECT_EQ("", rows[1][0]);
        EXPECT_EQ((Texts{"LAN-1", "10.1.0.5", "guest1", "Hotel"}), Texts(rows[0].begin() + 1, rows[0].begin() + 5));
        // state 3 has no text and image 0
        EXPECT_EQ((Texts{"Authenticated", "", "Unauthenticated"}), Column(list, 10));
        EXPECT_EQ(112, RowImage(list, 0));
        EXPECT_EQ(0, RowImage(list, 1));
        EXPECT_EQ(113, RowImage(list, 2));
        // by bytes, not by the shown text
        viewtest::ClickHeader(view, 5);
        // The ascending order tells the two ways of sorting apart: as texts, "5,000.0" would come
        // before "700.0". The second click turns the order round.
        EXPECT_EQ((Texts{"0.0", "700.0", "5,000.0"}), Column(list, 5));
        viewtest::ClickHeader(view, 5);
        EXPECT_EQ((Texts{"5,000.0", "700.0", "0.0"}), Column(list, 5));
        // 23001 is not this window's refresh; 15600 is
        const std::string before = h.Requests();
        // The whole request log is compared before and after, so a walk started by this command
        // would show up as added lines.
        SendMessageA(view, WM_COMMAND, 23001, 0);
        h.Pump(100);
        EXPECT_EQ(before, h.Requests());
        SendMessageA(view, WM_COMMAND, 15600, 0);
        ASSERT_TRUE(h.WaitIdle(view));
        EXPECT_EQ(3u, Rows(list).size());
        // Bit 13 gives 8192. The exact value also shows that no other view's bit is set for this
        // device.
        EXPECT_EQ(std::to_string(1 << 13), h.Ini("OpenWindows", h.Key(device)));
    }
}

TEST_F(GuestportView, TheFirmwareVersionPicksTheCounters)
{
    // The parts of the version count as numbers: 9.10 is newer than 9.9.999, although as text
    // "9.9" would sort behind "9.10". An empty version falls on the older side.
    const struct {
        const char* version;
        bool newFirmware;
    } cases[] = {
        {"9.10", true}, {"9.10.1", true}, {"10.0", true}, {"9.9.999", false}, {"", false},
    };
    for (const auto& c : cases) {
        // The values have to be in place before the window opens, because opening is what asks for
        // the version.
        h.SetValues(Values(c.version));
        HWND view = Open(h.device());
        ASSERT_NE(nullptr, view);
        // the 64-bit columns 23 and 24, or the older firmware's 5 and 6, in the same list columns
        const Texts transmitted = c.newFirmware ? Texts{"5,000.0", "0.0", "700.0"} : Texts{"0.1", "0.3", "0.5"};
        const Texts received = c.newFirmware ? Texts{"1.0", "0.0", "0.0"} : Texts{"0.2", "0.4", "0.6"};
        EXPECT_EQ(transmitted, Column(ListOf(view), 5)) << c.version;
        EXPECT_EQ(received, Column(ListOf(view), 6)) << c.version;
        // SendMessage returns after the close was handled, so the window must be gone at once. The
        // next case then starts without this one's columns.
        SendMessageA(view, WM_CLOSE, 0, 0);
        ASSERT_FALSE(IsWindow(view));
    }
}

TEST_F(GuestportView, AVersionGetWithoutAnswerGivesTheOlderColumns)
{
    // The peer does hold 9.10, which would pick the 64-bit columns. The older numbers can
    // therefore appear only because the version get got no answer.
    skytest::WriteFile(h.dir().file("peer.values"), viewtest::PeerValues(Values("9.10")));
    skytest::ScriptedPeer peer(skytest::HostPath(h.dir().file("peer.values")), R"(["drop"])", 90);
    ASSERT_TRUE(peer.Start());
    ObjDevice* mute = h.AddDevice(h.main(), peer.port(), false);
    HWND view = h.Open("Guestport", PLUGIN_KIND_GUESTPORT, mute);
    ASSERT_NE(nullptr, view);
    // The unanswered get has to run out before the walk starts, hence a limit three times the
    // default of 20000 ms.
    ASSERT_TRUE(Loaded(view, 60000)) << h.Trace();
    EXPECT_EQ((Texts{"0.1", "0.3", "0.5"}), Column(ListOf(view), 5)) << peer.RequestLog();
}

TEST_F(GuestportView, ARefreshWhileTheVersionIsAskedDoesNothing)
{
    skytest::WriteFile(h.dir().file("peer.values"), viewtest::PeerValues(Values("9.10")));
    skytest::ScriptedPeer peer(skytest::HostPath(h.dir().file("peer.values")), R"(["delay:1500"])", 90);
    ASSERT_TRUE(peer.Start());
    ObjDevice* slow = h.AddDevice(h.main(), peer.port(), false);
    HWND view = h.Open("Guestport", PLUGIN_KIND_GUESTPORT, slow);
    ASSERT_NE(nullptr, view);
    // 160 is the tag of an SNMP GetRequest (0xA0), here the version get. The peer holds its answer
    // back for 1500 ms, which is the time the checks below have.
    ASSERT_TRUE(h.WaitFor([&] { return peer.RequestLog().find("\"type\": 160") != std::string::npos; }));
    EXPECT_EQ(MF_GRAYED, viewtest::MenuState(view, 15600) & MF_GRAYED);
    // Sending the command directly goes past the greyed menu item, so the window itself must
    // ignore it.
    SendMessageA(view, WM_COMMAND, 15600, 0);
    h.Pump(100);
    EXPECT_TRUE(Headers(ListOf(view)).empty());
    // 161 is the tag of a GetNextRequest (0xA1); none in the log means no walk has begun.
    EXPECT_EQ(std::string::npos, peer.RequestLog().find("\"type\": 161"));
    EXPECT_EQ("<none>", h.Ini("OpenWindows", h.Key(slow)));
    // The ignored refresh must not disturb the pending start: the late answer still leads to the
    // full load with the 64-bit columns.
    ASSERT_TRUE(Loaded(view, 30000)) << h.Trace();
    EXPECT_EQ(3u, Rows(ListOf(view)).size());
    EXPECT_EQ((Texts{"5,000.0", "0.0", "700.0"}), Column(ListOf(view), 5));
}

}  // namespace
