// Base of the modeless dialogs that device views open besides their windows: the record as
// the dialog's user data, icon and title, the uses entries of the view's link, the running
// request's flags, the SET of some values, and the close that waits for a request.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "source/zmsnmpdirect.h"
#include "util/CWndBase.h"
#include "views/zmwndlist.h"

class CSNMPUser;
struct ObjOid;

class CViewDialog : public CDlgBase {
public:
    // title: the caption; the record keeps the device's display name of create.
    CViewDialog(const WndCreateInfo& create, const char* title, const char* link, CListWindow& list);
    ~CViewDialog() override;

    bool Busy() const { return m_busy != 0; }

protected:
    void OnNcDestroy() override { delete this; }

    // The first part of WM_INITDIALOG: the record as user data, big and small icon, caption.
    void InitDialog(unsigned iconId);
    // The uses entry of the link at a position, or null.
    const ObjOid* Uses(size_t position) const;
    // A Get of the object, or with walk a walk of the table entry's column; its row routine
    // gets the dialog's window. Busy set, cancel cleared; done calls EndGet.
    void StartGet(const ObjOid* oid, uint32_t column, bool walk, SnmpLibRowFn row, SnmpLibDoneFn done);
    template <class T>
    static T* EndGet(HWND window, void* request)
    {
        return dynamic_cast<T*>(EndGetBase(window, request));
    }
    // Write access for a SET of the dialog (the prompt when needed); null when cancelled.
    CSNMPUser* ActionAccess();
    // One SET of count values (new[], the request's from now on) to the node; busy set,
    // cancel cleared. done runs on the receive thread and calls EndSet.
    void StartSet(const CSNMPUser& access, const ObjOid* node, SnmpLibSetValue* values, int count,
                  SnmpLibDoneFn done);
    // In a SET's completion: request and values released, the device's write login treated,
    // busy cleared. The dialog object, or null when it is gone.
    template <class T>
    static T* EndSet(HWND window, void* request)
    {
        return dynamic_cast<T*>(EndSetBase(window, request));
    }
    // WM_CLOSE: a running request is cancelled first and the close posted again; then the
    // dialog is destroyed. WM_DESTROY: out of the list and the registry, user data cleared.
    INT_PTR OnMsg_WM_CLOSE();
    INT_PTR OnMsg_WM_DESTROY();

    WndInfo m_info;
    char m_title[320];
    std::atomic<uint8_t> m_cancel{0};
    std::atomic<uint8_t> m_busy{0};

private:
    static CViewDialog* EndSetBase(HWND window, void* request);
    static CViewDialog* EndGetBase(HWND window, void* request);

    const char* m_link;
    CListWindow& m_windows;
};

// The caption of a view dialog: the format string with the display name and, for a
// temporary main window, its suffix.
void xViewDialogTitle(HWND mainWindow, unsigned formatId, const char* name, char* title, size_t size);
