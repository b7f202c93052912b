// Window control classes over the common controls. Each object owns or takes over one
// window and is bound to it as a subclass, so that a handler holding only the window finds
// the object again (CControl::FromWindow).
//
// Destroying (the rule of util/CWndBase.h): the owner of an object deletes it; the object's
// destructor unbinds and destroys its window, also one taken over from a dialog, except for a
// window that belongs to someone else: the combo box stays with its dialog and the tree view
// dies with its parent (its items are its owner's), those are only unbound.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <functional>

#include "util/CWndBase.h"

// True when comctl32.dll exports InitCommonControlsEx (version 4.70 or later);
// false (asked again next time) when the library cannot be loaded.
bool IsComctlGreaterEqual470();

// The program's extended styles of a report list view, by comctl32 and Windows version,
// added to those it has: none below comctl32 4.70.
void xUtilListViewSetExStyles(HWND listView);

// Pre-order successor in a tree view: the first child (when asked for and there is
// one), else the next sibling of the item or of its nearest ancestor; 0 at the end.
HTREEITEM xUtilTreeNextItemDeep(HWND hTree, HTREEITEM hItem, bool intoChildren);

class CControl : public CWndSubclass {
public:
    explicit CControl(HINSTANCE hInst) : m_hInst(hInst), m_hWnd(nullptr) {}
    ~CControl() override {}

    // Binds the object to its window (a window bound to another object moves to this one).
    void BindWindow();
    // The object bound to a window; null for a window without one.
    static CControl* FromWindow(HWND hWnd);
    HWND GetHwnd() const { return m_hWnd; }
    HINSTANCE GetInstance() const { return m_hInst; }

protected:
    // The window's messages pass through unchanged.
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override { return DefProc(msg, wParam, lParam); }

    HINSTANCE m_hInst;
    HWND m_hWnd;
};

// Sort column and direction of a list view: 0 ascending, 1 descending, 2 not yet sorted.
struct CSortState {
    int column = 0;
    int direction = 2;
    // Another column becomes the sort column, ascending; the same column with
    // toggle swaps the direction, without it keeps it (an unsorted list turns ascending).
    void Set(int newColumn, bool toggle);
};

class CListview : public CControl {
public:
    // Creates a report-style child list view of size 0 (the owner places it).
    CListview(HWND hParent, HINSTANCE hInst, int id, bool ownerData);
    // Takes over the list view of a dialog.
    CListview(HWND hDlg, HINSTANCE hInst, int dlgItemId);
    ~CListview() override;

    virtual bool CanDrop(HWND hTree, HTREEITEM hDragged, HTREEITEM hTarget) = 0;
    virtual void MoveSelectedItems(HWND hTree, HTREEITEM hTarget) = 0;
    virtual void InsertColumns() = 0;

    void SetRedraw(bool on);
    int InsertColumn(int index, const LVCOLUMNA* column);
    int InsertItem(const LVITEMA* item);
    bool SetItem(const LVITEMA* item);
    bool DeleteAllItems();
    int GetItemCount() const;
    int GetSelectedCount() const;
    bool IsItemSelected(int row) const;
    void SetItemText(int row, int column, const char* text);
    void SetImageLists(int firstIconId, int count);
    int FindItemByLParam(LPARAM lParam, int startRow = -1) const;
    void DeselectAll();
    bool SelectItemsByLParam(LPARAM lParam);
    // Selects the rows holding the text (flag 1 case matters, flag 2 loose) and
    // deselects or deletes the others; the number of rows left.
    int FilterItems(const char* text, int flags, bool deleteOthers, LANGID langId);
    int GetNextItem(int row) const;
    int GetNextSelectedItem(int row) const;
    LPARAM GetItemLParam(int row) const;
    bool DeleteItemByLParam(LPARAM lParam);
    bool HasSelection() const;
    // Updates the sort state (a negative column: the current one) and sorts with
    // the object as the sort parameter; true on success.
    bool SortItems(PFNLVCOMPARE compare, int column, bool toggle);
    int GetSortColumn() const { return m_sort.column; }
    int GetSortDirection() const { return m_sort.direction; }
    // "120;80;200": newly allocated (free it with free()), never null.
    char* GetColumnWidths() const;
    // Applies such a text; the final width of the last column set, 0 for none.
    int SetColumnWidths(const char* text);
    // Drags the selected rows onto a tree view (point in the parent's client
    // coordinates); false without a tree.
    bool DragNDrop(int row, int x, int y, HWND hTree);

protected:
    CSortState m_sort;

private:
    void SetExtendedStyles();
    HIMAGELIST m_hSmall = nullptr;
    HIMAGELIST m_hNormal = nullptr;
};

class CTreeviewItem {
public:
    CTreeviewItem(const char* name, void* object, int image, int selectedImage);
    ~CTreeviewItem();
    CTreeviewItem(const CTreeviewItem&) = delete;
    CTreeviewItem& operator=(const CTreeviewItem&) = delete;

    bool SetLParam(void* object);
    void* GetLParam() const { return m_object; }
    void SetLabel();
    void SetName(const char* name);
    void SetAlias(const char* alias);
    void SetCount(int count);
    void ShowCount();
    void HideCount();
    bool IsCountShown() const { return m_countShown != 0; }
    int GetCount() const { return m_count; }
    const char* GetName(bool preferAlias) const;
    const char* GetLabel() const { return m_label; }
    int GetImage() const { return m_image; }
    int GetSelectedImage() const { return m_selectedImage; }

private:
    char* m_name;
    char* m_alias = nullptr;
    char* m_label = nullptr;
    void* m_object;
    int m_image;
    int m_selectedImage;
    BYTE m_countShown = 1;
    BYTE m_countPresent = 0;
    int m_count = 0;
};

// Posted to a tree's parent when a branch wants sorting: wParam 0, lParam the parent item.
#define WM_APP_SORTTREEVIEW (WM_APP + 103)
// Posted to a tree's parent with the item as lParam when an edit of a label that
// shows its count was refused: the owner renames the item instead.
#define IDM_TREE_RENAME_ITEM 13006

// Program strings of the deletion question and the label-edit errors.
enum : unsigned {
    UTIL_IDS_TREE_ENTRY_ERROR = 2049,      // caption of the label-edit errors
    UTIL_IDS_TREE_NAME_MISSING = 2050,
    UTIL_IDS_TREE_NAME_EXISTS = 2051,
    UTIL_IDS_TREE_DELETE_TITLE = 2052,
    UTIL_IDS_TREE_DELETE_QUESTION = 2053,  // "%s" kind word, "%s" item name
};

typedef int (CALLBACK* PFNTVITEMCOMPARE)(const CTreeviewItem* a, const CTreeviewItem* b, LPARAM sortParam);

class CTreeview : public CControl {
public:
    CTreeview(DWORD style, HWND hParent, HINSTANCE hInst, int id, PFNTVITEMCOMPARE defaultCompare);
    ~CTreeview() override;

    virtual HTREEITEM InsertPath(const char* path, int image, int selectedImage);
    virtual bool IsDropTargetValid(HTREEITEM hDragged, HTREEITEM hTarget, bool fullCheck);
    virtual void MoveBranch(HTREEITEM hDragged, HTREEITEM hTarget) = 0;
    bool CanDropItem(HTREEITEM hDragged, HTREEITEM hTarget, bool fullCheck) {
        return IsDropTargetValid(hDragged, hTarget, fullCheck);
    }

    // Item 0 means the selected item.
    CTreeviewItem* GetItemObject(HTREEITEM hItem) const;
    void* GetItemData(HTREEITEM hItem) const;
    const char* GetItemName(HTREEITEM hItem, bool preferAlias) const;
    bool SetItemName(const char* name, HTREEITEM hItem);
    bool SetCTreeviewItemLParam(void* object, HTREEITEM hItem);
    // Names below the root joined with "\"; newly allocated (free it with free()),
    // null without an item.
    char* GetItemPath(HTREEITEM hItem, bool alias) const;
    HTREEITEM FindItemByPath(const char* path) const;
    HTREEITEM SelectItemByPath(const char* path);
    HTREEITEM InsertItemRoot(UINT extraMask, bool textCallback, const char* name, int image,
                             int selectedImage, void* object);
    HTREEITEM InsertItem(UINT extraMask, bool textCallback, const char* name, int image,
                         int selectedImage, void* object, HTREEITEM hParent, HTREEITEM hInsertAfter);
    void RenameItem(HTREEITEM hItem);
    bool IsChildNameUnique(HTREEITEM hParent, HTREEITEM hSkip, const char* name) const;
    void SortItems(PFNTVITEMCOMPARE compare, LPARAM sortParam, int unused, HTREEITEM hParent);
    bool ClearItemObject(HTREEITEM hItem);
    void CollapseItem(HTREEITEM hItem);
    HTREEITEM GetRootItem() const;
    HTREEITEM GetParentItem(HTREEITEM hItem) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const;
    HTREEITEM GetNextItemDeep(HTREEITEM hItem, bool intoChildren) const;
    const char* SaveLabelText(const char* text);
    void FreeLabelText();
    // Drags a branch within the tree (point in the tree's client coordinates); true.
    bool DragNDrop(HTREEITEM hItem, int x, int y);

    // Deletes the given, else the drop-highlighted, else the selected item, never the
    // root; with a kind word the user confirms first. 0 without an item or for the
    // root, the answer when it was not yes, else the result of TVM_DELETEITEM.
    int DeleteItem(const char* kindWord, HTREEITEM hItem);
    // TVN_BEGINLABELEDIT: 1 refuses the edit (the root, an item without object, or one
    // whose label shows its count: the parent then gets IDM_TREE_RENAME_ITEM posted),
    // 0 allows it with editProc subclassing the edit control.
    LRESULT BeginLabelEdit(const NMTVDISPINFOA* info, SUBCLASSPROC editProc);
    // TVN_ENDLABELEDIT: 0 after a refused name (the edit starts again), else 1.
    LRESULT EndLabelEdit(const NMTVDISPINFOA* info);

private:
    HTREEITEM ResolveItem(HTREEITEM hItem) const;
    // Walks down from the root as far as the path's elements exist; the deepest
    // item found, *missing at the first element not found (null when all were).
    HTREEITEM WalkPath(const char* path, const char** missing) const;
    HTREEITEM FindChildByName(HTREEITEM hParent, const char* name, size_t len) const;
    PFNTVITEMCOMPARE m_defaultCompare;
    char* m_savedLabel = nullptr;
    bool m_inEditError = false;  // a label-edit error box is open
};

class CEdittext : public CControl {
public:
    CEdittext(HWND hParent, HINSTANCE hInst, int id);
    ~CEdittext() override;
};

class CCombobox : public CControl {
public:
    CCombobox(HWND hDlg, HINSTANCE hInst, int dlgItemId);
    // Leaves the combo box to its dialog.
    ~CCombobox() override;
    bool Add(const char* text, LPARAM data);
    bool SetCurSel(int index);
    void ResetContent();
    int GetCurSel() const;
    LPARAM GetLParam() const;
};

class CScrollbar : public CControl {
public:
    CScrollbar(HWND hDlg, HINSTANCE hInst, int dlgItemId, bool startAtEnd, int maximum, int page, int lineStep);
    ~CScrollbar() override;
    void SetRange(int maximum, int minimum);
    bool SetPage(int page);
    // The change of the position (new minus old).
    int OnScroll(WPARAM request);
    int GetPos() const { return m_pos; }
    int GetMin() const { return m_min; }
    int GetMax() const { return m_max; }

private:
    void Apply(bool withPos, bool redraw);
    int m_min = 0;
    int m_max;
    int m_pos;
    int m_line;
    int m_page;
};

class CText : public CControl {
public:
    CText(HWND hDlg, HINSTANCE hInst, int dlgItemId);
    ~CText() override;
    void SetText(const char* text);
};

// Drag of a tree node (x, y: the tree's client point where it began) with its drag image
// and the allow or refuse cursor, in a message loop of its own; allowed(node under the
// cursor or null, over the tree) decides at each move and at the release. Escape, a right
// or middle press end it. True when the left button was released with the drop allowed;
// *hDrop (may be null) receives the node under the cursor then (null below the last one).
bool xUtilTreeDrag(HWND hTree, HTREEITEM hItem, int x, int y, const std::function<bool(HTREEITEM, bool)>& allowed,
                   HTREEITEM* hDrop);

class CTrayIcon : public CControl {
public:
    // Makes a hidden top-level window of the class, whose messages go to wndProc (registered
    // with the window base when the class does not exist yet); the destructor destroys it.
    CTrayIcon(HWND hOwner, HINSTANCE hInst, UINT tipStringId, int firstIconId, int iconCount,
              UINT callbackMessage, const char* className, WNDPROC wndProc);
    ~CTrayIcon() override;
    // Adds, changes or removes the tray entry after the mode word.
    void Update(int image);
    void ShowToolTip(int kind, const char* text);
    bool IsBalloonSupported() const;
    // Major * 65536 + minor of a library's DllGetVersion; 0 when unknown.
    static DWORD GetDllVersion(const char* library);

    void SetMode(DWORD mode) { m_mode = mode; }
    DWORD GetMode() const { return m_mode; }
    HWND GetOwner() const { return m_hOwner; }
    const NOTIFYICONDATAA* GetNotifyData() const { return m_nid; }
    bool IsInTray() const { return m_nid && m_nid->uID != 0; }

protected:
    class CHiddenWindow;
    CHiddenWindow* m_window = nullptr;
    HWND m_hOwner;
    HIMAGELIST m_hImages = nullptr;
    NOTIFYICONDATAA* m_nid = nullptr;
    DWORD m_mode = 0;
    int m_image = 0;
};
