// The host peers that the SNMP tests rely on: snmpd serving a fixture file and the
// scripted peer, both reached from a test program.
#include <gtest/gtest.h>

#include "support/testsupport.h"
#include "support/unixhost.h"

namespace {

std::string Get(int port, const std::string& args, std::string& out) {
    skytest::HostShell("snmpget -v1 -c public -t 1 -r 0 -Ov 127.0.0.1:" + std::to_string(port) + " " + args, 5000,
                       &out);
    return out;
}

TEST(HostPeers, ShellReportsStatusAndOutput) {
    std::string out;
    EXPECT_EQ(skytest::HostShell("echo 'it''s'; exit 4", 5000, &out), 4);
    EXPECT_EQ(out, "its\n");
}

TEST(HostPeers, SimulatedDeviceFollowsItsFixture) {
    skytest::TempDir d;
    const std::string fixture = d.file("values.txt");
    ASSERT_TRUE(skytest::WriteFile(fixture, ".1.3.6.1.4.1.32473.1.1.0 string Router A\n"));
    skytest::SnmpAgent agent({"rocommunity public 127.0.0.1", skytest::SimDeviceLine(skytest::HostPath(fixture))});
    ASSERT_TRUE(agent.Start()) << agent.Log();
    std::string out;
    EXPECT_EQ(Get(agent.port(), ".1.3.6.1.4.1.32473.1.1.0", out), "STRING: \"Router A\"\n");
    ASSERT_TRUE(skytest::WriteFile(fixture, ".1.3.6.1.4.1.32473.1.1.0 string Router B\n"));
    EXPECT_EQ(Get(agent.port(), ".1.3.6.1.4.1.32473.1.1.0", out), "STRING: \"Router B\"\n");
}

TEST(HostPeers, ScriptedPeerMisbehavesInOrder) {
    skytest::TempDir d;
    ASSERT_TRUE(skytest::WriteFile(d.file("v.txt"), ".1.3.6.1.4.1.32473.1.1.0 integer -5\n"));
    skytest::ScriptedPeer peer(skytest::HostPath(d.file("v.txt")), R"(["toobig","answer"])", 20);
    ASSERT_TRUE(peer.Start());
    std::string out;
    EXPECT_NE(Get(peer.port(), ".1.3.6.1.4.1.32473.1.1.0", out).find("tooBig"), std::string::npos) << out;
    EXPECT_EQ(Get(peer.port(), ".1.3.6.1.4.1.32473.1.1.0", out), "INTEGER: -5\n");
    EXPECT_NE(peer.RequestLog().find("\"type\": 160"), std::string::npos);
}

}  // namespace
