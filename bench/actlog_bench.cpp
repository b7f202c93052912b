// Activity log benchmark: a 100,000-line log file loaded into a file window (buffer 100,000)
// until its last row shows, and messages at 100 per second into a full device window, where
// every new row deletes the first. The peer's figures are a bare report list view configured
// as the window's list and given the same rows in the same run (in batches of 10,000 with
// drawing off, as the window takes the file loader's rows). The load is timed from the file
// dialog's OK, and also from the window's creation: under Xvfb without a window manager, Wine
// waits about 2 s for a closed dialog to be withdrawn.
// Arguments: lines (100000), seconds of messages at 100 per second into the full window (10).
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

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

// The index (second column) of the list's last row; 0 when it has none.
unsigned LastIndex(HWND list)
{
    int count = Rows(list);
    if (count <= 0)
        return 0;
    char text[16] = "";
    LVITEMA item = {};
    item.iSubItem = 1;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, count - 1, reinterpret_cast<LPARAM>(&item));
    return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
}

// A bare report view configured as the window's list (size, styles, a 142-image list) with
// its six columns.
HWND BareList(HWND* frame, SIZE size)
{
    *frame = CreateWindowExA(0, "STATIC", "peer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, size.cx + 20, size.cy + 40,
                             nullptr, nullptr, nullptr, nullptr);
    HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0,
                                size.cx, size.cy, *frame, nullptr, nullptr, nullptr);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP | LVS_EX_LABELTIP | LVS_EX_DOUBLEBUFFER);
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 142, 0);
    HDC screen = GetDC(nullptr);
    HBITMAP strip = CreateCompatibleBitmap(screen, 16 * 142, 16);
    ReleaseDC(nullptr, screen);
    ImageList_AddMasked(images, strip, RGB(255, 0, 255));
    DeleteObject(strip);
    SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
    for (int c = 0; c < 6; ++c) {
        LVCOLUMNA column = {};
        column.mask = LVCF_WIDTH;
        column.cx = c == 5 ? 400 : 90;
        SendMessageA(list, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&column));
    }
    return list;
}

void BareInsert(HWND list, int at, const char* message)
{
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = at;
    item.iImage = 3;
    item.lParam = at;
    item.pszText = const_cast<char*>("");
    int row = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    std::string index = std::to_string(at + 1);
    const char* cells[] = {index.c_str(), "12/26/2026", "8:00:00 PM", "WA", message};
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
    int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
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
        text += "3\t12/26/2026\t8:00:00 PM\tWA\tWAN connection established\n";
    skytest::WriteFile(file, text);

    // the file window: time until the last row shows
    HWND window = nullptr;
    Clock::time_point start, created;
    {
        skytest::DialogDriver open("Open Device Logging File", [&](HWND dialog) {
            for (int id : {0x47c, 0x480})
                if (HWND field = GetDlgItem(dialog, id))
                    SetWindowTextA(field, file.c_str());
            // the load starts when the user confirms the file
            start = Clock::now();
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
            for (int i = 0; i < 60000 && !FindWindowA("SkyraActivityLogPlugin", nullptr); ++i)
                Sleep(1);
            created = Clock::now();
        });
        start = Clock::now();
        window = xActivityLogDevViewShow(nullptr, nullptr, nullptr, 1);
    }
    if (!window) {
        std::printf("no file window\n");
        return 1;
    }
    HWND list = GetDlgItem(window, IDC_ACTIVITYLOG_LIST);
    RECT listRect = {};
    GetClientRect(list, &listRect);
    while (Rows(list) < lines && Ms(Clock::now() - start) < 600000)
        Pump();
    double load = Ms(Clock::now() - start);
    double fromWindow = Ms(Clock::now() - created);
    int loaded = Rows(list);
    SendMessageA(window, WM_CLOSE, 0, 0);
    std::printf("activity log file of %d lines: %d rows shown after %.0f ms (%.0f ms from the window's creation)\n",
                lines, loaded, load, fromWindow);
    std::fflush(stdout);

    HWND frame;
    HWND bare = BareList(&frame, SIZE{listRect.right, listRect.bottom});
    start = Clock::now();
    // in batches of 10,000 with drawing off, as the window takes the loader's rows
    for (int i = 0; i < lines; i += 10000) {
        SendMessageA(bare, WM_SETREDRAW, FALSE, 0);
        for (int k = i; k < lines && k < i + 10000; ++k)
            BareInsert(bare, k, "WAN connection established");
        SendMessageA(bare, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(bare, nullptr, FALSE);
        Pump();
    }
    double bareLoad = Ms(Clock::now() - start);
    std::printf("bare list view: %d rows after %.0f ms, ratio %.2f (%.2f from the window's creation)\n", lines,
                bareLoad, bareLoad > 0 ? load / bareLoad : 0.0, bareLoad > 0 ? fromWindow / bareLoad : 0.0);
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
    Clock::time_point fill = Clock::now();
    for (int batch = 1; Rows(devList) < lines; ++batch) {
        for (int i = 0; i < 1000; ++i)
            xPluginDevCommandRun(owner, &device, "ActivityLog", "InsertString", params.c_str(), nullptr, nullptr);
        Pump();
        if (batch % 10 == 0) {
            std::printf("  filling: %d rows, %.0f messages per second\n", Rows(devList),
                        Rows(devList) / (Ms(Clock::now() - fill) / 1000.0));
            std::fflush(stdout);
        }
    }
    // 100 messages per second for the given seconds: each one is due 10 ms after the one
    // before; the figures are the rate reached and how late the last one showed
    const int total = seconds * 100;
    auto stream = [&](const std::function<void()>& message, const std::function<bool()>& shown) {
        Clock::time_point begin = Clock::now();
        for (int k = 0; k < total;) {
            if (Clock::now() >= begin + std::chrono::milliseconds(10 * k)) {
                message();
                ++k;
            } else {
                Pump();
                Sleep(1);
            }
        }
        while (!shown() && Ms(Clock::now() - begin) < 600000)
            Pump();
        double elapsed = Ms(Clock::now() - begin);
        return std::make_pair(total / (elapsed / 1000.0), elapsed - 10.0 * (total - 1));
    };
    const unsigned firstIndex = LastIndex(devList);
    auto own = stream(
        [&] { xPluginDevCommandRun(owner, &device, "ActivityLog", "InsertString", params.c_str(), nullptr, nullptr); },
        [&] { return LastIndex(devList) >= firstIndex + static_cast<unsigned>(total); });
    int bareRows = Rows(bare);
    int bareDone = 0;
    auto peer = stream(
        [&] {
            SendMessageA(bare, LVM_DELETEITEM, 0, 0);
            BareInsert(bare, bareRows - 1, "WAN connection established");
            ++bareDone;
        },
        [&] { return bareDone >= total; });
    std::printf("full window of %d rows, %d messages due at 100 per second: %.0f per second, the last shown "
                "%.0f ms after it was due (bare list view %.0f per second, %.0f ms; rate ratio %.2f)\n",
                Rows(devList), total, own.first, own.second, peer.first, peer.second,
                peer.first > 0 ? own.first / peer.first : 0.0);
    std::fflush(stdout);
    // no closing question about the unsaved rows
    DestroyWindow(devWindow);
    DestroyWindow(frame);
    DestroyWindow(owner);
    ActivityLogClose();
    return 0;
}
