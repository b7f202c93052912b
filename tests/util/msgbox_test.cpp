// The program's message boxes driven by a helper thread that finds the box, reads its
// buttons and presses one; the remembered answers of the ask box; the action query;
// the modeless-window registry and its chains.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "util/umisc_res.h"
#include "support/testsupport.h"
#include "util/umisc.h"
#include "util/uresource.h"
#include "util/utrace.h"

namespace {

struct Button {
    std::string text;
    // In screen coordinates, as GetWindowRect gives them, like the other rectangles in Seen.
    RECT rect;
};

// What the helper thread saw of the box.
struct Seen {
    // Stays false when no visible box turned up in time; the other fields then tell nothing.
    bool found = false;
    // Only controls that exist in the box get an entry, so count() tells whether a button is
    // there.
    std::map<int, Button> buttons;  // by control id
    RECT dialog = {};
    RECT text = {};
    int defId = 0;
};

// Finds the box by its caption, records it, ticks the check box when asked and presses id.
std::thread Driver(const std::string& caption, int press, bool tick, Seen* seen)
{
    // The lambda copies the caption but only the pointer to seen. The caller must keep that object
    // alive until join() and read it only afterwards.
    return std::thread([=]() {
        HWND box = nullptr;
        // Up to 500 tries with 10 ms pauses wait about five seconds. A box that exists but is not
        // yet visible counts as not found, so that its controls are not recorded while it is still
        // being set up.
        for (int i = 0; i < 500 && !box; ++i) {
            box = FindWindowA("#32770", caption.c_str());
            if (!box || !IsWindowVisible(box)) {
                box = nullptr;
                Sleep(10);
            }
        }
        if (!box)
            return;
        seen->found = true;
        GetWindowRect(box, &seen->dialog);
        GetWindowRect(GetDlgItem(box, IDC_UTIL_MSGBOX_TEXT), &seen->text);
        // The small numbers are the standard ids of OK, Cancel, Yes, No and Help (1, 2, 6, 7, 9).
        // An id that the box lacks is skipped.
        for (int id : {1, 2, 6, 7, 9, 100, IDC_UTIL_MSGBOX_CHECK}) {
            if (HWND b = GetDlgItem(box, id)) {
                Button button;
                char t[128] = "";
                GetWindowTextA(b, t, sizeof t);
                button.text = t;
                GetWindowRect(b, &button.rect);
                seen->buttons[id] = button;
            }
        }
        // DM_GETDEFID returns the id in the low word and a marker in the high word, so only the
        // low word may be compared with a button id.
        seen->defId = LOWORD(SendMessageA(box, DM_GETDEFID, 0, 0));
        // The check box must be set before the press, because the press ends the box.
        if (tick)
            SendDlgItemMessageA(box, IDC_UTIL_MSGBOX_CHECK, BM_SETCHECK, BST_CHECKED, 0);
        // Posted, not sent, so the thread does not wait for the box to handle it. By now
        // everything is recorded, and the box may vanish at once.
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(press, BN_CLICKED), 0);
    });
}

class MessageBoxes : public ::testing::Test {
protected:
    void SetUp() override
    {
        xUtilSetResLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        ini = dir.file("opt.ini");
    }
    // The button set test ends with a German case, so the language is put back for whatever runs
    // next.
    void TearDown() override { xUtilSetResLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)); }
    skytest::TempDir dir;
    // Lies in the fixture's own temporary folder. Each test gets a new fixture, so answers
    // remembered in one test cannot silence a box in another.
    std::string ini;
};

TEST_F(MessageBoxes, ButtonSetsInEnglishAndGerman)
{
    // In the four cases with two buttons the pressed one is never the default one. A box that
    // simply returned its default would fail.
    const struct {
        LANGID language;
        UINT flags;
        int press;
        const char* first;   // text of the left button of the pair, or null
        const char* second;  // text of the right one
        // firstId is 0 and unused when first is null.
        int firstId, secondId, defId;
    } cases[] = {
        {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), MB_YESNO, IDNO, "&Yes", "&No", IDYES, IDNO, IDYES},
        {MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), MB_YESNO | MB_DEFBUTTON2, IDYES, "&Ja", "&Nein", IDYES, IDNO,
         IDNO},
        {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), MB_OKCANCEL, IDCANCEL, "OK", "Cancel", IDOK, IDCANCEL, IDOK},
        {MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), MB_OKCANCEL | MB_DEFBUTTON2, IDOK, "OK", "Abbrechen", IDOK,
         IDCANCEL, IDCANCEL},
        {MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), MB_OK, IDOK, nullptr, "OK", 0, IDOK, IDOK},
    };
    int n = 0;
    for (const auto& c : cases) {
        xUtilSetResLanguage(c.language);
        // Each case has its own caption, so the driver cannot pick up the box of the case before.
        std::string caption = "Box " + std::to_string(n++);
        SCOPED_TRACE(caption);
        Seen seen;
        std::thread t = Driver(caption, c.press, false, &seen);
        // The call blocks this thread until the driver presses a button. Only after join() is seen
        // complete.
        int result = xUtilMessageBox(nullptr, "Short question?", caption.c_str(), c.flags, IDI_QUESTION);
        t.join();
        ASSERT_TRUE(seen.found);
        EXPECT_EQ(c.press, result);
        EXPECT_EQ(c.defId, seen.defId);
        EXPECT_EQ(0u, seen.buttons.count(9));  // no Help without 0x4000
        // The check box and the extra button id are looked up too, so the exact count also proves
        // that a plain box shows neither.
        EXPECT_EQ(c.first ? 2u : 1u, seen.buttons.size());
        // Has to stop the case on failure, because operator[] below would quietly insert an empty
        // button for a missing id.
        ASSERT_EQ(1u, seen.buttons.count(c.secondId));
        EXPECT_EQ(c.second, seen.buttons[c.secondId].text);
        // the row sits at the right edge where the Help button would be
        RECT client;
        client = seen.dialog;
        // With the box's right edge at 500, the last button must end beyond 470.
        EXPECT_GT(seen.buttons[c.secondId].rect.right, client.right - 30);
        if (c.first) {
            EXPECT_EQ(c.first, seen.buttons[c.firstId].text);
            EXPECT_LT(seen.buttons[c.firstId].rect.right, seen.buttons[c.secondId].rect.left);
        }
    }
}

TEST_F(MessageBoxes, HelpButtonAndLongTextGrowTheBox)
{
    // Both boxes get the same flags, so a difference in height can come only from the text.
    Seen shortBox, longBox;
    std::thread t = Driver("Short", IDOK, false, &shortBox);
    xUtilMessageBox(nullptr, "One line.", "Short", MB_OKCANCEL | MB_HELP, nullptr);
    t.join();
    std::string text;
    // Forty times 43 characters make 1720, far too many for one line.
    for (int i = 0; i < 40; ++i)
        text += "A long message text that needs many lines. ";
    // The thread object may be reused only because it was joined; assigning to a running one would
    // end the program.
    t = Driver("Long", IDCANCEL, false, &longBox);
    EXPECT_EQ(IDCANCEL, xUtilMessageBox(nullptr, text.c_str(), "Long", MB_OKCANCEL | MB_HELP, nullptr));
    t.join();
    ASSERT_TRUE(shortBox.found);
    ASSERT_TRUE(longBox.found);
    ASSERT_EQ(1u, shortBox.buttons.count(9));
    EXPECT_EQ("Help", shortBox.buttons[9].text);
    EXPECT_GT(shortBox.buttons[9].rect.left, shortBox.buttons[2].rect.right);
    // Compares heights, not positions. Boxes of 150 and 350 pixels give 200: the text must then be
    // 200 taller and the OK button 200 lower.
    int grow = (longBox.dialog.bottom - longBox.dialog.top) - (shortBox.dialog.bottom - shortBox.dialog.top);
    EXPECT_GT(grow, 20);
    EXPECT_EQ(grow, (longBox.text.bottom - longBox.text.top) - (shortBox.text.bottom - shortBox.text.top));
    // Each button is measured from the top of its own box, since the two boxes may stand at
    // different places on the screen.
    EXPECT_EQ(grow, (longBox.buttons[1].rect.top - longBox.dialog.top) -
                        (shortBox.buttons[1].rect.top - shortBox.dialog.top));
}

TEST_F(MessageBoxes, AskRemembersAnswersInTheIniKey)
{
    const char* s = "Options";
    // ticked Yes stores 1; then no box, the answer Yes
    Seen seen;
    std::thread t = Driver("Ask", IDYES, true, &seen);
    EXPECT_EQ(IDYES, xUtilMessageBoxAsk(nullptr, "Exit?", "Ask", "Don't ask again", MB_YESNO, nullptr, ini.c_str(), s,
                                        "DontAskForExit", false));
    t.join();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ("Don't ask again", seen.buttons[IDC_UTIL_MSGBOX_CHECK].text);
    EXPECT_EQ(1u, GetPrivateProfileIntA(s, "DontAskForExit", 0, ini.c_str()));
    // No driver runs for this call. The answer must come from the ini file, as nobody would press
    // a button in a box.
    EXPECT_EQ(IDYES, xUtilMessageBoxAsk(nullptr, "Exit?", "Ask", "x", MB_YESNO, nullptr, ini.c_str(), s,
                                        "DontAskForExit", false));
    // The same stored 1 means the agreeing button of whichever set is asked for: Yes with
    // MB_YESNO, OK with MB_OKCANCEL.
    EXPECT_EQ(IDOK, xUtilMessageBoxAsk(nullptr, "Exit?", "Ask", "x", MB_OKCANCEL, nullptr, ini.c_str(), s,
                                       "DontAskForExit", false));

    // "2" answers No (or Cancel) without a box
    WritePrivateProfileStringA(s, "DontAskForWAN", "2", ini.c_str());
    EXPECT_EQ(IDNO, xUtilMessageBoxAsk(nullptr, "WAN?", "Ask", "x", MB_YESNO, nullptr, ini.c_str(), s,
                                       "DontAskForWAN", false));
    EXPECT_EQ(IDCANCEL, xUtilMessageBoxAsk(nullptr, "WAN?", "Ask", "x", MB_OKCANCEL, nullptr, ini.c_str(), s,
                                           "DontAskForWAN", false));

    // ticked No without remember-no: nothing written, the question comes again
    Seen no;
    t = Driver("AskNo", IDNO, true, &no);
    EXPECT_EQ(IDNO, xUtilMessageBoxAsk(nullptr, "Delete?", "AskNo", "x", MB_YESNO, nullptr, ini.c_str(), s,
                                       "DontAskForDeviceDelete", false));
    t.join();
    EXPECT_TRUE(no.found);
    // The default 0 comes back when the key is missing, so 0 stands for "nothing remembered".
    EXPECT_EQ(0u, GetPrivateProfileIntA(s, "DontAskForDeviceDelete", 0, ini.c_str()));
    // with remember-no: 2
    t = Driver("AskNo", IDNO, true, &no);
    // The box appears again because the call before stored nothing under this key. Only the last
    // argument differs.
    xUtilMessageBoxAsk(nullptr, "Delete?", "AskNo", "x", MB_YESNO, nullptr, ini.c_str(), s, "DontAskForDeviceDelete",
                       true);
    t.join();
    EXPECT_EQ(2u, GetPrivateProfileIntA(s, "DontAskForDeviceDelete", 0, ini.c_str()));
    // unticked Yes writes nothing
    t = Driver("AskPlain", IDYES, false, &no);
    // Remember-no is on here, yet nothing may be written: without the tick no answer is kept.
    xUtilMessageBoxAsk(nullptr, "Q?", "AskPlain", "x", MB_YESNO, nullptr, ini.c_str(), s, "Plain", true);
    t.join();
    EXPECT_EQ(0u, GetPrivateProfileIntA(s, "Plain", 0, ini.c_str()));
}

TEST_F(MessageBoxes, ExtraButtonAndActionQuery)
{
    Seen seen;
    std::thread t = Driver("Extra", IDC_UTIL_MSGBOX_BUTTON, false, &seen);
    // The extra button ends the box like the standard ones, and its control id is the result.
    EXPECT_EQ(IDC_UTIL_MSGBOX_BUTTON, xUtilMessageBoxButton(nullptr, "Firmware is old.", "Extra", "&Details",
                                                            "An update is available.", MB_OK, IDI_WARNING));
    t.join();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ("&Details", seen.buttons[IDC_UTIL_MSGBOX_BUTTON].text);
    EXPECT_LT(seen.buttons[IDC_UTIL_MSGBOX_BUTTON].rect.right, seen.buttons[IDOK].rect.left);

    // xDlgActionQuery takes no file argument; its remembered answers go to the file set here, in
    // the section "Options" read below.
    xDlgSetProgramIniFile(ini.c_str());
    t = Driver("Query", IDYES, true, &seen);
    EXPECT_EQ(IDYES, xDlgActionQuery(nullptr, "Reboot?", "Query", 2, "Don't ask", "DontAskForReboot", nullptr, 0x21));
    t.join();
    EXPECT_EQ(1u, GetPrivateProfileIntA("Options", "DontAskForReboot", 0, ini.c_str()));

    skytest::TempDir traceDir;
    std::string file = traceDir.file("trace.txt");
    ASSERT_TRUE(xUtilTraceInit(("/debug:\"" + file + "\"").c_str()));
    // No driver waits here either, so an unknown option must return Cancel without opening a box.
    // The trace shows the option as four hex digits, 0x30 as 0x0030.
    EXPECT_EQ(IDCANCEL, xDlgActionQuery(nullptr, "x", "Never", 0, nullptr, nullptr, nullptr, 0x30));
    EXPECT_EQ(IDCANCEL, xDlgActionQuery(nullptr, "x", "Never", 0, nullptr, nullptr, nullptr, 0x03));
    // The targets are closed before the file is read back, so that the whole trace is in it.
    xUtilTraceCloseTargets();
    std::string trace = skytest::ReadFile(file);
    EXPECT_NE(std::string::npos, trace.find("Skyra.xDlgActionQuery;"));
    EXPECT_NE(std::string::npos, trace.find("Unknown query option: 0x0030"));
    EXPECT_NE(std::string::npos, trace.find("Unknown query option: 0x0003"));
}

// kernel32.dll is loaded in every Windows process, so the handle is valid and only the template is
// missing. The expected 0 is not the id of any button.
TEST_F(MessageBoxes, MissingTemplateShowsNothing)
{
    xUtilSetResLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    // a module without the templates: the box cannot be made
    EXPECT_EQ(0, static_cast<int>(xUtilDialogBox(GetModuleHandleA("kernel32.dll"), MAKEINTRESOURCEA(IDD_UTIL_MSGBOX),
                                                 nullptr, nullptr, 0)));
}

// TRUE for WM_INITDIALOG lets the system set the focus; FALSE for the rest leaves the messages to
// the default dialog handling.
INT_PTR CALLBACK EmptyProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// Empty modeless dialogs from an in-memory template.
HWND MakeDialog()
{
    // A dialog template continues with menu, class and title right after the fixed part. A zero
    // word for each means no menu, the standard dialog class and an empty title.
    struct {
        DLGTEMPLATE t;
        WORD menu, cls, title;
    } tmpl = {};
    // Without WS_VISIBLE the dialogs stay hidden while the tests run.
    tmpl.t.style = WS_POPUP;
    tmpl.t.cx = 50;
    tmpl.t.cy = 20;
    return CreateDialogIndirectParamA(GetModuleHandleA(nullptr), &tmpl.t, nullptr, EmptyProc, 0);
}

class Modeless : public ::testing::Test {
protected:
    void SetUp() override
    {
        registry = xUtilModelessCreate();
        ASSERT_NE(nullptr, registry);
        for (HWND& w : windows)
            ASSERT_NE(nullptr, w = MakeDialog());
    }
    // The registry goes first, while the windows it lists still exist.
    void TearDown() override
    {
        xUtilModelessDestroy(registry);
        for (HWND w : windows)
            DestroyWindow(w);
    }
    UTIL_MODELESS_LIST* registry = nullptr;
    // Starts as nulls because TearDown also runs after a failed SetUp; DestroyWindow merely fails
    // on a slot that was never filled.
    HWND windows[4] = {};
};

TEST_F(Modeless, RegisterChainAndUnregisterUnder)
{
    // The registrations build a tree: B and D under A, and C under B. A repeated registration of A
    // is refused.
    HWND a = windows[0], b = windows[1], c = windows[2], d = windows[3];
    EXPECT_TRUE(xUtilModelessRegister(registry, a, UTIL_MODELESS_DIALOG, nullptr));
    EXPECT_FALSE(xUtilModelessRegister(registry, a, UTIL_MODELESS_DIALOG, nullptr));
    EXPECT_TRUE(xUtilModelessRegister(registry, b, UTIL_MODELESS_DIALOG, a));
    EXPECT_TRUE(xUtilModelessRegister(registry, c, UTIL_MODELESS_DIALOG, b));
    EXPECT_TRUE(xUtilModelessRegister(registry, d, UTIL_MODELESS_DIALOG, a));
    EXPECT_TRUE(xUtilModelessIsRegistered(registry, c));

    // a message of the active window A goes to the last window of its chain: C
    MSG msg = {};
    // Tab is a key that dialog handling consumes, but only for a message of that dialog. TRUE
    // therefore shows that C was reached through B, although D was registered under A last.
    msg.hwnd = c;
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_TAB;
    EXPECT_TRUE(xUtilModelessDispatch(registry, a, &msg));
    msg.hwnd = a;  // not C's own: C's dialog handling leaves it
    EXPECT_FALSE(xUtilModelessDispatch(registry, a, &msg));
    EXPECT_FALSE(xUtilModelessDispatch(registry, nullptr, &msg));
    // A real window that was never registered must be refused just like a null one.
    HWND stranger = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(xUtilModelessDispatch(registry, stranger, &msg));
    DestroyWindow(stranger);

    // unregistering A removes every window registered under it
    EXPECT_TRUE(xUtilModelessUnregister(registry, a));
    // The loop covers B and D, directly under A, and C, which hangs on A only through B.
    for (HWND w : windows)
        EXPECT_FALSE(xUtilModelessIsRegistered(registry, w));
    EXPECT_FALSE(xUtilModelessUnregister(registry, a));
}

TEST_F(Modeless, OwnershipCycleDoesNotHang)
{
    HWND a = windows[0], b = windows[1];
    // B is named as owner before it is registered itself; the next call closes the circle.
    xUtilModelessRegister(registry, a, UTIL_MODELESS_DIALOG, b);
    xUtilModelessRegister(registry, b, UTIL_MODELESS_DIALOG, a);
    MSG msg = {};
    msg.hwnd = a;
    msg.message = WM_NULL;
    // The result does not matter. The call only has to return, although following owners from A
    // leads back to A.
    xUtilModelessDispatch(registry, a, &msg);
    // Removing A must also end after one round of the circle and take B with it.
    EXPECT_TRUE(xUtilModelessUnregister(registry, a));
    EXPECT_FALSE(xUtilModelessIsRegistered(registry, b));
}

}  // namespace
