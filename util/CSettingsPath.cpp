// Settings folders of the program (see CSettingsPath.h).
#include "util/CSettingsPath.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "util/ustring.h"
#include "util/usystem.h"
#include "util/utrace.h"

// Works out in which folders the program keeps its settings and hands out full file paths.
// CSettingsPath::Initialize fills g_settings in a fixed order: names, program folder, write tests,
// the sub-folder of this installation, locations 1 to 3; InitCurrentSettingsPath then picks
// location 4, the folder in current use. GetFileWithPath and the small getters read that state, so
// they need Initialize before them. Files still lying in the program folder are moved out by
// CheckMoveAppDataProgram when the installation has its own data folders. The state is one global
// without a lock.
UTIL_TRACE_MODULE("CSettingsPath.cpp", "Lib.UtilCpp")

namespace {

// Location 1 is the common folder or the program folder, 2 the local one, 3 the roaming one and 4
// the one in use. Folders are joined to file names without a separator, so they have to end in a
// backslash.
struct SettingsState {
    std::string maker, product, iniName;
    std::string programFolder;
    std::string location[5];  // 1 to 4 used
    bool perInstallation = false;
    bool writable = false;
    char result[2 * MAX_PATH + 2] = "";
};

SettingsState g_settings;

bool IsVistaOrLater()
{
    DWORD v = GetVersion();
    return (v & 0x80000000u) == 0 && (v & 0xff) >= 6;
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string WithBackslash(std::string s)
{
    if (!s.empty() && s.back() != '\\')
        s += '\\';
    return s;
}

std::string ShellFolder(int id)
{
    char path[MAX_PATH + 2];
    return xUtilGetShellFolder(id, path) ? std::string(path) : std::string();
}

// "Install<digits>\" as written for a further installation.
bool IsValidSubFolder(const char* value)
{
    // Accepts "Install2\"; rejects "Install\" for want of a digit and "Install2\x\" because
    // nothing may follow the backslash.
    if (std::strncmp(value, "Install", 7) != 0)
        return false;
    const char* p = value + 7;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    while (std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    return p[0] == '\\' && p[1] == 0;
}

// The sub-folder of this installation from "Installs.ini", allocating one when due.
std::string InstallationSubFolder(const std::string& installsIni, bool installsWritable)
{
    const SettingsState& s = g_settings;
    const char* section = s.product.c_str();
    const char* key = s.programFolder.c_str();
    // The first installation gets "." and Count 1, meaning no sub-folder. A second program folder
    // finds Count 1 and no entry of its own, takes "Install2\" and raises Count to 2; on later
    // starts its entry is found and returned.
    UINT count = GetPrivateProfileIntA(section, "Count", 0, installsIni.c_str());
    char text[32];
    if (count == 0) {
        if (installsWritable) {
            xUtilCreatePath((WithBackslash(ShellFolder(35)) + s.maker + "\\").c_str());
            WritePrivateProfileStringA(section, key, ".", installsIni.c_str());
            WritePrivateProfileStringA(section, "Count", "1", installsIni.c_str());
        }
        return std::string();
    }
    char value[MAX_PATH + 1] = "";
    GetPrivateProfileStringA(section, key, "", value, sizeof(value), installsIni.c_str());
    if (std::strcmp(value, ".") == 0)
        return std::string();
    // anything but a sub-folder this code wrote counts as missing, so that a planted
    // value cannot send the settings elsewhere
    if (IsValidSubFolder(value))
        return value;
    if (!installsWritable)
        return std::string();
    std::snprintf(text, sizeof(text), "Install%u\\", count + 1);
    std::string sub = text;
    WritePrivateProfileStringA(section, key, sub.c_str(), installsIni.c_str());
    std::snprintf(text, sizeof(text), "%u", count + 1);
    WritePrivateProfileStringA(section, "Count", text, installsIni.c_str());
    return sub;
}

}  // namespace

bool CreateFolderOfFile(const char* path)
{
    if (!path)
        return false;
    const char* slash = std::strrchr(path, '\\');
    if (!slash)
        return true;
    std::string folder(path, static_cast<size_t>(slash - path));
    if (folder.empty())
        return true;
    DWORD attr = GetFileAttributesA(folder.c_str());
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    // ERROR_PATH_NOT_FOUND tells that a parent folder is missing, the one case in which the whole
    // chain has to be built.
    if (CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() != ERROR_PATH_NOT_FOUND)
        return true;
    return xUtilCreatePath(folder.c_str());
}

bool IsFileCreateAndDeleteable(const char* path, bool deleteIt)
{
    if (!path || !*path) {
        XTRACE("IsFileCreateAndDeleteable", "Called without file to check");
        return false;
    }
    // An existing file is refused, since the test would otherwise delete it at the end.
    if (Exists(path)) {
        XTRACE("IsFileCreateAndDeleteable", "Called with existing file '%s'", path);
        return false;
    }
    CreateFolderOfFile(path);
    FILE* f = std::fopen(path, "a");
    if (!f)
        return false;
    std::fclose(f);
    if (deleteIt && !DeleteFileA(path)) {
        XTRACE("IsFileCreateAndDeleteable", "Error deleting temporary created file -> %s\n", path);
        return false;
    }
    return true;
}

bool IsSettingsFileWritable(const char* path)
{
    std::string p = path && *path ? std::string(path) : g_settings.programFolder + g_settings.iniName;
    if (Exists(p)) {
        FILE* f = std::fopen(p.c_str(), "a");
        if (!f)
            return false;
        std::fclose(f);
        return true;
    }
    return IsFileCreateAndDeleteable(p.c_str(), true);
}

bool IsUserAppDataFolderUsed()
{
    const SettingsState& s = g_settings;
    if (!s.writable)
        return true;
    // The switch is read from the ini file in location 3 and not from the one in use, because it
    // decides which one that will be. Without an entry the default counts.
    int def = IsVistaOrLater() && s.perInstallation ? 1 : 0;
    std::string ini = s.location[3] + s.iniName;
    return GetPrivateProfileIntA("Options", "UseUserAppDataFolder", def, ini.c_str()) != 0;
}

bool WriteUseUserAppDataFolder(const char* iniPath, bool use)
{
    CreateFolderOfFile(iniPath);
    bool vista = IsVistaOrLater();
    // A null value removes the key and leaves the default to IsUserAppDataFolderUsed. Before
    // Vista, true writes "1" and false removes the key; from Vista on, true removes it and false
    // writes "0".
    const char* value = use ? (vista ? nullptr : "1") : (vista ? "0" : nullptr);
    return WritePrivateProfileStringA("Options", "UseUserAppDataFolder", value, iniPath) != FALSE;
}

const char* GetLocationFolder(unsigned location)
{
    const SettingsState& s = g_settings;
    if (location == 3)
        return IsVistaOrLater() ? s.location[3].c_str() : s.location[1].c_str();
    if (location == 2)
        return s.location[2].c_str();
    return s.location[1].c_str();
}

bool CopySettingsFileToFolder(const char* sourceFolder, const char* targetFolder, const char* name,
                              bool overwrite)
{
    std::string from = WithBackslash(sourceFolder ? sourceFolder : "");
    std::string to = WithBackslash(targetFolder ? targetFolder : "");
    if (!xUtilCreatePath(to.c_str()))
        return false;
    return CopyFileA((from + name).c_str(), (to + name).c_str(), !overwrite) != FALSE;
}

bool CSettingsPath_::CheckMoveAppDataProgram(const char* name, unsigned location)
{
    const SettingsState& s = g_settings;
    if (!name || !*name)
        return false;
    std::string folder = GetLocationFolder(location);
    if (!s.perInstallation || folder.empty())
        return true;
    std::string oldPath = s.programFolder + name;
    std::string newPath = folder + name;
    if (Exists(newPath) || !Exists(oldPath))
        return true;
    xUtilCreatePath(folder.c_str());
    bool moved;
    // A name ending in a backslash stands for a folder and needs the tree functions. For a single
    // file MOVEFILE_COPY_ALLOWED permits another volume, and the fallback CopyFileA leaves the old
    // file in place.
    if (oldPath.back() == '\\')
        moved = xUtilMovePath(oldPath.c_str(), newPath.c_str()) ||
                xUtilCopyTree(oldPath.c_str(), newPath.c_str(), true, false);
    else
        moved = MoveFileExA(oldPath.c_str(), newPath.c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH) ||
                CopyFileA(oldPath.c_str(), newPath.c_str(), TRUE);
    if (!moved) {
        XTRACE("CSettingsPath_::CheckMoveAppDataProgram", "Failed to move '%s' from '%s' to '%s'!\n", name,
               s.programFolder.c_str(), folder.c_str());
        return false;
    }
    return true;
}

bool CSettingsPath_::InitCurrentSettingsPath(bool roaming)
{
    SettingsState& s = g_settings;
    bool vista = IsVistaOrLater();
    unsigned moveTo = vista && roaming ? 3 : 1;
    // If the ini file cannot be moved, the program folder stays the base, so the old settings are
    // still found.
    std::string base = CheckMoveAppDataProgram(s.iniName.c_str(), moveTo) ? s.location[1] : s.programFolder;
    std::string candidate = IsUserAppDataFolderUsed() ? s.location[3] : base;
    std::string candidateIni = candidate + s.iniName;
    std::string baseIni = base + s.iniName;
    // The two differ when location 3 was chosen and is another folder; a missing ini file there
    // means first use. The base file can ask to be copied over, and a failed copy falls back to
    // the base.
    if (candidateIni != baseIni && !Exists(candidateIni)) {
        if (GetPrivateProfileIntA("Options", "OnFirstInitCopyFromAppDataFolder", 0, baseIni.c_str()) != 0) {
            if (!CopySettingsFileToFolder(base.c_str(), candidate.c_str(), s.iniName.c_str(), false)) {
                candidate = base;
                XTRACE("CSettingsPath_::InitCurrentSettingsPath", "Fallback to \"%s\"", base.c_str());
            }
        } else if (!vista) {
            // Before Vista the default without a file is 0, so this point is reached just when
            // s.writable is false. Storing 1 makes later starts choose location 3 again.
            WriteUseUserAppDataFolder(candidateIni.c_str(), true);
        }
    }
    s.location[4] = candidate;
    if (candidate.empty())
        return false;
    xUtilCreatePath(candidate.c_str());
    return true;
}

const char* CSettingsPath_::Folder(unsigned location)
{
    return location >= 1 && location <= 4 ? g_settings.location[location].c_str() : "";
}

const char* CSettingsPath_::ProgramFolder()
{
    return g_settings.programFolder.c_str();
}

const char* CSettingsPath_::IniName()
{
    return g_settings.iniName.c_str();
}

bool CSettingsPath_::IsPerInstallation()
{
    return g_settings.perInstallation;
}

bool CSettingsPath_::IsWritable()
{
    return g_settings.writable;
}

bool CSettingsPath::Initialize(const char* iniName, const char* maker, const char* product, bool roaming)
{
    SettingsState& s = g_settings;
    if (iniName && *iniName) {
        s.iniName = iniName;
    } else {
        char module[MAX_PATH] = "";
        GetModuleFileNameA(nullptr, module, sizeof(module));
        const char* slash = std::strrchr(module, '\\');
        std::string file = slash ? slash + 1 : module;
        // Cut at the first dot: "Tool.x64.exe" gives "Tool.ini".
        s.iniName = file.substr(0, file.find('.')) + ".ini";
    }
    s.maker = maker ? maker : "";
    s.product = product ? product : "";
    s.programFolder = xUtilGetProgramFolder();
    std::string common = ShellFolder(35), local = ShellFolder(28), roamingFolder = ShellFolder(26);

    bool programIniWritable = IsSettingsFileWritable((s.programFolder + s.iniName).c_str());
    bool installsWritable = false;
    std::string installsIni;
    if (!common.empty()) {
        installsIni = common + s.maker + "\\Installs.ini";
        installsWritable = IsSettingsFileWritable(installsIni.c_str());
    }
    s.writable = programIniWritable || installsWritable;
    s.perInstallation = false;

    if (!common.empty() && !local.empty() && !roamingFolder.empty()) {
        // Own data folders are used when Installs.ini can be written and the program sits under
        // Program Files or cannot write its ini file beside itself. A writable copy elsewhere
        // keeps location 1 in the program folder.
        s.perInstallation = installsWritable && (xUtilIsUnderProgramFiles(s.programFolder.c_str()) || !programIniWritable);
        std::string sub = InstallationSubFolder(installsIni, installsWritable);
        // With maker M, product P and the second installation the tail is "M\Install2\P\"; the
        // first installation has no middle part.
        std::string tail = s.maker + "\\" + sub + s.product + "\\";
        s.location[1] = s.perInstallation ? common + tail : s.programFolder;
        s.location[2] = local + tail;
        s.location[3] = roamingFolder + tail;
    } else {
        s.location[1] = common.empty() ? s.programFolder : common;
        s.location[2] = local.empty() ? s.programFolder : local;
        s.location[3] = roamingFolder.empty() ? s.programFolder : roamingFolder;
    }
    if (s.iniName.empty() || s.product.empty() || s.maker.empty())
        return false;
    return CSettingsPath_::InitCurrentSettingsPath(roaming);
}

const char* CSettingsPath::GetFileWithPath(const char* name, unsigned location)
{
    SettingsState& s = g_settings;
    if (location == 0) {
        XTRACE("CSettingsPath::GetFileWithPath", "No location specified!");
        return nullptr;
    }
    if (location >= 5) {
        XTRACE("CSettingsPath::GetFileWithPath", "Invalid location specified: %u!", location);
        return nullptr;
    }
    if (!name)
        name = "";
    // When the settings in use live in location 1, requests for 2 or 3 are answered with location
    // 1 as well, which keeps the files of such a copy together. A per-installation setup is the
    // exception, for 3 from Vista on. Case is ignored, as Windows does in paths.
    bool currentIsCommon = _stricmp(s.location[4].c_str(), s.location[1].c_str()) == 0;
    const std::string* folder = &s.location[1];
    if (location == 4)
        folder = &s.location[4];
    else if (location == 3 && ((IsVistaOrLater() && s.perInstallation) || !currentIsCommon))
        folder = &s.location[3];
    else if (location == 2 && (s.perInstallation || !currentIsCommon))
        folder = &s.location[2];
    // Each successful call overwrites the one shared buffer, so the caller has to copy the path
    // before asking for another; a longer path is cut to the buffer's size.
    std::snprintf(s.result, sizeof(s.result), "%s%s", folder->c_str(), name);
    CSettingsPath_::CheckMoveAppDataProgram(name, location);
    CreateFolderOfFile(s.result);
    return s.result;
}

void CSettingsPath::Exit()
{
    // The folder strings and flags stay, so paths can still be asked for afterwards.
    g_settings.maker.clear();
    g_settings.product.clear();
    g_settings.iniName.clear();
}
