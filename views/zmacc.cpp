// Accounting view: rows, cells and order of both layouts, ".ACC" lines, and the window that
// asks the firmware version before it makes its columns and walks the table of its type.
#include "views/zmacc.h"

#include <commctrl.h>

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "app/common/ZmProcess.h"
#include "source/zmobjdev.h"
#include "source/zmsnmpdirect.h"
#include "source/zmvalue.h"
#include "util/umapping.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "util/utrace.h"
#include "views/zmacc_res.h"
#include "views/zmfirmwaretable.h"

// Shows a device's per-user traffic accounting in one of two table layouts, chosen by firmware
// version, and saves or reloads it as text lines. Once the firmware is known, the window derives
// m_dataUsage from it, copies the matching entry of kLayouts into its own description and starts
// the table. Loading then picks the table by the type stored in the ini file for the device's
// host. Received values pass through a set-column function into a zeroed row, which the cell, sort
// and file functions read back through void pointers, so the functions of a layout must all agree
// on one row struct.
UTIL_TRACE_MODULE("zmacc", "Skyra")

namespace {

constexpr char kMagic[] = "SkyraAccountingFile";
constexpr char kSection[] = "AccountingWindow";
constexpr char kLanUser[] = "LANUSER-";

// Positions in the link's uses list.
enum : int {
    // These values are used as table and reset entries of the window, so their order has to stay
    // in step with the uses list they index.
    ENTRY_FIRMWARE = 0,
    ENTRY_DATA_USAGE_CURRENT = 1,
    ENTRY_DATA_USAGE_LONG_TERM = 2,
    ENTRY_DATA_USAGE_LAST_PERIOD = 3,
    ENTRY_DATA_USAGE_RESET = 4,
    ENTRY_CLASSIC_CURRENT = 5,
    ENTRY_CLASSIC_LAST_PERIOD = 6,
    ENTRY_CLASSIC_RESET = 7,
};

// The numbers are the 1-based table columns that AccDataUsageSetColumn switches on. List columns
// count from 0, so walk column 5 is shown in list column 4.
const uint32_t kDataUsageWalk[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
// Column 7 is left out, and AccClassicSetColumn has no case for it either. A column added here
// needs a case there.
const uint32_t kClassicWalk[] = {2, 1, 3, 4, 5, 6, 8, 9};

// The position in this array is the column number that AccDataUsageCellText and AccListSortFnc
// receive, so inserting or moving a column means renumbering both switches.
const TableColumn kDataUsageColumns[] = {
    {IDS_ACC_COL_USER_NAME, 80, LVCFMT_LEFT},  {IDS_ACC_COL_INTERFACE, 80, LVCFMT_LEFT},
    {IDS_ACC_COL_INTERFACE_TYPE, 60, LVCFMT_LEFT}, {IDS_ACC_COL_SESSIONS, 50, LVCFMT_RIGHT},
    {IDS_ACC_COL_RX_TOTAL, 60, LVCFMT_RIGHT},  {IDS_ACC_COL_TX_TOTAL, 60, LVCFMT_RIGHT},
    {IDS_ACC_COL_RX_IPV4, 60, LVCFMT_RIGHT},   {IDS_ACC_COL_TX_IPV4, 60, LVCFMT_RIGHT},
    {IDS_ACC_COL_RX_IPV6, 60, LVCFMT_RIGHT},   {IDS_ACC_COL_TX_IPV6, 60, LVCFMT_RIGHT},
};
// Seven columns for eight walked values: the station has no column of its own and shares the first
// one with the user name, see AccClassicCellText.
const TableColumn kClassicColumns[] = {
    {IDS_ACC_COL_USER, 80, LVCFMT_LEFT},         {IDS_ACC_COL_REMOTE, 50, LVCFMT_LEFT},
    {IDS_ACC_COL_TYPE, 50, LVCFMT_LEFT},         {IDS_ACC_COL_CONNECTIONS, 40, LVCFMT_RIGHT},
    {IDS_ACC_COL_RECEIVED, 40, LVCFMT_RIGHT},    {IDS_ACC_COL_TRANSMITTED, 40, LVCFMT_RIGHT},
    {IDS_ACC_COL_ONLINE, 70, LVCFMT_RIGHT},
};

const CMapIntStrResource kInterfaceTypes[] = {
    {1, IDS_ACC_IF_LOOPBACK}, {2, IDS_ACC_IF_LAN}, {3, IDS_ACC_IF_WAN}, {4, IDS_ACC_IF_UNKNOWN},
    {5, IDS_ACC_IF_VPN},      {6, IDS_ACC_IF_RAS}, {7, IDS_ACC_IF_DMZ},
};
// There is no entry for 3. A number without an entry gets the "unknown" text in
// AccClassicCellText.
const CMapIntStrResource kConnectionTypes[] = {
    {1, IDS_ACC_CONN_DIALUP}, {2, IDS_ACC_CONN_LEASED}, {4, IDS_ACC_CONN_DSL},  {5, IDS_ACC_CONN_CAPI},
    {6, IDS_ACC_CONN_AB},     {7, IDS_ACC_CONN_VPN},    {8, IDS_ACC_CONN_PPTP}, {9, IDS_ACC_CONN_L2TP},
    {10, IDS_ACC_CONN_DSLITE},
};

// Takes the array by reference so that the length comes from its type; a plain pointer does not
// compile here.
template <class T, size_t N>
constexpr int Count(const T (&)[N])
{
    return static_cast<int>(N);
}

// The buffer is emptied first so that it holds a valid string even if the resource cannot be
// loaded.
void Text(unsigned id, char* out, size_t size)
{
    out[0] = 0;
    xUtilLoadString(g_skyra.instance, id, out, static_cast<int>(size));
}

// Returns a pointer into the given string, not a copy, so the result is valid only as long as the
// row. "LANUSER-bob" gives "bob"; a name without the prefix comes back unchanged.
const char* WithoutLanUser(const char* user)
{
    const size_t n = sizeof kLanUser - 1;
    return std::strncmp(user, kLanUser, n) == 0 ? user + n : user;
}

// A user name read as an IPv4 address, in host order; false for a name that is none.
bool UserAddress(const char* name, uint32_t* number)
{
    uint32_t address = xDlgInetAddr(name);
    if (!name[0] || (address == 0xFFFFFFFFu && std::strcmp(name, "255.255.255.255") != 0))
        return false;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
    *number = (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
              (static_cast<uint32_t>(b[2]) << 8) | b[3];
    return true;
}

// A station whose text begins with six zeros marks a special row: it gets image 2 instead of 14
// and sorts ahead of the others in the first column.
bool IsStation(const AccClassicRow& row)
{
    return std::strncmp(row.station, "000000", 6) == 0;
}

// A number in the user's format without unit.
void PlainNumber(uint64_t number, char* text, size_t size)
{
    DecimalFormat64(number, text, size, 0, 0, true);
    size_t n = std::strlen(text);
    // Trailing blanks are cut because no unit follows the number here, and they would shift it in
    // the right-aligned column.
    while (n > 0 && text[n - 1] == ' ')
        text[--n] = 0;
}

int DataUsageImage(const void*)
{
    return 14;
}

int ClassicImage(const void* row)
{
    return IsStation(*static_cast<const AccClassicRow*>(row)) ? 2 : 14;
}

// The 10 equals the number of fields AccDataUsageWriteRow writes and the minimum
// AccDataUsageReadRow accepts; the three have to change together.
const TableFileKind kDataUsageFile = {
    {kMagic, IDS_ACC_SAVE_TITLE, IDS_ACC_LOAD_TITLE, IDS_ACC_FILTER, "acc", "Accounting", 0},
    IDM_ACC_SAVE, IDM_ACC_LOAD, 10, AccDataUsageWriteRow, AccDataUsageReadRow, nullptr,
};
// As above, with the 8 fields of the classic line.
const TableFileKind kClassicFile = {
    {kMagic, IDS_ACC_SAVE_TITLE, IDS_ACC_LOAD_TITLE, IDS_ACC_FILTER, "acc", "Accounting", 0},
    IDM_ACC_SAVE, IDM_ACC_LOAD, 8, AccClassicWriteRow, AccClassicReadRow, nullptr,
};
const TableResetKind kDataUsageReset = {ENTRY_DATA_USAGE_RESET, IDM_ACC_RESET, IDS_ACC_RESET_QUESTION,
                                        IDS_ACC_RESET_FAILED, IDI_QUESTION};
const TableResetKind kClassicReset = {ENTRY_CLASSIC_RESET, IDM_ACC_RESET, IDS_ACC_RESET_QUESTION,
                                      IDS_ACC_RESET_FAILED, IDI_QUESTION};

}  // namespace

// ---- rows, cells and order ------------------------------------------------------------------

bool AccDataUsageFirmware(const char* version)
{
    return xVersionCompare(version, "10.80") >= 0;
}

// Switches the unit only from 1024 of the next one, so 1048575 stays in KB and 1048576 becomes
// 1024 MB. The division rounds up: 1048577 kByte gives 1025 MB.
void AccVolumeText(uint32_t kbytes, char* text, size_t size)
{
    unsigned format = IDS_ACC_VOLUME_KB;
    // Widened to 64 bits because the rounding addend would overflow 32 bits near the top of the
    // range; 4294967295 correctly gives 4096 GB.
    uint64_t number = kbytes;
    if (kbytes >= 1073741824u) {
        format = IDS_ACC_VOLUME_GB;
        number = (number + 1048575) / 1048576;
    } else if (kbytes >= 1048576u) {
        format = IDS_ACC_VOLUME_MB;
        number = (number + 1023) / 1024;
    }
    char digits[32], grouped[64] = "";
    std::snprintf(digits, sizeof digits, "%" PRIu64, number);
    CNumberFormat format0(0);
    GetNumberFormatA(LOCALE_USER_DEFAULT, 0, digits, format0.Get(), grouped, sizeof grouped);
    char decimal[8] = "";
    // The returned length includes the terminating null, so more than 1 means a non-empty
    // separator. An empty one would match at every position and lead the search past the end of
    // the string.
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, sizeof decimal) > 1) {
        char* last = nullptr;
        // Looks for the last occurrence, so that only a decimal part is cut off and an equal
        // character further left stays.
        for (char* at = std::strstr(grouped, decimal); at; at = std::strstr(at + 1, decimal))
            last = at;
        if (last)
            *last = 0;
    }
    if (!grouped[0])
        std::strcpy(grouped, "0");
    // The loaded text is used as a format string and must contain exactly one %s, since the number
    // is passed as grouped text.
    char pattern[64];
    Text(format, pattern, sizeof pattern);
    std::snprintf(text, size, pattern, grouped);
}

// Fills one field of a row from the text of one table column. AccDataUsageReadRow uses it too, so
// a change in parsing affects both device tables and files. Returns false for a column outside 1
// to 10.
bool AccDataUsageSetColumn(void* record, uint32_t column, const char* text)
{
    AccDataUsageRow* row = static_cast<AccDataUsageRow*>(record);
    switch (column) {
    case 1: xUtilStrCpySafe(row->user, sizeof row->user, text); break;
    case 2: xUtilStrCpySafe(row->interfaceName, sizeof row->interfaceName, text); break;
    case 3:
        // Base 0 also accepts hexadecimal text. The type's name is stored along with the number
        // because the cell and the sort order use the name, not the number.
        row->interfaceType = static_cast<int32_t>(std::strtol(text, nullptr, 0));
        xTableMapText(CMapping(kInterfaceTypes), row->interfaceType, row->interfaceTypeText,
                      sizeof row->interfaceTypeText);
        break;
    case 4: row->sessions = std::strtoull(text, nullptr, 10); break;
    // Columns 5 to 10 map to volumes 0 to 5; column 7, for example, goes to volumes[2], received
    // IPv4.
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10: row->volumes[column - 5] = std::strtoull(text, nullptr, 10); break;
    default: return false;
    }
    return true;
}

// Fills one field of a classic row. Only device tables come through here; AccClassicReadRow parses
// file fields itself, as their order differs from the column numbers.
bool AccClassicSetColumn(void* record, uint32_t column, const char* text)
{
    AccClassicRow* row = static_cast<AccClassicRow*>(record);
    switch (column) {
    case 1: xUtilStrCpySafe(row->user, sizeof row->user, text); break;
    case 2: xUtilStrCpySafe(row->station, sizeof row->station, text); break;
    case 3: xUtilStrCpySafe(row->remote, sizeof row->remote, text); break;
    case 4: row->connectionType = static_cast<int32_t>(std::strtol(text, nullptr, 10)); break;
    case 5: row->received = static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); break;
    case 6: row->transmitted = static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); break;
    case 8: row->onlineTime = static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); break;
    case 9: row->connections = static_cast<int32_t>(std::strtol(text, nullptr, 10)); break;
    default: return false;
    }
    return true;
}

void AccDataUsageCellText(const void* record, int column, char* text, size_t size)
{
    const AccDataUsageRow* row = static_cast<const AccDataUsageRow*>(record);
    text[0] = 0;
    switch (column) {
    case 0: xUtilStrCpySafe(text, size, row->user); break;
    case 1: xUtilStrCpySafe(text, size, row->interfaceName); break;
    case 2: xUtilStrCpySafe(text, size, row->interfaceTypeText); break;
    case 3: PlainNumber(row->sessions, text, size); break;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        // kByte: the number in bytes with its k, M or G
        DecimalFormat64(row->volumes[column - 4], text, size, 1, 3, false);
        // The "B" completes the unit and is added only if it and the terminating null still fit.
        if (std::strlen(text) + 1 < size)
            std::strcat(text, "B");
        break;
    default: break;
    }
}

void AccClassicCellText(const void* record, int column, char* text, size_t size)
{
    const AccClassicRow* row = static_cast<const AccClassicRow*>(record);
    text[0] = 0;
    switch (column) {
    // A row without a user name shows its station instead, so the first cell is not blank for it.
    case 0: xUtilStrCpySafe(text, size, row->user[0] ? WithoutLanUser(row->user) : row->station); break;
    case 1: xUtilStrCpySafe(text, size, row->remote); break;
    case 2:
        xTableMapText(CMapping(kConnectionTypes), row->connectionType, text, size);
        if (!text[0])
            Text(IDS_ACC_CONN_UNKNOWN, text, size);
        break;
    case 3: std::snprintf(text, size, "%d", static_cast<int>(row->connections)); break;
    case 4: AccVolumeText(row->received, text, size); break;
    case 5: AccVolumeText(row->transmitted, text, size); break;
    case 6: xDlgDurationText(row->onlineTime, text, size); break;
    default: break;
    }
}

// Compares two data-usage rows for a 0-based list column. Types are ordered by their displayed
// name. An unknown column is traced and counts as equal, which leaves the rows' order to the sort.
int AccListSortFnc(const void* first, const void* second, int column)
{
    const AccDataUsageRow* a = static_cast<const AccDataUsageRow*>(first);
    const AccDataUsageRow* b = static_cast<const AccDataUsageRow*>(second);
    switch (column) {
    case 0: return xTableTextOrderFirst(a->user, b->user);
    case 1: return xTableTextOrderFirst(a->interfaceName, b->interfaceName);
    case 2: return xTableTextOrderFirst(a->interfaceTypeText, b->interfaceTypeText);
    case 3: return xTableOrder(a->sessions, b->sessions);
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9: return xTableOrder(a->volumes[column - 4], b->volumes[column - 4]);
    default:
        XTRACE("AccListSortFnc", "Unknown column: %i", column);
        return 0;
    }
}

int AccListSortFncClassic(const void* first, const void* second, int column)
{
    const AccClassicRow* a = static_cast<const AccClassicRow*>(first);
    const AccClassicRow* b = static_cast<const AccClassicRow*>(second);
    switch (column) {
    case 0: {
        if (IsStation(*a) != IsStation(*b))
            return IsStation(*a) ? -1 : 1;
        const char* left = WithoutLanUser(a->user);
        const char* right = WithoutLanUser(b->user);
        uint32_t l = 0, r = 0;
        const bool leftAddress = UserAddress(left, &l), rightAddress = UserAddress(right, &r);
        if (leftAddress != rightAddress)
            return leftAddress ? 1 : -1;
        // Both sides are of the same kind here, so checking the left one is enough. Names compare
        // byte by byte, which puts upper case before lower case.
        return leftAddress ? xTableOrder(l, r) : std::strcmp(left, right);
    }
    case 1: return std::strcmp(a->remote, b->remote);
    case 2: return xTableOrder(a->connectionType, b->connectionType);
    case 3: return xTableOrder(a->connections, b->connections);
    case 4: return xTableOrder(a->received, b->received);
    case 5: return xTableOrder(a->transmitted, b->transmitted);
    case 6: return xTableOrder(a->onlineTime, b->onlineTime);
    default:
        XTRACE("AccListSortFncClassic", "Unknown column: %i", column);
        return 0;
    }
}

// ---- ".ACC" files ---------------------------------------------------------------------------

bool AccDataUsageWriteRow(FILE* file, const void* record)
{
    const AccDataUsageRow* r = static_cast<const AccDataUsageRow*>(record);
    // Both names are quoted and AccDataUsageReadRow removes the quotes. The interface type is
    // written as a number only; its name is looked up again on reading. A failed fprintf returns a
    // negative value and so gives false.
    return std::fprintf(file,
                        "\"%s\";\"%s\";%u;%" PRIu64 ";%" PRIu64 ";%" PRIu64 ";%" PRIu64 ";%" PRIu64 ";%" PRIu64
                        ";%" PRIu64 "\n",
                        r->user, r->interfaceName, static_cast<unsigned>(r->interfaceType), r->sessions,
                        r->volumes[0], r->volumes[1], r->volumes[2], r->volumes[3], r->volumes[4],
                        r->volumes[5]) > 0;
}

bool AccClassicWriteRow(FILE* file, const void* record)
{
    const AccClassicRow* r = static_cast<const AccClassicRow*>(record);
    // The field order is the file's own: station before user, and online time before connections.
    // Connections go out as unsigned, so -1 is written as 4294967295, and AccClassicReadRow turns
    // it back into -1.
    return std::fprintf(file, "%s;%s;%s;%d;%lu;%lu;%lu;%lu\n", r->station, r->user, r->remote,
                        static_cast<int>(r->connectionType), static_cast<unsigned long>(r->received),
                        static_cast<unsigned long>(r->transmitted), static_cast<unsigned long>(r->onlineTime),
                        static_cast<unsigned long>(static_cast<uint32_t>(r->connections))) > 0;
}

void AccDataUsageReadRow(void* record, char** fields, int count)
{
    AccDataUsageRow* row = static_cast<AccDataUsageRow*>(record);
    // A short line leaves the row as it was made, with zeros, instead of reading beyond the given
    // fields.
    if (count < 10)
        return;
    xViewFileUnquote(row->user, sizeof row->user, fields[0]);
    xViewFileUnquote(row->interfaceName, sizeof row->interfaceName, fields[1]);
    AccDataUsageSetColumn(row, 3, fields[2]);
    // Field c - 1 holds column c: field 3 is the sessions, fields 4 to 9 are the six volumes.
    for (uint32_t c = 4; c <= 10; ++c)
        AccDataUsageSetColumn(row, c, fields[c - 1]);
}

void AccClassicReadRow(void* record, char** fields, int count)
{
    AccClassicRow* row = static_cast<AccClassicRow*>(record);
    if (count < 8)
        return;
    xUtilStrCpySafe(row->station, sizeof row->station, fields[0]);
    xUtilStrCpySafe(row->user, sizeof row->user, fields[1]);
    xUtilStrCpySafe(row->remote, sizeof row->remote, fields[2]);
    row->connectionType = static_cast<int32_t>(std::strtol(fields[3], nullptr, 10));
    row->received = static_cast<uint32_t>(std::strtoul(fields[4], nullptr, 0));
    row->transmitted = static_cast<uint32_t>(std::strtoul(fields[5], nullptr, 0));
    row->onlineTime = static_cast<uint32_t>(std::strtoul(fields[6], nullptr, 0));
    row->connections = static_cast<int32_t>(std::strtoul(fields[7], nullptr, 0));
}

bool AccFileCheck(const char* path)
{
    return xViewFileCheckHeader(path, kMagic);
}

// On false the output is not written, so callers pass a buffer that already holds an empty string.
bool AccFileFirmware(const char* path, char* firmware, size_t size)
{
    char version[256], field[256];
    if (!xViewFileReadHeader(path, kMagic, version, sizeof version, field, sizeof field))
        return false;
    field[CFirmwareTableWnd::kFirmwareLength] = 0;
    xUtilStrCpySafe(firmware, size, field);
    return true;
}

int AccTableTypeGet(int defaultType, ObjDevice* device)
{
    // A window showing a file has no device and so no stored type.
    if (!device)
        return 0;
    char buffer[UTIL_IPADDRESS_TEXT_SIZE];
    const char* host = xObjGetDeviceHost(device, buffer);
    int type = xPluginIniReadInt(kSection, host, "TableType", 0);
    // Passing 0 as the default makes this a pure read, as the menu needs it. ListLoad passes 3 or
    // 1, so the first load of a device also stores its type.
    if (type == 0 && defaultType != 0) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", defaultType);
        xPluginIniWrite(kSection, host, "TableType", text);
        type = defaultType;
    }
    return type;
}

// ---- the window -----------------------------------------------------------------------------

namespace {

// What a layout gives the window's description.
struct AccLayout {
    const uint32_t* walk;
    int walkCount;
    const TableColumn* columns;
    int columnCount;
    size_t rowSize;
    bool (*setColumn)(void*, uint32_t, const char*);
    void (*cellText)(const void*, int, char*, size_t);
    int (*compare)(const void*, const void*, int);
    int (*rowImage)(const void*);
    const TableFileKind* file;
    const TableResetKind* reset;
};

// Index 0 is the classic layout, index 1 data usage, as ApplyLayout selects them. Within an entry
// the row size and every function must belong to the same row struct, since the void pointers hide
// a mix-up from the compiler.
const AccLayout kLayouts[2] = {
    {kClassicWalk, Count(kClassicWalk), kClassicColumns, Count(kClassicColumns), sizeof(AccClassicRow),
     AccClassicSetColumn, AccClassicCellText, AccListSortFncClassic, ClassicImage, &kClassicFile, &kClassicReset},
    {kDataUsageWalk, Count(kDataUsageWalk), kDataUsageColumns, Count(kDataUsageColumns), sizeof(AccDataUsageRow),
     AccDataUsageSetColumn, AccDataUsageCellText, AccListSortFnc, DataUsageImage, &kDataUsageFile, &kDataUsageReset},
};

// Delays the choice of layout until a firmware version is known, from the device or from a file
// header. m_dataUsage holds that choice, and it must be set before ApplyLayout, the menu commands
// or a load use it.
class CCreateWndAcc : public CFirmwareTableWnd {
public:
    CCreateWndAcc(const TableKind& kind, const WndCreateInfo& create, const char* filePath)
        : CFirmwareTableWnd(kind, create, filePath, ENTRY_FIRMWARE, IDC_ACC_FIRST_LOAD)
    {
    }
    static CTableWnd* Make(const TableKind& kind, const WndCreateInfo& create, const char* filePath)
    {
        return new CCreateWndAcc(kind, create, filePath);
    }

protected:
    // The data-usage tables' user and interface names are texts.
    void OnKindWalkColumns(SnmpLibColumn* columns, int count) override
    {
        // The flag in the loop condition skips the loop for the classic layout, whose columns keep
        // their settings.
        for (int i = 0; m_dataUsage && i < count; ++i)
            columns[i].asReceived = columns[i].column == 1 || columns[i].column == 2;
    }
    // AccListLoad: the table and title of the stored type.
    void ListLoad() override
    {
        ObjDevice* device = Record().info.device;
        // Nothing to fetch for a file window, and a running load must not have its table entry
        // changed underneath it.
        if (!device || Record().busy)
            return;
        const int type = AccTableTypeGet(m_dataUsage ? 3 : 1, device);
        switch (type) {
        case 1: SetTable(ENTRY_CLASSIC_CURRENT, IDS_ACC_TITLE_CURRENT); break;
        case 2: SetTable(ENTRY_CLASSIC_LAST_PERIOD, IDS_ACC_TITLE_LAST_PERIOD); break;
        case 3: SetTable(ENTRY_DATA_USAGE_CURRENT, IDS_ACC_TITLE_CURRENT); break;
        case 4: SetTable(ENTRY_DATA_USAGE_LONG_TERM, IDS_ACC_TITLE_LONG_TERM); break;
        case 5: SetTable(ENTRY_DATA_USAGE_LAST_PERIOD, IDS_ACC_TITLE_LAST_PERIOD); break;
        default:
            Trace("ListLoad", "Unknown table type: %i!", type);
            Record().busy = 0;
            return;
        }
        // The base class does the load itself, so the entry and title have to be set before this
        // call.
        CTableWnd::ListLoad();
    }

    // AccListRestore: the file's firmware chooses the layout of the new columns.
    bool ReadFile(const char* path) override
    {
        char firmware[16] = "";
        if (!AccFileFirmware(path, firmware, sizeof firmware)) {
            Trace("ListRestore", "Not an accounting file: %s", path);
            return false;
        }
        // The order matters: the firmware decides the layout, the layout supplies the columns to
        // remake, and only then can the base class read lines into rows of the right size. A
        // rejected file returns earlier and leaves the present layout in place.
        TakeFirmware(firmware);
        ApplyLayout();
        Own().titleId = IDS_ACC_TITLE_FILE;
        RemakeColumns();
        return CTableWnd::ReadFile(path);
    }

    bool OnKindCommand(UINT id) override
    {
        ObjDevice* device = Record().info.device;
        switch (id) {
        case IDM_ACC_CURRENT:
        case IDM_ACC_LAST_PERIOD:
        case IDM_ACC_LONG_TERM: break;
        // False hands the command back as not handled. The three table commands return true even
        // when there is no device to act on.
        default: return false;
        }
        if (!device)
            return true;
        char buffer[UTIL_IPADDRESS_TEXT_SIZE];
        const char* host = xObjGetDeviceHost(device, buffer);
        const char* type = nullptr;
        // The same menu item means a different stored type in each layout: "current" is 3 or 1,
        // "last period" is 5 or 2, and "long term" exists only as 4.
        if (id == IDM_ACC_CURRENT)
            type = m_dataUsage ? "3" : "1";
        else if (id == IDM_ACC_LAST_PERIOD)
            type = m_dataUsage ? "5" : "2";
        else if (m_dataUsage)
            type = "4";
        else
            Trace("WndProc", "Data Usage is not available in MVOS lower than 10.80!");
        if (type)
            xPluginIniWrite(kSection, host, "TableType", type);
        // The refresh takes the new type from the ini file, so it must follow the write. When long
        // term is refused, nothing is written and the present table is loaded again.
        SendMessageA(Hwnd(), WM_COMMAND, IDM_ACC_REFRESH, 0);
        return true;
    }

    void OnKindInitMenu(HMENU menu) override
    {
        // All three items are reset first, because marks and greying from an earlier opening would
        // otherwise remain.
        const UINT types[] = {IDM_ACC_CURRENT, IDM_ACC_LAST_PERIOD, IDM_ACC_LONG_TERM};
        for (UINT id : types) {
            CheckMenuItem(menu, id, MF_BYCOMMAND | MF_UNCHECKED);
            EnableMenuItem(menu, id, MF_BYCOMMAND | MF_ENABLED);
        }
        ObjDevice* device = Record().info.device;
        if (!device) {
            for (UINT id : types)
                EnableMenuItem(menu, id, MF_BYCOMMAND | MF_GRAYED | MF_DISABLED);
            return;
        }
        // Opening the menu must not store a type, hence the 0. If none is stored yet, the type is
        // traced as unknown and no item is checked.
        const int type = AccTableTypeGet(0, device);
        UINT checked = 0;
        switch (type) {
        case 1: checked = IDM_ACC_CURRENT; break;
        case 2: checked = IDM_ACC_LAST_PERIOD; break;
        case 3: checked = IDM_ACC_CURRENT; break;
        case 4: checked = IDM_ACC_LONG_TERM; break;
        case 5: checked = IDM_ACC_LAST_PERIOD; break;
        default: Trace("WndProc", "Unknown table type: %i!", type); break;
        }
        if (checked)
            CheckMenuItem(menu, checked, MF_BYCOMMAND | MF_CHECKED);
        // Types 1 and 2 are the classic tables, which have no long-term counterpart.
        if (type == 1 || type == 2)
            EnableMenuItem(menu, IDM_ACC_LONG_TERM, MF_BYCOMMAND | MF_GRAYED | MF_DISABLED);
    }

private:
    void TakeFirmware(const char* version)
    {
        SetFirmware(version);
        // Reads the version back through Firmware(), so the flag matches what the window has
        // stored; SetFirmware therefore has to come first.
        m_dataUsage = AccDataUsageFirmware(Firmware());
    }

    // The walk, columns, rows and files of the window's layout.
    void ApplyLayout()
    {
        const AccLayout& l = kLayouts[m_dataUsage ? 1 : 0];
        Own().walkColumns = l.walk;
        Own().walkColumnCount = l.walkCount;
        Own().columns = l.columns;
        Own().columnCount = l.columnCount;
        Own().rowSize = l.rowSize;
        Own().setColumn = l.setColumn;
        Own().cellText = l.cellText;
        Own().compare = l.compare;
        Own().rowImage = l.rowImage;
        Own().file = l.file;
        Own().reset = l.reset;
    }

    void SetTable(int entry, unsigned titleId)
    {
        Own().tableEntry = entry;
        Own().titleId = titleId;
    }

    // Command 5116: the layout's columns, the first load (or the file) and the placement.
    void OnFirmwareKnown() override
    {
        const char* path = Record().filePath;
        // With a device the version is already in Firmware(), and taking it again only derives the
        // layout flag. A window with neither device nor path goes this way too.
        if (Record().info.device || !path) {
            TakeFirmware(Firmware());
            ApplyLayout();
            StartTable(ShowFlag());
            return;
        }
        // For an unreadable file the version stays empty; the window still gets a layout and is
        // started, and the failure is only traced.
        char firmware[16] = "";
        const bool readable = AccFileFirmware(path, firmware, sizeof firmware);
        TakeFirmware(firmware);
        ApplyLayout();
        Own().titleId = IDS_ACC_TITLE_FILE;
        StartTable(ShowFlag());
        // Calls the base version on purpose: the layout is applied and the columns are new, so
        // this class's own ReadFile would only do that work twice.
        if (!readable || !CTableWnd::ReadFile(path))
            Trace("WndProc", "Not an accounting file: %s", path);
    }

    bool m_dataUsage = false;
};

}  // namespace

// The classic layout stands here as the starting description; ApplyLayout replaces it once the
// firmware is known. Make lets the general table code create this window class.
const TableKind kAccKind = {
    PLUGIN_KIND_ACCOUNTING, "Acc", "zmacc", "SkyraAccountingPlugin", "accounting", nullptr, kSection, 0, IDI_ACC,
    IDR_ACC_MENU, IDC_ACC_LIST, IDS_ACC_TITLE_CURRENT, ENTRY_CLASSIC_CURRENT, kClassicWalk, Count(kClassicWalk),
    kClassicColumns, Count(kClassicColumns), sizeof(AccClassicRow), AccClassicSetColumn, AccClassicCellText,
    AccListSortFncClassic, TABLE_SORT_TWO_STATE, TABLE_MISSING_COMPLETE, IDM_ACC_REFRESH, true, IDM_ACC_CLOSE, true,
    &kClassicFile, &kClassicReset, CCreateWndAcc::Make, 21700, 142, ClassicImage, true,
};

BOOL AccRegisterClass(HINSTANCE instance)
{
    return CTableWnd::RegisterKindClass(kAccKind, instance);
}

// Opens through CFirmwareTableWnd rather than CTableWnd, because the layout depends on the
// firmware step that comes before the table starts.
HWND xAccDevViewShow(const PluginOpenArgs& args)
{
    return CFirmwareTableWnd::Show(kAccKind, args);
}

void xAccDevViewClose(HWND mainWindow, ObjDevice* device)
{
    CTableWnd::DevViewClose(kAccKind, mainWindow, device);
}

void AccInstall()
{
    // The general installation runs first, so that the two entries assigned below are the ones
    // that remain.
    xTableKindInstall<kAccKind>();
    PluginKindEntries& e = xPluginKind(PLUGIN_KIND_ACCOUNTING);
    e.open = xAccDevViewShow;
    e.registerClass = AccRegisterClass;
}
