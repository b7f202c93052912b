// Members of access-point folders: one per WLAN interface of a monitored access point, owning
// the readers of that interface and its row in the access-point list.
#pragma once
#include <windows.h>

#include "wlan/model/ZmCClientZw.h"
#include "wlan/model/ZmCDevZw.h"
#include "wlan/model/ZmCListviewClients.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCOwnBSSID.h"
#include "wlan/model/ZmCRogueReaders.h"
#include "wlan/model/ZmCScannedAP.h"
#include "wlan/model/ZmCSeenClient.h"

// Value ids of CGroupZwMember::GetValue.
enum : int { ZWVAL_NETWORK_NAME = 0 };

class CGroupZwMember : public CGroupMemberDevice, public CGroupMemberCommon {
public:
    // Starts the interface's readers, then applies the rogue-detection settings (may be null).
    // The client view and list may be null (no clients kept).
    CGroupZwMember(HWND owner, CDevZw* device, CListviewAPs* apList, CListviewClients* clientView,
                   CListClients* clients, uint32_t interfaceNumber, const CRogueSettings* settings = nullptr);
    // Takes the row out, then deletes the readers; the station reader takes the member's records
    // out of the client list.
    ~CGroupZwMember() override;

    // The device; null (traced) when it is not an access point.
    CDevZw* GetCDevZw() const;
    void DeselectAll() override;
    // Shows the row when needed and selects it.
    void SelectItemLV() override;
    void BecomeVisible(bool last) override;
    void BecomeInvisible() override;
    // Shows and selects the clients associated with this interface.
    void SelectItemLVClients();
    // Value id 0: the network name the own-BSSID reader knows for (interface, network), as a
    // heap value the caller deletes; void (traced) for another id or without reader.
    VarValue* GetValue(int id, int interfaceIndex, int network) override;
    // Creates or deletes the scanned-AP and seen-client readers and hands the own-BSSID list to
    // the own-BSSID reader or takes it away; false without settings, or for a scanned-AP list
    // without own-BSSID list.
    bool ActivateRD(const CRogueSettings* settings) override;
    // Asks for the device's access data in the properties sheet; on OK the device (and so every
    // member of it) takes the new port and access data. The caller registers the OIDs again.
    // Always false.
    bool EditProperties();
    // One "Device" element of the device state file.
    bool StoreInfoDevice(CXMLWriter* writer, const char* path) override;
    // The readers in their order of making, on the tables of the device's current family, then
    // the rogue-detection settings (may be null); a row of the member in the access-point list
    // shows the new interface reader.
    void StartReaders(const CRogueSettings* settings);
    // Deletes the readers (their OIDs leave the device, the station reader takes the member's
    // clients out of the client list); the member and its row stay.
    void StopReaders();

    CDevZwView* GetInterfaceReader() const { return m_view; }
    COwnBSSIDCreator* GetOwnBSSIDReader() const { return m_ownBSSID; }
    CClientCreator* GetStationReader() const { return m_stations; }
    CScannedAPsCreator* GetScannedAPReader() const { return m_rogue.GetScannedAPs(); }
    CSeenClientsCreator* GetSeenClientReader() const { return m_rogue.GetSeenClients(); }
    CListviewAPs* GetAPListView() const { return m_apList; }
    uint32_t GetInterfaceNumber() const { return m_interface; }

private:
    // Inserts the row once and sorts the list; whether the member has one.
    bool ShowRow(bool sort);

    CDevZwView* m_view;
    CClientCreator* m_stations;
    CRogueReaders m_rogue;
    COwnBSSIDCreator* m_ownBSSID;
    CSNMPv3USMStats* m_stats;
    CListviewAPs* m_apList;
    CListviewClients* m_clientView;
    CListClients* m_clients;
    uint32_t m_interface;
};
