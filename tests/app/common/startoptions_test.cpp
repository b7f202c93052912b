// Start options from the command line, the kind-2 wire record, the mutex name, and the
// kind-1 and kind-3 records: built from switches, and refused when malformed.
#include "app/common/ZmStart.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs one command line through the switch parser and ParseStartOptions. The parser is destroyed
// before the record is returned, yet the test still reads traceText afterwards, so that text must
// not live in the parser. The caller releases the record with StartOptionsFree.
StartOptions Parse(const char* commandLine)
{
    StartOptions o = {};
    // Preset so that a row without /Language shows the stored value left alone (1031), while an
    // empty "/Language:" shows it replaced by 1033.
    o.language = 1031;  // the stored one
    UTIL_CMDLINE* parser = xUtilCmdLineCreate();
    xUtilCmdLineAddOption(parser, "Language", UTIL_CMDLINE_SWITCH_VALUES, 1, 0);
    xUtilCmdLineParse(parser, commandLine);
    ParseStartOptions(parser, &o);
    xUtilCmdLineDestroy(parser);
    return o;
}

TEST(StartOptions, FromCommandLine)
{
    // Edition 2 and mode 2 are the results of an empty line; /wlan and /temp turn them to 1, and
    // switch names match in either case. Numbers follow C prefixes: 0x10 is 16, 010 is 8 and 0x40c
    // is 1036. A port is cut to its low 16 bits, so 70000 becomes 4464.
    struct Case {
        const char* line;
        int32_t edition, mode;
        uint8_t registry, log, trace;
        uint16_t language, port;
        const char* traceText;
    } cases[] = {
        {"", 2, 2, 0, 0, 0, 1031, 0, nullptr},
        {"/wlan /temp", 1, 1, 0, 0, 0, 1031, 0, nullptr},
        {"-WLAN -Registry", 1, 2, 1, 0, 0, 1031, 0, nullptr},
        {"/Language:ger", 2, 2, 0, 0, 0, 1031, 0, nullptr},
        {"/Language:E", 2, 2, 0, 0, 0, 1033, 0, nullptr},
        {"/Language:1036", 2, 2, 0, 0, 0, 1036, 0, nullptr},
        {"/Language:0x40c", 2, 2, 0, 0, 0, 1036, 0, nullptr},
        {"/Language:Spa", 2, 2, 0, 0, 0, 1034, 0, nullptr},
        {"/Language:", 2, 2, 0, 0, 0, 1033, 0, nullptr},
        {"/port:0x10", 2, 2, 0, 0, 0, 1031, 16, nullptr},
        {"/port:010", 2, 2, 0, 0, 0, 1031, 8, nullptr},
        {"/port:70000", 2, 2, 0, 0, 0, 1031, 70000 & 0xFFFF, nullptr},
        {"/port", 2, 2, 0, 0, 0, 1031, 0, nullptr},
        {"/log2stdout /trace", 2, 2, 0, 1, 1, 1031, 0, nullptr},
        {"/trace:C:\\t\\a.trc", 2, 2, 0, 0, 1, 1031, 0, "C:\\t\\a.trc"},
        {"/temporary /traced", 2, 2, 0, 0, 0, 1031, 0, nullptr},  // full names only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        StartOptions o = Parse(c.line);
        EXPECT_EQ(c.edition, o.edition);
        EXPECT_EQ(c.mode, o.mode);
        EXPECT_EQ(c.registry, o.registry);
        EXPECT_EQ(c.log, o.logToStdout);
        EXPECT_EQ(c.trace, o.trace);
        EXPECT_EQ(c.language, o.language);
        EXPECT_EQ(c.port, o.port);
        // A std::string cannot be built from a null pointer, so "-" stands for "no text" on both
        // sides. No row may use "-" as its trace text.
        EXPECT_EQ(std::string(c.traceText ? c.traceText : "-"), std::string(o.traceText ? o.traceText : "-"));
        StartOptionsFree(&o);
    }
}

TEST(StartOptions, WireRecordIsTwentyBytesAndChecked)
{
    StartOptions o = {START_EDITION_MAIN, START_MODE_TEMPORARY, 1, 0, 1031, 0x1234, 1, 1, strdup("x")};
    StartOptionsWire wire;
    // Filled with a non-zero pattern so that a byte StartOptionsToWire leaves unwritten fails the
    // comparison, above all the four zero bytes at the end.
    memset(&wire, 0xEE, sizeof wire);
    StartOptionsToWire(o, &wire);
    // Little-endian, field by field: 1031 is 0x0407 and travels as 07 04, port 0x1234 as 34 12.
    // The last four bytes are zero although the record has a trace text: a pointer means nothing
    // in another process.
    const unsigned char expected[20] = {2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0x07, 0x04, 0x34, 0x12, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(expected, &wire, 20));

    COPYDATASTRUCT cds = {COPYDATA_NEW_WINDOW, 20, &wire};
    StartOptions back = {};
    ASSERT_TRUE(StartOptionsFromCopyData(&cds, &back));
    EXPECT_EQ(START_EDITION_MAIN, back.edition);
    EXPECT_EQ(START_MODE_TEMPORARY, back.mode);
    EXPECT_EQ(1031, back.language);
    EXPECT_EQ(0x1234, back.port);
    EXPECT_EQ(nullptr, back.traceText);

    // As large as the largest size tried, so every length in the loop stays inside the buffer and
    // the length is the only thing wrong.
    char big[24] = {};
    for (DWORD size : {0u, 16u, 19u, 21u, 24u}) {
        COPYDATASTRUCT bad = {COPYDATA_NEW_WINDOW, size, big};
        // The sevens show that a refused record leaves the caller's options as they were.
        StartOptions untouched = {7, 7};
        EXPECT_FALSE(StartOptionsFromCopyData(&bad, &untouched)) << size;
        EXPECT_EQ(7, untouched.edition);
    }
    // The size is right here, so the null pointer alone must lead to the refusal.
    COPYDATASTRUCT none = {COPYDATA_NEW_WINDOW, 20, nullptr};
    EXPECT_FALSE(StartOptionsFromCopyData(&none, &back));
    StartOptionsFree(&o);
}

TEST(StartOptions, MutexName)
{
    char name[MAX_PATH];
    // Windows gives backslashes in mutex names a meaning of their own and compares names by case.
    // So each backslash becomes an underscore and letters become lower case, while the colon and
    // the space stay.
    SingleInstanceMutexName("C:\\Program Files\\Movaru\\Skyra.EXE", name, sizeof name);
    EXPECT_STREQ("c:_program files_movaru_skyra.exe", name);
}

std::vector<char> AddData(const char* commandLine)
{
    UTIL_CMDLINE* parser = xUtilCmdLineCreateFrom(commandLine);
    std::vector<char> out;
    BuildAddDevicesData(parser, &out);
    xUtilCmdLineDestroy(parser);
    return out;
}

// Flattens each list to one string for comparing: values joined by "|", so "a,b" and "c" give
// "a,b|c". ok receives the reader's verdict, and lists read before a fault are returned as well.
std::vector<std::string> Lists(const std::vector<char>& data, bool* ok)
{
    std::vector<const char*> lists;
    *ok = ReadAddDevicesData(data.data(), data.size(), &lists);
    std::vector<std::string> out;
    for (const char* l : lists) {
        std::string s;
        // A list is a run of zero-terminated values closed by an empty one, so the step is the
        // value's length plus its terminator.
        for (const char* v = l; *v; v += strlen(v) + 1)
            s += (s.empty() ? "" : "|") + std::string(v);
        out.push_back(s);
    }
    return out;
}

TEST(AddDevicesData, RecordsInCommandLineOrder)
{
    // The bare /add adds no record, /temp between the lists does not disturb them, /ADD counts
    // like /add, and the quoted comma stays within its value.
    std::vector<char> data = AddData("/add:10.0.0.1,Description:one /temp /ADD:10.0.0.2 /add /add:\"a,b\",c");
    // 4 + "10.0.0.1\0Description:one\0\0" + 3
    uint32_t first;
    memcpy(&first, data.data(), 4);
    // The size field counts its own 4 bytes, 26 bytes of text (9 for the address, 16 for the
    // description, 1 closing zero) and 3 more. The result, 33, is not a multiple of four.
    EXPECT_EQ(4u + 26u + 3u, first);
    bool ok;
    EXPECT_EQ((std::vector<std::string>{"10.0.0.1|Description:one", "10.0.0.2", "a,b|c"}), Lists(data, &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(0, memcmp("\0\0\0\0", data.data() + data.size() - 4, 4));

    // Without a single value there is no data at all, not even the end mark.
    EXPECT_TRUE(AddData("/add /temp /add:").empty());
    EXPECT_TRUE(AddData("").empty());
}

// Takes ints so that a row can mix characters, zeros and negative numbers: -4, -1, -1, -1 become
// the little-endian size 0xFFFFFFFC.
std::vector<char> Bytes(std::initializer_list<int> bytes)
{
    std::vector<char> out;
    for (int b : bytes)
        out.push_back(static_cast<char>(b));
    return out;
}

TEST(AddDevicesData, MalformedRecordsStopTheWalk)
{
    // Each record starts with a four-byte size that includes itself and is at least 8; a zero size
    // ends the walk. The zeros of the end mark must not pass for the end of a list in the record
    // before it. Lists read before a fault are kept: "good then bad" yields "a" together with
    // false.
    struct Case {
        const char* what;
        std::vector<char> data;
        std::vector<std::string> lists;
        bool ok;
    } cases[] = {
        {"empty list record", Bytes({8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), {""}, true},
        {"size below 8", Bytes({7, 0, 0, 0, 'a', 0, 0, 0, 0, 0, 0}), {}, false},
        {"size past the data", Bytes({40, 0, 0, 0, 'a', 0, 0, 0, 0, 0, 0, 0}), {}, false},
        {"size near 4 GB", Bytes({-4, -1, -1, -1, 'a', 0, 0, 0, 0, 0, 0, 0}), {}, false},
        {"list not ended in record", Bytes({8, 0, 0, 0, 'a', 'b', 'c', 'd', 0, 0, 0, 0}), {}, false},
        {"value ended, list not", Bytes({8, 0, 0, 0, 'a', 'b', 0, 'd', 0, 0, 0, 0}), {}, false},
        {"no end mark", Bytes({8, 0, 0, 0, 'a', 0, 0, 0}), {"a"}, false},
        {"short end mark", Bytes({8, 0, 0, 0, 'a', 0, 0, 0, 0, 0}), {"a"}, false},
        {"good then bad", Bytes({8, 0, 0, 0, 'a', 0, 0, 0, 9, 0, 0, 0, 'b', 'b', 'b', 'b', 'b', 0, 0, 0}), {"a"}, false},
        {"nothing", Bytes({}), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok;
        EXPECT_EQ(c.lists, Lists(c.data, &ok));
        EXPECT_EQ(c.ok, ok);
    }
}

TEST(TraceData, TextNeedsItsTerminator)
{
    // A null text still makes one byte, the terminator, because data of size zero are refused.
    std::vector<char> none = BuildTraceData(nullptr);
    EXPECT_EQ(std::vector<char>(1, '\0'), none);
    std::vector<char> text = BuildTraceData("a.trc");
    EXPECT_EQ(6u, text.size());

    COPYDATASTRUCT ok = {COPYDATA_TRACE, static_cast<DWORD>(text.size()), text.data()};
    EXPECT_STREQ("a.trc", ReadTraceData(&ok));
    char unended[3] = {'a', 'b', 'c'};
    COPYDATASTRUCT bad = {COPYDATA_TRACE, 3, unended};
    EXPECT_EQ(nullptr, ReadTraceData(&bad));
    // The terminator is in memory right behind the five bytes, but only bytes within the stated
    // size count.
    COPYDATASTRUCT cut = {COPYDATA_TRACE, 5, text.data()};
    EXPECT_EQ(nullptr, ReadTraceData(&cut));
    COPYDATASTRUCT empty = {COPYDATA_TRACE, 0, text.data()};
    EXPECT_EQ(nullptr, ReadTraceData(&empty));
}

TEST(CommandLineTrace, LoginDataOfAddAreMasked)
{
    struct Case {
        const char* line;
        const char* traced;
    } cases[] = {
        {"/add:10.0.0.1:161:admin:secret /temp", "/add:10.0.0.1:161:*** /temp"},
        {"/add:IP:10.0.0.1:0:secret,Description:x", "/add:IP:10.0.0.1:***,Description:x"},
        {"/add:10.0.0.1,Cred:1a2b3c,Credentials:ffee", "/add:10.0.0.1,Cred:***,Credentials:***"},
        {"/add:10.0.0.1 /debug:3,stdout", "/add:10.0.0.1 /debug:3,stdout"},
        {"/trace:secret.trc word", "/trace:secret.trc word"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.traced, MaskedCommandLine(c.line)) << c.line;
    }
}

}  // namespace
