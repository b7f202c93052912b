// The call log view over the view harness: cells, icons and order of a walk against snmpd
// with the simulated device, the reset, emptying the window, and ".CLT" files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "views/ZmVCMCL.h"
#include "viewharness.h"

using viewtest::Column;
using viewtest::DialogDriver;
using viewtest::ListOf;
using viewtest::RowImage;
using viewtest::Rows;
using viewtest::TimeText;
using viewtest::ViewHarness;
using viewtest::WindowText;

namespace {

using Texts = std::vector<std::string>;

// A whole line of the SET log with its full OID, which is kArc followed by ".24.2.0".
const char kResetSet[] = ".1.3.6.1.4.1.32473.99.24.2.0 string \"\"";
// Part of the question is enough, as DialogDriver looks for its match anywhere in the dialog's
// texts.
const char kQuestion[] = "Would you like to delete the call log data";

// Takes the number of rows from Rows(), so images[i] belongs to the same row as Rows(list)[i].
std::vector<int> Images(HWND list)
{
    std::vector<int> images;
    for (size_t i = 0; i < Rows(list).size(); ++i)
        images.push_back(RowImage(list, static_cast<int>(i)));
    return images;
}

class VCMCLView : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.Start("vcmcl.values")) << h.Error(); }
    HWND Open()
    {
        HWND view = h.Open("VCMCL", PLUGIN_KIND_VCMCL, h.device());
        EXPECT_NE(nullptr, view);
        EXPECT_TRUE(h.WaitIdle(view));
        return view;
    }
    // Answers the question with Yes. When this returns the box has been answered, but the SET may
    // still be under way, so callers wait for the SET log or for the view to become idle.
    void Reset(HWND view)
    {
        DialogDriver question(kQuestion, DialogDriver::Press(IDYES));
        SendMessageA(view, WM_COMMAND, 14112, 0);
        EXPECT_TRUE(question.Found());
    }
    ViewHarness h{"ViewsEvents.dsc", "ViewsEventsDev"};
};

TEST_F(VCMCLView, CellsIconsAndOrder)
{
    HWND view = Open();
    HWND list = ListOf(view);
    EXPECT_EQ("Call log data of Eventdev", WindowText(view));
    auto rows = Rows(list);
    ASSERT_EQ(4u, rows.size()) << h.Trace();
    // Has to stop the test when it fails: the comparisons below rely on columns up to index 18.
    ASSERT_EQ(19u, rows[0].size());
    // The three times are seconds since 1900, the later ones 10 and 300 seconds after the first.
    // TimeText builds the expected cells, so no date format is written down here.
    EXPECT_EQ((Texts{"", "Alice", "201", "0301234", "0301234", TimeText(3975307200), TimeText(3975307210), TimeText(3975307500),
                     "No", "SIP-1", "sip.example", "isdn", "ISDN-1", "home.lan", "G.711", "G.722", "Connected", "none",
                     "Office"}),
              rows[0]);
    // state 40 has no text; fax "0", empty, "1" and "yes"
    EXPECT_EQ((Texts{"Connected", "", "Dialing", "Destination out of order"}), Column(list, 16));
    // In row order, "0" and the empty value give No, while "1" and "yes" give Yes.
    EXPECT_EQ((Texts{"No", "No", "Yes", "Yes"}), Column(list, 8));
    EXPECT_EQ((std::vector<int>{59, 62, 60, 61}), Images(list));

    struct Step {
        int column;
        Texts names;
    };
    // The steps build on one another, as the view keeps its sort between clicks: the second click
    // on column 5 reverses the first. Column 16 goes by the state's number and not by its text, so
    // Bob, whose state 40 shows as an empty cell, comes first.
    const Step steps[] = {
        {0, {"Alice", "Bob", "Carol", "Dave"}},   // column 0 does not sort
        {5, {"Dave", "Bob", "Alice", "Carol"}},   // earlier calls first
        {5, {"Carol", "Alice", "Bob", "Dave"}},
        {16, {"Bob", "Dave", "Alice", "Carol"}},  // larger states first
        {8, {}},                                  // faxes first
        {1, {"Alice", "Bob", "Carol", "Dave"}},
    };
    // A step without names checks column 8 itself. Two rows say Yes and two say No, so a list of
    // names would depend on how equal rows are ordered.
    for (const Step& s : steps) {
        viewtest::ClickHeader(view, s.column);
        if (s.names.empty())
            EXPECT_EQ((Texts{"Yes", "Yes", "No", "No"}), Column(list, 8));
        else
            EXPECT_EQ(s.names, Column(list, 1)) << s.column;
    }
}

TEST_F(VCMCLView, ResetReloadsAndItsFailureIsShown)
{
    HWND view = Open();
    // Empties the log, so that the single entry awaited below is the one made by this reset.
    h.ClearSets();
    Reset(view);
    ASSERT_TRUE(h.WaitFor([&] { return h.Sets().size() == 1; })) << h.Trace();
    EXPECT_EQ(kResetSet, h.Sets()[0]);
    // cleared and walked again
    ASSERT_TRUE(h.WaitIdle(view));
    EXPECT_EQ(4u, Rows(ListOf(view)).size());

    // the device refuses the SET
    std::string values = skytest::ReadFile(skytest::SourcePath("tests/fixtures/simdevice/views/vcmcl.values"));
    // Keeps the fixture up to the first ".24.2.0" and drops the rest, then adds that OID again
    // with an error as its reply. The result contains blanks, so SetValues takes it as value lines
    // and not as a file name.
    h.SetValues(values.substr(0, values.find(".24.2.0")) + ".24.2.0 reply gen-error\n");
    // Starts before the reset, so two drivers run side by side for a while; their different match
    // texts keep them apart.
    DialogDriver failure("The call log data cannot be deleted.", DialogDriver::Press(IDOK));
    Reset(view);
    // WaitFor keeps pumping messages, which lets the view receive the failed answer and show its
    // message.
    EXPECT_TRUE(h.WaitFor([&] { return failure.Found(); }, 30000)) << h.Trace();
    ASSERT_TRUE(h.WaitIdle(view));
    EXPECT_EQ(4u, Rows(ListOf(view)).size());
}

TEST_F(VCMCLView, DeleteWindowContentsAsksNothing)
{
    HWND view = Open();
    // The request log is compared as a whole afterwards: emptying the window must not add a single
    // request to it.
    const std::string before = h.Requests();
    SendMessageA(view, WM_COMMAND, 14114, 0);
    h.Pump(100);
    EXPECT_TRUE(Rows(ListOf(view)).empty());
    EXPECT_EQ(before, h.Requests());
    EXPECT_TRUE(h.Sets().empty());
    EXPECT_EQ(std::to_string(1 << 16), h.Ini("OpenWindows", h.Key(h.device())));
}

TEST_F(VCMCLView, FilesKeepCellsAndIcons)
{
    HWND view = Open();
    HWND list = ListOf(view);
    const auto rows = Rows(list);
    const auto images = Images(list);
    const std::string path = h.dir().file("calls.CLT");
    {
        DialogDriver save("Save call log data", DialogDriver::FilePath(path));
        SendMessageA(view, WM_COMMAND, 14110, 0);
        ASSERT_TRUE(save.Found());
    }
    const std::string text = skytest::ReadFile(path);
    EXPECT_EQ(0u, text.find("SkyraVCMCLFile;")) << text;
    // Times and state are stored as numbers and not as cell texts: Bob's state is 40 here although
    // its cell is empty, which lets loading restore both cell and icon.
    EXPECT_NE(std::string::npos,
              text.find("\"0\";\"ISDN-1\";\"Bob\";\"202\";\"home.lan\";\"555\";\"isdn\";\"SIP-2\";\"Shop\";\"555\";"
                        "\"sip.example\";\"busy\";3975307100;3975307110;3975307150;\"G.729\";\"G.729\";40;0\r\n"))
        << text;
    // Empties the list first, so the rows compared below can come from nowhere but the file.
    SendMessageA(view, WM_COMMAND, 14114, 0);
    DialogDriver load("Load call log data", DialogDriver::FilePath(path));
    SendMessageA(view, WM_COMMAND, 14111, 0);
    ASSERT_TRUE(load.Found());
    EXPECT_EQ(rows, Rows(list));
    EXPECT_EQ(images, Images(list));
    EXPECT_EQ("Call log data of calls.CLT", WindowText(view));
    // A window showing a file has no device to reset, so the reset command is grey. The mask
    // removes the other state bits before the comparison.
    EXPECT_EQ(MF_GRAYED, viewtest::MenuState(view, 14112) & MF_GRAYED);
}

}  // namespace
