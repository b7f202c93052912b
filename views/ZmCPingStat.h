// Statistics of a ping test run: the whole run and a sliding period of the last N results,
// free of windows; and the list view of the ping window that shows them in two columns.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "util/CListCommon.h"
#include "util/WndControls.h"

enum : uint32_t {
    PING_CLASS_NONE = 0,     // as it arrives
    PING_CLASS_IN_TIME = 1,  // answered within the time-out
    PING_CLASS_LOST = 2,     // no answer
    PING_CLASS_LATE = 3,     // answered after the time-out
};

struct PingResult {
    uint32_t status;  // 0 success, else an IP status of the echo interface
    uint32_t time;    // round trip in ms
    uint32_t resultClass;
};

struct PingBlock {
    uint32_t transmitted;
    uint32_t inTime;
    uint32_t lost;
    uint32_t lostPercent, lostTenth;
    uint32_t minimum, maximum;  // of the in-time results; minimum 0xFFFFFFFF while none
    uint64_t sum, sumSquares;
    uint32_t average;
    double deviation;
    uint64_t late;
    uint32_t latePercent, lateTenth;
    uint32_t lateMinimum, lateMaximum;
    uint64_t lateSum;
    uint32_t lateAverage;
};

// Copies of the last results of a period, oldest first.
class CListPingResultPeriod : public CListCommon {
public:
    CListPingResultPeriod();
    // False (traced) when no copy can be stored.
    bool Append(const PingResult& result);
    // Appends a copy of added and takes out the oldest into *removed; false (traced) on failure.
    bool ReplacePingResult(const PingResult& added, PingResult* removed);
};

class CPingStatistic {
public:
    // The process clock in ms; a test gives its own.
    typedef uint32_t (*Clock)();
    CPingStatistic(uint32_t timeout, uint32_t payload, uint32_t periodSize, Clock clock = nullptr);
    CPingStatistic(const CPingStatistic&) = delete;
    CPingStatistic& operator=(const CPingStatistic&) = delete;

    // Classifies the result and adds it to the whole run.
    void AddResult(PingResult* result);
    // Adds the classified result to the period, dropping the oldest of a full one.
    void UpdatePeriod(const PingResult& result);
    static void Calculate(PingBlock* block);
    // A continued run: the time since the last result (a pause) is not run time.
    void RestartClock() { m_lastClock = m_clock(); }

    const PingBlock& Total() const { return m_total; }
    const PingBlock& Period() const { return m_period; }
    uint32_t PeriodSize() const { return m_periodSize; }
    uint32_t PeriodCount() const { return m_periodCount; }
    uint32_t RunTime() const { return m_runTime; }
    uint32_t LastStatus() const { return m_lastStatus; }
    uint32_t LastTime() const { return m_lastTime; }
    uint32_t Timeout() const { return m_timeout; }
    uint32_t Payload() const { return m_payload; }

private:
    static void Add(PingBlock* block, const PingResult& result);
    void PeriodExtremes();

    uint32_t m_timeout;
    uint32_t m_payload;
    Clock m_clock;
    uint32_t m_startClock;
    uint32_t m_lastClock;
    uint32_t m_runTime = 0;
    uint32_t m_lastStatus = 0;
    uint32_t m_lastTime = 0;
    PingBlock m_total;
    uint32_t m_periodSize;
    uint32_t m_periodCount = 0;
    CListPingResultPeriod m_periodList;
    PingBlock m_period;
};

// Rows of the statistics list.
enum : int {
    PINGSTAT_ROW_RUNTIME = 0,
    PINGSTAT_ROW_LAST_ERROR = 20,
    PINGSTAT_ROW_COUNT = 21,
};

// The text of a row in column "Total run time" (period false) or "Period"; empty for a row
// without a value there. The last-error row is the list view's own.
std::string xPingStatisticCell(const CPingStatistic& statistic, int row, bool period);
// Text of an echo status; empty for 0 and a status without text.
std::string xPingStatusText(HINSTANCE module, uint32_t status);

// The ping window's statistics list (control 9007): three columns, 21 labelled rows.
class CListviewPingStatistic : public CListview {
public:
    CListviewPingStatistic(HWND dialog, HINSTANCE module, int id);

    bool CanDrop(HWND, HTREEITEM, HTREEITEM) override { return false; }
    void MoveSelectedItems(HWND, HTREEITEM) override {}
    void InsertColumns() override;

    // Column "Total run time"; first (the start of a run) also empties the last error.
    void ShowTotal(const CPingStatistic* statistic, bool first);
    // Column "Period"; nothing without statistics or with a period of 0.
    void ShowPeriod(const CPingStatistic* statistic);
    void ClearPeriod();
};
