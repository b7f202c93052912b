// Composite controls on top of the plain ones: the icon-button edit, the folding
// dialog area, rebar helpers, the run-time theme library and the Explorer tree look.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "util/CWndBase.h"

// True on Windows 6 or later (GetVersion's high bit clear, major version at least 6).
bool xUtilIsWindows6OrLater();

// Loads "UxTheme.dll" once per process; true when all six entries are there.
bool xUtilThemeLoad();
bool xUtilThemeIsActive();

// The theme library's drawing entries, called through the loaded pointers; each
// fails (null or E_FAIL) without the library.
namespace UtilTheme {
HANDLE OpenThemeData(HWND hWnd, const wchar_t* classList);
HRESULT CloseThemeData(HANDLE hTheme);
HRESULT DrawThemeBackground(HANDLE hTheme, HDC hdc, int part, int state, const RECT* rc, const RECT* clip);
HRESULT DrawThemeParentBackground(HWND hWnd, HDC hdc, RECT* rc);
BOOL IsThemeBackgroundPartiallyTransparent(HANDLE hTheme, int part, int state);
}  // namespace UtilTheme

// Explorer look (double buffer, auto scroll, optionally fading expand buttons)
// on Windows 6 or later when the "Explorer" theme can be set.
void xUtilSetTreeViewExplorerStyle(HWND hTree, bool fadingButtons);

// Rebar of the main windows.
HWND xUtilCreateRebar(HWND hParent);
BOOL xUtilRebarInsertBand(HWND hRebar, int position, const REBARBANDINFOA* band);
// "%d,%d,%d" (position, width, break flag) of a band; its length, or 0 with an
// empty text for an unknown band or a small buffer.
int xUtilRebarGetBandLayout(HWND hRebar, UINT bandId, char* buffer, int size);

// An edit control with up to four icon buttons inside its frame and a grey cue
// text; the object is a subclass of the edit and is deleted with it.
class CIconEdit : public CWndSubclass {
public:
    enum Button { LeftButton = 0, RightButton1 = 1, RightButton2 = 2, RightButton3 = 3 };

    // Takes over an edit control; null for a null window.
    static CIconEdit* Create(HWND hEdit);
    static CIconEdit* FromWindow(HWND hEdit);

    bool SetLeftButton(UINT command, int width, UINT iconEmpty, UINT iconText);
    bool SetRightButton1(UINT command, int width, UINT iconEmpty, UINT iconText);
    bool SetRightButton2(UINT command, int width, UINT iconEmpty, UINT iconText);
    bool SetRightButton3(UINT command, int width, UINT iconEmpty, UINT iconText);
    bool SetCueText(const char* text, bool rightSide, bool asChild);

    // Window-coordinate rectangle of a button as painted (at most square) and of
    // its icon; false for a button without width.
    bool GetButtonGeometry(int button, RECT* buttonRect, RECT* iconRect) const;
    int GetTopInset() const { return m_topInset; }
    int GetFrameWidth() const { return m_frame; }
    bool IsIconDrawn(int button) const { return m_buttons[button].drawn != 0; }
    // The icon a button shows with an empty edit (withText false) or with text; null for none.
    HICON GetButtonIcon(int button, bool withText) const
    {
        return withText ? m_buttons[button].iconText : m_buttons[button].iconEmpty;
    }
    HWND GetCueWindow() const { return m_hCue; }
    int GetCueWidth() const { return m_cueWidth; }

private:
    struct ButtonRecord {
        UINT command;
        int width;
        HICON iconEmpty;
        HICON iconText;
        BYTE pressed;
        BYTE drawn;
    };

    explicit CIconEdit(HWND hEdit);
    ~CIconEdit() override;
    bool SetButton(int button, UINT command, int width, UINT iconEmpty, UINT iconText);
    RECT ButtonRect(int button) const;
    int ButtonAt(POINT windowPt, bool needDrawn) const;
    POINT ScreenToWindowPoint(POINT screen) const;
    void FrameChanged();
    void PaintButtons(HDC hdc);
    void PlaceCue(HDC hdc);

    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnNcDestroy() override { delete this; }
    LRESULT OnMsg_WM_NCCALCSIZE(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_NCPAINT(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_NCHITTEST(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_NCBUTTONDOWN(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_MOUSEMOVE(WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_BUTTONUP(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_TextChange(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_CTLCOLORSTATIC(WPARAM wParam, LPARAM lParam);

    ButtonRecord m_buttons[4] = {};
    char* m_cue = nullptr;
    BYTE m_cueRight = 0;
    BYTE m_cueAsChild = 0;
    HWND m_hCue = nullptr;
    int m_cueWidth = 0;
    HFONT m_hCueFont = nullptr;
    BYTE m_capture = 0;
    HWND m_hEdit;
    int m_topInset = 0;
    int m_frame = 0;
    BYTE m_empty = 1;
};

// A toggle square with a caption that folds part of a dialog away and moves the
// rest up. It subclasses the container and the toggle while it lives.
class CFoldableWindowArea {
public:
    explicit CFoldableWindowArea(HINSTANCE hInst);
    virtual ~CFoldableWindowArea();
    CFoldableWindowArea(const CFoldableWindowArea&) = delete;
    CFoldableWindowArea& operator=(const CFoldableWindowArea&) = delete;

    bool Attach(HWND hContainer, const char* caption);
    void AddHiddenWindow(HWND hWnd);
    void AddMovedWindow(HWND hWnd);
    void AddResizedWindow(HWND hWnd);
    void Toggle();

    bool IsFolded() const { return m_folded != 0; }
    int GetFoldHeight() const { return m_foldHeight; }
    HWND GetToggleWindow() const { return m_hToggle; }
    HWND GetCaptionWindow() const { return m_hCaption; }

private:
    void ComputeFoldHeight();
    LRESULT OnMsg_Container(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_Toggle(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_DRAWITEM(WPARAM wParam, LPARAM lParam);

    HINSTANCE m_hInst;
    BYTE m_dirty = 1;
    BYTE m_folded = 0;
    BYTE m_hot = 0;
    BYTE m_tracking = 0;
    int m_foldHeight = 0;
    HWND m_hContainer = nullptr;
    HWND m_hToggle = nullptr;
    HWND m_hCaption = nullptr;
    CWndSubclassOf<CFoldableWindowArea> m_containerHook{this, &CFoldableWindowArea::OnMsg_Container};
    CWndSubclassOf<CFoldableWindowArea> m_toggleHook{this, &CFoldableWindowArea::OnMsg_Toggle};
    std::vector<HWND> m_hidden;
    std::vector<HWND> m_moved;
    std::vector<HWND> m_resized;
};
