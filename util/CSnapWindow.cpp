// Window snapping: a window kept beside its partner.
#include "util/CSnapWindow.h"

#include <cstdlib>

#include "util/utrace.h"
#include "util/uwindow.h"

// Keeps a window attached to a partner window, deciding on plain rectangles where it has to go.
// The partner's messages enter through OnPartnerMessage, which records the starting state on
// WM_ENTERSIZEMOVE, repositions the window on WM_MOVING and WM_SIZING and settles the snap on
// WM_EXITSIZEMOVE. That order matters, because Follow works from what BeginMove stored. The
// window's own moves go to OnOwnMove, which can only let go. Both paths share the snapped flag and
// the partner.
UTIL_TRACE_MODULE("CSnapWindow.cpp", "Lib.UtilCpp")

namespace NsUtilCpp {

namespace {

// Both comparisons are inclusive, so spans that meet in a single coordinate overlap: 100..200 and
// 200..300 do.
bool OverlapVertically(const RECT& a, const RECT& b) { return b.bottom >= a.top && a.bottom >= b.top; }
bool OverlapHorizontally(const RECT& a, const RECT& b) { return b.right >= a.left && a.right >= b.left; }

// Sides of window w relative to partner p.
bool RightOf(const RECT& w, const RECT& p) {
    // The gap may go either way: with p.right at 500, a w.left from 490 to 510 counts as touching,
    // 511 does not.
    return std::abs(p.right - w.left) <= CSnapWindow::kSnapDistance && OverlapVertically(p, w);
}
bool LeftOf(const RECT& w, const RECT& p) {
    return std::abs(p.left - w.right) <= CSnapWindow::kSnapDistance && OverlapVertically(p, w);
}
bool Below(const RECT& w, const RECT& p) {
    return std::abs(p.bottom - w.top) <= CSnapWindow::kSnapDistance && OverlapHorizontally(p, w);
}
bool Above(const RECT& w, const RECT& p) {
    return std::abs(p.top - w.bottom) <= CSnapWindow::kSnapDistance && OverlapHorizontally(p, w);
}

}  // namespace

CSnapWindow::CSnapWindow() = default;
CSnapWindow::~CSnapWindow() = default;

HWND CSnapWindow::FrameWindow(HWND wnd) {
    HWND frame = xUtilGetFrameWindow(wnd);
    return frame ? frame : wnd;
}

bool CSnapWindow::IsSnappedTo(HWND partner) const {
    if (!partner)
        return m_snapped;
    return m_snapped && partner == m_partner;
}

bool CSnapWindow::Touches(const RECT& a, const RECT& b) {
    return RightOf(b, a) || LeftOf(b, a) || Below(b, a) || Above(b, a);
}

bool CSnapWindow::Touches(HWND a, HWND b) {
    RECT ra, rb;
    if (!a || !b || !GetWindowRect(a, &ra) || !GetWindowRect(b, &rb))
        return false;
    return Touches(ra, rb);
}

// Tops are lined up on the left and right sides, left edges above and below. A window 200 wide on
// side 0 of a partner at x 600 lands at x 400.
POINT CSnapWindow::PlacePosition(const RECT& w, const RECT& p, int side) {
    POINT pt;
    switch (side) {
    case 0: pt.x = p.left - (w.right - w.left); pt.y = p.top; break;
    case 2: pt.x = p.left; pt.y = p.top - (w.bottom - w.top); break;
    case 3: pt.x = p.left; pt.y = p.bottom; break;
    default: pt.x = p.right; pt.y = p.top; break;
    }
    return pt;
}

bool CSnapWindow::SetPos(HWND wnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags,
                         bool zOrderRule) {
    if (!wnd)
        return false;
    // IsWindow keeps special values such as HWND_NOTOPMOST from being looked up as windows; they
    // reach SetWindowPos unchanged.
    if (zOrderRule && m_zOrderFrame && insertAfter && IsWindow(insertAfter))
        insertAfter = FrameWindow(insertAfter);
    return SetWindowPos(wnd, insertAfter, x, y, cx, cy, flags | SWP_NOACTIVATE) != FALSE;
}

void CSnapWindow::BehindPartner(HWND wnd, HWND partner, bool zOrderRule) {
    SetPos(wnd, partner, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE, zOrderRule);
}

bool CSnapWindow::SnapTo(HWND wnd, HWND partner, int side, bool hide) {
    RECT w, p;
    if (!wnd || !partner || !GetWindowRect(wnd, &w) || !GetWindowRect(partner, &p)) {
        XTRACE("CSnapWindow::SnapTo", "No window or partner");
        return false;
    }
    POINT pt = PlacePosition(w, p, side);
    if (!SetPos(wnd, partner, pt.x, pt.y, 0, 0, SWP_NOSIZE | (hide ? SWP_HIDEWINDOW : 0), true))
        return false;
    // Only the partner is stored here. The snapped flag stays as it was, so SetSnapped has to be
    // called as well, and the sides and offsets are taken at the next BeginMove.
    m_partner = partner;
    return true;
}

// The offsets are absolute distances; m_lower and m_rightward hold their direction. At a corner
// more than one side can be true, and Follow then prefers right or left.
void CSnapWindow::TakeSides(const RECT& w, const RECT& p) {
    m_hOffset = std::abs(p.left - w.left);
    m_vOffset = std::abs(p.top - w.top);
    m_below = Below(w, p);
    m_above = Above(w, p);
    m_right = RightOf(w, p);
    m_left = LeftOf(w, p);
    m_lower = p.top < w.top;
    m_rightward = p.left < w.left;
}

void CSnapWindow::BeginMove(const RECT& w, const RECT& p, bool snappedToPartner) {
    m_start = w;
    if (snappedToPartner && Touches(p, w))
        TakeSides(w, p);
}

bool CSnapWindow::Follow(const RECT& r, const RECT& s, bool snappedToPartner, POINT& pos) {
    if (m_snapped && !snappedToPartner)
        return false;
    if (m_snapped) {
        int x, y;
        int yBeside = m_lower ? r.top + m_vOffset : r.top - m_vOffset;
        int xOver = m_rightward ? r.left + m_hOffset : r.left - m_hOffset;
        if (m_right || m_left) {
            x = m_right ? r.right : r.left - m_hOffset;
            y = yBeside;
            // When the partner is sized shorter, the window stops at its bottom edge to stay in
            // contact, and the smaller offset is kept for later messages. With top 100, bottom 350
            // and offset 300, y goes from 400 to 350 and the offset becomes 250.
            if (m_lower && y >= r.bottom) {
                y = r.bottom;
                m_vOffset = r.bottom - r.top;
            }
        } else if (m_below || m_above) {
            y = m_below ? r.bottom : r.top - m_vOffset;
            x = xOver;
            if (m_rightward && x >= r.right) {
                x = r.right;
                m_hOffset = r.right - r.left;
            }
        } else {
            return false;
        }
        pos.x = x;
        pos.y = y;
        return true;
    }
    // Not snapped: the partner's edge takes the window along while it stays within kPullDistance
    // of the starting position; otherwise the window returns there. With a start left of 500, a
    // partner's right edge going through 495, 504 and 513 carries the window with it, and 521
    // sends it back to 500.
    const RECT& s0 = m_start;
    if (RightOf(s, r) && std::abs(r.right - s0.left) <= kPullDistance) {
        pos.x = r.right;
        pos.y = s.top;
    } else if (LeftOf(s, r) && std::abs(r.left - s0.right) <= kPullDistance) {
        pos.x = r.left - (s.right - s.left);
        pos.y = s.top;
    } else if (Above(s, r) && std::abs(r.top - s0.bottom) <= kPullDistance) {
        pos.x = s.left;
        pos.y = r.top - (s.bottom - s.top);
    } else if (Below(s, r) && std::abs(r.bottom - s0.top) <= kPullDistance) {
        pos.x = s.left;
        pos.y = r.bottom;
    } else {
        pos.x = s0.left;
        pos.y = s0.top;
    }
    return true;
}

// Follow leaves the flag alone, so a window pulled during the move becomes snapped only here. A
// partner that is already stored prevents it.
bool CSnapWindow::EndMove(HWND partner, const RECT& w, const RECT& p) {
    if (m_snapped || m_partner || !Touches(p, w))
        return false;
    m_snapped = true;
    m_partner = partner;
    TakeSides(w, p);
    return true;
}

bool CSnapWindow::OwnMove(const RECT& w, const RECT& p) {
    if (!m_snapped || Touches(p, w))
        return false;
    m_snapped = false;
    m_partner = nullptr;
    return true;
}

void CSnapWindow::OnOwnMove(HWND wnd) {
    RECT w, p;
    if (!m_snapped || !m_partner || !GetWindowRect(wnd, &w))
        return;
    if (!GetWindowRect(m_partner, &p)) {
        m_snapped = false;
        m_partner = nullptr;
        return;
    }
    OwnMove(w, p);
}

LRESULT CSnapWindow::OnPartnerMessage(HWND wnd, HWND partner, UINT msg, WPARAM wParam, LPARAM lParam) {
    bool snapped = IsSnappedTo(partner) && partner;
    RECT w, p;
    switch (msg) {
    case WM_DESTROY:
        if (wnd && IsWindow(wnd) && snapped) {
            DestroyWindow(wnd);
            m_snapped = false;
            m_partner = nullptr;
            return 1;
        }
        return 0;
    case WM_ACTIVATE:
        if (snapped)
            BehindPartner(wnd, partner, LOWORD(wParam) != WA_INACTIVE);
        return 0;
    case WM_ACTIVATEAPP:
        if (!m_snapped)
            return 0;
        if (wParam && snapped)
            BehindPartner(wnd, partner, true);
        else
            SetPos(wnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE, false);
        return 0;
    case WM_ENTERSIZEMOVE:
        if (wnd && GetWindowRect(wnd, &w) && GetWindowRect(partner, &p))
            BeginMove(w, p, snapped);
        return 0;
    case WM_MOVING:
    case WM_SIZING: {
        // the drag rectangle when given, so the window keeps up with the partner
        if (lParam)
            p = *reinterpret_cast<const RECT*>(lParam);
        else if (!GetWindowRect(partner, &p))
            return 0;
        POINT pos;
        if (wnd && GetWindowRect(wnd, &w) && Follow(p, w, snapped, pos))
            SetPos(wnd, partner, pos.x, pos.y, 0, 0, SWP_NOSIZE, true);
        return 0;
    }
    case WM_EXITSIZEMOVE:
        if (wnd && GetWindowRect(wnd, &w) && GetWindowRect(partner, &p))
            EndMove(partner, w, p);
        // Asked again because EndMove may just have snapped the window, which the value taken at
        // the top does not show.
        if (IsSnappedTo(partner))
            BehindPartner(wnd, partner, true);
        return 0;
    default:
        return 0;
    }
}

}  // namespace NsUtilCpp
