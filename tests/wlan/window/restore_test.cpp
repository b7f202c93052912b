// The start-up restore of "WLANAP.xml" against simulated devices: a stored device of unknown
// type is probed and kept with the type it reports, one that turns out to be a controller ends
// in the controller list or is refused, and a device list another instance hands over while the
// restore probes is added after it.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/common/ZmDlg.h"
#include "app/common/ZmProcess.h"
#include "app/common/ZmStart.h"
#include "source/trace_capture.h"
#include "util/ucmdline.h"
#include "util/uscramble.h"
#include "wlan/model/ZmCGroupWLCMember.h"
#include "wlan/model/ZmCWLC.h"
#include "wlan/model/wlan_host.h"
#include "wlan/window/zw_test_window.h"
#include "zw_fixture.h"

namespace {

// A stored "Device" element: community "public", one radio, in the folder path.
struct StoredDevice {
    std::string address;
    int port;
    // Empty leaves the "Module" element out, which makes the type unknown to the restore.
    std::string module;
    // Empty puts the device into the root folder.
    std::string path;
};

std::string DeviceElement(const StoredDevice& d)
{
    char password[256] = "";
    // AKeptDeviceFollowsItsFolder builds the same element a second time and looks for it in the
    // saved file, so the scrambling has to give the same text for the same input.
    xUtilScramblePassword(password, "public");
    return "\t<Device>\n\t\t<IPAddress>" + d.address + "</IPAddress>\n\t\t<Port>" + std::to_string(d.port) +
           "</Port>\n\t\t<Password>" + password + "</Password>\n\t\t<AdminLength>0</AdminLength>\n" +
           (d.module.empty() ? std::string() : "\t\t<Module>" + d.module + "</Module>\n") +
           "\t\t<Interface>0</Interface>\n\t\t<Path>" + d.path + "</Path>\n\t</Device>\n";
}

std::string DevicesFile(const std::vector<StoredDevice>& devices)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<WLANAP>\n\t<Version>8.90</Version>\n";
    for (const StoredDevice& d : devices)
        text += DeviceElement(d);
    return text + "</WLANAP>\n";
}

// A UDP relay on 127.0.0.1 in front of an agent; the first request waits until onFirst ran.
class UdpRelay {
public:
    // The front socket faces the window and the back socket faces the agent, so requests and
    // answers are told apart by the socket they arrive on. onFirst runs on the relay's own thread,
    // not on the one that created the relay. The thread starts last, when sockets, target and port
    // are set.
    UdpRelay(int targetPort, std::function<void()> onFirst) : m_onFirst(std::move(onFirst))
    {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        m_front = Bound();
        m_back = Bound();
        m_target.sin_family = AF_INET;
        m_target.sin_port = htons(static_cast<u_short>(targetPort));
        m_target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sockaddr_in at{};
        int size = sizeof at;
        // Both sockets are bound to port 0, so the system picks a free port; this reads back which
        // one the front socket got.
        getsockname(m_front, reinterpret_cast<sockaddr*>(&at), &size);
        m_port = ntohs(at.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~UdpRelay()
    {
        // Run() sees the flag after at most one wait of 100 ms, but a callback still running is
        // waited for as well. The sockets may only be closed after the join, since the thread uses
        // them until then.
        m_stop = true;
        m_thread.join();
        closesocket(m_front);
        closesocket(m_back);
        WSACleanup();
    }
    int port() const { return m_port; }
    // Counts every datagram from the client, repeated ones too, so the tests only ask for at least
    // one.
    int requests() const { return m_requests; }

private:
    static SOCKET Bound()
    {
        SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
        return s;
    }
    void Run()
    {
        sockaddr_in client{};
        char buffer[65536];
        while (!m_stop) {
            fd_set read;
            // select() overwrites the set with the sockets that are ready, so it is filled again
            // in each round.
            FD_ZERO(&read);
            FD_SET(m_front, &read);
            FD_SET(m_back, &read);
            timeval wait = {0, 100000};
            // Zero is the timeout, which brings the loop back to m_stop; errors are passed over
            // the same way.
            if (select(0, &read, nullptr, nullptr, &wait) <= 0)
                continue;
            if (FD_ISSET(m_front, &read)) {
                int size = sizeof client;
                int n = recvfrom(m_front, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&client), &size);
                if (n > 0) {
                    // The callback blocks the whole loop, so the agent does not see the first
                    // request, and the window gets no answer through the relay, until it returns.
                    // The counter is raised before the call, so later requests go straight
                    // through.
                    if (m_requests++ == 0 && m_onFirst)
                        m_onFirst();
                    sendto(m_back, buffer, n, 0, reinterpret_cast<sockaddr*>(&m_target), sizeof m_target);
                }
            }
            if (FD_ISSET(m_back, &read)) {
                int n = recv(m_back, buffer, sizeof buffer, 0);
                // Answers go to the sender of the latest request. The port is 0 until a request
                // came in, and then there is nobody to answer.
                if (n > 0 && client.sin_port)
                    sendto(m_front, buffer, n, 0, reinterpret_cast<sockaddr*>(&client), sizeof client);
            }
        }
    }

    std::function<void()> m_onFirst;
    SOCKET m_front, m_back;
    sockaddr_in m_target{};
    int m_port = 0;
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The first window of the class in this process.
HWND OwnWindow(const char* cls)
{
    // Passing the previous window as the start continues the search behind it. The process check
    // skips windows of the same class that belong to another running program.
    for (HWND w = FindWindowExA(nullptr, nullptr, cls, nullptr); w; w = FindWindowExA(nullptr, w, cls, nullptr)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == GetCurrentProcessId())
            return w;
    }
    return nullptr;
}

class Restore : public zwtest::ZwWindow {
protected:
    const char* SettingsName() const override { return "SkyrawaveRestoreTest"; }

    void SetUp() override
    {
        zwtest::ZwWindow::SetUp();
        xDlgProbeSetWlanEdition(true);
        // Files left by an aborted run would otherwise be restored into the first window of this
        // test.
        RemoveStateFiles();
        SetOption("ActivatedWLC", "1");
    }
    void TearDown() override
    {
        zwtest::ZwWindow::TearDown();
        // The base class tears down first, while the agents still exist.
        agents.clear();
        xDlgProbeSetWlanEdition(false);
        RemoveStateFiles();
    }
    static std::string StateFile(const char* name) { return CSettingsPath::GetFileWithPath(name, SETTINGS_LOCATION_ROAMING); }
    static void RemoveStateFiles()
    {
        // The older list has to go too: it is read when "WLANAP.xml" is missing and would bring
        // its devices into the next test.
        for (const char* name : {"WLANAP.xml", "WLANController.xml", "WLANAP.xml.bak", "Skyrawave.lst"})
            DeleteFileA(StateFile(name).c_str());
    }
    void SetOption(const char* key, const char* value)
    {
        WritePrivateProfileStringA("Options", key, value, iniPath.c_str());
    }
    // A simulated device of the fixture at the address; its port.
    int Agent(const char* fixture, const char* address = "127.0.0.1")
    {
        std::string values = wlantest::CopyFixture(fixtures, fixture);
        agents.push_back(wlantest::Agent(values, address));
        // EXPECT, because ASSERT can only be used in functions that return void. A failed start
        // shows the agent's log, and the test goes on with the port it has.
        EXPECT_TRUE(agents.back()->Start()) << agents.back()->Log();
        return agents.back()->port();
    }
    void Store(const std::vector<StoredDevice>& devices)
    {
        // A failure here leaves only this method; the calling test goes on.
        ASSERT_TRUE(skytest::WriteFile(StateFile("WLANAP.xml"), DevicesFile(devices)));
    }
    CDevCommon* APAt(const char* address) const
    {
        // Compares the address alone, not the port, so a test gives each of its devices an own
        // loopback address. Returns nullptr when the address is not in the list or there is no
        // list.
        CListDevices* list = window->GetAPDevices();
        for (uint32_t i = 0, n = list ? list->GetCount() : 0; i < n; ++i) {
            auto* device = static_cast<CDevCommon*>(list->GetAt(i));
            char text[UTIL_IPADDRESS_TEXT_SIZE] = "";
            device->GetAddress().ToString(text, 0, false);
            if (address == std::string(text))
                return device;
        }
        return nullptr;
    }
    uint32_t MembersOf(const CGroupCommon* folder) const
    {
        // A folder that does not exist counts as empty, so an expected 0 holds in both cases.
        return folder && folder->GetMembers() ? folder->GetMembers()->GetCount() : 0;
    }
    uint32_t MembersOfDevice(const CGroupCommon* folder, const CDevCommon* device) const
    {
        // A device has one member for each of its radios in the folder, so a device stored on two
        // radios gives 2. Members of other kinds fail the cast and are not counted.
        uint32_t count = 0;
        for (uint32_t i = 0, n = MembersOf(folder); i < n; ++i) {
            auto* member = dynamic_cast<CGroupZwMember*>(static_cast<CGroupMemberCommon*>(folder->GetMembers()->GetAt(i)));
            count += member && member->GetDevice() == device ? 1 : 0;
        }
        return count;
    }
    // "WLANAP.xml" as the delayed save writes it now.
    std::string SavedDevices()
    {
        // Sending the timer message runs its handler before the call returns, so the file can be
        // read at once without waiting for the delay.
        SendMessageA(hwnd, WM_TIMER, CWndZw::TIMER_STORE_DEVICES, 0);
        return skytest::ReadFile(StateFile("WLANAP.xml"));
    }

    skytest::TempDir fixtures;
    // Held by pointer, so an agent keeps its address when the vector grows; a test may keep a
    // plain pointer to one while it adds others.
    std::vector<std::unique_ptr<skytest::SnmpAgent>> agents;
};

TEST_F(Restore, AStoredDeviceOfUnknownTypeIsProbedAndKeepsTheTypeItReports)
{
    // each device answers as an AP-210; only a module the type table knows spares the probe
    const struct {
        const char* address;
        const char* module;
        // The identifier expected from the device in memory; "saved" is the module name expected
        // in the file. The first case keeps SWAP310 although its agent answers as an AP-210: had
        // it been probed, it would be SWAP210 like the other two.
        const char* ident;
        const char* saved;
    } cases[] = {
        {"127.0.0.1", "SkyraWave AP-310", "SWAP310", "SkyraWave AP-310"},
        {"127.0.0.2", "", "SWAP210", "SkyraWave AP-210"},
        {"127.0.0.3", "SkyraWave AP-999", "SWAP210", "SkyraWave AP-210"},
    };
    std::vector<StoredDevice> stored;
    for (const auto& c : cases)
        stored.push_back({c.address, Agent("ap13.values", c.address), c.module, "Floor 1"});
    Store(stored);
    Open();

    CGroupCommon* floor = tree()->GetGroup(tree()->FindGroupItem("Floor 1"));
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(MembersOf(floor), 3u);
    EXPECT_EQ(window->GetAPDevices()->GetCount(), 3u);
    Select(floor);
    EXPECT_EQ(aps()->GetItemCount(), 3);
    std::string saved = SavedDevices();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        CDevCommon* device = APAt(c.address);
        ASSERT_NE(device, nullptr);
        EXPECT_STREQ(device->GetIdent(), c.ident);
        // the file keeps the device under the type it has now
        std::string element = "<IPAddress>" + std::string(c.address) + "</IPAddress>";
        // The search is narrowed to this device's own element. Two of the devices are saved as
        // "SkyraWave AP-210", so a search over the whole file could be met by the wrong one.
        size_t at = saved.find(element);
        ASSERT_NE(at, std::string::npos) << saved;
        size_t end = saved.find("</Device>", at);
        EXPECT_NE(saved.substr(at, end - at).find("<Module>" + std::string(c.saved) + "</Module>"), std::string::npos)
            << saved;
    }
}

TEST_F(Restore, AStoredDeviceThatIsAControllerNeverBecomesAnAccessPoint)
{
    // With controller support the device moves to the controller list, without it the device is
    // refused. In neither pass may it show up as an access point.
    for (bool support : {true, false}) {
        SCOPED_TRACE(support);
        SetOption("ActivatedWLC", support ? "1" : "0");
        int port = Agent("wlc73.values");
        Store({{"127.0.0.1", port, "", "Floor 1"}});
        // Created before the window opens, so that it catches the messages of the start-up.
        TraceCapture trace;
        Open();
        std::string text = trace.Text();
        EXPECT_EQ(window->GetAPDevices()->GetCount(), 0u);
        EXPECT_EQ(MembersOf(tree()->GetGroup(tree()->FindGroupItem("Floor 1"))), 0u);
        Select(root);
        EXPECT_EQ(aps()->GetItemCount(), 0);
        if (support) {
            ASSERT_NE(window->GetWLCDevices(), nullptr);
            ASSERT_EQ(window->GetWLCDevices()->GetCount(), 1u);
            EXPECT_NE(dynamic_cast<CDevWLC*>(static_cast<CDevCommon*>(window->GetWLCDevices()->GetAt(0))), nullptr);
            // in the controller root, shown there, and saved as a controller
            CGroupCommon* wlcRoot = window->GetGroupWLC();
            ASSERT_EQ(MembersOf(wlcRoot), 1u);
            EXPECT_NE(dynamic_cast<CGroupWLCMember*>(
                          static_cast<CGroupMemberCommon*>(wlcRoot->GetMembers()->GetAt(0))),
                      nullptr);
            Select(wlcRoot);
            EXPECT_EQ(window->GetWLCPane(0)->GetItemCount(), 1);
            // The controllers have a delayed save of their own, triggered here in the same way as
            // in SavedDevices().
            SendMessageA(hwnd, WM_TIMER, CWndZw::TIMER_STORE_WLCS, 0);
            EXPECT_NE(skytest::ReadFile(StateFile("WLANController.xml")).find("<IPAddress>127.0.0.1</IPAddress>"),
                      std::string::npos);
        } else {
            // Without support there is no controller list at all, not an empty one.
            EXPECT_EQ(window->GetWLCDevices(), nullptr);
            EXPECT_NE(text.find("Unknown device type found"), std::string::npos) << text;
        }
        EXPECT_EQ(SavedDevices().find("<Device>"), std::string::npos);
        // The next pass needs a fresh start: with "WLANController.xml" left behind, the controller
        // of this pass would be a stored one in the next.
        DestroyWindow(hwnd);
        hwnd = nullptr;
        agents.clear();
        RemoveStateFiles();
    }
}

TEST_F(Restore, ADeviceListHandedOverWhileTheRestoreProbesIsAddedAfterIt)
{
    int storedPort = Agent("ap13.values");
    int otherPort = Agent("ap11.values", "127.0.0.2");
    // the stored device's probe waits until the other instance's list was taken
    std::atomic<bool> handed{false};
    // Declared before the callback, which reads the port through it. That works because the
    // callback first runs on a request, and none comes before the window opens, when the pointer
    // has long been set.
    std::unique_ptr<UdpRelay> relay;
    auto handOver = [&] {
        // Names the stored device again, with the relay's port, next to a new one, so the list
        // holds one duplicate and one addition.
        std::string line = "/add:127.0.0.1:" + std::to_string(relay->port()) + " /add:127.0.0.2:" + std::to_string(otherPort);
        UTIL_CMDLINE* parser = xUtilCmdLineCreateFrom(line.c_str());
        std::vector<char> data;
        BuildAddDevicesData(parser, &data);
        xUtilCmdLineDestroy(parser);
        COPYDATASTRUCT copy = {COPYDATA_ADD_DEVICES, static_cast<DWORD>(data.size()), data.data()};
        DWORD_PTR result = 0;
        HWND target = OwnWindow(MAIN_CLASS_ZW);
        // Runs on the relay thread while the window's thread is restoring. The timeout keeps a
        // window that does not take messages from blocking the relay, and with it the join in its
        // destructor, for good. The data lives until the call returns.
        handed = target && SendMessageTimeoutA(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL,
                                               20000, &result);
    };
    relay.reset(new UdpRelay(storedPort, handOver));
    Store({{"127.0.0.1", relay->port(), "", ""}});
    TraceCapture trace;
    Open();
    ASSERT_TRUE(handed);
    EXPECT_GE(relay->requests(), 1);
    // the list waited for the start-up: the stored device first, the other one added later
    ASSERT_TRUE(wlantest::PumpUntil([&] { return window->GetAPDevices()->GetCount() >= 2; }, 30000))
        << trace.Text();
    skytest::PumpMessages();
    CListDevices* list = window->GetAPDevices();
    ASSERT_EQ(list->GetCount(), 2u);
    // The position in the list shows the order: the stored device was finished before the
    // handed-over one was added.
    EXPECT_EQ(static_cast<CDevCommon*>(list->GetAt(0)), APAt("127.0.0.1"));
    EXPECT_EQ(static_cast<CDevCommon*>(list->GetAt(1)), APAt("127.0.0.2"));
    EXPECT_STREQ(APAt("127.0.0.2")->GetIdent(), "SWAP310");
    // the stored device, named again in the list, is not added twice
    EXPECT_EQ(MembersOfDevice(root, APAt("127.0.0.1")), 1u);
    EXPECT_GE(MembersOfDevice(root, APAt("127.0.0.2")), 1u);
    std::string text = trace.Text();
    EXPECT_NE(text.find("Device list received"), std::string::npos) << text;
    // Stops the relay thread while the variables its callback refers to are still in scope.
    relay.reset();
}

// Closing the window or ending the session while the restore probes writes no file from the half
// restored tree; the close goes ahead once the devices are back.
TEST_F(Restore, ACloseDuringTheRestoreWaitsForItAndLosesNoDevice)
{
    for (UINT message : {WM_CLOSE, WM_QUERYENDSESSION}) {
        SCOPED_TRACE(message);
        std::unique_ptr<UdpRelay> relay(new UdpRelay(Agent("ap13.values"), [message] {
            DWORD_PTR result = 0;
            // The window is looked up by its class, because the callback runs before the test has
            // got the new window's handle.
            SendMessageTimeoutA(OwnWindow(MAIN_CLASS_ZW), message, message == WM_CLOSE ? 1 : 0, 0, SMTO_NORMAL, 20000,
                                &result);
        }));
        // The first device has no module, so its probe goes through the relay and triggers the
        // message. The second has a known model and no agent behind its port. It comes later in
        // the file, so a save from the half restored tree could lose it.
        Store({{"127.0.0.1", relay->port(), "", "Floor 1"},
               {"127.0.0.2", skytest::FreeUdpPort(), "SkyraWave AP-310", "Floor 1"}});
        std::string installed = skytest::ReadFile(StateFile("WLANAP.xml"));
        if (message == WM_CLOSE) {
            window = zwtest::OpenWindow(false);
            ASSERT_NE(window, nullptr);
            hwnd = window->Hwnd();
            // The window goes away by itself once the restore is through, so the test waits for
            // its handle to become invalid.
            EXPECT_TRUE(wlantest::PumpUntil([&] { return !IsWindow(hwnd); }, 30000));
            std::string saved = skytest::ReadFile(StateFile("WLANAP.xml"));
            EXPECT_NE(saved.find("<IPAddress>127.0.0.1</IPAddress>"), std::string::npos) << saved;
            EXPECT_NE(saved.find("<IPAddress>127.0.0.2</IPAddress>"), std::string::npos) << saved;
        } else {
            Open();
            EXPECT_EQ(window->GetAPDevices()->GetCount(), 2u);
            // The file has to be the same byte for byte: the query during the restore must not
            // have led to a save.
            EXPECT_EQ(skytest::ReadFile(StateFile("WLANAP.xml")), installed);
            // The flag is global and outlives the window, so it is put back before anything else
            // runs.
            g_zwSessionEnding = false;
            DestroyWindow(hwnd);
        }
        EXPECT_GE(relay->requests(), 1);
        hwnd = nullptr;
        relay.reset();
        agents.clear();
        RemoveStateFiles();
    }
}

// The text with the line ends of the platform taken out.
std::string Lines(const std::string& text)
{
    // The elements built by the tests have bare \n line ends. Without this, an element of several
    // lines would not be found in a file saved with \r\n.
    std::string lines;
    for (char c : text)
        if (c != '\r')
            lines += c;
    return lines;
}

// A stored device of a model the type table does not know that gives no answer at the start stays
// in "WLANAP.xml" as it was stored, through starts and saves; once it answers it is monitored
// under the type it reports, and the user who deletes it takes it out of the file.
TEST_F(Restore, AStoredDeviceOfUnknownModelThatIsSilentStaysInTheFile)
{
    agents.push_back(wlantest::Agent(wlantest::CopyFixture(fixtures, "ap13.values"), "127.0.0.1"));
    skytest::SnmpAgent* later = agents.back().get();
    ASSERT_TRUE(later->Start()) << later->Log();
    // Started once only to get a port, then stopped: the stored device is silent for now, and the
    // same agent is to answer at that port when it is started again further down.
    later->Stop();
    StoredDevice silent = {"127.0.0.1", later->port(), "SkyraWave AP-999", "Floor 1"};
    StoredDevice known = {"127.0.0.2", Agent("ap13.values", "127.0.0.2"), "SkyraWave AP-310", "Floor 1"};
    // the silent one on two radios, with a leaf of its own
    std::string first = DeviceElement(silent);
    std::string second = first;
    // Replaces the 12 characters of "<Interface>0", which makes this the second radio of the same
    // device. The added leaf with its "&amp;" has to come back exactly as written, neither dropped
    // nor escaped a second time.
    second.replace(second.find("<Interface>0"), 12, "<Interface>1");
    second.insert(second.find("\t</Device>"), "\t\t<Note>lab &amp; store</Note>\n");
    std::string file = DevicesFile({known});
    file.insert(file.find("</WLANAP>"), first + second);
    ASSERT_TRUE(skytest::WriteFile(StateFile("WLANAP.xml"), file));
    // The second start reads what the first one saved, so a loss on either the reading or the
    // writing side shows up.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        Open();
        // Only the device of known model is monitored; the silent one is in no list and no folder,
        // yet has to be in the saved file.
        EXPECT_EQ(window->GetAPDevices()->GetCount(), 1u);
        EXPECT_EQ(APAt("127.0.0.1"), nullptr);
        EXPECT_EQ(MembersOf(tree()->GetGroup(tree()->FindGroupItem("Floor 1"))), 1u);
        std::string saved = Lines(SavedDevices());
        EXPECT_NE(saved.find(first), std::string::npos) << saved;
        EXPECT_NE(saved.find(second), std::string::npos) << saved;
        EXPECT_NE(saved.find("<IPAddress>127.0.0.2</IPAddress>"), std::string::npos) << saved;
        SendMessageA(hwnd, WM_CLOSE, 1, 0);
        ASSERT_FALSE(IsWindow(hwnd));
        hwnd = nullptr;
        // the end of the window's message loop
        skytest::PumpMessages();
        // Checked again after the close, which must not drop the entries either.
        saved = Lines(skytest::ReadFile(StateFile("WLANAP.xml")));
        EXPECT_NE(saved.find(first), std::string::npos) << saved;
        EXPECT_NE(saved.find(second), std::string::npos) << saved;
    }

    ASSERT_TRUE(later->Start()) << later->Log();
    Open();
    CDevCommon* device = APAt("127.0.0.1");
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->GetIdent(), "SWAP210");
    CGroupCommon* floor = tree()->GetGroup(tree()->FindGroupItem("Floor 1"));
    // Both stored radios become members of one and the same device.
    EXPECT_EQ(MembersOfDevice(floor, device), 2u);
    std::string saved = SavedDevices();
    EXPECT_EQ(saved.find("SkyraWave AP-999"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<IPAddress>127.0.0.1</IPAddress>"), std::string::npos) << saved;

    // deleted by the user: gone from the file
    Select(floor);
    for (int row = 0; row < aps()->GetItemCount(); ++row) {
        auto* member = reinterpret_cast<CGroupZwMember*>(aps()->GetItemLParam(row));
        // Sets the state of each row, so rows of other devices lose a selection they may have had.
        // Both radios of the device are selected.
        ListView_SetItemState(aps()->GetHwnd(), row, member->GetDevice() == device ? LVIS_SELECTED : 0, LVIS_SELECTED);
    }
    Command(IDM_ZW_AP_DELETE);
    EXPECT_EQ(APAt("127.0.0.1"), nullptr);
    saved = SavedDevices();
    EXPECT_EQ(saved.find("<IPAddress>127.0.0.1</IPAddress>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<IPAddress>127.0.0.2</IPAddress>"), std::string::npos) << saved;
}

// A kept device goes with its folder: renamed, the folder takes it along; deleted by the user,
// it takes it out of the file.
TEST_F(Restore, AKeptDeviceFollowsItsFolder)
{
    // No agent listens at this port, so the probe gets no answer and the device is only kept, not
    // monitored.
    StoredDevice silent = {"127.0.0.1", skytest::FreeUdpPort(), "SkyraWave AP-999", "Floor 1"};
    Store({silent});
    Open();
    ASSERT_EQ(window->GetKeptDeviceCount(), 1u);
    HTREEITEM floor = tree()->FindItemByPath("Floor 1");
    ASSERT_NE(floor, nullptr);
    HWND htree = tree()->GetHwnd();
    // A tree view needs the focus to edit a label, and its edit control exists only while the
    // editing lasts.
    SetFocus(htree);
    Select(tree()->GetGroup(floor));
    Command(IDM_ZW_GROUP_RENAME, reinterpret_cast<LPARAM>(floor));
    skytest::PumpMessages();
    HWND edit = TreeView_GetEditControl(htree);
    ASSERT_NE(edit, nullptr);
    SetWindowTextA(edit, "Hall");
    // FALSE accepts the new text; TRUE would cancel the editing and leave the old name.
    TreeView_EndEditLabelNow(htree, FALSE);
    skytest::PumpMessages();
    ASSERT_NE(tree()->FindItemByPath("Hall"), nullptr);
    std::string renamed = DeviceElement(silent);
    // Swaps the 13 characters of "<Path>Floor 1"; the rest of the element has to stay as it was
    // stored.
    renamed.replace(renamed.find("<Path>Floor 1"), 13, "<Path>Hall");
    std::string saved = Lines(SavedDevices());
    EXPECT_NE(saved.find(renamed), std::string::npos) << saved;
    EXPECT_EQ(saved.find("Floor 1"), std::string::npos) << saved;

    // The confirmation is modal and holds the test's thread inside the command, so another thread
    // has to answer it. It must be started before the command is sent.
    std::thread yes([] {
        HWND box = wlantest::WaitDialog([](HWND) { return true; });
        if (box)
            PostMessageA(box, WM_COMMAND, IDYES, 0);
    });
    Command(IDM_ZW_GROUP_DELETE);
    yes.join();
    ASSERT_TRUE(wlantest::PumpUntil([&] { return tree()->FindItemByPath("Hall") == nullptr; }));
    saved = SavedDevices();
    EXPECT_EQ(saved.find("<IPAddress>127.0.0.1</IPAddress>"), std::string::npos) << saved;
    EXPECT_EQ(window->GetKeptDeviceCount(), 0u);
}

// The older list is read when "WLANAP.xml" is missing and never written: a silent device of an
// unknown model in it goes to the access-point file as the window writes a device, and stays.
TEST_F(Restore, ASilentDeviceOfUnknownModelInTheOlderListGoesToTheFile)
{
    int port = skytest::FreeUdpPort();
    char password[256] = "";
    xUtilScramblePassword(password, "public");
    ASSERT_TRUE(skytest::WriteFile(StateFile("Skyrawave.lst"), std::string("127.0.0.1;") + password +
                                                                  "; ;0;SkyraWave AP-999;Floor 1;0;1;" +
                                                                  std::to_string(port) + "\n"));
    // Written out instead of taken from DeviceElement(), because the window's own form has a
    // "RegWan" leaf that DeviceElement() does not write, and the interface is 1 here.
    const std::string element = "\t<Device>\n\t\t<IPAddress>127.0.0.1</IPAddress>\n\t\t<Port>" +
                                std::to_string(port) + "</Port>\n\t\t<Password>" + password +
                                "</Password>\n\t\t<AdminLength>0</AdminLength>\n\t\t<RegWan>0</RegWan>\n"
                                "\t\t<Module>SkyraWave AP-999</Module>\n\t\t<Interface>1</Interface>\n"
                                "\t\t<Path>Floor 1</Path>\n\t</Device>\n";
    // The first start takes the device from the older list and saves it; the second has to find it
    // in the access-point file, as the list is deleted at the end of the first round.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        Open();
        EXPECT_EQ(window->GetKeptDeviceCount(), 1u);
        std::string saved = Lines(SavedDevices());
        EXPECT_NE(saved.find(element), std::string::npos) << saved;
        SendMessageA(hwnd, WM_CLOSE, 1, 0);
        hwnd = nullptr;
        skytest::PumpMessages();
        EXPECT_NE(Lines(skytest::ReadFile(StateFile("WLANAP.xml"))).find(element), std::string::npos);
        // the second start reads the access-point file only
        DeleteFileA(StateFile("Skyrawave.lst").c_str());
    }
}

}  // namespace
