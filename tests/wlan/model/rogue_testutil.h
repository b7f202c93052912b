// Rogue-detection test support: a clock the test sets, typed values and scan rows, and a host
// with the rogue folders that files new members into "New APs" or "New Clients", moves them
// on 13041 to 13043 and records the alarms it is posted.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "source/value_builders.h"
#include "support/testsupport.h"
#include "wlan/model/ZmCGroupZwMember.h"
#include "wlan/model/ZmCListviewRD.h"
#include "wlan/model/ZmCOwnBSSID.h"
#include "wlan_host.h"

namespace roguetest {

inline uint64_t g_now = 0;
inline void TestClock(FILETIME* now)
{
    *now = xWlanFt(g_now);
}

// A local time as a FILETIME value.
inline uint64_t LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    FILETIME ft{};
    SystemTimeToFileTime(&st, &ft);
    return xWlanFt64(ft);
}

// hh:mm:ss of a FILETIME value.
inline std::string ClockText(uint64_t t)
{
    FILETIME ft = xWlanFt(t);
    SYSTEMTIME st{};
    FileTimeToSystemTime(&ft, &st);
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", st.wHour, st.wMinute, st.wSecond);
    return text;
}

inline VarValue Octets(const char* bytes, uint32_t length)
{
    VarValue v;
    v.SetOctets(bytes, length);
    return v;
}

// A scan row of an access point (11 values) or, with a scanner address, of a controller (13).
struct ScanRow {
    CTableRow row;
    ScanRow(const char* bssid6, uint32_t interfaceIndex, const char* ssid, int encryption, int band, uint32_t channel,
            int mode, uint32_t signal, int32_t noise, const char* ident, uint32_t age, const VarValue* scanner = nullptr)
        : row(0, "x", scanner ? SCAN_WLC_VALUES : SCAN_VALUES)
    {
        VarValue* v = row.values;
        if (bssid6)
            v[SCAN_BSSID] = Octets(bssid6, 6);
        v[SCAN_INTERFACE] = Num(interfaceIndex);
        if (ssid)
            v[SCAN_SSID] = Text(ssid);
        if (encryption >= 0)
            v[SCAN_ENCRYPTION] = Num(static_cast<uint32_t>(encryption));
        if (band >= 0)
            v[SCAN_BAND] = Num(static_cast<uint32_t>(band));
        v[SCAN_CHANNEL] = Num(channel);
        if (mode >= 0)
            v[SCAN_MODE108] = Num(static_cast<uint32_t>(mode));
        v[SCAN_SIGNAL] = Num(signal);
        v[SCAN_NOISE] = Num(static_cast<uint32_t>(noise));
        if (ident)
            v[SCAN_IDENT] = Text(ident);
        v[SCAN_AGE] = Num(age);
        if (scanner)
            v[SCAN_WLC_ADDRESS] = *scanner;
    }
};

// A seen-client row of an access point (5 values) or of a controller (7).
struct SeenRow {
    CTableRow row;
    SeenRow(const char* mac6, uint32_t interfaceIndex, uint32_t signal, uint32_t ageMinutes, const char* ssid,
            const VarValue* scanner = nullptr)
        : row(0, "x", scanner ? SEEN_WLC_VALUES : SEEN_VALUES)
    {
        VarValue* v = row.values;
        if (mac6)
            v[SEEN_MAC] = Octets(mac6, 6);
        v[SEEN_INTERFACE] = Num(interfaceIndex);
        v[SEEN_SIGNAL] = Num(signal);
        v[SEEN_AGE] = Num(ageMinutes);
        if (ssid)
            v[SEEN_SSID] = Text(ssid);
        if (scanner)
            v[SEEN_WLC_ADDRESS] = *scanner;
    }
};

// Feeds a table to the reader as a walk delivers it: one packet of values, then one of end markers.
inline void Walk(CScannedAPsCreator& reader, const std::vector<ScanRow*>& rows)
{
    static const char* const kColumns[SCAN_VALUES] = {
        "1.1.3.34.1.1",  "1.1.3.34.1.15", "1.1.3.34.1.2",  "1.1.3.34.1.13", "1.1.3.34.1.16", "1.1.3.34.1.8",
        "1.1.3.34.1.17", "1.1.3.34.1.10", "1.1.3.34.1.11", "1.1.3.34.1.23", "1.1.3.34.1.25",
    };
    int n = 0;
    for (ScanRow* r : rows) {
        ++n;
        for (uint32_t i = 0; i < SCAN_VALUES; ++i) {
            std::string oid = std::string(kColumns[i]) + ".2.17.34.51.68." + std::to_string(n);
            reader.Update(oid.c_str(), kColumns[i], r->row.values[i]);
        }
    }
    reader.UpdateFinished();
    for (const char* column : kColumns)
        reader.Update(nullptr, column, VarValue());
    reader.UpdateFinished();
}

// The alarm texts posted with 13045.
struct Alarm {
    std::string text;
    int32_t kind;
};

// Host with "New APs" (1), "Own APs" (4), "Known APs" (3), "New Clients" (1) and "Known Clients"
// (3); an ini file of its own; the clock set to 2026-12-26 10:00:30.
class RogueHost {
public:
    RogueHost()
        : host(new wlantest::WlanHost()),
          newAPs(RD_CLASS_NEW, true),
          ownAPs(RD_CLASS_OWN, true),
          knownAPs(RD_CLASS_KNOWN, true),
          newClients(RD_CLASS_NEW, true),
          knownClients(RD_CLASS_KNOWN, true),
          ini(dir.file("Skyrawave.ini"))
    {
        g_now = LocalTime(2026, 12, 26, 10, 0, 30);
        xWlanSetClock(TestClock);
        xWlanSetIniFile(ini.c_str());
        host->answers[IDM_WLAN_RAPD_NEW] = [this](LPARAM l) {
            auto* request = reinterpret_cast<CRogueNewMember*>(l);
            if (refuseMembers)
                return LRESULT{0};
            return reinterpret_cast<LRESULT>(
                newAPs.AddGroupMemberRAPD(host->Hwnd(), static_cast<CScannedAPView*>(request->view), apView));
        };
        host->answers[IDM_WLAN_RCD_NEW] = [this](LPARAM l) {
            auto* request = reinterpret_cast<CRogueNewMember*>(l);
            if (refuseMembers)
                return LRESULT{0};
            return reinterpret_cast<LRESULT>(
                newClients.AddGroupMemberRCD(host->Hwnd(), static_cast<CSeenClientView*>(request->view), clientView));
        };
        host->answers[IDM_WLAN_RAPD_CHECK_OWN] = [this](LPARAM l) {
            auto* view = reinterpret_cast<CScannedAPView*>(l);
            if (ownBSSIDs && ownBSSIDs->Find(view->GetKey()))
                Move(view, ownAPs);
            return LRESULT{0};
        };
        host->answers[IDM_WLAN_RAPD_TO_NEW] = [this](LPARAM l) {
            Move(reinterpret_cast<CScannedAPView*>(l), newAPs);
            return LRESULT{0};
        };
        host->answers[IDM_WLAN_RAPD_ALARM] = [this](LPARAM l) {
            auto* alarm = reinterpret_cast<CRogueAlarm*>(l);
            alarms.push_back({alarm->text ? alarm->text : "", alarm->kind});
            xWlanFreeAlarm(alarm);
            return LRESULT{0};
        };
    }
    ~RogueHost()
    {
        xWlanSetClock(nullptr);
        xWlanSetIniFile(nullptr);
    }

    void Option(const char* key, const char* value)
    {
        WritePrivateProfileStringA("Options", key, value, ini.c_str());
    }
    static void Move(CScannedAPView* view, CGroupCommon& to)
    {
        CGroupRAPDMember* member = view ? view->GetMember() : nullptr;
        if (!member || member->GetGroup() == &to)
            return;
        member->BecomeInvisible();
        member->GetGroup()->DetachGroupMember(member);
        to.InsertGroupMember(member);
    }
    // Commands with that id the host got.
    size_t Count(UINT id) const
    {
        size_t n = 0;
        for (const wlantest::Command& c : host->commands)
            n += LOWORD(c.id) == id ? 1 : 0;
        return n;
    }
    // Runs the posted messages of the host.
    void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, host->Hwnd(), 0, 0, PM_REMOVE)) {
            wlantest::t_dispatching = &msg;
            DispatchMessageA(&msg);
            wlantest::t_dispatching = nullptr;
        }
    }

    skytest::TempDir dir;
    std::unique_ptr<wlantest::WlanHost> host;
    CGroupRAPD newAPs;
    CGroupRAPD ownAPs;
    CGroupRAPD knownAPs;
    CGroupRCD newClients;
    CGroupRCD knownClients;
    std::string ini;
    CListviewRAPD* apView = nullptr;
    CListviewRCD* clientView = nullptr;
    CListOwnBSSID* ownBSSIDs = nullptr;
    bool refuseMembers = false;
    std::vector<Alarm> alarms;
};

}  // namespace roguetest
