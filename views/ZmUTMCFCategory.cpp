// Content-filter categories view: category names of both firmware generations, shares,
// order, ".CFC" lines, and the window that asks the firmware before its first load.
#include "views/ZmUTMCFCategory.h"

#include <commctrl.h>

#include <cstdlib>
#include <cstring>

#include "app/common/ZmProcess.h"
#include "source/zmobjdev.h"
#include "source/zmvalue.h"
#include "util/umapping.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "util/utrace.h"
#include "views/ZmUTMCFCategory_res.h"
#include "views/zmfirmwaretable.h"

// Shows how often content-filter categories were accessed and what share each has, for two
// firmware generations that number categories differently and use different tables. The window
// learns the firmware from the device or from a file's header, and TakeFirmware then switches
// names, order and reset together. ListLoad picks the table from a type stored per host, which the
// menu commands change before they ask for a refresh. Shares are not received: CFCatShares
// computes them from the finished list after a walk or a file read.
UTIL_TRACE_MODULE("ZmUTMCFCategory", "Skyra")

namespace {

// Used for writing files through kFile and for recognising them in CFCatFileCheck and ReadFile; a
// changed text makes files saved earlier unreadable.
constexpr char kMagic[] = "SkyraCFCategoriesFile";
// Serves both as the window's section in kCFCatKind and as the section under which TableType is
// kept for a host.
constexpr char kSection[] = "CFCatWindow";
// The first load sorts by the accesses, highest first.
constexpr int kDefaultColumn = 1;

// Positions in the link's uses list.
enum : int {
    // The stored TableType counts differently from these positions: types 1 and 2 are the older
    // current and snapshot tables (positions 4 and 5), types 3 and 4 the newer ones (positions 1
    // and 2). ListLoad translates between them.
    POS_FIRMWARE = 0,
    POS_NEWER_CURRENT = 1,
    POS_NEWER_SNAPSHOT = 2,
    POS_NEWER_RESET = 3,
    POS_OLDER_CURRENT = 4,
    POS_OLDER_SNAPSHOT = 5,
    POS_OLDER_RESET = 6,
};

// Two table columns feed three list columns; the third, the share, is filled in by CFCatShares.
const uint32_t kWalk[] = {1, 2};
const TableColumn kColumns[] = {
    {IDS_CFCAT_COL_CATEGORY, 120, LVCFMT_LEFT},
    {IDS_CFCAT_COL_ACCESSES, 50, LVCFMT_LEFT},
    {IDS_CFCAT_COL_SHARE, 50, LVCFMT_LEFT},
};

// Ranges of the older table: first id, last id, string of the first id.
struct IdRange {
    // Both ends belong to the range.
    uint32_t first;
    uint32_t last;
    unsigned text;
};
// The strings are numbered without gaps, so each offset is the previous one plus the length of the
// previous range: 58, 58 + 4 = 62, 62 + 1 = 63, 63 + 1 = 64. Ids between the ranges, such as 59 or
// 75, have no name. A new range in the middle shifts the offsets after it.
const IdRange kOlderIds[] = {
    {1, 58, IDS_CFCAT_OLD_FIRST},       {60, 63, IDS_CFCAT_OLD_FIRST + 58}, {67, 67, IDS_CFCAT_OLD_FIRST + 62},
    {74, 74, IDS_CFCAT_OLD_FIRST + 63}, {77, 86, IDS_CFCAT_OLD_FIRST + 64},
};

// Empties the text first, so a category without a name shows as a blank cell.
void CategoryText(uint32_t category, bool newer, char* text, size_t size)
{
    text[0] = 0;
    if (unsigned id = CFCatTextId(category, newer))
        xUtilLoadString(g_skyra.instance, id, text, static_cast<int>(size));
}

void CellText(const void* record, int column, char* text, size_t size, bool newer)
{
    const CFCatRow* row = static_cast<const CFCatRow*>(record);
    text[0] = 0;
    switch (column) {
    case 0: CategoryText(row->category, newer, text, size); break;
    case 1: std::snprintf(text, size, "%lu", static_cast<unsigned long>(row->accesses)); break;
    case 2: CFCatShareText(row->share, text, size); break;
    default: break;
    }
}

// The kind's function pointers have no argument for the firmware generation. This and the next
// three functions fix it to one value each, and TakeFirmware installs the matching pair.
void NewerCells(const void* row, int column, char* text, size_t size)
{
    CellText(row, column, text, size, true);
}

void OlderCells(const void* row, int column, char* text, size_t size)
{
    CellText(row, column, text, size, false);
}

int NewerCompare(const void* a, const void* b, int column)
{
    return CFCatCompare(a, b, column, true);
}

int OlderCompare(const void* a, const void* b, int column)
{
    return CFCatCompare(a, b, column, false);
}

// The 3 agrees with the fields CFCatFileWrite prints and the minimum CFCatReadRow accepts.
const TableFileKind kFile = {
    {kMagic, IDS_CFCAT_SAVE_TITLE, IDS_CFCAT_LOAD_TITLE, IDS_CFCAT_FILTER, "cfc", "Contentfilter", 0},
    IDM_CFCAT_SAVE, IDM_CFCAT_LOAD, 3, CFCatFileWrite, CFCatReadRow, nullptr,
};
// Both reset objects answer the same menu command and ask the same question; they differ only in
// the position of the object to reset.
const TableResetKind kNewerReset = {POS_NEWER_RESET, IDM_CFCAT_RESET, IDS_CFCAT_RESET_QUESTION,
                                    IDS_CFCAT_RESET_FAILED, nullptr};
const TableResetKind kOlderReset = {POS_OLDER_RESET, IDM_CFCAT_RESET, IDS_CFCAT_RESET_QUESTION,
                                    IDS_CFCAT_RESET_FAILED, nullptr};

}  // namespace

// The boundary counts as newer: "10.92" itself compares equal and gives true.
bool CFCatNewerFirmware(const char* version)
{
    return xVersionCompare(version, "10.92") >= 0;
}

// Returns 0 when there is no name. The same number means different strings in the two generations:
// category 60 is offset 59 in the newer list, but offset 58 in the older one, where it starts the
// second range. Category 59 has a name only in the newer list.
unsigned CFCatTextId(uint32_t category, bool newer)
{
    if (newer)
        return category >= 1 && category <= 73 ? IDS_CFCAT_NEW_FIRST + (category - 1) : 0;
    for (const IdRange& r : kOlderIds)
        if (category >= r.first && category <= r.last)
            return r.text + (category - r.first);
    return 0;
}

// The share is in tenths of a percent: 125 becomes "12.5". The intermediate text uses a "."
// because GetNumberFormatA requires that form as input and then applies the user's own separators.
// If it fails, the plain text is shown.
void CFCatShareText(uint32_t share, char* text, size_t size)
{
    char number[32];
    std::snprintf(number, sizeof number, "%lu.%lu", static_cast<unsigned long>(share / 10),
                  static_cast<unsigned long>(share % 10));
    CNumberFormat format(1);
    if (!GetNumberFormatA(LOCALE_USER_DEFAULT, 0, number, format.Get(), text, static_cast<int>(size)))
        xUtilStrCpySafe(text, size, number);
}

// Needs two passes, since no share can be computed before the total of all rows is known. Rows are
// reached through the item's lParam, so it works in whatever order the list currently has. An item
// that cannot be read is left out of both passes.
void CFCatShares(HWND listView)
{
    const int count = static_cast<int>(SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0));
    auto row = [listView](int i) -> CFCatRow* {
        LVITEMA item = {};
        item.mask = LVIF_PARAM;
        item.iItem = i;
        if (!SendMessageA(listView, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
            return nullptr;
        return reinterpret_cast<CFCatRow*>(item.lParam);
    };
    uint64_t total = 0;
    for (int i = 0; i < count; ++i)
        if (CFCatRow* r = row(i))
            total += r->accesses;
    for (int i = 0; i < count; ++i) {
        CFCatRow* r = row(i);
        if (!r)
            continue;
        // The product is formed in 64 bits: 5,000,000 accesses times 1000 already exceeds 32 bits.
        // Division rounds down, so three rows with one access each get 333, shown as 33.3, and add
        // up to 99.9. A total of zero gives 0 instead of dividing by it.
        r->share = total ? static_cast<uint32_t>(static_cast<uint64_t>(r->accesses) * 1000 / total) : 0;
        char text[64];
        CFCatShareText(r->share, text, sizeof text);
        LVITEMA cell = {};
        // The share goes into the row for sorting and saving, and into list column 2 for display.
        cell.iSubItem = 2;
        cell.pszText = text;
        SendMessageA(listView, LVM_SETITEMTEXTA, i, reinterpret_cast<LPARAM>(&cell));
    }
}

bool CFCatSetColumn(void* record, uint32_t column, const char* text)
{
    CFCatRow* row = static_cast<CFCatRow*>(record);
    switch (column) {
    case 1: row->category = static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); break;
    case 2: row->accesses = static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); break;
    default: return false;
    }
    return true;
}

// The generation is needed because categories are ordered by their names, not their numbers, and
// the names differ between the two lists.
int CFCatCompare(const void* first, const void* second, int column, bool newer)
{
    const CFCatRow* a = static_cast<const CFCatRow*>(first);
    const CFCatRow* b = static_cast<const CFCatRow*>(second);
    switch (column) {
    case 0: {
        char left[256], right[256];
        CategoryText(a->category, newer, left, sizeof left);
        CategoryText(b->category, newer, right, sizeof right);
        const size_t n = std::strlen(left) < std::strlen(right) ? std::strlen(left) : std::strlen(right);
        return std::strncmp(left, right, n);
    }
    case 1: return xTableOrder(a->accesses, b->accesses);
    case 2: return xTableOrder(a->share, b->share);
    default: return 0;
    }
}

// A share of 125 is written as 12.5. The reader ignores this value, yet the field has to be there
// because CFCatReadRow rejects lines with fewer than three.
bool CFCatFileWrite(FILE* file, const void* record)
{
    const CFCatRow* row = static_cast<const CFCatRow*>(record);
    return std::fprintf(file, "%lu;%lu;%.1f\n", static_cast<unsigned long>(row->category),
                        static_cast<unsigned long>(row->accesses), row->share / 10.0) > 0;
}

// Fills one row only; the share has to wait until the whole file is in the list, when ReadFile
// calls CFCatShares.
void CFCatReadRow(void* record, char** fields, int count)
{
    CFCatRow* row = static_cast<CFCatRow*>(record);
    if (count < 3)
        return;
    // the saved share is not read: it is computed again
    row->category = static_cast<uint32_t>(std::strtoul(fields[0], nullptr, 0));
    row->accesses = static_cast<uint32_t>(std::strtoul(fields[1], nullptr, 0));
}

bool CFCatFileCheck(const char* path)
{
    return xViewFileCheckHeader(path, kMagic);
}

// ---- the window -----------------------------------------------------------------------------

namespace {

// Adds the firmware-dependent parts to the window that asks for the version. Its choices are
// written to Own(), since kCFCatKind is constant and describes the older generation.
class CCreateWndCFCat : public CFirmwareTableWnd {
public:
    CCreateWndCFCat(const TableKind& kind, const WndCreateInfo& create, const char* filePath)
        : CFirmwareTableWnd(kind, create, filePath, POS_FIRMWARE, IDC_CFCAT_FIRST_LOAD)
    {
    }
    static CTableWnd* Make(const TableKind& kind, const WndCreateInfo& create, const char* filePath)
    {
        return new CCreateWndCFCat(kind, create, filePath);
    }

protected:
    // Shares wait for the end of a walk because each one depends on the accesses of every row.
    // With a nonzero wParam or a cancelled record, shares and order are left alone.
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        LRESULT result = CFirmwareTableWnd::OnMessage(msg, wParam, lParam);
        // a walk has ended: the shares, then the order
        if (msg == WM_TABLE_DONE && wParam == 0 && !Record().cancel) {
            CFCatShares(ListView());
            Resort(kDefaultColumn);
        }
        return result;
    }

    // The first load, or the window's file.
    void OnFirmwareKnown() override
    {
        // Comes before StartTable, so that the names, order and reset object are chosen before the
        // table starts. A device takes precedence over a file path: the file is read only when
        // there is no device.
        TakeFirmware(Firmware());
        const char* path = Record().filePath;
        if (Record().info.device || !path) {
            StartTable(ShowFlag());
            return;
        }
        Own().titleId = IDS_CFCAT_TITLE_FILE;
        StartTable(ShowFlag());
        ReadFile(path);
    }

    // CFCatListLoad: the table and title of the stored type.
    void ListLoad() override
    {
        // Does nothing for a window without a device or while a load is running.
        ObjDevice* device = Record().info.device;
        if (!device || Record().busy)
            return;
        char buffer[UTIL_IPADDRESS_TEXT_SIZE];
        const char* host = xObjGetDeviceHost(device, buffer);
        int type = xPluginIniReadInt(kSection, host, "TableType", 0);
        // A value of 0 means that nothing is stored for this host. The current table of the
        // detected generation is then chosen and written back, so that OnKindInitMenu finds a type
        // to tick.
        if (type == 0) {
            type = m_newer ? 3 : 1;
            xPluginIniWrite(kSection, host, "TableType", m_newer ? "3" : "1");
        }
        switch (type) {
        case 1: SetTable(POS_OLDER_CURRENT, IDS_CFCAT_TITLE_CURRENT); break;
        case 2: SetTable(POS_OLDER_SNAPSHOT, IDS_CFCAT_TITLE_SNAPSHOT); break;
        case 3: SetTable(POS_NEWER_CURRENT, IDS_CFCAT_TITLE_CURRENT); break;
        case 4: SetTable(POS_NEWER_SNAPSHOT, IDS_CFCAT_TITLE_SNAPSHOT); break;
        default:
            Trace("ListLoad", "Unknown table type: %i!", type);
            Record().busy = 0;
            return;
        }
        // Called last, after SetTable has put the table position and title into Own().
        CTableWnd::ListLoad();
    }

    // CFCatFileRead: the file's firmware chooses the names; the rows keep the file's order.
    bool ReadFile(const char* path) override
    {
        // The header is checked before anything changes, so a file of another kind leaves the view
        // as it was.
        char version[256], firmware[256];
        if (!xViewFileReadHeader(path, kMagic, version, sizeof version, firmware, sizeof firmware)) {
            Trace("FileRead", "Not a categories file: %s", path);
            return false;
        }
        // The version comes from the file, not from a device: the saved category numbers make
        // sense only with the names of the firmware that produced them.
        TakeFirmware(firmware);
        Own().titleId = IDS_CFCAT_TITLE_FILE;
        // Clears the sort column before the rows arrive, so that they are not put into an earlier
        // order.
        if (ListSortState* sort = reinterpret_cast<ListSortState*>(GetWindowLongPtrA(ListView(), GWLP_USERDATA)))
            *sort = ListSortState{-1, 0, -1};
        const bool read = CTableWnd::ReadFile(path);
        // Runs whatever the read returned, so the rows in the list get their shares either way.
        CFCatShares(ListView());
        return read;
    }

    // Returns true for its two commands even without a device, when there is nothing to switch.
    // The choice travels through the stored TableType: it is written first, and the refresh that
    // follows lets ListLoad read it. On newer firmware the current table is "3" and the snapshot
    // "4"; on older firmware they are "1" and "2".
    bool OnKindCommand(UINT id) override
    {
        if (id != IDM_CFCAT_CURRENT && id != IDM_CFCAT_SNAPSHOT)
            return false;
        ObjDevice* device = Record().info.device;
        if (!device)
            return true;
        char buffer[UTIL_IPADDRESS_TEXT_SIZE];
        const char* type = id == IDM_CFCAT_CURRENT ? (m_newer ? "3" : "1") : (m_newer ? "4" : "2");
        xPluginIniWrite(kSection, xObjGetDeviceHost(device, buffer), "TableType", type);
        SendMessageA(Hwnd(), WM_COMMAND, IDM_CFCAT_REFRESH, 0);
        return true;
    }

    // Both ticks are removed first, so that at most one is set afterwards. The tick follows the
    // stored type, not m_newer, so types 1 and 3 both mark the current table.
    void OnKindInitMenu(HMENU menu) override
    {
        CheckMenuItem(menu, IDM_CFCAT_CURRENT, MF_BYCOMMAND | MF_UNCHECKED);
        CheckMenuItem(menu, IDM_CFCAT_SNAPSHOT, MF_BYCOMMAND | MF_UNCHECKED);
        ObjDevice* device = Record().info.device;
        const UINT state = device ? MF_ENABLED : MF_GRAYED | MF_DISABLED;
        EnableMenuItem(menu, IDM_CFCAT_CURRENT, MF_BYCOMMAND | state);
        EnableMenuItem(menu, IDM_CFCAT_SNAPSHOT, MF_BYCOMMAND | state);
        if (!device)
            return;
        char buffer[UTIL_IPADDRESS_TEXT_SIZE];
        const int type = xPluginIniReadInt(kSection, xObjGetDeviceHost(device, buffer), "TableType", 0);
        if (type == 1 || type == 3)
            CheckMenuItem(menu, IDM_CFCAT_CURRENT, MF_BYCOMMAND | MF_CHECKED);
        else if (type == 2 || type == 4)
            CheckMenuItem(menu, IDM_CFCAT_SNAPSHOT, MF_BYCOMMAND | MF_CHECKED);
        else
            Trace("WndProc", "Unknown table type: %i!", type);
    }

private:
    // The names, order and reset object of a firmware.
    void TakeFirmware(const char* version)
    {
        // Must come first, as the next line derives m_newer from Firmware(). The three pointers
        // below belong together: names of one generation with the reset position of the other
        // would address the wrong object.
        SetFirmware(version);
        m_newer = CFCatNewerFirmware(Firmware());
        Own().cellText = m_newer ? NewerCells : OlderCells;
        Own().compare = m_newer ? NewerCompare : OlderCompare;
        Own().reset = m_newer ? &kNewerReset : &kOlderReset;
    }

    void SetTable(int position, unsigned titleId)
    {
        Own().tableEntry = position;
        Own().titleId = titleId;
    }

    // The starting value matches kCFCatKind, which begins with the older cells, order and reset
    // object.
    bool m_newer = false;
};

}  // namespace

// The older generation's table, cells, order and reset object are starting values; TakeFirmware
// and SetTable replace them in the window's own description.
const TableKind kCFCatKind = {
    PLUGIN_KIND_CFCATEGORY, "CFCat", "ZmUTMCFCategory", "SkyraCFCatPlugin", "UTMCFCategory", nullptr, kSection, 8,
    IDI_CFCAT, IDR_CFCAT_MENU, IDC_CFCAT_LIST, IDS_CFCAT_TITLE_CURRENT, POS_OLDER_CURRENT, kWalk,
    static_cast<int>(sizeof kWalk / sizeof kWalk[0]), kColumns, static_cast<int>(sizeof kColumns / sizeof kColumns[0]),
    sizeof(CFCatRow), CFCatSetColumn, OlderCells, OlderCompare, TABLE_SORT_TWO_STATE, TABLE_MISSING_IDLE,
    IDM_CFCAT_REFRESH, true, IDM_CFCAT_CLOSE, true, &kFile, &kOlderReset, CCreateWndCFCat::Make, 0, 0, nullptr,
    true,
};

HWND xCFCatDevViewShow(const PluginOpenArgs& args)
{
    return CFirmwareTableWnd::Show(kCFCatKind, args);
}

void xCFCatDevViewClose(HWND mainWindow, ObjDevice* device)
{
    CTableWnd::DevViewClose(kCFCatKind, mainWindow, device);
}

void CFCatInstall()
{
    // The general installation runs first, so that the assignment after it decides which function
    // opens this kind: the one that goes through CFirmwareTableWnd.
    xTableKindInstall<kCFCatKind>();
    xPluginKind(PLUGIN_KIND_CFCATEGORY).open = xCFCatDevViewShow;
}
