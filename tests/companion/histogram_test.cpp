// The histogram exports of the companion DLL: found by name, the X range of the control's
// width, the selection dragged with mouse messages, and the call log.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "companion/skyra.h"
#include "support/testsupport.h"

namespace {

// Drives the histogram control through the DLL's exported functions and plain window messages,
// then checks what comes back. The fixture loads the DLL, fills the function table and makes a
// visible parent window; a test then calls Create for a control of the width it needs. Selections
// arrive through a callback that appends to one global list, which SetUp empties so that no test
// sees the calls of the one before.
struct Selection {
    HWND dialog;
    int first, last, flag;
};
std::vector<Selection> g_selections;

// The callback gets no context pointer, only the parent window, so its calls can only be gathered
// in a global.
void RecordSelection(HWND dialog, int first, int last, int flag)
{
    g_selections.push_back({dialog, first, last, flag});
}

class Histogram : public ::testing::Test {
protected:
    void SetUp() override
    {
        dll_ = LoadLibraryA(skytest::BinaryPath("companion/skyra.dll").c_str());
        ASSERT_NE(nullptr, dll_);
        ASSERT_TRUE(SkyraHistogramApiGet(dll_, &api_));
        parent_ = CreateWindowExA(0, "STATIC", "host", WS_POPUP | WS_VISIBLE, 10, 10, 700, 300, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(nullptr, parent_);
        g_selections.clear();
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed or the test destroyed the control
        // itself, hence the check. The order matters: control first, then its parent, and the DLL
        // last because it holds the control's code.
        if (handle_)
            api_.destroy(handle_);
        DestroyWindow(parent_);
        // The variable belongs to the whole process; null deletes it, so later tests do not log.
        SetEnvironmentVariableA(SKYRA_CALL_LOG_VARIABLE, nullptr);
        FreeLibrary(dll_);
    }
    void Create(int width, int height = 200)
    {
        RECT rc = {5, 5, 5 + width, 5 + height};
        handle_ = api_.create(&rc, parent_);
        ASSERT_NE(nullptr, handle_);
        // The handle is opaque and not used as a window, so the control is found as the parent's
        // only child.
        control_ = GetWindow(parent_, GW_CHILD);
        ASSERT_NE(nullptr, control_);
    }
    void Mouse(UINT msg, int x, int y = 100)
    {
        // SendMessage returns after the control has handled the message, so a selection is already
        // recorded when the next line runs.
        SendMessageA(control_, msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
    }
    HMODULE dll_ = nullptr;
    SkyraHistogramApi api_ = {};
    HWND parent_ = nullptr;
    HWND control_ = nullptr;
    void* handle_ = nullptr;
};

TEST_F(Histogram, ExportsAreFoundByTheirPlainNames)
{
    for (const char* name : {"HistogramCreate", "HistogramDestroy", "HistogramInit", "HistogramSetYRange",
                             "HistogramAppend", "HistogramSetPreviousPoint", "HistogramReset", "HistogramGetXRange",
                             "HistogramSetXMinMaxString", "HistogramSetShiftIndex", "HistogramSetCbSelection",
                             "HTMLViewCreate", "HTMLViewDestroy", "HTMLViewGetWndHwnd", "HTMLViewDisplayHTMLString",
                             "HTMLViewDisplayHTMLPage"})
        EXPECT_NE(nullptr, reinterpret_cast<void*>(GetProcAddress(dll_, name))) << name;
    // no handle, or a parent that is no window, gives no control
    RECT rc = {0, 0, 100, 100};
    EXPECT_EQ(nullptr, api_.create(nullptr, parent_));
    // The rectangle is valid here, so only the parent can be the reason for the null result.
    EXPECT_EQ(nullptr, api_.create(&rc, reinterpret_cast<HWND>(static_cast<INT_PTR>(0x7ff0))));
}

TEST_F(Histogram, XRangeFollowsTheWidth)
{
    Create(400);
    RECT client;
    GetClientRect(control_, &client);
    EXPECT_EQ(400, client.right);
    int narrow = api_.getXRange(handle_);
    // 400 pixels at two per sample would give 200; the range stays below that because part of the
    // width is not plot.
    EXPECT_GT(narrow, 100);
    EXPECT_LT(narrow, 200);
    MoveWindow(control_, 5, 5, 600, 200, TRUE);
    EXPECT_EQ(narrow + 100, api_.getXRange(handle_));  // a fixed two pixels per sample
    MoveWindow(control_, 5, 5, 10, 200, TRUE);
    // Even a width of 10 pixels must leave a range of at least one sample.
    EXPECT_GE(api_.getXRange(handle_), 1);
}

TEST_F(Histogram, DragOverThePlotReportsTheStretch)
{
    Create(400);
    api_.setCbSelection(handle_, RecordSelection);
    const int range = api_.getXRange(handle_);
    const int x = 200;
    Mouse(WM_LBUTTONDOWN, x);
    Mouse(WM_MOUSEMOVE, x + 20);
    Mouse(WM_MOUSEMOVE, x + 21);  // same sample: no call
    Mouse(WM_MOUSEMOVE, -50);     // left of the plot: its first position
    Mouse(WM_LBUTTONUP, 2000);    // right of it: the last position
    ASSERT_EQ(4u, g_selections.size());
    const int first = g_selections[0].first;
    // The press must lie strictly inside, or the clamped ends 0 and range - 1 could not be told
    // from it.
    EXPECT_GT(first, 0);
    EXPECT_LT(first, range);
    // The flag is 1 for the press and each move, and 0 for the release that ends the drag.
    int flags[4] = {1, 1, 1, 0};
    // 20 pixels to the right are 10 samples; x -50 clamps to 0 and x 2000 to range - 1.
    int lasts[4] = {first, first + 10, 0, range - 1};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(parent_, g_selections[i].dialog) << i;
        EXPECT_EQ(first, g_selections[i].first) << i;
        EXPECT_EQ(lasts[i], g_selections[i].last) << i;
        EXPECT_EQ(flags[i], g_selections[i].flag) << i;
    }
    // moves without a press, and a press outside the plot, select nothing
    g_selections.clear();
    Mouse(WM_MOUSEMOVE, x);
    // The control is 200 high, so y 199 is its bottom pixel row, below the plot.
    Mouse(WM_LBUTTONDOWN, x, 199);
    Mouse(WM_MOUSEMOVE, x + 40, 199);
    Mouse(WM_LBUTTONUP, x + 40, 199);
    EXPECT_TRUE(g_selections.empty());
}

TEST_F(Histogram, EveryCallIsLoggedWhenTheVariableNamesAFile)
{
    skytest::TempDir dir;
    std::string log = dir.file("calls.txt");
    // Set before Create, so that the creating call is logged too.
    SetEnvironmentVariableA(SKYRA_CALL_LOG_VARIABLE, log.c_str());
    Create(300);
    char handle[32];
    snprintf(handle, sizeof handle, "%p", handle_);
    api_.init(handle_, "Time", "kBit/s");
    api_.setYRange(handle_, -120, 2000.5, 1);
    api_.setPreviousPoint(handle_, 7, 0);
    api_.append(handle_, 1500.25, 1);
    api_.reset(handle_);
    int range = api_.getXRange(handle_);
    api_.setXMinMaxString(handle_, "10:00:00", "10:05:00");
    api_.setShiftIndex(handle_, 1);
    api_.setCbSelection(handle_, RecordSelection);
    api_.destroy(handle_);
    // Keeps TearDown from destroying the control a second time.
    handle_ = nullptr;
    std::string h = handle;
    // The rectangle is logged by its edges: 5 + 300 gives 305 and 5 + 200 gives 205.
    std::string expected = "HistogramCreate " + h + " 5 5 305 205\n" +
                           "HistogramInit " + h + " \"Time\" \"kBit/s\"\n" +
                           "HistogramSetYRange " + h + " -120 2000.5 1\n" +
                           "HistogramSetPreviousPoint " + h + " 7 0\n" +
                           "HistogramAppend " + h + " 1500.25 1\n" +
                           "HistogramReset " + h + "\n" +
                           "HistogramGetXRange " + h + " " + std::to_string(range) + "\n" +
                           "HistogramSetXMinMaxString " + h + " \"10:00:00\" \"10:05:00\"\n" +
                           "HistogramSetShiftIndex " + h + " 1\n" +
                           "HistogramSetCbSelection " + h + " set\n" +
                           "HistogramDestroy " + h + "\n";
    std::string text = skytest::ReadFile(log);
    std::string plain;
    // Carriage returns are dropped, so either line ending matches.
    for (char c : text)
        if (c != '\r')
            plain += c;
    EXPECT_EQ(expected, plain);
    EXPECT_EQ(nullptr, GetWindow(parent_, GW_CHILD));  // the control went with its handle
}

}  // namespace
