// The finder's result list: one checked row per new device, the device as item data.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include "util/WndControls.h"

class CDeviceBase;

namespace NsUtilCpp {

// Columns of the result list, in their order.
enum DfListColumn { DFCOL_NAME, DFCOL_TYPE, DFCOL_ADDRESS, DFCOL_SERIAL, DFCOL_MAC, DFCOL_VERSION, DFCOL_COUNT };

class CDfListview : public CListview {
public:
    CDfListview(HWND page, HINSTANCE instance, int controlId);
    ~CDfListview() override;

    // Rows are not dragged anywhere.
    bool CanDrop(HWND, HTREEITEM, HTREEITEM) override { return false; }
    void MoveSelectedItems(HWND, HTREEITEM) override {}
    void InsertColumns() override { CreateColumns(); }
    virtual void CreateColumns();

    // Check boxes and the selection styles; selecting checks a row by itself when the control
    // keeps the automatic check, else OnNotify keeps check and selection in step.
    void SetListStyles(bool vistaOrLater);
    bool SyncsChecks() const { return m_syncChecks; }

    // A checked row at the end; -1 for no device or when the row cannot be added.
    int AddDevice(CDeviceBase* device);
    void SetAllChecks(bool check);
    bool IsChecked(int row) const;
    // The row of a device, -1 when it has none.
    int FindDevice(const CDeviceBase* device) const;
    // Sorts on a column click; keeps check and selection in step where needed.
    void OnNotify(const NMHDR* header);

    // The text of a device in one column.
    static void RowText(const CDeviceBase* device, int column, char* buffer, size_t size);
    static int CALLBACK gCbCompare(LPARAM first, LPARAM second, LPARAM list);

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void SyncCheckAndSelection(const NMLISTVIEW* change);

    HWND m_page;
    bool m_syncChecks = false;
};

}  // namespace NsUtilCpp
