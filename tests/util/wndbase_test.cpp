// The window, dialog and subclass bases on real windows: binding from the first message that
// carries the object to WM_NCDESTROY, exceptions in handlers, checked lookups, and subclasses
// that keep their own chains.
#include "util/CWndBase.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "source/trace_capture.h"
#include "util_test_res.h"

namespace {

const char kClass[] = "SkyWndBaseTest";
// Messages from WM_APP upwards are left to applications, so neither the system nor a standard
// control gives these two a meaning.
const UINT kMsgThrow = WM_APP + 1;
const UINT kMsgAnswer = WM_APP + 2;
// The same id is used on two edits below, which works because a subclass is found by window and id
// together.
const UINT_PTR kFilterId = 0x7465;

HINSTANCE Module() { return GetModuleHandleA(nullptr); }

// Records what reaches the object; throws on kMsgThrow.
class CRecordingWnd : public CWndBase {
public:
    std::vector<UINT> seen;
    int endings = 0;
    bool deleteAtEnd = false;
    // Points to a counter outside the object, since endings is gone once the object has deleted
    // itself.
    int* endCounter = nullptr;

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Noted before the switch, so a message whose handler throws is recorded too.
        seen.push_back(msg);
        switch (msg) {
        case kMsgThrow: throw std::runtime_error("handler failed");
        // Default processing answers this message with 0, so 42 proves that it reached the object.
        case kMsgAnswer: return 42;
        default: return DefProc(msg, wParam, lParam);
        }
    }
    // Both counters are raised before the deletion because no member may be touched after it. With
    // deleteAtEnd set the object must come from new.
    void OnNcDestroy() override
    {
        ++endings;
        if (endCounter)
            ++*endCounter;
        if (deleteAtEnd)
            delete this;
    }
};

class CRecordingDlg : public CDlgBase {
public:
    std::vector<UINT> seen;
    int endings = 0;

protected:
    INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        seen.push_back(msg);
        switch (msg) {
        // Posted and not sent, so it arrives only after initialisation, once the message loop
        // runs; that is how a modal dialog closes itself without a user.
        case WM_INITDIALOG: PostMessageA(Hwnd(), kMsgAnswer, 0, 0); return TRUE;
        case kMsgThrow: throw std::runtime_error("dialog handler failed");
        case kMsgAnswer:
            // EndDialog belongs to modal dialogs only, so a modeless one merely reports the
            // message as handled.
            if (modal)
                EndDialog(Hwnd(), IDOK);
            return TRUE;
        // FALSE leaves the message to the default processing of the dialog.
        default: return FALSE;
        }
    }
    void OnNcDestroy() override { ++endings; }

public:
    // Must be set before DoModal; otherwise nothing ends the dialog and the call does not return.
    bool modal = false;
};

// The size and the window procedure are left blank for CWndBase::RegisterClass to fill in. A
// repeated call must succeed as well, since each test registers the class for itself and may run
// alone.
bool RegisterTestClass()
{
    WNDCLASSEXA wc = {};
    wc.hInstance = Module();
    wc.lpszClassName = kClass;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    return CWndBase::RegisterClass(wc);
}

// Handles only what is already queued and returns at once; it does not wait for new messages.
void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

TEST(WndBase, BindsFromNcCreateToNcDestroyInALoop)
{
    ASSERT_TRUE(RegisterTestClass());
    ASSERT_TRUE(RegisterTestClass());  // once more: the class exists
    WNDCLASSEXA info = {};
    info.cbSize = sizeof info;
    // Fetches the procedure that the class was registered with, so that it can be called directly
    // further down.
    ASSERT_TRUE(GetClassInfoExA(Module(), kClass, &info));
    for (int i = 0; i < 40; ++i) {
        CRecordingWnd wnd;
        // An overlapped window gets WM_GETMINMAXINFO before WM_NCCREATE.
        HWND w = wnd.Create(0, kClass, "base", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr, Module());
        ASSERT_NE(nullptr, w);
        ASSERT_FALSE(wnd.seen.empty());
        // The object travels in the creation parameters of WM_NCCREATE, so an earlier message
        // cannot be matched to it and must be missing from the record.
        EXPECT_EQ(static_cast<UINT>(WM_NCCREATE), wnd.seen.front());
        EXPECT_EQ(w, wnd.Hwnd());
        EXPECT_EQ(&wnd, CWndBase::FromHandle(w));
        EXPECT_EQ(&wnd, CWndBase::From<CRecordingWnd>(w));
        EXPECT_EQ(42, SendMessageA(w, kMsgAnswer, 0, 0));
        // An object serves one window at a time; the refused second creation must leave the first
        // binding intact, as the destruction below confirms.
        EXPECT_EQ(nullptr, wnd.Create(0, kClass, "again", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, Module()));
        ASSERT_TRUE(DestroyWindow(w));
        EXPECT_EQ(1, wnd.endings);
        EXPECT_EQ(nullptr, wnd.Hwnd());
        EXPECT_EQ(nullptr, CWndBase::FromHandle(w));
        // A late message for the gone window reaches DefWindowProc, not the object.
        size_t count = wnd.seen.size();
        // Calling the procedure directly stands in for a message that arrives after the end. The
        // answer is 0 instead of 42 and the record does not grow.
        EXPECT_EQ(0, CallWindowProcA(info.lpfnWndProc, w, kMsgAnswer, 0, 0));
        EXPECT_EQ(count, wnd.seen.size());
    }
}

TEST(WndBase, ObjectThatDeletesItselfAtTheEnd)
{
    ASSERT_TRUE(RegisterTestClass());
    int ended = 0;
    for (int i = 0; i < 20; ++i) {
        // Nobody deletes this object here: it does so itself while DestroyWindow runs, after which
        // the pointer is dead. Hence the count is kept in a local variable.
        CRecordingWnd* wnd = new CRecordingWnd;
        wnd->deleteAtEnd = true;
        wnd->endCounter = &ended;
        HWND w = wnd->Create(0, kClass, "own", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, Module());
        ASSERT_NE(nullptr, w);
        DestroyWindow(w);
    }
    EXPECT_EQ(20, ended);
}

TEST(WndBase, WindowWithoutObjectAndObjectDestroyingItsWindow)
{
    ASSERT_TRUE(RegisterTestClass());
    // Created without the object pointer in the last parameter, so there is nothing to bind. The
    // class procedure has to cope with that and answer 0 by default.
    HWND bare = CreateWindowExA(0, kClass, "bare", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, Module(), nullptr);
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ(nullptr, CWndBase::FromHandle(bare));
    EXPECT_EQ(0, SendMessageA(bare, kMsgAnswer, 0, 0));
    DestroyWindow(bare);

    HWND w;
    {
        // The block ends the object's life while its window still exists; its destructor has to
        // destroy the window, or the procedure would keep a pointer to a dead object.
        CRecordingWnd wnd;
        w = wnd.Create(0, kClass, "scoped", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, Module());
        ASSERT_NE(nullptr, w);
    }
    EXPECT_FALSE(IsWindow(w));
}

TEST(WndBase, ExceptionInHandlerIsTracedAndWindowSurvives)
{
    ASSERT_TRUE(RegisterTestClass());
    TraceCapture trace;
    CRecordingWnd wnd;
    HWND w = wnd.Create(0, kClass, "throws", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, Module());
    ASSERT_NE(nullptr, w);
    // The exception must not leave the window procedure, as it would then pass through system
    // code. It is caught there and answered with 0, and the next message shows that the binding
    // still holds.
    EXPECT_EQ(0, SendMessageA(w, kMsgThrow, 0, 0));
    EXPECT_TRUE(IsWindow(w));
    EXPECT_EQ(42, SendMessageA(w, kMsgAnswer, 0, 0));
    // The second throw takes the other route, through the queue and DispatchMessageA, and
    // therefore needs the pump.
    PostMessageA(w, kMsgThrow, 0, 0);
    Pump();
    EXPECT_EQ(42, SendMessageA(w, kMsgAnswer, 0, 0));
    std::string text = trace.Text();
    size_t first = text.find("handler failed");
    ASSERT_NE(std::string::npos, first) << text;
    // Searching on from just after the first hit proves that both exceptions were traced, not only
    // one.
    EXPECT_NE(std::string::npos, text.find("handler failed", first + 1)) << text;
    EXPECT_NE(std::string::npos, text.find("CWndBase::WndProc")) << text;
}

TEST(DlgBase, ModelessBindsFromInitDialogAndSurvivesAnException)
{
    TraceCapture trace;
    CRecordingDlg dlg;
    HWND d = dlg.CreateModeless(Module(), MAKEINTRESOURCEA(IDD_TEST_ENGLISH_ONLY), nullptr);
    ASSERT_NE(nullptr, d);
    ASSERT_FALSE(dlg.seen.empty());
    // A dialog can receive messages before WM_INITDIALOG, but only this one carries the object, so
    // it has to be the first in the record.
    EXPECT_EQ(static_cast<UINT>(WM_INITDIALOG), dlg.seen.front());
    EXPECT_EQ(&dlg, CDlgBase::FromHandle(d));
    EXPECT_EQ(&dlg, CDlgBase::From<CRecordingDlg>(d));
    // Dialogs and plain windows are looked up separately: a window bound to a CDlgBase is unknown
    // to CWndBase.
    EXPECT_EQ(nullptr, CWndBase::FromHandle(d));
    SendMessageA(d, kMsgThrow, 0, 0);
    EXPECT_TRUE(IsWindow(d));
    EXPECT_NE(std::string::npos, trace.Text().find("dialog handler failed"));
    DestroyWindow(d);
    EXPECT_EQ(1, dlg.endings);
    EXPECT_EQ(nullptr, dlg.Hwnd());
    EXPECT_EQ(nullptr, CDlgBase::FromHandle(d));
}

TEST(DlgBase, ModalAnswersItsEndDialogResult)
{
    CRecordingDlg dlg;
    dlg.modal = true;
    EXPECT_EQ(IDOK, dlg.DoModal(Module(), MAKEINTRESOURCEA(IDD_TEST_ENGLISH_ONLY), nullptr));
    EXPECT_EQ(1, dlg.endings);
    // The same object is used again after its first dialog has ended. A failed creation gives -1,
    // which cannot be confused with the IDOK before.
    EXPECT_EQ(-1, dlg.DoModal(Module(), MAKEINTRESOURCEA(9999), nullptr));  // no such template
}

// Drops the characters of one set from WM_CHAR, or upper-cases every letter.
class CCharFilter : public CWndSubclass {
public:
    // Only the pointer is kept, so the characters must outlive the filter. Null selects
    // upper-casing instead of dropping.
    explicit CCharFilter(const char* drop) : m_drop(drop) {}
    int endings = 0;

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case WM_CHAR: return OnMsg_WM_CHAR(wParam, lParam);
        default: return DefProc(msg, wParam, lParam);
        }
    }
    void OnNcDestroy() override { ++endings; }

private:
    LRESULT OnMsg_WM_CHAR(WPARAM wParam, LPARAM lParam)
    {
        // CharUpperA takes a single character in place of a pointer when the high part of the
        // value is zero, and returns the converted character in the same way. That is why wParam
        // is cast to a string pointer and back.
        if (!m_drop)
            return DefProc(WM_CHAR, reinterpret_cast<WPARAM>(CharUpperA(reinterpret_cast<LPSTR>(wParam))), lParam);
        // The cast to unsigned char keeps characters above 127 from turning negative and missing
        // their match. Returning 0 without calling DefProc is what swallows the character.
        for (const char* c = m_drop; *c; ++c)
            if (static_cast<WPARAM>(static_cast<unsigned char>(*c)) == wParam)
                return 0;
        return DefProc(WM_CHAR, wParam, lParam);
    }
    const char* m_drop;
};

// Sends the characters straight to the control, so neither focus nor a message loop is needed, and
// returns what the edit accepted. The text is cleared first so that calls do not build on each
// other.
std::string Typed(HWND edit, const char* keys)
{
    SetWindowTextA(edit, "");
    for (const char* k = keys; *k; ++k)
        SendMessageA(edit, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(*k)), 1);
    char text[64] = "";
    GetWindowTextA(edit, text, sizeof text);
    return text;
}

TEST(WndSubclass, TwoEditsKeepTheirOwnPreviousProcedures)
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, Module(), nullptr);
    HWND edit1 = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 100, 20, parent, nullptr, Module(), nullptr);
    HWND edit2 = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 30, 100, 20, parent, nullptr, Module(), nullptr);
    ASSERT_TRUE(edit1 && edit2);
    // Taken before any filter is attached, to check at the end that the last detach puts the
    // original procedure back.
    WNDPROC editProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(edit2, GWLP_WNDPROC));

    CCharFilter digits("0123456789"), upper(nullptr), vowels("aeiou");
    ASSERT_TRUE(digits.Attach(edit1, kFilterId));
    EXPECT_FALSE(digits.Attach(edit2, kFilterId));  // one window per object
    ASSERT_TRUE(upper.Attach(edit2, kFilterId));
    // Without an id the object's address serves as one, so it cannot clash with the filter already
    // on this edit.
    ASSERT_TRUE(vowels.Attach(edit1));  // a second subclass of the same edit, by its address
    EXPECT_EQ(&digits, CWndSubclass::FromHandle(edit1, kFilterId));
    EXPECT_EQ(&vowels, CWndSubclass::From<CCharFilter>(edit1, reinterpret_cast<UINT_PTR>(&vowels)));
    EXPECT_EQ(&upper, CWndSubclass::FromHandle(edit2, kFilterId));
    EXPECT_EQ(nullptr, CWndSubclass::FromHandle(parent, kFilterId));

    struct Case {
        const char* keys;
        const char* edit1;
        const char* edit2;
    };
    // On the first edit both filters act: ab12 loses the a to one and the digits to the other,
    // leaving b. The second edit only upper-cases, so nothing from the first chain may show there.
    const Case both[] = {{"ab12", "b", "AB12"}, {"x9e", "x", "X9E"}};
    for (const Case& c : both) {
        EXPECT_EQ(c.edit1, Typed(edit1, c.keys)) << c.keys;
        EXPECT_EQ(c.edit2, Typed(edit2, c.keys)) << c.keys;
    }
    // This filter was attached first, so it leaves from beneath the later one, which must go on
    // working: ab12 now loses only its a.
    digits.Detach();
    EXPECT_EQ(nullptr, CWndSubclass::FromHandle(edit1, kFilterId));
    EXPECT_EQ("b12", Typed(edit1, "ab12"));
    EXPECT_EQ("AB12", Typed(edit2, "ab12"));

    // Destroying the edit ends the filter that is still attached, exactly once, while the other
    // edit keeps its own.
    DestroyWindow(edit1);
    EXPECT_EQ(1, vowels.endings);
    EXPECT_EQ(nullptr, vowels.Hwnd());
    EXPECT_EQ("AB12", Typed(edit2, "ab12"));
    upper.Detach();
    EXPECT_EQ(editProc, reinterpret_cast<WNDPROC>(GetWindowLongPtrA(edit2, GWLP_WNDPROC)));
    EXPECT_EQ("ab12", Typed(edit2, "ab12"));
    DestroyWindow(parent);
}

TEST(WndLookup, ForeignWindowsHaveNoObject)
{
    HWND stat = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, Module(), nullptr);
    ASSERT_NE(nullptr, stat);
    CRecordingWnd decoy;
    // Puts a valid object pointer where a window commonly keeps one. The lookups must still find
    // nothing, since this window was never bound by any of the bases.
    SetWindowLongPtrA(stat, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&decoy));
    EXPECT_EQ(nullptr, CWndBase::FromHandle(stat));
    EXPECT_EQ(nullptr, CDlgBase::FromHandle(stat));
    EXPECT_EQ(nullptr, CWndSubclass::FromHandle(stat, kFilterId));
    EXPECT_EQ(nullptr, CWndBase::FromHandle(nullptr));
    DestroyWindow(stat);

    ASSERT_TRUE(RegisterTestClass());
    CRecordingWnd wnd;
    HWND w = wnd.Create(0, kClass, "typed", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, Module());
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(nullptr, CDlgBase::FromHandle(w));
    // An unrelated class with the same base: the window does have an object, but of another type,
    // so the typed lookup must give null instead of a wrongly cast pointer.
    struct COther : CWndBase {
        LRESULT OnMessage(UINT m, WPARAM wp, LPARAM lp) override { return DefProc(m, wp, lp); }
    };
    EXPECT_EQ(nullptr, CWndBase::From<COther>(w));
}

}  // namespace
