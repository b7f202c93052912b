// Access data of a device view's action.
#include "views/zmviewaccess.h"

#include "app/common/ZmDlg.h"
#include "source/zmobjdev.h"
#include "source/zmsnmp.h"
#include "util/CmdLineParam.h"

CSNMPUser* xViewActionAccess(HWND mainWindow, HWND view, const char* title, ObjDevice* device)
{
    if (!device)
        return nullptr;
    if (device->logins.FindByUsage(LOGIN_USAGE_SNMPV3, 1))
        return DeviceAccessData(device);
    char joined[LOGIN_JOINED_SIZE];
    int adminLength = 0;
    if (!xDlgGetLogin(mainWindow, view, title, &device->writeLogin, xDlgIsSwitchType(device->typeIdent.c_str()),
                      joined, &adminLength))
        return nullptr;
    CSNMPUser* access = new CSNMPUser("", static_cast<uint32_t>(adminLength), joined, 0);
    SecureZeroMemory(joined, sizeof joined);
    return access;
}

void xViewActionAccessDone(ObjDevice* device)
{
    if (!device || device->writeLogin.storeMode != 0)
        return;
    SecureZeroMemory(device->writeLogin.administrator, sizeof device->writeLogin.administrator);
    SecureZeroMemory(device->writeLogin.password, sizeof device->writeLogin.password);
}
