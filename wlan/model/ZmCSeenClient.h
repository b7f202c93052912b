// Rogue-client detection: the reader of the wireless clients a device's radios have seen, one
// view per client MAC with a record per scanner, the window-wide list with the removal of old
// entries and the stored form of a view.
#pragma once
#include <windows.h>

#include <cstdint>

#include "util/CMLWriter.h"
#include "wlan/model/ZmCData.h"
#include "wlan/model/ZmCRogueCommon.h"

class CDevCommon;
class CGroupMemberCommon;
class CGroupRCDMember;
class CListviewRCD;

// Slots of a seen-client row (a controller's row has 7).
enum : uint32_t {
    SEEN_MAC = 0,
    SEEN_INTERFACE = 1,
    SEEN_SIGNAL = 2,
    SEEN_AGE = 3,
    SEEN_SSID = 4,
    SEEN_VALUES = 5,
    SEEN_WLC_UNUSED = 5,
    SEEN_WLC_ADDRESS = 6,
    SEEN_WLC_VALUES = 7,
};

class CSeenClientDataRecognition : public CRogueRecognition {
public:
    using CRogueRecognition::CRogueRecognition;
    CSeenClientDataRecognition(const CRogueRecognition& identity) : CRogueRecognition(identity) {}
};

// The age of a seen client counts in minutes.
class CSeenClientData : public CRogueData<CSeenClientDataRecognition, SEEN_VALUES, 60> {
public:
    explicit CSeenClientData(const CRogueRecognition& identity) : CRogueData(identity) {}
    virtual ~CSeenClientData() {}
    void StoreInfoAP(CXMLWriter* writer) const;
};

class CListSeenClientData : public CRogueDataList<CSeenClientData> {};

struct CSeenClientTraits {
    typedef CSeenClientData Data;
    typedef CListSeenClientData DataList;
    typedef CGroupRCDMember Member;
    typedef CListviewRCD ListView;
    enum : uint32_t {
        VALUES = SEEN_VALUES,
        KEY_SLOT = SEEN_MAC,
        INTERFACE_SLOT = SEEN_INTERFACE,
        AGE_SLOT = SEEN_AGE,
        WLC_VALUES = SEEN_WLC_VALUES,
        WLC_ADDRESS_SLOT = SEEN_WLC_ADDRESS,
        NEW_COMMAND = IDM_WLAN_RCD_NEW,
    };
    static const CRogueListTexts& Texts();
};

class CSeenClientView : public CRogueView<CSeenClientTraits> {
public:
    explicit CSeenClientView(const char* key);
    ~CSeenClientView() override;

    void StoreInfoSeenClient(CXMLWriter* writer) const;
    bool RestoreInfoSeenClients(const CXMLNode* element);
    void WriteDetailsHTML(CMLWriter* writer, HINSTANCE module) const;
};

class CListSeenClients : public CRogueViewList<CSeenClientView> {
public:
    CListSeenClients(HWND mainWindow, HINSTANCE module);

    CSeenClientView* SetSeenClientData(CGroupMemberCommon* scanner, const CTableRow* row);
    void InitRemoveOldSeenClients();
    static void CALLBACK gCallbackTimerRemoveOldSeenClients(HWND window, UINT msg, UINT_PTR id, DWORD time);
    bool RemoveOldSeenClients();
    void SetCTreeviewItemNumberOfMembers();
    bool AddSeenClientView(CSeenClientView* view);
    bool RemoveSeenClientView(CSeenClientView* view);
    CSeenClientView* FindView(const char* key) const { return Find(key); }
    // The "All Clients" folder: sorts after each inserted row when asked.
    void BecomeVisible(CListviewRCD* listView, bool sort);
    void BecomeInvisible();
};

// The reader of a device's seen-client table.
class CSeenClientsCreator : public CInterfaceData, public CData {
public:
    // An access point's table (5 columns).
    CSeenClientsCreator(HWND owner, CGroupMemberCommon* scanner, CDevCommon* device, CListSeenClients* list);
    // A controller's table (7 columns) of its family (newFamily: 73, else 59).
    CSeenClientsCreator(HWND owner, CGroupMemberCommon* scanner, CDevCommon* device, CListSeenClients* list,
                        bool newFamily);

    int Update(const char* oid, const char* requested, const VarValue& value) override;
    void UpdateFinished() override;

    CListSeenClients* GetList() const { return m_list; }
    CGroupMemberCommon* GetScanner() const { return m_scanner; }

private:
    CWalkRule m_walk;
    CListSeenClients* m_list;
    CGroupMemberCommon* m_scanner;
};
