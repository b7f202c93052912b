// Multi-strings: counting, lookup, in-place edits and iteration.
#include "util/umultistr.h"
#include "util/ulist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a multi-string in a roomy buffer.
struct Buf {
    char data[128];
    // The buffer must hold a valid empty list before the first append, because append extends
    // whatever list it finds there. The elements go in one by one, so Buf({"a", "bc"}) yields a,
    // 0, b, c, 0, 0.
    explicit Buf(std::initializer_list<const char*> elements)
    {
        // The 0x7f filler makes stray writes visible: the byte behind the list's closing zero
        // keeps this value unless an edit writes too far.
        std::fill(std::begin(data), std::end(data), '\x7f');
        data[0] = '\0';
        for (const char* e : elements) xUtilMultiStrAppend(data, e);
    }
};

// The elements in order.
std::vector<std::string> Elements(const char* list)
{
    std::vector<std::string> out;
    // Stepping by strlen plus one lands on the next element or on the closing zero, which reads as
    // an empty string and ends the walk. An empty element could therefore not be told from the
    // end.
    for (const char* p = list; *p; p += strlen(p) + 1) out.push_back(p);
    return out;
}

using V = std::vector<std::string>;

TEST(MultiStr, CountGetFindSize)
{
    const char empty[] = "";
    // The explicit zero ends "three", and the zero that the compiler adds to the literal closes
    // the list. That makes 4 + 4 + 6 + 1 = 15 bytes, the same as sizeof.
    const char three[] = "one\0Two\0three\0";
    EXPECT_EQ(xUtilMultiStrCount(nullptr), 0u);
    EXPECT_EQ(xUtilMultiStrCount(empty), 0u);
    EXPECT_EQ(xUtilMultiStrCount(three), 3u);
    // A null list has size 0, while an empty list still has its closing zero and so has size 1.
    EXPECT_EQ(xUtilMultiStrSize(nullptr), 0u);
    EXPECT_EQ(xUtilMultiStrSize(empty), 1u);
    EXPECT_EQ(xUtilMultiStrSize(three), sizeof(three));
    EXPECT_STREQ(xUtilMultiStrGet(three, 0), "one");
    EXPECT_STREQ(xUtilMultiStrGet(three, 2), "three");
    EXPECT_EQ(xUtilMultiStrGet(three, 3), nullptr);
    EXPECT_EQ(xUtilMultiStrGet(empty, 0), nullptr);
    EXPECT_EQ(xUtilMultiStrGet(nullptr, 0), nullptr);
    // The search ignores case but compares whole elements, so "TWO" gives index 1 and "thre" does
    // not match "three".
    EXPECT_EQ(xUtilMultiStrFind(three, "TWO"), 1);
    EXPECT_EQ(xUtilMultiStrFind(three, "thre"), -1);
    // The closing zero is not an element, so even an empty search text finds nothing in an empty
    // list.
    EXPECT_EQ(xUtilMultiStrFind(empty, ""), -1);
    EXPECT_EQ(xUtilMultiStrFind(nullptr, "one"), -1);
}

TEST(MultiStr, PairValueOfTheFirstPairCut)
{
    // a value that reads like the name is no name; the first pair counts; a name without value
    const char pairs[] = "Mode\0Type\0TYPE\0EventTableWLC-and-more\0Type\0EventTableAP\0Last\0";
    // Read in twos, the list gives Mode=Type, TYPE=EventTableWLC-and-more, Type=EventTableAP and a
    // lone Last. A search that stepped by one element would stop at the value "Type" and return
    // "TYPE".
    const struct {
        const char* name;
        size_t size;
        bool found;
        const char* value;
    } cases[] = {
        {"type", 16, true, "EventTableWLC-a"},
        {"Mode", 16, true, "Type"},
        {"Last", 16, false, "unchanged"},
        {"Other", 16, false, "unchanged"},
        {"Type", 1, true, ""},
    };
    for (const auto& c : cases) {
        // The preset text shows that a failed lookup leaves the buffer alone. A successful one
        // cuts the value to size minus one characters: size 16 keeps the 15 of "EventTableWLC-a",
        // and size 1 leaves just the terminator but still counts as found.
        char value[32] = "unchanged";
        EXPECT_EQ(c.found, xUtilMultiStrPairValue(pairs, c.name, value, c.size)) << c.name;
        EXPECT_STREQ(c.value, value) << c.name;
    }
    char value[8] = "same";
    EXPECT_FALSE(xUtilMultiStrPairValue(nullptr, "Type", value, sizeof value));
    EXPECT_STREQ("same", value);
}

TEST(MultiStr, AppendInPlace)
{
    Buf b({});
    EXPECT_EQ(xUtilMultiStrAppend(b.data, "a"), b.data);
    // An empty element adds nothing, since its zero would read as the end of the list.
    xUtilMultiStrAppend(b.data, "");
    xUtilMultiStrAppend(b.data, "bc");
    EXPECT_EQ(Elements(b.data), (V{"a", "bc"}));
    // The six bytes are a, 0, b, c, 0 and the closing 0, so index 6 is the first byte outside the
    // list.
    EXPECT_EQ(xUtilMultiStrSize(b.data), 6u);
    EXPECT_EQ(b.data[6], '\x7f');  // nothing written past the new end

    // The number is an upper limit: "defg" with 2 adds "de", and "h" with 5 stops at its own
    // terminator. A limit of 0 or an empty text adds nothing, which leaves 2 + 3 + 3 + 2 + 1 = 11
    // bytes.
    xUtilMultiStrAppendN(b.data, "defg", 2);
    xUtilMultiStrAppendN(b.data, "h", 5);
    xUtilMultiStrAppendN(b.data, "ijk", 0);
    xUtilMultiStrAppendN(b.data, "", 3);
    EXPECT_EQ(Elements(b.data), (V{"a", "bc", "de", "h"}));
    EXPECT_EQ(xUtilMultiStrSize(b.data), 11u);
    EXPECT_EQ(xUtilMultiStrAppend(nullptr, "x"), nullptr);
}

TEST(MultiStr, InsertAndDeleteTable)
{
    struct Case {
        V list;
        V other;
        unsigned n;
        V after;
    };
    // The index names the element before which the other list goes. An index past the end, such as
    // 9 in a list of two, appends instead of failing.
    const Case inserts[] = {
        {{"a", "b"}, {"x", "y"}, 0, {"x", "y", "a", "b"}},
        {{"a", "b"}, {"x"}, 1, {"a", "x", "b"}},
        {{"a", "b"}, {"x"}, 2, {"a", "b", "x"}},
        {{"a", "b"}, {"x"}, 9, {"a", "b", "x"}},
        {{}, {"x", "y"}, 0, {"x", "y"}},
        {{"a"}, {}, 0, {"a"}},
    };
    for (const Case& c : inserts) {
        Buf list({}), other({});
        for (auto& s : c.list) xUtilMultiStrAppend(list.data, s.c_str());
        for (auto& s : c.other) xUtilMultiStrAppend(other.data, s.c_str());
        EXPECT_TRUE(xUtilMultiStrInsert(list.data, other.data, c.n));
        EXPECT_EQ(Elements(list.data), c.after);
        // The byte right after the new end must still be filler, so moving the tail up wrote no
        // more than the list needs.
        EXPECT_EQ(list.data[xUtilMultiStrSize(list.data)], '\x7f');
    }
    Buf b({"a"});
    // Having nothing to insert counts as success, but having no target list is a failure.
    EXPECT_TRUE(xUtilMultiStrInsert(b.data, nullptr, 0));
    EXPECT_FALSE(xUtilMultiStrInsert(nullptr, b.data, 0));

    Buf d({"a", "bb", "c"});
    EXPECT_FALSE(xUtilMultiStrDelete(d.data, 3));
    EXPECT_TRUE(xUtilMultiStrDelete(d.data, 1));
    EXPECT_EQ(Elements(d.data), (V{"a", "c"}));
    // Index 1 works twice because "c" moved down into the place of "bb".
    EXPECT_TRUE(xUtilMultiStrDelete(d.data, 1));
    EXPECT_TRUE(xUtilMultiStrDelete(d.data, 0));
    EXPECT_EQ(xUtilMultiStrSize(d.data), 1u);
    EXPECT_FALSE(xUtilMultiStrDelete(d.data, 0));
    EXPECT_FALSE(xUtilMultiStrDelete(nullptr, 0));
}

TEST(MultiStr, DupAndCopyTakeTheWholeList)
{
    Buf b({"x", "yz"});
    char* dup = xUtilMultiStrDup(b.data);
    ASSERT_NE(dup, nullptr);
    // The explicit length of 6 makes the comparison cover the inner zeros and the closing one; a
    // plain C string comparison would end after "x".
    EXPECT_EQ(std::string(dup, 6), std::string("x\0yz\0\0", 6));
    xUtilFree(dup);
    EXPECT_EQ(xUtilMultiStrDup(nullptr), nullptr);

    char target[8];
    std::fill(std::begin(target), std::end(target), '\x7f');
    xUtilMultiStrCopy(target, b.data);
    // The seventh byte is still filler, so the copy wrote exactly the six bytes of the list.
    EXPECT_EQ(std::string(target, 7), std::string("x\0yz\0\0\x7f", 7));
}

TEST(MultiStr, Iteration)
{
    Buf b({"a", "b", "c", "d"});
    UTIL_MULTISTR_ITER it;
    // The last argument is the number of elements to skip: 1 starts at "b", whose offset is 2
    // because "a" and its zero come before it. The next call skips "c" and returns "d".
    EXPECT_STREQ(xUtilMultiStrIterFirst(&it, b.data, 1), "b");
    EXPECT_EQ(it.offset, 2);
    EXPECT_STREQ(xUtilMultiStrIterNext(&it, 1), "d");
    EXPECT_EQ(xUtilMultiStrIterNext(&it, 0), nullptr);
    EXPECT_EQ(it.offset, -1);
    // without a current element the walk goes to element skip
    EXPECT_STREQ(xUtilMultiStrIterNext(&it, 2), "c");
    EXPECT_EQ(xUtilMultiStrIterNext(&it, 5), nullptr);

    EXPECT_EQ(xUtilMultiStrIterFirst(&it, b.data, 4), nullptr);
    EXPECT_EQ(it.offset, -1);

    std::string walked;
    for (const char* e = xUtilMultiStrIterFirst(&it, b.data, 0); e; e = xUtilMultiStrIterNext(&it, 0))
        walked += e;
    EXPECT_EQ(walked, "abcd");

    const char empty[] = "";
    // On an empty list the first call with skip 0 returns a pointer to an empty string, not null.
    // A loop like the one above would therefore run its body once with "".
    const char* first = xUtilMultiStrIterFirst(&it, empty, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "");
    EXPECT_EQ(xUtilMultiStrIterNext(&it, 0), nullptr);
    EXPECT_EQ(xUtilMultiStrIterFirst(&it, empty, 1), nullptr);
    EXPECT_EQ(xUtilMultiStrIterFirst(&it, nullptr, 0), nullptr);
    EXPECT_EQ(xUtilMultiStrIterNext(&it, 0), nullptr);
}

}  // namespace
