// The about box (dialog 11000): product lines, version and link date, years, a link.
#pragma once
#include <windows.h>
#include <cstdint>

enum : unsigned {
    UTIL_ABOUT_BITMAP_HANDLE = 0x001,
    UTIL_ABOUT_TITLE_ID = 0x002,
    UTIL_ABOUT_LINE1_ID = 0x004,
    UTIL_ABOUT_LINE2_ID = 0x008,
    UTIL_ABOUT_VERSION_NUMBERS = 0x010,
    UTIL_ABOUT_YEARS_NUMBERS = 0x020,
    UTIL_ABOUT_LINE3_ID = 0x040,
    UTIL_ABOUT_LINE4_ID = 0x080,
    UTIL_ABOUT_LINK_ID = 0x100,
    UTIL_ABOUT_AT_CURSOR = 0x200,
};

struct UTIL_ABOUT_VERSION {
    uint16_t major, minor, build, revision;
    SYSTEMTIME date;
};

// Filled by the caller. A text field holds a string id instead when its flag is set
// (use UTIL_ABOUT_ID(id)).
struct UTIL_ABOUT_INFO {
    unsigned flags;
    HINSTANCE module;
    HWND owner;
    const char* title;
    const char* line1;
    const char* line2;
    const char* line3;
    const char* line4;
    const char* link;
    HBITMAP bitmap;         // with UTIL_ABOUT_BITMAP_HANDLE
    unsigned bitmapId;      // otherwise a bitmap resource of the module (0: none)
    UTIL_ABOUT_VERSION version;  // with UTIL_ABOUT_VERSION_NUMBERS
    const char* versionText;     // otherwise
    uint16_t firstYear, lastYear;  // with UTIL_ABOUT_YEARS_NUMBERS
    const char* yearsText;         // otherwise
    const char* versionSuffix;
};

#define UTIL_ABOUT_ID(id) reinterpret_cast<const char*>(static_cast<uintptr_t>(id))

// Shows the box modally; 0 when the owner has one open already (that one is activated),
// else the dialog result (IDOK, IDCANCEL, or -1 when it could not be made).
INT_PTR xUtilShowAbout(const UTIL_ABOUT_INFO* request);
// Product version from the module's version resource and the link time of its PE header
// as local time; false when the link time cannot be read.
bool xUtilGetModuleVersion(HMODULE module, UTIL_ABOUT_VERSION* version);
// [Version] "Suffix" of the ini file; true when not empty.
bool xUtilGetVersionSuffix(char* buffer, int size, const char* iniFile);

// The texts the box shows, for the given request (used by the box, and by tests).
void xUtilAboutVersionText(const UTIL_ABOUT_INFO* request, char* buffer, int size);
void xUtilAboutYearsText(const UTIL_ABOUT_INFO* request, char* buffer, int size);
// The link as it is opened: "http://" is put before a text without a scheme.
void xUtilAboutLinkTarget(const char* link, char* buffer, int size);
