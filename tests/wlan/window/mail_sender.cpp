// A small sending program of the mail tests: mail_sender TRACEFILE COUNT RECIPIENTS SUBJECT
// BODY [PROFILE] sends COUNT mails through the mail jobs, waits (at most 60 s) until every
// job has ended and exits with 0, or 1 when they did not end.
#include <windows.h>

#include <cstdlib>

#include "app/common/ZmDevParams.h"
#include "util/utrace.h"
#include "wlan/window/ZmMAPI.h"

int main(int argc, char** argv)
{
    if (argc < 6)
        return 2;
    xUtilTraceAddTarget(argv[1]);
    int count = atoi(argv[2]);
    for (int i = 0; i < count; ++i) {
        auto* mail = new CMailRecord;
        mail->recipients = argv[3];
        mail->subject = argv[4];
        mail->body = argv[5];
        new CMAPISession(mail, argc > 6 ? argv[6] : "", 0);
    }
    for (int i = 0; i < 6000 && CMAPISession::References() > 0; ++i)
        Sleep(10);
    xUtilTraceCloseTargets();
    return CMAPISession::References() == 0 ? 0 : 1;
}
