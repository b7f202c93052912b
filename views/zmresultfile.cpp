// Result files of the device views: header, dialogs, reader and folders.
#include "views/zmresultfile.h"

#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "util/CSettingsPath.h"
#include "util/uabout.h"
#include "util/umisc.h"
#include "util/uresource.h"
#include "util/usystem.h"
#include "util/utrace.h"
#include "views/zmresultfile_res.h"
#include "views/zmwndlist.h"

// Handles text files whose first line starts with a magic word, followed by further fields after
// semicolons. That word decides whether a file is accepted: the open dialog's hook keeps the
// dialog open for a foreign file, and the record reader returns -1 before it hands out a record.
// Both file dialogs share the loading of texts, the result folder and the filling of the dialog
// structure. Field texts should go through xViewFileFieldText before they are written, since a
// separator or line end inside one would split the record.
UTIL_TRACE_MODULE("zmresultfile.cpp", "Skyra")

namespace {

// Dialog title and filter in the user-interface language; the filter's "|" become NULs.
struct DialogTexts {
    char title[128] = "";
    char filter[256] = "";
};

void LoadTexts(unsigned titleId, unsigned filterId, DialogTexts* texts)
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    xUtilLoadString(instance, titleId, texts->title, sizeof texts->title);
    // Two bytes are held back for the closing NULs, because the dialog reads the filter as strings
    // that end with an empty one. "Log|*.log" becomes "Log" and "*.log", followed by that empty
    // string.
    int n = xUtilLoadString(instance, filterId, texts->filter, sizeof texts->filter - 2);
    for (int i = 0; i < n; ++i)
        if (texts->filter[i] == '|')
            texts->filter[i] = 0;
    texts->filter[n] = 0;
    texts->filter[n + 1] = 0;
}

// The structure keeps pointers only, so texts, folder and path must outlive the dialog. path must
// hold MAX_PATH characters and be terminated on entry, as its content is the proposed file name.
void FillDialog(OPENFILENAMEA* ofn, HWND owner, char* path, const DialogTexts& texts, const char* folder,
                const char* defaultExt)
{
    std::memset(ofn, 0, sizeof *ofn);
    ofn->lStructSize = sizeof *ofn;
    ofn->hwndOwner = owner;
    ofn->lpstrFilter = texts.filter[0] ? texts.filter : nullptr;
    ofn->lpstrFile = path;
    ofn->nMaxFile = MAX_PATH;
    ofn->lpstrTitle = texts.title[0] ? texts.title : nullptr;
    ofn->lpstrDefExt = defaultExt;
    ofn->lpstrInitialDir = folder[0] ? folder : nullptr;
}

// The first line of a file cut at its first ";" (or line end); false when it cannot be read.
bool FirstField(const char* path, char* line, int size)
{
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return false;
    bool read = std::fgets(line, size, file) != nullptr;
    std::fclose(file);
    if (!read)
        return false;
    // The file is opened in binary mode, so a carriage return can stand before the line feed and
    // has to end the field as well.
    line[std::strcspn(line, ";\r\n")] = 0;
    return true;
}

}  // namespace

// Version 5.2 build 17 gives "magic;5.02.0017", with ";extra" behind it when extra is set.
bool xViewFileWriteHeader(FILE* file, const char* magic, const char* extra)
{
    UTIL_ABOUT_VERSION version = {};
    xUtilGetModuleVersion(nullptr, &version);
    int n = extra ? std::fprintf(file, "%s;%d.%02d.%04d;%s\n", magic, version.major, version.minor, version.build, extra)
                  : std::fprintf(file, "%s;%d.%02d.%04d\n", magic, version.major, version.minor, version.build);
    return n > 0;
}

// Replaces one character by one, so the length stays: "a;b" with separator ';' becomes "a_b". A
// null text gives an empty field.
std::string xViewFileFieldText(const char* text, char separator)
{
    std::string field = text ? text : "";
    for (char& c : field)
        if (c == '\r' || c == '\n' || c == separator)
            c = '_';
    return field;
}

void xViewFileSaveFailed(HWND owner, const char* path)
{
    char format[256] = "";
    xUtilLoadString(GetModuleHandleA(nullptr), IDS_VIEWFILE_SAVE_FAILED, format, sizeof format);
    // Large enough for a format with a single "%s", which the path replaces.
    std::vector<char> text(std::strlen(format) + std::strlen(path) + 1);
    std::snprintf(text.data(), text.size(), format, path);
    xViewMessageBox(owner, text.data(), nullptr, MB_OK, IDI_ERROR);
}

bool xViewFileCheckHeader(const char* path, const char* magic)
{
    char line[VIEW_FILE_LINE_SIZE];
    // The whole first field must match with case; a magic that merely begins the field is not
    // enough.
    return magic && FirstField(path, line, sizeof line) && std::strcmp(line, magic) == 0;
}

namespace {

// Copies the text up to stop (or its end) into out, cut to size; the end of the copied field.
const char* CopyField(const char* text, const char* stops, char* out, size_t size)
{
    // The returned position is the end of the whole field even when the copy was cut, so the
    // caller can go on parsing. With size 0 nothing is written to out.
    size_t n = std::strcspn(text, stops);
    if (size) {
        size_t kept = n < size - 1 ? n : size - 1;
        std::memcpy(out, text, kept);
        out[kept] = 0;
    }
    return text + n;
}

}  // namespace

// From "magic;5.02.0017; abc def" the version is "5.02.0017" and extra is "abc", since leading
// blanks are skipped and the next blank ends it. Missing fields come back empty with true; on a
// wrong magic the outputs are not touched.
bool xViewFileSplitHeader(const char* line, const char* magic, char* version, size_t versionSize, char* extra,
                          size_t extraSize)
{
    if (!line || !magic)
        return false;
    const size_t magicLength = std::strcspn(line, ";\r\n");
    // Comparing the lengths first keeps a shorter or longer word from matching by its beginning.
    if (magicLength != std::strlen(magic) || std::strncmp(line, magic, magicLength) != 0)
        return false;
    if (versionSize)
        version[0] = 0;
    if (extraSize)
        extra[0] = 0;
    const char* at = line + magicLength;
    if (*at != ';')
        return true;
    at = CopyField(at + 1, ";\r\n", version, versionSize);
    if (*at != ';')
        return true;
    ++at;
    CopyField(at + std::strspn(at, " \t"), " \t\r\n", extra, extraSize);
    return true;
}

bool xViewFileReadHeader(const char* path, const char* magic, char* version, size_t versionSize, char* extra,
                         size_t extraSize)
{
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return false;
    char line[VIEW_FILE_LINE_SIZE];
    bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    return read && xViewFileSplitHeader(line, magic, version, versionSize, extra, extraSize);
}

// path needs MAX_PATH characters. The folder is created when needed, and success is judged by
// whether it exists afterwards.
bool xViewResultFolder(const char* folder, char* path)
{
    const char* full = CSettingsPath::GetFileWithPath(folder, SETTINGS_LOCATION_ROAMING);
    if (!full || std::strlen(full) >= MAX_PATH) {
        XTRACE("xViewResultFolder", "No settings folder for %s!", folder);
        return false;
    }
    std::strcpy(path, full);
    xUtilCreatePath(path);
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool xViewFileSaveDialog(HWND owner, const ViewFileDialog& dialog, char* path)
{
    DialogTexts texts;
    LoadTexts(dialog.titleSaveId, dialog.filterId, &texts);
    char folder[MAX_PATH] = "";
    // The result is not needed: when no path is found, folder stays empty and the dialog chooses
    // its own starting folder.
    xViewResultFolder(dialog.folder, folder);
    OPENFILENAMEA ofn;
    FillDialog(&ofn, owner, path, texts, folder, dialog.defaultExt);
    ofn.Flags = OFN_ENABLESIZING | OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY |
                OFN_OVERWRITEPROMPT;
    CViewModal::CScope modal(owner);
    return GetSaveFileNameA(&ofn) != FALSE;
}

bool xViewFileOpenDialog(HWND owner, const ViewFileDialog& dialog, char* path)
{
    DialogTexts texts;
    LoadTexts(dialog.titleLoadId, dialog.filterId, &texts);
    char folder[MAX_PATH] = "";
    xViewResultFolder(dialog.folder, folder);
    OPENFILENAMEA ofn;
    FillDialog(&ofn, owner, path, texts, folder, dialog.defaultExt);
    ofn.Flags = OFN_ENABLESIZING | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
                OFN_NOCHANGEDIR | OFN_HIDEREADONLY | dialog.extraOpenFlags;
    ofn.lpfnHook = &ViewFileOpenHook;
    // Hands the hook the magic to check against; dialog must stay valid until the call returns.
    ofn.lCustData = reinterpret_cast<LPARAM>(&dialog);
    CViewModal::CScope modal(owner);
    return GetOpenFileNameA(&ofn) != FALSE;
}

UINT_PTR CALLBACK ViewFileOpenHook(HWND dialog, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg != WM_NOTIFY || reinterpret_cast<const NMHDR*>(lParam)->code != CDN_FILEOK)
        return 0;
    const OFNOTIFYA* notify = reinterpret_cast<const OFNOTIFYA*>(lParam);
    const ViewFileDialog* kind = reinterpret_cast<const ViewFileDialog*>(notify->lpOFN->lCustData);
    char path[MAX_PATH] = "";
    // The hook receives a child window of the file dialog, so the path has to be asked from its
    // parent.
    SendMessageA(GetParent(dialog), CDM_GETFILEPATH, sizeof path, reinterpret_cast<LPARAM>(path));
    if (kind && xViewFileCheckHeader(path, kind->magic))
        return 0;
    // Both the message result and the nonzero return are needed to refuse the file and keep the
    // dialog open.
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 1);
    return 1;
}

// Returns -1 for an unreadable or foreign file and otherwise the number of records delivered, 0
// for a header alone. The fields point into the line buffer, which the next line overwrites, so
// record must copy what it keeps.
int xViewFileReadRecords(const char* path, const char* magic, int minFields,
                         void (*record)(void* context, char** fields, int count), void* context)
{
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return -1;
    char line[VIEW_FILE_LINE_SIZE];
    if (!std::fgets(line, sizeof line, file)) {
        std::fclose(file);
        return -1;
    }
    line[std::strcspn(line, ";\r\n")] = 0;
    if (!magic || std::strcmp(line, magic) != 0) {
        std::fclose(file);
        return -1;
    }
    int records = 0;
    char* fields[64];
    while (std::fgets(line, sizeof line, file)) {
        int count = 0;
        // strtok joins neighbouring separators: "a;;b" gives two fields, not three. Fields after
        // the 64th are dropped.
        for (char* f = std::strtok(line, ";\r\n"); f && count < 64; f = std::strtok(nullptr, ";\r\n"))
            fields[count++] = f;
        // Blank and short lines are skipped without being counted.
        if (count < minFields)
            continue;
        record(context, fields, count);
        ++records;
    }
    std::fclose(file);
    return records;
}

// Takes off at most one quote at each end, so a lone quote gives an empty field. size must be at
// least 1, as the NUL is written in every case.
void xViewFileUnquote(char* field, size_t size, const char* text)
{
    size_t n = std::strlen(text);
    if (n && text[0] == '"') {
        ++text;
        --n;
    }
    if (n && text[n - 1] == '"')
        --n;
    if (n >= size)
        n = size - 1;
    std::memcpy(field, text, n);
    field[n] = 0;
}
