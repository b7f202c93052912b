// WLAN clients: the MACs of two walks, the client records and their rows as a user sees them,
// the text maps, and the station readers of members against simulated access points of both
// families, with the station table rewritten between walks.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "source/trace_capture.h"
#include "util/uresource.h"
#include "wlan/model/ZmCGroupZwMember.h"
#include "wlan/model/ZmCListviewClients.h"
#include "wlan_host.h"

namespace {

using wlantest::Cell;
using wlantest::Image;
using wlantest::RowOf;

// A member without device or reader, just enough to own client records. The shown flag decides
// whether its clients get rows, and selected counts the calls that reach it from the client side.
class Member : public CGroupMemberCommon {
public:
    explicit Member(const char* name, bool shown = false) : CGroupMemberCommon(nullptr, name) { SetShown(shown); }
    void DeselectAll() override {}
    void SelectItemLV() override { ++selected; }
    void BecomeVisible(bool) override {}
    void BecomeInvisible() override {}
    int selected = 0;
};

// A station row of the MAC text, state, signal and last error (-1: void).
struct Row {
    // Slots that are not set stay void, so a test fills only the values it is about. Many tests
    // pass the array of a temporary Row, which lives only until the end of that call.
    VarValue v[CLVAL_COUNT];
    // The defaults describe a connected client: state 3 with signal 40. A last error of 0 is a
    // value of its own, which is why -1 stands for none.
    Row(const char* mac, int state = 3, int signal = 40, int lastError = -1)
    {
        v[CLVAL_MAC].SetText(mac);
        v[CLVAL_STATE].SetNumber(static_cast<uint32_t>(state));
        v[CLVAL_SIGNAL].SetNumber(static_cast<uint32_t>(signal));
        if (lastError >= 0)
            v[CLVAL_LASTERROR].SetNumber(static_cast<uint32_t>(lastError));
    }
};


TEST(ClientMACs, VanishedMacsAreRemoved)
{
    // In the second case MAC 2 is missing from the later walk and goes, while 1 and 3 stay
    // although the walk lists them in another order. In the third the later walk brings no MAC, so
    // both go. In the last the only MAC is replaced by another one, which has no client record
    // here, so none is kept.
    struct Case {
        std::vector<const char*> previous, current, kept;
    } cases[] = {
        {{"000000000001", "000000000002"}, {"000000000001", "000000000002"}, {"000000000001", "000000000002"}},
        {{"000000000001", "000000000002", "000000000003"}, {"000000000003", "000000000001"},
         {"000000000001", "000000000003"}},
        {{"000000000001", "000000000002"}, {}, {}},
        {{"000000000001"}, {"000000000009"}, {}},
    };
    for (const Case& c : cases) {
        Member member("ap");
        CListClients clients;
        CListMACs macs;
        uint32_t p = 0;
        for (const char* mac : c.previous) {
            // Each MAC goes into both structures: the client record that may be removed, and the
            // walk's list that decides about it.
            clients.SetClientRow(&member, Row(mac).v);
            macs.AddMAC(mac, p++);
        }
        // This call also closes the walk: the MACs just added become the previous walk, and the
        // next AddMAC starts a new one. It therefore has to follow the last AddMAC of each walk.
        macs.RemoveVanished(&member, &clients);  // no previous walk: nothing removed
        ASSERT_EQ(macs.GetPreviousCount(), c.previous.size());
        p = 0;
        for (const char* mac : c.current)
            macs.AddMAC(mac, p++);
        macs.RemoveVanished(&member, &clients);
        std::vector<std::string> kept;
        for (uint32_t i = 0; i < clients.GetCount(); ++i) {
            CClientZwView* client = static_cast<CClientZwView*>(clients.GetAt(i));
            // A client stays in the list after its record is gone, so the test asks for a record
            // of this member and not for the client.
            if (client->GetRecords().Find(&member))
                kept.push_back(client->GetMAC());
        }
        EXPECT_EQ(kept, std::vector<std::string>(c.kept.begin(), c.kept.end())) << c.previous.size();
        // an empty walk leaves the previous one in place
        EXPECT_EQ(macs.GetPreviousCount(), c.current.empty() ? 0u : c.current.size());
    }
}

TEST(ClientMACs, TheMacBeyondTheLastSlotIsTracedAtEveryWalk)
{
    CListMACs macs;
    TraceCapture trace;
    for (int walk = 0; walk < 2; ++walk) {
        // The loop runs to MAX_MACS inclusive, which makes one MAC more than there are slots. The
        // last one is dropped and traced, and the count stays at MAX_MACS.
        for (uint32_t p = 0; p <= CListMACs::MAX_MACS; ++p) {
            char mac[16];
            // Twelve hex digits give each number its own MAC text, and with the terminator they
            // fit into the 16 bytes.
            std::snprintf(mac, sizeof mac, "%012x", p);
            macs.AddMAC(mac, p);
        }
        EXPECT_EQ(macs.GetCurrentCount(), CListMACs::MAX_MACS);
        // Null pointers will do here: the first walk has no predecessor, and the second brings the
        // same MACs, so there is no record to remove. The call is needed to start the second walk
        // with free slots.
        macs.RemoveVanished(nullptr, nullptr);
    }
    std::string text = trace.Text();
    const std::string line = "The maximum number of clients per AP/WLC is reached";
    size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos);
    // One MAC per walk is too many, so a second line in the trace must come from the second walk:
    // the message is not limited to the first time.
    EXPECT_NE(text.find(line, first + 1), std::string::npos);
}

TEST(ClientMACs, MacTextsOfStationValues)
{
    VarValue octets, printable, index, shortIndex;
    // The length is given because the octets begin with a zero byte, where a plain C string would
    // end.
    octets.SetOctets("\x00\xc0\xff\xee\x00\x01", 6);
    printable.SetText("ABCDEF");
    index.SetText("0.192.255.238.0.10");
    shortIndex.SetText("0.192.255.238.1");
    char mac[WLAN_MAC_KEY_SIZE];
    // Three forms lead to the same 12 hex digits. Octets are written byte by byte; a text of six
    // characters is taken as six bytes, so "A" becomes 41; a text of six dotted decimals is
    // converted part by part, 192 to c0 and 10 to 0a.
    xWlanClientMac(octets, mac, sizeof mac);
    EXPECT_STREQ(mac, "00c0ffee0001");
    xWlanClientMac(printable, mac, sizeof mac);
    EXPECT_STREQ(mac, "414243444546");
    xWlanClientMac(index, mac, sizeof mac);
    EXPECT_STREQ(mac, "00c0ffee000a");
    TraceCapture trace;
    // Five parts are not a MAC. The buffer still holds the last result, so the empty text shows
    // that it is cleared and not left with the MAC of another client.
    xWlanClientMac(shortIndex, mac, sizeof mac);
    EXPECT_STREQ(mac, "");
    EXPECT_NE(trace.Text().find("Index part of the OID is not a MAC!"), std::string::npos);
}

TEST(ClientTexts, RatesKeyTypesAndImages)
{
    struct Rate {
        uint32_t code;
        const char* text;
    } rates[] = {{0, "-"}, {4, "5,5 MBit/s"}, {20, "12 MBit/s (Turbo)"}, {28, "6,5 MBit/s (High Throughput)"},
                 {51, "195 MBit/s (High Throughput)"}, {60, "Duplicate 6 MBit/s (High Throughput)"},
                 {114, "86,7 MBit/s (Very High Throughput)"}, {144, "346,7 MBit/s (Very High Throughput)"},
                 {16, ""}, {4294967295u, ""}};
    // Code 0 has the text "-", while numbers outside the table, such as 16 and the largest 32-bit
    // value, give an empty text. The decimal comma belongs to the expected texts.
    for (const Rate& r : rates)
        EXPECT_EQ(xWlanRateText(r.code), r.text) << r.code;

    VarValue unknown, empty, named, code, none;
    unknown.SetText("UNKNOWN");
    empty.SetText("");
    named.SetText("WPA2-PSK");
    code.SetNumber(66);
    // A type that says nothing shows as "--", in either form: the text UNKNOWN, an empty text, or
    // a number without an entry such as 1. Other texts pass through unchanged, and known numbers
    // are translated.
    EXPECT_EQ(xWlanKeyTypeText(unknown), "--");
    EXPECT_EQ(xWlanKeyTypeText(empty), "--");
    EXPECT_EQ(xWlanKeyTypeText(named), "WPA2-PSK");
    EXPECT_EQ(xWlanKeyTypeText(code), "AES-CCMP-128");
    code.SetNumber(1);
    EXPECT_EQ(xWlanKeyTypeText(code), "--");

    struct Image {
        // The rows sit on both sides of each limit. In state 3 the signal decides: up to 23 image
        // 9, 24 to 34 image 10, 35 to 47 image 11, from 48 image 12. In the other states the last
        // error decides, and a signal of 48 changes nothing. Inside this test the local struct
        // hides wlantest::Image.
        int state, signal, lastError, image;
    } images[] = {{3, 23, -1, 9}, {3, 24, -1, 10}, {3, 34, -1, 10}, {3, 35, -1, 11}, {3, 47, -1, 11},
                  {3, 48, -1, 12}, {2, 48, 7, 4},  {2, 48, 5, 3},   {1, 0, 16, 4},   {2, 0, 19, 3}};
    for (const Image& i : images) {
        CClientData record(nullptr, Row("000000000001", i.state, i.signal, i.lastError).v);
        EXPECT_EQ(xWlanClientImage(record), i.image) << i.state << " " << i.signal << " " << i.lastError;
    }
}

class ClientRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list view window class has to be registered before the view below creates its
        // window.
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        // Fixes the language of the resource texts, so that the texts compared in the rows do not
        // depend on the system's language.
        xUtilSetResLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        host.reset(new wlantest::WlanHost());
        view.reset(new CListviewClients(host->Hwnd(), GetModuleHandleA(nullptr), 301));
        ASSERT_TRUE(view->GetHwnd());
    }
    // The clients go first, while the view that holds their rows still exists, and the host window
    // that is the parent of the view goes last.
    void TearDown() override
    {
        clients.reset();
        view.reset();
        host.reset();
    }
    // Counts the commands the host window received with this id, keeping posted and sent ones
    // apart: posted ones arrive only while messages are pumped.
    size_t Count(WPARAM id, bool posted)
    {
        size_t n = 0;
        for (const wlantest::Command& c : host->commands)
            n += c.id == id && c.posted == posted;
        return n;
    }
    HWND List() const { return view->GetHwnd(); }

    std::unique_ptr<wlantest::WlanHost> host;
    std::unique_ptr<CListviewClients> view;
    std::unique_ptr<CListClients> clients{new CListClients()};
};

TEST_F(ClientRows, OneRowPerClientWithItsBestRecord)
{
    Member first("ap-1", true), second("ap-2", true);
    // Gives the client list the view it writes its rows to; without it the records below would
    // have no place to appear.
    clients->ShowClientsOfMember(view.get(), &first);
    // Signal and rates are filled although the state is 2, so that the dashes below come from the
    // state and not from missing values.
    Row authenticated("00c0ffee0001", 2, 30, 0);
    authenticated.v[CLVAL_NAME].SetText("phone");
    authenticated.v[CLVAL_TXRATE].SetNumber(54);
    authenticated.v[CLVAL_RXCODE].SetNumber(4);
    authenticated.v[CLVAL_WPA].SetNumber(0);
    ASSERT_TRUE(clients->SetClientRow(&first, authenticated.v));
    ASSERT_EQ(ListView_GetItemCount(List()), 1);
    // a state other than 3: "--" in signal and rates, sorted with signal 0
    EXPECT_EQ(Cell(List(), 0, 1).substr(0, 19), "00:c0:ff:ee:00:01 (");  // with the maker
    EXPECT_EQ(Cell(List(), 0, 2), "phone");
    EXPECT_EQ(Cell(List(), 0, 3), "--");
    EXPECT_EQ(Cell(List(), 0, 4), "ap-1");
    EXPECT_EQ(Cell(List(), 0, 7), "--");
    EXPECT_EQ(Cell(List(), 0, 8), "--");
    EXPECT_EQ(Cell(List(), 0, 9), "--");
    EXPECT_EQ(Cell(List(), 0, 10), "None");
    EXPECT_EQ(Image(List(), 0), 3);
    CClientZwView* client = clients->Find("00c0ffee0001");
    ASSERT_TRUE(client);
    // The shown record carries signal 0 and not the 30 that was reported, so sorting agrees with
    // the "--" on screen.
    EXPECT_EQ(xWlanValueNumber(client->GetShown()->GetValue(CLVAL_SIGNAL)), 0u);

    Row associated("00c0ffee0001", 3, 48);
    associated.v[CLVAL_TXRATE].SetNumber(54);
    associated.v[CLVAL_RXCODE].SetNumber(4);
    ASSERT_TRUE(clients->SetClientRow(&second, associated.v));
    ASSERT_EQ(ListView_GetItemCount(List()), 1);
    // The record of ap-2 in state 3 takes over the row from that of ap-1 in state 2. The sending
    // rate comes from the number 54, the receiving rate from code 4, as no number is set for it.
    EXPECT_EQ(Cell(List(), 0, 3), "48");
    EXPECT_EQ(Cell(List(), 0, 4), "ap-2");
    EXPECT_EQ(Cell(List(), 0, 8), "54 MBit/s");
    EXPECT_EQ(Cell(List(), 0, 9), "5,5 MBit/s");
    EXPECT_EQ(Cell(List(), 0, 10), "--");
    EXPECT_EQ(Image(List(), 0), 12);
    // The record of ap-1 is kept behind the row, so one client can have records of several members
    // at a time.
    EXPECT_EQ(client->GetRecords().GetCount(), 2u);

    // the state-3 member leaves: the row goes until a shown member reports it again
    clients->RemoveMember(&second);
    EXPECT_EQ(ListView_GetItemCount(List()), 0);
    ASSERT_TRUE(clients->SetClientRow(&first, authenticated.v));
    EXPECT_EQ(ListView_GetItemCount(List()), 1);
    EXPECT_EQ(Cell(List(), 0, 4), "ap-1");

    // Three rows were set, but only two of the calls post this command. Posted messages need the
    // pump, hence the wait; the refresh command is sent directly and has arrived by now.
    EXPECT_TRUE(wlantest::PumpUntil([&] { return Count(IDM_WLAN_CLIENT_NEW, true) == 2; }, 5000));
    EXPECT_GE(Count(IDM_WLAN_CLIENT_REFRESH, false), 1u);
}

TEST_F(ClientRows, HiddenMembersShowNoRowsUntilShownOrSelected)
{
    Member member("ap-1");
    // A null member attaches the view without showing anyone's clients.
    clients->ShowClientsOfMember(view.get(), nullptr);
    ASSERT_TRUE(clients->SetClientRow(&member, Row("00c0ffee0001", 3, 30).v));
    ASSERT_TRUE(clients->SetClientRow(&member, Row("00c0ffee0002", 2, 30).v));
    EXPECT_EQ(ListView_GetItemCount(List()), 0);

    // Selecting brings in a row for the client in state 3 although its member is hidden; the
    // client in state 2 gets none.
    clients->SelectItemLVClients(&member);
    ASSERT_EQ(ListView_GetItemCount(List()), 1);
    EXPECT_EQ(RowOf(List(), clients->Find("00c0ffee0001")), 0);
    EXPECT_EQ(ListView_GetSelectedCount(List()), 1u);
    // The way back from a client to its access point: the call ends in SelectItemLV of the member.
    clients->Find("00c0ffee0001")->SelectItemLVAPs();
    EXPECT_EQ(member.selected, 1);

    // Client 1 already has its row from the selection and does not get a second one, so there are
    // two rows in all.
    clients->ShowClientsOfMember(view.get(), &member);
    EXPECT_EQ(ListView_GetItemCount(List()), 2);
    // Client 1 is still selected from above, which is why its row stays.
    view->RemoveUnselectedItems();
    EXPECT_EQ(ListView_GetItemCount(List()), 1);
    EXPECT_EQ(RowOf(List(), clients->Find("00c0ffee0002")), -1);
    clients->HideClientsOfMember(&member);
    EXPECT_EQ(ListView_GetItemCount(List()), 0);
    EXPECT_EQ(clients->GetCount(), 2u);  // clients stay without rows
}

TEST_F(ClientRows, SortingByColumn)
{
    Member a("ap-a", true), b("ap-b", true);
    clients->ShowClientsOfMember(view.get(), &a);
    // The number in each name is the last byte of the MAC, and the sort results below are written
    // with it. The idle client has the highest signal, 60, but is in state 2.
    Row weak("00c0ffee0002", 3, 20), strong("00c0ffee0001", 3, 40), idle("00c0ffee0003", 2, 60);
    weak.v[CLVAL_IP].SetText("10.0.0.9");
    strong.v[CLVAL_TXCODE].SetNumber(4);   // 5,5 by code
    weak.v[CLVAL_TXCODE].SetNumber(3);     // 5 by code
    idle.v[CLVAL_TXRATE].SetNumber(54);
    clients->SetClientRow(&a, weak.v);
    clients->SetClientRow(&b, strong.v);
    clients->SetClientRow(&a, idle.v);
    auto order = [&](int column, bool toggle) {
        // Calls the base class version explicitly, which takes the comparison function together
        // with column and direction.
        view->CListview::SortItems(CListviewClients::gCbCompare, column, toggle);
        std::string macs;
        for (int r = 0; r < ListView_GetItemCount(List()); ++r)
            macs += Cell(List(), r, 1).substr(15, 2);
        return macs;
    };
    // The signals sort as 0, 20 and 40, giving 03, 02, 01.
    EXPECT_EQ(order(3, false), "030201");  // the idle client sorts with signal 0
    EXPECT_EQ(order(3, true), "010203");
    EXPECT_EQ(order(1, false), "010203");
    // Clients 02 and 03 both belong to ap-a, so their order among themselves is open. Only the
    // last row is certain: 01 of ap-b.
    EXPECT_EQ(order(4, false).substr(4), "01");
    // The idle client's rate of 54 does not count because of its state, so it comes first. The
    // other two have only codes: code 3 for 5 MBit/s sorts before code 4 for 5,5.
    EXPECT_EQ(order(8, false), "030201");  // without rates in MBit/s by the rate codes
}

// Station readers of members against simulated access points.
class ClientsLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        xUtilSetResLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        ASSERT_NE(snmptest::InitOnFreePort(), 0);
        host.reset(new wlantest::WlanHost());
        view.reset(new CListviewClients(host->Hwnd(), GetModuleHandleA(nullptr), 301));
    }
    // The folder goes first because its members hold pointers to the client list and the view. The
    // SNMP session ends last, when no reader is left.
    void TearDown() override
    {
        folder.reset();
        clients.reset();
        view.reset();
        host.reset();
        xSnmpExit();
    }
    // The list of access points is null here, so the member feeds only the client view. It is
    // shown at once, so its clients get rows as soon as a walk reports them.
    CGroupZwMember* Add(CDevZw* device, uint32_t interfaceNumber)
    {
        CGroupZwMember* m =
            new CGroupZwMember(host->Hwnd(), device, nullptr, view.get(), clients.get(), interfaceNumber);
        folder->AddGroupMember(m);
        m->BecomeVisible(true);
        return m;
    }
    // The MACs whose record of the member exists.
    std::vector<std::string> Of(const CGroupMemberCommon* member)
    {
        std::vector<std::string> macs;
        for (uint32_t i = 0; i < clients->GetCount(); ++i) {
            CClientZwView* c = static_cast<CClientZwView*>(clients->GetAt(i));
            if (c->GetRecords().Find(member))
                macs.push_back(c->GetMAC());
        }
        return macs;
    }
    // Waits for the next complete walk of the member's station table.
    bool NextWalk(CDevZw* device, std::function<bool()> done)
    {
        device->RegisterAllOIDs();
        return wlantest::PumpUntil(done, 30000);
    }

    skytest::TempDir dir;
    std::unique_ptr<wlantest::WlanHost> host;
    std::unique_ptr<CListviewClients> view;
    std::unique_ptr<CListClients> clients{new CListClients()};
    std::unique_ptr<CGroupZw> folder{new CGroupZw()};
};

TEST_F(ClientsLive, NewFamilyClientsFollowTheStationTable)
{
    std::string values = wlantest::CopyFixture(dir, "ap13.values");
    auto agent = wlantest::Agent(values);
    ASSERT_TRUE(agent->Start()) << agent->Log();
    CDevZw* device = host->AddAccessPoint(wlantest::DeviceAt(*agent, "SWAP210", wlantest::Community()));
    CGroupZwMember* radio1 = Add(device, 0);
    CGroupZwMember* radio2 = Add(device, 1);
    using V = std::vector<std::string>;
    // Both members read the same device, and each keeps only the stations of its own interface:
    // two for the first radio, one for the second.
    ASSERT_TRUE(wlantest::PumpUntil([&] { return Of(radio1).size() == 2 && Of(radio2).size() == 1; }, 30000))
        << agent->Log();
    EXPECT_EQ(Of(radio1), (V{"00c0ffee0001", "00c0ffee0002"}));
    EXPECT_EQ(Of(radio2), (V{"00c0ffee0003"}));
    EXPECT_EQ(ListView_GetItemCount(view->GetHwnd()), 3);
    int row = RowOf(view->GetHwnd(), clients->Find("00c0ffee0001"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(Cell(view->GetHwnd(), row, 2), "station 01");
    EXPECT_EQ(Cell(view->GetHwnd(), row, 5), "corp");

    // client 2 leaves, client 1 roams to radio 2
    ASSERT_TRUE(wlantest::DropLines(values, {".0.192.255.238.0.2 "}));
    std::string text = skytest::ReadFile(values);
    std::string from = "32.1.3.0.192.255.238.0.1 string WLAN-1";
    // The old entry has to be in the file: with no match, find returns npos and replace throws.
    // Only the interface name changes, so the station keeps its MAC and moves to the other radio.
    text.replace(text.find(from), from.size(), "32.1.3.0.192.255.238.0.1 string WLAN-2");
    ASSERT_TRUE(skytest::WriteFile(values, text));
    ASSERT_TRUE(NextWalk(device, [&] { return Of(radio1).empty() && Of(radio2).size() == 2; })) << agent->Log();
    EXPECT_EQ(Of(radio2), (V{"00c0ffee0001", "00c0ffee0003"}));
    // Roaming leaves one record: the one of radio 1 is removed when the MAC is missing from its
    // walk, and does not stay beside the new one.
    EXPECT_EQ(clients->Find("00c0ffee0001")->GetRecords().GetCount(), 1u);
    // The rows may follow the records a little later, so they are waited for and not checked at
    // once.
    EXPECT_TRUE(wlantest::PumpUntil([&] { return ListView_GetItemCount(view->GetHwnd()) == 2; }, 30000));

    // a walk without rows leaves the clients; rows without a MAC remove them
    std::string full = skytest::ReadFile(values);
    ASSERT_TRUE(wlantest::DropLines(values, {"32.1."}));
    int packets = host->packets;
    // This walk changes nothing that could be waited for, so progress is measured by traffic: more
    // than four further packets have to reach the host before the clients are checked.
    ASSERT_TRUE(NextWalk(device, [&] { return host->packets > packets + 4; }));
    EXPECT_EQ(Of(radio2).size(), 2u);
    std::string broken;
    // Goes through the text saved before the table was dropped. Each line, the last one included,
    // has to end in a newline, since end + 1 is the start of the next.
    for (size_t at = 0, end; at < full.size(); at = end + 1) {
        end = full.find('\n', at);
        std::string line = full.substr(at, end - at);
        size_t mac = line.find(".0.192.255.238.0.");
        if (mac != std::string::npos)
            line.erase(mac, 2);  // five index parts
        broken += line + "\n";
    }
    ASSERT_TRUE(skytest::WriteFile(values, broken));
    // Rows do arrive this time, but none gives a MAC. Both known MACs therefore count as vanished,
    // unlike after the walk without rows.
    ASSERT_TRUE(NextWalk(device, [&] { return Of(radio2).empty(); })) << agent->Log();
    EXPECT_EQ(ListView_GetItemCount(view->GetHwnd()), 0);

    // Deleted while the agent is still there: it is local to the test and ends before TearDown
    // would delete the folder.
    folder->DeleteGroupMember(radio1);
    folder->DeleteGroupMember(radio2);
}

TEST_F(ClientsLive, OldFamilyClientsGetTheirNetworkNameAndPrintableMacs)
{
    std::string values = wlantest::CopyFixture(dir, "ap11.values");
    auto agent = wlantest::Agent(values);
    ASSERT_TRUE(agent->Start()) << agent->Log();
    CDevZw* device = host->AddAccessPoint(wlantest::DeviceAt(*agent, "SWAP310", wlantest::Community()));
    CGroupZwMember* radio2 = Add(device, 1);
    // Empty as long as the client, its record of this member or the network name is missing, so it
    // can be called from the first moment of the wait.
    auto ssid = [&](const char* mac) {
        CClientZwView* c = clients->Find(mac);
        CClientData* r = c ? c->GetRecords().Find(radio2) : nullptr;
        return r && r->GetValue(CLVAL_SSID).Text() ? std::string(r->GetValue(CLVAL_SSID).Text()) : std::string();
    };
    // Waiting for the network name covers more than waiting for the client, since the record can
    // exist before the name is filled in.
    ASSERT_TRUE(wlantest::PumpUntil([&] { return ssid("00c0ffee0103") == "voice"; }, 60000)) << agent->Log();
    // The first station's MAC consists of printable bytes, 41 to 46 in hex, and must come out as
    // hex digits, not as the letters "ABCDEF".
    EXPECT_EQ(Of(radio2), (std::vector<std::string>{"414243444546", "00c0ffee0103"}));
    int row = RowOf(view->GetHwnd(), clients->Find("414243444546"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(Cell(view->GetHwnd(), row, 1).substr(0, 17), "41:42:43:44:45:46");
    folder->DeleteGroupMember(radio2);
    // Deleting the member takes its records along, but the client itself stays and can still be
    // found.
    EXPECT_EQ(clients->Find("00c0ffee0103")->GetRecords().GetCount(), 0u);
}

}  // namespace
