// A table view filled as a walk fills it: 5,000 SLA rows handed to the view's row routine
// from a second thread, as from the SNMP receive thread, and the walk's end, then sorted by a number and by a text column. The peer figure is a bare list view with the
// same columns filled with the same cell texts from the same thread, in the same run. Both
// windows stay hidden, so painting is not measured.
// Goal: 5,000 rows in under 2 s, each sort under 0.3 s. Usage: tables_bench [rows]
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/common/ZmProcess.h"
#include "source/zmsnmpdirect.h"
#include "views/ZmSLAmon.h"

namespace {

int kRows = 5000;  // or the first argument

double Millis(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The nine walk columns of row n, as the SNMP layer delivers them.
void RowColumns(int n, SnmpLibColumn* columns)
{
    const uint32_t ids[] = {11, 3, 4, 5, 12, 13, 14, 9, 10};
    const std::string texts[] = {std::to_string(3975307200u + static_cast<unsigned>(n) * 37u % 86400u),
                                 "entry" + std::to_string(n * 7919 % kRows),
                                 "10.0." + std::to_string(n / 250) + "." + std::to_string(n % 250),
                                 std::to_string(n % 100),
                                 std::to_string(1000 + n * 13 % 5000),
                                 std::to_string(20000 + n * 17 % 9000),
                                 std::to_string(9000 + n * 11 % 7000),
                                 std::to_string(n % 3 ? 0x60000000 : 0),
                                 std::to_string(n % 5 ? 0 : 0x200)};
    for (int i = 0; i < 9; ++i) {
        columns[i].column = ids[i];
        std::snprintf(columns[i].text, sizeof columns[i].text, "%s", texts[i].c_str());
    }
}

// Runs fill on a second thread while this one serves its messages; the time taken.
double Fill(const std::function<void()>& fill)
{
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    auto start = std::chrono::steady_clock::now();
    std::thread worker([&] {
        fill();
        SetEvent(done);
    });
    // as a message loop waits: woken by each sent message
    while (MsgWaitForMultipleObjectsEx(1, &done, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_OBJECT_0) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    worker.join();
    CloseHandle(done);
    return Millis(std::chrono::steady_clock::now() - start);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::atoi(argv[1]) > 0)
        kRows = std::atoi(argv[1]);
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    HINSTANCE instance = GetModuleHandleA(nullptr);
    g_skyra.instance = instance;
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    std::string path = std::string(folder) + "tables_bench.SLA";
    FILE* empty = std::fopen(path.c_str(), "w");
    if (!empty)
        return 1;
    std::fputs("SkyraSLAmonFile;8.84.0000\n", empty);
    std::fclose(empty);

    // the view: a window of the SLA kind showing the (empty) file
    CTableWnd::RegisterKindClass(kSLAmonKind, instance);
    WndCreateInfo create = {};
    WndCreateInfoInit(&create, nullptr, nullptr, nullptr);
    CTableWnd* view = new CTableWnd(kSLAmonKind, create, path.c_str());
    HWND window = view->Create(0, kSLAmonKind.windowClass, "bench", WS_OVERLAPPEDWINDOW, 0, 0, 900,
                               600, nullptr, nullptr, instance);
    WndCreateInfoFree(&create);
    if (!window) {
        std::printf("no view window\n");
        return 1;
    }
    HWND list = view->ListView();
    double viewMs = Fill([list] {
        SnmpLibColumn columns[9];
        for (int n = 0; n < kRows; ++n) {
            RowColumns(n, columns);
            CTableWnd::gSetDataCallback(list, columns, 9, nullptr);
        }
        // the walk's end: the rows still on their way go into the list
        CTableWnd::gSetDataCallback(list, columns, 0, nullptr);
    });
    int shown = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    auto t0 = std::chrono::steady_clock::now();
    view->SortByColumn(5);
    double sortNumberMs = Millis(std::chrono::steady_clock::now() - t0);
    t0 = std::chrono::steady_clock::now();
    view->SortByColumn(1);
    double sortTextMs = Millis(std::chrono::steady_clock::now() - t0);

    // the peer: a bare list view, the same cells set the same way
    HWND bare = CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | LVS_REPORT, 0, 0, 900, 600, nullptr,
                                nullptr, instance, nullptr);
    for (int c = 0; c < 9; ++c) {
        LVCOLUMNA column = {};
        column.mask = LVCF_WIDTH | LVCF_TEXT;
        column.cx = 80;
        column.pszText = const_cast<char*>("c");
        SendMessageA(bare, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&column));
    }
    double bareMs = Fill([bare] {
        SnmpLibColumn columns[9];
        for (int n = 0; n < kRows; ++n) {
            RowColumns(n, columns);
            LVITEMA item = {};
            item.mask = LVIF_PARAM;
            item.iItem = n;
            int index = static_cast<int>(SendMessageA(bare, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
            for (int c = 0; c < 9; ++c) {
                LVITEMA cell = {};
                cell.iSubItem = c;
                cell.pszText = columns[c].text;
                SendMessageA(bare, LVM_SETITEMTEXTA, index, reinterpret_cast<LPARAM>(&cell));
            }
        }
    });

    std::printf("rows: %d of %d shown\n", shown, kRows);
    std::fflush(stdout);
    std::printf("SLA view fill: %.0f ms, %.0f rows/s (goal: under 2000 ms)\n", viewMs, kRows * 1000.0 / viewMs);
    std::printf("bare list view fill (peer): %.0f ms, %.0f rows/s; ratio view/peer %.2f\n", bareMs,
                kRows * 1000.0 / bareMs, viewMs / bareMs);
    std::printf("sort by maximum round trip time: %.1f ms; by name: %.1f ms (goal: each under 300 ms)\n",
                sortNumberMs, sortTextMs);
    DestroyWindow(bare);
    DestroyWindow(window);
    DeleteFileA(path.c_str());
    return 0;
}
