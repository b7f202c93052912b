// HTML windows: the rules (keys, zoom, sizes, options, plain text), then the
// window through a recording engine: browser path, dialog path, plain view.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/testsupport.h"
#include "util/CWndHtml.h"
#include "util/CWndHtmlSnap.h"

using namespace NsUtilCpp;
using skytest::SourcePath;
using skytest::TempDir;

namespace {

std::string Page(const char* name) { return SourcePath(std::string("tests/fixtures/util/help/") + name); }

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A temporary page folder as the context help makes one, with a file in it.
std::string PageFolder(const TempDir& dir, const char* name) {
    // The file inside matters: Windows does not remove a folder that still has contents, so a
    // folder that is gone shows that its page was deleted too.
    std::string folder = dir.file(name);
    CreateDirectoryA(folder.c_str(), nullptr);
    skytest::WriteFile(folder + "\\page.html", "<html></html>");
    return folder;
}

// Runs the message loop for the given time. The body comes before the test, so 0 still empties the
// queue once and returns without sleeping. The unsigned subtraction stays right when the tick
// count wraps.
void Pump(DWORD ms) {
    DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (ms)
            Sleep(10);
    } while (GetTickCount() - start < ms);
}

// A client rectangle starts at 0,0, so right and bottom are its width and height.
SIZE ClientSize(HWND wnd) {
    RECT r = {};
    GetClientRect(wnd, &r);
    return SIZE{r.right, r.bottom};
}

RECT WindowRect(HWND wnd) {
    RECT r = {};
    GetWindowRect(wnd, &r);
    return r;
}

// ---- a recording engine; its browser is a child window holding a document window

struct Record {
    std::vector<std::string> navigated;
    std::vector<int> commands;
    std::vector<SIZE> resized;
    int created = 0;
    int destroyed = 0;
    // This and dialogResult are answers the fakes give back, set by a test before the call; the
    // other members record what happened.
    bool navigateOk = true;
    HRESULT dialogResult = S_OK;
    std::vector<std::string> dialogOptions;
    DWORD dialogFlags = 0;
    // Starts as true, so a check for false passes only if the dialog really ran with its owner
    // disabled.
    bool ownerEnabledInDialog = true;
    HWND dialogOwner = nullptr;
    std::vector<HWND> registered;
    std::vector<HWND> unregistered;
    int documentMessages = 0;
    // The inner window of the latest fake browser. Tests send keys and wheel turns straight to it,
    // as the system would for the window with the focus.
    HWND document = nullptr;
} g_rec;

// Counts what reaches the page. A key that also becomes a browser command is counted here as long
// as the interception passes it on.
LRESULT CALLBACK DocumentProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_KEYDOWN || msg == WM_MOUSEWHEEL)
        ++g_rec.documentMessages;
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

void RegisterFakeClasses() {
    // The classes last as long as the process, and registering a name twice fails, so this is done
    // once for all tests.
    static bool done = false;
    if (done)
        return;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "Shell Embedding";
    RegisterClassA(&wc);
    // One structure serves three classes, so the procedure is switched to the counting one for the
    // document and back to the default one for the owner.
    wc.lpfnWndProc = DocumentProc;
    wc.lpszClassName = "Internet Explorer_Server";
    RegisterClassA(&wc);
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "HtmlTestOwner";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassA(&wc);
    done = true;
}

// Builds the two nested windows under the class names the real browser control uses, so that the
// search for the document window has something to find. The outer handle is returned in the guise
// of a host pointer; the fakes never look into it.
BrowserHost* FakeCreate(HWND wnd) {
    ++g_rec.created;
    HWND shell = CreateWindowExA(0, "Shell Embedding", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, wnd, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    g_rec.document = CreateWindowExA(0, "Internet Explorer_Server", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                     shell, nullptr, GetModuleHandleA(nullptr), nullptr);
    return reinterpret_cast<BrowserHost*>(shell);
}
// The comma operator records first and then gives the answer after it.
bool FakeDestroy(BrowserHost*) { return ++g_rec.destroyed, true; }
bool FakeNavigate(BrowserHost*, const char* path) {
    g_rec.navigated.push_back(path);
    return g_rec.navigateOk;
}
void FakeResize(BrowserHost*, int w, int h) { g_rec.resized.push_back(SIZE{w, h}); }
bool FakeCommand(BrowserHost*, int code) { return g_rec.commands.push_back(code), true; }
bool Yes() { return true; }
bool No() { return false; }
// Counts the attempt although it gives no host.
BrowserHost* NoHost(HWND) { return ++g_rec.created, nullptr; }

// Stands in for the modal dialog and returns at once, like one closed immediately. Whether the
// owner is enabled has to be noted in here, because after Show it is enabled again. A missing
// moniker gives an error, so Show succeeds only with a real one.
HRESULT WINAPI FakeDialog(HWND owner, IMoniker* moniker, DWORD flags, VARIANT*, WCHAR* options, VARIANT*) {
    g_rec.dialogOwner = owner;
    g_rec.dialogFlags = flags;
    g_rec.ownerEnabledInDialog = IsWindowEnabled(owner) != FALSE;
    char text[256] = "";
    WideCharToMultiByte(CP_ACP, 0, options, -1, text, sizeof text, nullptr, nullptr);
    g_rec.dialogOptions.push_back(text);
    return moniker ? g_rec.dialogResult : E_POINTER;
}
HtmlDialogFn WithDialog(HMODULE) { return FakeDialog; }
HtmlDialogFn WithoutDialog(HMODULE) { return nullptr; }

// Four engines, one for each step of the fallback: browser, dialog, plain view, nothing. They are
// filled by position, and the last value says whether the plain view may be used.
const HtmlEngine kBrowser = {Yes, FakeCreate, FakeDestroy, FakeNavigate, FakeResize, FakeCommand, WithoutDialog, true};
const HtmlEngine kDialogOnly = {No, NoHost, FakeDestroy, FakeNavigate, FakeResize, FakeCommand, WithDialog, true};
const HtmlEngine kNothing = {No, NoHost, FakeDestroy, FakeNavigate, FakeResize, FakeCommand, WithoutDialog, true};
const HtmlEngine kNothingNoPlain = {No, NoHost, FakeDestroy, FakeNavigate, FakeResize, FakeCommand, WithoutDialog,
                                    false};

// The data pointer carries the owner window, null when there is none. A wrong kind fails the test
// that is running, even from inside this callback.
bool RecordRegister(HWND wnd, int kind, void* data) {
    EXPECT_EQ(kind, 1);
    g_rec.registered.push_back(static_cast<HWND>(data));
    return true;
}
bool RecordUnregister(HWND wnd) { return g_rec.unregistered.push_back(wnd), true; }

class HtmlWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The record is global, so counts and answers of the test before would otherwise leak into
        // this one.
        g_rec = Record();
        RegisterFakeClasses();
    }
    void TearDown() override {
        // Null gives the system's own engine back, so that no later test runs on these fakes by
        // accident.
        xHtmlEngineSet(nullptr);
        if (owner_)
            DestroyWindow(owner_);
    }
    // Remembers a single window for TearDown; a second call in the same test would lose the first
    // one.
    HWND Owner(int x, int y, int w, int h) {
        owner_ = CreateWindowExA(0, "HtmlTestOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, w, h, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
        return owner_;
    }
    HWND owner_ = nullptr;
};

}  // namespace

TEST(HtmlRules, KeysOfThePage) {
    // A code of -1 means the key is left to the page. Shift changes the meaning: Control+P is 16
    // and with Shift 15; Control+0 is 1012 and with Shift 1008. The digits 1 and 5 need Shift and
    // give 1000 plus the digit, so Control+3 alone is no command. The number pad counts like the
    // main keys.
    const struct { UINT vk; bool control, shift; int code; } cases[] = {
        {'A', true, false, 26},        {'A', true, true, 26},          {'C', true, false, 21},
        {'F', true, false, 41},        {'P', true, false, 16},         {'P', true, true, 15},
        {'S', true, false, 17},        {'0', true, false, 1012},       {VK_NUMPAD0, true, false, 1012},
        {'0', true, true, 1008},       {'1', true, true, 1001},        {VK_NUMPAD5, true, true, 1005},
        {'3', true, false, -1},        {VK_ADD, true, false, 1010},    {VK_OEM_PLUS, true, false, 1010},
        {VK_OEM_PLUS, true, true, 1006}, {VK_SUBTRACT, true, false, 1011}, {VK_OEM_MINUS, true, true, 1007},
        {'A', false, false, -1},       {'P', false, true, -1},         {'X', true, false, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xHtmlKeyCommand(c.vk, c.control, c.shift), c.code) << c.vk << " " << c.control << c.shift;

    // Only the direction counts, not the distance: -240 is two notches but still one step down.
    // Shift together with Control is not a zoom.
    EXPECT_EQ(xHtmlWheelCommand(MK_CONTROL, 120), 1010);
    EXPECT_EQ(xHtmlWheelCommand(MK_CONTROL, -240), 1011);
    EXPECT_EQ(xHtmlWheelCommand(MK_CONTROL | MK_SHIFT, 120), -1);
    EXPECT_EQ(xHtmlWheelCommand(0, 120), -1);
}

TEST(HtmlRules, TextSizeAndZoomSteps) {
    // Two scales share the function. Codes 1001 to 1005 set the text size to the code less 1001,
    // so 1003 gives 2; 1008 sets 2, and 1006 and 1007 step within 0 to 4. Codes 1010 and 1011 move
    // the zoom by 10 within 10 to 1000, so 995 ends at 1000 and 15 at 10. Code 1012 gives 100 from
    // wherever it stands.
    const struct { int code, current, next; } cases[] = {
        {1001, 3, 0}, {1003, 0, 2}, {1005, 0, 4}, {1008, 0, 2}, {1006, 3, 4}, {1006, 4, 4}, {1007, 1, 0},
        {1007, 0, 0}, {1010, 100, 110}, {1010, 995, 1000}, {1010, 1000, 1000}, {1011, 100, 90},
        {1011, 15, 10}, {1011, 10, 10}, {1012, 250, 100},
    };
    for (const auto& c : cases) {
        int next = -1;
        EXPECT_TRUE(xHtmlZoomValue(c.code, c.current, next)) << c.code;
        EXPECT_EQ(next, c.next) << c.code << " from " << c.current;
    }
    // The 7 is a marker: a code that is no zoom step must leave the caller's value untouched.
    int next = 7;
    EXPECT_FALSE(xHtmlZoomValue(1009, 1, next));
    EXPECT_EQ(next, 7);
}

TEST(HtmlRules, SizeFromThePage) {
    const struct { const char* file; bool found; int w, h; } cases[] = {
        {"sized.html", true, 425, 330},
        {"style_later.html", true, 200, 120},
        {"partial.html", false, 0, 0},
        {"plain.html", false, 0, 0},
        {"missing.html", false, 0, 0},
    };
    for (const auto& c : cases) {
        int w = 0, h = 0;
        EXPECT_EQ(xHtmlPageSize(Page(c.file).c_str(), w, h), c.found) << c.file;
        // The size is compared only where one was found; for the others the return value is the
        // whole answer.
        if (c.found) {
            EXPECT_EQ(w, c.w) << c.file;
            EXPECT_EQ(h, c.h) << c.file;
        }
    }
    int w, h;
    // The tag need not start the line, and a blank after the colon is accepted. The result is
    // larger than the numbers written: 7 becomes 9 and 3 becomes 7.
    EXPECT_TRUE(xHtmlPageSizeFromLine("x <html style=\"margin:2;width: 7;height:3\">", w, h));
    EXPECT_EQ(w, 9);
    EXPECT_EQ(h, 7);
    EXPECT_FALSE(xHtmlPageSizeFromLine("<html style='width:7;height:3'>", w, h));
}

TEST(HtmlRules, DefaultSizeFromTheWorkArea) {
    // The rows follow one sum. Up to 640 by 480 the work area counts whole, beyond that only a
    // quarter of the excess; then 20 come off the width and 10 off the height. For 1920 by 1040
    // that is 640 + 320 - 20 = 940 and 480 + 140 - 10 = 610. The rows 623 and 644 sit on either
    // side of the limit.
    const struct { int workW, workH, w, h; } cases[] = {
        {1920, 1040, 940, 610}, {640, 480, 620, 470}, {600, 400, 580, 390}, {1280, 1024, 780, 606},
        {623, 473, 603, 463},   {644, 484, 621, 471},
    };
    for (const auto& c : cases) {
        int w, h;
        xHtmlDefaultSize(c.workW, c.workH, w, h);
        EXPECT_EQ(w, c.w) << c.workW;
        EXPECT_EQ(h, c.h) << c.workH;
    }
}

TEST(HtmlRules, DialogOptions) {
    // A coordinate of 0 counts as not given, so its option is left out and the dialog chooses that
    // position itself.
    POINT both = {200, 150}, top = {0, 150}, none = {0, 0};
    EXPECT_EQ(xHtmlDialogOptions(&both), "help:0;resizable:1;dialogLeft:200;dialogTop:150");
    EXPECT_EQ(xHtmlDialogOptions(&top), "help:0;resizable:1;dialogTop:150");
    EXPECT_EQ(xHtmlDialogOptions(&none), "help:0;resizable:1");
    EXPECT_EQ(xHtmlDialogOptions(nullptr), "help:0;resizable:1");
}

TEST(HtmlRules, PlainTextOfAPage) {
    std::string page = skytest::ReadFile(Page("plain.html"));
    // An unreadable page comes back empty; stopping here tells that apart from a wrong conversion.
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(xHtmlPlainText(page),
              "Access data\r\n\r\n"
              "Enter the user name and the password of the device.\r\n\r\n"
              "- Read access\r\n"
              "- Write <all> access\r\n\r\n"
              "Key\tMeaning\r\n"
              "F1\tHelp page\r\n\r\n"
              "Caf\xe9 \"corner\"\r\n"
              "next line");
    // Preformatted text keeps its double blank, but the blank at the start of the second line
    // goes.
    EXPECT_EQ(xHtmlPlainText("<pre>a  b\n c</pre>"), "a  b\r\nc");
    // A tag that never closes is dropped up to the end of the text, together with the blank before
    // it.
    EXPECT_EQ(xHtmlPlainText("unclosed <b"), "unclosed");
    EXPECT_EQ(xHtmlPlainText("Router <b>up</b> and <a href=\"x\">running</a> <br>now"), "Router up and running\r\nnow");
    EXPECT_EQ(xHtmlPlainText(""), "");
}

TEST_F(HtmlWindow, BrowserPathSizeFromPageAndFolders) {
    xHtmlEngineSet(&kBrowser);
    TempDir dir;
    std::string first = PageFolder(dir, "first"), second = PageFolder(dir, "second");
    {
        CWndHtml html;
        EXPECT_TRUE(html.CheckAPI());  // no dialog: the plain view counts
        html.SetTitle("Device help");
        html.SetRegisterWindowFn(RecordRegister);
        html.SetUnregisterWindowFn(RecordUnregister);
        // Sizes of -1 leave the choice to the page; 425 by 330 is what xHtmlPageSize finds in this
        // file.
        ASSERT_TRUE(html.Show(nullptr, Page("sized.html").c_str(), first.c_str(), nullptr, -1, -1, false, false));
        HWND wnd = html.GetWindow();
        ASSERT_NE(wnd, nullptr);
        char title[64];
        GetWindowTextA(wnd, title, sizeof title);
        EXPECT_STREQ(title, "Device help");
        EXPECT_EQ(g_rec.created, 1);
        ASSERT_EQ(g_rec.navigated.size(), 1u);
        EXPECT_EQ(g_rec.navigated[0], Page("sized.html"));
        EXPECT_EQ(ClientSize(wnd).cx, 425);
        EXPECT_EQ(ClientSize(wnd).cy, 330);
        // Has to hold before back() is called, which is undefined on an empty vector.
        ASSERT_FALSE(g_rec.resized.empty());
        EXPECT_EQ(g_rec.resized.back().cx, 425);  // the browser follows the client size
        EXPECT_EQ(html.GetTempFolder(), first);
        EXPECT_EQ(html.GetPlainView(), nullptr);
        ASSERT_EQ(g_rec.registered.size(), 1u);
        EXPECT_EQ(g_rec.registered[0], nullptr);

        // a second, smaller page reuses the window, never shrinks it, and
        // deletes the first page's folder
        ASSERT_TRUE(html.Show(nullptr, Page("style_later.html").c_str(), second.c_str(), nullptr, -1, -1, false,
                              false));
        EXPECT_EQ(html.GetWindow(), wnd);
        EXPECT_EQ(g_rec.created, 1);
        EXPECT_EQ(ClientSize(wnd).cx, 425);
        EXPECT_EQ(ClientSize(wnd).cy, 330);
        EXPECT_FALSE(Exists(first));
        EXPECT_TRUE(Exists(second));

        // a larger client size grows it
        ASSERT_TRUE(html.Show(nullptr, Page("plain.html").c_str(), second.c_str(), nullptr, 500, 400, true, false));
        EXPECT_EQ(ClientSize(wnd).cx, 500);
        EXPECT_EQ(ClientSize(wnd).cy, 400);
        EXPECT_TRUE(Exists(second));  // the same folder stays

        // Closed from outside, not through the object, which must notice it by itself: the handle
        // is cleared, the browser released once, the window unregistered and the folder deleted.
        DestroyWindow(wnd);
        EXPECT_EQ(html.GetWindow(), nullptr);
        EXPECT_EQ(g_rec.destroyed, 1);
        ASSERT_EQ(g_rec.unregistered.size(), 1u);
        EXPECT_EQ(g_rec.unregistered[0], wnd);
        EXPECT_FALSE(Exists(second));

        // The object can be used again after its window is gone, and makes a new window with a new
        // browser. The folder is looked for only after the block, when the destructor has run.
        std::string third = PageFolder(dir, "third");
        ASSERT_TRUE(html.Show(nullptr, Page("sized.html").c_str(), third.c_str(), nullptr, -1, -1, false, false));
        EXPECT_EQ(g_rec.created, 2);
    }
    EXPECT_FALSE(Exists(dir.file("third")));  // the destructor closed the window
}

TEST_F(HtmlWindow, DefaultSizeCentredWithoutOwnerOrPageSize) {
    xHtmlEngineSet(&kBrowser);
    CWndHtml html;
    ASSERT_TRUE(html.Show(nullptr, Page("plain.html").c_str(), nullptr, nullptr, -1, -1, false, false));
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    int w, h;
    // The expected size comes from the rule itself, so the test holds on any screen. Here it is
    // the size of the whole window, frame included, not of the client area.
    xHtmlDefaultSize(work.right - work.left, work.bottom - work.top, w, h);
    RECT r = WindowRect(html.GetWindow());
    EXPECT_EQ(r.right - r.left, w);
    EXPECT_EQ(r.bottom - r.top, h);
    EXPECT_EQ(r.left, work.left + (work.right - work.left - w) / 2);
    EXPECT_EQ(r.top, work.top + (work.bottom - work.top - h) / 2);
}

TEST_F(HtmlWindow, SnappedBesideItsOwnerAndClosedWithIt) {
    xHtmlEngineSet(&kBrowser);
    HWND owner = Owner(100, 100, 400, 300);
    TempDir dir;
    std::string folder = PageFolder(dir, "page");
    CWndHtmlSnap* html = CWndHtmlSnap::CreateInstance();
    ASSERT_NE(html, nullptr);
    html->SetRegisterWindowFn(RecordRegister);
    ASSERT_TRUE(html->Show(owner, Page("sized.html").c_str(), folder.c_str(), nullptr, -1, -1, false, true));
    HWND wnd = html->GetWindow();
    ASSERT_NE(wnd, nullptr);
    RECT r = WindowRect(wnd), o = WindowRect(owner);
    EXPECT_EQ(r.left, o.right);
    EXPECT_EQ(r.top, o.top);
    // The page asks for a client height of 330, more than the owner's 300, so the height is cut
    // while the width of 425 is kept.
    EXPECT_EQ(r.bottom - r.top, 300);  // cut to the owner's height
    EXPECT_EQ(ClientSize(wnd).cx, 425);
    EXPECT_TRUE(IsWindowVisible(wnd));
    EXPECT_TRUE(html->Snap().IsSnappedTo(owner));
    ASSERT_EQ(g_rec.registered.size(), 1u);
    EXPECT_EQ(g_rec.registered[0], owner);

    // the owner moves: the window follows
    html->HandleOwnerMessage(owner, WM_ENTERSIZEMOVE, 0, 0);
    SetWindowPos(owner, nullptr, 150, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    html->HandleOwnerMessage(owner, WM_MOVING, 0, 0);
    html->HandleOwnerMessage(owner, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(WindowRect(wnd).left, WindowRect(owner).right);
    EXPECT_EQ(WindowRect(wnd).top, 120);

    // The answer 1 says that a help window was closed with its owner; the second call finds none
    // and answers 0. The owner itself lives on until TearDown.
    EXPECT_EQ(html->HandleOwnerMessage(owner, WM_DESTROY, 0, 0), 1);
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_EQ(html->GetWindow(), nullptr);
    EXPECT_FALSE(Exists(folder));
    EXPECT_EQ(html->HandleOwnerMessage(owner, WM_DESTROY, 0, 0), 0);
    delete html;
}

TEST_F(HtmlWindow, PageKeysReachTheBrowserAndTheInterceptionEndsCleanly) {
    xHtmlEngineSet(&kBrowser);
    CWndHtml html;
    ASSERT_TRUE(html.Show(nullptr, Page("sized.html").c_str(), nullptr, nullptr, -1, -1, false, false));
    HWND wnd = html.GetWindow();
    HWND doc = g_rec.document;
    ASSERT_EQ(FindDocumentWindow(wnd), doc);
    // The page's own procedure; comparing with it shows whether the interception is in place.
    LONG_PTR original = GetWindowLongPtrA(doc, GWLP_WNDPROC);

    // A click inside the page reaches the parent as this notification, and that is when the page's
    // procedure is replaced.
    SendMessageA(wnd, WM_PARENTNOTIFY, WM_LBUTTONDOWN, 0);
    EXPECT_NE(GetWindowLongPtrA(doc, GWLP_WNDPROC), original);

    BYTE keys[256];
    GetKeyboardState(keys);
    BYTE saved[256];
    memcpy(saved, keys, sizeof keys);
    // The high bit marks a key as held down. The state belongs to this thread, so the saved copy
    // is put back before the check without Control.
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageA(doc, WM_KEYDOWN, 'A', 0);
    // Bit 30 says the key was already down before this message.
    SendMessageA(doc, WM_KEYDOWN, 'A', 1 << 30);  // repetition: not a command
    SendMessageA(doc, WM_KEYDOWN, 'P', 0);
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    SendMessageA(doc, WM_KEYDOWN, 'P', 0);
    SendMessageA(doc, WM_KEYDOWN, '2', 0);
    SetKeyboardState(saved);
    SendMessageA(doc, WM_KEYDOWN, 'A', 0);  // no Control
    if (GetSystemMetrics(SM_MOUSEWHEELPRESENT)) {
        // The cast keeps the low 16 bits of -120, so the sign survives in the high word.
        SendMessageA(doc, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(-120)), 0);
        SendMessageA(doc, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL | MK_SHIFT, 120), 0);
        // In order: A gives 26, its repetition nothing, P 16, P with Shift 15, 2 with Shift 1002,
        // the wheel turned down 1011, and the wheel with Shift nothing. Six keys and two wheel
        // turns make the 8 messages, those turned into commands included.
        EXPECT_EQ(g_rec.commands, (std::vector<int>{26, 16, 15, 1002, 1011}));
        EXPECT_EQ(g_rec.documentMessages, 8);
    } else {
        EXPECT_EQ(g_rec.commands, (std::vector<int>{26, 16, 15, 1002}));
        EXPECT_EQ(g_rec.documentMessages, 6);  // every message reaches the page
    }

    // a child created or destroyed ends the interception: the page gets its own procedure back
    SendMessageA(wnd, WM_PARENTNOTIFY, WM_CREATE, 0);
    EXPECT_EQ(GetWindowLongPtrA(doc, GWLP_WNDPROC), original);
    SendMessageA(doc, WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(g_rec.documentMessages, GetSystemMetrics(SM_MOUSEWHEELPRESENT) ? 9 : 7);

    // intercepted again, then the window closes: the page is left as it was
    SendMessageA(wnd, WM_PARENTNOTIFY, WM_RBUTTONDOWN, 0);
    EXPECT_NE(GetWindowLongPtrA(doc, GWLP_WNDPROC), original);
    HWND shell = GetParent(doc);
    // Child windows die with their parent, and the procedure of a dead window could not be read
    // below. Since the shell no longer belongs to the window, the test destroys it at the end.
    SetParent(shell, nullptr);  // keep the page alive past its window
    DestroyWindow(wnd);
    EXPECT_EQ(GetWindowLongPtrA(doc, GWLP_WNDPROC), original);
    DestroyWindow(shell);
}

TEST_F(HtmlWindow, DialogFallbackWithoutBrowser) {
    xHtmlEngineSet(&kDialogOnly);
    HWND owner = Owner(50, 50, 300, 200);
    TempDir dir;
    std::string folder = PageFolder(dir, "dlg");
    POINT pt = {200, 150};
    {
        CWndHtml html;
        EXPECT_TRUE(html.CheckAPI());
        ASSERT_TRUE(html.Show(owner, Page("sized.html").c_str(), folder.c_str(), &pt, -1, -1, false, false));
        ASSERT_EQ(g_rec.dialogOptions.size(), 1u);
        EXPECT_EQ(g_rec.dialogOptions[0], "help:0;resizable:1;dialogLeft:200;dialogTop:150");
        EXPECT_EQ(g_rec.dialogFlags, 0x120u);
        EXPECT_EQ(g_rec.dialogOwner, owner);
        // The owner is disabled just while the dialog runs, as for any modal dialog, and must be
        // enabled again afterwards, also when the dialog fails as below.
        EXPECT_FALSE(g_rec.ownerEnabledInDialog);
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_TRUE(g_rec.navigated.empty());
        EXPECT_FALSE(Exists(folder));  // the closed dialog needs the page no more

        // Show takes over the temporary folder only when it succeeds; after a failure the caller
        // has to remove it.
        g_rec.dialogResult = E_FAIL;
        std::string kept = PageFolder(dir, "kept");
        EXPECT_FALSE(html.Show(owner, Page("sized.html").c_str(), kept.c_str(), nullptr, -1, -1, false, false));
        EXPECT_EQ(g_rec.dialogOptions.back(), "help:0;resizable:1");
        EXPECT_TRUE(Exists(kept));  // not taken: still the caller's
        EXPECT_TRUE(IsWindowEnabled(owner));
    }
}

TEST_F(HtmlWindow, PlainViewWhenNeitherBrowserNorDialog) {
    xHtmlEngineSet(&kNothing);
    HWND owner = Owner(40, 40, 420, 520);
    TempDir dir;
    std::string folder = PageFolder(dir, "plain");
    CWndHtmlSnap* html = CWndHtmlSnap::CreateInstance();
    ASSERT_NE(html, nullptr);
    html->SetTitle("Help");
    ASSERT_TRUE(html->Show(owner, Page("plain.html").c_str(), folder.c_str(), nullptr, 360, 300, true, true));
    HWND plain = html->GetPlainView();
    ASSERT_NE(plain, nullptr);
    char text[1024] = "";
    GetWindowTextA(plain, text, sizeof text);
    // The window must show exactly what the conversion rule gives for the same file.
    EXPECT_EQ(std::string(text), xHtmlPlainText(skytest::ReadFile(Page("plain.html"))));
    RECT pr = WindowRect(plain);
    EXPECT_EQ(pr.right - pr.left, ClientSize(html->GetWindow()).cx);
    EXPECT_EQ(ClientSize(html->GetWindow()).cx, 360);
    EXPECT_EQ(WindowRect(html->GetWindow()).left, WindowRect(owner).right);
    EXPECT_EQ(html->GetTempFolder(), folder);
    // Setting this variable to a number of milliseconds keeps the window on the screen for a look;
    // without it the queue is just emptied once.
    if (const char* ms = getenv("SKY_HTML_PAUSE_MS"))
        Pump(static_cast<DWORD>(atoi(ms)));
    else
        Pump(0);

    // the next page replaces the text in the same view
    ASSERT_TRUE(html->Show(owner, Page("sized.html").c_str(), nullptr, nullptr, -1, -1, false, true));
    GetWindowTextA(plain, text, sizeof text);
    EXPECT_EQ(std::string(text), "Device list\r\n\r\nThe list shows every device & its state.");
    EXPECT_FALSE(Exists(folder));
    delete html;

    // Switched only after the window of the former engine is gone. With the plain view forbidden
    // too, no instance is made and Show on a plain object fails.
    xHtmlEngineSet(&kNothingNoPlain);
    EXPECT_EQ(CWndHtmlSnap::CreateInstance(), nullptr);
    CWndHtml none;
    EXPECT_FALSE(none.Show(nullptr, Page("plain.html").c_str(), nullptr, nullptr, -1, -1, false, false));
}

// Under Wine here neither the HTML engine nor the dialog exists: the system's
// engine falls back to the plain view and no installer prompt appears.
TEST_F(HtmlWindow, SystemEngineWithoutHtmlEngineShowsPlainText) {
    // No engine is set in this test, so the system's own one is at work, and what it finds depends
    // on the machine. Elsewhere the test is skipped.
    if (!getenv("SKY_NO_HTML_ENGINE"))
        GTEST_SKIP() << "only where the HTML engine is switched off";
    CWndHtmlSnap* html = CWndHtmlSnap::CreateInstance();
    ASSERT_NE(html, nullptr);
    ASSERT_TRUE(html->Show(nullptr, Page("plain.html").c_str(), nullptr, nullptr, -1, -1, false, false));
    EXPECT_EQ(html->GetHost(), nullptr);
    EXPECT_NE(html->GetPlainView(), nullptr);
    delete html;
}
