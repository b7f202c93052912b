// Window lists of the view kinds on real windows.
#include <windows.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/controls_testutil.h"
#include "views/zmwndlist.h"

namespace {

// What a test window does on WM_CLOSE. CLOSE_SELF must stay first: looking up a window that was
// not entered in g_behaviour creates the value 0, so closing is the default.
enum Behaviour { CLOSE_SELF, REFUSE, NESTED_FIND };

// The window procedure is a plain function and reaches the list of the running test through this
// pointer, set in SetUp.
CListWindow* g_list = nullptr;
std::map<HWND, Behaviour> g_behaviour;
// Windows in the order they were asked to close, including those that refused.
std::vector<HWND> g_asked;
int g_stores = 0;
// Starts as something other than null, so a null later on shows that the nested search really ran.
HWND g_nestedResult = reinterpret_cast<HWND>(1);

LRESULT CALLBACK ViewProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CLOSE:
        g_asked.push_back(window);
        // The result 1 with the window still there is what the list takes as a refusal.
        if (g_behaviour[window] == REFUSE)
            return 1;
        if (g_behaviour[window] == NESTED_FIND)
            g_nestedResult = g_list->FindWindowA(nullptr, nullptr, WNDLIST_ANY_DEVICE);
        // Sends WM_DESTROY before it returns, so the window leaves the list in the middle of the
        // walk that asked it to close.
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        g_list->RemoveWindow(window);
        return 0;
    case WM_APP_STOREVIEW:
        ++g_stores;
        return 1;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

// Builds real windows with records for made-up main windows and devices. Each window keeps a
// pointer into infos_, so a test must reserve room for its records before the first View();
// growing the vector would move them and leave the windows with stale pointers.
class WindowList : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ViewProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "SkyViewListTest";
        // Fails from the second test on because the class is already registered; that does no harm
        // and the result is not looked at.
        RegisterClassA(&wc);
        g_list = &list_;
        g_behaviour.clear();
        g_asked.clear();
        g_stores = 0;
        // Empties the captured trace, so that later searches find messages of this test alone.
        ctltest::TraceCapture::Get().Take();
    }
    void TearDown() override
    {
        // Windows go before their records, since they still point to them. The list member is
        // alive here too, which WM_DESTROY needs to remove the window.
        for (HWND w : windows_)
            if (IsWindow(w))
                DestroyWindow(w);
        for (WndInfo& i : infos_)
            WndInfoFree(&i);
    }
    // A view of the main window and device, with its record unless bare.
    HWND View(HWND main, ObjDevice* device, bool bare = false)
    {
        HWND w = CreateWindowExA(WS_EX_TOOLWINDOW, "SkyViewListTest", "view", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 80,
                                 60, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        windows_.push_back(w);
        if (!bare) {
            infos_.emplace_back();
            WndCreateInfo create;
            WndCreateInfoInit(&create, main, device, "title");
            // A fresh record is filled from the creation data, which can then be freed because the
            // record holds its own copy of the title.
            infos_.back() = WndInfo{};
            WndInfoFromCreate(&infos_.back(), &create, w);
            WndCreateInfoFree(&create);
            SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&infos_.back()));
        }
        // Added last, when the record is in place: a window without one would break off searches.
        list_.AddWindow(w);
        return w;
    }
    CListWindow list_;
    std::vector<HWND> windows_;
    std::vector<WndInfo> infos_ = std::vector<WndInfo>();
    // No window or device stands behind these values; they serve to be told apart in comparisons.
    HWND mainA_ = reinterpret_cast<HWND>(0x1000);
    HWND mainB_ = reinterpret_cast<HWND>(0x2000);
    ObjDevice* dev1_ = reinterpret_cast<ObjDevice*>(0x10);
    ObjDevice* dev2_ = reinterpret_cast<ObjDevice*>(0x20);
};

TEST_F(WindowList, FindMatchesMainWindowAndDevice)
{
    infos_.reserve(8);
    HWND w1 = View(mainA_, dev1_), w2 = View(mainA_, dev2_), w3 = View(mainB_, dev1_), w4 = View(mainA_, dev1_);
    // The search goes on behind the window in after, in the order of adding. From w1 for dev1_ it
    // passes w2, which has another device, and w3, which has another main window, and finds w4. A
    // null main window is no wildcard and matches nothing.
    struct Case {
        HWND main;
        HWND after;
        ObjDevice* device;
        HWND expected;
    } cases[] = {
        {mainA_, nullptr, dev1_, w1}, {mainA_, w1, dev1_, w4},  {mainA_, w4, dev1_, nullptr},
        {mainA_, nullptr, WNDLIST_ANY_DEVICE, w1}, {mainA_, w1, WNDLIST_ANY_DEVICE, w2},
        {mainB_, nullptr, WNDLIST_ANY_DEVICE, w3}, {mainB_, nullptr, dev2_, nullptr},
        {nullptr, nullptr, WNDLIST_ANY_DEVICE, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, list_.FindWindowA(c.main, c.after, c.device));
    EXPECT_EQ(std::string::npos, ctltest::TraceCapture::Get().Take().find("No user data."));

    // a window without record ends the search
    list_.RemoveWindow(w4);
    View(mainA_, dev1_, true);
    list_.AddWindow(w4);
    EXPECT_EQ(nullptr, list_.FindWindowA(mainA_, w1, dev1_));
    EXPECT_NE(std::string::npos, ctltest::TraceCapture::Get().Take().find("No user data."));
    // every search ended its iteration
    EXPECT_EQ(w1, list_.FindWindowA(mainA_, nullptr, dev1_));
}

TEST_F(WindowList, CloseWalksOnWhileWindowsLeaveAndStopsAtARefusal)
{
    infos_.reserve(8);
    HWND a = View(mainA_, dev1_), b = View(mainA_, dev2_), c = View(mainA_, dev1_);
    HWND other = View(mainB_, dev1_);
    // Closing a removes it from the list during the walk, yet c must still be reached. b has
    // another device and other another main window, so two windows stay.
    EXPECT_TRUE(list_.CloseWindows(mainA_, dev1_));
    EXPECT_EQ((std::vector<HWND>{a, c}), g_asked);
    EXPECT_FALSE(IsWindow(a));
    EXPECT_FALSE(IsWindow(c));
    EXPECT_EQ(2u, list_.GetCount());

    // The new windows line up behind b, so a refusal by b comes before either of them is asked.
    HWND d = View(mainA_, dev1_), e = View(mainA_, dev2_);
    g_behaviour[b] = REFUSE;
    g_asked.clear();
    EXPECT_FALSE(list_.CloseWindows(mainA_, WNDLIST_ANY_DEVICE));
    EXPECT_EQ((std::vector<HWND>{b}), g_asked) << "the rest are not asked";
    EXPECT_NE(std::string::npos, ctltest::TraceCapture::Get().Take().find("Closing the window failed."));
    EXPECT_TRUE(IsWindow(d) && IsWindow(e) && IsWindow(other));

    // a search started inside the running walk is refused
    g_behaviour[b] = NESTED_FIND;
    g_asked.clear();
    // The refused inner search must not disturb the outer walk, which goes on from b to d and e.
    EXPECT_TRUE(list_.CloseWindows(mainA_, WNDLIST_ANY_DEVICE));
    EXPECT_EQ((std::vector<HWND>{b, d, e}), g_asked);
    EXPECT_EQ(nullptr, g_nestedResult);
    EXPECT_EQ(1u, list_.GetCount());
    // Shows that the walk has ended properly, since an open one would make this search fail.
    EXPECT_EQ(other, list_.FindWindowA(mainB_, nullptr, WNDLIST_ANY_DEVICE));
}

TEST_F(WindowList, HideShowAndStoreCountTheMainWindowsViews)
{
    infos_.reserve(8);
    HWND a = View(mainA_, dev1_), b = View(mainA_, dev2_), other = View(mainB_, dev1_);
    // Counts the views of this main window, and each one stores its position when hidden.
    EXPECT_EQ(2, list_.HideWindows(mainA_));
    EXPECT_FALSE(IsWindowVisible(a));
    EXPECT_FALSE(IsWindowVisible(b));
    EXPECT_TRUE(IsWindowVisible(other));
    EXPECT_EQ(2, g_stores);
    // Views already hidden are counted again, and the trace notes them.
    EXPECT_EQ(2, list_.HideWindows(mainA_));
    EXPECT_NE(std::string::npos, ctltest::TraceCapture::Get().Take().find("The window was previously hidden."));
    // Leaves a hidden and b minimized, so ShowWindows has both cases to bring back. SW_SHOWNA
    // shows b without activating it.
    ShowWindow(b, SW_SHOWNA);
    ShowWindow(b, SW_MINIMIZE);
    g_stores = 0;
    EXPECT_EQ(2, list_.ShowWindows(mainA_));
    EXPECT_TRUE(IsWindowVisible(a));
    EXPECT_FALSE(IsIconic(b));
    EXPECT_EQ(2, g_stores);
    EXPECT_EQ(1, list_.PositionsStore(mainB_, WNDLIST_ANY_DEVICE));
    // Just b belongs to this main window and device.
    EXPECT_EQ(1, list_.PositionsStore(mainA_, dev2_));
}

TEST(WindowRecords, CopyTheTitleAndClearRows)
{
    WndCreateInfo create;
    // The address of create serves merely as a recognizable data pointer, compared below; the
    // missing title becomes an empty string.
    WndCreateInfoInitData(&create, nullptr, &create, nullptr, nullptr);
    EXPECT_STREQ("", create.title);
    EXPECT_TRUE(create.temporary) << "no main window object";
    WndInfo info;
    WndInfoFromCreateData(&info, &create, reinterpret_cast<HWND>(0x44));
    EXPECT_EQ(&create, info.data);
    // Different addresses prove a separate copy, which is why both structures are freed on their
    // own at the end.
    EXPECT_NE(create.title, info.title);
    WndInfoSetTitle(&info, "Device 1");
    EXPECT_STREQ("Device 1", info.title);
    WndInfoFree(&info);
    WndCreateInfoFree(&create);

    HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | LVS_REPORT, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
    LVCOLUMNA column = {};
    column.mask = LVCF_WIDTH;
    column.cx = 50;
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    for (int i = 0; i < 3; ++i) {
        LVITEMA item = {};
        item.mask = LVIF_PARAM | LVIF_TEXT;
        item.iItem = i;
        // The field is not const, but inserting an item only reads the text, so the cast is
        // harmless.
        item.pszText = const_cast<char*>("row");
        // Every row holds a heap block of its own, and the list's user data gets another below.
        // After the clearing the rows must be gone and the user data null, so that no pointer to a
        // block remains in the control.
        item.lParam = reinterpret_cast<LPARAM>(std::malloc(16));
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    SetWindowLongPtrA(list, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(std::malloc(8)));
    EXPECT_EQ(1, ListViewClearItems(list, true));
    EXPECT_EQ(0, SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    EXPECT_EQ(0, GetWindowLongPtrA(list, GWLP_USERDATA));
    DestroyWindow(list);
}

}  // namespace
