// Hotspot user view: its description, the version asked first, row conversion, cells and order.
#include "views/ZmGuestport.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "source/zmvalue.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "util/utrace.h"
#include "views/ZmGuestport_res.h"

// Shows the hotspot users in a CTableWnd whose walk depends on the device's firmware. The window
// first asks for the version; the answer arrives as a WM_COMMAND, selects one of two column lists
// and only then starts the table. From there GuestportSetDataCallback fills a GuestportRow from
// each text, GuestportCellText formats it and GuestportListSortFnc orders the rows by their stored
// fields. As the column list is chosen per window, each window works on its own copy of
// kGuestportKind.
UTIL_TRACE_MODULE("ZmGuestport", "Skyra")

namespace {

constexpr int kColumnCount = 17;
// Both lists run in the order of the shown columns, so number 22 at place 12 fills list column 12.
// They differ only at places 5 and 6, where 23 and 24 replace 5 and 6, and have the same length,
// so choosing a list changes no count.
const uint32_t kWalkNew[kColumnCount] = {1, 19, 2, 3, 4, 23, 24, 7, 8, 9, 10, 12, 22, 16, 17, 18, 21};
const uint32_t kWalkOld[kColumnCount] = {1, 19, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 22, 16, 17, 18, 21};

// The heading is found by adding the position to IDS_GUESTPORT_COL_FIRST, so the string ids must
// be consecutive and in list order.
#define COLUMN(n, width, format) {IDS_GUESTPORT_COL_FIRST + (n), width, format}
const TableColumn kColumns[kColumnCount] = {
    COLUMN(0, 100, LVCFMT_LEFT), COLUMN(1, 35, LVCFMT_LEFT),   COLUMN(2, 45, LVCFMT_LEFT),
    COLUMN(3, 45, LVCFMT_LEFT),  COLUMN(4, 45, LVCFMT_LEFT),   COLUMN(5, 55, LVCFMT_RIGHT),
    COLUMN(6, 55, LVCFMT_RIGHT), COLUMN(7, 55, LVCFMT_RIGHT),  COLUMN(8, 55, LVCFMT_RIGHT),
    COLUMN(9, 60, LVCFMT_LEFT),  COLUMN(10, 50, LVCFMT_LEFT),  COLUMN(11, 55, LVCFMT_LEFT),
    COLUMN(12, 50, LVCFMT_RIGHT), COLUMN(13, 50, LVCFMT_LEFT), COLUMN(14, 55, LVCFMT_RIGHT),
    COLUMN(15, 55, LVCFMT_RIGHT), COLUMN(16, 25, LVCFMT_RIGHT),
};
#undef COLUMN

// Only state 1 has image 112, the other listed ones share 113. State 3 has no entry.
const struct {
    int32_t state;
    unsigned stringId;
    int32_t image;
} kStates[] = {
    {0, IDS_GUESTPORT_UNAUTHENTICATED, 113},
    {1, IDS_GUESTPORT_AUTHENTICATED, 112},
    {2, IDS_GUESTPORT_DECEASED, 113},
    {4, IDS_GUESTPORT_ADVERTISEMENT, 113},
};

// Bytes as megabytes with one decimal, counted up to the next kilobyte.
void Megabytes(uint64_t bytes, char* text, size_t size)
{
    // The division drops the rest and 1 is added in every case: 1234567 bytes give 1234 + 1 = 1235
    // kilobytes, exactly 2000 bytes give 3, and 0 gives 1. The -3 then moves the point to
    // megabytes.
    xTableDecimalText(bytes / 1000 + 1, 1, -3, text, size);
}

uint32_t Unsigned(const char* text)
{
    // Text without a leading number gives 0; base 0 also takes a 0x prefix.
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 0));
}

int RowImage(const void* row)
{
    return static_cast<const GuestportRow*>(row)->image;
}

// Each window has a description of its own, completed by the version's answer.
struct GuestportOwnKind {
    TableKind own;
};

// GuestportOwnKind is a base class and stands before CTableWnd because bases are built in that
// order: own must be filled before the CTableWnd constructor receives it. As a plain member it
// would be built too late.
class CGuestportWnd : private GuestportOwnKind, public CTableWnd {
public:
    CGuestportWnd(const TableKind& kind, const WndCreateInfo& create, const char* filePath)
        : GuestportOwnKind{kind}, CTableWnd(own, create, filePath)
    {
    }
    // Entered in kGuestportKind, so that the shared opening code creates this class instead of a
    // plain CTableWnd.
    static CTableWnd* Make(const TableKind& kind, const WndCreateInfo& create, const char* filePath)
    {
        return new CGuestportWnd(kind, create, filePath);
    }

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case WM_COMMAND:
            // This id is no menu command but the end of the version Get.
            if (LOWORD(wParam) == IDC_GUESTPORT_VERSION)
                return OnMsg_VersionKnown();
            // no refresh before the list exists
            if (LOWORD(wParam) == IDM_GUESTPORT_REFRESH && !m_started)
                return 0;
            break;
        default: break;
        }
        return CTableWnd::OnMessage(msg, wParam, lParam);
    }
    // GuestportVersionGet: its end posts IDC_GUESTPORT_VERSION.
    bool OnDeferredStart() override
    {
        // The answer is written after this call has returned, so the buffer has to be a member.
        // The table itself is started by OnMsg_VersionKnown.
        StartTextGet(1, m_version, sizeof m_version, IDC_GUESTPORT_VERSION);
        return true;
    }

private:
    LRESULT OnMsg_VersionKnown()
    {
        // A cancelled window starts no table, and a second message must not start the table again.
        if (Record().cancel || m_started)
            return 0;
        // From here on the refresh command is let through to CTableWnd.
        m_started = true;
        // The list must be in place before StartTable begins the walk. A Get that brought no
        // version leaves m_version empty, which selects the older firmware's list.
        own.walkColumns = GuestportWalkColumns(GuestportNewFirmware(m_version));
        StartTable(CreationShow());
        return 0;
    }

    char m_version[256] = "";
    bool m_started = false;
};

}  // namespace

// kWalkOld is only the initial value; OnMsg_VersionKnown sets the list in the window's own copy
// and leaves this shared description unchanged. The closing lambda picks the user name (3) and the
// provider (4).
const TableKind kGuestportKind = {
    PLUGIN_KIND_GUESTPORT, "Guestport", "ZmGuestport", "SkyraGuestportPlugin", "plgnGuestport", nullptr,
    "GuestportWindow", 13, IDI_GUESTPORT, IDR_GUESTPORT_MENU, IDC_GUESTPORT_LIST, IDS_GUESTPORT_TITLE, 0, kWalkOld,
    kColumnCount, kColumns, kColumnCount, sizeof(GuestportRow), GuestportSetDataCallback, GuestportCellText,
    GuestportListSortFnc, TABLE_SORT_THREE_STATE, TABLE_MISSING_IDLE, IDM_GUESTPORT_REFRESH, false,
    IDM_GUESTPORT_CLOSE, false, nullptr, nullptr, CGuestportWnd::Make, 21700, 142, RowImage, true,
    [](uint32_t column) { return column == 3 || column == 4; },
};

HWND xGuestportDevViewShow(const PluginOpenArgs& args)
{
    return CTableWnd::ShowRaisingWithFlag(kGuestportKind, args);
}

void xGuestportDevViewClose(HWND mainWindow, ObjDevice* device)
{
    CTableWnd::DevViewClose(kGuestportKind, mainWindow, device);
}

void GuestportInstall()
{
    xTableKindInstall<kGuestportKind>();
    // Set after the install, so that this function is the one that stays registered for opening.
    xPluginKind(PLUGIN_KIND_GUESTPORT).open = xGuestportDevViewShow;
}

// Version 9.10 itself counts as new, as the comparison then gives 0. A null or empty version
// counts as old.
bool GuestportNewFirmware(const char* version)
{
    return version && version[0] && xVersionCompare("9.10", version) <= 0;
}

const uint32_t* GuestportWalkColumns(bool newFirmware)
{
    return newFirmware ? kWalkNew : kWalkOld;
}

// Takes the walk's column number, not the list position, and returns false for a number it has no
// field for. Either pair of data counters ends in txBytes and rxBytes, so the cells and the sort
// need not know the firmware.
bool GuestportSetDataCallback(void* record, uint32_t column, const char* text)
{
    GuestportRow* row = static_cast<GuestportRow*>(record);
    switch (column) {
    case 1: xUtilStrCpySafe(row->mac, sizeof row->mac, text); break;
    case 19: xUtilStrCpySafe(row->port, sizeof row->port, text); break;
    case 2: xUtilStrCpySafe(row->address, sizeof row->address, text); break;
    case 3: xUtilStrCpySafe(row->name, sizeof row->name, text); break;
    case 4: xUtilStrCpySafe(row->provider, sizeof row->provider, text); break;
    // the data counters: the 64-bit columns, or the older firmware's ones at their places
    case 5:
    case 23: row->txBytes = static_cast<uint64_t>(std::strtoll(text, nullptr, 10)); break;
    case 6:
    case 24: row->rxBytes = static_cast<uint64_t>(std::strtoll(text, nullptr, 10)); break;
    case 7: row->txPackets = Unsigned(text); break;
    case 8: row->rxPackets = Unsigned(text); break;
    case 9: row->duration = Unsigned(text); break;
    case 10: {
        row->state = static_cast<int32_t>(std::strtol(text, nullptr, 0));
        // Cleared before the search, so a state without an entry in kStates ends with an empty
        // text and image 0.
        row->image = 0;
        row->stateText[0] = 0;
        for (const auto& s : kStates)
            if (s.state == row->state) {
                xUtilLoadString(GetModuleHandleA(nullptr), s.stringId, row->stateText, sizeof row->stateText);
                row->image = s.image;
            }
        break;
    }
    case 12: row->timeExpiration = Unsigned(text); break;
    case 22: row->volumeExpiration = Unsigned(text); break;
    case 16: row->idleTimeout = Unsigned(text); break;
    case 17: row->txBandwidth = Unsigned(text); break;
    case 18: row->rxBandwidth = Unsigned(text); break;
    case 21: row->vlan = Unsigned(text); break;
    default: return false;
    }
    return true;
}

void GuestportCellText(const void* record, int column, char* text, size_t size)
{
    const GuestportRow* row = static_cast<const GuestportRow*>(record);
    text[0] = 0;
    switch (column) {
    case 0: xTableMacText(row->mac, text, size); break;
    case 1: xUtilStrCpySafe(text, size, row->port); break;
    case 2: xUtilStrCpySafe(text, size, row->address); break;
    case 3: xUtilStrCpySafe(text, size, row->name); break;
    case 4: xUtilStrCpySafe(text, size, row->provider); break;
    case 5: Megabytes(row->txBytes, text, size); break;
    case 6: Megabytes(row->rxBytes, text, size); break;
    case 7: xTableDecimalText(row->txPackets, 0, 0, text, size); break;
    case 8: xTableDecimalText(row->rxPackets, 0, 0, text, size); break;
    case 9: xDlgDurationText(row->duration, text, size); break;
    case 10: xUtilStrCpySafe(text, size, row->stateText); break;
    case 11: xDlgDurationText(row->timeExpiration, text, size); break;
    case 12: xTableDecimalText(row->volumeExpiration, 0, 0, text, size); break;
    case 13: xDlgDurationText(row->idleTimeout, text, size); break;
    // The bandwidths use the same conversion as the byte counters: 2000000 becomes 2001 thousands
    // and shows as 2.0.
    case 14: Megabytes(row->txBandwidth, text, size); break;
    case 15: Megabytes(row->rxBandwidth, text, size); break;
    case 16: std::snprintf(text, size, "%d", static_cast<int>(row->vlan)); break;
    default: break;
    }
}

int GuestportListSortFnc(const void* first, const void* second, int column)
{
    const GuestportRow* a = static_cast<const GuestportRow*>(first);
    const GuestportRow* b = static_cast<const GuestportRow*>(second);
    switch (column) {
    case 0: return std::strcmp(a->mac, b->mac);
    case 1: return std::strcmp(a->port, b->port);
    case 2: return std::strcmp(a->address, b->address);
    case 3: return std::strcmp(a->name, b->name);
    case 4: return std::strcmp(a->provider, b->provider);
    // Comparing the raw bytes keeps rows apart that look alike: 1210000 and 1240000 both show as
    // 1.2.
    case 5: return xTableOrder(a->txBytes, b->txBytes);
    case 6: return xTableOrder(a->rxBytes, b->rxBytes);
    case 7: return xTableOrder(a->txPackets, b->txPackets);
    case 8: return xTableOrder(a->rxPackets, b->rxPackets);
    case 9: return xTableOrder(a->duration, b->duration);
    // Ordered by the loaded name, not by the state's number; rows with an unlisted state have an
    // empty text and compare lowest.
    case 10: return std::strcmp(a->stateText, b->stateText);
    case 11: return xTableOrder(a->timeExpiration, b->timeExpiration);
    case 12: return xTableOrder(a->volumeExpiration, b->volumeExpiration);
    case 13: return xTableOrder(a->idleTimeout, b->idleTimeout);
    case 14: return xTableOrder(a->txBandwidth, b->txBandwidth);
    case 15: return xTableOrder(a->rxBandwidth, b->rxBandwidth);
    case 16: return xTableOrder(a->vlan, b->vlan);
    default:
        XTRACE("GuestportListSortFnc", "Unsupported column: %d", column);
        // With 0 for every pair, an unknown column ranks no row above another.
        return 0;
    }
}
