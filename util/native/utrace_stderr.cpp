// Trace sink of the native build: every message goes to standard error and to the
// files added as targets.
#include <cstdio>
#include <ctime>

#include "util/utrace.h"

static FILE* g_targets[16];
static int g_targetCount;

bool xUtilTraceInit(const char*)
{
    return true;
}

int xUtilTraceLevel(int level, const char* format, va_list args)
{
    if (level > 1)
        return 0;
    va_list copy;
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

char* xUtilTraceTime(char* buf)
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    std::snprintf(buf, 24, "%04d-%02d-%02dT%02d:%02d:%02d,000", local.tm_year % 10000 + 1900,
                  (local.tm_mon + 1) % 100, local.tm_mday % 100, local.tm_hour % 100,
                  local.tm_min % 100, local.tm_sec % 100);
    return buf;
}

void xUtilTraceAddTarget(const char* name)
{
    if (g_targetCount >= 16 || !name)
        return;
    if (FILE* f = std::fopen(name, "a"))
        g_targets[g_targetCount++] = f;
}

void xUtilTraceCloseTargets()
{
    while (g_targetCount > 0)
        std::fclose(g_targets[--g_targetCount]);
}
