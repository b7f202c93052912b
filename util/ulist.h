// Singly linked list of data pointers with a count, a destroy callback that frees
// the data of removed elements and a compare callback that finds elements.
#pragma once
#include <cstdint>

// 0 means a match; mode is passed through unchanged from the caller.
typedef int (*UTIL_LIST_COMPARE_FN)(const void* data, const void* key, uint32_t mode);
typedef void (*UTIL_LIST_DESTROY_FN)(void* data);
typedef void* (*UTIL_LIST_MAP_FN)(void* data);

struct UTIL_LIST_NODE {
    void* data;
    UTIL_LIST_NODE* next;
};

struct UTIL_LIST {
    uint32_t count;
    UTIL_LIST_NODE* head;
    UTIL_LIST_NODE* tail;
    UTIL_LIST_DESTROY_FN destroyFn;
    UTIL_LIST_COMPARE_FN compareFn;
};

// current null: the iterator stands before the first element.
struct UTIL_LIST_ITER {
    UTIL_LIST* list;
    UTIL_LIST_NODE* current;
};

// Every function accepts a null list or iterator and then does nothing
// (result 0, null or false).
UTIL_LIST* xUtilListCreate();
// The n pointers in argument order; null pointers are skipped.
UTIL_LIST* xUtilListCreateFromArgs(unsigned n, ...);
UTIL_LIST* xUtilListSetDestroyFn(UTIL_LIST* list, UTIL_LIST_DESTROY_FN fn);
// Null restores the default, which matches the very same pointer.
void xUtilListSetCompareFn(UTIL_LIST* list, UTIL_LIST_COMPARE_FN fn);
uint32_t xUtilListCount(const UTIL_LIST* list);
// 1, or 0 (nothing added) for null data.
int xUtilListAppend(UTIL_LIST* list, void* data);
// First element from the head that compares 0 with the key; null when none.
void* xUtilListFind(const UTIL_LIST* list, const void* key, uint32_t mode);
// Removes the first match (destroy callback called); 0 when none or key is null.
int xUtilListRemove(UTIL_LIST* list, const void* key, uint32_t mode);
int xUtilListRemoveAt(UTIL_LIST* list, uint32_t index);
void* xUtilListGetAt(const UTIL_LIST* list, uint32_t index);
void xUtilListClear(UTIL_LIST* list);
void xUtilListDestroy(UTIL_LIST* list);
// The target takes over the source's elements behind its own; the source is left empty.
void xUtilListMove(UTIL_LIST* target, UTIL_LIST* source);
// Appends fn(data) of each source element to the target when it is not null.
UTIL_LIST* xUtilListMapAppend(UTIL_LIST* target, const UTIL_LIST* source, UTIL_LIST_MAP_FN fn);
// Clears the target first.
UTIL_LIST* xUtilListMapAssign(UTIL_LIST* target, const UTIL_LIST* source, UTIL_LIST_MAP_FN fn);

// Iterators are freed with xUtilFree.
// Null when the list is empty or the index is past the end.
UTIL_LIST_ITER* xUtilListIterCreate(UTIL_LIST* list, uint32_t index);
// At the head; for an empty list before the first element.
UTIL_LIST_ITER* xUtilListIterBegin(UTIL_LIST* list);
void* xUtilListIterGet(const UTIL_LIST_ITER* iter);
// 1 when it moved; 0 at the last element (it stays there).
int xUtilListIterNext(UTIL_LIST_ITER* iter);
// Removes the current element and steps back, so that the next xUtilListIterNext
// reaches the element behind it; 0 when standing before the first element.
int xUtilListIterRemove(UTIL_LIST_ITER* iter);

// Frees memory the utility library allocated; serves as destroy callback for plain heap data.
void xUtilFree(void* p);
