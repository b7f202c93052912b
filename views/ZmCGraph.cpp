// The graph window: parameters, sampling per tick, Y range and unit, scrolling, selection
// and statistics, drawn through the companion DLL's histogram.
#include "views/ZmCGraph.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "app/common/ZmProcess.h"
#include "app/common/skyradll.h"
#include "source/zmvalue.h"
#include "util/umisc.h"
#include "util/umultistr.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "util/utrace.h"
#include "views/ZmCGraph_res.h"
#include "views/zmdialogkind.h"

// Plots one or two values of a device over time, with statistics beside the curve. xGraphInstall
// registers the entry points; opening parses name and value pairs and either raises the matching
// graph or creates one. An inserted value is only parked in the window as pending, and the
// window's timer turns it into one sample per tick, updating the history, range, totals and
// picture. While the user selects a period, new samples are held apart so that the indices of the
// history stay still, and they are added when the selection ends. History, range and statistics
// stay in the base unit; CGraphYUnit converts them for display.
UTIL_TRACE_MODULE("ZmCGraph.cpp", "Skyra")

namespace {

const UINT kMinimumRefresh = 1000;
// Upper limit of the refresh cycle, and the time span from which the size of the sample history is
// computed.
const unsigned kDayMilliseconds = 86400000;

enum StatisticsColumn : int { COLUMN_DESCRIPTION, COLUMN_TOTAL, COLUMN_PERIOD };
// Fixed row layout: 0 runtime, 2 title of value 1 with its figures in 3 to 6, 8 title of value 2
// with its figures in 9 to 12. Rows 1 and 7 stay blank as separators.
enum : int { ROW_RUNTIME = 0, ROW_VALUE1 = 2, ROW_VALUE2 = 8, ROW_COUNT = 13 };

CListWindow& Windows()
{
    return xPluginWindowList(PLUGIN_KIND_GRAPH);
}

std::string LoadText(HINSTANCE module, unsigned id)
{
    char text[256];
    xUtilLoadString(module, id, text, sizeof text);
    return text;
}

// The buffer has 256 bytes, so limit may be at most 255. The text is cut before it is expanded,
// and the expansion works in the same buffer with room for limit characters and the terminator.
std::string TakeValue(const char* value, size_t limit, PluginExpandCallback expand, void* context)
{
    char buffer[256];
    size_t length = std::strlen(value);
    if (length > limit)
        length = limit;
    std::memcpy(buffer, value, length);
    buffer[length] = '\0';
    if (expand)
        expand(buffer, limit + 1, context);
    return buffer;
}

// A parameter that a graph function reads: the first pair of its name (without case), its
// value cut to limit characters and expanded.
struct Token {
    const char* name;
    size_t limit;
    std::string value;
    bool taken;
};

// Walks the multi-string in steps of two, name then value; a last name without a value is ignored.
// A token that does not occur keeps its empty value and taken stays false. Callers read the
// results by array position, so the order of their token arrays matters.
void ScanTokens(Token* tokens, size_t count, const char* parameters, PluginExpandCallback expand, void* context,
                const char* function)
{
    const unsigned items = xUtilMultiStrCount(parameters);
    for (unsigned i = 0; i + 1 < items; i += 2) {
        const char* name = xUtilMultiStrGet(parameters, i);
        Token* token = nullptr;
        for (size_t t = 0; t < count && !token; ++t)
            if (_stricmp(tokens[t].name, name) == 0)
                token = &tokens[t];
        if (!token) {
            XTRACE(function, "Unknown type token: '%s'!", name);
            continue;
        }
        // The first pair of a name wins; later duplicates are passed over without being expanded.
        if (token->taken)
            continue;
        token->value = TakeValue(xUtilMultiStrGet(parameters, i + 1), token->limit, expand, context);
        token->taken = true;
    }
}

// The graph of the device in the main window that shows the pair; null when none does.
CCreateWndGraph* FindGraph(HWND mainWindow, ObjDevice* device, const char* valueType, const char* tableIndex,
                           const char* function)
{
    for (HWND w = Windows().FindWindowA(mainWindow, nullptr, device); w;
         w = Windows().FindWindowA(mainWindow, w, device)) {
        auto* graph = CDlgBase::From<CCreateWndGraph>(w);
        if (!graph) {
            // The loop goes on after a window without an object, since a later one may still
            // match.
            XTRACE(function, "Missing User data!");
            continue;
        }
        if (graph->Shows(valueType, tableIndex))
            return graph;
    }
    return nullptr;
}

// a + b without overflow: the sum stops at the ends of the 64-bit range.
int64_t SaturatedAdd(int64_t a, int64_t b)
{
    int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    // Two numbers can only overflow when they have the same sign, so the sign of b tells which end
    // was passed.
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// Candidate maximum of a Y range for |v|: the next multiple of 4 × t above |v| × 1.05, t a
// tenth of the power of ten above it. Beyond the range where |v| × 105 fits in 64 bits it is
// computed in double, so that every reading gives a finite range.
double RangeCandidate(int64_t v)
{
    // Negating in unsigned arithmetic also gives the right magnitude for the smallest 64-bit
    // number, which has no positive counterpart.
    uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    if (magnitude <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max() / 105)) {
        // For 100: u is 105, g ends at 100, t is 10 and z is 10, which is raised to 12, so the
        // result is 120. For 0, t is 1 and the result is 4. A z that is already a multiple of 4
        // still moves up by 4, which keeps the result above u.
        int64_t u = static_cast<int64_t>(magnitude) * 105 / 100;
        int64_t g = 10;
        while (10 * g <= u)
            g *= 10;
        int64_t t = g / 10 > 0 ? g / 10 : 1;
        int64_t z = u / t;
        return static_cast<double>((z - z % 4 + 4) * t);
    }
    // The same steps in floating point; fmod takes the place of the integer remainder.
    double u = static_cast<double>(magnitude) * 1.05;
    double g = 10.0;
    while (10.0 * g <= u)
        g *= 10.0;
    double t = g / 10.0;
    double z = std::floor(u / t);
    return (z - std::fmod(z, 4.0) + 4.0) * t;
}

}  // namespace

// ---------------------------------------------------------------- CGraphYUnit

CGraphYUnit::CGraphYUnit(HINSTANCE module, const char* yUnit)
{
    // The comparison is exact, including case. Only Bit/s and Byte/s get a second unit to switch
    // to; another text is used as it stands, and a missing one leaves the unit empty.
    if (!yUnit || !*yUnit) {
        XTRACE("CGraphYUnit::CGraphYUnit", "Missing Y unit!");
    } else if (std::strcmp(yUnit, "Bit/s") == 0) {
        m_base = LoadText(module, IDS_GRAPH_BIT_S);
        m_alternative = LoadText(module, IDS_GRAPH_BYTE_S);
        m_alternativeFactor = 0.125;
    } else if (std::strcmp(yUnit, "Byte/s") == 0) {
        m_base = LoadText(module, IDS_GRAPH_BYTE_S);
        m_alternative = LoadText(module, IDS_GRAPH_BIT_S);
        m_alternativeFactor = 8.0;
    } else {
        m_base = yUnit;
    }
    m_text = m_base;
}

void CGraphYUnit::SetMode(int mode)
{
    // A request for the alternative falls back to mode 0 when the unit has none, so
    // m_alternativeFactor is applied only where it was set.
    m_mode = mode == 1 && HasAlternative() ? 1 : 0;
    m_factor = m_mode ? m_alternativeFactor : 1.0;
}

// x is in the base unit and is converted to the shown unit before the prefix is chosen. Callers
// pass the top of the Y range, so all values share one prefix: a top of 1200 gives k, and a value
// of 300 then reads as 0.3 k. The k range reaches up to 6,000,000, so 1,200,000 is still 1200 k.
void CGraphYUnit::ChoosePrefix(double x)
{
    double a = m_factor * x;
    const char* prefix;
    if (a < 1000.0) {
        prefix = "";
        m_divisor = 1.0;
    } else if (a < 6000000.0) {
        prefix = "k";
        m_divisor = 1e3;
    } else if (a < 1705032704.0) {
        prefix = "M";
        m_divisor = 1e6;
    } else {
        prefix = "G";
        m_divisor = 1e9;
    }
    char text[257];
    snprintf(text, sizeof text, "%s%s", prefix, (m_mode ? m_alternative : m_base).c_str());
    m_text = text;
}

double CGraphYUnit::Factor()
{
    // A divisor of zero means that ChoosePrefix has not run yet; returning the bare unit factor
    // avoids the division.
    if (m_divisor == 0.0) {
        XTRACE("CGraphYUnit::Factor", "Uninitialized FactorPrefix!");
        return m_factor;
    }
    return m_factor / m_divisor;
}

std::string CGraphYUnit::ValueText(double value)
{
    const bool prefixed = m_divisor > 1.0;
    double y = value * Factor();
    char text[320];
    if (!prefixed) {
        snprintf(text, sizeof text, "%.0f %s", y, m_text.c_str());
        return text;
    }
    if (y == 0.0) {
        snprintf(text, sizeof text, "0 %s", m_text.c_str());
        return text;
    }
    const char* marker = y > 0.0 && y < 0.001 ? "<< " : y > 0.0 && y < 0.1 ? "< " : "";
    char plain[64], number[96] = "";
    snprintf(plain, sizeof plain, "%.6f", *marker ? 0.1 : y);
    // GetNumberFormatA expects plain digits with a point, which is why the number is printed
    // first. If it fails, that plain text is shown.
    if (!GetNumberFormatA(LOCALE_USER_DEFAULT, 0, plain, m_format.Get(), number, sizeof number))
        xUtilStrCpySafe(number, sizeof number, plain);
    snprintf(text, sizeof text, "%s%s %s", marker, number, m_text.c_str());
    return text;
}

// ---------------------------------------------------------------- CListviewGraphStatistic

CListviewGraphStatistic::CListviewGraphStatistic(HWND dialog, HINSTANCE module, int id, const char* value1Text,
                                                 const char* value2Text)
    : CListview(dialog, module, id), m_value1Text(value1Text), m_value2Text(value2Text)
{
}

void CListviewGraphStatistic::InsertColumns()
{
    struct Column {
        unsigned text;
        int units;
        int format;
    };
    const Column columns[] = {{IDS_GRAPH_COL_DESCRIPTION, 20, LVCFMT_LEFT},
                              {IDS_GRAPH_COL_TOTAL, 15, LVCFMT_RIGHT},
                              {IDS_GRAPH_COL_PERIOD, 15, LVCFMT_RIGHT}};
    // The low word of the dialog base units is the average character width of the system font, so
    // the widths above are counted in characters.
    const int base = LOWORD(GetDialogBaseUnits());
    for (int c = 0; c < 3; ++c) {
        std::string text = LoadText(m_hInst, columns[c].text);
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        column.fmt = columns[c].format;
        column.cx = columns[c].units * base;
        column.pszText = const_cast<char*>(text.c_str());
        column.iSubItem = c;
        InsertColumn(c, &column);
    }
    const unsigned figures[] = {IDS_GRAPH_CURRENT, IDS_GRAPH_MINIMUM, IDS_GRAPH_MAXIMUM, IDS_GRAPH_AVERAGE};
    std::string labels[ROW_COUNT];
    labels[ROW_RUNTIME] = LoadText(m_hInst, IDS_GRAPH_RUNTIME);
    labels[ROW_VALUE1] = m_value1Text;
    for (int f = 0; f < 4; ++f)
        labels[ROW_VALUE1 + 1 + f] = LoadText(m_hInst, figures[f]);
    if (!m_value2Text.empty()) {
        labels[ROW_VALUE2] = m_value2Text;
        for (int f = 0; f < 4; ++f)
            labels[ROW_VALUE2 + 1 + f] = labels[ROW_VALUE1 + 1 + f];
    }
    // All rows are inserted, also the blank ones and those of a missing second value, so that the
    // row numbers used by ShowStatistics hold in either case.
    for (int r = 0; r < ROW_COUNT; ++r) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = r;
        item.pszText = const_cast<char*>(labels[r].c_str());
        InsertItem(&item);
    }
}

// ---------------------------------------------------------------- GraphStatistics

void GraphStatistics::Reset()
{
    // The minimum starts at the largest number and the maximum at the smallest, so the first
    // sample replaces both. Until then they are no real figures, and ShowStatistics skips a value
    // whose count is 0.
    for (Figures& f : values)
        f = {0, 0, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(), 0};
    runtime = 0;
}

void GraphStatistics::Add(const GraphSample& sample, bool twoValues)
{
    const int64_t v[2] = {sample.value1, sample.value2};
    for (int i = 0; i < (twoValues ? 2 : 1); ++i) {
        Figures& f = values[i];
        ++f.count;
        f.current = v[i];
        if (v[i] < f.minimum)
            f.minimum = v[i];
        if (v[i] > f.maximum)
            f.maximum = v[i];
        // The sum stops at the ends of the 64-bit range instead of wrapping to the other sign.
        f.sum = SaturatedAdd(f.sum, v[i]);
    }
}

// ---------------------------------------------------------------- CCreateWndGraph

CCreateWndGraph::CCreateWndGraph(const WndCreateInfo& create, const Setup& setup)
    : m_valueType(setup.valueType), m_tableIndex(setup.tableIndex), m_value1Text(setup.value1Text),
      m_value2Text(setup.value2Text), m_xUnit(setup.xUnit), m_yUnit(g_skyra.instance, setup.yUnit.c_str()),
      m_percent(setup.yUnit == "%"), m_twoValues(!setup.value2Text.empty()), m_refresh(setup.refresh),
      m_maxSamples(kDayMilliseconds / setup.refresh), m_shown2(m_twoValues), m_lastSampleTime(GetTickCount())
{
    // The refresh cycle has divided a day by now, so it must not be 0; xGraphDevViewShow keeps it
    // between a second and a day. That gives 86400 samples at 1000 ms and at least one at the
    // longest cycle.
    WndInfoFromCreate(&m_info, &create, nullptr);
    m_total.Reset();
    m_period.Reset();
    // the range's first prefix, so that values below it have their unit text
    m_yUnit.ChoosePrefix(m_yMax);
}

CCreateWndGraph::~CCreateWndGraph()
{
    WndInfoFree(&m_info);
}

bool CCreateWndGraph::Shows(const char* valueType, const char* tableIndex) const
{
    // Value type and table index together identify a graph within a device; both are compared
    // without case.
    return _stricmp(m_valueType.c_str(), valueType) == 0 && _stricmp(m_tableIndex.c_str(), tableIndex) == 0;
}

// Only remembers the value; Tick takes it up. Of several values arriving within one refresh cycle
// the last one becomes the sample.
void CCreateWndGraph::SetPending(int64_t value1, int64_t value2)
{
    m_pendingSample = {value1, value2};
    m_pending = true;
}

INT_PTR CCreateWndGraph::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: return OnMsg_WM_INITDIALOG();
    case WM_COMMAND: return OnMsg_WM_COMMAND(LOWORD(wParam), HIWORD(wParam));
    case WM_HSCROLL: return OnMsg_WM_HSCROLL(wParam, reinterpret_cast<HWND>(lParam));
    case WM_CTLCOLORSTATIC: return OnMsg_WM_CTLCOLORSTATIC(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_CLOSE: return OnMsg_WM_CLOSE();
    case WM_DESTROY: return OnMsg_WM_DESTROY();
    default: return FALSE;
    }
}

INT_PTR CCreateWndGraph::OnMsg_WM_INITDIALOG()
{
    HWND dialog = Hwnd();
    m_info.window = dialog;
    SetWindowLongPtrA(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&m_info));
    HICON big = static_cast<HICON>(LoadImageA(g_skyra.instance, MAKEINTRESOURCEA(IDI_GRAPH), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    HICON small = static_cast<HICON>(LoadImageA(g_skyra.instance, MAKEINTRESOURCEA(IDI_GRAPH), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    SendMessageA(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    SetWindowTextA(dialog, m_info.title);
    m_legend[0] = CreateSolidBrush(SKYRA_HISTOGRAM_COLOUR_0);
    m_legend[1] = CreateSolidBrush(SKYRA_HISTOGRAM_COLOUR_1);

    // Must come before the scroll bar is made, because it sets m_visible from the histogram.
    LoadHistogram();

    m_scroll = new CScrollbar(dialog, g_skyra.instance, IDC_GRAPH_SCROLL, false, 0, m_visible, 1);
    m_label1 = new CText(dialog, g_skyra.instance, IDC_GRAPH_VALUE1);
    m_label1->SetText(m_value1Text.c_str());
    CheckDlgButton(dialog, IDC_GRAPH_VALUE1, BST_CHECKED);
    if (m_twoValues) {
        m_label2 = new CText(dialog, g_skyra.instance, IDC_GRAPH_VALUE2);
        m_label2->SetText(m_value2Text.c_str());
        CheckDlgButton(dialog, IDC_GRAPH_VALUE2, BST_CHECKED);
    } else {
        // The box of a single value is locked in its checked state, so the only curve cannot be
        // switched off.
        EnableWindow(GetDlgItem(dialog, IDC_GRAPH_VALUE1), FALSE);
        ShowWindow(GetDlgItem(dialog, IDC_GRAPH_VALUE2), SW_HIDE);
        ShowWindow(GetDlgItem(dialog, IDC_GRAPH_LEGEND2), SW_HIDE);
    }
    if (m_yUnit.HasAlternative()) {
        SetDlgItemTextA(dialog, IDC_GRAPH_UNIT_BASE, m_yUnit.BaseText().c_str());
        SetDlgItemTextA(dialog, IDC_GRAPH_UNIT_ALT, m_yUnit.AlternativeText().c_str());
        CheckRadioButton(dialog, IDC_GRAPH_UNIT_BASE, IDC_GRAPH_UNIT_ALT, IDC_GRAPH_UNIT_BASE);
    } else {
        // Hides a range of control ids, so the group box and both unit buttons need consecutive
        // ids with the group first and the alternative last.
        for (int id = IDC_GRAPH_UNIT_GROUP; id <= IDC_GRAPH_UNIT_ALT; ++id)
            ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
    }
    m_list = new CListviewGraphStatistic(dialog, g_skyra.instance, IDC_GRAPH_STATISTICS, m_value1Text.c_str(),
                                         m_value2Text.c_str());
    m_list->InsertColumns();

    // Started last, because a tick uses the scroll bar and the list created above.
    m_timer = new CUtilTimer(dialog, gTimerRefresh, this, m_refresh);
    m_timer->Start();
    return TRUE;
}

// The DLL with one more use, its exports and the histogram over the placeholder; the window
// goes on without a curve when any of them is missing.
void CCreateWndGraph::LoadHistogram()
{
    m_dll = xSkyraDllAcquire();
    if (!m_dll) {
        XTRACE("CCreateWndGraph::LoadHistogram", "The skyra.dll isn't present on the system!");
        return;
    }
    if (!SkyraHistogramApiGet(m_dll, &m_api)) {
        XTRACE("CCreateWndGraph::LoadHistogram", "Failed to get one of the functions pointer in skyra.dll!");
        // An incomplete set of functions is discarded and the DLL given back at once. Setting
        // m_dll to null keeps OnMsg_WM_DESTROY from releasing it a second time. When only the
        // creation below fails, the DLL stays held until the window is destroyed.
        m_api = {};
        xSkyraDllRelease();
        m_dll = nullptr;
        return;
    }
    RECT rc;
    HWND placeholder = GetDlgItem(Hwnd(), IDC_GRAPH_HISTOGRAM);
    GetWindowRect(placeholder, &rc);
    // Converts both corners of the placeholder from screen to client coordinates, since the
    // histogram is created as a child of the dialog.
    MapWindowPoints(nullptr, Hwnd(), reinterpret_cast<POINT*>(&rc), 2);
    m_histogram = m_api.create(&rc, Hwnd());
    if (!m_histogram) {
        XTRACE("CCreateWndGraph::LoadHistogram", "Creating histogram failed!");
        return;
    }
    m_api.init(m_histogram, m_xUnit.c_str(), m_yUnit.Text());
    m_api.setCbSelection(m_histogram, gSelection);
    // Gives the empty graph a usable axis: 0 to 100 for percent, otherwise a top of at least 4.
    WidenYRange(0);
    if (m_yChanged)
        UpdateYAxis(false);
    m_visible = m_api.getXRange(m_histogram);
}

INT_PTR CCreateWndGraph::OnMsg_WM_COMMAND(WORD id, WORD code)
{
    if (code != BN_CLICKED)
        return FALSE;
    switch (id) {
    case IDC_GRAPH_VALUE1:
    case IDC_GRAPH_VALUE2: SwitchValue(id); return TRUE;
    case IDC_GRAPH_UNIT_BASE: SwitchUnit(0); return TRUE;
    case IDC_GRAPH_UNIT_ALT: SwitchUnit(1); return TRUE;
    case IDCANCEL: return OnMsg_WM_CLOSE();
    default: return FALSE;
    }
}

INT_PTR CCreateWndGraph::OnMsg_WM_HSCROLL(WPARAM request, HWND scrollBar)
{
    const WORD code = LOWORD(request);
    if (!m_scroll || scrollBar != m_scroll->GetHwnd()) {
        XTRACE("CCreateWndGraph::OnMsg_WM_HSCROLL", "Unsupported scrollbar");
        return FALSE;
    }
    const int count = static_cast<int>(m_samples.size());
    // All samples fit in the window, so there is nothing to scroll.
    if (m_visible >= count)
        return TRUE;
    int pos = m_viewPos;
    switch (code) {
    case SB_LINELEFT: pos -= 1; break;
    case SB_LINERIGHT: pos += 1; break;
    case SB_PAGELEFT: pos -= m_visible; break;
    case SB_PAGERIGHT: pos += m_visible; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        int thumb = static_cast<short>(HIWORD(request));
        if (count > 0x7FFF) {
            // the message's 16 bits do not reach a day of samples; the scroll bar's 32 bits do
            SCROLLINFO si = {};
            si.cbSize = sizeof si;
            si.fMask = SIF_TRACKPOS;
            GetScrollInfo(scrollBar, SB_CTL, &si);
            thumb = si.nTrackPos;
        }
        // The bar's position is the oldest visible sample, while m_viewPos is the index one past
        // the newest. With 600 samples, 100 of them visible, thumb 200 gives m_viewPos 300 and
        // shows samples 200 to 299.
        pos = thumb + m_visible;
        break;
    }
    default: return TRUE;
    }
    if (pos < m_visible)
        pos = m_visible;
    // Needed at the right end: with 600 samples and a page of 100 the bar reaches position 501,
    // which would give 601.
    if (pos > count)
        pos = count;
    if (pos == m_viewPos)
        return TRUE;
    m_viewPos = pos;
    UpdateScrollBar();
    RedrawAll();
    return TRUE;
}

INT_PTR CCreateWndGraph::OnMsg_WM_CTLCOLORSTATIC(HDC dc, HWND control)
{
    int id = GetDlgCtrlID(control);
    if (id != IDC_GRAPH_LEGEND1 && id != IDC_GRAPH_LEGEND2)
        return FALSE;
    // A dialog procedure returns the brush itself for this message. The window keeps ownership and
    // deletes it in OnMsg_WM_DESTROY.
    return reinterpret_cast<INT_PTR>(m_legend[id == IDC_GRAPH_LEGEND1 ? 0 : 1]);
}

// Never refused; the object is gone once the window is.
INT_PTR CCreateWndGraph::OnMsg_WM_CLOSE()
{
    // No member may be touched after this call, because the object goes with its window.
    DestroyWindow(Hwnd());
    return TRUE;
}

INT_PTR CCreateWndGraph::OnMsg_WM_DESTROY()
{
    // Leaves the window list first, so that FindGraph no longer returns this graph, then stops the
    // timer before anything a tick uses is deleted.
    Windows().RemoveWindow(Hwnd());
    delete m_timer;
    m_timer = nullptr;
    // The histogram has to go before the DLL is released, since m_api points to functions inside
    // that DLL.
    if (m_histogram)
        m_api.destroy(m_histogram);
    m_histogram = nullptr;
    if (m_dll)
        xSkyraDllRelease();
    m_dll = nullptr;
    delete m_scroll;
    delete m_label1;
    delete m_label2;
    delete m_list;
    m_scroll = nullptr;
    m_label1 = m_label2 = nullptr;
    m_list = nullptr;
    for (HBRUSH& brush : m_legend) {
        if (brush)
            DeleteObject(brush);
        brush = nullptr;
    }
    SetWindowLongPtrA(Hwnd(), GWLP_USERDATA, 0);
    xPluginModelessUnregister(Hwnd());
    return FALSE;
}

void CCreateWndGraph::gTimerRefresh(HWND, UINT, UINT_PTR, DWORD, void* userData)
{
    if (!userData) {
        XTRACE("CCreateWndGraph::gTimerRefresh", "Missing container!");
        return;
    }
    static_cast<CCreateWndGraph*>(userData)->Tick();
}

void CCreateWndGraph::Tick()
{
    // During a selection the sample goes to m_memorized instead of m_samples, whose indices the
    // selection relies on. Without a pending value the latest sample is repeated, looked up first
    // in m_memorized because it is newer. m_memorized has the same size limit as the history.
    if (m_selecting) {
        GraphSample sample;
        if (m_pending)
            sample = m_pendingSample;
        else if (!m_memorized.empty())
            sample = m_memorized.back();
        else if (!m_samples.empty())
            sample = m_samples.back();
        else
            return;
        if (m_memorized.size() >= m_maxSamples)
            m_memorized.pop_front();
        m_memorized.push_back(sample);
        m_pending = false;
        return;
    }
    // A tick without a new value repeats the last sample, so that one sample stands for one
    // refresh cycle on the time axis. Before the first value arrives nothing is recorded.
    GraphSample sample;
    if (m_pending)
        sample = m_pendingSample;
    else if (!m_samples.empty())
        sample = m_samples.back();
    else
        return;
    AppendSample(sample);
    RefreshAfterAppend();
    m_pending = false;
}

void CCreateWndGraph::AppendSample(const GraphSample& sample)
{
    // Asked before the history changes, because the answer depends on the view's place relative to
    // the samples.
    const bool follow = Follows();
    if (m_samples.size() >= m_maxSamples) {
        m_samples.pop_front();
        // Removing the oldest sample moves the others down by one index; moving the view with them
        // keeps the same samples on screen. Once the view is at the oldest page it stays there and
        // its contents slide on.
        if (!follow && m_viewPos > m_visible)
            --m_viewPos;
    }
    m_samples.push_back(sample);
    if (follow)
        m_viewPos = static_cast<int>(m_samples.size());
    // Percent graphs keep the range set up by WidenYRange(0) and are not widened by their samples.
    if (follow && !m_percent) {
        WidenYRange(sample.value1);
        if (m_twoValues)
            WidenYRange(sample.value2);
    }
    // The unsigned difference stays right when the tick count wraps. When memorized samples are
    // added in one go, the first takes the whole elapsed time and the others almost none, so the
    // sum is still correct.
    DWORD now = GetTickCount();
    m_total.runtime += now - m_lastSampleTime;
    m_lastSampleTime = now;
    // The totals cover the life of the window and keep samples that have since dropped out of the
    // history.
    m_total.Add(sample, m_twoValues);
}

void CCreateWndGraph::RefreshAfterAppend()
{
    const int count = static_cast<int>(m_samples.size());
    if (Follows()) {
        RedrawAll();
        // Read again after drawing, so that UpdateScrollBar below works with the histogram's
        // present width.
        if (m_histogram)
            m_visible = m_api.getXRange(m_histogram);
    } else if (count >= m_visible) {
        RedrawAll();
    }
    UpdateScrollBar();
    ShowStatistics(COLUMN_TOTAL, m_total);
}

// Range of the samples, page of the visible ones, position of the oldest visible one; the
// bar is set (and redrawn) only when one of them changed.
void CCreateWndGraph::UpdateScrollBar()
{
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = static_cast<int>(m_samples.size());
    si.nPage = static_cast<UINT>(m_visible);
    // While there are fewer samples than fit in the window, the difference is negative and the
    // position is 0.
    si.nPos = m_viewPos - m_visible > 0 ? m_viewPos - m_visible : 0;
    if (si.nMax == m_scrollShown.nMax && si.nPage == m_scrollShown.nPage && si.nPos == m_scrollShown.nPos)
        return;
    m_scrollShown = si;
    SetScrollInfo(m_scroll->GetHwnd(), SB_CTL, &si, TRUE);
}

// The range only grows, never shrinks, and is kept in the base unit. A positive value can raise
// the top and a negative one lower the bottom: -100 asks for a bottom of -120. Changes are only
// noted in m_yChanged; UpdateYAxis hands them to the histogram.
void CCreateWndGraph::WidenYRange(int64_t value)
{
    double candidateMax, candidateMin;
    if (value == 0 && m_percent) {
        candidateMax = 100.0;
        candidateMin = 0.0;
    } else {
        double w = RangeCandidate(value);
        candidateMax = value >= 0 ? w : 0.0;
        candidateMin = value >= 0 ? 0.0 : -w;
    }
    if (candidateMax > m_yMax) {
        m_yMax = candidateMax;
        m_yChanged = true;
    }
    if (candidateMin < m_yMin) {
        m_yMin = candidateMin;
        m_yChanged = true;
    }
    if (static_cast<double>(value) >= m_yMax)
        XTRACE("CCreateWndGraph::WidenYRange", "The Value: %lld is greater than Y-Max: %.0f",
               static_cast<long long>(value), m_yMax);
    else if (static_cast<double>(value) < m_yMin)
        XTRACE("CCreateWndGraph::WidenYRange", "The Value: %lld is less than Y-Min: %.0f",
               static_cast<long long>(value), m_yMin);
}

void CCreateWndGraph::UpdateYAxis(bool force)
{
    // force is for a change of unit, where the range stays the same but its factor and text do
    // not.
    if (!m_yChanged && !force)
        return;
    // Comes first, because both the factor and the unit text below depend on the prefix.
    m_yUnit.ChoosePrefix(m_yMax);
    double f = m_yUnit.Factor();
    if (m_histogram) {
        double top = m_yMax * f;
        // a whole number that the factors' binary fractions moved off by a trace is whole
        const bool fractional = std::fabs(top - std::round(top)) > 1e-9 * (std::fabs(top) > 1.0 ? std::fabs(top) : 1.0);
        m_api.setYRange(m_histogram, m_yMin * f, top, fractional ? 1 : 0);
        m_api.init(m_histogram, m_xUnit.c_str(), m_yUnit.Text());
    }
    m_yChanged = false;
}

namespace {

// The local time seconds ago in the user's time format; empty (traced) when it fails.
std::string TimeAgo(double seconds)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME file;
    if (!SystemTimeToFileTime(&now, &file)) {
        XTRACE("TimeAgo", "Conversion from system time to file time failed!");
        return "";
    }
    ULARGE_INTEGER t;
    t.LowPart = file.dwLowDateTime;
    t.HighPart = file.dwHighDateTime;
    // FILETIME counts in units of 100 nanoseconds, ten million to the second. Going back further
    // than the count reaches stops at 0.
    uint64_t back = static_cast<uint64_t>(seconds * 1e7);
    t.QuadPart = back < t.QuadPart ? t.QuadPart - back : 0;
    file.dwLowDateTime = t.LowPart;
    file.dwHighDateTime = t.HighPart;
    SYSTEMTIME then;
    if (!FileTimeToSystemTime(&file, &then)) {
        XTRACE("TimeAgo", "Conversion from file time to system time failed!");
        return "";
    }
    char text[32] = "";
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &then, nullptr, text, sizeof text);
    return text;
}

}  // namespace

void CCreateWndGraph::UpdateTimeTexts()
{
    if (!m_histogram)
        return;
    const double count = static_cast<double>(m_samples.size());
    const double cycle = m_refresh / 1000.0;
    // Times follow from sample counts and the nominal cycle. With 600 samples at 5 s, m_viewPos
    // 300 and 100 visible, the right end is 1500 s ago and the left end 2000 s. The left time
    // belongs to the edge of the window, even when the samples do not fill it yet.
    std::string newest = TimeAgo((count - m_viewPos) * cycle);
    std::string oldest = TimeAgo(cycle * (m_visible + count - m_viewPos));
    m_api.setXMinMaxString(m_histogram, oldest.c_str(), newest.c_str());
}

// Appends the visible samples to the histogram, so callers reset it first. Values are multiplied
// by the unit factor, because the axis was set in the shown unit too.
void CCreateWndGraph::Redraw()
{
    // With m_viewPos above 0 there is at least one sample, which draw(0) below needs.
    if (!m_histogram || m_viewPos <= 0)
        return;
    const double f = m_yUnit.Factor();
    const int start = m_viewPos - m_visible > 0 ? m_viewPos - m_visible : 0;
    auto draw = [&](int i) {
        const GraphSample& s = m_samples[static_cast<size_t>(i)];
        if (m_shown1) {
            double v = static_cast<double>(s.value1) * f;
            if (i == 0)
                m_api.setPreviousPoint(m_histogram, v, 0);
            if (i >= start)
                m_api.append(m_histogram, v, 0);
        }
        if (m_twoValues && m_shown2) {
            double v = static_cast<double>(s.value2) * f;
            if (i == 0)
                m_api.setPreviousPoint(m_histogram, v, 1);
            if (i >= start)
                m_api.append(m_histogram, v, 1);
        }
    };
    // samples between the first and the visible ones are passed over
    draw(0);
    // Sample 0 was handled by the call above, so the loop starts at 1 even when the view begins at
    // 0.
    for (int i = start > 1 ? start : 1; i < m_viewPos; ++i)
        draw(i);
}

void CCreateWndGraph::RedrawAll()
{
    if (m_histogram)
        m_api.reset(m_histogram);
    // The axis is brought up to date before the points are appended, because this step may change
    // the factor that Redraw uses.
    UpdateYAxis(false);
    UpdateTimeTexts();
    Redraw();
}

void CCreateWndGraph::SwitchValue(int id)
{
    const bool first = id == IDC_GRAPH_VALUE1;
    const bool checked = IsDlgButtonChecked(Hwnd(), id) == BST_CHECKED;
    bool& shown = first ? m_shown1 : m_shown2;
    if (checked == shown)
        return;
    shown = checked;
    if (first && m_histogram)
        m_api.setShiftIndex(m_histogram, checked ? 0 : 1);
    if (m_histogram)
        m_api.reset(m_histogram);
    Redraw();
    // Unchecking one box locks the other, so at least one curve stays visible; checking it again
    // unlocks the other.
    EnableWindow(GetDlgItem(Hwnd(), first ? IDC_GRAPH_VALUE2 : IDC_GRAPH_VALUE1), checked);
}

void CCreateWndGraph::SwitchUnit(int mode)
{
    if (mode == m_yUnit.Mode())
        return;
    if (m_histogram)
        m_api.reset(m_histogram);
    m_yUnit.SetMode(mode);
    // The samples and the range stay in the base unit, so a switch only needs a new prefix and
    // factor, a redraw and fresh texts for the figures, which contain the unit.
    WidenYRange(0);
    UpdateYAxis(true);
    Redraw();
    ShowStatistics(COLUMN_TOTAL, m_total);
    if (m_selecting && m_selected)
        ShowStatistics(COLUMN_PERIOD, m_period);
}

void CCreateWndGraph::gSelection(HWND dialog, int first, int last, int flag)
{
    if (auto* graph = CDlgBase::From<CCreateWndGraph>(dialog))
        graph->Select(first, last, flag);
}

// A nonzero flag reports a selection in progress, zero its end. The first report freezes the
// history, as Tick then fills m_memorized, and disables the scroll bar so that positions keep
// their meaning.
void CCreateWndGraph::Select(int first, int last, int flag)
{
    const int count = static_cast<int>(m_samples.size());
    if (flag) {
        if (!m_selecting) {
            m_selecting = true;
            EnableWindow(m_scroll->GetHwnd(), FALSE);
        }
        // Turns a histogram position into a sample index: with m_viewPos 300 and 100 visible,
        // position 20 is sample 220. With only 40 samples the shift is -60, so position 20 lies
        // left of the data and is clamped to sample 0.
        const int shift = m_viewPos - m_visible;
        auto index = [&](int position) {
            int i = position + shift;
            return i >= count ? count - 1 : i < 0 ? 0 : i;
        };
        const int a = index(first), b = index(last);
        // With no samples index can return -1, so the count is tested before a or b is used. Two
        // equal ends are no period, and the column is emptied.
        if (count == 0 || a == b) {
            m_selected = false;
            ClearColumn(COLUMN_PERIOD);
            return;
        }
        m_period.Reset();
        // The selection may have been drawn in either direction; both ends are included.
        for (int i = a < b ? a : b; i <= (a < b ? b : a); ++i)
            m_period.Add(m_samples[static_cast<size_t>(i)], m_twoValues);
        // Uses the nominal cycle, as samples carry no time: 11 samples at 5000 ms give 55 seconds.
        m_period.runtime = static_cast<uint64_t>(m_period.values[0].count) * m_refresh;
        m_selected = true;
        ShowStatistics(COLUMN_PERIOD, m_period);
        return;
    }
    if (!m_selecting)
        return;
    m_selecting = false;
    m_selected = false;
    ClearColumn(COLUMN_PERIOD);
    // Adds the held samples in their order of arrival, then draws once for all of them. The scroll
    // bar is enabled again only after the history is complete.
    for (const GraphSample& sample : m_memorized)
        AppendSample(sample);
    const bool any = !m_memorized.empty();
    m_memorized.clear();
    if (any)
        RefreshAfterAppend();
    EnableWindow(m_scroll->GetHwnd(), TRUE);
}

void CCreateWndGraph::ShowStatistics(int column, const GraphStatistics& statistics)
{
    if (!m_list)
        return;
    char runtime[128] = "";
    xDlgDurationText(static_cast<uint32_t>(statistics.runtime / 1000), runtime, sizeof runtime);
    SetCell(ROW_RUNTIME, column, runtime);
    for (int v = 0; v < (m_twoValues ? 2 : 1); ++v) {
        const GraphStatistics::Figures& f = statistics.values[v];
        const int row = v == 0 ? ROW_VALUE1 : ROW_VALUE2;
        // Without samples there are no figures to show, and the average below would divide by
        // zero.
        if (f.count == 0)
            continue;
        // The average is an integer division in the base unit: a sum of 7 over 2 samples gives 3.
        const int64_t figures[4] = {f.current, f.minimum, f.maximum, f.sum / f.count};
        // The extra 1 skips the title row of the value.
        for (int i = 0; i < 4; ++i)
            SetCell(row + 1 + i, column, m_yUnit.ValueText(static_cast<double>(figures[i])));
    }
}

void CCreateWndGraph::ClearColumn(int column)
{
    for (int r = 0; m_list && r < ROW_COUNT; ++r)
        SetCell(r, column, "");
}

// A cell is written only when its text changes: each write repaints the row.
void CCreateWndGraph::SetCell(int row, int column, const std::string& text)
{
    // m_cells mirrors the text of the list, so every change of a cell has to go through this
    // method.
    std::string& shown = m_cells[row][column];
    if (shown == text)
        return;
    shown = text;
    m_list->SetItemText(row, column, text.c_str());
}

// ---------------------------------------------------------------- entry points

HWND xGraphDevViewShow(HWND mainWindow, ObjDevice* device, const char* title, const char* parameters,
                       PluginExpandCallback expand, void* context, BYTE show)
{
    if (!device) {
        XTRACE("xGraphDevViewShow", "Missing device structure!");
        return nullptr;
    }
    // The results are read below by position, so a new token belongs at the end of the array.
    Token tokens[] = {{"ValueType", 31},  {"TableIndex", 255}, {"ValueTitle", 255}, {"Value1Text", 255},
                      {"Value2Text", 255}, {"XUnit", 255},      {"YUnit", 255},      {"Refresh", 255}};
    ScanTokens(tokens, sizeof tokens / sizeof tokens[0], parameters, expand, context, "xGraphDevViewShow");
    CCreateWndGraph::Setup setup;
    setup.valueType = tokens[0].value;
    setup.tableIndex = tokens[1].value;
    setup.value1Text = tokens[3].value;
    setup.value2Text = tokens[4].value;
    setup.xUnit = tokens[5].value;
    setup.yUnit = tokens[6].value;

    // A second request for the same value type and table index raises the open window; its other
    // parameters, such as the refresh cycle, are not applied.
    if (CCreateWndGraph* open =
            FindGraph(mainWindow, device, setup.valueType.c_str(), setup.tableIndex.c_str(), "xGraphDevViewShow")) {
        HWND window = open->Hwnd();
        xPluginWindowRaise(window);
        return window;
    }

    char format[128], caption[256];
    xUtilLoadString(g_skyra.instance, IDS_GRAPH_TITLE, format, sizeof format);
    // The string resource serves as the printf format and receives two strings, the title and then
    // ValueTitle, so a translation must keep to these two in this order.
    snprintf(caption, sizeof caption, format, title ? title : "", tokens[2].value.c_str());
    xPluginTitleTempSuffix(mainWindow, caption, std::strlen(caption));
    if (!tokens[7].taken)
        XTRACE("xGraphDevViewShow", "Missing Refresh cycle!");
    // A missing or unreadable number becomes 0 and is raised to the minimum, so 500 and an empty
    // text both give 1000 ms. The upper limit of a day keeps the history at one sample or more.
    unsigned long refresh = std::strtoul(tokens[7].value.c_str(), nullptr, 0);
    if (refresh < kMinimumRefresh) {
        XTRACE("xGraphDevViewShow", "The refresh cycle must be at least 1 second!");
        refresh = kMinimumRefresh;
    }
    if (refresh > kDayMilliseconds)
        refresh = kDayMilliseconds;
    setup.refresh = static_cast<UINT>(refresh);

    WndCreateInfo create;
    WndCreateInfoInit(&create, mainWindow, device, caption);
    auto* graph = new CCreateWndGraph(create, setup);
    // The creation data ends here, while the window's m_info, filled from it in the constructor,
    // lives until the destructor.
    WndCreateInfoFree(&create);
    HWND window = xPluginDialogCreate(graph, PLUGIN_KIND_GRAPH, g_skyra.instance, IDD_GRAPH, show);
    if (!window) {
        XTRACE("xGraphDevViewShow", "Creating window failed!");
        return nullptr;
    }
    xPluginModelessRegister(window, UTIL_MODELESS_DIALOG, nullptr);
    return window;
}

void xGraphDevInsertValue(HWND mainWindow, ObjDevice* device, const char* parameters, PluginExpandCallback expand,
                          void* context, void**, void (**)(void*))
{
    // ValueText is listed only so that ScanTokens accepts it; its value is not read here.
    Token tokens[] = {{"ValueType", 31}, {"TableIndex", 255}, {"Value1", 31}, {"Value2", 31}, {"ValueText", 255}};
    ScanTokens(tokens, sizeof tokens / sizeof tokens[0], parameters, expand, context, "xGraphDevInsertValue");
    if (!Windows().FindWindowA(mainWindow, nullptr, device))
        return;
    CCreateWndGraph* graph =
        FindGraph(mainWindow, device, tokens[0].value.c_str(), tokens[1].value.c_str(), "xGraphDevInsertValue");
    if (graph)
        graph->SetPending(std::strtoll(tokens[2].value.c_str(), nullptr, 10),
                          std::strtoll(tokens[3].value.c_str(), nullptr, 10));
}

BOOL GraphWindowsClose(HWND mainWindow, ObjDevice* device)
{
    return Windows().CloseWindows(mainWindow, device) ? TRUE : FALSE;
}

int GraphWindowsHide(HWND mainWindow)
{
    return PluginDialogKind<PLUGIN_KIND_GRAPH>::HideAll(mainWindow);
}

int GraphWindowsShow(HWND mainWindow)
{
    return PluginDialogKind<PLUGIN_KIND_GRAPH>::ShowAll(mainWindow);
}

namespace {

// Adapts the common argument record of the plugin windows to the parameter list of
// xGraphDevViewShow.
HWND OpenGraph(const PluginOpenArgs& args)
{
    return xGraphDevViewShow(args.mainWindow, args.device, args.title, args.parameters, args.expand,
                             args.expandContext, args.show);
}

}  // namespace

void xGraphInstall()
{
    PluginDialogKind<PLUGIN_KIND_GRAPH>::Install(OpenGraph);
    // Besides opening, this kind also accepts values for windows that are already open, so it
    // registers an insert function of its own.
    xPluginKind(PLUGIN_KIND_GRAPH).insert = xGraphDevInsertValue;
}
