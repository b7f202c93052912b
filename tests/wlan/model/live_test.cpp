// WLAN devices against simulated access points through the test host: scalar and table readers
// over SNMPv1 and SNMPv3, a forced walk after the table shrank, two devices on one port at
// different loopback addresses, column walks that do not advance (a scripted peer that repeats,
// goes back or ends the view; snmpd with a v3 view ending inside the table), and the re-identification of a device whose type changed or whose
// access data were refused and entered again.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/common/PropDev_res.h"
#include "app/common/ZmDlg.h"
#include "support/dialog_driver.h"
#include "util/uresource.h"
#include "readers_testutil.h"
#include "wlan_host.h"

using wlantest::Entry;
using wlantest::RecReader;

namespace {

const COID kSummary[] = {
    Entry(0, "1.2.1.0", COID_SCALAR, 600),
    Entry(1, "1.2.11.9.0", COID_SCALAR, 600),
    Entry(2, "1.1.3.57.1.3.6.87.76.65.78.45.49", COID_SCALAR, 600),
};
// The second value has a different OID on this device, 1.2.9.4.0 instead of 1.2.11.9.0, so each
// device needs its own table although both use the reduced form.
const COID kOldSummary[] = {
    Entry(0, "1.2.1.0", COID_SCALAR, 600),
    Entry(1, "1.2.9.4.0", COID_SCALAR, 600),
};
// The three columns share the MAC index, so their values meet in one row per station, such as
// "0.192.255.238.0.1|phone-01|3|40".
const COID kStations[] = {
    Entry(0, "1.1.3.32.1.9", COID_COLUMN, 600, COID_INDEX_MAC),
    Entry(1, "1.1.3.32.1.10", COID_COLUMN, 600, COID_INDEX_MAC),
    Entry(2, "1.1.3.32.1.26", COID_COLUMN, 600, COID_INDEX_MAC),
};

// Sets up in the order layer, host, devices, readers and takes them down in reverse. Readers hold
// on to their device, and devices to the layer, so this order must be kept when something is
// added.
class WlanHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The layer has to run before the host and its devices can use it.
        ASSERT_NE(snmptest::InitOnFreePort(), 0);
        host.reset(new wlantest::WlanHost());
        ASSERT_TRUE(host->Hwnd());
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a fatal failure in SetUp; clearing an empty list
        // and resetting a null host do nothing then.
        readers.clear();
        host.reset();
        xSnmpExit();
    }
    RecReader* Reader(const COID* table, uint32_t count, CDevCommon* device, bool tableReader)
    {
        // The vector owns the reader. The returned pointer is for looking at the results and is
        // invalid once readers is cleared.
        RecReader* reader = new RecReader(table, count, device, tableReader, host->Hwnd());
        readers.emplace_back(reader);
        return reader;
    }

    skytest::TempDir dir;
    std::unique_ptr<wlantest::WlanHost> host;
    std::vector<std::unique_ptr<CData>> readers;  // deleted before their devices
};

class WlanLive : public WlanHostTest, public ::testing::WithParamInterface<bool> {
protected:
    // The parameter is true for the SNMPv3 user and false for the community, so the same test body
    // covers both kinds of access.
    CSNMPUser Access() const { return GetParam() ? wlantest::V3User() : wlantest::Community(); }
};

TEST_P(WlanLive, ReadersFillInAndAForcedWalkSeesTheShorterTable)
{
    // Works on a copy because the test removes lines from it further down. An empty path means the
    // copy failed.
    std::string values = wlantest::CopyFixture(dir, "ap13.values");
    ASSERT_FALSE(values.empty());
    auto agent = wlantest::Agent(values, "127.0.0.2");
    ASSERT_TRUE(agent->Start()) << agent->Log();
    // a second device on the same port at another address
    std::string oldValues = wlantest::CopyFixture(dir, "ap11.values");
    auto oldAgent = wlantest::Agent(oldValues, "127.0.0.3");
    // The first agent's port is known once it runs, so the second one is started after it and
    // takes the same number. The answers can then be told apart by the address alone.
    oldAgent->SetPort(agent->port());
    ASSERT_TRUE(oldAgent->Start()) << oldAgent->Log();

    CDevZw* device = host->AddAccessPoint(wlantest::DeviceAt(*agent, "SWAP210", Access()));
    CDevZw* oldDevice = host->AddAccessPoint(wlantest::DeviceAt(*oldAgent, "SWAP310", Access()));
    if (GetParam()) {
        // These readers exist for SNMPv3 access alone. They are kept in the same vector, so they
        // too are deleted before the devices.
        readers.emplace_back(new CSNMPv3USMStats(host->Hwnd(), device));
        readers.emplace_back(new CSNMPv3USMStats(host->Hwnd(), oldDevice));
    }
    RecReader* summary = Reader(kSummary, 3, device, false);
    RecReader* stations = Reader(kStations, 3, device, true);
    RecReader* oldSummary = Reader(kOldSummary, 2, oldDevice, false);

    // Waits for a completed walk and for one packet on each scalar reader. The assertion stops the
    // test on a timeout, since walks[0] below would not exist.
    ASSERT_TRUE(wlantest::PumpUntil([&] {
        return !stations->walks.empty() && summary->finished > 0 && oldSummary->finished > 0;
    }, 60000)) << agent->Log();
    EXPECT_EQ(summary->Scalar(0), "ap-new");
    EXPECT_EQ(summary->Scalar(1), "Hall 1");
    EXPECT_EQ(summary->Scalar(2), "6");
    EXPECT_EQ(oldSummary->Scalar(0), "ap-old");
    EXPECT_EQ(oldSummary->Scalar(1), "Yard");
    EXPECT_EQ(stations->walks[0], (std::vector<std::string>{"0.192.255.238.0.1|phone-01|3|40",
                                                            "0.192.255.238.0.2|phone-02|2|23",
                                                            "0.192.255.238.0.3|phone-03|3|48"}));

    // Takes the second station out of the agent's data while it runs. The blank at the end closes
    // the index, so that an index such as .20 would not be meant as well.
    ASSERT_TRUE(wlantest::DropLines(values, {".0.192.255.238.0.2 "}));
    // The count is taken before the walk is forced, so that the wait below ends with a walk that
    // completed later.
    size_t walks = stations->walks.size();
    // Registering all OIDs again makes them due at once, so the test need not wait for the period
    // of 600.
    EXPECT_TRUE(device->RegisterAllOIDs());
    ASSERT_TRUE(wlantest::PumpUntil([&] { return stations->walks.size() > walks; }, 30000));
    // The newest walk has to replace the rows of the first one; phone-02 must be gone and not
    // linger with its old values.
    EXPECT_EQ(stations->walks.back(), (std::vector<std::string>{"0.192.255.238.0.1|phone-01|3|40",
                                                                "0.192.255.238.0.3|phone-03|3|48"}));
}

// The generator function turns the parameter into a readable test name, so a failure shows which
// access it happened with.
INSTANTIATE_TEST_SUITE_P(Access, WlanLive, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "SNMPv3" : "SNMPv1"; });

const COID kStationNames[] = {Entry(0, "1.1.3.32.1.9", COID_COLUMN, 600, COID_INDEX_MAC)};
const char kNameColumn[] = "1.3.6.1.4.1.32473.13.1.3.32.1.9";

// Walks that do not advance end at the row before; each then waits for its period instead of
// asking again at once.
TEST_F(WlanHostTest, AWalkThatDoesNotAdvanceEnds)
{
    std::string values = wlantest::CopyFixture(dir, "ap13.values");
    ASSERT_FALSE(values.empty());
    // The first row's OID is put into the second script, where the peer goes back to it after two
    // rows.
    const std::string row1 = std::string(kNameColumn) + ".0.192.255.238.0.1";
    // Each script answers normally at first and then stops advancing. The rows received up to that
    // point have to be kept: one for the repeat, two for the step back, one for the end of the
    // view.
    const struct {
        const char* name;
        std::string script;
        std::vector<std::string> rows;
    } cases[] = {
        {"repeat", R"(["answer", "always:repeat"])", {"0.192.255.238.0.1|phone-01"}},
        {"go back", R"(["answer", "answer", "always:back:)" + row1 + R"("])",
         {"0.192.255.238.0.1|phone-01", "0.192.255.238.0.2|phone-02"}},
        {"endOfMibView", R"(["answer", "always:endofmib"])", {"0.192.255.238.0.1|phone-01"}},
    };
    for (const auto& c : cases) {
        skytest::ScriptedPeer peer(skytest::HostPath(values), c.script, 120);
        ASSERT_TRUE(peer.Start()) << c.name;
        CIPAddress loopback;
        loopback.FromString("127.0.0.1");
        CDevNew params;
        // The peer picks its port, so the device is built after the peer has started.
        params.Init(CIPAddressPort(loopback, static_cast<uint16_t>(peer.port())), static_cast<uint16_t>(peer.port()),
                    wlantest::Community(), nullptr, "SWAP210", nullptr, DEVTYPE_SUBMODE_AP);
        CDevZw* device = host->AddAccessPoint(params);
        RecReader* names = Reader(kStationNames, 1, device, true);
        // A walk that kept asking would never complete and would run into this limit; the start of
        // the peer's request log is then shown to tell why.
        EXPECT_TRUE(wlantest::PumpUntil([&] { return !names->walks.empty(); }, 30000)) << c.name << "\n"
                                                                                        << peer.RequestLog().substr(0, 2000);
        // The failure above is not fatal, so that the other scripts still run. The guard keeps
        // walks[0] from being read when there is none.
        if (!names->walks.empty()) {
            EXPECT_EQ(names->walks[0], c.rows) << c.name;
        }
        // Same order as in TearDown: the readers go before the devices they were built on. The
        // next case then starts with an empty host.
        readers.clear();
        host->aps.Clear();
    }
}

// snmpd ends the walk of a v3 user whose view holds only the first two rows with endOfMibView.
TEST_F(WlanHostTest, AWalkEndsWhereTheUsersViewEnds)
{
    std::string values = wlantest::CopyFixture(dir, "ap13.values");
    ASSERT_FALSE(values.empty());
    // Ends with a dot, so that the last number of a row can be appended to it.
    const std::string rows = std::string(kNameColumn) + ".0.192.255.238.0.";
    // The user here has to match the one V3User returns. The view holds two single rows, so a
    // GetNext on the second finds nothing more inside it, although the table has a third row.
    skytest::SnmpAgent agent({"createUser wlanv3 SHA-256 authpass-256 AES-256 privpass-256",
                              "view firstrows included " + rows + "1", "view firstrows included " + rows + "2",
                              "rouser wlanv3 priv -V firstrows", "sysobjectid .1.3.6.1.4.1.32473.2.210",
                              skytest::SimDeviceLine(skytest::HostPath(values))});
    ASSERT_TRUE(agent.Start()) << agent.Log();
    CDevZw* device = host->AddAccessPoint(wlantest::DeviceAt(agent, "SWAP210", wlantest::V3User()));
    readers.emplace_back(new CSNMPv3USMStats(host->Hwnd(), device));
    RecReader* names = Reader(kStationNames, 1, device, true);
    ASSERT_TRUE(wlantest::PumpUntil([&] { return !names->walks.empty(); }, 60000)) << agent.Log();
    // The third row exists in the agent's data but lies outside the view, so the walk has to close
    // with two rows and without an error.
    EXPECT_EQ(names->walks[0], (std::vector<std::string>{"0.192.255.238.0.1|phone-01", "0.192.255.238.0.2|phone-02"}));
}

TEST(WlanRescan, ADeviceTakesTheRowOfItsNewSysObjectId)
{
    ASSERT_NE(snmptest::InitOnFreePort(), 0);
    // A setting for the whole process, so it is switched back at the end of the test for those
    // that follow.
    xDlgProbeSetWlanEdition(true);
    skytest::TempDir dir;
    std::string values = wlantest::CopyFixture(dir, "ap13.values");
    auto agent = wlantest::Agent(values, "127.0.0.1", ".1.3.6.1.4.1.32473.2.210");
    ASSERT_TRUE(agent->Start()) << agent->Log();
    {
        // The inner block destroys the host and its devices before the layer is shut down below.
        wlantest::WlanHost host;
        // The device is set up on purpose as a type other than the one the agent reports through
        // its sysObjectID, .2.210.
        CDevZw* device = host.AddAccessPoint(wlantest::DeviceAt(*agent, "SWAP110", wlantest::Community()));
        EXPECT_STREQ(device->GetRootOID(), "1.3.6.1.4.1.32473.11");
        EXPECT_EQ(device->Rescan(0), PROBE_ACCESS_POINT);
        EXPECT_STREQ(device->GetModule(), "SkyraWave AP-210");
        EXPECT_STREQ(device->GetIdent(), "SWAP210");
        // The new row brings another root: it was 1.3.6.1.4.1.32473.11 before. OIDs built from now
        // on lie below the newer one.
        EXPECT_TRUE(device->IsRootOID13());
        // The message queue is there just for the duration of the rescan; if it stayed, later
        // messages would wait in it.
        EXPECT_FALSE(device->HasMessageQueue());

        // a type of neither table: not supported, nothing registered again
        agent->Stop();
        // The first agent is stopped before this one takes over its port, so the device meets a
        // new type at the address it already has.
        auto other = wlantest::Agent(values, "127.0.0.1", ".1.3.6.1.4.1.32473.77.1");
        other->SetPort(agent->port());
        ASSERT_TRUE(other->Start()) << other->Log();
        // The refusal opens a message box that blocks the calling thread, so the driver that
        // presses OK has to be in place before the rescan starts.
        skytest::DialogDriver box("Skyrameter", [](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDOK, 0); });
        EXPECT_FALSE(device->RescanAndRegister());
        // A failed rescan leaves the device with the row it had.
        EXPECT_STREQ(device->GetModule(), "SkyraWave AP-210");
    }
    xDlgProbeSetWlanEdition(false);
    xSnmpExit();
}

TEST(WlanRescan, RefusedAccessDataAreAskedForAgain)
{
    // the properties sheet's controls and language, as the start-up sets them
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&icc);
    xUtilSetResLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    ASSERT_NE(snmptest::InitOnFreePort(), 0);
    xDlgProbeSetWlanEdition(true);
    skytest::TempDir dir;
    std::string values = wlantest::CopyFixture(dir, "ap13.values");
    skytest::SnmpAgent agent({"exactEngineID 0x80007ED9800100000001", "sysobjectid .1.3.6.1.4.1.32473.2.210",
                              "createUser wlansame SHA-256 samepass-256 AES-256 samepass-256", "rouser wlansame priv",
                              skytest::SimDeviceLine(skytest::HostPath(values))});
    ASSERT_TRUE(agent.Start()) << agent.Log();
    // Written by the driver thread and read here after the join, which is why these need no lock.
    std::string question;
    bool sheetSeen = false;
    {
        wlantest::WlanHost host;
        CDevZw* device =
            host.AddAccessPoint(wlantest::DeviceAt(agent, "SWAP110", CSNMPUser("wlansame", "wrongpass-1", "wrongpass-1")));
        // Both threads use this flag while they run, so it is atomic, unlike the results that are
        // read after the join.
        std::atomic<bool> done{false};
        std::vector<std::string> later;  // boxes after the first question (answered no)
        // Rescan shows modal dialogs and does not return until they are answered, so a second
        // thread has to operate them.
        std::thread driver([&] {
            std::vector<HWND> handled;
            while (!done) {
                // The short limit brings the loop back to the check of done. Windows already
                // answered are left out, because a dialog can still be on screen for a moment
                // after its button was pressed.
                HWND w = wlantest::WaitDialog([&](HWND d) {
                    return std::find(handled.begin(), handled.end(), d) == handled.end() &&
                           (wlantest::IsBox(d) || wlantest::SheetPage(d));
                }, 100);
                if (!w)
                    continue;
                handled.push_back(w);
                if (HWND page = wlantest::SheetPage(w)) {
                    sheetSeen = true;
                    // One field is filled in. The agent's user has the same password for
                    // authentication and privacy.
                    skytest::Type(page, IDC_PD_V3_PASSWORD, "samepass-256");
                    // Posted and not sent, so the driver does not wait for the sheet to close and
                    // can go on to the next dialog.
                    PostMessageA(w, PSM_PRESSBUTTON, PSBTN_OK, 0);
                } else if (question.empty()) {
                    // the refusal's question: yes, enter the data again
                    question = skytest::Text(w, 0xFFFF);
                    PostMessageA(w, WM_COMMAND, IDYES, 0);
                } else {
                    // Further boxes are not expected. They are still closed, with No where there
                    // is such a button and OK otherwise, so that the test fails with their texts
                    // instead of hanging.
                    later.push_back(skytest::Text(w, 0xFFFF));
                    PostMessageA(w, WM_COMMAND, GetDlgItem(w, IDNO) ? IDNO : IDOK, 0);
                }
            }
        });
        int result = device->Rescan(0);
        // Set after Rescan has returned, so the driver answers dialogs up to the end. The join
        // then makes its results readable.
        done = true;
        driver.join();
        for (const std::string& text : later)
            ADD_FAILURE() << "unexpected box: " << text;
        EXPECT_EQ(result, PROBE_ACCESS_POINT);
        EXPECT_TRUE(sheetSeen);
        EXPECT_NE(question.find("refused the SNMPv3 access data"), std::string::npos) << question;
        // The data entered in the sheet have to end up in the device itself, not just in the one
        // probe that used them.
        EXPECT_STREQ(device->GetAccess().authPassword, "samepass-256");
        // The device started as SWAP110, so the new module name proves that the probe was repeated
        // with the corrected data and went through.
        EXPECT_STREQ(device->GetModule(), "SkyraWave AP-210");
    }
    xDlgProbeSetWlanEdition(false);
    xSnmpExit();
}

}  // namespace
