// Small helpers for the test programs: temporary folders, fixture paths, free ports.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace skytest {

// A fresh folder under the system's temporary folder, removed with its contents
// when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() joined with name by the platform's separator
    std::string file(const std::string& name) const;
private:
    std::string path_;
};

// Path of a file below the source tree (SKY_SOURCE_DIR, set by ctest), in the
// platform's own form ("Z:\..." under Wine).
std::string SourcePath(const std::string& relative);

// Path below the build tree (SKY_BINARY_DIR).
std::string BinaryPath(const std::string& relative);

// A UDP port on 127.0.0.1 that was free a moment ago.
int FreeUdpPort();

#ifdef _WIN32
// Bytes in use in the process's heaps (Wine keeps no count of private bytes): what the leak
// tests measure.
size_t HeapBytesInUse();
#endif

// Whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& data);
// A fixture text kept with Unix line ends as the program writes it: Windows line ends and
// none after the last line.
std::string ProgramLineEnds(const std::string& text);
// The environment variable's value, empty when it is not set.
std::string Env(const char* name);
// The non-empty items of a comma-separated list.
std::vector<std::string> SplitList(const std::string& text);

#ifdef _WIN32
// Dispatches the thread's messages for that many rounds, 5 ms apart.
void PumpMessages(int rounds = 3);
// Dispatches the thread's messages for ms milliseconds.
void PumpFor(int ms);
// Dispatches the thread's messages until cond holds; false when ms passed first.
bool PumpUntil(const std::function<bool()>& cond, int ms);
// Full path of the running test program.
std::string ExePath();
#endif

}  // namespace skytest
