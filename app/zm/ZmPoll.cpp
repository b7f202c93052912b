// Device polling: poll timers, poll and stop actions, their completions, and the drain of
// pending device messages.
#include "app/zm/ZmPoll.h"

#include "source/zmsnmpans.h"
#include "util/usystem.h"
#include "util/utrace.h"

// Runs the poll actions of devices on window timers and reports the results to the owner window.
// StartDevicePolling sets a timer whose id is the device's address; DevicePollTimerProc counts the
// request and starts the action, and PostRefreshDevice counts it down and posts a ZmRefreshRecord.
// Completions may run on another thread, so they work through posted messages and an interlocked
// count. Timers and queued messages carry the device's address, so both have to be cleared before
// a device is freed.
UTIL_TRACE_MODULE("ZmPoll.cpp", "Skyra")

namespace {

ZmArpFlushFn g_arpFlush = nullptr;

HWND OwnerOf(const ObjDevice* device)
{
    return static_cast<HWND>(device->ownerWindow);
}

// The n-th poll action (trigger enter), or null.
ObjAction* PollAction(ObjDevice* device, int n)
{
    // n goes down at enter actions only, so 1 gives the second of them even when leave actions
    // stand between.
    for (ObjAction* a = device->pollActions; a; a = a->next) {
        if (a->trigger == OBJ_TRIGGER_ENTER && n-- == 0)
            return a;
    }
    return nullptr;
}

// The running poll requests of a device: counted up as a poll starts, down by its first
// completion, which may come on the SNMP layer's thread.
volatile LONG* PendingOf(ObjDevice* device)
{
    static_assert(sizeof(device->pendingRequests) == sizeof(LONG), "counted as a LONG");
    return reinterpret_cast<volatile LONG*>(&device->pendingRequests);
}

void PollDone(ObjDevice* device)
{
    volatile LONG* pending = PendingOf(device);
    // Tries again when another thread changed the count between the read and the exchange. At 0 it
    // does nothing, so further completions of the same poll can't take the count below zero.
    for (LONG n = *pending; n > 0; n = *pending) {
        if (InterlockedCompareExchange(pending, n - 1, n) == n)
            return;
    }
}

void PostPollStopped(void* device, const ObjActionStatus*)
{
    auto* d = static_cast<ObjDevice*>(device);
    PostMessageA(OwnerOf(d), WM_APP_POLLSTOPPED, 0, reinterpret_cast<LPARAM>(d));
}

}  // namespace

void xZmSetArpFlush(ZmArpFlushFn flush)
{
    g_arpFlush = flush;
}

void ZmFlushArp(const CIPAddressPort& address)
{
    if (address.GetFamily() != IPADDR_V4)
        return;
    (g_arpFlush ? g_arpFlush : xUtilFlushArpEntry)(address.GetIPv4());
}

void StartDevicePolling(ObjDevice* device)
{
    if (!device)
        return;
    HWND window = OwnerOf(device);
    if (device->pollTimer) {
        KillTimer(window, reinterpret_cast<UINT_PTR>(device));
        device->pollTimer = false;
    }
    if (!device->pollActions) {
        device->answered = true;
        return;
    }
    // pollInterval is in tenths of a second: 50 gives 5000 ms.
    UINT interval = device->pollInterval * 100;
    if (!SetTimer(window, reinterpret_cast<UINT_PTR>(device), interval, DevicePollTimerProc)) {
        XTRACE("StartDevicePolling", "SetTimer() failed!");
        return;
    }
    device->pollTimer = true;
    // a refresh before the first answer starts the polling again: the poll in flight serves it
    if (*PendingOf(device) == 0)
        DevicePollTimerProc(window, WM_TIMER, reinterpret_cast<UINT_PTR>(device), GetTickCount());
}

void CALLBACK DevicePollTimerProc(HWND, UINT, UINT_PTR id, DWORD)
{
    auto* device = reinterpret_cast<ObjDevice*>(id);
    // In wanState 2 the second enter action is the one to run. A device without it is marked
    // answered and not polled.
    ObjAction* action = PollAction(device, device->wanState == 2 ? 1 : 0);
    if (!action) {
        device->answered = true;
        return;
    }
    ObjEvalContext c;
    c.kind = OBJ_CONTEXT_ITEM;
    c.item = device->rootItems;
    // Must come before the start: a completion arriving first would find 0, leave it, and the late
    // increment would then stay at 1 for good.
    InterlockedIncrement(PendingOf(device));
    xObjPerformActionChain(action, device, device->rootItems ? &c : nullptr, PostRefreshDevice, device, true, false);
}

void StopDevicePolling(ObjDevice* device, bool wait)
{
    if (!device)
        return;
    HWND window = OwnerOf(device);
    if (device->pollTimer) {
        KillTimer(window, reinterpret_cast<UINT_PTR>(device));
        device->pollTimer = false;
    }
    // Stop actions are run only for a device that has answered; answered is cleared at the end, so
    // a second call does not run them again.
    if (!device->answered)
        return;
    int stops = 0;
    for (ObjAction* a = device->pollActions; a; a = a->next) {
        if (a->trigger != OBJ_TRIGGER_LEAVE)
            continue;
        ++stops;
        xObjPerformActionChain(a, device, nullptr, wait ? PostPollStopped : nullptr, device, true, false);
    }
    if (wait) {
        // One deadline for both waits below. The signed difference also holds when the tick count
        // wraps: from 4294967000 the end is 2704, and the difference starts at -3000.
        DWORD end = GetTickCount() + ZM_STOP_WAIT_MS;
        while (*PendingOf(device) != 0 && static_cast<int32_t>(GetTickCount() - end) < 0)
            Sleep(1);
        while (stops > 0) {
            MSG msg;
            // Takes only the stop completions, so the window's other posted messages stay queued
            // and their handlers do not run during the wait.
            if (PeekMessageA(&msg, window, WM_APP_POLLSTOPPED, WM_APP_POLLSTOPPED, PM_REMOVE)) {
                if (reinterpret_cast<ObjDevice*>(msg.lParam) == device)
                    --stops;
                continue;
            }
            if (static_cast<int32_t>(GetTickCount() - end) >= 0) {
                XTRACE("StopDevicePolling", "Stop actions of %s did not complete (%d left)!", device->hostName, stops);
                break;
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_POSTMESSAGE);
        }
    } else {
        Sleep(200);
    }
    device->answered = false;
}

bool PostRefreshDeviceStatus(ObjDevice* device, const CIPAddressPort& address, int32_t status)
{
    // The record belongs to the receiver once it is posted; when posting fails it is deleted here.
    auto* record = new ZmRefreshRecord{address, device, status};
    if (PostMessageA(OwnerOf(device), WM_APP_REFRESH_DEVICE, 0, reinterpret_cast<LPARAM>(record)))
        return true;
    XTRACE("PostRefreshDevice", "PostMessage() failed!");
    delete record;
    return false;
}

void PostRefreshDevice(void* device, const ObjActionStatus* result)
{
    auto* d = static_cast<ObjDevice*>(device);
    if (!d)
        return;
    // Owner and address are read before PollDone, since the device may be gone after it. A null
    // result posts nothing but still counts the poll down.
    HWND owner = OwnerOf(d);
    auto* record = result ? new ZmRefreshRecord{d->address, d, result->errorStatus} : nullptr;
    // the last write to the device: a window that waits for it may free it from here on
    PollDone(d);
    if (record && !PostMessageA(owner, WM_APP_REFRESH_DEVICE, 0, reinterpret_cast<LPARAM>(record))) {
        XTRACE("PostRefreshDevice", "PostMessage() failed!");
        delete record;
    }
}

void PostNoResponse(void* item, const ObjActionStatus* result)
{
    auto* i = static_cast<ObjItem*>(item);
    if (!i || !result || (result->errorStatus != -1 && result->errorStatus != 4) ||
        xObjItemDamaged(i, "PostNoResponse") || !i->device)
        return;
    PostMessageA(OwnerOf(i->device), WM_APP_NORESPONSE, reinterpret_cast<WPARAM>(i), -1);
}

void PurgeDeviceMessages(HWND window, const ObjDevice* device, const CIPAddressPort* address, UINT message)
{
    // The marker ends the loop below, so without it nothing may be taken out.
    if (!PostMessageA(window, message, static_cast<WPARAM>(-1), static_cast<LPARAM>(-1)))
        return;
    MSG msg;
    for (;;) {
        if (!PeekMessageA(&msg, window, message, message, PM_REMOVE)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_POSTMESSAGE);
            continue;
        }
        if (msg.wParam == static_cast<WPARAM>(-1) && msg.lParam == static_cast<LPARAM>(-1))
            break;
        bool drop;
        // This message is matched by device, the other kind by address; the argument that does not
        // fit the message is ignored.
        if (message == WM_APP_REFRESH_DEVICE) {
            auto* record = reinterpret_cast<ZmRefreshRecord*>(msg.lParam);
            drop = !device || record->device == device;
            if (drop)
                delete record;
        } else {
            auto* packet = reinterpret_cast<SnmpPacket*>(msg.lParam);
            drop = !address || packet->address == *address;
            if (drop)
                xSnmpPacketFree(packet);
        }
        // Goes behind the marker and is not seen again in this run. Messages of devices 1, 2, 1
        // purged for device 1 leave the one of device 2.
        if (!drop)
            PostMessageA(window, message, msg.wParam, msg.lParam);
    }
}
