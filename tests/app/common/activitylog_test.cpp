// Device activity logging over a temporary folder: file names from patterns and device
// keys, files written in turn, settings, migration of old keys, the open dialog.
#include <gtest/gtest.h>

#include <windows.h>

#include <ctime>
#include <string>

#include "app/common/ZmActivityLog.h"
#include "support/dialog_driver.h"
#include "support/testsupport.h"

namespace {

// Tests the device activity log against real files: a test stores settings per device key in an
// ini file in a temporary folder, writes lines and compares the text on disk. LogRig opens the log
// for the tests that write and closes it at their end; the settings and migration tests work on a
// bare TempDir. A key needs its settings in the ini file before ActivityLogWrite, since a key
// without them writes nothing. The last test drives the modal open dialog through a DialogDriver
// while the test itself waits in the call.
std::string Ini(const skytest::TempDir& dir)
{
    return dir.file("skyra.ini");
}

std::string IniValue(const std::string& ini, const char* key)
{
    char text[300];
    GetPrivateProfileStringA("Logging", key, "<none>", text, sizeof text, ini.c_str());
    return text;
}

// Builds the name that the pattern %N-%Y-%m.Log should give now, independently of
// ActivityLogFileName. The key must already be in its file-name form, such as 2001_db8__1, because
// nothing is replaced here.
std::string ThisMonth(const char* key)
{
    std::time_t now = std::time(nullptr);
    struct tm local;
    localtime_s(&local, &now);
    char name[64];
    std::snprintf(name, sizeof name, "%s-%04d-%02d.Log", key, local.tm_year + 1900, local.tm_mon + 1);
    return name;
}

// Set up over dir with a log folder "Log" in it.
struct LogRig {
    // Must stay the first member: ini and folder are initialised from it, in the order of
    // declaration. The destructor body runs before the members are destroyed, so the log is closed
    // before dir goes.
    skytest::TempDir dir;
    std::string ini = Ini(dir);
    std::string folder = dir.file("Log");
    explicit LogRig(const std::string& listText = "", bool toStdout = false)
    {
        // Without a list text no list file is written, so the init call gets the path of a file
        // this rig did not create.
        if (!listText.empty())
            skytest::WriteFile(dir.file("list.txt"), listText);
        ActivityLogInitFolder(toStdout, ini.c_str(), dir.file("list.txt").c_str(), folder.c_str());
    }
    ~LogRig() { ActivityLogClose(); }
    // the file as written: text mode ends each line with CR LF
    std::string Log(const std::string& name) const { return skytest::ReadFile(folder + "\\" + name); }
};

TEST(ActivityLog, FileNames)
{
    struct tm when = {};
    // tm counts years from 1900 and months from 0, so these fields mean 26 December 2026.
    when.tm_year = 126;
    when.tm_mon = 11;
    when.tm_mday = 26;
    // One underscore replaces one forbidden character, so the two colons in "db8::1" give two.
    // This holds for the pattern as well as the key: "..\\%N.Log" becomes ".._r.Log". A percent
    // sign from the key is replaced too, while "%%" in the pattern leaves a real one. An empty
    // result or a bare ".." is no name at all.
    const struct {
        const char* pattern;
        const char* key;
        const char* name;  // null: no name
    } cases[] = {
        {"%N-%Y-%m.Log", "router1", "router1-2026-12.Log"},
        {"%N-%Y-%m-%d.Log", "router1", "router1-2026-12-26.Log"},
        {"all.Log", "router1", "all.Log"},
        {"%N-%Y-%m.Log", "2001:db8::1", "2001_db8__1-2026-12.Log"},
        {"%N-%Y-%m.Log", "fe80::1%2", "fe80__1_2-2026-12.Log"},
        {"%N-%Y-%m.Log", "..\\..\\evil", ".._.._evil-2026-12.Log"},
        {"%N.Log", "a/b*c?\"<>|", "a_b_c_____.Log"},
        {"%N%%.Log", "r", "r%.Log"},
        {"..\\%N.Log", "r", ".._r.Log"},
        {"C:\\x\\%N.Log", "r", "C__x_r.Log"},
        {"%N-%Q.Log", "r", nullptr},   // a conversion strftime does not know
        {"%N-%", "r", nullptr},
        {"", "r", nullptr},
        {"..", "r", nullptr},
        {"%N", "", nullptr},
    };
    for (const auto& c : cases) {
        char name[64] = "unchanged";
        EXPECT_EQ(ActivityLogFileName(c.pattern, c.key, &when, name, sizeof name), c.name != nullptr) << c.pattern;
        if (c.name) {
            EXPECT_STREQ(name, c.name) << c.pattern << " " << c.key;
        }
    }
}

TEST(ActivityLog, TwoDevicesInTurnGetTheirHeaderOnceAndTheirLinesInOrder)
{
    LogRig rig;
    ActivityLogSetDefaults(rig.ini.c_str(), "router1", true);
    ActivityLogSetDefaults(rig.ini.c_str(), "router2", true);
    // Alternating the keys makes the log change files at every write, which would show a header
    // repeated on return to a file or a line put into the other device's file.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(ActivityLogWrite("router1", ACTIVITYLOG_WAN, ("one " + std::to_string(i)).c_str()));
        EXPECT_TRUE(ActivityLogWrite("router2", ACTIVITYLOG_VPN, ("two " + std::to_string(i)).c_str()));
    }
    EXPECT_EQ(rig.Log(ThisMonth("router1")), "ActivityLogFile 3.30\r\none 0\r\none 1\r\none 2\r\n");
    EXPECT_EQ(rig.Log(ThisMonth("router2")), "ActivityLogFile 3.30\r\ntwo 0\r\ntwo 1\r\ntwo 2\r\n");
}

TEST(ActivityLog, AFixedNameKeepsAppending)
{
    LogRig rig;
    ActivityLogWriteSettings(rig.ini.c_str(), "router1", "all.Log", ACTIVITYLOG_ALL);
    ActivityLogWriteSettings(rig.ini.c_str(), "router2", "all.Log", ACTIVITYLOG_ALL);
    EXPECT_TRUE(ActivityLogWrite("router1", ACTIVITYLOG_DEVICE, "a"));
    ActivityLogClose();  // as at the end of a run
    // The second start finds all.Log already filled, so the expected text has one header although
    // the log was closed and two devices share the file.
    ActivityLogInitFolder(false, rig.ini.c_str(), "", rig.folder.c_str());
    EXPECT_TRUE(ActivityLogWrite("router2", ACTIVITYLOG_DEVICE, "b"));
    EXPECT_TRUE(ActivityLogWrite("router1", ACTIVITYLOG_DEVICE, "c"));
    EXPECT_EQ(rig.Log("all.Log"), "ActivityLogFile 3.30\r\na\r\nb\r\nc\r\n");
}

TEST(ActivityLog, NothingIsWrittenWithoutMaskClassOrPattern)
{
    LogRig rig;
    ActivityLogSetDefaults(rig.ini.c_str(), "off", false);
    ActivityLogWriteSettings(rig.ini.c_str(), "nopattern", "", ACTIVITYLOG_ALL);
    ActivityLogWriteSettings(rig.ini.c_str(), "wanonly", "%N.Log", ACTIVITYLOG_WAN);
    // One case for each reason to refuse: mask 0, empty pattern, a class bit outside the mask, and
    // a key with no settings.
    const struct {
        const char* key;
        unsigned bits;
    } cases[] = {{"off", ACTIVITYLOG_ALL}, {"nopattern", ACTIVITYLOG_ALL}, {"wanonly", ACTIVITYLOG_VPN},
                 {"unknown", ACTIVITYLOG_ALL}};
    for (const auto& c : cases)
        EXPECT_FALSE(ActivityLogWrite(c.key, c.bits, "line")) << c.key;
    // RemoveDirectory fails on a folder that is not empty, so its success proves that no file was
    // created, not even one holding just the header.
    EXPECT_TRUE(RemoveDirectoryA(rig.folder.c_str())) << "the log folder should be empty";
}

TEST(ActivityLog, KeysThatNoFileNameMayHoldStayInsideTheLogFolder)
{
    LogRig rig;
    const char* keys[] = {"2001:db8::1", "fe80::1%2", "..\\..\\evil", "../evil2"};
    for (const char* key : keys) {
        ActivityLogSetDefaults(rig.ini.c_str(), key, true);
        // The key is also the text of the line, so the checks below show that it is changed for
        // the file name but kept as it is in the content.
        EXPECT_TRUE(ActivityLogWrite(key, ACTIVITYLOG_WAN, key)) << key;
    }
    EXPECT_EQ(rig.Log(ThisMonth("2001_db8__1")), "ActivityLogFile 3.30\r\n2001:db8::1\r\n");
    EXPECT_EQ(rig.Log(ThisMonth("fe80__1_2")), "ActivityLogFile 3.30\r\nfe80::1%2\r\n");
    EXPECT_EQ(rig.Log(ThisMonth(".._.._evil")), "ActivityLogFile 3.30\r\n..\\..\\evil\r\n");
    EXPECT_EQ(rig.Log(ThisMonth(".._evil2")), "ActivityLogFile 3.30\r\n../evil2\r\n");
    WIN32_FIND_DATAA found;
    // Searches the parent of the log folder, where "../evil2" would end up if its slash survived.
    // The message reads found only when the check fails, that is, when a file was found and the
    // structure is filled.
    HANDLE h = FindFirstFileA(rig.dir.file("*evil*").c_str(), &found);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "a file outside the log folder: " << found.cFileName;
    if (h != INVALID_HANDLE_VALUE)
        FindClose(h);
}

TEST(ActivityLog, ALineThatCannotBeWrittenIsNotReportedAsWrittenAndTheNextTriesAgain)
{
    LogRig rig;
    ActivityLogWriteSettings(rig.ini.c_str(), "router1", "blocked.Log", ACTIVITYLOG_ALL);
    std::string blocked = rig.folder + "\\blocked.Log";
    // Opening a file fails while a directory has its name, which gives a write error that can be
    // lifted again by removing the directory.
    ASSERT_TRUE(CreateDirectoryA(blocked.c_str(), nullptr));  // a folder where the file should be
    EXPECT_FALSE(ActivityLogWrite("router1", ACTIVITYLOG_WAN, "lost"));
    ASSERT_TRUE(RemoveDirectoryA(blocked.c_str()));
    EXPECT_TRUE(ActivityLogWrite("router1", ACTIVITYLOG_WAN, "kept"));
    // The failed attempt must leave no trace: the header is still written before the first line
    // that succeeds, and "lost" does not turn up later.
    EXPECT_EQ(rig.Log("blocked.Log"), "ActivityLogFile 3.30\r\nkept\r\n");
}

TEST(ActivityLog, SettingsRoundTrip)
{
    skytest::TempDir dir;
    std::string ini = Ini(dir);
    char pattern[MAX_PATH];
    // Starts at a value other than 0 to show that a failed read clears the mask rather than
    // leaving it alone.
    unsigned mask = 7;
    EXPECT_FALSE(ActivityLogReadSettings(ini.c_str(), "r", pattern, &mask));
    EXPECT_STREQ(pattern, "");
    EXPECT_EQ(mask, 0u);
    ActivityLogSetDefaults(ini.c_str(), "r", true);
    EXPECT_TRUE(ActivityLogReadSettings(ini.c_str(), "r", pattern, &mask));
    EXPECT_STREQ(pattern, "%N-%Y-%m.Log");
    EXPECT_EQ(mask, 511u);
    // Switching off stores an empty pattern and mask 0 instead of deleting the keys, and reading
    // such settings returns false just as for missing ones.
    ActivityLogSetDefaults(ini.c_str(), "r", false);
    EXPECT_FALSE(ActivityLogReadSettings(ini.c_str(), "r", pattern, &mask));
    EXPECT_EQ(IniValue(ini, "r_FileName"), "");
    EXPECT_EQ(IniValue(ini, "r_LogMask"), "0");
    ActivityLogWriteSettings(ini.c_str(), "r", "x.Log", 9);
    EXPECT_TRUE(ActivityLogReadSettings(ini.c_str(), "r", pattern, &mask));
    EXPECT_STREQ(pattern, "x.Log");
    EXPECT_EQ(mask, 9u);
    ActivityLogDeleteSettings(ini.c_str(), "r");
    EXPECT_EQ(IniValue(ini, "r_FileName"), "<none>");
    EXPECT_EQ(IniValue(ini, "r_LogMask"), "<none>");
}

TEST(ActivityLog, OldKeysMoveToEveryDeviceOfTheOldList)
{
    skytest::TempDir dir;
    std::string ini = Ini(dir);
    // The two switches set to 1 become the mask bits 1 + 4 = 5, and LogAbPorts=0 adds nothing. The
    // old name gets "%N-" in front, so devices that shared old.log no longer write to the same
    // file.
    skytest::WriteFile(ini, "[Logging]\r\nFileName=old.log\r\nLogRouter=1\r\nLogAbPorts=0\r\nLogMovcapi=1\r\n");
    // The device key is the second field between semicolons; "lonely" has no such field and must
    // get no settings.
    skytest::WriteFile(dir.file("list.txt"), "1;router1;x\r\nlonely\r\n2;router2\r\n");
    ActivityLogInitFolder(false, ini.c_str(), dir.file("list.txt").c_str(), dir.file("Log").c_str());
    ActivityLogClose();
    for (const char* key : {"FileName", "LogRouter", "LogAbPorts", "LogMovcapi"})
        EXPECT_EQ(IniValue(ini, key), "<none>") << key;
    EXPECT_EQ(IniValue(ini, "router1_FileName"), "%N-old.log");
    EXPECT_EQ(IniValue(ini, "router1_LogMask"), "5");
    EXPECT_EQ(IniValue(ini, "router2_FileName"), "%N-old.log");
    EXPECT_EQ(IniValue(ini, "lonely_FileName"), "<none>");
    EXPECT_NE(GetFileAttributesA(dir.file("Log").c_str()), INVALID_FILE_ATTRIBUTES) << "no log folder";

    // without "FileName" nothing moves
    skytest::WriteFile(ini, "[Logging]\r\nLogRouter=1\r\n");
    ActivityLogInitFolder(false, ini.c_str(), dir.file("list.txt").c_str(), dir.file("Log").c_str());
    ActivityLogClose();
    EXPECT_EQ(IniValue(ini, "LogRouter"), "1");
    EXPECT_EQ(IniValue(ini, "router1_FileName"), "<none>");
}

TEST(ActivityLog, LogFilesAreKnownByTheirFirstLine)
{
    skytest::TempDir dir;
    // The name at the start of the line decides, without a version or line end; the shorter
    // "ActivityLog" is not enough.
    const struct {
        const char* text;
        bool log;
    } cases[] = {{"ActivityLogFile 3.30\n1\tx\n", true}, {"ActivityLogFile", true}, {"ActivityLog\n", false},
                 {"Something else\n", false}, {"", false}};
    for (const auto& c : cases) {
        skytest::WriteFile(dir.file("f.log"), c.text);
        EXPECT_EQ(IsActivityLogFile(dir.file("f.log").c_str()), c.log) << c.text;
    }
    EXPECT_FALSE(IsActivityLogFile(dir.file("missing.log").c_str()));
}

// The box that the open dialog shows over itself, with its text.
HWND FindBoxOver(HWND dialog, std::string* text)
{
    // Polls for about ten seconds, as the box appears some time after the posted OK. Requiring the
    // dialog as owner keeps out other windows of the standard dialog class "#32770".
    for (int i = 0; i < 1000; ++i) {
        for (HWND w = FindWindowExA(nullptr, nullptr, "#32770", nullptr); w; w = FindWindowExA(nullptr, w, "#32770", nullptr)) {
            if (w == dialog || !IsWindowVisible(w) || GetWindow(w, GW_OWNER) != dialog)
                continue;
            char t[256] = "";
            // 0xFFFF is the control id of the text in a system message box.
            GetDlgItemTextA(w, 0xFFFF, t, sizeof t);
            *text = t;
            return w;
        }
        Sleep(10);
    }
    return nullptr;
}

void EnterFileName(HWND dialog, const std::string& path)
{
    // the explorer dialog's name field is a combo box (cmb13) or an edit (edt1)
    for (int id : {0x47c, 0x480})
        if (HWND field = GetDlgItem(dialog, id))
            SetWindowTextA(field, path.c_str());
}

TEST(ActivityLog, TheOpenDialogRefusesAForeignFileAndStaysOpen)
{
    LogRig rig;
    std::string foreign = rig.dir.file("foreign.log"), good = rig.dir.file("good.log");
    skytest::WriteFile(foreign, "Something else\n");
    skytest::WriteFile(good, "ActivityLogFile 3.30\n");
    std::string boxText;
    bool openAfterBox = false;
    char file[MAX_PATH] = "";
    bool chosen;
    {
        // The inner block ends the driver's life before boxText and openAfterBox, which its lambda
        // fills, are checked.
        skytest::DialogDriver driver("Open Device Logging File", [&](HWND dialog) {
            EnterFileName(dialog, foreign);
            // Posted rather than sent: the refusal opens a modal box inside the handling of OK,
            // and a sent message would not return until someone closed that box.
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
            if (HWND box = FindBoxOver(dialog, &boxText)) {
                skytest::Click(box, IDOK);
                Sleep(0);
                openAfterBox = IsWindow(dialog) && IsWindowVisible(dialog);
            }
            EnterFileName(dialog, good);
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
        chosen = xDlgActivityLogOpenFile(nullptr, file, sizeof file);
        EXPECT_TRUE(driver.Found());
    }
    EXPECT_EQ(boxText, "The file is not in the activity-log file format.");
    EXPECT_TRUE(openAfterBox);
    EXPECT_TRUE(chosen);
    // Compared without regard to case, as Windows file names are.
    EXPECT_STRCASEEQ(file, good.c_str());
}

}  // namespace
