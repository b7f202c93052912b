// List class over UTIL_LIST with one iteration slot.
#include "util/CListCommon.h"

#include "util/utrace.h"

// Forwards list operations to a UTIL_LIST the object owns, and keeps in m_iter the one iteration
// that may run; IterStart creates it and IterNext or IterEnd frees it.
UTIL_TRACE_MODULE("ZmCDevice.cpp", "Skyra")

CListCommon::CListCommon() : m_list(xUtilListCreate()), m_iter(nullptr) {}

CListCommon::~CListCommon()
{
    xUtilFree(m_iter);
    xUtilListDestroy(m_list);
}

void CListCommon::Clear()
{
    xUtilListClear(m_list);
}

bool CListCommon::RemoveFirst()
{
    return xUtilListRemoveAt(m_list, 0) != 0;
}

void* CListCommon::GetFirst() const
{
    return xUtilListGetAt(m_list, 0);
}

void* CListCommon::GetAt(uint32_t index) const
{
    return xUtilListGetAt(m_list, index);
}

uint32_t CListCommon::GetCount() const
{
    return xUtilListCount(m_list);
}

bool CListCommon::IterStart()
{
    if (m_iter) {
        XTRACE("CListCommon::IterStart", "The iteration is already started");
        return false;
    }
    // m_iter stays null here, so a later IterStart can still succeed.
    if (xUtilListCount(m_list) == 0) return false;
    m_iter = xUtilListIterBegin(m_list);
    return m_iter != nullptr;
}

void* CListCommon::IterNext()
{
    if (!m_iter) return nullptr;
    // Read before advancing: behind the last element the iterator is freed and can no longer be
    // asked.
    void* data = xUtilListIterGet(m_iter);
    if (!xUtilListIterNext(m_iter)) IterEnd();
    return data;
}

void CListCommon::IterEnd()
{
    xUtilFree(m_iter);
    m_iter = nullptr;
}
