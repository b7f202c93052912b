// Trace sink of the native build: every message goes to standard error and to the
// files added as targets, a line whole under one lock.
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "util/utrace.h"

// Writes trace messages to standard error and to at most 16 files opened for appending. The line
// functions build one complete text and hand it through xUtilTrace to xUtilTraceLevel, which does
// the writing. One mutex guards the file table and the output, so adding or closing targets cannot
// overlap a write.
static FILE* g_targets[16];
static int g_targetCount;
static std::mutex g_writeLock;

bool xUtilTraceInit(const char*)
{
    return true;
}

int xUtilTraceLevel(int level, const char* format, va_list args)
{
    // Levels above 1 are dropped before the lock is taken; xUtilTrace sends its messages at level
    // 1.
    if (level > 1)
        return 0;
    std::lock_guard<std::mutex> guard(g_writeLock);
    va_list copy;
    // A va_list is used up by one vfprintf, so each output gets its own copy of args.
    va_copy(copy, args);
    int n = std::vfprintf(stderr, format, copy);
    va_end(copy);
    std::fflush(stderr);
    for (int i = 0; i < g_targetCount; ++i) {
        va_copy(copy, args);
        n = std::vfprintf(g_targets[i], format, copy);
        va_end(copy);
        std::fflush(g_targets[i]);
    }
    // This is the result of the last write: the last target's, or that of stderr when there are no
    // targets.
    return n;
}

int xUtilTrace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = xUtilTraceLevel(1, format, args);
    va_end(args);
    return n;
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
    char time[24];
    char head[512];
    std::snprintf(head, sizeof head, "%s(%04u): %s.%s; %s; ERROR: ", file ? file : "", line, prefix ? prefix : "",
                  function ? function : "", xUtilTraceTime(time));
    std::string text(head);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures, so a message of any length fits. A result of zero or less
    // leaves just the head in the line.
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        std::string message(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(&message[0], message.size(), format, args);
        text.append(message.c_str(), static_cast<size_t>(n));
    }
    text += '\n';
    // The text goes through "%s" because a percent sign in the finished message must not be read
    // as a format.
    xUtilTrace("%s", text.c_str());
}

char* xUtilTraceTime(char* buf)
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    // The result is 23 characters and a NUL, so buf must hold 24. The time has whole seconds only,
    // hence the fixed ",000".
    std::snprintf(buf, 24, "%04d-%02d-%02dT%02d:%02d:%02d,000", local.tm_year % 10000 + 1900,
                  (local.tm_mon + 1) % 100, local.tm_mday % 100, local.tm_hour % 100,
                  local.tm_min % 100, local.tm_sec % 100);
    return buf;
}

void xUtilTraceAddTarget(const char* name)
{
    std::lock_guard<std::mutex> guard(g_writeLock);
    if (g_targetCount >= 16 || !name)
        return;
    // A file that cannot be opened takes no slot, so the entries below g_targetCount are all open
    // files.
    if (FILE* f = std::fopen(name, "a"))
        g_targets[g_targetCount++] = f;
}

void xUtilTraceCloseTargets()
{
    std::lock_guard<std::mutex> guard(g_writeLock);
    // Counts down to zero, so later messages go to stderr only and new targets can be added again.
    while (g_targetCount > 0)
        std::fclose(g_targets[--g_targetCount]);
}
