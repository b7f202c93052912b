// Rows of the iPerf views: walk values of both kinds, cells at full width, the order of the
// columns and the lines of the result files.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "source/zmvalue.h"
#include "viewtexts_testutil.h"
#include "views/zmiperf.h"

namespace {

// The index is the field number and the value is the walk column. The columns have gaps: field 5
// is column 7, because 6 is not used, and field 28 is column 33.
const uint32_t kUdpWalk[] = {1, 2, 3, 4, 5, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                             19, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33};
// The kinds agree up to field 10 and part at field 11, which is column 15 here but 14 for UDP. A
// field number can thus not be carried from one kind to the other.
const uint32_t kTcpWalk[] = {1, 2, 3, 4, 5, 7, 9, 10, 11, 12, 13, 15, 17, 18, 19, 20, 21};

class iPerfRows : public ViewTexts {
protected:
    static std::string Cell(const iPerfLayout& layout, const void* row, int field)
    {
        char text[256];
        iPerfCellText(layout, row, field, text, sizeof text);
        return text;
    }
    static std::string Header(const iPerfLayout& layout, int field)
    {
        // The layout holds the id of a string resource, not the text, so the header is loaded from
        // the program's resources.
        char text[256];
        xUtilLoadString(g_skyra.instance, layout.fields[field].header, text, sizeof text);
        return text;
    }
};

TEST_F(iPerfRows, WalkColumnsAndHeadersOfBothKinds)
{
    const iPerfLayout& udp = iPerfLayoutOf(IPERF_UDP);
    const iPerfLayout& tcp = iPerfLayoutOf(IPERF_TCP);
    // The counts are asserted first because the loops index the arrays above by them; a longer
    // layout would read past the end.
    ASSERT_EQ(29, udp.count);
    ASSERT_EQ(17, tcp.count);
    for (int i = 0; i < udp.count; ++i)
        EXPECT_EQ(kUdpWalk[i], udp.fields[i].walkColumn) << i;
    for (int i = 0; i < tcp.count; ++i)
        EXPECT_EQ(kTcpWalk[i], tcp.fields[i].walkColumn) << i;
    EXPECT_EQ("Measured Bandwidth", Header(udp, 9));
    EXPECT_EQ("Packet count", Header(udp, 10));
    // The same title sits at field 10 for TCP and at field 21 for UDP.
    EXPECT_EQ("Error", Header(tcp, 10));
    EXPECT_EQ("Test duration", Header(tcp, 13));
    EXPECT_EQ("Error", Header(udp, 21));
    EXPECT_EQ("Jitter(remote server)", Header(udp, 28));
    EXPECT_EQ(90, udp.fields[7].width);
    EXPECT_EQ(52, tcp.fields[16].width);
}

TEST_F(iPerfRows, CellsOfAUdpRow)
{
    const iPerfLayout& udp = iPerfLayoutOf(IPERF_UDP);
    iPerfUDPRow row = {};
    std::vector<std::string> values;
    // Each field starts with its own column number as text, so a value stored in the wrong field
    // shows. Field 28, for example, must read 33.
    for (uint32_t column : kUdpWalk)
        values.push_back(std::to_string(column));
    values[1] = "192.168.0.1";
    values[2] = "fe80::1";
    values[3] = "7";
    values[5] = "3786825600";            // 2020-01-01 from 1900
    values[8] = "5000000000";            // beyond 32 bits
    values[14] = "no error at all, but a text far longer than thirty-one";
    values[27] = "4294967295";
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_TRUE(iPerfRowSetValue(udp, &row, kUdpWalk[i], values[i].c_str()));
    // 6 is a gap in the columns and 34 lies after the last one; both are refused with false.
    EXPECT_FALSE(iPerfRowSetValue(udp, &row, 6, "1"));
    EXPECT_FALSE(iPerfRowSetValue(udp, &row, 34, "1"));

    EXPECT_EQ("1", Cell(udp, &row, 0));
    EXPECT_EQ("192.168.0.1", Cell(udp, &row, 1));
    EXPECT_EQ("Unidirectionaler client", Cell(udp, &row, 3));
    char time[256];
    // The expected text comes from the same formatter, so no date format is fixed here. The number
    // is 2208988800 seconds from 1900 to 1970 plus 1577836800; it fits 32 bits unsigned but not
    // signed.
    xDlgGetDateTimeFormat(3786825600ull, time, sizeof time, true, true, false);
    EXPECT_EQ(time, Cell(udp, &row, 5));
    EXPECT_EQ("5000000000", Cell(udp, &row, 8));
    // The long text is cut to 31 characters.
    EXPECT_EQ(31u, Cell(udp, &row, 14).size());
    EXPECT_EQ("4294967295", Cell(udp, &row, 27));
    EXPECT_EQ("33", Cell(udp, &row, 28));
}

TEST_F(iPerfRows, TestModes)
{
    // The index is the mode. Modes 1 to 9 have a text; 0, 10 and negative numbers give "Unknown".
    const char* modes[] = {"Unknown", "Unidirectional server", "Unidirectional server daemon", "Dual server",
                           "Dual server daemon", "Tradeoff server", "Tradeoff server daemon",
                           "Unidirectionaler client", "Dual client", "Tradeoff client", "Unknown"};
    for (int mode = 0; mode <= 10; ++mode) {
        char text[64];
        iPerfModeText(mode, text, sizeof text);
        EXPECT_STREQ(modes[mode], text) << mode;
    }
    char text[64];
    iPerfModeText(-1, text, sizeof text);
    EXPECT_STREQ("Unknown", text);
}

TEST_F(iPerfRows, NumbersSortDescendingAtFullWidthAndTextsAscending)
{
    for (iPerfKind kind : {IPERF_UDP, IPERF_TCP}) {
        const iPerfLayout& layout = iPerfLayoutOf(kind);
        std::vector<char> big(layout.rowSize), small(layout.rowSize);
        // Column 11 is field 8 in both kinds, so one pair of values serves the two layouts. A
        // negative result puts the larger number first.
        iPerfRowSetValue(layout, big.data(), 11, "5000000000");
        iPerfRowSetValue(layout, small.data(), 11, "4294967295");
        EXPECT_LT(iPerfCompare(layout, big.data(), small.data(), 8), 0) << int(kind);
        iPerfRowSetValue(layout, big.data(), 2, "10.0.0.2");
        iPerfRowSetValue(layout, small.data(), 2, "9.0.0.1");
        EXPECT_LT(iPerfCompare(layout, big.data(), small.data(), 1), 0) << int(kind);
        iPerfRowSetValue(layout, big.data(), 1, "-1");
        iPerfRowSetValue(layout, small.data(), 1, "2");
        // Field 0 is signed. With numbers descending, 2 comes before -1; read as unsigned, -1
        // would be the largest number and come first.
        EXPECT_GT(iPerfCompare(layout, big.data(), small.data(), 0), 0) << int(kind);
        // A field number one past the last gives 0, so such a column leaves the rows unordered.
        EXPECT_EQ(0, iPerfCompare(layout, big.data(), small.data(), layout.count));
    }
}

// The fields of a line as the result-file reader hands them over.
std::vector<char*> Fields(char* line)
{
    // strtok writes terminators into the line and returns pointers into it, so the line must be
    // writable and outlive the result. Neighbouring separators count as one; an empty value
    // survives because its two quotes are still characters.
    std::vector<char*> fields;
    for (char* f = std::strtok(line, ";\r\n"); f; f = std::strtok(nullptr, ";\r\n"))
        fields.push_back(f);
    return fields;
}

TEST_F(iPerfRows, FileLinesRoundTrip)
{
    for (iPerfKind kind : {IPERF_UDP, IPERF_TCP}) {
        const iPerfLayout& layout = iPerfLayoutOf(kind);
        std::vector<char> row(layout.rowSize), back(layout.rowSize);
        // Numbers are 1000 plus the field index, so two fields that changed places would show.
        for (int i = 0; i < layout.count; ++i)
            iPerfRowSetValue(layout, row.data(), layout.fields[i].walkColumn,
                             layout.fields[i].type == IPERF_TEXT ? "text value" : std::to_string(1000 + i).c_str());
        iPerfRowSetValue(layout, row.data(), 11, "5000000000");
        char line[2048];
        ASSERT_TRUE(iPerfRowFormat(layout, row.data(), line, sizeof line));
        // The compared 20 characters are the first two fields with their quotes and separators: 7
        // for the number and 13 for the text.
        EXPECT_EQ(0, std::strncmp(line, "\"1000\";\"text value\";", 20));
        EXPECT_NE(nullptr, std::strstr(line, ";\"5000000000\";"));
        EXPECT_EQ('\n', line[std::strlen(line) - 1]);
        std::vector<char*> fields = Fields(line);
        ASSERT_EQ(static_cast<size_t>(layout.count), fields.size());
        iPerfRowRead(layout, back.data(), fields.data(), static_cast<int>(fields.size()));
        for (int i = 0; i < layout.count; ++i)
            EXPECT_EQ(Cell(layout, row.data(), i), Cell(layout, back.data(), i)) << int(kind) << " " << i;

        // Even the 17 TCP fields need at least 7 characters each, 119 in all. A buffer that is too
        // small gives false, so a shortened line is not taken for a whole one.
        char tooSmall[40];
        EXPECT_FALSE(iPerfRowFormat(layout, row.data(), tooSmall, sizeof tooSmall));
    }
}

TEST_F(iPerfRows, FieldsLoseTheirQuotes)
{
    const iPerfLayout& tcp = iPerfLayoutOf(IPERF_TCP);
    // a ";" inside a text splits it, as in every result file of the views
    char line[] = "\"1\";\"a;b\";\"c\";\"\"";
    // The split gives five pieces: "1" in quotes, a with an opening quote, b with a closing quote,
    // c in quotes and a pair of quotes. The halves of the torn text lack one quote and read as
    // empty.
    std::vector<char*> fields = Fields(line);
    std::vector<char> row(tcp.rowSize);
    // Five fields are given for a row of 17; the count tells the reader where to stop, and the
    // remaining fields keep the zeros of the buffer.
    iPerfRowRead(tcp, row.data(), fields.data(), static_cast<int>(fields.size()));
    EXPECT_EQ("1", Cell(tcp, row.data(), 0));
    EXPECT_EQ("", Cell(tcp, row.data(), 1));
    EXPECT_EQ("", Cell(tcp, row.data(), 2));
    EXPECT_EQ("Unknown", Cell(tcp, row.data(), 3));   // "c"
    EXPECT_EQ("0", Cell(tcp, row.data(), 4));         // empty quotes
}

}  // namespace
