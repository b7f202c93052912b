// Short texts that are not ASCII in the walked text columns of the table views: shown as the
// bytes the device sent, never as a number or hex digits, while address columns keep theirs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "viewharness.h"

using viewtest::Column;
using viewtest::ListOf;
using viewtest::ViewHarness;

namespace {

struct TextCase {
    const char* name;
    const char* dsc;
    const char* type;
    const char* module;
    PluginKind kind;
    const char* fixture;      // tests/fixtures/simdevice/views/<fixture>.values
    const char* line;         // a line of the fixture ...
    const char* replacement;  // ... and what it becomes
    int column;               // the list column that shows it
    const char* shown;        // the cell of that value
    const char* keptValue;    // a cell of another column that still shows its rule's text
    int keptColumn;
};

const TextCase kCases[] = {
    // UTF-8 "Zoë": four bytes, once read as a number
    {"BTScanName", "ViewsBase.dsc", "ViewsBaseDev", "BTScan", PLUGIN_KIND_BTSCAN, "btscan",
     ".1.1.9.2 string Band", ".1.1.9.2 octet 5a 6f c3 ab", 5, "Zo\xc3\xab", "00:50:56:0a:0b:0c", 0},
    // Latin-1 "éè": two bytes
    {"BTScanManufacturer", "ViewsBase.dsc", "ViewsBaseDev", "BTScan", PLUGIN_KIND_BTSCAN, "btscan",
     ".1.1.7.2 string Bolt", ".1.1.7.2 octet e9 e8", 4, "\xe9\xe8", "00:50:56:0a:0b:0c", 0},
    // six Latin-1 bytes "Jürgen", once 12 hex digits
    {"DHCPHost", "ViewsRead.dsc", "ViewsReadDev", "DHCP", PLUGIN_KIND_DHCP, "dhcp", ".4.1.1.4.1 string laptop",
     ".4.1.1.4.1 octet 4a fc 72 67 65 6e", 3, "J\xfcrgen", "10.0.0.10", 0},
};

}  // namespace

class TextColumns : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextColumns, ShortNonAsciiTextsShowTheirBytes)
{
    const TextCase& c = GetParam();
    std::string values = skytest::ReadFile(
        skytest::SourcePath(std::string("tests/fixtures/simdevice/views/") + c.fixture + ".values"));
    const size_t at = values.find(c.line);
    ASSERT_NE(std::string::npos, at) << c.line;
    values.replace(at, std::string(c.line).size(), c.replacement);
    ViewHarness h{c.dsc, c.type};
    ASSERT_TRUE(h.Start(values)) << h.Error();
    HWND view = h.Open(c.module, c.kind, h.device());
    ASSERT_NE(nullptr, view);
    ASSERT_TRUE(h.WaitIdle(view));
    const std::vector<std::string> cells = Column(ListOf(view), c.column);
    EXPECT_NE(cells.end(), std::find(cells.begin(), cells.end(), std::string(c.shown)))
        << testing::PrintToString(cells) << h.Trace();
    const std::vector<std::string> kept = Column(ListOf(view), c.keptColumn);
    EXPECT_NE(kept.end(), std::find(kept.begin(), kept.end(), std::string(c.keptValue)))
        << testing::PrintToString(kept);
}

INSTANTIATE_TEST_SUITE_P(Views, TextColumns, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });
