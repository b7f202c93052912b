// Activity log window over real main windows: messages of the description files through the
// dispatcher into the device's log file and its window, lost-message warnings, the buffer
// rules, standby, closing with unsaved rows, loading a saved file, and the page "Logging".
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/common/PropDev.h"
#include "app/common/ZmActivityLog.h"
#include "app/common/ZmDevParams.h"
#include "app/common/ZmProcess.h"
#include "app/zm/ZmCWndZm.h"
#include "source/zmobjdev.h"
#include "dialogsteps_testutil.h"
#include "support/dialog_driver.h"
#include "support/testsupport.h"
#include "util/CFileReplace.h"
#include "util/CSettingsPath.h"
#include "util/CWinHelp.h"
#include "util/umisc_res.h"
#include "util/uresource.h"
#include "views/zmactlog.h"
#include "views/zmactlog_res.h"
#include "views/zmplugin.h"

namespace {

using viewtest::ChooseFile;
using viewtest::DialogSteps;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Builds the argument of "InsertString": key, null, value, null for each pair and one more null at
// the end. {"Image","3"} becomes Image\0 3\0 \0 without the spaces. The nulls are pushed one by
// one because appending a C string would stop at them.
std::string MultiString(const Pairs& pairs)
{
    std::string list;
    for (const auto& p : pairs) {
        list += p.first;
        list.push_back(0);
        list += p.second;
        list.push_back(0);
    }
    list.push_back(0);
    return list;
}

// Takes LF and CR LF alike. Blank lines in the middle are kept as empty entries, but a line end at
// the very end of the text adds none: "a\r\n\nb\n" gives "a", "" and "b". Tests that count the
// lines of a file rely on this.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return lines;
}

// A line with n tabs gives n + 1 fields, empty ones included, so the field number is fixed by
// position. Even an empty line gives one field, so back() can be called on each result.
std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
        size_t tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos)
            return fields;
        at = tab + 1;
    }
}

// The start of the close question, long enough to tell it from other boxes. DialogSteps waits for
// it, and DeleteInLoop searches the texts of open boxes for it.
const char kQuestion[] = "Do you want to store the device activities";
const char kSaveDialog[] = "Save Device Logging File";
const char kSaveFailed[] = "The file could not be saved";

// Runs the view the way the program does: real main windows, messages sent through the plugin
// dispatcher, and an ini file and log folder in a temporary directory. The device "dev1" is a
// member of the fixture, so it outlives its windows, and its name is the prefix of the ini keys
// below. Tests choose the main window by setting device_.ownerWindow.
class ActivityLogView : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_COOL_CLASSES};
        InitCommonControlsEx(&icc);
        g_skyra.instance = GetModuleHandleA(nullptr);
        CSettingsPath::Initialize("views_actlog_test.ini", "Movaru", "SkyrameterViewsTest", true);
        // The tests compare captions and messages word for word, so the language must not depend
        // on the machine they run on.
        xUtilSetResLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    }
    void SetUp() override
    {
        // The table of plugin kinds belongs to the whole process. It is copied here before
        // ActivityLogInstallKind() changes it, and TearDown puts it back so that other tests find
        // their own kinds.
        for (int k = 0; k < PLUGIN_KIND_COUNT; ++k)
            saved_[k] = xPluginKind(static_cast<PluginKind>(k));
        xPluginInstall(PluginAppServices{});
        ActivityLogInstallKind();
        ini_ = dir_.file("views.ini");
        std::strcpy(g_skyra.iniPath, ini_.c_str());
        logFolder_ = dir_.file("Log");
        CreateDirectoryA(logFolder_.c_str(), nullptr);
        // The settings go into the ini file before the main window is made, because Main() sets up
        // the logging from that file. Closing starts out without the save question; tests that
        // want it switch it on.
        ActivityLogWriteSettings(ini_.c_str(), "dev1", "%N-%Y-%m.Log", ACTIVITYLOG_ALL);
        SaveBeforeClose("0");
        normal_ = Main(false);
        std::strcpy(device_.hostName, "dev1");
        link_.name = "ActivityLog";
        // The plugin link is a member of the fixture, not allocated, so this device must not be
        // handed to code that frees it. The tests that delete a device make one of their own.
        device_.plugins = &link_;
        device_.ownerWindow = normal_;
    }
    void TearDown() override
    {
        // The order matters: the device's views go first, while the main window they belong to
        // still exists, then the main windows and any file windows, and the logging last.
        // IsWindow() is asked because many tests have closed some of these windows already.
        xPluginDevWindowsClose(normal_, &device_);
        for (HWND w : windows_)
            if (IsWindow(w))
                DestroyWindow(w);
        ActivityLogClose();
        // the last main window ends the message loop; later modal loops must not see that
        skytest::PumpMessages();
        MSG quit;
        while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        for (int k = 0; k < PLUGIN_KIND_COUNT; ++k)
            xPluginKind(static_cast<PluginKind>(k)) = saved_[k];
        xPluginInstall(PluginAppServices{});
    }
    // Makes a further main window, normal or temporary, and returns its handle; later calls go
    // through the handle, not the object. The window is noted in windows_ so that TearDown
    // destroys it.
    HWND Main(bool temporary)
    {
        StartOptions options = {};
        options.edition = START_EDITION_MAIN;
        options.mode = temporary ? START_MODE_TEMPORARY : START_MODE_NORMAL;
        CWndZm* w = new CWndZm(GetModuleHandleA(nullptr), skytest::ExePath().c_str(), options);
        windows_.push_back(w->Hwnd());
        // a main window sets up the logging of its own ini file
        ActivityLogInitFolder(false, ini_.c_str(), nullptr, logFolder_.c_str());
        return w->Hwnd();
    }
    void SaveBeforeClose(const char* value)
    {
        WritePrivateProfileStringA(ACTIVITYLOG_SECTION, "dev1_SaveBeforeClose", value, ini_.c_str());
    }
    // Writes the two buffer rules: the number of rows, and whether a full buffer stops the log
    // ("1") or drops its oldest row ("0"). An open window goes on with its old values until it
    // gets IDM_AL_TAKE_OPTIONS.
    void Options(const char* buffer, const char* stop)
    {
        WritePrivateProfileStringA(ACTIVITYLOG_SECTION, "dev1_BufferSize", buffer, ini_.c_str());
        WritePrivateProfileStringA(ACTIVITYLOG_SECTION, "dev1_StopNotice", stop, ini_.c_str());
    }
    // Opens the view by the same command the main window uses and then asks the plugin for the
    // window it made, so a null result means that no view is registered for this device and owner.
    HWND Open()
    {
        xPluginDevCommandRun(device_.ownerWindow ? static_cast<HWND>(device_.ownerWindow) : normal_, &device_,
                             "ActivityLog", "OpenView", nullptr, nullptr, nullptr);
        return ActivityLogIsOpen(static_cast<HWND>(device_.ownerWindow), &device_);
    }
    // The window takes its rows from the message queue, so the queue is emptied before returning
    // and a test can read the rows at once. The burst test goes round this helper because it needs
    // the messages to pile up.
    void Insert(const Pairs& pairs)
    {
        std::string list = MultiString(pairs);
        xPluginDevCommandRun(static_cast<HWND>(device_.ownerWindow), &device_, "ActivityLog", "InsertString",
                             list.c_str(), nullptr, nullptr);
        skytest::PumpMessages();
    }
    void Message(const char* mask, const char* text, const char* image = "3")
    {
        Insert({{"LogMask", mask}, {"Image", image}, {"String", text}});
    }
    // Rows of the window: image?, index, date, time, source, message; without date and time.
    std::vector<std::string> Rows(HWND window)
    {
        skytest::PumpMessages();
        std::vector<std::string> rows;
        HWND list = GetDlgItem(window, IDC_ACTIVITYLOG_LIST);
        for (const std::string& row : skytest::ListRows(list, 6)) {
            std::vector<std::string> cells;
            size_t at = 0;
            for (int c = 0; c < 6; ++c) {
                // The six cells arrive joined by "|". A row with fewer bars leaves the remaining
                // cells empty instead of reading past the end. A "|" inside a message would cut it
                // short, so the tests use none.
                size_t bar = row.find('|', at);
                cells.push_back(row.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
                at = bar == std::string::npos ? row.size() : bar + 1;
            }
            // Date and time are left out because they differ from run to run. What remains looks
            // like "2|WA|m1": index, source and message.
            rows.push_back(cells[1] + "|" + cells[4] + "|" + cells[5]);
        }
        return rows;
    }
    // A file window over the saved file, once it shows rows rows.
    HWND LoadFile(const std::string& file, size_t rows)
    {
        HWND window = nullptr;
        {
            skytest::DialogDriver open("Open Device Logging File", [&](HWND dialog) { ChooseFile(dialog, file); });
            window = xActivityLogDevViewShow(normal_, nullptr, nullptr, 1);
        }
        if (window) {
            windows_.push_back(window);
            // The file's rows arrive over the message queue too. The loop gives up after 500
            // rounds and returns the window as it is, so a file with too few rows shows up as a
            // failed comparison in the test and not as a hang.
            for (int i = 0; i < 500 && Rows(window).size() < rows; ++i)
                skytest::PumpMessages();
        }
        return window;
    }
    std::vector<std::string> FileLines()
    {
        char name[MAX_PATH];
        time_t now = time(nullptr);
        // Builds the name that the pattern "%N-%Y-%m.Log" from SetUp stands for, such as
        // dev1-2026-12.Log. A test that changes the pattern cannot read its log through this
        // function.
        strftime(name, sizeof name, "dev1-%Y-%m.Log", localtime(&now));
        return Lines(skytest::ReadFile(logFolder_ + "\\" + name));
    }

    skytest::TempDir dir_;
    std::string ini_, logFolder_;
    PluginKindEntries saved_[PLUGIN_KIND_COUNT];
    std::vector<HWND> windows_;
    HWND normal_ = nullptr;
    ObjPlugin link_;
    ObjDevice device_;
};

TEST_F(ActivityLogView, MaskLettersDecideClassFileLineAndRow)
{
    HWND window = Open();
    ASSERT_NE(window, nullptr);
    // "wl" shows that letters match in either case, and that the row gets a readable name while
    // the file keeps the mask as it was sent. A mask with bit 0, such as "VO" or "WX", belongs to
    // no class: the message is dropped from both.
    const struct {
        const char* mask;
        unsigned bit;
        const char* source;  // as the row shows it; null: neither written nor shown
    } cases[] = {
        {"WA", 0x01, "WA"},      {"wl", 0x10, "Wireless LAN"}, {"Common", 0x40, "Common"}, {"A", 0x02, "A"},
        {"F", 0x08, "F"},        {"L", 0x04, "L"},             {"VC", 0x100, "VC"},        {"VP", 0x20, "VP"},
        {"VR", 0x80, "VR"},      {"VO", 0, nullptr},           {"WX", 0, nullptr},         {"X", 0, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xActivityLogMaskBit(c.mask), c.bit) << c.mask;
        // Counted afresh for each mask, so that a refused one can be shown to add nothing and an
        // accepted one exactly one row.
        size_t rowsBefore = Rows(window).size(), linesBefore = FileLines().size();
        std::string text = std::string("message ") + c.mask;
        Message(c.mask, text.c_str());
        std::vector<std::string> rows = Rows(window), lines = FileLines();
        if (!c.source) {
            EXPECT_EQ(rows.size(), rowsBefore) << c.mask;
            EXPECT_EQ(lines.size(), linesBefore) << c.mask;
            continue;
        }
        ASSERT_EQ(rows.size(), rowsBefore + 1) << c.mask;
        // The index at the front equals the number of rows, as nothing has been dropped from this
        // buffer yet.
        EXPECT_EQ(rows.back(), std::to_string(rows.size()) + "|" + c.source + "|" + text);
        ASSERT_FALSE(lines.empty());
        std::vector<std::string> fields = Split(lines.back());
        // A line of the file has five fields: image, date, time, mask and message. Date and time
        // are only checked for not being empty.
        ASSERT_EQ(fields.size(), 5u) << c.mask;
        EXPECT_EQ(fields[0], "3");
        EXPECT_FALSE(fields[1].empty());
        EXPECT_FALSE(fields[2].empty());
        EXPECT_EQ(fields[3], c.mask);
        EXPECT_EQ(fields[4], text);
    }
    EXPECT_EQ(FileLines().front(), "ActivityLogFile 3.30");
}

TEST_F(ActivityLogView, SkippedSequenceNumbersWarnBeforeTheMessage)
{
    HWND window = Open();
    ASSERT_NE(window, nullptr);
    // "Class" holds a sequence number and a source name. From 5 to 8 the numbers 6 and 7 are
    // missing, hence two messages; from 5 to 7 it is one. A number that goes back gives no
    // warning. The last pair shows that hexadecimal numbers and a missing name are taken. Each
    // case uses a name of its own, so its count starts fresh.
    const struct {
        const char* source;
        const char* first;
        const char* second;
        const char* warning;  // empty: none
    } cases[] = {
        {"src", "5 src", "8 src", "Warning: 2 messages from source src lost"},
        {"one", "5 one", "7 one", "Warning: One message from source one lost"},
        {"back", "5 back", "3 back", ""},
        {"next", "0x5", "6", ""},
    };
    for (const auto& c : cases) {
        Insert({{"LogMask", "WA"}, {"Class", c.first}, {"Image", "3"}, {"String", "first"}});
        size_t before = Rows(window).size();
        Insert({{"LogMask", "WA"}, {"Class", c.second}, {"Image", "3"}, {"String", "second"}});
        std::vector<std::string> rows = Rows(window);
        // Takes the rows that came after the first message. The warning, if any, must be the first
        // of them, and comparing the whole slice also catches a row too many.
        std::vector<std::string> added(rows.begin() + static_cast<long>(before), rows.end());
        std::vector<std::string> expected;
        if (c.warning[0])
            expected.push_back(std::to_string(before + 1) + "|WA|" + c.warning);
        expected.push_back(std::to_string(rows.size()) + "|WA|second");
        EXPECT_EQ(added, expected) << c.source;
    }
    // one data entry for the pair, freed with the device
    EXPECT_NE(xPluginDataFind(&device_, "ActivityLog", "InsertString"), nullptr);
    xPluginDataFree(&device_);
    EXPECT_EQ(xPluginDataFind(&device_, "ActivityLog", "InsertString"), nullptr);
}

TEST_F(ActivityLogView, BufferStopsOrDropsTheOldestRow)
{
    // Set before the window opens, so that it starts with room for three rows.
    Options("3", "1");
    HWND window = Open();
    ASSERT_NE(window, nullptr);
    Message("WA", "m1");
    Message("WA", "m2");
    // The start notice already fills one of the three rows. After m1 one place is left, and that
    // goes to the stop notice, so m2 has no row in the window.
    EXPECT_EQ(Rows(window), (std::vector<std::string>{"1|Skyrameter|Start of activity log", "2|WA|m1",
                                                      "3|Skyrameter|Stop activity log: Buffer size reached"}));
    EXPECT_EQ(FileLines().size() >= 3, true);  // the file still gets the dropped message

    Options("3", "0");
    // The open window first has to read the new rule, and then to forget its rows, which also ends
    // the stopped state: the messages that follow are shown again.
    SendMessageA(window, WM_COMMAND, IDM_AL_TAKE_OPTIONS, 0);
    SendMessageA(window, WM_COMMAND, IDM_AL_DELETE_BUFFER, 0);
    Message("WA", "a");
    Message("WA", "b");
    Message("WA", "c");
    Message("WA", "d");
    // Deleting the buffer does not restart the index. Three rows had been numbered, so a, b, c and
    // d get 4 to 7, and a, the oldest, makes room for d.
    EXPECT_EQ(Rows(window), (std::vector<std::string>{"5|WA|b", "6|WA|c", "7|WA|d"}));
}

TEST_F(ActivityLogView, StandbyKeepsRowsOutButNotTheFile)
{
    HWND window = Open();
    ASSERT_NE(window, nullptr);
    // The value 4 puts the window into standby and 18 brings it back, as the notices in rows 2 and
    // 3 show. The message in between goes to the file but gets neither a row nor an index, so
    // "awake" is number 4.
    SendMessageA(window, WM_POWERBROADCAST, 4, 0);
    Message("WA", "while asleep");
    ASSERT_FALSE(FileLines().empty());
    EXPECT_EQ(Split(FileLines().back()).back(), "while asleep");
    SendMessageA(window, WM_POWERBROADCAST, 18, 0);
    Message("WA", "awake");
    EXPECT_EQ(Rows(window), (std::vector<std::string>{"1|Skyrameter|Start of activity log",
                                                      "2|Skyrameter|Stop activity log before standby/idle state",
                                                      "3|Skyrameter|Start of activity log after standby/idle state",
                                                      "4|WA|awake"}));
}

// Answers the question box of the window with the button; true when it came, *settings
// whether it offered "Settings".
struct Answer {
    // The flags are declared before the driver, so they are destroyed after it: its callback
    // writes them through this and may still be running while the object goes away. For the same
    // reason an Answer must stay where it was made.
    bool asked = false, settings = false;
    std::unique_ptr<skytest::DialogDriver> driver;
    explicit Answer(int button)
        : driver(new skytest::DialogDriver("Skyrameter", [this, button](HWND dialog) {
              asked = true;
              HWND extra = GetDlgItem(dialog, IDC_UTIL_MSGBOX_BUTTON);
              settings = extra && IsWindowVisible(extra);
              // Posted, not sent, so the driver's thread does not have to wait until the box has
              // closed and everything behind it has run.
              PostMessageA(dialog, WM_COMMAND, button, 0);
          }))
    {
    }
    // Waits for the driver to end.
    void Wait() { driver.reset(); }
};

TEST_F(ActivityLogView, ClosingWithUnsavedRowsAsksAsTheMainWindowAllows)
{
    HWND temporary = Main(true);
    SaveBeforeClose("1");
    // The extra button, 100, is offered under a normal main window but not under a temporary one,
    // which keeps no settings. Pressing it leaves the view open; No closes it and gives up the
    // rows.
    const struct {
        const char* name;
        bool temporary;
        int answer;
        bool settingsShown;  // the box offers "Settings"
        bool closed;
    } cases[] = {
        {"temporary, no", true, IDNO, false, true},
        {"normal, settings", false, 100, true, false},
        {"normal, no", false, IDNO, true, true},
    };
    for (const auto& c : cases) {
        // The owner is set before the view opens, because it decides which main window the view
        // belongs to and thus which form of the question appears.
        device_.ownerWindow = c.temporary ? temporary : normal_;
        HWND window = Open();
        ASSERT_NE(window, nullptr) << c.name;
        Message("WA", "unsaved");
        Answer answer(c.answer);
        SendMessageA(window, WM_CLOSE, 0, 0);
        answer.Wait();
        EXPECT_TRUE(answer.asked) << c.name;
        EXPECT_EQ(answer.settings, c.settingsShown) << c.name;
        EXPECT_EQ(!IsWindow(window), c.closed) << c.name;
        if (IsWindow(window)) {
            // close-all is refused while the user keeps the window
            Answer again(100);
            // The button 100 is used again because it is the answer that keeps the window, and
            // closing everything must then report false.
            EXPECT_FALSE(xPluginWindowsCloseAll(normal_)) << c.name;
        }
        if (IsWindow(window)) {
            // the device goes away: Yes or No only, and the window closes
            Answer away(IDNO);
            xPluginDevWindowsClose(static_cast<HWND>(device_.ownerWindow), &device_);
        }
        skytest::PumpMessages();
        EXPECT_FALSE(IsWindow(window)) << c.name;
    }
    device_.ownerWindow = normal_;
}

// Messages queued faster than the window takes them show in order, and the view stays at
// the end; with a full buffer each still drops the oldest row.
TEST_F(ActivityLogView, ABurstOfMessagesShowsInOrderAndTheViewFollowsItsEnd)
{
    // With room for 1,000 rows all 60 messages stay. With room for 20 the window has to drop rows
    // while messages are still queued, which is where order and scrolling could go wrong.
    for (const char* buffer : {"1000", "20"}) {
        Options(buffer, "0");
        HWND window = Open();
        ASSERT_NE(window, nullptr);
        SendMessageA(window, WM_COMMAND, IDM_AL_TAKE_OPTIONS, 0);
        // Removes the start notice, so that the row count below is made up of the burst alone.
        SendMessageA(window, WM_COMMAND, IDM_AL_DELETE_BUFFER, 0);
        skytest::PumpMessages();
        std::string list = MultiString({{"LogMask", "WA"}, {"Image", "3"}, {"String", "burst"}});
        // The queue is not pumped between the calls. The 60 messages therefore wait together and
        // the window has to take them in one go.
        for (int i = 0; i < 60; ++i)
            xPluginDevCommandRun(static_cast<HWND>(device_.ownerWindow), &device_, "ActivityLog", "InsertString",
                                 list.c_str(), nullptr, nullptr);
        std::vector<std::string> rows = Rows(window);
        const size_t expected = std::string(buffer) == "20" ? 20 : 60;
        ASSERT_EQ(rows.size(), expected) << buffer;
        // Indexes that rise by one show that no message was lost or swapped. With the small buffer
        // these are the last 20 messages.
        for (size_t i = 1; i < rows.size(); ++i)
            EXPECT_EQ(std::atoi(rows[i].c_str()), std::atoi(rows[i - 1].c_str()) + 1) << buffer << " row " << i;
        HWND view = GetDlgItem(window, IDC_ACTIVITYLOG_LIST);
        const int top = static_cast<int>(SendMessageA(view, LVM_GETTOPINDEX, 0, 0));
        const int page = static_cast<int>(SendMessageA(view, LVM_GETCOUNTPERPAGE, 0, 0));
        // The view has followed when its last page reaches the end, give or take one row: with 60
        // rows and 15 to a page the top row must be 44 or later, as 44 + 15 = 59.
        EXPECT_GE(top + page, static_cast<int>(rows.size()) - 1) << buffer;
        Answer away(IDNO);
        xPluginDevWindowsClose(normal_, &device_);
        skytest::PumpMessages();
    }
}

TEST_F(ActivityLogView, SavedFilesLoadBackLineByLine)
{
    std::string longMessage(400, 'x');
    std::string file = dir_.file("saved.LOG");
    // The message is the last field of a line, whatever their number: one field is the message
    // alone, two are image and message, and then date, time and source join in that order. The
    // blank line gives no row, so seven lines after the header make six rows.
    skytest::WriteFile(file, "ActivityLogFile 3.30\n"
                             "only message\n"
                             "\n"
                             "4\ttwo fields\n"
                             "5\t2026-12-01\tthree fields\n"
                             "6\t2026-12-01\t10:00\tfour fields\n"
                             "7\t2026-12-01\t10:00\tWA\tfive fields\n"
                             "8\t2026-12-01\t10:00\tWA\t" + longMessage + "\n");
    HWND window = nullptr;
    {
        skytest::DialogDriver open("Open Device Logging File", [&](HWND dialog) { ChooseFile(dialog, file); });
        window = xActivityLogDevViewShow(normal_, nullptr, nullptr, 1);
    }
    ASSERT_NE(window, nullptr);
    windows_.push_back(window);
    std::vector<std::string> rows;
    // Reading the rows also pumps the queue, so the loop both waits and drives the loading.
    for (int i = 0; i < 500 && rows.size() < 6; ++i)
        rows = Rows(window);
    HWND list = GetDlgItem(window, IDC_ACTIVITYLOG_LIST);
    std::vector<std::string> full = skytest::ListRows(list, 6);
    ASSERT_EQ(full.size(), 6u);
    EXPECT_EQ(full[0], "|1|||" "|only message");
    EXPECT_EQ(full[1], "|2|||" "|two fields");
    EXPECT_EQ(full[2], "|3|2026-12-01||" "|three fields");
    EXPECT_EQ(full[3], "|4|2026-12-01|10:00|" "|four fields");
    EXPECT_EQ(full[4], "|5|2026-12-01|10:00|WA|five fields");
    // the long line is one row (its cell as far as the list view gives it)
    std::string prefix = "|6|2026-12-01|10:00|WA|";
    EXPECT_EQ(full[5].substr(0, prefix.size() + 250), prefix + longMessage.substr(0, 250));
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
}

// The options sheet of a window: opened with its start page, found by its caption.
HWND OpenOptions(HWND window, int startPage)
{
    // The start page travels as the command's last parameter. The call returns with the sheet
    // still open, so the sheet can be looked up by its caption; the result is null if none
    // appeared.
    SendMessageA(window, WM_COMMAND, IDM_AL_OPTIONS, startPage);
    return FindWindowA("#32770", "Activity options for dev1");
}

// Asked anew each time because the handle belongs to the page shown at that moment; after a change
// of page an older handle points to the hidden one.
HWND CurrentPage(HWND sheet)
{
    return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// Presses OK; the text of the box that came, answered, or empty.
std::string OkWithBox(HWND sheet, bool boxExpected)
{
    // The text is filled in by the driver's callback, which runs while the press of OK is still
    // waiting for the box. The driver is ended before the text is returned, and the queue is
    // pumped so that an accepted sheet can go away.
    std::string text;
    std::unique_ptr<skytest::DialogDriver> box;
    if (boxExpected)
        box.reset(new skytest::DialogDriver("Buffer size", [&](HWND dialog) {
            text = skytest::Text(dialog, IDC_UTIL_MSGBOX_TEXT);
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        }));
    SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    box.reset();
    skytest::PumpMessages();
    return text;
}

TEST_F(ActivityLogView, OptionsSheetChecksTheBufferAndTheWindowTakesIt)
{
    HWND window = xActivityLogDevViewShow(normal_, &device_, "dev1", 1);
    ASSERT_NE(window, nullptr);
    HWND sheet = OpenOptions(window, 0);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(skytest::SheetPageTitles(sheet), (std::vector<std::string>{"Record", "Advanced"}));
    // The sheet is not modal, so the view is disabled for as long as it is open and enabled again
    // when it has closed.
    EXPECT_FALSE(IsWindowEnabled(window));
    // The two values just outside the range 1 to 100,000. Both are refused with the same text and
    // leave the sheet open to be corrected; 100000 itself is accepted further down.
    for (const char* refused : {"0", "100001"}) {
        SetDlgItemTextA(CurrentPage(sheet), IDC_AL_BUFFER, refused);
        EXPECT_EQ(OkWithBox(sheet, true), "Define at most 100,000 lines.") << refused;
        EXPECT_TRUE(IsWindow(sheet)) << refused;
    }
    SetDlgItemTextA(CurrentPage(sheet), IDC_AL_BUFFER, "100000");
    EXPECT_EQ(OkWithBox(sheet, false), "");
    EXPECT_FALSE(IsWindow(sheet));
    EXPECT_TRUE(IsWindowEnabled(window));
    char stored[16] = "";
    GetPrivateProfileStringA(ACTIVITYLOG_SECTION, "dev1_BufferSize", "", stored, sizeof stored, ini_.c_str());
    EXPECT_STREQ(stored, "100000");

    // a smaller buffer takes effect in the window at once
    sheet = OpenOptions(window, 0);
    ASSERT_NE(sheet, nullptr);
    SetDlgItemTextA(CurrentPage(sheet), IDC_AL_BUFFER, "2");
    OkWithBox(sheet, false);
    // Three messages after the start notice, but two rows in the end: the window works with the
    // new size without being opened again.
    Message("WA", "a");
    Message("WA", "b");
    Message("WA", "c");
    EXPECT_EQ(Rows(window).size(), 2u);

    // start page 2 is "Advanced"; the window going away takes its sheet along
    sheet = OpenOptions(window, 2);
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(GetDlgItem(CurrentPage(sheet), IDC_AL_TREE), nullptr);
    xPluginDevWindowsClose(normal_, &device_);
    skytest::PumpMessages();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(IsWindow(sheet));
}

// A plain function pointer stands in for the help call and cannot carry any data of the test, so
// what it records is kept here.
std::vector<std::pair<UINT, DWORD_PTR>> g_help;

HWND WINAPI RecordHtmlHelp(HWND caller, LPCSTR, UINT command, DWORD_PTR data)
{
    g_help.push_back({command, data});
    return caller;
}

// F1 on a page of the logging options asks for the topic "l " (as a number).
TEST_F(ActivityLogView, HelpOnTheOptionPagesAsksForTheLoggingTopic)
{
    // A help file must be known to the help system before it asks for a topic. The list belongs to
    // the process, so another test may have added one already.
    if (xSkyraHelp().GetSourceCount() == 0)
        xSkyraHelp().AddHelpFile(HELPSRC_HTMLHELP, "skyra.chm");
    xHelpSetSystemFunctions(RecordHtmlHelp, nullptr);
    g_help.clear();
    HWND window = xActivityLogDevViewShow(normal_, &device_, "dev1", 1);
    ASSERT_NE(window, nullptr);
    HWND sheet = OpenOptions(window, 0);
    ASSERT_NE(sheet, nullptr);
    for (int page = 0; page < 2; ++page) {
        // Each page is brought to the front first and then gets its own F1 message, so both pages
        // must answer by themselves.
        SendMessageA(sheet, PSM_SETCURSEL, page, 0);
        HWND current = CurrentPage(sheet);
        HELPINFO info = {sizeof info, HELPINFO_WINDOW, 0, current, 0, {0, 0}};
        SendMessageA(current, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    }
    xPluginDevWindowsClose(normal_, &device_);
    skytest::PumpMessages();
    // The real help functions are put back before the comparison, so that they are in place even
    // if it fails.
    xHelpSetSystemFunctions(nullptr, nullptr);
    // The two characters are packed with the first one in the low byte: "l" is 0x6C and the space
    // 0x20, which makes 0x206C, or 8300.
    const DWORD_PTR topic = 'l' | (' ' << 8);
    EXPECT_EQ(g_help, (std::vector<std::pair<UINT, DWORD_PTR>>{{15, topic}, {15, topic}}));
}

TEST_F(ActivityLogView, ATemporaryWindowKeepsItsOptionsToItself)
{
    HWND temporary = Main(true);
    device_.ownerWindow = temporary;
    HWND window = xActivityLogDevViewShow(temporary, &device_, "dev1", 1);
    ASSERT_NE(window, nullptr);
    // Read once the window is open, so that anything written while opening it does not count as a
    // change made by the sheet.
    std::string before = skytest::ReadFile(ini_);
    HWND sheet = OpenOptions(window, 0);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(skytest::SheetPageTitles(sheet), (std::vector<std::string>{"Record"}));
    // The ini file has no buffer size for this device, so the field shows the default, which is
    // also the largest size allowed.
    EXPECT_EQ(skytest::Text(CurrentPage(sheet), IDC_AL_BUFFER), "100000");
    SetDlgItemTextA(CurrentPage(sheet), IDC_AL_BUFFER, "2");
    OkWithBox(sheet, false);
    EXPECT_FALSE(IsWindow(sheet));
    // The file is the same to the byte, yet the window below keeps two rows of the three messages:
    // the new size lives in the window alone.
    EXPECT_EQ(skytest::ReadFile(ini_), before);
    Message("WA", "a");
    Message("WA", "b");
    Message("WA", "c");
    EXPECT_EQ(Rows(window).size(), 2u);
    {
        Answer away(IDNO);
        xPluginDevWindowsClose(temporary, &device_);
    }
    device_.ownerWindow = normal_;
}

// Rows that did not reach a file keep the window: "Yes" and then Cancel in the file dialog, a
// file that cannot be written, a write that fails half way. The user is told of a failed
// write, and an older file of that name stays as it was.
TEST_F(ActivityLogView, ClosingKeepsTheWindowUntilItsRowsAreSaved)
{
    SaveBeforeClose("1");
    const std::string older = "ActivityLogFile 3.30\n3\t1/1/2026\t1:00:00 AM\tWA\tthe older file\n";
    const struct {
        const char* name;
        bool blocked;  // the temporary file's name is taken by a folder
        bool older;    // a file of that name exists (its replacement is confirmed)
        bool cut;      // the write fails half way
        bool saved;
    } cases[] = {
        {"cancelled", false, false, false, false},
        {"cannot be written", true, false, false, false},
        {"cut half way", false, true, true, false},
        {"saved over the older file", false, true, false, true},
    };
    // Numbers the target files, so that nothing left by one case can affect the next.
    int n = 0;
    for (const auto& c : cases) {
        HWND window = Open();
        ASSERT_NE(window, nullptr) << c.name;
        Message("WA", "unsaved");
        std::string file = dir_.file("kept" + std::to_string(++n) + ".log");
        if (c.blocked) {
            // The rows are written to a file with ".tmp" added to its name and then moved over the
            // target. A folder of that name makes this first step fail.
            ASSERT_TRUE(CreateDirectoryA((file + ".tmp").c_str(), nullptr));
        }
        if (c.older) {
            ASSERT_TRUE(skytest::WriteFile(file, older));
        }
        // Taken before the save, so that a failed case can show the target unchanged, whether it
        // held the older text or did not exist.
        std::string before = skytest::ReadFile(file);
        std::vector<DialogSteps::Step> steps = {{kQuestion, DialogSteps::Press(IDYES)}};
        std::string failure;
        if (c.name == std::string("cancelled")) {
            steps.push_back({kSaveDialog, DialogSteps::Press(IDCANCEL)});
        } else {
            // Supplies the steps of the file dialog: choosing the file, confirming its replacement
            // if an older one exists, and the error box when the save is meant to fail, whose text
            // goes into failure.
            for (DialogSteps::Step& step : DialogSteps::Save(kSaveDialog, file, c.older, c.saved ? nullptr : &failure))
                steps.push_back(step);
        }
        // The next write breaks off after 30 bytes, in the middle of the contents. The older file
        // must survive this, which works because it is not touched until the new one is complete.
        if (c.cut)
            CFileReplace::FailNextAfter(30);
        {
            DialogSteps user(steps);
            SendMessageA(window, WM_CLOSE, 0, 0);
            // Counts the dialogs that really came. A skipped question or a missing error box
            // leaves the number too small.
            EXPECT_EQ(user.Done(), steps.size()) << c.name;
        }
        // The largest possible size means that no write fails any more; without this the setting
        // could reach into later cases and tests.
        CFileReplace::FailNextAfter(static_cast<size_t>(-1));
        skytest::PumpMessages();
        EXPECT_EQ(!IsWindow(window), c.saved) << c.name;
        if (c.saved) {
            std::vector<std::string> lines = Lines(skytest::ReadFile(file));
            // Header, start notice and the one message. The older row is gone, so the file was
            // replaced and not extended.
            ASSERT_EQ(lines.size(), 3u) << c.name;
            EXPECT_EQ(lines[0], "ActivityLogFile 3.30");
            EXPECT_EQ(Split(lines[2]).back(), "unsaved");
        } else {
            EXPECT_EQ(skytest::ReadFile(file), before) << c.name;
            // The name with ".tmp" may exist only where the test put its folder. In the other
            // failed cases the half-written file must have been removed.
            EXPECT_EQ(GetFileAttributesA((file + ".tmp").c_str()) != INVALID_FILE_ATTRIBUTES, c.blocked) << c.name;
            if (c.blocked || c.cut) {
                EXPECT_EQ(failure, std::string(kSaveFailed) + ":\r\n" + file) << c.name;
            }
        }
        if (c.blocked)
            RemoveDirectoryA((file + ".tmp").c_str());
        if (!IsWindow(window))
            continue;
        // the device goes away: an unsaved window asks again until the user says No
        {
            // When the device goes away, cancelling the file dialog does not keep the window but
            // brings the question back. The No ends the round and gives up the rows; without it
            // the close would not finish.
            DialogSteps user({{kQuestion, DialogSteps::Press(IDYES)},
                              {kSaveDialog, DialogSteps::Press(IDCANCEL)},
                              {kQuestion, DialogSteps::Press(IDNO)}});
            xPluginDevWindowsClose(normal_, &device_);
            EXPECT_EQ(user.Done(), 3u) << c.name;
        }
        skytest::PumpMessages();
        EXPECT_FALSE(IsWindow(window)) << c.name;
    }
}

// A CR, LF or tab in a message cannot add a line or a field to the device's log file or a
// saved file: each message reads back as one row.
TEST_F(ActivityLogView, DeviceTextsStayOneRowInTheFiles)
{
    HWND window = Open();
    ASSERT_NE(window, nullptr);
    // CR, LF and tab each become one underscore, so the CR LF pair gives two:
    // "first__second_third". The mask is treated in the same way, and "WA\tX" is still recognised
    // as a known class.
    Message("WA", "first\r\nsecond\tthird");
    Message("WA\tX", "line\nbreak");
    std::vector<std::string> lines = FileLines();
    ASSERT_GE(lines.size(), 3u);
    // The last two lines are the two messages. Counting from the end leaves room for the header
    // and anything written before.
    std::vector<std::string> last(lines.end() - 2, lines.end());
    ASSERT_EQ(Split(last[0]).size(), 5u);
    EXPECT_EQ(Split(last[0])[4], "first__second_third");
    ASSERT_EQ(Split(last[1]).size(), 5u);
    EXPECT_EQ(Split(last[1])[3], "WA_X");
    EXPECT_EQ(Split(last[1])[4], "line_break");

    std::string file = dir_.file("texts.log");
    {
        DialogSteps user({{kSaveDialog, [file](HWND dialog) { ChooseFile(dialog, file); }}});
        SendMessageA(window, WM_COMMAND, IDM_AL_SAVE_ALL, 0);
    }
    HWND loaded = LoadFile(file, 3);
    ASSERT_NE(loaded, nullptr);
    // The loaded rows carry the cleaned texts, and each message is still one row, as the number of
    // fields in its line did not change.
    EXPECT_EQ(Rows(loaded), (std::vector<std::string>{"1|Skyrameter|Start of activity log",
                                                      "2|WA|first__second_third", "3|WA_X|line_break"}));
}

// The main window's "Properties" of a device: OK writes the [Logging] keys, unless the main
// window is a temporary one.
TEST_F(ActivityLogView, ATemporaryMainWindowWritesNoLoggingKeys)
{
    HWND temporary = Main(true);
    // The temporary window goes first, while the settings are still those of SetUp. The other
    // order would leave the daily pattern in the file and hide a wrong write.
    for (bool isTemporary : {true, false}) {
        HWND main = isTemporary ? temporary : normal_;
        device_.ownerWindow = main;
        std::string before = skytest::ReadFile(ini_);
        xPluginDevCommandRun(main, &device_, "ActivityLog", "Properties", nullptr, nullptr, nullptr);
        HWND sheet = nullptr;
        // The sheet opens without blocking the command, so the test pumps until it can be found by
        // its caption, for ten seconds at most.
        skytest::PumpUntil([&] { return (sheet = FindWindowA("#32770", "Options")) != nullptr; }, 10000);
        ASSERT_NE(sheet, nullptr) << isTemporary;
        HWND page = CurrentPage(sheet);
        ASSERT_NE(GetDlgItem(page, IDC_AL_DAILY), nullptr);
        skytest::Click(page, IDC_AL_DAILY);
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        skytest::PumpMessages();
        EXPECT_FALSE(IsWindow(sheet));
        char pattern[MAX_PATH] = "";
        unsigned mask = 0;
        ActivityLogReadSettings(ini_.c_str(), "dev1", pattern, &mask);
        if (isTemporary) {
            EXPECT_EQ(skytest::ReadFile(ini_), before);
            EXPECT_STREQ(pattern, "%N-%Y-%m.Log");
        } else {
            // The daily choice adds the day to the pattern. The key is read through the program's
            // own function, so this also proves that the written form can be read back.
            EXPECT_STREQ(pattern, "%N-%Y-%m-%d.Log");
        }
    }
    device_.ownerWindow = normal_;
}

// The rows show their images from the program's strip.
TEST_F(ActivityLogView, RowsShowTheirImages)
{
    HWND window = Open();
    ASSERT_NE(window, nullptr);
    Message("WA", "with image 3", "3");
    Message("WA", "with image 9", "9");
    HWND list = GetDlgItem(window, IDC_ACTIVITYLOG_LIST);
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageA(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(images), 142);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(images, &cx, &cy);
    EXPECT_EQ(cx, 16);
    const struct {
        int row, image;
    } cases[] = {{1, 3}, {2, 9}};
    for (const auto& c : cases) {
        LVITEMA item = {};
        item.mask = LVIF_IMAGE;
        item.iItem = c.row;
        ASSERT_TRUE(SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        EXPECT_EQ(item.iImage, c.image);
    }
}

// Sorting by a column (a click on its header) keeps the selection with its rows; "Save
// selection" writes the selected rows in the shown order.
TEST_F(ActivityLogView, SortingKeepsTheSelectionAndSavesWhatIsSelected)
{
    HWND window = Open();
    ASSERT_NE(window, nullptr);
    for (const char* text : {"charlie", "alpha", "bravo"})
        Message("WA", text);
    HWND list = GetDlgItem(window, IDC_ACTIVITYLOG_LIST);
    // Adds one row to the selection and leaves the others as they are, so two calls select two
    // rows.
    auto select = [&](int row) {
        LVITEMA item = {};
        item.stateMask = LVIS_SELECTED;
        item.state = LVIS_SELECTED;
        SendMessageA(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
    };
    select(1);  // charlie
    select(3);  // bravo
    auto clickHeader = [&](int column) {
        HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
        RECT r = {};
        SendMessageA(header, HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&r));
        LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        // Both mouse messages are posted before the queue is pumped, so the release is already
        // waiting when the header handles the press. The point is the middle of the column, away
        // from the edges that change its width.
        PostMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageA(header, WM_LBUTTONUP, 0, at);
        skytest::PumpMessages(10);
    };
    auto selected = [&] {
        std::vector<std::string> texts;
        // The search starts after the given row, so -1 includes row 0, and a negative result ends
        // it. The texts come out in the shown order, not in the order of selecting.
        for (int i = -1; (i = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, i, LVNI_SELECTED))) >= 0;)
            texts.push_back(Rows(window)[static_cast<size_t>(i)]);
        return texts;
    };
    // The first click sorts the messages upwards, and "Start" comes before "alpha" because capital
    // letters sort before small ones. The second click reverses the order. The selection stays
    // with charlie and bravo, although their row numbers change.
    const struct {
        std::vector<std::string> rows;
        std::vector<std::string> selected;
    } clicks[] = {
        {{"1|Skyrameter|Start of activity log", "3|WA|alpha", "4|WA|bravo", "2|WA|charlie"},
         {"4|WA|bravo", "2|WA|charlie"}},
        {{"2|WA|charlie", "4|WA|bravo", "3|WA|alpha", "1|Skyrameter|Start of activity log"},
         {"2|WA|charlie", "4|WA|bravo"}},
    };
    for (const auto& click : clicks) {
        clickHeader(5);
        EXPECT_EQ(Rows(window), click.rows);
        EXPECT_EQ(selected(), click.selected);
    }
    std::string file = dir_.file("selection.log");
    {
        DialogSteps user({{kSaveDialog, [file](HWND dialog) { ChooseFile(dialog, file); }}});
        SendMessageA(window, WM_COMMAND, IDM_AL_SAVE_SELECTION, 0);
    }
    std::vector<std::string> lines = Lines(skytest::ReadFile(file));
    // Header and two rows. The list is in falling order after the second click, so charlie is
    // saved before bravo, although its row was received first and alpha lies outside the
    // selection.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Split(lines[1]).back(), "charlie");
    EXPECT_EQ(Split(lines[2]).back(), "bravo");
}

TEST(ActivityLogPage, ExampleNamesThisAndTheNextFile)
{
    // The next name must carry over at the end of a month and of a year. February follows the full
    // leap year rule: 2024 and 2000 have a 29th, 2100 does not, although it can be divided by
    // four.
    const struct {
        int year, month, day;
        bool daily;
        const char* example;
    } cases[] = {
        {2026, 12, 31, false, "dev1-2026-12.Log, dev1-2027-01.Log ..."},
        {2026, 3, 15, false, "dev1-2026-03.Log, dev1-2026-04.Log ..."},
        {2024, 2, 28, true, "dev1-2024-02-28.Log, dev1-2024-02-29.Log ..."},
        {2023, 2, 28, true, "dev1-2023-02-28.Log, dev1-2023-03-01.Log ..."},
        {2100, 2, 28, true, "dev1-2100-02-28.Log, dev1-2100-03-01.Log ..."},
        {2000, 2, 28, true, "dev1-2000-02-28.Log, dev1-2000-02-29.Log ..."},
        {2026, 4, 30, true, "dev1-2026-04-30.Log, dev1-2026-05-01.Log ..."},
        {2026, 12, 31, true, "dev1-2026-12-31.Log, dev1-2027-01-01.Log ..."},
    };
    for (const auto& c : cases) {
        struct tm when = {};
        when.tm_year = c.year - 1900;
        when.tm_mon = c.month - 1;
        when.tm_mday = c.day;
        char example[260];
        EXPECT_TRUE(xActivityLogExample("dev1", c.daily, when, example, sizeof example));
        EXPECT_STREQ(example, c.example);
    }
    // too little room: the second name goes
    struct tm when = {};
    // Year 126 counts from 1900 and the month is left at 0, so this is January 2026. The first
    // name and its comma need 17 characters and fit into 20, but the second name does not. A
    // buffer of 10 cannot hold even the first name, so the result is false.
    when.tm_year = 126;
    char small[20];
    EXPECT_TRUE(xActivityLogExample("dev1", false, when, small, sizeof small));
    EXPECT_STREQ(small, "dev1-2026-01.Log,");
    EXPECT_FALSE(xActivityLogExample("dev1", false, when, small, 10));
}

TEST(ActivityLogPage, ThePageShowsAndWritesBackTheRecordsLogging)
{
    xUtilSetResLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    // The property sheet gets its Logging page through this hook. It is global, so the end of the
    // test takes it out again.
    PropDev::SetLoggingPageProc(ActivityLogDevPageProc);
    // The pattern decides the button: one with a day is daily, an empty one is monthly, and one
    // without placeholders is a fixed name. For the first two the name field shows the host name
    // with ".Log".
    const struct {
        const char* pattern;
        int button;
        const char* name;  // the name field
    } cases[] = {
        {"%N-%Y-%m-%d.Log", IDC_AL_DAILY, "router1.Log"},
        {"", IDC_AL_MONTHLY, "router1.Log"},
        {"fixed.Log", IDC_AL_FIXED, "fixed.Log"},
    };
    for (const auto& c : cases) {
        CDevParams record;
        std::strcpy(record.title, "Router one");
        std::strcpy(record.hostName, "router1");
        std::strcpy(record.firmware, "9.10");  // plain SNMP: the General page lets the user leave
        std::strcpy(record.logFileName, c.pattern);
        record.logSwitch = true;
        // 0x41 is 0x40 for "Common" and 0x01 for "WA", the bits that the mask test above shows.
        // These two boxes must be ticked, and the one clicked below adds 0x20, which makes 0x61.
        record.logMask = 0x41;
        bool chosen = false, wan = false, device = false, vpn = false;
        std::string name;
        std::vector<std::string> pages;
        CDevParams* result;
        {
            skytest::DialogDriver driver("Router one Properties", [&](HWND sheet) {
                pages = skytest::SheetPageTitles(sheet);
                // Pages count from 0, so 3 is "Logging" in the list of titles checked below.
                SendMessageA(sheet, PSM_SETCURSEL, 3, 0);
                HWND page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
                chosen = IsDlgButtonChecked(page, c.button) == BST_CHECKED;
                wan = IsDlgButtonChecked(page, IDC_AL_CLASS_FIRST + 1) == BST_CHECKED;
                device = IsDlgButtonChecked(page, IDC_AL_CLASS_FIRST) == BST_CHECKED;
                vpn = IsDlgButtonChecked(page, IDC_AL_CLASS_FIRST + 3) == BST_CHECKED;
                name = skytest::Text(page, IDC_AL_FILE_NAME);
                skytest::Click(page, IDC_AL_CLASS_FIRST + 3);
                skytest::Click(page, IDC_AL_DAILY);
                // Moving on to another page makes the Logging page write its fields into the
                // record. The sheet is then cancelled, so Dialog() returns null, while the record
                // has already changed.
                SendMessageA(sheet, PSM_SETCURSEL, 2, 0);
                PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
            });
            result = PropDev::Dialog(nullptr, nullptr, PropDev::MODE_FULL, &record, false);
        }
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(pages, (std::vector<std::string>{"General", "Protocols & Logins", "View", "Logging", "Information",
                                                   "Advanced"}));
        EXPECT_TRUE(chosen) << c.pattern;
        EXPECT_TRUE(wan && device && !vpn) << c.pattern;
        EXPECT_EQ(name, c.name) << c.pattern;
        // leaving the page wrote switch, mask and pattern into the record
        EXPECT_TRUE(record.logSwitch);
        EXPECT_EQ(record.logMask, 0x61u) << c.pattern;
        EXPECT_STREQ(record.logFileName, "%N-%Y-%m-%d.Log");
    }
    PropDev::SetLoggingPageProc(nullptr);
}

}  // namespace

// ---- a device deleted inside a modal loop of its window ------------------------------------

namespace {

// A timer callback gets no pointer of the caller's, so the one active object is kept here; the
// tests use one at a time.
struct DeleteInLoop;
DeleteInLoop* g_deleteInLoop = nullptr;

// Deletes a device of the test through its main window's delete (its views told to close,
// then the device freed) when the dialog thread asks, on the test's thread: a thread timer
// fires inside the window's modal loop.
struct DeleteInLoop {
    DeleteInLoop(HWND mainWindow, ObjDevice* device) : mainWindow(mainWindow), device(device)
    {
        // The timer belongs to the thread that makes the object, the one that will sit in the
        // modal loop. It has no window, so whichever loop runs on that thread calls Tick, every 20
        // milliseconds.
        g_deleteInLoop = this;
        timer = SetTimer(nullptr, 0, 20, &Tick);
    }
    ~DeleteInLoop()
    {
        // The timer stops before the pointer is cleared. Tick sets device to null after deleting
        // it, so a device that is already gone is not freed a second time here.
        KillTimer(nullptr, timer);
        g_deleteInLoop = nullptr;
        xObjTreDeviceFree(device);
    }
    // On the dialog thread: the deletion asked and waited for. A close that opens a dialog of
    // its own inside the deletion is answered with No (noted in nested).
    void Delete(HWND current)
    {
        // This is a mere request: windows must be closed on the thread that owns them, so Tick
        // does the work there. The loop waits for up to 1,500 rounds of 10 milliseconds, so a
        // deletion that never comes fails the test instead of blocking it.
        asked = true;
        for (int i = 0; i < 1500 && !deleted; ++i) {
            for (HWND w = nullptr; (w = FindWindowExA(nullptr, w, "#32770", nullptr)) != nullptr;) {
                DWORD pid = 0;
                GetWindowThreadProcessId(w, &pid);
                // Looks for a second close question: a visible dialog of this process, other than
                // the one being driven, with the question's text. It has to be answered here,
                // because the deletion would otherwise wait for it for ever.
                if (w != current && pid == GetCurrentProcessId() && IsWindowVisible(w) &&
                    skytest::Text(w, IDC_UTIL_MSGBOX_TEXT).find(kQuestion) != std::string::npos) {
                    nested = true;
                    PostMessageA(w, WM_COMMAND, IDNO, 0);
                }
            }
            Sleep(10);
        }
    }
    // Delete, then whether the dialog and the window were still there, the dialog answered.
    bool DeleteThenAnswer(HWND dialog, HWND window, int button)
    {
        Delete(dialog);
        // Looked up before the answer is posted, since the answer itself makes both windows go
        // away.
        const bool shown = IsWindow(dialog) && IsWindow(window);
        PostMessageA(dialog, WM_COMMAND, button, 0);
        return shown;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        DeleteInLoop* d = g_deleteInLoop;
        // The exchange lets one tick through for each request. The timer goes on firing, also in
        // loops that the deletion may run itself, and must not start a second one.
        if (!d || !d->asked.exchange(false))
            return;
        CWndZm* zm = CWndBase::From<CWndZm>(d->mainWindow);
        // The device was never added to the main window's list, so it is put at the head first;
        // DeleteDevice is then called on a listed device, as in the running program.
        d->device->next = *zm->DeviceListHead();
        *zm->DeviceListHead() = d->device;
        zm->DeleteDevice(d->device);
        d->device = nullptr;
        // Set last, because the dialog's thread goes on as soon as it sees this flag and must find
        // the deletion finished.
        d->deleted = true;
    }

    HWND mainWindow;
    ObjDevice* device;
    UINT_PTR timer = 0;
    // Both threads use these flags: the dialog's thread sets asked and nested, the test's thread
    // sets deleted. The device pointer itself is handled on the test's thread alone.
    std::atomic<bool> asked{false}, deleted{false}, nested{false};
};

}  // namespace

// The fixture's own device is a member and cannot be freed, so these tests allocate one. It has
// the same host name "dev1", so the ini settings of SetUp apply to it as well.
class ActivityLogDeleted : public ActivityLogView {
protected:
    // A window of a device of its own, which the test deletes.
    HWND OpenOwn(ObjDevice*& device)
    {
        // The new device goes back to the caller through the reference, and the test passes it to
        // a DeleteInLoop, which sees to it that it is freed.
        device = new ObjDevice();
        std::strcpy(device->hostName, "dev1");
        device->plugins = new ObjPlugin();
        device->plugins->name = "ActivityLog";
        device->ownerWindow = normal_;
        return xActivityLogDevViewShow(normal_, device, "dev1", 1);
    }
    // The same with an unsaved row that a close asks to save.
    HWND OpenUnsaved(ObjDevice*& device)
    {
        SaveBeforeClose("1");
        HWND window = OpenOwn(device);
        std::string list = MultiString({{"LogMask", "WA"}, {"Image", "3"}, {"String", "unsaved"}});
        // Insert() works on the fixture's device, so the message is sent to the new one here
        // directly and the queue pumped in the same way.
        xPluginDevCommandRun(normal_, device, "ActivityLog", "InsertString", list.c_str(), nullptr, nullptr);
        skytest::PumpMessages();
        return window;
    }
    std::string OpenWindowsKey()
    {
        char value[32] = "";
        GetPrivateProfileStringA("OpenWindows", "dev1", "", value, sizeof value, ini_.c_str());
        return value;
    }
};

// The close question stays the only one: the deletion's close waits for its answer, and the
// window then goes without touching the device.
TEST_F(ActivityLogDeleted, DuringTheCloseQuestionTheCloseWaitsForTheAnswer)
{
    ObjDevice* device = nullptr;
    HWND window = OpenUnsaved(device);
    ASSERT_NE(window, nullptr);
    // The open window has noted itself in the ini file. The end of the test expects the entry
    // gone, so the late close must still remove it although the device no longer exists.
    ASSERT_NE(OpenWindowsKey(), "");
    DeleteInLoop d(normal_, device);
    bool stillAsked = false;
    {
        skytest::DialogDriver question("Skyrameter",
                                       [&](HWND box) { stillAsked = d.DeleteThenAnswer(box, window, IDNO); });
        // This call stays inside the question's modal loop, where the timer fires and deletes the
        // device. It returns after the driver has answered No.
        SendMessageA(window, WM_CLOSE, 0, 0);
        EXPECT_TRUE(question.Found());
    }
    ASSERT_TRUE(d.deleted);
    // No second question came up during the deletion: the window was already asking and did not
    // ask again.
    EXPECT_FALSE(d.nested);
    EXPECT_TRUE(stillAsked);
    skytest::PumpMessages();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(OpenWindowsKey(), "");
}

// The file dialog of "Save all" stays: the chosen file is written, then the window closes.
TEST_F(ActivityLogDeleted, DuringTheSaveDialogTheFileIsWrittenFirst)
{
    ObjDevice* device = nullptr;
    HWND window = OpenUnsaved(device);
    ASSERT_NE(window, nullptr);
    const std::string file = dir_.file("saved.log");
    DeleteInLoop d(normal_, device);
    {
        skytest::DialogDriver save(kSaveDialog, [&](HWND dialog) {
            d.Delete(dialog);
            // Checked because the deletion could have taken the dialog along; the missing file
            // would then show the failure below.
            if (IsWindow(dialog))
                ChooseFile(dialog, file);
        });
        SendMessageA(window, WM_COMMAND, IDM_AL_SAVE_ALL, 0);
        EXPECT_TRUE(save.Found());
    }
    ASSERT_TRUE(d.deleted);
    EXPECT_FALSE(d.nested);
    std::vector<std::string> lines = Lines(skytest::ReadFile(file));
    // Header, start notice and the message: the rows were still complete when they were written,
    // although the device had been freed by then.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Split(lines[2]).back(), "unsaved");
    skytest::PumpMessages();
    EXPECT_FALSE(IsWindow(window));
}

// The options sheet's box stays: the window and its sheet go once it is answered.
TEST_F(ActivityLogDeleted, DuringTheOptionsBoxTheSheetStaysUntilItIsAnswered)
{
    ObjDevice* device = nullptr;
    HWND window = OpenOwn(device);
    ASSERT_NE(window, nullptr);
    HWND sheet = OpenOptions(window, 0);
    ASSERT_NE(sheet, nullptr);
    // A size of 0 is refused, which brings up the box whose modal loop this test needs.
    SetDlgItemTextA(CurrentPage(sheet), IDC_AL_BUFFER, "0");
    DeleteInLoop d(normal_, device);
    bool stillShown = false;
    {
        // The sheet is passed in place of the view, so stillShown means that both the box and the
        // sheet under it outlived the deletion.
        skytest::DialogDriver box("Buffer size",
                                  [&](HWND dialog) { stillShown = d.DeleteThenAnswer(dialog, sheet, IDOK); });
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        EXPECT_TRUE(box.Found());
    }
    ASSERT_TRUE(d.deleted);
    EXPECT_TRUE(stillShown);
    // The close that was put off is carried out from the message queue, so view and sheet are gone
    // only after it has been pumped.
    skytest::PumpMessages();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(IsWindow(sheet));
}
