// Reader framework without a device: value text, number and MAC key of every kind, the matching
// of delivered OIDs to table entries, and the completion rule of table walks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "readers_testutil.h"
#include "source/trace_capture.h"

using wlantest::Entry;
using wlantest::RecReader;

namespace {

// The length goes in with the pointer, so octets of value 0 are kept, as the case {0, 0, 1, 2}
// below needs.
VarValue Octets(std::vector<uint8_t> bytes)
{
    VarValue v;
    v.SetOctets(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return v;
}
VarValue Text(const char* t)
{
    VarValue v;
    v.SetText(t);
    return v;
}
VarValue Number(uint32_t n)
{
    VarValue v;
    v.SetNumber(n);
    return v;
}
// Uses the full-size buffer, so no case that goes through here tests truncation; that is checked
// apart with a 4-byte buffer. The text is copied into the returned string before the buffer goes
// out of scope.
std::string ValueText(const VarValue& v)
{
    char text[WLAN_VALUE_TEXT_SIZE];
    xWlanValueText(v, text, sizeof text);
    return text;
}

TEST(ValueConversions, TextAndNumberOfEveryKind)
{
    // 2^32 + 7 has a high word of 1 and a low word of 7. The text shows the whole value,
    // 4294967303, while the number must be 0 and not the low word 7.
    VarValue big;
    big.SetNumber64((1ull << 32) + 7);
    VarValue small64;
    small64.SetNumber64(7);
    VarValue ip;
    // The first octet lands in the highest byte of the number: 10, 1, 2, 3 gives 0x0A010203.
    const uint8_t bytes[4] = {10, 1, 2, 3};
    ip.SetIpAddr(bytes);
    // Octet strings are told apart by length and content: six octets give lower-case hex, four
    // octets 00 00 01 02 are read with the highest byte first, 1 * 256 + 2 = 258, and five
    // printable octets stay text. Their number is 0 in each of these cases, even where the text
    // reads 258; a text value with leading digits does yield a number.
    const struct {
        const char* name;
        VarValue value;
        const char* text;
        uint32_t number;
    } cases[] = {
        {"void", VarValue(), "", 0},
        {"32-bit", Number(4294967295u), "4294967295", 4294967295u},
        {"64-bit small", small64, "7", 7},
        {"64-bit with high word", big, "4294967303", 0},
        {"address", ip, "10.1.2.3", 0x0A010203u},
        {"text", Text("123 dBm"), "123 dBm", 123},
        {"text without digits", Text("abc"), "abc", 0},
        {"6 octets", Octets({0x02, 0xC0, 0xDE, 0x01, 0x02, 0xFF}), "02c0de0102ff", 0},
        {"4 octets", Octets({0x00, 0x00, 0x01, 0x02}), "258", 0},
        {"5 octets", Octets({'h', 'e', 'l', 'l', 'o'}), "hello", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValueText(c.value), c.text) << c.name;
        EXPECT_EQ(xWlanValueNumber(c.value), c.number) << c.name;
    }
    // Four bytes hold three characters and the terminator. The result is the length written, 3,
    // not the 6 characters of the full text.
    char cut[4];
    EXPECT_EQ(xWlanValueText(Text("abcdef"), cut, sizeof cut), 3);
    EXPECT_STREQ(cut, "abc");
}

TEST(ValueConversions, MacKeysOfOctetsAndOfPrintableText)
{
    // Exactly six bytes make a MAC key, whether they came as octets or as text: 'A' is 0x41, so
    // "ABCDEF" becomes 414243444546. With five or seven characters the key is the plain value text
    // and the result is false.
    const struct {
        const char* name;
        VarValue value;
        const char* key;
        bool mac;
    } cases[] = {
        {"6 octets", Octets({0x02, 0xC0, 0xDE, 0xAB, 0xCD, 0xEF}), "02c0deabcdef", true},
        {"6 printable octets made a text", Text("ABCDEF"), "414243444546", true},
        {"markup characters", Text("<&ab>\""), "3c2661623e22", true},
        {"5 characters", Text("ABCDE"), "ABCDE", false},
        {"7 characters", Text("ABCDEFG"), "ABCDEFG", false},
        {"4 octets", Octets({0, 0, 1, 2}), "258", false},
        {"number", Number(5), "5", false},
    };
    for (const auto& c : cases) {
        // The key buffer is filled in both outcomes, so the text is checked even where the
        // function returns false.
        char key[WLAN_VALUE_TEXT_SIZE];
        EXPECT_EQ(xWlanMacKey(c.value, key, sizeof key), c.mac) << c.name;
        EXPECT_STREQ(key, c.key) << c.name;
    }
}

// The two scalar OIDs start with the same characters, 1.2.1, but neither is a prefix of the other,
// so the prefix match can tell them apart.
const COID kScalars[] = {
    Entry(0, "1.2.1.0", COID_SCALAR, 600),
    Entry(1, "1.2.11.9.0", COID_SCALAR, 600),
    Entry(2, "addrIndex", COID_PSEUDO, 18000),
};

// 1.1.3.32.1.9 is a textual prefix of 1.1.3.32.1.99, which a careless compare would mix up. The
// last entry has an index type that Update does not support and serves the trace test.
const COID kStations[] = {
    Entry(0, "1.1.3.32.1.4", COID_COLUMN, 100, COID_INDEX_INT),
    Entry(1, "1.1.3.32.1.9", COID_COLUMN, 600, COID_INDEX_MAC),
    Entry(2, "1.1.3.32.1.99", COID_COLUMN, 600, COID_INDEX_TEXT),
    Entry(3, "1.1.3.32.1.7", COID_COLUMN, 600, 7),
};

TEST(ReaderUpdate, ScalarsTakeGetAnswersByPrefix)
{
    // There is no device behind this reader; the test hands in the answers itself. The qualified
    // call CData::Update runs the base class's version directly, without virtual dispatch.
    RecReader reader(kScalars, 3, nullptr, false);
    // a Get answer is matched by prefix alone; the first entry in table order wins
    EXPECT_EQ(reader.CData::Update("1.2.1.0.1", nullptr, Text("ap-1")), 1);
    EXPECT_EQ(reader.Scalar(0), "ap-1");
    EXPECT_EQ(reader.CData::Update("1.2.11.9.0", nullptr, Text("Hall")), 1);
    EXPECT_EQ(reader.Scalar(1), "Hall");
    // a new value replaces the old one, a pseudo entry and an unknown OID are not stored
    EXPECT_EQ(reader.CData::Update("1.2.1.0", nullptr, Number(3)), 1);
    EXPECT_EQ(reader.Scalar(0), "3");
    EXPECT_EQ(reader.CData::Update("addrIndex", nullptr, Text("x")), 0);
    EXPECT_EQ(reader.CData::Update("1.2.5.0", nullptr, Text("x")), 0);
    // Index 3 is one past the last of the three entries and gives null, not a neighbouring value.
    EXPECT_EQ(reader.GetValue(3), nullptr);
}

TEST(ReaderUpdate, ColumnsStoreIntoTheRowOfTheirIndex)
{
    // A row reads as its index followed by one cell per table entry, so "7|v|||" is index 7 with a
    // value in entry 0 and three empty cells. The index is what is left of the delivered OID after
    // the column's OID and a dot.
    const struct {
        const char* name;
        const char* oid;
        const char* requested;
        int stored;
        const char* row;  // expected rows afterwards, "" for none
    } cases[] = {
        {"MAC index", "1.1.3.32.1.9.2.16.32.1.2.3", "1.1.3.32.1.9", 1, "2.16.32.1.2.3||v||"},
        {"column 9 does not take an answer of column 99", "1.1.3.32.1.99.5", "1.1.3.32.1.99", 1, "5|||v|"},
        {"text index of column 99", "1.1.3.32.1.99.6.87.76", "1.1.3.32.1.99", 1, "6.87.76|||v|"},
        {"integer index", "1.1.3.32.1.4.7", "1.1.3.32.1.4", 1, "7|v|||"},
        {"integer index 0 is dropped", "1.1.3.32.1.4.0", "1.1.3.32.1.4", 0, ""},
        {"index without digits", "1.1.3.32.1.4.x", "1.1.3.32.1.4", 0, ""},
        {"end marker", nullptr, "1.1.3.32.1.9", 0, ""},
    };
    // A fresh reader per case keeps the rows of one case out of the next.
    for (const auto& c : cases) {
        RecReader reader(kStations, 4, nullptr, true);
        EXPECT_EQ(reader.CData::Update(c.oid, c.requested, Text("v")), c.stored) << c.name;
        // The value did not pass through the delivery object here, and this direct call closes the
        // walk in each case, even where a value was stored. In packets, a value keeps the walk
        // open.
        reader.UpdateFinished();
        ASSERT_EQ(reader.walks.size(), 1u) << c.name;
        std::string rows;
        for (const std::string& r : reader.walks[0])
            rows += r;
        EXPECT_EQ(rows, c.row) << c.name;
    }
}

TEST(ReaderUpdate, AnUnknownIndexTypeIsTraced)
{
    // Type 7 comes from the last table entry. The value is refused with a result of 0, and no
    // empty row may be left behind for index 1.
    RecReader reader(kStations, 4, nullptr, true);
    TraceCapture trace;
    EXPECT_EQ(reader.CData::Update("1.1.3.32.1.7.1", "1.1.3.32.1.7", Number(1)), 0);
    EXPECT_NE(trace.Text().find("Unsupported OID index type!"), std::string::npos);
    EXPECT_EQ(reader.RowCount(), 0u);
}

// Hands the reader one packet through its delivery object.
void Packet(RecReader& reader, const std::vector<std::pair<const char*, const char*>>& values)
{
    // A null first member stands for an end marker; the second is the OID that was asked for. All
    // values are queued before the one Flush, so the reader sees them as a single packet.
    for (const auto& v : values)
        reader.GetDelivery()->Queue(new CUpdateOIDs(v.first, v.second, Text("x")));
    // The queue is emptied after the flush, so the next packet starts without these values.
    reader.GetDelivery()->Flush();
    reader.GetDelivery()->ClearQueue();
}

TEST(CompletionRule, AWalkCompletesAtThePacketOfEndMarkersOnly)
{
    // Each request names the row delivered before it, and just the first one names the column
    // itself. With one table entry in use, a row has a single cell, as in "1|x".
    const char* col = "1.1.3.32.1.4";
    RecReader reader(kStations, 1, nullptr, true);
    Packet(reader, {{"1.1.3.32.1.4.1", col}});
    Packet(reader, {{"1.1.3.32.1.4.2", "1.1.3.32.1.4.1"}});
    Packet(reader, {{"1.1.3.32.1.4.3", "1.1.3.32.1.4.2"}});
    EXPECT_TRUE(reader.walks.empty());
    // An end marker has no received OID, but it still carries the requested one, here the last
    // row. This packet holds no value, which is what completes the walk.
    Packet(reader, {{nullptr, "1.1.3.32.1.4.3"}});
    ASSERT_EQ(reader.walks.size(), 1u);
    EXPECT_EQ(reader.walks[0], (std::vector<std::string>{"1|x", "2|x", "3|x"}));
    // the next walk brings two rows: only those are left
    Packet(reader, {{"1.1.3.32.1.4.1", col}});
    // The answer to row 1 is now row 3. Row 2 from the walk before must not survive in the list.
    Packet(reader, {{"1.1.3.32.1.4.3", "1.1.3.32.1.4.1"}});
    Packet(reader, {{nullptr, "1.1.3.32.1.4.3"}});
    ASSERT_EQ(reader.walks.size(), 2u);
    EXPECT_EQ(reader.walks[1], (std::vector<std::string>{"1|x", "3|x"}));
    // an empty table completes with no rows
    Packet(reader, {{nullptr, col}});
    ASSERT_EQ(reader.walks.size(), 3u);
    EXPECT_TRUE(reader.walks[2].empty());
    // The count goes up once per packet, not per walk: 4 packets for the first walk, 3 for the
    // second and 1 for the empty table.
    EXPECT_EQ(reader.finished, 8);
}

TEST(CompletionRule, AValueWithoutAnyOidIsTracedAndIgnored)
{
    RecReader reader(kStations, 1, nullptr, true);
    TraceCapture trace;
    // Without a received or a requested OID the value cannot be matched to an entry.
    Packet(reader, {{nullptr, nullptr}});
    EXPECT_NE(trace.Text().find("No requested OID!"), std::string::npos);
    // the packet carried no value: it counts as the end of a walk
    EXPECT_EQ(reader.walks.size(), 1u);
}

TEST(RowList, FindOrCreateAndIteration)
{
    CListTableRow rows(2);
    // Integer index 0 and a null text are no valid keys; both give null, so callers have to check
    // the result.
    EXPECT_EQ(rows.FindOrCreateInt(0), nullptr);
    EXPECT_EQ(rows.FindOrCreateText(nullptr), nullptr);
    VarValue* a = rows.FindOrCreateInt(5);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(rows.FindOrCreateInt(5), a);
    // Integer 5 and text "5" are different keys and get rows of their own, which makes the count
    // 2.
    EXPECT_NE(rows.FindOrCreateText("5"), a);
    EXPECT_EQ(rows.GetCount(), 2u);
    ASSERT_TRUE(rows.GetTableRowIterStart());
    TraceCapture trace;
    // a walk that is still running is replaced
    EXPECT_TRUE(rows.GetTableRowIterStart());
    EXPECT_NE(trace.Text().find("The iterator of this list is already set!"), std::string::npos);
    // Counting both rows shows that the second start began again at the first row.
    int n = 0;
    while (rows.IterNext())
        ++n;
    EXPECT_EQ(n, 2);
}

TEST(RowList, AWalkKeepsABoundedNumberOfRows)
{
    CListTableRow rows(1);
    // The loop creates one row less than the limit, and the text row takes the last place. Integer
    // and text rows therefore count against the same limit.
    for (uint32_t i = 1; i < WLAN_TABLE_ROWS_MAX; ++i)
        ASSERT_NE(rows.FindOrCreateInt(i), nullptr);
    ASSERT_NE(rows.FindOrCreateText("last"), nullptr);
    TraceCapture trace;
    // At the limit a new key of either kind gets null and the list does not grow.
    EXPECT_EQ(rows.FindOrCreateInt(WLAN_TABLE_ROWS_MAX), nullptr);
    EXPECT_EQ(rows.FindOrCreateText("more"), nullptr);
    EXPECT_NE(rows.FindOrCreateInt(7), nullptr);  // rows already kept still take values
    EXPECT_EQ(rows.GetCount(), WLAN_TABLE_ROWS_MAX);
    EXPECT_NE(trace.Text().find("further rows are dropped"), std::string::npos);
    // the next walk starts empty
    rows.Clear();
    // The index that was refused above is accepted again once Clear has emptied the list.
    EXPECT_NE(rows.FindOrCreateInt(WLAN_TABLE_ROWS_MAX), nullptr);
}

}  // namespace
