// Geometry of the WLAN main window's children (see ZmZwLayout.h).
#include "wlan/window/ZmZwLayout.h"

// Turns the window measurements into child rectangles and limits splitter drags. All rectangles
// start empty, then the tree column is placed, and the rogue-detection, access point and
// controller groups are each fitted into the same area to its right, so their rectangles overlap.
// The arrangement flags choose how the last two groups are divided. In each group the last pane
// takes what the fixed sizes and splitters leave.
void ZwLayoutCompute(const ZwLayoutInput& in, ZwRect out[ZW_CHILD_COUNT])
{
    const int W = in.width, cx = in.cx, cy = in.cy, ch = in.captionHeight, tw = in.treeWidth;
    const int T = in.rebarBottom;
    const int A = in.height - T - in.statusHeight;
    const int B = T + A;
    const int L = T + ch;
    const int X = tw + 6 * cx;
    const int R = W - 6 * cx - tw;
    const ZwPaneSizes& s = in.sizes;
    for (int i = 0; i < ZW_CHILD_COUNT; ++i)
        out[i] = {0, 0, 0, 0};

    out[ZW_CAPTION_BAND] = {0, T, W, ch};
    out[ZW_TREE_CAPTION] = {0, T, tw, ch};
    out[ZW_TREE] = {0, L, tw, B - L};
    out[ZW_SPLIT_TREE] = {tw, T, 6 * cx, A};

    // both rogue-detection sides share the geometry
    const int h = B - L;
    const int lh = h - (h - L) / 4;
    out[ZW_RAPD_CAPTION] = out[ZW_RCD_CAPTION] = {X, T, R, ch};
    out[ZW_RAPD] = out[ZW_RCD] = {X, L, R, lh};
    out[ZW_RD_INFO] = {X, L, R, h};
    out[ZW_SPLIT_RD] = {X, L + lh, R, cy};
    out[ZW_RD_DETAILS] = {X, L + lh + cy, R, B - (L + lh + cy)};

    if (!in.apHorizontal) {
        // With W 1000, tw 200, cx 2 and aw 280, X is 212, the splitter stands at 492 and the
        // clients start at 494, 506 wide.
        const int cxs = X + s.aw + cx;
        out[ZW_AP_CAPTION] = {X, T, s.aw, ch};
        out[ZW_AP] = {X, L, s.aw, B - L};
        out[ZW_SPLIT_AP] = {X + s.aw, T, cx, B - T + cy};
        out[ZW_CLIENT_CAPTION] = {cxs, T, W - X - s.aw - cx, ch};
        out[ZW_CLIENT] = {cxs, L, W - X - s.aw - cx, B - L};
    } else {
        const int y = L + s.ah + cy;
        out[ZW_AP_CAPTION] = {X, T, R, ch};
        out[ZW_AP] = {X, L, R, s.ah};
        out[ZW_SPLIT_AP] = {X, L + s.ah, R, cy};
        out[ZW_CLIENT_CAPTION] = {X, y, R, ch};
        out[ZW_CLIENT] = {X, y + ch, R, B - (y + ch)};
    }

    if (!in.wlcShown)
        return;
    if (in.wlcHorizontal) {
        // Two panes on top, then two full-width rows. ZW_SPLIT_NET stays empty here, since the
        // network pane reaches the right edge.
        const int nx = X + s.cwH + cx, nw = W - X - s.cwH - cx;
        const int ay = L + s.rhH + cy;
        const int Y = ay + ch + s.pwH;
        out[ZW_WLC_CAPTION] = {X, T, s.cwH, ch};
        out[ZW_WLC] = {X, L, s.cwH, s.rhH};
        out[ZW_SPLIT_WLC] = {X + s.cwH, T, cx, ch + s.rhH};
        out[ZW_NET_CAPTION] = {nx, T, nw, ch};
        out[ZW_NET] = {nx, L, nw, s.rhH};
        out[ZW_SPLIT_WLC_ROW] = {X, L + s.rhH, R, cy};
        out[ZW_WLC_AP_CAPTION] = {X, ay, R, ch};
        out[ZW_WLC_AP] = {X, ay + ch, R, s.pwH};
        out[ZW_SPLIT_WLC_LAST] = {X, Y, R, cy};
        out[ZW_WLC_CLIENT_CAPTION] = {X, Y + cy, R, ch};
        out[ZW_WLC_CLIENT] = {X, Y + cy + ch, R, B - (Y + cy + ch)};
    } else {
        // Three panes side by side above the clients, so ZW_SPLIT_WLC_ROW stays empty. With X 212,
        // cx 2 and the default sizes, N is 554 and ax 666.
        const int N = X + s.cwV + cx;
        const int ax = N + s.nwV + cx;
        const int cyy = L + s.rhV + cy;
        out[ZW_WLC_CAPTION] = {X, T, s.cwV, ch};
        out[ZW_WLC] = {X, L, s.cwV, s.rhV};
        out[ZW_SPLIT_WLC] = {X + s.cwV, T, cx, ch + s.rhV};
        out[ZW_NET_CAPTION] = {N, T, s.nwV, ch};
        out[ZW_NET] = {N, L, s.nwV, s.rhV};
        out[ZW_SPLIT_NET] = {N + s.nwV, T, cx, ch + s.rhV};
        out[ZW_WLC_AP_CAPTION] = {ax, T, W - ax, ch};
        out[ZW_WLC_AP] = {ax, L, W - ax, s.rhV};
        out[ZW_SPLIT_WLC_LAST] = {X, L + s.rhV, R, cy};
        out[ZW_WLC_CLIENT_CAPTION] = {X, cyy, R, ch};
        out[ZW_WLC_CLIENT] = {X, cyy + ch, R, B - (cyy + ch)};
    }
}

// A drag from 300 with extents 100 and 200 may go from 200 to 500, so 150 gives 200 and 600 gives
// 500. Neither pane can thus shrink below zero.
int ZwSplitterClamp(int start, int beforeExtent, int afterExtent, int p)
{
    const int low = start - beforeExtent, high = start + afterExtent;
    return p < low ? low : p > high ? high : p;
}
