// Window control classes: list view, tree view with item objects, rich edit,
// combo box, scroll bar, static text and tray icon.
#include "util/WndControls.h"

#include <windowsx.h>
#include <shlwapi.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "util/CompositeControls.h"
#include "util/umisc.h"
#include "util/uresource.h"
#include "util/usystem.h"
#include "util/utrace.h"
#include "util/uwindow.h"

// Wraps the common controls, rich edit and the tray icon in objects that create a window or adopt
// one from a dialog, bind themselves to it with BindWindow and then work by sending it messages.
// Tree items carry a heap-allocated CTreeviewItem in their lParam, and names, paths, sorting and
// drag checks go through that object. Label editing runs in a fixed round: RenameItem hides the
// count, BeginLabelEdit admits the edit, EndLabelEdit checks the text and shows the count again.
// List and tree drags share CDragImages for the picture and RunDragLoop for the messages, with the
// tree's drop highlight serving as the current target.
UTIL_TRACE_MODULE("WndControls.cpp", "UtilCpp")

namespace {

// The copy comes from malloc and includes the terminator, so whoever receives it, such as a caller
// of GetColumnWidths or GetItemPath, must release it with free. Null means that memory ran out.
char* HeapCopy(const std::string& text)
{
    char* copy = static_cast<char*>(malloc(text.size() + 1));
    if (copy)
        memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// A null text becomes an empty string, so a null result can only mean a failed allocation.
char* DupText(const char* text)
{
    return HeapCopy(text ? text : "");
}

// A missing name matches nothing, not even another missing name. The comparison ignores case and
// follows the locale.
bool SameName(const char* a, const char* b)
{
    return a && b && lstrcmpiA(a, b) == 0;
}

// Point of a mouse message in screen coordinates.
POINT MessageScreenPoint(const MSG& msg, HWND fallback)
{
    // The coordinates are signed: with the mouse captured, a point left of the window arrives as,
    // say, -5, which LOWORD would turn into 65531.
    POINT pt = {GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    ClientToScreen(msg.hwnd ? msg.hwnd : fallback, &pt);
    return pt;
}

HTREEITEM TreeHitTest(HWND hTree, POINT screen)
{
    // The hit test works in client coordinates of the tree, hence the conversion. The result is
    // null where no item lies under the point.
    TVHITTESTINFO hit = {};
    hit.pt = screen;
    ScreenToClient(hTree, &hit.pt);
    return reinterpret_cast<HTREEITEM>(SendMessageA(hTree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

// The code is one of the TVGN_ values. Root, caret and drop highlight do not depend on an item, so
// callers pass null for those.
HTREEITEM TreeNext(HWND hTree, HTREEITEM hItem, UINT code)
{
    return reinterpret_cast<HTREEITEM>(SendMessageA(hTree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(hItem)));
}

bool TreeItemRect(HWND hTree, HTREEITEM hItem, BOOL textOnly, RECT* rc)
{
    // TVM_GETITEMRECT expects the item handle in the first bytes of the rectangle it fills; memcpy
    // puts it there without breaking the aliasing rules. When the item is not visible the call
    // fails and the rectangle holds no usable coordinates.
    memcpy(rc, &hItem, sizeof(hItem));
    return SendMessageA(hTree, TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(rc)) != 0;
}

// A null item removes the highlight.
void TreeSetDropHighlight(HWND hTree, HTREEITEM hItem)
{
    SendMessageA(hTree, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(hItem));
}

// The drag image (merged behind a cursor-sized margin) and the allow/refuse cursor
// images of a drag; everything is released by End().
class CDragImages {
public:
    // Also hides the cursor and captures the mouse for hPaint.
    bool Begin(HIMAGELIST hItemImage, POINT imageOrigin, int x, int y, HWND hPaint)
    {
        // ShowCursor keeps a counter, so each Begin needs exactly one End, even when Begin returns
        // false. Both drag functions therefore ignore the result and call End regardless.
        ShowCursor(FALSE);
        // Without the capture, moves and the button release outside the window would go to other
        // windows and the drag loop would miss them.
        SetCapture(hPaint);
        m_cx = GetSystemMetrics(SM_CXCURSOR);
        m_cy = GetSystemMetrics(SM_CYCURSOR);
        m_hPaint = hPaint;
        // The blank image is as large as a cursor. Merging the item image at offset (m_cx, m_cy)
        // leaves a free margin above and to the left of it.
        HIMAGELIST hBlank = ImageList_Create(m_cx, m_cy, ILC_COLOR32 | ILC_MASK, 1, 0);
        if (hBlank && hItemImage) {
            HBITMAP hbm = CreateBitmap(m_cx, m_cy, 1, 1, nullptr);
            HDC hdc = CreateCompatibleDC(nullptr);
            HGDIOBJ old = SelectObject(hdc, hbm);
            // White in the mask means transparent, so the margin itself draws nothing.
            PatBlt(hdc, 0, 0, m_cx, m_cy, WHITENESS);
            // The bitmap has to leave the device context before the image list can take it.
            SelectObject(hdc, old);
            DeleteDC(hdc);
            ImageList_Add(hBlank, hbm, hbm);
            DeleteObject(hbm);
            m_hDrag = ImageList_Merge(hBlank, 0, hItemImage, 0, m_cx, m_cy);
        }
        if (hBlank)
            ImageList_Destroy(hBlank);
        // The item image was created for this drag and has been copied by the merge, so it is
        // released here; callers must not use the handle after Begin.
        if (hItemImage)
            ImageList_Destroy(hItemImage);
        // Index 0 is the arrow and index 1 the refusal sign; SetCursorImage depends on this order.
        // These images stand in for the hidden system cursor.
        m_hCursors = ImageList_Create(m_cx, m_cy, ILC_COLOR32 | ILC_MASK, 2, 0);
        if (m_hCursors) {
            ImageList_AddIcon(m_hCursors, reinterpret_cast<HICON>(LoadCursor(nullptr, IDC_ARROW)));
            ImageList_AddIcon(m_hCursors, reinterpret_cast<HICON>(LoadCursor(nullptr, IDC_NO)));
        }
        if (!m_hDrag)
            return false;
        // The hot spot is the mouse position within the item image, shifted by the margin. With a
        // 32 pixel cursor, an image starting at x = 20 and a click at x = 50, it is 50 + 32 - 20 =
        // 62, which is 30 pixels into the item image.
        m_dragging = ImageList_BeginDrag(m_hDrag, 0, x + m_cx - imageOrigin.x, y + m_cy - imageOrigin.y) != FALSE;
        // The drag starts as refused, until a mouse move finds a target that accepts it.
        SetCursorImage(false);
        ImageList_DragEnter(m_hPaint, x, y);
        return m_dragging;
    }
    void SetCursorImage(bool allowed)
    {
        if (m_dragging && m_hCursors)
            ImageList_SetDragCursorImage(m_hCursors, allowed ? 0 : 1, 0, 0);
    }
    void Show(bool show)
    {
        // The drag image must be hidden while the tree repaints its highlight, otherwise the two
        // drawings overwrite each other and leave traces.
        if (m_dragging)
            ImageList_DragShowNolock(show ? TRUE : FALSE);
    }
    void Move(POINT screen, HWND hClient)
    {
        // The point was passed by value, so the caller's screen coordinates stay as they are.
        ScreenToClient(hClient, &screen);
        if (m_dragging)
            ImageList_DragMove(screen.x, screen.y);
    }
    // Shows the cursor again, releases the capture and the tree's drop highlight.
    void End(HWND hTree)
    {
        ShowCursor(TRUE);
        ReleaseCapture();
        // This also erases the record of the drop target, so a drop callback has to read the
        // highlight before End runs.
        TreeSetDropHighlight(hTree, nullptr);
        if (m_dragging) {
            // The image leaves the window before the drag ends, and the lists are destroyed only
            // after the drag has stopped using them.
            ImageList_DragLeave(m_hPaint);
            ImageList_EndDrag();
            m_dragging = false;
        }
        if (m_hDrag)
            ImageList_Destroy(m_hDrag);
        if (m_hCursors)
            ImageList_Destroy(m_hCursors);
        m_hDrag = m_hCursors = nullptr;
    }

private:
    HIMAGELIST m_hDrag = nullptr;
    HIMAGELIST m_hCursors = nullptr;
    HWND m_hPaint = nullptr;
    int m_cx = 32;
    int m_cy = 32;
    // True from a successful ImageList_BeginDrag until End. It guards the drag calls, so a drag
    // without an image still works, merely without a picture.
    bool m_dragging = false;
};

// The message loop of a drag: mouse moves and the left-button release reach the
// callbacks with screen points; Escape, a right or middle press or WM_QUIT end it.
// True when the release ended it.
template <typename Move, typename Drop>
bool RunDragLoop(HWND hCoords, Move onMove, Drop onDrop)
{
    MSG msg;
    for (;;) {
        // The result is 0 for WM_QUIT and -1 for an error; both end the drag as not dropped.
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // This loop has swallowed the WM_QUIT meant for the outer message loop, so it is
            // posted again with the same exit code.
            if (got == 0)
                PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        // Translation has to come first: Escape is recognised below as the WM_CHAR with code 27
        // that this call produces from the key press.
        TranslateMessage(&msg);
        if (msg.message == WM_MOUSEMOVE) {
            // Moves and the left release are not dispatched, so the window holding the capture
            // does not react to them during the drag.
            onMove(MessageScreenPoint(msg, hCoords));
        } else if (msg.message == WM_LBUTTONUP) {
            onDrop(MessageScreenPoint(msg, hCoords));
            return true;
        } else if (msg.message == WM_CHAR && msg.wParam == 27) {
            return false;
        } else {
            // Other messages still reach their windows, so painting and timers go on while
            // dragging. A right or middle press is delivered too before it cancels.
            DispatchMessageA(&msg);
            if (msg.message == WM_RBUTTONDOWN || msg.message == WM_MBUTTONDOWN)
                return false;
        }
    }
}

// Splits the next path element: it ends at the next "\", or at "/" when the rest
// holds no "\". Returns the element's length and advances *rest behind its separator.
size_t NextPathElement(const char** rest, const char** element)
{
    // For "a/b\c" the element is "a/b" and the rest "c"; for "a/b" it is "a" and the rest "b". The
    // element is not terminated, so its length must be used. Doubled separators yield a length of
    // 0, which the callers skip.
    const char* p = *rest;
    const char* end = strchr(p, '\\');
    if (!end)
        end = strchr(p, '/');
    if (!end)
        end = p + strlen(p);
    *element = p;
    *rest = *end ? end + 1 : end;
    return static_cast<size_t>(end - p);
}

// At most one separator is dropped. A null path becomes the empty path, which WalkPath resolves to
// the root.
const char* SkipLeadingSeparator(const char* path)
{
    if (!path)
        return "";
    return (*path == '\\' || *path == '/') ? path + 1 : path;
}

// Lives on the stack of SortItems. That suffices because the sort message is sent, not posted, and
// comparisons end before it returns.
struct TreeSortContext {
    PFNTVITEMCOMPARE compare;
    LPARAM param;
};

// The tree passes the lParams of two items, which are their CTreeviewItem pointers. After
// ClearItemObject such a pointer is null, and the comparison function receives it that way.
int CALLBACK TreeSortTrampoline(LPARAM a, LPARAM b, LPARAM ctx)
{
    const TreeSortContext* c = reinterpret_cast<const TreeSortContext*>(ctx);
    return c->compare(reinterpret_cast<const CTreeviewItem*>(a), reinterpret_cast<const CTreeviewItem*>(b), c->param);
}

}  // namespace

bool IsComctlGreaterEqual470()
{
    // -1 means not tested yet. A failed load leaves it at -1, so the next call tries again, while
    // a real answer is kept for the process.
    static int known = -1;
    if (known >= 0)
        return known == 1;
    HMODULE h = LoadLibraryA("comctl32.dll");
    if (!h) {
        XTRACE("IsComctlGreaterEqual470", "Could not load comctl32.dll!");
        return false;
    }
    // The library exports InitCommonControlsEx from version 4.70 on, so its presence answers the
    // question without reading a version.
    known = GetProcAddress(h, "InitCommonControlsEx") ? 1 : 0;
    FreeLibrary(h);
    return known == 1;
}

// Gives the next item in top-down display order. If A holds A1 and A2 and is followed by B, A
// leads to A1 and A2 climbs to A and on to B. With intoChildren false, A leads directly to B. Null
// marks the end of the tree.
HTREEITEM xUtilTreeNextItemDeep(HWND hTree, HTREEITEM hItem, bool intoChildren)
{
    if (!hItem)
        return nullptr;
    if (intoChildren) {
        if (HTREEITEM hChild = TreeNext(hTree, hItem, TVGN_CHILD))
            return hChild;
    }
    for (HTREEITEM h = hItem; h; h = TreeNext(hTree, h, TVGN_PARENT)) {
        if (HTREEITEM hNext = TreeNext(hTree, h, TVGN_NEXT))
            return hNext;
    }
    return nullptr;
}

// ---------------------------------------------------------------- CControl

namespace {
const UINT_PTR kControlId = 0x4343;  // subclass id of the control objects
}

void CControl::BindWindow()
{
    // Nothing happens without a window or when this object is already bound to it, so repeated
    // calls do no harm.
    if (!m_hWnd || Hwnd() == m_hWnd)
        return;
    // A window has one control object at a time: an earlier one is detached before this object
    // takes its place, and this object first lets go of any window it was bound to.
    if (CControl* other = FromWindow(m_hWnd))
        other->Detach();
    Detach();
    Attach(m_hWnd, kControlId);
}

CControl* CControl::FromWindow(HWND hWnd)
{
    // The lookup must use the same subclass id as BindWindow, otherwise it would not find the
    // object.
    return CWndSubclass::From<CControl>(hWnd, kControlId);
}

// ---------------------------------------------------------------- CSortState

void CSortState::Set(int newColumn, bool toggle)
{
    if (newColumn != column) {
        column = newColumn;
        direction = 0;
    } else if (toggle) {
        direction = direction == 1 ? 0 : 1;
    } else if (direction == 2) {
        direction = 0;
    }
}

// ---------------------------------------------------------------- CListview

CListview::CListview(HWND hParent, HINSTANCE hInst, int id, bool ownerData) : CControl(hInst)
{
    // LVS_SHAREIMAGELISTS keeps the control from destroying its image lists, which this object
    // owns. LVS_SHOWSELALWAYS keeps the selection visible while another window has the focus.
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS;
    if (ownerData)
        style |= LVS_OWNERDATA;
    m_hWnd = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", style, 0, 0, 0, 0, hParent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), hInst, nullptr);
    if (!m_hWnd) {
        XTRACE("CListview::CListview", "Can't create list view %d!", id);
        return;
    }
    BindWindow();
    xUtilSetWindowTheme(m_hWnd, L"ListView", L"Explorer", nullptr);
    SetExtendedStyles();
}

CListview::CListview(HWND hDlg, HINSTANCE hInst, int dlgItemId) : CControl(hInst)
{
    // The window already exists in the dialog. When the item is missing, m_hWnd stays null and the
    // object is left unbound.
    m_hWnd = GetDlgItem(hDlg, dlgItemId);
    BindWindow();
    if (!m_hWnd)
        return;
    xUtilSetWindowTheme(m_hWnd, L"ListView", L"Explorer", nullptr);
    // The first argument is a mask, so this call changes the full row selection and leaves the
    // dialog's other extended styles alone.
    if (IsComctlGreaterEqual470())
        SendMessageA(m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
}

CListview::~CListview()
{
    if (m_hWnd) {
        // The items go first, while the object is still bound, so that the parent receives the
        // delete notifications in a working state. Detaching comes before DestroyWindow, so the
        // closing messages no longer reach this object. The image lists follow last, once no
        // window uses them.
        SendMessageA(m_hWnd, LVM_DELETEALLITEMS, 0, 0);
        Detach();
        DestroyWindow(m_hWnd);
    }
    if (m_hSmall)
        ImageList_Destroy(m_hSmall);
    if (m_hNormal)
        ImageList_Destroy(m_hNormal);
}

void CListview::SetExtendedStyles()
{
    xUtilListViewSetExStyles(m_hWnd);
}

void xUtilListViewSetExStyles(HWND listView)
{
    if (!xUtilIsComCtlVersion(4, 70))
        return;
    const bool win6 = xUtilIsWindows6OrLater();
    // The final call passes a mask of 0, which replaces the whole set of extended styles. The
    // present ones are therefore read first and the new bits added to them.
    DWORD ex = static_cast<DWORD>(SendMessageA(listView, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    ex |= LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP;
    if (xUtilIsComCtlVersion(5, 80))
        ex |= LVS_EX_LABELTIP;
    if (xUtilIsComCtlVersion(6, 0)) {
        ex |= LVS_EX_DOUBLEBUFFER;
        if (win6)
            ex |= LVS_EX_SIMPLESELECT;
    }
    if (win6)
        ex |= LVS_EX_BORDERSELECT | LVS_EX_TRANSPARENTSHADOWTEXT;
    SendMessageA(listView, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, ex);
}

void CListview::SetRedraw(bool on)
{
    SendMessageA(m_hWnd, WM_SETREDRAW, on ? 1 : 0, 0);
}

int CListview::InsertColumn(int index, const LVCOLUMNA* column)
{
    // The result is the index of the new column, or -1 on failure.
    return static_cast<int>(SendMessageA(m_hWnd, LVM_INSERTCOLUMNA, index, reinterpret_cast<LPARAM>(column)));
}

int CListview::InsertItem(const LVITEMA* item)
{
    // The result is the row the item received, which in a sorted list may differ from the
    // requested one, or -1 on failure.
    return static_cast<int>(xUtilListViewSend(m_hWnd, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(item)));
}

bool CListview::SetItem(const LVITEMA* item)
{
    return xUtilListViewSend(m_hWnd, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(item)) != 0;
}

bool CListview::DeleteAllItems()
{
    return xUtilListViewSend(m_hWnd, LVM_DELETEALLITEMS, 0, 0) != 0;
}

int CListview::GetItemCount() const
{
    return static_cast<int>(xUtilListViewSend(m_hWnd, LVM_GETITEMCOUNT, 0, 0));
}

int CListview::GetSelectedCount() const
{
    return static_cast<int>(xUtilListViewSend(m_hWnd, LVM_GETSELECTEDCOUNT, 0, 0));
}

bool CListview::IsItemSelected(int row) const
{
    return (xUtilListViewSend(m_hWnd, LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

void CListview::SetItemText(int row, int column, const char* text)
{
    // For this message the row travels as a parameter and no mask is needed; column 0 is the label
    // of the item itself. The cast is harmless because the control just reads the text.
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text);
    xUtilListViewSend(m_hWnd, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
}

void CListview::SetImageLists(int firstIconId, int count)
{
    HIMAGELIST hSmall = xUtilLoadImageList(m_hInst, firstIconId, count, 16);
    HIMAGELIST hNormal = xUtilLoadImageList(m_hInst, firstIconId, count, 20);
    // The new lists are handed over before the old ones are destroyed further down, so the control
    // never refers to a freed list.
    xUtilListViewSend(m_hWnd, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(hSmall));
    xUtilListViewSend(m_hWnd, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(hNormal));
    // the list view shares its image lists, so the object keeps and frees them
    if (m_hSmall)
        ImageList_Destroy(m_hSmall);
    if (m_hNormal)
        ImageList_Destroy(m_hNormal);
    m_hSmall = hSmall;
    m_hNormal = hNormal;
}

int CListview::FindItemByLParam(LPARAM lParam, int startRow) const
{
    // The search begins behind startRow, so -1 covers the list from its first row and a previous
    // hit continues from there. The result is -1 when nothing matches.
    LVFINDINFOA find = {};
    find.flags = LVFI_PARAM;
    find.lParam = lParam;
    return static_cast<int>(xUtilListViewSend(m_hWnd, LVM_FINDITEMA, startRow, reinterpret_cast<LPARAM>(&find)));
}

void CListview::DeselectAll()
{
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED;
    // Row -1 addresses every item. A state of 0 under the selection mask clears the selection and
    // leaves focus and other states untouched.
    xUtilListViewSend(m_hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
}

bool CListview::SelectItemsByLParam(LPARAM lParam)
{
    bool found = false;
    LVITEMA item = {};
    item.state = item.stateMask = LVIS_SELECTED;
    // Each search resumes behind the last hit and does not wrap around, so rows sharing the same
    // lParam are all selected and the loop ends. Rows selected earlier stay selected.
    for (int row = FindItemByLParam(lParam, -1); row >= 0; row = FindItemByLParam(lParam, row)) {
        xUtilListViewSend(m_hWnd, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
        found = true;
    }
    return found;
}

int CListview::FilterItems(const char* text, int flags, bool deleteOthers, LANGID langId)
{
    return xUtilListViewFind(m_hWnd, text, langId, flags, deleteOthers);
}

int CListview::GetNextItem(int row) const
{
    // Passing -1 yields the first row, and -1 comes back after the last one, so the result can be
    // fed in again to walk the list.
    return static_cast<int>(xUtilListViewSend(m_hWnd, LVM_GETNEXTITEM, row, LVNI_ALL));
}

int CListview::GetNextSelectedItem(int row) const
{
    // Works like GetNextItem but skips rows that are not selected.
    return static_cast<int>(xUtilListViewSend(m_hWnd, LVM_GETNEXTITEM, row, LVNI_SELECTED));
}

LPARAM CListview::GetItemLParam(int row) const
{
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    // 0 is returned for an invalid row as well, so callers cannot tell a failure from a stored 0.
    if (row < 0 || !xUtilListViewSend(m_hWnd, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
        return 0;
    return item.lParam;
}

bool CListview::DeleteItemByLParam(LPARAM lParam)
{
    // Just the first matching row is deleted; further rows with the same lParam remain.
    int row = FindItemByLParam(lParam, -1);
    return row >= 0 && xUtilListViewSend(m_hWnd, LVM_DELETEITEM, row, 0) != 0;
}

bool CListview::HasSelection() const
{
    return GetNextSelectedItem(-1) >= 0;
}

bool CListview::SortItems(PFNLVCOMPARE compare, int column, bool toggle)
{
    // The sort state is updated before the message, since the comparisons run inside it and get
    // this object as their third argument. A negative column keeps the current one.
    m_sort.Set(column < 0 ? m_sort.column : column, toggle);
    return SendMessageA(m_hWnd, LVM_SORTITEMS, reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(compare)) != 0;
}

char* CListview::GetColumnWidths() const
{
    // sized from the columns present, so that no count of columns can overflow it
    std::string text;
    LVCOLUMNA col = {};
    col.mask = LVCF_WIDTH;
    // The loop ends at the first index without a column. The result looks like "120;80;200", the
    // form SetColumnWidths reads, and is empty when there are no columns. The caller releases it
    // with free.
    for (int i = 0; SendMessageA(m_hWnd, LVM_GETCOLUMNA, i, reinterpret_cast<LPARAM>(&col)); ++i) {
        if (i)
            text += ';';
        text += std::to_string(col.cx);
    }
    return HeapCopy(text);
}

int CListview::SetColumnWidths(const char* text)
{
    if (!text)
        return 0;
    int column = 0;
    int width = 0;
    // Empty parts are skipped without using up a column: "100;;50" gives column 0 a width of 100
    // and column 1 a width of 50.
    for (const char* p = text; *p;) {
        const char* end = strchr(p, ';');
        if (!end)
            end = p + strlen(p);
        if (end > p) {
            // The width travels in the low 16 bits of the message parameter, so larger numbers are
            // cut: 65636 becomes 100.
            width = static_cast<int>(strtoul(p, nullptr, 10) & 0xFFFF);
            SendMessageA(m_hWnd, LVM_SETCOLUMNWIDTH, column++, MAKELPARAM(width, 0));
        }
        p = *end ? end + 1 : end;
    }
    // Text without a single width, such as "" or ";;", leaves the columns alone.
    if (!column)
        return 0;
    const int last = column - 1;
    // Converts 50 horizontal dialog units to pixels; with a base unit of 8 this is 8 * 50 / 4 =
    // 100.
    const int dialogUnits = LOWORD(GetDialogBaseUnits()) * 50 / 4;
    // At this point width still holds the last value read from the text.
    const int minimum = width > dialogUnits ? width : dialogUnits;
    // For the last column of the list this setting fills the remaining space. If that leaves less
    // than the minimum, the minimum is applied: a stored width of 80, a limit of 100 and 60 pixels
    // of space give 100.
    SendMessageA(m_hWnd, LVM_SETCOLUMNWIDTH, last, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0));
    int final = static_cast<int>(SendMessageA(m_hWnd, LVM_GETCOLUMNWIDTH, last, 0));
    if (final < minimum) {
        SendMessageA(m_hWnd, LVM_SETCOLUMNWIDTH, last, MAKELPARAM(minimum, 0));
        final = static_cast<int>(SendMessageA(m_hWnd, LVM_GETCOLUMNWIDTH, last, 0));
    }
    return final;
}

bool CListview::DragNDrop(int row, int x, int y, HWND hTree)
{
    if (!hTree) {
        XTRACE("CListview::DragNDrop", "Missing tree view handle!");
        return false;
    }
    HWND hParent = GetParent(m_hWnd);
    POINT origin = {};
    // The picture shows the dragged row alone, although the drop moves the selected items.
    HIMAGELIST hRowImage = reinterpret_cast<HIMAGELIST>(
        SendMessageA(m_hWnd, LVM_CREATEDRAGIMAGE, row, reinterpret_cast<LPARAM>(&origin)));
    CDragImages images;
    images.Begin(hRowImage, origin, x, y, hParent);
    bool result = RunDragLoop(
        hParent,
        [&](POINT screen) {
            // Outside the tree the target is null, which removes the highlight and lets CanDrop
            // decide about a missing target.
            HTREEITEM hTarget = WindowFromPoint(screen) == hTree ? TreeHitTest(hTree, screen) : nullptr;
            HTREEITEM hSelected = TreeNext(hTree, nullptr, TVGN_CARET);
            // Repainting is skipped while the mouse stays on the same target, which avoids
            // flicker. The selected item is the exception and is evaluated on each move.
            if (hTarget == hSelected || hTarget != TreeNext(hTree, nullptr, TVGN_DROPHILITE)) {
                images.Show(false);
                TreeSetDropHighlight(hTree, hTarget);
                images.Show(true);
                images.SetCursorImage(CanDrop(hTree, hSelected, hTarget));
            }
            images.Move(screen, hParent);
        },
        [&](POINT) {
            // The target is the item highlighted by the last move, not a new hit test at the
            // release point. CanDrop is asked again before anything is moved.
            HTREEITEM hDrop = TreeNext(hTree, nullptr, TVGN_DROPHILITE);
            if (hDrop && CanDrop(hTree, TreeNext(hTree, nullptr, TVGN_CARET), hDrop))
                MoveSelectedItems(hTree, hDrop);
        });
    images.End(hTree);
    // True tells that the button was released, not that items were moved: a refused drop gives
    // true as well.
    return result;
}

// ---------------------------------------------------------------- CTreeviewItem

CTreeviewItem::CTreeviewItem(const char* name, void* object, int image, int selectedImage)
    : m_name(DupText(name)), m_object(object), m_image(image), m_selectedImage(selectedImage)
{
    SetLabel();
}

CTreeviewItem::~CTreeviewItem()
{
    // An object pointer still present here is reported and otherwise left alone. Code that deletes
    // an item object has to call SetLParam(nullptr) first, as the failed inserts do.
    if (m_object)
        XTRACE("CTreeviewItem::~CTreeviewItem", "lParam should be freed by TVN_DELETEITEM before!");
    free(m_label);
    free(m_alias);
    free(m_name);
}

bool CTreeviewItem::SetLParam(void* object)
{
    // Replacing one object by another is reported but carried out. The count belongs to the old
    // object, so it is reset.
    if (object && m_object)
        XTRACE("CTreeviewItem::SetLParam", "lParam already inscribed!");
    m_object = object;
    SetCount(0);
    return true;
}

// Rebuilds the display text from name and count, so it must run after each change of either:
// "Inbox" with a shown count of 5 becomes "Inbox (5)", while a count of 0 adds nothing. The alias
// plays no part here.
void CTreeviewItem::SetLabel()
{
    if (!m_name) {
        XTRACE("CTreeviewItem::SetLabel", "Missing name!");
        return;
    }
    std::string label = m_name;
    if (m_countPresent && m_countShown)
        label += " (" + std::to_string(m_count) + ")";
    // The new label is complete before the old one is freed, so running out of memory keeps the
    // previous text. Pointers to the old label become invalid.
    char* copy = HeapCopy(label);
    if (!copy) {
        XTRACE("CTreeviewItem::SetLabel", "Out of memory!");
        return;
    }
    free(m_label);
    m_label = copy;
}

void CTreeviewItem::SetName(const char* name)
{
    // The copy is made before the old name is freed, so the argument may be the item's own name,
    // and a failure leaves the name unchanged.
    char* copy = DupText(name);
    if (!copy) {
        XTRACE("CTreeviewItem::SetName", "Out of memory!");
        return;
    }
    free(m_name);
    m_name = copy;
    SetLabel();
}

void CTreeviewItem::SetAlias(const char* alias)
{
    free(m_alias);
    // Null removes the alias, after which GetName falls back to the name.
    m_alias = alias ? DupText(alias) : nullptr;
    SetLabel();
}

void CTreeviewItem::SetCount(int count)
{
    m_count = count;
    // A count of 0 is treated as no count, so the label carries no "(0)".
    m_countPresent = count != 0;
    SetLabel();
}

void CTreeviewItem::ShowCount()
{
    m_countShown = 1;
    SetLabel();
}

void CTreeviewItem::HideCount()
{
    m_countShown = 0;
    SetLabel();
}

const char* CTreeviewItem::GetName(bool preferAlias) const
{
    // The returned pointer belongs to the item and is valid until the name or alias is next
    // changed.
    return (preferAlias && m_alias) ? m_alias : m_name;
}

// ---------------------------------------------------------------- CTreeview

CTreeview::CTreeview(DWORD style, HWND hParent, HINSTANCE hInst, int id, PFNTVITEMCOMPARE defaultCompare)
    : CControl(hInst), m_defaultCompare(defaultCompare)
{
    m_hWnd = CreateWindowExA(WS_EX_CLIENTEDGE, WC_TREEVIEWA, "", style, 0, 0, 100, 0, hParent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), hInst, nullptr);
    if (!m_hWnd) {
        XTRACE("CTreeview::CTreeview", "Can't create tree view %d!", id);
        return;
    }
    xUtilSetTreeViewExplorerStyle(m_hWnd, true);
    BindWindow();
}

CTreeview::~CTreeview()
{
    // Unlike the list view, this object does not destroy its window; it just ends the binding.
    FreeLabelText();
    Detach();
}

// A null item stands for the selected one. The result is still null when nothing is selected, so
// callers have to check it.
HTREEITEM CTreeview::ResolveItem(HTREEITEM hItem) const
{
    return hItem ? hItem : TreeNext(m_hWnd, nullptr, TVGN_CARET);
}

CTreeviewItem* CTreeview::GetItemObject(HTREEITEM hItem) const
{
    hItem = ResolveItem(hItem);
    if (!hItem)
        return nullptr;
    TVITEMA item = {};
    item.mask = TVIF_PARAM;
    item.hItem = hItem;
    // Null comes back for a missing selection, a failed query or an item whose object was cleared;
    // the other methods rely on this single check.
    if (!SendMessageA(m_hWnd, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
        return nullptr;
    return reinterpret_cast<CTreeviewItem*>(item.lParam);
}

void* CTreeview::GetItemData(HTREEITEM hItem) const
{
    CTreeviewItem* obj = GetItemObject(hItem);
    return obj ? obj->GetLParam() : nullptr;
}

const char* CTreeview::GetItemName(HTREEITEM hItem, bool preferAlias) const
{
    CTreeviewItem* obj = GetItemObject(hItem);
    if (!obj) {
        XTRACE("CTreeview::GetItemName", "Missing treeview item object!");
        return nullptr;
    }
    return obj->GetName(preferAlias);
}

bool CTreeview::SetItemName(const char* name, HTREEITEM hItem)
{
    CTreeviewItem* obj = GetItemObject(hItem);
    if (!obj) {
        XTRACE("CTreeview::SetItemName", "Missing treeview item object!");
        return false;
    }
    obj->SetName(name);
    RECT rc;
    // The item is repainted over its full width, since a callback item takes its new label from
    // the object when it is drawn. An item out of view has no rectangle and needs no repaint.
    if (TreeItemRect(m_hWnd, ResolveItem(hItem), FALSE, &rc))
        InvalidateRect(m_hWnd, &rc, TRUE);
    return true;
}

bool CTreeview::SetCTreeviewItemLParam(void* object, HTREEITEM hItem)
{
    CTreeviewItem* obj = GetItemObject(hItem);
    if (!obj) {
        XTRACE("CTreeview::SetCTreeviewItemLParam", "Missing treeview item object!");
        return false;
    }
    return obj->SetLParam(object);
}

char* CTreeview::GetItemPath(HTREEITEM hItem, bool alias) const
{
    hItem = ResolveItem(hItem);
    if (!hItem)
        return nullptr;
    std::string path;
    // The walk stops at the item without a parent, so the root's name is left out: B below A below
    // the root gives "A\B", and the root itself gives "". A path built from aliases need not be
    // found again, because FindChildByName compares names. The caller frees the result.
    for (HTREEITEM h = hItem; TreeNext(m_hWnd, h, TVGN_PARENT); h = TreeNext(m_hWnd, h, TVGN_PARENT)) {
        CTreeviewItem* obj = GetItemObject(h);
        if (!obj) {
            XTRACE("CTreeview::GetItemPath", "Missing treeview item object!");
            return nullptr;
        }
        const char* name = obj->GetName(alias);
        path.insert(0, path.empty() ? std::string(name) : std::string(name) + "\\");
    }
    return HeapCopy(path);
}

HTREEITEM CTreeview::FindChildByName(HTREEITEM hParent, const char* name, size_t len) const
{
    for (HTREEITEM h = TreeNext(m_hWnd, hParent, TVGN_CHILD); h; h = TreeNext(m_hWnd, h, TVGN_NEXT)) {
        CTreeviewItem* obj = GetItemObject(h);
        if (!obj)
            continue;
        const char* childName = obj->GetName(false);
        // The name is a piece of a longer path without its own terminator, so lengths are compared
        // first and then passed on explicitly. Case is ignored by the rules of the user's locale.
        if (strlen(childName) == len && CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, childName,
                                                       static_cast<int>(len), name, static_cast<int>(len)) == CSTR_EQUAL)
            return h;
    }
    return nullptr;
}

HTREEITEM CTreeview::WalkPath(const char* path, const char** missing) const
{
    // Paths start below the root. If A exists but X does not, "A\X\Y" returns A and sets missing
    // to "X\Y". A complete or empty path leaves missing null, and an empty tree gives a null item.
    HTREEITEM hItem = GetRootItem();
    const char* rest = SkipLeadingSeparator(path);
    *missing = nullptr;
    while (hItem && *rest) {
        const char* start = rest;
        const char* element;
        size_t len = NextPathElement(&rest, &element);
        // Doubled or trailing separators yield empty elements. They are passed over, and the rest
        // has already moved on, so the loop still advances.
        if (!len)
            continue;
        HTREEITEM hChild = FindChildByName(hItem, element, len);
        if (!hChild) {
            *missing = start;
            break;
        }
        hItem = hChild;
    }
    return hItem;
}

HTREEITEM CTreeview::FindItemByPath(const char* path) const
{
    const char* missing;
    HTREEITEM hItem = WalkPath(path, &missing);
    // A path found just in part counts as not found here, whereas SelectItemByPath accepts it.
    return missing ? nullptr : hItem;
}

HTREEITEM CTreeview::SelectItemByPath(const char* path)
{
    const char* missing;
    HTREEITEM hItem = WalkPath(path, &missing);
    // When the path ends early, the deepest existing item is expanded and selected. The caller
    // gets that item and no sign that elements were missing.
    if (hItem) {
        SendMessageA(m_hWnd, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(hItem));
        SendMessageA(m_hWnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hItem));
    }
    return hItem;
}

HTREEITEM CTreeview::InsertPath(const char* path, int image, int selectedImage)
{
    const char* rest;
    // The rest begins at the first missing element. It is null when the whole path exists, and
    // then the existing item is returned without inserting anything.
    HTREEITEM hItem = WalkPath(path, &rest);
    while (hItem && rest && *rest) {
        const char* element;
        size_t len = NextPathElement(&rest, &element);
        if (!len)
            continue;
        std::string name(element, len);
        CTreeviewItem* obj = new CTreeviewItem(name.c_str(), nullptr, -1, -1);
        TVINSERTSTRUCTA ins = {};
        ins.hParent = hItem;
        ins.hInsertAfter = TVI_SORT;
        ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_STATE;
        // The text is requested from the parent whenever it is needed, so a changed label shows up
        // without setting the item text again.
        ins.item.pszText = LPSTR_TEXTCALLBACKA;
        ins.item.iImage = image;
        ins.item.iSelectedImage = selectedImage;
        ins.item.state = ins.item.stateMask = TVIS_EXPANDED;
        ins.item.lParam = reinterpret_cast<LPARAM>(obj);
        // The new item becomes the parent of the next element, so "X\Y" creates X and then Y
        // inside it.
        hItem = reinterpret_cast<HTREEITEM>(SendMessageA(m_hWnd, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
        // The tree did not take over the item object, so it is freed here. The null handle ends
        // the loop and becomes the result.
        if (!hItem) {
            XTRACE("CTreeview::InsertPath", "Can't insert item into tree view!");
            delete obj;
        }
    }
    return hItem;
}

namespace {
// Fills what both insert methods share; the caller still has to set the parent and the position. A
// null name or a negative image index leaves the matching bit out of the mask, and the tree then
// ignores that field unless extraMask adds the bit.
TVINSERTSTRUCTA MakeInsert(UINT extraMask, bool textCallback, const char* name, int image, int selectedImage,
                           CTreeviewItem* obj)
{
    TVINSERTSTRUCTA ins = {};
    // the item object always travels in lParam: without it nobody could free it
    ins.item.mask = TVIF_STATE | TVIF_PARAM | extraMask;
    if (name)
        ins.item.mask |= TVIF_TEXT;
    if (image >= 0)
        ins.item.mask |= TVIF_IMAGE;
    if (selectedImage >= 0)
        ins.item.mask |= TVIF_SELECTEDIMAGE;
    ins.item.state = ins.item.stateMask = TVIS_EXPANDED;
    ins.item.pszText = textCallback ? LPSTR_TEXTCALLBACKA : const_cast<char*>(obj->GetLabel());
    ins.item.iImage = image;
    ins.item.iSelectedImage = selectedImage;
    ins.item.lParam = reinterpret_cast<LPARAM>(obj);
    return ins;
}
}  // namespace

HTREEITEM CTreeview::InsertItemRoot(UINT extraMask, bool textCallback, const char* name, int image,
                                    int selectedImage, void* object)
{
    HTREEITEM hRoot = GetRootItem();
    // A tree gets one root through this method. A second call returns the existing root and does
    // not take over the given object.
    if (hRoot) {
        XTRACE("CTreeview::InsertItemRoot", "Root item of the tree view is already present!");
        return hRoot;
    }
    CTreeviewItem* obj = new CTreeviewItem(name, object, image, selectedImage);
    TVINSERTSTRUCTA ins = MakeInsert(extraMask, textCallback, name, image, selectedImage, obj);
    ins.hParent = TVI_ROOT;
    ins.hInsertAfter = TVI_FIRST;
    hRoot = reinterpret_cast<HTREEITEM>(SendMessageA(m_hWnd, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
    if (!hRoot) {
        XTRACE("CTreeview::InsertItemRoot", "Can't insert the root item of the tree view!");
        // The object stays with the caller after a failure, so it is taken out of the item before
        // the item is deleted.
        obj->SetLParam(nullptr);
        delete obj;
    }
    return hRoot;
}

HTREEITEM CTreeview::InsertItem(UINT extraMask, bool textCallback, const char* name, int image, int selectedImage,
                                void* object, HTREEITEM hParent, HTREEITEM hInsertAfter)
{
    // Names of up to 511 bytes are accepted.
    if (name && strlen(name) >= 512) {
        XTRACE("CTreeview::InsertItem", "The name of the tree view item is too long!");
        return nullptr;
    }
    if (!hParent) {
        // Without a given parent the highlighted item comes first, then the selected one, then the
        // root. In an empty tree the new item becomes the top one.
        hParent = TreeNext(m_hWnd, nullptr, TVGN_DROPHILITE);
        if (!hParent)
            hParent = TreeNext(m_hWnd, nullptr, TVGN_CARET);
        if (!hParent)
            hParent = GetRootItem();
        if (!hParent) {
            XTRACE("CTreeview::InsertItem", "There is no item in the treeview! The root item will be set.");
            hParent = TVI_ROOT;
        }
    }

    std::string candidate = name ? name : "";
    // If "New" and "New 2" exist among the children, the loop tries "New", "New 2" and settles on
    // "New 3". An empty name is not checked, so unnamed items may repeat.
    for (int n = 2; !candidate.empty(); ++n) {
        bool clash = false;
        // TVI_ROOT is a marker and no real item, so the top level is queried with null instead.
        for (HTREEITEM h = TreeNext(m_hWnd, hParent == TVI_ROOT ? nullptr : hParent, TVGN_CHILD); h && !clash;
             h = TreeNext(m_hWnd, h, TVGN_NEXT)) {
            CTreeviewItem* child = GetItemObject(h);
            const char* childName = child ? child->GetName(false) : nullptr;
            clash = childName && *childName && SameName(childName, candidate.c_str());
        }
        if (!clash)
            break;
        // The number is added to the original name, which avoids results like "New 2 3".
        candidate = std::string(name) + " " + std::to_string(n);
    }

    CTreeviewItem* obj = new CTreeviewItem(candidate.c_str(), object, image, selectedImage);
    TVINSERTSTRUCTA ins = MakeInsert(extraMask, textCallback, name, image, selectedImage, obj);
    ins.hParent = hParent;
    ins.hInsertAfter = hInsertAfter;
    HTREEITEM hNew = reinterpret_cast<HTREEITEM>(SendMessageA(m_hWnd, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
    if (!hNew) {
        XTRACE("CTreeview::InsertItem", "Can't insert item into tree view!");
        obj->SetLParam(nullptr);
        delete obj;
        return nullptr;
    }
    // TVI_SORT marks an item that the user is about to name: it is sorted in, its parent is opened
    // so that it can be seen, and label editing starts at once. Other positions just insert.
    if (hInsertAfter == TVI_SORT) {
        HTREEITEM hSortParent = hParent == TVI_ROOT ? nullptr : hParent;
        if (m_defaultCompare)
            SortItems(nullptr, 0, 0, hSortParent);
        if (hSortParent)
            SendMessageA(m_hWnd, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(hSortParent));
        SendMessageA(m_hWnd, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(hNew));
    }
    return hNew;
}

void CTreeview::RenameItem(HTREEITEM hItem)
{
    if (!hItem)
        hItem = TreeNext(m_hWnd, nullptr, TVGN_DROPHILITE);
    if (!hItem)
        hItem = TreeNext(m_hWnd, nullptr, TVGN_CARET);
    if (!hItem) {
        XTRACE("CTreeview::RenameItem", "There is no treeview item given or selected!");
        return;
    }
    CTreeviewItem* obj = GetItemObject(hItem);
    if (!obj) {
        XTRACE("CTreeview::RenameItem", "Missing treeview item object!");
        return;
    }
    // The count has to be hidden before editing starts: BeginLabelEdit refuses an item with a
    // shown count and posts a rename command instead. EndLabelEdit shows the count again.
    obj->HideCount();
    SendMessageA(m_hWnd, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(hItem));
}

bool CTreeview::IsChildNameUnique(HTREEITEM hParent, HTREEITEM hSkip, const char* name) const
{
    for (HTREEITEM h = TreeNext(m_hWnd, hParent, TVGN_CHILD); h; h = TreeNext(m_hWnd, h, TVGN_NEXT)) {
        // The item being renamed is left out, so it may keep its name or change just the case of
        // its letters.
        if (h == hSkip)
            continue;
        CTreeviewItem* obj = GetItemObject(h);
        if (obj && SameName(obj->GetName(false), name))
            return false;
    }
    return true;
}

void CTreeview::SortItems(PFNTVITEMCOMPARE compare, LPARAM sortParam, int, HTREEITEM hParent)
{
    if (!compare)
        compare = m_defaultCompare;
    if (!compare) {
        XTRACE("CTreeview::SortItems", "Missing function pointer for comparsion!");
        return;
    }
    TreeSortContext ctx = {compare, sortParam};
    TVSORTCB sort = {};
    // One level is sorted, namely the direct children of the parent; without a parent these are
    // the children of the root.
    sort.hParent = hParent ? hParent : GetRootItem();
    sort.lpfnCompare = TreeSortTrampoline;
    sort.lParam = reinterpret_cast<LPARAM>(&ctx);
    SendMessageA(m_hWnd, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort));
}

bool CTreeview::ClearItemObject(HTREEITEM hItem)
{
    hItem = ResolveItem(hItem);
    if (!hItem)
        return false;
    // The item stays in the tree and just loses its pointer. The object is not deleted, so the
    // caller must have fetched it before if it is to be freed.
    TVITEMA item = {};
    item.mask = TVIF_PARAM;
    item.hItem = hItem;
    item.lParam = 0;
    return SendMessageA(m_hWnd, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item)) != 0;
}

void CTreeview::CollapseItem(HTREEITEM hItem)
{
    SendMessageA(m_hWnd, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(hItem));
}

HTREEITEM CTreeview::GetRootItem() const
{
    return TreeNext(m_hWnd, nullptr, TVGN_ROOT);
}

HTREEITEM CTreeview::GetParentItem(HTREEITEM hItem) const
{
    return TreeNext(m_hWnd, hItem, TVGN_PARENT);
}

HTREEITEM CTreeview::GetPrevSiblingItem(HTREEITEM hItem) const
{
    return TreeNext(m_hWnd, hItem, TVGN_PREVIOUS);
}

HTREEITEM CTreeview::GetNextItemDeep(HTREEITEM hItem, bool intoChildren) const
{
    return xUtilTreeNextItemDeep(m_hWnd, hItem, intoChildren);
}

// There is one slot for the saved label, so the returned pointer is valid until the next save or
// FreeLabelText.
const char* CTreeview::SaveLabelText(const char* text)
{
    FreeLabelText();
    m_savedLabel = DupText(text);
    return m_savedLabel;
}

void CTreeview::FreeLabelText()
{
    free(m_savedLabel);
    m_savedLabel = nullptr;
}

int CTreeview::DeleteItem(const char* kindWord, HTREEITEM hItem)
{
    if (!hItem)
        hItem = TreeNext(m_hWnd, nullptr, TVGN_DROPHILITE);
    if (!hItem)
        hItem = TreeNext(m_hWnd, nullptr, TVGN_CARET);
    // The root has no parent and cannot be deleted this way; it gives 0, like a missing item.
    if (!hItem || !GetParentItem(hItem))
        return 0;
    // Without a kind word the item is deleted unasked. Otherwise any answer but yes is returned as
    // it is, so callers have to compare the result with the success value 1 and not merely with 0.
    if (kindWord) {
        char format[256];
        xUtilLoadString(nullptr, UTIL_IDS_TREE_DELETE_QUESTION, format, sizeof(format));
        CTreeviewItem* obj = GetItemObject(hItem);
        char question[1024];
        // The resource string has to contain two string placeholders, for the kind word and then
        // the name. A long name is cut to fit the buffer.
        snprintf(question, sizeof(question), format, kindWord, obj ? obj->GetName(false) : "");
        int answer = xUtilMessageBox(GetParent(m_hWnd), question, MAKEINTRESOURCEA(UTIL_IDS_TREE_DELETE_TITLE), MB_YESNO,
                                     IDI_QUESTION);
        if (answer != IDYES)
            return answer;
    }
    return static_cast<int>(SendMessageA(m_hWnd, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(hItem)));
}

LRESULT CTreeview::BeginLabelEdit(const NMTVDISPINFOA* info, SUBCLASSPROC editProc)
{
    SaveLabelText(info->item.pszText);
    HTREEITEM hItem = info->item.hItem;
    // The result answers the tree's begin-edit notification, where 1 cancels the edit. The root's
    // label can therefore not be edited.
    if (!GetParentItem(hItem))
        return 1;
    CTreeviewItem* obj = GetItemObject(hItem);
    if (!obj) {
        XTRACE("CTreeview::BeginLabelEdit", "Missing treeview item object!");
        return 1;
    }
    // The edit box would otherwise open with text like "Inbox (5)". The command is posted, so it
    // arrives after this notification has returned, and handling it with RenameItem hides the
    // count and starts the edit anew.
    if (obj->IsCountShown()) {
        PostMessageA(GetParent(m_hWnd), WM_COMMAND, IDM_TREE_RENAME_ITEM, reinterpret_cast<LPARAM>(hItem));
        return 1;
    }
    // The tree has already created its edit control by now. The procedure receives this object as
    // its reference data.
    HWND hEdit = reinterpret_cast<HWND>(SendMessageA(m_hWnd, TVM_GETEDITCONTROL, 0, 0));
    if (hEdit && editProc)
        SetWindowSubclass(hEdit, editProc, 0, reinterpret_cast<DWORD_PTR>(this));
    return 0;
}

LRESULT CTreeview::EndLabelEdit(const NMTVDISPINFOA* info)
{
    HTREEITEM hItem = info->item.hItem;
    const char* text = info->item.pszText;
    // The text is null when the user cancelled. The checks are skipped then, but sorting and the
    // count are still taken care of below.
    if (text) {
        UINT error = 0;
        if (!text[0] || text[0] == ' ')
            error = UTIL_IDS_TREE_NAME_MISSING;
        else if (!IsChildNameUnique(GetParentItem(hItem), hItem, text))
            error = UTIL_IDS_TREE_NAME_EXISTS;
        if (error) {
            // the box takes the focus from the edit, which ends the edit once more
            if (m_inEditError)
                return 0;
            m_inEditError = true;
            xUtilMessageBox(GetParent(m_hWnd), MAKEINTRESOURCEA(error), MAKEINTRESOURCEA(UTIL_IDS_TREE_ENTRY_ERROR), MB_OK,
                            IDI_ERROR);
            m_inEditError = false;
            // Posted rather than sent, because the current edit is still being closed. The count
            // stays hidden on this path, since the edit opens again.
            PostMessageA(m_hWnd, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(hItem));
            return 0;
        }
        SetItemName(text, hItem);
    }
    HTREEITEM hParent = GetParentItem(hItem);
    // Sorting is posted for the same reason. TVM_SORTCHILDREN can sort by text alone, so with a
    // comparison function the parent window is asked to do the sorting.
    if (m_defaultCompare)
        PostMessageA(GetParent(m_hWnd), WM_APP_SORTTREEVIEW, 0, reinterpret_cast<LPARAM>(hParent));
    else
        PostMessageA(m_hWnd, TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(hParent));
    FreeLabelText();
    if (CTreeviewItem* obj = GetItemObject(hItem))
        obj->ShowCount();
    else
        XTRACE("CTreeview::EndLabelEdit", "Missing treeview item object!");
    return 1;
}

bool CTreeview::IsDropTargetValid(HTREEITEM hDragged, HTREEITEM hTarget, bool fullCheck)
{
    if (!hTarget)
        return false;
    // The short check refuses nothing but a drop of the item onto itself.
    if (!fullCheck)
        return hTarget != hDragged;
    // Climbing from the target to the root finds out whether the target is the dragged item or
    // lies inside it; moving a branch into itself would cut it off from the tree.
    for (HTREEITEM h = hTarget; h; h = TreeNext(m_hWnd, h, TVGN_PARENT)) {
        if (h == hDragged)
            return false;
    }
    // The item already lies there, so the move would change nothing.
    if (hTarget == TreeNext(m_hWnd, hDragged, TVGN_PARENT))
        return false;
    CTreeviewItem* dragged = GetItemObject(hDragged);
    if (!dragged)
        return true;
    for (HTREEITEM h = TreeNext(m_hWnd, hTarget, TVGN_CHILD); h; h = TreeNext(m_hWnd, h, TVGN_NEXT)) {
        CTreeviewItem* child = GetItemObject(h);
        // A child of the target with the same name refuses the drop, so that names stay unique
        // among siblings and paths remain unambiguous.
        if (h != hDragged && child && SameName(child->GetName(false), dragged->GetName(false)))
            return false;
    }
    return true;
}

bool xUtilTreeDrag(HWND hTree, HTREEITEM hItem, int x, int y, const std::function<bool(HTREEITEM, bool)>& allowed,
                   HTREEITEM* hDrop)
{
    RECT rc;
    // A failed query leaves the item handle in the rectangle, so it is emptied before its corner
    // is used as the image origin.
    if (!TreeItemRect(hTree, hItem, TRUE, &rc))
        SetRectEmpty(&rc);
    HIMAGELIST hItemImage = reinterpret_cast<HIMAGELIST>(
        SendMessageA(hTree, TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(hItem)));
    POINT origin = {rc.left, rc.top};
    CDragImages images;
    images.Begin(hItemImage, origin, x, y, hTree);
    HWND hLastWindow = nullptr;
    bool dropped = false;
    RunDragLoop(
        hTree,
        [&](POINT screen) {
            HWND hUnder = WindowFromPoint(screen);
            HTREEITEM hTarget = hUnder == hTree ? TreeHitTest(hTree, screen) : nullptr;
            // The window is compared too: going from the empty part of the tree to another window
            // leaves the target null both times, but the answer of the callback may change.
            if (hUnder != hLastWindow || hTarget != TreeNext(hTree, nullptr, TVGN_DROPHILITE)) {
                images.Show(false);
                TreeSetDropHighlight(hTree, hTarget);
                images.Show(true);
                images.SetCursorImage(allowed(hTarget, hUnder == hTree));
                hLastWindow = hUnder;
            }
            images.Move(screen, hTree);
        },
        [&](POINT screen) {
            HTREEITEM hTarget = TreeNext(hTree, nullptr, TVGN_DROPHILITE);
            bool over = WindowFromPoint(screen) == hTree;
            // The highlighted item is checked once more at the release. The target is written only
            // for an accepted drop, so a cancelled drag leaves the caller's variable as it was.
            if (over && allowed(hTarget, true)) {
                dropped = true;
                if (hDrop)
                    *hDrop = hTarget;
            }
        });
    images.End(hTree);
    return dropped;
}

bool CTreeview::DragNDrop(HTREEITEM hItem, int x, int y)
{
    HTREEITEM hDrop = nullptr;
    // The full check applies, so the item cannot land in its own branch, in its present parent or
    // beside a child of the same name.
    auto valid = [&](HTREEITEM hTarget, bool overTree) { return overTree && IsDropTargetValid(hItem, hTarget, true); };
    if (xUtilTreeDrag(m_hWnd, hItem, x, y, valid, &hDrop))
        MoveBranch(hItem, hDrop);
    return true;
}

// ---------------------------------------------------------------- CEdittext

namespace {
// one reference of the rich-edit library is kept for the process
HMODULE g_hRichEditLib = nullptr;
}

CEdittext::CEdittext(HWND hParent, HINSTANCE hInst, int id) : CControl(hInst)
{
    static const struct {
        const char* library;
        const char* windowClass;
    } kinds[] = {{"Riched20.dll", "RichEdit20A"}, {"Riched32.dll", "RichEdit"}};
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL | ES_READONLY | ES_MULTILINE;
    // The newer library is tried first, and the second one serves if loading or creating the
    // window fails.
    for (const auto& kind : kinds) {
        HMODULE hLib = LoadLibraryA(kind.library);
        if (!hLib)
            continue;
        m_hWnd = CreateWindowExA(WS_EX_CLIENTEDGE, kind.windowClass, "", style, 0, 0, 0, 0, hParent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), hInst, nullptr);
        // The window class lives in the library, so it must stay loaded while controls exist. The
        // first success keeps its reference for the process; a later load raises the count and
        // gives it back right below.
        if (m_hWnd && !g_hRichEditLib) {
            g_hRichEditLib = hLib;
            break;
        }
        FreeLibrary(hLib);
        if (m_hWnd)
            break;
    }
    if (!m_hWnd)
        XTRACE("CEdittext::CEdittext", "Can't create rich edit control %d!", id);
    BindWindow();
}

CEdittext::~CEdittext()
{
    if (m_hWnd) {
        // Detaching first keeps the messages sent during destruction away from this object.
        Detach();
        DestroyWindow(m_hWnd);
    }
}

// ---------------------------------------------------------------- CCombobox

CCombobox::CCombobox(HWND hDlg, HINSTANCE hInst, int dlgItemId) : CControl(hInst)
{
    m_hWnd = GetDlgItem(hDlg, dlgItemId);
    BindWindow();
}

CCombobox::~CCombobox()
{
    Detach();
}

bool CCombobox::Add(const char* text, LPARAM data)
{
    LRESULT index = SendMessageA(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // Failures are negative, -1 for an error and -2 for lack of space.
    if (index < 0) {
        XTRACE("CCombobox::Add", "Adding string failed: %d!", static_cast<int>(index));
        return false;
    }
    // An entry at index 0 becomes the selection, so a filled box is never left without one. In a
    // sorted box this also happens when a later text sorts to the front.
    if (index == 0)
        SendMessageA(m_hWnd, CB_SETCURSEL, 0, 0);
    SendMessageA(m_hWnd, CB_SETITEMDATA, index, data);
    return true;
}

bool CCombobox::SetCurSel(int index)
{
    // Windows returns the index on success. For -1, which clears the selection, it returns -1, so
    // that counts as success too.
    return SendMessageA(m_hWnd, CB_SETCURSEL, index, 0) == index;
}

void CCombobox::ResetContent()
{
    SendMessageA(m_hWnd, CB_RESETCONTENT, 0, 0);
}

int CCombobox::GetCurSel() const
{
    return static_cast<int>(SendMessageA(m_hWnd, CB_GETCURSEL, 0, 0));
}

LPARAM CCombobox::GetLParam() const
{
    int sel = GetCurSel();
    if (sel < 0) {
        XTRACE("CCombobox::GetLParam", "There is no item selected!");
        // 0 also stands for an entry whose data is 0.
        return 0;
    }
    return SendMessageA(m_hWnd, CB_GETITEMDATA, sel, 0);
}

// ---------------------------------------------------------------- CScrollbar

CScrollbar::CScrollbar(HWND hDlg, HINSTANCE hInst, int dlgItemId, bool startAtEnd, int maximum, int page,
                       int lineStep)
    : CControl(hInst), m_max(maximum), m_pos(startAtEnd ? maximum : 0), m_line(lineStep), m_page(page)
{
    m_hWnd = GetDlgItem(hDlg, dlgItemId);
    BindWindow();
    Apply(true, false);
}

CScrollbar::~CScrollbar()
{
    if (m_hWnd) {
        Detach();
        DestroyWindow(m_hWnd);
    }
}

void CScrollbar::Apply(bool withPos, bool redraw)
{
    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    // The position is sent just when it should change; otherwise the control keeps the thumb where
    // it is.
    si.fMask = SIF_RANGE | SIF_PAGE | (withPos ? SIF_POS : 0);
    si.nMin = m_min;
    si.nMax = m_max;
    si.nPage = static_cast<UINT>(m_page);
    si.nPos = m_pos;
    SetScrollInfo(m_hWnd, SB_CTL, &si, redraw ? TRUE : FALSE);
}

void CScrollbar::SetRange(int maximum, int minimum)
{
    // A bar standing at its end stays there: at 100 of 100, a new maximum of 150 moves it to 150,
    // while a bar at 40 stays at 40. The test must come before the maximum is replaced.
    bool follow = m_pos == m_max;
    m_max = maximum;
    m_min = minimum;
    if (follow)
        m_pos = maximum;
    Apply(follow, true);
}

bool CScrollbar::SetPage(int page)
{
    // The page is the size of the thumb and also the step that OnScroll uses for a page up or
    // down.
    m_page = page;
    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    si.fMask = SIF_PAGE;
    si.nPage = static_cast<UINT>(page);
    SetScrollInfo(m_hWnd, SB_CTL, &si, FALSE);
    return true;
}

// Returns how far the position really moved, so the caller can shift its content by that amount.
// At 95 of 100 with a page of 10, page down reaches 105, is limited to 100 and returns 5.
int CScrollbar::OnScroll(WPARAM request)
{
    int pos = m_pos;
    switch (LOWORD(request)) {
    case SB_LINEUP: pos -= m_line; break;
    case SB_LINEDOWN: pos += m_line; break;
    case SB_PAGEUP: pos -= m_page; break;
    case SB_PAGEDOWN: pos += m_page; break;
    case SB_THUMBPOSITION:
    // The request carries the position in 16 bits; the cast keeps negative ones intact and limits
    // tracking to the range from -32768 to 32767.
    case SB_THUMBTRACK: pos = static_cast<short>(HIWORD(request)); break;
    default: break;
    }
    if (pos < m_min)
        pos = m_min;
    if (pos > m_max)
        pos = m_max;
    if (pos == m_pos)
        return 0;
    int change = pos - m_pos;
    m_pos = pos;
    // A scroll bar control does not move its thumb by itself after a request, so the new position
    // has to be set here.
    SetScrollPos(m_hWnd, SB_CTL, pos, TRUE);
    return change;
}

// ---------------------------------------------------------------- CText

CText::CText(HWND hDlg, HINSTANCE hInst, int dlgItemId) : CControl(hInst)
{
    m_hWnd = GetDlgItem(hDlg, dlgItemId);
    BindWindow();
}

CText::~CText()
{
    if (m_hWnd) {
        Detach();
        DestroyWindow(m_hWnd);
    }
}

void CText::SetText(const char* text)
{
    SetWindowTextA(m_hWnd, text);
}

// ---------------------------------------------------------------- CTrayIcon

// The hidden window of a tray icon: its messages go to the owner's window procedure.
class CTrayIcon::CHiddenWindow : public CWndBase {
public:
    explicit CHiddenWindow(WNDPROC proc) : m_proc(proc) {}

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Without an owner procedure the messages get the default treatment.
        return m_proc ? CallWindowProcA(m_proc, Hwnd(), msg, wParam, lParam) : DefProc(msg, wParam, lParam);
    }

private:
    WNDPROC m_proc;
};

CTrayIcon::CTrayIcon(HWND hOwner, HINSTANCE hInst, UINT tipStringId, int firstIconId, int iconCount,
                     UINT callbackMessage, const char* className, WNDPROC wndProc)
    : CControl(hInst), m_window(new CHiddenWindow(wndProc)), m_hOwner(hOwner)
{
    WNDCLASSEXA wc = {};
    wc.hInstance = hInst;
    wc.lpszClassName = className;
    if (CWndBase::RegisterClass(wc))
        m_hWnd = m_window->Create(0, className, "", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr, hInst);
    // Without a window m_nid stays null as well, and Update, ShowToolTip and IsBalloonSupported
    // test for that. The icon does not appear yet; the first Update adds it.
    if (!m_hWnd) {
        XTRACE("CTrayIcon::CTrayIcon", "Creating tray icon failed!");
        return;
    }
    BindWindow();
    m_hImages = xUtilLoadImageList(hInst, firstIconId, iconCount, GetSystemMetrics(SM_CXSMICON) < 20 ? 16 : 20);
    m_nid = static_cast<NOTIFYICONDATAA*>(calloc(1, sizeof(NOTIFYICONDATAA)));
    if (!m_nid)
        return;
    // The size tells the shell which layout is used. Version 4.72 is 0x40048 and below 0x50000, so
    // it gets the older layout, which has no balloon fields.
    m_nid->cbSize = GetDllVersion("shell32.dll") < 0x50000 ? NOTIFYICONDATAA_V1_SIZE : NOTIFYICONDATAA_V2_SIZE;
    m_nid->hWnd = m_hWnd;
    // The id doubles as the state: 0 means not in the tray, 1 means added.
    m_nid->uID = 0;
    m_nid->uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_nid->uCallbackMessage = callbackMessage;
    xUtilLoadString(hInst, tipStringId, m_nid->szTip, sizeof(m_nid->szTip));
}

CTrayIcon::~CTrayIcon()
{
    if (m_hImages)
        ImageList_Destroy(m_hImages);
    if (!m_nid) {
        XTRACE("CTrayIcon::~CTrayIcon", "Missing NotifyIconData!");
    } else {
        // The icon leaves the tray while its window and handle still exist. The hidden window is
        // deleted last, after this object has detached from it.
        if (m_nid->uID != 0)
            Shell_NotifyIconA(NIM_DELETE, m_nid);
        if (m_nid->hIcon)
            DestroyIcon(m_nid->hIcon);
        free(m_nid);
    }
    Detach();
    delete m_window;
}

void CTrayIcon::Update(int image)
{
    if (!m_nid) {
        XTRACE("CTrayIcon::Update", "TrayData is not available.");
        return;
    }
    // Bits 1 and 4 of the mode ask for a visible icon; without them the other branch removes it.
    if (m_mode & (1 | 4)) {
        // An image of -1 keeps the current one. A different image drops the old icon, which was
        // created for this object and has to be destroyed here.
        if (image != -1 && image != m_image) {
            m_image = image;
            if (m_nid->hIcon)
                DestroyIcon(m_nid->hIcon);
            m_nid->hIcon = nullptr;
        } else if (m_nid->hIcon) {
            return;
        }
        m_nid->hIcon = m_hImages ? ImageList_GetIcon(m_hImages, m_image, ILD_TRANSPARENT) : nullptr;
        if (m_nid->uID != 0) {
            Shell_NotifyIconA(NIM_MODIFY, m_nid);
        } else {
            // The id is part of the icon's identity for the shell, so it must be set before adding
            // and stay the same for later changes.
            m_nid->uID = 1;
            if (!Shell_NotifyIconA(NIM_ADD, m_nid)) {
                // not in the tray: the next update tries again
                XTRACE("CTrayIcon::Update", "Adding the tray icon failed!");
                m_nid->uID = 0;
            }
        }
    } else {
        if (m_nid->hIcon)
            DestroyIcon(m_nid->hIcon);
        m_nid->hIcon = nullptr;
        if (m_nid->uID != 0) {
            Shell_NotifyIconA(NIM_DELETE, m_nid);
            // Reset only after the delete call, which still needs the id to find the icon.
            m_nid->uID = 0;
        }
    }
}

void CTrayIcon::ShowToolTip(int kind, const char* text)
{
    // Bit 2 of the mode suppresses balloons. An icon outside the tray or the older structure
    // layout cannot show one either.
    if ((m_mode & 2) || !m_nid || m_nid->uID == 0 || m_nid->cbSize == NOTIFYICONDATAA_V1_SIZE)
        return;
    m_nid->uFlags |= NIF_INFO;
    // Sending an empty text first removes a balloon that is still showing, before the new one is
    // set.
    m_nid->szInfo[0] = '\0';
    Shell_NotifyIconA(NIM_MODIFY, m_nid);
    m_nid->uTimeout = 0;
    if (!text)
        text = "";
    const size_t limit = sizeof(m_nid->szInfo) - 1;
    if (strlen(text) > limit)
        XTRACE("CTrayIcon::ShowToolTip", "Truncated tool tip text: >%s<", text);
    // The length passed includes the terminator, so a longer text is cut to what the field can
    // hold.
    lstrcpynA(m_nid->szInfo, text, static_cast<int>(limit + 1));
    lstrcpynA(m_nid->szInfoTitle, m_nid->szTip, sizeof(m_nid->szInfoTitle));
    m_nid->dwInfoFlags = kind == 2 ? NIIF_WARNING : kind == 3 ? NIIF_ERROR : NIIF_INFO;
    Shell_NotifyIconA(NIM_MODIFY, m_nid);
    // With the flag left set, the next icon change in Update would show the same balloon again.
    m_nid->uFlags &= ~NIF_INFO;
}

bool CTrayIcon::IsBalloonSupported() const
{
    return m_nid && m_nid->cbSize != NOTIFYICONDATAA_V1_SIZE;
}

DWORD CTrayIcon::GetDllVersion(const char* library)
{
    HMODULE h = LoadLibraryA(library);
    if (!h)
        return 0;
    DWORD version = 0;
    typedef HRESULT(CALLBACK * DllGetVersionFn)(DLLVERSIONINFO*);
    DllGetVersionFn fn = reinterpret_cast<DllGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(h, "DllGetVersion")));
    if (fn) {
        DLLVERSIONINFO info = {};
        info.cbSize = sizeof(info);
        // The major version goes into the upper 16 bits, so 5.0 becomes 0x50000 and versions
        // compare as plain numbers. A library that is missing or does not report a version gives
        // 0, which makes the constructor choose the older layout.
        if (SUCCEEDED(fn(&info)))
            version = (info.dwMajorVersion << 16) + info.dwMinorVersion;
    }
    FreeLibrary(h);
    return version;
}
