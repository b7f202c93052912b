// Devices, controllers and rogue folders of the WLAN main window, held in-process under Xvfb
// against simulated devices: further radios and duplicates, controllers that identify where an
// access point was asked for, deleting, status records, device lists of another instance, and
// the rogue folders filled by the readers and switched off and on.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/common/ZmDlg.h"
#include "app/common/ZmOptions.h"
#include "app/common/ZmStart.h"
#include "app/zm/ZmAddEntry.h"
#include "app/zm/ZmFlows.h"
#include "app/zm/ZmFoundDevices.h"
#include "discovery/CDeviceFind.h"
#include "snmp/target.h"
#include "app/zm/ZmPoll.h"
#include "source/trace_capture.h"
#include "support/dialog_driver.h"
#include "util/CMLWriter.h"
#include "util/CSettingsPath.h"
#include "util/ucmdline.h"
#include "util/umisc_res.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCGroupWLCMember.h"
#include "wlan/model/ZmCGroupZwMember.h"
#include "wlan/model/ZmCListviewRD.h"
#include "wlan/model/ZmCOwnBSSID.h"
#include "wlan/model/ZmCScannedAP.h"
#include "wlan/model/ZmCWLC.h"
#include "wlan/window/ZmCWndZw.h"
#include "wlan/window/ZmCWndZwCmd_res.h"
#include "wlan/window/ZmCWndZw_res.h"
#include "wlan/model/wlan_host.h"
#include "wlan/window/zw_test_window.h"

namespace {

const std::string& IniPath()
{
    return zwtest::IniPath("wlan_window_devices_test.ini", "SkyrawaveDevicesTest");
}

void SetOption(const char* key, const char* value)
{
    WritePrivateProfileStringA("Options", key, value, IniPath().c_str());
}

bool Pump(const std::function<bool()>& done, int ms = 30000)
{
    return wlantest::PumpUntil(done, ms);
}

// Members of the folder of that device (all devices: null).
std::vector<CGroupMemberCommon*> Members(const CGroupCommon* folder)
{
    std::vector<CGroupMemberCommon*> out;
    CListGroupMember* list = folder ? folder->GetMembers() : nullptr;
    for (uint32_t i = 0, n = list ? list->GetCount() : 0; i < n; ++i)
        out.push_back(static_cast<CGroupMemberCommon*>(list->GetAt(i)));
    return out;
}

// An entry of a device list: the address, the SNMP port and the read community.
CDeviceAddEntry Entry(const skytest::SnmpAgent& agent, const char* community = "public")
{
    CDeviceAddEntry entry;
    std::snprintf(entry.address, sizeof entry.address, "%s", agent.address().c_str());
    entry.ports[DEVPORT_SNMP] = static_cast<uint16_t>(agent.port());
    std::snprintf(entry.readLogin, sizeof entry.readLogin, "%s", community);
    return entry;
}

// The text of the next message box of the window (caption "Skyrawave"), closed with OK.
class BoxReader {
public:
    BoxReader()
        : m_driver("Skyrawave", [this](HWND box) {
              m_text = skytest::Text(box, IDC_UTIL_MSGBOX_TEXT);
              PostMessageA(box, WM_COMMAND, IDOK, 0);
          })
    {
    }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
    skytest::DialogDriver m_driver;
};

class Devices : public ::testing::Test {
protected:
    void SetUp() override
    {
        zwtest::DeleteSettings(IniPath());
        ASSERT_NE(snmptest::InitOnFreePort(), 0);
        xDlgProbeSetWlanEdition(true);
    }
    void TearDown() override
    {
        if (hwnd && IsWindow(hwnd))
            DestroyWindow(hwnd);
        skytest::PumpMessages();
        xDlgProbeSetWlanEdition(false);
        xSnmpExit();
        zwtest::DeleteSettings(IniPath());
    }
    // A normal window with its root folder; controller support and rogue detection after the
    // ini file as the start-up applies them.
    void Open()
    {
        StartOptions options = {};
        options.edition = START_EDITION_WLAN;
        options.mode = START_MODE_NORMAL;
        window = new CWndZw(GetModuleHandleA(nullptr), skytest::ExePath().c_str(), options);
        hwnd = window->Hwnd();
        ASSERT_NE(nullptr, hwnd);
        // the start-up, and its look for rogue files a second later, end before the test acts
        ASSERT_TRUE(Pump([&] { return window->IsStartupDone() && !window->IsRestorePending(); }));
        tree = window->GetTreeview();
        if (!tree->GetRootItem())
            tree->InsertGroupRoot(new CGroupZw());
        window->ActivateWLC();
        window->ActivateRD();
    }
    CGroupCommon* Root() const { return tree->GetRootGroup(); }
    // A simulated device of the fixture; port 0: a free one.
    std::unique_ptr<skytest::SnmpAgent> Start(const std::string& fixture, const std::string& address = "127.0.0.1",
                                              int port = 0)
    {
        std::string values = wlantest::CopyFixture(dir, fixture);
        auto agent = wlantest::Agent(values, address);
        if (port)
            agent->SetPort(port);
        EXPECT_TRUE(agent->Start()) << agent->Log();
        return agent;
    }
    // An access point of the fixture's type on radio 0 (report off); null when refused.
    CGroupZwMember* AddAP(const skytest::SnmpAgent& agent, const char* ident)
    {
        CDevNew params = At(agent, ident);
        return window->DeviceAdd(&params, 0, false, nullptr, 0);
    }
    // A controller of type "SWC50" at the agent with that community in the folder; null when refused.
    CDevWLC* Controller(const skytest::SnmpAgent& agent, const char* community, CGroupCommon* folder)
    {
        CDevNew params = At(agent, "SWC50");
        params.access = CSNMPUser(community, 0, "", 0);
        CGroupWLCMember* member = window->DeviceWLCAdd(&params, false, folder, 0);
        return member ? member->GetCDevWLC() : nullptr;
    }
    // A new device at the agent, its type left to the probe unless ident names it.
    CDevNew At(const skytest::SnmpAgent& agent, const char* ident = nullptr, const char* host = nullptr)
    {
        CDevNew params(hwnd);
        CIPAddressPort at = wlantest::AgentAddress(agent);
        params.Init(at, at.GetPort(), wlantest::Community(), host, ident, nullptr, DEVTYPE_SUBMODE_AP);
        return params;
    }
    skytest::TempDir dir;
    CWndZw* window = nullptr;
    HWND hwnd = nullptr;
    CTreeviewGroups* tree = nullptr;
};

TEST_F(Devices, FurtherRadiosJoinTheDeviceAndDuplicatesAreReported)
{
    Open();
    auto agent = Start("ap13.values");
    CDevNew params = At(*agent, "SWAP210");
    CGroupZwMember* first = window->DeviceAdd(&params, 0, true, nullptr, 0);
    ASSERT_NE(first, nullptr);
    CGroupZwMember* second = window->DeviceAdd(&params, 1, true, nullptr, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetDevice(), first->GetDevice());
    EXPECT_EQ(second->GetInterfaceNumber(), 1u);
    EXPECT_EQ(window->GetAPDevices()->GetCount(), 1u);
    EXPECT_EQ(Members(Root()).size(), 2u);

    // a radio that has its member already, and all radios, are duplicates
    const struct {
        int radio;
        const char* host;
        const char* box;
    } cases[] = {
        {0, nullptr, "The device at 127.0.0.1 is already monitored."},
        {1, nullptr, "The device at 127.0.0.1 is already monitored."},
        {3, "ap-lab", "The device with the name 'ap-lab' is already monitored."},
    };
    for (const auto& c : cases) {
        CDevNew again = At(*agent, "SWAP210", c.host);
        BoxReader box;
        EXPECT_EQ(window->DeviceAdd(&again, c.radio, true, nullptr, 0), nullptr) << c.radio;
        EXPECT_TRUE(Pump([&] { return !box.Text().empty(); }, 20000));
        EXPECT_EQ(box.Text(), c.box);
    }
    // without the report flag nothing is shown
    CDevNew quiet = At(*agent, "SWAP210");
    EXPECT_EQ(window->DeviceAdd(&quiet, 0, false, nullptr, 0), nullptr);
    EXPECT_EQ(Members(Root()).size(), 2u);
}

TEST_F(Devices, DeletingADeviceTakesEveryMemberAndTheDevice)
{
    Open();
    auto agent = Start("ap13.values");
    CDevNew params = At(*agent, "SWAP210");
    CGroupZwMember* member = window->DeviceAdd(&params, 3, false, nullptr, 0);
    ASSERT_NE(member, nullptr);
    ASSERT_EQ(Members(Root()).size(), 2u);
    member->BecomeVisible(true);
    CIPAddressPort address = member->GetDevice()->GetAddress();
    ASSERT_NE(SnmpGetDev(nullptr, address, false, nullptr), nullptr);
    // a status record still queued for the device is drained with it
    auto* record = new ZmRefreshRecord{address, reinterpret_cast<ObjDevice*>(member->GetDevice()), 0};
    PostMessageA(hwnd, WM_APP_REFRESH_DEVICE, 0, reinterpret_cast<LPARAM>(record));
    window->DeviceDeleteMember(member);
    EXPECT_TRUE(Members(Root()).empty());
    EXPECT_EQ(window->GetAPDevices()->GetCount(), 0u);
    EXPECT_EQ(ListView_GetItemCount(window->GetAPList()->GetHwnd()), 0);
    // the layer no longer knows the device, so nobody polls it
    EXPECT_EQ(SnmpGetDev(nullptr, address, false, nullptr), nullptr);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, hwnd, WM_APP_REFRESH_DEVICE, WM_APP_REFRESH_DEVICE, PM_NOREMOVE));
}

TEST_F(Devices, AControllerAskedForAsAccessPointGoesToTheControllerList)
{
    for (bool support : {true, false}) {
        SCOPED_TRACE(support);
        SetOption("ActivatedWLC", support ? "1" : "0");
        Open();
        auto agent = Start("wlc73.values");
        TraceCapture trace;
        CDevNew params = At(*agent);
        EXPECT_EQ(window->DeviceAdd(&params, 0, true, nullptr, 0), nullptr);
        EXPECT_EQ(window->GetAPDevices()->GetCount(), 0u);
        if (support) {
            ASSERT_NE(window->GetWLCDevices(), nullptr);
            ASSERT_EQ(window->GetWLCDevices()->GetCount(), 1u);
            auto* device = static_cast<CDevCommon*>(window->GetWLCDevices()->GetAt(0));
            EXPECT_NE(dynamic_cast<CDevWLC*>(device), nullptr);
            std::vector<CGroupMemberCommon*> members = Members(window->GetGroupWLC());
            ASSERT_EQ(members.size(), 1u);
            EXPECT_NE(dynamic_cast<CGroupWLCMember*>(members[0]), nullptr);
            EXPECT_TRUE(Members(Root()).empty());
        } else {
            EXPECT_EQ(window->GetWLCDevices(), nullptr);
            EXPECT_EQ(window->GetGroupWLC(), nullptr);
            CDevNew controller = At(*agent, "SWC50");
            EXPECT_EQ(window->DeviceWLCAdd(&controller, true, nullptr, 0), nullptr);
            std::string text = trace.Text();
            EXPECT_NE(text.find("Unknown device type found"), std::string::npos) << text;
            EXPECT_NE(text.find("Missing list of WLCs!"), std::string::npos) << text;
        }
        agent.reset();
        DestroyWindow(hwnd);
        hwnd = nullptr;
    }
}

TEST_F(Devices, ScannedAPsFillTheirFoldersThroughTheWindow)
{
    Open();
    ASSERT_NE(window->GetScannedAPs(), nullptr);
    CGroupCommon* newAPs = window->GetGroupNewAPs();
    CGroupCommon* ownAPs = window->GetGroupOwnAPs();
    ASSERT_NE(newAPs, nullptr);
    ASSERT_NE(ownAPs, nullptr);
    // the old family scans: its member's reader files both neighbours into "New APs"
    auto agent = Start("ap11.values");
    ASSERT_NE(AddAP(*agent, "SWAP310"), nullptr);
    ASSERT_TRUE(Pump([&] { return window->GetScannedAPs()->GetCount() == 2; })) << agent->Log();
    EXPECT_EQ(Members(newAPs).size(), 2u);
    CScannedAPView* view = window->GetScannedAPs()->FindView("001122334401");
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetMember(), nullptr);
    EXPECT_EQ(view->GetMember()->GetGroup(), newAPs);

    // learning its BSSID as an own one moves it, and back again
    CTableRow row{0, "x", OWNBSSID_COUNT};
    row.values[OWNBSSID_BSSID].SetOctets("\x00\x11\x22\x33\x44\x01", 6);
    window->GetOwnBSSIDs()->SetBSSIDData(row.values);
    EXPECT_EQ(view->GetMember()->GetGroup(), ownAPs);
    EXPECT_TRUE(window->ScannedAPCheckOwn(view));
    EXPECT_FALSE(window->ScannedAPMove(view, ownAPs));
    EXPECT_EQ(SendMessageA(hwnd, WM_COMMAND, IDM_WLAN_RAPD_TO_NEW, reinterpret_cast<LPARAM>(view)), 1);
    EXPECT_EQ(view->GetMember()->GetGroup(), newAPs);
    // moved into the selected folder, its row is shown
    HTREEITEM own = tree->FindGroupTreeItem(ownAPs);
    TreeView_SelectItem(tree->GetHwnd(), own);
    HWND list = window->GetRAPDList()->GetHwnd();
    EXPECT_EQ(SendMessageA(hwnd, WM_COMMAND, IDM_WLAN_RAPD_CHECK_OWN, reinterpret_cast<LPARAM>(view)), 1);
    EXPECT_EQ(view->GetMember()->GetGroup(), ownAPs);
    EXPECT_EQ(Members(newAPs).size(), 1u);
    EXPECT_EQ(ListView_GetItemCount(list), 1);
    window->ScannedAPDelete(view);
    EXPECT_EQ(window->GetScannedAPs()->FindView("001122334401"), nullptr);
    EXPECT_TRUE(Members(ownAPs).empty());
    EXPECT_EQ(ListView_GetItemCount(list), 0);
}

TEST_F(Devices, RogueDetectionSwitchesOffAndOnInTheWindow)
{
    Open();
    auto agent = Start("ap11.values");
    CGroupZwMember* member = AddAP(*agent, "SWAP310");
    ASSERT_NE(member, nullptr);
    ASSERT_TRUE(Pump([&] { return window->GetScannedAPs()->GetCount() == 2; })) << agent->Log();
    EXPECT_NE(member->GetScannedAPReader(), nullptr);
    const std::string rapd = "Rogue AP Detection", rcd = "Rogue Client Detection";

    SetOption("ActivatedRAPD", "0");
    window->ActivateRD();
    EXPECT_EQ(window->GetScannedAPs(), nullptr);
    EXPECT_EQ(window->GetOwnBSSIDs(), nullptr);
    EXPECT_EQ(tree->FindGroupItem(rapd.c_str()), nullptr);
    EXPECT_NE(tree->FindGroupItem(rcd.c_str()), nullptr);
    EXPECT_EQ(member->GetScannedAPReader(), nullptr);
    EXPECT_EQ(window->GetGroupNewAPs(), nullptr);

    // on again: empty folders whose readers poll at once
    SetOption("ActivatedRAPD", "1");
    window->ActivateRD();
    ASSERT_NE(window->GetScannedAPs(), nullptr);
    EXPECT_NE(tree->FindGroupItem(rapd.c_str()), nullptr);
    EXPECT_NE(member->GetScannedAPReader(), nullptr);
    ASSERT_TRUE(Pump([&] { return window->GetScannedAPs()->GetCount() == 2; })) << agent->Log();
    EXPECT_EQ(Members(window->GetGroupNewAPs()).size(), 2u);

    SetOption("ActivatedRCD", "0");
    window->ActivateRD();
    EXPECT_EQ(window->GetSeenClients(), nullptr);
    EXPECT_EQ(tree->FindGroupItem(rcd.c_str()), nullptr);
    EXPECT_EQ(member->GetSeenClientReader(), nullptr);
}

TEST_F(Devices, DeviceListsAddTheirDevicesAndSkipKnownOnesSilently)
{
    Open();
    auto ap = Start("ap13.values");
    auto controller = Start("wlc73.values", "127.0.0.2", ap->port());
    std::vector<CDeviceAddEntry> entries = {Entry(*ap), Entry(*controller)};
    window->AddDevices(&entries, false, true, 0, nullptr);
    // both radios of the access point, the controller in the controller root
    ASSERT_EQ(window->GetAPDevices()->GetCount(), 1u);
    EXPECT_EQ(Members(Root()).size(), 2u);
    auto* device = static_cast<CDevCommon*>(window->GetAPDevices()->GetAt(0));
    EXPECT_STREQ(device->GetIdent(), "SWAP210");
    EXPECT_STREQ(device->GetAccess().community, "public");
    ASSERT_EQ(window->GetWLCDevices()->GetCount(), 1u);
    EXPECT_EQ(Members(window->GetGroupWLC()).size(), 1u);

    // known ones are skipped without a message box (it would stop the test)
    TraceCapture trace;
    window->AddDevices(&entries, true, true, 0, nullptr);
    EXPECT_EQ(window->GetAPDevices()->GetCount(), 1u);
    EXPECT_EQ(Members(Root()).size(), 2u);
    EXPECT_EQ(window->GetWLCDevices()->GetCount(), 1u);
    EXPECT_EQ(trace.Text(), "");
}

TEST_F(Devices, WithoutControllerSupportListsUseTheAccessPointsOnly)
{
    SetOption("ActivatedWLC", "0");
    Open();
    auto ap = Start("ap13.values");
    auto controller = Start("wlc73.values", "127.0.0.2", ap->port());
    ASSERT_NE(AddAP(*ap, "SWAP210"), nullptr);
    TraceCapture trace;
    std::vector<CDeviceAddEntry> entries = {Entry(*ap), Entry(*controller)};
    window->AddDevices(&entries, false, false, 0, nullptr);
    std::vector<CDeviceAddEntry> controllers = {Entry(*controller)};
    window->AddDevices(&controllers, false, false, 2, nullptr);
    EXPECT_EQ(window->GetAPDevices()->GetCount(), 1u);
    EXPECT_EQ(Members(Root()).size(), 1u);
    EXPECT_EQ(window->GetWLCDevices(), nullptr);
    std::string text = trace.Text();
    EXPECT_NE(text.find("CWndZw::AddDevices; "), std::string::npos) << text;
    EXPECT_NE(text.find("Missing list of WLCs!"), std::string::npos) << text;
}

// A peer that a controller reports is offered after the report's dispatch; with the user's yes
// it is probed with the reporter's access data and added once, in the reporter's folder.
TEST_F(Devices, APeerControllerIsAddedOnceInTheReportersFolder)
{
    Open();
    auto a = Start("wlc73.values", "127.0.0.2");
    auto b = Start("wlc59.values", "127.0.0.3", a->port());
    CGroupCommon* site = tree->GetCreateGroup("@_WLC_@\\Site", GROUP_WLC);
    ASSERT_NE(site, nullptr);
    CDevWLC* first = Controller(*a, "public", site);
    ASSERT_NE(first, nullptr);

    // a second report while the addition's probe runs is ignored, and the reporter's messages
    // are held meanwhile; it comes as a command posted to a window of the test, which the
    // loop of the probe dialog dispatches
    wlantest::WlanHost second;
    int reports = 0;
    bool queuedMeanwhile = false;
    uint32_t controllersMeanwhile = 0;
    second.answers[1] = [&](LPARAM) {
        ++reports;
        queuedMeanwhile = first->HasMessageQueue();
        window->AddWLC("127.0.0.3", first->GetAccess(), first);
        controllersMeanwhile = window->GetWLCDevices()->GetCount();
        return LRESULT(0);
    };
    std::string question;
    {
        skytest::DialogDriver box("Skyrawave", [&](HWND w) {
            question = skytest::Text(w, IDC_UTIL_MSGBOX_TEXT);
            PostMessageA(w, WM_COMMAND, IDYES, 0);
            PostMessageA(second.Hwnd(), WM_COMMAND, 1, 0);
        });
        window->AddWLC("127.0.0.3", first->GetAccess(), first);
        // nothing is asked or probed inside the report
        EXPECT_TRUE(question.empty());
        EXPECT_EQ(window->GetWLCDevices()->GetCount(), 1u);
        EXPECT_TRUE(Pump([&] { return reports == 1 && window->GetWLCDevices()->GetCount() == 2; }, 60000));
    }
    EXPECT_NE(question.find("127.0.0.3"), std::string::npos) << question;
    EXPECT_TRUE(queuedMeanwhile);
    EXPECT_EQ(controllersMeanwhile, 1u);
    // known now: not offered again
    window->AddWLC("127.0.0.3", first->GetAccess(), first);
    // addresses that name no single peer never get the access data
    for (const char* address : {"0.0.0.0", "255.255.255.255", "224.0.0.5", "ff02::1"})
        window->AddWLC(address, first->GetAccess(), first);
    skytest::PumpMessages();
    ASSERT_EQ(window->GetWLCDevices()->GetCount(), 2u);
    auto* peer = static_cast<CDevCommon*>(window->GetWLCDevices()->GetAt(1));
    EXPECT_EQ(peer->GetAddress(), wlantest::AgentAddress(*b));
    EXPECT_STREQ(peer->GetIdent(), "SWC10");
    EXPECT_STREQ(peer->GetAccess().community, "public");
    EXPECT_EQ(Members(site).size(), 2u);
    EXPECT_FALSE(first->HasMessageQueue());
}

// A peer the user declines gets no request with the reporter's access data, and is not
// offered again.
TEST_F(Devices, ADeclinedPeerControllerIsNeverProbed)
{
    Open();
    std::string values = wlantest::CopyFixture(dir, "wlc59.values");
    skytest::ScriptedPeer named(skytest::HostPath(values), "[]", 120);
    ASSERT_TRUE(named.Start());
    auto a = Start("wlc73.values", "127.0.0.2", named.port());
    CDevWLC* first = Controller(*a, "secret-community", nullptr);
    ASSERT_NE(first, nullptr);
    std::string question;
    {
        skytest::DialogDriver box("Skyrawave", [&](HWND w) {
            question = skytest::Text(w, IDC_UTIL_MSGBOX_TEXT);
            PostMessageA(w, WM_COMMAND, IDNO, 0);
        });
        window->AddWLC("127.0.0.1", first->GetAccess(), first);
        EXPECT_TRUE(Pump([&] { return !question.empty(); }, 30000));
        skytest::PumpMessages();
    }
    EXPECT_NE(question.find("127.0.0.1"), std::string::npos) << question;
    window->AddWLC("127.0.0.1", first->GetAccess(), first);
    skytest::PumpMessages();
    EXPECT_EQ(window->GetWLCDevices()->GetCount(), 1u);
    EXPECT_EQ(named.RequestLog(), "");
}

TEST_F(Devices, AStatusRecordOfAChangedDeviceIdentifiesItAgain)
{
    Open();
    auto agent = Start("ap13.values");
    CGroupZwMember* member = AddAP(*agent, "SWAP210");
    ASSERT_NE(member, nullptr);
    CDevCommon* device = member->GetDevice();
    auto post = [&] {
        auto* record = new ZmRefreshRecord{device->GetAddress(), reinterpret_cast<ObjDevice*>(device),
                                           ZM_STATUS_CHANGED};
        PostMessageA(hwnd, WM_APP_REFRESH_DEVICE, 0, reinterpret_cast<LPARAM>(record));
    };
    // another access-point type: the device keeps running with it
    std::string values = dir.file("ap13.values");
    agent->Stop();
    auto other = wlantest::Agent(values, "127.0.0.1", ".1.3.6.1.4.1.32473.2.220");
    other->SetPort(agent->port());
    ASSERT_TRUE(other->Start()) << other->Log();
    post();
    ASSERT_TRUE(Pump([&] { return std::string(device->GetIdent()) == "SWAP220"; })) << other->Log();
    EXPECT_EQ(window->GetAPDevices()->GetCount(), 1u);
    EXPECT_EQ(Members(Root()).size(), 1u);

    // a type of neither table: the device goes, with its member and its record in the layer
    other->Stop();
    auto unknown = wlantest::Agent(values, "127.0.0.1", ".1.3.6.1.4.1.32473.77.1");
    unknown->SetPort(agent->port());
    ASSERT_TRUE(unknown->Start()) << unknown->Log();
    CIPAddressPort address = device->GetAddress();
    skytest::DialogDriver box("Skyrameter", [](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDOK, 0); });
    post();
    ASSERT_TRUE(Pump([&] { return window->GetAPDevices()->GetCount() == 0; })) << unknown->Log();
    EXPECT_TRUE(Members(Root()).empty());
    EXPECT_EQ(SnmpGetDev(nullptr, address, false, nullptr), nullptr);
}

// The request log of a scripted peer, one line per request.
std::vector<std::string> Requests(const skytest::ScriptedPeer& peer)
{
    std::vector<std::string> lines;
    std::string log = peer.RequestLog();
    for (size_t start = 0, end; start < log.size(); start = end + 1) {
        end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        lines.push_back(log.substr(start, end - start));
    }
    return lines;
}

// A scripted peer's values: a fixture with the sysObjectID of its "# sysobjectid" line, and a
// "WLAN-3" interface that answers as "WLAN-2" does.
std::string PeerValues(const skytest::TempDir& dir, const std::string& fixture)
{
    std::string path = wlantest::CopyFixture(dir, fixture);
    std::string text = skytest::ReadFile(path), third;
    const std::string second = ".6.87.76.65.78.45.50 ";
    for (size_t at = text.find(second); at != std::string::npos; at = text.find(second, at + 1)) {
        size_t start = text.rfind('\n', at) + 1, end = text.find('\n', at);
        std::string line = text.substr(start, end - start);
        third += line.replace(at - start, second.size(), ".6.87.76.65.78.45.51 ") + "\n";
    }
    return text + third + ".1.3.6.1.2.1.1.2.0 objectid " + wlantest::FixtureSysObjectId(path) + "\n";
}

// The index of the request of the peer that names oid for the nth time, or npos.
size_t NthRequest(const skytest::ScriptedPeer& peer, const std::string& oid, size_t n)
{
    std::vector<std::string> lines = Requests(peer);
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find("\"" + oid + "\"") != std::string::npos && --n == 0)
            return i;
    return std::string::npos;
}

// The OIDs that the SNMP layer holds a party for at the device (dotted, below prefix).
void PolledOids(const SnmpOidNode* node, const std::string& prefix, std::vector<std::string>* out)
{
    for (; node; node = node->next) {
        // the first coded sub-identifier holds the first two arcs
        std::string text = prefix.empty() ? std::to_string(node->subId / 40) + "." + std::to_string(node->subId % 40)
                                          : prefix + "." + std::to_string(node->subId);
        if ((node->get && node->get->GetCount() > 0) || (node->getNext && node->getNext->GetCount() > 0))
            out->push_back(text);
        PolledOids(node->child, text, out);
    }
}

std::vector<std::string> PolledOids(const CIPAddressPort& address)
{
    std::vector<std::string> out;
    CSnmpLockGuard lock;
    if (SnmpDev* dev = SnmpGetDev(nullptr, address, false, nullptr))
        PolledOids(dev->tree, "", &out);
    return out;
}

// A device identified again as the other family asks its new tables only: the SNMP layer
// polls nothing under the old root and no entry of the old tables under the new one, and the
// peer sees the new tables' own entries. What the layer had already queued for the old tables
// may still go out for a while; then a whole period of mark (an entry of the new tables asked
// every 10 s) passes without a request of them.
void ExpectNewTablesOnly(const skytest::ScriptedPeer& peer, const CIPAddressPort& address, const std::string& mark,
                         const std::string& oldRoot, const std::vector<std::string>& oldEntries,
                         const std::vector<std::string>& newEntries)
{
    auto old = [&](const std::string& oid) {
        bool found = oid.compare(0, oldRoot.size() + 1, oldRoot + ".") == 0;
        for (const std::string& entry : oldEntries)
            found = found || oid.compare(0, entry.size(), entry) == 0;
        return found;
    };
    for (const std::string& oid : PolledOids(address))
        EXPECT_FALSE(old(oid)) << oid;
    // the index after the last request that names an old OID
    auto quietFrom = [&] {
        std::vector<std::string> lines = Requests(peer);
        size_t from = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            for (size_t at = lines[i].find("\"1."); at != std::string::npos; at = lines[i].find("\"1.", at + 1))
                if (old(lines[i].substr(at + 1, lines[i].find('"', at + 1) - at - 1)))
                    from = i + 1;
        }
        return from;
    };
    EXPECT_TRUE(wlantest::PumpUntil(
        [&] {
            size_t from = quietFrom();
            std::vector<std::string> lines = Requests(peer);
            size_t marks = 0;
            for (size_t i = from; i < lines.size(); ++i)
                marks += lines[i].find("\"" + mark + "\"") != std::string::npos ? 1 : 0;
            return marks >= 2;
        },
        120000))
        << peer.RequestLog();
    std::string log = peer.RequestLog();
    for (const std::string& entry : newEntries)
        EXPECT_NE(log.find("\"" + entry), std::string::npos) << entry;
}

// An access point that answers as one family, then as the other, identified again by a status
// record or by "Refresh all": its members keep their folder, interface and access data, and
// their readers ask the new family's tables only; the radio count and the rogue readers follow
// the new family.
TEST_F(Devices, ADeviceIdentifiedAsTheOtherFamilyReadsTheNewFamilysTables)
{
    const std::string root13 = "1.3.6.1.4.1.32473.13", root11 = "1.3.6.1.4.1.32473.11";
    const struct Family {
        const char* fixture;
        const char* ident;
        std::string root;
        // the noise level of WLAN-1 (asked every 10 s), and texts no other family asks
        const char* noise;
        std::vector<std::string> own;
        int radios;
        bool rogue;
    } newer{"ap13.values", "SWAP210", root13, ".1.3.57.1.5.6.87.76.65.78.45.49",
            {".1.3.57.1.9.", ".1.3.57.1.2.", ".2.11.9.0"}, 2, false},
        older{"ap11.values", "SWAP310", root11, ".1.3.55.1.13.6.87.76.65.78.45.49",
              {".1.3.55.", ".2.9.4.0", ".1.3.51.1.8."}, 3, true};
    const struct {
        const Family& from;
        const Family& to;
        bool byRecord;
    } cases[] = {{newer, older, true}, {older, newer, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.ident);
        Open();
        std::string values = dir.file("peer.values");
        ASSERT_TRUE(skytest::WriteFile(values, PeerValues(dir, c.from.fixture)));
        skytest::ScriptedPeer peer(skytest::HostPath(values), "[]", 300);
        ASSERT_TRUE(peer.Start());
        CDevNew params(hwnd);
        CIPAddress loopback;
        loopback.FromString("127.0.0.1");
        params.Init(loopback, static_cast<uint16_t>(peer.port()), wlantest::Community(), nullptr, c.from.ident,
                    nullptr, DEVTYPE_SUBMODE_AP);
        CGroupZwMember* member = window->DeviceAdd(&params, 3, false, nullptr, 0);
        ASSERT_NE(member, nullptr);
        std::vector<CGroupMemberCommon*> members = Members(Root());
        ASSERT_EQ(members.size(), static_cast<size_t>(c.from.radios));
        for (CGroupMemberCommon* m : members)
            m->BecomeVisible(true);
        CDevCommon* device = member->GetDevice();
        const CIPAddressPort address = device->GetAddress();
        ASSERT_TRUE(Pump([&] { return NthRequest(peer, c.from.root + c.from.noise, 1) != std::string::npos; }))
            << peer.RequestLog();
        EXPECT_EQ(member->GetScannedAPReader() != nullptr, c.from.rogue);

        // the peer turns into the other family
        std::string next = dir.file("peer.next");
        ASSERT_TRUE(skytest::WriteFile(next, PeerValues(dir, c.to.fixture)));
        ASSERT_TRUE(MoveFileExA(next.c_str(), values.c_str(), MOVEFILE_REPLACE_EXISTING));
        if (c.byRecord) {
            auto* record = new ZmRefreshRecord{address, reinterpret_cast<ObjDevice*>(device), ZM_STATUS_CHANGED};
            PostMessageA(hwnd, WM_APP_REFRESH_DEVICE, 0, reinterpret_cast<LPARAM>(record));
        } else {
            TreeView_SelectItem(tree->GetHwnd(), tree->FindGroupTreeItem(Root()));
            PostMessageA(hwnd, WM_COMMAND, IDM_ZW_REFRESH_ALL, 0);
        }
        ASSERT_TRUE(Pump([&] { return std::string(device->GetIdent()) == c.to.ident; })) << peer.RequestLog();

        std::vector<std::string> oldEntries, newEntries;
        for (const std::string& entry : c.from.own)
            oldEntries.push_back(c.to.root + entry);
        for (const std::string& entry : c.to.own)
            newEntries.push_back(c.to.root + entry);
        ExpectNewTablesOnly(peer, address, c.to.root + c.to.noise, c.from.root, oldEntries, newEntries);

        // the same members with their interfaces, folder and access data
        EXPECT_EQ(Members(Root()), members);
        EXPECT_EQ(window->GetAPDevices()->GetCount(), 1u);
        EXPECT_EQ(device->GetAddress(), address);
        EXPECT_STREQ(device->GetAccess().community, "public");
        EXPECT_EQ(device->GetRadioCount(), c.to.radios);
        for (size_t i = 0; i < members.size(); ++i) {
            auto* m = static_cast<CGroupZwMember*>(members[i]);
            EXPECT_EQ(m->GetInterfaceNumber(), i);
            EXPECT_EQ(m->GetScannedAPReader() != nullptr, c.to.rogue);
            EXPECT_EQ(m->GetInterfaceReader()->GetListView(), window->GetAPList());
        }
        EXPECT_EQ(ListView_GetItemCount(window->GetAPList()->GetHwnd()), c.from.radios);
        DestroyWindow(hwnd);
        hwnd = nullptr;
        skytest::PumpMessages();
        zwtest::DeleteSettings(IniPath());
    }
}

// A controller that answers as family 73, then as family 59, identified again by a status
// record: the same member in its folder, with its row, and readers on the tables of family 59.
TEST_F(Devices, AControllerIdentifiedAsTheOtherFamilyReadsTheNewFamilysTables)
{
    Open();
    const std::string root73 = "1.3.6.1.4.1.32473.11", root59 = "1.3.6.1.4.1.32473.3";
    std::string values = dir.file("peer.values");
    ASSERT_TRUE(skytest::WriteFile(values, PeerValues(dir, "wlc73.values")));
    skytest::ScriptedPeer peer(skytest::HostPath(values), "[]", 300);
    ASSERT_TRUE(peer.Start());
    CDevNew params(hwnd);
    CIPAddress loopback;
    loopback.FromString("127.0.0.1");
    params.Init(loopback, static_cast<uint16_t>(peer.port()), wlantest::Community(), nullptr, "SWC50", nullptr,
                DEVTYPE_SUBMODE_AP);
    CGroupWLCMember* member = window->DeviceWLCAdd(&params, false, nullptr, 0);
    ASSERT_NE(member, nullptr);
    EXPECT_TRUE(member->IsFamily73());
    member->BecomeVisible(true);
    CDevCommon* device = member->GetDevice();
    const CIPAddressPort address = device->GetAddress();
    ASSERT_TRUE(Pump([&] { return NthRequest(peer, root73 + ".1.73.100.1.5", 1) != std::string::npos; }))
        << peer.RequestLog();

    std::string next = dir.file("peer.next");
    ASSERT_TRUE(skytest::WriteFile(next, PeerValues(dir, "wlc59.values")));
    ASSERT_TRUE(MoveFileExA(next.c_str(), values.c_str(), MOVEFILE_REPLACE_EXISTING));
    auto* record = new ZmRefreshRecord{address, reinterpret_cast<ObjDevice*>(device), ZM_STATUS_CHANGED};
    PostMessageA(hwnd, WM_APP_REFRESH_DEVICE, 0, reinterpret_cast<LPARAM>(record));
    ASSERT_TRUE(Pump([&] { return std::string(device->GetIdent()) == "SWC10"; })) << peer.RequestLog();
    ExpectNewTablesOnly(peer, address, root59 + ".1.59.100.1.5", root73, {root59 + ".1.73."},
                        {root59 + ".1.59.8.0", root59 + ".1.59.102.1.1"});

    EXPECT_FALSE(member->IsFamily73());
    EXPECT_EQ(Members(window->GetGroupWLC()), std::vector<CGroupMemberCommon*>{member});
    EXPECT_EQ(window->GetWLCDevices()->GetCount(), 1u);
    EXPECT_EQ(device->GetAddress(), address);
    EXPECT_STREQ(device->GetAccess().community, "public");
    ASSERT_NE(member->GetSummary(), nullptr);
    EXPECT_NE(member->GetSummary()->GetListView(), nullptr);
}

// "Close" from the tray menu while the probe of a device that another instance handed over
// waits for its late answer: the window stays until the probe has its answer and the device is
// added, then closes as asked, with the device in a whole state file and whole heaps.
TEST_F(Devices, ACloseDuringTheAddProbeWaitsForTheProbe)
{
    Open();
    WritePrivateProfileStringA("Common", "Running", "1", IniPath().c_str());
    std::string values = dir.file("peer.values");
    ASSERT_TRUE(skytest::WriteFile(values, PeerValues(dir, "ap13.values")));
    // the probe's answer comes after 3 s, well inside the 8 s the probe waits for it
    skytest::ScriptedPeer peer(skytest::HostPath(values), "[\"delay:3000\"]", 120);
    ASSERT_TRUE(peer.Start());
    SnmpTarget::set_default_timeout(800);
    std::string line = "/add:127.0.0.1:" + std::to_string(peer.port());
    UTIL_CMDLINE* parser = xUtilCmdLineCreateFrom(line.c_str());
    std::vector<char> data;
    ASSERT_TRUE(BuildAddDevicesData(parser, &data));
    xUtilCmdLineDestroy(parser);
    COPYDATASTRUCT cds = {COPYDATA_ADD_DEVICES, static_cast<DWORD>(data.size()), data.data()};

    std::atomic<bool> probeSeen{false}, aliveInProbe{false}, done{false};
    std::thread driver([&] {
        HWND probe = wlantest::WaitDialog([](HWND d) {
            char caption[64] = "";
            GetWindowTextA(d, caption, sizeof caption);
            return std::string(caption) == "New Device";
        });
        if (probe) {
            probeSeen = true;
            DWORD_PTR result = 0;
            SendMessageTimeoutA(hwnd, WM_COMMAND, IDM_ZW_TRAY_CLOSE, 0, SMTO_NORMAL, 30000, &result);
            aliveInProbe = IsWindow(hwnd) && IsWindow(probe);
        }
        done = true;
    });
    {
        // a box of a probe that got no answer would hold the test: it is answered, and fails it
        std::atomic<bool> box{false};
        skytest::DialogDriver unexpected("Skyrameter", [&](HWND w) {
            box = true;
            PostMessageA(w, WM_COMMAND, IDNO, 0);
        });
        SendMessageA(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
        EXPECT_TRUE(Pump([&] { return done.load() && !IsWindow(hwnd); }, 60000)) << peer.RequestLog();
        driver.join();
        EXPECT_FALSE(box.load());
    }
    EXPECT_TRUE(probeSeen.load());
    EXPECT_TRUE(aliveInProbe.load());
    EXPECT_FALSE(IsWindow(hwnd));
    hwnd = nullptr;
    EXPECT_EQ(zwtest::Ini(IniPath(), "Running", "Common"), "<none>");
    // the device the probe identified was stored at the close
    std::string path = CSettingsPath::GetFileWithPath("WLANAP.xml", SETTINGS_LOCATION_ROAMING);
    CXMLRdr stored(path.c_str());
    ASSERT_NE(stored.GetRoot(), nullptr) << skytest::ReadFile(path);
    EXPECT_FALSE(stored.IsDamaged()) << skytest::ReadFile(path);
    std::vector<const CXMLNode*> devices;
    CXMLNode::ChildIter iter;
    for (CXMLNode* n = stored.GetRoot()->GetFirstChild(iter); n; n = stored.GetRoot()->GetNextChild(iter))
        if (n->GetName() == "Device")
            devices.push_back(n);
    ASSERT_EQ(devices.size(), 2u) << skytest::ReadFile(path);
    for (const CXMLNode* device : devices) {
        EXPECT_EQ(device->GetValue("IPAddress"), "127.0.0.1");
        EXPECT_EQ(device->GetValue("Port"), std::to_string(peer.port()));
        EXPECT_EQ(device->GetValue("Module"), "SkyraWave AP-210");
    }
    EXPECT_TRUE(HeapValidate(reinterpret_cast<HANDLE>(_get_heap_handle()), 0, nullptr));
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
}

// "Refresh all" goes on with the devices that are still monitored when a status record met
// during one device's probe deleted another of the rows.
TEST_F(Devices, RefreshAllPassesOverADeviceDeletedDuringAnotherProbe)
{
    Open();
    auto first = Start("ap13.values", "127.0.0.1");
    auto second = Start("ap13.values", "127.0.0.2", first->port());
    CGroupZwMember* a = AddAP(*first, "SWAP210");
    CGroupZwMember* b = AddAP(*second, "SWAP210");
    ASSERT_TRUE(a && b);
    a->BecomeVisible(true);
    b->BecomeVisible(true);
    CListview* pane = reinterpret_cast<CListview*>(window->GetAPList());
    ASSERT_EQ(pane->GetItemCount(), 2);
    // the device of the pane's second row becomes one of no known type
    CDevCommon* later = reinterpret_cast<CGroupZwMember*>(pane->GetItemLParam(1))->GetDevice();
    auto& agent = later == a->GetDevice() ? first : second;
    std::string values = dir.file("ap13.values");
    std::string address = agent->address();
    int port = agent->port();
    agent->Stop();
    auto unknown = wlantest::Agent(values, address, ".1.3.6.1.4.1.32473.77.1");
    unknown->SetPort(port);
    ASSERT_TRUE(unknown->Start()) << unknown->Log();
    // its status record waits for the first row's probe, whose loop takes it
    auto* record = new ZmRefreshRecord{later->GetAddress(), reinterpret_cast<ObjDevice*>(later), ZM_STATUS_CHANGED};
    PostMessageA(hwnd, WM_APP_REFRESH_DEVICE, 0, reinterpret_cast<LPARAM>(record));
    {
        skytest::DialogDriver box("Skyrameter", [](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDOK, 0); });
        SendMessageA(hwnd, WM_COMMAND, IDM_ZW_REFRESH_ALL, 0);
        EXPECT_TRUE(Pump([&] { return window->GetAPDevices()->GetCount() == 1; })) << unknown->Log();
    }
    skytest::PumpMessages();
    ASSERT_EQ(window->GetAPDevices()->GetCount(), 1u);
    EXPECT_NE(window->GetAPDevices()->GetAt(0), later);
    EXPECT_EQ(Members(Root()).size(), 1u);
}

TEST_F(Devices, ADeviceListFromAnotherInstanceIsAddedOnceTheWindowRuns)
{
    Open();
    auto agent = Start("ap13.values");
    std::string line = "/add:" + agent->address() + ":" + std::to_string(agent->port());
    UTIL_CMDLINE* parser = xUtilCmdLineCreateFrom(line.c_str());
    std::vector<char> data;
    ASSERT_TRUE(BuildAddDevicesData(parser, &data));
    xUtilCmdLineDestroy(parser);
    COPYDATASTRUCT cds = {COPYDATA_ADD_DEVICES, static_cast<DWORD>(data.size()), data.data()};
    SendMessageA(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    // no community given: the default one; both radios, shown at once
    ASSERT_TRUE(Pump([&] { return window->GetAPDevices()->GetCount() == 1; })) << agent->Log();
    auto* device = static_cast<CDevCommon*>(window->GetAPDevices()->GetAt(0));
    EXPECT_STREQ(device->GetIdent(), "SWAP210");
    EXPECT_STREQ(device->GetAccess().community, "public");
    EXPECT_EQ(Members(Root()).size(), 2u);
    EXPECT_EQ(ListView_GetItemCount(window->GetAPList()->GetHwnd()), 2);
}

// The sheet of the entries that ask for access data: the user enters the community, then OK.
int g_sheets = 0;
bool AcceptSheet(HWND, const char*, int, bool, CDevParams* params)
{
    ++g_sheets;
    std::snprintf(params->community, sizeof params->community, "%s", "public");
    return true;
}

TEST_F(Devices, FoundDevicesAskingForAccessDataAreAnnouncedThenAdded)
{
    Open();
    auto first = Start("ap13.values");
    auto second = Start("ap11.values", "127.0.0.2", first->port());
    auto found = [](const skytest::SnmpAgent& agent, const char* firmware, bool password) {
        auto* d = new CDeviceBase;
        d->addressKind = DEVICE_ADDRESS_IP;
        d->address.ip.FromString(agent.address().c_str());
        std::snprintf(d->device, sizeof d->device, "%s", "SkyraWave AP");
        std::snprintf(d->versionNumber, sizeof d->versionNumber, "%s", firmware);
        d->snmpPasswordRequired = password ? 1 : 0;
        d->ports[DEVPORT_SNMP] = static_cast<uint16_t>(agent.port());
        return d;
    };
    xZmSetPropDevDialog(AcceptSheet);
    g_sheets = 0;
    const struct {
        int family;
        bool secondNeeds;
        const char* box;
        size_t devices;
        int sheets;
    } cases[] = {
        {0, true, "", 0, 0},
        {1, false,
         "Access data are required.\r\rThe device 127.0.0.1 asks for access data before it can be monitored. Please "
         "enter them in the properties of the device.",
         2, 1},
        // both ask: one box without the addresses; known devices are not asked for again
        {1, true,
         "Access data are required.\r\rSome of the devices found ask for access data before they can be monitored. "
         "Please enter them in the properties of each device.",
         2, 1},
    };
    for (const auto& c : cases) {
        UTIL_LIST* list = xZmKnownListCreate();
        xUtilListAppend(list, found(*first, "9.20", false));
        xUtilListAppend(list, found(*second, "8.84", c.secondNeeds));
        std::unique_ptr<BoxReader> box(c.family ? new BoxReader : nullptr);
        window->AddFoundDevices(c.family, list);
        xUtilListDestroy(list);
        if (box) {
            EXPECT_TRUE(Pump([&] { return !box->Text().empty(); }, 20000));
            EXPECT_EQ(box->Text(), c.box);
        }
        EXPECT_EQ(window->GetAPDevices()->GetCount(), c.devices) << c.family;
        EXPECT_EQ(g_sheets, c.sheets);
    }
    xZmSetPropDevDialog(nullptr);
    UTIL_LIST* known = window->GetMonitoredDevices(1);
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(xUtilListCount(known), 2u);
    xUtilListDestroy(known);
    known = window->GetMonitoredDevices(2);
    EXPECT_EQ(xUtilListCount(known), 0u);
    xUtilListDestroy(known);
}

}  // namespace
