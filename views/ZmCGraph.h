// The graph window: one or two values of a device sampled once per refresh cycle, drawn by
// the companion DLL's histogram, scrolled back through one day, with statistics of all
// samples and of a selected stretch, and a switch between bits and bytes per second.
#pragma once
#include <windows.h>

#include <cstdint>
#include <deque>
#include <string>

#include "companion/skyra.h"
#include "util/CWndBase.h"
#include "util/WndControls.h"
#include "util/umapping.h"
#include "util/uthread.h"
#include "views/zmplugin.h"
#include "views/zmwndlist.h"

struct ObjDevice;

// The open function of the dispatcher's row "Graph": the window, or null (traced).
HWND xGraphDevViewShow(HWND mainWindow, ObjDevice* device, const char* title, const char* parameters,
                       PluginExpandCallback expand, void* context, BYTE show);
// "Graph" / "InsertValue": the reading that the matching window samples at its next tick;
// creates no plug-in data.
void xGraphDevInsertValue(HWND mainWindow, ObjDevice* device, const char* parameters, PluginExpandCallback expand,
                          void* context, void** data, void (**release)(void*));
// device WNDLIST_ANY_DEVICE closes every graph of the main window; true when all closed.
BOOL GraphWindowsClose(HWND mainWindow, ObjDevice* device);
int GraphWindowsHide(HWND mainWindow);
int GraphWindowsShow(HWND mainWindow);
// Fills the graph kind's entries of the dispatcher.
void xGraphInstall();

// The Y unit: its base text, the alternative of "Bit/s" and "Byte/s", the prefix of the
// range and the value texts.
class CGraphYUnit {
public:
    CGraphYUnit(HINSTANCE module, const char* yUnit);

    bool HasAlternative() const { return !m_alternative.empty(); }
    const std::string& BaseText() const { return m_base; }
    const std::string& AlternativeText() const { return m_alternative; }
    int Mode() const { return m_mode; }
    // 0 base, 1 alternative (only with an alternative).
    void SetMode(int mode);
    // Chooses the prefix for the number x of the base unit and the unit text with it.
    void ChoosePrefix(double x);
    // Current factor over the prefix divisor: what a value of the base unit is multiplied by.
    double Factor();
    const char* Text() const { return m_text.c_str(); }
    // A value of the base unit in the current unit, for the statistics.
    std::string ValueText(double value);

private:
    std::string m_base;
    std::string m_alternative;
    int m_mode = 0;
    double m_alternativeFactor = 1.0;
    double m_factor = 1.0;
    double m_divisor = 0.0;  // 0 until a prefix was chosen
    std::string m_text;
    CNumberFormat m_format{1};
};

// The statistics list: the dialog's list view with its rows labelled.
class CListviewGraphStatistic : public CListview {
public:
    CListviewGraphStatistic(HWND dialog, HINSTANCE module, int id, const char* value1Text, const char* value2Text);

    bool CanDrop(HWND, HTREEITEM, HTREEITEM) override { return false; }
    void MoveSelectedItems(HWND, HTREEITEM) override {}
    // The three columns and the 13 labelled rows.
    void InsertColumns() override;

private:
    std::string m_value1Text;
    std::string m_value2Text;
};

struct GraphSample {
    int64_t value1;
    int64_t value2;
};

// Running figures of samples: per value the count, the current value, minimum, maximum and
// sum; the runtime in milliseconds.
struct GraphStatistics {
    struct Figures {
        int64_t count;
        int64_t current;
        int64_t minimum;
        int64_t maximum;
        int64_t sum;
    };
    Figures values[2];
    uint64_t runtime;

    void Reset();
    void Add(const GraphSample& sample, bool twoValues);
};

class CCreateWndGraph : public CDlgBase {
public:
    struct Setup {
        std::string valueType, tableIndex, value1Text, value2Text, xUnit, yUnit;
        UINT refresh;
    };
    CCreateWndGraph(const WndCreateInfo& create, const Setup& setup);
    ~CCreateWndGraph() override;

    // Whether the window shows this pair (compared without case).
    bool Shows(const char* valueType, const char* tableIndex) const;
    // The reading that the next tick samples, replacing one not taken yet.
    void SetPending(int64_t value1, int64_t value2);
    UINT RefreshCycle() const { return m_refresh; }
    size_t MaxSamples() const { return m_maxSamples; }

    static void gTimerRefresh(HWND window, UINT message, UINT_PTR id, DWORD time, void* userData);
    static void gSelection(HWND dialog, int first, int last, int flag);

protected:
    INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnNcDestroy() override { delete this; }

private:
    INT_PTR OnMsg_WM_INITDIALOG();
    INT_PTR OnMsg_WM_COMMAND(WORD id, WORD code);
    INT_PTR OnMsg_WM_HSCROLL(WPARAM request, HWND scrollBar);
    INT_PTR OnMsg_WM_CTLCOLORSTATIC(HDC dc, HWND control);
    INT_PTR OnMsg_WM_CLOSE();
    INT_PTR OnMsg_WM_DESTROY();

    void LoadHistogram();
    void Tick();
    void Select(int first, int last, int flag);
    // Appends one sample as a tick does, dropping the oldest one of a full list.
    void AppendSample(const GraphSample& sample);
    // Steps 3 and 4 of a tick: range, redraw and scroll bar after new samples.
    void RefreshAfterAppend();
    void WidenYRange(int64_t value);
    void UpdateYAxis(bool force);
    void UpdateTimeTexts();
    void Redraw();
    void RedrawAll();
    void SwitchValue(int id);
    void SwitchUnit(int mode);
    void ShowStatistics(int column, const GraphStatistics& statistics);
    void ClearColumn(int column);
    void SetCell(int row, int column, const std::string& text);
    void UpdateScrollBar();
    bool Follows() const { return m_viewPos == static_cast<int>(m_samples.size()); }

    WndInfo m_info;  // at the dialog's GWLP_USERDATA, for the window list
    HMODULE m_dll = nullptr;
    SkyraHistogramApi m_api = {};
    void* m_histogram = nullptr;
    std::string m_valueType, m_tableIndex, m_value1Text, m_value2Text, m_xUnit;
    CGraphYUnit m_yUnit;
    bool m_percent;
    bool m_twoValues;
    UINT m_refresh;
    CUtilTimer* m_timer = nullptr;
    size_t m_maxSamples;
    bool m_pending = false;
    GraphSample m_pendingSample = {};
    std::deque<GraphSample> m_samples;
    int m_viewPos = 0;
    int m_visible = 0;
    double m_yMin = 0.0, m_yMax = 10.0;
    bool m_yChanged = false;
    bool m_shown1 = true, m_shown2;
    bool m_selecting = false;
    bool m_selected = false;  // the second block holds a selected stretch
    std::deque<GraphSample> m_memorized;
    DWORD m_lastSampleTime;
    GraphStatistics m_total = {};
    GraphStatistics m_period = {};
    CScrollbar* m_scroll = nullptr;
    CText* m_label1 = nullptr;
    CText* m_label2 = nullptr;
    CListviewGraphStatistic* m_list = nullptr;
    std::string m_cells[13][3];
    SCROLLINFO m_scrollShown = {};
    HBRUSH m_legend[2] = {};
};
