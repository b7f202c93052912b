// The host peers that the SNMP tests rely on: snmpd serving a fixture file and the
// scripted peer, both reached from a test program.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>

#include "support/testsupport.h"
#include "support/unixhost.h"

namespace {

std::string Get(int port, const std::string& args, std::string& out) {
    // a loaded machine's peer may answer late: a lost answer is asked for again
    out = skytest::HostQuery("snmpget -v1 -c public -t 2 -r 3 -Ov 127.0.0.1:" + std::to_string(port) + " " + args,
                             20000);
    // Returned as well as stored, so that a check can compare the value inline and still print or
    // test out afterwards.
    return out;
}

TEST(HostPeers, ShellReportsStatusAndOutput) {
    std::string out;
    // The shell joins the two quoted parts into one word, its. HostShell runs the command in
    // parentheses, so exit 4 ends only that subshell and the status can still be recorded.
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
    // The agent keeps running here: the new value must come from the changed file, not from a
    // restart.
    ASSERT_TRUE(skytest::WriteFile(fixture, ".1.3.6.1.4.1.32473.1.1.0 string Router B\n"));
    // the file is rewritten in place: a read in the middle may see it empty for a moment
    for (int i = 0; i < 40 && Get(agent.port(), ".1.3.6.1.4.1.32473.1.1.0", out) != "STRING: \"Router B\"\n"; ++i)
        Sleep(250);
    // out holds the loop's last answer, so a value that never changed fails here, after 40 tries
    // with 250 ms between them.
    EXPECT_EQ(out, "STRING: \"Router B\"\n");
}

// SETs reach the SET log in order (one of the wrong type too), create rows below a create prefix,
// and successive Gets walk a sequence whose last value repeats.
TEST(HostPeers, SimulatedDeviceLogsSetsCreatesRowsAndServesSequences) {
    skytest::TempDir d;
    const std::string fixture = d.file("values.txt");
    ASSERT_TRUE(skytest::WriteFile(fixture, ".1.3.6.1.4.1.32473.1.2.0 string old\n"
                                            ".1.3.6.1.4.1.32473.1.5 create\n"
                                            ".1.3.6.1.4.1.32473.1.3.0 seq:integer -70|-60|-50\n"));
    const std::string setLog = skytest::HostPath(d.file("sets.log"));
    // The empty request log is passed on as "-", which keeps the SET log in its place among the
    // script's arguments.
    skytest::SnmpAgent agent({"rocommunity public 127.0.0.1", "rwcommunity private 127.0.0.1",
                              skytest::SimDeviceLine(skytest::HostPath(fixture), "", setLog)});
    ASSERT_TRUE(agent.Start()) << agent.Log();
    const std::string target = " -v2c -c private -t 2 -r 0 127.0.0.1:" + std::to_string(agent.port());
    std::string out;
    EXPECT_EQ(0, skytest::HostShell("snmpset" + target + " .1.3.6.1.4.1.32473.1.2.0 s '' "
                                    ".1.3.6.1.4.1.32473.1.5.7 s 'new row'", 10000, &out)) << out;
    // An integer for a string value must be refused, yet the log compared below still has to show
    // the attempt.
    EXPECT_NE(0, skytest::HostShell("snmpset" + target + " .1.3.6.1.4.1.32473.1.2.0 i 4", 10000, &out));
    EXPECT_EQ((std::vector<std::string>{".1.3.6.1.4.1.32473.1.2.0 string \"\"",
                                        ".1.3.6.1.4.1.32473.1.5.7 string \"new row\"",
                                        ".1.3.6.1.4.1.32473.1.2.0 integer 4"}),
              skytest::SimDeviceSets(setLog));
    // The created row is also written back to the fixture, there without the quotes that the log
    // puts around strings.
    EXPECT_NE(skytest::ReadFile(fixture).find(".1.3.6.1.4.1.32473.1.5.7 string new row"), std::string::npos);
    std::string values;
    // Four reads of three values: -70, -60, -50, and then -50 again because the sequence stays at
    // its end.
    for (int i = 0; i < 4; ++i)
        values += Get(agent.port(), ".1.3.6.1.4.1.32473.1.3.0", out);
    EXPECT_EQ(values, "INTEGER: -70\nINTEGER: -60\nINTEGER: -50\nINTEGER: -50\n");
}

TEST(HostPeers, ScriptedPeerLogsSetBindingsAndRefusesThem) {
    skytest::TempDir d;
    ASSERT_TRUE(skytest::WriteFile(d.file("v.txt"), ".1.3.6.1.4.1.32473.1.1.0 integer 1\n"));
    // One script step is used per request: the first SET is answered, the second gets error status
    // 4, which snmpset reports as readOnly.
    skytest::ScriptedPeer peer(skytest::HostPath(d.file("v.txt")), R"(["answer","error:4:2"])", 20);
    ASSERT_TRUE(peer.Start());
    // Both bindings name the same object with different types, so the log must keep each of them,
    // in order, and not merge them by name.
    const std::string set = "snmpset -v1 -c private -t 1 -r 0 127.0.0.1:" + std::to_string(peer.port()) +
                            " .1.3.6.1.4.1.32473.1.4.0 i 5 .1.3.6.1.4.1.32473.1.4.0 u 6";
    std::string out;
    EXPECT_EQ(0, skytest::HostShell(set, 5000, &out)) << out;
    EXPECT_NE(0, skytest::HostShell(set, 5000, &out));
    EXPECT_NE(out.find("readOnly"), std::string::npos) << out;
    const std::string log = peer.RequestLog();
    const std::string sets = R"("sets": [["1.3.6.1.4.1.32473.1.4.0", "integer", "5"], )"
                             R"(["1.3.6.1.4.1.32473.1.4.0", "gauge", "6"]])";
    size_t first = log.find(sets);
    EXPECT_NE(first, std::string::npos) << log;
    // Searching from first + 1 demands a second copy, so the refused SET must be logged like the
    // accepted one. If the first search failed, first + 1 wraps to 0 and this one fails too.
    EXPECT_NE(log.find(sets, first + 1), std::string::npos) << log;
}

TEST(HostPeers, ScriptedPeerMisbehavesInOrder) {
    skytest::TempDir d;
    ASSERT_TRUE(skytest::WriteFile(d.file("v.txt"), ".1.3.6.1.4.1.32473.1.1.0 integer -5\n"));
    skytest::ScriptedPeer peer(skytest::HostPath(d.file("v.txt")), R"(["toobig","answer"])", 20);
    ASSERT_TRUE(peer.Start());
    std::string out;
    // snmpget prints the error on its error stream; HostQuery returns that text because the normal
    // output is empty.
    EXPECT_NE(Get(peer.port(), ".1.3.6.1.4.1.32473.1.1.0", out).find("tooBig"), std::string::npos) << out;
    EXPECT_EQ(Get(peer.port(), ".1.3.6.1.4.1.32473.1.1.0", out), "INTEGER: -5\n");
    EXPECT_NE(peer.RequestLog().find("\"type\": 160"), std::string::npos);
}

// The suite's network namespace holds only loopback: a datagram to any other host fails at once
// instead of leaving the machine.
TEST(TestNetwork, OutsideAddressIsUnreachable) {
    // Outside the namespace the datagram could really leave the machine, so the test is skipped
    // there.
    if (!getenv("SKY_TEST_NETNS"))
        GTEST_SKIP() << "not inside the suite's network namespace (needs root)";
    WSADATA wsa;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(s, INVALID_SOCKET);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    // This address is from a block reserved for documentation, so it belongs to no real host.
    inet_pton(AF_INET, "192.0.2.1", &to.sin_addr);
    const char byte = 0;
    // UDP sends normally succeed whether or not anyone listens, so an error here comes from the
    // missing route.
    EXPECT_EQ(sendto(s, &byte, 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENETUNREACH);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_port = htons(9);
    inet_pton(AF_INET, "127.0.0.1", &self.sin_addr);
    // The same socket must still reach loopback, which shows that the failure above was due to the
    // address. No listener is needed: 1 is the count of bytes handed over.
    EXPECT_EQ(sendto(s, &byte, 1, 0, reinterpret_cast<sockaddr*>(&self), sizeof(self)), 1) << WSAGetLastError();
    closesocket(s);
    WSACleanup();
}

}  // namespace
