// The scanned-AP and seen-client readers of a folder member, made and deleted as the
// rogue-detection settings say.
#pragma once
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCOwnBSSID.h"
#include "wlan/model/ZmCScannedAP.h"
#include "wlan/model/ZmCSeenClient.h"

class CRogueReaders {
public:
    // family: -1 an access point's tables, 0 or 1 a controller's of family 59 or 73.
    CRogueReaders(CGroupMemberCommon* member, CDevCommon* device, int family)
        : m_member(member), m_device(device), m_family(family) {}
    ~CRogueReaders();
    CRogueReaders(const CRogueReaders&) = delete;
    CRogueReaders& operator=(const CRogueReaders&) = delete;

    // Readers and the own-BSSID reader's list follow the settings; false without settings, or
    // for a scanned-AP list without own-BSSID list (no scanned-AP reader then). caller names
    // the member's operation in the traces.
    bool Activate(const CRogueSettings* settings, COwnBSSIDCreator* ownBSSID, const char* caller);
    // The lists forget the member (their records keep the scanner's name only).
    void ForgetMember();
    void DeleteScannedAPs();
    void DeleteSeenClients();
    // The tables of readers made from now on (the family as the constructor takes it).
    void SetFamily(int family) { m_family = family; }

    CScannedAPsCreator* GetScannedAPs() const { return m_scannedAPs; }
    CSeenClientsCreator* GetSeenClients() const { return m_seenClients; }

private:
    CGroupMemberCommon* m_member;
    CDevCommon* m_device;
    int m_family;
    CScannedAPsCreator* m_scannedAPs = nullptr;
    CSeenClientsCreator* m_seenClients = nullptr;
};
