// The rogue-detection panes in real list views: row texts and images per folder, sorting, rows
// dropped on another folder, whole lists of the collector folders, members that go before their
// views, the details pages and the info texts of the detection roots.
#include <gtest/gtest.h>

#include <string>

#include "rogue_testutil.h"
#include "source/trace_capture.h"

namespace {

using namespace roguetest;
using wlantest::Cell;
using wlantest::Image;
using wlantest::RowOf;

// A visible window with the folder tree (root, "New APs", "Own APs", "Known APs", "Rogue APs",
// "New Clients", "Known Clients") and both list views.
class Panes : public ::testing::Test {
protected:
    // Builds the window from the outside in: control classes, host, tree, list views, folders, and
    // last the two lists, whose new entries are filed through the answers installed just before.
    void SetUp() override
    {
        ASSERT_NE(snmptest::InitOnFreePort(), 0);
        // The tree and list view window classes must be registered before the controls are
        // created.
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        rig.reset(new RogueHost());
        HWND host = rig->host->Hwnd();
        SetWindowLongPtrA(host, GWL_STYLE, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
        // SWP_FRAMECHANGED makes Windows apply the style set in the line above, which it may
        // otherwise keep cached.
        SetWindowPos(host, nullptr, 0, 0, 900, 600, SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
        HINSTANCE module = GetModuleHandleA(nullptr);
        tree = new CTreeviewGroups(host, module, 100);
        MoveWindow(tree->GetHwnd(), 0, 0, 200, 600, TRUE);
        apList = new CListviewRAPD(host, module, 101);
        MoveWindow(apList->GetHwnd(), 200, 0, 700, 300, TRUE);
        clientList = new CListviewRCD(host, module, 102);
        MoveWindow(clientList->GetHwnd(), 200, 300, 700, 300, TRUE);
        rig->apView = apList;
        rig->clientView = clientList;
        root = new CGroupZw();
        // The root has to be in the tree before the other folders, which are appended below its
        // item.
        tree->InsertGroupRoot(root);
        HTREEITEM r = tree->GetRootItem();
        // the tree owns its folders; the host's own folders stay outside it
        newAPs = Folder(new CGroupRAPD(RD_CLASS_NEW, true), "New APs", r);
        ownAPs = Folder(new CGroupRAPD(RD_CLASS_OWN, true), "Own APs", r);
        knownAPs = Folder(new CGroupRAPD(RD_CLASS_KNOWN, true), "Known APs", r);
        rogueAPs = Folder(new CGroupRAPD(RD_CLASS_ROGUE, true), "Rogue APs", r);
        newClients = Folder(new CGroupRCD(RD_CLASS_NEW, true), "New Clients", r);
        // A plain access point folder, needed as a target and a source that rogue rows must not
        // accept.
        apFolder = Folder(new CGroupZw(), "Site", r);
        // New scanned APs are filed into the folder of the tree instead of the host's own one. The
        // request arrives as a pointer in the LPARAM, and the new member goes back as the result,
        // so both casts have to match what the sender uses.
        rig->host->answers[IDM_WLAN_RAPD_NEW] = [this](LPARAM l) {
            auto* request = reinterpret_cast<CRogueNewMember*>(l);
            return reinterpret_cast<LRESULT>(
                newAPs->AddGroupMemberRAPD(rig->host->Hwnd(), static_cast<CScannedAPView*>(request->view), apList));
        };
        rig->host->answers[IDM_WLAN_RCD_NEW] = [this](LPARAM l) {
            auto* request = reinterpret_cast<CRogueNewMember*>(l);
            return reinterpret_cast<LRESULT>(newClients->AddGroupMemberRCD(
                rig->host->Hwnd(), static_cast<CSeenClientView*>(request->view), clientList));
        };
        aps.reset(new CListScannedAPs(host, nullptr));
        clients.reset(new CListSeenClients(host, nullptr));
    }
    void TearDown() override
    {
        // The lists go while the folders and panes their views refer to still exist. Then the tree
        // takes its folders along, and the host window, parent of all controls, is released after
        // them.
        aps.reset();
        clients.reset();
        delete tree;  // its folders and their members
        delete apList;
        delete clientList;
        rig.reset();
        xSnmpExit();
    }
    // Returns the group in its own type, so that creating, appending and storing a folder fit in
    // one line. The tree owns the group from here on.
    template <class Group>
    Group* Folder(Group* group, const char* name, HTREEITEM parent)
    {
        tree->AppendGroup(group, name, parent);
        return group;
    }
    HTREEITEM ItemOf(CGroupCommon* group) { return tree->FindGroupTreeItem(group); }
    // Feeds one scanned row into the list and returns its view; a BSSID already known gives the
    // existing view. The BSSID is passed as six raw bytes, not as text. Signal and noise are fixed
    // at 40 and -92, as no test using this helper depends on them.
    CScannedAPView* Scan(const char* bssid6, const char* ssid, int encryption, int band, uint32_t channel,
                         const char* ident, int mode = 0)
    {
        ScanRow r(bssid6, 0, ssid, encryption, band, channel, mode, 40, -92, ident, 0, &scanner);
        return aps->SetScannedAPData(nullptr, &r.row);
    }
    void Select(int row)
    {
        // The mask names only the selected state of this one row, so repeated calls add up to a
        // multiple selection.
        ListView_SetItemState(apList->GetHwnd(), row, LVIS_SELECTED, LVIS_SELECTED);
    }

    std::unique_ptr<RogueHost> rig;
    CTreeviewGroups* tree = nullptr;
    CListviewRAPD* apList = nullptr;
    CListviewRCD* clientList = nullptr;
    CGroupZw* root = nullptr;
    CGroupRAPD* newAPs = nullptr;
    CGroupRAPD* ownAPs = nullptr;
    CGroupRAPD* knownAPs = nullptr;
    CGroupRAPD* rogueAPs = nullptr;
    CGroupRCD* newClients = nullptr;
    CGroupZw* apFolder = nullptr;
    std::unique_ptr<CListScannedAPs> aps;
    std::unique_ptr<CListSeenClients> clients;
    // Every row built by Scan points to this address, which is why it is a member and not a
    // temporary.
    VarValue scanner = Ip(192, 0, 2, 7);
};

// Compares a row with every value and one with none, then walks through the classifications to
// check the image of both, and does the same for a client.
TEST_F(Panes, RowsShowTheValuesAndTheFolderImage)
{
    CScannedAPView* full = Scan("\x02\x11\x22\x33\x44\x01", "lab", 3, 2, 36, "ap-a", 1);
    // Everything optional is missing: no name, no identification, -1 for encryption, band and
    // mode, and channel 0.
    CScannedAPView* bare = Scan("\x02\x11\x22\x33\x44\x02", nullptr, -1, -1, 0, nullptr, -1);
    ASSERT_NE(full, nullptr);
    newAPs->BecomeVisible(true);
    HWND list = apList->GetHwnd();
    ASSERT_EQ(ListView_GetItemCount(list), 2);
    // Rows are looked up by their view, so the test does not depend on the order of insertion.
    int row = RowOf(list, full);
    EXPECT_EQ(Cell(list, row, 1), full->GetVeryLastSeen().Text());
    EXPECT_EQ(Cell(list, row, 2), "ap-a");
    // Six bytes as two digits each and five colons make 17 characters; what may follow them in the
    // cell is not compared.
    EXPECT_EQ(Cell(list, row, 3).substr(0, 17), "02:11:22:33:44:01");
    EXPECT_EQ(Cell(list, row, 4), "lab");
    EXPECT_EQ(Cell(list, row, 5), "5 GHz");
    EXPECT_EQ(Cell(list, row, 6), "36");
    EXPECT_EQ(Cell(list, row, 7), "AES");
    EXPECT_EQ(Cell(list, row, 8), "Yes");
    EXPECT_EQ(Cell(list, row, 9), full->GetVeryFirstSeen().Text());
    row = RowOf(list, bare);
    // Missing values do not look alike: "--" for identification and channel, "-" for band and
    // mode, and an empty cell for network name and encryption.
    EXPECT_EQ(Cell(list, row, 2), "--");
    EXPECT_EQ(Cell(list, row, 4), "");
    EXPECT_EQ(Cell(list, row, 5), "-");
    EXPECT_EQ(Cell(list, row, 6), "--");
    EXPECT_EQ(Cell(list, row, 7), "");
    EXPECT_EQ(Cell(list, row, 8), "-");
    EXPECT_EQ(Image(list, row), 1);  // unencrypted

    // the image follows the folder's classification; an unencrypted AP is red in every folder
    const struct {
        // The last case, 7, is no valid classification: it gets the same image as a known AP and
        // is the one that must leave a trace.
        int32_t classification;
        int encrypted;
        int open;
    } cases[] = {{RD_CLASS_ROGUE, 1, 1}, {RD_CLASS_NEW, 13, 1}, {RD_CLASS_UNKNOWN, 2, 1},
                 {RD_CLASS_KNOWN, 2, 1},  {RD_CLASS_OWN, 14, 1}, {7, 2, 1}};
    for (const auto& c : cases) {
        // Changing the folder does not touch rows by itself in this test; the two updates below
        // bring in the new image. The trace is created anew in each round, so a message cannot
        // leak into the next case.
        newAPs->SetClassification(c.classification);
        TraceCapture trace;
        apList->UpdateScannedAP(full);
        apList->UpdateScannedAP(bare);
        EXPECT_EQ(Image(list, RowOf(list, full)), c.encrypted) << c.classification;
        EXPECT_EQ(Image(list, RowOf(list, bare)), c.open) << c.classification;
        // Checks both directions at once: the message must appear for a value above 4 and must be
        // absent for the others.
        EXPECT_EQ(trace.Text().find("Unknown group classification!") != std::string::npos, c.classification > 4);
    }

    // a seen client
    SeenRow s("\x02\xde\xad\x00\x00\x01", 0, 33, 0, "corp");
    CSeenClientView* client = clients->SetSeenClientData(nullptr, &s.row);
    ASSERT_NE(client, nullptr);
    newClients->BecomeVisible(true);
    HWND cl = clientList->GetHwnd();
    ASSERT_EQ(ListView_GetItemCount(cl), 1);
    EXPECT_EQ(Cell(cl, 0, 1), client->GetVeryLastSeen().Text());
    EXPECT_EQ(Cell(cl, 0, 2).substr(0, 17), "02:de:ad:00:00:01");
    EXPECT_EQ(Cell(cl, 0, 3), "corp");
    EXPECT_EQ(Cell(cl, 0, 4), client->GetVeryFirstSeen().Text());
    // Indexed by classification. The value 5 lies past the valid ones and falls back to image 3,
    // which 2 and 3 use as well.
    const int clientImages[] = {4, 15, 3, 3, 16, 3};
    for (int32_t c = 0; c <= 5; ++c) {
        newClients->SetClassification(c);
        clientList->UpdateSeenClient(client);
        EXPECT_EQ(Image(cl, 0), clientImages[c]) << c;
    }
}

// Three rows differ in every tested column, so each order is unambiguous and descending must be
// the exact reverse of ascending.
TEST_F(Panes, SortingByColumn)
{
    CScannedAPView* two = Scan("\x02\x11\x22\x33\x44\x01", "beta", 3, 2, 36, "b");
    CScannedAPView* ten = Scan("\x02\x11\x22\x33\x44\x02", "alpha", 1, 10, 6, "a");
    Scan("\x02\x11\x22\x33\x44\x03", "Gamma", 0, 1, 11, nullptr);  // the third row, "1"
    // Shows the whole list without a folder, which is enough for sorting.
    aps->BecomeVisible(apList);
    HWND list = apList->GetHwnd();
    // Spells the row order as one letter per row, taken from the view pointer each row stores, so
    // that an order can be compared as a short string.
    auto order = [&] {
        std::string text;
        for (int row = 0; row < ListView_GetItemCount(list); ++row) {
            LVITEMA item{};
            // Only the stored pointer is asked for; without this flag lParam would stay 0 and each
            // row would read as "1".
            item.mask = LVIF_PARAM;
            item.iItem = row;
            ListView_GetItem(list, &item);
            text += item.lParam == reinterpret_cast<LPARAM>(two) ? "2" : item.lParam == reinterpret_cast<LPARAM>(ten) ? "T" : "1";
        }
        return text;
    };
    // For the channel column the values are 36, 6 and 11, giving 6, 11, 36 and so "T12". For the
    // name, a case-sensitive comparison would put "Gamma" before "alpha" and yield "1T2" instead
    // of "T21".
    const struct {
        int column;
        const char* ascending;
    } cases[] = {
        {5, "1T2"},  // the band as text: "10" before "2"
        {6, "T12"},  // channel
        {7, "1T2"},  // encryption
        {4, "T21"},  // network name, case-insensitive
        {2, "1T2"},  // identification, none first
        {3, "2T1"},  // BSSID
    };
    for (const auto& c : cases) {
        apList->SortItems(CListviewRAPD::gCbCompare, c.column, false);
        std::string up = order();
        EXPECT_EQ(up, c.ascending) << c.column;
        apList->SortItems(CListviewRAPD::gCbCompare, c.column, true);  // toggled: descending
        std::string down = order();
        // No sort is stable in a way that matters here, as there are no ties: for the channel
        // "T12" must become "21T".
        EXPECT_EQ(std::string(up.rbegin(), up.rend()), down) << c.column;
        // A second toggle brings the direction back to ascending, so the next column starts from
        // the same state.
        apList->SortItems(CListviewRAPD::gCbCompare, c.column, true);
    }
}

// Moves two of three rows to another folder and then tries targets and sources that must be
// refused.
TEST_F(Panes, RowsDroppedOnAnotherFolderMoveTheirMembers)
{
    CScannedAPView* a = Scan("\x02\x11\x22\x33\x44\x01", "a", 3, 1, 6, "a");
    CScannedAPView* b = Scan("\x02\x11\x22\x33\x44\x02", "b", 3, 1, 6, "b");
    CScannedAPView* c = Scan("\x02\x11\x22\x33\x44\x03", "c", 3, 1, 6, "c");
    ASSERT_EQ(newAPs->GetMembers()->GetCount(), 3u);
    // MoveSelectedItems is told only the target; the source folder is the one selected in the
    // tree. The selection therefore has to match the folder whose rows are shown.
    TreeView_SelectItem(tree->GetHwnd(), ItemOf(newAPs));
    newAPs->BecomeVisible(true);
    HWND list = apList->GetHwnd();
    ASSERT_EQ(ListView_GetItemCount(list), 3);
    // CanDrop gets source and target explicitly. Of the three targets only another AP
    // classification folder is accepted; an access point folder and a client folder are not.
    EXPECT_TRUE(apList->CanDrop(tree->GetHwnd(), ItemOf(newAPs), ItemOf(knownAPs)));
    EXPECT_FALSE(apList->CanDrop(tree->GetHwnd(), ItemOf(newAPs), ItemOf(apFolder)));
    EXPECT_FALSE(apList->CanDrop(tree->GetHwnd(), ItemOf(newAPs), ItemOf(newClients)));

    Select(RowOf(list, a));
    Select(RowOf(list, c));
    // The target is not on display, so the moved rows disappear from the pane: 3 - 2 = 1 row is
    // left, and the one for b moves up to index 0.
    apList->MoveSelectedItems(tree->GetHwnd(), ItemOf(knownAPs));
    EXPECT_EQ(ListView_GetItemCount(list), 1);
    EXPECT_EQ(RowOf(list, b), 0);
    EXPECT_EQ(a->GetMember()->GetGroup(), knownAPs);
    EXPECT_EQ(c->GetMember()->GetGroup(), knownAPs);
    EXPECT_EQ(newAPs->GetMembers()->GetCount(), 1u);
    EXPECT_EQ(knownAPs->GetMembers()->GetCount(), 2u);
    // The count kept by the tree item has to follow the members, not just the folder's own list.
    EXPECT_EQ(knownAPs->GetTreeItem()->GetCount(), 2);

    // selecting "Known APs" shows them
    newAPs->BecomeInvisible();
    knownAPs->BecomeVisible(true);
    EXPECT_EQ(ListView_GetItemCount(list), 2);
    EXPECT_GE(RowOf(list, a), 0);
    // The moved view takes the image of its new folder, 2 for a known AP.
    EXPECT_EQ(Image(list, RowOf(list, a)), 2);

    // rows of an AP folder are no rogue rows; a drop on a client folder moves nothing
    TreeView_SelectItem(tree->GetHwnd(), ItemOf(knownAPs));
    Select(0);
    // MoveSelectedItems is called without asking CanDrop first, so it has to reject a wrong target
    // by itself.
    apList->MoveSelectedItems(tree->GetHwnd(), ItemOf(newClients));
    EXPECT_EQ(knownAPs->GetMembers()->GetCount(), 2u);
    // Selecting the access point folder makes it the source, although the pane still shows the
    // rows of "Known APs". The wrong source is reported in the trace and the members stay.
    TreeView_SelectItem(tree->GetHwnd(), ItemOf(apFolder));
    TraceCapture trace;
    apList->MoveSelectedItems(tree->GetHwnd(), ItemOf(rogueAPs));
    EXPECT_NE(trace.Text().find("Wrong group type!"), std::string::npos);
    EXPECT_EQ(knownAPs->GetMembers()->GetCount(), 2u);
}

// Shows the same views through a folder and through the folder for the whole list, and follows the
// pointer each view keeps to the pane it is shown in.
TEST_F(Panes, WholeListsAndUnselectedRows)
{
    CScannedAPView* a = Scan("\x02\x11\x22\x33\x44\x01", "a", 3, 1, 6, "a");
    CScannedAPView* b = Scan("\x02\x11\x22\x33\x44\x02", "b", 3, 1, 6, "b");
    HWND list = apList->GetHwnd();
    // the "All APs" folder shows the whole list
    CGroupRAPDCollector all(RD_CLASS_KNOWN);
    // Pane and list must both be set before the folder is made visible, since it has no rows of
    // its own to show.
    all.listView = apList;
    all.scannedAPs = aps.get();
    newAPs->BecomeVisible(true);
    all.BecomeVisible(true);  // the rows shown already are not inserted twice
    EXPECT_EQ(ListView_GetItemCount(list), 2);
    // Hiding the smaller folder removes the rows of its members, even those the collector folder
    // shows too. Here that is all of them, so the collector is hidden and shown again to get them
    // back.
    newAPs->BecomeInvisible();
    EXPECT_EQ(ListView_GetItemCount(list), 0);
    all.BecomeInvisible();
    all.BecomeVisible(true);
    EXPECT_EQ(ListView_GetItemCount(list), 2);
    EXPECT_EQ(aps->GetCollector(), &all);
    // a new BSSID appears at once in the bound pane
    CScannedAPView* c = Scan("\x02\x11\x22\x33\x44\x03", "c", 3, 1, 6, "c");
    EXPECT_EQ(ListView_GetItemCount(list), 3);
    Select(RowOf(list, b));
    // Drops a and c and clears their pane pointer, so that later updates no longer take them for
    // shown; the selected b keeps both row and pointer.
    apList->RemoveUnselectedItems();
    EXPECT_EQ(ListView_GetItemCount(list), 1);
    EXPECT_EQ(a->GetListView(), nullptr);
    EXPECT_EQ(c->GetListView(), nullptr);
    EXPECT_EQ(b->GetListView(), apList);
    all.BecomeInvisible();
    EXPECT_EQ(ListView_GetItemCount(list), 0);
    EXPECT_EQ(b->GetListView(), nullptr);
    // Hiding must unbind the list as well as its views, or the next new BSSID would still be
    // inserted into the pane.
    EXPECT_EQ(aps->GetListView(), nullptr);
    // The list outlives this test's local folder and must not keep a pointer to it.
    aps->SetCollector(nullptr);

    // clients: the collector sorts after each row when asked
    SeenRow s1("\x02\xde\xad\x00\x00\x02", 0, 33, 0, "corp");
    SeenRow s2("\x02\xde\xad\x00\x00\x01", 0, 33, 0, "corp");
    clients->SetSeenClientData(nullptr, &s1.row);
    clients->SetSeenClientData(nullptr, &s2.row);
    // Sets the sort column, the BSSID, while the pane is still empty; the request to sort in the
    // next call then applies it to each inserted row. The client ending in 02 was added first, so
    // finding 01 on top shows that sorting took place.
    clientList->SortItems(CListviewRCD::gCbCompare, 2, false);
    clients->BecomeVisible(clientList, true);
    HWND cl = clientList->GetHwnd();
    ASSERT_EQ(ListView_GetItemCount(cl), 2);
    EXPECT_EQ(Cell(cl, 0, 2).substr(0, 17), "02:de:ad:00:00:01");
    clients->BecomeInvisible();
    EXPECT_EQ(ListView_GetItemCount(cl), 0);
}

// The window deletes its folders before the lists; an entry removed after its "All" folder went
// must not count into that folder.
TEST_F(Panes, EntriesRemovedAfterTheirAllFolderDoNotCountIntoIt)
{
    // Each list gets one entry with a member, the state in which a removal has folder counts to
    // adjust.
    CScannedAPView* ap = Scan("\x02\x11\x22\x33\x44\x01", "a", 3, 1, 6, "a");
    SeenRow seen("\x02\xde\xad\x00\x00\x01", 0, 33, 0, "corp");
    CSeenClientView* client = clients->SetSeenClientData(nullptr, &seen.row);
    ASSERT_TRUE(ap && ap->GetMember() && client && client->GetMember());
    // Allocated on the heap because the folders have to die in the middle of the test, before the
    // lists.
    auto* allAPs = new CGroupRAPDCollector(RD_CLASS_KNOWN);
    allAPs->scannedAPs = aps.get();
    allAPs->listView = apList;
    // Becoming visible registers the folder as the collector of its list, which the assertions
    // below confirm.
    allAPs->BecomeVisible(true);
    auto* allClients = new CGroupRCDCollector(RD_CLASS_KNOWN);
    allClients->seenClients = clients.get();
    allClients->listView = clientList;
    allClients->BecomeVisible(true);
    ASSERT_EQ(aps->GetCollector(), allAPs);
    ASSERT_EQ(clients->GetCollector(), allClients);
    delete allAPs;
    delete allClients;
    // Deleting the folder must clear the list's pointer to it; otherwise the removals below would
    // work on freed memory.
    ASSERT_EQ(aps->GetCollector(), nullptr);
    ASSERT_EQ(clients->GetCollector(), nullptr);

    TraceCapture trace;
    // The member goes before its view, and the view must still be removable without either of its
    // folders.
    newAPs->DeleteGroupMember(ap->GetMember());
    EXPECT_TRUE(aps->RemoveScannedAPView(ap));
    newClients->DeleteGroupMember(client->GetMember());
    EXPECT_TRUE(clients->RemoveSeenClientView(client));
    EXPECT_EQ(aps->GetCount(), 0u);
    EXPECT_EQ(clients->GetCount(), 0u);
    EXPECT_NE(trace.Text().find("Missing group"), std::string::npos);
}

// Uses a real table reader instead of a direct call, as the refresh of a row happens when a walk
// over the table ends.
TEST_F(Panes, AShownRowIsRefreshedAtTheEndOfItsTable)
{
    CScannedAPsCreator reader(rig->host->Hwnd(), nullptr, nullptr, aps.get());
    ScanRow r("\x02\x11\x22\x33\x44\x01", 0, "lab", 3, 1, 6, 0, 40, -92, "ap-a", 0);
    Walk(reader, {&r});
    CScannedAPView* view = aps->FindView("021122334401");
    ASSERT_NE(view, nullptr);
    // Delivers posted messages, without which a refresh request would go uncounted and the zero
    // below would prove nothing.
    rig->Pump();
    EXPECT_EQ(rig->Count(IDM_WLAN_CLIENT_REFRESH), 0u);  // not shown yet
    newAPs->BecomeVisible(true);
    HWND list = apList->GetHwnd();
    ASSERT_EQ(ListView_GetItemCount(list), 1);
    EXPECT_EQ(Cell(list, 0, 2), "ap-a");
    // One minute in units of 100 ns, so that the second sighting is later than the first.
    g_now += 60 * 10000000ull;
    // a new identification and channel, no security-relevant change: the row stays
    ScanRow renamed("\x02\x11\x22\x33\x44\x01", 0, "lab", 3, 1, 11, 0, 40, -92, "ap-b", 0);
    // The pane is not updated by hand afterwards: the new cells checked below must come from the
    // walk alone.
    Walk(reader, {&renamed});
    ASSERT_EQ(ListView_GetItemCount(list), 1);
    EXPECT_EQ(Cell(list, 0, 2), "ap-b");
    EXPECT_EQ(Cell(list, 0, 6), "11");
    EXPECT_EQ(Cell(list, 0, 1), view->GetVeryLastSeen().Text());
    rig->Pump();
    // The count covers the entire test, so exactly one shows that the walk before the row was
    // visible posted none.
    EXPECT_EQ(rig->Count(IDM_WLAN_CLIENT_REFRESH), 1u);  // posted to the pane's parent
}

// Views belong to the list and not to their member, so they have to survive its deletion and still
// be shown, updated, sorted and removed.
TEST_F(Panes, DeletedMembersLeaveTheirViewsUsable)
{
    CScannedAPView* a = Scan("\x02\x11\x22\x33\x44\x01", "a", 3, 1, 6, "a");
    ASSERT_NE(a->GetMember(), nullptr);
    newAPs->BecomeVisible(true);
    HWND list = apList->GetHwnd();
    ASSERT_EQ(ListView_GetItemCount(list), 1);
    // deleting the user's folder deletes the member: its row goes, the view has no member
    newAPs->DeleteGroupMember(a->GetMember());
    EXPECT_EQ(a->GetMember(), nullptr);
    EXPECT_EQ(ListView_GetItemCount(list), 0);
    // With its member gone the view is in no folder, so only the whole list can still show it.
    aps->BecomeVisible(apList);
    ASSERT_EQ(ListView_GetItemCount(list), 1);
    EXPECT_EQ(Image(list, 0), 2);  // classification 3 without member
    apList->SortItems(CListviewRAPD::gCbCompare, 0, false);
    // the next sighting and the removal cope without member
    g_now += 60 * 10000000ull;
    // The same BSSID must be merged into the existing view, not create a second one because the
    // member is missing.
    EXPECT_EQ(Scan("\x02\x11\x22\x33\x44\x01", "a", 3, 1, 6, "a2"), a);
    EXPECT_TRUE(apList->UpdateScannedAP(a));
    EXPECT_EQ(Cell(list, 0, 2), "a2");
    rig->Option("RemoveOldEntriesRAPDDeadline", "1");
    // Called after the option is set, so that the new deadline is in force when old entries are
    // removed.
    aps->InitRemoveOldScannedAPs();
    // Three days: 3 * 86400 = 259,200 seconds, times 10,000,000 units each. That is well past the
    // last sighting, and the view must go together with its row.
    g_now += 3 * 86400 * 10000000ull;
    EXPECT_TRUE(aps->RemoveOldScannedAPs());
    EXPECT_EQ(aps->GetCount(), 0u);
    EXPECT_EQ(ListView_GetItemCount(list), 0);
}

// A details page as written into memory, from its first element on, without line ends.
std::string Page(const CScannedAPView* ap, const CSeenClientView* client)
{
    // Takes either an AP or a client; the AP wins if both are given, and at least one must not be
    // null.
    CHTMLWriter writer("");
    if (ap)
        ap->WriteDetailsHTML(&writer, nullptr);
    else
        client->WriteDetailsHTML(&writer, nullptr);
    std::string text = writer.GetBuffer(), out;
    // Cuts off whatever precedes the page. The tag has to be present, since substr throws when
    // find returns npos.
    text = text.substr(text.find("<html>"));
    // Line ends and tabs are dropped, so the expected pages can be written as one plain string.
    for (char c : text) {
        if (c != '\r' && c != '\n' && c != '\t')
            out += c;
    }
    return out;
}

// Start of an AP page up to the opened table; a client page differs in one style rule, which its
// test replaces.
const char kHead[] =
    "<html><head><style type=\"text/css\">table{width: 100%}thead{background-color: #ECE9D8;}"
    "th{font-family: tahoma,sans-serif;font-size: x-small;}td{font-family: tahoma,sans-serif;font-size: 70%;}"
    "</style></head><body><table>";
const char kAPHeader[] =
    "<thead><tr><td align=\"left\">Seen by AP</td><td align=\"left\">Last Seen</td><td align=\"left\">Interface</td>"
    "<td align=\"left\">Signal</td><td align=\"left\">Noise Level</td></tr></thead>";

// Builds one table row of the expected page. The texts go in as they are, so special characters
// must be passed already escaped.
std::string Cells(const std::vector<std::string>& cells)
{
    std::string text = "<tr>";
    for (const std::string& c : cells)
        text += "<td align=\"left\">" + c + "</td>";
    return text + "</tr>";
}

// Compares entire pages, from a view without records to one with two, then a client.
TEST_F(Panes, DetailsPages)
{
    // Without records the page has an empty table and not even a header row.
    CScannedAPView view("021122334401");
    EXPECT_EQ(Page(&view, nullptr), std::string(kHead) + "</table></body></html>");

    // One time serves for every sighting here, which is why the text taken from the first record
    // is also expected for the later ones.
    FILETIME t = xWlanFt(g_now);
    ScanRow first("\x02\x11\x22\x33\x44\x01", 1, "lab", 3, 1, 6, 0, 40, -92, "ap-a", 0);
    // The interface is counted from 0 internally and shown from 1, so 1 appears as "2". The member
    // may be null, as the page needs just the name.
    view.MergeScan(CRogueRecognition(nullptr, "ap-one", 1), first.row.values, &t, &t);
    std::string seen = view.GetRecords().At(0)->GetLastSeen().Text();
    EXPECT_EQ(Page(&view, nullptr),
              std::string(kHead) + kAPHeader + Cells({"ap-one", seen, "2", "40 %", "-92 dBm"}) + "</table></body></html>");

    // A noise level of 0 counts as not measured: this row ends after the signal and has four cells
    // instead of five.
    ScanRow quiet("\x02\x11\x22\x33\x44\x01", 0, "lab", 3, 1, 6, 0, 75, 0, "ap-a", 0);
    // The ampersand in the name must be escaped in the page, while the record of the first access
    // point stays unchanged in front.
    view.MergeScan(CRogueRecognition(nullptr, "a&b", 0), quiet.row.values, &t, &t);
    EXPECT_EQ(Page(&view, nullptr), std::string(kHead) + kAPHeader + Cells({"ap-one", seen, "2", "40 %", "-92 dBm"}) +
                                        Cells({"a&amp;b", seen, "1", "75 %"}) + "</table></body></html>");

    CSeenClientView client("02dead000001");
    SeenRow s("\x02\xde\xad\x00\x00\x01", 0, 33, 0, "corp");
    client.MergeScan(CRogueRecognition(nullptr, "192.0.2.7", 0), s.row.values, &t, &t);
    std::string clientHead = kHead;
    const std::string apRule = "table{width: 100%}";
    // The client page writes this rule with an extra semicolon. Since pages are compared character
    // by character, the expected text must contain it too.
    clientHead.replace(clientHead.find(apRule), apRule.size(), "table{;width: 100%}");
    // Clients have no noise level, so header and row end with the signal.
    EXPECT_EQ(Page(nullptr, &client),
              clientHead +
                  "<thead><tr><td align=\"left\">Seen by AP</td><td align=\"left\">Last Seen</td>"
                  "<td align=\"left\">Interface</td><td align=\"left\">Signal</td></tr></thead>" +
                  Cells({"192.0.2.7", seen, "1", "33 %"}) + "</table></body></html>");
}

TEST_F(Panes, TheInfoTextsExplainTheDetectionFolders)
{
    // Loading this library registers the rich edit window class, which must exist before the
    // control is created.
    LoadLibraryA("riched20.dll");
    CEdittextRDInfo control(rig->host->Hwnd(), GetModuleHandleA(nullptr), 200);
    ASSERT_TRUE(control.GetHwnd());
    CRAPDInfo apInfo(nullptr);
    CRCDInfo clientInfo(nullptr);
    apInfo.Show(&control);
    char text[2048] = "";
    GetWindowTextA(control.GetHwnd(), text, sizeof text);
    EXPECT_NE(std::string(text).find("New APs"), std::string::npos) << text;
    // The text is stored as RTF. Finding "rtf1" in the window would mean that the control
    // displayed the markup instead of interpreting it.
    EXPECT_EQ(std::string(text).find("rtf1"), std::string::npos) << text;
    // The control is handed from one info to the other, so the first is detached before the second
    // shows its text.
    apInfo.Detach();
    clientInfo.Show(&control);
    GetWindowTextA(control.GetHwnd(), text, sizeof text);
    EXPECT_NE(std::string(text).find("New Clients"), std::string::npos) << text;
}

}  // namespace
