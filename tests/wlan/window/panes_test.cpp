// The panes of the WLAN main window follow the selected folder: the windows of each folder
// kind, the rows marked across access points and clients in mark and filter mode, the
// re-applied marking (not while a modal operation runs) and the details page of a rogue entry.
#include <gtest/gtest.h>

#include <set>

#include "zw_fixture.h"

namespace {

using zwtest::Rows;
using zwtest::RowSet;

class Panes : public zwtest::ZwWindow {
protected:
    const char* SettingsName() const override { return "SkyrawavePanesTest"; }

    // Access points "north" (clients alpha, beta) and "south" (client gamma) in the root.
    void MakeAccessPoints()
    {
        north = AddAP(root, "north", 2);
        south = AddAP(root, "south", 3);
        AddClient(north, "020000000001", "alpha");
        AddClient(north, "020000000002", "beta");
        AddClient(south, "020000000003", "gamma");
        other = AddFolder(new CGroupZw(), "Hall");
        Select(root);
    }
    HWND GetHWndSelected() const { return window->GetHWndSelectedLV(); }
    std::string DetailsText()
    {
        HWND view = window->GetDetailsView()->GetWndHwnd();
        return zwtest::Text(GetWindow(view, GW_CHILD));
    }

    CGroupZwMember* north = nullptr;
    CGroupZwMember* south = nullptr;
    CGroupCommon* other = nullptr;
};

TEST_F(Panes, EachFolderKindShowsItsWindows)
{
    Open();
    window->SetWLCPanesShown(true);
    window->ActivateGroupRAPD();
    window->ActivateGroupRCD();
    window->ActivateGroupWLC();
    skytest::PumpMessages();
    auto folder = [&](const char* path) { return tree()->GetGroup(tree()->FindItemByPath(path)); };
    HWND details = window->GetDetailsView()->GetWndHwnd();
    ASSERT_NE(details, nullptr);

    const std::set<int> apKind = {11042, 11013, 11043, 11016, 11020};
    const std::set<int> rogueAPs = {11044, 11025, 0, 11029};  // 0: the details view
    const std::set<int> rogueClients = {11045, 11026, 0, 11029};
    const std::set<int> wlcKind = {11046, 11030, 11047, 11031, 11048, 11032, 11049, 11033, 11034, 11035, 11036, 11037};
    struct Case {
        CGroupCommon* group;
        std::set<int> shown;
    } cases[] = {
        {root, apKind},
        {folder("Rogue AP Detection"), {11044, 11027}},
        {window->GetGroupNewAPs(), rogueAPs},
        {window->GetGroupAllAPs(), rogueAPs},
        {folder("Rogue Client Detection"), {11045, 11027}},
        {window->GetGroupNewClients(), rogueClients},
        {window->GetGroupAllClients(), rogueClients},
        {window->GetGroupWLC(), wlcKind},
        {root, apKind},
    };
    std::set<int> all = {11027};
    for (const auto* kind : {&apKind, &rogueAPs, &rogueClients, &wlcKind})
        all.insert(kind->begin(), kind->end());
    for (const Case& c : cases) {
        ASSERT_NE(c.group, nullptr);
        Select(c.group);
        for (int id : all) {
            HWND child = id ? GetDlgItem(hwnd, id) : details;
            EXPECT_EQ(IsWindowVisible(child) != FALSE, c.shown.count(id) == 1)
                << "folder type " << c.group->GetType() << ", child " << id;
        }
        // the tree side stays
        for (int id : {11011, 11019, 11041, 11040})
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(hwnd, id))) << id;
    }
    EXPECT_EQ(window->RefreshGroup(), root);
}

TEST_F(Panes, AccessPointsAndClientsMarkEachOtherAndFilterModeTakesTheRestOut)
{
    Open();
    MakeAccessPoints();
    ASSERT_EQ(Rows(aps(), 1), (std::vector<std::string>{"north", "south"}));
    ASSERT_EQ(Rows(clients(), 2), (std::vector<std::string>{"alpha", "beta", "gamma"}));

    // an access point selects its associated clients; the others leave the client pane
    SelectRows(aps(), 1, {"north"});
    Command(IDM_ZW_SEL_APS);
    EXPECT_EQ(Rows(clients(), 2), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(Rows(clients(), 2, true), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(GetHWndSelected(), aps()->GetHwnd());
    // selecting the folder again brings them back
    Select(other);
    EXPECT_EQ(aps()->GetItemCount(), 0);
    EXPECT_EQ(clients()->GetItemCount(), 0);
    Select(root);
    EXPECT_EQ(Rows(clients(), 2), (std::vector<std::string>{"alpha", "beta", "gamma"}));

    // a client selects the access point it is associated with
    SelectRows(clients(), 2, {"gamma"});
    Command(IDM_ZW_SEL_CLIENTS);
    EXPECT_EQ(Rows(aps(), 1), (std::vector<std::string>{"south"}));
    EXPECT_EQ(Rows(aps(), 1, true), (std::vector<std::string>{"south"}));
    EXPECT_EQ(GetHWndSelected(), clients()->GetHwnd());
    // no selection: nothing marked, every row gone in filter mode
    SelectRows(clients(), 2, {});
    Command(IDM_ZW_SEL_CLIENTS);
    EXPECT_EQ(aps()->GetItemCount(), 0);
}

TEST_F(Panes, MarkModeKeepsTheUnmarkedRows)
{
    Open(true);
    MakeAccessPoints();
    SelectRows(aps(), 1, {"north", "south"});
    Command(IDM_ZW_SEL_APS);
    EXPECT_EQ(Rows(clients(), 2, true), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    SelectRows(aps(), 1, {"south"});
    Command(IDM_ZW_SEL_APS);
    EXPECT_EQ(Rows(clients(), 2), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(Rows(clients(), 2, true), (std::vector<std::string>{"gamma"}));
}

TEST_F(Panes, ReapplyFollowsTheSourcePaneButNotDuringAModalOperation)
{
    Open();
    MakeAccessPoints();
    SelectRows(aps(), 1, {"north"});
    Command(IDM_ZW_SEL_APS);
    ASSERT_EQ(Rows(clients(), 2), (std::vector<std::string>{"alpha", "beta"}));
    SelectRows(aps(), 1, {"south"});

    ASSERT_TRUE(window->MsgQueueBegin());
    Command(IDM_ZW_REAPPLY_MARKS);
    EXPECT_EQ(Rows(clients(), 2), (std::vector<std::string>{"alpha", "beta"}));
    window->MsgQueueEnd();
    skytest::PumpMessages();

    Command(IDM_ZW_REAPPLY_MARKS);
    EXPECT_EQ(Rows(clients(), 2), (std::vector<std::string>{"gamma"}));
    EXPECT_EQ(Rows(clients(), 2, true), (std::vector<std::string>{"gamma"}));
}

TEST_F(Panes, ReapplyWithATextAndNoSourceFiltersThePanesByIt)
{
    using Set = std::set<std::string>;
    Open();
    MakeAccessPoints();
    // a search over both panes leaves the folder kind without source pane
    Type("alpha");
    EXPECT_EQ(GetHWndSelected(), nullptr);
    EXPECT_EQ(aps()->GetItemCount(), 0);
    AddClient(south, "020000000004", "kilo");
    skytest::PumpMessages();
    ASSERT_EQ(RowSet(clients(), 2), (Set{"alpha", "kilo"}));
    Command(IDM_ZW_REAPPLY_MARKS);
    EXPECT_EQ(RowSet(clients(), 2), (Set{"alpha"}));
    EXPECT_EQ(RowSet(clients(), 2, true), (Set{"alpha"}));

    // a pane's selection command with lParam 1 searches the pane again and marks from it
    Type("th");
    SelectRows(aps(), 1, {});
    Command(IDM_ZW_SEL_APS, 1);
    EXPECT_EQ(RowSet(aps(), 1, true), (Set{"north", "south"}));
    EXPECT_EQ(RowSet(clients(), 2, true), (Set{"alpha", "beta", "gamma", "kilo"}));
    EXPECT_EQ(GetHWndSelected(), aps()->GetHwnd());
    // without the text-present byte (a click cleared it) it only marks
    window->ClearFinderTextPresent();
    SelectRows(aps(), 1, {"north"});
    Command(IDM_ZW_SEL_APS, 1);
    EXPECT_EQ(RowSet(aps(), 1), (Set{"north", "south"}));
    EXPECT_EQ(RowSet(clients(), 2), (Set{"alpha", "beta"}));
}

TEST_F(Panes, ASearchOverAllControllerPanesClearsTheSourcePane)
{
    Open();
    window->SetWLCPanesShown(true);
    window->ActivateGroupWLC();
    skytest::PumpMessages();
    Select(window->GetGroupWLC());
    EXPECT_EQ(GetHWndSelected(), nullptr);
    Command(IDM_ZW_SEL_WLC);
    EXPECT_EQ(GetHWndSelected(), window->GetWLCPane(0)->GetHwnd());
    Type("x");
    EXPECT_EQ(GetHWndSelected(), nullptr);
}

TEST_F(Panes, OneSelectedRogueEntryShowsItsPageTwoABlankOne)
{
    Open();
    window->ActivateGroupRAPD();
    skytest::PumpMessages();
    CGroupCommon* hall = window->GetGroupNewAPs();
    ASSERT_NE(hall, nullptr);
    AddScannedAP(hall, "\x02\x00\x00\x00\x00\x01", "net-one", "scanner-one");
    AddScannedAP(hall, "\x02\x00\x00\x00\x00\x02", "net-two", "scanner-two");
    Select(hall);
    ASSERT_EQ(Rows(rogueAPs(), 4), (std::vector<std::string>{"net-one", "net-two"}));
    EXPECT_EQ(DetailsText(), "");

    SelectRows(rogueAPs(), 4, {"net-two"});
    Command(IDM_ZW_SEL_RAPD);
    std::string page = DetailsText();
    EXPECT_NE(page.find("scanner-two"), std::string::npos) << page;
    EXPECT_EQ(page.find("scanner-one"), std::string::npos) << page;

    SelectRows(rogueAPs(), 4, {"net-one", "net-two"});
    Command(IDM_ZW_SEL_RAPD);
    EXPECT_EQ(DetailsText(), "");

    // the folder's refill blanks the page
    SelectRows(rogueAPs(), 4, {"net-one"});
    Command(IDM_ZW_SEL_RAPD);
    EXPECT_NE(DetailsText(), "");
    window->RefreshGroup();
    EXPECT_EQ(DetailsText(), "");
    // the pane stays the source of the rogue-AP folders
    EXPECT_EQ(GetHWndSelected(), rogueAPs()->GetHwnd());
}

}  // namespace
