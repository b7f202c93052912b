// Singly linked list of data pointers.
#include "util/ulist.h"

#include <cstdarg>
#include <cstdlib>

namespace {

// Identity match, ordered by address; never a truncated pointer difference.
int DefaultCompare(const void* data, const void* key, uint32_t)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(data);
    const uintptr_t b = reinterpret_cast<uintptr_t>(key);
    // The searches in this file test only for 0; the sign merely gives an order.
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Unlinks node behind prev (null: node is the head), then calls the destroy
// callback and frees the node. Nothing happens when prev does not lead to node.
bool RemoveNode(UTIL_LIST* list, UTIL_LIST_NODE* prev, UTIL_LIST_NODE* node)
{
    if (!node) return false;
    if (prev) {
        if (prev->next != node) return false;
        prev->next = node->next;
    } else {
        if (list->head != node) return false;
        list->head = node->next;
    }
    // When the only node goes, prev is null and the tail becomes null along with the head.
    // xUtilListAppend relies on this, because it decides by the tail whether the list is empty.
    if (list->tail == node) list->tail = prev;
    list->count--;
    // By now the node is unlinked and the count lowered, so the callback meets a consistent list.
    if (list->destroyFn && node->data) list->destroyFn(node->data);
    free(node);
    return true;
}

UTIL_LIST_NODE* NodeAt(const UTIL_LIST* list, uint32_t index, UTIL_LIST_NODE** prevOut)
{
    UTIL_LIST_NODE* prev = nullptr;
    UTIL_LIST_NODE* node = list->head;
    // An index at or past the count ends with a null node, which RemoveNode and the getters treat
    // as not found.
    for (uint32_t i = 0; node && i < index; i++) {
        prev = node;
        node = node->next;
    }
    if (prevOut) *prevOut = prev;
    return node;
}

}  // namespace

UTIL_LIST* xUtilListCreate()
{
    UTIL_LIST* list = static_cast<UTIL_LIST*>(calloc(1, sizeof(UTIL_LIST)));
    // The searches call compareFn without a null check; this line and xUtilListSetCompareFn, which
    // swaps null for the default, keep it set.
    if (list) list->compareFn = DefaultCompare;
    return list;
}

UTIL_LIST* xUtilListCreateFromArgs(unsigned n, ...)
{
    UTIL_LIST* list = xUtilListCreate();
    va_list args;
    va_start(args, n);
    // Each argument is read as a void*, so a bare literal 0 must be cast to a pointer by the
    // caller. If the list could not be created, the appends do nothing and null is returned.
    for (unsigned i = 0; i < n; i++) xUtilListAppend(list, va_arg(args, void*));
    va_end(args);
    return list;
}

UTIL_LIST* xUtilListSetDestroyFn(UTIL_LIST* list, UTIL_LIST_DESTROY_FN fn)
{
    if (list) list->destroyFn = fn;
    return list;
}

void xUtilListSetCompareFn(UTIL_LIST* list, UTIL_LIST_COMPARE_FN fn)
{
    if (list) list->compareFn = fn ? fn : DefaultCompare;
}

uint32_t xUtilListCount(const UTIL_LIST* list)
{
    return list ? list->count : 0;
}

int xUtilListAppend(UTIL_LIST* list, void* data)
{
    // Null data is refused because xUtilListFind and xUtilListGetAt return null for "no such
    // element".
    if (!list || !data) return 0;
    UTIL_LIST_NODE* node = static_cast<UTIL_LIST_NODE*>(malloc(sizeof(UTIL_LIST_NODE)));
    if (!node) return 0;
    node->data = data;
    node->next = nullptr;
    if (list->tail)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
    list->count++;
    return 1;
}

void* xUtilListFind(const UTIL_LIST* list, const void* key, uint32_t mode)
{
    if (!list) return nullptr;
    // A null key is handed on to the compare callback here, whereas xUtilListRemove rejects it
    // beforehand.
    for (UTIL_LIST_NODE* node = list->head; node; node = node->next)
        if (list->compareFn(node->data, key, mode) == 0) return node->data;
    return nullptr;
}

int xUtilListRemove(UTIL_LIST* list, const void* key, uint32_t mode)
{
    if (!list || !key) return 0;
    UTIL_LIST_NODE* prev = nullptr;
    // prev trails one node behind, as RemoveNode needs the predecessor. The loop must return right
    // after the removal, since node is freed by then.
    for (UTIL_LIST_NODE* node = list->head; node; prev = node, node = node->next)
        if (list->compareFn(node->data, key, mode) == 0) return RemoveNode(list, prev, node) ? 1 : 0;
    return 0;
}

int xUtilListRemoveAt(UTIL_LIST* list, uint32_t index)
{
    if (!list) return 0;
    UTIL_LIST_NODE* prev = nullptr;
    UTIL_LIST_NODE* node = NodeAt(list, index, &prev);
    return RemoveNode(list, prev, node) ? 1 : 0;
}

void* xUtilListGetAt(const UTIL_LIST* list, uint32_t index)
{
    if (!list) return nullptr;
    UTIL_LIST_NODE* node = NodeAt(list, index, nullptr);
    return node ? node->data : nullptr;
}

void xUtilListClear(UTIL_LIST* list)
{
    // Taking out the head each time needs no search for a predecessor. The callbacks stay set, so
    // the list can be filled again.
    if (!list) return;
    while (list->head) RemoveNode(list, nullptr, list->head);
}

void xUtilListDestroy(UTIL_LIST* list)
{
    if (!list) return;
    xUtilListClear(list);
    free(list);
}

void xUtilListMove(UTIL_LIST* target, UTIL_LIST* source)
{
    // Joining a list to itself would close it into a ring, and an empty source would overwrite the
    // target's tail with null.
    if (!target || !source || target == source || !source->head) return;
    if (target->tail)
        target->tail->next = source->head;
    else
        target->head = source->head;
    // The nodes themselves change lists and nothing is copied or destroyed: 2 and 3 elements give
    // a target of 5. From now on the target's destroy callback applies to them.
    target->tail = source->tail;
    target->count += source->count;
    source->head = source->tail = nullptr;
    source->count = 0;
}

UTIL_LIST* xUtilListMapAppend(UTIL_LIST* target, const UTIL_LIST* source, UTIL_LIST_MAP_FN fn)
{
    if (!target || !source || !fn) return target;
    for (UTIL_LIST_NODE* node = source->head; node; node = node->next) {
        void* mapped = fn(node->data);
        if (mapped) xUtilListAppend(target, mapped);
    }
    return target;
}

UTIL_LIST* xUtilListMapAssign(UTIL_LIST* target, const UTIL_LIST* source, UTIL_LIST_MAP_FN fn)
{
    // Clearing comes before the argument checks in xUtilListMapAppend, so a null source or fn
    // still leaves the target empty.
    xUtilListClear(target);
    return xUtilListMapAppend(target, source, fn);
}

namespace {
UTIL_LIST_ITER* NewIter(UTIL_LIST* list, UTIL_LIST_NODE* current)
{
    UTIL_LIST_ITER* iter = static_cast<UTIL_LIST_ITER*>(malloc(sizeof(UTIL_LIST_ITER)));
    if (iter) {
        iter->list = list;
        iter->current = current;
    }
    return iter;
}
}  // namespace

UTIL_LIST_ITER* xUtilListIterCreate(UTIL_LIST* list, uint32_t index)
{
    if (!list) return nullptr;
    UTIL_LIST_NODE* node = NodeAt(list, index, nullptr);
    return node ? NewIter(list, node) : nullptr;
}

UTIL_LIST_ITER* xUtilListIterBegin(UTIL_LIST* list)
{
    // The iterator already stands on the first element, so a loop must read with xUtilListIterGet
    // before it calls xUtilListIterNext.
    return list ? NewIter(list, list->head) : nullptr;
}

void* xUtilListIterGet(const UTIL_LIST_ITER* iter)
{
    return iter && iter->current ? iter->current->data : nullptr;
}

int xUtilListIterNext(UTIL_LIST_ITER* iter)
{
    if (!iter || !iter->list) return 0;
    // From the position before the first element the step goes to the head, which is also what
    // makes removing the head during a walk work.
    UTIL_LIST_NODE* next = iter->current ? iter->current->next : iter->list->head;
    if (!next) return 0;
    iter->current = next;
    return 1;
}

int xUtilListIterRemove(UTIL_LIST_ITER* iter)
{
    if (!iter || !iter->list || !iter->current) return 0;
    UTIL_LIST* list = iter->list;
    UTIL_LIST_NODE* prev = nullptr;
    // Nodes have no back link, so the predecessor is searched from the head and the cost grows
    // with the position. A current node that has left this list, for example through
    // xUtilListMove, is not found and gives 0.
    UTIL_LIST_NODE* node = list->head;
    while (node && node != iter->current) {
        prev = node;
        node = node->next;
    }
    if (!node) return 0;
    // Set before the node is freed. With A, B, C and the iterator on B it falls back to A, and the
    // next step reaches C; removing A leaves it null, before the first element.
    iter->current = prev;
    return RemoveNode(list, prev, node) ? 1 : 0;
}

void xUtilFree(void* p)
{
    free(p);
}
