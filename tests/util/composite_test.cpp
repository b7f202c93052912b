// Composite controls under Xvfb: icon buttons of an edit, the folding area, rebar
// band layouts and a resizable dialog at several sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls_test_res.h"
#include "controls_testutil.h"
#include "util/CompositeControls.h"
#include "util/uresizedlg.h"

namespace {

using ctltest::Host;
using ctltest::TraceCapture;

// Creates real controls, drives them with window messages and checks the rectangles, visibility,
// commands and texts that result. Most tests put their controls into one host window that lives
// for the whole run; its setup clears the recorded commands, and its release destroys the children
// a test left. The dialog test uses a window of its own instead. Rectangles are mostly compared in
// the parent's client coordinates, so the place of the host on the screen does not matter.
RECT ChildRect(HWND hParent, HWND hChild)
{
    RECT rc;
    GetWindowRect(hChild, &rc);
    // A RECT is passed as two points, and a null source window means screen coordinates.
    MapWindowPoints(nullptr, hParent, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

// No control ID is given, so notifications from these windows carry ID 0 and cannot be mistaken
// for the button IDs 501 and 502.
HWND Child(HWND hParent, const char* cls, int x, int y, int w, int h, DWORD style = 0, DWORD exStyle = 0)
{
    return CreateWindowExA(exStyle, cls, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, hParent, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

class IconEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_ = ctltest::CreateHost(10, 10, 400, 200);
        // The client edge gives the edit the 2-pixel frame that the geometry checks count on.
        edit_ = Child(host_, "Edit", 10, 10, 200, 22, ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
        icon_ = CIconEdit::Create(edit_);
        ASSERT_NE(nullptr, icon_);
        icon_->SetRightButton1(501, 30, IDI_CTL_RED, IDI_CTL_BLUE);
        // The 0 stands in the place of the icon for an empty edit, so this button shows its icon
        // only once there is text.
        icon_->SetLeftButton(502, 20, 0, IDI_CTL_GREEN);
        Paint();
    }
    void TearDown() override { ctltest::ReleaseHost(host_); }
    void Paint()
    {
        // RDW_FRAME is needed because the buttons lie in the non-client area; RDW_UPDATENOW paints
        // before the call returns.
        RedrawWindow(edit_, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        ctltest::Pump(1);
    }
    // Presses and releases a mouse button over the centre of an icon button.
    void Click(int button, bool right)
    {
        RECT rc;
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(icon_->GetButtonGeometry(button, &rc, nullptr));
        RECT wr;
        GetWindowRect(edit_, &wr);
        // The geometry is relative to the window's corner, not to its client area, so adding the
        // window position gives screen coordinates.
        POINT screen = {wr.left + (rc.left + rc.right) / 2, wr.top + (rc.top + rc.bottom) / 2};
        EXPECT_EQ(HTBORDER, SendMessageA(edit_, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)));
        // The press goes in as a non-client message with screen coordinates, because the button is
        // part of the frame. The release below is a client message with client coordinates, which
        // is how a window holding the capture receives it.
        SendMessageA(edit_, right ? WM_NCRBUTTONDOWN : WM_NCLBUTTONDOWN, HTBORDER, MAKELPARAM(screen.x, screen.y));
        // Has to be read between press and release, since the release gives the capture up.
        pressed_ = GetCapture() == edit_;
        POINT client = screen;
        ScreenToClient(edit_, &client);
        SendMessageA(edit_, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
        ctltest::Pump(1);
    }
    // The button commands that reached the parent (the edit's own notifications left out).
    std::vector<std::pair<WPARAM, LPARAM>> Commands() const
    {
        std::vector<std::pair<WPARAM, LPARAM>> out;
        for (const auto& c : Host().commands) {
            if (LOWORD(c.first) == 501 || LOWORD(c.first) == 502)
                out.push_back(c);
        }
        return out;
    }
    HWND host_ = nullptr;
    HWND edit_ = nullptr;
    CIconEdit* icon_ = nullptr;
    // Whether the edit held the capture after the press of the last Click; false means the button
    // did not react.
    bool pressed_ = false;
};

TEST_F(IconEditTest, ButtonsTakeTheirPlaceInTheFrame)
{
    EXPECT_EQ(icon_, CIconEdit::FromWindow(edit_));
    EXPECT_EQ(2, icon_->GetFrameWidth());
    RECT client;
    GetClientRect(edit_, &client);
    // 200 minus two 2-pixel edges, 20 for the left button and 30 for the right one leaves 146.
    EXPECT_EQ(200 - 2 * 2 - 20 - 30, client.right);
    // The edit is 22 high and 18 remain inside the edges, more than the text line needs, so some
    // space is left above it.
    EXPECT_GT(icon_->GetTopInset(), 0);

    // 30 pixels asked, 18 high: painted 18 wide with a 14-pixel icon
    RECT button, iconRect;
    ASSERT_TRUE(icon_->GetButtonGeometry(CIconEdit::RightButton1, &button, &iconRect));
    // The button starts at the left end of its 30-pixel strip: it spans 168 to 186, and its icon
    // 170 to 184.
    EXPECT_EQ(200 - 2 - 30, button.left);
    EXPECT_EQ(18, button.right - button.left);
    EXPECT_EQ(18, button.bottom - button.top);
    EXPECT_EQ(14, iconRect.right - iconRect.left);
    EXPECT_EQ(14, iconRect.bottom - iconRect.top);
    EXPECT_EQ(button.left + 2, iconRect.left);
    ASSERT_TRUE(icon_->GetButtonGeometry(CIconEdit::LeftButton, &button, nullptr));
    EXPECT_EQ(2, button.left);
    // This button was never set up, so there is no geometry to return.
    EXPECT_FALSE(icon_->GetButtonGeometry(CIconEdit::RightButton2, &button, nullptr));

    EXPECT_TRUE(icon_->IsIconDrawn(CIconEdit::RightButton1));
    EXPECT_FALSE(icon_->IsIconDrawn(CIconEdit::LeftButton));  // no icon while empty
}

TEST_F(IconEditTest, ClicksSendTheCommandWithTheReleasingMessage)
{
    Click(CIconEdit::RightButton1, false);
    EXPECT_TRUE(pressed_);
    ASSERT_EQ(1u, Commands().size());
    EXPECT_EQ(MAKEWPARAM(501, 0), Commands()[0].first);
    // LPARAM carries the number of the releasing message instead of a window handle, which lets
    // the parent tell a left click from a right one.
    EXPECT_EQ(static_cast<LPARAM>(WM_LBUTTONUP), Commands()[0].second);
    EXPECT_EQ(nullptr, GetCapture());

    Click(CIconEdit::RightButton1, true);
    ASSERT_EQ(2u, Commands().size());
    EXPECT_EQ(MAKEWPARAM(501, 0), Commands()[1].first);
    EXPECT_EQ(static_cast<LPARAM>(WM_RBUTTONUP), Commands()[1].second);
}

TEST_F(IconEditTest, ButtonWithoutEmptyIconWorksOnlyWithText)
{
    // Click still expects HTBORDER here: the strip is hit even without an icon, but the press only
    // moves the focus to the edit.
    Click(CIconEdit::LeftButton, false);
    EXPECT_FALSE(pressed_);
    EXPECT_EQ(edit_, GetFocus());
    EXPECT_TRUE(Commands().empty());

    SetWindowTextA(edit_, "lab");
    Paint();
    EXPECT_TRUE(icon_->IsIconDrawn(CIconEdit::LeftButton));
    Click(CIconEdit::LeftButton, false);
    EXPECT_TRUE(pressed_);
    ASSERT_EQ(1u, Commands().size());
    EXPECT_EQ(MAKEWPARAM(502, 0), Commands()[0].first);
}

TEST_F(IconEditTest, ReleaseAwayFromTheButtonSendsNothing)
{
    RECT rc;
    ASSERT_TRUE(icon_->GetButtonGeometry(CIconEdit::RightButton1, &rc, nullptr));
    RECT wr;
    GetWindowRect(edit_, &wr);
    // The point lies 5 pixels inside the button, in screen coordinates as non-client messages
    // need.
    SendMessageA(edit_, WM_NCLBUTTONDOWN, HTBORDER, MAKELPARAM(wr.left + rc.left + 5, wr.top + rc.top + 5));
    EXPECT_EQ(edit_, GetCapture());
    SendMessageA(edit_, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));  // over the text
    ctltest::Pump(1);
    EXPECT_TRUE(Commands().empty());
    // The capture must go even when no command is sent, or the edit would keep all mouse input.
    EXPECT_EQ(nullptr, GetCapture());
}

TEST_F(IconEditTest, CueTextNarrowsTheTextOrStandsAsChild)
{
    RECT before;
    GetClientRect(edit_, &before);
    EXPECT_TRUE(icon_->SetCueText("Search", true, false));
    EXPECT_GT(icon_->GetCueWidth(), 2);
    RECT drawn;
    GetClientRect(edit_, &drawn);
    // A drawn cue takes its width less one pixel from the client area.
    EXPECT_EQ(before.right - (icon_->GetCueWidth() - 1), drawn.right);

    EXPECT_TRUE(icon_->SetCueText("Search", true, true));
    RECT child;
    GetClientRect(edit_, &child);
    // As a child window the cue lies over the text area, so the client area gets its full width
    // back.
    EXPECT_EQ(before.right, child.right);
    Paint();
    ASSERT_NE(nullptr, icon_->GetCueWindow());
    // The focus is taken off the edit before the cue is expected to show; any text then hides it.
    SetFocus(host_);
    Paint();
    EXPECT_TRUE(IsWindowVisible(icon_->GetCueWindow()));
    SetWindowTextA(edit_, "x");
    Paint();
    EXPECT_FALSE(IsWindowVisible(icon_->GetCueWindow()));
}

class FoldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_ = ctltest::CreateHost(10, 10, 400, 400);
        // The container spans 50 to 150 vertically in the host. Its bottom edge is the base of the
        // fold heights below.
        container_ = Child(host_, "Static", 10, 50, 300, 100);
    }
    void TearDown() override { ctltest::ReleaseHost(host_); }
    HWND host_ = nullptr;
    HWND container_ = nullptr;
};

TEST_F(FoldTest, FoldHeightFollowsTheLowestHiddenWindow)
{
    struct Case {
        int hiddenBottom;  // host client coordinates; the container ends at 150
        // The rows agree with the hidden bottom minus 150 plus 17, never below 0: 190 gives 57,
        // 150 gives 17, and 110 would give -23 and so gives 0.
        int fold;
    } cases[] = {{110, 0}, {190, 57}, {150, 17}};
    for (const Case& c : cases) {
        // A new area for each row, since the windows added to it are destroyed at the end of the
        // row.
        CFoldableWindowArea area(GetModuleHandleA(nullptr));
        ASSERT_TRUE(area.Attach(container_, "Details"));
        HWND hidden = Child(host_, "Static", 10, c.hiddenBottom - 20, 100, 20);
        HWND moved = Child(host_, "Button", 10, 300, 80, 24);
        // Without LBS_NOINTEGRALHEIGHT a list box rounds its height to whole lines, and the exact
        // height check would fail.
        HWND resized = Child(host_, "Listbox", 120, 200, 150, 150, LBS_NOINTEGRALHEIGHT);
        area.AddHiddenWindow(hidden);
        area.AddMovedWindow(moved);
        area.AddResizedWindow(resized);
        RECT movedBefore = ChildRect(host_, moved);
        RECT resizedBefore = ChildRect(host_, resized);

        area.Toggle();
        EXPECT_TRUE(area.IsFolded());
        EXPECT_EQ(c.fold, area.GetFoldHeight()) << c.hiddenBottom;
        EXPECT_FALSE(IsWindowVisible(hidden));
        EXPECT_EQ(movedBefore.top - c.fold, ChildRect(host_, moved).top);
        EXPECT_EQ(movedBefore.left, ChildRect(host_, moved).left);
        RECT shortened = ChildRect(host_, resized);
        EXPECT_EQ(resizedBefore.top, shortened.top);
        // A resized window keeps its top and loses the fold height at the bottom, while a moved
        // one shifts up as a whole.
        EXPECT_EQ((resizedBefore.bottom - resizedBefore.top) - c.fold, shortened.bottom - shortened.top);

        // a click on the toggle unfolds
        SendMessageA(area.GetToggleWindow(), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        // The click went straight to the toggle window, so this covers its mouse handling as well
        // as Toggle.
        EXPECT_FALSE(area.IsFolded());
        EXPECT_TRUE(IsWindowVisible(hidden));
        EXPECT_EQ(movedBefore.top, ChildRect(host_, moved).top);
        RECT restored = ChildRect(host_, resized);
        EXPECT_EQ(resizedBefore.bottom, restored.bottom);
        DestroyWindow(hidden);
        DestroyWindow(moved);
        DestroyWindow(resized);
    }
}

TEST_F(FoldTest, ToggleAndCaptionStandInTheContainer)
{
    CFoldableWindowArea area(GetModuleHandleA(nullptr));
    ASSERT_TRUE(area.Attach(container_, "Details"));
    RECT toggle = ChildRect(container_, area.GetToggleWindow());
    EXPECT_EQ(0, toggle.left);
    // The toggle is a square with the container's height of 100 as its side; the caption takes the
    // remaining width up to 300.
    EXPECT_EQ(100, toggle.right);
    EXPECT_EQ(100, toggle.bottom);
    RECT caption = ChildRect(container_, area.GetCaptionWindow());
    EXPECT_EQ(100, caption.left);
    EXPECT_EQ(300, caption.right);
    char text[32] = "";
    GetWindowTextA(area.GetCaptionWindow(), text, sizeof(text));
    EXPECT_STREQ("Details", text);
}

TEST_F(FoldTest, NoHiddenWindowsMovesNothingAndDestructorUnfolds)
{
    HWND moved = Child(host_, "Button", 10, 300, 80, 24);
    RECT before = ChildRect(host_, moved);
    {
        CFoldableWindowArea area(GetModuleHandleA(nullptr));
        ASSERT_TRUE(area.Attach(container_, "Details"));
        area.AddMovedWindow(moved);
        area.Toggle();
        // Folding is still allowed without hidden windows, but has no height to give back.
        EXPECT_EQ(0, area.GetFoldHeight());
        EXPECT_EQ(before.top, ChildRect(host_, moved).top);
    }
    // Ends at 190, below the container, so this time folding really shifts the button.
    HWND hidden = Child(host_, "Static", 10, 170, 100, 20);
    {
        CFoldableWindowArea area(GetModuleHandleA(nullptr));
        ASSERT_TRUE(area.Attach(container_, "Details"));
        area.AddHiddenWindow(hidden);
        area.AddMovedWindow(moved);
        // The area is left folded on purpose: the end of the block runs its destructor, and the
        // checks after it expect everything back in place.
        area.Toggle();
        EXPECT_LT(ChildRect(host_, moved).top, before.top);
    }
    EXPECT_EQ(before.top, ChildRect(host_, moved).top);
    EXPECT_TRUE(IsWindowVisible(hidden));
}

TEST(Rebar, BandLayoutText)
{
    HWND host = ctltest::CreateHost(10, 10, 600, 100);
    HWND rebar = xUtilCreateRebar(host);
    ASSERT_NE(nullptr, rebar);
    EXPECT_TRUE(GetWindowLongPtrA(rebar, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    // RBBS_BREAK starts a new row with the band; the second band carries no such style.
    const struct {
        UINT id;
        int cx;
        UINT style;
    } bands[] = {{11, 150, RBBS_BREAK}, {12, 210, 0}};
    for (const auto& b : bands) {
        HWND child = Child(rebar, "Static", 0, 0, 50, 20);
        REBARBANDINFOA info = {};
        // The size tells the control which version of the structure it is given.
        info.cbSize = REBARBANDINFOA_V6_SIZE;
        info.fMask = RBBIM_ID | RBBIM_SIZE | RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE;
        info.wID = b.id;
        info.cx = b.cx;
        info.fStyle = b.style;
        info.hwndChild = child;
        info.cyMinChild = 20;
        // Index -1 appends, so the bands get the indices 0 and 1 in table order.
        EXPECT_TRUE(xUtilRebarInsertBand(rebar, -1, &info));
    }
    char text[32];
    // The text holds index, width and a row-break mark: band 12 gives "1,210,0". The result is its
    // length without the NUL.
    EXPECT_EQ(7, xUtilRebarGetBandLayout(rebar, 12, text, sizeof(text)));
    EXPECT_STREQ("1,210,0", text);
    EXPECT_EQ(7, xUtilRebarGetBandLayout(rebar, 11, text, sizeof(text)));
    EXPECT_STREQ("0,150,1", text);
    // Seven characters need eight bytes. A buffer that is too small is emptied and 0 returned, the
    // same answer as for an unknown band ID.
    EXPECT_EQ(0, xUtilRebarGetBandLayout(rebar, 12, text, 7));  // no room for the NUL
    EXPECT_STREQ("", text);
    EXPECT_EQ(0, xUtilRebarGetBandLayout(rebar, 99, text, sizeof(text)));
    EXPECT_STREQ("", text);
    ctltest::ReleaseHost(host);
}

INT_PTR CALLBACK PlainDlgProc(HWND, UINT msg, WPARAM, LPARAM)
{
    // Everything but WM_INITDIALOG is left to the default dialog handling, so the resizing seen
    // below does not come from this procedure.
    return msg == WM_INITDIALOG;
}

TEST(ResizeDialog, ControlsFollowTheirAnchorsAndSizeStaysAboveTheMinimum)
{
    // Throws away earlier trace text, so that the search below sees only lines written during this
    // test.
    TraceCapture::Get().Take();
    HWND dlg = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_CTL_RESIZE), nullptr, PlainDlgProc, 0);
    ASSERT_NE(nullptr, dlg);
    SetWindowPos(dlg, nullptr, 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ASSERT_EQ(0, xUtilResizeDlgSetAnchor(dlg, IDC_CTL_NAME, RESIZEDLG_STRETCH_RIGHT));  // not initialised
    ASSERT_EQ(1, xUtilResizeDlgInit(dlg, RESIZEDLG_GRIP, IDC_CTL_OK));
    // Both flags are set on purpose, to show below that the left edge stays and only the right one
    // follows.
    EXPECT_EQ(1, xUtilResizeDlgSetAnchor(dlg, IDC_CTL_NAME, RESIZEDLG_STRETCH_RIGHT | RESIZEDLG_MOVE_RIGHT));
    EXPECT_EQ(1, xUtilResizeDlgSetAnchor(dlg, IDC_CTL_LIST, RESIZEDLG_STRETCH_RIGHT | RESIZEDLG_STRETCH_BOTTOM));
    EXPECT_EQ(1, xUtilResizeDlgSetAnchor(dlg, IDC_CTL_OK, RESIZEDLG_MOVE_RIGHT | RESIZEDLG_MOVE_BOTTOM));
    EXPECT_EQ(1, xUtilResizeDlgSetAnchor(dlg, IDC_CTL_LABEL, 0));
    EXPECT_EQ(0, xUtilResizeDlgSetAnchor(dlg, 9999, RESIZEDLG_MOVE_RIGHT));
    // A second Init on the same dialog is refused and leaves a line in the trace.
    EXPECT_EQ(0, xUtilResizeDlgInit(dlg, RESIZEDLG_GRIP, 0));
    EXPECT_NE(std::string::npos, TraceCapture::Get().Take().find("Child control ID 0xfefe already in use!"));

    HWND name = GetDlgItem(dlg, IDC_CTL_NAME);
    HWND list = GetDlgItem(dlg, IDC_CTL_LIST);
    HWND ok = GetDlgItem(dlg, IDC_CTL_OK);
    HWND label = GetDlgItem(dlg, IDC_CTL_LABEL);
    HWND grip = GetDlgItem(dlg, RESIZEDLG_GRIP_ID);
    ASSERT_NE(nullptr, grip);
    EXPECT_TRUE(IsWindowVisible(grip));
    RECT win;
    GetWindowRect(dlg, &win);
    // The size at this point is the base for all offsets, and also the minimum that the drag
    // checks expect.
    const int w0 = win.right - win.left, h0 = win.bottom - win.top;
    const RECT name0 = ChildRect(dlg, name), list0 = ChildRect(dlg, list), ok0 = ChildRect(dlg, ok),
               label0 = ChildRect(dlg, label);

    // Offsets from the initial size, not from the previous row. Growing, shrinking and ending at
    // 0, 0 would reveal rounding or drift that adds up over several resizes.
    const struct {
        int dx, dy;
    } sizes[] = {{120, 80}, {40, 10}, {300, 0}, {0, 0}};
    for (const auto& s : sizes) {
        SetWindowPos(dlg, nullptr, 0, 0, w0 + s.dx, h0 + s.dy, SWP_NOMOVE | SWP_NOZORDER);
        RECT rc = ChildRect(dlg, name);
        EXPECT_EQ(name0.left, rc.left) << s.dx;
        // The window grows by dx and its frame stays the same, so the client area and the right
        // edge grow by the same dx.
        EXPECT_EQ(name0.right + s.dx, rc.right) << s.dx;  // stretching wins over moving
        rc = ChildRect(dlg, list);
        EXPECT_EQ(list0.right + s.dx, rc.right);
        EXPECT_EQ(list0.bottom + s.dy, rc.bottom);
        EXPECT_EQ(list0.top, rc.top);
        rc = ChildRect(dlg, ok);
        EXPECT_EQ(ok0.left + s.dx, rc.left);
        EXPECT_EQ(ok0.top + s.dy, rc.top);
        EXPECT_EQ(ok0.right - ok0.left, rc.right - rc.left);
        rc = ChildRect(dlg, label);
        EXPECT_EQ(label0.left, rc.left);
        RECT client;
        GetClientRect(dlg, &client);
        rc = ChildRect(dlg, grip);
        // The grip's lower right corner stays on the corner of the client area at every size.
        EXPECT_EQ(client.right, rc.right);
        EXPECT_EQ(client.bottom, rc.bottom);
        if (s.dx == 120) {
            RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
            ctltest::Pump(3);
            EXPECT_TRUE(ctltest::SaveScreen(skytest::BinaryPath("resizedialog.bmp")));
            RECT gripScreen;
            GetWindowRect(grip, &gripScreen);
            // With HTBOTTOMRIGHT the system treats a drag on the grip as a drag on the window's
            // lower right corner.
            EXPECT_EQ(HTBOTTOMRIGHT, SendMessageA(dlg, WM_NCHITTEST, 0,
                                                  MAKELPARAM(gripScreen.left + 2, gripScreen.top + 2)));
        }
    }

    // dragging the left edge to the right stops at the initial width, the top edge likewise
    struct Drag {
        // Sent as the wParam of WM_SIZING. It decides which side gives way when the rectangle is
        // too small: the dragged edge moves back and the opposite one stays.
        WPARAM edge;
        RECT in;
        RECT out;
    } drags[] = {
        {WMSZ_LEFT, {win.left + 50, win.top, win.right, win.bottom}, {win.right - w0, win.top, win.right, win.bottom}},
        {WMSZ_RIGHT, {win.left, win.top, win.right - 50, win.bottom}, {win.left, win.top, win.left + w0, win.bottom}},
        {WMSZ_TOPLEFT, {win.left + 9, win.top + 9, win.right, win.bottom},
         {win.right - w0, win.bottom - h0, win.right, win.bottom}},
        {WMSZ_BOTTOM, {win.left, win.top, win.right + 30, win.top + 10},
         {win.left, win.top, win.right + 30, win.top + h0}},
    };
    for (Drag& d : drags) {
        // The handler corrects the rectangle in place, so d.in holds the answer afterwards. For
        // WMSZ_BOTTOM a height of 10 goes back to h0, while the 30 extra pixels of width stay.
        SendMessageA(dlg, WM_SIZING, d.edge, reinterpret_cast<LPARAM>(&d.in));
        EXPECT_TRUE(EqualRect(&d.in, &d.out)) << d.edge << ": " << d.in.left << "," << d.in.top << "," << d.in.right
                                              << "," << d.in.bottom;
    }
    // The dialog is not a child of the test host, so it has to be destroyed here.
    DestroyWindow(dlg);
}

}  // namespace
