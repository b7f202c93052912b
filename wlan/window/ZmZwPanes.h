// A plain report-view pane of the WLAN main window, held where a pane's own list view is not
// part of the program yet (the controller clients): no columns, no drop target.
#pragma once
#include "util/WndControls.h"

class CListviewPane : public CListview {
public:
    CListviewPane(HWND parent, HINSTANCE instance, int id) : CListview(parent, instance, id, false) {}
    bool CanDrop(HWND, HTREEITEM, HTREEITEM) override { return false; }
    void MoveSelectedItems(HWND, HTREEITEM) override {}
    void InsertColumns() override {}
};
