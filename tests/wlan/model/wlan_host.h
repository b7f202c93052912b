// Test host of the WLAN data model: a hidden window that routes the SNMP layer's packets to its
// devices as the WLAN main window does and records the commands it gets, simulated WLAN devices
// (snmpd with a fixture of tests/fixtures/wlan) and a bounded message pump.
#pragma once
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <prsht.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/common/ZmDevParams.h"
#include "app/common/ZmOptions.h"
#include "source/snmp_fixture.h"
#include "source/zmsnmpans.h"
#include "source/zmsnmpdev.h"
#include "support/testsupport.h"
#include "support/unixhost.h"
#include "util/CWndBase.h"
#include "util/uresource.h"
#include "wlan/model/ZmCDevZw.h"
#include "wlan/model/ZmCDevice.h"
#include "wlan/model/ZmWLCHost.h"

namespace wlantest {

// The message that PumpUntil is dispatching, to tell posted commands from sent ones.
inline thread_local const MSG* t_dispatching = nullptr;

// Runs messages until done() holds or timeoutMs passed; whether it held.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            t_dispatching = &msg;
            DispatchMessageA(&msg);
            t_dispatching = nullptr;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

// List views with the program's strings in English.
inline void UsePanes()
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    xUtilSetResLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
}

struct Command {
    WPARAM id;
    LPARAM lParam;
    bool posted;
};

// A peer controller handed to the window.
struct AddedWLC {
    std::string address;
    CSNMPUser access;
    CDevWLC* reporter;
};

// The hidden window with the access-point and controller lists of a WLAN main window.
class WlanHost : public CWndBase, public CWLCHost {
public:
    WlanHost()
    {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "SkyWlanTestHost";
        RegisterClass(wc);
        Create(0, "SkyWlanTestHost", "wlan", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance);
    }
    ~WlanHost() override
    {
        // the devices leave the SNMP layer before the window goes
        aps.Clear();
        controllers.Clear();
    }

    // An access point made from params, known to the SNMP layer and listed.
    CDevZw* AddAccessPoint(const CDevNew& params)
    {
        CDevZw* device = new CDevZw(Hwnd(), params);
        xSnmpDevAdd(device->GetHostName(), device->GetAddress(), Hwnd(), &device->GetAccess());
        aps.AddDevice(device);
        return device;
    }
    // Answers of chosen commands (sent ones get the answer as result).
    std::map<WPARAM, std::function<LRESULT(LPARAM)>> answers;
    std::vector<Command> commands;
    // Mails posted with WM_APP_SENDEMAIL (the host takes them over).
    std::vector<CMailRecord> mails;
    CListDevices aps;
    CListDevices controllers;
    int packets = 0;
    // The peer controllers handed over, in order.
    std::vector<AddedWLC> addedWLCs;

    void AddWLC(const char* address, const CSNMPUser& access, CDevWLC* reporter) override
    {
        addedWLCs.push_back({address ? address : "", access, reporter});
    }

private:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case WM_APP_REFRESH_SNMP_PACKET: return OnMsg_Packet(wParam, lParam);
        case WM_COMMAND: return OnMsg_WM_COMMAND(wParam, lParam);
        case WM_APP_SENDEMAIL: return OnMsg_SendEmail(wParam);
        }
        return DefProc(msg, wParam, lParam);
    }

    LRESULT OnMsg_WM_COMMAND(WPARAM wParam, LPARAM lParam)
    {
        const MSG* m = t_dispatching;
        bool posted = m && m->hwnd == Hwnd() && m->message == WM_COMMAND && m->wParam == wParam && m->lParam == lParam;
        commands.push_back({wParam, lParam, posted});
        auto answer = answers.find(LOWORD(wParam));
        return answer != answers.end() ? answer->second(lParam) : 0;
    }

    LRESULT OnMsg_SendEmail(WPARAM wParam)
    {
        CMailRecord* mail = reinterpret_cast<CMailRecord*>(wParam);
        if (mail)
            mails.push_back(*mail);
        delete mail;
        return 0;
    }

    LRESULT OnMsg_Packet(WPARAM wParam, LPARAM lParam)
    {
        SnmpPacket* packet = reinterpret_cast<SnmpPacket*>(lParam);
        if (!packet)
            return 0;
        CDevCommon* device = aps.Find(packet->address, false);
        if (!device)
            device = controllers.Find(packet->address, false);
        if (!device)
            device = aps.Find(packet->address, true);
        if (!device)
            device = controllers.Find(packet->address, true);
        if (device && device->GetHostName() && device->GetAddress() != packet->address)
            device->SetAddress(packet->address);
        if (device && device->HasMessageQueue()) {
            device->PushMessage(Hwnd(), WM_APP_REFRESH_SNMP_PACKET, wParam, lParam);
            return 0;
        }
        ++packets;
        if (device)
            device->DispatchSnmpPacket(packet);
        if (packet->kind == SNMP_KIND_GET) {
            SnmpContextNode* contexts = nullptr;
            MonResultApplyAll(&contexts, packet);
            xSnmpContextListFree(contexts);
        }
        xSnmpPacketFree(packet);
        return 0;
    }
};

// A message box of the program (its caption the product name).
inline bool IsBox(HWND dialog)
{
    char title[64] = "";
    GetWindowTextA(dialog, title, sizeof title);
    return std::string(title) == "Skyrameter";
}

// The first visible dialog of this process that test accepts, waited for up to rounds x 10 ms.
inline HWND WaitDialog(const std::function<bool(HWND)>& test, int rounds = 2000)
{
    for (int i = 0; i < rounds; ++i) {
        for (HWND w = FindWindowExA(nullptr, nullptr, "#32770", nullptr); w;
             w = FindWindowExA(nullptr, w, "#32770", nullptr)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == GetCurrentProcessId() && IsWindowVisible(w) && test(w))
                return w;
        }
        Sleep(10);
    }
    return nullptr;
}

// The current page of a visible properties sheet, or null.
inline HWND SheetPage(HWND dialog)
{
    return reinterpret_cast<HWND>(SendMessageA(dialog, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// The v1 community and the v3 user of the simulated devices.
inline CSNMPUser Community()
{
    return CSNMPUser("public", 0, "", 0);
}
inline CSNMPUser V3User()
{
    return CSNMPUser("wlanv3", "authpass-256", "privpass-256");
}

// A copy of tests/fixtures/wlan/<name> in the folder, that a test may rewrite; empty on failure.
inline std::string CopyFixture(const skytest::TempDir& dir, const std::string& name)
{
    std::string text = skytest::ReadFile(skytest::SourcePath("tests/fixtures/wlan/" + name));
    std::string path = dir.file(name);
    return !text.empty() && skytest::WriteFile(path, text) ? path : "";
}

// The sysObjectID that a fixture names in its "# sysobjectid" line.
inline std::string FixtureSysObjectId(const std::string& path)
{
    std::string text = skytest::ReadFile(path);
    const std::string tag = "# sysobjectid ";
    size_t at = text.find(tag);
    if (at == std::string::npos)
        return "";
    at += tag.size();
    return text.substr(at, text.find('\n', at) - at);
}

// What a list view row shows: a cell's text, the row's image, the row of an item's data.
inline std::string Cell(HWND list, int row, int column)
{
    char text[256] = "";
    ListView_GetItemText(list, row, column, text, sizeof text);
    return text;
}
inline int Image(HWND list, int row)
{
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    ListView_GetItem(list, &item);
    return item.iImage;
}
inline int RowOf(HWND list, const void* data)
{
    LVFINDINFOA find{};
    find.flags = LVFI_PARAM;
    find.lParam = reinterpret_cast<LPARAM>(data);
    return ListView_FindItem(list, -1, &find);
}

// Rewrites a fixture copy: the lines containing any of the texts are left out.
inline bool DropLines(const std::string& path, const std::vector<std::string>& texts)
{
    std::string text = skytest::ReadFile(path), out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
        bool drop = false;
        for (const std::string& t : texts)
            drop = drop || line.find(t) != std::string::npos;
        if (!drop)
            out += line;
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return skytest::WriteFile(path, out);
}

// A simulated WLAN device: snmpd at an IPv4 loopback address serving a fixture copy, with the
// sysObjectID the fixture names (or the one given), the community and the v3 user.
inline std::unique_ptr<skytest::SnmpAgent> Agent(const std::string& fixtureCopy, const std::string& address = "127.0.0.1",
                                                 const std::string& sysObjectId = "")
{
    std::string id = sysObjectId.empty() ? FixtureSysObjectId(fixtureCopy) : sysObjectId;
    std::vector<std::string> lines = {"rocommunity public 127.0.0.0/8",
                                      "createUser wlanv3 SHA-256 authpass-256 AES-256 privpass-256",
                                      "rouser wlanv3 priv", "sysobjectid " + id,
                                      skytest::SimDeviceLine(skytest::HostPath(fixtureCopy))};
    return std::unique_ptr<skytest::SnmpAgent>(new skytest::SnmpAgent(lines, false, address));
}

inline CIPAddressPort AgentAddress(const skytest::SnmpAgent& agent)
{
    CIPAddress a;
    a.FromString(agent.address().c_str());
    return CIPAddressPort(a, static_cast<uint16_t>(agent.port()));
}

// Parameters of a device of the type with that ident at the agent.
inline CDevNew DeviceAt(const skytest::SnmpAgent& agent, const char* ident, const CSNMPUser& access)
{
    CDevNew params;
    CIPAddressPort at = AgentAddress(agent);
    params.Init(at, at.GetPort(), access, nullptr, ident, nullptr, DEVTYPE_SUBMODE_AP);
    return params;
}

}  // namespace wlantest
