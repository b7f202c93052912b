// Access-point members: the readers they own as the SNMP layer sees them, their "Device"
// elements, the network names they give, and rogue-detection settings handed to them.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "app/common/PropDev_res.h"
#include "source/snmp_fixture.h"
#include "source/zmsnmpusm.h"
#include "support/dialog_driver.h"
#include "util/uresource.h"
#include "source/trace_capture.h"
#include "util/uscramble.h"
#include "wlan/model/ZmCGroupZwMember.h"
#include "wlan_host.h"

namespace {

class Members : public snmptest::LayerFixture {
protected:
    // The caller owns the device and deletes it after the members built on it. A null host gives a
    // device whose "Device" element has no host name.
    CDevZw* Make(const char* host, const CSNMPUser& access, const char* ident = "SWAP210")
    {
        CDevNew params(window);
        CIPAddress a;
        a.FromString("10.0.0.5");
        params.Init(a, 1161, access, host, ident, nullptr, DEVTYPE_SUBMODE_AP);
        CDevZw* device = new CDevZw(window, params);
        xSnmpDevAdd(device->GetHostName(), device->GetAddress(), window, &device->GetAccess());
        return device;
    }
    // Parties of the layer's node of the full OID (Get and GetNext), 0 when it has none.
    int Parties(const std::string& dotted)
    {
        ObjOid oid = Coded(dotted.c_str());
        // The node and its lists belong to the layer, so they are read under its lock and only the
        // number leaves the locked section.
        xSnmpLock();
        SnmpDev* dev = SnmpGetDev(nullptr, Address("10.0.0.5", 1161), false, nullptr);
        SnmpOidNode* node = dev ? OidTreeInsert(&oid, dev, false, SNMP_TREE_NONE) : nullptr;
        // Either list may be absent and then counts as 0. A device the layer does not know gives 0
        // too, so a 0 proves a dropped registration only together with another OID of the same
        // device that still has a party.
        int n = node ? static_cast<int>((node->get ? node->get->GetCount() : 0) +
                                        (node->getNext ? node->getNext->GetCount() : 0))
                     : 0;
        xSnmpUnlock();
        return n;
    }
    // The "Device" element the member writes.
    static std::string Element(CGroupZwMember* member)
    {
        CXMLWriter writer(nullptr);
        EXPECT_TRUE(member->StoreInfoDevice(&writer, "Site A\\Floor 1"));
        std::string text = writer.GetBuffer();
        // What the writer puts before the element is cut off. Without such an element the whole
        // text is returned, so a failing comparison prints it.
        size_t at = text.find("<Device>");
        return at == std::string::npos ? text : text.substr(at);
    }
};

const char kRoot[] = "1.3.6.1.4.1.32473.13";

// Two members on one device, for interfaces 0 and 1, share some OIDs and have one each of their
// own. Deleting one must withdraw its own OID but leave the shared ones registered for the other;
// those go with the last member.
TEST_F(Members, ADeletedMemberLeavesNoOidOfItsOwnTheOtherRadioStillPolls)
{
    CDevZw* device = Make(nullptr, CSNMPUser("public", 0, "", 0));
    CGroupZw folder;
    CGroupZwMember* first = new CGroupZwMember(window, device, nullptr, nullptr, nullptr, 0);
    CGroupZwMember* second = new CGroupZwMember(window, device, nullptr, nullptr, nullptr, 1);
    folder.AddGroupMember(first);
    folder.AddGroupMember(second);
    // The two OIDs differ in the last number alone, 49 for the member of interface 0 and 50 for
    // that of interface 1, so a registration withdrawn for the wrong interface shows up.
    const std::string own1 = std::string(kRoot) + ".1.3.57.1.9.6.87.76.65.78.45.49";
    const std::string own2 = std::string(kRoot) + ".1.3.57.1.9.6.87.76.65.78.45.50";
    const std::vector<std::string> shared = {std::string(kRoot) + ".2.1.0", std::string(kRoot) + ".1.3.56.1.6",
                                             "1.3.6.1.6.3.15.1.1.3.0"};
    EXPECT_EQ(Parties(own1), 1);
    EXPECT_EQ(Parties(own2), 1);
    // the device knows its members while they live: the duplicate test of a radio asks it
    EXPECT_EQ(device->GetMembers(), (std::vector<CGroupZwMember*>{first, second}));
    // The folder deletes the member itself, so the pointer must not be used from here on.
    folder.DeleteGroupMember(first);
    EXPECT_EQ(device->GetMembers(), std::vector<CGroupZwMember*>{second});
    EXPECT_EQ(Parties(own1), 0);
    EXPECT_EQ(Parties(own2), 1);
    for (const std::string& oid : shared)
        EXPECT_EQ(Parties(oid), 1) << oid;
    folder.DeleteGroupMember(second);
    EXPECT_TRUE(device->GetMembers().empty());
    for (const std::string& oid : shared)
        EXPECT_EQ(Parties(oid), 0) << oid;
    EXPECT_EQ(device->GetRegisteredOIDs()->GetCount(), 0u);
    delete device;
}

// Compares the whole element as text, so order, tabs and left-out leaves count too. A missing host
// name or an empty community drops its leaf instead of writing an empty one, while an
// administrator length of 0 is written.
TEST_F(Members, DeviceElementsOfEveryKindOfAccessData)
{
    // The expected password is computed, not written out. The buffer holds two characters for each
    // input character and the terminator: 25 bytes for the 12 characters of "admin:secret".
    auto scrambled = [](const char* text) {
        std::vector<char> out(2 * std::strlen(text) + 1);
        xUtilScramblePassword(out.data(), text);
        return std::string(out.data());
    };
    // The administrator length covers the part before the colon, 5 for "admin:secret". The element
    // "CredentialSets" of the last case is a marker that selects other checks below, not an
    // expected text.
    const struct {
        const char* name;
        const char* host;
        CSNMPUser access;
        std::string element;
    } cases[] = {
        {"host name, administrator length 5", "ap.example", CSNMPUser("admin:secret", 5, "", 0),
         "<Device>\n\t<HostName>ap.example</HostName>\n\t<IPAddress>10.0.0.5</IPAddress>\n\t<Port>1161</Port>\n\t"
         "<Password>" + scrambled("admin:secret") + "</Password>\n\t<AdminLength>5</AdminLength>\n\t<RegWan>0</RegWan>"
         "\n\t<Module>SkyraWave AP-210</Module>\n\t<Interface>1</Interface>\n\t<Path>Site A\\Floor 1</Path>\n</Device>"},
        {"community, administrator length 0", nullptr, CSNMPUser("public", 0, "", 0),
         "<Device>\n\t<IPAddress>10.0.0.5</IPAddress>\n\t<Port>1161</Port>\n\t<Password>" + scrambled("public") +
             "</Password>\n\t<AdminLength>0</AdminLength>\n\t<RegWan>0</RegWan>\n\t<Module>SkyraWave AP-210</Module>"
             "\n\t<Interface>1</Interface>\n\t<Path>Site A\\Floor 1</Path>\n</Device>"},
        {"empty community", nullptr, CSNMPUser("public", 0, "", 0),
         "<Device>\n\t<IPAddress>10.0.0.5</IPAddress>\n\t<Port>1161</Port>\n\t<AdminLength>0</AdminLength>\n\t"
         "<RegWan>0</RegWan>\n\t"
         "<Module>SkyraWave AP-210</Module>\n\t<Interface>1</Interface>\n\t<Path>Site A\\Floor 1</Path>\n</Device>"},
        {"SNMPv3", nullptr, CSNMPUser("wlanv3", "authpass-256", "privpass-256"), "CredentialSets"},
    };
    for (const auto& c : cases) {
        CSNMPUser access = c.access;
        // This case is recognised by its name: the community from the constructor is replaced by
        // an empty one before the device gets the access data.
        if (std::string(c.name) == "empty community")
            access.SetCommunity("", 0);
        CDevZw* device = Make(c.host, access);
        CGroupZwMember* member = new CGroupZwMember(window, device, nullptr, nullptr, nullptr, 1);
        std::string element = Element(member);
        if (c.element == "CredentialSets") {
            // Only parts of the text are checked here: a credential set must be there, a Password
            // leaf must not, and the authentication password must not appear in plain text.
            EXPECT_NE(element.find("<CredentialSets>\n\t\t<Set>"), std::string::npos) << element;
            EXPECT_EQ(element.find("<Password>"), std::string::npos) << element;
            EXPECT_EQ(element.find("authpass-256"), std::string::npos) << element;
        } else {
            EXPECT_EQ(element, c.element) << c.name;
        }
        delete member;
        delete device;
    }
}

TEST_F(Members, RogueDetectionSettingsReachTheOwnBssidReader)
{
    CDevZw* device = Make(nullptr, CSNMPUser("public", 0, "", 0));
    CListOwnBSSID own(window);
    // The cast only supplies a non-null pointer for the first list. No CListScannedAPs stands
    // behind it, so this test must not reach code that uses it as one.
    CRogueSettings on{reinterpret_cast<CListScannedAPs*>(&own), &own, nullptr, nullptr};
    CRogueSettings missingOwn{reinterpret_cast<CListScannedAPs*>(&own), nullptr, nullptr, nullptr};
    CRogueSettings off{nullptr, nullptr, nullptr, nullptr};
    CGroupZwMember* member = new CGroupZwMember(window, device, nullptr, nullptr, nullptr, 0, &on);
    COwnBSSIDCreator* reader = member->GetOwnBSSIDReader();
    ASSERT_NE(reader, nullptr);
    // the reader was handed the list: another list gets back the one it held
    CListOwnBSSID other(window);
    EXPECT_EQ(reader->SetListOwnBSSID(&other), &own);
    EXPECT_EQ(reader->SetListOwnBSSID(&own), &other);
    TraceCapture trace;
    EXPECT_FALSE(member->ActivateRD(nullptr));
    // Settings with the first list but without a list of own BSSIDs are refused. With both null
    // the call succeeds and takes the list away from the reader.
    EXPECT_FALSE(member->ActivateRD(&missingOwn));
    EXPECT_NE(trace.Text().find("Missing list of own BSSID!"), std::string::npos);
    EXPECT_TRUE(member->ActivateRD(&off));
    EXPECT_EQ(reader->SetListOwnBSSID(nullptr), nullptr);

    TraceCapture values;
    // An unknown value id gives a void value instead of null, and the caller deletes it.
    VarValue* unknown = member->GetValue(5, 0, 0);
    ASSERT_NE(unknown, nullptr);
    EXPECT_TRUE(unknown->IsVoid());
    delete unknown;
    EXPECT_NE(values.Text().find("Unknown value Id!"), std::string::npos);
    delete member;
    delete device;
}

TEST(MemberLive, NetworkNamesComeFromTheOwnNetworkTable)
{
    ASSERT_NE(snmptest::InitOnFreePort(), 0);
    skytest::TempDir dir;
    std::string values = wlantest::CopyFixture(dir, "ap11.values");
    auto agent = wlantest::Agent(values);
    ASSERT_TRUE(agent->Start()) << agent->Log();
    {
        // The inner scope destroys the folder and then the host before xSnmpExit ends the layer
        // they use.
        wlantest::WlanHost host;
        CDevZw* device = host.AddAccessPoint(wlantest::DeviceAt(*agent, "SWAP310", wlantest::Community()));
        CGroupZw folder;
        CGroupZwMember* member = new CGroupZwMember(host.Hwnd(), device, nullptr, nullptr, nullptr, 1);
        folder.AddGroupMember(member);
        // GetValue hands over a value that the caller deletes. Null and a value without text both
        // read as "".
        auto name = [&](int interfaceIndex, int network) {
            VarValue* v = member->GetValue(ZWVAL_NETWORK_NAME, interfaceIndex, network);
            std::string text = v && v->Text() ? v->Text() : "";
            delete v;
            return text;
        };
        // Waits for network 2 of interface 1 and then reads interface 0 without waiting, through a
        // member created for interface 1: one table serves both radios.
        ASSERT_TRUE(wlantest::PumpUntil([&] { return !name(1, 2).empty(); }, 30000)) << agent->Log();
        EXPECT_EQ(name(1, 2), "voice");
        EXPECT_EQ(name(0, 0), "corp");
        // a device's -1 as network index is out of range, not a read before the table
        EXPECT_EQ(name(1, -1), "");
    }
    xSnmpExit();
}

TEST(MemberLive, NewAccessDataFromThePropertiesHoldForTheDevice)
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&icc);
    xUtilSetResLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    ASSERT_NE(snmptest::InitOnFreePort(), 0);
    skytest::TempDir dir;
    std::string values = wlantest::CopyFixture(dir, "ap13.values");
    // The agent accepts the community and the SNMPv3 user alike, so it answers before and after
    // the switch. Both pass phrases of the user are equal because the page is given a single
    // password.
    skytest::SnmpAgent agent({"rocommunity public 127.0.0.0/8", "sysobjectid .1.3.6.1.4.1.32473.2.210",
                              "createUser wlansame SHA-256 samepass-256 AES-256 samepass-256", "rouser wlansame priv",
                              skytest::SimDeviceLine(skytest::HostPath(values))});
    ASSERT_TRUE(agent.Start()) << agent.Log();
    {
        wlantest::WlanHost host;
        CDevZw* device = host.AddAccessPoint(wlantest::DeviceAt(agent, "SWAP210", wlantest::Community()));
        CGroupZw folder;
        CGroupZwMember* first = new CGroupZwMember(host.Hwnd(), device, nullptr, nullptr, nullptr, 0);
        CGroupZwMember* second = new CGroupZwMember(host.Hwnd(), device, nullptr, nullptr, nullptr, 1);
        folder.AddGroupMember(first);
        folder.AddGroupMember(second);
        ASSERT_TRUE(wlantest::PumpUntil([&] { return std::string(second->GetName()) == "ap-new"; }, 30000));

        std::atomic<bool> sheetSeen{false};
        // EditProperties shows the sheet from this thread, so a second thread has to fill it in.
        // OK is posted, not sent, so the driver does not wait until the sheet has handled it.
        std::thread driver([&] {
            HWND sheet = wlantest::WaitDialog([](HWND w) { return wlantest::SheetPage(w) != nullptr; });
            if (!sheet)
                return;
            sheetSeen = true;
            HWND page = wlantest::SheetPage(sheet);
            skytest::Click(page, IDC_PD_SNMPV3);
            skytest::Type(page, IDC_PD_USER, "wlansame");
            skytest::Type(page, IDC_PD_V3_PASSWORD, "samepass-256");
            PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        });
        // The result is false although OK is pressed, so it does not tell whether the access data
        // changed; the device is asked for that below.
        EXPECT_FALSE(first->EditProperties());
        // Joined before the assertion, because leaving the test with a joinable thread would end
        // the process.
        driver.join();
        ASSERT_TRUE(sheetSeen);
        // the device's access data, so those of both its members
        EXPECT_EQ(device->GetAccess().mode, CSNMPUser::MODE_USM);
        EXPECT_STREQ(device->GetAccess().userName, "wlansame");
        EXPECT_EQ(static_cast<CDevCommon*>(second->GetDevice()), static_cast<CDevCommon*>(device));

        // the next answers come over SNMPv3
        std::string text = skytest::ReadFile(values);
        size_t at = text.find("string ap-new");
        ASSERT_NE(at, std::string::npos);
        // 13 is the length of "string ap-new". The new name can reach the member only through
        // answers that come after the switch.
        text.replace(at, 13, "string ap-v3");
        ASSERT_TRUE(skytest::WriteFile(values, text));
        TraceCapture trace;
        EXPECT_TRUE(device->RegisterAllOIDs());
        bool renamed = wlantest::PumpUntil([&] { return std::string(second->GetName()) == "ap-v3"; }, 30000);
        EXPECT_TRUE(renamed) << trace.Text();
        xSnmpLock();
        SnmpDev* dev = SnmpGetDev(nullptr, device->GetAddress(), false, nullptr);
        // The layer's own entry must have followed the device: its target is now of the USM kind
        // and its user is known.
        EXPECT_TRUE(dev && dev->target->get_type() == SnmpTarget::type_utarget && !USMUserMissing(dev->target));
        xSnmpUnlock();
    }
    xSnmpExit();
}

}  // namespace
