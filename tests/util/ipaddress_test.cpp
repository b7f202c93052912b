// Address values: parsing with ports, printing, socket addresses, resolution, order;
// MAC vendor texts; the netmask helpers of address fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "source/trace_capture.h"
#include "util/CIPAddress.h"
#include "util/macvendor.h"

namespace {

// The .invalid top-level domain is reserved and has no hosts, so a resolver that did look the name
// up would still find nothing.
const char kUnresolvable[] = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.invalid";

// Winsock for the whole program. Wine's audio drivers are switched off for the run:
// without a sound device each MessageBeep of the input filter would wait seconds.
class Winsock : public ::testing::Environment {
public:
    // A failed Winsock start returns here at once through ASSERT_TRUE, which leaves drivers_ null,
    // and TearDown then keeps its hands off the registry.
    void SetUp() override
    {
        ASSERT_TRUE(xUtilWinsockStartup());
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\Drivers", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &drivers_, nullptr) == ERROR_SUCCESS) {
            // Null output pointers make this a pure existence test. A value the user already has
            // is neither overwritten here nor deleted in TearDown.
            hadAudio_ = RegQueryValueExA(drivers_, "Audio", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
            if (!hadAudio_)
                RegSetValueExA(drivers_, "Audio", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
        }
    }
    void TearDown() override
    {
        if (drivers_) {
            if (!hadAudio_)
                RegDeleteValueA(drivers_, "Audio");
            RegCloseKey(drivers_);
        }
        WSACleanup();
    }

private:
    HKEY drivers_ = nullptr;
    bool hadAudio_ = false;
};
// The initializer runs before main, so the environment is registered before the tests start. SetUp
// itself runs later, inside RUN_ALL_TESTS. GoogleTest owns and deletes the object, so it must not
// be deleted here; the variable only gives the call a place at namespace scope.
const auto* g_winsock = ::testing::AddGlobalTestEnvironment(new Winsock);

// Copies the result into a string before the local buffer goes away. A null result becomes
// "(null)", because building a std::string from null is undefined; a failed conversion then shows
// up as an ordinary mismatch. Port 0 prints no port.
std::string Text(const CIPAddress& a, uint16_t port = 0, bool withoutScope = false)
{
    char buffer[UTIL_IPADDRESS_TEXT_SIZE];
    const char* t = a.ToString(buffer, port, withoutScope);
    return t ? t : "(null)";
}

// One row of input and expected result. When ok is false the remaining fields are filler and are
// not compared. ok with IPADDR_NONE means the text was accepted as a host name: no address is set
// yet, but the port has been split off.
struct PortCase {
    const char* input;
    bool ok;
    int family;
    const char* rest;      // text after the call
    uint16_t port;
    // Null also skips the scope comparison, since a host name has no numeric address to read.
    const char* address;   // printed form of the numeric address, or null
    uint32_t scope;
};

const PortCase kPortCases[] = {
    {"192.168.1.1:161", true, IPADDR_V4, "192.168.1.1", 161, "192.168.1.1", 0},
    {"  10.0.0.2", true, IPADDR_V4, "10.0.0.2", 0, "10.0.0.2", 0},
    {"[fe80::1%4]:161", true, IPADDR_V6, "fe80::1%4", 161, "fe80::1%4", 4},
    {"[2001:db8::5]", true, IPADDR_V6, "2001:db8::5", 0, "2001:db8::5", 0},
    {"[::1]:161", true, IPADDR_V6, "::1", 161, "::1", 0},
    {"::1]:161", false, IPADDR_NONE, nullptr, 0, nullptr, 0},
    {"[]:80", true, IPADDR_V6, "", 80, "::", 0},
    {"[192.168.1.1]:161", false, IPADDR_NONE, nullptr, 0, nullptr, 0},
    {"[fe80::1", true, IPADDR_NONE, "[fe80", 0, nullptr, 0},
    {"router.lan:8080", true, IPADDR_NONE, "router.lan", 8080, nullptr, 0},
    {"router.lan", true, IPADDR_NONE, "router.lan", 0, nullptr, 0},
    {"router", false, IPADDR_NONE, nullptr, 0, nullptr, 0},
    {"router:161", false, IPADDR_NONE, nullptr, 0, nullptr, 0},
    {"fe80::1", true, IPADDR_V6, "fe80::1", 0, "fe80::1", 0},
    {"::1", true, IPADDR_V6, "::1", 0, "::1", 0},
    {"2001:db8::1", true, IPADDR_V6, "2001:db8::1", 0, "2001:db8::1", 0},
    {"1host.lan:23", true, IPADDR_NONE, "1host.lan", 23, nullptr, 0},
    {"10.0.0.300:1", false, IPADDR_NONE, nullptr, 0, nullptr, 0},
    {"_srv:99", true, IPADDR_NONE, "_srv", 99, nullptr, 0},
    {"", false, IPADDR_NONE, nullptr, 0, nullptr, 0},
    {"   ", false, IPADDR_NONE, nullptr, 0, nullptr, 0},
};

TEST(IPAddressParse, WithPortTable)
{
    for (const PortCase& c : kPortCases) {
        SCOPED_TRACE(c.input);
        char text[128];
        // The parser writes into its argument, so the literal needs a writable copy. A new row
        // must stay below 128 characters including the terminating zero.
        std::strcpy(text, c.input);
        CIPAddress a;
        // Starts at a value that no row expects. Rows without a port expect 0, so they pass only
        // if the call really stores 0 rather than leaving the variable alone.
        uint16_t port = 12345;
        EXPECT_EQ(c.ok, a.FromStringWithPort(text, &port));
        if (!c.ok)
            continue;
        EXPECT_EQ(c.family, a.GetFamily());
        EXPECT_STREQ(c.rest, text);
        EXPECT_EQ(c.port, port);
        if (c.address) {
            EXPECT_EQ(c.address, Text(a));
            // 99 is no row's scope, so GetIPv6 has to write the output even for IPv4 rows, where 0
            // is expected.
            uint32_t scope = 99;
            a.GetIPv6(&scope);
            EXPECT_EQ(c.scope, scope);
        }
    }
}

// One object is reused throughout, so a failing text also has to clear what came before: after
// "fe80::1%7" has set IPv6, "router.lan" must bring the family back to IPADDR_NONE.
TEST(IPAddressParse, FromStringForms)
{
    CIPAddress a;
    a.FromString("255.255.255.255");
    EXPECT_EQ(IPADDR_NONE, a.GetFamily());  // the failure value of inet_addr
    a.FromString("192.0.2.7");
    EXPECT_EQ(IPADDR_V4, a.GetFamily());
    EXPECT_EQ(inet_addr("192.0.2.7"), a.GetIPv4());
    a.FromString("fe80::1%7");
    EXPECT_EQ(IPADDR_V6, a.GetFamily());
    EXPECT_EQ(7u, a.GetScopeId());
    a.FromString("router.lan");
    EXPECT_EQ(IPADDR_NONE, a.GetFamily());
    // Null text gives no address even with a family hint. Empty text with the same hint, just
    // below, gives the zero address of that family instead.
    a.FromString(nullptr, IPADDR_V4);
    EXPECT_EQ(IPADDR_NONE, a.GetFamily());

    a.FromString("", IPADDR_V4);
    EXPECT_EQ(IPADDR_V4, a.GetFamily());
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ("0.0.0.0", Text(a));
    a.FromString("", IPADDR_V6);
    EXPECT_EQ(IPADDR_V6, a.GetFamily());
    EXPECT_TRUE(a.IsEmpty());
    a.FromString("");
    EXPECT_EQ(IPADDR_NONE, a.GetFamily());
    // IsEmpty is true both for an object without a family and for a zero address, so only
    // GetFamily can tell the two apart.
    EXPECT_TRUE(a.IsEmpty());
    a.FromString("::2");
    EXPECT_FALSE(a.IsEmpty());
}

// Texts that start with a bracket are refused with a trace line; the others are refused without
// that line. Even a trailing blank is too much for FromString, whereas FromStringWithPort accepts
// leading ones.
TEST(IPAddressParse, FromStringTakesNoBracketsOrPort)
{
    // the resolver would read these as an address and drop the port
    const struct {
        const char* text;
        bool traced;
    } cases[] = {
        {"[::1]:161", true}, {"[::1]", true}, {"[fe80::1%4]:161", true}, {"[10.0.0.1]:161", true},
        {"::1]:161", false}, {"fe80::1%4:161", false}, {"::1 ", false}, {"::1/64", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Created inside the loop and before the call, so the text examined belongs to this case
        // and not to an earlier one.
        TraceCapture trace;
        CIPAddress a;
        a.FromString(c.text);
        EXPECT_EQ(IPADDR_NONE, a.GetFamily());
        std::string text = trace.Text();
        // Compares the flag with whether the message was found, so rows with false also prove that
        // the message is absent.
        EXPECT_EQ(c.traced, text.find(std::string("Address in brackets refused: ") + c.text) != std::string::npos)
            << text;
    }
}

// An IPv6 address gets brackets only when a port follows, because its own colons would otherwise
// run into the port. Leaving out the scope is independent of that: "[fe80::1%4]:161" becomes
// "[fe80::1]:161".
TEST(IPAddressPrint, PortsAndScopes)
{
    CIPAddress v4;
    v4.FromString("192.168.1.1");
    EXPECT_EQ("192.168.1.1", Text(v4));
    EXPECT_EQ("192.168.1.1:161", Text(v4, 161));
    CIPAddress v6;
    v6.FromString("fe80::1%4");
    EXPECT_EQ("fe80::1%4", Text(v6));
    EXPECT_EQ("fe80::1", Text(v6, 0, true));
    EXPECT_EQ("[fe80::1%4]:161", Text(v6, 161));
    EXPECT_EQ("[fe80::1]:161", Text(v6, 161, true));

    char buffer[UTIL_IPADDRESS_TEXT_SIZE];
    EXPECT_STREQ("[fe80::1%4]:8", CIPAddress::ToString(v6, buffer, 8, false));
    CIPAddress none;
    // For an address without a family the variants differ: the buffer and heap forms return null,
    // while the static form returns an empty string. Callers of the first two must check before
    // using the result.
    EXPECT_EQ(nullptr, none.ToString(buffer, 0, false));
    EXPECT_EQ(nullptr, none.ToStringAlloc(0, false));
    EXPECT_STREQ("", none.ToStringStatic(0, false));

    // The caller owns this text and releases it with free, not delete.
    char* heap = v4.ToStringAlloc(80, false);
    ASSERT_NE(nullptr, heap);
    EXPECT_STREQ("192.168.1.1:80", heap);
    std::free(heap);
    EXPECT_STREQ("192.168.1.1", v4.ToStringStatic(0, false));
}

// ToSockAddr returns a heap block that the caller must free, and takes the port in host order
// while the structure holds it in network order. The length argument may be left out.
TEST(IPAddressPrint, SocketAddressesRoundTrip)
{
    CIPAddress v6;
    v6.FromString("2001:db8::42%3");
    int length = 0;
    sockaddr* sa = v6.ToSockAddr(161, false, &length);
    ASSERT_NE(nullptr, sa);
    EXPECT_EQ(static_cast<int>(sizeof(sockaddr_in6)), length);
    const sockaddr_in6* s6 = reinterpret_cast<const sockaddr_in6*>(sa);
    EXPECT_EQ(AF_INET6, s6->sin6_family);
    EXPECT_EQ(htons(161), s6->sin6_port);
    EXPECT_EQ(3u, s6->sin6_scope_id);
    CIPAddress back;
    uint16_t port = 0;
    EXPECT_TRUE(back.FromSockAddr(sa, &port));
    EXPECT_EQ(161, port);
    // A result of 0 covers the scope as well as the address, as the order test shows, so scope 3
    // must have survived the trip.
    EXPECT_EQ(0, back.Compare(v6));
    std::free(sa);

    sa = v6.ToSockAddr(0, true);
    EXPECT_EQ(0u, reinterpret_cast<const sockaddr_in6*>(sa)->sin6_scope_id);
    std::free(sa);

    CIPAddress v4;
    // SetIPv4 takes the address in network byte order, just as inet_addr returns it.
    v4.SetIPv4(inet_addr("10.1.2.3"));
    sa = v4.ToSockAddr(162, false, &length);
    ASSERT_NE(nullptr, sa);
    EXPECT_EQ(AF_INET, sa->sa_family);
    EXPECT_EQ(htons(162), reinterpret_cast<const sockaddr_in*>(sa)->sin_port);
    std::free(sa);
    EXPECT_EQ(nullptr, CIPAddress().ToSockAddr(1, false));
}

TEST(IPAddressOrder, CompareAndOperators)
{
    auto make = [](const char* t) {
        CIPAddress a;
        a.FromString(t);
        return a;
    };
    EXPECT_LT(make("10.0.0.2").Compare(make("10.0.0.10")), 0);
    EXPECT_GT(make("10.0.0.10").Compare(make("10.0.0.2")), 0);
    EXPECT_LT(make("255.0.0.1").Compare(make("::")), 0);  // every IPv4 before every IPv6
    // An address without a family sorts before a real one, and two such addresses are equal.
    EXPECT_LT(CIPAddress().Compare(make("0.0.0.1")), 0);
    EXPECT_EQ(0, CIPAddress().Compare(CIPAddress()));
    // The scope breaks the tie between otherwise equal addresses, and it counts for == and != too.
    EXPECT_LT(make("fe80::1%1").Compare(make("fe80::1%2")), 0);
    // High groups outweigh low ones: the 1 in the fourth group beats ffff in the last.
    EXPECT_LT(make("fe80::ffff").Compare(make("fe80:0:0:1::")), 0);
    EXPECT_TRUE(make("fe80::1%2") == make("fe80::1%2"));
    EXPECT_TRUE(make("fe80::1%2") != make("fe80::1"));

    CIPAddressPort a(make("10.0.0.1"), 161), b(make("10.0.0.1"), 162), c(make("10.0.0.2"), 1);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b < c);
    EXPECT_TRUE(c > a);
    EXPECT_TRUE(a == CIPAddressPort(make("10.0.0.1"), 161));
    EXPECT_TRUE(a != b);
    EXPECT_EQ(0, a.Compare(a));
    CIPAddressPort copy = c;
    EXPECT_EQ(1, copy.GetPort());
    EXPECT_EQ(0, copy.Compare(c));
}

TEST(IPAddressResolve, NamesAndFilters)
{
    CIPAddress a;
    // Without a family argument the IPv4 address is expected, even on a machine where localhost
    // also stands for ::1.
    EXPECT_TRUE(a.Resolve("localhost"));
    EXPECT_EQ(IPADDR_V4, a.GetFamily());
    EXPECT_EQ("127.0.0.1", Text(a));

    EXPECT_TRUE(a.Resolve("127.0.0.5"));
    EXPECT_EQ("127.0.0.5", Text(a));

    // a label over 63 characters: the resolver refuses it without asking a name server
    EXPECT_FALSE(a.Resolve(kUnresolvable));
    EXPECT_EQ(IPADDR_NONE, a.GetFamily());
    EXPECT_FALSE(a.Resolve(""));

    // The callback judges a candidate address, and false rejects it. A numeric text has just one
    // candidate, so rejecting it leaves nothing and Resolve fails. Having no captures, the lambda
    // converts to a plain function pointer; state would have to travel through the void pointer.
    auto refuse = [](const CIPAddress&, void*) { return false; };
    EXPECT_FALSE(a.Resolve("127.0.0.1", 0, nullptr, refuse, nullptr));
    // A flag that is already nonzero on entry makes Resolve fail, even for a numeric text that
    // needs no lookup.
    volatile char abort = 1;
    EXPECT_FALSE(a.Resolve("127.0.0.1", 0, &abort));

    EXPECT_TRUE(a.Resolve("::1", IPADDR_V6));
    EXPECT_EQ(IPADDR_V6, a.GetFamily());
}

// Upper and lower case letters both occur among the accepted rows. 'm' gives 27 bits (224 is
// 11100000, so 24 + 3) and 'T' gives 12 (240 is 11110000, so 8 + 4). Anything unknown, digits
// included, yields null.
TEST(Netmask, Letters)
{
    const struct {
        int letter;
        const char* mask;
    } cases[] = {{'a', "255.0.0.0"}, {'B', "255.255.0.0"}, {'c', "255.255.255.0"},
                 {'D', "255.255.255.255"}, {'m', "255.255.255.224"}, {'T', "255.240.0.0"},
                 {'x', nullptr}, {'1', nullptr}};
    for (const auto& c : cases) {
        const char* m = xUtilNetmaskFromLetter(c.letter);
        if (c.mask)
            EXPECT_STREQ(c.mask, m);
        else
            EXPECT_EQ(nullptr, m);
    }
}

// The array reference lets only six-byte arrays through. The returned count must equal the text
// length without the terminating zero, which makes it 0 for an address that gets no text.
std::string Mac(const uint8_t (&mac)[6], bool nameOnly)
{
    char text[UTIL_MAC_TEXT_SIZE];
    int n = xUtilFormatMacAddress(text, mac, nameOnly);
    EXPECT_EQ(static_cast<int>(std::strlen(text)), n);
    return text;
}

// The full form adds the bytes that the matched prefix leaves over. A 36-bit prefix leaves 12
// bits: 70-b3-d5-f2-f1-23 ends in "01:23". A 28-bit prefix leaves 20 bits, whose first digit is
// printed without padding: 20-85-93-b1-22-33 ends in "1:22:33". Vendor names with a comma are
// quoted in the full form only. For a local address, clearing the 0x02 bit of the first byte can
// reveal the vendor: 02-00-0c becomes 00-00-0c.
TEST(MacVendor, WellKnownAndRegistries)
{
    const struct {
        uint8_t mac[6];
        const char* full;
        const char* name;
    } cases[] = {
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, " (Broadcast)", "Broadcast"},
        {{0x01, 0x00, 0x5e, 0x00, 0x00, 0xfb}, " (IPv4-MCast 00:00:fb)", "IPv4-MCast"},
        {{0x01, 0x00, 0x5e, 0x7f, 0x00, 0x01}, " (IPv4-MCast 7f:00:01)", "IPv4-MCast"},
        {{0x01, 0x00, 0x5e, 0x00, 0x00, 0x02}, " (IPv4-All-Routers(?))", "IPv4-All-Routers(?)"},
        {{0x00, 0x00, 0x5e, 0x00, 0x01, 0x07}, " (VRRP(?) 07)", "VRRP(?)"},
        {{0x33, 0x33, 0x00, 0x00, 0x00, 0x01}, " (IPv6-MCast 00:00:00:01)", "IPv6-MCast"},
        {{0x01, 0x80, 0xc2, 0x00, 0x00, 0x0e}, " (LLDP)", "LLDP"},
        // outside the IPv4 multicast mask: no vendor for a group address
        {{0x01, 0x00, 0x5e, 0x80, 0x00, 0x01}, "", ""},
        // OUI (MA-L)
        {{0x00, 0x00, 0x0c, 0x12, 0x34, 0x56}, " (\"Cisco Systems, Inc\" 12:34:56)", "Cisco Systems, Inc"},
        // Individual Address Block below 00-50-C2: 36 bits decide
        {{0x00, 0x50, 0xc2, 0x7d, 0x5a, 0xbc}, " (DEUTA-WERKE GmbH 0a:bc)", "DEUTA-WERKE GmbH"},
        // MA-S block of the registration authority's prefix
        {{0x70, 0xb3, 0xd5, 0xf2, 0xf1, 0x23}, " (TELEPLATFORMS 01:23)", "TELEPLATFORMS"},
        // MA-M block
        {{0x20, 0x85, 0x93, 0xb1, 0x22, 0x33}, " (IOG Products LLC 1:22:33)", "IOG Products LLC"},
        // locally administered form of a known vendor
        {{0x02, 0x00, 0x0c, 0x01, 0x02, 0x03}, " (\"Cisco Systems, Inc(local-0)\" 01:02:03)",
         "Cisco Systems, Inc(local-0)"},
        // local bit and bits 0x1C: the third attempt
        {{0x0e, 0x00, 0x0c, 0x01, 0x02, 0x03}, " (\"Cisco Systems, Inc(local-3)\" 01:02:03)",
         "Cisco Systems, Inc(local-3)"},
        // locally administered without any vendor
        {{0xfe, 0xff, 0xff, 0x00, 0x00, 0x01}, "(locally-adm.)", "(locally-adm.)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.full, Mac(c.mac, false));
        EXPECT_EQ(c.name, Mac(c.mac, true));
    }
}

// The strict comparison rules out duplicate prefixes as well as wrong order. The counts are lower
// bounds, so a table may grow without a change here, but a truncated one fails. A name may have at
// most 95 characters.
TEST(MacVendor, TablesAreSortedAndFull)
{
    const struct {
        const UTIL_MACVENDOR* table;
        size_t count;
        size_t atLeast;
    } tables[] = {{g_macVendorOui, g_macVendorOuiCount, 20000},
                  {g_macVendorMam, g_macVendorMamCount, 1000},
                  {g_macVendorMas, g_macVendorMasCount, 4000}};
    for (const auto& t : tables) {
        EXPECT_GE(t.count, t.atLeast);
        for (size_t i = 1; i < t.count; ++i)
            ASSERT_LT(t.table[i - 1].prefix, t.table[i].prefix) << i;
        for (size_t i = 0; i < t.count; ++i)
            ASSERT_LT(std::strlen(t.table[i].name), 96u);
    }
}

// An address field with the IP filter in a dialog-like parent.
class IpFields : public ::testing::Test {
protected:
    // The windows are never made visible. 101 and 102 are the child control ids, passed in the
    // menu parameter, and the mask test hands the same numbers to xUtilIpMaskComplete.
    void SetUp() override
    {
        parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, parent);
        address = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 100, 20, parent,
                                  reinterpret_cast<HMENU>(101), GetModuleHandleA(nullptr), nullptr);
        mask = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 30, 100, 20, parent,
                               reinterpret_cast<HMENU>(102), GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, address);
        ASSERT_NE(nullptr, mask);
    }
    // Destroying the parent destroys both edit fields with it.
    void TearDown() override { DestroyWindow(parent); }
    std::string Get(HWND w)
    {
        char t[256];
        GetWindowTextA(w, t, sizeof t);
        return t;
    }
    HWND parent = nullptr, address = nullptr, mask = nullptr;
};

TEST_F(IpFields, FilterAcceptsAddressCharactersAndMaskLetters)
{
    xUtilSetIpInputFilter(address);
    // SendMessage returns only after the field has handled the character, so no message loop is
    // needed and the text can be read at once. The 'x' is swallowed and the other characters
    // arrive.
    for (char c : std::string("10.0x/8"))
        SendMessageA(address, WM_CHAR, static_cast<WPARAM>(c), 0);
    EXPECT_EQ("10.0/8", Get(address));
    // A mask letter replaces the whole content instead of adding to it: "10.0/8" becomes the class
    // C mask.
    SendMessageA(address, WM_CHAR, 'C', 0);
    EXPECT_EQ("255.255.255.0", Get(address));
    SendMessageA(address, WM_CHAR, 'q', 0);
    EXPECT_EQ("255.255.255.0", Get(address));
}

TEST_F(IpFields, MaskCompletion)
{
    const struct {
        const char* address;
        const char* maskBefore;
        bool keep;
        const char* addressAfter;
        const char* maskAfter;
    } cases[] = {
        {"10.0.0.0", "", false, "10.0.0.0", "255.0.0.0"},
        {"192.168.1.128", "", false, "192.168.1.128", "255.255.255.128"},
        {"192.168.1.77/24", "", false, "192.168.1.0", "255.255.255.0"},
        {"192.168.1.77//16", "", false, "192.168.0.0", "255.255.0.0"},
        {"172.16.5.0", "", false, "172.16.5.0", "255.255.255.0"},
        {"172.16.0.0", "", false, "172.16.0.0", "255.255.0.0"},
        // a narrower mask already there stays
        {"192.168.1.0", "255.255.255.192", false, "192.168.1.0", "255.255.255.192"},
        // a wider one is replaced
        {"192.168.1.64", "255.255.0.0", false, "192.168.1.64", "255.255.255.192"},
        {"10.1.2.3", "/16", true, "10.1.0.0", "255.255.0.0"},
        {"10.1.2.3", "255.0.0.0", true, "10.0.0.0", "255.0.0.0"},
        {"", "255.0.0.0", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // The same two windows serve all rows and the call may rewrite both, so both texts have to
        // be set again before it.
        SetWindowTextA(address, c.address);
        SetWindowTextA(mask, c.maskBefore);
        xUtilIpMaskComplete(parent, 101, 102, c.keep);
        EXPECT_EQ(c.addressAfter, Get(address));
        EXPECT_EQ(c.maskAfter, Get(mask));
    }
}

}  // namespace
