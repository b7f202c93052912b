// The iPerf views of UDP and TCP results over the view harness: cells and order at full 64-bit
// width over SNMPv1 and SNMPv3, result files of both kinds through the real dialogs, the
// reset, clearing, the table type and closing both kinds with their device.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "views/zmiperf.h"
#include "views/zmresultfile.h"
#include "viewharness.h"

using viewtest::Column;
using viewtest::DialogDriver;
using viewtest::ListOf;
using viewtest::Rows;
using viewtest::ViewHarness;

namespace {

using Texts = std::vector<std::string>;

class iPerfViews : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.Start("net.values")) << h.Error(); }
    // The kind's window of the device after the command (the TCP windows have a list of their own).
    HWND Open(const char* module, ObjDevice* device)
    {
        // The window is opened through the command dispatcher, with the module name choosing the
        // kind. Nothing is returned, so the window is looked up afterwards in the list of its
        // kind.
        xPluginDevCommandRun(h.main(), device, module, "OpenView", nullptr, nullptr, nullptr);
        const bool tcp = std::string(module) == "iPerfTCP";
        const int list = tcp ? static_cast<int>(PLUGIN_LIST_IPERF_TCP) : static_cast<int>(PLUGIN_KIND_IPERF);
        // The null start window asks for the first match of this device. The idle wait that
        // follows lets callers read the rows straight away.
        HWND view = xPluginWindowList(list).FindWindowA(h.main(), nullptr, device);
        EXPECT_NE(nullptr, view);
        EXPECT_TRUE(h.WaitIdle(view));
        return view;
    }
    // Runs a menu command whose dialog the driver answers.
    static bool Command(HWND view, UINT id, const char* match, std::function<void(HWND)> act)
    {
        // The driver has to exist before the command is sent: a modal dialog keeps SendMessage
        // from returning until it is answered. Found then tells whether a dialog with the matching
        // text turned up.
        DialogDriver driver(match, act);
        SendMessageA(view, WM_COMMAND, id, 0);
        return driver.Found();
    }
    ViewHarness h{"ViewsNet.dsc", "ViewsNetDev"};
};

TEST_F(iPerfViews, FullWidthDataAndModesOverBothVersions)
{
    HWND udp = Open("iPerfUDP", h.device());
    EXPECT_EQ("iPerf UDP testresults of Netdev", viewtest::WindowText(udp));
    HWND list = ListOf(udp);
    EXPECT_EQ(29u, viewtest::Headers(list).size());
    // One value is the largest 32-bit number, the other lies beyond it. Cut to 32 bits, 5000000000
    // would show as 705032704.
    EXPECT_EQ((Texts{"5000000000", "4294967295"}), Column(list, 8)) << h.Trace();
    EXPECT_EQ((Texts{"Unknown", "Unknown"}), Column(list, 3));
    EXPECT_EQ((Texts{"none-seen", "lost-peer"}), Column(list, 14));
    // numbers descend at the first click, texts ascend
    viewtest::ClickHeader(udp, 0);
    EXPECT_EQ((Texts{"2", "1"}), Column(list, 0));
    viewtest::ClickHeader(udp, 8);
    // The order also depends on the full width: cut to 705032704, the first value would sort below
    // 4294967295.
    EXPECT_EQ((Texts{"5000000000", "4294967295"}), Column(list, 8));
    viewtest::ClickHeader(udp, 14);
    EXPECT_EQ((Texts{"lost-peer", "none-seen"}), Column(list, 14));

    // the same values as Counter64 over SNMPv3
    std::string values = skytest::ReadFile(skytest::SourcePath("tests/fixtures/simdevice/views/net.values"));
    // SNMPv1 has no Counter64, so the fixture holds these numbers as strings. If a text is missing
    // from the fixture, replace throws std::out_of_range and the test fails rather than running on
    // unchanged values.
    for (const char* number : {"5000000000", "4294967295"}) {
        const std::string text = std::string("string ") + number;
        values.replace(values.find(text), text.size(), std::string("counter64 ") + number);
    }
    h.SetValues(values);
    // This window opens after the values were exchanged, so its walk reads the Counter64 form. The
    // device is another one, so it gets a window of its own.
    HWND v3 = Open("iPerfUDP", h.v3device());
    EXPECT_NE(udp, v3);
    EXPECT_EQ((Texts{"5000000000", "4294967295"}), Column(ListOf(v3), 8)) << h.Trace();

    HWND tcp = Open("iPerfTCP", h.device());
    EXPECT_EQ("iPerf TCP testresults of Netdev", viewtest::WindowText(tcp));
    EXPECT_EQ(17u, viewtest::Headers(ListOf(tcp)).size());
    // at(0) throws on an empty list, which fails the test without reading past the end.
    auto row = Rows(ListOf(tcp)).at(0);
    EXPECT_EQ("Dual client", row[3]);
    EXPECT_EQ("123456789012", row[8]);
    EXPECT_EQ("tcp-error", row[10]);
    EXPECT_EQ("client-err", row[16]);
    // Bits 17 and 18 together give 393216: the two kinds share one entry per device, and opening
    // the second keeps the first one's bit.
    EXPECT_EQ(std::to_string((1 << 17) | (1 << 18)), h.Ini("OpenWindows", h.Key(h.device())));
}

// Cells of the rows that a result file of the kind gives back.
struct ReadBack {
    const TableKind* kind;
    std::vector<Texts> rows;
    // The reader calls this for each record it accepts. The context pointer is the ReadBack
    // itself, since a plain function pointer can carry no object.
    static void gRecord(void* context, char** fields, int count)
    {
        ReadBack* self = static_cast<ReadBack*>(context);
        // The row is a zeroed buffer of the kind's own size, so one callback serves both row types
        // and a field the line lacks stays zero.
        std::vector<char> row(self->kind->rowSize);
        self->kind->file->readRow(row.data(), fields, count);
        Texts cells;
        for (int c = 0; c < self->kind->columnCount; ++c) {
            char text[256] = "";
            self->kind->cellText(row.data(), c, text, sizeof text);
            cells.push_back(text);
        }
        self->rows.push_back(cells);
    }
};

TEST_F(iPerfViews, ResultFilesOfBothKindsRoundTrip)
{
    std::string files[2];
    const TableKind* kinds[2] = {&kiPerfUDPKind, &kiPerfTCPKind};
    for (int k = 0; k < 2; ++k) {
        const TableKind& kind = *kinds[k];
        HWND view = Open(k == 0 ? "iPerfUDP" : "iPerfTCP", h.device());
        HWND list = ListOf(view);
        // The two names differ by the kind's extension alone. Both files must exist side by side
        // for the header checks after the loop.
        files[k] = h.dir().file(std::string("results.") + kind.file->dialog.defaultExt);
        FILE* file = std::fopen(files[k].c_str(), "w");
        ASSERT_NE(nullptr, file);
        ASSERT_TRUE(xViewFileWriteHeader(file, kind.file->dialog.magic, nullptr));
        const int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            LVITEMA item = {};
            // The item's lParam points at the row behind it, so the file is written from the
            // stored values and not from the shown cells.
            item.mask = LVIF_PARAM;
            item.iItem = i;
            SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
            ASSERT_TRUE(kind.file->writeRow(file, reinterpret_cast<const void*>(item.lParam)));
        }
        // The file must be closed before it is read back, or buffered lines might not have reached
        // the disk.
        std::fclose(file);
        ReadBack back = {&kind, {}};
        EXPECT_EQ(count, xViewFileReadRecords(files[k].c_str(), kind.file->dialog.magic, kind.file->minFields,
                                              &ReadBack::gRecord, &back));
        // The comparison goes through the shown cells: what the window lists must equal what the
        // file's rows show after reading.
        EXPECT_EQ(Rows(list), back.rows) << skytest::ReadFile(files[k]);
    }
    EXPECT_NE(std::string::npos, skytest::ReadFile(files[0]).find("\";\"5000000000\";\""));
    // each kind's dialog takes its own files only
    EXPECT_TRUE(xViewFileCheckHeader(files[0].c_str(), "SkyraiPerfUDPFile"));
    // The magic in the first line decides, not the extension: each file is refused when asked for
    // with the other kind's magic.
    EXPECT_FALSE(xViewFileCheckHeader(files[1].c_str(), "SkyraiPerfUDPFile"));
    EXPECT_FALSE(xViewFileCheckHeader(files[0].c_str(), "SkyraiPerfTCPFile"));

    // a line with too few fields is dropped: 27 UDP fields, then 28
    std::string text = "SkyraiPerfUDPFile;8.84.0000\n";
    // A UDP row has 29 columns but the minimum is 28, so the second line counts although its last
    // field is missing. The expected result is therefore 1 record.
    for (int fields : {27, 28}) {
        for (int i = 0; i < fields; ++i)
            text += "\"7\"" + std::string(i + 1 < fields ? ";" : "\n");
    }
    skytest::WriteFile(files[0], text);
    ReadBack back = {&kiPerfUDPKind, {}};
    EXPECT_EQ(1, xViewFileReadRecords(files[0].c_str(), "SkyraiPerfUDPFile", 28, &ReadBack::gRecord, &back));

    // the window's own command empties it
    HWND udp = Open("iPerfUDP", h.device());
    // This is the length of the request log. It must be unchanged after the rows are gone, which
    // shows that emptying the window asks the device nothing; the short pump gives a stray request
    // time to appear.
    const size_t before = h.Requests().size();
    SendMessageA(udp, WM_COMMAND, 13964, 0);
    EXPECT_TRUE(Rows(ListOf(udp)).empty());
    h.Pump(100);
    EXPECT_EQ(before, h.Requests().size());
}

TEST_F(iPerfViews, ResetDeletesTheResultsAndLoadsAgain)
{
    HWND udp = Open("iPerfUDP", h.device());
    h.ClearSets();
    // The log's length serves as the start of the later search, so the requests of the first load
    // cannot be taken for those of the reload.
    const size_t before = h.Requests().size();
    ASSERT_TRUE(Command(udp, 13962, "delete the iPerf test results", DialogDriver::Press(IDYES)));
    // The set may go out after the command has returned, so the test waits for it before counting.
    ASSERT_TRUE(h.WaitFor([&] { return !h.Sets().empty(); }));
    ASSERT_EQ(1u, h.Sets().size());
    EXPECT_EQ(0u, h.Sets()[0].find(std::string(viewtest::kArc) + ".14.2.0 string")) << h.Sets()[0];
    // The newline in the pattern ends the OID: it matches the request for the bare column that
    // opens a walk, not one that goes on from a row of it.
    ASSERT_TRUE(h.WaitFor([&] { return h.Requests().find("99.14.1.1.1\n", before) != std::string::npos; }));
    ASSERT_TRUE(h.WaitIdle(udp));
    // The simulated device keeps its rows after the set, so two rows here prove that the table was
    // loaded again.
    EXPECT_EQ(2u, Rows(ListOf(udp)).size());
}

TEST_F(iPerfViews, OtherTableTypesLoadTheKindsOwnTable)
{
    const std::string key = h.Key(h.device()) + "_TableType";
    // The stored type must be written before the window opens. Type 2 is reported in the trace,
    // yet the TCP table is still loaded.
    WritePrivateProfileStringA("iPerfWindowTCP", key.c_str(), "2", h.ini().c_str());
    HWND tcp = Open("iPerfTCP", h.device());
    EXPECT_NE(std::string::npos, h.Trace().find("Unknown table type!"));
    EXPECT_EQ(1u, Rows(ListOf(tcp)).size());
    SendMessageA(tcp, WM_COMMAND, 13963, 0);
    // The command replaces the unknown 2 in the ini file by 1, then the same single row is loaded
    // again.
    EXPECT_EQ("1", h.Ini("iPerfWindowTCP", key));
    ASSERT_TRUE(h.WaitIdle(tcp));
    EXPECT_EQ(1u, Rows(ListOf(tcp)).size());
}

TEST_F(iPerfViews, RemovingTheDeviceClosesBothKinds)
{
    HWND udp = Open("iPerfUDP", h.device());
    HWND tcp = Open("iPerfTCP", h.device());
    EXPECT_TRUE(xPluginWindowsCloseAll(h.main()));
    EXPECT_FALSE(IsWindow(udp) || IsWindow(tcp));
    // Closing the windows together keeps both bits, so the entry still names what was open.
    EXPECT_EQ(std::to_string((1 << 17) | (1 << 18)), h.Ini("OpenWindows", h.Key(h.device())));

    udp = Open("iPerfUDP", h.device());
    tcp = Open("iPerfTCP", h.device());
    // Closing for one device is the opposite case: its OpenWindows entry and the stored window
    // positions of both kinds are gone afterwards. Both windows had to be opened again for this.
    xPluginDevWindowsClose(h.main(), h.device());
    EXPECT_FALSE(IsWindow(udp) || IsWindow(tcp));
    EXPECT_EQ("<none>", h.Ini("OpenWindows", h.Key(h.device())));
    for (const char* section : {"iPerfWindowUDP", "iPerfWindowTCP"})
        EXPECT_EQ("<none>", h.Ini(section, h.Key(h.device()) + "_WindowPos")) << section;
}

TEST_F(iPerfViews, AKindWithoutItsOwnLinkWalksAndResetsNothing)
{
    // only the TCP link: the UDP window opens (its kind is supported) but reads no TCP table
    ObjDevice* tcpOnly = h.AddDevice(h.main(), h.agentPort(), false, "ViewsTcpOnlyDev");
    // Searches start here because other requests may already be in the log.
    const size_t before = h.Requests().size();
    HWND udp = Open("iPerfUDP", tcpOnly);
    ASSERT_NE(nullptr, udp);
    EXPECT_NE(std::string::npos, h.Trace().find("Missing OIDs!"));
    EXPECT_TRUE(Rows(ListOf(udp)).empty());
    h.ClearSets();
    // The result is not checked: whether the question appears is left open, only that no set
    // follows from it.
    Command(udp, 13962, "delete the iPerf test results", DialogDriver::Press(IDYES));
    // The test expects nothing to happen, so there is no event to wait for; it gives a wrong set
    // or walk 300 ms to show itself.
    h.Pump(300);
    EXPECT_TRUE(h.WaitIdle(udp));
    EXPECT_TRUE(h.Sets().empty());
    EXPECT_EQ(std::string::npos, h.Requests().find("99.15.", before)) << h.Requests().substr(before);
}

}  // namespace
