// A WLAN main window held in-process under Xvfb with folders and rows made by the test:
// access points (their readers poll addresses on which nothing answers) with associated
// clients, and scanned APs in rogue folders; the rows as a user sees them.
#pragma once
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/common/ZmOptions.h"
#include "source/snmp_fixture.h"
#include "util/CSettingsPath.h"
#include "util/CompositeControls.h"
#include "util/WndControls.h"
#include "wlan/model/ZmCClientZw.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCGroupZwMember.h"
#include "wlan/model/ZmCListviewRD.h"
#include "wlan/model/ZmCScannedAP.h"
#include "wlan/model/rogue_testutil.h"
#include "wlan/window/ZmCWndZw.h"
#include "wlan/window/ZmCWndZwCmd_res.h"
#include "wlan/window/ZmCWndZwFinder_res.h"
#include "wlan/window/ZmCWndZw_res.h"

namespace zwtest {

inline std::string Text(HWND window)
{
    char text[1024] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// The texts of a column, in row order; with selectedOnly only the selected rows.
inline std::vector<std::string> Rows(const CListview* pane, int column, bool selectedOnly = false)
{
    std::vector<std::string> rows;
    for (int row = 0; row < pane->GetItemCount(); ++row)
        if (!selectedOnly || pane->IsItemSelected(row))
            rows.push_back(wlantest::Cell(pane->GetHwnd(), row, column));
    return rows;
}

// The same as a set.
inline std::set<std::string> RowSet(const CListview* pane, int column, bool selectedOnly = false)
{
    std::vector<std::string> rows = Rows(pane, column, selectedOnly);
    return std::set<std::string>(rows.begin(), rows.end());
}

class ZwWindow : public ::testing::Test {
protected:
    // Name of the settings of the test program.
    virtual const char* SettingsName() const = 0;

    void SetUp() override
    {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_COOL_CLASSES |
                                                     ICC_USEREX_CLASSES};
        InitCommonControlsEx(&icc);
        g_skyra.instance = GetModuleHandleA(nullptr);
        std::string ini = std::string(SettingsName()) + ".ini";
        CSettingsPath::Initialize(ini.c_str(), "Movaru", SettingsName(), true);
        iniPath = CSettingsPath::GetFileWithPath("Skyrawave.ini", SETTINGS_LOCATION_ROAMING);
        DeleteFileA(iniPath.c_str());
        // the details view shows the page's text through the companion DLL
        ASSERT_TRUE(CopyFileA(skytest::BinaryPath("companion/skyra.dll").c_str(), dllDir.file("skyra.dll").c_str(),
                              FALSE));
        SetDllDirectoryA(dllDir.path().c_str());
        ASSERT_NE(snmptest::InitOnFreePort(), 0);
    }
    // The window; markRows: the stored mode it starts in.
    void Open(bool markRows = false)
    {
        WritePrivateProfileStringA("MainWindow", "MarkRows", markRows ? "1" : "0", iniPath.c_str());
        StartOptions options = {};
        options.edition = START_EDITION_WLAN;
        options.mode = START_MODE_NORMAL;
        window = new CWndZw(GetModuleHandleA(nullptr), skytest::ExePath().c_str(), options);
        hwnd = window->Hwnd();
        ASSERT_NE(nullptr, hwnd);
        ShowWindow(hwnd, SW_SHOW);
        skytest::PumpMessages();
        // the start-up makes the root folder and restores the rogue files a second later
        auto end = GetTickCount() + 20000;
        while ((!window->IsStartupDone() || window->IsRestorePending()) && GetTickCount() < end) {
            skytest::PumpMessages();
            Sleep(10);
        }
        ASSERT_TRUE(window->IsStartupDone() && !window->IsRestorePending());
        root = static_cast<CGroupZw*>(tree()->GetGroup(tree()->GetRootItem()));
        ASSERT_NE(nullptr, root);
    }
    void TearDown() override
    {
        if (hwnd && IsWindow(hwnd))
            DestroyWindow(hwnd);
        skytest::PumpMessages();
        views.clear();
        xSnmpExit();
        SetDllDirectoryA(nullptr);
        DeleteFileA(iniPath.c_str());
    }

    CTreeviewGroups* tree() const { return window->GetTreeview(); }
    CListview* aps() const { return reinterpret_cast<CListview*>(window->GetAPList()); }
    CListview* clients() const { return reinterpret_cast<CListview*>(window->GetClientList()); }
    CListview* rogueAPs() const { return reinterpret_cast<CListview*>(window->GetRAPDList()); }
    HWND edit() const { return window->GetFinderEdit()->Hwnd(); }

    template <class Group>
    Group* AddFolder(Group* group, const char* name, CGroupCommon* parent = nullptr)
    {
        tree()->InsertGroup(group, name, tree()->FindGroupTreeItem(parent ? parent : root), TVI_LAST);
        return group;
    }
    // An access point named name in the folder; its readers poll 127.0.0.<host>.
    CGroupZwMember* AddAP(CGroupCommon* folder, const char* name, int host)
    {
        CIPAddress address;
        address.FromString(("127.0.0." + std::to_string(host)).c_str());
        CDevNew params;
        params.Init(address, 161, wlantest::Community(), nullptr, "SWAP210", nullptr, DEVTYPE_SUBMODE_AP);
        CDevZw* device = new CDevZw(hwnd, params);
        xSnmpDevAdd(device->GetHostName(), device->GetAddress(), hwnd, &device->GetAccess());
        window->GetAPDevices()->AddDevice(device);
        auto* member = new CGroupZwMember(hwnd, device, window->GetAPList(), window->GetClientList(),
                                          window->GetClients(), 0);
        member->SetName(name);
        folder->AddGroupMember(member);
        return member;
    }
    // A client associated (state 3) or only known (state 1) at the access point.
    void AddClient(CGroupZwMember* ap, const char* mac, const char* name, int state = 3)
    {
        VarValue v[CLVAL_COUNT];
        v[CLVAL_MAC].SetText(mac);
        v[CLVAL_NAME].SetText(name);
        v[CLVAL_STATE].SetNumber(static_cast<uint32_t>(state));
        v[CLVAL_SIGNAL].SetNumber(40);
        ASSERT_TRUE(window->GetClients()->SetClientRow(ap, v));
    }
    // A scanned AP of the network name in the rogue folder, seen by the scanner.
    CScannedAPView* AddScannedAP(CGroupCommon* folder, const char* bssid6, const char* ssid, const char* scanner)
    {
        auto* view = new CScannedAPView(ssid);
        views.emplace_back(view);
        roguetest::ScanRow scan(bssid6, 1, ssid, 1, 1, 6, -1, 30, -90, scanner, 0);
        view->MergeScan(CRogueRecognition(nullptr, scanner, 1), scan.row.values, nullptr, nullptr);
        folder->AddGroupMemberRAPD(hwnd, view, window->GetRAPDList());
        return view;
    }
    // Selects the folder's item as a user does (the tree reports the change).
    void Select(CGroupCommon* folder)
    {
        HTREEITEM item = tree()->FindGroupTreeItem(folder);
        // an item selected already reports no change
        if (TreeView_GetSelection(tree()->GetHwnd()) == item)
            TreeView_SelectItem(tree()->GetHwnd(), nullptr);
        TreeView_SelectItem(tree()->GetHwnd(), item);
        skytest::PumpMessages();
    }
    // Selects the rows whose column holds one of the texts, the others not.
    static void SelectRows(CListview* pane, int column, const std::vector<std::string>& texts)
    {
        for (int row = 0; row < pane->GetItemCount(); ++row) {
            std::string cell = wlantest::Cell(pane->GetHwnd(), row, column);
            bool on = false;
            for (const std::string& t : texts)
                on = on || cell == t;
            ListView_SetItemState(pane->GetHwnd(), row, on ? LVIS_SELECTED : 0, LVIS_SELECTED);
        }
    }
    LRESULT Command(UINT id, LPARAM lParam = 0) { return SendMessageA(hwnd, WM_COMMAND, id, lParam); }
    // Types the text into the QuickFinder (its change runs the finder).
    void Type(const char* text)
    {
        SetWindowTextA(edit(), text);
        skytest::PumpMessages();
    }
    // The colour the QuickFinder's bar answers for the edit.
    COLORREF EditColour()
    {
        HDC dc = GetDC(edit());
        SetBkColor(dc, RGB(1, 2, 3));
        HWND bar = GetParent(edit());
        SendMessageA(bar, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(edit()));
        COLORREF colour = GetBkColor(dc);
        ReleaseDC(edit(), dc);
        return colour;
    }

    std::string iniPath;
    skytest::TempDir dllDir;
    CWndZw* window = nullptr;
    HWND hwnd = nullptr;
    CGroupZw* root = nullptr;
    std::vector<std::unique_ptr<CScannedAPView>> views;
};

}  // namespace zwtest
