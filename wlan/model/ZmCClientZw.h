// WLAN clients of the access points: the reader of a member's station table, the MACs of its
// last two walks, and the window-wide client list with one record per reporting member.
#pragma once
#include <windows.h>

#include <array>
#include <cstdint>
#include <vector>

#include "util/CListCommon.h"
#include "wlan/model/ZmCData.h"

class CDevCommon;
class CGroupMemberCommon;
class CListClients;
class CListviewClients;

// Positions of a station-table row.
enum : uint32_t {
    CLVAL_MAC = 0,
    CLVAL_NAME = 1,
    CLVAL_SIGNAL = 2,
    CLVAL_TXCODE = 3,
    CLVAL_RXCODE = 4,
    CLVAL_TXRATE = 5,
    CLVAL_RXRATE = 6,
    CLVAL_SSID = 7,
    CLVAL_KEYTYPE = 8,
    CLVAL_WPA = 9,
    CLVAL_STATE = 10,
    CLVAL_LASTERROR = 11,
    CLVAL_IP = 12,
    CLVAL_IFC = 13,
    CLVAL_IDENT = 14,
    CLVAL_COUNT = 15,
};
enum : uint32_t { CLSTATE_AUTHENTICATED = 2, CLSTATE_ASSOCIATED = 3 };

// Posted to the client list's parent for a new row (it sorts), sent on a refresh.
constexpr UINT IDM_WLAN_CLIENT_NEW = 13048;
constexpr UINT IDM_WLAN_CLIENT_REFRESH = 13031;

// The MACs of the current and the previous walk of one station table.
class CListMACs {
public:
    enum : uint32_t { MAX_MACS = 5000 };

    // Stores the MAC at the position of the current walk; an empty text is ignored, a position
    // beyond the last is traced.
    void AddMAC(const char* mac, uint32_t position);
    // Removes the member's record of every previous MAC the current walk lacks, then the
    // current walk becomes the previous one when it stored any MAC.
    void RemoveVanished(CGroupMemberCommon* member, CListClients* clients);

    uint32_t GetCurrentCount() const { return m_currentCount; }
    uint32_t GetPreviousCount() const { return m_previousCount; }
    const char* GetPrevious(uint32_t i) const { return i < m_previousCount ? m_previous[i].data() : nullptr; }

private:
    // grown up to the highest position stored, so that an idle reader holds next to nothing
    std::vector<std::array<char, WLAN_MAC_KEY_SIZE>> m_current;
    std::vector<std::array<char, WLAN_MAC_KEY_SIZE>> m_previous;
    uint32_t m_currentCount = 0;
    uint32_t m_previousCount = 0;
};

// The row of one member that reports the client.
class CClientData {
public:
    CClientData(CGroupMemberCommon* member, const VarValue* values);
    void Set(const VarValue* values);
    CGroupMemberCommon* GetMember() const { return m_member; }
    const VarValue& GetValue(uint32_t position) const { return m_values[position]; }
    VarValue& GetValueSlot(uint32_t position) { return m_values[position]; }
    uint32_t GetState() const { return xWlanValueNumber(m_values[CLVAL_STATE]); }

private:
    CGroupMemberCommon* m_member;
    VarValue m_values[CLVAL_COUNT];
};

// The records of one client.
class CListClientData : public CListCommon {
public:
    CListClientData();
    CClientData* Find(const CGroupMemberCommon* member) const;
    // The first record in the state; 0 matches any record.
    CClientData* FindByState(uint32_t state) const;
    // The member's record made when missing; null when memory is short.
    CClientData* Set(CGroupMemberCommon* member, const VarValue* values);
    bool Remove(const CGroupMemberCommon* member);
};

// One client: its MAC, its records and its row in the client list view.
class CClientZwView {
public:
    explicit CClientZwView(const char* mac);
    ~CClientZwView();
    CClientZwView(const CClientZwView&) = delete;
    CClientZwView& operator=(const CClientZwView&) = delete;

    // The record in state 3, else 2, else the first, shown from now on; without any record the
    // row is deleted and null returned.
    CClientData* SelectBestRecord();
    // Shows and selects the access-point rows of the members that have it associated.
    void SelectItemLVAPs();
    // Removes the member's record; the row is deleted until a shown member reports it again.
    void RemoveRecord(const CGroupMemberCommon* member);
    // Deletes the row, if any, and forgets the view.
    void DeleteRow();

    const char* GetMAC() const { return m_mac; }
    CListClientData& GetRecords() { return m_records; }
    CClientData* GetShown() const { return m_shown; }
    void SetShown(CClientData* record) { m_shown = record; }
    CListviewClients* GetView() const { return m_view; }
    void SetView(CListviewClients* view) { m_view = view; }

private:
    CListClientData m_records;
    char* m_mac;
    CListviewClients* m_view = nullptr;
    CClientData* m_shown = nullptr;
};

// Every client of the window, by MAC text.
class CListClients : public CListCommon {
public:
    CListClients();
    CClientZwView* Find(const char* mac) const;
    // Stores the member's row of the client whose MAC text value 0 holds; false when it was not.
    bool SetClientRow(CGroupMemberCommon* member, const VarValue* values);
    void RemoveClient(const char* mac, const CGroupMemberCommon* member);
    void RemoveMember(const CGroupMemberCommon* member);
    // Gives a row (best record) to every client of the member without one, then, unless told
    // not to (a folder sorts once after its last member), sorts when rows came in.
    void ShowClientsOfMember(CListviewClients* view, const CGroupMemberCommon* member, bool sort = true);
    void HideClientsOfMember(const CGroupMemberCommon* member);
    // Shows and selects every client the member has associated.
    void SelectItemLVClients(const CGroupMemberCommon* member);
    CListviewClients* GetView() const { return m_view; }
    void SetView(CListviewClients* view) { m_view = view; }

private:
    // Inserts the client's row with its best record; posts the new-row command.
    bool ShowClient(CClientZwView* client);

    CListviewClients* m_view = nullptr;
    // rows were inserted since the last sort of a refill
    bool m_unsorted = false;
};

// The MAC text of a station-table MAC value: 6 octets (or a text of 6 characters) as twelve
// hexadecimal digits, other octets by the value text, a dotted index of six decimal numbers
// as their hexadecimal digits; empty (traced) for any other index.
void xWlanClientMac(const VarValue& value, char* buffer, size_t size);

// The reader of a member's station table; its rows become the client records of its interface.
class CClientCreator : public CInterfaceData, public CData, public CIfc {
public:
    CClientCreator(HWND owner, CGroupMemberCommon* member, CDevCommon* device, CListClients* clients,
                   uint32_t interfaceNumber);
    // Removes the member's records from the client list.
    ~CClientCreator() override;

    int Update(const char* oid, const char* requested, const VarValue& value) override;
    // After a complete walk: the rows of its interface into the client list, vanished clients
    // removed.
    void UpdateFinished() override;

    const CListMACs& GetMACs() const { return m_macs; }
    uint32_t GetInterfaceNumber() const { return m_interface; }

private:
    uint32_t m_interface;
    CWalkRule m_walk;
    CListClients* m_clients;
    CListMACs m_macs;
    CGroupMemberCommon* m_member;
};
