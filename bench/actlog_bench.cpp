// Activity log benchmark: a 100,000-line log file loaded into a file window (buffer 100,000)
// until its last row shows, and the insertion of a message into a full device window, where
// every new row deletes the first. The peer's figures are a bare report list view given the
// same rows in the same run.
// Arguments: lines (100000), insertions into the full window (2000).
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/common/ZmActivityLog.h"
#include "app/common/ZmProcess.h"
#include "source/zmobjdev.h"
#include "support/dialog_driver.h"
#include "support/testsupport.h"
#include "util/CSettingsPath.h"
#include "util/uresource.h"
#include "views/zmactlog.h"
#include "views/zmactlog_res.h"
#include "views/zmplugin.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

int Rows(HWND list)
{
    return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
}

// The device window's buffer: the lines argument up to 100000 (a temporary main window's
// default buffer is 100000; fewer lines fill only part of it).
// A bare report view with the window's six columns.
HWND BareList(HWND* frame)
{
    *frame = CreateWindowExA(0, "STATIC", "peer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 630, 296, nullptr, nullptr,
                             nullptr, nullptr);
    HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 620, 260, *frame,
                                nullptr, nullptr, nullptr);
    for (int c = 0; c < 6; ++c) {
        LVCOLUMNA column = {};
        column.mask = LVCF_WIDTH;
        column.cx = 60;
        SendMessageA(list, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&column));
    }
    return list;
}

void BareInsert(HWND list, int at, const char* message)
{
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.iItem = at;
    item.pszText = const_cast<char*>("");
    int row = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    const char* cells[] = {"1", "12/26/2026", "8:00:00 PM", "WA", message};
    for (int c = 0; c < 5; ++c) {
        LVITEMA cell = {};
        cell.iSubItem = c + 1;
        cell.pszText = const_cast<char*>(cells[c]);
        SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&cell));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
    int insertions = argc > 2 ? std::atoi(argv[2]) : 2000;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    g_skyra.instance = GetModuleHandleA(nullptr);
    CSettingsPath::Initialize("actlog_bench.ini", "Movaru", "SkyrameterBench", true);
    xUtilSetResLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    xPluginInstall(PluginAppServices{});
    ActivityLogInstallKind();
    skytest::TempDir dir;
    std::string ini = dir.file("bench.ini"), file = dir.file("big.LOG");
    std::snprintf(g_skyra.iniPath, sizeof g_skyra.iniPath, "%s", ini.c_str());
    ActivityLogInitFolder(false, ini.c_str(), nullptr, dir.file("Log").c_str());

    std::string text = "ActivityLogFile 3.30\n";
    for (int i = 0; i < lines; ++i)
        text += "3\t12/26/2026\t8:00:00 PM\tWA\tWAN connection " + std::to_string(i) + " established\n";
    skytest::WriteFile(file, text);

    // the file window: time until the last row shows
    HWND window = nullptr;
    Clock::time_point start;
    {
        skytest::DialogDriver open("Open Device Logging File", [&](HWND dialog) {
            for (int id : {0x47c, 0x480})
                if (HWND field = GetDlgItem(dialog, id))
                    SetWindowTextA(field, file.c_str());
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
        start = Clock::now();
        window = xActivityLogDevViewShow(nullptr, nullptr, nullptr, 1);
    }
    if (!window) {
        std::printf("no file window\n");
        return 1;
    }
    HWND list = GetDlgItem(window, IDC_ACTIVITYLOG_LIST);
    while (Rows(list) < lines && Ms(Clock::now() - start) < 600000)
        Pump();
    double load = Ms(Clock::now() - start);
    int loaded = Rows(list);
    SendMessageA(window, WM_CLOSE, 0, 0);
    std::printf("activity log file of %d lines: %d rows shown after %.0f ms\n", lines, loaded, load);
    std::fflush(stdout);

    HWND frame;
    HWND bare = BareList(&frame);
    start = Clock::now();
    for (int i = 0; i < lines; ++i)
        BareInsert(bare, i, "WAN connection established");
    Pump();
    double bareLoad = Ms(Clock::now() - start);
    std::printf("bare list view: %d rows after %.0f ms, ratio %.2f\n", lines, bareLoad,
                bareLoad > 0 ? load / bareLoad : 0.0);
    std::fflush(stdout);

    // a full device window (temporary: buffer 100000): each message deletes the first row
    ObjDevice device;
    std::strcpy(device.hostName, "bench");
    ObjPlugin link;
    link.name = "ActivityLog";
    device.plugins = &link;
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                 nullptr);
    device.ownerWindow = owner;
    HWND devWindow = xActivityLogDevViewShow(owner, &device, "bench", 1);
    HWND devList = GetDlgItem(devWindow, IDC_ACTIVITYLOG_LIST);
    std::string params = std::string("LogMask") + '\0' + "WA" + '\0' + "Image" + '\0' + "3" + '\0' + "String" +
                         '\0' + "WAN connection established" + '\0' + '\0';
    while (Rows(devList) < lines) {
        for (int i = 0; i < 1000; ++i)
            xPluginDevCommandRun(owner, &device, "ActivityLog", "InsertString", params.c_str(), nullptr, nullptr);
        Pump();
    }
    start = Clock::now();
    for (int i = 0; i < insertions; ++i) {
        xPluginDevCommandRun(owner, &device, "ActivityLog", "InsertString", params.c_str(), nullptr, nullptr);
        Pump();
    }
    double perInsert = Ms(Clock::now() - start) / insertions;
    int bareRows = Rows(bare);
    start = Clock::now();
    for (int i = 0; i < insertions; ++i) {
        SendMessageA(bare, LVM_DELETEITEM, 0, 0);
        BareInsert(bare, bareRows - 1, "WAN connection established");
        Pump();
    }
    double barePerInsert = Ms(Clock::now() - start) / insertions;

    std::printf("full window of %d rows: %.3f ms per message (bare list view %.3f ms, ratio %.2f); "
                "%.0f messages per second\n",
                Rows(devList), perInsert, barePerInsert, barePerInsert > 0 ? perInsert / barePerInsert : 0.0,
                perInsert > 0 ? 1000.0 / perInsert : 0.0);
    xPluginDevWindowsClose(owner, &device);
    DestroyWindow(frame);
    DestroyWindow(owner);
    ActivityLogClose();
    return 0;
}
