// The view harness itself: a 64-bit column reaches the community devices as decimal text and
// the SNMPv3 devices as a Counter64.
#include <gtest/gtest.h>

#include <string>

#include "viewharness.h"

namespace {

TEST(ViewHarness, SixtyFourBitColumnsByVersion)
{
    viewtest::ViewHarness h("ViewsBase.dsc", "ViewsBaseDev");
    ASSERT_TRUE(h.Start(".7.1.0 c64 5000000000\n")) << h.Error();
    const std::string oid = std::string(viewtest::kArc) + ".7.1.0";
    EXPECT_EQ("STRING: \"5000000000\"\n",
              skytest::HostQuery("snmpget -v1 -c public -t 2 -r 0 -Ov 127.0.0.1:" + std::to_string(h.agentPort()) +
                                     " " + oid,
                                 10000));
    EXPECT_EQ("Counter64: 5000000000\n",
              skytest::HostQuery(std::string("snmpget -v3 -l authPriv -u ") + viewtest::kV3User + " -a SHA-256 -A " +
                                     viewtest::kV3Password + " -x AES-256 -X " + viewtest::kV3Password +
                                     " -t 2 -r 0 -Ov 127.0.0.1:" + std::to_string(h.agentPort(true)) + " " + oid,
                                 10000));
}

}  // namespace
