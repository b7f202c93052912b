// Syslog view: its description, row conversion, cells, images, order and file records.
#include "views/ZmSyslog.h"

#include <commctrl.h>
#include <commdlg.h>

#include <cstdlib>
#include <cstring>

#include "util/umapping.h"
#include "util/ustring.h"
#include "util/utrace.h"
#include "views/zmresultfile.h"
#include "views/ZmSyslog_res.h"

// Describes the syslog table to the shared table window through kSyslogKind and converts its rows.
// Text from a walk enters a SyslogRow in SyslogSetDataCallback, which keeps source and level as
// numbers; names are looked up only when a cell is drawn or two rows are compared. The level also
// selects the row's image. Result files hold the numbers, and AcceptLine and SyslogListRestore
// both require the four fields of a line.
UTIL_TRACE_MODULE("ZmSyslog", "Skyra")

namespace {

// In list order: table column 2 fills list column 0, and column 5 fills list column 3. A number
// added here also needs a case in SyslogSetDataCallback.
const uint32_t kWalkColumns[] = {2, 3, 4, 5};

const TableColumn kColumns[] = {
    {IDS_SYSLOG_COL_TIME, 65, LVCFMT_LEFT},
    {IDS_SYSLOG_COL_SOURCE, 50, LVCFMT_LEFT},
    {IDS_SYSLOG_COL_LEVEL, 50, LVCFMT_LEFT},
    {IDS_SYSLOG_COL_MESSAGE, 360, LVCFMT_LEFT},
};

// Takes the source number and the string offset separately because the numbers have a gap and the
// strings do not: source 10 uses offset 10, but source 16 uses offset 11. Sources 11 to 15 have no
// entry.
#define SOURCE(n, i) {n, IDS_SYSLOG_SOURCE_FIRST + i}
const CMapIntStrResource kSources[] = {
    SOURCE(0, 0),   SOURCE(1, 1),   SOURCE(2, 2),   SOURCE(3, 3),   SOURCE(4, 4),   SOURCE(5, 5),   SOURCE(6, 6),
    SOURCE(7, 7),   SOURCE(8, 8),   SOURCE(9, 9),   SOURCE(10, 10), SOURCE(16, 11), SOURCE(17, 12), SOURCE(18, 13),
    SOURCE(19, 14), SOURCE(20, 15), SOURCE(21, 16), SOURCE(22, 17), SOURCE(23, 18),
};
#undef SOURCE
const CMapIntStrResource kLevels[] = {
    {0, IDS_SYSLOG_LEVEL_FIRST},     {1, IDS_SYSLOG_LEVEL_FIRST + 1}, {2, IDS_SYSLOG_LEVEL_FIRST + 2},
    {3, IDS_SYSLOG_LEVEL_FIRST + 3}, {4, IDS_SYSLOG_LEVEL_FIRST + 4}, {5, IDS_SYSLOG_LEVEL_FIRST + 5},
    {6, IDS_SYSLOG_LEVEL_FIRST + 6}, {7, IDS_SYSLOG_LEVEL_FIRST + 7},
};
// Image of a row by its level (the shared strip of 142 images).
const CMapIntInt kLevelImages[] = {{0, 88}, {1, 88}, {2, 88}, {3, 88}, {4, 89}, {5, 91}, {6, 91}, {7, 91}};
constexpr unsigned kImageStrip = 21700;
constexpr int kImageCount = 142;

// Holds the same limit as SyslogListRestore and adds the trace. More than four fields are
// accepted, as those after the fourth are not read.
bool AcceptLine(int count)
{
    if (count >= 4)
        return true;
    XTRACE("SyslogListRestore", "Insufficient columns: %d", count);
    return false;
}

const TableFileKind kFile = {
    {"SkyraSyslogFile", IDS_SYSLOG_SAVE_TITLE, IDS_SYSLOG_LOAD_TITLE, IDS_SYSLOG_FILTER, "lsl", "Log", OFN_NOVALIDATE},
    IDM_SYSLOG_SAVE, IDM_SYSLOG_LOAD, 4, SyslogListSave, SyslogListRestore, AcceptLine,
};

}  // namespace

const TableKind kSyslogKind = {
    PLUGIN_KIND_SYSLOG, "Syslog", "ZmSyslog", "SkyraSyslogPlugin", "syslog", nullptr, "SyslogWindow", 5, IDI_SYSLOG,
    IDR_SYSLOG_MENU, IDC_SYSLOG_LIST, IDS_SYSLOG_TITLE, 0, kWalkColumns,
    static_cast<int>(sizeof kWalkColumns / sizeof kWalkColumns[0]), kColumns,
    static_cast<int>(sizeof kColumns / sizeof kColumns[0]), sizeof(SyslogRow), SyslogSetDataCallback,
    SyslogCellText, SyslogListSortFnc, TABLE_SORT_TWO_STATE, TABLE_MISSING_COMPLETE, IDM_SYSLOG_REFRESH, false,
    IDM_SYSLOG_CLOSE, true, &kFile, nullptr, nullptr, kImageStrip, kImageCount, SyslogRowImage,
};

void SyslogInstall()
{
    xTableKindInstall<kSyslogKind>();
}

HWND xSyslogDevViewShow(const PluginOpenArgs& args)
{
    return CTableWnd::Show(kSyslogKind, args);
}

void xSyslogDevViewClose(HWND mainWindow, ObjDevice* device)
{
    CTableWnd::DevViewClose(kSyslogKind, mainWindow, device);
}

BOOL SyslogSupported(ObjDevice* device)
{
    return CTableWnd::Supported(kSyslogKind, device);
}

// Returns false only for a column outside the walk. Source and level text without digits becomes 0
// through atoi, which cannot be told apart from a sent 0.
bool SyslogSetDataCallback(void* record, uint32_t column, const char* text)
{
    SyslogRow* row = static_cast<SyslogRow*>(record);
    switch (column) {
    case 2: xUtilStrCpySafe(row->time, sizeof row->time, text); break;
    case 3: row->source = std::atoi(text); break;
    case 4: row->level = std::atoi(text); break;
    case 5:
        // The replacement works on the row's own copy and keeps its length: a tab (0x09) or a byte
        // such as 0xE9 becomes one "_". It also removes line breaks, which would split the record
        // in a result file, since SyslogListSave writes the message as it stands.
        xUtilStrCpySafe(row->message, sizeof row->message, text);
        // a device's message shows printable ASCII only
        for (char* c = row->message; *c; ++c)
            if (static_cast<unsigned char>(*c) < 0x20 || static_cast<unsigned char>(*c) > 0x7E)
                *c = '_';
        break;
    default: return false;
    }
    return true;
}

// The row keeps numbers, so names come from the maps at each call. An unknown column gives an
// empty cell.
void SyslogCellText(const void* record, int column, char* text, size_t size)
{
    const SyslogRow* row = static_cast<const SyslogRow*>(record);
    text[0] = 0;
    switch (column) {
    case 0: xUtilStrCpySafe(text, size, row->time); break;
    case 1: xTableMapText(CMapping(kSources), row->source, text, size); break;
    case 2: xTableMapText(CMapping(kLevels), row->level, text, size); break;
    case 3: xUtilStrCpySafe(text, size, row->message); break;
    default: break;
    }
}

// Source and level are ordered by their displayed names, not their numbers, so the result depends
// on the loaded strings. The time is compared as text too, in whatever format the device sent.
int SyslogListSortFnc(const void* first, const void* second, int column)
{
    const SyslogRow* a = static_cast<const SyslogRow*>(first);
    const SyslogRow* b = static_cast<const SyslogRow*>(second);
    char left[256], right[256];
    switch (column) {
    case 0: return std::strcmp(a->time, b->time);
    case 1:
    case 2:
        SyslogCellText(a, column, left, sizeof left);
        SyslogCellText(b, column, right, sizeof right);
        return std::strcmp(left, right);
    case 3: return std::strcmp(a->message, b->message);
    default:
        XTRACE("SyslogListSortFnc", "Unsupported column: %d", column);
        return 0;
    }
}

// Levels 0 to 3 share image 88, level 4 has 89 and levels 5 to 7 share 91. The image starts at 0
// so that it has a value even if the lookup sets none.
int SyslogRowImage(const void* record)
{
    int32_t image = 0;
    CMapping(kLevelImages).IntToInt(static_cast<const SyslogRow*>(record)->level, &image);
    return image;
}

// The closing ";" separates the message from the line break. Source and level are saved as
// numbers, which SyslogListRestore reads back with atoi.
bool SyslogListSave(FILE* file, const void* record)
{
    const SyslogRow* row = static_cast<const SyslogRow*>(record);
    // the message shows printable characters only; a ";" in it ends it when the file is read
    return std::fprintf(file, "%s;%d;%d;%s;\n", xViewFileFieldText(row->time, ';').c_str(), row->source, row->level,
                        row->message) > 0;
}

// A short line leaves the row unchanged. The order of the fields is that of SyslogListSave, and
// the time is copied as it stands because it is saved without quotes.
void SyslogListRestore(void* record, char** fields, int count)
{
    SyslogRow* row = static_cast<SyslogRow*>(record);
    if (count < 4)
        return;
    xUtilStrCpySafe(row->time, sizeof row->time, fields[0]);
    row->source = std::atoi(fields[1]);
    row->level = std::atoi(fields[2]);
    xUtilStrCpySafe(row->message, sizeof row->message, fields[3]);
}
