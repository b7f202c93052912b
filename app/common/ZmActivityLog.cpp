// Device activity logging: the per-device log files, their settings, the file dialogs
// and the settings tree.
#include "app/common/ZmActivityLog.h"

#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "app/common/ZmActivityLog_res.h"
#include "source/zmobjdev.h"
#include "util/CSettingsPath.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "util/utrace.h"

// Appends activity lines to log files named by a pattern per device, and runs the file dialogs and
// the settings tree. The log settings stand in the [Logging] section of the ini file under keys
// that begin with the device key. ActivityLogInit or ActivityLogInitFolder must set the paths
// first; ActivityLogWrite then reads the settings for each line, forms the name and appends,
// keeping one file open in g_log under its lock. The tree works apart from that state: it is
// filled from a list of options, keeps each choice in the item images and writes them back on
// store.
UTIL_TRACE_MODULE("ZmActivityLog.cpp", "Zm.ActivityLog");

namespace {

const char kSection[] = "Logging";
const char kHeader[] = "ActivityLogFile";
const char kHeaderVersion[] = "3.30";
// For the key router1 in May 2030 this gives router1-2030-05.Log, so each month starts a new file.
const char kPatternMonthly[] = "%N-%Y-%m.Log";
// a file name, as the folder buffer holds it
const size_t kNameSize = 64;

// Writer state: one open file for all devices.
struct LogState {
    std::mutex lock;
    bool toStdout = false;
    // Empty until logging is started and after it is closed; ActivityLogWrite then refuses the
    // line.
    char iniPath[MAX_PATH] = "";
    char listPath[MAX_PATH] = "";
    char folder[MAX_PATH] = "";
    // Between calls this is empty exactly when file is null.
    char openName[kNameSize] = "";
    FILE* file = nullptr;
};
LogState g_log;

// The caller must hold the lock. It may be called with no file open.
void CloseFile(LogState& s)
{
    if (s.file)
        std::fclose(s.file);
    s.file = nullptr;
    s.openName[0] = 0;
}

std::string Key(const char* deviceKey, const char* name)
{
    return std::string(deviceKey ? deviceKey : "") + "_" + name;
}

// The characters that a device key may not bring into a file name.
bool Unsafe(char c)
{
    // The cast keeps letters above 127, which are negative where char is signed, from passing as
    // control characters. A zero must not be asked for, as strchr would find its own terminator.
    return std::strchr("\\/:*?\"<>|%", c) != nullptr || static_cast<unsigned char>(c) < 32;
}

// Old [Logging] keys of one log file for all devices become per-device keys.
void MigrateOldSettings(const char* iniPath, const char* listPath)
{
    char oldName[MAX_PATH];
    // The old key is deleted below, so a later start finds nothing here and leaves the new
    // settings alone.
    GetPrivateProfileStringA(kSection, "FileName", "", oldName, sizeof oldName, iniPath);
    if (!oldName[0])
        return;
    unsigned mask = 0;
    if (GetPrivateProfileIntA(kSection, "LogRouter", 0, iniPath))
        mask |= ACTIVITYLOG_WAN;
    if (GetPrivateProfileIntA(kSection, "LogAbPorts", 0, iniPath))
        mask |= ACTIVITYLOG_ABPORT;
    if (GetPrivateProfileIntA(kSection, "LogMovcapi", 0, iniPath))
        mask |= ACTIVITYLOG_CAPI;
    for (const char* key : {"FileName", "LogRouter", "LogAbPorts", "LogMovcapi"})
        WritePrivateProfileStringA(kSection, key, nullptr, iniPath);

    FILE* list = listPath && listPath[0] ? std::fopen(listPath, "r") : nullptr;
    if (!list)
        return;
    char line[1024], pattern[MAX_PATH + 4];
    // The old name Router.Log becomes the pattern "%N-Router.Log", which gives each device a file
    // of its own.
    std::snprintf(pattern, sizeof pattern, "%%N-%s", oldName);
    while (std::fgets(line, sizeof line, list)) {
        line[std::strcspn(line, "\r\n")] = 0;
        char* first = std::strchr(line, ';');
        if (!first)
            continue;
        char* key = first + 1;
        key[std::strcspn(key, ";")] = 0;
        if (key[0])
            ActivityLogWriteSettings(iniPath, key, pattern, mask);
    }
    std::fclose(list);
}

}  // namespace

void ActivityLogInit(bool logToStdout, const char* iniPath, const char* listPath)
{
    const char* folder = CSettingsPath::GetFileWithPath("Log", SETTINGS_LOCATION_ROAMING);
    ActivityLogInitFolder(logToStdout, iniPath, listPath, folder ? folder : "Log");
}

void ActivityLogInitFolder(bool logToStdout, const char* iniPath, const char* listPath, const char* logFolder)
{
    LogState& s = g_log;
    // Held during the migration too. ActivityLogWriteSettings is called from there and must
    // therefore not take this lock, since one thread cannot lock a std::mutex twice.
    std::lock_guard<std::mutex> guard(s.lock);
    // openName holds no folder, so after a change of folder the writer would take the old file for
    // the right one if it stayed open.
    CloseFile(s);
    s.toStdout = logToStdout;
    xUtilStrCpySafe(s.iniPath, sizeof s.iniPath, iniPath ? iniPath : "");
    xUtilStrCpySafe(s.listPath, sizeof s.listPath, listPath ? listPath : "");
    std::snprintf(s.folder, sizeof s.folder, "%s", logFolder ? logFolder : "");
    size_t n = std::strlen(s.folder);
    // Paths are formed by plain joining, so the folder has to end in a separator: "C:\Log" becomes
    // "C:\Log\".
    if (n && s.folder[n - 1] != '\\' && s.folder[n - 1] != '/' && n + 1 < sizeof s.folder)
        std::strcat(s.folder, "\\");
    // CreateDirectoryA makes only the last level of the path. A failure is just traced here; lines
    // are refused later if their file cannot be opened.
    if (s.folder[0] && !CreateDirectoryA(s.folder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        XTRACE("ActivityLogInit", "Can't create the log folder %s (error %lu)!", s.folder,
               static_cast<unsigned long>(GetLastError()));
    if (s.iniPath[0])
        MigrateOldSettings(s.iniPath, s.listPath);
}

void ActivityLogClose()
{
    LogState& s = g_log;
    std::lock_guard<std::mutex> guard(s.lock);
    CloseFile(s);
    s.toStdout = false;
    // The empty path is what stops the writer until the next start.
    s.iniPath[0] = 0;
    s.listPath[0] = 0;
    s.folder[0] = 0;
}

// Points into the shared state, so the text changes with the next start or close.
const char* ActivityLogIniPath()
{
    return g_log.iniPath;
}

const char* ActivityLogFolder()
{
    return g_log.folder;
}

// Checks the pattern, lets strftime fill in the time and then puts in the device key. Separators
// that a conversion such as %x brings become underscores at the end. The caller's buffer is
// written only on success.
bool ActivityLogFileName(const char* pattern, const char* deviceKey, const struct tm* when, char* name, size_t size)
{
    if (!pattern || !pattern[0] || !when || !name || size == 0)
        return false;
    // "%N" waits through strftime as a mark that no conversion gives; a conversion that
    // strftime does not know is refused here, never passed on
    const char kMark = '\x01';
    std::string format;
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%') {
            format += *p;
            continue;
        }
        // Zero for a percent sign at the end of the pattern. The test of c comes before strchr,
        // which would find its terminator and accept it.
        char c = p[1];
        if (c == 'N') {
            format += kMark;
        } else if (c && std::strchr("aAbBcdHIjmMpSUwWxXyYZ%", c)) {
            format += '%';
            format += c;
        } else {
            XTRACE("ActivityLogFileName", "Invalid file name pattern: %s!", pattern);
            return false;
        }
        // Steps over the percent sign; the loop's own step then passes the letter.
        ++p;
    }
    char formatted[MAX_PATH];
    // A result of 0 means that the text did not fit or is empty, and neither gives a name.
    if (std::strftime(formatted, sizeof formatted, format.c_str(), when) == 0)
        return false;
    std::string result;
    // The key goes in after strftime, which so never sees its characters. The mark followed by
    // "-2030-05.Log" and the key a:b give "a_b-2030-05.Log".
    for (const char* p = formatted; *p; ++p) {
        if (*p != kMark) {
            result += *p;
            continue;
        }
        for (const char* k = deviceKey ? deviceKey : ""; *k; ++k)
            result += Unsafe(*k) ? '_' : *k;
    }
    // the name stays inside the log folder: no folder part, no drive, no way up
    for (char& c : result)
        if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 32)
            c = '_';
    // The terminating zero needs a place as well: with a size of 64, names of up to 63 characters
    // pass.
    if (result.empty() || result == "." || result == ".." || result.size() >= size)
        return false;
    std::memcpy(name, result.c_str(), result.size() + 1);
    return true;
}

// False means either that the device does not want this class of line or that it could not be
// written.
bool ActivityLogWrite(const char* deviceKey, unsigned classBits, const char* line)
{
    LogState& s = g_log;
    std::lock_guard<std::mutex> guard(s.lock);
    if (!deviceKey || !s.iniPath[0])
        return false;
    char pattern[kNameSize];
    // Read anew for each line, so changed settings count from the next line on without a restart.
    unsigned mask = static_cast<unsigned>(
        GetPrivateProfileIntA(kSection, Key(deviceKey, "LogMask").c_str(), 0, s.iniPath));
    GetPrivateProfileStringA(kSection, Key(deviceKey, "FileName").c_str(), "", pattern, sizeof pattern, s.iniPath);
    // One common bit is enough: a mask of 5 takes the classes 1 and 4 but not 2. An empty pattern
    // switches the device off as well.
    if (!(mask & classBits) || !pattern[0])
        return false;

    std::time_t now = std::time(nullptr);
    struct tm local;
    if (localtime_s(&local, &now) != 0)
        return false;
    char name[kNameSize];
    if (!ActivityLogFileName(pattern, deviceKey, &local, name, sizeof name)) {
        XTRACE("ActivityLogWrite", "No log file name for %s from \"%s\"!", deviceKey, pattern);
        return false;
    }
    // The name changes with the period in the pattern or with the device. Either closes the former
    // file, as only one is open for all devices.
    if (std::strcmp(name, s.openName) != 0) {
        CloseFile(s);
        xUtilStrCpySafe(s.openName, sizeof s.openName, name);
    }
    if (!s.file) {
        std::string path = std::string(s.folder) + name;
        s.file = std::fopen(path.c_str(), "a+");
        if (!s.file) {
            XTRACE("ActivityLogWrite", "Can't open the log file %s!", path.c_str());
            s.openName[0] = 0;
            return false;
        }
        // After opening with "a+" the position need not be the end, so it is moved there before
        // ftell tells whether the file is new. A new file gets the header that IsActivityLogFile
        // looks for.
        std::fseek(s.file, 0, SEEK_END);
        if (std::ftell(s.file) == 0)
            std::fprintf(s.file, "%s %s\n", kHeader, kHeaderVersion);
    }
    bool written = std::fprintf(s.file, "%s\n", line ? line : "") >= 0;
    // fflush stands first so that it runs even after a failed fprintf, and it brings out write
    // errors that the buffer would otherwise hide.
    written = std::fflush(s.file) == 0 && written;
    if (!written) {
        XTRACE("ActivityLogWrite", "Line of %s not written to %s!", deviceKey, s.openName);
        // With the file closed, the next line starts with a fresh attempt to open it.
        CloseFile(s);
        return false;
    }
    if (s.toStdout) {
        std::fprintf(stdout, "%s\n", line ? line : "");
        std::fflush(stdout);
    }
    return true;
}

// Switching off keeps both keys, with an empty pattern and a mask of 0, whereas
// ActivityLogDeleteSettings removes them.
void ActivityLogSetDefaults(const char* iniPath, const char* deviceKey, bool on)
{
    ActivityLogWriteSettings(iniPath, deviceKey, on ? kPatternMonthly : "", on ? static_cast<unsigned>(ACTIVITYLOG_ALL) : 0u);
}

void ActivityLogWriteSettings(const char* iniPath, const char* deviceKey, const char* pattern, unsigned mask)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u", mask);
    // A null value would delete the key, so a missing pattern is written as empty text.
    WritePrivateProfileStringA(kSection, Key(deviceKey, "FileName").c_str(), pattern ? pattern : "", iniPath);
    WritePrivateProfileStringA(kSection, Key(deviceKey, "LogMask").c_str(), text, iniPath);
}

// The buffer for pattern must hold MAX_PATH characters. The result depends on the mask alone, so
// the pattern may be empty even when it is true.
bool ActivityLogReadSettings(const char* iniPath, const char* deviceKey, char* pattern, unsigned* mask)
{
    GetPrivateProfileStringA(kSection, Key(deviceKey, "FileName").c_str(), "", pattern, MAX_PATH, iniPath);
    *mask = static_cast<unsigned>(GetPrivateProfileIntA(kSection, Key(deviceKey, "LogMask").c_str(), 0, iniPath));
    return *mask != 0;
}

void ActivityLogDeleteSettings(const char* iniPath, const char* deviceKey)
{
    // Null as the value removes the key itself.
    WritePrivateProfileStringA(kSection, Key(deviceKey, "FileName").c_str(), nullptr, iniPath);
    WritePrivateProfileStringA(kSection, Key(deviceKey, "LogMask").c_str(), nullptr, iniPath);
}

bool IsActivityLogFile(const char* path)
{
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return false;
    // Room for the 15 characters of kHeader and a zero. The version behind them is not compared,
    // and a shorter file fails on the length.
    char first[sizeof kHeader] = "";
    size_t n = std::fread(first, 1, sizeof kHeader - 1, f);
    std::fclose(f);
    return n == sizeof kHeader - 1 && std::memcmp(first, kHeader, n) == 0;
}

// ---- file dialogs -----------------------------------------------------------------------

namespace {

// Loaded filter "text|pattern|" with the separators made zeros.
struct FileDialogTexts {
    char title[128] = "";
    char filter[256] = "";
};

void LoadTexts(HINSTANCE instance, unsigned titleId, FileDialogTexts* texts)
{
    xUtilLoadString(instance, titleId, texts->title, sizeof texts->title);
    // Two places are held back for the closing zeros: "Logs|*.log|" becomes Logs, zero, *.log,
    // zero and a further zero, which ends the list for Windows.
    int n = xUtilLoadString(instance, IDS_ACTIVITYLOG_FILTER, texts->filter, sizeof texts->filter - 2);
    for (int i = 0; i < n; ++i)
        if (texts->filter[i] == '|')
            texts->filter[i] = 0;
    texts->filter[n] = 0;
    texts->filter[n + 1] = 0;
}

// The structure only points to texts and file, so both must live until the dialog returns. file is
// also input: its text on entry is the name proposed, so it must be terminated.
void FillDialog(OPENFILENAMEA* ofn, HWND owner, char* file, size_t size, const FileDialogTexts& texts)
{
    std::memset(ofn, 0, sizeof *ofn);
    ofn->lStructSize = sizeof *ofn;
    ofn->hwndOwner = owner;
    ofn->lpstrFilter = texts.filter;
    ofn->lpstrFile = file;
    ofn->nMaxFile = static_cast<DWORD>(size);
    ofn->lpstrTitle = texts.title;
    ofn->lpstrDefExt = "log";
    ofn->lpstrInitialDir = g_log.folder[0] ? g_log.folder : nullptr;
}

// A confirmed file that is no log file is refused with a box; the dialog stays open.
UINT_PTR OnMsg_FileOk(HWND dialog, const OFNOTIFYA* notify)
{
    if (IsActivityLogFile(notify->lpOFN->lpstrFile))
        return 0;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(notify->lpOFN->lCustData);
    char text[256], title[128];
    xUtilLoadString(instance, IDS_ACTIVITYLOG_NOT_LOG_FILE, text, sizeof text);
    xUtilLoadString(instance, IDS_ACTIVITYLOG_OPEN_TITLE, title, sizeof title);
    // An Explorer-style hook gets a child window; its parent is the dialog that the user sees.
    MessageBoxA(GetParent(dialog), text, title, MB_OK | MB_ICONINFORMATION);
    // The dialog stays open only if both this result and the return value are nonzero.
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 1);
    return 1;
}

UINT_PTR CALLBACK gOpenHook(HWND dialog, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == CDN_FILEOK)
        return OnMsg_FileOk(dialog, reinterpret_cast<const OFNOTIFYA*>(lParam));
    return 0;
}

}  // namespace

bool xDlgActivityLogSaveFile(HWND owner, char* file, size_t size)
{
    if (!file || size == 0)
        return false;
    FileDialogTexts texts;
    LoadTexts(GetModuleHandleA(nullptr), IDS_ACTIVITYLOG_SAVE_TITLE, &texts);
    OPENFILENAMEA ofn;
    FillDialog(&ofn, owner, file, size, texts);
    // OFN_NOCHANGEDIR keeps the current directory, on which the relative fallback folder "Log"
    // depends.
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    return GetSaveFileNameA(&ofn) != FALSE;
}

bool xDlgActivityLogOpenFile(HWND owner, char* file, size_t size)
{
    if (!file || size == 0)
        return false;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    FileDialogTexts texts;
    LoadTexts(instance, IDS_ACTIVITYLOG_OPEN_TITLE, &texts);
    OPENFILENAMEA ofn;
    FillDialog(&ofn, owner, file, size, texts);
    // With a hook the dialog would fall back to the old style without OFN_EXPLORER, and could not
    // be resized without OFN_ENABLESIZING.
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_EXPLORER |
                OFN_ENABLEHOOK | OFN_ENABLESIZING;
    ofn.lpfnHook = &gOpenHook;
    // Travels to the hook through lpOFN, where OnMsg_FileOk loads its texts with it.
    ofn.lCustData = reinterpret_cast<LPARAM>(instance);
    return GetOpenFileNameA(&ofn) != FALSE;
}

// ---- settings tree ----------------------------------------------------------------------

namespace {

// Positions in the image strip. They double as the state of an item, so changing their order or
// the strip changes what the store reads.
enum : int { kImageOff = 33, kImageOn = 34, kImageChoice = 35, kImageChosen = 36 };
const unsigned kTreeImagesId = 21700;

int ItemImage(HWND tree, HTREEITEM node)
{
    TVITEMA item = {};
    item.mask = TVIF_IMAGE | TVIF_HANDLE;
    item.hItem = node;
    return TreeView_GetItem(tree, &item) ? item.iImage : -1;
}

void SetItemImage(HWND tree, HTREEITEM node, int image)
{
    TVITEMA item = {};
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
    item.hItem = node;
    // Both images are set, or the picture would change when the item is selected and no longer
    // show the state.
    item.iImage = item.iSelectedImage = image;
    TreeView_SetItem(tree, &item);
}

HTREEITEM Insert(HWND tree, HTREEITEM parent, const std::string& text, int image, LPARAM data)
{
    TVINSERTSTRUCTA insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.pszText = const_cast<char*>(text.c_str());
    insert.item.iImage = insert.item.iSelectedImage = image;
    insert.item.lParam = data;
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

// The item holds a plain pointer to the option, so the list of options must outlive the items.
ObjOption* NodeOption(HWND tree, HTREEITEM node)
{
    TVITEMA item = {};
    item.mask = TVIF_PARAM | TVIF_HANDLE;
    item.hItem = node;
    return TreeView_GetItem(tree, &item) ? reinterpret_cast<ObjOption*>(item.lParam) : nullptr;
}

}  // namespace

void xDlgSettingsTreeFill(HWND tree, const char* deviceKey, ObjOption* first, const char* iniPath)
{
    if (!tree)
        return;
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 142, 0);
    if (images) {
        if (HBITMAP strip = static_cast<HBITMAP>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kTreeImagesId),
                                                            IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION))) {
            ImageList_AddMasked(images, strip, RGB(255, 0, 255));
            DeleteObject(strip);
        }
        HIMAGELIST old = TreeView_SetImageList(tree, images, TVSIL_NORMAL);
        if (old)
            ImageList_Destroy(old);
    }
    for (ObjOption* o = first; o; o = o->next) {
        // Stays null for an option that gets no item, and the store then skips it.
        o->treeNode = nullptr;
        int value = xObjOptionRead(iniPath, deviceKey, o);
        const std::string text = o->display.empty() ? o->key : o->display[0];
        if (o->kind == OBJ_OPTION_CHECKBOX) {
            o->treeNode = Insert(tree, TVI_ROOT, text, value ? kImageOn : kImageOff, reinterpret_cast<LPARAM>(o));
        } else if (o->kind == OBJ_OPTION_RADIOGROUP && o->display.size() > 2) {
            // display holds the title, an image number and then the choices, so a group needs at
            // least three entries. The value counts from the first choice: 1 marks display[3], and
            // a value past the end marks none.
            int image = static_cast<int>(std::strtol(o->display[1].c_str(), nullptr, 10));
            HTREEITEM group = Insert(tree, TVI_ROOT, text, image, reinterpret_cast<LPARAM>(o));
            o->treeNode = group;
            for (size_t i = 2; i < o->display.size(); ++i)
                Insert(tree, group, o->display[i], static_cast<int>(i - 2) == value ? kImageChosen : kImageChoice,
                       reinterpret_cast<LPARAM>(o));
            // Has to follow the children, as an item without any cannot be expanded.
            TreeView_Expand(tree, group, TVE_EXPAND);
        }
    }
}

void xDlgSettingsTreeClick(HWND tree, HTREEITEM node)
{
    ObjOption* option = tree && node ? NodeOption(tree, node) : nullptr;
    if (!option)
        return;
    if (option->kind == OBJ_OPTION_CHECKBOX) {
        SetItemImage(tree, node, ItemImage(tree, node) == kImageOn ? kImageOff : kImageOn);
        return;
    }
    // A choice counts only directly below its group's node. The group has no parent, so a click on
    // it changes nothing.
    HTREEITEM parent = TreeView_GetParent(tree, node);
    if (!parent || parent != static_cast<HTREEITEM>(option->treeNode))
        return;
    for (HTREEITEM c = TreeView_GetChild(tree, parent); c; c = TreeView_GetNextSibling(tree, c))
        SetItemImage(tree, c, c == node ? kImageChosen : kImageChoice);
}

bool xDlgSettingsTreeNotify(HWND tree, const NMHDR* header)
{
    if (header->code == NM_CLICK) {
        TVHITTESTINFO hit = {};
        // NM_CLICK carries no position, so the cursor is asked and converted to the tree's
        // coordinates.
        GetCursorPos(&hit.pt);
        ScreenToClient(tree, &hit.pt);
        if (TreeView_HitTest(tree, &hit) && (hit.flags & TVHT_ONITEM))
            xDlgSettingsTreeClick(tree, hit.hItem);
    } else if (header->code == TVN_KEYDOWN && reinterpret_cast<const NMTVKEYDOWN*>(header)->wVKey == VK_SPACE) {
        if (HTREEITEM selected = TreeView_GetSelection(tree))
            xDlgSettingsTreeClick(tree, selected);
        // The space key counts as handled even without a selection, while a click returns false
        // and so still selects the item.
        return true;
    }
    return false;
}

void xDlgSettingsTreeStore(HWND tree, const char* deviceKey, ObjOption* first, const char* iniPath)
{
    if (!tree)
        return;
    for (ObjOption* o = first; o; o = o->next) {
        HTREEITEM node = static_cast<HTREEITEM>(o->treeNode);
        if (!node)
            continue;
        if (o->kind == OBJ_OPTION_CHECKBOX) {
            xObjOptionWrite(iniPath, deviceKey, o, ItemImage(tree, node) == kImageOn ? 1 : 0);
        } else if (o->kind == OBJ_OPTION_RADIOGROUP) {
            int position = 0, chosen = -1;
            for (HTREEITEM c = TreeView_GetChild(tree, node); c; c = TreeView_GetNextSibling(tree, c), ++position)
                if (chosen < 0 && ItemImage(tree, c) == kImageChosen)
                    chosen = position;
            // If no choice is marked, position has reached their number and is written: 3 for
            // three choices, which marks none at the next fill.
            xObjOptionWrite(iniPath, deviceKey, o, chosen < 0 ? position : chosen);
        }
    }
}

void xDlgSettingsTreeFree(HWND tree)
{
    if (!tree)
        return;
    // A tree view does not destroy its normal image list, so it is detached and destroyed here
    // while the window still exists.
    HIMAGELIST images = TreeView_SetImageList(tree, nullptr, TVSIL_NORMAL);
    if (images)
        ImageList_Destroy(images);
}
