// The about box: its texts, one box per owner, the module version and the suffix.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "util/uabout_res.h"
#include "support/testsupport.h"
#include "util/uabout.h"

namespace {

// Checks the about box in three steps: the text functions on a plain buffer, the real dialog, and
// the version and suffix lookup. NumericRequest supplies the common request, which the tests then
// alter. The dialog is modal and xUtilShowAbout returns only after it closes, so a timer callback
// does the inspection from inside the dialog's message loop. It stores what it saw through
// g_check, closes the box, and the test compares the values afterwards.
UTIL_ABOUT_INFO NumericRequest() {
    UTIL_ABOUT_INFO r{};
    r.flags = UTIL_ABOUT_VERSION_NUMBERS | UTIL_ABOUT_YEARS_NUMBERS;
    r.module = GetModuleHandleA(nullptr);
    r.version = {8, 9, 17, 0, {}};
    r.version.date.wYear = 2026;
    r.version.date.wMonth = 12;
    r.version.date.wDay = 21;
    r.firstYear = 2019;
    r.versionSuffix = "RU";
    return r;
}

TEST(AboutTexts, VersionYearsAndLink) {
    UTIL_ABOUT_INFO r = NumericRequest();
    char text[128];
    xUtilAboutVersionText(&r, text, sizeof text);
    // The minor number is padded to two digits and the build to four, and the suffix follows after
    // a space. Revision 0 is left out; 3 is added below as ".0003".
    EXPECT_STREQ(text, "8.09.0017 RU");
    r.version.revision = 3;
    xUtilAboutVersionText(&r, text, sizeof text);
    EXPECT_STREQ(text, "8.09.0017.0003 RU");

    // last year 0 takes the date's year; an earlier last year shows the first alone
    xUtilAboutYearsText(&r, text, sizeof text);
    EXPECT_STREQ(text, "Copyright (c) 2019-2026");
    r.lastYear = 2018;
    xUtilAboutYearsText(&r, text, sizeof text);
    EXPECT_STREQ(text, "Copyright (c) 2019");
    r.flags &= ~UTIL_ABOUT_YEARS_NUMBERS;
    r.yearsText = "since 1999";
    xUtilAboutYearsText(&r, text, sizeof text);
    EXPECT_STREQ(text, "since 1999");
    // Without the numbers flag the text is taken as given; the suffix "RU", still set in the
    // request, is not appended.
    r.flags &= ~UTIL_ABOUT_VERSION_NUMBERS;
    r.versionText = "beta 2";
    xUtilAboutVersionText(&r, text, sizeof text);
    EXPECT_STREQ(text, "beta 2");

    const struct { const char* link; const char* target; } links[] = {
        {"www.example.org", "http://www.example.org"},
        {"https://example.org/a", "https://example.org/a"},
        {"mailto:x@example.org", "http://mailto:x@example.org"},
        {"HTTP://example.org", "http://HTTP://example.org"},
    };
    for (const auto& c : links) {
        xUtilAboutLinkTarget(c.link, text, sizeof text);
        EXPECT_STREQ(text, c.target) << c.link;
    }
}

struct BoxCheck {
    HWND owner;
    // Starts with a value other than the expected 0, so the check fails if the callback never ran.
    INT_PTR secondResult = 99;
    std::string line1, version, years, link;
};
// A timer callback has no parameter for user data, so the current check is passed this way. It
// points to a local of the test loop and is valid while the box is open.
BoxCheck* g_check;

BOOL CALLBACK FindBox(HWND window, LPARAM found) {
    char cls[32];
    GetClassNameA(window, cls, sizeof cls);
    // The owner is compared too, so that another dialog of this thread is not taken for the about
    // box.
    if (std::string(cls) == "#32770" && GetWindow(window, GW_OWNER) == g_check->owner) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

std::string ItemText(HWND box, int id) {
    char text[256];
    GetDlgItemTextA(box, id, text, sizeof text);
    return text;
}

void CALLBACK gInspectBox(HWND, UINT, UINT_PTR timer, DWORD) {
    // The timer would fire again every 200 ms, so it is ended before anything else.
    KillTimer(nullptr, timer);
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
    ASSERT_NE(box, nullptr);
    UTIL_ABOUT_INFO again = NumericRequest();
    again.owner = g_check->owner;
    // The first box is still open here, so this call for the same owner is expected to return 0.
    g_check->secondResult = xUtilShowAbout(&again);
    g_check->line1 = ItemText(box, IDC_UTIL_ABOUT_LINE1);
    g_check->version = ItemText(box, IDC_UTIL_ABOUT_VERSION);
    g_check->years = ItemText(box, IDC_UTIL_ABOUT_YEARS);
    g_check->link = ItemText(box, IDC_UTIL_ABOUT_LINK);
    // Posted after all texts are read: it closes the box and lets the first xUtilShowAbout return
    // IDOK.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

TEST(AboutBox, OneBoxPerOwnerWithTheRequestTexts) {
    HWND owner = CreateWindowA("STATIC", "owner", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    // The second round shows that closing a box frees its owner for a new one.
    for (int round = 0; round < 2; ++round) {
        BoxCheck check{owner};
        g_check = &check;
        UTIL_ABOUT_INFO r = NumericRequest();
        r.owner = owner;
        r.line1 = "Skyrameter";
        r.link = "www.example.org";
        // Set before the call below, which blocks. A timer without a window is dispatched by the
        // dialog's own message loop.
        SetTimer(nullptr, 0, 200, gInspectBox);
        EXPECT_EQ(xUtilShowAbout(&r), IDOK);
        EXPECT_EQ(check.secondResult, 0) << "a second box for the same owner";
        EXPECT_EQ(check.line1, "Skyrameter");
        EXPECT_EQ(check.version, "8.09.0017 RU");
        EXPECT_EQ(check.years, "Copyright (c) 2019-2026");
        EXPECT_EQ(check.link, "www.example.org");
    }
    DestroyWindow(owner);
}

TEST(AboutVersion, FromTheModuleAndTheIniFile) {
    UTIL_ABOUT_VERSION v{};
    ASSERT_TRUE(xUtilGetModuleVersion(GetModuleHandleA(nullptr), &v));
    // These numbers belong to this test program's own module and have to change together with its
    // version.
    EXPECT_EQ(v.major, 8);
    EXPECT_EQ(v.minor, 90);
    EXPECT_EQ(v.build, 17);
    EXPECT_EQ(v.revision, 3);
    EXPECT_GE(v.date.wYear, 2020);  // link time of this program

    skytest::TempDir dir;
    std::string ini = dir.file("Version.ini");
    char suffix[32];
    // The folder is new and the file not yet written, so the lookup must report failure; after the
    // write it succeeds.
    EXPECT_FALSE(xUtilGetVersionSuffix(suffix, sizeof suffix, ini.c_str()));
    ASSERT_TRUE(skytest::WriteFile(ini, "[Version]\r\nSuffix=RC2\r\n"));
    EXPECT_TRUE(xUtilGetVersionSuffix(suffix, sizeof suffix, ini.c_str()));
    EXPECT_STREQ(suffix, "RC2");
}

}  // namespace
