// Device flows of a main window against simulated devices in snmpd: device lists handed
// over and added in order, a wrong community, access data typed once and tried again,
// devices not added twice, the new-device flow, deleting with its question, editing, the
// no-answer and simulated refusal questions, and the menus built from the description.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/common/ZmActivityLog.h"
#include "app/common/ZmDevParams.h"
#include "app/zm/ZmMenus.h"
#include "app/zm/ZmOrder.h"
#include "app/zm/ZmZm.h"
#include "flows_support.h"
#include "source/zmaction.h"
#include "source/zmsnmpdev.h"

using flowtest::DialogWatcher;
using flowtest::Seen;
using flowtest::SimAgent;
using flowtest::Values;
using flowtest::WaitFor;
using flowtest::Window;

namespace {

// Device lists of a hand-over ("/add" values), one record per list.
std::vector<char> AddData(const std::vector<std::string>& lists)
{
    std::vector<char> out;
    auto u32 = [&out](uint32_t v) {
        // Low byte first, so a length of 22 goes out as 22, 0, 0, 0.
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>(v >> (8 * i)));
    };
    for (const std::string& list : lists) {
        // A list may hold NULs of its own between its items, so its size has to come from the
        // std::string and never from strlen.
        std::string items = list + '\0' + '\0';
        u32(static_cast<uint32_t>(4 + items.size() + 3));
        out.insert(out.end(), items.begin(), items.end());
        out.insert(out.end(), 3, '\0');
    }
    // A length of zero ends the sequence; an empty set of lists is just these four bytes.
    u32(0);
    return out;
}

// A device list naming the device and its read community.
std::string WithCommunity(const std::string& address, const char* community)
{
    char scrambled[LOGIN_SCRAMBLED_SIZE];
    FormatLoginDataScrambled(scrambled, community, "", LOGIN_USAGE_SNMP_READ);
    // The NUL makes the credentials a second item of the same list. The result must stay a
    // std::string, because a plain C string would end after the address.
    return address + '\0' + "Credentials:" + scrambled;
}

void HandOver(HWND window, const std::vector<std::string>& lists)
{
    // SendMessage returns only after the window has handled the message, so this local buffer
    // lives long enough. The devices themselves may appear later, which is why callers wait for
    // the roots.
    std::vector<char> data = AddData(lists);
    COPYDATASTRUCT cds = {COPYDATA_ADD_DEVICES, static_cast<DWORD>(data.size()), data.data()};
    SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

// Presses No in every question, leaves the probe dialogs alone.
int AnswerNo(const Seen& s)
{
    // Returning 0 tells the watcher to press nothing, so a probe dialog runs to its own end.
    return s.title == "Skyrameter" ? IDNO : 0;
}

// The properties sheet as the tests type into it.
struct Sheet {
    int calls = 0;
    std::vector<std::string> titles;
    std::vector<CDevParams*> seen;
    // Gets the zero-based number of the sheet within the test, so a script can type something
    // wrong first and correct it on the next sheet.
    std::function<bool(CDevParams*, int call)> type;  // false or null: the user cancels
};
Sheet* g_sheet = nullptr;

// Replaces the modal properties sheet. The title is recorded before the script runs, so it shows
// what the flow had put into the parameters and not what the test typed. Without a script the
// sheet counts as cancelled.
bool SheetStandIn(HWND, const char*, int mode, bool, CDevParams* params)
{
    EXPECT_EQ(3, mode);
    int call = g_sheet->calls++;
    g_sheet->titles.push_back(params->title);
    return g_sheet->type && g_sheet->type(params, call);
}

// Infotips of performed actions.
class RecordingUI : public CObjActionUI {
public:
    // A null text is kept as an empty string, since a std::string cannot be built from a null
    // pointer.
    void TrayBalloon(ObjDevice*, uint32_t, const char* text) override { tips.push_back(text ? text : ""); }
    std::vector<std::string> tips;
};

// Shared by the flow tests and, through Menus, by the menu tests. googletest runs the suite
// functions once per suite, so the process set-up and xSnmpExit happen again for Menus. Each test
// gets a fresh sheet with no calls and no script.
class Flows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { flowtest::SetUpProcess("zmflows_test.ini", "SkyrameterFlowsTest"); }
    static void TearDownTestSuite() { xSnmpExit(); }
    void SetUp() override
    {
        g_sheet = &sheet_;
        xZmSetPropDevDialog(SheetStandIn);
    }
    void TearDown() override
    {
        xZmSetPropDevDialog(nullptr);
        g_sheet = nullptr;
    }
    static std::string NoDevices() { return flowtest::DevicesXml(""); }
    Sheet sheet_;
};

// The two agents expect different communities: alpha's comes with the hand-over, while beta's list
// has only an address and relies on "public". The second hand-over follows at once, so it also
// covers a repeat that arrives while the first may still be in work.
TEST_F(Flows, HandedOverListsBecomeRootsInTheirOrder)
{
    SimAgent a(Values(flowtest::kFlowDev, "alpha"), "lab"), b(Values(flowtest::kFlowDevB, "beta"), "public");
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    DialogWatcher watcher(AnswerNo);
    Window w(NoDevices());
    ASSERT_NE(nullptr, w.hwnd());

    HandOver(w.hwnd(), {WithCommunity(a.Address(), "lab"), b.Address()});
    HandOver(w.hwnd(), {WithCommunity(a.Address(), "lab")});  // the same device again: left out
    // Waiting on the exact root list checks order and number together; the names come from the
    // agents' answers, so both devices must have been reached.
    ASSERT_TRUE(WaitFor([&] { return w.RootsAre({"Flow alpha", "Other beta"}); })) << ::testing::PrintToString(w.Roots());
    EXPECT_EQ(2, w.Count());
    EXPECT_EQ(a.port(), w.Device(0)->address.GetPort());
    EXPECT_STREQ("lab", w.Device(0)->password);
    EXPECT_EQ("FlowDevB", w.Device(1)->typeIdent);
    // each was asked in the probe with Cancel and Ignore
    EXPECT_EQ(2, watcher.CountMade("New Device", true)) << watcher.Describe();
    EXPECT_EQ(0, watcher.CountTitled("Skyrameter"));
    EXPECT_TRUE(w.zm()->DeviceFile()->IsTimerArmed());
}

// Both agents want "lab", but the first list carries "wrong". The agent stays silent instead of
// refusing, hence the no-response box. The second device must still be added, which shows that one
// failed entry does not stop the rest.
TEST_F(Flows, WrongCommunityIsReportedAndTheEntrySkipped)
{
    SimAgent a(Values(flowtest::kFlowDev, "alpha"), "lab"), b(Values(flowtest::kFlowDevB, "beta"), "lab");
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    DialogWatcher watcher(AnswerNo);
    Window w(NoDevices());
    HandOver(w.hwnd(), {WithCommunity(a.Address(), "wrong"), WithCommunity(b.Address(), "lab")});
    // The limit is generous because the first device has to run out of time before the second gets
    // its turn.
    ASSERT_TRUE(WaitFor([&] { return w.RootsAre({"Other beta"}); }, 60000)) << ::testing::PrintToString(w.Roots());
    EXPECT_EQ(1, watcher.CountContaining("No response from a device with the address '127.0.0.1'"));
    EXPECT_EQ(0, sheet_.calls);  // No: the entry is skipped without the sheet
}

// Only the first entry demands access data, so one sheet opens and "lab" is typed there. The
// second agent does not answer without "lab"; the flow then tries the typed data on it, without
// another sheet and without a report.
TEST_F(Flows, AccessDataTypedOnceAreTriedForLaterSilentDevices)
{
    SimAgent a(Values(flowtest::kFlowDev, "alpha"), "lab"), b(Values(flowtest::kFlowDevB, "beta"), "lab");
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    DialogWatcher watcher(AnswerNo);
    Window w(NoDevices());
    sheet_.type = [](CDevParams* p, int) {
        std::strcpy(p->community, "lab");
        return true;
    };
    CDeviceAddList entries(2);
    for (int i = 0; i < 2; ++i) {
        std::strcpy(entries[i].address, "127.0.0.1");
        entries[i].ports[0] = static_cast<uint16_t>(i == 0 ? a.port() : b.port());
    }
    // This flag is what opens the sheet for the first entry; the second is left without it, so
    // that its access data can only come from the earlier typing.
    entries[0].accessDataRequired = 1;
    EXPECT_EQ(2, xAddDevices(w.hwnd(), w.tree(), nullptr, entries, true));
    EXPECT_EQ(1, sheet_.calls);
    ASSERT_EQ(2, w.Count());
    EXPECT_STREQ("lab", w.Device(0)->password);
    EXPECT_STREQ("lab", w.Device(1)->password);
    EXPECT_EQ(0, watcher.CountTitled("Skyrameter"));  // the silent first try reports nothing
    EXPECT_TRUE(WaitFor([&] { return w.RootsAre({"Flow alpha", "Other beta"}); }));
}

TEST_F(Flows, MonitoredDevicesAreNotAddedTwice)
{
    SimAgent a(Values(flowtest::kFlowDev, "alpha"), "public");
    ASSERT_TRUE(a.Start());
    DialogWatcher watcher(AnswerNo);
    Window w(NoDevices());
    std::string port = ":" + std::to_string(a.port());
    HandOver(w.hwnd(), {"127.0.0.1" + port, "127.0.0.1" + port, "localhost" + port, "localhost" + port});
    ASSERT_TRUE(WaitFor([&] { return w.Count() == 2 && w.RootsAre({"Flow alpha", "Flow alpha"}); }))
        << w.Count() << " " << ::testing::PrintToString(w.Roots()) << watcher.Describe();
    EXPECT_STREQ("", w.Device(0)->hostName);
    EXPECT_STREQ("localhost", w.Device(1)->hostName);
    // a later list with both again adds nothing, without asking them
    std::string named = "localhost" + port + '\0' + '\0', numeric = "127.0.0.1" + port + '\0' + '\0';
    // The vector holds bare pointers into the two strings above, which must therefore outlive the
    // parsing.
    std::vector<const char*> lists = {named.c_str(), numeric.c_str()};
    CDeviceAddList entries;
    ASSERT_TRUE(ParseAddDeviceList(&entries, &lists));
    EXPECT_EQ(0, xAddDevices(w.hwnd(), w.tree(), nullptr, entries, true));
    EXPECT_EQ(2, w.Count());
    // Still the two probes of the hand-over: the repeated entries were dropped before a probe
    // dialog was made.
    EXPECT_EQ(2, watcher.CountMade("New Device", true));
}

TEST_F(Flows, NewDeviceFlowProbesTheTypedAccessData)
{
    SimAgent a(Values(flowtest::kFlowDev, "alpha"), "lab");
    ASSERT_TRUE(a.Start());
    int port = a.port();
    // The cases share one window and depend on their order: the first adds the device, and the
    // second types the same data to meet it as already monitored.
    struct Case {
        const char* what;
        std::vector<const char*> communities;  // typed per sheet, "v3" an SNMPv3 set
        int answer;                            // of the report box
        bool added;
        int sheets;
        const char* box;
    } cases[] = {
        {"right community", {"lab"}, IDNO, true, 1, nullptr},
        {"already monitored", {"lab"}, IDNO, false, 1, nullptr},
        {"SNMPv3 set refused", {"v3"}, IDNO, false, 1, "' refused the "},
        {"no answer, typed again", {"wrong"}, IDNO, false, 1, "No response from a device"},
    };
    Window w(NoDevices());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogWatcher watcher([&](const Seen& s) { return s.title == "Skyrameter" ? c.answer : 0; });
        sheet_.calls = 0;
        sheet_.type = [&](CDevParams* p, int call) {
            // A sheet beyond the scripted ones is cancelled, so a flow that asks too often ends
            // with a wrong count instead of looping.
            if (call >= static_cast<int>(c.communities.size()))
                return false;
            p->address.FromString("127.0.0.1");
            p->address.SetPort(static_cast<uint16_t>(port));
            // Starts from an empty login list, so that only the set typed for this case is probed.
            p->logins.Assign(CListLoginData());
            if (std::strcmp(c.communities[call], "v3") == 0)
                p->logins.AddNew("secret12", "nobody", LOGIN_USAGE_SNMPV3);
            else
                std::strcpy(p->community, c.communities[call]);
            return true;
        };
        int before = w.Count();
        EXPECT_EQ(c.added, xAddDevice(w.hwnd(), w.tree(), nullptr));
        EXPECT_EQ(before + (c.added ? 1 : 0), w.Count());
        EXPECT_EQ(c.sheets, sheet_.calls);
        if (c.box)
            EXPECT_EQ(1, watcher.CountContaining(c.box)) << watcher.Describe();
        else
            EXPECT_EQ(0, watcher.CountTitled("Skyrameter")) << watcher.Describe();
        // The probe dialog appears in every case, even for the monitored device: here the
        // duplicate shows up only after the probe, unlike in a handed-over list. The false asks
        // for the other form of the dialog than the one counted for lists.
        EXPECT_EQ(1, watcher.CountMade("New Device", false));
    }
    // Yes in the no-answer report opens the sheet again
    DialogWatcher watcher([](const Seen& s) { return s.title == "Skyrameter" ? IDYES : 0; });
    // The device of the first case has to go, or adding it again would end as already monitored.
    xDeleteDevice(w.hwnd(), w.tree(), w.Device(0), false);
    sheet_.calls = 0;
    sheet_.type = [&](CDevParams* p, int call) {
        p->address.FromString("127.0.0.1");
        p->address.SetPort(static_cast<uint16_t>(port));
        // Sheet 0 gets no answer and the report is answered with Yes; sheet 1 has the right
        // community and adds the device, which makes two sheets.
        std::strcpy(p->community, call == 0 ? "wrong" : "lab");
        return true;
    };
    EXPECT_TRUE(xAddDevice(w.hwnd(), w.tree(), nullptr));
    EXPECT_EQ(2, sheet_.calls);
    EXPECT_TRUE(WaitFor([&] { return w.RootsAre({"Flow alpha"}); }));
}

TEST_F(Flows, DeleteAsksAndRemovesTheDeviceKeys)
{
    SimAgent a(Values(flowtest::kFlowDev, "alpha"), "public");
    ASSERT_TRUE(a.Start());
    std::string device = flowtest::DeviceXml("FlowDev", a.port());
    // In the last case the remembered "1" must win: the answer is set to No, yet the device is
    // deleted with no box shown.
    struct Case {
        const char* what;
        const char* remembered;  // [Options] "DontAskForDeviceDelete"
        int answer;
        bool deleted;
        int boxes;
    } cases[] = {
        {"No keeps it", nullptr, IDNO, false, 1},
        {"Yes deletes it", nullptr, IDYES, true, 1},
        {"remembered answer", "1", IDNO, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogWatcher watcher([&](const Seen& s) { return s.title == "Skyrameter" ? c.answer : 0; });
        Window w(flowtest::DevicesXml(device));
        ASSERT_TRUE(WaitFor([&] { return w.RootsAre({"Flow alpha"}); }));
        // A null value removes the key from the ini file, which is how the first two cases get a
        // state with nothing remembered.
        WritePrivateProfileStringA("Options", "DontAskForDeviceDelete", c.remembered, w.zm()->m_iniPath);
        // Gives the device's address activity log settings, so that reading them back below shows
        // whether the deletion took them along.
        ActivityLogWriteSettings(ActivityLogIniPath(), "127.0.0.1", "flow.log", 5);
        TreeView_SelectItem(w.tree(), TreeView_GetRoot(w.tree()));

        EXPECT_EQ(c.deleted, xDeleteSelectedDevice(w.hwnd(), w.tree()));
        EXPECT_EQ(c.boxes, watcher.CountContaining("Are you sure you want to delete the selected device?"));
        EXPECT_EQ(c.deleted ? 0 : 1, w.Count());
        EXPECT_EQ(c.deleted ? 0u : 1u, w.Roots().size());
        char pattern[MAX_PATH];
        unsigned mask = 0;
        EXPECT_EQ(!c.deleted, ActivityLogReadSettings(ActivityLogIniPath(), "127.0.0.1", pattern, &mask));
        // Only a real deletion leaves a change of the device list to be written, so the timer must
        // stay unarmed after No.
        EXPECT_EQ(c.deleted, w.zm()->DeviceFile()->IsTimerArmed());
        // The ini files outlast the window, so both settings are cleared before the next case.
        WritePrivateProfileStringA("Options", "DontAskForDeviceDelete", nullptr, w.zm()->m_iniPath);
        ActivityLogDeleteSettings(ActivityLogIniPath(), "127.0.0.1");
    }
    // nothing selected: nothing asked
    DialogWatcher watcher(AnswerNo);
    Window w(flowtest::DevicesXml(device));
    TreeView_SelectItem(w.tree(), nullptr);
    EXPECT_FALSE(xDeleteSelectedDevice(w.hwnd(), w.tree()));
    EXPECT_EQ(0u, watcher.Dialogs().size()) << watcher.Describe();
}

// The device starts on a port where nothing answers. The question leads to the sheet, the sheet
// corrects port and community, and the device must then show the agent's answer under its root.
TEST_F(Flows, NoAnswerQuestionEditsAndRenewsTheDevice)
{
    SimAgent a(Values(flowtest::kFlowDev, "alpha"), "lab");
    ASSERT_TRUE(a.Start());
    int right = a.port(), wrong = skytest::FreeUdpPort();
    DialogWatcher watcher([](const Seen& s) { return s.title == "Skyrameter" ? IDYES : 0; });
    Window w(flowtest::DevicesXml(flowtest::DeviceXml("FlowDev", wrong)));
    ASSERT_EQ(1, w.Count());
    ObjDevice* d = w.Device(0);
    sheet_.type = [&](CDevParams* p, int) {
        // The sheet must open with the device's present data, here the port that does not answer.
        EXPECT_EQ(wrong, p->address.GetPort());
        p->address.SetPort(static_cast<uint16_t>(right));
        std::strcpy(p->community, "lab");
        return true;
    };
    // a device reached over a WAN is not asked
    d->wanState = 2;
    // The message is sent, not posted, so any question and sheet are finished when the call
    // returns and the counts can be checked at once.
    SendMessageA(w.hwnd(), WM_APP_NORESPONSE, reinterpret_cast<WPARAM>(d->rootItems), 0);
    EXPECT_EQ(0, sheet_.calls);
    d->wanState = 0;
    SendMessageA(w.hwnd(), WM_APP_NORESPONSE, reinterpret_cast<WPARAM>(d->rootItems), 0);
    EXPECT_EQ(1, watcher.CountContaining("The device did not respond to the last request."));
    ASSERT_EQ(1, sheet_.calls);
    // The title was taken when the sheet opened, before the device had ever answered, so it
    // carries the no-answer mark.
    EXPECT_EQ("Flow (no answer)", sheet_.titles[0]);
    EXPECT_EQ(right, d->address.GetPort());
    EXPECT_STREQ("lab", d->password);
    EXPECT_TRUE(WaitFor([&] { return w.RootsAre({"Flow alpha"}); })) << ::testing::PrintToString(w.Roots());
    EXPECT_TRUE(w.zm()->DeviceFile()->IsTimerArmed());
    // Cancel in the sheet changes nothing
    sheet_.type = nullptr;
    EXPECT_FALSE(xEditDevice(w.hwnd(), nullptr, d));
    EXPECT_EQ(right, d->address.GetPort());
}

TEST_F(Flows, SimulatedLoginErrorLooksRefused)
{
    DialogWatcher watcher(AnswerNo);
    Window w(flowtest::DevicesXml(flowtest::DeviceXml("FlowDev", skytest::FreeUdpPort())));
    struct Case {
        const char* protocol;
        const char* address;
        int posted;
    } cases[] = {{"4", "0.0.0.0", 1}, {"3", "0.0.0.0", 0}, {"4", "192.0.2.1", 0}};
    // Runs over all cases, because the one watcher keeps counting the boxes from the first case
    // on.
    int boxes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.protocol) + " " + c.address);
        ObjDevice* d = w.Device(0);
        // Cleared for each case, so that a refusal already shown does not hold back the next one.
        d->accessRefusedShown = false;
        // Names and values alternate, each ended by a NUL, and an empty string closes the list.
        // The NULs are appended one by one because a literal would be cut at the first.
        std::string parameters = std::string("ErrorType") + '\0' + "Login" + '\0' + "Protocol" + '\0' + c.protocol +
                                 '\0' + "IPAddress" + '\0' + c.address + '\0' + '\0';
        EXPECT_EQ(c.posted, xSimulateResponseLoginError(w.hwnd(), d, parameters.c_str(), nullptr, nullptr));
        boxes += c.posted;
        EXPECT_TRUE(WaitFor([&] { return watcher.CountContaining("refused the access") == boxes; }));
    }
}

// ---------------------------------------------------------------- menus

class Menus : public Flows {
protected:
    // after the window: its start-up installs the program's own interface
    void RecordTips() { xObjActionSetUI(&ui_); }
    void TearDown() override
    {
        // The interface is a member of this fixture and dies with it, so the program must let go
        // of it first.
        xObjActionSetUI(nullptr);
        Flows::TearDown();
    }
    // Writes a menu as text, one string per entry: the id, the text, "(grey)" if it is disabled
    // and ">" if it opens a submenu, or "-" for a separator. Whole menus can then be compared in
    // one step.
    static std::vector<std::string> Entries(HMENU menu)
    {
        std::vector<std::string> out;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            char text[256] = "";
            // Set up anew for each entry, because GetMenuItemInfo overwrites cch with the length
            // of the text it returned.
            MENUITEMINFOA mii = {};
            mii.cbSize = sizeof mii;
            mii.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_FTYPE | MIIM_SUBMENU;
            mii.dwTypeData = text;
            mii.cch = sizeof text;
            GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &mii);
            if (mii.fType & MFT_SEPARATOR) {
                out.push_back("-");
                continue;
            }
            std::string e = std::to_string(mii.wID) + " " + text;
            if (mii.fState & MFS_GRAYED)
                e += " (grey)";
            if (mii.hSubMenu)
                e += " >";
            out.push_back(e);
        }
        return out;
    }
    RecordingUI ui_;
};

TEST_F(Menus, ContextAndDeviceMenusFromTheDescription)
{
    SimAgent a(Values(flowtest::kFlowDev, "alpha", 2), "public");
    ASSERT_TRUE(a.Start());
    Window w(flowtest::DevicesXml(flowtest::DeviceXml("FlowDev", a.port())));
    RecordTips();
    ObjDevice* d = w.Device(0);
    // The port rows must be there before the menus are filled, since the submenu and the trace
    // entries have one entry per row.
    ASSERT_TRUE(WaitFor([&] {
        return w.RootsAre({"Flow alpha"}) && w.Children() == std::vector<std::string>{"Port 1", "Port 2"};
    })) << ::testing::PrintToString(w.Children());
    ObjItem* root = d->rootItems;

    HMENU menu = CreatePopupMenu();
    // An entry before the marker stands for an earlier filling and must vanish; the marker and
    // what follows it must stay.
    AppendMenuA(menu, MF_STRING, 23555, "left over");
    AppendMenuA(menu, MF_STRING, ZM_MENU_MARKER, "Refresh");
    AppendMenuA(menu, MF_STRING, 3034, "Copy");
    xFillItemContextMenu(menu, ZM_MENU_MARKER, root);
    EXPECT_EQ((std::vector<std::string>{"23500 Plain entry", "23501 Default entry", "23502 Second default",
                                        "23503 Ports >", "23504 Restart alpha", "-", "23001 Refresh", "3034 Copy"}),
              Entries(menu));
    // The description has two default entries; the first one wins, as a menu can show only one.
    EXPECT_EQ(23501u, GetMenuDefaultItem(menu, FALSE, 0));
    EXPECT_EQ((std::vector<std::string>{"23550 Open port 1", "23551 Open port 2"}), Entries(GetSubMenu(menu, 3)));
    // filled again, nothing doubles
    xFillItemContextMenu(menu, ZM_MENU_MARKER, root);
    EXPECT_EQ(8, GetMenuItemCount(menu));

    HMENU device = CreatePopupMenu();
    AppendMenuA(device, MF_STRING, ZM_MENU_MARKER, "Refresh");
    AppendMenuA(device, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(device, MF_STRING, 28214, "old entry");
    AppendMenuA(device, MF_STRING, ZM_MENU_DEVICE_END, "Properties");
    // Here the entries between the marker and the end id are replaced, and "Properties" stays
    // behind them.
    xFillDeviceMenu(device, ZM_MENU_MARKER, ZM_MENU_DEVICE_END, true, d);
    EXPECT_EQ((std::vector<std::string>{"23001 Refresh", "-", "28214 Open in browser", "-", "28215 Ping it (grey)",
                                        "-", "28201 Delete it", "28218 Trace port 1", "28218 Trace port 2",
                                        "3005 Properties"}),
              Entries(device));

    // performing: a submenu entry runs for its row, the device menu's for the selected item
    EXPECT_TRUE(xDoContextMenuAction(w.hwnd(), device, menu, 23551, root));
    EXPECT_TRUE(xDoContextMenuAction(w.hwnd(), device, menu, 28214, root));
    // No entry has the id 23520, so the call reports that the command was not its own.
    EXPECT_FALSE(xDoContextMenuAction(w.hwnd(), device, menu, 23520, root));
    EXPECT_EQ((std::vector<std::string>{"port 2", "browser"}), ui_.tips);

    // an entry of a submenu under an id outside its range is refused
    flowtest::TraceFile trace;
    MENUITEMINFOA mii = {};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_DATA;
    // Borrows the data of a real submenu entry and hangs it on a top-level entry with the id
    // 23540, so that the entry is known but its id does not fit.
    ASSERT_TRUE(GetMenuItemInfoA(GetSubMenu(menu, 3), 23550, FALSE, &mii));
    AppendMenuA(menu, MF_STRING, 23540, "misplaced");
    SetMenuItemInfoA(menu, 23540, FALSE, &mii);
    // True only means that the command was recognised; the unchanged tip count and the trace show
    // that nothing was performed.
    EXPECT_TRUE(xDoContextMenuAction(w.hwnd(), nullptr, menu, 23540, root));
    EXPECT_EQ(2u, ui_.tips.size());
    EXPECT_NE(std::string::npos, trace.Text().find("Wrong command Id: 23540"));

    // once the device is gone its entries perform nothing
    ObjItem* other = nullptr;
    {
        SimAgent b(Values(flowtest::kFlowDev, "beta"), "public");
        ASSERT_TRUE(b.Start());
        HandOver(w.hwnd(), {b.Address()});
        ASSERT_TRUE(WaitFor([&] { return w.Count() == 2; }));
        // Fetched before the deletion, because the second device moves to index 0 afterwards.
        other = w.Device(1)->rootItems;
        xDeleteDevice(w.hwnd(), w.tree(), d, false);
        // The menu was filled for the deleted device and is used with another device's item. The
        // command is still taken as handled, but it must not run on the wrong device.
        EXPECT_TRUE(xDoContextMenuAction(w.hwnd(), device, menu, 28214, other));
        EXPECT_EQ(2u, ui_.tips.size());
    }
    DestroyMenu(menu);
    DestroyMenu(device);
}

// The agent offers 300 rows, more than the ids of a submenu can hold; the filling must stop at 256
// and give the last entry the last id of the range.
TEST_F(Menus, SubmenuHoldsAtMost256Entries)
{
    SimAgent a(Values(flowtest::kFlowDev, "alpha", 300), "public");
    ASSERT_TRUE(a.Start());
    Window w(flowtest::DevicesXml(flowtest::DeviceXml("FlowDev", a.port())));
    ObjDevice* d = w.Device(0);
    auto rows = [&] {
        int n = 0;
        // Before the first answer there may be no root item yet, which counts as no rows.
        for (ObjItem* c = d->rootItems ? d->rootItems->firstChild : nullptr; c; c = c->next)
            ++n;
        return n;
    };
    ASSERT_TRUE(WaitFor([&] { return rows() >= 300; }, 120000)) << rows();
    HMENU sub = CreatePopupMenu();
    EXPECT_EQ(256, xFillPopupMenu(sub, d->rootItems));
    EXPECT_EQ(256, GetMenuItemCount(sub));
    EXPECT_EQ(ZM_MENU_POPUP_LAST, GetMenuItemID(sub, 255));
    DestroyMenu(sub);
}

// The device may read with "lab" but has no write login. The restart entry must ask for one, and a
// cancelled prompt must send nothing.
TEST_F(Menus, SetWithoutWriteAccessAsksFirst)
{
    SimAgent a(Values(flowtest::kFlowDev, "alpha"), "lab");
    ASSERT_TRUE(a.Start());
    Window w(flowtest::DevicesXml(flowtest::DeviceXml("FlowDev", a.port())));
    ObjDevice* d = w.Device(0);
    std::strcpy(d->password, "lab");
    d->access->SetCommunity("lab", 0);
    // The session was made with the access data from the device list, so it is renewed with the
    // new community before the refresh asks the agent.
    xSnmpDevRenew(d->hostName, d->address, nullptr, d->access);
    RefreshDevice(w.tree(), d);
    ASSERT_TRUE(WaitFor([&] { return w.RootsAre({"Flow alpha"}); }));
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, ZM_MENU_MARKER, "Refresh");
    xFillItemContextMenu(menu, ZM_MENU_MARKER, d->rootItems);
    {
        DialogWatcher watcher([](const Seen& s) { return s.title == "Access Data for Flow alpha" ? IDCANCEL : 0; });
        // Cancelling the prompt still counts as handling the command, so the result alone does not
        // tell whether a SET went out; the agent's count at the end does.
        EXPECT_TRUE(xDoContextMenuAction(w.hwnd(), nullptr, menu, 23504, d->rootItems));
        EXPECT_EQ(1, watcher.CountTitled("Access Data for Flow alpha"));
    }
    // with write access data the SET reaches the agent, without a question
    DialogWatcher watcher(AnswerNo);
    std::strcpy(d->writeLogin.password, "lab");
    EXPECT_TRUE(xDoContextMenuAction(w.hwnd(), nullptr, menu, 23504, d->rootItems));
    // Looks into the agent's stored values, which proves that the SET was accepted and not merely
    // sent.
    ASSERT_TRUE(WaitFor([&] { return a.ValuesFile().find(std::string(flowtest::kArc) + ".3.0 string 1") !=
                                     std::string::npos; }))
        << a.Log();
    // a SET of the cancelled try would have come first
    EXPECT_EQ(1, a.Count("set", ".3.0"));
    EXPECT_EQ(0u, watcher.Dialogs().size());
    DestroyMenu(menu);
}

}  // namespace
