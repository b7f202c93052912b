// A property sheet whose pages are chosen from a tree on the left instead of tabs.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include "util/CWndBase.h"

class CTreePropSheet {
public:
    enum { TreeId = 32000 };

    // Rebuilds the sheet around a page tree; null when it cannot be done. The object
    // subclasses the sheet, its tab control and the tree, and deletes itself when the sheet
    // is destroyed.
    static CTreePropSheet* Create(HWND hSheet);
    // The object of a sheet made by Create, null for another window.
    static CTreePropSheet* FromSheet(HWND hSheet);
    // Inserts the item of a page (parent 0: top level); 0 without a tree.
    HTREEITEM AddPage(HWND hPage, HTREEITEM hParent, int image, bool focus);
    HWND GetTree() const { return m_hTree; }

private:
    CTreePropSheet() = default;
    ~CTreePropSheet();
    HTREEITEM FindPageItem(int pageIndex) const;
    void SelectPageItem(int pageIndex);
    int PageIndexOfItem(HTREEITEM hItem) const;
    int CurrentPageIndex() const;
    void ChangePage(int index);

    LRESULT SheetProc(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT TabProc(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT TreeProc(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_NOTIFY(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_TVN_SELCHANGED(const NMTREEVIEWA* nm);
    LRESULT OnMsg_WM_DESTROY(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_TCM_SETCURSEL(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_KEYDOWN(WPARAM wParam, LPARAM lParam);

    HWND m_hSheet = nullptr;
    HWND m_hTab = nullptr;
    HWND m_hTree = nullptr;
    CWndSubclassOf<CTreePropSheet> m_sheetHook{this, &CTreePropSheet::SheetProc};
    CWndSubclassOf<CTreePropSheet> m_tabHook{this, &CTreePropSheet::TabProc};
    CWndSubclassOf<CTreePropSheet> m_treeHook{this, &CTreePropSheet::TreeProc};
    HIMAGELIST m_hImages = nullptr;
};
