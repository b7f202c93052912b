// Device tree over the live harness: nodes after the first answer, texts and images that
// follow the device's values, overlays of error and warning states with and without WAN,
// passive, hidden and counted items.
#include <gtest/gtest.h>

#include "zmtree_harness.h"

using zmtest::Node;
using zmtest::TreeHarness;

namespace {

const char kValues[] = R"(
.1.0 string alpha
.2.0 integer 0
.2.1.0 gauge 10
.2.2.0 integer 0
.3.1.1.1 integer 1
.3.1.1.2 integer 2
.3.1.2.1 integer 1
.3.1.2.2 integer 1
.4.1.1.4.98.101.116.97 string beta
.5.1.1.1 integer 1
.6.1.0 integer 0
.7.1.1.1 integer 1
.7.1.1.2 integer 0
.7.1.1.3 integer 1
.9.1.0 string calm
)";

const std::vector<Node> kFirstTree = {
    {0, "Dev alpha", 20, 0},
    {1, "Load 10", 30, 0},
    {1, "Quiet 0", 40, 0},
    {1, "Row 1", 50, 0},
    {1, "Row 2", 50, 0},
    {1, "Name beta", 52, 0},
    {1, "Five 1", 53, 0},
    {1, "Passive 10", 60, 0},
    {1, "Counted 3", 64, 0},
    {2, "Member 1 on", 66, 0},
    {2, "Member 0", 65, 0},
    {2, "Member 1 on", 66, 0},
    {1, "Trap row  ", 67, 0},
    {1, "Alarm calm", 68, 0},
    {1, "Mixed  ", 69, 0},
};

bool Settled(const TreeHarness& h, const std::vector<Node>& want)
{
    return h.Nodes() == want;
}

}  // namespace

TEST(DeviceTree, NodesAppearAfterTheFirstAnswer)
{
    TreeHarness h(kValues);
    ASSERT_TRUE(h.Start()) << h.Error();
    // nothing has been answered yet: the root alone, with no value
    std::vector<Node> before = h.Nodes();
    ASSERT_EQ(before.size(), 1u) << h.Dump();
    EXPECT_EQ(before[0].text, "Dev ");
    EXPECT_TRUE(h.WaitFor([&] { return Settled(h, kFirstTree); })) << h.Dump() << h.Trace();
}

TEST(DeviceTree, TextsAndImagesFollowTheValues)
{
    TreeHarness h(kValues);
    ASSERT_TRUE(h.Start()) << h.Error();
    ASSERT_TRUE(h.WaitFor([&] { return Settled(h, kFirstTree); })) << h.Dump();
    struct Case {
        const char* oid;
        const char* type;
        const char* value;
        const char* text;  // the node that shows it
        int image;
    } cases[] = {
        {".2.1.0", "gauge", "75", "Load 75 raised", 32},
        {".2.1.0", "gauge", "95", "Load 95 high", 31},
        {".2.1.0", "gauge", "20", "Load 20", 30},
        {".1.0", "string", "omega", "Dev omega", 20},
        {".3.1.2.2", "integer", "2", "Row 2 down", 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        h.Set(c.oid, c.type, c.value);
        EXPECT_TRUE(h.WaitFor([&] {
            auto n = h.Find(c.text);
            return n && n->image == c.image;
        })) << h.Dump();
    }
    // the passive item shows what the load item polled
    EXPECT_TRUE(h.Find("Passive 20")) << h.Dump();
}

TEST(DeviceTree, ErrorAndWarningOverlaysKeepTheWanOverlayOnTheRoot)
{
    TreeHarness h(kValues);
    ASSERT_TRUE(h.Start()) << h.Error();
    ASSERT_TRUE(h.WaitFor([&] { return Settled(h, kFirstTree); })) << h.Dump();
    // reached over WAN from now on: the next root update sets overlay 1
    h.device()->wanState = 2;
    struct Case {
        const char* name;
        const char* oid;
        const char* type;
        const char* value;
        const char* node;  // text of the changed node
        int nodeOverlay;
        int rootOverlay;
    } cases[] = {
        {"WAN alone", ".1.0", "string", "wan", "Load 10", 0, 1},
        {"load warning", ".2.1.0", "gauge", "75", "Load 75 raised", 4, 5},
        {"load error", ".2.1.0", "gauge", "95", "Load 95 high", 2, 3},
        {"error image 10 gets none", ".2.1.0", "gauge", "10", "Quiet 0", 0, 1},
        {"quiet error", ".2.2.0", "integer", "2", "Quiet 2 failed", 0, 3},
        {"warning image 123 gets none", ".2.2.0", "integer", "1", "Quiet 1 degraded", 0, 5},
        {"row error", ".2.2.0", "integer", "0", "Quiet 0", 0, 1},
        {"row down", ".3.1.2.1", "integer", "2", "Row 1 down", 2, 3},
        {"all clear", ".3.1.2.1", "integer", "1", "Row 1", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.Set(c.oid, c.type, c.value);
        EXPECT_TRUE(h.WaitFor([&] {
            auto n = h.Find(c.node);
            std::vector<Node> all = h.Nodes();
            return n && n->overlay == c.nodeOverlay && !all.empty() && all[0].overlay == c.rootOverlay;
        })) << h.Dump();
    }
    // the root's own error state: overlay 3 without WAN would be 2
    h.device()->wanState = 0;
    h.Set(".2.0", "integer", "2");
    EXPECT_TRUE(h.WaitFor([&] {
        std::vector<Node> all = h.Nodes();
        return !all.empty() && all[0].text == "Dev wan failed" && all[0].image == 21 && all[0].overlay == 2;
    })) << h.Dump();
}

TEST(DeviceTree, HiddenItemsAndCountedChildren)
{
    TreeHarness h(kValues);
    ASSERT_TRUE(h.Start()) << h.Error();
    ASSERT_TRUE(h.WaitFor([&] { return Settled(h, kFirstTree); })) << h.Dump();
    // shown with its child once its state allows it, then hidden again with the child
    h.Set(".6.1.0", "integer", "1");
    ASSERT_TRUE(h.WaitFor([&] { return h.ChildTexts("Shown 1") == std::vector<std::string>{"Inner"}; })) << h.Dump();
    h.Set(".6.1.0", "integer", "0");
    ASSERT_TRUE(h.WaitFor([&] { return !h.Find("Shown 1") && !h.Find("Inner"); })) << h.Dump();
    // the counter follows the rows shown below the parent
    h.Set(".7.1.1.4", "integer", "1");
    EXPECT_TRUE(h.WaitFor([&] { return h.Find("Counted 4") != nullptr; })) << h.Dump();
    h.Remove(".7.1.1.4");
    h.Remove(".7.1.1.3");
    EXPECT_TRUE(h.WaitFor([&] { return h.Find("Counted 2") != nullptr; })) << h.Dump();
}
