// Alarm e-mail over Simple MAPI (see ZmMAPI.h).
#include "wlan/window/ZmMAPI.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/common/ZmDevParams.h"
#include "util/ustring.h"
#include "util/uthread.h"
#include "util/utrace.h"

// Sends each mail on a worker thread through Simple MAPI functions that are looked up at run time.
// The constructor takes a library reference and starts ThreadProc, which logs on, sends and
// deletes the job; the destructor logs off and gives the reference back. Of the two process-wide
// locks, jobs is held across a whole job and guard just while the shared library state is read or
// changed. Where both are needed, jobs is taken first, and that order must stay.
UTIL_TRACE_MODULE("ZmMAPI.cpp", "Skyra")

namespace {

// The library state of all jobs; every field is read and written under the guard.
struct MapiLibrary {
    CRITICAL_SECTION guard;  // count, handle and entry points
    CRITICAL_SECTION jobs;   // one job at a time, from its logon to its release
    int references = 0;
    HMODULE module = nullptr;
    LPMAPILOGON logon = nullptr;
    LPMAPILOGOFF logoff = nullptr;
    LPMAPISENDMAIL sendMail = nullptr;
    MapiLibrary()
    {
        InitializeCriticalSection(&guard);
        InitializeCriticalSection(&jobs);
    }
};

// Made on first use and kept for the life of the process, so that no job can meet a lock
// that another one is deleting.
MapiLibrary& Library()
{
    static MapiLibrary* library = new MapiLibrary();
    return *library;
}

// The entry points as they stand now.
struct Entries {
    HMODULE module;
    LPMAPILOGON logon;
    LPMAPILOGOFF logoff;
    LPMAPISENDMAIL sendMail;
};

template <typename Fn>
Fn Entry(HMODULE module, const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Copies the pointers under guard so that the MAPI call itself, which may wait for a dialog, runs
// without it. The copy stays usable as long as the caller holds a library reference.
Entries CurrentEntries()
{
    MapiLibrary& lib = Library();
    EnterCriticalSection(&lib.guard);
    Entries e = {lib.module, lib.logon, lib.logoff, lib.sendMail};
    LeaveCriticalSection(&lib.guard);
    return e;
}

}  // namespace

// The job must be created with new, as it ends in a delete, possibly before the constructor has
// returned; the caller must not use the pointer afterwards.
CMAPISession::CMAPISession(CMailRecord* mail, const char* profile, ULONG_PTR uiWindow)
    : m_mail(mail), m_profile(profile ? profile : ""), m_uiWindow(uiWindow)
{
    // Taken before the thread starts, so a job still waiting for its turn keeps the library loaded
    // while an earlier one finishes.
    Initialize();
    // the worker owns the job from here on: nothing of it is touched after the start
    HANDLE thread = xUtilStartThread(ThreadProc, this, 0);
    if (!thread) {
        XTRACE("CMAPISession::CMAPISession", "Failed to start the mail thread!");
        delete this;
        return;
    }
    CloseHandle(thread);
}

CMAPISession::~CMAPISession()
{
    delete m_mail;
    // The session must be closed before the reference goes, because the last Deinitialize clears
    // the logoff entry and unloads the library.
    Logoff();
    Deinitialize();
}

bool CMAPISession::Initialize()
{
    MapiLibrary& lib = Library();
    EnterCriticalSection(&lib.guard);
    // Counted even when loading fails, so each Initialize needs its Deinitialize whatever it
    // returned. While module is null, the next call tries the load again.
    ++lib.references;
    bool ok = true;
    if (!lib.module) {
        lib.module = LoadLibraryA("MAPI32.DLL");
        if (!lib.module) {
            XTRACE("CMAPISession::Initialize", "The MAPI32.DLL isn't present on the system!");
            ok = false;
        } else {
            lib.logon = Entry<LPMAPILOGON>(lib.module, "MAPILogon");
            lib.logoff = Entry<LPMAPILOGOFF>(lib.module, "MAPILogoff");
            lib.sendMail = Entry<LPMAPISENDMAIL>(lib.module, "MAPISendMail");
            if (!lib.logon || !lib.logoff || !lib.sendMail) {
                XTRACE("CMAPISession::Initialize", "Failed to get one of the functions pointer in MAPI32.DLL!");
                ok = false;
            }
        }
    }
    LeaveCriticalSection(&lib.guard);
    return ok;
}

void CMAPISession::Deinitialize()
{
    MapiLibrary& lib = Library();
    EnterCriticalSection(&lib.guard);
    // With two jobs alive, the first release lowers the count to 1 and the second reaches 0 and
    // unloads.
    if (lib.references > 0 && --lib.references == 0) {
        lib.logon = nullptr;
        lib.logoff = nullptr;
        lib.sendMail = nullptr;
        if (lib.module)
            FreeLibrary(lib.module);
        else
            XTRACE("CMAPISession::Deinitialize", "Missing handle of DLL!");
        lib.module = nullptr;
    }
    LeaveCriticalSection(&lib.guard);
}

int CMAPISession::References()
{
    MapiLibrary& lib = Library();
    EnterCriticalSection(&lib.guard);
    int n = lib.references;
    LeaveCriticalSection(&lib.guard);
    return n;
}

void CMAPISession::ThreadProc(void* argument)
{
    CMAPISession* job = static_cast<CMAPISession*>(argument);
    MapiLibrary& lib = Library();
    EnterCriticalSection(&lib.jobs);
    if (job->Logon(job->m_profile.c_str(), job->m_uiWindow))
        job->Send(job->m_mail, job->m_uiWindow);
    // Deleted while jobs is still held, so logoff and release are over before the next job logs
    // on.
    delete job;
    LeaveCriticalSection(&lib.jobs);
}

bool CMAPISession::Logon(const char* profile, ULONG_PTR uiWindow)
{
    Entries e = CurrentEntries();
    if (!e.module || !e.logon) {
        XTRACE("CMAPISession::Logon", "MAPI must be installed!");
        return false;
    }
    if (m_session) {
        XTRACE("CMAPISession::Logon", "Logon again!");
        Logoff();
    }
    // Up to three tries: without a profile name, then with the name but no dialog, last with
    // MAPI_LOGON_UI, which may prompt. An empty profile stops after the first.
    ULONG result = e.logon(uiWindow, nullptr, nullptr, 0, 0, &m_session);
    if (result != SUCCESS_SUCCESS && profile && *profile) {
        std::vector<char> name(profile, profile + strlen(profile) + 1);
        result = e.logon(0, name.data(), nullptr, 0, 0, &m_session);
        if (result != SUCCESS_SUCCESS)
            result = e.logon(0, name.data(), nullptr, MAPI_LOGON_UI, 0, &m_session);
    }
    if (result == SUCCESS_SUCCESS) {
        m_error = 0;
        return true;
    }
    // Zero marks no session, so the destructor's Logoff returns early after a failed logon.
    m_session = 0;
    XTRACE("CMAPISession::Logon", "Failed to logon to MAPI!");
    m_error = result;
    return false;
}

bool CMAPISession::Send(const CMailRecord* mail, ULONG_PTR uiWindow)
{
    Entries e = CurrentEntries();
    if (!e.module || !e.sendMail) {
        XTRACE("CMAPISession::Send", "MAPI must be installed!");
        return false;
    }
    ULONG count = 0;
    MapiRecipDesc* recipients = SplitRecipients(mail->recipients.c_str(), &count);
    // MapiMessage takes writable, zero-terminated text, and both buffers must live until sendMail
    // returns.
    std::vector<char> subject(mail->subject.begin(), mail->subject.end());
    std::vector<char> body(mail->body.begin(), mail->body.end());
    subject.push_back('\0');
    body.push_back('\0');
    MapiMessage message = {};
    message.lpszSubject = subject.data();
    message.lpszNoteText = body.data();
    message.nRecipCount = count;
    message.lpRecips = recipients;
    ULONG result = e.sendMail(m_session, uiWindow, &message, 0, 0);
    FreeRecipients(recipients, count);
    if (result != SUCCESS_SUCCESS) {
        XTRACE("CMAPISession::Send", "Failed to send the message, Error: %d\n", static_cast<int>(result));
        m_error = result;
        return false;
    }
    m_error = 0;
    return true;
}

void CMAPISession::Logoff()
{
    Entries e = CurrentEntries();
    if (!e.module || !e.logoff || !m_session)
        return;
    ULONG result = e.logoff(m_session, m_uiWindow, 0, 0);
    if (result != SUCCESS_SUCCESS) {
        XTRACE("CMAPISession::Logoff", "Failed in call to MapiLogoff(), Error: %d", static_cast<int>(result));
        m_error = result;
    }
    // Cleared even after a failed logoff, so the same handle is not closed twice.
    m_session = 0;
}

MapiRecipDesc* CMAPISession::SplitRecipients(const char* recipients, ULONG* count)
{
    *count = 0;
    std::vector<char> text(recipients, recipients + strlen(recipients) + 1);
    std::vector<const char*> pieces;
    char* cursor = text.data();
    // Neighbouring separators, as in "ann; bob", can give empty pieces, which are dropped, leaving
    // two recipients. A blank splits too, so "Ann Lee" becomes two.
    while (char* piece = xUtilStrTok(&cursor, "; ,", nullptr))
        if (*piece)
            pieces.push_back(piece);
    if (pieces.empty())
        return nullptr;
    auto* array = static_cast<MapiRecipDesc*>(calloc(pieces.size(), sizeof(MapiRecipDesc)));
    if (!array)
        return nullptr;
    for (size_t i = 0; i < pieces.size(); ++i) {
        array[i].ulRecipClass = MAPI_TO;
        // The pieces point into text, which ends with this function, so each name needs its own
        // copy.
        array[i].lpszName = strdup(pieces[i]);
    }
    *count = static_cast<ULONG>(pieces.size());
    return array;
}

// Accepts the null that SplitRecipients returns for no recipients; names and array come from
// strdup and calloc, hence free.
void CMAPISession::FreeRecipients(MapiRecipDesc* recipients, ULONG count)
{
    if (!recipients)
        return;
    for (ULONG i = 0; i < count; ++i)
        free(recipients[i].lpszName);
    free(recipients);
}
