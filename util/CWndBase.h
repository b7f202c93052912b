// The one window base, dialog base and subclass base of the program: each binds its object
// to the window from the first message that carries it, hands every message to the object
// inside a try/catch, and unbinds on WM_NCDESTROY.
//
// Who destroys what (the same for every window, dialog and control class):
// - The code that creates an object owns it. It destroys the object's window (DestroyWindow,
//   EndDialog, or the parent's destruction taking its children along) before it frees the
//   object. A base destructor destroys a window still bound, unbound first: its last messages
//   no longer reach the object, so a class that must see them destroys the window in its own
//   destructor.
// - A child window dies with its parent; an object held by an owner dies with that owner, never
//   with its window.
// - An object that nobody holds (a window made with new and left to itself, or a subclass that
//   a function attaches and forgets) deletes itself when its window goes: in OnNcDestroy, or at
//   WM_DESTROY after passing the message on when it subclasses the children too.
// - WM_NCDESTROY is the last message an object sees: the base unbinds first, then calls
//   OnNcDestroy.
// - A subclass never outlives its window's WM_NCDESTROY: the base removes it there, passing the
//   message on first; Detach removes it earlier.
// - A window closed inside a modal loop is gone when the loop returns. A main window therefore
//   keeps a close that arrives while one of its handlers runs a box, dialog, sheet, probe or
//   popup menu until the outermost loop has returned (CWndCommon::CModalScope in
//   app/common/ZmCWindow.h); what such a loop may still free (a device, another window) the
//   code after it finds again by handle or key before touching it. Device views and their
//   dialogs do the same (CViewModal in views/zmwndlist.h); a dialog that goes with another
//   window (a view's options sheet) holds that window's scope around its own loops.
// Lifetimes of what a view works on (every view and dialog of a device alike):
// - A device outlives its views: a view or dialog whose request still runs when it is told to
//   close records what its close needs of the device (its [OpenWindows] key) at once, drops
//   its device pointer and only then waits for the request; neither its completion nor
//   anything after the close touches the device, which its owner frees right after the
//   close request.
// - A flag that releases an object is the last thing a thread writes: a completion reads and
//   posts what it needs, then clears busy; from then on the GUI thread may delete the object.
// - One request per view: while a view is busy its refresh and action commands do nothing
//   and its menus grey them; a closing view or dialog handles no follow-up of its requests.
#pragma once
#include <windows.h>

class CWndBase {
public:
    CWndBase() = default;
    CWndBase(const CWndBase&) = delete;
    CWndBase& operator=(const CWndBase&) = delete;
    // Destroys the window if it is still bound.
    virtual ~CWndBase();

    HWND Hwnd() const { return m_hWnd; }

    // Registers the class (its window procedure set to the base's); an existing class of the
    // name counts as done. False (traced) on failure.
    static bool RegisterClass(WNDCLASSEXA wc);
    // Creates a window of a registered class bound to this object from WM_NCCREATE on; null
    // (traced) on failure or when this object has a window already.
    HWND Create(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y, int width,
                int height, HWND parent, HMENU menu, HINSTANCE module);

    // The object of a window of a class registered here; null for any other window and for a
    // window without object (before WM_NCCREATE, after WM_NCDESTROY).
    static CWndBase* FromHandle(HWND window);
    template <class T>
    static T* From(HWND window)
    {
        return dynamic_cast<T*>(FromHandle(window));
    }

protected:
    // Every message between WM_NCCREATE and WM_NCDESTROY; unhandled ones go to DefProc.
    virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // After the window was unbound; the object may delete itself here.
    virtual void OnNcDestroy() {}
    LRESULT DefProc(UINT msg, WPARAM wParam, LPARAM lParam)
    {
        return DefWindowProcA(m_hWnd, msg, wParam, lParam);
    }

private:
    static LRESULT CALLBACK WndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
    HWND m_hWnd = nullptr;
};

class CDlgBase {
public:
    CDlgBase() = default;
    CDlgBase(const CDlgBase&) = delete;
    CDlgBase& operator=(const CDlgBase&) = delete;
    // Destroys a modeless dialog that is still bound.
    virtual ~CDlgBase();

    HWND Hwnd() const { return m_hWnd; }

    // Modal dialog from the template in the resource language, bound from WM_INITDIALOG on;
    // the EndDialog result, -1 (traced) when the template is missing or the dialog cannot be made.
    INT_PTR DoModal(HINSTANCE module, LPCSTR id, HWND owner);
    // Modeless dialog; null when the template is missing or the dialog cannot be created.
    HWND CreateModeless(HINSTANCE module, LPCSTR id, HWND owner);

    // The object of a dialog with the base's procedure; null for any other window.
    static CDlgBase* FromHandle(HWND dialog);
    // Procedure of a property page whose record's lParam is the page's object: bound from
    // the page's WM_INITDIALOG on, which then carries the object as lParam.
    static INT_PTR CALLBACK PageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
    template <class T>
    static T* From(HWND dialog)
    {
        return dynamic_cast<T*>(FromHandle(dialog));
    }

protected:
    // Every message from WM_INITDIALOG to WM_NCDESTROY, as a dialog procedure answers:
    // FALSE for default processing.
    virtual INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    virtual void OnNcDestroy() {}

private:
    static INT_PTR CALLBACK DlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
    HWND m_hWnd = nullptr;
};

// A subclass of one window through SetWindowSubclass: each keeps its own chain, whatever
// other subclasses the window has. The id tells the subclasses of one window apart: a kind
// that is looked up by window gives its own constant (below 0x10000), else the object's
// address serves.
// The close a window keeps while its handlers run modal loops: each loop enters and leaves, a
// WM_CLOSE that arrives meanwhile is kept (the strongest wParam wins) and posted to the window
// when the outermost loop has returned.
class CModalClose {
public:
    void Enter() { ++m_depth; }
    // Ends one loop; at the end of the outermost one a kept close is posted to window.
    void Leave(HWND window);
    bool InLoop() const { return m_depth > 0; }
    // True when a loop runs and the close was kept for its end; traced under who.
    bool Defer(WPARAM how, const char* who);

private:
    int m_depth = 0;
    int m_kept = -1;  // the WM_CLOSE wParam kept, -1 none
};

class CWndSubclass {
public:
    CWndSubclass() = default;
    CWndSubclass(const CWndSubclass&) = delete;
    CWndSubclass& operator=(const CWndSubclass&) = delete;
    // Detaches.
    virtual ~CWndSubclass();

    HWND Hwnd() const { return m_hWnd; }
    // False (traced) without window, when attached already or when the subclass cannot be set.
    bool Attach(HWND window, UINT_PTR id = 0);
    void Detach();

    // The object of the subclass id of the window; null when it has none.
    static CWndSubclass* FromHandle(HWND window, UINT_PTR id);
    template <class T>
    static T* From(HWND window, UINT_PTR id)
    {
        return dynamic_cast<T*>(FromHandle(window, id));
    }

protected:
    // Every message of the window while attached; unhandled ones go to DefProc.
    virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // After the subclass was removed at WM_NCDESTROY.
    virtual void OnNcDestroy() {}
    LRESULT DefProc(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK SubclassProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR data);
    HWND m_hWnd = nullptr;
    UINT_PTR m_id = 0;
};

// A subclass that hands every message to a member of its owner, for objects that subclass
// several windows (or a window they did not create); the owner calls Default for the rest.
template <class Owner>
class CWndSubclassOf : public CWndSubclass {
public:
    typedef LRESULT (Owner::*Handler)(UINT msg, WPARAM wParam, LPARAM lParam);
    CWndSubclassOf(Owner* owner, Handler handler) : m_owner(owner), m_handler(handler) {}
    Owner* GetOwner() const { return m_owner; }
    LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam) { return DefProc(msg, wParam, lParam); }

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        return (m_owner->*m_handler)(msg, wParam, lParam);
    }

private:
    Owner* m_owner;
    Handler m_handler;
};
