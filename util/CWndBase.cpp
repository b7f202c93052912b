// The window, dialog and subclass bases: binding, the checked lookups and the try/catch
// around every handler.
#include "util/CWndBase.h"

#include <commctrl.h>

#include "util/uresource.h"
#include "util/usystem.h"
#include "util/utrace.h"

// Ties C++ objects to windows, dialogs and subclassed windows, so that messages arrive in a
// virtual OnMessage. The object pointer travels through the creation parameter, the WM_INITDIALOG
// lParam or the subclass data, and the static procedures read it back for later messages. They
// also catch exceptions, and at WM_NCDESTROY they clear the handle before calling OnNcDestroy,
// after which the object is not touched again. CModalClose stands apart: it holds back a close
// request while modal loops run and posts it when the outermost one ends.
UTIL_TRACE_MODULE("CWndBase.cpp", "Lib.Util")

// ---- windows ------------------------------------------------------------------------------

// The derived part is gone here: the window is unbound first, so that its last messages
// go to DefWindowProc.
CWndBase::~CWndBase()
{
    if (m_hWnd && IsWindow(m_hWnd)) {
        // With the pointer cleared, WndProc finds no object. Otherwise DestroyWindow would send
        // messages into OnMessage, which is pure virtual once the derived part is gone.
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hWnd);
    }
}

bool CWndBase::RegisterClass(WNDCLASSEXA wc)
{
    // wc is the caller's structure by value, so these changes stay local. FromHandle later
    // recognises our windows by this procedure.
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &CWndBase::WndProc;
    if (RegisterClassExA(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS)
        return true;
    XTRACE("CWndBase::RegisterClass", "Class %s not registered (error %lu)!", wc.lpszClassName,
           static_cast<unsigned long>(GetLastError()));
    return false;
}

HWND CWndBase::Create(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                      int width, int height, HWND parent, HMENU menu, HINSTANCE module)
{
    if (m_hWnd) {
        XTRACE("CWndBase::Create", "Window %s exists already!", className);
        return nullptr;
    }
    // Passing this lets WndProc bind the object at WM_NCCREATE. m_hWnd is therefore already set
    // while the window handles WM_CREATE, before this call returns.
    HWND window =
        CreateWindowExA(exStyle, className, title, style, x, y, width, height, parent, menu, module, this);
    if (!window)
        XTRACE("CWndBase::Create", "Window %s not created (error %lu)!", className,
               static_cast<unsigned long>(GetLastError()));
    return window;
}

CWndBase* CWndBase::FromHandle(HWND window)
{
    // The user data of a foreign window may hold anything, so it is read as an object only when
    // the class has our procedure. Asking the class rather than the window keeps this working when
    // the window is subclassed.
    if (!window || reinterpret_cast<WNDPROC>(GetClassLongPtrA(window, GCLP_WNDPROC)) != &CWndBase::WndProc)
        return nullptr;
    return reinterpret_cast<CWndBase*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

LRESULT CALLBACK CWndBase::WndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CWndBase* self;
    if (msg == WM_NCCREATE) {
        self = static_cast<CWndBase*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        if (self) {
            self->m_hWnd = window;
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
    } else {
        self = reinterpret_cast<CWndBase*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    }
    // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, and others after the
    // destructor has unbound the window.
    if (!self)
        return DefWindowProcA(window, msg, wParam, lParam);
    // The test for 0 keeps WM_NULL out should no message number be available. Adding 1 makes the
    // answer nonzero even when xUtilInvalidHeaps gives 0, unlike the 0 of a window that does not
    // know the message.
    if (msg == xUtilHeapCheckMessage() && msg != 0)
        return 1 + xUtilInvalidHeaps();
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        self->m_hWnd = nullptr;
        // Default processing runs before OnNcDestroy, and its result is kept in a local, because
        // the object may delete itself there.
        LRESULT result = DefWindowProcA(window, msg, wParam, lParam);
        try {
            self->OnNcDestroy();
        } catch (...) {
            XTRACE("CWndBase::WndProc", "Exception at the end of a window: %s!", xUtilExceptionText());
        }
        return result;
    }
    try {
        return self->OnMessage(msg, wParam, lParam);
    } catch (...) {
        XTRACE("CWndBase::WndProc", "Exception in message 0x%04X: %s!", msg, xUtilExceptionText());
    }
    // Reached only after an exception; the message then gets default processing, through window
    // and not through self.
    return DefWindowProcA(window, msg, wParam, lParam);
}

// ---- dialogs ------------------------------------------------------------------------------

CDlgBase::~CDlgBase()
{
    if (m_hWnd && IsWindow(m_hWnd)) {
        SetWindowLongPtrA(m_hWnd, DWLP_USER, 0);
        DestroyWindow(m_hWnd);
    }
}

INT_PTR CDlgBase::DoModal(HINSTANCE module, LPCSTR id, HWND owner)
{
    // Checked up front, so a missing template gives -1 without trying to open the dialog.
    if (!_UtilFindResourceEx(RT_DIALOG, module, id))
        return -1;
    return xUtilDialogBox(module, id, owner, &CDlgBase::DlgProc, reinterpret_cast<LPARAM>(this));
}

HWND CDlgBase::CreateModeless(HINSTANCE module, LPCSTR id, HWND owner)
{
    return xUtilCreateDialog(module, id, owner, &CDlgBase::DlgProc, reinterpret_cast<LPARAM>(this));
}

CDlgBase* CDlgBase::FromHandle(HWND dialog)
{
    if (!dialog)
        return nullptr;
    DLGPROC proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC));
    // Plain dialogs carry DlgProc and property pages PageProc. Both keep the object in DWLP_USER,
    // so either one is accepted.
    if (proc != &CDlgBase::DlgProc && proc != &CDlgBase::PageProc)
        return nullptr;
    return reinterpret_cast<CDlgBase*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

INT_PTR CALLBACK CDlgBase::DlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CDlgBase* self;
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<CDlgBase*>(lParam);
        if (self) {
            self->m_hWnd = dialog;
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        }
    } else {
        self = reinterpret_cast<CDlgBase*>(GetWindowLongPtrA(dialog, DWLP_USER));
    }
    // Dialogs receive messages such as WM_SETFONT before WM_INITDIALOG, when no object is bound
    // yet.
    if (!self)
        return FALSE;
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        self->m_hWnd = nullptr;
        try {
            self->OnNcDestroy();
        } catch (...) {
            XTRACE("CDlgBase::DlgProc", "Exception at the end of a dialog: %s!", xUtilExceptionText());
        }
        // FALSE leaves default processing to the dialog manager, so here it follows OnNcDestroy,
        // whereas WndProc does it before.
        return FALSE;
    }
    try {
        return self->OnMessage(msg, wParam, lParam);
    } catch (...) {
        XTRACE("CDlgBase::DlgProc", "Exception in message 0x%04X: %s!", msg, xUtilExceptionText());
    }
    // WM_INITDIALOG answers TRUE by default so that the dialog still sets the focus.
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

INT_PTR CALLBACK CDlgBase::PageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A page's WM_INITDIALOG carries its PROPSHEETPAGE record, not the object. The record's own
    // lParam is put in its place so that DlgProc can bind as for a dialog; without a record no
    // object is bound.
    if (msg == WM_INITDIALOG)
        lParam = lParam ? reinterpret_cast<const PROPSHEETPAGEA*>(lParam)->lParam : 0;
    return DlgProc(page, msg, wParam, lParam);
}

// ---- subclasses ---------------------------------------------------------------------------

CWndSubclass::~CWndSubclass()
{
    // The subclass data holds a raw pointer to this object, so the subclass must be gone before
    // the memory is.
    Detach();
}

bool CWndSubclass::Attach(HWND window, UINT_PTR id)
{
    if (!window || m_hWnd) {
        XTRACE("CWndSubclass::Attach", "%s!", window ? "Attached already" : "Missing window");
        return false;
    }
    // The object's address makes the id unique by default. FromHandle then needs that same
    // address, so a subclass to be found by window should pass a constant.
    if (!id)
        id = reinterpret_cast<UINT_PTR>(this);
    if (!SetWindowSubclass(window, &CWndSubclass::SubclassProc, id, reinterpret_cast<DWORD_PTR>(this))) {
        XTRACE("CWndSubclass::Attach", "Subclass not set (error %lu)!", static_cast<unsigned long>(GetLastError()));
        return false;
    }
    // Set only after success, so a failed Attach leaves the object free for another try. Detach
    // needs the same id to remove the subclass.
    m_hWnd = window;
    m_id = id;
    return true;
}

void CWndSubclass::Detach()
{
    if (!m_hWnd)
        return;
    RemoveWindowSubclass(m_hWnd, &CWndSubclass::SubclassProc, m_id);
    m_hWnd = nullptr;
}

CWndSubclass* CWndSubclass::FromHandle(HWND window, UINT_PTR id)
{
    DWORD_PTR data = 0;
    if (!window || !GetWindowSubclass(window, &CWndSubclass::SubclassProc, id, &data))
        return nullptr;
    return reinterpret_cast<CWndSubclass*>(data);
}

LRESULT CWndSubclass::DefProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefSubclassProc(m_hWnd, msg, wParam, lParam);
}

LRESULT CALLBACK CWndSubclass::SubclassProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                            DWORD_PTR data)
{
    CWndSubclass* self = reinterpret_cast<CWndSubclass*>(data);
    if (msg == WM_NCDESTROY) {
        // The message goes down the chain before the subclass is removed. The object must survive
        // this call, since m_hWnd is cleared through it afterwards; only OnNcDestroy may delete
        // it.
        LRESULT result = DefSubclassProc(window, msg, wParam, lParam);
        RemoveWindowSubclass(window, &CWndSubclass::SubclassProc, id);
        self->m_hWnd = nullptr;
        try {
            self->OnNcDestroy();
        } catch (...) {
            XTRACE("CWndSubclass::SubclassProc", "Exception at the end of a window: %s!", xUtilExceptionText());
        }
        return result;
    }
    try {
        return self->OnMessage(msg, wParam, lParam);
    } catch (...) {
        XTRACE("CWndSubclass::SubclassProc", "Exception in message 0x%04X: %s!", msg, xUtilExceptionText());
    }
    return DefSubclassProc(window, msg, wParam, lParam);
}

void CModalClose::Leave(HWND window)
{
    // With two nested loops and a kept close, the first Leave takes the depth from 2 to 1 and
    // returns; the second reaches 0 and posts. A Leave without Enter does nothing, so the depth
    // never goes below 0.
    if (m_depth == 0 || --m_depth > 0 || m_kept < 0)
        return;
    WPARAM how = static_cast<WPARAM>(m_kept);
    m_kept = -1;
    // Posted rather than sent, so the running handler can finish before the window sees the close.
    PostMessageA(window, WM_CLOSE, how, 0);
}

bool CModalClose::Defer(WPARAM how, const char* who)
{
    if (m_depth == 0)
        return false;
    XTRACE(who, "Info only: close %u waits for the end of a modal loop", static_cast<unsigned>(how));
    // Starting at -1, a first close with 0 is kept, a later 2 replaces it, and a 1 after that
    // changes nothing.
    if (static_cast<int>(how) > m_kept)
        m_kept = static_cast<int>(how);
    return true;
}
