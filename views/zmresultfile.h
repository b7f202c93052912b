// Result files of the device views: the header line, the save and the hooked open dialog,
// the record reader and the kinds' result folders.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <string>

// Lines of a result file are read up to this many characters.
constexpr int VIEW_FILE_LINE_SIZE = 1024;

// Texts and folder of a kind's dialogs (string ids of the program).
struct ViewFileDialog {
    const char* magic;       // first field of the header line
    unsigned titleSaveId;
    unsigned titleLoadId;
    unsigned filterId;       // parts separated by "|"
    const char* defaultExt;
    const char* folder;      // result folder below the roaming settings folder
    DWORD extraOpenFlags;    // added to the open dialog's flags
};

// Writes "magic;major.minor.build[;extra]\n" with the program's version; false when the
// write failed.
bool xViewFileWriteHeader(FILE* file, const char* magic, const char* extra);
// A device's text as one field of a saved line: CR, LF and the separator become "_", so that
// the line reads back as one row with its fields in place.
std::string xViewFileFieldText(const char* text, char separator);
// Tells the user that the file at path was not saved (what the window shows stays).
void xViewFileSaveFailed(HWND owner, const char* path);
// True when the first line's text before its first ";" is the magic word exactly; false
// also for a file that cannot be opened.
bool xViewFileCheckHeader(const char* path, const char* magic);
// Fields of a header line "magic;version;extra": false unless the line's first field is the
// magic word exactly. Each field is cut to its buffer; the extra field skips leading blanks
// and ends at the first blank or line end; a missing field is empty.
bool xViewFileSplitHeader(const char* line, const char* magic, char* version, size_t versionSize, char* extra,
                          size_t extraSize);
// The same for the first line (up to VIEW_FILE_LINE_SIZE - 1 characters) of a file; false
// also when it cannot be read.
bool xViewFileReadHeader(const char* path, const char* magic, char* version, size_t versionSize, char* extra,
                         size_t extraSize);
// The full path of a kind's result folder (made when missing) into path (MAX_PATH); false
// when it cannot be made.
bool xViewResultFolder(const char* folder, char* path);

// Save dialog; path (MAX_PATH) holds the chosen file. False when cancelled.
bool xViewFileSaveDialog(HWND owner, const ViewFileDialog& dialog, char* path);
// Open dialog whose hook refuses files without the kind's header; false when cancelled.
bool xViewFileOpenDialog(HWND owner, const ViewFileDialog& dialog, char* path);
// The open dialog's hook: on CDN_FILEOK a file without the magic word of the dialog's
// ViewFileDialog (lCustData) sets the result 1 and answers 1, so the dialog stays open.
UINT_PTR CALLBACK ViewFileOpenHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Reads the records of a result file: each line after a matching header split at ";" and
// line ends (empty fields vanish); lines with fewer than minFields fields are dropped. The
// record routine gets the fields in place; the number of records handed over, -1 when the
// file cannot be opened or its header does not match.
int xViewFileReadRecords(const char* path, const char* magic, int minFields,
                         void (*record)(void* context, char** fields, int count), void* context);
// A quoted text field of a record: its quotes removed, cut to the record's field of size.
void xViewFileUnquote(char* field, size_t size, const char* text);
