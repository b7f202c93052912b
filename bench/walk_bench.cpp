// Walk benchmark: the 1,000-row, 8-column table of bench/walk_table.h, served by snmpd, read
// into the device tree (the description bench/WalkBench.dsc) and by a table view (the table
// window over the direct requests), beside the plain one-thread GetNext loop of the same columns
// (snmp_walk_loop.exe beside this program) from the same agents, in turns in the same run;
// SNMPv1 and SNMPv3 authPriv, one device or several at once (one snmpd each). snmpwalk and
// snmpbulkwalk of the table natively give snmpd's own figure.
// Usage: walk_bench [devices (1)] [runs (5)] [parts: tree, view or both (both)] [v1, v3 or both (both)]
// Needs a display and the source folder (SKY_SOURCE_DIR).
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/common/ZmProcess.h"
#include "app/zm/ZmZm.h"
#include "bench/walk_table.h"
#include "snmp/snmptrace.h"
#include "source/zmaction.h"
#include "source/zmmisc.h"
#include "source/zmobjtre.h"
#include "source/zmsnmp.h"
#include "source/zmsnmpdev.h"
#include "support/testsupport.h"
#include "support/unixhost.h"
#include "util/CSettingsPath.h"
#include "source/zmobjdev.h"
#include "util/umisc.h"
#include "util/usystem.h"
#include "util/utrace.h"
#include "views/ZmDHCP_res.h"
#include "views/zmtablewnd.h"

namespace {

using walktable::kColumns;
using walktable::kRows;

// Room for one cell's text with its closing zero; WalkSetColumn cuts longer text to 63 characters.
constexpr int kCellSize = 64;

// Counts per second of the performance counter. main fills it before anything calls Now(), which
// divides by it.
LARGE_INTEGER g_frequency;

// Seconds on the performance counter's own scale; just differences between two calls mean
// anything.
double Now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(g_frequency.QuadPart);
}

// ---- the agents ---------------------------------------------------------------------------

// snmpd's lines of the table: one fixed value per cell, integers, texts and counters.
std::string TableLines()
{
    std::string out = "override .1.3.6.1.4.1.32473.21.1.0 octet_str \"walkbench\"\n";
    // Values follow from row and column, so a cell can be checked by hand: row 10 has the text
    // "row10-2" in column 2, the integer 30 in column 3 and the counter 70 in column 8.
    for (int c = 1; c <= kColumns; ++c) {
        for (int r = 1; r <= kRows; ++r) {
            std::string oid = std::string(".") + walktable::kEntry + "." + std::to_string(c) + "." + std::to_string(r);
            if (c == 2 || c == 5)
                out += "override " + oid + " octet_str \"row" + std::to_string(r) + "-" + std::to_string(c) + "\"\n";
            else if (c == 8)
                out += "override " + oid + " counter " + std::to_string(r * 7) + "\n";
            else
                out += "override " + oid + " integer " + std::to_string(r * c) + "\n";
        }
    }
    return out;
}

// All agents or none: if one fails to start, the list comes back empty and main ends with 1. Every
// agent gets the same lines, with the community for SNMPv1 and two SNMPv3 users, SHA with AES for
// the tree and SHA-256 with AES-256 for the view.
std::vector<std::unique_ptr<skytest::SnmpAgent>> StartAgents(int count, const std::string& tableFile)
{
    std::vector<std::unique_ptr<skytest::SnmpAgent>> agents;
    for (int i = 0; i < count; ++i) {
        agents.emplace_back(new skytest::SnmpAgent(
            {"rocommunity public 127.0.0.1", "dontLogTCPWrappersConnects yes",
             std::string("createUser ") + walktable::kUser + " SHA " + walktable::kPassword + " AES " +
                 walktable::kPassword,
             std::string("createUser ") + walktable::kUser256 + " SHA-256 " + walktable::kPassword + " AES-256 " +
                 walktable::kPassword,
             std::string("rouser ") + walktable::kUser + " priv", std::string("rouser ") + walktable::kUser256 + " priv",
             "includeFile " + skytest::HostPath(tableFile)}));
        // The log is printed before clear(), which destroys the agent that holds it.
        if (!agents.back()->Start()) {
            std::printf("snmpd did not start: %s\n", agents.back()->Log().c_str());
            agents.clear();
            break;
        }
    }
    return agents;
}

// Seconds of a host command (snmpd's own figure), 0 when it failed.
double HostSeconds(const std::string& command)
{
    std::string out;
    // The shell takes the time itself, so the cost of reaching the host is left out. It prints the
    // line count and the microseconds: date gives nanoseconds, and the division by 1000 turns
    // 2500000000 into 2500000, which is returned as 2.5.
    std::string timed = "s=$(date +%s%N); n=$(MIBS= " + command + " | wc -l); e=$(date +%s%N); echo $n $(( (e - s) / 1000 ))";
    long lines = 0, us = 0;
    // A walk prints one line per binding, so a complete one has rows times columns of them, 8000
    // for 1000 by 8. Any other count is a failed walk, since the time of a partial one would look
    // too good.
    if (skytest::HostShell(timed, 120000, &out) != 0 || std::sscanf(out.c_str(), "%ld %ld", &lines, &us) != 2 ||
        lines != kRows * kColumns) {
        std::printf("  %s: %s\n", command.c_str(), out.c_str());
        return 0;
    }
    return us / 1e6;
}

// ---- the plain loop -----------------------------------------------------------------------

// Seconds of snmp_walk_loop.exe over the agents, 0 when it failed.
double LoopSeconds(const char* mode, const std::vector<int>& ports)
{
    std::string exe = skytest::ExePath();
    // Keeps the folder with its backslash. With no backslash in the path, npos + 1 wraps to 0 and
    // the bare file name is left.
    exe = exe.substr(0, exe.find_last_of('\\') + 1) + "snmp_walk_loop.exe";
    std::string command = "\"" + exe + "\" " + mode + " 127.0.0.1";
    for (int port : ports)
        command += " " + std::to_string(port);
    // The child can write into the pipe only if it inherits the handle, so both ends are created
    // inheritable and the read end is taken out again below.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return 0;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    PROCESS_INFORMATION pi = {};
    // CreateProcessA takes a writable command line, hence the copy with its own closing zero.
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    bool started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi) != FALSE;
    // Has to come before the reading: while this process still holds a write end, ReadFile would
    // not report the end of the pipe when the child exits.
    CloseHandle(writeEnd);
    std::string out;
    char buf[512];
    DWORD n = 0;
    // Reads until the child's end of the pipe closes. Waiting for the process first could hang, as
    // a child with much output would block on a full pipe.
    while (started && ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n > 0)
        out.append(buf, n);
    CloseHandle(readEnd);
    if (!started)
        return 0;
    WaitForSingleObject(pi.hProcess, 120000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    int devices = 0, rows = 0, resends = 0;
    double seconds = 0;
    // Messages may stand before the result line, so the search starts at its first word. For two
    // ports, "walked 2 2000 1.2345 0" gives 1.2345 s; with fewer rows than 2000 the run counts as
    // failed. The seconds are the child's own, so process start is not in them.
    size_t at = out.find("walked ");
    if (at == std::string::npos ||
        std::sscanf(out.c_str() + at, "walked %d %d %lf %d", &devices, &rows, &seconds, &resends) != 4 ||
        rows != kRows * static_cast<int>(ports.size())) {
        std::printf("  plain loop: %s\n", out.c_str());
        return 0;
    }
    if (resends)
        std::printf("  plain loop: %d requests sent again\n", resends);
    return seconds;
}

// ---- the device tree ----------------------------------------------------------------------

std::vector<ObjDevice*> g_devices;
double g_lastPacket = 0;   // when the last packet was applied
double g_firstRow = 0;     // when the first row was shown
double g_filled = 0;       // when the g_want-th row was shown
// Rows of all devices together; TreeFill sets it before the refresh, and HostProc compares against
// it.
int g_want = 0;
double g_packetBusy = 0;   // seconds in the packet handler
int g_packets = 0;

// Head of the device list. TreeFill links the others through next; between two fills there is none
// and the answer is null.
ObjDevice* Devices(HWND)
{
    return g_devices.empty() ? nullptr : g_devices[0];
}

// Marks the device as answered and starts nothing, so no polling from here mixes with the walk
// being timed.
void StartPolling(ObjDevice* device)
{
    device->answered = true;
}

const ZmTreeHost kHost = {Devices, StartPolling};

// Stands in for the main window: each packet comes as a message whose lParam is the packet, which
// is applied to the tree and then freed here. The time is taken after both, and the counting of
// rows below stays out of the busy time.
LRESULT CALLBACK HostProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_APP_REFRESH_SNMP_PACKET)
        return DefWindowProcA(window, msg, wParam, lParam);
    double start = Now();
    SnmpPacket* packet = reinterpret_cast<SnmpPacket*>(lParam);
    xDeviceReceivedSnmpPacket(window, packet);
    xSnmpPacketFree(packet);
    g_lastPacket = Now();
    g_packetBusy += g_lastPacket - start;
    int rows = static_cast<int>(TreeView_GetCount(GetDlgItem(window, ZM_TREEVIEW_ID))) - static_cast<int>(g_devices.size());
    // Zero means "not yet", so each of the two times is set once per fill, by the first packet
    // that reaches the mark. TreeFill puts them back to zero.
    if (g_firstRow == 0 && rows > 0)
        g_firstRow = g_lastPacket;
    // Not a test for equality, as one packet may add several rows and step over the exact number.
    if (g_filled == 0 && rows >= g_want)
        g_filled = g_lastPacket;
    ++g_packets;
    return 0;
}

// Rows of the tables in the tree: every node but the devices' root nodes.
int RowsShown(HWND tree)
{
    return static_cast<int>(TreeView_GetCount(tree)) - static_cast<int>(g_devices.size());
}

// Pumps messages as a message loop does (woken by each one) until done() or the limit.
template <typename Done>
bool PumpUntil(Done done, double limit)
{
    double start = Now();
    double checked = 0;
    while (Now() - start < limit) {
        // Wakes for a message or after 5 ms, so done() and the limit are still looked at when no
        // messages come.
        MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        // At most 100 messages a round, so that a steady stream of packets cannot keep the loop
        // from its checks.
        for (int n = 0; n < 100 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // done() may visit every view, so it runs at most about every 5 ms. A time taken inside
        // done() can be late by about that much; the tree's times are taken in HostProc and are
        // not affected.
        if (Now() - checked > 0.005) {
            if (done())
                return true;
            checked = Now();
        }
    }
    return false;
}

// user: the SNMPv3 user, null for SNMPv1
ObjDevice* NewDevice(HWND window, int port, const char* user)
{
    ObjDevice* d = xObjTreDeviceCreate("WalkBenchDev");
    if (!d)
        return nullptr;
    CIPAddress ip;
    ip.FromString("127.0.0.1");
    d->address = CIPAddressPort(ip, static_cast<uint16_t>(port));
    std::strcpy(d->password, walktable::kCommunity);
    if (user)
        d->logins.AddNew(walktable::kPassword, user, LOGIN_USAGE_SNMPV3);
    // The access data is built again from the device, now that address, community and login are
    // set; what the device held before was made without them.
    delete d->access;
    d->access = DeviceAccessData(d);
    d->ownerWindow = window;
    d->errorStatus = 1;
    return d;
}

// Both stay 0 when the fill did not finish, and Series::Add then leaves them out of the figures.
struct Fill {
    double fill = 0;   // from the refresh of new devices to their last row in the tree
    double walk = 0;   // from the first row to the last
};

// The times of new devices' tables in the tree, 0 when they did not fill within 120 s.
Fill TreeFill(HWND window, HWND tree, bool v3, const std::vector<int>& ports)
{
    for (size_t i = 0; i < ports.size(); ++i) {
        ObjDevice* d = NewDevice(window, ports[i], v3 ? walktable::kUser : nullptr);
        // Linked behind the last device, since RefreshAllDevices is given the first one alone.
        if (!g_devices.empty())
            g_devices.back()->next = d;
        g_devices.push_back(d);
        xSnmpDevAdd(d->hostName, d->address, window, d->access);
    }
    g_want = kRows * static_cast<int>(ports.size());
    // Cleared before the refresh: a g_filled left from the fill before would end the wait at once.
    g_packetBusy = 0;
    g_packets = 0;
    g_firstRow = 0;
    g_filled = 0;
    double start = Now();
    RefreshAllDevices(tree, g_devices[0]);
    // The lambda just looks at the mark; the time itself was stored by HostProc when the last row
    // came in.
    bool filled = PumpUntil([] { return g_filled != 0; }, 120);
    Fill times;
    if (filled) {
        times.fill = g_filled - start;
        times.walk = g_filled - g_firstRow;
    }
    if (!filled)
        std::printf("  tree: %d of %d rows after 120 s\n", RowsShown(tree), g_want);
    else
        std::printf("  tree: %d packets, handler busy %.3f s\n", g_packets, g_packetBusy);
    // Taken down in this order after a failed fill too: tree items and registrations first, then a
    // short pumping of messages, and the devices' memory last, because packets already queued are
    // still handled during the pumping. g_devices keeps its entries until then, as HostProc
    // subtracts their number.
    for (ObjDevice* d : g_devices) {
        DeleteSiblings(tree, &d->rootItems, true);
        xSnmpDevRemove(d->hostName, d->address, window);
    }
    // answers on their way find no device
    PumpUntil([] { return false; }, 0.2);
    for (ObjDevice* d : g_devices)
        xObjTreDeviceFree(d);
    g_devices.clear();
    return times;
}

// ---- the table view -----------------------------------------------------------------------

struct WalkRow {
    // The cell of table column c is cells[c - 1]; the list columns count from 0 and index it
    // directly.
    char cells[kColumns][kCellSize];
};

// The table columns to ask for, in the order of the list columns below.
const uint32_t kWalkColumns[kColumns] = {1, 2, 3, 4, 5, 6, 7, 8};
// The titles are borrowed from the DHCP view's strings, the first one again for the eighth column,
// and do not describe the benchmark's data.
const TableColumn kListColumns[kColumns] = {
    {IDS_DHCP_COL_ADDRESS, 40, LVCFMT_LEFT}, {IDS_DHCP_COL_MAC, 40, LVCFMT_LEFT},
    {IDS_DHCP_COL_TIMEOUT, 40, LVCFMT_LEFT}, {IDS_DHCP_COL_HOSTNAME, 40, LVCFMT_LEFT},
    {IDS_DHCP_COL_TYPE, 40, LVCFMT_LEFT},    {IDS_DHCP_COL_NETWORK, 40, LVCFMT_LEFT},
    {IDS_DHCP_COL_ASSIGNED, 40, LVCFMT_LEFT}, {IDS_DHCP_COL_ADDRESS, 40, LVCFMT_LEFT},
};

// Columns count from 1 here: column 8 fills cells[7], while 0 and 9 are refused with false and
// leave the record as it was.
bool WalkSetColumn(void* record, uint32_t column, const char* text)
{
    if (column < 1 || column > kColumns)
        return false;
    std::snprintf(static_cast<WalkRow*>(record)->cells[column - 1], kCellSize, "%s", text);
    return true;
}

void WalkCellText(const void* record, int column, char* text, size_t size)
{
    std::snprintf(text, size, "%s", static_cast<const WalkRow*>(record)->cells[column]);
}

// Compares as text for number columns too, so "10" comes before "9".
int WalkCompare(const void* a, const void* b, int column)
{
    return std::strcmp(static_cast<const WalkRow*>(a)->cells[column], static_cast<const WalkRow*>(b)->cells[column]);
}

// A table kind of the benchmark's own over the DHCP view's resources and window list.
const TableKind kWalkKind = {
    PLUGIN_KIND_DHCP, "WalkBench", "walk_bench", "SkyraWalkBenchTable", "WalkTable", nullptr, "WalkBenchWindow", 7,
    IDI_DHCP, IDR_DHCP_MENU, IDC_DHCP_LIST, IDS_DHCP_TITLE, 0, kWalkColumns, kColumns, kListColumns, kColumns,
    sizeof(WalkRow), WalkSetColumn, WalkCellText, WalkCompare, TABLE_SORT_THREE_STATE, TABLE_MISSING_COMPLETE,
    IDM_DHCP_REFRESH, false, IDM_DHCP_CLOSE, false, nullptr, nullptr, nullptr, 0, 0, nullptr, false, nullptr,
};

// Seconds from the opening of each device's view to the end of its walk, all views at once;
// 0 when a view did not end within 120 s with all rows.
double ViewWalk(HWND window, bool v3, const std::vector<int>& ports)
{
    std::vector<ObjDevice*> devices;
    std::vector<HWND> views;
    // The clock starts before the devices are made, so creating them and opening the windows is
    // part of the view's figure.
    double start = Now();
    for (int port : ports) {
        // The view logs in with the SHA-256 and AES-256 user, which is why main sets it against
        // the loop in its "v3-256" mode.
        ObjDevice* d = NewDevice(window, port, v3 ? walktable::kUser256 : nullptr);
        devices.push_back(d);
        PluginOpenArgs args = {};
        args.mainWindow = window;
        args.device = d;
        args.title = "walk";
        views.push_back(CTableWnd::Show(kWalkKind, args));
    }
    double end = 0;
    // True once no view is busy any more. A view whose window is gone counts as not done, so the
    // wait then runs into its limit and the run is reported as failed.
    auto done = [&] {
        for (HWND v : views) {
            CTableWnd* w = CWndBase::From<CTableWnd>(v);
            if (!w || w->IsBusy())
                return false;
        }
        end = Now();
        return true;
    };
    bool ended = PumpUntil(done, 120);
    // Counted before the windows are closed, as the lists go with them.
    int rows = 0;
    for (HWND v : views) {
        CTableWnd* w = CWndBase::From<CTableWnd>(v);
        rows += w ? static_cast<int>(SendMessageA(w->ListView(), LVM_GETITEMCOUNT, 0, 0)) : 0;
    }
    for (HWND v : views) {
        if (IsWindow(v))
            SendMessageA(v, WM_CLOSE, 2, 0);
    }
    // The views were opened with pointers to the devices, so their windows get up to 10 s to go
    // before the devices are freed.
    PumpUntil([&] { return std::none_of(views.begin(), views.end(), [](HWND v) { return IsWindow(v) != FALSE; }); },
              10);
    for (ObjDevice* d : devices)
        xObjTreDeviceFree(d);
    int want = kRows * static_cast<int>(ports.size());
    // A walk that ended early with rows missing is a failure as well, not a fast run.
    if (!ended || rows != want) {
        std::printf("  view: %d of %d rows%s\n", rows, want, ended ? "" : " after 120 s");
        return 0;
    }
    return end - start;
}

// ---- figures ------------------------------------------------------------------------------

struct Series {
    std::vector<double> values;
    void Add(double v)
    {
        // A 0 is the mark of a failed or skipped measurement, so a series can hold fewer values
        // than there were runs.
        if (v > 0)
            values.push_back(v);
    }
    // The format must take exactly three doubles: least, median and greatest. The median is the
    // element at size / 2, the third of five sorted values; of four it is also the third, the
    // upper of the middle two.
    std::string Text(const char* format) const
    {
        if (values.empty())
            return "-";
        // Sorts a copy, which keeps the method const and the values in the order of the runs.
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        char out[96];
        std::snprintf(out, sizeof out, format, v.front(), v[v.size() / 2], v.back());
        return out;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // Text that is no number reads as 0 and is raised to 1, so there is at least one device and
    // one run.
    int devices = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::string parts = argc > 3 ? argv[3] : "both";
    // Each part is switched off just by the other's name, so any other word runs both.
    bool doTree = parts != "view", doView = parts != "tree";
    std::string versions = argc > 4 ? argv[4] : "both";
    // Needed before the first Now(), which divides by this frequency.
    QueryPerformanceFrequency(&g_frequency);
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    xUtilWinsockStartup();
    g_skyra.instance = GetModuleHandleA(nullptr);
    // the program's trace lines into a file, when asked (WALK_BENCH_TRACE: a path)
    if (const char* trace = std::getenv("WALK_BENCH_TRACE")) {
        xUtilTraceAddTarget(trace);
        // Static, so that the lambda below can use it without a capture; each line is flushed, so
        // the file is complete up to the last line if the program ends early.
        static FILE* lib = std::fopen((std::string(trace) + ".lib").c_str(), "w");
        xSnmpTraceSetHook([](const char* line) { std::fprintf(lib, "%s\n", line); std::fflush(lib); });
    }

    skytest::TempDir dir;
    std::string tableFile = dir.file("table.conf");
    // Written before the agents start, as their configuration includes this file.
    skytest::WriteFile(tableFile, TableLines());
    // the views have agents of their own: a device's users at one address stay the tree's
    auto agents = StartAgents(devices, tableFile);
    auto viewAgents = StartAgents(devices, tableFile);
    if (agents.empty() || viewAgents.empty())
        return 1;
    std::vector<int> ports, viewPorts;
    for (auto& a : agents)
        ports.push_back(a->port());
    for (auto& a : viewAgents)
        viewPorts.push_back(a->port());
    // The native commands walk the first agent alone, whatever the number of devices.
    std::string first = "127.0.0.1:" + std::to_string(ports[0]);
    std::string v3Args = std::string("-v3 -l authPriv -u ") + walktable::kUser + " -a SHA -A " +
                         walktable::kPassword + " -x AES -X " + walktable::kPassword + " ";
    std::printf("%d device(s), a table of %d rows x %d columns each; snmpd alone, natively, one device:\n", devices,
                kRows, kColumns);
    // The three walks run while the arguments are evaluated, in an order C++ leaves open but never
    // overlapping. A message about a failed one therefore appears above this line, which then
    // shows 0.000.
    std::printf("  snmpwalk -v1 %.3f s, snmpbulkwalk -v2c %.3f s, snmpwalk -v3 authPriv %.3f s (one binding a request)\n",
                HostSeconds(std::string("snmpwalk -v1 -c public ") + first + " ." + walktable::kEntry),
                HostSeconds(std::string("snmpbulkwalk -v2c -c public ") + first + " ." + walktable::kEntry),
                HostSeconds("snmpwalk " + v3Args + first + " ." + walktable::kEntry));

    CSettingsPath::Initialize("walk_bench.ini", "Movaru", "SkyrameterWalkBench", true);
    // Points the program's ini path into the temporary folder, so that it goes with the
    // benchmark's other files.
    std::snprintf(g_skyra.iniPath, sizeof g_skyra.iniPath, "%s", dir.file("walk_bench.ini").c_str());
    ObjTreInitFolder(skytest::SourcePath("bench").c_str(), "WalkBench", "English");
    xObjActionsInstall();
    xMiscInstall();
    if (!xSnmpInit(skytest::FreeUdpPort())) {
        std::printf("SNMP layer did not start\n");
        return 1;
    }
    g_skyra.modeless = xUtilModelessCreate();
    // The window class must exist before ViewWalk opens its first view.
    CTableWnd::RegisterKindClass(kWalkKind, g_skyra.instance);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = g_skyra.instance;
    wc.lpszClassName = "SkyWalkBenchHost";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, wc.lpszClassName, "walk bench", WS_OVERLAPPEDWINDOW, 0, 0, 400, 600, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    // The child's id is passed in the menu argument; HostProc finds the tree by this id when it
    // counts rows.
    HWND tree = CreateWindowExA(0, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, 0, 0, 400, 600, window,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(ZM_TREEVIEW_ID)), wc.hInstance, nullptr);
    xZmSetTreeHost(&kHost);

    for (bool v3 : {false, true}) {
        // Skips the version that was not asked for: "v1" drops the SNMPv3 round and "v3" the
        // SNMPv1 round, while any other word keeps both.
        if (versions == (v3 ? "v1" : "v3"))
            continue;
        const char* name = v3 ? "SNMPv3 authPriv" : "SNMPv1";
        // the loop with the protocols of each side (see walk_table.h)
        const char* treeLoop = v3 ? "v3" : "v1";
        const char* viewLoop = v3 ? "v3-256" : "v1";
        Series loop, loop256, fill, walk, view, fillRatio, walkRatio, viewRatio;
        // one of each first, not counted: the agents' and Wine's first use
        LoopSeconds(treeLoop, ports);
        if (doTree)
            TreeFill(window, tree, v3, ports);
        if (doView)
            ViewWalk(window, v3, viewPorts);
        // Each measurement follows a plain loop over the same agents within the same run, so a
        // slow spell of the machine tends to fall on both sides of a ratio.
        for (int run = 0; run < runs; ++run) {
            double l = LoopSeconds(treeLoop, ports);
            Fill f = doTree ? TreeFill(window, tree, v3, ports) : Fill();
            double l2 = doView ? LoopSeconds(viewLoop, viewPorts) : 0;
            double v = doView ? ViewWalk(window, v3, viewPorts) : 0;
            std::printf("  %s run %d: plain loop %.3f s, tree %.3f s (first row to last %.3f s); plain loop %.3f s, "
                        "view %.3f s\n",
                        name, run + 1, l, f.fill, f.walk, l2, v);
            loop.Add(l);
            loop256.Add(l2);
            fill.Add(f.fill);
            walk.Add(f.walk);
            view.Add(v);
            // Ratios are formed per run, and only when both sides succeeded. A loop of 2.0 s and a
            // fill of 2.5 s give 1.25. The median printed is that of these ratios, not the ratio
            // of the two medians.
            if (l > 0 && f.fill > 0) {
                fillRatio.Add(f.fill / l);
                // Set against the whole time of the loop, which for SNMPv3 includes discovery,
                // while the walk time starts at the first row shown.
                walkRatio.Add(f.walk / l);
            }
            // Uses the second loop, which ran over the view's agents and with the view's
            // protocols.
            if (l2 > 0 && v > 0)
                viewRatio.Add(v / l2);
        }
        std::printf("%s, %d device(s), min/median/max of %d runs:\n", name, devices, runs);
        if (doTree)
            std::printf("  device tree fill %s s, plain loop %s s (%s), ratio %s (goal 1.3)\n",
                        fill.Text("%.3f/%.3f/%.3f").c_str(), loop.Text("%.3f/%.3f/%.3f").c_str(), treeLoop,
                        fillRatio.Text("%.2f/%.2f/%.2f").c_str());
        if (doTree)
            std::printf("  its first row to the last %s s, ratio %s\n", walk.Text("%.3f/%.3f/%.3f").c_str(),
                        walkRatio.Text("%.2f/%.2f/%.2f").c_str());
        if (doView)
            std::printf("  table view walk %s s, plain loop %s s (%s), ratio %s (goal 1.3)\n",
                        view.Text("%.3f/%.3f/%.3f").c_str(), loop256.Text("%.3f/%.3f/%.3f").c_str(), viewLoop,
                        viewRatio.Text("%.2f/%.2f/%.2f").c_str());
    }

    xSnmpExit();
    // Takes the tree control with it, as its child window.
    DestroyWindow(window);
    // Windows refuses to unregister a class that still has windows; ViewWalk has waited for its
    // views to close.
    CTableWnd::UnregisterKindClass(kWalkKind);
    for (auto* set : {&agents, &viewAgents})
        for (auto& a : *set)
            a->Stop();
    return 0;
}
