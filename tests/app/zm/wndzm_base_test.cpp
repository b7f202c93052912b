// The main-window base in real windows of the main edition: temporary titles and their
// cascade, the device-search settings read, handed to the finder and written back, the
// toolbar table against the menu, and the exit question switched off.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "app/common/DeviceSearchParams.h"
#include "app/common/ZmFinder.h"
#include "app/zm/ZmCWndZm.h"
#include "support/testsupport.h"
#include "util/CSettingsPath.h"
#include "util/umultistr.h"

namespace {

// Checks the main-window base through a subclass that uses a private ini file, counts toolbar
// updates and records how many devices a search delivered. For the search, InstantFinder replaces
// the real finder: it posts its DONE message to the owner as soon as its window is asked for, and
// pumping the queue then lets the main window collect the result and write the settings. The other
// tests work directly on real windows, comparing their titles and positions, the button table and
// the answer of AskForExit. The tests that pump or build windows rely on everything running on one
// thread.
class TestWindow : public CWndZm {
public:
    TestWindow(const StartOptions& o, const std::string& ini) : CWndZm(GetModuleHandleA(nullptr), Exe(), o)
    {
        snprintf(m_iniPath, sizeof m_iniPath, "%s", ini.c_str());
    }
    static const char* Exe()
    {
        // Static, because the pointer is handed to the base constructor and has to stay valid
        // after this function returns.
        static char exe[MAX_PATH];
        GetModuleFileNameA(nullptr, exe, sizeof exe);
        return exe;
    }
    // -1 until a list arrives, then its length; the search test loops while this is negative.
    int found = -1;
    int updates = 0;

protected:
    void AddFoundDevices(int family, UTIL_LIST* devices) override
    {
        found = devices ? static_cast<int>(xUtilListCount(devices)) : -1;
        CWndZm::AddFoundDevices(family, devices);
    }
    // Counts and does not call the base, so no toolbar work is done. Calls made while the base
    // constructor runs do not reach this override.
    void UpdateToolbar() override { ++updates; }
};

// A finder whose search ends at once: DONE, complete, with no device chosen.
class InstantFinder : public CSearchFinder {
public:
    InstantFinder(uint32_t flags, DeviceSearchParams* params) : m_flags(flags), m_params(params) {}
    ~InstantFinder() override
    {
        // The finder owns the list and the parameters. The texts go before the structure that
        // points to them.
        xUtilListDestroy(m_chosen);
        m_params->FreeTexts();
        delete m_params;
    }
    HWND CreateWnd(int) override
    {
        // Posted, not sent, so SearchStart returns before its end is handled. The cast to
        // CSearchFinder* fixes the pointer's type before it becomes an LPARAM, which the receiver
        // can only turn back by a plain cast.
        PostMessageA(m_params->owner, WM_UTILCPP_DEVFIND_DONE, DEVFIND_DONE_COMPLETE,
                     reinterpret_cast<LPARAM>(static_cast<CSearchFinder*>(this)));
        // No window is created; the owner's handle serves as the non-null result.
        return m_params->owner;
    }
    DeviceSearchParams* GetParams() override { return m_params; }
    uint32_t GetFlags() const override { return m_flags; }
    UTIL_LIST* GetChosenDevices() override { return m_chosen; }

private:
    uint32_t m_flags;
    DeviceSearchParams* m_params;
    // Stays empty, so a finished search reports 0 devices and not -1.
    UTIL_LIST* m_chosen = xUtilListCreate();
};

CSearchFinder* NewInstantFinder(HINSTANCE, uint32_t flags, DeviceSearchParams* params)
{
    return new InstantFinder(flags, params);
}

// Settings paths as the program has them.
class SettingsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { CSettingsPath::Initialize("", "Movaru", "Skyrameter", true); }
    void TearDown() override { CSettingsPath::Exit(); }
};
const auto* g_settings = ::testing::AddGlobalTestEnvironment(new SettingsEnvironment);

RECT Rect(HWND w)
{
    RECT r;
    GetWindowRect(w, &r);
    return r;
}

StartOptions Options(int32_t mode)
{
    return {START_EDITION_MAIN, mode, 0, 0, 1033, 0, 0, 0, nullptr};
}

void Pump()
{
    MSG msg;
    // Takes messages for every window of the thread and returns once the queue is empty, so it
    // never waits for one to come.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

TEST(MainWindowBase, TemporaryWindowsAreNumberedAndCascade)
{
    skytest::TempDir dir;
    std::vector<TestWindow*> windows;
    // until the cascade has started again at the top (each window costs time at its end)
    for (int i = 0; i < 60; ++i) {
        windows.push_back(new TestWindow(Options(START_MODE_TEMPORARY), dir.file("t.ini")));
        // A top edge above the previous window's means the cascade has wrapped, and one wrap is
        // enough. The limit of 60 ends the loop on a very tall screen.
        if (i > 1 && Rect(windows[i]->Hwnd()).top < Rect(windows[i - 1]->Hwnd()).top)
            break;
    }
    char title[256];
    GetWindowTextA(windows[0]->Hwnd(), title, sizeof title);
    // The first number is read from the title, not assumed to be 1, because only the steps of one
    // matter. atoi skips the blank after the parenthesis.
    int first = atoi(strrchr(title, '(') + 1);
    for (size_t i = 0; i < windows.size(); ++i) {
        GetWindowTextA(windows[i]->Hwnd(), title, sizeof title);
        EXPECT_EQ("Skyrameter - temporary ( " + std::to_string(first + i) + " )", std::string(title));
    }
    RECT area;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    RECT r0 = Rect(windows[0]->Hwnd()), r1 = Rect(windows[1]->Hwnd());
    int dx = r1.left - r0.left, dy = r1.top - r0.top;
    // The step is measured from the first two windows, as it is not known here in advance; all
    // later positions are computed from it.
    ASSERT_TRUE(dx >= 1 && dx <= 50 && dy >= 1 && dy <= 50) << dx << " " << dy;
    int wraps = 0;
    for (size_t i = 1; i < windows.size(); ++i) {
        RECT p = Rect(windows[i - 1]->Hwnd()), r = Rect(windows[i]->Hwnd());
        // With dy 26, a window 600 high and a work area from 0 to 1040, a previous top of 420
        // gives 420 + 26 + 600 = 1046, which is too low, so the next top is 0 + 26. The restart is
        // one step below the edge, not at it.
        bool wrapY = p.top + dy + (r.bottom - r.top) > area.bottom;
        EXPECT_EQ(wrapY ? area.top + dy : p.top + dy, r.top) << i;
        // The horizontal wrap is decided on its own: a window may return to the left while it
        // still moves down, and the reverse.
        bool wrapX = p.left + dx + (r.right - r.left) > area.right;
        EXPECT_EQ(wrapX ? area.left + dx : p.left + dx, r.left) << i;
        wraps += wrapY;
        EXPECT_LE(r.bottom, area.bottom) << i;
    }
    // Without a wrap the loop above would have proved only the plain steps.
    EXPECT_GE(wraps, 1);
    for (TestWindow* w : windows)
        DestroyWindow(w->Hwnd());
}

TEST(MainWindowBase, SearchSettingsGoToTheFinderAndBack)
{
    // The four stored fields map to the bits 0x01, 0x02, 0x04 and 0x80, so "1;0;0;1" gives 129.
    // Any nonzero field counts as set: 7 gives 0x04 and is written back as 1. Fields left out
    // count as 0. A missing key gives the default 0x02, while an empty value gives 0.
    struct Case {
        const char* stored;  // null: key missing
        uint32_t flags;
        const char* written;
    } cases[] = {
        {nullptr, 0x02, "0;1;0;0"},
        {"1;0;0;1", 129, "1;0;0;1"},
        {"0;0;7;0", 0x04, "0;0;1;0"},
        {"1", 0x01, "1;0;0;0"},
        {"", 0, "0;0;0;0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        skytest::TempDir dir;
        std::string ini = dir.file("s.ini");
        // A null value deletes the key, which in this new file leaves it missing.
        WritePrivateProfileStringA("Options", "SearchFlags", c.stored, ini.c_str());
        WritePrivateProfileStringA("Options", "SearchAddressMRU", "10.0.0.1;10.0.0.2", ini.c_str());
        WritePrivateProfileStringA("Options", "SearchTimeoutUserWAN", "9", ini.c_str());
        WritePrivateProfileStringA("Options", "SearchWTPs", "0", ini.c_str());
        TestWindow* w = new TestWindow(Options(START_MODE_TEMPORARY), ini);

        uint32_t flags = 0;
        // The unique_ptr frees only the structure; what hangs on it is released by
        // SearchSettingsFree and FreeTexts below, while the structure still exists.
        std::unique_ptr<DeviceSearchParams> p(w->SearchSettingsRead(3, &flags));
        EXPECT_EQ(c.flags, flags);
        EXPECT_EQ(3, p->family);
        // No LAN timeout was stored, so 3 is the default; the 9 for WAN comes from the file.
        EXPECT_EQ(3, p->timeoutLAN);
        EXPECT_EQ(9, p->timeoutWAN);
        // The sense is reversed: SearchWTPs stored as 0 becomes leaveOutManagedAPs 1.
        EXPECT_EQ(1, p->leaveOutManagedAPs);
        EXPECT_EQ(2u, xUtilMultiStrCount(p->historyAddress));
        EXPECT_EQ(nullptr, p->historyNetmask);
        EXPECT_EQ(SEARCH_HELP_OBJECT, p->helpMode);
        EXPECT_EQ(w->Hwnd(), p->owner);
        w->SearchSettingsFree(p.get());
        p->FreeTexts();

        // a finder that ends at once; its end writes the settings back
        xSetSearchFinderFactory(NewInstantFinder);
        // Changed from 9 to 4 so that the value written back shows SearchStart reading the file
        // afresh, not reusing the earlier read.
        WritePrivateProfileStringA("Options", "SearchTimeoutUserWAN", "4", ini.c_str());
        ASSERT_TRUE(w->SearchStart(3));
        // The DONE message is still in the queue, as nothing was pumped since the first start, so
        // that search still counts as running.
        EXPECT_FALSE(w->SearchStart(3));  // one at a time
        for (int i = 0; i < 200 && w->found < 0; ++i) {
            Pump();
            Sleep(5);
        }
        EXPECT_EQ(0, w->found);
        EXPECT_EQ(0, w->m_searchRunning);
        EXPECT_EQ(2, w->updates);
        char text[64];
        GetPrivateProfileStringA("Options", "SearchFlags", "", text, sizeof text, ini.c_str());
        EXPECT_STREQ(c.written, text);
        GetPrivateProfileStringA("Options", "SearchAddressMRU", "", text, sizeof text, ini.c_str());
        // Written back with a semicolon after each entry, also the last, though it was stored
        // without one.
        EXPECT_STREQ("10.0.0.1;10.0.0.2;", text);
        EXPECT_EQ(4u, GetPrivateProfileIntA("Options", "SearchTimeoutUserWAN", 0, ini.c_str()));
        // The default 7 differs from the expected 0, so a lost key would show.
        EXPECT_EQ(0u, GetPrivateProfileIntA("Options", "SearchWTPs", 7, ini.c_str()));
        DestroyWindow(w->Hwnd());
    }
}

TEST(MainWindowBase, ToolbarButtonsFollowTheMenu)
{
    skytest::TempDir dir;
    TestWindow* w = new TestWindow(Options(START_MODE_TEMPORARY), dir.file("b.ini"));
    HMENU menu = GetMenu(w->Hwnd());
    EnableMenuItem(menu, 28201, MF_BYCOMMAND | MF_GRAYED);
    // Buttons stand at 0, 2, 3 and 5 and separators at 1 and 4, which gives the counts 4 and 2 and
    // the last positions 5 and 4 expected below.
    TBBUTTON buttons[] = {
        {0, 28200, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0},
        {0, 0, 0, BTNS_SEP, {}, 0, 0},
        {1, 28201, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0},
        {2, 27999, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0},  // not in the menu
        {0, 0, 0, BTNS_SEP, {}, 0, 0},
        {3, 28202, 0, BTNS_BUTTON, {}, 0, 0},
    };
    w->ToolbarButtonsInit(buttons, 6, menu);
    EXPECT_EQ(4, w->m_buttonCount);
    EXPECT_EQ(2, w->m_separatorCount);
    EXPECT_EQ(5, w->m_lastButton);
    EXPECT_EQ(4, w->m_lastSeparator);
    EXPECT_EQ(TBSTATE_ENABLED, buttons[0].fsState);
    // 28201 is greyed in the menu and 27999 is absent from it, and both lose the enabled state;
    // 28202 came in without it and stays that way.
    EXPECT_EQ(0, buttons[2].fsState);
    EXPECT_EQ(0, buttons[3].fsState);
    EXPECT_EQ(0, buttons[5].fsState);
    DestroyWindow(w->Hwnd());
}

TEST(MainWindowBase, ExitQuestionSwitchedOff)
{
    skytest::TempDir dir;
    std::string ini = dir.file("x.ini");
    WritePrivateProfileStringA("Options", "DontAskForExit", "1", ini.c_str());
    TestWindow* w = new TestWindow(Options(START_MODE_TEMPORARY), ini);
    // Nothing in this test could answer a message box, so the call has to return true without
    // asking.
    EXPECT_TRUE(w->AskForExit());
    DestroyWindow(w->Hwnd());
}

}  // namespace
