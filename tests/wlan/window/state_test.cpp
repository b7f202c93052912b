// The state files of the WLAN main window: the five files written from a tree built through the
// model and compared with golden files, the delayed saves on their one-shot timers, the alias
// paths, and that a temporary window touches no file.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <fstream>
#include <functional>
#include <vector>
#include <memory>
#include <sstream>
#include <string>

#include "app/common/ZmOptions.h"
#include "app/common/ZmOptions_res.h"
#include "source/trace_capture.h"
#include "support/dialog_driver.h"
#include "util/CFileReplace.h"
#include "util/CSettingsPath.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCGroupWLCMember.h"
#include "wlan/model/ZmCGroupZwMember.h"
#include "wlan/model/ZmCListviewRD.h"
#include "wlan/model/ZmCScannedAP.h"
#include "wlan/model/ZmCSeenClient.h"
#include "wlan/model/ZmCWLC.h"
#include "wlan/model/ZmCWLCLists.h"
#include "wlan/model/wlan_host.h"
#include "wlan/window/ZmCWndZw.h"
#include "wlan/window/ZmCWndZwCmd_res.h"
#include "wlan/window/ZmCWndZw_res.h"

namespace {

// Drives a real CWndZw by window messages and direct store calls, then compares the text on disk
// with fixtures or looks at the tree the window made from it. State clears the settings files,
// starts SNMP and opens the window; StateTree adds devices and controllers made by hand. Files and
// options are put in place before Open, because the window reads them as it starts. The rogue
// files are read later than the others, so a test waits for them before it looks at their folders.
// Tests that open several windows reuse one fixture, whose hwnd tells whether a window is still to
// be destroyed.
const char* const kFileNames[5] = {"WLANAP.xml", "WLANController.xml", "WLANRogueAPDetection.xml",
                                   "WLANRogueClientDetection.xml", "WLANOwnBSSID.xml"};

// Depends on CSettingsPath::Initialize having run, which InitOnce does at the top of SetUp; no
// path may be asked for earlier, for example from a static initializer.
std::string SettingsFile(const char* name)
{
    return CSettingsPath::GetFileWithPath(name, SETTINGS_LOCATION_ROAMING);
}

void InitOnce()
{
    // GoogleTest makes a new fixture for each test and calls SetUp every time, while the set-up
    // here is for the whole process, so a static flag lets it through once.
    static bool done = false;
    if (done)
        return;
    done = true;
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_COOL_CLASSES | ICC_USEREX_CLASSES};
    InitCommonControlsEx(&icc);
    g_skyra.instance = GetModuleHandleA(nullptr);
    CSettingsPath::Initialize("wlan_window_state_test.ini", "Movaru", "SkyrawaveStateTest", true);
}

// The file's text with the line ends of the platform taken out; "<none>" when it is missing.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<none>";
    std::stringstream s;
    s << in.rdbuf();
    std::string text;
    for (char c : s.str())
        if (c != '\r')
            text += c;
    return text;
}

// SKY_WRITE_GOLDEN=1 writes what the window wrote as the new golden file.
std::string Golden(const char* name, const std::string& written = std::string())
{
    // With no buffer the call returns the size the value would need, which is not zero once the
    // variable is set, whatever its value. Just the layout test of StateTree passes a written
    // text, so a golden run renews WLANAP.xml and WLANController.xml and leaves the other fixtures
    // alone.
    if (!written.empty() && GetEnvironmentVariableA("SKY_WRITE_GOLDEN", nullptr, 0)) {
        // The stream closes at the end of this block, so the text is on disk before the return
        // below reads it back; in such a run the caller compares the output with itself.
        std::ofstream out(skytest::SourcePath(std::string("tests/fixtures/wlan/state/") + name), std::ios::binary);
        out << written;
    }
    return ReadText(skytest::SourcePath(std::string("tests/fixtures/wlan/state/") + name));
}

void RemoveStateFiles()
{
    for (const char* name : kFileNames) {
        DeleteFileA(SettingsFile(name).c_str());
        // The backups must go too: several tests take a missing .bak as the sign that no file was
        // refused, and one left from an earlier round would fail them. Deleting a file that does
        // not exist just fails and is ignored.
        DeleteFileA((SettingsFile(name) + ".bak").c_str());
    }
}

void Install(const char* name, const std::string& text)
{
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and complete before a window opens it.
    std::ofstream(SettingsFile(name), std::ios::binary) << text;
}

void InstallGolden(const char* name)
{
    // The copy has bare '\n' line ends, because Golden reads through ReadText. That does not
    // disturb the later comparisons, which drop '\r' on both sides.
    Install(name, Golden(name));
}

std::string IniFile()
{
    return SettingsFile("Skyrawave.ini");
}

void SetOption(const char* key, const char* value)
{
    // Keys stay in the ini file until SetUp or TearDown deletes it, so in a test with several
    // rounds a value holds for the following windows as well, until it is set again.
    WritePrivateProfileStringA("Options", key, value, IniFile().c_str());
}

// Fixture for one window at a time. The helpers that use ASSERT macros return void, as those
// macros demand, and pass their results on through the fields.
class State : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitOnce();
        // Everything an earlier run may have left goes before any window exists, since a window
        // would restore it. If SNMP does not start, the fatal failure keeps the test body from
        // running, but TearDown still runs.
        RemoveStateFiles();
        DeleteFileA(SettingsFile("Skyrawave.ini").c_str());
        DeleteFileA(SettingsFile("Skyrawave.lst").c_str());
        ASSERT_NE(snmptest::InitOnFreePort(), 0);
        // entries of the files are years old: nothing is removed while a test runs
        SetOption("RemoveOldEntriesRAPD", "0");
        SetOption("RemoveOldEntriesRCD", "0");
    }
    void TearDown() override
    {
        // A test that stopped at a failed ASSERT leaves its window open, and one that sent
        // WM_CLOSE itself may leave a handle to a window already gone; the check covers both. The
        // window goes before SNMP stops, and the files go last, so that nothing written on the way
        // down reaches the next test.
        if (hwnd && IsWindow(hwnd))
            DestroyWindow(hwnd);
        skytest::PumpMessages();
        xSnmpExit();
        RemoveStateFiles();
        DeleteFileA(SettingsFile("Skyrawave.ini").c_str());
        DeleteFileA(SettingsFile("Skyrawave.lst").c_str());
    }
    void Open(bool temporary = false)
    {
        StartOptions options = {};
        options.edition = START_EDITION_WLAN;
        options.mode = temporary ? START_MODE_TEMPORARY : START_MODE_NORMAL;
        window = new CWndZw(GetModuleHandleA(nullptr), skytest::ExePath().c_str(), options);
        hwnd = window->Hwnd();
        ASSERT_NE(nullptr, hwnd);
        // before the start-up schedules its saves
        if (storeDelay)
            window->SetStoreDelay(storeDelay);
        // Part of the start-up runs from the message queue, including the scheduling of the first
        // saves, so the tree is fetched and checked only after the queue is worked off.
        skytest::PumpMessages();
        tree = window->GetTreeview();
        ASSERT_NE(nullptr, tree->GetRootItem());
    }
    // Waits for the rogue files read one second after the start.
    bool WaitRestored(const std::function<bool()>& done) { return wlantest::PumpUntil(done, 20000); }
    // Members of the folder at a path of names; -1 without folder.
    int Members(const char* path)
    {
        HTREEITEM item = tree->FindGroupItem(path);
        CGroupCommon* group = item ? tree->GetGroup(item) : nullptr;
        if (!group)
            return -1;
        // Counts the members of this folder, one for each radio in the case of access points, and
        // not its subfolders. Zero means that the folder exists without members, which the tests
        // keep apart from -1.
        return static_cast<int>(group->GetMembers()->GetCount());
    }
    bool HasFolder(const char* path) { return tree->FindGroupItem(path) != nullptr; }
    // The timer was armed (it is killed by the test).
    bool TakeTimer(UINT id) { return KillTimer(hwnd, id) != FALSE; }

    // A window whose delayed saves come after storeDelay ms, with the rogue files read.
    void OpenQuick()
    {
        // The field is not reset, so each later Open in the same test gets the short delay too.
        // The wait below puts the rogue folders into the tree before the caller changes anything.
        storeDelay = 100;
        Open();
        ASSERT_TRUE(WaitRestored([&] { return !window->IsRestorePending(); }));
    }
    // A new folder in the root as the menu adds it (every file scheduled), and the timed saves
    // that follow.
    void AddFolderAndSave()
    {
        // The new folder goes below the selected item, so the root is selected first.
        TreeView_SelectItem(tree->GetHwnd(), tree->GetRootItem());
        SendMessageA(hwnd, WM_COMMAND, IDM_ZW_GROUP_ADD, 0);
        ASSERT_TRUE(wlantest::PumpUntil([&] {
            // Counts through the timer ids, which therefore have to be consecutive from the device
            // file to the seen-clients file. A single pending save keeps the wait going.
            for (UINT id = CWndZw::TIMER_STORE_DEVICES; id <= CWndZw::TIMER_STORE_SEEN_CLIENTS; ++id)
                if (window->IsSavePending(id))
                    return false;
            return true;
        }));
        // "No save pending" would also be true if none had been scheduled; the folder in the file
        // proves that a save ran. The search text has no closing tag, so it also matches a name
        // with something added after "New Group".
        ASSERT_NE(ReadText(SettingsFile("WLANAP.xml")).find("<Path>New Group"), std::string::npos);
    }
    // Rogue-AP (page 2) or rogue-client detection (page 3) switched in the options sheet.
    void SwitchDetection(int page, bool on)
    {
        // The driver has to be in place before the command is sent, because its callback is what
        // presses OK in the sheet.
        skytest::DialogDriver driver("Options", [page, on](HWND sheet) {
            // The page index counts from zero. The page is made current first, since the next
            // message returns the dialog of the current page only.
            SendMessageA(sheet, PSM_SETCURSEL, page, 0);
            HWND dialog = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
            int id = page == 2 ? IDC_OPT_RAPD_ACTIVE : IDC_OPT_RCD_ACTIVE;
            // A click toggles the box, so it is sent only when the state differs from the wanted
            // one; asking for the state already set changes nothing.
            if ((IsDlgButtonChecked(dialog, id) == BST_CHECKED) != on)
                skytest::Click(dialog, id);
            // Posted and not sent, so that this callback has returned before the sheet handles OK
            // and closes.
            PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        });
        SendMessageA(hwnd, WM_COMMAND, IDM_ZW_OPTIONS, 0);
        EXPECT_TRUE(driver.Found());
        skytest::PumpMessages();
    }
    void Close()
    {
        SendMessageA(hwnd, WM_CLOSE, 1, 0);
        skytest::PumpMessages();
        EXPECT_FALSE(IsWindow(hwnd));
        // Cleared so that TearDown and the callers that test hwnd do not touch a window that is
        // gone.
        hwnd = nullptr;
    }

    // The fixture never deletes the window object. It and tree are used only while hwnd names a
    // living window, and each Open sets all three anew.
    CWndZw* window = nullptr;
    HWND hwnd = nullptr;
    CTreeviewGroups* tree = nullptr;
    // Milliseconds handed to SetStoreDelay by Open; 0 leaves the window's own delay.
    UINT storeDelay = 0;
};

// The files of each feature as the golden files hold them.
struct Feature {
    // The name in the "Options" section that switches the feature, where "0" is off and "1" is on.
    const char* key;
    std::vector<const char*> files;
    int optionsPage;  // 0: switched only at the start
};
// The pages 2 and 3 are the numbers SwitchDetection takes. WLANAP.xml belongs to no entry, as it
// is written whatever is switched off, which is why AddFolderAndSave can look for its folder
// there.
const Feature kFeatures[] = {
    {"ActivatedWLC", {"WLANController.xml"}, 0},
    {"ActivatedRAPD", {"WLANRogueAPDetection.xml", "WLANOwnBSSID.xml"}, 2},
    {"ActivatedRCD", {"WLANRogueClientDetection.xml"}, 3},
};

TEST_F(State, ATimedSaveLeavesTheFilesOfASwitchedOffFeature)
{
    for (const Feature& f : kFeatures) {
        SCOPED_TRACE(f.key);
        RemoveStateFiles();
        for (const char* name : kFileNames)
            InstallGolden(name);
        // Both references run over the same array, so equal addresses mean the same feature. All
        // keys are written in each round because the ini file outlives it: the second round has to
        // set ActivatedWLC back to "1" while it sets ActivatedRAPD to "0".
        for (const Feature& other : kFeatures)
            SetOption(other.key, &other == &f ? "0" : "1");
        OpenQuick();
        AddFolderAndSave();
        for (const char* name : f.files) {
            EXPECT_EQ(ReadText(SettingsFile(name)), Golden(name)) << name;
            EXPECT_EQ(ReadText(SettingsFile(name) + ".bak"), "<none>") << name;
        }
        Close();
        // Checked once more because the close writes files on its own path, apart from the timers.
        for (const char* name : f.files)
            EXPECT_EQ(ReadText(SettingsFile(name)), Golden(name)) << name;
    }
}

TEST_F(State, AChangeSchedulesItsFileOnceAndTheTimerWritesTheFrame)
{
    // none of the files: the root with the controller and rogue folders, written as the frame only
    Open();
    // Collects the children of the root in the order the tree shows them, so the comparison below
    // checks the order as well as the names.
    std::vector<std::string> top;
    for (HTREEITEM c = TreeView_GetChild(tree->GetHwnd(), tree->GetRootItem()); c;
         c = TreeView_GetNextSibling(tree->GetHwnd(), c))
        top.push_back(tree->GetItemName(c, false));
    EXPECT_EQ(top, (std::vector<std::string>{"WLAN Controller", "Rogue AP Detection", "Rogue Client Detection"}));
    // the start-up schedules the access-point and controller files; their timers write them
    EXPECT_TRUE(window->IsSavePending(CWndZw::TIMER_STORE_DEVICES));
    EXPECT_TRUE(window->IsSavePending(CWndZw::TIMER_STORE_WLCS));
    EXPECT_FALSE(window->IsSavePending(CWndZw::TIMER_STORE_SCANNED_APS));
    // The timer message is sent by hand instead of waiting for the delay. The handler has to write
    // the file, end the pending state and kill its timer, which would otherwise fire again and
    // again; TakeTimer returning false shows that it was killed.
    SendMessageA(hwnd, WM_TIMER, CWndZw::TIMER_STORE_DEVICES, 0);
    SendMessageA(hwnd, WM_TIMER, CWndZw::TIMER_STORE_WLCS, 0);
    EXPECT_FALSE(window->IsSavePending(CWndZw::TIMER_STORE_DEVICES));
    EXPECT_FALSE(TakeTimer(CWndZw::TIMER_STORE_DEVICES));
    EXPECT_FALSE(TakeTimer(CWndZw::TIMER_STORE_WLCS));
    EXPECT_EQ(ReadText(SettingsFile("WLANAP.xml")), Golden("frame_only_WLANAP.xml"));

    // two changes posted: one timer
    PostMessageA(hwnd, WM_COMMAND, CWndZw::TIMER_STORE_DEVICES, 0);
    // The timer ids serve as command ids too: a posted WM_COMMAND with such an id asks for a
    // delayed save of that file.
    PostMessageA(hwnd, WM_COMMAND, CWndZw::TIMER_STORE_DEVICES, 0);
    PostMessageA(hwnd, WM_COMMAND, CWndZw::TIMER_STORE_SCANNED_APS, 0);
    skytest::PumpMessages();
    EXPECT_TRUE(window->IsSavePending(CWndZw::TIMER_STORE_DEVICES));
    EXPECT_TRUE(window->IsSavePending(CWndZw::TIMER_STORE_SCANNED_APS));
    EXPECT_FALSE(window->IsSavePending(CWndZw::TIMER_STORE_WLCS));
    // TakeTimer kills what it finds, so the first call proves that a timer ran and the second that
    // none is left after it.
    EXPECT_TRUE(TakeTimer(CWndZw::TIMER_STORE_DEVICES));
    EXPECT_FALSE(TakeTimer(CWndZw::TIMER_STORE_DEVICES));
    EXPECT_FALSE(TakeTimer(CWndZw::TIMER_STORE_WLCS));
    // a write at once ends the pending save and kills its timer
    window->StoreInfoScannedAP(true);
    EXPECT_FALSE(window->IsSavePending(CWndZw::TIMER_STORE_SCANNED_APS));
    EXPECT_FALSE(TakeTimer(CWndZw::TIMER_STORE_SCANNED_APS));
    // With false the method only arms the timer; with true, as above, it writes at once.
    window->StoreInfoSeenClients(false);
    EXPECT_TRUE(TakeTimer(CWndZw::TIMER_STORE_SEEN_CLIENTS));
}

// Devices made directly, known to no SNMP layer: nothing is polled.
CDevNew Params(const char* address, uint16_t port, const CSNMPUser& access, const char* host, const char* ident,
               int subMode)
{
    CDevNew params;
    CIPAddress a;
    a.FromString(address);
    params.Init(a, port, access, host, ident, nullptr, subMode);
    return params;
}

CSNMPUser EmptyCommunity()
{
    CSNMPUser access;
    access.SetCommunity("", 0);
    return access;
}

// Holds the controller devices and their result lists itself instead of using those of the window.
// The members in the window's tree point to them, so they have to outlive it.
class StateTree : public State {
protected:
    void TearDown() override
    {
        // The base class destroys the window first; clearing the controllers earlier would leave
        // tree members pointing to devices that are gone.
        State::TearDown();
        controllers.Clear();
    }
    CDevZw* AccessPoint(const char* address, const CSNMPUser& access, const char* host, const char* ident)
    {
        // The device is made for hwnd and entered in the window's own list, so Open has to come
        // first.
        auto* device = new CDevZw(hwnd, Params(address, 161, access, host, ident, DEVTYPE_SUBMODE_AP));
        window->GetAPDevices()->AddDevice(device);
        return device;
    }
    void Member(CGroupCommon* folder, CDevZw* device, uint32_t radio)
    {
        // One member stands for one radio of the device and works on the lists shared by the whole
        // window, so one device can be a member several times.
        folder->AddGroupMember(new CGroupZwMember(hwnd, device, window->GetAPList(), window->GetClientList(),
                                                  window->GetClients(), radio));
    }
    void Controller(CGroupCommon* folder, const char* address, uint16_t port, const CSNMPUser& access, const char* host,
                    const char* ident)
    {
        auto* device = new CDevWLC(hwnd, Params(address, port, access, host, ident, DEVTYPE_SUBMODE_CONTROLLER));
        controllers.AddDevice(device);
        ASSERT_NE(nullptr, folder->AddGroupMemberWLC(hwnd, device, nullptr, nullptr, nullptr, nullptr, &networks,
                                                     &bssids, &aps, nullptr, nullptr));
    }
    // Access points in "Floor 1" (one on three radios), an empty "Store", one in the root;
    // controllers in "Hall" below the controller root and an empty controller folder.
    void BuildDeviceTree()
    {
        CGroupCommon* root = tree->GetRootGroup();
        CGroupCommon* floor = tree->GetCreateGroup("Floor 1", GROUP_AP);
        ASSERT_NE(nullptr, floor);
        ASSERT_NE(nullptr, tree->GetCreateGroup("Store", GROUP_AP));
        CDevZw* three = AccessPoint("127.0.0.21", CSNMPUser("pub&lic", 3, "", 0), nullptr, "SWAP310");
        // Three members share one device, which is why the test that reads the files back expects
        // 3 members in "Floor 1" but only 2 devices in the list: this one and the one in the root.
        for (uint32_t radio = 0; radio < 3; ++radio)
            Member(floor, three, radio);
        Member(root, AccessPoint("::1%1", CSNMPUser("admin", "secret123", "secret123"), "ap-six", "SWAP210"), 1);
        CGroupCommon* hall = tree->GetCreateGroup("WLAN Controller\\Hall", GROUP_WLC);
        ASSERT_NE(nullptr, hall);
        ASSERT_NE(nullptr, tree->GetCreateGroup("WLAN Controller\\Empty", GROUP_WLC));
        // The two controllers differ in address family, port, access data and host name, so that
        // the file shows each of these in two forms.
        Controller(hall, "127.0.0.31", 1161, EmptyCommunity(), nullptr, "SWC50");
        Controller(hall, "::1%1", 161, CSNMPUser("admin", "secret123", "secret123"), "wlc-six", "SWC10");
        // the folders take their sorted places
        skytest::PumpMessages();
    }
    CListDevices controllers;
    CListWLCNetworks networks;
    CListWLCBSSIDs bssids;
    CListWLCAPs aps;
};

TEST_F(StateTree, DeviceAndControllerFilesAreWrittenInTheirLayout)
{
    Open();
    BuildDeviceTree();
    window->StoreInfoDevices(true);
    window->StoreInfoWLCs(true);
    // Each text is read once and used both as the result and as the possible new golden file, so a
    // golden run stores exactly what was checked.
    std::string ap = ReadText(SettingsFile("WLANAP.xml")), wlc = ReadText(SettingsFile("WLANController.xml"));
    EXPECT_EQ(ap, Golden("WLANAP.xml", ap));
    EXPECT_EQ(wlc, Golden("WLANController.xml", wlc));
}

TEST_F(State, TheFiveFilesReadBackGiveTheSameTreeAndBytes)
{
    for (const char* name : kFileNames)
        InstallGolden(name);
    TraceCapture trace;
    Open();
    // This folder comes from the rogue-client file; once its member is there, the checks below
    // take both rogue files as read.
    ASSERT_TRUE(WaitRestored([&] { return Members("Rogue Client Detection\\Known Clients\\Staff") == 1; }))
        << trace.Text();
    EXPECT_EQ(Members(""), 1);
    EXPECT_EQ(Members("Floor 1"), 3);
    EXPECT_EQ(Members("Store"), 0);
    EXPECT_EQ(window->GetAPDevices()->GetCount(), 2u);
    EXPECT_EQ(Members("WLAN Controller\\Hall"), 2);
    EXPECT_EQ(Members("WLAN Controller\\Empty"), 0);
    EXPECT_EQ(Members("Rogue AP Detection\\New APs"), 1);
    EXPECT_EQ(Members("Rogue AP Detection\\Known APs\\Lab"), 1);
    EXPECT_EQ(Members("Rogue AP Detection\\Own APs"), 1);
    EXPECT_EQ(Members("Rogue Client Detection\\New Clients"), 1);
    EXPECT_EQ(window->GetOwnBSSIDs()->GetCount(), 2u);
    CScannedAPView* lab = window->GetScannedAPs()->FindView("02aa00000001");
    ASSERT_NE(nullptr, lab) << trace.Text();
    // A view stands for one BSSID and keeps a record for each sighting in the file.
    EXPECT_EQ(lab->GetRecords().GetCount(), 2u);
    // restoring the rogue files schedules neither of them
    EXPECT_FALSE(window->IsSavePending(CWndZw::TIMER_STORE_SCANNED_APS));
    EXPECT_FALSE(window->IsSavePending(CWndZw::TIMER_STORE_SEEN_CLIENTS));
    EXPECT_FALSE(TakeTimer(CWndZw::TIMER_STORE_SCANNED_APS));
    EXPECT_FALSE(TakeTimer(CWndZw::TIMER_STORE_SEEN_CLIENTS));

    window->StoreInfoDevices(true);
    window->StoreInfoWLCs(true);
    window->StoreInfoScannedAP(true);
    window->StoreInfoSeenClients(true);
    window->StoreInfoOwnBSSID();
    for (const char* name : kFileNames) {
        EXPECT_EQ(ReadText(SettingsFile(name)), Golden(name)) << name;
        // A backup here would mean that the window had taken one of its own files for damaged or
        // refused.
        EXPECT_EQ(ReadText(SettingsFile(name) + ".bak"), "<none>") << name;
    }
}

std::string DeviceFile(const char* version, const std::string& body)
{
    // The body brings its own tabs and line ends. One that leaves an element open makes the whole
    // file malformed, as the "damaged" case needs.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<!--DON'T MODIFY THIS FILE!-->\n<WLANAP>\n"
                       "\t<Version>") + version + "</Version>\n" + body + "</WLANAP>";
}

// One access point on all radios, without "Interface", in "Floor 1"; the port of the leaf.
std::string DeviceElement(const char* port)
{
    // The port is a text so that values beyond 16 bits can be put in. The Group element adds a
    // nested folder without devices, which shows that folders are restored for their own sake.
    return std::string("\t<Device>\n\t\t<IPAddress>127.0.0.21</IPAddress>\n\t\t<Port>") + port +
           "</Port>\n\t\t<Module>SkyraWave AP-310</Module>\n\t\t<Path>Floor 1</Path>\n\t</Device>\n"
           "\t<Group>\n\t\t<Path>Empty\\Leaf</Path>\n\t</Group>\n";
}

// The fields of the older list are taken as strtok gives them: a blank stands for an empty one.
const char kLegacyLine[] = "127.0.0.42; ; ;0;SkyraWave AP-210;Legacy;0;1;1161\n";

TEST_F(State, VersionsOfTheAccessPointFileAndTheOlderList)
{
    // Ports outside 1 to 65535 fall back to 161: both "0" and "70000" give 161, while "1161" is
    // kept. Version 9.00 is refused as a whole, yet the older list is not read in its place. In
    // the damaged file the device before the break is still restored.
    const struct {
        const char* name;
        std::string file;  // "<none>": no file
        bool restored;
        bool legacy;
        const char* trace;
        uint16_t port;
    } cases[] = {
        {"8.84", DeviceFile("8.84", DeviceElement("0")), true, false, nullptr, 161},
        {"7.22", DeviceFile("7.22", DeviceElement("70000")), true, false, nullptr, 161},
        {"8.90", DeviceFile("8.90", DeviceElement("1161")), true, false, nullptr, 1161},
        {"9.00", DeviceFile("9.00", DeviceElement("161")), false, false, "Wrong Version: 9.00!", 0},
        {"damaged", DeviceFile("8.90", DeviceElement("161") + "\t<Device>\n\t\t<Port>1</Port>\n"), true, false,
         nullptr, 161},
        {"missing", "<none>", false, true, nullptr, 0},
        {"empty", "", false, true, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveStateFiles();
        if (c.file != "<none>")
            Install("WLANAP.xml", c.file);
        // Written in every round, also beside a good file, so that the test can see it being
        // ignored.
        std::ofstream(SettingsFile("Skyrawave.lst"), std::ios::binary) << kLegacyLine;
        TraceCapture trace;
        Open();
        // The device element names no radio and so gives a member for each of the three radios; -1
        // means that not even the folder was made.
        EXPECT_EQ(Members("Floor 1"), c.restored ? 3 : -1);
        EXPECT_EQ(HasFolder("Empty\\Leaf"), c.restored);
        if (c.restored) {
            auto* device = static_cast<CDevCommon*>(window->GetAPDevices()->GetAt(0));
            ASSERT_NE(nullptr, device);
            EXPECT_EQ(device->GetAddress().GetPort(), c.port);
        }
        // the older list only when the file gave no element
        EXPECT_EQ(Members("Legacy"), c.legacy ? 1 : -1);
        std::string traced = trace.Text();
        if (c.trace) {
            EXPECT_NE(traced.find(c.trace), std::string::npos) << traced;
        }
        // the first save keeps a refused or damaged file beside the new one
        SendMessageA(hwnd, WM_TIMER, CWndZw::TIMER_STORE_DEVICES, 0);
        // A missing or empty file holds nothing worth keeping and gets no backup. Whatever version
        // was read, the new file carries 8.90.
        bool kept = std::string(c.name) == "9.00" || std::string(c.name) == "damaged";
        EXPECT_EQ(ReadText(SettingsFile("WLANAP.xml") + ".bak"), kept ? c.file : std::string("<none>"));
        EXPECT_NE(ReadText(SettingsFile("WLANAP.xml")).find("<Version>8.90</Version>"), std::string::npos);
        DestroyWindow(hwnd);
        skytest::PumpMessages();
        hwnd = nullptr;
    }
}

std::string RogueFile(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<!--DON'T MODIFY THIS FILE!-->\n<WLANRogueAPDetection>\n"
           "\t<Version>6.20</Version>\n" + body + "</WLANRogueAPDetection>";
}

std::string Sighting(const char* ip, const char* lastLow)
{
    std::string s = std::string("\t\t\t<AP>\n\t\t\t\t<IP>") + ip + "</IP>\n\t\t\t\t<Interface>1</Interface>\n"
                    "\t\t\t\t<FirstSeenFtHigh>31000000</FirstSeenFtHigh>\n\t\t\t\t<FirstSeenFtLow>1</FirstSeenFtLow>\n"
                    "\t\t\t\t<LastSeenFtHigh>31000001</LastSeenFtHigh>\n";
    // A null lastLow leaves the element out and makes the sighting incomplete. The high part of
    // the last time is one above that of the first, so the last sighting is the later one whatever
    // the low part holds.
    if (lastLow)
        s += std::string("\t\t\t\t<LastSeenFtLow>") + lastLow + "</LastSeenFtLow>\n";
    return s + "\t\t\t</AP>\n";
}

std::string Scanned(const char* bssid, const std::string& sightings)
{
    return std::string("\t\t<ScannedAP>\n\t\t\t<BSSID>") + bssid + "</BSSID>\n" + sightings + "\t\t</ScannedAP>\n";
}

TEST_F(State, RogueEntriesOfTheSameKeyMergeAndIncompleteOnesAreSkipped)
{
    // The BSSID ending in 01 stands in both folders with different access points: the second entry
    // joins the view of the first as another record, so "Known APs" has 1 member, "New APs" has 0
    // and the view has 2 records. The one ending in 02 loses its only sighting and gets no view.
    // The unknown element is passed over.
    Install("WLANRogueAPDetection.xml",
            RogueFile("\t<Group>\n\t\t<Path>@_RAPD_@\\@_KNOWNAP_@</Path>\n" +
                      Scanned("02aa00000001", Sighting("127.0.0.21", "5")) + Scanned("02aa00000002", Sighting("127.0.0.21", nullptr)) +
                      "\t</Group>\n\t<Group>\n\t\t<Path>@_RAPD_@\\@_NEWAP_@</Path>\n" +
                      Scanned("02aa00000001", Sighting("127.0.0.22", "6")) + "\t\t<Other/>\n\t</Group>\n"));
    TraceCapture trace;
    Open();
    ASSERT_TRUE(WaitRestored([&] { return Members("Rogue AP Detection\\Known APs") == 1; }));
    EXPECT_EQ(Members("Rogue AP Detection\\New APs"), 0);
    CScannedAPView* view = window->GetScannedAPs()->FindView("02aa00000001");
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(view->GetRecords().GetCount(), 2u);
    EXPECT_EQ(window->GetScannedAPs()->FindView("02aa00000002"), nullptr);
    std::string traced = trace.Text();
    EXPECT_NE(traced.find("Missing LastSeenFtLow!"), std::string::npos) << traced;
}

TEST_F(State, CloseAndSessionEndWriteWhatIsSwitchedOn)
{
    const struct {
        UINT message;
        WPARAM wParam;
        bool controllers;
    } cases[] = {{WM_CLOSE, 1, true}, {WM_QUERYENDSESSION, 0, true}, {WM_CLOSE, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        RemoveStateFiles();
        SetOption("ActivatedWLC", c.controllers ? "1" : "0");
        Open();
        SendMessageA(hwnd, c.message, c.wParam, 0);
        // in their order: access points, controllers, rogue APs, own BSSIDs, rogue clients
        std::vector<std::string> order = {"WLANAP.xml", "WLANController.xml", "WLANRogueAPDetection.xml",
                                          "WLANOwnBSSID.xml", "WLANRogueClientDetection.xml"};
        // Each file must be no older than the one before it. Equal times are allowed, since two
        // quick writes can fall on the same tick of the file clock.
        uint64_t previous = 0;
        for (const std::string& name : order) {
            WIN32_FILE_ATTRIBUTE_DATA data;
            bool exists = GetFileAttributesExA(SettingsFile(name.c_str()).c_str(), GetFileExInfoStandard, &data) != 0;
            // Only the controller file depends on the case. The two detections have no key in the
            // ini file here, and their files are expected all the same.
            EXPECT_EQ(exists, c.controllers || name != "WLANController.xml") << name;
            if (!exists)
                continue;
            uint64_t written = (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
            EXPECT_LE(previous, written) << name;
            previous = written;
        }
        // The session-end message writes the files but need not close the window, unlike WM_CLOSE,
        // so it is destroyed here before the next round.
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);
        skytest::PumpMessages();
        hwnd = nullptr;
    }
}

TEST_F(State, ATemporaryWindowTouchesNoFileAndArmsNoTimer)
{
    // files of a normal window stay as they are, rogue detection on
    for (const char* name : {"WLANAP.xml", "WLANRogueAPDetection.xml", "WLANOwnBSSID.xml"})
        InstallGolden(name);
    Open(true);
    for (UINT id = CWndZw::TIMER_STORE_DEVICES; id <= CWndZw::TIMER_STORE_SEEN_CLIENTS; ++id) {
        PostMessageA(hwnd, WM_COMMAND, id, 0);
        skytest::PumpMessages();
        EXPECT_FALSE(window->IsSavePending(id));
        EXPECT_FALSE(TakeTimer(id));
        // Even a timer message that no timer sent must not write; the direct store calls and both
        // ways of ending below are held to the same rule.
        SendMessageA(hwnd, WM_TIMER, id, 0);
    }
    window->StoreInfoDevices(true);
    window->StoreInfoWLCs(true);
    window->StoreInfoScannedAP(true);
    window->StoreInfoSeenClients(true);
    window->StoreInfoOwnBSSID();
    SendMessageA(hwnd, WM_QUERYENDSESSION, 0, 0);
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    for (const char* name : {"WLANAP.xml", "WLANRogueAPDetection.xml", "WLANOwnBSSID.xml"})
        EXPECT_EQ(ReadText(SettingsFile(name)), Golden(name)) << name;
    for (const char* name : kFileNames)
        EXPECT_EQ(ReadText(SettingsFile(name) + ".bak"), "<none>") << name;
    // These two were not installed, so a write of either would show as a new file.
    EXPECT_EQ(ReadText(SettingsFile("WLANController.xml")), "<none>");
    EXPECT_EQ(ReadText(SettingsFile("WLANRogueClientDetection.xml")), "<none>");
}

TEST_F(State, AliasPathsBecomeDisplayNames)
{
    Open();
    // An alias is replaced only when it is a whole part of the path and matches in case:
    // "@_NEWAP_@x" and "@_wlc_@" stay as they are. A doubled separator is kept too.
    struct Case {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"@_RAPD_@\\@_NEWAP_@", "Rogue AP Detection\\New APs"},
        {"@_RCD_@\\@_OWNCLIENTS_@", "Rogue Client Detection\\Own Clients"},
        {"@_WLC_@\\Hall\\@_NEWAP_@x", "WLAN Controller\\Hall\\@_NEWAP_@x"},
        {"@_wlc_@", "@_wlc_@"},
        {"", ""},
        {"Floor 1\\\\Room", "Floor 1\\\\Room"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(window->SplitTreePath(c.stored), c.shown) << c.stored;
}

// Off, on, and off and on again: the entries of the golden files are shown and written back
// byte for byte at the timed saves and at the close.
TEST_F(State, EachFeaturesFilesKeepEveryEntrySwitchedOffOnAndOffAndOnAgain)
{
    auto filesKept = [&](const Feature& f, const char* when) {
        for (const char* name : f.files)
            EXPECT_EQ(ReadText(SettingsFile(name)), Golden(name)) << name << " " << when;
    };
    auto entriesShown = [&](const Feature& f, const char* when) {
        SCOPED_TRACE(when);
        if (f.optionsPage == 0) {
            EXPECT_EQ(Members("WLAN Controller\\Hall"), 2);
            EXPECT_EQ(Members("WLAN Controller\\Empty"), 0);
            EXPECT_EQ(window->GetWLCDevices()->GetCount(), 2u);
        } else if (f.optionsPage == 2) {
            EXPECT_EQ(Members("Rogue AP Detection\\New APs"), 1);
            EXPECT_EQ(Members("Rogue AP Detection\\Known APs\\Lab"), 1);
            EXPECT_EQ(Members("Rogue AP Detection\\Own APs"), 1);
            EXPECT_EQ(Members("Rogue AP Detection\\Rogue APs"), 0);
            ASSERT_NE(window->GetOwnBSSIDs(), nullptr);
            EXPECT_EQ(window->GetOwnBSSIDs()->GetCount(), 2u);
            CScannedAPView* first = window->GetScannedAPs()->FindView("02aa00000001");
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->GetRecords().GetCount(), 2u);
        } else {
            EXPECT_EQ(Members("Rogue Client Detection\\New Clients"), 1);
            EXPECT_EQ(Members("Rogue Client Detection\\Known Clients\\Staff"), 1);
            ASSERT_NE(window->GetSeenClients(), nullptr);
            EXPECT_EQ(window->GetSeenClients()->GetCount(), 2u);
        }
    };
    for (const Feature& f : kFeatures) {
        SCOPED_TRACE(f.key);
        RemoveStateFiles();
        for (const char* name : kFileNames)
            InstallGolden(name);
        // Each round leaves its own key at "1", so only the feature of the current round is off.
        SetOption(f.key, "0");
        OpenQuick();
        // The new folder schedules every file, including that of the feature switched off. Writing
        // it now, from a tree without its entries, would lose them.
        AddFolderAndSave();
        Close();
        filesKept(f, "off");

        SetOption(f.key, "1");
        OpenQuick();
        entriesShown(f, "on");
        AddFolderAndSave();
        filesKept(f, "on");

        // The controllers are switched only at a start, so off and on again takes two more
        // windows; the detections are switched in the running window.
        if (f.optionsPage == 0) {
            Close();
            SetOption(f.key, "0");
            OpenQuick();
            Close();
            SetOption(f.key, "1");
            OpenQuick();
        } else {
            SwitchDetection(f.optionsPage, false);
            filesKept(f, "switched off");
            AddFolderAndSave();
            filesKept(f, "saved while off");
            SwitchDetection(f.optionsPage, true);
            // Switching on reads the files again after a delay; a look at the tree or a save
            // before that would find the folders without their entries.
            ASSERT_TRUE(WaitRestored([&] { return !window->IsRestorePending(); }));
        }
        entriesShown(f, "on again");
        AddFolderAndSave();
        filesKept(f, "saved when on again");
        Close();
        filesKept(f, "closed");
    }
}

// Each start selects the folder the last session ended in; a folder of the rogue files is made
// a second after the start and selected then.
TEST_F(State, TheSelectedFolderIsSelectedAtTheNextStart)
{
    for (const char* name : kFileNames)
        InstallGolden(name);
    const char* const paths[] = {"Floor 1", "WLAN Controller\\Hall", "", "Rogue AP Detection\\Known APs\\Lab",
                                 "Rogue Client Detection\\New Clients", "Store"};
    std::string previous;
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        OpenQuick();
        auto selected = [&] {
            char* text = tree->GetItemPath(TreeView_GetSelection(tree->GetHwnd()), false);
            std::string result = text ? text : "<none>";
            free(text);
            return result;
        };
        EXPECT_EQ(selected(), previous);
        // OpenQuick has waited for the rogue files, so their folders can be found here like the
        // others.
        HTREEITEM item = tree->FindItemByPath(path);
        ASSERT_NE(item, nullptr);
        TreeView_SelectItem(tree->GetHwnd(), item);
        skytest::PumpMessages();
        ASSERT_EQ(selected(), path);
        Close();
        previous = path;
    }
    // The loop checks each path at the following start, so the last one needs a start of its own.
    OpenQuick();
    char* text = tree->GetItemPath(TreeView_GetSelection(tree->GetHwnd()), false);
    EXPECT_STREQ(text, "Store");
    free(text);
}

// A write that fails half way, as on a full disk, leaves the file before it byte for byte and no
// temporary file: the access-point file written first at the close, the rogue-AP file written
// at the switch-off of its detection; each after a new folder that the file would hold.
TEST_F(State, AWriteThatFailsHalfWayLeavesTheFileAsItWas)
{
    const struct {
        const char* parent;
        const char* file;
        bool close;
    } cases[] = {
        {"", "WLANAP.xml", true},
        {"Rogue AP Detection\\Known APs", "WLANRogueAPDetection.xml", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        RemoveStateFiles();
        for (const char* name : kFileNames)
            InstallGolden(name);
        // The window's own delay is kept here: with the short one of OpenQuick a timed save could
        // come first and use up the failure meant for the file under test.
        Open();
        ASSERT_TRUE(WaitRestored([&] { return !window->IsRestorePending(); }));
        TreeView_SelectItem(tree->GetHwnd(), tree->FindItemByPath(c.parent));
        SendMessageA(hwnd, WM_COMMAND, IDM_ZW_GROUP_ADD, 0);
        ASSERT_TRUE(HasFolder(c.close ? "New Group" : "Rogue AP Detection\\Known APs\\New Group"));
        // Set only after the start-up and the new folder, because it strikes the next write,
        // whichever file that is.
        CFileReplace::FailNextAfter(300);
        if (c.close)
            Close();
        else
            SwitchDetection(2, false);
        EXPECT_EQ(ReadText(SettingsFile(c.file)), Golden(c.file));
        EXPECT_EQ(ReadText(SettingsFile(c.file) + ".tmp"), "<none>");
        // Only the case of the switched-off detection still has its window. The failure is used up
        // by then, so this close writes normally, after the checks are done.
        if (hwnd)
            Close();
    }
}

}  // namespace
