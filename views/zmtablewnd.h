// Table windows of the device views: one window over one SNMP table of a device (or a result
// file), for every table kind. A kind's description carries what its family and the kind
// itself do differently; the window class below does the rest.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "util/CWndBase.h"
#include "util/uthread.h"
#include "views/zmplugin.h"
#include "views/zmresultfile.h"
#include "views/zmwndlist.h"

class CTableWnd;
struct ObjOid;
struct SnmpLibColumn;
struct SnmpLibGetRequest;
struct SnmpLibSetRequest;
struct VarValue;
class CSNMPUser;

// Private messages of a table window.
enum : UINT {
    WM_TABLE_CURSOR = WM_APP + 100,  // the list view's cursor follows the busy flag
    WM_TABLE_DONE = WM_APP + 101,    // a request ended: wParam 0 a load, 1 an action (lParam 1 success)
    WM_TABLE_ROWS = WM_APP + 102,    // walked rows wait for the list: wParam 1 all of them now (the walk's end)
};

// Commands every table window knows.
enum : UINT {
    IDM_TABLE_REFRESH = 23001,
    IDM_TABLE_REFRESH_ALT = 3002,
    IDM_TABLE_CLOSE = 23006,
    IDM_TABLE_TOPMOST = 23009,
};

// Sort state of the kinds with the two-state toggle (at the list view's user data).
struct ListSortState {
    int32_t column;       // -1 until the first click
    int32_t direction;    // 0 or 1
    int32_t lastClicked;
};

enum TableSortPolicy : int {
    // CSortState {0, 2}: another column ascending, the same column turns 0 or 2 into 1, 1 into 0
    TABLE_SORT_THREE_STATE,
    // ListSortState {-1, 0, -1}: another column direction 0, the same column toggles 0 and 1
    TABLE_SORT_TWO_STATE,
};

// A walk without its link or table entry: "Missing OIDs!" either way, and then
enum TableMissingPolicy : int {
    TABLE_MISSING_IDLE,      // nothing else: no request, no completion
    TABLE_MISSING_COMPLETE,  // the completion at once (busy cleared, WM_TABLE_DONE posted)
};

// One list column: header string, width in quarters of the horizontal dialog base unit,
// LVCFMT_LEFT or LVCFMT_RIGHT.
struct TableColumn {
    unsigned headerId;
    int width;
    int format;
};

// Result files of a kind.
struct TableFileKind {
    ViewFileDialog dialog;
    UINT saveId;
    UINT loadId;
    int minFields;
    // One line of the row; false when the write failed.
    bool (*writeRow)(FILE* file, const void* row);
    // Fills the zeroed row from the fields of a line (at least minFields).
    void (*readRow)(void* row, char** fields, int count);
    // Whether a line of that many fields makes a row (the kind traces what it drops); null:
    // lines of at least minFields do.
    bool (*acceptLine)(int count);
};

// The reset action: an empty text SET to a uses entry after a question.
struct TableResetKind {
    int entry;               // position in the link's uses list, 0-based
    UINT commandId;
    unsigned questionId;
    unsigned failureId;
    LPCSTR questionIcon;     // null: IDI_EXCLAMATION
};

struct TableKind {
    PluginKind kind;            // window list of the kind
    const char* prefix;         // of the trace function names ("BTScan" gives "BTScanListLoad")
    const char* traceFile;      // source file named in trace lines
    const char* windowClass;
    const char* link;           // plug-in link, names compared without case
    const char* link2;          // another link that also passes the supported test (its
                                // entries are not used), or null
    const char* section;        // ini section of the window state
    int openBit;                // [OpenWindows] bit
    unsigned iconId;
    unsigned menuId;
    int listId;
    unsigned titleId;           // format with one "%s"
    int tableEntry;             // position in the link's uses list, 0-based
    const uint32_t* walkColumns;  // sub-identifiers below the entry, in delivery order
    int walkColumnCount;
    const TableColumn* columns;
    int columnCount;
    size_t rowSize;             // bytes of a row record (zeroed when made)
    // Converts a column's text into the row; false for a column it does not know.
    bool (*setColumn)(void* row, uint32_t column, const char* text);
    // Text of a cell (size DLG_VALUE_TEXT_SIZE).
    void (*cellText)(const void* row, int column, char* text, size_t size);
    // Order of two rows by a list column, before the direction is applied.
    int (*compare)(const void* a, const void* b, int column);
    TableSortPolicy sort;
    TableMissingPolicy missing;
    UINT refreshId;             // the kind's refresh command
    bool commonRefresh;         // 23001 and 3002 refresh too
    UINT closeId;               // the kind's close command
    bool eraseNothing;          // WM_ERASEBKGND answers 1 without painting
    const TableFileKind* file;  // null: no result files
    const TableResetKind* reset;  // null: no reset
    // Makes the window object of a kind with a class of its own; null: CTableWnd.
    CTableWnd* (*make)(const TableKind& kind, const WndCreateInfo& create, const char* filePath);
    // Row images: the program's bitmap strip of 16-pixel images (0: none) and a row's index.
    unsigned imageStripId;
    int imageCount;
    int (*rowImage)(const void* row);
    // The kind asks something first: WM_CREATE makes the list only and calls OnDeferredStart,
    // Show leaves the new window hidden; the kind calls StartTable when it is ready.
    bool deferred;
    // Whether a walked column holds text: its octet strings are taken as received (a short
    // one is not read as a number); null: no column does.
    bool (*textColumn)(uint32_t column);
};

// Record of a table window (the WndInfo first, as every view's).
struct TableWndInfo {
    WndInfo info;
    char* filePath;             // the file the window shows, null for a device window
    std::atomic<uint8_t> cancel;
    std::atomic<uint8_t> busy;
    void* extra;                // the kind's, null unless it uses it
};

class CTableWnd : public CWndBase, public CViewInfoOwner, public CViewModal {
public:
    // The window deletes itself when it goes.
    CTableWnd(const TableKind& kind, const WndCreateInfo& create, const char* filePath);
    ~CTableWnd() override;

    WndInfo* GetViewInfo() override { return &m_record.info; }
    const TableKind& Kind() const { return m_kind; }
    TableWndInfo& Record() { return m_record; }
    HWND ListView() const { return m_list; }
    bool IsBusy() const { return m_record.busy != 0; }

    // ---- entry points of a kind (the kinds' modules wrap them) ----

    // Registers the class once (result folder made for kinds with files); true when it exists.
    static BOOL RegisterKindClass(const TableKind& kind, HINSTANCE instance);
    static void UnregisterKindClass(const TableKind& kind);
    // Opens or raises the device's view; without a device a result file chosen in the open
    // dialog (kinds with files). Null when nothing was opened.
    static HWND Show(const TableKind& kind, const PluginOpenArgs& args);
    // Show for the kinds whose open window is raised only with args.show: without it the
    // device's open window is returned as it is.
    static HWND ShowRaisingWithFlag(const TableKind& kind, const PluginOpenArgs& args);
    // WM_CLOSE 2 to the device's view, then the kind's window state of the device deleted.
    static void DevViewClose(const TableKind& kind, HWND mainWindow, ObjDevice* device);
    static BOOL Supported(const TableKind& kind, ObjDevice* device);
    static BOOL WindowsClose(const TableKind& kind, HWND mainWindow);
    static int WindowsHide(const TableKind& kind, HWND mainWindow);
    static int WindowsShow(const TableKind& kind, HWND mainWindow);

    // Appends a row record (heap, owned by the list from now on) with its cells (GUI thread).
    // The row's index or -1.
    static int InsertRow(HWND listView, const TableKind& kind, void* row);
    // The row routine of the walks (argument: the list view). The rows gather in the window
    // and go into the list in batches on the GUI thread, at most one batch an interval while
    // the walk runs; the walk's end (count 0) inserts the rest before it returns.
    static void gSetDataCallback(void* argument, SnmpLibColumn* columns, int32_t count, const VarValue* index);
    // Sorts by a list column as a header click does.
    void SortByColumn(int column);

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnNcDestroy() override;

    // The first request of a deferred kind; false fails the creation.
    virtual bool OnDeferredStart() { return true; }
    // A deferred kind's columns, [OpenWindows] bit, placement (or fitted size, shown) and load;
    // the window state is stored from now on.
    void StartTable(BYTE show);
    // Columns of the kind made again (the rows must be gone): the old ones, their sort state
    // and images dropped.
    void RemakeColumns();
    // Sorts by the sort state's column and direction as they are; before the first click
    // (two-state kinds) by firstColumn, descending, when it is given, else not at all.
    void Resort(int firstColumn = -1);
    // The last field of a result file's header line; null: none.
    virtual const char* FileHeaderExtra() const { return nullptr; }
    // The show argument of the open that made the window.
    BYTE CreationShow() const { return m_creationShow; }

    // A command of the kind's own; false when the kind has none of that id.
    virtual bool OnKindCommand(UINT id) { return false; }
    // Menu states of the kind's own commands.
    virtual void OnKindInitMenu(HMENU menu) {}
    // After the list and its columns were made at WM_CREATE (before the first load).
    virtual void OnKindCreate() {}
    // A walked row record filled from its columns (receive thread: the record only); index:
    // the row's table index as the walk delivered it.
    virtual void OnKindRowRead(void* row, const VarValue* index) {}
    // A walked row was appended at item.
    virtual void OnKindRowInserted(int item, void* row) {}
    // The columns of a walk before it starts (their flags may be set).
    virtual void OnKindWalkColumns(SnmpLibColumn* columns, int count) {}
    // The uses entry walked and the title string; the kind's unless a window switches tables.
    virtual int KindTableEntry() const { return m_kind.tableEntry; }
    virtual unsigned KindTitleId() const { return m_kind.titleId; }
    // A message the table window does not handle; false: default handling.
    virtual bool OnKindMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) { return false; }
    // A key pressed in the list (LVN_KEYDOWN).
    virtual void OnKindListKey(WORD key) {}

    // Loads the table of the window's device (nothing while busy).
    virtual void ListLoad();
    void Refresh();
    void Reset();
    void Save();
    void Load();
    // Starts a SET of the request (its window, access, address, done and cancel filled
    // here; done is the table window's unless given); busy set. False when it was not sent
    // (the completion ran).
    bool StartSet(SnmpLibSetRequest* request, const ObjOid* node, bool empty, void (*done)(HWND, void*, int32_t) = nullptr);
    // A request to the window's device with access, address, cancel flag, locale and
    // columnCount zeroed columns; the caller adds what it asks and its callbacks (the
    // completion argument is the request).
    SnmpLibGetRequest* NewGetRequest(int columnCount);
    // A Get of the uses entry at position; the first value's text is copied into text (size,
    // left as it is without an answer). Busy while it runs; its end posts WM_COMMAND
    // doneCommand unless the window closes. Without the entry nothing is asked and doneCommand
    // is posted at once.
    void StartTextGet(int position, char* text, size_t size, UINT doneCommand);
    // Loads a result file into the empty list; false when it does not fit.
    virtual bool ReadFile(const char* path);
    void SetTitle(const char* name);
    // The first submenu of menu at the mouse position of WM_CONTEXTMENU, or for the
    // keyboard (lParam -1) at the centre of the focused selected row's icon.
    void TrackContextMenu(HMENU menu, LPARAM lParam);
    // Row records of the selected rows in list order.
    std::vector<const void*> SelectedRows() const;
    // In a request's completion (receive thread): msg posted to the window unless it is gone
    // or closing, then busy cleared as the last write to the window (it may be deleted at
    // once). True when msg was posted.
    static bool EndSet(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
    // The uses entry of the kind's link at a position, or null.
    const ObjOid* Entry(int position) const;
    void Trace(const char* function, const char* format, ...);

private:
    LRESULT OnMsg_WM_CREATE();
    LRESULT OnMsg_WM_CLOSE(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_DESTROY();
    LRESULT OnMsg_WM_SIZE(LPARAM lParam);
    LRESULT OnMsg_WM_SETFOCUS();
    LRESULT OnMsg_WM_SYSCOMMAND(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_COMMAND(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_INITMENU(HMENU menu);
    LRESULT OnMsg_WM_NOTIFY(const NMHDR* header);
    LRESULT OnMsg_WM_TABLE_CURSOR();
    LRESULT OnMsg_WM_TABLE_DONE(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_TABLE_ROWS(WPARAM wParam);
    LRESULT OnMsg_WM_APP_STOREVIEW(WPARAM wParam);
    LRESULT OnListMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    bool CreateList();
    void CreateColumns();
    void CompleteAtOnce();
    // Receive thread: a walked row for the list, with one WM_TABLE_ROWS a batch.
    void QueueRow(void* row);
    // The rows read so far appended to the list (GUI thread); with answerFirst a thread that
    // sent for them goes on before the list is drawn again.
    void InsertReadRows(bool answerFirst = false);
    // Receive thread, at a walk's end: returns when every row read is in the list, so that
    // they are there before the completion clears busy.
    void InsertReadRowsNow();
    static void gRowsTick(HWND window, UINT message, UINT_PTR id, DWORD time, void* self);
    // The stored placement, else topmost like the main window, fitted (and stored) and shown.
    void RestorePlacement(BYTE show, bool storeFitted);

    // A Get or walk ended: the request freed, then as EndSet.
    static void EndRequest(HWND window, void* request, UINT msg, WPARAM wParam, LPARAM lParam);
    static void gLoadDone(HWND window, void* argument, int32_t status);
    static void gTextRow(void* argument, SnmpLibColumn* columns, int32_t count, const VarValue* index);
    static void gTextDone(HWND window, void* argument, int32_t status);
    static void gSetDone(HWND window, void* argument, int32_t status);

    const TableKind& m_kind;
    const WndCreateInfo* m_create;  // during creation only
    char* m_createPath;
    TableWndInfo m_record;
    HWND m_list = nullptr;
    CWndSubclassOf<CTableWnd> m_listSubclass;
    bool* m_seen = nullptr;  // while being created: set when a message arrived (the window owns the object)
    BYTE m_creationShow = 0;
    bool m_tableStarted = false;
    // a close waits for the running request; the device is dropped meanwhile
    bool m_closing = false;
    // the running StartTextGet's target and end
    char* m_getText = nullptr;
    size_t m_getSize = 0;
    UINT m_getDone = 0;
    // walked rows on their way from the receive thread to the list
    UTIL_CRITSECT m_rowsLock;
    std::vector<void*> m_rowsRead;   // under m_rowsLock
    bool m_rowsPosted = false;       // under m_rowsLock: a WM_TABLE_ROWS is on its way
    DWORD m_rowsInsertedAt = 0;      // tick count of the last batch
    std::unique_ptr<CUtilTimer> m_rowsTimer;  // the next batch while the walk runs
};

// Ascending order of two numbers for the compare routines: -1, 0 or 1 (a difference of two
// 32-bit values would wrap).
template <class T>
int xTableOrder(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Order of two texts over the length of the first one (a text that begins the first one
// with more characters is equal to it).
inline int xTableTextOrderFirst(const char* a, const char* b)
{
    return std::strncmp(a, b, std::strlen(a));
}
// Text of a number scaled by 10 to exponent with that many decimals in the user's number
// format, without unit prefix; "" when it cannot be shown.
void xTableDecimalText(uint64_t number, int decimals, int exponent, char* text, size_t size);

// A received MAC text as MAC address with vendor when it has 12 characters, else "".
void xTableMacText(const char* received, char* text, size_t size);

class CMapping;
// The text a map gives a value (its resource string loaded) into out; "" when it has none.
void xTableMapText(const CMapping& map, int32_t value, char* out, size_t size);

// Fills the dispatcher's record of a kind with the table window's entry points.
template <const TableKind& K>
void xTableKindInstall()
{
    PluginKindEntries& e = xPluginKind(K.kind);
    e = PluginKindEntries{};
    e.open = [](const PluginOpenArgs& a) { return CTableWnd::Show(K, a); };
    e.registerClass = [](HINSTANCE i) { return CTableWnd::RegisterKindClass(K, i); };
    e.unregisterClass = [] { CTableWnd::UnregisterKindClass(K); };
    e.supported = [](ObjDevice* d) { return CTableWnd::Supported(K, d); };
    e.closeDevice = [](HWND m, ObjDevice* d) { CTableWnd::DevViewClose(K, m, d); };
    e.closeAll = [](HWND m) { return CTableWnd::WindowsClose(K, m); };
    e.hideAll = [](HWND m) { return CTableWnd::WindowsHide(K, m); };
    e.showAll = [](HWND m) { return CTableWnd::WindowsShow(K, m); };
}
