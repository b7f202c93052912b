// Table rows of the device tree over the live harness: tables that grow and shrink, a new
// sample for a lower index, vanished rows, "five" and "sort" tables, an empty table, columns
// answered with different indexes, rows read again without a change, and changed rows drawn
// while answers keep the queue full.
#include <gtest/gtest.h>

#include <set>

#include "source/zmsnmpans.h"
#include "zmtree_harness.h"

using zmtest::TreeHarness;
using Texts = std::vector<std::string>;

namespace {

const char kValues[] = R"(
.1.0 string rows
.2.0 integer 0
.3.1.1.5 integer 5
.3.1.1.6 integer 6
.3.1.2.5 integer 1
.3.1.2.6 integer 1
.4.1.1.4.98.101.116.97 string beta
.4.1.1.5.65.108.112.104.97 string Alpha
.4.1.1.5.103.97.109.109.97 string gamma
.4.1.1.5.68.101.108.116.97 string Delta
.5.1.1.1 integer 1
.5.1.1.2 integer 2
.5.1.1.3 integer 3
.5.1.1.4 integer 4
.5.1.1.5 integer 5
.5.1.1.6 integer 6
.5.1.1.7 integer 7
.10.1.1.1 integer 1
.10.1.1.2 integer 2
.10.1.2.1 string a
.10.1.2.2.9 string b
)";

void AddRow(TreeHarness& h, int index, int status)
{
    h.Set(".3.1.1." + std::to_string(index), "integer", std::to_string(index));
    h.Set(".3.1.2." + std::to_string(index), "integer", std::to_string(status));
}

void RemoveRow(TreeHarness& h, int index)
{
    h.Remove(".3.1.1." + std::to_string(index));
    h.Remove(".3.1.2." + std::to_string(index));
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The nodes whose text begins with prefix.
std::set<HTREEITEM> NodesOf(HWND tree, HTREEITEM node, const std::string& prefix)
{
    std::set<HTREEITEM> out;
    for (; node; node = TreeView_GetNextSibling(tree, node)) {
        char text[256] = "";
        TVITEMA tv = {};
        tv.mask = TVIF_HANDLE | TVIF_TEXT;
        tv.hItem = node;
        tv.pszText = text;
        tv.cchTextMax = sizeof(text);
        if (TreeView_GetItem(tree, &tv) && std::string(text).compare(0, prefix.size(), prefix) == 0)
            out.insert(node);
        std::set<HTREEITEM> below = NodesOf(tree, TreeView_GetChild(tree, node), prefix);
        out.insert(below.begin(), below.end());
    }
    return out;
}

// What reaches the tree control while it lives: item reads and writes of the watched nodes,
// and paintings.
class TreeCalls {
public:
    TreeCalls(HWND tree, std::set<HTREEITEM> watched) : tree_(tree), watched_(std::move(watched))
    {
        s_self = this;
        old_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Proc)));
    }
    ~TreeCalls()
    {
        SetWindowLongPtrA(tree_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old_));
        s_self = nullptr;
    }
    TreeCalls(const TreeCalls&) = delete;
    TreeCalls& operator=(const TreeCalls&) = delete;

    int reads = 0;
    int writes = 0;
    int paints = 0;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        TreeCalls* self = s_self;
        if (msg == TVM_GETITEMA || msg == TVM_SETITEMA) {
            auto* tv = reinterpret_cast<const TVITEMA*>(lParam);
            if (tv && self->watched_.count(tv->hItem))
                ++(msg == TVM_GETITEMA ? self->reads : self->writes);
        } else if (msg == WM_PAINT) {
            ++self->paints;
        }
        return CallWindowProcA(self->old_, window, msg, wParam, lParam);
    }

    static TreeCalls* s_self;
    HWND tree_;
    std::set<HTREEITEM> watched_;
    WNDPROC old_ = nullptr;
};

TreeCalls* TreeCalls::s_self = nullptr;

const char kLastRowRead[] = "getnext .1.3.6.1.4.1.32473.20.3.1.1.6";

class TableRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.Start()) << h.Error();
        ASSERT_TRUE(h.WaitFor([&] { return h.Texts("Row") == Texts{"Row 5", "Row 6"}; })) << h.Dump();
    }
    bool RowsBecome(const Texts& want)
    {
        return h.WaitFor([&] { return h.Texts("Row") == want; });
    }
    TreeHarness h{kValues};
};

}  // namespace

TEST_F(TableRows, GrowShrinkNewSampleAndVanishedRows)
{
    struct Step {
        const char* name;
        std::function<void(TreeHarness&)> change;
        Texts rows;
    } steps[] = {
        {"grows at the end", [](TreeHarness& t) { AddRow(t, 7, 2); }, {"Row 5", "Row 6", "Row 7 down"}},
        {"a lower index becomes the sample", [](TreeHarness& t) { AddRow(t, 2, 1); },
         {"Row 2", "Row 5", "Row 6", "Row 7 down"}},
        {"a vanished row goes", [](TreeHarness& t) { RemoveRow(t, 5); }, {"Row 2", "Row 6", "Row 7 down"}},
        {"the first row goes", [](TreeHarness& t) { RemoveRow(t, 2); }, {"Row 6", "Row 7 down"}},
        {"shrinks at the end", [](TreeHarness& t) { RemoveRow(t, 7); }, {"Row 6"}},
        {"empty: the sample with emptied values", [](TreeHarness& t) { RemoveRow(t, 6); }, {"Row "}},
        {"grows again from empty", [](TreeHarness& t) { AddRow(t, 3, 1); AddRow(t, 4, 2); },
         {"Row 3", "Row 4 down"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change(h);
        EXPECT_TRUE(RowsBecome(s.rows)) << h.Dump();
    }
}

TEST_F(TableRows, FiveKeepsFiveRowsAndSortIgnoresCase)
{
    EXPECT_TRUE(h.WaitFor([&] { return h.Texts("Five").size() == 5; })) << h.Dump();
    EXPECT_EQ(h.Texts("Five"), (Texts{"Five 1", "Five 2", "Five 3", "Five 4", "Five 5"}));
    // the two tables are walked side by side: the names may still be on their way
    const Texts names{"Name Alpha", "Name beta", "Name Delta", "Name gamma"};
    EXPECT_TRUE(h.WaitFor([&] { return h.Texts("Name") == names; })) << h.Dump() << h.Trace();
    // a new name is placed by its index text whatever the walk order
    h.Set(".4.1.1.7.99.104.97.114.108.105.101", "string", "charlie");
    EXPECT_TRUE(h.WaitFor([&] {
        return h.Texts("Name") == Texts{"Name Alpha", "Name beta", "Name charlie", "Name Delta", "Name gamma"};
    })) << h.Dump();
    // the table keeps five rows while the device has more
    h.Pump(1500);
    EXPECT_EQ(h.Texts("Five").size(), 5u) << h.Dump();
}

TEST_F(TableRows, ColumnsWithDifferentIndexesAreReadOnceMore)
{
    const char assumption[] = "The index in each GetNext table has to be the SAME!";
    // row 1 is whole; row 2's second column answers with the index 2.9
    ASSERT_TRUE(h.WaitFor([&] { return Count(h.Trace(), assumption) >= 2; })) << h.Trace();
    EXPECT_EQ(h.Texts("Mixed"), Texts{"Mixed 1 a"}) << h.Dump();
    // the read ends after one more try instead of asking again and again
    size_t traced = Count(h.Trace(), assumption);
    h.Pump(3000);
    EXPECT_EQ(Count(h.Trace(), assumption), traced);
    EXPECT_LE(traced, 4u);
    EXPECT_NE(h.Trace().find("1.3.6.1.4.1.32473.20.10.1.1.2 != 1.3.6.1.4.1.32473.20.10.1.2.2.9"), std::string::npos)
        << h.Trace();
}

TEST_F(TableRows, ReadAgainWithoutChangeLeavesTheRowNodesAlone)
{
    {
        TreeCalls calls(h.tree(), NodesOf(h.tree(), TreeView_GetRoot(h.tree()), "Row "));
        h.ClearRequests();
        // the table is read again every half second; its values stay
        ASSERT_TRUE(h.WaitFor([&] { return Count(h.Requests(), kLastRowRead) >= 3; })) << h.Requests();
        EXPECT_EQ(calls.reads, 0);
        EXPECT_EQ(calls.writes, 0);
    }
    // a value that changes still reaches its node
    h.Set(".3.1.2.6", "integer", "2");
    EXPECT_TRUE(RowsBecome({"Row 5", "Row 6 down"})) << h.Dump();
}

TEST_F(TableRows, ChangedRowIsDrawnWhileAnswersKeepTheQueueFull)
{
    ShowWindow(h.window(), SW_SHOWNORMAL);
    for (HTREEITEM node = TreeView_GetRoot(h.tree()); node; node = TreeView_GetChild(h.tree(), node))
        TreeView_Expand(h.tree(), node, TVE_EXPAND);
    h.Pump(500);
    TreeCalls calls(h.tree(), {});
    h.Set(".3.1.2.6", "integer", "2");
    // only answers are taken from the queue: the tree's own WM_PAINT never comes
    bool shown = false;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 20000 && !(shown && calls.paints > 0);) {
        MSG msg;
        while (PeekMessageA(&msg, h.window(), WM_APP_REFRESH_SNMP_PACKET, WM_APP_REFRESH_SNMP_PACKET, PM_REMOVE))
            DispatchMessageA(&msg);
        shown = !NodesOf(h.tree(), TreeView_GetRoot(h.tree()), "Row 6 down").empty();
        Sleep(20);
    }
    EXPECT_TRUE(shown) << h.Dump();
    EXPECT_GT(calls.paints, 0);
}
