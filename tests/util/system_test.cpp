// File, folder, ini, registry, clipboard, program, comctl32, font and time functions.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/testsupport.h"
#include "util/ulist.h"
#include "util/umultistr.h"
#include "util/usystem.h"
#include "util_helper_run.h"
#include "util_test_res.h"

namespace {

// Runs the system helpers against the real file system, registry, clipboard and processes, and
// compares their results with what plain Windows calls report. As these are shared with other
// programs, the tests work in temporary folders, put the process id into names they are free to
// choose, and undo their changes, through the destructors of PendingDeletes and UninstallKey or by
// calls of their own. MakeTree and ExpectTree belong together: one writes a small tree, the other
// looks for the same names and letters after a copy or move. The tests count on Z: being a second
// drive and on a 32-bit system.
bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Keeps runs that go on at the same time from using the same registry values or target folder. It
// is constant within the process, so a test can build the same name twice.
std::string Tag()
{
    return std::to_string(GetCurrentProcessId());
}

// The ASSERT macros return from this function only, so after a failure the calling test still goes
// on. The letters written here must match those in ExpectTree.
void MakeTree(const skytest::TempDir& dir, const std::string& root)
{
    ASSERT_TRUE(xUtilCreatePath(dir.file(root + "\\sub\\deep\\").c_str()));
    ASSERT_TRUE(skytest::WriteFile(dir.file(root + "\\a.txt"), "A"));
    ASSERT_TRUE(skytest::WriteFile(dir.file(root + "\\sub\\b.txt"), "B"));
    ASSERT_TRUE(skytest::WriteFile(dir.file(root + "\\sub\\deep\\c.txt"), "C"));
}

// Takes a full path, unlike MakeTree, because a moved tree may lie outside the temporary folder.
// EXPECT is used so that one missing file does not hide the state of the others.
void ExpectTree(const std::string& root)
{
    EXPECT_EQ("A", skytest::ReadFile(root + "\\a.txt")) << root;
    EXPECT_EQ("B", skytest::ReadFile(root + "\\sub\\b.txt")) << root;
    EXPECT_EQ("C", skytest::ReadFile(root + "\\sub\\deep\\c.txt")) << root;
}

TEST(Folders, CreatePath)
{
    skytest::TempDir dir;
    EXPECT_TRUE(xUtilCreatePath(dir.file("one\\two\\").c_str()));
    EXPECT_TRUE(Exists(dir.file("one\\two")));
    EXPECT_FALSE(xUtilCreatePath(dir.file("one\\two").c_str()));  // exists already
    EXPECT_FALSE(xUtilCreatePath(""));
}

TEST(Folders, CopyMoveAndDeleteTrees)
{
    skytest::TempDir dir;
    MakeTree(dir, "src");
    ASSERT_TRUE(xUtilCopyTree(dir.file("src").c_str(), dir.file("copy").c_str(), true, false));
    ExpectTree(dir.file("copy"));
    // existing targets fail when asked, the continue flag copies the rest
    EXPECT_FALSE(xUtilCopyTree(dir.file("src").c_str(), dir.file("copy").c_str(), true, false));
    EXPECT_TRUE(xUtilCopyTree(dir.file("src").c_str(), dir.file("copy").c_str(), false, false));
    // A missing source counts as success, so a true result does not prove that a target exists.
    EXPECT_TRUE(xUtilCopyTree(dir.file("missing").c_str(), dir.file("copy2").c_str(), true, false));

    ASSERT_TRUE(xUtilMoveTree(dir.file("copy").c_str(), dir.file("moved").c_str()));
    ExpectTree(dir.file("moved"));
    EXPECT_FALSE(Exists(dir.file("copy")));

    // flags 0 empty the folder, bit 0 removes it
    EXPECT_TRUE(xUtilDeleteTree(dir.file("moved").c_str(), 0));
    EXPECT_TRUE(Exists(dir.file("moved")));
    EXPECT_FALSE(Exists(dir.file("moved\\sub")));
    EXPECT_FALSE(Exists(dir.file("moved\\a.txt")));
    EXPECT_TRUE(xUtilDeleteTree(dir.file("moved").c_str(), UTIL_DELTREE_REMOVE_ROOT));
    EXPECT_FALSE(Exists(dir.file("moved")));
}

TEST(Folders, MovePathBetweenDrives)
{
    skytest::TempDir dir;
    MakeTree(dir, "src");
    // the temporary folder lies on C:, the host's /tmp is Z:
    std::string target = "Z:\\tmp\\sky_movepath_" + Tag();
    // If the temporary folder were on Z: too, the move would stay on one drive and the case meant
    // here would go untested. The letter may come in either case, hence toupper.
    ASSERT_NE(toupper(dir.path()[0]), 'Z');
    // Windows cannot rename a folder onto another drive, so the tree has to be copied and the
    // source deleted; both halves are checked below.
    ASSERT_TRUE(xUtilMovePath(dir.file("src").c_str(), target.c_str()));
    ExpectTree(target);
    EXPECT_FALSE(Exists(dir.file("src")));
    // The target lies outside dir, whose cleanup does not reach it.
    xUtilDeleteTree(target.c_str(), UTIL_DELTREE_REMOVE_ROOT);

    // on one drive a plain rename
    MakeTree(dir, "src2");
    ASSERT_TRUE(xUtilMovePath(dir.file("src2").c_str(), dir.file("renamed").c_str()));
    ExpectTree(dir.file("renamed"));
    EXPECT_FALSE(xUtilMovePath("", dir.file("x").c_str()));
}

// The pending deletions of the next system start, restored when the object goes.
class PendingDeletes {
public:
    PendingDeletes()
    {
        // The value belongs to the whole machine, so opening the key with full access needs
        // administrator rights.
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_ALL_ACCESS, &key_);
        // had_ keeps "no value" apart from "empty value": in the first case the destructor deletes
        // the value instead of writing an empty one.
        had_ = Read(old_);
    }
    ~PendingDeletes()
    {
        if (had_)
            RegSetValueExA(key_, kValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(old_.data()),
                           static_cast<DWORD>(old_.size()));
        else
            RegDeleteValueA(key_, kValue);
        RegCloseKey(key_);
    }
    // Returns the raw list with its inner nulls. std::string::find searches past them, which
    // strstr would not do. The result is empty if there is no value.
    std::string Now()
    {
        std::string s;
        Read(s);
        return s;
    }

private:
    // Asks for the size first and then reads the data. The string keeps all bytes, nulls included,
    // so that the destructor writes back just what was there. False with out untouched means that
    // there is no value.
    bool Read(std::string& out)
    {
        DWORD size = 0;
        if (RegQueryValueExA(key_, kValue, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
            return false;
        out.assign(size, '\0');
        return RegQueryValueExA(key_, kValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&out[0]), &size) ==
               ERROR_SUCCESS;
    }
    static constexpr const char* kValue = "PendingFileRenameOperations";
    HKEY key_ = nullptr;
    std::string old_;
    bool had_ = false;
};

TEST(Folders, DeleteTreeSchedulesWhatIsInUse)
{
    skytest::TempDir dir;
    MakeTree(dir, "busy");
    std::string locked = dir.file("busy\\sub\\b.txt");
    // Share mode 0 bars other opens, deletion included, for as long as h is open; this makes b.txt
    // the file in use.
    HANDLE h = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // One locked file makes the result false but does not stop the work: a.txt must be gone all
    // the same.
    EXPECT_FALSE(xUtilDeleteTree(dir.file("busy").c_str(), 0));
    EXPECT_TRUE(Exists(locked));
    EXPECT_FALSE(Exists(dir.file("busy\\a.txt")));
    {
        // Must be created before the scheduling call, so that the saved list lacks the test's
        // entries, and must go after the check. Its destructor then takes them out of the list for
        // the next start.
        PendingDeletes pending;
        // With this flag a scheduled deletion counts as done, so the same locked tree now gives
        // true.
        EXPECT_TRUE(xUtilDeleteTree(dir.file("busy").c_str(), UTIL_DELTREE_ON_REBOOT));
        EXPECT_NE(std::string::npos, pending.Now().find("busy\\sub\\b.txt"));
    }
    // Comes before dir is destroyed at the end of the test; an open file would keep the folder
    // from being removed.
    CloseHandle(h);
}

TEST(Files, FindFile)
{
    skytest::TempDir dir;
    for (const char* name : {"Skyr01.dsc", "Skyr02.dsc", "other.txt"})
        ASSERT_TRUE(skytest::WriteFile(dir.file(name), "x"));
    std::vector<std::string> found;
    // A pattern starts a search and null continues it. The position is held inside the function,
    // so a second pattern in the middle of the loop would break the first search.
    for (const char* p = xUtilFindFile(dir.file("*.dsc").c_str(), 0); p; p = xUtilFindFile(nullptr, 0))
        found.push_back(p);
    // The file system promises no order, and the check below looks at the first name.
    std::sort(found.begin(), found.end());
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ(dir.file("Skyr01.dsc"), found[0]);
    EXPECT_EQ(nullptr, xUtilFindFile(nullptr, 0));  // closed at the end

    // Name-only drops the folder from the result, and the close flag ends the search after one
    // hit, so the next call with null finds nothing.
    const char* name = xUtilFindFile(dir.file("*.txt").c_str(), UTIL_FINDFILE_NAME_ONLY | UTIL_FINDFILE_CLOSE);
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ("other.txt", name);
    EXPECT_EQ(nullptr, xUtilFindFile(nullptr, 0));
    EXPECT_EQ(nullptr, xUtilFindFile(dir.file("*.none").c_str(), 0));
}

TEST(Ini, WriteIntAndLists)
{
    skytest::TempDir dir;
    std::string ini = dir.file("t.ini");
    // Larger than the 1024-byte limit of the list writer, so that reading back does not cut the
    // text a second time.
    char text[1100];
    EXPECT_TRUE(xUtilWriteProfileInt("S", "N", -42, ini.c_str()));
    GetPrivateProfileStringA("S", "N", "", text, sizeof(text), ini.c_str());
    EXPECT_STREQ("-42", text);

    // The literal's closing null makes the empty element that ends the list. In the file a
    // semicolon follows each element, the last one too.
    EXPECT_TRUE(xUtilWriteProfileList("a\0b\0c\0", ini.c_str(), "S", "L"));
    GetPrivateProfileStringA("S", "L", "<none>", text, sizeof(text), ini.c_str());
    EXPECT_STREQ("a;b;c;", text);
    EXPECT_TRUE(xUtilWriteProfileList("\0", ini.c_str(), "S", "L"));
    GetPrivateProfileStringA("S", "L", "<none>", text, sizeof(text), ini.c_str());
    EXPECT_STREQ("", text);

    // a list longer than the 1024-byte buffer stops at an element boundary
    std::string list;
    // With one separator each, the elements take 10 * 9 + 90 * 10 + 20 * 11 = 1210 characters,
    // more than the 1024 that fit.
    for (int i = 0; i < 120; ++i)
        list += "element" + std::to_string(i) + std::string(1, '\0');
    list.push_back('\0');
    // False reports the cut, yet the part that fitted is written, as the checks below show.
    EXPECT_FALSE(xUtilWriteProfileList(list.data(), ini.c_str(), "S", "Long"));
    GetPrivateProfileStringA("S", "Long", "", text, sizeof(text), ini.c_str());
    std::string written = text;
    EXPECT_LT(written.size(), 1024u);
    EXPECT_GT(written.size(), 900u);
    // Calling back() on an empty string is undefined, so the test has to stop here in that case.
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(';', written.back());
    EXPECT_EQ(0u, written.find("element0;element1;"));
}

TEST(Registry, AutostartValue)
{
    std::string name = "SkyAutostart" + Tag();
    // The value name is the title up to " - ", which is why the registry is asked for name alone
    // further down.
    HWND w = CreateWindowA("STATIC", (name + " - some window").c_str(), 0, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, w);
    EXPECT_FALSE(xUtilAutostartQuery(w));
    ASSERT_TRUE(xUtilAutostartSet(w, "-Registry"));
    EXPECT_TRUE(xUtilAutostartQuery(w));

    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                           0, KEY_READ, &key));
    char data[600] = "";
    DWORD size = sizeof(data);
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size));
    RegCloseKey(key);
    char module[MAX_PATH];
    GetModuleFileNameA(nullptr, module, sizeof(module));
    // The program path is quoted because it may hold spaces; the parameters follow after one
    // blank, outside the quotes.
    EXPECT_EQ(std::string("\"") + module + "\" -Registry", data);

    // parameters that would make the data reach 260 characters are left out
    ASSERT_TRUE(xUtilAutostartSet(w, std::string(300, 'x').c_str()));
    // RegQueryValueExA has replaced size by the length it read, so it is set back to the capacity
    // before the next query.
    size = sizeof(data);
    RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_READ, &key);
    RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    EXPECT_EQ(std::string("\"") + module + "\"", data);

    xUtilAutostartRemove(w);
    EXPECT_FALSE(xUtilAutostartQuery(w));
    DestroyWindow(w);

    // without a window the executable's name is the value name
    ASSERT_TRUE(xUtilAutostartSet(nullptr, nullptr));
    EXPECT_TRUE(xUtilAutostartQuery(nullptr));
    xUtilAutostartRemove(nullptr);
    EXPECT_FALSE(xUtilAutostartQuery(nullptr));
}

// An Uninstall key of the test, deleted when the object goes.
class UninstallKey {
public:
    explicit UninstallKey(const std::string& product) : path_(kBase + product)
    {
        // Opens the key if it is already there, and needs the right to write below
        // HKEY_LOCAL_MACHINE.
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    }
    ~UninstallKey()
    {
        // The handle is closed before the key is deleted. RegDeleteKeyA takes the values along but
        // refuses a key that has subkeys, so a test must not create any here.
        RegCloseKey(key_);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, path_.c_str());
    }
    // Replaces an earlier value of that name, which lets a test go through several versions with
    // one key. The + 1 stores the terminating null that REG_SZ data should have.
    void Set(const char* name, const std::string& value)
    {
        RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    }

private:
    static constexpr const char* kBase = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    std::string path_;
    HKEY key_ = nullptr;
};

TEST(Registry, UninstallValuesInBothViews)
{
    std::string product = "SkyTestProduct" + Tag();
    UninstallKey key(product);
    key.Set("InstallDate", "20240102");
    key.Set("ProductVersion", "8.84.0012.0034 beta 2");
    for (int view : {UTIL_REGVIEW_ANY, UTIL_REGVIEW_32, UTIL_REGVIEW_64}) {
        // Null and 0 make the function allocate the buffer. The caller owns it and passes the same
        // pair on to later calls, then frees it with xUtilFree.
        char* text = nullptr;
        DWORD size = 0;
        ASSERT_TRUE(xUtilGetInstallDate(&text, &size, product.c_str(), view)) << view;
        EXPECT_STREQ("20240102", text);
        // The date needs only 9 bytes; the larger minimum is what lets the longer version text fit
        // without a new buffer.
        EXPECT_GE(size, 256u);
        // a large enough buffer is used again
        char* before = text;
        ASSERT_TRUE(xUtilReadUninstallValue(&text, &size, product.c_str(), "ProductVersion", view));
        EXPECT_EQ(before, text);
        EXPECT_STREQ("8.84.0012.0034 beta 2", text);
        xUtilFree(text);
    }
    WORD v[4] = {0, 0, 0, 0};
    char rest[32] = "";
    // The text splits at its points, and the part after the blank goes to rest. Leading zeros do
    // not mean octal: 0012 gives 12, not 10.
    ASSERT_TRUE(xUtilGetInstalledVersion(&v[0], &v[1], &v[2], &v[3], rest, sizeof(rest), product.c_str(), 0));
    EXPECT_EQ(8, v[0]);
    EXPECT_EQ(84, v[1]);
    EXPECT_EQ(12, v[2]);
    EXPECT_EQ(34, v[3]);
    EXPECT_STREQ("beta 2", rest);
    EXPECT_TRUE(xUtilInstalledVersionOlder(product.c_str(), 8, 90));
    EXPECT_TRUE(xUtilInstalledVersionOlder(product.c_str(), 9, 0));
    // The comparison is strict: 8.84 is not older than 8.84.
    EXPECT_FALSE(xUtilInstalledVersionOlder(product.c_str(), 8, 84));
    EXPECT_FALSE(xUtilInstalledVersionOlder(product.c_str(), 7, 99));

    struct Case {
        const char* version;
        bool ok;
        WORD major, minor, build;
    } cases[] = {
        {"9.10", true, 9, 10, 0},
        {"10.2.3", true, 10, 2, 3},
        {"8.x4", false, 0, 0, 0},
        {"8.84.1.2.3", false, 0, 0, 0},  // the fourth part "2.3" holds a point
    };
    for (const Case& c : cases) {
        key.Set("ProductVersion", c.version);
        WORD ma = 0, mi = 0, bu = 0;
        // The fourth number and the rest are optional; null leaves them out.
        EXPECT_EQ(c.ok, xUtilGetInstalledVersion(&ma, &mi, &bu, nullptr, nullptr, 0, product.c_str(), 0)) << c.version;
        if (c.ok) {
            EXPECT_EQ(c.major, ma) << c.version;
            EXPECT_EQ(c.minor, mi) << c.version;
            EXPECT_EQ(c.build, bu) << c.version;
        }
    }
    char* none = nullptr;
    DWORD size = 0;
    EXPECT_FALSE(xUtilGetInstallDate(&none, &size, ("SkyMissing" + Tag()).c_str(), 0));
    // A product that is not installed is not called older, so false does not prove that a recent
    // version exists.
    EXPECT_FALSE(xUtilInstalledVersionOlder(("SkyMissing" + Tag()).c_str(), 8, 84));
    xUtilFree(none);
}

TEST(Registry, InstalledProductIsOld)
{
    HINSTANCE self = GetModuleHandleA(nullptr);
    // neither product installed
    for (int kind : {0, 1, 2})
        EXPECT_TRUE(xUtilInstalledProductIsOld(self, kind)) << kind;
    // The name is fixed and has no process id, because the function gets only a module and a kind
    // and has to find the product by itself.
    UninstallKey program("SkyTestUninstallProgram");
    program.Set("ProductVersion", "8.90.0001");
    program.Set("InstallDate", "20230101");
    EXPECT_FALSE(xUtilInstalledProductIsOld(self, 0));
    EXPECT_TRUE(xUtilInstalledProductIsOld(self, 1));
    EXPECT_FALSE(xUtilInstalledProductIsOld(self, 2));  // the only one installed
    {
        // The inner block ends this key's life early. With the date 20240101 it is newer than the
        // program's 20230101, so kind 2 judges version 8.50; with 20220101 the program's 8.90
        // decides.
        UninstallKey config("SkyTestUninstallConfig");
        config.Set("ProductVersion", "8.50.0001");
        config.Set("InstallDate", "20240101");
        EXPECT_TRUE(xUtilInstalledProductIsOld(self, 1));
        EXPECT_TRUE(xUtilInstalledProductIsOld(self, 2));  // installed later
        config.Set("InstallDate", "20220101");
        EXPECT_FALSE(xUtilInstalledProductIsOld(self, 2));
    }
}

TEST(Registry, SerialPortsFromTheDeviceMap)
{
    HKEY key;
    // An existing key is opened and a missing one created. Volatile keeps a created key in memory,
    // so that it is gone after a restart.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Hardware\\DeviceMap\\SerialComm", 0, nullptr,
                                             REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    std::string value = "\\Device\\SkyTestSerial" + Tag();
    // Six bytes are the five characters of COM77 and the null.
    RegSetValueExA(key, value.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("COM77"), 6);
    const char* ports = xUtilGetSerialPorts();
    // Removed before the first check, so that a failing ASSERT cannot leave a port behind that
    // does not exist.
    RegDeleteValueA(key, value.c_str());
    RegCloseKey(key);
    ASSERT_NE(nullptr, ports);
    EXPECT_GE(xUtilMultiStrFind(ports, "COM77"), 0);
    // Calls the function anew: the list must follow the registry and not repeat the earlier
    // answer.
    EXPECT_EQ(-1, xUtilMultiStrFind(xUtilGetSerialPorts(), "COM77"));
    EXPECT_FALSE(xUtilIsNative64Bit());  // the test prefix is 32-bit
}

TEST(System, Clipboard)
{
    HWND w = CreateWindowA("STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(xUtilCopyToClipboard(w, "copied text"));
    ASSERT_TRUE(OpenClipboard(w));
    HANDLE data = GetClipboardData(CF_TEXT);
    ASSERT_NE(nullptr, data);
    EXPECT_STREQ("copied text", static_cast<const char*>(GlobalLock(data)));
    // Only unlocked, not freed: the memory belongs to the clipboard. CloseClipboard then lets the
    // next copy open it.
    GlobalUnlock(data);
    CloseClipboard();
    EXPECT_FALSE(xUtilCopyToClipboard(w, ""));
    DestroyWindow(w);
}

TEST(System, StartedPrograms)
{
    HANDLE process = nullptr;
    HINSTANCE instance = nullptr;
    ASSERT_TRUE(xUtilShellExecuteEx(nullptr, utiltest::HelperExe().c_str(), "unknown-mode", nullptr, SW_HIDE,
                                    &process, &instance));
    ASSERT_NE(nullptr, process);
    // The limit of 30 seconds turns a helper that hangs into a failure instead of blocking the
    // whole run.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 30000));
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(1u, code);  // the helper's answer to an unknown mode
    // The handle returned by the start belongs to the caller.
    CloseHandle(process);
    // True although the helper ends with code 1: the result tells whether the program started, not
    // how it ended.
    EXPECT_TRUE(xUtilShellExecute(utiltest::HelperExe().c_str(), "unknown-mode", true));
    EXPECT_FALSE(xUtilShellExecute("Z:\\nowhere\\missing.exe", nullptr, true));
}

TEST(System, ArpIsTheSystemsOwnProgram)
{
    // an "arp.exe" in the current folder and first on PATH must not run
    skytest::TempDir dir;
    std::string planted = dir.file("arp.exe");
    ASSERT_TRUE(utiltest::PlaceHelper(planted));
    char oldDir[MAX_PATH];
    GetCurrentDirectoryA(sizeof(oldDir), oldDir);
    std::string oldPath(32767, '\0');
    // The call returns the length without the null, so the string shrinks from the 32767-character
    // limit to the real text.
    oldPath.resize(GetEnvironmentVariableA("PATH", &oldPath[0], 32767));
    SetCurrentDirectoryA(dir.path().c_str());
    SetEnvironmentVariableA("PATH", (dir.path() + ";" + oldPath).c_str());

    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof(system));
    bool systemArp = Exists(std::string(system) + "\\arp.exe");
    // The result must match whether the system folder has the program; a true result without it
    // would mean that another arp.exe was started.
    EXPECT_EQ(systemArp, xUtilFlushArpCache(nullptr));
    // The address is in network byte order: the bytes 7f 00 00 01 in memory are 127.0.0.1. The
    // next call covers the zero address.
    xUtilFlushArpEntry(0x0100007f);
    xUtilFlushArpEntry(0);

    // Both settings belong to the process and would affect later tests. The folder also has to be
    // left before dir goes, since Windows does not remove a current folder.
    SetCurrentDirectoryA(oldDir);
    SetEnvironmentVariableA("PATH", oldPath.c_str());
    EXPECT_FALSE(Exists(dir.file("arp_ran.txt")));
}

TEST(System, ComCtlVersionAndFonts)
{
    DWORD major = 0, minor = 0;
    ASSERT_TRUE(xUtilGetComCtlVersion(&major, &minor));
    EXPECT_GE(major, 5u);
    EXPECT_TRUE(xUtilIsComCtlVersion(4, 70));
    EXPECT_TRUE(xUtilIsComCtlVersion(major, minor));
    // The installed version is the upper limit: it passes itself, while one step up in either
    // number fails.
    EXPECT_FALSE(xUtilIsComCtlVersion(major, minor + 1));
    EXPECT_FALSE(xUtilIsComCtlVersion(major + 1, 0));

    HDC dc = GetDC(nullptr);
    HFONT font = xUtilCreateFont(dc, 10, true, true, false);
    ASSERT_NE(nullptr, font);
    LOGFONTA lf;
    ASSERT_EQ(static_cast<int>(sizeof(lf)), GetObjectA(font, sizeof(lf), &lf));
    // A negative height means the height of the characters without the internal leading. At 96
    // dots per inch 10 points give 10 * 96 / 72 = 13 after the integer division, so lfHeight is
    // -13.
    EXPECT_EQ(-(10 * GetDeviceCaps(dc, LOGPIXELSY) / 72), lf.lfHeight);
    EXPECT_EQ(700, lf.lfWeight);
    EXPECT_EQ(1, lf.lfItalic);
    EXPECT_EQ(0, lf.lfUnderline);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
}

TEST(Time, UnixTimeToLocalSystemTime)
{
    SYSTEMTIME local;
    xUtilUnixTimeToSystemTime(1700000000, &local);  // 2023-11-14 22:13:20 UTC
    TIME_ZONE_INFORMATION tz;
    GetTimeZoneInformation(&tz);
    // The third field is the day of the week, so 2 is Tuesday and 14 the day of the month.
    SYSTEMTIME utc = {2023, 11, 2, 14, 22, 13, 20, 0}, expect;
    // Null stands for the current time zone, so the expected value follows the machine and the
    // test passes in any zone.
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, &expect);
    EXPECT_EQ(expect.wYear, local.wYear);
    EXPECT_EQ(expect.wMonth, local.wMonth);
    EXPECT_EQ(expect.wDay, local.wDay);
    EXPECT_EQ(expect.wHour, local.wHour);
    EXPECT_EQ(20, local.wSecond);
}

// A single letter takes one or more digits, while doubled letters split digits that have no
// separator. The year at the end takes all that are left, so 20231 is accepted. One blank in the
// pattern matches several in the text.
TEST(Time, ParseDateTime)
{
    struct Case {
        const char* text;
        const char* pattern;
        bool ok;
        int h, m, s, mo, d, y;
    } cases[] = {
        {"5.3.2024", "D.M.Y", true, -1, -1, -1, 3, 5, 2024},
        {"05.03.2024 7:08:09", "DD.MM.YYYY hh:mm:ss", true, 7, 8, 9, 3, 5, 2024},
        {"12345624122023", "hhmmssDDMMYYYY", true, 12, 34, 56, 12, 24, 2023},
        {"123456241220231", "hhmmssDDMMYYYY", true, 12, 34, 56, 12, 24, 20231},
        {"1234x624122023", "hhmmssDDMMYYYY", false},
        {"05.03.2024   12:00", "DD.MM.YYYY hh:mm", true, 12, 0, -1, 3, 5, 2024},
        {"..2024", "D.M.Y", false},
        {"5-3-2024", "D.M.Y", false},
        {"5.3.", "D.M.Y", false},
        {"5.3.2024x", "D.M.Y", false},
    };
    for (const Case& c : cases) {
        // A field that the pattern lacks must keep its -1, which is how the rows for a bare date
        // check the time. The results come as hour, minute, second, month, day, year.
        int v[6] = {-1, -1, -1, -1, -1, -1};
        bool ok = xUtilParseDateTime(c.text, c.pattern, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        EXPECT_EQ(c.ok, ok) << c.text << " / " << c.pattern;
        // Rows that fail give no fields, so their zeros in the table are not compared.
        if (ok && c.ok) {
            int expect[6] = {c.h, c.m, c.s, c.mo, c.d, c.y};
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(expect[i], v[i]) << c.text << " field " << i;
        }
    }
    // A caller may pass null for the fields it does not want.
    EXPECT_TRUE(xUtilParseDateTime("01.02.2003", "DD.MM.YYYY", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

// Values are milliseconds from the start of 1900, with no time zone applied. 1901-01-01 is 365
// days, or 365 * 86400000 = 31536000000. 2000-03-01 is 36524 + 60 = 36584 days, which counts the
// leap day of 2000. Zero means failure, and dates in 1900 itself give it too.
TEST(Time, ParseTimestampLayouts)
{
    struct Case {
        const char* text;
        uint64_t ms;
    } cases[] = {
        {"1901-01-01 00:00:00", 31536000000ull},
        {"2000-03-01 00:00:00", 3160857600000ull},
        {"2024/02/29 12:34:56,789", 3918198896789ull},
        {"2023-12-24 18:30:05", 3912431405000ull},
        {"24.12.2023 18:30:05", 3912431405000ull},
        {"12/24/2023 18:30:05", 3912431405000ull},
        {"1900-06-01 00:00:00", 0},
        {"2023-13-01 00:00:00", 0},  // no month 13
        {"2023-00-01 00:00:00", 0},
        {"2024/02/29 12:34:56", 0},  // milliseconds missing
        {"24.12.2023", 0},
        {"yesterday", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.ms, xUtilParseTimestamp(c.text)) << c.text;
    EXPECT_EQ(0u, xUtilParseTimestamp(nullptr));
}

}  // namespace
