// Thread, event and lock primitives, the window timer object with its id map, and the
// queue of deferred window messages.
#pragma once
#include <windows.h>
#include <cstddef>

#include "util/ulist.h"

// Thread function of xUtilStartThread.
typedef void (*UTIL_THREAD_FN)(void* argument);
// Lock handle: the address of a heap critical section.
typedef CRITICAL_SECTION* UTIL_CRITSECT;

// Unnamed event; null on failure.
HANDLE xUtilCreateEvent(bool initialState, bool manualReset);
void xUtilSetEvent(HANDLE event);
// True when the handle is signalled within the time.
bool xUtilWaitForEvent(HANDLE handle, DWORD milliseconds);
void xUtilDeleteEvent(HANDLE event);

// Null when no memory is left.
UTIL_CRITSECT xUtilCreateCritSect();
void xUtilEnterCritSect(UTIL_CRITSECT lock);
void xUtilLeaveCritSect(UTIL_CRITSECT lock);
void xUtilDeleteCritSect(UTIL_CRITSECT lock);

// Starts function(argument) on a new thread. With size above 0 the thread works on its
// own heap copy of the size bytes at argument (freed when the function returns), so the
// caller may pass a block on its stack; with 0 the pointer itself is handed over.
// Null (errno EINVAL without a function) on failure.
HANDLE xUtilStartThread(UTIL_THREAD_FN function, const void* argument, ptrdiff_t size);
// Waits without limit for the thread to end and closes its handle.
void xUtilFinishThread(HANDLE thread);
// The polling step of wait loops: one millisecond.
void xUtilSleep();

// callback(window, WM_TIMER, timer id, system time, user data)
typedef void (*UTIL_TIMER_CALLBACK)(HWND window, UINT message, UINT_PTR id, DWORD time, void* userData);

// A window timer (or a thread timer without window) whose ticks reach the callback on
// the thread that owns the window. The id is the object's address, for a timer without
// window the id the system gives it.
class CUtilTimer {
public:
    CUtilTimer(HWND window, UTIL_TIMER_CALLBACK callback, void* userData, UINT interval);
    ~CUtilTimer();
    CUtilTimer(const CUtilTimer&) = delete;
    CUtilTimer& operator=(const CUtilTimer&) = delete;

    // False when running already, when the system refuses the timer, or when another
    // timer holds the id.
    bool Start();
    // Whether it was running.
    bool Stop();
    // A running timer restarts with the new interval. Always true.
    bool SetInterval(UINT milliseconds);

    bool IsRunning() const { return m_running; }
    UINT_PTR GetId() const { return m_id; }
    UINT GetInterval() const { return m_interval; }

private:
    static void CALLBACK gTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);

    UINT_PTR m_id;
    UINT m_interval;
    bool m_running;
    HWND m_window;
    UTIL_TIMER_CALLBACK m_callback;
    void* m_userData;
};

// Frees what a message that will never be handled owns (its lParam, say).
typedef void (*UTIL_MSGQ_DROP_FN)(UINT message, WPARAM wParam, LPARAM lParam);

// Window messages held back while their owner runs a modal operation, posted in the
// order they were added when the owner flushes the queue. GUI thread only.
class CUtilMsgQ {
public:
    // drop (may be null) gets every message the queue cannot hand on.
    explicit CUtilMsgQ(UTIL_MSGQ_DROP_FN drop = nullptr);
    // Drops the messages still queued.
    virtual ~CUtilMsgQ();
    CUtilMsgQ(const CUtilMsgQ&) = delete;
    CUtilMsgQ& operator=(const CUtilMsgQ&) = delete;

    // False only when the message cannot be stored.
    bool Add(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        return Add(window, message, wParam, lParam);
    }
    // Posts every queued message once, oldest first, and empties the queue; a message that
    // cannot be posted is dropped.
    void Flush();
    unsigned Count() const;

private:
    UTIL_LIST* m_list;
    UTIL_MSGQ_DROP_FN m_drop;
};
