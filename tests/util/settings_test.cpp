// Settings folders: copies of a small program installed under Program Files, elsewhere
// and in a read-only folder of the test prefix; "Installs.ini" and the folders after
// each start. Path functions of the settings folders.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <map>
#include <string>

#include "support/testsupport.h"
#include "support/unixhost.h"
#include "util/CSettingsPath.h"
#include "util/usystem.h"
#include "util_helper_run.h"

namespace {

// Returns a shell folder by its numeric id. Callers append names directly, so they rely on the
// path ending in a backslash.
std::string Shell(int id)
{
    char path[MAX_PATH + 2] = "";
    EXPECT_TRUE(xUtilGetShellFolder(id, path)) << id;
    return path;
}

std::string IniValue(const std::string& ini, const char* section, const std::string& key)
{
    char text[300];
    GetPrivateProfileStringA(section, key.c_str(), "<none>", text, sizeof(text), ini.c_str());
    return text;
}

bool Exists(const std::string& path)
{
    // The attributes exist for files and folders alike, so this answers for both.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// One maker and product per test, so that nothing else in the prefix is touched; every
// folder it made is removed at the end.
class SettingsFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name together keep parallel runs and other tests apart, for
        // example "SkyMaker4711_ReadOnlyProgramFolder". The product name can stay fixed, because
        // it lives below the unique maker.
        tag_ = std::to_string(GetCurrentProcessId()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        maker_ = "SkyMaker" + tag_;
        product_ = "SkyProduct";
        programFiles_ = Shell(38);
        common_ = Shell(35);
        local_ = Shell(28);
        roaming_ = Shell(26);
        installs_ = common_ + maker_ + "\\Installs.ini";
    }
    void TearDown() override
    {
        for (const std::string& f : made_) {
            // A folder with the immutable flag cannot be deleted, so the flag is cleared first.
            // Folders that never had it or are gone already make chattr complain, and that output
            // is dropped.
            skytest::HostShell("chattr -i " + skytest::ShellQuote(skytest::HostPath(f)) + " 2>/dev/null");
            xUtilDeleteTree(f.c_str(), UTIL_DELTREE_REMOVE_ROOT);
        }
        for (const std::string& base : {common_, local_, roaming_})
            xUtilDeleteTree((base + maker_).c_str(), UTIL_DELTREE_REMOVE_ROOT);
    }

    // Folder for an installation (with trailing backslash), removed at the end.
    std::string Install(const std::string& parent, const std::string& name)
    {
        std::string folder = parent + name + tag_ + "\\";
        // The folder is noted before the program is placed, so a half-made installation is removed
        // as well.
        made_.push_back(folder);
        EXPECT_TRUE(utiltest::PlaceHelper(folder + "prog.exe"));
        return folder;
    }

    // Runs the installed copy and returns the settings it reports as keys and values. The program
    // sits in the folder under test, so each start sees that folder as its own.
    std::map<std::string, std::string> Start(const std::string& folder, bool roaming = true)
    {
        // Each run writes to a new file, so a start that fails cannot be mistaken for one that
        // succeeded by reading old results.
        std::string out = dir_.file("out" + std::to_string(runs_++) + ".txt");
        std::string args = "settings \"" + out + "\" " + maker_ + " " + product_ + (roaming ? " 1" : " 0");
        EXPECT_EQ(0, utiltest::RunProgram(folder + "prog.exe", args)) << folder;
        return utiltest::ReadKeyValues(out);
    }

    // The sub-folder goes between maker and product: Tail("Install2\\") gives
    // maker\Install2\SkyProduct\, and without an argument the part is left out.
    std::string Tail(const std::string& sub = "") const { return maker_ + "\\" + sub + product_ + "\\"; }

    skytest::TempDir dir_;
    std::string tag_, maker_, product_, programFiles_, common_, local_, roaming_, installs_;
    std::vector<std::string> made_;
    int runs_ = 0;
};

TEST_F(SettingsFolders, InstallationsUnderProgramFilesGetSubFolders)
{
    std::string a = Install(programFiles_, "SkyA");
    auto first = Start(a);
    EXPECT_EQ("1", first["ok"]);
    EXPECT_EQ(a, first["program"]);
    EXPECT_EQ("prog.ini", first["ini"]);
    EXPECT_EQ("1", first["perinst"]);
    // The first installation is entered with "." and uses the folders without a sub-folder. The
    // second raises the count to 2 and gets "Install2\".
    EXPECT_EQ("1", IniValue(installs_, product_.c_str(), "Count"));
    EXPECT_EQ(".", IniValue(installs_, product_.c_str(), a));
    // Locations 1 to 3 are the common, local and roaming folders, and location 4 is the one
    // currently in use.
    EXPECT_EQ(common_ + Tail(), first["loc1"]);
    EXPECT_EQ(local_ + Tail(), first["loc2"]);
    EXPECT_EQ(roaming_ + Tail(), first["loc3"]);
    // from Vista on the roaming folder is current
    EXPECT_EQ(roaming_ + Tail(), first["loc4"]);
    EXPECT_EQ(roaming_ + Tail() + "data.xml", first["file3"]);
    EXPECT_TRUE(Exists(roaming_ + Tail()));

    std::string b = Install(programFiles_, "SkyB");
    auto second = Start(b);
    EXPECT_EQ("2", IniValue(installs_, product_.c_str(), "Count"));
    EXPECT_EQ("Install2\\", IniValue(installs_, product_.c_str(), b));
    EXPECT_EQ(common_ + Tail("Install2\\"), second["loc1"]);
    EXPECT_EQ(local_ + Tail("Install2\\"), second["loc2"]);
    EXPECT_EQ(roaming_ + Tail("Install2\\"), second["loc4"]);

    // the first installation keeps its folders
    auto again = Start(a);
    // The whole result is compared, so a repeated start must find its entry again; the count of 2
    // shows that it did not register anew.
    EXPECT_EQ(first, again);
    EXPECT_EQ("2", IniValue(installs_, product_.c_str(), "Count"));

    // the roaming ini can send an installation back to the common folder
    WritePrivateProfileStringA("Options", "UseUserAppDataFolder", "0", (roaming_ + Tail() + "prog.ini").c_str());
    auto common = Start(a);
    EXPECT_EQ(common_ + Tail(), common["loc4"]);
    EXPECT_EQ(common_ + Tail() + "data.xml", common["file4"]);
}

TEST_F(SettingsFolders, PlantedSubFolderIsNotFollowed)
{
    std::string a = Install(programFiles_, "SkyA");
    Start(a);
    std::string b = Install(programFiles_, "SkyB");
    // The entry is written before the first start of this installation. The start does not use the
    // value but replaces it with the next number, 2, as "." went to the first installation.
    WritePrivateProfileStringA(product_.c_str(), b.c_str(), "..\\..\\..\\windows\\", installs_.c_str());
    auto planted = Start(b);
    EXPECT_EQ("Install2\\", IniValue(installs_, product_.c_str(), b));
    EXPECT_EQ(common_ + Tail("Install2\\"), planted["loc1"]);

    // The trailing "x" breaks the form "Install", number, backslash. The replacement is
    // "Install3\" and not the earlier "Install2\", because the count goes on from 2.
    WritePrivateProfileStringA(product_.c_str(), b.c_str(), "Install7x\\", installs_.c_str());
    auto bad = Start(b);
    EXPECT_EQ("Install3\\", IniValue(installs_, product_.c_str(), b));
    EXPECT_EQ(common_ + Tail("Install3\\"), bad["loc1"]);

    // a value this code writes is kept
    WritePrivateProfileStringA(product_.c_str(), b.c_str(), "Install12\\", installs_.c_str());
    // A value of the right form is used as it stands, even though 12 is above the count.
    EXPECT_EQ(common_ + Tail("Install12\\"), Start(b)["loc1"]);
}

TEST_F(SettingsFolders, WritableFolderOutsideProgramFilesKeepsItsSettings)
{
    std::string a = Install(programFiles_, "SkyA");
    // The first installation takes ".", so the one outside Program Files becomes number 2, which
    // the check on location 3 needs.
    Start(a);
    std::string c = Install("C:\\", "SkyC");
    auto out = Start(c);
    EXPECT_EQ("1", out["ok"]);
    EXPECT_EQ("0", out["perinst"]);
    EXPECT_EQ("1", out["writable"]);
    // A writable folder outside Program Files serves as both the common and the current location.
    EXPECT_EQ(c, out["loc1"]);
    EXPECT_EQ(c, out["loc4"]);
    // the roaming and local folders still get the installation's sub-folder
    EXPECT_EQ(roaming_ + Tail("Install2\\"), out["loc3"]);
    // The files for locations 3 and 2 also resolve to the program folder, although location 3
    // itself names the roaming sub-folder.
    EXPECT_EQ(c + "data.xml", out["file3"]);
    EXPECT_EQ(c + "data.xml", out["file2"]);
}

TEST_F(SettingsFolders, OldIniInTheProgramFolderIsMoved)
{
    std::string a = Install(programFiles_, "SkyA");
    // The ini file has to exist before the first start, since that start is what moves it.
    WritePrivateProfileStringA("Options", "Marker", "old", (a + "prog.ini").c_str());
    auto out = Start(a);
    EXPECT_FALSE(Exists(a + "prog.ini"));
    // The old entry is found at the new place, so the file's content went along and was not
    // replaced by an empty ini.
    EXPECT_EQ("old", IniValue(roaming_ + Tail() + "prog.ini", "Options", "Marker"));
    EXPECT_EQ(roaming_ + Tail(), out["loc4"]);

    // without the roaming flag it goes to the installation's common folder
    std::string b = Install(programFiles_, "SkyB");
    WritePrivateProfileStringA("Options", "Marker", "older", (b + "prog.ini").c_str());
    // This is the second installation, so its common folder includes "Install2\".
    Start(b, false);
    EXPECT_FALSE(Exists(b + "prog.ini"));
    EXPECT_EQ("older", IniValue(common_ + Tail("Install2\\") + "prog.ini", "Options", "Marker"));
}

TEST_F(SettingsFolders, ReadOnlyProgramFolder)
{
    std::string d = Install("C:\\", "SkyD");
    std::string hostD = skytest::HostPath(d);
    // The flag is set only after Install has put the program there, because it blocks creating
    // files in the folder. It is set through the host's shell, which needs the host form of the
    // path.
    ASSERT_EQ(0, skytest::HostShell("chattr +i " + skytest::ShellQuote(hostD)))
        << "the test needs chattr on the prefix's file system";
    // with a writable "Installs.ini" the installation gets the per-installation folders
    auto out = Start(d);
    EXPECT_EQ("1", out["ok"]);
    // The folder lies outside Program Files, yet it is treated like an installation there because
    // it cannot hold its own settings.
    EXPECT_EQ("1", out["perinst"]);
    EXPECT_EQ(common_ + Tail(), out["loc1"]);
    EXPECT_EQ(roaming_ + Tail(), out["loc4"]);

    // and with "Installs.ini" not writable either, the roaming folder with the writable
    // flag clear
    std::string makerFolder = common_ + maker_;
    std::string hostMaker = skytest::HostPath(makerFolder);
    // The file has to go before the folder is locked: the flag on a folder stops files from being
    // created or deleted in it, but an existing file could still be written.
    DeleteFileA(installs_.c_str());
    ASSERT_EQ(0, skytest::HostShell("chattr +i " + skytest::ShellQuote(hostMaker)));
    // Noting the folder lets TearDown clear its flag even if the test ends before its last line.
    made_.push_back(makerFolder + "\\");
    auto locked = Start(d);
    EXPECT_EQ("1", locked["ok"]);
    EXPECT_EQ("0", locked["writable"]);
    EXPECT_EQ("0", locked["perinst"]);
    // Location 1 falls back to the program folder although it cannot be written, while the current
    // location and the file paths lead to the roaming folder.
    EXPECT_EQ(d, locked["loc1"]);
    EXPECT_EQ(roaming_ + Tail(), locked["loc4"]);
    EXPECT_EQ(roaming_ + Tail() + "data.xml", locked["file3"]);
    skytest::HostShell("chattr -i " + skytest::ShellQuote(hostD) + " " + skytest::ShellQuote(hostMaker));
}

TEST(SettingsPath, LocationsOutOfRange)
{
    // Locations run from 1 to 4, and the values just outside give null instead of a path.
    EXPECT_EQ(nullptr, CSettingsPath::GetFileWithPath("x.ini", 0));
    EXPECT_EQ(nullptr, CSettingsPath::GetFileWithPath("x.ini", 5));
}

TEST(SettingsPath, FileCreateAndDeleteChecks)
{
    skytest::TempDir dir;
    std::string fresh = dir.file("sub\\deeper\\probe.ini");
    // The check creates missing folders, creates the file and, with true, deletes it again. The
    // folders stay behind, so the call is not free of side effects.
    EXPECT_TRUE(IsFileCreateAndDeleteable(fresh.c_str(), true));
    EXPECT_FALSE(Exists(fresh));
    EXPECT_TRUE(Exists(dir.file("sub\\deeper")));
    // With false the new file is left in place, and that is why the next check with the same name
    // fails.
    EXPECT_TRUE(IsFileCreateAndDeleteable(fresh.c_str(), false));
    EXPECT_TRUE(Exists(fresh));
    EXPECT_FALSE(IsFileCreateAndDeleteable(fresh.c_str(), true));  // exists now
    EXPECT_FALSE(IsFileCreateAndDeleteable("", true));
    EXPECT_TRUE(IsSettingsFileWritable(fresh.c_str()));
    // a folder in the ini file's place cannot be written
    CreateDirectoryA(dir.file("blocked.ini").c_str(), nullptr);
    EXPECT_FALSE(IsSettingsFileWritable(dir.file("blocked.ini").c_str()));

    // Everything before the last backslash is created as folders; the last part is taken as a file
    // name.
    EXPECT_TRUE(CreateFolderOfFile(dir.file("a\\b\\c\\file.txt").c_str()));
    EXPECT_TRUE(Exists(dir.file("a\\b\\c")));

    // the target folder must be new for the copy
    CreateDirectoryA(dir.file("src").c_str(), nullptr);
    ASSERT_TRUE(skytest::WriteFile(dir.file("src\\s.ini"), "[Options]\r\nX=1\r\n"));
    // The first copy creates "dst", so the second one fails because the folder is no longer new.
    EXPECT_TRUE(CopySettingsFileToFolder(dir.file("src").c_str(), dir.file("dst").c_str(), "s.ini", false));
    EXPECT_EQ("1", IniValue(dir.file("dst\\s.ini"), "Options", "X"));
    EXPECT_FALSE(CopySettingsFileToFolder(dir.file("src").c_str(), dir.file("dst").c_str(), "s.ini", true));
}

TEST(SettingsPath, WriteUseUserAppDataFolderFromVistaOn)
{
    skytest::TempDir dir;
    std::string ini = dir.file("u\\prog.ini");
    // False is stored as "0", while true removes the key, because from Vista on the user's folder
    // is the default and needs no entry.
    EXPECT_TRUE(WriteUseUserAppDataFolder(ini.c_str(), false));
    EXPECT_EQ("0", IniValue(ini, "Options", "UseUserAppDataFolder"));
    WriteUseUserAppDataFolder(ini.c_str(), true);
    EXPECT_EQ("<none>", IniValue(ini, "Options", "UseUserAppDataFolder"));
}

TEST(PathFunctions, NormalizeAndBackslash)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\a\\.\\b\\", "C:\\a\\b\\"},
        {"C:\\a\\b\\..\\c", "C:\\a\\c"},
        {"C:\\a\\b\\..\\..\\c\\", "C:\\c\\"},
        {"C:\\x\\..\\", "C:\\"},
        {"C:\\a\\.", "C:\\a"},
        {"C:\\a\\..b\\..\\c", "C:\\a\\..b\\..\\c"},  // "\..b" ends the normalisation
        {"C:\\.hidden\\f", "C:\\.hidden\\f"},
        {"C:\\a\\.\\.\\b", "C:\\a\\b"},
    };
    // The path is changed in place, so each case is copied into a writable buffer first. In
    // "C:\a\b\..\..\c\" the two ".." remove b and then a, leaving "C:\c\".
    for (const Case& c : cases) {
        char buf[64];
        strcpy(buf, c.in);
        EXPECT_STREQ(c.out, xUtilNormalizePath(buf)) << c.in;
    }
    char buf[16] = "C:\\a";
    EXPECT_STREQ("C:\\a\\", xUtilAddBackslash(buf));
    // A second call changes nothing, because the path already ends in a backslash. An empty path
    // stays empty and does not turn into a root.
    EXPECT_STREQ("C:\\a\\", xUtilAddBackslash(buf));
    char empty[4] = "";
    EXPECT_STREQ("", xUtilAddBackslash(empty));
}

TEST(PathFunctions, ProgramAndShellFolders)
{
    std::string program = xUtilGetProgramFolder();
    ASSERT_FALSE(program.empty());
    EXPECT_EQ('\\', program.back());
    char module[MAX_PATH];
    GetModuleFileNameA(nullptr, module, sizeof(module));
    // Only the length of the folder is compared, and without regard to case, so the folder must be
    // the start of the module's path.
    EXPECT_EQ(0, _strnicmp(module, program.c_str(), program.size()));

    char pf[MAX_PATH + 2], roaming[MAX_PATH + 2];
    ASSERT_TRUE(xUtilGetShellFolder(38, pf));
    EXPECT_EQ('\\', pf[strlen(pf) - 1]);
    ASSERT_TRUE(xUtilGetShellFolder(0, roaming));  // 0 means the roaming folder
    char appData[MAX_PATH + 2];
    ASSERT_TRUE(xUtilGetShellFolder(26, appData));
    EXPECT_STREQ(appData, roaming);
    // An unknown id fails even without a buffer to fill.
    EXPECT_FALSE(xUtilGetShellFolder(0x7777, nullptr));

    // The lower-case copy shows that the test for Program Files ignores case.
    std::string lower = pf;
    for (char& c : lower)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(xUtilIsUnderProgramFiles((lower + "Sky\\").c_str()));
    EXPECT_FALSE(xUtilIsUnderProgramFiles("C:\\Other\\"));
    EXPECT_FALSE(xUtilIsUnderProgramFiles(nullptr));  // the test program lies elsewhere
}

}  // namespace
