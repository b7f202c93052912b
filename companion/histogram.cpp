// The companion DLL's histogram control: a strip chart of two series, the newest value at
// the right edge, with axis texts, a Y range, time texts and a selection dragged with the
// mouse; its eleven exports.
#include "companion/histogram.h"

#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "companion/skyra.h"
#include "util/CWndBase.h"

namespace {

const char kClassName[] = "SkyraHistogram";
// A plot 300 pixels wide therefore holds 150 samples.
const int kPixelsPerSample = 2;
// Room for the Y labels, which are right-aligned and end 4 pixels before the plot.
const int kMarginLeft = 52;
const int kMarginRight = 8;
const int kMarginTop = 18;
// Room for two lines of text under the plot: the time texts from 2 to 16 pixels below it and the X
// text from 16 to 32.
const int kMarginBottom = 34;
const int kSeriesCount = 2;

// Finds the module from the address of this very function, which gives the DLL and not the program
// that loaded it. The reference count stays unchanged, so the lookup does not keep the DLL loaded.
HINSTANCE ThisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ThisModule), &module);
    return module;
}

// Shared by all histograms, as the window class is registered once for the module.
bool g_registered = false;

// Setters store their data and call Changed(), and the next WM_PAINT draws everything from the
// stored state. The mouse handlers keep the selection as sample positions counted from the left
// edge of the plot, so it does not move along when new values shift the chart.
class CHistogramWnd : public CWndBase {
public:
    CHistogramWnd() = default;
    ~CHistogramWnd() override;

    bool Create(const RECT& rc, HWND parent);
    // The attribute counts the hidden this as argument 1, so the format is argument 2 and its
    // values begin at 3.
    void Log(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(gnu_printf, 2, 3)))
#endif
        ;

    void Init(const char* xText, const char* yText);
    void SetYRange(double minimum, double maximum, bool fractional);
    double Append(double value, int series);
    void SetPreviousPoint(double value, int series);
    void Reset();
    int GetXRange() const;
    void SetXMinMaxString(const char* oldest, const char* newest);
    void SetShiftIndex(int shift);
    void SetCbSelection(HistogramSelectionCallback callback) { m_callback = callback; }

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    RECT PlotRect() const;
    int PositionAt(int x) const;
    int ValueY(const RECT& plot, double value) const;
    // One invalidation per paint: each is a trip to the window server.
    void Changed()
    {
        // While a paint is pending, further changes need no call, because that paint reads the
        // state as it is by then. OnMsg_WM_PAINT clears the flag.
        if (!m_dirty)
            InvalidateRect(Hwnd(), nullptr, FALSE);
        m_dirty = true;
    }
    void EndSelection();
    void Paint(HDC dc, const RECT& client);
    void PaintAxes(HDC dc, const RECT& plot);
    void PaintSeries(HDC dc, const RECT& plot, int series);

    LRESULT OnMsg_WM_PAINT();
    LRESULT OnMsg_WM_SIZE();
    LRESULT OnMsg_WM_LBUTTONDOWN(int x, int y);
    LRESULT OnMsg_WM_MOUSEMOVE(int x);
    LRESULT OnMsg_WM_LBUTTONUP(int x);
    LRESULT OnMsg_WM_CAPTURECHANGED();

    FILE* m_log = nullptr;
    // Copies of the caller's texts, which need not live on after the call.
    std::string m_xText, m_yText, m_oldest, m_newest;
    // SetYRange keeps m_max above m_min, and ValueY divides by their difference.
    double m_min = 0.0, m_max = 10.0;
    bool m_fractional = false;
    // Oldest value in front, newest at the back. Append and WM_SIZE keep each series at no more
    // than m_xRange values.
    std::deque<double> m_values[kSeriesCount];
    double m_previous[kSeriesCount] = {};
    bool m_hasPrevious[kSeriesCount] = {};
    // Index of the first series that is drawn.
    int m_shift = 0;
    HistogramSelectionCallback m_callback = nullptr;
    bool m_selecting = false;
    // Where the drag began and where it is now. m_selFirst is the larger one when the user drags
    // to the left.
    int m_selFirst = 0, m_selLast = 0;
    // Counted in samples. PlotRect's minimum width keeps it at 1 or more.
    int m_xRange = 1;  // of the plot's width, kept from WM_SIZE
    bool m_dirty = false;
};

CHistogramWnd::~CHistogramWnd()
{
    m_callback = nullptr;  // a selection cut short by the end reports nothing
    // Destroying the window sends messages to this object. It is done here because OnMessage still
    // reaches this class's handlers only until this destructor ends.
    if (Hwnd())
        DestroyWindow(Hwnd());
    if (m_log)
        fclose(m_log);
}

bool CHistogramWnd::Create(const RECT& rc, HWND parent)
{
    char path[MAX_PATH];
    DWORD length = GetEnvironmentVariableA(SKYRA_CALL_LOG_VARIABLE, path, sizeof path);
    // The call returns 0 when the variable is not set, and the needed size when the buffer is too
    // small. Only a length below the buffer size means a complete path. Append mode lets several
    // histograms write to one file.
    if (length && length < sizeof path)
        m_log = fopen(path, "a");
    if (!g_registered) {
        WNDCLASSEXA wc = {};
        // A new size changes the scale of the whole plot, so the full window is redrawn and not
        // just the uncovered strip.
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.hInstance = ThisModule();
        wc.hCursor = LoadCursor(nullptr, IDC_CROSS);
        wc.lpszClassName = kClassName;
        g_registered = CWndBase::RegisterClass(wc);
    }
    // The rectangle holds edges, while window creation wants a size: left 10 and right 370 give a
    // width of 360.
    return g_registered &&
           CWndBase::Create(0, kClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, rc.left, rc.top,
                            rc.right - rc.left, rc.bottom - rc.top, parent, nullptr, ThisModule()) != nullptr;
}

void CHistogramWnd::Log(const char* format, ...)
{
    if (!m_log)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(m_log, format, args);
    va_end(args);
    fputc('\n', m_log);
    // Flushing each line keeps the log complete up to the last call if the process ends abruptly.
    fflush(m_log);
}

void CHistogramWnd::Init(const char* xText, const char* yText)
{
    m_xText = xText ? xText : "";
    m_yText = yText ? yText : "";
    Changed();
}

void CHistogramWnd::SetYRange(double minimum, double maximum, bool fractional)
{
    m_min = minimum;
    // An empty or reversed range becomes one unit high, so 5 to 5 is shown as 5 to 6. This keeps
    // the divisor in ValueY above zero.
    m_max = maximum > minimum ? maximum : minimum + 1.0;
    m_fractional = fractional;
    Changed();
}

double CHistogramWnd::Append(double value, int series)
{
    // An unknown series is ignored and answered with 0.0, whereas a stored value is returned as it
    // came.
    if (series < 0 || series >= kSeriesCount)
        return 0.0;
    std::deque<double>& values = m_values[series];
    values.push_back(value);
    // With room for 150 values, the 151st pushes out the oldest.
    const size_t keep = static_cast<size_t>(GetXRange());
    while (values.size() > keep)
        values.pop_front();
    Changed();
    return value;
}

void CHistogramWnd::SetPreviousPoint(double value, int series)
{
    if (series < 0 || series >= kSeriesCount)
        return;
    m_previous[series] = value;
    m_hasPrevious[series] = true;
}

// Texts, Y range, shift and selection stay as they are. Only the data of the series goes.
void CHistogramWnd::Reset()
{
    for (int s = 0; s < kSeriesCount; ++s) {
        m_values[s].clear();
        m_hasPrevious[s] = false;
    }
    Changed();
}

RECT CHistogramWnd::PlotRect() const
{
    RECT client = {};
    GetClientRect(Hwnd(), &client);
    RECT plot = {kMarginLeft, kMarginTop, client.right - kMarginRight, client.bottom - kMarginBottom};
    // A window smaller than its margins still gets a plot of one sample by one pixel, so later
    // divisions and clamps have a valid range.
    if (plot.right < plot.left + kPixelsPerSample)
        plot.right = plot.left + kPixelsPerSample;
    if (plot.bottom < plot.top + 1)
        plot.bottom = plot.top + 1;
    return plot;
}

int CHistogramWnd::GetXRange() const
{
    return m_xRange;
}

// Narrowing drops the oldest values for good. After widening, the remaining ones stay at the right
// edge and the new space on the left is empty until more values arrive.
LRESULT CHistogramWnd::OnMsg_WM_SIZE()
{
    RECT plot = PlotRect();
    m_xRange = (plot.right - plot.left) / kPixelsPerSample;
    for (std::deque<double>& values : m_values)
        while (values.size() > static_cast<size_t>(m_xRange))
            values.pop_front();
    Changed();
    return 0;
}

void CHistogramWnd::SetXMinMaxString(const char* oldest, const char* newest)
{
    m_oldest = oldest ? oldest : "";
    m_newest = newest ? newest : "";
    Changed();
}

void CHistogramWnd::SetShiftIndex(int shift)
{
    // With 1 only the second series is drawn, and with 2 or more none. Paint treats a negative
    // shift as 0.
    m_shift = shift;
    Changed();
}

// Turns a client x into a sample position, clamped to the plot because a captured mouse can be far
// outside. In a plot from 52 to 352, x = 54 gives 1, x = 40 gives 0 and x = 1000 gives 149.
int CHistogramWnd::PositionAt(int x) const
{
    RECT plot = PlotRect();
    int position = (x - plot.left) / kPixelsPerSample;
    int last = GetXRange() - 1;
    return position < 0 ? 0 : position > last ? last : position;
}

// Maps m_min to the bottom pixel row and m_max to the top one, and holds values outside the range
// at the edge. With rows 18 to 117 and a range of 0 to 10, the value 5 gives 117 - 49 = 68.
int CHistogramWnd::ValueY(const RECT& plot, double value) const
{
    double share = (value - m_min) / (m_max - m_min);
    // Written as a negation so that NaN, for which every comparison is false, also ends up at 0.
    // Converting NaN to int would be undefined.
    if (!(share >= 0.0))
        share = 0.0;
    if (share > 1.0)
        share = 1.0;
    return plot.bottom - 1 - static_cast<int>(share * (plot.bottom - 1 - plot.top));
}

LRESULT CHistogramWnd::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: return OnMsg_WM_PAINT();
    case WM_SIZE: return OnMsg_WM_SIZE();
    // Claims that the background is erased. Paint fills the whole client area itself, and a
    // separate erase would flicker.
    case WM_ERASEBKGND: return 1;
    // The casts keep the sign. During a capture the mouse can be left of the window, and -5 would
    // otherwise arrive as 65531.
    case WM_LBUTTONDOWN: return OnMsg_WM_LBUTTONDOWN(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    case WM_MOUSEMOVE: return OnMsg_WM_MOUSEMOVE(static_cast<short>(LOWORD(lParam)));
    case WM_LBUTTONUP: return OnMsg_WM_LBUTTONUP(static_cast<short>(LOWORD(lParam)));
    case WM_CAPTURECHANGED: return OnMsg_WM_CAPTURECHANGED();
    default: return DefProc(msg, wParam, lParam);
    }
}

LRESULT CHistogramWnd::OnMsg_WM_LBUTTONDOWN(int x, int y)
{
    RECT plot = PlotRect();
    POINT pt = {x, y};
    // A press in the margins starts no selection.
    if (!PtInRect(&plot, pt))
        return 0;
    m_selecting = true;
    m_selFirst = m_selLast = PositionAt(x);
    SetCapture(Hwnd());
    // The last argument is 1 while the drag goes on and 0 for the final report from EndSelection.
    if (m_callback)
        m_callback(GetParent(Hwnd()), m_selFirst, m_selLast, 1);
    Changed();
    return 0;
}

LRESULT CHistogramWnd::OnMsg_WM_MOUSEMOVE(int x)
{
    if (!m_selecting)
        return 0;
    int position = PositionAt(x);
    // Moves within the same two-pixel step report nothing.
    if (position == m_selLast)
        return 0;
    m_selLast = position;
    if (m_callback)
        m_callback(GetParent(Hwnd()), m_selFirst, m_selLast, 1);
    Changed();
    return 0;
}

LRESULT CHistogramWnd::OnMsg_WM_LBUTTONUP(int x)
{
    if (!m_selecting)
        return 0;
    // The release may lie at a position that no mouse move has reported, so it is taken over
    // before the final report.
    m_selLast = PositionAt(x);
    EndSelection();
    return 0;
}

// A capture taken away ends the selection as a release would.
LRESULT CHistogramWnd::OnMsg_WM_CAPTURECHANGED()
{
    if (m_selecting)
        EndSelection();
    return 0;
}

void CHistogramWnd::EndSelection()
{
    // Must be cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once. With the flag
    // still set, that handler would enter here again and the end would be reported twice.
    m_selecting = false;
    // When the capture was taken away, it may already belong to another window and must not be
    // released here.
    if (GetCapture() == Hwnd())
        ReleaseCapture();
    // The histogram must survive this call, as Changed() still uses it afterwards.
    if (m_callback)
        m_callback(GetParent(Hwnd()), m_selFirst, m_selLast, 0);
    Changed();
}

LRESULT CHistogramWnd::OnMsg_WM_PAINT()
{
    // Cleared before drawing, so that a change made from here on asks for another paint.
    m_dirty = false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(Hwnd(), &ps);
    RECT client;
    GetClientRect(Hwnd(), &client);
    // drawn off screen first so that a redraw per second does not flicker
    HDC memory = CreateCompatibleDC(dc);
    // Made compatible with the window's DC. A fresh memory DC holds a monochrome bitmap, and
    // matching that would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    if (memory && bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        Paint(memory, client);
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
        // first.
        SelectObject(memory, old);
    } else {
        // Without memory for the off-screen copy the chart is drawn straight to the window.
        Paint(dc, client);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (memory)
        DeleteDC(memory);
    EndPaint(Hwnd(), &ps);
    return 0;
}

void CHistogramWnd::Paint(HDC dc, const RECT& client)
{
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    RECT plot = PlotRect();
    FillRect(dc, &plot, GetSysColorBrush(COLOR_WINDOW));
    // During a drag even a single position is marked. After the release the band stays only if it
    // spans at least two, so a plain click leaves no mark.
    if (m_selecting || m_selFirst != m_selLast) {
        int a = m_selFirst < m_selLast ? m_selFirst : m_selLast;
        int b = m_selFirst < m_selLast ? m_selLast : m_selFirst;
        // The last position is included: 10 to 12 covers pixels 20 up to 26 from the plot's left
        // edge, three samples wide. The band is filled before axes and series so that they lie on
        // top.
        RECT band = {plot.left + a * kPixelsPerSample, plot.top, plot.left + (b + 1) * kPixelsPerSample, plot.bottom};
        HBRUSH brush = CreateSolidBrush(RGB(220, 230, 250));
        FillRect(dc, &band, brush);
        DeleteObject(brush);
    }
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    PaintAxes(dc, plot);
    for (int s = m_shift < 0 ? 0 : m_shift; s < kSeriesCount; ++s)
        PaintSeries(dc, plot, s);
    SelectObject(dc, oldFont);
}

void CHistogramWnd::PaintAxes(HDC dc, const RECT& plot)
{
    HPEN grid = CreatePen(PS_DOT, 1, RGB(180, 180, 180));
    HGDIOBJ oldPen = SelectObject(dc, grid);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    const int lines = 4;
    // Four steps give five lines, from m_max at the top to m_min at the bottom. A range of 0 to 10
    // is labelled 10.0, 7.5, 5.0, 2.5 and 0.0 with fractions, and in rounded whole numbers
    // without.
    for (int i = 0; i <= lines; ++i) {
        int y = plot.top + (plot.bottom - 1 - plot.top) * i / lines;
        MoveToEx(dc, plot.left, y, nullptr);
        LineTo(dc, plot.right, y);
        char label[64];
        snprintf(label, sizeof label, "%.*f", m_fractional ? 1 : 0, m_max - (m_max - m_min) * i / lines);
        RECT box = {0, y - 8, plot.left - 4, y + 8};
        DrawTextA(dc, label, -1, &box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
    SelectObject(dc, oldPen);
    DeleteObject(grid);
    FrameRect(dc, &plot, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));

    RECT top = {plot.left, 2, plot.right, plot.top - 2};
    DrawTextA(dc, m_yText.c_str(), -1, &top, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    RECT times = {plot.left, plot.bottom + 2, plot.right, plot.bottom + 16};
    DrawTextA(dc, m_oldest.c_str(), -1, &times, DT_LEFT | DT_SINGLELINE);
    DrawTextA(dc, m_newest.c_str(), -1, &times, DT_RIGHT | DT_SINGLELINE);
    RECT unit = {plot.left, plot.bottom + 16, plot.right, plot.bottom + 32};
    DrawTextA(dc, m_xText.c_str(), -1, &unit, DT_CENTER | DT_SINGLELINE);
}

void CHistogramWnd::PaintSeries(HDC dc, const RECT& plot, int series)
{
    const std::deque<double>& values = m_values[series];
    if (values.empty())
        return;
    HPEN pen = CreatePen(PS_SOLID, 1, series == 0 ? SKYRA_HISTOGRAM_COLOUR_0 : SKYRA_HISTOGRAM_COLOUR_1);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // Right-aligns a series that is not yet full. With 10 values and room for 150 the first
    // position is 140, so the line starts 280 pixels into the plot and the newest value lies at
    // 298.
    const int first = GetXRange() - static_cast<int>(values.size());
    int x = plot.left + first * kPixelsPerSample;
    std::vector<POINT> points;
    points.reserve(values.size());
    for (double v : values) {
        points.push_back({x, ValueY(plot, v)});
        x += kPixelsPerSample;
    }
    Polyline(dc, points.data(), static_cast<int>(points.size()));
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

// Does no checking: the handle must come from HistogramCreate and not have been destroyed yet.
CHistogramWnd* Of(void* handle)
{
    return static_cast<CHistogramWnd*>(handle);
}

// Gives the log's %s an empty text for null.
const char* Text(const char* text)
{
    return text ? text : "";
}

}  // namespace

// Windows refuses to unregister a class that still has windows, so all histograms should be
// destroyed before. Clearing the flag lets a later Create register the class again.
void HistogramClassUnregister(HINSTANCE module)
{
    UnregisterClassA(kClassName, module);
    g_registered = false;
}

extern "C" {

void* HistogramCreate(const RECT* rc, HWND parent)
{
    if (!rc || !parent || !IsWindow(parent))
        return nullptr;
    // Running out of memory gives a null handle instead of an exception crossing the C interface.
    // The caller owns the result and gives it back through HistogramDestroy.
    auto* histogram = new (std::nothrow) CHistogramWnd;
    if (histogram && !histogram->Create(*rc, parent)) {
        delete histogram;
        histogram = nullptr;
    }
    if (histogram)
        histogram->Log("HistogramCreate %p %ld %ld %ld %ld", static_cast<void*>(histogram), rc->left, rc->top,
                       rc->right, rc->bottom);
    return histogram;
}

void HistogramDestroy(void* handle)
{
    if (!handle)
        return;
    // Logged before the delete, which closes the log file.
    Of(handle)->Log("HistogramDestroy %p", handle);
    delete Of(handle);
}

double HistogramInit(void* handle, const char* xText, const char* yText)
{
    if (!handle)
        return 0.0;
    Of(handle)->Log("HistogramInit %p \"%s\" \"%s\"", handle, Text(xText), Text(yText));
    Of(handle)->Init(xText, yText);
    return 0.0;
}

void HistogramSetYRange(void* handle, double minimum, double maximum, int fractional)
{
    if (!handle)
        return;
    Of(handle)->Log("HistogramSetYRange %p %.15g %.15g %d", handle, minimum, maximum, fractional);
    Of(handle)->SetYRange(minimum, maximum, fractional != 0);
}

double HistogramAppend(void* handle, double value, int series)
{
    if (!handle)
        return 0.0;
    Of(handle)->Log("HistogramAppend %p %.15g %d", handle, value, series);
    return Of(handle)->Append(value, series);
}

void HistogramSetPreviousPoint(void* handle, double value, int series)
{
    if (!handle)
        return;
    Of(handle)->Log("HistogramSetPreviousPoint %p %.15g %d", handle, value, series);
    Of(handle)->SetPreviousPoint(value, series);
}

void HistogramReset(void* handle)
{
    if (!handle)
        return;
    Of(handle)->Log("HistogramReset %p", handle);
    Of(handle)->Reset();
}

int HistogramGetXRange(void* handle)
{
    if (!handle)
        return 0;
    // Asked before logging so that the log line can include the answer.
    int range = Of(handle)->GetXRange();
    Of(handle)->Log("HistogramGetXRange %p %d", handle, range);
    return range;
}

void HistogramSetXMinMaxString(void* handle, const char* oldest, const char* newest)
{
    if (!handle)
        return;
    Of(handle)->Log("HistogramSetXMinMaxString %p \"%s\" \"%s\"", handle, Text(oldest), Text(newest));
    Of(handle)->SetXMinMaxString(oldest, newest);
}

void HistogramSetShiftIndex(void* handle, int shift)
{
    if (!handle)
        return;
    Of(handle)->Log("HistogramSetShiftIndex %p %d", handle, shift);
    Of(handle)->SetShiftIndex(shift);
}

// A null callback switches the reports off, while selecting with the mouse goes on working.
void HistogramSetCbSelection(void* handle, HistogramSelectionCallback callback)
{
    if (!handle)
        return;
    Of(handle)->Log("HistogramSetCbSelection %p %s", handle, callback ? "set" : "none");
    Of(handle)->SetCbSelection(callback);
}

}  // extern "C"
