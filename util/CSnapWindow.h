// Keeps one window glued to the side of a partner window: placing, following,
// pulling, letting go and z-order. The rules are kept on plain rectangles.
#pragma once
#include <windows.h>

namespace NsUtilCpp {

class CSnapWindow {
public:
    // Facing edges within this distance (and overlapping) touch.
    static const int kSnapDistance = 10;
    // A partner's edge this close to the window's start rectangle pulls it.
    static const int kPullDistance = 20;

    CSnapWindow();
    virtual ~CSnapWindow();

    // Side 0 left of the partner, 2 above, 3 below, any other right of it.
    bool SnapTo(HWND wnd, HWND partner, int side, bool hide);
    void SetSnapped(bool snapped) { m_snapped = snapped; }
    // With no window: the snapped flag; else whether wnd is the snapped partner.
    bool IsSnappedTo(HWND partner) const;
    HWND GetPartner() const { return m_partner; }
    // When set, the window goes behind the partner's frame window.
    void SetZOrderFlag(bool frame) { m_zOrderFrame = frame; }
    bool GetZOrderFlag() const { return m_zOrderFrame; }

    static bool Touches(HWND a, HWND b);
    // The window's frame window (xUtilGetFrameWindow), or the window itself.
    static HWND FrameWindow(HWND wnd);
    static bool Touches(const RECT& a, const RECT& b);

    LRESULT OnPartnerMessage(HWND wnd, HWND partner, UINT msg, WPARAM wParam, LPARAM lParam);
    // The window's own move or size: unsnaps it when it no longer touches its partner.
    void OnOwnMove(HWND wnd);
    // SetWindowPos with SWP_NOACTIVATE; with zOrderRule and the z-order flag the
    // insert-after window is replaced by its frame window. false without a window.
    bool SetPos(HWND wnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags, bool zOrderRule);

    // ---- the rules on rectangles (window rectangles in screen coordinates)

    // Top-left corner of window rectangle w placed at the side of partner p.
    static POINT PlacePosition(const RECT& w, const RECT& p, int side);
    // Begin of the partner's move: w the window, p the partner, snappedToPartner
    // whether the window is snapped to that partner.
    void BeginMove(const RECT& w, const RECT& p, bool snappedToPartner);
    // Partner's new rectangle r, window's rectangle s; the position to move the
    // window to, or false when it is not to move.
    bool Follow(const RECT& r, const RECT& s, bool snappedToPartner, POINT& pos);
    // End of the partner's move: snaps (and takes sides and offsets) when the
    // window is not snapped, has no partner and touches p. true when it snapped.
    bool EndMove(HWND partner, const RECT& w, const RECT& p);
    // The window itself moved: true when it was unsnapped.
    bool OwnMove(const RECT& w, const RECT& p);

    // State, for inspection.
    int HorizontalOffset() const { return m_hOffset; }
    int VerticalOffset() const { return m_vOffset; }
    const RECT& StartRect() const { return m_start; }

private:
    void TakeSides(const RECT& w, const RECT& p);
    void BehindPartner(HWND wnd, HWND partner, bool zOrderRule);

    bool m_zOrderFrame = false;
    HWND m_partner = nullptr;
    bool m_snapped = false;
    RECT m_start = {0, 0, 0, 0};
    int m_hOffset = 0;
    int m_vOffset = 0;
    bool m_below = false;
    bool m_above = false;
    bool m_right = false;
    bool m_left = false;
    bool m_lower = false;      // partner's top above the window's top
    bool m_rightward = false;  // partner's left left of the window's left
};

}  // namespace NsUtilCpp
