// The content-filter views over the view harness: the categories window with the firmware's
// tables, shares, order, table types, reset and ".CFC" files; the log window with its causes,
// order, reset and open-windows bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "source/zmvalue.h"
#include "views/ZmUTMCFCategory.h"
#include "views/ZmUTMCFLog.h"
#include "viewharness.h"

using viewtest::Column;
using viewtest::DialogDriver;
using viewtest::Headers;
using viewtest::ListOf;
using viewtest::MenuState;
using viewtest::Rows;
using viewtest::ViewHarness;
using viewtest::WindowText;

namespace {

using Texts = std::vector<std::string>;
using Table = std::vector<Texts>;

// Puts the given firmware into the content-filter fixture. Tests append lines of their own to the
// result, such as ".22.7.0 reply not-writable", so the text has to end with a line break.
std::string Values(const std::string& firmware)
{
    return viewtest::FixtureWithVersion("contentfilter", ".22.1.0", firmware);
}

// Shares are cut to one decimal, not rounded: 5000000 of 5000400 accesses is 99.99 %, shown as
// 99.9, and 300 of them come to 0.0. The last row is a category for which the newer table has no
// name.
const Table kNewer = {{"Porn", "5000000", "99.9"}, {"Malware", "300", "0.0"}, {"", "100", "0.0"}};
// The accesses add up to 100, so each share equals its count.
const Table kOlder = {{"Pornography", "50", "50.0"},
                      {"Spam URLs", "25", "25.0"},
                      {"Software as a service", "20", "20.0"},
                      {"", "5", "5.0"}};

class ContentFilterView : public ::testing::Test {
protected:
    // The harness device starts on the newer tables; a test for older firmware changes the values
    // first and then takes a device from Fresh().
    void SetUp() override { ASSERT_TRUE(h.Start(Values("10.92"))) << h.Error(); }
    // EXPECT and not ASSERT here and in Log(): a fatal gtest assertion returns without a value,
    // which a function returning a handle can't do. After a failed open the test therefore goes on
    // with the handle it got.
    HWND Categories(ObjDevice* device)
    {
        HWND view = h.Open("UTMCFCategory", PLUGIN_KIND_CFCATEGORY, device);
        EXPECT_NE(nullptr, view);
        EXPECT_TRUE(h.WaitShownIdle(view)) << h.Trace();
        return view;
    }
    HWND Log(ObjDevice* device)
    {
        HWND view = h.Open("UTMCFLog", PLUGIN_KIND_CFLOG, device);
        EXPECT_NE(nullptr, view);
        EXPECT_TRUE(h.WaitIdle(view)) << h.Trace();
        return view;
    }
    // Call it after SetValues, so that the window opened on the new device meets the new firmware
    // from its first request.
    ObjDevice* Fresh() { return h.AddDevice(h.main(), h.agentPort(), false); }
    // The ini entry holds firmware and period in one number: 1 and 2 are the current and
    // last-snapshot tables of older firmware, 3 and 4 the same pair of newer firmware.
    std::string TableType(ObjDevice* device) { return h.Ini("CFCatWindow", h.Key(device) + "_TableType"); }
    void Command(HWND view, UINT id)
    {
        SendMessageA(view, WM_COMMAND, id, 0);
        EXPECT_TRUE(h.WaitIdle(view));
    }
    // The driver has to exist before the command is sent: SendMessageA doesn't return while the
    // question is open, so nothing after it could answer. The set request may still be under way
    // on return, and callers wait for it themselves.
    void Reset(HWND view, UINT id, const char* question)
    {
        DialogDriver ask(question, DialogDriver::Press(IDYES));
        SendMessageA(view, WM_COMMAND, id, 0);
        EXPECT_TRUE(ask.Found());
    }
    // As in Reset(), the driver comes before the command that opens the dialog. Callers read the
    // rows right after this returns, with no wait for idle.
    void LoadInto(HWND view, const std::string& path)
    {
        DialogDriver load("Load Categories Information", DialogDriver::FilePath(path));
        SendMessageA(view, WM_COMMAND, 16111, 0);
        EXPECT_TRUE(load.Found());
    }
    ViewHarness h{"ViewsAcc.dsc", "ViewsAccDev"};
};

TEST_F(ContentFilterView, FirmwareChoosesTablesNamesAndFirstOrder)
{
    // The border is 10.92: a third part keeps 10.92.1 on the newer side, and 10.91.9999 stays
    // older however large its last part is.
    const struct {
        const char* firmware;
        const Table* rows;
        const char* type;
    } cases[] = {
        {"10.92", &kNewer, "3"},
        {"10.92.1", &kNewer, "3"},
        {"10.91.9999", &kOlder, "1"},
    };
    for (const auto& c : cases) {
        // The order matters: values first, then the device, then its window, or the window would
        // read the firmware of the previous case.
        h.SetValues(Values(c.firmware));
        ObjDevice* device = Fresh();
        HWND view = Categories(device);
        EXPECT_EQ((Texts{"Category", "Accesses", "Accesses (%)"}), Headers(ListOf(view)));
        // the first load by accesses, highest first; 5,000,000 accesses keep their share
        EXPECT_EQ(*c.rows, Rows(ListOf(view))) << c.firmware;
        EXPECT_EQ(c.type, TableType(device)) << c.firmware;
        EXPECT_EQ("Accdev - Content-Filter Categories (Current)", WindowText(view));
        // 256 is bit 8, the categories window's bit in the record of open views; the log window's
        // is 512.
        EXPECT_EQ("256", h.Ini("OpenWindows", h.Key(device)));
        EXPECT_EQ(MF_CHECKED, MenuState(view, 16113) & MF_CHECKED);
        // A close by command takes the bit away, and as no other view of this device is open the
        // whole entry goes.
        SendMessageA(view, WM_COMMAND, 23006, 0);
        EXPECT_FALSE(IsWindow(view));
        EXPECT_EQ("<none>", h.Ini("OpenWindows", h.Key(device)));
    }
}

TEST_F(ContentFilterView, SortingTypesAndAShareOfNoAccesses)
{
    HWND view = Categories(h.device());
    HWND list = ListOf(view);
    // an empty name is equal to every other one: the named rows in their order
    auto named = [list] {
        // Since the unnamed row ties with every row, its place after a sort by name isn't fixed;
        // leaving it out makes the comparison independent of that.
        Texts names;
        for (const std::string& name : Column(list, 0))
            if (!name.empty())
                names.push_back(name);
        return names;
    };
    // The list came sorted by accesses, so the first click on the name column sorts ascending and
    // the second descending.
    viewtest::ClickHeader(view, 0);
    EXPECT_EQ((Texts{"Malware", "Porn"}), named());
    viewtest::ClickHeader(view, 0);
    EXPECT_EQ((Texts{"Porn", "Malware"}), named());
    Command(view, 16114);
    EXPECT_EQ("4", TableType(h.device()));
    EXPECT_EQ("Accdev - Content-Filter Categories (Last-Snapshot)", WindowText(view));
    // a refresh keeps the order of the last click
    EXPECT_EQ((Texts{"Web proxy", "Uncategorized"}), Column(list, 0));
    EXPECT_EQ(MF_CHECKED, MenuState(view, 16114) & MF_CHECKED);
    EXPECT_EQ(0u, MenuState(view, 16113) & MF_CHECKED);

    // The window of the first device stays open; the second device gets its own window and its own
    // table type entry.
    h.SetValues(Values("10.91"));
    ObjDevice* older = Fresh();
    HWND snapshot = Categories(older);
    Command(snapshot, 16114);
    EXPECT_EQ("2", TableType(older));
    // equal accesses: in either order
    Table zero = Rows(ListOf(snapshot));
    // Both categories have 0 accesses, so the total is 0 as well; the share must then read 0.0
    // instead of coming from a division by zero. Sorting the copied rows removes the undefined
    // order of the tie.
    std::sort(zero.begin(), zero.end());
    EXPECT_EQ((Table{{"Shopping", "0", "0.0"}, {"Swimwear/Lingerie", "0", "0.0"}}), zero);
    Command(snapshot, 16113);
    EXPECT_EQ("1", TableType(older));
    EXPECT_EQ(kOlder, Rows(ListOf(snapshot)));
}

TEST_F(ContentFilterView, ResetObjectOfTheFirmwareAndItsFailure)
{
    HWND newer = Categories(h.device());
    // Forgets earlier sets, so that the comparison below proves that this reset sent exactly one.
    h.ClearSets();
    Reset(newer, 16112, "Would you like to delete the categories information");
    ASSERT_TRUE(h.WaitFor([&] { return !h.Sets().empty(); })) << h.Trace();
    // Newer firmware is reset by an empty string to .22.4.0, older firmware by one to .22.7.0, as
    // the second half shows.
    EXPECT_EQ((Texts{std::string(viewtest::kArc) + ".22.4.0 string \"\""}), h.Sets());
    ASSERT_TRUE(h.WaitIdle(newer));
    // The set doesn't change the values served, so the same rows are expected afterwards.
    EXPECT_EQ(kNewer, Rows(ListOf(newer)));

    // The added line makes the agent refuse a set of the older reset object.
    h.SetValues(Values("10.91") + ".22.7.0 reply not-writable\n");
    HWND older = Categories(Fresh());
    h.ClearSets();
    // Created before the reset, since the failure box can come as soon as the question is
    // answered. Two drivers wait at the same time, each for its own text.
    DialogDriver failure("The categories information can't be deleted.", DialogDriver::Press(IDOK));
    Reset(older, 16112, "Would you like to delete the categories information");
    ASSERT_TRUE(h.WaitFor([&] { return failure.Found(); })) << h.Trace();
    ASSERT_EQ(1u, h.Sets().size());
    // Position 0 means that the entry starts with this object; the rest of the line isn't
    // compared.
    EXPECT_EQ(0u, h.Sets()[0].find(std::string(viewtest::kArc) + ".22.7.0 string")) << h.Sets()[0];
}

TEST_F(ContentFilterView, WithoutFirmwareAnswerTheOlderTablesAndAnEmptyFirmwareField)
{
    skytest::WriteFile(h.dir().file("peer.values"), viewtest::PeerValues("contentfilter.values"));
    // The script drops the first request, so the firmware stays unknown, while the later table
    // requests are answered.
    skytest::ScriptedPeer peer(skytest::HostPath(h.dir().file("peer.values")), R"(["drop"])", 90);
    ASSERT_TRUE(peer.Start());
    ObjDevice* mute = h.AddDevice(h.main(), peer.port(), false);
    HWND view = h.Open("UTMCFCategory", PLUGIN_KIND_CFCATEGORY, mute);
    ASSERT_NE(nullptr, view);
    // The long limit leaves time for the unanswered request to time out before the tables are
    // read.
    ASSERT_TRUE(h.WaitShownIdle(view, 60000)) << h.Trace();
    EXPECT_EQ(kOlder, Rows(ListOf(view)));
    EXPECT_EQ("1", TableType(mute));

    const std::string path = h.dir().file("mute.cfc");
    {
        DialogDriver save("Save Categories Information", DialogDriver::FilePath(path));
        SendMessageA(view, WM_COMMAND, 16110, 0);
        ASSERT_TRUE(save.Found());
    }
    // The header's third field is the firmware; here nothing stands between its semicolon and the
    // line end.
    EXPECT_EQ(0u, skytest::ReadFile(path).find("SkyraCFCategoriesFile;8.84.0000;\r\n")) << skytest::ReadFile(path);

    Reset(view, 16112, "Would you like to delete the categories information");
    // The peer takes the place of the agent, so the request is looked for in the peer's own log
    // and not in h.Sets().
    ASSERT_TRUE(h.WaitFor([&] { return peer.RequestLog().find("99.22.7.0") != std::string::npos; }))
        << peer.RequestLog();
    // Checked only after the reset's request was seen; before that, the absence of the newer
    // object would prove nothing.
    EXPECT_EQ(std::string::npos, peer.RequestLog().find("99.22.4.0"));
}

TEST_F(ContentFilterView, FilesReadBackWithSharesComputedAgain)
{
    HWND view = Categories(h.device());
    const std::string path = h.dir().file("newer.cfc");
    {
        DialogDriver save("Save Categories Information", DialogDriver::FilePath(path));
        SendMessageA(view, WM_COMMAND, 16110, 0);
        ASSERT_TRUE(save.Found());
    }
    std::string text = skytest::ReadFile(path);
    // A row is saved as category number, accesses and share, in list order. The number and not the
    // name is kept, so 53 stands for "Porn" and 99 for the row without a name.
    EXPECT_EQ("SkyraCFCategoriesFile;8.84.0000;10.92\r\n53;5000000;99.9\r\n2;300;0.0\r\n99;100;0.0\r\n", text);
    // the saved share is not read
    const size_t share = text.find("99.9");
    // If the load took the share from the file, the first row would show 12.3; the rows below
    // still expect 99.9.
    text.replace(share, 4, "12.3");
    skytest::WriteFile(path, text);
    LoadInto(view, path);
    EXPECT_EQ(kNewer, Rows(ListOf(view)));
    EXPECT_EQ("newer.cfc - Content-Filter Categories", WindowText(view));
    // With a file shown, reset and the choice of the current table are disabled although the
    // window was opened on a device.
    EXPECT_NE(0u, MenuState(view, 16112) & MF_GRAYED);
    EXPECT_NE(0u, MenuState(view, 16113) & MF_GRAYED);

    // a second file: older names, its own rows in its order, one set of columns
    const std::string second = h.dir().file("older.cfc");
    // Covers several rules of the reader: plain line feeds are accepted, 0x10 is read as 16, and
    // "7;9" with its two fields gives no row and doesn't count. The total is 16 + 48 = 64, hence
    // 25.0 and 75.0; with the 9 it would be 73. The rows stay in file order and aren't sorted by
    // accesses.
    skytest::WriteFile(second, "SkyraCFCategoriesFile;1.00.0000;10.91\n86;0x10;9.9\n1;48;1.0\n7;9\n");
    LoadInto(view, second);
    EXPECT_EQ(3u, Headers(ListOf(view)).size());
    EXPECT_EQ((Table{{"Software as a service", "16", "25.0"}, {"Pornography", "48", "75.0"}}), Rows(ListOf(view)));

    // the magic word exactly, in the open dialog too
    const std::string foreign = h.dir().file("foreign.cfc");
    // One word differs only in case, the other only by a letter added at the end, so neither a
    // comparison that ignores case nor one of the beginning alone would pass.
    for (const char* magic : {"skyraCFCategoriesFile", "SkyraCFCategoriesFileX"}) {
        skytest::WriteFile(foreign, std::string(magic) + ";1.00.0000;10.92\n1;1;100.0\n");
        EXPECT_FALSE(CFCatFileCheck(foreign.c_str())) << magic;
    }
    EXPECT_TRUE(CFCatFileCheck(path.c_str()));
    bool stillOpen = false;
    {
        // The driver reports through stillOpen whether the dialog stayed open after the foreign
        // file was confirmed.
        DialogDriver refuse("Load Categories Information", DialogDriver::FilePath(foreign, &stillOpen));
        SendMessageA(view, WM_COMMAND, 16111, 0);
        ASSERT_TRUE(refuse.Found());
    }
    EXPECT_TRUE(stillOpen);
    // The refused file leaves the two rows of the second file in place.
    EXPECT_EQ(2u, Rows(ListOf(view)).size());

    // opened on a file without a device: its state under "File"
    SendMessageA(view, WM_COMMAND, 23006, 0);
    // Without a device the view asks for a file while it is being opened, so the driver must be
    // waiting before Open.
    DialogDriver open("Load Categories Information", DialogDriver::FilePath(path));
    HWND fileView = h.Open("UTMCFCategory", PLUGIN_KIND_CFCATEGORY, nullptr);
    ASSERT_TRUE(open.Found());
    ASSERT_NE(nullptr, fileView);
    ASSERT_TRUE(h.WaitShownIdle(fileView));
    EXPECT_EQ(kNewer, Rows(ListOf(fileView)));
    EXPECT_NE("<none>", h.Ini("CFCatWindow", "File_WindowPos"));
}

TEST_F(ContentFilterView, LogCausesNewestFirstAndReset)
{
    HWND view = Log(h.device());
    HWND list = ListOf(view);
    EXPECT_EQ((Texts{"System time", "Cause", "User/profile", "Category/error", "URL"}), Headers(list));
    EXPECT_EQ("Accdev - Content-Filter Logging", WindowText(view));
    EXPECT_EQ((Texts{"Unknown", "Override used", "License exceeded", "License expired", "Error", "Blocked URL",
                     "Infected", "Update", "Phishing mail", "Spam mail"}),
              Column(list, 1));
    auto rows = Rows(list);
    ASSERT_EQ(10u, rows.size());
    // The first two cells are left out here: the cause is checked above and the time below.
    EXPECT_EQ((Texts{"user10", "category10", "http://site10.example/"}), Texts(rows[0].begin() + 2, rows[0].end()));
    // seconds since 1900: 2025-12-20 00:10 UTC
    char time[DLG_VALUE_TEXT_SIZE];
    // 3975177600 is above the signed 32-bit range but fits an unsigned one, hence the suffix; the
    // 600 seconds are the ten minutes after midnight.
    xDlgGetDateTimeFormat(3975177600u + 600, time, sizeof time, true, true, false);
    EXPECT_EQ(time, rows[0][0]);
    // Guards the comparison above, which would also hold if both texts were empty.
    EXPECT_NE(std::string::npos, rows[0][0].find("2025")) << rows[0][0];
    // The list starts newest first, so one click on the time column turns it round and user1, the
    // oldest, leads.
    viewtest::ClickHeader(view, 0);
    EXPECT_EQ("user1", Column(list, 2)[0]);
    EXPECT_EQ("user10", Column(list, 2)[9]);
    EXPECT_EQ("512", h.Ini("OpenWindows", h.Key(h.device())));

    h.ClearSets();
    Reset(view, 17112, "Would you like to delete the logging stored in your device?");
    ASSERT_TRUE(h.WaitFor([&] { return !h.Sets().empty(); })) << h.Trace();
    EXPECT_EQ((Texts{std::string(viewtest::kArc) + ".23.2.0 string \"\""}), h.Sets());
    ASSERT_TRUE(h.WaitIdle(view));
    EXPECT_EQ(10u, Rows(list).size());
    // the reload keeps the last order
    EXPECT_EQ("user1", Column(list, 2)[0]);

    // The same window is used again; only the agent's answer to the set changes, so the question
    // is followed by the failure box.
    h.SetValues(Values("10.92") + ".23.2.0 reply not-writable\n");
    DialogDriver failure("The logging can't be deleted.", DialogDriver::Press(IDOK));
    Reset(view, 17112, "Would you like to delete the logging stored in your device?");
    EXPECT_TRUE(h.WaitFor([&] { return failure.Found(); })) << h.Trace();
}

TEST_F(ContentFilterView, TheCategoriesBitReopensBothWindows)
{
    // Only the categories' bit is written, and it has to be in the ini file before the restore
    // reads it; the log window must come back all the same.
    WritePrivateProfileStringA("OpenWindows", h.Key(h.device()).c_str(), "256", h.ini().c_str());
    xPluginRestoreOpenViews(h.main(), h.device());
    HWND categories = h.Find(PLUGIN_KIND_CFCATEGORY, h.device());
    HWND log = h.Find(PLUGIN_KIND_CFLOG, h.device());
    ASSERT_NE(nullptr, categories);
    ASSERT_NE(nullptr, log);
    ASSERT_TRUE(h.WaitShownIdle(categories));
    ASSERT_TRUE(h.WaitIdle(log));
    EXPECT_EQ(kNewer, Rows(ListOf(categories)));
    EXPECT_EQ(10u, Rows(ListOf(log)).size());
    // Once both windows are open, each has its own bit in the record: 256 + 512 = 768.
    EXPECT_EQ(std::to_string(256 | 512), h.Ini("OpenWindows", h.Key(h.device())));
    // the user closes the log: its bit goes, the categories' bit stays
    SendMessageA(log, WM_COMMAND, 23006, 0);
    EXPECT_EQ("256", h.Ini("OpenWindows", h.Key(h.device())));
    // the device goes: both windows close, their bits with them
    xPluginDevWindowsClose(h.main(), h.device());
    // Lets messages still in the queue be handled before the window is checked.
    h.Pump(50);
    EXPECT_FALSE(IsWindow(categories));
    EXPECT_EQ("<none>", h.Ini("OpenWindows", h.Key(h.device())));
}

}  // namespace
