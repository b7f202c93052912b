// Members of controller folders: one per monitored controller, owning its readers and showing
// its rows in the controller panes.
#pragma once
#include <windows.h>

#include "util/CMLWriter.h"
#include "wlan/model/ZmCData.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCListviewWLC.h"
#include "wlan/model/ZmCOwnBSSID.h"
#include "wlan/model/ZmCRogueReaders.h"
#include "wlan/model/ZmCWLC.h"

class CGroupWLCMember : public CGroupMemberDevice, public CGroupMemberCommon {
public:
    // Starts the controller's readers in their order, then applies the rogue-detection
    // settings (may be null). Any list view or list may be null.
    CGroupWLCMember(HWND owner, CDevWLC* device, CListviewWLCControllers* controllerView,
                    CListviewWLCNetworks* networkView, CListviewWLCAPs* apView, CListviewWLCClients* clientView,
                    CListWLCNetworks* networks, CListWLCBSSIDs* bssids, CListWLCAPs* aps, CListWLCClients* clients,
                    const CRogueSettings* settings = nullptr);
    // Takes the row out and the member's records out of the window-wide lists, then deletes
    // the readers.
    ~CGroupWLCMember() override;

    // The device; null (traced) when it is not a controller.
    CDevWLC* GetCDevWLC() const;
    void DeselectAll() override;
    // Shows the row when needed (the list sorted) and selects it.
    void SelectItemLV() override;
    void BecomeVisible(bool last) override;
    // Shows every network, access point and client that holds a record of the member.
    void BecomeVisibleData();
    void BecomeInvisible() override;
    // Scanned-AP reader and own-BSSID list follow the settings; false without settings, or for
    // a scanned-AP list without own-BSSID list.
    bool ActivateRD(const CRogueSettings* settings) override;
    // Asks for the device's access data in the properties sheet (controller mode); on OK the
    // device takes the new port and access data. Always false.
    bool EditProperties();
    // One "WLC" element of the controller state file.
    bool WriteSettingsXML(CXMLWriter* writer) override;
    // The controllers list deleted the row: the member counts as hidden.
    void ForgetRow();
    // The readers in their order of making, on the tables of the device's current family, then
    // the rogue-detection settings (may be null); a row of the member in the controllers list
    // shows the new summary.
    void StartReaders(const CRogueSettings* settings);
    // Takes the member's records out of the window-wide lists and deletes the readers; the
    // member and its row stay.
    void StopReaders();

    // A controller selected: its networks, access points and clients are shown and selected.
    void SearchNetworksSelectLV();
    void SearchAPsSelectLV();
    void SearchClientsSelectLV();

    bool IsFamily73() const { return m_family73 != 0; }
    CDevWLCView* GetSummary() const { return m_summary; }
    CWLCNetworkCreator* GetNetworkReader() const { return m_networkReader; }
    CWLCBSSIDCreator* GetBSSIDReader() const { return m_bssidReader; }
    CWLCAPCreator* GetAPReader(uint8_t status) const;
    CWLCClientCreator* GetClientReader() const { return m_clientReader; }
    CWLCTunnelCreator* GetTunnelReader() const { return m_tunnelReader; }
    COwnBSSIDCreator* GetOwnBSSIDReader() const { return m_ownBSSID; }
    CScannedAPsCreator* GetScannedAPReader() const { return m_rogue.GetScannedAPs(); }
    CSeenClientsCreator* GetSeenClientReader() const { return m_rogue.GetSeenClients(); }

private:
    // Inserts the row once and sorts the list; whether the member has a controllers list.
    bool ShowRow();
    uint8_t m_family73;
    CDevWLCView* m_summary = nullptr;
    CWLCNetworkCreator* m_networkReader = nullptr;
    CWLCBSSIDCreator* m_bssidReader = nullptr;
    CWLCAPCreator* m_newAPs = nullptr;
    CWLCAPCreator* m_missingAPs = nullptr;
    CWLCAPCreator* m_activeAPs = nullptr;
    CWLCClientCreator* m_clientReader = nullptr;
    CWLCTunnelCreator* m_tunnelReader = nullptr;
    CRogueReaders m_rogue;
    COwnBSSIDCreator* m_ownBSSID = nullptr;
    CSNMPv3USMStats* m_stats = nullptr;
    CListviewWLCControllers* m_controllerView;
    CListviewWLCNetworks* m_networkView;
    CListviewWLCAPs* m_apView;
    CListviewWLCClients* m_clientView;
    CListWLCNetworks* m_networks;
    CListWLCBSSIDs* m_bssids;
    CListWLCAPs* m_aps;
    CListWLCClients* m_clients;
};
