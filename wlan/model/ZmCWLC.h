// WLAN controllers: the device, its table family, the summary reader and the table readers of
// networks, BSSIDs and the new, missing and active access points.
#pragma once
#include <windows.h>

#include <cstdint>

#include "wlan/model/ZmCData.h"
#include "wlan/model/ZmCDevice.h"
#include "wlan/model/ZmCWLCLists.h"

class CGroupMemberCommon;
class CGroupWLCMember;
class CListviewWLCControllers;

// Busy state of a controller's network and access-point readers (lParam 1 or 0).
constexpr UINT IDM_WLC_BUSY_NETWORKS = 13112;
constexpr UINT IDM_WLC_BUSY_APS = 13113;
constexpr UINT IDM_WLC_BUSY_CLIENTS = 13114;

// A monitored WLAN controller.
class CDevWLC : public CDevCommon {
public:
    CDevWLC(HWND owner, const CDevNew& params) : CDevCommon(owner, params) {}
    int32_t GetRadioCount() const override { return 0; }
};

// The root that selects table family 73 (compared without regard to case).
extern const char g_wlcFamily73Root[];
// True for family 73, false for family 59.
bool xWlcIsFamily73(const CDevCommon* device);

// Positions of the summary values.
enum : uint32_t {
    WLCSUM_NAME = 0,
    WLCSUM_NEW = 1,
    WLCSUM_TOTAL = 2,
    WLCSUM_ACTIVE_SUB = 3,
    WLCSUM_ACTIVE = 4,
    WLCSUM_MISSING_SUB = 5,
    WLCSUM_CLIENTS = 6,
    WLCSUM_COUNT = 7,
};

// The summary of a controller, shown as its row in the controllers list.
class CDevWLCView : public CInterfaceData, public CData, public CIfc {
public:
    CDevWLCView(HWND owner, CGroupWLCMember* member, CDevCommon* device, bool family73);
    int Update(const char* oid, const char* requested, const VarValue& value) override;
    // Names the member, refreshes a shown row and sends 13031.
    void UpdateFinished() override;

    CListviewWLCControllers* GetListView() const { return m_listView; }
    void SetListView(CListviewWLCControllers* listView) { m_listView = listView; }
    CGroupWLCMember* GetMember() const { return m_member; }

private:
    CListviewWLCControllers* m_listView = nullptr;
    CGroupWLCMember* m_member;
};

// A table reader of a controller: rows of complete walks, a pass that a row without its key
// ends, and a busy indicator (id 0: none) that is 1 until the end of the first cycle.
class CWLCTableReader : public CInterfaceData, public CData, public CIfc {
public:
    CWLCTableReader(const COID* table, uint32_t count, HWND owner, CGroupMemberCommon* member, CDevCommon* device,
                    bool family73, UINT busyId);
    ~CWLCTableReader() override;

    int Update(const char* oid, const char* requested, const VarValue& value) override;
    void UpdateFinished() override;

    bool IsFamily73() const { return m_family73 != 0; }
    CGroupMemberCommon* GetMember() const { return m_member; }

protected:
    // Registers the table and raises the busy indicator; called by the readers' constructors.
    void Start();
    // One row of a complete walk; false when it lacks a key value (the pass ends).
    virtual bool Row(CTableRow* row) = 0;
    // After a pass that visited every row.
    virtual void Vanished() {}
    // At the end of every cycle.
    virtual void ClearIndexes() {}

private:
    CWalkRule m_walk;
    uint8_t m_family73;
    CGroupMemberCommon* m_member;
    UINT m_busyId;
    CIndicateStatusChange m_busy;
};

class CWLCNetworkCreator : public CWLCTableReader {
public:
    CWLCNetworkCreator(HWND owner, CGroupMemberCommon* member, CDevCommon* device, bool family73,
                       CListWLCNetworks* list);
    const CListNetworkName& GetNames() const { return m_names; }

private:
    bool Row(CTableRow* row) override;
    void Vanished() override;
    void ClearIndexes() override { m_names.ClearIndexes(); }
    CListWLCNetworks* m_list;
    CListNetworkName m_names;
};

class CWLCBSSIDCreator : public CWLCTableReader {
public:
    CWLCBSSIDCreator(HWND owner, CGroupMemberCommon* member, CDevCommon* device, bool family73,
                     CListWLCBSSIDs* list);

private:
    bool Row(CTableRow* row) override;
    CListWLCBSSIDs* m_list;
};

// The three access-point readers: status 1 new, 2 missing, 3 active (keyed with the radio).
class CWLCAPCreator : public CWLCTableReader {
public:
    CWLCAPCreator(HWND owner, CGroupMemberCommon* member, CDevCommon* device, bool family73, CListWLCAPs* list,
                  uint8_t status);
    const CListCycleKeys& GetIndex() const;
    uint8_t GetStatus() const { return m_status; }

private:
    bool Row(CTableRow* row) override;
    void Vanished() override;
    void ClearIndexes() override;
    CListWLCAPs* m_list;
    uint8_t m_status;
    CListMACIdxString m_macs;   // new and missing
    CListMACIfc m_radios;       // active
};

class CWLCAPNewCreator : public CWLCAPCreator {
public:
    CWLCAPNewCreator(HWND owner, CGroupMemberCommon* member, CDevCommon* device, bool family73, CListWLCAPs* list)
        : CWLCAPCreator(owner, member, device, family73, list, WLCAP_NEW) {}
};
class CWLCAPMissingCreator : public CWLCAPCreator {
public:
    CWLCAPMissingCreator(HWND owner, CGroupMemberCommon* member, CDevCommon* device, bool family73,
                         CListWLCAPs* list)
        : CWLCAPCreator(owner, member, device, family73, list, WLCAP_MISSING) {}
};
class CWLCAPActiveCreator : public CWLCAPCreator {
public:
    CWLCAPActiveCreator(HWND owner, CGroupMemberCommon* member, CDevCommon* device, bool family73,
                        CListWLCAPs* list)
        : CWLCAPCreator(owner, member, device, family73, list, WLCAP_ACTIVE) {}
};

// The client reader: rows into the window-wide client list, the clients that left lose this
// controller's records.
class CWLCClientCreator : public CWLCTableReader {
public:
    CWLCClientCreator(HWND owner, CGroupMemberCommon* member, CDevCommon* device, bool family73,
                      CListWLCClients* list);
    const CListMACMACIfcClients& GetIndex() const { return m_clients; }

private:
    bool Row(CTableRow* row) override;
    void Vanished() override;
    void ClearIndexes() override { m_clients.ClearIndexes(); }
    CListWLCClients* m_list;
    CListMACMACIfcClients m_clients;
};

// Positions of a tunnel row; the state of a tunnel whose peer is taken over.
enum : uint32_t { WLCTUN_PEER = 0, WLCTUN_STATE = 1, WLCTUN_COUNT = 2 };
enum : uint32_t { WLCTUN_ESTABLISHED = 100 };

// The peers of established tunnels collected since the last hand-over.
class CListWLCTunnels : public CListCommon {
public:
    explicit CListWLCTunnels(CGroupWLCMember* member);
    // Keeps a copy of the peer value (one per peer).
    void AddTunnel(const VarValue& value);
    // Hands each collected peer with the controller's access data to the main window (a
    // CWLCHost behind the owner window) and empties the list; addresses that name no single
    // host are traced and dropped.
    void AddWLCsToWLCDeviceList(CGroupWLCMember* member);

private:
    CGroupWLCMember* m_member;
};

// The tunnel reader: after each complete cycle the peers of established tunnels are handed over.
class CWLCTunnelCreator : public CWLCTableReader {
public:
    CWLCTunnelCreator(HWND owner, CGroupWLCMember* member, CDevCommon* device, bool family73);
    const CListWLCTunnels& GetTunnels() const { return m_tunnels; }

private:
    bool Row(CTableRow* row) override;
    void Vanished() override;
    void ClearIndexes() override { m_incomplete = false; }
    CGroupWLCMember* m_owner;
    CListWLCTunnels m_tunnels;
    bool m_incomplete = false;
};
