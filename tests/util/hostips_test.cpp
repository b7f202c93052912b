// Local IPv4 interface list. Run by hostips_netns.sh inside a network namespace of its
// own, SKY_EXPECT_HOSTIPS lists "address/broadcast" pairs that must come back exactly;
// elsewhere only the rules every list keeps are checked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "util/CIPAddress.h"

namespace {

std::string Dotted(uint32_t a)
{
    CIPAddress ip;
    ip.SetIPv4(a);
    char buffer[UTIL_IPADDRESS_TEXT_SIZE];
    return ip.ToString(buffer, 0, false) ? buffer : "?";
}

class HostIPs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xUtilWinsockStartup()); }
    void TearDown() override { WSACleanup(); }
};

TEST_F(HostIPs, AddressesAndDirectedBroadcasts)
{
    uint32_t addresses[32], broadcasts[32];
    int n = GetHostIPs(addresses, 32, broadcasts, INVALID_SOCKET);
    std::set<std::string> got;
    for (int i = 0; i < n; ++i) {
        EXPECT_NE(0u, addresses[i]);
        EXPECT_NE(127u, addresses[i] & 0xFF) << "loopback listed";
        EXPECT_EQ(addresses[i], addresses[i] & broadcasts[i]);  // the broadcast covers the address
        got.insert(Dotted(addresses[i]) + "/" + Dotted(broadcasts[i]));
    }
    const char* expect = std::getenv("SKY_EXPECT_HOSTIPS");
    if (!expect)
        return;
    std::set<std::string> want;
    std::stringstream list(expect);
    for (std::string item; std::getline(list, item, ',');)
        want.insert(item);
    EXPECT_EQ(want, got);

    // the caller's socket serves as well, and the broadcasts are optional
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(INVALID_SOCKET, s);
    EXPECT_EQ(n, GetHostIPs(addresses, 32, nullptr, s));
    closesocket(s);
}

TEST_F(HostIPs, TooManyInterfacesGiveZero)
{
    uint32_t addresses[32];
    int all = GetHostIPs(addresses, 32, nullptr, INVALID_SOCKET);
    if (all < 1)
        GTEST_SKIP() << "no interface besides the loopback";
    // the loopback counts for the system's list, so one slot is always too few
    EXPECT_EQ(0, GetHostIPs(addresses, 1, nullptr, INVALID_SOCKET));
    EXPECT_EQ(0, GetHostIPs(addresses, 0, nullptr, INVALID_SOCKET));
}

}  // namespace
