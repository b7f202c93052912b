// Composite controls: icon-button edit, folding dialog area, rebar helpers,
// the theme library loaded at run time and the Explorer look of tree views.
#include "util/CompositeControls.h"

#include <windowsx.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "util/utrace.h"
#include "util/uwindow.h"

// Win32 helpers and two subclass-based controls share this code. The theme wrappers all go through
// one lazy loader and one global table of function pointers, so callers need no set-up call. The
// icon edit keeps its buttons and cue in the non-client area: setters store data and force a frame
// change, the size calculation then shrinks the client area and records the frame and inset, and
// painting and hit testing rely on those numbers. The fold area hooks its container and its
// toggle, measures the fold distance once, and shifts or resizes the registered windows by that
// distance in either direction.
UTIL_TRACE_MODULE("WndControls.cpp", "UtilCpp")

bool xUtilIsWindows6OrLater()
{
    // The major version sits in the lowest byte and the minor version above it. A low word of
    // 0x0106, version 6.1, gives major 6 and passes; 0x0105, version 5.1, gives 5 and fails.
    DWORD version = GetVersion();
    return !(version & 0x80000000u) && LOBYTE(LOWORD(version)) >= 6;
}

// ---------------------------------------------------------------- theme library

namespace {

// Process-wide state of the theme library. A non-null module means that all the pointers below are
// set; the pointers alone prove nothing, because a failed load can leave some of them filled in.
struct ThemeApi {
    HMODULE module = nullptr;
    bool tried = false;
    BOOL(WINAPI* isThemeActive)() = nullptr;
    HANDLE(WINAPI* openThemeData)(HWND, LPCWSTR) = nullptr;
    HRESULT(WINAPI* drawThemeBackground)(HANDLE, HDC, int, int, const RECT*, const RECT*) = nullptr;
    HRESULT(WINAPI* drawThemeParentBackground)(HWND, HDC, RECT*) = nullptr;
    BOOL(WINAPI* isPartiallyTransparent)(HANDLE, int, int) = nullptr;
    HRESULT(WINAPI* closeThemeData)(HANDLE) = nullptr;

    // Runs at static destruction and balances the one successful LoadLibraryA. After a failed load
    // module is still null, so the library is not released twice.
    ~ThemeApi()
    {
        if (module)
            FreeLibrary(module);
    }
};

ThemeApi g_theme;

// Deduces the function type from the pointer it fills, so each caller gets a typed entry without
// writing a cast. The target is overwritten even on failure, with null.
template <typename T>
bool LoadEntry(HMODULE module, const char* name, T* entry)
{
    *entry = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return *entry != nullptr;
}

}  // namespace

bool xUtilThemeLoad()
{
    if (g_theme.module)
        return true;
    if (g_theme.tried)
        return false;
    // Set before the attempt, so a missing library or entry is remembered and later calls return
    // false at once instead of loading again.
    g_theme.tried = true;
    HMODULE module = LoadLibraryA("UxTheme.dll");
    if (!module)
        return false;
    // The chain stops at the first missing entry, and one missing entry rejects the whole library.
    // Callers therefore never have to test single pointers.
    bool ok = LoadEntry(module, "IsThemeActive", &g_theme.isThemeActive) &&
              LoadEntry(module, "OpenThemeData", &g_theme.openThemeData) &&
              LoadEntry(module, "DrawThemeBackground", &g_theme.drawThemeBackground) &&
              LoadEntry(module, "DrawThemeParentBackground", &g_theme.drawThemeParentBackground) &&
              LoadEntry(module, "IsThemeBackgroundPartiallyTransparent", &g_theme.isPartiallyTransparent) &&
              LoadEntry(module, "CloseThemeData", &g_theme.closeThemeData);
    if (!ok) {
        FreeLibrary(module);
        return false;
    }
    // Stored last, once every entry is known to be there, because the check at the top of this
    // function takes a non-null module as proof of a complete table.
    g_theme.module = module;
    return true;
}

bool xUtilThemeIsActive()
{
    return xUtilThemeLoad() && g_theme.isThemeActive();
}

namespace UtilTheme {

// Like the wrappers below, it asks the loader first, so the first theme call of any kind loads the
// library. A null result can mean no library or no theme data for the class; a handle that is
// returned has to go back through CloseThemeData.
HANDLE OpenThemeData(HWND hWnd, const wchar_t* classList)
{
    return xUtilThemeLoad() ? g_theme.openThemeData(hWnd, classList) : nullptr;
}

HRESULT CloseThemeData(HANDLE hTheme)
{
    return xUtilThemeLoad() ? g_theme.closeThemeData(hTheme) : E_FAIL;
}

HRESULT DrawThemeBackground(HANDLE hTheme, HDC hdc, int part, int state, const RECT* rc, const RECT* clip)
{
    return xUtilThemeLoad() ? g_theme.drawThemeBackground(hTheme, hdc, part, state, rc, clip) : E_FAIL;
}

HRESULT DrawThemeParentBackground(HWND hWnd, HDC hdc, RECT* rc)
{
    return xUtilThemeLoad() ? g_theme.drawThemeParentBackground(hWnd, hdc, rc) : E_FAIL;
}

// Without the library the answer is FALSE, which tells a caller to skip drawing the parent
// background.
BOOL IsThemeBackgroundPartiallyTransparent(HANDLE hTheme, int part, int state)
{
    return xUtilThemeLoad() ? g_theme.isPartiallyTransparent(hTheme, part, state) : FALSE;
}

}  // namespace UtilTheme

void xUtilSetTreeViewExplorerStyle(HWND hTree, bool fadingButtons)
{
    if (!hTree || !xUtilIsWindows6OrLater())
        return;
    // Any result other than S_OK leaves the tree view without the extended styles too, so the look
    // is applied as a whole or not at all.
    if (xUtilSetWindowTheme(hTree, L"TreeView", L"Explorer", nullptr) != S_OK)
        return;
    DWORD ex = TVS_EX_DOUBLEBUFFER | TVS_EX_AUTOHSCROLL | (fadingButtons ? TVS_EX_FADEINOUTEXPANDOS : 0);
    // The first argument is the mask and the second the values, so only the bits in ex are
    // touched. With fadingButtons false, a fade style that is already set stays set.
    SendMessageA(hTree, TVM_SETEXTENDEDSTYLE, ex, ex);
}

// ---------------------------------------------------------------- rebar

HWND xUtilCreateRebar(HWND hParent)
{
    // Position and size are zero because a rebar lays itself out along its parent. RBS_VARHEIGHT
    // lets each row take the height its own bands need instead of one common height.
    return CreateWindowExA(WS_EX_CONTROLPARENT | WS_EX_TOOLWINDOW, REBARCLASSNAMEA, nullptr,
                           WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP | RBS_VARHEIGHT |
                               RBS_BANDBORDERS | RBS_DBLCLKTOGGLE | CCS_NODIVIDER,
                           0, 0, 0, 0, hParent, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// The band structure goes through unchanged, so the caller must fill in cbSize and fMask. A
// position of -1 appends the band at the end.
BOOL xUtilRebarInsertBand(HWND hRebar, int position, const REBARBANDINFOA* band)
{
    return static_cast<BOOL>(SendMessageA(hRebar, RB_INSERTBANDA, position, reinterpret_cast<LPARAM>(band)));
}

int xUtilRebarGetBandLayout(HWND hRebar, UINT bandId, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    // Written before the first lookup, so each later failure leaves an empty text rather than old
    // buffer contents.
    buffer[0] = '\0';
    // Band ids stay with their bands while indexes change as the user drags them, so the id is
    // turned into the current index on each call.
    int index = static_cast<int>(SendMessageA(hRebar, RB_IDTOINDEX, bandId, 0));
    if (index < 0)
        return 0;
    REBARBANDINFOA info = {};
    // The version 6 size leaves out the fields added later, so older releases of the common
    // controls accept the structure as well.
    info.cbSize = REBARBANDINFOA_V6_SIZE;
    info.fMask = RBBIM_STYLE | RBBIM_SIZE;
    if (!SendMessageA(hRebar, RB_GETBANDINFOA, index, reinterpret_cast<LPARAM>(&info)))
        return 0;
    // Three 32-bit numbers of at most 11 characters, two commas and the terminator always fit.
    // Band 2, 120 wide and starting a new row, gives "2,120,1" and the result 7, which needs a
    // buffer of at least 8 bytes; a smaller one gets no truncated text.
    char text[48];
    int len = snprintf(text, sizeof(text), "%d,%d,%d", index, static_cast<int>(info.cx),
                       (info.fStyle & RBBS_BREAK) ? 1 : 0);
    if (len < 0 || len >= size)
        return 0;
    memcpy(buffer, text, static_cast<size_t>(len) + 1);
    return len;
}

// ---------------------------------------------------------------- CIconEdit

CIconEdit::CIconEdit(HWND hEdit) : m_hEdit(hEdit) {}

// The cue window is not destroyed here: it is a child of the edit and goes with it. The icons are
// shared, which leaves only the text copy and the font to release.
CIconEdit::~CIconEdit()
{
    free(m_cue);
    if (m_hCueFont)
        DeleteObject(m_hCueFont);
}

namespace {
const UINT_PTR kIconEditId = 0x4945;  // subclass id of the icon edit
}

// Calling it again for the same edit returns the object already attached, so the buttons and the
// cue survive and the edit is not subclassed twice. After a successful attach the object belongs
// to the window and deletes itself on WM_NCDESTROY, so callers must not keep the pointer beyond
// the life of the edit.
CIconEdit* CIconEdit::Create(HWND hEdit)
{
    if (!hEdit)
        return nullptr;
    if (CIconEdit* existing = FromWindow(hEdit))
        return existing;
    CIconEdit* self = new CIconEdit(hEdit);
    // Read before attaching because later updates come only from messages; an edit that already
    // holds text would otherwise start with the icons for an empty one.
    self->m_empty = GetWindowTextLengthA(hEdit) == 0;
    if (!self->Attach(hEdit, kIconEditId)) {
        delete self;
        return nullptr;
    }
    return self;
}

CIconEdit* CIconEdit::FromWindow(HWND hEdit)
{
    return CWndSubclass::From<CIconEdit>(hEdit, kIconEditId);
}

// SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE although neither size nor position changes.
// Each change to button widths or the cue has to end here, or the client area keeps its old
// margins.
void CIconEdit::FrameChanged()
{
    SetWindowPos(m_hEdit, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The index is not checked and must be 0 to 3. A width of 0 removes the button from layout,
// painting and hit testing. An icon id of 0 means no icon for that text state, and the button then
// acts as plain edit area while that state lasts.
bool CIconEdit::SetButton(int button, UINT command, int width, UINT iconEmpty, UINT iconText)
{
    ButtonRecord& b = m_buttons[button];
    HINSTANCE module = GetModuleHandleA(nullptr);
    b.command = command;
    b.width = width;
    // shared icons: the system owns them, nothing to destroy later
    b.iconEmpty = iconEmpty ? static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(iconEmpty), IMAGE_ICON, 16, 16, LR_SHARED))
                            : nullptr;
    b.iconText = iconText ? static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(iconText), IMAGE_ICON, 16, 16, LR_SHARED))
                          : nullptr;
    b.pressed = 0;
    b.drawn = 0;
    FrameChanged();
    return true;
}

bool CIconEdit::SetLeftButton(UINT command, int width, UINT iconEmpty, UINT iconText)
{
    return SetButton(LeftButton, command, width, iconEmpty, iconText);
}

bool CIconEdit::SetRightButton1(UINT command, int width, UINT iconEmpty, UINT iconText)
{
    return SetButton(RightButton1, command, width, iconEmpty, iconText);
}

bool CIconEdit::SetRightButton2(UINT command, int width, UINT iconEmpty, UINT iconText)
{
    return SetButton(RightButton2, command, width, iconEmpty, iconText);
}

bool CIconEdit::SetRightButton3(UINT command, int width, UINT iconEmpty, UINT iconText)
{
    return SetButton(RightButton3, command, width, iconEmpty, iconText);
}

// Replaces text, placement and child window together. A null text removes the cue and its reserved
// width. The font is created on the first call and kept for later ones, and it must exist before
// the text is measured with it.
bool CIconEdit::SetCueText(const char* text, bool rightSide, bool asChild)
{
    free(m_cue);
    m_cue = nullptr;
    if (text) {
        size_t len = strlen(text);
        m_cue = static_cast<char*>(malloc(len + 1));
        if (m_cue)
            memcpy(m_cue, text, len + 1);
    }
    m_cueRight = rightSide ? 1 : 0;
    m_cueAsChild = asChild ? 1 : 0;
    if (!m_hCueFont)
        m_hCueFont = CreateFontA(15, 0, 0, 0, FW_NORMAL, TRUE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                 xUtilIsWindows6OrLater() ? "Segoe UI" : "Tahoma");
    m_cueWidth = 0;
    if (m_cue) {
        HDC hdc = GetDC(m_hEdit);
        HGDIOBJ old = SelectObject(hdc, m_hCueFont);
        RECT rc = {0, 0, 100, 0};
        // DT_CALCRECT draws nothing and only sets the rectangle to the text extent, so the
        // starting width of 100 does not limit the result. A text 60 pixels wide gives a cue width
        // of 62.
        DrawTextA(hdc, m_cue, -1, &rc, DT_CALCRECT | DT_SINGLELINE);
        SelectObject(hdc, old);
        ReleaseDC(m_hEdit, hdc);
        m_cueWidth = rc.right - rc.left + 2;
    }
    // The window is rebuilt on each call, in both modes; PlaceCue hides it when the cue is painted
    // directly on the frame.
    if (m_hCue)
        DestroyWindow(m_hCue);
    m_hCue = CreateWindowExA(0, "Static", m_cue ? m_cue : "", WS_CHILD | WS_VISIBLE, 0, 0, m_cueWidth, 0, m_hEdit,
                             reinterpret_cast<HMENU>(1), GetModuleHandleA(nullptr), nullptr);
    if (m_hCue)
        SendMessageA(m_hCue, WM_SETFONT, reinterpret_cast<WPARAM>(m_hCueFont), FALSE);
    FrameChanged();
    return true;
}

// Returns the full slot in window coordinates, with right buttons stacked inwards from the right
// edge. At window width 200, frame 2 and widths of 20, RightButton1 covers 178 to 198 and
// RightButton2 158 to 178. A button of width 0 takes no room, so the next one moves up. It depends
// on m_frame from the last WM_NCCALCSIZE.
RECT CIconEdit::ButtonRect(int button) const
{
    RECT wr;
    GetWindowRect(m_hEdit, &wr);
    const int width = wr.right - wr.left;
    const int height = wr.bottom - wr.top;
    RECT rc = {0, m_frame, 0, height - m_frame};
    int right = width - m_frame;
    for (int i = RightButton1; i <= RightButton3; ++i) {
        rc.right = right;
        rc.left = right - m_buttons[i].width;
        if (i == button)
            return rc;
        right = rc.left;
    }
    rc.left = m_frame;
    rc.right = m_frame + m_buttons[LeftButton].width;
    return rc;
}

// Trims the slot to a square at its left end and centres the icon in it. A slot 30 wide and 20
// high becomes 20 by 20 with a 16 by 16 icon inset by 2. Either output pointer may be null.
bool CIconEdit::GetButtonGeometry(int button, RECT* buttonRect, RECT* iconRect) const
{
    if (button < 0 || button > 3 || m_buttons[button].width <= 0)
        return false;
    RECT rc = ButtonRect(button);
    const int h = rc.bottom - rc.top;
    if (rc.right - rc.left > h)
        rc.right = rc.left + h;
    const int side = rc.right - rc.left - 4;
    if (buttonRect)
        *buttonRect = rc;
    if (iconRect) {
        iconRect->left = rc.left + 2;
        iconRect->top = rc.top + (h - side) / 2;
        iconRect->right = iconRect->left + side;
        iconRect->bottom = iconRect->top + side;
    }
    return true;
}

POINT CIconEdit::ScreenToWindowPoint(POINT screen) const
{
    RECT wr;
    GetWindowRect(m_hEdit, &wr);
    POINT pt = {screen.x - wr.left, screen.y - wr.top};
    return pt;
}

// Tests the full slot, not the trimmed square that is painted, so a wide button also reacts beside
// its icon. Returns -1 when no button is hit.
int CIconEdit::ButtonAt(POINT windowPt, bool needDrawn) const
{
    for (int i = 0; i < 4; ++i) {
        if (m_buttons[i].width <= 0)
            continue;
        RECT rc = ButtonRect(i);
        if (PtInRect(&rc, windowPt) && (!needDrawn || m_buttons[i].drawn))
            return i;
    }
    return -1;
}

void CIconEdit::PaintButtons(HDC hdc)
{
    for (int i = 0; i < 4; ++i) {
        ButtonRecord& b = m_buttons[i];
        RECT rc;
        RECT icon;
        if (!GetButtonGeometry(i, &rc, &icon))
            continue;
        // The background is cleared first, since a pressed icon is drawn one pixel further down
        // and right and would otherwise leave traces of its other position.
        FillRect(hdc, &rc, GetSysColorBrush(COLOR_WINDOW));
        if (b.pressed)
            OffsetRect(&icon, 1, 1);
        HICON hIcon = m_empty ? b.iconEmpty : b.iconText;
        // Records whether an icon is really visible. The mouse handler uses this to tell a working
        // button from an empty slot.
        b.drawn = hIcon && DrawIconEx(hdc, icon.left, icon.top, hIcon, icon.right - icon.left, icon.bottom - icon.top,
                                      0, nullptr, DI_NORMAL);
    }
}

// Works in two modes. As a child window the cue lies over the client area and shows only while the
// edit is empty and unfocused. Otherwise it is painted into the strip that WM_NCCALCSIZE reserved,
// and stays visible whatever the edit contains.
void CIconEdit::PlaceCue(HDC hdc)
{
    if (!m_cue)
        return;
    RECT wr;
    GetWindowRect(m_hEdit, &wr);
    const int width = wr.right - wr.left;
    const int height = wr.bottom - wr.top;
    if (m_cueAsChild) {
        if (!m_hCue)
            return;
        bool show = GetFocus() != m_hEdit && m_empty;
        RECT client;
        GetClientRect(m_hEdit, &client);
        if (m_cueRight)
            SetWindowPos(m_hCue, nullptr, client.right - m_cueWidth, 0, m_cueWidth, height,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        else
            SetWindowPos(m_hCue, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(m_hCue, show ? SW_SHOWNA : SW_HIDE);
        return;
    }
    if (m_hCue)
        ShowWindow(m_hCue, SW_HIDE);
    int right = 0;
    for (int i = RightButton1; i <= RightButton3; ++i)
        right += m_buttons[i].width;
    RECT rc;
    rc.top = m_topInset + m_frame;
    rc.bottom = height - m_topInset - m_frame;
    if (m_cueRight) {
        // At window width 200, with one right button of 20 and a cue of 62, the text runs from 117
        // to 179, directly left of the button.
        rc.right = width - right - 1;
        rc.left = rc.right - m_cueWidth;
    } else {
        rc.left = m_buttons[LeftButton].width;
        rc.right = rc.left + m_cueWidth;
    }
    HGDIOBJ old = SelectObject(hdc, m_hCueFont);
    SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(hdc, TRANSPARENT);
    DrawTextA(hdc, m_cue, -1, &rc, DT_SINGLELINE);
    SelectObject(hdc, old);
}

LRESULT CIconEdit::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_NCCALCSIZE: return OnMsg_WM_NCCALCSIZE(wParam, lParam);
    case WM_NCPAINT: return OnMsg_WM_NCPAINT(wParam, lParam);
    case WM_NCHITTEST: return OnMsg_WM_NCHITTEST(wParam, lParam);
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDBLCLK: return OnMsg_WM_NCBUTTONDOWN(msg, wParam, lParam);
    case WM_MOUSEMOVE: return OnMsg_WM_MOUSEMOVE(wParam, lParam);
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: return OnMsg_WM_BUTTONUP(msg, wParam, lParam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_SETTEXT:
    case WM_CHAR:
    case WM_PASTE:
    case WM_SIZE: return OnMsg_TextChange(msg, wParam, lParam);
    case WM_CTLCOLORSTATIC: return OnMsg_WM_CTLCOLORSTATIC(wParam, lParam);
    default: return DefProc(msg, wParam, lParam);
    }
}

// Lets the edit compute its normal client rectangle, then cuts off the button slots, a vertical
// inset that centres one text line, and the strip for a painted cue. It also refreshes m_frame and
// m_topInset, which painting and hit testing read later.
LRESULT CIconEdit::OnMsg_WM_NCCALCSIZE(WPARAM wParam, LPARAM lParam)
{
    // With wParam set the rectangle is the first entry of a larger structure, otherwise lParam
    // points straight at it. Either way it holds the window rectangle on entry and the client
    // rectangle on return, hence the copy taken before DefProc.
    RECT* rc = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
    const RECT window = *rc;
    DefProc(WM_NCCALCSIZE, wParam, lParam);
    m_frame = rc->left - window.left;
    rc->left += m_buttons[LeftButton].width;
    rc->right -= m_buttons[RightButton1].width + m_buttons[RightButton2].width + m_buttons[RightButton3].width;

    HDC hdc = GetDC(m_hEdit);
    HGDIOBJ old = SelectObject(hdc, reinterpret_cast<HFONT>(SendMessageA(m_hEdit, WM_GETFONT, 0, 0)));
    SIZE text = {};
    GetTextExtentPoint32A(hdc, "\xD6y", 2, &text);
    SelectObject(hdc, old);
    ReleaseDC(m_hEdit, hdc);

    const int height = window.bottom - window.top;
    m_topInset = 0;
    if (height >= text.cy + 2) {
        // With height 24, frame 2 and a text height of 16 the inset is (24 - 2 - 16 - 2) / 2 = 2.
        // The default client area of 20 rows then shrinks to 16, just enough for the line.
        m_topInset = (height - m_frame - text.cy - 2) / 2;
        rc->top += m_topInset;
        rc->bottom -= m_topInset;
    }
    // Only a painted cue needs room of its own; the child window lies on top of the client area.
    if (m_cue && !m_cueAsChild) {
        if (m_cueRight)
            rc->right -= m_cueWidth - 1;
        else
            rc->left += m_cueWidth - 1;
    }
    // Wide buttons in a narrow edit could push the edges past each other, so the rectangle is
    // collapsed to empty instead of inverted.
    if (rc->right < rc->left)
        rc->right = rc->left;
    if (rc->bottom < rc->top)
        rc->bottom = rc->top;
    return 0;
}

LRESULT CIconEdit::OnMsg_WM_NCPAINT(WPARAM wParam, LPARAM lParam)
{
    LRESULT result = DefProc(WM_NCPAINT, wParam, lParam);
    if (m_topInset == 0)
        return result;
    HDC hdc = GetWindowDC(m_hEdit);
    if (!hdc)
        return result;
    RECT client;
    GetClientRect(m_hEdit, &client);
    // Client coordinates go to screen and then to window coordinates, because a window DC has its
    // origin at the outer corner of the edit.
    MapWindowPoints(m_hEdit, nullptr, reinterpret_cast<POINT*>(&client), 2);
    RECT wr;
    GetWindowRect(m_hEdit, &wr);
    OffsetRect(&client, -wr.left, -wr.top);
    // Asks the parent for the same brush it supplies for the edit itself, so the strips above and
    // below the text match the edit's background.
    HBRUSH brush = reinterpret_cast<HBRUSH>(
        SendMessageA(GetParent(m_hEdit), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(m_hEdit)));
    if (!brush)
        brush = GetSysColorBrush(COLOR_WINDOW);
    RECT above = {client.left, client.top - m_topInset, client.right, client.top};
    RECT below = {client.left, client.bottom, client.right, client.bottom + m_topInset};
    FillRect(hdc, &above, brush);
    FillRect(hdc, &below, brush);
    PlaceCue(hdc);
    bool anyCommand = false;
    for (const ButtonRecord& b : m_buttons)
        anyCommand = anyCommand || b.command != 0;
    if (anyCommand)
        PaintButtons(hdc);
    ReleaseDC(m_hEdit, hdc);
    return result;
}

// Reporting a button slot as border makes clicks there arrive as non-client messages, which the
// button handler takes, and keeps the edit from moving the caret.
LRESULT CIconEdit::OnMsg_WM_NCHITTEST(WPARAM wParam, LPARAM lParam)
{
    POINT screen = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (ButtonAt(ScreenToWindowPoint(screen), false) >= 0)
        return HTBORDER;
    return DefProc(WM_NCHITTEST, wParam, lParam);
}

LRESULT CIconEdit::OnMsg_WM_NCBUTTONDOWN(UINT msg, WPARAM wParam, LPARAM lParam)
{
    POINT screen = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    int button = ButtonAt(ScreenToWindowPoint(screen), false);
    if (button >= 0) {
        // A slot without a visible icon only passes the focus to the edit. With iconEmpty 0, for
        // instance, a button does nothing but that until text is entered.
        if (m_buttons[button].drawn) {
            // Capture makes the following moves and the release arrive as client messages even
            // outside the edit, so the press can be tracked to its end.
            SetCapture(m_hEdit);
            m_capture = 1;
            m_buttons[button].pressed = 1;
            HDC hdc = GetWindowDC(m_hEdit);
            PaintButtons(hdc);
            ReleaseDC(m_hEdit, hdc);
        } else {
            SetFocus(m_hEdit);
        }
    }
    return DefProc(msg, wParam, lParam);
}

// During capture the pressed look follows the pointer, and a repaint happens only when some button
// changes state. Coordinates are relative to the client area, and the left button lies at negative
// x: with a client origin of 22, x = -12 is window position 10. The signed GET_X_LPARAM is needed
// for this.
LRESULT CIconEdit::OnMsg_WM_MOUSEMOVE(WPARAM wParam, LPARAM lParam)
{
    if (m_capture) {
        POINT screen = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(m_hEdit, &screen);
        POINT pt = ScreenToWindowPoint(screen);
        bool changed = false;
        for (int i = 0; i < 4; ++i) {
            if (m_buttons[i].width <= 0)
                continue;
            RECT rc = ButtonRect(i);
            BYTE over = PtInRect(&rc, pt) ? 1 : 0;
            changed = changed || over != m_buttons[i].pressed;
            m_buttons[i].pressed = over;
        }
        if (changed) {
            HDC hdc = GetWindowDC(m_hEdit);
            PaintButtons(hdc);
            ReleaseDC(m_hEdit, hdc);
        }
        return 0;
    }
    return DefProc(WM_MOUSEMOVE, wParam, lParam);
}

LRESULT CIconEdit::OnMsg_WM_BUTTONUP(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!m_capture)
        return DefProc(msg, wParam, lParam);
    POINT screen = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(m_hEdit, &screen);
    POINT pt = ScreenToWindowPoint(screen);
    for (int i = 0; i < 4; ++i) {
        if (m_buttons[i].width <= 0 || !m_buttons[i].command)
            continue;
        RECT rc = ButtonRect(i);
        // The button under the pointer at release gets the command; a release elsewhere posts
        // nothing. lParam carries the mouse message in place of a control handle, so the parent
        // can tell a left click from a right one.
        if (PtInRect(&rc, pt))
            PostMessageA(GetParent(m_hEdit), WM_COMMAND, MAKEWPARAM(m_buttons[i].command, 0), static_cast<LPARAM>(msg));
    }
    m_capture = 0;
    ReleaseCapture();
    for (ButtonRecord& b : m_buttons)
        b.pressed = 0;
    HDC hdc = GetWindowDC(m_hEdit);
    PaintButtons(hdc);
    ReleaseDC(m_hEdit, hdc);
    return 0;
}

LRESULT CIconEdit::OnMsg_TextChange(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The edit handles the message first, so the length read next already includes the change. The
    // frame change then updates icons and cue, also for focus changes, which decide whether a
    // child cue shows.
    LRESULT result = DefProc(msg, wParam, lParam);
    if (msg != WM_SIZE)
        m_empty = GetWindowTextLengthA(m_hEdit) == 0;
    FrameChanged();
    return result;
}

// Sent by the cue window to its parent, the edit, so that the child blends into the edit's
// background with grey text.
LRESULT CIconEdit::OnMsg_WM_CTLCOLORSTATIC(WPARAM wParam, LPARAM)
{
    HDC hdc = reinterpret_cast<HDC>(wParam);
    SetBkColor(hdc, GetSysColor(COLOR_WINDOW));
    SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
}

// ---------------------------------------------------------------- CFoldableWindowArea

CFoldableWindowArea::CFoldableWindowArea(HINSTANCE hInst) : m_hInst(hInst) {}

// Unfolds first, so a dialog that outlives this object gets its windows back. The hooks call into
// this object and are removed before its members go.
CFoldableWindowArea::~CFoldableWindowArea()
{
    if (m_folded)
        Toggle();
    m_toggleHook.Detach();
    m_containerHook.Detach();
}

bool CFoldableWindowArea::Attach(HWND hContainer, const char* caption)
{
    if (!hContainer)
        return false;
    m_hContainer = hContainer;
    RECT client;
    GetClientRect(hContainer, &client);
    const int h = client.bottom - client.top;
    // The toggle is a square as high as the container. SS_NOTIFY is needed for a static control to
    // receive mouse input, and SS_OWNERDRAW sends its WM_DRAWITEM to the container, which is why
    // both windows are hooked.
    m_hToggle = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_OWNERDRAW, 0, 0, h, h,
                                hContainer, nullptr, m_hInst, nullptr);
    m_hCaption = CreateWindowExA(0, "Static", caption ? caption : "", WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE, h, 0,
                                 client.right - h, h, hContainer, nullptr, m_hInst, nullptr);
    if (!m_hToggle || !m_hCaption) {
        XTRACE("CFoldableWindowArea::Attach", "Can't create the folding toggle!");
        return false;
    }
    SendMessageA(m_hCaption, WM_SETFONT, SendMessageA(hContainer, WM_GETFONT, 0, 0), FALSE);
    m_containerHook.Attach(hContainer);
    m_toggleHook.Attach(m_hToggle);
    m_dirty = 1;
    return true;
}

void CFoldableWindowArea::AddHiddenWindow(HWND hWnd)
{
    m_hidden.push_back(hWnd);
    m_dirty = 1;
}

void CFoldableWindowArea::AddMovedWindow(HWND hWnd)
{
    m_moved.push_back(hWnd);
    m_dirty = 1;
}

void CFoldableWindowArea::AddResizedWindow(HWND hWnd)
{
    m_resized.push_back(hWnd);
    m_dirty = 1;
}

// Measures how far the hidden windows reach below the container, plus a margin of 17 percent of
// its height. With a container from 100 to 120 and the lowest window ending at 200, the result is
// 200 + 3 - 120 = 83. The value is cached until another window is added, so unfolding uses the
// same distance as folding.
void CFoldableWindowArea::ComputeFoldHeight()
{
    if (!m_dirty || m_hidden.empty() || !m_hContainer)
        return;
    LONG lowest = LONG_MIN;
    for (HWND h : m_hidden) {
        RECT rc;
        if (GetWindowRect(h, &rc))
            lowest = std::max(lowest, rc.bottom);
    }
    RECT container;
    GetWindowRect(m_hContainer, &container);
    const int height = container.bottom - container.top;
    const int fold = lowest == LONG_MIN ? 0 : static_cast<int>(lowest + static_cast<int>(0.17 * height) - container.bottom);
    m_foldHeight = std::max(0, fold);
    m_dirty = 0;
}

// The distance is fixed before anything moves. Moved windows must share the container's parent,
// since their positions are converted to its client coordinates. Resized windows keep their top
// left corner and change only in height.
void CFoldableWindowArea::Toggle()
{
    ComputeFoldHeight();
    m_folded = !m_folded;
    const int dy = m_folded ? -m_foldHeight : m_foldHeight;
    for (HWND h : m_hidden)
        ShowWindow(h, m_folded ? SW_HIDE : SW_SHOWNA);
    for (HWND h : m_moved) {
        RECT rc;
        GetWindowRect(h, &rc);
        MapWindowPoints(nullptr, GetParent(m_hContainer), reinterpret_cast<POINT*>(&rc), 2);
        SetWindowPos(h, nullptr, rc.left, rc.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (HWND h : m_resized) {
        RECT rc;
        GetWindowRect(h, &rc);
        SetWindowPos(h, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top + dy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// The container may own other owner-drawn controls, so only items of the toggle are handled here
// and everything else goes to the default handling.
LRESULT CFoldableWindowArea::OnMsg_Container(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_DRAWITEM && reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem == m_hToggle)
        return OnMsg_WM_DRAWITEM(wParam, lParam);
    return m_containerHook.Default(msg, wParam, lParam);
}

LRESULT CFoldableWindowArea::OnMsg_WM_DRAWITEM(WPARAM, LPARAM lParam)
{
    const DRAWITEMSTRUCT* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    // Theme data is opened and closed within each draw, so no handle outlives a theme change.
    // Without theme data the message still counts as handled and nothing is drawn.
    HANDLE theme = UtilTheme::OpenThemeData(m_hToggle, L"LISTVIEW");
    if (!theme)
        return TRUE;
    const int part = m_folded ? 8 : 9;
    const int state = m_hot ? 2 : 1;
    RECT rc = dis->rcItem;
    // The parent background has to come first, or the see-through parts of the glyph would show
    // what was drawn before.
    if (UtilTheme::IsThemeBackgroundPartiallyTransparent(theme, part, state))
        UtilTheme::DrawThemeParentBackground(m_hToggle, dis->hDC, &rc);
    UtilTheme::DrawThemeBackground(theme, dis->hDC, part, state, &rc, nullptr);
    UtilTheme::CloseThemeData(theme);
    return TRUE;
}

LRESULT CFoldableWindowArea::OnMsg_Toggle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    const BYTE wasHot = m_hot;
    switch (msg) {
    case WM_MOUSEMOVE:
        m_hot = 1;
        if (!m_tracking) {
            // A leave request serves once: the system drops it when it sends WM_MOUSELEAVE. The
            // flag avoids asking on each move and is cleared on leave, so the next entry asks
            // again.
            TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, m_hToggle, 0};
            m_tracking = TrackMouseEvent(&tme) ? 1 : 0;
        }
        break;
    case WM_MOUSELEAVE:
        m_hot = 0;
        m_tracking = 0;
        break;
    case WM_LBUTTONUP: {
        POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(m_hToggle, &pt);
        RECT rc;
        GetWindowRect(m_hToggle, &rc);
        if (PtInRect(&rc, pt)) {
            Toggle();
            // Folding changes the glyph but not the hot state, so the redraw at the end of this
            // method would not cover it.
            InvalidateRect(m_hToggle, nullptr, TRUE);
        }
        break;
    }
    default:
        break;
    }
    if (wasHot != m_hot)
        InvalidateRect(m_hToggle, nullptr, TRUE);
    return m_toggleHook.Default(msg, wParam, lParam);
}
