// Call log view: its description, row conversion, cells, icons, order and file records.
#include "views/ZmVCMCL.h"

#include <commctrl.h>
#include <commdlg.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "source/zmvalue.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "views/zmresultfile.h"
#include "views/ZmVCMCL_res.h"
#include "views/zmtypedtable.h"

namespace {

// Converts one logged call between its forms: walk values into a VCMCLRow, the row into list
// cells, and the row to and from a file line. Three numberings are in use, walk columns 2 to 19,
// list columns 0 to 18 and file fields 0 to 18; WalkText, ListText and kFileTexts map each one's
// texts to the same row members, while numbers and flags are handled in the routines themselves.
// This walk list follows the order of the row's members. kVCMCLKind hands everything to the shared
// table window.
const uint32_t kWalkColumns[] = {2, 3, 4, 5, 7, 6, 8, 13, 9, 14, 18, 11, 17, 12, 15, 16, 10, 19};

// The position in this array is the list column that ListText, Time, VCMCLCellText and
// VCMCLListSortFnc go by, so inserting a column means renumbering them all. Column 0 has no text.
const TableColumn kColumns[] = {
    {0, 12, LVCFMT_LEFT},
    {IDS_VCMCL_COL_SOURCE_DISPLAY, 61, LVCFMT_LEFT},
    {IDS_VCMCL_COL_SOURCE_NUMBER, 40, LVCFMT_RIGHT},
    {IDS_VCMCL_COL_DEST_NUMBER, 52, LVCFMT_RIGHT},
    {IDS_VCMCL_COL_DIALED_NUMBER, 75, LVCFMT_RIGHT},
    {IDS_VCMCL_COL_CALL_TIME, 52, LVCFMT_RIGHT},
    {IDS_VCMCL_COL_CONNECT_TIME, 52, LVCFMT_RIGHT},
    {IDS_VCMCL_COL_END_TIME, 52, LVCFMT_RIGHT},
    {IDS_VCMCL_COL_FAX, 52, LVCFMT_RIGHT},
    {IDS_VCMCL_COL_DEST_LINE, 90, LVCFMT_RIGHT},
    {IDS_VCMCL_COL_DEST_DOMAIN, 52, LVCFMT_RIGHT},
    {IDS_VCMCL_COL_DIALED_DOMAIN, 76, LVCFMT_RIGHT},
    {IDS_VCMCL_COL_SOURCE_LINE, 63, LVCFMT_LEFT},
    {IDS_VCMCL_COL_SOURCE_DOMAIN, 42, LVCFMT_RIGHT},
    {IDS_VCMCL_COL_CODEC_TO_DEST, 52, LVCFMT_RIGHT},
    {IDS_VCMCL_COL_CODEC_TO_SOURCE, 52, LVCFMT_RIGHT},
    {IDS_VCMCL_COL_STATE, 52, LVCFMT_RIGHT},
    {IDS_VCMCL_COL_CF_METHOD, 52, LVCFMT_RIGHT},
    {IDS_VCMCL_COL_DEST_DISPLAY, 59, LVCFMT_RIGHT},
};

// A text field of the row: where it lies and how large it is.
struct TextField {
    size_t offset;
    size_t size;
};
// Offset and size come from the same member, so they can't disagree. The operand of sizeof isn't
// evaluated, so the null pointer is never read.
#define VCMCL_TEXT(member) {offsetof(VCMCLRow, member), sizeof(static_cast<VCMCLRow*>(nullptr)->member)}

// The text fields by walk column (0: not a text).
TextField WalkText(uint32_t column)
{
    // The walk columns without a case, 10, 11, 12, 17 and 19, are the state, the times and the fax
    // flag, which VCMCLSetDataCallback parses itself.
    switch (column) {
    case 2: return VCMCL_TEXT(sourceLine);
    case 3: return VCMCL_TEXT(sourceDisplay);
    case 4: return VCMCL_TEXT(sourceNumber);
    case 5: return VCMCL_TEXT(sourceDomain);
    case 6: return VCMCL_TEXT(dialedDomain);
    case 7: return VCMCL_TEXT(dialedNumber);
    case 8: return VCMCL_TEXT(destLine);
    case 9: return VCMCL_TEXT(destNumber);
    case 13: return VCMCL_TEXT(destDisplay);
    case 14: return VCMCL_TEXT(destDomain);
    case 15: return VCMCL_TEXT(codecToDest);
    case 16: return VCMCL_TEXT(codecToSource);
    case 18: return VCMCL_TEXT(cfMethod);
    default: return {0, 0};
    }
}

// The text fields by list column (0: not a text).
TextField ListText(int column)
{
    // Size 0 sends the callers on to their own switch for the times (5 to 7), the fax flag (8) and
    // the state (16); column 0 ends there in the default case.
    switch (column) {
    case 1: return VCMCL_TEXT(sourceDisplay);
    case 2: return VCMCL_TEXT(sourceNumber);
    case 3: return VCMCL_TEXT(destNumber);
    case 4: return VCMCL_TEXT(dialedNumber);
    case 9: return VCMCL_TEXT(destLine);
    case 10: return VCMCL_TEXT(destDomain);
    case 11: return VCMCL_TEXT(dialedDomain);
    case 12: return VCMCL_TEXT(sourceLine);
    case 13: return VCMCL_TEXT(sourceDomain);
    case 14: return VCMCL_TEXT(codecToDest);
    case 15: return VCMCL_TEXT(codecToSource);
    case 17: return VCMCL_TEXT(cfMethod);
    case 18: return VCMCL_TEXT(destDisplay);
    default: return {0, 0};
    }
}

// The text fields of a file line, fields 2 to 12.
const TextField kFileTexts[] = {
    VCMCL_TEXT(sourceLine),   VCMCL_TEXT(sourceDisplay), VCMCL_TEXT(sourceNumber), VCMCL_TEXT(sourceDomain),
    VCMCL_TEXT(dialedNumber), VCMCL_TEXT(dialedDomain),  VCMCL_TEXT(destLine),     VCMCL_TEXT(destDisplay),
    VCMCL_TEXT(destNumber),   VCMCL_TEXT(destDomain),    VCMCL_TEXT(cfMethod),
};
#undef VCMCL_TEXT

// The offset counts bytes from the start of a VCMCLRow, so the pointer must be to such a row and
// the field from one of the tables above, with a size other than 0.
char* Text(void* row, const TextField& field)
{
    return static_cast<char*>(row) + field.offset;
}

const char* Text(const void* row, const TextField& field)
{
    return static_cast<const char*>(row) + field.offset;
}

// Meant for list columns 5 to 7 only: whatever isn't 5 or 6 gives the end time.
uint32_t Time(const VCMCLRow& row, int column)
{
    return column == 5 ? row.callTime : (column == 6 ? row.connectTime : row.endTime);
}

// States 0 to 25 have consecutive string ids from IDS_VCMCL_STATE_FIRST on; a state outside that
// range leaves its cell empty.
constexpr int32_t kStateCount = 26;

// The 19 is the number of fields VCMCLListSave writes: the reserved number, eleven texts, three
// times, two codecs, state and fax. VCMCLListRestore needs the same count, so a change to the line
// must be made in all three places.
const TableFileKind kFile = {
    {"SkyraVCMCLFile", IDS_VCMCL_SAVE_TITLE, IDS_VCMCL_LOAD_TITLE, IDS_VCMCL_FILTER, "clt", "VCM CallLog",
     OFN_NOVALIDATE},
    IDM_VCMCL_SAVE, IDM_VCMCL_LOAD, 19, VCMCLListSave, VCMCLListRestore,
};

const TableResetKind kReset = {1, IDM_VCMCL_RESET, IDS_VCMCL_RESET_QUESTION, IDS_VCMCL_RESET_FAILED};

const TableTypeCommands kCommands = {IDM_VCMCL_TABLE_TYPE, IDM_VCMCL_CLEAR};

CTableWnd* MakeWindow(const TableKind& kind, const WndCreateInfo& create, const char* filePath)
{
    return new CTypedTableWnd(kind, create, filePath, kCommands);
}

}  // namespace

// The callbacks get untyped record pointers and cast them to VCMCLRow, so the record size given
// here must stay that of the same type. The column counts are computed from the arrays and follow
// them.
const TableKind kVCMCLKind = {
    PLUGIN_KIND_VCMCL, "VCMCL", "ZmVCMCL", "SkyraVCMCallLogPlugin", "VCMCL", nullptr, "VclCallLogWindow", 16,
    IDI_VCMCL, IDR_VCMCL_MENU, IDC_VCMCL_LIST, IDS_VCMCL_TITLE, 0, kWalkColumns,
    static_cast<int>(sizeof kWalkColumns / sizeof kWalkColumns[0]), kColumns,
    static_cast<int>(sizeof kColumns / sizeof kColumns[0]), sizeof(VCMCLRow), VCMCLSetDataCallback, VCMCLCellText,
    VCMCLListSortFnc, TABLE_SORT_TWO_STATE, TABLE_MISSING_COMPLETE, IDM_VCMCL_REFRESH, true, IDM_VCMCL_CLOSE, true,
    &kFile, &kReset, MakeWindow, 21700, 142, VCMCLRowImage,
};

void VCMCLInstall()
{
    xTableKindInstall<kVCMCLKind>();
}

HWND xVCMCLDevViewShow(const PluginOpenArgs& args)
{
    return CTableWnd::Show(kVCMCLKind, args);
}

void xVCMCLDevViewClose(HWND mainWindow, ObjDevice* device)
{
    CTableWnd::DevViewClose(kVCMCLKind, mainWindow, device);
}

BOOL VCMCLSupported(ObjDevice* device)
{
    return CTableWnd::Supported(kVCMCLKind, device);
}

bool VCMCLSetDataCallback(void* record, uint32_t column, const char* text)
{
    VCMCLRow* row = static_cast<VCMCLRow*>(record);
    // Texts are settled by the table lookup; only columns that aren't texts reach the switch.
    const TextField field = WalkText(column);
    if (field.size) {
        xUtilStrCpySafe(Text(record, field), field.size, text);
        return true;
    }
    switch (column) {
    case 10: row->state = std::atoi(text); break;
    case 11: row->callTime = static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); break;
    case 12: row->endTime = static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); break;
    case 17: row->connectTime = static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); break;
    // Only the first character counts: an empty text or one starting with 0 means no fax, so "0"
    // and "01" give 0 and "1" gives 1.
    case 19: row->fax = text[0] && text[0] != '0' ? 1 : 0; break;
    default: return false;
    }
    return true;
}

void VCMCLCellText(const void* record, int column, char* text, size_t size)
{
    const VCMCLRow* row = static_cast<const VCMCLRow*>(record);
    // Column 0, unnamed states and unknown columns write nothing further, so this is what they
    // show.
    text[0] = 0;
    const TextField field = ListText(column);
    if (field.size) {
        xUtilStrCpySafe(text, size, Text(record, field));
        return;
    }
    // A null name gives the module of the executable, from which the yes, no and state texts are
    // loaded.
    HINSTANCE instance = GetModuleHandleA(nullptr);
    switch (column) {
    case 5:
    case 6:
    case 7: xDlgGetDateTimeFormat(Time(*row, column), text, size, true, true, false); break;
    case 8: xUtilLoadString(instance, row->fax ? IDS_VCMCL_YES : IDS_VCMCL_NO, text, size); break;
    case 16:
        // only the states the string table names
        if (row->state >= 0 && row->state < kStateCount)
            xUtilLoadString(instance, IDS_VCMCL_STATE_FIRST + static_cast<unsigned>(row->state), text, size);
        break;
    default: break;
    }
}

int VCMCLListSortFnc(const void* first, const void* second, int column)
{
    const VCMCLRow* a = static_cast<const VCMCLRow*>(first);
    const VCMCLRow* b = static_cast<const VCMCLRow*>(second);
    const TextField field = ListText(column);
    // A byte comparison that respects case and takes phone numbers as text, so "10" comes before
    // "9".
    if (field.size)
        return std::strcmp(Text(first, field), Text(second, field));
    switch (column) {
    case 5:
    case 6:
    case 7: return xTableOrder(Time(*a, column), Time(*b, column));
    // larger numbers first
    case 8: return xTableOrder(b->fax, a->fax);
    // By the state's number, not by the text shown in the cell.
    case 16: return xTableOrder(b->state, a->state);
    default: return 0;
    }
}

// States 15 to 25 share image 61 with 4, 5 and 13. The remaining ones, such as 0, 6, 14 or a
// negative state, fall through to 62.
int VCMCLRowImage(const void* record)
{
    const int32_t state = static_cast<const VCMCLRow*>(record)->state;
    switch (state) {
    case 1:
    case 2: return 60;
    case 3: return 59;
    case 4:
    case 5:
    case 13: return 61;
    default: return state >= 15 && state <= 25 ? 61 : 62;
    }
}

bool VCMCLListSave(FILE* file, const void* record)
{
    const VCMCLRow* row = static_cast<const VCMCLRow*>(record);
    // Each text brings its own leading separator, so the line grows by appending; only the first
    // field, the reserved number, is written without one.
    auto quoted = [](const char* text) { return ";\"" + xViewFileFieldText(text, ';') + "\""; };
    std::string line = "\"" + std::to_string(static_cast<unsigned long>(row->reserved)) + "\"";
    for (const TextField& field : kFileTexts)
        line += quoted(Text(record, field));
    char numbers[64];
    // Three numbers of at most ten digits with their separators take 33 characters, which fits the
    // buffer with its terminator.
    std::snprintf(numbers, sizeof numbers, ";%lu;%lu;%lu", static_cast<unsigned long>(row->callTime),
                  static_cast<unsigned long>(row->connectTime), static_cast<unsigned long>(row->endTime));
    line += numbers + quoted(row->codecToDest) + quoted(row->codecToSource);
    // The state goes through uint32_t so that a negative one survives the file: -1 is written as
    // 4294967295, and VCMCLListRestore converts that back to -1.
    std::snprintf(numbers, sizeof numbers, ";%lu;%lu\n", static_cast<unsigned long>(static_cast<uint32_t>(row->state)),
                  static_cast<unsigned long>(row->fax));
    line += numbers;
    return std::fputs(line.c_str(), file) >= 0;
}

void VCMCLListRestore(void* record, char** fields, int count)
{
    VCMCLRow* row = static_cast<VCMCLRow*>(record);
    // The last index used below is 18. A shorter line leaves the row as it was, which for a new
    // row means zeroed.
    if (count < 19)
        return;
    // Field 0 is the reserved number and isn't read back, so text i lies in field 1 + i: the
    // eleven texts fill fields 1 to 11 and the times start at 12.
    for (size_t i = 0; i < sizeof kFileTexts / sizeof kFileTexts[0]; ++i)
        xViewFileUnquote(Text(record, kFileTexts[i]), kFileTexts[i].size, fields[1 + i]);
    row->callTime = static_cast<uint32_t>(std::strtoul(fields[12], nullptr, 10));
    row->connectTime = static_cast<uint32_t>(std::strtoul(fields[13], nullptr, 10));
    row->endTime = static_cast<uint32_t>(std::strtoul(fields[14], nullptr, 10));
    xViewFileUnquote(row->codecToDest, sizeof row->codecToDest, fields[15]);
    xViewFileUnquote(row->codecToSource, sizeof row->codecToSource, fields[16]);
    // Base 0 also accepts hexadecimal with a 0x prefix and octal with a leading 0, here and for
    // the fax flag; the times are read as decimal only.
    row->state = static_cast<int32_t>(std::strtoul(fields[17], nullptr, 0));
    row->fax = std::strtoul(fields[18], nullptr, 0) != 0 ? 1 : 0;
}
