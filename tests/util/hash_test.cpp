// Hash table: slot counts, the string hash, chains, replacement with the destroy
// callback, building from pairs and destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "util/uhash.h"

namespace {

std::vector<std::string> g_destroyed;

void gRecordDestroy(void* value)
{
    g_destroyed.push_back(static_cast<const char*>(value));
}

TEST(HashCreate, SlotCounts)
{
    struct Case {
        uint32_t count;
        uint32_t slots;
    } cases[] = {
        {0, 5003},
        {1, 5003},
        {1667, 5003},
        {1668, 5009},  // 5004 made odd: 5005 = 5 * 7 * 11 * 13, 5007 = 3 * 1669
        {2000, 6007},
        {10000, 30011},
        // 5040 made odd is 71 * 71: the trial division stops before the divisor 71
        {1680, 5041},
    };
    for (const Case& c : cases) {
        UTIL_HASH* h = xUtilHashCreate(c.count);
        ASSERT_NE(nullptr, h) << c.count;
        EXPECT_EQ(c.slots, h->size) << c.count;
        xUtilHashDestroy(&h);
        EXPECT_EQ(nullptr, h);
    }
}

TEST(HashString, LittleEndianWordSum)
{
    EXPECT_EQ(0u, xUtilHashString(""));
    EXPECT_EQ(0x61u, xUtilHashString("a"));
    EXPECT_EQ(0x00636261u, xUtilHashString("abc"));
    EXPECT_EQ(0x64636261u, xUtilHashString("abcd"));
    EXPECT_EQ(0x64636261u + 0x65u, xUtilHashString("abcde"));
    // wrap-around of the 32-bit sum
    EXPECT_EQ(0xffffffffu + 0xffffffffu, xUtilHashString("\xff\xff\xff\xff\xff\xff\xff\xff"));
}

TEST(HashTable, AddGetSetAndDestroyCallback)
{
    g_destroyed.clear();
    UTIL_HASH* h = xUtilHashCreate(10);
    ASSERT_NE(nullptr, h);
    xUtilHashSetDestroyFn(h, gRecordDestroy);
    static char one[] = "one", two[] = "two", three[] = "three", four[] = "four", empty[] = "empty";

    EXPECT_TRUE(xUtilHashAdd(h, "key", one));
    EXPECT_TRUE(xUtilHashAdd(h, "key", two));  // no search for an equal key
    EXPECT_EQ(one, xUtilHashGet(h, "key"));
    EXPECT_EQ(nullptr, xUtilHashGet(h, "KEY"));  // exact comparison
    EXPECT_EQ(nullptr, xUtilHashGet(h, "missing"));

    // Set replaces the first node's value only, handing the old value to the callback
    EXPECT_TRUE(xUtilHashSet(h, "key", three));
    EXPECT_EQ(three, xUtilHashGet(h, "key"));
    EXPECT_EQ(std::vector<std::string>{"one"}, g_destroyed);

    // setting the value it already holds must not destroy it
    EXPECT_TRUE(xUtilHashSet(h, "key", three));
    EXPECT_EQ(std::vector<std::string>{"one"}, g_destroyed);

    EXPECT_TRUE(xUtilHashSet(h, "new", four));  // absent: added
    EXPECT_EQ(four, xUtilHashGet(h, "new"));

    // the empty key can be stored but never found
    EXPECT_TRUE(xUtilHashAdd(h, "", empty));
    EXPECT_EQ(nullptr, xUtilHashGet(h, ""));

    EXPECT_FALSE(xUtilHashAdd(h, nullptr, one));
    EXPECT_FALSE(xUtilHashAdd(nullptr, "k", one));
    EXPECT_FALSE(xUtilHashSet(nullptr, "k", one));
    EXPECT_EQ(nullptr, xUtilHashGet(nullptr, "k"));
    EXPECT_EQ(nullptr, xUtilHashGet(h, nullptr));

    g_destroyed.clear();
    xUtilHashDestroy(&h);
    EXPECT_EQ(nullptr, h);
    std::vector<std::string> expect = {"three", "two", "four", "empty"};
    std::sort(g_destroyed.begin(), g_destroyed.end());
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(expect, g_destroyed);
    xUtilHashDestroy(&h);  // a null table is left alone
}

TEST(HashTable, CollidingKeysShareAChainInOrder)
{
    // the same two words in the other order give the same sum
    UTIL_HASH* h = xUtilHashCreate(1);
    ASSERT_NE(nullptr, h);
    ASSERT_EQ(xUtilHashString("abcdefgh"), xUtilHashString("efghabcd"));
    static char x[] = "x", y[] = "y";
    EXPECT_TRUE(xUtilHashAdd(h, "abcdefgh", x));
    EXPECT_TRUE(xUtilHashAdd(h, "efghabcd", y));
    EXPECT_EQ(x, xUtilHashGet(h, "abcdefgh"));
    EXPECT_EQ(y, xUtilHashGet(h, "efghabcd"));
    UTIL_HASH_NODE* head = h->buckets[xUtilHashString("abcdefgh") % h->size];
    ASSERT_NE(nullptr, head);
    EXPECT_STREQ("abcdefgh", head->key);
    ASSERT_NE(nullptr, head->next);
    EXPECT_STREQ("efghabcd", head->next->key);
    xUtilHashDestroy(&h);
}

TEST(HashTable, CreateFromPairs)
{
    static char a[] = "A", b[] = "B", c[] = "C";
    UTIL_HASH_PAIR pairs[] = {{"device", a}, {"item", b}, {"device", c}, {nullptr, nullptr}};
    UTIL_HASH* h = xUtilHashCreateFrom(pairs);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(5003u, h->size);
    EXPECT_EQ(a, xUtilHashGet(h, "device"));  // array order: the first pair wins
    EXPECT_EQ(b, xUtilHashGet(h, "item"));
    xUtilHashDestroy(&h);

    UTIL_HASH_PAIR none[] = {{nullptr, nullptr}};
    h = xUtilHashCreateFrom(none);
    ASSERT_NE(nullptr, h);
    xUtilHashDestroy(&h);
    EXPECT_EQ(nullptr, xUtilHashCreateFrom(nullptr));
}

TEST(HashTable, ManyKeys)
{
    UTIL_HASH* h = xUtilHashCreate(3000);
    ASSERT_NE(nullptr, h);
    std::vector<std::string> keys;
    for (int i = 0; i < 3000; ++i)
        keys.push_back("key" + std::to_string(i));
    for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_TRUE(xUtilHashSet(h, keys[i].c_str(), reinterpret_cast<void*>(i + 1)));
    for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(reinterpret_cast<void*>(i + 1), xUtilHashGet(h, keys[i].c_str())) << keys[i];
    xUtilHashDestroy(&h);
}

}  // namespace
