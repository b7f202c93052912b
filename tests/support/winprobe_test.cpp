// The window probe against windows of this test: a tree view and a toolbar read across
// processes, a button pressed by its text, the clipboard.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <thread>

#include "support/skyrarun.h"

using skytest::Probe;
using skytest::ProbeResult;

namespace {

// The tests create real controls, run a probe command on them and compare the printed fields with
// the values the controls were given. The fixture builds a frame with a tree, a toolbar and a
// button, and Hwnd writes a handle in the form the probe reads. The windows belong to the test's
// own thread, so commands on them go through ProbePumping, which keeps that thread answering
// messages while the probe runs. The clipboard test involves no window and calls Probe directly.
std::string Hwnd(HWND w)
{
    char b[24];
    snprintf(b, sizeof b, "0x%lx", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(w)));
    return b;
}

// The probe on a thread while this one keeps answering the probe's messages.
ProbeResult ProbePumping(const std::vector<std::string>& args)
{
    // Written by the worker thread and read here only after the join, so it needs no lock.
    ProbeResult result;
    std::atomic<bool> done{false};
    std::thread t([&] {
        result = Probe(args);
        done = true;
    });
    while (!done) {
        MSG msg;
        // PeekMessageA also delivers messages sent from other threads, even when it returns no
        // queued one. Without this loop the probe's sends would run into their timeouts.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Sleeps until a message arrives, but at most 10 ms, because the end of the worker does
        // not wake this wait and done has to be polled.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    t.join();
    return result;
}

// The wParam of the last WM_COMMAND the frame received; 0 means none yet.
WPARAM g_lastCommand = 0;

LRESULT CALLBACK gFrameProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND)
        g_lastCommand = wParam;
    return DefWindowProcA(window, msg, wParam, lParam);
}

// Appends an item whose selected image is the normal one plus 1, so the two numbers cannot be
// mixed up unnoticed: image 3 is expected with selimage 4.
HTREEITEM Insert(HWND tree, HTREEITEM parent, const char* text, int image)
{
    TVINSERTSTRUCTA is = {};
    is.hParent = parent;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    is.item.pszText = const_cast<char*>(text);
    is.item.iImage = image;
    is.item.iSelectedImage = image + 1;
    return TreeView_InsertItem(tree, &is);
}

// Builds the windows anew for each test. The controls are children of the frame and go with it.
class ProbeWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TREEVIEW_CLASSES | ICC_BAR_CLASSES};
        InitCommonControlsEx(&icc);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = gFrameProc;
        wc.lpszClassName = "SkyProbeTestFrame";
        // The class stays registered after the first test; later calls fail and the existing class
        // is used.
        RegisterClassA(&wc);
        frame = CreateWindowExA(0, "SkyProbeTestFrame", "probe frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300, nullptr,
                                nullptr, nullptr, nullptr);
        tree = CreateWindowExA(0, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, 0, 40, 200, 200, frame,
                               reinterpret_cast<HMENU>(21004), nullptr, nullptr);
        // With ANSI code page 1252 the byte E4 is U+00E4. The expected text further down is its
        // UTF-8 form, C3 A4, so this checks the whole way through the probe's JSON.
        HTREEITEM root = Insert(tree, TVI_ROOT, "Router \xe4", 3);
        HTREEITEM child = Insert(tree, root, "CPU", 5);
        Insert(tree, child, "Load", 7);
        Insert(tree, TVI_ROOT, "Second", 1);
        // Only the root is expanded. "CPU" stays collapsed, and its child "Load" must be reported
        // all the same.
        TreeView_Expand(tree, root, TVE_EXPAND);
        TreeView_SetItemState(tree, child, INDEXTOOVERLAYMASK(2), TVIS_OVERLAYMASK);
        bar = CreateWindowExA(0, TOOLBARCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 30, frame,
                              reinterpret_cast<HMENU>(21003), nullptr, nullptr);
        // The toolbar must know the structure size before buttons are added, as it was created
        // with CreateWindowExA.
        SendMessageA(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        // An enabled button, a separator and a button with state 0, which counts as disabled.
        TBBUTTON b[3] = {{0, 28200, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0},
                         {0, 0, 0, BTNS_SEP, {}, 0, 0},
                         {1, 28201, 0, BTNS_BUTTON, {}, 0, 0}};
        SendMessageA(bar, TB_ADDBUTTONSA, 3, reinterpret_cast<LPARAM>(b));
        button = CreateWindowExA(0, "Button", "&Yes", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 250, 40, 80, 24, frame,
                                 reinterpret_cast<HMENU>(IDYES), nullptr, nullptr);
    }
    void TearDown() override { DestroyWindow(frame); }
    HWND frame = nullptr, tree = nullptr, bar = nullptr, button = nullptr;
};

TEST_F(ProbeWindows, TreeAcrossProcesses)
{
    ProbeResult r = ProbePumping({"tree", Hwnd(tree)});
    ASSERT_EQ(0, r.status);
    struct Row {
        const char *depth, *text, *image, *selimage, *overlay, *expanded, *children;
    } rows[] = {
        {"0", "Router \xc3\xa4", "3", "4", "0", "1", "1"},
        {"1", "CPU", "5", "6", "2", "0", "1"},
        {"2", "Load", "7", "8", "0", "0", "0"},
        {"0", "Second", "1", "2", "0", "0", "0"},
    };
    // An assertion and not an expectation, because the loop below indexes four lines.
    ASSERT_EQ(4u, r.lines.size());
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].text);
        EXPECT_EQ(rows[i].depth, r.lines[i]["depth"]);
        EXPECT_EQ(rows[i].text, r.lines[i]["text"]);
        EXPECT_EQ(rows[i].image, r.lines[i]["image"]);
        EXPECT_EQ(rows[i].selimage, r.lines[i]["selimage"]);
        EXPECT_EQ(rows[i].overlay, r.lines[i]["overlay"]);
        EXPECT_EQ(rows[i].expanded, r.lines[i]["expanded"]);
        EXPECT_EQ(rows[i].children, r.lines[i]["children"]);
    }
}

TEST_F(ProbeWindows, ListRowsAcrossProcesses)
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    // A child of the frame, so TearDown destroys it as well. Report style gives it the header from
    // which the probe takes the number of columns.
    HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 200, 80, 190, 150, frame,
                                reinterpret_cast<HMENU>(21005), nullptr, nullptr);
    // The last cell is empty and follows a filled one, so text left over from an earlier cell
    // would show.
    const char* const cells[2][2] = {{"ap-north", "127.0.0.1"}, {"ap-south", ""}};
    for (int column = 0; column < 2; ++column) {
        LVCOLUMNA c = {};
        c.mask = LVCF_TEXT | LVCF_WIDTH;
        c.cx = 80;
        c.pszText = const_cast<char*>(column ? "Address" : "Name");
        ListView_InsertColumn(list, column, &c);
    }
    for (int row = 0; row < 2; ++row) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = const_cast<char*>(cells[row][0]);
        ListView_InsertItem(list, &item);
        // Inserting the item creates the row with column 0; the other column can only be set
        // afterwards.
        ListView_SetItemText(list, row, 1, const_cast<char*>(cells[row][1]));
    }
    ProbeResult r = ProbePumping({"rows", Hwnd(list)});
    ASSERT_EQ(0, r.status);
    ASSERT_EQ(2u, r.lines.size());
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(std::to_string(row), r.lines[row]["row"]);
        EXPECT_EQ(cells[row][0], r.lines[row]["c0"]);
        EXPECT_EQ(cells[row][1], r.lines[row]["c1"]);
    }
}

TEST_F(ProbeWindows, ToolbarStatesAndChildren)
{
    ProbeResult r = ProbePumping({"toolbar", Hwnd(bar)});
    ASSERT_EQ(3u, r.lines.size());
    EXPECT_EQ("28200", r.lines[0]["id"]);
    EXPECT_EQ("1", r.lines[0]["enabled"]);
    EXPECT_EQ("1", r.lines[1]["separator"]);
    EXPECT_EQ("28201", r.lines[2]["id"]);
    EXPECT_EQ("0", r.lines[2]["enabled"]);

    ProbeResult c = ProbePumping({"children", Hwnd(frame)});
    bool found = false;
    // The order of the children is left open: one line with the tree's ID, class and visibility is
    // enough.
    for (auto& l : c.lines)
        found |= l["id"] == "21004" && l["class"] == "SysTreeView32" && l["visible"] == "1";
    EXPECT_TRUE(found);
}

TEST_F(ProbeWindows, PressesAButtonByItsText)
{
    ProbeResult r = ProbePumping({"press", Hwnd(frame), "Yes"});
    EXPECT_EQ(0, r.status);
    // IDYES is 6.
    EXPECT_EQ("6", r["id"]);
    MSG msg;
    // The click is posted, so it may have been handled during ProbePumping or still be in the
    // queue. This waits for it for about two seconds at most.
    for (int i = 0; i < 200 && !g_lastCommand; ++i) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(10);
    }
    // BN_CLICKED is 0, so the expected value is 6 and differs from the initial 0.
    EXPECT_EQ(MAKEWPARAM(IDYES, BN_CLICKED), g_lastCommand);
    EXPECT_NE(0, ProbePumping({"press", Hwnd(frame), "Maybe"}).status);
}

TEST(Probe, ClipboardText)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // Five characters and the terminating zero, which CF_TEXT needs.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 6);
    memcpy(GlobalLock(g), "a\tb c", 6);
    GlobalUnlock(g);
    // From here on the system owns the block, so it is not freed here.
    SetClipboardData(CF_TEXT, g);
    // The clipboard must be closed before the probe runs, or the probe could not open it.
    CloseClipboard();
    EXPECT_EQ("a\tb c", Probe({"clipboard"})["text"]);
}

}  // namespace
