// Result files of the table views as the user saves them: device texts with line breaks and
// field separators read back as one row each, and a save that fails says so and leaves an
// older file of that name as it was.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialogsteps_testutil.h"
#include "util/CFileReplace.h"
#include "viewharness.h"

using viewtest::DialogSteps;
using viewtest::ListOf;
using viewtest::Rows;
using viewtest::ViewHarness;

namespace {

// The fixture with one line replaced by another.
std::string Fixture(const char* name, const std::string& line, const std::string& by)
{
    std::string values = skytest::ReadFile(skytest::SourcePath(std::string("tests/fixtures/simdevice/views/") + name));
    size_t at = values.find(line);
    return at == std::string::npos ? std::string() : values.replace(at, line.size(), by);
}

struct Kind {
    const char* name;
    const char* dsc;
    const char* type;
    const char* module;
    PluginKind kind;
    const char* fixture;
    const char* line;   // replaced by
    const char* octets; // a text of the device with CR, LF and ";"
    const char* file;    // saved as
    unsigned save, load;
    const char* saveTitle;
    const char* loadTitle;
    int column;          // where the text shows
    const char* shown;   // as it reads back
};

const Kind kKinds[] = {
    {"SLA name", "ViewsBase.dsc", "ViewsBaseDev", "SLAmon", PLUGIN_KIND_SLAMON, "slamon.values",
     ".2.1.1.3.1 string Gateway", ".2.1.1.3.1 octet 47 61 74 65 0d 0a 77 61 79 3b 31", "texts.SLA", 13810, 13811,
     "Save SLA monitoring Information", "Load SLA monitoring Information", 1, "Gate__way_1"},
    {"call log display", "ViewsEvents.dsc", "ViewsEventsDev", "VCMCL", PLUGIN_KIND_VCMCL, "vcmcl.values",
     ".24.1.1.3.1 string Alice", ".24.1.1.3.1 octet 41 6c 0d 0a 69 63 65 3b 78", "texts.CLT",
     14110, 14111, "Save call log data",
     "Load call log data", 1, "Al__ice_x"},
    {"syslog time", "ViewsRead.dsc", "ViewsReadDev", "Syslog", PLUGIN_KIND_SYSLOG, "syslog.values",
     ".3.1.1.2.1 string 12/20/2025 08:00:01", ".3.1.1.2.1 octet 31 32 2f 32 30 0a 30 38 3b 30 30 0d 30 31", "texts.lsl",
     10101, 10102, "Save Syslog", "Load Syslog", 0, "12/20_08_00_01"},
};

TEST(ResultFiles, DeviceTextsReadBackAsOneRowEach)
{
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        ViewHarness h(k.dsc, k.type);
        std::string values = Fixture(k.fixture, k.line, k.octets);
        ASSERT_FALSE(values.empty());
        ASSERT_TRUE(h.Start(values)) << h.Error();
        HWND view = h.Open(k.module, k.kind, h.device());
        ASSERT_NE(nullptr, view);
        ASSERT_TRUE(h.WaitIdle(view));
        const auto shown = Rows(ListOf(view));
        ASSERT_FALSE(shown.empty());
        std::string file = h.dir().file(k.file);
        {
            viewtest::DialogDriver save(k.saveTitle, viewtest::DialogDriver::FilePath(file));
            SendMessageA(view, WM_COMMAND, k.save, 0);
            EXPECT_TRUE(save.Found());
        }
        {
            viewtest::DialogDriver load(k.loadTitle, viewtest::DialogDriver::FilePath(file));
            SendMessageA(view, WM_COMMAND, k.load, 0);
            EXPECT_TRUE(load.Found());
        }
        h.Pump(200);
        const auto loaded = Rows(ListOf(view));
        ASSERT_EQ(shown.size(), loaded.size()) << skytest::ReadFile(file);
        std::vector<std::string> column;
        for (const auto& row : loaded)
            column.push_back(row[static_cast<size_t>(k.column)]);
        EXPECT_NE(std::find(column.begin(), column.end(), k.shown), column.end()) << skytest::ReadFile(file);
    }
}

// A save that cannot write its file, or whose write fails half way, says so; the older file
// of that name stays byte for byte, and a later save replaces it.
TEST(ResultFiles, AFailedSaveKeepsTheOlderFileAndSaysSo)
{
    ViewHarness h("ViewsBase.dsc", "ViewsBaseDev");
    ASSERT_TRUE(h.Start("slamon.values")) << h.Error();
    HWND view = h.Open("SLAmon", PLUGIN_KIND_SLAMON, h.device());
    ASSERT_NE(nullptr, view);
    ASSERT_TRUE(h.WaitIdle(view));
    const std::string older = "SkyraSLAmonFile;8.84.0000\n1;\"Older\";\"host\";1;2;3;4;0;0\n";
    const struct {
        const char* name;
        bool older;    // a file of that name exists (its replacement is confirmed)
        bool blocked;  // the temporary file's name is taken by a folder
        bool cut;      // the write fails half way
    } cases[] = {
        {"cannot be written", false, true, false},
        {"cut half way", true, false, true},
        {"saved", true, false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = h.dir().file("results" + std::to_string(++n) + ".SLA");
        if (c.older) {
            ASSERT_TRUE(skytest::WriteFile(file, older));
        }
        if (c.blocked) {
            ASSERT_TRUE(CreateDirectoryA((file + ".tmp").c_str(), nullptr));
        }
        std::string failure;
        const bool fails = c.blocked || c.cut;
        const std::vector<DialogSteps::Step> steps =
            DialogSteps::Save("Save SLA monitoring Information", file, c.older, fails ? &failure : nullptr);
        if (c.cut)
            CFileReplace::FailNextAfter(40);
        {
            DialogSteps user(steps);
            SendMessageA(view, WM_COMMAND, 13810, 0);
            EXPECT_EQ(steps.size(), user.Done());
        }
        CFileReplace::FailNextAfter(static_cast<size_t>(-1));
        const std::string text = skytest::ReadFile(file);
        if (fails) {
            EXPECT_EQ("The file could not be saved:\r\n" + file, failure);
            EXPECT_EQ(c.older ? older : std::string(), text);
        } else {
            EXPECT_EQ(0u, text.find("SkyraSLAmonFile;")) << text;
            EXPECT_NE(std::string::npos, text.find("\"Gateway\"")) << text;
        }
        EXPECT_EQ(c.blocked, GetFileAttributesA((file + ".tmp").c_str()) != INVALID_FILE_ATTRIBUTES);
        if (c.blocked)
            RemoveDirectoryA((file + ".tmp").c_str());
        EXPECT_TRUE(IsWindow(view));
    }
}

}  // namespace
