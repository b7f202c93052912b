// Geometry of the WLAN main window's children: every rectangle from the client size, the
// measured heights, the arrangement flags and the pane sizes, and the limits of a splitter
// drag. Plain arithmetic, so that both can be checked as tables.
#pragma once

// A child's place (x, y, width, height) in client coordinates.
struct ZwRect {
    int x, y, w, h;
    bool operator==(const ZwRect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

// The children that the layout places, in this order.
enum ZwChild : int {
    ZW_CAPTION_BAND,
    ZW_TREE_CAPTION,
    ZW_TREE,
    ZW_SPLIT_TREE,     // 11019
    ZW_RAPD_CAPTION,
    ZW_RAPD,
    ZW_RCD_CAPTION,
    ZW_RCD,
    ZW_RD_INFO,
    ZW_SPLIT_RD,       // 11029
    ZW_RD_DETAILS,
    ZW_AP_CAPTION,
    ZW_AP,
    ZW_SPLIT_AP,       // 11020
    ZW_CLIENT_CAPTION,
    ZW_CLIENT,
    ZW_WLC_CAPTION,
    ZW_WLC,
    ZW_NET_CAPTION,
    ZW_NET,
    ZW_SPLIT_WLC,      // 11034
    ZW_SPLIT_NET,      // 11035
    ZW_WLC_AP_CAPTION,
    ZW_WLC_AP,
    ZW_SPLIT_WLC_ROW,  // 11036
    ZW_SPLIT_WLC_LAST, // 11037
    ZW_WLC_CLIENT_CAPTION,
    ZW_WLC_CLIENT,
    ZW_CHILD_COUNT
};

// The stored pane sizes in pixels.
struct ZwPaneSizes {
    int aw = 280;   // "XSizeAPsList"
    int ah = 180;   // "YSizeAPsList"
    int cwH = 400;  // "XSizeAdjustHWLCControllersList"
    int cwV = 340;  // "XSizeAdjustVWLCControllersList"
    int rhH = 200;  // "YSizeAdjustHWLCControllersList"
    int rhV = 200;  // "YSizeAdjustVWLCControllersList"
    int nwV = 110;  // "XSizeAdjustVWLCNetworksList"
    int pwH = 200;  // "YSizeAdjustHWLCAPsList"
};

struct ZwLayoutInput {
    int width, height;  // client size
    int rebarBottom;    // 0 when the tool bar is hidden
    int statusHeight;   // 0 when the status bar is hidden
    int captionHeight;
    int treeWidth;
    int cx, cy;         // SM_CXEDGE, SM_CYEDGE
    bool apHorizontal;
    bool wlcHorizontal;
    bool wlcShown;      // the controller panes are on
    ZwPaneSizes sizes;
};

// Every child's rectangle; the controller panes get empty ones while they are off.
void ZwLayoutCompute(const ZwLayoutInput& in, ZwRect out[ZW_CHILD_COUNT]);

// The splitter position p of a drag that started at start, kept between start minus the
// extent of the pane before and start plus the extent of the pane after.
int ZwSplitterClamp(int start, int beforeExtent, int afterExtent, int p);
