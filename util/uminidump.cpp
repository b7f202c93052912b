// Crash dumps (see uminidump.h).
#include "util/uminidump.h"

#include <dbghelp.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "util/ustring.h"
#include "util/usystem.h"

// Writes a minidump of the process when an exception goes unhandled. Installing stores the maker
// and folder names in these static buffers, and the filter reads them only at crash time, when it
// builds the path, creates the file and has DBGHELP.DLL fill it. A step that fails leaves a
// message that is shown in a box at the end, while success stays silent.
static char g_dumpMaker[MAX_PATH] = "Blank";
static char g_dumpFolder[MAX_PATH] = "MiniDump";

// Null or empty names fall back to the defaults. The previously installed filter is returned, so
// the caller can restore it.
LPTOP_LEVEL_EXCEPTION_FILTER xUtilInstallMiniDump(const char* maker, const char* folder)
{
    xUtilStrCpySafe(g_dumpMaker, sizeof(g_dumpMaker), maker && *maker ? maker : "Blank");
    xUtilStrCpySafe(g_dumpFolder, sizeof(g_dumpFolder), folder && *folder ? folder : "MiniDump");
    return SetUnhandledExceptionFilter(MiniDumpExceptionFilter);
}

// The executable's file name after its last backslash, up to its first point.
static std::string FileStem()
{
    char module[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, module, sizeof(module));
    const char* slash = std::strrchr(module, '\\');
    // "C:\App\tool.v2.exe" gives "tool"; a name without a point is kept whole, as find then
    // returns npos.
    std::string name = slash ? slash + 1 : module;
    return name.substr(0, name.find('.'));
}

static std::string BaseFolder()
{
    std::string base = xUtilGetProgramFolder();
    // Ordinary users usually cannot write below Program Files, so the base moves to the maker's
    // folder under the common application data.
    if (xUtilIsUnderProgramFiles(base.c_str())) {
        char common[MAX_PATH + 2];
        if (xUtilGetShellFolder(35, common)) {  // CSIDL_COMMON_APPDATA
            base = common;
            if (base.back() != '\\' && base.back() != '/')
                base += '\\';
            base += g_dumpMaker;
        } else {
            base.clear();
        }
    }
    // The callers insert their own backslash after the base.
    if (!base.empty() && (base.back() == '\\' || base.back() == '/'))
        base.pop_back();
    return base;
}

bool xUtilMiniDumpFileName(const SYSTEMTIME& t, char* path, size_t size)
{
    std::string base = BaseFolder();
    std::string folder = base + "\\" + g_dumpFolder + "\\";
    const char* dumpPart = g_dumpFolder;
    // CreateDirectoryA makes only the last level and also fails when the folder already exists,
    // which is fine here. Only a missing parent leads to building the whole path, and the
    // attributes then tell whether that worked. Other failures, such as denied access, show up
    // when the dump file is created.
    if (!CreateDirectoryA(folder.c_str(), nullptr)) {
        bool made = true;
        if (GetLastError() == ERROR_PATH_NOT_FOUND) {
            xUtilCreatePath(folder.c_str());
            DWORD attr = GetFileAttributesA(folder.c_str());
            made = attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
        }
        if (!made)
            dumpPart = "";
    }
    // Zero-padded fields from year to second make the names of one program sort by time: 9:07:02
    // ends in 090702. Two dumps in the same second share a name, and the later replaces the
    // earlier because of CREATE_ALWAYS.
    int n = std::snprintf(path, size, "%s\\%s\\%s_log-%04i%02i%02i-%02i%02i%02i.dmp", base.c_str(), dumpPart,
                          FileStem().c_str(), t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    // snprintf returns the length the full path needs, so a result equal to size already means
    // that it was cut.
    return n > 0 && static_cast<size_t>(n) < size;
}

LONG WINAPI MiniDumpExceptionFilter(EXCEPTION_POINTERS* exception)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char path[2 * MAX_PATH];
    char error[3 * MAX_PATH] = "";
    xUtilMiniDumpFileName(now, path, sizeof(path));
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::snprintf(error, sizeof(error), "CreateFile '%s' failed with error id %d", path,
                      static_cast<int>(GetLastError()));
    } else {
        // Loaded only when a dump is due, and the function is looked up by name, so each of the
        // two steps can fail and be reported separately.
        HMODULE dbghelp = LoadLibraryA("DBGHELP.DLL");
        if (!dbghelp) {
            std::snprintf(error, sizeof(error), "LoadLibrary 'DBGHELP.DLL' failed with error id %d",
                          static_cast<int>(GetLastError()));
        } else {
            typedef BOOL(WINAPI * WriteDumpFn)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                               PMINIDUMP_EXCEPTION_INFORMATION,
                                               PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);
            auto write = reinterpret_cast<WriteDumpFn>(
                reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
            if (!write) {
                std::snprintf(error, sizeof(error), "MiniDumpWriteDump failed to load with error id %d",
                              static_cast<int>(GetLastError()));
            } else {
                MINIDUMP_EXCEPTION_INFORMATION info;
                // The system runs the filter on the thread that raised the exception, so the
                // current thread is the one to record.
                info.ThreadId = GetCurrentThreadId();
                info.ExceptionPointers = exception;
                info.ClientPointers = TRUE;
                // A null exception still gives a dump, only without exception information.
                if (!write(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal,
                           exception ? &info : nullptr, nullptr, nullptr))
                    std::snprintf(error, sizeof(error), "MiniDumpWriteDump failed with error id %d",
                                  static_cast<int>(GetLastError()));
            }
            FreeLibrary(dbghelp);
        }
        CloseHandle(file);
    }
    // Reached after the file is closed, so the box, which blocks until dismissed, does not hold it
    // open.
    if (error[0]) {
        char caption[MAX_PATH + 16];
        std::snprintf(caption, sizeof(caption), "%s: Error", FileStem().c_str());
        MessageBoxA(nullptr, error, caption, MB_ICONERROR);
    }
    // The exception code itself would read as "continue execution" (negative) and
    // re-run the faulting instruction; the system's own handling must follow instead.
    return EXCEPTION_CONTINUE_SEARCH;
}
