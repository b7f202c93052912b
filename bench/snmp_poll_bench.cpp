// Polling at scale: 1,000 simulated devices with 32 OIDs each, due every second, through the
// request engine and the answers path to a window, which registers a device's OIDs again when
// their answer came (a registration asks once, after its interval), against a fast responder on the host
// (bench/fast_responder.py, one process answering on 1,000 loopback ports). Prints requests and
// answers per second, how far apart each device's answers came, late and lost answers, the
// program's CPU time per second of run split by thread (the request thread, the window's thread,
// the rest: receive threads), the window's time in its handling, and the responder's own rate.
// Arguments: [seconds (20)] [devices (1000)].
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "snmp/snmplib.h"
#include "source/zmoid.h"
#include "source/zmsnmp.h"
#include "source/zmsnmpans.h"
#include "source/zmsnmpdev.h"
#include "support/testsupport.h"
#include "support/unixhost.h"

#ifndef SKY_SOURCE_ROOT
#define SKY_SOURCE_ROOT "."   // the build gives the source folder
#endif

namespace {

using Clock = std::chrono::steady_clock;

const int kOids = 32;
const double kWarmUp = 5.0;   // seconds before the figures start: registration and first rounds

double Since(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

double Seconds(const FILETIME& f)
{
    return (((uint64_t)f.dwHighDateTime << 32) | f.dwLowDateTime) / 1e7;
}

// User plus kernel time of this process in seconds.
double CpuSeconds()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    return Seconds(kernel) + Seconds(user);
}

// The same for one thread; 0 without a handle.
double ThreadSeconds(HANDLE thread)
{
    FILETIME created, exited, kernel, user;
    if (!thread || !GetThreadTimes(thread, &created, &exited, &kernel, &user))
        return 0;
    return Seconds(kernel) + Seconds(user);
}

// The fraction of a sorted series at p (0..1).
double Quantile(const std::vector<double>& sorted, double p)
{
    if (sorted.empty())
        return 0;
    return sorted[std::min(sorted.size() - 1, (size_t)(p * (double)(sorted.size() - 1) + 0.5))];
}

std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Per device: its index by port, values counted, the last answer, the gaps between a device's
// answers and answers that came late.
struct Devices {
    std::vector<int> by_port = std::vector<int>(65536, -1);
    std::vector<Clock::time_point> last;
    std::vector<double> gaps;
    long values = 0, answers = 0, lost = 0, late = 0;
    bool counting = false;

    // The device of an answer, -1 for another packet.
    int Take(const SnmpPacket* p)
    {
        int i = by_port[p->address.GetPort()];
        if (i < 0 || p->kind != SNMP_KIND_GET)
            return -1;
        Clock::time_point now = Clock::now();
        if (counting) {
            if (p->errorStatus == -1) {
                lost++;
                return i;
            }
            answers++;
            for (const SnmpPacketVar* v = p->values; v; v = v->next)
                values++;
            double gap = std::chrono::duration<double>(now - last[(size_t)i]).count();
            gaps.push_back(gap);
            if (gap > 1.5)
                late++;
        }
        last[(size_t)i] = now;
        return i;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    double seconds = argc > 1 && atof(argv[1]) > 0 ? atof(argv[1]) : 20.0;
    int count = argc > 2 && atoi(argv[2]) > 0 ? atoi(argv[2]) : 1000;
    skytest::TempDir dir;
    std::string host_dir = skytest::HostPath(dir.path());
    std::string responder = "python3 " + skytest::ShellQuote(SKY_SOURCE_ROOT "/bench/fast_responder.py") + " " +
                            std::to_string(count) + " " + skytest::ShellQuote(host_dir) + " " +
                            std::to_string((int)(seconds + kWarmUp + 60));
    if (skytest::HostShell("(nohup " + responder + " >" + skytest::ShellQuote(host_dir + "/log") +
                               " 2>&1 </dev/null &) ; for i in $(seq 300); do [ -f " +
                               skytest::ShellQuote(host_dir + "/ports") + " ] && exit 0; sleep 0.05; done; exit 1",
                           30000) != 0) {
        printf("responder did not start: %s\n", ReadAll(dir.file("log")).c_str());
        return 1;
    }
    std::vector<int> ports;
    {
        std::string text = ReadAll(dir.file("ports"));
        for (size_t at = 0; at < text.size();) {
            ports.push_back(atoi(text.c_str() + at));
            size_t nl = text.find('\n', at);
            at = nl == std::string::npos ? text.size() : nl + 1;
        }
    }
    if ((int)ports.size() != count)
        return 1;
    if (!xSnmpInit(skytest::FreeUdpPort())) {
        printf("the SNMP layer did not start\n");
        return 1;
    }
    HWND window = CreateWindowA("STATIC", "poll", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    Devices devices;
    devices.last.assign((size_t)count, Clock::now());
    CIPAddress ip;
    ip.FromString("127.0.0.1");
    std::vector<ObjOid> oids(kOids);
    for (int j = 0; j < kOids; j++) {
        ObjOidInit(&oids[(size_t)j]);
        OidFromString(("1.3.6.1.4.1.32473.9.1." + std::to_string(j + 1) + ".0").c_str(), &oids[(size_t)j]);
    }
    auto Register = [&](int i) {
        CIPAddressPort address(ip, (uint16_t)ports[(size_t)i]);
        for (int j = 0; j < kOids; j++) {
            if (!xSnmpRegisterObj(&oids[(size_t)j], nullptr, address, nullptr, "public", 1000, window,
                                  (void*)(intptr_t)(i * kOids + j + 1)))
                return false;
        }
        return true;
    };
    for (int i = 0; i < count; i++) {
        CIPAddressPort address(ip, (uint16_t)ports[(size_t)i]);
        devices.by_port[(size_t)ports[(size_t)i]] = i;
        if (!xSnmpDevAdd(nullptr, address, window, nullptr) || !Register(i))
            return 1;
    }
    Clock::time_point start = Clock::now();
    Clock::time_point measured;
    double cpu_start = 0, engine_start = 0, window_start = 0;
    double handling = 0;  // seconds the window spent on the answers while measured
    double lockWait = 0;  // of it, waiting for the SNMP lock
    for (;;) {
        double t = Since(start);
        if (!devices.counting && t >= kWarmUp) {
            devices.counting = true;
            measured = Clock::now();
            cpu_start = CpuSeconds();
            engine_start = ThreadSeconds(g_snmp.requestThread);
            window_start = ThreadSeconds(GetCurrentThread());
        }
        if (t >= kWarmUp + seconds)
            break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_POSTMESSAGE);
        MSG msg;
        Clock::time_point handled = Clock::now();
        while (PeekMessageA(&msg, window, WM_APP_REFRESH_SNMP_PACKET, WM_APP_REFRESH_SNMP_PACKET, PM_REMOVE)) {
            SnmpPacket* p = reinterpret_cast<SnmpPacket*>(msg.lParam);
            int i = p ? devices.Take(p) : -1;
            if (i >= 0) {
                // how long the registrations wait for the lock that the engine and the receive
                // thread hold, by one round of it before them
                Clock::time_point asked = Clock::now();
                xSnmpLock();
                if (devices.counting)
                    lockWait += Since(asked);
                xSnmpUnlock();
                Register(i);
            }
            xSnmpPacketFree(p);
        }
        if (devices.counting)
            handling += Since(handled);
    }
    double wall = Since(measured);
    double cpu = CpuSeconds() - cpu_start;
    double engine = ThreadSeconds(g_snmp.requestThread) - engine_start;
    double gui = ThreadSeconds(GetCurrentThread()) - window_start;
    std::vector<double>& gaps = devices.gaps;
    std::sort(gaps.begin(), gaps.end());
    long within = 0;  // 1.0 or 1.1 s when rounded to a tenth, as the goal states it
    for (double g : gaps)
        within += g >= 0.95 && g < 1.15;
    skytest::HostShell("touch " + skytest::ShellQuote(host_dir + "/stop") + "; for i in $(seq 100); do [ -f " +
                           skytest::ShellQuote(host_dir + "/stats") + " ] && exit 0; sleep 0.05; done",
                       20000);
    long requests = 0, bindings = 0;
    double rcpu = 0, rwall = 0;
    sscanf(ReadAll(dir.file("stats")).c_str(), "requests %ld bindings %ld cpu %lf wall %lf", &requests, &bindings,
           &rcpu, &rwall);
    printf("Polling %d devices x %d OIDs due every second, %.0f s measured after %.0f s warm-up\n", count, kOids,
           wall, kWarmUp);
    printf("  answers at the window %8.0f/s   values %8.0f/s (goal %d/s, ratio %.2f)\n", devices.answers / wall,
           devices.values / wall, count * kOids, devices.values / wall / (count * kOids));
    printf("  a device's answers apart: min %.3f  5%% %.3f  median %.3f  95%% %.3f  max %.3f s; %.3f of them "
           "1.0 or 1.1 s to a tenth (goal 1.0 to 1.1)\n",
           Quantile(gaps, 0), Quantile(gaps, 0.05), Quantile(gaps, 0.5), Quantile(gaps, 0.95), Quantile(gaps, 1),
           gaps.empty() ? 0 : (double)within / (double)gaps.size());
    printf("  late answers (over 1.5 s apart) %ld   lost (timed out) %ld\n", devices.late, devices.lost);
    printf("  program CPU %.2f s per second of run (goal under 0.5): request thread %.2f, window's thread %.2f "
           "(%.2f s a second in its handling, %.2f of them waiting for the SNMP lock), the rest %.2f\n",
           wall > 0 ? cpu / wall : 0, wall > 0 ? engine / wall : 0, wall > 0 ? gui / wall : 0,
           wall > 0 ? handling / wall : 0, wall > 0 ? lockWait / wall : 0, wall > 0 ? (cpu - engine - gui) / wall : 0);
    printf("  responder: %.0f requests/s over its life, its own capacity %.0f requests/s (%.0f bindings/s)\n",
           rwall > 0 ? requests / rwall : 0, rcpu > 0 ? requests / rcpu : 0, rcpu > 0 ? bindings / rcpu : 0);
    for (int i = 0; i < count; i++) {
        CIPAddressPort address(ip, (uint16_t)ports[(size_t)i]);
        xSnmpDevRemove(nullptr, address, window);
    }
    DestroyWindow(window);
    xSnmpExit();
    return 0;
}
