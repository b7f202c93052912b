// Tagged values: ownership of texts and octet strings across copies, moves and clears.
#include "util/VarValue.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Drives VarValue through its setters, copies, moves and Clear, and reads the public union beside
// the accessors. Comparing raw pointers there tells a separate copy from a shared buffer, which
// equal contents could not show. The last test pins down number splitting, address byte order, the
// 16-byte size and the VarOctets helper pair.
TEST(VarValue, CopiesOwnTheirHeapPart)
{
    VarValue text;
    ASSERT_TRUE(text.SetText("abc"));
    VarValue copy = text;
    EXPECT_NE(copy.u.str, text.u.str) << "a copy has its own text";
    EXPECT_STREQ(copy.Text(), "abc");
    text.SetText("changed");
    EXPECT_STREQ(copy.Text(), "abc");

    VarValue oct;
    const uint8_t bytes[] = {0, 1, 2, 0xFF};
    ASSERT_TRUE(oct.SetOctets(bytes, 4));
    // Declared first and assigned afterwards, so this runs copy assignment, while the text above
    // went through the copy constructor.
    VarValue oct2;
    oct2 = oct;
    ASSERT_NE(oct2.Octets(), nullptr);
    EXPECT_NE(oct2.u.octets, oct.u.octets);
    EXPECT_NE(oct2.u.octets->bytes, oct.u.octets->bytes);
    EXPECT_EQ(oct2.Octets()->length, 4u);
    EXPECT_EQ(oct2.Octets()->bytes[3], 0xFF);

    oct2 = oct2;  // self-assignment keeps the value
    EXPECT_EQ(oct2.Octets()->length, 4u);
    oct2 = copy;  // a text replaces an octet string
    EXPECT_STREQ(oct2.Text(), "abc");
    EXPECT_EQ(oct2.Octets(), nullptr);
}

TEST(VarValue, MovesAndClears)
{
    VarValue a;
    a.SetText("moved");
    // Taken before the move: finding the same address in b shows that the buffer was handed over,
    // not duplicated.
    char* heap = a.u.str;
    VarValue b = std::move(a);
    EXPECT_EQ(b.u.str, heap);
    EXPECT_TRUE(a.IsVoid());
    b.Clear();
    EXPECT_TRUE(b.IsVoid());
    EXPECT_EQ(b.Number64(), 0u);

    std::vector<VarValue> values(3);
    values[0].SetNumber(7);
    values[1].SetOctets(nullptr, 0);
    values[2].SetText("x");
    std::vector<VarValue> grown = values;
    grown.resize(100);
    EXPECT_EQ(grown[0].Number64(), 7u);
    EXPECT_EQ(grown[1].Octets()->length, 0u);
    EXPECT_STREQ(grown[2].Text(), "x");
}

TEST(VarValue, NumbersAndAddresses)
{
    VarValue v;
    // The value needs 33 bits, so one bit lands in high and 0x23456789 stays in low.
    v.SetNumber64(0x123456789ull);
    EXPECT_EQ(v.type, VAR_UINT64);
    EXPECT_EQ(v.u.num64.low, 0x23456789u);
    EXPECT_EQ(v.u.num64.high, 1u);
    EXPECT_EQ(v.Number64(), 0x123456789ull);
    const uint8_t addr[] = {192, 168, 1, 2};
    v.SetIpAddr(addr);
    // The first byte becomes the most significant: 192 is 0xC0, 168 is 0xA8.
    EXPECT_EQ(v.IpHostOrder(), 0xC0A80102u);
    EXPECT_EQ(v.Number64(), 0u);
    EXPECT_EQ(sizeof(VarValue), 16u);

    VarOctets o;
    ASSERT_TRUE(VarOctetsInit(o, 3, "abc"));
    EXPECT_EQ(o.length, 3u);
    VarOctetsFree(o);
    EXPECT_EQ(o.bytes, nullptr);
}

}  // namespace
