// Devices of a main window held in-process: the statuses of the polling (the access-refused
// question once per refusal, devices deleted while the ARP entry is flushed, packets routed
// to a device stored without scope id, the drain of device messages), the tray status, the
// order of the devices and the copy of a node's text.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/common/ZmProcess.h"
#include "app/zm/ZmCWndControls.h"
#include "app/zm/ZmCWndZm.h"
#include "app/zm/ZmDevFile.h"
#include "app/zm/ZmOrder.h"
#include "app/zm/ZmPoll.h"
#include "app/zm/ZmTray.h"
#include "source/zmsnmp.h"
#include "source/zmsnmpans.h"
#include "support/testsupport.h"
#include "util/CSettingsPath.h"
#include "support/snmpinit.h"

namespace {

void Pump()
{
    skytest::PumpMessages();
}

using skytest::ExePath;

// Four devices share one ident, so the tests tell them apart by port, 16171 to 16174 in list
// order. The second is IPv6 link-local without a scope id and the others are IPv4 loopback.
// Device(index), the port lists and the loop over three IPv4 statuses all depend on this order and
// mix.
const char kDevices[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<LANDevices>\r\n\t<Version>8.84</Version>\r\n"
    "\t<Device>\r\n\t\t<IPAddress>127.0.0.1</IPAddress>\r\n\t\t<Port>16171</Port>\r\n"
    "\t\t<Ident>ZmTreeDev</Ident>\r\n\t</Device>\r\n"
    "\t<Device>\r\n\t\t<IPAddress>fe80::1</IPAddress>\r\n\t\t<Port>16172</Port>\r\n"
    "\t\t<Ident>ZmTreeDev</Ident>\r\n\t</Device>\r\n"
    "\t<Device>\r\n\t\t<IPAddress>127.0.0.1</IPAddress>\r\n\t\t<Port>16173</Port>\r\n"
    "\t\t<Ident>ZmTreeDev</Ident>\r\n\t</Device>\r\n"
    "\t<Device>\r\n\t\t<IPAddress>127.0.0.1</IPAddress>\r\n\t\t<Port>16174</Port>\r\n"
    "\t\t<Ident>ZmTreeDev</Ident>\r\n\t</Device>\r\n</LANDevices>\r\n";

// Closes every message box of this process with No and keeps its texts.
class BoxWatcher {
public:
    // Watching needs its own thread because a message box keeps the test's thread inside
    // SendMessage until somebody answers it.
    BoxWatcher()
        : thread_([this] {
              while (!stop_) {
                  HWND w = FindWindowA("#32770", "Skyrameter");
                  DWORD pid = 0;
                  // FindWindowA searches the whole desktop, so the process id keeps boxes of other
                  // processes out. The comma operator fills pid just before it is compared.
                  if (w && IsWindowVisible(w) && (GetWindowThreadProcessId(w, &pid), pid == GetCurrentProcessId())) {
                      std::string text;
                      EnumChildWindows(w, Collect, reinterpret_cast<LPARAM>(&text));
                      {
                          // The text is stored before the click is posted. Once the box has closed
                          // and the sent message returns to the test, Take() already finds it.
                          std::lock_guard<std::mutex> lock(mutex_);
                          texts_.push_back(text);
                      }
                      // posted, as a click comes: a box that a message sent from this thread ends
                      // while its loop waits drops the message that loop takes next
                      PostMessageA(GetDlgItem(w, IDNO), BM_CLICK, 0, 0);
                      // Waits until this box is gone, otherwise the next round would find it again
                      // and record one question twice. stop_ ends the wait when the watcher is
                      // being destroyed.
                      while (IsWindow(w) && !stop_)
                          Sleep(5);
                  }
                  Sleep(5);
              }
          })
    {
    }
    ~BoxWatcher()
    {
        // The flag must be set before the join, since the thread leaves its loops only when it
        // sees it.
        stop_ = true;
        thread_.join();
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        // The swap empties the store, so each call returns just the texts that arrived since the
        // previous one.
        out.swap(texts_);
        return out;
    }

private:
    // Appends the text of each child window without a separator. Captions can therefore run
    // together with the question, and the tests look for a beginning or a part instead of
    // comparing the whole string.
    static BOOL CALLBACK Collect(HWND child, LPARAM data)
    {
        char text[1024];
        GetWindowTextA(child, text, sizeof text);
        *reinterpret_cast<std::string*>(data) += text;
        // TRUE continues the enumeration; FALSE would end it after the first child.
        return TRUE;
    }
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> texts_;
    // Must stay the last member. Members are built in declaration order, and the thread uses the
    // flag, the mutex and the list as soon as it starts.
    std::thread thread_;
};

// The flush hook is a plain function without a context argument, so the window, the device to
// delete and the call counter are reached through globals.
CWndZm* g_window = nullptr;
ObjDevice* g_doomed = nullptr;
int g_flushes = 0;

// The ARP stand-in: a handler that runs while the flush pumps deletes a device.
void FlushDeletes(uint32_t)
{
    // Counts each flush, also when no device is marked for deletion.
    ++g_flushes;
    if (g_doomed)
        g_window->DeleteDevice(g_doomed);
    // Cleared after use so that a later flush does not delete the same pointer again.
    g_doomed = nullptr;
}

class Polling : public ::testing::Test {
protected:
    // Process-wide setup that runs once for the suite: control classes, the settings location,
    // Winsock and SNMP on a free port. The windows created in SetUp() build on it.
    static void SetUpTestSuite()
    {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_COOL_CLASSES};
        InitCommonControlsEx(&icc);
        g_skyra.instance = GetModuleHandleA(nullptr);
        CSettingsPath::Initialize("zmpoll_test.ini", "Movaru", "SkyrameterPollingTest", true);
        xUtilWinsockStartup();
        ASSERT_NE(snmptest::InitOnFreePort(), 0);
    }
    static void TearDownTestSuite() { xSnmpExit(); }
    void SetUp() override
    {
        xZmSetArpFlush(FlushDeletes);
        g_flushes = 0;
        // Written before the window is created because the window takes its device list from this
        // file; the count of 4 below confirms that it was read.
        ASSERT_TRUE(skytest::WriteFile(CSettingsPath::GetFileWithPath("LANDevices.xml", SETTINGS_LOCATION_ROAMING),
                                       kDevices));
        StartOptions options = {};
        options.edition = START_EDITION_MAIN;
        options.mode = START_MODE_NORMAL;
        window_ = g_window = new CWndZm(GetModuleHandleA(nullptr), ExePath().c_str(), options);
        hwnd_ = window_->Hwnd();
        ASSERT_NE(nullptr, hwnd_);
        Pump();
        tree_ = window_->GetTree();
        ASSERT_EQ(4, Count());
    }
    void TearDown() override
    {
        // The handle is checked because SetUp() can stop before a window exists, and a test may
        // leave it already destroyed.
        if (hwnd_ && IsWindow(hwnd_))
            SendMessageA(hwnd_, WM_CLOSE, 2, 0);
        Pump();
        xZmSetArpFlush(nullptr);
    }
    int Count() const
    {
        int n = 0;
        for (ObjDevice* d = window_->FirstDevice(); d; d = d->next)
            ++n;
        return n;
    }
    // A plain node at the end of parent's children.
    HTREEITEM Insert(HTREEITEM parent, const char* text)
    {
        TVINSERTSTRUCTA ins = {};
        ins.hParent = parent;
        ins.hInsertAfter = TVI_LAST;
        // Only the text is set, so the node carries no ObjItem in lParam. Code that reads lParam
        // as an item, such as orders() below, must not meet such a node.
        ins.item.mask = TVIF_TEXT;
        ins.item.pszText = const_cast<char*>(text);
        return TreeView_InsertItem(tree_, &ins);
    }
    // Counts top-level nodes only. With just devices in the tree this matches Count(), since each
    // device has one root.
    int Roots() const
    {
        int n = 0;
        for (HTREEITEM i = TreeView_GetRoot(tree_); i; i = TreeView_GetNextSibling(tree_, i))
            ++n;
        return n;
    }
    // Index 0 is the first device. Device(2) follows next twice; an index past the end gives null.
    ObjDevice* Device(int index) const
    {
        ObjDevice* d = window_->FirstDevice();
        while (d && index-- > 0)
            d = d->next;
        return d;
    }
    // Handles the status at once, as its message would be.
    void Status(ObjDevice* device, int32_t status)
    {
        // The record goes to the window with the message, so it is not deleted or read here
        // afterwards.
        auto* record = new ZmRefreshRecord{device->address, device, status};
        // SendMessageA returns only after the handler has finished, including any box it showed,
        // so callers can check the results on the next line.
        SendMessageA(hwnd_, WM_APP_REFRESH_DEVICE, 0, reinterpret_cast<LPARAM>(record));
    }
    CWndZm* window_ = nullptr;
    HWND hwnd_ = nullptr;
    HWND tree_ = nullptr;
};

TEST_F(Polling, DevicesWithoutPollActionsAnswerAtOnce)
{
    // The device file lists no poll actions, so there is nothing to wait for: each device counts
    // as answered and has no timer running.
    for (ObjDevice* d = window_->FirstDevice(); d; d = d->next) {
        EXPECT_TRUE(d->answered);
        EXPECT_FALSE(d->pollTimer);
    }
}

TEST_F(Polling, AccessRefusedAsksOncePerRefusal)
{
    BoxWatcher boxes;
    ObjDevice* device = Device(0);
    // The steps run on one device and build on each other. The second 16 is silent because the
    // first refusal still stands, and so is -4 directly after it; a 0 ends the refusal, so the
    // next -4 asks again. The 16 after -1 stays silent as well.
    struct Step {
        int32_t status;
        const char* user;   // SNMPv3 user, or null for community access
        const char* asked;  // the start of the question, or null for none
    } steps[] = {
        {16, nullptr, "The device with the address '127.0.0.1' refused the access."},
        {16, nullptr, nullptr},
        {-4, "alice", nullptr},
        {0, nullptr, nullptr},
        {-4, "alice", "The device with the address '127.0.0.1' refused the SNMPv3 access data."},
        {0, nullptr, nullptr},
        {-4, "root", "The device with the address '127.0.0.1' refused the access."},
        {0, nullptr, nullptr},
        {-1, nullptr, nullptr},
        {16, nullptr, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.status << " " << (s.user ? s.user : "-"));
        // A step without a user leaves the access of the step before in place; the 0 after "alice"
        // still runs with "alice".
        if (s.user) {
            // The device's previous access object is freed before it is replaced; deleting null is
            // harmless on the first change.
            delete device->access;
            device->access = new CSNMPUser(s.user, "authpass1", "privpass1");
        }
        Status(device, s.status);
        std::vector<std::string> seen = boxes.Take();
        if (s.asked) {
            ASSERT_EQ(1u, seen.size());
            // Position 0 means that the text begins with the expected question; whatever follows
            // is not compared.
            EXPECT_EQ(0u, seen[0].find(s.asked)) << seen[0];
            // The stored status is 16 for both kinds of refusal, also when the reported status was
            // -4.
            EXPECT_EQ(16, device->errorStatus);
        } else {
            // The streamed seen[0] is evaluated only when the expectation fails, and then the list
            // holds at least one text.
            EXPECT_TRUE(seen.empty()) << seen[0];
        }
    }
    // The flushes come from the three steps that ask and from the -1 step. Repeated refusals add
    // none.
    EXPECT_EQ(4, g_flushes);  // three refusals and one re-registration
}

TEST_F(Polling, DeviceDeletedWhileTheArpEntryIsFlushed)
{
    BoxWatcher boxes;
    // the IPv4 devices; the flush has nothing to do for the IPv6 one
    for (int32_t status : {16, -4, -1}) {
        SCOPED_TRACE(status);
        int before = Count();
        ObjDevice* device = window_->FirstDevice();
        // Ends without a null check because three IPv4 devices serve three rounds, so one is still
        // left each time.
        while (device->address.GetFamily() != IPADDR_V4)
            device = device->next;
        // Marks the device so that the flush inside the status handling deletes it. After Status()
        // the pointer dangles and may only be compared, not followed.
        g_doomed = device;
        Status(device, status);
        // The count falls from 4 to 3, 2 and 1 over the rounds. The list and the tree must lose
        // the device together, and no question may appear for it.
        EXPECT_EQ(before - 1, Count());
        EXPECT_NE(device, window_->FirstDevice());
        EXPECT_TRUE(boxes.Take().empty());
        EXPECT_EQ(before - 1, Roots());
    }
    ASSERT_EQ(1, Count());
    EXPECT_EQ(IPADDR_V6, window_->FirstDevice()->address.GetFamily());
    EXPECT_EQ(1, Roots());
}

TEST_F(Polling, StatusOfADeviceNoLongerListedIsDropped)
{
    BoxWatcher boxes;
    ObjDevice stranger;
    // The owner window is set correctly, so the only thing wrong with this device is that it is
    // not in the window's list.
    stranger.ownerWindow = hwnd_;
    Status(&stranger, 16);
    EXPECT_TRUE(boxes.Take().empty());
    EXPECT_EQ(0, g_flushes);
}

TEST_F(Polling, PacketFromALinkLocalAddressWithScopeReachesItsDevice)
{
    BoxWatcher boxes;
    ObjDevice* device = Device(1);
    ASSERT_EQ(0u, device->address.GetScopeId());
    auto* packet = new SnmpPacket();
    packet->window = hwnd_;
    CIPAddress scoped;
    // Same address and port as the stored device, but with scope 3 where the device has 0. A
    // strict comparison would find no match.
    scoped.SetIPv6(device->address.GetIPv6(), 3);
    packet->address = CIPAddressPort(scoped, device->address.GetPort());
    packet->errorStatus = 16;
    SendMessageA(hwnd_, WM_APP_REFRESH_SNMP_PACKET, 0, reinterpret_cast<LPARAM>(packet));
    // The device takes over the scope of the packet, which the question later shows as "%3".
    EXPECT_EQ(3u, device->address.GetScopeId());
    // the refusal comes back as a status of that device
    MSG msg;
    // The packet handler posts the status instead of handling it at once, so it is taken from the
    // queue here and dispatched by hand.
    ASSERT_TRUE(PeekMessageA(&msg, hwnd_, WM_APP_REFRESH_DEVICE, WM_APP_REFRESH_DEVICE, PM_REMOVE));
    // Read before the dispatch, because the handler receives the record and it may not be used
    // afterwards.
    EXPECT_EQ(device, reinterpret_cast<ZmRefreshRecord*>(msg.lParam)->device);
    DispatchMessageA(&msg);
    std::vector<std::string> seen = boxes.Take();
    ASSERT_EQ(1u, seen.size());
    EXPECT_NE(std::string::npos, seen[0].find("fe80::1%3")) << seen[0];
}

TEST_F(Polling, PurgeKeepsTheOrderOfTheOtherMessages)
{
    ObjDevice* a = Device(0);
    ObjDevice* b = Device(1);
    ObjDevice* c = Device(2);
    // A device key removes only that device's messages: a, b, a, c, b purged for a leaves b, c, b.
    // A null key together with a null address removes all of them.
    struct Case {
        const ObjDevice* key;
        std::vector<ObjDevice*> posted, kept;
    } cases[] = {
        {a, {a, b, a, c, b}, {b, c, b}},
        {c, {c}, {}},
        {nullptr, {a, b, c}, {}},
    };
    for (const Case& k : cases) {
        for (ObjDevice* d : k.posted)
            PostMessageA(hwnd_, WM_APP_REFRESH_DEVICE, 0,
                         reinterpret_cast<LPARAM>(new ZmRefreshRecord{d->address, d, 99}));
        PurgeDeviceMessages(hwnd_, k.key, nullptr, WM_APP_REFRESH_DEVICE);
        std::vector<ObjDevice*> kept;
        MSG msg;
        // Emptying the queue gives the next case a clean start. The messages are never dispatched,
        // so the records must be deleted here.
        while (PeekMessageA(&msg, hwnd_, WM_APP_REFRESH_DEVICE, WM_APP_REFRESH_DEVICE, PM_REMOVE)) {
            auto* record = reinterpret_cast<ZmRefreshRecord*>(msg.lParam);
            kept.push_back(record->device);
            delete record;
        }
        EXPECT_EQ(k.kept, kept);
    }
    // packets: by address with port
    for (ObjDevice* d : {a, b, a, c}) {
        auto* packet = new SnmpPacket();
        packet->address = d->address;
        PostMessageA(hwnd_, WM_APP_REFRESH_SNMP_PACKET, 0, reinterpret_cast<LPARAM>(packet));
    }
    PurgeDeviceMessages(hwnd_, nullptr, &a->address, WM_APP_REFRESH_SNMP_PACKET);
    std::vector<uint16_t> ports;
    MSG msg;
    while (PeekMessageA(&msg, hwnd_, WM_APP_REFRESH_SNMP_PACKET, WM_APP_REFRESH_SNMP_PACKET, PM_REMOVE)) {
        auto* packet = reinterpret_cast<SnmpPacket*>(msg.lParam);
        ports.push_back(packet->address.GetPort());
        xSnmpPacketFree(packet);
    }
    EXPECT_EQ((std::vector<uint16_t>{16172, 16173}), ports);
}

TEST_F(Polling, TrayIndexFollowsTheWorstDeviceState)
{
    struct State {
        bool answered;
        int32_t errorStatus;
        int32_t connectCount;
    };
    // An open connection on one device gives 1. A device that has not answered or has an error
    // gives 2, even beside a connected one. No devices, or only idle ones that answered, give 0.
    struct Case {
        std::vector<State> devices;
        int index;
    } cases[] = {
        {{}, 0},
        {{{true, 0, 0}, {true, 0, 0}}, 0},
        {{{true, 0, 0}, {true, 0, 2}}, 1},
        {{{true, 0, 1}, {false, 0, 0}}, 2},
        {{{true, 16, 0}, {true, 0, 1}}, 2},
    };
    for (const Case& c : cases) {
        // The vector gets its full size at once, because the next pointers refer to its elements
        // and a reallocation would break them.
        std::vector<ObjDevice> devices(c.devices.size());
        for (size_t i = 0; i < devices.size(); ++i) {
            devices[i].answered = c.devices[i].answered;
            devices[i].errorStatus = c.devices[i].errorStatus;
            devices[i].connectCount = c.devices[i].connectCount;
            devices[i].next = i + 1 < devices.size() ? &devices[i + 1] : nullptr;
        }
        EXPECT_EQ(c.index, ZmTrayIndex(devices.empty() ? nullptr : &devices[0]));
    }
}

TEST_F(Polling, TrayIconBringsTheHiddenWindowBackAndShowsBalloons)
{
    // Puts each device into the idle, answered state, so that the tray index expected below is 0.
    for (ObjDevice* d = window_->FirstDevice(); d; d = d->next) {
        d->answered = true;
        d->errorStatus = 0;
        d->connectCount = 0;
    }
    ShowWindow(hwnd_, SW_SHOW);
    ZmSetSlot(hwnd_, ZM_SLOT_TRAY_FLAGS, 1 | 8);
    // With the tray flags set, minimizing hides the window completely instead of leaving it
    // minimized.
    SendMessageA(hwnd_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_FALSE(IsWindowVisible(hwnd_));
    // This is the window's own icon record, not a copy, so later balloons and the removal of the
    // icon can be read through the same pointer.
    auto* nid = reinterpret_cast<NOTIFYICONDATAA*>(ZmGetSlot(hwnd_, ZM_SLOT_TRAY_ICON));
    ASSERT_NE(nullptr, nid);
    ASSERT_NE(0u, nid->uID) << "the tray icon was not added";
    EXPECT_EQ(0, ZmGetSlot(hwnd_, ZM_SLOT_TRAY_INDEX));
    EXPECT_STREQ("Skyrameter", nid->szTip);

    struct Balloon {
        int type;
        DWORD flags;
    } balloons[] = {{2, NIIF_WARNING}, {3, NIIF_ERROR}, {1, NIIF_INFO}};
    for (const Balloon& b : balloons) {
        xShowTrayBalloon(Device(0), b.type, "Tunnel down");
        EXPECT_STREQ("Tunnel down", nid->szInfo);
        EXPECT_STREQ("Skyrameter", nid->szInfoTitle);
        EXPECT_EQ(b.flags, nid->dwInfoFlags);
    }
    // The text is emptied first, so that a balloon suppressed by hideToolTips can be told from the
    // one left by the loop above.
    nid->szInfo[0] = '\0';
    Device(0)->hideToolTips = true;
    xShowTrayBalloon(Device(0), 2, "hidden");
    EXPECT_STREQ("", nid->szInfo);

    SendMessageA(window_->GetTrayWindow(), WM_APP_TRAYNOTIFY, 1, WM_LBUTTONUP);
    // The window may come back only through later messages, so the queue is pumped up to 500 times
    // before the check.
    for (int i = 0; i < 500 && !IsWindowVisible(hwnd_); ++i)
        Pump();
    EXPECT_TRUE(IsWindowVisible(hwnd_));
    EXPECT_EQ(0, ZmGetSlot(hwnd_, ZM_SLOT_TRAY_FLAGS) & 4);
    ZmSetSlot(hwnd_, ZM_SLOT_TRAY_FLAGS, 0);
    // With the flags at 0, the update removes the icon and resets uID to 0, the value that also
    // marks an icon not added.
    xUpdateTrayStatus(hwnd_);
    EXPECT_EQ(0u, nid->uID);
}

// Ports of the devices in tree order, in list order and in the written device file.
struct Orders {
    std::vector<int> tree, list, file;
};

TEST_F(Polling, MovedDevicesKeepTreeListAndFileInOneOrder)
{
    // Collects the handles anew on each call. Moving changes the order and may replace handles, so
    // none are kept across a move.
    auto roots = [this]() {
        std::vector<HTREEITEM> out;
        for (HTREEITEM i = TreeView_GetRoot(tree_); i; i = TreeView_GetNextSibling(tree_, i))
            out.push_back(i);
        return out;
    };
    auto orders = [&]() {
        Orders o;
        for (HTREEITEM node : roots()) {
            TVITEMA tvi = {};
            tvi.mask = TVIF_PARAM;
            tvi.hItem = node;
            TreeView_GetItem(tree_, &tvi);
            auto* item = reinterpret_cast<ObjItem*>(tvi.lParam);
            // Node and item must point at each other; after a move, the item has to know its
            // node's current handle.
            EXPECT_EQ(node, item->treeNode);
            o.tree.push_back(item->device->address.GetPort());
        }
        for (ObjDevice* d = window_->FirstDevice(); d; d = d->next)
            o.list.push_back(d->address.GetPort());
        // Sends the timer message directly, so the device file is written now rather than when the
        // timer would fire.
        SendMessageA(hwnd_, WM_TIMER, ZM_TIMER_STORE_DEVICES, 0);
        std::string file = skytest::ReadFile(CSettingsPath::GetFileWithPath("LANDevices.xml", SETTINGS_LOCATION_ROAMING));
        // "<Port>" has 6 characters, so at + 6 is the first digit, and atoi stops at the following
        // "<". From "<Port>16171</Port>" it reads 16171.
        for (size_t at = file.find("<Port>"); at != std::string::npos; at = file.find("<Port>", at + 1))
            o.file.push_back(std::atoi(file.c_str() + at + 6));
        return o;
    };
    // a subtree of plain nodes below the third device, one of them expanded
    HTREEITEM wan = Insert(roots()[2], "WAN");
    Insert(wan, "Tunnel 1");
    Insert(roots()[2], "LAN");
    TreeView_Expand(tree_, roots()[2], TVE_EXPAND);
    TreeView_Expand(tree_, wan, TVE_EXPAND);
    // Lists the descendants depth first, each parent before its children, and adds "+" to expanded
    // ones: the inserted nodes give "WAN+", "Tunnel 1", "LAN". A std::function is needed because
    // the lambda calls itself by name.
    std::function<void(HTREEITEM, std::vector<std::string>*)> subtree = [&](HTREEITEM node, std::vector<std::string>* out) {
        for (HTREEITEM c = TreeView_GetChild(tree_, node); c; c = TreeView_GetNextSibling(tree_, c)) {
            char text[256] = "";
            TVITEMA tvi = {};
            tvi.mask = TVIF_TEXT | TVIF_STATE;
            tvi.stateMask = TVIS_EXPANDED;
            tvi.hItem = c;
            tvi.pszText = text;
            tvi.cchTextMax = sizeof text;
            TreeView_GetItem(tree_, &tvi);
            out->push_back(std::string(text) + ((tvi.state & TVIS_EXPANDED) ? "+" : ""));
            subtree(c, out);
        }
    };
    std::vector<std::string> before;
    subtree(roots()[2], &before);
    // At least three, since the device may have nodes of its own besides the inserted ones.
    ASSERT_GE(before.size(), 3u);
    // Both indexes refer to the order left by the case before. The source lands in front of the
    // target: from 16171, 16172, 16174, 16173, moving 3 onto 1 gives 16171, 16173, 16172, 16174.
    struct Case {
        int source;
        int target;  // -1: below the last node
        std::vector<int> order;
    } cases[] = {
        {0, 0, {16171, 16172, 16173, 16174}},   // onto itself
        {0, 1, {16171, 16172, 16173, 16174}},   // onto the root right after it
        {2, 0, {16173, 16171, 16172, 16174}},
        {0, -1, {16171, 16172, 16174, 16173}},
        {3, -1, {16171, 16172, 16174, 16173}},  // the last one stays
        {3, 1, {16171, 16173, 16172, 16174}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " onto " << c.target);
        std::vector<HTREEITEM> r = roots();
        MoveRootFolder(tree_, r[c.source], hwnd_, c.target < 0 ? TVI_LAST : r[c.target]);
        Orders o = orders();
        EXPECT_EQ(c.order, o.tree);
        EXPECT_EQ(c.order, o.list);
        EXPECT_EQ(c.order, o.file);
    }
    // the subtree went with its root
    HTREEITEM moved = roots()[1];
    std::vector<std::string> after;
    subtree(moved, &after);
    EXPECT_EQ(before, after);
    EXPECT_EQ(moved, TreeView_GetSelection(tree_));
}

std::string Clipboard()
{
    std::string text;
    // A failed open returns a text that no case expects, so the failing comparison shows the
    // cause.
    if (!OpenClipboard(nullptr))
        return "<not opened>";
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        // The text is copied while the memory is locked. The handle belongs to the clipboard, so
        // it is unlocked but not freed.
        text = static_cast<const char*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

TEST_F(Polling, CtrlCCopiesTheValuePartOfALeaf)
{
    HTREEITEM parent = Insert(TVI_ROOT, "Interfaces: 4 up");
    // The child makes the parent a non-leaf, and its text is then copied whole although it
    // contains a colon.
    Insert(parent, "eth0");
    // A leaf loses everything up to the first colon and one space after it. "Uptime:  3 days: 4 h"
    // keeps its second space and the later colon; text without a colon is copied whole.
    struct Case {
        HTREEITEM node;
        const char* copied;
    } cases[] = {
        {Insert(TVI_ROOT, "CPU load: 42 %"), "42 %"},
        {Insert(TVI_ROOT, "Uptime:  3 days: 4 h"), " 3 days: 4 h"},
        {Insert(TVI_ROOT, "No colon"), "No colon"},
        {parent, "Interfaces: 4 up"},
    };
    BYTE keys[256] = {};
    // The high bit marks a key as down. The state applies to this thread, which also runs the
    // window's handler, so the handler sees Ctrl held.
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    for (const Case& c : cases) {
        TreeView_SelectItem(tree_, c.node);
        NMTVKEYDOWN key = {};
        key.hdr.hwndFrom = tree_;
        key.hdr.idFrom = ZM_TREEVIEW_ID;
        key.hdr.code = TVN_KEYDOWN;
        key.wVKey = 'C';
        // The notification is built by hand and sent to the parent as the tree would do it, so no
        // real key press or focus is needed.
        SendMessageA(hwnd_, WM_NOTIFY, ZM_TREEVIEW_ID, reinterpret_cast<LPARAM>(&key));
        EXPECT_EQ(c.copied, Clipboard());
    }
    // Ctrl is released again, so later tests in this thread do not run with it held.
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    TreeView_SelectItem(tree_, nullptr);
    // With nothing selected there is no text to copy, and the function reports that by returning
    // false.
    EXPECT_FALSE(xCopySelectedItemText2Clipboard(tree_));
}

}  // namespace
