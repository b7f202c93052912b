// The table window of the device views and the entry points every table kind shares.
#include "views/zmtablewnd.h"

#include <commctrl.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/common/ZmProcess.h"
#include "source/zmobjdev.h"
#include "source/zmsnmpdirect.h"
#include "source/zmvalue.h"
#include "util/CFileReplace.h"
#include "util/WndControls.h"
#include "util/umapping.h"
#include "util/umisc.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "util/utrace.h"
#include "util/uwindow.h"
#include "views/zmviewaccess.h"

namespace {

// While a walk runs its rows go into the list at most once in this many milliseconds, so
// that the list is drawn once a batch.
constexpr DWORD kRowsInterval = 100;

HINSTANCE Instance()
{
    return GetModuleHandleA(nullptr);
}

// Each kind has one window list, found by its number. Show searches it before making a window and
// adds the new one, and OnMsg_WM_DESTROY takes the window out again.
CListWindow& List(const TableKind& kind)
{
    return xPluginWindowList(kind.kind);
}

// The name part of a path (behind the last backslash).
const char* FileName(const char* path)
{
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

// Arguments of one LVM_SORTITEMS.
struct SortRun {
    const TableKind* kind;
    int column;
    bool descending;
};

// A message to a list view's own procedure, past the busy-cursor subclass, which handles
// WM_SETCURSOR only: a message through a common-controls subclass costs two window-property
// look-ups, and under Wine each of them is a round trip to the server (the ten messages of a
// row took about half a millisecond that way, more than the walk spends on it).
LRESULT ListCall(HWND list, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Read once, at the first call, and then used for every list, since all of them are of the
    // WC_LISTVIEWA class. The value may be a handle instead of a plain address, so it is called
    // through CallWindowProcA and not directly.
    static const WNDPROC proc = reinterpret_cast<WNDPROC>(GetClassLongPtrA(list, GCLP_WNDPROC));
    return proc ? CallWindowProcA(proc, list, msg, wParam, lParam) : SendMessageA(list, msg, wParam, lParam);
}

// LVM_SORTITEMS hands over the lParam of two items, which InsertRow set to their row records, so
// the kind compares records and not the cell texts. The kind's compare knows the ascending order
// only; descending just turns its sign, and equal rows stay equal.
int CALLBACK gCompare(LPARAM a, LPARAM b, LPARAM sortRun)
{
    const SortRun* run = reinterpret_cast<const SortRun*>(sortRun);
    int result = run->kind->compare(reinterpret_cast<const void*>(a), reinterpret_cast<const void*>(b), run->column);
    return run->descending ? -result : result;
}

// The traced name is the kind's prefix joined to the function name, cut to 95 characters, so kinds
// that share this code can be told apart in the trace.
void KindTrace(const TableKind& kind, const char* function, const char* format, va_list args)
{
    char name[96];
    std::snprintf(name, sizeof name, "%s%s", kind.prefix, function);
    xUtilTraceLineV(kind.traceFile, 0, "Skyra", name, format, args);
}

void KindTraceF(const TableKind& kind, const char* function, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    KindTrace(kind, function, format, args);
    va_end(args);
}

}  // namespace

void xTableMapText(const CMapping& map, int32_t value, char* out, size_t size)
{
    // IntToText may fill the caller's buffer or point text at a string of its own. Only the second
    // case needs the copy, and copying a buffer onto itself is avoided. A value the map does not
    // know gives an empty text.
    char* text = out;
    if (!map.IntToText(value, &text, size))
        out[0] = 0;
    else if (text != out)
        xUtilStrCpySafe(out, size, text);
}

void xTableDecimalText(uint64_t number, int decimals, int exponent, char* text, size_t size)
{
    if (!DecimalFormat64(number, text, size, decimals, exponent, true)) {
        text[0] = 0;
        return;
    }
    // no unit prefix: no blank before it
    size_t n = std::strlen(text);
    // Trims from the end only: "1500 " becomes "1500", while a blank before a unit, as in "1.5 k",
    // stays. The test of n keeps a text of blanks from running below the start of the buffer.
    while (n && text[n - 1] == ' ')
        text[--n] = 0;
}

// Twelve characters are the six bytes of a MAC address at two hex digits each. Any other length,
// an empty value included, gives an empty cell, and so does a text that xDlgMacText turns down.
void xTableMacText(const char* received, char* text, size_t size)
{
    text[0] = 0;
    if (std::strlen(received) != 12)
        return;
    VarValue value;
    value.SetText(received);
    if (!xDlgMacText(value, text, size, true))
        text[0] = 0;
}

// ---- entry points -------------------------------------------------------------------------

BOOL CTableWnd::RegisterKindClass(const TableKind& kind, HINSTANCE instance)
{
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    // A class that is registered already is left as it is, so a second call does no harm. The
    // query has written into wc, which is why the structure starts afresh before it is filled.
    if (!GetClassInfoExA(instance, kind.windowClass, &wc)) {
        wc = WNDCLASSEXA{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.hInstance = instance;
        wc.hIcon = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(kind.iconId), IMAGE_ICON, 0, 0,
                                                 LR_SHARED | LR_CREATEDIBSECTION | LR_DEFAULTSIZE));
        wc.hbrBackground = CreateSolidBrush(RGB(204, 204, 204));
        wc.lpszClassName = kind.windowClass;
        if (!CWndBase::RegisterClass(wc)) {
            // A class that failed to register has not taken over the brush, so it is still ours to
            // delete.
            DeleteObject(wc.hbrBackground);
            return FALSE;
        }
    }
    if (kind.file) {
        char folder[MAX_PATH];
        // Called for its side effect, making the folder. The path is dropped, and a failure does
        // not stop the registration.
        xViewResultFolder(kind.file->dialog.folder, folder);
    }
    return TRUE;
}

void CTableWnd::UnregisterKindClass(const TableKind& kind)
{
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    bool known = GetClassInfoExA(Instance(), kind.windowClass, &wc) != FALSE;
    if (UnregisterClassA(kind.windowClass, Instance()) && known && wc.hbrBackground)
        DeleteObject(wc.hbrBackground);
}

// Brings up the table of a device or of a result file. A device that has a window for this main
// window gets that window back instead of a second one. Without a device the user picks a file,
// and a kind without files has nothing to show. Null means cancelled, nothing to show or a failed
// creation.
HWND CTableWnd::Show(const TableKind& kind, const PluginOpenArgs& args)
{
    WndCreateInfo create;
    WndCreateInfoInit(&create, args.mainWindow, args.device, nullptr);
    char path[MAX_PATH] = "";
    char format[256] = "", title[320] = "";
    xUtilLoadString(Instance(), kind.titleId, format, sizeof format);
    if (args.device) {
        // A hidden window is shown, a minimised one restored and any other brought to the front.
        // Its view state is stored afterwards, so that the stored state has the window as it is
        // now.
        if (HWND open = List(kind).FindWindowA(args.mainWindow, nullptr, args.device)) {
            if (!IsWindowVisible(open))
                ShowWindow(open, SW_SHOW);
            else if (IsIconic(open))
                ShowWindow(open, SW_RESTORE);
            else
                SetForegroundWindow(open);
            SendMessageA(open, WM_APP_STOREVIEW, 0, 0);
            WndCreateInfoFree(&create);
            return open;
        }
        std::snprintf(title, sizeof title, format, args.title ? args.title : "");
        // The title that WndCreateInfoInit left is replaced by a copy of the caller's. It has to
        // come from the malloc family, because it is released with free.
        std::free(create.title);
        create.title = _strdup(args.title ? args.title : "");
    } else if (kind.file) {
        if (!xViewFileOpenDialog(args.mainWindow, kind.file->dialog, path)) {
            WndCreateInfoFree(&create);
            return nullptr;
        }
        std::snprintf(title, sizeof title, format, FileName(path));
    } else {
        KindTraceF(kind, "DevViewShow", "Missing device!");
        WndCreateInfoFree(&create);
        return nullptr;
    }
    if (create.temporary)
        xPluginTitleTempSuffix(args.mainWindow, title, std::strlen(title));

    CTableWnd* view = kind.make ? kind.make(kind, create, path[0] ? path : nullptr)
                                : new CTableWnd(kind, create, path[0] ? path : nullptr);
    // Tells the two kinds of failed creation apart. Once a message has reached OnMessage the
    // window owns the object and OnNcDestroy has deleted it, so view must not be touched again;
    // without any message it is still ours to delete. The flag is a local, so m_seen is cleared as
    // soon as the window exists.
    bool seen = false;
    view->m_seen = &seen;
    view->m_creationShow = args.show;
    HWND window = view->Create(0, kind.windowClass, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                               xUtilLoadMenu(Instance(), MAKEINTRESOURCEA(kind.menuId)), Instance());
    if (window) {
        view->m_seen = nullptr;
        List(kind).AddWindow(window);
        // A deferred kind has no columns to place or fit yet; StartTable restores its placement
        // when it makes them.
        if (!kind.deferred)
            view->RestorePlacement(args.show, false);
    } else if (!seen) {
        // not bound: nothing deleted it
        delete view;
    }
    WndCreateInfoFree(&create);
    return window;
}

// With a device and no show flag, a window that is open already is returned untouched, neither
// shown nor raised. All other cases go the way of Show.
HWND CTableWnd::ShowRaisingWithFlag(const TableKind& kind, const PluginOpenArgs& args)
{
    if (args.device && !args.show)
        if (HWND open = List(kind).FindWindowA(args.mainWindow, nullptr, args.device))
            return open;
    return Show(kind, args);
}

// A stored state wins and ends the matter. Otherwise the window gets defaults: topmost if its main
// window is topmost, since it could be hidden behind it, and columns fitted to the list. With
// storeFitted these defaults are stored, so that the next restore finds them.
void CTableWnd::RestorePlacement(BYTE show, bool storeFitted)
{
    HWND window = Hwnd();
    ObjDevice* device = m_record.info.device;
    if (xPluginWindowStateRestore(window, m_list, m_kind.section, device, show))
        return;
    HWND mainWindow = m_record.info.mainWindow;
    if (mainWindow && (GetWindowLongA(mainWindow, GWL_EXSTYLE) & WS_EX_TOPMOST))
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    xPluginWindowFitColumns(window, m_list);
    if (storeFitted)
        xPluginWindowStateStore(window, mainWindow, m_list, m_kind.section, device, false);
    ShowWindow(window, SW_RESTORE);
}

// The second half of a deferred kind's creation. The flag comes first, because WM_APP_STOREVIEW
// stores nothing until it is set. The columns must exist before rows are loaded and before the
// placement is restored or fitted to them.
void CTableWnd::StartTable(BYTE show)
{
    m_tableStarted = true;
    CreateColumns();
    ListLoad();
    if (ObjDevice* device = m_record.info.device) {
        char host[UTIL_IPADDRESS_TEXT_SIZE];
        xPluginOpenWindowSet(m_record.info.mainWindow, xObjGetDeviceHost(device, host), m_kind.openBit);
    }
    RestorePlacement(show, true);
}

// The close is sent, not posted: when it returns, the window is either gone or, if a request or
// modal loop held it up, has dropped its device. The stored state is deleted afterwards, also when
// no window was open.
void CTableWnd::DevViewClose(const TableKind& kind, HWND mainWindow, ObjDevice* device)
{
    if (HWND window = List(kind).FindWindowA(mainWindow, nullptr, device))
        SendMessageA(window, WM_CLOSE, 2, 0);
    xPluginDevViewStateDelete(mainWindow, kind.section, device);
}

// No device counts as supported. With a device, one of the kind's two links is enough.
BOOL CTableWnd::Supported(const TableKind& kind, ObjDevice* device)
{
    return !device || xPluginLinkFind(device, kind.link) || (kind.link2 && xPluginLinkFind(device, kind.link2));
}

// The positions are stored first, while the windows still exist to be asked for them.
BOOL CTableWnd::WindowsClose(const TableKind& kind, HWND mainWindow)
{
    List(kind).PositionsStore(mainWindow, WNDLIST_ANY_DEVICE);
    return List(kind).CloseWindows(mainWindow, WNDLIST_ANY_DEVICE);
}

int CTableWnd::WindowsHide(const TableKind& kind, HWND mainWindow)
{
    List(kind).PositionsStore(mainWindow, WNDLIST_ANY_DEVICE);
    return List(kind).HideWindows(mainWindow);
}

int CTableWnd::WindowsShow(const TableKind& kind, HWND mainWindow)
{
    return List(kind).ShowWindows(mainWindow);
}

// ---- the window ---------------------------------------------------------------------------

CTableWnd::CTableWnd(const TableKind& kind, const WndCreateInfo& create, const char* filePath)
    : m_kind(kind), m_create(&create), m_createPath(filePath ? _strdup(filePath) : nullptr),
      m_listSubclass(this, &CTableWnd::OnListMessage), m_rowsLock(xUtilCreateCritSect())
{
    m_record.info = WndInfo{};
    m_record.filePath = nullptr;
    m_record.cancel = 0;
    m_record.busy = 0;
    m_record.extra = nullptr;
}

// OnMsg_WM_CREATE moves m_createPath into the record, so there is a path to free here only when
// the window never got that far.
CTableWnd::~CTableWnd()
{
    std::free(m_createPath);
    if (m_rowsLock)
        xUtilDeleteCritSect(m_rowsLock);
}

// WM_NCDESTROY is the last message of a window, so the object ends with it. Nothing may use this
// after the call.
void CTableWnd::OnNcDestroy()
{
    delete this;
}

void CTableWnd::Trace(const char* function, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    KindTrace(m_kind, function, format, args);
    va_end(args);
}

LRESULT CTableWnd::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (m_seen)
        *m_seen = true;
    switch (msg) {
    case WM_CREATE: return OnMsg_WM_CREATE();
    case WM_CLOSE: return OnMsg_WM_CLOSE(wParam, lParam);
    case WM_DESTROY: return OnMsg_WM_DESTROY();
    case WM_SIZE: return OnMsg_WM_SIZE(lParam);
    case WM_SETFOCUS: return OnMsg_WM_SETFOCUS();
    case WM_SYSCOMMAND: return OnMsg_WM_SYSCOMMAND(wParam, lParam);
    case WM_COMMAND: return OnMsg_WM_COMMAND(wParam, lParam);
    case WM_INITMENU: return OnMsg_WM_INITMENU(reinterpret_cast<HMENU>(wParam));
    case WM_NOTIFY: return OnMsg_WM_NOTIFY(reinterpret_cast<const NMHDR*>(lParam));
    // Answering 1 claims the background as erased, which avoids a flicker; the list covers the
    // whole client area anyway.
    case WM_ERASEBKGND: return m_kind.eraseNothing ? 1 : DefProc(msg, wParam, lParam);
    case WM_TABLE_CURSOR: return OnMsg_WM_TABLE_CURSOR();
    case WM_TABLE_DONE: return OnMsg_WM_TABLE_DONE(wParam, lParam);
    case WM_TABLE_ROWS: return OnMsg_WM_TABLE_ROWS(wParam);
    case WM_APP_STOREVIEW: return OnMsg_WM_APP_STOREVIEW(wParam);
    default: {
        LRESULT result = 0;
        return OnKindMessage(msg, wParam, lParam, &result) ? result : DefProc(msg, wParam, lParam);
    }
    }
}

LRESULT CTableWnd::OnMsg_WM_CREATE()
{
    // m_create points at a local of Show, valid only during the creation. What the window needs
    // later is put into the record here, and the pointer is cleared below. The file path changes
    // owner as well and is freed in OnMsg_WM_DESTROY.
    WndInfoFromCreate(&m_record.info, m_create, Hwnd());
    m_rowsTimer.reset(new CUtilTimer(Hwnd(), &CTableWnd::gRowsTick, this, kRowsInterval));
    m_record.filePath = m_createPath;
    m_createPath = nullptr;
    m_create = nullptr;
    ObjDevice* device = m_record.info.device;
    if (m_kind.deferred) {
        // without a device only a kind's result file
        if ((!device && !(m_record.filePath && m_kind.file)) || !CreateList())
            return -1;
        // An answer of -1 makes the system destroy the window, so the creation in Show yields
        // null. The same holds for every -1 below.
        return OnDeferredStart() ? 0 : -1;
    }
    if (device) {
        char host[UTIL_IPADDRESS_TEXT_SIZE];
        xPluginOpenWindowSet(m_record.info.mainWindow, xObjGetDeviceHost(device, host), m_kind.openBit);
    }
    if (!CreateList())
        return -1;
    CreateColumns();
    OnKindCreate();
    if (device) {
        ListLoad();
        return 0;
    }
    // A file window has all its rows before the creation returns, unlike a device window, whose
    // rows arrive from a walk. A file with the wrong header ends the creation.
    if (m_record.filePath && m_kind.file)
        return ReadFile(m_record.filePath) ? 0 : -1;
    Trace("WndProc", "Missing device!");
    return -1;
}

bool CTableWnd::CreateList()
{
    // Created without a size, as OnMsg_WM_SIZE stretches it over the client area.
    // LVS_SHOWSELALWAYS keeps the selection visible when another window has the focus.
    m_list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_SHOWSELALWAYS | LVS_REPORT, 0, 0, 0, 0,
                             Hwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(m_kind.listId)), Instance(),
                             nullptr);
    if (!m_list) {
        Trace("WndProc", "No list view!");
        return false;
    }
    m_listSubclass.Attach(m_list);
    xUtilSetWindowTheme(m_list, L"ListView", L"Explorer", nullptr);
    xUtilListViewSetExStyles(m_list);
    return true;
}

void CTableWnd::CreateColumns()
{
    void* state;
    // The list's user data holds a sort state of one of two types, and m_kind.sort alone tells
    // which; SortByColumn and Resort cast by the same test. It comes from malloc in both cases
    // because RemakeColumns releases it with free. If the memory is missing the pointer stays null
    // and the list just does not sort.
    if (m_kind.sort == TABLE_SORT_THREE_STATE) {
        state = std::malloc(sizeof(CSortState));
        if (state)
            new (state) CSortState();
    } else {
        state = std::malloc(sizeof(ListSortState));
        if (state)
            *static_cast<ListSortState*>(state) = ListSortState{-1, 0, -1};
    }
    SetWindowLongPtrA(m_list, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    if (m_kind.imageStripId) {
        // the list view frees it with itself
        if (HIMAGELIST images = xUtilLoadImageStrip(Instance(), m_kind.imageStripId, m_kind.imageCount, 16)) {
            HIMAGELIST old = reinterpret_cast<HIMAGELIST>(
                SendMessageA(m_list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images)));
            if (old)
                ImageList_Destroy(old);
        }
    }
    const int unit = LOWORD(GetDialogBaseUnits());
    for (int c = 0; c < m_kind.columnCount; ++c) {
        const TableColumn& column = m_kind.columns[c];
        char header[256] = "";
        xUtilLoadString(Instance(), column.headerId, header, sizeof header);
        LVCOLUMNA lv = {};
        lv.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        lv.fmt = column.format;
        // Widths are given in horizontal dialog units, four to an average character. With a base
        // unit of 8 pixels a width of 60 gives 8 * 60 / 4 = 120 pixels. Multiplying first keeps
        // the precision: 7 * 50 / 4 is 87, while 50 / 4 * 7 would be 84.
        lv.cx = unit * column.width / 4;
        lv.pszText = header;
        lv.iSubItem = c;
        SendMessageA(m_list, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&lv));
    }
}

// Builds the columns anew from the kind's table. The sort state is freed first, since
// CreateColumns puts a new one in its place, so the chosen sort column is forgotten.
void CTableWnd::RemakeColumns()
{
    std::free(reinterpret_cast<void*>(GetWindowLongPtrA(m_list, GWLP_USERDATA)));
    SetWindowLongPtrA(m_list, GWLP_USERDATA, 0);
    // The remaining columns move up after each deletion, so column 0 is deleted until the message
    // fails because none is left.
    while (SendMessageA(m_list, LVM_DELETECOLUMN, 0, 0))
        ;
    CreateColumns();
}

void CTableWnd::SetTitle(const char* name)
{
    char format[256] = "", title[320] = "";
    xUtilLoadString(Instance(), KindTitleId(), format, sizeof format);
    std::snprintf(title, sizeof title, format, name ? name : "");
    if (m_record.info.temporary)
        xPluginTitleTempSuffix(m_record.info.mainWindow, title, std::strlen(title));
    SetWindowTextA(Hwnd(), title);
}

void CTableWnd::TrackContextMenu(HMENU menu, LPARAM lParam)
{
    if (!menu)
        return;
    // The coordinates are signed, since a monitor left of or above the primary one has negative
    // ones: a low word of 0xFFF6 is -10 and not 65526.
    POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    // -1 means the menu was asked for by keyboard and there is no mouse position. It then opens at
    // the middle of the icon of the focused, selected row; with an icon from 4 to 20 that is x =
    // 12. Without such a row no menu opens.
    if (lParam == -1) {
        int item = static_cast<int>(
            SendMessageA(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED | LVNI_SELECTED));
        RECT box = {};
        // LVM_GETITEMRECT reads from left which rectangle is wanted before it overwrites the
        // structure.
        box.left = LVIR_ICON;
        if (item < 0 || !SendMessageA(m_list, LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&box)))
            return;
        at = {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
        ClientToScreen(m_list, &at);
    }
    // The menu runs a message loop of its own, in which a close can arrive. The scope covers that
    // loop, so that OnMsg_WM_CLOSE can hold the close back until this method has returned. The
    // menu itself stays the caller's to destroy.
    CViewModal::CScope modal(Hwnd());
    TrackPopupMenu(GetSubMenu(menu, 0), TPM_RIGHTBUTTON, at.x, at.y, 0, Hwnd(), nullptr);
}

std::vector<const void*> CTableWnd::SelectedRows() const
{
    std::vector<const void*> rows;
    // Each search starts behind the item given, so -1 includes row 0. With rows 2 and 5 selected,
    // i runs 2, 5, -1. The records still belong to the list, so the result is good only until its
    // items are cleared.
    for (int i = -1;
         (i = static_cast<int>(SendMessageA(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0;) {
        LVITEMA item = {};
        item.mask = LVIF_PARAM;
        item.iItem = i;
        if (SendMessageA(m_list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) && item.lParam)
            rows.push_back(reinterpret_cast<const void*>(item.lParam));
    }
    return rows;
}

bool CTableWnd::EndSet(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CTableWnd* self = CWndBase::From<CTableWnd>(window);
    if (!self)
        return false;
    // A set cancel flag means that a close has begun. The end message is then dropped, and
    // clearing busy is all that the waiting WM_CLOSE needs to go through.
    const bool closing = self->m_record.cancel != 0;
    if (!closing)
        PostMessageA(window, msg, wParam, lParam);
    // the last write: the window may go as soon as busy is clear
    self->m_record.busy = 0;
    return !closing;
}

// Finds an OID of the kind by its position in the link's list: with three OIDs, 0 to 2 can be
// found, while -1 and 3 give null. An empty OID counts as missing too. The pointer leads into the
// link's own list, so it must not outlive that.
const ObjOid* CTableWnd::Entry(int position) const
{
    // the kind's own link only: link2 serves the supported test
    ObjPlugin* link = xPluginLinkFind(m_record.info.device, m_kind.link);
    if (!link || position < 0 || static_cast<size_t>(position) >= link->oids.size())
        return nullptr;
    const ObjOid& oid = link->oids[static_cast<size_t>(position)];
    return oid.length > 0 ? &oid : nullptr;
}

// Starts the walk and returns; the rows arrive through gSetDataCallback and the end through
// gLoadDone. The list is not emptied here, so a caller that reloads has to clear it first, as
// Refresh does.
void CTableWnd::ListLoad()
{
    ObjDevice* device = m_record.info.device;
    // One request at a time: all of them share the record's cancel and busy flags.
    if (!device || m_record.busy)
        return;
    SetTitle(m_record.info.title);
    const ObjOid* found = Entry(KindTableEntry());
    if (!found) {
        Trace("ListLoad", "Missing OIDs!");
        if (m_kind.missing == TABLE_MISSING_COMPLETE)
            CompleteAtOnce();
        return;
    }
    // the whole entry OID is the base of the walk
    ObjOid* entry = const_cast<ObjOid*>(found);
    entry->fixedLength = entry->length;

    SnmpLibGetRequest* request = NewGetRequest(m_kind.walkColumnCount);
    for (int i = 0; i < m_kind.walkColumnCount; ++i) {
        request->columns[i].column = m_kind.walkColumns[i];
        request->columns[i].asReceived = m_kind.textColumn && m_kind.textColumn(m_kind.walkColumns[i]);
    }
    OnKindWalkColumns(request->columns, m_kind.walkColumnCount);
    // The row routine gets the list and not the window, and gSetDataCallback finds the window as
    // its parent.
    request->rowArgument = m_list;
    request->done = &CTableWnd::gLoadDone;
    request->row = &CTableWnd::gSetDataCallback;
    request->oids = entry;
    // Both flags are set before the request starts. It ends on another thread, and setting busy
    // afterwards could overwrite the 0 of a quick end and leave the window busy for good.
    m_record.cancel = 0;
    m_record.busy = 1;
    xSnmpLibGetNextRequest(request);
}

SnmpLibGetRequest* CTableWnd::NewGetRequest(int columnCount)
{
    return xViewGetRequest(Hwnd(), m_record.info.device, columnCount, &m_record.cancel);
}

// Reads one value into the caller's buffer and then raises doneCommand as a WM_COMMAND. The buffer
// must stay valid until that arrives. A missing OID posts the command as well, so the caller has
// one path to go on from; a close that begins meanwhile suppresses the command of a running
// request.
void CTableWnd::StartTextGet(int position, char* text, size_t size, UINT doneCommand)
{
    const ObjOid* entry = Entry(position);
    if (!entry) {
        PostMessageA(Hwnd(), WM_COMMAND, doneCommand, 0);
        return;
    }
    m_getText = text;
    m_getSize = size;
    m_getDone = doneCommand;
    SnmpLibGetRequest* request = NewGetRequest(1);
    request->done = &CTableWnd::gTextDone;
    request->row = &CTableWnd::gTextRow;
    request->oids = entry;
    m_record.cancel = 0;
    m_record.busy = 1;
    xSnmpLibGetRequest(request);
}

// Receive thread: the text, read on the GUI thread once the request ended.
void CTableWnd::gTextRow(void* argument, SnmpLibColumn* columns, int32_t count, const VarValue*)
{
    CTableWnd* self = CWndBase::From<CTableWnd>(static_cast<HWND>(argument));
    if (self && count > 0 && self->m_getText)
        xUtilStrCpySafe(self->m_getText, self->m_getSize, columns[0].text);
}

// The status is not passed on. After a failed get the command comes all the same and the buffer
// holds what it held before, so the caller should empty it beforehand.
void CTableWnd::gTextDone(HWND window, void* argument, int32_t)
{
    CTableWnd* self = CWndBase::From<CTableWnd>(window);
    EndRequest(window, argument, WM_COMMAND, self ? self->m_getDone : 0, 0);
}

// Ends a load that had nothing to ask for. The message is posted, so it arrives after the current
// handler has returned, like the end of a real walk.
void CTableWnd::CompleteAtOnce()
{
    m_record.busy = 0;
    PostMessageA(Hwnd(), WM_TABLE_DONE, 0, 0);
}

// The request holds the address of the window's cancel flag, so it is freed before EndSet clears
// busy and lets the window go.
void CTableWnd::EndRequest(HWND window, void* argument, UINT msg, WPARAM wParam, LPARAM lParam)
{
    xViewGetRequestFree(static_cast<SnmpLibGetRequest*>(argument));
    EndSet(window, msg, wParam, lParam);
}

void CTableWnd::gLoadDone(HWND window, void* argument, int32_t)
{
    // a walk that ended without its end call (time-out, refusal) keeps its rows too
    if (CTableWnd* self = CWndBase::From<CTableWnd>(window))
        self->InsertReadRowsNow();
    EndRequest(window, argument, WM_TABLE_DONE, 0, 0);
}

// Runs on the receive thread for each row of the walk, so it builds the record but leaves the list
// alone; QueueRow carries it over to the GUI thread. A call without columns is the walk's end. The
// record starts zeroed, so a column that did not come reads as 0, and an unknown one is traced
// without losing the row.
void CTableWnd::gSetDataCallback(void* argument, SnmpLibColumn* columns, int32_t count, const VarValue* index)
{
    HWND list = static_cast<HWND>(argument);
    CTableWnd* self = CWndBase::From<CTableWnd>(GetParent(list));
    if (!self)
        return;
    if (count < 1) {
        self->InsertReadRowsNow();
        return;
    }
    const TableKind& kind = self->m_kind;
    void* row = std::calloc(1, kind.rowSize);
    if (!row)
        return;
    for (int i = 0; i < count; ++i)
        if (!kind.setColumn(row, columns[i].column, columns[i].text))
            KindTraceF(kind, "SetDataCallback", "Unknown index: %d!", static_cast<int>(columns[i].column));
    self->OnKindRowRead(row, index);
    self->QueueRow(row);
}

// Takes over the row. Only the first row after an emptied queue posts WM_TABLE_ROWS, so fifty rows
// read before the GUI thread gets to it cost one message.
void CTableWnd::QueueRow(void* row)
{
    xUtilEnterCritSect(m_rowsLock);
    bool queued = true;
    // The exception must not leave this block, or the lock would stay held and the GUI thread
    // would hang at its next batch.
    try {
        m_rowsRead.push_back(row);
    } catch (const std::bad_alloc&) {
        queued = false;
    }
    const bool notify = queued && !m_rowsPosted;
    if (notify)
        m_rowsPosted = true;
    xUtilLeaveCritSect(m_rowsLock);
    if (!queued) {
        std::free(row);
        Trace("SetDataCallback", "No memory for a row!");
        return;
    }
    if (notify && !PostMessageA(Hwnd(), WM_TABLE_ROWS, 0, 0)) {
        // the next row tries again, the walk's end inserts them all the same
        xUtilEnterCritSect(m_rowsLock);
        m_rowsPosted = false;
        xUtilLeaveCritSect(m_rowsLock);
    }
}

// Moves the queued rows into the list, on the GUI thread. The swap keeps the lock short, so the
// receive thread does not wait for the list. Clearing m_rowsPosted under the same lock lets the
// next row post again. With answerFirst a sender on another thread is released before the redraw;
// for a call from the own thread InSendMessage is false and nothing is answered early.
void CTableWnd::InsertReadRows(bool answerFirst)
{
    if (m_rowsTimer)
        m_rowsTimer->Stop();
    std::vector<void*> rows;
    xUtilEnterCritSect(m_rowsLock);
    rows.swap(m_rowsRead);
    m_rowsPosted = false;
    xUtilLeaveCritSect(m_rowsLock);
    if (rows.empty())
        return;
    // the list is drawn once for the batch
    SendMessageA(m_list, WM_SETREDRAW, FALSE, 0);
    for (void* row : rows) {
        const int item = InsertRow(m_list, m_kind, row);
        // When the insertion failed, InsertRow has freed the row already, so it must not be handed
        // on.
        if (item >= 0)
            OnKindRowInserted(item, row);
    }
    // the walk's end waits for the rows, not for the list's redraw
    if (answerFirst && InSendMessage())
        ReplyMessage(0);
    SendMessageA(m_list, WM_SETREDRAW, TRUE, 0);
    // Taken after the redraw, so the interval counts from the end of a batch and a slow redraw
    // does not use it up.
    m_rowsInsertedAt = GetTickCount();
}

// Sent, not posted, so the rows are in the list before the caller goes on to post WM_TABLE_DONE.
// The lock is released before sending: the GUI thread needs it to take the rows, and both threads
// would wait for each other otherwise.
void CTableWnd::InsertReadRowsNow()
{
    xUtilEnterCritSect(m_rowsLock);
    const bool waiting = !m_rowsRead.empty();
    xUtilLeaveCritSect(m_rowsLock);
    // rows the GUI thread took already are in the list before it handles anything else
    if (waiting)
        SendMessageA(Hwnd(), WM_TABLE_ROWS, 1, 0);
}

void CTableWnd::gRowsTick(HWND, UINT, UINT_PTR, DWORD, void* self)
{
    static_cast<CTableWnd*>(self)->InsertReadRows();
}

// Appends a record and takes it over: it becomes the item's lParam, or is freed when the list
// refuses it and -1 is returned. The item goes in without text, so the loop fills column 0 as
// well.
int CTableWnd::InsertRow(HWND listView, const TableKind& kind, void* row)
{
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = static_cast<int>(ListCall(listView, LVM_GETITEMCOUNT, 0, 0));
    item.lParam = reinterpret_cast<LPARAM>(row);
    if (kind.rowImage) {
        item.mask |= LVIF_IMAGE;
        item.iImage = kind.rowImage(row);
    }
    int index = static_cast<int>(ListCall(listView, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    if (index < 0) {
        std::free(row);
        return -1;
    }
    char text[DLG_VALUE_TEXT_SIZE];
    for (int c = 0; c < kind.columnCount; ++c) {
        // Emptied for each cell, so that a kind that writes nothing for a column leaves it blank
        // instead of repeating the cell before.
        text[0] = 0;
        kind.cellText(row, c, text, sizeof text);
        LVITEMA cell = {};
        cell.iSubItem = c;
        cell.pszText = text;
        ListCall(listView, LVM_SETITEMTEXTA, index, reinterpret_cast<LPARAM>(&cell));
    }
    return index;
}

// A new column starts ascending and a further click on it turns the order: column 2 clicked twice
// is ascending, then descending, and a click on column 3 after that is ascending again.
void CTableWnd::SortByColumn(int column)
{
    void* state = reinterpret_cast<void*>(GetWindowLongPtrA(m_list, GWLP_USERDATA));
    if (!state)
        return;
    SortRun run = {&m_kind, column, false};
    if (m_kind.sort == TABLE_SORT_THREE_STATE) {
        CSortState* sort = static_cast<CSortState*>(state);
        if (sort->column != column) {
            sort->column = column;
            sort->direction = 0;
        } else {
            sort->direction = sort->direction == 1 ? 0 : 1;
        }
        run.descending = sort->direction == 1;
    } else {
        ListSortState* sort = static_cast<ListSortState*>(state);
        sort->lastClicked = column;
        if (sort->column == column) {
            sort->direction = sort->direction ? 0 : 1;
        } else {
            sort->column = column;
            sort->direction = 0;
        }
        run.descending = sort->direction == 1;
    }
    SendMessageA(m_list, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&run), reinterpret_cast<LPARAM>(&gCompare));
}

// Applies the current order again, for instance after rows were added, without turning it as a
// click would. In a two-state list without a sort column, firstColumn becomes that column,
// descending; a negative one leaves the list unsorted. A three-state list ignores it, and its
// direction 2 means no sorting.
void CTableWnd::Resort(int firstColumn)
{
    void* state = reinterpret_cast<void*>(GetWindowLongPtrA(m_list, GWLP_USERDATA));
    if (!state)
        return;
    SortRun run = {&m_kind, -1, false};
    if (m_kind.sort == TABLE_SORT_THREE_STATE) {
        const CSortState* sort = static_cast<CSortState*>(state);
        run.column = sort->direction == 2 ? -1 : sort->column;
        run.descending = sort->direction == 1;
    } else {
        ListSortState* sort = static_cast<ListSortState*>(state);
        if (sort->column < 0 && firstColumn >= 0) {
            sort->column = firstColumn;
            sort->direction = 1;
        }
        run.column = sort->column;
        run.descending = sort->direction == 1;
    }
    if (run.column >= 0)
        SendMessageA(m_list, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&run), reinterpret_cast<LPARAM>(&gCompare));
}

void CTableWnd::Refresh()
{
    // Tested before the list is cleared: ListLoad returns on the same conditions, which would
    // leave a file window or a running walk without its rows.
    if (!m_record.info.device || m_record.busy)
        return;
    ListViewClearItems(m_list, false);
    ListLoad();
}

// ---- reset --------------------------------------------------------------------------------

bool CTableWnd::StartSet(SnmpLibSetRequest* request, const ObjOid* node, bool empty,
                         void (*done)(HWND, void*, int32_t))
{
    // The caller has made sure that there is a device and fills in the access; everything else is
    // set here. The request is its own done argument, so that the done routine can delete it.
    request->window = Hwnd();
    request->address = m_record.info.device->address;
    request->done = done ? done : &CTableWnd::gSetDone;
    request->doneArgument = request;
    request->cancel = &m_record.cancel;
    request->nodeOid = node;
    m_record.cancel = 0;
    m_record.busy = 1;
    return empty ? xSnmpLibSetRequestEmpty(request) : xSnmpLibSetRequest(request);
}

// The 1 in wParam marks the end of a set, and lParam tells whether it worked: OnMsg_WM_TABLE_DONE
// reloads the table on 1 and reports the failure on 0.
void CTableWnd::gSetDone(HWND window, void* argument, int32_t status)
{
    delete static_cast<SnmpLibSetRequest*>(argument);
    EndSet(window, WM_TABLE_DONE, 1, status == 0 ? 1 : 0);
}

void CTableWnd::Reset()
{
    const TableResetKind* reset = m_kind.reset;
    if (!reset || !m_record.info.device || m_record.busy)
        return;
    LPCSTR icon = reset->questionIcon ? reset->questionIcon : IDI_EXCLAMATION;
    // a close during the question drops the device
    if (xViewMessageBox(Hwnd(), MAKEINTRESOURCEA(reset->questionId), nullptr, MB_YESNO, icon) != IDYES ||
        !m_record.info.device)
        return;
    const ObjOid* node = Entry(reset->entry);
    if (!node) {
        Trace("Reset", "Missing OIDs!");
        return;
    }
    CSNMPUser* access = xViewActionAccess(m_record.info.mainWindow, Hwnd(), m_record.info.title, m_record.info.device);
    if (!access)
        return;
    SnmpLibSetRequest* request = new SnmpLibSetRequest();
    // The request gets its own copy, so the object that was returned can go at once, while the
    // request lives on until gSetDone.
    request->access = *access;
    delete access;
    StartSet(request, node, true);
}

// ---- result files -------------------------------------------------------------------------

namespace {

struct ReadContext {
    HWND list;
    const TableKind* kind;
};

// The file's counterpart to gSetDataCallback. It runs on the GUI thread, so the row goes straight
// into the list without the queue. A kind without acceptLine takes every line it is given.
void gReadRecord(void* context, char** fields, int count)
{
    ReadContext* c = static_cast<ReadContext*>(context);
    if (c->kind->file->acceptLine && !c->kind->file->acceptLine(count))
        return;
    void* row = std::calloc(1, c->kind->rowSize);
    if (!row)
        return;
    c->kind->file->readRow(row, fields, count);
    CTableWnd::InsertRow(c->list, *c->kind, row);
}

}  // namespace

bool CTableWnd::ReadFile(const char* path)
{
    ReadContext context = {m_list, &m_kind};
    const TableFileKind& file = *m_kind.file;
    // A kind that judges lines itself gets 0 as the minimum, or short lines would be dropped
    // before acceptLine sees them. Only a negative count is a failure: a file with a header and no
    // records is a valid, empty table.
    if (xViewFileReadRecords(path, file.dialog.magic, file.acceptLine ? 0 : file.minFields, &gReadRecord, &context) <
        0) {
        Trace("ListRestore", "Not a result file: %s", path);
        return false;
    }
    SetTitle(FileName(path));
    return true;
}

void CTableWnd::Save()
{
    if (!m_kind.file || m_record.busy)
        return;
    char path[MAX_PATH] = "";
    if (!xViewFileSaveDialog(Hwnd(), m_kind.file->dialog, path))
        return;
    // written beside the old file and moved over it: a failed save leaves the old file
    CFileReplace file(path);
    bool written = file.File() && xViewFileWriteHeader(file.File(), m_kind.file->dialog.magic, FileHeaderExtra());
    int count = static_cast<int>(SendMessageA(m_list, LVM_GETITEMCOUNT, 0, 0));
    // The rows are written in the order the list shows them, so a sorted table is saved sorted.
    // The first failed write ends the loop.
    for (int i = 0; written && i < count; ++i) {
        LVITEMA item = {};
        item.mask = LVIF_PARAM;
        item.iItem = i;
        if (SendMessageA(m_list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) && item.lParam)
            written = m_kind.file->writeRow(file.File(), reinterpret_cast<const void*>(item.lParam));
    }
    if (!written)
        Trace("ListSave", "Can't write %s", path);
    // Commit is reached only when every row was written.
    if (!written || !file.Commit())
        xViewFileSaveFailed(Hwnd(), path);
}

void CTableWnd::Load()
{
    if (!m_kind.file || m_record.busy)
        return;
    char path[MAX_PATH] = "";
    // A close can arrive while the dialog is open. The window is then about to go, and a chosen
    // file is ignored.
    if (!xViewFileOpenDialog(Hwnd(), m_kind.file->dialog, path) || m_closing)
        return;
    ListViewClearItems(m_list, false);
    // a file window from now on: the device keeps its bit, its close no longer finds this window
    m_record.info.device = nullptr;
    std::free(m_record.filePath);
    m_record.filePath = _strdup(path);
    ReadFile(path);
}

// ---- messages -----------------------------------------------------------------------------

LRESULT CTableWnd::OnMsg_WM_CLOSE(WPARAM wParam, LPARAM lParam)
{
    // Set before anything else: the running request watches this flag through the address it was
    // given, and EndSet stops posting end messages once it is set.
    m_record.cancel = 1;
    ObjDevice* device = m_record.info.device;
    // 0 is a close by the user and 2 one from DevViewClose; with other values the device's open
    // bit stays set. A close that was put off comes again without a device, so the bit is not
    // cleared twice.
    if (device && (wParam == 0 || wParam == 2)) {
        char host[UTIL_IPADDRESS_TEXT_SIZE];
        xPluginOpenWindowClear(m_record.info.mainWindow, xObjGetDeviceHost(device, host), m_kind.openBit);
    }
    if (m_record.busy || InModalLoop()) {
        // the device may be freed once this close returns: the closing window never uses it again
        m_record.info.device = nullptr;
        m_closing = true;
        if (CloseDeferred(wParam))
            return 0;
        // The close posts itself again until the request or modal loop has ended. The pause keeps
        // these rounds from taking up a whole processor.
        Sleep(1);
        PostMessageA(Hwnd(), WM_CLOSE, wParam, lParam);
        return 0;
    }
    return DefProc(WM_CLOSE, wParam, lParam);
}

LRESULT CTableWnd::OnMsg_WM_DESTROY()
{
    List(m_kind).RemoveWindow(Hwnd());
    // The timer goes before the object does, as its tick holds a plain pointer to it.
    m_rowsTimer.reset();
    // rows read behind the last close go with the list's
    xUtilEnterCritSect(m_rowsLock);
    for (void* row : m_rowsRead)
        std::free(row);
    m_rowsRead.clear();
    xUtilLeaveCritSect(m_rowsLock);
    // A parent gets WM_DESTROY before its children are destroyed, so the list and its rows can
    // still be reached. The list is null when the creation failed before it was made.
    if (m_list) {
        ListViewClearItems(m_list, true);
        m_listSubclass.Detach();
    }
    WndInfoFree(&m_record.info);
    std::free(m_record.filePath);
    m_record.filePath = nullptr;
    xPluginWindowUnregister(Hwnd());
    return 0;
}

LRESULT CTableWnd::OnMsg_WM_SIZE(LPARAM lParam)
{
    if (m_list)
        SetWindowPos(m_list, nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam), SWP_NOZORDER);
    return 0;
}

LRESULT CTableWnd::OnMsg_WM_SETFOCUS()
{
    if (m_list)
        SetFocus(m_list);
    return 0;
}

LRESULT CTableWnd::OnMsg_WM_SYSCOMMAND(WPARAM wParam, LPARAM lParam)
{
    // Sent before the command is carried out, so the stored placement is the one from before a
    // minimise, maximise or close.
    SendMessageA(Hwnd(), WM_APP_STOREVIEW, 0, 0);
    return DefProc(WM_SYSCOMMAND, wParam, lParam);
}

LRESULT CTableWnd::OnMsg_WM_APP_STOREVIEW(WPARAM wParam)
{
    // a deferred kind keeps nothing before its columns exist (a show-all may show it early),
    // a closing window nothing once it dropped its device
    if ((m_kind.deferred && !m_tableStarted) || m_closing)
        return 1;
    xPluginWindowStateStore(Hwnd(), m_record.info.mainWindow, m_list, m_kind.section, m_record.info.device,
                            wParam != 0);
    return 1;
}

LRESULT CTableWnd::OnMsg_WM_COMMAND(WPARAM wParam, LPARAM lParam)
{
    // The shared commands are tested first and OnKindCommand is asked last, so a kind cannot take
    // over an id that is handled here. What nobody takes goes to DefProc.
    const UINT id = LOWORD(wParam);
    if (id == m_kind.refreshId || (m_kind.commonRefresh && (id == IDM_TABLE_REFRESH || id == IDM_TABLE_REFRESH_ALT))) {
        Refresh();
    } else if (id == m_kind.closeId || id == IDM_TABLE_CLOSE) {
        SendMessageA(Hwnd(), WM_CLOSE, 0, 0);
    } else if (id == IDM_TABLE_TOPMOST) {
        const bool topmost = (GetWindowLongA(Hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        SetWindowPos(Hwnd(), topmost ? HWND_NOTOPMOST : HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    } else if (m_kind.reset && id == m_kind.reset->commandId) {
        Reset();
    } else if (m_kind.file && id == m_kind.file->saveId) {
        Save();
    } else if (m_kind.file && id == m_kind.file->loadId) {
        Load();
    } else if (!OnKindCommand(id)) {
        return DefProc(WM_COMMAND, wParam, lParam);
    }
    return 0;
}

LRESULT CTableWnd::OnMsg_WM_INITMENU(HMENU menu)
{
    const UINT idle = m_record.busy || !m_record.info.device ? MF_GRAYED | MF_DISABLED : MF_ENABLED;
    EnableMenuItem(menu, m_kind.refreshId, MF_BYCOMMAND | idle);
    if (m_kind.commonRefresh)
        EnableMenuItem(menu, IDM_TABLE_REFRESH, MF_BYCOMMAND | idle);
    if (m_kind.reset)
        EnableMenuItem(menu, m_kind.reset->commandId, MF_BYCOMMAND | idle);
    if (m_kind.file) {
        // The file commands need an idle window but no device, so a window that shows a file can
        // still save it or load another.
        const UINT files = m_record.busy ? MF_GRAYED | MF_DISABLED : MF_ENABLED;
        EnableMenuItem(menu, m_kind.file->saveId, MF_BYCOMMAND | files);
        EnableMenuItem(menu, m_kind.file->loadId, MF_BYCOMMAND | files);
    }
    const bool topmost = (GetWindowLongA(Hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    CheckMenuItem(menu, IDM_TABLE_TOPMOST, MF_BYCOMMAND | (topmost ? MF_CHECKED : MF_UNCHECKED));
    OnKindInitMenu(menu);
    return 0;
}

LRESULT CTableWnd::OnMsg_WM_NOTIFY(const NMHDR* header)
{
    if (header && header->hwndFrom == m_list && header->code == LVN_COLUMNCLICK)
        SortByColumn(reinterpret_cast<const NMLISTVIEW*>(header)->iSubItem);
    else if (header && header->hwndFrom == m_list && header->code == LVN_KEYDOWN)
        OnKindListKey(reinterpret_cast<const NMLVKEYDOWN*>(header)->wVKey);
    return 0;
}

LRESULT CTableWnd::OnMsg_WM_TABLE_CURSOR()
{
    // Makes the list choose its cursor anew without a mouse move, so the busy cursor goes when the
    // work ends. 0x10000 is the smallest lParam that OnListMessage accepts as caused by the mouse.
    if (m_list)
        SendMessageA(m_list, WM_SETCURSOR, reinterpret_cast<WPARAM>(m_list), 0x10000);
    return 0;
}

LRESULT CTableWnd::OnMsg_WM_TABLE_DONE(WPARAM wParam, LPARAM lParam)
{
    // a close has begun: its request's end is not handled
    if (m_record.cancel)
        return 0;
    OnMsg_WM_TABLE_CURSOR();
    if (wParam != 1)
        return 0;
    // After a successful reset the table is read again to show the new values. That walk ends with
    // wParam 0, so it does not come back here.
    if (lParam) {
        ListViewClearItems(m_list, false);
        ListLoad();
    } else if (m_kind.reset) {
        xViewMessageBox(Hwnd(), MAKEINTRESOURCEA(m_kind.reset->failureId), nullptr, MB_OK, IDI_ERROR);
    } else {
        Trace("WndProc", "Unknown case!");
    }
    return 0;
}

LRESULT CTableWnd::OnMsg_WM_TABLE_ROWS(WPARAM wParam)
{
    // The unsigned difference stays right when the tick count wraps: 0x10 - 0xFFFFFFF0 is 32. With
    // the last batch 30 ms ago, the timer is set to the remaining 70 ms. m_rowsPosted stays set
    // while it runs, so no further message is posted meanwhile. wParam 1, the walk's end, does not
    // wait.
    const DWORD since = GetTickCount() - m_rowsInsertedAt;
    if (wParam == 0 && since < kRowsInterval && m_rowsTimer) {
        // the rest of the interval first; rows read meanwhile join this batch
        m_rowsTimer->SetInterval(kRowsInterval - since);
        m_rowsTimer->Start();
        return 0;
    }
    InsertReadRows(wParam == 1);
    return 0;
}

LRESULT CTableWnd::OnListMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The high word of lParam is the mouse message behind the request and is 0 when a menu opens,
    // so menus keep the normal cursor while the window is busy.
    if (msg == WM_SETCURSOR && static_cast<DWORD_PTR>(lParam) >= 0x10000 && m_record.busy) {
        SetCursor(LoadCursor(nullptr, IDC_APPSTARTING));
        return 0;
    }
    return m_listSubclass.Default(msg, wParam, lParam);
}
