// Rows and cells of the firewall views: walk values, protocol, port, limit and action texts,
// images and the order of both twins' columns, in the English texts of the program.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "source/zmvalue.h"
#include "viewtexts_testutil.h"
#include "views/zmfirewl.h"

namespace {

// Checks how the firewall rows turn walk values into cell texts, images and sort order, without a
// window or a device. The fixture builds rows and renders cells through the same functions for
// most tests; others fill a row by walk column number first and then read it back as text. The
// long tables of cases fix the precedence between flag bits, and the buffer tests fix where a text
// is cut and marked. The IPv6 functions are covered where they differ, in their address columns,
// and by a protocol cell.
class FwCells : public ViewTexts {
protected:
    static std::string Cell(const FwRow& row, int column)
    {
        char text[256];
        FwCellText(row, column, text, sizeof text);
        return text;
    }
    // Starts from an all-zero row, so the fields not passed in have a known value.
    static FwRow Row(uint32_t protocol, uint32_t sourcePort, uint32_t destinationPort)
    {
        FwRow row = {};
        row.event.protocol = protocol;
        row.event.sourcePort = sourcePort;
        row.event.destinationPort = destinationPort;
        return row;
    }
};

TEST_F(FwCells, ProtocolKeywords)
{
    // The cases sit on the edges of the name table: 133 is the last number with a keyword, 134 the
    // first one past it. The largest 32-bit value shows that the number is printed unsigned.
    const struct {
        uint32_t protocol;
        const char* expected;
    } cases[] = {
        {0, "0 (HOPOPT)"}, {6, "6 (TCP)"}, {17, "17 (UDP)"}, {41, "41 (IPv6)"}, {47, "47 (GRE)"},
        {58, "58 (IPv6-ICMP)"}, {132, "132 (SCTP)"}, {133, "133 (FC)"},
        {61, "61"}, {63, "63"}, {68, "68"}, {99, "99"}, {114, "114"},   // no keyword
        {134, "134"}, {200, "200"}, {0xFFFFFFFFu, "4294967295"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Cell(Row(c.protocol, 0, 0), FW_COL_PROTOCOL)) << c.protocol;
    // An entry without a keyword may be null or an empty text; both count as unnamed.
    int named = 0;
    for (const char* name : IPProtocolNames)
        named += name && name[0] ? 1 : 0;
    // The numbers 0 to 133 make 134 entries; without 61, 63, 68, 99 and 114 there remain 129
    // names.
    EXPECT_EQ(134 - 5, named);
}

TEST_F(FwCells, PortsNamedForTcpUdpAndSctpOnly)
{
    EXPECT_EQ("514 (syslog)", Cell(Row(17, 514, 53), FW_COL_SOURCE_PORT));
    EXPECT_EQ("53 (domain)", Cell(Row(17, 514, 53), FW_COL_DESTINATION_PORT));
    // Port 514 has a name under UDP above, but protocol 47 has no ports in that sense, so the bare
    // number stays.
    EXPECT_EQ("514", Cell(Row(47, 514, 80), FW_COL_SOURCE_PORT));
    EXPECT_EQ("80", Cell(Row(47, 514, 80), FW_COL_DESTINATION_PORT));
    EXPECT_EQ("80 (http)", Cell(Row(6, 40001, 80), FW_COL_DESTINATION_PORT));
    EXPECT_EQ("40001", Cell(Row(6, 40001, 80), FW_COL_SOURCE_PORT));  // no name in the registry
}

TEST_F(FwCells, LimitTexts)
{
    // The flags combine by bits: 0x98 is 0x80 (TX) + 0x10 (tot.) + 0x08 (hour), and 0x24 is 0x20
    // (kb) + 0x04 (minute). With several time units set the longest wins, so 0x0E gives hours. A
    // value of 0 reads "Immediately" whatever the flags are.
    const struct {
        uint8_t flags;
        uint32_t value;
        const char* expected;
    } cases[] = {
        {0x98, 10, "10 tot. pkts/h TX"},
        {0x00, 0, "Immediately"},
        {0xFF, 0, "Immediately"},
        {0x00, 5, "5 pkts"},
        {0x24, 64, "64 kb/m"},
        {0x36, 7, "7 tot. kb/m"},     // minute before second
        {0x42, 3, "3 pkts/s RX"},
        {0xC0, 3, "3 pkts"},          // both directions: none shown
        {0x0E, 1, "1 pkts/h"},        // hour first
    };
    for (const auto& c : cases) {
        FwRow row = {};
        row.event.limitFlags = c.flags;
        row.event.limitValue = c.value;
        // The cast makes the failure message print a number; a uint8_t would be written as a
        // character.
        EXPECT_EQ(c.expected, Cell(row, FW_COL_LIMIT)) << std::hex << int(c.flags);
    }
}

TEST_F(FwCells, ActionTextsAndImages)
{
    // Bit 8 (rejected) wins over bit 11 (dropped) in both text and image, and with neither set the
    // packet counts as accepted. Bit 12 together with a drop changes the image to 40, while the
    // notification and lock bits leave it alone.
    const struct {
        uint32_t action;
        const char* expected;
        int icon;
    } cases[] = {
        {0, "Packet accepted", 37},
        {(1u << 8) | (1u << 29), "Packet rejected; SYSLOG sent", 39},
        {(1u << 11), "Packet dropped", 38},
        {(1u << 8) | (1u << 11), "Packet rejected", 39},
        {(1u << 11) | (1u << 12), "Packet dropped; Line disconnected", 40},
        {(1u << 9) | (1u << 10) | (1u << 30) | (1u << 31),
         "Packet accepted; line was connected; on default route; E-mail sent; SNMP sent", 37},
        {(1u << 14) | (1u << 17), "Packet accepted; source address locked; destination address & port locked", 37},
    };
    for (const auto& c : cases) {
        FwRow row = {};
        row.event.actionFlags = c.action;
        EXPECT_EQ(c.expected, Cell(row, FW_COL_ACTION)) << std::hex << c.action;
        EXPECT_EQ(c.icon, FwRowIcon(c.action)) << std::hex << c.action;
    }
}

TEST_F(FwCells, ActionTextEndsInAMarkWhenItDoesNotFit)
{
    char text[256];
    FwActionText(text, sizeof text, 0xFFFFFFFFu);
    // The texts don't follow the bit order: "SYSLOG sent" belongs to bit 29, yet it comes before
    // "Line disconnected" of bit 12.
    EXPECT_EQ(0u, std::string(text).find("Packet rejected; line was connected; on default route; SYSLOG sent"));
    EXPECT_NE(std::string::npos, std::string(text).find("; Line disconnected"));

    // the same in a buffer too small for every text: one mark at the end, inside the buffer
    char small[60];
    // The first three texts take 53 characters. "; SYSLOG sent" would need 13 more and overrun the
    // 60 bytes, so the five of "; ..." follow instead, 58 in all plus the terminator.
    FwActionText(small, sizeof small, 0xFFFFFFFFu);
    EXPECT_STREQ("Packet rejected; line was connected; on default route; ...", small);

    // the length rule of one append, at the edge of a 256 buffer
    const std::string fits(256 - 5 - 3 - 10, 'x');
    std::string head(10, 'h');
    char buffer[256];
    std::strcpy(buffer, head.c_str());
    // The longest text that fits has 238 characters: 10 + 2 + 238 = 250, which leaves exactly five
    // for a later mark and one for the terminator.
    EXPECT_TRUE(FwAppendText(buffer, sizeof buffer, fits.c_str()));
    EXPECT_EQ(10 + 2 + fits.size(), std::strlen(buffer));
    std::strcpy(buffer, head.c_str());
    // One character more would use up the room kept for the mark, so the text is refused as a
    // whole and the mark is written in its place.
    EXPECT_FALSE(FwAppendText(buffer, sizeof buffer, (fits + "x").c_str()));
    EXPECT_EQ(head + "; ...", buffer);
    // fewer than six characters left: nothing appended
    std::string full(251, 'f');
    std::strcpy(buffer, full.c_str());
    // With 251 characters used, the five of the mark and the terminator would need 257 bytes, so
    // the buffer must stay as it was.
    EXPECT_FALSE(FwAppendText(buffer, sizeof buffer, "a"));
    EXPECT_EQ(full, buffer);
}

TEST_F(FwCells, WalkValuesByColumnNumber)
{
    FwRow row = {};
    const char* values[] = {"0x10", "3786825600000", "192.168.1.7", "10.0.0.1", "17", "514", "53",
                            "rule-with-a-name-longer-than-thirty-five", "0x98", "10", "0xFFFFFFFF"};
    // Walk columns count from 1 and the array from 0. The values mix hexadecimal and decimal
    // texts, and both must be accepted.
    for (int column = 1; column <= FW_WALK_COLUMNS; ++column)
        EXPECT_TRUE(FwRowSetValue(&row, column, values[column - 1])) << column;
    // The numbers on either side of the range 1 to 11 are refused.
    EXPECT_FALSE(FwRowSetValue(&row, 12, "1"));
    EXPECT_FALSE(FwRowSetValue(&row, 0, "1"));
    EXPECT_EQ("16", Cell(row, FW_COL_INDEX));
    EXPECT_EQ("192.168.1.7", Cell(row, FW_COL_SOURCE));
    EXPECT_EQ("10.0.0.1", Cell(row, FW_COL_DESTINATION));
    EXPECT_EQ("17 (UDP)", Cell(row, FW_COL_PROTOCOL));
    // The rule name given has 40 characters; it is cut to 35 and still reported as accepted.
    EXPECT_EQ(35u, std::strlen(row.event.filterRule));
    // All 32 bits were passed in; those outside the mask are dropped when the value is stored.
    EXPECT_EQ(FW_ACTION_MASK, row.event.actionFlags);
    EXPECT_EQ("10 tot. pkts/h TX", Cell(row, FW_COL_LIMIT));

    // the system time is counted in milliseconds from 1900
    char expected[256];
    xDlgGetDateTimeFormat(3786825600ull, expected, sizeof expected, true, true, false);
    // Two empty texts would compare equal below, so the formatter must first prove that it
    // returned something.
    EXPECT_NE("", std::string(expected));
    EXPECT_EQ(expected, Cell(row, FW_COL_TIME));

    FWIPv6Row six = {};
    EXPECT_TRUE(FWIPv6RowSetValue(&six, 3, "fe80::1"));
    EXPECT_TRUE(FWIPv6RowSetValue(&six, 4, "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff:extra"));
    EXPECT_TRUE(FWIPv6RowSetValue(&six, 5, "58"));
    EXPECT_FALSE(FWIPv6RowSetValue(&six, 12, "1"));
    char text[256];
    FWIPv6CellText(six, FW_COL_SOURCE, text, sizeof text);
    EXPECT_STREQ("fe80::1", text);
    FWIPv6CellText(six, FW_COL_DESTINATION, text, sizeof text);
    // An IPv6 address written in full takes 8 × 4 digits and 7 colons, 39 characters; what goes
    // beyond that is cut off without an error.
    EXPECT_EQ(39u, std::strlen(text));
    FWIPv6CellText(six, FW_COL_PROTOCOL, text, sizeof text);
    EXPECT_STREQ("58 (IPv6-ICMP)", text);
}

TEST_F(FwCells, OrderOfTheColumns)
{
    FwRow zero = {}, low = {}, high = {};
    // An empty address is taken as zero and therefore sorts before any real one.
    FwRowSetValue(&zero, 3, "");
    FwRowSetValue(&low, 3, "9.255.255.255");
    FwRowSetValue(&high, 3, "10.0.0.1");
    EXPECT_LT(FwCompare(zero, low, FW_COL_SOURCE), 0);
    EXPECT_LT(FwCompare(low, high, FW_COL_SOURCE), 0);   // as numbers, not as texts
    EXPECT_GT(FwCompare(high, zero, FW_COL_SOURCE), 0);

    FWIPv6Row a = {}, b = {};
    FWIPv6RowSetValue(&a, 4, "fe80::10");
    FWIPv6RowSetValue(&b, 4, "fe80::9");
    EXPECT_LT(FWIPv6Compare(a, b, FW_COL_DESTINATION), 0);  // as texts

    // The two rows differ in each field compared below, and not all in the same direction, so a
    // comparison that picked the wrong column would tend to show.
    FwRow x = Row(6, 80, 443), y = Row(17, 1000, 22);
    x.event.index = 2;
    y.event.index = 10;
    x.event.limitValue = 100;
    y.event.limitValue = 5;
    std::strcpy(x.event.systemTime, "900");
    std::strcpy(y.event.systemTime, "1000");
    std::strcpy(x.event.filterRule, "b");
    std::strcpy(y.event.filterRule, "a");
    x.event.actionFlags = 1u << 8;
    EXPECT_LT(FwCompare(x, y, FW_COL_INDEX), 0);
    EXPECT_GT(FwCompare(x, y, FW_COL_TIME), 0);            // time as a whole string
    EXPECT_LT(FwCompare(x, y, FW_COL_PROTOCOL), 0);
    EXPECT_LT(FwCompare(x, y, FW_COL_SOURCE_PORT), 0);
    EXPECT_GT(FwCompare(x, y, FW_COL_DESTINATION_PORT), 0);
    EXPECT_GT(FwCompare(x, y, FW_COL_RULE), 0);
    EXPECT_GT(FwCompare(x, y, FW_COL_LIMIT), 0);
    // Bit 8 is set in x alone, yet the rows compare as equal: the action column has no order of
    // its own.
    EXPECT_EQ(0, FwCompare(x, y, FW_COL_ACTION));
}

}  // namespace
