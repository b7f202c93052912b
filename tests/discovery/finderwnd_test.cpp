// The finder's window in real windows under Xvfb: its pages, states, result list, sizes and
// help. FinderWindow runs anywhere (searches without a network method end at once);
// FinderWindowRig searches the three tftpd-hpa devices of the discovery rig (mode "one").
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/common/DeviceSearchParams.h"
#include "discovery/CDeviceFind.h"
#include "discovery/CDfListview.h"
#include "discovery/DeviceFind_res.h"
#include "discovery/finder_owner.h"
#include "support/dialog_driver.h"
#include "support/testsupport.h"
#include "support/unixhost.h"
#include "util/CWinHelp.h"
#include "util/controls_testutil.h"
#include "util/umultistr.h"
#include "util/uresource.h"

namespace {

using skytest::g_notice;
using skytest::OwnerWindow;
using skytest::Text;

// The LAN flag keeps one method chosen, so OK on the settings page is enabled, while leaving out
// both IPv4 and IPv6 gives that method nothing to send on. ProgressRanges shows the same
// combination counting 0.
const uint32_t kNoNetwork = DEVFIND_LOCAL | DEVFIND_NO_IPV4 | DEVFIND_NO_IPV6;

// An unset variable reads as an empty string. Building a std::string from the null pointer that
// getenv returns for it would be undefined.
std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// When set, the next device record takes this long to make (the search process waits).
volatile LONG g_slowRecordMs = 0;
// Raised by NewDevice just before it sleeps. A test polls it to learn that the search is now held
// inside the callback, and has to put it back to 0 before arming the delay.
volatile LONG g_slowRecordEntered = 0;

// The finder gets this as its way to make device records, so a test can hold up a search from
// inside.
CDeviceBase* NewDevice()
{
    // The exchange reads the delay and puts 0 in its place in one step, so an armed delay is used
    // up by a single call. With 9000 set, the first call sleeps 9 s and the next one gets 0 and
    // returns at once.
    if (LONG ms = InterlockedExchange(&g_slowRecordMs, 0)) {
        // Set before the sleep, not after it: a test that sees the flag knows that the delay still
        // lies ahead.
        InterlockedExchange(&g_slowRecordEntered, 1);
        Sleep(static_cast<DWORD>(ms));
    }
    return new CDeviceBase;
}

// Counterpart of NewDevice. Both live in this program, so new and delete work on the same heap.
void ReleaseDevice(CDeviceBase* d)
{
    delete d;
}

// Empties the calling thread's queue and returns without waiting for more. The null window takes
// the messages of every window of the thread, so the finder's frame, its pages and the owner
// window are served together.
void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Polls a condition while the windows stay alive. Messages posted to this thread's windows are
// handled nowhere else during the wait, so a plain Sleep would keep the finder from showing its
// progress or its end.
bool WaitFor(const std::function<bool()>& done, DWORD milliseconds)
{
    DWORD start = GetTickCount();
    for (;;) {
        Pump();
        // Checked after pumping and before the clock, so the condition is looked at once even with
        // a time of 0, and a state reached in the last round still counts.
        if (done())
            return true;
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
        // 0x100 gives 0x200, that is 512 ms.
        if (GetTickCount() - start > milliseconds)
            return false;
        Sleep(5);
    }
}

// Expected texts come from the program's string resources by their ID, so the comparisons need no
// copies of the wording.
std::string String(unsigned id)
{
    char text[512];
    xUtilLoadString(GetModuleHandleA(nullptr), id, text, sizeof text);
    return text;
}

// IsWindowVisible looks at the parents too, so a control on the hidden page reads as not visible
// whatever its own style says.
bool Visible(HWND dialog, int id)
{
    return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE;
}

// Unlike visibility, this reflects the control's own state: a disabled parent does not show here.
bool Enabled(HWND dialog, int id)
{
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

// Reads the list back through its own messages, so a test sees the text as the control holds it,
// in the present sort order. A row is a vector indexed by the DFCOL_ column numbers.
std::vector<std::vector<std::string>> Rows(HWND list)
{
    std::vector<std::vector<std::string>> rows;
    int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int r = 0; r < count; ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < NsUtilCpp::DFCOL_COUNT; ++c) {
            char text[128] = "";
            // The row goes in wParam. The column, the buffer and its size are taken from this
            // structure, so it is filled afresh for each cell.
            LVITEMA item = {};
            item.iSubItem = c;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            SendMessageA(list, LVM_GETITEMTEXTA, r, reinterpret_cast<LPARAM>(&item));
            row.push_back(text);
        }
        rows.push_back(row);
    }
    return rows;
}

// State image per row: 1 unchecked, 2 checked.
std::vector<int> Checks(HWND list)
{
    std::vector<int> out;
    int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    // The state image index sits in bits 12 to 15: a checked row answers 0x2000, and 0x2000 >> 12
    // is 2.
    for (int r = 0; r < count; ++r)
        out.push_back(static_cast<int>((SendMessageA(list, LVM_GETITEMSTATE, r, LVIS_STATEIMAGEMASK) >> 12) & 0xF));
    return out;
}

// Changes just the bits named in the mask, so selection and check mark can be set apart from each
// other. INDEXTOSTATEIMAGEMASK(2) is 2 << 12, the checked image. The message is sent, not posted,
// so the list has taken the new state when this returns.
void SetRowState(HWND list, int row, UINT mask, UINT state)
{
    LVITEMA item = {};
    item.stateMask = mask;
    item.state = state;
    SendMessageA(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

// Collects into a set because devices may arrive in any order. Two devices with the same name
// would become one entry, so tests that count devices look at the rows instead.
std::set<std::string> Names(UTIL_LIST* list)
{
    std::set<std::string> out;
    for (UTIL_LIST_NODE* n = list->head; n; n = n->next)
        out.insert(static_cast<const CDeviceBase*>(n->data)->name);
    return out;
}

// One finder with its window, owned by the hidden owner window.
class FinderRun {
public:
    // Builds parameters, finder and window in that order. The setup function runs after the
    // defaults and before the finder gets the parameters, so it can replace a timeout or add a
    // history that the settings page then shows.
    FinderRun(uint32_t flags, int startAtOnce, const std::function<void(DeviceSearchParams*)>& setup = nullptr)
    {
        params = new DeviceSearchParams;
        params->owner = OwnerWindow();
        params->timeoutLAN = params->timeoutWAN = params->timeoutIP = 2;
        params->convertSerialNumbers = 1;
        if (setup)
            setup(params);
        // Has to happen before the finder exists. A notice left from an earlier run would satisfy
        // WaitForNotice at once and hand out a pointer to a finder already deleted.
        g_notice = skytest::Notice();
        finder = new CDeviceFind(GetModuleHandleA(nullptr), flags, params, NewDevice, ReleaseDevice);
        // The page and list handles below can be fetched only after this call has made the
        // windows.
        frame = finder->CreateWnd(startAtOnce);
        settings = finder->GetSettingsPage();
        progress = finder->GetProgressPage();
        list = GetDlgItem(progress, IDC_DFP_LIST);
    }
    // A test may leave early through a failed ASSERT with its search still going. Without a notice
    // so far, the window is closed and the notice awaited before the finder goes, so that its
    // thread does not work on freed memory.
    ~FinderRun()
    {
        if (!g_notice.finder && finder) {
            SendMessageA(frame, WM_CLOSE, 0, 0);
            WaitForNotice(8000);
        }
        // The finder goes before the fakes, as rows of its list were given pointers to them.
        delete finder;
        for (CDeviceBase* d : fakes)
            delete d;
    }
    // The qualified name matters: the member hides the function of the same name, and an
    // unqualified call would call itself.
    bool WaitForNotice(DWORD milliseconds) { return skytest::WaitForNotice(milliseconds); }
    // The notice's wParam and the chosen devices' names; 0 without notice.
    WPARAM Done(std::set<std::string>* chosen, DWORD milliseconds = 8000)
    {
        if (!WaitForNotice(milliseconds))
            return 0;
        // Shows that the notice belongs to this run, and that the owner window's cast back from
        // the base class pointer ends at the same object.
        EXPECT_EQ(finder, g_notice.finder);
        if (chosen)
            *chosen = Names(finder->GetChosenDevices());
        return g_notice.wParam;
    }
    void Click(HWND page, int id) { skytest::Click(page, id); }
    // Sends the command straight to the page. It reaches the handler even when the button is
    // disabled, and also serves menu commands, which have no control to click.
    void Command(HWND page, int id) { SendMessageA(page, WM_COMMAND, id, 0); }
    // Fit for repeated searches because the click on OK has already replaced the old heading when
    // it returns, as SearchShowsTheDevicesAndAddsTheCheckedOnes checks. Otherwise a second wait
    // could match the search before it.
    bool WaitForHeading(unsigned id, DWORD milliseconds = 20000)
    {
        return WaitFor([&] { return Text(progress, IDC_DFP_HEADING) == String(id); }, milliseconds);
    }
    // Rows of devices the test owns.
    void AddFakeRows(const std::vector<std::string>& names)
    {
        for (const std::string& n : names) {
            CDeviceBase* d = new CDeviceBase;
            snprintf(d->name, sizeof d->name, "%s", n.c_str());
            d->addressKind = DEVICE_ADDRESS_IP;
            // The last part of the address is the count so far plus one, so three fakes end in 1,
            // 2 and 3 and their address order is the order of adding. The sort test relies on
            // that.
            d->address.ip.FromString(("198.18.7." + std::to_string(fakes.size() + 1)).c_str());
            fakes.push_back(d);
            // The device goes to the list view alone and into none of the finder's result lists.
            // That is why the text still speaks of 0 of 0 devices while such rows are shown.
            finder->GetListview()->AddDevice(d);
        }
    }

    DeviceSearchParams* params;
    CDeviceFind* finder;
    HWND frame, settings, progress, list;
    // Owned here and freed in the destructor. They have to live as long as the list may show them.
    std::vector<CDeviceBase*> fakes;
};

// A range end typed into its field, as the field's edit reports it.
void TypeEnd(HWND page, int id, const char* text)
{
    SetDlgItemTextA(page, id, text);
    // The notification is sent by hand, with its code in the high word and the combo box in
    // lParam, so the page looks at the new text whether or not setting it from code reports a
    // change.
    SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
}

// The outer size including borders and caption, which is also the measure SetWindowPos takes.
SIZE Size(HWND w)
{
    RECT r;
    GetWindowRect(w, &r);
    return {r.right - r.left, r.bottom - r.top};
}

}  // namespace

// ---------------------------------------------------------------- anywhere

TEST(FinderWindow, ProgressRanges)
{
    struct Case {
        const char* what;
        uint32_t flags;
        int lan, wan, ip;
        const char *first, *last;
        int range;
    } cases[] = {
        {"LAN t = 3", DEVFIND_LOCAL, 3, 9, 9, "", "", 3000},
        {"LAN without IPv4 and IPv6", DEVFIND_LOCAL | DEVFIND_NO_IPV4 | DEVFIND_NO_IPV6, 3, 9, 9, "", "", 0},
        {"1000 addresses, 3 tries", DEVFIND_RANGE, 9, 9, 3, "10.0.0.1", "10.0.3.232", 12000},
        {"reversed ends", DEVFIND_RANGE, 9, 9, 3, "10.0.3.232", "10.0.0.1", 12000},
        {"remote t = 3", DEVFIND_REMOTE, 9, 3, 9, "", "", 4000},
        {"serial", DEVFIND_SERIAL, 1, 1, 1, "", "", 10000},
        {"the largest wins", DEVFIND_SERIAL | DEVFIND_LOCAL | DEVFIND_REMOTE, 12, 5, 1, "", "", 12000},
        {"whole address space, clamped", DEVFIND_RANGE, 1, 1, 60, "0.0.0.1", "255.255.255.255", 0x7FFFFFFF},
        {"an empty end searches nothing", DEVFIND_RANGE, 9, 9, 3, "", "10.0.0.9", 0},
        {"an end that is no address, with LAN", DEVFIND_RANGE | DEVFIND_LOCAL, 2, 9, 3, "10.0.0.1", "router", 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The ends pass through the same text conversion as the fields, so an empty or unreadable
        // end arrives as 0 and takes the range out of the count.
        EXPECT_EQ(c.range, NsUtilCpp::FinderProgressRange(c.flags, c.lan, c.wan, c.ip,
                                                          NsUtilCpp::FinderAddressFromText(c.first),
                                                          NsUtilCpp::FinderAddressFromText(c.last)));
    }
}

// 0 stands for "no address", so a network with a prefix length and a host name both give it. The
// broadcast address must still come through as 0xFFFFFFFF, although inet_addr uses that very value
// to report an error.
TEST(FinderWindow, AddressFieldTexts)
{
    struct Case {
        const char* text;
        uint32_t address;  // network byte order
    } cases[] = {
        {"", 0},
        {"10.1.2.3", htonl(0x0A010203)},
        {"10.0.0.0/24", 0},
        {"router", 0},
        {"255.255.255.255", 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.address, NsUtilCpp::FinderAddressFromText(c.text)) << c.text;
}

TEST(FinderWindow, SettingsPageFirstThenSearchAndFinish)
{
    FinderRun run(kNoNetwork, 0);
    ASSERT_TRUE(run.frame);
    EXPECT_EQ(run.frame, run.finder->CreateWnd(0)) << "the same window on later calls";
    EXPECT_EQ(String(IDS_DEVFIND_TITLE), [&] { char t[128]; GetWindowTextA(run.frame, t, sizeof t); return std::string(t); }());
    char cls[64];
    GetClassNameA(run.frame, cls, sizeof cls);
    EXPECT_STREQ("MvDeviceFindWC", cls);
    EXPECT_TRUE(IsWindowVisible(run.settings));
    EXPECT_FALSE(IsWindowVisible(run.progress));
    // The window state is 0 on the settings page and 2 once the search is complete. Searching anew
    // brings it back to 0.
    EXPECT_EQ(0u, run.finder->GetWindowState());
    EXPECT_EQ("2", Text(run.settings, IDC_DF_LOCAL_TIMEOUT));

    // The default is 2, so the 7 found in the parameters later can come only from this field, read
    // when the page is left.
    SetDlgItemTextA(run.settings, IDC_DF_LOCAL_TIMEOUT, "7");
    run.Click(run.settings, IDOK);
    EXPECT_TRUE(IsWindowVisible(run.progress));
    EXPECT_FALSE(IsWindowVisible(run.settings));
    ASSERT_TRUE(run.WaitForHeading(IDS_DEVFIND_COMPLETE));
    EXPECT_EQ(2u, run.finder->GetWindowState());
    EXPECT_TRUE(Visible(run.progress, IDC_DFP_SEARCH_ANEW));
    EXPECT_TRUE(Visible(run.progress, IDC_DFP_LINK));
    EXPECT_TRUE(Visible(run.progress, IDC_DFP_ICON));
    EXPECT_FALSE(Visible(run.progress, IDC_DFP_ANIMATION));
    EXPECT_FALSE(Enabled(run.progress, IDOK)) << "nothing to add";
    EXPECT_EQ(7, run.params->timeoutLAN);

    // Search anew: the settings page with the earlier values
    run.Click(run.progress, IDC_DFP_SEARCH_ANEW);
    EXPECT_EQ(0u, run.finder->GetWindowState());
    EXPECT_TRUE(IsWindowVisible(run.settings));
    EXPECT_EQ("7", Text(run.settings, IDC_DF_LOCAL_TIMEOUT));
    // Cancelling from the settings page reports an abort, although an earlier search in the same
    // window had completed.
    run.Command(run.frame, IDCANCEL);
    std::set<std::string> chosen;
    EXPECT_EQ(static_cast<WPARAM>(DEVFIND_DONE_ABORTED), run.Done(&chosen));
    EXPECT_TRUE(chosen.empty());
}

// The range of 1 to 60 is kept in both directions: a stored 999 is shown as 60, and a typed 999 is
// used as 60. An empty field counts as the lowest value, 1.
TEST(FinderWindow, TimeoutsStayInTheSpinRange)
{
    // stored values as an ini file may hold them, then typed values when leaving the page
    struct Case {
        int stored;
        const char* shown;
        const char* typed;
        int used;
    } cases[] = {
        {-1, "1", "0", 1},
        {0, "1", "999", 60},
        {999, "60", "", 1},
        {7, "7", "60", 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        FinderRun run(kNoNetwork | DEVFIND_RANGE, 0, [&c](DeviceSearchParams* p) {
            p->timeoutLAN = p->timeoutWAN = p->timeoutIP = c.stored;
        });
        for (int id : {IDC_DF_LOCAL_TIMEOUT, IDC_DF_REMOTE_TIMEOUT, IDC_DF_RANGE_TRIES}) {
            EXPECT_EQ(c.shown, Text(run.settings, id)) << id;
            skytest::Type(run.settings, id, c.typed);
        }
        // With the range box set, OK stays disabled until both ends hold addresses, so the click
        // below depends on these two lines. The loopback address keeps the range to this machine.
        TypeEnd(run.settings, IDC_DF_RANGE_FIRST, "127.0.0.9");
        TypeEnd(run.settings, IDC_DF_RANGE_LAST, "127.0.0.9");
        run.Click(run.settings, IDOK);
        EXPECT_EQ(c.used, run.params->timeoutLAN);
        // The remote timeout is limited and stored too, although the remote search is not among
        // this run's flags.
        EXPECT_EQ(c.used, run.params->timeoutWAN);
        EXPECT_EQ(c.used, run.params->timeoutIP);
        ASSERT_TRUE(run.WaitForHeading(IDS_DEVFIND_COMPLETE));
        run.Click(run.progress, IDC_DFP_SEARCH_ANEW);
        for (int id : {IDC_DF_LOCAL_TIMEOUT, IDC_DF_REMOTE_TIMEOUT, IDC_DF_RANGE_TRIES})
            EXPECT_EQ(std::to_string(c.used), Text(run.settings, id)) << "the page shows what was used";
    }
}

TEST(FinderWindow, SearchNeedsBothRangeEnds)
{
    FinderRun run(kNoNetwork, 0, [](DeviceSearchParams* p) {
        // Histories are lists of zero-ended strings closed by one more zero. The written \0 ends
        // the entry and the literal's own zero ends the list, so sizeof is 8 + 2 = 10 bytes and
        // both zeros are copied.
        const char first[] = "10.0.0.1\0";
        p->historyRangeFirst = static_cast<char*>(std::malloc(sizeof first));
        std::memcpy(p->historyRangeFirst, first, sizeof first);
    });
    HWND s = run.settings;
    auto typeEnd = [s](int id, const char* text) { TypeEnd(s, id, text); };
    EXPECT_TRUE(Enabled(s, IDOK));
    // Ticking the box fills the first end from its history. The last end has no history and stays
    // empty, which alone is enough to disable OK.
    run.Click(s, IDC_DF_RANGE);
    EXPECT_EQ("10.0.0.1", Text(s, IDC_DF_RANGE_FIRST));
    EXPECT_FALSE(Enabled(s, IDOK)) << "the last address is empty";
    struct Case {
        const char *first, *last;
        bool search;
    } cases[] = {
        {"10.0.0.1", "10.0.0.9", true},
        {"10.0.0.1", "", false},
        {"", "10.0.0.9", false},
        {"10.0.0.1", "10.0.0.0/24", false},
        {"router", "10.0.0.9", false},
        {"10.0.0.300", "10.0.0.9", false},
        {"0.0.0.0", "10.0.0.9", false},
        {"10.0.0.9", "10.0.0.1", true},
    };
    for (const Case& c : cases) {
        typeEnd(IDC_DF_RANGE_FIRST, c.first);
        typeEnd(IDC_DF_RANGE_LAST, c.last);
        EXPECT_EQ(c.search, Enabled(s, IDOK)) << c.first << " - " << c.last;
    }
    // the first end chosen from its history
    typeEnd(IDC_DF_RANGE_FIRST, "");
    EXPECT_FALSE(Enabled(s, IDOK));
    // CB_SETCURSEL changes the selection without sending CBN_SELCHANGE, so the notification
    // follows by hand. The last end still holds the address of the final case above, so choosing
    // the first one completes the pair.
    SendDlgItemMessageA(s, IDC_DF_RANGE_FIRST, CB_SETCURSEL, 0, 0);
    SendMessageA(s, WM_COMMAND, MAKEWPARAM(IDC_DF_RANGE_FIRST, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(s, IDC_DF_RANGE_FIRST)));
    EXPECT_TRUE(Enabled(s, IDOK));
    // without the range its ends do not matter
    typeEnd(IDC_DF_RANGE_LAST, "x");
    EXPECT_FALSE(Enabled(s, IDOK));
    // Taking the range out leaves the LAN box as the chosen method, so OK comes back although the
    // last end still reads "x".
    run.Click(s, IDC_DF_RANGE);
    EXPECT_TRUE(Enabled(s, IDOK));
}

// With its box hidden, the user could neither see nor clear a stored serial search, so the flag
// has to be gone as soon as the window exists and must stay gone after the search.
TEST(FinderWindow, StoredSerialFlagOfAMainWindowIsCleared)
{
    FinderRun run(kNoNetwork | DEVFIND_SERIAL | DEVFIND_HIDE_SERIAL, 0);
    EXPECT_FALSE(Visible(run.settings, IDC_DF_SERIAL));
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(run.settings, IDC_DF_SERIAL));
    EXPECT_EQ(0u, run.finder->GetFlags() & DEVFIND_SERIAL);
    run.Click(run.settings, IDOK);
    ASSERT_TRUE(run.WaitForHeading(IDS_DEVFIND_COMPLETE));
    EXPECT_EQ(0u, run.finder->GetFlags() & DEVFIND_SERIAL) << "no serial search ran, none is written back";
    run.Click(run.progress, IDCANCEL);
    EXPECT_EQ(static_cast<WPARAM>(DEVFIND_DONE_ABORTED), run.Done(nullptr));
}

TEST(FinderWindow, SearchAnewKeepsHistoriesAndStartsWithoutRows)
{
    FinderRun run(DEVFIND_LOCAL | DEVFIND_NO_IPV6 | DEVFIND_RANGE, 0, [](DeviceSearchParams* p) {
        // The two entries are separate literals for a reason: written as one, \0 followed by 10
        // would be read as the octal escape \010 and the entries would run together.
        const char first[] = "10.0.0.1\0" "10.9.0.1\0", last[] = "10.0.0.9\0";
        p->historyRangeFirst = static_cast<char*>(std::malloc(sizeof first));
        std::memcpy(p->historyRangeFirst, first, sizeof first);
        p->historyRangeLast = static_cast<char*>(std::malloc(sizeof last));
        std::memcpy(p->historyRangeLast, last, sizeof last);
    });
    EXPECT_EQ("10.0.0.1", Text(run.settings, IDC_DF_RANGE_FIRST));
    EXPECT_EQ(2, SendDlgItemMessageA(run.settings, IDC_DF_RANGE_FIRST, CB_GETCOUNT, 0, 0));
    // a range of one address that nobody answers, beside no LAN search
    run.Click(run.settings, IDC_DF_LOCAL);
    TypeEnd(run.settings, IDC_DF_RANGE_FIRST, "127.0.0.9");
    TypeEnd(run.settings, IDC_DF_RANGE_LAST, "127.0.0.9");
    run.Click(run.settings, IDOK);
    EXPECT_EQ(htonl(0x7F000009), run.finder->rangeFirst);
    EXPECT_EQ(static_cast<uint32_t>(DEVFIND_RANGE), run.finder->GetFlags() & (DEVFIND_RANGE | DEVFIND_LOCAL));
    // The address just used moves to the front of the history. The comparison stops at the first
    // zero and so sees that entry alone; the count further down, 2 stored + 1 new = 3, shows that
    // the older ones were kept.
    EXPECT_STREQ("127.0.0.9", run.params->historyRangeFirst);
    const std::string range = String(IDS_DEVFIND_IPV4_RANGE);
    // The method's name is polled for while the search goes on, and so before the wait for the
    // final heading.
    EXPECT_TRUE(WaitFor([&] { return Text(run.progress, IDC_DFP_METHODS).find(range) != std::string::npos; }, 20000))
        << "the range search runs: " << Text(run.progress, IDC_DFP_METHODS);
    ASSERT_TRUE(run.WaitForHeading(IDS_DEVFIND_COMPLETE));
    // The loopback range finds nothing, so a row is put in by hand. Without it the later count of
    // 0 would prove nothing about clearing the list.
    run.AddFakeRows({"left over"});
    run.Click(run.progress, IDC_DFP_SEARCH_ANEW);
    EXPECT_EQ("127.0.0.9", Text(run.settings, IDC_DF_RANGE_FIRST));
    EXPECT_EQ(3u, xUtilMultiStrCount(run.params->historyRangeFirst));
    run.Click(run.settings, IDOK);
    EXPECT_EQ(0, SendMessageA(run.list, LVM_GETITEMCOUNT, 0, 0)) << "the next search starts with no rows";
    ASSERT_TRUE(run.WaitForHeading(IDS_DEVFIND_COMPLETE));
}

TEST(FinderWindow, ListChecksSortAndCtrlA)
{
    FinderRun run(kNoNetwork, 0);
    run.Click(run.settings, IDOK);
    ASSERT_TRUE(run.WaitForHeading(IDS_DEVFIND_COMPLETE));
    run.AddFakeRows({"beta", "alpha", "gamma"});
    EXPECT_EQ((std::vector<int>{2, 2, 2}), Checks(run.list)) << "rows come checked";

    run.Command(run.progress, IDM_DEVFIND_UNCHECK_ALL);
    EXPECT_EQ((std::vector<int>{1, 1, 1}), Checks(run.list));
    EXPECT_FALSE(Enabled(run.progress, IDOK));
    EXPECT_EQ("0 of 0 devices will be added.", Text(run.progress, IDC_DFP_TEXT));
    run.Command(run.progress, IDM_DEVFIND_CHECK_ALL);
    EXPECT_EQ((std::vector<int>{2, 2, 2}), Checks(run.list));
    EXPECT_TRUE(Enabled(run.progress, IDOK));

    // Ctrl+A on the list, first press only
    run.Command(run.progress, IDM_DEVFIND_UNCHECK_ALL);
    // Ctrl is faked in this thread's key table, where 0x80 marks a key as down. The old value is
    // kept to be put back.
    BYTE keys[256];
    GetKeyboardState(keys);
    BYTE saved = keys[VK_CONTROL];
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    // Bit 30 of lParam tells that the key was already down, so 0x40000001 is a repeat and
    // 0x00000001 a first press. The Pump after it lets a posted reaction arrive before the rows
    // are checked.
    SendMessageA(run.list, WM_KEYDOWN, 'A', 0x40000001);  // a repeat
    Pump();
    EXPECT_EQ((std::vector<int>{1, 1, 1}), Checks(run.list));
    SendMessageA(run.list, WM_KEYDOWN, 'A', 0x00000001);
    // Ctrl is released before the wait, so the handler has to look at it while the key message
    // itself is being handled.
    keys[VK_CONTROL] = saved;
    SetKeyboardState(keys);
    EXPECT_TRUE(WaitFor([&] { return Checks(run.list) == std::vector<int>{2, 2, 2}; }, 2000));

    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& row : Rows(run.list))
            out.push_back(row[0]);
        return out;
    };
    // A made-up column click. iSubItem is 0 from the initialiser, so the first two clicks sort by
    // name: the first ascending, the second on the same column descending.
    NMLISTVIEW click = {};
    click.hdr.hwndFrom = run.list;
    click.hdr.idFrom = IDC_DFP_LIST;
    click.hdr.code = LVN_COLUMNCLICK;
    click.iItem = -1;
    SendMessageA(run.progress, WM_NOTIFY, IDC_DFP_LIST, reinterpret_cast<LPARAM>(&click));
    EXPECT_EQ((std::vector<std::string>{"alpha", "beta", "gamma"}), names());
    SendMessageA(run.progress, WM_NOTIFY, IDC_DFP_LIST, reinterpret_cast<LPARAM>(&click));
    EXPECT_EQ((std::vector<std::string>{"gamma", "beta", "alpha"}), names());
    // Another column starts ascending again instead of going on with the reversed order. The
    // addresses rise in the order of adding, hence beta, alpha, gamma.
    click.iSubItem = NsUtilCpp::DFCOL_ADDRESS;
    SendMessageA(run.progress, WM_NOTIFY, IDC_DFP_LIST, reinterpret_cast<LPARAM>(&click));
    EXPECT_EQ((std::vector<std::string>{"beta", "alpha", "gamma"}), names()) << "by address, ascending";

    // selecting a row checks it, whichever way the control does it
    run.Command(run.progress, IDM_DEVFIND_UNCHECK_ALL);
    SetRowState(run.list, 1, LVIS_SELECTED, LVIS_SELECTED);
    Pump();
    EXPECT_EQ(2, Checks(run.list)[1]);
}

// A device that came after the last row was added was never seen, so it is not added.
TEST(FinderWindow, DevicesWithoutARowAreNotAdded)
{
    FinderRun run(kNoNetwork, 0);
    run.Click(run.settings, IDOK);
    ASSERT_TRUE(run.WaitForHeading(IDS_DEVFIND_COMPLETE));
    for (const char* name : {"seen", "late"}) {
        CDeviceBase* d = new CDeviceBase;
        snprintf(d->name, sizeof d->name, "%s", name);
        d->addressKind = DEVICE_ADDRESS_IP;
        d->address.ip.FromString(std::strcmp(name, "seen") ? "198.18.7.9" : "198.18.7.8");
        // Both devices enter the finder's result list, unlike those of AddFakeRows, and just
        // "seen" also gets a row. Choosing by the result list alone would return both names.
        ASSERT_TRUE(run.finder->NewComplete().Append(d));
        if (!std::strcmp(name, "seen"))
            run.finder->GetListview()->AddDevice(d);
    }
    run.Command(run.progress, IDOK);
    std::set<std::string> chosen;
    EXPECT_EQ(static_cast<WPARAM>(DEVFIND_DONE_COMPLETE), run.Done(&chosen));
    EXPECT_EQ(std::set<std::string>{"seen"}, chosen);
}

// Windows XP in the prefix for this program: the list keeps check and selection in step itself.
TEST(FinderWindow, OlderWindowsSyncChecksAndSelection)
{
    // The test runs in two processes. The outer one skips this branch, sets the version for its
    // own exe name and starts itself with this variable set; the inner one comes in here and does
    // the real checks.
    if (Env("SKY_FINDER_XP") == "1") {
        ASSERT_EQ(5, LOBYTE(LOWORD(GetVersion()))) << "runs as Windows XP";
        FinderRun run(kNoNetwork, 0);
        run.Click(run.settings, IDOK);
        ASSERT_TRUE(run.WaitForHeading(IDS_DEVFIND_COMPLETE));
        EXPECT_TRUE(run.finder->GetListview()->SyncsChecks());
        run.AddFakeRows({"one", "two"});
        run.Command(run.progress, IDM_DEVFIND_UNCHECK_ALL);
        // No Pump in between: check and selection have to follow each other within the sent
        // message itself.
        SetRowState(run.list, 0, LVIS_SELECTED, LVIS_SELECTED);
        EXPECT_EQ((std::vector<int>{2, 1}), Checks(run.list)) << "selected, so checked";
        SetRowState(run.list, 0, LVIS_SELECTED, 0);
        EXPECT_EQ((std::vector<int>{1, 1}), Checks(run.list)) << "deselected, so unchecked";
        SetRowState(run.list, 1, LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));
        EXPECT_EQ(LVIS_SELECTED, SendMessageA(run.list, LVM_GETITEMSTATE, 1, LVIS_SELECTED)) << "checked, so selected";
        SetRowState(run.list, 1, LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(1));
        EXPECT_EQ(0, SendMessageA(run.list, LVM_GETITEMSTATE, 1, LVIS_SELECTED)) << "unchecked, so deselected";
        return;
    }
    std::string exe = skytest::ExePath();
    // The version setting is filed under the bare file name, so the path is cut at the last slash
    // or backslash of either kind.
    std::string name = exe.substr(exe.find_last_of("\\/") + 1);
    std::string key = "Software\\Wine\\AppDefaults\\" + name;
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                             nullptr));
    // The 6 bytes are the five letters and the closing zero. The value has to be written before
    // CreateProcess, because the version is settled when a process starts.
    RegSetValueExA(k, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>("winxp"), 6);
    RegCloseKey(k);
    // The child inherits the variable. It is removed right after the start, so this process does
    // not take the inner branch if the test is repeated.
    SetEnvironmentVariableA("SKY_FINDER_XP", "1");
    std::string cmd = "\"" + exe + "\" --gtest_filter=FinderWindow.OlderWindowsSyncChecksAndSelection";
    STARTUPINFOA si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    // The command line is passed as a writable buffer, since CreateProcess may change it in place.
    BOOL started = CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableA("SKY_FINDER_XP", nullptr);
    // Starts as a failure. A child still running after the two minutes gives STILL_ACTIVE, 259,
    // which fails the check for 0 as well.
    DWORD code = 1;
    if (started) {
        WaitForSingleObject(pi.hProcess, 120000);
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    // Removed before the ASSERT below, which would leave the function. A key left behind would
    // make every later run of this exe start as Windows XP.
    RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
    ASSERT_TRUE(started);
    EXPECT_EQ(0u, code) << "the run as Windows XP failed";
}

TEST(FinderWindow, ResizedProgressPageIsKept)
{
    FinderRun run(kNoNetwork, 0);
    SIZE settings = Size(run.frame);
    EXPECT_EQ(settings.cx, run.params->settingsWidth);
    run.Click(run.settings, IDOK);
    ASSERT_TRUE(run.WaitForHeading(IDS_DEVFIND_COMPLETE));
    SIZE progress = Size(run.frame);
    EXPECT_EQ(progress.cx, run.params->progressWidth);
    EXPECT_TRUE(GetWindowLongA(run.frame, GWL_STYLE) & WS_THICKFRAME) << "resizable while it shows the progress";
    // The two sizes grow by different amounts, 60 and 40, so width and height mixed up in the
    // parameters would show.
    SetWindowPos(run.frame, nullptr, 0, 0, progress.cx + 60, progress.cy + 40, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    RECT client;
    GetClientRect(run.frame, &client);
    EXPECT_EQ(client.right, Size(run.progress).cx) << "the page takes the client size";
    // Sent as a command because nothing was found and the OK button is disabled.
    run.Command(run.progress, IDOK);
    std::set<std::string> chosen;
    EXPECT_EQ(static_cast<WPARAM>(DEVFIND_DONE_COMPLETE), run.Done(&chosen));
    EXPECT_EQ(progress.cx + 60, run.finder->GetParams()->progressWidth);
    EXPECT_EQ(progress.cy + 40, run.finder->GetParams()->progressHeight);
}

TEST(FinderWindow, SerialBoxAndFoldableArea)
{
    struct Case {
        uint32_t flags;
        bool serialShown, remoteShown;
    } cases[] = {
        {kNoNetwork, false, false},  // folded: neither serial nor remote asked for
        {kNoNetwork | DEVFIND_REMOTE, true, true},
        {kNoNetwork | DEVFIND_REMOTE | DEVFIND_HIDE_SERIAL, false, true},
        {kNoNetwork | DEVFIND_SERIAL, true, true},
    };
    // Heights of the last folded and the last unfolded page. Of the four cases only the first is
    // folded; the three others write to the second variable in turn.
    int folded = 0, unfolded = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        FinderRun run(c.flags, 0);
        EXPECT_EQ(c.serialShown, Visible(run.settings, IDC_DF_SERIAL));
        EXPECT_EQ(c.remoteShown, Visible(run.settings, IDC_DF_REMOTE));
        EXPECT_EQ(c.remoteShown, Visible(run.settings, IDC_DF_REMOTE_ADDRESS));
        (c.remoteShown ? unfolded : folded) = Size(run.frame).cy;
        // Showing and enabling are separate: with serial alone the area is unfolded and the
        // address field visible, yet disabled, because the remote box is not ticked.
        EXPECT_EQ((c.flags & DEVFIND_REMOTE) != 0, Enabled(run.settings, IDC_DF_REMOTE_ADDRESS));
        EXPECT_TRUE(Enabled(run.settings, IDOK));
    }
    EXPECT_LT(folded, unfolded) << "a folded page makes a lower window";
}

TEST(FinderWindow, EnablingFollowsTheCheckBoxes)
{
    FinderRun run(kNoNetwork | DEVFIND_REMOTE, 0, [](DeviceSearchParams* p) {
        const char address[] = "10.5.0.0\0", mask[] = "255.255.0.0\0";
        p->historyAddress = static_cast<char*>(std::malloc(sizeof address));
        std::memcpy(p->historyAddress, address, sizeof address);
        p->historyNetmask = static_cast<char*>(std::malloc(sizeof mask));
        std::memcpy(p->historyNetmask, mask, sizeof mask);
    });
    HWND s = run.settings;
    EXPECT_EQ("10.5.0.0", Text(s, IDC_DF_REMOTE_ADDRESS));
    EXPECT_EQ("255.255.0.0", Text(s, IDC_DF_REMOTE_NETMASK));
    EXPECT_TRUE(Enabled(s, IDC_DF_LOCAL_TIMEOUT));
    EXPECT_FALSE(Enabled(s, IDC_DF_RANGE_FIRST));
    // Clicks toggle, so from here on each step builds on the boxes as the one before left them.
    run.Click(s, IDC_DF_LOCAL);
    EXPECT_FALSE(Enabled(s, IDC_DF_LOCAL_TIMEOUT));
    EXPECT_TRUE(Enabled(s, IDC_DF_MANAGED_APS)) << "the remote search still runs";
    run.Click(s, IDC_DF_RANGE);
    EXPECT_TRUE(Enabled(s, IDC_DF_RANGE_FIRST));
    run.Click(s, IDC_DF_RANGE);
    run.Click(s, IDC_DF_REMOTE);
    EXPECT_FALSE(Enabled(s, IDC_DF_REMOTE_ADDRESS));
    EXPECT_FALSE(Enabled(s, IDC_DF_MANAGED_APS));
    // The box is cleared as well as disabled once neither LAN, range nor remote is ticked, so it
    // does not come back ticked by itself.
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(s, IDC_DF_MANAGED_APS));
    EXPECT_FALSE(Enabled(s, IDOK)) << "no method left";
    // Serial counts as a method of its own, enough for OK without any network search.
    run.Click(s, IDC_DF_SERIAL);
    EXPECT_TRUE(Enabled(s, IDOK));
    run.Click(s, IDC_DF_SERIAL);
    run.Click(s, IDC_DF_REMOTE);
    // The history holds one entry. Filling the field again on the second tick would give 2.
    EXPECT_EQ(1, SendDlgItemMessageA(s, IDC_DF_REMOTE_ADDRESS, CB_GETCOUNT, 0, 0)) << "filled the first time only";
    EXPECT_TRUE(Enabled(s, IDOK));
}

namespace {

// One recorded call to the help system. The map holds the control and topic numbers flat, as
// control, topic, control, topic, and stays empty for commands that carry no map.
struct HelpCall {
    std::string file;
    UINT command;
    DWORD_PTR data;
    std::vector<DWORD> map;
};
std::vector<HelpCall> g_help;

// Stands in for HtmlHelp, so no help window opens. The arguments are copied during the call,
// because the caller's string and map need not outlive it, and the result is not null, as after a
// successful call.
HWND WINAPI RecordHtmlHelp(HWND, LPCSTR file, UINT command, DWORD_PTR data)
{
    HelpCall c = {file ? file : "", command, data, {}};
    // For these two commands data points to pairs of numbers ended by a zero control. For others,
    // such as 0x0F, it is a plain topic number, and following it as a pointer would crash.
    if (command == 0x10 || command == 0x11)
        for (const DWORD* p = reinterpret_cast<const DWORD*>(data); p[0]; p += 2)
            c.map.insert(c.map.end(), {p[0], p[1]});
    g_help.push_back(c);
    return reinterpret_cast<HWND>(1);
}

bool MapHolds(const HelpCall& c, DWORD control, DWORD topic)
{
    // Steps by whole pairs, so a topic number is not taken for a control that happens to have the
    // same value.
    for (size_t i = 0; i + 1 < c.map.size(); i += 2)
        if (c.map[i] == control && c.map[i + 1] == topic)
            return true;
    return false;
}

}  // namespace

TEST(FinderWindow, ContextHelpAndTheLink)
{
    xHelpSetSystemFunctions(RecordHtmlHelp, nullptr);
    // Declared outside the loop so that it outlives each finder that was given a pointer to it.
    CWinHelp helpObject(HELPSRC_HTMLHELP, "C:\\help\\object.chm");
    for (int mode : {SEARCH_HELP_FILE, SEARCH_HELP_OBJECT}) {
        SCOPED_TRACE(mode);
        g_help.clear();
        FinderRun run(kNoNetwork | DEVFIND_REMOTE, 0, [&](DeviceSearchParams* p) {
            // The file is set in both modes and the two names differ. In object mode the recorded
            // name therefore shows that the object was used although a file was there too.
            snprintf(p->helpFile, sizeof p->helpFile, "C:\\help\\file.chm");
            if (mode == SEARCH_HELP_OBJECT)
                p->SetHelp(&helpObject);
            else
                p->helpMode = SEARCH_HELP_FILE;
        });
        HELPINFO info = {sizeof info, HELPINFO_WINDOW, IDC_DF_LOCAL, GetDlgItem(run.settings, IDC_DF_LOCAL), 0, {}};
        SendMessageA(run.settings, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        ASSERT_EQ(1u, g_help.size());
        EXPECT_NE(std::string::npos, g_help[0].file.find(mode == SEARCH_HELP_FILE ? "file.chm" : "object.chm"));
        EXPECT_EQ(0x11u, g_help[0].command) << "HH_TP_HELP_WM_HELP";
        EXPECT_TRUE(MapHolds(g_help[0], IDC_DF_LOCAL, 50001));
        EXPECT_TRUE(MapHolds(g_help[0], IDC_DF_RANGE_FIRST, 50009));

        run.Click(run.settings, IDOK);
        ASSERT_TRUE(run.WaitForHeading(IDS_DEVFIND_COMPLETE));
        NMHDR link = {GetDlgItem(run.progress, IDC_DFP_LINK), IDC_DFP_LINK, static_cast<UINT>(NM_CLICK)};
        SendMessageA(run.progress, WM_NOTIFY, IDC_DFP_LINK, reinterpret_cast<LPARAM>(&link));
        // The count has gone from 1 to exactly 2, so neither the search nor the change of page
        // asked for help.
        ASSERT_EQ(2u, g_help.size());
        EXPECT_EQ(0x0Fu, g_help[1].command) << "HH_HELP_CONTEXT";
        EXPECT_EQ(50006u, g_help[1].data);
    }
    // Puts the real help functions back for the tests that follow in this process.
    xHelpSetSystemFunctions(nullptr, nullptr);
}

TEST(FinderWindow, ScreenshotsInEnglishAndGerman)
{
    struct Case {
        LANGID language;
        const char* suffix;
        const char* localText;
    } cases[] = {
        {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), "en", "Search the &local network..."},
        {MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), "de", "Im &lokalen Netz suchen..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        // Set before the window is made, as the controls get their texts then. The inner block
        // ends the run before the language changes again.
        xUtilSetResLanguage(c.language);
        {
            FinderRun run(kNoNetwork | DEVFIND_REMOTE, 0);
            EXPECT_EQ(c.localText, Text(run.settings, IDC_DF_LOCAL));
            SetWindowPos(run.frame, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
            // RDW_UPDATENOW has the frame and its children painted before the call returns, so the
            // picture does not catch half-drawn controls.
            RedrawWindow(run.frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
            ctltest::Pump(5);
            EXPECT_TRUE(ctltest::SaveScreen(skytest::BinaryPath(std::string("finder-settings-") + c.suffix + ".bmp")));
            run.Click(run.settings, IDOK);
            ASSERT_TRUE(run.WaitForHeading(IDS_DEVFIND_COMPLETE));
            run.AddFakeRows({"gw", "edge-router"});
            // The rows went straight into the list view, so the finder is told to count them
            // before the picture is taken.
            run.finder->CountCheckedRows();
            RedrawWindow(run.frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
            ctltest::Pump(5);
            EXPECT_TRUE(ctltest::SaveScreen(skytest::BinaryPath(std::string("finder-progress-") + c.suffix + ".bmp")));
        }
    }
    // Other tests compare English texts written out in full, so the language must not stay German.
    xUtilSetResLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
}

// ---------------------------------------------------------------- in the rig

class FinderWindowRig : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running at all, so outside the rig no device
        // is looked for.
        if (Env("SKY_RIG_MODE") != "one")
            GTEST_SKIP() << "runs only in the discovery rig's mode one";
        // three devices with their own names, serials and MAC addresses
        std::string full = skytest::ShellQuote(skytest::HostPath(skytest::SourcePath("tests/fixtures/sysinfo/full")));
        for (int k = 0; k < 3; ++k) {
            std::string path = skytest::ShellQuote(Env("SKY_RIG_ROOT") + "/ROOT-" + std::to_string(k) + "/sysinfo");
            // Copies the common sysinfo with name, serial number and MAC address replaced, each
            // ending in the digit k. For k = 1 these are dev1, 400212345678901 and 02c0de123451,
            // which is how the tests can work out a whole row from its name.
            std::string cmd = "sed -e 's/^NAME: .*/NAME: dev" + std::to_string(k) + "/' -e 's/^SERIAL-NUMBER: .*/SERIAL-NUMBER: 40021234567890" +
                              std::to_string(k) + "/' -e 's/^MAC-ADDRESS: .*/MAC-ADDRESS: 02c0de12345" + std::to_string(k) + "/' " +
                              full + " > " + path;
            ASSERT_EQ(0, skytest::HostShell(cmd));
        }
    }
    static const uint32_t kFlags = DEVFIND_LOCAL | DEVFIND_NO_IPV6;
};

TEST_F(FinderWindowRig, SearchShowsTheDevicesAndAddsTheCheckedOnes)
{
    FinderRun run(kFlags, 0);
    run.Click(run.settings, IDOK);
    // Read straight after the click, without pumping: the page has to say that it scans before the
    // first message is handled.
    EXPECT_EQ(String(IDS_DEVFIND_SCANNING), Text(run.progress, IDC_DFP_HEADING));
    EXPECT_FALSE(Enabled(run.progress, IDOK)) << "nothing to choose while searching";
    ASSERT_TRUE(run.WaitForHeading(IDS_DEVFIND_COMPLETE));
    auto rows = Rows(run.list);
    ASSERT_EQ(3u, rows.size());
    std::set<std::string> names;
    for (const auto& r : rows) {
        // The rows come in any order, so the device's digit is taken from the end of its name and
        // the other columns are checked against it. Three rows and three different names together
        // show that no device came twice.
        int k = r[0].back() - '0';
        names.insert(r[0]);
        EXPECT_EQ("1790VA VDSL", r[1]);
        EXPECT_EQ("198.18.5.1" + std::to_string(k), r[2]);
        EXPECT_EQ("40021234567890" + std::to_string(k), r[3]);
        EXPECT_EQ("02c0de12345" + std::to_string(k), r[4]);
        EXPECT_EQ("10.80.0123", r[5]);
    }
    EXPECT_EQ((std::set<std::string>{"dev0", "dev1", "dev2"}), names);
    EXPECT_EQ((std::vector<int>{2, 2, 2}), Checks(run.list));
    EXPECT_EQ("3 device(s) found. (3 new one(s), 3 with complete sysinfo)", Text(run.progress, IDC_DFP_COUNTS));
    EXPECT_EQ("3 of 3 devices will be added.", Text(run.progress, IDC_DFP_TEXT));
    EXPECT_TRUE(Enabled(run.progress, IDOK));

    // Which device sits in row 1 depends on the order of the answers, so its name is noted before
    // its check mark goes.
    std::string unchecked = rows[1][0];
    SetRowState(run.list, 1, LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(1));
    EXPECT_EQ("2 of 3 devices will be added.", Text(run.progress, IDC_DFP_TEXT));
    run.Click(run.progress, IDOK);
    std::set<std::string> chosen;
    EXPECT_EQ(static_cast<WPARAM>(DEVFIND_DONE_COMPLETE), run.Done(&chosen));
    names.erase(unchecked);
    EXPECT_EQ(names, chosen);
}

TEST_F(FinderWindowRig, UncheckAllThenAddGivesAnEmptyResult)
{
    FinderRun run(kFlags, 0);
    run.Click(run.settings, IDOK);
    ASSERT_TRUE(run.WaitForHeading(IDS_DEVFIND_COMPLETE));
    ASSERT_EQ(3u, Rows(run.list).size());
    run.Command(run.progress, IDM_DEVFIND_UNCHECK_ALL);
    EXPECT_FALSE(Enabled(run.progress, IDOK));
    // Gets past the disabled button on purpose. An empty choice still ends as complete, not as
    // aborted.
    run.Command(run.progress, IDOK);
    // Filled beforehand, so an empty set afterwards shows that the result was really fetched:
    // without a notice Done would leave the "x" in it.
    std::set<std::string> chosen = {"x"};
    EXPECT_EQ(static_cast<WPARAM>(DEVFIND_DONE_COMPLETE), run.Done(&chosen));
    EXPECT_TRUE(chosen.empty());
}

TEST_F(FinderWindowRig, CancelAndCloseDuringTheSearch)
{
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "cancel");
        // The LAN timeout of 8 s keeps the search going after the three devices have shown up. It
        // is also longer than the 6 s allowed below, so a finder that merely let the search run
        // out would fail.
        FinderRun run(kFlags, 0, [](DeviceSearchParams* p) { p->timeoutLAN = 8; });
        run.Click(run.settings, IDOK);
        ASSERT_TRUE(WaitFor([&] { return Text(run.progress, IDC_DFP_COUNTS).find("3 device") == 0; }, 10000));
        DWORD start = GetTickCount();
        if (close) {
            // Posted, so the close is handled inside the wait for the notice, as a click on the
            // caption's button would be.
            PostMessageA(run.frame, WM_CLOSE, 0, 0);
        } else {
            // Cancel stops the search but leaves the window open with the aborted heading, so a
            // close has to follow before the notice comes.
            run.Click(run.progress, IDCANCEL);
            ASSERT_TRUE(run.WaitForHeading(IDS_DEVFIND_ABORTED, 6000));
            EXPECT_EQ(0, SendDlgItemMessageA(run.progress, IDC_DFP_PROGRESS, PBM_GETPOS, 0, 0));
            SendMessageA(run.frame, WM_CLOSE, 0, 0);
        }
        std::set<std::string> chosen = {"x"};
        EXPECT_EQ(static_cast<WPARAM>(DEVFIND_DONE_ABORTED), run.Done(&chosen, 6000));
        EXPECT_LT(GetTickCount() - start, 6000u);
        EXPECT_TRUE(chosen.empty());
    }
}

TEST_F(FinderWindowRig, StartedAtOnceEndsWithEveryDevice)
{
    FinderRun run(kFlags, 1);
    // Started at once, the window goes into state 3, not the 2 of a finished search with a choice.
    // Nothing is clicked here: the notice comes by itself and carries all devices.
    EXPECT_EQ(3u, run.finder->GetWindowState());
    EXPECT_FALSE(Visible(run.progress, IDOK)) << "no choice to make";
    std::set<std::string> chosen;
    EXPECT_EQ(static_cast<WPARAM>(DEVFIND_DONE_COMPLETE), run.Done(&chosen, 20000));
    EXPECT_EQ((std::set<std::string>{"dev0", "dev1", "dev2"}), chosen);
}

TEST_F(FinderWindowRig, RemoteNetworkFromTheHistories)
{
    FinderRun run(kFlags, 0, [](DeviceSearchParams* p) {
        const char address[] = "198.18.5.0\0", mask[] = "255.255.255.0\0";
        p->historyAddress = static_cast<char*>(std::malloc(sizeof address));
        std::memcpy(p->historyAddress, address, sizeof address);
        p->historyNetmask = static_cast<char*>(std::malloc(sizeof mask));
        std::memcpy(p->historyNetmask, mask, sizeof mask);
    });
    run.Click(run.settings, IDC_DF_LOCAL);
    run.Click(run.settings, IDC_DF_REMOTE);
    // without any network method the box was cleared; the rig's devices are managed APs
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(run.settings, IDC_DF_MANAGED_APS));
    run.Click(run.settings, IDC_DF_MANAGED_APS);
    run.Click(run.settings, IDOK);
    EXPECT_EQ(0, run.params->leaveOutManagedAPs);
    // Network byte order, like the fields: 0xC6, 0x12, 0x05 and 0x00 are the four parts of the
    // address in the history.
    EXPECT_EQ(htonl(0xC6120500), run.finder->remoteAddress);
    EXPECT_EQ(htonl(0xFFFFFF00), run.finder->remoteNetmask);
    // Compared as a whole: the LAN flag has gone with its box, the remote flag has come in, and
    // the exclusion of IPv6 has survived the page.
    EXPECT_EQ(static_cast<uint32_t>(DEVFIND_REMOTE | DEVFIND_NO_IPV6), run.finder->GetFlags());
    ASSERT_TRUE(run.WaitForHeading(IDS_DEVFIND_COMPLETE));
    EXPECT_EQ(3u, Rows(run.list).size()) << Text(run.progress, IDC_DFP_COUNTS);
}

TEST_F(FinderWindowRig, StoredZeroTimeoutsStillSearch)
{
    // 0 s sent nothing on the LAN, and gave the range libcurl's default of 300 s for the
    // silent 198.18.5.13
    struct Case {
        const char* what;
        uint32_t flags;
        const char *first, *last;
    } cases[] = {
        {"LAN", kFlags, "", ""},
        {"range", DEVFIND_RANGE | DEVFIND_NO_IPV6, "198.18.5.10", "198.18.5.13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FinderRun run(c.flags, 0, [](DeviceSearchParams* p) { p->timeoutLAN = p->timeoutWAN = p->timeoutIP = 0; });
        // The LAN case has no ends and leaves the range fields alone.
        if (c.first[0]) {
            TypeEnd(run.settings, IDC_DF_RANGE_FIRST, c.first);
            TypeEnd(run.settings, IDC_DF_RANGE_LAST, c.last);
        }
        run.Click(run.settings, IDOK);
        // The 60 s are far below a wait of 300 s for the silent address, so a 0 passed on
        // unchanged would fail here.
        ASSERT_TRUE(run.WaitForHeading(IDS_DEVFIND_COMPLETE, 60000));
        EXPECT_EQ(3u, Rows(run.list).size()) << Text(run.progress, IDC_DFP_COUNTS);
    }
}

TEST_F(FinderWindowRig, SearchAnewTwiceInARow)
{
    // LAN and range reach the same three devices, so the count of 3 also shows that a device found
    // by both methods is listed once.
    FinderRun run(kFlags | DEVFIND_RANGE, 0);
    TypeEnd(run.settings, IDC_DF_RANGE_FIRST, "198.18.5.10");
    TypeEnd(run.settings, IDC_DF_RANGE_LAST, "198.18.5.12");
    // The ends were typed before the loop, so the later rounds also depend on the page keeping
    // them. "3 new" in each round shows that the finder forgets the devices of the search before.
    for (int search = 0; search < 3; ++search) {
        SCOPED_TRACE(search);
        run.Click(run.settings, IDOK);
        ASSERT_TRUE(run.WaitForHeading(IDS_DEVFIND_COMPLETE));
        EXPECT_EQ(3u, Rows(run.list).size()) << Text(run.progress, IDC_DFP_COUNTS);
        EXPECT_EQ("3 device(s) found. (3 new one(s), 3 with complete sysinfo)", Text(run.progress, IDC_DFP_COUNTS));
        run.Click(run.progress, IDC_DFP_SEARCH_ANEW);
    }
    run.Click(run.settings, IDOK);
    ASSERT_TRUE(run.WaitForHeading(IDS_DEVFIND_COMPLETE));
    run.Click(run.progress, IDOK);
    std::set<std::string> chosen;
    EXPECT_EQ(static_cast<WPARAM>(DEVFIND_DONE_COMPLETE), run.Done(&chosen));
    EXPECT_EQ((std::set<std::string>{"dev0", "dev1", "dev2"}), chosen);
}

TEST_F(FinderWindowRig, CloseWaitsForASearchThatOutlastsItsWait)
{
    FinderRun run(kFlags, 0);
    // the first answer's record takes 9 s: the search runs on past the close's 6 s wait
    g_slowRecordEntered = 0;
    // Armed after the flag was cleared. The other way round, the flag raised by the search could
    // be wiped out again.
    g_slowRecordMs = 9000;
    run.Click(run.settings, IDOK);
    // Closing before the search is inside the slow record would let it end in time, and the case
    // would not be tested.
    ASSERT_TRUE(WaitFor([] { return g_slowRecordEntered != 0; }, 20000));
    PostMessageA(run.frame, WM_CLOSE, 0, 0);
    std::set<std::string> chosen = {"x"};
    EXPECT_EQ(static_cast<WPARAM>(DEVFIND_DONE_ABORTED), run.Done(&chosen, 30000));
    // The owner window took this value while it handled the notice. Asking the finder now would be
    // too late, as the thread could have ended in between.
    EXPECT_FALSE(g_notice.searchRunning) << "the owner frees the search's lists at the notice";
    EXPECT_FALSE(IsWindow(run.frame));
    EXPECT_TRUE(chosen.empty());
}
