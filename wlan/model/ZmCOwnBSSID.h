// Own BSSIDs: the reader of a device's table of its own networks, the network names per
// interface, and the window-wide list of BSSIDs that rogue detection must not report.
#pragma once
#include <windows.h>

#include <cstdint>

#include "util/CListCommon.h"
#include "util/CMLWriter.h"
#include "wlan/model/ZmCData.h"

class CDevCommon;
class CGroupMemberCommon;
class CListOwnBSSID;

// Slots of an own-network row.
enum : uint32_t { OWNBSSID_IFNAME = 0, OWNBSSID_BSSID = 1, OWNBSSID_SSID = 2, OWNBSSID_COUNT = 3 };
// Sent to the main window for each BSSID learned (lParam the BSSID text during the call).
constexpr UINT IDM_WLAN_OWN_BSSID = 13042;

class CNetworkEntry {
public:
    virtual ~CNetworkEntry();
    void Set(const char* ssid, const char* bssid);
    char* ssid = nullptr;
    char* bssid = nullptr;
};

// The own networks of a device: 2 interfaces x 16 networks.
class CListNetworks {
public:
    enum { INTERFACES = 2, NETWORKS = 16 };
    // Enters the row's SSID and BSSID under the interface and network its name gives
    // ("WLAN-n" or "WLAN-n-m"); other names are left out, out-of-range ones traced.
    void SetNetwork(const CTableRow* row);
    // The SSID, or null when never set or out of range (traced).
    const char* GetNetworkName(int32_t interfaceIndex, int32_t network) const;

private:
    CNetworkEntry m_entries[INTERFACES][NETWORKS];
};

// One own BSSID with the values of its latest row.
class COwnBSSIDData {
public:
    explicit COwnBSSIDData(const char* key);
    virtual ~COwnBSSIDData();
    COwnBSSIDData(const COwnBSSIDData&) = delete;
    COwnBSSIDData& operator=(const COwnBSSIDData&) = delete;
    // Copies the row's values; a row of another BSSID changes nothing (traced).
    void Update(const VarValue* values);
    const char* GetKey() const { return m_key; }
    const VarValue& GetValue(uint32_t slot) const { return m_values[slot]; }

private:
    char* m_key;
    VarValue m_values[OWNBSSID_COUNT];
};

// The window-wide list, in the order the BSSIDs were learned.
class CListOwnBSSID : public CListCommon {
public:
    explicit CListOwnBSSID(HWND mainWindow);
    // The record of the row's BSSID, made (and announced to the main window) when new; null
    // for a row without BSSID.
    COwnBSSIDData* SetBSSIDData(const VarValue* values);
    // Null for a null or empty key.
    COwnBSSIDData* Find(const char* bssid) const;
    void StoreInfoOwnBSSID(CXMLWriter* writer) const;
    void RestoreInfoOwnBSSID(const CXMLNode* element);

private:
    HWND m_window;
};

// The reader of the own-network table of an access point or a controller.
class COwnBSSIDCreator : public CInterfaceData, public CData {
public:
    // An access point's table.
    COwnBSSIDCreator(HWND owner, CGroupMemberCommon* member, CDevCommon* device, CListOwnBSSID* list);
    // A controller's table of its family (newFamily: 73, else 59).
    COwnBSSIDCreator(HWND owner, CGroupMemberCommon* member, CDevCommon* device, bool newFamily, CListOwnBSSID* list);

    // The list to feed (null: none); the previous one, or the new one when there was none.
    CListOwnBSSID* SetListOwnBSSID(CListOwnBSSID* list);
    const char* GetNetworkName(int32_t interfaceIndex, int32_t network) const;
    const CListNetworks& GetNetworks() const { return m_networks; }

    int Update(const char* oid, const char* requested, const VarValue& value) override;
    // At the end of a walk: every row into the network table and, with a list, the list.
    void UpdateFinished() override;

private:
    CWalkRule m_walk;
    CListOwnBSSID* m_list;
    CListNetworks m_networks;
    CGroupMemberCommon* m_member;
};
