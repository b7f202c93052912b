// The rogue-detection readers of a folder member.
#include "wlan/model/ZmCRogueReaders.h"

#include "util/utrace.h"

// Owns the two table readers of one folder member and makes or deletes them as the settings passed
// to Activate demand. A list in the settings calls for a reader, a null list deletes it, and a
// reader that already exists is left as it is. The readers are also the way to the shared lists,
// which fixes the order of teardown.
UTIL_TRACE_MODULE("ZmCDevZw.cpp", "Skyra")

CRogueReaders::~CRogueReaders()
{
    // Must come before the two deletes: the lists are reached through the readers, and with null
    // pointers this call would do nothing.
    ForgetMember();
    DeleteSeenClients();
    DeleteScannedAPs();
}

void CRogueReaders::ForgetMember()
{
    if (m_scannedAPs && m_scannedAPs->GetList())
        m_scannedAPs->GetList()->ForgetGroupMember(m_member);
    if (m_seenClients && m_seenClients->GetList())
        m_seenClients->GetList()->ForgetGroupMember(m_member);
}

void CRogueReaders::DeleteScannedAPs()
{
    delete m_scannedAPs;
    m_scannedAPs = nullptr;
}

void CRogueReaders::DeleteSeenClients()
{
    delete m_seenClients;
    m_seenClients = nullptr;
}

bool CRogueReaders::Activate(const CRogueSettings* settings, COwnBSSIDCreator* ownBSSID, const char* caller)
{
    if (!settings)
        return false;
    HWND owner = m_member ? m_member->GetOwnerWindow() : nullptr;
    bool result = true;
    if (!settings->scannedAPs) {
        DeleteScannedAPs();
        if (ownBSSID)
            ownBSSID->SetListOwnBSSID(nullptr);
    } else if (!settings->ownBSSIDs) {
        // No early return here: the seen-client part below still follows the settings, and false
        // is reported at the end.
        XTRACE(caller, "Missing list of own BSSID!");
        result = false;
    } else {
        // m_family 1 passes true and picks the 1.1.73 table, 0 passes false and picks 1.1.59, -1
        // takes the constructor without the flag.
        if (!m_scannedAPs)
            m_scannedAPs = m_family < 0 ? new CScannedAPsCreator(owner, m_member, m_device, settings->scannedAPs)
                                        : new CScannedAPsCreator(owner, m_member, m_device, settings->scannedAPs,
                                                                 m_family != 0);
        if (ownBSSID)
            ownBSSID->SetListOwnBSSID(settings->ownBSSIDs);
        else
            XTRACE(caller, "Missing own BSSID creator!");
    }
    if (!settings->seenClients) {
        DeleteSeenClients();
    } else if (!m_seenClients) {
        m_seenClients = m_family < 0 ? new CSeenClientsCreator(owner, m_member, m_device, settings->seenClients)
                                     : new CSeenClientsCreator(owner, m_member, m_device, settings->seenClients,
                                                               m_family != 0);
    }
    return result;
}
