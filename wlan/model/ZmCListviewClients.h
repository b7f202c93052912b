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
// The leading number of a rate text ("5,5 MBit/s" -> 5.5); 0 without one.
double xWlanRateNumber(const std::string& text);
// A key-type value: a text unless empty or "UNKNOWN" ("--"), a number through the key-type map.
std::string xWlanKeyTypeText(const VarValue& value);
// The image of a client: by the signal when associated, else by the last error.
int xWlanClientImage(bool associated, uint32_t signal, uint32_t lastError);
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
