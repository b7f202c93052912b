// Small helpers for the test programs.
#include "support/testsupport.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace skytest {

// Gives the test programs their paths, scratch folders, ports, file contents and message pumping,
// with one source for Windows and Unix builds. SourcePath and BinaryPath take their root from the
// environment, or "." when it is unset, and pass the result through Native, which rewrites only
// absolute host paths. PumpFor and PumpUntil are built on single rounds of PumpMessages, so they
// serve only the calling thread's messages.
static std::string Native(const std::string& unixPath) {
#ifdef _WIN32
    // ctest hands us host paths; Wine maps the host's root to drive Z:.
    if (!unixPath.empty() && unixPath[0] == '/') {
        // For example, /src/a.txt becomes Z:\src\a.txt.
        std::string p = "Z:" + unixPath;
        for (auto& c : p)
            if (c == '/') c = '\\';
        return p;
    }
#endif
    return unixPath;
}

TempDir::TempDir() {
    // Shared by all TempDir objects of the process and atomic, so that threads never get the same
    // number.
    static std::atomic<unsigned> counter{0};
    fs::path base = fs::temp_directory_path();
#ifdef _WIN32
    unsigned pid = GetCurrentProcessId();
#else
    unsigned pid = static_cast<unsigned>(getpid());
#endif
    for (;;) {
        fs::path p = base / ("skytest-" + std::to_string(pid) + "-" + std::to_string(counter++));
        std::error_code ec;
        // create_directory returns false for a folder that already exists, such as one left by an
        // earlier process with the same id; the next number is then tried, so no old contents are
        // taken over.
        if (fs::create_directory(p, ec)) {
            path_ = p.string();
            break;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form does not throw on a file that cannot be removed, which matters in a
    // destructor.
    fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const {
    return (fs::path(path_) / name).string();
}

std::string SourcePath(const std::string& relative) {
    const char* root = std::getenv("SKY_SOURCE_DIR");
    std::string base = root ? root : ".";
    return Native(base + "/" + relative);
}

std::string BinaryPath(const std::string& relative) {
    const char* root = std::getenv("SKY_BINARY_DIR");
    std::string base = root ? root : ".";
    return Native(base + "/" + relative);
}

#ifdef _WIN32
size_t HeapBytesInUse() {
    std::vector<HANDLE> heaps(64);
    DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    size_t used = 0;
    // GetProcessHeaps may return a count larger than the array, so the loop is bounded by both.
    for (DWORD i = 0; i < count && i < heaps.size(); ++i) {
        // The lock keeps other threads from changing the heap during the walk; a heap that cannot
        // be locked is left out of the sum.
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) used += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return used;
}
#endif

int FreeUdpPort() {
#ifdef _WIN32
    // Winsock must be started before socket works; the static does it once and leaves it started.
    static bool started = [] { WSADATA d; return WSAStartup(MAKEWORD(2, 2), &d) == 0; }();
    (void)started;
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
#else
    int s = socket(AF_INET, SOCK_DGRAM, 0);
#endif
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one, which getsockname then reads back. The result
    // stays 0 if either call fails.
    a.sin_port = 0;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        socklen_t len = sizeof a;
        if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0) port = ntohs(a.sin_port);
    }
#ifdef _WIN32
    // Closing releases the port for the caller to bind, but also for any other program, hence the
    // retries in callers such as SnmpAgent::Start.
    closesocket(s);
#else
    close(s);
#endif
    return port;
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool WriteFile(const std::string& path, const std::string& data) {
    // Opening empties an existing file in place, so a reader may briefly see no data.
    std::ofstream f(path, std::ios::binary);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(f);
}

std::string ProgramLineEnds(const std::string& text)
{
    std::string out;
    // Only one final line end is dropped: "a\nb\n" gives "a\r\nb", and "a\n\n" keeps one as
    // "a\r\n".
    size_t end = !text.empty() && text.back() == '\n' ? text.size() - 1 : text.size();
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n')
            out += '\r';
        out += text[i];
    }
    return out;
}

}  // namespace skytest

#ifdef _WIN32
void skytest::PumpMessages(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(5);
    }
}

void skytest::PumpFor(int ms) {
    // The tick count wraps at 32 bits, so times are compared by signed difference: from
    // 0xFFFFFFF0, 100 ms end at 0x54, and at 0xFFFFFFFF the difference is -85, still before the
    // end.
    DWORD end = GetTickCount() + static_cast<DWORD>(ms);
    do {
        PumpMessages(1);
    } while (static_cast<int32_t>(GetTickCount() - end) < 0);
}

bool skytest::PumpUntil(const std::function<bool()>& cond, int ms) {
    DWORD end = GetTickCount() + static_cast<DWORD>(ms);
    // The condition is tested before the clock, so one that already holds succeeds even with ms 0,
    // and the last round's effect still counts.
    while (!cond()) {
        if (static_cast<int32_t>(GetTickCount() - end) >= 0)
            return false;
        PumpMessages(1);
    }
    return true;
}

std::string skytest::ExePath() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    return path;
}
#endif
