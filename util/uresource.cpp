// Resources in the user-interface language and the language choice (see uresource.h).
#include "util/uresource.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "util/utrace.h"

// Looks up resources by type, id and language and turns them into strings, menus, accelerators,
// dialogs and image lists, and keeps track of which language the program should use. The string,
// menu, accelerator and dialog loaders share one path: a find step that reads g_resLanguage, then
// LoadBytes, which yields a pointer into the module itself. The language choice lives in g_lang,
// and xUtilInitUILanguage has to run before the functions that need the language list or the ini
// location. It only reports the language to use; nothing changes until xUtilSetUILanguage is
// called with it. The combo box functions work on the same list and store the choice by name, not
// by id.
UTIL_TRACE_MODULE("uresource.cpp", "Lib.Util")

static const LANGID kEnglish = 1033;

// Zero means that no language was set, and the search is then left to the system's own order for
// neutral requests.
static LANGID g_resLanguage = 0;

struct LanguageEntry {
    LANGID id;
    std::string name;
};

static struct {
    std::vector<LanguageEntry> list;
    // English until xUtilInitUILanguage has looked at the system, so the getters have an answer
    // before that.
    LANGID defaultLanguage = kEnglish;
    HINSTANCE module = nullptr;
    std::string iniFile, section, key;
    // Stays 0 until xUtilSetUILanguage applies a language; a saved choice is compared with it.
    LANGID current = 0;
    // An empty first character means not loaded yet.
    char currentName[64] = "";
    // Once set it stays set, even when a later save returns to the language in use.
    bool changed = false;
} g_lang;

static bool IsNtFamily()
{
    // The high bit of GetVersion is clear on the NT family and set on Windows 95, 98 and Me.
    return (GetVersion() & 0x80000000u) == 0;
}

static DWORD MajorVersion()
{
    // The major version is the lowest byte: 0x1DB10106 gives 6, the next byte being the minor
    // version 1.
    return GetVersion() & 0xff;
}

void xUtilSetResLanguage(LANGID language)
{
    g_resLanguage = language;
}

LANGID xUtilGetResLanguage()
{
    return g_resLanguage;
}

static BOOL CALLBACK gCollectLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR param)
{
    auto* ids = reinterpret_cast<std::vector<LANGID>*>(param);
    // A full list drops further languages, but the enumeration still runs to its end and counts as
    // successful.
    if (ids->size() < 256)
        ids->push_back(language);
    return TRUE;
}

// Languages in which the resource exists (at most 256).
static std::vector<LANGID> ResourceLanguages(HMODULE module, LPCSTR type, LPCSTR id)
{
    std::vector<LANGID> ids;
    // The result isn't checked: a failed enumeration leaves the list empty, which callers read as
    // "in no language".
    EnumResourceLanguagesA(module, type, id, gCollectLanguage, reinterpret_cast<LONG_PTR>(&ids));
    return ids;
}

static bool HasLanguage(HMODULE module, LPCSTR type, LPCSTR id, LANGID language)
{
    for (LANGID l : ResourceLanguages(module, type, id))
        if (l == language)
            return true;
    return false;
}

// The resource in exactly that language, or null.
static HRSRC FindExact(LPCSTR type, HMODULE module, LPCSTR id, LANGID language)
{
    // FindResourceExA may fall back to a language-neutral resource, so the languages are checked
    // first; otherwise a hit wouldn't prove that the language matches.
    if (!HasLanguage(module, type, id, language))
        return nullptr;
    return FindResourceExA(module, type, id, language);
}

// With 1031 set, the order is exactly 1031, exactly 1033, then whatever the system finds for 1031.
// With 0 set, the system's pick comes first and exact English second.
HRSRC _UtilFindResourceEx(LPCSTR type, HMODULE module, LPCSTR id)
{
    HRSRC found = nullptr;
    if (g_resLanguage == 0)
        found = FindResourceExA(module, type, id, 0);
    else
        found = FindExact(type, module, id, g_resLanguage);
    if (!found)
        found = FindExact(type, module, id, kEnglish);
    // This comes after English on purpose of order: an English resource wins over a neutral one.
    // With language 0 the same call was already made above.
    if (!found && g_resLanguage != 0)
        found = FindResourceExA(module, type, id, g_resLanguage);  // language-neutral ones
    if (!found) {
        // A numeric id is a small number stored in the pointer, so printing it with %s would read
        // from an invalid address.
        if (IS_INTRESOURCE(id))
            XTRACE("_UtilFindResourceEx", "Resource with ID %u not found!",
                   static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(id)));
        else
            XTRACE("_UtilFindResourceEx", "Resource with name %s not found!", id);
    }
    return found;
}

// Pointer to the resource's bytes and their count, or null.
static const BYTE* LoadBytes(HMODULE module, HRSRC res, DWORD* size)
{
    // Accepting null lets callers pass the result of a find function straight in. *size isn't
    // written in this case, so callers set it to 0 beforehand.
    if (!res)
        return nullptr;
    // The memory belongs to the module: it needs no freeing and is valid only while the module
    // stays loaded.
    HGLOBAL mem = LoadResource(module, res);
    const BYTE* data = mem ? static_cast<const BYTE*>(LockResource(mem)) : nullptr;
    if (size)
        *size = data ? SizeofResource(module, res) : 0;
    return data;
}

// Converts entry of block into buffer; the character count.
static int ConvertEntry(const WCHAR* text, int length, char* buffer, int size)
{
    // WideCharToMultiByte treats a length of 0 as an error; here it is simply an empty string
    // slot.
    if (length == 0)
        return 0;
    DWORD flags = WC_COMPOSITECHECK | WC_DISCARDNS;
    int need = WideCharToMultiByte(CP_ACP, flags, text, length, nullptr, 0, nullptr, nullptr);
    if (need <= 0)
        return 0;
    // The whole text is converted first and cut afterwards, because WideCharToMultiByte fails when
    // the buffer is too small instead of filling it partly.
    std::vector<char> full(static_cast<size_t>(need));
    int got = WideCharToMultiByte(CP_ACP, flags, text, length, full.data(), need, nullptr, nullptr);
    if (got <= 0)
        return 0;
    // One byte is left for the terminator, which this function doesn't write: 300 converted bytes
    // and size 256 give 255.
    int n = got < size - 1 ? got : size - 1;
    std::memcpy(buffer, full.data(), static_cast<size_t>(n));
    return n;
}

int xUtilLoadString(HINSTANCE module, unsigned id, char* buffer, int size)
{
    if (!buffer || size <= 0) {
        XTRACE("xUtilLoadString", "Called without buffer!");
        return 0;
    }
    // Set early so that each return below leaves an empty string.
    buffer[0] = 0;
    // Strings are stored in blocks of 16, numbered from 1. Id 32007 is in block 32007 / 16 + 1 =
    // 2001, at slot 32007 & 15 = 7.
    LPCSTR block = MAKEINTRESOURCEA((id >> 4) + 1);
    DWORD bytes = 0;
    const BYTE* data = LoadBytes(module, _UtilFindResourceEx(RT_STRING, module, block), &bytes);
    if (!data)
        return 0;
    const WCHAR* p = reinterpret_cast<const WCHAR*>(data);
    const WCHAR* end = reinterpret_cast<const WCHAR*>(data + bytes);
    // A slot is a length followed by that many characters without a terminator, so slots can only
    // be reached by stepping over the ones before. An empty slot still takes one WCHAR for its
    // length.
    for (unsigned skip = id & 15; skip && p < end; --skip)
        p += 1 + *p;
    // Rejects a slot that starts or ends beyond the block, so a damaged length can't lead the
    // conversion past the data.
    if (p >= end || p + 1 + *p > end)
        return 0;
    int n = ConvertEntry(p + 1, *p, buffer, size);
    buffer[n] = 0;
    return n;
}

const void* xUtilLoadRcData(HINSTANCE module, LPCSTR id, DWORD* size)
{
    if (size)
        *size = 0;
    return LoadBytes(module, _UtilFindResourceEx(RT_RCDATA, module, id), size);
}

HMENU xUtilLoadMenu(HINSTANCE module, LPCSTR id)
{
    const void* data = LoadBytes(module, _UtilFindResourceEx(RT_MENU, module, id), nullptr);
    // The menu is built from the template and belongs to the caller, who destroys it unless a
    // window takes it over.
    return data ? LoadMenuIndirectA(data) : nullptr;
}

HACCEL xUtilLoadAccelerators(HINSTANCE module, LPCSTR id)
{
    DWORD bytes = 0;
    const BYTE* data = LoadBytes(module, _UtilFindResourceEx(RT_ACCELERATOR, module, id), &bytes);
    if (!data)
        return nullptr;
    // each entry: 16-bit flags, key, command and padding; 0x80 marks the last one
    std::vector<ACCEL> table;
    // Only whole entries of 8 bytes are read; 20 bytes would give two entries and ignore the rest.
    for (DWORD off = 0; off + 8 <= bytes; off += 8) {
        WORD flags, key, cmd;
        std::memcpy(&flags, data + off, 2);
        std::memcpy(&key, data + off + 2, 2);
        std::memcpy(&cmd, data + off + 4, 2);
        ACCEL a;
        // Removes the end marker, which is no part of fVirt: 0x8B becomes 0x0B, that is FVIRTKEY,
        // FNOINVERT and FCONTROL.
        a.fVirt = static_cast<BYTE>(flags & 0x7f);
        a.key = key;
        a.cmd = cmd;
        table.push_back(a);
        // Tested after the entry was added, because the marked entry is itself a valid one.
        if (flags & 0x80)
            break;
    }
    if (table.empty())
        return nullptr;
    return CreateAcceleratorTableA(table.data(), static_cast<int>(table.size()));
}

static const DLGTEMPLATE* DialogTemplate(HINSTANCE module, LPCSTR id)
{
    return static_cast<const DLGTEMPLATE*>(
        static_cast<const void*>(LoadBytes(module, _UtilFindResourceEx(RT_DIALOG, module, id), nullptr)));
}

INT_PTR xUtilDialogBox(HINSTANCE module, LPCSTR id, HWND owner, DLGPROC proc, LPARAM param)
{
    const DLGTEMPLATE* tmpl = DialogTemplate(module, id);
    // A dialog that ends with result 0 looks the same to the caller as a missing template.
    return tmpl ? DialogBoxIndirectParamA(module, tmpl, owner, proc, param) : 0;
}

HWND xUtilCreateDialog(HINSTANCE module, LPCSTR id, HWND owner, DLGPROC proc, LPARAM param)
{
    const DLGTEMPLATE* tmpl = DialogTemplate(module, id);
    return tmpl ? CreateDialogIndirectParamA(module, tmpl, owner, proc, param) : nullptr;
}

void* xUtilCopyDialogTemplate(HINSTANCE module, LPCSTR id)
{
    DWORD bytes = 0;
    // Uses FindExact, so there is no English fallback and no trace. While g_resLanguage is 0, only
    // a template stored under language 0 is found.
    const BYTE* data = LoadBytes(module, FindExact(RT_DIALOG, module, id, g_resLanguage), &bytes);
    if (!data || bytes == 0)
        return nullptr;
    // Resource memory is read-only; the copy can be changed before a dialog is created from it.
    void* copy = std::malloc(bytes);
    if (copy)
        std::memcpy(copy, data, bytes);
    return copy;
}

HIMAGELIST xUtilLoadImageList(HINSTANCE module, unsigned firstId, int count, int size)
{
    // The count is only the initial capacity, kept at 1 or more; with count 0 the list is created
    // but stays empty.
    HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, count > 0 ? count : 1, 0);
    if (!list)
        return nullptr;
    for (int i = 0; i < count; ++i) {
        unsigned id = firstId + static_cast<unsigned>(i);
        // LR_SHARED leaves the icon with the system, so it must not be destroyed here. LoadImageA
        // picks the language itself; g_resLanguage has no influence.
        HICON icon = static_cast<HICON>(
            LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, LR_SHARED));
        if (!icon) {
            XTRACE("xUtilLoadImageList", "Icon %u Missing", id);
            // Later icons move up: if the second of three is missing, the third gets index 1, not
            // 2.
            continue;
        }
        ImageList_AddIcon(list, icon);
    }
    return list;
}

HIMAGELIST xUtilLoadImageStrip(HMODULE module, unsigned bitmapId, int count, int size)
{
    HBITMAP strip = static_cast<HBITMAP>(
        LoadImageA(module, MAKEINTRESOURCEA(bitmapId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!strip) {
        XTRACE("xUtilLoadImageStrip", "Bitmap %u Missing", bitmapId);
        return nullptr;
    }
    HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, count > 0 ? count : 1, 0);
    // The strip is split by the image width, so a bitmap of 64 by 16 with size 16 adds four images
    // whatever count says.
    if (list)
        ImageList_AddMasked(list, strip, RGB(255, 0, 255));
    // The list holds its own copy of the pixels, so the strip is released whether or not the list
    // was created.
    DeleteObject(strip);
    return list;
}

// Hexadecimal language id of a registry text value, or 0.
static LANGID RegistryLanguage(HKEY root, const char* path, const char* value)
{
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    char text[32] = "";
    // One byte is held back because registry text isn't guaranteed to end with a 0.
    DWORD type = 0, size = sizeof(text) - 1;
    LANGID id = 0;
    if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) ==
            ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        text[size < sizeof(text) ? size : sizeof(text) - 1] = 0;
        // "00000407" is read as 0x0407, which is 1031; text without hexadecimal digits gives 0,
        // the failure value.
        id = static_cast<LANGID>(std::strtoul(text, nullptr, 16));
    }
    RegCloseKey(key);
    return id;
}

LANGID xUtilGetUserUILanguage(char* name, int size)
{
    LANGID id = 0;
    // GetUserDefaultUILanguage exists from Windows 2000 (version 5) on. It is looked up at run
    // time, since a direct import would keep the program from starting on older systems.
    if (IsNtFamily() && MajorVersion() >= 5) {
        typedef LANGID(WINAPI * GetUiLanguageFn)();
        HMODULE kernel = GetModuleHandleA("kernel32.dll");
        auto fn = kernel ? reinterpret_cast<GetUiLanguageFn>(
                               reinterpret_cast<void*>(GetProcAddress(kernel, "GetUserDefaultUILanguage")))
                         : nullptr;
        if (fn)
            id = fn();
    } else if (IsNtFamily()) {
        id = RegistryLanguage(HKEY_USERS, ".DEFAULT\\Control Panel\\International", "Locale");
    } else {
        // A null value name reads the key's default value.
        id = RegistryLanguage(HKEY_CURRENT_USER, "Control Panel\\Desktop\\ResourceLocale", nullptr);
    }
    if (id == 0)
        id = kEnglish;
    if (name && size > 0) {
        name[0] = 0;
        GetLocaleInfoA(MAKELCID(id, SORT_DEFAULT), LOCALE_SENGLANGUAGE, name, size);
    }
    return id;
}

// Two passes, so that an exact match wins even when a relative is listed earlier. Austrian German
// 0x0C07 and German 0x0407 share the primary language 0x07, so either can stand in for the other.
// Without a relative the answer is English.
static LANGID ChooseDefault(HINSTANCE module, unsigned dialogId)
{
    std::vector<LANGID> ids = ResourceLanguages(module, RT_DIALOG, MAKEINTRESOURCEA(dialogId));
    if (ids.empty())
        return kEnglish;
    LANGID system = xUtilGetUserUILanguage(nullptr, 0);
    for (LANGID l : ids)
        if (l == system)
            return l;
    for (LANGID l : ids)
        if (PRIMARYLANGID(l) == PRIMARYLANGID(system))
            return l;
    return kEnglish;
}

// Text of string id in exactly that language; empty when missing.
static std::string StringInLanguage(HINSTANCE module, unsigned id, LANGID language)
{
    LPCSTR block = MAKEINTRESOURCEA((id >> 4) + 1);
    DWORD bytes = 0;
    // No fallback here: a language without the string must come out empty, or it would be listed
    // under the English name.
    const BYTE* data = LoadBytes(module, FindExact(RT_STRING, module, block, language), &bytes);
    if (!data)
        return std::string();
    const WCHAR* p = reinterpret_cast<const WCHAR*>(data);
    const WCHAR* end = reinterpret_cast<const WCHAR*>(data + bytes);
    for (unsigned skip = id & 15; skip && p < end; --skip)
        p += 1 + *p;
    if (p >= end || p + 1 + *p > end)
        return std::string();
    char buffer[256];
    // The buffer isn't terminated, so the string is built from the count; names end at 255 bytes.
    int n = ConvertEntry(p + 1, *p, buffer, sizeof(buffer));
    return std::string(buffer, static_cast<size_t>(n));
}

LANGID xUtilInitUILanguage(HINSTANCE module, const char* iniFile, const char* section,
                           const char* key, unsigned dialogId)
{
    g_lang.module = module;
    g_lang.iniFile = iniFile ? iniFile : "";
    g_lang.section = section ? section : "";
    g_lang.key = key ? key : "";
    // Makes a repeated call rebuild the list instead of doubling it.
    g_lang.list.clear();
    LPCSTR block = MAKEINTRESOURCEA((UTIL_IDS_LANGUAGE_NAME >> 4) + 1);
    // A language can have the block but not this string; its name is then empty and it isn't
    // offered.
    for (LANGID l : ResourceLanguages(module, RT_STRING, block)) {
        std::string name = StringInLanguage(module, UTIL_IDS_LANGUAGE_NAME, l);
        if (!name.empty())
            g_lang.list.push_back({l, name});
    }
    g_lang.defaultLanguage = ChooseDefault(module, dialogId);
    // Must come last: the stored name is looked up in the list built above, and the default is the
    // fallback.
    return xUtilGetUILanguage();
}

LANGID xUtilGetDefaultUILanguage()
{
    return g_lang.defaultLanguage;
}

// Stored name of the choice (empty when none).
static std::string StoredName()
{
    char text[64] = "";
    if (!g_lang.iniFile.empty())
        GetPrivateProfileStringA(g_lang.section.c_str(), g_lang.key.c_str(), "", text, sizeof(text),
                                 g_lang.iniFile.c_str());
    return text;
}

static LANGID LanguageOfName(const std::string& name)
{
    // Case is ignored, and the first entry wins when two languages have the same name. 0 means not
    // offered.
    for (const LanguageEntry& e : g_lang.list)
        if (_stricmp(e.name.c_str(), name.c_str()) == 0)
            return e.id;
    return 0;
}

LANGID xUtilGetUILanguage()
{
    if (IsNtFamily()) {
        std::string stored = StoredName();
        if (!stored.empty()) {
            // A stored name that is no longer offered gives 0 and falls through to the default.
            LANGID id = LanguageOfName(stored);
            if (id != 0)
                return id;
        }
    }
    return g_lang.defaultLanguage;
}

bool xUtilSetUILanguage(LANGID language)
{
    // Switching isn't supported outside the NT family, so this succeeds only for the language
    // already set.
    if (!IsNtFamily())
        return language == g_resLanguage;
    // Up to version 5 the system's resource search follows the thread locale; from Vista on it no
    // longer does.
    if (MajorVersion() <= 5)
        SetThreadLocale(MAKELCID(language, SORT_DEFAULT));
    // Drops the cached name, so that xUtilGetUILanguageName loads it again in the new language.
    g_lang.currentName[0] = 0;
    g_lang.current = language;
    g_resLanguage = language;
    InitMUILanguage(language);
    return true;
}

const char* xUtilGetUILanguageName()
{
    // When the string is missing the cache stays empty and the next call searches again. The
    // returned pointer is the shared buffer, whose text changes after a language switch.
    if (!g_lang.currentName[0])
        xUtilLoadString(g_lang.module, UTIL_IDS_LANGUAGE_NAME, g_lang.currentName,
                        sizeof(g_lang.currentName));
    return g_lang.currentName;
}

bool xUtilFillLanguageCombo(HWND combo)
{
    if (!IsNtFamily() || g_lang.list.size() < 2)
        return false;
    LANGID chosen = xUtilGetUILanguage();
    for (const LanguageEntry& e : g_lang.list) {
        LRESULT index = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name.c_str()));
        // CB_ERR and CB_ERRSPACE are negative; such an entry is left out and the others are still
        // added.
        if (index < 0)
            continue;
        // The id travels with the entry, so saving doesn't depend on the order of entries.
        SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), e.id);
        if (e.id == chosen)
            SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    // a sorted combo box moves entries: select by the data once more
    LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
        if (static_cast<LANGID>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == chosen)
            SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    return true;
}

bool xUtilSaveLanguageCombo(HWND combo, bool apply)
{
    LRESULT sel = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (sel == CB_ERR)
        return false;
    LANGID id = static_cast<LANGID>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
    std::string stored = StoredName();
    // Without a stored name the default is in force. A stored name that isn't offered gives 0, so
    // picking any listed language then counts as a change.
    bool unchanged = stored.empty() ? id == g_lang.defaultLanguage : id == LanguageOfName(stored);
    if (unchanged)
        return false;
    // Applied before writing, so a refused language leaves the ini file as it was.
    if (apply && !xUtilSetUILanguage(id))
        return false;
    if (id == g_lang.defaultLanguage) {
        // A null value deletes the key, so the program follows the system's language again.
        WritePrivateProfileStringA(g_lang.section.c_str(), g_lang.key.c_str(), nullptr,
                                   g_lang.iniFile.c_str());
    } else {
        char text[64] = "";
        // CB_GETLBTEXT takes no buffer size, so the length is asked for first; 63 characters and
        // the terminator fit.
        LRESULT len = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0);
        if (len >= 0 && len < static_cast<LRESULT>(sizeof(text)))
            SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text));
        WritePrivateProfileStringA(g_lang.section.c_str(), g_lang.key.c_str(), text,
                                   g_lang.iniFile.c_str());
    }
    // After a successful apply both are equal and the flag isn't touched; it is set when the saved
    // language is not yet in use.
    if (id != g_lang.current)
        g_lang.changed = true;
    return true;
}

bool xUtilExitUILanguage()
{
    // From here on no stored name can be matched, and xUtilGetUILanguage returns the default.
    g_lang.list.clear();
    return g_lang.changed;
}
