// A property sheet whose pages are chosen from a tree on the left instead of tabs.
#pragma once
#include <windows.h>
#include <commctrl.h>

class CTreePropSheet {
public:
    enum { TreeId = 32000 };

    // Rebuilds the sheet around a page tree; null when it cannot be done. The
    // object lives until the sheet is destroyed.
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

    static LRESULT CALLBACK SheetProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK TabProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK TreeProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_NOTIFY(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_TVN_SELCHANGED(const NMTREEVIEWA* nm);
    LRESULT OnMsg_WM_DESTROY(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_TCM_SETCURSEL(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_KEYDOWN(WPARAM wParam, LPARAM lParam);

    HWND m_hSheet = nullptr;
    HWND m_hTab = nullptr;
    HWND m_hTree = nullptr;
    WNDPROC m_prevSheetProc = nullptr;
    WNDPROC m_prevTabProc = nullptr;
    WNDPROC m_prevTreeProc = nullptr;
    HIMAGELIST m_hImages = nullptr;
};
