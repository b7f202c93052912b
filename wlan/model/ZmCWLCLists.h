// The window-wide lists that the controllers' table readers feed: one view per network, BSSID
// or access point with one record per controller, and the per-controller index lists of two
// cycles that find what a controller stopped reporting.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "util/CListCommon.h"
#include "util/VarValue.h"

class CGroupMemberCommon;
class CListviewWLCRows;

// Sent to a pane's parent after a row refresh (the marking is applied again); posted after a
// new row (the pane is sorted again).
constexpr UINT IDM_WLC_REFRESH = 13031;
constexpr UINT IDM_WLC_SORT_NETWORKS = 13069;
constexpr UINT IDM_WLC_SORT_APS = 13070;
constexpr UINT IDM_WLC_SORT_CLIENTS = 13071;

// Positions of a network row, of a BSSID row and of an access-point row.
enum : uint32_t { WLCNET_NAME = 0, WLCNET_SSID = 1, WLCNET_CONNECTED = 2, WLCNET_COUNT = 3 };
enum : uint32_t { WLCBSS_BSSID = 0, WLCBSS_AP = 1, WLCBSS_IFC = 2, WLCBSS_NETWORK = 3, WLCBSS_COUNT = 4 };
enum : uint32_t {
    WLCAP_MAC = 0,
    WLCAP_NAME = 1,
    WLCAP_IP = 2,
    WLCAP_LOCATION = 3,
    WLCAP_IFC = 4,
    WLCAP_CLIENTS = 5,
    WLCAP_BAND = 6,
    WLCAP_CHANNEL = 7,
    WLCAP_SCAN = 8,
    WLCAP_LOAD_MIN = 9,
    WLCAP_LOAD_MAX = 10,
    WLCAP_LOAD_AVG = 11,
    WLCAP_FIRMWARE = 12,
    WLCAP_COUNT = 13,
    WLCAP_SHORT_COUNT = 4,
};
// Positions of a client row.
enum : uint32_t {
    WLCCL_NAME = 0,
    WLCCL_SIGNAL = 1,
    WLCCL_AP_NAME = 2,
    WLCCL_STATE = 3,
    WLCCL_NETWORK = 4,
    WLCCL_KEYTYPE = 5,
    WLCCL_WPA = 6,
    WLCCL_MAC = 7,
    WLCCL_TXCODE = 8,
    WLCCL_RXCODE = 9,
    WLCCL_TXRATE = 10,
    WLCCL_RXRATE = 11,
    WLCCL_LAST_EVENT = 12,
    WLCCL_IP = 13,
    WLCCL_AP_MAC = 14,
    WLCCL_IFC = 15,
    WLCCL_STEERING = 16,
    WLCCL_FAST_ROAMING = 17,
    WLCCL_IDENT = 18,
    WLCCL_COUNT = 19,
    WLCCL_COUNT_59 = 16,
};
enum : uint32_t { WLCCL_ASSOCIATED = 3 };
// Status of an access-point record.
enum : uint8_t { WLCAP_NEW = 1, WLCAP_MISSING = 2, WLCAP_ACTIVE = 3 };

// The value-copy rule: a void value keeps the stored one, any other replaces it; a kind
// outside 1 to 5 makes the stored value void.
void xWlcCopyValue(VarValue& stored, const VarValue& value);

// One controller's values of a network, BSSID or access point.
class CWLCRecord {
public:
    // count values (at least 1), all void.
    CWLCRecord(CGroupMemberCommon* member, uint32_t count);
    virtual ~CWLCRecord();
    CWLCRecord(const CWLCRecord&) = delete;
    CWLCRecord& operator=(const CWLCRecord&) = delete;

    // Copies the first count values of the row by the value-copy rule.
    void Update(const VarValue* values, uint32_t count);
    // Whether the record was made for the access-point radio; records without one match any.
    virtual bool HasRadio(const char* /*apMac*/, int32_t /*ifc*/) const { return true; }

    CGroupMemberCommon* GetMember() const { return m_member; }
    uint32_t GetCount() const { return m_count; }
    const VarValue& GetValue(uint32_t position) const;
    VarValue& GetValueSlot(uint32_t position) { return m_values[position < m_count ? position : 0]; }
    uint8_t GetStatus() const { return m_status; }
    void SetStatus(uint8_t status) { m_status = status; }

private:
    CGroupMemberCommon* m_member;
    uint32_t m_count;
    VarValue* m_values;
    uint8_t m_status = 0;
};

class CNetworkData : public CWLCRecord {
public:
    // 3 or 2 values as the controller's table has; without member 2 (traced).
    CNetworkData(CGroupMemberCommon* member, uint32_t count);
};
class CBSSIDsData : public CWLCRecord {
public:
    explicit CBSSIDsData(CGroupMemberCommon* member) : CWLCRecord(member, WLCBSS_COUNT) {}
};
class CAPData : public CWLCRecord {
public:
    explicit CAPData(CGroupMemberCommon* member) : CWLCRecord(member, WLCAP_COUNT) {}
    // Sets the status and copies values 0 to 3 (new, missing) or 0 to 12 (active); another
    // status copies nothing (traced).
    void Update(const VarValue* values, uint8_t status);
};

// A client's values from one controller at one access-point radio.
class CWLCClientData : public CWLCRecord {
public:
    CWLCClientData(CGroupMemberCommon* member, const char* apMac, int32_t ifc);
    ~CWLCClientData() override;
    bool HasRadio(const char* apMac, int32_t ifc) const override;
    const char* GetAPMac() const { return m_apMac; }
    int32_t GetInterface() const { return m_ifc; }

private:
    char* m_apMac;
    int32_t m_ifc;
};

// The records of one view in the order they came: one per member, for clients one per member
// and access-point radio.
class CListWLCRecords : public CListCommon {
public:
    CListWLCRecords();
    // The member's first record; with apMac the one made for that radio.
    CWLCRecord* Find(const CGroupMemberCommon* member, const char* apMac = nullptr, int32_t ifc = -1) const;
    bool Add(CWLCRecord* record);
    // Removes the member's first record (of that radio with apMac); all of them with every.
    bool Remove(const CGroupMemberCommon* member, const char* apMac = nullptr, int32_t ifc = -1, bool every = false);
    const UTIL_LIST* GetList() const { return m_list; }
};
using CListWLCClientData = CListWLCRecords;

// One network, BSSID or access point: its key, its records and its row.
class CListWLCNetworks;
class CListWLCAPs;
class CListWLCClients;

class CWLCView {
public:
    // ifc -1 for every key but an active radio's.
    CWLCView(const char* key, int32_t ifc, UINT sortCommand, const char* missingData);
    virtual ~CWLCView();
    CWLCView(const CWLCView&) = delete;
    CWLCView& operator=(const CWLCView&) = delete;

    // The member's record, made by make when missing; null when memory is short.
    template <typename Make>
    CWLCRecord* FindOrAdd(CGroupMemberCommon* member, Make make)
    {
        CWLCRecord* record = m_records.Find(member);
        if (!record && (record = make()) != nullptr && !m_records.Add(record))
            record = nullptr;
        return record;
    }
    // Appends the row with the first record unless shown already; posts the sort command.
    void BecomeVisible(CListviewWLCRows* listView);
    // Refreshes a shown row with the first record and sends 13031; without records the row goes.
    void UpdateFinished();
    // Every record of the member goes (with apMac only the one of that radio); a shown row is
    // shown again while records are left.
    void RemoveData(const CGroupMemberCommon* member, const char* apMac = nullptr, int32_t ifc = -1);
    // Takes the row out of its list view; the view counts as hidden.
    void Hide();
    // Selects the controller row of every record's member that its folder shows.
    void SelectItemLVControllers();
    // True when a record's member is in the folder that the panes show.
    bool HasShownMember() const;

    bool Matches(const char* key, int32_t ifc) const;
    const char* GetKey() const { return m_key; }
    int32_t GetInterface() const { return m_ifc; }
    CListWLCRecords& GetRecords() { return m_records; }
    const CListWLCRecords& GetRecords() const { return m_records; }
    CWLCRecord* GetShown() const { return m_shown; }
    CListviewWLCRows* GetListView() const { return m_listView; }
    bool IsShown() const { return m_listView != nullptr; }
    // Hidden by the list view itself when it deleted the row.
    void Forget()
    {
        m_listView = nullptr;
        m_shown = nullptr;
    }

private:
    char* m_key;
    int32_t m_ifc;
    UINT m_sortCommand;
    const char* m_missingData;  // trace of a view without records; null: none
    CListWLCRecords m_records;
    CListviewWLCRows* m_listView = nullptr;
    CWLCRecord* m_shown = nullptr;
};

class CNetworkView : public CWLCView {
public:
    explicit CNetworkView(const char* name);
};
class CBSSIDsView : public CWLCView {
public:
    explicit CBSSIDsView(const char* bssid);
};
class CAPView : public CWLCView {
public:
    CAPView(const char* mac, int32_t ifc);
};
// One client by its MAC text, with a record per controller and access-point radio.
class CWLCClientView : public CWLCView {
public:
    explicit CWLCClientView(const char* mac);
    // The record of the member at the radio, made when missing, takes the row's values.
    void Update(CGroupMemberCommon* member, const VarValue* values, uint32_t count, const char* apMac, int32_t ifc);
    CWLCClientData* FindData(const CGroupMemberCommon* member, const char* apMac, int32_t ifc) const
    {
        return static_cast<CWLCClientData*>(GetRecords().Find(member, apMac, ifc));
    }
    // For every record: its controller, its network and its access-point radio are shown and
    // selected.
    void SelectItemLVControllersNetworksAPs(CListWLCNetworks* networks, CListWLCAPs* aps);
};

// The views of the window in creation order; a view stays until the list goes.
class CListWLCViews : public CListCommon {
public:
    explicit CListWLCViews(const char* missingView);
    CWLCView* Find(const char* key, int32_t ifc) const;
    // Shows every view that holds a record of the member (with a list view set).
    void BecomeVisible(const CGroupMemberCommon* member);
    // Hides every shown view that holds a record of the member.
    void BecomeInvisible(const CGroupMemberCommon* member);
    // Every record of the member goes.
    void RemoveDevice(const CGroupMemberCommon* member);
    // The member's record under a key that its controller stopped reporting goes (sub: the
    // access-point MAC of a client key).
    virtual void RemoveVanished(const CGroupMemberCommon* member, const char* key, const char* sub, int32_t ifc);
    // The views go (and the index with them).
    void Clear();
    // The number of views that hold a record of the member.
    uint32_t CountOf(const CGroupMemberCommon* member) const;
    // Shows the view in the list's list view and selects its row; false for a view without
    // records or without list view.
    bool ShowAndSelect(CWLCView* view);
    // ShowAndSelect for every view holding a record of the member (listView, when given,
    // becomes the list's).
    void ShowAndSelectOf(const CGroupMemberCommon* member, CListviewWLCRows* listView);

    CListviewWLCRows* GetListView() const { return m_listView; }
    void SetListView(CListviewWLCRows* listView) { m_listView = listView; }

protected:
    // The view of the key, appended when missing; null when that fails.
    CWLCView* FindOrAppend(const char* key, int32_t ifc);
    // Shows the view when the member is shown, then refreshes it.
    void Publish(CWLCView* view, const CGroupMemberCommon* member);

private:
    virtual CWLCView* MakeView(const char* key, int32_t ifc) = 0;
    static std::string IndexKey(const char* key, int32_t ifc);
    const char* m_missingView;
    CListviewWLCRows* m_listView = nullptr;
    // Views by key and interface: a large controller's cycle looks up thousands of them.
    std::unordered_map<std::string, CWLCView*> m_index;
};

class CListWLCNetworks : public CListWLCViews {
public:
    CListWLCNetworks();
    // One row of a network table (value 0 the name text; other rows are ignored).
    void AddNetworkData(CGroupMemberCommon* member, const VarValue* values, uint32_t count);
    CNetworkView* FindNetwork(const char* name) const { return static_cast<CNetworkView*>(Find(name, -1)); }
    // Shows and selects the network of that name (exact).
    void SelectItemLVNetworks(const char* name);

private:
    CWLCView* MakeView(const char* key, int32_t ifc) override;
};

class CListWLCBSSIDs : public CListWLCViews {
public:
    CListWLCBSSIDs();
    // One row of a BSSID table (value 0 the BSSID as octets or 6 printable bytes).
    void AddBSSIDData(CGroupMemberCommon* member, const VarValue* values);
    CBSSIDsView* FindBSSID(const char* bssid) const { return static_cast<CBSSIDsView*>(Find(bssid, -1)); }
    // The networks whose BSSIDs the access-point radio sends are shown and selected.
    void SelectItemLVNetworks(const char* apMac, int32_t ifc, CListWLCNetworks* networks);
    // The radios sending a BSSID of the network, and their clients in it, are shown and selected.
    void SelectItemLVAPsClients(const char* name, CListWLCAPs* aps, CListWLCClients* clients);

private:
    CWLCView* MakeView(const char* key, int32_t ifc) override;
};

class CListWLCAPs : public CListWLCViews {
public:
    CListWLCAPs();
    // One row of an access-point table under the key (MAC text, interface or -1).
    void AddAPData(CGroupMemberCommon* member, const VarValue* values, uint8_t status, const char* mac, int32_t ifc);
    CAPView* FindAP(const char* mac, int32_t ifc) const { return static_cast<CAPView*>(Find(mac, ifc)); }
    // Shows and selects the access point (radio) of that key.
    void SelectItemLVAPs(const char* mac, int32_t ifc);
    // 0 when the view has the key (CAPView and the key's text and interface).
    struct Key {
        const char* mac;
        int32_t ifc;
    };
    static int gCbCompareKey(const void* view, const void* key, uint32_t mode);

private:
    CWLCView* MakeView(const char* key, int32_t ifc) override;
};

// Every client of the controllers by its MAC text.
class CListWLCClients : public CListWLCViews {
public:
    CListWLCClients();
    // One row of a client table seen at the radio (apMac, ifc): needs the name and the client
    // MAC as texts, else the row is ignored.
    void AddClientData(CGroupMemberCommon* member, const VarValue* values, uint32_t count, const char* apMac,
                       int32_t ifc);
    CWLCClientView* FindClient(const char* mac) const { return static_cast<CWLCClientView*>(Find(mac, -1)); }
    void RemoveVanished(const CGroupMemberCommon* member, const char* key, const char* sub, int32_t ifc) override;
    // Shows and selects every client with a record at the radio (and in the network when a
    // name is given).
    void SelectItemLVClients(const char* apMac, int32_t ifc, const char* name);

private:
    CWLCView* MakeView(const char* key, int32_t ifc) override;
};

// The keys one controller reported in its current and its previous complete cycle, each at
// the slot of its row index.
class CListCycleKeys {
public:
    // keyLength: characters of a key that are kept and compared (0: all).
    CListCycleKeys(uint32_t capacity, uint32_t keyLength, const char* fullTrace, const char* emptyTrace);
    virtual ~CListCycleKeys();
    CListCycleKeys(const CListCycleKeys&) = delete;
    CListCycleKeys& operator=(const CListCycleKeys&) = delete;

    // Takes the slot of the row index (or the first empty one); an empty key (or an empty sub
    // key where one is given) is not stored, a full list traced.
    void Add(const char* key, const char* sub, int32_t ifc, const char* rowIndex);
    // Every previous key the current cycle lacks loses the member's record in the list; then
    // the current cycle becomes the previous one when it had keys.
    void RemoveVanished(const CGroupMemberCommon* member, CListWLCViews* list);
    // Frees the row indexes of the cycle.
    void ClearIndexes();

    uint32_t GetCurrentCount() const { return m_currentCount; }
    uint32_t GetPreviousCount() const { return m_previousCount; }
    const char* GetPrevious(uint32_t i) const { return i < m_previousCount ? m_previous[i].key : nullptr; }

private:
    struct Slot {
        char* key;
        char* sub;
        int32_t ifc;
        bool Matches(const Slot& other) const;
    };
    static void Free(Slot* slots, uint32_t count);
    char* Cut(const char* key) const;
    // The slot holding the row index, else the first empty one; m_capacity when full.
    uint32_t SlotOf(const char* index, uint32_t** cell);
    // Whether the current cycle holds the key (through m_keys, made by IndexCurrent).
    void IndexCurrent();
    bool InCurrent(const Slot& key) const;

    uint32_t m_capacity;
    uint32_t m_keyLength;
    const char* m_fullTrace;
    const char* m_emptyTrace;
    char** m_indexes;
    uint32_t m_filled = 0;       // row-index slots in use (they fill from the first)
    uint32_t* m_hash;            // slot + 1 by the hash of its row index, 0 empty
    uint32_t* m_keys;            // current slot + 1 by the hash of its key, 0 empty
    uint32_t m_hashMask;
    Slot* m_current;
    Slot* m_previous;
    uint32_t m_currentCount = 0;
    uint32_t m_previousCount = 0;
};

class CListNetworkName : public CListCycleKeys {
public:
    enum : uint32_t { MAX_NETWORKS = 100 };
    CListNetworkName();
    void AddNetwork(const char* name, const char* rowIndex) { Add(name, nullptr, -1, rowIndex); }
};
class CListMACIdxString : public CListCycleKeys {
public:
    enum : uint32_t { MAX_APS = 1500 };
    CListMACIdxString();
    void AddMAC(const char* mac, const char* rowIndex) { Add(mac, nullptr, -1, rowIndex); }
};
class CListMACIfc : public CListCycleKeys {
public:
    CListMACIfc();
    void AddMACIfc(const char* mac, int32_t ifc, const char* rowIndex) { Add(mac, nullptr, ifc, rowIndex); }
};
// The clients of one controller by client MAC and access-point radio.
class CListMACMACIfc : public CListCycleKeys {
public:
    enum : uint32_t { MAX_CLIENTS = 5000 };
    CListMACMACIfc();
    void AddMACMACIfc(const char* clientMac, const char* apMac, int32_t ifc, const char* rowIndex)
    {
        Add(clientMac, apMac ? apMac : "", ifc, rowIndex);
    }
};
using CListMACMACIfcClients = CListMACMACIfc;
