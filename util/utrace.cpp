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
#include <sys/stat.h>

#include "util/ucmdline.h"
#include "util/umultistr.h"

namespace {

const int kMaxTargets = 16;
const char kDefaultPipe[] = "\\\\.\\pipe\\debug";

// Changed only at start-up and exit, before and after the other threads.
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
    if (!(GetVersion() & 0x80000000u)) xUtilTraceAddTarget(kDefaultPipe);
}

bool IsLevelDigit(const char* s)
{
    return s[0] >= '0' && s[0] <= '3' && s[1] == '\0';
}

}  // namespace

bool xUtilTraceInit(const char* cmdline)
{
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
    if (level > g_threshold) return 0;
    int written = 0;
    if (g_toStdout) {
        va_list copy;
        va_copy(copy, args);
        written = vfprintf(stdout, format, copy);
        va_end(copy);
        fflush(stdout);
    }
    for (int i = 0; i < g_targetCount; i++) {
        va_list copy;
        va_copy(copy, args);
        written = vfprintf(g_targets[i], format, copy);
        va_end(copy);
        fflush(g_targets[i]);
    }
    return written;
}

char* xUtilTraceTime(char* buf)
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    snprintf(buf, 24, "%04d-%02d-%02dT%02d:%02d:%02d,%03d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
             t.wSecond, t.wMilliseconds);
    return buf;
}

const char* xUtilExceptionText()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

void xUtilTraceAddTarget(const char* name)
{
    if (!name || g_targetCount >= kMaxTargets) return;
    // A pipe refuses to be created or emptied (EINVAL): open it as it exists.
    int fd = _open(name, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT, _S_IREAD | _S_IWRITE);
    if (fd < 0 && errno == EINVAL) fd = _open(name, _O_WRONLY | _O_TEXT);
    if (fd < 0) return;
    FILE* stream = _fdopen(fd, "wt");
    if (!stream) {
        _close(fd);
        return;
    }
    g_targets[g_targetCount++] = stream;
}

void xUtilTraceCloseTargets()
{
    while (g_targetCount > 0) {
        g_targetCount--;
        fclose(g_targets[g_targetCount]);
        g_targets[g_targetCount] = nullptr;
    }
}
