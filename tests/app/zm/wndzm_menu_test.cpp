// The main window of the main edition in both languages: its title and its menu bar as
// the user sees them, in a real window.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/zm/ZmCWndZm.h"
#include "util/uresource.h"

namespace {

// Builds one window per language and compares its title, its top-level menu texts and its exit
// item with fixed expected strings. The helpers read these back from the live window, so the
// comparison covers what was really loaded for that language. The language is set both in the
// resource layer and in the start options before the window is constructed.
std::vector<std::string> MenuBar(HWND window)
{
    std::vector<std::string> out;
    HMENU menu = GetMenu(window);
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        // Starts empty, so an item without text adds an empty string and the positions still match
        // the bar.
        char text[128] = "";
        GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
        out.push_back(text);
    }
    return out;
}

std::string ItemText(HWND window, UINT id)
{
    char text[128] = "";
    GetMenuStringA(GetMenu(window), id, text, sizeof text, MF_BYCOMMAND);
    return text;
}

std::string Title(HWND window)
{
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

TEST(MainWindow, TitleAndMenuInTheUserInterfaceLanguage)
{
    // The German texts are in the ANSI code page, where octal 344 is the a-umlaut, to match the A
    // versions of the window calls.
    struct Case {
        LANGID language;
        std::vector<std::string> bar;
        const char* exit;
        const char* suffix;
    } cases[] = {
        {1033, {"&File", "&Device", "&View", "&Tools", "&Help"}, "E&xit\tAlt+F4", " - temporary ( "},
        {1031, {"&Datei", "&Ger\344t", "&Ansicht", "&Extras", "&Hilfe"}, "&Beenden\tAlt+F4", " - tempor\344r ( "},
    };
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        xUtilSetResLanguage(c.language);
        StartOptions options = {START_EDITION_MAIN, START_MODE_TEMPORARY, 0, 0, c.language, 0, 0, 0, nullptr};
        CWndZm* zm = new CWndZm(GetModuleHandleA(nullptr), exe, options);
        HWND window = zm->Hwnd();
        ASSERT_NE(nullptr, window);
        EXPECT_TRUE(IsWindowVisible(window));
        // 10 is the length of "Skyrameter". The comparison ends at the opening parenthesis because
        // the number after it can vary.
        EXPECT_EQ(std::string("Skyrameter") + c.suffix, Title(window).substr(0, 10 + strlen(c.suffix)));
        EXPECT_EQ(c.bar, MenuBar(window));
        EXPECT_EQ(c.exit, ItemText(window, 23006));
        // Holds only if no other main window is still open in the process.
        EXPECT_EQ(1, CWndZm::Count());
        DestroyWindow(window);
        EXPECT_EQ(0, CWndZm::Count());
    }
    // The resource language is process-wide, so it is set back to English for the tests that
    // follow.
    xUtilSetResLanguage(1033);
}

}  // namespace
