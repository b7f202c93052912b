// The ping window and its sessions: settings, start, pause, continue and stop, the worker
// that sends the echo requests, and the ICMP library shared by the sessions of the process.
#include "views/ZmCPing.h"

#include <ipexport.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

#include "app/common/ZmCore_res.h"
#include "app/common/ZmProcess.h"
#include "source/zmobjdev.h"
#include "util/CIPAddress.h"
#include "util/uresource.h"
#include "util/uthread.h"
#include "util/utrace.h"
#include "views/ZmCPing_res.h"
#include "views/zmdialogkind.h"
#include "views/zmplugin.h"

// Sends ICMP echo requests from one worker thread per test run and feeds the outcome to a dialog.
// Start checks the fields, makes a new statistic and hands the settings to CPingSession::Start,
// which copies them, so the worker shares no settings with the window. The worker posts a heap
// PingResult per request, which the window counts, shows and frees; orders go the other way as
// three events. The window decides when a run is complete and signals stop. The worker then gives
// back its share of the library, sends WM_APP_PING_ENDED and deletes itself.
UTIL_TRACE_MODULE("ZmCPing.cpp", "Skyra")

namespace {

// SetSettings moves typed values to these bounds and writes the corrected number back into the
// field. The payload bound also keeps the size within the WORD that sendEcho takes: 65500 is below
// 65535.
const uint32_t kMinimumInterval = 20;
const uint32_t kMinimumTimeout = 20;
const uint32_t kMaximumPayload = 65500;
const uint32_t kMaximumPeriod = 10000;

// Milliseconds from clock(), widened to 64 bits before the multiplication: 5,000,000 ticks times
// 1000 is 5,000,000,000, which no longer fits 32 bits. The result is cut to 32 bits, so readings
// are good for unsigned differences, not as absolute times.
uint32_t ProcessClock()
{
    return static_cast<uint32_t>(static_cast<uint64_t>(clock()) * 1000 / CLOCKS_PER_SEC);
}

// The session count, the library and the calls: one lock, so that a worker that ends never
// unloads the library under a session that the GUI thread starts.
std::mutex g_lock;
int g_sessions = 0;
HMODULE g_icmp = nullptr;
bool g_testSeam = false;
PingSeam g_calls = {nullptr, nullptr, nullptr, ProcessClock};

// The clock handed to CPingStatistic on the window's side. It runs the seam's clock while g_lock
// is held, and std::mutex is not recursive, so a seam's clock must not call xPingSetSeam or
// xPingSessionCount.
uint32_t Clock()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_calls.clock();
}

CListWindow& Windows()
{
    return xPluginWindowList(PLUGIN_KIND_PING);
}

}  // namespace

// Sessions copy the table in ICMPInitialize, so a swap reaches only those started later, while
// Clock picks up the new clock at once. A seam without a clock gets the process clock, as Clock
// calls the pointer unchecked.
void xPingSetSeam(const PingSeam* seam)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_testSeam = seam != nullptr;
    g_calls = seam ? *seam : PingSeam{nullptr, nullptr, nullptr, ProcessClock};
    if (!g_calls.clock)
        g_calls.clock = ProcessClock;
}

int xPingSessionCount()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_sessions;
}

// ---------------------------------------------------------------- CPingSession

class CPingSession {
public:
    // The running session, or null when the library, the handle, the events or the thread
    // cannot be had (traced; the window stays idle).
    static CPingSession* Start(const PingWindowData& data, HWND dialog);

    bool IsPaused() const { return m_paused != 0; }
    void Pause() { Signal(0); }
    void Stop() { Signal(1); }
    void Continue() { Signal(2); }

private:
    // Private like the destructor: a session lives only on the heap, made by Start and deleted
    // either by Start on a failure or by its own worker at the end of Run.
    CPingSession(const PingWindowData& data, HWND dialog);
    ~CPingSession();

    bool ICMPInitialize();
    void ICMPDeinitialize();
    static void ThreadProc(void* session);
    void Run();
    void WaitForEvents(DWORD milliseconds);
    void Ping();
    static void PIcmpErr(DWORD status);
    void Signal(int event);

    // The index is also the priority: WaitForMultipleObjects reports the lowest signalled one, so
    // of a pause and a stop set together the pause is taken first and the stop stays set for a
    // later wait.
    HANDLE m_events[3] = {};  // pause, stop, continue
    // Both flags change only in WaitForEvents, on the worker; the window reads m_paused through
    // IsPaused. A signal therefore takes effect at the worker's next wait, not at once.
    volatile LONG m_paused = 0;
    volatile LONG m_stop = 0;
    HWND m_dialog;
    HANDLE m_icmp = INVALID_HANDLE_VALUE;
    // Own copy of the call table, so the worker can call sendEcho without holding g_lock for the
    // length of a timeout.
    PingSeam m_calls = {};
    // Whether this session is in g_sessions and owns an ICMP handle; it makes a second
    // ICMPDeinitialize do nothing.
    bool m_counted = false;
    uint32_t m_address, m_interval, m_timeout;
    std::vector<char> m_payload;
    uint32_t m_lastStatus = 0, m_lastTime = 0;
    uint32_t m_limit = 0;  // requests of a run by number, 0 without limit
    uint32_t m_sent = 0;
};

CPingSession::CPingSession(const PingWindowData& data, HWND dialog)
    : m_dialog(dialog), m_address(data.address), m_interval(data.interval), m_timeout(data.timeout),
      m_payload(data.payload), m_limit(data.mode == PING_MODE_NUMBER ? data.count : 0)
{
}

CPingSession::~CPingSession()
{
    for (HANDLE event : m_events)
        if (event)
            xUtilDeleteEvent(event);
}

// Builds the session in the order the worker needs it: library and handle, then the events, then
// the thread. Each failure undoes the earlier steps. ICMPDeinitialize has to come before the
// delete, because the destructor frees only the events.
CPingSession* CPingSession::Start(const PingWindowData& data, HWND dialog)
{
    auto* session = new (std::nothrow) CPingSession(data, dialog);
    if (!session)
        return nullptr;
    if (!session->ICMPInitialize()) {
        delete session;
        return nullptr;
    }
    for (HANDLE& event : session->m_events) {
        event = xUtilCreateEvent(false, false);
        if (!event) {
            XTRACE("CPingSession::Start", "CreateEvent failed (%d)\n", static_cast<int>(GetLastError()));
            session->ICMPDeinitialize();
            delete session;
            return nullptr;
        }
    }
    HANDLE thread = xUtilStartThread(ThreadProc, session, 0);
    if (!thread) {
        session->ICMPDeinitialize();
        delete session;
        return nullptr;
    }
    // Closing the handle does not end the thread; nobody joins it, and WM_APP_PING_ENDED tells
    // when it is done. The worker now owns the session, and the returned pointer is good only
    // until the window has handled that message.
    CloseHandle(thread);
    return session;
}

// Takes a share of the library and opens this session's handle, all under g_lock. The first
// session loads the DLL and fills g_calls; later ones use what is there. The count rises only once
// the handle exists, so a failed call leaves no share to give back.
bool CPingSession::ICMPInitialize()
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (m_icmp != INVALID_HANDLE_VALUE) {
        XTRACE("CPingSession::ICMPInitialize", "The handle already exists!");
        return false;
    }
    if (g_sessions == 0 && !g_testSeam) {
        g_icmp = LoadLibraryA("ICMP.DLL");
        if (!g_icmp) {
            XTRACE("CPingSession::ICMPInitialize", "The ICMP.DLL isn't present on the system!");
            return false;
        }
        g_calls.createFile = reinterpret_cast<HANDLE(WINAPI*)()>(
            reinterpret_cast<void*>(GetProcAddress(g_icmp, "IcmpCreateFile")));
        g_calls.sendEcho = reinterpret_cast<DWORD(WINAPI*)(HANDLE, ULONG, LPVOID, WORD, LPVOID, LPVOID, DWORD, DWORD)>(
            reinterpret_cast<void*>(GetProcAddress(g_icmp, "IcmpSendEcho")));
        g_calls.closeHandle =
            reinterpret_cast<BOOL(WINAPI*)(HANDLE)>(reinterpret_cast<void*>(GetProcAddress(g_icmp, "IcmpCloseHandle")));
        if (!g_calls.createFile || !g_calls.sendEcho || !g_calls.closeHandle) {
            XTRACE("CPingSession::ICMPInitialize", "Failed to get one of the functions pointer in ICMP.DLL!");
            FreeLibrary(g_icmp);
            g_icmp = nullptr;
            return false;
        }
    }
    // The pointer is null here when the seam has no createFile, or when the system's table was put
    // back while sessions of a seam still run, since the load above needs a count of 0.
    if (!g_calls.createFile)
        return false;
    m_calls = g_calls;
    m_icmp = m_calls.createFile();
    if (m_icmp == INVALID_HANDLE_VALUE) {
        XTRACE("CPingSession::ICMPInitialize", "Creating handle failed: %d", static_cast<int>(GetLastError()));
        // With no other session nobody would free the library just loaded; with others it is still
        // in use and stays.
        if (g_sessions == 0 && g_icmp) {
            FreeLibrary(g_icmp);
            g_icmp = nullptr;
        }
        return false;
    }
    ++g_sessions;
    m_counted = true;
    return true;
}

void CPingSession::ICMPDeinitialize()
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!m_counted)
        return;
    // The handle goes before the library, because closeHandle points into the DLL that FreeLibrary
    // may unload. Both steps stay under g_lock, so a session starting meanwhile finds either a
    // loaded library or a count of 0.
    m_calls.closeHandle(m_icmp);
    m_icmp = INVALID_HANDLE_VALUE;
    m_counted = false;
    if (--g_sessions == 0 && !g_testSeam) {
        if (!g_icmp)
            XTRACE("CPingSession::ICMPDeinitialize", "Missing handle of DLL!");
        else
            FreeLibrary(g_icmp);
        g_icmp = nullptr;
    }
}

void CPingSession::Signal(int event)
{
    if (!SetEvent(m_events[event]))
        XTRACE("CPingSession::Signal", "SetEvent failed (%d)\n", static_cast<int>(GetLastError()));
}

void CPingSession::ThreadProc(void* session)
{
    static_cast<CPingSession*>(session)->Run();
}

// The worker's loop: ping, post the result, wait out the rest of the interval, then hold while
// paused. A stop is noticed only between requests, so ending can take as long as a sendEcho in
// progress, up to about m_timeout.
void CPingSession::Run()
{
    while (!m_stop) {
        const uint32_t t0 = m_calls.clock();
        Ping();
        // The class stays open here, since AddResult sets it on the window's side. A posted result
        // belongs to the window; if the post fails, nobody else will free it.
        auto* result = new (std::nothrow) PingResult{m_lastStatus, m_lastTime, PING_CLASS_NONE};
        if (result && !PostMessageA(m_dialog, WM_APP_PING_RESULT, 0, reinterpret_cast<LPARAM>(result)))
            delete result;
        // the window stops the run once it has counted the last result; no request beyond it
        if (m_limit && ++m_sent >= m_limit) {
            while (!m_stop)
                WaitForEvents(100);
            break;
        }
        // The request's own time is part of the interval. With an interval of 1000 and a ping of
        // 30 ms, rest is 970: nine waits of 100 leave 70, and the last wait is 71. A ping slower
        // than the interval gives rest 0 and skips the slices.
        const uint32_t took = m_calls.clock() - t0;
        uint32_t rest = took >= m_interval ? 0 : m_interval - took;
        while (rest >= 100 && !m_stop) {
            WaitForEvents(100);
            rest -= 100;
        }
        // Each round has to pass through a wait even at rest 0, or the events would go unseen
        // while pings use up the whole interval.
        if (!m_stop)
            WaitForEvents(rest + 1);
        while (m_paused && !m_stop)
            WaitForEvents(100);
    }
    // The order matters: the library share is given back first, so the count is right when the
    // window learns of the end. SendMessage returns only after the window has cleared its session
    // pointer, and only then may the object go.
    ICMPDeinitialize();
    SendMessageA(m_dialog, WM_APP_PING_ENDED, 0, 0);
    delete this;
}

// Waits for one event or the time limit and turns the event into the two flags. Pause and continue
// also clear m_stop, so neither may follow a stop; the start button, which Stop disables, keeps it
// that way.
void CPingSession::WaitForEvents(DWORD milliseconds)
{
    DWORD result = WaitForMultipleObjects(3, m_events, FALSE, milliseconds);
    switch (result) {
    case WAIT_OBJECT_0:
        InterlockedExchange(&m_paused, 1);
        InterlockedExchange(&m_stop, 0);
        break;
    case WAIT_OBJECT_0 + 1:
        InterlockedExchange(&m_stop, 1);
        InterlockedExchange(&m_paused, 0);
        break;
    case WAIT_OBJECT_0 + 2:
        InterlockedExchange(&m_paused, 0);
        InterlockedExchange(&m_stop, 0);
        break;
    case WAIT_TIMEOUT: break;
    default:
        XTRACE("CPingSession::WaitForEvents", "Unknown Event: %u. Wait error: %d\n", static_cast<unsigned>(result),
               static_cast<int>(GetLastError()));
        break;
    }
}

// Sends one request, blocks until the reply or the timeout, and leaves the outcome in m_lastStatus
// and m_lastTime for Run to post. Status 0 means a reply with a usable time; with an error status
// the time is 0.
void CPingSession::Ping()
{
    // room for one reply with the echoed data and an ICMP error's header
    const size_t size = sizeof(ICMP_ECHO_REPLY) + m_payload.size() + 8;
    char* reply = new (std::nothrow) char[size]();
    if (!reply) {
        XTRACE("CPingSession::Ping", "Out of memory!");
        return;
    }
    const uint32_t before = m_calls.clock();
    DWORD replies = m_calls.sendEcho(m_icmp, m_address, m_payload.empty() ? nullptr : m_payload.data(),
                                     static_cast<WORD>(m_payload.size()), nullptr, reply, static_cast<DWORD>(size),
                                     m_timeout);
    // Read straight after the call, before anything else can overwrite the thread's last error.
    const DWORD error = GetLastError();
    // The first entry of the reply buffer. On a timeout sendEcho returns 0 and this stays cleared,
    // so the status comes from the last error, for example 11010; if that is 0 as well, it becomes
    // IP_GENERAL_FAILURE.
    const auto* echo = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply);
    if (replies > 0 && echo->Status == 0) {
        m_lastStatus = 0;
        m_lastTime = echo->RoundTripTime;
        if (static_cast<int32_t>(m_lastTime) < 0) {
            XTRACE("CPingSession::Ping", "pEchoReply->RoundTripTime: %u", static_cast<unsigned>(m_lastTime));
            m_lastTime = m_calls.clock() - before;
        }
    } else {
        // without a reply the call's own status, never 0: the buffer was cleared before it
        m_lastStatus = replies > 0 || echo->Status ? echo->Status : error ? error : IP_GENERAL_FAILURE;
        m_lastTime = 0;
        PIcmpErr(m_lastStatus);
    }
    delete[] reply;
}

// Only traces: the status is already stored and gets posted whatever its range. A plain system
// error such as 5 lies outside 11001 to 11022 and lands in the trace.
void CPingSession::PIcmpErr(DWORD status)
{
    if (status >= 11001 && status <= 11022)
        return;
    XTRACE("CPingSession::PIcmpErr", "Error value is out of range: %d!", static_cast<int>(status));
    XTRACE("CPingSession::PIcmpErr", "System Error Codes: %d", static_cast<int>(GetLastError()));
}

// ---------------------------------------------------------------- CCreateWndPing

CCreateWndPing::CCreateWndPing(const WndCreateInfo& create, const char* name) : m_displayName(name ? name : "")
{
    WndInfoFromCreate(&m_data.info, &create, nullptr);
}

// The session is not deleted here: it belongs to its worker, and OnMsg_WM_CLOSE destroys the
// window only after the worker has ended.
CCreateWndPing::~CCreateWndPing()
{
    delete m_data.statistic;
    delete m_data.list;
    WndInfoFree(&m_data.info);
}

INT_PTR CCreateWndPing::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: return OnMsg_WM_INITDIALOG();
    case WM_COMMAND: return OnMsg_WM_COMMAND(LOWORD(wParam), HIWORD(wParam));
    case WM_CLOSE: return OnMsg_WM_CLOSE();
    case WM_DESTROY: return OnMsg_WM_DESTROY();
    case WM_APP_PING_RESULT: return OnMsg_WM_APP_PING_RESULT(reinterpret_cast<PingResult*>(lParam));
    case WM_APP_PING_ENDED: return OnMsg_WM_APP_PING_ENDED();
    case WM_APP_PING_MODES: EnableCheckedButton(); return TRUE;
    default: return FALSE;
    }
}

INT_PTR CCreateWndPing::OnMsg_WM_INITDIALOG()
{
    HWND dialog = Hwnd();
    m_data.info.window = dialog;
    SetWindowLongPtrA(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&m_data.info));
    xPluginDialogIcons(dialog, g_skyra.instance, IDI_PING);
    const struct {
        int id;
        int limit;
    } limits[] = {{IDC_PING_DESTINATION, 255}, {IDC_PING_INTERVAL, 5}, {IDC_PING_TIMEOUT, 4}, {IDC_PING_PAYLOAD, 5},
                  {IDC_PING_HOURS, 2},         {IDC_PING_MINUTES, 2},  {IDC_PING_COUNT, 6},   {IDC_PING_PERIOD, 6}};
    // These limit digits, not values: five digits in the payload field still allow 99999, so
    // SetSettings has to bound the number as well.
    for (const auto& l : limits)
        SendDlgItemMessageA(dialog, l.id, EM_LIMITTEXT, static_cast<WPARAM>(l.limit), 0);
    ObjDevice* device = m_data.info.device;
    if (device) {
        m_data.name = device->hostName;
        m_data.address = device->address.GetIPv4();
    } else {
        m_data.name = "0.0.0.0";
        m_data.address = 0;
    }
    SetWindowTextA(dialog, m_data.info.title);
    if (m_data.name.empty()) {
        CIPAddress address;
        address.SetIPv4(m_data.address);
        char text[UTIL_IPADDRESS_TEXT_SIZE] = "";
        address.ToString(text, 0, false);
        SetDlgItemTextA(dialog, IDC_PING_DESTINATION, text);
    } else {
        SetDlgItemTextA(dialog, IDC_PING_DESTINATION, m_data.name.c_str());
    }
    SetDlgItemInt(dialog, IDC_PING_INTERVAL, m_data.interval, FALSE);
    SetDlgItemInt(dialog, IDC_PING_TIMEOUT, m_data.timeout, FALSE);
    SetDlgItemInt(dialog, IDC_PING_PAYLOAD, m_data.payloadSize, FALSE);
    SetDlgItemInt(dialog, IDC_PING_PERIOD, m_data.period, FALSE);
    CheckRadioButton(dialog, IDC_PING_PERMANENT, IDC_PING_NUMBER, IDC_PING_PERMANENT);
    PostMessageA(dialog, WM_APP_PING_MODES, 0, 0);
    m_data.list = new CListviewPingStatistic(dialog, g_skyra.instance, IDC_PING_STATISTICS);
    m_data.list->InsertColumns();
    char text[64];
    xUtilLoadString(g_skyra.instance, IDS_PING_START, text, sizeof text);
    SetDlgItemTextA(dialog, IDC_PING_START, text);
    EnableWindow(GetDlgItem(dialog, IDC_PING_STOP), FALSE);
    return TRUE;
}

INT_PTR CCreateWndPing::OnMsg_WM_COMMAND(WORD id, WORD code)
{
    switch (id) {
    case IDC_PING_START:
        if (Running())
            PauseOrContinue();
        else
            Start();
        return TRUE;
    case IDC_PING_STOP: Stop(); return TRUE;
    case IDCANCEL: return OnMsg_WM_CLOSE();
    case IDC_PING_PERMANENT:
    case IDC_PING_DURATION:
    case IDC_PING_NUMBER:
        if (code == BN_CLICKED)
            EnableCheckedButton();
        return TRUE;
    default: return FALSE;
    }
}

bool CCreateWndPing::Paused() const
{
    return m_data.session && m_data.session->IsPaused();
}

void CCreateWndPing::EnableCheckedButton()
{
    HWND dialog = Hwnd();
    for (int id : {IDC_PING_PERMANENT, IDC_PING_DURATION, IDC_PING_NUMBER})
        EnableWindow(GetDlgItem(dialog, id), TRUE);
    bool duration = false, number = false;
    if (IsDlgButtonChecked(dialog, IDC_PING_DURATION))
        duration = true;
    else if (IsDlgButtonChecked(dialog, IDC_PING_NUMBER))
        number = true;
    else if (!IsDlgButtonChecked(dialog, IDC_PING_PERMANENT))
        XTRACE("CCreateWndPing::EnableCheckedButton", "One radio button has to be checked!");
    EnableWindow(GetDlgItem(dialog, IDC_PING_HOURS), duration);
    EnableWindow(GetDlgItem(dialog, IDC_PING_MINUTES), duration);
    EnableWindow(GetDlgItem(dialog, IDC_PING_COUNT), number);
}

// On an empty or unreadable field *value is left alone and shown again, so the user sees the last
// good number while the caller refuses the start.
bool CCreateWndPing::ReadNumber(int id, uint32_t* value, const char* failure)
{
    BOOL ok = FALSE;
    UINT number = GetDlgItemInt(Hwnd(), id, &ok, FALSE);
    if (!ok) {
        XTRACE("CCreateWndPing::SetSettings", "%s", failure);
        SetDlgItemInt(Hwnd(), id, *value, FALSE);
        return false;
    }
    *value = number;
    return true;
}

// Reads the fields in turn into m_data and stops at the first it cannot read. Numbers out of range
// do not refuse the start: they are moved to the bound.
bool CCreateWndPing::SetSettings(bool* changed)
{
    HWND dialog = Hwnd();
    *changed = false;
    char text[256] = "";
    if (!GetDlgItemTextA(dialog, IDC_PING_DESTINATION, text, sizeof text)) {
        XTRACE("CCreateWndPing::SetSettings", "GetDlgItemText() failed!");
        return false;
    }
    CIPAddress address;
    std::string name;
    address.FromString(text);
    if (!address.IsIP()) {
        if (address.Resolve(text, IPADDR_V4))
            name = text;
        else
            XTRACE("CCreateWndPing::SetSettings", "Can't resolved host: %s!", text);
    }
    // the echo interface speaks IPv4 only
    if (address.GetFamily() != IPADDR_V4) {
        XTRACE("CCreateWndPing::SetSettings", "The destination is invalid!");
        return false;
    }
    // Names are compared only when both are known. Going from one name to another with the same
    // address counts as a change; typing that same address as a number does not.
    const uint32_t ip = address.GetIPv4();
    *changed = ip != m_data.address || (!m_data.name.empty() && !name.empty() && name != m_data.name);
    m_data.address = ip;
    m_data.name = name;

    if (!ReadNumber(IDC_PING_INTERVAL, &m_data.interval, "GetDlgItemInt() failed: interval!"))
        return false;
    if (m_data.interval < kMinimumInterval) {
        XTRACE("CCreateWndPing::SetSettings", "Interval is too small: %d < %d!", static_cast<int>(m_data.interval),
               static_cast<int>(kMinimumInterval));
        m_data.interval = kMinimumInterval;
        SetDlgItemInt(dialog, IDC_PING_INTERVAL, m_data.interval, FALSE);
    }
    if (!ReadNumber(IDC_PING_TIMEOUT, &m_data.timeout, "GetDlgItemInt() failed: timeout!"))
        return false;
    if (m_data.timeout < kMinimumTimeout) {
        XTRACE("CCreateWndPing::SetSettings", "Timeout is too small %d < %d!", static_cast<int>(m_data.timeout),
               static_cast<int>(kMinimumTimeout));
        m_data.timeout = kMinimumTimeout;
        SetDlgItemInt(dialog, IDC_PING_TIMEOUT, m_data.timeout, FALSE);
    }
    // Read into a local, so that payloadSize and the buffer change together below.
    uint32_t payload = m_data.payloadSize;
    if (!ReadNumber(IDC_PING_PAYLOAD, &payload, "GetDlgItemInt() failed: payload!"))
        return false;
    if (payload > kMaximumPayload) {
        XTRACE("CCreateWndPing::SetSettings", "Data size is too large: %d > %d!", static_cast<int>(payload),
               static_cast<int>(kMaximumPayload));
        payload = kMaximumPayload;
        SetDlgItemInt(dialog, IDC_PING_PAYLOAD, payload, FALSE);
    }
    if (payload != m_data.payloadSize || m_data.payload.size() != payload) {
        m_data.payloadSize = payload;
        m_data.payload.assign(payload, 'a');
    }
    if (IsDlgButtonChecked(dialog, IDC_PING_DURATION)) {
        m_data.mode = PING_MODE_DURATION;
        // Empty fields read as 0, and the number used is written back. 1 hour 30 minutes gives 90
        // * 60000 = 5,400,000 ms; the two-digit fields keep the product far below the 32-bit
        // limit.
        UINT hours = GetDlgItemInt(dialog, IDC_PING_HOURS, nullptr, FALSE);
        UINT minutes = GetDlgItemInt(dialog, IDC_PING_MINUTES, nullptr, FALSE);
        SetDlgItemInt(dialog, IDC_PING_HOURS, hours, FALSE);
        SetDlgItemInt(dialog, IDC_PING_MINUTES, minutes, FALSE);
        m_data.duration = (hours * 60 + minutes) * 60000;
    } else if (IsDlgButtonChecked(dialog, IDC_PING_NUMBER)) {
        m_data.mode = PING_MODE_NUMBER;
        m_data.count = GetDlgItemInt(dialog, IDC_PING_COUNT, nullptr, FALSE);
        SetDlgItemInt(dialog, IDC_PING_COUNT, m_data.count, FALSE);
    } else {
        m_data.mode = PING_MODE_PERMANENT;
    }
    if (!ReadNumber(IDC_PING_PERIOD, &m_data.period, "GetDlgItemInt() failed: period!"))
        return false;
    if (m_data.period > kMaximumPeriod) {
        XTRACE("CCreateWndPing::SetSettings", "Period is too large: %d > %d!", static_cast<int>(m_data.period),
               static_cast<int>(kMaximumPeriod));
        m_data.period = kMaximumPeriod;
        SetDlgItemInt(dialog, IDC_PING_PERIOD, m_data.period, FALSE);
    }
    return true;
}

// Asked before a run and after each result. At the start it sees a fresh statistic, so true there
// means there is nothing to do and no session is made; later it leads to the stop.
bool CCreateWndPing::CheckFulfillment()
{
    const CPingStatistic* statistic = m_data.statistic;
    if (!statistic) {
        XTRACE("CCreateWndPing::CheckFulfillment", "Missing statistic structure!");
        return true;
    }
    switch (m_data.mode) {
    case PING_MODE_PERMANENT: return false;
    // Ends one interval early: 60000 ms at an interval of 1000 is done from a run time of 59000.
    // The comparison with the interval comes first, because the unsigned difference would wrap for
    // a shorter duration.
    case PING_MODE_DURATION:
        return m_data.duration == 0 || m_data.duration <= m_data.interval ||
               statistic->RunTime() >= m_data.duration - m_data.interval;
    case PING_MODE_NUMBER: return m_data.count == 0 || statistic->Total().transmitted >= m_data.count;
    default:
        XTRACE("CCreateWndPing::CheckFulfillment", "Unknown fulfillmant case %d", m_data.mode);
        return false;
    }
}

void CCreateWndPing::EnableFields(bool enable)
{
    for (int id : {IDC_PING_DESTINATION, IDC_PING_INTERVAL, IDC_PING_TIMEOUT, IDC_PING_PAYLOAD, IDC_PING_HOURS,
                   IDC_PING_MINUTES, IDC_PING_COUNT, IDC_PING_PERIOD, IDC_PING_PERMANENT, IDC_PING_DURATION,
                   IDC_PING_NUMBER, IDCANCEL})
        EnableWindow(GetDlgItem(Hwnd(), id), enable);
}

// Goes from checked fields to a live session. Nothing in the dialog is locked until the session
// exists, so a refusal at any step leaves the window idle and the fields open.
void CCreateWndPing::Start()
{
    HWND dialog = Hwnd();
    bool changed = false;
    if (!SetSettings(&changed))
        return;
    char text[256];
    if (changed && GetDlgItemTextA(dialog, IDC_PING_DESTINATION, text, sizeof text)) {
        char format[64], title[320];
        xUtilLoadString(g_skyra.instance, IDS_PING_TITLE, format, sizeof format);
        snprintf(title, sizeof title, format, text);
        SetWindowTextA(dialog, title);
        WndInfoSetTitle(&m_data.info, title);
    }
    delete m_data.statistic;
    m_data.statistic = new CPingStatistic(m_data.timeout, m_data.payloadSize, m_data.period, Clock);
    if (CheckFulfillment()) {
        delete m_data.statistic;
        m_data.statistic = nullptr;
        return;
    }
    m_data.session = CPingSession::Start(m_data, dialog);
    if (!m_data.session)
        return;
    xUtilLoadString(g_skyra.instance, IDS_PING_PAUSE, text, sizeof text);
    SetDlgItemTextA(dialog, IDC_PING_START, text);
    // The focus moves before the fields are disabled; a disabled control that still holds it would
    // leave the keyboard without a target.
    SetFocus(GetDlgItem(dialog, IDC_PING_START));
    EnableFields(false);
    EnableWindow(GetDlgItem(dialog, IDC_PING_STOP), TRUE);
    m_data.list->ShowTotal(m_data.statistic, true);
    m_data.list->ClearPeriod();
}

void CCreateWndPing::PauseOrContinue()
{
    char text[64];
    if (m_data.session->IsPaused()) {
        if (m_data.statistic)
            m_data.statistic->RestartClock();
        m_data.session->Continue();
        xUtilLoadString(g_skyra.instance, IDS_PING_PAUSE, text, sizeof text);
    } else {
        m_data.session->Pause();
        xUtilLoadString(g_skyra.instance, IDS_PING_CONTINUE, text, sizeof text);
    }
    SetDlgItemTextA(Hwnd(), IDC_PING_START, text);
}

// Only asks for the end. The session stays set and both buttons stay off until
// OnMsg_WM_APP_PING_ENDED, so no pause, continue or new start can come in between.
void CCreateWndPing::Stop()
{
    if (!m_data.session) {
        XTRACE("CCreateWndPing::Stop", "Missing ping session!");
        return;
    }
    m_data.session->Stop();
    char text[64];
    xUtilLoadString(g_skyra.instance, IDS_PING_START, text, sizeof text);
    SetDlgItemTextA(Hwnd(), IDC_PING_START, text);
    EnableWindow(GetDlgItem(Hwnd(), IDC_PING_START), FALSE);
    EnableWindow(GetDlgItem(Hwnd(), IDC_PING_STOP), FALSE);
}

INT_PTR CCreateWndPing::OnMsg_WM_APP_PING_RESULT(PingResult* result)
{
    if (!result)
        return TRUE;
    if (m_data.statistic) {
        // AddResult sets the result's class, which UpdatePeriod copies into its list, so this
        // order is fixed.
        m_data.statistic->AddResult(result);
        m_data.statistic->UpdatePeriod(*result);
    }
    delete result;
    m_data.list->ShowTotal(m_data.statistic, false);
    m_data.list->ShowPeriod(m_data.statistic);
    // Sent messages overtake posted ones, so a result can arrive after the end was reported and
    // the session cleared; the test keeps such a result from stopping a run that is gone.
    if (m_data.session && CheckFulfillment())
        SendMessageA(Hwnd(), WM_COMMAND, IDC_PING_STOP, 0);
    return TRUE;
}

INT_PTR CCreateWndPing::OnMsg_WM_APP_PING_ENDED()
{
    HWND dialog = Hwnd();
    m_data.session = nullptr;
    // The radio buttons and the duration and count fields are not in this list;
    // EnableCheckedButton below sets those by the chosen mode.
    for (int id : {IDCANCEL, IDC_PING_START, IDC_PING_DESTINATION, IDC_PING_INTERVAL, IDC_PING_TIMEOUT,
                   IDC_PING_PAYLOAD, IDC_PING_PERIOD})
        EnableWindow(GetDlgItem(dialog, id), TRUE);
    char text[64];
    xUtilLoadString(g_skyra.instance, IDS_PING_START, text, sizeof text);
    SetDlgItemTextA(dialog, IDC_PING_START, text);
    SetFocus(GetDlgItem(dialog, IDC_PING_START));
    EnableCheckedButton();
    return TRUE;
}

// A running test is stopped first: the window goes once its worker has ended. The device
// may be freed once the close returns: the closing window drops it at once.
INT_PTR CCreateWndPing::OnMsg_WM_CLOSE()
{
    // Does not wait in place: the worker ends with a SendMessage to this thread, so a blocking
    // wait would hold up both. The close is posted again instead, until the session pointer is
    // null, and Sleep(1) keeps the rounds from spinning at full speed.
    if (m_data.session) {
        m_data.info.device = nullptr;
        m_data.session->Stop();
        Sleep(1);
        PostMessageA(Hwnd(), WM_CLOSE, 0, 0);
        return TRUE;
    }
    DestroyWindow(Hwnd());
    return TRUE;
}

INT_PTR CCreateWndPing::OnMsg_WM_DESTROY()
{
    HWND dialog = Hwnd();
    Windows().RemoveWindow(dialog);
    // results the worker posted after the window stopped reading them
    MSG msg;
    // Each message carries a heap object, which would be lost if the queue were discarded with the
    // window.
    while (PeekMessageA(&msg, dialog, WM_APP_PING_RESULT, WM_APP_PING_RESULT, PM_REMOVE))
        delete reinterpret_cast<PingResult*>(msg.lParam);
    SetWindowLongPtrA(dialog, GWLP_USERDATA, 0);
    xPluginWindowUnregister(dialog);
    return FALSE;
}

// ---------------------------------------------------------------- entry points

HWND xPingDevViewShow(HWND mainWindow, ObjDevice* device, const char* name, BYTE show)
{
    char format[64], product[128], title[320];
    xUtilLoadString(g_skyra.instance, IDS_PING_TITLE, format, sizeof format);
    xUtilLoadString(g_skyra.instance, IDS_PRODUCT_NAME_MAIN, product, sizeof product);
    snprintf(title, sizeof title, format, device ? (name ? name : "") : product);
    WndCreateInfo create;
    WndCreateInfoInit(&create, mainWindow, device, title);
    auto* ping = new CCreateWndPing(create, name);
    WndCreateInfoFree(&create);
    HWND window = xPluginDialogCreate(ping, PLUGIN_KIND_PING, g_skyra.instance, IDD_PING, show);
    if (!window) {
        XTRACE("xPingDevViewShow", "Creating window failed!");
        return nullptr;
    }
    return window;
}

BOOL PingWindowsClose(HWND mainWindow, ObjDevice* device)
{
    return Windows().CloseWindows(mainWindow, device) ? TRUE : FALSE;
}

int PingWindowsHide(HWND mainWindow)
{
    return PluginDialogKind<PLUGIN_KIND_PING>::HideAll(mainWindow);
}

int PingWindowsShow(HWND mainWindow)
{
    return PluginDialogKind<PLUGIN_KIND_PING>::ShowAll(mainWindow);
}

namespace {

// The dispatcher's title arrives as name, so it ends up in m_displayName and, with a device, in
// the window title as well.
HWND OpenPing(const PluginOpenArgs& args)
{
    return xPingDevViewShow(args.mainWindow, args.device, args.title, args.show);
}

}  // namespace

void xPingInstall()
{
    PluginDialogKind<PLUGIN_KIND_PING>::Install(OpenPing);
}
