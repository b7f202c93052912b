// Settings folders of the program: the program folder or folders of the maker and the
// product below the common, local and roaming application-data folders, with a
// sub-folder per further installation recorded in the maker's "Installs.ini".
#pragma once
#include <cstddef>

// Locations passed by callers.
enum : unsigned {
    SETTINGS_LOCATION_COMMON = 1,   // common folder of this installation, or program folder
    SETTINGS_LOCATION_LOCAL = 2,    // local (non-roaming) user folder
    SETTINGS_LOCATION_ROAMING = 3,  // roaming user folder
    SETTINGS_LOCATION_CURRENT = 4,  // current settings folder
};

class CSettingsPath {
public:
    // Computes all folders and chooses the current settings folder; an empty ini name
    // means "<executable up to its first point>.ini". True when the names are given and
    // the current settings folder is known.
    static bool Initialize(const char* iniName, const char* maker, const char* product, bool roaming);
    // Full path of a settings file or folder name for a location, in a static buffer
    // valid until the next call; moves an old copy out of the program folder first and
    // creates the folder. Null for location 0 or above 4.
    static const char* GetFileWithPath(const char* name, unsigned location);
    static void Exit();
};

// The process-wide state behind CSettingsPath (written once by Initialize).
class CSettingsPath_ {
public:
    // Moves name from the program folder to the location's folder when due; false only
    // for an empty name or a failed move.
    static bool CheckMoveAppDataProgram(const char* name, unsigned location);
    static bool InitCurrentSettingsPath(bool roaming);

    // Folder of a location (1 to 4, each with a trailing backslash) as computed.
    static const char* Folder(unsigned location);
    static const char* ProgramFolder();
    static const char* IniName();
    static bool IsPerInstallation();
    static bool IsWritable();
};

// For a path that does not exist: creates its folder and the file, and with deleteIt
// deletes the file again; true when all of that worked.
bool IsFileCreateAndDeleteable(const char* path, bool deleteIt);
// An empty path means the ini file in the program folder.
bool IsSettingsFileWritable(const char* path);
bool IsUserAppDataFolderUsed();
// Records [Options] "UseUserAppDataFolder" in the ini file (as the system version needs).
bool WriteUseUserAppDataFolder(const char* iniPath, bool use);
const char* GetLocationFolder(unsigned location);
// Copies folder plus name into a target folder that this call creates.
bool CopySettingsFileToFolder(const char* sourceFolder, const char* targetFolder, const char* name,
                              bool overwrite);
// The folder part of path exists or was created.
bool CreateFolderOfFile(const char* path);
