// Starting the utility tests' helper program from copies placed where a test needs them.
#pragma once
#include <windows.h>

#include <map>
#include <sstream>
#include <string>

#include "support/testsupport.h"

namespace utiltest {

// The built helper program.
inline std::string HelperExe()
{
    return skytest::BinaryPath("tests/util_test_helper.exe");
}

// Copies the helper to path (creating its folders); false on failure.
inline bool PlaceHelper(const std::string& path)
{
    for (size_t i = 3; i < path.size(); ++i)
        if (path[i] == '\\')
            CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
    return CopyFileA(HelperExe().c_str(), path.c_str(), FALSE) != FALSE;
}

// Runs "exe args" in folder (or the exe's folder) and waits up to timeoutMs.
// Returns the exit code, or -1 when it did not start, -2 when it had to be killed.
inline long RunProgram(const std::string& exe, const std::string& args, DWORD timeoutMs = 60000,
                       const char* folder = nullptr)
{
    std::string cmd = "\"" + exe + "\" " + args;
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, folder, &si, &pi))
        return -1;
    CloseHandle(pi.hThread);
    long result;
    if (WaitForSingleObject(pi.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, 5000);
        result = -2;
    } else {
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        result = static_cast<long>(code);
    }
    CloseHandle(pi.hProcess);
    return result;
}

// "key=value" lines of a file.
inline std::map<std::string, std::string> ReadKeyValues(const std::string& path)
{
    std::map<std::string, std::string> out;
    std::istringstream in(skytest::ReadFile(path));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

}  // namespace utiltest
