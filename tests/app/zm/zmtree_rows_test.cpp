// Table rows of the device tree over the live harness: tables that grow and shrink, a new
// sample for a lower index, vanished rows, "five" and "sort" tables, an empty table, and
// columns answered with different indexes.
#include <gtest/gtest.h>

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
    EXPECT_EQ(h.Texts("Name"), (Texts{"Name Alpha", "Name beta", "Name Delta", "Name gamma"})) << h.Dump() << h.Trace();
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
