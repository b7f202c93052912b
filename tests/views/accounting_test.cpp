// The accounting view over the view harness: the firmware's answer decides the layout, its
// columns, cells, images and order; the table types, the reset by layout, ".ACC" files and
// windows opened on a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source/zmvalue.h"
#include "views/zmacc.h"
#include "viewharness.h"

using viewtest::Column;
using viewtest::DialogDriver;
using viewtest::Headers;
using viewtest::ListOf;
using viewtest::MenuState;
using viewtest::RowImage;
using viewtest::Rows;
using viewtest::ViewHarness;
using viewtest::WindowText;

namespace {

using Texts = std::vector<std::string>;

// The firmware string is what picks the layout: with "10.80" the tests below get the data-usage
// table, with "10.79" the classic one. The result is plain text, so a test can append further
// lines to it, as the reset test does to have a write refused.
std::string Values(const std::string& firmware)
{
    return viewtest::FixtureWithVersion("accounting", ".21.1.0", firmware);
}

// The expected text comes from the program's own formatter. The classic test therefore checks that
// the cell holds 3600 seconds in that form, and does not fix the wording of a duration here.
std::string Duration(uint32_t seconds)
{
    char text[DLG_VALUE_TEXT_SIZE];
    xDlgDurationText(seconds, text, sizeof text);
    return text;
}

// Ten columns in the order in which Rows() returns the cells, so an index such as rows[1][2] can
// be looked up here: 2 is "Interface Type". The classic list below has seven columns, which makes
// the headers the quickest proof of the layout in use.
const Texts kDataUsageHeaders = {"User Name",       "Interface",           "Interface Type",
                                 "Sessions",        "Received (total)",    "Transmitted (total)",
                                 "Received (IPv4)", "Transmitted (IPv4)",  "Received (IPv6)",
                                 "Transmitted (IPv6)"};
const Texts kClassicHeaders = {"User",     "Remote Site", "Type", "Connections", "Received", "Transmitted",
                               "Total Online Time"};

// Each test gets a fresh harness that already answers as firmware 10.80. A test of the classic
// layout calls SetValues() before Open(), because the view takes its layout from what the device
// answers while it loads. The harness offers two devices, so two windows can be open with separate
// stored settings.
class AccountingView : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.Start(Values("10.80"))) << h.Error(); }
    // EXPECT is used here because ASSERT needs a function that returns void. After a failure the
    // test goes on with whatever window came back, and the trace in the message tells what was
    // requested. The wait matters: headers and rows are there once the view is idle.
    HWND Open(ObjDevice* device)
    {
        HWND view = h.Open("Accounting", PLUGIN_KIND_ACCOUNTING, device);
        EXPECT_NE(nullptr, view);
        EXPECT_TRUE(h.WaitShownIdle(view)) << h.Trace();
        return view;
    }
    std::string TableType(ObjDevice* device) { return h.Ini("AccountingWindow", h.Key(device) + "_TableType"); }
    // SendMessageA returns as soon as the handler is done, while the requests it started are still
    // being answered. Without the wait a test would compare the rows of the previous table.
    void Command(HWND view, UINT id)
    {
        SendMessageA(view, WM_COMMAND, id, 0);
        EXPECT_TRUE(h.WaitIdle(view));
    }
    // The driver has to exist before the command is sent: the question is modal, so SendMessageA
    // does not return until somebody has pressed Yes. The write to the device follows later, which
    // is why callers wait for h.Sets() themselves.
    void Reset(HWND view)
    {
        DialogDriver question("Would you like to delete the accounting information", DialogDriver::Press(IDYES));
        SendMessageA(view, WM_COMMAND, 5112, 0);
        EXPECT_TRUE(question.Found());
    }
    // Saves through the real file dialog into the test's own folder and returns the full path, so
    // that the caller can both read the text and load it again. As in Reset(), the driver must be
    // waiting before the command opens the dialog.
    std::string Saved(HWND view, const std::string& name)
    {
        const std::string path = h.dir().file(name);
        DialogDriver save("Save Accounting Information", DialogDriver::FilePath(path));
        SendMessageA(view, WM_COMMAND, 5110, 0);
        EXPECT_TRUE(save.Found());
        return path;
    }
    void LoadInto(HWND view, const std::string& path)
    {
        DialogDriver load("Load Accounting Information", DialogDriver::FilePath(path));
        SendMessageA(view, WM_COMMAND, 5111, 0);
        EXPECT_TRUE(load.Found());
    }
    ViewHarness h{"ViewsAcc.dsc", "ViewsAccDev"};
};

TEST_F(AccountingView, DataUsageLayoutFrom1080WithCountersOverBothProtocols)
{
    // the community device speaks SNMPv1 (64-bit values as decimal texts), the other SNMPv3
    for (ObjDevice* device : {h.device(), h.v3device()}) {
        HWND view = Open(device);
        HWND list = ListOf(view);
        EXPECT_EQ(kDataUsageHeaders, Headers(list));
        EXPECT_EQ("Accdev - Accounting Information (Current)", WindowText(view));
        EXPECT_EQ("3", TableType(device));
        EXPECT_EQ("1", h.Ini("OpenWindows", h.Key(device)));
        // The row count is asserted, not just expected, since the lines below index into the rows
        // and would read past the end of a shorter table.
        auto rows = Rows(list);
        ASSERT_EQ(3u, rows.size()) << h.Trace();
        // The counters are in kByte and go up in steps of 1,000: 1500 shows as "1.5 MB", 999 stays
        // "999 kB", 1048576 becomes "1.0 GB" and 5000000000000 "5,000,000.0 GB". Zero has the unit
        // B. The session count 4,294,967,296 is one more than 32 bits can hold.
        EXPECT_EQ((Texts{"alice", "INTERNET", "WAN", "4,294,967,296", "1.5 MB", "999 kB", "0 B", "1 kB", "1.0 GB",
                         "5,000,000.0 GB"}),
                  rows[0]);
        // the data-usage layout keeps the name as it is; an unknown interface type has no text
        EXPECT_EQ("LANUSER-bob", rows[1][0]);
        EXPECT_EQ("LAN", rows[1][2]);
        EXPECT_EQ("", rows[2][2]);
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(14, RowImage(list, r));
        // The first click sorts upwards by sessions and the second turns the order round. Alice's
        // 4,294,967,296 must come last at first; cut to 32 bits it would be 0 and she would lead
        // the list.
        viewtest::ClickHeader(view, 3);
        EXPECT_EQ((Texts{"carol", "LANUSER-bob", "alice"}), Column(list, 0));
        viewtest::ClickHeader(view, 3);
        EXPECT_EQ((Texts{"alice", "LANUSER-bob", "carol"}), Column(list, 0));
        // This command closes the view for good: the window is gone and its entry under
        // OpenWindows is removed, so it would not count as open any more.
        SendMessageA(view, WM_COMMAND, 23006, 0);
        EXPECT_FALSE(IsWindow(view));
        EXPECT_EQ("<none>", h.Ini("OpenWindows", h.Key(device)));
    }
}

TEST_F(AccountingView, ClassicLayoutBefore1080CellsImagesAndUserOrder)
{
    h.SetValues(Values("10.79"));
    HWND view = Open(h.device());
    HWND list = ListOf(view);
    EXPECT_EQ(kClassicHeaders, Headers(list));
    EXPECT_EQ("1", TableType(h.device()));
    auto rows = Rows(list);
    ASSERT_EQ(6u, rows.size()) << h.Trace();
    // The classic cells count in steps of 1,024 and show whole numbers: 1,048,575 KB still stands
    // in KB, while 1,024 MB, which is 1,048,576 KB, has moved to the next unit.
    EXPECT_EQ((Texts{"abc", "HQ", "Dial-up", "3", "1,048,575 KB", "1,024 MB", Duration(3600)}), rows[0]);
    EXPECT_EQ("VPN connection", rows[1][2]);
    EXPECT_EQ("Unknown", rows[2][2]);
    // 4294967295 kByte rounded up to whole GB
    EXPECT_EQ("4,096 GB", rows[2][4]);
    EXPECT_EQ("0 KB", rows[2][5]);
    // no user name: the station shows
    EXPECT_EQ("192.168.1.9", rows[4][0]);
    EXPECT_EQ("Dual-Stack Lite", rows[5][2]);
    EXPECT_EQ(2, RowImage(list, 0));
    EXPECT_EQ(14, RowImage(list, 1));

    // stations first, then names that are no addresses, then addresses by number
    viewtest::ClickHeader(view, 0);
    EXPECT_EQ((Texts{"abc", "192.168.1.9", "printer", "0.0.0.0", "10.0.0.2", "10.0.0.10"}), Column(list, 0));
    viewtest::ClickHeader(view, 0);
    EXPECT_EQ((Texts{"10.0.0.10", "10.0.0.2", "0.0.0.0", "printer", "192.168.1.9", "abc"}), Column(list, 0));
    viewtest::ClickHeader(view, 4);
    EXPECT_EQ("10.0.0.2", Column(list, 0)[5]);
}

// The same three menu commands store different types by layout. Classic: 5113 gives 1 and 5114
// gives 2. Data usage: 5113 gives 3, 5115 gives 4 and 5114 gives 5. One stored number thus tells
// both the layout and the table.
TEST_F(AccountingView, TableTypesOfBothLayouts)
{
    h.SetValues(Values("10.79"));
    HWND classic = Open(h.device());
    EXPECT_EQ(MF_CHECKED, MenuState(classic, 5113) & MF_CHECKED);
    EXPECT_EQ(MF_GRAYED, MenuState(classic, 5115) & MF_GRAYED);
    // the long-term list does not exist for classic firmware: traced, nothing stored, reloaded
    const size_t before = h.Requests().size();
    Command(classic, 5115);
    EXPECT_NE(std::string::npos, h.Trace().find("Data Usage is not available in MVOS lower than 10.80!"));
    EXPECT_EQ("1", TableType(h.device()));
    EXPECT_NE(std::string::npos, h.Requests().find("99.21.6.1.", before));
    EXPECT_EQ(6u, Rows(ListOf(classic)).size());
    Command(classic, 5114);
    EXPECT_EQ("2", TableType(h.device()));
    EXPECT_EQ((Texts{"previous"}), Column(ListOf(classic), 0));
    EXPECT_EQ("Accdev - Accounting Information (Last Billing Period)", WindowText(classic));
    EXPECT_EQ(MF_CHECKED, MenuState(classic, 5114) & MF_CHECKED);
    EXPECT_EQ(0u, MenuState(classic, 5113) & MF_CHECKED);

    h.SetValues(Values("10.80"));
    HWND usage = Open(h.v3device());
    // The window opens with type 3, so the steps begin with the long-term table: each one is then
    // a real change, and the last one proves the way back to the current table.
    const struct {
        UINT command;
        const char* type;
        const char* user;
        const char* title;
    } steps[] = {
        {5115, "4", "longterm", "Accdev - Accounting Information (Long Term)"},
        {5114, "5", "lastperiod", "Accdev - Accounting Information (Last Billing Period)"},
        {5113, "3", "alice", "Accdev - Accounting Information (Current)"},
    };
    for (const auto& s : steps) {
        Command(usage, s.command);
        EXPECT_EQ(s.type, TableType(h.v3device()));
        ASSERT_FALSE(Rows(ListOf(usage)).empty()) << s.type;
        EXPECT_EQ(s.user, Column(ListOf(usage), 0)[0]);
        EXPECT_EQ(s.title, WindowText(usage));
        EXPECT_EQ(MF_CHECKED, MenuState(usage, s.command) & MF_CHECKED);
        EXPECT_EQ(0u, MenuState(usage, 5115) & MF_GRAYED);
    }
}

TEST_F(AccountingView, ResetGoesToTheObjectOfTheLayout)
{
    HWND usage = Open(h.device());
    // Empties the record of writes, so that the comparison below sees nothing but what the reset
    // sends.
    h.ClearSets();
    Reset(usage);
    ASSERT_TRUE(h.WaitFor([&] { return !h.Sets().empty(); })) << h.Trace();
    // The data-usage layout resets by writing an empty string to .21.5.0; the classic layout
    // further down writes to .21.8.0. The whole list is compared, so a second write would fail the
    // test as well.
    EXPECT_EQ((Texts{std::string(viewtest::kArc) + ".21.5.0 string \"\""}), h.Sets());
    ASSERT_TRUE(h.WaitIdle(usage));
    EXPECT_EQ(3u, Rows(ListOf(usage)).size());
    SendMessageA(usage, WM_COMMAND, 23006, 0);

    // the other device: the first one keeps its data-usage table type
    h.SetValues(Values("10.79") + ".21.8.0 reply not-writable\n");
    HWND classic = Open(h.v3device());
    h.ClearSets();
    DialogDriver failure("The accounting data can't be deleted.", DialogDriver::Press(IDOK));
    Reset(classic);
    ASSERT_TRUE(h.WaitFor([&] { return failure.Found(); })) << h.Trace();
    EXPECT_NE(std::string::npos, failure.Texts().find("You may have used the wrong access data.")) << failure.Texts();
    EXPECT_EQ(1u, h.Sets().size());
    EXPECT_EQ(0u, h.Sets()[0].find(std::string(viewtest::kArc) + ".21.8.0 string")) << h.Sets()[0];
}

TEST_F(AccountingView, FilesOfBothLayoutsReadBack)
{
    HWND usage = Open(h.device());
    const auto usageRows = Rows(ListOf(usage));
    const std::string usagePath = Saved(usage, "usage.acc");
    const std::string text = skytest::ReadFile(usagePath);
    EXPECT_EQ(0u, text.find("SkyraAccountingFile;8.84.0000;10.80\r\n")) << text;
    // The file keeps raw counters, not the shown texts: "1.5 MB" is 1500, and interface type 3 is
    // what the list calls "WAN". That is why the rows read back can equal the original ones cell
    // by cell.
    EXPECT_NE(std::string::npos,
              text.find("\"alice\";\"INTERNET\";3;4294967296;1500;999;0;1;1048576;5000000000000\r\n"))
        << text;
    SendMessageA(usage, WM_COMMAND, 23006, 0);

    h.SetValues(Values("10.79"));
    HWND classic = Open(h.v3device());
    auto classicRows = Rows(ListOf(classic));
    const std::string classicPath = Saved(classic, "classic.acc");
    EXPECT_NE(std::string::npos, skytest::ReadFile(classicPath).find("\n192.168.1.9;;Home;4;1;1;1;1\r\n"));

    // the classic file in its own window: the line without a user name has seven fields only
    LoadInto(classic, classicPath);
    classicRows.erase(classicRows.begin() + 4);
    EXPECT_EQ(classicRows, Rows(ListOf(classic)));
    EXPECT_EQ("classic.acc - Accounting Information", WindowText(classic));
    // Rows from a file have no device table behind them, so neither the reset nor the choice of a
    // table is offered, although this window was opened for a device.
    EXPECT_NE(0u, MenuState(classic, 5112) & MF_GRAYED);
    EXPECT_NE(0u, MenuState(classic, 5113) & MF_GRAYED);

    // the data-usage file switches the window to its layout
    LoadInto(classic, usagePath);
    // The header of the file says 10.80, and that decides the layout just as a device's answer
    // does, whatever the window showed before.
    EXPECT_EQ(kDataUsageHeaders, Headers(ListOf(classic)));
    EXPECT_EQ(usageRows, Rows(ListOf(classic)));
    EXPECT_EQ(14, RowImage(ListOf(classic), 0));
    // the window of a device whose file replaced it keeps the device's bit
    SendMessageA(classic, WM_COMMAND, 23006, 0);
    EXPECT_EQ("1", h.Ini("OpenWindows", h.Key(h.v3device())));
}

TEST_F(AccountingView, FileWindowsTakeLinesAsTheyAreWritten)
{
    const std::string path = h.dir().file("foreign.acc");
    // a user name with ";" is read shifted; fields of 2,000 characters in the header
    skytest::WriteFile(path, "SkyraAccountingFile;1.00.0000;10.80\n"
                             "\"a;b\";\"eth0\";2;1;2;3;4;5;6;7\n"
                             "\"short\";\"eth1\";2;1\n"
                             "\"dave\";\"eth2\";2;0x10;1;1;1;1;1;1\n");
    // Without a device the view asks for a file while it opens, so the driver must be ready before
    // h.Open() is called.
    DialogDriver open("Load Accounting Information", DialogDriver::FilePath(path));
    HWND view = h.Open("Accounting", PLUGIN_KIND_ACCOUNTING, nullptr);
    ASSERT_TRUE(open.Found());
    ASSERT_NE(nullptr, view);
    ASSERT_TRUE(h.WaitShownIdle(view));
    EXPECT_EQ("foreign.acc - Accounting Information", WindowText(view));
    auto rows = Rows(ListOf(view));
    ASSERT_EQ(2u, rows.size()) << h.Trace();
    // The line is cut at each ";" whatever the quotes say: a, b, eth0, 2, 1, 2 and so on. "eth0"
    // lands in the interface type, which has no text for it, and the eleventh field, 7, falls off
    // the end. The line "short" with four fields gives no row.
    EXPECT_EQ((Texts{"a", "b", "", "2", "1 kB", "2 kB", "3 kB", "4 kB", "5 kB", "6 kB"}), rows[0]);
    // 64-bit fields are decimal only
    EXPECT_EQ("0", rows[1][3]);
    EXPECT_NE("<none>", h.Ini("AccountingWindow", "File_WindowPos"));
    EXPECT_NE(0u, MenuState(view, 5115) & MF_GRAYED);
    EXPECT_EQ(0u, MenuState(view, 5110) & MF_GRAYED);

    const std::string wide = h.dir().file("wide.acc");
    skytest::WriteFile(wide, "SkyraAccountingFile;" + std::string(2000, '1') + ";" + std::string(2000, 'x') +
                                 "\n10.0.0.4;eve;HQ;1;1;2;3;4\n");
    // The buffer starts as "?" so that the empty result below proves it was written to. A firmware
    // field of letters gives an empty text but still success, 2,000 nines are cut to nine
    // characters, and a missing file gives false.
    char firmware[32] = "?";
    EXPECT_TRUE(AccFileFirmware(wide.c_str(), firmware, sizeof firmware));
    EXPECT_STREQ("", firmware);
    skytest::WriteFile(wide, "SkyraAccountingFile;1.00.0000;" + std::string(2000, '9') + "\n");
    EXPECT_TRUE(AccFileFirmware(wide.c_str(), firmware, sizeof firmware));
    EXPECT_STREQ("999999999", firmware);
    EXPECT_FALSE(AccFileFirmware(h.dir().file("missing.acc").c_str(), firmware, sizeof firmware));
    skytest::WriteFile(wide, "SkyraAccountingFile;" + std::string(2000, '1') + ";" + std::string(2000, 'x') +
                                 "\n10.0.0.4;eve;HQ;1;1;2;3;4\n");
    LoadInto(view, wide);
    // With no usable firmware number in its header the file is read as classic: the line's second
    // field, eve, becomes the user.
    EXPECT_EQ(kClassicHeaders, Headers(ListOf(view)));
    EXPECT_EQ((Texts{"eve"}), Column(ListOf(view), 0));

    EXPECT_TRUE(AccFileCheck(path.c_str()));
    // The signature is compared with its case: a small "s" at the start is enough to refuse the
    // file.
    skytest::WriteFile(wide, "skyraAccountingFile;1.00.0000;10.80\n");
    EXPECT_FALSE(AccFileCheck(wide.c_str()));
}

}  // namespace
