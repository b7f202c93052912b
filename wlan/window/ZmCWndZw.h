// Main window of the WLAN edition (window class "ZWWindowClass"): folder tree, the panes of
// access points, clients, rogue detection and controllers with their captions and splitters,
// rebar with tool bar and QuickFinder, status bar, tray icon, settings, the deferred-message
// queue of modal operations, the loading captions and the routing of SNMP answers.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/common/ZmCWindow.h"
#include "util/CIPAddress.h"
#include "util/CMLWriter.h"
#include "util/umapping.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmWLCHost.h"
#include "wlan/window/ZmZwLayout.h"

class CDevCommon;
class CEdittextRDInfo;
class CGroupCommon;
class CHTMLViewRDDetails;
class CIconEdit;
class CListClients;
class CListDevices;
class CListview;
class CListviewAPs;
class CListviewClients;
class CListviewRAPD;
class CListviewRCD;
class CTreeviewGroups;
class CUtilMsgQ;
class CUtilTimer;
class CXMLNode;
class CXMLRdr;
struct CRogueNewMember;
struct ZwDeviceEntry;
struct ZwRogueFile;
class CZmTrayIcon;
struct SnmpPacket;
class CDevNew;
class CDeviceAddEntry;
class CDevZw;
class CGroupZwMember;
struct CRogueNewMember;

// Private messages of the window (ids are per window class).
#define WM_APP_SENTEMAIL (WM_APP + 105)
// Peer controllers reported meanwhile are offered to the user (posted by AddWLC).
#define WM_APP_ADD_PEER_WLC (WM_APP + 120)

// Moves [Options] "AlarmOnRAPD" of the WLAN ini file to "AlarmRAPDEmail" unless that exists.
void MigrateAlarmOptions(const char* iniPath);

// Set when the Windows session ends (WM_QUERYENDSESSION of a WLAN main window).
extern bool g_zwSessionEnding;

// Splitter kinds of a drag.
enum ZwSplitterKind : int {
    ZW_SPLITTER_TREE = 0,
    ZW_SPLITTER_AP = 1,
    ZW_SPLITTER_RD = 5,
    ZW_SPLITTER_WLC = 6,
    ZW_SPLITTER_NET = 7,
    ZW_SPLITTER_WLC_ROW = 8,
    ZW_SPLITTER_WLC_LAST = 9,
};

class CWndZw : public CWndCommon, public CWLCHost {
public:
    // Builds and shows the window; Hwnd() stays null when that failed (the object is
    // then the caller's to delete).
    CWndZw(HINSTANCE instance, const char* exePath, const StartOptions& options);
    ~CWndZw() override;

    // Makes the deferred-message queue: true when it did not exist.
    bool MsgQueueBegin();
    // Posts the queued messages in their order and deletes the queue.
    void MsgQueueEnd();
    CUtilMsgQ* MsgQueue() const { return m_msgQueue; }

    // Fixed folders below the root item.
    void ActivateGroupRAPD();
    void ActivateGroupRCD();
    void ActivateGroupWLC();
    // Removes the top folder named by the string with its branch.
    void RemoveGroupByName(UINT stringId);
    // Alias texts of the fixed folders and their string ids.
    static const CMapping& FolderAliasTable();

    // Loading caption of a controller pane: start (true) or end of one busy reader.
    void SetProgress(UINT command, bool start);
    void OnTimerProgress();
    // Blanks over the last 3 - phase / 3 characters of text; the phase advances (0 to 11).
    void AnimateLoadingText(char* text);
    void SetLoadingCaption(UINT command);

    void WriteSelectionGroupsTree();
    void ReadSelectionGroupsTree();
    void SetStatusBarParts();

    // The modal drag of a splitter (mouse position in client coordinates).
    void TrackSplitter(int kind, POINT pt);
    // Moves the windows around a splitter by distance pixels.
    void MoveSplitter(int kind, int distance);

    CTreeviewGroups* GetTreeview() const { return m_tree; }
    CListDevices* GetAPDevices() const { return m_apDevices; }
    CListDevices* GetWLCDevices() const { return m_wlcDevices; }
    CListviewAPs* GetAPList() const { return m_lvAPs; }
    CListviewClients* GetClientList() const { return m_lvClients; }
    CListviewRAPD* GetRAPDList() const { return m_lvRAPD; }
    CListviewRCD* GetRCDList() const { return m_lvRCD; }
    CListClients* GetClients() const { return m_clients; }
    CZmTrayIcon* GetTrayIcon() const { return m_tray; }
    HMENU GetPopupMenu() const { return m_popupMenu; }
    const ZwPaneSizes& GetPaneSizes() const { return m_sizes; }
    bool IsAPHorizontal() const { return m_apHorizontal != 0; }
    bool IsWLCHorizontal() const { return m_wlcHorizontal != 0; }
    bool IsMarkRows() const { return m_markRows != 0; }
    uint32_t GetFinderOptions() const { return m_finderOptions; }
    // The controller panes are placed (controller support on).
    void SetWLCPanesShown(bool shown);
    CGroupCommon* GetGroupWLC() const { return m_groupWLC; }
    CGroupCommon* GetGroupAllAPs() const { return m_groupAllAPs; }
    CGroupCommon* GetGroupNewAPs() const { return m_groupNewAPs; }
    CGroupCommon* GetGroupOwnAPs() const { return m_groupOwnAPs; }
    CGroupCommon* GetGroupAllClients() const { return m_groupAllClients; }
    CGroupCommon* GetGroupNewClients() const { return m_groupNewClients; }
    CGroupCommon* GetGroupOwnClients() const { return m_groupOwnClients; }
    // The layout input of the current window state.
    ZwLayoutInput LayoutInput() const;

    // State files
    // Timers of the delayed saves, one-shot, armed at the first change.
    enum : UINT {
        TIMER_STORE_DEVICES = 13100,
        TIMER_STORE_WLCS = 13101,
        TIMER_STORE_SCANNED_APS = 13102,
        TIMER_STORE_SEEN_CLIENTS = 13103,
    };
    static constexpr UINT STORE_DELAY_MS = 58000;
    // The delay of the saves scheduled from now on (tests shorten it).
    void SetStoreDelay(UINT milliseconds) { m_storeDelay = milliseconds; }
    // Schedules the file of a timer id above (nothing while its save is pending, nothing in a
    // temporary window).
    void ScheduleStore(UINT timerId);
    // now false schedules, now true writes at once (a pending timer is killed).
    void StoreInfoDevices(bool now);
    void StoreInfoWLCs(bool now);
    void StoreInfoScannedAP(bool now);
    void StoreInfoSeenClients(bool now);
    void StoreInfoOwnBSSID();
    // True when the file gave a root element, whatever its version or content.
    bool RestoreInfoDevicesXML();
    void RestoreInfoDevicesLst();
    void RestoreInfoWLCs();
    void RestoreInfoScannedAP();
    void RestoreInfoSeenClients();
    void RestoreInfoOwnBSSID();
    // An alias path turned into the path of display names.
    std::string SplitTreePath(const char* path) const;
    bool IsSavePending(UINT timerId) const;
    // While the rogue files are read back, changes of their entries schedule nothing.
    bool IsRestoring() const { return m_restoring != 0; }
    bool IsStartupDone() const { return m_startupDone != 0; }
    // The rogue files are still to be read by the restore timer.
    bool IsRestorePending() const { return m_restoreRAPD || m_restoreRCD; }
    // The rogue-detection lists; each null while its detection is off.
    const CRogueSettings& GetRogueSettings() const { return m_rogue; }
    // Reads the rogue-detection files marked at start-up or at a switch-on, once.
    static void gCallbackTimerRestoreRD(HWND window, UINT msg, UINT_PTR id, DWORD time, void* userData);
    // Stored access points that were not brought back (an unknown model that did not answer);
    // "WLANAP.xml" keeps them until such a device is monitored again or their folder is deleted.
    size_t GetKeptDeviceCount() const { return m_keptDevices.size(); }

    // ---- commands, menus, notifications and context menus (ZmCWndZwCmd.cpp, ZmCWndZwNotify.cpp)
    // The properties of the first selected device row of the AP or controller pane; true when
    // the member reports a change.
    bool PropertiesDevice();
    // The selected folder's type; -1 (traced "Missing group!") without one.
    int SelectedGroupType(const char* function) const;
    // Runs for each member of a folder that is about to be deleted what the delete commands run.
    void DeleteGroupMembers(CGroupCommon* group);

protected:
    LRESULT OnMsg_WM_CONTEXTMENU(HWND source, LPARAM position);
    LRESULT OnMsg_WM_INITMENU(HMENU menu);
    // The commands of the table in ZmCWndZwCmd.cpp; unknown ones go to the default processing.
    LRESULT OnCommandTable(WPARAM wParam, LPARAM lParam);

private:
    friend class CZwCommands;
    LRESULT OnTreeNotify(NMHDR* hdr);
    LRESULT OnPaneNotify(NMHDR* hdr, int id);
    // Sub-menu sub of the popup menu at a screen point, as a modal operation.
    void ShowContextMenu(int sub, POINT screen);
    // Alarm boxes open per kind (new AP, changed AP).
    uint8_t m_alarmGate[2] = {1, 1};
    // ---- end of commands

public:
    // ---- panes of the selected folder, cross-marking, rogue details, QuickFinder
    // (ZmCWndZwPanes.cpp, ZmCWndZwFinder.cpp)
    // Folder change of the tree: every pane hidden, the old folder's rows out, the new one's
    // panes and rows in, then 13031 sent, a run posted and the selection stored.
    void ChangeGroup(CGroupCommon* oldGroup, CGroupCommon* newGroup);
    // Shows the folder's panes and fills them (null: the selected folder); the folder, or null.
    CGroupCommon* RefreshGroup(CGroupCommon* group = nullptr);
    // The pane the last marking of the selected folder's kind started from; null for none.
    HWND GetHWndSelectedLV() const;
    // Marking from one pane into the other panes of its folder kind; in filter mode the
    // unmarked rows of those panes are removed.
    void SelectionChangedAPs();
    void SelectionChangedClients();
    void SelectionChangedWLCControllers();
    void SelectionChangedWLCNetworks();
    void SelectionChangedWLCAPs();
    void SelectionChangedWLCClients();
    // Details page of the one selected rogue-AP / rogue-client row, else a blank page.
    void DetailsRAPDLV();
    void DetailsRCDLV();
    // Cue text and left-button icon of the QuickFinder for the folder's kind and scope.
    void ChangeSearchEditControl(CGroupCommon* group);
    // Selection commands of the panes (13032, 13034 to 13036, 13049 to 13052); lParam non-zero
    // applies the QuickFinder text again.
    LRESULT OnPaneSelectionCommand(UINT id, LPARAM lParam);
    // 13031: the marking applied again after rows changed; nothing during a modal operation.
    void ReapplyMarking();
    // 3027, 3028, 3029 and 14140 (runs and the found / text-present queries).
    LRESULT OnQuickFinderCommand(WPARAM wParam, LPARAM lParam);
    // Cleared by a click or a navigation key in a pane before its selection command.
    void ClearFinderTextPresent() { m_finderTextPresent = 0; }
    bool IsFinderTextPresent() const { return m_finderTextPresent != 0; }
    bool IsFinderFound() const { return m_finderFound != 0; }
    CIconEdit* GetFinderEdit() const { return m_finderEdit; }
    CHTMLViewRDDetails* GetDetailsView() const { return m_details; }
    CListview* GetWLCPane(int index) const { return index >= 0 && index < 4 ? m_lvWLC[index] : nullptr; }

private:
    // 13072: mark or filter mode; switching marking on refills the panes.
    void ToggleMarkRows();
    void RunQuickFinder();
    void QuickFinderOptionsMenu(LPARAM lParam);
    void SetFinderCue(UINT stringId);
    // The selection command of a pane; 0 for none.
    UINT PaneCommand(HWND pane) const;
    // The pane's own removal of its unselected rows.
    void RemoveUnselectedRows(CListview* pane);
    // Deselects the pane and selects its rows that hold the QuickFinder text.
    void SelectMatchingRows(CListview* pane);
    // The marking function of a pane; whether it has one.
    bool MarkFromPane(CListview* pane);
    // Marking into the target panes: the row operation for each selected source row.
    void MarkAcross(CListview* source, CListview* const* targets, int count, const std::function<void(LPARAM)>& select);
    void ShowDetails(CListview* pane, bool seenClients);

    CListview* m_sourceAP = nullptr;
    CListview* m_sourceWLC = nullptr;
    CListview* m_sourceRAPD = nullptr;
    CListview* m_sourceRCD = nullptr;
    uint8_t m_finderTextPresent = 0;
    uint8_t m_finderScopeRows = 0;
    uint8_t m_finderFound = 1;
    CWndSubclass* m_finderBar = nullptr;
    // ---- end of panes and QuickFinder

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);

    void CreateRebarBands() override;
    void UpdateToolbar() override;
    void GetWndClass(WNDCLASSEXA* wc) override;
    unsigned GetProductNameId() override;
    unsigned GetMenuId() override;
    bool RestoreSettings(bool restoreMaximized) override;
    void StoreSettings() override;
    void GetDefaultSize(int* width, int* height) override;
    LRESULT OnMsg_WM_CREATE(CREATESTRUCTA* create) override;
    LRESULT OnMsg_WM_CLOSE(WPARAM how) override;

    LRESULT OnMsg_WM_COPYDATA_ZW(HWND sender, const COPYDATASTRUCT* data);
    LRESULT OnMsg_WM_APP_COPYDATA_ASYNCRON(COPYDATASTRUCT* copy);
    LRESULT OnMsg_WM_COMMAND(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_NOTIFY(NMHDR* hdr);
    LRESULT OnMsg_WM_SIZE(WPARAM type, LPARAM size);
    LRESULT OnMsg_WM_SIZING(WPARAM edge, RECT* rc);
    LRESULT OnMsg_WM_ACTIVATE(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_SYSCOMMAND(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_SYSCOLORCHANGE(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_TIMER(WPARAM id, LPARAM lParam);
    LRESULT OnMsg_WM_NCHITTEST(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_LBUTTONDOWN(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_QUERYENDSESSION(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_DESTROY_ZW();
    LRESULT OnMsg_WM_APP_REFRESH_SNMP_PACKET(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_APP_SORTTREEVIEW(LPARAM item);
    LRESULT OnMsg_WM_APP_SENDEMAIL(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_APP_SENTEMAIL();
    LRESULT OnMsg_WM_APP_STARTUP();

private:
    bool CreateToolbar();
    bool CreateQuickFinder();
    bool CreatePanes();
    HWND CreateCaption(int id, UINT stringId);
    HWND CreateSplitter(int id);
    void OnProgressCommand(UINT command, LPARAM start);
    void DeleteDataLists();
    // The window of each child of the layout (null where a pane does not exist).
    HWND ChildWindow(int child) const;
    void ApplyLayout();
    // The splitter kind under a screen point for the selected folder; -1 for none.
    int SplitterAt(POINT screen, int groupType, bool forCursor) const;
    void TakeSizeAfterDrag(int kind);
    // By address in the access-point list, the controller list, then both by host name.
    CDevCommon* PacketDevice(const CIPAddressPort& address);

    CListClients* m_clients = nullptr;
    CListDevices* m_apDevices = nullptr;
    CListDevices* m_wlcDevices = nullptr;

    HWND m_hwndStatus = nullptr;
    HWND m_hwndCaptionBand = nullptr;
    HWND m_hwndTreeCaption = nullptr;
    HWND m_hwndMeasure = nullptr;
    HWND m_hwndAPCaption = nullptr;
    HWND m_hwndClientCaption = nullptr;
    HWND m_hwndSplitTree = nullptr;
    HWND m_hwndSplitAP = nullptr;
    HWND m_hwndRAPDCaption = nullptr;
    HWND m_hwndRCDCaption = nullptr;
    HWND m_hwndSplitRD = nullptr;
    HWND m_hwndWLCCaption[4] = {};
    HWND m_hwndSplitWLC[4] = {};
    HMENU m_popupMenu = nullptr;

    CIconEdit* m_finderEdit = nullptr;
    int32_t m_scopeAP = 4;
    int32_t m_scopeWLC = 4;
    CZmTrayIcon* m_tray = nullptr;

    CTreeviewGroups* m_tree = nullptr;
    CListviewAPs* m_lvAPs = nullptr;
    CListviewClients* m_lvClients = nullptr;
    CListviewRAPD* m_lvRAPD = nullptr;
    CListviewRCD* m_lvRCD = nullptr;
    CEdittextRDInfo* m_info = nullptr;
    CHTMLViewRDDetails* m_details = nullptr;
    CListview* m_lvWLC[4] = {};  // controllers, networks, access points, clients

    CGroupCommon* m_groupWLC = nullptr;
    CGroupCommon* m_groupAllAPs = nullptr;
    CGroupCommon* m_groupNewAPs = nullptr;
    CGroupCommon* m_groupOwnAPs = nullptr;
    CGroupCommon* m_groupAllClients = nullptr;
    CGroupCommon* m_groupNewClients = nullptr;
    CGroupCommon* m_groupOwnClients = nullptr;

    uint8_t m_treeShown = 1;
    uint8_t m_statusShown = 1;
    uint8_t m_rdSplit = 1;
    uint8_t m_wlcPanes = 0;
    uint8_t m_wlcHorizontal = 1;
    uint8_t m_apHorizontal = 0;
    uint8_t m_markRows = 0;
    uint32_t m_finderOptions = 0;
    char m_finderText[1024] = "";
    ZwPaneSizes m_sizes;
    int m_treeWidth = 200;
    char m_stateFiles[5][MAX_PATH] = {};

    CUtilMsgQ* m_msgQueue = nullptr;
    uint8_t m_startupPending = 1;
    uint8_t m_writeTreeSelection = 0;
    int m_loading[4] = {};
    int m_loadingPhase = 9;
    HIMAGELIST m_toolbarImages = nullptr;
    HIMAGELIST m_rebarImages = nullptr;
    HIMAGELIST m_treeImages = nullptr;

    // State files
    bool WriteStateFile(int file);
    // The file's feature is switched on ("WLANAP.xml" always).
    bool IsFileOn(int file) const;
    // The marked rogue-detection files read now (the restore timer's work).
    void RestoreRDFiles();
    // The restore timer started for the marked files once the start-up is done.
    void StartRestoreTimer();
    void KeepDevice(const ZwDeviceEntry& entry, const CXMLKeptElement& element, CGroupCommon* folder);
    // Kept devices follow their folder: renamed or moved, the folder takes them along; deleted,
    // it takes them away. A device monitored again is no longer kept.
    void SettleKeptDevices();
    // Close and session end: every file of what is switched on, at once.
    void StoreStateFilesAtEnd();
    const CXMLNode* StateFileRoot(int file, const CXMLRdr& reader, const char* function, const char* const* versions);
    // known: the folders of one file's paths found so far.
    CGroupCommon* APFolderOfPath(const std::string& path, const char* function,
                                 std::map<std::string, CGroupCommon*>* known);
    // keep: the entry as "WLANAP.xml" holds it, kept when the device cannot be identified now;
    // null for a controller.
    void AddStoredDevice(const ZwDeviceEntry& entry, CGroupCommon* folder, bool controller,
                         const std::function<CXMLKeptElement()>* keep = nullptr);
    template <typename View, typename List, typename Member>
    void RestoreRogueEntries(const ZwRogueFile& kind, List* list,
                             Member* (CWndZw::*add)(const CRogueNewMember*, CGroupCommon*),
                             bool (View::*restore)(const CXMLNode*), bool (List::*append)(View*));
    void KeepRefusedFile(int file);
    CRogueSettings m_rogue = {};
    uint8_t m_savePending[4] = {};
    uint8_t m_keepBeforeWrite[5] = {};  // the file on disk was refused: copied to ".bak" first
    uint8_t m_restoring = 0;
    uint8_t m_startupDone = 0;
    uint8_t m_restoreRAPD = 0;
    uint8_t m_restoreRCD = 0;
    CUtilTimer* m_restoreTimer = nullptr;
    UINT m_storeDelay = STORE_DELAY_MS;
    struct KeptDevice {
        CIPAddressPort address;
        const CGroupCommon* folder;  // compared only: it may be gone
        CXMLKeptElement element;
    };
    std::vector<KeptDevice> m_keptDevices;

    // Devices, controllers and rogue folders
public:
    // An access point (radio 0 to 2, or 3 for all radios of its type) or a member for a further
    // radio of a monitored one; report shows the duplicate message; folder may be null. The
    // last member made, or null.
    CGroupZwMember* DeviceAdd(CDevNew* device, int radio, bool report, CGroupCommon* folder, int regWan);
    // A controller; its member or null (also while controller support is off).
    CGroupWLCMember* DeviceWLCAdd(CDevNew* device, bool report, CGroupCommon* folder, int regWan);
    // Deletes the device with all its members; its queued messages are drained.
    void DeviceDelete(CDevCommon* device);
    void DeviceDeleteMember(CGroupMemberCommon* member);
    // Identifies the device at the address (mode 1 access points, 2 controllers) again, when it
    // is still monitored, and polls all its OIDs.
    void DeviceRescan(const CIPAddressPort& address, int mode);
    // Probes the device again (mode as CDevCommon::Rescan takes it); a device that took a row of
    // another root gets its members' readers made again on the new family's tables, with the
    // rogue-detection settings that family has. The last probe result.
    int DeviceIdentify(CDevCommon* device, int mode);
    // Adds the entries in order: kind 0 as the probe finds them, 1 access points, 2
    // controllers; folderPath names a controller folder or is null.
    void AddDevices(std::vector<CDeviceAddEntry>* entries, bool interactive, bool report, int kind,
                    const char* folderPath);
    void AddWLC(const char* address, const CSNMPUser& access, CDevWLC* reporter) override;
    // The known-device list of the device search: kind 1 the access points, 2 the controllers.
    UTIL_LIST* GetMonitoredDevices(int kind) override;
    // The end of the device search: the picked devices of the family are added.
    void AddFoundDevices(int family, UTIL_LIST* devices) override;
    // The add command: kind 1 an access point, 2 a controller.
    void DeviceAddDialog(int kind);
    // Members of the rogue folders: the entry's path, or "New APs" / "New Clients"; null when
    // there is no folder.
    CGroupRAPDMember* ScannedAPAdd(const CRogueNewMember* entry, CGroupCommon* folder);
    void ScannedAPDelete(CScannedAPView* view);
    // False when the member is in that folder already or is missing.
    bool ScannedAPMove(CScannedAPView* view, CGroupCommon* folder);
    // True when the view's BSSID is an own BSSID.
    bool ScannedAPCheckOwn(const CScannedAPView* view);
    CGroupRCDMember* SeenClientAdd(const CRogueNewMember* entry, CGroupCommon* folder);
    void SeenClientDelete(CSeenClientView* view);
    // Controller support and rogue detection from the ini file.
    void ActivateWLC();
    void ActivateRD();
    void RedrawGroupsTree();

    CListScannedAPs* GetScannedAPs() const { return m_rogue.scannedAPs; }
    CListOwnBSSID* GetOwnBSSIDs() const { return m_rogue.ownBSSIDs; }
    CListSeenClients* GetSeenClients() const { return m_rogue.seenClients; }
    bool IsWLCActive() const { return m_wlcActive != 0; }

protected:
    LRESULT OnMsg_WM_APP_REFRESH_DEVICE(WPARAM wParam, LPARAM lParam);
    LRESULT OnRogueCommand(UINT command, LPARAM lParam);

private:
    bool IsMonitoredMember(const CDevCommon* device, int radio, bool* inFolder) const;
    void ReportDuplicate(const CDevNew* device);
    CGroupCommon* APFolder(CGroupCommon* folder);
    CGroupZwMember* AddAPMembers(CDevZw* device, int radio, CGroupCommon* folder);
    CGroupWLCMember* AddWLCMember(CDevWLC* device, CGroupCommon* folder);
    bool AddEntry(CDeviceAddEntry* entry, bool interactive, bool report, int kind, const char* folderPath,
                  CSNMPUser* remembered, bool* haveRemembered);
    void MoveToFolder(CScannedAPView* view, CGroupCommon* folder, LRESULT* moved);
    void DeleteWLCLists();
    void DeleteRogueLists(bool aps, bool clients);
    // The rogue-AP files (aps) or the rogue-client file written at once.
    void StoreRDNow(bool aps);

    CListWLCNetworks* m_wlcNetworks = nullptr;
    CListWLCBSSIDs* m_wlcBSSIDs = nullptr;
    CListWLCAPs* m_wlcAPs = nullptr;
    CListWLCClients* m_wlcClients = nullptr;
    uint8_t m_wlcActive = 0;
    uint8_t m_rapdActive = 0;
    uint8_t m_rcdActive = 0;
    uint8_t m_addingWLC = 0;

    // A peer controller reported during a packet dispatch: its address and the reporter's.
    struct PeerWLC {
        std::string address;
        CIPAddressPort reporter;
    };
    LRESULT OnMsg_WM_APP_ADD_PEER_WLC();
    // Asks the user, then probes the peer with the reporter's access data and adds it.
    void AddPeerWLC(const PeerWLC& peer);
    std::vector<PeerWLC> m_peerWLCs;
    // Peers the user declined: not offered again while the window lives.
    std::vector<std::string> m_declinedPeers;
};
