// IPv6 firewall event log view: the twin of the IPv4 view with addresses kept as texts.
#include <windows.h>
#include <commctrl.h>

#include "util/utrace.h"
#include "views/zmfirewl.h"
#include "views/zmfirewl_res.h"
#include "views/zmpostedtable.h"

// Adapts the typed FWIPv6Row routines to the untyped callbacks that kFWIPv6Kind gives the shared
// table window. CPostedTableWnd makes the window and also takes the refresh requests, and
// FWIPv6Install enters opening, support check and refresh for the plugin.
UTIL_TRACE_MODULE("zmFWIPv6.cpp", "Skyra")

namespace {

bool SetColumn(void* row, uint32_t column, const char* text)
{
    // An unknown column is only traced; the caller gets true either way.
    if (!FWIPv6RowSetValue(static_cast<FWIPv6Row*>(row), static_cast<int>(column), text))
        XTRACE("SetDataCallback", "Unknown column index: %i!", static_cast<int>(column));
    return true;
}

void CellText(const void* row, int column, char* text, size_t size)
{
    FWIPv6CellText(*static_cast<const FWIPv6Row*>(row), column, text, size);
}

int RowImage(const void* row)
{
    return FwRowIcon(static_cast<const FWIPv6Row*>(row)->event.actionFlags);
}

int Compare(const void* a, const void* b, int column)
{
    return FWIPv6Compare(*static_cast<const FWIPv6Row*>(a), *static_cast<const FWIPv6Row*>(b), column);
}

}  // namespace

// The record size must stay that of FWIPv6Row, the type to which the callbacks above cast their
// pointers.
const TableKind kFWIPv6Kind = {
    PLUGIN_KIND_FWIPV6, "FWIPv6", "zmFWIPv6.cpp", "SkyraFWIPv6Plugin", "plgnFWIPv6", nullptr, "FWIPv6LogWindow", 10,
    IDI_FW, IDM_FW, IDC_FW_LIST, IDS_FWIPV6_TITLE, 1, FwWalkColumns, FW_WALK_COLUMNS, FwColumns, FW_COL_COUNT,
    sizeof(FWIPv6Row), SetColumn, CellText, Compare, TABLE_SORT_TWO_STATE, TABLE_MISSING_COMPLETE, IDC_FW_REFRESH,
    false, IDC_FW_CLOSE, true, nullptr, nullptr, CPostedTableWnd::Make, 21700, 142, RowImage, false,
};

HWND xFWIPv6DevViewShow(const PluginOpenArgs& args)
{
    // Without a device the answer is null and no window is looked for or made.
    return args.device ? CTableWnd::Show(kFWIPv6Kind, args) : nullptr;
}

void xFWIPv6DevViewClose(HWND mainWindow, ObjDevice* device)
{
    CTableWnd::DevViewClose(kFWIPv6Kind, mainWindow, device);
}

bool xFWIPv6DevViewRefresh(HWND mainWindow, ObjDevice* device)
{
    return CPostedTableWnd::PostRefresh(kFWIPv6Kind, mainWindow, device);
}

void FWIPv6Install()
{
    xTableKindInstall<kFWIPv6Kind>();
    // A reference, so the assignments below change the registered entries themselves, after the
    // general install.
    PluginKindEntries& e = xPluginKind(PLUGIN_KIND_FWIPV6);
    e.open = xFWIPv6DevViewShow;
    // A device counts as supported only when it has this kind's link.
    e.supported = [](ObjDevice* device) {
        return device && xPluginLinkFind(device, kFWIPv6Kind.link) ? TRUE : FALSE;
    };
    // Wrapped in a lambda that drops the bool result.
    e.refresh = [](HWND mainWindow, ObjDevice* device) { xFWIPv6DevViewRefresh(mainWindow, device); };
}
