// The antenna alignment window of a point-to-point WLAN link: the check list, the remote
// stations of the link, the repeated Get of the chosen station's signal with its display,
// histogram and tones.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "companion/skyra.h"
#include "source/zmoid.h"
#include "util/CListCommon.h"
#include "util/CWndBase.h"
#include "util/VarValue.h"
#include "util/WndControls.h"
#include "views/zmwndlist.h"

class CUtilTimer;
struct ObjDevice;
struct SnmpLibColumn;
struct SnmpLibGetRequest;

enum : UINT {
    WM_APP_P2P_STATION = WM_APP + 100,     // lParam a new RemoteStation
    WM_APP_P2P_STATIONS_DONE = WM_APP + 101,
    WM_APP_P2P_SIGNAL = WM_APP + 102,      // lParam the signal value of one answer
    WM_APP_P2P_ENDED = WM_APP + 103,       // the measurement has ended
};

enum P2PLinkKind : int { P2P_KIND_INTERPOINT_AP = 1, P2P_KIND_WDS_LINKS = 2 };

// Where the tones go: the system's sound function unless a test puts its own. play gets the
// resource's name and bytes, or two nulls to stop any sound; without loop it returns when
// the tone has played.
struct P2PSoundSink {
    void (*play)(const char* name, const void* wave, bool loop);
};
// Null restores the system's sound function.
void xP2PAdjustSetSoundSink(const P2PSoundSink* sink);

// The open function of the dispatcher's row "P2PAdjust": a new dialog, or null.
HWND xP2PAdjustDevViewShow(HWND mainWindow, ObjDevice* device, const char* name, const char* parameters,
                           BYTE show);
void xP2PAdjustInstall();

// The kind named by "Type" of a parameter list (names and values): 1 unless it is "WDSLinks".
int P2PAdjustKindOf(const char* parameters);
// [Options] "P2PAdjustIntervall" of the ini file: 500 when missing, at least 250.
uint32_t P2PAdjustIntervalRead(const char* iniPath);
// The display text of a WDS link's index value.
std::string P2PAdjustIndexText(const VarValue& index);
// The pause between two beeps for a value below the maximum.
uint32_t P2PAdjustBeepPause(uint32_t value, uint32_t maximum);

struct RemoteStation {
    std::string text;
    VarValue index;
};

class CListMACRemoteStation : public CListCommon {
public:
    CListMACRemoteStation();
    // Takes the station; false (station freed) when it cannot be stored.
    bool Append(RemoteStation* station);
    const RemoteStation* At(uint32_t index) const { return static_cast<const RemoteStation*>(GetAt(index)); }
};

// The running measurement: its flags are shared with the SNMP layer's threads.
struct P2PMeasurement {
    std::atomic<uint8_t> cancel{0};
    bool closePending = false;
};

struct P2PAdjustWindowData : WndInfo {
    int kind = P2P_KIND_INTERPOINT_AP;
    std::atomic<uint8_t> walkCancel{0};
    bool walkRunning = false;
    bool walkClosePending = false;
    bool acoustic = false;
    bool lowTone = false;
    CUtilTimer* beepTimer = nullptr;
    int beepPhase = 0;
    uint32_t beepLength = 100;
    uint32_t pause = 1000;
    uint32_t present = 0;
    uint32_t maximum = 0;
    CListMACRemoteStation* stations = nullptr;
    CCombobox* combo = nullptr;
    void* histogram = nullptr;
    P2PMeasurement* measurement = nullptr;
    ObjOid pollOid = {};
    uint32_t interval = 500;
    VarValue stationIndex;
};

class CCreateWndP2PAdjust : public CDlgBase {
public:
    CCreateWndP2PAdjust(const WndCreateInfo& create, int kind, const char* title);
    ~CCreateWndP2PAdjust() override;

    const P2PAdjustWindowData& Data() const { return m_data; }
    bool HasHistogram() const { return m_data.histogram != nullptr; }

    static void gTimerBeep(HWND window, UINT message, UINT_PTR id, DWORD time, void* userData);

protected:
    INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnNcDestroy() override { delete this; }

private:
    INT_PTR OnMsg_WM_INITDIALOG();
    INT_PTR OnMsg_WM_COMMAND(WORD id);
    INT_PTR OnMsg_WM_CLOSE();
    INT_PTR OnMsg_WM_DESTROY();
    INT_PTR OnMsg_WM_APP_P2P_STATION(RemoteStation* station);
    INT_PTR OnMsg_WM_APP_P2P_STATIONS_DONE();
    INT_PTR OnMsg_WM_APP_P2P_SIGNAL(uint32_t value);
    INT_PTR OnMsg_WM_APP_P2P_ENDED();

    void LoadHistogram();
    void SetFont();
    void OnCheckList(WORD id, bool checked);
    void Enable(std::initializer_list<int> ids, bool enable);
    const ObjOid* Uses(size_t position) const;
    SnmpLibGetRequest* NewRequest(int32_t count, const std::atomic<uint8_t>* cancel) const;
    void MACRemoteStationLoad();
    static void gMACRemoteStationAPListSet(void* argument, SnmpLibColumn* columns, int32_t count,
                                           const VarValue* index);
    static void gMACRemoteStationWDSLinksSet(void* argument, SnmpLibColumn* columns, int32_t count,
                                             const VarValue* index);
    static void gStationsDone(HWND window, void* argument, int32_t status);
    void StartSignalPoll();
    static void gSignalSet(void* argument, SnmpLibColumn* columns, int32_t count, const VarValue* index);
    static void gSignalDone(HWND window, void* argument, int32_t status);
    void Stop();
    void SetAcoustic(uint32_t value);
    void CalcBeepPause(uint32_t value);
    void EndTones();
    static void PlayResource(const char* name, bool loop);

    P2PAdjustWindowData m_data;
    std::string m_title;
    HMODULE m_dll = nullptr;
    SkyraHistogramApi m_api = {};
    HFONT m_font = nullptr;
};
