// Main window of the main edition (window class "ZMWindowClass"): rebar with the main
// toolbar and the search bar, the device tree, the hidden tray window, settings, the
// hand-over of devices and the ways it closes.
#pragma once
#include <cstdint>

#include <memory>

#include "app/common/ZmCWindow.h"
#include "app/zm/ZmAddEntry.h"
#include "app/zm/ZmDevFile.h"
#include "app/zm/ZmZm.h"

class CIconEdit;
class CTreeSearch;
struct ObjDevice;

// Child windows and commands of the window.
enum : int {
    IDC_ZM_TOOLBAR = 21003,
    IDC_ZM_SEARCHBAR = 21007,
    IDC_ZM_SEARCH_EDIT = 24181,  // also the filter command: lParam 1 run, 2 has matches, 3 active
    IDM_ZM_MINIMIZE_ALL = 28205,
    IDM_ZM_PING = 28215,
    IDM_ZM_SEARCH_SETTINGS = 28218,
};

// The about box of a main window, titled with its product name (string 2007), with the
// module's version and the suffix of "Version.ini" in the program folder.
void ZmShowAbout(HWND owner, HINSTANCE instance, unsigned productNameId);
// A tool bar tip: the command's text in the first of the menus that has it, else the string
// fallbackId (0 none), without mnemonic and key hint.
void ZmSetMenuToolTip(NMTTDISPINFOA* info, HMENU first, HMENU second, HINSTANCE instance, unsigned fallbackId);

// Runs the device lists handed over since it was posted.
#define WM_APP_ADD_DEVICES (WM_APP + 18)

// Slots of the extra window bytes, each pointer-sized.
enum ZmWindowSlot {
    ZM_SLOT_TRAY_FLAGS,   // 1 status icon, 2 no balloons, 4 hidden in the tray, 8 minimise to the tray
    ZM_SLOT_DETAILS_MASK, // 1 errors, 2 diagnostics, 4 system information
    ZM_SLOT_TRAY_IMAGES,
    ZM_SLOT_TRAY_ICON,
    ZM_SLOT_TRAY_INDEX,
    ZM_SLOT_TOOLBAR_SHOWN,
    ZM_SLOT_COUNT
};
#define ZM_WINDOW_EXTRA_BYTES (ZM_SLOT_COUNT * static_cast<int>(sizeof(LONG_PTR)))
LONG_PTR ZmGetSlot(HWND window, ZmWindowSlot slot);
void ZmSetSlot(HWND window, ZmWindowSlot slot, LONG_PTR value);

// "RebarOrder": position, width and break flag of the main toolbar band, then of the
// search bar band; missing numbers keep the defaults "0,390,0;1,210,0".
void ZmParseRebarOrder(const char* text, ZmBandLayout* toolbar, ZmBandLayout* searchBar);
// The node's and its ancestors' expanded state into their items' expanded flags.
void StoreTreeviewBranchState(HWND tree, HTREEITEM node);
// A window narrower than minWidth is widened on the dragged side.
void ZmSizingMinimumWidth(RECT* rc, WPARAM edge, int minWidth);

class CWndZm : public CWndCommon {
public:
    // Builds and shows the window; Hwnd() stays null when that failed (the object is
    // then the caller's to delete).
    CWndZm(HINSTANCE instance, const char* exePath, const StartOptions& options);
    ~CWndZm() override;

    // Main-edition windows of the process.
    static int Count();

    HWND GetTree() const { return m_hwndTree; }
    HWND GetTrayWindow() const { return m_hwndTray; }
    HMENU GetContextMenu() const { return m_contextMenu; }
    // The devices to add from a search's chosen devices (CDeviceBase): those found over
    // the network with a sysinfo text; the access-data message when any needs them.
    bool AddFoundDeviceEntries(UTIL_LIST* devices, CDeviceAddList* entries);
    bool FilterActive() const { return m_filterActive != 0; }
    ObjDevice* FirstDevice() const { return m_firstDevice; }
    // The device while it is in the window's list, else null.
    ObjDevice* FindDevice(const ObjDevice* device) const;
    // The device of the list with that serial, else null: how a handler finds its device
    // again after a nested message loop, where a new device may sit at a freed one's address.
    ObjDevice* DeviceBySerial(uint32_t serial) const;
    // The device of the window whose item tree holds item, else null (item is not read).
    ObjDevice* DeviceOfItem(const ObjItem* item) const;
    // Moves a device of the list behind after (null: to the head); the device file is saved
    // later.
    void MoveDeviceAfter(ObjDevice* device, ObjDevice* after);
    // xDeleteDevice without the option keys.
    void DeleteDevice(ObjDevice* device);
    // The head of the device list and the device file, for the device flows.
    ObjDevice** DeviceListHead() { return &m_firstDevice; }
    CDeviceFile* DeviceFile() const { return m_devFile.get(); }
    bool RescanRunning() const { return m_rescanRunning != 0; }
    void SetRescanRunning(bool running) { m_rescanRunning = running ? 1 : 0; }

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    void CreateRebarBands() override;
    void UpdateToolbar() override;
    void GetWndClass(WNDCLASSEXA* wc) override;
    unsigned GetProductNameId() override;
    unsigned GetMenuId() override;
    bool RestoreSettings(bool onlyPlacement) override;
    void StoreSettings() override;
    void GetDefaultSize(int* width, int* height) override;
    UTIL_LIST* GetMonitoredDevices(int kind) override;
    void AddFoundDevices(int family, UTIL_LIST* devices) override;
    LRESULT OnMsg_WM_CREATE(CREATESTRUCTA* create) override;
    LRESULT OnMsg_WM_CLOSE(WPARAM how) override;

    LRESULT OnMsg_WM_APP_STARTUP();
    LRESULT OnMsg_WM_COMMAND(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_INITMENU(HMENU menu);
    LRESULT OnMsgWmCommand_IDM_MONITOR(UINT id, LPARAM lParam);
    LRESULT OnMsg_WM_COPYDATA_ZM(HWND sender, const COPYDATASTRUCT* data);
    LRESULT OnMsg_WM_QUERYENDSESSION(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_DESTROY_ZM();
    LRESULT OnMsg_WM_SIZE();
    LRESULT OnMsg_WM_SIZING(WPARAM edge, RECT* rc);
    LRESULT OnMsg_WM_ACTIVATE(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_SYSCOMMAND(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_TIMER(WPARAM id, LPARAM lParam);
    LRESULT OnMsg_WM_NOTIFY(NMHDR* hdr);
    LRESULT OnMsg_WM_CONTEXTMENU(HWND from, LPARAM lParam);
    LRESULT OnMsg_WM_DIALOG_CLOSE(WPARAM name, LPARAM object);
    LRESULT OnMsg_WM_APP_REFRESH_DEVICE(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_APP_REFRESH_SNMP_PACKET(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_APP_NORESPONSE(WPARAM wParam);
    LRESULT OnMsg_WM_APP_ASKWAN(WPARAM wParam);
    LRESULT OnMsg_WM_APP_ADD_DEVICES();

private:
    friend class CZmCommands;  // the command table (ZmCWndZmCmd.cpp)
    void OnShowMainWindow();
    bool CreateToolbar();
    bool CreateSearchBar();
    bool CreateTree();
    void ShowToolTip(NMTTDISPINFOA* info);
    LRESULT OnTreeKeyDown(const NMTVKEYDOWN* key);
    void RunItemDefault();
    void RunFilter();
    // A node expanded or collapsed by the user ends the collapse and expand states.
    void ClearExpandStates();
    bool TeardownAllowed(WPARAM how);
    void FreeAllDevices();
    ObjDevice* SelectedDevice() const;
    void TrackSubItemMenu(HTREEITEM item, HMENU popup, POINT pt);
    void OnAccessRefused(ObjDevice* device, int32_t status);
    ObjDevice* PacketDevice(const SnmpPacket* packet);
    // Adds the entries after those waiting; one run at a time keeps the lists in order.
    void AddEntries(CDeviceAddList* entries, bool now);
    void RunPendingAdds();

    char m_dscPattern[MAX_PATH] = "";
    char m_deviceFile[MAX_PATH] = "";
    uint8_t m_rescanRunning = 0;
    HWND m_hwndTray = nullptr;
    HWND m_hwndTree = nullptr;
    HMENU m_contextMenu = nullptr;
    ObjDevice* m_firstDevice = nullptr;
    CIconEdit* m_searchEdit = nullptr;
    CFindBarColours* m_searchBarSubclass = nullptr;
    CTreeSearch* m_treeSearch = nullptr;
    uint8_t m_filterActive = 0;
    uint8_t m_filterHasMatches = 0;
    uint32_t m_filterOptions = 2;  // 1 case sensitive, 2 loose
    bool m_expandingAll = false;   // collapse or expand of all devices running
    HIMAGELIST m_treeImages = nullptr;
    HIMAGELIST m_toolbarImages = nullptr;
    HIMAGELIST m_rebarImages = nullptr;
    std::unique_ptr<CDeviceFile> m_devFile;
    CDeviceAddList m_pendingAdds;
    bool m_adding = false;
};
