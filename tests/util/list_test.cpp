// Lists, list iterators and the list class with its single iteration slot.
#include "util/CListCommon.h"
#include "util/ulist.h"
#include "util/utrace.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace {

// Count, head, tail and links agree.
void ExpectSound(const UTIL_LIST* list)
{
    // Nodes are counted by following next from the head, so the stored count and tail are checked
    // against the links themselves and not against each other.
    uint32_t nodes = 0;
    const UTIL_LIST_NODE* last = nullptr;
    for (const UTIL_LIST_NODE* n = list->head; n; n = n->next) {
        nodes++;
        last = n;
    }
    EXPECT_EQ(list->count, nodes);
    EXPECT_EQ(list->tail, last);
    // Head and count must turn empty together. For an empty list the check above has already
    // required a null tail, because last is still null when the loop never runs.
    EXPECT_EQ(list->head == nullptr, list->count == 0);
    if (list->tail) {
        // The expectations above do not stop the function, so this still runs with a wrong tail
        // and shows whether other nodes hang behind it.
        EXPECT_EQ(list->tail->next, nullptr);
    }
}

// Reads every data pointer as an int, so it suits lists whose elements come from V(). The values
// are copied out in head-to-tail order, which lets a test compare order and content in one step.
std::vector<int> Contents(const UTIL_LIST* list)
{
    std::vector<int> out;
    for (const UTIL_LIST_NODE* n = list->head; n; n = n->next) out.push_back(*static_cast<int*>(n->data));
    return out;
}

// Destroy callback that counts calls per data pointer.
std::map<void*, int> g_destroyed;
// Nothing is freed here: the elements lie in the static array g_vals. A destroyed element can
// therefore still be read or added again, and a second call for it shows up as a count of 2
// instead of a crash.
void CountDestroy(void* data)
{
    g_destroyed[data]++;
}

// Every value equals its index, so V(3) points to the int 3 and a test can name an element by
// number and still compare addresses.
int g_vals[8] = {0, 1, 2, 3, 4, 5, 6, 7};
// The index is not checked; it has to stay within 0 to 7.
void* V(int i)
{
    return &g_vals[i];
}

// Relies on xUtilListSetDestroyFn handing back the list it was given. The caller must destroy the
// result, and doing so counts the remaining elements in g_destroyed.
UTIL_LIST* ListOf(std::initializer_list<int> items)
{
    UTIL_LIST* list = xUtilListSetDestroyFn(xUtilListCreate(), CountDestroy);
    for (int i : items) xUtilListAppend(list, V(i));
    return list;
}

class ListTest : public ::testing::Test {
protected:
    // The map is global and would otherwise carry the counts of one test into the next.
    void SetUp() override { g_destroyed.clear(); }
};

TEST_F(ListTest, OperationsKeepOrderAndInvariants)
{
    struct Case {
        const char* what;
        std::vector<int> start;
        // A plain function pointer, so the lambdas in the table can't capture anything and have to
        // report through a static variable.
        void (*op)(UTIL_LIST*);
        int result;  // of the operation, -1 when it has none
        std::vector<int> after;
        std::vector<int> destroyed;
    };
    // Static because a lambda without captures can still reach it, while an ordinary local would
    // be out of its reach.
    static int lastResult;
    const Case cases[] = {
        {"append keeps order", {1, 2, 3}, [](UTIL_LIST* l) { lastResult = xUtilListAppend(l, V(4)); }, 1,
         {1, 2, 3, 4}, {}},
        {"append null adds nothing", {1}, [](UTIL_LIST* l) { lastResult = xUtilListAppend(l, nullptr); }, 0,
         {1}, {}},
        {"remove head", {1, 2, 3}, [](UTIL_LIST* l) { lastResult = xUtilListRemoveAt(l, 0); }, 1, {2, 3}, {1}},
        {"remove middle", {1, 2, 3}, [](UTIL_LIST* l) { lastResult = xUtilListRemoveAt(l, 1); }, 1, {1, 3},
         {2}},
        {"remove tail then append links behind the new tail", {1, 2, 3},
         [](UTIL_LIST* l) { lastResult = xUtilListRemoveAt(l, 2) + xUtilListAppend(l, V(5)); }, 2, {1, 2, 5},
         {3}},
        {"remove only element", {1}, [](UTIL_LIST* l) { lastResult = xUtilListRemoveAt(l, 0); }, 1, {}, {1}},
        {"remove past the end", {1, 2}, [](UTIL_LIST* l) { lastResult = xUtilListRemoveAt(l, 2); }, 0, {1, 2},
         {}},
        {"remove by key takes the first match", {1, 2, 1},
         [](UTIL_LIST* l) { lastResult = xUtilListRemove(l, V(1), 0); }, 1, {2, 1}, {1}},
        {"remove unknown key", {1, 2}, [](UTIL_LIST* l) { lastResult = xUtilListRemove(l, V(3), 0); }, 0,
         {1, 2}, {}},
        {"remove null key", {1, 2}, [](UTIL_LIST* l) { lastResult = xUtilListRemove(l, nullptr, 0); }, 0,
         {1, 2}, {}},
        {"clear destroys from the head and stays usable", {1, 2, 3},
         [](UTIL_LIST* l) {
             xUtilListClear(l);
             lastResult = xUtilListAppend(l, V(4));
         },
         1, {4}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp clears the map once per test, but this loop runs many cases within one test.
        g_destroyed.clear();
        UTIL_LIST* list = xUtilListSetDestroyFn(xUtilListCreate(), CountDestroy);
        for (int i : c.start) xUtilListAppend(list, V(i));
        // A value that the listed operations do not return, so a case that forgets to store its
        // result fails.
        lastResult = -1;
        c.op(list);
        EXPECT_EQ(lastResult, c.result);
        EXPECT_EQ(Contents(list), c.after);
        ExpectSound(list);
        std::map<void*, int> want;
        // Builds the expected calls per pointer. For "remove by key takes the first match" that is
        // one call for V(1), although the same pointer is still in the list as its last element.
        // Comparing whole maps also catches calls for elements not named in the case.
        for (int i : c.destroyed) want[V(i)]++;
        EXPECT_EQ(g_destroyed, want);
        // With the callback gone, destroying the list releases the remaining elements without
        // adding them to the counts.
        xUtilListSetDestroyFn(list, nullptr);
        xUtilListDestroy(list);
    }
}

TEST_F(ListTest, CreateFromArgsSkipsNullPointers)
{
    // The 5 counts the arguments including both nulls, so three elements remain and the indices
    // close up: V(2), passed fifth, is found at index 2.
    UTIL_LIST* list = xUtilListCreateFromArgs(5, V(3), nullptr, V(1), nullptr, V(2));
    EXPECT_EQ(Contents(list), (std::vector<int>{3, 1, 2}));
    ExpectSound(list);
    EXPECT_EQ(xUtilListGetAt(list, 0), V(3));
    EXPECT_EQ(xUtilListGetAt(list, 2), V(2));
    // Index 3 equals the count and is the first one past the end.
    EXPECT_EQ(xUtilListGetAt(list, 3), nullptr);
    xUtilListDestroy(list);
}

TEST_F(ListTest, DestroyCallbackRunsOncePerElementAndSkipsNoOwnership)
{
    UTIL_LIST* list = ListOf({1, 2, 3, 4, 5});
    // Four ways of losing an element follow one another: by key takes 2, by index takes 1, the
    // iterator then stands on 3 and removes it, and destroying the list takes 4 and 5. Each of the
    // five must be counted exactly once.
    xUtilListRemove(list, V(2), 0);
    xUtilListRemoveAt(list, 0);
    UTIL_LIST_ITER* it = xUtilListIterBegin(list);
    xUtilListIterRemove(it);
    // The iterator is a separate allocation that the caller frees; this is done while its list
    // still exists.
    xUtilFree(it);
    xUtilListDestroy(list);
    for (int i = 1; i <= 5; i++) EXPECT_EQ(g_destroyed[V(i)], 1) << i;

    g_destroyed.clear();
    // Without a destroy callback the list does not own its elements, so destroying it must leave
    // them alone.
    UTIL_LIST* plain = xUtilListCreate();
    xUtilListAppend(plain, V(1));
    xUtilListDestroy(plain);
    EXPECT_TRUE(g_destroyed.empty());
}

TEST_F(ListTest, DestroyCallbackSeesElementAlreadyUnlinked)
{
    // The callback is a lambda without captures and receives just the data pointer, so the list
    // and the observations have to be static.
    static UTIL_LIST* watched;
    static uint32_t countSeen;
    static void* headSeen;
    watched = xUtilListCreateFromArgs(2, V(1), V(2));
    xUtilListSetDestroyFn(watched, [](void*) {
        countSeen = watched->count;
        // The head is null when the last element goes, hence the test before reading its data.
        headSeen = watched->head ? watched->head->data : nullptr;
    });
    xUtilListRemoveAt(watched, 0);
    // Had the callback run before the unlinking, it would have seen a count of 2 and V(1) at the
    // head.
    EXPECT_EQ(countSeen, 1u);
    EXPECT_EQ(headSeen, V(2));
    // Taken off before the list is destroyed, because the callback reads the list through watched
    // and must not do so during the teardown.
    xUtilListSetDestroyFn(watched, nullptr);
    xUtilListDestroy(watched);
}

TEST_F(ListTest, RemovalDuringWalkVisitsEachElementOnce)
{
    // remove every element
    UTIL_LIST* list = ListOf({1, 2, 3, 4});
    std::vector<int> visited;
    UTIL_LIST_ITER* it = xUtilListIterBegin(list);
    // The loop body comes before the first step because IterBegin already stands on the first
    // element. This form needs a list that is not empty.
    do {
        visited.push_back(*static_cast<int*>(xUtilListIterGet(it)));
        // Removing steps the iterator back to the predecessor. After 1 is removed there is none,
        // so the iterator stands before the first element and the next step reaches 2, the new
        // head.
        EXPECT_EQ(xUtilListIterRemove(it), 1);
        ExpectSound(list);
    } while (xUtilListIterNext(it));
    xUtilFree(it);
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(xUtilListCount(list), 0u);
    ExpectSound(list);
    EXPECT_EQ(g_destroyed.size(), 4u);

    // remove the odd ones; the walk still sees every element, the tail moves back
    xUtilListAppend(list, V(1));
    xUtilListAppend(list, V(2));
    xUtilListAppend(list, V(3));
    visited.clear();
    // The list was emptied through an iterator and is filled again, so head and tail must both
    // have been reset by the last removal.
    it = xUtilListIterBegin(list);
    do {
        int v = *static_cast<int*>(xUtilListIterGet(it));
        visited.push_back(v);
        // 1 goes and the iterator falls back before the head; 2 stays; 3 goes and the iterator
        // falls back to 2, from where the next step finds nothing and ends the walk.
        if (v % 2) xUtilListIterRemove(it);
    } while (xUtilListIterNext(it));
    xUtilFree(it);
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Contents(list), (std::vector<int>{2}));
    ExpectSound(list);
    // Shows that the tail moved back to 2 when 3 was removed: with a stale tail, 4 would not be
    // linked behind 2.
    xUtilListAppend(list, V(4));
    EXPECT_EQ(Contents(list), (std::vector<int>{2, 4}));
    xUtilListDestroy(list);
}

TEST_F(ListTest, IteratorEdges)
{
    UTIL_LIST* empty = xUtilListCreate();
    // Creating at index 0 needs an element there, while IterBegin below also accepts an empty list
    // and then stands before the first element.
    EXPECT_EQ(xUtilListIterCreate(empty, 0), nullptr);
    UTIL_LIST_ITER* it = xUtilListIterBegin(empty);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(xUtilListIterGet(it), nullptr);
    EXPECT_EQ(xUtilListIterNext(it), 0);
    EXPECT_EQ(xUtilListIterRemove(it), 0);
    // an element appended later is reached from the state before the first
    xUtilListAppend(empty, V(6));
    EXPECT_EQ(xUtilListIterNext(it), 1);
    EXPECT_EQ(xUtilListIterGet(it), V(6));
    EXPECT_EQ(xUtilListIterNext(it), 0);
    // A failed step leaves the iterator where it was, on the last element.
    EXPECT_EQ(xUtilListIterGet(it), V(6));
    xUtilFree(it);
    xUtilListDestroy(empty);

    UTIL_LIST* list = ListOf({1, 2, 3});
    EXPECT_EQ(xUtilListIterCreate(list, 3), nullptr);
    it = xUtilListIterCreate(list, 1);
    EXPECT_EQ(xUtilListIterGet(it), V(2));
    EXPECT_EQ(xUtilListIterRemove(it), 1);
    // The removed element's place is taken by its predecessor 1, so the following step goes to 3
    // and skips nothing.
    EXPECT_EQ(xUtilListIterGet(it), V(1));
    EXPECT_EQ(xUtilListIterNext(it), 1);
    EXPECT_EQ(xUtilListIterGet(it), V(3));
    xUtilFree(it);
    xUtilListDestroy(list);
}

TEST_F(ListTest, DefaultCompareMatchesIdentityAndOrdersByAddress)
{
    // Equal values at different addresses: the default comparison must tell them apart.
    int a = 7, b = 7;
    UTIL_LIST* list = xUtilListCreateFromArgs(1, &a);
    EXPECT_EQ(xUtilListFind(list, &a, 0), &a);
    EXPECT_EQ(xUtilListFind(list, &b, 0), nullptr);
    EXPECT_EQ(xUtilListRemove(list, &b, 0), 0);
    EXPECT_EQ(xUtilListCount(list), 1u);

    // addresses further apart than an int can hold keep their order
    void* low = reinterpret_cast<void*>(uintptr_t{0x10});
    // This is 0x10 below the top of the address range. Low minus high wraps around to 0x20, a
    // positive number, so a comparison by subtraction would order the two the wrong way round. The
    // pointers are compared but not read.
    void* high = reinterpret_cast<void*>(~uintptr_t{0} - 0xF);
    EXPECT_LT(list->compareFn(low, high, 0), 0);
    EXPECT_GT(list->compareFn(high, low, 0), 0);
    EXPECT_EQ(list->compareFn(high, high, 0), 0);
    xUtilListDestroy(list);
}

TEST_F(ListTest, CustomCompareGetsModeAndNullRestoresDefault)
{
    UTIL_LIST* list = ListOf({1, 2, 3});
    // mode is a threshold here: the first element above it matches
    xUtilListSetCompareFn(list, [](const void* data, const void*, uint32_t mode) {
        // Returning 0 means a match. With mode 1 the element 1 fails and 2 is the first match;
        // with mode 3 nothing is larger.
        return *static_cast<const int*>(data) > static_cast<int>(mode) ? 0 : 1;
    });
    // The callback ignores the key, but its address serves again below: under the default
    // comparison it belongs to no element and finds nothing.
    int key = 0;
    EXPECT_EQ(xUtilListFind(list, &key, 1), V(2));
    EXPECT_EQ(xUtilListFind(list, &key, 3), nullptr);
    EXPECT_EQ(xUtilListRemove(list, &key, 2), 1);
    EXPECT_EQ(Contents(list), (std::vector<int>{1, 2}));
    xUtilListSetCompareFn(list, nullptr);
    EXPECT_EQ(xUtilListFind(list, &key, 0), nullptr);
    EXPECT_EQ(xUtilListFind(list, V(2), 0), V(2));
    xUtilListDestroy(list);
}

TEST_F(ListTest, MoveAndMap)
{
    UTIL_LIST* source = xUtilListCreateFromArgs(2, V(1), V(2));
    UTIL_LIST* target = ListOf({});
    // The elements change lists without being destroyed, although target has a destroy callback
    // and source has none.
    xUtilListMove(target, source);
    EXPECT_EQ(Contents(target), (std::vector<int>{1, 2}));
    EXPECT_EQ(xUtilListCount(source), 0u);
    ExpectSound(source);
    ExpectSound(target);

    // a target that is not empty keeps its elements in front
    xUtilListAppend(source, V(3));
    xUtilListMove(target, source);
    EXPECT_EQ(Contents(target), (std::vector<int>{1, 2, 3}));
    ExpectSound(target);
    EXPECT_TRUE(g_destroyed.empty());

    // map: even values go to their successor, odd ones are dropped
    UTIL_LIST_MAP_FN next = [](void* d) -> void* {
        int v = *static_cast<int*>(d);
        // A null result drops the element from the mapping, so the destination gets no entry for
        // it.
        return v % 2 ? nullptr : V(v + 1);
    };
    xUtilListAppend(source, V(4));
    // Appends the mapped elements of target behind 4: 1 and 3 are odd and vanish, 2 becomes 3.
    // Target itself keeps its three elements.
    EXPECT_EQ(xUtilListMapAppend(source, target, next), source);
    EXPECT_EQ(Contents(source), (std::vector<int>{4, 3}));
    // Assigning first gives up the old content of target, which is where the three destroy calls
    // come from. Then 4 becomes 5 and 3 is dropped.
    EXPECT_EQ(xUtilListMapAssign(target, source, next), target);
    EXPECT_EQ(Contents(target), (std::vector<int>{5}));
    EXPECT_EQ(g_destroyed.size(), 3u);
    xUtilListDestroy(source);
    xUtilListDestroy(target);
}

TEST_F(ListTest, NullArgumentsDoNothing)
{
    // A null list is passed on as null, so nested calls like the one in ListOf carry it through.
    EXPECT_EQ(xUtilListSetDestroyFn(nullptr, CountDestroy), nullptr);
    xUtilListSetCompareFn(nullptr, nullptr);
    EXPECT_EQ(xUtilListCount(nullptr), 0u);
    EXPECT_EQ(xUtilListAppend(nullptr, V(1)), 0);
    EXPECT_EQ(xUtilListFind(nullptr, V(1), 0), nullptr);
    EXPECT_EQ(xUtilListRemove(nullptr, V(1), 0), 0);
    EXPECT_EQ(xUtilListRemoveAt(nullptr, 0), 0);
    EXPECT_EQ(xUtilListGetAt(nullptr, 0), nullptr);
    xUtilListClear(nullptr);
    xUtilListDestroy(nullptr);
    xUtilListMove(nullptr, nullptr);
    EXPECT_EQ(xUtilListIterCreate(nullptr, 0), nullptr);
    EXPECT_EQ(xUtilListIterBegin(nullptr), nullptr);
    EXPECT_EQ(xUtilListIterGet(nullptr), nullptr);
    EXPECT_EQ(xUtilListIterNext(nullptr), 0);
    EXPECT_EQ(xUtilListIterRemove(nullptr), 0);
    xUtilFree(nullptr);
}

// A typed list the way the program's list classes derive.
class CListInts : public CListCommon {
public:
    // The base constructor runs first, so m_list can already be used here.
    CListInts() { xUtilListSetDestroyFn(m_list, CountDestroy); }
    void Add(int i) { xUtilListAppend(m_list, V(i)); }
};

// Gives an empty result both for an empty list and when a walk is already running, since IterStart
// refuses either.
std::vector<int> Walk(CListCommon& list)
{
    std::vector<int> out;
    if (!list.IterStart()) return out;
    while (void* d = list.IterNext()) out.push_back(*static_cast<int*>(d));
    return out;
}

TEST_F(ListTest, ListClassWalksAndRemoves)
{
    {
        // The inner scope ends the list's life before the destroy counts are checked.
        CListInts list;
        EXPECT_FALSE(list.IterStart());
        EXPECT_EQ(list.IterNext(), nullptr);
        EXPECT_FALSE(list.RemoveFirst());
        list.Add(1);
        list.Add(2);
        list.Add(3);
        EXPECT_EQ(list.GetFirst(), V(1));
        EXPECT_EQ(list.GetAt(2), V(3));
        EXPECT_EQ(list.GetCount(), 3u);
        EXPECT_EQ(Walk(list), (std::vector<int>{1, 2, 3}));
        // the walk ended by itself: a new one may start
        EXPECT_EQ(list.IterNext(), nullptr);
        EXPECT_EQ(Walk(list), (std::vector<int>{1, 2, 3}));
        // an early stop frees the slot
        ASSERT_TRUE(list.IterStart());
        EXPECT_EQ(list.IterNext(), V(1));
        list.IterEnd();
        // Ending a walk that is no longer running must do nothing.
        list.IterEnd();
        EXPECT_EQ(list.IterNext(), nullptr);
        EXPECT_TRUE(list.RemoveFirst());
        EXPECT_EQ(g_destroyed[V(1)], 1);
        ASSERT_TRUE(list.IterStart());  // left running: the destructor frees it
    }
    // V(1) was counted by RemoveFirst, the other two by the destructor.
    EXPECT_EQ(g_destroyed.size(), 3u);
    EXPECT_EQ(g_destroyed[V(2)], 1);
    EXPECT_EQ(g_destroyed[V(3)], 1);
}

TEST_F(ListTest, SecondIterStartTracesAndKeepsFirstWalk)
{
    skytest::TempDir dir;
    const std::string file = dir.file("trace.log");
    ASSERT_TRUE(xUtilTraceInit(("/debug:\"" + file + "\"").c_str()));
    {
        CListInts list;
        list.Add(1);
        list.Add(2);
        ASSERT_TRUE(list.IterStart());
        EXPECT_EQ(list.IterNext(), V(1));
        // The refused start must not reset the running walk: the next element is 2 and not 1
        // again.
        EXPECT_FALSE(list.IterStart());
        EXPECT_EQ(list.IterNext(), V(2));
        EXPECT_EQ(list.IterNext(), nullptr);
        EXPECT_TRUE(list.IterStart());
        list.IterEnd();
    }
    // The trace file is closed before it is read back.
    xUtilTraceCloseTargets();
    const std::string text = skytest::ReadFile(file);
    const std::regex line(
        "ZmCDevice\\.cpp\\(\\d{4}\\): Skyra\\.CListCommon::IterStart; "
        "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d,\\d{3}; ERROR: The iteration is already started\r\n");
    // The whole text has to match, so exactly one line may have been written; neither the regular
    // starts nor the later restart may trace.
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

}  // namespace
