// Crash dumps: an unhandled failure writes a minidump into the folder "MiniDump" of the
// program folder (or, under Program Files, of the maker's common application-data
// folder) through DBGHELP loaded at run time.
#pragma once
#include <windows.h>

// Stores maker (default "Blank") and dump folder name (default "MiniDump") and installs
// MiniDumpExceptionFilter; returns the filter installed before.
LPTOP_LEVEL_EXCEPTION_FILTER xUtilInstallMiniDump(const char* maker, const char* folder);
// Writes "<base>\<folder>\<stem>_log-YYYYMMDD-hhmmss.dmp" and lets the system go on
// with its own handling (EXCEPTION_CONTINUE_SEARCH); failures are shown in a message box.
LONG WINAPI MiniDumpExceptionFilter(EXCEPTION_POINTERS* exception);
// The dump file name the filter would use for a failure at time (also creates the folder).
// Exposed for the filter's own steps; returns false when the base folder is unknown.
bool xUtilMiniDumpFileName(const SYSTEMTIME& time, char* path, size_t size);
