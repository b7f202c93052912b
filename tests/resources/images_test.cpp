// The program's built images: every icon and strip the windows load, at the sizes they load
// them, tool-bar buttons that can be told apart, device states that differ in shape, and
// search animations the animation control plays.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/common/ZmCWindow_res.h"
#include "app/common/ZmDlg_res.h"
#include "app/zm/ZmCWndZm_res.h"
#include "app/zm/ZmTray.h"
#include "discovery/DeviceFind_res.h"
#include "views/ZmBTScan_res.h"
#include "views/ZmCGraph_res.h"
#include "views/ZmCP2PAdjust_res.h"
#include "views/ZmCPing_res.h"
#include "views/ZmCRadioFieldOptimization_res.h"
#include "views/ZmCSMSSend_res.h"
#include "views/ZmDHCP_res.h"
#include "views/ZmGuestport_res.h"
#include "views/ZmSyslog_res.h"
#include "views/ZmUTMCFCategory_res.h"
#include "views/ZmUTMCFLog_res.h"
#include "views/zmSMS_res.h"
#include "views/zmVolumeBudget_res.h"
#include "views/zmacc_res.h"
#include "views/zmactlog_res.h"
#include "views/zmfirewl_res.h"
#include "views/zmvpn_res.h"
#include "wlan/model/ZmCDevZw_res.h"
#include "wlan/window/ZmCWndZw_res.h"

namespace {

// The module of the running test program, so the resources have to be linked into this executable
// for the lookups to find them.
HMODULE Self() { return GetModuleHandleA(nullptr); }

#pragma pack(push, 2)
// Mirrors one entry of the icon group resource, which takes 14 bytes. Without the packing of 2 the
// DWORD would round the struct up to 16, and from the second entry on the fields would be read
// from the wrong place.
struct GroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bits;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// The images of an icon group: (width, height, bits, icon resource id).
std::vector<GroupEntry> GroupOf(unsigned id)
{
    std::vector<GroupEntry> out;
    HRSRC res = FindResourceA(Self(), MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(14));   // RT_GROUP_ICON
    // A missing group gives an empty list, which callers have to check.
    if (!res)
        return out;
    auto* dir = static_cast<const WORD*>(LockResource(LoadResource(Self(), res)));
    // Three WORDs come before the entries: a reserved one, the type and the count, which the next
    // line reads as dir[2].
    auto* entries = reinterpret_cast<const GroupEntry*>(dir + 3);
    out.assign(entries, entries + dir[2]);
    return out;
}

// Pixels (0xRRGGBB, top row first) of an image list image drawn on the background colour.
std::vector<DWORD> Pixels(HIMAGELIST list, int index, int edge, COLORREF background = RGB(255, 255, 255))
{
    BITMAPINFO info = {};
    // The negative height asks for a top-down bitmap, so pixel (x, y) is at y * edge + x. With 32
    // bits there is no padding between rows.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), edge, -edge, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, edge, edge};
    HBRUSH brush = CreateSolidBrush(background);
    // The transparent drawing below leaves masked pixels untouched, so the background has to be
    // there first.
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ImageList_Draw(list, index, dc, 0, 0, ILD_TRANSPARENT);
    // GDI may batch its drawing; the flush makes sure that it has reached the memory before that
    // is read directly.
    GdiFlush();
    // Copied before DeleteObject, which frees the memory behind bits.
    std::vector<DWORD> out(static_cast<DWORD*>(bits), static_cast<DWORD*>(bits) + edge * edge);
    // A bitmap should not be deleted while it is selected into a device context, hence this order.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    // The top byte is not part of the colour and may differ after drawing, so it is cleared to let
    // pixels be compared as whole numbers.
    for (DWORD& p : out)
        p &= 0xFFFFFF;
    return out;
}

// A COLORREF has red in its lowest byte, but the pixels read back have blue there, so this colour
// appears as 0x030201 in the comparisons below.
const COLORREF kBackground = RGB(3, 2, 1);

// The weights add up to 100, so the result stays within 0 to 255. Pure red gives 76, pure green
// 150 and pure blue 28.
int Grey(DWORD p) { return (((p >> 16) & 255) * 30 + ((p >> 8) & 255) * 59 + (p & 255) * 11) / 100; }

// Edges of a picture: where the brightness steps clearly to the right or downwards.
std::vector<bool> Edges(const std::vector<DWORD>& px, int edge)
{
    std::vector<bool> out(px.size());
    for (int y = 0; y < edge; ++y)
        for (int x = 0; x < edge; ++x) {
            int g = Grey(px[y * edge + x]);
            // The last column has no neighbour to the right and the last row none below, so the
            // bound is tested before the pixel is read. A step must exceed 40: red beside blue is
            // 76 against 28 and counts as an edge.
            bool right = x + 1 < edge && std::abs(g - Grey(px[y * edge + x + 1])) > 40;
            bool down = y + 1 < edge && std::abs(g - Grey(px[(y + 1) * edge + x])) > 40;
            out[y * edge + x] = right || down;
        }
    return out;
}

// Pixels where one picture has an edge and the other not: a change of shape; a change of
// colour alone moves no edge.
int ShapeDifference(const std::vector<DWORD>& a, const std::vector<DWORD>& b, int edge = 16)
{
    // Both pictures must have edge * edge pixels, since the loop takes its length from the first
    // and indexes the second with it.
    std::vector<bool> ea = Edges(a, edge), eb = Edges(b, edge);
    int n = 0;
    for (size_t i = 0; i < ea.size(); ++i)
        n += ea[i] != eb[i];
    return n;
}

// A strip bitmap as the windows load it: one image list of 16-pixel images over the magenta mask.
HIMAGELIST Strip(unsigned id, int* width = nullptr)
{
    // Loading as a DIB section keeps the stored colours instead of converting them to the
    // display's, so the magenta for the mask still matches exactly.
    auto* bitmap = static_cast<HBITMAP>(LoadImageA(Self(), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap)
        return nullptr;
    BITMAP b = {};
    GetObjectA(bitmap, sizeof b, &b);
    // Set before the height is checked, so the caller gets the width even when no list is made.
    if (width)
        *width = b.bmWidth;
    // A bitmap of any other height is not a strip of 16-pixel images and gives null, just like a
    // missing one. Otherwise the caller owns the list and has to destroy it.
    HIMAGELIST list = b.bmHeight == 16 ? ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, b.bmWidth / 16, 0) : nullptr;
    if (list)
        ImageList_AddMasked(list, bitmap, RGB(255, 0, 255));
    // The image list holds its own copy of the pixels, so the bitmap can go.
    DeleteObject(bitmap);
    return list;
}

// Takes icons with consecutive resource IDs, so the image index is the ID minus first. The icons
// are loaded as shared and must not be destroyed here; the list returned belongs to the caller.
HIMAGELIST Icons(unsigned first, int count, int edge)
{
    HIMAGELIST list = ImageList_Create(edge, edge, ILC_COLOR32 | ILC_MASK, count, 0);
    for (int i = 0; i < count; ++i)
        ImageList_AddIcon(list, static_cast<HICON>(LoadImageA(Self(), MAKEINTRESOURCEA(first + i), IMAGE_ICON, edge,
                                                              edge, LR_SHARED)));
    return list;
}

BOOL CALLBACK CollectId(HMODULE, LPCSTR, LPSTR name, LONG_PTR list)
{
    // A resource name is either a number or a pointer to a string. Named ones are skipped, since
    // the number would be meaningless.
    if (IS_INTRESOURCE(name))
        reinterpret_cast<std::vector<unsigned>*>(list)->push_back(static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name)));
    return TRUE;
}

// A run of icons with consecutive IDs that share the same required sizes.
struct IconCase {
    unsigned first;
    int count;
    std::vector<int> sizes;   // square edges the windows ask for
};

// Ids by the headers the windows use; sizes as they load them (16 small, 20 in 20-pixel lists
// and trays, 32 for window classes).
const IconCase kIcons[] = {
    {IDI_MAIN_ZM, 1, {16, 20, 32}},
    {IDI_MAIN_ZW, 1, {16, 20, 32}},
    {IDI_QUESTION_EXIT, 1, {16, 32}},
    {IDI_HELP_WINDOW, 1, {16, 32}},
    {IDI_TOOLBAR_FIRST, 22, {16}},
    {IDI_ZW_TOOLBAR_FIRST, 22, {16}},
    {IDI_SEARCH_FIRST, 4, {16}},
    {IDI_ZW_TRAY_FIRST, 3, {16, 20}},
    {IDI_ZW_FINDER_FIRST, 3, {16}},
    {IDI_DEVFIND, 1, {16, 32}},
    {IDI_PING, 1, {16, 32}},
    {IDI_GRAPH, 1, {16, 32}},
    {IDI_P2PADJUST, 1, {16, 32}},
    {IDI_SMS_SEND, 1, {16, 32}},
    {IDI_VOLUMEBUDGET_ADD, 1, {16, 32}},
    {IDI_RADIOFIELDOPTI, 1, {16, 32}},
    {IDI_ACC, 1, {16, 32}},
    {IDI_ACTIVITYLOG, 1, {16, 32}},
    {IDI_DHCP, 1, {16, 32}},
    {IDI_GUESTPORT, 1, {16, 32}},
    {IDI_FW, 1, {16, 32}},
    {IDI_SMS, 1, {16, 32}},
    {IDI_SYSLOG, 1, {16, 32}},
    {IDI_CFCAT, 1, {16, 32}},
    {IDI_CFLOG, 1, {16, 32}},
    {IDI_VPN, 1, {16, 32}},
    {IDI_VOLUMEBUDGET, 1, {16, 32}},
    {IDI_BTSCAN, 1, {16, 32}},
};

// Works on the raw resources, because LoadImage would scale another size to fit and hide a missing
// one. The listed icons are checked for size, depth and alpha, and then the enumerated groups for
// their three sizes.
TEST(Images, EveryIconHasTheSizesTheWindowsLoadWithAlpha)
{
    for (const IconCase& c : kIcons) {
        for (int i = 0; i < c.count; ++i) {
            unsigned id = c.first + i;
            std::vector<GroupEntry> group = GroupOf(id);
            ASSERT_FALSE(group.empty()) << "icon " << id;
            for (int edge : c.sizes) {
                const GroupEntry* hit = nullptr;
                for (const GroupEntry& e : group)
                    if (e.width == edge && e.height == edge)
                        hit = &e;
                ASSERT_NE(hit, nullptr) << "icon " << id << " has no " << edge << " pixel image";
                EXPECT_EQ(hit->bits, 32) << "icon " << id;
                // the 32-bit image keeps the theme's alpha: some pixels see-through, some half
                HRSRC res = FindResourceA(Self(), MAKEINTRESOURCEA(hit->id), MAKEINTRESOURCEA(3));   // RT_ICON
                ASSERT_NE(res, nullptr) << "icon " << id;
                auto* header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(Self(), res)));
                // A 32-bit image has no colour table, so the pixels follow the header directly.
                // They are four bytes each with alpha last, at 4 * p + 3.
                auto* px = reinterpret_cast<const BYTE*>(header + 1);
                int half = 0;
                for (int p = 0; p < edge * edge; ++p)
                    half += px[4 * p + 3] > 0 && px[4 * p + 3] < 255;
                EXPECT_GT(half, 0) << "icon " << id << " at " << edge;
            }
        }
    }
    // every other icon of the script has the small, the 20-pixel and the window size
    std::vector<unsigned> all;
    EnumResourceNamesA(Self(), MAKEINTRESOURCEA(14), CollectId, reinterpret_cast<LONG_PTR>(&all));
    // Keeps the loop below from passing merely because the enumeration found few icons or none.
    EXPECT_GE(all.size(), 60u);
    for (unsigned id : all) {
        if (id == IDI_REBAR_BAND)
            continue;
        // One bit per size: 1 for 16, 2 for 20 and 4 for 32 pixels. All three give 7, and further
        // sizes in the group do no harm.
        int sizes = 0;
        for (const GroupEntry& e : GroupOf(id))
            sizes |= (e.width == 16 && e.height == 16 ? 1 : 0) | (e.width == 20 && e.height == 20 ? 2 : 0) |
                     (e.width == 32 && e.height == 32 ? 4 : 0);
        EXPECT_EQ(sizes, 7) << "icon " << id;
    }
    // the rebar's band image is 80 by 25
    bool band = false;
    for (const GroupEntry& e : GroupOf(IDI_REBAR_BAND))
        band |= e.width == 80 && e.height == 25;
    EXPECT_TRUE(band);
}

// The image index is the position in the strip, so a picture too many or too few would shift
// others. The tree strip needs 142 * 16 = 2272 pixels in width.
TEST(Images, StripsHaveTheirImageCountAndAMask)
{
    struct {
        unsigned id;
        int count;
    } const strips[] = {{IDB_TREE_IMAGES, 142}, {IDB_WLAN_IMAGES, 22}, {IDB_TRAY_STATUS, 3}};
    for (const auto& s : strips) {
        int width = 0;
        HIMAGELIST list = Strip(s.id, &width);
        ASSERT_NE(list, nullptr) << "bitmap " << s.id;
        EXPECT_EQ(width, 16 * s.count) << "bitmap " << s.id;
        EXPECT_EQ(ImageList_GetImageCount(list), s.count) << "bitmap " << s.id;
        // the mask leaves the background around the pictures
        int background = 0;
        for (int i = 0; i < s.count; ++i)
            for (DWORD p : Pixels(list, i, 16, kBackground))
                background += p == 0x030201;
        // Requires more than 16 uncovered pixels per image on average; if the magenta were not
        // masked, none would show the background.
        EXPECT_GT(background, 16 * s.count) << "bitmap " << s.id;
        ImageList_Destroy(list);
    }
    // the overlays of the device tree cover only a corner
    HIMAGELIST tree = Strip(IDB_TREE_IMAGES);
    for (int overlay : {31, 45, 46, 124, 125}) {
        int background = 0;
        for (DWORD p : Pixels(tree, overlay, 16, kBackground))
            background += p == 0x030201;
        // More than 128 of the 256 pixels must stay free, so that the device picture beneath an
        // overlay remains recognisable.
        EXPECT_GT(background, 16 * 16 / 2) << "overlay image " << overlay;
    }
    ImageList_Destroy(tree);
}

// Compares all 231 pairs of the 22 buttons by shape, so two buttons that differ in colour alone
// fail.
TEST(Images, NoTwoToolbarButtonsShareAnImage)
{
    HIMAGELIST list = Icons(IDI_TOOLBAR_FIRST, 22, 16);
    // Ensures that each icon was added; otherwise the indices would no longer match the buttons.
    ASSERT_EQ(ImageList_GetImageCount(list), 22);
    std::vector<std::vector<DWORD>> images;
    for (int i = 0; i < 22; ++i)
        images.push_back(Pixels(list, i, 16));
    for (int i = 0; i < 22; ++i)
        for (int j = i + 1; j < 22; ++j)
            EXPECT_GT(ShapeDifference(images[i], images[j]), 8) << "buttons " << i << " and " << j;
    ImageList_Destroy(list);
}

// Compares pictures for states a user must tell apart. The indices are positions in the strips and
// tray icons, so they have to follow when pictures are moved.
TEST(Images, DeviceStatesDifferInShape)
{
    struct Case {
        const char* what;
        HIMAGELIST list;
        int a, b;
    };
    HIMAGELIST tree = Strip(IDB_TREE_IMAGES), wlan = Strip(IDB_WLAN_IMAGES), tray = Strip(IDB_TRAY_STATUS);
    HIMAGELIST zwTray = Icons(IDI_ZW_TRAY_FIRST, 3, 16);
    const Case cases[] = {
        {"device answering / no answer", tree, 21, 20},
        {"device answering / connecting", tree, 21, 22},
        {"interface up / down", tree, 42, 43},
        {"tray answering / not answering", tray, 0, 2},
        {"tray answering / connecting", tray, 0, 1},
        {"tray connecting / not answering", tray, 1, 2},
        {"WLAN tray answering / not answering", zwTray, 0, 2},
        {"WLAN tray answering / connecting", zwTray, 0, 1},
        {"access point answering / silent", wlan, 2, 1},
        {"controller answering / silent", wlan, 19, 18},
        {"client associated / rejected", wlan, 3, 4},
    };
    // More than 8 of the 256 pixels must change between edge and no edge; smaller differences
    // count as the same shape.
    for (const Case& c : cases)
        EXPECT_GT(ShapeDifference(Pixels(c.list, c.a, 16), Pixels(c.list, c.b, 16)), 8) << c.what;
    for (HIMAGELIST l : {tree, wlan, tray, zwTray})
        ImageList_Destroy(l);
}

TEST(Images, SearchAnimationsPlay)
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_ANIMATE_CLASS};
    // Registers the animation class, without which the window below could not be created.
    InitCommonControlsEx(&icc);
    for (unsigned id : {IDR_PROBE_ANIMATION, IDR_DEVFIND_ANIMATION}) {
        HWND anim = CreateWindowExA(0, ANIMATE_CLASSA, "", WS_POPUP | ACS_TRANSPARENT | ACS_CENTER, 0, 0, 40, 40,
                                    nullptr, nullptr, Self(), nullptr);
        ASSERT_NE(anim, nullptr);
        // The module goes in as wParam, so the control looks for the animation among this
        // program's resources. It refuses formats it cannot play, such as an AVI with sound.
        EXPECT_TRUE(SendMessageA(anim, ACM_OPENA, reinterpret_cast<WPARAM>(Self()), reinterpret_cast<LPARAM>(MAKEINTRESOURCEA(id))) != 0)
            << "animation " << id;
        // Repeats without end, from frame 0 to the last one, which is why it is stopped before the
        // window is destroyed.
        EXPECT_TRUE(SendMessageA(anim, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, -1)) != 0) << "animation " << id;
        SendMessageA(anim, ACM_STOP, 0, 0);
        DestroyWindow(anim);
    }
}

}  // namespace
