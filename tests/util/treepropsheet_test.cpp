// A three-page property sheet turned into a tree sheet: the tree selects pages,
// a page that refuses to be left keeps its item, Up and Down wrap around.
#include <gtest/gtest.h>

#include <string>

#include "controls_test_res.h"
#include "controls_testutil.h"
#include "util/CTreePropSheet.h"

namespace {

// Builds one modeless property sheet for the whole suite and lets its page procedure turn it into
// a tree sheet: the first page to be initialised creates the CTreePropSheet, and later pages find
// it and add themselves. The tests then act on the tree or the sheet by messages and compare the
// sheet's current page with the tree's caret, which must agree. Sheet and current page carry over
// from test to test, so a test that depends on its starting page selects it first. Two globals
// reach into the page procedure: this one makes it refuse to be left, the other counts the
// requests.
bool g_refuseLeave = false;
// It is not set back between tests, so a test has to compare it with a value taken just before its
// own step.
int g_leaveAsked = 0;

// Serves all three pages. Pages may be initialised in whatever order the sheet makes them, since
// each one looks for an existing tree sheet before creating one.
INT_PTR CALLBACK PageProc(HWND hPage, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        HWND hSheet = GetParent(hPage);
        CTreePropSheet* sheet = CTreePropSheet::FromSheet(hSheet);
        if (!sheet)
            sheet = CTreePropSheet::Create(hSheet);
        if (sheet)
            sheet->AddPage(hPage, nullptr, 0, true);
        return TRUE;
    }
    if (msg == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(PSN_KILLACTIVE)) {
        ++g_leaveAsked;
        // A dialog procedure passes its answer to a notification through DWLP_MSGRESULT; the TRUE
        // returned below only says that the message was handled. TRUE stored here keeps the page,
        // FALSE lets it go.
        SetWindowLongPtrA(hPage, DWLP_MSGRESULT, g_refuseLeave ? TRUE : FALSE);
        return TRUE;
    }
    return FALSE;
}

class TreePropSheetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_TAB_CLASSES};
        // The common control classes must be registered before the sheet and its tree can be
        // created.
        InitCommonControlsEx(&icc);
        PROPSHEETPAGEA pages[3] = {};
        const int templates[3] = {IDD_CTL_PAGE1, IDD_CTL_PAGE2, IDD_CTL_PAGE3};
        for (int i = 0; i < 3; ++i) {
            pages[i].dwSize = sizeof(pages[i]);
            // PSP_PREMATURE asks for each page to be created along with the sheet; the walk over
            // the pages further down catches those that were not.
            pages[i].dwFlags = PSP_DEFAULT | PSP_PREMATURE;
            pages[i].hInstance = GetModuleHandleA(nullptr);
            pages[i].pszTemplate = MAKEINTRESOURCEA(templates[i]);
            pages[i].pfnDlgProc = PageProc;
        }
        PROPSHEETHEADERA header = {};
        header.dwSize = sizeof(header);
        // PSH_MODELESS makes PropertySheetA return at once with the window handle instead of
        // running until the sheet closes. PSH_PROPSHEETPAGE says that the header points to page
        // structures and not to page handles.
        header.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS | PSH_NOAPPLYNOW;
        header.hInstance = GetModuleHandleA(nullptr);
        header.pszCaption = "Options";
        header.nPages = 3;
        header.ppsp = pages;
        sheet_ = reinterpret_cast<HWND>(PropertySheetA(&header));
        ctltest::Pump();
        // pages made later than the sheet add themselves when first shown
        for (int i : {1, 2, 0})
            SendMessageA(sheet_, PSM_SETCURSEL, i, 0);
        ctltest::Pump();
    }
    static void TearDownTestSuite()
    {
        if (sheet_)
            DestroyWindow(sheet_);
    }
    void SetUp() override
    {
        ASSERT_NE(nullptr, sheet_);
        // A test that ends early with the refusal still on would otherwise lock the shared sheet
        // on its page for the tests after it.
        g_refuseLeave = false;
        tree_ = GetDlgItem(sheet_, CTreePropSheet::TreeId);
        ASSERT_NE(nullptr, tree_);
    }
    // The pages are siblings at the top level, so the index is a number of steps from the first
    // item. Walking past the last one yields null, as Item(3) does with three pages.
    HTREEITEM Item(int index)
    {
        HTREEITEM h = reinterpret_cast<HTREEITEM>(SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_ROOT, 0));
        for (int i = 0; i < index && h; ++i)
            h = reinterpret_cast<HTREEITEM>(SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(h)));
        return h;
    }
    HTREEITEM Caret() { return reinterpret_cast<HTREEITEM>(SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_CARET, 0)); }
    // Asks the sheet and not the tree, which keeps it independent of Caret(): comparing the two
    // shows whether both sides moved together.
    int CurrentPage()
    {
        HWND page = reinterpret_cast<HWND>(SendMessageA(sheet_, PSM_GETCURRENTPAGEHWND, 0, 0));
        return static_cast<int>(SendMessageA(sheet_, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(page), 0));
    }
    // The selection is sent, then the queue is pumped, so that posted follow-up messages have run
    // before a test looks at page and caret.
    void Select(int index)
    {
        SendMessageA(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(Item(index)));
        ctltest::Pump(1);
    }
    // The key is sent straight to the tree, so the test does not depend on which window has the
    // focus.
    void Key(UINT vk)
    {
        SendMessageA(tree_, WM_KEYDOWN, vk, 0);
        ctltest::Pump(1);
    }

    static HWND sheet_;
    HWND tree_ = nullptr;
};

HWND TreePropSheetTest::sheet_ = nullptr;

TEST_F(TreePropSheetTest, TreeHoldsThePagesInPlaceOfTheTabs)
{
    const char* titles[] = {"General", "Network", "Logging"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(titles[i], ctltest::ItemText(tree_, Item(i)));
    EXPECT_EQ(nullptr, Item(3));
    // The tab control is hidden but still there, and the sheet keeps its page count in it.
    HWND tab = reinterpret_cast<HWND>(SendMessageA(sheet_, PSM_GETTABCONTROL, 0, 0));
    EXPECT_FALSE(IsWindowVisible(tab));
    EXPECT_TRUE(IsWindowVisible(tree_));
    RECT tree;
    GetWindowRect(tree_, &tree);
    // The width is checked to the pixel, so a change to the tree's width must be made here as
    // well.
    EXPECT_EQ(143, tree.right - tree.left);
    // the pages stand to the right of the tree
    HWND page = reinterpret_cast<HWND>(SendMessageA(sheet_, PSM_GETCURRENTPAGEHWND, 0, 0));
    RECT pageRect;
    GetWindowRect(page, &pageRect);
    EXPECT_GT(pageRect.left, tree.right);
    EXPECT_NE(nullptr, CTreePropSheet::FromSheet(sheet_));
    // A window that is not a tree sheet must give null, since the page procedure relies on null to
    // decide whether to create one.
    EXPECT_EQ(nullptr, CTreePropSheet::FromSheet(tree_));
}

TEST_F(TreePropSheetTest, TreeSelectsPagesAndFollowsTheSheet)
{
    // The order covers a step forward, a return to the first page and a jump from 0 to 2 past the
    // middle page.
    for (int i : {1, 2, 0, 2}) {
        Select(i);
        EXPECT_EQ(i, CurrentPage());
        EXPECT_EQ(Item(i), Caret());
    }
    // Now the other direction: the page is changed through the sheet, and the caret has to follow
    // without a tree message from the test.
    SendMessageA(sheet_, PSM_SETCURSEL, 1, 0);
    ctltest::Pump(1);
    EXPECT_EQ(1, CurrentPage());
    EXPECT_EQ(Item(1), Caret());
}

TEST_F(TreePropSheetTest, PageThatRefusesToBeLeftKeepsItsItem)
{
    Select(1);
    ASSERT_EQ(1, CurrentPage());
    g_refuseLeave = true;
    int asked = g_leaveAsked;
    Select(2);
    // Only growth is required, because one attempt may ask the page more than once.
    EXPECT_GT(g_leaveAsked, asked);
    EXPECT_EQ(1, CurrentPage());
    EXPECT_EQ(Item(1), Caret());
    g_refuseLeave = false;
    // The same selection succeeds as soon as the page agrees, so a refusal leaves nothing behind
    // that blocks later changes.
    Select(2);
    EXPECT_EQ(2, CurrentPage());
}

TEST_F(TreePropSheetTest, UpAndDownWrapAround)
{
    Select(2);
    // From the last of three items, Down goes to item 0, and Up from there returns to item 2.
    Key(VK_DOWN);
    EXPECT_EQ(Item(0), Caret());
    EXPECT_EQ(0, CurrentPage());
    Key(VK_UP);
    EXPECT_EQ(Item(2), Caret());
    EXPECT_EQ(2, CurrentPage());
    Key(VK_UP);  // inside the list the tree moves as usual
    EXPECT_EQ(Item(1), Caret());
    EXPECT_EQ(1, CurrentPage());
}

TEST_F(TreePropSheetTest, PagesCannotBeRemovedOrInserted)
{
    HWND tab = reinterpret_cast<HWND>(SendMessageA(sheet_, PSM_GETTABCONTROL, 0, 0));
    // The answer 1 comes back although nothing was removed, so the unchanged count of 3 is the
    // real proof; the same holds for the insertion.
    EXPECT_EQ(1, SendMessageA(sheet_, PSM_REMOVEPAGE, 0, 0));
    EXPECT_EQ(3, SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0));
    EXPECT_EQ(1, SendMessageA(sheet_, PSM_INSERTPAGE, 0, 0));
    EXPECT_EQ(3, SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0));
}

TEST_F(TreePropSheetTest, Screenshot)
{
    Select(1);
    SetWindowPos(sheet_, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    // RDW_UPDATENOW paints before the call returns and RDW_ALLCHILDREN includes tree and page, so
    // the picture holds no stale areas.
    RedrawWindow(sheet_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ctltest::Pump(5);
    // Only the saving is checked; the picture is not compared with anything.
    EXPECT_TRUE(ctltest::SaveScreen(skytest::BinaryPath("treepropsheet.bmp")));
}

}  // namespace
