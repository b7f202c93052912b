// Host programs from test programs: under Wine a ELF program started by CreateProcess
// runs on the host, but gives no exit code, so each command reports through a file.
#include "support/unixhost.h"
#include "support/testsupport.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace skytest {

std::string ShellQuote(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

std::string HostPath(const std::string& path) {
#ifdef _WIN32
    using Fn = char*(CDECL*)(const WCHAR*);
    static Fn fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!fn) return path;
    WCHAR wide[MAX_PATH * 2];
    if (!MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH * 2)) return path;
    char* unix = fn(wide);
    if (!unix) return path;
    std::string result = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
#else
    return path;
#endif
}

static std::string HostTempBase() {
    static std::atomic<unsigned> counter{0};
#ifdef _WIN32
    unsigned pid = GetCurrentProcessId();
#else
    unsigned pid = static_cast<unsigned>(getpid());
#endif
    // Windows process ids repeat across the wineservers of one run (each desktop has its own):
    // a random part keeps the host files of two test programs apart
    static const unsigned tag = std::random_device{}();
    // the test command gives each run a folder of its own and ends what is left in it
    const char* run = std::getenv("SKY_HOST_TMP");
    std::string base = run && *run == '/' ? run : "/tmp";
    char name[64];
    snprintf(name, sizeof name, "/skyhost-%u-%08x-%u", pid, tag, counter++);
    return base + name;
}

#ifdef _WIN32
static bool ReadHostFile(const std::string& hostFile, std::string& out) {
    std::string p = "Z:" + hostFile;
    for (auto& c : p)
        if (c == '/') c = '\\';
    std::ifstream f(p, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}
#endif

int HostShell(const std::string& command, int timeoutMs, std::string* output) {
    std::string base = HostTempBase();
    std::string outFile = base + ".out", doneFile = base + ".rc";
#ifdef _WIN32
    std::string script = "(" + command + ") >" + outFile + " 2>&1; echo $? >" + doneFile + ".tmp; mv " +
                         doneFile + ".tmp " + doneFile;
    std::string cmd = "Z:\\bin\\sh -c " + std::string("\"");
    for (char c : script) {
        if (c == '"' || c == '\\') cmd += '\\';
        cmd += c;
    }
    cmd += "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::vector<char> buf(cmd.begin(), cmd.end());
    buf.push_back(0);
    if (!CreateProcessA(nullptr, buf.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
    // Wine starts a host program without a Windows process: hProcess comes back null and
    // the rest of pi is left undefined, so its hThread may be any handle of this process
    if (pi.hProcess) {
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    std::string rc;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!ReadHostFile(doneFile, rc)) {
        if (std::chrono::steady_clock::now() > end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (output) ReadHostFile(outFile, *output);
    DeleteFileA(("Z:" + outFile).c_str());
    DeleteFileA(("Z:" + doneFile).c_str());
    return std::atoi(rc.c_str());
#else
    (void)timeoutMs;
    std::string full = "(" + command + ") >" + outFile + " 2>&1";
    int rc = std::system(full.c_str());
    if (output) *output = ReadFile(outFile);
    std::remove(outFile.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
#endif
}

std::string HostQuery(const std::string& command, int timeoutMs) {
    const std::string errFile = HostTempBase() + ".err";
    std::string out;
    HostShell("(" + command + ") 2>" + errFile, timeoutMs, &out);
    if (out.empty()) HostShell("cat " + errFile, 5000, &out);
    HostShell("rm -f " + errFile, 5000);
    return out;
}

SnmpAgent::SnmpAgent(std::vector<std::string> configLines, bool ipv6, std::string address)
    : config_(std::move(configLines)), ipv6_(ipv6), address_(std::move(address)), hostDir_(HostTempBase() + "-snmpd") {
    HostShell("mkdir -p " + hostDir_ + "/persist");
}

SnmpAgent::~SnmpAgent() {
    Stop();
    HostShell("rm -rf " + hostDir_);
}

bool SnmpAgent::Start() {
    if (running_) return true;
    // a port picked here that another program took in the meantime is given up for another
    bool picked = !port_;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!port_) port_ = FreeUdpPort();
        int rc = StartOnce();
        running_ = rc == 0;
        if (running_ || rc != 2 || !picked) break;
        port_ = 0;
    }
    return running_;
}

// 0 when snmpd runs, 2 when it could not bind its port, another value otherwise.
int SnmpAgent::StartOnce() {
    std::string conf = "agentAddress udp:" + address_ + ":" + std::to_string(port_);
    if (ipv6_) conf += ",udp6:[::1]:" + std::to_string(port_);
    conf += "\n";
    for (const auto& l : config_) conf += l + "\n";
    std::string cmd = "rm -f " + hostDir_ + "/log; printf '%s' " + ShellQuote(conf) + " > " + hostDir_ + "/snmpd.conf && " +
                      // its own folder and the persistent one only, so that boots rise on restarts
                      "MIBS= MIBDIRS=/nonexistent SNMPCONFPATH=" + hostDir_ + ":" + hostDir_ + "/persist " +
                      "/usr/sbin/snmpd -p " + hostDir_ + "/pid" +
                      " --persistentDir=" + hostDir_ + "/persist -Lf " + hostDir_ + "/log" +
                      // a port it could not bind makes it end at once with that line in its log
                      " || { grep -q 'Error opening specified endpoint' " + hostDir_ + "/log && exit 2; exit 1; }" +
                      // started once it has logged its banner (after binding)
                      "; for i in $(seq 400); do grep -q 'NET-SNMP version' " + hostDir_ +
                      "/log 2>/dev/null && exit 0; sleep 0.05; done; exit 1";
    return HostShell(cmd, 20000);
}

void SnmpAgent::Stop() {
    if (!running_) return;
    HostShell("p=$(cat " + hostDir_ + "/pid 2>/dev/null); [ -n \"$p\" ] && kill $p; " +
              "for i in $(seq 100); do kill -0 $p 2>/dev/null || exit 0; sleep 0.02; done; kill -9 $p");
    running_ = false;
}

std::string SnmpAgent::Log() const {
    std::string out;
    HostShell("cat " + hostDir_ + "/log", 5000, &out);
    return out;
}

std::string PeerScript(const std::string& name) {
    return HostPath(SourcePath("tests/support/peers/" + name));
}

std::string SimDeviceLine(const std::string& hostFixture) {
    return "pass_persist .1.3.6.1.4.1.32473 /usr/bin/python3 " + PeerScript("simdevice.py") + " " + hostFixture;
}

std::string SimDeviceLine(const std::string& hostFixture, const std::string& hostRequestLog,
                          const std::string& hostSetLog) {
    return SimDeviceLine(hostFixture) + " " + (hostRequestLog.empty() ? std::string("-") : hostRequestLog) + " " +
           hostSetLog;
}

std::vector<std::string> SimDeviceSets(const std::string& hostSetLog) {
    std::string out;
    HostShell("cat " + ShellQuote(hostSetLog) + " 2>/dev/null", 5000, &out);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(out.substr(start, end - start));
    return lines;
}

ScriptedPeer::ScriptedPeer(const std::string& hostValueFile, const std::string& jsonScript, int lifetimeSeconds)
    : values_(hostValueFile), script_(jsonScript), dir_(HostTempBase() + "-peer"), lifetime_(lifetimeSeconds) {}

ScriptedPeer::~ScriptedPeer() {
    if (running_) HostShell("p=$(cat " + dir_ + "/pid 2>/dev/null); [ -n \"$p\" ] && kill $p; true");
    HostShell("rm -rf " + dir_);
}

bool ScriptedPeer::Start() {
    if (running_) return true;
    // a picked port that another program took in the meantime is given up for another
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = FreeUdpPort();
        int rc = StartOnce();
        running_ = rc == 0;
        if (rc != 2) break;
    }
    return running_;
}

// 0 when the peer holds its port, 2 when the port was taken, another value otherwise.
int ScriptedPeer::StartOnce() {
    std::string cmd = "mkdir -p " + dir_ + " && : >" + dir_ + "/requests.log && (nohup /usr/bin/python3 " +
                      PeerScript("snmppeer.py") + " --port " + std::to_string(port_) + " --values " +
                      ShellQuote(values_) + (script_.empty() ? "" : " --script " + ShellQuote(script_)) +
                      " --log " + dir_ + "/requests.log --lifetime " + std::to_string(lifetime_) + " >" + dir_ +
                      "/out 2>&1 </dev/null & echo $! >" + dir_ + "/pid)" +
                      // bound once the port shows up among the peer's own UDP sockets
                      " && p=$(cat " + dir_ + "/pid) && for i in $(seq 200); do ss -ulnp | grep ':" +
                      std::to_string(port_) + " ' | grep -q \"pid=$p,\" && exit 0; kill -0 $p 2>/dev/null || " +
                      "{ grep -q 'Address already in use' " + dir_ + "/out && exit 2; exit 1; }; sleep 0.02; done; exit 1";
    return HostShell(cmd, 10000);
}

std::string ScriptedPeer::RequestLog() const {
    std::string out;
    HostShell("cat " + dir_ + "/requests.log", 5000, &out);
    return out;
}

}  // namespace skytest
