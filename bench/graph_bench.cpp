// Graph benchmark: a graph window holding a full day of samples (86400, two series) that
// follows the newest sample. Prints the time of one refresh tick with its redraw and of a
// scroll by one page; the peer's figure is the histogram control alone fed the same visible
// samples and painted, in the same run.
// Arguments: repetitions (200).
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/common/ZmProcess.h"
#include "app/zm/ZmCWndZm.h"
#include "companion/skyra.h"
#include "source/zmobjdev.h"
#include "util/CSettingsPath.h"
#include "views/ZmCGraph.h"
#include "views/ZmCGraph_res.h"
#include "views/zmplugin.h"

namespace {

using Clock = std::chrono::steady_clock;

// Opens a graph window through the plugin command, fills it with as many samples as it can hold
// and then measures refresh ticks and page scrolls. Samples are fed by setting a pending pair and
// calling the timer handler directly, so a day passes without waiting for a real timer.
// UpdateWindow ends each measured step, which puts the painting inside the time taken. Afterwards
// a histogram control of the same size is created on its own through the DLL's function table and
// gets samples from the same wave, as the yardstick for both ratios.
double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Works on its own copy, so the caller's order stays. With an even count it takes the upper of the
// two middle values: index 100 of 200. An empty list gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

std::string ExeFolder()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string p = path;
    return p.substr(0, p.find_last_of("\\/"));
}

// Depends on nothing but its arguments, so the graph and the control alone can be given identical
// samples. The first series swings between 10,000,000 and 70,000,000 around 40,000,000.
int64_t Wave(int i, double period, int64_t middle, int64_t swing)
{
    return middle + static_cast<int64_t>(swing * std::sin(i / period));
}

}  // namespace

int main(int argc, char** argv)
{
    // At least one repetition, because the worst values below are read through max_element, which
    // has nothing to point at in an empty list.
    const int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    g_skyra.instance = GetModuleHandleA(nullptr);
    CSettingsPath::Initialize("graph_bench.ini", "Movaru", "SkyrameterBench", true);
    // Must come before the graph is opened, so that skyra.dll can be found in the companion
    // folder.
    SetDllDirectoryA((ExeFolder() + "\\..\\companion").c_str());
    xGraphInstall();
    StartOptions options = {};
    options.edition = START_EDITION_MAIN;
    options.mode = START_MODE_NORMAL;
    HWND main = (new CWndZm(GetModuleHandleA(nullptr), ExeFolder().c_str(), options))->Hwnd();
    ObjDevice device;
    strcpy(device.hostName, "bench");
    device.ownerWindow = main;

    // Name and value pairs, each string ended by a zero and the list by an empty string, for which
    // the literal's own terminator serves. Before a digit the zero is written with three octal
    // digits: "\0001" is a zero and then the character 1, while "\01" would be the single
    // character of value 1.
    const char params[] = "ValueType\0Throughput\0TableIndex\0001\0ValueTitle\0LAN\0Value1Text\0Rx\0"
                          "Value2Text\0Tx\0XUnit\0Time\0YUnit\0Bit/s\0Refresh\0001000\0";
    PluginShowFlag = 1;
    xPluginDevCommandRun(main, &device, "Graph", "OpenView", params, nullptr, nullptr);
    HWND graph = xPluginWindowList(PLUGIN_KIND_GRAPH).FindWindowA(main, nullptr, &device);
    auto* object = graph ? CDlgBase::From<CCreateWndGraph>(graph) : nullptr;
    HWND control = graph ? FindWindowExA(graph, nullptr, "SkyraHistogram", nullptr) : nullptr;
    if (!object || !control) {
        fprintf(stderr, "no graph with a histogram (is skyra.dll beside the build?)\n");
        return 1;
    }
    // A day of samples: memorized during a selection, appended at its end.
    const int day = static_cast<int>(object->MaxSamples());
    // The last argument starts the selection with 1 and ends it with 0.
    CCreateWndGraph::gSelection(graph, 0, 0, 1);
    for (int i = 0; i < day; ++i) {
        object->SetPending(Wave(i, 300.0, 40000000, 30000000), Wave(i, 90.0, 10000000, 5000000));
        CCreateWndGraph::gTimerRefresh(graph, WM_TIMER, 1, 0, object);
    }
    auto fillStart = Clock::now();
    CCreateWndGraph::gSelection(graph, 0, 0, 0);
    UpdateWindow(control);
    const double fill = Ms(Clock::now() - fillStart);

    std::vector<double> ticks, pages;
    for (int r = 0; r < repetitions; ++r) {
        // The index runs on from the filled day, so the wave continues without a jump. Setting the
        // pair stays outside the measured time.
        object->SetPending(Wave(day + r, 300.0, 40000000, 30000000), Wave(day + r, 90.0, 10000000, 5000000));
        auto t0 = Clock::now();
        CCreateWndGraph::gTimerRefresh(graph, WM_TIMER, 1, 0, object);
        UpdateWindow(control);
        ticks.push_back(Ms(Clock::now() - t0));
    }
    HWND bar = GetDlgItem(graph, IDC_GRAPH_SCROLL);
    for (int r = 0; r < repetitions; ++r) {
        auto t0 = Clock::now();
        // Alternates left and right, beginning with left because the view follows the newest
        // sample at the right end. Each pair of steps returns to where it began, so the view does
        // not run into the start of the data.
        SendMessageA(graph, WM_HSCROLL, MAKEWPARAM(r % 2 ? SB_PAGERIGHT : SB_PAGELEFT, 0), reinterpret_cast<LPARAM>(bar));
        UpdateWindow(control);
        pages.push_back(Ms(Clock::now() - t0));
    }

    // The peer: the control alone, fed the visible samples of both series and painted.
    HMODULE dll = GetModuleHandleA("skyra.dll");
    SkyraHistogramApi api = {};
    // The module handle above was only looked up, not loaded anew; it is there because the graph
    // window already uses the DLL.
    SkyraHistogramApiGet(dll, &api);
    RECT rc;
    GetWindowRect(control, &rc);
    HWND host = CreateWindowExA(0, "STATIC", "peer", WS_POPUP | WS_VISIBLE, 0, 0, rc.right - rc.left + 20,
                                rc.bottom - rc.top + 20, nullptr, nullptr, nullptr, nullptr);
    // The same size as the graph's own control, so that both paint an equal area; the host is 20
    // pixels larger each way to hold it.
    RECT inner = {0, 0, rc.right - rc.left, rc.bottom - rc.top};
    void* alone = api.create(&inner, host);
    // The control is the only child of the host, so the first child is its window.
    HWND aloneWindow = GetWindow(host, GW_CHILD);
    const int visible = api.getXRange(alone);
    std::vector<double> peer;
    for (int r = 0; r < repetitions; ++r) {
        auto t0 = Clock::now();
        // Each repetition refills both series from an index one further on, so the picture changes
        // every time as it does in the graph. Dividing by 1e6 turns 40,000,000 into 40.
        api.reset(alone);
        for (int i = 0; i < visible; ++i) {
            api.append(alone, Wave(r + i, 300.0, 40000000, 30000000) / 1e6, 0);
            api.append(alone, Wave(r + i, 90.0, 10000000, 5000000) / 1e6, 1);
        }
        UpdateWindow(aloneWindow);
        peer.push_back(Ms(Clock::now() - t0));
    }
    // The control goes before the host window that contains it.
    api.destroy(alone);
    DestroyWindow(host);

    const double tick = Median(ticks), page = Median(pages), control1 = Median(peer);
    printf("graph of %d samples, two series, %d visible, %d repetitions\n", day, visible, repetitions);
    printf("appending the day at a selection's end: %.1f ms\n", fill);
    printf("refresh tick with redraw: median %.3f ms, worst %.3f ms (goal 10 ms)\n", tick,
           *std::max_element(ticks.begin(), ticks.end()));
    printf("scroll by one page: median %.3f ms, worst %.3f ms\n", page, *std::max_element(pages.begin(), pages.end()));
    printf("control alone, same samples painted: median %.3f ms\n", control1);
    printf("ratio tick / control alone: %.2f, page / control alone: %.2f\n", control1 > 0 ? tick / control1 : 0.0,
           control1 > 0 ? page / control1 : 0.0);
    // SendMessageA returns only once the graph has handled the close, so this comes before its
    // owner is destroyed.
    SendMessageA(graph, WM_CLOSE, 0, 0);
    DestroyWindow(main);
    return 0;
}
