// Access points of the WLAN edition: the device, the reader of one interface's summary values,
// the text maps of those values, and the access-point list that shows one row per interface.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "util/WndControls.h"
#include "util/umapping.h"
#include "wlan/model/ZmCData.h"
#include "wlan/model/ZmCDevice.h"

class CGroupZwMember;
class CListviewAPs;
struct CRogueSettings;

// A monitored access point: one WLAN interface per radio of its type.
class CDevZw : public CDevCommon {
public:
    CDevZw(HWND owner, const CDevNew& params);
    int32_t GetRadioCount() const override { return m_radioCount; }
    // Takes the radio count of the row too.
    void SetDeviceType(const CDevType* row) override;
    // The readers of every member made again on the tables of the device's current family,
    // with the rogue-detection settings (may be null). All of them stop first, so that no
    // record of the earlier tables outlives them.
    void RebuildReaders(const CRogueSettings* settings);

    // The folder members of the device's radios, in the order they were made; each member
    // enters when it is made and leaves when it is deleted.
    const std::vector<CGroupZwMember*>& GetMembers() const { return m_members; }
    void AttachMember(CGroupZwMember* member);
    void DetachMember(CGroupZwMember* member);

private:
    int32_t m_radioCount;
    std::vector<CGroupZwMember*> m_members;
};

// Positions of the summary values of an interface.
enum : uint32_t {
    APVAL_NAME = 0,
    APVAL_LOCATION = 1,
    APVAL_IFSTATE = 2,
    APVAL_CLIENTS = 3,
    APVAL_BAND = 4,
    APVAL_CHANNEL = 5,
    APVAL_IFNAME = 6,
    APVAL_TXPOWER = 7,
    APVAL_NOISE = 8,
    APVAL_LOAD = 9,
    APVAL_SCAN = 10,
    APVAL_SCANUNIT = 11,
    APVAL_TXQUALITY = 12,
    APVAL_RXQUALITY = 13,
    APVAL_COUNT = 14,
};

// Texts of the interface number, the band and the background-scan unit.
extern const CMapping g_mapInterface;
extern const CMapping g_mapBand;
extern const CMapping g_mapScanUnit;
// The map's text of a value (kind 1 by number, kind 4 by text) into buffer; "" otherwise.
const char* xWlanMapText(const CMapping& map, const VarValue& value, char* buffer, size_t size);

// The summary reader of one interface: the table of its device's family and interface.
class CDevZwView : public CInterfaceData, public CData, public CIfc {
public:
    CDevZwView(HWND owner, CGroupZwMember* member, CDevCommon* device, uint32_t interfaceNumber);
    int Update(const char* oid, const char* requested, const VarValue& value) override;
    // Fills the pseudo interface name, names the member and refreshes its row.
    void UpdateFinished() override;

    uint32_t GetInterfaceNumber() const { return m_interface; }
    CListviewAPs* GetListView() const { return m_listView; }
    void SetListView(CListviewAPs* listView) { m_listView = listView; }
    CGroupZwMember* GetMember() const { return m_member; }

private:
    uint32_t m_interface;
    CListviewAPs* m_listView = nullptr;
    CGroupZwMember* m_member;
};

// The images of bitmap 11700 in a list view, destroyed with the holder (owner names the caller
// in the trace).
class CWlanListImages {
public:
    CWlanListImages(HWND listView, const char* owner);
    ~CWlanListImages();
    CWlanListImages(const CWlanListImages&) = delete;
    CWlanListImages& operator=(const CWlanListImages&) = delete;

private:
    HIMAGELIST m_small = nullptr;
    HIMAGELIST m_normal = nullptr;
};

// One column of a WLAN list: header string (0: the image column), width in dialog base widths.
struct CWlanColumn {
    unsigned heading;
    int width;
    int format;
};
void xWlanInsertColumns(CListview* list, const CWlanColumn* columns, int count);

class CGroupCommon;
class CGroupMemberCommon;
// Moves the members of the list's selected rows out of the tree's selected folder into the
// folder of the target item, which make gives the item when it has none; both folders must be
// of the type. member turns a row's item data into its member (a row without one is traced and
// deselected). owner names the caller in the traces.
void xWlanMoveSelectedMembers(CListview* list, HWND tree, HTREEITEM target, int32_t type, CGroupCommon* (*make)(),
                              CGroupMemberCommon* (*member)(LPARAM), const char* owner);

// Images of bitmap 11700.
enum : int { APIMG_NO_ANSWER = 1, APIMG_ANSWERING = 2 };

// The access-point list: one row per shown interface, the member in the item data.
class CListviewAPs : public CListview {
public:
    CListviewAPs(HWND parent, HINSTANCE instance, int id);

    bool CanDrop(HWND tree, HTREEITEM dragged, HTREEITEM target) override;
    void MoveSelectedItems(HWND tree, HTREEITEM target) override;
    void InsertColumns() override;

    // The row of the reader's member at the end; its index or -1.
    int InsertRow(CDevZwView* reader);
    // False when the member has no row.
    bool UpdateRow(CDevZwView* reader, CGroupZwMember* member);
    void RemoveUnselectedItems();
    // Sorts by the list's sort state.
    void Sort();
    // lParam: this list; compares two members by the sort column and direction.
    static int CALLBACK gCbCompare(LPARAM a, LPARAM b, LPARAM list);

private:
    CWlanListImages m_images;
};
