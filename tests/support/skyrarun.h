// End-to-end runs of skyra.exe: a copy of the program in a folder of its own (so that it
// has its own single-instance mutex and settings folder), seeded settings, its processes
// ended with the run, and the window probe that reads what a user sees.
#pragma once
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace skytest {

// One JSON line of the probe: field name to value (strings unquoted, numbers as text).
typedef std::map<std::string, std::string> ProbeLine;

struct ProbeResult {
    int status = -1;  // the probe's exit status, -1 when it did not end
    std::vector<ProbeLine> lines;
    // Field of the first line, empty when none.
    std::string operator[](const std::string& key) const;
};

// Runs the probe with the arguments (each quoted as needed) and waits for it.
ProbeResult Probe(const std::vector<std::string>& args, int timeoutMs = 60000);
// Fields of one JSON object line; empty for a line that is not one.
ProbeLine ParseProbeLine(const std::string& line);

class SkyraRun {
public:
    // Copies the program into a new folder and seeds [Options] "SNMPPortTrap" with a
    // free port.
    SkyraRun();
    // Checks the heaps of every start (CheckHeaps), ends every process it started that still
    // runs, then removes the folder.
    ~SkyraRun();
    // Fails the running test when a start that still runs has a damaged heap (asked through the
    // probe) or the output of any start holds a heap error of Wine's checks.
    void CheckHeaps() const;
    SkyraRun(const SkyraRun&) = delete;
    SkyraRun& operator=(const SkyraRun&) = delete;

    const std::string& dir() const { return dir_.path(); }
    std::string IniPath() const { return dir_.file("skyra.ini"); }
    void SetIni(const char* section, const char* key, const char* value);
    // The value, or "<none>" when the key is missing.
    std::string GetIni(const char* section, const char* key) const;
    // Waits until the key holds value ("<none>" for missing); false when it did not.
    bool WaitIni(const char* section, const char* key, const std::string& value, int timeoutMs = 20000) const;
    bool WriteSettingsFile(const std::string& name, const std::string& text);
    // A fixture (path below tests/fixtures) beside the program under a new name.
    bool CopyFixture(const std::string& fixture, const std::string& name);

    // Starts the program with "/debug:3,stdout" before the arguments; its standard output
    // and error go to a file of its own. Returns
    // the start's number (0 for the first), -1 when it could not start.
    int Start(const std::string& arguments);
    // Exit code of start n, or -1 when it did not end in time.
    int WaitExit(int n, int timeoutMs = 30000);
    DWORD Pid(int n) const;
    std::string Output(int n) const;
    // The trace file of the first instance.
    std::string Trace() const;
    // Waits until output n (or the trace file for -1) holds text.
    bool WaitText(int n, const std::string& text, int timeoutMs = 20000) const;

    // The windows of a class in the process of start n, the newest first.
    std::vector<ProbeLine> Windows(int n, const char* cls) const;
    // Waits for a window of the class whose title holds part; empty line when none came.
    ProbeLine WaitWindow(int n, const char* cls, const std::string& titlePart = "*", int timeoutMs = 30000) const;
    // Starts the program with the arguments and waits for its main window of the main
    // edition; an empty line when none came.
    ProbeLine StartMainWindow(const std::string& arguments = "");
    // Waits for a shown dialog box of start n holding text; empty line when none came.
    ProbeLine WaitDialog(int n, const std::string& text, int timeoutMs = 30000) const;
    // Host (Linux) process id of the oldest program process of this run, 0 when none.
    int HostPid() const;

private:
    struct Process {
        HANDLE handle;
        DWORD pid;
        std::string output;
    };
    TempDir dir_;
    std::vector<Process> processes_;
};

}  // namespace skytest
