// Traps into the device tree over the live harness: rows announced with running event
// numbers, a gap that reads the table again, an item read again on its trap's event, and
// row indexes and event numbers that do not fit.
#include <gtest/gtest.h>

#include "zmtree_harness.h"

using zmtest::TreeHarness;
using Texts = std::vector<std::string>;

namespace {

const char kValues[] = R"(
.1.0 string traps
.2.0 integer 0
.8.1.1.1 integer 1
.8.1.2.1 string first
.9.1.0 string calm
)";

// A RowAdded trap: event number, row index and its name.
std::string RowTrap(int number, int index, const std::string& name)
{
    std::string i = std::to_string(index);
    return ".8.1.1." + i + " i " + i + " .8.1.2." + i + " s " + name + " .8.2.0 u " + std::to_string(number);
}

class Traps : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.Start()) << h.Error();
        // the first read of the table has ended (no row prepared for a further answer)
        ASSERT_TRUE(h.WaitFor([&] {
            return h.Texts("Trap row") == Texts{"Trap row 1 first"} && ChainRows() == 1 && h.Find("Alarm calm");
        })) << h.Dump();
    }
    ObjItem* TrapTable()
    {
        for (ObjItem* i = h.device()->rootItems->firstChild; i; i = i->next) {
            if (i->name == "Traps" && i->instance == 0)
                return i;
        }
        return nullptr;
    }
    // Rows of the table in its chain, a row prepared for a read still in progress included.
    size_t ChainRows()
    {
        size_t n = 0;
        for (ObjItem* i = h.device()->rootItems->firstChild; i; i = i->next)
            n += i->name == "Traps";
        return n;
    }
    TreeHarness h{kValues};
};

}  // namespace

TEST_F(Traps, NextEventNumbersInsertRowsAndAGapReadsTheTable)
{
    // the device gains a row that only a read of the table would show
    h.Set(".8.1.1.2", "integer", "2");
    h.Set(".8.1.2.2", "string", "second");
    struct Step {
        const char* name;
        int number, index;
        const char* value;
        Texts rows;
    } steps[] = {
        {"first event", 7, 5, "fifth", {"Trap row 1 first", "Trap row 5 fifth"}},
        {"next event, placed by index", 8, 3, "third", {"Trap row 1 first", "Trap row 3 third", "Trap row 5 fifth"}},
        {"a known row is refreshed", 9, 3, "third", {"Trap row 1 first", "Trap row 3 third", "Trap row 5 fifth"}},
        // a gap: the table as the device has it
        {"gap", 12, 4, "fourth", {"Trap row 1 first", "Trap row 2 second"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(h.Trap(".0.1", RowTrap(s.number, s.index, s.value))) << h.Error();
        EXPECT_TRUE(h.WaitFor([&] { return h.Texts("Trap row") == s.rows; })) << h.Dump();
    }
}

TEST_F(Traps, AnEventTrapItemIsReadAgainOnItsTrap)
{
    h.Set(".9.1.0", "string", "storm");
    h.ClearRequests();
    ASSERT_TRUE(h.Trap(".0.2", ".9.1.0 s from-trap")) << h.Error();
    EXPECT_TRUE(h.WaitFor([&] { return h.Find("Alarm storm") != nullptr; })) << h.Dump();
    EXPECT_NE(h.Requests().find("get .1.3.6.1.4.1.32473.20.9.1.0"), std::string::npos) << h.Requests();
}

TEST_F(Traps, IndexesAndEventNumbersThatDoNotFitReadTheTableAgain)
{
    ObjItem* table = TrapTable();
    ASSERT_TRUE(table);
    h.Set(".8.1.1.2", "integer", "2");
    h.Set(".8.1.2.2", "string", "second");
    struct Case {
        const char* name;
        VarValue index;
        Texts rows;  // what the tree shows afterwards
    };
    std::vector<Case> cases(5);
    cases[0].name = "index of text kind";
    cases[0].index.SetText("7");
    cases[1].name = "empty index";
    cases[1].index.SetOctets("", 0);
    cases[2].name = "index ending inside a sub-identifier";
    cases[2].index.SetOctets("\x07\x81", 2);
    cases[3].name = "index longer than an OID";
    cases[3].index.SetOctets(std::string(200, '\x05').data(), 200);
    cases[4].name = "index that fills the OID to the last byte";
    cases[4].index.SetOctets(std::string(120, '\x05').data(), 120);
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // back to one row (a plain event reads the table); the device then has two
        h.Remove(".8.1.1.2");
        TreeRefreshCallback("eventTrap:RowAdded", TrapTable(), 0, nullptr, 0, 0, nullptr);
        ASSERT_TRUE(h.WaitFor([&] { return h.Texts("Trap row") == Texts{"Trap row 1 first"} && ChainRows() == 1; }))
            << h.Dump();
        h.Set(".8.1.1.2", "integer", "2");
        // the read again brings the device's rows; an insertion would add another one
        table = TrapTable();
        table->trapSequence = 0;
        TreeRefreshCallback("eventTrap:RowAdded", table, 1, &c.index, 1, 0, nullptr);
        EXPECT_TRUE(h.WaitFor([&] {
            return h.Texts("Trap row") == Texts{"Trap row 1 first", "Trap row 2 second"} && ChainRows() == 2;
        })) << h.Dump();
    }
    // an event number that wraps is the next one
    table = TrapTable();
    table->trapSequence = 0xFFFFFFFFu;
    ASSERT_TRUE(h.Trap(".0.1", RowTrap(0, 9, "ninth"))) << h.Error();
    EXPECT_TRUE(h.WaitFor([&] {
        return h.Texts("Trap row") == Texts{"Trap row 1 first", "Trap row 2 second", "Trap row 9 ninth"};
    })) << h.Dump();
    // a trap row whose binding carries no index is refused and the table read again
    h.Remove(".8.1.1.2");
    ASSERT_TRUE(h.Trap(".0.1", ".8.1.1 i 3 .8.1.2 s none .8.2.0 u 1")) << h.Error();
    EXPECT_TRUE(h.WaitFor([&] { return h.Texts("Trap row") == Texts{"Trap row 1 first"}; })) << h.Dump();
}
