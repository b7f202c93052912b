// The volume budget view: state decoding, month headers and order, the archive window over
// the simulated device, and its deletions in passes against the scripted peer.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "source/zmobjdev.h"
#include "views/zmVolumeBudget.h"
#include "viewharness.h"

using viewtest::Column;
using viewtest::DialogDriver;
using viewtest::Headers;
using viewtest::ListOf;
using viewtest::SelectAll;
using viewtest::Rows;
using viewtest::ViewHarness;
using viewtest::WindowText;

namespace {

// With its leading dot kTable builds value lines. kDeleteOid has none because the peer's request
// log is searched for it without one, so value lines and the list of sets add the dot themselves.
const char kTable[] = ".1.3.6.1.4.1.32473.99.3.1.1.";
const char kDeleteOid[] = "1.3.6.1.4.1.32473.99.3.2.0";

// One archive row. Only January's volume varies between peers: its MByte part goes to column 6 and
// its kByte rest to column 7.
struct Peer {
    std::string name;
    int state;  // the device's number
    int month, year;
    long long mbyteJanuary, kbyteJanuary;
};

// Value lines of the archive (full OIDs), one row per peer; the delete object.
std::string Archive(const std::vector<Peer>& peers)
{
    std::string out = std::string(".") + kDeleteOid + " string x\n";
    for (size_t i = 0; i < peers.size(); ++i) {
        const Peer& p = peers[i];
        const std::string row = "." + std::to_string(i + 1) + " ";
        out += kTable + std::string("1") + row + "string " + p.name + "\n";
        out += kTable + std::string("2") + row + "gauge " + std::to_string(p.month) + "\n";
        out += kTable + std::string("3") + row + "gauge " + std::to_string(p.year) + "\n";
        out += kTable + std::string("4") + row + "gauge 0\n";
        out += kTable + std::string("5") + row + "gauge " + std::to_string(p.state) + "\n";
        // Two columns per month, MByte then kByte, so 6 to 29 cover January to December. Column 10
        // is 6 + 2 * 2, March's MByte, and is 2 in every row.
        for (int column = 6; column <= 29; ++column) {
            long long v = column == 6 ? p.mbyteJanuary : column == 7 ? p.kbyteJanuary : column == 10 ? 2 : 0;
            out += kTable + std::to_string(column) + row + "gauge " + std::to_string(v) + "\n";
        }
    }
    return out;
}

// The values below the harness's arc (snmpd's simulated device wants them relative).
std::string Relative(const std::string& full)
{
    std::string out, prefix = viewtest::kArc;
    size_t at = 0;
    while (at < full.size()) {
        size_t end = full.find('\n', at);
        std::string line = full.substr(at, end - at);
        if (line.compare(0, prefix.size(), prefix) == 0)
            line = line.substr(prefix.size());
        out += line + "\n";
        at = end + 1;
    }
    return out;
}

// Column indexes from left to right as displayed. The array is preset to -1, which is no column,
// so a message that fills nothing cannot match an expected order.
std::vector<int> Order(HWND list)
{
    std::vector<int> order(14, -1);
    SendMessageA(list, LVM_GETCOLUMNORDERARRAY, 14, reinterpret_cast<LPARAM>(order.data()));
    return order;
}

// Counts matches that do not overlap. The search text must not be empty, since the position
// advances by its length.
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++n;
    return n;
}

// Each low bit of the device's number has its own state bit, and combinations add up: 1 gives 128,
// 2 gives 64, 4 gives 32, 8 gives 256, so 6 gives 64 + 32 = 96 and 9 gives 256 + 128 = 384.
TEST(VolumeBudgetState, DeviceNumbersGiveTheMapsStates)
{
    const struct {
        uint32_t number;
        int32_t state;
        int32_t image;
    } cases[] = {
        {0, 0, 108},     {1, 128, 110},  {2, 64, 110},   {4, 32, 110},   {6, 96, 110},
        {7, 224, 110},   {8, 256, 109},  {9, 384, 109},  {5, 160, 110},  {3, 192, 110},
        {0x100, 0, 108},  // only the low octet counts
        {16, 8, 0},      // a bit the map has no state for
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.state, VolumeBudgetState(c.number)) << c.number;
        unsigned text = 0;
        int32_t image = -1;
        // Image 0 in the table means the lookup must return false and still overwrite the preset
        // -1 with 0.
        EXPECT_EQ(c.image != 0, VolumeBudgetStateInfo(c.state, &text, &image)) << c.number;
        EXPECT_EQ(c.image, image) << c.number;
    }
}

// Months up to the reported one belong to its year, later ones to the year before. Month m sits in
// column m + 1, and the display order runs from the oldest month to the newest: for March 2024
// columns 5 to 13 (April to December 23) come first, then 2 to 4 (January to March 24). Columns 0
// and 1 stay in front.
TEST(VolumeBudgetLayout, MonthsAndYears)
{
    const struct {
        uint32_t month, year;
        std::vector<int> years;
        std::vector<int> order;
    } cases[] = {
        {3, 2024, {24, 24, 24, 23, 23, 23, 23, 23, 23, 23, 23, 23}, {0, 1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 2, 3, 4}},
        {12, 2024, std::vector<int>(12, 24), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {1, 2030, {30, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29}, {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 2}},
        // out of range: December of 2001
        {13, 1999, std::vector<int>(12, 1), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {0, 2024, std::vector<int>(12, 24), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
    };
    for (const auto& c : cases) {
        int years[12], order[14];
        VolumeBudgetMonthLayout(c.month, c.year, years, order);
        EXPECT_EQ(c.years, std::vector<int>(years, years + 12)) << c.month << "/" << c.year;
        EXPECT_EQ(c.order, std::vector<int>(order, order + 14)) << c.month << "/" << c.year;
    }
}

// An empty list shows the defaults: add off, no peer, limit64 on. The mixed-case rows show that
// names and values are matched without regard to case.
TEST(VolumeBudgetParams, PairsReadInOrder)
{
    const struct {
        std::string pairs;  // '|' for the NULs
        bool add;
        std::string peer;
        bool limit64;
    } cases[] = {
        {"", false, "", true},
        {"Type|Add|Peer|HQ|Limit64|0|", true, "HQ", true},  // stops after Peer
        {"type|add|limit64|0|Peer|HQ|", true, "", false},   // stops after Limit64
        {"Type|Archive|Type|Add|", false, "", true},         // the first counts
        {"Peer|%peer%|", false, "expanded", true},
    };
    for (const auto& c : cases) {
        std::string multi = c.pairs;
        for (char& ch : multi)
            if (ch == '|')
                ch = 0;
        // The last '|' already ends the last value. The extra NUL adds the empty string that
        // closes a double-NUL list.
        multi.push_back(0);
        VolumeBudgetParams p;
        // The callback stands in for the expansion of variables: it rewrites the buffer in place,
        // within its size, and leaves other text such as HQ as it is.
        VolumeBudgetParamsRead(multi.c_str(),
                               [](char* text, size_t size, void*) {
                                   if (std::string(text) == "%peer%")
                                       lstrcpynA(text, "expanded", static_cast<int>(size));
                                   return 1;
                               },
                               nullptr, &p);
        EXPECT_EQ(c.add, p.add) << c.pairs;
        EXPECT_EQ(c.peer, p.peer) << c.pairs;
        EXPECT_EQ(c.limit64, p.limit64) << c.pairs;
    }
}

// Each test gets a fresh harness and must call Start with its own values before it opens a view.
// Open returns once the view is idle, so the rows can be read straight away.
class VolumeBudgetView : public ::testing::Test {
protected:
    HWND Open(ObjDevice* device)
    {
        HWND view = h.Open("VolumeBudget", PLUGIN_KIND_VOLUMEBUDGET, device);
        EXPECT_NE(nullptr, view);
        EXPECT_TRUE(h.WaitIdle(view));
        return view;
    }
    ViewHarness h{"ViewsActions.dsc", "ViewsActionDev"};
};

TEST_F(VolumeBudgetView, ArchiveRowsHeadersAndOrder)
{
    const std::vector<Peer> peers = {
        {"HQ", 0, 3, 2024, 1, 500}, {"Branch", 4, 3, 2024, 5000000, 0}, {"Lab", 6, 3, 2024, 0, 7},
        {"Shop", 7, 3, 2024, 0, 0}, {"Home", 8, 3, 2024, 0, 0},         {"Depot", 9, 3, 2024, 0, 0},
    };
    ASSERT_TRUE(h.Start(Relative(Archive(peers)))) << h.Error();
    HWND view = Open(h.device());
    EXPECT_EQ("Viewdev - Volume budget archive", WindowText(view));
    HWND list = ListOf(view);
    auto rows = Rows(list);
    ASSERT_EQ(6u, rows.size()) << h.Trace();
    // Headers come in column order, January first, whatever the display order is. The rotation
    // that puts April 23 first shows only in Order.
    EXPECT_EQ((std::vector<std::string>{"", "Peer (MByte)", "Jan 24", "Feb 24", "Mar 24", "Apr 23", "May 23", "Jun 23",
                                        "Jul 23", "Aug 23", "Sep 23", "Oct 23", "Nov 23", "Dec 23"}),
              Headers(list));
    EXPECT_EQ((std::vector<int>{0, 1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 2, 3, 4}), Order(list));
    EXPECT_EQ("HQ", rows[0][1]);
    EXPECT_EQ("1.5", rows[0][2]);  // MByte times 1000 plus the kByte rest
    EXPECT_EQ("2.0", rows[0][4]);  // March: 2 MByte
    // 5,000,000 MByte are 5,000,000,000 kByte, more than the 4,294,967,295 an unsigned 32-bit
    // value holds.
    EXPECT_EQ("5,000,000.0", rows[1][2]);  // beyond 32 bits
    EXPECT_EQ("0.0", rows[2][2]);  // 7 kByte
    // The peers' numbers 0, 4, 6, 7, 8 and 9 give the same images as in the state test above.
    const int images[] = {108, 110, 110, 110, 109, 109};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(images[i], viewtest::ItemImage(list, i)) << rows[i][1];
    // An exact zero is shown without a decimal, unlike the 7 kByte above that round down to 0.0.
    EXPECT_EQ("0", rows[3][2]);

    // sorting by a month's volume, twice reverses
    viewtest::ClickHeader(view, 2);
    // The first click sorts ascending, so the largest January volume comes last.
    EXPECT_EQ("Branch", Column(list, 1).back());
    viewtest::ClickHeader(view, 2);
    EXPECT_EQ("Branch", Column(list, 1).front());
}

TEST_F(VolumeBudgetView, DecemberAndOutOfRangeDates)
{
    ASSERT_TRUE(h.Start(Relative(Archive({{"HQ", 0, 12, 2024, 0, 0}})))) << h.Error();
    HWND view = Open(h.device());
    HWND list = ListOf(view);
    auto headers = Headers(list);
    ASSERT_EQ(14u, headers.size());
    EXPECT_EQ("Jan 24", headers[2]);
    EXPECT_EQ("Dec 24", headers[13]);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}), Order(list));

    // The agent's values change under the open view, whose headers follow only after it has read
    // the table again, hence the wait.
    h.SetValues(Relative(Archive({{"HQ", 0, 13, 1999, 0, 0}})));
    SendMessageA(view, WM_COMMAND, 23001, 0);
    // Month 13 falls back to December and year 1999 to 2001, whose two-digit year is printed
    // without a leading zero. The trace keeps the values as received.
    ASSERT_TRUE(h.WaitFor([&] { return Headers(list)[2] == "Jan 1"; })) << h.Trace();
    EXPECT_EQ("Dec 1", Headers(list)[13]);
    EXPECT_NE(std::string::npos, h.Trace().find("Month is out of range: 13"));
    EXPECT_NE(std::string::npos, h.Trace().find("Year is out of range: 1999"));
}

TEST_F(VolumeBudgetView, DeleteArchiveAfterTheQuestion)
{
    ASSERT_TRUE(h.Start(Relative(Archive({{"HQ", 0, 3, 2024, 0, 0}})))) << h.Error();
    HWND view = Open(h.device());
    {
        // The driver must exist before the command is sent, because SendMessageA returns only
        // after the question is answered. The braces end this driver before the next one waits for
        // the same text.
        DialogDriver question("Do you really want to delete the volumen budget archive?", DialogDriver::Press(IDNO));
        SendMessageA(view, WM_COMMAND, 19110, 0);
        EXPECT_TRUE(question.Found());
    }
    // Gives a SET sent despite the No time to show up before the list is checked.
    h.Pump(50);
    EXPECT_TRUE(h.Sets().empty());
    {
        DialogDriver question("Do you really want to delete the volumen budget archive?", DialogDriver::Press(IDYES));
        SendMessageA(view, WM_COMMAND, 19110, 0);
        EXPECT_TRUE(question.Found());
    }
    ASSERT_TRUE(h.WaitFor([&] { return !h.Sets().empty(); })) << h.Trace();
    EXPECT_TRUE(h.WaitIdle(view));
    // The whole archive goes with a single SET of "*", not one per peer.
    EXPECT_EQ((std::vector<std::string>{std::string(".") + kDeleteOid + " string \"*\""}), h.Sets());
}

TEST_F(VolumeBudgetView, DeleteSelectionInPassesOf32)
{
    ASSERT_TRUE(h.Start(Relative(Archive({{"HQ", 0, 3, 2024, 0, 0}})))) << h.Error();
    std::vector<Peer> peers;
    for (int i = 0; i < 70; ++i)
        peers.push_back({"peer" + std::to_string(i), 0, 3, 2024, 0, 0});
    // The scripted peer reads full OIDs, so the archive is not passed through Relative here. The
    // agent's single row only gets the harness started.
    skytest::WriteFile(h.dir().file("peer.values"), Archive(peers));
    skytest::ScriptedPeer peer(skytest::HostPath(h.dir().file("peer.values")), "[]", 120);
    ASSERT_TRUE(peer.Start());
    ObjDevice* device = h.AddDevice(h.main(), peer.port(), false);
    HWND view = Open(device);
    HWND list = ListOf(view);
    ASSERT_EQ(70u, Rows(list).size()) << h.Trace();
    // The closing quote matches a request for the bare first column, which starts a walk. Later
    // requests of the walk carry a row index after it and are not counted.
    const std::string walkStart = "32473.99.3.1.1.1\"";
    const size_t walks = Count(peer.RequestLog(), walkStart);
    SelectAll(list);
    SendMessageA(view, WM_COMMAND, 19111, 0);
    // a second command while names are pending does nothing
    SendMessageA(view, WM_COMMAND, 19111, 0);
    // The table is walked again after the last pass, so a new walk start means the deletions are
    // done.
    ASSERT_TRUE(h.WaitFor([&] { return Count(peer.RequestLog(), walkStart) > walks; })) << h.Trace();
    EXPECT_TRUE(h.WaitIdle(view));

    std::vector<size_t> passes;
    std::string log = peer.RequestLog(), first;
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find('\n', at);
        std::string line = log.substr(at, end - at);
        if (line.find("\"type\": 163") != std::string::npos) {
            // Each selected name is one value for the delete object, so the OIDs after "sets" give
            // the number of names in this pass. Cutting the line there leaves out what precedes
            // the list.
            passes.push_back(Count(line.substr(line.find("\"sets\"")), std::string(kDeleteOid) + "\""));
            if (first.empty())
                first = line;
        }
        // A last line without a newline ends the loop. Adding 1 to npos would wrap to 0 and start
        // the log over.
        at = end == std::string::npos ? log.size() : end + 1;
    }
    // 70 names make 32 + 32 + 6. The ignored second command would otherwise add passes.
    EXPECT_EQ((std::vector<size_t>{32, 32, 6}), passes) << log;
    EXPECT_NE(std::string::npos, first.find("\"peer0\"")) << first;
    // Exactly one more walk: the view reads the table again once after all passes, not after each.
    EXPECT_EQ(walks + 1, Count(peer.RequestLog(), walkStart));
}

}  // namespace
