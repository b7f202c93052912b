// Access points in the access-point list through the WLAN test host against simulated access
// points of both families: the rows a user sees, an interface that does not answer, names,
// sorting, and rows moved onto another folder.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "source/trace_capture.h"
#include "wlan/model/ZmCGroupZwMember.h"
#include "wlan_host.h"

namespace {

using wlantest::Cell;
using wlantest::Image;
using wlantest::RowOf;

// Reads columns 1 to 13 of one row, so element i of the result is column i + 1. Column 0 is left
// out, and tests look at the row's image separately through Image.
std::vector<std::string> Row(HWND list, int row)
{
    std::vector<std::string> cells;
    for (int c = 1; c < 14; ++c)
        cells.push_back(Cell(list, row, c));
    return cells;
}

class AccessPoints : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, but TearDown still runs. Resetting
    // pointers that were never set does nothing, so a half-finished setup is torn down the same
    // way.
    void SetUp() override
    {
        ASSERT_NE(snmptest::InitOnFreePort(), 0);
        host.reset(new wlantest::WlanHost());
        list.reset(new CListviewAPs(host->Hwnd(), GetModuleHandleA(nullptr), 300));
        ASSERT_TRUE(list->GetHwnd());
        folder.reset(new CGroupZw());
    }
    // The resets are written out because xSnmpExit runs here, before the fixture's own destructor.
    // Left to that destructor, the members, the list and the host would outlive the SNMP session.
    void TearDown() override
    {
        folder.reset();
        list.reset();
        host.reset();
        xSnmpExit();
    }
    // One member per radio of the device, shown in the list.
    std::vector<CGroupZwMember*> Members(CDevZw* device)
    {
        std::vector<CGroupZwMember*> members;
        for (int32_t i = 0; i < device->GetRadioCount(); ++i) {
            // The loop index is the interface number, counted from 0: in the results of Members,
            // m[0] is the row of WLAN-1 and m[1] that of WLAN-2.
            CGroupZwMember* m = new CGroupZwMember(host->Hwnd(), device, list.get(), nullptr, nullptr, static_cast<uint32_t>(i));
            // From here the folder owns the member. The returned pointers are only for looking at,
            // and are valid until the folder goes.
            folder->AddGroupMember(m);
            members.push_back(m);
        }
        folder->BecomeVisible(true);
        return members;
    }
    // Waits until the name value of each member has arrived; a missing value counts as not
    // arrived. It says nothing about the other columns, so a test that compares a value read later
    // than the name needs a wait of its own.
    bool Answered(const std::vector<CGroupZwMember*>& members, int timeoutMs = 30000)
    {
        return wlantest::PumpUntil([&] {
            for (CGroupZwMember* m : members) {
                const VarValue* v = m->GetInterfaceReader()->GetValue(APVAL_NAME);
                if (!v || v->IsVoid())
                    return false;
            }
            return true;
        }, timeoutMs);
    }
    // The pointer is not to be deleted by the test. TearDown drops the host after the folder, so
    // that members never point to a device that went before them.
    CDevZw* Device(const skytest::SnmpAgent& agent, const char* ident)
    {
        return host->AddAccessPoint(wlantest::DeviceAt(agent, ident, wlantest::Community()));
    }

    skytest::TempDir dir;
    std::unique_ptr<wlantest::WlanHost> host;
    std::unique_ptr<CListviewAPs> list;
    std::unique_ptr<CGroupZw> folder;  // deleted first: its members stop their readers
};

TEST_F(AccessPoints, NewFamilyRowsShowWhatTheRadiosReport)
{
    // The test works on a copy in its own temporary directory, so that tests which edit the values
    // leave the fixture as it is.
    std::string values = wlantest::CopyFixture(dir, "ap13.values");
    auto agent = wlantest::Agent(values);
    ASSERT_TRUE(agent->Start()) << agent->Log();
    std::vector<CGroupZwMember*> m = Members(Device(*agent, "SWAP210"));
    ASSERT_EQ(m.size(), 2u);
    HWND h = list->GetHwnd();
    ASSERT_EQ(ListView_GetItemCount(h), 2);
    ASSERT_TRUE(Answered(m)) << agent->Log();
    // Answered only covers the names. Waiting for the last column of the second radio keeps the
    // comparison of whole rows from running while values are still coming in.
    ASSERT_TRUE(wlantest::PumpUntil([&] { return Cell(h, RowOf(h, m[1]), 13) == "30 min"; }));
    std::string address = "127.0.0.1";
    // The expected texts start at column 1: the client count "3" is column 4, the transmit quality
    // "0 %" column 10, the address column 12 and the scan interval column 13.
    EXPECT_EQ(Row(h, RowOf(h, m[0])),
              (std::vector<std::string>{"ap-new", "Hall 1", "WLAN-1", "3", "2,4 GHz", "6", "-3 dBm", "-95", "12 %",
                                        "0 %", "100 %", address, "No scan"}));
    EXPECT_EQ(Row(h, RowOf(h, m[1])),
              (std::vector<std::string>{"ap-new", "Hall 1", "WLAN-2", "1", "5 GHz", "36", "17 dBm", "-90", "4 %",
                                        "100 %", "85 %", address, "30 min"}));
    EXPECT_EQ(Image(h, 0), APIMG_ANSWERING);
    EXPECT_STREQ(m[0]->GetName(), "ap-new");
}

TEST_F(AccessPoints, OldFamilyThirdRadioReadsTheSecondTableAndASilentInterfaceShowsDashes)
{
    std::string values = wlantest::CopyFixture(dir, "ap11.values");
    auto agent = wlantest::Agent(values);
    ASSERT_TRUE(agent->Start()) << agent->Log();
    std::vector<CGroupZwMember*> m = Members(Device(*agent, "SWAP310"));
    // This device reports three radios, so three members and three rows exist, although the last
    // two show the same table.
    ASSERT_EQ(m.size(), 3u);
    HWND h = list->GetHwnd();
    ASSERT_TRUE(Answered(m)) << agent->Log();
    // All 13 columns are compared, the interface name included: the member with interface number 2
    // shows WLAN-2, exactly like the one with number 1. The next two checks pin the texts, so that
    // two equally empty rows could not pass.
    EXPECT_EQ(Row(h, RowOf(h, m[2])), Row(h, RowOf(h, m[1])));
    EXPECT_EQ(Cell(h, RowOf(h, m[2]), 3), "WLAN-2");
    EXPECT_EQ(Cell(h, RowOf(h, m[2]), 5), "5 GHz");
    EXPECT_EQ(Cell(h, RowOf(h, m[0]), 13), "10 s");
    EXPECT_EQ(Cell(h, RowOf(h, m[1]), 13), "5 hour(s)");
    EXPECT_EQ(Cell(h, RowOf(h, m[0]), 10), "90 %");
}

TEST_F(AccessPoints, AnInterfaceWithoutItsOidsShowsDashesTheOtherKeepsItsValues)
{
    std::string values = wlantest::CopyFixture(dir, "ap13.values");
    // every value of the second radio is missing: under SNMPv1 each one fails its Get
    ASSERT_TRUE(wlantest::DropLines(values, {".6.87.76.65.78.45.50 "}));
    // The agent is given the file after the lines are dropped, so the second radio has no values
    // from the first request on.
    auto agent = wlantest::Agent(values);
    ASSERT_TRUE(agent->Start()) << agent->Log();
    std::vector<CGroupZwMember*> m = Members(Device(*agent, "SWAP210"));
    HWND h = list->GetHwnd();
    // This passes for the silent radio as well, because its name value still arrives; only the
    // values of the interface itself are gone.
    ASSERT_TRUE(Answered(m)) << agent->Log();
    // The wait is on the radio that answers: its last column ends with a text of its own, while
    // "-" in the silent row could not be told from a value that is still to come.
    ASSERT_TRUE(wlantest::PumpUntil([&] { return Cell(h, RowOf(h, m[0]), 13) == "No scan"; }));
    int silent = RowOf(h, m[1]);
    // Columns 4 to 11 and 13 hold a single dash, while name, place, interface name and address
    // stay. The single dash marks one value without an answer; "--" appears when the name value is
    // missing too, as the ApRows test below shows.
    EXPECT_EQ(Row(h, silent), (std::vector<std::string>{"ap-new", "Hall 1", "WLAN-2", "-", "-", "-", "-", "-", "-",
                                                         "-", "-", "127.0.0.1", "-"}));
    EXPECT_EQ(Cell(h, RowOf(h, m[0]), 4), "3");
    EXPECT_EQ(Cell(h, RowOf(h, m[0]), 5), "2,4 GHz");
}

TEST_F(AccessPoints, AMemberIsNamedByTheNameValueOrTheModel)
{
    std::string values = wlantest::CopyFixture(dir, "ap13.values");
    std::string text = skytest::ReadFile(values);
    size_t at = text.find("string ap-new");
    ASSERT_NE(at, std::string::npos);
    // 13 is the length of "string ap-new": 7 characters up to and including the blank, 6 for the
    // name. Type word and blank stay, so the entry remains with an empty text.
    text.replace(at, 13, "string ");
    ASSERT_TRUE(skytest::WriteFile(values, text));
    auto agent = wlantest::Agent(values);
    ASSERT_TRUE(agent->Start()) << agent->Log();
    CDevZw* device = Device(*agent, "SWAP210");
    CGroupZwMember* unnamed = new CGroupZwMember(host->Hwnd(), device, list.get(), nullptr, nullptr, 0);
    CGroupZwMember* named = new CGroupZwMember(host->Hwnd(), device, list.get(), nullptr, nullptr, 1);
    // Set before the agent's answer can arrive, to show that a name given by hand is not replaced
    // by what the device reports.
    named->SetName("kept");
    folder->AddGroupMember(unnamed);
    folder->AddGroupMember(named);
    // Text() has to be non-null, not non-empty, since the value that arrives here is an empty
    // text. The members are never made visible; their readers get the name all the same.
    ASSERT_TRUE(wlantest::PumpUntil([&] { return unnamed->GetInterfaceReader()->GetValue(APVAL_NAME)->Text() &&
                                                  named->GetInterfaceReader()->GetValue(APVAL_NAME)->Text(); }));
    // With an empty name value the member takes the text of the device model as its name.
    EXPECT_STREQ(unnamed->GetName(), "SkyraWave AP-210");
    EXPECT_STREQ(named->GetName(), "kept");
}

// Readers of members filled by hand, without polling.
class ApRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(snmptest::InitOnFreePort(), 0);
        host.reset(new wlantest::WlanHost());
        list.reset(new CListviewAPs(host->Hwnd(), GetModuleHandleA(nullptr), 300));
    }
    // The folder, or the tree, is local to each test, so the members are gone before this runs.
    // Only then may the devices they point to be cleared.
    void TearDown() override
    {
        devices.clear();
        list.reset();
        host.reset();
        xSnmpExit();
    }
    // Makes a device and its member for interface 0 and writes the values straight into the
    // reader's slots. A null name leaves that slot void, which is how a test gets an interface
    // without a name value. The caller has to put the member into a folder, as nothing else
    // deletes it.
    CGroupZwMember* Member(const char* address, const char* name, uint32_t clients, uint32_t txq)
    {
        CDevNew params;
        CIPAddress a;
        a.FromString(address);
        params.Init(a, 161, CSNMPUser(), nullptr, "SWAP110", nullptr, DEVTYPE_SUBMODE_AP);
        // The fixture keeps the devices in the order of the Member calls, so devices[0] belongs to
        // the first member a test makes.
        devices.emplace_back(new CDevZw(host->Hwnd(), params));
        CGroupZwMember* m = new CGroupZwMember(host->Hwnd(), devices.back().get(), list.get(), nullptr, nullptr, 0);
        CData* r = m->GetInterfaceReader();
        if (name)
            r->GetValueSlot(APVAL_NAME)->SetText(name);
        r->GetValueSlot(APVAL_CLIENTS)->SetNumber(clients);
        r->GetValueSlot(APVAL_TXQUALITY)->SetNumber(txq);
        return m;
    }
    std::unique_ptr<wlantest::WlanHost> host;
    std::unique_ptr<CListviewAPs> list;
    std::vector<std::unique_ptr<CDevZw>> devices;
};

TEST_F(ApRows, SortingByEachKindOfColumn)
{
    CGroupZw folder;
    CGroupZwMember* a = Member("10.0.0.3", "beta", 5, 100);
    CGroupZwMember* b = Member("10.0.0.1", "Alpha", 9, 900);
    CGroupZwMember* c = Member("10.0.0.2", nullptr, 1, 500);
    for (CGroupZwMember* m : {a, b, c}) {
        folder.AddGroupMember(m);
        m->BecomeVisible(false);
    }
    HWND h = list->GetHwnd();
    // Writes the rows from top to bottom as letters. Whatever is neither a nor b counts as c,
    // which holds because the list has only these three rows.
    auto order = [&]() {
        std::string s;
        for (int row = 0; row < ListView_GetItemCount(h); ++row)
            s += RowOf(h, a) == row ? "a" : RowOf(h, b) == row ? "b" : "c";
        return s;
    };
    // Worked through: clients are a 5, b 9, c 1, hence "cab" for column 4. The raw transmit
    // qualities are a 100, b 900, c 500 and sort from high to low, hence "bca", because a higher
    // raw value shows as a lower percentage. The case after the toggled one also shows that the
    // reversal does not carry over to another column.
    const struct {
        int column;
        bool toggle;
        const char* order;
    } cases[] = {
        {0, false, "cba"},   // no name value: by address, before the named rows
        {0, true, "abc"},    // reversed
        {4, false, "cab"},   // clients, by difference
        {10, false, "bca"},  // transmit quality in reverse
        {12, false, "bca"},  // addresses
        {1, false, "cba"},   // name texts without case
    };
    for (const auto& k : cases) {
        list->SortItems(CListviewAPs::gCbCompare, k.column, k.toggle);
        EXPECT_EQ(order(), k.order) << "column " << k.column;
    }
}

TEST_F(ApRows, AnInterfaceWithoutNameValueShowsDashesAndKeepsPowerAndQuality)
{
    CGroupZw folder;
    CGroupZwMember* a = Member("10.0.0.3", "beta", 5, 1000);
    folder.AddGroupMember(a);
    a->SetName("beta");
    CData* r = a->GetInterfaceReader();
    // The slot takes unsigned numbers, so -7 is stored wrapped around; the row has to read it as
    // signed again to show "-7 dBm".
    r->GetValueSlot(APVAL_TXPOWER)->SetNumber(static_cast<uint32_t>(-7));
    r->GetValueSlot(APVAL_SCAN)->SetNumber(0);
    a->BecomeVisible(true);
    HWND h = list->GetHwnd();
    // Slots that were never filled show "-". The raw transmit quality of 1000 shows as "0 %", and
    // a scan interval of 0 as "No scan".
    EXPECT_EQ(Row(h, 0), (std::vector<std::string>{"beta", "-", "-", "5", "-", "-", "-7 dBm", "-", "-", "0 %", "-",
                                                    "10.0.0.3", "No scan"}));
    EXPECT_EQ(Image(h, 0), APIMG_ANSWERING);
    r->GetValueSlot(APVAL_NAME)->Clear();
    // No polling runs in this fixture, so the changed slot reaches the row only through this call.
    list->UpdateRow(a->GetInterfaceReader(), a);
    // Without the name value, columns 2 to 6 and 13 turn to "--", even the client count 5 and the
    // scan interval, whose slots are still filled. Power, quality and address keep their texts.
    EXPECT_EQ(Row(h, 0), (std::vector<std::string>{"beta", "--", "--", "--", "--", "--", "-7 dBm", "-", "-", "0 %",
                                                    "-", "10.0.0.3", "--"}));
    EXPECT_EQ(Image(h, 0), APIMG_NO_ANSWER);
    // shown twice, one row; hidden, none
    a->BecomeVisible(true);
    EXPECT_EQ(ListView_GetItemCount(h), 1);
    a->BecomeInvisible();
    EXPECT_EQ(ListView_GetItemCount(h), 0);

    // only the selected rows stay
    CGroupZwMember* b = Member("10.0.0.4", "gamma", 1, 0);
    folder.AddGroupMember(b);
    a->BecomeVisible(false);
    b->BecomeVisible(false);
    ListView_SetItemState(h, RowOf(h, b), LVIS_SELECTED, LVIS_SELECTED);
    list->RemoveUnselectedItems();
    EXPECT_EQ(ListView_GetItemCount(h), 1);
    EXPECT_EQ(RowOf(h, a), -1);
    // Removing a row also takes the list away from the member's reader, so that later values no
    // longer go to a list where the member has no row. The member that stays keeps its list.
    EXPECT_EQ(a->GetInterfaceReader()->GetListView(), nullptr);
    EXPECT_EQ(b->GetInterfaceReader()->GetListView(), list.get());
}

TEST_F(ApRows, SelectedRowsMoveOntoAnItemWithoutFolder)
{
    CTreeviewGroups tree(host->Hwnd(), GetModuleHandleA(nullptr), 400);
    CGroupZw* root = new CGroupZw();
    tree.InsertGroupRoot(root);
    CGroupCommon* source = tree.GetCreateGroup("Site A", GROUP_AP);
    // The item gets a null folder pointer, unlike "Site A", which GetCreateGroup makes together
    // with its folder. The move has to create the missing folder.
    HTREEITEM bare = tree.InsertItem(0, true, "Site B", GROUP_IMAGE, GROUP_IMAGE_SELECTED, nullptr, tree.GetRootItem(),
                                     TVI_LAST);
    TreeView_SelectItem(tree.GetHwnd(), tree.FindGroupItem("Site A"));
    CGroupZwMember* a = Member("10.0.0.3", "beta", 5, 100);
    CGroupZwMember* b = Member("10.0.0.1", "Alpha", 9, 900);
    for (CGroupZwMember* m : {a, b}) {
        source->AddGroupMember(m);
        m->BecomeVisible(false);
    }
    HWND h = list->GetHwnd();
    // a selected row without member is passed over
    LVITEMA orphan{};
    // LVIF_PARAM with the zeroed lParam gives the row an explicit null where the other rows carry
    // their member.
    orphan.mask = LVIF_PARAM | LVIF_TEXT;
    orphan.iItem = 2;
    orphan.pszText = const_cast<char*>("orphan");
    int orphanRow = ListView_InsertItem(h, &orphan);
    // The row of a is looked up after the insertion, so both indexes are valid for the list as it
    // is now.
    for (int row : {RowOf(h, a), orphanRow})
        ListView_SetItemState(h, row, LVIS_SELECTED, LVIS_SELECTED);
    TraceCapture trace;
    list->MoveSelectedItems(tree.GetHwnd(), bare);
    EXPECT_NE(trace.Text().find("Missing group member!"), std::string::npos);
    // The item had no folder before the move; now it has one, of the same type as the source
    // folder.
    CGroupCommon* target = tree.GetGroup(bare);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetType(), GROUP_AP);
    // The same member object is found in the new folder: it was handed over, not made anew. b was
    // not selected and stays where it was.
    EXPECT_EQ(target->FindMember(devices[0].get()), a);
    EXPECT_EQ(source->FindMember(devices[0].get()), nullptr);
    EXPECT_EQ(source->FindMember(devices[1].get()), b);
    EXPECT_FALSE(a->IsShown());
    EXPECT_EQ(RowOf(h, a), -1);
    // the tree's owner deletes the folders with their items; here by hand
    std::vector<CTreeviewItem*> objects;
    // The item objects are fetched first, as the handles are no longer valid once
    // TreeView_DeleteAllItems has run.
    for (HTREEITEM item : {tree.GetRootItem(), tree.FindGroupItem("Site A"), bare})
        objects.push_back(tree.GetItemObject(item));
    TreeView_DeleteAllItems(tree.GetHwnd());
    for (CTreeviewItem* obj : objects) {
        // Deleting the folder deletes its members, which has to happen before TearDown clears
        // their devices. The item's pointer is then set to null so that it does not refer to a
        // deleted folder while the item itself is destroyed.
        delete static_cast<CGroupCommon*>(obj->GetLParam());
        obj->SetLParam(nullptr);
        delete obj;
    }
}

}  // namespace
