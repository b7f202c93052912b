// The range search's address cursor, the libcurl write callback and the proxy rule,
// without network.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "discovery/CDFSPIPv4NoBc.h"

namespace {

std::vector<std::string> HandedOut(const char* first, const char* last, uint32_t* slots, size_t most = 1000)
{
    RangeCursor c = RangeBegin(inet_addr(first), inet_addr(last), slots);
    std::vector<std::string> out;
    uint32_t a = 0;
    while (out.size() < most && RangeTake(&c, &a)) {
        in_addr in;
        // The cursor's value goes into s_addr unchanged, so it has to be in network byte order, as
        // inet_addr gives it. inet_ntoa reuses its buffer, hence the copy into a string before the
        // next turn.
        in.s_addr = a;
        out.push_back(inet_ntoa(in));
    }
    return out;
}

}  // namespace

TEST(RangeCursor, Edges)
{
    struct Case {
        const char* first;
        const char* last;
        // Expected slot count: one per address for these short ranges, and 0 when either end is 0.
        uint32_t slots;
        std::vector<std::string> addresses;
    } cases[] = {
        {"10.0.0.1", "10.0.0.3", 3, {"10.0.0.1", "10.0.0.2", "10.0.0.3"}},
        {"10.0.0.3", "10.0.0.1", 3, {"10.0.0.1", "10.0.0.2", "10.0.0.3"}},  // reversed ends
        {"10.0.0.7", "10.0.0.7", 1, {"10.0.0.7"}},                          // one address
        {"0.0.0.0", "10.0.0.7", 0, {}},                                     // an end of 0
        {"10.0.0.7", "0.0.0.0", 0, {}},
        {"255.255.255.253", "255.255.255.255", 3, {"255.255.255.253", "255.255.255.254", "255.255.255.255"}},
        {"255.255.255.255", "255.255.255.255", 1, {"255.255.255.255"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " - " + c.last);
        // No case expects 99, so a RangeBegin that left the count unwritten, say for an empty
        // range, would fail the comparison.
        uint32_t slots = 99;
        EXPECT_EQ(c.addresses, HandedOut(c.first, c.last, &slots));
        EXPECT_EQ(c.slots, slots);
    }
}

TEST(RangeCursor, WideRangesUse256SlotsAndEveryAddressOnce)
{
    uint32_t slots = 0;
    std::vector<std::string> all = HandedOut("127.0.1.1", "127.0.2.44", &slots);
    EXPECT_EQ(256u, slots);
    ASSERT_EQ(300u, all.size());
    EXPECT_EQ("127.0.1.1", all.front());
    EXPECT_EQ("127.0.2.44", all.back());
    // Two full blocks of 256 make 512. The cap is raised to 2000 so that running past the highest
    // address would show as a larger count instead of being cut off.
    all = HandedOut("255.255.254.0", "255.255.255.255", &slots, 2000);
    EXPECT_EQ(256u, slots);
    EXPECT_EQ(512u, all.size()) << "the last address ends the range";
}

TEST(CurlWriteToBuffer, AppendsAndStopsAtTheLimit)
{
    // The last value is the limit in bytes. The first two writes, 4 and 2 * 3 = 6 bytes, fill it
    // exactly.
    NsLibCurl::CurlBuffer b = {nullptr, 0, 0, 10};
    char data[] = "abcdefghijkl";
    EXPECT_EQ(4u, NsLibCurl::CurlWriteToBuffer(data, 1, 4, &b));
    // Size and count are multiplied: the callback reports the bytes it took, 6, not the 3 items.
    EXPECT_EQ(6u, NsLibCurl::CurlWriteToBuffer(data + 4, 2, 3, &b));
    EXPECT_EQ(std::string("abcdefghij"), b.data);
    EXPECT_EQ(10u, b.length);
    // libcurl takes a return value other than the offered byte count as a write error and ends the
    // transfer. The refused byte must leave the length at 10.
    EXPECT_EQ(0u, NsLibCurl::CurlWriteToBuffer(data, 1, 1, &b)) << "past the limit";
    EXPECT_EQ(10u, b.length);
    std::free(b.data);

    // A limit of 0 means no limit, so 100000 bytes are taken in one call.
    NsLibCurl::CurlBuffer unbounded = {nullptr, 0, 0, 0};
    std::string big(100000, 'x');
    EXPECT_EQ(big.size(), NsLibCurl::CurlWriteToBuffer(&big[0], 1, big.size(), &unbounded));
    EXPECT_EQ(big, unbounded.data);
    std::free(unbounded.data);
}

TEST(UseProxyFor, BypassAndFamilies)
{
    NsLibCurl::ProxySettings none = {};
    NsLibCurl::ProxySettings set = {"192.0.2.8", 3128, "", 0, "10.0.0.0;255.0.0.0;192.168.1.0;255.255.255.0;",
                                    "", "", ""};
    struct Case {
        const NsLibCurl::ProxySettings* settings;
        bool secure;
        const char* target;
        bool proxy;
    } cases[] = {
        {&none, false, "198.51.100.1", false},
        {&set, false, "198.51.100.1", true},
        {&set, true, "198.51.100.1", false},  // no secure proxy
        {&set, false, "10.1.2.3", false},
        {&set, false, "192.168.1.77", false},
        {&set, false, "192.168.2.77", true},
        {&set, false, "2001:db8::1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        CIPAddress target;
        target.FromString(c.target);
        const char* address = nullptr;
        uint16_t port = 0;
        EXPECT_EQ(c.proxy, NsLibCurl::UseProxyFor(*c.settings, c.secure, target, &address, &port));
        // Address and port are checked just where a proxy is expected; the other cases make no
        // demand on them.
        if (c.proxy) {
            EXPECT_STREQ("192.0.2.8", address);
            EXPECT_EQ(3128, port);
        }
    }
}
