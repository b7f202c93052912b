// Multi-strings: non-empty texts each ended by a NUL, the list ended by one more
// NUL. The in-place functions expect the caller's buffer to be large enough.
#pragma once
#include <cstddef>
#include <cstdint>

// offset: byte offset of the current element, -1 when there is none.
struct UTIL_MULTISTR_ITER {
    const char* list;
    int32_t offset;
};

// 0 for null.
unsigned xUtilMultiStrCount(const char* list);
// Element n from 0; null past the end or for null.
const char* xUtilMultiStrGet(const char* list, unsigned n);
// Index of the first element equal to text ignoring case; -1 when none.
int xUtilMultiStrFind(const char* list, const char* text);
// The value of the first name and value pair (names compared ignoring case) cut to size - 1
// characters into value; false (value unchanged) when no pair has the name.
bool xUtilMultiStrPairValue(const char* list, const char* name, char* value, size_t size);
// Bytes including the final NUL; 0 for null.
size_t xUtilMultiStrSize(const char* list);
// Appends a non-empty text as last element; an empty text changes nothing.
char* xUtilMultiStrAppend(char* list, const char* text);
// Appends the first n characters of text (fewer when it is shorter).
char* xUtilMultiStrAppendN(char* list, const char* text, size_t n);
// Inserts every element of other before element n (at the end when n is past it);
// false only for a null list.
bool xUtilMultiStrInsert(char* list, const char* other, unsigned n);
// false when there is no element n.
bool xUtilMultiStrDelete(char* list, unsigned n);
// Heap copy (free with xUtilFree); null for null.
char* xUtilMultiStrDup(const char* list);
void xUtilMultiStrCopy(char* target, const char* list);
// Starts on element n; element 0 is the list's first byte even for an empty list
// (the result is then the empty text). Null past the end.
const char* xUtilMultiStrIterFirst(UTIL_MULTISTR_ITER* iter, const char* list, unsigned n);
// Moves 1 + skip elements on; without a current element to element skip.
// Null (and no current element) past the end.
const char* xUtilMultiStrIterNext(UTIL_MULTISTR_ITER* iter, unsigned skip);
