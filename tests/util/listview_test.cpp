// List view class on a real list view under Xvfb: rows and their lParams, the
// sort state, column widths as text, filtering and dragging rows onto a tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "controls_testutil.h"
#include "util/WndControls.h"

namespace {

using ctltest::TraceCapture;

class TestList : public CListview {
public:
    TestList(HWND hParent, int columns) : CListview(hParent, GetModuleHandleA(nullptr), 200, false), columns_(columns)
    {
        // InsertColumns reads columns_, which is set by the time the body runs. A call from the
        // base constructor would not reach this override.
        InsertColumns();
    }
    bool CanDrop(HWND hTree, HTREEITEM hDragged, HTREEITEM hTarget) override
    {
        // Noted before the decision, so refused targets are on record too.
        canDropCalls.push_back({hDragged, hTarget});
        (void)hTree;
        // A null target means that there is no tree item under the cursor.
        return hTarget != nullptr && hTarget != refused;
    }
    void MoveSelectedItems(HWND hTree, HTREEITEM hTarget) override
    {
        // Notes the target and leaves list and tree unchanged, so a test sees whether and where a
        // drop would have moved something.
        moves.push_back(hTarget);
        (void)hTree;
    }
    void InsertColumns() override
    {
        for (int i = 0; i < columns_; ++i) {
            std::string title = "Column " + std::to_string(i);
            LVCOLUMNA col = {};
            col.mask = LVCF_TEXT | LVCF_WIDTH;
            col.cx = 60;
            // The title has to live until InsertColumn returns; the list view then holds its own
            // copy of the text.
            col.pszText = const_cast<char*>(title.c_str());
            InsertColumn(i, &col);
        }
    }
    // Appends a row behind the existing ones. The first cell is the item's own text and the others
    // are subitems, so cells must hold at least one string.
    int AddRow(const std::vector<std::string>& cells, LPARAM lParam)
    {
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = GetItemCount();
        item.pszText = const_cast<char*>(cells[0].c_str());
        item.lParam = lParam;
        // The index reported by the control is used for the subitems, not the one asked for.
        int row = InsertItem(&item);
        for (size_t c = 1; c < cells.size(); ++c)
            SetItemText(row, static_cast<int>(c), cells[c].c_str());
        return row;
    }
    std::string Text(int row, int column = 0) const
    {
        char text[256] = "";
        LVITEMA item = {};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = sizeof(text);
        SendMessageA(m_hWnd, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
        return text;
    }
    int Width(int column) const { return static_cast<int>(SendMessageA(m_hWnd, LVM_GETCOLUMNWIDTH, column, 0)); }
    // The width travels in the low word of the parameter, so it has to fit into 16 bits.
    void SetWidth(int column, int width) { SendMessageA(m_hWnd, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(width, 0)); }

    std::vector<std::pair<HTREEITEM, HTREEITEM>> canDropCalls;
    std::vector<HTREEITEM> moves;
    // The one tree item that CanDrop turns down; with null just the missing target is refused.
    HTREEITEM refused = nullptr;

private:
    int columns_;
};

// Orders rows by the lParam, reversed for a descending sort.
int CALLBACK CompareByLParam(LPARAM a, LPARAM b, LPARAM list)
{
    // The third argument is the list view itself, handed on by SortItems, so the direction must be
    // set before the sort begins.
    const CListview* lv = reinterpret_cast<const CListview*>(list);
    // Compared instead of subtracted, because the difference of two LPARAM values may not fit into
    // an int.
    int order = a < b ? -1 : a > b ? 1 : 0;
    // Direction 1 is descending, 0 ascending and 2 the state before the first sort, which is
    // treated like ascending here.
    return lv->GetSortDirection() == 1 ? -order : order;
}

class ListviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Takes out what earlier tests have traced, so that a test reads its own messages.
        TraceCapture::Get().Take();
        host_ = ctltest::CreateHost(10, 10, 700, 400);
        list_ = new TestList(host_, 3);
        // The list fills the left 400 pixels of the host, which leaves room for the tree that the
        // drag tests put at 420.
        SetWindowPos(list_->GetHwnd(), nullptr, 0, 0, 400, 380, SWP_NOZORDER);
    }
    void TearDown() override
    {
        // The list goes before its host: destroying a parent window also destroys its children,
        // and the object would be left with a dead handle.
        delete list_;
        ctltest::ReleaseHost(host_);
    }
    // Reads the lParams from top to bottom. Starting at -1 makes the first call return row 0, and
    // a negative row ends the walk.
    std::vector<LPARAM> Order() const
    {
        std::vector<LPARAM> out;
        for (int row = list_->GetNextItem(-1); row >= 0; row = list_->GetNextItem(row))
            out.push_back(list_->GetItemLParam(row));
        return out;
    }
    HWND host_ = nullptr;
    TestList* list_ = nullptr;
};

TEST_F(ListviewTest, CreatedReportListIsBoundAndStyled)
{
    HWND h = list_->GetHwnd();
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(list_, CControl::FromWindow(h));
    LONG_PTR style = GetWindowLongPtrA(h, GWL_STYLE);
    // The view type is a number within the mask and not a single bit: LVS_LIST is 3 and contains
    // the bit of LVS_REPORT, so the whole field must be compared.
    EXPECT_EQ(LVS_REPORT, style & LVS_TYPEMASK);
    EXPECT_TRUE(style & LVS_SHOWSELALWAYS);
    EXPECT_FALSE(style & LVS_OWNERDATA);
    EXPECT_TRUE(GetWindowLongPtrA(h, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    // The extended styles of a list view are kept by the control and come by message, unlike the
    // window's own extended style above.
    DWORD ex = static_cast<DWORD>(SendMessageA(h, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    EXPECT_TRUE(ex & LVS_EX_FULLROWSELECT);
    EXPECT_TRUE(ex & LVS_EX_HEADERDRAGDROP);
    EXPECT_EQ(200, GetDlgCtrlID(h));
}

TEST_F(ListviewTest, OwnerDataFlagGivesVirtualList)
{
    // The overrides are empty because just the creation is examined. The object is local and so is
    // gone before TearDown releases the host.
    class OwnerData : public CListview {
    public:
        explicit OwnerData(HWND p) : CListview(p, GetModuleHandleA(nullptr), 201, true) {}
        bool CanDrop(HWND, HTREEITEM, HTREEITEM) override { return false; }
        void MoveSelectedItems(HWND, HTREEITEM) override {}
        void InsertColumns() override {}
    } owner(host_);
    EXPECT_TRUE(GetWindowLongPtrA(owner.GetHwnd(), GWL_STYLE) & LVS_OWNERDATA);
}

TEST_F(ListviewTest, RowsAreFoundSelectedAndDeletedByLParam)
{
    // The value 10 stands in rows 0 and 2, to separate the methods that take the first match from
    // those that take every match.
    const LPARAM values[] = {10, 20, 10, 30};
    for (LPARAM v : values)
        list_->AddRow({"row " + std::to_string(v), "b", "c"}, v);
    EXPECT_EQ(4, list_->GetItemCount());
    EXPECT_EQ(1, list_->FindItemByLParam(20));
    EXPECT_EQ(0, list_->FindItemByLParam(10));
    // The second argument is the row after which the search begins, so row 0 is passed over.
    EXPECT_EQ(2, list_->FindItemByLParam(10, 0));
    EXPECT_EQ(-1, list_->FindItemByLParam(99));
    // A row that does not exist also yields 0, so the result alone does not tell it from a row
    // whose lParam is 0.
    EXPECT_EQ(0, list_->GetItemLParam(-1));
    EXPECT_EQ(0, list_->GetItemLParam(17));

    EXPECT_FALSE(list_->HasSelection());
    // Selects both rows with 10; the result says whether there was a match.
    EXPECT_TRUE(list_->SelectItemsByLParam(10));
    EXPECT_EQ(2, list_->GetSelectedCount());
    EXPECT_TRUE(list_->IsItemSelected(0));
    EXPECT_FALSE(list_->IsItemSelected(1));
    EXPECT_TRUE(list_->IsItemSelected(2));
    EXPECT_EQ(2, list_->GetNextSelectedItem(0));
    EXPECT_FALSE(list_->SelectItemsByLParam(99));
    list_->DeselectAll();
    EXPECT_FALSE(list_->HasSelection());

    // Deletes the first match and leaves the other 10 in place.
    EXPECT_TRUE(list_->DeleteItemByLParam(10));
    EXPECT_EQ((std::vector<LPARAM>{20, 10, 30}), Order());
    EXPECT_FALSE(list_->DeleteItemByLParam(99));
    EXPECT_TRUE(list_->DeleteAllItems());
    EXPECT_EQ(0, list_->GetItemCount());
}

TEST(SortState, ColumnAndToggleDecideTheDirection)
{
    // The steps run one after another on the same state, so every expected direction depends on
    // the steps before it.
    struct Step {
        int column;
        bool toggle;
        int direction;
    } steps[] = {
        {3, true, 0}, {3, true, 1}, {3, true, 0}, {3, false, 0}, {3, true, 1}, {3, false, 1},
        {1, false, 0}, {1, true, 1}, {2, true, 0},
    };
    CSortState state;
    EXPECT_EQ(0, state.column);
    EXPECT_EQ(2, state.direction);
    // Column 3 differs from the initial 0, so the first step starts ascending. From then on the
    // same column flips with toggle, giving 1 and 0, and keeps its direction without. Changing to
    // column 1 or 2 starts at 0 again, whatever toggle says.
    for (const Step& s : steps) {
        state.Set(s.column, s.toggle);
        EXPECT_EQ(s.column, state.column);
        EXPECT_EQ(s.direction, state.direction) << s.column << " " << s.toggle;
    }
    CSortState fresh;
    fresh.Set(0, false);  // the same column, never sorted: ascending
    EXPECT_EQ(0, fresh.direction);
}

TEST_F(ListviewTest, SortingTogglesPerColumnAndKeepsOnResort)
{
    for (LPARAM v : {3, 1, 2})
        list_->AddRow({std::to_string(v)}, v);
    ASSERT_TRUE(list_->SortItems(CompareByLParam, 1, true));  // like a header click
    EXPECT_EQ((std::vector<LPARAM>{1, 2, 3}), Order());
    ASSERT_TRUE(list_->SortItems(CompareByLParam, 1, true));
    EXPECT_EQ((std::vector<LPARAM>{3, 2, 1}), Order());
    // The new row lands at the end, which is also its place in descending order. A re-sort that
    // flipped the direction would bring it to the top.
    list_->AddRow({"0"}, 0);
    // Column -1 stands for the current column, and without toggle the direction stays as well.
    ASSERT_TRUE(list_->SortItems(CompareByLParam, -1, false));  // re-sort after a change
    EXPECT_EQ(1, list_->GetSortColumn());
    EXPECT_EQ((std::vector<LPARAM>{3, 2, 1, 0}), Order());
    ASSERT_TRUE(list_->SortItems(CompareByLParam, 2, true));  // another column starts ascending
    EXPECT_EQ((std::vector<LPARAM>{0, 1, 2, 3}), Order());
}

TEST_F(ListviewTest, ColumnWidthsAsText)
{
    list_->SetWidth(0, 120);
    list_->SetWidth(1, 80);
    list_->SetWidth(2, 200);
    // The text is allocated for the caller, who releases it with free.
    char* text = list_->GetColumnWidths();
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("120;80;200", text);
    free(text);

    // Converts 50 horizontal dialog units to pixels: with a base unit of 8 this gives 8 * 50 / 4 =
    // 100.
    const int dialogUnits = LOWORD(GetDialogBaseUnits()) * 50 / 4;
    // The empty middle piece gives column 1 a default width, whose exact size is left open by the
    // lower bounds below. The last piece, 50, leaves column 2 at 200, and the result is the width
    // of column 1.
    int last = list_->SetColumnWidths("100;;50");
    EXPECT_EQ(100, list_->Width(0));
    EXPECT_GE(list_->Width(1), 50);
    EXPECT_GE(list_->Width(1), dialogUnits);
    EXPECT_EQ(list_->Width(1), last);
    EXPECT_EQ(200, list_->Width(2));

    // stored and restored
    text = list_->GetColumnWidths();
    std::string stored = text;
    free(text);
    // All columns are made narrow first, so that the equal text afterwards can come from nowhere
    // but the stored one.
    list_->SetWidth(0, 10);
    list_->SetWidth(1, 10);
    list_->SetWidth(2, 10);
    list_->SetColumnWidths(stored.c_str());
    text = list_->GetColumnWidths();
    EXPECT_EQ(stored, text);
    free(text);

    // a wide last column keeps its width; pieces are taken modulo 65536
    last = list_->SetColumnWidths("65636;300");
    // 65636 - 65536 = 100.
    EXPECT_EQ(100, list_->Width(0));
    EXPECT_EQ(300, last);
    // An empty text sets no column and returns 0.
    EXPECT_EQ(0, list_->SetColumnWidths(""));
    EXPECT_EQ(100, list_->Width(0));
}

TEST_F(ListviewTest, ColumnWidthsOfManyColumnsAreNotCut)
{
    TestList wide(host_, 80);
    for (int i = 0; i < 80; ++i)
        wide.SetWidth(i, 1000 + i);
    char* text = wide.GetColumnWidths();
    ASSERT_NE(nullptr, text);
    std::string s = text;
    free(text);
    // 80 numbers of four digits and 79 separators make 399 characters, well beyond a buffer of
    // 256.
    EXPECT_GT(s.size(), 255u);
    EXPECT_EQ(0u, s.find("1000;1001;"));
    // The last number ends the text, so no separator follows it.
    EXPECT_EQ(s.size() - 4, s.rfind("1079"));

    TestList none(host_, 0);
    text = none.GetColumnWidths();
    // Even without columns there is an allocated, empty text, which has to be freed like the
    // others.
    EXPECT_STREQ("", text);
    free(text);
}

TEST_F(ListviewTest, FilterByTextSelectsOrDeletes)
{
    list_->AddRow({"Alpha", "switch", "lab"}, 1);
    list_->AddRow({"beta", "Router", "office"}, 2);
    list_->AddRow({"Gamma ray", "access point", "LAB 2"}, 3);
    struct Case {
        const char* text;
        int flags;
        // The lParams of the rows that should be selected, from top to bottom.
        std::vector<LPARAM> selected;
    } cases[] = {
        {"ALPHA", 0, {1}},          // case does not matter
        {"ALPHA", 1, {}},           // unless flag 1
        {"lab", 0, {1, 3}},         // any column
        {"LAB", 1, {3}},
        {"gry", 0, {}},             // not adjacent
        {"gry", 2, {3}},            // loose
        {"GRY", 3, {}},             // loose and case-sensitive
        {"rte", 2, {2}},
    };
    for (const Case& c : cases) {
        // Clears the selection so that what is found afterwards comes from this case alone.
        list_->DeselectAll();
        // The result counts the rows left in the list. Without deleting that is 3 for every case,
        // even where nothing matches.
        EXPECT_EQ(3, list_->FilterItems(c.text, c.flags, false, 1033)) << c.text;
        std::vector<LPARAM> selected;
        for (int row = list_->GetNextSelectedItem(-1); row >= 0; row = list_->GetNextSelectedItem(row))
            selected.push_back(list_->GetItemLParam(row));
        EXPECT_EQ(c.selected, selected) << c.text << " " << c.flags;
    }
    // Now the rows that do not match are deleted: "lab" occurs in rows 1 and 3 in different case,
    // so the row with 2 goes and two remain.
    EXPECT_EQ(2, list_->FilterItems("lab", 0, true, 1033));
    EXPECT_EQ((std::vector<LPARAM>{1, 3}), Order());
    // Neither row contains the text, so the filter empties the list.
    EXPECT_EQ(0, list_->FilterItems("nothing", 0, true, 1033));
    EXPECT_EQ(0, list_->GetItemCount());
}

class ListDragTest : public ListviewTest {
protected:
    void SetUp() override
    {
        // Must come first, since the tree is created as a child of host_ and the rows go into
        // list_.
        ListviewTest::SetUp();
        tree_ = CreateWindowExA(WS_EX_CLIENTEDGE, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS |
                                TVS_SHOWSELALWAYS, 420, 10, 260, 360, host_, nullptr, GetModuleHandleA(nullptr), nullptr);
        folderA_ = Insert("Folder A");
        folderB_ = Insert("Folder B");
        // Folder A becomes the tree's current item, which the drag hands to CanDrop as the dragged
        // item.
        SendMessageA(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(folderA_));
        for (LPARAM v : {1, 2, 3})
            list_->AddRow({"device " + std::to_string(v), "x", "y"}, v);
        // Selects row 1, the row that Drag picks up.
        list_->SelectItemsByLParam(2);
        // Works off the messages left from building the windows before a test posts its own input.
        ctltest::Pump();
    }
    // Adds a root item behind the existing ones, so Folder A is above Folder B and the area below
    // them is empty.
    HTREEITEM Insert(const char* text)
    {
        TVINSERTSTRUCTA ins = {};
        ins.hParent = TVI_ROOT;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT;
        ins.item.pszText = const_cast<char*>(text);
        return reinterpret_cast<HTREEITEM>(SendMessageA(tree_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
    }
    // Drags row 1 from its place onto a point of the tree (tree client coordinates).
    bool Drag(POINT inTree, bool release = true)
    {
        // The message reads the wanted kind of rectangle from the left field and then overwrites
        // the structure with the result.
        RECT rowRect = {LVIR_BOUNDS, 0, 0, 0};
        SendMessageA(list_->GetHwnd(), LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&rowRect));
        POINT start = {rowRect.left + 10, (rowRect.top + rowRect.bottom) / 2};
        // DragNDrop gets its start point in the coordinates of the host, not of the list.
        MapWindowPoints(list_->GetHwnd(), host_, &start, 1);
        POINT screen = inTree;
        ClientToScreen(tree_, &screen);
        // The real cursor is moved as well, so that its position agrees with the posted messages.
        SetCursorPos(screen.x, screen.y);
        // The input is queued before the drag starts, because DragNDrop handles messages itself
        // until it ends, and the test has no chance to send any meanwhile.
        ctltest::PostMouse(host_, WM_MOUSEMOVE, tree_, inTree, MK_LBUTTON);
        if (release)
            ctltest::PostMouse(host_, WM_LBUTTONUP, tree_, inTree);
        else
            PostMessageA(host_, WM_CHAR, 27, 0);
        // True when the button was released and false when Escape ended the drag, whether or not
        // anything was moved.
        return list_->DragNDrop(1, start.x, start.y, tree_);
    }
    HWND tree_ = nullptr;
    HTREEITEM folderA_ = nullptr;
    HTREEITEM folderB_ = nullptr;
};

TEST_F(ListDragTest, RowDroppedOnTreeItemIsMoved)
{
    EXPECT_TRUE(Drag(ctltest::ItemCentre(tree_, folderB_)));
    ASSERT_FALSE(list_->canDropCalls.empty());
    EXPECT_EQ(folderA_, list_->canDropCalls.back().first);  // the tree's selected item
    EXPECT_EQ(folderB_, list_->canDropCalls.back().second);
    // CanDrop may be asked repeatedly on the way, but the move must happen once.
    ASSERT_EQ(1u, list_->moves.size());
    EXPECT_EQ(folderB_, list_->moves[0]);
    // The highlight of the drop target and the mouse capture must both be gone after the drag.
    EXPECT_EQ(nullptr, reinterpret_cast<HTREEITEM>(SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0)));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ListDragTest, RefusedOrMissedDropMovesNothing)
{
    list_->refused = folderB_;
    // Still true: the drag ended with a release, the target was just not accepted.
    EXPECT_TRUE(Drag(ctltest::ItemCentre(tree_, folderB_)));
    EXPECT_FALSE(list_->canDropCalls.empty());
    EXPECT_TRUE(list_->moves.empty());

    list_->canDropCalls.clear();
    // With no item refused, the missing target alone has to prevent the move.
    list_->refused = nullptr;
    POINT empty = {100, 300};  // below the items
    EXPECT_TRUE(Drag(empty));
    EXPECT_TRUE(list_->moves.empty());

    // The cursor is over a target that would be accepted, so it is Escape that prevents the move
    // here.
    EXPECT_FALSE(Drag(ctltest::ItemCentre(tree_, folderB_), false));  // Escape
    EXPECT_TRUE(list_->moves.empty());
}

TEST_F(ListDragTest, MissingTreeIsTraced)
{
    EXPECT_FALSE(list_->DragNDrop(1, 5, 5, nullptr));
    // SetUp took out the earlier messages, so the text found here stems from this test.
    EXPECT_NE(std::string::npos, TraceCapture::Get().Take().find("Missing tree view handle!"));
}

}  // namespace
