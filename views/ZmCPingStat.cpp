// Ping statistics: counts, percentages, extremes, average and deviation of a run and of its
// last N results, and their list view.
#include "views/ZmCPingStat.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <new>

#include "source/zmvalue.h"
#include "util/uresource.h"
#include "util/utrace.h"
#include "views/ZmCPingStat_res.h"

// Keeps ping results as running figures for a whole run and for its last results, and shows both
// side by side in a list. Each result goes through AddResult first, which gives it its class and
// adds it to the total block; UpdatePeriod then copies it into a bounded list and, once that is
// full, takes the oldest out of the period block. Counts and sums are kept incrementally, and
// Calculate derives percentages, averages and deviation from them. The list view only reads: cells
// are chosen by row number, so the labels and the cell function must agree on the rows.
UTIL_TRACE_MODULE("ZmCPingStat.cpp", "Skyra")

namespace {

// Start value of the minimums, so that the first smaller time replaces it. Extreme shows it as 0
// while there is none.
const uint32_t kUnset = 0xFFFFFFFF;

uint32_t ProcessClock()
{
    return static_cast<uint32_t>(static_cast<uint64_t>(clock()) * 1000 / CLOCKS_PER_SEC);
}

void FreeResult(void* result)
{
    delete static_cast<PingResult*>(result);
}

void ResetBlock(PingBlock* block)
{
    *block = PingBlock{};
    block->minimum = kUnset;
    block->lateMinimum = kUnset;
}

}  // namespace

// ---------------------------------------------------------------- CListPingResultPeriod

CListPingResultPeriod::CListPingResultPeriod()
{
    xUtilListSetDestroyFn(m_list, FreeResult);
}

// Stores a copy, so the caller still owns and frees its own result; the list frees the copy
// through FreeResult.
bool CListPingResultPeriod::Append(const PingResult& result)
{
    auto* copy = new (std::nothrow) PingResult(result);
    if (!copy || !xUtilListAppend(m_list, copy)) {
        delete copy;
        XTRACE("CListPingResultPeriod::Append", "Adding ping result to list failed!");
        return false;
    }
    return true;
}

// Appends before it removes, so a failed allocation leaves the list and the period figures as they
// were; for a moment the list holds one more than the period. The oldest is copied out before
// RemoveFirst, as the pointer leads into the list.
bool CListPingResultPeriod::ReplacePingResult(const PingResult& added, PingResult* removed)
{
    auto* oldest = static_cast<const PingResult*>(GetFirst());
    if (!oldest) {
        XTRACE("CListPingResultPeriod::ReplacePingResult", "Getting ping result from list failed!");
        return false;
    }
    if (!Append(added))
        return false;
    *removed = *oldest;
    if (!RemoveFirst()) {
        XTRACE("CListPingResultPeriod::ReplacePingResult", "Removing ping result from list failed!");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- CPingStatistic

CPingStatistic::CPingStatistic(uint32_t timeout, uint32_t payload, uint32_t periodSize, Clock clock)
    : m_timeout(timeout), m_payload(payload), m_clock(clock ? clock : ProcessClock), m_periodSize(periodSize)
{
    m_startClock = m_lastClock = m_clock();
    ResetBlock(&m_total);
    ResetBlock(&m_period);
}

void CPingStatistic::Add(PingBlock* block, const PingResult& result)
{
    ++block->transmitted;
    const uint32_t t = result.time;
    switch (result.resultClass) {
    case PING_CLASS_LOST: ++block->lost; break;
    case PING_CLASS_IN_TIME:
        ++block->inTime;
        if (t < block->minimum)
            block->minimum = t;
        if (t > block->maximum)
            block->maximum = t;
        block->sum += t;
        // The square is cut to 32 bits, and UpdatePeriod takes it out with the same expression, so
        // adding and removing cancel exactly.
        block->sumSquares += static_cast<uint32_t>(t * t);
        break;
    case PING_CLASS_LATE:
        ++block->late;
        if (t < block->lateMinimum)
            block->lateMinimum = t;
        if (t > block->lateMaximum)
            block->lateMaximum = t;
        block->lateSum += t;
        break;
    default: break;
    }
}

// Run time grows by the gap between results, taken as an unsigned difference that survives a wrap
// of the clock. The class is written into the caller's result: with a timeout of 1000, a time of
// 1000 is in time and 1001 is late.
void CPingStatistic::AddResult(PingResult* result)
{
    const uint32_t now = m_clock();
    m_runTime += now - m_lastClock;
    m_lastClock = now;
    m_lastStatus = result->status;
    m_lastTime = result->time;
    if (result->status != 0)
        result->resultClass = PING_CLASS_LOST;
    else if (result->time <= m_timeout)
        result->resultClass = PING_CLASS_IN_TIME;
    else
        result->resultClass = PING_CLASS_LATE;
    Add(&m_total, *result);
    Calculate(&m_total);
}

// Until the list is full, results are only added. Then each new one replaces the oldest: with a
// period of 100, transmitted goes to 101 and back to 100, and the removed result's class says
// which counts and sums to reduce. If the new result cannot be appended, the figures stay
// untouched.
void CPingStatistic::UpdatePeriod(const PingResult& result)
{
    if (m_periodSize == 0)
        return;
    if (m_periodCount < m_periodSize) {
        if (!m_periodList.Append(result))
            return;
        ++m_periodCount;
        Add(&m_period, result);
        Calculate(&m_period);
        return;
    }
    if (m_periodCount > m_periodSize)
        XTRACE("CPingStatistic::UpdatePeriod", "More pings transmitted than allowed in a period!");
    PingResult removed;
    if (!m_periodList.ReplacePingResult(result, &removed))
        return;
    Add(&m_period, result);
    --m_period.transmitted;
    switch (removed.resultClass) {
    case PING_CLASS_LOST: --m_period.lost; break;
    case PING_CLASS_IN_TIME:
        --m_period.inTime;
        m_period.sum -= removed.time;
        m_period.sumSquares -= static_cast<uint32_t>(removed.time * removed.time);
        break;
    case PING_CLASS_LATE:
        --m_period.late;
        m_period.lateSum -= removed.time;
        break;
    default: break;
    }
    // An extreme cannot be subtracted: if the oldest result was the minimum, the next lowest is
    // known only from the list, so the whole list is walked again.
    PeriodExtremes();
    Calculate(&m_period);
}

// The extremes of the results in the period list.
void CPingStatistic::PeriodExtremes()
{
    m_period.minimum = m_period.lateMinimum = kUnset;
    m_period.maximum = m_period.lateMaximum = 0;
    for (uint32_t i = 0; i < m_periodList.GetCount(); ++i) {
        const auto* r = static_cast<const PingResult*>(m_periodList.GetAt(i));
        uint32_t* low = r->resultClass == PING_CLASS_IN_TIME ? &m_period.minimum
                        : r->resultClass == PING_CLASS_LATE  ? &m_period.lateMinimum
                                                             : nullptr;
        // For a lost result this points to lateMaximum, but low is null then and the loop moves on
        // before high is used.
        uint32_t* high = r->resultClass == PING_CLASS_IN_TIME ? &m_period.maximum : &m_period.lateMaximum;
        if (!low)
            continue;
        if (r->time < *low)
            *low = r->time;
        if (r->time > *high)
            *high = r->time;
    }
}

// Shares are counted in whole thousandths and cut, not rounded: 2 lost of 3 gives 2000 / 3 = 666,
// shown as 66 and 6 tenths. The average covers only results in time, so it is 0 when there are
// none.
void CPingStatistic::Calculate(PingBlock* block)
{
    const uint32_t n = block->transmitted, r = block->inTime;
    if (n == 0) {
        block->lostPercent = block->lostTenth = block->latePercent = block->lateTenth = 0;
        block->average = 0;
    } else {
        const uint64_t lost = static_cast<uint64_t>(block->lost) * 1000 / n;
        const uint64_t late = block->late * 1000 / n;
        block->lostPercent = static_cast<uint32_t>(lost / 10);
        block->lostTenth = static_cast<uint32_t>(lost % 10);
        block->latePercent = static_cast<uint32_t>(late / 10);
        block->lateTenth = static_cast<uint32_t>(late % 10);
        block->average = r ? static_cast<uint32_t>(block->sum / r) : 0;
    }
    if (r > 1) {
        // Sample deviation from the two running sums, without the single times. For 10, 20 and 30:
        // 3 * 1400 - 60 * 60 = 600, divided by 3 * 2 is 100, whose root is 10. Rounding could push
        // a spread near 0 below it, hence the test before the root.
        const double spread = static_cast<double>(r) * static_cast<double>(block->sumSquares) -
                              static_cast<double>(block->sum) * static_cast<double>(block->sum);
        block->deviation = spread > 0.0 ? std::sqrt(spread) / (std::sqrt(static_cast<double>(r)) *
                                                                std::sqrt(static_cast<double>(r - 1)))
                                        : 0.0;
    } else {
        block->deviation = 0.0;
    }
    block->lateAverage = block->late ? static_cast<uint32_t>(block->lateSum / block->late) : 0;
}

// ---------------------------------------------------------------- texts

namespace {

std::string Number(uint64_t value)
{
    char text[32];
    snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
    return text;
}

std::string Extreme(uint32_t value)
{
    return Number(value == kUnset ? 0 : value);
}

// Per cent with its tenth digit after a comma, whatever the user's separator.
std::string Percent(uint32_t percent, uint32_t tenth)
{
    char text[32];
    snprintf(text, sizeof text, "%u,%u", percent, tenth);
    return text;
}

}  // namespace

// Rows without a case give an empty text, which the list view takes as nothing to write. The last
// time is not kept per block, so both columns show the same value.
std::string xPingStatisticCell(const CPingStatistic& statistic, int row, bool period)
{
    const PingBlock& b = period ? statistic.Period() : statistic.Total();
    switch (row) {
    case PINGSTAT_ROW_RUNTIME: {
        if (period)
            return "";
        char text[128] = "";
        xDlgDurationText(statistic.RunTime() / 1000, text, sizeof text);
        return text;
    }
    case 2: return Number(b.transmitted);
    case 3: return Number(statistic.LastTime());
    case 5: return Number(b.inTime);
    case 6: return Extreme(b.minimum);
    case 7: return Number(b.maximum);
    case 8: return Number(b.average);
    case 9: return Number(static_cast<uint64_t>(b.deviation));
    case 11: return Number(b.late);
    case 12: return Percent(b.latePercent, b.lateTenth);
    case 13: return Extreme(b.lateMinimum);
    case 14: return Number(b.lateMaximum);
    case 15: return Number(b.lateAverage);
    case 17: return Number(b.lost);
    case 18: return Percent(b.lostPercent, b.lostTenth);
    default: return "";
    }
}

std::string xPingStatusText(HINSTANCE module, uint32_t status)
{
    unsigned id = 0;
    // The status strings must have consecutive ids: 11010 takes the tenth,
    // IDS_PINGSTAT_STATUS_FIRST + 9. Status 0 and plain system errors have no text.
    if (status >= 11001 && status <= 11023)
        id = IDS_PINGSTAT_STATUS_FIRST + (status - 11001);
    else if (status == 11050)
        id = IDS_PINGSTAT_STATUS_GENERAL;
    else if (status == 11255)
        id = IDS_PINGSTAT_STATUS_PENDING;
    if (!id)
        return "";
    char text[128] = "";
    xUtilLoadString(module, id, text, sizeof text);
    return text;
}

// ---------------------------------------------------------------- CListviewPingStatistic

CListviewPingStatistic::CListviewPingStatistic(HWND dialog, HINSTANCE module, int id) : CListview(dialog, module, id)
{
}

void CListviewPingStatistic::InsertColumns()
{
    struct Column {
        unsigned text;
        int factor;  // quarters of the horizontal dialog base unit
        int format;
    };
    const Column columns[] = {{IDS_PINGSTAT_COL_DESCRIPTION, 80, LVCFMT_LEFT},
                              {IDS_PINGSTAT_COL_TOTAL, 60, LVCFMT_RIGHT},
                              {IDS_PINGSTAT_COL_PERIOD, 60, LVCFMT_RIGHT}};
    const int base = LOWORD(GetDialogBaseUnits());
    char text[128];
    for (int c = 0; c < 3; ++c) {
        xUtilLoadString(m_hInst, columns[c].text, text, sizeof text);
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        column.fmt = columns[c].format;
        // Multiplied before the division by 4, so no fraction is lost early: with a base unit of
        // 8, factor 80 gives 160 pixels and 60 gives 120.
        column.cx = base * columns[c].factor / 4;
        column.pszText = text;
        column.iSubItem = c;
        InsertColumn(c, &column);
    }
    const unsigned labels[PINGSTAT_ROW_COUNT] = {
        IDS_PINGSTAT_RUNTIME, 0, IDS_PINGSTAT_TRANSMITTED, IDS_PINGSTAT_LAST, 0, IDS_PINGSTAT_IN_TIME,
        IDS_PINGSTAT_MINIMUM, IDS_PINGSTAT_MAXIMUM, IDS_PINGSTAT_AVERAGE, IDS_PINGSTAT_DEVIATION, 0,
        IDS_PINGSTAT_LATE, IDS_PINGSTAT_LATE_PERCENT, IDS_PINGSTAT_MINIMUM, IDS_PINGSTAT_MAXIMUM,
        IDS_PINGSTAT_AVERAGE, 0, IDS_PINGSTAT_LOST, IDS_PINGSTAT_LOST_PERCENT, 0, IDS_PINGSTAT_LAST_ERROR};
    for (int r = 0; r < PINGSTAT_ROW_COUNT; ++r) {
        text[0] = '\0';
        if (labels[r])
            xUtilLoadString(m_hInst, labels[r], text, sizeof text);
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = r;
        item.pszText = text;
        InsertItem(&item);
    }
}

void CListviewPingStatistic::ShowTotal(const CPingStatistic* statistic, bool first)
{
    if (!statistic)
        return;
    for (int r = 0; r < PINGSTAT_ROW_LAST_ERROR; ++r) {
        std::string text = xPingStatisticCell(*statistic, r, false);
        if (!text.empty())
            SetItemText(r, 1, text.c_str());
    }
    // Success has no text, so the last error stays on show when later pings get through; only a
    // call with first set clears it.
    std::string error = xPingStatusText(m_hInst, statistic->LastStatus());
    if (first || !error.empty())
        SetItemText(PINGSTAT_ROW_LAST_ERROR, 1, error.c_str());
}

void CListviewPingStatistic::ShowPeriod(const CPingStatistic* statistic)
{
    if (!statistic || statistic->PeriodSize() == 0)
        return;
    for (int r = 0; r < PINGSTAT_ROW_LAST_ERROR; ++r) {
        std::string text = xPingStatisticCell(*statistic, r, true);
        if (!text.empty())
            SetItemText(r, 2, text.c_str());
    }
}

// ShowPeriod writes nothing for a period of 0 and skips empty texts, so without this the figures
// of an earlier run could stay in the column.
void CListviewPingStatistic::ClearPeriod()
{
    for (int r = 0; r < PINGSTAT_ROW_COUNT; ++r)
        SetItemText(r, 2, "");
}
