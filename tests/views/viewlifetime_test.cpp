// Views and dialogs whose device is deleted while their request runs, a Cancel during the SMS
// send's index walk, action commands while a view is busy and a close during a view's login
// prompt, against the scripted peer.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "source/zmobjdev.h"
#include "views/ZmCSMSSend.h"
#include "views/ZmCSMSSend_res.h"
#include "views/zmSMS_res.h"
#include "views/zmVolumeBudget_res.h"
#include "views/zmtablewnd.h"
#include "viewharness.h"

using viewtest::DialogDriver;
using viewtest::ViewHarness;

namespace {

const char kGetNext[] = "\"type\": 161";
const char kSet[] = "\"type\": 163";

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The lines of an ini section ("" when it has none).
std::string Section(const std::string& ini, const std::string& name)
{
    const size_t start = ini.find("[" + name + "]");
    if (start == std::string::npos)
        return "";
    const size_t body = ini.find('\n', start);
    const size_t end = body == std::string::npos ? std::string::npos : ini.find("\n[", body);
    return body == std::string::npos ? "" : ini.substr(body + 1, end == std::string::npos ? end : end - body);
}

struct TableCase {
    const char* name;
    const char* module;
    PluginKind kind;
    const char* dsc;
    const char* type;
    const char* values;
    const char* script;
    UINT command;            // 0: the first walk is in flight; else the action that sends a SET
    const char* question;    // the action's question box
    const char* inFlight;    // the request the device is deleted under
};

const TableCase kTableCases[] = {
    {"walk", "BTScan", PLUGIN_KIND_BTSCAN, "ViewsBase.dsc", "ViewsBaseDev", ".1.1.1.1 string 0050560a0b0c\n",
     R"(["delay:2500"])", 0, nullptr, kGetNext},
    {"set", "VolumeBudget", PLUGIN_KIND_VOLUMEBUDGET, "ViewsActions.dsc", "ViewsActionDev", ".3.2.0 string x\n",
     R"(["answer","delay:2500"])", IDM_VOLUMEBUDGET_DELETE_ALL, "Do you really want to delete the volumen budget",
     kSet},
};

}  // namespace

class TableDeleted : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableDeleted, TheViewClosesAfterTheAnswerAndClearsItsRecord)
{
    const TableCase& c = GetParam();
    ViewHarness h{c.dsc, c.type};
    ASSERT_TRUE(h.Start(c.values)) << h.Error();
    skytest::WriteFile(h.dir().file("peer.values"), viewtest::PeerValues(c.values));
    skytest::ScriptedPeer peer(skytest::HostPath(h.dir().file("peer.values")), c.script, 120);
    ASSERT_TRUE(peer.Start());
    ViewHarness::SetAnswerTimeout(20000);
    ObjDevice* device = h.AddDevice(h.main(), peer.port(), false);
    const std::string key = h.Key(device);
    HWND view = h.Open(c.module, c.kind, device);
    ASSERT_NE(nullptr, view);
    if (c.command) {
        ASSERT_TRUE(h.WaitIdle(view)) << h.Trace();
        DialogDriver question(c.question, DialogDriver::Press(IDYES));
        SendMessageA(view, WM_COMMAND, c.command, 0);
        EXPECT_TRUE(question.Found());
    }
    ASSERT_TRUE(h.WaitFor([&] { return peer.RequestLog().find(c.inFlight) != std::string::npos; }))
        << peer.RequestLog();
    ASSERT_NE("<none>", h.Ini("OpenWindows", key));

    h.DeleteDevice(device);
    EXPECT_TRUE(IsWindow(view));  // its request still runs
    EXPECT_TRUE(h.WaitFor([&] { return !IsWindow(view); })) << h.Trace();
    h.Pump(100);
    // the record of the open views holds nothing of the deleted device, nor of a freed one
    EXPECT_EQ("", Section(h.IniText(), "OpenWindows")) << h.IniText();
}

INSTANTIATE_TEST_SUITE_P(Views, TableDeleted, ::testing::ValuesIn(kTableCases),
                         [](const ::testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

// ---- the SMS send dialog ------------------------------------------------------------------

namespace {

// The outbox with one row, the firmware, and rows below the outbox creatable.
const char kOutbox[] = ".4.5.0 string 9.20.0567\n.4.2.1 create\n.4.2.1.1.100 integer 100\n"
                       ".4.2.1.4.100 string +4930\n.4.2.1.8.100 integer 2\n";

class SMSSendLifetime : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.Start(kOutbox)) << h.Error(); }
    HWND OpenSend(ObjDevice* device)
    {
        const std::string pairs = std::string("Type") + '\0' + "Send" + '\0' + '\0';
        xPluginDevCommandRun(h.main(), device, "Messages", "OpenView", pairs.c_str(), nullptr, nullptr);
        HWND dialog = xSMSSendWindows().FindWindowA(h.main(), nullptr, device);
        EXPECT_NE(nullptr, dialog);
        EXPECT_TRUE(h.WaitFor([&] { return IsWindowEnabled(GetDlgItem(dialog, IDC_SMS_SEND_SEND)) != 0; }))
            << h.Trace();
        return dialog;
    }
    static void Send(HWND dialog)
    {
        SetDlgItemTextA(dialog, IDC_SMS_SEND_RECIPIENT, "+49301234");
        SetDlgItemTextA(dialog, IDC_SMS_SEND_TEXT, "Hello");
        SendMessageA(dialog, WM_COMMAND, IDC_SMS_SEND_SEND, 0);
    }
    ObjDevice* PeerDevice(const char* script)
    {
        skytest::WriteFile(h.dir().file("peer.values"), viewtest::PeerValues(kOutbox));
        peer.reset(new skytest::ScriptedPeer(skytest::HostPath(h.dir().file("peer.values")), script, 120));
        EXPECT_TRUE(peer->Start());
        ViewHarness::SetAnswerTimeout(20000);
        return h.AddDevice(h.main(), peer->port(), false);
    }
    bool Logged(const char* what)
    {
        return h.WaitFor([&] { return peer->RequestLog().find(what) != std::string::npos; });
    }
    ViewHarness h{"ViewsActions.dsc", "ViewsActionDev"};
    std::unique_ptr<skytest::ScriptedPeer> peer;
};

}  // namespace

TEST_F(SMSSendLifetime, ADeviceDeletedDuringTheSendIsNotTouchedByItsEnd)
{
    // the firmware and the index walk answered, the SET late
    ObjDevice* device = PeerDevice(R"(["answer","delay:2500","delay:2500","delay:2500"])");
    const std::string key = h.Key(device);
    HWND dialog = OpenSend(device);
    Send(dialog);
    ASSERT_TRUE(Logged(kSet)) << peer->RequestLog();
    h.DeleteDevice(device);
    EXPECT_TRUE(IsWindow(dialog));  // the SET still runs
    EXPECT_TRUE(h.WaitFor([&] { return !IsWindow(dialog); })) << h.Trace();
    h.Pump(100);
    // the end of the send no longer belongs to a device: no history for it
    EXPECT_EQ("<none>", h.Ini("SMSSendDialog", key + "_Recipients")) << h.IniText();
    EXPECT_EQ("", Section(h.IniText(), "SMSSendDialog")) << h.IniText();
}

TEST_F(SMSSendLifetime, ACancelAsTheIndexWalkEndsSendsNothing)
{
    // the firmware answered, the walk of the outbox index late
    ObjDevice* device = PeerDevice(R"(["answer","delay:1000","delay:1000"])");
    HWND dialog = OpenSend(device);
    Send(dialog);
    auto* object = CDlgBase::From<CCreateWndSMSSend>(dialog);
    ASSERT_TRUE(object && object->Busy());
    // the walk ends while the dialog's thread does not pump: its end is queued when Cancel comes
    for (int i = 0; i < 2000 && object->Busy(); ++i)
        Sleep(10);
    ASSERT_FALSE(object->Busy()) << peer->RequestLog();
    Sleep(200);
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(h.WaitFor([&] { return !IsWindow(dialog); })) << h.Trace();
    h.Pump(300);
    EXPECT_EQ(std::string::npos, peer->RequestLog().find(kSet)) << peer->RequestLog();
}

// ---- action commands while busy -----------------------------------------------------------

namespace {

struct BusyCase {
    const char* name;
    const char* module;
    PluginKind kind;
    std::string values;     // one row of the table
    UINT refresh;
    std::vector<UINT> actions;
};

// One peer of the volume budget archive: name, month, year, then its state and volumes.
std::string BudgetRow()
{
    std::string out = ".3.2.0 string x\n.3.1.1.1.1 string HQ\n.3.1.1.2.1 gauge 3\n.3.1.1.3.1 gauge 2024\n";
    for (int column = 4; column <= 29; ++column)
        out += ".3.1.1." + std::to_string(column) + ".1 gauge " + (column == 10 ? "2" : "0") + "\n";
    return out;
}

const BusyCase kBusyCases[] = {
    {"VolumeBudget", "VolumeBudget", PLUGIN_KIND_VOLUMEBUDGET, BudgetRow(), IDM_VOLUMEBUDGET_REFRESH,
     {IDM_VOLUMEBUDGET_DELETE_SELECTION, IDM_VOLUMEBUDGET_DELETE_ALL}},
    {"Messages", "Messages", PLUGIN_KIND_MESSAGES,
     ".4.3.0 string x\n.4.4.0 string x\n.4.5.0 string 9.20.0567\n.4.1.1.4.1 string +4930\n.4.1.1.5.1 integer 7\n"
     ".4.1.1.6.1 gauge 3912345678\n.4.1.1.7.1 string hi\n.4.1.1.8.1 integer 0\n",
     IDM_SMS_REFRESH, {IDM_SMS_DELETE_SELECTION, IDM_SMS_MARK_READ, IDM_SMS_MARK_UNREAD}},
};

}  // namespace

class BusyView : public ::testing::TestWithParam<BusyCase> {};

TEST_P(BusyView, ActionsDoNothingAndAreGreyedWhileARefreshRuns)
{
    const BusyCase& c = GetParam();
    ViewHarness h{"ViewsActions.dsc", "ViewsActionDev"};
    ASSERT_TRUE(h.Start(c.values)) << h.Error();
    skytest::WriteFile(h.dir().file("peer.values"), viewtest::PeerValues(c.values));
    // every answer late: the refresh runs long enough to be asked for actions
    std::string script = "[";
    for (int i = 0; i < 12; ++i)
        script += std::string(i ? "," : "") + "\"delay:1200\"";
    skytest::ScriptedPeer peer(skytest::HostPath(h.dir().file("peer.values")), script + "]", 120);
    ASSERT_TRUE(peer.Start());
    ViewHarness::SetAnswerTimeout(20000);
    ObjDevice* device = h.AddDevice(h.main(), peer.port(), false);
    HWND view = h.Open(c.module, c.kind, device);
    ASSERT_NE(nullptr, view);
    ASSERT_TRUE(h.WaitIdle(view)) << h.Trace();
    ASSERT_FALSE(viewtest::Rows(viewtest::ListOf(view)).empty()) << h.Trace() << peer.RequestLog();
    for (UINT id : c.actions)
        EXPECT_EQ(0u, viewtest::MenuState(view, id) & MF_GRAYED) << id;
    SendMessageA(view, WM_COMMAND, c.refresh, 0);
    // the row is back while the walk still asks for the table's end
    CTableWnd* table = CWndBase::From<CTableWnd>(view);
    ASSERT_TRUE(table);
    ASSERT_TRUE(h.WaitFor([&] { return !viewtest::Rows(viewtest::ListOf(view)).empty(); })) << h.Trace();
    ASSERT_TRUE(table->IsBusy());
    for (UINT id : c.actions) {
        EXPECT_NE(0u, viewtest::MenuState(view, id) & MF_GRAYED) << id;
        viewtest::SelectAll(viewtest::ListOf(view));
        SendMessageA(view, WM_COMMAND, id, 0);
    }
    h.Pump(200);
    EXPECT_TRUE(h.WaitIdle(view)) << h.Trace();
    EXPECT_EQ(std::string::npos, peer.RequestLog().find(kSet)) << peer.RequestLog();
}

INSTANTIATE_TEST_SUITE_P(Views, BusyView, ::testing::ValuesIn(kBusyCases),
                         [](const ::testing::TestParamInfo<BusyCase>& info) { return std::string(info.param.name); });

// ---- a close during a view's own login prompt ---------------------------------------------

namespace {

struct PromptCase {
    const char* name;
    const char* dsc;
    const char* type;
    std::string values;
    const char* module;
    PluginKind kind;
    UINT command;          // the action with its question, then the login prompt
    const char* question;
};

const PromptCase kPromptCases[] = {
    {"Reset", "ViewsBase.dsc", "ViewsBaseDev", "slamon.values", "SLAmon", PLUGIN_KIND_SLAMON, 13812,
     "Would you like to delete the SLA test results"},
    {"DeleteAll", "ViewsActions.dsc", "ViewsActionDev", BudgetRow(), "VolumeBudget", PLUGIN_KIND_VOLUMEBUDGET,
     IDM_VOLUMEBUDGET_DELETE_ALL, "Do you really want to delete the volumen budget"},
};

// Deletes the device once the prompt is shown, on the test's thread: a thread timer fires
// inside the prompt's modal loop.
struct DeleteInLoop {
    ViewHarness* harness;
    ObjDevice* device;
    std::atomic<bool> shown{false};
    std::atomic<bool> deleted{false};
};
DeleteInLoop* g_deleteInLoop = nullptr;

void CALLBACK gDeleteInLoop(HWND, UINT, UINT_PTR, DWORD)
{
    DeleteInLoop* d = g_deleteInLoop;
    if (!d || !d->shown || d->deleted)
        return;
    d->harness->DeleteDevice(d->device);
    d->deleted = true;
}

}  // namespace

class PromptClose : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PromptClose, ADeviceDeletedWhileTheLoginPromptIsOpenIsNotTouchedAfterIt)
{
    const PromptCase& c = GetParam();
    ViewHarness h{c.dsc, c.type};
    ASSERT_TRUE(h.Start(c.values)) << h.Error();
    ObjDevice* device = h.AddDevice(h.main(), h.agentPort(), false);
    device->writeLogin = ObjWriteLogin{};
    HWND view = h.Open(c.module, c.kind, device);
    ASSERT_NE(nullptr, view);
    ASSERT_TRUE(h.WaitIdle(view)) << h.Trace();
    ASSERT_NE("<none>", h.Ini("OpenWindows", h.Key(device)));

    DeleteInLoop d;
    d.harness = &h;
    d.device = device;
    g_deleteInLoop = &d;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, &gDeleteInLoop);
    {
        DialogDriver question(c.question, DialogDriver::Press(IDYES));
        DialogDriver prompt("Administrator:", [&d](HWND dialog) {
            d.shown = true;
            for (int i = 0; i < 1500 && !d.deleted; ++i)
                Sleep(10);
            DialogDriver::Login(viewtest::kAdmin, viewtest::kPassword)(dialog);
        });
        SendMessageA(view, WM_COMMAND, c.command, 0);
        EXPECT_TRUE(question.Found());
        EXPECT_TRUE(prompt.Found());
    }
    KillTimer(nullptr, timer);
    g_deleteInLoop = nullptr;
    ASSERT_TRUE(d.deleted);
    // the close waited for the prompt, then the view went without a request
    EXPECT_TRUE(h.WaitFor([&] { return !IsWindow(view); })) << h.Trace();
    h.Pump(200);
    EXPECT_TRUE(h.Sets().empty());
    EXPECT_EQ("", Section(h.IniText(), "OpenWindows")) << h.IniText();
}

INSTANTIATE_TEST_SUITE_P(Views, PromptClose, ::testing::ValuesIn(kPromptCases),
                         [](const ::testing::TestParamInfo<PromptCase>& info) { return std::string(info.param.name); });
