// Trace output: one threshold, standard output and up to 16 files or pipes. A module's
// message is one whole line, formatted first and written under the trace lock, so that lines
// of different threads never interleave.
#pragma once
#include <cstdarg>

// Configures threshold and targets from the "debug" option of cmdline (may be null).
// Always true.
bool xUtilTraceInit(const char* cmdline);
// printf-style message at level 1; returns the character count of the last write.
int xUtilTrace(const char* format, ...)
#if defined(__clang__)
    __attribute__((format(printf, 1, 2)))
#elif defined(__GNUC__)
    __attribute__((format(gnu_printf, 1, 2)))
#endif
    ;
int xUtilTraceLevel(int level, const char* format, va_list args);
// One line at level 1: "<file>(<line>): <prefix>.<function>; <local time>; ERROR: <text>" and
// the line end, written whole to every target.
void xUtilTraceLine(const char* file, unsigned line, const char* prefix, const char* function, const char* format,
                    ...)
#if defined(__GNUC__)
    __attribute__((format(gnu_printf, 5, 6)))
#endif
    ;
void xUtilTraceLineV(const char* file, unsigned line, const char* prefix, const char* function, const char* format,
                     va_list args);
// Fills buf (at least 24 characters) with the local time "YYYY-MM-DDThh:mm:ss,mmm".
char* xUtilTraceTime(char* buf);
// Inside a catch block: what() of the exception being handled, "unknown exception" for
// any other kind; valid until the block ends.
const char* xUtilExceptionText();
void xUtilTraceAddTarget(const char* name);
void xUtilTraceCloseTargets();

// Per source file: UTIL_TRACE_MODULE("ustring.cpp", "Lib.Util");
// then XTRACE("xUtilStrCpySafe", "Text cut: %s", text);
#define UTIL_TRACE_MODULE(file, prefix)                                                         \
    [[maybe_unused]] static const char g_utilTraceFile[] = file;                                \
    [[maybe_unused]] static const char g_utilTracePrefix[] = prefix;                            \
    [[maybe_unused]] static const char g_utilTraceHeader[] = file "(%04u): " prefix ".%s; %s; ERROR: "; \
    [[maybe_unused]] static char g_utilTraceTimeBuf[24];

#define XTRACE(function, ...) \
    xUtilTraceLine(g_utilTraceFile, static_cast<unsigned>(__LINE__), g_utilTracePrefix, function, __VA_ARGS__)
