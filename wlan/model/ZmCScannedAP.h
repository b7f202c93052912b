// Rogue-AP detection: the reader of the foreign access points a device's radios scan, one view
// per scanned BSSID with a record per scanner, the window-wide list with its alarms, the removal
// of old entries and the stored form of a view.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "util/CMLWriter.h"
#include "util/umapping.h"
#include "wlan/model/ZmCData.h"
#include "wlan/model/ZmCRogueCommon.h"

class CDevCommon;
class CGroupMemberCommon;
class CGroupRAPDMember;
class CListviewRAPD;

// Slots of a scan row (a controller's row has 13).
enum : uint32_t {
    SCAN_BSSID = 0,
    SCAN_INTERFACE = 1,
    SCAN_SSID = 2,
    SCAN_ENCRYPTION = 3,
    SCAN_BAND = 4,
    SCAN_CHANNEL = 5,
    SCAN_MODE108 = 6,
    SCAN_SIGNAL = 7,
    SCAN_NOISE = 8,
    SCAN_IDENT = 9,
    SCAN_AGE = 10,
    SCAN_VALUES = 11,
    SCAN_WLC_UNUSED = 11,
    SCAN_WLC_ADDRESS = 12,
    SCAN_WLC_VALUES = 13,
};

// Texts of the encryption and the 108 Mbps mode (the band's is g_mapBand).
extern const CMapping g_mapEncryption;
extern const CMapping g_mapMode108;
// The map's text of a typed value (xWlanMapText); empty when it has none.
std::string xWlanMapString(const CMapping& map, const VarValue& value);
// The value text of a slot.
std::string xWlanValueString(const VarValue& value);

class CScannedAPDataRecognition : public CRogueRecognition {
public:
    using CRogueRecognition::CRogueRecognition;
    CScannedAPDataRecognition(const CRogueRecognition& identity) : CRogueRecognition(identity) {}
};

class CScannedAPData : public CRogueData<CScannedAPDataRecognition, SCAN_VALUES, 1> {
public:
    explicit CScannedAPData(const CRogueRecognition& identity) : CRogueData(identity) {}
    virtual ~CScannedAPData() {}
    // One "AP" element.
    void StoreInfoAP(CXMLWriter* writer) const;
};

class CListScannedAPData : public CRogueDataList<CScannedAPData> {};

struct CScannedAPTraits {
    typedef CScannedAPData Data;
    typedef CListScannedAPData DataList;
    typedef CGroupRAPDMember Member;
    typedef CListviewRAPD ListView;
    enum : uint32_t {
        VALUES = SCAN_VALUES,
        KEY_SLOT = SCAN_BSSID,
        INTERFACE_SLOT = SCAN_INTERFACE,
        AGE_SLOT = SCAN_AGE,
        WLC_VALUES = SCAN_WLC_VALUES,
        WLC_ADDRESS_SLOT = SCAN_WLC_ADDRESS,
        NEW_COMMAND = IDM_WLAN_RAPD_NEW,
    };
    static const CRogueListTexts& Texts();
};

class CScannedAPView : public CRogueView<CScannedAPTraits> {
public:
    explicit CScannedAPView(const char* key);
    ~CScannedAPView() override;

    // Sets "changed" when encryption, network name, band or mode differ between the previous
    // and the current values (pairs with a void value skipped).
    void CheckSecurityChange();
    void StoreInfoScannedAP(CXMLWriter* writer) const;
    // True when every "AP" child could be merged.
    bool RestoreInfoScannedAP(const CXMLNode* element);
    // The details page of the view.
    void WriteDetailsHTML(CMLWriter* writer, HINSTANCE module) const;

    const VarValue& GetPrevious(uint32_t slot) const { return m_previous[slot < SCAN_VALUES ? slot : 0]; }
    bool HasPrevious() const;
    bool IsNew() const { return m_new; }
    void SetNew(bool on) { m_new = on; }
    bool IsChanged() const { return m_changed; }
    void SetChanged(bool on) { m_changed = on; }
    const char* GetLastScanner() const { return m_lastScanner ? m_lastScanner : ""; }
    uint32_t GetLastInterface() const { return m_lastInterface; }

protected:
    void TakeNewest(const CRogueRecognition& identity, const VarValue* values) override;

private:
    VarValue m_previous[SCAN_VALUES];
    char* m_lastScanner = nullptr;
    uint32_t m_lastInterface = 0;
    bool m_new = false;
    bool m_changed = false;
};

// The window-wide list of scanned APs.
class CListScannedAPs : public CRogueViewList<CScannedAPView> {
public:
    // module: where the alarm texts come from (null: the program). Starts the removal timer.
    CListScannedAPs(HWND mainWindow, HINSTANCE module);

    // The view the row went into; null when the row was ignored or no view could be made.
    CScannedAPView* SetScannedAPData(CGroupMemberCommon* scanner, const CTableRow* row);
    // The new-AP alarm; true when the list's "new" flag was set.
    bool CheckForScannedAPNew();
    // The changed-parameter alarm.
    bool CheckForScannedAPInsecure();
    void InitRemoveOldScannedAPs();
    static void CALLBACK gCallbackTimerRemoveOldScannedAPs(HWND window, UINT msg, UINT_PTR id, DWORD time);
    // True when at least one view was removed.
    bool RemoveOldScannedAPs();
    void SetCTreeviewItemNumberOfMembers();
    bool AddScannedAPView(CScannedAPView* view);
    bool RemoveScannedAPView(CScannedAPView* view);
    CScannedAPView* FindView(const char* key) const { return Find(key); }
    // The "All APs" folder: the list binds to the list view and shows every view.
    void BecomeVisible(CListviewRAPD* listView);
    void BecomeInvisible();

    bool IsNewFlag() const { return m_new; }
    bool IsChangedFlag() const { return m_changed; }

protected:
    // Asks for the own-BSSID check of an encrypted one; sets the "new" flags.
    void OnNewView(CScannedAPView* view, const VarValue* values) override;
    // A changed view goes back to "New APs".
    void OnMerged(CScannedAPView* view) override;

private:
    std::string Body(bool changed, const CScannedAPView& view) const;
    bool Alarm(bool changed);

    bool m_new = false;
    bool m_changed = false;
};

// The reader of a device's scanned-AP table.
class CScannedAPsCreator : public CInterfaceData, public CData {
public:
    // An access point's table (11 columns).
    CScannedAPsCreator(HWND owner, CGroupMemberCommon* scanner, CDevCommon* device, CListScannedAPs* list);
    // A controller's table (13 columns) of its family (newFamily: 73, else 59).
    CScannedAPsCreator(HWND owner, CGroupMemberCommon* scanner, CDevCommon* device, CListScannedAPs* list,
                       bool newFamily);

    int Update(const char* oid, const char* requested, const VarValue& value) override;
    // At the end of a table: every row into the list, the shown rows refreshed, then the alarms.
    void UpdateFinished() override;

    CListScannedAPs* GetList() const { return m_list; }
    CGroupMemberCommon* GetScanner() const { return m_scanner; }

private:
    CWalkRule m_walk;
    CListScannedAPs* m_list;
    CGroupMemberCommon* m_scanner;
};
