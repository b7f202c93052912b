// Open views of a device ([OpenWindows]), the stored window state of the views, the ini
// values of the view sections, the title suffix of temporary windows and the browser.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/common/ZmCWindow.h"
#include "app/common/ZmCore_res.h"
#include "app/common/ZmProcess.h"
#include "source/zmobjdev.h"
#include "util/umultistr.h"
#include "util/ustring.h"
#include "util/usystem.h"
#include "util/utrace.h"
#include "util/uwindow.h"
#include "views/zmplugin.h"

// Keeps the views' persistent state in the ini file at g_skyra.iniPath. The [OpenWindows] section
// holds one decimal bit mask per device: the set and clear functions read, change and rewrite it,
// and the restore function turns its bits into RestoreOpenView commands for the dispatcher. View
// sections hold values under "<device key>_<name>", so storing, restoring and deleting must build
// the same keys. Open-window marks and stored view state are left alone for a temporary main
// window, while the plain position and ini helpers make no such check. The title suffix and the
// browser start do not touch the ini file.
UTIL_TRACE_MODULE("zmplugin.cpp", "Skyra")

namespace {

const char kOpenWindows[] = "OpenWindows";

const char* Ini()
{
    return g_skyra.iniPath;
}

CWndCommon* MainObject(HWND mainWindow)
{
    return mainWindow ? CWndBase::From<CWndCommon>(mainWindow) : nullptr;
}

// Views without a device share the key "File", so their widths are stored as "File_ColSize". The
// result may point into buffer, which must live as long as the key is used.
const char* DeviceKey(ObjDevice* device, char* buffer)
{
    return device ? xObjGetDeviceHost(device, buffer) : "File";
}

// Every reader and writer of a view value must come through here, or it will miss the stored key.
// A null device key leaves a leading underscore, as in "_WindowPos", and a key longer than size is
// cut.
void Key(char* out, size_t size, const char* deviceKey, const char* name)
{
    snprintf(out, size, "%s_%s", deviceKey ? deviceKey : "", name);
}

// A missing entry reads as an empty text and so as mask 0, no view recorded. strtoul also accepts
// a minus sign, so a mask with bit 31 set survives whether it was written as a signed or an
// unsigned number.
int ReadMask(const char* deviceKey)
{
    char text[32];
    GetPrivateProfileStringA(kOpenWindows, deviceKey, "", text, sizeof text, Ini());
    return static_cast<int>(std::strtoul(text, nullptr, 10));
}

bool WriteMask(const char* deviceKey, int mask)
{
    // A null text deletes the entry, so a device without open views leaves no line behind.
    if (mask == 0)
        return WritePrivateProfileStringA(kOpenWindows, deviceKey, nullptr, Ini()) != FALSE;
    return xUtilWriteProfileInt(kOpenWindows, deviceKey, mask, Ini());
}

struct RestoreStep {
    int bit;
    const char* module;
};

// The rows give the order of reopening, which is not the bit order: mask 0x40C reopens Firewall
// (2), FWIPv6 (10) and then Vpn (3). Bit 8 has two rows, so it sends the command to both
// UTMCFCategory and UTMCFLog. Bits without a row, such as 4 and 9, are ignored.
const RestoreStep kRestoreOrder[] = {
    {0, "Accounting"}, {1, "ActivityLog"}, {2, "Firewall"}, {10, "FWIPv6"}, {3, "Vpn"},
    {7, "DHCP"}, {5, "Syslog"}, {6, "Graph"}, {8, "UTMCFCategory"}, {8, "UTMCFLog"},
    {11, "Messages"}, {12, "VolumeBudget"}, {13, "Guestport"}, {14, "WIDS"}, {15, "SLAmon"},
    {16, "VCMCL"}, {17, "iPerfUDP"}, {18, "iPerfTCP"}, {19, "BTSCAN"},
};

int ColumnWidth(HWND listView, int column)
{
    return static_cast<int>(SendMessageA(listView, LVM_GETCOLUMNWIDTH, column, 0));
}

// Applies a stored list such as "80;120;60" from the left and then lets one column take up the
// space that is left. Without a stored list the columns stay as they are.
void RestoreColumns(HWND listView, const char* section, const char* deviceKey)
{
    char key[160], text[257];
    Key(key, sizeof key, deviceKey, "ColSize");
    GetPrivateProfileStringA(section, key, "", text, sizeof text, Ini());
    if (!text[0])
        return;
    int n = 0;
    for (char* part = text; part;) {
        char* end = std::strchr(part, ';');
        if (end)
            *end = '\0';
        // The message carries the width in the low word of its parameter, so only 16 bits are
        // kept.
        int width = static_cast<int>(static_cast<uint16_t>(std::strtoul(part, nullptr, 10)));
        // Fails once the list holds more widths than the control has columns; n then counts just
        // the columns that were set.
        if (!SendMessageA(listView, LVM_SETCOLUMNWIDTH, n, MAKELPARAM(width, 0)))
            break;
        ++n;
        part = end ? end + 1 : nullptr;
    }
    if (n == 0)
        return;
    // 50 horizontal dialog units in pixels: with a base width of 8 this is 8 * 50 / 4 = 100.
    int minimum = LOWORD(GetDialogBaseUnits()) * 50 / 4;
    int column = n - 1;
    // Chooses the column to stretch. With widths 80;120;60 and a minimum of 100 the last column is
    // too narrow and is stretched itself, to at least 100. With 80;120;150 the last one keeps its
    // width and the column before it is sized instead, with its present 120 as the lower limit. A
    // single wide column is left alone.
    if (ColumnWidth(listView, n - 1) > minimum) {
        column = n - 2;
        if (column < 0)
            return;
        minimum = ColumnWidth(listView, column);
    }
    // For the last column this width means the rest of the control; for another one it fits the
    // header and contents. Either can come out narrower than wanted, so the limit is applied
    // afterwards.
    SendMessageA(listView, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0));
    if (ColumnWidth(listView, column) < minimum)
        SendMessageA(listView, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(minimum, 0));
}

}  // namespace

bool xSkyraTempWindow(HWND mainWindow)
{
    CWndCommon* main = MainObject(mainWindow);
    if (!main) {
        // A missing object counts as temporary, so callers skip their writes when they cannot tell
        // which main window they serve.
        XTRACE("xSkyraTempWindow", "Missing main window object!");
        return true;
    }
    return main->IsTemporary();
}

// Mask 5 with bit 3 becomes 13. Calls that are ignored return true as well; false means that the
// ini file could not be written.
bool xPluginOpenWindowSet(HWND mainWindow, const char* deviceKey, int bit)
{
    // The range test comes first because a shift by 32 or more, or by a negative count, is
    // undefined.
    if (bit < 0 || bit > 31 || !deviceKey || xSkyraTempWindow(mainWindow))
        return true;
    return WriteMask(deviceKey, static_cast<int>(static_cast<uint32_t>(ReadMask(deviceKey)) | (1u << bit)));
}

bool xPluginOpenWindowClear(HWND mainWindow, const char* deviceKey, int bit)
{
    if (bit < 0 || bit > 31 || !deviceKey || xSkyraTempWindow(mainWindow))
        return true;
    // With nothing recorded there is nothing to write. Otherwise mask 13 without bit 3 becomes 5,
    // and clearing the last bit makes WriteMask delete the entry.
    int mask = ReadMask(deviceKey);
    if (mask == 0)
        return true;
    return WriteMask(deviceKey, static_cast<int>(static_cast<uint32_t>(mask) & ~(1u << bit)));
}

void xPluginRestoreOpenViews(HWND mainWindow, ObjDevice* device)
{
    if (!device)
        return;
    char buffer[UTIL_IPADDRESS_TEXT_SIZE];
    // The mask is read once before the loop, so a view that changes the entry while it opens does
    // not alter which steps still run.
    uint32_t mask = static_cast<uint32_t>(ReadMask(xObjGetDeviceHost(device, buffer)));
    for (const RestoreStep& step : kRestoreOrder)
        if (mask & (1u << step.bit))
            xPluginDevCommandRun(mainWindow, device, step.module, "RestoreOpenView", nullptr, nullptr, nullptr);
}

// Writes ColSize, Options and WindowPos for the view. The result tells only whether the placement
// was stored; failed writes of the widths or the topmost flag are not reported.
bool xPluginWindowStateStore(HWND window, HWND mainWindow, HWND listView, const char* section,
                             ObjDevice* device, bool shortForm)
{
    if (xSkyraTempWindow(mainWindow))
        return true;
    char buffer[UTIL_IPADDRESS_TEXT_SIZE], key[160];
    const char* deviceKey = DeviceKey(device, buffer);
    if (listView) {
        char text[1024] = "";
        size_t used = 0;
        // The 16 bytes held back fit a separator, the longest int of 11 characters and the NUL, so
        // snprintf is never cut and used stays inside text. The walk ends at the first index that
        // has no column.
        for (int c = 0; used + 16 < sizeof text; ++c) {
            LVCOLUMNA column = {};
            column.mask = LVCF_WIDTH;
            if (!SendMessageA(listView, LVM_GETCOLUMNA, c, reinterpret_cast<LPARAM>(&column)))
                break;
            used += snprintf(text + used, sizeof text - used, c ? ";%d" : "%d", column.cx);
        }
        Key(key, sizeof key, deviceKey, "ColSize");
        WritePrivateProfileStringA(section, key, text, Ini());
    }
    Key(key, sizeof key, deviceKey, "Options");
    bool topmost = (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    WritePrivateProfileStringA(section, key, topmost ? "1" : "0", Ini());
    Key(key, sizeof key, deviceKey, "WindowPos");
    return xUtilWindowPosStore(window, Ini(), section, key, shortForm ? 0x10 : 0x1F);
}

// A null window restores the column widths alone and returns true. The device key must be formed
// as it was for storing.
bool xPluginWindowStateRestore(HWND window, HWND listView, const char* section, ObjDevice* device,
                               BYTE show)
{
    char buffer[UTIL_IPADDRESS_TEXT_SIZE], key[160];
    const char* deviceKey = DeviceKey(device, buffer);
    if (listView)
        RestoreColumns(listView, section, deviceKey);
    if (!window)
        return true;
    Key(key, sizeof key, deviceKey, "Options");
    // A stored 0 or a missing value does not take the topmost style away from a window that
    // already has it.
    if (GetPrivateProfileIntA(section, key, 0, Ini()) != 0)
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Key(key, sizeof key, deviceKey, "WindowPos");
    // A nonzero show adds 16 to the flags, giving 31 instead of 15.
    return xUtilWindowPosRestore(window, Ini(), section, key, show ? 31 : 15);
}

void xPluginWindowStateDelete(const char* section, ObjDevice* device)
{
    char buffer[UTIL_IPADDRESS_TEXT_SIZE], key[160];
    const char* deviceKey = DeviceKey(device, buffer);
    // These are the names that xPluginWindowStateStore writes; a value added there must be added
    // here too, or it outlives the delete.
    for (const char* name : {"ColSize", "Options", "WindowPos"}) {
        Key(key, sizeof key, deviceKey, name);
        WritePrivateProfileStringA(section, key, nullptr, Ini());
    }
}

void xPluginDevViewStateDelete(HWND mainWindow, const char* section, ObjDevice* device)
{
    // the keys belong to the normal main window's views of the same device
    if (!xSkyraTempWindow(mainWindow))
        xPluginWindowStateDelete(section, device);
}

// With a list view the client area becomes as wide as all columns plus both edges, and half as
// high: columns of 80, 120 and 60 with an edge of 2 give 264 by 132. Without one the current
// client size is kept.
void xPluginWindowFitColumns(HWND window, HWND listView)
{
    RECT rect;
    GetClientRect(window, &rect);
    if (listView) {
        int width = 2 * GetSystemMetrics(SM_CXEDGE);
        HWND header = reinterpret_cast<HWND>(SendMessageA(listView, LVM_GETHEADER, 0, 0));
        int columns = header ? static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
        for (int c = 0; c < columns; ++c)
            width += ColumnWidth(listView, c);
        rect.right = rect.left + width;
        rect.bottom = rect.top + width / 2;
    }
    // Grows the client rectangle to the outer window size. Its left and top may turn negative, so
    // the size below is taken from differences.
    AdjustWindowRectEx(&rect, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), GetMenu(window) != nullptr,
                       static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool xPluginWindowPosStore(HWND window, const char* section, const char* prefix, bool shortForm)
{
    char key[160];
    Key(key, sizeof key, prefix, "WindowPos");
    return xUtilWindowPosStore(window, Ini(), section, key, shortForm ? 0x10 : 0x1F);
}

bool xPluginWindowPosRestore(HWND window, const char* section, const char* prefix, unsigned flags)
{
    char key[160];
    Key(key, sizeof key, prefix, "WindowPos");
    return xUtilWindowPosRestore(window, Ini(), section, key, flags);
}

bool xPluginIniWriteKey(const char* section, const char* deviceKey, const char* name, const char* text)
{
    char key[160];
    Key(key, sizeof key, deviceKey, name);
    return WritePrivateProfileStringA(section, key, text, Ini()) != FALSE;
}

bool xPluginIniWrite(const char* section, const char* deviceKey, const char* name, const char* text)
{
    return xPluginIniWriteKey(section, deviceKey, name, text);
}

void xPluginIniReadString(const char* section, const char* deviceKey, const char* name, char* buffer,
                          size_t size)
{
    char key[160];
    Key(key, sizeof key, deviceKey, name);
    GetPrivateProfileStringA(section, key, "", buffer, static_cast<DWORD>(size), Ini());
}

// The system call returns an unsigned value; the cast brings a negative default back unchanged.
int xPluginIniReadInt(const char* section, const char* deviceKey, const char* name, int defaultValue)
{
    char key[160];
    Key(key, sizeof key, deviceKey, name);
    return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, Ini()));
}

// length must be the current length of title, and the buffer needs room for 64 characters. A
// normal main window leaves the title alone and returns true.
bool xPluginTitleTempSuffix(HWND mainWindow, char* title, size_t length)
{
    CWndCommon* main = MainObject(mainWindow);
    if (!main || !main->IsTemporary())
        return true;
    char format[64], suffix[96];
    if (!LoadStringA(main->m_instance, IDS_TEMPORARY_SUFFIX, format, sizeof format))
        return false;
    // the counter as it is now, not the window's own number
    snprintf(suffix, sizeof suffix, format, CWndCommon::TemporaryCount());
    // The 63 characters leave room for the NUL: a title of 50 with a suffix of 17 would reach 67,
    // so it stays as it was and the call fails.
    if (length + std::strlen(suffix) > 63)
        return false;
    std::strcpy(title + length, suffix);
    return true;
}

// HTTPS is preferred when the device has both protocols, and a device with neither opens nothing.
// A given path wins over the "UrlPath" parameter, whose name is compared without case; the title
// and show arguments are not used.
bool xPluginBrowserOpen(HWND mainWindow, ObjDevice* device, const char*, const char* parameters, BYTE,
                        const char* path)
{
    if (!device)
        return false;
    const char* scheme;
    uint16_t port;
    if (device->protocolMask & DEVPROTO_HTTPS) {
        scheme = "https";
        port = device->ports[DEVPORT_HTTPS];
    } else if (device->protocolMask & DEVPROTO_HTTP) {
        scheme = "http";
        port = device->ports[DEVPORT_HTTP];
    } else {
        return false;
    }
    char portText[16] = "";
    // Port 0 adds nothing to the address, so the browser uses the scheme's default port.
    if (port)
        snprintf(portText, sizeof portText, ":%d", port);
    char urlPath[256] = "";
    if (path) {
        xUtilStrCpySafe(urlPath, sizeof urlPath, path);
    } else if (parameters) {
        unsigned count = xUtilMultiStrCount(parameters);
        // Names stand at even indexes with their value behind them. The bound drops a name without
        // a value: with 5 strings only the pairs at 0 and 2 are read.
        for (unsigned i = 0; i + 1 < count; i += 2) {
            if (_stricmp(xUtilMultiStrGet(parameters, i), "UrlPath") == 0) {
                xUtilStrCpySafe(urlPath, sizeof urlPath, xUtilMultiStrGet(parameters, i + 1));
                break;
            }
        }
    }
    char address[UTIL_IPADDRESS_TEXT_SIZE];
    device->address.ToString(address, 0, false);
    // An IPv6 address contains colons, so it needs brackets to keep them apart from the port.
    bool v6 = device->address.GetFamily() == IPADDR_V6;
    char url[512];
    snprintf(url, sizeof url, "%s://%s%s%s%s%s", scheme, v6 ? "[" : "", address, v6 ? "]" : "", portText,
             urlPath);
    PluginAppServices& services = xPluginServices();
    HINSTANCE result = services.shellOpen ? services.shellOpen(mainWindow, url, SW_SHOW)
                                          : ShellExecuteA(mainWindow, nullptr, url, nullptr, nullptr, SW_SHOW);
    // ShellExecute reports success with a value above 32; an installed shellOpen must follow the
    // same convention.
    return reinterpret_cast<INT_PTR>(result) > 32;
}
