// Polling of the devices of a main window: a window timer per device runs its poll action,
// whose completion posts WM_APP_REFRESH_DEVICE; draining of pending device messages.
// GUI thread only.
#pragma once
#include <windows.h>

#include <cstdint>

#include "source/zmaction.h"
#include "source/zmobjdev.h"
#include "source/zmplugin_entry.h"

#define WM_APP_REFRESH_DEVICE (WM_APP + 11)
#define WM_APP_NORESPONSE (WM_APP + 13)
#define WM_APP_POLLSTOPPED (WM_APP + 14)
#define WM_APP_ASKWAN (WM_APP + 102)

// Statuses of WM_APP_REFRESH_DEVICE.
enum ZmDeviceStatus : int32_t {
    ZM_STATUS_ANSWERS = 0,
    ZM_STATUS_READD = -1,
    ZM_STATUS_CHANGED = 2,
    ZM_STATUS_WAN_ENDS = 3,
    ZM_STATUS_WAN = 5,
    ZM_STATUS_REFUSED = 16,
    ZM_STATUS_USER_REFUSED = -4,
};

// lParam of WM_APP_REFRESH_DEVICE (wParam 0); the receiver deletes it.
struct ZmRefreshRecord {
    CIPAddressPort address;
    ObjDevice* device;
    int32_t status;
};

// Sets the device's poll timer on its owner window and polls once at once; a device without
// poll actions is only marked answered.
void StartDevicePolling(ObjDevice* device);
// Kills the timer and runs the stop actions of an answered device. With wait, waits for
// their completions, at most for the request engine's time-out per action.
void StopDevicePolling(ObjDevice* device, bool wait);
void CALLBACK DevicePollTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
// Completion of a poll action (context: the device).
void PostRefreshDevice(void* device, const ObjActionStatus* result);
// Completion of an action chosen from a menu (context: the item): no answer (-1) or error
// status 4 posts WM_APP_NORESPONSE with the item to its device's window.
void PostNoResponse(void* item, const ObjActionStatus* result);
// Posts a WM_APP_REFRESH_DEVICE record to the device's owner window; false when not posted.
bool PostRefreshDeviceStatus(ObjDevice* device, const CIPAddressPort& address, int32_t status);
// Takes every pending message of that kind (WM_APP_REFRESH_DEVICE or
// WM_APP_REFRESH_SNMP_PACKET) from the window's queue up to a marker: those of the device,
// or of the address, are freed, the others posted again in their order. No key: all freed.
void PurgeDeviceMessages(HWND window, const ObjDevice* device, const CIPAddressPort* address, UINT message);

// Removal of a host's ARP entry (IPv4, network order); may pump messages. Null restores
// the system's.
using ZmArpFlushFn = void (*)(uint32_t address);
void xZmSetArpFlush(ZmArpFlushFn flush);
void ZmFlushArp(const CIPAddressPort& address);

// Bound of the wait for the stop actions: the request engine's time-out of a SET (2 s, no
// retries) and a second for the completions to arrive.
constexpr DWORD ZM_STOP_WAIT_MS = 3000;

// The plug-in action "Common" / "RefreshDevice": parameters is a multi-string of "ErrorType",
// "Protocol" and "IPAddress" pairs, each value passed to echo (may be null). Protocol 4 with
// 0.0.0.0 or an address of this computer makes the device look refused; 1 when that was
// posted, else 0.
int xSimulateResponseLoginError(HWND window, ObjDevice* device, const char* parameters, PluginExpandCallback echo,
                                void* argument);
// Tray icon of the window after a device's state changed.
void xUpdateTrayStatus(HWND window);
