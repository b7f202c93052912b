// Device-tree benchmark: many devices (snmpd agents listening on one loopback address per device)
// each with a table whose values change every second, shown in a real tree view. Prints the
// GUI thread's busy share, the rows shown per second and the time from a posted answer to
// the updated nodes; Net-SNMP's snmpwalk of one table gives the peer's figure.
// Arguments: devices (200), rows (50), seconds (20). SKY_BENCH_PROFILE=file writes samples of
// the GUI thread over the measured period (gui_sampler.h) and prints the share of them that
// wait for a lock.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/zm/ZmZm.h"
#include "bench/gui_sampler.h"
#include "source/zmaction.h"
#include "source/zmmisc.h"
#include "source/zmobjtre.h"
#include "source/zmsnmp.h"
#include "source/zmsnmpdev.h"
#include "support/testsupport.h"
#include "support/unixhost.h"

namespace {

// Rows 1..n of two columns; the second column of each row flips every ten seconds, rows
// staggered, so that a tenth of the rows change each second.
const char* kTableScript =
    "import sys, time\n"
    "n = int(sys.argv[1]); base = (1,3,6,1,4,1,32473,20)\n"
    "def rows():\n"
    "    t = int(time.time()); out = [(base + (1, 0), 'string', 'bench')]\n"
    "    out += [(base + (3, 1, 1, i), 'integer', str(i)) for i in range(1, n + 1)]\n"
    "    out += [(base + (3, 1, 2, i), 'integer', str(1 + ((t + i) // 10) % 2)) for i in range(1, n + 1)]\n"
    "    return sorted(out)\n"
    "def key(s): return tuple(int(x) for x in s.strip().strip('.').split('.') if x)\n"
    "o = sys.stdout\n"
    "while True:\n"
    "    c = sys.stdin.readline()\n"
    "    if not c: break\n"
    "    c = c.strip().lower()\n"
    "    if c == 'ping': o.write('PONG\\n')\n"
    "    elif c in ('get', 'getnext'):\n"
    "        k = key(sys.stdin.readline()); r = rows()\n"
    "        hit = [x for x in r if (x[0] == k if c == 'get' else x[0] > k)]\n"
    "        o.write('.%s\\n%s\\n%s\\n' % ('.'.join(map(str, hit[0][0])), hit[0][1], hit[0][2]) if hit else 'NONE\\n')\n"
    "    elif c == 'set':\n"
    "        sys.stdin.readline(); sys.stdin.readline(); o.write('not-writable\\n')\n"
    "    o.flush()\n";

// Holds the devices in creation order. Their next pointers, set in main, follow the same order, so
// the first element is the head of the whole list.
std::vector<ObjDevice*> g_devices;

// Hands out only the head of the list, and the others are reached through next. The result is null
// until main has created a device.
ObjDevice* Devices(HWND)
{
    return g_devices.empty() ? nullptr : g_devices[0];
}

// Setting the flag is enough here, because main registers each device through xSnmpDevAdd itself.
void StartPolling(ObjDevice* device)
{
    device->answered = true;
}

// Registered by address in main, so it has static lifetime.
const ZmTreeHost kHost = {Devices, StartPolling};

LARGE_INTEGER g_frequency;
// Covers the counting, applying and freeing of a packet, but not message retrieval. Painting
// outside the handler is added up in g_painting instead.
double g_busy = 0;              // seconds inside the packet handler
// Measured with GetTickCount, whose steps are commonly 10 to 16 ms, so single small values are
// coarse.
std::vector<DWORD> g_latency;   // ms from posting a packet to its nodes being updated
long long g_values = 0;
long long g_paints = 0;         // WM_PAINT of the tree
double g_painting = 0;          // seconds inside them
WNDPROC g_treeProc = nullptr;

// main must fill g_frequency before the first call, as it is the divisor here.
double Now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(g_frequency.QuadPart);
}

// Receives the packets of every device, since main names this window as owner for all of them. The
// posted lParam carries the packet, and this handler must free it exactly once.
LRESULT CALLBACK HostProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_APP_REFRESH_SNMP_PACKET)
        return DefWindowProcA(window, msg, wParam, lParam);
    double start = Now();
    SnmpPacket* packet = reinterpret_cast<SnmpPacket*>(lParam);
    // The values have to be counted before the packet is freed below. The count lies inside the
    // timed part, so it adds slightly to g_busy.
    for (const SnmpPacketVar* v = packet->values; v; v = v->next)
        ++g_values;
    xDeviceReceivedSnmpPacket(window, packet);
    xSnmpPacketFree(packet);
    g_busy += Now() - start;
    return 0;
}

// Stands in front of the tree view's own procedure, passes every message on unchanged and only
// times WM_PAINT. g_treeProc must therefore be set before the tree gets its next message.
LRESULT CALLBACK TreeProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_PAINT)
        return CallWindowProcA(g_treeProc, window, msg, wParam, lParam);
    double start = Now();
    LRESULT r = CallWindowProcA(g_treeProc, window, msg, wParam, lParam);
    ++g_paints;
    g_painting += Now() - start;
    return r;
}

// Counts the direct children of all root items. Deeper nodes such as the cells of a row are left
// out, so the result can be compared with devices * rows.
int RowsShown(HWND tree)
{
    int n = 0;
    for (HTREEITEM root = TreeView_GetRoot(tree); root; root = TreeView_GetNextSibling(tree, root)) {
        for (HTREEITEM row = TreeView_GetChild(tree, root); row; row = TreeView_GetNextSibling(tree, row))
            ++n;
    }
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    int devices = argc > 1 ? std::atoi(argv[1]) : 200;
    int rows = argc > 2 ? std::atoi(argv[2]) : 50;
    int seconds = argc > 3 ? std::atoi(argv[3]) : 20;
    // Has to come before any call of Now().
    QueryPerformanceFrequency(&g_frequency);
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&icc);

    skytest::TempDir dir;
    std::string script = dir.file("table.py");
    skytest::WriteFile(script, kTableScript);
    // snmpd takes a limited list of listening addresses: one agent per 20 devices
    std::vector<std::string> addresses;
    std::vector<std::unique_ptr<skytest::SnmpAgent>> agents;
    // With 45 devices this makes three agents, serving 20, 20 and 5 addresses.
    for (int first = 0; first < devices; first += 20) {
        std::vector<std::string> conf = {"rocommunity public 127.0.0.0/8",
                                         "pass_persist .1.3.6.1.4.1.32473 /usr/bin/python3 " +
                                             skytest::HostPath(script) + " " + std::to_string(rows)};
        for (int i = first; i < devices && i < first + 20; ++i) {
            addresses.push_back("127.77." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250));
            conf.push_back("agentAddress udp:" + addresses.back() + ":161");
        }
        agents.emplace_back(new skytest::SnmpAgent(conf));
        if (!agents.back()->Start()) {
            std::printf("snmpd did not start: %s\n", agents.back()->Log().c_str());
            return 1;
        }
    }
    // the peer: one table walked by Net-SNMP's snmpwalk
    auto t0 = std::chrono::steady_clock::now();
    // Runs before the device tree starts polling, so the two do not compete. The subtree .20.3
    // holds both columns but not the single string at .20.1.0. The time includes starting the
    // shell and snmpwalk.
    skytest::HostShell("snmpwalk -v1 -c public " + addresses[0] + " .1.3.6.1.4.1.32473.20.3 >/dev/null");
    double peerWalk = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    ObjTreInitFolder(skytest::SourcePath("bench").c_str(), "ZmBench", "English");
    xObjActionsInstall();
    xMiscInstall();
    if (!xSnmpInit(skytest::FreeUdpPort())) {
        std::printf("SNMP layer did not start\n");
        return 1;
    }
    WNDCLASSA wc = {};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "SkyZmBenchHost";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, wc.lpszClassName, "bench", WS_OVERLAPPEDWINDOW, 0, 0, 400, 600, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    HWND tree = CreateWindowExA(0, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, 0, 0, 400, 600, window,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(ZM_TREEVIEW_ID)), wc.hInstance, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);  // the tree paints as a user's would
    // The tree belongs to this thread and no message is dispatched between the swap and the
    // assignment, so TreeProc does not meet a null g_treeProc.
    g_treeProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TreeProc)));
    xZmSetTreeHost(&kHost);
    for (int i = 0; i < devices; ++i) {
        ObjDevice* d = xObjTreDeviceCreate("ZmBenchDev");
        CIPAddress ip;
        ip.FromString(addresses[i].c_str());
        d->address = CIPAddressPort(ip, 161);
        d->ownerWindow = window;
        d->errorStatus = 1;
        // Appends the device to the chain, which must be complete before RefreshAllDevices is
        // given its head.
        if (!g_devices.empty())
            g_devices.back()->next = d;
        g_devices.push_back(d);
        xSnmpDevAdd(d->hostName, d->address, window, d->access);
    }
    RefreshAllDevices(tree, g_devices[0]);

    // until every table is shown, then the measured period
    double start = Now();
    int want = devices * rows;
    // Gives up after 120 seconds and measures anyway. The report then shows fewer rows than
    // wanted.
    while (RowsShown(tree) < want && Now() - start < 120) {
        MSG msg;
        // The limit of 1000 messages makes the loop return to its time check even when packets
        // arrive faster than they are handled.
        for (int n = 0; n < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++n)
            DispatchMessageA(&msg);
        Sleep(1);
    }
    double filled = Now() - start;
    // a user watches the first device's table: its nodes are open and in view
    for (HTREEITEM node = TreeView_GetRoot(tree); node; node = TreeView_GetChild(tree, node))
        TreeView_Expand(tree, node, TVE_EXPAND);
    // Drops what was gathered while the tables were filling, so that the figures describe steady
    // updating only.
    g_busy = 0;
    g_values = 0;
    g_latency.clear();
    g_paints = 0;
    g_painting = 0;
    const char* profile = std::getenv("SKY_BENCH_PROFILE");
    // Sampling runs only when a profile file is named, and starts right before the measured
    // period.
    benchsample::Sampler sampler;
    if (profile)
        sampler.Start(2);
    double begin = Now();
    while (Now() - begin < seconds) {
        MSG msg;
        for (int n = 0; n < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
            bool packet = msg.message == WM_APP_REFRESH_SNMP_PACKET;
            DispatchMessageA(&msg);
            // Both times come from the same millisecond tick count. Unsigned subtraction stays
            // right across its wrap: posted at 0xFFFFFFF0 and done at 0x10 gives 32 ms.
            if (packet)
                g_latency.push_back(GetTickCount() - msg.time);
        }
        Sleep(1);
    }
    double wall = Now() - begin;
    // A negative share means that nothing was sampled, and suppresses the line about locks in the
    // report.
    double lockWait = -1;
    if (profile) {
        sampler.Stop();
        sampler.Write(profile);
        lockWait = sampler.ShareIn("RtlpWaitForCriticalSection");
    }
    std::sort(g_latency.begin(), g_latency.end());
    // Needs the sorted list. The index is rounded down: of 200 packets, q = 0.95 gives 0.95 * 199
    // = 189.05 and so element 189. An empty list gives 0.
    auto at = [&](double q) {
        return g_latency.empty() ? 0u : static_cast<unsigned>(g_latency[static_cast<size_t>(q * (g_latency.size() - 1))]);
    };
    std::printf("devices %d, rows per table %d, rows shown %d of %d after %.1f s\n", devices, rows, RowsShown(tree), want,
                filled);
    std::printf("GUI thread busy: %.1f %% of %.1f s (goal: below 25 %%)\n", 100.0 * g_busy / wall, wall);
    // A tenth of the rows flip each second, so 200 devices with 50 rows give 200 * 50 / 10 = 1000
    // changes.
    std::printf("values applied: %.0f per second; rows changing: %d per second (goal: 1000)\n", g_values / wall,
                devices * rows / 10);
    std::printf("handler time per value: %.1f us; tree repaints: %.1f per second, %.2f ms each\n",
                g_values > 0 ? 1e6 * g_busy / static_cast<double>(g_values) : 0.0, g_paints / wall,
                g_paints > 0 ? 1e3 * g_painting / static_cast<double>(g_paints) : 0.0);
    if (lockWait >= 0)
        std::printf("GUI thread samples waiting for a lock (the SNMP lock or another): %.1f %%\n", 100.0 * lockWait);
    std::printf("answer to updated nodes: median %u ms, 95th percentile %u ms, max %u ms (%zu packets)\n", at(0.5),
                at(0.95), at(1.0), g_latency.size());
    // Derives the time for one pass over a table from the throughput. With 50 rows a table has 100
    // values; 20,000 values per second over 200 devices is 100 per device, hence 1.0 s.
    double ownWalk = g_values > 0 ? static_cast<double>(rows) * 2 / (g_values / wall / devices) : 0;
    std::printf("one table read: snmpwalk %.3f s, device tree %.3f s per device (ratio %.1f)\n", peerWalk, ownWalk,
                peerWalk > 0 ? ownWalk / peerWalk : 0.0);

    // The tree nodes and the SNMP registration go first, while the devices they refer to still
    // exist. The devices are freed only after xSnmpExit.
    for (ObjDevice* d : g_devices) {
        DeleteSiblings(tree, &d->rootItems, true);
        xSnmpDevRemove(d->hostName, d->address, window);
    }
    xSnmpExit();
    for (ObjDevice* d : g_devices)
        xObjTreDeviceFree(d);
    DestroyWindow(window);
    for (auto& a : agents)
        a->Stop();
    return 0;
}
