// End-to-end runs of skyra.exe (see skyrarun.h).
#include "support/skyrarun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "support/unixhost.h"

namespace skytest {

namespace {

// Quotes one argument for a command line. Plain words pass unchanged; an empty one becomes "" so
// that it still counts as an argument, and a "b" becomes "a \"b\"".
std::string CommandLineArg(const std::string& arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    for (char c : arg)
        out += c == '"' ? std::string("\\\"") : std::string(1, c);
    return out + "\"";
}

// Takes codes up to 0xFFFF, which is all that four hex digits can give. 0xE9 takes the two-byte
// branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void AppendUtf8(std::string& out, unsigned code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Tries done before looking at the clock, so it runs at least once even with a timeout of 0.
// Between tries it sleeps 50 ms.
bool WaitFor(int timeoutMs, const std::function<bool()>& done)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (done())
            return true;
        // The unsigned difference stays right when the tick count wraps around to 0.
        if (static_cast<int>(GetTickCount() - start) >= timeoutMs)
            return false;
        Sleep(50);
    }
}

}  // namespace

// Looks in the first line only. A missing key and a result without lines both give "", so a caller
// that must tell them apart has to look at lines.
std::string ProbeResult::operator[](const std::string& key) const
{
    if (lines.empty())
        return "";
    auto it = lines[0].find(key);
    return it == lines[0].end() ? "" : it->second;
}

// Flat objects only: "key": "text" or "key": number, as the probe writes them (text in UTF-8).
ProbeLine ParseProbeLine(const std::string& line)
{
    ProbeLine out;
    size_t i = line.find('{');
    if (i == std::string::npos)
        return out;
    ++i;
    while (i < line.size()) {
        size_t k = line.find('"', i);
        if (k == std::string::npos)
            break;
        size_t ke = line.find('"', k + 1);
        std::string key = line.substr(k + 1, ke - k - 1);
        i = line.find(':', ke) + 1;
        std::string value;
        if (line[i] == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] != '\\') {
                    value += line[i];
                    continue;
                }
                char e = line[++i];
                if (e == 'u') {
                    // Moves i to the last hex digit; the loop's own step then goes past it.
                    AppendUtf8(value, static_cast<unsigned>(strtoul(line.substr(i + 1, 4).c_str(), nullptr, 16)));
                    i += 4;
                } else {
                    value += e;
                }
            }
            // Steps over the closing quote. Commas inside the text are already behind i, so the
            // search below finds the one between members.
            ++i;
        } else {
            size_t end = line.find_first_of(",}", i);
            value = line.substr(i, end - i);
            i = end;
        }
        out[key] = value;
        size_t next = line.find(',', i);
        if (next == std::string::npos)
            break;
        i = next + 1;
    }
    return out;
}

// Runs the probe program with its standard output on a pipe and parses each line of it. The exit
// code goes into status only if the process ended in time; lines holds what was read in either
// case.
ProbeResult Probe(const std::vector<std::string>& args, int timeoutMs)
{
    ProbeResult result;
    std::string command = CommandLineArg(BinaryPath("tests/support/winprobe.exe"));
    for (const std::string& a : args)
        command += " " + CommandLineArg(a);
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &sa, 0))
        return result;
    // Both pipe ends were created inheritable; the child needs only the write end.
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi = {};
    // CreateProcess wants a command line it may write to, hence the copy with its own terminator.
    std::vector<char> buf(command.begin(), command.end());
    buf.push_back('\0');
    BOOL started = CreateProcessA(nullptr, buf.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
    // As long as this process held a write end too, the read loop below would never see the end of
    // the pipe.
    CloseHandle(write);
    if (!started) {
        CloseHandle(read);
        return result;
    }
    std::string text;
    char chunk[4096];
    DWORD n = 0;
    // The pipe is emptied before the wait for the exit, since a child with more output than the
    // pipe holds would block in its write and never end.
    while (::ReadFile(read, chunk, sizeof chunk, &n, nullptr) && n)
        text.append(chunk, n);
    CloseHandle(read);
    if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeoutMs)) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        result.status = static_cast<int>(code);
    } else {
        TerminateProcess(pi.hProcess, 1);
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts.
        if (end == std::string::npos)
            end = text.size();
        ProbeLine line = ParseProbeLine(text.substr(start, end - start));
        if (!line.empty())
            result.lines.push_back(line);
        start = end + 1;
    }
    return result;
}

// Puts a copy of the program into the run's own folder and writes a free UDP port as its trap
// port, before any start, so that runs side by side do not compete for one port.
SkyraRun::SkyraRun()
{
    CopyFileA(BinaryPath("app/main/skyra.exe").c_str(), dir_.file("skyra.exe").c_str(), FALSE);
    SetIni("Options", "SNMPPortTrap", std::to_string(FreeUdpPort()).c_str());
}

// The heap check comes first because it needs the processes still running with their windows.
// Whatever has not exited by itself is then terminated and waited for, as TerminateProcess returns
// before the process is gone.
SkyraRun::~SkyraRun()
{
    CheckHeaps();
    for (Process& p : processes_) {
        if (WaitForSingleObject(p.handle, 0) != WAIT_OBJECT_0) {
            TerminateProcess(p.handle, 1);
            WaitForSingleObject(p.handle, 10000);
        }
        CloseHandle(p.handle);
    }
}

// Checks each start in two ways: a running one is asked through the probe by way of one of its
// windows, and the output of every start, ended or not, is searched for heap errors.
void SkyraRun::CheckHeaps() const
{
    for (size_t n = 0; n < processes_.size(); ++n) {
        if (WaitForSingleObject(processes_[n].handle, 0) != WAIT_OBJECT_0) {
            for (const ProbeLine& w : Windows(static_cast<int>(n), "*")) {
                ProbeResult r = Probe({"heap", w.at("hwnd"), "5000"});
                // This window gave no answer, perhaps because it has closed since; the next one is
                // tried. One answer is enough for a process.
                if (r.status != 0)
                    continue;
                EXPECT_EQ(r["invalid"], "0") << "start " << n << " has a damaged heap";
                break;
            }
        }
        std::string out = Output(static_cast<int>(n));
        // The message is built only when the expectation fails, so substr is not reached with
        // npos.
        EXPECT_EQ(out.find("err:heap"), std::string::npos) << "start " << n << ": " << out.substr(out.find("err:heap"), 400);
    }
}

// As in the Windows call, a null value removes the key and a null key removes the whole section.
void SkyraRun::SetIni(const char* section, const char* key, const char* value)
{
    WritePrivateProfileStringA(section, key, value, IniPath().c_str());
}

std::string SkyraRun::GetIni(const char* section, const char* key) const
{
    char value[1024];
    GetPrivateProfileStringA(section, key, "<none>", value, sizeof value, IniPath().c_str());
    return value;
}

bool SkyraRun::WaitIni(const char* section, const char* key, const std::string& value, int timeoutMs) const
{
    return WaitFor(timeoutMs, [&] { return GetIni(section, key) == value; });
}

bool SkyraRun::WriteSettingsFile(const std::string& name, const std::string& text)
{
    return WriteFile(dir_.file(name), text);
}

// Replaces a file of that name if there is one; false when the copy fails.
bool SkyraRun::CopyFixture(const std::string& fixture, const std::string& name)
{
    return CopyFileA(SourcePath("tests/fixtures/" + fixture).c_str(), dir_.file(name).c_str(), FALSE) != FALSE;
}

// Returns the index in processes_ that the other methods take as n, or -1 if the program could not
// be started. A failed start adds no entry, so the next one reuses its output file name and
// empties the file.
int SkyraRun::Start(const std::string& arguments)
{
    Process p = {};
    p.output = dir_.file("output" + std::to_string(processes_.size()) + ".txt");
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    // The handle is inheritable for the child, and the sharing flags let Output read the file
    // while the program still writes.
    HANDLE out = CreateFileA(p.output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    // One handle for both streams, so they share a file position and do not overwrite each other.
    si.hStdError = out;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    // trace to standard output only: the default pipe is shared by every test
    std::string command = CommandLineArg(dir_.file("skyra.exe")) + " /debug:3,stdout" +
                          (arguments.empty() ? "" : " " + arguments);
    std::vector<char> buf(command.begin(), command.end());
    buf.push_back('\0');
    PROCESS_INFORMATION pi = {};
    BOOL started = CreateProcessA(nullptr, buf.data(), nullptr, nullptr, TRUE, 0, nullptr, dir_.path().c_str(), &si, &pi);
    CloseHandle(out);
    if (!started)
        return -1;
    CloseHandle(pi.hThread);
    // Stays open until the destructor, so WaitExit can still fetch the code after the process has
    // ended.
    p.handle = pi.hProcess;
    p.pid = pi.dwProcessId;
    processes_.push_back(p);
    return static_cast<int>(processes_.size()) - 1;
}

// Gives -1 for an unknown start and for one still running at the timeout. The process is left
// alone, so the call can be repeated.
int SkyraRun::WaitExit(int n, int timeoutMs)
{
    if (n < 0 || n >= static_cast<int>(processes_.size()))
        return -1;
    if (WaitForSingleObject(processes_[n].handle, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(processes_[n].handle, &code);
    return static_cast<int>(code);
}

DWORD SkyraRun::Pid(int n) const
{
    return n >= 0 && n < static_cast<int>(processes_.size()) ? processes_[n].pid : 0;
}

// Standard output and error together, as far as written so far; empty for an unknown start.
std::string SkyraRun::Output(int n) const
{
    return n >= 0 && n < static_cast<int>(processes_.size()) ? ReadFile(processes_[n].output) : std::string();
}

std::string SkyraRun::Trace() const
{
    return ReadFile(dir_.file("skyra.dbg"));
}

// A negative n searches the trace file instead of a start's output.
bool SkyraRun::WaitText(int n, const std::string& text, int timeoutMs) const
{
    return WaitFor(timeoutMs, [&] { return (n < 0 ? Trace() : Output(n)).find(text) != std::string::npos; });
}

// Passes a wait time of 0 where WaitWindow passes its timeout, so it lists the windows there are
// now. No match gives an empty list.
std::vector<ProbeLine> SkyraRun::Windows(int n, const char* cls) const
{
    return Probe({"find", cls, "*", "0", std::to_string(Pid(n))}).lines;
}

// The waiting is done inside the probe process. An empty line means that no window was reported;
// otherwise the first one is returned.
ProbeLine SkyraRun::WaitWindow(int n, const char* cls, const std::string& titlePart, int timeoutMs) const
{
    ProbeResult r = Probe({"find", cls, titlePart, std::to_string(timeoutMs), std::to_string(Pid(n))});
    return r.lines.empty() ? ProbeLine() : r.lines[0];
}

// An empty result covers both a failed start and a window that did not come. The index is not
// handed out; on a fresh run it is 0.
ProbeLine SkyraRun::StartMainWindow(const std::string& arguments)
{
    int n = Start(arguments);
    return n < 0 ? ProbeLine() : WaitWindow(n, "ZMWindowClass");
}

ProbeLine SkyraRun::WaitDialog(int n, const std::string& text, int timeoutMs) const
{
    ProbeResult r = Probe({"dialog", std::to_string(Pid(n)), std::to_string(timeoutMs), text});
    return r.lines.empty() ? ProbeLine() : r.lines[0];
}

// Finds the process on the host by its command line, which holds the run's folder; this is not the
// Windows id that Pid gives. For a folder "skyab" the pattern is "[s]kyab", which matches "skyab"
// but not itself. With several matches -o takes the oldest. 0 means none was found.
int SkyraRun::HostPid() const
{
    // the folder's name is unique to this run; "[s]" keeps the shell itself out
    std::string folder = dir_.path().substr(dir_.path().find_last_of('\\') + 1), out;
    if (HostShell("pgrep -o -f -- " + ShellQuote("[" + folder.substr(0, 1) + "]" + folder.substr(1)), 10000, &out) != 0)
        return 0;
    return atoi(out.c_str());
}

}  // namespace skytest
