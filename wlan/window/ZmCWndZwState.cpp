// State files of the WLAN main window: the five files written through the model's walks, the
// delayed saves on one-shot timers, the readers, and the start-up that restores them.
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/CMLWriter.h"
#include "util/utrace.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCOwnBSSID.h"
#include "wlan/window/ZmCWndZw.h"

UTIL_TRACE_MODULE("ZmCWndZw.cpp", "Skyra")

namespace {

enum : int { FILE_AP = 0, FILE_WLC = 1, FILE_RAPD = 2, FILE_RCD = 3, FILE_OWNBSSID = 4 };

struct StateFile {
    const char* root;
    const char* version;
    const char* writer;
};
const StateFile kFiles[5] = {
    {"WLANAP", "8.90", "CWndZw::StoreInfoDevices"},
    {"WLANController", "7.22", "CWndZw::StoreInfoWLCs"},
    {"WLANRogueAPDetection", "6.20", "CWndZw::StoreInfoScannedAP"},
    {"WLANRogueClientDetection", "6.20", "CWndZw::StoreInfoSeenClients"},
    {"WLANOwnBSSID", "6.20", "CWndZw::StoreInfoOwnBSSID"},
};

int FileOfTimer(UINT timerId)
{
    return timerId >= CWndZw::TIMER_STORE_DEVICES && timerId <= CWndZw::TIMER_STORE_SEEN_CLIENTS
               ? static_cast<int>(timerId - CWndZw::TIMER_STORE_DEVICES)
               : -1;
}

}  // namespace

// ---------------------------------------------------------------- writing

bool CWndZw::IsSavePending(UINT timerId) const
{
    int file = FileOfTimer(timerId);
    return file >= 0 && m_savePending[file] != 0;
}

void CWndZw::ScheduleStore(UINT timerId)
{
    int file = FileOfTimer(timerId);
    if (file < 0 || IsTemporary() || m_savePending[file])
        return;
    if (!SetTimer(Hwnd(), timerId, STORE_DELAY_MS, nullptr)) {
        XTRACE(kFiles[file].writer, "Set timer failed!");
        return;
    }
    m_savePending[file] = 1;
}

void CWndZw::KeepRefusedFile(int file)
{
    if (!m_keepBeforeWrite[file])
        return;
    m_keepBeforeWrite[file] = 0;
    std::string backup = std::string(m_stateFiles[file]) + ".bak";
    if (!CopyFileA(m_stateFiles[file], backup.c_str(), FALSE))
        XTRACE(kFiles[file].writer, "Keeping %s failed (%lu)!", backup.c_str(), GetLastError());
}

bool CWndZw::WriteStateFile(int file)
{
    if (IsTemporary())
        return false;
    if (file < FILE_OWNBSSID && m_savePending[file]) {
        KillTimer(Hwnd(), TIMER_STORE_DEVICES + static_cast<UINT>(file));
        m_savePending[file] = 0;
    }
    KeepRefusedFile(file);
    CXMLWriter writer(m_stateFiles[file]);
    writer.AddComment("DON'T MODIFY THIS FILE!");
    writer.OpenElement(kFiles[file].root);
    writer.AddElement("Version", kFiles[file].version);
    if (m_tree) {
        switch (file) {
        case FILE_AP: m_tree->StoreInfoDevices(&writer); break;
        case FILE_WLC: m_tree->StoreInfoWLCs(&writer); break;
        case FILE_RAPD: m_tree->StoreInfoScannedAPs(&writer); break;
        case FILE_RCD: m_tree->StoreInfoSeenClients(&writer); break;
        default: break;
        }
    }
    if (file == FILE_OWNBSSID && m_rogue.ownBSSIDs)
        m_rogue.ownBSSIDs->StoreInfoOwnBSSID(&writer);
    writer.CloseElement();
    return writer.HasFile();
}

void CWndZw::StoreInfoDevices(bool now)
{
    if (now)
        WriteStateFile(FILE_AP);
    else
        ScheduleStore(TIMER_STORE_DEVICES);
}

void CWndZw::StoreInfoWLCs(bool now)
{
    if (now)
        WriteStateFile(FILE_WLC);
    else
        ScheduleStore(TIMER_STORE_WLCS);
}

void CWndZw::StoreInfoScannedAP(bool now)
{
    if (now)
        WriteStateFile(FILE_RAPD);
    else
        ScheduleStore(TIMER_STORE_SCANNED_APS);
}

void CWndZw::StoreInfoSeenClients(bool now)
{
    if (now)
        WriteStateFile(FILE_RCD);
    else
        ScheduleStore(TIMER_STORE_SEEN_CLIENTS);
}

void CWndZw::StoreInfoOwnBSSID()
{
    WriteStateFile(FILE_OWNBSSID);
}

// ---------------------------------------------------------------- paths

std::string CWndZw::SplitTreePath(const char* path) const
{
    std::string result;
    const char* p = path ? path : "";
    for (;;) {
        size_t n = std::strcspn(p, "\\");
        std::string segment(p, n);
        char name[257] = "";
        char* text = name;
        if (FolderAliasTable().TextToText(segment.c_str(), &text, sizeof name) && text)
            segment = text;
        result += segment;
        if (!p[n])
            break;
        result += '\\';
        p += n + 1;
    }
    return result;
}

void CWndZw::StoreStateFilesAtEnd()
{
    if (IsTemporary())
        return;
    StoreInfoDevices(true);
    if (m_wlcDevices)
        StoreInfoWLCs(true);
    if (m_rogue.scannedAPs) {
        StoreInfoScannedAP(true);
        StoreInfoOwnBSSID();
    }
    if (m_rogue.seenClients)
        StoreInfoSeenClients(true);
}
