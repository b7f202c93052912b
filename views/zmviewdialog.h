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

class CViewDialog : public CDlgBase, public CViewModal {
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
    // gets the dialog's window. Busy set, cancel cleared; done calls EndGet. Nothing while
    // the dialog closes.
    void StartGet(const ObjOid* oid, uint32_t column, bool walk, SnmpLibRowFn row, SnmpLibDoneFn done);
    // In a Get's completion (receive thread): the request released, msg posted to the dialog
    // unless it is gone or closing, then busy cleared as the last write to the dialog (it may
    // be deleted at once). True when msg was posted.
    static bool EndGet(HWND window, void* request, UINT msg, WPARAM wParam, LPARAM lParam);
    // Write access for a SET of the dialog (the prompt when needed); null when cancelled.
    CSNMPUser* ActionAccess();
    // One SET of count values (new[], the request's from now on) to the node; busy set,
    // cancel cleared. done runs on the receive thread and calls EndSet. Nothing (the values
    // freed) while the dialog closes.
    void StartSet(const CSNMPUser& access, const ObjOid* node, SnmpLibSetValue* values, int count,
                  SnmpLibDoneFn done);
    // In a SET's completion: request and values released, then as EndGet.
    static bool EndSet(HWND window, void* request, UINT msg, WPARAM wParam, LPARAM lParam);
    // The user's close (Cancel): from now on the follow-up messages of requests do nothing,
    // also those already queued; WM_CLOSE is posted.
    void Close();
    // Whether the dialog is closing (a close waits for the running request, or the user
    // closed it): the follow-up messages of requests then do nothing.
    bool Closing() const { return m_closing != 0; }
    // WM_CLOSE: a running request is cancelled first, the device dropped and the close posted
    // again (kept for the end of a modal loop of the dialog); then the dialog is destroyed. WM_DESTROY: out of the list and the registry, user data cleared.
    INT_PTR OnMsg_WM_CLOSE();
    INT_PTR OnMsg_WM_DESTROY();

    WndInfo m_info;
    char m_title[320];
    std::atomic<uint8_t> m_cancel{0};
    std::atomic<uint8_t> m_busy{0};

private:
    static bool EndRequest(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

    std::atomic<uint8_t> m_closing{0};

    const char* m_link;
    CListWindow& m_windows;
};

// The caption of a view dialog: the format string with the display name and, for a
// temporary main window, its suffix.
void xViewDialogTitle(HWND mainWindow, unsigned formatId, const char* name, char* title, size_t size);
