// Shared parts of the device-flow tests: simulated devices in snmpd (tests/fixtures/zmflows),
// a watcher that answers the dialogs of this process as a user would and keeps what they
// showed, and a main window of the main edition held in-process.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/common/ZmProcess.h"
#include "app/zm/ZmCWndZm.h"
#include "app/zm/ZmFlows.h"
#include "app/zm/ZmPoll.h"
#include "source/zmsnmp.h"
#include "support/testsupport.h"
#include "support/unixhost.h"
#include "util/CSettingsPath.h"
#include "util/utrace.h"
#include "support/snmpinit.h"

namespace flowtest {

// sysObjectIDs of the three device types of the fixture.
constexpr char kFlowDev[] = ".1.3.6.1.4.1.32473.30.1";
constexpr char kFlowDevB[] = ".1.3.6.1.4.1.32473.30.2";
constexpr char kFlowPoll[] = ".1.3.6.1.4.1.32473.30.3";
constexpr char kArc[] = ".1.3.6.1.4.1.32473.30";

// Values of a simulated device: its sysObjectID, the name its item shows, a table of ports
// rows, the SET target of the context menu and the answers to the poll SETs (a "reply"
// text such as "gen-error", or empty for a plain value).
inline std::string Values(const char* sysObjectId, const char* name, int ports = 2, const char* lanReply = "",
                          const char* wanReply = "")
{
    std::string v = std::string(".1.3.6.1.2.1.1.2.0 objectid ") + sysObjectId + "\n";
    v += std::string(kArc) + ".1.0 string " + name + "\n";
    for (int i = 1; i <= ports; ++i)
        v += std::string(kArc) + ".2.1.1." + std::to_string(i) + " integer " + std::to_string(i) + "\n";
    // the actions SET their values as text
    v += std::string(kArc) + ".3.0 string 0\n";
    v += std::string(kArc) + ".4.0 " + (*lanReply ? std::string("reply ") + lanReply : "string 0") + "\n";
    v += std::string(kArc) + ".5.0 " + (*wanReply ? std::string("reply ") + wanReply : "string 0") + "\n";
    v += std::string(kArc) + ".6.0 string 0\n";
    return v;
}

// One snmpd on 127.0.0.1 at a free port serving a values file (its sysObjectID too) with
// read-write community; the simulated device logs each request.
class SimAgent {
public:
    SimAgent(const std::string& values, const std::string& community)
    {
        valuesPath_ = dir_.file("device.values");
        logPath_ = dir_.file("requests.log");
        setLogPath_ = dir_.file("sets.log");
        skytest::WriteFile(valuesPath_, values);
        skytest::WriteFile(logPath_, "");
        skytest::WriteFile(setLogPath_, "");
        std::string handler = "/usr/bin/python3 " + skytest::PeerScript("simdevice.py") + " " +
                              skytest::HostPath(valuesPath_) + " " + skytest::HostPath(logPath_) + " " +
                              skytest::HostPath(setLogPath_);
        agent_.reset(new skytest::SnmpAgent({"rwcommunity " + community + " 127.0.0.1",
                                             "pass_persist .1.3.6.1.4.1.32473 " + handler,
                                             "pass_persist -p 10 .1.3.6.1.2.1.1.2 " + handler}));
    }
    bool Start() { return agent_->Start(); }
    int port() const { return agent_->port(); }
    void SetValues(const std::string& values) { skytest::WriteFile(valuesPath_, values); }
    std::string ValuesFile() const { return skytest::ReadFile(valuesPath_); }
    std::string Log() const { return skytest::ReadFile(logPath_) + skytest::ReadFile(setLogPath_); }
    // Requests of that kind ("get", "set") of the OID below the fixture's arc.
    int Count(const std::string& kind, const std::string& oidBelowArc) const
    {
        bool set = kind == "set";
        std::string line = set ? std::string(kArc) + oidBelowArc + " " : kind + " " + kArc + oidBelowArc + "\n";
        std::string log = skytest::ReadFile(set ? setLogPath_ : logPath_);
        int n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++n;
        return n;
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port()); }

private:
    skytest::TempDir dir_;
    std::string valuesPath_, logPath_, setLogPath_;
    std::unique_ptr<skytest::SnmpAgent> agent_;
};

// A dialog as the watcher saw it: title, the texts of its controls, and the button pressed.
struct Seen {
    std::string title;
    std::string texts;
    bool hasIgnore = false;  // the probe dialogs with Cancel and Ignore
    int pressed = 0;
};

// Answers each dialog of this process that appears: the rule gives the button to press (0
// leaves it alone, as the probe dialogs end themselves).
class DialogWatcher {
public:
    using Rule = std::function<int(const Seen&)>;
    explicit DialogWatcher(Rule rule)
        : rule_(std::move(rule)), thread_([this] { Run(); })
    {
        // dialogs that end at once are seen being made on this (the window's) thread
        previous_ = current_;
        current_ = this;
        hook_ = SetWindowsHookExA(WH_CBT, Created, nullptr, GetCurrentThreadId());
    }
    ~DialogWatcher()
    {
        UnhookWindowsHookEx(hook_);
        current_ = previous_;
        stop_ = true;
        thread_.join();
    }
    // The dialogs made while the watcher lived: title and whether they had Ignore.
    std::vector<Seen> Made()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return made_;
    }
    int CountMade(const std::string& title, bool withIgnore)
    {
        int n = 0;
        for (const Seen& s : Made())
            n += s.title == title && s.hasIgnore == withIgnore;
        return n;
    }
    // Everything seen, for failure messages.
    std::string Describe()
    {
        std::string out;
        for (const Seen& s : Dialogs())
            out += "[" + s.title + "] " + s.texts + "\n";
        for (const Seen& s : Made())
            out += "made [" + s.title + "]" + (s.hasIgnore ? " with Ignore" : "") + "\n";
        return out;
    }
    std::vector<Seen> Dialogs()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    int CountTitled(const std::string& title)
    {
        int n = 0;
        for (const Seen& s : Dialogs())
            n += s.title == title;
        return n;
    }
    int CountContaining(const std::string& text)
    {
        int n = 0;
        for (const Seen& s : Dialogs())
            n += s.texts.find(text) != std::string::npos;
        return n;
    }

private:
    static LRESULT CALLBACK Created(int code, WPARAM wParam, LPARAM lParam)
    {
        DialogWatcher* self = current_;
        if (code == HCBT_CREATEWND && self) {
            const CREATESTRUCTA* cs = reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs;
            bool dialog = cs->lpszClass && (IS_INTRESOURCE(cs->lpszClass)
                                                ? reinterpret_cast<ULONG_PTR>(cs->lpszClass) == 0x8002
                                                : std::string(cs->lpszClass) == "#32770");
            std::string name = cs->lpszName && !IS_INTRESOURCE(cs->lpszName) ? cs->lpszName : "";
            std::lock_guard<std::mutex> lock(self->mutex_);
            if (dialog && !(cs->style & WS_CHILD)) {
                Seen seen;
                seen.title = name;
                self->made_.push_back(seen);
                self->madeWindows_.push_back(reinterpret_cast<HWND>(wParam));
            } else if (cs->hwndParent && !self->madeWindows_.empty() && cs->hwndParent == self->madeWindows_.back() &&
                       reinterpret_cast<ULONG_PTR>(cs->hMenu) == 2 && name == "Ignore") {
                self->made_.back().hasIgnore = true;
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static BOOL CALLBACK Collect(HWND child, LPARAM data)
    {
        auto* seen = reinterpret_cast<Seen*>(data);
        char text[1024] = "";
        GetWindowTextA(child, text, sizeof text);
        seen->texts += text;
        seen->texts += '\n';
        if (GetDlgCtrlID(child) == 2 && std::string(text) == "Ignore")
            seen->hasIgnore = true;
        return TRUE;
    }
    static BOOL CALLBACK Top(HWND w, LPARAM data)
    {
        auto* self = reinterpret_cast<DialogWatcher*>(data);
        char cls[32] = "";
        DWORD pid = 0;
        GetClassNameA(w, cls, sizeof cls);
        GetWindowThreadProcessId(w, &pid);
        if (pid == GetCurrentProcessId() && std::string(cls) == "#32770" && IsWindowVisible(w))
            self->found_.push_back(w);
        return TRUE;
    }
    void Run()
    {
        std::vector<HWND> handled;
        while (!stop_) {
            found_.clear();
            EnumWindows(Top, reinterpret_cast<LPARAM>(this));
            for (HWND w : found_) {
                bool known = false;
                for (HWND h : handled)
                    known = known || h == w;
                if (known && IsWindow(w))
                    continue;
                // a dialog whose controls are still being made is read again next round
                Seen seen;
                char title[256] = "";
                GetWindowTextA(w, title, sizeof title);
                seen.title = title;
                EnumChildWindows(w, Collect, reinterpret_cast<LPARAM>(&seen));
                if (seen.texts.empty())
                    continue;
                handled.push_back(w);
                seen.pressed = rule_(seen);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    seen_.push_back(seen);
                }
                if (seen.pressed) {
                    // a box without that button gets its OK, else its Cancel
                    HWND button = GetDlgItem(w, seen.pressed);
                    if (!button)
                        button = GetDlgItem(w, IDOK);
                    if (!button)
                        button = GetDlgItem(w, IDCANCEL);
                    // posted, as a user's click comes: a box that a message sent from another
                    // thread ends while its loop waits drops the message that loop takes next
                    PostMessageA(button, BM_CLICK, 0, 0);
                }
            }
            // handles of closed dialogs may come again for new ones
            for (size_t i = 0; i < handled.size();) {
                if (!IsWindow(handled[i]) || !IsWindowVisible(handled[i]))
                    handled.erase(handled.begin() + static_cast<long>(i));
                else
                    ++i;
            }
            Sleep(10);
        }
    }

    static inline DialogWatcher* current_ = nullptr;
    DialogWatcher* previous_ = nullptr;
    HHOOK hook_ = nullptr;
    std::vector<Seen> made_;
    std::vector<HWND> madeWindows_;
    Rule rule_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Seen> seen_;
    std::vector<HWND> found_;
    std::thread thread_;
};

// Pumps the thread's messages until cond holds or ms have passed.
inline bool WaitFor(const std::function<bool()>& cond, int ms = 30000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        skytest::PumpMessages();
        if (cond())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// One "Device" element of the device file.
inline std::string DeviceXml(const std::string& ident, int port, const std::string& extra = "")
{
    return "\t<Device>\r\n\t\t<IPAddress>127.0.0.1</IPAddress>\r\n\t\t<Port>" + std::to_string(port) +
           "</Port>\r\n\t\t<Ident>" + ident + "</Ident>\r\n" + extra + "\t</Device>\r\n";
}

inline std::string DevicesXml(const std::string& devices)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<LANDevices>\r\n\t<Version>8.84</Version>\r\n" + devices +
           "</LANDevices>\r\n";
}

// The process-wide parts: settings folder, SNMP layer, trace file.
inline void SetUpProcess(const char* iniName, const char* product)
{
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_COOL_CLASSES};
    InitCommonControlsEx(&icc);
    g_skyra.instance = GetModuleHandleA(nullptr);
    CSettingsPath::Initialize(iniName, "Movaru", product, true);
    xUtilWinsockStartup();
    snmptest::InitOnFreePort();
}

// A main window over a device file written first; the window goes with the object.
class Window {
public:
    explicit Window(const std::string& devicesXml)
    {
        skytest::WriteFile(CSettingsPath::GetFileWithPath("LANDevices.xml", SETTINGS_LOCATION_ROAMING), devicesXml);
        StartOptions options = {};
        options.edition = START_EDITION_MAIN;
        options.mode = START_MODE_NORMAL;
        zm_ = new CWndZm(GetModuleHandleA(nullptr), skytest::ExePath().c_str(), options);
        hwnd_ = zm_->Hwnd();
        skytest::PumpMessages();
    }
    ~Window()
    {
        if (hwnd_ && IsWindow(hwnd_))
            SendMessageA(hwnd_, WM_CLOSE, 2, 0);
        skytest::PumpMessages();
    }
    CWndZm* zm() const { return zm_; }
    HWND hwnd() const { return hwnd_; }
    HWND tree() const { return zm_->GetTree(); }
    int Count() const
    {
        int n = 0;
        for (ObjDevice* d = zm_->FirstDevice(); d; d = d->next)
            ++n;
        return n;
    }
    ObjDevice* Device(int index) const
    {
        ObjDevice* d = zm_->FirstDevice();
        while (d && index-- > 0)
            d = d->next;
        return d;
    }
    // Texts of the root nodes in their order.
    std::vector<std::string> Roots() const
    {
        std::vector<std::string> out;
        for (HTREEITEM i = TreeView_GetRoot(tree()); i; i = TreeView_GetNextSibling(tree(), i))
            out.push_back(Text(i));
        return out;
    }
    // Texts of the first root's children.
    std::vector<std::string> Children() const
    {
        std::vector<std::string> out;
        HTREEITEM root = TreeView_GetRoot(tree());
        for (HTREEITEM i = root ? TreeView_GetChild(tree(), root) : nullptr; i; i = TreeView_GetNextSibling(tree(), i))
            out.push_back(Text(i));
        return out;
    }
    std::string Text(HTREEITEM node) const
    {
        char text[256] = "";
        TVITEMA tvi = {};
        tvi.mask = TVIF_TEXT;
        tvi.hItem = node;
        tvi.pszText = text;
        tvi.cchTextMax = sizeof text;
        TreeView_GetItem(tree(), &tvi);
        return text;
    }
    bool RootsAre(const std::vector<std::string>& roots) const { return Roots() == roots; }

private:
    CWndZm* zm_ = nullptr;
    HWND hwnd_ = nullptr;
};

// The trace lines written while the object lives.
class TraceFile {
public:
    TraceFile() : path_(dir_.file("trace.txt")) { xUtilTraceAddTarget(path_.c_str()); }
    ~TraceFile() { xUtilTraceCloseTargets(); }
    std::string Text() const { return skytest::ReadFile(path_); }

private:
    skytest::TempDir dir_;
    std::string path_;
};

}  // namespace flowtest
