// Window placement, centring, control moves, combo histories, the list-view filter,
// themes, cursors, the single-instance mutex and texts from resources.
#include "util/uwindow.h"

#include <commctrl.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "util/ulist.h"
#include "util/umultistr.h"
#include "util/uresource.h"
#include "util/ustring.h"

namespace {

// Works on window handles: stores placements in ini files and restores them, centres and moves
// windows, keeps combo box histories and filters list views by text. A placement travels as the
// same eight numbers in both directions, and a history as one ini value separated by semicolons,
// with the current text first. Nothing is kept here between calls: lasting state sits in the ini
// file, in the windows or, for the single instance, in a named mutex whose handle the caller
// holds.
const char* const kPosKeys[8] = {"XPos", "YPos", "XSize", "YSize", "IsMinimized", "IsMaximized", "IsTopMost",
                                 "IsHidden"};

bool WriteInt(const char* ini, const char* section, const char* key, int value)
{
    // The longest int, -2147483648, needs 11 characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return WritePrivateProfileStringA(section, key, text, ini) != 0;
}

// Clamps a w x h rectangle at *left, *top into area.
void Clamp(int* left, int* top, int w, int h, const RECT& area)
{
    // The left and top edges come first, and the else keeps the other check from undoing them. A
    // window 1000 wide centred in an area from 0 to 800 has its left at -100; it is raised to 0
    // and sticks out on the right, so its upper left corner stays visible.
    if (*left < area.left)
        *left = area.left;
    else if (*left + w > area.right)
        *left = area.right - w;
    if (*top < area.top)
        *top = area.top;
    else if (*top + h > area.bottom)
        *top = area.bottom - h;
}

std::string ComboText(HWND combo, int index)
{
    LRESULT len = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (len == CB_ERR)
        return std::string();
    // CB_GETLBTEXT writes a terminator behind the reported length, hence the extra character.
    std::string s(static_cast<size_t>(len) + 1, '\0');
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&s[0]));
    return std::string(s.c_str());
}

// The current text and up to 19 list entries that differ from it.
std::vector<std::string> ComboHistory(HWND combo)
{
    std::vector<std::string> entries;
    int len = GetWindowTextLengthA(combo);
    std::string text(static_cast<size_t>(len) + 1, '\0');
    GetWindowTextA(combo, &text[0], len + 1);
    // The reported length may exceed the real one, so the string is cut at its terminator.
    text.resize(std::strlen(text.c_str()));
    if (!text.empty())
        entries.push_back(text);
    LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    // With the current text this makes at most 20 entries, as many as xUtilComboHistoryLoad takes
    // back.
    for (int i = 0; i < count && i < 19; ++i) {
        std::string e = ComboText(combo, i);
        // An older entry chosen again thus moves to the front instead of appearing twice.
        if (e != text)
            entries.push_back(e);
    }
    return entries;
}

}  // namespace

// With a key the placement becomes one comma-separated value, without one it is spread over the
// eight names of kPosKeys.
bool xUtilWindowPosStore(HWND window, const char* iniFile, const char* section, const char* key, unsigned flags)
{
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof wp;
    if (!window || !GetWindowPlacement(window, &wp))
        return false;
    // This is the restored rectangle even while the window is minimised or maximised, so those
    // states do not spoil the stored size.
    const RECT& r = wp.rcNormalPosition;
    // Same order as kPosKeys, with sizes instead of the right and bottom edges: a window from
    // 100,50 to 500,350 gives 100,50,400,300. A state is recorded as 1 just when its flag asks for
    // it.
    int v[8] = {r.left, r.top, r.right - r.left, r.bottom - r.top,
                (flags & UTIL_WPOS_MINIMIZED) && IsIconic(window) ? 1 : 0,
                (flags & UTIL_WPOS_MAXIMIZED) && IsZoomed(window) ? 1 : 0,
                (flags & UTIL_WPOS_TOPMOST) && (GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) ? 1 : 0,
                (flags & UTIL_WPOS_HIDDEN) && !IsWindowVisible(window) ? 1 : 0};
    if (key) {
        char text[128];
        // Without any of the four lowest flag bits the short form with the rectangle alone is
        // written; restoring takes the absent states as 0.
        if (flags & 0x0F)
            std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d,%d,%d,%d", v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                          v[7]);
        else
            std::snprintf(text, sizeof text, "%d,%d,%d,%d", v[0], v[1], v[2], v[3]);
        return WritePrivateProfileStringA(section, key, text, iniFile) != 0;
    }
    // Marks a minimised window that returns to maximised. The separate keys record it as maximised
    // whatever the flags say.
    if (wp.flags & WPF_RESTORETOMAXIMIZED)
        v[5] = 1;
    bool ok = true;
    // The write stands before "&& ok", so the remaining keys are still written after one has
    // failed.
    for (int i = 0; i < 8; ++i)
        ok = WriteInt(iniFile, section, kPosKeys[i], v[i]) && ok;
    return ok;
}

bool xUtilWindowPosRestore(HWND window, const char* iniFile, const char* section, const char* key, unsigned flags)
{
    if (!window)
        return false;
    int v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (key) {
        char text[64] = "";
        GetPrivateProfileStringA(section, key, "", text, sizeof text, iniFile);
        int n = std::sscanf(text, "%d,%d,%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                            &v[7]);
        // Four numbers are enough for the rectangle. A missing entry leaves the text empty, for
        // which sscanf returns -1, so the window is left untouched.
        if (n < 4)
            return false;
        for (int i = n; i < 8; ++i)
            v[i] = 0;
    } else {
        for (int i = 0; i < 8; ++i)
            v[i] = static_cast<int>(GetPrivateProfileIntA(section, kPosKeys[i], 0, iniFile));
        // Absent keys read as 0, and a width or height of 0 is taken as nothing stored.
        if (!v[2] || !v[3])
            return false;
    }
    // A stored state takes effect only when the caller's flags ask for it as well.
    bool minimized = (flags & UTIL_WPOS_MINIMIZED) && v[4];
    bool maximized = (flags & UTIL_WPOS_MAXIMIZED) && v[5];
    bool topmost = (flags & UTIL_WPOS_TOPMOST) && v[6];
    bool hidden = (flags & UTIL_WPOS_HIDDEN) && v[7];
    // Leaves the show state and the topmost style alone and does not repaint.
    if (flags & UTIL_WPOS_MOVEONLY)
        return MoveWindow(window, v[0], v[1], v[2], v[3], FALSE) != 0;

    WINDOWPLACEMENT wp = {};
    wp.length = sizeof wp;
    // Starting from the current placement keeps the minimised and maximised positions, which are
    // not stored.
    GetWindowPlacement(window, &wp);
    wp.flags = 0;
    // Turns sizes back into edges: 100,50,400,300 gives right 500 and bottom 350.
    wp.rcNormalPosition = {v[0], v[1], v[0] + v[2], v[1] + v[3]};
    // When several states apply, hidden wins over maximised and maximised over minimised.
    // SW_SHOWNA shows the window without activating it.
    wp.showCmd = hidden      ? SW_HIDE
                 : maximized ? SW_SHOWMAXIMIZED
                 : minimized ? SW_MINIMIZE
                 : (flags & UTIL_WPOS_ACTIVATE) ? SW_SHOW : SW_SHOWNA;
    if (!SetWindowPlacement(window, &wp))
        MoveWindow(window, v[0], v[1], v[2], v[3], TRUE);
    // The topmost style is set here but not taken away when the stored value is 0.
    if (topmost)
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return true;
}

bool xUtilGetMonitorWorkArea(HWND window, RECT* area)
{
    if (!window || !area)
        return false;
    typedef HMONITOR(WINAPI * FromWindowFn)(HWND, DWORD);
    typedef BOOL(WINAPI * InfoFn)(HMONITOR, LPMONITORINFO);
    // Looked up at run time, so the program also loads on systems without the monitor functions.
    // There, or when the query fails, the work area of the primary monitor is used.
    HMODULE user = GetModuleHandleA("user32.dll");
    FromWindowFn fromWindow = user ? reinterpret_cast<FromWindowFn>(
                                         reinterpret_cast<void*>(GetProcAddress(user, "MonitorFromWindow")))
                                   : nullptr;
    InfoFn info = user ? reinterpret_cast<InfoFn>(reinterpret_cast<void*>(GetProcAddress(user, "GetMonitorInfoA")))
                       : nullptr;
    if (fromWindow && info) {
        MONITORINFO mi = {};
        mi.cbSize = sizeof mi;
        HMONITOR monitor = fromWindow(window, MONITOR_DEFAULTTONEAREST);
        if (monitor && info(monitor, &mi)) {
            *area = mi.rcWork;
            return true;
        }
    }
    return SystemParametersInfoA(SPI_GETWORKAREA, 0, area, 0) != 0;
}

// Centres over the owner, or in the work area of the window's monitor when there is none; the size
// and the Z order stay as they are.
bool xUtilCenterWindow(HWND window, HWND owner)
{
    RECT win;
    if (!window || !GetWindowRect(window, &win))
        return false;
    int w = win.right - win.left, h = win.bottom - win.top;
    RECT ref;
    if (owner) {
        if (!GetWindowRect(owner, &ref))
            return false;
    } else if (!xUtilGetMonitorWorkArea(window, &ref)) {
        return false;
    }
    // An owner from 100 to 900 and a window 300 wide give 100 + (800 - 300) / 2 = 350.
    int left = ref.left + ((ref.right - ref.left) - w) / 2;
    int top = ref.top + ((ref.bottom - ref.top) - h) / 2;
    if (owner) {
        // Keeps the owner's upper left corner visible. A window as wide as an owner at 100 would
        // also start at 100; with small icons of 16 it moves to 116.
        left = left < ref.left + GetSystemMetrics(SM_CXSMICON) ? ref.left + GetSystemMetrics(SM_CXSMICON) : left;
        top = top < ref.top + GetSystemMetrics(SM_CYSMICON) ? ref.top + GetSystemMetrics(SM_CYSMICON) : top;
        RECT area;
        // Comes after the offset, so staying inside the work area has priority over showing the
        // owner's corner.
        if (xUtilGetMonitorWorkArea(owner, &area))
            Clamp(&left, &top, w, h, area);
    } else {
        Clamp(&left, &top, w, h, ref);
    }
    return SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
}

// Takes just the size from rect and returns the place in screen coordinates, without moving
// anything.
bool xUtilCenterRectOnMonitor(HWND window, POINT* position, const RECT* rect)
{
    RECT area;
    if (!position || !rect || !xUtilGetMonitorWorkArea(window, &area))
        return false;
    int w = rect->right - rect->left, h = rect->bottom - rect->top;
    int left = area.left + ((area.right - area.left) - w) / 2;
    int top = area.top + ((area.bottom - area.top) - h) / 2;
    Clamp(&left, &top, w, h, area);
    position->x = left;
    position->y = top;
    return true;
}

bool xUtilMoveWindowBy(HWND dialog, int controlId, int dx, int dy, int dwidth, int dheight)
{
    // A control id of 0 stands for the dialog itself.
    HWND w = controlId ? GetDlgItem(dialog, controlId) : dialog;
    RECT r;
    if (!w || !GetWindowRect(w, &r))
        return false;
    // GetWindowRect gives screen coordinates, while SetWindowPos expects those of the parent's
    // client area for a child. A top-level window needs no conversion.
    HWND parent = (GetWindowLongPtrA(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr;
    if (parent)
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    UINT f = SWP_NOZORDER | SWP_NOACTIVATE;
    if (!dx && !dy)
        f |= SWP_NOMOVE;
    if (!dwidth && !dheight)
        f |= SWP_NOSIZE;
    return SetWindowPos(w, nullptr, r.left + dx, r.top + dy, r.right - r.left + dwidth, r.bottom - r.top + dheight,
                        f) != 0;
}

// Shifts the control with all siblings behind it in the Z order and enlarges the parent by the
// same amounts, which makes room in front of the control. In a dialog the Z order initially
// follows the template.
bool xUtilShiftControls(HWND control, int dx, int dy)
{
    if (!control)
        return false;
    HWND parent = GetParent(control);
    for (HWND w = control; w; w = GetWindow(w, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(w, &r);
        if (parent)
            MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        // SWP_NOZORDER matters for the loop: a changed order would lead GW_HWNDNEXT astray.
        SetWindowPos(w, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT pr;
    // Without a parent the result is false although the controls have been moved.
    if (!parent || !GetWindowRect(parent, &pr))
        return false;
    return SetWindowPos(parent, nullptr, 0, 0, pr.right - pr.left + dx, pr.bottom - pr.top + dy,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
}

HWND xUtilGetFrameWindow(HWND window)
{
    for (HWND w = window; w; w = GetParent(w))
        if (GetWindowLongPtrA(w, GWL_STYLE) & (WS_POPUPWINDOW | WS_DLGFRAME))
            return w;
    return nullptr;
}

bool xUtilComboAddMultiStr(HWND combo, const char* list, unsigned flags)
{
    if (!combo || !xUtilMultiStrCount(list))
        return false;
    UTIL_MULTISTR_ITER it;
    for (const char* e = xUtilMultiStrIterFirst(&it, list, 0); e && *e; e = xUtilMultiStrIterNext(&it, 0))
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e));
    // Bit 0 of flags selects the first entry.
    if (flags & 1)
        SendMessageA(combo, CB_SETCURSEL, 0, 0);
    return true;
}

bool xUtilComboHistoryLoad(HWND combo, const char* iniFile, const char* section, const char* key, unsigned flags)
{
    char value[5140] = "";
    GetPrivateProfileStringA(section, key, "", value, sizeof value, iniFile);
    if (!value[0] || !combo)
        return false;
    int added = 0;
    // Splits the value in place by turning semicolons into terminators. "a;;b;" adds a and b; the
    // empty part is neither added nor counted towards the 20.
    for (char* p = value; *p && added < 20;) {
        char* end = std::strchr(p, ';');
        if (end)
            *end = 0;
        if (*p) {
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p));
            ++added;
        }
        if (!end)
            break;
        p = end + 1;
    }
    if (flags & 1)
        SendMessageA(combo, CB_SETCURSEL, 0, 0);
    return true;
}

void xUtilComboHistorySave(HWND combo, const char* iniFile, const char* section, const char* key)
{
    if (!combo)
        return;
    std::string value;
    // Gives "new;old1;old2;" with the current text in front, so loading with bit 0 set selects the
    // text used last. An empty history writes an empty value.
    for (const std::string& e : ComboHistory(combo))
        value += e + ";";
    WritePrivateProfileStringA(section, key, value.c_str(), iniFile);
}

void xUtilComboHistoryToMultiStr(HWND combo, char** list)
{
    if (!combo || !list)
        return;
    std::string multi;
    for (const std::string& e : ComboHistory(combo))
        if (!e.empty())
            multi += e + '\0';
    // Ends the list: the entries ab and c become "ab", 0, "c", 0, 0. The further zero added to the
    // copy gives an empty history two zeros as well.
    multi += '\0';
    char* copy = static_cast<char*>(std::malloc(multi.size() + 1));
    if (!copy)
        return;
    std::memcpy(copy, multi.data(), multi.size());
    copy[multi.size()] = 0;
    // The old list goes only after the new one exists, so the caller keeps it when memory runs
    // out. *list must be initialised before the call.
    xUtilFree(*list);
    *list = copy;
}

// On the list view's own thread the window procedure of its class is called directly, bypassing
// any subclass procedure. Other threads must go through SendMessageA, which runs the message on
// the owning thread.
LRESULT xUtilListViewSend(HWND listView, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (GetWindowThreadProcessId(listView, nullptr) == GetCurrentThreadId()) {
        // The value may be a special handle instead of a plain address, so it has to be called
        // through CallWindowProcW.
        if (auto proc = reinterpret_cast<WNDPROC>(GetClassLongPtrW(listView, GCLP_WNDPROC)))
            return CallWindowProcW(proc, listView, msg, wParam, lParam);
    }
    return SendMessageA(listView, msg, wParam, lParam);
}

// Selects the matching rows and deselects the others, or deletes the others with deleteRows. The
// result is the number of rows left afterwards, which tells the matches only when rows are
// deleted.
int xUtilListViewFind(HWND listView, const char* text, LANGID language, unsigned flags, bool deleteRows)
{
    if (!listView)
        return 0;
    int rows = static_cast<int>(xUtilListViewSend(listView, LVM_GETITEMCOUNT, 0, 0));
    // An empty filter changes neither rows nor selection.
    if (!rows || !text || !*text)
        return rows;
    // Bit 0 of flags makes the search case-sensitive, bit 1 compares through xUtilStrFindLoose.
    bool caseSensitive = flags & 1;
    bool loose = flags & 2;
    std::string saved;
    std::string filter(text);
    if (!caseSensitive) {
        const char* current = std::setlocale(LC_CTYPE, nullptr);
        // Copied because the next setlocale call may overwrite the string returned here.
        saved = current ? current : "C";
        // tolower follows this locale, so accented letters fold as well. The previous locale is
        // put back before returning.
        std::setlocale(LC_CTYPE, language == 1031 ? "German" : language == 1034 ? "Spanish" : "English");
        // The filter is folded once and the cells as they are read. The cast matters because
        // tolower is undefined for negative char values.
        for (char& c : filter)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Longer lists would otherwise repaint after each changed row.
    bool noRedraw = rows > 16;
    if (noRedraw)
        SendMessageA(listView, WM_SETREDRAW, FALSE, 0);
    HWND header = reinterpret_cast<HWND>(SendMessageA(listView, LVM_GETHEADER, 0, 0));
    // Without a header control just the first column is searched.
    int columns = header ? static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
    if (columns < 1)
        columns = 1;
    // Runs backwards because a deletion renumbers the rows behind it: when row 5 of 0 to 7 goes,
    // only 6 and 7 shift, and those are done.
    for (int row = rows - 1; row >= 0; --row) {
        bool match = false;
        for (int col = columns - 1; col >= 0 && !match; --col) {
            char cell[1024] = "";
            LVITEMA item = {};
            item.iSubItem = col;
            item.pszText = cell;
            // Of a longer cell the first 1023 characters take part in the search.
            item.cchTextMax = sizeof cell;
            xUtilListViewSend(listView, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
            if (!caseSensitive)
                for (char* c = cell; *c; ++c)
                    *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
            match = loose ? xUtilStrFindLoose(cell, filter.c_str()) != nullptr
                          : std::strstr(cell, filter.c_str()) != nullptr;
        }
        if (deleteRows) {
            if (!match)
                xUtilListViewSend(listView, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
            continue;
        }
        LVITEMA state = {};
        // The mask limits the change to the selection; focus and other states stay.
        state.stateMask = LVIS_SELECTED;
        state.state = match ? LVIS_SELECTED : 0;
        xUtilListViewSend(listView, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
    }
    if (noRedraw) {
        SendMessageA(listView, WM_SETREDRAW, TRUE, 0);
        // Switching redraw on does not repaint what changed meanwhile. The frame is included
        // because the scroll bars may have changed.
        RedrawWindow(listView, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
    if (!caseSensitive)
        std::setlocale(LC_CTYPE, saved.c_str());
    return static_cast<int>(xUtilListViewSend(listView, LVM_GETITEMCOUNT, 0, 0));
}

HRESULT xUtilSetWindowTheme(HWND window, LPCWSTR classList, LPCWSTR subAppName, LPCWSTR subIdList)
{
    // Loaded at run time because systems before Windows XP have no such library.
    HMODULE theme = LoadLibraryA("UxTheme.dll");
    if (!theme)
        return 1;
    typedef HANDLE(WINAPI * OpenFn)(HWND, LPCWSTR);
    typedef HRESULT(WINAPI * CloseFn)(HANDLE);
    typedef HRESULT(WINAPI * SetFn)(HWND, LPCWSTR, LPCWSTR);
    OpenFn open = reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(theme, "OpenThemeData")));
    CloseFn close = reinterpret_cast<CloseFn>(reinterpret_cast<void*>(GetProcAddress(theme, "CloseThemeData")));
    SetFn set = reinterpret_cast<SetFn>(reinterpret_cast<void*>(GetProcAddress(theme, "SetWindowTheme")));
    // 1 is S_FALSE and means that no theme was set. SUCCEEDED accepts it too, so callers have to
    // compare with S_OK.
    HRESULT result = 1;
    if (open && close && set && classList) {
        // Opened merely as a test: OpenThemeData returns null when themes are off or have no data
        // for the class.
        if (HANDLE data = open(window, classList)) {
            close(data);
            result = set(window, subAppName, subIdList);
        }
    }
    FreeLibrary(theme);
    return result;
}

HCURSOR xUtilLoadHandCursor(HINSTANCE module)
{
    DWORD version = GetVersion();
    // True for the Windows 95 family (high bit) and for major versions below 5, which take the
    // cursor from the module's resources instead of the system's.
    bool old = (version & 0x80000000u) || LOBYTE(LOWORD(version)) < 5;
    if (old)
        return LoadCursorA(module, MAKEINTRESOURCEA(10000));
    return LoadCursorA(nullptr, MAKEINTRESOURCEA(32649));  // IDC_HAND
}

// Returns the mutex handle to the first instance, which must keep it open while it runs, since the
// name disappears with the last handle. INVALID_HANDLE_VALUE means that another instance exists or
// that no mutex could be created.
HANDLE xUtilSingleInstance(const char* name, const char* windowClass)
{
    char mutexName[MAX_PATH + 1];
    if (name && *name) {
        xUtilStrCpySafe(mutexName, sizeof mutexName, name);
    } else {
        // Without a name the full path of the executable serves, so copies in different folders
        // can run side by side.
        char path[MAX_PATH] = "";
        GetModuleFileNameA(nullptr, path, sizeof path);
        if (!GetFullPathNameA(path, sizeof mutexName, mutexName, nullptr))
            xUtilStrCpySafe(mutexName, sizeof mutexName, path);
        // Mutex names distinguish case and paths do not, so different spellings of one path must
        // come out equal.
        CharLowerA(mutexName);
        // A backslash in a mutex name separates a namespace prefix. c:\app\x.exe becomes
        // c:_app_x.exe.
        for (char* c = mutexName; *c; ++c)
            if (*c == '\\')
                *c = '_';
    }
    HANDLE mutex = CreateMutexA(nullptr, TRUE, mutexName);
    // CreateMutexA also succeeds for an existing name and just the last error tells the
    // difference, so no other call may come in between.
    if (mutex && GetLastError() != ERROR_ALREADY_EXISTS)
        return mutex;
    // Kept open, this handle would hold the name alive after the first instance has ended.
    if (mutex)
        CloseHandle(mutex);
    if (windowClass) {
        if (HWND other = FindWindowA(windowClass, nullptr)) {
            // SetForegroundWindow alone would leave a minimised window minimised.
            if (IsIconic(other))
                ShowWindow(other, SW_RESTORE);
            SetForegroundWindow(other);
        }
    }
    return INVALID_HANDLE_VALUE;
}

bool xUtilSetWindowTextRes(HWND window, HINSTANCE module, unsigned id)
{
    char text[1024];
    // When no text is loaded, the window keeps the one it has.
    if (xUtilLoadString(module, id, text, sizeof text) <= 0)
        return false;
    return SetWindowTextA(window, text) != 0;
}

bool xUtilSetDlgItemTextRes(HWND dialog, int control, HINSTANCE module, unsigned id)
{
    // For an unknown control GetDlgItem gives null, setting the text fails and the result is
    // false.
    return xUtilSetWindowTextRes(GetDlgItem(dialog, control), module, id);
}
