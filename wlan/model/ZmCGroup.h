// Folders of the WLAN tree with their members, and the folder tree itself: paths, creation by
// path, ordering, drag and drop, label editing, deletion and the walks that store the folders.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstdint>

#include "app/zm/ZmCWndControls.h"
#include "util/CListCommon.h"
#include "util/CMLWriter.h"
#include "util/VarValue.h"
#include "util/WndControls.h"

class CDevCommon;
class CGroupCommon;
class CListAssociatedClients;
class CListOwnBSSID;
class CListScannedAPs;
class CListSeenClients;
class CGroupRAPDMember;
class CGroupRCDMember;
class CListviewRAPD;
class CListviewRCD;
class CScannedAPView;
class CSeenClientView;
class CDevWLC;
class CGroupWLCMember;
class CListWLCAPs;
class CListWLCBSSIDs;
class CListWLCClients;
class CListWLCNetworks;
class CListviewWLCAPs;
class CListviewWLCClients;
class CListviewWLCControllers;
class CListviewWLCNetworks;

// The rogue-detection lists of the main window handed to folders and members; each null while
// its detection is off.
struct CRogueSettings {
    CListScannedAPs* scannedAPs;
    CListOwnBSSID* ownBSSIDs;
    CListSeenClients* seenClients;
    CListAssociatedClients* associatedClients;
};

// Folder types of the WLAN tree.
enum : int32_t {
    GROUP_AP = 0,
    GROUP_RAPD_INFO = 1,
    GROUP_RAPD = 2,
    GROUP_RAPD_ALL = 3,
    GROUP_RCD_INFO = 4,
    GROUP_RCD = 5,
    GROUP_RCD_ALL = 6,
    GROUP_WLC = 7,
};
// The classification of folders outside rogue detection.
constexpr int32_t GROUP_CLASS_NONE = 3;
// Images of folder items.
constexpr int GROUP_IMAGE = 6;
constexpr int GROUP_IMAGE_SELECTED = 7;

// The interface of a folder member.
class CGroupMember {
public:
    virtual ~CGroupMember() {}
    virtual HWND GetOwnerWindow() const = 0;
    virtual const char* GetName() const = 0;
    virtual void SetName(const char* name) = 0;
    virtual VarValue* GetValue(int id, int index, int subIndex) = 0;
    virtual void DeselectAll() = 0;
    virtual void SelectItemLV() = 0;
    virtual void BecomeVisible(bool last) = 0;
    virtual void BecomeInvisible() = 0;
    virtual bool IsShown() const = 0;
};

// What every member holds: its window, name, folder and whether its row is shown.
class CGroupMemberCommon : public CGroupMember {
public:
    CGroupMemberCommon(HWND owner, const char* name);
    ~CGroupMemberCommon() override;
    CGroupMemberCommon(const CGroupMemberCommon&) = delete;
    CGroupMemberCommon& operator=(const CGroupMemberCommon&) = delete;

    HWND GetOwnerWindow() const override { return m_owner; }
    const char* GetName() const override { return m_name; }
    void SetName(const char* name) override;
    // A heap value the caller frees; the base has none (traced).
    VarValue* GetValue(int id, int index, int subIndex) override;
    bool IsShown() const override { return m_shown != 0; }
    virtual bool ActivateRD(const CRogueSettings* settings) { return true; }
    // Writes the member as an element of the device state file; the base writes nothing.
    virtual bool StoreInfoDevice(CXMLWriter* writer, const char* path) { return true; }
    // Writes the member as an element of the controller state file; the base writes nothing.
    virtual bool WriteSettingsXML(CXMLWriter* writer) { return true; }

    // The classification of the member's folder; GROUP_CLASS_NONE (traced) without one.
    int32_t GetGroupClassification() const;
    CGroupCommon* GetGroup() const { return m_group; }
    void SetGroup(CGroupCommon* group) { m_group = group; }
    // True while the member's folder shows its rows (cross-selection marks only such members).
    bool InShownFolder() const;

    static void gCbDeleteGroupMember(void* member);

protected:
    void SetShown(bool shown) { m_shown = shown ? 1 : 0; }

private:
    HWND m_owner;
    char* m_name;
    CGroupCommon* m_group = nullptr;
    uint8_t m_shown = 0;
};

// Second base of the members that stand for a monitored device.
class CGroupMemberDevice {
public:
    explicit CGroupMemberDevice(CDevCommon* device) : m_device(device) {}
    virtual ~CGroupMemberDevice() {}
    CDevCommon* GetDevice() const { return m_device; }
    // 0 when the member stands for the device given as key.
    static int gCbCompareGroupMember(const void* member, const void* device, uint32_t mode);

private:
    CDevCommon* m_device;
};

// The members of a folder; it deletes them.
class CListGroupMember : public CListCommon {
public:
    CListGroupMember();
    // Appends a member made by the caller; false (the member deleted) when that fails.
    bool AddMember(CGroupMemberCommon* member);
    // Takes the member out without deleting it.
    bool Detach(CGroupMemberCommon* member);
    // Takes the member out and deletes it.
    bool Delete(CGroupMemberCommon* member);
    CGroupMemberCommon* FindByDevice(const CDevCommon* device) const;
    // A new member of a scanned AP or seen client, appended; null when that failed.
    CGroupRAPDMember* AddGroupMemberRAPD(HWND owner, CScannedAPView* view, CListviewRAPD* listView);
    CGroupRCDMember* AddGroupMemberRCD(HWND owner, CSeenClientView* view, CListviewRCD* listView);
    void BecomeVisible();
    void BecomeInvisible();
    bool StoreInfoDevices(CXMLWriter* writer, const char* path);
    bool StoreInfoWLCs(CXMLWriter* writer);
    // Makes and appends a controller member; null when that failed.
    CGroupWLCMember* AddGroupMemberWLC(HWND owner, CDevWLC* device, CListviewWLCControllers* controllerView,
                                       CListviewWLCNetworks* networkView, CListviewWLCAPs* apView,
                                       CListviewWLCClients* clientView, CListWLCNetworks* networks,
                                       CListWLCBSSIDs* bssids, CListWLCAPs* aps, CListWLCClients* clients,
                                       const CRogueSettings* settings);
};

// A folder of the tree.
class CGroupCommon {
public:
    CGroupCommon(int32_t type, int32_t classification, bool system);
    virtual ~CGroupCommon();
    CGroupCommon(const CGroupCommon&) = delete;
    CGroupCommon& operator=(const CGroupCommon&) = delete;

    virtual CGroupMemberCommon* FindMember(const CDevCommon* device) const;
    virtual bool StoreInfoDevices(CXMLWriter* writer, const char* path, bool hasSubFolders);
    // The members' elements of the controller state file.
    virtual bool StoreInfoWLCs(CXMLWriter* writer);
    virtual bool StoreInfoScannedAPs(CXMLWriter* writer) { return true; }
    virtual bool StoreInfoSeenClients(CXMLWriter* writer) { return true; }
    // Hands the settings to the members in order up to the first refusal; the last answer,
    // or flag without members.
    virtual bool ActivateRD(const CRogueSettings* settings, bool flag);
    // The members' rows come into the panes (the folder counts as shown) or go.
    virtual void BecomeVisible(bool sort);
    virtual void BecomeInvisible();
    bool IsVisible() const { return m_visible; }

    // Appends a member made by the caller; null when that failed (the member is deleted).
    CGroupMemberCommon* AddGroupMember(CGroupMemberCommon* member);
    // A new member of a scanned AP or seen client in this folder; null when that failed.
    CGroupRAPDMember* AddGroupMemberRAPD(HWND owner, CScannedAPView* view, CListviewRAPD* listView);
    CGroupRCDMember* AddGroupMemberRCD(HWND owner, CSeenClientView* view, CListviewRCD* listView);
    // A controller member in the folder (the member count of its item refreshed); null when
    // that failed.
    CGroupWLCMember* AddGroupMemberWLC(HWND owner, CDevWLC* device, CListviewWLCControllers* controllerView,
                                       CListviewWLCNetworks* networkView, CListviewWLCAPs* apView,
                                       CListviewWLCClients* clientView, CListWLCNetworks* networks,
                                       CListWLCBSSIDs* bssids, CListWLCAPs* aps, CListWLCClients* clients,
                                       const CRogueSettings* settings);
    void InsertGroupMember(CGroupMemberCommon* member);
    // False when the member is not one of the folder's.
    bool DetachGroupMember(CGroupMemberCommon* member);
    void DeleteGroupMember(CGroupMemberCommon* member);
    // The item shows count members (-1: the current count).
    void SetCTreeviewItemNumberOfMembers(int count = -1);
    void SetCTreeviewItemAlias(const char* alias);

    int32_t GetType() const { return m_type; }
    int32_t GetClassification() const { return m_classification; }
    void SetClassification(int32_t classification) { m_classification = classification; }
    bool IsSystem() const { return m_system != 0; }
    CTreeviewItem* GetTreeItem() const { return m_item; }
    void SetTreeItem(CTreeviewItem* item) { m_item = item; }
    CListGroupMember* GetMembers() const { return m_members; }

private:
    CListGroupMember* m_members;
    int32_t m_type;
    int32_t m_classification;
    uint8_t m_system;
    CTreeviewItem* m_item = nullptr;
    bool m_visible = false;
};

class CGroupZw : public CGroupCommon {
public:
    explicit CGroupZw(int32_t classification = GROUP_CLASS_NONE, bool system = false)
        : CGroupCommon(GROUP_AP, classification, system) {}
};
class CGroupRAPD : public CGroupCommon {
public:
    CGroupRAPD(int32_t classification, bool system) : CGroupCommon(GROUP_RAPD, classification, system) {}
    // One "ScannedAP" element per member.
    bool StoreInfoScannedAPs(CXMLWriter* writer) override;
};
class CGroupRCD : public CGroupCommon {
public:
    CGroupRCD(int32_t classification, bool system) : CGroupCommon(GROUP_RCD, classification, system) {}
    // One "SeenClient" element per member.
    bool StoreInfoSeenClients(CXMLWriter* writer) override;
};
class CGroupWLC : public CGroupCommon {
public:
    explicit CGroupWLC(int32_t classification = GROUP_CLASS_NONE, bool system = false)
        : CGroupCommon(GROUP_WLC, classification, system) {}
};

class CEdittextRDInfo;

// The info text of a detection root: an RTF resource shown in the info control.
class CRDInfo {
public:
    CRDInfo(UINT resourceId, void* context) : m_resourceId(resourceId), m_context(context) {}
    virtual ~CRDInfo() {}
    // Streams the text into the control unless it is shown there already.
    virtual void Show(CEdittextRDInfo* control);
    virtual void Detach() { m_control = nullptr; }
    UINT GetResourceId() const { return m_resourceId; }

private:
    UINT m_resourceId;
    void* m_context;
    CEdittextRDInfo* m_control = nullptr;
};

// The rich-edit control of the info pane.
class CEdittextRDInfo : public CEdittext {
public:
    CEdittextRDInfo(HWND parent, HINSTANCE instance, int id) : CEdittext(parent, instance, id) {}
    // Streams the info's RTF resource (user-interface language) into the control; false
    // (traced) without info or resource.
    bool InfoInsert(const CRDInfo* info);
};

// The roots of rogue-AP (type 1) and rogue-client detection (type 4).
class CGroupRDInfo : public CGroupCommon {
public:
    CGroupRDInfo(int32_t type, int32_t classification, CEdittextRDInfo* control, CRDInfo* info)
        : CGroupCommon(type, classification, true), m_control(control), m_info(info) {}
    ~CGroupRDInfo() override;
    void BecomeVisible(bool sort) override;
    void BecomeInvisible() override;

private:
    CEdittextRDInfo* m_control;  // not owned
    CRDInfo* m_info;             // owned
};

// The "All APs" and "All Clients" folders: the window-wide lists come with rogue detection.
// Selected, they show the whole list (CListviewRAPD / CListScannedAPs, CListviewRCD /
// CListSeenClients) in the list view.
class CGroupRAPDCollector : public CGroupCommon {
public:
    explicit CGroupRAPDCollector(int32_t classification) : CGroupCommon(GROUP_RAPD_ALL, classification, true) {}
    // The list no longer counts into this folder.
    ~CGroupRAPDCollector() override;
    void BecomeVisible(bool sort) override;
    void BecomeInvisible() override;
    void* listView = nullptr;
    void* scannedAPs = nullptr;
};
class CGroupRCDCollector : public CGroupCommon {
public:
    explicit CGroupRCDCollector(int32_t classification) : CGroupCommon(GROUP_RCD_ALL, classification, true) {}
    ~CGroupRCDCollector() override;
    void BecomeVisible(bool sort) override;
    void BecomeInvisible() override;
    void* listView = nullptr;
    void* seenClients = nullptr;
};

// The HTML details pane of the rogue-detection lists.
class CHTMLViewRDDetails : public CHTMLView {
public:
    CHTMLViewRDDetails(HWND parent, HINSTANCE instance, int id) : CHTMLView(parent, instance, id) {}
};

// The folder tree of the WLAN main window. Every item's object is its folder.
class CTreeviewGroups : public CZmTreeview {
public:
    CTreeviewGroups(HWND parent, HINSTANCE instance, int id);

    HTREEITEM InsertGroupRoot(CGroupCommon* group);
    // Sorted below parent (an empty name: "New Group").
    HTREEITEM InsertGroup(CGroupCommon* group, const char* name, HTREEITEM parent, HTREEITEM after);
    // As last child, so that fixed folders keep their order.
    HTREEITEM AppendGroup(CGroupCommon* group, const char* name, HTREEITEM parent);
    bool BindGroup(CGroupCommon* group, HTREEITEM item);
    // The folder at the path, made (with the items missing) when needed; null for a folder of
    // another type or a type that is not made by path.
    CGroupCommon* GetCreateGroup(const char* path, int32_t type);
    // Item 0: the selected one.
    CGroupCommon* GetGroup(HTREEITEM item) const;
    CGroupCommon* GetRootGroup() const;
    // Paths to free with free(); null when there is none.
    char* GetPath(const CDevCommon* device) const;
    char* GetPath(const CGroupCommon* group) const;
    // The item at a path of names or aliases ("\" or "/" between them); null when missing.
    HTREEITEM FindGroupItem(const char* path) const;
    HTREEITEM FindGroupTreeItem(const CGroupCommon* group) const;
    CGroupMemberCommon* FindGroupMember(const CDevCommon* device) const;
    void DeleteGroupMember(const CDevCommon* device);
    void DeleteItemPath(const char* path);
    // Asks, then deletes the drop-highlighted or selected folder unless it is a system folder.
    void DeleteGroup();
    void RenameItem(HTREEITEM item);
    LRESULT BeginLabelEdit(const NMTVDISPINFOA* info);
    LRESULT EndLabelEdit(const NMTVDISPINFOA* info);
    bool IsGroupSystem(HTREEITEM item) const;
    bool IsDropTargetValid(HTREEITEM source, HTREEITEM target, bool fullCheck) override;
    void MoveBranch(HTREEITEM source, HTREEITEM target) override;
    bool DragNDrop(HTREEITEM item, int x, int y) { return CTreeview::DragNDrop(item, x, y); }
    bool StoreInfoDevices(CXMLWriter* writer);
    bool StoreInfoWLCs(CXMLWriter* writer);
    bool StoreInfoScannedAPs(CXMLWriter* writer);
    bool StoreInfoSeenClients(CXMLWriter* writer);
    void ActivateRD(const CRogueSettings* settings);

    static int CALLBACK gCbCompareItems(const CTreeviewItem* a, const CTreeviewItem* b, LPARAM sortParam);
    // The label edit's filter of the characters a folder name must not hold.
    static LRESULT CALLBACK gEditProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR data);

private:
    HTREEITEM MoveItem(HTREEITEM source, HTREEITEM target, int32_t classification);
    bool StoreGroups(CXMLWriter* writer, int32_t type);
};
