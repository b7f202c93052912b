// Tray status: the icon of the devices' worst state and the balloon messages.
#include "app/zm/ZmTray.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/common/ZmCore_res.h"
#include "app/zm/ZmCWndControls.h"
#include "app/zm/ZmCWndZm.h"
#include "source/zmobjdev.h"
#include "util/WndControls.h"
#include "util/uresource.h"
#include "util/utrace.h"

// Mirrors the worst device state of a main window into the notification area and shows balloons
// there. The notify record and the image list live in slots of the main window, so xTrayStatusInit
// has to run first; without the record the other functions give up. The record's uID doubles as
// the mark that the icon is currently shown: xUpdateTrayStatus sets and clears it, and balloons
// and removal depend on it. xTrayStatusFree releases both objects and empties their slots.
UTIL_TRACE_MODULE("ZmTray.cpp", "Skyra")

namespace {

const char kTrayClass[] = ZM_TRAY_CLASS;

NOTIFYICONDATAA* TrayData(HWND window)
{
    return reinterpret_cast<NOTIFYICONDATAA*>(ZmGetSlot(window, ZM_SLOT_TRAY_ICON));
}

}  // namespace

// The first device that has not answered or has an error ends the search with 2, so a connecting
// device before it no longer counts. An empty list gives 0.
int ZmTrayIndex(const ObjDevice* first)
{
    bool connecting = false;
    for (const ObjDevice* d = first; d; d = d->next) {
        if (!d->answered || d->errorStatus != 0)
            return 2;
        connecting = connecting || d->connectCount > 0;
    }
    return connecting ? 1 : 0;
}

HWND xCreateTrayWindow(HINSTANCE instance, HWND mainWindow)
{
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExA(instance, kTrayClass, &wc)) {
        wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ZmTrayWndProc;
        wc.cbWndExtra = 4;
        wc.hInstance = instance;
        wc.lpszClassName = kTrayClass;
        // Another registration of the same class may have come first; the class is then usable, so
        // that error is not a failure.
        if (!RegisterClassExA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            XTRACE("xCreateTrayWindow", "RegisterClassEx() failed!");
            return nullptr;
        }
    }
    HWND tray = CreateWindowExA(0, kTrayClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (tray)
        SetWindowLongPtrA(tray, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(mainWindow));
    return tray;
}

void xTrayStatusInit(HWND mainWindow, HWND trayWindow)
{
    auto* zm = CWndBase::From<CWndZm>(mainWindow);
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(mainWindow, GWLP_HINSTANCE));
    // Small icons of 16 or 18 pixels give size 16, those of 20 or 24 give 20.
    int size = GetSystemMetrics(SM_CXSMICON) < 20 ? 16 : 20;
    HIMAGELIST images = ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 3, 0);
    if (images) {
        auto* bitmap = static_cast<HBITMAP>(
            LoadImageA(instance, MAKEINTRESOURCEA(IDB_TRAY_STATUS), IMAGE_BITMAP, 3 * size, size, 0));
        if (bitmap) {
            // The bitmap is three images wide, so this adds the images 0 to 2 that ZmTrayIndex
            // selects. Magenta becomes transparent. The list keeps its own copy, so the bitmap can
            // be deleted afterwards.
            ImageList_AddMasked(images, bitmap, RGB(255, 0, 255));
            DeleteObject(bitmap);
        } else {
            XTRACE("xTrayStatusInit", "Can't load the tray images!");
        }
    }
    ZmSetSlot(mainWindow, ZM_SLOT_TRAY_IMAGES, reinterpret_cast<LONG_PTR>(images));
    // Zeroed memory means uID 0 and no hIcon, which is the state of an icon not yet shown.
    auto* nid = static_cast<NOTIFYICONDATAA*>(calloc(1, sizeof(NOTIFYICONDATAA)));
    if (!nid) {
        XTRACE("xTrayStatusInit", "TrayData is not available.");
        return;
    }
    // An older shell32 gets the short record, which ends before the balloon fields;
    // xShowTrayBalloon recognises it by this size.
    nid->cbSize = CTrayIcon::GetDllVersion("shell32.dll") < 0x50000 ? NOTIFYICONDATAA_V1_SIZE : sizeof(NOTIFYICONDATAA);
    nid->hWnd = trayWindow;
    nid->uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid->uCallbackMessage = WM_APP_TRAYNOTIFY;
    xUtilLoadString(instance, IDS_PRODUCT_NAME_MAIN, nid->szTip, 64);
    if (zm && zm->TemporaryNumber() > 0) {
        char format[64], suffix[80];
        xUtilLoadString(instance, IDS_TEMPORARY_SUFFIX, format, sizeof format);
        std::snprintf(suffix, sizeof suffix, format, zm->TemporaryNumber());
        // The suffix is added whole or not at all: 50 and 13 characters fit with the terminator,
        // 50 and 14 do not.
        if (std::strlen(nid->szTip) + std::strlen(suffix) < 64)
            std::strcat(nid->szTip, suffix);
    }
    ZmSetSlot(mainWindow, ZM_SLOT_TRAY_ICON, reinterpret_cast<LONG_PTR>(nid));
    // No image has index -1, so the first update loads an icon.
    ZmSetSlot(mainWindow, ZM_SLOT_TRAY_INDEX, -1);
}

void xUpdateTrayStatus(HWND mainWindow)
{
    NOTIFYICONDATAA* nid = TrayData(mainWindow);
    if (!nid) {
        XTRACE("xUpdateTrayStatus", "TrayData is not available.");
        return;
    }
    LONG_PTR flags = ZmGetSlot(mainWindow, ZM_SLOT_TRAY_FLAGS);
    // Either of the bits 1 and 4 keeps the icon shown; bit 2 suppresses balloons only.
    if (!(flags & (1 | 4))) {
        if (nid->hIcon)
            DestroyIcon(nid->hIcon);
        // The index slot keeps its value here, so the empty hIcon is what makes a later update
        // load the image again.
        nid->hIcon = nullptr;
        if (nid->uID != 0) {
            Shell_NotifyIconA(NIM_DELETE, nid);
            nid->uID = 0;
        }
        return;
    }
    auto* zm = CWndBase::From<CWndZm>(mainWindow);
    int index = ZmTrayIndex(zm ? zm->FirstDevice() : nullptr);
    // Same image and already shown: the shell is not called.
    if (index == ZmGetSlot(mainWindow, ZM_SLOT_TRAY_INDEX) && nid->hIcon && nid->uID != 0)
        return;
    if (index != ZmGetSlot(mainWindow, ZM_SLOT_TRAY_INDEX) || !nid->hIcon) {
        if (nid->hIcon)
            DestroyIcon(nid->hIcon);
        auto images = reinterpret_cast<HIMAGELIST>(ZmGetSlot(mainWindow, ZM_SLOT_TRAY_IMAGES));
        nid->hIcon = images ? ImageList_GetIcon(images, index, ILD_TRANSPARENT) : nullptr;
        ZmSetSlot(mainWindow, ZM_SLOT_TRAY_INDEX, index);
    }
    if (nid->uID != 0) {
        Shell_NotifyIconA(NIM_MODIFY, nid);
        return;
    }
    // The shell knows the icon by window and uID, so uID is set before adding. Back at 0 after a
    // failure, it lets the next update try again.
    nid->uID = 1;
    if (!Shell_NotifyIconA(NIM_ADD, nid)) {
        XTRACE("xUpdateTrayStatus", "Adding the tray icon failed!");
        nid->uID = 0;
    }
}

void xTrayStatusFree(HWND mainWindow)
{
    if (auto images = reinterpret_cast<HIMAGELIST>(ZmGetSlot(mainWindow, ZM_SLOT_TRAY_IMAGES)))
        ImageList_Destroy(images);
    ZmSetSlot(mainWindow, ZM_SLOT_TRAY_IMAGES, 0);
    NOTIFYICONDATAA* nid = TrayData(mainWindow);
    if (!nid)
        return;
    if (nid->uID != 0)
        Shell_NotifyIconA(NIM_DELETE, nid);
    if (nid->hIcon)
        DestroyIcon(nid->hIcon);
    free(nid);
    ZmSetSlot(mainWindow, ZM_SLOT_TRAY_ICON, 0);
}

bool xShowTrayBalloon(ObjDevice* device, int type, const char* text)
{
    if (!device || device->hideToolTips)
        return false;
    HWND window = static_cast<HWND>(device->ownerWindow);
    NOTIFYICONDATAA* nid = window ? TrayData(window) : nullptr;
    if (!nid || (ZmGetSlot(window, ZM_SLOT_TRAY_FLAGS) & 2) || nid->uID == 0 || nid->cbSize == NOTIFYICONDATAA_V1_SIZE)
        return false;
    nid->uFlags |= NIF_INFO;
    // An empty text takes away a balloon still on display before the new one is sent.
    nid->szInfo[0] = '\0';
    Shell_NotifyIconA(NIM_MODIFY, nid);
    nid->uTimeout = 0;
    lstrcpynA(nid->szInfo, text ? text : "", sizeof nid->szInfo);
    lstrcpynA(nid->szInfoTitle, nid->szTip, sizeof nid->szInfoTitle);
    nid->dwInfoFlags = type == 2 ? NIIF_WARNING : type == 3 ? NIIF_ERROR : NIIF_INFO;
    Shell_NotifyIconA(NIM_MODIFY, nid);
    // With the flag left set, the next icon change in xUpdateTrayStatus would send the balloon
    // text again.
    nid->uFlags &= ~NIF_INFO;
    return false;
}
