// Resources in the user-interface language with the fallback to English, and the
// language choice: list, default, stored name, combo box fill and save.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/testsupport.h"
#include "util/ulist.h"
#include "util/uresource.h"
#include "util_test_res.h"

namespace {

HINSTANCE Self()
{
    return GetModuleHandleA(nullptr);
}

// Loads a string and checks on the way that the returned count matches the length of the text. The
// size includes the terminator.
std::string Load(unsigned id, int size = 256)
{
    // The '?' filling would show up in the result if the call left the buffer without a text.
    std::string buf(static_cast<size_t>(size), '?');
    int n = xUtilLoadString(Self(), id, &buf[0], size);
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(buf.c_str())) << id;
    // Returning the C string cuts the result at the first zero; the whole buffer would come back
    // with its unused tail.
    return buf.c_str();
}

class Resources : public ::testing::Test {
protected:
    // The resource language outlives a test, so it is reset here even when an assertion ends the
    // test early.
    void TearDown() override { xUtilSetResLanguage(0); }
};

TEST_F(Resources, StringsByLanguageWithFallback)
{
    struct Case {
        LANGID language;
        unsigned id;
        const char* text;
    } cases[] = {
        {1033, IDS_TEST_SHORT, "Short text"},
        {1031, IDS_TEST_SHORT, "Kurzer Text"},
        {1031, IDS_TEST_ENGLISH_ONLY, "Only in English"},  // fallback to 1033
        {1031, IDS_TEST_NOT_IN_GERMAN, ""},  // the fallback is per block of 16 strings
        {1033, IDS_TEST_NOT_IN_GERMAN, "Not in German"},
        {1031, IDS_TEST_NEUTRAL, "Neutral product"},       // language-neutral
        {1033, IDS_TEST_NEUTRAL, "Neutral product"},
        {1031, IDS_TEST_UMLAUT, "Gr\xfc\xdf" "e \xe4\xf6"},  // UTF-16 to the ANSI code page
        {1033, IDS_TEST_LANGUAGE_NAME, "English"},
        {1031, IDS_TEST_LANGUAGE_NAME, "Deutsch"},
        {1036, IDS_TEST_SHORT, "Short text"},  // a language the program lacks
        {1033, IDS_TEST_EMPTY_NEIGHBOUR, ""},  // in an existing block, but empty
        {1033, 4000, ""},                      // no such block
    };
    for (const Case& c : cases) {
        // Each case sets its language again, so no case depends on the one before it.
        xUtilSetResLanguage(c.language);
        EXPECT_EQ(c.text, Load(c.id)) << c.language << " " << c.id;
    }
}

TEST_F(Resources, LongStringIsCutToTheBuffer)
{
    xUtilSetResLanguage(1033);
    char buf[8];
    std::memset(buf, 'x', sizeof(buf));
    // Eight bytes hold seven characters and the terminator, and the result counts only the
    // characters.
    EXPECT_EQ(7, xUtilLoadString(Self(), IDS_TEST_LONG, buf, sizeof(buf)));
    EXPECT_STREQ("A rathe", buf);
    char one[1] = {'x'};
    // With a size of 1 only the terminator fits, so the text is empty and the count is 0.
    EXPECT_EQ(0, xUtilLoadString(Self(), IDS_TEST_LONG, one, 1));
    EXPECT_EQ(0, one[0]);
    // A missing buffer or a size of 0 also returns 0, so the result alone does not tell these
    // cases from an empty string.
    EXPECT_EQ(0, xUtilLoadString(Self(), IDS_TEST_LONG, nullptr, 10));
    EXPECT_EQ(0, xUtilLoadString(Self(), IDS_TEST_LONG, buf, 0));
}

TEST_F(Resources, DataMenuAndAccelerators)
{
    xUtilSetResLanguage(1031);
    DWORD size = 0;
    const char* data =
        static_cast<const char*>(xUtilLoadRcData(Self(), MAKEINTRESOURCEA(IDR_TEST_DATA), &size));
    ASSERT_NE(nullptr, data);
    // Reading the data as a C string works because the resource contains its own terminator: the
    // size is 15 for 14 characters.
    EXPECT_EQ(std::string("deutsche Daten"), std::string(data));
    EXPECT_EQ(sizeof("deutsche Daten"), size);
    // The size still holds 15 from the load before, so the 0 shows that a failed load resets it.
    EXPECT_EQ(nullptr, xUtilLoadRcData(Self(), MAKEINTRESOURCEA(501), &size));
    EXPECT_EQ(0u, size);

    HMENU menu = xUtilLoadMenu(Self(), MAKEINTRESOURCEA(IDM_TEST_MENU));
    ASSERT_NE(nullptr, menu);
    char text[64] = "";
    GetMenuStringA(menu, 0, text, sizeof(text), MF_BYPOSITION);
    EXPECT_STREQ("&Datei", text);
    // The first lookup goes by position, because a popup on the menu bar has no command id. The
    // entry inside it is found by its id, so its place in the popup does not matter.
    GetMenuStringA(GetSubMenu(menu, 0), IDM_TEST_FILE_OPEN, text, sizeof(text), MF_BYCOMMAND);
    EXPECT_STREQ("&\xd6" "ffnen", text);
    // A menu that belongs to no window is not freed by Windows, so the test destroys it.
    DestroyMenu(menu);

    xUtilSetResLanguage(1033);
    menu = xUtilLoadMenu(Self(), MAKEINTRESOURCEA(IDM_TEST_MENU));
    ASSERT_NE(nullptr, menu);
    GetMenuStringA(menu, 0, text, sizeof(text), MF_BYPOSITION);
    EXPECT_STREQ("&File", text);
    DestroyMenu(menu);
    EXPECT_EQ(nullptr, xUtilLoadMenu(Self(), MAKEINTRESOURCEA(999)));

    HACCEL accel = xUtilLoadAccelerators(Self(), MAKEINTRESOURCEA(IDA_TEST_ACCEL));
    ASSERT_NE(nullptr, accel);
    ACCEL entries[8];
    // There is room for eight entries, so a result of 4 shows that the table has exactly four and
    // was not cut off.
    ASSERT_EQ(4, CopyAcceleratorTableA(accel, entries, 8));
    struct {
        BYTE flags;
        WORD key, cmd;
    } expect[] = {{FVIRTKEY, VK_F1, 3021},
                  {FVIRTKEY | FCONTROL, VK_F3, 3030},
                  {FVIRTKEY | FCONTROL | FSHIFT, VK_F3, 3031},
                  {FVIRTKEY | FCONTROL, 'F', 3027}};
    for (int i = 0; i < 4; ++i) {
        // Bit 0x80 is masked out, so only the virtual-key and modifier flags are compared.
        EXPECT_EQ(expect[i].flags, entries[i].fVirt & ~0x80) << i;
        EXPECT_EQ(expect[i].key, entries[i].key) << i;
        EXPECT_EQ(expect[i].cmd, entries[i].cmd) << i;
    }
    DestroyAcceleratorTable(accel);
}

std::string Caption(HWND w)
{
    char text[64] = "";
    GetWindowTextA(w, text, sizeof(text));
    return text;
}

INT_PTR CALLBACK gPlainDialog(HWND, UINT message, WPARAM, LPARAM)
{
    // TRUE for WM_INITDIALOG lets Windows set the initial focus, and FALSE for other messages
    // leaves them to the default handling.
    return message == WM_INITDIALOG;
}

TEST_F(Resources, DialogsAndTemplateCopies)
{
    xUtilSetResLanguage(1031);
    HWND dlg = xUtilCreateDialog(Self(), MAKEINTRESOURCEA(IDD_TEST_OPTIONS), nullptr, gPlainDialog, 0);
    ASSERT_NE(nullptr, dlg);
    EXPECT_EQ("Optionen", Caption(dlg));
    DestroyWindow(dlg);
    dlg = xUtilCreateDialog(Self(), MAKEINTRESOURCEA(IDD_TEST_ENGLISH_ONLY), nullptr, gPlainDialog, 0);
    ASSERT_NE(nullptr, dlg);
    EXPECT_EQ("English only", Caption(dlg));
    DestroyWindow(dlg);
    // A missing template gives null for the modeless dialog and 0 for the modal one, so neither
    // call blocks or shows a window.
    EXPECT_EQ(nullptr, xUtilCreateDialog(Self(), MAKEINTRESOURCEA(999), nullptr, gPlainDialog, 0));
    EXPECT_EQ(0, xUtilDialogBox(Self(), MAKEINTRESOURCEA(999), nullptr, gPlainDialog, 0));

    // the copy takes exactly the resource language, without the fallback
    EXPECT_EQ(nullptr, xUtilCopyDialogTemplate(Self(), MAKEINTRESOURCEA(IDD_TEST_ENGLISH_ONLY)));
    // The caller owns the copy and has to release it with xUtilFree. The dialog built from it
    // shows that the copy is a complete template on its own.
    void* german = xUtilCopyDialogTemplate(Self(), MAKEINTRESOURCEA(IDD_TEST_OPTIONS));
    ASSERT_NE(nullptr, german);
    dlg = CreateDialogIndirectParamA(Self(), static_cast<DLGTEMPLATE*>(german), nullptr, gPlainDialog, 0);
    ASSERT_NE(nullptr, dlg);
    EXPECT_EQ("Optionen", Caption(dlg));
    DestroyWindow(dlg);
    xUtilFree(german);

    // The template that gave null under 1031 is found once the resource language is 1033, so the
    // earlier null came from the language and not from the id.
    xUtilSetResLanguage(1033);
    void* english = xUtilCopyDialogTemplate(Self(), MAKEINTRESOURCEA(IDD_TEST_ENGLISH_ONLY));
    EXPECT_NE(nullptr, english);
    xUtilFree(english);
}

TEST_F(Resources, ImageListSkipsMissingIcons)
{
    // Three ids are tried from the first one on. With only two images in the list, an index cannot
    // be worked out as id minus first id: 602 would need index 2, which does not exist.
    HIMAGELIST list = xUtilLoadImageList(Self(), IDI_TEST_FIRST, 3, 16);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(2, ImageList_GetImageCount(list));  // 600 and 602; 601 is missing
    int cx = 0, cy = 0;
    ImageList_GetIconSize(list, &cx, &cy);
    EXPECT_EQ(16, cx);
    ImageList_Destroy(list);
}

// The ini file of the stored choice and a language set-up over the test resources.
class UILanguage : public ::testing::Test {
protected:
    void SetUp() override { ini_ = dir_.file("test.ini"); }
    // Ends the language set-up first and then resets the resource language, so neither carries
    // over into the next test.
    void TearDown() override
    {
        xUtilExitUILanguage();
        xUtilSetResLanguage(0);
    }
    // A null name deletes the key, because the Windows profile call treats a null value that way.
    void Store(const char* name)
    {
        WritePrivateProfileStringA("Options", "Language", name, ini_.c_str());
    }
    std::string Stored()
    {
        char text[64];
        GetPrivateProfileStringA("Options", "Language", "<none>", text, sizeof(text), ini_.c_str());
        return text;
    }
    // May be called repeatedly within a test; each call reads the stored name again and returns
    // the language chosen from it.
    LANGID Init() { return xUtilInitUILanguage(Self(), ini_.c_str(), "Options", "Language", IDD_TEST_OPTIONS); }

    skytest::TempDir dir_;
    std::string ini_;
};

TEST_F(UILanguage, StoredNameSelectsALanguage)
{
    Init();
    LANGID def = xUtilGetDefaultUILanguage();
    // The default depends on the system that runs the test, so either of the two languages is
    // accepted here.
    EXPECT_TRUE(def == 1033 || def == 1031) << def;
    struct Case {
        const char* stored;
        LANGID expect;  // 0: the default
    } cases[] = {
        {"english", 1033}, {"ENGLISH", 1033}, {"Deutsch", 1031}, {"deutsch", 1031},
        {"klingon", 0},    {"Engl", 0},       {nullptr, 0},
    };
    // Names match without regard to case but only as a whole: "ENGLISH" selects 1033, while "Engl"
    // and unknown names lead to the default. The null case deletes the key that the earlier rounds
    // wrote.
    for (const Case& c : cases) {
        Store(c.stored);
        EXPECT_EQ(c.expect ? c.expect : def, Init()) << (c.stored ? c.stored : "(none)");
    }
}

TEST_F(UILanguage, ApplyAndName)
{
    Init();
    EXPECT_TRUE(xUtilSetUILanguage(1031));
    // Setting the interface language also switches the resource language, so the string load below
    // follows without another call.
    EXPECT_EQ(1031, xUtilGetResLanguage());
    EXPECT_STREQ("Deutsch", xUtilGetUILanguageName());
    EXPECT_EQ("Kurzer Text", Load(IDS_TEST_SHORT));
    EXPECT_TRUE(xUtilSetUILanguage(1033));
    EXPECT_STREQ("English", xUtilGetUILanguageName());
}

TEST_F(UILanguage, ComboFillAndSave)
{
    Init();
    LANGID def = xUtilGetDefaultUILanguage();
    // Both languages are worked out from the default, so the test runs the same way on an English
    // and on a German system.
    LANGID other = def == 1033 ? 1031 : 1033;
    const char* otherName = other == 1033 ? "English" : "Deutsch";
    // Makes the default the language in use, which the checks on the selection and on unapplied
    // changes build on.
    xUtilSetUILanguage(def);

    HWND dlg = xUtilCreateDialog(Self(), MAKEINTRESOURCEA(IDD_TEST_OPTIONS), nullptr, gPlainDialog, 0);
    ASSERT_NE(nullptr, dlg);
    HWND combo = GetDlgItem(dlg, IDC_TEST_LANGUAGE);
    ASSERT_TRUE(xUtilFillLanguageCombo(combo));
    ASSERT_EQ(2, SendMessageA(combo, CB_GETCOUNT, 0, 0));
    LRESULT sel = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    ASSERT_NE(CB_ERR, sel);
    // Each entry carries its language id as item data, which allows checks that do not depend on
    // the order of the names.
    EXPECT_EQ(def, static_cast<LANGID>(SendMessageA(combo, CB_GETITEMDATA, sel, 0)));

    // the default chosen while nothing is stored: unchanged
    EXPECT_FALSE(xUtilSaveLanguageCombo(combo, false));
    EXPECT_EQ("<none>", Stored());

    // Looks the entry up by its item data, because the position of a language in the box is not
    // fixed by this test.
    auto select = [combo](LANGID id) {
        for (int i = 0; i < 2; ++i)
            if (static_cast<LANGID>(SendMessageA(combo, CB_GETITEMDATA, i, 0)) == id)
                SendMessageA(combo, CB_SETCURSEL, i, 0);
    };
    select(other);
    EXPECT_TRUE(xUtilSaveLanguageCombo(combo, false));
    EXPECT_EQ(otherName, Stored());
    EXPECT_EQ(def, xUtilGetResLanguage());  // not applied
    // Saving the same choice again reports no change, because it is compared with the stored name
    // and not with the language in use, which is still the default.
    EXPECT_FALSE(xUtilSaveLanguageCombo(combo, false));  // same as stored

    // choosing the default deletes the key
    select(def);
    // Without a key the program follows the default, so storing the default means removing the
    // key, and that removal counts as a change.
    EXPECT_TRUE(xUtilSaveLanguageCombo(combo, true));
    EXPECT_EQ("<none>", Stored());
    EXPECT_EQ(def, xUtilGetResLanguage());

    // Index -1 clears the selection, and without a selected entry there is nothing to save.
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_FALSE(xUtilSaveLanguageCombo(combo, false));
    DestroyWindow(dlg);

    // another language than the one in use was saved once
    EXPECT_TRUE(xUtilExitUILanguage());
}

TEST_F(UILanguage, ComboOfASingleLanguageStaysEmpty)
{
    // a module without string 32007 offers no languages
    xUtilInitUILanguage(GetModuleHandleA("kernel32.dll"), ini_.c_str(), "Options", "Language",
                        IDD_TEST_OPTIONS);
    // With no language on offer the default is 1033, whatever the system's language is.
    EXPECT_EQ(1033, xUtilGetDefaultUILanguage());
    HWND combo = CreateWindowA("COMBOBOX", "", CBS_DROPDOWNLIST, 0, 0, 100, 100, nullptr, nullptr,
                               Self(), nullptr);
    ASSERT_NE(nullptr, combo);
    // The fill reports failure and adds no entry, so a caller can tell that there is nothing to
    // choose.
    EXPECT_FALSE(xUtilFillLanguageCombo(combo));
    EXPECT_EQ(0, SendMessageA(combo, CB_GETCOUNT, 0, 0));
    DestroyWindow(combo);
}

// Run by ctest once per locale (LC_ALL) with the expected languages in the environment.
TEST(UILanguageLocale, FollowsTheSystem)
{
    const char* ui = std::getenv("SKY_EXPECT_UI_LANGUAGE");
    const char* def = std::getenv("SKY_EXPECT_DEFAULT");
    // Both values are needed; an ordinary run without them skips the test instead of failing.
    if (!ui || !def)
        GTEST_SKIP() << "run with a locale by ctest";
    char name[64] = "";
    // The system's language and the resulting default are checked separately, since the system may
    // use a language for which the program has no resources.
    EXPECT_EQ(std::atoi(ui), xUtilGetUserUILanguage(name, sizeof(name)));
    EXPECT_NE('\0', name[0]);
    skytest::TempDir dir;
    // The ini file lies in a fresh folder, so no stored choice can override the system's language.
    std::string ini = dir.file("none.ini");
    EXPECT_EQ(std::atoi(def), xUtilInitUILanguage(Self(), ini.c_str(), "Options", "Language", IDD_TEST_OPTIONS));
    EXPECT_EQ(std::atoi(def), xUtilGetDefaultUILanguage());
    xUtilExitUILanguage();
}

}  // namespace
