// The radio field optimisation dialog: the tag groups read from a WLAN controller, and one
// SET that starts the optimisation for all access points or those of the checked groups.
#pragma once
#include <windows.h>

#include <atomic>
#include <string>

#include "util/CWndBase.h"
#include "util/WndControls.h"
#include "views/zmviewdialog.h"
#include "views/zmwndlist.h"

struct ObjDevice;
struct ObjOid;
struct SnmpLibColumn;
struct VarValue;

enum : UINT {
    WM_APP_RFO_GROUP = WM_APP + 100,      // lParam a group name (new char[])
    WM_APP_RFO_GROUPS_DONE = WM_APP + 101,
    WM_APP_RFO_STARTED = WM_APP + 103,    // wParam 1, lParam the SET's error status
};

// The open function of the dispatcher's row "RadioFieldOptimization": the dialog, or null.
HWND xRadioFieldOptiDevViewShow(HWND mainWindow, ObjDevice* device, const char* name, BYTE show);
void xRadioFieldOptiInstall();

// The tag groups with their check boxes; each row's item data a copy of the group name.
class CListviewTagGroups : public CListview {
public:
    CListviewTagGroups(HWND dialog, HINSTANCE module, int id);
    ~CListviewTagGroups() override;

    bool CanDrop(HWND, HTREEITEM, HTREEITEM) override { return false; }
    void MoveSelectedItems(HWND, HTREEITEM) override {}
    void InsertColumns() override;

    void AddGroup(const char* name);
    // "-g " and the checked groups in list order joined by ","; empty when none is checked.
    std::string CheckedGroups() const;
};

class CCreateWndRadioFieldOpti : public CViewDialog {
public:
    CCreateWndRadioFieldOpti(const WndCreateInfo& create, const char* title);
    ~CCreateWndRadioFieldOpti() override;

protected:
    INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    INT_PTR OnMsg_WM_INITDIALOG();
    INT_PTR OnMsg_WM_COMMAND(WORD id);
    INT_PTR OnMsg_WM_DESTROY();
    INT_PTR OnMsg_WM_APP_RFO_GROUP(char* name);
    INT_PTR OnMsg_WM_APP_RFO_GROUPS_DONE();
    INT_PTR OnMsg_WM_APP_RFO_STARTED(LPARAM status);

    void TagGroupLoad();
    static void gTagGroupSet(void* argument, SnmpLibColumn* columns, int32_t count, const VarValue* index);
    static void gTagGroupDone(HWND window, void* argument, int32_t status);
    void RadioFieldOptiStart();
    static void gStartDone(HWND window, void* argument, int32_t status);
    void Layout(bool full);

    CListviewTagGroups* m_list = nullptr;
    RECT m_groupBox = {}, m_execute = {}, m_cancelButton = {};
    SIZE m_size = {};
    int m_shrink = 0;
};
