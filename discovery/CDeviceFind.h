// The device finder: its thread base, device lists, search processes and found-device
// record.
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "app/common/ZmFinder.h"
#include "discovery/CCompatibleIDs.h"
#include "discovery/feature.h"
#include "discovery/mvsysinfo.h"
#include "util/CIPAddress.h"
#include "util/uthread.h"

struct DeviceSearchParams;

// How a device was found.
enum DeviceAddressKind : uint32_t {
    DEVICE_ADDRESS_IP = 1,
    DEVICE_ADDRESS_PORT = 3,
};

// Status word of a found device.
enum DeviceStatus : uint32_t {
    DEVICE_STATUS_STOPPED = 0,
    DEVICE_STATUS_SYSINFO = 150,
    DEVICE_STATUS_PORT_NOT_OPENED = 156,
    DEVICE_STATUS_NO_ANSWER = 172,
    DEVICE_STATUS_LOGIN_REFUSED = 174,
    DEVICE_STATUS_PASSWORD_REFUSED = 175,
};

// The IP address (kind 1) or the serial port name (kind 3, at most 15 characters).
union DeviceAddress {
    DeviceAddress() : ip() {}
    CIPAddress ip;
    char portName[16];
};

// A device that answered a search, filled from its sysinfo text.
class CDeviceBase {
public:
    CDeviceBase();
    // Frees the lists and closes the event.
    virtual ~CDeviceBase();
    CDeviceBase(const CDeviceBase&) = delete;
    CDeviceBase& operator=(const CDeviceBase&) = delete;

    uint32_t addressKind;
    DeviceAddress address;
    uint32_t timeout;            // seconds
    char loginUser[64];
    char loginPassword[129];
    uint32_t status;             // DeviceStatus
    uint8_t complete;            // the whole sysinfo text was read and parsed
    uint32_t hwMask;
    uint32_t registeredWord;
    uint32_t countryCode;
    uint32_t licenceTime;
    char name[SYSINFO_DEVICE_SIZE];
    char device[SYSINFO_DEVICE_SIZE];
    char extendedName[SYSINFO_DEVICE_SIZE];
    char versionNumber[SYSINFO_VERSION_SIZE];
    char versionSuffix[SYSINFO_SUFFIX_SIZE];
    char versionDate[SYSINFO_DATE_SIZE];
    char serial[SYSINFO_SERIAL_SIZE];
    char mac[SYSINFO_MAC_SIZE];
    char wlanMac[3][SYSINFO_MAC_SIZE];
    char hwRelease[SYSINFO_HWRELEASE_SIZE];
    char time[SYSINFO_TIME_SIZE];
    char location[SYSINFO_DEVICE_SIZE];
    char comment[SYSINFO_DEVICE_SIZE];
    char productCode[SYSINFO_DEVICE_SIZE];
    char inkpanePort[SYSINFO_MAC_SIZE];
    char inkpaneApId[SYSINFO_MAC_SIZE];
    char loaderVersion[SYSINFO_VERSION_SIZE];
    char deviceId[SYSINFO_ID_SIZE];
    char uuid[SYSINFO_ID_SIZE];
    char licenceName[SYSINFO_DEVICE_SIZE];
    uint8_t snmpPasswordRequired;
    FirmwareStatus firmwareStatus;
    uint32_t deviceFlags;
    CFeatures features;
    uint16_t ports[SYSINFO_PORT_COUNT];  // SysinfoPort order
    CCompatibleIDs compatibleIDs;
    CSysinfo::CConfigSync configSync;
    HANDLE event;                // auto-reset
    volatile uint8_t abort;
    volatile uint8_t pending;
};

// Fills the record from a sysinfo text (split in place): every parsed output except the
// netmask. False, the record unchanged, when a required key is missing.
bool DeviceParseSysinfo(CDeviceBase* device, char* text, bool convertSerial);

typedef CDeviceBase* (*DeviceFactoryFn)();
typedef void (*DeviceReleaseFn)(CDeviceBase* device);

// Thread base of the finder and of every search process. The owner side alone closes
// the thread handle; a derived class stops and waits for its thread in its own
// destructor (StopAndWait), before its members go.
class CUtilThread {
public:
    CUtilThread();
    virtual ~CUtilThread();
    CUtilThread(const CUtilThread&) = delete;
    CUtilThread& operator=(const CUtilThread&) = delete;

    virtual void Stop();
    // Nothing while the thread runs; false when it cannot be started.
    bool Start();
    bool IsRunning();
    // 1 the thread ended within the time, 0 it still runs, -1 no thread was running.
    int Wait(DWORD milliseconds);
    bool IsStopped() const { return m_stop != 0; }

protected:
    virtual void OnStart() {}
    virtual void Run() = 0;
    // The last thing the thread does.
    virtual void OnEnd() {}
    void StopAndWait();

    volatile uint8_t m_stop;

private:
    static void gThreadProc(void* self);
    void CloseEndedThread();

    uint16_t m_locale;
    HANDLE m_thread;
};

// A list of found devices under its own lock. An owning list releases its devices
// when it is cleared or destroyed.
class CDFDeviceList {
public:
    explicit CDFDeviceList(DeviceReleaseFn release = nullptr);
    ~CDFDeviceList();
    CDFDeviceList(const CDFDeviceList&) = delete;
    CDFDeviceList& operator=(const CDFDeviceList&) = delete;

    // A device of the same address kind with an equal address or port name.
    static int gCbCompareDeviceAddress(const void* data, const void* key, uint32_t mode);

    bool Contains(const CDeviceBase* device);
    void Clear();
    uint32_t Count();
    bool Append(CDeviceBase* device);
    // Appends unless a device with the same address is there; false then.
    bool AppendUnique(CDeviceBase* device);
    // Takes the device out without releasing it; false when it is not there.
    bool Remove(CDeviceBase* device);
    CDeviceBase* GetAt(uint32_t index);
    // The list itself, for reading after the search has ended.
    UTIL_LIST* List() { return m_list; }

private:
    UTIL_CRITSECT m_lock;
    UTIL_LIST* m_list;
    DeviceReleaseFn m_release;
};

namespace NsUtilCpp {

// One search method on a thread of its own.
class CDFSearchProcess_ : public CUtilThread {
public:
    CDFSearchProcess_(CDFDeviceList* knownTarget, CDFDeviceList* newTarget,
                      const DeviceSearchParams* params, DeviceFactoryFn factory,
                      DeviceReleaseFn release);

    // Into the known target when the known-device list holds its address, else the new one.
    void AddFound(CDeviceBase* device);
    bool MatchesModelList(const CDeviceBase* device) const;
    // The filter of every network search: drops (releases) managed APs when they are left
    // out, duplicates and devices outside the model list; adds the rest.
    void FilterAndAdd(CDeviceBase* device);

protected:
    void Run() override { SearchDevices(); }
    virtual void SearchDevices() = 0;
    bool IsKnownDevice(const CDeviceBase* device) const;

    CDFDeviceList* m_knownTarget;
    CDFDeviceList* m_newTarget;
    const DeviceSearchParams* m_params;
    DeviceFactoryFn m_factory;
    DeviceReleaseFn m_release;
};

}  // namespace NsUtilCpp

enum : uint32_t {
    DEVFIND_SERIAL = 0x01,
    DEVFIND_LOCAL = 0x02,
    DEVFIND_REMOTE = 0x04,
    DEVFIND_NETWORK_LIST = 0x08,
    DEVFIND_NO_IPV4 = 0x10,
    DEVFIND_NO_IPV6 = 0x20,
    DEVFIND_HIDE_SERIAL = 0x40,
    DEVFIND_RANGE = 0x80,
};

// Adapters of the family (AF_INET, AF_INET6) into *list (free with xUtilFree; null when
// the call fails); true when one of them is usable for a search.
bool GetUsableAdapters(int family, IP_ADAPTER_ADDRESSES** list);
// Up or dormant with a unicast and a multicast address; when no adapter of the list has
// a multicast address (Wine), up or dormant with a unicast address.
bool IsUsableAdapter(const IP_ADAPTER_ADDRESSES* adapter, const IP_ADAPTER_ADDRESSES* list);

class CFoldableWindowArea;

namespace NsUtilCpp {

class CDFSPSysinfoGetter;
class CDfListview;
class CDeviceFindFrame;
class CDeviceFindSettings;
class CDeviceFindProgress;

// States of the finder's window, and the two requests SetWindowState takes besides them.
enum FinderWindowState : uint32_t {
    FINDER_SETTINGS = 0,
    FINDER_SEARCHING = 1,
    FINDER_FINISHED = 2,
    FINDER_SEARCHING_NO_CHOICE = 3,
    FINDER_CLOSING = 4,
    FINDER_CANCELLED = 5,
    FINDER_NEXT = 6,      // request: the next state of the current one
    FINDER_CHANGING = 7,  // a change is in progress
};

// The time-outs of a search in seconds: the settings page's spin range.
enum : int { FINDER_TIMEOUT_MIN = 1, FINDER_TIMEOUT_MAX = 60 };
int FinderClampTimeout(int seconds);

// The progress bar's range in ms for the search flags and the entered values (addresses in
// network byte order), clamped to what the bar can show.
int FinderProgressRange(uint32_t flags, int timeoutLAN, int timeoutWAN, int timeoutIP, uint32_t rangeFirst,
                        uint32_t rangeLast);
// An address field's text in network byte order; 0 for an empty text or one that is no address.
uint32_t FinderAddressFromText(const char* text);

// The device finder: starts one search process per method and the sysinfo getter. With a
// window it drives the search from the window's pages and the window posts
// WM_UTILCPP_DEVFIND_DONE when it closes; without one the thread posts it at its end.
class CDeviceFind : public CUtilThread, public CSearchFinder {
public:
    CDeviceFind(HINSTANCE instance, uint32_t flags, DeviceSearchParams* params,
                DeviceFactoryFn factory, DeviceReleaseFn release);
    ~CDeviceFind() override;

    // The window, made on the first call (the settings page first, or with startAtOnce the
    // search at once); null when it cannot be made.
    HWND CreateWnd(int startAtOnce) override;
    static bool RegisterWindowClass(HINSTANCE instance);
    // Leaves the current state and enters the new one (FINDER_NEXT: the next of the current).
    void SetWindowState(uint32_t state);
    uint32_t GetWindowState() const { return m_windowState; }
    // Rows whose check box is not cleared; shows the count on the progress page.
    int CountCheckedRows();
    HWND GetFrame() const { return m_frame; }
    HWND GetSettingsPage() const { return m_settingsPage; }
    HWND GetProgressPage() const { return m_progressPage; }
    CDfListview* GetListview() const { return m_list; }

    // The parameters given to the constructor; null when none were given.
    DeviceSearchParams* GetParams() override;
    uint32_t GetFlags() const override { return m_flags; }
    UTIL_LIST* GetChosenDevices() override { return m_newComplete.List(); }
    // The result: the new devices whose sysinfo transfer has ended.
    CDFDeviceList& NewComplete() { return m_newComplete; }
    CDFDeviceList& KnownComplete() { return m_knownComplete; }
    CDFDeviceList& NewFound() { return m_newFound; }
    CDFDeviceList& KnownFound() { return m_knownFound; }

    uint32_t remoteAddress, remoteNetmask;  // network byte order
    uint32_t rangeFirst, rangeLast;

protected:
    void Run() override;
    void OnEnd() override;

private:
    friend class CDeviceFindFrame;
    friend class CDeviceFindSettings;
    friend class CDeviceFindProgress;

    void LeaveWindowState(uint32_t newState);
    void EnterWindowState(uint32_t state);
    void LeaveSettings();
    void LeaveSearching();
    void EnterSearching(uint32_t state);
    void EnterSettings();
    void OnProgressTimer();
    void ShowRunningMethods();
    void AddNewRows();
    void EnableAddWhenChecked();
    void PostDone();
    // False while the search still runs after the stop: the frame stays until it ended.
    bool OnFrameClose();
    void OnCloseTimer();
    void FrameGone();
    void SetFrameStyles(bool searching);
    void SizeFrame(int width, int height);

    bool StartSearchProcesses();
    void StopSearchProcesses();
    bool AnyProcessRunning();
    void StartProcess(CUtilThread* process);
    // Sets a process slot under the lock the window reads it with, then starts the process.
    void Publish(CUtilThread** slot, CUtilThread* process);
    void DeleteProcesses();
    void FreeAdapters();

    uint32_t m_windowState;
    CUtilThread* m_serial;
    CUtilThread* m_ipv4Local;
    std::vector<CUtilThread*> m_ipv4Remote;
    CUtilThread* m_range;
    CUtilThread* m_ipv6;
    CDFSPSysinfoGetter* m_getter;
    HWND m_frame;
    HWND m_settingsPage;
    HWND m_progressPage;
    HFONT m_captionFont;
    HMENU m_menu;
    CDfListview* m_list;
    CFoldableWindowArea* m_fold;
    CDeviceFindFrame* m_frameObject;
    int m_startAtOnce;
    bool m_remoteFilled;
    bool m_animationOpen;
    volatile uint8_t m_donePosted;
    bool m_closeWaiting;  // a close waits for the search's end
    DeviceFactoryFn m_factory;
    DeviceReleaseFn m_release;
    DeviceSearchParams* m_params;
    bool m_ownParams;
    CDFDeviceList m_knownFound;
    CDFDeviceList m_newFound;
    CDFDeviceList m_knownComplete;
    CDFDeviceList m_newComplete;
    uint32_t m_flags;
    HINSTANCE m_instance;
    IP_ADAPTER_ADDRESSES* m_adaptersV4;
    IP_ADAPTER_ADDRESSES* m_adaptersV6;
    // the process slots: the thread replaces them on every run, the window reads them
    UTIL_CRITSECT m_processLock;
};

}  // namespace NsUtilCpp

using NsUtilCpp::CDeviceFind;
