// Tree search over a real tree of about twenty items in three levels: loose and
// exact matches, stepping at the ends, branches opened and closed again.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "controls_testutil.h"
#include "util/CTreeSearch.h"

namespace {

// Fills a real tree control with twenty items, runs CTreeSearch on it and reads the outcome back
// from the control: selected text, caret and expanded state. Find counts the matches and selects
// the first; FindNext and FindPrev move among them, opening the branches a match needs and closing
// those opened for the match before. The tree is built anew for each test, because searching
// changes both selection and branches. Items are found again by their text through a map, so no
// two may have the same text.
class TreeSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_ = ctltest::CreateHost(10, 10, 300, 600);
        tree_ = CreateWindowExA(WS_EX_CLIENTEDGE, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS |
                                TVS_HASLINES | TVS_SHOWSELALWAYS, 0, 0, 300, 600, host_, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
        // three levels, all branches closed
        Add("Devices", nullptr);
        Add("Lab", "Devices");
        Add("Local Area Network", "Lab");
        Add("Switch 1", "Lab");
        Add("Switch 2", "Lab");
        Add("Office", "Devices");
        Add("LAN-1", "Office");
        Add("Printer", "Office");
        Add("Router", "Office");
        Add("Store", "Devices");
        Add("Access point", "Store");
        Add("Camera", "Store");
        Add("Archive", nullptr);
        Add("Old router", "Archive");
        Add("Old switch", "Archive");
        Add("Backup lan", "Archive");
        Add("Spare", nullptr);
        Add("Spare router", "Spare");
        Add("Spare access point", "Spare");
        Add("Cable tester", "Spare");
    }
    void TearDown() override { ctltest::ReleaseHost(host_); }

    HTREEITEM Add(const char* text, const char* parent)
    {
        TVINSERTSTRUCTA ins = {};
        // A parent has to be added before its children. The map returns a null handle for a text
        // it does not know, and the control would then put the item at the top level.
        ins.hParent = parent ? items_[parent] : TVI_ROOT;
        // Appending keeps the order of the calls, and the tests depend on it: "first" and "next"
        // match mean this order from top to bottom.
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT;
        // The structure wants a writable pointer, but an insertion only reads the text.
        ins.item.pszText = const_cast<char*>(text);
        HTREEITEM h = reinterpret_cast<HTREEITEM>(SendMessageA(tree_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
        items_[text] = h;
        return h;
    }
    // The result is masked, so other state bits the control may return do not count as expanded.
    bool Expanded(const char* text)
    {
        return (SendMessageA(tree_, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(items_[text]), TVIS_EXPANDED) &
                TVIS_EXPANDED) != 0;
    }
    void Expand(const char* text)
    {
        SendMessageA(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(items_[text]));
    }
    std::string Selected() { return ctltest::ItemText(tree_, Caret()); }
    HTREEITEM Caret()
    {
        return reinterpret_cast<HTREEITEM>(SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_CARET, 0));
    }

    HWND host_ = nullptr;
    HWND tree_ = nullptr;
    std::map<std::string, HTREEITEM> items_;
};

TEST_F(TreeSearchTest, LooseAndExactMatchCounts)
{
    CTreeSearch search(tree_, 1033);
    // In the flags, 1 makes case matter and 2 allows gaps between the letters. "lan" with 2 finds
    // "Local Area Network" through L, a and n in that order; with 0 the letters must stand
    // together, which leaves "LAN-1" and "Backup lan".
    struct Case {
        const char* text;
        int flags;
        int count;
        const char* first;
    } cases[] = {
        {"lan", 2, 3, "Local Area Network"},    // Local Area Network, LAN-1, Backup lan
        {"lan", 0, 2, "LAN-1"},                 // one piece, any case
        {"lan", 1, 1, "Backup lan"},            // case matters
        {"LAN", 3, 2, "Local Area Network"},   // loose, case matters: L, A, N
        {"router", 0, 3, "Router"},
        {"acpt", 2, 2, "Access point"},
        {"switch", 0, 3, "Switch 1"},
        {"zzz", 2, 0, ""},
    };
    for (const Case& c : cases) {
        // One search object serves all the cases, so each Find has to drop the matches of the one
        // before.
        EXPECT_EQ(c.count, search.Find(c.text, c.flags)) << c.text << " " << c.flags;
        // Positions count from 1, and 0 means that there is no current match.
        EXPECT_EQ(c.count ? 1 : 0, search.GetPosition()) << c.text;
        if (c.count) {
            EXPECT_EQ(c.first, Selected()) << c.text << " " << c.flags;
        }
    }
}

TEST_F(TreeSearchTest, StepsStopAtBothEnds)
{
    CTreeSearch search(tree_, 1031);
    ASSERT_EQ(3, search.Find("lan", 2));
    EXPECT_EQ(1, search.FindPrev());
    EXPECT_EQ("Local Area Network", Selected());
    EXPECT_EQ(2, search.FindNext());
    EXPECT_EQ("LAN-1", Selected());
    EXPECT_EQ(3, search.FindNext());
    EXPECT_EQ("Backup lan", Selected());
    // At the last match a further step repeats position 3 and keeps the selection; it neither
    // wraps to 1 nor returns 0. FindPrev does the same at position 1.
    EXPECT_EQ(3, search.FindNext());
    EXPECT_EQ("Backup lan", Selected());
    EXPECT_EQ(2, search.FindPrev());
    EXPECT_EQ(1, search.FindPrev());
    EXPECT_EQ(1, search.FindPrev());
    EXPECT_EQ("Local Area Network", Selected());

    // Stepping before any Find is allowed and answers 0.
    CTreeSearch empty(tree_, 1033);
    EXPECT_EQ(0, empty.FindNext());
    EXPECT_EQ(0, empty.FindPrev());
}

// The search may close only what it opened itself. "Devices" is open beforehand and must survive
// each step, while "Lab", "Office" and "Archive" open and close in turn.
TEST_F(TreeSearchTest, BranchesOpenForOneMatchAndCloseAgain)
{
    Expand("Devices");  // opened by the user before the search
    CTreeSearch search(tree_, 1033);
    ASSERT_EQ(3, search.Find("lan", 2));
    EXPECT_TRUE(Expanded("Lab"));
    EXPECT_FALSE(Expanded("Office"));
    EXPECT_EQ(2, search.FindNext());  // LAN-1 in Office
    // The match has left "Lab", and the search had opened that branch, so it is closed before
    // "Office" is shown.
    EXPECT_FALSE(Expanded("Lab"));
    EXPECT_TRUE(Expanded("Office"));
    EXPECT_TRUE(Expanded("Devices"));
    EXPECT_EQ(3, search.FindNext());  // Backup lan in Archive
    EXPECT_FALSE(Expanded("Office"));
    EXPECT_TRUE(Expanded("Archive"));
    EXPECT_TRUE(Expanded("Devices"));  // it was open before

    EXPECT_TRUE(search.RestoreTree(true));
    EXPECT_FALSE(Expanded("Archive"));
    EXPECT_TRUE(Expanded("Devices"));
    // The first call used up the remembered branches; false means that there was nothing left to
    // restore.
    EXPECT_FALSE(search.RestoreTree(true));
}

TEST_F(TreeSearchTest, SearchWithoutMatchRestoresAndSelectsNothing)
{
    CTreeSearch search(tree_, 1033);
    // The blank is part of the text: "Spare" ends before it and "Spare access point" goes on with
    // an a, so only "Spare router" matches.
    ASSERT_EQ(1, search.Find("spare r", 0));
    EXPECT_TRUE(Expanded("Spare"));
    HTREEITEM before = Caret();
    EXPECT_EQ(0, search.Find("nothing at all", 2));
    // A search that finds nothing still undoes the branches of the earlier one.
    EXPECT_FALSE(Expanded("Spare"));
    EXPECT_EQ(0, search.GetCount());
    EXPECT_EQ(0, search.GetPosition());
    // the selection is what the restore left, never a new match
    HTREEITEM after = Caret();
    // Closing a branch that contains the caret makes the control move the caret to the branch
    // item. Both outcomes are accepted, as long as no other item is selected.
    EXPECT_TRUE(after == before || after == items_["Spare"]);
    EXPECT_EQ(0, search.FindNext());

    // forgetting without restoring leaves the branches as they are
    ASSERT_EQ(1, search.Find("Camera", 0));
    EXPECT_TRUE(Expanded("Store"));
    // The result is true because there was something to forget; false as the argument only leaves
    // "Store" open.
    EXPECT_TRUE(search.RestoreTree(false));
    EXPECT_TRUE(Expanded("Store"));
}

}  // namespace
