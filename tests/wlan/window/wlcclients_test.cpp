// The controller-client pane of the WLAN main window, fed by simulated controllers at
// 127.0.0.2 and 127.0.0.3: the rows follow the selected controller folder, a deleted
// controller takes its clients along, closing the window leaves a sound heap, and a network
// two folders share marks the controllers of the shown folder only.
#include <gtest/gtest.h>

#include <malloc.h>

#include <memory>
#include <set>
#include <string>

#include "source/trace_capture.h"
#include "wlan/model/ZmCGroupWLCMember.h"
#include "wlan/model/ZmCWLCLists.h"
#include "wlan/model/wlan_host.h"
#include "zw_fixture.h"
#include "zw_test_window.h"

namespace {

const char kLaptop[] = "02:c0:ff:ee:73:01";
const char kPhone[] = "02:c0:ff:ee:73:02";

// Client pane columns.
enum { COL_MAC = 1, COL_NAME = 2, COL_SIGNAL = 3, COL_CONTROLLER = 5, COL_AP = 6, COL_NETWORK = 7 };

class WlcClientPane : public zwtest::ZwWindow {
protected:
    const char* SettingsName() const override { return "SkyrawaveWlcClientsTest"; }
    void SetUp() override
    {
        ZwWindow::SetUp();
        zwtest::DeleteStateFiles(iniPath);
    }
    void TearDown() override
    {
        ZwWindow::TearDown();
        // a save timer that ran during the test must not hand these controllers to the next run
        zwtest::DeleteStateFiles(iniPath);
    }
    // A simulated controller of the client fixture named name; without the laptop when asked.
    std::unique_ptr<skytest::SnmpAgent> Controller(const skytest::TempDir& at, const char* name, const char* address,
                                                   bool laptop)
    {
        std::string values = wlantest::CopyFixture(at, "wlcclients.values");
        std::vector<std::string> drop = {".11.2.1.0 string"};
        if (!laptop)
            drop.push_back(".115.1 ");
        EXPECT_TRUE(wlantest::DropLines(values, drop));
        std::string text = skytest::ReadFile(values) + ".1.3.6.1.4.1.32473.11.2.1.0 string " + name + "\n";
        EXPECT_TRUE(skytest::WriteFile(values, text));
        auto agent = wlantest::Agent(values, address);
        EXPECT_TRUE(agent->Start()) << agent->Log();
        return agent;
    }
    // A simulated controller of the family-73 fixture (networks "Office" and "guest") named name.
    std::unique_ptr<skytest::SnmpAgent> NetworkController(const skytest::TempDir& at, const char* name,
                                                          const char* address)
    {
        std::string values = wlantest::CopyFixture(at, "wlc73.values");
        EXPECT_TRUE(wlantest::DropLines(values, {".11.2.1.0 string"}));
        std::string text = skytest::ReadFile(values) + ".1.3.6.1.4.1.32473.11.2.1.0 string " + name + "\n";
        EXPECT_TRUE(skytest::WriteFile(values, text));
        auto agent = wlantest::Agent(values, address);
        EXPECT_TRUE(agent->Start()) << agent->Log();
        return agent;
    }
    CGroupWLCMember* Add(const skytest::SnmpAgent& agent, CGroupCommon* folder = nullptr)
    {
        CDevNew params(hwnd);
        CIPAddressPort at = wlantest::AgentAddress(agent);
        params.Init(at, at.GetPort(), wlantest::Community(), nullptr, "SWC50", nullptr, DEVTYPE_SUBMODE_CONTROLLER);
        return window->DeviceWLCAdd(&params, false, folder, 0);
    }
    CListview* controllers() const { return window->GetWLCPane(0); }
    CListview* wlcClients() const { return window->GetWLCPane(3); }
    // The MAC a row shows, without the maker's name after it.
    std::string RowMac(int row) const { return wlantest::Cell(wlcClients()->GetHwnd(), row, COL_MAC).substr(0, 17); }
    int RowOfClient(const char* mac) const
    {
        for (int row = 0; row < wlcClients()->GetItemCount(); ++row)
            if (RowMac(row) == mac)
                return row;
        return -1;
    }
    // The cell of the client's row, "?" without a row.
    std::string ClientCell(const char* mac, int column) const
    {
        int row = RowOfClient(mac);
        return row < 0 ? "?" : wlantest::Cell(wlcClients()->GetHwnd(), row, column);
    }
    // Records of the client whose row the pane shows (0 without a row).
    size_t Records(const char* mac) const
    {
        int row = RowOfClient(mac);
        return row < 0 ? 0 : reinterpret_cast<CWLCView*>(wlcClients()->GetItemLParam(row))->GetRecords().GetCount();
    }
    std::set<std::string> Macs() const
    {
        std::set<std::string> macs;
        for (int row = 0; row < wlcClients()->GetItemCount(); ++row)
            macs.insert(RowMac(row));
        return macs;
    }
    bool Shows(const std::set<std::string>& macs) const { return Macs() == macs; }
    // What the pane shows, for a failure's message.
    std::string Shown() const
    {
        std::string all;
        for (const std::string& mac : Macs())
            all += mac + " (" + std::to_string(Records(mac.c_str())) + ") ";
        return all;
    }

    skytest::TempDir dirA, dirB;
};

TEST_F(WlcClientPane, ShowsTheClientsOfTheSelectedControllersUntilTheyAreDeleted)
{
    Open();
    {
        // the start-up made every controller list
        TraceCapture trace;
        window->ActivateWLC();
        EXPECT_EQ(trace.Text().find("Missing list of"), std::string::npos);
    }
    // A reports laptop and phone, B only the phone
    auto agentA = Controller(dirA, "wlc-a", "127.0.0.2", true);
    auto agentB = Controller(dirB, "wlc-b", "127.0.0.3", false);
    CGroupWLCMember* a = Add(*agentA);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetGroup(), window->GetGroupWLC());
    Select(window->GetGroupWLC());
    ASSERT_TRUE(wlantest::PumpUntil([&] { return Shows({kLaptop, kPhone}); }, 60000)) << Shown() << agentA->Log();
    // B comes second, into the shown folder as the add commands do: the phone's row keeps A's record
    CGroupWLCMember* b = Add(*agentB);
    ASSERT_NE(b, nullptr);
    b->BecomeVisible(true);
    ASSERT_TRUE(wlantest::PumpUntil([&] { return Records(kPhone) == 2; }, 60000)) << Shown() << agentB->Log();
    EXPECT_TRUE(IsWindowVisible(wlcClients()->GetHwnd()));
    EXPECT_EQ(controllers()->GetItemCount(), 2);
    const struct {
        const char* mac;
        int column;
        const char* text;
    } cells[] = {
        {kLaptop, COL_NAME, "laptop"}, {kLaptop, COL_SIGNAL, "40 %"},    {kLaptop, COL_CONTROLLER, "wlc-a"},
        {kLaptop, COL_AP, "ap-1"},     {kLaptop, COL_NETWORK, "Office"}, {kPhone, COL_NAME, "phone"},
        {kPhone, COL_CONTROLLER, "wlc-a"}, {kPhone, COL_AP, "ap-2"},     {kPhone, COL_NETWORK, "guest"},
    };
    for (const auto& c : cells)
        EXPECT_EQ(ClientCell(c.mac, c.column), c.text) << c.mac << " column " << c.column;

    // another folder takes the rows out, the controller folder brings them back
    Select(root);
    EXPECT_EQ(wlcClients()->GetItemCount(), 0);
    Select(window->GetGroupWLC());
    ASSERT_TRUE(wlantest::PumpUntil([&] { return Shows({kLaptop, kPhone}); }, 20000));

    // A deleted from its pane: the laptop goes, the phone shows B's record
    ListView_SetItemState(controllers()->GetHwnd(), -1, 0, LVIS_SELECTED);
    int rowA = wlantest::RowOf(controllers()->GetHwnd(), a);
    ASSERT_GE(rowA, 0);
    ListView_SetItemState(controllers()->GetHwnd(), rowA, LVIS_SELECTED, LVIS_SELECTED);
    skytest::PumpMessages();
    Command(IDM_ZW_WLC_DELETE);
    skytest::PumpMessages();
    EXPECT_EQ(window->GetWLCDevices()->GetCount(), 1u);
    EXPECT_EQ(controllers()->GetItemCount(), 1);
    ASSERT_TRUE(wlantest::PumpUntil([&] { return Shows({kPhone}); }, 20000)) << Shown();
    EXPECT_EQ(Records(kPhone), 1u);
    EXPECT_EQ(ClientCell(kPhone, COL_CONTROLLER), "wlc-b");
    EXPECT_EQ(ClientCell(kPhone, COL_AP), "ap-2");

    // closed with B still reporting: the lists go with the window, the heap stays sound
    HWND pane = wlcClients()->GetHwnd();
    SendMessageA(hwnd, WM_CLOSE, 2, 0);
    skytest::PumpMessages();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(IsWindow(pane));
    EXPECT_TRUE(HeapValidate(reinterpret_cast<HANDLE>(_get_heap_handle()), 0, nullptr));
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
}

// Controllers of two folders report the same networks: selecting a network marks the
// controllers of the shown folder only, and a folder change leaves no row of another folder.
TEST_F(WlcClientPane, CrossSelectionStaysInTheShownFolder)
{
    Open();
    CGroupWLC* first = AddFolder(new CGroupWLC(), "Site 1", window->GetGroupWLC());
    CGroupWLC* second = AddFolder(new CGroupWLC(), "Site 2", window->GetGroupWLC());
    auto agentA = NetworkController(dirA, "wlc-a", "127.0.0.2");
    auto agentB = NetworkController(dirB, "wlc-b", "127.0.0.3");
    CGroupWLCMember* a = Add(*agentA, first);
    CGroupWLCMember* b = Add(*agentB, second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->GetGroup(), second);
    CListview* networks = window->GetWLCPane(1);
    // both controllers' networks are known before the folders are looked at
    Select(second);
    ASSERT_TRUE(wlantest::PumpUntil([&] { return networks->GetItemCount() == 2 && controllers()->GetItemCount() == 1; },
                                    60000))
        << agentB->Log();
    Select(first);
    ASSERT_TRUE(wlantest::PumpUntil([&] { return networks->GetItemCount() == 2 && controllers()->GetItemCount() == 1; },
                                    60000))
        << agentA->Log();
    // the controller pane's rows by member: "a", "b"
    auto controllerRows = [&] {
        std::set<std::string> rows;
        for (int row = 0; row < controllers()->GetItemCount(); ++row)
            rows.insert(controllers()->GetItemLParam(row) == reinterpret_cast<LPARAM>(a) ? "a" : "b");
        return rows;
    };

    auto markOffice = [&] {
        SelectRows(networks, 1, {"Office"});
        ASSERT_GE(networks->GetNextSelectedItem(-1), 0) << ::testing::PrintToString(zwtest::Rows(networks, 1));
        Command(IDM_ZW_SEL_WLC_NETWORKS);
        skytest::PumpMessages();
    };

    // "Office" is a network of both: only the first folder's controller is marked and shown
    markOffice();
    EXPECT_EQ(controllerRows(), (std::set<std::string>{"a"}));
    EXPECT_FALSE(b->IsShown());
    // an access-point folder leaves no controller row behind
    Select(root);
    EXPECT_EQ(controllers()->GetItemCount(), 0);
    EXPECT_FALSE(a->IsShown());
    EXPECT_FALSE(b->IsShown());
    // the second folder shows its own controller alone, also after marking
    Select(second);
    EXPECT_EQ(controllerRows(), (std::set<std::string>{"b"}));
    markOffice();
    EXPECT_EQ(controllerRows(), (std::set<std::string>{"b"}));
    EXPECT_FALSE(a->IsShown());
}

}  // namespace
