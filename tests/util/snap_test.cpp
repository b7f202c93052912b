// Window snapping: the geometry on rectangle tables, then two real windows.
#include <gtest/gtest.h>

#include <windows.h>

#include "util/CSnapWindow.h"

using NsUtilCpp::CSnapWindow;

namespace {

RECT R(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

std::string Str(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

RECT Moved(const RECT& r, POINT to) {
    return R(to.x, to.y, to.x + r.right - r.left, to.y + r.bottom - r.top);
}

}  // namespace

TEST(SnapGeometry, Adjacency) {
    const RECT a = R(0, 0, 100, 100);
    const struct { RECT b; bool touches; } cases[] = {
        {R(110, 0, 200, 100), true},     // right, 10 apart
        {R(111, 0, 200, 100), false},    // right, 11 apart
        {R(90, 20, 200, 50), true},      // right edge overlapped by 10
        {R(110, 100, 200, 200), true},   // right, sharing only the bottom line
        {R(110, 101, 200, 200), false},  // right, below the bottom
        {R(-100, 0, -10, 100), true},    // left
        {R(-100, 0, -11, 100), false},
        {R(0, 110, 100, 200), true},     // below
        {R(50, 111, 100, 200), false},
        {R(-50, 105, 0, 200), true},     // below, sharing only the left line
        {R(0, -100, 100, -10), true},    // above
        {R(0, -100, 100, -11), false},
        {R(300, 300, 400, 400), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSnapWindow::Touches(a, c.b), c.touches) << Str(c.b);
        EXPECT_EQ(CSnapWindow::Touches(c.b, a), c.touches) << Str(c.b);
    }
}

TEST(SnapGeometry, Placing) {
    const RECT w = R(7, 9, 57, 49);  // 50 by 40
    const RECT p = R(100, 100, 300, 250);
    const struct { int side; LONG x, y; } cases[] = {
        {0, 50, 100}, {2, 100, 60}, {3, 100, 250}, {1, 300, 100}, {7, 300, 100}, {-1, 300, 100}};
    for (const auto& c : cases) {
        POINT pt = CSnapWindow::PlacePosition(w, p, c.side);
        EXPECT_EQ(pt.x, c.x) << c.side;
        EXPECT_EQ(pt.y, c.y) << c.side;
    }
}

// A snapped window follows each move of its partner on its side.
TEST(SnapGeometry, FollowKeepsTheSideAndOffsets) {
    const struct {
        const char* what;
        RECT p, w;      // at the begin of the move
        RECT r1;        // the partner's first new rectangle
        POINT at1;      // where the window goes
        RECT r2;        // a second step of the same move
        POINT at2;
        int hOffset, vOffset;  // after the second step
    } cases[] = {
        {"right, lower", R(0, 0, 100, 100), R(100, 20, 150, 80),
         R(30, 40, 130, 140), {130, 60}, R(0, 0, 150, 100), {150, 20}, 100, 20},
        {"right, higher", R(0, 50, 100, 150), R(100, 20, 150, 80),
         R(0, 70, 100, 170), {100, 40}, R(10, 50, 110, 150), {110, 20}, 100, 30},
        {"right, partner shrinks above the window's top", R(0, 0, 100, 100), R(100, 60, 150, 120),
         R(0, 0, 100, 50), {100, 50}, R(0, 0, 100, 40), {100, 40}, 100, 40},
        {"left", R(100, 0, 200, 100), R(50, 0, 100, 100),
         R(120, 10, 220, 110), {70, 10}, R(90, 0, 190, 100), {40, 0}, 50, 0},
        {"below, rightward", R(0, 0, 100, 100), R(20, 100, 80, 150),
         R(10, 10, 110, 110), {30, 110}, R(0, 0, 15, 100), {15, 100}, 15, 100},
        {"above", R(0, 100, 100, 200), R(0, 50, 100, 100),
         R(5, 110, 105, 210), {5, 60}, R(0, 100, 100, 190), {0, 50}, 0, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSnapWindow snap;
        snap.SetSnapped(true);
        snap.BeginMove(c.w, c.p, true);
        POINT pos;
        ASSERT_TRUE(snap.Follow(c.r1, c.w, true, pos));
        EXPECT_EQ(pos.x, c.at1.x);
        EXPECT_EQ(pos.y, c.at1.y);
        RECT s = Moved(c.w, pos);
        ASSERT_TRUE(snap.Follow(c.r2, s, true, pos));
        EXPECT_EQ(pos.x, c.at2.x);
        EXPECT_EQ(pos.y, c.at2.y);
        EXPECT_EQ(snap.HorizontalOffset(), c.hOffset);
        EXPECT_EQ(snap.VerticalOffset(), c.vOffset);
    }
}

TEST(SnapGeometry, NoFollowWithoutSideOrForAnotherPartner) {
    POINT pos;
    CSnapWindow apart;  // snapped, but the move began with the windows apart
    apart.SetSnapped(true);
    apart.BeginMove(R(300, 0, 400, 100), R(0, 0, 100, 100), true);
    EXPECT_FALSE(apart.Follow(R(10, 0, 110, 100), R(300, 0, 400, 100), true, pos));
    EXPECT_EQ(Str(apart.StartRect()), "300,0,400,100");

    CSnapWindow other;
    other.SetSnapped(true);
    other.BeginMove(R(100, 0, 200, 100), R(0, 0, 100, 100), false);
    EXPECT_FALSE(other.Follow(R(10, 0, 110, 100), R(100, 0, 200, 100), false, pos));
}

// An unsnapped window is pulled to the partner when the partner comes close to
// it, goes back when the partner moves on, and snaps when the move ends touching.
TEST(SnapGeometry, PullAndSnapAtTheEndOfTheMove) {
    const struct {
        const char* what;
        RECT p, w, r;
        POINT at;
        bool snaps;
    } cases[] = {
        {"15 px right, partner moves 10 right", R(0, 0, 100, 100), R(115, 0, 165, 100),
         R(10, 0, 110, 100), {110, 0}, true},
        {"25 px right, partner moves 10 right", R(0, 0, 100, 100), R(125, 0, 175, 100),
         R(10, 0, 110, 100), {125, 0}, false},
        {"left of the partner", R(0, 0, 100, 100), R(-65, 0, -15, 100),
         R(-10, 0, 90, 100), {-60, 0}, true},
        {"above the partner", R(0, 100, 100, 200), R(0, 40, 100, 85),
         R(0, 92, 100, 192), {0, 47}, true},
        {"below the partner", R(0, 0, 100, 100), R(0, 118, 100, 160),
         R(0, 12, 100, 112), {0, 112}, true},
    };
    HWND partner = reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x1234));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSnapWindow snap;
        snap.BeginMove(c.w, c.p, false);
        POINT pos;
        ASSERT_TRUE(snap.Follow(c.r, c.w, false, pos));
        EXPECT_EQ(pos.x, c.at.x);
        EXPECT_EQ(pos.y, c.at.y);
        EXPECT_EQ(snap.EndMove(partner, Moved(c.w, pos), c.r), c.snaps);
        EXPECT_EQ(snap.IsSnappedTo(partner), c.snaps);
        EXPECT_EQ(snap.IsSnappedTo(nullptr), c.snaps);
    }

    // pulled during the move, then the partner moves away again: back to the start
    CSnapWindow snap;
    const RECT w = R(115, 0, 165, 100);
    snap.BeginMove(w, R(0, 0, 100, 100), false);
    POINT pos;
    ASSERT_TRUE(snap.Follow(R(10, 0, 110, 100), w, false, pos));
    EXPECT_EQ(pos.x, 110);
    ASSERT_TRUE(snap.Follow(R(-40, 0, 60, 100), Moved(w, pos), false, pos));
    EXPECT_EQ(pos.x, 115);
    EXPECT_FALSE(snap.EndMove(partner, w, R(-40, 0, 60, 100)));
}

TEST(SnapGeometry, DraggingTheWindowAwayUnsnapsIt) {
    HWND partner = reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x1234));
    CSnapWindow snap;
    ASSERT_TRUE(snap.EndMove(partner, R(100, 0, 150, 100), R(0, 0, 100, 100)));
    EXPECT_FALSE(snap.OwnMove(R(110, 0, 160, 100), R(0, 0, 100, 100)));  // 10 px: still snapped
    EXPECT_TRUE(snap.IsSnappedTo(partner));
    EXPECT_TRUE(snap.OwnMove(R(111, 0, 161, 100), R(0, 0, 100, 100)));
    EXPECT_FALSE(snap.IsSnappedTo(nullptr));
    EXPECT_EQ(snap.GetPartner(), nullptr);
    EXPECT_FALSE(snap.OwnMove(R(100, 0, 150, 100), R(0, 0, 100, 100)));  // back again: no snap
    EXPECT_FALSE(snap.IsSnappedTo(nullptr));
}

namespace {

HWND MakeWindow(int x, int y, int w, int h) {
    static ATOM atom = 0;
    if (!atom) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "SnapTestWindow";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        atom = RegisterClassA(&wc);
    }
    return CreateWindowExA(0, "SnapTestWindow", "t", WS_POPUP | WS_BORDER | WS_VISIBLE, x, y, w, h, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

RECT WindowRect(HWND h) {
    RECT r = {};
    GetWindowRect(h, &r);
    return r;
}

}  // namespace

TEST(SnapWindows, TwoRealWindows) {
    HWND p = MakeWindow(100, 100, 300, 200);
    HWND w = MakeWindow(0, 0, 150, 120);
    ASSERT_TRUE(p && w);
    CSnapWindow snap;
    snap.SetZOrderFlag(true);
    ASSERT_TRUE(snap.SnapTo(w, p, 1, false));
    snap.SetSnapped(true);
    EXPECT_EQ(Str(WindowRect(w)), "400,100,550,220");
    EXPECT_TRUE(CSnapWindow::Touches(w, p));

    // the partner is dragged by 50, 30
    snap.OnPartnerMessage(w, p, WM_ENTERSIZEMOVE, 0, 0);
    RECT to = R(150, 130, 450, 330);
    snap.OnPartnerMessage(w, p, WM_MOVING, 0, reinterpret_cast<LPARAM>(&to));
    SetWindowPos(p, nullptr, 150, 130, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    snap.OnPartnerMessage(w, p, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(Str(WindowRect(w)), "450,130,600,250");
    EXPECT_EQ(GetWindow(p, GW_HWNDNEXT), w);  // directly behind its partner

    // dragged away by the user: it stays and is no longer destroyed with the partner
    SetWindowPos(w, nullptr, 470, 130, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    snap.OnOwnMove(w);
    EXPECT_FALSE(snap.IsSnappedTo(p));
    EXPECT_EQ(snap.OnPartnerMessage(w, p, WM_DESTROY, 0, 0), 0);
    EXPECT_TRUE(IsWindow(w));

    // the partner comes back against it and the move ends there: snapped again
    snap.OnPartnerMessage(w, p, WM_ENTERSIZEMOVE, 0, 0);
    SetWindowPos(p, nullptr, 165, 130, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    snap.OnPartnerMessage(w, p, WM_MOVING, 0, 0);
    snap.OnPartnerMessage(w, p, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(Str(WindowRect(w)), "465,130,615,250");
    EXPECT_TRUE(snap.IsSnappedTo(p));

    EXPECT_EQ(snap.OnPartnerMessage(w, p, WM_DESTROY, 0, 0), 1);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(snap.IsSnappedTo(nullptr));
    DestroyWindow(p);
}
