// System functions of the utility library (see usystem.h).
#include "util/usystem.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/umultistr.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "util/utrace.h"

// Wraps Win32 calls for paths, folder trees, ini files, the registry, the clipboard, starting
// programs, fonts and time, and reports most failures as false, null or 0 instead of throwing. The
// tree functions call themselves for subfolders and build child paths with Join, while the
// uninstall queries build on one another: open the key in the wanted registry view, read a value,
// split it into numbers, compare. Several functions keep static state without a lock: the program
// folder, the running file search, the port list and the common controls version. Pointers into
// those static buffers stay owned by this code, and for the file search and the port list the next
// call overwrites the text. Code paths for Windows 9x are chosen at run time by the system family.
UTIL_TRACE_MODULE("usystem.cpp", "Lib.Util")

static bool IsNtFamily()
{
    // The top bit of the GetVersion result is clear on the NT family and set on Windows 9x.
    return (GetVersion() & 0x80000000u) == 0;
}

// ---------------------------------------------------------------- paths

char* xUtilAddBackslash(char* path)
{
    // The buffer needs room for one more character. An empty path stays empty, because a lone
    // backslash would turn "no folder" into the root of the current drive.
    if (!path)
        return path;
    size_t len = std::strlen(path);
    if (len && path[len - 1] != '\\') {
        path[len] = '\\';
        path[len + 1] = 0;
    }
    return path;
}

// Works on the text alone, in place, without looking at the disk. The "\." parts go first, so that
// the second loop finds a real folder name in front of "\..".
char* xUtilNormalizePath(char* path)
{
    if (!path)
        return path;
    // "\." followed by a backslash or the end
    for (char* p = path; (p = std::strstr(p, "\\.")) != nullptr;) {
        // After a removal p stays where it is, because the text moved up may begin with another
        // "\.". The test of p[2] keeps names such as "\.git" and leaves "\.." to the next loop.
        if (p[2] == '\\' || p[2] == 0)
            std::memmove(p, p + 2, std::strlen(p + 2) + 1);
        else
            ++p;
    }
    // "\.." with the folder name before it
    for (;;) {
        // The search starts at the second character, so a "\.." at the very start, with no folder
        // before it, is not matched.
        char* p = std::strstr(path + 1, "\\..");
        if (!p || (p[3] != '\\' && p[3] != 0))
            break;
        // Example "C:\a\..\b": p is at index 4, q walks back to the "a" at 3 and then steps onto
        // the backslash at 2. Moving the rest "\b" there gives "C:\b".
        char* q = p;
        while (q > path && q[-1] != '\\')
            --q;
        if (q > path)
            --q;  // the backslash before the folder name goes too
        // memmove is needed because source and target overlap; the + 1 takes the closing NUL
        // along. The search then starts again from the front, which resolves chains such as
        // "\a\b\..\..".
        std::memmove(q, p + 3, std::strlen(p + 3) + 1);
    }
    return path;
}

// The folder of the running executable with a closing backslash, worked out once and then kept. A
// failure gives "" and is not remembered, so a later call tries again.
const char* xUtilGetProgramFolder()
{
    static char folder[MAX_PATH + 2];
    static bool known = false;
    if (known)
        return folder;
    char module[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(nullptr, module, MAX_PATH);
    // A result that fills the buffer means the path was cut, and a cut path would name a wrong
    // folder.
    if (n == 0 || n >= MAX_PATH)
        return "";
    module[n] = 0;
    char* slash = std::strrchr(module, '\\');
    if (slash)
        slash[1] = 0;
    xUtilStrCpySafe(folder, MAX_PATH, module);
    xUtilNormalizePath(folder);
    xUtilAddBackslash(folder);
    known = true;
    return folder;
}

// A null target turns the call into a mere test whether the folder can be found. Otherwise target
// must hold MAX_PATH characters.
bool xUtilGetShellFolder(int id, char* target)
{
    // Zero and negative ids select the application data folder, so the id 0 of the desktop cannot
    // be asked for here.
    if (id < 1)
        id = 26;  // CSIDL_APPDATA
    HMODULE lib = LoadLibraryA("SHFOLDER.DLL");
    if (!lib)
        return false;
    typedef HRESULT(WINAPI * GetFolderPathFn)(HWND, int, HANDLE, DWORD, LPSTR);
    auto fn = reinterpret_cast<GetFolderPathFn>(
        reinterpret_cast<void*>(GetProcAddress(lib, "SHGetFolderPathA")));
    char path[MAX_PATH + 2] = "";
    // A missing export becomes E_FAIL, so the library is released on one path for success and
    // failure alike.
    HRESULT hr = fn ? fn(nullptr, id, nullptr, 0, path) : E_FAIL;
    FreeLibrary(lib);
    // with the backslash added the result must still fit a MAX_PATH buffer
    if (hr != S_OK || !path[0] || std::strlen(path) >= MAX_PATH - 1)
        return false;
    xUtilAddBackslash(path);
    if (target)
        std::strcpy(target, path);
    return true;
}

// Null or empty stands for the program's own folder. The comparison is a prefix test that ignores
// case.
bool xUtilIsUnderProgramFiles(const char* folder)
{
    static char programFiles[MAX_PATH + 2];
    static bool looked = false;
    if (!looked) {
        // Set before the lookup, so a failed lookup is not repeated; programFiles then stays empty
        // and the answer is false.
        looked = true;
        if (!xUtilGetShellFolder(38, programFiles))  // CSIDL_PROGRAM_FILES
            programFiles[0] = 0;
    }
    if (!folder || !*folder)
        folder = xUtilGetProgramFolder();
    if (!programFiles[0] || !*folder)
        return false;
    // The prefix ends with a backslash, which keeps "C:\Program Files (x86)\" from matching
    // "C:\Program Files\". For the same reason the folder itself matches only when it is passed
    // with its backslash.
    return _strnicmp(folder, programFiles, std::strlen(programFiles)) == 0;
}

// ---------------------------------------------------------------- folders and files

static std::string Join(const std::string& folder, const char* name)
{
    std::string s = folder;
    if (!s.empty() && s.back() != '\\')
        s += '\\';
    return s + name;
}

// Without this test the recursive functions would enter "." and ".." and leave their tree or run
// in circles.
static bool IsDotEntry(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Makes the missing parents from the top down, then the folder itself. The result is that of the
// last step, so a folder that already exists gives false; the copy and move functions therefore
// ignore it.
bool xUtilCreatePath(const char* path)
{
    if (!path || !*path)
        return false;
    std::string p = path;
    if (p.back() == '\\')
        p.pop_back();
    // For "C:\a\b" this tries "C:" and "C:\a". Failures are ignored, since a drive or an existing
    // parent is expected to refuse.
    for (size_t i = 1; i < p.size(); ++i)
        if (p[i] == '\\')
            CreateDirectoryA(p.substr(0, i).c_str(), nullptr);
    return CreateDirectoryA(p.c_str(), nullptr) != FALSE;
}

// Copies the contents of source into target, depth first. failIfExists concerns files; target
// folders that exist already are filled further. With continueOnFailure the remaining entries are
// still tried, but the result stays false.
bool xUtilCopyTree(const char* source, const char* target, bool failIfExists, bool continueOnFailure)
{
    if (!source || !target)
        return false;
    xUtilCreatePath(target);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(Join(source, "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return true;
    bool ok = true;
    do {
        // In a do-while loop, continue goes to the condition, so the next entry is still fetched.
        if (IsDotEntry(fd.cFileName))
            continue;
        std::string from = Join(source, fd.cFileName), to = Join(target, fd.cFileName);
        bool done = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                        ? xUtilCopyTree(from.c_str(), to.c_str(), failIfExists, continueOnFailure)
                        : CopyFileA(from.c_str(), to.c_str(), failIfExists) != FALSE;
        if (!done) {
            ok = false;
            if (!continueOnFailure)
                break;
        }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return ok;
}

// Moves the contents entry by entry and then removes the emptied source folder. The first failure
// ends the run, and what was moved until then stays in target.
bool xUtilMoveTree(const char* source, const char* target)
{
    if (!source || !target)
        return false;
    xUtilCreatePath(target);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(Join(source, "*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (IsDotEntry(fd.cFileName))
                continue;
            std::string from = Join(source, fd.cFileName), to = Join(target, fd.cFileName);
            // MOVEFILE_COPY_ALLOWED is what lets a file go to another volume, by copy and delete.
            // MOVEFILE_WRITE_THROUGH holds the call back until the file has really been moved on
            // disk.
            bool done = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                            ? xUtilMoveTree(from.c_str(), to.c_str())
                            : MoveFileExA(from.c_str(), to.c_str(),
                                          MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH) != FALSE;
            if (!done) {
                // The search handle has to be closed on this early way out as well.
                FindClose(h);
                return false;
            }
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    std::string folder = source;
    if (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    // Runs after FindClose, because an open search handle would keep the folder from being
    // removed. The outcome does not change the result.
    RemoveDirectoryA(folder.c_str());
    return true;
}

// A move within one drive is a single rename. Different drives, and paths without a drive letter
// such as network paths, go through xUtilMoveTree.
bool xUtilMovePath(const char* oldPath, const char* newPath)
{
    if (!oldPath || !*oldPath || !newPath || !*newPath)
        return false;
    const char* c1 = std::strchr(oldPath, ':');
    const char* c2 = std::strchr(newPath, ':');
    // The colons must sit at the same offset and the text before them must match, ignoring case:
    // "c:\x" and "C:\y" share a drive.
    bool sameDrive = c1 && c2 && c1 - oldPath == c2 - newPath &&
                     _strnicmp(oldPath, newPath, static_cast<size_t>(c1 - oldPath)) == 0;
    if (sameDrive)
        return MoveFileA(oldPath, newPath) != FALSE;
    return xUtilMoveTree(oldPath, newPath);
}

// Success means that the deletion is scheduled; the file is still there until the restart.
bool xUtilDeleteOnReboot(const char* file)
{
    if (!file || !*file)
        return false;
    // The NT family keeps its own list of pending moves, where a null target means deletion.
    // Windows 9x reads the [Rename] section of wininit.ini at start instead.
    if (IsNtFamily())
        return MoveFileExA(file, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
    char shortPath[MAX_PATH];
    // wininit.ini is handled before long file names are available, hence the short form. If it
    // cannot be had, the path is used as given.
    if (!GetShortPathNameA(file, shortPath, sizeof(shortPath)))
        xUtilStrCpySafe(shortPath, sizeof(shortPath), file);
    char windows[MAX_PATH];
    UINT n = GetWindowsDirectoryA(windows, sizeof(windows));
    if (n == 0 || n >= sizeof(windows))
        return false;
    std::string ini = Join(windows, "wininit.ini");
    // the section as it is (read in steps of 1024 bytes), then the new line
    std::string section;
    for (DWORD size = 1024;; size += 1024) {
        std::string buf(size, '\0');
        DWORD got = GetPrivateProfileSectionA("Rename", &buf[0], size, ini.c_str());
        // The call returns size - 2 when the section did not fit, so a smaller count means that it
        // was read whole. Otherwise the next round offers 1024 bytes more.
        if (got < size - 2) {
            section.assign(buf.data(), got);
            break;
        }
    }
    // The section is extended and written back as a block because deletions share the key name
    // NUL: writing by key would replace an earlier entry instead of adding one.
    section += "NUL=";
    section += shortPath;
    // The first NUL ends the new line, the second ends the list of lines.
    section.push_back('\0');
    section.push_back('\0');
    return WritePrivateProfileSectionA("Rename", section.data(), ini.c_str()) != FALSE;
}

// Deletes the contents of folder, and the folder itself only with UTIL_DELTREE_REMOVE_ROOT.
// Entries that resist do not stop the run. With UTIL_DELTREE_ON_REBOOT an entry that could be
// scheduled for the restart counts as deleted.
bool xUtilDeleteTree(const char* folder, unsigned flags)
{
    if (!folder || !*folder)
        return false;
    bool onReboot = (flags & UTIL_DELTREE_ON_REBOOT) != 0;
    bool ok = true;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(Join(folder, "*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (IsDotEntry(fd.cFileName))
                continue;
            std::string path = Join(folder, fd.cFileName);
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // Subfolders must go together with their contents, so the flag is added for the
                // recursion even when the caller keeps the top folder.
                if (!xUtilDeleteTree(path.c_str(), flags | UTIL_DELTREE_REMOVE_ROOT))
                    ok = false;
            } else if (!DeleteFileA(path.c_str())) {
                if (!onReboot || !xUtilDeleteOnReboot(path.c_str()))
                    ok = false;
            }
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    if (flags & UTIL_DELTREE_REMOVE_ROOT) {
        std::string root = folder;
        if (root.back() == '\\')
            root.pop_back();
        if (!RemoveDirectoryA(root.c_str())) {
            // The contents were scheduled earlier in this call, so at the restart they are deleted
            // before the folder, which must be empty by then. wininit.ini is not used for folders,
            // hence the test for the NT family.
            bool scheduled = onReboot && IsNtFamily() &&
                             MoveFileExA(root.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            if (!scheduled)
                ok = false;
        }
    }
    return ok;
}

// A pattern starts a search and returns its first match; null continues it. There is one search
// for the whole process, so a new pattern ends the one in progress. The returned text is valid
// until the next match.
const char* xUtilFindFile(const char* pattern, unsigned flags)
{
    static HANDLE search = INVALID_HANDLE_VALUE;
    static char folder[MAX_PATH];
    static char result[2 * MAX_PATH];
    WIN32_FIND_DATAA fd;
    bool found;
    if (pattern) {
        if (search != INVALID_HANDLE_VALUE)
            FindClose(search);
        // The search returns bare names, so the folder part of the pattern is kept, with its
        // closing separator, to be put before them. Both kinds of slash are accepted and the later
        // one counts.
        xUtilStrCpySafe(folder, sizeof(folder), pattern);
        char* slash = std::strrchr(folder, '\\');
        char* fwd = std::strrchr(folder, '/');
        if (fwd > slash)
            slash = fwd;
        if (slash)
            slash[1] = 0;
        else
            folder[0] = 0;
        search = FindFirstFileA(pattern, &fd);
        found = search != INVALID_HANDLE_VALUE;
    } else {
        found = search != INVALID_HANDLE_VALUE && FindNextFileA(search, &fd);
    }
    while (found && IsDotEntry(fd.cFileName))
        found = FindNextFileA(search, &fd) != FALSE;
    if (!found) {
        // At the end the handle is closed and reset, so further calls with null return null until
        // a new pattern comes.
        if (search != INVALID_HANDLE_VALUE)
            FindClose(search);
        search = INVALID_HANDLE_VALUE;
        return nullptr;
    }
    // The short name is empty when a file has none, for instance because its long name is already
    // short; the normal name is used then.
    const char* name = (flags & UTIL_FINDFILE_SHORT) && fd.cAlternateFileName[0] ? fd.cAlternateFileName
                                                                                 : fd.cFileName;
    std::snprintf(result, sizeof(result), "%s%s", (flags & UTIL_FINDFILE_NAME_ONLY) ? "" : folder, name);
    // For callers that want one match: the search is closed at once and need not be run to its
    // end.
    if (flags & UTIL_FINDFILE_CLOSE) {
        FindClose(search);
        search = INVALID_HANDLE_VALUE;
    }
    return result;
}

// ---------------------------------------------------------------- ini files

bool xUtilWriteProfileInt(const char* section, const char* key, int value, const char* iniFile)
{
    // The longest value, -2147483648, takes 11 characters and the NUL.
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return WritePrivateProfileStringA(section, key, text, iniFile) != FALSE;
}

// Writes the multi-string as one value with a semicolon behind each element: "a", "bc" becomes
// "a;bc;". A null or empty list writes an empty value. False is also returned when the value was
// written but had to be shortened.
bool xUtilWriteProfileList(const char* list, const char* iniFile, const char* section, const char* key)
{
    char joined[1024];
    size_t used = 0;
    unsigned left = 0;
    joined[0] = 0;
    for (const char* e = list; e && *e; e += std::strlen(e) + 1) {
        size_t len = std::strlen(e);
        // Room is kept for the semicolon and the NUL. Once an element is left out, the later ones
        // are too, even short ones, so the value holds an unbroken beginning of the list.
        if (left || used + len + 1 >= sizeof(joined)) {
            ++left;
            continue;
        }
        std::memcpy(joined + used, e, len);
        joined[used + len] = ';';
        used += len + 1;
        joined[used] = 0;
    }
    if (left)
        XTRACE("xUtilWriteProfileList", "List of [%s] %s does not fit into %u bytes: %u elements left out",
               section ? section : "", key ? key : "", static_cast<unsigned>(sizeof(joined)), left);
    bool written = WritePrivateProfileStringA(section, key, joined, iniFile) != FALSE;
    return written && left == 0;
}

// ---------------------------------------------------------------- registry

static const char g_runKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Name of the Run value: the window title up to its first blank, else the executable's name.
static std::string AutostartName(HWND window)
{
    // Set, remove and query must arrive at the same name, so the first word of the window title
    // has to stay the same between these calls. "Monitor - Status" gives "Monitor"; a title that
    // starts with a blank falls back to the executable's name.
    char title[256] = "";
    if (window)
        GetWindowTextA(window, title, sizeof(title));
    char* blank = std::strchr(title, ' ');
    if (blank)
        *blank = 0;
    if (title[0])
        return title;
    char module[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, module, sizeof(module));
    const char* slash = std::strrchr(module, '\\');
    return slash ? slash + 1 : module;
}

// Registers the running executable for the current user, which needs no administrator rights. An
// existing value of the same name is overwritten.
bool xUtilAutostartSet(HWND window, const char* parameters)
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, g_runKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    char module[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, module, sizeof(module));
    // The quotes keep a path with blanks together as one program name.
    std::string data = std::string("\"") + module + "\"";
    // Parameters that would bring the command line to MAX_PATH characters or more are left off;
    // the program is then registered without them.
    if (parameters && data.size() + 1 + std::strlen(parameters) < MAX_PATH)
        data += std::string(" ") + parameters;
    std::string name = AutostartName(window);
    // The size of a REG_SZ value includes the closing NUL, hence the + 1.
    LONG rc = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>(data.size() + 1));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

void xUtilAutostartRemove(HWND window)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, g_runKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, AutostartName(window).c_str());
    RegCloseKey(key);
}

bool xUtilAutostartQuery(HWND window)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, g_runKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    // Asks for the existence of the value; whether its path still points to this executable is not
    // compared.
    bool exists = RegQueryValueExA(key, AutostartName(window).c_str(), nullptr, nullptr, nullptr,
                                   nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return exists;
}

// Tells the processor of the system, not of this process: a 32-bit process on 64-bit Windows also
// gets true. Other architectures than AMD64 give false.
bool xUtilIsNative64Bit()
{
    typedef void(WINAPI * NativeInfoFn)(LPSYSTEM_INFO);
    HMODULE kernel = GetModuleHandleA("kernel32");
    // The function is looked up at run time, since a direct import would keep the program from
    // starting on systems without it.
    auto fn = kernel ? reinterpret_cast<NativeInfoFn>(
                           reinterpret_cast<void*>(GetProcAddress(kernel, "GetNativeSystemInfo")))
                     : nullptr;
    if (!fn)
        return false;
    SYSTEM_INFO info;
    std::memset(&info, 0, sizeof(info));
    fn(&info);
    return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
}

static bool OpenUninstallKey(const char* product, int view, HKEY* key)
{
    char path[MAX_PATH + 64];
    std::snprintf(path, sizeof(path), "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s", product);
    bool wow = xUtilIsNative64Bit();
    // The view flags are passed only on a 64-bit system, where there are two registry views to
    // choose from. Without them the single view is opened.
    auto open = [&](REGSAM viewFlag) {
        return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | (wow ? viewFlag : 0), key) ==
               ERROR_SUCCESS;
    };
    switch (view) {
    case UTIL_REGVIEW_32: return open(KEY_WOW64_32KEY);
    case UTIL_REGVIEW_64: return open(KEY_WOW64_64KEY);
    // Tries the 32-bit view first, so an entry present in both views is taken from there.
    default: return open(KEY_WOW64_32KEY) || open(KEY_WOW64_64KEY);
    }
}

// Reads into a buffer that the caller owns and may use again for the next call. *out must be null
// or come from malloc, with *size as its length, because it is freed when too small. The caller
// frees it, after a failure too.
bool xUtilReadUninstallValue(char** out, DWORD* size, const char* product, const char* value, int view)
{
    if (!out || !size || !product || !value)
        return false;
    HKEY key;
    if (!OpenUninstallKey(product, view, &key))
        return false;
    DWORD need = 0, type = 0;
    // The first query has no buffer and yields the length needed.
    bool ok = RegQueryValueExA(key, value, nullptr, &type, nullptr, &need) == ERROR_SUCCESS;
    if (ok && (!*out || *size < need + 1)) {
        std::free(*out);
        *size = need + 256;
        *out = static_cast<char*>(std::malloc(*size));
        if (!*out) {
            *size = 0;
            ok = false;
        }
    }
    if (ok) {
        // One byte is held back for the NUL set below, since registry texts may be stored without
        // one.
        DWORD got = *size - 1;
        ok = RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(*out), &got) ==
             ERROR_SUCCESS;
        (*out)[ok && got < *size ? got : 0] = 0;
    }
    RegCloseKey(key);
    return ok;
}

bool xUtilGetInstallDate(char** out, DWORD* size, const char* product, int view)
{
    return xUtilReadUninstallValue(out, size, product, "InstallDate", view);
}

// Splits "8.84.2.1234 Beta" into 8, 84, 2, 1234 and the rest "Beta". Missing parts count as 0. The
// outputs are written only on success, and a null output is skipped.
bool xUtilGetInstalledVersion(WORD* major, WORD* minor, WORD* build, WORD* revision, char* rest,
                              size_t restSize, const char* product, int view)
{
    char* text = nullptr;
    DWORD size = 0;
    if (!xUtilReadUninstallValue(&text, &size, product, "ProductVersion", view)) {
        // The read may have allocated the buffer before it failed.
        std::free(text);
        return false;
    }
    char* parts[4] = {text, nullptr, nullptr, nullptr};
    char* p = text;
    // The dots are overwritten in place, so the parts point into text. At most three dots are
    // split; in "1.2.3.4.5" the last part is "4.5", whose dot then fails the digit test.
    for (int i = 1; i < 4; ++i) {
        char* dot = std::strchr(p, '.');
        if (!dot)
            break;
        *dot = 0;
        p = dot + 1;
        parts[i] = p;
    }
    const char* tail = "";
    // The rest is looked for in the last part found, so a version with fewer than four numbers can
    // carry one too: "8.84 Beta".
    char* blank = std::strchr(p, ' ');
    if (blank) {
        *blank = 0;
        tail = blank + 1;
    }
    WORD numbers[4] = {0, 0, 0, 0};
    bool ok = true;
    for (int i = 0; i < 4 && parts[i]; ++i) {
        for (const char* c = parts[i]; *c; ++c)
            if (!std::isdigit(static_cast<unsigned char>(*c)))
                ok = false;
        numbers[i] = static_cast<WORD>(std::strtoul(parts[i], nullptr, 10));
    }
    if (ok) {
        if (major) *major = numbers[0];
        if (minor) *minor = numbers[1];
        if (build) *build = numbers[2];
        if (revision) *revision = numbers[3];
        if (rest && restSize)
            xUtilStrCpySafe(rest, restSize, tail);
    }
    // parts and tail point into this buffer, so it is released after the rest has been copied out.
    std::free(text);
    return ok;
}

// False also when the version cannot be read or its major number is 0, so false does not prove a
// recent version.
bool xUtilInstalledVersionOlder(const char* product, int major, int minor)
{
    WORD ma = 0, mi = 0;
    if (!xUtilGetInstalledVersion(&ma, &mi, nullptr, nullptr, nullptr, 0, product, UTIL_REGVIEW_ANY))
        return false;
    // Against 8.84 the versions 7.99 and 8.83 are older, 8.84 and 9.0 are not.
    return ma != 0 && (ma < major || (ma == major && mi < minor));
}

// Kind 0 or 1 names one of two products from the string resources; other values take the one
// installed last. The answer is true below version 8.84, and also when no product or version is
// found.
bool xUtilInstalledProductIsOld(HINSTANCE module, int kind)
{
    char names[2][128];
    xUtilLoadString(module, 38100, names[0], sizeof(names[0]));
    xUtilLoadString(module, 38101, names[1], sizeof(names[1]));
    const char* chosen = nullptr;
    if (kind == 0 || kind == 1) {
        chosen = names[kind];
    } else {
        char* dates[2] = {nullptr, nullptr};
        DWORD sizes[2] = {0, 0};
        bool have[2];
        for (int i = 0; i < 2; ++i)
            have[i] = names[i][0] && xUtilGetInstallDate(&dates[i], &sizes[i], names[i], UTIL_REGVIEW_ANY);
        // Install dates in the usual YYYYMMDD form sort as text in the order of time. With equal
        // dates the first product wins.
        if (have[0] && have[1])
            chosen = std::strcmp(dates[1], dates[0]) > 0 ? names[1] : names[0];
        else if (have[0] || have[1])
            chosen = have[0] ? names[0] : names[1];
        std::free(dates[0]);
        std::free(dates[1]);
    }
    // This read tells "no version found" from "not older", which xUtilInstalledVersionOlder
    // reports alike as false.
    WORD ma = 0;
    if (!chosen || !*chosen ||
        !xUtilGetInstalledVersion(&ma, nullptr, nullptr, nullptr, nullptr, 0, chosen, UTIL_REGVIEW_ANY))
        return true;
    return xUtilInstalledVersionOlder(chosen, 8, 84);
}

// Appends text to the multi-string buffer of size bytes when it fits.
static void AppendPort(char* buffer, size_t size, const char* text)
{
    if (!text || !*text)
        return;
    size_t used = xUtilMultiStrSize(buffer);
    if (used + std::strlen(text) + 1 <= size)
        xUtilMultiStrAppend(buffer, text);
}

// Windows 9x: the device keys three levels below "Enum" that are serial ports.
static void SerialPorts9x(HKEY enumKey, int level, char* buffer, size_t size)
{
    char name[256];
    for (DWORD i = 0; RegEnumKeyA(enumKey, i, name, sizeof(name)) == ERROR_SUCCESS; ++i) {
        HKEY sub;
        if (RegOpenKeyExA(enumKey, name, 0, KEY_READ, &sub) != ERROR_SUCCESS)
            continue;
        // Levels 0 and 1 only lead further down; the device values are read at level 2.
        if (level < 2) {
            SerialPorts9x(sub, level + 1, buffer, size);
        } else {
            char port[64] = "", driver[128] = "";
            // One byte less than the arrays hold: they start zeroed, so the texts stay NUL-ended
            // even if stored without a NUL.
            DWORD type, n1 = sizeof(port) - 1, n2 = sizeof(driver) - 1;
            if (RegQueryValueExA(sub, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(port), &n1) ==
                    ERROR_SUCCESS && type == REG_SZ &&
                RegQueryValueExA(sub, "Driver", nullptr, &type, reinterpret_cast<BYTE*>(driver), &n2) ==
                    ERROR_SUCCESS && type == REG_SZ) {
                // The Driver value names the class key of the device, which holds the PortSubClass
                // that decides whether the port is listed.
                std::string cls = std::string("System\\CurrentControlSet\\Services\\Class\\") + driver;
                HKEY clsKey;
                if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, cls.c_str(), 0, KEY_READ, &clsKey) == ERROR_SUCCESS) {
                    BYTE sub1 = 0;
                    DWORD n3 = 1;
                    if (RegQueryValueExA(clsKey, "PortSubClass", nullptr, &type, &sub1, &n3) == ERROR_SUCCESS &&
                        type == REG_BINARY && n3 == 1 && (sub1 == 1 || sub1 == 2))
                        AppendPort(buffer, size, port);
                    RegCloseKey(clsKey);
                }
            }
        }
        RegCloseKey(sub);
    }
}

// Returns a multi-string in a static buffer that the next call overwrites. Null means that the
// registry key could not be opened; an opened key without ports gives an empty list.
const char* xUtilGetSerialPorts()
{
    static char ports[4096];
    // Two NULs make an empty multi-string, which AppendPort needs as its start.
    ports[0] = ports[1] = 0;
    HKEY key;
    if (!IsNtFamily()) {
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Enum", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return nullptr;
        SerialPorts9x(key, 0, ports, sizeof(ports));
        RegCloseKey(key);
        return ports;
    }
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Hardware\\DeviceMap\\SerialComm", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return nullptr;
    // Here the port name is the data of a value, not the value's name.
    for (DWORD i = 0;; ++i) {
        char name[256], data[256];
        DWORD nameLen = sizeof(name), dataLen = sizeof(data) - 1, type = 0;
        LONG rc = RegEnumValueA(key, i, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataLen);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS || type != REG_SZ)
            continue;
        // dataLen is the length read, and a stored text may lack its NUL.
        data[dataLen < sizeof(data) ? dataLen : sizeof(data) - 1] = 0;
        AppendPort(ports, sizeof(ports), data);
    }
    RegCloseKey(key);
    return ports;
}

// ---------------------------------------------------------------- clipboard, programs, system

bool xUtilCopyToClipboard(HWND window, const char* text)
{
    // Checked before the clipboard is opened, so an empty text leaves its present contents alone.
    if (!text || !*text)
        return false;
    if (!OpenClipboard(window))
        return false;
    EmptyClipboard();
    size_t len = std::strlen(text) + 1;
    // The clipboard requires movable memory.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, len);
    bool ok = false;
    if (mem) {
        void* p = GlobalLock(mem);
        if (p) {
            std::memcpy(p, text, len);
            GlobalUnlock(mem);
            ok = SetClipboardData(CF_TEXT, mem) != nullptr;
        }
        // After a successful SetClipboardData the block belongs to the system and must not be
        // freed; in the other cases it is still ours.
        if (!ok)
            GlobalFree(mem);
    }
    CloseClipboard();
    return ok;
}

bool xUtilShellExecute(const char* file, const char* parameters, bool hidden)
{
    HINSTANCE r = ShellExecuteA(nullptr, nullptr, file, parameters, nullptr, hidden ? SW_HIDE : SW_SHOWDEFAULT);
    // ShellExecute returns a number above 32 on success and an error code otherwise; it is not a
    // real module handle.
    return reinterpret_cast<INT_PTR>(r) > 32;
}

// With process given, the caller gets a handle to close with CloseHandle. It can be null even on
// success, when the shell started no new process. *instance is filled after a failure too.
bool xUtilShellExecuteEx(HWND owner, const char* file, const char* parameters, const char* folder,
                         int show, HANDLE* process, HINSTANCE* instance)
{
    SHELLEXECUTEINFOA sei;
    std::memset(&sei, 0, sizeof(sei));
    sei.cbSize = sizeof(sei);
    sei.fMask = process ? SEE_MASK_NOCLOSEPROCESS : 0;
    sei.hwnd = owner;
    sei.lpFile = file;
    sei.lpParameters = parameters;
    sei.lpDirectory = folder;
    sei.nShow = show;
    bool ok = ShellExecuteExA(&sei) != FALSE;
    if (process)
        *process = ok ? sei.hProcess : nullptr;
    if (instance)
        *instance = sei.hInstApp;
    return ok;
}

namespace {
// The lock of the ARP runs: made on first use, deleted at process exit.
struct ArpLock {
    ArpLock() { InitializeCriticalSection(&cs); }
    ~ArpLock() { DeleteCriticalSection(&cs); }
    CRITICAL_SECTION cs;
};
}  // namespace

// Runs the system's arp program hidden, waits for its end and returns whether it could be started;
// its exit code is not looked at. Without parameters "-d" is used.
bool xUtilFlushArpCache(const char* parameters)
{
    static ArpLock lock;
    char system[MAX_PATH];
    UINT n = GetSystemDirectoryA(system, sizeof(system));
    if (n == 0 || n >= sizeof(system))
        return false;
    // the system's own program, never one that the current folder or PATH supplies
    std::string program = Join(system, "arp.exe");
    std::string cmdline = "\"" + program + "\" " + (parameters ? parameters : "-d");
    // One run at a time. The lock is held through the waiting loop below, so other threads wait
    // until the program has ended.
    EnterCriticalSection(&lock.cs);
    STARTUPINFOA si;
    std::memset(&si, 0, sizeof(si));
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi;
    // CreateProcessA takes a writable command line, which c_str() could not give.
    std::string writable = cmdline;
    bool started = CreateProcessA(program.c_str(), &writable[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                  nullptr, system, &si, &pi) != FALSE;
    if (started) {
        CloseHandle(pi.hThread);
        // A plain wait would freeze the windows of the calling thread. WAIT_OBJECT_0 + 1 means
        // that messages have come, and they are dispatched before waiting again; the end of the
        // process or an error leaves the loop. Window procedures can therefore run inside this
        // call.
        while (MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
        CloseHandle(pi.hProcess);
    }
    LeaveCriticalSection(&lock.cs);
    return started;
}

void xUtilFlushArpEntry(uint32_t address)
{
    if (address == 0)
        return;
    // The bytes are printed in memory order, so address is expected in network byte order. The
    // longest text has 18 characters and fits params.
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&address);
    char params[32];
    std::snprintf(params, sizeof(params), "-d %u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    xUtilFlushArpCache(params);
}

bool xUtilGetComCtlVersion(DWORD* major, DWORD* minor)
{
    HMODULE lib = LoadLibraryA("comctl32.dll");
    if (!lib) {
        XTRACE("xUtilGetComCtlVersion", "Could not load comctl32.dll!");
        return false;
    }
    typedef HRESULT(CALLBACK * DllGetVersionFn)(DLLVERSIONINFO*);
    auto fn = reinterpret_cast<DllGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(lib, "DllGetVersion")));
    DLLVERSIONINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbSize = sizeof(info);
    // 4.0 is the answer for a library that cannot tell its version. The function still returns
    // true then; false is kept for a library that could not be loaded.
    DWORD ma = 4, mi = 0;
    if (!fn) {
        XTRACE("xUtilGetComCtlVersion", "Could not get comctl32.dll version info (%s)!", "no function pointer");
    } else if (FAILED(fn(&info))) {
        XTRACE("xUtilGetComCtlVersion", "Could not get comctl32.dll version info (%s)!", "function returned ERROR");
    } else {
        ma = info.dwMajorVersion;
        mi = info.dwMinorVersion;
    }
    FreeLibrary(lib);
    if (major)
        *major = ma;
    if (minor)
        *minor = mi;
    return true;
}

bool xUtilIsComCtlVersion(DWORD major, DWORD minor)
{
    // The version is read once and a failure is remembered as well. With 5.82 loaded, 4.90 and
    // 5.80 give true and 6.0 gives false.
    static int state = 0;  // 0 not read, 1 known, -1 unreadable
    static DWORD ma = 0, mi = 0;
    if (state == 0)
        state = xUtilGetComCtlVersion(&ma, &mi) ? 1 : -1;
    if (state < 0)
        return false;
    return major < ma || (major == ma && mi >= minor);
}

// Starts from the system's message font and changes size and style. Without bold the weight of
// that font is kept. The caller owns the result and releases it with DeleteObject.
HFONT xUtilCreateFont(HDC dc, int points, bool bold, bool italic, bool underline)
{
    NONCLIENTMETRICSA ncm;
    std::memset(&ncm, 0, sizeof(ncm));
    // the size without the padded border, understood by every version
    ncm.cbSize = offsetof(NONCLIENTMETRICSA, iPaddedBorderWidth);
    LOGFONTA lf;
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0))
        lf = ncm.lfMessageFont;
    else
        GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    // A negative height asks for the character height without internal leading. A point is 1/72
    // inch: 9 points at 96 dpi give 9 * 96 / 72 = 12, thus -12. Fractions are cut off.
    lf.lfHeight = -(points * GetDeviceCaps(dc, LOGPIXELSY) / 72);
    lf.lfWidth = 0;
    if (bold)
        lf.lfWeight = FW_BOLD;
    lf.lfItalic = italic ? TRUE : FALSE;
    lf.lfUnderline = underline ? TRUE : FALSE;
    return CreateFontIndirectA(&lf);
}

// ---------------------------------------------------------------- time

void xUtilUnixTimeToSystemTime(int64_t seconds, SYSTEMTIME* local)
{
    // FILETIME counts steps of 100 ns from 1601, and 11644473600 seconds lie between 1601 and
    // 1970. Second 0 becomes 116444736000000000.
    uint64_t ticks = static_cast<uint64_t>(seconds + 11644473600LL) * 10000000ULL;
    FILETIME utc, loc;
    utc.dwLowDateTime = static_cast<DWORD>(ticks);
    utc.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    FileTimeToLocalFileTime(&utc, &loc);
    FileTimeToSystemTime(&loc, local);
}

static bool IsFieldLetter(char c)
{
    // strchr also finds the closing NUL, so without the first test the end of the pattern would
    // pass for a field letter.
    return c && std::strchr("hmsMDY", c) != nullptr;
}

// Pattern and text are walked side by side and must end together. A null output drops its field.
// Values are stored as they are read, so some outputs may be set although the result is false, and
// their ranges are not checked.
bool xUtilParseDateTime(const char* text, const char* pattern, int* hour, int* minute, int* second,
                        int* month, int* day, int* year)
{
    if (!text || !pattern)
        return false;
    const char* t = text;
    const char* p = pattern;
    while (*t || *p) {
        if (IsFieldLetter(*p)) {
            char letter = *p;
            size_t run = 0;
            while (p[run] == letter)
                ++run;
            const char* after = p + run;
            int value = 0;
            size_t digits = 0;
            auto add = [&](char c) {
                // Stops at nine digits, so value stays at or below 999999999 and cannot overflow;
                // further digits are counted but dropped.
                if (value < 100000000)
                    value = value * 10 + (c - '0');
                ++digits;
            };
            // Without a separator the number of letters fixes the width: "YYYYMMDD" splits
            // "19991231" into 1999, 12 and 31. A text that is too short fails at its NUL, which is
            // no digit.
            if (IsFieldLetter(*after)) {
                for (size_t i = 0; i < run; ++i) {
                    if (!std::isdigit(static_cast<unsigned char>(t[i])))
                        return false;
                    add(t[i]);
                }
                t += run;
            } else {
                // With a separator, or the end of the pattern, behind the field, the number of
                // letters does not matter: "h:mm" reads "12:5" as 12 and 5.
                while (*t && *t != *after) {
                    if (!std::isdigit(static_cast<unsigned char>(*t)))
                        return false;
                    add(*t++);
                }
                if (digits == 0)
                    return false;
            }
            int* out = nullptr;
            switch (letter) {
            case 'h': out = hour; break;
            case 'm': out = minute; break;
            case 's': out = second; break;
            case 'M': out = month; break;
            case 'D': out = day; break;
            case 'Y': out = year; break;
            }
            if (out)
                *out = value;
            p = after;
            continue;
        }
        // A run of white space matches a run of another length or kind, for instance one blank
        // against three.
        if (std::isspace(static_cast<unsigned char>(*t)) && std::isspace(static_cast<unsigned char>(*p))) {
            while (std::isspace(static_cast<unsigned char>(*t)))
                ++t;
            while (std::isspace(static_cast<unsigned char>(*p)))
                ++p;
            continue;
        }
        if (*p != *t)
            return false;
        ++p;
        ++t;
    }
    return true;
}

// Milliseconds since the start of 1900, with no time zone applied; 0 means not readable. The
// separator at index 4 or 2 picks the format, so the fields before it need their full width: a
// date starting with "1/2/" gives 0. Only the form with leading year and slashes has milliseconds,
// and there they are required.
uint64_t xUtilParseTimestamp(const char* text)
{
    if (!text || std::strlen(text) < 5)
        return 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    if (text[4] == '/') {
        if (std::sscanf(text, "%4d/%2d/%2d %2d:%2d:%2d,%3d", &y, &mo, &d, &h, &mi, &s, &ms) != 7)
            return 0;
    } else if (text[4] == '-') {
        if (std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6)
            return 0;
    } else if (text[2] == '/') {
        if (std::sscanf(text, "%2d/%2d/%4d %2d:%2d:%2d", &mo, &d, &y, &h, &mi, &s) != 6)
            return 0;
    } else if (text[2] == '.') {
        if (std::sscanf(text, "%2d.%2d.%4d %2d:%2d:%2d", &d, &mo, &y, &h, &mi, &s) != 6)
            return 0;
    } else {
        return 0;
    }
    // a month outside 1 to 12 would index past the table of month lengths
    if (y < 1901 || mo < 1 || mo > 12)
        return 0;
    static const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Counts the leap days from 1901 up to and including year y by the Gregorian rule. For 2000
    // that is 25 - 1 + 1 = 25, as 2000 is a leap year itself.
    int64_t leapDays = (y / 4 - 1900 / 4) - (y / 100 - 1900 / 100) + (y / 400 - 1900 / 400);
    int64_t days = 365LL * (y - 1900) + leapDays;
    for (int m = 1; m < mo; ++m)
        days += monthDays[m - 1];
    days += d - 1;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The leap day of the year itself is in the count already but has not come yet in January and
    // February. For 1 January 2000: 36500 + 25 - 1 = 36524 days.
    if (leap && mo <= 2)
        --days;
    int64_t total = days * 86400000LL + h * 3600000LL + mi * 60000LL + s * 1000LL + ms;
    return static_cast<uint64_t>(total);
}

int xUtilInvalidHeaps()
{
    HANDLE heaps[256];
    DWORD count = GetProcessHeaps(256, heaps);
    int invalid = 0;
    for (DWORD i = 0; i < count && i < 256; ++i) {
        // With a null block HeapValidate checks the whole heap, which can take long when there are
        // many blocks.
        if (!HeapValidate(heaps[i], 0, nullptr)) {
            XTRACE("xUtilInvalidHeaps", "Heap %p is damaged!", heaps[i]);
            ++invalid;
        }
    }
    return invalid;
}

UINT xUtilHeapCheckMessage()
{
    // The system gives the same number for the same text in every process of the session, so
    // separate programs can agree on the message. It is registered on the first call and then
    // kept.
    static const UINT message = RegisterWindowMessageA("SkyraHeapCheck");
    return message;
}
