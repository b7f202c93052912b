// List class over UTIL_LIST with one running iteration at a time; base of the
// program's typed list classes.
#pragma once
#include "util/ulist.h"

class CListCommon {
public:
    CListCommon();
    virtual ~CListCommon();
    CListCommon(const CListCommon&) = delete;
    CListCommon& operator=(const CListCommon&) = delete;

    void Clear();
    // false for an empty list
    bool RemoveFirst();
    void* GetFirst() const;
    void* GetAt(uint32_t index) const;
    uint32_t GetCount() const;

    // Starts at the head; false for an empty list or while an iteration runs.
    bool IterStart();
    // The current element, then advances; the iteration ends by itself after the
    // last one. Null without a running iteration.
    void* IterNext();
    void IterEnd();

protected:
    UTIL_LIST* m_list;
    UTIL_LIST_ITER* m_iter;
};
