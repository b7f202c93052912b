// Tree view class on a real tree under Xvfb: unique names, paths, labels with
// counts, renaming, the drop-target check and dragging a branch with the mouse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "controls_testutil.h"
#include "util/WndControls.h"

namespace {

using ctltest::ItemText;
using ctltest::TraceCapture;

// Exercises CTreeview on a live control and checks names, paths and labels through the object as
// well as through the text the control shows. This subclass replaces MoveBranch by a recorder, so
// a finished drag leaves a pair of dragged item and target while the tree stays as it was built.
// The fixture inserts a root item, and paths are counted from below it. Behind a tree item stands
// a CTreeviewItem with name, alias, count and user pointer, and several tests look at who owns it
// and when it is detached. Refused calls are recognised by their trace text.
class TestTree : public CTreeview {
public:
    using CTreeview::CTreeview;
    void MoveBranch(HTREEITEM hDragged, HTREEITEM hTarget) override { moves.push_back({hDragged, hTarget}); }
    std::vector<std::pair<HTREEITEM, HTREEITEM>> moves;
};

// The comparison receives the item objects, not tree handles. The minus sign turns the order
// round, so a passing sort cannot be mistaken for the order of insertion.
int CALLBACK ByNameDescending(const CTreeviewItem* a, const CTreeviewItem* b, LPARAM)
{
    return -lstrcmpiA(a->GetName(false), b->GetName(false));
}

// Host, tree object and root item are new for each test. The handle of the root is kept because
// many checks use it as parent or as the end of a walk.
class TreeviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TraceCapture::Get().Take();
        host_ = ctltest::CreateHost(10, 10, 400, 500);
        tree_ = new TestTree(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_EDITLABELS |
                                 TVS_SHOWSELALWAYS,
                             host_, GetModuleHandleA(nullptr), 100, nullptr);
        hTree_ = tree_->GetHwnd();
        // The window gets its size only here. The mouse tests need items that lie inside the
        // visible area, otherwise their centres would hit nothing.
        SetWindowPos(hTree_, nullptr, 0, 0, 380, 480, SWP_NOZORDER);
        root_ = tree_->InsertItemRoot(0, true, "Root", -1, -1, nullptr);
    }
    void TearDown() override
    {
        // The items are deleted while the tree object still exists, so their item objects can be
        // released before the tree itself goes.
        SendMessageA(hTree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
        delete tree_;
        ctltest::ReleaseHost(host_);
    }
    HTREEITEM Add(const char* name, HTREEITEM parent, HTREEITEM after = TVI_LAST)
    {
        return tree_->InsertItem(0, true, name, -1, -1, nullptr, parent, after);
    }
    // Only for items that still have their object: for a detached item GetItemName returns null,
    // from which no string can be built.
    std::string Name(HTREEITEM h) { return tree_->GetItemName(h, false); }
    // The path comes back in a buffer that belongs to the caller and is released with free(). A
    // null result becomes a visible marker, so it cannot pass for the empty path of the root.
    std::string Path(HTREEITEM h, bool alias = false)
    {
        char* p = tree_->GetItemPath(h, alias);
        std::string s = p ? p : "<null>";
        free(p);
        return s;
    }

    HWND host_ = nullptr;
    TestTree* tree_ = nullptr;
    HWND hTree_ = nullptr;
    HTREEITEM root_ = nullptr;
};

TEST_F(TreeviewTest, ObjectIsBoundToItsWindow)
{
    EXPECT_EQ(tree_, CControl::FromWindow(hTree_));
    ASSERT_NE(nullptr, root_);
    EXPECT_EQ("Root", ItemText(hTree_, root_));
}

TEST_F(TreeviewTest, InsertedNamesAreMadeUniqueAmongSiblings)
{
    // Names are compared without regard to case, but the spelling given is kept. "lab" meets
    // "Lab", finds 2 taken by "Lab 2" and becomes "lab 3"; "LAB" then gets 4. Empty names are left
    // alone, even when there are two of them.
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Lab", "Lab"}, {"Lab 2", "Lab 2"}, {"lab", "lab 3"}, {"LAB", "LAB 4"}, {"Office", "Office"},
        {"office", "office 2"}, {"", ""}, {"", ""},
    };
    for (const Case& c : cases) {
        HTREEITEM h = Add(c.name, root_);
        ASSERT_NE(nullptr, h) << c.name;
        EXPECT_EQ(c.expected, Name(h)) << c.name;
    }
    // a name under another parent does not collide
    HTREEITEM lab = tree_->FindItemByPath("Lab");
    ASSERT_NE(nullptr, lab);
    EXPECT_EQ("Lab", Name(Add("Lab", lab)));
    EXPECT_FALSE(tree_->IsChildNameUnique(root_, nullptr, "LAB 2"));
    // The second argument is an item to leave out of the comparison, so an item may keep its own
    // name. Without it the same text was refused just before.
    EXPECT_TRUE(tree_->IsChildNameUnique(root_, tree_->FindItemByPath("Lab 2"), "LAB 2"));
    EXPECT_TRUE(tree_->IsChildNameUnique(root_, nullptr, "Lab 5"));
}

TEST_F(TreeviewTest, TooLongNameAndSecondRootAreRefusedWithTrace)
{
    // The limit is 511 characters: 512 are refused with a null handle and a trace, 511 are
    // accepted.
    std::string longName(512, 'x');
    EXPECT_EQ(nullptr, Add(longName.c_str(), root_));
    EXPECT_NE(std::string::npos, TraceCapture::Get().Take().find("The name of the tree view item is too long!"));
    EXPECT_NE(nullptr, Add(std::string(511, 'y').c_str(), root_));

    // A second root is not an error for the caller: the existing root comes back and "Other" is
    // dropped.
    EXPECT_EQ(root_, tree_->InsertItemRoot(0, true, "Other", -1, -1, nullptr));
    EXPECT_NE(std::string::npos, TraceCapture::Get().Take().find("Root item of the tree view is already present!"));
}

TEST_F(TreeviewTest, ParentZeroMeansSelectedItemThenRoot)
{
    HTREEITEM a = Add("a", nullptr);
    EXPECT_EQ(root_, tree_->GetParentItem(a));
    // The same null parent now means something else: with "a" selected, the next item goes below
    // "a" and not below the root.
    SendMessageA(hTree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a));
    HTREEITEM b = Add("b", nullptr);
    EXPECT_EQ(a, tree_->GetParentItem(b));
}

TEST_F(TreeviewTest, EmptyTreeGetsTopLevelItemWithTrace)
{
    // This also deletes the fixture's root, so root_ must not be used in the rest of this test.
    SendMessageA(hTree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    TraceCapture::Get().Take();
    HTREEITEM h = Add("first", nullptr);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(h, tree_->GetRootItem());
    EXPECT_NE(std::string::npos,
              TraceCapture::Get().Take().find("There is no item in the treeview! The root item will be set."));
}

TEST_F(TreeviewTest, PathsSplitAtBackslashFirstThenSlash)
{
    // For each element a backslash is looked for first, and a slash counts only if the rest holds
    // no backslash. "a/b\c" thus gives "a/b" and "c", while "x\y/z" gives "x", and the rest "y/z"
    // splits at the slash. A separator at the start adds no empty element.
    struct Case {
        const char* path;
        std::vector<const char*> names;  // created chain below the root
    } cases[] = {
        {"a/b\\c", {"a/b", "c"}},
        {"x\\y/z", {"x", "y", "z"}},
        {"p/q/r", {"p", "q", "r"}},
        {"\\m\\n", {"m", "n"}},
        {"/s/t", {"s", "t"}},
    };
    for (const Case& c : cases) {
        HTREEITEM last = tree_->InsertPath(c.path, -1, -1);
        ASSERT_NE(nullptr, last) << c.path;
        // walk back up and compare the chain
        std::vector<std::string> chain;
        // Each name is put in front, because the walk goes from the last item up to the root and
        // the expected chain reads downwards.
        for (HTREEITEM h = last; h != root_; h = tree_->GetParentItem(h))
            chain.insert(chain.begin(), Name(h));
        std::vector<std::string> expected(c.names.begin(), c.names.end());
        EXPECT_EQ(expected, chain) << c.path;
        EXPECT_EQ(last, tree_->FindItemByPath(c.path)) << c.path;
    }
    // a second insertion finds what exists, also in another case
    HTREEITEM c1 = tree_->FindItemByPath("a/b\\c");
    EXPECT_EQ(c1, tree_->InsertPath("A/B\\C", -1, -1));
    EXPECT_EQ(c1, tree_->FindItemByPath("\\A/b\\c"));
    // An empty path stands for the root, both for inserting and for finding.
    EXPECT_EQ(root_, tree_->InsertPath("", -1, -1));
    EXPECT_EQ(root_, tree_->FindItemByPath(""));
    // Finding needs the whole path: "x" exists, but with the second element missing the result is
    // null.
    EXPECT_EQ(nullptr, tree_->FindItemByPath("x\\nothing"));
    // elements never match an item's alias or a longer name
    tree_->GetItemObject(tree_->FindItemByPath("x"))->SetAlias("ex");
    EXPECT_EQ(nullptr, tree_->FindItemByPath("ex\\y"));
    EXPECT_EQ(nullptr, tree_->FindItemByPath("x\\yy"));
}

TEST_F(TreeviewTest, ItemPathsJoinNamesOrAliasesBelowTheRoot)
{
    HTREEITEM x = tree_->InsertPath("y\\x", -1, -1);
    HTREEITEM y = tree_->GetParentItem(x);
    // Paths begin below the root, so its name appears in none of them and its own path is empty.
    EXPECT_EQ("", Path(root_));
    EXPECT_EQ("y", Path(y));
    EXPECT_EQ("y\\x", Path(x));
    tree_->GetItemObject(y)->SetAlias("Why");
    // An alias is used only where there is one; "x" has none and appears by its name.
    EXPECT_EQ("Why\\x", Path(x, true));
    EXPECT_EQ("y\\x", Path(x, false));
    // 0 means the selected item
    SendMessageA(hTree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(x));
    EXPECT_EQ("y\\x", Path(nullptr));

    // a path longer than the first buffer step
    HTREEITEM deep = root_;
    std::string expected;
    // Twelve names of 60 characters and eleven backslashes make a path of 731 characters, so the
    // buffer has to grow while the path is put together.
    for (int i = 0; i < 12; ++i) {
        std::string name(60, static_cast<char>('a' + i));
        deep = Add(name.c_str(), deep);
        expected += (i ? "\\" : "") + name;
    }
    EXPECT_EQ(expected, Path(deep));
}

TEST_F(TreeviewTest, SelectItemByPathStopsAtTheDeepestFound)
{
    HTREEITEM b = tree_->InsertPath("a\\b", -1, -1);
    HTREEITEM a = tree_->GetParentItem(b);
    // Unlike FindItemByPath, a missing element does not spoil the result: "a" is found, so "a" is
    // selected and returned. If even the first element is missing, the root takes that place.
    EXPECT_EQ(a, tree_->SelectItemByPath("a\\missing\\c"));
    EXPECT_EQ(a, reinterpret_cast<HTREEITEM>(SendMessageA(hTree_, TVM_GETNEXTITEM, TVGN_CARET, 0)));
    EXPECT_EQ(root_, tree_->SelectItemByPath("missing"));
    EXPECT_EQ(b, tree_->SelectItemByPath("A\\B"));
}

TEST_F(TreeviewTest, LabelCarriesCountUnlessZeroOrRenaming)
{
    HTREEITEM h = Add("Switches", root_);
    CTreeviewItem* obj = tree_->GetItemObject(h);
    ASSERT_NE(nullptr, obj);
    // The largest and smallest int test the room for the number: " (-2147483648)" adds 14
    // characters. The smallest value is written as a subtraction because 2147483648 does not fit
    // an int.
    struct Case {
        int count;
        const char* label;
    } cases[] = {
        {5, "Switches (5)"}, {0, "Switches"}, {-3, "Switches (-3)"}, {2147483647, "Switches (2147483647)"},
        {-2147483647 - 1, "Switches (-2147483648)"},
    };
    for (const Case& c : cases) {
        obj->SetCount(c.count);
        EXPECT_STREQ(c.label, obj->GetLabel());
        // The text in the control follows SetCount without a further call.
        EXPECT_EQ(c.label, ItemText(hTree_, h));
    }
    obj->SetCount(7);
    obj->SetAlias("Alias");  // the label never shows the alias
    EXPECT_STREQ("Switches (7)", obj->GetLabel());

    // Renaming hides the count first, so the edit field opens with "Switches". Otherwise " (7)"
    // would be edited along and could end up in the name.
    tree_->RenameItem(h);
    EXPECT_FALSE(obj->IsCountShown());
    EXPECT_STREQ("Switches", obj->GetLabel());
    HWND edit = reinterpret_cast<HWND>(SendMessageA(hTree_, TVM_GETEDITCONTROL, 0, 0));
    ASSERT_NE(nullptr, edit);
    char text[64] = "";
    GetWindowTextA(edit, text, sizeof(text));
    EXPECT_STREQ("Switches", text);
    // TRUE cancels the edit, so the name is still the old one when SetItemName replaces it.
    SendMessageA(hTree_, TVM_ENDEDITLABELNOW, TRUE, 0);

    EXPECT_TRUE(tree_->SetItemName("Routers", h));
    // The count of 7 was kept while it was hidden; it only has to be shown again.
    obj->ShowCount();
    EXPECT_TRUE(obj->IsCountShown());
    EXPECT_STREQ("Routers (7)", obj->GetLabel());
    EXPECT_EQ("Routers (7)", ItemText(hTree_, h));

    // a very long name with a count is not cut
    std::string name(500, 'n');
    EXPECT_TRUE(tree_->SetItemName(name.c_str(), h));
    obj->SetCount(-123456789);
    EXPECT_EQ(name + " (-123456789)", obj->GetLabel());
}

TEST_F(TreeviewTest, RenameWithoutItemIsTraced)
{
    // Takes away the selection, which a null item would otherwise fall back to.
    SendMessageA(hTree_, TVM_SELECTITEM, TVGN_CARET, 0);
    tree_->RenameItem(nullptr);
    EXPECT_NE(std::string::npos, TraceCapture::Get().Take().find("There is no treeview item given or selected!"));
}

TEST_F(TreeviewTest, SortedInsertionStartsLabelEditLastDoesNot)
{
    Add("m", root_);
    HWND none = reinterpret_cast<HWND>(SendMessageA(hTree_, TVM_GETEDITCONTROL, 0, 0));
    EXPECT_EQ(nullptr, none);
    // Inserting with TVI_SORT selects the sorted place and opens the label editor at once, while
    // the plain insertion above left no edit control behind.
    HTREEITEM h = Add("b", root_, TVI_SORT);
    HWND edit = reinterpret_cast<HWND>(SendMessageA(hTree_, TVM_GETEDITCONTROL, 0, 0));
    EXPECT_NE(nullptr, edit);
    // The edit is cancelled before the order is read, so that no open editor is left for TearDown.
    SendMessageA(hTree_, TVM_ENDEDITLABELNOW, TRUE, 0);
    EXPECT_EQ(h, reinterpret_cast<HTREEITEM>(SendMessageA(hTree_, TVM_GETNEXTITEM, TVGN_CHILD,
                                                          reinterpret_cast<LPARAM>(root_))));
}

TEST_F(TreeviewTest, UserObjectsBindAndWarn)
{
    // The values are never read; only the two addresses serve as user pointers.
    int a = 1, b = 2;
    HTREEITEM h = tree_->InsertItem(0, true, "dev", -1, -1, &a, root_, TVI_LAST);
    EXPECT_EQ(&a, tree_->GetItemData(h));
    tree_->GetItemObject(h)->SetCount(4);
    // Binding over an existing pointer succeeds and only leaves a trace. The count belonged to the
    // earlier pointer, so it drops from 4 to 0.
    EXPECT_TRUE(tree_->SetCTreeviewItemLParam(&b, h));
    EXPECT_NE(std::string::npos, TraceCapture::Get().Take().find("lParam already inscribed!"));
    EXPECT_EQ(&b, tree_->GetItemData(h));
    EXPECT_EQ(0, tree_->GetItemObject(h)->GetCount());
    // Unbinds the local variable before the item is deleted, as deleting an object that is still
    // bound leaves a trace.
    tree_->SetCTreeviewItemLParam(nullptr, h);

    // detaching leaves the tree item without an object
    HTREEITEM g = Add("gone", root_);
    // The pointer must be fetched first, because after ClearItemObject the tree no longer knows
    // the object.
    CTreeviewItem* obj = tree_->GetItemObject(g);
    EXPECT_TRUE(tree_->ClearItemObject(g));
    EXPECT_EQ(nullptr, tree_->GetItemObject(g));
    EXPECT_EQ(nullptr, tree_->GetItemName(g, false));
    EXPECT_NE(std::string::npos, TraceCapture::Get().Take().find("Missing treeview item object!"));
    // Detaching does not delete; the object now belongs to the test.
    delete obj;

    // An object that never was in a tree shows the warning directly: it is deleted while &a is
    // still bound to it.
    CTreeviewItem* bound = new CTreeviewItem("x", &a, -1, -1);
    delete bound;
    EXPECT_NE(std::string::npos, TraceCapture::Get().Take().find("lParam should be freed by TVN_DELETEITEM before!"));
}

TEST_F(TreeviewTest, WalksInPreOrderAndSortsChildren)
{
    HTREEITEM a = Add("a", root_);
    HTREEITEM a1 = Add("a1", a);
    HTREEITEM a2 = Add("a2", a);
    HTREEITEM b = Add("b", root_);
    HTREEITEM b1 = Add("b1", b);
    std::vector<HTREEITEM> order;
    // With true the walk goes down into children first and, where there are none, on to the next
    // sibling of the item or of its nearest ancestor that has one: from "a2" it climbs to "a" and
    // reaches "b". With false it skips the children and goes from "a" straight to "b".
    for (HTREEITEM h = root_; h; h = tree_->GetNextItemDeep(h, true))
        order.push_back(h);
    EXPECT_EQ((std::vector<HTREEITEM>{root_, a, a1, a2, b, b1}), order);
    EXPECT_EQ(b, tree_->GetNextItemDeep(a, false));
    EXPECT_EQ(b, tree_->GetNextItemDeep(a2, true));
    EXPECT_EQ(a, tree_->GetPrevSiblingItem(b));

    // Without a comparison function nothing is sorted and a trace is left.
    tree_->SortItems(nullptr, 0, 0, nullptr);
    EXPECT_NE(std::string::npos, TraceCapture::Get().Take().find("Missing function pointer for comparsion!"));
    tree_->SortItems(ByNameDescending, 0, 0, nullptr);
    EXPECT_EQ(b, reinterpret_cast<HTREEITEM>(SendMessageA(hTree_, TVM_GETNEXTITEM, TVGN_CHILD,
                                                          reinterpret_cast<LPARAM>(root_))));
    // only the direct children were sorted
    EXPECT_EQ(a1, reinterpret_cast<HTREEITEM>(SendMessageA(hTree_, TVM_GETNEXTITEM, TVGN_CHILD,
                                                           reinterpret_cast<LPARAM>(a))));
}

TEST_F(TreeviewTest, DropTargetCheck)
{
    HTREEITEM lab = Add("Lab", root_);
    HTREEITEM dev = Add("dev", lab);
    HTREEITEM devChild = Add("port", dev);
    HTREEITEM devGrandChild = Add("vlan", devChild);
    HTREEITEM office = Add("Office", root_);
    Add("DEV", office);  // same name, other case
    HTREEITEM store = Add("Store", root_);
    Add("Dev 2", store);

    // The quick check refuses only a missing target and the item itself. The full one also refuses
    // the present parent, everything below the dragged item, and a parent that already has a child
    // of that name: "DEV" blocks "dev", "Dev 2" does not. Passing the quick check is therefore no
    // permission to move.
    struct Case {
        HTREEITEM target;
        bool full;
        bool allowed;
        const char* what;
    } cases[] = {
        {nullptr, false, false, "no target"},
        {nullptr, true, false, "no target, full"},
        {dev, false, false, "itself"},
        {dev, true, false, "itself, full"},
        {lab, false, true, "own parent"},
        {lab, true, false, "own parent, full"},
        {devChild, false, true, "child"},
        {devChild, true, false, "child, full"},
        {devGrandChild, true, false, "grandchild, full"},
        {office, true, false, "name clash, full"},
        {office, false, true, "name clash"},
        {store, true, true, "other branch"},
        {root_, true, true, "root"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.allowed, tree_->IsDropTargetValid(dev, c.target, c.full)) << c.what;
        // Both functions must give the same answer for each row.
        EXPECT_EQ(c.allowed, tree_->CanDropItem(dev, c.target, c.full)) << c.what;
    }
}

TEST_F(TreeviewTest, BranchDraggedWithTheMouseIsMoved)
{
    HTREEITEM lab = Add("Lab", root_);
    HTREEITEM dev = Add("dev", lab);
    HTREEITEM port = Add("port", dev);
    HTREEITEM office = Add("Office", root_);
    // a press on the item selects it before the drag starts
    SendMessageA(hTree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(dev));
    ctltest::Pump();

    // Only "Office" passes the full check; "port" lies below the dragged item and "Lab" is its
    // parent already.
    struct Case {
        HTREEITEM target;
        bool moved;
    } cases[] = {{office, true}, {port, false}, {lab, false}};
    for (const Case& c : cases) {
        tree_->moves.clear();
        POINT from = ctltest::ItemCentre(hTree_, dev);
        POINT to = ctltest::ItemCentre(hTree_, c.target);
        POINT screen = to;
        ClientToScreen(hTree_, &screen);
        // The real cursor is put at the same place as the posted messages, so the target is the
        // same whichever of the two is asked.
        SetCursorPos(screen.x, screen.y);
        // Move and release are queued before the drag begins, because DragNDrop handles messages
        // itself until the drag ends. Called first, it would wait for a release that never comes.
        ctltest::PostMouse(hTree_, WM_MOUSEMOVE, hTree_, to, MK_LBUTTON);
        ctltest::PostMouse(hTree_, WM_LBUTTONUP, hTree_, to);
        // The result is true for a refused drop as well, so only the recorded moves tell whether
        // the branch would have been moved.
        EXPECT_TRUE(tree_->DragNDrop(dev, from.x, from.y));
        if (c.moved) {
            ASSERT_EQ(1u, tree_->moves.size()) << ItemText(hTree_, c.target);
            EXPECT_EQ(dev, tree_->moves[0].first);
            EXPECT_EQ(c.target, tree_->moves[0].second);
        } else {
            EXPECT_TRUE(tree_->moves.empty()) << ItemText(hTree_, c.target);
        }
        // the drop highlight is gone afterwards
        EXPECT_EQ(nullptr, reinterpret_cast<HTREEITEM>(SendMessageA(hTree_, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0)));
    }

    // Escape ends the drag without a move
    tree_->moves.clear();
    // "Office" was accepted before, so only the Escape character, 27, can be the reason that no
    // move is recorded. No button release is posted in this part.
    POINT to = ctltest::ItemCentre(hTree_, office);
    ctltest::PostMouse(hTree_, WM_MOUSEMOVE, hTree_, to, MK_LBUTTON);
    PostMessageA(hTree_, WM_CHAR, 27, 0);
    EXPECT_TRUE(tree_->DragNDrop(dev, to.x, to.y));
    EXPECT_TRUE(tree_->moves.empty());
}

TEST_F(TreeviewTest, SavedLabelTextIsACopy)
{
    char text[] = "before";
    // The copy belongs to the tree: the test does not free it but calls FreeLabelText at the end,
    // and it reads the first copy before asking for another.
    const char* saved = tree_->SaveLabelText(text);
    text[0] = 'X';
    EXPECT_STREQ("before", saved);
    EXPECT_STREQ("again", tree_->SaveLabelText("again"));
    tree_->FreeLabelText();
}

}  // namespace
