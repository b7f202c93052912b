// Main window of the main edition (see ZmCWndZm.h).
#include "app/zm/ZmCWndZm.h"

#include <cstdio>
#include <cstring>

#include "app/common/ZmCWindow_res.h"
#include "app/zm/ZmCWndZm_res.h"
#include "source/zmobjtre.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "util/utrace.h"
#include "util/uwindow.h"

UTIL_TRACE_MODULE("ZmCWndZm.cpp", "Skyra")

namespace {

int g_windowCount = 0;

// Length of the executable's name up to its first point, at most four for the pattern.
int StemLength(const char* name)
{
    const char* dot = strchr(name, '.');
    return dot ? static_cast<int>(dot - name) : static_cast<int>(strlen(name));
}

}  // namespace

int CWndZm::Count()
{
    return g_windowCount;
}

CWndZm::CWndZm(HINSTANCE instance, const char* exePath, const StartOptions& options) : CWndCommon(instance, options)
{
    char product[64];
    xUtilLoadString(instance, IDS_PRODUCT_NAME, product, sizeof product);
    InitHelp(exePath, product);

    const char* slash = strrchr(exePath, '\\');
    const char* name = slash ? slash + 1 : exePath;
    int folder = static_cast<int>(name - exePath), stem = StemLength(name);
    snprintf(m_dscPattern, sizeof m_dscPattern, "%.*s%.*s*.dsc", folder, exePath, stem < 4 ? stem : 4, name);

    char fileName[MAX_PATH], base[MAX_PATH];
    xUtilLoadString(instance, IDS_FILE_LANDEVICES, fileName, sizeof fileName);
    BuildSettingsFilePath(m_deviceFile, fileName);
    snprintf(base, sizeof base, "%.*s", stem, name);
    BuildIniPath(base);
    BuildListPath(base);

    if (g_windowCount == 0)
        xObjTreInit(m_dscPattern, xUtilGetUILanguageName());
    CreateMainWindow();
    ++g_windowCount;
}

CWndZm::~CWndZm()
{
    if (g_windowCount == 0) {
        XTRACE("CWndZm::~CWndZm", "There is no more Skyrameter window.");
        return;
    }
    if (--g_windowCount == 0)
        xObjTreFree();
}

LRESULT CWndZm::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: return OnMsg_WM_CREATE(reinterpret_cast<CREATESTRUCTA*>(lParam));
    case WM_APP_STARTUP: return OnMsg_WM_APP_STARTUP();
    case WM_APP_TEMPWINDOW: return OnMsg_WM_APP_TEMPWINDOW();
    case WM_COMMAND: return OnMsg_WM_COMMAND(wParam, lParam);
    case WM_COPYDATA: return OnMsg_WM_COPYDATA_ZM(reinterpret_cast<HWND>(wParam), reinterpret_cast<COPYDATASTRUCT*>(lParam));
    case WM_CLOSE: return OnMsg_WM_CLOSE(wParam);
    case WM_QUERYENDSESSION: return OnMsg_WM_QUERYENDSESSION(wParam, lParam);
    case WM_ENDSESSION: return OnMsg_WM_ENDSESSION(wParam, lParam);
    case WM_UTILCPP_DEVFIND_DONE: return OnMsg_WM_UTILCPP_DEVFIND_DONE(wParam, reinterpret_cast<CSearchFinder*>(lParam));
    case WM_DESTROY: return OnMsg_WM_DESTROY();
    default: return DefProc(msg, wParam, lParam);
    }
}

void CWndZm::CreateRebarBands()
{
}

void CWndZm::UpdateToolbar()
{
}

void CWndZm::GetWndClass(WNDCLASSEXA* wc)
{
    wc->style = CS_HREDRAW | CS_VREDRAW;
    wc->cbWndExtra = ZM_WINDOW_EXTRA_BYTES;
    wc->hIcon = LoadIconA(m_instance, MAKEINTRESOURCEA(IDI_MAIN_ZM));
    wc->hCursor = LoadCursorA(nullptr, IDC_ARROW);
    static HBRUSH background = CreateSolidBrush(RGB(204, 204, 204));
    wc->hbrBackground = background;
    wc->lpszClassName = MAIN_CLASS_ZM;
}

unsigned CWndZm::GetProductNameId()
{
    return IDS_PRODUCT_NAME_MAIN;
}

unsigned CWndZm::GetMenuId()
{
    return IDM_MAIN_ZM;
}

bool CWndZm::RestoreSettings(bool onlyPlacement)
{
    if (IsTemporary())
        return false;
    return xUtilWindowPosRestore(Hwnd(), m_iniPath, "MainWindow", nullptr, onlyPlacement ? 26 : 15);
}

void CWndZm::StoreSettings()
{
    if (IsTemporary())
        return;
    xUtilWindowPosStore(Hwnd(), m_iniPath, "MainWindow", nullptr, 11);
}

void CWndZm::GetDefaultSize(int* width, int* height)
{
    *width = m_toolbarWidth + 335;
    *height = *width / 4 * 3;
}

UTIL_LIST* CWndZm::GetMonitoredDevices(int)
{
    return nullptr;
}

void CWndZm::AddFoundDevices(int, UTIL_LIST*)
{
    m_searchRunning = 0;
}

LRESULT CWndZm::OnMsg_WM_CREATE(CREATESTRUCTA*)
{
    PostMessageA(Hwnd(), WM_APP_STARTUP, 0, 0);
    return 0;
}

LRESULT CWndZm::OnMsg_WM_APP_STARTUP()
{
    if (!IsTemporary()) {
        bool running = GetPrivateProfileIntA("Common", "Running", 0, m_iniPath) != 0;
        if (running && GetPrivateProfileIntA("Common", "Reboot", 0, m_iniPath) != 0) {
            WritePrivateProfileStringA("Common", "Reboot", nullptr, m_iniPath);
            return 0;
        }
        if (!running)
            WritePrivateProfileStringA("Common", "Running", "1", m_iniPath);
        if (IsIconic(Hwnd()))
            ShowWindow(Hwnd(), SW_SHOWNORMAL);
    }
    if (IsWindowVisible(Hwnd()))
        SetForegroundWindow(Hwnd());
    return 0;
}

LRESULT CWndZm::OnMsg_WM_COMMAND(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDM_SHOW_MAIN_WINDOW: OnShowMainWindow(); return 0;
    default: return DefProc(WM_COMMAND, wParam, lParam);
    }
}

void CWndZm::OnShowMainWindow()
{
    if (IsIconic(Hwnd()))
        ShowWindow(Hwnd(), SW_RESTORE);
    else
        ShowWindow(Hwnd(), SW_SHOW);
    SetForegroundWindow(Hwnd());
}

LRESULT CWndZm::OnMsg_WM_COPYDATA_ZM(HWND sender, const COPYDATASTRUCT* data)
{
    if (!data)
        return 0;
    if (data->dwData == COPYDATA_ADD_DEVICES) {
        std::vector<const char*> lists;
        ReadAddDevicesData(data->lpData, data->cbData, &lists);
        for (const char* list : lists)
            XTRACE("CWndZm::OnMsg_WM_COPYDATA", "Info only: Device list received: %s", MaskedDeviceList(list).c_str());
        return 0;
    }
    if (data->dwData == COPYDATA_TRACE) {
        if (const char* text = ReadTraceData(data))
            XTRACE("CWndZm::OnMsg_WM_COPYDATA", "Info only: Trace request received: '%s'", text);
        return 0;
    }
    return OnMsg_WM_COPYDATA(sender, data);
}

LRESULT CWndZm::OnMsg_WM_CLOSE(WPARAM how)
{
    if (!IsTemporary() && how != 2) {
        if (how == 0 && !AskForExit())
            return 0;
        StoreSettings();
        WritePrivateProfileStringA("Common", "Running", nullptr, m_iniPath);
    }
    DestroyWindow(Hwnd());
    return 0;
}

LRESULT CWndZm::OnMsg_WM_QUERYENDSESSION(WPARAM wParam, LPARAM lParam)
{
    if (!IsTemporary()) {
        WritePrivateProfileStringA("Common", "Reboot", "1", m_iniPath);
        StoreSettings();
    }
    return DefProc(WM_QUERYENDSESSION, wParam, lParam);
}
