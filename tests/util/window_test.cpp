// Window placement in both ini forms, centring and clamping, combo histories, the
// list-view filter, and the single-instance mutex seen from a second process.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/testsupport.h"
#include "util/umultistr.h"
#include "util/uwindow.h"

namespace {

// A missing section or key comes back as an empty string, so a failed store shows up as a text
// mismatch. Values longer than 255 characters would be cut by the buffer.
std::string IniValue(const std::string& ini, const char* section, const char* key)
{
    char text[256] = "";
    GetPrivateProfileStringA(section, key, "", text, sizeof text, ini.c_str());
    return text;
}

// The window is not visible at first and sits at 50,60 with 300 by 200, numbers that differ from
// what the tests store, so a restored position cannot be mistaken for the initial one. The caller
// has to destroy it.
HWND MakeWindow(const char* cls = "STATIC", DWORD style = WS_OVERLAPPEDWINDOW)
{
    return CreateWindowExA(0, cls, "test", style, 50, 60, 300, 200, nullptr, nullptr, GetModuleHandleA(nullptr),
                           nullptr);
}

class Placement : public ::testing::Test {
protected:
    // Gives every placement test the same starting point: a shown, unactivated window at 40,30
    // with 320 by 240. The expected ini texts are built from these four numbers.
    void SetUp() override
    {
        ini = dir.file("test.ini");
        window = MakeWindow();
        ASSERT_NE(nullptr, window);
        ShowWindow(window, SW_SHOWNA);
        MoveWindow(window, 40, 30, 320, 240, TRUE);
    }
    void TearDown() override { DestroyWindow(window); }
    // Reads the restored rectangle, which stays the same while the window is maximised or
    // minimised; GetWindowRect would give the current one. The length field must be set before the
    // call.
    RECT Normal(HWND w)
    {
        WINDOWPLACEMENT wp = {};
        wp.length = sizeof wp;
        GetWindowPlacement(w, &wp);
        return wp.rcNormalPosition;
    }
    skytest::TempDir dir;
    std::string ini;
    HWND window = nullptr;
};

TEST_F(Placement, KeyFormWithAndWithoutStates)
{
    // With no state flags only the four numbers are written: left, top, width and height, not
    // right and bottom.
    ASSERT_TRUE(xUtilWindowPosStore(window, ini.c_str(), "Win", "Pos", 0));
    EXPECT_EQ("40,30,320,240", IniValue(ini, "Win", "Pos"));
    // The zero coordinates are ignored because of the no-move and no-size flags; only the topmost
    // state changes.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Asking for states appends four numbers in the order minimised, maximised, topmost, hidden.
    // Here only the third is 1.
    ASSERT_TRUE(xUtilWindowPosStore(window, ini.c_str(), "Win", "All", 0x0F));
    EXPECT_EQ("40,30,320,240,0,0,1,0", IniValue(ini, "Win", "All"));
    ShowWindow(window, SW_MAXIMIZE);
    // The first four numbers must still be those of the restored rectangle although the window now
    // fills the screen.
    ASSERT_TRUE(xUtilWindowPosStore(window, ini.c_str(), "Win", "Max", 0x0F));
    EXPECT_EQ("40,30,320,240,0,1,1,0", IniValue(ini, "Win", "Max"));
    ShowWindow(window, SW_HIDE);
    // The window is still topmost here, yet the third number is 0: a state that the flags do not
    // ask for is written as 0. Only the hidden number is set.
    ASSERT_TRUE(xUtilWindowPosStore(window, ini.c_str(), "Win", "Hidden", UTIL_WPOS_HIDDEN));
    EXPECT_EQ("40,30,320,240,0,0,0,1", IniValue(ini, "Win", "Hidden"));

    // This window starts hidden and elsewhere, so both its position and its visibility after the
    // restore come from the call.
    HWND other = MakeWindow();
    // four numbers: no fifth one is read, so flag 1 does not minimise
    WritePrivateProfileStringA("Win", "Four", "10,20,330,250", ini.c_str());
    ASSERT_TRUE(xUtilWindowPosRestore(other, ini.c_str(), "Win", "Four", UTIL_WPOS_MINIMIZED));
    EXPECT_FALSE(IsIconic(other));
    EXPECT_TRUE(IsWindowVisible(other));
    RECT r = Normal(other);
    EXPECT_EQ(10, r.left);
    EXPECT_EQ(20, r.top);
    EXPECT_EQ(330, r.right - r.left);
    EXPECT_EQ(250, r.bottom - r.top);

    // The entry 40,30,320,240,0,1,1,0 has to bring back both states, and the restored rectangle
    // must survive under the maximised one, which the check of the left edge shows.
    ASSERT_TRUE(xUtilWindowPosRestore(other, ini.c_str(), "Win", "Max", 0x0F));
    EXPECT_TRUE(IsZoomed(other));
    EXPECT_TRUE(GetWindowLongPtrA(other, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(40, Normal(other).left);

    // Three numbers do not make a rectangle, so the call must answer false just as it does for a
    // missing key.
    WritePrivateProfileStringA("Win", "Bad", "1,2,3", ini.c_str());
    EXPECT_FALSE(xUtilWindowPosRestore(other, ini.c_str(), "Win", "Bad", 0));
    EXPECT_FALSE(xUtilWindowPosRestore(other, ini.c_str(), "Win", "Missing", 0));
    DestroyWindow(other);
}

TEST_F(Placement, KeylessFormWithMinimisedAndRestoreToMaximised)
{
    // The order matters: only a window that was maximised when it got minimised carries the flag
    // to return to maximised.
    ShowWindow(window, SW_MAXIMIZE);
    ShowWindow(window, SW_MINIMIZE);  // remembers to restore maximised
    ASSERT_TRUE(IsIconic(window));
    // A null key selects the other form, in which the section holds one key for each number and
    // each state.
    ASSERT_TRUE(xUtilWindowPosStore(window, ini.c_str(), "Keys", nullptr, UTIL_WPOS_MINIMIZED));
    EXPECT_EQ("40", IniValue(ini, "Keys", "XPos"));
    EXPECT_EQ("30", IniValue(ini, "Keys", "YPos"));
    EXPECT_EQ("320", IniValue(ini, "Keys", "XSize"));
    EXPECT_EQ("240", IniValue(ini, "Keys", "YSize"));
    EXPECT_EQ("1", IniValue(ini, "Keys", "IsMinimized"));
    // Only the minimised flag was passed, yet the maximised key is 1 as well, because the pending
    // return to maximised is kept with the minimised state.
    EXPECT_EQ("1", IniValue(ini, "Keys", "IsMaximized"));
    EXPECT_EQ("0", IniValue(ini, "Keys", "IsTopMost"));
    EXPECT_EQ("0", IniValue(ini, "Keys", "IsHidden"));

    // Three fresh windows read the same section with different flags. With both states allowed the
    // maximised one wins, with only the minimised one the window becomes an icon, and move-only
    // changes the position alone.
    HWND a = MakeWindow(), b = MakeWindow(), c = MakeWindow();
    ASSERT_TRUE(xUtilWindowPosRestore(a, ini.c_str(), "Keys", nullptr, UTIL_WPOS_MINIMIZED | UTIL_WPOS_MAXIMIZED));
    EXPECT_TRUE(IsZoomed(a));
    ASSERT_TRUE(xUtilWindowPosRestore(b, ini.c_str(), "Keys", nullptr, UTIL_WPOS_MINIMIZED));
    EXPECT_TRUE(IsIconic(b));
    ASSERT_TRUE(xUtilWindowPosRestore(c, ini.c_str(), "Keys", nullptr, UTIL_WPOS_MOVEONLY));
    EXPECT_FALSE(IsWindowVisible(c));  // move only: no show state
    RECT r;
    GetWindowRect(c, &r);
    EXPECT_EQ(40, r.left);
    EXPECT_EQ(320, r.right - r.left);
    EXPECT_EQ(40, Normal(b).left);
    // A section without any keys counts as nothing stored, so the answer is false.
    EXPECT_FALSE(xUtilWindowPosRestore(a, ini.c_str(), "Empty", nullptr, 0));
    DestroyWindow(a);
    DestroyWindow(b);
    DestroyWindow(c);
}

TEST(Centre, OverOwnerAndClampedToWorkArea)
{
    RECT area;
    HWND owner = MakeWindow("STATIC", WS_POPUP | WS_VISIBLE);
    // The later checks measure against this rectangle, so the failing call with a null window must
    // leave it as it is.
    ASSERT_TRUE(xUtilGetMonitorWorkArea(owner, &area));
    EXPECT_FALSE(xUtilGetMonitorWorkArea(nullptr, &area));
    MoveWindow(owner, 200, 200, 400, 300, FALSE);
    // Both windows are frameless popups, so the sizes given to MoveWindow are exactly those that
    // GetWindowRect returns.
    HWND box = MakeWindow("STATIC", WS_POPUP);
    MoveWindow(box, 0, 0, 100, 50, FALSE);
    ASSERT_TRUE(xUtilCenterWindow(box, owner));
    RECT r;
    GetWindowRect(box, &r);
    // Horizontally 200 + (400 - 100) / 2 = 350, vertically 200 + (300 - 50) / 2 = 325. The size of
    // the box stays as it was.
    EXPECT_EQ(350, r.left);
    EXPECT_EQ(325, r.top);
    EXPECT_EQ(100, r.right - r.left);

    // a box larger than the owner keeps the small-icon distance from its corner
    MoveWindow(box, 0, 0, 600, 500, FALSE);
    // Plain centring would give 200 + (400 - 600) / 2 = 100, to the left of the owner. The box
    // starts inside the owner's corner instead, which leaves that corner visible.
    xUtilCenterWindow(box, owner);
    GetWindowRect(box, &r);
    EXPECT_EQ(200 + GetSystemMetrics(SM_CXSMICON), r.left);
    EXPECT_EQ(200 + GetSystemMetrics(SM_CYSMICON), r.top);

    // larger than the work area: aligned to its left and top edges
    MoveWindow(box, 0, 0, area.right - area.left + 200, area.bottom - area.top + 100, FALSE);
    // Without an owner the box is centred on the work area. Being 200 wider, it would start 100
    // before the left edge, so the clamp has to favour left and top over right and bottom.
    ASSERT_TRUE(xUtilCenterWindow(box, nullptr));
    GetWindowRect(box, &r);
    EXPECT_EQ(area.left, r.left);
    EXPECT_EQ(area.top, r.top);

    // an owner at the right edge: the box ends at the work area's right
    MoveWindow(owner, area.right - 100, 100, 100, 100, FALSE);
    MoveWindow(box, 0, 0, 300, 100, FALSE);
    // The box is 300 wide while its owner begins only 100 before the edge, so any place near the
    // owner would stick out. It is pushed left to start at area.right - 300.
    xUtilCenterWindow(box, owner);
    GetWindowRect(box, &r);
    EXPECT_EQ(area.right, r.right);

    POINT p;
    RECT small = {0, 0, 100, 60};
    // Only the size of the rectangle counts, and no window is moved: the result is the top-left
    // point. In a work area from 0 to 1920, a width of 100 gives 910.
    ASSERT_TRUE(xUtilCenterRectOnMonitor(box, &p, &small));
    EXPECT_EQ(area.left + (area.right - area.left - 100) / 2, p.x);
    DestroyWindow(box);
    DestroyWindow(owner);
}

TEST(Controls, MoveShiftAndFrame)
{
    // The caption makes the client area differ from the window rectangle, so a mix-up of screen
    // and client coordinates would show in the checks below.
    HWND dialog = MakeWindow("STATIC", WS_POPUP | WS_CAPTION | WS_SYSMENU);
    MoveWindow(dialog, 0, 0, 300, 200, FALSE);
    // For a child window the menu parameter carries the control id, here 5 and below 6.
    HWND a = CreateWindowExA(0, "STATIC", "", WS_CHILD, 10, 10, 50, 20, dialog, reinterpret_cast<HMENU>(5),
                             nullptr, nullptr);
    HWND b = CreateWindowExA(0, "STATIC", "", WS_CHILD, 10, 40, 50, 20, dialog, reinterpret_cast<HMENU>(6),
                             nullptr, nullptr);
    // Control 5 is moved by 3 and 4 and widened by 10: left 10 becomes 13, top 10 becomes 14,
    // width 50 becomes 60.
    ASSERT_TRUE(xUtilMoveWindowBy(dialog, 5, 3, 4, 10, 0));
    RECT r;
    GetWindowRect(a, &r);
    // A RECT is passed as two points, which turns the screen coordinates into client coordinates
    // of the dialog.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(13, r.left);
    EXPECT_EQ(14, r.top);
    EXPECT_EQ(60, r.right - r.left);
    RECT before;
    GetWindowRect(dialog, &before);
    // Shifting starts at the given control, so its top goes from 40 to 65, and the dialog grows by
    // the same 25 to keep room for what moved down.
    ASSERT_TRUE(xUtilShiftControls(b, 0, 25));
    GetWindowRect(b, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(65, r.top);
    GetWindowRect(a, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(14, r.top);  // earlier siblings stay
    GetWindowRect(dialog, &r);
    EXPECT_EQ(before.bottom - before.top + 25, r.bottom - r.top);
    EXPECT_EQ(dialog, xUtilGetFrameWindow(a));
    DestroyWindow(dialog);
}

class Combo : public ::testing::Test {
protected:
    // The drop-down style has an edit field, so SetWindowTextA can stand in for the user typing an
    // entry.
    void SetUp() override
    {
        ini = dir.file("c.ini");
        combo = CreateWindowExA(0, "COMBOBOX", "", WS_POPUP | CBS_DROPDOWN, 0, 0, 200, 200, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, combo);
    }
    void TearDown() override { DestroyWindow(combo); }
    skytest::TempDir dir;
    std::string ini;
    HWND combo = nullptr;
};

TEST_F(Combo, HistorySaveLoadAndMultiString)
{
    // A missing key means no history, so false is expected before anything has been written.
    EXPECT_FALSE(xUtilComboHistoryLoad(combo, ini.c_str(), "H", "Hosts", 1));
    WritePrivateProfileStringA("H", "Hosts", "alpha;beta;gamma;delta;", ini.c_str());
    ASSERT_TRUE(xUtilComboHistoryLoad(combo, ini.c_str(), "H", "Hosts", 1));
    EXPECT_EQ(4, SendMessageA(combo, CB_GETCOUNT, 0, 0));
    EXPECT_EQ(0, SendMessageA(combo, CB_GETCURSEL, 0, 0));
    SetWindowTextA(combo, "gamma");  // the third entry: written once, first
    xUtilComboHistorySave(combo, ini.c_str(), "H", "Out");
    EXPECT_EQ("gamma;alpha;beta;delta;", IniValue(ini, "H", "Out"));

    // The pointer must start as null, since the function frees whatever it already points to
    // before storing a new block. The last block belongs to the caller.
    char* multi = nullptr;
    xUtilComboHistoryToMultiStr(combo, &multi);
    ASSERT_NE(nullptr, multi);
    // The typed text comes first and its duplicate in the list is left out, so the count is 4 and
    // not 5.
    EXPECT_EQ(4u, xUtilMultiStrCount(multi));
    EXPECT_STREQ("gamma", xUtilMultiStrGet(multi, 0));
    xUtilComboHistoryToMultiStr(combo, &multi);  // frees the old one
    free(multi);

    std::string many;
    // Writes h0 to h24, five more than a combo takes in, so loading has to stop at 20.
    for (int i = 0; i < 25; ++i)
        many += "h" + std::to_string(i) + ";";
    WritePrivateProfileStringA("H", "Many", many.c_str(), ini.c_str());
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    xUtilComboHistoryLoad(combo, ini.c_str(), "H", "Many", 0);
    EXPECT_EQ(20, SendMessageA(combo, CB_GETCOUNT, 0, 0));
    SetWindowTextA(combo, "new");
    // The list holds h0 to h19 and the new text goes in front. To stay at 20 entries the last one,
    // h19, has to drop out.
    xUtilComboHistorySave(combo, ini.c_str(), "H", "Many");
    std::string saved = IniValue(ini, "H", "Many");
    EXPECT_EQ(0u, saved.find("new;h0;"));
    EXPECT_NE(std::string::npos, saved.find("h18;"));
    EXPECT_EQ(std::string::npos, saved.find("h19;"));  // 1 + 19 entries

    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    // A multi-string that starts with a zero byte has no entries, so nothing is added. In the next
    // call the literal's own closing zero supplies the second zero that ends the list.
    EXPECT_FALSE(xUtilComboAddMultiStr(combo, "\0", 1));
    EXPECT_TRUE(xUtilComboAddMultiStr(combo, "x\0y\0", 1));
    EXPECT_EQ(2, SendMessageA(combo, CB_GETCOUNT, 0, 0));
}

class ListFilter : public ::testing::Test {
protected:
    // The list-view class exists only after the common controls are initialised, so this has to
    // come before the window is created.
    void SetUp() override
    {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | LVS_REPORT, 0, 0, 300, 300, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, list);
        for (int c = 0; c < 2; ++c) {
            LVCOLUMNA col = {};
            col.mask = LVCF_WIDTH;
            col.cx = 100;
            SendMessageA(list, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&col));
        }
        // The word router appears in the first column of row 0 and in the second column of row 2,
        // each in different case, so one search can tell the matching modes apart.
        const char* rows[][2] = {{"Router Berlin", "10.0.0.1"}, {"switch", "10.0.0.2"}, {"AP Hamburg", "ROUTER"},
                                 {"Printer", "192.168.1.9"}};
        for (int r = 0; r < 4; ++r)
            AddRow(rows[r][0], rows[r][1]);
    }
    void TearDown() override { DestroyWindow(list); }
    // Appends a row by inserting at the current count. The same structure then sets the second
    // column, where the row travels in wParam and iSubItem picks the column. The casts only
    // satisfy the structure, as the control reads the text.
    void AddRow(const char* a, const char* b)
    {
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        item.pszText = const_cast<char*>(a);
        int row = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        item.iSubItem = 1;
        item.pszText = const_cast<char*>(b);
        SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    }
    // Gives one character per row in row order, 1 for selected and 0 for not, so 1010 means rows 0
    // and 2.
    std::string Selected()
    {
        std::string s;
        int n = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        for (int r = 0; r < n; ++r)
            s += SendMessageA(list, LVM_GETITEMSTATE, r, LVIS_SELECTED) ? '1' : '0';
        return s;
    }
    HWND list = nullptr;
};

TEST_F(ListFilter, SelectsDeletesAndMatchesLoosely)
{
    // The result is the number of rows in the list afterwards, not the number of matches: two rows
    // match here and nothing is deleted, so it is 4.
    EXPECT_EQ(4, xUtilListViewFind(list, "router", 1033, 0, false));
    EXPECT_EQ("1010", Selected());  // any column, any case
    // Row 0 has the word in mixed case and drops out; only row 2 with the exact capitals stays.
    // Its cleared mark also shows that each search replaces the previous selection.
    EXPECT_EQ(4, xUtilListViewFind(list, "ROUTER", 1033, 1, false));
    EXPECT_EQ("0010", Selected());
    // The letters need only occur in this order with others between them: r, t, r, b, l, n are all
    // found in Router Berlin.
    EXPECT_EQ(4, xUtilListViewFind(list, "rtrbln", 1033, 2, false));
    EXPECT_EQ("1000", Selected());
    EXPECT_EQ(4, xUtilListViewFind(list, "", 1033, 0, true));  // no filter: nothing happens
    // From here on rows that do not match are deleted, so each call works on what the one before
    // left: 4 rows, then the two 10.0.0 addresses, then none.
    EXPECT_EQ(2, xUtilListViewFind(list, "10.0.0", 1031, 0, true));
    EXPECT_EQ(0, xUtilListViewFind(list, "nothing", 1033, 0, true));
    EXPECT_EQ(0, static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)));
}

TEST_F(ListFilter, ManyRowsWithRedrawOff)
{
    // The four rows of the fixture contain no host name, so they must disappear along with the
    // other 19 new rows.
    for (int i = 0; i < 30; ++i)
        AddRow(("host" + std::to_string(i)).c_str(), "x");
    EXPECT_EQ(11, xUtilListViewFind(list, "host2", 1033, 0, true));  // host2 and host20 to host29
}

const char kInstanceClass[] = "SkyTestInstanceWindow";
const char kMutexName[] = "SkyTestSingleInstance";

// Run as a second process by SecondProcessFindsTheFirst.
TEST(SingleInstanceChild, DISABLED_Second)
{
    // Exits at once with a code of its own, 3 if another instance was found and 4 if not, so that
    // the parent can read the answer from the process instead of from the test report.
    HANDLE h = xUtilSingleInstance(kMutexName, kInstanceClass);
    std::exit(h == INVALID_HANDLE_VALUE ? 3 : 4);
}

TEST(SingleInstance, SecondProcessFindsTheFirst)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kInstanceClass;
    ASSERT_TRUE(RegisterClassA(&wc));
    HWND first = CreateWindowExA(0, kInstanceClass, "first", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr,
                                 nullptr, wc.hInstance, nullptr);
    ASSERT_NE(nullptr, first);
    // The window starts as an icon so that its return to normal size proves that the second
    // process reached it.
    ShowWindow(first, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(first));
    // The handle stays open until the child has ended; closing it earlier would let the child
    // believe it is the first instance.
    HANDLE mutex = xUtilSingleInstance(kMutexName, kInstanceClass);
    ASSERT_NE(INVALID_HANDLE_VALUE, mutex);
    ASSERT_NE(nullptr, mutex);

    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    // The path is quoted because it may contain spaces. The filter limits the child to the one
    // disabled test, which would otherwise be skipped.
    std::string cmd = std::string("\"") + exe +
                      "\" --gtest_filter=SingleInstanceChild.DISABLED_Second --gtest_also_run_disabled_tests";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    // the child restores this window with a message to it: keep dispatching
    DWORD code = STILL_ACTIVE;
    // Up to 3000 rounds of at most 10 ms bound the wait to roughly 30 seconds. If the child has
    // not ended by then, the code is still STILL_ACTIVE and the comparison with 3 fails.
    for (int i = 0; i < 3000 && code == STILL_ACTIVE; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        // Wakes early when the child ends or a message arrives, so the window answers without
        // delay.
        MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 10, QS_ALLINPUT);
        GetExitCodeProcess(pi.hProcess, &code);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(3u, code);
    MSG msg;
    // The child may end while messages for the window are still queued, so they are dispatched
    // before its state is checked.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    EXPECT_FALSE(IsIconic(first));
    CloseHandle(mutex);
    DestroyWindow(first);

    // without a name: the executable's path
    HANDLE own = xUtilSingleInstance(nullptr, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, own);
    // A second call in the same process is refused too: what counts is that the mutex already
    // exists, not who created it.
    EXPECT_EQ(INVALID_HANDLE_VALUE, xUtilSingleInstance(nullptr, nullptr));
    CloseHandle(own);
}

}  // namespace
