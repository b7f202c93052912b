// Trace output: threshold, standard output and the table of file and pipe targets.
#include "util/utrace.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <sys/stat.h>

#include "util/ucmdline.h"
#include "util/umultistr.h"

namespace {

// Formats trace messages into whole strings and writes them to standard output and to a table of
// open files and pipes. Start-up takes the threshold and the targets from the debug option and
// registers the closing of the targets for program exit. Messages above the threshold are dropped
// before any formatting. Writing, adding and closing share one lock, while formatting is done
// before the lock is taken.
const int kMaxTargets = 16;
const char kDefaultPipe[] = "\\\\.\\pipe\\debug";

// Set at start-up; the targets change under the write lock.
int g_threshold = 3;
bool g_toStdout = false;
FILE* g_targets[kMaxTargets];
int g_targetCount = 0;
bool g_exitRegistered = false;

void CloseAtExit()
{
    xUtilTraceCloseTargets();
}

void AddDefaults()
{
    g_toStdout = true;
    // The high bit of GetVersion marks the Windows 95 family, where the pipe is left out.
    if (!(GetVersion() & 0x80000000u)) xUtilTraceAddTarget(kDefaultPipe);
}

// Accepts exactly one character from 0 to 3: "2" is a level, while "12" or "4" ends up as the name
// of a target.
bool IsLevelDigit(const char* s)
{
    return s[0] >= '0' && s[0] <= '3' && s[1] == '\0';
}

// Held for each write to the targets; never destroyed, so that tracing at exit still finds it.
CRITICAL_SECTION& WriteLock()
{
    // The initialisation of a local static is thread-safe, so two threads tracing first at the
    // same time still share one lock.
    static CRITICAL_SECTION* s_lock = [] {
        CRITICAL_SECTION* lock = new CRITICAL_SECTION;
        InitializeCriticalSection(lock);
        return lock;
    }();
    return *s_lock;
}

class WriteGuard {
public:
    WriteGuard() { EnterCriticalSection(&WriteLock()); }
    ~WriteGuard() { LeaveCriticalSection(&WriteLock()); }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;
};

// Text and length to every target with one write each; the length written.
int WriteAll(const char* text, size_t length)
{
    WriteGuard guard;
    // Each target overwrites the count, so the last one decides the result; it stays 0 when there
    // is nothing to write to.
    int written = 0;
    if (g_toStdout) {
        written = static_cast<int>(fwrite(text, 1, length, stdout));
        fflush(stdout);
    }
    for (int i = 0; i < g_targetCount; i++) {
        written = static_cast<int>(fwrite(text, 1, length, g_targets[i]));
        // Flushed at once, so that the text has left the process's buffer should the program crash
        // next.
        fflush(g_targets[i]);
    }
    return written;
}

// printf appended to out.
void AppendV(std::string* out, const char* format, va_list args)
{
    char buffer[1024];
    // The first vsnprintf uses up the list it gets; the copy keeps args fresh for the second pass.
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (n < 0)
        return;
    // vsnprintf reports the full length even when it cuts. A text of 1023 characters fits with its
    // terminator, one of 1024 takes the second pass.
    if (static_cast<size_t>(n) < sizeof buffer) {
        out->append(buffer, static_cast<size_t>(n));
        return;
    }
    size_t at = out->size();
    // One byte extra for the terminator, which the last resize cuts off again.
    out->resize(at + static_cast<size_t>(n) + 1);
    vsnprintf(&(*out)[at], static_cast<size_t>(n) + 1, format, args);
    out->resize(at + static_cast<size_t>(n));
}

void Append(std::string* out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendV(out, format, args);
    va_end(args);
}

}  // namespace

bool xUtilTraceInit(const char* cmdline)
{
    // Further calls may change threshold and targets, but the exit handler is registered once.
    if (!g_exitRegistered) {
        g_exitRegistered = true;
        atexit(CloseAtExit);
    }
    if (!cmdline) {
        AddDefaults();
        return true;
    }
    UTIL_CMDLINE* parser = xUtilCmdLineCreateFrom(cmdline);
    const UTIL_CMDLINE_ITEM* debug = xUtilCmdLineGetOption(parser, "debug", 0);
    const char* values = debug ? debug->values : nullptr;
    unsigned first = 0;
    // The values 2, stdout and trace.log set the threshold to 2, switch standard output on and
    // open trace.log. A lone 2 sets the threshold and keeps the default targets.
    if (values && xUtilMultiStrCount(values) > 0 && IsLevelDigit(values)) {
        g_threshold = values[0] - '0';
        first = 1;
    }
    if (values && xUtilMultiStrCount(values) > first) {
        UTIL_MULTISTR_ITER it;
        for (const char* v = xUtilMultiStrIterFirst(&it, values, first); v; v = xUtilMultiStrIterNext(&it, 0)) {
            if (_stricmp(v, "stdout") == 0)
                g_toStdout = true;
            else
                xUtilTraceAddTarget(v);
        }
    } else {
        AddDefaults();
    }
    // Comes last because values was taken from the parser's option item.
    xUtilCmdLineDestroy(parser);
    return true;
}

int xUtilTrace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int written = xUtilTraceLevel(1, format, args);
    va_end(args);
    return written;
}

int xUtilTraceLevel(int level, const char* format, va_list args)
{
    // A lower level is more important: level 0 passes at every threshold, level 3 needs a
    // threshold of 3, which is also the initial one.
    if (level > g_threshold) return 0;
    std::string text;
    AppendV(&text, format, args);
    return WriteAll(text.data(), text.size());
}

void xUtilTraceLine(const char* file, unsigned line, const char* prefix, const char* function, const char* format,
                    ...)
{
    va_list args;
    va_start(args, format);
    xUtilTraceLineV(file, line, prefix, function, format, args);
    va_end(args);
}

void xUtilTraceLineV(const char* file, unsigned line, const char* prefix, const char* function, const char* format,
                     va_list args)
{
    // Lines count as level 1, so a threshold of 0 silences them.
    if (g_threshold < 1) return;
    char time[24];
    std::string text;
    Append(&text, "%s(%04u): %s.%s; %s; ERROR: ", file ? file : "", line, prefix ? prefix : "",
           function ? function : "", xUtilTraceTime(time));
    AppendV(&text, format, args);
    text += '\n';
    WriteAll(text.data(), text.size());
}

char* xUtilTraceTime(char* buf)
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    // The text has 23 characters and fills the 24 bytes together with its terminator.
    snprintf(buf, 24, "%04d-%02d-%02dT%02d:%02d:%02d,%03d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
             t.wSecond, t.wMilliseconds);
    return buf;
}

const char* xUtilExceptionText()
{
    try {
        // Throws the current exception again to tell its type. Outside a catch block a throw
        // without operand ends the program.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

void xUtilTraceAddTarget(const char* name)
{
    WriteGuard guard;
    // Once 16 targets are open, further names are ignored without a message.
    if (!name || g_targetCount >= kMaxTargets) return;
    // A pipe refuses to be created or emptied (EINVAL): open it as it exists.
    int fd = _open(name, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT, _S_IREAD | _S_IWRITE);
    if (fd < 0 && errno == EINVAL) fd = _open(name, _O_WRONLY | _O_TEXT);
    if (fd < 0) return;
    // The stream takes over the descriptor, so fclose later closes both; if no stream comes about,
    // the descriptor has to be closed by itself.
    FILE* stream = _fdopen(fd, "wt");
    if (!stream) {
        _close(fd);
        return;
    }
    g_targets[g_targetCount++] = stream;
}

void xUtilTraceCloseTargets()
{
    // With the lock held, no other thread can be writing to a stream while it is closed.
    WriteGuard guard;
    while (g_targetCount > 0) {
        g_targetCount--;
        fclose(g_targets[g_targetCount]);
        g_targets[g_targetCount] = nullptr;
    }
}
