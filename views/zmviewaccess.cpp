// Access data of a device view's action.
#include "views/zmviewaccess.h"

#include "app/common/ZmDlg.h"
#include "source/zmobjdev.h"
#include "source/zmsnmp.h"
#include "source/zmsnmpdirect.h"
#include "util/CmdLineParam.h"
#include "views/zmwndlist.h"

// Builds the access data and request records with which a view talks to its device. For a SET, an
// SNMPv3 login of the device is used at once; otherwise the write login passes through the prompt
// code, is stored in the device if it was typed just now, and ends up joined in new access data.
// For reads, a request is allocated together with its columns, filled from the device and handed
// out, to be released through the matching free function.
CSNMPUser* xViewActionAccess(HWND mainWindow, HWND view, const char* title, ObjDevice* device)
{
    if (!device)
        return nullptr;
    if (device->logins.FindByUsage(LOGIN_USAGE_SNMPV3, 1))
        return DeviceAccessData(device);
    char joined[LOGIN_JOINED_SIZE];
    int adminLength = 0;
    // Taken before the prompt: with a password already stored, the view is not checked for its
    // device afterwards and the typed login is not copied back.
    const bool asked = !device->writeLogin.password[0];
    ObjWriteLogin typed;
    bool got;
    {
        CViewModal::CScope modal(view);
        got = xDlgGetLogin(mainWindow, view, title, &device->writeLogin, xDlgIsSwitchType(device->typeIdent.c_str()),
                           &typed, joined, &adminLength);
    }
    // a close during the prompt dropped the view's device, which may be freed by now
    const WndInfo* info = asked && IsWindow(view) ? xViewWndInfo(view) : nullptr;
    if (got && asked && (!info || info->device != device))
        got = false;
    if (!got) {
        // The cancelled path wipes both buffers as well, since either may hold password text.
        SecureZeroMemory(joined, sizeof joined);
        SecureZeroMemory(&typed, sizeof typed);
        return nullptr;
    }
    if (asked)
        device->writeLogin = typed;
    SecureZeroMemory(&typed, sizeof typed);
    CSNMPUser* access = new CSNMPUser("", static_cast<uint32_t>(adminLength), joined, 0);
    SecureZeroMemory(joined, sizeof joined);
    // a login for this request only lives on in the request's copy: the completion, on the
    // receive thread, never touches the device
    if (device->writeLogin.storeMode == 0) {
        SecureZeroMemory(device->writeLogin.administrator, sizeof device->writeLogin.administrator);
        SecureZeroMemory(device->writeLogin.password, sizeof device->writeLogin.password);
    }
    return access;
}

SnmpLibGetRequest* xViewGetRequest(HWND window, ObjDevice* device, int columnCount,
                                   const std::atomic<uint8_t>* cancel)
{
    SnmpLibGetRequest* request = new SnmpLibGetRequest();
    request->columns = new SnmpLibColumn[static_cast<size_t>(columnCount)]();
    request->columnCount = columnCount;
    request->window = window;
    // The access data are copied into the request, so the temporary goes at once; without any the
    // request keeps its default access.
    if (CSNMPUser* access = DeviceAccessData(device)) {
        request->access = *access;
        delete access;
    }
    request->address = device->address;
    request->doneArgument = request;
    request->cancel = cancel;
    request->threadLocale = static_cast<uint16_t>(LANGIDFROMLCID(GetThreadLocale()));
    return request;
}

void xViewGetRequestFree(SnmpLibGetRequest* request)
{
    if (!request)
        return;
    delete[] request->columns;
    delete request;
}
