// Content-filter log view: rows, cells and order of the log walk, and its window, which
// shows the newest entries first after each load.
#include "views/ZmUTMCFLog.h"

#include <commctrl.h>

#include <cstdlib>
#include <cstring>

#include "app/common/ZmProcess.h"
#include "source/zmvalue.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "util/utrace.h"
#include "views/ZmUTMCFLog_res.h"

// Binds the content-filter log to the shared table window through kCFLogKind. The values of a walk
// arrive as text, CFLogSetColumn stores them in a CFLogRow, and CFLogCellText and CFLogListSortFnc
// give the list its cells and order from that row. The two sides count columns differently: walk
// columns run from 2 to 6 and list columns from 0 to 4, so list column n shows walk column n + 2.
// The window class adds only the sort by time after a completed load.
UTIL_TRACE_MODULE("ZmUTMCFLog", "Skyra")

namespace {

// The first load sorts by the time, newest first.
constexpr int kDefaultColumn = 0;

// A number added here needs a case in CFLogSetColumn as well, which answers false for columns it
// doesn't know.
const uint32_t kWalk[] = {2, 3, 4, 5, 6};
const TableColumn kColumns[] = {
    {IDS_CFLOG_COL_TIME, 80, LVCFMT_LEFT},      {IDS_CFLOG_COL_CAUSE, 50, LVCFMT_LEFT},
    {IDS_CFLOG_COL_USER, 80, LVCFMT_LEFT},      {IDS_CFLOG_COL_CATEGORY, 120, LVCFMT_LEFT},
    {IDS_CFLOG_COL_URL, 180, LVCFMT_LEFT},
};

const TableResetKind kReset = {1, IDM_CFLOG_RESET, IDS_CFLOG_RESET_QUESTION, IDS_CFLOG_RESET_FAILED, nullptr};

void CauseText(int32_t cause, char* text, size_t size)
{
    // Emptied first, so the buffer holds a terminated text even if the load writes nothing; size
    // must be at least 1.
    text[0] = 0;
    xUtilLoadString(g_skyra.instance, CFLogCauseTextId(cause), text, static_cast<int>(size));
}

class CCreateWndCFLog : public CTableWnd {
public:
    using CTableWnd::CTableWnd;
    static CTableWnd* Make(const TableKind& kind, const WndCreateInfo& create, const char* filePath)
    {
        return new CCreateWndCFLog(kind, create, filePath);
    }

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        LRESULT result = CTableWnd::OnMessage(msg, wParam, lParam);
        // Checked after the base class has handled the message, so the sort works on the finished
        // list. A cancelled load or one with a nonzero result keeps its order, while a completed
        // one returns to the time column even if another was chosen before.
        if (msg == WM_TABLE_DONE && wParam == 0 && !Record().cancel)
            Resort(kDefaultColumn);
        return result;
    }
};

}  // namespace

// The values are positional and must keep the order of TableKind's members. The closing predicate
// picks walk columns 4 to 6, the texts user, category and URL, and leaves out the numbers in 2 and
// 3.
const TableKind kCFLogKind = {
    PLUGIN_KIND_CFLOG, "CFLog", "ZmUTMCFLog", "SkyraCFLogPlugin", "UTMCFLog", nullptr, "CFLogWindow", 9, IDI_CFLOG,
    IDR_CFLOG_MENU, IDC_CFLOG_LIST, IDS_CFLOG_TITLE, 0, kWalk, static_cast<int>(sizeof kWalk / sizeof kWalk[0]),
    kColumns, static_cast<int>(sizeof kColumns / sizeof kColumns[0]), sizeof(CFLogRow), CFLogSetColumn,
    CFLogCellText, CFLogListSortFnc, TABLE_SORT_TWO_STATE, TABLE_MISSING_IDLE, IDM_CFLOG_REFRESH, true,
    IDM_CFLOG_CLOSE, true, nullptr, &kReset, CCreateWndCFLog::Make, 0, 0, nullptr, false,
    [](uint32_t column) { return column >= 4 && column <= 6; },
};

// The ids of the nine cause texts must be consecutive: cause 1 gives IDS_CFLOG_CAUSE_FIRST, cause
// 9 that id plus 8, and 0, 10 or a negative cause the unknown text.
unsigned CFLogCauseTextId(int32_t cause)
{
    return cause >= 1 && cause <= 9 ? IDS_CFLOG_CAUSE_FIRST + static_cast<unsigned>(cause - 1)
                                    : IDS_CFLOG_CAUSE_UNKNOWN;
}

bool CFLogSetColumn(void* record, uint32_t column, const char* text)
{
    CFLogRow* row = static_cast<CFLogRow*>(record);
    switch (column) {
    // Text without leading digits gives 0 here and for the cause.
    case 2: row->time = static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); break;
    case 3: row->cause = static_cast<int32_t>(std::strtol(text, nullptr, 10)); break;
    case 4: xUtilStrCpySafe(row->user, sizeof row->user, text); break;
    case 5: xUtilStrCpySafe(row->category, sizeof row->category, text); break;
    case 6: xUtilStrCpySafe(row->url, sizeof row->url, text); break;
    default: return false;
    }
    return true;
}

void CFLogCellText(const void* record, int column, char* text, size_t size)
{
    const CFLogRow* row = static_cast<const CFLogRow*>(record);
    text[0] = 0;
    switch (column) {
    case 0: xDlgGetDateTimeFormat(row->time, text, size, true, true, false); break;
    case 1: CauseText(row->cause, text, size); break;
    case 2: xUtilStrCpySafe(text, size, row->user); break;
    case 3: xUtilStrCpySafe(text, size, row->category); break;
    case 4: xUtilStrCpySafe(text, size, row->url); break;
    default: break;
    }
}

int CFLogListSortFnc(const void* first, const void* second, int column)
{
    const CFLogRow* a = static_cast<const CFLogRow*>(first);
    const CFLogRow* b = static_cast<const CFLogRow*>(second);
    switch (column) {
    case 0: return xTableOrder(a->time, b->time);
    // Causes are ordered by the text shown, not by their number, so the order follows the string
    // table's language and causes without a text of their own compare equal.
    case 1: {
        char left[128], right[128];
        CauseText(a->cause, left, sizeof left);
        CauseText(b->cause, right, sizeof right);
        return xTableTextOrderFirst(left, right);
    }
    case 2: return xTableTextOrderFirst(a->user, b->user);
    case 3: return xTableTextOrderFirst(a->category, b->category);
    case 4: return xTableTextOrderFirst(a->url, b->url);
    default: return 0;
    }
}

HWND xCFLogDevViewShow(const PluginOpenArgs& args)
{
    return CTableWnd::Show(kCFLogKind, args);
}

void xCFLogDevViewClose(HWND mainWindow, ObjDevice* device)
{
    CTableWnd::DevViewClose(kCFLogKind, mainWindow, device);
}

void CFLogInstall()
{
    xTableKindInstall<kCFLogKind>();
}
