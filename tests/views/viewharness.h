// In-process harness of the device views: hidden main windows of the main edition with the
// real engine and SNMP layer, snmpd serving the simulated device below the test arc, devices
// with community and with SNMPv3 access, a fresh ini file, and readers of what a view shows.
// Every view test uses it; one description fixture per view issue lies in
// tests/fixtures/dsc/views, value fixtures in tests/fixtures/simdevice/views.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/testsupport.h"
#include "support/unixhost.h"
#include "views/zmplugin.h"

struct ObjDevice;

namespace viewtest {

// The test arc: a description's root, each view link one sub-arc below it.
constexpr char kArc[] = ".1.3.6.1.4.1.32473.99";
// Write login of the community devices, as snmpd's rwcommunity knows it.
constexpr char kAdmin[] = "root";
constexpr char kPassword[] = "secret";
// SNMPv3 user of the v3 devices (SHA-256, AES-256).
constexpr char kV3User[] = "skyview";
constexpr char kV3Password[] = "viewpass-256";

class ViewHarness {
public:
    // dsc: file name in tests/fixtures/dsc/views; the devices are of deviceType.
    ViewHarness(const std::string& dsc, const std::string& deviceType);
    ~ViewHarness();
    ViewHarness(const ViewHarness&) = delete;
    ViewHarness& operator=(const ViewHarness&) = delete;

    // values: "OID TYPE VALUE" lines below kArc (simdevice.py's types, and "c64" for a 64-bit
    // column: decimal text for the community devices, which speak SNMPv1, Counter64 for the
    // SNMPv3 ones), or the name of a file in tests/fixtures/simdevice/views. False (reason in Error()) when a part did not start.
    bool Start(const std::string& values);
    const std::string& Error() const { return error_; }

    // The first main window (normal) and another one on demand.
    HWND main() const { return main_; }
    HWND NewMain(bool temporary);
    // The community device and the SNMPv3 device of the first main window (each at an snmpd of
    // its own, both serving the values).
    ObjDevice* device() const { return device_; }
    ObjDevice* v3device() const { return v3device_; }
    // A further device of the main window at an address of 127.0.0.1 (another type when given).
    ObjDevice* AddDevice(HWND mainWindow, int port, bool v3, const char* type = nullptr);
    // Deletes a device of the harness as its main window's delete command does once the
    // user agreed (its views told to close, then the device freed).
    void DeleteDevice(ObjDevice* device);
    // Requests made from now on wait this long for an answer: a peer's scripted late answers
    // then stay far inside it on a loaded machine (the next Start sets the program's own again).
    static void SetAnswerTimeout(int ms);
    // The port of the community devices' agent, or of the SNMPv3 devices' one.
    int agentPort(bool v3 = false) const;

    // xPluginDevCommandRun(main, device, module, action); the kind's window of the device
    // in that main window afterwards (null when none).
    HWND Open(const char* module, PluginKind kind, ObjDevice* device, HWND mainWindow = nullptr,
              const char* action = "OpenView");
    HWND Find(PluginKind kind, ObjDevice* device, HWND mainWindow = nullptr) const;
    // Pumps messages until the view's record says idle (and the queue is empty).
    bool WaitIdle(HWND view, int ms = 20000);
    bool WaitFor(const std::function<bool()>& cond, int ms = 20000);
    // A view that shows itself once it is ready (after its first request): shown, then idle.
    bool WaitShownIdle(HWND view, int ms = 20000);
    void Pump(int ms);

    // The ini file of this harness and one of its values ("<none>" when missing).
    const std::string& ini() const { return ini_; }
    std::string Ini(const char* section, const std::string& key) const;
    std::string IniText() const;
    // The device key of the ini file ("[OpenWindows]", window state).
    std::string Key(ObjDevice* device) const;

    // The simulated device's values (replaced whole), its SET log and requests.
    void SetValues(const std::string& values);
    std::vector<std::string> Sets() const;
    void ClearSets();
    std::string Requests() const;
    std::string Trace() const;
    // A fresh folder of the test.
    const skytest::TempDir& dir() const { return dir_; }

private:
    ObjDevice* MakeDevice(HWND mainWindow, int port, bool v3, const char* type);

    std::string dsc_, type_, error_;
    skytest::TempDir dir_;
    std::string ini_, valuesPath_, valuesV3Path_, setLog_, requestLog_, tracePath_;
    std::unique_ptr<skytest::SnmpAgent> agent_, agentV3_;
    bool layer_ = false;
    HWND main_ = nullptr;
    std::vector<HWND> mains_;
    ObjDevice* device_ = nullptr;
    ObjDevice* v3device_ = nullptr;
    std::vector<ObjDevice*> devices_;
    int hostCount_ = 0;
};

// Value lines (or a fixture's name) with full OIDs below kArc, "c64" as a decimal text: the
// value file of a scripted peer.
std::string PeerValues(const std::string& values);
// The view fixture tests/fixtures/simdevice/views/<name>.values with a version text at the
// suffix (".21.1.0" style) appended; none for an empty version.
std::string FixtureWithVersion(const char* name, const char* suffix, const std::string& version);

// ---- what a view shows ------------------------------------------------------------------

HWND ListOf(HWND view);
std::vector<std::vector<std::string>> Rows(HWND list);
std::vector<std::string> Column(HWND list, int column);
std::vector<std::string> Headers(HWND list);
// Image index of a row in the list's small image list.
int RowImage(HWND list, int row);
std::string WindowText(HWND window);
// The date and time with seconds a view shows for seconds since 1900.
std::string TimeText(uint32_t seconds);
// Menu item state of a command of the window's menu, after WM_INITMENU (MF_GRAYED, MF_CHECKED).
UINT MenuState(HWND window, UINT id);
// Clicks a column header as the list view reports it.
void ClickHeader(HWND view, int column);
// The image index of a row; selects every row.
int ItemImage(HWND list, int item);
void SelectAll(HWND list);

// ---- dialogs ---------------------------------------------------------------------------

// Drives the first visible dialog ("#32770") of this process whose caption or one of whose
// controls' texts contains match, from a thread of its own, while the test sits in the modal
// loop; waits up to 15 s for it. The destructor waits for the thread.
class DialogDriver {
public:
    DialogDriver(const std::string& match, std::function<void(HWND)> act);
    ~DialogDriver();
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;
    bool Found() const { return found_; }
    // Texts of the dialog's controls when it was found, joined by "\n".
    const std::string& Texts() const { return texts_; }

    // Actions.
    static std::function<void(HWND)> Press(int id);
    // Fills the write-access prompt and presses OK.
    static std::function<void(HWND)> Login(const char* admin, const char* password);
    // Types a path into a file dialog and presses OK; with stillOpen it notes whether the
    // dialog refused the file (it is still shown once OK was handled) and then cancels it.
    static std::function<void(HWND)> FilePath(const std::string& path, bool* stillOpen = nullptr);

private:
    std::atomic<bool> found_{false};
    std::string texts_;
    std::thread thread_;
};

}  // namespace viewtest
