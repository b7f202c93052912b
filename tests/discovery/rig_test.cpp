// Finder searches in the discovery rig (tests/fixtures/discovery/rig.sh): tftpd-hpa
// devices and the scripted TFTP peer in namespaces of the rig, the finder without a
// window and a hidden owner window that receives its notice.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/DeviceSearchParams.h"
#include "app/common/ZmFinder.h"
#include "discovery/CDFSPSysinfo.h"
#include "discovery/CDeviceFind.h"
#include "discovery/finder_owner.h"
#include "source/trace_capture.h"
#include "support/testsupport.h"
#include "support/unixhost.h"
#include "util/ulist.h"

namespace {

using skytest::g_notice;
using skytest::OwnerWindow;
using skytest::WaitForNotice;
using skytest::Notice;

using skytest::Env;

// Every address the program sees must lie in the rig's ranges.
bool InRig(const sockaddr* a)
{
    if (a->sa_family == AF_INET) {
        // Converted to host byte order so that the shift and the masks below work on the address
        // as a number.
        uint32_t v = ntohl(reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr);
        return (v >> 24) == 127 || (v & 0xFFFE0000u) == 0xC6120000u;  // 127/8, 198.18.0.0/15
    }
    const uint8_t* b = reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr.s6_addr;
    static const uint8_t loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // Accepts ::1 and the link-local block fe80::/10. Just the top two bits of the second byte are
    // compared, so fe80 to febf match.
    return std::equal(b, b + 16, loopback) || (b[0] == 0xfe && (b[1] & 0xc0) == 0x80);
}

// Fails the test if an adapter has a unicast address outside the rig, which keeps the searches'
// broadcasts off real networks. It returns void because the ASSERT macros need that.
void AssertAdaptersInRig()
{
    // One call with a fixed buffer. A list longer than 32768 bytes gives an error code instead of
    // NO_ERROR and fails the assertion.
    ULONG size = 32768;
    std::vector<char> buffer(size);
    auto* list = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data());
    ASSERT_EQ(static_cast<ULONG>(NO_ERROR),
              GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_DNS_SERVER, nullptr, list, &size));
    for (auto* a = list; a; a = a->Next)
        for (auto* u = a->FirstUnicastAddress; u; u = u->Next)
            ASSERT_TRUE(InRig(u->Address.lpSockaddr)) << "an adapter outside the rig";
}

// Handed to the finder together with ReleaseDevice as its pair of callbacks for making and freeing
// records; new here has to stay matched with delete there.
CDeviceBase* NewDevice()
{
    return new CDeviceBase;
}

void ReleaseDevice(CDeviceBase* d)
{
    delete d;
}

// A copy of the record fields the tests compare. It holds strings and numbers instead of pointers,
// so it stays valid after the finder and its records are gone.
struct Found {
    std::string address;  // without scope
    int family;
    uint32_t scope;
    std::string device;
    int complete;
    uint32_t countryCode;
    uint32_t timeout;
    uint32_t status;
};

// Copies a device list in list order. It reads the records through the nodes, so it has to run
// while the finder still exists.
std::vector<Found> Snapshot(UTIL_LIST* list)
{
    std::vector<Found> out;
    for (UTIL_LIST_NODE* n = list->head; n; n = n->next) {
        const CDeviceBase* d = static_cast<const CDeviceBase*>(n->data);
        char text[UTIL_IPADDRESS_TEXT_SIZE] = "";
        d->address.ip.ToString(text, 0, true);
        out.push_back({text, d->address.ip.GetFamily(), d->address.ip.GetScopeId(), d->device, d->complete,
                       d->countryCode, d->timeout, d->status});
    }
    return out;
}

// A set hides duplicates and order. Tests that care about duplicate records therefore compare the
// size of the vector as well.
std::set<std::string> Addresses(const std::vector<Found>& found)
{
    std::set<std::string> out;
    for (const Found& f : found)
        out.insert(f.address);
    return out;
}

struct SearchResult {
    WPARAM wParam = 0;
    DWORD elapsed = 0;          // start (or stop) to notice
    long long noticeUnixMs = 0;
    std::vector<Found> knownComplete, newComplete;
    uint32_t knownFound = 0, newFound = 0;
};

// What a test wants from one search. The defaults are a local search in both families with a
// time-out of 1 s, no known devices, no model list and no early stop.
struct Search {
    uint32_t flags = DEVFIND_LOCAL;
    int timeout = 1;
    int leaveOutManagedAPs = 0;
    std::vector<std::string> known;   // IPv4 addresses of monitored devices
    std::vector<std::string> models;  // model-name list, empty for none
    std::string networkList;
    uint32_t remoteAddress = 0, remoteNetmask = 0;
    std::string rangeFirst, rangeLast;
    // A negative value lets the search run to its own end; 0 would stop it right after the start.
    int stopAfterMs = -1;
};

// Runs one search from start to notice and returns copies of its results. The finder works on its
// own while this function waits, so everything it was pointed at has to outlive the wait.
SearchResult RunSearch(const Search& s)
{
    DeviceSearchParams* params = new DeviceSearchParams;
    params->owner = OwnerWindow();
    params->timeoutLAN = params->timeoutWAN = params->timeoutIP = s.timeout;
    params->leaveOutManagedAPs = s.leaveOutManagedAPs;
    params->convertSerialNumbers = 1;
    // Stays null when no device is known. The same pointer decides at the end whether there is a
    // list to free.
    UTIL_LIST* known = nullptr;
    if (!s.known.empty()) {
        known = xUtilListCreate();
        // Makes the list compare its entries by device address, which is what decides between a
        // known and a new device.
        xUtilListSetCompareFn(known, CDFDeviceList::gCbCompareDeviceAddress);
        for (const std::string& a : s.known) {
            CDeviceBase* d = new CDeviceBase;
            d->addressKind = DEVICE_ADDRESS_IP;
            d->address.ip.FromString(a.c_str());
            xUtilListAppend(known, d);
        }
        params->knownDevices = known;
    }
    // Builds a list of null-terminated names closed by one more null: two models give name, 0,
    // name, 0, 0. The string lives until this function returns, so the pointer taken from it holds
    // for the whole search.
    std::string models;
    for (const std::string& m : s.models)
        models += m + '\0';
    models += '\0';
    // No models means a null pointer, not a list with zero names.
    params->modelNames = s.models.empty() ? nullptr : &models[0];
    if (!s.networkList.empty()) {
        // Allocated with malloc and one byte longer than the text, so that the terminating null is
        // copied too.
        params->networkList = static_cast<char*>(std::malloc(s.networkList.size() + 1));
        std::memcpy(params->networkList, s.networkList.c_str(), s.networkList.size() + 1);
    }

    // Cleared before the start. Otherwise the wait below could take the notice of an earlier
    // search for this one's.
    g_notice = Notice();
    SearchResult r;
    CDeviceFind* finder = new CDeviceFind(GetModuleHandleA(nullptr), s.flags, params, NewDevice, ReleaseDevice);
    // Remote network and range go straight into the finder's fields, which has to happen before
    // Start. They are in network byte order, as inet_addr returns them.
    finder->remoteAddress = s.remoteAddress;
    finder->remoteNetmask = s.remoteNetmask;
    if (!s.rangeFirst.empty()) {
        finder->rangeFirst = inet_addr(s.rangeFirst.c_str());
        finder->rangeLast = inet_addr(s.rangeLast.c_str());
    }
    DWORD start = GetTickCount();
    EXPECT_TRUE(finder->Start());
    DWORD stopAt = 0;
    // The tick count is kept only for a stopped search. While stopAt is 0, the elapsed time below
    // counts from the start; otherwise it counts from just before Stop.
    if (s.stopAfterMs >= 0) {
        Sleep(static_cast<DWORD>(s.stopAfterMs));
        stopAt = GetTickCount();
        finder->Stop();
    }
    // 30 s is well above the longest time-out used here, 15 s. Without a notice the finder is
    // deleted through the local pointer, since g_notice holds none for this search.
    if (!WaitForNotice(30000)) {
        ADD_FAILURE() << "no notice";
        delete finder;
    } else {
        EXPECT_EQ(finder, g_notice.finder);
        r.wParam = g_notice.wParam;
        r.elapsed = g_notice.at - (stopAt ? stopAt : start);
        r.noticeUnixMs = g_notice.unixMs;
        // All lists are read before the delete further down. The complete lists are copied and the
        // found lists are just counted.
        r.knownComplete = Snapshot(finder->KnownComplete().List());
        r.newComplete = Snapshot(finder->NewComplete().List());
        r.knownFound = finder->KnownFound().Count();
        r.newFound = finder->NewFound().Count();
        delete g_notice.finder;
    }
    // Freed after the finder, which had the list through its parameters. The records go first
    // because the loop walks the nodes, and those go with the list itself.
    if (known) {
        for (UTIL_LIST_NODE* n = known->head; n; n = n->next)
            delete static_cast<CDeviceBase*>(n->data);
        xUtilListDestroy(known);
    }
    return r;
}

uint32_t Ipv4(const std::string& text)
{
    return inet_addr(text.c_str());
}

}  // namespace

// Common set-up of every rig test: the guard, and the devices' fixtures.
class Rig : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty mode means the test program runs outside the rig. The skip comes before the
        // first access to adapters or devices.
        if (Env("SKY_RIG_MODE").empty())
            GTEST_SKIP() << "runs only in the rig";
        // Comes before any search, so that no request is sent when a foreign adapter is present.
        AssertAdaptersInRig();
        devices = skytest::SplitList(Env("SKY_RIG_DEVICES"));
        devices6 = skytest::SplitList(Env("SKY_RIG_DEVICES6"));
        // Tests index devices 0 to 2 directly, hence at least three. Equal list lengths let one
        // index name the same device by its IPv4 and its IPv6 address.
        ASSERT_GE(devices.size(), 3u);
        ASSERT_EQ(devices.size(), devices6.size());
        for (const std::string& a : devices)
            ASSERT_TRUE(InRigText(a)) << a;
        // A peer left running by an earlier test would answer or log requests of this one.
        // TearDown stops it as well, also after a failed assertion.
        StopPeer();
    }
    void TearDown() override { StopPeer(); }

    static bool InRigText(const std::string& a)
    {
        return (ntohl(Ipv4(a)) & 0xFFFE0000u) == 0xC6120000u;
    }

    // Serves the fixture from device k; null removes the file (the device answers
    // with a TFTP error only).
    void SetFixture(size_t k, const char* fixture)
    {
        // Each device k serves its own directory ROOT-k, so the devices can return different texts
        // in one search.
        std::string path = Env("SKY_RIG_ROOT") + "/ROOT-" + std::to_string(k) + "/sysinfo";
        if (!fixture) {
            skytest::HostShell("rm -f " + skytest::ShellQuote(path));
            return;
        }
        std::string source = skytest::HostPath(skytest::SourcePath(std::string("tests/fixtures/sysinfo/") + fixture));
        ASSERT_EQ(0, skytest::HostShell("cp " + skytest::ShellQuote(source) + " " + skytest::ShellQuote(path)));
    }
    void SetFixtures(std::vector<const char*> fixtures)
    {
        // Goes over the devices, not over the list: devices beyond its end lose their file, so an
        // empty list silences all of them, and surplus entries are ignored.
        for (size_t k = 0; k < devices.size(); ++k)
            SetFixture(k, k < fixtures.size() ? fixtures[k] : nullptr);
    }

    // The scripted peer at 198.18.5.50 with its options; false when it did not come up.
    bool StartPeer(const std::string& options, int lifetime = 20)
    {
        peerLog = Env("SKY_RIG_ROOT") + "/peer.log";
        // The old log is removed first, or the grep could find the READY of an earlier peer. The
        // script runs in the background while the loop looks for READY up to 100 times, 0.05 s
        // apart, so for about 5 s, before it gives up with status 1.
        std::string cmd = "rm -f " + peerLog + "; ip netns exec " + Env("SKY_RIG_PEER_NS") + " python3 " +
                          Env("SKY_RIG_PEER_SCRIPT") + " --log " + peerLog + " --ifname rq0 --lifetime " +
                          std::to_string(lifetime) + " " + options + " >/dev/null 2>&1 & " +
                          "for i in $(seq 100); do grep -q READY " + peerLog + " 2>/dev/null && exit 0; sleep 0.05; done; exit 1";
        return skytest::HostShell(cmd) == 0;
    }
    void StopPeer()
    {
        // Stops every process in the peer's namespace, whichever call started it. The final true
        // keeps the status at 0 when there is nothing to kill.
        skytest::HostShell("for p in $(ip netns pids " + Env("SKY_RIG_PEER_NS") + "); do kill $p; done; true");
    }
    // The peer's option that serves a sysinfo fixture.
    static std::string Serves(const char* fixture)
    {
        return "--file " + skytest::HostPath(skytest::SourcePath(std::string("tests/fixtures/sysinfo/") + fixture));
    }
    // An IPv4 search of the local networks with t = 1, the devices silent.
    Search Ipv4Search()
    {
        // With the fixtures removed, the scripted peer is the one left to deliver a sysinfo text,
        // so tests can expect a single record.
        SetFixtures({});
        Search s;
        s.flags = DEVFIND_LOCAL | DEVFIND_NO_IPV6;
        return s;
    }
    // The peer's log lines of a kind (every line for an empty kind), split into words.
    std::vector<std::vector<std::string>> PeerLog(const std::string& kind)
    {
        // Words of an RRQ line as the tests use them: 1 the time in ms, 2 the family, 3 the
        // sender's address, 4 its port, 5 the packet in hex, 6 the address asked, where logged. In
        // a GOT line, 3 is the packet kind, 4 its block or error number and 5 its length.
        std::string text;
        skytest::HostShell("cat " + peerLog, 5000, &text);
        std::vector<std::vector<std::string>> out;
        std::stringstream in(text);
        for (std::string line; std::getline(in, line);) {
            std::stringstream words(line);
            std::vector<std::string> w;
            for (std::string x; words >> x;)
                w.push_back(x);
            // Blank lines are dropped, so each returned line has at least its kind at index 0. The
            // order of the log is kept, and some tests rely on it.
            if (!w.empty() && (kind.empty() || w[0] == kind))
                out.push_back(w);
        }
        return out;
    }

    // Every request is the 16-byte RRQ; every ACK has 4 bytes and every ERROR 5.
    void ExpectExactPackets()
    {
        // The expected text has 32 hex digits, thus 16 bytes. A request with TFTP options appended
        // would be longer and fail.
        for (const auto& line : PeerLog("RRQ"))
            EXPECT_EQ("0001737973696e666f006f6374657400", line[5]);
        // An ACK is a 2-byte opcode and a 2-byte block number. An ERROR has opcode, code and an
        // empty message, which is one null byte: 2 + 2 + 1 = 5.
        for (const auto& line : PeerLog("GOT"))
            EXPECT_EQ(line[3] == "ACK" ? "4" : "5", line[5]) << line[3];
    }

    std::vector<std::string> devices, devices6;
    std::string peerLog;
};

TEST_F(Rig, UsableAdaptersOfBothFamilies)
{
    TraceCapture capture;
    // IPv4 is asked twice on purpose: the repeated call shows whether the adapter message below is
    // logged again.
    for (int family : {AF_INET, AF_INET6, AF_INET}) {
        IP_ADAPTER_ADDRESSES* list = nullptr;
        EXPECT_TRUE(GetUsableAdapters(family, &list)) << family;
        bool rigLink = false;
        // Looks for at least one usable adapter that is not the loopback, which is the link to the
        // rig.
        for (auto* a = list; a; a = a->Next)
            rigLink = rigLink || (IsUsableAdapter(a, list) && a->IfType != IF_TYPE_SOFTWARE_LOOPBACK);
        EXPECT_TRUE(rigLink) << family;
        // The caller owns the returned list and has to free it on each pass.
        xUtilFree(list);
    }
    std::string trace = capture.Text();
    size_t first = trace.find("No adapter has a multicast address");
    // The message may be missing altogether, depending on the adapters. If it was logged, a second
    // one after it is an error.
    if (first != std::string::npos) {
        EXPECT_EQ(std::string::npos, trace.find("No adapter has a multicast address", first + 1));
    }
}

TEST_F(Rig, LocalSearches)
{
    struct Case {
        const char* what;
        uint32_t flags;
        std::vector<const char*> fixtures;
        std::vector<int> known;      // device indexes known by IPv4
        int leaveOut;
        std::vector<std::string> models;
        // Indexes of the devices expected in each list. In "known and left out", device 1 is known
        // by its IPv4 address, so that address lands in the known list while its IPv6 address
        // still counts as new; devices 0 and 2 appear nowhere.
        std::vector<int> new4, new6, known4;
    } cases[] = {
        {"both families", DEVFIND_LOCAL, {"full", "min", "managed-ap"}, {}, 0, {}, {0, 1, 2}, {0, 1, 2}, {}},
        {"known and left out", DEVFIND_LOCAL, {"full", "min", "managed-ap"}, {1}, 1, {}, {}, {1}, {1}},
        {"model list", DEVFIND_LOCAL, {"full", "min", "model-miss"}, {}, 0, {"Movaru 1790VA", "Movaru 1781EF"},
         {0, 1}, {0, 1}, {}},
        {"IPv4 only", DEVFIND_LOCAL | DEVFIND_NO_IPV6, {"min", "min", "min"}, {}, 0, {}, {0, 1, 2}, {}, {}},
        {"IPv6 only", DEVFIND_LOCAL | DEVFIND_NO_IPV4, {"min", "min", "min"}, {}, 0, {}, {}, {0, 1, 2}, {}},
        {"neither family", DEVFIND_LOCAL | DEVFIND_NO_IPV4 | DEVFIND_NO_IPV6, {"min", "min", "min"}, {}, 0, {}, {}, {}, {}},
        {"no flags", 0, {"min", "min", "min"}, {}, 0, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetFixtures(c.fixtures);
        Search s;
        s.flags = c.flags;
        s.leaveOutManagedAPs = c.leaveOut;
        s.models = c.models;
        for (int k : c.known)
            s.known.push_back(devices[static_cast<size_t>(k)]);
        // The silent peer sends no answer and so adds no record; its log shows which requests went
        // out on the link.
        ASSERT_TRUE(StartPeer("--silent"));
        SearchResult r = RunSearch(s);
        std::set<std::string> families, expectFamilies;
        for (const auto& line : PeerLog("RRQ"))
            families.insert(line[2]);
        // A family is expected on the wire if the local search is on and that family is not
        // switched off. Flags of 0 therefore expect no request at all.
        if ((c.flags & DEVFIND_LOCAL) && !(c.flags & DEVFIND_NO_IPV4))
            expectFamilies.insert("4");
        if ((c.flags & DEVFIND_LOCAL) && !(c.flags & DEVFIND_NO_IPV6))
            expectFamilies.insert("6");
        EXPECT_EQ(expectFamilies, families) << "families of the requests the peer saw";
        ExpectExactPackets();
        StopPeer();
        EXPECT_EQ(1u, r.wParam);
        std::set<std::string> expectNew, expectKnown;
        for (int k : c.new4)
            expectNew.insert(devices[static_cast<size_t>(k)]);
        for (int k : c.new6)
            expectNew.insert(devices6[static_cast<size_t>(k)]);
        for (int k : c.known4)
            expectKnown.insert(devices[static_cast<size_t>(k)]);
        // The two families are checked in one set: a device that answers over IPv4 and IPv6 yields
        // two records, one per address.
        EXPECT_EQ(expectNew, Addresses(r.newComplete));
        EXPECT_EQ(expectKnown, Addresses(r.knownComplete));
        EXPECT_EQ(expectNew.size(), r.newComplete.size());  // one record per address
        EXPECT_EQ(r.newFound, r.newComplete.size());
        for (const Found& f : r.newComplete) {
            EXPECT_EQ(1, f.complete) << f.address;
            EXPECT_EQ(5u, f.timeout) << f.address;
            // Time-out and status are 0 in a fresh record, so these values show that the search
            // filled them in.
            EXPECT_EQ(150u, f.status) << f.address;
            // A link-local address is ambiguous without the interface it belongs to, so the record
            // has to carry a scope id.
            if (f.family == IPADDR_V6) {
                EXPECT_NE(0u, f.scope) << f.address;
            }
            // A TFTP block holds 512 bytes. A field behind that point can be present only if the
            // second block was fetched too.
            if (f.device == "Movaru 1790VA") {
                EXPECT_EQ(840u, f.countryCode) << "a field after byte 512";
            }
        }
        // With no family to search there is nothing to wait for: the notice has to come well
        // before the time-out of 1 s.
        if (c.flags == 0 || (c.flags & (DEVFIND_NO_IPV4 | DEVFIND_NO_IPV6)) == (DEVFIND_NO_IPV4 | DEVFIND_NO_IPV6)) {
            EXPECT_LT(r.elapsed, 500u);
        }
    }
}

TEST_F(Rig, StopMidSearch)
{
    SetFixtures({"min", "min", "min"});
    Search s;
    s.timeout = 3;
    // Stops 0.3 s into a search of 3 s, while transfers may still be running. The notice then
    // carries 2, where a search that ran to its end gives 1.
    s.stopAfterMs = 300;
    SearchResult r = RunSearch(s);
    EXPECT_EQ(2u, r.wParam);
    EXPECT_LT(r.elapsed, 500u);
    // every device found ends in exactly one list
    EXPECT_EQ(r.newFound, r.newComplete.size());
}

TEST_F(Rig, RemoteSearch)
{
    SetFixtures({"min", "full", "min"});
    Search s;
    s.flags = DEVFIND_REMOTE;
    s.remoteAddress = Ipv4("198.18.5.0");
    s.remoteNetmask = Ipv4("255.255.255.0");
    ASSERT_TRUE(InRigText("198.18.5.0"));
    SearchResult r = RunSearch(s);
    EXPECT_EQ(1u, r.wParam);
    EXPECT_EQ(std::set<std::string>(devices.begin(), devices.begin() + 3), Addresses(r.newComplete));
}

// The end notice of a search, in ms after its first request (the peer's clock against the
// program's): a busy machine may deliver the posted notice somewhat late without the search
// having run longer.
static void ExpectNoticeAt(long long expected, long long actual)
{
    // For an expected 3200 ms the notice may come from 2950 to 3600 ms. The window is wider on the
    // late side, where delivery delays fall.
    EXPECT_GE(actual, expected - 250);
    EXPECT_LE(actual, expected + 400);
}

TEST_F(Rig, RequestsOfAnUnansweredSearch)
{
    Search s = Ipv4Search();
    // A time-out of 3 gives three requests, at about 0, 1 and 2 s. The search ends about 3.2 s
    // after the first one when nobody answers.
    s.timeout = 3;
    ASSERT_TRUE(StartPeer("--silent"));
    SearchResult r = RunSearch(s);
    EXPECT_TRUE(r.newComplete.empty());
    auto rrq = PeerLog("RRQ");
    ASSERT_EQ(3u, rrq.size());
    // The first request is the zero point for all times here, because its time is taken by the
    // peer and does not include the finder's start-up.
    long long t0 = std::atoll(rrq[0][1].c_str());
    for (size_t i = 1; i < rrq.size(); ++i)
        EXPECT_NEAR(1000.0 * static_cast<double>(i), static_cast<double>(std::atoll(rrq[i][1].c_str()) - t0), 150.0);
    // the search's first request to its notice
    ExpectNoticeAt(3200, r.noticeUnixMs - t0);
    for (const auto& line : rrq)
        EXPECT_EQ("4", line[2]);
}

TEST_F(Rig, AnAnswerSuppressesTheNextRequest)
{
    Search s = Ipv4Search();
    s.timeout = 3;
    // The first request is answered at 0.5 s, so the one due at 1 s is left out. The next one, at
    // 2 s, is sent again.
    ASSERT_TRUE(StartPeer(Serves("min") + " --delay 500"));
    SearchResult r = RunSearch(s);
    ASSERT_EQ(1u, r.newComplete.size());
    EXPECT_EQ("198.18.5.50", r.newComplete[0].address);
    // the broadcasts come from one port; the getter's request from another
    auto rrq = PeerLog("RRQ");
    // The first line gives the port of the broadcasts. Picking lines by that port keeps the
    // getter's own request out of the timing.
    ASSERT_FALSE(rrq.empty());
    std::vector<long long> times;
    for (const auto& line : rrq)
        if (line[4] == rrq[0][4])
            times.push_back(std::atoll(line[1].c_str()));
    ASSERT_EQ(2u, times.size()) << "requests at 0 and 2 s";
    EXPECT_NEAR(2000.0, static_cast<double>(times[1] - times[0]), 150.0);
    ExpectExactPackets();
}

TEST_F(Rig, LateAnswersExtendTheSearch)
{
    // requests at 0, 1 and 2 s, answered 2.5 s later: the answers at 3.5 and 4.5 s each
    // move the deadline by a second, at most t = 3 times
    Search s = Ipv4Search();
    s.timeout = 3;
    ASSERT_TRUE(StartPeer(Serves("min") + " --delay 2500"));
    SearchResult r = RunSearch(s);
    ASSERT_EQ(1u, r.newComplete.size());
    auto rrq = PeerLog("RRQ");
    ASSERT_FALSE(rrq.empty());
    // 2000 ms later than the 3200 ms of an unanswered search with the same time-out.
    ExpectNoticeAt(5200, r.noticeUnixMs - std::atoll(rrq[0][1].c_str()));
}

TEST_F(Rig, GetterReadsExactBlockTexts)
{
    // TFTP marks the end with a block shorter than 512 bytes. A text that fills its last block is
    // therefore followed by an empty one, and the transfer is complete only after that. The third
    // device has no file, which leaves two records.
    SetFixtures({"exact-512", "exact-1024", nullptr});
    Search s;
    s.flags = DEVFIND_LOCAL | DEVFIND_NO_IPV6;
    SearchResult r = RunSearch(s);
    ASSERT_EQ(2u, r.newComplete.size());
    for (const Found& f : r.newComplete)
        EXPECT_EQ(1, f.complete) << f.address;
}

TEST_F(Rig, LateRequiredKeyGivesNoRecord)
{
    // The broadcast search needs its required keys early in the text. The range search finds a
    // record in the same fixture, see LateKeyIsFoundByTheRangeOnly.
    SetFixtures({"late-key", nullptr, nullptr});
    Search s;
    s.flags = DEVFIND_LOCAL | DEVFIND_NO_IPV6;
    SearchResult r = RunSearch(s);
    EXPECT_TRUE(r.newComplete.empty());
    // The device must not show up as found but incomplete either.
    EXPECT_EQ(0u, r.newFound);
}

TEST_F(Rig, GetterGivesUpAfterThreeRestarts)
{
    Search s = Ipv4Search();
    // The peer stops after the first block, so the full text never arrives. Its lifetime is raised
    // to 30 s because the getter's repeated requests take several seconds.
    ASSERT_TRUE(StartPeer(Serves("full") + " --stop-after 1", 30));
    SearchResult r = RunSearch(s);
    ASSERT_EQ(1u, r.newComplete.size());
    // The record is kept although the getter failed: it is marked incomplete and holds what the
    // first block contained. The country code stays 0 because it lies behind that block.
    EXPECT_EQ(0, r.newComplete[0].complete);
    EXPECT_EQ("Movaru 1790VA", r.newComplete[0].device);  // the first answer's fields
    EXPECT_EQ(0u, r.newComplete[0].countryCode);
    // the search's first block is full: ERROR 3; then the getter's four requests 2 s apart
    auto got = PeerLog("GOT");
    bool error3 = false;
    for (const auto& line : got)
        error3 = error3 || (line[3] == "ERROR" && line[4] == "3");
    EXPECT_TRUE(error3);
    auto rrq = PeerLog("RRQ");
    // Requests from a port other than the broadcasts' one belong to the getter.
    std::vector<long long> getter;
    for (const auto& line : rrq)
        if (line[4] != rrq[0][4])
            getter.push_back(std::atoll(line[1].c_str()));
    // The first attempt and three restarts.
    ASSERT_EQ(4u, getter.size());
    for (size_t i = 1; i < getter.size(); ++i)
        EXPECT_NEAR(2000.0, static_cast<double>(getter[i] - getter[i - 1]), 150.0);
    ExpectExactPackets();
}

TEST_F(Rig, GetterAnswersForeignSendersWithError5)
{
    Search s = Ipv4Search();
    // The peer also sends packets from a second address and from another port. Neither may create
    // a record of its own or disturb the transfer, so one complete record is expected.
    ASSERT_TRUE(StartPeer(Serves("full") + " --foreign 198.18.5.51 --other-port"));
    SearchResult r = RunSearch(s);
    ASSERT_EQ(1u, r.newComplete.size());
    EXPECT_EQ(1, r.newComplete[0].complete);
    EXPECT_EQ("Movaru 1790VA", r.newComplete[0].device);
    EXPECT_EQ(840u, r.newComplete[0].countryCode);
    // Each matching line adds 1, since the comparison is a bool added to an int.
    int errors5 = 0;
    for (const auto& line : PeerLog("GOT"))
        errors5 += line[3] == "ERROR" && line[4] == "5";
    // the foreign address in the search and in the getter, the other port in the getter
    EXPECT_GE(errors5, 2);
    ExpectExactPackets();
}

TEST_F(Rig, RepeatedBlockIsStoredOnce)
{
    SetFixtures({});
    std::string file = skytest::SourcePath("tests/fixtures/sysinfo/full");
    ASSERT_TRUE(StartPeer("--file " + skytest::HostPath(file) + " --repeat 1"));
    // This test drives the TFTP client by itself, without a finder, so it has to start Winsock
    // first.
    ASSERT_TRUE(xUtilWinsockStartup());
    // Declared before the client, which gets a pointer to it, and so destroyed after it.
    CDeviceBase device;
    device.addressKind = DEVICE_ADDRESS_IP;
    device.address.ip.FromString("198.18.5.50");
    CSysinfoTftpClient t(&device, false);
    ASSERT_TRUE(t.OpenSocket());
    ASSERT_TRUE(t.SendRequest(GetTickCount()));
    DWORD start = GetTickCount();
    // Plays the part of the search loop: wait for the socket, then let the client handle one
    // packet until its state leaves WAITING. The 5 s limit ends the loop if the transfer hangs.
    while (t.state == CSysinfoTftpClient::WAITING && GetTickCount() - start < 5000) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(t.socket, &readable);
        // Waits 50 ms at most, so the time limit is looked at regularly even when no packet comes.
        // Winsock ignores the first argument of select.
        timeval wait = {0, 50000};
        if (select(0, &readable, nullptr, nullptr, &wait) > 0) {
            ASSERT_TRUE(t.Receive(GetTickCount()));
        }
    }
    ASSERT_EQ(CSysinfoTftpClient::LAST_BLOCK, t.state);
    // Compares the whole text and its length. A repeated block stored twice would make the buffer
    // longer than the file.
    EXPECT_EQ(skytest::ReadFile(file), std::string(t.buffer, t.length));
    int acks1 = 0;
    for (const auto& line : PeerLog("GOT"))
        acks1 += line[3] == "ACK" && line[4] == "1";
    // The repeated block is still acknowledged each time, or the sender would not learn that it
    // arrived.
    EXPECT_GE(acks1, 2);
    ExpectExactPackets();
}

class RigLans : public Rig {};

TEST_F(RigLans, NetworkListFindsBothBridges)
{
    // The base set-up lets any non-empty mode through. This test needs the second network, which
    // exists in one mode only.
    if (Env("SKY_RIG_MODE") != "lans")
        GTEST_SKIP() << "rig mode lans";
    SetFixtures({"min", "min", "min", "min"});
    Search s;
    s.flags = DEVFIND_REMOTE | DEVFIND_NETWORK_LIST;
    // The list uses address;netmask; pairs, here two /24 networks. Together they must yield every
    // device of the rig.
    s.networkList = "198.18.5.0;255.255.255.0;198.18.6.0;255.255.255.0;";
    for (const char* network : {"198.18.5.0", "198.18.6.0"})
        ASSERT_TRUE(InRigText(network)) << network;
    SearchResult r = RunSearch(s);
    EXPECT_EQ(std::set<std::string>(devices.begin(), devices.end()), Addresses(r.newComplete));

    // stopped and deleted: none of the remote searches sends on
    SetFixtures({});
    ASSERT_TRUE(StartPeer("--silent"));
    s.timeout = 5;
    // Stops after 1.5 s of 5 s, when requests would still be due.
    s.stopAfterMs = 1500;
    r = RunSearch(s);
    EXPECT_EQ(2u, r.wParam);
    // RunSearch has already deleted the finder here. The log is counted, then counted again after
    // 2 s; a search still alive would have added a request in that time.
    size_t before = PeerLog("RRQ").size();
    EXPECT_GE(before, 1u);
    Sleep(2000);
    EXPECT_EQ(before, PeerLog("RRQ").size());
}

class RigAddrs : public Rig {};

TEST_F(RigAddrs, TwoProgramAddressesGiveOneRecordPerDevice)
{
    if (Env("SKY_RIG_MODE") != "addrs")
        GTEST_SKIP() << "rig mode addrs";
    SetFixtures({"min", "full", "min"});
    // The peer answers nothing and just records from which addresses the requests came.
    ASSERT_TRUE(StartPeer("--silent"));
    Search s;
    s.flags = DEVFIND_LOCAL | DEVFIND_NO_IPV6;
    SearchResult r = RunSearch(s);
    // Both program addresses reach the same devices, so each device can answer twice. The count
    // shows that the answers were merged, which the set of addresses alone would hide.
    EXPECT_EQ(3u, r.newComplete.size());
    EXPECT_EQ(std::set<std::string>(devices.begin(), devices.end()), Addresses(r.newComplete));
    // both program addresses sent
    std::set<std::string> senders;
    for (const auto& line : PeerLog("RRQ"))
        senders.insert(line[3]);
    EXPECT_EQ((std::set<std::string>{"198.18.5.1", "198.18.5.2"}), senders);
}

// The range search: tftpd-hpa in the program's namespace answers every 127/8 address
// (ROOT-R), the scripted peer owns 198.18.8.0/22.
class RigRange : public Rig {
protected:
    void SetUp() override
    {
        Rig::SetUp();
        // A skip in Rig::SetUp returns from that function only, so its result is checked here to
        // avoid a second skip message.
        if (!IsSkipped() && Env("SKY_RIG_MODE") != "range")
            GTEST_SKIP() << "rig mode range";
    }
    // ROOT-R/sysinfo from a shell command's output.
    void SetRangeText(const std::string& command)
    {
        std::string path = skytest::ShellQuote(Env("SKY_RIG_ROOT") + "/ROOT-R/sysinfo");
        // The parentheses send the output of all commands into the file. Without them, "cat a; yes
        // b" would redirect the last command alone.
        ASSERT_EQ(0, skytest::HostShell("(" + command + ") > " + path));
    }
    static std::string Fixture(const char* name)
    {
        // Returned already quoted for the shell, ready to be put into a command.
        return skytest::ShellQuote(skytest::HostPath(skytest::SourcePath(std::string("tests/fixtures/sysinfo/") + name)));
    }
    static Search RangeSearch(const char* first, const char* last, int timeout = 2)
    {
        Search s;
        // Neither the local nor the remote flag is set, so the range is the only kind of search
        // that runs.
        s.flags = DEVFIND_RANGE | DEVFIND_NO_IPV6;
        s.timeout = timeout;
        s.rangeFirst = first;
        s.rangeLast = last;
        return s;
    }
};

TEST_F(RigRange, ThreeHundredLoopbackDevicesReadWhole)
{
    SetRangeText("cat " + Fixture("full"));
    // 255 + 45 = 300 addresses, more than the 256 slots, so 44 of them can be asked only after a
    // slot has become free.
    SearchResult r = RunSearch(RangeSearch("127.0.1.1", "127.0.2.44"));
    EXPECT_EQ(1u, r.wParam);
    EXPECT_EQ(300u, r.newComplete.size());
    std::set<std::string> addresses = Addresses(r.newComplete);
    EXPECT_EQ(300u, addresses.size()) << "none twice";
    EXPECT_EQ("127.0.1.1", *addresses.begin());
    for (const Found& f : r.newComplete) {
        EXPECT_EQ(840u, f.countryCode) << f.address << ": a key after byte 512";
        EXPECT_EQ(1, f.complete) << f.address;
        EXPECT_EQ(150u, f.status) << f.address;
    }
}

TEST_F(RigRange, TextsWithoutAKeyOrPastTheLimitGiveNoRecord)
{
    // The padding lines grow the text by an exact number of bytes, since head cuts at 31000 or
    // 39000. The size limit lies between the two totals. Padding itself does no harm, as the
    // 32000-byte case still gives a record.
    struct Case {
        const char* what;
        std::string command;
        size_t records;
    } cases[] = {
        {"whole", "cat " + Fixture("full"), 1},
        {"no MAC-ADDRESS", "grep -v '^MAC-ADDRESS' " + Fixture("full"), 0},
        {"32000 bytes", "cat " + Fixture("full") + "; yes 'X-PAD: 0123456789' | head -c 31000", 1},
        {"40000 bytes", "cat " + Fixture("full") + "; yes 'X-PAD: 0123456789' | head -c 39000", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetRangeText(c.command);
        // First and last address are equal, so the range has one device and the result is one
        // record or none.
        SearchResult r = RunSearch(RangeSearch("127.0.1.1", "127.0.1.1"));
        // A rejected text is not a failed search: the notice still reports a normal end.
        EXPECT_EQ(1u, r.wParam);
        EXPECT_EQ(c.records, r.newComplete.size());
        EXPECT_EQ(c.records, r.newFound);
    }
}

TEST_F(RigRange, LateKeyIsFoundByTheRangeOnly)
{
    SetFixtures({"late-key", nullptr, nullptr});
    SearchResult r = RunSearch(RangeSearch(devices[0].c_str(), devices[0].c_str()));
    EXPECT_EQ(std::set<std::string>{devices[0]}, Addresses(r.newComplete));
    Search broadcast;
    broadcast.flags = DEVFIND_LOCAL | DEVFIND_NO_IPV6;
    r = RunSearch(broadcast);
    // Looks for this one address only, so other devices the broadcast may find do not matter.
    EXPECT_EQ(0u, Addresses(r.newComplete).count(devices[0]));
}

TEST_F(RigRange, AtMost256TransfersAtOnce)
{
    // answers 2.5 s late: every first request is out by then, even on a busy machine, and
    // libcurl repeats none (it waits time-out / 3 = 5 s)
    ASSERT_TRUE(StartPeer(Serves("full") + " --from-destination --delay 2500", 120));
    SearchResult r = RunSearch(RangeSearch("198.18.8.1", "198.18.9.44", 15));
    EXPECT_EQ(1u, r.wParam);
    EXPECT_EQ(300u, r.newComplete.size());
    // in the log's order: the first request to each address, first blocks and ends
    std::set<std::string> asked;
    size_t beforeFirstAnswer = 0, done = 0, most = 0;
    bool answered = false;
    for (const std::vector<std::string>& w : PeerLog("")) {
        if (w[0] == "RRQ" && w.size() >= 7 && asked.insert(w[6]).second) {
            EXPECT_EQ("0001737973696e666f006f6374657400", w[5]);
            if (!answered)
                ++beforeFirstAnswer;
            // Transfers under way are the addresses asked so far minus those ended. The value is
            // taken after each new request, the moment at which it can reach a new high.
            most = std::max(most, asked.size() - done);
        } else if (w[0] == "SENT") {
            answered = true;
        } else if (w[0] == "DONE") {
            ++done;
        }
    }
    EXPECT_EQ(300u, asked.size());
    // Before the first answer no slot can become free, so exactly 256 requests go out and the
    // other 44 wait.
    EXPECT_EQ(256u, beforeFirstAnswer);
    // Equality checks both sides: the limit is reached and never exceeded.
    EXPECT_EQ(256u, most);
}

TEST_F(RigRange, SysinfoTransfersShareAPoolOfSockets)
{
    // 300 devices found at once by the range; each answers every transfer 1 s late
    ASSERT_TRUE(StartPeer(Serves("full") + " --from-destination --delay 1000", 120));
    SearchResult r = RunSearch(RangeSearch("198.18.8.1", "198.18.9.44", 5));
    EXPECT_EQ(1u, r.wParam);
    EXPECT_EQ(300u, r.newComplete.size());
    // per address: the range's port (its first request) and its ended transfers
    std::map<std::string, std::string> rangePort;
    std::map<std::string, int> ended;
    std::set<std::pair<std::string, std::string>> getterPorts;
    long open = 0, most = 0;
    for (const std::vector<std::string>& w : PeerLog("")) {
        if (w.size() >= 7 && w[0] == "RRQ") {
            const std::string& at = w[6];
            if (!rangePort.count(at))
                rangePort[at] = w[4];
            else if (rangePort[at] != w[4] && getterPorts.insert({at, w[4]}).second)
                most = std::max(most, ++open);
        } else if (w.size() >= 3 && w[0] == "DONE" && ++ended[w[2]] > 1) {
            --open;
        }
    }
    // 300 pairs for 300 devices: no device was fetched again from another port.
    EXPECT_EQ(300u, getterPorts.size()) << "one sysinfo transfer per device";
    EXPECT_LE(most, 64) << "sockets open at once";
    // Without this lower bound, a getter that worked through the devices one after another would
    // pass as well.
    EXPECT_GT(most, 1) << "the transfers still run side by side";
}

TEST_F(RigRange, StopMidRange)
{
    ASSERT_TRUE(StartPeer("--silent"));
    Search s = RangeSearch("198.18.8.1", "198.18.9.44", 5);
    // Stops while the first 256 requests are still unanswered.
    s.stopAfterMs = 500;
    SearchResult r = RunSearch(s);
    EXPECT_EQ(2u, r.wParam);
    // The bound is half the time-out of 5 s, so the end must come from the stop and not from
    // transfers timing out.
    EXPECT_LT(r.elapsed, 2500u);
    // Shows that the range was really under way when it was stopped.
    EXPECT_LT(0u, PeerLog("RRQ").size());
}
