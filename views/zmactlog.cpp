// Activity log window kind, its insert command and file loader, and the page "Logging".
#include "views/zmactlog.h"

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/common/ZmActivityLog.h"
#include "app/common/ZmCore_res.h"
#include "app/common/ZmDevParams.h"
#include "app/common/ZmProcess.h"
#include "source/zmobjdev.h"
#include "util/CFileReplace.h"
#include "util/CWinHelp.h"
#include "util/CWndBase.h"
#include "util/umisc.h"
#include "util/uresource.h"
#include "util/uthread.h"
#include "util/utrace.h"
#include "util/uwindow.h"
#include "views/zmactlog_res.h"
#include "views/zmplugin.h"
#include "views/zmresultfile.h"
#include "views/zmwndlist.h"

// Shows a device's activity messages, or the rows of a saved log file, in a list window and edits
// the settings behind it. xActivityLogDevInsertString parses a parameter block, writes lines to
// the log file and posts heap rows to the device's open window, whose message handler takes them
// over. A window on a file is filled by gLoader on a worker thread, which sends arrays of rows and
// shares the cancel and loading flags with the window. The rows live in m_rows, and a virtual list
// view asks for the cells it draws. Options sheets end through a posted request, so a sheet is
// destroyed after its own notification has returned.
UTIL_TRACE_MODULE("zmactlog.cpp", "Zm.ActivityLog");

namespace {

const char kClass[] = "SkyraActivityLogPlugin";
// Set in the device's open-windows entry by WM_CREATE and taken out again by ClearOpenBit.
const int kOpenWindowsBit = 1;
// Position in the image strip that marks the rows warning of lost messages.
const int kImageWarning = 9;
const unsigned kImageStrip = 21700;
const int kImageCount = 142;
const UINT WM_APP_AL_LOAD_ROWS = WM_APP + 101;  // rows of the file loader: count, array
// The limit lets InsertPostedRows end, and the list repaint, while a sender keeps posting.
const size_t kLoaderBatch = 1000;              // posted rows taken in one go
const size_t kFileBatch = 10000;               // rows of the file loader per message
// RequestClose posts it with a heap ActivityLogCloseRequest in lParam; the receiver frees that
// request.
const UINT WM_APP_AL_SHEET_CLOSE = WM_APP + 100;
const int kLoaderLine = 2048;                  // longer than any line the window writes
// TakeOptions gives this size to a window that shows a file; in a longer file the first rows make
// way for later ones.
const int kFileBufferSize = 100000;

// Class boxes of the pages in order, with their bits.
const unsigned kClassBits[] = {0x40, 0x01, 0x10, 0x20, 0x04, 0x02, 0x08, 0x80, 0x100};
const UINT kHelpContext = 15;
// Two characters packed low byte first: 'l' is 0x6C and the blank 0x20, which gives 0x206C.
const DWORD kLoggingTopic = 'l' | (' ' << 8);

// A page of the logging options: the help object sees its owner messages, and F1 or the
// context menu shows the logging topic. True when the message is answered.
bool PageHelpMessage(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Other messages are passed to the help object too, but false lets the page go on and handle
    // them itself.
    if (msg != WM_HELP && msg != WM_CONTEXTMENU) {
        xSkyraHelpOwnerMessage(page, msg, wParam, lParam);
        return false;
    }
    xSkyraHelp().Show(page, kHelpContext, kLoggingTopic);
    return true;
}

HINSTANCE Module()
{
    return GetModuleHandleA(nullptr);
}

// Returns a copy of the local buffer. Callers that take c_str() of the temporary use it within the
// same expression, while it still lives.
std::string LoadText(unsigned id)
{
    char text[512];
    xUtilLoadString(Module(), id, text, sizeof text);
    return text;
}

// Key of the device's settings and log entries. The host text may stand in the local buffer, so it
// is copied; without a device or a host the key is empty.
std::string DeviceKey(const ObjDevice* device)
{
    char buffer[UTIL_IPADDRESS_TEXT_SIZE];
    const char* key = device ? xObjGetDeviceHost(device, buffer) : nullptr;
    return key ? key : "";
}

// One row: a single heap block (freed with std::free) holding its texts.
struct ActivityLogRow {
    int32_t image;
    // Stays 0 until AppendRow accepts the row and gives it the next number.
    uint32_t index;
    // The four texts point into the row's own block behind the struct, so they are not freed
    // singly, and a bytewise copy of the row would still point into the old block.
    const char* date;
    const char* time;
    const char* source;
    const char* message;
};

// Measures the texts first, so that one allocation holds the struct and its strings. Texts "ab",
// "c", "" and "d" need 3 + 2 + 1 + 2 = 8 bytes behind the struct. A null text becomes an empty
// one; the result is null when memory runs out, which AppendRow accepts.
ActivityLogRow* RowNew(int image, const char* date, const char* time, const char* source, const char* message)
{
    const char* texts[] = {date ? date : "", time ? time : "", source ? source : "", message ? message : ""};
    size_t size = sizeof(ActivityLogRow);
    for (const char* t : texts)
        size += std::strlen(t) + 1;
    ActivityLogRow* row = static_cast<ActivityLogRow*>(std::malloc(size));
    if (!row)
        return nullptr;
    row->image = image;
    row->index = 0;
    char* at = reinterpret_cast<char*>(row + 1);
    // Same order as texts above; the copy loop pairs the two arrays by position.
    const char** fields[] = {&row->date, &row->time, &row->source, &row->message};
    for (int i = 0; i < 4; ++i) {
        size_t length = std::strlen(texts[i]) + 1;
        std::memcpy(at, texts[i], length);
        *fields[i] = at;
        at += length;
    }
    return row;
}

// A row as a line of a log file (no line end); device texts cannot add fields or lines.
std::string LogLine(int image, const char* date, const char* time, const char* source, const char* message)
{
    // The order image, date, time, source, message is the one RowFromLine reads back, so both must
    // change together.
    std::string line = std::to_string(image);
    for (const char* text : {date, time, source, message})
        line += '\t' + xViewFileFieldText(text, '\t');
    return line;
}

// Local date and time in the user's formats.
void NowTexts(char* date, char* time, int size)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    // A failed call leaves an empty text, so callers can use the buffers without a check.
    if (!GetDateFormatA(LOCALE_USER_DEFAULT, 0, &now, nullptr, date, size))
        date[0] = 0;
    if (!GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &now, nullptr, time, size))
        time[0] = 0;
}

// Message sources of a device with their last sequence numbers.
struct ActivityLogSources {
    struct Source {
        std::string name;
        // Number of the source's latest message, against which SequenceWarning measures a gap.
        unsigned long last;
    };
    std::vector<Source> sources;
};

// Handed to the caller together with the list, since the caller holds the list as a plain void
// pointer and could not delete it by type.
void gSourcesFree(void* data)
{
    delete static_cast<ActivityLogSources*>(data);
}

// Sort column, direction and the last column sorted.
struct SortState {
    // -1 before the first click on a heading, so that the first click counts as a new column.
    int column;
    // 0 sorts upwards, 1 downwards.
    int direction;
    int last;
};

class CActivityLogWnd;
CActivityLogWnd* WindowObject(HWND window);

}  // namespace

// Turns the name of a message source into its class bit by its first letter, regardless of case; V
// and W need the second letter too. "Wlan" gives 0x10 and "wa" gives 0x01. A result of 0 means no
// known class, and xActivityLogDevInsertString then drops the message.
unsigned xActivityLogMaskBit(const char* value)
{
    char first = value ? static_cast<char>(std::toupper(static_cast<unsigned char>(value[0]))) : 0;
    // Read only when there is a first letter, so an empty string is not read past its terminator.
    char second = first ? static_cast<char>(std::toupper(static_cast<unsigned char>(value[1]))) : 0;
    switch (first) {
    case 'A': return 0x02;
    case 'C': return 0x40;
    case 'F': return 0x08;
    case 'L': return 0x04;
    case 'V': return second == 'C' ? 0x100 : second == 'P' ? 0x20 : second == 'R' ? 0x80 : 0;
    case 'W': return second == 'A' ? 0x01 : second == 'L' ? 0x10 : 0;
    }
    XTRACE("xActivityLogDevInsertString", "Unknown logging mask!");
    return 0;
}

// ---- settings ----------------------------------------------------------------------------

void ActivityLogSettingsRead(const char* deviceKey, ActivityLogOptions* options)
{
    // The default 511 is 0x1FF, the sum of the nine bits in kClassBits: a device without stored
    // settings records every class.
    options->mask = static_cast<unsigned>(xPluginIniReadInt(ACTIVITYLOG_SECTION, deviceKey, "LogMask", 511));
    options->bufferSize = xPluginIniReadInt(ACTIVITYLOG_SECTION, deviceKey, "BufferSize", 1000);
    options->stop = xPluginIniReadInt(ACTIVITYLOG_SECTION, deviceKey, "StopNotice", 0) != 0;
    options->saveBeforeClose = xPluginIniReadInt(ACTIVITYLOG_SECTION, deviceKey, "SaveBeforeClose", 1) != 0;
}

// SaveBeforeClose is not written here, because the page "Advanced" stores it through its settings
// tree.
void ActivityLogSettingsWrite(const char* deviceKey, unsigned mask, int bufferSize, bool stop)
{
    // Room for any 32-bit number: the longest, -2147483648, takes 11 characters and the
    // terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(mask));
    xPluginIniWrite(ACTIVITYLOG_SECTION, deviceKey, "LogMask", text);
    std::snprintf(text, sizeof text, "%d", bufferSize);
    xPluginIniWrite(ACTIVITYLOG_SECTION, deviceKey, "BufferSize", text);
    xPluginIniWrite(ACTIVITYLOG_SECTION, deviceKey, "StopNotice", stop ? "1" : "0");
}

void ActivityLogSettingsDelete(const char* deviceKey)
{
    // These are the four names ActivityLogSettingsRead asks for; a setting added there belongs in
    // this list too, or it outlives the device.
    for (const char* name : {"LogMask", "BufferSize", "StopNotice", "SaveBeforeClose"})
        xPluginIniWrite(ACTIVITYLOG_SECTION, deviceKey, name, nullptr);
}

// ---- the window --------------------------------------------------------------------------

namespace {

struct ActivityLogSheetInfo;
void SheetClose(ActivityLogSheetInfo* sheet);
// The main window's sheet ends: OK writes the page's logging settings; the current page
// sends the close request.
void SheetEnds(ActivityLogSheetInfo* sheet, bool ok, bool current);

}  // namespace

// Record of one window: the view record and what the activity log keeps.
struct ActivityLogWndInfo {
    WndInfo info = {};
    std::string fileName;      // a window that shows a file
    // Index of the latest row taken. It is not set back when rows are dropped or the buffer is
    // cleared, so an index is not used twice in one window.
    uint32_t counter = 0;
    // Largest number of rows kept; AppendRow enforces it for new rows and TakeOptions after a
    // change.
    int bufferSize = 1000;
    // What a full buffer does: true refuses new rows, false drops the first row for each new one.
    bool stop = false;
    // Set when device messages are posted and cleared by a save of all rows. Together with
    // saveBeforeClose it makes WM_CLOSE ask.
    bool changed = false;
    HMENU context = nullptr;
    // Raised by WM_CLOSE; gLoader looks at it before it reads the next line.
    volatile BYTE cancel = 0;
    volatile LONG loading = 0;  // the file loader runs
    bool saveBeforeClose = true;
    // Between suspend and resume, device messages still go to the log file but not to the window.
    bool suspended = false;
    // Class bits the window shows; a message whose bit is missing here is left out of the list.
    unsigned mask = ACTIVITYLOG_MASK_ALL;
    // Options of a temporary window. The page "Record" edits them in place of the stored settings,
    // and they go with the window.
    ActivityLogOptions temporary{ACTIVITYLOG_MASK_ALL, 100000, false, true};
    ActivityLogSheetInfo* sheet = nullptr;  // the open options sheet
};

namespace {

// The pointers lead into the window's record, so the window must stay until gLoader has set
// loading to 0; WM_CLOSE sees to that.
struct LoaderArgs {
    HWND window;
    const char* fileName;
    volatile BYTE* cancel;
    volatile LONG* loading;
};

void gLoader(void* argument);

// The window owns its rows, and the list view knows no more than their count and item states. Code
// that changes m_rows must therefore tell the list through ShowCount or a delete message, or the
// list asks for rows that are gone.
class CActivityLogWnd : public CWndBase, public CViewInfoOwner, public CViewModal {
public:
    // A file name marks a window on a file; a device window passes null and leaves the name empty.
    explicit CActivityLogWnd(const WndCreateInfo& create, const char* fileName) : m_create(create)
    {
        if (fileName)
            m_record.fileName = fileName;
    }
    WndInfo* GetViewInfo() override { return &m_record.info; }
    ActivityLogWndInfo& Record() { return m_record; }
    // Null when the list view could not be created, which is why the row methods test it.
    HWND List() const { return m_list; }

    // Appends a row (taking it) as the window's rules allow; follow scrolls to it when the
    // view showed the end before.
    void InsertRow(ActivityLogRow* row, bool follow);
    // A posted row with the rows posted right behind it, inserted with one redraw.
    void InsertPostedRows(ActivityLogRow* first);
    // Rows of the file loader, inserted with one redraw.
    void InsertRows(ActivityLogRow* const* rows, size_t count, bool follow);

private:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case WM_CREATE: return OnMsg_WM_CREATE();
        case WM_DESTROY: return OnMsg_WM_DESTROY();
        case WM_SIZE: return OnMsg_WM_SIZE();
        case WM_SETFOCUS: return OnMsg_WM_SETFOCUS();
        // The list view covers the whole client area; erasing beneath it would cause flicker.
        case WM_ERASEBKGND: return 1;
        case WM_CLOSE: return OnMsg_WM_CLOSE(wParam);
        case WM_NOTIFY: return OnMsg_WM_NOTIFY(reinterpret_cast<NMHDR*>(lParam));
        case WM_CONTEXTMENU: return OnMsg_WM_CONTEXTMENU(lParam);
        case WM_INITMENU: return OnMsg_WM_INITMENU(reinterpret_cast<HMENU>(wParam));
        case WM_COMMAND: return OnMsg_WM_COMMAND(LOWORD(wParam), lParam);
        case WM_SYSCOMMAND: return OnMsg_WM_SYSCOMMAND(msg, wParam, lParam);
        case WM_POWERBROADCAST: return OnMsg_WM_POWERBROADCAST(wParam);
        case WM_APP_AL_LOAD_ROWS: return OnMsg_WM_APP_AL_LOAD_ROWS(wParam, reinterpret_cast<ActivityLogRow**>(lParam));
        case WM_APP_STOREVIEW: return OnMsg_WM_APP_STOREVIEW(wParam);
        case WM_APP_AL_SHEET_CLOSE: return OnMsg_WM_APP_AL_SHEET_CLOSE(lParam);
        }
        return DefProc(msg, wParam, lParam);
    }
    // No message follows this one, so the object, created with new, ends here and must not be
    // touched afterwards.
    void OnNcDestroy() override { delete this; }

    LRESULT OnMsg_WM_CREATE();
    LRESULT OnMsg_WM_DESTROY();
    LRESULT OnMsg_WM_SIZE();
    LRESULT OnMsg_WM_SETFOCUS();
    LRESULT OnMsg_WM_CLOSE(WPARAM how);
    LRESULT OnMsg_WM_NOTIFY(NMHDR* header);
    LRESULT OnMsg_WM_CONTEXTMENU(LPARAM at);
    LRESULT OnMsg_WM_INITMENU(HMENU menu);
    LRESULT OnMsg_WM_COMMAND(WORD id, LPARAM lParam);
    LRESULT OnMsg_WM_SYSCOMMAND(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_POWERBROADCAST(WPARAM event);
    LRESULT OnMsg_WM_APP_AL_LOAD_ROWS(size_t count, ActivityLogRow** rows);
    LRESULT OnMsg_WM_APP_STOREVIEW(WPARAM compact);
    LRESULT OnMsg_WM_APP_AL_SHEET_CLOSE(LPARAM request);

    void CreateList();
    void InsertText(unsigned id);
    void TakeOptions();
    // Takes a row into the rows as the buffer rules allow; the list view learns of it with
    // ShowCount.
    void AppendRow(ActivityLogRow* row);
    void ShowCount(bool follow);
    bool ShowsEnd() const;
    void DeleteFirstRow();
    void ClearRows();
    void FreePostedRows();
    void FillCell(LVITEMA& item) const;
    const char* SourceText(const ActivityLogRow& row) const;
    // The device's [OpenWindows] bit, kept when the main window closes (how 1).
    void ClearOpenBit(WPARAM how);
    // True when the rows reached the file the user chose; a failed write is reported.
    bool Save(bool selectedOnly);
    void Sort(int column);

    // Kept after creation because WM_DESTROY frees what it holds.
    WndCreateInfo m_create;
    ActivityLogWndInfo m_record;
    HWND m_list = nullptr;
    // The rows in the list's order, owned; the list view asks for their cells.
    std::deque<ActivityLogRow*> m_rows;
    SortState m_sort = {-1, 0, -1};
    std::string m_common, m_wlan;  // sources shown by name
    bool m_closing = false;        // a close waits for a modal loop, the device dropped
};

CActivityLogWnd* WindowObject(HWND window)
{
    return CWndBase::From<CActivityLogWnd>(window);
}

LRESULT CActivityLogWnd::OnMsg_WM_CREATE()
{
    // Comes first: TakeOptions and the choice between device and file below read the device from
    // this record.
    WndInfoFromCreate(&m_record.info, &m_create, Hwnd());
    m_record.context = xUtilLoadMenu(Module(), MAKEINTRESOURCEA(IDM_ACTIVITYLOG_CONTEXT));
    // The buffer size and stop rule must stand before the first row is inserted.
    TakeOptions();
    CreateList();
    if (m_record.info.device) {
        xPluginOpenWindowSet(m_record.info.mainWindow, DeviceKey(m_record.info.device).c_str(), kOpenWindowsBit);
        InsertText(IDS_AL_START);
    } else {
        LoaderArgs args = {Hwnd(), m_record.fileName.c_str(), &m_record.cancel, &m_record.loading};
        // Set before the thread starts. A quick loader could otherwise write its 0 first, the 1
        // would then stay, and WM_CLOSE would wait without end.
        InterlockedExchange(&m_record.loading, 1);
        // The thread runs on after its handle is closed, since its end is read from loading. If no
        // thread starts, loading goes back to 0 so that the window can be closed.
        if (HANDLE thread = xUtilStartThread(gLoader, &args, sizeof args))
            CloseHandle(thread);
        else
            InterlockedExchange(&m_record.loading, 0);
    }
    return 0;
}

void CActivityLogWnd::CreateList()
{
    // Loaded once, because SourceText needs them whenever a source cell of these kinds is drawn.
    m_common = LoadText(IDS_AL_SOURCE_COMMON);
    m_wlan = LoadText(IDS_AL_SOURCE_WLAN);
    // the rows stay in m_rows; the list view asks for the cells it shows
    m_list = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                             WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA, 0, 0, 0, 0,
                             Hwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_ACTIVITYLOG_LIST)), Module(),
                             nullptr);
    if (!m_list)
        return;
    SendMessageA(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP | LVS_EX_LABELTIP | LVS_EX_DOUBLEBUFFER);
    xUtilSetWindowTheme(m_list, L"ListView", L"Explorer", nullptr);
    // the list view frees it with itself
    if (HIMAGELIST images = xUtilLoadImageStrip(Module(), kImageStrip, kImageCount, 16))
        SendMessageA(m_list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
    // Average character width of the system font. At 8 pixels, the message column of 90 units
    // becomes 720 pixels wide.
    int unit = LOWORD(GetDialogBaseUnits());
    // The position in this table is the column number that FillCell and Compare use, so a new or
    // moved column must be changed in all three places.
    const struct {
        unsigned title;
        int width;
        int format;
    } columns[] = {{0, 3, LVCFMT_LEFT},
                   {IDS_AL_COL_INDEX, 6, LVCFMT_RIGHT},
                   {IDS_AL_COL_DATE, 9, LVCFMT_LEFT},
                   {IDS_AL_COL_TIME, 7, LVCFMT_LEFT},
                   {IDS_AL_COL_SOURCE, 9, LVCFMT_LEFT},
                   {IDS_AL_COL_MESSAGE, 90, LVCFMT_LEFT}};
    int index = 0;
    for (const auto& c : columns) {
        std::string title = c.title ? LoadText(c.title) : "";
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.fmt = c.format;
        column.cx = unit * c.width;
        // The structure wants a writable pointer, but inserting a column merely reads the text.
        column.pszText = const_cast<char*>(title.c_str());
        SendMessageA(m_list, LVM_INSERTCOLUMNA, index++, reinterpret_cast<LPARAM>(&column));
    }
}

LRESULT CActivityLogWnd::OnMsg_WM_DESTROY()
{
    // a sheet opened from the window never outlives it
    if (m_record.sheet)
        SheetClose(m_record.sheet);
    // Taken off the list before the queue is emptied: ActivityLogIsOpen no longer finds the
    // window, so no further rows are posted to it.
    xPluginWindowList(PLUGIN_KIND_ACTIVITYLOG).RemoveWindow(Hwnd());
    xPluginModelessUnregister(Hwnd());
    // The child list view still exists during the parent's WM_DESTROY, so it can be told that its
    // items are gone.
    ClearRows();
    // Windows discards the messages of a destroyed window, and the heap rows in their lParam would
    // be lost with them.
    FreePostedRows();
    if (m_record.context)
        DestroyMenu(m_record.context);
    WndInfoFree(&m_record.info);
    WndCreateInfoFree(&m_create);
    return 0;
}

LRESULT CActivityLogWnd::OnMsg_WM_SIZE()
{
    RECT area;
    GetClientRect(Hwnd(), &area);
    MoveWindow(m_list, 0, 0, area.right, area.bottom, TRUE);
    return 0;
}

LRESULT CActivityLogWnd::OnMsg_WM_SETFOCUS()
{
    OnMsg_WM_SIZE();
    SetFocus(m_list);
    return 0;
}

// Adds the window's own notice, under the product name and with image 0. It goes neither to the
// log file nor into the changed flag, so notices alone do not raise the question to save.
void CActivityLogWnd::InsertText(unsigned id)
{
    char date[33], time[33];
    NowTexts(date, time, sizeof date);
    InsertRow(RowNew(0, date, time, LoadText(IDS_PRODUCT_NAME_MAIN).c_str(), LoadText(id).c_str()), true);
}

// Removes the first row in the list's order, which after a sort need not be the oldest. During a
// batch the list may know fewer rows than m_rows holds; the ShowCount that follows brings the
// count into line.
void CActivityLogWnd::DeleteFirstRow()
{
    if (m_rows.empty())
        return;
    std::free(m_rows.front());
    m_rows.pop_front();
    // the list view moves the selection with the rows
    SendMessageA(m_list, LVM_DELETEITEM, 0, 0);
}

// Leaves the counter alone, so numbering goes on after the buffer was cleared. The list is tested
// because WM_DESTROY comes here even when it could not be created.
void CActivityLogWnd::ClearRows()
{
    for (ActivityLogRow* row : m_rows)
        std::free(row);
    m_rows.clear();
    if (m_list)
        SendMessageA(m_list, LVM_DELETEALLITEMS, 0, 0);
}

// Rows posted to the window that it will no longer take.
void CActivityLogWnd::FreePostedRows()
{
    MSG posted;
    // Takes out every WM_COMMAND posted to this window; those that carry a row have it freed, the
    // rest are dropped with the window.
    while (PeekMessageA(&posted, Hwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE))
        if (LOWORD(posted.wParam) == IDM_AL_INSERT_ROW)
            std::free(reinterpret_cast<void*>(posted.lParam));
}

// Owns the row from here on: each path either stores it or frees it. A null row, from a failed
// allocation, is harmless because free accepts null.
void CActivityLogWnd::AppendRow(ActivityLogRow* row)
{
    if (!row || !m_list)
        return std::free(row);
    // At the limit, the stop rule refuses the new row; otherwise the first row makes room.
    if (static_cast<int>(m_rows.size()) >= m_record.bufferSize) {
        if (m_record.stop)
            return std::free(row);
        DeleteFirstRow();
    }
    if (!row->message[0])
        return std::free(row);
    // Numbered after the tests above, so refused rows leave no gap in the indexes.
    row->index = ++m_record.counter;
    m_rows.push_back(row);
    // With one place left, the notice that recording stopped takes it. At size 1000 it follows the
    // 999th row and becomes number 1000; the nested call sees 1000 rows and does not repeat it.
    // With size 1 the test cannot hold, and there is no notice.
    if (m_record.stop && m_record.bufferSize == static_cast<int>(m_rows.size()) + 1) {
        char date[33], time[33];
        NowTexts(date, time, sizeof date);
        AppendRow(RowNew(0, date, time, LoadText(IDS_PRODUCT_NAME_MAIN).c_str(), LoadText(IDS_AL_STOPPED).c_str()));
    }
}

// The last row counts as in view with two rows of tolerance. With 100 rows and 20 to a page, top
// row 78 gives 78 + 20 + 2 = 100 and counts as the end; top row 77 gives 99 and does not.
bool CActivityLogWnd::ShowsEnd() const
{
    int count = static_cast<int>(SendMessageA(m_list, LVM_GETITEMCOUNT, 0, 0));
    int top = static_cast<int>(SendMessageA(m_list, LVM_GETTOPINDEX, 0, 0));
    int page = static_cast<int>(SendMessageA(m_list, LVM_GETCOUNTPERPAGE, 0, 0));
    return top + page + 2 >= count;
}

void CActivityLogWnd::ShowCount(bool follow)
{
    int count = static_cast<int>(m_rows.size());
    // The flags keep the list from repainting everything and from scrolling, so a user who reads
    // older rows is not disturbed.
    SendMessageA(m_list, LVM_SETITEMCOUNT, count, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    if (follow && count > 0)
        SendMessageA(m_list, LVM_ENSUREVISIBLE, count - 1, FALSE);
}

void CActivityLogWnd::InsertRow(ActivityLogRow* row, bool follow)
{
    if (!m_list)
        return std::free(row);
    // Asked before the row is added: afterwards the end has moved, and the view might no longer
    // seem to show it.
    follow = follow && ShowsEnd();
    AppendRow(row);
    ShowCount(follow);
}

// Takes over the rows but not the array, which stays with the caller.
void CActivityLogWnd::InsertRows(ActivityLogRow* const* rows, size_t count, bool follow)
{
    if (!m_list) {
        for (size_t i = 0; i < count; ++i)
            std::free(rows[i]);
        return;
    }
    follow = follow && ShowsEnd();
    // Without this, a batch that drops old rows would repaint the list for each of them.
    SendMessageA(m_list, WM_SETREDRAW, FALSE, 0);
    for (size_t i = 0; i < count; ++i)
        AppendRow(rows[i]);
    // Does not scroll yet; that waits until redrawing is on again.
    ShowCount(false);
    SendMessageA(m_list, WM_SETREDRAW, TRUE, 0);
    // Turning redraw on does not paint by itself what changed meanwhile.
    InvalidateRect(m_list, nullptr, FALSE);
    if (follow && !m_rows.empty())
        SendMessageA(m_list, LVM_ENSUREVISIBLE, static_cast<int>(m_rows.size()) - 1, FALSE);
}

void CActivityLogWnd::InsertPostedRows(ActivityLogRow* first)
{
    std::vector<ActivityLogRow*> rows(1, first);
    MSG next;
    // Looks before it takes: the next WM_COMMAND may be a menu command, which must stay in the
    // queue and be handled in its turn. Only a row message is removed.
    while (rows.size() < kLoaderBatch && PeekMessageA(&next, Hwnd(), WM_COMMAND, WM_COMMAND, PM_NOREMOVE) &&
           LOWORD(next.wParam) == IDM_AL_INSERT_ROW && PeekMessageA(&next, Hwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE))
        rows.push_back(reinterpret_cast<ActivityLogRow*>(next.lParam));
    if (rows.size() == 1)
        return InsertRow(first, true);
    InsertRows(rows.data(), rows.size(), true);
}

// Shows sources that begin with C or WL by their resource names and others as received. Just the
// display changes: sorting and saving use the stored text.
const char* CActivityLogWnd::SourceText(const ActivityLogRow& row) const
{
    char first = static_cast<char>(std::toupper(static_cast<unsigned char>(row.source[0])));
    if (first == 'C')
        return m_common.c_str();
    if (first == 'W' && std::toupper(static_cast<unsigned char>(row.source[1])) == 'L')
        return m_wlan.c_str();
    return row.source;
}

void CActivityLogWnd::FillCell(LVITEMA& item) const
{
    // The list may ask for a row that m_rows does not hold; the item is then left as it came.
    if (item.iItem < 0 || static_cast<size_t>(item.iItem) >= m_rows.size())
        return;
    const ActivityLogRow& row = *m_rows[static_cast<size_t>(item.iItem)];
    if (item.mask & LVIF_IMAGE)
        item.iImage = row.image;
    if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0)
        return;
    char index[16];
    std::snprintf(index, sizeof index, "%u", row.index);
    const char* cells[] = {"", index, row.date, row.time, SourceText(row), row.message};
    // The array order is the column order of CreateList; an unknown column shows nothing.
    const char* text = item.iSubItem >= 0 && item.iSubItem < 6 ? cells[item.iSubItem] : "";
    // Cuts the text to the list's buffer and keeps the terminator.
    lstrcpynA(item.pszText, text, item.cchTextMax);
}

// Runs at creation and again on IDM_AL_TAKE_OPTIONS after a sheet has ended. The source depends on
// the window: fixed values for a file, the record's temporary options, or the device's stored
// settings.
void CActivityLogWnd::TakeOptions()
{
    ObjDevice* device = m_record.info.device;
    if (!device) {
        m_record.bufferSize = kFileBufferSize;
        m_record.stop = false;
        m_record.saveBeforeClose = false;
        m_record.mask = ACTIVITYLOG_MASK_ALL;
    } else if (m_record.info.temporary) {
        m_record.mask = m_record.temporary.mask;
        m_record.bufferSize = m_record.temporary.bufferSize;
        m_record.stop = m_record.temporary.stop;
        m_record.saveBeforeClose = m_record.temporary.saveBeforeClose;
    } else {
        ActivityLogOptions options;
        ActivityLogSettingsRead(DeviceKey(device).c_str(), &options);
        m_record.mask = options.mask;
        m_record.bufferSize = options.bufferSize;
        m_record.stop = options.stop;
        m_record.saveBeforeClose = options.saveBeforeClose;
    }
    // A smaller buffer takes effect at once: with 1000 rows and a new size of 200, the first 800
    // go. At creation there is no list yet and nothing to cut.
    if (m_list)
        while (static_cast<int>(m_rows.size()) > m_record.bufferSize)
            DeleteFirstRow();
}

// The parameter how tells who closes: 0 is an ordinary close, 1 the main window, 2 the device
// going away. When the user keeps the window, 0 simply returns and 1 answers -1 as a refusal,
// while 2 ends in the window's destruction.
LRESULT CActivityLogWnd::OnMsg_WM_CLOSE(WPARAM how)
{
    if (InModalLoop()) {
        // the device may be freed once this close returns: the window drops it at once and
        // closes when the outermost loop has returned
        ClearOpenBit(how);
        // Comes after ClearOpenBit, which needs the device to find the entry.
        m_record.info.device = nullptr;
        m_closing = true;
        if (CloseDeferred(how))
            return 0;
    }
    // A blocking wait would deadlock, since gLoader may be inside a SendMessage that this thread
    // must answer. The close is posted again instead, and messages are handled until loading is 0.
    if (m_record.loading) {
        m_record.cancel = 1;
        xUtilSleep();
        PostMessageA(Hwnd(), WM_CLOSE, how, 0);
        return 0;
    }
    bool close = true;
    if (m_record.changed && m_record.saveBeforeClose) {
        // Brings a minimized window back so that the question appears with the window it is about.
        if (IsIconic(Hwnd()))
            ShowWindow(Hwnd(), SW_RESTORE);
        std::string question = LoadText(IDS_AL_ASK_SAVE);
        std::string caption = LoadText(IDS_PRODUCT_NAME_MAIN);
        int answer;
        bool saved;
        // rows that were not saved keep the window; when its device goes, the question comes again
        do {
            if (m_record.info.temporary || how == 2) {
                answer = xViewMessageBox(Hwnd(), question.c_str(), caption.c_str(), 4, IDI_WARNING);
            } else {
                CViewModal::CScope modal(Hwnd());
                answer = xUtilMessageBoxButton(Hwnd(), question.c_str(), caption.c_str(),
                                               LoadText(IDS_AL_SETTINGS).c_str(),
                                               LoadText(IDS_AL_ASK_SAVE_EXPLANATION).c_str(), 4, IDI_WARNING);
            }
            // Save also returns false when the user cancels the file dialog, and such a Yes does
            // not count as saved.
            saved = answer == IDYES && Save(false);
        } while (answer == IDYES && !saved && how == 2);
        // The settings button opens the options sheet at page 2, "Advanced", where this question
        // can be turned off. It is posted so that the sheet opens after this close has returned.
        if (answer == 100)
            PostMessageA(Hwnd(), WM_COMMAND, IDM_AL_OPTIONS, 2);
        // Anything but a finished save or a clear No keeps the window, as far as how allows it.
        close = saved || answer == IDNO;
    }
    if (!close && how == 0)
        return 0;
    if (!close && how == 1)
        return -1;
    ClearOpenBit(how);
    ClearRows();
    DestroyWindow(Hwnd());
    return 0;
}

// A file window, or one that has already dropped its device, has no entry to clear.
void CActivityLogWnd::ClearOpenBit(WPARAM how)
{
    if (m_record.info.device && how != 1)
        xPluginOpenWindowClear(m_record.info.mainWindow, DeviceKey(m_record.info.device).c_str(), kOpenWindowsBit);
}

bool CActivityLogWnd::Save(bool selectedOnly)
{
    char file[MAX_PATH] = "";
    if (ObjDevice* device = m_record.info.device) {
        std::string host = DeviceKey(device);
        // A slash cannot stand in a Windows file name, so it is replaced in the proposal: host
        // "a/b" becomes "a-b".
        for (char& c : host)
            if (c == '/')
                c = '-';
        SYSTEMTIME now;
        GetLocalTime(&now);
        // Date and time are padded with zeros, so proposed names sort by time; five past nine is
        // written T0905.
        std::snprintf(file, sizeof file, "%s - D%u-%02u-%02u T%02u%02u", host.c_str(), now.wYear, now.wMonth, now.wDay,
                      now.wHour, now.wMinute);
    }
    {
        // Marks the window as being in a modal loop for as long as the dialog runs; a WM_CLOSE
        // that arrives then is put off.
        CViewModal::CScope modal(Hwnd());
        if (!xDlgActivityLogSaveFile(Hwnd(), file, sizeof file))
            return false;
    }
    // written beside the old file and moved over it: a failed save leaves the old file
    CFileReplace out(file);
    // gLoader skips the first line of a file, so this heading must stay a line of its own.
    out.Printf("%s %s\n", "ActivityLogFile", "3.30");
    for (size_t i = 0; i < m_rows.size() && !out.Failed(); ++i) {
        // Position i is the same row in the list and in m_rows, which is why the list's item state
        // can be used for the row.
        if (selectedOnly && !(SendMessageA(m_list, LVM_GETITEMSTATE, i, LVIS_SELECTED) & LVIS_SELECTED))
            continue;
        const ActivityLogRow& row = *m_rows[i];
        out.Write(LogLine(row.image, row.date, row.time, row.source, row.message) + "\n");
    }
    if (!out.Commit()) {
        xViewFileSaveFailed(Hwnd(), file);
        return false;
    }
    // After saving a selection, the other rows are still unsaved, so closing must go on asking.
    if (!selectedOnly)
        m_record.changed = false;
    return true;
}

// Order of two rows by the sort column; equal ones by their index.
int Compare(const ActivityLogRow& x, const ActivityLogRow& y, const SortState& sort)
{
    int result = 0;
    // Columns 1 and 2, index and date, have no case and fall through to the index. Dates are texts
    // in the user's format and would not sort by time.
    switch (sort.column) {
    case 0: result = x.image < y.image ? -1 : x.image > y.image; break;
    case 3: result = std::strcmp(x.time, y.time); break;
    case 4: result = std::strcmp(x.source, y.source); break;
    case 5: result = std::strcmp(x.message, y.message); break;
    }
    // Rows that tie keep a fixed order by index. The direction below turns that round too, so a
    // descending sort shows later rows first among equals.
    if (result == 0)
        result = x.index < y.index ? -1 : x.index > y.index;
    return sort.direction ? -result : result;
}

void CActivityLogWnd::Sort(int column)
{
    // A second click on the same column turns the direction, another column starts upwards. Rows
    // that arrive later are appended at the end and not sorted in.
    m_sort.direction = m_sort.column == column ? !m_sort.direction : 0;
    m_sort.column = column;
    m_sort.last = column;
    // the selection and the focus stay with their rows
    std::unordered_set<const ActivityLogRow*> selected;
    // The list remembers positions, which mean other rows after the sort. The row pointers stay
    // valid, so they are collected before it.
    for (int i = -1; (i = static_cast<int>(SendMessageA(m_list, LVM_GETNEXTITEM, i, LVNI_SELECTED))) >= 0;)
        selected.insert(m_rows[static_cast<size_t>(i)]);
    int focus = static_cast<int>(SendMessageA(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    const ActivityLogRow* focused = focus >= 0 ? m_rows[static_cast<size_t>(focus)] : nullptr;
    const SortState sort = m_sort;
    std::sort(m_rows.begin(), m_rows.end(),
              [&sort](const ActivityLogRow* a, const ActivityLogRow* b) { return Compare(*a, *b, sort) < 0; });
    LVITEMA state = {};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Item -1 stands for all items: old selection and focus are cleared before they are set at the
    // new positions.
    SendMessageA(m_list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
    for (size_t i = 0; i < m_rows.size(); ++i) {
        state.state = (selected.count(m_rows[i]) ? LVIS_SELECTED : 0) | (m_rows[i] == focused ? LVIS_FOCUSED : 0);
        if (state.state)
            SendMessageA(m_list, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&state));
    }
    // The count has not changed, so the list cannot know by itself that its cells show other rows.
    InvalidateRect(m_list, nullptr, FALSE);
}

LRESULT CActivityLogWnd::OnMsg_WM_NOTIFY(NMHDR* header)
{
    if (header->idFrom != IDC_ACTIVITYLOG_LIST)
        return 0;
    switch (header->code) {
    case LVN_COLUMNCLICK: Sort(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem); break;
    case LVN_GETDISPINFOA: FillCell(reinterpret_cast<NMLVDISPINFOA*>(header)->item); break;
    // typing finds nothing, as in the first column's empty texts
    case LVN_ODFINDITEMA: return -1;
    }
    return 0;
}

LRESULT CActivityLogWnd::OnMsg_WM_CONTEXTMENU(LPARAM at)
{
    if (!m_record.context)
        return 0;
    // The casts keep the sign: on a screen left of the main one, 0xFFF6 means -10, not 65526.
    POINT point = {static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    // -1 means the menu was called by keyboard; it then opens at the icon of the focused selected
    // row, or at the list's corner.
    if (at == static_cast<LPARAM>(-1)) {
        int focused = static_cast<int>(SendMessageA(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                                    LVNI_FOCUSED | LVNI_SELECTED));
        RECT icon = {};
        // LVM_GETITEMRECT reads from left which part of the item is wanted, then overwrites it
        // with the result.
        icon.left = LVIR_ICON;
        if (focused >= 0 && SendMessageA(m_list, LVM_GETITEMRECT, focused, reinterpret_cast<LPARAM>(&icon)))
            point = {(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
        else
            point = {0, 0};
        ClientToScreen(m_list, &point);
    }
    HMENU popup = GetSubMenu(m_record.context, 0);
    EnableMenuItem(popup, IDM_AL_SAVE_SELECTION,
                   SendMessageA(m_list, LVM_GETSELECTEDCOUNT, 0, 0) ? MF_ENABLED : MF_GRAYED);
    // If the window is told to close while the menu is open, this scope makes WM_CLOSE wait for
    // the menu.
    CViewModal::CScope modal(Hwnd());
    TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, 0, Hwnd(), nullptr);
    return 0;
}

LRESULT CActivityLogWnd::OnMsg_WM_INITMENU(HMENU menu)
{
    bool device = m_record.info.device != nullptr;
    EnableMenuItem(menu, IDM_AL_SAVE_SELECTION, SendMessageA(m_list, LVM_GETSELECTEDCOUNT, 0, 0) ? MF_ENABLED : MF_GRAYED);
    // Clearing and options need a device; a window on a file has neither buffer settings nor new
    // messages.
    EnableMenuItem(menu, IDM_AL_DELETE_BUFFER, device ? MF_ENABLED : MF_GRAYED);
    EnableMenuItem(menu, IDM_AL_OPTIONS, device ? MF_ENABLED : MF_GRAYED);
    bool topmost = (GetWindowLongPtrA(Hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    CheckMenuItem(menu, IDM_AL_ALWAYS_ON_TOP, topmost ? MF_CHECKED : MF_UNCHECKED);
    return 0;
}

LRESULT CActivityLogWnd::OnMsg_WM_COMMAND(WORD id, LPARAM lParam)
{
    switch (id) {
    case IDM_AL_SAVE_ALL: Save(false); break;
    case IDM_AL_SAVE_SELECTION: Save(true); break;
    // Posted, so the window is not destroyed inside its own command handler.
    case IDM_AL_CLOSE: PostMessageA(Hwnd(), WM_CLOSE, 0, 0); break;
    case IDM_AL_DELETE_BUFFER: ClearRows(); break;
    case IDM_AL_TAKE_OPTIONS: TakeOptions(); break;
    // One sheet per window at a time. lParam is the page to start with: 0 from the menu, 2 from
    // the question on closing.
    case IDM_AL_OPTIONS:
        if (m_record.info.device && !m_record.sheet)
            ActivityLogPropertiesDlg(&m_record, m_record.info.device, Hwnd(), m_record.info.title, 0,
                                     g_skyra.iniPath, static_cast<int>(lParam));
        break;
    // lParam is a heap row that belongs to the window from here on.
    case IDM_AL_INSERT_ROW: InsertPostedRows(reinterpret_cast<ActivityLogRow*>(lParam)); break;
    case IDM_AL_ALWAYS_ON_TOP: {
        bool topmost = (GetWindowLongPtrA(Hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        SetWindowPos(Hwnd(), topmost ? HWND_NOTOPMOST : HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        break;
    }
    }
    return 0;
}

LRESULT CActivityLogWnd::OnMsg_WM_SYSCOMMAND(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Stored before the default handling, which may minimize, move or close the window and so
    // change what is to be remembered.
    SendMessageA(Hwnd(), WM_APP_STOREVIEW, 0, 0);
    return DefProc(msg, wParam, lParam);
}

LRESULT CActivityLogWnd::OnMsg_WM_POWERBROADCAST(WPARAM event)
{
    if (event == PBT_APMSUSPEND) {
        // The notice is inserted directly, so the suspended flag, which holds back device
        // messages, does not affect it.
        InsertText(IDS_AL_SUSPENDED);
        m_record.suspended = true;
    } else if (event == PBT_APMRESUMEAUTOMATIC) {
        InsertText(IDS_AL_RESUMED);
        m_record.suspended = false;
    }
    return TRUE;
}

LRESULT CActivityLogWnd::OnMsg_WM_APP_AL_LOAD_ROWS(size_t count, ActivityLogRow** rows)
{
    InsertRows(rows, count, false);
    // The answer 1 tells SendRows that the rows were taken. A window that is gone yields 0, and
    // the sender frees them.
    return 1;
}

// Hands the loader's rows to the window in one message; frees them when the window is gone.
void SendRows(HWND window, std::vector<ActivityLogRow*>& rows)
{
    if (rows.empty())
        return;
    // SendMessage returns after the window has taken the pointers, so the vector can be cleared
    // and filled again by the loader.
    if (!SendMessageA(window, WM_APP_AL_LOAD_ROWS, rows.size(), reinterpret_cast<LPARAM>(rows.data())))
        for (ActivityLogRow* row : rows)
            std::free(row);
    rows.clear();
}

LRESULT CActivityLogWnd::OnMsg_WM_APP_AL_SHEET_CLOSE(LPARAM request)
{
    ActivityLogPropertiesClose(Hwnd(), reinterpret_cast<void*>(request));
    return 0;
}

LRESULT CActivityLogWnd::OnMsg_WM_APP_STOREVIEW(WPARAM compact)
{
    // a closing window no longer belongs to a device
    if (m_closing)
        return 1;
    xPluginWindowStateStore(Hwnd(), m_record.info.mainWindow, m_list, ACTIVITYLOG_SECTION, m_record.info.device,
                            compact != 0);
    return 1;
}

// Splits a line at tabs: five fields are image, date, time, source and message; fewer
// are taken from the left, the last one present being the message.
ActivityLogRow* RowFromLine(char* line)
{
    std::vector<const char*> fields;
    for (char* at = line;;) {
        fields.push_back(at);
        char* tab = std::strchr(at, '\t');
        // Splitting stops at the fifth field, so further tabs stay in the message.
        if (!tab || fields.size() == 5)
            break;
        *tab = 0;
        at = tab + 1;
    }
    const char* empty = "";
    const char* date = empty;
    const char* time = empty;
    const char* source = empty;
    size_t n = fields.size();
    // A line with one field is a message with image 0. "3", tab, "Hello" gives image 3 and message
    // "Hello"; with three fields, the middle one is the date.
    int image = n >= 2 ? static_cast<int>(std::strtol(fields[0], nullptr, 10)) : 0;
    if (n >= 3)
        date = fields[1];
    if (n >= 4)
        time = fields[2];
    if (n >= 5)
        source = fields[3];
    return RowNew(image, date, time, source, fields[n - 1]);
}

void gLoader(void* argument)
{
    LoaderArgs* args = static_cast<LoaderArgs*>(argument);
    FILE* in = std::fopen(args->fileName, "r");
    if (in) {
        std::vector<char> line(kLoaderLine);
        std::vector<ActivityLogRow*> rows;
        bool first = true, continued = false;
        // One call reads at most 2047 characters, so a long line comes in several pieces.
        while (!*args->cancel && std::fgets(line.data(), kLoaderLine, in)) {
            size_t length = std::strlen(line.data());
            bool whole = length && line[length - 1] == '\n';
            // Skips the heading and the later pieces of a long line. Of a line of 3000 characters,
            // the first 2047 become a row and the rest is passed over.
            bool skip = first || continued;
            // Set before the skip below, so that a run of pieces is passed over up to its line
            // end.
            continued = !whole;
            if (skip) {
                // The heading ends at its line end, even when it is longer than the buffer.
                first = first && !whole;
                continue;
            }
            while (length && (line[length - 1] == '\n' || line[length - 1] == '\r'))
                line[--length] = 0;
            if (!length)
                continue;
            if (ActivityLogRow* row = RowFromLine(line.data()))
                rows.push_back(row);
            if (rows.size() == kFileBatch)
                SendRows(args->window, rows);
        }
        // Hands over the last, partly filled batch, also after a cancel; the window still runs
        // then and takes or frees the rows.
        SendRows(args->window, rows);
        std::fclose(in);
    }
    // Must stay the last use of args: once loading is 0, WM_CLOSE may destroy the window and the
    // record these pointers lead to. It is also reached when the file could not be opened.
    InterlockedExchange(args->loading, 0);
}

}  // namespace

BOOL ActivityLogRegisterClass(HINSTANCE instance)
{
    // Created once and kept, because this function runs each time a new window is to be opened.
    static HBRUSH background = CreateSolidBrush(RGB(204, 204, 204));
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_ACTIVITYLOG));
    wc.hbrBackground = background;
    wc.lpszClassName = kClass;
    return CWndBase::RegisterClass(wc);
}

void ActivityLogUnregisterClass()
{
    UnregisterClassA(kClass, Module());
}

BOOL ActivityLogSupported(ObjDevice* device)
{
    // Without a device the question concerns a window on a file, which needs no link.
    return !device || xPluginLinkFind(device, "ActivityLog") != nullptr;
}

HWND ActivityLogIsOpen(HWND mainWindow, ObjDevice* device)
{
    // Windows on files are not looked up, so several can be open side by side.
    if (!device)
        return nullptr;
    return xPluginWindowList(PLUGIN_KIND_ACTIVITYLOG).FindWindowA(mainWindow, nullptr, device);
}

HWND xActivityLogDevViewShow(HWND mainWindow, ObjDevice* device, const char* title, BYTE show)
{
    char text[300];
    char file[MAX_PATH] = "";
    if (device) {
        // A device has one window per main window. An open one is reused: with show it is made
        // visible, restored or brought forward, without show it is returned as it is.
        if (HWND window = ActivityLogIsOpen(mainWindow, device)) {
            if (show) {
                if (!IsWindowVisible(window))
                    ShowWindow(window, SW_SHOW);
                else if (IsIconic(window))
                    ShowWindow(window, SW_RESTORE);
                else
                    SetForegroundWindow(window);
                SendMessageA(window, WM_APP_STOREVIEW, 0, 0);
            }
            return window;
        }
        std::snprintf(text, sizeof text, LoadText(IDS_AL_TITLE).c_str(), title ? title : "");
    } else {
        // A cancelled file dialog opens nothing.
        if (!xDlgActivityLogOpenFile(mainWindow, file, sizeof file))
            return nullptr;
        // Shows the name behind the last backslash, or the whole text if there is none.
        const char* name = std::strrchr(file, '\\');
        std::snprintf(text, sizeof text, LoadText(IDS_AL_TITLE).c_str(), name ? name + 1 : file);
    }
    if (!ActivityLogRegisterClass(Module()))
        return nullptr;
    xPluginTitleTempSuffix(mainWindow, text, std::strlen(text));
    WndCreateInfo create;
    WndCreateInfoInit(&create, mainWindow, device, device ? (title ? title : "") : text);
    CActivityLogWnd* object = new CActivityLogWnd(create, device ? nullptr : file);
    HMENU menu = xUtilLoadMenu(Module(), MAKEINTRESOURCEA(IDM_ACTIVITYLOG));
    HWND window = object->Create(0, kClass, text, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 630, 296,
                                 nullptr, menu, Module());
    // No window took over the menu or the object, so both are released here. After a success, the
    // object is deleted by OnNcDestroy.
    if (!window) {
        if (menu)
            DestroyMenu(menu);
        delete object;
        return nullptr;
    }
    xPluginWindowList(PLUGIN_KIND_ACTIVITYLOG).AddWindow(window);
    // Without a stored state, the window follows a main window that stays on top, gets fitted
    // columns and is shown.
    if (!xPluginWindowStateRestore(window, object->List(), ACTIVITYLOG_SECTION, device, show)) {
        RECT main;
        if (mainWindow && GetWindowRect(mainWindow, &main) &&
            (GetWindowLongPtrA(mainWindow, GWL_EXSTYLE) & WS_EX_TOPMOST))
            SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        xPluginWindowFitColumns(window, object->List());
        ShowWindow(window, SW_RESTORE);
    }
    return window;
}

void xActivityLogDevViewClose(HWND mainWindow, ObjDevice* device)
{
    HWND window = ActivityLogIsOpen(mainWindow, device);
    if (!window)
        return;
    // Sent, not posted: on return the window is destroyed, or has dropped its device because a
    // modal loop is still running.
    SendMessageA(window, WM_CLOSE, 2, 0);
    // A temporary main window leaves the stored settings of the device untouched.
    if (!xSkyraTempWindow(mainWindow)) {
        xPluginWindowStateDelete(ACTIVITYLOG_SECTION, device);
        ActivityLogSettingsDelete(DeviceKey(device).c_str());
    }
}

BOOL ActivityLogWindowsClose(HWND mainWindow)
{
    return xPluginWindowList(PLUGIN_KIND_ACTIVITYLOG).CloseWindows(mainWindow, WNDLIST_ANY_DEVICE);
}

int ActivityLogWindowsHide(HWND mainWindow)
{
    return xPluginWindowList(PLUGIN_KIND_ACTIVITYLOG).HideWindows(mainWindow);
}

int ActivityLogWindowsShow(HWND mainWindow)
{
    return xPluginWindowList(PLUGIN_KIND_ACTIVITYLOG).ShowWindows(mainWindow);
}

// ---- the insert command -------------------------------------------------------------------

namespace {

// The first value of each wanted name, expanded and cut to its size.
struct InsertParameters {
    // sequence holds the value of "Class": a message number, optionally followed by the name of
    // its source.
    std::string logMask, sequence, image, text;
    // The flags tell a missing name from one with an empty value, and make later repeats of a name
    // be ignored.
    bool hasLogMask = false, hasClass = false, hasImage = false, hasText = false;
};

std::string Expanded(const char* value, size_t size, PluginExpandCallback expand, void* context)
{
    // One byte more than size for the terminator. The value is cut to size first, and the callback
    // then expands it in place within the same limit.
    std::vector<char> text(size + 1, 0);
    std::snprintf(text.data(), text.size(), "%s", value);
    if (expand)
        expand(text.data(), text.size(), context);
    return text.data();
}

// Reads pairs of zero-terminated name and value, one behind the other, such as "LogMask", "WLAN",
// "String", "Hello", up to an empty name. Names match regardless of case.
InsertParameters ScanParameters(const char* parameters, PluginExpandCallback expand, void* context)
{
    InsertParameters p;
    for (const char* name = parameters; name && *name;) {
        const char* value = name + std::strlen(name) + 1;
        if (!p.hasLogMask && _stricmp(name, "LogMask") == 0) {
            p.logMask = Expanded(value, 15, expand, context);
            p.hasLogMask = true;
        } else if (!p.hasClass && _stricmp(name, "Class") == 0) {
            p.sequence = Expanded(value, 63, expand, context);
            p.hasClass = true;
        } else if (!p.hasImage && _stricmp(name, "Image") == 0) {
            p.image = Expanded(value, 15, expand, context);
            p.hasImage = true;
        } else if (!p.hasText && _stricmp(name, "String") == 0) {
            bool longer = std::strlen(value) > 256;
            // A text of more than 256 characters gets the larger buffer for expansion; the result
            // is cut to 255 in both cases.
            p.text = Expanded(value, longer ? 511 : 255, expand, context).substr(0, 255);
            p.hasText = true;
        }
        // With these three and an image other than 0 the scan ends early, so a Class pair must
        // come before that point to be seen.
        if (p.hasLogMask && p.hasText && p.hasImage && std::strtol(p.image.c_str(), nullptr, 0) != 0)
            break;
        // An empty value looks like the end of the block, so nothing behind it is read.
        if (!*value)
            break;
        name = value + std::strlen(value) + 1;
    }
    return p;
}

// The warning of lost messages of the Class value's source, or empty.
std::string SequenceWarning(const InsertParameters& p, void** data, void (**release)(void*))
{
    char* rest = nullptr;
    // "12 WLAN" gives number 12 and source "WLAN". Base 0 also accepts hexadecimal with 0x.
    unsigned long number = std::strtoul(p.sequence.c_str(), &rest, 0);
    std::string source = rest ? rest : "";
    size_t begin = source.find_first_not_of(" \t"), end = source.find_last_not_of(" \t");
    // A number without a name is counted under the LogMask value.
    source = begin == std::string::npos ? p.logMask : source.substr(begin, end - begin + 1);
    ActivityLogSources* list = static_cast<ActivityLogSources*>(*data);
    // The list is made at the first numbered message and stays with the caller, who gets the
    // function to free it at the same moment.
    if (!list) {
        list = new ActivityLogSources();
        *data = list;
        *release = gSourcesFree;
    }
    for (auto& s : list->sources) {
        if (s.name != source)
            continue;
        unsigned long last = s.last;
        // Updated before the tests, so a source that starts again at a low number is followed from
        // there without a warning.
        s.last = number;
        // The next number in order, a repeat or a step back means nothing was lost.
        if (number <= last + 1)
            return "";
        char text[400];
        // After 5, number 7 means one message is missing; number 9 means 9 - 5 - 1 = 3.
        if (number == last + 2)
            std::snprintf(text, sizeof text, LoadText(IDS_AL_ONE_LOST).c_str(), source.c_str());
        else
            std::snprintf(text, sizeof text, LoadText(IDS_AL_SOME_LOST).c_str(), static_cast<int>(number - last - 1),
                          source.c_str());
        return text;
    }
    // The first message of a source sets the starting point and cannot show a gap.
    list->sources.push_back({source, number});
    return "";
}

}  // namespace

void xActivityLogDevInsertString(HWND mainWindow, ObjDevice* device, const char* parameters,
                                 PluginExpandCallback expand, void* expandContext, void** data,
                                 void (**release)(void*))
{
    InsertParameters p = ScanParameters(parameters, expand, expandContext);
    if (!p.hasLogMask)
        return;
    // Comes before the checks on class and text, so a numbered message that is dropped below still
    // moves its source's count on.
    std::string warning = p.hasClass ? SequenceWarning(p, data, release) : "";
    unsigned bit = xActivityLogMaskBit(p.logMask.c_str());
    char date[33], time[33];
    NowTexts(date, time, sizeof date);
    if (!bit || (warning.empty() && !p.hasText))
        return;
    int image = static_cast<int>(std::strtol(p.image.c_str(), nullptr, 0));
    std::string key = DeviceKey(device);
    struct Message {
        int image;
        const std::string* text;
    } messages[] = {{kImageWarning, &warning}, {image, &p.text}};
    // The warning goes first, so it stands before the message that revealed the gap.
    for (const Message& m : messages) {
        if (m.text->empty())
            continue;
        // Written whether or not a window is open, and regardless of the window's own mask and
        // suspended state.
        ActivityLogWrite(key.c_str(), bit,
                         LogLine(m.image, date, time, p.logMask.c_str(), m.text->c_str()).c_str());
    }
    HWND window = ActivityLogIsOpen(mainWindow, device);
    if (!window)
        return;
    CActivityLogWnd* object = WindowObject(window);
    if (!object) {
        XTRACE("xActivityLogDevInsertString", "No user data.");
        return;
    }
    ActivityLogWndInfo& record = object->Record();
    if (record.suspended || !(record.mask & bit))
        return;
    for (const Message& m : messages) {
        if (m.text->empty())
            continue;
        // The window gets its own heap copy, which it frees. Posting lets it gather waiting rows
        // into one redraw.
        ActivityLogRow* row = RowNew(m.image, date, time, p.logMask.c_str(), m.text->c_str());
        // A message that could not be posted has no receiver, so the row is freed here.
        if (row && !PostMessageA(window, WM_COMMAND, IDM_AL_INSERT_ROW, reinterpret_cast<LPARAM>(row)))
            std::free(row);
    }
    record.changed = true;
}

// ---- the framework's record ---------------------------------------------------------------

namespace {

HWND gOpen(const PluginOpenArgs& args)
{
    return xActivityLogDevViewShow(args.mainWindow, args.device, args.title, args.show);
}

}  // namespace

// Enters this window kind's functions in the framework's table, through which they are called.
void ActivityLogInstallKind()
{
    PluginKindEntries& e = xPluginKind(PLUGIN_KIND_ACTIVITYLOG);
    e.open = gOpen;
    e.insert = xActivityLogDevInsertString;
    e.registerClass = ActivityLogRegisterClass;
    e.unregisterClass = ActivityLogUnregisterClass;
    e.supported = ActivityLogSupported;
    e.closeDevice = xActivityLogDevViewClose;
    e.closeAll = ActivityLogWindowsClose;
    e.hideAll = ActivityLogWindowsHide;
    e.showAll = ActivityLogWindowsShow;
    e.properties = xActivityLogDevProperties;
    e.propertiesDestroy = xActivityLogPropertiesDestroy;
}

// ---- the page "Logging" of the device properties -----------------------------------------

namespace {

// Activate compares the stored pattern with these texts exactly; after a change here, patterns
// already stored would show as a fixed name.
const char kMonthly[] = "%N-%Y-%m.Log";
const char kDaily[] = "%N-%Y-%m-%d.Log";

bool LeapYear(int year)
{
    // 1900 is divisible by 100 but not by 400 and has no leap day; 2000 has one.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The date a month or a day later.
struct tm Next(const struct tm& when, bool daily)
{
    struct tm next = when;
    if (!daily) {
        // Starting from day 1 avoids dates that do not exist: January 31 becomes February 1, not
        // February 31.
        next.tm_mday = 1;
        if (++next.tm_mon > 11) {
            next.tm_mon = 0;
            ++next.tm_year;
        }
        return next;
    }
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // tm_mon counts from 0, so 1 is February, and tm_year counts from 1900.
    int days = kDays[when.tm_mon] + (when.tm_mon == 1 && LeapYear(when.tm_year + 1900) ? 1 : 0);
    if (++next.tm_mday > days) {
        next.tm_mday = 1;
        if (++next.tm_mon > 11) {
            next.tm_mon = 0;
            ++next.tm_year;
        }
    }
    return next;
}

// The device's name on the page: host name, else address.
std::string RecordName(const CDevParams* record)
{
    if (record->hostName[0])
        return record->hostName;
    char text[UTIL_IPADDRESS_TEXT_SIZE] = "";
    record->address.ToString(text, 0, false);
    return text;
}

// Edits the logging part of a device record: activation loads the controls from it and leaving the
// page writes them back. It works in the device properties, where m_sheet is null, and in the main
// window's own sheet.
class CLoggingPage : public CDlgBase {
public:
    // In the main window's options sheet, sheet names it: OK writes the device's keys.
    explicit CLoggingPage(CDevParams** record, ActivityLogSheetInfo* sheet = nullptr)
        : m_record(record), m_sheet(sheet)
    {
    }

private:
    INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (PageHelpMessage(Hwnd(), msg, wParam, lParam))
            return TRUE;
        switch (msg) {
        case WM_INITDIALOG: return TRUE;
        case WM_COMMAND: return OnMsg_WM_COMMAND(LOWORD(wParam), HIWORD(wParam));
        case WM_NOTIFY: return OnMsg_WM_NOTIFY(reinterpret_cast<NMHDR*>(lParam));
        }
        return FALSE;
    }
    void OnNcDestroy() override { delete this; }

    // The record is reached through a pointer that may be null at either step, so callers test the
    // result.
    CDevParams* Record() const { return m_record ? *m_record : nullptr; }
    bool Checked(int id) const { return IsDlgButtonChecked(Hwnd(), id) == BST_CHECKED; }

    INT_PTR OnMsg_WM_NOTIFY(NMHDR* header)
    {
        // On OK, a property sheet sends PSN_KILLACTIVE before PSN_APPLY, so Leave has filled the
        // record by the time SheetEnds writes it.
        if (header->code == PSN_SETACTIVE)
            Activate();
        else if (header->code == PSN_KILLACTIVE)
            Leave();
        else if (m_sheet && (header->code == PSN_APPLY || header->code == PSN_RESET))
            SheetEnds(m_sheet, header->code == PSN_APPLY,
                      reinterpret_cast<HWND>(SendMessageA(GetParent(Hwnd()), PSM_GETCURRENTPAGEHWND, 0, 0)) == Hwnd());
        else
            return FALSE;
        // The sheet reads its answer here, not from the return value; 0 accepts in each of these
        // cases.
        SetWindowLongPtrA(Hwnd(), DWLP_MSGRESULT, 0);
        return TRUE;
    }

    INT_PTR OnMsg_WM_COMMAND(WORD id, WORD code)
    {
        if (code != BN_CLICKED)
            return FALSE;
        if (id == IDC_AL_LOG_SWITCH)
            EnableChoices();
        else if (id == IDC_AL_MONTHLY || id == IDC_AL_DAILY || id == IDC_AL_FIXED)
            ShowName();
        else
            return FALSE;
        return TRUE;
    }

    void Activate()
    {
        CDevParams* record = Record();
        if (!record)
            return;
        HWND page = Hwnd();
        CheckDlgButton(page, IDC_AL_LOG_SWITCH, record->logSwitch ? BST_CHECKED : BST_UNCHECKED);
        // With logging off the class boxes stay empty, whatever mask the record holds.
        for (int i = 0; i < 9; ++i)
            CheckDlgButton(page, IDC_AL_CLASS_FIRST + i,
                           record->logSwitch && (record->logMask & kClassBits[i]) ? BST_CHECKED : BST_UNCHECKED);
        const char* pattern = record->logFileName;
        // An empty pattern counts as monthly.
        int choice = !pattern[0] || std::strcmp(pattern, kMonthly) == 0 ? IDC_AL_MONTHLY
                     : std::strcmp(pattern, kDaily) == 0                 ? IDC_AL_DAILY
                                                                         : IDC_AL_FIXED;
        // For the two patterns, the edit field gets the device name with ".Log" as a proposal,
        // should the user switch to a fixed name. Leave puts the chosen pattern back into the
        // record.
        if (choice != IDC_AL_FIXED)
            std::snprintf(record->logFileName, sizeof record->logFileName, "%s.Log", RecordName(record).c_str());
        SetDlgItemTextA(page, IDC_AL_FILE_NAME, record->logFileName);
        CheckRadioButton(page, IDC_AL_MONTHLY, IDC_AL_FIXED, choice);
        ShowName();
        EnableChoices();
    }

    void EnableChoices()
    {
        bool on = Checked(IDC_AL_LOG_SWITCH);
        for (int i = 0; i < 9; ++i)
            EnableWindow(GetDlgItem(Hwnd(), IDC_AL_CLASS_FIRST + i), on);
        for (int id : {IDC_AL_MONTHLY, IDC_AL_DAILY, IDC_AL_FIXED, IDC_AL_EXAMPLE})
            EnableWindow(GetDlgItem(Hwnd(), id), on);
    }

    void ShowName()
    {
        HWND page = Hwnd();
        bool fixed = Checked(IDC_AL_FIXED);
        // Edit field and example take turns: a fixed name is typed, a pattern shows what names it
        // will produce.
        ShowWindow(GetDlgItem(page, IDC_AL_FILE_NAME), fixed ? SW_SHOW : SW_HIDE);
        ShowWindow(GetDlgItem(page, IDC_AL_EXAMPLE), fixed ? SW_HIDE : SW_SHOW);
        CDevParams* record = Record();
        if (fixed || !record)
            return;
        time_t now = std::time(nullptr);
        struct tm local = {};
        if (const struct tm* t = std::localtime(&now))
            local = *t;
        char example[260] = "";
        xActivityLogExample(RecordName(record).c_str(), Checked(IDC_AL_DAILY), local, example, sizeof example);
        SetDlgItemTextA(page, IDC_AL_EXAMPLE, example);
    }

    void Leave()
    {
        CDevParams* record = Record();
        if (!record)
            return;
        record->logSwitch = Checked(IDC_AL_LOG_SWITCH);
        if (!record->logSwitch) {
            // A mask of 0 stands for logging switched off.
            record->logMask = 0;
            return;
        }
        record->logMask = 0;
        for (int i = 0; i < 9; ++i)
            if (Checked(IDC_AL_CLASS_FIRST + i))
                record->logMask |= kClassBits[i];
        if (Checked(IDC_AL_MONTHLY))
            std::snprintf(record->logFileName, sizeof record->logFileName, "%s", kMonthly);
        else if (Checked(IDC_AL_DAILY))
            std::snprintf(record->logFileName, sizeof record->logFileName, "%s", kDaily);
        else
            GetDlgItemTextA(Hwnd(), IDC_AL_FILE_NAME, record->logFileName, sizeof record->logFileName);
    }

    CDevParams** m_record;
    // Null in the device properties, where applying and cancelling are left to that sheet.
    ActivityLogSheetInfo* m_sheet;
};

}  // namespace

// Builds the names for the given date and the next period and returns the longest form that fits.
// With two names of 20 characters, the full form has 20 + 2 + 20 + 4 = 46 and needs a size of 47;
// below that come the first name with a comma, then alone.
bool xActivityLogExample(const char* deviceName, bool daily, const struct tm& when, char* out, size_t size)
{
    const char* pattern = daily ? kDaily : kMonthly;
    char first[MAX_PATH], second[MAX_PATH];
    struct tm next = Next(when, daily);
    // With a size of 0 or a name that cannot be built, out stays untouched, so a caller must give
    // it a content beforehand.
    if (!size || !ActivityLogFileName(pattern, deviceName, &when, first, sizeof first) ||
        !ActivityLogFileName(pattern, deviceName, &next, second, sizeof second))
        return false;
    const std::string forms[] = {std::string(first) + ", " + second + " ...", std::string(first) + ",",
                                 std::string(first)};
    for (const std::string& form : forms) {
        if (form.size() < size) {
            std::memcpy(out, form.c_str(), form.size() + 1);
            return true;
        }
    }
    out[0] = 0;
    return false;
}

INT_PTR CALLBACK ActivityLogDevPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Until the page is bound here, there is no object; later messages go straight to the base.
    if (msg != WM_INITDIALOG)
        return CDlgBase::PageProc(page, msg, wParam, lParam);
    // the page's object over the record, bound as every page of the base is
    const PROPSHEETPAGEA* record = reinterpret_cast<const PROPSHEETPAGEA*>(lParam);
    // The base expects the page object in lParam, while this sheet's record carries the device
    // record there, so a substitute record is passed for this one call.
    PROPSHEETPAGEA bound = {};
    bound.lParam = reinterpret_cast<LPARAM>(new CLoggingPage(record ? reinterpret_cast<CDevParams**>(record->lParam)
                                                                    : nullptr));
    return CDlgBase::PageProc(page, msg, wParam, reinterpret_cast<LPARAM>(&bound));
}

// ---- the options sheet ----------------------------------------------------------------------

namespace {

// State of one open sheet, on the heap from ActivityLogPropertiesDlg to SheetClose. The window
// field is null when the main window opened it.
struct ActivityLogSheetInfo {
    HWND owner = nullptr;
    HWND sheet = nullptr;
    // Decides which message asks the owner to close the sheet.
    bool fromWindow = false;
    std::string deviceKey;
    std::string iniFile;
    // Number of the page to open first, counted from 1; 0 leaves the choice to the sheet.
    int startPage = 0;
    ActivityLogWndInfo* window = nullptr;
    CDevParams logging;            // the main window's page "Logging"
    // The page "Logging" takes the address of a record pointer, and this member gives it one that
    // lasts as long as the sheet.
    CDevParams* loggingRecord = &logging;
    // The sheet refers to these templates while it is open, so they are freed with it and not
    // before.
    std::vector<void*> templates;
    std::vector<CDlgBase*> pages;  // owned until the sheet goes
    ObjOption saveBeforeClose;
};

// Posted by a sheet that ends: the sheet to close.
struct ActivityLogCloseRequest {
    ActivityLogSheetInfo* sheet;
};

const char kSheetName[] = "ActivityLogProperties";
const UINT WM_APP_MAIN_SHEET_CLOSE = WM_APP + 103;

// Posts the end instead of carrying it out, since it is called from a page's notification and the
// sheet must not vanish beneath it. The receiver frees the request; if posting fails, it is freed
// here.
void RequestClose(ActivityLogSheetInfo* info)
{
    ActivityLogCloseRequest* request = new ActivityLogCloseRequest{info};
    UINT msg = info->fromWindow ? WM_APP_AL_SHEET_CLOSE : WM_APP_MAIN_SHEET_CLOSE;
    if (!PostMessageA(info->owner, msg, reinterpret_cast<WPARAM>(kSheetName), reinterpret_cast<LPARAM>(request)))
        delete request;
    // Queued behind the close request, so the window reads its options again once the sheet has
    // gone. It is sent after a cancel too, where it finds the old values.
    PostMessageA(info->owner, WM_COMMAND, IDM_AL_TAKE_OPTIONS, 0);
}

// A page of the sheet: the start-page rule, and the close request when it ends the sheet.
class CSheetPageAL : public CDlgBase {
public:
    // number is the page's place counted from 1, compared with the start page.
    CSheetPageAL(ActivityLogSheetInfo* info, int number) : m_info(info), m_number(number) {}

protected:
    INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (PageHelpMessage(Hwnd(), msg, wParam, lParam))
            return TRUE;
        switch (msg) {
        case WM_INITDIALOG: return OnMsg_WM_INITDIALOG();
        case WM_NOTIFY: return OnMsg_WM_NOTIFY(reinterpret_cast<NMHDR*>(lParam));
        case WM_DESTROY: return OnMsg_WM_DESTROY();
        }
        return FALSE;
    }
    virtual INT_PTR OnMsg_WM_INITDIALOG() = 0;
    virtual bool Apply() = 0;  // false keeps the sheet open
    virtual INT_PTR OnTreeNotify(NMHDR*) { return FALSE; }
    virtual INT_PTR OnMsg_WM_DESTROY() { return FALSE; }

    INT_PTR Answer(LONG_PTR result)
    {
        // A dialog procedure returns TRUE for handled and leaves the real answer in this slot.
        SetWindowLongPtrA(Hwnd(), DWLP_MSGRESULT, result);
        return TRUE;
    }
    // PSN_APPLY and PSN_RESET can reach several pages; the current one alone asks for the close,
    // so there is one request.
    bool Current() const
    {
        return reinterpret_cast<HWND>(SendMessageA(GetParent(Hwnd()), PSM_GETCURRENTPAGEHWND, 0, 0)) == Hwnd();
    }

    ActivityLogSheetInfo* m_info;

private:
    INT_PTR OnMsg_WM_NOTIFY(NMHDR* header)
    {
        switch (header->code) {
        case PSN_SETACTIVE:
            // an earlier page refuses its first activation so that the start page opens
            if (m_info->startPage && m_number < m_info->startPage)
                return Answer(-1);
            if (m_number == m_info->startPage)
                m_info->startPage = 0;
            return Answer(0);
        case PSN_APPLY:
            // A failed check keeps the sheet open on the page concerned.
            if (!Apply())
                return Answer(PSNRET_INVALID_NOCHANGEPAGE);
            if (Current())
                RequestClose(m_info);
            return Answer(PSNRET_NOERROR);
        case PSN_RESET:
            if (Current())
                RequestClose(m_info);
            return TRUE;
        }
        return OnTreeNotify(header);
    }

    int m_number;
};

// "Record": filter, buffer size and the stop switch.
class CRecordPage : public CSheetPageAL {
public:
    using CSheetPageAL::CSheetPageAL;

private:
    INT_PTR OnMsg_WM_INITDIALOG() override
    {
        ActivityLogOptions options;
        // A temporary window keeps its options in its record; others are read afresh from the
        // stored settings.
        if (m_info->window && m_info->window->info.temporary)
            options = m_info->window->temporary;
        else
            ActivityLogSettingsRead(m_info->deviceKey.c_str(), &options);
        for (int i = 0; i < 9; ++i)
            CheckDlgButton(Hwnd(), IDC_AL_CLASS_FIRST + i, options.mask & kClassBits[i] ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemInt(Hwnd(), IDC_AL_BUFFER, static_cast<UINT>(options.bufferSize), FALSE);
        CheckDlgButton(Hwnd(), IDC_AL_STOP, options.stop ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    }
    bool Apply() override
    {
        BOOL read = FALSE;
        UINT size = GetDlgItemInt(Hwnd(), IDC_AL_BUFFER, &read, FALSE);
        // read is false for an empty or unusable number. Valid sizes run from 1 to 100000, both
        // included.
        if (!read || size < 1 || size > 100000) {
            // a close of the window during the box waits for it: the sheet goes with the window
            CViewModal::CScope modal(m_info->fromWindow ? m_info->owner : nullptr);
            xUtilMessageBox(Hwnd(), LoadText(IDS_AL_BUFFER_RANGE).c_str(), LoadText(IDS_AL_BUFFER_CAPTION).c_str(), 0,
                            IDI_INFORMATION);
            SetFocus(GetDlgItem(Hwnd(), IDC_AL_BUFFER));
            return false;
        }
        unsigned mask = 0;
        for (int i = 0; i < 9; ++i)
            if (IsDlgButtonChecked(Hwnd(), IDC_AL_CLASS_FIRST + i) == BST_CHECKED)
                mask |= kClassBits[i];
        bool stop = IsDlgButtonChecked(Hwnd(), IDC_AL_STOP) == BST_CHECKED;
        // Written to the record or to the settings; the window takes either over when the posted
        // IDM_AL_TAKE_OPTIONS arrives.
        if (m_info->window && m_info->window->info.temporary) {
            m_info->window->temporary.mask = mask;
            m_info->window->temporary.bufferSize = static_cast<int>(size);
            m_info->window->temporary.stop = stop;
        } else {
            ActivityLogSettingsWrite(m_info->deviceKey.c_str(), mask, static_cast<int>(size), stop);
        }
        return true;
    }
};

// "Advanced": whether closing asks to save.
class CAdvancedPage : public CSheetPageAL {
public:
    using CSheetPageAL::CSheetPageAL;

private:
    HWND Tree() const { return GetDlgItem(Hwnd(), IDC_AL_TREE); }
    INT_PTR OnMsg_WM_INITDIALOG() override
    {
        xDlgSettingsTreeFill(Tree(), m_info->deviceKey.c_str(), &m_info->saveBeforeClose, m_info->iniFile.c_str());
        return TRUE;
    }
    bool Apply() override
    {
        xDlgSettingsTreeStore(Tree(), m_info->deviceKey.c_str(), &m_info->saveBeforeClose, m_info->iniFile.c_str());
        return true;
    }
    INT_PTR OnTreeNotify(NMHDR* header) override
    {
        if (header->idFrom != IDC_AL_TREE)
            return FALSE;
        return xDlgSettingsTreeNotify(Tree(), header) ? Answer(TRUE) : FALSE;
    }
    INT_PTR OnMsg_WM_DESTROY() override
    {
        // Done in the page's WM_DESTROY, while its child tree still exists.
        xDlgSettingsTreeFree(Tree());
        return FALSE;
    }
};

void SheetEnds(ActivityLogSheetInfo* info, bool ok, bool current)
{
    // a temporary main window writes no settings
    if (ok && !xSkyraTempWindow(info->owner)) {
        const CDevParams& r = info->logging;
        // The switch has no entry of its own in this call: off is written as mask 0.
        ActivityLogWriteSettings(info->iniFile.c_str(), info->deviceKey.c_str(), r.logFileName,
                                 r.logSwitch ? r.logMask : 0);
    }
    if (current)
        RequestClose(info);
}

// Must run after the sheet window is gone, since its pages still use these templates and objects.
// The page "Logging" is not in the vector, because it deletes itself.
void FreeSheet(ActivityLogSheetInfo* info)
{
    for (void* t : info->templates)
        xUtilFree(t);
    for (CDlgBase* page : info->pages)
        delete page;
    delete info;
}

void SheetClose(ActivityLogSheetInfo* info)
{
    // Cleared first, so the window does not close the same sheet again in WM_DESTROY and can open
    // a new one.
    if (info->window)
        info->window->sheet = nullptr;
    HWND sheet = info->sheet;
    info->sheet = nullptr;
    if (sheet) {
        // Taken from the modeless windows while the handle is still valid.
        xPluginModelessUnregister(sheet);
        SendMessageA(sheet, WM_CLOSE, 0, 0);
        DestroyWindow(sheet);
    }
    // The owner may already be gone. If not, it was disabled when the sheet opened and must be
    // enabled again to take input.
    if (IsWindow(info->owner)) {
        EnableWindow(info->owner, TRUE);
        SetForegroundWindow(info->owner);
    }
    FreeSheet(info);
}

// On false, nothing was added to records and the page object stays with the caller.
bool AddPage(ActivityLogSheetInfo* info, std::vector<PROPSHEETPAGEA>& records, unsigned id, DLGPROC proc,
             LPARAM data)
{
    void* copy = xUtilCopyDialogTemplate(Module(), MAKEINTRESOURCEA(id));
    if (!copy)
        return false;
    info->templates.push_back(copy);
    PROPSHEETPAGEA page = {};
    page.dwSize = sizeof page;
    // The page is built from the copied template in memory, so the copy has to live as long as the
    // sheet.
    page.dwFlags = PSP_DLGINDIRECT;
    page.hInstance = Module();
    page.pResource = static_cast<LPCDLGTEMPLATEA>(copy);
    page.pfnDlgProc = proc;
    page.lParam = data;
    records.push_back(page);
    return true;
}

}  // namespace

bool ActivityLogPropertiesDlg(ActivityLogWndInfo* window, ObjDevice* device, HWND owner, const char* title,
                              int, const char* iniFile, int startPage)
{
    // A window on a file, or one that has dropped its device, has no options to edit.
    if (window && !window->info.device)
        return false;
    ActivityLogSheetInfo* info = new ActivityLogSheetInfo();
    info->owner = owner;
    info->fromWindow = window != nullptr;
    info->window = window;
    // Without a device, the sheet edits the entry "Default".
    info->deviceKey = device ? DeviceKey(device) : "Default";
    info->iniFile = iniFile ? iniFile : "";
    info->startPage = startPage;
    ObjOption& o = info->saveBeforeClose;
    o.key = "SaveBeforeClose";
    o.section = ACTIVITYLOG_SECTION;
    o.kind = OBJ_OPTION_RADIOGROUP;
    o.display = {LoadText(IDS_AL_SAVE_BEFORE_CLOSE), "0", LoadText(IDS_AL_NEVER), LoadText(IDS_AL_PROMPT)};
    o.defaultValue = 1;

    std::vector<PROPSHEETPAGEA> records;
    if (window) {
        CRecordPage* record = new CRecordPage(info, 1);
        // Entered in pages before AddPage, so FreeSheet deletes the object even if its template
        // cannot be loaded.
        info->pages.push_back(record);
        AddPage(info, records, IDD_AL_RECORD, CDlgBase::PageProc, reinterpret_cast<LPARAM>(record));
        // The page "Advanced" writes to the stored settings, so a temporary window goes without
        // it.
        if (!window->info.temporary) {
            CAdvancedPage* advanced = new CAdvancedPage(info, 2);
            info->pages.push_back(advanced);
            AddPage(info, records, IDD_AL_ADVANCED, CDlgBase::PageProc, reinterpret_cast<LPARAM>(advanced));
        }
    } else {
        char pattern[MAX_PATH] = "";
        unsigned mask = 0;
        info->logging.logSwitch = ActivityLogReadSettings(info->iniFile.c_str(), info->deviceKey.c_str(), pattern, &mask);
        info->logging.logMask = mask;
        std::snprintf(info->logging.logFileName, sizeof info->logging.logFileName, "%s", pattern);
        if (device)
            std::snprintf(info->logging.hostName, sizeof info->logging.hostName, "%s", info->deviceKey.c_str());
        // the page deletes itself with its window
        CLoggingPage* page = new CLoggingPage(&info->loggingRecord, info);
        // A page that was not added never gets a window that would delete it, so it is deleted
        // here.
        if (!AddPage(info, records, IDD_AL_LOGGING, CDlgBase::PageProc, reinterpret_cast<LPARAM>(page)))
            delete page;
    }
    char caption[400];
    if (title)
        std::snprintf(caption, sizeof caption, LoadText(window ? IDS_AL_OPTIONS_WINDOW : IDS_AL_OPTIONS_LOGGING).c_str(),
                      title);
    else
        std::snprintf(caption, sizeof caption, "%s", LoadText(IDS_AL_OPTIONS).c_str());
    PROPSHEETHEADERA header = {};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS | PSH_NOAPPLYNOW;
    header.hwndParent = owner;
    header.hInstance = Module();
    header.pszCaption = caption;
    header.nPages = static_cast<UINT>(records.size());
    header.ppsp = records.data();
    HWND sheet = records.empty() ? nullptr : reinterpret_cast<HWND>(PropertySheetA(&header));
    // Creation can fail with null or with -1; the pages and templates gathered so far are then
    // released.
    if (!sheet || sheet == reinterpret_cast<HWND>(-1)) {
        XTRACE("ActivityLogPropertiesDlg", "Could not create modeless propertysheet!");
        FreeSheet(info);
        return false;
    }
    info->sheet = sheet;
    if (window)
        window->sheet = info;
    // The sheet is modeless but blocks its owner's input. The owner's messages still run, so rows
    // go on arriving meanwhile.
    EnableWindow(owner, FALSE);
    xPluginModelessRegisterSheet(sheet, owner);
    return true;
}

void ActivityLogPropertiesClose(HWND, void* request)
{
    ActivityLogCloseRequest* r = static_cast<ActivityLogCloseRequest*>(request);
    if (!r)
        return;
    // SheetClose frees the sheet's state, so no pointer to it may be used afterwards; the request
    // itself is freed separately.
    if (r->sheet)
        SheetClose(r->sheet);
    delete r;
}

void xActivityLogPropertiesDestroy(HWND owner, void* request)
{
    ActivityLogPropertiesClose(owner, request);
}

void xActivityLogDevProperties(HWND mainWindow, ObjDevice* device, const char* title)
{
    // Without a window, the sheet shows the page "Logging" for the device's log file.
    ActivityLogPropertiesDlg(nullptr, device, mainWindow, title, 0, g_skyra.iniPath, 0);
}
