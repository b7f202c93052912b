// Devices handed over by another instance: which login data become the read and write
// logins, which sets stay with the device, and which records are taken at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/zm/ZmAddEntry.h"

namespace {

// Builds device lists as text, runs them through ParseAddDeviceList and compares the entries that
// come out. DeviceList scrambles each Set into a credentials item, Parse hands the finished
// strings on as plain pointers, and the tests read the CDeviceAddList back. Each test works on a
// list of its own.
struct Set {
    uint16_t usage;
    std::string user;
    std::string password;
};

// One "/add" value list as a multi-string.
std::string DeviceList(const std::string& address, const std::vector<Set>& sets, const std::string& extra = "")
{
    std::string items = address + '\0';
    for (const Set& s : sets) {
        char scrambled[LOGIN_SCRAMBLED_SIZE];
        // The password goes in before the user, the other way round than in Set.
        FormatLoginDataScrambled(scrambled, s.password.c_str(), s.user.c_str(), s.usage);
        items += std::string("Credentials:") + scrambled + '\0';
    }
    if (!extra.empty())
        items += extra + '\0';
    return items + '\0';
}

bool Parse(CDeviceAddList* list, const std::vector<std::string>& lists)
{
    // These pointers lead into the caller's strings, so lists has to stay unchanged until the
    // parser has returned.
    std::vector<const char*> values;
    for (const std::string& l : lists)
        values.push_back(l.c_str());
    return ParseAddDeviceList(list, &values);
}

TEST(AddDeviceList, LoginsSortedIntoTheEntry)
{
    // Joined with a colon these make 63 + 1 + 255 = 319 characters; the expected admin length of
    // 63 is the offset of that colon.
    const std::string user63(63, 'u'), password255(255, 'p');
    struct Case {
        const char* what;
        std::vector<Set> sets;
        std::string readLogin;
        int readAdmin;
        std::string writeLogin;
        int writeAdmin;
        std::vector<uint16_t> keptUsages;  // the sets the device keeps
    } cases[] = {
        {"default community dropped", {{LOGIN_USAGE_SNMP_READ, "", "public"}}, "", 0, "", 0, {}},
        {"user without password dropped", {{LOGIN_USAGE_SNMP_WRITE, "admin", ""}}, "", 0, "", 0, {}},
        {"communities", {{LOGIN_USAGE_SNMP_READ, "", "lab-read"}, {LOGIN_USAGE_SNMP_WRITE, "", "lab-write"}},
         "lab-read", 0, "lab-write", 0, {}},
        {"longest login kept whole", {{LOGIN_USAGE_SNMP_READ | LOGIN_USAGE_SNMP_WRITE, user63, password255}},
         user63 + ":" + password255, 63, user63 + ":" + password255, 63, {}},
        {"SNMPv3 set kept alone", {{LOGIN_USAGE_SNMPV3 | LOGIN_USAGE_BROWSER, "v3user", "v3secret"}}, "", 0, "", 0,
         {LOGIN_USAGE_BROWSER, LOGIN_USAGE_SNMPV3}},
        {"SNMPv3 without password dropped", {{LOGIN_USAGE_SNMPV3, "v3user", ""}}, "", 0, "", 0, {}},
        {"plain set for the configuration program", {{0, "root", "cfg"}}, "", 0, "", 0, {LOGIN_USAGE_CONFIG}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDeviceAddList list;
        ASSERT_TRUE(Parse(&list, {DeviceList("IP:10.0.0.1", c.sets)}));
        ASSERT_EQ(1u, list.size());
        const CDeviceAddEntry& e = list[0];
        EXPECT_STREQ("10.0.0.1", e.address);
        EXPECT_EQ(c.readLogin, e.readLogin);
        EXPECT_EQ(c.readAdmin, e.readAdminLength);
        EXPECT_EQ(c.writeLogin, e.writeLogin);
        EXPECT_EQ(c.writeAdmin, e.writeAdminLength);
        // The order counts too: one set with the SNMPv3 and the browser bit is expected back as
        // two sets, the browser one first.
        std::vector<uint16_t> kept;
        for (uint32_t i = 0; i < e.logins.GetCount(); ++i)
            kept.push_back(static_cast<CLoginData*>(e.logins.GetAt(i))->usage);
        EXPECT_EQ(c.keptUsages, kept);
    }
}

TEST(AddDeviceList, OnlyIpRecordsAreTaken)
{
    CDeviceAddList list;
    // The result is true although the RAS and COM records are skipped; below, where no record is
    // left, it is false.
    EXPECT_TRUE(Parse(&list, {DeviceList("RAS:dial-in", {}), DeviceList("IP:router.lab", {}, "Ports:0:8080"),
                              DeviceList("COM:COM1", {}), DeviceList("IP:[fe80::1]", {})}));
    ASSERT_EQ(2u, list.size());
    EXPECT_STREQ("router.lab", list[0].address);
    // The position in "Ports:0:8080" picks the port: the first number lands at DEVPORT_TFTP, the
    // second at DEVPORT_HTTP.
    EXPECT_EQ(8080, list[0].ports[DEVPORT_HTTP]);
    EXPECT_EQ(0, list[0].ports[DEVPORT_TFTP]);
    EXPECT_EQ(127, list[0].protocolsEnabled);
    EXPECT_STREQ("[fe80::1]", list[1].address);

    EXPECT_FALSE(Parse(&list, {DeviceList("RAS:dial-in", {})}));
    EXPECT_TRUE(list.empty());
    ASSERT_TRUE(Parse(&list, {DeviceList("IP:10.0.0.2", {})}));
    EXPECT_FALSE(ParseAddDeviceList(&list, nullptr));  // no data: only emptied
    EXPECT_TRUE(list.empty());
}

TEST(AddDeviceList, EntriesCopyAndResetWhole)
{
    CDeviceAddList list;
    ASSERT_TRUE(Parse(&list, {DeviceList("IP:10.0.0.3", {{LOGIN_USAGE_SNMPV3, "v3", "secret"}}, "Protocols:1:127")}));
    CDeviceAddEntry copy;
    copy = list[0];
    EXPECT_STREQ("10.0.0.3", copy.address);
    EXPECT_EQ(1u, copy.logins.GetCount());
    EXPECT_EQ(1, copy.protocolsEnabled);
    // Destroys the source entry, so a copy that merely shared its login pointers would now refer
    // to freed sets.
    list.clear();
    EXPECT_EQ(1u, copy.logins.GetCount());  // its own copy of the sets
    copy.Reset();
    EXPECT_STREQ("", copy.address);
    EXPECT_EQ(0u, copy.logins.GetCount());
    // Both masks start at 127, so the 1 taken from the protocols item must not survive the reset.
    EXPECT_EQ(127, copy.protocolsKnown);
    EXPECT_EQ(127, copy.protocolsEnabled);
}

}  // namespace
