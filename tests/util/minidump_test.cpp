// Crash dumps: a failing program writes one minidump into "MiniDump" (in the maker's
// common folder when installed under Program Files, else beside the program) and ends.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/testsupport.h"
#include "util/uminidump.h"
#include "util/usystem.h"
#include "util_helper_run.h"

namespace {

// Wine's debugger must not show its crash dialog while the helper fails.
class NoCrashDialog {
public:
    // The old value is read before 0 is written, because the destructor needs it to put the
    // setting back. RegCreateKeyExA opens the key when it exists and creates it otherwise.
    NoCrashDialog()
    {
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\WineDbg", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key_, nullptr);
        DWORD size = sizeof(old_);
        // A missing value leaves had_ false, which is not the same as a stored 0.
        had_ = RegQueryValueExA(key_, "ShowCrashDialog", nullptr, nullptr, reinterpret_cast<BYTE*>(&old_),
                                &size) == ERROR_SUCCESS;
        DWORD off = 0;
        RegSetValueExA(key_, "ShowCrashDialog", 0, REG_DWORD, reinterpret_cast<BYTE*>(&off), sizeof(off));
    }
    ~NoCrashDialog()
    {
        // A value that was absent is deleted again instead of being written as 0, so the user's
        // setting ends as it began.
        if (had_)
            RegSetValueExA(key_, "ShowCrashDialog", 0, REG_DWORD, reinterpret_cast<BYTE*>(&old_), sizeof(old_));
        else
            RegDeleteValueA(key_, "ShowCrashDialog");
        RegCloseKey(key_);
    }

private:
    HKEY key_ = nullptr;
    DWORD old_ = 0;
    bool had_ = false;
};

// Returns bare file names without the folder. A missing folder and a folder without dumps both
// give an empty list.
std::vector<std::string> Dumps(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*.dmp").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileA has already filled fd with the first match, so the name is taken before the
    // next search.
    do
        names.push_back(fd.cFileName);
    while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
}

// Crashes the helper placed at exe and checks the one dump in dumpFolder.
void CrashAndCheck(const std::string& exe, const std::string& maker, const std::string& dumpFolder)
{
    // Lives to the end of the function, so the registry value is also restored when an ASSERT
    // returns early.
    NoCrashDialog quiet;
    ASSERT_TRUE(utiltest::PlaceHelper(exe)) << exe;
    SYSTEMTIME before;
    GetLocalTime(&before);
    long rc = utiltest::RunProgram(exe, "crash " + maker, 90000);
    ASSERT_NE(-1, rc) << "helper did not start";
    ASSERT_NE(-2, rc) << "the failing program did not end (the filter made it loop)";
    EXPECT_NE(0, rc);

    std::vector<std::string> dumps = Dumps(dumpFolder);
    // Must stop here on failure, since dumps[0] is read next. The count also requires that no dump
    // of an earlier run is left in the folder.
    ASSERT_EQ(1u, dumps.size()) << dumpFolder;
    const std::string& name = dumps[0];
    // crashy_log-YYYYMMDD-hhmmss.dmp
    ASSERT_EQ(std::string("crashy_log-").size() + 15 + 4, name.size()) << name;
    EXPECT_EQ(0u, name.find("crashy_log-")) << name;
    char date[16];
    snprintf(date, sizeof(date), "%04d%02d", before.wYear, before.wMonth);
    // The prefix fills positions 0 to 10, so year and month stand at 11 to 16 and the second dash
    // at 11 + 8 = 19. A dump from March 2024 has 202403 here.
    EXPECT_EQ(date, name.substr(11, 6)) << name;
    EXPECT_EQ('-', name[19]) << name;
    std::string bytes = skytest::ReadFile(dumpFolder + "\\" + name);
    ASSERT_GE(bytes.size(), 32u);
    EXPECT_EQ("MDMP", bytes.substr(0, 4));
}

TEST(MiniDump, BesideAProgramOutsideProgramFiles)
{
    skytest::TempDir dir;
    std::string exe = dir.file("app\\crashy.exe");
    CrashAndCheck(exe, "SkyDumpMaker", dir.file("app\\MiniDump"));
    xUtilDeleteTree(dir.file("app").c_str(), UTIL_DELTREE_REMOVE_ROOT);
}

TEST(MiniDump, InTheMakersCommonFolderUnderProgramFiles)
{
    char pf[MAX_PATH + 2], common[MAX_PATH + 2];
    ASSERT_TRUE(xUtilGetShellFolder(38, pf));
    ASSERT_TRUE(xUtilGetShellFolder(35, common));
    // The process id keeps the folder names of this run apart from leftovers of another, which the
    // count of exactly one dump depends on.
    std::string tag = std::to_string(GetCurrentProcessId());
    std::string maker = "SkyDumpMaker" + tag;
    // No separator is added, so the shell folder paths must already end with a backslash.
    std::string installed = std::string(pf) + "SkyDumpTest" + tag;
    CrashAndCheck(installed + "\\crashy.exe", maker, std::string(common) + maker + "\\MiniDump");
    // nothing beside the program
    EXPECT_TRUE(Dumps(installed + "\\MiniDump").empty());
    xUtilDeleteTree(installed.c_str(), UTIL_DELTREE_REMOVE_ROOT);
    xUtilDeleteTree((std::string(common) + maker).c_str(), UTIL_DELTREE_REMOVE_ROOT);
}

// The filter itself must hand the failure back to the system: the exception code, a
// negative value, would make the faulting instruction run again.
TEST(MiniDump, FilterLetsTheSystemHandleTheFailure)
{
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_FULL;
    // Fills the context with the registers of the running thread, so the filter can be called
    // directly without a real fault.
    RtlCaptureContext(&context);
    EXCEPTION_POINTERS pointers = {&record, &context};
    std::string folder = std::string(xUtilGetProgramFolder()) + "MiniDump";
    // This folder may already hold dumps, so the new one is found by comparing the lists before
    // and after the call.
    std::vector<std::string> before = Dumps(folder);
    // EXCEPTION_CONTINUE_SEARCH is 0, while the access violation code 0xC0000005 is negative when
    // read as a LONG.
    EXPECT_EQ(EXCEPTION_CONTINUE_SEARCH, MiniDumpExceptionFilter(&pointers));
    std::vector<std::string> after = Dumps(folder);
    // A wrong count does not stop the test, so the loop below still deletes what was written.
    EXPECT_EQ(before.size() + 1, after.size());
    for (const std::string& name : after)
        if (std::find(before.begin(), before.end(), name) == before.end()) {
            EXPECT_EQ(0u, name.find("util_minidump_test_log-")) << name;
            EXPECT_EQ("MDMP", skytest::ReadFile(folder + "\\" + name).substr(0, 4));
            DeleteFileA((folder + "\\" + name).c_str());
        }
    // The folder goes only if it held no dumps before. RemoveDirectoryA fails on a folder with
    // other content, which therefore stays.
    if (before.empty())
        RemoveDirectoryA(folder.c_str());
}

}  // namespace
