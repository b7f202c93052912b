// Ping statistics as tables of results and the texts of their rows, over the whole run and
// the period of the last N results; the list view in a window of its own.
#include <windows.h>
#include <commctrl.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "views/ZmCPingStat.h"
#include "views/ZmCPingStat_res.h"

namespace {

// Milliseconds that FakeClock returns. Tests move it by hand and nothing resets it between them,
// so a test that checks times has to set it before it builds its statistic.
uint32_t g_now = 0;
uint32_t FakeClock()
{
    return g_now;
}

// A result as the network would give it, before it has a class. Status 0 is an answer; any other
// status tried here counts as lost, whatever its time.
struct Ping {
    uint32_t status;
    uint32_t time;
};

// Row numbers as xPingStatisticCell takes them, and the same rows as in the list view: the label
// test finds "Transmitted:" in row 2 and "Lost (%):" in row 18. The gaps are headings, empty rows
// and rows that these cases don't check.
enum Row : int {
    TRANSMITTED = 2, LAST = 3, IN_TIME = 5, MINIMUM = 6, MAXIMUM = 7, AVERAGE = 8, DEVIATION = 9,
    LATE = 11, LATE_PERCENT = 12, LATE_MINIMUM = 13, LATE_MAXIMUM = 14, LATE_AVERAGE = 15, LOST = 17,
    LOST_PERCENT = 18,
};

// One run and the texts expected after its last ping. Only the rows named in a map are compared,
// so an empty map checks nothing for that column.
struct Case {
    const char* name;
    uint32_t timeout;
    uint32_t period;
    std::vector<Ping> pings;
    std::map<int, const char*> total;   // rows of "Total run time"
    std::map<int, const char*> last;    // rows of "Period"
};

// Status that xPingStatusText turns into "Time limit exceeded".
const uint32_t kTimedOut = 11010;

std::vector<Case> Cases()
{
    // The deviation divides by n - 1: for 10, 20, 30 the squares sum to 200, 200 / 2 = 100, and
    // the root is 10. One answer gives 0 instead of a division by zero, and 50 and 60 give the
    // root of 50, shown as 7. Minimum, maximum and average count answers in time only, so a late
    // 250 leaves the average at 50. Percentages have one decimal after a comma: 3 of 8 is 37,5.
    return {
        {"three answers", 1000, 100, {{0, 10}, {0, 20}, {0, 30}},
         {{TRANSMITTED, "3"}, {IN_TIME, "3"}, {AVERAGE, "20"}, {DEVIATION, "10"}, {MINIMUM, "10"},
          {MAXIMUM, "30"}, {LAST, "30"}, {LOST_PERCENT, "0,0"}},
         {{TRANSMITTED, "3"}, {AVERAGE, "20"}, {DEVIATION, "10"}}},
        {"one answer", 1000, 100, {{0, 17}}, {{DEVIATION, "0"}, {AVERAGE, "17"}, {MINIMUM, "17"}}, {}},
        {"3 lost of 8", 1000, 100,
         {{0, 5}, {kTimedOut, 0}, {0, 5}, {kTimedOut, 0}, {0, 5}, {0, 5}, {kTimedOut, 0}, {0, 5}},
         {{TRANSMITTED, "8"}, {LOST, "3"}, {LOST_PERCENT, "37,5"}, {IN_TIME, "5"}}, {{LOST_PERCENT, "37,5"}}},
        {"a late reply", 100, 100, {{0, 50}, {0, 250}},
         {{IN_TIME, "1"}, {LATE, "1"}, {LATE_PERCENT, "50,0"}, {LATE_MINIMUM, "250"}, {LATE_MAXIMUM, "250"},
          {LATE_AVERAGE, "250"}, {MAXIMUM, "50"}, {AVERAGE, "50"}},
         {}},
        {"unset minima", 1000, 100, {{kTimedOut, 0}},
         {{MINIMUM, "0"}, {LATE_MINIMUM, "0"}, {MAXIMUM, "0"}, {AVERAGE, "0"}, {LOST_PERCENT, "100,0"}},
         {{MINIMUM, "0"}, {LATE_MINIMUM, "0"}}},
        {"only lost", 1000, 100, {{kTimedOut, 0}, {11003, 0}, {kTimedOut, 0}},
         {{MINIMUM, "0"}, {MAXIMUM, "0"}, {AVERAGE, "0"}, {DEVIATION, "0"}, {LOST, "3"}}, {}},
        {"a period of three", 1000, 3, {{0, 40}, {0, 10}, {0, 30}, {0, 20}, {kTimedOut, 0}, {0, 200}},
         {{TRANSMITTED, "6"}, {MINIMUM, "10"}, {MAXIMUM, "200"}},
         // 20, lost, 200: the 10, 30 and 40 are gone
         {{TRANSMITTED, "3"}, {IN_TIME, "2"}, {LOST, "1"}, {LOST_PERCENT, "33,3"}, {MINIMUM, "20"},
          {MAXIMUM, "200"}, {AVERAGE, "110"}}},
        {"late results leave the period", 100, 2, {{0, 300}, {0, 500}, {0, 50}, {0, 60}},
         {{LATE, "2"}, {LATE_MAXIMUM, "500"}},
         {{LATE, "0"}, {LATE_MINIMUM, "0"}, {LATE_MAXIMUM, "0"}, {LATE_AVERAGE, "0"}, {MINIMUM, "50"},
          {MAXIMUM, "60"}, {DEVIATION, "7"}}},
    };
}

TEST(PingStatistic, RowsOfTheRunAndOfThePeriod)
{
    for (const Case& c : Cases()) {
        CPingStatistic statistic(c.timeout, 32, c.period, FakeClock);
        for (const Ping& p : c.pings) {
            PingResult result = {p.status, p.time, PING_CLASS_NONE};
            // AddResult comes first because it writes the class into the result, so UpdatePeriod
            // gets a classified one.
            statistic.AddResult(&result);
            statistic.UpdatePeriod(result);
            // Checked after each ping, since a period that grew too long for a moment would not
            // show in the final texts.
            EXPECT_LE(statistic.Period().transmitted, c.period) << c.name;
        }
        // The last argument selects the column: false reads the whole run, true the period.
        for (const auto& [row, text] : c.total)
            EXPECT_EQ(text, xPingStatisticCell(statistic, row, false)) << c.name << " row " << row;
        for (const auto& [row, text] : c.last)
            EXPECT_EQ(text, xPingStatisticCell(statistic, row, true)) << c.name << " period row " << row;
    }
}

TEST(PingStatistic, ClassesOfTheResults)
{
    // With a timeout of 100 the limit itself is still in time and 101 is late. A status other than
    // 0 is lost even with a time of 5, and an answer after 0 ms is a valid one.
    CPingStatistic statistic(100, 0, 10, FakeClock);
    const struct {
        Ping ping;
        uint32_t resultClass;
    } cases[] = {{{0, 100}, PING_CLASS_IN_TIME}, {{0, 101}, PING_CLASS_LATE}, {{kTimedOut, 0}, PING_CLASS_LOST},
                 {{11050, 5}, PING_CLASS_LOST}, {{0, 0}, PING_CLASS_IN_TIME}};
    for (const auto& c : cases) {
        PingResult result = {c.ping.status, c.ping.time, PING_CLASS_NONE};
        statistic.AddResult(&result);
        EXPECT_EQ(c.resultClass, result.resultClass) << c.ping.status << " " << c.ping.time;
    }
}

TEST(PingStatistic, RunTimeLeavesOutAPause)
{
    // The clock is set before the constructor runs, because the run time counts from there.
    g_now = 5000;
    CPingStatistic statistic(1000, 0, 0, FakeClock);
    PingResult result = {0, 1, PING_CLASS_NONE};
    g_now = 6000;
    statistic.AddResult(&result);
    g_now = 7000;
    statistic.AddResult(&result);
    g_now = 67000;  // a minute of pause, then the run goes on
    // Without the restart the next result would add the whole gap since 7000. With it the run time
    // is 7000 - 5000 = 2000 plus 68000 - 67000 = 1000.
    statistic.RestartClock();
    g_now = 68000;
    statistic.AddResult(&result);
    EXPECT_EQ(3000u, statistic.RunTime());
    // a period of 0 keeps no results
    statistic.UpdatePeriod(result);
    EXPECT_EQ(0u, statistic.Period().transmitted);
}

// Wraps a real list view in a hidden host window, so the tests read the texts back from the
// control and not from the wrapper's own data.
class PingStatisticList : public ::testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        host_ = CreateWindowExA(0, "STATIC", "host", WS_POPUP, 0, 0, 500, 500, nullptr, nullptr, nullptr, nullptr);
        // For a child window the menu argument is its control id. It has to equal the 9007 given
        // to the wrapper below, which gets only the host and that id.
        CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 480, 480, host_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(9007)), nullptr, nullptr);
        list_ = new CListviewPingStatistic(host_, GetModuleHandleA(nullptr), 9007);
        list_->InsertColumns();
    }
    void TearDown() override
    {
        // The wrapper goes while its control still exists; destroying the host then destroys the
        // child list view too.
        delete list_;
        DestroyWindow(host_);
    }
    // Text of a cell as the control holds it, cut at 255 characters. The buffer starts empty, so a
    // row or column that doesn't exist also reads as "".
    std::string Cell(int row, int column)
    {
        char text[256] = "";
        LVITEMA item = {};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(list_->GetHwnd(), LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
        return text;
    }
    HWND host_ = nullptr;
    CListviewPingStatistic* list_ = nullptr;
};

TEST_F(PingStatisticList, LabelsValuesAndTheLastError)
{
    // The rows and their labels are there before any statistic is shown.
    ASSERT_EQ(21, list_->GetItemCount());
    const std::map<int, const char*> labels = {
        {0, "Test run time:"}, {1, ""}, {2, "Transmitted:"}, {3, "Last ping (ms):"}, {9, "Standard deviation (ms):"},
        {12, "Late (%):"}, {13, "Minimum (ms):"}, {18, "Lost (%):"}, {19, ""}, {20, "Last error:"}};
    for (const auto& [row, text] : labels)
        EXPECT_EQ(text, Cell(row, 0)) << row;

    CPingStatistic statistic(1000, 0, 2, FakeClock);
    PingResult lost = {kTimedOut, 0, PING_CLASS_NONE};
    statistic.AddResult(&lost);
    statistic.UpdatePeriod(lost);
    // True starts a new run and empties the last error, yet row 20 is filled because the newest
    // result is a lost one.
    list_->ShowTotal(&statistic, true);
    list_->ShowPeriod(&statistic);
    EXPECT_EQ("Time limit exceeded", Cell(20, 1));
    EXPECT_EQ("100,0", Cell(18, 1));
    // Column 2 is the period. Its rows for the run time and the last error stay empty, as both
    // belong to the whole run.
    EXPECT_EQ("1", Cell(2, 2));
    EXPECT_EQ("", Cell(0, 2));
    EXPECT_EQ("", Cell(20, 2));
    // an answer keeps the last error; a new run empties it
    PingResult answer = {0, 12, PING_CLASS_NONE};
    statistic.AddResult(&answer);
    list_->ShowTotal(&statistic, false);
    EXPECT_EQ("Time limit exceeded", Cell(20, 1));
    EXPECT_EQ("12", Cell(3, 1));
    list_->ShowTotal(&statistic, true);
    EXPECT_EQ("", Cell(20, 1));
    list_->ClearPeriod();
    EXPECT_EQ("", Cell(2, 2));
    // without a period the column stays empty
    CPingStatistic none(1000, 0, 0, FakeClock);
    none.AddResult(&answer);
    list_->ShowPeriod(&none);
    EXPECT_EQ("", Cell(2, 2));
}

TEST(PingStatusText, KnownAndUnknownStatuses)
{
    // 0 is success and has no text. 11024 and 1 stand for numbers without a text, which give an
    // empty string and not an error.
    const struct {
        uint32_t status;
        const char* text;
    } cases[] = {{0, ""},
                 {11001, "Too many characters for the buffer"},
                 {11010, "Time limit exceeded"},
                 {11023, "Address added"},
                 {11024, ""},
                 {11050, "General error"},
                 {11255, "Pending"},
                 {1, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(c.text, xPingStatusText(GetModuleHandleA(nullptr), c.status)) << c.status;
}

}  // namespace
