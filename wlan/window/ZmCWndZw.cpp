// Main window of the WLAN edition (see ZmCWndZw.h).
#include "wlan/window/ZmCWndZw.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/common/ZmCWindow_res.h"
#include "util/uresource.h"
#include "util/utrace.h"
#include "util/uwindow.h"
#include "wlan/window/ZmCWndZw_res.h"

UTIL_TRACE_MODULE("ZmCWndZw.cpp", "Skyra")

CWndZw::CWndZw(HINSTANCE instance, const char* exePath, const StartOptions& options) : CWndCommon(instance, options)
{
    char product[64];
    xUtilLoadString(instance, IDS_PRODUCT_NAME_WLAN_SHORT, product, sizeof product);
    InitHelp(exePath, product);
    BuildIniPath(product);
    BuildListPath(product);
    CreateMainWindow();
}

CWndZw::~CWndZw() = default;

LRESULT CWndZw::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: return OnMsg_WM_CREATE(reinterpret_cast<CREATESTRUCTA*>(lParam));
    case WM_APP_TEMPWINDOW: return OnMsg_WM_APP_TEMPWINDOW();
    case WM_COPYDATA: return OnMsg_WM_COPYDATA_ZW(reinterpret_cast<HWND>(wParam), reinterpret_cast<COPYDATASTRUCT*>(lParam));
    case WM_APP_COPYDATA_ASYNCRON: return OnMsg_WM_APP_COPYDATA_ASYNCRON(reinterpret_cast<COPYDATASTRUCT*>(lParam));
    case WM_COMMAND: return OnMsg_WM_COMMAND(wParam, lParam);
    case WM_CLOSE: return OnMsg_WM_CLOSE(wParam);
    case WM_ENDSESSION: return OnMsg_WM_ENDSESSION(wParam, lParam);
    case WM_UTILCPP_DEVFIND_DONE: return OnMsg_WM_UTILCPP_DEVFIND_DONE(wParam, reinterpret_cast<CSearchFinder*>(lParam));
    case WM_DESTROY: return OnMsg_WM_DESTROY();
    default: return DefProc(msg, wParam, lParam);
    }
}

void CWndZw::CreateRebarBands()
{
}

void CWndZw::UpdateToolbar()
{
}

void CWndZw::GetWndClass(WNDCLASSEXA* wc)
{
    wc->style = CS_HREDRAW | CS_VREDRAW;
    wc->hIcon = LoadIconA(m_instance, MAKEINTRESOURCEA(IDI_MAIN_ZW));
    wc->hCursor = LoadCursorA(nullptr, IDC_ARROW);
    static HBRUSH background = CreateSolidBrush(RGB(204, 204, 204));
    wc->hbrBackground = background;
    wc->lpszClassName = MAIN_CLASS_ZW;
}

unsigned CWndZw::GetProductNameId()
{
    return IDS_PRODUCT_NAME_WLAN;
}

unsigned CWndZw::GetMenuId()
{
    return IDM_MAIN_ZW;
}

bool CWndZw::RestoreSettings(bool onlyPlacement)
{
    if (IsTemporary())
        return false;
    return xUtilWindowPosRestore(Hwnd(), m_iniPath, "MainWindow", nullptr, onlyPlacement ? 26 : 15);
}

void CWndZw::StoreSettings()
{
    if (!IsTemporary())
        xUtilWindowPosStore(Hwnd(), m_iniPath, "MainWindow", nullptr, 11);
}

void CWndZw::GetDefaultSize(int* width, int* height)
{
    RECT area;
    if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) {
        *width = area.right * 9 / 10;
        *height = area.bottom * 9 / 10;
    } else {
        *width = *height = m_toolbarWidth + 100;
    }
}

UTIL_LIST* CWndZw::GetMonitoredDevices(int)
{
    return nullptr;
}

void CWndZw::AddFoundDevices(int, UTIL_LIST*)
{
    m_searchRunning = 0;
}

LRESULT CWndZw::OnMsg_WM_CREATE(CREATESTRUCTA*)
{
    return 0;
}

LRESULT CWndZw::OnMsg_WM_COPYDATA_ZW(HWND sender, const COPYDATASTRUCT* data)
{
    if (!data || data->dwData != COPYDATA_ADD_DEVICES)
        return OnMsg_WM_COPYDATA(sender, data);
    // the sender waits only for this call: keep a copy for later
    COPYDATASTRUCT* copy = static_cast<COPYDATASTRUCT*>(calloc(1, sizeof *copy));
    void* bytes = data->cbData ? malloc(data->cbData) : nullptr;
    if (!copy || (data->cbData && !bytes) || !data->lpData) {
        free(copy);
        free(bytes);
        XTRACE("CWndZw::OnMsg_WM_COPYDATA", "Device list of %lu bytes not taken!", static_cast<unsigned long>(data->cbData));
        return 0;
    }
    memcpy(bytes, data->lpData, data->cbData);
    *copy = {data->dwData, data->cbData, bytes};
    if (!PostMessageA(Hwnd(), WM_APP_COPYDATA_ASYNCRON, 0, reinterpret_cast<LPARAM>(copy))) {
        free(bytes);
        free(copy);
    }
    return 0;
}

LRESULT CWndZw::OnMsg_WM_APP_COPYDATA_ASYNCRON(COPYDATASTRUCT* copy)
{
    if (!copy)
        return 0;
    std::vector<const char*> lists;
    ReadAddDevicesData(copy->lpData, copy->cbData, &lists);
    for (const char* list : lists)
        XTRACE("CWndZw::OnMsg_WM_APP_COPYDATA_ASYNCRON", "Info only: Device list received: %s", MaskedDeviceList(list).c_str());
    free(copy->lpData);
    free(copy);
    return 0;
}

LRESULT CWndZw::OnMsg_WM_COMMAND(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) != IDM_SHOW_MAIN_WINDOW)
        return DefProc(WM_COMMAND, wParam, lParam);
    ShowWindow(Hwnd(), IsIconic(Hwnd()) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(Hwnd());
    return 0;
}

LRESULT CWndZw::OnMsg_WM_CLOSE(WPARAM how)
{
    if (!IsTemporary() && how == 0 && !AskForExit())
        return 0;
    StoreSettings();
    DestroyWindow(Hwnd());
    return 0;
}
