// WLAN controllers: the table readers driven by hand (pass end, limits, busy indicators, MAC
// forms), the index lists of two cycles, the controller panes as a user sees them, the
// controller members, and two simulated controllers of both families filling the panes.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "source/snmp_fixture.h"
#include "source/trace_capture.h"
#include "util/uresource.h"
#include "util/uscramble.h"
#include "wlan/model/ZmCGroupWLCMember.h"
#include "wlan/model/ZmCListviewWLC.h"
#include "wlan/model/ZmCWLC.h"
#include "wlan_host.h"
#include "wlc_testutil.h"

namespace {

using wlantest::Cell;
using wlantest::Image;
using wlantest::RowOf;

using wlctest::Deliver;
using wlctest::Member;
using wlctest::Num;
using wlctest::Octets;
using wlctest::Text;
using wlctest::Walk;
using wlctest::CountPosted;

// The text is table prefix, column, row: Net("4", 1) gives "1.1.73.102.1.4.1", the second part of
// row 1 in the network table. Column 1 carries the name, which is the key the reader needs.
std::string Net(const char* column, int row)
{
    return std::string("1.1.73.102.1.") + column + "." + std::to_string(row);
}
// Here the index is not a row number but the MAC in decimal bytes, so 2.192.222.170.0.3 stands for
// 02c0deaa0003. Rows of table 2 append the interface number as a seventh part. The tests feed
// table 1 to the missing reader, 2 to the active reader and 3 to the new reader.
std::string AP(const char* table, const char* column, const std::string& index)
{
    return std::string("1.1.73.9.") + table + ".1." + column + "." + index;
}

// Readers without device, fed by hand, with the panes in a host window.
class WlcReaders : public ::testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        // The cell checks compare English texts such as "No scan", so the resource language is
        // fixed before a pane is built.
        xUtilSetResLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        host.reset(new wlantest::WlanHost());
        networkView.reset(new CListviewWLCNetworks(host->Hwnd(), GetModuleHandleA(nullptr), 401));
        apView.reset(new CListviewWLCAPs(host->Hwnd(), GetModuleHandleA(nullptr), 402));
        // The lists get plain pointers to panes they do not own; bssids gets none, as it has no
        // pane in this fixture.
        networks.SetListView(networkView.get());
        aps.SetListView(apView.get());
    }
    void TearDown() override
    {
        // The lists are emptied while their panes still exist, because their views may hold rows
        // there; the panes in turn go before the host window they were created in.
        networks.Clear();
        aps.Clear();
        networkView.reset();
        apView.reset();
        host.reset();
    }
    // The count runs over the whole test and is not reset between passes, so the expectations are
    // running totals. An lParam of 1 announces a busy reader, 0 its end.
    size_t Posted(WPARAM id, LPARAM lParam) { return CountPosted(*host, id, lParam); }

    std::unique_ptr<wlantest::WlanHost> host;
    std::unique_ptr<CListviewWLCNetworks> networkView;
    std::unique_ptr<CListviewWLCAPs> apView;
    CListWLCNetworks networks;
    CListWLCAPs aps;
    CListWLCBSSIDs bssids;
};

TEST_F(WlcReaders, ARowWithoutItsKeyEndsThePassAndTheBusyStateStillEnds)
{
    Member member("wlc");
    CWLCNetworkCreator reader(host->Hwnd(), &member, nullptr, true, &networks);
    // Constructing the reader is enough to post the busy state; no row has been delivered yet.
    EXPECT_EQ(Posted(IDM_WLC_BUSY_NETWORKS, 1), 1u);
    // row 1 comes first but has no name: nothing is processed, the busy state ends
    Deliver(&reader, {{Net("4", 1), Text("ssid-1")}, {Net("1", 2), Text("guest")}});
    EXPECT_EQ(networks.GetCount(), 0u);
    EXPECT_EQ(Posted(IDM_WLC_BUSY_NETWORKS, 0), 1u);

    // A complete walk: both names are stored, and they become the set the following walks are
    // compared with.
    Deliver(&reader, {{Net("1", 1), Text("Office")}, {Net("1", 2), Text("guest")}});
    ASSERT_EQ(networks.GetCount(), 2u);
    // Office is missing and the walk stops at a row without name: nothing vanishes
    Deliver(&reader, {{Net("1", 2), Text("guest")}, {Net("4", 3), Text("ssid-3")}});
    // The walk broke off at row 3, which has an SSID but no name. A broken walk does not prove
    // that Office is gone, so the removal step must not run and both records stay.
    EXPECT_EQ(networks.CountOf(&member), 2u);
    // the next complete walk without Office removes its record; the row goes with it
    EXPECT_EQ(ListView_GetItemCount(networkView->GetHwnd()), 2);
    Deliver(&reader, {{Net("1", 2), Text("guest")}});
    // Only the member's record is removed. The view object for Office stays in the list with no
    // records, which is why FindNetwork can still be dereferenced here.
    EXPECT_EQ(networks.FindNetwork("Office")->GetRecords().GetCount(), 0u);
    EXPECT_EQ(ListView_GetItemCount(networkView->GetHwnd()), 1);
    // later cycles change no busy state, and a walk without rows changes nothing
    Deliver(&reader, {});
    // An empty walk is not taken as "everything vanished": the record for guest survives it.
    EXPECT_EQ(networks.CountOf(&member), 1u);
    EXPECT_EQ(Posted(IDM_WLC_BUSY_NETWORKS, 0), 1u);
    EXPECT_EQ(Posted(IDM_WLC_BUSY_NETWORKS, 1), 1u);
}

TEST_F(WlcReaders, TheThreeAccessPointReadersKeepThePaneBusyUntilEachHasWalked)
{
    Member member("wlc");
    {
        CWLCAPNewCreator fresh(host->Hwnd(), &member, nullptr, true, &aps);
        CWLCAPMissingCreator missing(host->Hwnd(), &member, nullptr, true, &aps);
        CWLCAPActiveCreator active(host->Hwnd(), &member, nullptr, true, &aps);
        // One message comes from each reader, not one for the pane, so whoever handles them has to
        // count up and down and treat the pane as idle at zero.
        EXPECT_EQ(Posted(IDM_WLC_BUSY_APS, 1), 3u);
        // Even a walk that returns no rows ends this reader's busy state; otherwise a controller
        // without new access points would keep the pane busy for good.
        Deliver(&fresh, {});
        Deliver(&missing, {{AP("1", "1", "2.192.222.170.0.3"), Octets("\x02\xc0\xde\xaa\x00\x03")}});
        EXPECT_EQ(Posted(IDM_WLC_BUSY_APS, 0), 2u);
        // an active row without interface number ends the pass: nothing is stored
        Deliver(&active, {{AP("2", "1", "2.192.222.170.0.1.0"), Octets("\x02\xc0\xde\xaa\x00\x01")}});
        EXPECT_EQ(Posted(IDM_WLC_BUSY_APS, 0), 3u);
        // The single record comes from the missing reader. Its view is filed under interface -1,
        // the key used for access points that have no radio to name.
        EXPECT_EQ(aps.CountOf(&member), 1u);
        ASSERT_TRUE(aps.FindAP("02c0deaa0003", -1));
        EXPECT_EQ(aps.FindAP("02c0deaa0003", -1)->GetShown()->GetStatus(), WLCAP_MISSING);
        // A second walk of a reader that has already reported its end; the totals after the block
        // show that it posts nothing more.
        Deliver(&active, {});
    }
    // deleting readers whose state is 0 posts nothing
    EXPECT_EQ(Posted(IDM_WLC_BUSY_APS, 0), 3u);
    EXPECT_EQ(Posted(IDM_WLC_BUSY_APS, 1), 3u);
}

TEST_F(WlcReaders, TheEntriesBeyondTheLimitsAreTracedAndStillShown)
{
    Member member("wlc");
    CWLCNetworkCreator networkReader(host->Hwnd(), &member, nullptr, true, &networks);
    CListWLCAPs unshown;  // 1501 rows would only slow the test down
    CWLCAPNewCreator apReader(host->Hwnd(), &member, nullptr, true, &unshown);
    Walk names, macs;
    // One entry more than the limit of 100 networks, and below one more than the limit of 1500
    // access points, so exactly one entry of each kind falls outside the index list.
    for (int i = 1; i <= 101; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "net-%03d", i);
        names.push_back({Net("1", i), Text(name)});
    }
    for (int i = 1; i <= 1501; ++i) {
        // The counter is spread over the last two MAC bytes. For i = 1501 these are 1501 >> 8 = 5
        // and 1501 & 0xff = 221 (0xdd), giving the key "000a000005dd" that is looked up below.
        char mac[6] = {0, 0x0a, 0, 0, static_cast<char>(i >> 8), static_cast<char>(i & 0xff)};
        std::string index = "0.10.0.0." + std::to_string(i >> 8) + "." + std::to_string(i & 0xff);
        macs.push_back({AP("3", "1", index), Octets(mac)});
    }
    // The capture has to exist before the deliveries, since the two limit messages are written
    // while the rows are processed.
    TraceCapture trace;
    Deliver(&networkReader, names);
    Deliver(&apReader, macs);
    std::string text = trace.Text();
    EXPECT_NE(text.find("The maximum number of networks per WLC is reached"), std::string::npos);
    EXPECT_NE(text.find("The maximum number of APs per WLC is reached"), std::string::npos);
    // After a pass its index entries count as the previous ones. The number stops at the limit
    // although one more entry was delivered.
    EXPECT_EQ(networkReader.GetNames().GetPreviousCount(), 100u);
    EXPECT_EQ(apReader.GetIndex().GetPreviousCount(), 1500u);
    // The limit applies to the index list, not to the data: the entry past it still gets its
    // record and, where a pane is attached, its row.
    EXPECT_GE(RowOf(networkView->GetHwnd(), networks.FindNetwork("net-101")), 0);
    ASSERT_TRUE(unshown.FindAP("000a000005dd", -1));
    EXPECT_TRUE(unshown.FindAP("000a000005dd", -1)->GetRecords().Find(&member));
    // the vanished step never removes what is not in the index list
    Deliver(&networkReader, {{Net("1", 1), Text("net-001")}});
    // Of the 101 records, net-002 to net-100 were in the index list and are now missing from the
    // walk, so 99 go. net-001 was reported again and net-101 was never indexed, which leaves 2.
    EXPECT_EQ(networks.CountOf(&member), 2u);
    EXPECT_TRUE(networks.FindNetwork("net-101")->GetRecords().Find(&member));
}

TEST_F(WlcReaders, BSSIDsKeepTheAccessPointMacAsTwelveDigits)
{
    Member member("wlc");
    CWLCBSSIDCreator reader(host->Hwnd(), &member, nullptr, true, &bssids);
    // Cells are delivered column by column, as a walk returns them, so the reader has to put a row
    // together by its index, here the six BSSID bytes in decimal.
    auto col = [](const char* c, const char* index) { return std::string("1.1.73.101.1.") + c + "." + index; };
    Deliver(&reader, {{col("1", "2.192.222.115.0.1"), Octets("\x02\xc0\xde\x73\x00\x01")},
                      {col("1", "2.192.222.115.0.2"), Octets("\x02\xc0\xde\x73\x00\x02")},
                      {col("2", "2.192.222.115.0.1"), Octets("\x02\xc0\xde\xaa\x00\x01")},
                      {col("2", "2.192.222.115.0.2"), Text("ABCDEF")},
                      {col("5", "2.192.222.115.0.1"), Num(1)},
                      {col("7", "2.192.222.115.0.1"), Text("Office")}});
    // The second access point value arrives as six printable characters instead of raw bytes. It
    // is still treated as six octets: 'A' is 0x41 and 'F' is 0x46, hence "414243444546". The
    // second row also lacks columns 5 and 7 and is stored all the same.
    struct {
        const char* bssid;
        const char* ap;
    } expected[] = {{"02c0de730001", "02c0deaa0001"}, {"02c0de730002", "414243444546"}};
    for (const auto& e : expected) {
        CBSSIDsView* view = bssids.FindBSSID(e.bssid);
        ASSERT_TRUE(view) << e.bssid;
        const CWLCRecord* record = view->GetRecords().Find(&member);
        ASSERT_TRUE(record);
        ASSERT_TRUE(record->GetValue(WLCBSS_AP).Text());
        EXPECT_STREQ(record->GetValue(WLCBSS_AP).Text(), e.ap);
    }
    // Column 5 of the table ends up in the interface slot.
    EXPECT_EQ(xWlanValueNumber(bssids.FindBSSID("02c0de730001")->GetRecords().Find(&member)->GetValue(WLCBSS_IFC)), 1u);
    // Removing the device takes its records out of both views but does not delete the views.
    bssids.RemoveDevice(&member);
    EXPECT_EQ(bssids.CountOf(&member), 0u);
    EXPECT_EQ(bssids.GetCount(), 2u);  // views stay
}

TEST(WlcCycleKeys, WhatTheCurrentCycleLacksLosesTheRecord)
{
    struct Case {
        // A key is the pair of MAC and interface, with -1 for no interface. In the third case
        // ("a", 0) therefore vanishes while ("a", 1) stays, although the MAC is the same; in the
        // fourth case the whole set is replaced.
        std::vector<std::pair<const char*, int>> previous, current, kept;
    } cases[] = {
        {{{"a", -1}, {"b", -1}}, {{"a", -1}, {"b", -1}}, {{"a", -1}, {"b", -1}}},
        {{{"a", -1}, {"b", -1}, {"c", -1}}, {{"c", -1}, {"a", -1}}, {{"a", -1}, {"c", -1}}},
        {{{"a", 0}, {"a", 1}}, {{"a", 1}}, {{"a", 1}}},
        {{{"a", -1}}, {{"z", -1}}, {{"z", -1}}},
    };
    for (const Case& c : cases) {
        Member member("wlc");
        CListWLCAPs list;
        CListMACIfc keys;
        VarValue values[WLCAP_COUNT];
        // One value array serves all keys of a case. The view is chosen by the MAC and interface
        // passed as arguments, not by this slot, which stays 0 even for the key ("a", 1).
        values[WLCAP_IFC].SetNumber(0);
        int n = 0;
        for (auto& k : c.previous) {
            list.AddAPData(&member, values, WLCAP_ACTIVE, k.first, k.second);
            // The running number stands in for the row index of a walk and is unique within one
            // cycle; it restarts at 0 for the second.
            keys.AddMACIfc(k.first, k.second, std::to_string(n++).c_str());
        }
        // This pair of calls closes the first cycle, so that its keys become the previous set.
        // Without it the second cycle's keys would join the first ones and nothing could be found
        // missing.
        keys.ClearIndexes();
        keys.RemoveVanished(&member, &list);
        n = 0;
        for (auto& k : c.current) {
            list.AddAPData(&member, values, WLCAP_ACTIVE, k.first, k.second);
            keys.AddMACIfc(k.first, k.second, std::to_string(n++).c_str());
        }
        // Now previous and current differ: keys of the first cycle that the second did not add
        // lose the member's record. The call must come after the adding loop, or keys still being
        // reported would count as vanished.
        keys.RemoveVanished(&member, &list);
        std::vector<std::pair<const char*, int>> kept;
        for (uint32_t i = 0; i < list.GetCount(); ++i) {
            CWLCView* view = static_cast<CWLCView*>(list.GetAt(i));
            // Views outlive their records, so a view in the list proves nothing; it counts as kept
            // only if the member still has a record in it.
            if (view->GetRecords().Find(&member))
                kept.push_back({view->GetKey(), view->GetInterface()});
        }
        ASSERT_EQ(kept.size(), c.kept.size()) << c.previous.size();
        for (size_t i = 0; i < kept.size(); ++i) {
            // The comparison follows the order of the views in the list, not of the last cycle:
            // the second case delivers c before a and still expects a, c.
            EXPECT_STREQ(kept[i].first, c.kept[i].first);
            EXPECT_EQ(kept[i].second, c.kept[i].second);
        }
    }
}

// Access-point rows by hand: texts, images and the sort orders.
TEST_F(WlcReaders, AccessPointRowsAndTheirSortOrders)
{
    Member first("wlc-1"), second("wlc-2");
    // Adds one access point record the way a reader would. The radio values are filled for active
    // rows only; for new and missing ones they stay void, which is what the "--" cell further down
    // depends on.
    auto row = [&](Member* m, const char* mac, int ifc, uint8_t status, uint32_t clients, uint32_t scan, const char* name) {
        VarValue v[WLCAP_COUNT];
        v[WLCAP_MAC].SetText(mac);
        v[WLCAP_NAME].SetText(name);
        v[WLCAP_IP].SetText("10.0.0.1");
        if (status == WLCAP_ACTIVE) {
            v[WLCAP_IFC].SetNumber(static_cast<uint32_t>(ifc));
            v[WLCAP_CLIENTS].SetNumber(clients);
            v[WLCAP_BAND].SetNumber(2);
            v[WLCAP_SCAN].SetNumber(scan);
            v[WLCAP_LOAD_MIN].SetNumber(7);
        }
        aps.AddAPData(m, v, status, mac, ifc);
    };
    row(&first, "000000000001", 0, WLCAP_ACTIVE, 5, 30, "beta");
    row(&first, "000000000002", 1, WLCAP_ACTIVE, 2, 0, "alpha");
    row(&first, "000000000003", -1, WLCAP_NEW, 0, 0, "gamma");
    row(&first, "000000000004", -1, WLCAP_MISSING, 0, 0, "delta");
    // Same MAC and interface as the first row but from the other controller: it adds a second
    // record to the existing view instead of a new row. Five calls therefore make four rows.
    row(&second, "000000000001", 0, WLCAP_ACTIVE, 9, 30, "beta-2");
    HWND list = apView->GetHwnd();
    ASSERT_EQ(ListView_GetItemCount(list), 4);
    int active = RowOf(list, aps.FindAP("000000000001", 0));
    EXPECT_EQ(Cell(list, active, 1), "beta");  // the first record
    // Interface numbers count from 0, the names shown from 1: interface 0 is "WLAN-1", interface 1
    // "WLAN-2".
    EXPECT_EQ(Cell(list, active, 2), "WLAN-1");
    EXPECT_EQ(Cell(list, active, 3), "5");
    EXPECT_EQ(Cell(list, active, 4), "5 GHz");
    // A void value in an active row is shown as "-", while the client count of a row that is not
    // active reads "--" below.
    EXPECT_EQ(Cell(list, active, 5), "-");
    EXPECT_EQ(Cell(list, active, 6), "7 %");
    // The scan value is shown in seconds; 0 has a text of its own, "No scan", as the row for alpha
    // shows.
    EXPECT_EQ(Cell(list, active, 10), "30 s");
    EXPECT_EQ(Image(list, active), WLCIMG_ACTIVE_AP);
    EXPECT_EQ(Cell(list, RowOf(list, aps.FindAP("000000000002", 1)), 10), "No scan");
    int fresh = RowOf(list, aps.FindAP("000000000003", -1));
    EXPECT_EQ(Image(list, fresh), WLCIMG_NEW_AP);
    EXPECT_EQ(Cell(list, fresh, 3), "--");
    EXPECT_EQ(Cell(list, fresh, 9), "10.0.0.1");
    EXPECT_EQ(Image(list, RowOf(list, aps.FindAP("000000000004", -1))), WLCIMG_MISSING_AP);

    // rows that compare equal may come in either order: each half of the result sorted
    auto order = [&](int column, bool toggle) {
        apView->CListview::SortItems(CListviewWLCAPs::gCbCompareItems, column, toggle);
        std::string names;
        for (int r = 0; r < ListView_GetItemCount(list); ++r)
            names += Cell(list, r, 1).substr(0, 1);
        // By clients, gamma and delta have no count and may swap places, as may rows that tie
        // elsewhere. Sorting each pair of letters makes both outcomes "dg", so the result is
        // "dgab" either way. The price is that the order inside a pair goes unchecked.
        std::sort(names.begin(), names.begin() + 2);
        std::sort(names.begin() + 2, names.end());
        return names;
    };
    struct {
        int column;
        bool toggle;
        const char* names;
    } sorts[] = {
        {3, false, "dgab"},  // by clients: new and missing before the active ones
        {3, true, "abdg"},
        {1, false, "abdg"},
        {0, false, "dgab"},  // new, missing, then active
        {10, false, "dgab"},
    };
    for (const auto& s : sorts)
        EXPECT_EQ(order(s.column, s.toggle), s.names) << s.column << " " << s.toggle;
    // The order inside each pair, which the helper hides, is checked on the cells themselves from
    // here on.
    order(0, false);
    EXPECT_EQ(Cell(list, 0, 1), "gamma");  // new before missing
    order(3, false);
    EXPECT_EQ(Cell(list, 2, 1), "alpha");  // 2 clients before 5
    // The plain sort comes first so that the toggled one has something to turn round: alpha to
    // gamma becomes gamma to alpha.
    order(1, false);
    order(1, true);
    EXPECT_EQ(Cell(list, 0, 1), "gamma");

    // the first controller goes: the row shows the second one's record
    aps.RemoveDevice(&first);
    // The three other rows had a record from the first controller only and lose their place in the
    // pane. The shared view still has one record and now shows that one.
    ASSERT_EQ(ListView_GetItemCount(list), 1);
    EXPECT_EQ(Cell(list, 0, 1), "beta-2");
    // Hiding a controller takes its row out of the pane but keeps the record, so making it visible
    // again brings the row back without new data.
    aps.BecomeInvisible(&second);
    EXPECT_EQ(ListView_GetItemCount(list), 0);
    aps.BecomeVisible(&second);
    EXPECT_EQ(ListView_GetItemCount(list), 1);
    // No row is selected, so the remaining one goes too. The view itself stays in the list and
    // merely reports that it is not shown.
    apView->RemoveUnselectedItems();
    EXPECT_EQ(ListView_GetItemCount(list), 0);
    EXPECT_FALSE(aps.FindAP("000000000001", 0)->IsShown());
}

TEST_F(WlcReaders, NetworkRowsAndTheirSortOrders)
{
    Member a("wlc-a"), b("wlc-b");
    // The last argument carries two cases besides a number: -1 delivers all three values but
    // leaves the third void, -2 says that only two values exist, as with a controller whose table
    // lacks that column.
    auto row = [&](Member* m, const char* name, const char* ssid, int connected) {
        VarValue v[WLCNET_COUNT];
        v[WLCNET_NAME].SetText(name);
        v[WLCNET_SSID].SetText(ssid);
        if (connected >= 0)
            v[WLCNET_CONNECTED].SetNumber(static_cast<uint32_t>(connected));
        networks.AddNetworkData(m, v, connected == -2 ? 2 : 3);
    };
    row(&a, "Office", "b-ssid", 0);
    row(&a, "lab", "a-ssid", 32);
    row(&b, "guest", "C-ssid", -2);
    row(&a, "void", "", -1);
    HWND list = networkView->GetHwnd();
    ASSERT_EQ(ListView_GetItemCount(list), 4);
    // The value 0 stands for a direct LAN connection, any other number used here for the tunnel of
    // that number.
    EXPECT_EQ(Cell(list, 0, 3), "LAN (coupled out locally)");
    EXPECT_EQ(Cell(list, 1, 3), "WLC tunnel 32");
    // A column the controller does not have gives an empty cell, a column without a value gives
    // "-". The number of values passed with the record tells the two apart.
    EXPECT_EQ(Cell(list, 2, 3), "");   // two values
    EXPECT_EQ(Cell(list, 3, 3), "-");  // void
    EXPECT_EQ(Image(list, 0), WLCIMG_NETWORK);
    auto order = [&](int column, bool toggle) {
        networkView->CListview::SortItems(CListviewWLCNetworks::gCbCompareItems, column, toggle);
        std::string names;
        for (int r = 0; r < ListView_GetItemCount(list); ++r)
            names += Cell(list, r, 1).substr(0, 1);
        return names;
    };
    // The comparison ignores case: guest, lab, Office, void. A plain byte comparison would put the
    // capital O first.
    EXPECT_EQ(order(1, false), "glOv");
    EXPECT_EQ(order(1, true), "vOlg");
    EXPECT_EQ(order(2, false), "vlOg");  // a void text first, then without regard to case
    // guest and void have no number to compare and may come in either order, so only the last two
    // letters are checked: the LAN text of Office, then the tunnel of lab.
    std::string connected = order(3, false);
    EXPECT_EQ(connected.substr(2), "Ol");  // texts without a "Connected to" first
}

// Members against the SNMP layer without network.
class WlcMembers : public snmptest::LayerFixture {
protected:
    // Builds a controller and makes it known to the SNMP layer, with no request sent. The caller
    // owns the result and has to delete it after its folder member is gone, since the member
    // refers to the device.
    CDevWLC* Make(const char* ident, const CSNMPUser& access, const char* host = nullptr,
                  const char* address = "10.0.0.7")
    {
        CDevNew params(window);
        CIPAddress a;
        a.FromString(address);
        params.Init(a, 1161, access, host, ident, nullptr, DEVTYPE_SUBMODE_CONTROLLER);
        CDevWLC* device = new CDevWLC(window, params);
        xSnmpDevAdd(device->GetHostName(), device->GetAddress(), window, &device->GetAccess());
        return device;
    }
    // Creates the member without panes: only the three data lists are handed over, so these tests
    // look at records and not at rows. The lists belong to the fixture and outlive the folders
    // declared inside the tests.
    CGroupWLCMember* Add(CGroupWLC& folder, CDevWLC* device, const CRogueSettings* settings = nullptr)
    {
        return folder.AddGroupMemberWLC(window, device, nullptr, nullptr, nullptr, nullptr, &networks, &bssids, &aps,
                                        nullptr, settings);
    }
    static std::string Element(CGroupWLCMember* member)
    {
        // A writer without a file name collects the text in memory, from which it is read back.
        CXMLWriter writer(nullptr);
        EXPECT_TRUE(member->WriteSettingsXML(&writer));
        std::string text = writer.GetBuffer();
        size_t at = text.find("<WLC>");
        // Whatever the writer puts before the element is cut off. If there is no element, the
        // whole text is returned so that a failing comparison shows what was written instead.
        return at == std::string::npos ? text : text.substr(at);
    }
    CListWLCNetworks networks;
    CListWLCBSSIDs bssids;
    CListWLCAPs aps;
};

TEST_F(WlcMembers, FamiliesFollowTheRootWithoutRegardToCase)
{
    CDevWLC* wlc50 = Make("SWC50", CSNMPUser("public", 0, "", 0));
    CDevWLC* wlc10 = Make("SWC10", CSNMPUser("public", 0, "", 0));
    EXPECT_TRUE(xWlcIsFamily73(wlc50));
    EXPECT_FALSE(xWlcIsFamily73(wlc10));
    EXPECT_EQ(wlc50->GetRadioCount(), 0);
    CGroupWLC folder;
    CGroupWLCMember* m73 = Add(folder, wlc50);
    CGroupWLCMember* m59 = Add(folder, wlc10);
    ASSERT_TRUE(m73 && m59);
    EXPECT_TRUE(m73->IsFamily73());
    EXPECT_FALSE(m59->IsFamily73());
    // The family decides how many columns the reader asks for. The third one, what a network is
    // connected to, is absent for the other family, hence the empty cells in that column for its
    // networks.
    EXPECT_EQ(m73->GetNetworkReader()->GetCount(), 3u);
    EXPECT_EQ(m59->GetNetworkReader()->GetCount(), 2u);
    // The table has 59 in the OID where the other family has 73; the active reader's entry 12 is
    // taken as a sample.
    EXPECT_STREQ(m59->GetAPReader(WLCAP_ACTIVE)->GetTable()[12].text, "1.1.59.9.2.1.23");
    EXPECT_EQ(m73->GetCDevWLC(), wlc50);
    // The members are deleted through the folder before the devices, because deleting a member
    // takes its OIDs out of the device's registration.
    folder.DeleteGroupMember(m73);
    folder.DeleteGroupMember(m59);
    delete wlc50;
    delete wlc10;
}

TEST_F(WlcMembers, ADeletedMemberLeavesNoOidAndNoRecord)
{
    CDevWLC* device = Make("SWC50", CSNMPUser("public", 0, "", 0));
    CDevWLC* other = Make("SWC10", CSNMPUser("public", 0, "", 0));
    CGroupWLC folder;
    CGroupWLCMember* member = Add(folder, device);
    CGroupWLCMember* second = Add(folder, other);
    // Adding the member has already registered its OIDs, without a separate start call. This makes
    // the later check for 0 meaningful.
    EXPECT_GT(device->GetRegisteredOIDs()->GetCount(), 0u);
    VarValue network[WLCNET_COUNT], ap[WLCAP_COUNT];
    network[WLCNET_NAME].SetText("Office");
    ap[WLCAP_MAC].SetText("000000000001");
    // Both controllers report the same network and the same access point, so each view has two
    // records and the deletion must pick the right one.
    for (CGroupWLCMember* m : {member, second}) {
        networks.AddNetworkData(m, network, WLCNET_COUNT);
        aps.AddAPData(m, ap, WLCAP_NEW, "000000000001", -1);
    }
    VarValue b[WLCBSS_COUNT];
    // The length is given explicitly because the first octet is 0 and would end a C string at
    // once.
    b[WLCBSS_BSSID].SetOctets("\x00\x01\x02\x03\x04\x05", 6);
    bssids.AddBSSIDData(member, b);
    folder.DeleteGroupMember(member);
    EXPECT_EQ(device->GetRegisteredOIDs()->GetCount(), 0u);
    // One record is left in the shared views, and it belongs to the second member. The BSSID was
    // reported by the deleted member alone, so its view stays with none.
    EXPECT_EQ(networks.FindNetwork("Office")->GetRecords().GetCount(), 1u);
    EXPECT_TRUE(networks.FindNetwork("Office")->GetRecords().Find(second));
    EXPECT_EQ(aps.FindAP("000000000001", -1)->GetRecords().GetCount(), 1u);
    EXPECT_EQ(bssids.FindBSSID("000102030405")->GetRecords().GetCount(), 0u);
    folder.DeleteGroupMember(second);
    EXPECT_EQ(other->GetRegisteredOIDs()->GetCount(), 0u);
    delete device;
    delete other;
}

TEST_F(WlcMembers, RogueDetectionSettingsAndTheFolderOrder)
{
    CDevWLC* device = Make("SWC50", CSNMPUser("public", 0, "", 0));
    CGroupWLC folder;
    CGroupWLCMember* member = Add(folder, device);
    CListOwnBSSID own(window);
    CListScannedAPs scanned(window, GetModuleHandleA(nullptr));
    CListSeenClients seen(window, GetModuleHandleA(nullptr));
    // The pointers are, in order, the list of scanned access points, the own BSSIDs and the seen
    // clients; the fourth is null throughout. A settings object full of null pointers switches
    // detection off, which differs from passing no settings at all: that is refused.
    CRogueSettings off{nullptr, nullptr, nullptr, nullptr};
    CRogueSettings on{&scanned, &own, &seen, nullptr};
    CRogueSettings noOwnList{&scanned, nullptr, nullptr, nullptr};
    EXPECT_FALSE(member->ActivateRD(nullptr));
    EXPECT_TRUE(member->ActivateRD(&on));
    ASSERT_TRUE(member->GetScannedAPReader());
    EXPECT_EQ(member->GetScannedAPReader()->GetList(), &scanned);
    EXPECT_EQ(member->GetScannedAPReader()->GetCount(), 13u);  // the controller's table
    ASSERT_TRUE(member->GetSeenClientReader());
    // The reader's list is checked through the return value of the setter. The argument is the
    // pointer expected to be in place, so the check itself changes nothing.
    EXPECT_EQ(member->GetOwnBSSIDReader()->SetListOwnBSSID(&own), &own);
    // Switching off succeeds and removes both detection readers. The own BSSID reader remains, but
    // without its list.
    EXPECT_TRUE(member->ActivateRD(&off));
    EXPECT_EQ(member->GetScannedAPReader(), nullptr);
    EXPECT_EQ(member->GetSeenClientReader(), nullptr);
    EXPECT_EQ(member->GetOwnBSSIDReader()->SetListOwnBSSID(nullptr), nullptr);
    {
        TraceCapture trace;
        // Scanned access points cannot be told from own ones without the list of own BSSIDs. The
        // call is refused with a trace message and leaves no half-built reader behind.
        EXPECT_FALSE(member->ActivateRD(&noOwnList));
        EXPECT_NE(trace.Text().find("Missing list of own BSSID!"), std::string::npos);
    }
    EXPECT_EQ(member->GetScannedAPReader(), nullptr);
    // Detection is switched on again before the deletion, so that the count of 0 also covers the
    // OIDs of the detection readers.
    EXPECT_TRUE(member->ActivateRD(&on));
    folder.DeleteGroupMember(member);
    EXPECT_EQ(device->GetRegisteredOIDs()->GetCount(), 0u);

    // a folder hands the settings on while its members answer true
    class Answering : public Member {
    public:
        Answering(bool answer) : Member("m"), answer(answer) {}
        bool ActivateRD(const CRogueSettings*) override
        {
            // Counting the calls shows whether the folder got as far as this member, which the
            // folder's own result cannot tell.
            ++calls;
            return answer;
        }
        bool answer;
        int calls = 0;
    };
    // The first refusal ends the loop and becomes the folder's result: with answers true, false
    // the third member is not asked, and only true, true reaches it.
    struct {
        bool first, second;
        int thirdCalls;
        bool result;
    } cases[] = {{true, true, 1, true}, {true, false, 0, false}, {false, true, 0, false}};
    for (const auto& c : cases) {
        CGroupWLC three;
        Answering* a = new Answering(c.first);
        Answering* b = new Answering(c.second);
        Answering* third = new Answering(true);
        three.AddGroupMember(a);
        three.AddGroupMember(b);
        three.AddGroupMember(third);
        EXPECT_EQ(three.ActivateRD(&on, true), c.result);
        EXPECT_EQ(third->calls, c.thirdCalls);
    }
    delete device;
}

TEST_F(WlcMembers, ControllerElementsOfEveryKindOfAccessData)
{
    // Leaves room for two output characters per input character and the terminating zero: 25 bytes
    // for the 12 characters of "admin:secret". The expected element is built with the same
    // function, so the test checks where the value is written, not how it is scrambled.
    auto scrambled = [](const char* text) {
        std::vector<char> out(2 * std::strlen(text) + 1);
        xUtilScramblePassword(out.data(), text);
        return std::string(out.data());
    };
    // The number after the community is the length of the administrator name in front of the
    // colon: 5 for "admin" in "admin:secret", and it reappears as AdminLength. An empty element
    // text marks the SNMPv3 case, which is checked piece by piece.
    const struct {
        const char* name;
        const char* host;
        CSNMPUser access;
        std::string element;
    } cases[] = {
        {"administrator length 5", "wlc.example", CSNMPUser("admin:secret", 5, "", 0),
         "<WLC>\n\t<HostName>wlc.example</HostName>\n\t<IPAddress>10.0.0.7</IPAddress>\n\t<Port>1161</Port>\n\t"
         "<Password>" + scrambled("admin:secret") + "</Password>\n\t<AdminLength>5</AdminLength>\n\t"
         "<Module>SkyraWave Controller-50</Module>\n</WLC>"},
        {"empty community", nullptr, CSNMPUser("public", 0, "", 0),
         "<WLC>\n\t<IPAddress>10.0.0.7</IPAddress>\n\t<Port>1161</Port>\n\t<Password> </Password>\n\t"
         "<AdminLength>0</AdminLength>\n\t<Module>SkyraWave Controller-50</Module>\n</WLC>"},
        {"SNMPv3", nullptr, CSNMPUser("wlanv3", "authpass-256", "privpass-256"), ""},
    };
    for (const auto& c : cases) {
        CSNMPUser access = c.access;
        // The case is built with a placeholder community and emptied here on the copy. The file
        // then holds a single blank between the Password tags, not an empty element.
        if (std::string(c.name) == "empty community")
            access.SetCommunity("", 0);
        CDevWLC* device = Make("SWC50", access, c.host);
        CGroupWLC folder;
        CGroupWLCMember* member = Add(folder, device);
        std::string element = Element(member);
        if (c.element.empty()) {
            // SNMPv3 access is written as a credential set in place of the Password element, and
            // the authentication passphrase must not appear in readable form.
            EXPECT_NE(element.find("<CredentialSets>"), std::string::npos) << element;
            EXPECT_EQ(element.find("<Password>"), std::string::npos) << element;
            EXPECT_EQ(element.find("authpass-256"), std::string::npos) << element;
            EXPECT_NE(element.find("<Module>SkyraWave Controller-50</Module>\n</WLC>"), std::string::npos);
        } else {
            EXPECT_EQ(element, c.element) << c.name;
        }
        folder.DeleteGroupMember(member);
        delete device;
    }
}

TEST_F(WlcMembers, ControllerRowsAreShownSortedAndMovedToAnotherFolder)
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    xUtilSetResLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    wlantest::WlanHost host;
    CListviewWLCControllers view(host.Hwnd(), GetModuleHandleA(nullptr), 400);
    CTreeviewGroups tree(host.Hwnd(), GetModuleHandleA(nullptr), 401);
    tree.InsertGroupRoot(new CGroupWLC());
    // Only folders made this way have a folder object at once; "Site B" below is inserted as a
    // bare tree item with a null object, to show that a move creates the missing folder.
    CGroupCommon* source = tree.GetCreateGroup("Site A", GROUP_WLC);
    ASSERT_TRUE(source);
    HTREEITEM bare = tree.InsertItem(0, true, "Site B", GROUP_IMAGE, GROUP_IMAGE_SELECTED, nullptr, tree.GetRootItem(),
                                     TVI_LAST);
    // A move takes members out of the folder selected in the tree, so this selection has to be in
    // place before MoveSelectedItems runs.
    TreeView_SelectItem(tree.GetHwnd(), tree.FindGroupItem("Site A"));
    std::unique_ptr<CDevWLC> da(Make("SWC50", CSNMPUser("public", 0, "", 0), nullptr, "10.0.0.7"));
    std::unique_ptr<CDevWLC> db(Make("SWC50", CSNMPUser("public", 0, "", 0), nullptr, "10.0.0.8"));
    struct Summary {
        const char* name;
        // Slot 0 of the summary is the name, so slot p takes v[p - 1]. The positions called 3 and
        // 5 are those subtracted from the total in column 3.
        uint32_t v[6];  // new, total, 3, active, 5, clients
    } summaries[] = {{"beta", {1, 5, 1, 4, 0, 7}}, {"alpha", {3, 2, 0, 1, 5, 2}}};
    CGroupWLCMember* members[2];
    for (int i = 0; i < 2; ++i) {
        // No data lists are passed, just the controller pane; the summary values are set by hand
        // below in place of a poll.
        members[i] = source->AddGroupMemberWLC(host.Hwnd(), i ? db.get() : da.get(), &view, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(members[i]);
        // the folder the panes show, as the window's folder change makes it
        source->BecomeVisible(true);
        CDevWLCView* summary = members[i]->GetSummary();
        summary->GetValueSlot(WLCSUM_NAME)->SetText(summaries[i].name);
        for (uint32_t p = 1; p < WLCSUM_COUNT; ++p)
            summary->GetValueSlot(p)->SetNumber(summaries[i].v[p - 1]);
        summary->UpdateFinished();
    }
    HWND list = view.GetHwnd();
    ASSERT_EQ(ListView_GetItemCount(list), 2);
    int alpha = RowOf(list, members[1]);
    EXPECT_EQ(Cell(list, alpha, 1), "alpha");
    // The computed count of missing access points may go below 0 and is shown as such. For beta
    // the same sum is 5 - 1 - 0 = 4, so sorting column 3 has to compare signed numbers to put
    // alpha first.
    EXPECT_EQ(Cell(list, alpha, 3), "-3");  // 2 - 5 - 0
    EXPECT_EQ(Cell(list, alpha, 5), "2");
    EXPECT_EQ(Cell(list, alpha, 6), "10.0.0.8");

    // Unlike the access point helper this one returns the two full names, since the expected order
    // is definite for each column tried.
    auto order = [&](int column, bool toggle) {
        view.CListview::SortItems(CListviewWLCControllers::gCbCompareItems, column, toggle);
        return Cell(list, 0, 1) + "," + Cell(list, 1, 1);
    };
    struct {
        int column;
        const char* ascending;
    } sorts[] = {{0, "alpha,beta"}, {1, "alpha,beta"}, {2, "beta,alpha"}, {3, "alpha,beta"},
                 {4, "alpha,beta"}, {5, "alpha,beta"}, {6, "beta,alpha"}};
    for (const auto& s : sorts) {
        EXPECT_EQ(order(s.column, false), s.ascending) << s.column;
        std::string descending = order(s.column, true);
        // The descending order is the expected text with its two names swapped round the comma:
        // "alpha,beta" becomes "beta,alpha".
        EXPECT_EQ(descending, std::string(s.ascending).substr(std::string(s.ascending).find(',') + 1) + "," +
                                  std::string(s.ascending).substr(0, std::string(s.ascending).find(',')))
            << s.column;
    }

    members[0]->SelectItemLV();
    EXPECT_EQ(ListView_GetSelectedCount(list), 1u);
    view.RemoveUnselectedItems();
    EXPECT_EQ(ListView_GetItemCount(list), 1);
    EXPECT_FALSE(members[1]->IsShown());
    // Selecting a member whose row was removed puts the row back first, so the pane has two rows
    // again and both are selected for the move.
    members[1]->SelectItemLV();
    EXPECT_EQ(ListView_GetItemCount(list), 2);
    EXPECT_EQ(ListView_GetSelectedCount(list), 2u);

    view.MoveSelectedItems(tree.GetHwnd(), bare);
    CGroupCommon* target = tree.GetGroup(bare);
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(dynamic_cast<CGroupWLC*>(target));
    // The same member objects now belong to the new folder; they are moved, not built again, so
    // pointers held elsewhere stay valid.
    EXPECT_EQ(target->FindMember(da.get()), members[0]);
    EXPECT_EQ(target->FindMember(db.get()), members[1]);
    EXPECT_EQ(source->GetMembers()->GetCount(), 0u);
    // The target is not the folder on display, so the moved controllers leave the pane.
    EXPECT_EQ(ListView_GetItemCount(list), 0);
    members[0]->DeselectAll();
    // the folder's controllers in the controller state file
    CXMLWriter writer(nullptr);
    ASSERT_TRUE(tree.StoreInfoWLCs(&writer));
    std::string stored = writer.GetBuffer();
    // The addresses are searched from this position on, which ties them to Site B; a match earlier
    // in the text would belong to another folder.
    size_t siteB = stored.find("<Path>Site B</Path>");
    ASSERT_NE(siteB, std::string::npos) << stored;
    EXPECT_NE(stored.find("<IPAddress>10.0.0.7</IPAddress>", siteB), std::string::npos);
    EXPECT_NE(stored.find("<IPAddress>10.0.0.8</IPAddress>", siteB), std::string::npos);

    // The item objects are collected first, because the tree handles are of no use once the items
    // are deleted. The folders and their members also have to go before the devices, which are
    // released at the end of the test.
    std::vector<CTreeviewItem*> objects;
    for (HTREEITEM item : {tree.GetRootItem(), tree.FindGroupItem("Site A"), bare})
        objects.push_back(tree.GetItemObject(item));
    TreeView_DeleteAllItems(tree.GetHwnd());
    for (CTreeviewItem* obj : objects) {
        delete static_cast<CGroupCommon*>(obj->GetLParam());
        // The pointer is cleared before the item object is deleted, so that the object does not
        // refer to a folder that no longer exists.
        obj->SetLParam(nullptr);
        delete obj;
    }
}

// A row of another folder's controller in the pane (as cross-selection once showed them) stays
// in its folder when the selected rows are moved; the selected folder's own member moves.
TEST_F(WlcMembers, AMoveTakesOnlyTheSelectedFoldersMembers)
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    wlantest::WlanHost host;
    CListviewWLCControllers view(host.Hwnd(), GetModuleHandleA(nullptr), 400);
    CTreeviewGroups tree(host.Hwnd(), GetModuleHandleA(nullptr), 401);
    tree.InsertGroupRoot(new CGroupWLC());
    CGroupCommon* source = tree.GetCreateGroup("Site A", GROUP_WLC);
    CGroupCommon* other = tree.GetCreateGroup("Site C", GROUP_WLC);
    CGroupCommon* target = tree.GetCreateGroup("Site B", GROUP_WLC);
    ASSERT_TRUE(source && other && target);
    // Site A is the selected folder, which makes own its member and foreign a stranger in the
    // pane.
    TreeView_SelectItem(tree.GetHwnd(), tree.FindGroupItem("Site A"));
    std::unique_ptr<CDevWLC> da(Make("SWC50", CSNMPUser("public", 0, "", 0), nullptr, "10.0.0.7"));
    std::unique_ptr<CDevWLC> dc(Make("SWC50", CSNMPUser("public", 0, "", 0), nullptr, "10.0.0.9"));
    CGroupWLCMember* own = source->AddGroupMemberWLC(host.Hwnd(), da.get(), &view, nullptr, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, nullptr);
    CGroupWLCMember* foreign = other->AddGroupMemberWLC(host.Hwnd(), dc.get(), &view, nullptr, nullptr, nullptr,
                                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(own && foreign);
    source->BecomeVisible(true);
    // Making the member visible directly bypasses the folder selection and produces the situation
    // under test: one pane with rows from two folders.
    foreign->BecomeVisible(true);
    HWND list = view.GetHwnd();
    ASSERT_EQ(ListView_GetItemCount(list), 2);
    // The index -1 applies the state to all rows, so the foreign row takes part in the move
    // request as well.
    ListView_SetItemState(list, -1, LVIS_SELECTED, LVIS_SELECTED);

    TraceCapture trace;
    view.MoveSelectedItems(tree.GetHwnd(), tree.FindGroupItem("Site B"));
    EXPECT_EQ(target->FindMember(da.get()), own);
    // The foreign member is skipped with a trace message and stays where it was, both in the
    // folder's list and in its own pointer to the folder. The other member moves regardless.
    EXPECT_EQ(target->FindMember(dc.get()), nullptr);
    EXPECT_EQ(other->FindMember(dc.get()), foreign);
    EXPECT_EQ(foreign->GetGroup(), other);
    EXPECT_EQ(source->GetMembers()->GetCount(), 0u);
    EXPECT_NE(trace.Text().find("The member is not in the selected folder!"), std::string::npos);
    // each controller once in the controller state file
    CXMLWriter writer(nullptr);
    ASSERT_TRUE(tree.StoreInfoWLCs(&writer));
    std::string stored = writer.GetBuffer();
    // The second search starts one character after the first hit. Finding nothing shows that the
    // controller was not written under two folders.
    size_t first = stored.find("<IPAddress>10.0.0.9</IPAddress>");
    ASSERT_NE(first, std::string::npos) << stored;
    EXPECT_EQ(stored.find("<IPAddress>10.0.0.9</IPAddress>", first + 1), std::string::npos) << stored;

    std::vector<CTreeviewItem*> objects;
    for (const char* path : {"Site A", "Site B", "Site C"})
        objects.push_back(tree.GetItemObject(tree.FindGroupItem(path)));
    objects.push_back(tree.GetItemObject(tree.GetRootItem()));
    TreeView_DeleteAllItems(tree.GetHwnd());
    for (CTreeviewItem* obj : objects) {
        delete static_cast<CGroupCommon*>(obj->GetLParam());
        obj->SetLParam(nullptr);
        delete obj;
    }
}

// Two simulated controllers, family 73 at 127.0.0.2 and family 59 at 127.0.0.3.
class WlcLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        xUtilSetResLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        // A result of 0 means that no port could be opened; the assertion then ends the setup
        // before a window or pane is built.
        ASSERT_NE(snmptest::InitOnFreePort(), 0);
        host.reset(new wlantest::WlanHost());
        HINSTANCE instance = GetModuleHandleA(nullptr);
        controllerView.reset(new CListviewWLCControllers(host->Hwnd(), instance, 400));
        networkView.reset(new CListviewWLCNetworks(host->Hwnd(), instance, 401));
        apView.reset(new CListviewWLCAPs(host->Hwnd(), instance, 402));
    }
    void TearDown() override
    {
        // The order runs from the users to what they use: the folder, whose members hold pointers
        // to lists and panes, then the lists, then the panes, then the host with its controllers,
        // and the SNMP layer last.
        folder.reset();
        networks.reset();
        bssids.reset();
        aps.reset();
        controllerView.reset();
        networkView.reset();
        apView.reset();
        host.reset();
        xSnmpExit();
    }
    CDevWLC* AddController(const skytest::SnmpAgent& agent, const char* ident)
    {
        CDevNew params;
        // The port comes from the running agent rather than a constant, since the test controllers
        // listen wherever they were started.
        CIPAddressPort at = wlantest::AgentAddress(agent);
        params.Init(at, at.GetPort(), wlantest::Community(), nullptr, ident, nullptr, DEVTYPE_SUBMODE_CONTROLLER);
        CDevWLC* device = new CDevWLC(host->Hwnd(), params);
        xSnmpDevAdd(device->GetHostName(), device->GetAddress(), host->Hwnd(), &device->GetAccess());
        host->controllers.AddDevice(device);
        return device;
    }
    CGroupWLCMember* AddMember(CDevWLC* device)
    {
        CGroupWLCMember* member =
            folder->AddGroupMemberWLC(host->Hwnd(), device, controllerView.get(), networkView.get(), apView.get(),
                                      nullptr, networks.get(), bssids.get(), aps.get(), nullptr, nullptr);
        // Without this the records would arrive but no rows would appear, as no folder is selected
        // in a tree here.
        if (member)
            member->BecomeVisible(true);
        return member;
    }
    size_t Posted(WPARAM id, LPARAM lParam) { return CountPosted(*host, id, lParam); }
    // The text the network row of the name shows in the column; "?" without row.
    std::string NetworkCell(const char* name, int column)
    {
        int row = RowOf(networkView->GetHwnd(), networks->FindNetwork(name));
        return row < 0 ? "?" : Cell(networkView->GetHwnd(), row, column);
    }
    std::string ControllerCell(CGroupWLCMember* member, int column)
    {
        int row = RowOf(controllerView->GetHwnd(), member);
        return row < 0 ? "?" : Cell(controllerView->GetHwnd(), row, column);
    }
    // A missing view counts as no records, so the wait conditions can ask for an entry before the
    // first walk has created it.
    size_t Records(CWLCView* view) { return view ? view->GetRecords().GetCount() : 0; }

    skytest::TempDir dir;
    std::unique_ptr<wlantest::WlanHost> host;
    std::unique_ptr<CListviewWLCControllers> controllerView;
    std::unique_ptr<CListviewWLCNetworks> networkView;
    std::unique_ptr<CListviewWLCAPs> apView;
    std::unique_ptr<CListWLCNetworks> networks{new CListWLCNetworks()};
    std::unique_ptr<CListWLCBSSIDs> bssids{new CListWLCBSSIDs()};
    std::unique_ptr<CListWLCAPs> aps{new CListWLCAPs()};
    std::unique_ptr<CGroupWLC> folder{new CGroupWLC()};
};

TEST_F(WlcLive, TwoControllersFillTheControllerNetworkAndAccessPointPanes)
{
    std::string values73 = wlantest::CopyFixture(dir, "wlc73.values");
    std::string values59 = wlantest::CopyFixture(dir, "wlc59.values");
    // the family-59 controller answers its name but not its client count
    ASSERT_TRUE(wlantest::DropLines(values59, {".1.59.35.0 "}));
    auto agent73 = wlantest::Agent(values73, "127.0.0.2");
    ASSERT_TRUE(agent73->Start()) << agent73->Log();
    auto agent59 = wlantest::Agent(values59, "127.0.0.3");
    // Both controllers use one port and differ in the address. The second therefore takes over the
    // port the first was given, which is known only after the first has started.
    agent59->SetPort(agent73->port());
    ASSERT_TRUE(agent59->Start()) << agent59->Log();

    CDevWLC* wlc73 = AddController(*agent73, "SWC50");
    CGroupWLCMember* first = AddMember(wlc73);
    ASSERT_TRUE(first);
    // the second controller starts once the first has reported "Office"
    ASSERT_TRUE(wlantest::PumpUntil([&] { return Records(networks->FindNetwork("Office")) == 1; }, 60000))
        << agent73->Log();
    CDevWLC* wlc59 = AddController(*agent59, "SWC10");
    CGroupWLCMember* second = AddMember(wlc59);
    ASSERT_TRUE(second);
    // The condition names the last pieces from each side, records from both controllers and
    // summary cells from both, so that the checks below do not run on half-filled panes.
    ASSERT_TRUE(wlantest::PumpUntil([&] {
        return Records(networks->FindNetwork("Office")) == 2 && networks->FindNetwork("lab") &&
               Records(aps->FindAP("02c0deaa0002", 0)) == 2 && ControllerCell(second, 1) == "wlc-59" &&
               ControllerCell(first, 5) == "3";
    }, 60000)) << agent59->Log();

    // summary rows
    EXPECT_EQ(ControllerCell(first, 1), "wlc-73");
    EXPECT_EQ(ControllerCell(first, 2), "2");
    EXPECT_EQ(ControllerCell(first, 3), "2");  // 4 - 1 - 1
    EXPECT_EQ(ControllerCell(first, 4), "2");
    EXPECT_EQ(ControllerCell(first, 6), "127.0.0.2");
    EXPECT_EQ(Image(controllerView->GetHwnd(), RowOf(controllerView->GetHwnd(), first)), WLCIMG_CONTROLLER);
    // The client count removed from the values is what this controller fails to answer. The name
    // is still shown, but the missing count turns the row into the "no option" form with its own
    // text and image.
    EXPECT_EQ(ControllerCell(second, 2), "WLC option is not available");
    EXPECT_EQ(ControllerCell(second, 3), "--");
    EXPECT_EQ(Image(controllerView->GetHwnd(), RowOf(controllerView->GetHwnd(), second)), WLCIMG_NO_OPTION);

    // one network view with two records; the row shows the first controller's values
    EXPECT_EQ(ListView_GetItemCount(networkView->GetHwnd()), 3);
    EXPECT_EQ(NetworkCell("Office", 2), "office-73");
    EXPECT_EQ(NetworkCell("Office", 3), "LAN (coupled out locally)");
    EXPECT_EQ(NetworkCell("guest", 3), "WLC tunnel 3");
    EXPECT_EQ(NetworkCell("lab", 3), "");
    // The other family delivers two values per network, so the third cell is empty and not "-".
    EXPECT_EQ(networks->FindNetwork("lab")->GetShown()->GetCount(), 2u);

    // an access point with two active radios and a new-AP row: three views
    HWND apList = apView->GetHwnd();
    // The three views share a MAC and differ in the interface: -1 from the new list, 0 and 1 from
    // the radios. With 02c0deaa0002 on interface 0 and the missing 02c0deaa0003 the pane has five
    // rows.
    for (int ifc : {-1, 0, 1})
        EXPECT_GE(RowOf(apList, aps->FindAP("02c0deaa0001", ifc)), 0) << ifc;
    EXPECT_EQ(ListView_GetItemCount(apList), 5);
    int radio = RowOf(apList, aps->FindAP("02c0deaa0001", 1));
    EXPECT_EQ(Cell(apList, radio, 2), "WLAN-2");
    EXPECT_EQ(Cell(apList, radio, 4), "5 GHz");
    EXPECT_EQ(Cell(apList, radio, 10), "No scan");
    EXPECT_EQ(Cell(apList, RowOf(apList, aps->FindAP("02c0deaa0001", 0)), 10), "30 s");
    EXPECT_EQ(Cell(apList, RowOf(apList, aps->FindAP("02c0deaa0002", 0)), 3), "1");  // the first controller's
    EXPECT_EQ(Image(apList, RowOf(apList, aps->FindAP("02c0deaa0003", -1))), WLCIMG_MISSING_AP);
    // BSSIDs with the access point's MAC as twelve digits
    ASSERT_TRUE(bssids->FindBSSID("02c0de730002"));
    EXPECT_STREQ(bssids->FindBSSID("02c0de730002")->GetRecords().Find(first)->GetValue(WLCBSS_AP).Text(),
                 "414243444546");

    // busy states: 1 once per reader when built, 0 once after its first cycle
    EXPECT_TRUE(wlantest::PumpUntil([&] { return Posted(IDM_WLC_BUSY_APS, 0) == 6; }, 30000));
    EXPECT_EQ(Posted(IDM_WLC_BUSY_NETWORKS, 1), 2u);
    EXPECT_EQ(Posted(IDM_WLC_BUSY_NETWORKS, 0), 2u);
    EXPECT_EQ(Posted(IDM_WLC_BUSY_APS, 1), 6u);

    // the first controller stops reporting "Office" and radio 2 of ap-1; "Missing APs" drops below 0
    ASSERT_TRUE(wlantest::DropLines(values73, {".73.102.1.1.1 ", ".73.102.1.4.1 ", ".73.102.1.5.1 ",
                                               ".2.192.222.170.0.1.1 "}));
    std::string text = skytest::ReadFile(values73);
    const std::string total = ".73.5.0 gauge 4";
    // The search must succeed before the replacement, since std::string::replace throws for a
    // position of npos.
    ASSERT_NE(text.find(total), std::string::npos);
    text.replace(text.find(total), total.size(), ".73.5.0 gauge 0");
    ASSERT_TRUE(skytest::WriteFile(values73, text));
    // The OIDs are registered anew after the values have been changed. The unchanged totals
    // further down show that this does not make the readers announce a busy state again.
    wlc73->RegisterAllOIDs();
    ASSERT_TRUE(wlantest::PumpUntil([&] {
        return Records(networks->FindNetwork("Office")) == 1 && Records(aps->FindAP("02c0deaa0001", 1)) == 0;
    }, 60000)) << agent73->Log();
    // The shared row falls back to the second controller's record, which has no connection column,
    // so that cell becomes empty. The radio known to the first controller alone loses its row.
    EXPECT_EQ(NetworkCell("Office", 2), "office-59");
    EXPECT_EQ(NetworkCell("Office", 3), "");
    EXPECT_EQ(RowOf(apList, aps->FindAP("02c0deaa0001", 1)), -1);
    EXPECT_TRUE(wlantest::PumpUntil([&] { return ControllerCell(first, 3) == "-2"; }, 30000));  // 0 - 1 - 1
    // later cycles post no busy state
    EXPECT_EQ(Posted(IDM_WLC_BUSY_NETWORKS, 0), 2u);
    EXPECT_EQ(Posted(IDM_WLC_BUSY_APS, 1), 6u);
    EXPECT_EQ(Posted(IDM_WLC_BUSY_APS, 0), 6u);

    // deleting the first controller's member leaves the second one's records
    folder->DeleteGroupMember(first);
    EXPECT_EQ(wlc73->GetRegisteredOIDs()->GetCount(), 0u);
    EXPECT_EQ(networks->CountOf(first), 0u);
    EXPECT_EQ(aps->CountOf(first), 0u);
    EXPECT_EQ(bssids->CountOf(first), 0u);
    EXPECT_EQ(Records(aps->FindAP("02c0deaa0002", 0)), 1u);
    // The first controller's count of 1 gives way to the second one's 4, which was stored all
    // along as the second record.
    EXPECT_EQ(Cell(apList, RowOf(apList, aps->FindAP("02c0deaa0002", 0)), 3), "4");
    EXPECT_EQ(ListView_GetItemCount(controllerView->GetHwnd()), 1);
    EXPECT_GT(networks->CountOf(second), 0u);
    folder->DeleteGroupMember(second);
}

}  // namespace
