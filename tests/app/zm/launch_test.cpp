// Launchers: stand-ins named like the configuration and trace programs record the command
// lines they get, in the short and the full form as the installed versions choose; the help
// topic when a program is missing; the parameters of this program started again.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/common/AccessDialogs_res.h"
#include "app/common/ZmProcess.h"
#include "app/zm/ZmLaunch.h"
#include "source/zmobjtre.h"
#include "source/zmsnmp.h"
#include "support/dialog_driver.h"
#include "support/testsupport.h"
#include "util/CWinHelp.h"
#include "util/utrace.h"

namespace {

// Launchers are run against copies of a small recording program placed beside the test executable,
// and the command line it received is read back from a log file. The fixture builds a device with
// known login data, and the tests change the Uninstall keys, because the installed version decides
// which form the login data takes. Full forms are parsed back into login sets and compared as
// values. Recorded() deletes the log after reading it, so each start that writes a line needs its
// own read before the next start.
std::string ExeDir()
{
    char path[MAX_PATH];
    // A null module means the running executable. Cutting at the last backslash leaves the folder
    // without a trailing separator, so callers add their own.
    GetModuleFileNameA(nullptr, path, sizeof path);
    *std::strrchr(path, '\\') = 0;
    return path;
}

// ProductVersion of a product's Uninstall key; null removes the key.
void SetInstalled(const char* product, const char* version)
{
    std::string key = std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + product;
    // The key is deleted in both cases, so no value of an earlier version survives. The result is
    // not checked because the key may not exist.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
    if (!version)
        return;
    HKEY k;
    // An ASSERT in a helper leaves only the helper, so the calling test goes on after a failure
    // here.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), 0);
    RegSetValueExA(k, "ProductVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                   static_cast<DWORD>(std::strlen(version) + 1));
    // REG_SZ sizes count the closing zero: eight digits and the zero make 9.
    RegSetValueExA(k, "InstallDate", 0, REG_SZ, reinterpret_cast<const BYTE*>("20260101"), 9);
    RegCloseKey(k);
}

// Both are filled by RecordHtmlHelp and cleared before each case, so a value left by the previous
// case cannot satisfy the next one.
UINT g_helpCommand;
DWORD_PTR g_helpData;
HWND WINAPI RecordHtmlHelp(HWND, LPCSTR, UINT command, DWORD_PTR data)
{
    g_helpCommand = command;
    g_helpData = data;
    // HtmlHelp reports success with a window handle, so any non-null value will do. It is not a
    // real window and must not be used as one.
    return reinterpret_cast<HWND>(1);
}

// The login data sets of a device string's items.
std::vector<std::string> Sets(const std::string& items)
{
    // The parser wants zero-separated records closed by an empty one: "a,b" becomes a, zero, b,
    // zero, zero. A comma inside a user name or password would split it, so the test data has
    // none.
    std::string multi;
    for (char c : items)
        multi += c == ',' ? '\0' : c;
    multi += std::string(2, '\0');
    DeviceParamAddress address;
    CListLoginData list;
    EXPECT_TRUE(ParseDeviceParamRecords(multi.c_str(), &address, nullptr, nullptr, nullptr, &list, nullptr,
                                        nullptr, nullptr));
    std::vector<std::string> out;
    // A null argument gives the first set. The list order is kept, so the comparisons check the
    // order of the sets as well as their content.
    for (const CLoginData* s = list.GetNext(nullptr); s; s = list.GetNext(s))
        out.push_back(std::to_string(s->usage) + ":" + s->user + ":" + s->password);
    return out;
}

class LaunchTest : public ::testing::Test {
protected:
    LaunchTest()
    {
        xObjTreFree();
        ObjTreInitFolder(skytest::SourcePath("tests/fixtures/dsc").c_str(), "Skyra", "English");
        device = xObjTreDeviceCreate("SkyraRouter");
        device->address.FromString("192.0.2.5");
        device->address.SetPort(161);
        std::strcpy(device->password, "admin:secret");
        // The length of "admin" in "admin:secret": the first five characters are the name and the
        // password follows the colon, which is read back as "2:admin:secret".
        device->access->adminLength = 5;
        device->logins.AddNew("cfgpw", "cfg", LOGIN_USAGE_CONFIG);
        device->logins.AddNew("trpw", "tr", LOGIN_USAGE_TRACE);
        std::strcpy(device->writeLogin.administrator, "wuser");
        std::strcpy(device->writeLogin.password, "wpass");
        device->writeLogin.storeMode = 2;
        device->ports[DEVPORT_HTTP] = 8080;
        g_skyra.language = 1031;
        // Set before anything is started, since a child process gets a copy of the environment
        // when it is created.
        SetEnvironmentVariableA("SKY_FAKE_LOG", log.c_str());
        // FALSE lets the copy overwrite an existing file. Copying for every test also brings back
        // the programs that MissingProgramShowsTheHelpTopic deletes.
        for (const char* name : {"Ardex.exe", "Pathvex.exe"})
            CopyFileA((ExeDir() + "\\app_zm_fakeprog.exe").c_str(), (ExeDir() + "\\" + name).c_str(), FALSE);
    }
    // Both Uninstall keys are removed, so the next test starts with neither product installed.
    ~LaunchTest() override
    {
        xObjTreDeviceFree(device);
        xObjTreFree();
        SetInstalled("Ardex", nullptr);
        SetInstalled("Skyrameter", nullptr);
        g_skyra.language = 0;
    }
    // The line the stand-in recorded, waited for with a bound.
    std::string Recorded()
    {
        // 3000 rounds of 10 ms give the started program about 30 seconds.
        for (int i = 0; i < 3000; ++i) {
            std::string text = skytest::ReadFile(log);
            // The newline ends the record. Text without it may still be in the middle of being
            // written.
            if (!text.empty() && text.back() == '\n') {
                DeleteFileA(log.c_str());
                text.pop_back();
                return text;
            }
            Sleep(10);
        }
        // Matches no expected line, so a missing start shows up as a readable comparison failure.
        return "(nothing started)";
    }

    skytest::TempDir dir;
    // Must stay below dir, because members are initialised in the order of their declaration and
    // the path is built from dir.
    std::string log = dir.file("started.log");
    ObjDevice* device = nullptr;
};

TEST_F(LaunchTest, ConfigProgramGetsTheFormItsVersionReads)
{
    // not installed: the short form with the set for the configuration program
    EXPECT_EQ(StartConfigProgram(nullptr, device), 0);
    EXPECT_EQ(Recorded(), "Ardex.exe|/Language:1031 /DevEdit:192.0.2.5:cfg:\"cfgpw\"");

    SetInstalled("Ardex", "8.84.0.0");
    std::string tracePath = dir.file("trace.txt");
    // The target is open only around this one start and is closed before the file is read, so the
    // trace is complete by then.
    xUtilTraceAddTarget(tracePath.c_str());
    EXPECT_EQ(StartConfigProgram(nullptr, device), 0);
    xUtilTraceCloseTargets();
    // the trace says a program started, never its command line
    std::string trace = skytest::ReadFile(tracePath);
    EXPECT_NE(trace.find("Started Ardex.exe"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("DevEdit"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("cfgpw"), std::string::npos) << trace;
    std::string line = Recorded();
    const std::string head = "Ardex.exe|/Language:1031 /DevEdit:";
    // ASSERT rather than EXPECT: substr below throws when the line is shorter than the head.
    ASSERT_EQ(line.compare(0, head.size(), head), 0) << line;
    std::string items = line.substr(head.size());
    // 32 is the length of the compared text, which ends inside the item name that follows the
    // protocols.
    EXPECT_EQ(items.compare(0, 32, "192.0.2.5,Protocols:127:127,Port"), 0) << items;
    EXPECT_NE(items.find(",Ports:0:8080"), std::string::npos) << items;
    // the device's sets, its read access, its write login; the own set only once
    EXPECT_EQ(Sets(items), (std::vector<std::string>{"1:cfg:cfgpw", "8:tr:trpw", "2:admin:secret", "4:wuser:wpass"}));

    // with an SNMPv3 set only that one, plus the set for the configuration program
    device->logins.AddNew("v3pw", "v3user", LOGIN_USAGE_SNMPV3);
    EXPECT_EQ(StartConfigProgram(nullptr, device), 0);
    line = Recorded();
    EXPECT_EQ(Sets(line.substr(head.size())), (std::vector<std::string>{"32:v3user:v3pw", "1:cfg:cfgpw"}));
}

TEST_F(LaunchTest, TraceProgramGetsOneSetForItsUsage)
{
    SetInstalled("Skyrameter", "9.10.0.0");
    EXPECT_EQ(StartTraceAnalysis(nullptr, "trace text", device), 0);
    std::string line = Recorded();
    const std::string head = "Pathvex.exe|/Language:1031 /add:";
    ASSERT_EQ(line.compare(0, head.size(), head), 0) << line;
    EXPECT_EQ(Sets(line.substr(head.size())), (std::vector<std::string>{"8:tr:trpw"}));

    // This older version gets the short form, with the user and the quoted password directly
    // behind the address.
    SetInstalled("Skyrameter", "8.80.0.0");
    EXPECT_EQ(StartTraceAnalysis(nullptr, "", device), 0);
    EXPECT_EQ(Recorded(), "Pathvex.exe|/Language:1031 /add:192.0.2.5:tr:\"trpw\"");

    // without a device only the language
    EXPECT_EQ(StartTraceAnalysis(nullptr, "", nullptr), 0);
    EXPECT_EQ(Recorded(), "Pathvex.exe|/Language:1031 ");
}

// A device without a set for the usage: the prompt asks; a saved set stays with the device,
// a cancelled prompt starts no configuration program and the trace program without a device.
TEST_F(LaunchTest, MissingLoginDataIsAskedFor)
{
    SetInstalled("Ardex", "9.10.0.0");
    SetInstalled("Skyrameter", "9.10.0.0");
    // Removes the fixture's sets, so neither usage finds one and both launchers have to ask.
    device->logins.Clear();
    {
        // The driver has to exist before the launcher is called, because the call does not return
        // until the dialog has been answered.
        skytest::DialogDriver d("Missing Login Data", [](HWND w) {
            EXPECT_NE(skytest::Text(w, IDC_ML_TEXT_TRACE).find("'192.0.2.5'"), std::string::npos);
            skytest::Type(w, IDC_ML_ADMIN_EDIT, "tradmin");
            skytest::Type(w, IDC_ML_PASSWORD, "trsecret");
            skytest::Click(w, IDC_ML_SAVE);
            skytest::Click(w, IDOK);
        });
        EXPECT_EQ(StartTraceAnalysis(nullptr, "", device), 0);
    }
    const CLoginData* saved = device->logins.FindByUsage(LOGIN_USAGE_TRACE, 1);
    ASSERT_NE(saved, nullptr);
    EXPECT_STREQ(saved->user, "tradmin");
    std::string line = Recorded();
    const std::string head = "Pathvex.exe|/Language:1031 /add:";
    ASSERT_EQ(line.compare(0, head.size(), head), 0) << line;
    EXPECT_EQ(Sets(line.substr(head.size())), (std::vector<std::string>{"8:tradmin:trsecret"}));

    {
        skytest::DialogDriver d("Missing Login Data", [](HWND w) { skytest::Click(w, IDCANCEL); });
        // A cancelled prompt also returns 0, so the result alone does not tell whether a program
        // was started.
        EXPECT_EQ(StartConfigProgram(nullptr, device), 0);
        EXPECT_TRUE(d.Found());
    }
    // Recorded() removed the log above, so a file found here could only come from the cancelled
    // start.
    EXPECT_EQ(GetFileAttributesA(log.c_str()), INVALID_FILE_ATTRIBUTES);
    {
        skytest::DialogDriver d("Missing Login Data", [](HWND w) { skytest::Click(w, IDCANCEL); });
        // The trace set saved by the first prompt would otherwise be found and no dialog would
        // appear.
        device->logins.Clear();
        EXPECT_EQ(StartTraceAnalysis(nullptr, "", device), 0);
    }
    EXPECT_EQ(Recorded(), "Pathvex.exe|/Language:1031 ");
}

TEST_F(LaunchTest, MissingProgramShowsTheHelpTopic)
{
    xHelpSetSystemFunctions(RecordHtmlHelp, nullptr);
    xSkyraHelp().AddHelpFile(HELPSRC_HTMLHELP_CTX, "skyra.chm");
    struct Case {
        const char* program;
        bool config;
        DWORD_PTR topic;
    } cases[] = {{"Pathvex.exe", false, 3}, {"Ardex.exe", true, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        // The launcher must find no program here. The next fixture copies it again.
        ASSERT_TRUE(DeleteFileA((ExeDir() + "\\" + c.program).c_str()));
        g_helpCommand = 0;
        g_helpData = 0;
        EXPECT_EQ(c.config ? StartConfigProgram(nullptr, nullptr) : StartTraceAnalysis(nullptr, "", nullptr), 1);
        EXPECT_EQ(g_helpCommand, 15u);
        EXPECT_EQ(g_helpData, c.topic);
    }
    xHelpSetSystemFunctions(nullptr, nullptr);
}

TEST_F(LaunchTest, ThisProgramStartedAgain)
{
    struct Case {
        unsigned command;
        const char* parameters;
    } cases[] = {
        {IDM_START_MAIN, "/Language:1031 "},
        {IDM_START_MAIN_TEMP, "/Language:1031 /temp "},
        {IDM_START_WLAN, "/Language:1031 /wlan "},
        {IDM_START_WLAN_TEMP, "/Language:1031 /wlan /temp "},
        {28299, "/Language:1031 "},  // unexpected: as a plain new start
    };
    // A device is passed along here too, yet these commands leave it out: only the _DEVICE
    // commands add "/add:".
    for (const Case& c : cases)
        EXPECT_EQ(MonitorParameters(c.command, device), c.parameters) << c.command;
    EXPECT_EQ(MonitorParameters(IDM_START_WLAN_DEVICE, nullptr), "/Language:1031 /wlan ");

    std::string line = MonitorParameters(IDM_START_WLAN_TEMP_DEVICE, device);
    const std::string head = "/Language:1031 /wlan /temp /add:";
    ASSERT_EQ(line.compare(0, head.size(), head), 0) << line;
    EXPECT_EQ(Sets(line.substr(head.size())),
              (std::vector<std::string>{"1:cfg:cfgpw", "8:tr:trpw", "2:admin:secret", "4:wuser:wpass"}));

    // a community only: with sets present an empty one becomes "public"
    device->password[0] = 0;
    // Cleared together with the password, as no name is left in front of a colon. The user in the
    // expected set is therefore empty.
    device->access->adminLength = 0;
    line = MonitorParameters(IDM_START_WLAN_DEVICE, device);
    EXPECT_EQ(Sets(line.substr(std::strlen("/Language:1031 /wlan /add:"))),
              (std::vector<std::string>{"1:cfg:cfgpw", "8:tr:trpw", "2::public", "4:wuser:wpass"}));
}

}  // namespace
