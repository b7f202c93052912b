// Own BSSIDs: network names per interface from the interface-name forms, the window-wide list
// with its announcements to the main window and its stored form, and the reader against a
// simulated old-family access point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source/trace_capture.h"
#include "wlan/model/ZmCOwnBSSID.h"
#include "wlan_host.h"

namespace {

// A row of (interface name, BSSID octets or null, SSID).
struct Row {
    // Slots whose argument is null stay as the row was made, so a row can lack its BSSID.
    CTableRow row{0, "x", OWNBSSID_COUNT};
    Row(const char* name, const char* bssid6, const char* ssid)
    {
        if (name)
            row.values[OWNBSSID_IFNAME].SetText(name);
        // The length is fixed at 6, so zero bytes inside the BSSID count, and the literal must
        // supply six bytes.
        if (bssid6)
            row.values[OWNBSSID_BSSID].SetOctets(bssid6, 6);
        if (ssid)
            row.values[OWNBSSID_SSID].SetText(ssid);
    }
};

// The numbers in a name count from 1 and the indexes from 0: "WLAN-2-3" goes to interface 2 - 1 =
// 1 and network 3 - 1 = 2. A name without a second number goes to network 0. A 0 in the name
// becomes -1 and is refused as out of range.
TEST(Networks, InterfaceNamesChooseTheEntry)
{
    const struct {
        const char* name;
        int32_t interfaceIndex;
        int32_t network;
        const char* trace;  // null: stored at [interface][network]
    } cases[] = {
        {"WLAN-1", 0, 0, nullptr},
        {"WLAN-2", 1, 0, nullptr},
        {"WLAN-2-3", 1, 2, nullptr},
        {"WLAN-1-9", 0, 8, nullptr},
        {"WLAN-3", -1, -1, "Interface is out of range: 2"},
        {"WLAN-1-0", -1, -1, "Network is out of range: -1"},
        {"WLAN-0", -1, -1, "Interface is out of range: -1"},
        {"WLAN-1-17", -1, -1, ""},   // 9 characters: left out
        {"WLAN-12", -1, -1, ""},     // 7 characters: left out
    };
    for (const auto& c : cases) {
        CListNetworks networks;
        Row r(c.name, "\x02\xc0\xde\x11\x00\x23", "voice");
        TraceCapture trace;
        networks.SetNetwork(&r.row);
        std::string traced = trace.Text();
        // An empty trace text marks a name for which no message is checked; the count below must
        // still be 0.
        if (c.trace && c.trace[0]) {
            EXPECT_NE(traced.find(c.trace), std::string::npos) << c.name << ": " << traced;
        }
        int found = 0;
        // The whole grid is searched, so an entry stored in a second place fails the test as well.
        for (int32_t i = 0; i < CListNetworks::INTERFACES; ++i) {
            for (int32_t n = 0; n < CListNetworks::NETWORKS; ++n) {
                if (const char* ssid = networks.GetNetworkName(i, n)) {
                    ++found;
                    EXPECT_STREQ(ssid, "voice") << c.name;
                    EXPECT_EQ(i, c.interfaceIndex) << c.name;
                    EXPECT_EQ(n, c.network) << c.name;
                }
            }
        }
        EXPECT_EQ(found, c.trace ? 0 : 1) << c.name;
    }
}

// One entry is stored first, and the last check shows that the refused lookups leave it in place.
// An index is refused at -1, and at 2 for interfaces or 16 for networks.
TEST(Networks, OutOfRangeLookupsGiveNothing)
{
    CListNetworks networks;
    Row r("WLAN-1", "\x02\xc0\xde\x11\x00\x01", "corp");
    networks.SetNetwork(&r.row);
    const struct {
        int32_t interfaceIndex;
        int32_t network;
        const char* trace;
    } cases[] = {
        {-1, 0, "Interface is out of range: -1"},
        {0, -1, "Network is out of range: -1"},
        {2, 0, "Interface is out of range: 2"},
        {0, 16, "Network is out of range: 16"},
    };
    for (const auto& c : cases) {
        TraceCapture trace;
        EXPECT_EQ(networks.GetNetworkName(c.interfaceIndex, c.network), nullptr);
        EXPECT_NE(trace.Text().find(c.trace), std::string::npos) << c.trace;
    }
    EXPECT_STREQ(networks.GetNetworkName(0, 0), "corp");
}

// Runs the lists against a host window that records the announced keys. SetUp starts the SNMP
// layer before the host and TearDown goes the other way round, so the host is gone when the layer
// ends.
class OwnList : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(snmptest::InitOnFreePort(), 0);
        host.reset(new wlantest::WlanHost());
        // The key arrives as a pointer in the message parameter and is copied at once. The list
        // tests compare the record without pumping messages, so the announcement has to come
        // within the call that learns the BSSID.
        host->answers[IDM_WLAN_OWN_BSSID] = [this](LPARAM key) {
            announced.push_back(reinterpret_cast<const char*>(key));
            return LRESULT{0};
        };
    }
    void TearDown() override
    {
        host.reset();
        xSnmpExit();
    }
    std::unique_ptr<wlantest::WlanHost> host;
    std::vector<std::string> announced;
};

// The BSSID alone is the key: the second row has another interface and network name but updates
// the first entry, so "corp" becomes "corp-5" without a second announcement. A row without a BSSID
// adds nothing.
TEST_F(OwnList, ABssidIsLearnedOnceAndAnnouncedOnce)
{
    CListOwnBSSID list(host->Hwnd());
    Row first("WLAN-1", "\x02\xc0\xde\x11\x00\x01", "corp");
    Row again("WLAN-2", "\x02\xc0\xde\x11\x00\x01", "corp-5");
    Row printable("WLAN-1", "ABCDEF", "lab");
    Row none("WLAN-1", nullptr, "empty");
    COwnBSSIDData* a = list.SetBSSIDData(first.row.values);
    EXPECT_EQ(list.SetBSSIDData(again.row.values), a);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->GetKey(), "02c0de110001");
    EXPECT_STREQ(a->GetValue(OWNBSSID_SSID).Text(), "corp-5");
    EXPECT_EQ(list.SetBSSIDData(none.row.values), nullptr);
    // printable bytes that the layer made a text still key as a MAC
    VarValue asText;
    asText.SetText("ABCDEF");
    // Replaces the octets by a text of the same bytes. The key must still come from the bytes,
    // 0x41 to 0x46, and not be the text itself.
    printable.row.values[OWNBSSID_BSSID] = asText;
    COwnBSSIDData* b = list.SetBSSIDData(printable.row.values);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->GetKey(), "414243444546");
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(announced, (std::vector<std::string>{"02c0de110001", "414243444546"}));
    EXPECT_EQ(list.Find("414243444546"), b);
    EXPECT_EQ(list.Find(""), nullptr);

    TraceCapture trace;
    // An entry refuses values of another BSSID with a message and keeps its own.
    a->Update(printable.row.values);
    EXPECT_NE(trace.Text().find("Different BSSID!"), std::string::npos);
    EXPECT_STREQ(a->GetValue(OWNBSSID_SSID).Text(), "corp-5");
}

TEST_F(OwnList, StoredAndRestoredBssids)
{
    skytest::TempDir dir;
    std::string path = dir.file("WLANOwnBSSID.xml");
    {
        CListOwnBSSID list(host->Hwnd());
        Row a("WLAN-1", "\x02\xc0\xde\x11\x00\x01", "corp");
        Row b("WLAN-2", "\x02\xc0\xde\x11\x00\x02", "guest");
        list.SetBSSIDData(a.row.values);
        list.SetBSSIDData(b.row.values);
        CXMLWriter writer(path.c_str());
        writer.OpenElement("OwnBSSIDs");
        list.StoreInfoOwnBSSID(&writer);
        // Two elements that must not be restored: one with the right name but an empty BSSID,
        // which is reported, and one with another name, which is passed over although it has a
        // BSSID.
        writer.OpenElement("OwnBSSID");
        writer.AddElement("BSSID", "");
        writer.CloseElement();
        writer.OpenElement("Other");
        writer.AddElement("BSSID", "ffffffffffff");
        writer.CloseAllElements();
    }
    announced.clear();
    CXMLRdr reader(path.c_str());
    ASSERT_NE(reader.GetRoot(), nullptr);
    CListOwnBSSID restored(host->Hwnd());
    TraceCapture trace;
    restored.RestoreInfoOwnBSSID(reader.GetRoot());
    EXPECT_NE(trace.Text().find("Missing BSSID!"), std::string::npos);
    EXPECT_EQ(announced, (std::vector<std::string>{"02c0de110001", "02c0de110002"}));
    EXPECT_EQ(restored.GetCount(), 2u);
}

TEST_F(OwnList, TheReaderOfAnAccessPointLearnsItsNetworks)
{
    skytest::TempDir dir;
    std::string values = wlantest::CopyFixture(dir, "ap11.values");
    auto agent = wlantest::Agent(values);
    ASSERT_TRUE(agent->Start()) << agent->Log();
    CDevZw* device = host->AddAccessPoint(wlantest::DeviceAt(*agent, "SWAP310", wlantest::Community()));
    CListOwnBSSID list(host->Hwnd());
    {
        COwnBSSIDCreator reader(host->Hwnd(), nullptr, device, nullptr);
        // The reader held no list, and then the call returns the one just given. Otherwise it
        // returns the one held before, as the call at the end of this scope shows.
        EXPECT_EQ(reader.SetListOwnBSSID(&list), &list);
        ASSERT_TRUE(wlantest::PumpUntil([&] { return reader.GetNetworkName(1, 2) != nullptr; }, 30000))
            << agent->Log();
        EXPECT_STREQ(reader.GetNetworkName(0, 0), "corp");
        EXPECT_STREQ(reader.GetNetworkName(1, 0), "guest");
        EXPECT_STREQ(reader.GetNetworkName(1, 2), "voice");
        EXPECT_EQ(announced, (std::vector<std::string>{"02c0de110001", "02c0de110002", "02c0de110023"}));
        EXPECT_EQ(reader.SetListOwnBSSID(nullptr), &list);
    }
    // The reader's destructor ran at the end of the scope, while device and list still existed,
    // and must have withdrawn its OIDs.
    EXPECT_EQ(device->GetRegisteredOIDs()->GetCount(), 0u);
}

}  // namespace
