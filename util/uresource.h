// Resources in the user-interface language (falling back to English 1033) and the
// choice of that language: detection, the list of offered languages, the stored
// choice in the ini file and the language combo box.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstdint>

// Language-neutral identifiers used by this module.
enum : unsigned {
    UTIL_IDS_LANGUAGE_NAME = 32007,  // the language's own name; defines the offered languages
};

// The resource in the resource language, else in 1033; traced and null when missing.
HRSRC _UtilFindResourceEx(LPCSTR type, HMODULE module, LPCSTR id);
// String id converted to the ANSI code page into buffer (at most size - 1 characters,
// cut when longer); the number of characters, 0 and an empty buffer when missing.
int xUtilLoadString(HINSTANCE module, unsigned id, char* buffer, int size);
// Raw data (RCDATA) and its size; null when missing.
const void* xUtilLoadRcData(HINSTANCE module, LPCSTR id, DWORD* size);
HMENU xUtilLoadMenu(HINSTANCE module, LPCSTR id);
HACCEL xUtilLoadAccelerators(HINSTANCE module, LPCSTR id);
// Modal dialog from the template of the language; 0 when the template is missing.
INT_PTR xUtilDialogBox(HINSTANCE module, LPCSTR id, HWND owner, DLGPROC proc, LPARAM param);
HWND xUtilCreateDialog(HINSTANCE module, LPCSTR id, HWND owner, DLGPROC proc, LPARAM param);
// Heap copy (free with xUtilFree) of the dialog template in exactly the resource
// language; null when missing there or empty.
void* xUtilCopyDialogTemplate(HINSTANCE module, LPCSTR id);
// Image list of count icons firstId, firstId + 1, ... of size by size pixels; missing
// icons are traced and left out.
HIMAGELIST xUtilLoadImageList(HINSTANCE module, unsigned firstId, int count, int size);
// Image list of a bitmap strip of count images of size by size pixels, magenta transparent;
// null when the bitmap is missing.
HIMAGELIST xUtilLoadImageStrip(HMODULE module, unsigned bitmapId, int count, int size);
void xUtilSetResLanguage(LANGID language);
LANGID xUtilGetResLanguage();

// The system's user-interface language; its English name into name when given.
LANGID xUtilGetUserUILanguage(char* name, int size);
// Remembers the ini location of the stored choice, builds the language list from string
// 32007 and the default from the languages of dialog dialogId; returns xUtilGetUILanguage.
LANGID xUtilInitUILanguage(HINSTANCE module, const char* iniFile, const char* section,
                           const char* key, unsigned dialogId);
// The stored choice when it names an offered language, else the default language.
LANGID xUtilGetUILanguage();
// The default language chosen from the system.
LANGID xUtilGetDefaultUILanguage();
// Applies a language to resources, thread locale (old systems) and common controls.
bool xUtilSetUILanguage(LANGID language);
// Name of the current language (string 32007, cached).
const char* xUtilGetUILanguageName();
// Fills the combo box with the offered languages and selects the current choice;
// false (and empty) with fewer than two languages.
bool xUtilFillLanguageCombo(HWND combo);
// Stores the combo box's choice (deleting the key for the default); true when it changed.
bool xUtilSaveLanguageCombo(HWND combo, bool apply);
// Frees the language list; returns whether a language other than the one in use was saved.
bool xUtilExitUILanguage();
