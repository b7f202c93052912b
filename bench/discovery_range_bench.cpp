// The address-range search as a user waits for it: 512 addresses of a LAN with four devices
// (tftpd-hpa) and the rest silent, IP time-out 1 s, beside the window's estimate
// (((last - first) >> 8) + 1) * time-out. Runs only in the discovery rig's mode "wide", with a
// display for the owner window:
//   xvfb-run -a bash tests/fixtures/discovery/rig.sh wide
//       build/bench/discovery_range_bench.exe build/wineprefix [rounds]
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/common/DeviceSearchParams.h"
#include "discovery/CDeviceFind.h"
#include "discovery/finder_owner.h"

namespace {

// Runs an address-range search several times and compares its duration with the estimate and its
// finds with a fixed set of addresses. Each round creates a finder, starts it, waits for the end
// notice that reaches the owner window and copies the found addresses out before deleting the
// finder. The notice is a shared global, so rounds must run one after another. One search of a
// single silent address comes first, as a yardstick for the rounds.
const char kFirst[] = "198.18.13.0";
const char kLast[] = "198.18.14.255";
// Two of the devices sit on the very first and last address, so a search that leaves out either
// end of the range misses one.
const char* const kDevices[] = {"198.18.13.0", "198.18.13.77", "198.18.14.128", "198.18.14.255"};
constexpr int kTimeout = 1;

// Handed to the finder together with ReleaseDevice, so that records are made with new and dropped
// with the matching delete.
CDeviceBase* NewDevice()
{
    return new CDeviceBase;
}

void ReleaseDevice(CDeviceBase* d)
{
    delete d;
}

struct Round {
    DWORD elapsed = 0;
    std::set<std::string> found;
    bool ended = false;
};

// Returns a Round with ended still false and elapsed 0 when the search does not start or gives no
// notice within 60 s.
Round RunRound(const char* first, const char* last)
{
    auto* params = new DeviceSearchParams;
    params->owner = skytest::OwnerWindow();
    params->timeoutLAN = params->timeoutWAN = params->timeoutIP = kTimeout;
    params->convertSerialNumbers = 1;
    // Cleared before the start, or the notice of an earlier round could end this wait at once.
    skytest::g_notice = skytest::Notice();
    auto* finder = new CDeviceFind(GetModuleHandleA(nullptr), DEVFIND_RANGE | DEVFIND_NO_IPV6, params,
                                   NewDevice, ReleaseDevice);
    // inet_addr gives network byte order and the finder takes it as it is; main converts with
    // ntohl only for its own arithmetic.
    finder->rangeFirst = inet_addr(first);
    finder->rangeLast = inet_addr(last);
    Round r;
    DWORD start = GetTickCount();
    if (!finder->Start()) {
        delete finder;
        return r;
    }
    if (!skytest::WaitForNotice(60000)) {
        // After a time-out the search is told to stop and gets up to 10 s more to report its end
        // before the finder is deleted.
        finder->Stop();
        skytest::WaitForNotice(10000);
        delete finder;
        return r;
    }
    // Uses the time kept in the notice, not the moment the wait returned. The unsigned difference
    // stays right even if the tick count wraps in between.
    r.elapsed = skytest::g_notice.at - start;
    r.ended = true;
    for (UTIL_LIST_NODE* n = finder->NewComplete().List()->head; n; n = n->next) {
        char text[UTIL_IPADDRESS_TEXT_SIZE] = "";
        static_cast<const CDeviceBase*>(n->data)->address.ip.ToString(text, 0, true);
        r.found.insert(text);
    }
    delete finder;
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* mode = std::getenv("SKY_RIG_MODE");
    // Status 77 tells a run outside the rig apart from a finished one (0) and a failed one (1).
    if (!mode || std::string(mode) != "wide") {
        std::printf("discovery_range_bench: runs only in the discovery rig's mode \"wide\"\n");
        return 77;
    }
    // At least one round, also for an argument that is no number, since the ratios below must not
    // be empty.
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    uint32_t first = ntohl(inet_addr(kFirst)), last = ntohl(inet_addr(kLast));
    // For this range last - first is 511, 511 >> 8 is 1, plus 1 makes 2 blocks, so the estimate is
    // 2.0 s and the goal 2.6 s.
    double estimate = static_cast<double>(((last - first) >> 8) + 1) * kTimeout;
    std::set<std::string> expected(std::begin(kDevices), std::end(kDevices));
    std::printf("range %s - %s (%u addresses), 4 devices, time-out %d s; estimate %.1f s, goal <= %.2f s\n",
                kFirst, kLast, last - first + 1, kTimeout, estimate, 1.3 * estimate);
    // what one wave of 256 silent addresses costs: libcurl's wait for one of them
    Round silent = RunRound("198.18.13.1", "198.18.13.1");
    std::printf("one silent address: %.2f s\n", silent.elapsed / 1000.0);
    std::vector<double> ratios;
    bool allFound = true;
    for (int i = 0; i < rounds; ++i) {
        Round r = RunRound(kFirst, kLast);
        if (!r.ended) {
            std::printf("round %d: no end notice within 60 s\n", i + 1);
            return 1;
        }
        size_t hits = 0;
        for (const std::string& a : r.found)
            hits += expected.count(a);
        // Both tests are needed: four expected devices and one stranger give 4 hits but 5
        // addresses, which fails.
        allFound = allFound && hits == expected.size() && r.found.size() == expected.size();
        double seconds = r.elapsed / 1000.0;
        ratios.push_back(seconds / estimate);
        std::printf("round %d: %.2f s, %zu of 4 devices found (%zu records), %.2fx the estimate\n", i + 1,
                    seconds, hits, r.found.size(), seconds / estimate);
    }
    std::sort(ratios.begin(), ratios.end());
    // The ratios are sorted, so the ends are the extremes; with three rounds the median is index
    // 1.
    std::printf("ratio min/median/max %.2f/%.2f/%.2f (goal 1.3); all devices found: %s\n", ratios.front(),
                ratios[ratios.size() / 2], ratios.back(), allFound ? "yes" : "no");
    return 0;
}
