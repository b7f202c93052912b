// Rows and cells of the VPN view: the firmware switches with their columns and table, the
// walk values, state, NAT and last-error texts, images and the order of the columns.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "viewtexts_testutil.h"
#include "views/zmvpn.h"

namespace {

// Tests the functions behind the view without a window or device: rows are filled by hand or
// through VpnRowSetValue, then read back as texts, images and comparisons.
class VpnCells : public ViewTexts {
protected:
    static std::string Cell(const VpnRow& row, VpnColumn column)
    {
        char text[256];
        VpnCellText(row, column, text, sizeof text);
        return text;
    }
    static std::string Text(unsigned id)
    {
        char text[256];
        // Loads the text in the language set at the moment, which the loop over the error texts
        // relies on.
        xUtilLoadString(g_skyra.instance, id, text, sizeof text);
        return text;
    }
};

TEST_F(VpnCells, FirmwareGivesColumnsWalkAndTable)
{
    using V = VpnColumn;
    const std::vector<V> oldest = {VPN_COL_NAME, VPN_COL_STATE, VPN_COL_SHORT_HOLD, VPN_COL_CONNECTION,
                                   VPN_COL_GATEWAY, VPN_COL_ENCRYPTION, VPN_COL_HASH, VPN_COL_HMAC};
    // The two switches are independent: 3.20 adds the last error but stays with table 1, and 3.30
    // moves to table 2 with the same 13 columns. 10.12 must compare by number, as by text it would
    // come before 3.20 and 8.00.
    const struct {
        const char* version;
        int walk;
        int table;
        std::vector<V> extra;  // beyond the oldest firmware's, in list order
    } cases[] = {
        {"", 12, 1, {}},                 // no answer
        {"3.10", 12, 1, {}},
        {"3.20", 13, 1, {VPN_COL_LAST_ERROR}},
        {"3.30.0042", 13, 2, {VPN_COL_LAST_ERROR}},
        {"5.10", 14, 2, {VPN_COL_LAST_ERROR, VPN_COL_COMPRESSION}},
        {"5.20", 15, 2, {VPN_COL_LAST_ERROR, VPN_COL_NAT, VPN_COL_COMPRESSION}},
        {"8.00", 16, 2, {VPN_COL_LAST_ERROR, VPN_COL_NAT, VPN_COL_COMPRESSION, VPN_COL_SSL}},
        {"10.12.0100", 16, 2, {VPN_COL_LAST_ERROR, VPN_COL_NAT, VPN_COL_COMPRESSION, VPN_COL_SSL}},
    };
    // Newer firmware appends to the walk, so each version asks for a prefix of this array: the
    // first 12 for the oldest, then 16 for the last error, 10 for compression, 18 for NAT and 20
    // for SSL.
    const uint32_t allWalk[16] = {1, 2, 21, 4, 5, 6, 7, 8, 9, 11, 12, 13, 16, 10, 18, 20};
    for (const auto& c : cases) {
        VpnFirmware firmware;
        VpnFirmwareFlags(c.version, &firmware);
        uint32_t walk[VPN_WALK_COLUMNS_MAX] = {};
        // Fatal on a wrong count, because the comparison below covers as many entries as expected.
        ASSERT_EQ(c.walk, VpnWalkColumns(firmware, walk)) << c.version;
        EXPECT_EQ(0, std::memcmp(allWalk, walk, c.walk * sizeof walk[0])) << c.version;
        EXPECT_EQ(c.table, VpnTableEntry(firmware)) << c.version;

        VpnColumn columns[VPN_COL_COUNT];
        int n = VpnListColumns(firmware, columns);
        std::vector<V> expected = oldest;
        expected.insert(expected.end(), c.extra.begin(), c.extra.end());
        std::vector<V> got(columns, columns + n);
        // Only the expected columns are sorted. The result is compared as it came, so the check
        // covers its order too: the columns added later stand at their place in the enum, not at
        // the end.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, got) << c.version;   // the list keeps the column order
    }
}

TEST_F(VpnCells, WalkValuesAndCells)
{
    VpnRow row = {};
    // Values arrive as text, one column at a time, as a walk delivers them. Column 3 belongs to no
    // walk and comes last, so it would show if it overwrote a cell.
    const struct {
        uint32_t column;
        const char* text;
    } values[] = {
        {1, "Branch-Office-With-A-Rather-Long-Name-That-Runs-Past-Sixty-Three-Chars"},
        {2, "Internet"}, {21, "203.0.113.7"}, {4, "AES"}, {5, "256"}, {6, "SHA"}, {7, "160"},
        {8, "HMAC-SHA"}, {9, "96"}, {11, "7"}, {12, "0"}, {13, "0x1E"}, {16, "0"}, {10, "LZS"},
        {18, "2"}, {20, "1"}, {3, "ignored"},
    };
    for (const auto& v : values)
        VpnRowSetValue(&row, v.column, v.text);
    // The name has 70 characters and is cut to 63, without spilling into the rest of the row.
    EXPECT_EQ(63u, std::strlen(row.name));
    EXPECT_EQ("Connected", Cell(row, VPN_COL_STATE));
    EXPECT_EQ(28, VpnRowIcon(row));
    EXPECT_EQ("", Cell(row, VPN_COL_LAST_ERROR));
    // Column 13 came as "0x1E", so hexadecimal numbers are read as well: 0x1E is 30.
    EXPECT_EQ("30 seconds", Cell(row, VPN_COL_SHORT_HOLD));
    EXPECT_EQ("Internet", Cell(row, VPN_COL_CONNECTION));
    EXPECT_EQ("203.0.113.7", Cell(row, VPN_COL_GATEWAY));
    EXPECT_EQ("Remote gateway", Cell(row, VPN_COL_NAT));
    // Algorithm and length come from two columns, 4 and 5, and are joined for the cell; hash and
    // HMAC work the same way.
    EXPECT_EQ("AES (256 bit)", Cell(row, VPN_COL_ENCRYPTION));
    EXPECT_EQ("SHA (160 bit)", Cell(row, VPN_COL_HASH));
    EXPECT_EQ("HMAC-SHA (96 bit)", Cell(row, VPN_COL_HMAC));
    EXPECT_EQ("LZS", Cell(row, VPN_COL_COMPRESSION));
    EXPECT_EQ("Yes", Cell(row, VPN_COL_SSL));
}

TEST_F(VpnCells, StateNatSslAndLastErrorTexts)
{
    // Values without a name give an empty cell: the gaps at 1 and 3, and 9 and -1 beyond the ends.
    const struct {
        int32_t state;
        const char* text;
    } states[] = {{2, "Not connected"}, {4, "Outgoing call"}, {5, "Incoming call"}, {6, "Protocol negotiation"},
                  {7, "Connected"},     {8, "Disconnecting"}, {1, ""}, {3, ""}, {9, ""}, {-1, ""}};
    for (const auto& s : states) {
        VpnRow row = {};
        row.state = s.state;
        EXPECT_EQ(s.text, Cell(row, VPN_COL_STATE)) << s.state;
    }
    // The fifth text belongs to 4, the first value past the known ones.
    const char* nats[] = {"No NAT", "Local gateway", "Remote gateway", "Both gateways", ""};
    for (int nat = 0; nat <= 4; ++nat) {
        VpnRow row = {};
        row.nat = nat;
        EXPECT_EQ(nats[nat], Cell(row, VPN_COL_NAT)) << nat;
    }
    VpnRow row = {};
    // The value is signed, so the lower bound needs its own check; a bare table lookup would read
    // in front of the table.
    row.nat = -1;
    EXPECT_EQ("", Cell(row, VPN_COL_NAT));
    const char* ssl[] = {"No", "Yes", ""};
    for (int value = 0; value <= 2; ++value) {
        row.ssl = value;
        EXPECT_EQ(ssl[value], Cell(row, VPN_COL_SSL)) << value;
    }

    // The known codes are not contiguous, while the text ids run from 6501 to 6554. A code in a
    // gap, such as 4359, or just past the last, 12804, gives id 0, which means no text.
    const struct {
        int32_t code;
        unsigned id;
    } errors[] = {{4353, 6501}, {4609, 6502}, {4871, 6513}, {8451, 6533}, {12803, 6554}, {0, 0}, {4359, 0},
                  {12804, 0}};
    for (const auto& e : errors)
        EXPECT_EQ(e.id, VpnLastErrorTextId(e.code)) << e.code;
    row.lastError = 4353;
    EXPECT_EQ("License exceeded - no more VPN tunnels available (Initiator)", Cell(row, VPN_COL_LAST_ERROR));
    row.lastError = 12803;
    EXPECT_EQ("IPSec PFS group mismatch (Responder, IPSec)", Cell(row, VPN_COL_LAST_ERROR));
    // every code has its text in both languages
    for (unsigned id = 6501; id <= 6554; ++id) {
        EXPECT_NE("", Text(id)) << id;
        // The language holds beyond this call, so it is set back at the end of each pass;
        // otherwise the next id's first check would read German instead of English. The checks are
        // not fatal, so the reset is reached even after a failure.
        xUtilSetResLanguage(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN));
        EXPECT_NE("", Text(id)) << id;
        xUtilSetResLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    }
}

TEST_F(VpnCells, Images)
{
    // With an error, states 2, 4, 5 and 8 show 43 and state 7 shows 41. For state 7 an error of -1
    // counts as none, so the second state picks 28 or 27. The unnamed states 3 and 0 ignore their
    // error 9 and follow the second state: 1 gives 25, 0 gives 26.
    const struct {
        int32_t state;
        int32_t lastError;
        int32_t second;
        int icon;
    } cases[] = {
        {2, 0, 0, 42}, {2, 1, 0, 43}, {4, 0, 1, 25}, {4, 5, 0, 43}, {5, 0, 1, 26}, {5, 1, 0, 43},
        {6, 0, 1, 25}, {6, 0, 0, 26}, {8, 0, 1, 25}, {8, 2, 1, 43}, {7, 0, 0, 28}, {7, 0, 1, 27},
        {7, 4353, 1, 41}, {7, -1, 0, 28}, {3, 9, 1, 25}, {0, 9, 0, 26},
    };
    for (const auto& c : cases) {
        VpnRow row = {};
        row.state = c.state;
        row.lastError = c.lastError;
        row.state2 = c.second;
        EXPECT_EQ(c.icon, VpnRowIcon(row)) << c.state << "/" << c.lastError << "/" << c.second;
    }
}

TEST_F(VpnCells, OrderOfTheColumns)
{
    VpnRow empty = {}, bad = {}, low = {}, high = {};
    // A gateway that is no IPv4 address sorts like an empty one, before any real address.
    VpnRowSetValue(&bad, 21, "gateway.example");
    VpnRowSetValue(&low, 21, "9.0.0.1");
    VpnRowSetValue(&high, 21, "10.0.0.1");
    EXPECT_EQ(0, VpnCompare(empty, bad, VPN_COL_GATEWAY));
    EXPECT_LT(VpnCompare(bad, low, VPN_COL_GATEWAY), 0);
    EXPECT_LT(VpnCompare(low, high, VPN_COL_GATEWAY), 0);   // as numbers

    VpnRow a = {}, b = {};
    VpnRowSetValue(&a, 4, "AES");
    VpnRowSetValue(&a, 5, "256");
    VpnRowSetValue(&b, 4, "AES");
    VpnRowSetValue(&b, 5, "128");
    EXPECT_GT(VpnCompare(a, b, VPN_COL_ENCRYPTION), 0);  // "AES (256 bit)" after "AES (128 bit)"
    VpnRowSetValue(&a, 1, "b");
    VpnRowSetValue(&b, 1, "a");
    EXPECT_GT(VpnCompare(a, b, VPN_COL_NAME), 0);
    // Compared by number: as texts, "5 seconds" would come after "30 seconds".
    a.shortHold = 5;
    b.shortHold = 30;
    EXPECT_LT(VpnCompare(a, b, VPN_COL_SHORT_HOLD), 0);
    // The values differ, 1 against 0, yet compare as equal. This is why a click on the SSL header
    // leaves the rows in their order.
    a.ssl = 1;
    EXPECT_EQ(0, VpnCompare(a, b, VPN_COL_SSL));
}

}  // namespace
