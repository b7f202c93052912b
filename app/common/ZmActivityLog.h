// Device activity logging of the main edition: per-device log files in the folder "Log",
// the per-device [Logging] keys, the open and save dialogs of log files, and the small
// settings tree through which device options are edited.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstddef>

struct ObjOption;

// Log classes: bits of "%s_LogMask".
enum : unsigned {
    ACTIVITYLOG_WAN = 1,
    ACTIVITYLOG_ABPORT = 2,
    ACTIVITYLOG_CAPI = 4,
    ACTIVITYLOG_FIREWALL = 8,
    ACTIVITYLOG_WLAN = 16,
    ACTIVITYLOG_VPN = 32,
    ACTIVITYLOG_DEVICE = 64,
    ACTIVITYLOG_VRRP = 128,
    ACTIVITYLOG_VCM = 256,
    ACTIVITYLOG_ALL = 511,
};

// Keeps the standard-output switch and the ini file, creates "Log" in the roaming
// settings folder and moves the settings of older versions to their per-device keys.
void ActivityLogInit(bool logToStdout, const char* iniPath, const char* listPath);
// The same with a given log folder.
void ActivityLogInitFolder(bool logToStdout, const char* iniPath, const char* listPath, const char* logFolder);
// Closes the open log file.
void ActivityLogClose();
// The ini file given at set-up; empty before and after.
const char* ActivityLogIniPath();
// The log folder given at set-up (with a trailing backslash); empty before and after.
const char* ActivityLogFolder();

// Appends line to the device's log file when the device logs one of the class bits;
// false when nothing was written (not logged, or the file could not be written: traced).
bool ActivityLogWrite(const char* deviceKey, unsigned classBits, const char* line);
// The file name for a pattern at a time: strftime first, then "%N" as the device key
// with the characters that no file name may hold replaced; false for an empty result.
bool ActivityLogFileName(const char* pattern, const char* deviceKey, const struct tm* when, char* name,
                         size_t size);

void ActivityLogSetDefaults(const char* iniPath, const char* deviceKey, bool on);
void ActivityLogWriteSettings(const char* iniPath, const char* deviceKey, const char* pattern, unsigned mask);
// pattern holds MAX_PATH characters; true when the mask is not 0.
bool ActivityLogReadSettings(const char* iniPath, const char* deviceKey, char* pattern, unsigned* mask);
void ActivityLogDeleteSettings(const char* iniPath, const char* deviceKey);

// True when the file's first line begins with the log header.
bool IsActivityLogFile(const char* path);
// Save and open dialogs in the log folder; true when a file was chosen. The open dialog
// refuses a file that is no activity-log file and stays open.
bool xDlgActivityLogSaveFile(HWND owner, char* file, size_t size);
bool xDlgActivityLogOpenFile(HWND owner, char* file, size_t size);

// Settings tree: check items and choice groups of the options from first on.
void xDlgSettingsTreeFill(HWND tree, const char* deviceKey, ObjOption* first, const char* iniPath);
void xDlgSettingsTreeClick(HWND tree, HTREEITEM node);
// The tree's notification: a click on an item, or the space key on the selected one, changes
// it. True for the space key, whose answer must be TRUE so that the tree does not search for it.
bool xDlgSettingsTreeNotify(HWND tree, const NMHDR* header);
void xDlgSettingsTreeStore(HWND tree, const char* deviceKey, ObjOption* first, const char* iniPath);
void xDlgSettingsTreeFree(HWND tree);
