// Controller clients and tunnels: the client reader fed by hand (roaming, two controllers, two
// radios, limits, family 59, busy state), the client pane as a user sees it, the cross-selection
// between the four controller panes, the hand-over of tunnel peers, and simulated controllers
// whose tables change between cycles.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "source/snmp_fixture.h"
#include "source/trace_capture.h"
#include "util/uresource.h"
#include "wlan/model/ZmCGroupWLCMember.h"
#include "wlan/model/ZmCListviewWLC.h"
#include "wlan/model/ZmCWLC.h"
#include "wlan_host.h"
#include "wlc_testutil.h"

namespace {

using wlantest::Cell;
using wlantest::Image;
using wlantest::RowOf;
using wlctest::CountPosted;
using wlctest::Deliver;
using wlctest::Member;
using wlctest::Num;
using wlctest::Octets;
using wlctest::Text;
using wlctest::Walk;

// One client row of a controller's table.
struct Client {
    // The text that ends each OID of the row; it may have several arcs, such as "1.0" and "1.1"
    // for one client seen at two radios.
    std::string index;  // row index
    std::string mac;    // 6 bytes
    const char* name;   // null: the name column holds a number
    std::string apMac;  // 6 bytes
    // Radio number at the access point. Together with apMac it tells two records of the same
    // client on one controller apart.
    uint32_t ifc;
    const char* network = "Office";
};

// Builds 02 c0 ff 00 followed by n as two bytes, high byte first. Mac(1) is found under the key
// "02c0ff000001" and Mac(5001) under "02c0ff001389", as 5001 is 0x1389. The length is given to the
// string because the bytes include zeros.
std::string Mac(int n)
{
    char bytes[6] = {0x02, static_cast<char>(0xc0), static_cast<char>(0xff), 0, static_cast<char>(n >> 8),
                     static_cast<char>(n & 0xff)};
    return std::string(bytes, 6);
}
// The explicit length keeps the zero byte; built from the literal alone, the string would end
// after four bytes. The readers turn these into the keys "02c0deaa0001" and "02c0deaa0002".
const std::string kAP1 = std::string("\x02\xc0\xde\xaa\x00\x01", 6);
const std::string kAP2 = std::string("\x02\xc0\xde\xaa\x00\x02", 6);

// The walk of the rows, column by column as a device answers it.
Walk ClientWalk(const std::vector<Client>& clients, bool family73 = true)
{
    // Puts the OID together from family, column and row. Column "14" of row "1" gives
    // "1.1.73.100.1.14.1", or "1.1.59.100.1.14.1" for family 59.
    auto oid = [&](const char* arc, const Client& c) {
        return std::string("1.1.") + (family73 ? "73" : "59") + ".100.1." + arc + "." + c.index;
    };
    Walk walk;
    for (const Client& c : clients)
        walk.push_back({oid("1", c), Octets(c.mac.data())});
    // A null name is sent as a number, so the row has a value in the name column but of the wrong
    // type.
    for (const Client& c : clients)
        walk.push_back({oid("3", c), c.name ? Text(c.name) : Num(7)});
    for (const Client& c : clients)
        walk.push_back({oid("8", c), Text(c.network)});
    for (const Client& c : clients)
        walk.push_back({oid("11", c), Num(3)});
    for (const Client& c : clients)
        walk.push_back({oid("14", c), Num(c.ifc)});
    for (const Client& c : clients)
        walk.push_back({oid("17", c), Octets(c.apMac.data())});
    // These two columns are sent for family 59 as well. The family 59 test relies on that: its
    // record must stay without an identification although the walk carries "ident".
    for (const Client& c : clients) {
        walk.push_back({oid("23", c), Num(1)});
        walk.push_back({oid("26", c), Text("ident")});
    }
    return walk;
}

// The AP radio keys ("mac/ifc") of a client's records, in order.
std::vector<std::string> Radios(const CWLCView* view)
{
    // A null view and a view without records both give an empty result, so an empty result alone
    // does not tell whether the client is known.
    std::vector<std::string> radios;
    const UTIL_LIST* records = view ? view->GetRecords().GetList() : nullptr;
    for (UTIL_LIST_NODE* n = records ? records->head : nullptr; n; n = n->next) {
        // The list stores untyped pointers; the cast holds because the views passed in here come
        // from FindClient, whose records are client data.
        const CWLCClientData* r = static_cast<const CWLCClientData*>(n->data);
        radios.push_back(std::string(r->GetAPMac()) + "/" + std::to_string(r->GetInterface()));
    }
    return radios;
}

// The client pane in a host window, with readers fed by hand.
class WlcClients : public ::testing::Test {
protected:
    // The pane needs the host window as its parent, and the client list must know the pane before
    // the first record arrives, or no rows would be made.
    void SetUp() override
    {
        wlantest::UsePanes();
        host.reset(new wlantest::WlanHost());
        view.reset(new CListviewWLCClients(host->Hwnd(), GetModuleHandleA(nullptr), 403));
        clients.SetListView(view.get());
    }
    // Goes from the user to the used: the list refers to the pane, and the pane is a child of the
    // host window, so the host goes last.
    void TearDown() override
    {
        clients.Clear();
        view.reset();
        host.reset();
    }
    HWND List() const { return view->GetHwnd(); }
    // Reads a cell through the client's current row, because rows move and vanish between cycles.
    // A client without a row gives "?", so a failed comparison shows the missing row instead of an
    // empty text.
    std::string ClientCell(const char* mac, int column)
    {
        int row = RowOf(List(), clients.FindClient(mac));
        return row < 0 ? "?" : Cell(List(), row, column);
    }

    std::unique_ptr<wlantest::WlanHost> host;
    std::unique_ptr<CListviewWLCClients> view;
    CListWLCClients clients;
};

// Values of an associated client with every column set.
struct Values {
    VarValue v[WLCCL_COUNT];
    Values()
    {
        v[WLCCL_NAME].SetText("laptop");
        v[WLCCL_SIGNAL].SetNumber(40);
        v[WLCCL_AP_NAME].SetText("ap-1");
        v[WLCCL_STATE].SetNumber(3);
        v[WLCCL_NETWORK].SetText("Office");
        v[WLCCL_KEYTYPE].SetNumber(66);
        v[WLCCL_WPA].SetNumber(2);
        v[WLCCL_MAC].SetText("02c0ffee0001");
        // A rate of 0 makes the row fall back to the code, while a rate that is set wins over it.
        // Here sending has rate 0 and code 15 and shows "54 MBit/s"; receiving has rate 130 and
        // shows "130 MBit/s" whatever its code 8 says.
        v[WLCCL_TXCODE].SetNumber(15);
        v[WLCCL_RXCODE].SetNumber(8);
        v[WLCCL_TXRATE].SetNumber(0);
        v[WLCCL_RXRATE].SetNumber(130);
        v[WLCCL_LAST_EVENT].SetNumber(3);
        v[WLCCL_IP].SetText("10.1.0.1");
        v[WLCCL_AP_MAC].SetText("02c0deaa0001");
        v[WLCCL_IFC].SetNumber(0);
        v[WLCCL_STEERING].SetNumber(1);
        v[WLCCL_FAST_ROAMING].SetNumber(1);
        v[WLCCL_IDENT].SetText("alice");
    }
};

// Each case starts from fresh baseline values, changes them, adds them as a client of its own and
// then reads image and cells back from the list control. Nothing is taken from an earlier case.
TEST_F(WlcClients, RowsShowTheFirstRecordAsAUserSeesIt)
{
    struct Case {
        const char* what;
        std::function<void(VarValue*)> change;
        // How many of the values are handed over. Entries from this index on are ignored even if
        // they are set.
        uint32_t count;
        // In state 3 the signal picks the image, and the cases sit on both sides of each step: 23
        // gives 9, 24 and 34 give 10, 35 and 47 give 11, 48 gives 12, and a missing signal gives 9
        // like a weak one. In state 2 it is 3, or 4 after event 7.
        int image;
        std::vector<std::pair<int, const char*>> cells;
    } cases[] = {
        {"associated", [](VarValue*) {}, WLCCL_COUNT, 11,
         {{1, "02:c0:ff:ee:00:01"}, {2, "alice"}, {3, "40 %"}, {4, "OK"}, {5, "wlc-a"}, {6, "ap-1"}, {7, "Office"},
          {8, "AES-CCMP-128"}, {9, "2"}, {10, "54 MBit/s"}, {11, "130 MBit/s"}, {12, "Yes"},
          {13, "Association successful"}, {14, "10.1.0.1"}}},
        {"signal 23", [](VarValue* v) { v[WLCCL_SIGNAL].SetNumber(23); }, WLCCL_COUNT, 9, {{3, "23 %"}}},
        {"signal 24", [](VarValue* v) { v[WLCCL_SIGNAL].SetNumber(24); }, WLCCL_COUNT, 10, {}},
        {"signal 34", [](VarValue* v) { v[WLCCL_SIGNAL].SetNumber(34); }, WLCCL_COUNT, 10, {}},
        {"signal 35", [](VarValue* v) { v[WLCCL_SIGNAL].SetNumber(35); }, WLCCL_COUNT, 11, {}},
        {"signal 47", [](VarValue* v) { v[WLCCL_SIGNAL].SetNumber(47); }, WLCCL_COUNT, 11, {}},
        {"signal 48", [](VarValue* v) { v[WLCCL_SIGNAL].SetNumber(48); }, WLCCL_COUNT, 12, {}},
        {"no signal", [](VarValue* v) { v[WLCCL_SIGNAL].Clear(); }, WLCCL_COUNT, 9, {{3, "-"}}},
        {"refused", [](VarValue* v) {
             // Signal and rates keep their baseline values, yet the row must show "--" for them:
             // in state 2 old measurements are not displayed. The controller's name stays.
             v[WLCCL_STATE].SetNumber(2);
             v[WLCCL_LAST_EVENT].SetNumber(7);
         }, WLCCL_COUNT,
         4, {{3, "--"}, {4, "--"}, {5, "wlc-a"}, {10, "--"}, {11, "--"}, {12, "--"}, {13, "Authentication rejected"}}},
        {"disassociated", [](VarValue* v) {
             v[WLCCL_STATE].SetNumber(2);
             v[WLCCL_LAST_EVENT].SetNumber(5);
         },
         WLCCL_COUNT, 3, {{13, "Disassociated"}}},
        {"unknown event", [](VarValue* v) {
             // An event number without a text leaves the cell empty, and the image is the same as
             // for a plain disassociation.
             v[WLCCL_STATE].SetNumber(2);
             v[WLCCL_LAST_EVENT].SetNumber(19);
         },
         WLCCL_COUNT, 3, {{13, ""}}},
        {"empty identification", [](VarValue* v) { v[WLCCL_IDENT].SetText(""); }, WLCCL_COUNT, 11, {{2, "laptop"}}},
        {"no WPA", [](VarValue* v) { v[WLCCL_WPA].SetNumber(0); }, WLCCL_COUNT, 11, {{9, "--"}}},
        // family 59 has neither steering nor fast roaming nor identification
        {"family 59", [](VarValue*) {}, WLCCL_COUNT_59, 11, {{2, "laptop"}, {4, ""}, {12, ""}}},
    };
    Member member("wlc-a");
    int n = 0;
    for (const Case& c : cases) {
        Values values;
        char mac[16];
        // A MAC per case keeps the cases apart; with a shared one, later cases would meet the
        // client that the first one made. The counter is written in hex, so the first case gets
        // "02c0ffee0001", the address its column 1 expects.
        std::snprintf(mac, sizeof mac, "02c0ffee%04x", ++n);
        values.v[WLCCL_MAC].SetText(mac);
        c.change(values.v);
        clients.AddClientData(&member, values.v, c.count, "02c0deaa0001", 0);
        CWLCClientView* client = clients.FindClient(mac);
        // The view is looked up by the same twelve digits that were stored, and it is dereferenced
        // further down, so a missing one has to end the test here.
        ASSERT_TRUE(client) << c.what;
        int row = RowOf(List(), client);
        ASSERT_GE(row, 0) << c.what;
        EXPECT_EQ(Image(List(), row), c.image) << c.what;
        // the MAC is followed by its vendor's name
        for (const auto& cell : c.cells) {
            // Only the first 17 characters of the MAC column are compared: twelve digits and five
            // separators.
            std::string text = Cell(List(), row, cell.first);
            EXPECT_EQ(cell.first == 1 ? text.substr(0, 17) : text, cell.second) << c.what << " column " << cell.first;
        }
        // The baseline did set steering, fast roaming and identification. Since the count stopped
        // before them, the record must answer with void values for these indexes instead of what
        // stood in the array.
        if (c.count == WLCCL_COUNT_59) {
            for (uint32_t p : {WLCCL_STEERING, WLCCL_FAST_ROAMING, WLCCL_IDENT})
                EXPECT_TRUE(client->GetShown()->GetValue(p).IsVoid()) << p;
        }
    }
    // Each case used its own MAC, so there is exactly one row per case.
    EXPECT_EQ(ListView_GetItemCount(List()), n);
    // the pane was asked to sort once per new row
    EXPECT_EQ(CountPosted(*host, IDM_WLC_SORT_CLIENTS, 0), static_cast<size_t>(n));
}

// Adds three clients whose order differs by column, sorts the real list control and reads the
// result back as a string of initials.
TEST_F(WlcClients, SortOrdersTreatAClientThatIsNotAssociatedAsSignalZero)
{
    Member a("wlc-a"), b("wlc-b");
    struct Row {
        Member* member;
        const char* mac;
        const char* name;
        uint32_t state, signal, txRate, txCode;
    } rows[] = {
        {&a, "02c0ffee0001", "beta", 3, 40, 0, 15},     // 54 MBit/s by its code
        {&b, "02c0ffee0002", "alpha", 3, 20, 100, 0},   // 100 MBit/s
        {&a, "02c0ffee0003", "gamma", 2, 90, 0, 4},     // not associated: signal 0
    };
    for (const Row& r : rows) {
        Values values;
        values.v[WLCCL_MAC].SetText(r.mac);
        values.v[WLCCL_NAME].SetText(r.name);
        // Column 2 prefers the identification. Clearing it makes the column show the name, whose
        // first letter then stands for the row in the expected strings.
        values.v[WLCCL_IDENT].Clear();
        values.v[WLCCL_STATE].SetNumber(r.state);
        values.v[WLCCL_SIGNAL].SetNumber(r.signal);
        values.v[WLCCL_TXRATE].SetNumber(r.txRate);
        values.v[WLCCL_TXCODE].SetNumber(r.txCode);
        clients.AddClientData(r.member, values.v, WLCCL_COUNT, "02c0deaa0001", 0);
    }
    // Returns the initials from top to bottom, so "gab" means gamma, alpha, beta. The toggle flag
    // asks for the opposite direction.
    auto order = [&](int column, bool toggle) {
        // The qualified call takes the base class's SortItems, which lets the test pass compare
        // function, column and direction itself.
        view->CListview::SortItems(CListviewWLCClients::gCbCompareItems, column, toggle);
        std::string names;
        for (int r = 0; r < ListView_GetItemCount(List()); ++r)
            names += Cell(List(), r, 2).substr(0, 1);
        return names;
    };
    // Signal ascending gives "gab": gamma counts as 0 despite its stored 90, then alpha with 20
    // and beta with 40. Column 0 follows the same order. Column 10 gives "gba", as beta's code
    // stands for 54 MBit/s and alpha has 100.
    struct {
        int column;
        bool toggle;
        const char* names;
    } sorts[] = {
        {3, false, "gab"}, {3, true, "bag"}, {0, false, "gab"}, {2, false, "abg"},
        {1, false, "bag"}, {10, false, "gba"}, {10, true, "abg"},
        {5, false, "bga"}, {5, true, "agb"},
    };
    for (const auto& s : sorts) {
        std::string names = order(s.column, s.toggle);
        // Beta and gamma may come in either order here, so only alpha's place is compared:
        // position 2 ascending, position 0 when toggled.
        if (s.column == 5) {
            // both rows of wlc-a compare equal
            EXPECT_EQ(names.find('a'), std::string(s.names).find('a')) << s.column << " " << s.toggle;
        } else {
            EXPECT_EQ(names, s.names) << s.column << " " << s.toggle;
        }
    }
    // No row was selected, so this empties the pane. Only the rows go: the client is still found
    // afterwards, but reports that it is not shown.
    view->RemoveUnselectedItems();
    EXPECT_EQ(ListView_GetItemCount(List()), 0);
    EXPECT_FALSE(clients.FindClient("02c0ffee0001")->IsShown());
}

// Feeds one reader several complete walks. A record that is not reported again can only be
// recognised at the end of a walk, so each check follows a full Deliver.
TEST_F(WlcClients, AClientRoamingToTheOtherRadioKeepsOnlyItsNewRecord)
{
    Member member("wlc-a");
    // The fourth argument chooses the table family: true reads the OIDs below 73, false those
    // below 59. The walks fed to a reader must be built for the same family.
    CWLCClientCreator reader(host->Hwnd(), &member, nullptr, true, &clients);
    // The busy message is posted by the constructor, before any value has arrived; lParam 1 means
    // busy and 0 idle.
    EXPECT_EQ(CountPosted(*host, IDM_WLC_BUSY_CLIENTS, 1), 1u);
    Deliver(&reader, ClientWalk({{"1", Mac(1), "laptop", kAP1, 0}, {"2", Mac(2), "phone", kAP2, 0}}));
    EXPECT_EQ(Radios(clients.FindClient("02c0ff000001")), std::vector<std::string>{"02c0deaa0001/0"});
    EXPECT_EQ(ListView_GetItemCount(List()), 2);
    // the MACs are kept as twelve digits; the row shows them with separators
    EXPECT_EQ(ClientCell("02c0ff000001", 1).substr(0, 17), "02:c0:ff:00:00:01");
    // The name "laptop" was delivered too, but the identification takes precedence in this column.
    EXPECT_EQ(ClientCell("02c0ff000001", 2), "ident");

    // Same row index and MAC, only the radio number changes from 0 to 1. The record of radio 0 has
    // to go, or the client would appear at both radios.
    Deliver(&reader, ClientWalk({{"1", Mac(1), "laptop", kAP1, 1}, {"2", Mac(2), "phone", kAP2, 0}}));
    EXPECT_EQ(Radios(clients.FindClient("02c0ff000001")), std::vector<std::string>{"02c0deaa0001/1"});
    EXPECT_EQ(ListView_GetItemCount(List()), 2);

    // the phone leaves: its row goes, its view stays without records
    Deliver(&reader, ClientWalk({{"1", Mac(1), "laptop", kAP1, 1}}));
    EXPECT_TRUE(Radios(clients.FindClient("02c0ff000002")).empty());
    EXPECT_EQ(RowOf(List(), clients.FindClient("02c0ff000002")), -1);
    // a row without its access point ends the pass: nothing vanishes
    Walk partial = ClientWalk({{"1", Mac(1), "laptop", kAP1, 1}});
    // Removes the access point column from the walk. The dots around 17 in the pattern keep it
    // from matching other columns or a row index.
    partial.erase(std::remove_if(partial.begin(), partial.end(),
                                 [](const wlctest::WalkValue& v) { return v.oid.find(".100.1.17.") != std::string::npos; }),
                  partial.end());
    Deliver(&reader, partial);
    // The record is the one from the walk before: the incomplete pass neither replaced nor removed
    // it.
    EXPECT_EQ(Radios(clients.FindClient("02c0ff000001")), std::vector<std::string>{"02c0deaa0001/1"});
    // busy once, idle once
    EXPECT_EQ(CountPosted(*host, IDM_WLC_BUSY_CLIENTS, 0), 1u);
    // The host keeps its commands for the whole test, so a count of 1 after four walks shows that
    // the later cycles posted nothing more.
    EXPECT_EQ(CountPosted(*host, IDM_WLC_BUSY_CLIENTS, 1), 1u);
}

// The row shows the first record of a client. When the first controller stops reporting it, the
// second controller's record must move up instead of the row vanishing.
TEST_F(WlcClients, AClientOfTwoControllersKeepsItsRowWhenTheFirstLosesIt)
{
    Member a("wlc-a"), b("wlc-b");
    CWLCClientCreator ra(host->Hwnd(), &a, nullptr, true, &clients);
    CWLCClientCreator rb(host->Hwnd(), &b, nullptr, true, &clients);
    Deliver(&ra, ClientWalk({{"1", Mac(1), "laptop", kAP1, 0}, {"2", Mac(2), "phone", kAP1, 0}}));
    // The same MAC from a second controller adds a record to the existing view, not a row; the
    // pane therefore still has two rows.
    Deliver(&rb, ClientWalk({{"1", Mac(1), "laptop", kAP2, 0}}));
    ASSERT_EQ(ListView_GetItemCount(List()), 2);
    EXPECT_EQ(ClientCell("02c0ff000001", 5), "wlc-a");
    // Only the phone is reported now, so the reader drops its own controller's record of the
    // laptop and must leave the other controller's alone.
    Deliver(&ra, ClientWalk({{"2", Mac(2), "phone", kAP1, 0}}));
    EXPECT_EQ(Radios(clients.FindClient("02c0ff000001")), std::vector<std::string>{"02c0deaa0002/0"});
    EXPECT_EQ(ClientCell("02c0ff000001", 5), "wlc-b");
    // hiding and showing a member's rows
    clients.BecomeInvisible(&b);
    // The laptop has only wlc-b's record left, so hiding that controller leaves nothing to show
    // and the row goes.
    EXPECT_EQ(RowOf(List(), clients.FindClient("02c0ff000001")), -1);
    clients.BecomeVisible(&b);
    EXPECT_EQ(ClientCell("02c0ff000001", 5), "wlc-b");
}

// A client seen at two radios of one controller has two records of it; none may outlive the
// controller.
TEST_F(WlcClients, RemovingAControllerRemovesTheRecordsOfAllItsRadios)
{
    // Runs once with the first controller alone, where the row must vanish, and once with a second
    // one, where the row must stay and change its controller.
    for (bool second : {false, true}) {
        Member a("wlc-a"), b("wlc-b");
        // A list of its own gives each round an empty start, while both rounds use the fixture's
        // pane.
        CListWLCClients list;
        list.SetListView(view.get());
        CWLCClientCreator ra(host->Hwnd(), &a, nullptr, true, &list);
        CWLCClientCreator rb(host->Hwnd(), &b, nullptr, true, &list);
        // Two rows with one MAC but different radios, which makes two records of the same
        // controller in one view.
        Deliver(&ra, ClientWalk({{"1.0", Mac(1), "laptop", kAP1, 0}, {"1.1", Mac(1), "laptop", kAP1, 1}}));
        if (second)
            Deliver(&rb, ClientWalk({{"1", Mac(1), "laptop", kAP2, 0}}));
        CWLCClientView* client = list.FindClient("02c0ff000001");
        ASSERT_TRUE(client);
        // Two records of wlc-a, plus one of wlc-b in the second round.
        EXPECT_EQ(client->GetRecords().GetCount(), second ? 3u : 2u);
        // Has to remove as many records as the controller has. Stopping at the first match would
        // leave a record behind that points to a controller about to go.
        list.RemoveDevice(&a);
        EXPECT_FALSE(client->GetRecords().Find(&a)) << second;
        EXPECT_EQ(list.CountOf(&a), 0u);
        if (second) {
            ASSERT_GE(RowOf(List(), client), 0);
            EXPECT_EQ(Cell(List(), RowOf(List(), client), 5), "wlc-b");
        } else {
            EXPECT_EQ(RowOf(List(), client), -1);
        }
        // The pane outlives this list, so the list is emptied before it goes out of scope at the
        // end of the round.
        list.Clear();
    }
}

// The reader's row index and the client list are counted separately: the row with the numeric name
// is in the index, but no client is made from it.
TEST_F(WlcClients, ANameThatIsNoTextIsCountedButGetsNoView)
{
    Member member("wlc-a");
    CWLCClientCreator reader(host->Hwnd(), &member, nullptr, true, &clients);
    Deliver(&reader, ClientWalk({{"1", Mac(1), nullptr, kAP1, 0}, {"2", Mac(2), "phone", kAP1, 0}}));
    EXPECT_EQ(reader.GetIndex().GetPreviousCount(), 2u);
    EXPECT_FALSE(clients.FindClient("02c0ff000001"));
    EXPECT_EQ(clients.GetCount(), 1u);
    EXPECT_EQ(ListView_GetItemCount(List()), 1);
}

// The reader tracks at most 5000 rows per controller, and only tracked rows can lose their record
// when they are no longer reported. The test goes one over that limit and then shrinks the table.
TEST_F(WlcClients, TheLimitTracesTheRestAndLargeCyclesStayTracked)
{
    Member member("wlc-a");
    CListWLCClients unshown;  // thousands of rows would only slow the test down
    CWLCClientCreator reader(host->Hwnd(), &member, nullptr, true, &unshown);
    std::vector<Client> rows;
    // Access points alternate and the radio number runs through 0, 1 and 2, so the rows do not all
    // share one radio.
    for (int i = 1; i <= 5001; ++i)
        rows.push_back({std::to_string(i), Mac(i), "c", i % 2 ? kAP1 : kAP2, static_cast<uint32_t>(i % 3)});
    {
        // The capture lives only for the walk that exceeds the limit, so the message must come
        // from that walk.
        TraceCapture trace;
        Deliver(&reader, ClientWalk(rows));
        EXPECT_NE(trace.Text().find("The maximum number of clients per AP/WLC is reached"), std::string::npos);
    }
    EXPECT_EQ(reader.GetIndex().GetPreviousCount(), 5000u);
    // Row 5001 still gets its record although the index has no place for it.
    EXPECT_EQ(unshown.CountOf(&member), 5001u);  // the last one is shown, not tracked
    // the next cycle reports 2000 of them in another order: the others lose their record
    rows.resize(2000);
    // Rows 1 to 2000 now arrive as 2000 down to 1. Matching against the previous cycle must not
    // depend on the order of arrival.
    std::reverse(rows.begin(), rows.end());
    Deliver(&reader, ClientWalk(rows));
    EXPECT_EQ(reader.GetIndex().GetPreviousCount(), 2000u);
    // The 2000 reported clients plus number 5001: it was never tracked, so its absence goes
    // unnoticed and its record stays.
    EXPECT_EQ(unshown.CountOf(&member), 2001u);
    // The keys end with the client's number in hex: 07d0 is 2000, the last one kept, 07d1 is 2001,
    // the first one dropped, and 1389 is 5001.
    EXPECT_TRUE(unshown.FindClient("02c0ff0007d0")->GetRecords().Find(&member));   // 2000
    EXPECT_FALSE(unshown.FindClient("02c0ff0007d1")->GetRecords().Find(&member));  // 2001
    EXPECT_TRUE(unshown.FindClient("02c0ff001389")->GetRecords().Find(&member));   // 5001
    // and again, unchanged
    Deliver(&reader, ClientWalk(rows));
    EXPECT_EQ(unshown.CountOf(&member), 2001u);
}

// Family 59 has fewer columns, so the reader is made with false and the walk is built with the
// same family.
TEST_F(WlcClients, AFamily59RecordHoldsSixteenValues)
{
    Member member("wlc-59");
    CWLCClientCreator reader(host->Hwnd(), &member, nullptr, false, &clients);
    EXPECT_EQ(reader.GetCount(), 16u);
    // The last of the sixteen entries is the column of the radio number. The walk uses radio 1, so
    // the value read back below proves that this last column arrives in the right place.
    EXPECT_STREQ(reader.GetTable()[15].text, "1.1.59.100.1.14");
    Deliver(&reader, ClientWalk({{"1", Mac(1), "laptop", kAP1, 1}}, false));
    CWLCClientView* client = clients.FindClient("02c0ff000001");
    ASSERT_TRUE(client);
    const CWLCRecord* record = client->GetShown();
    ASSERT_TRUE(record);
    EXPECT_EQ(xWlanValueNumber(record->GetValue(WLCCL_IFC)), 1u);
    // The walk did carry values in columns 23 and 26; this family's table does not ask for them,
    // so the record must not have them.
    for (uint32_t p : {WLCCL_STEERING, WLCCL_FAST_ROAMING, WLCCL_IDENT})
        EXPECT_TRUE(record->GetValue(p).IsVoid()) << p;
    EXPECT_EQ(ClientCell("02c0ff000001", 2), "laptop");
    EXPECT_EQ(ClientCell("02c0ff000001", 4), "");
}

// Controllers at addresses the fake sessions of the SNMP layer never send to, with the four
// panes and the window-wide lists in a host window.
class WlcPanes : public snmptest::LayerFixture {
protected:
    // The base fixture comes first because it supplies the SNMP layer and the window that Device
    // registers with.
    void SetUp() override
    {
        snmptest::LayerFixture::SetUp();
        wlantest::UsePanes();
        host.reset(new wlantest::WlanHost());
        HINSTANCE instance = GetModuleHandleA(nullptr);
        controllerView.reset(new CListviewWLCControllers(host->Hwnd(), instance, 400));
        networkView.reset(new CListviewWLCNetworks(host->Hwnd(), instance, 401));
        apView.reset(new CListviewWLCAPs(host->Hwnd(), instance, 402));
        clientView.reset(new CListviewWLCClients(host->Hwnd(), instance, 403));
    }
    // The folder goes first since its members refer to the devices, lists and panes. Then come the
    // devices, which the fixture owns, the lists, the panes and the host window; the SNMP layer
    // closes last.
    void TearDown() override
    {
        folder.reset();
        for (CDevWLC* d : devices)
            delete d;
        networks.reset();
        bssids.reset();
        aps.reset();
        clients.reset();
        controllerView.reset();
        networkView.reset();
        apView.reset();
        clientView.reset();
        host.reset();
        snmptest::LayerFixture::TearDown();
    }
    // Makes a controller, registers it with the SNMP layer and keeps it for TearDown to delete.
    // The owner is the window the device reports to; the registration uses the base fixture's
    // window in either case.
    CDevWLC* Device(const char* address, HWND owner)
    {
        CDevNew params(owner);
        CIPAddress a;
        a.FromString(address);
        params.Init(a, 1161, wlantest::Community(), nullptr, "SWC50", nullptr, DEVTYPE_SUBMODE_CONTROLLER);
        CDevWLC* device = new CDevWLC(owner, params);
        xSnmpDevAdd(device->GetHostName(), device->GetAddress(), window, &device->GetAccess());
        devices.push_back(device);
        return device;
    }
    // Adds a device to the folder with the four panes and the four shared lists. A different owner
    // affects only the device; the member itself belongs to the host window.
    CGroupWLCMember* Controller(const char* address, HWND owner = nullptr)
    {
        // The result may be null, so callers assert it before use.
        CGroupWLCMember* member = folder->AddGroupMemberWLC(
            host->Hwnd(), Device(address, owner ? owner : host->Hwnd()), controllerView.get(), networkView.get(),
            apView.get(), clientView.get(), networks.get(), bssids.get(), aps.get(), clients.get(), nullptr);
        // the folder the panes show, as the window's folder change makes it
        if (member)
            folder->BecomeVisible(true);
        return member;
    }

    std::unique_ptr<wlantest::WlanHost> host;
    std::unique_ptr<CListviewWLCControllers> controllerView;
    std::unique_ptr<CListviewWLCNetworks> networkView;
    std::unique_ptr<CListviewWLCAPs> apView;
    std::unique_ptr<CListviewWLCClients> clientView;
    std::unique_ptr<CListWLCNetworks> networks{new CListWLCNetworks()};
    std::unique_ptr<CListWLCBSSIDs> bssids{new CListWLCBSSIDs()};
    std::unique_ptr<CListWLCAPs> aps{new CListWLCAPs()};
    std::unique_ptr<CListWLCClients> clients{new CListWLCClients()};
    std::unique_ptr<CGroupWLC> folder{new CGroupWLC()};
    std::vector<CDevWLC*> devices;
};

// Controller A reports the networks Office and guest, sent by radio 0 and radio 1 of ap-1, and
// the clients c1 (radio 0, Office), c2 (radio 1, guest) and c4 (radio 0, guest); controller B
// reports Office sent by ap-2 and its client c3.
TEST_F(WlcPanes, ASelectionInOnePaneSelectsTheRelatedRowsInTheOtherThree)
{
    CGroupWLCMember* a = Controller("10.0.0.7");
    CGroupWLCMember* b = Controller("10.0.0.8");
    ASSERT_TRUE(a && b);
    // Only the name is set; the other values stay void.
    auto network = [&](CGroupWLCMember* m, const char* name) {
        VarValue v[WLCNET_COUNT];
        v[WLCNET_NAME].SetText(name);
        networks->AddNetworkData(m, v, WLCNET_COUNT);
    };
    // Adds the radio and also the BSSID that ties it to a network. The pane shows only the radio,
    // but the BSSID is the link by which a selected network finds its radios and a selected radio
    // its networks.
    auto radio = [&](CGroupWLCMember* m, const char* mac, uint32_t ifc, const char* bssid, const char* name) {
        VarValue v[WLCAP_COUNT];
        v[WLCAP_MAC].SetText(mac);
        v[WLCAP_IFC].SetNumber(ifc);
        aps->AddAPData(m, v, WLCAP_ACTIVE, mac, static_cast<int32_t>(ifc));
        VarValue bv[WLCBSS_COUNT];
        bv[WLCBSS_BSSID].SetText(bssid);
        bv[WLCBSS_AP].SetText(mac);
        bv[WLCBSS_IFC].SetNumber(ifc);
        bv[WLCBSS_NETWORK].SetText(name);
        bssids->AddBSSIDData(m, bv);
    };
    // Replaces MAC, access point, radio and network of the baseline. The access point is given
    // twice, in the values and as arguments, and both must name the same radio.
    auto client = [&](CGroupWLCMember* m, const char* mac, const char* ap, uint32_t ifc, const char* name) {
        Values values;
        values.v[WLCCL_MAC].SetText(mac);
        values.v[WLCCL_AP_MAC].SetText(ap);
        values.v[WLCCL_IFC].SetNumber(ifc);
        values.v[WLCCL_NETWORK].SetText(name);
        clients->AddClientData(m, values.v, WLCCL_COUNT, ap, static_cast<int32_t>(ifc));
    };
    network(a, "Office");
    network(a, "guest");
    network(b, "Office");
    radio(a, "ap1", 0, "bssid1", "Office");
    radio(a, "ap1", 1, "bssid2", "guest");
    radio(b, "ap2", 0, "bssid3", "Office");
    client(a, "c1", "ap1", 0, "Office");
    client(a, "c2", "ap1", 1, "guest");
    // Client c4 reports guest at radio 0, for which only Office is known. It must therefore be
    // missing from the selection for Office, because its network differs, and from the one for
    // guest, because guest is known only at radio 1. Selecting radio 0 itself does find it.
    client(a, "c4", "ap1", 0, "guest");
    client(b, "c3", "ap2", 0, "Office");

    // The order is that of the pane numbers used in the cases and in the expected entries.
    HWND lists[4] = {controllerView->GetHwnd(), networkView->GetHwnd(), apView->GetHwnd(), clientView->GetHwnd()};
    // The keys of the selected rows of pane p, sorted; every row left must be selected.
    auto selected = [&](int p) {
        std::vector<std::string> keys;
        for (int r = 0; r < ListView_GetItemCount(lists[p]); ++r) {
            LVITEMA item{};
            item.mask = LVIF_PARAM | LVIF_STATE;
            item.stateMask = LVIS_SELECTED;
            item.iItem = r;
            ListView_GetItem(lists[p], &item);
            if (!(item.state & LVIS_SELECTED)) {
                // Puts a text among the keys that no case expects, so a row left without selection
                // makes the comparison fail.
                keys.push_back("unselected row");
                continue;
            }
            // The item data differs by pane: the controller pane stores the group member, the
            // others a view.
            if (p == 0) {
                keys.push_back(item.lParam == reinterpret_cast<LPARAM>(a) ? "A" : "B");
            } else {
                const CWLCView* view = reinterpret_cast<const CWLCView*>(item.lParam);
                // An access point has one row per radio, so its key alone would be ambiguous; with
                // the radio it reads "ap1/0".
                keys.push_back(view->GetKey() + (p == 2 ? "/" + std::to_string(view->GetInterface()) : ""));
            }
        }
        // Sorting makes the comparison independent of the order in which the rows were inserted.
        std::sort(keys.begin(), keys.end());
        std::string text;
        for (const std::string& k : keys)
            text += (text.empty() ? "" : " ") + k;
        return text;
    };
    // Selects the row that belongs to an object, as a click would, and returns false if the object
    // has no row.
    auto select = [&](int p, const void* data) {
        int row = RowOf(lists[p], data);
        ListView_SetItemState(lists[p], row, LVIS_SELECTED, LVIS_SELECTED);
        return row >= 0;
    };

    using Lists = std::vector<const char*>;
    struct Case {
        const char* what;
        int pane;
        Lists sources;
        // Indexed by pane: controllers, networks, radios, clients. Each entry lists the expected
        // keys in sorted order with a blank between them.
        const char* expected[4];  // the source pane's entry is not compared
    } cases[] = {
        {"controller A", 0, {"A"}, {"", "Office guest", "ap1/0 ap1/1", "c1 c2 c4"}},
        {"both controllers", 0, {"A", "B"}, {"", "Office guest", "ap1/0 ap1/1 ap2/0", "c1 c2 c3 c4"}},
        {"network Office", 1, {"Office"}, {"A B", "", "ap1/0 ap2/0", "c1 c3"}},
        {"network guest", 1, {"guest"}, {"A", "", "ap1/1", "c2"}},
        {"radio 0 of ap-1", 2, {"ap1/0"}, {"A", "Office", "", "c1 c4"}},
        {"radio 1 of ap-1", 2, {"ap1/1"}, {"A", "guest", "", "c2"}},
        {"client c4", 3, {"c4"}, {"A", "guest", "ap1/0", ""}},
        {"client c3", 3, {"c3"}, {"B", "Office", "ap2/0", ""}},
    };
    for (const Case& c : cases) {
        // every row shown, none selected; the other panes keep only selected rows
        a->BecomeVisible(true);
        b->BecomeVisible(true);
        // Item index -1 addresses the whole list, which clears the selection that the previous
        // case left behind.
        for (HWND list : lists)
            ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
        // The sources are selected before the other panes are emptied, while each of them is sure
        // to have its row.
        for (const char* source : c.sources) {
            std::string key = source;
            bool found = false;
            switch (c.pane) {
            case 0: found = select(0, key == "A" ? a : b); break;
            case 1: found = select(1, networks->FindNetwork(source)); break;
            // A key such as "ap1/0" is split into its first three characters and the digit at
            // position 4.
            case 2: found = select(2, aps->FindAP(key.substr(0, 3).c_str(), key[4] - '0')); break;
            case 3: found = select(3, clients->FindClient(source)); break;
            }
            ASSERT_TRUE(found) << c.what << " " << source;
        }
        // With nothing selected in the other panes, this empties them. Each row found in them
        // later was put there by the cross-selection.
        if (c.pane != 0)
            controllerView->RemoveUnselectedItems();
        if (c.pane != 1)
            networkView->RemoveUnselectedItems();
        if (c.pane != 2)
            apView->RemoveUnselectedItems();
        if (c.pane != 3)
            clientView->RemoveUnselectedItems();

        // With two sources the calls run once for each and their results add up: "both
        // controllers" ends with the rows of A and B together.
        for (const char* source : c.sources) {
            std::string key = source;
            switch (c.pane) {
            case 0: {
                CGroupWLCMember* m = key == "A" ? a : b;
                // A controller goes from its own records to the rows of the other three panes.
                m->SearchNetworksSelectLV();
                m->SearchAPsSelectLV();
                m->SearchClientsSelectLV();
                break;
            }
            case 1:
                networks->FindNetwork(source)->SelectItemLVControllers();
                // Goes from the network's name through the BSSIDs to the radios that send it, and
                // from there to their clients in that network.
                bssids->SelectItemLVAPsClients(source, aps.get(), clients.get());
                break;
            case 2: {
                std::string mac = key.substr(0, 3);
                int32_t ifc = key[4] - '0';
                aps->FindAP(mac.c_str(), ifc)->SelectItemLVControllers();
                bssids->SelectItemLVNetworks(mac.c_str(), ifc, networks.get());
                // The null network means no restriction by name, so radio 0 yields both c1 in
                // Office and c4 in guest.
                clients->SelectItemLVClients(mac.c_str(), ifc, nullptr);
                break;
            }
            // The client's own record names controller, network and radio, so no BSSID is needed:
            // c4 leads to guest although its radio sends Office.
            case 3: clients->FindClient(source)->SelectItemLVControllersNetworksAPs(networks.get(), aps.get()); break;
            }
        }
        for (int p = 0; p < 4; ++p) {
            // The pane of the selection keeps its unselected rows and is therefore left out.
            if (p != c.pane) {
                EXPECT_EQ(selected(p), c.expected[p]) << c.what << ", pane " << p;
            }
        }
    }
}

// One tunnel walk: peer value and state per row (a void state leaves it out).
Walk TunnelWalk(const std::vector<std::pair<VarValue, VarValue>>& rows)
{
    // Row numbers start at 1: the first pair becomes column 2 and column 6 of index "1". The two
    // values of a row follow each other here, unlike the column-wise client walk.
    Walk walk;
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string index = std::to_string(i + 1);
        walk.push_back({"1.1.73.40.6.1.2." + index, rows[i].first});
        if (!rows[i].second.IsVoid())
            walk.push_back({"1.1.73.40.6.1.6." + index, rows[i].second});
    }
    return walk;
}

// Gives an address as an SNMP IpAddress value of four bytes, in contrast to Text, which sends it
// as a string. Parts that do not parse remain 0.
VarValue Peer(const char* text)
{
    unsigned b[4] = {};
    std::sscanf(text, "%u.%u.%u.%u", &b[0], &b[1], &b[2], &b[3]);
    const uint8_t bytes[4] = {static_cast<uint8_t>(b[0]), static_cast<uint8_t>(b[1]), static_cast<uint8_t>(b[2]),
                              static_cast<uint8_t>(b[3])};
    VarValue v;
    v.SetIpAddr(bytes);
    return v;
}

// The cycles run through one reader, so what a cycle leaves behind is seen by the next. Peers are
// collected during a walk and handed to the window only if the walk was complete.
TEST_F(WlcPanes, PeersOfEstablishedTunnelsAreHandedOverAfterACompleteCycle)
{
    CGroupWLCMember* member = Controller("10.0.0.7");
    ASSERT_TRUE(member);
    CWLCTunnelCreator* reader = member->GetTunnelReader();
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->GetTable()[1].period, 18000u);
    // State 100 counts as established and 1 does not. The void state makes TunnelWalk leave the
    // value out. The last cycle sends the octet "d", whose code is also 100, to show that only a
    // number counts.
    const VarValue up = Num(100), down = Num(1), none;
    struct Cycle {
        const char* what;
        std::vector<std::pair<VarValue, VarValue>> rows;
        std::vector<std::string> handedOver;
    } cycles[] = {
        {"complete", {{Peer("127.0.0.3"), up}, {Peer("10.9.0.2"), down}}, {"127.0.0.3"}},
        {"a row without state", {{Peer("127.0.0.4"), up}, {Peer("10.9.0.5"), none}}, {}},
        // the peer collected before goes now, once
        {"complete again", {{Peer("127.0.0.4"), up}, {Text("10.9.0.6"), down}}, {"127.0.0.4"}},
        {"no single host",
         {{Peer("255.255.255.255"), up}, {Peer("224.0.0.1"), up}, {Peer("0.0.0.0"), up},
          {Text("wlc.example"), up}},
         {"wlc.example"}},
        {"state as octets", {{Peer("127.0.0.6"), Octets("d", 1)}}, {}},
    };
    for (const Cycle& c : cycles) {
        // Cleared per cycle, so a peer handed over twice in a row would show up in the later one.
        host->addedWLCs.clear();
        TraceCapture trace;
        Deliver(reader, TunnelWalk(c.rows));
        std::vector<std::string> got;
        for (const wlantest::AddedWLC& added : host->addedWLCs) {
            got.push_back(added.address);
            // The window gets the reporting device and its access data along with the address.
            EXPECT_EQ(added.reporter, member->GetCDevWLC()) << c.what;
            EXPECT_TRUE(added.access == wlantest::Community()) << c.what;
        }
        EXPECT_EQ(got, c.handedOver) << c.what;
        if (std::string(c.what) == "no single host") {
            // Addresses that name no single host are dropped, but each must be mentioned in the
            // trace.
            for (const char* address : {"255.255.255.255", "224.0.0.1", "0.0.0.0"})
                EXPECT_NE(trace.Text().find(address), std::string::npos) << address;
        }
    }
    // Nothing may stay collected once the last cycle is through.
    EXPECT_EQ(reader->GetTunnels().GetCount(), 0u);

    // an owner window without the window object
    CGroupWLCMember* orphan = Controller("10.0.0.8", window);
    ASSERT_TRUE(orphan);
    TraceCapture trace;
    // The device's owner is a plain window here, not a host. The peer is established and the cycle
    // complete, so only the missing window object stops the hand-over.
    Deliver(orphan->GetTunnelReader(), TunnelWalk({{Peer("127.0.0.3"), up}}));
    EXPECT_NE(trace.Text().find("Missing window object!"), std::string::npos);
    // Still empty from the last cycle above, which was cleared and handed over nothing.
    EXPECT_TRUE(host->addedWLCs.empty());
}

// Two simulated controllers of the client fixture: A at 127.0.0.2, B at 127.0.0.3.
class WlcClientsLive : public ::testing::Test {
protected:
    // The SNMP layer has to run before a controller is added, because AddController registers the
    // device with it.
    void SetUp() override
    {
        wlantest::UsePanes();
        ASSERT_NE(snmptest::InitOnFreePort(), 0);
        host.reset(new wlantest::WlanHost());
        view.reset(new CListviewWLCClients(host->Hwnd(), GetModuleHandleA(nullptr), 403));
    }
    // Members go before the list and the pane they fill, and the SNMP layer is closed after the
    // objects that use it.
    void TearDown() override
    {
        folder.reset();
        clients.reset();
        view.reset();
        host.reset();
        xSnmpExit();
    }
    // A copy of the fixture with the controller's name.
    std::string Copy(const char* name)
    {
        std::string path = dir.file(std::string(name) + ".values");
        std::string text = skytest::ReadFile(skytest::SourcePath("tests/fixtures/wlan/wlcclients.values"));
        Replace(text, "string wlc-c", std::string("string ") + name);
        return skytest::WriteFile(path, text) ? path : "";
    }
    // Replaces only the first occurrence. A text that is not found fails the test, because an
    // unchanged table would otherwise let later checks wait for something that never comes. The
    // result goes through the reference since ASSERT needs a function returning void.
    static void Replace(std::string& text, const std::string& from, const std::string& to)
    {
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    // Also used while an agent is serving the file; the test expects the next walk to deliver the
    // new content.
    static void Rewrite(const std::string& path, const std::function<void(std::string&)>& change)
    {
        std::string text = skytest::ReadFile(path);
        change(text);
        ASSERT_TRUE(skytest::WriteFile(path, text));
    }
    // Registers the agent as a controller whose member has only the client pane and client list.
    // The other panes and lists are null.
    CGroupWLCMember* AddController(const skytest::SnmpAgent& agent)
    {
        CDevNew params;
        CIPAddressPort at = wlantest::AgentAddress(agent);
        params.Init(at, at.GetPort(), wlantest::Community(), nullptr, "SWC50", nullptr, DEVTYPE_SUBMODE_CONTROLLER);
        CDevWLC* device = new CDevWLC(host->Hwnd(), params);
        xSnmpDevAdd(device->GetHostName(), device->GetAddress(), host->Hwnd(), &device->GetAccess());
        // The device is handed to the host's controller list; this fixture does not delete it
        // itself.
        host->controllers.AddDevice(device);
        CGroupWLCMember* member = folder->AddGroupMemberWLC(host->Hwnd(), device, nullptr, nullptr, nullptr,
                                                            view.get(), nullptr, nullptr, nullptr, clients.get(),
                                                            nullptr);
        if (member)
            member->BecomeVisible(true);
        return member;
    }
    // Gives 0 both for an unknown client and for one without records, so it can be polled before
    // the first walk has arrived.
    size_t Records(const char* mac)
    {
        CWLCView* client = clients->FindClient(mac);
        return client ? client->GetRecords().GetCount() : 0;
    }
    std::string ClientCell(const char* mac, int column)
    {
        int row = RowOf(view->GetHwnd(), clients->FindClient(mac));
        return row < 0 ? "?" : Cell(view->GetHwnd(), row, column);
    }

    skytest::TempDir dir;
    std::unique_ptr<wlantest::WlanHost> host;
    std::unique_ptr<CListviewWLCClients> view;
    std::unique_ptr<CListWLCClients> clients{new CListWLCClients()};
    std::unique_ptr<CGroupWLC> folder{new CGroupWLC()};
};

// The MACs of the two clients in the fixture. The row index there is the MAC in decimal:
// 2.192.255.238.115.1 is 02 c0 ff ee 73 01.
const char kLaptop[] = "02c0ffee7301";
const char kPhone[] = "02c0ffee7302";

TEST_F(WlcClientsLive, ClientsFollowRoamingAndLeavingAndPeersAreHandedOverOncePerCycle)
{
    std::string a = Copy("wlc-a"), b = Copy("wlc-b");
    // A has a tunnel to B and rows naming a whole network; B reports only the phone
    Rewrite(a, [](std::string& text) {
        // Must match the fixture's text exactly, including the line break between the two values.
        // The peer and its state 1 are replaced by three tunnels in state 100, two of which name
        // no single host.
        const std::string tunnels = ".40.6.1.2.1 ipaddress 10.9.0.1\n.1.3.6.1.4.1.32473.11.1.73.40.6.1.6.1 integer 1";
        Replace(text, tunnels,
                ".40.6.1.2.1 ipaddress 127.0.0.3\n.1.3.6.1.4.1.32473.11.1.73.40.6.1.6.1 integer 100\n"
                ".1.3.6.1.4.1.32473.11.1.73.40.6.1.2.2 ipaddress 255.255.255.255\n"
                ".1.3.6.1.4.1.32473.11.1.73.40.6.1.6.2 integer 100\n"
                ".1.3.6.1.4.1.32473.11.1.73.40.6.1.2.3 ipaddress 224.0.0.1\n"
                ".1.3.6.1.4.1.32473.11.1.73.40.6.1.6.3 integer 100");
    });
    // Drops the laptop's rows, whose index ends in 115.1. The blank in the pattern belongs to it:
    // it marks the end of the OID.
    ASSERT_TRUE(wlantest::DropLines(b, {".115.1 "}));
    // A different access point name shows later which controller's record a row displays.
    Rewrite(b, [](std::string& text) { Replace(text, "string ap-2", "string ap-2-b"); });
    auto agentA = wlantest::Agent(a, "127.0.0.2");
    ASSERT_TRUE(agentA->Start()) << agentA->Log();
    auto agentB = wlantest::Agent(b, "127.0.0.3");
    // Both agents use one port and differ only in their loopback address.
    agentB->SetPort(agentA->port());
    ASSERT_TRUE(agentB->Start()) << agentB->Log();

    CGroupWLCMember* first = AddController(*agentA);
    ASSERT_TRUE(first);
    CDevWLC* deviceA = first->GetCDevWLC();
    // Waits for A's records before B is added, so that A's record of the phone is the first one
    // and decides what the row shows.
    ASSERT_TRUE(wlantest::PumpUntil([&] { return Records(kLaptop) == 1 && Records(kPhone) == 1; }, 60000))
        << agentA->Log();
    CGroupWLCMember* second = AddController(*agentB);
    ASSERT_TRUE(second);
    ASSERT_TRUE(wlantest::PumpUntil([&] {
        // The phone has both records, yet its row must still name wlc-a: a later controller does
        // not take over an existing row.
        return Records(kPhone) == 2 && ClientCell(kPhone, 5) == "wlc-a" && ClientCell(kLaptop, 5) == "wlc-a";
    }, 60000)) << agentB->Log();
    EXPECT_EQ(ClientCell(kPhone, 6), "ap-2");
    EXPECT_EQ(ClientCell(kLaptop, 3), "40 %");
    EXPECT_EQ(ClientCell(kLaptop, 7), "Office");
    // Three records make two rows, because the phone's two share one.
    EXPECT_EQ(ListView_GetItemCount(view->GetHwnd()), 2);
    // one peer of the complete tunnel cycle, with A's access data
    ASSERT_TRUE(wlantest::PumpUntil([&] { return !host->addedWLCs.empty(); }, 60000));
    ASSERT_EQ(host->addedWLCs.size(), 1u);
    EXPECT_EQ(host->addedWLCs[0].address, "127.0.0.3");
    EXPECT_TRUE(host->addedWLCs[0].access == wlantest::Community());
    EXPECT_EQ(host->addedWLCs[0].reporter, deviceA);
    // busy once per controller
    EXPECT_TRUE(wlantest::PumpUntil([&] { return CountPosted(*host, IDM_WLC_BUSY_CLIENTS, 0) == 2; }, 30000));
    EXPECT_EQ(CountPosted(*host, IDM_WLC_BUSY_CLIENTS, 1), 2u);

    // the laptop roams to radio 1, the phone leaves A: B's record keeps its row
    Rewrite(a, [](std::string& text) {
        // Column 14 holds the radio number; the laptop's row keeps its index and only changes from
        // radio 0 to 1.
        Replace(text, ".100.1.14.2.192.255.238.115.1 integer 0", ".100.1.14.2.192.255.238.115.1 integer 1");
    });
    ASSERT_TRUE(wlantest::DropLines(a, {".115.2 "}));
    // Starts the walks of A again, so the test does not wait for the regular period.
    deviceA->RegisterAllOIDs();
    // Both changes are awaited together: the laptop has only its new radio, and the phone only B's
    // record.
    ASSERT_TRUE(wlantest::PumpUntil([&] {
        return Radios(clients->FindClient(kLaptop)) == std::vector<std::string>{"02c0deaa0001/1"} &&
               Records(kPhone) == 1;
    }, 60000)) << agentA->Log();
    EXPECT_EQ(ClientCell(kPhone, 5), "wlc-b");
    // B's own access point name proves that the whole row was refreshed from its record, not just
    // the controller column.
    EXPECT_EQ(ClientCell(kPhone, 6), "ap-2-b");
    // the walk started again is another complete cycle
    ASSERT_TRUE(wlantest::PumpUntil([&] { return host->addedWLCs.size() >= 2; }, 60000));
    // The same peer is reported once more, not once per collected row.
    EXPECT_EQ(host->addedWLCs.size(), 2u);
    EXPECT_EQ(host->addedWLCs[1].address, "127.0.0.3");

    // the laptop at both radios of A, then A's member deleted: no record of A remains
    Rewrite(a, [](std::string& text) {
        // Builds a second row for the laptop by adding ".1" to the index. The original row is at
        // radio 1 by now and the new one says radio 0, so the client gets two records of A.
        std::string copy;
        for (const char* line : {".100.1.1.2.192.255.238.115.1 octet 02 C0 FF EE 73 01",
                                 ".100.1.3.2.192.255.238.115.1 string laptop",
                                 ".100.1.14.2.192.255.238.115.1 integer 0",
                                 ".100.1.17.2.192.255.238.115.1 octet 02 C0 DE AA 00 01"}) {
            std::string l(line);
            // The line is split at its first blank into OID and value, so the extra arc lands at
            // the end of the OID: ".115.1 integer 0" becomes ".115.1.1 integer 0".
            size_t space = l.find(' ');
            copy += ".1.3.6.1.4.1.32473.11.1.73" + l.substr(0, space) + ".1" + l.substr(space) + "\n";
        }
        text += copy;
    });
    deviceA->RegisterAllOIDs();
    ASSERT_TRUE(wlantest::PumpUntil([&] { return Records(kLaptop) == 2; }, 60000)) << agentA->Log();
    // Deleting the member has to take both of the laptop's records with it, not only the first.
    folder->DeleteGroupMember(first);
    EXPECT_EQ(clients->CountOf(first), 0u);
    EXPECT_EQ(Records(kLaptop), 0u);
    EXPECT_EQ(RowOf(view->GetHwnd(), clients->FindClient(kLaptop)), -1);
    // B's client is untouched by the removal of A.
    EXPECT_EQ(ClientCell(kPhone, 5), "wlc-b");
    folder->DeleteGroupMember(second);
    // With the last controller gone no client has a record left, so the pane must be empty.
    EXPECT_EQ(ListView_GetItemCount(view->GetHwnd()), 0);
}

}  // namespace
