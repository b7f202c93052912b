// The syslog view over the view harness: cells, level images and order of a walk against
// snmpd with the simulated device, and ".lsl" files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "views/ZmSyslog.h"
#include "viewharness.h"

using viewtest::Column;
using viewtest::DialogDriver;
using viewtest::ListOf;
using viewtest::Rows;
using viewtest::ViewHarness;

namespace {

// Asks each item for its image alone, in list order, so out[i] belongs to row i of Rows(). An
// empty list gives an empty vector.
std::vector<int> Images(HWND list)
{
    std::vector<int> out;
    int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        LVITEMA item = {};
        item.mask = LVIF_IMAGE;
        item.iItem = i;
        SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        out.push_back(item.iImage);
    }
    return out;
}

class SyslogView : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.Start("syslog.values")) << h.Error(); }
    // Uses EXPECT, since ASSERT_* cannot stand in a function that returns a value. A view that
    // fails to open is therefore reported here and the test body still goes on.
    HWND Open()
    {
        HWND view = h.Open("Syslog", PLUGIN_KIND_SYSLOG, h.device());
        EXPECT_NE(nullptr, view);
        EXPECT_TRUE(h.WaitIdle(view));
        return view;
    }
    ViewHarness h{"ViewsRead.dsc", "ViewsReadDev"};
};

TEST_F(SyslogView, CellsImagesAndOrder)
{
    HWND view = Open();
    HWND list = ListOf(view);
    EXPECT_EQ("Readdev - Syslog", viewtest::WindowText(view));
    auto rows = Rows(list);
    ASSERT_EQ(4u, rows.size()) << h.Trace();
    // a tab and the byte 0xE4 of the device's message
    EXPECT_EQ((std::vector<std::string>{"12/20/2025 08:00:01", "CONNECTION", "Debug", "Link_up_"}), rows[0]);
    // facility 12 has no name
    EXPECT_EQ("", rows[1][1]);
    // Four different levels but three images: row 0 (Debug) has 91, and two of the other levels
    // share 88.
    EXPECT_EQ((std::vector<int>{91, 88, 89, 88}), Images(list));
    // The first click on a column sorts its texts upwards and a second click on the same column
    // turns the order round. Changing to column 1 starts upwards again, with the empty facility
    // first.
    viewtest::ClickHeader(view, 2);
    EXPECT_EQ((std::vector<std::string>{"Alarm", "Critical", "Debug", "Warning"}), Column(list, 2));
    viewtest::ClickHeader(view, 2);
    EXPECT_EQ((std::vector<std::string>{"Warning", "Debug", "Critical", "Alarm"}), Column(list, 2));
    viewtest::ClickHeader(view, 1);
    EXPECT_EQ((std::vector<std::string>{"", "ADMIN", "CONNECTION", "DAEMON"}), Column(list, 1));
}

TEST_F(SyslogView, FilesKeepTheMessageUpToItsSemicolon)
{
    HWND view = Open();
    const std::string path = h.dir().file("device.lsl");
    {
        // The driver has to exist before the command is sent, because SendMessageA comes back
        // after the modal dialog has ended. Leaving the block joins its thread before the file is
        // read.
        DialogDriver save("Save Syslog", DialogDriver::FilePath(path));
        SendMessageA(view, WM_COMMAND, 10101, 0);
        ASSERT_TRUE(save.Found());
    }
    const std::string text = skytest::ReadFile(path);
    EXPECT_EQ(0u, text.find("SkyraSyslogFile;")) << text;
    // This message holds a semicolon of its own and is written unquoted, so reading the line back
    // ends the message there: rows[3][3] is "login" below.
    EXPECT_NE(std::string::npos, text.find("12/20/2025 08:00:04;18;2;login;admin from 10.0.0.9;\r\n")) << text;
    // a line of three fields is dropped and traced
    skytest::WriteFile(path, text + "12/20/2025 09:00:00;1;2;\r\n");
    DialogDriver load("Load Syslog", DialogDriver::FilePath(path));
    SendMessageA(view, WM_COMMAND, 10102, 0);
    ASSERT_TRUE(load.Found());
    auto rows = Rows(ListOf(view));
    // The view already held four rows, so four after loading means that the file's rows replaced
    // them.
    ASSERT_EQ(4u, rows.size());
    EXPECT_EQ("login", rows[3][3]);
    EXPECT_EQ("Link_up_", rows[0][3]);
    // The short line ends in a semicolon, yet the count is 3: the nothing after it is not a field.
    EXPECT_NE(std::string::npos, h.Trace().find("Insufficient columns: 3"));
    EXPECT_EQ("device.lsl - Syslog", viewtest::WindowText(view));
}

}  // namespace
