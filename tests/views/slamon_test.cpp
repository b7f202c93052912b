// The SLA monitoring view over the view harness: the walk's columns and cells, the reasons
// text, sorting, the reset with its access data, and ".SLA" result files with their dialogs.
#include <gtest/gtest.h>

#include <windows.h>
#include <commdlg.h>

#include <cstring>
#include <string>
#include <vector>

#include "source/zmobjdev.h"
#include "views/ZmSLAmon.h"
#include "views/zmresultfile.h"
#include "viewharness.h"

using viewtest::Column;
using viewtest::DialogDriver;
using viewtest::ListOf;
using viewtest::Rows;
using viewtest::ViewHarness;
using viewtest::WindowText;

namespace {

// Runs the view against a simulated device and compares its list with the requests, SETs and files
// it causes. Opening the view starts a walk that fills the rows; a confirmed reset sends one SET
// and, if that succeeds, walks again, which Walks makes visible as a rising count. SLAmonFiles
// builds on the same fixture to save the rows, load them back and refuse foreign files. Modal
// questions, prompts and file dialogs are answered by a DialogDriver that must exist before the
// command that opens them.
const char kResetSet[] = ".1.3.6.1.4.1.32473.99.2.2.0 string \"\"";
const char kQuestion[] = "Would you like to delete the SLA test results";
const char kPrompt[] = "Administrator:";

class SLAmonView : public ::testing::Test {
protected:
    // An ASSERT that fails in SetUp keeps the test body from running, so no test works on a device
    // that did not start.
    void SetUp() override { ASSERT_TRUE(h.Start("slamon.values")) << h.Error(); }
    HWND Open(ObjDevice* device)
    {
        // Waits until the walk is over, so callers can read the rows at once. The EXPECTs do not
        // stop the test, and a null handle would be passed on to it.
        HWND view = h.Open("SLAmon", PLUGIN_KIND_SLAMON, device);
        EXPECT_NE(nullptr, view);
        EXPECT_TRUE(h.WaitIdle(view));
        return view;
    }
    // The reset command with the question answered by answer; the view idle afterwards.
    void Reset(HWND view, int answer)
    {
        // The question is modal and holds SendMessageA until it is answered, so the driver has to
        // be in place first. The function returns when the command does; a test that needs the SET
        // or the new walk waits for it itself.
        DialogDriver question(kQuestion, DialogDriver::Press(answer));
        SendMessageA(view, WM_COMMAND, 13812, 0);
        EXPECT_TRUE(question.Found());
    }
    // Requests the simulated device saw so far.
    size_t Walks() const
    {
        // Counts the walks begun: the bare column 11 followed by the line end is the request that
        // opens a walk, while later requests in that column carry a row index and do not match.
        // The step of one in the loop moves the search past the last hit.
        size_t n = 0;
        for (size_t at = 0; (at = h.Requests().find("getnext .1.3.6.1.4.1.32473.99.2.1.1.11\n", at)) != std::string::npos;
             ++at)
            ++n;
        return n;
    }
    ViewHarness h{"ViewsBase.dsc", "ViewsBaseDev"};
};

TEST_F(SLAmonView, ColumnsAndCellsOfTheWalk)
{
    HWND view = Open(h.device());
    EXPECT_EQ("Viewdev - SLA monitoring testresults", WindowText(view));
    // the nine columns, asked in the kind's order
    std::string first;
    for (int column : {11, 3, 4, 5, 12, 13, 14, 9, 10})
        first += "getnext .1.3.6.1.4.1.32473.99.2.1.1." + std::to_string(column) + "\n";
    // Position 0 means that the log begins with these nine requests, so neither another request
    // nor another order passes.
    EXPECT_EQ(0u, h.Requests().find(first)) << h.Requests();
    auto rows = Rows(ListOf(view));
    ASSERT_EQ(3u, rows.size()) << h.Trace();
    EXPECT_EQ((std::vector<std::string>{"12/21/2025 12:00:00 PM", "Gateway", "10.0.0.1", "5", "1.5", "25.3", "12.3",
                                        "Round trip time (Maximum), Packet loss", ""}),
              rows[0]);
    EXPECT_EQ("", rows[1][0]);
    EXPECT_EQ("Fragmentation needed but DF (don't fragment) set", rows[1][8]);
    EXPECT_EQ("Round trip time (Average)", rows[2][7]);
}

TEST(SLAmonFlags, ReasonTexts)
{
    // The size counts the terminating null: 14 leaves 13 characters, "Round trip ti", and 28
    // leaves 27, which ends just after the separator. A cut may thus fall inside a name or behind
    // a comma. Bits without a name add no text and no separator.
    const struct {
        uint32_t mask;
        size_t size;
        const char* text;
    } cases[] = {
        {0, 256, ""},
        {0x60000000, 256, "Round trip time (Maximum), Packet loss"},
        {0x80000001, 256, ""},  // bits without a name
        {0x00010200, 256, "Host unreachable, Fragmentation needed but DF (don't fragment) set"},
        {0x60000000, 14, "Round trip ti"},
        {0x60000000, 28, "Round trip time (Maximum), "},
        {0x60000000, 29, "Round trip time (Maximum), P"},
    };
    for (const auto& c : cases) {
        // The filling shows whether the function writes at all: for a mask that yields no text it
        // must store an empty string, or "unchanged" would remain.
        char text[256] = "unchanged";
        SLAmonFlagsText(c.mask, text, c.size);
        EXPECT_STREQ(c.text, text) << std::hex << c.mask << " in " << std::dec << c.size;
    }
}

TEST_F(SLAmonView, FirstClickSortsNumbersDescendingAndTextsAscending)
{
    HWND view = Open(h.device());
    HWND list = ListOf(view);
    // Columns 1 and 2 sort as texts, the others as numbers. Column 7 shows texts but does not sort
    // by them in ascending order: Gateway with "Round trip time (Maximum)" comes first, although
    // another row has "Round trip time (Average)".
    const struct {
        int column;
        std::vector<std::string> names;
    } clicks[] = {
        {0, {"Cloud", "Gateway", "Backup"}},
        {1, {"Backup", "Cloud", "Gateway"}},
        {2, {"Gateway", "Backup", "Cloud"}},
        {3, {"Cloud", "Gateway", "Backup"}},
        {4, {"Cloud", "Gateway", "Backup"}},
        {5, {"Cloud", "Gateway", "Backup"}},
        {6, {"Cloud", "Gateway", "Backup"}},
        {7, {"Gateway", "Cloud", "Backup"}},
        {8, {"Cloud", "Backup", "Gateway"}},
    };
    for (const auto& c : clicks) {
        viewtest::ClickHeader(view, c.column);
        EXPECT_EQ(c.names, Column(list, 1)) << "column " << c.column;
    }
    // the same column again reverses
    viewtest::ClickHeader(view, 8);
    // The loop ended with column 8, so this was its second click in a row, and the order is the
    // exact reverse of that case.
    EXPECT_EQ((std::vector<std::string>{"Gateway", "Backup", "Cloud"}), Column(list, 1));
}

TEST_F(SLAmonView, ResetWithTheStoredLogin)
{
    HWND view = Open(h.device());
    // Taken before the reset, because the walk that follows a successful SET is recognised by a
    // higher count.
    const size_t walks = Walks();
    Reset(view, IDNO);
    h.Pump(50);
    EXPECT_TRUE(h.Sets().empty());

    Reset(view, IDYES);
    ASSERT_TRUE(h.WaitFor([&] { return Walks() > walks; })) << h.Trace();
    // The count rises when the walk begins, so the rows are complete only after the view is idle
    // again.
    EXPECT_TRUE(h.WaitIdle(view));
    EXPECT_EQ((std::vector<std::string>{kResetSet}), h.Sets());
    EXPECT_EQ(3u, Rows(ListOf(view)).size());
    EXPECT_EQ(std::string(viewtest::kPassword), h.device()->writeLogin.password);

    // a wrong password: the agent does not answer, the failure box follows
    std::strcpy(h.device()->writeLogin.password, "wrong");
    // This box comes after the command has returned, once the unanswered SET gives up. The driver
    // therefore stays alive through the wait below instead of being checked right after the
    // command.
    DialogDriver failure("The SLA test results cannot be deleted.", DialogDriver::Press(IDOK));
    Reset(view, IDYES);
    EXPECT_TRUE(h.WaitFor([&] { return failure.Found(); }, 30000));
    // Still the one SET of the successful reset: a request with a wrong password does not enter
    // the log.
    EXPECT_EQ(1u, h.Sets().size());
}

TEST_F(SLAmonView, ResetAsksForALoginOnlyForThisRequest)
{
    ObjDevice* device = h.device();
    // An empty login makes the view ask for one; with the stored login of the other test no prompt
    // is expected.
    device->writeLogin = ObjWriteLogin{};
    HWND view = Open(device);
    {
        DialogDriver prompt(kPrompt, DialogDriver::Press(IDCANCEL));
        Reset(view, IDYES);
        EXPECT_TRUE(prompt.Found());
    }
    h.Pump(50);
    EXPECT_TRUE(h.Sets().empty());
    // A cancelled prompt must leave the view usable, neither busy nor disabled, or the second
    // reset below could not run.
    EXPECT_FALSE(CWndBase::From<CTableWnd>(view)->IsBusy());
    EXPECT_TRUE(IsWindowEnabled(view));

    const size_t walks = Walks();
    {
        DialogDriver prompt(kPrompt, DialogDriver::Login(viewtest::kAdmin, viewtest::kPassword));
        Reset(view, IDYES);
        EXPECT_TRUE(prompt.Found());
    }
    ASSERT_TRUE(h.WaitFor([&] { return h.Sets().size() == 1; })) << h.Trace();
    ASSERT_TRUE(h.WaitFor([&] { return Walks() > walks; })) << h.Trace();
    EXPECT_TRUE(h.WaitIdle(view));
    // The login typed into the prompt served the SET but is not stored in the device, which is why
    // the next reset has to ask again.
    EXPECT_EQ("", std::string(device->writeLogin.password));
    EXPECT_EQ("", std::string(device->writeLogin.administrator));
    // the next reset asks again
    DialogDriver again(kPrompt, DialogDriver::Press(IDCANCEL));
    Reset(view, IDYES);
    EXPECT_TRUE(again.Found());
}

TEST_F(SLAmonView, ResetOverSnmpV3WithoutAPrompt)
{
    HWND view = Open(h.v3device());
    EXPECT_EQ(3u, Rows(ListOf(view)).size()) << h.Trace();
    Reset(view, IDYES);
    // No driver stands ready for a login prompt here, so the SET has to go out on the device's own
    // SNMPv3 access data.
    ASSERT_TRUE(h.WaitFor([&] { return h.Sets().size() == 1; })) << h.Trace();
    EXPECT_EQ(kResetSet, h.Sets()[0]);
}

TEST_F(SLAmonView, MissingTableEntryCompletesAtOnce)
{
    // A device type without the table's entry: the view must finish without sending a request, or
    // it would stay busy waiting for an answer.
    ObjDevice* bare = h.AddDevice(h.main(), h.agentPort(), false, "ViewsBareDev");
    HWND view = Open(bare);
    EXPECT_NE(std::string::npos, h.Trace().find("Missing OIDs!"));
    EXPECT_EQ("", h.Requests());
    EXPECT_FALSE(CWndBase::From<CTableWnd>(view)->IsBusy());
    // The command stays available here, whereas a window showing a file has it grayed.
    EXPECT_EQ(0u, viewtest::MenuState(view, 23001) & MF_GRAYED);
}

// ---- result files --------------------------------------------------------------------------

class SLAmonFiles : public SLAmonView {
protected:
    std::string Saved(HWND view, const std::string& name)
    {
        // The path lies in the harness's own directory and is returned even if the dialog was not
        // found; the caller then notices when it reads the file.
        std::string path = h.dir().file(name);
        DialogDriver save("Save SLA monitoring Information", DialogDriver::FilePath(path));
        SendMessageA(view, WM_COMMAND, 13810, 0);
        EXPECT_TRUE(save.Found());
        return path;
    }
};

TEST_F(SLAmonFiles, SavedCellsLoadBackIntoAFileWindow)
{
    HWND view = Open(h.device());
    // Kept as the yardstick for both loads below, since the list of this window is replaced by the
    // first one.
    const auto cells = Rows(ListOf(view));
    const std::string path = Saved(view, "results.SLA");
    const std::string text = skytest::ReadFile(path);
    EXPECT_EQ(0u, text.find("SkyraSLAmonFile;8.84.0000\r\n")) << text;
    // The file holds the raw values behind the cells: 3975307200 counts seconds from 1900 and
    // shows as 12/21/2025 12:00:00 PM, 1500 shows as 1.5, 12340 as 12.3, and 1610612736 is
    // 0x60000000, the mask shown as "Round trip time (Maximum), Packet loss".
    EXPECT_NE(std::string::npos,
              text.find("3975307200;\"Gateway\";\"10.0.0.1\";5;1500;25300;12340;1610612736;0\r\n"));

    // loading into the device window: a file window from then on, the device's bit stays
    DialogDriver load("Load SLA monitoring Information", DialogDriver::FilePath(path));
    SendMessageA(view, WM_COMMAND, 13811, 0);
    ASSERT_TRUE(load.Found());
    EXPECT_EQ(cells, Rows(ListOf(view)));
    EXPECT_EQ("results.SLA - SLA monitoring testresults", WindowText(view));
    // Commands that need the device are grayed once the rows come from a file; saving stays
    // possible.
    EXPECT_NE(0u, viewtest::MenuState(view, 23001) & MF_GRAYED);
    EXPECT_NE(0u, viewtest::MenuState(view, 13812) & MF_GRAYED);
    EXPECT_EQ(0u, viewtest::MenuState(view, 13810) & MF_GRAYED);
    SendMessageA(view, WM_COMMAND, 23006, 0);
    EXPECT_FALSE(IsWindow(view));
    // Closing what has become a file window leaves 32768, that is 1 << 15, under the device's key.
    EXPECT_EQ(std::to_string(1 << 15), h.Ini("OpenWindows", h.Key(h.device())));

    // opened without a device from the main window's menu
    DialogDriver open("Load SLA monitoring Information", DialogDriver::FilePath(path));
    // Without a device the view asks for its file while it is being opened, so the driver has to
    // exist before this call.
    HWND fileView = h.Open("SLAmon", PLUGIN_KIND_SLAMON, nullptr);
    ASSERT_TRUE(open.Found());
    ASSERT_NE(nullptr, fileView);
    EXPECT_EQ(cells, Rows(ListOf(fileView)));
}

TEST_F(SLAmonFiles, RecordsAsTheFileGivesThem)
{
    const std::string path = h.dir().file("cut.SLA");
    skytest::WriteFile(path, "SkyraSLAmonFile;8.84.0000\n"
                             "0x10;\"Edge\";\"10.1.1.1;80\";1;2;3;4;5;6\n"
                             "1;\"Short\";\"x\";1;2\n"
                             "20;\"Plain\";\"host\";7;8000;9000;10000;0;0\n");
    DialogDriver open("Load SLA monitoring Information", DialogDriver::FilePath(path));
    HWND view = h.Open("SLAmon", PLUGIN_KIND_SLAMON, nullptr);
    ASSERT_TRUE(open.Found());
    ASSERT_NE(nullptr, view);
    // a ";" inside a text splits it; a line of too few fields is dropped
    EXPECT_EQ((std::vector<std::string>{"Edge", "Plain"}), Column(ListOf(view), 1));
    EXPECT_EQ((std::vector<std::string>{"10.1.1.1", "host"}), Column(ListOf(view), 2));
    // Index 1 is the Plain row, as the short record left no gap; its raw 8000 shows as 8.0.
    EXPECT_EQ("8.0", Column(ListOf(view), 4)[1]);
}

// The open dialog as its hook sees it: the chosen path on CDM_GETFILEPATH.
std::string g_hookPath;
LRESULT CALLBACK HookHostProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Plays the file dialog's part of the message: wParam is the size of the caller's buffer,
    // lParam the buffer, and the result counts the terminating null. The path must be put into
    // g_hookPath before the hook is called.
    if (msg == CDM_GETFILEPATH) {
        std::strncpy(reinterpret_cast<char*>(lParam), g_hookPath.c_str(), static_cast<size_t>(wParam));
        return static_cast<LRESULT>(g_hookPath.size() + 1);
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

TEST_F(SLAmonFiles, HookRefusesFilesOfAnotherKind)
{
    // The first field must equal the magic text in full and in case. It may end at ";" or at the
    // line's end, so the version is not needed, while one letter more or less is refused.
    const struct {
        const char* first;
        bool accepted;
    } cases[] = {
        {"SkyraSLAmonFile;8.84.0000\n", true},
        {"SkyraSLAmonFile\n", true},
        {"skyraSLAmonFile;8.84.0000\n", false},
        {"SkyraSLAmonFileX;8.84.0000\n", false},
        {"SkyraSLAmonFil;8.84.0000\n", false},
        {"SkyraVCMCLFile;8.84.0000\n", false},
    };
    const ViewFileDialog& dialog = kSLAmonKind.file->dialog;
    for (const auto& c : cases) {
        const std::string path = h.dir().file("case.SLA");
        skytest::WriteFile(path, c.first);
        EXPECT_EQ(c.accepted, xViewFileCheckHeader(path.c_str(), dialog.magic)) << c.first;
    }
    // A file that cannot be opened is refused like one of another kind.
    EXPECT_FALSE(xViewFileCheckHeader(h.dir().file("missing.SLA").c_str(), dialog.magic));

    // the hook itself: the dialog's result and answer for a refused file
    const std::string good = h.dir().file("good.SLA"), bad = h.dir().file("bad.SLA");
    skytest::WriteFile(good, "SkyraSLAmonFile;8.84.0000\n");
    skytest::WriteFile(bad, "SkyraSLAmonFileX;8.84.0000\n");
    WNDCLASSA wc = {};
    wc.lpfnWndProc = HookHostProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "SkySLAHookHost";
    RegisterClassA(&wc);
    HWND host = CreateWindowA("SkySLAHookHost", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    // The hook is called with a child of the file dialog, so host stands for the dialog and child
    // for the hook's window. The class #32770 gives the child the room for DWLP_MSGRESULT that is
    // read back below.
    HWND child = CreateWindowA("#32770", "", WS_CHILD, 0, 0, 1, 1, host, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, child);
    OPENFILENAMEA ofn = {};
    // The custom data tells the hook which kind's header to expect; it reaches the hook through
    // the lpOFN of the notification.
    ofn.lCustData = reinterpret_cast<LPARAM>(&dialog);
    OFNOTIFYA notify = {};
    notify.hdr.code = CDN_FILEOK;
    notify.hdr.hwndFrom = host;
    notify.lpOFN = &ofn;
    // The second value is the expected answer to CDN_FILEOK: 0 lets the dialog close, 1 keeps it
    // open. It must come both as the return value and in DWLP_MSGRESULT.
    for (const auto& file : {std::make_pair(good, 0), std::make_pair(bad, 1)}) {
        g_hookPath = file.first;
        // Cleared for each file, so that the value read back was set by this call and not by an
        // earlier one.
        SetWindowLongPtrA(child, DWLP_MSGRESULT, 0);
        EXPECT_EQ(static_cast<UINT_PTR>(file.second),
                  ViewFileOpenHook(child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify)));
        EXPECT_EQ(file.second, GetWindowLongPtrA(child, DWLP_MSGRESULT));
    }
    DestroyWindow(host);

    // through the real dialog: it stays open
    bool stillOpen = false;
    DialogDriver open("Load SLA monitoring Information", DialogDriver::FilePath(bad, &stillOpen));
    // The refused file leaves the view without data, so no window is created and the handle is
    // null.
    EXPECT_EQ(nullptr, h.Open("SLAmon", PLUGIN_KIND_SLAMON, nullptr));
    EXPECT_TRUE(open.Found());
    EXPECT_TRUE(stillOpen);
}

}  // namespace
