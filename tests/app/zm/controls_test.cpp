// Frame controls on real windows under Xvfb: label editing and deletion with their
// boxes, the program's tree, the HTML views over the companion DLL, the tray window
// procedures, the device tree's key filter and the protocol flags.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/common/skyradll.h"
#include "app/zm/ZmCWndControls.h"
#include "util/umisc_res.h"
#include "support/testsupport.h"
#include "util/controls_testutil.h"

namespace {

using ctltest::ItemText;
using ctltest::Pump;
using ctltest::TraceCapture;

// Runs the frame controls as children of one shared host window and checks what they show and what
// they send to their parent. HostProc routes the label edit notifications to the tree in g_tree
// and notes other selected messages in g_seen, which the tests query through Seen. Many of these
// messages are posted, so a test first pumps until the expected one has come. Modal boxes block
// the calling thread; PressBox answers them from a helper thread that must be started before the
// call that opens the box.
struct Posted {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Emptied by each call of Host() and by the tests themselves before a step whose messages they
// count.
std::vector<Posted> g_seen;   // what the host window received
// While this is null, the notifications of all trees go to the general handler.
CTreeview* g_tree = nullptr;  // whose label edits the host hands on

// The window procedure that the tree puts on its label edit. It changes nothing and takes itself
// off when the edit is destroyed, as a subclass has to.
LRESULT CALLBACK EditProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR)
{
    if (msg == WM_NCDESTROY)
        RemoveWindowSubclass(hWnd, EditProc, id);
    return DefSubclassProc(hWnd, msg, wParam, lParam);
}

LRESULT CALLBACK HostProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_NOTIFY: {
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // The return value decides: a nonzero result refuses the edit, and the tests for the root
        // and for counted items rely on that.
        if (g_tree && hdr->hwndFrom == g_tree->GetHwnd() && hdr->code == TVN_BEGINLABELEDITA)
            return g_tree->BeginLabelEdit(reinterpret_cast<const NMTVDISPINFOA*>(lParam), EditProc);
        if (g_tree && hdr->hwndFrom == g_tree->GetHwnd() && hdr->code == TVN_ENDLABELEDITA)
            return g_tree->EndLabelEdit(reinterpret_cast<const NMTVDISPINFOA*>(lParam));
        return ctltest::HostProc(hWnd, msg, wParam, lParam);
    }
    case WM_COMMAND:
        // Control notifications carry their code in the high word and would spoil the counts;
        // commands of the tree and the tray have 0 there.
        if (HIWORD(wParam))  // notifications of the label edit
            return 0;
        g_seen.push_back({msg, wParam, lParam});
        return 0;
    case WM_CONTEXTMENU:
    case WM_APP_SORTTREEVIEW:
    case WM_APP_TRAYNOTIFY:
    case WM_APP + 7:
        g_seen.push_back({msg, wParam, lParam});
        return 0;
    default:
        return DefWindowProcA(hWnd, msg, wParam, lParam);
    }
}

HWND Host()
{
    // Created on first use and shared by all tests. Since each call also forgets the recorded
    // messages, calling it in the middle of a check loses them.
    static HWND host = nullptr;
    if (!host) {
        ctltest::CreateHost(0, 0, 10, 10);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = "SkyZmControlsHost";
        RegisterClassA(&wc);
        host = CreateWindowExA(0, wc.lpszClassName, "zm host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 20, 20, 420,
                               480, nullptr, nullptr, wc.hInstance, nullptr);
    }
    g_seen.clear();
    return host;
}

// Pumps messages until the condition holds, at most about five seconds.
template <class Cond>
bool PumpUntil(Cond cond)
{
    for (int i = 0; i < 1000; ++i) {
        if (cond())
            return true;
        Pump(1);
    }
    // One more look, because the last round of pumping may have fulfilled the condition.
    return cond();
}

std::vector<Posted> Seen(UINT msg)
{
    // Returns copies in order of arrival, so the result stays valid when g_seen is emptied.
    std::vector<Posted> out;
    for (const Posted& p : g_seen) {
        if (p.msg == msg)
            out.push_back(p);
    }
    return out;
}

// A box of the program: caption, text, and the button a helper thread pressed.
struct Box {
    std::string caption;
    std::string text;
};

// Presses the button of the next box with the caption; the box's texts end up in *seen.
std::thread PressBox(const std::string& caption, int button, Box* seen)
{
    // The values are captured as copies, but seen is a pointer: the Box must outlive the thread
    // and may be read after join. The wait ends after 1000 steps of 10 ms, about ten seconds.
    return std::thread([=]() {
        HWND box = nullptr;
        for (int i = 0; i < 1000 && !box; ++i) {
            box = FindWindowA("#32770", caption.c_str());
            // A box that exists but is not visible yet is treated as not found, so the search goes
            // on.
            if (!box || !IsWindowVisible(box)) {
                box = nullptr;
                Sleep(10);
            }
        }
        // Nothing is written in this case, and the comparison of the box's text then fails in the
        // test.
        if (!box)
            return;
        char text[512] = "";
        GetDlgItemTextA(box, IDC_UTIL_MSGBOX_TEXT, text, sizeof(text));
        seen->caption = caption;
        seen->text = text;
        // The texts are read before this, because the press ends the box. Posting keeps the thread
        // from waiting for the box's own thread.
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    });
}

// Gives MoveBranch an empty body; the tests below do not move branches.
class PlainTree : public CZmTreeview {
public:
    using CZmTreeview::CZmTreeview;
    void MoveBranch(HTREEITEM, HTREEITEM) override {}
};

// Handing over a compare function changes how the tree sorts: it asks its parent to do it. This
// host merely records the request, so the order of the nodes stays as it was.
int CALLBACK ByName(const CTreeviewItem* a, const CTreeviewItem* b, LPARAM)
{
    return lstrcmpiA(a->GetName(false), b->GetName(false));
}

class LabelEdit : public ::testing::Test {
protected:
    void SetUp() override { Make(nullptr); }
    void TearDown() override { Drop(); }
    // Apart from SetUp, so that a test can drop the plain tree and build one with a compare
    // function. The result is Root with the children Lab and Office.
    void Make(PFNTVITEMCOMPARE compare)
    {
        host_ = Host();
        tree_ = new PlainTree(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_EDITLABELS |
                                  TVS_SHOWSELALWAYS,
                              host_, GetModuleHandleA(nullptr), 100, compare);
        // Set right after construction, because label edits are handed on through it.
        g_tree = tree_;
        hTree_ = tree_->GetHwnd();
        SetWindowPos(hTree_, nullptr, 0, 0, 400, 460, SWP_NOZORDER);
        root_ = tree_->InsertItemRoot(0, true, "Root", -1, -1, nullptr);
        lab_ = Add("Lab");
        office_ = Add("Office");
        Pump();
        // Leaves out what building the tree has sent.
        g_seen.clear();
    }
    void Drop()
    {
        // Goes from the inside out: cancel an open edit, delete the items while the tree object
        // still exists to handle it, stop the routing, then destroy the window and free the
        // object.
        SendMessageA(hTree_, TVM_ENDEDITLABELNOW, TRUE, 0);
        SendMessageA(hTree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
        g_tree = nullptr;
        DestroyWindow(hTree_);
        delete tree_;
        Pump();
    }
    HTREEITEM Add(const char* name) { return tree_->InsertItem(0, true, name, -1, -1, nullptr, root_, TVI_LAST); }
    // Null while no label is being edited.
    HWND Edit() const { return reinterpret_cast<HWND>(SendMessageA(hTree_, TVM_GETEDITCONTROL, 0, 0)); }
    std::vector<std::string> Children()
    {
        std::vector<std::string> names;
        // Reads the labels as displayed, so a visible count such as in "Lab (3)" is part of the
        // name.
        for (HTREEITEM h = TreeView_GetChild(hTree_, root_); h; h = TreeView_GetNextSibling(hTree_, h))
            names.push_back(ItemText(hTree_, h));
        return names;
    }
    // Starts the rename of an item (its count hidden) and ends it with text.
    void Rename(HTREEITEM item, const char* text)
    {
        tree_->RenameItem(item);
        HWND edit = Edit();
        // Ends just this helper when it fails; the calling test goes on.
        ASSERT_NE(nullptr, edit);
        SetWindowTextA(edit, text);
        // FALSE accepts the text instead of cancelling, so the tree's own check of the name takes
        // place.
        SendMessageA(hTree_, TVM_ENDEDITLABELNOW, FALSE, 0);
    }

    HWND host_ = nullptr;
    PlainTree* tree_ = nullptr;
    HWND hTree_ = nullptr;
    HTREEITEM root_ = nullptr, lab_ = nullptr, office_ = nullptr;
};

TEST_F(LabelEdit, RootAndItemsShowingTheirCountAreRefused)
{
    EXPECT_EQ(nullptr, reinterpret_cast<HWND>(SendMessageA(hTree_, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(root_))));
    EXPECT_EQ(nullptr, Edit());
    // With a count the label reads "Lab (3)", and editing it directly would make the number part
    // of the name. The tree therefore refuses and sends command 13006 with the item to its parent.
    tree_->GetItemObject(lab_)->SetCount(3);
    EXPECT_EQ(nullptr, reinterpret_cast<HWND>(SendMessageA(hTree_, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(lab_))));
    PumpUntil([] { return !Seen(WM_COMMAND).empty(); });
    // One more round after the first command, so that a second one would be seen and the count of
    // one fail.
    Pump();
    std::vector<Posted> cmds = Seen(WM_COMMAND);
    ASSERT_EQ(1u, cmds.size());
    EXPECT_EQ(13006u, cmds[0].wParam);
    EXPECT_EQ(reinterpret_cast<LPARAM>(lab_), cmds[0].lParam);
    EXPECT_EQ("Lab (3)", ItemText(hTree_, lab_));

    // renaming hides the count for the edit and shows it again afterwards
    tree_->RenameItem(lab_);
    HWND edit = Edit();
    ASSERT_NE(nullptr, edit);
    char text[64] = "";
    GetWindowTextA(edit, text, sizeof(text));
    EXPECT_STREQ("Lab", text);
    // TRUE cancels the edit; the count has to come back in this case as well.
    SendMessageA(hTree_, TVM_ENDEDITLABELNOW, TRUE, 0);
    EXPECT_EQ("Lab (3)", ItemText(hTree_, lab_));
}

TEST_F(LabelEdit, BadNamesShowTheirBoxAndTheEditStartsAgain)
{
    // A leading blank is refused like an empty name, and a sibling's name is found whatever its
    // case.
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"", "Please insert a name."},
        {" Lab2", "Please insert a name."},
        {"OFFICE", "The name already exists.\r\rPlease enter a different name."},
        {"office", "The name already exists.\r\rPlease enter a different name."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Box box;
        // Started before the rename, which does not return while the box is open.
        std::thread presser = PressBox("Error in entry", IDOK, &box);
        Rename(lab_, c.name);
        presser.join();
        EXPECT_EQ(c.text, box.text);
        // The new edit is not opened inside the call, so messages have to be pumped before it
        // appears.
        EXPECT_TRUE(PumpUntil([this] { return Edit() != nullptr; }));  // the edit is open again
        EXPECT_EQ("Lab", std::string(tree_->GetItemName(lab_, false)));
        // Cancels the reopened edit, so that the next row starts from the unchanged "Lab".
        SendMessageA(hTree_, TVM_ENDEDITLABELNOW, TRUE, 0);
        Pump();
    }
    EXPECT_EQ((std::vector<std::string>{"Lab", "Office"}), Children());
}

TEST_F(LabelEdit, RenameSortsTheSiblings)
{
    Rename(lab_, "Station");
    // The sorting follows after the edit has ended. "Station" belongs behind "Office", so the wait
    // is for "Office" to be first.
    PumpUntil([this] { return Children().front() == "Office"; });
    EXPECT_EQ("Station", std::string(tree_->GetItemName(lab_, false)));
    EXPECT_EQ((std::vector<std::string>{"Office", "Station"}), Children());
    EXPECT_TRUE(tree_->GetItemObject(lab_)->IsCountShown());

    // the item's own name in another case is no duplicate
    Rename(lab_, "STATION");
    PumpUntil([this] { return Children().back() == "STATION"; });
    EXPECT_EQ((std::vector<std::string>{"Office", "STATION"}), Children());
}

TEST_F(LabelEdit, TreeWithCompareFunctionAsksItsParentToSort)
{
    // Replaces the tree from SetUp; TearDown later drops the new one.
    Drop();
    Make(ByName);
    Rename(office_, "Archive");
    PumpUntil([] { return !Seen(WM_APP_SORTTREEVIEW).empty(); });
    Pump();
    std::vector<Posted> sorts = Seen(WM_APP_SORTTREEVIEW);
    ASSERT_FALSE(sorts.empty());
    // More than one request may arrive, but each must name the parent of the renamed item.
    for (const Posted& p : sorts) {
        EXPECT_EQ(0u, p.wParam);
        EXPECT_EQ(reinterpret_cast<LPARAM>(root_), p.lParam);
    }
    EXPECT_EQ((std::vector<std::string>{"Lab", "Archive"}), Children());  // the parent sorts

    g_seen.clear();
    // "Lab" exists already, so the path adds "Rack 1" below it. Exactly one sort request is
    // expected, and it carries the handle returned here.
    HTREEITEM made = tree_->InsertPath("Lab\\Rack 1", -1, -1);
    ASSERT_NE(nullptr, made);
    PumpUntil([] { return !Seen(WM_APP_SORTTREEVIEW).empty(); });
    sorts = Seen(WM_APP_SORTTREEVIEW);
    ASSERT_EQ(1u, sorts.size());
    EXPECT_EQ(reinterpret_cast<LPARAM>(made), sorts[0].lParam);
}

TEST_F(LabelEdit, DeleteAsksWithTheKindWordAndKeepsTheRoot)
{
    // Clears the selection, so that the call without an item finds nothing to delete and returns
    // 0.
    SendMessageA(hTree_, TVM_SELECTITEM, TVGN_CARET, 0);
    EXPECT_EQ(0, tree_->DeleteItem(nullptr, nullptr));  // neither selection nor drop highlight
    EXPECT_EQ(0, tree_->DeleteItem(nullptr, root_));
    EXPECT_EQ(2u, Children().size());

    // The result for No is IDNO, which is 7 and not 0, so a nonzero result alone does not mean
    // that the item is gone; after Yes it is 1. No comes first because Yes removes the item both
    // rows use.
    struct Case {
        int press;
        int result;
        size_t left;
    } cases[] = {{IDNO, IDNO, 2}, {IDYES, 1, 1}};
    for (const Case& c : cases) {
        Box box;
        std::thread presser = PressBox("Confirm deletion", c.press, &box);
        int result = tree_->DeleteItem("folder", lab_);
        presser.join();
        EXPECT_EQ("Are you sure you want to delete the folder 'Lab' and its contents?", box.text);
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.left, Children().size());
    }
    // without a kind word the selected item goes at once
    SendMessageA(hTree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(office_));
    EXPECT_NE(0, tree_->DeleteItem(nullptr, nullptr));
    EXPECT_TRUE(Children().empty());
}

// ---------------------------------------------------------------- HTML views

class HtmlViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Throws away earlier trace output, so that a message found later belongs to this test.
        TraceCapture::Get().Take();
        host_ = Host();
        dll_ = dir_.file("skyra.dll");
        // A private copy in a temporary folder lets a test rename the DLL without touching the
        // original. The folder is then added to the DLL search path.
        ASSERT_TRUE(CopyFileA(skytest::BinaryPath("companion/skyra.dll").c_str(), dll_.c_str(), FALSE));
        SetDllDirectoryA(dir_.path().c_str());
    }
    // Null brings back the default search order.
    void TearDown() override { SetDllDirectoryA(nullptr); }
    static std::string PlainText(HWND view)
    {
        char text[512] = "";
        // The displayed text belongs to the first child of the view's window. With no child the
        // buffer stays empty.
        GetWindowTextA(GetWindow(view, GW_CHILD), text, sizeof(text));
        return text;
    }
    skytest::TempDir dir_;
    std::string dll_;
    HWND host_ = nullptr;
};

TEST_F(HtmlViews, TwoViewsShareOneLoadOfTheDll)
{
    // The counts below start from 0, so no other test may have left the DLL loaded.
    ASSERT_EQ(nullptr, GetModuleHandleA("skyra.dll"));
    // Both views live on the heap so that the test decides when each one ends and can look at the
    // count in between.
    auto* first = new CHTMLView(host_, GetModuleHandleA(nullptr), 301);
    auto* second = new CHTMLView(host_, GetModuleHandleA(nullptr), 302);
    EXPECT_EQ(2, xSkyraDllUseCount());
    HWND view = first->GetWndHwnd();
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(host_, GetParent(view));
    EXPECT_NE(view, second->GetWndHwnd());
    EXPECT_NE(nullptr, GetDlgItem(host_, 301));  // the placeholder

    MoveWindow(view, 0, 0, 300, 200, TRUE);
    first->DisplayHTMLString("<html><head><title>t</title></head><body><p>Router <b>up</b></p></body></html>");
    // The tags are gone and the bold word has joined the line, so the page was rendered and not
    // shown as source.
    EXPECT_NE(std::string::npos, PlainText(view).find("Router up"));
    first->DisplayBlankPage();
    EXPECT_EQ("", PlainText(view));

    delete first;
    // One user is left, so the DLL must stay loaded although the first view and its window are
    // gone. The second delete brings the count to 0 and unloads it.
    EXPECT_EQ(1, xSkyraDllUseCount());
    EXPECT_NE(nullptr, GetModuleHandleA("skyra.dll"));
    EXPECT_FALSE(IsWindow(view));
    delete second;
    EXPECT_EQ(0, xSkyraDllUseCount());
    EXPECT_EQ(nullptr, GetModuleHandleA("skyra.dll"));

    // loaded again for the next view
    CHTMLView again(host_, GetModuleHandleA(nullptr), 303);
    EXPECT_NE(nullptr, again.GetWndHwnd());
    EXPECT_EQ(1, xSkyraDllUseCount());
}

TEST_F(HtmlViews, WithoutTheDllTheViewStaysEmpty)
{
    // Under the other name the DLL is no longer found in the folder.
    ASSERT_TRUE(MoveFileA(dll_.c_str(), (dll_ + ".off").c_str()));
    {
        CHTMLView view(host_, GetModuleHandleA(nullptr), 304);
        EXPECT_EQ(nullptr, view.GetWndHwnd());
        EXPECT_EQ(nullptr, view.GetHwnd());
        // Both display calls must simply return when there is no window to show anything in.
        view.DisplayHTMLString("<p>x</p>");
        view.DisplayBlankPage();
        EXPECT_EQ(0, xSkyraDllUseCount());
    }
    EXPECT_NE(std::string::npos, TraceCapture::Get().Take().find("The skyra.dll isn't present on the system!"));
    EXPECT_EQ(nullptr, GetDlgItem(host_, 304));
    // the window goes on working
    g_seen.clear();
    // An ordinary message still gets through to the host.
    SendMessageA(host_, WM_APP + 7, 1, 2);
    EXPECT_EQ(1u, Seen(WM_APP + 7).size());
}

// ---------------------------------------------------------------- tray windows

HWND TrayWindow(WNDPROC proc, const char* cls, HWND main)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = cls;
    RegisterClassA(&wc);
    HWND tray = CreateWindowExA(0, cls, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    // The tray procedures find the main window here. It is set after creation, so the messages
    // sent while the window is being created meet a null value.
    SetWindowLongPtrA(tray, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(main));
    return tray;
}

TEST(TrayWindows, ClicksReachTheMainWindow)
{
    // Icon 1 turns a left click into command 3023 and a right click into a context menu. Icon 2
    // returns 1 and causes neither. The WLAN procedure also passes each of these messages on to
    // the main window, which the last column counts.
    struct Case {
        bool wlan;
        WPARAM icon;
        LPARAM mouse;
        LRESULT result;
        UINT command;     // WM_COMMAND received, 0 for none
        bool contextMenu; // WM_CONTEXTMENU received
        size_t copies;    // messages also sent on to the main window
    } cases[] = {
        {false, 1, WM_LBUTTONUP, 0, 3023, false, 0},
        {false, 1, WM_RBUTTONUP, 0, 0, true, 0},
        {false, 2, WM_LBUTTONUP, 1, 0, false, 0},
        {false, 1, WM_MOUSEMOVE, 0, 0, false, 0},
        {true, 1, WM_LBUTTONUP, 0, 3023, false, 1},
        {true, 1, WM_RBUTTONUP, 0, 0, true, 1},
        {true, 2, WM_LBUTTONUP, 1, 0, false, 1},
    };
    HWND main = Host();
    HWND zm = TrayWindow(ZmTrayWndProc, "SkyZmTrayTest", main);
    HWND zw = TrayWindow(ZwTrayWndProc, "SkyZwTrayTest", main);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.wlan) + " " + std::to_string(c.icon) + " " + std::to_string(c.mouse));
        g_seen.clear();
        EXPECT_EQ(c.result, SendMessageA(c.wlan ? zw : zm, WM_APP_TRAYNOTIFY, c.icon, c.mouse));
        // Waits just where something is expected. The rows without a message rely on the single
        // pump after it, which also brings up surplus messages.
        if (c.command || c.contextMenu)
            PumpUntil([] { return !Seen(WM_COMMAND).empty() || !Seen(WM_CONTEXTMENU).empty(); });
        Pump();
        std::vector<Posted> cmds = Seen(WM_COMMAND);
        ASSERT_EQ(c.command ? 1u : 0u, cmds.size());
        if (c.command) {
            EXPECT_EQ(c.command, cmds[0].wParam);
        }
        EXPECT_EQ(c.contextMenu, !Seen(WM_CONTEXTMENU).empty());
        EXPECT_EQ(c.copies, Seen(WM_APP_TRAYNOTIFY).size());
    }
    DestroyWindow(zm);
    DestroyWindow(zw);
}

TEST(TrayWindows, TheHiddenWindowOfATrayIconReachesItsOwner)
{
    HWND main = Host();
    // The last argument selects the WLAN window class, so the click must yield the command and
    // also one copy of the message, as in the WLAN rows above.
    CZmTrayIcon tray(main, GetModuleHandleA(nullptr), 0, 0, 0, true);
    ASSERT_NE(nullptr, tray.GetHwnd());
    char name[64] = "";
    GetClassNameA(tray.GetHwnd(), name, sizeof name);
    EXPECT_STREQ("ZWTrayWndClass", name);
    // Drops what creating the icon may have sent.
    g_seen.clear();
    EXPECT_EQ(0, SendMessageA(tray.GetHwnd(), WM_APP_TRAYNOTIFY, 1, WM_LBUTTONUP));
    PumpUntil([] { return !Seen(WM_COMMAND).empty(); });
    std::vector<Posted> cmds = Seen(WM_COMMAND);
    ASSERT_EQ(1u, cmds.size());
    EXPECT_EQ(3023u, cmds[0].wParam);
    EXPECT_EQ(1u, Seen(WM_APP_TRAYNOTIFY).size());
}

// ---------------------------------------------------------------- key filter

std::vector<WPARAM> g_chars;  // WM_CHAR that got past the filter

// Notes the characters and passes them on; it stands behind the filter in the chain.
LRESULT CALLBACK CharRecorder(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR)
{
    if (msg == WM_CHAR)
        g_chars.push_back(wParam);
    if (msg == WM_NCDESTROY)
        RemoveWindowSubclass(hWnd, CharRecorder, id);
    return DefSubclassProc(hWnd, msg, wParam, lParam);
}

TEST(KeyFilter, EnterAndSpaceNeverReachTheTree)
{
    HWND tree = CreateWindowExA(0, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, Host(), nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    SetWindowSubclass(tree, CharRecorder, 1, 0);
    // The subclass installed last is called first, so the filter sees each character before the
    // recorder does. In the other order the recorder would note all four.
    SetWindowSubclass(tree, ZmTreeKeyFilter, 2, 0);
    g_chars.clear();
    // Enter, blank, a letter and Tab; the letter and Tab have to come through.
    for (WPARAM ch : {WPARAM(13), WPARAM(32), WPARAM('a'), WPARAM(9)})
        SendMessageA(tree, WM_CHAR, ch, 1);
    EXPECT_EQ((std::vector<WPARAM>{'a', 9}), g_chars);
    DestroyWindow(tree);
}

// ---------------------------------------------------------------- protocol flags

TEST(ProtocolFlags, EnabledProtocolsBecomeDeviceFlags)
{
    // The flags are numbered without SNMP, which has none, so all the others together give 1 + 2 +
    // 4 + 8 + 16 + 32 = 63. The last row shows that bits beyond the known protocols add nothing.
    struct Case {
        uint16_t enabled;
        uint32_t flags;
    } cases[] = {
        {0, 0},        {DEVPROTO_TFTP, 1},    {DEVPROTO_HTTP, 2},     {DEVPROTO_HTTPS, 4}, {DEVPROTO_SSH, 8},
        {DEVPROTO_SNMP, 0}, {DEVPROTO_TELNET, 16}, {DEVPROTO_TELNETS, 32}, {0x7F, 63},         {0xFFFF, 63},
    };
    for (const Case& c : cases) {
        // The first mask stays the same in every row; the enabled protocols alone vary.
        DeviceParamProtocols p = {0x7F, c.enabled};
        EXPECT_EQ(c.flags, DeviceFlagsFromProtocols(&p)) << c.enabled;
    }
    EXPECT_EQ(0u, DeviceFlagsFromProtocols(nullptr));
}

}  // namespace
