// A trap whose description action hands a message to the activity log, end to end: snmptrap
// to the layer's trap port, the device's log file in "Log" (and its copy on standard
// output), and the row in the device's open log window.
#include <gtest/gtest.h>

#include <io.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "app/common/ZmActivityLog.h"
#include "app/common/ZmProcess.h"
#include "support/dialog_driver.h"
#include "util/uresource.h"
#include "views/zmactlog.h"
#include "views/zmactlog_res.h"
#include "views/zmplugin.h"
#include "zmtree_harness.h"

using zmtest::TreeHarness;

namespace {

// Follows one trap from the simulated device to three outputs: the log file, standard output and a
// list row. The harness supplies the tree, the device and the SNMP layer; the log folder and the
// log window have to be set up before the trap is sent. Messages are pumped while waiting, since
// the trap is handled in the host window, and standard output is redirected to a file only for
// that stretch.
const char kValues[] = R"(
.1.0 string logger
.9.2.0 string eth0
)";

// The line's fields after date and time: image, source and message.
std::string Fields(const std::string& line)
{
    // A line has five fields divided by four tabs: "3", date, time, "WA", "Link eth0 up" becomes
    // "3|WA|Link eth0 up". Date and time are dropped because they change with each run.
    size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1), d = line.find('\t', c + 1);
    if (a == std::string::npos || d == std::string::npos)
        return "";
    return line.substr(0, a) + "|" + line.substr(c + 1, d - c - 1) + "|" + line.substr(d + 1);
}

std::string LastLine(const std::string& text)
{
    std::string t = text;
    // Trailing line ends go first, or the text after the last newline would be empty: "a\r\nb\r\n"
    // gives "b".
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
        t.pop_back();
    size_t at = t.rfind('\n');
    std::string line = at == std::string::npos ? t : t.substr(at + 1);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

}  // namespace

TEST(TrapToActivityLog, TheActionWritesTheDevicesFileStdoutAndTheWindowRow)
{
    xUtilSetResLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    TreeHarness h(kValues, "ZmTreeLogDev");
    ASSERT_TRUE(h.Start()) << h.Error();
    xPluginInstall(PluginAppServices{});
    ActivityLogInstallKind();

    skytest::TempDir dir;
    std::string ini = dir.file("skyra.ini"), folder = dir.file("Log"), out = dir.file("stdout.txt");
    std::snprintf(g_skyra.iniPath, sizeof g_skyra.iniPath, "%s", ini.c_str());
    const std::string key = h.address();
    ActivityLogInitFolder(true, ini.c_str(), nullptr, folder.c_str());
    // The settings are stored under the device's address, which is also the start of the log
    // file's name.
    ActivityLogWriteSettings(ini.c_str(), key.c_str(), "%N-%Y-%m.Log", ACTIVITYLOG_WAN);

    HWND window = xActivityLogDevViewShow(h.window(), h.device(), "logger", 1);
    ASSERT_NE(window, nullptr);
    HWND list = GetDlgItem(window, IDC_ACTIVITYLOG_LIST);

    std::fflush(stdout);
    // freopen closes the old stream, so a duplicate of its descriptor is kept to restore it. The
    // flush before it keeps earlier buffered text out of the captured file.
    int saved = _dup(_fileno(stdout));
    ASSERT_NE(std::freopen(out.c_str(), "w", stdout), nullptr);
    ASSERT_TRUE(h.Trap(".0.3", ".9.2.0 s eth0")) << h.Error();
    char name[64];
    time_t now = time(nullptr);
    strftime(name, sizeof name, "-%Y-%m.Log", localtime(&now));
    std::string file = folder + "\\" + key + name;
    EXPECT_TRUE(h.WaitFor([&] { return Fields(LastLine(skytest::ReadFile(file))) == "3|WA|Link eth0 up"; }))
        << skytest::ReadFile(file) << h.Trace();
    EXPECT_TRUE(h.WaitFor([&] { return skytest::ListRows(list, 6).size() == 2; })) << h.Dump();
    // Flushed while the descriptor still leads to the file; after _dup2 the buffered rest would go
    // to the real output.
    std::fflush(stdout);
    _dup2(saved, _fileno(stdout));
    _close(saved);

    // rfind with position 0 can match only at the start, so this tests that the file begins with
    // its header.
    EXPECT_EQ(skytest::ReadFile(file).rfind("ActivityLogFile 3.30", 0), 0u);
    EXPECT_EQ(Fields(LastLine(skytest::ReadFile(out))), "3|WA|Link eth0 up");
    std::string row = skytest::ListRows(list, 6).back();
    EXPECT_EQ(row.substr(0, 3), "|2|");
    // Only the start and the end of the row are compared; the columns between are left unchecked.
    EXPECT_EQ(row.substr(row.size() - std::string("|WA|Link eth0 up").size()), "|WA|Link eth0 up");
    // Closed before the harness goes out of scope, because its destructor frees the device that
    // the window was opened for.
    DestroyWindow(window);
    ActivityLogClose();
}
