// Thread, event and lock primitives, window timers and deferred window messages.
#include "util/uthread.h"

#include <process.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "util/utrace.h"

// Wraps Win32 events, critical sections, threads and timers in functions that trace and return
// when handed a null handle, and holds window messages back for later posting. A started thread
// receives a heap record that its entry function frees, together with a copied argument. Running
// timers stand in one process-wide map under a lock: the system's tick brings just an id, and the
// map leads from it to the object. The message queue posts its entries in order on a flush and
// gives those it cannot post to the drop function.
UTIL_TRACE_MODULE("uthread.cpp", "Lib.Util")

HANDLE xUtilCreateEvent(bool initialState, bool manualReset)
{
    // Win32 takes the two states in the opposite order: manual reset first, then the initial
    // state.
    return CreateEventA(nullptr, manualReset ? TRUE : FALSE, initialState ? TRUE : FALSE, nullptr);
}

void xUtilSetEvent(HANDLE event)
{
    if (!event) {
        XTRACE("xUtilSetEvent", "Missing event handle!");
        return;
    }
    SetEvent(event);
}

bool xUtilWaitForEvent(HANDLE handle, DWORD milliseconds)
{
    if (!handle) {
        XTRACE("xUtilWaitForEvent", "Missing event handle!");
        return false;
    }
    // A timeout and a failed wait both give false. On an auto-reset event a true result has also
    // used up the signal.
    return WaitForSingleObject(handle, milliseconds) == WAIT_OBJECT_0;
}

void xUtilDeleteEvent(HANDLE event)
{
    if (!event) {
        XTRACE("xUtilDeleteEvent", "Missing event handle!");
        return;
    }
    CloseHandle(event);
}

UTIL_CRITSECT xUtilCreateCritSect()
{
    // The handle is the section's own heap address, so it has to go back through
    // xUtilDeleteCritSect, which ends the section and frees the block.
    UTIL_CRITSECT lock = static_cast<UTIL_CRITSECT>(std::calloc(1, sizeof(CRITICAL_SECTION)));
    if (lock)
        InitializeCriticalSection(lock);
    return lock;
}

void xUtilEnterCritSect(UTIL_CRITSECT lock)
{
    if (!lock) {
        XTRACE("xUtilEnterCritSect", "Missing critical section handle!");
        return;
    }
    EnterCriticalSection(lock);
}

void xUtilLeaveCritSect(UTIL_CRITSECT lock)
{
    if (!lock) {
        XTRACE("xUtilLeaveCritSect", "Missing critical section handle!");
        return;
    }
    LeaveCriticalSection(lock);
}

void xUtilDeleteCritSect(UTIL_CRITSECT lock)
{
    if (!lock) {
        XTRACE("xUtilDeleteCritSect", "Missing critical section handle!");
        return;
    }
    // No thread may own the section or wait for it at this point, since its memory is released
    // right after.
    DeleteCriticalSection(lock);
    std::free(lock);
}

namespace {

// Start record handed from xUtilStartThread to gThreadEntry; once the thread exists, the record
// belongs to the thread.
struct ThreadStart {
    UTIL_THREAD_FN function;
    void* argument;
    // True when argument is a heap copy made for the thread; a pointer passed on as it is stays
    // the caller's.
    bool ownsCopy;
};

unsigned __stdcall gThreadEntry(void* p)
{
    ThreadStart* start = static_cast<ThreadStart*>(p);
    // An exception leaving a thread's entry function would end the whole process. It is traced
    // instead, and the clean-up below still runs.
    try {
        start->function(start->argument);
    } catch (...) {
        XTRACE("xUtilStartThread", "Exception in thread function: %s!", xUtilExceptionText());
    }
    if (start->ownsCopy)
        std::free(start->argument);
    std::free(start);
    return 0;
}

}  // namespace

HANDLE xUtilStartThread(UTIL_THREAD_FN function, const void* argument, ptrdiff_t size)
{
    if (!function) {
        XTRACE("xUtilStartThread", "Missing function!");
        errno = EINVAL;
        _doserrno = EINVAL;
        return nullptr;
    }
    ThreadStart* start = static_cast<ThreadStart*>(std::malloc(sizeof(ThreadStart)));
    if (!start)
        return nullptr;
    start->function = function;
    start->ownsCopy = size > 0;
    start->argument = const_cast<void*>(argument);
    // With a size of 12, 12 bytes are copied and the caller's block may vanish at once. With 0 or
    // less the pointer itself goes over and must stay valid while the thread uses it.
    if (size > 0) {
        start->argument = std::malloc(static_cast<size_t>(size));
        if (!start->argument) {
            std::free(start);
            return nullptr;
        }
        // A size without an argument gives the thread a zeroed block.
        if (argument)
            std::memcpy(start->argument, argument, static_cast<size_t>(size));
        else
            std::memset(start->argument, 0, static_cast<size_t>(size));
    }
    uintptr_t handle = _beginthreadex(nullptr, 0, gThreadEntry, start, 0, nullptr);
    // No thread exists that would free the record and the copy, so both are released here.
    if (!handle) {
        if (start->ownsCopy)
            std::free(start->argument);
        std::free(start);
        return nullptr;
    }
    return reinterpret_cast<HANDLE>(handle);
}

// Must not be called on the thread itself, which would wait for its own end. The wait dispatches
// no messages, so a thread that sends one to a window of the caller would block both.
void xUtilFinishThread(HANDLE thread)
{
    if (!thread) {
        XTRACE("xUtilFinishThread", "Missing thread handle!");
        return;
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

void xUtilSleep() { Sleep(1); }

namespace {

// Id map of all timers of the process and its lock. Entries of stopped timers stay
// with a null object so that a late tick finds nothing.
struct TimerMap {
    CRITICAL_SECTION lock;
    std::map<UINT_PTR, CUtilTimer*> timers;
    TimerMap() { InitializeCriticalSection(&lock); }
    ~TimerMap() { DeleteCriticalSection(&lock); }
};

TimerMap& Timers()
{
    // Built on first use, so a timer started from a static constructor already finds the map.
    static TimerMap s_map;
    return s_map;
}

class TimerLock {
public:
    TimerLock() { EnterCriticalSection(&Timers().lock); }
    ~TimerLock() { LeaveCriticalSection(&Timers().lock); }
};

}  // namespace

CUtilTimer::CUtilTimer(HWND window, UTIL_TIMER_CALLBACK callback, void* userData, UINT interval)
    : m_id(reinterpret_cast<UINT_PTR>(this)),
      m_interval(interval),
      m_running(false),
      m_window(window),
      m_callback(callback),
      m_userData(userData)
{
}

CUtilTimer::~CUtilTimer() { Stop(); }

bool CUtilTimer::Start()
{
    if (m_running)
        return false;
    if (m_window) {
        // SetTimer with a window and an id in use would replace that timer: refuse first
        TimerLock lock;
        auto it = Timers().timers.find(m_id);
        if (it != Timers().timers.end() && it->second) {
            XTRACE("CUtilTimer::Start", "Timer id %p is in use!", reinterpret_cast<void*>(m_id));
            return false;
        }
    }
    // Without a window the system ignores the id passed in and returns a new one. That one is
    // stored in m_id, because gTimerProc receives it with each tick.
    UINT_PTR id = SetTimer(m_window, m_window ? m_id : 0, m_interval, gTimerProc);
    if (!id)
        return false;
    if (!m_window)
        m_id = id;
    {
        TimerLock lock;
        CUtilTimer*& entry = Timers().timers[m_id];
        if (entry && entry != this) {
            KillTimer(m_window, id);
            return false;
        }
        entry = this;
    }
    m_running = true;
    return true;
}

bool CUtilTimer::Stop()
{
    if (!m_running)
        return false;
    // KillTimer does not remove a WM_TIMER already posted; such a tick then meets the null entry
    // written below.
    KillTimer(m_window, m_id);
    {
        TimerLock lock;
        Timers().timers[m_id] = nullptr;
    }
    m_running = false;
    return true;
}

bool CUtilTimer::SetInterval(UINT milliseconds)
{
    m_interval = milliseconds;
    // Start refuses a running timer, hence the stop first. The new period counts from now, and a
    // timer without window may get another id. Whether the restart worked shows in IsRunning, not
    // in the result.
    if (m_running) {
        Stop();
        Start();
    }
    return true;
}

void CALLBACK CUtilTimer::gTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time)
{
    // The lock covers the lookup alone, so a long callback does not hold up timers on other
    // threads.
    CUtilTimer* timer;
    {
        TimerLock lock;
        timer = Timers().timers[id];
    }
    if (!timer || !timer->m_callback)
        return;
    // Exceptions must not travel through the system's message dispatch, which called this
    // function.
    try {
        timer->m_callback(window, message, id, time, timer->m_userData);
    } catch (...) {
        XTRACE("CUtilTimer", "Exception in timer callback: %s!", xUtilExceptionText());
    }
}

namespace {

struct QueuedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

}  // namespace

CUtilMsgQ::CUtilMsgQ(UTIL_MSGQ_DROP_FN drop)
    : m_list(xUtilListSetDestroyFn(xUtilListCreate(), xUtilFree)), m_drop(drop)
{
}

CUtilMsgQ::~CUtilMsgQ()
{
    // Without a drop function the loop is skipped.
    for (UTIL_LIST_NODE* n = m_drop && m_list ? m_list->head : nullptr; n; n = n->next) {
        const QueuedMessage* m = static_cast<const QueuedMessage*>(n->data);
        if (m)
            m_drop(m->message, m->wParam, m->lParam);
    }
    xUtilListDestroy(m_list);
}

bool CUtilMsgQ::Add(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_list)
        return false;
    QueuedMessage* m = static_cast<QueuedMessage*>(std::malloc(sizeof(QueuedMessage)));
    if (!m)
        return false;
    *m = QueuedMessage{window, message, wParam, lParam};
    // A record the list did not take still belongs to this method.
    if (!xUtilListAppend(m_list, m)) {
        std::free(m);
        return false;
    }
    return true;
}

void CUtilMsgQ::Flush()
{
    // Runs until the list is empty, so a message that the drop function adds meanwhile goes out in
    // the same flush.
    while (xUtilListCount(m_list)) {
        const QueuedMessage* m = static_cast<const QueuedMessage*>(xUtilListGetAt(m_list, 0));
        // Posting fails when the window is gone or its thread's message queue is full. The drop
        // function then releases what the message carries; after a successful post that is the
        // receiver's task.
        if (m && !PostMessageA(m->window, m->message, m->wParam, m->lParam) && m_drop)
            m_drop(m->message, m->wParam, m->lParam);
        xUtilListRemoveAt(m_list, 0);
    }
}

unsigned CUtilMsgQ::Count() const { return xUtilListCount(m_list); }
