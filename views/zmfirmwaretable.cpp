// The firmware Get of the table windows that wait for it.
#include "views/zmfirmwaretable.h"

#include <cstring>

#include "source/zmsnmpdirect.h"
#include "util/utrace.h"

// Delays a table window's first load until the device's firmware version is known. OnDeferredStart
// sends the Get, gFwVersionSet stores its answer, and gFirmwareDone frees the request and posts
// the first-load command, on which OnMessage calls OnFirmwareKnown once. The record's busy flag
// covers the whole wait, and its cancel flag stops the load.
UTIL_TRACE_MODULE("zmfirmwaretable.cpp", "Skyra")

namespace {

// The show flag of the window being made.
BYTE g_showFlag = 0;

}  // namespace

CFirmwareTableWnd::CFirmwareTableWnd(const TableKind& kind, const WndCreateInfo& create, const char* filePath,
                                     int firmwareEntry, UINT firstLoadCommand)
    : FirmwareOwnKind{kind}, CTableWnd(own, create, filePath), m_show(g_showFlag), m_firmwareEntry(firmwareEntry),
      m_firstLoad(firstLoadCommand)
{
}

HWND CFirmwareTableWnd::Show(const TableKind& kind, const PluginOpenArgs& args)
{
    if (args.device) {
        HWND open = xPluginWindowList(kind.kind).FindWindowA(args.mainWindow, nullptr, args.device);
        if (open && !args.show)
            return open;
    }
    // The constructor picks the flag up from here, so it must be set before the window is made.
    g_showFlag = args.show;
    HWND window = CTableWnd::Show(kind, args);
    g_showFlag = 0;
    return window;
}

LRESULT CFirmwareTableWnd::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_APP_STOREVIEW:
        // nothing to keep before the columns exist
        if (!m_started)
            return 1;
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) != m_firstLoad)
            break;
        // A repeated command does nothing.
        if (!m_started) {
            m_started = true;
            Record().busy = 0;
            if (!Record().cancel)
                OnFirmwareKnown();
        }
        return 0;
    default: break;
    }
    return CTableWnd::OnMessage(msg, wParam, lParam);
}

bool CFirmwareTableWnd::OnDeferredStart()
{
    const ObjOid* entry = Record().info.device ? Entry(m_firmwareEntry) : nullptr;
    Record().cancel = 0;
    // busy from the version request to the end of the first load
    Record().busy = Record().info.device ? 1 : 0;
    // Without an entry the load still starts through the posted command, on the same path as after
    // an answer.
    if (!entry) {
        PostMessageA(Hwnd(), WM_COMMAND, m_firstLoad, 0);
        return true;
    }
    SnmpLibGetRequest* request = NewGetRequest(1);
    request->done = &CFirmwareTableWnd::gFirmwareDone;
    request->row = &CFirmwareTableWnd::gFwVersionSet;
    request->oids = entry;
    xSnmpLibGetRequest(request);
    return true;
}

void CFirmwareTableWnd::SetFirmware(const char* version)
{
    std::strncpy(m_firmware, version ? version : "", kFirmwareLength);
    // strncpy writes no terminator when version has nine or more characters.
    m_firmware[kFirmwareLength] = 0;
}

void CFirmwareTableWnd::gFwVersionSet(void* argument, SnmpLibColumn* columns, int32_t count, const VarValue*)
{
    CFirmwareTableWnd* self = CWndBase::From<CFirmwareTableWnd>(static_cast<HWND>(argument));
    if (!self || count < 1)
        return;
    if (std::strlen(columns[0].text) > kFirmwareLength)
        XTRACE("gFwVersionSet", "Copying of firmware version not successful: %s", columns[0].text);
    self->SetFirmware(columns[0].text);
}

void CFirmwareTableWnd::gFirmwareDone(HWND window, void* argument, int32_t)
{
    // Frees the request before looking for the window, so that it is released even when the window
    // is gone.
    SnmpLibGetRequest* request = static_cast<SnmpLibGetRequest*>(argument);
    delete[] request->columns;
    delete request;
    CFirmwareTableWnd* self = CWndBase::From<CFirmwareTableWnd>(window);
    if (!self)
        return;
    // busy stays set for the first load, unless the window closes
    if (self->Record().cancel)
        self->Record().busy = 0;
    else
        PostMessageA(window, WM_COMMAND, self->m_firstLoad, 0);
}
