// A device that stops answering collapses to its root once its requests ran out, and is
// rebuilt when it answers again (the agent stopped with SIGSTOP, continued with SIGCONT).
#include <gtest/gtest.h>

#include "zmtree_harness.h"

using zmtest::TreeHarness;

namespace {

const char kValues[] = R"(
.1.0 string far
.2.0 integer 0
.2.1.0 gauge 10
.3.1.1.1 integer 1
.3.1.2.1 integer 1
)";

}  // namespace

TEST(UnreachableDevice, CollapsesToItsRootAndIsRebuilt)
{
    TreeHarness h(kValues);
    ASSERT_TRUE(h.Start()) << h.Error();
    ASSERT_TRUE(h.WaitFor([&] { return h.Find("Row 1") && h.Find("Load 10"); })) << h.Dump();
    size_t shown = h.Nodes().size();

    ASSERT_TRUE(h.Freeze());
    // the re-send schedule runs out after 150 passes of up to 500 ms
    EXPECT_TRUE(h.WaitFor([&] { return h.Nodes().size() == 1; }, 150000)) << h.Dump();
    EXPECT_EQ(h.device()->errorStatus, -1);
    // the root stays; its value ran out with the requests
    EXPECT_EQ(h.Nodes()[0].depth, 0);
    EXPECT_EQ(h.Nodes()[0].image, 20);

    h.Set(".2.1.0", "gauge", "33");
    ASSERT_TRUE(h.Thaw());
    EXPECT_TRUE(h.WaitFor([&] { return h.Nodes().size() == shown && h.Find("Load 33") && h.Find("Row 1"); }, 60000))
        << h.Dump();
    EXPECT_EQ(h.device()->errorStatus, 0);
}
