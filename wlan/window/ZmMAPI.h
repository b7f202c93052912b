// Alarm e-mail over Simple MAPI: one job per mail that logs on, sends and logs off on a worker
// thread of its own and then deletes itself. "MAPI32.DLL" is loaded by the first job of a
// burst and freed by the last; one process-wide lock lets one job at a time talk to it.
#pragma once
#include <windows.h>

#include <mapi.h>

#include <string>

struct CMailRecord;

class CMAPISession {
public:
    // Takes over the mail record (recipients, subject, body) and starts the worker; the job
    // deletes itself. uiWindow is handed to MAPI as its UI parameter.
    CMAPISession(CMailRecord* mail, const char* profile, ULONG_PTR uiWindow);
    CMAPISession(const CMAPISession&) = delete;
    CMAPISession& operator=(const CMAPISession&) = delete;

    // Takes a reference to the library; false (traced) without library or entry points.
    static bool Initialize();
    // Releases the reference; the last one frees the library.
    static void Deinitialize();
    // The jobs that hold a reference now.
    static int References();

    bool Logon(const char* profile, ULONG_PTR uiWindow);
    bool Send(const CMailRecord* mail, ULONG_PTR uiWindow);
    void Logoff();

    // Recipients split at every run of ";", "," and blanks, each of class MAPI_TO; *count
    // gets their number. Null for none.
    static MapiRecipDesc* SplitRecipients(const char* recipients, ULONG* count);
    static void FreeRecipients(MapiRecipDesc* recipients, ULONG count);

    static void ThreadProc(void* job);

private:
    ~CMAPISession();

    LHANDLE m_session = 0;
    ULONG m_error = 0;
    CMailRecord* m_mail;
    std::string m_profile;
    ULONG_PTR m_uiWindow;
};
