// The device flows find their device again after a question box, the properties sheet or the
// login prompt by its serial: a device deleted meanwhile whose memory a new device took is not
// mistaken for it. The test's allocator hands the deleted device's memory to the next device
// made, which the heap may otherwise do by itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <ostream>
#include <string>

#include "app/common/ZmDevParams.h"
#include "app/common/ZmDlg_res.h"
#include "app/zm/ZmMenus.h"
#include "flows_support.h"
#include "source/zmobjdev.h"

using flowtest::DialogWatcher;
using flowtest::Seen;
using flowtest::SimAgent;
using flowtest::Values;
using flowtest::WaitFor;
using flowtest::Window;

namespace {

// The device whose block is kept when it is freed, the kept block, and the thread whose next
// device takes it.
SRWLOCK g_lock = SRWLOCK_INIT;
void* g_armed = nullptr;
void* g_kept = nullptr;
DWORD g_taker = 0;

void* Take(size_t size)
{
    void* block = nullptr;
    AcquireSRWLockExclusive(&g_lock);
    if (g_kept && size == sizeof(ObjDevice) && g_taker == GetCurrentThreadId()) {
        block = g_kept;
        g_kept = nullptr;
    }
    ReleaseSRWLockExclusive(&g_lock);
    return block;
}

// Devices made by the flows: the first block of a device's size while one is kept is that one.
ObjDevice* MakeDevice(const char* type)
{
    g_taker = GetCurrentThreadId();
    ObjDevice* device = xObjTreDeviceCreate(type);
    g_taker = 0;
    return device;
}

}  // namespace

void* operator new(size_t size)
{
    if (void* block = Take(size))
        return block;
    if (void* block = HeapAlloc(GetProcessHeap(), 0, size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    if (!block)
        return;
    AcquireSRWLockExclusive(&g_lock);
    const bool keep = block == g_armed;
    if (keep) {
        g_kept = block;
        g_armed = nullptr;
    }
    ReleaseSRWLockExclusive(&g_lock);
    if (!keep)
        HeapFree(GetProcessHeap(), 0, block);
}

void operator delete(void* block, size_t) noexcept
{
    operator delete(block);
}

namespace {

// The sheet as the tests type into it: the new device's address, or what a case types.
std::function<bool(CDevParams*, int)> g_type;
int g_sheets = 0;

bool SheetStandIn(HWND, const char*, int, bool, CDevParams* params)
{
    return g_type && g_type(params, g_sheets++);
}

struct Case {
    const char* name;
    const char* question;  // title or text of the dialog during which the device goes; null: the sheet
    int answer;
    const char* password;  // typed into the dialog before the answer
    // starts the flow on the device; the result it gave
    std::function<bool(Window&, ObjDevice*)> run;
};

const Case kCases[] = {
    {"DeleteQuestion", "Are you sure you want to delete the selected device?", IDYES, nullptr,
     [](Window& w, ObjDevice*) {
         TreeView_SelectItem(w.tree(), TreeView_GetRoot(w.tree()));
         return xDeleteSelectedDevice(w.hwnd(), w.tree());
     }},
    {"WanQuestion", "is reached over a WAN connection", IDNO, nullptr,
     [](Window& w, ObjDevice* d) {
         d->wanState = 1;
         SendMessageA(w.hwnd(), WM_APP_ASKWAN, reinterpret_cast<WPARAM>(d), 0);
         return false;
     }},
    {"NoAnswerQuestion", "The device did not respond to the last request.", IDYES, nullptr,
     [](Window& w, ObjDevice* d) {
         SendMessageA(w.hwnd(), WM_APP_NORESPONSE, reinterpret_cast<WPARAM>(d->rootItems), 0);
         return false;
     }},
    {"PropertiesSheet", nullptr, 0, nullptr,
     [](Window& w, ObjDevice* d) { return xEditDevice(w.hwnd(), w.tree(), d); }},
    // a menu entry that SETs asks for the missing write login first
    {"LoginPrompt", "Access Data for Flow alpha", IDOK, "lab",
     [](Window& w, ObjDevice* d) {
         HMENU menu = CreatePopupMenu();
         AppendMenuA(menu, MF_STRING, ZM_MENU_MARKER, "Refresh");
         xFillItemContextMenu(menu, ZM_MENU_MARKER, d->rootItems);
         xDoContextMenuAction(w.hwnd(), nullptr, menu, 23504, d->rootItems);
         DestroyMenu(menu);
         return false;
     }},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class FoundAgain : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { flowtest::SetUpProcess("zmflowsagain_test.ini", "SkyrameterFlowsAgainTest"); }
    static void TearDownTestSuite() { xSnmpExit(); }
    void SetUp() override
    {
        xZmSetPropDevDialog(SheetStandIn);
        xZmSetDeviceCreate(MakeDevice);
        g_sheets = 0;
    }
    void TearDown() override
    {
        xZmSetPropDevDialog(nullptr);
        xZmSetDeviceCreate(nullptr);
        g_type = nullptr;
        if (g_kept)
            HeapFree(GetProcessHeap(), 0, g_kept);
        g_kept = g_armed = nullptr;
    }
};

// A thread timer: runs inside the box's modal loop.
std::function<void()> g_tick;
void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_tick)
        g_tick();
}

// Deletes the device as the delete command does and adds another through the new-device
// flow, which gets the deleted one's memory.
ObjDevice* DeleteAndAdd(Window& w, ObjDevice* device)
{
    AcquireSRWLockExclusive(&g_lock);
    g_armed = device;
    ReleaseSRWLockExclusive(&g_lock);
    xDeleteDevice(w.hwnd(), w.tree(), device, false);
    if (!xAddDevice(w.hwnd(), w.tree(), nullptr))
        return nullptr;
    return w.Device(w.Count() - 1);
}

}  // namespace

TEST_P(FoundAgain, ADeviceMadeAtTheAddressOfTheDeletedOneIsLeftAlone)
{
    const Case& c = GetParam();
    SimAgent a(Values(flowtest::kFlowDev, "alpha"), "public");
    SimAgent b(Values(flowtest::kFlowDev, "beta"), "public");
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    Window w(flowtest::DevicesXml(flowtest::DeviceXml("FlowDev", a.port())));
    ASSERT_TRUE(WaitFor([&] { return w.RootsAre({"Flow alpha"}); })) << ::testing::PrintToString(w.Roots());
    ObjDevice* old = w.Device(0);
    ObjDevice* made = nullptr;
    std::atomic<bool> swapped{false};
    // the new device's sheet; in the sheet case the first call is the edit of the old device
    g_type = [&](CDevParams* p, int call) {
        if (!c.question && call == 0) {
            made = DeleteAndAdd(w, old);
            swapped = true;
            p->address.SetPort(9);
            return true;
        }
        p->address.FromString("127.0.0.1");
        p->address.SetPort(static_cast<uint16_t>(b.port()));
        std::strcpy(p->community, "public");
        return true;
    };
    // the box's loop runs the swap on this thread, then the watcher answers
    std::atomic<bool> wanted{false};
    DialogWatcher watcher([&](const Seen& s) {
        if (!c.question || (s.title + "\n" + s.texts).find(c.question) == std::string::npos)
            return s.title == "Skyrameter" ? static_cast<int>(IDNO) : 0;
        wanted = true;
        for (int i = 0; i < 6000 && !swapped; ++i)
            Sleep(10);
        if (c.password)
            SetDlgItemTextA(FindWindowA("#32770", s.title.c_str()), IDC_CRED_PASSWORD, c.password);
        return c.answer;
    });
    g_tick = [&] {
        if (wanted && !swapped) {
            wanted = false;
            made = DeleteAndAdd(w, old);
            swapped = true;
        }
    };
    UINT_PTR timer = SetTimer(nullptr, 0, 20, Tick);
    const bool result = c.run(w, old);
    KillTimer(nullptr, timer);
    g_tick = nullptr;
    ASSERT_TRUE(swapped) << watcher.Describe();
    ASSERT_NE(nullptr, made) << watcher.Describe();
    // the premise: the new device sits where the deleted one was
    ASSERT_EQ(static_cast<void*>(old), static_cast<void*>(made));
    EXPECT_FALSE(result);
    // the new device is untouched: still listed and shown, at its own port, not edited
    ASSERT_EQ(1, w.Count());
    EXPECT_EQ(b.port(), w.Device(0)->address.GetPort());
    EXPECT_EQ(1u, w.Roots().size());
    EXPECT_STREQ("", w.Device(0)->writeLogin.password);
    EXPECT_EQ(c.question ? 1 : 2, g_sheets);
    // and its root shows its answer, as a device added outside a loop does
    EXPECT_TRUE(WaitFor([&] { return w.RootsAre({"Flow beta"}); })) << ::testing::PrintToString(w.Roots());
}

INSTANTIATE_TEST_SUITE_P(Flows, FoundAgain, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
