// String-keyed hash table that never grows: a prime number of slots fixed at creation,
// chains searched linearly, keys compared exactly.
#pragma once
#include <cstdint>

typedef uint32_t (*UTIL_HASH_FN)(const char* key);
typedef void (*UTIL_HASH_DESTROY_FN)(void* value);

struct UTIL_HASH_NODE {
    char* key;  // heap copy, owned by the table
    void* value;
    UTIL_HASH_NODE* next;
};

struct UTIL_HASH {
    UTIL_HASH_NODE** buckets;
    uint32_t size;  // number of slots
    UTIL_HASH_FN hash;
    UTIL_HASH_DESTROY_FN destroy;  // called for replaced and freed values, may be null
};

struct UTIL_HASH_PAIR {
    const char* key;  // a null key ends an array of pairs
    void* value;
};

// Sum of the key's bytes as little-endian 32-bit words, with wrap-around.
uint32_t xUtilHashString(const char* key);
// Table for about count entries: max(3 count, 5000), made odd, raised to a prime.
// Null when memory is short.
UTIL_HASH* xUtilHashCreate(uint32_t count);
// Table holding every pair of the array in array order; null on failure.
UTIL_HASH* xUtilHashCreateFrom(const UTIL_HASH_PAIR* pairs);
void xUtilHashSetDestroyFn(UTIL_HASH* table, UTIL_HASH_DESTROY_FN fn);
// Appends a node at the end of the key's chain without looking for an equal key.
// False only for a null table or key (or when memory is short).
bool xUtilHashAdd(UTIL_HASH* table, const char* key, void* value);
// Replaces the value of the first node with that key (destroy callback with the old
// value), otherwise adds the key.
bool xUtilHashSet(UTIL_HASH* table, const char* key, void* value);
// Value of the first node with that key; null for a null or empty key or when absent.
void* xUtilHashGet(const UTIL_HASH* table, const char* key);
// Frees nodes, values (destroy callback), slots and table, and nulls *table.
void xUtilHashDestroy(UTIL_HASH** table);
