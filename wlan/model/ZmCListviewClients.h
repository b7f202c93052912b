// The client list of the WLAN edition: one row per shown client with its best record, and the
// text maps and images of the station values.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "util/WndControls.h"
#include "wlan/model/ZmCDevZw.h"
#include "util/umapping.h"
#include "wlan/model/ZmCClientZw.h"

extern const CMapping g_mapKeyType;
extern const CMapping g_mapLastError;
extern const CMapping g_mapRate;

// The text of a rate code; empty for an unknown one.
std::string xWlanRateText(uint32_t code);
// A key-type value: a text unless empty or "UNKNOWN" ("--"), a number through the key-type map.
std::string xWlanKeyTypeText(const VarValue& value);
// The image of a record: by the signal in state 3, else by the last error.
int xWlanClientImage(const CClientData& record);

class CListviewClients : public CListview {
public:
    CListviewClients(HWND parent, HINSTANCE instance, int id);

    bool CanDrop(HWND, HTREEITEM, HTREEITEM) override { return false; }
    void MoveSelectedItems(HWND, HTREEITEM) override {}
    void InsertColumns() override;

    // The client's row at the end, filled from its shown record; its index or -1.
    int InsertRow(CClientZwView* client);
    // Refreshes the client's row from the record; false when the client has no row.
    bool UpdateRow(CClientData* record, CClientZwView* client);
    void SortItems();
    void RemoveUnselectedItems();
    // lParam: this list; compares two clients by the sort column and direction.
    static int CALLBACK gCbCompare(LPARAM a, LPARAM b, LPARAM list);

private:
    CWlanListImages m_images;
};
