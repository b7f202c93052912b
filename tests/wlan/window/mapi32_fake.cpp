// A Simple MAPI library of the tests: each call appends one line to the file that
// SKY_MAPI_LOG names (call, thread, enter and leave counter, arguments), process attach and
// detach too; SKY_MAPI_SCRIPT scripts the results ("logon=1,1,0;send=0;delay=800": the
// results of the successive logons, of every send, and a delay in the first send in ms).
// Built three times: complete, without "MAPISendMail", without "MAPILogon".
#include <windows.h>

#include <mapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Held while a log line is written, so that lines from different threads do not run into each
// other. DllMain creates it before the first Append() and deletes it after the last.
CRITICAL_SECTION g_lock;
// The build without MAPILogon leaves this counter and g_nextSession unused, the one without
// MAPISendMail leaves g_sends unused.
[[maybe_unused]] LONG g_logons = 0;
[[maybe_unused]] LONG g_sends = 0;
[[maybe_unused]] LHANDLE g_nextSession = 100;

long long Now()
{
    // Raw ticks of the performance counter, not milliseconds: enough to order calls and to see
    // whether two of them overlapped.
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

void Append(const char* line)
{
    char path[MAX_PATH];
    if (!GetEnvironmentVariableA("SKY_MAPI_LOG", path, sizeof path))
        return;
    EnterCriticalSection(&g_lock);
    // Opened and closed for each line, so the log can be read while the library is still loaded.
    // Binary mode keeps the line end a bare \n.
    if (FILE* f = fopen(path, "ab")) {
        fputs(line, f);
        fputs("\n", f);
        fclose(f);
    }
    LeaveCriticalSection(&g_lock);
}

// The number n (0 based) of the comma list after key= in the script; the last one repeats;
// fallback without the key.
long Scripted(const char* key, int n, long fallback)
{
    char script[512];
    if (!GetEnvironmentVariableA("SKY_MAPI_SCRIPT", script, sizeof script))
        return fallback;
    char pattern[32];
    snprintf(pattern, sizeof pattern, "%s=", key);
    const char* at = strstr(script, pattern);
    if (!at)
        return fallback;
    at += strlen(pattern);
    long value = fallback;
    // With "logon=1,1,0", n = 2 walks over both commas and returns 0; n = 5 stops at the same 0,
    // because no comma follows it. If no number follows the key, the fallback stays.
    for (int i = 0; i <= n; ++i) {
        char* end;
        long v = strtol(at, &end, 10);
        if (end == at)
            break;
        value = v;
        if (*end != ',')
            break;
        at = end + 1;
    }
    return value;
}

// CR and LF written as \r and \n.
[[maybe_unused]] void Escape(const char* text, char* out, size_t size)
{
    size_t o = 0;
    // Three bytes are kept free for a two-character escape and the terminator: with size 512 the
    // last round starts at o = 508 and the terminator lands at 510 at the latest. Longer text is
    // cut without a mark.
    for (const char* p = text ? text : ""; *p && o + 3 < size; ++p) {
        if (*p == '\r' || *p == '\n' || *p == '\\') {
            out[o++] = '\\';
            out[o++] = *p == '\r' ? 'r' : *p == '\n' ? 'n' : '\\';
        } else {
            out[o++] = *p;
        }
    }
    out[o] = 0;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    char line[96];
    if (reason == DLL_PROCESS_ATTACH) {
        InitializeCriticalSection(&g_lock);
        snprintf(line, sizeof line, "call=attach thread=%lu enter=%lld", GetCurrentThreadId(), Now());
        Append(line);
    } else if (reason == DLL_PROCESS_DETACH) {
        snprintf(line, sizeof line, "call=detach thread=%lu enter=%lld", GetCurrentThreadId(), Now());
        Append(line);
        DeleteCriticalSection(&g_lock);
    }
    return TRUE;
}

#ifndef FAKE_NO_LOGON
ULONG WINAPI MAPILogon(ULONG_PTR ui, LPSTR profile, LPSTR password, FLAGS flags, ULONG, LPLHANDLE session)
{
    long long enter = Now();
    // The atomic count gives each logon its own 0 based place in the script, even when several
    // threads log on at once.
    LONG n = InterlockedIncrement(&g_logons) - 1;
    ULONG result = static_cast<ULONG>(Scripted("logon", n, 0));
    // A failed logon leaves the caller's handle untouched and is logged with session=0. The first
    // successful one gets 101, as the increment returns the new value.
    if (result == SUCCESS_SUCCESS && session)
        *session = InterlockedIncrement(reinterpret_cast<LONG*>(&g_nextSession));
    char line[512];
    // The log only tells whether a password was passed, not which one.
    snprintf(line, sizeof line, "call=MAPILogon thread=%lu enter=%lld leave=%lld flags=%lu profile=%s password=%s ui=%lu session=%lu result=%lu",
             GetCurrentThreadId(), enter, Now(), flags, profile ? profile : "(null)", password ? "set" : "(null)",
             static_cast<unsigned long>(ui), result == SUCCESS_SUCCESS && session ? static_cast<unsigned long>(*session) : 0ul,
             result);
    Append(line);
    return result;
}
#endif

ULONG WINAPI MAPILogoff(LHANDLE session, ULONG_PTR ui, FLAGS flags, ULONG)
{
    long long enter = Now();
    char line[256];
    snprintf(line, sizeof line, "call=MAPILogoff thread=%lu enter=%lld leave=%lld flags=%lu ui=%lu session=%lu",
             GetCurrentThreadId(), enter, Now(), flags, static_cast<unsigned long>(ui), static_cast<unsigned long>(session));
    Append(line);
    return SUCCESS_SUCCESS;
}

#ifndef FAKE_NO_SENDMAIL
ULONG WINAPI MAPISendMail(LHANDLE session, ULONG_PTR ui, lpMapiMessage message, FLAGS flags, ULONG)
{
    long long enter = Now();
    LONG n = InterlockedIncrement(&g_sends) - 1;
    // The delay falls between the enter and leave counters, so the log shows how long the first
    // send took. It is spent outside the lock, so other threads can log meanwhile.
    if (n == 0)
        Sleep(static_cast<DWORD>(Scripted("delay", 0, 0)));
    ULONG result = static_cast<ULONG>(Scripted("send", n, 0));
    static char line[8192];
    char note[2048], subject[512];
    EnterCriticalSection(&g_lock);
    Escape(message ? message->lpszSubject : "", subject, sizeof subject);
    Escape(message ? message->lpszNoteText : "", note, sizeof note);
    int o = snprintf(line, sizeof line,
                     "call=MAPISendMail thread=%lu enter=%lld leave=%lld flags=%lu ui=%lu session=%lu subject=%s note=%s files=%lu recipients=%lu",
                     GetCurrentThreadId(), enter, Now(), flags, static_cast<unsigned long>(ui),
                     static_cast<unsigned long>(session), subject, note, message ? message->nFileCount : 0ul,
                     message ? message->nRecipCount : 0ul);
    // Stops 300 bytes before the end of the buffer, so a long list is cut while recipients= still
    // gives the full count. snprintf returns the untruncated length, so an oversized entry pushes
    // o past the limit and ends the loop before sizeof line - o could wrap.
    for (ULONG i = 0; message && i < message->nRecipCount && o > 0 && o < static_cast<int>(sizeof line) - 300; ++i) {
        const MapiRecipDesc& r = message->lpRecips[i];
        o += snprintf(line + o, sizeof line - o, " to%lu=%lu|%s|%s", i, r.ulRecipClass, r.lpszName ? r.lpszName : "(null)",
                      r.lpszAddress ? r.lpszAddress : "(null)");
    }
    LeaveCriticalSection(&g_lock);
    Append(line);
    return result;
}
#endif

}  // extern "C"
