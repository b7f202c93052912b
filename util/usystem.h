// System functions of the utility library: folders and files, paths, ini values, the
// registry (autostart, installed products, serial ports), clipboard, started
// programs, the ARP cache, the common-controls version, fonts and time conversions.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

// Paths

// The executable's folder with a trailing backslash, normalised, cached; empty when the
// module name cannot be read.
const char* xUtilGetProgramFolder();
// Shell folder (CSIDL; below 1 means 26, roaming application data) with a trailing
// backslash into target (MAX_PATH) when given; SHFOLDER.DLL is loaded for each call.
bool xUtilGetShellFolder(int id, char* target);
// True when folder (empty or null: the program folder) begins with the Program Files
// folder, ignoring case.
bool xUtilIsUnderProgramFiles(const char* folder);
// Appends a backslash to a non-empty path without one, in place.
char* xUtilAddBackslash(char* path);
// Removes "\." parts and "\.." parts with the folder before them, in place.
char* xUtilNormalizePath(char* path);

// The number of the process's heaps that fail HeapValidate (0: all whole; traced per heap).
int xUtilInvalidHeaps();
// The registered message every window of the window base answers with 1 + xUtilInvalidHeaps():
// the end-to-end tests' probe asks a running program with it.
UINT xUtilHeapCheckMessage();

// Folders and files

// Creates a folder and its missing parents; true when the folder itself was created
// (false when it existed already).
bool xUtilCreatePath(const char* path);
// Copies every entry of source into target (created); true when all was copied.
bool xUtilCopyTree(const char* source, const char* target, bool failIfExists, bool continueOnFailure);
// Moves every entry of source into target and removes source; stops at the first failure.
bool xUtilMoveTree(const char* source, const char* target);
// MoveFileA on the same drive, xUtilMoveTree across drives.
bool xUtilMovePath(const char* oldPath, const char* newPath);
enum : unsigned {
    UTIL_DELTREE_REMOVE_ROOT = 1,     // remove the folder itself too
    UTIL_DELTREE_ON_REBOOT = 2,       // schedule what cannot be deleted now
};
// Deletes the folder's contents depth first; true when all was deleted or scheduled.
bool xUtilDeleteTree(const char* folder, unsigned flags);
// Schedules a file for deletion at the next system start.
bool xUtilDeleteOnReboot(const char* file);
enum : unsigned {
    UTIL_FINDFILE_NAME_ONLY = 1,  // the found name without the pattern's folder
    UTIL_FINDFILE_SHORT = 2,      // the short (8.3) name
    UTIL_FINDFILE_CLOSE = 4,      // close the search after this result
};
// A pattern starts a new search, null continues it; one search at a time, the result
// in static storage; null (and the search closed) at the end.
const char* xUtilFindFile(const char* pattern, unsigned flags);

// Ini files

bool xUtilWriteProfileInt(const char* section, const char* key, int value, const char* iniFile);
// Writes the elements of the multi-string as "a;b;c;". Elements that do not fit into
// 1024 bytes are left out (traced); the result is then false.
bool xUtilWriteProfileList(const char* list, const char* iniFile, const char* section, const char* key);

// Registry and installed programs

// Run value of the current user: name from the window title up to its first blank (or
// the executable's name), data the quoted executable path and the parameters.
bool xUtilAutostartSet(HWND window, const char* parameters);
void xUtilAutostartRemove(HWND window);
bool xUtilAutostartQuery(HWND window);
enum : int {
    UTIL_REGVIEW_ANY = 0,  // 32-bit view, then 64-bit view
    UTIL_REGVIEW_32 = 1,
    UTIL_REGVIEW_64 = 2,
};
// Value of the product's Uninstall key into a heap buffer (*out, reused when large
// enough, free with xUtilFree; *size is its size).
bool xUtilReadUninstallValue(char** out, DWORD* size, const char* product, const char* value, int view);
bool xUtilGetInstallDate(char** out, DWORD* size, const char* product, int view);
// "ProductVersion" as four 16-bit numbers and the text after the first blank (rest of
// restSize bytes, may be null); false when missing or a part holds a non-digit.
bool xUtilGetInstalledVersion(WORD* major, WORD* minor, WORD* build, WORD* revision, char* rest,
                              size_t restSize, const char* product, int view);
// True when installed with a major version above 0 and older than major.minor.
bool xUtilInstalledVersionOlder(const char* product, int major, int minor);
// kind 0 this program (string 38100), 1 the configuration program (38101), 2 the one of
// both installed later; true when older than 8.84 or when none is installed.
bool xUtilInstalledProductIsOld(HINSTANCE module, int kind);
// Serial port names as one static multi-string; null when the key cannot be opened.
const char* xUtilGetSerialPorts();
bool xUtilIsNative64Bit();

// Clipboard, programs and system

bool xUtilCopyToClipboard(HWND window, const char* text);
bool xUtilShellExecute(const char* file, const char* parameters, bool hidden);
bool xUtilShellExecuteEx(HWND owner, const char* file, const char* parameters, const char* folder,
                         int show, HANDLE* process, HINSTANCE* instance);
// Runs the system's arp program (system folder) hidden with parameters ("-d" when
// null) and waits while dispatching messages; one run at a time. True when it started.
bool xUtilFlushArpCache(const char* parameters);
// Deletes one entry (IPv4 address in network order); nothing for 0.
void xUtilFlushArpEntry(uint32_t address);
bool xUtilGetComCtlVersion(DWORD* major, DWORD* minor);
// True when the installed comctl32 is at least major.minor (read once).
bool xUtilIsComCtlVersion(DWORD major, DWORD minor);
// The message font at points for the device's vertical resolution.
HFONT xUtilCreateFont(HDC dc, int points, bool bold, bool italic, bool underline);

// Time

void xUtilUnixTimeToSystemTime(int64_t seconds, SYSTEMTIME* local);
// Reads text after pattern (fields of "hmsMDY"); outputs may be null.
bool xUtilParseDateTime(const char* text, const char* pattern, int* hour, int* minute, int* second,
                        int* month, int* day, int* year);
// Milliseconds since 1900-01-01 of a time stamp in one of four layouts; 0 when unreadable.
uint64_t xUtilParseTimestamp(const char* text);
