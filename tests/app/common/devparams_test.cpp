// Device-properties record and the stored access data in device-string form: the packed
// protocol mask, the administrator prefix, the record filled from a device and for the
// WLAN edition.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/common/ZmDevParams.h"
#include "source/zmobjtre.h"
#include "source/zmsnmp.h"
#include "support/testsupport.h"

namespace {

TEST(DevParams, DevFlagsPack)
{
    const struct {
        uint16_t flags;
        uint16_t packed;
    } cases[] = {
        {0x00, 0x10},  // SNMP always
        {0x0F, 0x1F},  // TFTP, HTTP, HTTPS, SSH as they are
        {0x10, 0x30},  // TELNET moves to bit 5
        {0x20, 0x50},  // TELNETS to bit 6
        {0x3F, 0x7F},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DevFlagsPack(c.flags), c.packed) << c.flags;
}

TEST(DevParams, SplitAdminPrefix)
{
    const struct {
        const char* stored;
        uint32_t length;
        const char* administrator;
        const char* password;
    } cases[] = {
        {"admin:secret", 5, "admin", "secret"},
        {"public", 0, "", "public"},
        {"a:b:c", 1, "a", "b:c"},        // the password may hold colons
        {"admin:", 5, "admin", ""},
        {"ab", 5, "ab", ""},             // a length past the text
        {"admin:secret", 64, "", ""},    // too long for an administrator
    };
    for (const auto& c : cases) {
        char administrator[LOGIN_USER_SIZE];
        EXPECT_EQ(SplitAdminPrefix(administrator, c.stored, c.length), c.password) << c.stored;
        EXPECT_STREQ(administrator, c.administrator) << c.stored;
    }
}

TEST(DevParams, FilledFromADeviceAndForTheWlanEdition)
{
    xObjTreFree();
    ObjTreInitFolder(skytest::SourcePath("tests/fixtures/dsc").c_str(), "Skyra", "English");
    ObjDevice* device = xObjTreDeviceCreate("SkyraRouter");
    ASSERT_NE(device, nullptr);
    std::strcpy(device->hostName, "router1");
    device->address.FromString("192.0.2.7");
    device->address.SetPort(1161);
    std::strcpy(device->password, "admin:secret");
    device->access->adminLength = 5;
    device->logins.AddNew("v3pw", "v3", LOGIN_USAGE_SNMPV3);
    device->protocolMask = 0x21;
    device->ports[DEVPORT_HTTP] = 8080;
    device->hideToolTips = true;

    CDevParams params;
    EXPECT_EQ(params.protocolMask, 127);
    EXPECT_EQ(params.allowedProtocols, 127);
    PropDevArgsInit(&params, device, "Router one");
    EXPECT_STREQ(params.title, "Router one");
    EXPECT_STREQ(params.hostName, "router1");
    EXPECT_EQ(params.address.GetPort(), 1161);
    EXPECT_STREQ(params.administrator, "admin");
    EXPECT_STREQ(params.password, "secret");
    EXPECT_STREQ(params.community, "");
    EXPECT_EQ(params.logins.GetCount(), 1u);
    EXPECT_EQ(params.protocolMask, 0x51);  // TFTP, SNMP, TELNETS
    EXPECT_EQ(params.ports[DEVPORT_HTTP], 8080);
    EXPECT_TRUE(params.hideToolTips);
    xObjTreDeviceFree(device);
    xObjTreFree();

    CListLoginData sets("pw", "user", LOGIN_USAGE_CONFIG);
    CIPAddressPort address;
    address.FromString("192.0.2.8");
    CDevParams wlan("AP 1", "ap1", "AP type", address, "public", "", "", &sets);
    EXPECT_STREQ(wlan.title, "AP 1");
    EXPECT_STREQ(wlan.community, "public");
    EXPECT_EQ(wlan.logins.GetCount(), 1u);
    EXPECT_EQ(wlan.protocolMask, 127);
    EXPECT_EQ(wlan.ports[DEVPORT_SNMP], 0);
}

}  // namespace
