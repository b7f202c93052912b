// The controller panes: the controllers of the selected folder, their networks and their
// access points, each row showing the first record of its view.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "util/WndControls.h"
#include "wlan/model/ZmCDevZw.h"
#include "util/umapping.h"
#include "wlan/model/ZmCWLCLists.h"

class CDevWLCView;
class CGroupWLCMember;

// The "Connected to" texts of a network (0 the local LAN, 1 to 32 the tunnels).
extern const CMapping g_mapConnectedTo;
// The client-steering texts of a controller's client (0 to 3).
extern const CMapping g_mapClientSteering;

// Images of the controller panes.
enum : int {
    WLCIMG_MISSING_AP = 1,
    WLCIMG_ACTIVE_AP = 2,
    WLCIMG_NETWORK = 17,
    WLCIMG_NO_OPTION = 18,
    WLCIMG_CONTROLLER = 19,
    WLCIMG_NEW_AP = 20,
};

// A pane whose rows are views of a window-wide list.
class CListviewWLCRows : public CListview {
public:
    CListviewWLCRows(HWND parent, HINSTANCE instance, int id, const char* missingView);

    bool CanDrop(HWND, HTREEITEM, HTREEITEM) override { return false; }
    void MoveSelectedItems(HWND, HTREEITEM) override {}

    using CListview::InsertItem;
    // The view's row at the end, filled from its shown record; its index or -1.
    int InsertItem(CWLCView* view);
    // Refreshes the view's row; false when it has none.
    virtual bool UpdateItem(CWLCView* view) = 0;
    // Sorts with the list's sort state.
    virtual void SortItems() = 0;
    // Deletes every row that is not selected; its view counts as hidden.
    void RemoveUnselectedItems();

protected:
    // The row of the view and its shown record; -1 when either is missing.
    int RowOf(CWLCView* view, const CWLCRecord** record) const;

private:
    const char* m_missingView;
    CWlanListImages m_images;
};

class CListviewWLCNetworks : public CListviewWLCRows {
public:
    CListviewWLCNetworks(HWND parent, HINSTANCE instance, int id);
    void InsertColumns() override;
    bool UpdateItem(CWLCView* view) override;
    void SortItems() override;
    // lParam: this list.
    static int CALLBACK gCbCompareItems(LPARAM a, LPARAM b, LPARAM list);
};

class CListviewWLCAPs : public CListviewWLCRows {
public:
    CListviewWLCAPs(HWND parent, HINSTANCE instance, int id);
    void InsertColumns() override;
    bool UpdateItem(CWLCView* view) override;
    void SortItems() override;
    static int CALLBACK gCbCompareItems(LPARAM a, LPARAM b, LPARAM list);
};

// The clients of the controllers; a row shows the first record of its client.
class CListviewWLCClients : public CListviewWLCRows {
public:
    CListviewWLCClients(HWND parent, HINSTANCE instance, int id);
    void InsertColumns() override;
    // A client that is not associated is shown with "--" and sorts with signal 0 (the stored
    // signal becomes 0).
    bool UpdateItem(CWLCView* view) override;
    void SortItems() override;
    static int CALLBACK gCbCompareItems(LPARAM a, LPARAM b, LPARAM list);
};

// The controllers of the selected folder; a row's item data is its member.
class CListviewWLCControllers : public CListview {
public:
    CListviewWLCControllers(HWND parent, HINSTANCE instance, int id);

    // Asks the folder tree whether the drop is allowed.
    bool CanDrop(HWND tree, HTREEITEM dragged, HTREEITEM target) override;
    // Moves the selected controllers into the target's folder (made when the item has none).
    void MoveSelectedItems(HWND tree, HTREEITEM target) override;
    void InsertColumns() override;

    using CListview::InsertItem;
    // The summary's member row at the end; its index or -1.
    int InsertItem(CDevWLCView* summary);
    bool UpdateItem(CDevWLCView* summary, CGroupWLCMember* member);
    void SortItems();
    void RemoveUnselectedItems();
    static int CALLBACK gCbCompareItems(LPARAM a, LPARAM b, LPARAM list);

private:
    CWlanListImages m_images;
};
