// Alarm mails through the mail jobs and a Simple MAPI library of the tests' own that lies
// beside this program and logs every call: recipients, the logon order with a profile, one
// mail at a time, the library's load and release per burst, and libraries that lack an entry
// point or are missing (run by copies of a small sending program; the test runs with the
// override "mapi32=n", so that no library but one beside a program is ever loaded).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/ZmDevParams.h"
#include "source/trace_capture.h"
#include "support/testsupport.h"
#include "app/common/ZmOptions.h"
#include "app/common/ZmProcess.h"
#include "util/CSettingsPath.h"
#include "wlan/window/ZmCWndZw.h"
#include "wlan/window/ZmMAPI.h"
#include "wlan/model/ZmCGroupZwMember.h"
#include "wlan/model/wlan_host.h"
#include "wlan/window/zw_test_window.h"

namespace {

// One logged call: its fields by name.
typedef std::map<std::string, std::string> Call;

// Gives one Call per line in the order of the file, so the tests can check the sequence of calls
// by index.
std::vector<Call> ReadLog(const std::string& path)
{
    std::vector<Call> calls;
    std::istringstream in(skytest::ReadFile(path));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        Call call;
        // fields are "key=value" separated by blanks; the subject and note have no blanks here
        std::istringstream fields(line);
        std::string field;
        while (fields >> field) {
            // The first '=' splits the field, so a value may itself contain one; a piece without
            // '=' is dropped. "to0=1|a|(null)" becomes key "to0" with value "1|a|(null)".
            size_t eq = field.find('=');
            if (eq != std::string::npos)
                call[field.substr(0, eq)] = field.substr(eq + 1);
        }
        calls.push_back(call);
    }
    return calls;
}

// at() throws when a line carries no "call" field, so a malformed log fails the test instead of
// passing as an empty name.
std::vector<std::string> Names(const std::vector<Call>& calls)
{
    std::vector<std::string> names;
    for (const Call& c : calls)
        names.push_back(c.at("call"));
    return names;
}

long long Number(const Call& c, const char* key)
{
    return std::stoll(c.at(key));
}

// Both window tests call this before they construct their CWndZw.
const std::string& IniPath()
{
    return zwtest::IniPath("wlan_window_mail_test.ini", "SkyrawaveMailTest");
}

// The mails are sent by worker threads, so a test reads the log only after this returns true. The
// count covers the whole process, not one mail, and messages are pumped during the wait of at most
// 30 seconds.
bool JobsEnded()
{
    return skytest::PumpUntil([] { return CMAPISession::References() == 0; }, 30000);
}

// Neither the record nor the session is deleted here; the test lets go of both and follows the job
// through CMAPISession::References(). An empty profile counts as none.
void Mail(const std::string& recipients, const std::string& subject, const std::string& body,
          const std::string& profile = "")
{
    auto* mail = new CMailRecord;
    mail->recipients = recipients;
    mail->subject = subject;
    mail->body = body;
    new CMAPISession(mail, profile.c_str(), 0);
}

class Mails : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixture, and with it the folder and the log, is new for each test. The variables
        // must be set before the first mail, and passing nullptr removes the script, so a test
        // starts without forced results.
        log = dir.file("mapi.log");
        SetEnvironmentVariableA("SKY_MAPI_LOG", log.c_str());
        SetEnvironmentVariableA("SKY_MAPI_SCRIPT", nullptr);
    }
    void TearDown() override
    {
        // The environment belongs to the process, so a script left behind would steer the mails of
        // the next test.
        SetEnvironmentVariableA("SKY_MAPI_LOG", nullptr);
        SetEnvironmentVariableA("SKY_MAPI_SCRIPT", nullptr);
    }
    // The calls without attach and detach.
    std::vector<Call> Calls()
    {
        // "attach" and "detach" mark the library's load and release; tests that care about those
        // read the whole log with ReadLog instead.
        std::vector<Call> out;
        for (const Call& c : ReadLog(log))
            if (c.at("call") != "attach" && c.at("call") != "detach")
                out.push_back(c);
        return out;
    }
    // Runs the sending program of a folder below this program's; its exit code.
    int RunSender(const std::string& folder, const std::string& trace)
    {
        // The folder name ends in a backslash and goes between this program's directory and the
        // sender's name. Windows looks for a library beside the started program first, so each
        // copy finds the build in its own folder. The six arguments, program name included, are
        // the sender's minimum and leave out the profile.
        std::string exe = skytest::ExePath();
        exe = exe.substr(0, exe.find_last_of('\\') + 1) + folder + "wlan_mail_sender.exe";
        std::string command = "\"" + exe + "\" \"" + trace + "\" 1 \"a@example.org\" Alarm Text";
        STARTUPINFOA si = {sizeof si};
        PROCESS_INFORMATION pi = {};
        // CreateProcessA takes a writable command line, hence the copy with its own terminating
        // zero.
        std::vector<char> line(command.begin(), command.end());
        line.push_back(0);
        // The null environment pointer lets the child inherit this process's variables, so it logs
        // to the same SKY_MAPI_LOG.
        BOOL started = CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
        if (!started)
            return -1;
        // A start that fails gives -1 and a timeout gives 99, since the 98 is set on the child and
        // not read back. The 90 seconds exceed the 60 that the sender itself waits, so jobs that
        // hang normally show up as its exit code 1.
        DWORD code = 99;
        if (WaitForSingleObject(pi.hProcess, 90000) == WAIT_OBJECT_0)
            GetExitCodeProcess(pi.hProcess, &code);
        else
            TerminateProcess(pi.hProcess, 98);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return static_cast<int>(code);
    }

    skytest::TempDir dir;
    std::string log;
};

TEST_F(Mails, RecipientsSubjectAndBodyReachTheLibrary)
{
    Mail("a; b,c", "Rogue-AP", "Line1\r\nLine2\nEnd");
    ASSERT_TRUE(JobsEnded());
    std::vector<Call> calls = Calls();
    ASSERT_EQ(Names(calls), (std::vector<std::string>{"MAPILogon", "MAPISendMail", "MAPILogoff"}));
    EXPECT_EQ(calls[0]["profile"], "(null)");
    EXPECT_EQ(calls[0]["password"], "(null)");
    EXPECT_EQ(calls[0]["flags"], "0");
    EXPECT_EQ(calls[0]["ui"], "0");
    const Call& send = calls[1];
    EXPECT_EQ(send.at("session"), calls[0]["session"]);
    EXPECT_EQ(send.at("subject"), "Rogue-AP");
    // The log writes line breaks as the characters \r and \n, which keeps a call on one line for
    // ReadLog. The mixed line ends of the body arrive unchanged.
    EXPECT_EQ(send.at("note"), "Line1\\r\\nLine2\\nEnd");
    EXPECT_EQ(send.at("recipients"), "3");
    EXPECT_EQ(send.at("to0"), "1|a|(null)");
    EXPECT_EQ(send.at("to1"), "1|b|(null)");
    EXPECT_EQ(send.at("to2"), "1|c|(null)");
    EXPECT_EQ(send.at("files"), "0");
    EXPECT_EQ(send.at("flags"), "0");
    EXPECT_EQ(calls[2]["session"], calls[0]["session"]);

    // runs of separators give no empty recipient
    DeleteFileA(log.c_str());
    // A mail without a single recipient still runs through logon, send and logoff, so the two
    // mails together log 2 x 3 = 6 calls.
    Mail(";;", "Empty", "x");
    Mail(" ;x@example.org,, ;", "One", "x");
    ASSERT_TRUE(JobsEnded());
    calls = Calls();
    ASSERT_EQ(calls.size(), 6u);
    // the two jobs may go in either order
    std::map<std::string, Call> bySubject;
    for (const Call& c : calls)
        if (c.at("call") == "MAPISendMail")
            bySubject[c.at("subject")] = c;
    // Checked before the lookups, because operator[] would quietly add an empty Call for a missing
    // subject.
    ASSERT_EQ(bySubject.size(), 2u);
    EXPECT_EQ(bySubject["Empty"]["recipients"], "0");
    EXPECT_EQ(bySubject["One"]["recipients"], "1");
    EXPECT_EQ(bySubject["One"]["to0"], "1|x@example.org|(null)");
}

TEST_F(Mails, FailedLogonsTryTheProfileThenTheLogonDialog)
{
    // The numbers are the results of successive logons: 5 fails without a profile, 7 fails with
    // it, and 0 succeeds with the profile and the dialog allowed.
    SetEnvironmentVariableA("SKY_MAPI_SCRIPT", "logon=5,7,0");
    Mail("a", "S", "B", "Alarm-Profile");
    ASSERT_TRUE(JobsEnded());
    std::vector<Call> calls = Calls();
    ASSERT_EQ(Names(calls), (std::vector<std::string>{"MAPILogon", "MAPILogon", "MAPILogon", "MAPISendMail", "MAPILogoff"}));
    EXPECT_EQ(calls[0]["profile"], "(null)");
    EXPECT_EQ(calls[0]["flags"], "0");
    EXPECT_EQ(calls[1]["profile"], "Alarm-Profile");
    EXPECT_EQ(calls[1]["flags"], "0");
    EXPECT_EQ(calls[2]["profile"], "Alarm-Profile");
    EXPECT_EQ(calls[2]["flags"], "1");  // MAPI_LOGON_UI
    EXPECT_EQ(calls[2]["ui"], "0");

    // without a profile one failed logon ends the job, traced, and nothing is sent
    DeleteFileA(log.c_str());
    SetEnvironmentVariableA("SKY_MAPI_SCRIPT", "logon=3");
    // The capture has to exist before the mail is created, as the job may trace at once.
    TraceCapture trace;
    Mail("a", "S", "B");
    ASSERT_TRUE(JobsEnded());
    EXPECT_EQ(Names(Calls()), (std::vector<std::string>{"MAPILogon"}));
    EXPECT_NE(trace.Text().find("Failed to logon to MAPI!"), std::string::npos);
}

TEST_F(Mails, FailedSendIsTracedAndTheSessionClosed)
{
    SetEnvironmentVariableA("SKY_MAPI_SCRIPT", "send=2");
    TraceCapture trace;
    Mail("a", "S", "B");
    ASSERT_TRUE(JobsEnded());
    // The logon succeeded, so MAPILogoff must follow even though the send returned 2.
    EXPECT_EQ(Names(Calls()), (std::vector<std::string>{"MAPILogon", "MAPISendMail", "MAPILogoff"}));
    EXPECT_NE(trace.Text().find("Failed to send the message, Error: 2"), std::string::npos);
}

TEST_F(Mails, MailsGoOutOneAtATimeAndTheLibraryFollowsTheBurst)
{
    // The delay keeps the first job busy while the second is created, so both fall into one burst:
    // one attach and one detach enclose two runs from logon to logoff.
    SetEnvironmentVariableA("SKY_MAPI_SCRIPT", "delay=2000");
    Mail("first@example.org", "One", "1");
    Mail("second@example.org", "Two", "2");
    ASSERT_TRUE(JobsEnded());
    std::vector<Call> all = ReadLog(log);
    ASSERT_EQ(Names(all), (std::vector<std::string>{"attach", "MAPILogon", "MAPISendMail", "MAPILogoff", "MAPILogon",
                                                    "MAPISendMail", "MAPILogoff", "detach"}));
    // the second job logs on only after the first logged off
    EXPECT_GE(Number(all[4], "enter"), Number(all[3], "leave"));
    // the workers take the lock in either order
    std::vector<std::string> sent = {all[2]["to0"], all[5]["to0"]};
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"1|first@example.org|(null)", "1|second@example.org|(null)"}));
    EXPECT_EQ(GetModuleHandleA("MAPI32.DLL"), nullptr);

    // the next mail loads the library again
    Mail("third@example.org", "Three", "3");
    ASSERT_TRUE(JobsEnded());
    all = ReadLog(log);
    // The log was not deleted, so the 8 entries of the burst are followed by 5 new ones, with
    // attach at index 8 and detach at index 12.
    ASSERT_EQ(all.size(), 13u);
    EXPECT_EQ(all[8]["call"], "attach");
    EXPECT_EQ(all[12]["call"], "detach");
}

TEST_F(Mails, TheWindowHandsTheRequestWithItsProfileToAJob)
{
    IniPath();
    StartOptions options = {};
    options.edition = START_EDITION_WLAN;
    options.mode = START_MODE_TEMPORARY;
    CWndZw* window = new CWndZw(GetModuleHandleA(nullptr), skytest::ExePath().c_str(), options);
    HWND hwnd = window->Hwnd();
    ASSERT_NE(hwnd, nullptr);
    // The first logon is made without a profile, so it has to fail for the window's profile to
    // appear in the log at all, in calls[1].
    SetEnvironmentVariableA("SKY_MAPI_SCRIPT", "logon=1,0");
    auto* mail = new CMailRecord;
    mail->recipients = "admin@example.org";
    mail->subject = "Rogue";
    mail->body = "Found";
    char* profile = static_cast<char*>(malloc(16));
    strcpy(profile, "Alarms");
    // The record and the malloc'ed profile travel as raw pointers, and the test neither frees nor
    // uses them after this call. The result 1 comes back before the mail's outcome is known, hence
    // the wait for the job.
    EXPECT_EQ(SendMessageA(hwnd, WM_APP_SENDEMAIL, reinterpret_cast<WPARAM>(mail), reinterpret_cast<LPARAM>(profile)), 1);
    ASSERT_TRUE(JobsEnded());
    std::vector<Call> calls = Calls();
    ASSERT_EQ(Names(calls), (std::vector<std::string>{"MAPILogon", "MAPILogon", "MAPISendMail", "MAPILogoff"}));
    EXPECT_EQ(calls[1]["profile"], "Alarms");
    EXPECT_EQ(calls[2]["subject"], "Rogue");
    EXPECT_EQ(calls[2]["to0"], "1|admin@example.org|(null)");
    DestroyWindow(hwnd);
    skytest::PumpMessages();
}

TEST_F(Mails, LibrariesWithoutAnEntryPointAreNeverCalledThroughIt)
{
    struct Build {
        const char* folder;
        std::vector<std::string> calls;
        std::vector<std::string> traces;
    };
    const Build builds[] = {
        {"nosend\\", {"attach", "MAPILogon", "MAPILogoff", "detach"},
         {"Failed to get one of the functions pointer in MAPI32.DLL!", "MAPI must be installed!"}},
        {"nologon\\", {"attach", "detach"},
         {"Failed to get one of the functions pointer in MAPI32.DLL!", "MAPI must be installed!"}},
        // no library beside the program, and the overrides allow no other one
        {"none\\", {},
         {"The MAPI32.DLL isn't present on the system!", "MAPI must be installed!"}},
    };
    for (const Build& b : builds) {
        // Log and trace are deleted for each build, so what is read below comes from this run
        // alone.
        DeleteFileA(log.c_str());
        std::string trace = dir.file("sender.txt");
        DeleteFileA(trace.c_str());
        // Exit code 0 says that the sender's job ended, not that a mail went out; what happened
        // shows in the log and the trace.
        EXPECT_EQ(RunSender(b.folder, trace), 0) << b.folder;
        EXPECT_EQ(Names(ReadLog(log)), b.calls) << b.folder;
        std::string text = skytest::ReadFile(trace);
        for (const std::string& t : b.traces)
            EXPECT_NE(text.find(t), std::string::npos) << b.folder << ": " << t << "\n" << text;
    }
}

TEST_F(Mails, ANewScannedAPIsMailedByTheWindow)
{
    const std::string& ini = IniPath();
    // The alarm and its recipient are written before the window is constructed.
    WritePrivateProfileStringA("Options", "AlarmRAPDEmail", "1", ini.c_str());
    WritePrivateProfileStringA("Options", "RxEmailAddr", "admin@example.org", ini.c_str());
    ASSERT_NE(snmptest::InitOnFreePort(), 0);
    std::string values = wlantest::CopyFixture(dir, "ap11.values");
    auto agent = wlantest::Agent(values);
    ASSERT_TRUE(agent->Start()) << agent->Log();
    StartOptions options = {};
    options.edition = START_EDITION_WLAN;
    options.mode = START_MODE_NORMAL;
    CWndZw* window = new CWndZw(GetModuleHandleA(nullptr), skytest::ExePath().c_str(), options);
    HWND hwnd = window->Hwnd();
    ASSERT_NE(hwnd, nullptr);
    if (!window->GetTreeview()->GetRootItem())
        window->GetTreeview()->InsertGroupRoot(new CGroupZw());
    window->ActivateRD();
    // the old family's scanned table names two new neighbours
    CDevNew params = wlantest::DeviceAt(*agent, "SWAP310", wlantest::Community());
    ASSERT_NE(window->DeviceAdd(&params, 0, false, nullptr, 0), nullptr);
    // JobsEnded() alone would not do here: before the scan raises the mail no job exists, so it
    // would return true at once. The log is polled for the send first, then the job is awaited so
    // that its logoff is logged too.
    ASSERT_TRUE(skytest::PumpUntil([&] { return skytest::ReadFile(log).find("MAPISendMail") != std::string::npos; },
                                   60000))
        << agent->Log();
    ASSERT_TRUE(JobsEnded());
    std::vector<Call> calls = Calls();
    // The two new neighbours lead to a single mail, not one each.
    ASSERT_EQ(Names(calls), (std::vector<std::string>{"MAPILogon", "MAPISendMail", "MAPILogoff"}));
    EXPECT_EQ(calls[1]["to0"], "1|admin@example.org|(null)");
    // Searches the raw log because ReadLog splits at blanks and would cut "new AP" in two.
    EXPECT_NE(skytest::ReadFile(log).find("new AP"), std::string::npos);
    DestroyWindow(hwnd);
    skytest::PumpMessages();
    xSnmpExit();
    // The other window test uses the same settings file, so the alarm options must not stay in it.
    DeleteFileA(ini.c_str());
}

}  // namespace
