// Tray icon through Wine's system tray: added, changed and removed after the mode
// word; balloon texts cut to their limit; and the small dialog-item controls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "controls_test_res.h"
#include "controls_testutil.h"
#include "util/WndControls.h"

namespace {

using ctltest::TraceCapture;

// Drives a CTrayIcon through its mode word and balloon calls and compares two views of the result:
// the record the object keeps and what the shell's tray answers. The fixture makes a fresh host
// window and icon for each test and empties the trace buffer, so a later Take() returns only what
// the running test caused. The second fixture creates plain child controls by id and lets the
// wrapper objects look them up. Its tests also settle ownership, since some wrappers destroy their
// window at the end and the combo box wrapper only lets go of it.
const UINT kTrayMessage = WM_APP + 101;

// Everything goes to default handling, because the tests send no tray clicks and only look at
// state.
LRESULT CALLBACK TrayProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

// True when the tray holds an entry of that window and id (a change succeeds only then).
bool InTray(HWND hWnd, UINT id)
{
    // Starting from zero matters: fields that are not set below must not carry stack contents to
    // the shell.
    NOTIFYICONDATAA nid = {};
    nid.cbSize = NOTIFYICONDATAA_V2_SIZE;
    nid.hWnd = hWnd;
    nid.uID = id;
    // Only the tip is flagged, so the probe leaves icon and callback message alone. It writes the
    // same text the icon already carries, which keeps the probe from changing what later checks
    // see.
    nid.uFlags = NIF_TIP;
    strcpy(nid.szTip, "Device monitor");
    // NIM_MODIFY never adds an entry; for an unknown pair of window and id it fails, and that
    // failure is the answer "not in the tray".
    return Shell_NotifyIconA(NIM_MODIFY, &nid) != FALSE;
}

class TrayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TraceCapture::Get().Take();
        owner_ = ctltest::CreateHost(10, 10, 200, 100);
        tray_ = new CTrayIcon(owner_, GetModuleHandleA(nullptr), IDS_CTL_TRAYTIP, IDI_CTL_RED, 3, kTrayMessage,
                              "SkyTestTrayWindow", TrayProc);
    }
    void TearDown() override
    {
        // The icon goes before the host window it names as owner. A test that has deleted the icon
        // itself leaves a null pointer here, and deleting null does nothing.
        delete tray_;
        ctltest::ReleaseHost(owner_);
    }
    HWND owner_ = nullptr;
    CTrayIcon* tray_ = nullptr;
};

TEST_F(TrayTest, HiddenWindowAndRecordAreSetUp)
{
    HWND h = tray_->GetHwnd();
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(tray_, CControl::FromWindow(h));
    EXPECT_FALSE(IsWindowVisible(h));
    EXPECT_EQ(owner_, tray_->GetOwner());
    const NOTIFYICONDATAA* nid = tray_->GetNotifyData();
    ASSERT_NE(nullptr, nid);
    EXPECT_STREQ("Device monitor", nid->szTip);
    EXPECT_EQ(kTrayMessage, nid->uCallbackMessage);
    // The id is 0 until the icon is shown; the tray later knows the entry under id 1.
    EXPECT_EQ(0u, nid->uID);
    EXPECT_EQ(static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP), nid->uFlags);
    // Written as an equivalence, so it holds with an older shell32 as well as a newer one: below
    // 0x50000 there must be no balloon support, from there on there must be.
    EXPECT_EQ(CTrayIcon::GetDllVersion("shell32.dll") < 0x50000, !tray_->IsBalloonSupported());
    // A library that cannot be found reports 0, which lies below the limit and so counts as too
    // old.
    EXPECT_EQ(0u, CTrayIcon::GetDllVersion("no-such-library.dll"));
}

// SetMode and Update work as a pair here: the tray is looked at after the Update that follows each
// mode change. The steps build on each other, so their order matters.
TEST_F(TrayTest, ModeWordAddsChangesAndRemovesTheIcon)
{
    HWND h = tray_->GetHwnd();
    tray_->Update(0);  // mode 0: nothing shown
    EXPECT_FALSE(tray_->IsInTray());

    tray_->SetMode(1);
    tray_->Update(0);
    ASSERT_TRUE(tray_->IsInTray());
    EXPECT_TRUE(InTray(h, 1));
    HICON first = tray_->GetNotifyData()->hIcon;
    EXPECT_NE(nullptr, first);

    // With -1 the image stays as it is, shown by the unchanged icon handle; a number of 0 or more
    // picks an image.
    tray_->Update(-1);  // nothing new to show
    EXPECT_EQ(first, tray_->GetNotifyData()->hIcon);
    tray_->Update(2);
    EXPECT_TRUE(InTray(h, 1));
    EXPECT_NE(nullptr, tray_->GetNotifyData()->hIcon);

    tray_->SetMode(4);  // hidden in the tray: still shown
    tray_->Update(-1);
    EXPECT_TRUE(tray_->IsInTray());

    tray_->SetMode(8);
    // Although -1 names no image, the changed mode still takes effect: the entry leaves the tray
    // and the icon handle in the record goes back to null.
    tray_->Update(-1);
    EXPECT_FALSE(tray_->IsInTray());
    EXPECT_EQ(nullptr, tray_->GetNotifyData()->hIcon);
    EXPECT_FALSE(InTray(h, 1));

    tray_->SetMode(1);
    tray_->Update(1);
    EXPECT_TRUE(InTray(h, 1));
    delete tray_;  // the destructor removes the entry
    // TearDown deletes this pointer too, so without the reset the icon would be destroyed twice.
    tray_ = nullptr;
    EXPECT_FALSE(InTray(h, 1));
}

TEST_F(TrayTest, BalloonTextIsCutToItsLimit)
{
    tray_->SetMode(1);
    tray_->Update(0);
    ASSERT_TRUE(tray_->IsInTray());
    ASSERT_TRUE(tray_->IsBalloonSupported());
    // szInfo has room for 256 bytes, so of 300 characters 255 remain beside the terminating zero.
    std::string text(300, 'b');
    tray_->ShowToolTip(2, text.c_str());
    const NOTIFYICONDATAA* nid = tray_->GetNotifyData();
    EXPECT_EQ(255u, strlen(nid->szInfo));
    EXPECT_EQ(0, text.compare(0, 255, nid->szInfo));
    EXPECT_STREQ("Device monitor", nid->szInfoTitle);
    EXPECT_EQ(static_cast<DWORD>(NIIF_WARNING), nid->dwInfoFlags);
    // The info flag is taken out of the record once the balloon is sent. Left in, the next change
    // made from the same record would ask for the balloon again.
    EXPECT_EQ(0u, nid->uFlags & NIF_INFO);
    // The trace carries the whole text of 300 characters, not the cut one. Take() also empties the
    // buffer, so the later check for "Truncated" covers only the short texts.
    EXPECT_NE(std::string::npos, TraceCapture::Get().Take().find("Truncated tool tip text: >" + text + "<"));

    // Kind 2 gave the warning icon above; 3 gives the error icon, while 1 and 0 both end as
    // information.
    struct Case {
        int kind;
        DWORD flags;
    } kinds[] = {{3, NIIF_ERROR}, {1, NIIF_INFO}, {0, NIIF_INFO}};
    for (const Case& k : kinds) {
        tray_->ShowToolTip(k.kind, "Device lab-1 answers again");
        EXPECT_STREQ("Device lab-1 answers again", nid->szInfo);
        EXPECT_EQ(k.flags, nid->dwInfoFlags);
    }
    EXPECT_EQ(std::string::npos, TraceCapture::Get().Take().find("Truncated"));

    // Bit 2 is added to the shown bit, giving 3. The icon may stay, but the call returns before it
    // touches the record, so the text of the last balloon is still there.
    tray_->SetMode(1 | 2);  // no balloon messages
    tray_->ShowToolTip(1, "not shown");
    EXPECT_STREQ("Device lab-1 answers again", nid->szInfo);
}

// Scroll bar, combo box and static text taken over from a parent window, and the
// rich edit created as a child.
class DialogItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TraceCapture::Get().Take();
        parent_ = ctltest::CreateHost(10, 10, 300, 200);
        Make("ScrollBar", 10, SBS_HORZ, 10, 10, 200, 16);
        Make("ComboBox", 11, CBS_DROPDOWNLIST, 10, 40, 200, 100);
        Make("Static", 12, 0, 10, 80, 200, 16);
    }
    void TearDown() override { ctltest::ReleaseHost(parent_); }
    void Make(const char* cls, int id, DWORD style, int x, int y, int w, int h)
    {
        // For a child window the menu argument carries the control id. The handle is dropped on
        // purpose: wrappers and tests find the control again through the parent and this id.
        CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
    }
    // Asks the control itself, so a wrapper that only updated its own number would be noticed.
    int ShownPos() { return GetScrollPos(GetDlgItem(parent_, 10), SB_CTL); }
    HWND parent_ = nullptr;
};

TEST_F(DialogItemTest, ScrollBarStepsClampAndFollowTheEnd)
{
    // The flag true starts the thumb at the end of the range, here 100; page steps are 10 and line
    // steps 1.
    CScrollbar bar(parent_, GetModuleHandleA(nullptr), 10, true, 100, 10, 1);
    EXPECT_EQ(&bar, CControl::FromWindow(GetDlgItem(parent_, 10)));
    EXPECT_EQ(100, bar.GetPos());
    // The returned change is new position minus old, after clamping. From 89, tracking to 5 gives
    // -84; a page up from 5 would reach -5, stops at 0 and so returns -5 rather than -10.
    struct Step {
        WPARAM request;
        int change;
        int pos;
    } steps[] = {
        {SB_LINEDOWN, 0, 100},           {SB_LINEUP, -1, 99},     {SB_PAGEUP, -10, 89},
        {MAKEWPARAM(SB_THUMBTRACK, 5), -84, 5}, {SB_PAGEUP, -5, 0}, {SB_LINEUP, 0, 0},
        {MAKEWPARAM(SB_THUMBPOSITION, 50), 50, 50}, {SB_PAGEDOWN, 10, 60}, {SB_ENDSCROLL, 0, 60},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(s.change, bar.OnScroll(s.request)) << LOWORD(s.request);
        EXPECT_EQ(s.pos, bar.GetPos());
    }
    // a thumb elsewhere stays, a thumb at the end follows the new end
    bar.SetRange(200, 0);
    EXPECT_EQ(60, bar.GetPos());
    // The thumb position travels in the high word of the request, the scroll code in the low word.
    // This puts the thumb exactly on the end of the range, the condition for following it to 300.
    bar.OnScroll(MAKEWPARAM(SB_THUMBPOSITION, 200));
    bar.SetRange(300, 0);
    EXPECT_EQ(300, bar.GetPos());
    EXPECT_TRUE(bar.SetPage(20));

    CScrollbar fromStart(parent_, GetModuleHandleA(nullptr), 10, false, 100, 10, 1);
    EXPECT_EQ(0, fromStart.GetPos());
    EXPECT_EQ(0, ShownPos());
}

TEST_F(DialogItemTest, ComboBoxAddsSelectsAndReadsItemData)
{
    CCombobox combo(parent_, GetModuleHandleA(nullptr), 11);
    // Without a selection the result is 0, the same as for an entry whose stored value is 0; only
    // the trace tells them apart.
    EXPECT_EQ(0, combo.GetLParam());
    EXPECT_NE(std::string::npos, TraceCapture::Get().Take().find("There is no item selected!"));
    EXPECT_TRUE(combo.Add("first", 111));
    EXPECT_EQ(0, combo.GetCurSel());  // the first string becomes the selection
    EXPECT_TRUE(combo.Add("second", 222));
    EXPECT_EQ(111, combo.GetLParam());
    EXPECT_TRUE(combo.SetCurSel(1));
    EXPECT_EQ(222, combo.GetLParam());
    // With two entries index 5 does not exist, and the refusal shows in the return value.
    EXPECT_FALSE(combo.SetCurSel(5));
    combo.ResetContent();
    EXPECT_EQ(-1, combo.GetCurSel());
}

TEST_F(DialogItemTest, TextAndRichEdit)
{
    HWND hStatic = GetDlgItem(parent_, 12);
    {
        CText text(parent_, GetModuleHandleA(nullptr), 12);
        text.SetText("12 devices");
        char buf[32] = "";
        GetWindowTextA(hStatic, buf, sizeof(buf));
        EXPECT_STREQ("12 devices", buf);
    }
    EXPECT_FALSE(IsWindow(hStatic));  // the object destroys its window

    HWND hEdit = nullptr;
    {
        // No control with id 13 was made in SetUp, so this wrapper has to create its own window.
        // The handle is kept outside the block to be tested after the destructor has run.
        CEdittext edit(parent_, GetModuleHandleA(nullptr), 13);
        hEdit = edit.GetHwnd();
        ASSERT_NE(nullptr, hEdit);
        EXPECT_EQ(&edit, CControl::FromWindow(hEdit));
        EXPECT_TRUE(GetWindowLongPtrA(hEdit, GWL_STYLE) & ES_READONLY);
    }
    EXPECT_FALSE(IsWindow(hEdit));

    HWND hCombo = GetDlgItem(parent_, 11);
    { CCombobox combo(parent_, GetModuleHandleA(nullptr), 11); }
    EXPECT_TRUE(IsWindow(hCombo));  // the combo box stays
    // The window outlives the wrapper, so the link back must be cut; otherwise FromWindow would
    // hand out a pointer to a destroyed object.
    EXPECT_EQ(nullptr, CControl::FromWindow(hCombo));
}

}  // namespace
