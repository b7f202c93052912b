// Tree property sheet: the tab control is hidden and a tree of the pages takes
// its place; page changes go through the sheet's own tab notifications.
#include "util/CTreePropSheet.h"

#include <prsht.h>

#include "util/CompositeControls.h"
#include "util/WndControls.h"
#include "util/utrace.h"

// Turns a standard property sheet into one with a page tree. Create widens the sheet, hides the
// tab control, puts the tree into the space gained and subclasses all three windows. The hidden
// tab control still carries the page changes: a selection in the tree reaches the sheet as
// TVN_SELCHANGED, and ChangePage then sends the tab notifications that a click would have caused.
// In the other direction, a TCM_SETCURSEL sent to the tab control moves the tree selection. Both
// directions compare page indexes before acting, which keeps them from calling each other without
// end.
UTIL_TRACE_MODULE("CTreePropSheet.cpp", "UtilCpp")

namespace {

HTREEITEM TreeNext(HWND hTree, HTREEITEM hItem, UINT code)
{
    return reinterpret_cast<HTREEITEM>(SendMessageA(hTree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(hItem)));
}

void TreeSelect(HWND hTree, HTREEITEM hItem)
{
    SendMessageA(hTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hItem));
}

const UINT_PTR kSheetHookId = 0x5450;  // subclass id of the sheet's hook

// Moves a child by (dx, dy) in its parent's client coordinates.
void MoveChild(HWND hParent, HWND hChild, int dx, int dy)
{
    RECT rc;
    GetWindowRect(hChild, &rc);
    MapWindowPoints(nullptr, hParent, reinterpret_cast<POINT*>(&rc), 2);
    SetWindowPos(hChild, nullptr, rc.left + dx, rc.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

CTreePropSheet* CTreePropSheet::Create(HWND hSheet)
{
    HWND hTab = reinterpret_cast<HWND>(SendMessageA(hSheet, PSM_GETTABCONTROL, 0, 0));
    if (!hSheet || !hTab) {
        XTRACE("CTreePropSheet::Create", "Missing property sheet or tab control!");
        return nullptr;
    }
    CTreePropSheet* self = new CTreePropSheet();
    self->m_hSheet = hSheet;
    self->m_hTab = hTab;

    RECT r;
    // The tab control's place is read before anything moves, as the tree and the frame are both
    // laid out from it.
    GetWindowRect(hTab, &r);
    MapWindowPoints(nullptr, hSheet, reinterpret_cast<POINT*>(&r), 2);
    const int rw = r.right - r.left;
    const int rh = r.bottom - r.top;

    SetWindowLongPtrA(hTab, GWL_STYLE, GetWindowLongPtrA(hTab, GWL_STYLE) & ~static_cast<LONG_PTR>(TCS_MULTILINE));
    RECT sheet;
    GetWindowRect(hSheet, &sheet);
    SetWindowPos(hSheet, nullptr, 0, 0, sheet.right - sheet.left + 152, sheet.bottom - sheet.top - 19,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (int id : {IDOK, IDCANCEL}) {
        if (HWND hButton = GetDlgItem(hSheet, id))
            MoveChild(hSheet, hButton, 152, -19);
    }
    MoveChild(hSheet, hTab, 151, -20);
    ShowWindow(hTab, SW_HIDE);

    HINSTANCE hInst = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(hSheet, GWLP_HINSTANCE));
    HFONT hFont = reinterpret_cast<HFONT>(SendMessageA(hSheet, WM_GETFONT, 0, 0));
    // The frame begins 150 pixels right of the old tab edge and the tree is 143 wide, which leaves
    // a gap of 7. A tab control at x 6 gives a tree from 6 to 149 and a frame from 156.
    HWND hGroup = CreateWindowExA(0, "Button", "", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, r.left + 150, r.top - 9,
                                  rw + 1, rh - 10, hSheet, reinterpret_cast<HMENU>(static_cast<INT_PTR>(-1)), hInst,
                                  nullptr);
    if (hGroup)
        SendMessageA(hGroup, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);

    static int win6 = -1;
    if (win6 < 0)
        win6 = xUtilIsWindows6OrLater() ? 1 : 0;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_SHOWSELALWAYS | TVS_NOHSCROLL;
    // Full-row selection does not work together with TVS_HASLINES, so a system gets one or the
    // other.
    style |= win6 ? (TVS_TRACKSELECT | TVS_FULLROWSELECT) : TVS_HASLINES;
    self->m_hTree = CreateWindowExA(WS_EX_CLIENTEDGE, WC_TREEVIEWA, "", style, r.left, r.top, 143, rh - 19, hSheet,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(TreeId)), hInst, nullptr);
    if (!self->m_hTree) {
        XTRACE("CTreePropSheet::Create", "Can't create the page tree!");
        delete self;
        return nullptr;
    }
    SendMessageA(self->m_hTree, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
    if (win6)
        xUtilSetTreeViewExplorerStyle(self->m_hTree, true);

    // The hooks come last because their handlers use m_hTab and m_hTree; messages sent during the
    // setup still go straight to the windows' own procedures.
    if (!self->m_sheetHook.Attach(hSheet, kSheetHookId) || !self->m_tabHook.Attach(hTab) ||
        !self->m_treeHook.Attach(self->m_hTree)) {
        delete self;
        return nullptr;
    }
    return self;
}

CTreePropSheet::~CTreePropSheet()
{
    if (m_hImages)
        ImageList_Destroy(m_hImages);
}

CTreePropSheet* CTreePropSheet::FromSheet(HWND hSheet)
{
    auto* hook = CWndSubclass::From<CWndSubclassOf<CTreePropSheet>>(hSheet, kSheetHookId);
    return hook ? hook->GetOwner() : nullptr;
}

int CTreePropSheet::CurrentPageIndex() const
{
    HWND hPage = reinterpret_cast<HWND>(SendMessageA(m_hSheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    return hPage ? static_cast<int>(SendMessageA(m_hSheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(hPage), 0)) : -1;
}

// The item's parameter is the page's window, which the sheet turns into an index at each call. An
// item without a page, such as a group, gives -1, as does a null item.
int CTreePropSheet::PageIndexOfItem(HTREEITEM hItem) const
{
    if (!hItem)
        return -1;
    TVITEMA item = {};
    item.mask = TVIF_PARAM;
    item.hItem = hItem;
    if (!SendMessageA(m_hTree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) || !item.lParam)
        return -1;
    return static_cast<int>(SendMessageA(m_hSheet, PSM_HWNDTOINDEX, static_cast<WPARAM>(item.lParam), 0));
}

HTREEITEM CTreePropSheet::AddPage(HWND hPage, HTREEITEM hParent, int image, bool focus)
{
    if (!m_hTree)
        return nullptr;
    char title[128] = "";
    GetWindowTextA(hPage, title, sizeof(title));
    TVINSERTSTRUCTA ins = {};
    ins.hParent = hParent ? hParent : TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
    ins.item.pszText = title;
    ins.item.lParam = reinterpret_cast<LPARAM>(hPage);
    ins.item.state = ins.item.stateMask = TVIS_EXPANDED;
    if (m_hImages) {
        ins.item.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        ins.item.iImage = ins.item.iSelectedImage = image;
    }
    HTREEITEM hItem = reinterpret_cast<HTREEITEM>(SendMessageA(m_hTree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
    // Puts the selection back on the page that the sheet shows. As long as that page has no item,
    // FindPageItem gives null and the selection is cleared, a change that OnMsg_TVN_SELCHANGED
    // ignores.
    SelectPageItem(CurrentPageIndex());
    if (focus)
        SetFocus(m_hTree);
    return hItem;
}

HTREEITEM CTreePropSheet::FindPageItem(int pageIndex) const
{
    for (HTREEITEM h = TreeNext(m_hTree, nullptr, TVGN_ROOT); h; h = xUtilTreeNextItemDeep(m_hTree, h, true)) {
        if (PageIndexOfItem(h) == pageIndex)
            return h;
    }
    return nullptr;
}

void CTreePropSheet::SelectPageItem(int pageIndex)
{
    HTREEITEM hSelected = TreeNext(m_hTree, nullptr, TVGN_CARET);
    if (hSelected && PageIndexOfItem(hSelected) == pageIndex)
        return;
    TreeSelect(m_hTree, FindPageItem(pageIndex));
}

// TCM_SETCURSEL sends no notifications by itself, so TCN_SELCHANGING and TCN_SELCHANGE are sent by
// hand around it, in the order of a user's click. They pass through SheetProc to the sheet's own
// handler.
void CTreePropSheet::ChangePage(int index)
{
    NMHDR hdr = {m_hTab, static_cast<UINT_PTR>(GetDlgCtrlID(m_hTab)), static_cast<UINT>(TCN_SELCHANGING)};
    // The tree has already moved by now, so a refusal has to set it back. The TVN_SELCHANGED this
    // causes finds the index of the current page and stops there.
    if (SendMessageA(m_hSheet, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr))) {
        // the current page refuses to be left
        SelectPageItem(CurrentPageIndex());
        return;
    }
    SendMessageA(m_hTab, TCM_SETCURSEL, index, 0);
    SetFocus(m_hTab);
    hdr.code = static_cast<UINT>(TCN_SELCHANGE);
    SendMessageA(m_hSheet, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
    SetFocus(m_hTree);
}

LRESULT CTreePropSheet::OnMsg_TVN_SELCHANGED(const NMTREEVIEWA* nm)
{
    HTREEITEM hNew = nm->itemNew.hItem;
    if (!hNew)
        return 1;
    if (nm->itemNew.lParam) {
        int index = PageIndexOfItem(hNew);
        if (index >= 0 && index != CurrentPageIndex())
            ChangePage(index);
        return 1;
    }
    // a group item: pass on to its first child, or above it when Up came from there
    HTREEITEM hFirstChild = TreeNext(m_hTree, hNew, TVGN_CHILD);
    // Without this case, a key that goes from the first child to its group would be answered by
    // selecting that child again.
    if (nm->action == TVC_BYKEYBOARD && hFirstChild && nm->itemOld.hItem == hFirstChild) {
        HTREEITEM hAbove = TreeNext(m_hTree, hNew, TVGN_PREVIOUSVISIBLE);
        if (hAbove) {
            SendMessageA(m_hTree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(hAbove));
            TreeSelect(m_hTree, hAbove);
        }
    } else if (hFirstChild) {
        TreeSelect(m_hTree, hFirstChild);
    }
    return 1;
}

LRESULT CTreePropSheet::OnMsg_WM_NOTIFY(WPARAM wParam, LPARAM lParam)
{
    const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // The tree sends the A or the W form depending on the sheet's answer to WM_NOTIFYFORMAT. One
    // cast serves both, since only item handles, the parameter and the action are read, not the
    // text.
    if (hdr && hdr->idFrom == TreeId && (hdr->code == TVN_SELCHANGEDA || hdr->code == TVN_SELCHANGEDW))
        return OnMsg_TVN_SELCHANGED(reinterpret_cast<const NMTREEVIEWA*>(lParam));
    return m_sheetHook.Default(WM_NOTIFY, wParam, lParam);
}

// The sheet's own handling first; then the object goes, with its three subclasses.
LRESULT CTreePropSheet::OnMsg_WM_DESTROY(WPARAM wParam, LPARAM lParam)
{
    // WM_DESTROY goes to the parent first, so the tab control and the tree still exist when their
    // hooks go. The result is kept in a local because no member may be touched after the delete.
    LRESULT result = m_sheetHook.Default(WM_DESTROY, wParam, lParam);
    delete this;
    return result;
}

LRESULT CTreePropSheet::SheetProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_NOTIFY: return OnMsg_WM_NOTIFY(wParam, lParam);
    // Answered without the sheet seeing them, so the 1 does not mean that a page was inserted or
    // removed.
    case PSM_REMOVEPAGE:
    case PSM_INSERTPAGE: return 1;
    case WM_DESTROY: return OnMsg_WM_DESTROY(wParam, lParam);
    default: return m_sheetHook.Default(msg, wParam, lParam);
    }
}

LRESULT CTreePropSheet::OnMsg_TCM_SETCURSEL(WPARAM wParam, LPARAM lParam)
{
    LRESULT result = m_tabHook.Default(TCM_SETCURSEL, wParam, lParam);
    // The control is asked which tab is selected now, as it may not have accepted the index in
    // wParam.
    int index = static_cast<int>(SendMessageA(m_hTab, TCM_GETCURSEL, 0, 0));
    HTREEITEM hSelected = TreeNext(m_hTree, nullptr, TVGN_CARET);
    // When the change came from ChangePage, the tree is already on the right item and nothing is
    // left to do.
    if (hSelected && PageIndexOfItem(hSelected) == index)
        return result;
    HTREEITEM hItem = FindPageItem(index);
    TreeSelect(m_hTree, hItem ? hItem : TreeNext(m_hTree, nullptr, TVGN_ROOT));
    return result;
}

LRESULT CTreePropSheet::TabProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case TCM_SETCURSEL: return OnMsg_TCM_SETCURSEL(wParam, lParam);
    default: return m_tabHook.Default(msg, wParam, lParam);
    }
}

// A key handled here returns 0 and is not passed on, so the tree control does not move the
// selection a second time.
LRESULT CTreePropSheet::OnMsg_WM_KEYDOWN(WPARAM wParam, LPARAM lParam)
{
    HTREEITEM hSelected = TreeNext(m_hTree, nullptr, TVGN_CARET);
    if (hSelected && wParam == VK_DOWN && !TreeNext(m_hTree, hSelected, TVGN_NEXT)) {
        TreeSelect(m_hTree, TreeNext(m_hTree, nullptr, TVGN_ROOT));
        return 0;
    }
    if (hSelected && wParam == VK_UP && !TreeNext(m_hTree, hSelected, TVGN_PREVIOUS)) {
        HTREEITEM hLast = TreeNext(m_hTree, nullptr, TVGN_ROOT);
        // Each round goes to the last sibling and then to its first child, until an item has no
        // child. With top items A and B, and C and D below B, it passes A, B and C and ends on D.
        for (;;) {
            for (HTREEITEM h = hLast; h; h = TreeNext(m_hTree, h, TVGN_NEXT))
                hLast = h;
            HTREEITEM hChild = TreeNext(m_hTree, hLast, TVGN_CHILD);
            if (!hChild)
                break;
            hLast = hChild;
        }
        TreeSelect(m_hTree, hLast);
        return 0;
    }
    return m_treeHook.Default(WM_KEYDOWN, wParam, lParam);
}

LRESULT CTreePropSheet::TreeProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_KEYDOWN: return OnMsg_WM_KEYDOWN(wParam, lParam);
    default: return m_treeHook.Default(msg, wParam, lParam);
    }
}
