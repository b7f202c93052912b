// Trace output: the "debug" option's levels and targets, seen from outside. Trace
// state is process-wide, so each case runs this program again as a child that
// configures the trace, writes a few lines and exits.
#include "util/utrace.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/testsupport.h"

UTIL_TRACE_MODULE("trace_test.cpp", "Lib.Util")

namespace {

// "-" is needed because an empty variable means that this process isn't a child at all.
const char kChildVar[] = "SKY_TRACE_CHILD";    // first command line; "-" for none
const char kChildVar2[] = "SKY_TRACE_CHILD2";  // optional second call
const char kPipeName[] = "\\\\.\\pipe\\debug";

int TraceAt(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = xUtilTraceLevel(level, format, args);
    va_end(args);
    return n;
}

// The 6 counts the lines from here down to the XTRACE call. Adding or removing a line between the
// two needs a new number, or the pattern expects the wrong place.
const unsigned kMessageLine = __LINE__ + 6;
void ChildWrite()
{
    // The order matters: ExpectedPattern lists the lines as they're written here. The level 4 line
    // is above every threshold used and must never arrive.
    TraceAt(3, "level %d line\n", 3);
    TraceAt(2, "level %d line\n", 2);
    TraceAt(4, "level %d line\n", 4);
    XTRACE("xChildWrite", "Message %d of %s", 1, "child");
}

std::string Env(const char* name)
{
    char buf[4096];
    DWORD n = GetEnvironmentVariableA(name, buf, sizeof(buf));
    // For a value that doesn't fit, the call returns the size needed, so n isn't below the buffer
    // size and the result is empty, as for an unset variable.
    return n && n < sizeof(buf) ? std::string(buf, n) : std::string();
}

// Runs before the test framework: a child configures, writes and leaves; the
// runtime's exit handling closes the targets.
const bool g_child = [] {
    const std::string first = Env(kChildVar);
    if (first.empty()) return false;
    xUtilTraceInit(first == "-" ? nullptr : first.c_str());
    const std::string second = Env(kChildVar2);
    if (!second.empty()) xUtilTraceInit(second.c_str());
    ChildWrite();
    // Leaving during static initialization keeps the test framework from running, so the child's
    // standard output holds trace lines only.
    exit(0);
}();

// The lines a child writes at the given threshold.
std::string ExpectedPattern(int threshold)
{
    // For 0 and below the pattern stays empty and matches only empty text; for 2 it's the level 2
    // line and the message.
    std::string p;
    if (threshold >= 3) p += "level 3 line\r\n";
    if (threshold >= 2) p += "level 2 line\r\n";
    if (threshold >= 1) {
        char line[8];
        snprintf(line, sizeof(line), "%04u", kMessageLine);
        p += std::string("trace_test\\.cpp\\(") + line +
             "\\): Lib\\.Util\\.xChildWrite; \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d,\\d{3}; "
             "ERROR: Message 1 of child\r\n";
    }
    return p;
}

// Serves one instance of the debug pipe and collects what a client writes.
class PipeServer {
public:
    PipeServer()
    {
        pipe_ = CreateNamedPipeA(kPipeName, PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                 nullptr);
        // The pipe already exists when the constructor returns, so a child started afterwards
        // finds it even if the thread hasn't begun to listen.
        if (pipe_ != INVALID_HANDLE_VALUE) thread_ = std::thread([this] { Serve(); });
    }
    bool ok() const { return pipe_ != INVALID_HANDLE_VALUE; }
    // After the child has gone: unblocks a server that nobody connected to.
    std::string Finish()
    {
        if (!ok()) return {};
        // With no client the thread still sits in ConnectNamedPipe and join would never return.
        // Opening and closing the pipe here ends that wait, and with no bytes to read data_ stays
        // empty.
        if (!connected_) {
            HANDLE h = CreateFileA(kPipeName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        }
        thread_.join();
        CloseHandle(pipe_);
        pipe_ = INVALID_HANDLE_VALUE;
        return data_;
    }
    ~PipeServer()
    {
        // A std::thread destroyed while joinable ends the program, so an early return from a test
        // must still pass through Finish.
        if (ok()) Finish();
    }

private:
    void Serve()
    {
        // ERROR_PIPE_CONNECTED means a client came between creating the pipe and this call, which
        // counts as a connection.
        if (!ConnectNamedPipe(pipe_, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
        connected_ = true;
        char buf[512];
        DWORD n;
        while (ReadFile(pipe_, buf, sizeof(buf), &n, nullptr) && n) data_.append(buf, n);
    }
    HANDLE pipe_;
    std::thread thread_;
    volatile bool connected_ = false;
    std::string data_;
};

// Runs this program as a trace child in folder dir; returns its standard output.
std::string RunChild(const std::string& dir, const char* first, const char* second)
{
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return "<no pipe>";
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof(exe));
    SetEnvironmentVariableA(kChildVar, first ? first : "-");
    SetEnvironmentVariableA(kChildVar2, second);
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = writeEnd;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi;
    std::string cmd = std::string("\"") + exe + "\"";
    // The child inherits this process's environment, with the two variables set above, and the
    // write end. Its current folder is dir, so plain file names in an option land there.
    BOOL started = CreateProcessA(exe, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si, &pi);
    SetEnvironmentVariableA(kChildVar, nullptr);
    SetEnvironmentVariableA(kChildVar2, nullptr);
    // The pipe reports its end only when no write end is open, so this copy has to be closed
    // before reading or the loop would never finish.
    CloseHandle(writeEnd);
    std::string out;
    if (started) {
        char buf[512];
        DWORD n;
        while (ReadFile(readEnd, buf, sizeof(buf), &n, nullptr) && n) out.append(buf, n);
        // Waiting comes after reading: a child that filled the pipe would block while nobody
        // reads.
        WaitForSingleObject(pi.hProcess, 60000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    } else {
        out = "<not started>";
    }
    CloseHandle(readEnd);
    return out;
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// regex_match covers the whole text, so a missing, extra or reordered line fails. The "<not
// started>" from RunChild fails too.
void ExpectLines(const std::string& what, const std::string& text, int threshold)
{
    EXPECT_TRUE(std::regex_match(text, std::regex(ExpectedPattern(threshold)))) << what << ":\n" << text;
}

TEST(Trace, DebugOptionChoosesLevelAndTargets)
{
    // %F and %G stand for two files in the child's folder.
    struct Case {
        const char* first;   // null: no command line
        const char* second;  // second call or null
        bool serve;          // a debug pipe exists
        // threshold whose lines arrive; -1 or 0: nothing; for a file -1 means not created
        int stdoutLevel;
        int pipeLevel;
        int fileF;
        int fileG;
    };
    // Naming targets replaces the usual pair of standard output and pipe: "/debug:2,stdout,%F"
    // leaves the pipe silent. A second call adds to the first and keeps its level, so
    // "/debug:2,stdout" and then "/debug:%F" gives level 2 in both. Of two options in one line
    // only the first counts. A file at level 0 is created but stays empty.
    const Case cases[] = {
        {"/debug:0", nullptr, true, -1, -1, -1, -1},
        {"/debug:3", nullptr, true, 3, 3, -1, -1},
        {"/debug:1", nullptr, true, 1, 1, -1, -1},
        {"/debug", nullptr, true, 3, 3, -1, -1},
        {"/x:1 word", nullptr, true, 3, 3, -1, -1},
        {nullptr, nullptr, true, 3, 3, -1, -1},
        {"/debug:3", nullptr, false, 3, -1, -1, -1},
        {"/debug:", nullptr, true, 3, 3, -1, -1},
        {"/debug:2,stdout,%F", nullptr, true, 2, -1, 2, -1},
        {"/DEBUG:%F", nullptr, true, -1, -1, 3, -1},
        {"-debug:1,STDOUT", nullptr, true, 1, -1, -1, -1},
        {"/debug:0,%F", nullptr, true, -1, -1, 0, -1},
        {"/debug:%F,%G", nullptr, true, -1, -1, 3, 3},
        {"/debug:stdout,\\\\.\\pipe\\debug", nullptr, true, 3, 3, -1, -1},
        {"/debug:stdout,\\\\.\\pipe\\sky-missing", nullptr, true, 3, -1, -1, -1},
        {"/debug:2,stdout", "/debug:%F", true, 2, -1, 2, -1},
        {"/debug:0", "/debug:%F", true, -1, -1, 0, -1},
        {"/debug:%F /debug:%G", nullptr, true, -1, -1, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first ? c.first : "(none)") + " then " + (c.second ? c.second : "(none)"));
        skytest::TempDir dir;
        // One path has a space and is quoted by expand, the other goes in bare, so both spellings
        // are tried.
        const std::string f = dir.file("trace F.log"), g = dir.file("g.log");
        auto expand = [&](const char* text) -> std::string {
            std::string s = text ? text : "";
            for (size_t at = 0; (at = s.find('%', at)) != std::string::npos;) {
                const std::string name = s[at + 1] == 'F' ? "\"" + f + "\"" : g;
                s.replace(at, 2, name);
                at += name.size();
            }
            return s;
        };
        const std::string first = expand(c.first), second = expand(c.second);
        std::string piped;
        std::string out;
        {
            // The pipe allows a single instance, so the server lives for one case only and is gone
            // before the next one creates its own.
            std::optional<PipeServer> server;
            if (c.serve) {
                server.emplace();
                ASSERT_TRUE(server->ok());
            }
            out = RunChild(dir.path(), c.first ? first.c_str() : nullptr, c.second ? second.c_str() : nullptr);
            if (server) piped = server->Finish();
        }
        ExpectLines("stdout", out, c.stdoutLevel);
        ExpectLines("pipe", piped, c.pipeLevel);
        EXPECT_EQ(Exists(f), c.fileF >= 0);
        if (c.fileF >= 0) ExpectLines("F", skytest::ReadFile(f), c.fileF);
        EXPECT_EQ(Exists(g), c.fileG >= 0);
        if (c.fileG >= 0) ExpectLines("G", skytest::ReadFile(g), c.fileG);
    }
}

TEST(Trace, OtherFirstValueIsAFileNameAndLevelStays)
{
    skytest::TempDir dir;
    // 4 isn't a level but a file name here, created in the child's folder. The threshold stays at
    // 3, and naming a target silences standard output.
    EXPECT_EQ(RunChild(dir.path(), "/debug:4", nullptr), "");
    ExpectLines("4", skytest::ReadFile(dir.file("4")), 3);
    ExpectLines("stdout", RunChild(dir.path(), "/debug:01,stdout", nullptr), 3);
    ExpectLines("01", skytest::ReadFile(dir.file("01")), 3);
}

TEST(Trace, SeventeenthTargetIsIgnored)
{
    skytest::TempDir dir;
    std::string cmd = "/debug:";
    for (int i = 1; i <= 17; i++) cmd += (i > 1 ? "," : "") + std::string("t") + std::to_string(i) + ".log";
    EXPECT_EQ(RunChild(dir.path(), cmd.c_str(), nullptr), "");
    for (int i = 1; i <= 16; i++) {
        const std::string name = "t" + std::to_string(i) + ".log";
        ExpectLines(name, skytest::ReadFile(dir.file(name)), 3);
    }
    EXPECT_FALSE(Exists(dir.file("t17.log")));
}

TEST(Trace, ExistingFileIsEmptiedOnOpen)
{
    skytest::TempDir dir;
    const std::string f = dir.file("old.log");
    // The old text is much longer than the trace, so any leftover would trail the new lines and
    // break the match.
    ASSERT_TRUE(skytest::WriteFile(f, std::string(5000, 'x')));
    RunChild(dir.path(), "/debug:old.log", nullptr);
    ExpectLines("old.log", skytest::ReadFile(f), 3);
}

TEST(Trace, ResultIsCountOfLastWriteAndTimeHasItsLayout)
{
    skytest::TempDir dir;
    const std::string f = dir.file("a.log");
    ASSERT_TRUE(xUtilTraceInit(("/debug:2,\"" + f + "\"").c_str()));
    // "abc7\n" counts as 5 although the file gets 6 bytes, with "\r\n" at the end.
    EXPECT_EQ(xUtilTrace("abc%d\n", 7), 5);
    EXPECT_EQ(TraceAt(3, "hidden\n"), 0);
    EXPECT_EQ(TraceAt(2, "%s", "shown"), 5);
    xUtilTraceCloseTargets();
    EXPECT_EQ(xUtilTrace("gone\n"), 0);
    EXPECT_EQ(skytest::ReadFile(f), "abc7\r\nshown");

    char buf[24];
    // The layout has 23 characters, so the terminator goes in the last of the 24 bytes; with the
    // buffer full of 'x' a missing one would spoil the match.
    memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(xUtilTraceTime(buf), buf);
    EXPECT_TRUE(std::regex_match(buf, std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d,\\d{3}"))) << buf;
    SYSTEMTIME now;
    GetLocalTime(&now);
    EXPECT_EQ(atoi(buf), now.wYear);
}

// The text of line i of thread t: its own letter, lengths up to beyond a formatting buffer.
std::string Filler(int t, int i)
{
    return std::string(static_cast<size_t>(1 + (i * 37 + t * 101) % 1500), static_cast<char>('a' + t));
}

TEST(Trace, LinesOfFourThreadsComeOutWhole)
{
    skytest::TempDir dir;
    const std::string f = dir.file("threads.log");
    xUtilTraceAddTarget(f.c_str());
    const int kThreads = 4, kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                XTRACE("xWorker", "thread %d line %d %s", t, i, Filler(t, i).c_str());
        });
    for (std::thread& th : threads)
        th.join();
    xUtilTraceCloseTargets();

    const std::regex line("trace_test\\.cpp\\(\\d{4}\\): Lib\\.Util\\.xWorker; "
                          "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d,\\d{3}; ERROR: thread (\\d) line (\\d+)");
    // One flag for each line of each thread catches duplicates; with the total of 1600 at the end
    // it also shows that none is missing.
    std::vector<std::vector<bool>> seen(kThreads, std::vector<bool>(kLines, false));
    std::string text = skytest::ReadFile(f);
    size_t start = 0, whole = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        std::string one = text.substr(start, end - start);
        // The last space separates the head, checked by the pattern, from the filler. Without any
        // space the head is empty and the match fails.
        size_t space = one.rfind(' ');
        std::string head = one.substr(0, space == std::string::npos ? 0 : space);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(head, m, line)) << "line " << whole << ": " << one.substr(0, 200);
        int t = std::stoi(m[1]), i = std::stoi(m[2]);
        ASSERT_TRUE(t < kThreads && i < kLines);
        EXPECT_EQ(Filler(t, i), one.substr(space + 1));
        EXPECT_FALSE(seen[t][i]);
        seen[t][i] = true;
        ++whole;
    }
    EXPECT_EQ(text.size(), start);  // nothing after the last line end
    EXPECT_EQ(static_cast<size_t>(kThreads * kLines), whole);
}

}  // namespace
