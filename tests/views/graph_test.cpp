// The graph window opened through the dispatcher on a main window of the main edition, its
// refresh tick called directly, checked against the companion DLL's call log and the
// window's own controls.
#include <windows.h>
#include <commctrl.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/common/ZmProcess.h"
#include "app/common/skyradll.h"
#include "app/zm/ZmCWndControls.h"
#include "app/zm/ZmCWndZm.h"
#include "companion/skyra.h"
#include "source/zmobjdev.h"
#include "dialogview_testutil.h"
#include "support/testsupport.h"
#include "util/CSettingsPath.h"
#include "util/umisc.h"
#include "util/utrace.h"
#include "views/ZmCGraph.h"
#include "views/ZmCGraph_res.h"
#include "views/zmplugin.h"

namespace {

// Tests the graph window by sending it readings, calling its refresh tick by hand and reading back
// what it drew. Device commands go through the plug-in dispatcher as double-null-terminated
// parameter lists; drawing is observed through the log that the companion DLL writes, statistics
// and scroll position through the window's controls. The log and the trace are both read from a
// remembered offset, so a look at either consumes what it returns. Tests therefore discard the
// calls of their set-up before the step they want to judge.
std::string Params(const std::vector<std::string>& items)
{
    // A null character ends each item and one more ends the list, so {"A", "1"} becomes A, null,
    // 1, null, null. An empty item would look like the end of the list.
    std::string list;
    for (const std::string& item : items)
        list += item + '\0';
    return list + '\0';
}

// One line of the call log: the export, then its arguments after the handle.
struct Call {
    // The export's name as logged; the handle that follows it is read and thrown away by the
    // parser.
    std::string name;
    std::vector<std::string> args;
};

// What a file holds past *offset, which moves to its end.
std::string ReadFrom(const std::string& path, size_t* offset)
{
    // Sharing for writing is needed because the DLL may still have its log open while the test
    // reads it.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    // A log that doesn't exist yet counts as empty, and the offset stays where it is.
    if (file == INVALID_HANDLE_VALUE)
        return "";
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(*offset);
    SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    std::string data;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got)
        data.append(buffer, got);
    CloseHandle(file);
    *offset += data.size();
    return data;
}

// "$IDX" in a value becomes "7".
int ExpandIndex(char* text, size_t size, void*)
{
    // Works on a copy, because snprintf must not read from the buffer it writes to. Just the first
    // "$IDX" is replaced, and a result that is too long is cut to size.
    std::string s = text;
    size_t at = s.find("$IDX");
    if (at != std::string::npos)
        s.replace(at, 4, "7");
    snprintf(text, size, "%s", s.c_str());
    return static_cast<int>(std::strlen(text));
}

class Graph : public ::testing::Test {
protected:
    // One main window serves the whole suite, since the process set-up is meant to run once per
    // program.
    static void SetUpTestSuite() { main_ = dialogview::StartProcess("views_graph_test.ini"); }
    static void TearDownTestSuite() { DestroyWindow(main_); }
    void SetUp() override
    {
        // The trace file is shared by all tests of the process, so this one starts at its present
        // end.
        traceSeen_ = skytest::ReadFile(dialogview::TracePath()).size();
        // Every test gets its own copy of the DLL, which lets one of them delete it without
        // harming the others.
        ASSERT_TRUE(CopyFileA(skytest::BinaryPath("companion/skyra.dll").c_str(), dir_.file("skyra.dll").c_str(),
                              FALSE));
        SetDllDirectoryA(dir_.path().c_str());
        log_ = dir_.file("calls.txt");
        // Set before a graph is opened, because opening one is what loads the DLL that writes the
        // log.
        SetEnvironmentVariableA(SKYRA_CALL_LOG_VARIABLE, log_.c_str());
        xGraphInstall();
        // hidden unless a test shows them: hiding or closing an active window costs seconds here
        PluginShowFlag = 0;
        strcpy(device_.hostName, "dev1");
        device_.ownerWindow = main_;
    }
    void TearDown() override
    {
        // The windows are looked up by the address of device_, which ends with the fixture, so
        // they have to be closed here first.
        GraphWindowsClose(main_, WNDLIST_ANY_DEVICE);
        SetEnvironmentVariableA(SKYRA_CALL_LOG_VARIABLE, nullptr);
        // Null puts the default DLL search order back, so the temporary directory isn't searched
        // any longer.
        SetDllDirectoryA(nullptr);
        PluginShowFlag = 0;
    }

    // Opens a graph of ValueType "Throughput" with the extra parameters; the window or null.
    HWND Open(const std::vector<std::string>& extra, const char* tableIndex = "1")
    {
        std::vector<std::string> items = {"ValueType", "Throughput", "TableIndex", tableIndex, "ValueTitle", "LAN",
                                          "Value1Text", "Rx", "XUnit", "Time"};
        items.insert(items.end(), extra.begin(), extra.end());
        std::string list = Params(items);
        EXPECT_EQ(0, xPluginDevCommandRun(main_, &device_, "Graph", "OpenView", list.c_str(), ExpandIndex, nullptr));
        // The dispatcher expands the index while opening, so the same expansion is needed here to
        // recognise the window: "$IDX" is found as "7".
        char index[64];
        snprintf(index, sizeof index, "%s", tableIndex);
        ExpandIndex(index, sizeof index, nullptr);
        // Goes through all graph windows of the device instead of taking the newest. A window that
        // was already open for the same pair is therefore found as well, which the test of opening
        // a pair twice relies on.
        HWND found = nullptr;
        for (HWND w = Windows().FindWindowA(main_, nullptr, &device_); w; w = Windows().FindWindowA(main_, w, &device_))
            if (CDlgBase::From<CCreateWndGraph>(w)->Shows("Throughput", index))
                found = w;
        return found;
    }
    static CListWindow& Windows() { return xPluginWindowList(PLUGIN_KIND_GRAPH); }
    void Insert(int64_t value1, int64_t value2 = 0, const char* tableIndex = "1")
    {
        // The value type is written in lower case here and with a capital in Open; readings arrive
        // because the pair is matched without regard to case.
        std::string list = Params({"ValueType", "throughput", "TableIndex", tableIndex, "Value1",
                                   std::to_string(value1), "Value2", std::to_string(value2), "ValueText", "x"});
        xPluginDevCommandRun(main_, &device_, "Graph", "InsertValue", list.c_str(), ExpandIndex, nullptr);
    }
    static void Tick(HWND graph)
    {
        // Calls the timer procedure directly. The tests tick windows with a cycle of 200 seconds,
        // so the real timer stays out of the way and the number of samples is exact.
        CCreateWndGraph::gTimerRefresh(graph, WM_TIMER, 1, 0, CDlgBase::From<CCreateWndGraph>(graph));
    }
    static void TickWith(HWND graph, CCreateWndGraph* object, int64_t v1, int64_t v2 = 0)
    {
        // Puts the reading straight into the window, past the dispatcher and its search for the
        // matching pair.
        object->SetPending(v1, v2);
        Tick(graph);
    }
    // Calls logged since the last look, optionally only those of one export.
    std::vector<Call> Calls(const char* name = nullptr)
    {
        // The offset moves past all new lines, also those a filter leaves out. To look at several
        // exports of one step, take all calls once and divide them with Only.
        std::string fresh = ReadFrom(log_, &logSeen_);
        std::vector<Call> calls;
        std::istringstream lines(fresh);
        std::string line;
        while (std::getline(lines, line)) {
            // The file is read as raw bytes, so the carriage return of a line end is still there.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Arguments are split at white space and keep their quotes, so a logged text compares
            // as "Time" with its quotation marks.
            std::istringstream words(line);
            Call call;
            std::string handle, word;
            words >> call.name >> handle;
            while (words >> word)
                call.args.push_back(word);
            if (!name || call.name == name)
                calls.push_back(call);
        }
        return calls;
    }
    // The calls of one export among calls.
    static std::vector<Call> Only(const std::vector<Call>& calls, const char* name)
    {
        std::vector<Call> some;
        for (const Call& c : calls)
            if (c.name == name)
                some.push_back(c);
        return some;
    }
    static std::vector<std::string> Appended(const std::vector<Call>& calls, const char* series = "0")
    {
        std::vector<std::string> values;
        // The logged arguments of an append are the value first and the series second; series 0 is
        // value 1 and series 1 is value 2.
        for (const Call& c : Only(calls, "HistogramAppend"))
            if (c.args[1] == series)
                values.push_back(c.args[0]);
        return values;
    }
    // The trace written since the last look.
    std::string Trace() { return dialogview::TraceSince(&traceSeen_); }
    static std::string Cell(HWND graph, int row, int column)
    {
        // Starts empty, so a cell without text compares as "".
        char text[256] = "";
        LVITEMA item = {};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(GetDlgItem(graph, IDC_GRAPH_STATISTICS), LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
        return text;
    }
    static SCROLLINFO Scroll(HWND graph)
    {
        SCROLLINFO si = {};
        si.cbSize = sizeof si;
        si.fMask = SIF_ALL;
        GetScrollInfo(GetDlgItem(graph, IDC_GRAPH_SCROLL), SB_CTL, &si);
        return si;
    }
    static void ScrollBy(HWND graph, WORD code, int thumb = 0)
    {
        // Sends what a scroll bar would send to its parent, with the code in the low word and the
        // thumb position in the high word. The bar itself moves only if the window moves it.
        SendMessageA(graph, WM_HSCROLL, MAKEWPARAM(code, thumb),
                     reinterpret_cast<LPARAM>(GetDlgItem(graph, IDC_GRAPH_SCROLL)));
    }
    // Lets the button act as if clicked, including the toggle of a check box and the notice to its
    // parent.
    static void Click(HWND graph, int id) { SendMessageA(GetDlgItem(graph, id), BM_CLICK, 0, 0); }

    skytest::TempDir dir_;
    std::string log_;
    size_t logSeen_ = 0;
    size_t traceSeen_ = 0;
    static HWND main_;
    // Its address is the key under which the graph windows are found, opened and closed.
    ObjDevice device_;
};

HWND Graph::main_ = nullptr;

TEST_F(Graph, RefreshCycleAndSamplesBeforeAndAfterTheFirstReading)
{
    PluginShowFlag = 1;
    HWND fast = Open({"Refresh", "500"}, "9");
    ASSERT_NE(nullptr, fast);
    EXPECT_NE(std::string::npos, Trace().find("The refresh cycle must be at least 1 second!"));
    // The 500 ms asked for are raised to 1000. The sample limit then covers one day: 86400 seconds
    // at one sample per second.
    EXPECT_EQ(1000u, CDlgBase::From<CCreateWndGraph>(fast)->RefreshCycle());
    EXPECT_EQ(86400u, CDlgBase::From<CCreateWndGraph>(fast)->MaxSamples());
    EXPECT_TRUE(IsWindowVisible(fast));
    char title[128];
    GetWindowTextA(fast, title, sizeof title);
    EXPECT_STREQ(" - LAN - Graph", title);
    SendMessageA(fast, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(fast));

    PluginShowFlag = 0;
    // 0x30D40 is 200000, so this also checks that the cycle may be given in hexadecimal.
    HWND graph = Open({"Refresh", "0x30D40", "Value2Text", "Tx", "YUnit", "ms"});  // 200 s, hexadecimal
    EXPECT_FALSE(IsWindowVisible(graph));
    ASSERT_NE(nullptr, graph);
    EXPECT_EQ(200000u, CDlgBase::From<CCreateWndGraph>(graph)->RefreshCycle());
    // Throws away the calls made while opening, and those of the window closed above.
    Calls();
    Tick(graph);
    Tick(graph);
    // Before the first reading there is nothing to repeat, so a tick adds no sample.
    EXPECT_TRUE(Calls("HistogramAppend").empty());
    EXPECT_EQ("", Cell(graph, 3, 1));

    Insert(4, 40);
    Insert(5, 50);  // replaces the reading not taken yet
    Tick(graph);
    std::vector<Call> calls = Calls();
    EXPECT_EQ((std::vector<std::string>{"5"}), Appended(calls, "0"));
    EXPECT_EQ((std::vector<std::string>{"50"}), Appended(calls, "1"));
    // No window shows index 2, so the next tick finds no new reading and repeats the 5 as a
    // sample.
    Insert(6, 60, "2");  // a pair no window shows
    Tick(graph);
    Calls();
    Tick(graph);
    // A tick draws the whole visible stretch again, not just the new sample; after three ticks the
    // log shows three appends.
    EXPECT_EQ((std::vector<std::string>{"5", "5", "5"}), Appended(Calls(), "0"));
    EXPECT_EQ(3, Scroll(graph).nMax);
    EXPECT_EQ("Rx", Cell(graph, 2, 0));
    EXPECT_EQ("Current:", Cell(graph, 3, 0));
    EXPECT_EQ("5 ms", Cell(graph, 3, 1));
    // The statistics come in blocks, with value 1 headed in row 2 and value 2 in row 8. The
    // average stands four rows below its heading, here in row 12.
    EXPECT_EQ("Tx", Cell(graph, 8, 0));
    EXPECT_EQ("50 ms", Cell(graph, 12, 1));  // average

    EXPECT_TRUE(GraphWindowsClose(main_, &device_));
    // Two graphs were opened, but the first one's calls were already consumed, so one destroy call
    // remains.
    EXPECT_EQ(1u, Calls("HistogramDestroy").size());
    EXPECT_EQ(nullptr, Windows().FindWindowA(main_, nullptr, &device_));
}

TEST_F(Graph, YRangeOnlyGrowsAndStaysFinite)
{
    const int64_t kMax = INT64_MAX, kMin = INT64_MIN;
    struct Step {
        const char* unit;
        int64_t value;
        const char* range;  // the SetYRange arguments the tick sends, "" for none
    };
    // The steps build on each other: 100 raises the top to 120 and -100 lowers the bottom to -120.
    // The values 50, -80 and 7 then lie inside and must send nothing. In percent the range stays
    // at 0 to 100 even for 500 and -500.
    const Step steps[] = {
        {"dBm", 100, "0 120 0"}, {"dBm", 0, ""}, {"dBm", -100, "-120 120 0"}, {"dBm", 50, ""}, {"dBm", -80, ""},
        {"dBm", 7, ""},          {"%", 500, ""}, {"%", -500, ""},            {"%", 0, ""},
    };
    std::string unit;
    HWND graph = nullptr;
    CCreateWndGraph* object = nullptr;
    for (const Step& step : steps) {
        // The range belongs to the window, so a new unit needs a new window, while steps with the
        // same unit go on in the old one.
        if (unit != step.unit) {
            if (graph)
                SendMessageA(graph, WM_CLOSE, 0, 0);
            unit = step.unit;
            graph = Open({"Refresh", "200000", "YUnit", unit});
            ASSERT_NE(nullptr, graph);
            object = CDlgBase::From<CCreateWndGraph>(graph);
            // Reading the calls here also keeps those of the opening out of the first tick's
            // result.
            std::vector<Call> opened = Calls("HistogramSetYRange");
            // only the percent range is set at the start
            ASSERT_EQ(unit == "%" ? 1u : 0u, opened.size());
            if (unit == "%") {
                EXPECT_EQ((std::vector<std::string>{"0", "100", "0"}), opened[0].args);
            }
        }
        TickWith(graph, object, step.value);
        std::vector<Call> ranges = Calls("HistogramSetYRange");
        if (!*step.range) {
            EXPECT_TRUE(ranges.empty()) << step.unit << " " << step.value;
            continue;
        }
        ASSERT_EQ(1u, ranges.size()) << step.value;
        std::string args = ranges[0].args[0] + " " + ranges[0].args[1] + " " + ranges[0].args[2];
        EXPECT_EQ(step.range, args) << step.value;
    }
    SendMessageA(graph, WM_CLOSE, 0, 0);

    // the ends of the 64-bit range: a finite range that only grows, in "G"
    graph = Open({"Refresh", "200000", "YUnit", "dBm"});
    object = CDlgBase::From<CCreateWndGraph>(graph);
    Calls();
    // The starting bounds: the first range sent must reach at least from 0 to 10, and each later
    // one must contain the one before.
    double lastMin = 0, lastMax = 10;
    // The extremes are the hard case, since the smallest 64-bit value has no positive counterpart
    // and adding room above the largest one would overflow. The maximum comes again, and -5
    // follows, to show that the range doesn't shrink.
    for (int64_t v : {kMax, kMin, kMax, int64_t{-5}}) {
        TickWith(graph, object, v);
        for (const Call& c : Calls("HistogramSetYRange")) {
            // The DLL is given the range in units of 10^9, so both ends are scaled back before
            // they are compared.
            double low = std::stod(c.args[0]) * 1e9, high = std::stod(c.args[1]) * 1e9;
            EXPECT_TRUE(std::isfinite(low) && std::isfinite(high));
            EXPECT_LE(low, lastMin);
            EXPECT_GE(high, lastMax);
            lastMin = low;
            lastMax = high;
        }
    }
    // Both ends of the 64-bit range lie near 9.22e18, so the final range has to reach about that
    // far each way.
    EXPECT_GE(lastMax, 9.2e18);
    EXPECT_LE(lastMin, -9.2e18);
    EXPECT_EQ(std::string::npos, Trace().find("greater than Y-Max"));
}

TEST_F(Graph, BitsAndBytesWithTheirPrefixes)
{
    HWND graph = Open({"Refresh", "200000", "YUnit", "Bit/s"});
    ASSERT_NE(nullptr, graph);
    CCreateWndGraph* object = CDlgBase::From<CCreateWndGraph>(graph);
    char text[64];
    GetDlgItemTextA(graph, IDC_GRAPH_UNIT_ALT, text, sizeof text);
    EXPECT_STREQ("Byte/s", text);
    EXPECT_TRUE(IsDlgButtonChecked(graph, IDC_GRAPH_UNIT_BASE));
    Calls();
    struct Step {
        int64_t value;        // 0: a click on the unit control instead
        int unitControl;
        const char* range;    // SetYRange minimum and maximum
        const char* unit;     // the unit text given to HistogramInit
        const char* digits;   // the digits of the statistics' current value
    };
    // Traced: 1900000 bits are 1900.0 kBit, shown as the digits 19000, and an eighth is 237.5
    // kByte. 2000000000 bits are 250.0 MByte under a top of 300; back in bits that top is 2400
    // MBit, written as 2.4 GBit. A click converts the range and takes no sample.
    const Step steps[] = {
        {1900000, 0, "0 2000", "kBit/s", "19000"},
        {0, IDC_GRAPH_UNIT_ALT, "0 250", "kByte/s", "2375"},  // an eighth
        {2000000000, 0, "0 300", "MByte/s", "2500"},
        {0, IDC_GRAPH_UNIT_BASE, "0 2.4", "GBit/s", "20"},
    };
    for (const Step& step : steps) {
        if (step.value)
            TickWith(graph, object, step.value);
        else
            Click(graph, step.unitControl);
        // Taken once and then divided, because a second look at the log would find nothing left.
        std::vector<Call> calls = Calls();
        std::vector<Call> ranges = Only(calls, "HistogramSetYRange"), inits = Only(calls, "HistogramInit");
        ASSERT_EQ(1u, ranges.size()) << step.unit;
        ASSERT_EQ(1u, inits.size()) << step.unit;
        EXPECT_EQ(step.range, ranges[0].args[0] + " " + ranges[0].args[1]);
        // The third argument is 1 just for the top of 2.4, which needs a decimal place; the whole
        // numbers get 0.
        EXPECT_EQ(std::string(step.range) == "0 2.4" ? "1" : "0", ranges[0].args[2]);
        EXPECT_EQ("\"Time\"", inits[0].args[0]);
        EXPECT_EQ("\"" + std::string(step.unit) + "\"", inits[0].args[1]);
        // the number in the user's format, then the unit
        std::string current = Cell(graph, 3, 1), digits;
        // Comparing digits alone leaves out the separators, which follow the user's settings:
        // 1,900.0 and 1.900,0 both give 19000.
        for (char c : current)
            if (c >= '0' && c <= '9')
                digits += c;
        EXPECT_EQ(step.digits, digits) << current;
        EXPECT_EQ(std::string(" ") + step.unit, current.substr(current.size() - std::strlen(step.unit) - 1));
    }
    // small values in a prefixed unit
    TickWith(graph, object, 50000000);
    Calls();
    TickWith(graph, object, 10);
    // Ten bits are far too few to show at one decimal place of a GBit, so the cell gets a mark
    // instead of a misleading zero. A real zero, below, is printed plainly.
    EXPECT_EQ(0u, Cell(graph, 3, 1).find("<< "));
    TickWith(graph, object, 0);
    EXPECT_EQ("0 GBit/s", Cell(graph, 3, 1));
}

TEST_F(Graph, SamePairOpenedTwiceRaisesTheFirstWindow)
{
    PluginShowFlag = 1;
    // Opened with the placeholder, which is stored as 7; the second call names 7 outright and must
    // be taken for the same pair.
    HWND first = Open({"Refresh", "200000"}, "$IDX");
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(CDlgBase::From<CCreateWndGraph>(first)->Shows("THROUGHPUT", "7"));  // expanded
    // Hidden first, so that being visible afterwards can only come from the second attempt to open
    // it.
    ShowWindow(first, SW_HIDE);
    HWND again = Open({"Refresh", "200000"}, "7");
    EXPECT_EQ(first, again);
    EXPECT_TRUE(IsWindowVisible(first));
    HWND other = Open({"Refresh", "200000"}, "8");
    EXPECT_NE(nullptr, other);
    EXPECT_NE(first, other);
    int count = 0;
    // Counts the windows to show that the repeated call created none: three calls, two windows.
    for (HWND w = Windows().FindWindowA(main_, nullptr, &device_); w; w = Windows().FindWindowA(main_, w, &device_))
        ++count;
    EXPECT_EQ(2, count);
    EXPECT_EQ(2, GraphWindowsHide(main_));
    EXPECT_FALSE(IsWindowVisible(first));
    EXPECT_EQ(2, GraphWindowsShow(main_));
    EXPECT_TRUE(IsWindowVisible(other));
    // the reading goes to the window of its pair only
    Insert(33, 0, "$IDX");
    Tick(first);
    // This window never had a reading, so its tick appends nothing and the 33 appears once in the
    // log.
    Tick(other);
    EXPECT_EQ((std::vector<std::string>{"33"}), Appended(Calls()));
}

TEST_F(Graph, RedrawSwitchesAndScrolling)
{
    // 432 samples at most
    HWND graph = Open({"Refresh", "200000", "Value2Text", "Tx", "YUnit", "ms"});
    ASSERT_NE(nullptr, graph);
    CCreateWndGraph* object = CDlgBase::From<CCreateWndGraph>(graph);
    // One day at 200 seconds a sample: 86400 / 200 = 432.
    ASSERT_EQ(432u, object->MaxSamples());
    TickWith(graph, object, 1, 401);
    std::vector<Call> ranges = Calls("HistogramGetXRange");
    ASSERT_FALSE(ranges.empty());
    // How many samples fit depends on the size of the control, so the number is taken from the
    // DLL's own answer and the later expectations are built on it.
    const int visible = std::stoi(ranges.back().args[0]);
    ASSERT_GT(visible, 20);
    // The 50 extra samples must stay below the limit of 432, or the oldest would already be
    // dropped in the first part of the test.
    ASSERT_LT(visible + 50, 432);
    const int n = visible + 50;
    // Sample i has the value i in series 0 and 400 + i in series 1, so a drawn value tells both
    // its position and its series.
    for (int i = 2; i < n; ++i)
        TickWith(graph, object, i, 400 + i);
    Calls();
    TickWith(graph, object, n, 400 + n);
    // the first sample as previous point, then the newest visible ones
    std::vector<Call> last = Calls();
    std::vector<Call> previous = Only(last, "HistogramSetPreviousPoint");
    ASSERT_EQ(2u, previous.size());
    EXPECT_EQ((std::vector<std::string>{"1", "0"}), previous[0].args);
    EXPECT_EQ((std::vector<std::string>{"401", "1"}), previous[1].args);
    for (const char* series : {"0", "1"}) {
        std::vector<std::string> shown = Appended(last, series);
        const int offset = series[0] == '1' ? 400 : 0;
        ASSERT_EQ(static_cast<size_t>(visible), shown.size());
        // With visible + 50 samples the stretch starts at sample 51, and the scroll position of 50
        // checked below counts those to its left.
        EXPECT_EQ(std::to_string(offset + n - visible + 1), shown.front());
        EXPECT_EQ(std::to_string(offset + n), shown.back());
    }
    EXPECT_EQ(n - visible, Scroll(graph).nPos);

    // value 1 off: shift index 1, no series 0, value 2 cannot go off too
    Click(graph, IDC_GRAPH_VALUE1);
    std::vector<Call> off = Calls();
    // Asserted before the first element is used, since indexing an empty vector would end the test
    // program.
    ASSERT_FALSE(Only(off, "HistogramSetShiftIndex").empty());
    EXPECT_EQ("1", Only(off, "HistogramSetShiftIndex")[0].args[0]);
    EXPECT_TRUE(Appended(off, "0").empty());
    EXPECT_EQ(static_cast<size_t>(visible), Appended(off, "1").size());
    // The last value still shown can't be switched off, so its check box is disabled until the
    // other one is back.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(graph, IDC_GRAPH_VALUE2)));
    Click(graph, IDC_GRAPH_VALUE1);
    EXPECT_EQ("0", Only(Calls(), "HistogramSetShiftIndex")[0].args[0]);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(graph, IDC_GRAPH_VALUE2)));

    struct Move {
        WORD code;
        int thumb;
        int newest;  // the newest sample shown afterwards; 0: not redrawn
        int pos;
    };
    // The newest sample drawn is the scroll position plus the visible count, so a thumb at 10 ends
    // the view at visible + 10. Page steps stop at the ends, 0 and n - visible. A step left from 0
    // changes nothing and must not redraw. The moves depend on each other's order.
    const Move moves[] = {
        {SB_LINELEFT, 0, n - 1, n - 1 - visible}, {SB_PAGELEFT, 0, visible, 0},  // back to the oldest stretch
        {SB_LINELEFT, 0, 0, 0},                   {SB_LINERIGHT, 0, visible + 1, 1},
        {SB_THUMBPOSITION, 10, visible + 10, 10}, {SB_PAGERIGHT, 0, n, n - visible},
        {SB_THUMBTRACK, 20, visible + 20, 20},
    };
    for (const Move& m : moves) {
        ScrollBy(graph, m.code, m.thumb);
        std::vector<std::string> values = Appended(Calls());
        EXPECT_EQ(m.pos, Scroll(graph).nPos) << m.code;
        if (!m.newest) {
            EXPECT_TRUE(values.empty());
            continue;
        }
        ASSERT_EQ(static_cast<size_t>(visible), values.size()) << m.code;
        EXPECT_EQ(std::to_string(m.newest), values.back()) << m.code;
    }

    // scrolled back, the view stays put while samples arrive, also once the oldest go
    int shownNewest = visible + 20;
    // Goes on to sample 437, five beyond the limit, so samples 1 to 5 fall out and the position
    // slips from 20 to 15 while the same values stay in view.
    for (int i = n + 1; i <= 432 + 5; ++i)
        TickWith(graph, object, i, 400 + i);
    std::vector<std::string> values = Appended(Calls());
    EXPECT_EQ(std::to_string(shownNewest), values.back());
    EXPECT_EQ(432, Scroll(graph).nMax);
    // five samples dropped: the same samples are five positions further back
    EXPECT_EQ(shownNewest - visible - 5, Scroll(graph).nPos);
    // Moving to the far end makes the view follow new samples again, which the tick with 777
    // confirms.
    ScrollBy(graph, SB_THUMBPOSITION, 432 - visible);
    EXPECT_EQ(std::to_string(432 + 5), Appended(Calls()).back());
    TickWith(graph, object, 777, 0);
    EXPECT_EQ("777", Appended(Calls()).back());  // following again
}

TEST_F(Graph, SelectionDragFillsThePeriodAndHoldsTheDisplay)
{
    HWND graph = Open({"Refresh", "200000", "YUnit", "ms"});
    ASSERT_NE(nullptr, graph);
    CCreateWndGraph* object = CDlgBase::From<CCreateWndGraph>(graph);
    // Neighbouring samples differ by exactly 1, from 101 to 130, so a difference of values can be
    // read as a distance in samples.
    for (int i = 1; i <= 30; ++i)
        TickWith(graph, object, 100 + i);
    HWND control = FindWindowExA(graph, nullptr, "SkyraHistogram", nullptr);
    ASSERT_NE(nullptr, control);
    RECT rc;
    GetClientRect(control, &rc);
    const int x = rc.right - 30, y = rc.bottom / 2;
    Calls();
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(graph, IDC_GRAPH_SCROLL)));
    // Pressing the button alone selects no stretch yet, so the period column is still empty.
    EXPECT_EQ("", Cell(graph, 4, 2));
    SendMessageA(control, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x - 20, y));  // ten samples to the left
    std::string minimum = Cell(graph, 4, 2), maximum = Cell(graph, 5, 2);
    ASSERT_NE("", minimum);
    // The 20 pixels cover ten steps of two pixels each, so maximum and minimum lie 10 apart and 11
    // samples are selected, both ends included. The conversion to a number stops at the unit text.
    EXPECT_EQ(10, std::stoi(maximum) - std::stoi(minimum));
    EXPECT_LE(std::stoi(maximum), 130);
    EXPECT_NE("", Cell(graph, 0, 2));  // 11 × 200 s

    // samples taken meanwhile are memorized, not drawn
    TickWith(graph, object, 901);
    // No new reading here, so the 901 is taken a second time; this repeat must survive the wait as
    // well.
    Tick(graph);
    TickWith(graph, object, 903);
    EXPECT_TRUE(Appended(Calls()).empty());
    // The current value is held along with the drawing, although three samples have been taken
    // since.
    EXPECT_EQ("130 ms", Cell(graph, 3, 1));

    SendMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(x - 20, y));
    std::vector<std::string> values = Appended(Calls());
    // Guards the iterator arithmetic below, which would step before the start of a shorter list.
    ASSERT_GE(values.size(), 3u);
    EXPECT_EQ((std::vector<std::string>{"901", "901", "903"}),
              std::vector<std::string>(values.end() - 3, values.end()));
    EXPECT_EQ("", Cell(graph, 4, 2));
    EXPECT_EQ("903 ms", Cell(graph, 3, 1));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(graph, IDC_GRAPH_SCROLL)));
    // The 30 samples from before the drag and the 3 taken during it: none was lost.
    EXPECT_EQ(33, Scroll(graph).nMax);
}

TEST_F(Graph, WithoutTheDllTheWindowKeepsItsStatistics)
{
    // Has to happen before the graph is opened, because that is when the DLL is loaded.
    ASSERT_TRUE(DeleteFileA(dir_.file("skyra.dll").c_str()));
    HWND graph = Open({"Refresh", "200000", "YUnit", "ms"});
    ASSERT_NE(nullptr, graph);
    EXPECT_NE(std::string::npos, Trace().find("The skyra.dll isn't present on the system!"));
    EXPECT_EQ(0, xSkyraDllUseCount());
    TickWith(graph, CDlgBase::From<CCreateWndGraph>(graph), 42);
    // The statistics are computed by the window from its own samples, so they work without
    // anything being drawn.
    EXPECT_EQ("42 ms", Cell(graph, 3, 1));
    SendMessageA(graph, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(graph));
    // The log is written by the DLL, so it stays empty when the DLL never ran.
    EXPECT_EQ("", skytest::ReadFile(log_));
}

TEST_F(Graph, GraphAndHtmlViewShareOneLoadOfTheDll)
{
    // The counts below start from zero, which holds only if the tests before this one released the
    // DLL.
    ASSERT_EQ(nullptr, GetModuleHandleA("skyra.dll"));
    HWND graph = Open({"Refresh", "200000"});
    ASSERT_NE(nullptr, graph);
    EXPECT_EQ(1, xSkyraDllUseCount());
    HMODULE loaded = GetModuleHandleA("skyra.dll");
    ASSERT_NE(nullptr, loaded);
    auto* view = new CHTMLView(main_, GetModuleHandleA(nullptr), 401);
    EXPECT_EQ(2, xSkyraDllUseCount());
    // The same module handle shows that the second user shares the loaded DLL and brings in no
    // other copy.
    EXPECT_EQ(loaded, GetModuleHandleA("skyra.dll"));
    // The first user goes first: the DLL has to stay loaded for the HTML view and is unloaded when
    // that one is deleted too.
    SendMessageA(graph, WM_CLOSE, 0, 0);
    EXPECT_EQ(1, xSkyraDllUseCount());
    EXPECT_NE(nullptr, GetModuleHandleA("skyra.dll"));
    delete view;
    EXPECT_EQ(0, xSkyraDllUseCount());
    EXPECT_EQ(nullptr, GetModuleHandleA("skyra.dll"));
}

}  // namespace
