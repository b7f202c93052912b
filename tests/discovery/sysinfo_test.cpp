// Sysinfo parser, compatible IDs and features: the fixture table, edge cases, malformed
// lines and failures that must leave every output unchanged.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "discovery/CCompatibleIDs.h"
#include "discovery/feature.h"
#include "discovery/mvsysinfo.h"
#include "discovery/sysinfo_outputs.h"
#include "source/trace_capture.h"
#include "support/testsupport.h"
#include "util/umultistr.h"

namespace {

// An empty file is reported with its name, but EXPECT does not end the test, so the text is still
// returned and the parse that follows fails as well.
std::string Fixture(const std::string& name)
{
    std::string text = skytest::ReadFile(skytest::SourcePath("tests/fixtures/sysinfo/" + name));
    EXPECT_FALSE(text.empty()) << name;
    return text;
}

// The multi-string's elements joined by "|".
std::string Joined(const char* list)
{
    // Each element ends in a NUL and an empty element ends the list: "main\0Backup\0\0" gives
    // "main|Backup", and a list that starts with a NUL gives "". The separator depends on out
    // being empty, which works because a listed element has at least one character.
    std::string out;
    for (; *list; list += std::strlen(list) + 1)
        out += (out.empty() ? "" : "|") + std::string(list);
    return out;
}

using Fields = std::vector<std::pair<const char*, const char*>>;

// One parse of a fixture and the results it must give. The fields are looked up by key and need
// not be complete: an output that a row leaves out is not compared. With ok false nothing but the
// return value is checked, so the other members are just fillers there.
struct FixtureCase {
    const char* fixture;
    // Asks for the longer serial form. For 123456789012 the parts 400, 1234567, 0 and 89012 make
    // 4001234567089012, and without its first four digits that is 234567089012. The same fixture
    // also runs with false and must keep its 12 digits.
    bool convertSerial;
    bool ok;
    uint32_t flags;
    uint32_t hwMask;
    Fields fields;
};

}  // namespace

// Runs whole fixture texts through the parser. Flags and the hardware mask are compared in full,
// so a flag set without cause fails just like a missing one. Rows that differ in one detail belong
// together: version 2.50 in oldfw sets 0x1, while 2.60 in oldfw-260 leaves it clear.
TEST(SysinfoFixtures, Table)
{
    const FixtureCase cases[] = {
        {"full", false, true,
         0x1 | 0x400000 | 0x10000 | 0x20000 | 0x10 | 0x20 | 0x80000 | 0x40000 | 0x100 | 0x200 |
             0x800 | 0x400 | 0x8000 | 0x8 | 0x1000000,
         0x101,
         {{"DEVICE", "Movaru 1790VA"}, {"EXTENDED-NAME", "1790VA VDSL"}, {"version", "10.80.0123"},
          {"suffix", "RU3"}, {"date", "12.05.2024"}, {"SERIAL-NUMBER", "4002123456789012"},
          {"NAME", "gw"}, {"MAC-ADDRESS", "02c0de123456"}, {"WLAN-1 MAC", "02c0de123457"},
          {"WLAN-2 MAC", "02c0de123458"}, {"WLAN-3 MAC", "02c0de123459"}, {"HW-RELEASE", "A"},
          {"TIME", "7"}, {"LOCATION", "rack4"}, {"COMMENT", "lab"}, {"Product-Code", "MV1"},
          {"Inkpane-PORT", "80"}, {"Inkpane AP-ID", "ap1"}, {"LOADER", "10.20"},
          {"Device-ID", "0A1B"}, {"UUID", "00aa"}, {"LICENSE-FILE", "lic.dat"},
          {"IP-NETMASK", "255.0.0.0"}, {"sync-id", "0123456789abcdef"}, {"sync-cluster", "east"}}},
        {"min", false, true, 0, 0,
         {{"DEVICE", "Movaru 1781EF"}, {"EXTENDED-NAME", "Movaru 1781EF"}, {"NAME", "edge-router"},
          {"version", "10.42.0500"}, {"suffix", ""}, {"date", "02.02.2024"}, {"TIME", ""},
          {"LICENSE-FILE", ""}}},
        {"lf-only", false, true, 0, 0, {{"DEVICE", "Movaru 1781EF"}, {"MAC-ADDRESS", "02c0de1b2c3d"}}},
        {"oldfw", false, true, 0x1, 0, {{"NAME", "Movaru 800"}, {"version", "2.50"}}},
        {"oldfw-260", false, true, 0, 0, {{"NAME", "Movaru 800"}, {"version", "2.60"}}},
        {"managed-ap", false, true, 0x400000, 0, {{"DEVICE", "Movaru LW-600"}}},
        {"wlc", false, true, 0x100000, 0, {{"DEVICE", "Movaru WLC RQN-60"}}},
        {"qx750", false, true, 0x800, 0x10000, {{"DEVICE", "Movaru QX-750"}}},
        {"serial12", false, true, 0x800, 0x80000, {{"SERIAL-NUMBER", "123456789012"}}},
        // 16 digits ("400" + 7 + "0" + 5), then the first four left out
        {"serial12", true, true, 0x800, 0x80000, {{"SERIAL-NUMBER", "234567089012"}}},
        {"exact-512", false, true, 0, 0, {{"DEVICE", "Movaru 1781EF"}}},
        {"exact-1024", false, true, 0, 0, {{"DEVICE", "Movaru 1781EF"}}},
        {"model-miss", false, true, 0, 0, {{"DEVICE", "Movaru Z-999"}}},
        {"late-key", false, true, 0, 0, {{"MAC-ADDRESS", "02c0de1b2c3e"}}},
        {"lowercase", false, false, 0, 0, {}},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + (c.convertSerial ? " converted" : ""));
        SysinfoOutputs out;
        // ASSERT ends the whole table at the first wrong result, because the field checks below
        // would compare outputs that no parse has filled.
        ASSERT_EQ(c.ok, out.Parse(Fixture(c.fixture), c.convertSerial));
        if (!c.ok)
            continue;
        // The XOR leaves the bits in which the two values differ, so the failure message shows the
        // wrong flags directly: 0x900 expected and 0x100 found prints 800.
        EXPECT_EQ(c.flags, out.p.flags) << std::hex << (c.flags ^ out.p.flags);
        EXPECT_EQ(c.hwMask, out.p.hwMask);
        for (const auto& f : c.fields) {
            // Tells a key that Text does not know from a key whose value is wrong.
            ASSERT_NE(nullptr, out.Text(f.first)) << f.first;
            EXPECT_STREQ(f.second, out.Text(f.first)) << f.first;
        }
    }
}

// Covers the numeric outputs and the records that the table cannot hold as text: ports, config
// sync, firmware status, features and compatible IDs. They all come from one parse of the full
// fixture, so it also shows that these keys do not disturb one another.
TEST(SysinfoFixtures, FullNumbersAndRecords)
{
    SysinfoOutputs out;
    ASSERT_TRUE(out.Parse(Fixture("full")));
    EXPECT_EQ(840u, out.p.countryCode);
    EXPECT_EQ(2085978522u, out.p.licenceTime);
    EXPECT_EQ(0x11u, out.p.registeredWord);  // REGISTERED-WORD comes after FEATUREWORD
    EXPECT_EQ(1, out.p.snmpPasswordRequired);
    const uint16_t ports[7] = {69, 80, 443, 22, 161, 23, 992};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(ports[i], out.p.ports[i]) << "port " << i;
    EXPECT_EQ(3, out.p.configSync.index);

    // A dotted number is kept as two integers, so 10.80 becomes 10 with suffix 80 and 10.82
    // becomes 10 with suffix 82. The names, texts and numbers run in parallel: index 0 is main,
    // active, 1 and index 1 is Backup, idle, 2, and highest is the larger of those numbers.
    const FirmwareStatus& fw = out.p.firmwareStatus;
    EXPECT_EQ(1u, fw.first);
    EXPECT_EQ(10u, fw.second);
    EXPECT_EQ(80u, fw.secondSuffix);
    EXPECT_EQ(10u, fw.third);
    EXPECT_EQ(82u, fw.thirdSuffix);
    EXPECT_EQ(2u, fw.count);
    EXPECT_EQ(2u, fw.highest);
    EXPECT_EQ(1u, fw.numbers[0]);
    EXPECT_EQ(2u, fw.numbers[1]);
    EXPECT_EQ("main|Backup", Joined(fw.names));
    EXPECT_EQ("active|idle", Joined(fw.texts));

    // the parsed element, 0x80000400 by the word and Match(32), 840 + 0x80000000
    EXPECT_EQ(0x401u | 0x8000000u, out.features.word);
    // Must hold before the lines below, which dereference Get(0) to Get(2). The order is part of
    // the result: the parsed element first, then those added from the word and from the country,
    // where 840 is 0x348.
    ASSERT_EQ(3u, out.features.Count());
    EXPECT_EQ(0x80000000u, out.features.Get(0)->id);
    EXPECT_EQ(0x80000400u, out.features.Get(1)->id);
    EXPECT_EQ(0x80000348u, out.features.Get(2)->id);
    EXPECT_EQ(2u, out.ids.Count());
    EXPECT_EQ(1, out.ids.Match(0x3A));
}

// Edits a good text so that one detail changes, then parses it whole. A line appended at the end
// also shows what a repeated key does: the later DEVICE replaces the first. A second DEVICE does
// not stand in for the missing MAC-ADDRESS, though, so six required lines are not enough if one
// key is there twice.
TEST(SysinfoParse, EdgeCases)
{
    // Cuts are made at key names, so the fixture must keep its order: VERSION before
    // SERIAL-NUMBER, and NAME before MAC-ADDRESS. Moving these lines in the fixture changes what
    // the cases test.
    const std::string min = Fixture("min");
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        const char* key;
        // Null with a key set means the value was too long and must have been cut to 63
        // characters. Null without a key means that no text is compared and the case rests on the
        // flags and numbers.
        const char* value;
        uint32_t flags;
    } cases[] = {
        {"empty NAME", min.substr(0, min.find("NAME:")) + "NAME:\r\n" + min.substr(min.find("MAC-ADDRESS:")),
         true, "NAME", "Movaru 1781EF", 0},
        {"later DEVICE wins", min + "DEVICE: Movaru later\r\n", true, "DEVICE", "Movaru later", 0},
        {"DEVICE counts once", min.substr(0, min.find("MAC-ADDRESS:")) + "DEVICE: again\r\n", false,
         nullptr, nullptr, 0},
        {"3-digit HW-MASK", min + "HW-MASK: 101\r\n", true, nullptr, nullptr, 0},
        {"300-character DEVICE", min + "DEVICE: " + std::string(300, 'D') + "\r\n", true, "DEVICE",
         nullptr, 0},
        {"COUNTRY-CODE at the limit", min + "COUNTRY-CODE: 4294967295\r\n", true, nullptr, nullptr, 0},
        {"TIME 0", min + "TIME: 0\r\n", true, "TIME", "0", 0x100},
        {"no quote in LICENSE-FILE", min + "LICENSE-FILE: lic.dat;1A\r\n", true, "LICENSE-FILE", "", 0},
        {"long licence name", min + "LICENSE-FILE: \"" + std::string(200, 'L') + "\";1\r\n", true,
         "LICENSE-FILE", nullptr, 0},
        {"2.50 with a real address", Fixture("oldfw") + "IP-ADDRESS: 198.18.5.3\r\n", true, nullptr,
         nullptr, 0},
        {"2.50 INTRANET-ADDRESS only 0.0.0.0", min.substr(0, min.find("VERSION:")) +
                                                  "VERSION: 2.50\r\nINTRANET-ADDRESS: 0.0.0.0\r\n" +
                                                  min.substr(min.find("SERIAL-NUMBER:")),
         true, "version", "2.50", 0x1},
        {"version marker before digits rule", min + "VERSION: 9.24.0100 Rel / 01.01.2020\r\n", true,
         "suffix", "Rel", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SysinfoOutputs out;
        ASSERT_EQ(c.ok, out.Parse(c.text));
        if (!c.ok)
            continue;
        EXPECT_EQ(c.flags, out.p.flags) << std::hex << out.p.flags;
        // No case here may set these two numbers. That is the actual check for the three-digit
        // HW-MASK and for COUNTRY-CODE 4294967295: the parse succeeds, but the value is not taken
        // over.
        EXPECT_EQ(0u, out.p.hwMask);
        EXPECT_EQ(0u, out.p.countryCode);
        if (c.key && c.value) {
            EXPECT_STREQ(c.value, out.Text(c.key));
        } else if (c.key) {
            EXPECT_EQ(63u, std::strlen(out.Text(c.key)));  // cut to its width
        }
    }
}

// Takes one required line out of a good text at a time. The parser can notice the gap only after
// reading other lines, so it must not hand over results before it knows that the required keys
// were all there. Outputs filled beforehand make an early write visible.
TEST(SysinfoParse, MissingRequiredKeyChangesNothing)
{
    const std::string full = Fixture("full");
    // NAME is searched with the newline before it, since "NAME:" alone is also the end of
    // "EXTENDED-NAME:".
    for (const char* key : {"DEVICE:", "HW-RELEASE:", "VERSION:", "SERIAL-NUMBER:", "\nNAME:", "MAC-ADDRESS:"}) {
        SCOPED_TRACE(key);
        std::string text = full;
        // Steps over that newline, so the line before keeps its ending and does not run into the
        // next one.
        size_t at = text.find(key) + (key[0] == '\n' ? 1 : 0);
        // Removes the line with its own newline: if it starts at 10 and the newline is at 24, 15
        // characters go.
        text.erase(at, text.find('\n', at) + 1 - at);
        SysinfoOutputs out(0xA5);
        // The list, the word and the IDs lie outside the plain struct, so memcmp does not cover
        // them. They get recognisable values here and are checked one by one after the failed
        // parse.
        out.features.AddElement(7, "X", 1, 2, 3, 4);
        out.features.word = 0x1234;
        ASSERT_TRUE(out.ids.Parse("0x99"));
        SysinfoPlain before;
        // Taken after the preparation and just before the parse. A byte copy also preserves
        // padding, which the later memcmp compares.
        std::memcpy(&before, &out.p, sizeof(before));
        EXPECT_FALSE(out.Parse(text));
        EXPECT_EQ(0, std::memcmp(&before, &out.p, sizeof(before)));
        ASSERT_EQ(1u, out.features.Count());
        EXPECT_EQ(7u, out.features.Get(0)->id);
        EXPECT_EQ(0x1234u, out.features.word);
        EXPECT_EQ(1, out.ids.Match(0x99));
    }
}

// The two fixtures must differ in their line ends alone; any other change to one of them has to be
// made in the other.
TEST(SysinfoParse, LfOnlyEqualsCrLf)
{
    // Both objects are built with the same argument, because memcmp also looks at padding and at
    // fields that the parse does not write.
    SysinfoOutputs crlf(0x5A), lf(0x5A);
    ASSERT_TRUE(crlf.Parse(Fixture("min")));
    ASSERT_TRUE(lf.Parse(Fixture("lf-only")));
    EXPECT_EQ(0, std::memcmp(&crlf.p, &lf.p, sizeof(crlf.p)));
}

// Checks the return code of a single line. Codes 1 to 6 stand for the six required keys, which
// count even when the caller has no target for the value. Code 7 is a zero IP-ADDRESS with flags
// wanted, 8 another line that was used, and 0 a line that was ignored or refused.
TEST(SysinfoScanLine, CodesAndWantedOutputs)
{
    char device[64] = "", netmask[16] = "", location[64] = "";
    uint32_t country = 0;
    CSysinfo::CConfigSync sync {};
    SysinfoLineTargets all {};
    all.device = device;
    all.ipNetmask = netmask;
    all.location = location;
    all.countryCode = &country;
    all.configSync = &sync;
    // Has no targets, so a row with it shows whether a line still counts when nobody wants its
    // value. IP-NETMASK gives 0 here and 8 with a target.
    SysinfoLineTargets none {};
    uint32_t flags = 0;
    bool mark = true;
    struct Case {
        // The key must match from the first character and in its exact case, so "device: x" and "
        // DEVICE: x" both give 0 even with targets and flags supplied.
        const char* line;
        const SysinfoLineTargets* targets;
        bool withFlags;
        int code;
    } cases[] = {
        {"DEVICE: x", &none, false, 1},           {"EXTENDED-NAME: x", &none, false, 8},
        {"HW-RELEASE: A", &none, false, 2},       {"VERSION: 1.0", &none, false, 3},
        {"SERIAL-NUMBER: 1", &none, false, 4},    {"NAME: n", &none, false, 5},
        {"MAC-ADDRESS: m", &none, false, 6},      {"IP-ADDRESS: 0.0.0.0", &none, true, 7},
        {"IP-ADDRESS: 0.0.0.0", &none, false, 0}, {"IP-NETMASK: 255.0.0.0", &all, false, 8},
        {"IP-NETMASK: 255.0.0.0", &none, false, 0}, {"LOCATION: here", &none, false, 0},
        {"device: x", &all, true, 0},             {" DEVICE: x", &all, true, 0},
        {"COUNTRY-CODE: 4294967295", &all, false, 0}, {"COUNTRY-CODE: 4294967294", &all, false, 8},
        {"CONFIG-STATUS: 16", &none, true, 8},    {"CONFIG-STATUS: 16", &none, false, 0},
        {"CONFIG-SYNC: 1;0123456789abcdef;\"ok\"", &all, false, 8},
        {"CONFIG-SYNC: ;0123456789abcdef", &all, false, 0},
        {"UNKNOWN: 1", &all, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, SysinfoScanLine(c.line, c.targets, c.withFlags ? &flags : nullptr, &mark))
            << c.line;
    // Shows that the accepted number was stored and not just reported: 4294967295 is refused with
    // code 0, and the next smaller one is the largest taken.
    EXPECT_EQ(4294967294u, country);
    EXPECT_STREQ("255.0.0.0", netmask);
}

// The parts are read from left to right and a bad one ends the scan. The index therefore keeps its
// new value while the cluster stays empty. The identifier takes 16 lower-case hex digits, so upper
// case and a length of 8 both fail.
TEST(SysinfoScanLine, InvalidConfigSyncTraces)
{
    struct Case {
        const char* value;
        const char* trace;
        int32_t index;
    } cases[] = {
        {"5;0123456789ABCDEF;\"c\"", "Invalid identifier: 0123456789ABCDEF!", 5},
        {"6;01234567;\"c\"", "Invalid identifier: 01234567!", 6},
        {"7;0123456789abcdef;\"bad*name\"", "Invalid cluster name: bad*name!", 7},
    };
    for (const Case& c : cases) {
        CSysinfo::CConfigSync sync {};
        // Must exist before ScanLine runs, as the trace is written during that call. A new one per
        // case keeps an earlier message from satisfying the search.
        TraceCapture capture;
        EXPECT_FALSE(sync.ScanLine(c.value)) << c.value;
        EXPECT_NE(std::string::npos, capture.Text().find(c.trace)) << c.value;
        EXPECT_EQ(c.index, sync.index);
        EXPECT_STREQ("", sync.cluster);
    }
    CSysinfo::CConfigSync sync {};
    // One character over the limit: 254 is refused, and 253 below is accepted by the same object,
    // so a failed scan does not block a later one.
    std::string longName = "1;0123456789abcdef;\"" + std::string(254, 'a') + "\"";
    EXPECT_FALSE(sync.ScanLine(longName.c_str()));
    longName = "1;0123456789abcdef;\"" + std::string(253, 'a') + "\"";
    EXPECT_TRUE(sync.ScanLine(longName.c_str()));
    EXPECT_EQ(253u, std::strlen(sync.cluster));

    // a parse goes on over the bad line
    SysinfoOutputs out;
    ASSERT_TRUE(out.Parse(Fixture("min") + "CONFIG-SYNC: 2;xyz;\"c\"\r\n"));
}

// Calls the status parser directly, then once through a whole text. Entries have the form
// name.text.number. A list with fewer than two usable entries is filled up to two: without entries
// highest is 2, and x.5 gives count 2 and highest 6.
TEST(SysinfoFirmwareStatus, EntriesAndBounds)
{
    // Twenty entries with 20-character names. A name takes 21 bytes with its NUL, so six need 126
    // and the closing NUL makes 127 of 128; a seventh would need 148.
    std::string many = "3;1.2;3";
    for (int i = 1; i <= 20; ++i)
        many += ";" + std::string(20, 'm') + ".text" + std::to_string(i) + "." + std::to_string(i);
    struct Case {
        std::string value;
        bool ok;
        uint32_t count;
        uint32_t highest;
        // An empty part is stored as "*", since an empty string would end the multi-string early.
        // For ".t.4;n..5" the names are "*|n" and the texts "t|*", so equal positions still belong
        // together.
        const char* names;
        const char* texts;
        uint32_t flags;
    } cases[] = {
        {"", false, 0, 0, "", "", 0},
        {"-4;10;11", true, 2, 2, "*|*", "*|*", 0},  // a negative first number reads 0
        {"1;10.80;10.82;main.active.1;Backup.idle.2", true, 2, 2, "main|Backup", "active|idle",
         0x20 | 0x80000 | 0x40000},
        {"1;2;3;x.5", true, 2, 6, "*|*", "*|*", 0},
        {"1;2;3;.t.4;n..5", true, 2, 5, "*|n", "t|*", 0},
        // 128-byte multi-strings: six 20-character names fit, the rest is ignored
        {many, true, 6, 6, nullptr, nullptr, 0x20 | 0x80000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        FirmwareStatus fw;
        // The record starts with non-zero bytes, so an expected 0 or a list end must really have
        // been written by the parser.
        std::memset(&fw, 0xCC, sizeof(fw));
        uint32_t flags = 0;
        ASSERT_EQ(c.ok, SysinfoParseFirmwareStatus(&fw, &flags, c.value.c_str()));
        if (!c.ok)
            continue;
        EXPECT_EQ(c.count, fw.count);
        EXPECT_EQ(c.highest, fw.highest);
        EXPECT_EQ(c.flags, flags) << std::hex << flags;
        if (c.names) {
            EXPECT_EQ(c.names, Joined(fw.names));
            EXPECT_EQ(c.texts, Joined(fw.texts));
        }
        // Size includes the closing NUL. These bounds hold for all successful cases, also for the
        // long one whose exact strings are not compared.
        EXPECT_LE(xUtilMultiStrSize(fw.names), sizeof(fw.names));
        EXPECT_LE(xUtilMultiStrSize(fw.texts), sizeof(fw.texts));
        EXPECT_EQ(c.count, xUtilMultiStrCount(fw.names));
    }

    // within a whole text
    SysinfoOutputs out;
    ASSERT_TRUE(out.Parse(Fixture("min") + "FIRMWARE-STATUS: " + many + "\r\n"));
    // The whole parse sets 0x10 in addition to the two flags that the direct call gives for the
    // same value.
    EXPECT_EQ(0x10u | 0x20 | 0x80000, out.p.flags);
}

// A known marker decides the split before the digits do: 7.5xRC1 is cut at RC1 and keeps the x in
// the number. Both parts are also cut to their buffers, ten characters for the number and five for
// the suffix, so SU12345 ends as SU123. What follows the slash belongs to neither part.
TEST(SysinfoSplitVersion, Markers)
{
    struct Case {
        const char* value;
        const char* number;
        const char* suffix;
    } cases[] = {
        {"10.80.0123RU3 / 12.05.2024", "10.80.0123", "RU3"},
        {"8.62.0040 / 01.01.2014", "8.62.0040", ""},
        {"9.00.0001beta2", "9.00.0001", "beta2"},
        {"7.5xRC1", "7.5x", "RC1"},          // the first marker in list order decides
        {"3.10.0005PR", "3.10.0005", "PR"},
        {"10.20.0300SU12345", "10.20.0300", "SU123"},
        {"4.00abc / x", "4.00", "abc"},
        {"12345678901234", "1234567890", "1234"},
        {"/ 01.01.2020", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // Left uninitialised on purpose of the check: for an empty value the function must still
        // write both terminators.
        char number[SYSINFO_VERSION_SIZE], suffix[SYSINFO_SUFFIX_SIZE];
        SysinfoSplitVersion(c.value, number, suffix);
        EXPECT_STREQ(c.number, number) << c.value;
        EXPECT_STREQ(c.suffix, suffix) << c.value;
    }
}

// Match gives 1 for a hit and -1 when no entry fits. An empty list gives -2, and the ID 0 has
// results of its own: -3 with entries and 0 without. 0x3A fits 0x30:0xF0 because 0x3A & 0xF0 is
// 0x30, while 0x40 & 0xF0 stays 0x40.
TEST(CompatibleIDs, ParseAndMatch)
{
    struct Case {
        const char* text;
        bool ok;
        // Counts unreadable entries too: "12x;0x20" has two, but the first matches nothing, not
        // even 12.
        uint32_t count;
        std::vector<std::pair<uint32_t, int>> matches;
    } cases[] = {
        {"0x20;0x30:0xF0", true, 2, {{32, 1}, {0x3A, 1}, {0x40, -1}, {0, -3}}},
        {"12x;0x20", true, 2, {{12, -1}, {32, 1}}},
        {"012:0:7", true, 1, {{10, 1}, {2, -1}}},   // octal, a missing mask is the value
        {"", false, 0, {{5, -2}, {0, 0}}},
        {nullptr, false, 0, {{5, -2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        CCompatibleIDs ids;
        EXPECT_EQ(c.ok, ids.Parse(c.text));
        EXPECT_EQ(c.count, ids.Count());
        for (const auto& m : c.matches)
            EXPECT_EQ(m.second, ids.Match(m.first)) << m.first;
    }
    CCompatibleIDs ids, other;
    ASSERT_TRUE(ids.Parse("0x20"));
    ASSERT_TRUE(other.Parse("5;6"));
    // Replaces the old entries instead of adding to them, so 32 no longer matches, and leaves the
    // source empty.
    ids.TakeOver(&other);
    EXPECT_EQ(2u, ids.Count());
    EXPECT_EQ(0u, other.Count());
    EXPECT_EQ(-1, ids.Match(32));
    EXPECT_EQ(1, ids.Match(6));
}

// AppendDescription joins words with ", " and skips one that is already there as a whole word, so
// "ADSL 1x" does not count as "ADSL 1". The size includes the NUL: "Annex A, ADSL 1" has 15
// characters, fits in 16 and fails in 15 with the text unchanged.
TEST(CompatibleIDs, Descriptions)
{
    struct Case {
        const char* before;
        size_t size;
        const char* word;
        bool ok;
        const char* after;
    } append[] = {
        {"", 64, "ADSL 1", true, "ADSL 1"},
        {"ADSL 1", 64, "ADSL 1", true, "ADSL 1"},
        {"ADSL 1, Annex A", 64, "ADSL 1", true, "ADSL 1, Annex A"},
        {"ADSL 1x", 64, "ADSL 1", true, "ADSL 1x, ADSL 1"},
        {"Annex A", 16, "ADSL 1", true, "Annex A, ADSL 1"},
        {"Annex A", 15, "ADSL 1", false, "Annex A"},
    };
    for (const Case& c : append) {
        char text[64];
        std::strcpy(text, c.before);
        EXPECT_EQ(c.ok, AppendDescription(text, c.size, c.word)) << c.before << " + " << c.word;
        EXPECT_STREQ(c.after, text) << c.before << " + " << c.word;
    }
    struct Bits {
        uint32_t value;
        const char* text;
    } bits[] = {
        {0x4 | 0x1, "ADSL 1, Annex A"}, {0x8 | 0x2, "ADSL 2+, Annex B"}, {0x20, "Common Criteria"},
        {0x10 | 0x20 | 0x4, ""},        {0x40, ""},
    };
    for (const Bits& b : bits) {
        char text[64] = "";
        // True even when no bit has a text. The bit 0x10 suppresses the others: 0x20 alone gives
        // "Common Criteria", together with 0x10 it gives nothing.
        EXPECT_TRUE(DescribeCompatibleBits(b.value, text, sizeof(text)));
        EXPECT_STREQ(b.text, text) << b.value;
    }
    CCompatibleIDs ids;
    ASSERT_TRUE(ids.Parse("0x5;junk"));
    char text[64] = "";
    EXPECT_TRUE(ids.Get(0)->Describe(text, sizeof(text)));
    EXPECT_STREQ("ADSL 1, Annex A", text);
    EXPECT_TRUE(ids.Get(1)->Describe(text, sizeof(text)));  // the inert entry empties it
    EXPECT_STREQ("", text);
    // A value and mask of 0 would pass a plain masked comparison, so an entry that could not be
    // read has to refuse even the ID 0.
    EXPECT_FALSE(ids.Get(1)->Matches(0));
}

// The parts between slashes are ID, type, value and fourth value, with the numbers in hex. The
// value has 64 bits and is split: 100000002 gives low 2 and high 1. An empty ID becomes 0xFFFFFFFF
// and an empty type becomes F, so "/" still adds an element, while an empty string adds none.
TEST(Features, ParseAddAndHas)
{
    struct Case {
        const char* value;
        bool added;
        uint32_t id;
        uint32_t type;
        uint32_t low, high, fourth;
    } cases[] = {
        {"/", true, 0xFFFFFFFF, FEATURE_TYPE_F, 0, 0, 0},
        {"1A/X/100000002/4/5/ignored", true, 0x1A, FEATURE_TYPE_X, 2, 1, 4},
        {"//7", true, 0xFFFFFFFF, FEATURE_TYPE_F, 7, 0, 0},
        {"", false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CFeatures features;
        ASSERT_EQ(c.added, ParseFeatureList(c.value, &features)) << c.value;
        if (!c.added)
            continue;
        const FeatureElement* e = features.Get(0);
        EXPECT_EQ(c.id, e->id);
        EXPECT_EQ(c.type, e->type);
        EXPECT_EQ(c.low, e->valueLow);
        EXPECT_EQ(c.high, e->valueHigh);
        EXPECT_EQ(c.fourth, e->fourth);
    }

    CFeatures features;
    TraceCapture capture;
    EXPECT_FALSE(features.AddElement(9, "?", 0, 0, 0, 0));
    EXPECT_NE(std::string::npos, capture.Text().find("Element 9 has no type"));
    EXPECT_TRUE(features.AddElement(9, "T", 0, 0, 1, 0));
    // Another type and another value do not make a new element; the line below succeeds because
    // the fourth value differs.
    EXPECT_FALSE(features.AddElement(9, "F", 5, 0, 1, 0));  // same ID and fourth value
    EXPECT_TRUE(features.AddElement(9, "F", 5, 0, 2, 0));
    EXPECT_EQ(2u, features.Count());
    EXPECT_TRUE(features.Has(9, false));
    EXPECT_FALSE(features.Has(10, false));
    // With true, Has looks at the bits of the word instead of the element list: 0x30 contains 0x10
    // but not 0x40.
    features.word = 0x30;
    EXPECT_TRUE(features.Has(0x10, true));
    EXPECT_FALSE(features.Has(0x40, true));
}

// Compose rebuilds a list from the parsed one, and the version decides what goes in. At 7.50 no
// element survives. At 7.60 the word bit 0x400 becomes 0x80000400 if the IDs match 32. At 8.80,
// but not 8.77, a list with 0x80000000 also gets 0x80000000 plus the country, so 124 gives
// 0x8000007C.
TEST(Features, Compose)
{
    struct Case {
        const char* version;
        uint32_t word;
        const char* element;     // FEATURE-LIST value or null
        const char* compatible;  // or null
        uint32_t country;
        // The bit 0x8000000 is added with countries 840 and 124 but not with 376, which at 8.80
        // gets the extra element 38 instead and at 9.00 does not.
        uint32_t wordAfter;
        std::vector<uint32_t> ids;
    } cases[] = {
        {"7.50", 0x400, "80000000", "0x20", 840, 0x400, {}},
        {"7.60", 0x400, nullptr, "0x20", 0, 0x400, {0x80000400}},
        {"7.60", 0x400, nullptr, "0x40", 0, 0x400, {}},
        {"8.80", 0, "80000000", nullptr, 840, 0x8000000, {0x80000000, 0x80000348}},
        {"8.80", 0, "80000000", nullptr, 124, 0x8000000, {0x80000000, 0x8000007C}},
        {"8.77", 0, "80000000", nullptr, 840, 0, {0x80000000}},
        {"8.80", 0, nullptr, nullptr, 840, 0, {}},
        {"8.80", 0, "80000000", nullptr, 376, 0, {0x80000000, 0x80000178, 38}},
        {"9.00", 0, "80000000", nullptr, 376, 0, {0x80000000, 0x80000178}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " country " + std::to_string(c.country));
        CFeatures parsed, result;
        CCompatibleIDs ids;
        parsed.word = c.word;
        if (c.element) {
            ASSERT_TRUE(ParseFeatureList(c.element, &parsed));
        }
        if (c.compatible) {
            ASSERT_TRUE(ids.Parse(c.compatible));
        }
        result.AddElement(1, "F", 0, 0, 0, 0);  // emptied by the rebuild
        result.Compose(&parsed, c.version, &ids, c.country);
        EXPECT_EQ(c.wordAfter, result.word);
        std::vector<uint32_t> got;
        for (uint32_t i = 0; i < result.Count(); ++i)
            got.push_back(result.Get(i)->id);
        // Compares the order as well as the content, so the elements must be added in the sequence
        // the table gives.
        EXPECT_EQ(c.ids, got);
    }
}
