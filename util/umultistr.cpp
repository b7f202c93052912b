// Multi-string functions; all in place with memory moves, except the copy.
#include "util/umultistr.h"

#include <cstdlib>
#include <cstring>
#ifndef _WIN32
#include <strings.h>
// Gives the case-insensitive compare its POSIX name when building outside Windows.
#define _stricmp strcasecmp
#endif

namespace {

// Offset of element n, or of the final NUL when n is past the end.
size_t OffsetOf(const char* list, unsigned n, bool* found)
{
    // With the elements "a" and "bc" (bytes a,0,b,c,0,0), n = 1 gives 2 with found true, and n = 5
    // stops at 5 with found false.
    size_t off = 0;
    unsigned i = 0;
    while (list[off] && i < n) {
        off += strlen(list + off) + 1;
        i++;
    }
    *found = list[off] != 0;
    return off;
}

}  // namespace

unsigned xUtilMultiStrCount(const char* list)
{
    if (!list) return 0;
    unsigned count = 0;
    // Each step jumps over one text and its NUL. An empty text marks the end, so a list can't
    // contain an empty element.
    for (const char* p = list; *p; p += strlen(p) + 1) count++;
    return count;
}

// The result points into the list and is valid only until the list is changed or freed.
const char* xUtilMultiStrGet(const char* list, unsigned n)
{
    if (!list) return nullptr;
    bool found;
    size_t off = OffsetOf(list, n, &found);
    return found ? list + off : nullptr;
}

int xUtilMultiStrFind(const char* list, const char* text)
{
    if (!list || !text) return -1;
    int index = 0;
    for (const char* p = list; *p; p += strlen(p) + 1, index++)
        if (_stricmp(p, text) == 0) return index;
    return -1;
}

bool xUtilMultiStrPairValue(const char* list, const char* name, char* value, size_t size)
{
    if (!list || !name || !size) return false;
    const unsigned count = xUtilMultiStrCount(list);
    // Even positions are names, odd ones values. A last name without a value is never looked at:
    // with 5 elements only 0 and 2 are compared.
    for (unsigned i = 0; i + 1 < count; i += 2) {
        if (_stricmp(xUtilMultiStrGet(list, i), name) != 0) continue;
        const char* found = xUtilMultiStrGet(list, i + 1);
        size_t n = strlen(found);
        // Leaves room for the NUL: "hello" with size 4 becomes "hel".
        if (n >= size) n = size - 1;
        memcpy(value, found, n);
        value[n] = 0;
        return true;
    }
    return false;
}

size_t xUtilMultiStrSize(const char* list)
{
    if (!list) return 0;
    const char* p = list;
    while (*p) p += strlen(p) + 1;
    // p stops on the final NUL, hence the 1 added. An empty list has size 1; "a" and "bc" take 6.
    return static_cast<size_t>(p - list) + 1;
}

char* xUtilMultiStrAppend(char* list, const char* text)
{
    return xUtilMultiStrAppendN(list, text, text ? strlen(text) : 0);
}

char* xUtilMultiStrAppendN(char* list, const char* text, size_t n)
{
    if (!list || !text || n == 0) return list;
    // Reads at most n characters, so text need not be NUL-terminated within them.
    size_t len = strnlen(text, n);
    if (len == 0) return list;
    // The new text overwrites the final NUL and two new ones follow, so the buffer needs len + 1
    // spare bytes.
    char* end = list + xUtilMultiStrSize(list) - 1;
    memcpy(end, text, len);
    end[len] = '\0';
    end[len + 1] = '\0';
    return list;
}

bool xUtilMultiStrInsert(char* list, const char* other, unsigned n)
{
    if (!list) return false;
    if (!other || !*other) return true;
    size_t size = xUtilMultiStrSize(list);
    // Leaves out the final NUL of other, which would otherwise end the list in the middle.
    size_t add = xUtilMultiStrSize(other) - 1;
    bool found;
    size_t off = OffsetOf(list, n, &found);
    // The tail moves first, with its final NUL, to open the gap. The buffer must have add spare
    // bytes, and other must not lie inside list.
    memmove(list + off + add, list + off, size - off);
    memmove(list + off, other, add);
    return true;
}

bool xUtilMultiStrDelete(char* list, unsigned n)
{
    if (!list) return false;
    bool found;
    size_t off = OffsetOf(list, n, &found);
    if (!found) return false;
    size_t size = xUtilMultiStrSize(list);
    size_t len = strlen(list + off) + 1;
    // The moved tail includes the final NUL, so deleting the only element leaves a proper empty
    // list.
    memmove(list + off, list + off + len, size - off - len);
    return true;
}

char* xUtilMultiStrDup(const char* list)
{
    if (!list) return nullptr;
    size_t size = xUtilMultiStrSize(list);
    char* copy = static_cast<char*>(malloc(size));
    if (copy) memcpy(copy, list, size);
    return copy;
}

void xUtilMultiStrCopy(char* target, const char* list)
{
    // The target must hold xUtilMultiStrSize(list) bytes and must not overlap the list.
    if (target && list) memcpy(target, list, xUtilMultiStrSize(list));
}

const char* xUtilMultiStrIterFirst(UTIL_MULTISTR_ITER* iter, const char* list, unsigned n)
{
    if (!iter) return nullptr;
    iter->list = list;
    // Set before any check, so a failed start leaves no current element. The list is kept, and a
    // following xUtilMultiStrIterNext then starts from the front.
    iter->offset = -1;
    if (!list) return nullptr;
    if (n == 0) {
        iter->offset = 0;
        return list;
    }
    bool found;
    size_t off = OffsetOf(list, n, &found);
    if (!found) return nullptr;
    iter->offset = static_cast<int32_t>(off);
    return list + off;
}

const char* xUtilMultiStrIterNext(UTIL_MULTISTR_ITER* iter, unsigned skip)
{
    if (!iter || !iter->list) return nullptr;
    const char* list = iter->list;
    size_t off = 0;
    unsigned steps = skip;
    if (iter->offset >= 0) {
        off = static_cast<size_t>(iter->offset);
        if (!list[off]) {
            iter->offset = -1;
            return nullptr;
        }
        // From a current element the step is one more than skip; without one, skip itself is the
        // index. After the null at the end another call starts over, so a loop must stop there.
        steps = skip + 1;
    }
    bool found;
    off += OffsetOf(list + off, steps, &found);
    if (!found) {
        iter->offset = -1;
        return nullptr;
    }
    iter->offset = static_cast<int32_t>(off);
    return list + off;
}
