// The WLAN main window's layout as a table: arrangement and pane sizes to the rectangles of
// the children, and the limits of a splitter drag.
#include <gtest/gtest.h>

#include <vector>

#include "wlan/window/ZmZwLayout.h"

namespace {

// 1000 x 700 client pixels, rebar 30, status bar 20, caption 22, edges 2, the default sizes.
ZwLayoutInput Base()
{
    // The braces initialise the whole input, so a field not set below, such as apHorizontal or the
    // stored sizes, keeps the value they give it. The first case of the table shows the pane sizes
    // that follow: the access points get 280, as 212 + 280 = 492 is where their splitter begins.
    ZwLayoutInput in = {};
    in.width = 1000;
    in.height = 700;
    in.rebarBottom = 30;
    in.statusHeight = 20;
    in.captionHeight = 22;
    in.treeWidth = 200;
    in.cx = in.cy = 2;
    in.wlcHorizontal = true;
    in.wlcShown = true;
    return in;
}

struct Expected {
    ZwChild child;
    ZwRect rect;
};

// A case may name a few children instead of all ZW_CHILD_COUNT of them; a child it leaves out is
// not compared.
struct Case {
    const char* name;
    ZwLayoutInput in;
    std::vector<Expected> expected;
};

// Takes a plain function pointer, to which a lambda without captures converts; one that captures
// would not compile here. The change is made on a fresh Base(), so no case inherits from another.
ZwLayoutInput With(void (*change)(ZwLayoutInput&))
{
    ZwLayoutInput in = Base();
    change(in);
    return in;
}

TEST(Layout, RectanglesOfTheArrangements)
{
    // In the first case 700 - 30 - 20 - 22 leaves 628 for a pane of full height, and the panes
    // right of the tree begin at 200 + 12 = 212. ZW_RAPD gets 628 - (628 - 52) / 4 = 484, which
    // puts ZW_SPLIT_RD at 52 + 484 = 536. Four zeros stand for a child that the arrangement does
    // not use.
    const Case cases[] = {
        {"defaults, vertical access points, horizontal controllers",
         Base(),
         {{ZW_CAPTION_BAND, {0, 30, 1000, 22}},
          {ZW_TREE_CAPTION, {0, 30, 200, 22}},
          {ZW_TREE, {0, 52, 200, 628}},
          {ZW_SPLIT_TREE, {200, 30, 12, 650}},
          {ZW_AP_CAPTION, {212, 30, 280, 22}},
          {ZW_AP, {212, 52, 280, 628}},
          {ZW_SPLIT_AP, {492, 30, 2, 652}},
          {ZW_CLIENT_CAPTION, {494, 30, 506, 22}},
          {ZW_CLIENT, {494, 52, 506, 628}},
          {ZW_RAPD, {212, 52, 788, 484}},
          {ZW_RCD, {212, 52, 788, 484}},
          {ZW_RAPD_CAPTION, {212, 30, 788, 22}},
          {ZW_RD_INFO, {212, 52, 788, 628}},
          {ZW_SPLIT_RD, {212, 536, 788, 2}},
          {ZW_RD_DETAILS, {212, 538, 788, 142}},
          {ZW_WLC_CAPTION, {212, 30, 400, 22}},
          {ZW_WLC, {212, 52, 400, 200}},
          {ZW_SPLIT_WLC, {612, 30, 2, 222}},
          {ZW_NET_CAPTION, {614, 30, 386, 22}},
          {ZW_NET, {614, 52, 386, 200}},
          {ZW_SPLIT_WLC_ROW, {212, 252, 788, 2}},
          {ZW_WLC_AP_CAPTION, {212, 254, 788, 22}},
          {ZW_WLC_AP, {212, 276, 788, 200}},
          {ZW_SPLIT_WLC_LAST, {212, 476, 788, 2}},
          {ZW_WLC_CLIENT_CAPTION, {212, 478, 788, 22}},
          {ZW_WLC_CLIENT, {212, 500, 788, 180}},
          {ZW_SPLIT_NET, {0, 0, 0, 0}}}},
        {"horizontal access points",
         With([](ZwLayoutInput& in) { in.apHorizontal = true; }),
         {{ZW_AP_CAPTION, {212, 30, 788, 22}},
          {ZW_AP, {212, 52, 788, 180}},
          {ZW_SPLIT_AP, {212, 232, 788, 2}},
          {ZW_CLIENT_CAPTION, {212, 234, 788, 22}},
          {ZW_CLIENT, {212, 256, 788, 424}}}},
        {"vertical controllers",
         With([](ZwLayoutInput& in) { in.wlcHorizontal = false; }),
         {{ZW_WLC_CAPTION, {212, 30, 340, 22}},
          {ZW_WLC, {212, 52, 340, 200}},
          {ZW_SPLIT_WLC, {552, 30, 2, 222}},
          {ZW_NET_CAPTION, {554, 30, 110, 22}},
          {ZW_NET, {554, 52, 110, 200}},
          {ZW_SPLIT_NET, {664, 30, 2, 222}},
          {ZW_WLC_AP_CAPTION, {666, 30, 334, 22}},
          {ZW_WLC_AP, {666, 52, 334, 200}},
          {ZW_SPLIT_WLC_LAST, {212, 252, 788, 2}},
          {ZW_WLC_CLIENT_CAPTION, {212, 254, 788, 22}},
          {ZW_WLC_CLIENT, {212, 276, 788, 404}},
          {ZW_SPLIT_WLC_ROW, {0, 0, 0, 0}}}},
        {"controller support off",
         With([](ZwLayoutInput& in) { in.wlcShown = false; }),
         {{ZW_WLC, {0, 0, 0, 0}}, {ZW_SPLIT_WLC, {0, 0, 0, 0}}, {ZW_WLC_CLIENT, {0, 0, 0, 0}}, {ZW_AP, {212, 52, 280, 628}}}},
        {"bars hidden, tree of width 0, stored sizes",
         With([](ZwLayoutInput& in) {
             in.rebarBottom = 0;
             in.statusHeight = 0;
             in.treeWidth = 0;
             // The 100 comes back as the width of ZW_AP, 150 and 50 as width and height of ZW_WLC,
             // and 60 as the height of ZW_WLC_AP. That last pane starts at 96: 22 + 50, then a
             // splitter of 2 and a caption of 22.
             in.sizes.aw = 100;
             in.sizes.cwH = 150;
             in.sizes.rhH = 50;
             in.sizes.pwH = 60;
         }),
         {{ZW_TREE, {0, 22, 0, 678}},
          {ZW_SPLIT_TREE, {0, 0, 12, 700}},
          {ZW_AP, {12, 22, 100, 678}},
          {ZW_CLIENT, {114, 22, 886, 678}},
          {ZW_WLC, {12, 22, 150, 50}},
          {ZW_NET, {164, 22, 836, 50}},
          {ZW_WLC_AP, {12, 96, 988, 60}},
          {ZW_WLC_CLIENT, {12, 180, 988, 520}},
          // h = 678, lh = 678 - (678 - 22) / 4
          {ZW_RAPD, {12, 22, 988, 514}}}},
    };
    for (const Case& c : cases) {
        // The array is not initialised and is indexed by ZwChild, so ZwLayoutCompute has to write
        // each child compared below, including the zeros of an unused one.
        ZwRect out[ZW_CHILD_COUNT];
        ZwLayoutCompute(c.in, out);
        for (const Expected& e : c.expected) {
            const ZwRect& r = out[e.child];
            EXPECT_TRUE(r == e.rect) << c.name << ", child " << e.child << ": " << r.x << "," << r.y << " " << r.w
                                     << "x" << r.h;
        }
    }
}

TEST(Layout, SplitterDragStaysBetweenThePanes)
{
    struct Drag {
        int start, before, after, p, result;
    };
    // The limits are start - before and start + after: 200 - 196 = 4 and 200 + 276 = 476, so a
    // request of 900 ends at 476. In the up-down rows 536 + 138 = 674 cuts the request of 700. The
    // request is a position, not a distance, which is why 536 from a start of 536 means no move.
    const Drag drags[] = {
        {200, 196, 276, 0, 4},        // far left: the pane before shrinks to nothing
        {200, 196, 276, -50, 4},      // beyond the window too
        {200, 196, 276, 300, 300},    // inside
        {200, 196, 276, 900, 476},    // far right: the pane after shrinks to nothing
        {536, 480, 138, 700, 674},    // up-down
        {536, 480, 138, 536, 536},    // no move
    };
    for (const Drag& d : drags)
        EXPECT_EQ(ZwSplitterClamp(d.start, d.before, d.after, d.p), d.result) << d.start << " to " << d.p;
}

}  // namespace
