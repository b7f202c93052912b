// Rogue detection against simulated access points: scanned BSSIDs and seen clients filed into
// their folders, own BSSIDs of another access point, one view for a BSSID two access points
// scan, an encryption change alarmed, and the readers switched off and on with the settings.
#include <gtest/gtest.h>

#include <string>

#include "rogue_testutil.h"
#include "source/trace_capture.h"

namespace {

using namespace roguetest;

// Scanned rows added to a fixture copy of the new-family access point.
const char kExtraScans[] =
    "# an own BSSID of the other access point, encrypted\n"
    ".1.3.6.1.4.1.32473.13.1.3.34.1.1.2.192.222.17.0.35 octet 02 C0 DE 11 00 23\n"
    ".1.3.6.1.4.1.32473.13.1.3.34.1.15.2.192.222.17.0.35 integer 1\n"
    ".1.3.6.1.4.1.32473.13.1.3.34.1.2.2.192.222.17.0.35 string voice\n"
    ".1.3.6.1.4.1.32473.13.1.3.34.1.13.2.192.222.17.0.35 integer 3\n"
    ".1.3.6.1.4.1.32473.13.1.3.34.1.16.2.192.222.17.0.35 integer 2\n"
    ".1.3.6.1.4.1.32473.13.1.3.34.1.8.2.192.222.17.0.35 integer 40\n"
    ".1.3.6.1.4.1.32473.13.1.3.34.1.17.2.192.222.17.0.35 integer 0\n"
    ".1.3.6.1.4.1.32473.13.1.3.34.1.10.2.192.222.17.0.35 integer 30\n"
    ".1.3.6.1.4.1.32473.13.1.3.34.1.11.2.192.222.17.0.35 integer -90\n"
    ".1.3.6.1.4.1.32473.13.1.3.34.1.23.2.192.222.17.0.35 string ap-own\n"
    ".1.3.6.1.4.1.32473.13.1.3.34.1.25.2.192.222.17.0.35 integer 5\n"
    "# a BSSID of six printable bytes\n"
    ".1.3.6.1.4.1.32473.13.1.3.34.1.1.65.66.67.68.69.70 octet 41 42 43 44 45 46\n"
    ".1.3.6.1.4.1.32473.13.1.3.34.1.15.65.66.67.68.69.70 integer 0\n"
    ".1.3.6.1.4.1.32473.13.1.3.34.1.2.65.66.67.68.69.70 string letters\n"
    ".1.3.6.1.4.1.32473.13.1.3.34.1.13.65.66.67.68.69.70 integer 2\n"
    ".1.3.6.1.4.1.32473.13.1.3.34.1.16.65.66.67.68.69.70 integer 1\n"
    ".1.3.6.1.4.1.32473.13.1.3.34.1.8.65.66.67.68.69.70 integer 1\n"
    ".1.3.6.1.4.1.32473.13.1.3.34.1.17.65.66.67.68.69.70 integer 0\n"
    ".1.3.6.1.4.1.32473.13.1.3.34.1.10.65.66.67.68.69.70 integer 20\n"
    ".1.3.6.1.4.1.32473.13.1.3.34.1.11.65.66.67.68.69.70 integer -95\n"
    ".1.3.6.1.4.1.32473.13.1.3.34.1.23.65.66.67.68.69.70 string abc\n"
    ".1.3.6.1.4.1.32473.13.1.3.34.1.25.65.66.67.68.69.70 integer 3\n";

// Prefix of the fixture line holding column 13, the encryption, for BSSID 00:11:22:33:44:01, whose
// six bytes form the decimal index 0.17.34.51.68.1. The trailing space belongs to it, so the value
// digit follows directly.
const char kEncryption01[] = ".1.3.6.1.4.1.32473.13.1.3.34.1.13.0.17.34.51.68.1 integer ";

// Holds the two lists of sightings, the list of own BSSIDs and a folder of access points whose
// readers fill them over SNMP. What the readers find reaches the folders of the rogue host only
// while messages are pumped, so the tests wait with PumpUntil before they check.
class RogueLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion leaves SetUp here with rig and the lists still empty; TearDown runs
        // all the same and copes, since it only resets pointers.
        ASSERT_NE(snmptest::InitOnFreePort(), 0);
        rig.reset(new RogueHost());
        rig->Option("AlarmRAPDEmail", "1");
        rig->Option("RxEmailAddr", "admin@example.org");
        aps.reset(new CListScannedAPs(rig->host->Hwnd(), nullptr));
        clients.reset(new CListSeenClients(rig->host->Hwnd(), nullptr));
        own.reset(new CListOwnBSSID(rig->host->Hwnd()));
        // A raw pointer only: the fixture keeps ownership.
        rig->ownBSSIDs = own.get();
        // an own BSSID learned later moves its scanned AP, whatever its encryption
        rig->host->answers[IDM_WLAN_OWN_BSSID] = [this](LPARAM key) {
            // The message carries the BSSID as a pointer to its hex text, the key FindView
            // expects. An own BSSID that nobody has scanned has no view, and nothing moves.
            if (CScannedAPView* view = aps->FindView(reinterpret_cast<const char*>(key)))
                RogueHost::Move(view, rig->ownAPs);
            return LRESULT{0};
        };
        // The order counts, as three of the four entries are bare pointers to lists: scanned APs,
        // own BSSIDs, seen clients. It is filled before the first Member call, which hands its
        // address to the new member.
        settings = CRogueSettings{aps.get(), own.get(), clients.get(), nullptr};
    }
    void TearDown() override
    {
        // The members go first, because their readers work on the three lists released next. The
        // host window follows the lists that were created with its handle, and SNMP is closed
        // last.
        folder.reset();
        aps.reset();
        clients.reset();
        own.reset();
        rig.reset();
        xSnmpExit();
    }
    // A member of interface 0 of an access point at the address serving the fixture copy.
    CGroupZwMember* Member(skytest::SnmpAgent& agent, const char* ident)
    {
        // The host gets the device first, then the member is built on it and put into the folder,
        // through which the tests delete it again.
        CDevZw* device = rig->host->AddAccessPoint(wlantest::DeviceAt(agent, ident, wlantest::Community()));
        auto* member = new CGroupZwMember(rig->host->Hwnd(), device, nullptr, nullptr, nullptr, 0, &settings);
        folder->AddGroupMember(member);
        return member;
    }
    size_t InFolder(CGroupCommon& group) const { return group.GetMembers()->GetCount(); }

    std::unique_ptr<RogueHost> rig;
    std::unique_ptr<CListScannedAPs> aps;
    std::unique_ptr<CListSeenClients> clients;
    std::unique_ptr<CListOwnBSSID> own;
    // Declared after the lists, so that even plain member destruction, which runs in reverse
    // order, would drop the access points before the lists.
    std::unique_ptr<CGroupZw> folder{new CGroupZw()};
    CRogueSettings settings{};
};

// Runs one story in order: the first access point fills the lists, the second adds its own
// networks and a second record per shared BSSID, a changed fixture raises the alarm, and at last
// the first access point is deleted. Each stage builds on the state left by the one before.
TEST_F(RogueLive, ScannedAPsAndSeenClientsOfTwoAccessPoints)
{
    skytest::TempDir dir;
    std::string newFamily = wlantest::CopyFixture(dir, "ap13.values");
    std::string oldFamily = wlantest::CopyFixture(dir, "ap11.values");
    ASSERT_FALSE(newFamily.empty());
    // this access point lists no own networks: the other one does
    ASSERT_TRUE(wlantest::DropLines(newFamily, {".1.3.56.1."}));
    // Two BSSIDs are appended to the two the fixture brings, which gives the four awaited below.
    ASSERT_TRUE(skytest::WriteFile(newFamily, skytest::ReadFile(newFamily) + kExtraScans));
    auto first = wlantest::Agent(newFamily, "127.0.0.2");
    ASSERT_TRUE(first->Start()) << first->Log();
    auto second = wlantest::Agent(oldFamily, "127.0.0.3");
    // Both agents use one port number on different loopback addresses. The number is read from the
    // first agent after its start, so the second has to be configured later.
    second->SetPort(first->port());
    ASSERT_TRUE(second->Start()) << second->Log();

    CGroupZwMember* scanner = Member(*first, "SWAP210");
    ASSERT_NE(scanner->GetScannedAPReader(), nullptr);
    ASSERT_NE(scanner->GetSeenClientReader(), nullptr);
    // Both tables have to be complete, since they are read independently and either may finish
    // first.
    ASSERT_TRUE(wlantest::PumpUntil([&] { return aps->GetCount() == 4 && clients->GetCount() == 2; }, 60000))
        << first->Log();
    // Only the sum is checked at this stage; the split into three new and one own is checked once
    // the second access point has reported its networks.
    EXPECT_EQ(InFolder(rig->newAPs) + InFolder(rig->ownAPs), 4u);
    // The index 65.66.67.68.69.70 also reads as the text ABCDEF. The key must still be the hex
    // form of the bytes, 41 to 46.
    CScannedAPView* letters = aps->FindView("414243444546");
    ASSERT_NE(letters, nullptr);
    EXPECT_STREQ(letters->GetCurrent(SCAN_SSID).Text(), "letters");
    CScannedAPView* neighbour = aps->FindView("001122334401");
    ASSERT_NE(neighbour, nullptr);
    ASSERT_EQ(neighbour->GetRecords().GetCount(), 1u);
    EXPECT_STREQ(neighbour->GetRecords().At(0)->GetName(), "127.0.0.2");
    EXPECT_EQ(neighbour->GetRecords().At(0)->GetMember(), scanner);
    EXPECT_EQ(InFolder(rig->newClients), 2u);
    // Asserted rather than expected, because the wait for the second access point dereferences
    // this view without a check.
    ASSERT_NE(clients->FindView("00dead000001"), nullptr);
    // the new-AP mail lists the four
    ASSERT_TRUE(wlantest::PumpUntil([&] { return !rig->host->mails.empty(); }));
    // Mails write a BSSID with colons, while the list keys have none.
    EXPECT_NE(rig->host->mails[0].body.find("BSSID:          00:11:22:33:44:01"), std::string::npos);

    // the other access point's own networks move the encrypted one to "Own APs"
    CGroupZwMember* other = Member(*second, "SWAP310");
    // Three results are awaited together: the encrypted BSSID sits in the own folder, and both the
    // shared scanned AP and the shared client have a second record.
    ASSERT_TRUE(wlantest::PumpUntil([&] {
        CScannedAPView* v = aps->FindView("02c0de110023");
        return v && v->GetMember() && v->GetMember()->GetGroup() == &rig->ownAPs &&
               neighbour->GetRecords().GetCount() == 2 && clients->FindView("00dead000001")->GetRecords().GetCount() == 2;
    }, 60000)) << second->Log();
    EXPECT_EQ(InFolder(rig->newAPs), 3u);
    EXPECT_EQ(aps->GetCount(), 4u);  // the same BSSIDs: one view each
    // Records keep the order of arrival, so the second access point is found at index 1 and the
    // first stays at 0.
    EXPECT_STREQ(neighbour->GetRecords().At(1)->GetName(), "127.0.0.3");
    EXPECT_EQ(neighbour->GetRecords().At(1)->GetMember(), other);

    // an encryption change of a known AP: marked changed, back to "New APs", mailed
    RogueHost::Move(neighbour, rig->knownAPs);
    // Time counts in units of 100 ns, so this is ten minutes: 600 * 10,000,000 = 6,000,000,000
    // units, more than 32 bits hold, hence the suffix.
    g_now += 600 * 10000000ull;
    std::string text = skytest::ReadFile(newFamily);
    size_t at = text.find(kEncryption01);
    ASSERT_NE(at, std::string::npos);
    // sizeof counts the terminating zero, so subtracting 1 gives the offset just behind the
    // prefix. One character is replaced, which relies on a value of a single digit.
    text.replace(at + sizeof kEncryption01 - 1, 1, "0");
    ASSERT_TRUE(skytest::WriteFile(newFamily, text));
    // Remembered so that the wait below cannot be satisfied by a mail sent earlier; the commands
    // are cleared for the same reason, to count those of this change alone.
    size_t mails = rig->host->mails.size();
    rig->host->commands.clear();
    // Called only after the fixture is rewritten, so that the values read from here on include the
    // new encryption.
    scanner->GetDevice()->RegisterAllOIDs();
    ASSERT_TRUE(wlantest::PumpUntil([&] {
        return rig->host->mails.size() > mails &&
               rig->host->mails.back().subject == "Skyrawave Rogue AP detection - security relevant parameter changed";
    }, 60000)) << first->Log();
    EXPECT_EQ(rig->Count(IDM_WLAN_RAPD_TO_NEW), 1u);
    EXPECT_EQ(neighbour->GetMember()->GetGroup(), &rig->newAPs);
    EXPECT_EQ(xWlanValueNumber(neighbour->GetCurrent(SCAN_ENCRYPTION)), 0u);
    // The new parameters come first and the old ones follow; the value 0 is written as "None".
    EXPECT_NE(rig->host->mails.back().body.find("\nEncryption:     None\nMode108Mbps:    No\n\nOld parameter:\n"), std::string::npos)
        << rig->host->mails.back().body;

    // deleting the scanner keeps its records with their names
    folder->DeleteGroupMember(scanner);
    // The record must lose its pointer, as the member is gone, but still has to tell who saw the
    // AP.
    EXPECT_EQ(neighbour->GetRecords().At(0)->GetMember(), nullptr);
    EXPECT_STREQ(neighbour->GetRecords().At(0)->GetName(), "127.0.0.2");
}

// Takes one access point through off, half on and on again, checking both the reader objects and
// the OIDs registered at the device.
TEST_F(RogueLive, TheSettingsSwitchTheReaders)
{
    skytest::TempDir dir;
    std::string values = wlantest::CopyFixture(dir, "ap13.values");
    auto agent = wlantest::Agent(values, "127.0.0.2");
    ASSERT_TRUE(agent->Start()) << agent->Log();
    CGroupZwMember* member = Member(*agent, "SWAP210");
    CDevCommon* device = member->GetDevice();
    ASSERT_TRUE(wlantest::PumpUntil([&] { return aps->GetCount() == 2 && clients->GetCount() == 2; }, 60000))
        << agent->Log();
    // One column each of the scanned-AP table and the seen-client table stands for its reader's
    // registrations, which must vanish when the reader does.
    EXPECT_NE(device->GetRegisteredOIDs()->FindByText("1.1.3.34.1.25"), nullptr);
    EXPECT_NE(device->GetRegisteredOIDs()->FindByText("1.1.3.45.1.4"), nullptr);

    CRogueSettings off{nullptr, nullptr, nullptr, nullptr};
    EXPECT_TRUE(member->ActivateRD(&off));
    EXPECT_EQ(member->GetScannedAPReader(), nullptr);
    EXPECT_EQ(member->GetSeenClientReader(), nullptr);
    EXPECT_EQ(device->GetRegisteredOIDs()->FindByText("1.1.3.34.1.25"), nullptr);
    EXPECT_EQ(device->GetRegisteredOIDs()->FindByText("1.1.3.45.1.4"), nullptr);
    // The reader of own BSSIDs does not depend on these settings and survives even a null list.
    EXPECT_NE(member->GetOwnBSSIDReader(), nullptr);

    // a scanned-AP list without own BSSIDs is refused; the seen clients follow all the same
    CListSeenClients fresh(rig->host->Hwnd(), nullptr);
    CRogueSettings half{aps.get(), nullptr, &fresh, nullptr};
    TraceCapture trace;
    // The result is false although half of the request is carried out: the caller learns of the
    // refused part, yet the client reader exists afterwards.
    EXPECT_FALSE(member->ActivateRD(&half));
    EXPECT_NE(trace.Text().find("Missing list of own BSSID!"), std::string::npos);
    EXPECT_EQ(member->GetScannedAPReader(), nullptr);
    ASSERT_NE(member->GetSeenClientReader(), nullptr);
    // The list started empty, so two entries prove that the new reader polled and did not merely
    // inherit old results.
    ASSERT_TRUE(wlantest::PumpUntil([&] { return fresh.GetCount() == 2; })) << agent->Log();

    // on again: a new reader polls at once
    CListScannedAPs again(rig->host->Hwnd(), nullptr);
    CRogueSettings on{&again, own.get(), &fresh, nullptr};
    EXPECT_TRUE(member->ActivateRD(&on));
    ASSERT_NE(member->GetScannedAPReader(), nullptr);
    ASSERT_TRUE(wlantest::PumpUntil([&] { return again.GetCount() == 2; })) << agent->Log();
    // Both lists are locals and die when the test body ends, while the member lives until
    // TearDown. Its readers have to be gone by then.
    EXPECT_TRUE(member->ActivateRD(&off));  // before the lists go
}

}  // namespace
