// QuickFinder run of the WLAN main window: an access-point folder of 1,500 access points with
// 5,000 associated clients; each run (a changed text, searching the access points) refills
// both panes, selects the matching access points, marks their clients and, in filter mode,
// takes the other rows out. Timed in filter and in mark mode. The peer figure, measured in
// the same run, is the bare list views' own share: one search pass over bare report views
// holding the same cell texts (every cell read, every row's selection set).
// Goal: a run under 150 ms. Usage: quickfinder_bench [runs [divisor of the folder size]]
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/common/ZmOptions.h"
#include "app/common/ZmProcess.h"
#include "support/testsupport.h"
#include "util/CSettingsPath.h"
#include "util/CompositeControls.h"
#include "util/uwindow.h"
#include "wlan/model/ZmCClientZw.h"
#include "wlan/model/ZmCDevice.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCGroupZwMember.h"
#include "wlan/window/ZmCWndZw.h"
#include "wlan/window/ZmCWndZwCmd_res.h"
#include "wlan/window/ZmCWndZwFinder_res.h"
#include "wlan/window/ZmCWndZw_res.h"

namespace {

int kAPs = 1500;
int kClients = 5000;

double Millis(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Chooses "Access-Points" in the QuickFinder's scope menu from a second thread.
void ChooseAccessPointScope(HWND main)
{
    std::thread answer([] {
        for (int i = 0; i < 2000; ++i) {
            if (HWND menu = FindWindowExA(nullptr, nullptr, "#32768", nullptr)) {
                if (IsWindowVisible(menu)) {
                    PostMessageA(menu, WM_CHAR, 'a', 0);
                    return;
                }
            }
            Sleep(10);
        }
    });
    SendMessageA(main, WM_COMMAND, IDM_ZW_FINDER_OPTIONS, WM_LBUTTONUP);
    answer.join();
    skytest::PumpMessages();
}

// A copy of the pane's cells in a bare report view.
HWND BareCopy(HWND pane)
{
    HWND bare = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT, 0, 0, 900, 600, GetParent(pane), nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    HWND header = reinterpret_cast<HWND>(SendMessageA(pane, LVM_GETHEADER, 0, 0));
    int columns = header ? static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
    for (int c = 0; c < columns; ++c) {
        LVCOLUMNA column = {};
        column.mask = LVCF_WIDTH;
        column.cx = 80;
        SendMessageA(bare, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&column));
    }
    int rows = static_cast<int>(SendMessageA(pane, LVM_GETITEMCOUNT, 0, 0));
    for (int r = 0; r < rows; ++r) {
        LVITEMA item = {};
        item.iItem = r;
        SendMessageA(bare, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        for (int c = 0; c < columns; ++c) {
            char text[256] = "";
            LVITEMA get = {};
            get.iSubItem = c;
            get.pszText = text;
            get.cchTextMax = sizeof text;
            xUtilListViewSend(pane, LVM_GETITEMTEXTA, r, reinterpret_cast<LPARAM>(&get));
            LVITEMA cell = {};
            cell.iSubItem = c;
            cell.pszText = text;
            SendMessageA(bare, LVM_SETITEMTEXTA, r, reinterpret_cast<LPARAM>(&cell));
        }
    }
    return bare;
}

struct Figures {
    double median, worst, peer, refill;
    int apsLeft, clientsLeft, clientsMarked;
};

Figures Measure(bool markRows, int runs, const std::string& ini)
{
    WritePrivateProfileStringA("MainWindow", "MarkRows", markRows ? "1" : "0", ini.c_str());
    StartOptions options = {};
    options.edition = START_EDITION_WLAN;
    options.mode = START_MODE_NORMAL;
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    auto* window = new CWndZw(GetModuleHandleA(nullptr), exe, options);
    HWND main = window->Hwnd();
    Figures f = {};
    if (!main) {
        std::printf("no window\n");
        return f;
    }
    std::printf("  %s mode: making the folder\n", markRows ? "mark" : "filter");
    CTreeviewGroups* tree = window->GetTreeview();
    auto* root = new CGroupZw();
    tree->InsertGroupRoot(root);
    int client = 0;
    auto made = std::chrono::steady_clock::now();
    for (int a = 0; a < kAPs; ++a) {
        CIPAddress address;
        char text[64];
        std::snprintf(text, sizeof text, "127.%d.%d.%d", 1 + a / 62500, a / 250 % 250, 1 + a % 250);
        address.FromString(text);
        CDevNew params;
        params.Init(address, 161, CSNMPUser("public", 0, "", 0), nullptr, "SWAP210", nullptr, DEVTYPE_SUBMODE_AP);
        CDevZw* device = new CDevZw(main, params);
        window->GetAPDevices()->AddDevice(device);
        auto* member = new CGroupZwMember(main, device, window->GetAPList(), window->GetClientList(),
                                          window->GetClients(), 0);
        std::snprintf(text, sizeof text, "ap-%04d", a);
        member->SetName(text);
        root->AddGroupMember(member);
        // 5,000 clients over 1,500 access points: three or four each
        int count = (a + 1) * kClients / kAPs - a * kClients / kAPs;
        for (int c = 0; c < count; ++c, ++client) {
            VarValue v[CLVAL_COUNT];
            std::snprintf(text, sizeof text, "02%010d", client);
            v[CLVAL_MAC].SetText(text);
            std::snprintf(text, sizeof text, "station-%05d", client);
            v[CLVAL_NAME].SetText(text);
            v[CLVAL_STATE].SetNumber(3);
            v[CLVAL_SIGNAL].SetNumber(40);
            window->GetClients()->SetClientRow(member, v);
        }
    }
    std::printf("  made in %.0f ms\n", Millis(std::chrono::steady_clock::now() - made));
    auto t0 = std::chrono::steady_clock::now();
    TreeView_SelectItem(tree->GetHwnd(), tree->FindGroupTreeItem(root));
    skytest::PumpMessages();
    std::printf("  folder made and selected (%.0f ms to select)\n", Millis(std::chrono::steady_clock::now() - t0));
    ChooseAccessPointScope(main);
    HWND edit = window->GetFinderEdit()->Hwnd();
    HWND apPane = reinterpret_cast<CListview*>(window->GetAPList())->GetHwnd();
    HWND clientPane = reinterpret_cast<CListview*>(window->GetClientList())->GetHwnd();

    // each text matches a hundred access points: "ap-00", "ap-01", ...
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        char text[16];
        std::snprintf(text, sizeof text, "ap-%02d", r % 15);
        t0 = std::chrono::steady_clock::now();
        SetWindowTextA(edit, text);  // its EN_CHANGE runs the finder
        times.push_back(Millis(std::chrono::steady_clock::now() - t0));
        skytest::PumpMessages();
    }
    f.apsLeft = ListView_GetItemCount(apPane);
    f.clientsLeft = ListView_GetItemCount(clientPane);
    f.clientsMarked = static_cast<int>(SendMessageA(clientPane, LVM_GETSELECTEDCOUNT, 0, 0));
    // the refill alone, after a run of filter mode took rows out
    t0 = std::chrono::steady_clock::now();
    window->RefreshGroup();
    f.refill = Millis(std::chrono::steady_clock::now() - t0);
    std::sort(times.begin(), times.end());
    f.median = times[times.size() / 2];
    f.worst = times.back();

    // the peer: the bare views' search over the full folder's cells
    SetWindowTextA(edit, "");
    skytest::PumpMessages();
    HWND bareAPs = BareCopy(apPane);
    HWND bareClients = BareCopy(clientPane);
    std::vector<double> peer;
    for (int r = 0; r < runs; ++r) {
        char text[16];
        std::snprintf(text, sizeof text, "ap-%02d", r % 15);
        t0 = std::chrono::steady_clock::now();
        xUtilListViewFind(bareAPs, text, 1033, 0, false);
        xUtilListViewFind(bareClients, text, 1033, 0, false);
        peer.push_back(Millis(std::chrono::steady_clock::now() - t0));
    }
    std::sort(peer.begin(), peer.end());
    f.peer = peer[peer.size() / 2];
    DestroyWindow(bareAPs);
    DestroyWindow(bareClients);
    DestroyWindow(main);
    skytest::PumpMessages();
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 15;
    setvbuf(stdout, nullptr, _IONBF, 0);
    // a second argument divides the folder's size (a quick look)
    if (argc > 2 && std::atoi(argv[2]) > 1) {
        kAPs /= std::atoi(argv[2]);
        kClients /= std::atoi(argv[2]);
    }
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_COOL_CLASSES |
                                                 ICC_USEREX_CLASSES};
    InitCommonControlsEx(&icc);
    g_skyra.instance = GetModuleHandleA(nullptr);
    CSettingsPath::Initialize("quickfinder_bench.ini", "Movaru", "SkyrawaveQuickFinderBench", true);
    std::string ini = CSettingsPath::GetFileWithPath("Skyrawave.ini", SETTINGS_LOCATION_ROAMING);
    DeleteFileA(ini.c_str());
    std::printf("QuickFinder over %d access points and %d clients, %d runs per mode\n", kAPs, kClients, runs);
    for (bool mark : {false, true}) {
        Figures f = Measure(mark, runs, ini);
        std::printf("%s mode: run median %.1f ms, worst %.1f ms (goal: under 150 ms); "
                    "bare search of both panes (peer) %.1f ms; ratio run/peer %.2f\n",
                    mark ? "mark" : "filter", f.median, f.worst, f.peer, f.peer > 0 ? f.median / f.peer : 0.0);
        std::printf("  after the last run: %d access-point rows, %d client rows, %d clients marked; "
                    "a refill alone then %.1f ms\n",
                    f.apsLeft, f.clientsLeft, f.clientsMarked, f.refill);
    }
    DeleteFileA(ini.c_str());
    return 0;
}
