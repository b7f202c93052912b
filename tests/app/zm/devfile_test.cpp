// Device file: golden round trips of "LANDevices.xml", the values devices get, files of
// another version and unknown device types kept, the semicolon list, failed writes that
// keep the last file, and the deferred save.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/zm/ZmDevFile.h"
#include "source/zmobjtre.h"
#include "source/zmsnmpdev.h"
#include "support/testsupport.h"
#include "support/unixhost.h"
#include "util/CWndBase.h"

namespace {

std::string Fixture(const char* name)
{
    return skytest::SourcePath(std::string("tests/fixtures/zmdevfile/") + name);
}

// A golden file as the program writes it.
std::string Golden(const char* name)
{
    return skytest::ProgramLineEnds(skytest::ReadFile(Fixture(name)));
}

// The window that owns the devices and receives the save timer.
class HostWindow : public CWndBase {
public:
    HostWindow()
    {
        WNDCLASSEXA wc = {sizeof wc};
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "DevFileTestHost";
        RegisterClass(wc);
        Create(0, "DevFileTestHost", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, wc.hInstance);
    }
    // Not owned. Open() sets it for each new CDeviceFile. While it is null, the save timer's
    // message falls through to DefProc like any other.
    CDeviceFile* file = nullptr;

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_TIMER && wParam == ZM_TIMER_STORE_DEVICES && file) {
            file->OnSaveTimer();
            return 0;
        }
        return DefProc(msg, wParam, lParam);
    }
};

// Holds one device list head that every CDeviceFile of a test works on through its address. The
// member order matters: members are destroyed in reverse, so file goes before the window whose
// handle it was given, and dir with the files in it goes last.
class DevFileTest : public ::testing::Test {
protected:
    DevFileTest()
    {
        xObjTreFree();
        ObjTreInitFolder(skytest::SourcePath("tests/fixtures/dsc").c_str(), "Skyra", "English");
    }
    ~DevFileTest() override
    {
        // The devices are freed while the object tree is still loaded, and while host still
        // exists, because ClearDevices() passes its window handle on.
        ClearDevices();
        xObjTreFree();
    }
    void ClearDevices()
    {
        // The head moves to the next device before the current one is freed, so no freed node is
        // read and the list is valid after each step. xSnmpDevRemove comes before the free because
        // it takes the host name and address out of the device.
        while (ObjDevice* d = devices) {
            devices = d->next;
            xSnmpDevRemove(d->hostName, d->address, host.Hwnd());
            xObjTreDeviceFree(d);
        }
    }
    CDeviceFile& Open(bool temporary = false)
    {
        // reset() deletes the CDeviceFile of an earlier call, so a reference returned before is
        // dead after the next Open(). host.file has to be redirected right after it for the same
        // reason.
        file.reset(new CDeviceFile(host.Hwnd(), &devices, xmlPath.c_str(), lstPath.c_str(), temporary));
        host.file = file.get();
        return *file;
    }
    // A snapshot of pointers in list order. The devices still belong to the list, so the result
    // must not be used after ClearDevices().
    std::vector<ObjDevice*> List() const
    {
        std::vector<ObjDevice*> out;
        for (ObjDevice* d = devices; d; d = d->next)
            out.push_back(d);
        return out;
    }
    std::string Written() const { return skytest::ReadFile(xmlPath); }

    skytest::TempDir dir;
    std::string xmlPath = dir.file("LANDevices.xml");
    std::string lstPath = dir.file("skyra.lst");
    HostWindow host;
    ObjDevice* devices = nullptr;
    std::unique_ptr<CDeviceFile> file;
};

TEST_F(DevFileTest, GoldenRoundTrips)
{
    struct Case {
        const char* input;
        const char* golden;
    } cases[] = {
        {"devices-884.xml", "devices.golden.xml"},
        {"devices-890.xml", "devices.golden.xml"},
        {"devices.golden.xml", "devices.golden.xml"},  // a restart changes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // Without this the second round would start with the four devices of the first, and the
        // count below would not hold.
        ClearDevices();
        ASSERT_TRUE(skytest::WriteFile(xmlPath, skytest::ReadFile(Fixture(c.input))));
        CDeviceFile& f = Open();
        ASSERT_TRUE(f.RestoreInfoDevicesXML());
        EXPECT_EQ(List().size(), 4u);
        EXPECT_EQ(f.GetKeptCount(), 2u);  // unknown type and missing address
        ASSERT_TRUE(f.StoreInfoDevices(true));
        EXPECT_EQ(Written(), Golden(c.golden));
        // ReadFile gives an empty string for an absent file too, so this shows that no temporary
        // data was left, not that the name is gone.
        EXPECT_EQ(skytest::ReadFile(xmlPath + ".tmp"), "");
    }
}

TEST_F(DevFileTest, ValuesOfTheDevicesRead)
{
    ASSERT_TRUE(skytest::WriteFile(xmlPath, skytest::ReadFile(Fixture("devices-884.xml"))));
    ASSERT_TRUE(Open().RestoreInfoDevicesXML());
    std::vector<ObjDevice*> d = List();
    // Stops the test on a wrong count, because the loop below indexes expect with the same i.
    ASSERT_EQ(d.size(), 4u);
    struct Expect {
        const char* host;
        const char* address;
        uint16_t port;
        // One bit per protocol. The first device has 0 in its file and is expected with 0x3F, all
        // six bits set, so 0 stands for no restriction rather than for no protocol.
        uint16_t protocols;
        uint16_t http;
        uint16_t telnet;
        const char* password;
        // Length of the part of the password before the colon: "admin:secret" gives 5. A password
        // without a colon, such as "public", gives 0.
        uint32_t adminLength;
        size_t sets;
        int wan;
        bool hide;
    } expect[] = {
        {"localhost", "127.0.0.1", 161, 0x3F, 8080, 0, "admin:secret", 5, 2, 2, true},  // port 0, protocols 0
        {"", "192.0.2.10", 161, 0x05, 0, 0, "public", 0, 0, 0, false},                  // port 70000, TFTP+HTTPS
        {"", "192.0.2.12", 1161, 0x03, 0, 2323, "", 0, 0, 0, false},
        {"", "2001:db8::1", 161, 0x3F, 0, 0, "", 0, 0, 0, false},
    };
    for (size_t i = 0; i < d.size(); ++i) {
        SCOPED_TRACE(i);
        char text[UTIL_IPADDRESS_TEXT_SIZE];
        EXPECT_STREQ(d[i]->hostName, expect[i].host);
        EXPECT_STREQ(d[i]->address.ToString(text, 0, false), expect[i].address);
        // Port 70000 does not fit in 16 bits and would wrap to 4464 if merely cut off; 161 is
        // expected instead, as for port 0. The port is held twice, in the address and in ports,
        // and both must agree.
        EXPECT_EQ(d[i]->address.GetPort(), expect[i].port);
        EXPECT_EQ(d[i]->ports[DEVPORT_SNMP], expect[i].port);
        EXPECT_EQ(d[i]->protocolMask, expect[i].protocols);
        EXPECT_EQ(d[i]->ports[DEVPORT_HTTP], expect[i].http);
        EXPECT_EQ(d[i]->ports[DEVPORT_TELNET], expect[i].telnet);
        EXPECT_STREQ(d[i]->password, expect[i].password);
        ASSERT_NE(d[i]->access, nullptr);
        EXPECT_EQ(d[i]->access->adminLength, expect[i].adminLength);
        EXPECT_EQ(d[i]->logins.GetCount(), expect[i].sets);
        EXPECT_EQ(d[i]->wanState, expect[i].wan);
        EXPECT_EQ(d[i]->hideToolTips, expect[i].hide);
        EXPECT_EQ(d[i]->errorStatus, 1);
        EXPECT_EQ(d[i]->ownerWindow, host.Hwnd());
    }
    EXPECT_STREQ(d[0]->writeLogin.administrator, "wuser");
    EXPECT_STREQ(d[0]->writeLogin.password, "wpass");
    EXPECT_EQ(d[0]->writeLogin.storeMode, 2);
    const CLoginData* v3 = d[0]->logins.FindByUsage(LOGIN_USAGE_SNMPV3, 1);
    ASSERT_NE(v3, nullptr);
    EXPECT_STREQ(v3->user, "v3user");
    EXPECT_STREQ(v3->password, "v3secret12");
}

TEST_F(DevFileTest, FileOfAnotherVersionIsKeptBeforeTheFirstWrite)
{
    std::string original = skytest::ReadFile(Fixture("devices-910.xml"));
    ASSERT_TRUE(skytest::WriteFile(xmlPath, original));
    ASSERT_TRUE(skytest::WriteFile(lstPath, skytest::ReadFile(Fixture("legacy.lst"))));
    CDeviceFile& f = Open();
    EXPECT_TRUE(f.RestoreInfoDevicesXML());  // the caller reads no legacy list then
    EXPECT_TRUE(List().empty());

    // the user adds a device: the next save keeps the old file first
    ASSERT_TRUE(skytest::WriteFile(dir.file("one.xml"), skytest::ReadFile(Fixture("devices-884.xml"))));
    // A second CDeviceFile over the same list head but another path: what it reads lands in the
    // list that f stores. It is not entered in host.file, so timer messages still go to f.
    CDeviceFile reader(host.Hwnd(), &devices, dir.file("one.xml").c_str(), "", false);
    ASSERT_TRUE(reader.RestoreInfoDevicesXML());
    ASSERT_TRUE(f.StoreInfoDevices(true));
    EXPECT_EQ(f.GetBackupPath(), xmlPath + ".bak");
    EXPECT_EQ(skytest::ReadFile(xmlPath + ".bak"), original);
    EXPECT_NE(Written().find("<Version>8.84</Version>"), std::string::npos);
    EXPECT_NE(Written().find("<IPAddress>192.0.2.10</IPAddress>"), std::string::npos);

    // later saves leave the backup alone; a backup of an earlier run is never replaced
    ASSERT_TRUE(f.StoreInfoDevices(true));
    EXPECT_EQ(skytest::ReadFile(xmlPath + ".bak"), original);
    ASSERT_TRUE(skytest::WriteFile(xmlPath, original));
    // From here on f refers to a deleted object; only again may be used. The new object starts
    // with no backup made, and since ".bak" is already taken it has to choose ".1.bak".
    CDeviceFile& again = Open();
    EXPECT_TRUE(again.RestoreInfoDevicesXML());
    ASSERT_TRUE(again.StoreInfoDevices(true));
    EXPECT_EQ(again.GetBackupPath(), xmlPath + ".1.bak");
    EXPECT_EQ(skytest::ReadFile(xmlPath + ".1.bak"), original);
}

TEST_F(DevFileTest, LegacyListWhenTheFileGivesNothing)
{
    const char* xmlContents[] = {nullptr, ""};  // missing, empty
    for (const char* contents : xmlContents) {
        SCOPED_TRACE(contents ? "empty" : "missing");
        ClearDevices();
        // The store at the end of a round leaves an XML file, so each round removes it first and
        // does not depend on the order of the cases.
        DeleteFileA(xmlPath.c_str());
        if (contents) {
            ASSERT_TRUE(skytest::WriteFile(xmlPath, contents));
        }
        ASSERT_TRUE(skytest::WriteFile(lstPath, skytest::ReadFile(Fixture("legacy.lst"))));
        CDeviceFile& f = Open();
        // False is what sends the caller on to the semicolon list. Compare the file of another
        // version, which yields no devices either but returns true.
        ASSERT_FALSE(f.RestoreInfoDevicesXML());
        ASSERT_TRUE(f.RestoreInfoDevicesLst());
        std::vector<ObjDevice*> d = List();
        ASSERT_EQ(d.size(), 2u);
        EXPECT_STREQ(d[0]->password, "public");
        EXPECT_STREQ(d[1]->hostName, "localhost");
        EXPECT_STREQ(d[1]->password, "admin:secret");
        EXPECT_EQ(d[1]->access->adminLength, 5u);
        EXPECT_EQ(d[1]->wanState, 2);
        EXPECT_EQ(d[1]->address.GetPort(), 161);
        ASSERT_TRUE(f.StoreInfoDevices(true));
        EXPECT_EQ(Written(), Golden("legacy.golden.xml"));
        // A missing or empty file holds nothing worth keeping, so the write makes no backup.
        EXPECT_EQ(f.GetBackupPath(), "");
    }
}

TEST_F(DevFileTest, TemporaryWindowsNeitherReadNorWrite)
{
    ASSERT_TRUE(skytest::WriteFile(xmlPath, skytest::ReadFile(Fixture("devices-884.xml"))));
    CDeviceFile& f = Open(true);
    EXPECT_FALSE(f.RestoreInfoDevicesXML());
    EXPECT_TRUE(List().empty());
    EXPECT_FALSE(f.StoreInfoDevices(true));
    EXPECT_EQ(Written(), skytest::ReadFile(Fixture("devices-884.xml")));
}

// A write that cannot complete leaves the last file whole and no temporary file behind.
TEST_F(DevFileTest, FailedWriteKeepsTheLastFile)
{
    ASSERT_TRUE(skytest::WriteFile(xmlPath, skytest::ReadFile(Fixture("devices-884.xml"))));
    CDeviceFile& f = Open();
    ASSERT_TRUE(f.RestoreInfoDevicesXML());
    ASSERT_TRUE(f.StoreInfoDevices(true));
    // The baseline is the program's own output, not the fixture, so a later difference can only
    // come from a write after this point.
    const std::string good = Written();

    ObjDevice* first = devices;
    // The first device was read with 2, so any write that got through from here on would differ
    // from good. Without this change the comparisons below would pass even if the file had been
    // rewritten.
    first->wanState = 1;
    // read-only target
    ASSERT_TRUE(SetFileAttributesA(xmlPath.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(f.StoreInfoDevices(true));
    // Lifted again so that the last store of this test can replace the file.
    SetFileAttributesA(xmlPath.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Written(), good);
    EXPECT_EQ(GetFileAttributesA((xmlPath + ".tmp").c_str()), INVALID_FILE_ATTRIBUTES);

    // full disk: the temporary file leads to a device that takes no data
    const std::string hostTemporary = skytest::ShellQuote(skytest::HostPath(xmlPath + ".tmp"));
    ASSERT_EQ(skytest::HostShell("ln -s /dev/full " + hostTemporary), 0);
    EXPECT_FALSE(f.StoreInfoDevices(true));
    // The link has to go before the next store, which would otherwise write to the full device
    // again.
    EXPECT_EQ(skytest::HostShell("rm " + hostTemporary), 0);
    EXPECT_EQ(Written(), good);
    EXPECT_TRUE(f.StoreInfoDevices(true));
    EXPECT_NE(Written(), good);
}

TEST_F(DevFileTest, BurstOfChangesGivesOneWrite)
{
    CDeviceFile& f = Open();
    ASSERT_TRUE(skytest::WriteFile(dir.file("one.xml"), skytest::ReadFile(Fixture("devices-884.xml"))));
    CDeviceFile reader(host.Hwnd(), &devices, dir.file("one.xml").c_str(), "", false);
    ASSERT_TRUE(reader.RestoreInfoDevicesXML());
    for (int i = 0; i < 20; ++i) {
        // The last round has i = 19 and 19 % 3 = 1, which is the RegWan value looked for after the
        // timer. Each call returns false because it only arms the timer and writes nothing yet.
        devices->wanState = i % 3;
        EXPECT_FALSE(f.StoreInfoDevices(false));
        EXPECT_TRUE(f.IsTimerArmed());
    }
    EXPECT_EQ(f.GetWriteCount(), 0u);
    EXPECT_EQ(Written(), "");

    // the timer arrives: one write with the state after the last change
    PostMessageA(host.Hwnd(), WM_TIMER, ZM_TIMER_STORE_DEVICES, 0);
    MSG msg;
    // Delivers the posted message without waiting for the real timer to run out. With an lParam of
    // 0 it goes to the window procedure, so HostWindow::OnMessage passes it to OnSaveTimer().
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    EXPECT_EQ(f.GetWriteCount(), 1u);
    EXPECT_FALSE(f.IsTimerArmed());
    EXPECT_NE(Written().find("<RegWan>1</RegWan>"), std::string::npos);

    // a save at once (closing the window) kills an armed timer
    EXPECT_FALSE(f.StoreInfoDevices(false));
    // Nothing in the list has changed since the timer's write, yet the count goes from 1 to 2: a
    // save at once writes regardless of changes.
    EXPECT_TRUE(f.StoreInfoDevices(true));
    EXPECT_FALSE(f.IsTimerArmed());
    EXPECT_EQ(f.GetWriteCount(), 2u);
}

}  // namespace
