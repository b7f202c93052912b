// The dialog that activates an additional volume budget for one peer: the peer's additional
// volume and current limit read, the new limit kept below 2^31 MByte, one SET to activate.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "source/zmoid.h"
#include "util/CWndBase.h"
#include "views/zmviewdialog.h"
#include "views/zmwndlist.h"

struct ObjDevice;
struct SnmpLibColumn;
struct VarValue;

enum : UINT {
    WM_APP_VBADD_ADDITIONAL = WM_APP + 100,
    WM_APP_VBADD_LIMIT = WM_APP + 101,
    WM_APP_VBADD_ACTIVATED = WM_APP + 103,  // wParam 1, lParam the SET's error status
};

// Opens a new add dialog for the peer of the device (never an open one); null without a
// device or when it could not be made.
HWND xVolumeBudgetAddDevViewShow(HWND mainWindow, ObjDevice* device, const char* name, const char* peer,
                                 bool limit64, BYTE show);
// The add dialogs of all devices (closed, hidden and shown with the archive windows).
CListWindow& xVolumeBudgetAddWindows();
// True when current plus additional MByte stays below 2^31.
bool VolumeBudgetAddFits(uint32_t current, uint64_t additional);

class CCreateWndVolumeBudgetAdd : public CViewDialog {
public:
    CCreateWndVolumeBudgetAdd(const WndCreateInfo& create, const char* title, const char* peer, bool limit64);

protected:
    INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    INT_PTR OnMsg_WM_INITDIALOG();
    INT_PTR OnMsg_WM_COMMAND(WORD id, WORD code);
    INT_PTR OnMsg_WM_APP_VBADD_ADDITIONAL();
    INT_PTR OnMsg_WM_APP_VBADD_LIMIT();
    INT_PTR OnMsg_WM_APP_VBADD_ACTIVATED(LPARAM status);

    // A Get of the uses entry with the peer as text index; next posted when it ended.
    void PeerGet(size_t position, UINT next);
    static void gPeerValue(void* argument, SnmpLibColumn* columns, int32_t count, const VarValue* index);
    static void gPeerDone(HWND window, void* argument, int32_t status);
    void AdditionalChanged();
    void ShowNewLimit();
    void Activate();
    static void gActivateDone(HWND window, void* argument, int32_t status);

    char m_peer[64];
    bool m_limit64;
    ObjOid m_oid = {};          // the Get's object with the peer's index
    UINT m_next = 0;            // message of the running Get's end
    char m_answer[256] = "";    // the running Get's value (receive thread)
    uint32_t m_additional = 0;
    uint32_t m_current = 0;
    bool m_setting = false;     // the dialog writes the additional volume itself
};
