// String-keyed hash table (see uhash.h).
#include "util/uhash.h"

#include <cstdlib>
#include <cstring>

// Keeps string keys with caller-supplied value pointers in an array of slots, each heading a chain
// of heap nodes. Adding, setting and looking up go through Slot, which reduces the stored hash
// function's result by the slot count, so neither may change once nodes exist. Keys are copied,
// while values stay the caller's pointers and are released by the table only when a destroy
// callback is set.
uint32_t xUtilHashString(const char* key)
{
    uint32_t sum = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(key);
    size_t len = std::strlen(key);
    size_t i = 0;
    for (; i + 4 <= len; i += 4)
        sum += p[i] | (p[i + 1] << 8) | (p[i + 2] << 16) | (static_cast<uint32_t>(p[i + 3]) << 24);
    // The one to three bytes left over form a last word whose missing high bytes are zero: "abcde"
    // gives 0x64636261 + 0x65 = 0x646362c6.
    uint32_t rest = 0;
    for (size_t k = 0; i + k < len; ++k)
        rest |= static_cast<uint32_t>(p[i + k]) << (8 * k);
    return sum + rest;
}

// Odd numbers pass when no divisor d of 3, 4, 5, ... with d < m / d divides them.
static bool PassesTrialDivision(uint64_t m)
{
    for (uint64_t d = 3; d < m / d; ++d)
        if (m % d == 0)
            return false;
    return true;
}

UTIL_HASH* xUtilHashCreate(uint32_t count)
{
    // Computed in 64 bits, since three times a large count does not fit in 32.
    uint64_t size = 3ull * count;
    if (size < 5000)
        size = 5000;
    if (size % 2 == 0)
        ++size;
    // For counts up to 1666 the size starts at 5001 = 3 * 1667, is rejected, and ends at 5003.
    while (!PassesTrialDivision(size)) {
        size += 2;
        if (size > 0xffffffffull)
            return nullptr;
    }
    // Catches a size that passed the test at once and so never met the check inside the loop.
    if (size > 0xffffffffull)
        return nullptr;
    UTIL_HASH* table = static_cast<UTIL_HASH*>(std::calloc(1, sizeof(UTIL_HASH)));
    if (!table)
        return nullptr;
    table->buckets = static_cast<UTIL_HASH_NODE**>(std::calloc(size, sizeof(UTIL_HASH_NODE*)));
    if (!table->buckets) {
        std::free(table);
        return nullptr;
    }
    table->size = static_cast<uint32_t>(size);
    table->hash = xUtilHashString;
    return table;
}

UTIL_HASH* xUtilHashCreateFrom(const UTIL_HASH_PAIR* pairs)
{
    if (!pairs)
        return nullptr;
    uint32_t n = 0;
    while (pairs[n].key)
        ++n;
    UTIL_HASH* table = xUtilHashCreate(n);
    // A failed add destroys the table and nulls the pointer, which ends the loop and becomes the
    // result. No destroy callback is set yet, so the values in the pairs are left alone.
    for (uint32_t i = 0; table && i < n; ++i)
        if (!xUtilHashAdd(table, pairs[i].key, pairs[i].value))
            xUtilHashDestroy(&table);
    return table;
}

void xUtilHashSetDestroyFn(UTIL_HASH* table, UTIL_HASH_DESTROY_FN fn)
{
    if (table)
        table->destroy = fn;
}

static UTIL_HASH_NODE** Slot(const UTIL_HASH* table, const char* key)
{
    return &table->buckets[table->hash(key) % table->size];
}

bool xUtilHashAdd(UTIL_HASH* table, const char* key, void* value)
{
    if (!table || !key)
        return false;
    UTIL_HASH_NODE* node = static_cast<UTIL_HASH_NODE*>(std::malloc(sizeof(UTIL_HASH_NODE)));
    if (!node)
        return false;
    size_t len = std::strlen(key) + 1;
    node->key = static_cast<char*>(std::malloc(len));
    if (!node->key) {
        std::free(node);
        return false;
    }
    std::memcpy(node->key, key, len);
    node->value = value;
    node->next = nullptr;
    // Following the address of the link makes an empty chain no special case. Going to the end
    // keeps equal keys in the order added, so lookups find the oldest.
    UTIL_HASH_NODE** link = Slot(table, key);
    while (*link)
        link = &(*link)->next;
    *link = node;
    return true;
}

static UTIL_HASH_NODE* FindNode(const UTIL_HASH* table, const char* key)
{
    for (UTIL_HASH_NODE* n = *Slot(table, key); n; n = n->next)
        if (std::strcmp(n->key, key) == 0)
            return n;
    return nullptr;
}

bool xUtilHashSet(UTIL_HASH* table, const char* key, void* value)
{
    if (!table || !key)
        return false;
    UTIL_HASH_NODE* node = FindNode(table, key);
    if (!node)
        return xUtilHashAdd(table, key, value);
    // the same value set again must not be freed under the caller
    if (table->destroy && node->value != value)
        table->destroy(node->value);
    node->value = value;
    return true;
}

void* xUtilHashGet(const UTIL_HASH* table, const char* key)
{
    if (!table || !key || !*key)
        return nullptr;
    UTIL_HASH_NODE* node = FindNode(table, key);
    return node ? node->value : nullptr;
}

void xUtilHashDestroy(UTIL_HASH** table)
{
    if (!table || !*table)
        return;
    UTIL_HASH* t = *table;
    for (uint32_t i = 0; i < t->size; ++i) {
        UTIL_HASH_NODE* n = t->buckets[i];
        while (n) {
            // Read before the node is freed.
            UTIL_HASH_NODE* next = n->next;
            if (t->destroy)
                t->destroy(n->value);
            std::free(n->key);
            std::free(n);
            n = next;
        }
    }
    std::free(t->buckets);
    std::free(t);
    *table = nullptr;
}
