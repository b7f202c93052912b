// Base of the modeless view dialogs.
#include "views/zmviewdialog.h"

#include <cstdio>
#include <cstring>

#include "app/common/ZmProcess.h"
#include "source/zmobjdev.h"
#include "source/zmsnmpdirect.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "views/zmdialogkind.h"
#include "views/zmplugin.h"
#include "views/zmviewaccess.h"

// Carries a modeless view dialog from its record to its destruction, around the SNMP requests it
// starts. A start method gives the request library a heap record that points at the dialog's
// cancel flag, and sets busy; the completion on the receive thread calls the matching end method,
// which frees the record, posts the result message and clears busy. Closing stops new requests and
// silences results, and the window is destroyed once busy is clear. The atomic flags carry this
// between the two threads.
CViewDialog::CViewDialog(const WndCreateInfo& create, const char* title, const char* link, CListWindow& list)
    : m_link(link), m_windows(list)
{
    WndInfoFromCreate(&m_info, &create, nullptr);
    xUtilStrCpySafe(m_title, sizeof m_title, title ? title : "");
}

CViewDialog::~CViewDialog()
{
    WndInfoFree(&m_info);
}

void CViewDialog::InitDialog(unsigned iconId)
{
    HWND dialog = Hwnd();
    m_info.window = dialog;
    // The window holds a bare pointer into this object; WM_DESTROY clears it before WM_NCDESTROY
    // deletes the object.
    SetWindowLongPtrA(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&m_info));
    xPluginDialogIcons(dialog, g_skyra.instance, static_cast<int>(iconId));
    SetWindowTextA(dialog, m_title);
}

const ObjOid* CViewDialog::Uses(size_t position) const
{
    // No device, no such link, a position past the end and an entry of length 0 all give the same
    // null.
    ObjPlugin* link = m_info.device ? xPluginLinkFind(m_info.device, m_link) : nullptr;
    if (!link || position >= link->oids.size() || link->oids[position].length == 0)
        return nullptr;
    return &link->oids[position];
}

CSNMPUser* CViewDialog::ActionAccess()
{
    return xViewActionAccess(m_info.mainWindow, Hwnd(), m_info.title, m_info.device);
}

void CViewDialog::StartGet(const ObjOid* oid, uint32_t column, bool walk, SnmpLibRowFn row, SnmpLibDoneFn done)
{
    if (Closing() || !m_info.device)
        return;
    SnmpLibGetRequest* request = xViewGetRequest(Hwnd(), m_info.device, 1, &m_cancel);
    request->columns[0].column = column;
    request->rowArgument = Hwnd();
    request->row = row;
    request->done = done;
    request->oids = oid;
    // Both flags are set before the request goes out: its completion may clear busy at any moment
    // after that, and setting busy later would leave a close waiting forever.
    m_cancel = 0;
    m_busy = 1;
    if (walk)
        xSnmpLibGetNextRequest(request);
    else
        xSnmpLibGetRequest(request);
}

bool CViewDialog::EndGet(HWND window, void* request, UINT msg, WPARAM wParam, LPARAM lParam)
{
    xViewGetRequestFree(static_cast<SnmpLibGetRequest*>(request));
    return EndRequest(window, msg, wParam, lParam);
}

bool CViewDialog::EndRequest(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* self = CDlgBase::From<CViewDialog>(window);
    if (!self)
        return false;
    // Read once, so that the posting and the return value agree even if the dialog starts to close
    // in between.
    const bool closing = self->m_closing != 0;
    if (!closing)
        PostMessageA(window, msg, wParam, lParam);
    // the last write: the dialog may go as soon as busy is clear
    self->m_busy = 0;
    return !closing;
}

void CViewDialog::StartSet(const CSNMPUser& access, const ObjOid* node, SnmpLibSetValue* values, int count,
                           SnmpLibDoneFn done)
{
    if (Closing() || !m_info.device) {
        // The values belong to this method even when nothing is sent, so the caller must not free
        // them in either case.
        delete[] values;
        return;
    }
    SnmpLibSetRequest* request = new SnmpLibSetRequest();
    request->access = access;
    request->values = values;
    request->valueCount = count;
    request->window = Hwnd();
    request->address = m_info.device->address;
    request->done = done;
    request->doneArgument = request;
    request->cancel = &m_cancel;
    request->nodeOid = node;
    m_cancel = 0;
    m_busy = 1;
    xSnmpLibSetRequest(request);
}

bool CViewDialog::EndSet(HWND window, void* argument, UINT msg, WPARAM wParam, LPARAM lParam)
{
    SnmpLibSetRequest* request = static_cast<SnmpLibSetRequest*>(argument);
    delete[] request->values;
    delete request;
    return EndRequest(window, msg, wParam, lParam);
}

void CViewDialog::Close()
{
    m_closing = 1;
    PostMessageA(Hwnd(), WM_CLOSE, 0, 0);
}

INT_PTR CViewDialog::OnMsg_WM_CLOSE()
{
    // As long as a request runs, a close cancels it and leaves the destruction to a later
    // WM_CLOSE.
    if (m_busy || InModalLoop()) {
        // the device may be freed once this close returns: the closing dialog never uses it
        // again, and the running request's end is not handled
        m_info.device = nullptr;
        m_closing = 1;
        m_cancel = 1;
        if (CloseDeferred(0))
            return TRUE;
        // Leaves the receive thread time to end the request, and keeps the reposted close from
        // spinning at full speed.
        Sleep(1);
        PostMessageA(Hwnd(), WM_CLOSE, 0, 0);
        return TRUE;
    }
    DestroyWindow(Hwnd());
    return TRUE;
}

INT_PTR CViewDialog::OnMsg_WM_DESTROY()
{
    HWND dialog = Hwnd();
    m_windows.RemoveWindow(dialog);
    SetWindowLongPtrA(dialog, GWLP_USERDATA, 0);
    xPluginWindowUnregister(dialog);
    return FALSE;
}

void xViewDialogTitle(HWND mainWindow, unsigned formatId, const char* name, char* title, size_t size)
{
    char format[128] = "";
    xUtilLoadString(g_skyra.instance, formatId, format, sizeof format);
    // A null name gives an empty one, and a caption too long for the buffer is cut off.
    std::snprintf(title, size, format, name ? name : "");
    xPluginTitleTempSuffix(mainWindow, title, std::strlen(title));
}
