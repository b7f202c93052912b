// SLA monitoring view: its description, row conversion, cells, order and file records.
#include "views/ZmSLAmon.h"

#include <commctrl.h>
#include <commdlg.h>

#include <cstdlib>
#include <cstring>

#include "source/zmvalue.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "views/zmresultfile.h"
#include "views/ZmSLAmon_res.h"

namespace {

// Describes the SLA table to the shared table window and supplies the routines reached through
// kSLAmonKind. Cell text from a walk enters an SLAmonRow in SLAmonSetDataCallback; SLAmonCellText
// and SLAmonListSortFnc then read that row for display and order. Saving and loading run through
// kFile, whose two routines write and read the same nine fields in the same sequence. The routines
// share no state besides the row they are given, so a change to its fields has to be carried
// through the five of them.
const uint32_t kWalkColumns[] = {11, 3, 4, 5, 12, 13, 14, 9, 10};

// The index of an entry is the case label in SLAmonCellText and SLAmonListSortFnc, so inserting or
// moving a column means renumbering both. kWalkColumns follows the same order: table column 11
// fills list column 0, and table column 9 fills list column 7.
const TableColumn kColumns[] = {
    {IDS_SLAMON_COL_TIMESTAMP, 57, LVCFMT_LEFT}, {IDS_SLAMON_COL_NAME, 80, LVCFMT_LEFT},
    {IDS_SLAMON_COL_DESTINATION, 50, LVCFMT_RIGHT}, {IDS_SLAMON_COL_LOSS, 41, LVCFMT_RIGHT},
    {IDS_SLAMON_COL_RTT_MIN, 77, LVCFMT_RIGHT}, {IDS_SLAMON_COL_RTT_MAX, 77, LVCFMT_RIGHT},
    {IDS_SLAMON_COL_RTT_AVG, 90, LVCFMT_RIGHT}, {IDS_SLAMON_COL_WARNING, 60, LVCFMT_RIGHT},
    {IDS_SLAMON_COL_CRITICAL, 60, LVCFMT_RIGHT},
};

// The 9 agrees with the fields SLAmonListSave writes and with the minimum SLAmonListRestore
// accepts; the three change together.
const TableFileKind kFile = {
    {"SkyraSLAmonFile", IDS_SLAMON_SAVE_TITLE, IDS_SLAMON_LOAD_TITLE, IDS_SLAMON_FILTER, "sla", "SLAmonitoring",
     OFN_NOVALIDATE},
    IDM_SLAMON_SAVE, IDM_SLAMON_LOAD, 9, SLAmonListSave, SLAmonListRestore,
};

const TableResetKind kReset = {2, IDM_SLAMON_RESET, IDS_SLAMON_RESET_QUESTION, IDS_SLAMON_RESET_FAILED};

// The reasons with a name: bit 30 down to bit 9.
constexpr int kFirstReasonBit = 30;
// 30 - 9 + 1 = 22. The last index, 21, tests bit 30 - 21 = 9, so bit 31 and bits 8 to 0 add no
// name.
constexpr int kReasonCount = 22;

// Puts the larger value first: Descending(5, 9) is 1, which places 9 ahead of 5. It compares
// instead of subtracting because a uint32_t difference wraps: 0 - 1 is 4294967295.
template <class T>
int Descending(T a, T b)
{
    return a < b ? 1 : (b < a ? -1 : 0);
}

}  // namespace

// The values are positional and must keep the member order of TableKind. The column counts follow
// the arrays through sizeof, but the case labels of the row routines do not.
const TableKind kSLAmonKind = {
    PLUGIN_KIND_SLAMON, "SLAmon", "ZmSLAmon", "SkyraSLAmonitoringPlugin", "SLAmon", nullptr,
    "SLAmonitoringWindow", 15, IDI_SLAMON, IDR_SLAMON_MENU, IDC_SLAMON_LIST, IDS_SLAMON_TITLE, 1, kWalkColumns,
    static_cast<int>(sizeof kWalkColumns / sizeof kWalkColumns[0]), kColumns,
    static_cast<int>(sizeof kColumns / sizeof kColumns[0]), sizeof(SLAmonRow), SLAmonSetDataCallback,
    SLAmonCellText, SLAmonListSortFnc, TABLE_SORT_TWO_STATE, TABLE_MISSING_COMPLETE, IDM_SLAMON_REFRESH, true,
    IDM_SLAMON_CLOSE, true, &kFile, &kReset, nullptr,
};

void SLAmonInstall()
{
    xTableKindInstall<kSLAmonKind>();
}

HWND xSLAmonDevViewShow(const PluginOpenArgs& args)
{
    return CTableWnd::Show(kSLAmonKind, args);
}

void xSLAmonDevViewClose(HWND mainWindow, ObjDevice* device)
{
    CTableWnd::DevViewClose(kSLAmonKind, mainWindow, device);
}

BOOL SLAmonSupported(ObjDevice* device)
{
    return CTableWnd::Supported(kSLAmonKind, device);
}

// Walks from the highest reason bit down, so the string for index i belongs to bit 30 - i. A mask
// of 0x60000000 has bits 30 and 29 set and gives the first two reason strings joined by ", ". The
// size must be at least 1, because the terminator is written before size is looked at.
void SLAmonFlagsText(uint32_t mask, char* text, size_t size)
{
    text[0] = 0;
    size_t used = 0;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    // Stops once only the terminator still fits; the names of the remaining bits are then dropped.
    for (int i = 0; i < kReasonCount && used + 1 < size; ++i) {
        if (!(mask & (1u << (kFirstReasonBit - i))))
            continue;
        if (used) {
            // the separator only while two characters of room are left
            if (size - used <= 2)
                break;
            text[used++] = ',';
            text[used++] = ' ';
            text[used] = 0;
        }
        char name[256];
        xUtilLoadString(instance, IDS_SLAMON_REASON_FIRST + static_cast<unsigned>(i), name, sizeof name);
        xUtilStrCpySafe(text + used, size - used, name);
        // Counts what reached the buffer, not the length of name, which can exceed the room left.
        used += std::strlen(text + used);
    }
}

// The result tells whether the column is known, not whether the text was a number: strtoul turns
// text without digits into 0 and the row takes it.
bool SLAmonSetDataCallback(void* record, uint32_t column, const char* text)
{
    SLAmonRow* row = static_cast<SLAmonRow*>(record);
    switch (column) {
    case 3: xUtilStrCpySafe(row->name, sizeof row->name, text); break;
    case 4: xUtilStrCpySafe(row->destination, sizeof row->destination, text); break;
    case 5: row->packetLoss = static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); break;
    case 9: row->warning = static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); break;
    case 10: row->critical = static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); break;
    case 11: row->timeStamp = static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); break;
    case 12: row->rttMin = static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); break;
    case 13: row->rttMax = static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); break;
    case 14: row->rttAverage = static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); break;
    default: return false;
    }
    return true;
}

// Round-trip times are formatted only here; the row, the order and the file keep the raw numbers.
// An unknown column leaves the cell empty.
void SLAmonCellText(const void* record, int column, char* text, size_t size)
{
    const SLAmonRow* row = static_cast<const SLAmonRow*>(record);
    text[0] = 0;
    switch (column) {
    case 0: xDlgGetDateTimeFormat(row->timeStamp, text, size, true, true, false); break;
    case 1: xUtilStrCpySafe(text, size, row->name); break;
    case 2: xUtilStrCpySafe(text, size, row->destination); break;
    case 3: std::snprintf(text, size, "%u", row->packetLoss); break;
    case 4: xTableDecimalText(row->rttMin, 1, -3, text, size); break;
    case 5: xTableDecimalText(row->rttMax, 1, -3, text, size); break;
    case 6: xTableDecimalText(row->rttAverage, 1, -3, text, size); break;
    case 7: SLAmonFlagsText(row->warning, text, size); break;
    case 8: SLAmonFlagsText(row->critical, text, size); break;
    default: break;
    }
}

// Numbers sort largest first, the two texts ascending by byte value, so "Zeta" precedes "alpha".
// Warning and critical compare as whole masks: the highest differing bit decides, and 0x40000000
// comes before 0x3FFFFE00 although the latter names more reasons.
int SLAmonListSortFnc(const void* first, const void* second, int column)
{
    const SLAmonRow* a = static_cast<const SLAmonRow*>(first);
    const SLAmonRow* b = static_cast<const SLAmonRow*>(second);
    switch (column) {
    case 0: return Descending(a->timeStamp, b->timeStamp);
    case 1: return std::strcmp(a->name, b->name);
    case 2: return std::strcmp(a->destination, b->destination);
    case 3: return Descending(a->packetLoss, b->packetLoss);
    case 4: return Descending(a->rttMin, b->rttMin);
    case 5: return Descending(a->rttMax, b->rttMax);
    case 6: return Descending(a->rttAverage, b->rttAverage);
    case 7: return Descending(a->warning, b->warning);
    case 8: return Descending(a->critical, b->critical);
    default: return 0;
    }
}

// Masks and times are written as plain numbers, not as shown in the list, so a file does not
// depend on the language of the strings. The casts match %lu, which expects unsigned long.
bool SLAmonListSave(FILE* file, const void* record)
{
    const SLAmonRow* row = static_cast<const SLAmonRow*>(record);
    return std::fprintf(file, "%lu;\"%s\";\"%s\";%lu;%lu;%lu;%lu;%lu;%lu\n",
                        static_cast<unsigned long>(row->timeStamp), xViewFileFieldText(row->name, ';').c_str(),
                        xViewFileFieldText(row->destination, ';').c_str(),
                        static_cast<unsigned long>(row->packetLoss), static_cast<unsigned long>(row->rttMin),
                        static_cast<unsigned long>(row->rttMax), static_cast<unsigned long>(row->rttAverage),
                        static_cast<unsigned long>(row->warning), static_cast<unsigned long>(row->critical)) > 0;
}

// A line with fewer than nine fields leaves the row as it was. Base 0 lets strtoul take a 0x
// prefix as well as the decimal numbers SLAmonListSave writes.
void SLAmonListRestore(void* record, char** fields, int count)
{
    SLAmonRow* row = static_cast<SLAmonRow*>(record);
    if (count < 9)
        return;
    row->timeStamp = static_cast<uint32_t>(std::strtoul(fields[0], nullptr, 0));
    xViewFileUnquote(row->name, sizeof row->name, fields[1]);
    xViewFileUnquote(row->destination, sizeof row->destination, fields[2]);
    // Must list the members in the order SLAmonListSave prints them: fields[3] is the loss and
    // fields[8] the critical mask.
    uint32_t* numbers[] = {&row->packetLoss, &row->rttMin, &row->rttMax, &row->rttAverage, &row->warning,
                           &row->critical};
    for (int i = 0; i < 6; ++i)
        *numbers[i] = static_cast<uint32_t>(std::strtoul(fields[3 + i], nullptr, 0));
}
