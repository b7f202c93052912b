// Volume budget view: the archive window over the device's table, its deletions in passes,
// and the parameters of the view's actions.
#include "views/zmVolumeBudget.h"

#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "source/zmsnmpdirect.h"
#include "source/zmvalue.h"
#include "util/uresource.h"
#include "util/umisc.h"
#include "util/ustring.h"
#include "util/utrace.h"
#include "views/ZmCVolumeBudgetAdd.h"
#include "views/zmVolumeBudget_res.h"
#include "views/zmdialogkind.h"
#include "views/zmviewaccess.h"

namespace {

// Shows a device's volume budget archive, with twelve monthly volumes per peer, and deletes
// archives by name. The walk's columns are decoded into rows: state bits are reordered, and two
// numbers per month are added into one volume. The row inserted at position 0 supplies the month
// and year from which headers and column order are derived. Selected peer names are queued and
// sent in passes, each finished request posting a message for the next pass or for the closing
// refresh. The opening routine reads the action's parameters first and shows either the add dialog
// or this window.
const char kTraceFile[] = "zmVolumeBudget";

// START queues the selection, NEXT sends another pass, and END clears up after a failure and
// refreshes the list.
enum : UINT {
    WM_VB_DELETE_START = WM_APP + 103,
    WM_VB_DELETE_NEXT = WM_APP + 104,
    WM_VB_DELETE_END = WM_APP + 105,
};

constexpr int kMonths = 12;
constexpr int kListColumns = 2 + kMonths;
// Most names put into one request; 40 selected archives need two, with 32 and 8 names.
constexpr int kPassSize = 32;

// Column 1 is the peer, 2 and 3 the month and year, 5 the state, and 6 to 29 twelve pairs of
// numbers, one pair per month.
const uint32_t kWalkColumns[29] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                     16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};

// List columns 2 to 13 stand for January to December at fixed positions, so cell texts and sorting
// need no knowledge of the current month. Only the display order is rotated, in SetColumn.
const TableColumn kColumns[kListColumns] = {
    {0, 12, LVCFMT_LEFT},
    {IDS_VOLUMEBUDGET_COL_PEER, 80, LVCFMT_LEFT},
    {IDS_VOLUMEBUDGET_COL_JAN + 0, 25, LVCFMT_RIGHT}, {IDS_VOLUMEBUDGET_COL_JAN + 1, 25, LVCFMT_RIGHT},
    {IDS_VOLUMEBUDGET_COL_JAN + 2, 25, LVCFMT_RIGHT}, {IDS_VOLUMEBUDGET_COL_JAN + 3, 25, LVCFMT_RIGHT},
    {IDS_VOLUMEBUDGET_COL_JAN + 4, 25, LVCFMT_RIGHT}, {IDS_VOLUMEBUDGET_COL_JAN + 5, 25, LVCFMT_RIGHT},
    {IDS_VOLUMEBUDGET_COL_JAN + 6, 25, LVCFMT_RIGHT}, {IDS_VOLUMEBUDGET_COL_JAN + 7, 25, LVCFMT_RIGHT},
    {IDS_VOLUMEBUDGET_COL_JAN + 8, 25, LVCFMT_RIGHT}, {IDS_VOLUMEBUDGET_COL_JAN + 9, 25, LVCFMT_RIGHT},
    {IDS_VOLUMEBUDGET_COL_JAN + 10, 25, LVCFMT_RIGHT}, {IDS_VOLUMEBUDGET_COL_JAN + 11, 25, LVCFMT_RIGHT},
};

struct StateRecord {
    int32_t state;
    unsigned textId;
    int32_t image;
};

// States are the values VolumeBudgetState returns, not the device's raw octets. Sums are combined
// bits: 96 is 32 + 64, and 384 is 128 + 256. A combination not listed has neither text nor image.
const StateRecord kStates[] = {
    {0, 19220, 108},   {32, 19221, 110},  {64, 19222, 110},  {96, 19226, 110},  {128, 19223, 110},
    {160, 19224, 110}, {192, 19225, 110}, {224, 19227, 110}, {256, 19228, 109}, {384, 19229, 109},
};

// Declared early because kVolumeBudgetKind stores its address before the window class is defined.
CTableWnd* MakeWindow(const TableKind& kind, const WndCreateInfo& create, const char* path);

int RowImage(const void* row)
{
    return static_cast<const VolumeBudgetRow*>(row)->image;
}

HINSTANCE Instance()
{
    return GetModuleHandleA(nullptr);
}

uint64_t Number64(const char* text)
{
    return static_cast<uint64_t>(std::strtoull(text, nullptr, 10));
}

void StateText(int32_t state, char* text, size_t size)
{
    unsigned id = 0;
    int32_t image = 0;
    // Stays empty for a state that kStates does not list, so the sort can compare the result
    // without a check.
    text[0] = 0;
    if (VolumeBudgetStateInfo(state, &id, &image))
        xUtilLoadString(Instance(), id, text, static_cast<int>(size));
}

template <class T>
int Order(T a, T b)
{
    return a <= b ? -1 : 1;
}

}  // namespace

// Entries follow the member order of TableKind. The row size must match the type that the
// callbacks cast their records to.
const TableKind kVolumeBudgetKind = {
    PLUGIN_KIND_VOLUMEBUDGET, "VolumeBudget", kTraceFile, "SkyraVolumeBudgetPlugin", "plgnVolumeBudget", nullptr,
    "VolumeBudgetWindow", 12, IDI_VOLUMEBUDGET, IDR_VOLUMEBUDGET_MENU, IDC_VOLUMEBUDGET_LIST,
    IDS_VOLUMEBUDGET_TITLE, 0, kWalkColumns, 29, kColumns, kListColumns, sizeof(VolumeBudgetRow),
    VolumeBudgetSetDataCallback, VolumeBudgetCellText, VolumeBudgetListSortFnc, TABLE_SORT_TWO_STATE,
    TABLE_MISSING_IDLE, IDM_VOLUMEBUDGET_REFRESH, false, IDM_VOLUMEBUDGET_CLOSE, true, nullptr, nullptr, MakeWindow,
    21700, 142, RowImage, false, [](uint32_t column) { return column == 1; },
};

// ---- decoding ---------------------------------------------------------------------------

int32_t VolumeBudgetState(uint32_t number)
{
    // Mirrors the low octet, so its highest bit becomes bit 0, then moves one bit. Octet 0x04
    // gives 32 and 0x06 gives 96. Octet 0x08 first gives 16 and then 256, and 0x09 gives 128 + 256
    // = 384. Bits above the octet are ignored.
    const uint32_t octet = number & 0xFF;
    int32_t state = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (octet & (0x80u >> bit))
            state |= 1 << bit;
    // the device's bit 8 (the octet's bit 4) is the 80% state
    if (state & 16)
        state = (state & ~16) | 256;
    return state;
}

bool VolumeBudgetStateInfo(int32_t state, unsigned* textId, int32_t* image)
{
    for (const StateRecord& r : kStates) {
        if (r.state == state) {
            *textId = r.textId;
            *image = r.image;
            return true;
        }
    }
    *textId = 0;
    *image = 0;
    return false;
}

void VolumeBudgetMonthLayout(uint32_t month, uint32_t year, int yearOfMonth[12], int order[14])
{
    int m = static_cast<int>(month);
    if (month < 1 || month > 12) {
        xUtilTraceLine(kTraceFile, 0, "Skyra", "VolumeBudgetSetColumn", "Month is out of range: %d",
                       static_cast<int>(month));
        // An invalid month counts as December, which puts all twelve months in one year and keeps
        // the order January to December.
        m = 12;
    }
    int y = static_cast<int>(year) - 2000;
    if (year < 2000) {
        xUtilTraceLine(kTraceFile, 0, "Skyra", "VolumeBudgetSetColumn", "Year is out of range: %d",
                       static_cast<int>(year));
        y = 1;
    }
    // Months up to the current one belong to this year, the later ones to the year before. For
    // month 3 of 2024, January to March get 24 and April to December get 23.
    for (int k = 1; k <= kMonths; ++k)
        yearOfMonth[k - 1] = k <= m ? y : y - 1;
    // The image and peer columns stay in front. The months follow from the oldest to the current
    // one: with m = 3, the first is 1 + 3 % 12 + 1 = 5, the April column, and the last is 1 + 14 %
    // 12 + 1 = 4, the March column.
    order[0] = 0;
    order[1] = 1;
    for (int i = 0; i < kMonths; ++i)
        order[2 + i] = 1 + (m + i) % kMonths + 1;
}

bool VolumeBudgetSetDataCallback(void* record, uint32_t column, const char* text)
{
    VolumeBudgetRow* row = static_cast<VolumeBudgetRow*>(record);
    if (column == 1) {
        xUtilStrCpySafe(row->peer, sizeof row->peer, text);
    } else if (column == 2) {
        row->month = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
    } else if (column == 3) {
        row->year = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
    } else if (column == 4) {
        // read, not used
    } else if (column == 5) {
        // Converted before it is stored, because kStates and the sort work with the converted
        // value. The image is looked up at once, as it depends on nothing but the state.
        row->state = VolumeBudgetState(static_cast<uint32_t>(std::strtoul(text, nullptr, 10)));
        unsigned id;
        VolumeBudgetStateInfo(row->state, &id, &row->image);
    } else if (column >= 6 && column <= 29) {
        // month k: MByte in column 4 + 2k, the kByte rest in column 5 + 2k
        const uint32_t k = (column - 4) / 2;
        // Adding makes the arrival order of the two halves irrelevant, but the row has to start at
        // zero. With 5 in column 6 and 250 in column 7, January becomes 5000 + 250 = 5250.
        row->volume[k - 1] += column % 2 == 0 ? Number64(text) * 1000 : Number64(text);
    } else {
        return false;
    }
    return true;
}

void VolumeBudgetCellText(const void* record, int column, char* text, size_t size)
{
    const VolumeBudgetRow* row = static_cast<const VolumeBudgetRow*>(record);
    text[0] = 0;
    if (column == 1) {
        xUtilStrCpySafe(text, size, row->peer);
    } else if (column >= 2 && column < kListColumns) {
        // Column 2 shows volume[0], January, wherever the column is displayed. If formatting
        // fails, the cell is left empty.
        if (!DecimalFormat64(row->volume[column - 2], text, size, 1, -3, true))
            text[0] = 0;
        // Trailing blanks are cut off, so the right-aligned numbers end at the same edge.
        size_t n = std::strlen(text);
        while (n && text[n - 1] == ' ')
            text[--n] = 0;
    }
}

int VolumeBudgetListSortFnc(const void* first, const void* second, int column)
{
    const VolumeBudgetRow* a = static_cast<const VolumeBudgetRow*>(first);
    const VolumeBudgetRow* b = static_cast<const VolumeBudgetRow*>(second);
    // Column 0 shows only an image, so it is ordered by the text that belongs to the state.
    if (column == 0) {
        char ta[256], tb[256];
        StateText(a->state, ta, sizeof ta);
        StateText(b->state, tb, sizeof tb);
        return std::strncmp(ta, tb, std::strlen(ta)) <= 0 ? -1 : 1;
    }
    if (column == 1)
        return std::strcmp(a->peer, b->peer) <= 0 ? -1 : 1;
    if (column >= 2 && column < kListColumns)
        return Order(a->volume[column - 2], b->volume[column - 2]);
    xUtilTraceLine(kTraceFile, 0, "Skyra", "VolumeBudgetListSortFnc", "Unknown listview column index! %d", column);
    return -1;
}

// ---- parameters ---------------------------------------------------------------------------

void VolumeBudgetParamsRead(const char* parameters, PluginExpandCallback expand, void* context,
                            VolumeBudgetParams* params)
{
    // Defaults for a null or empty list: the archive window, no peer and 64-bit limits. They are
    // set before the loop because a pair may be absent.
    params->add = false;
    params->peer[0] = 0;
    params->limit64 = true;
    bool typeSeen = false;
    // Walks pairs of zero-ended strings until an empty name. Reading also ends after the first
    // Peer or Limit64 pair, so a Type pair takes effect only ahead of these.
    for (const char* p = parameters; p && *p;) {
        const char* name = p;
        const char* value = name + std::strlen(name) + 1;
        p = value + std::strlen(value) + 1;
        if (_stricmp(name, "Type") == 0 && !typeSeen) {
            char type[16];
            xUtilStrCpySafe(type, sizeof type, value);
            params->add = _stricmp(type, "Add") == 0;
            typeSeen = true;
        } else if (_stricmp(name, "Peer") == 0) {
            xUtilStrCpySafe(params->peer, sizeof params->peer, value);
            // The expansion works in place on the copy, which leaves the caller's parameter list
            // unchanged.
            if (expand)
                expand(params->peer, sizeof params->peer, context);
            break;
        } else if (_stricmp(name, "Limit64") == 0) {
            char limit[16];
            xUtilStrCpySafe(limit, sizeof limit, value);
            // Has to run before the conversion to a number, since the text may become a number
            // only through it.
            if (expand)
                expand(limit, sizeof limit, context);
            params->limit64 = std::strtol(limit, nullptr, 10) != 0;
            break;
        }
    }
}

// ---- the archive window ---------------------------------------------------------------------

namespace {

// The archive window. It keeps the queue of peer names between passes and the month order between
// refreshes. Its completion callback is static and finds the object through the window handle.
class CVolumeBudgetWnd : public CTableWnd {
public:
    CVolumeBudgetWnd(const TableKind& kind, const WndCreateInfo& create) : CTableWnd(kind, create, nullptr) {}
    ~CVolumeBudgetWnd() override
    {
        // A context menu is not attached to the window, so Windows does not free it with the
        // window.
        if (m_context)
            DestroyMenu(m_context);
    }

    // Deletes the text's archive ("*" all), or with null the next pass of pending names.
    void Destroy(const char* text);

protected:
    bool OnKindCommand(UINT id) override;
    void OnKindInitMenu(HMENU menu) override;
    void OnKindCreate() override;
    void OnKindRowInserted(int item, void* row) override;
    bool OnKindMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnKindListKey(WORD key) override;

private:
    LRESULT OnMsg_WM_CONTEXTMENU(LPARAM lParam);
    LRESULT OnMsg_WM_VB_DELETE_START();
    LRESULT OnMsg_WM_VB_DELETE_END(LPARAM status);
    void SetColumn(const VolumeBudgetRow& row);
    static void gDestroyDone(HWND window, void* argument, int32_t status);

    HMENU m_context = nullptr;
    // Names still to be deleted. They are copied out of the rows, so a pass does not depend on
    // what the list does with them.
    std::deque<std::string> m_pending;
    // Set to 1 for deleting the selection and back to 0 when a run fails or is refused.
    int m_action = 0;
    // Display order handed to the list control: entry i is the column shown at place i.
    int m_order[kListColumns] = {};
};

CTableWnd* MakeWindow(const TableKind& kind, const WndCreateInfo& create, const char*)
{
    return new CVolumeBudgetWnd(kind, create);
}

void CVolumeBudgetWnd::OnKindCreate()
{
    m_context = LoadMenuA(Instance(), MAKEINTRESOURCEA(IDR_VOLUMEBUDGET_CONTEXT));
    for (int i = 0; i < kListColumns; ++i)
        m_order[i] = i;
}

void CVolumeBudgetWnd::OnKindRowInserted(int item, void* record)
{
    // One row is enough to label the months, so headers are built from the row inserted at
    // position 0. An empty table leaves them as they were.
    if (item == 0)
        SetColumn(*static_cast<const VolumeBudgetRow*>(record));
}

void CVolumeBudgetWnd::SetColumn(const VolumeBudgetRow& row)
{
    int years[kMonths];
    VolumeBudgetMonthLayout(row.month, row.year, years, m_order);
    HWND list = ListView();
    const int unit = LOWORD(GetDialogBaseUnits());
    for (int c = 0; c < kListColumns; ++c) {
        char format[64] = "", header[64] = "";
        if (kColumns[c].headerId)
            xUtilLoadString(Instance(), kColumns[c].headerId, format, sizeof format);
        // The month texts are formats that take the two-digit year. The other headers are copied
        // as plain text, without formatting.
        if (c >= 2)
            std::snprintf(header, sizeof header, format, years[c - 2]);
        else
            xUtilStrCpySafe(header, sizeof header, format);
        LVCOLUMNA lv = {};
        // The format flag is left out, so the alignment given when the columns were made is kept.
        lv.mask = LVCF_WIDTH | LVCF_TEXT;
        lv.cx = unit * kColumns[c].width / 4;
        lv.pszText = header;
        SendMessageA(list, LVM_SETCOLUMNA, c, reinterpret_cast<LPARAM>(&lv));
    }
    // Needs exactly one entry per column, which is why the order array has the size kListColumns.
    SendMessageA(list, LVM_SETCOLUMNORDERARRAY, kListColumns, reinterpret_cast<LPARAM>(m_order));
}

bool CVolumeBudgetWnd::OnKindCommand(UINT id)
{
    if (id == IDM_VOLUMEBUDGET_DELETE_ALL) {
        // The device and busy tests come before the question, so the user is not asked about
        // something that cannot start.
        if (Record().info.device && !IsBusy() &&
            xViewMessageBox(Hwnd(), MAKEINTRESOURCEA(IDS_VOLUMEBUDGET_DELETE_QUESTION), nullptr, MB_YESNO,
                            IDI_QUESTION) == IDYES)
            Destroy("*");
        return true;
    }
    if (id == IDM_VOLUMEBUDGET_DELETE_SELECTION) {
        // one request per view
        if (IsBusy())
            return true;
        m_action = 1;
        // Posted, so the selection is read once the command has returned.
        PostMessageA(Hwnd(), WM_VB_DELETE_START, 0, 0);
        return true;
    }
    return false;
}

void CVolumeBudgetWnd::OnKindInitMenu(HMENU menu)
{
    // The same busy test guards both commands, since the window runs one request at a time.
    for (UINT id : {IDM_VOLUMEBUDGET_DELETE_ALL, IDM_VOLUMEBUDGET_DELETE_SELECTION})
        EnableMenuItem(menu, id, MF_BYCOMMAND | (IsBusy() ? MF_GRAYED : MF_ENABLED));
}

void CVolumeBudgetWnd::OnKindListKey(WORD key)
{
    if (key == VK_F5)
        SendMessageA(Hwnd(), WM_COMMAND, IDM_VOLUMEBUDGET_REFRESH, 0);
}

bool CVolumeBudgetWnd::OnKindMessage(UINT msg, WPARAM, LPARAM lParam, LRESULT* result)
{
    switch (msg) {
    case WM_CONTEXTMENU: *result = OnMsg_WM_CONTEXTMENU(lParam); return true;
    case WM_VB_DELETE_START: *result = OnMsg_WM_VB_DELETE_START(); return true;
    case WM_VB_DELETE_NEXT: Destroy(nullptr); *result = 0; return true;
    case WM_VB_DELETE_END: *result = OnMsg_WM_VB_DELETE_END(lParam); return true;
    default: return false;
    }
}

LRESULT CVolumeBudgetWnd::OnMsg_WM_CONTEXTMENU(LPARAM lParam)
{
    TrackContextMenu(m_context, lParam);
    return 0;
}

LRESULT CVolumeBudgetWnd::OnMsg_WM_VB_DELETE_START()
{
    // Remaining names belong to a run still in progress, so a new selection is not mixed into it.
    if (!m_pending.empty() || IsBusy())
        return 0;
    for (const void* row : SelectedRows())
        m_pending.push_back(static_cast<const VolumeBudgetRow*>(row)->peer);
    if (m_action == 1)
        Destroy(nullptr);
    else
        Trace("WndProc", "Unkown action: %d", m_action);
    return 0;
}

LRESULT CVolumeBudgetWnd::OnMsg_WM_VB_DELETE_END(LPARAM status)
{
    if (status != 0) {
        Trace("WndProc", "Destroy failed: %i", static_cast<int>(status));
        // Names not yet sent are given up after a failure; otherwise the check in
        // OnMsg_WM_VB_DELETE_START would block later selections.
        m_pending.clear();
        m_action = 0;
    }
    // Refreshes after a failure too, because earlier passes may already have deleted archives.
    SendMessageA(Hwnd(), WM_COMMAND, IDM_VOLUMEBUDGET_REFRESH, 0);
    return 0;
}

void CVolumeBudgetWnd::Destroy(const char* text)
{
    // An empty text is refused, while null has its own meaning and takes names from the queue.
    if (text && !*text) {
        Trace("Destroy", "Missing parameter!");
        return;
    }
    std::deque<std::string> names;
    if (text) {
        // A direct delete replaces a waiting selection. With the queue empty, gDestroyDone ends
        // the run after this single request.
        m_pending.clear();
        names.push_back(text);
    } else {
        // Takes the names out of the queue up to the limit; what remains is left for the next
        // WM_VB_DELETE_NEXT.
        while (!m_pending.empty() && names.size() < static_cast<size_t>(kPassSize)) {
            names.push_back(m_pending.front());
            m_pending.pop_front();
        }
    }
    ObjDevice* device = Record().info.device;
    const ObjOid* node = Entry(1);
    // An empty selection ends here without a request or a trace.
    if (names.empty() || !device)
        return;
    if (!node) {
        Trace("Destroy", "Missing OIDs!");
        m_pending.clear();
        return;
    }
    CSNMPUser* access = xViewActionAccess(Record().info.mainWindow, Hwnd(), Record().info.title, device);
    if (!access) {
        // Refused access cancels the passes still waiting as well, not only this one.
        m_pending.clear();
        m_action = 0;
        return;
    }
    SnmpLibSetRequest* request = new SnmpLibSetRequest();
    request->access = *access;
    delete access;
    request->valueCount = static_cast<int32_t>(names.size());
    request->values = new SnmpLibSetValue[names.size()]();
    for (size_t i = 0; i < names.size(); ++i) {
        // No index and no column are given: the name itself is the value written to the node, one
        // value for each archive, or "*" for all of them.
        request->values[i].indexCount = 0;
        request->values[i].column = 0;
        request->values[i].value.SetText(names[i].c_str());
    }
    // The request now belongs to gDestroyDone, which frees the values and then the request.
    StartSet(request, node, false, &CVolumeBudgetWnd::gDestroyDone);
}

void CVolumeBudgetWnd::gDestroyDone(HWND window, void* argument, int32_t status)
{
    SnmpLibSetRequest* request = static_cast<SnmpLibSetRequest*>(argument);
    delete[] request->values;
    delete request;
    // Null when the window has gone; the request has been freed above in either case.
    CVolumeBudgetWnd* self = CWndBase::From<CVolumeBudgetWnd>(window);
    // names are taken only while no request runs
    const bool more = self && status == 0 && !self->m_pending.empty();
    // Continues only after success with names left. The status travels with the message and
    // reaches the END handler as lParam.
    EndSet(window, more ? WM_VB_DELETE_NEXT : WM_VB_DELETE_END, 0, status);
}

}  // namespace

void VolumeBudgetInstall()
{
    xTableKindInstall<kVolumeBudgetKind>();
    PluginDialogChain<PLUGIN_KIND_VOLUMEBUDGET, xVolumeBudgetAddWindows>::Install();
    // Assigned after the installs, so the kind opens through the routine that reads the parameters
    // first.
    xPluginKind(PLUGIN_KIND_VOLUMEBUDGET).open = &xVolumeBudgetDevViewShow;
}

HWND xVolumeBudgetDevViewShow(const PluginOpenArgs& args)
{
    if (!args.device) {
        xUtilTraceLine(kTraceFile, 0, "Skyra", "xVolumeBudgetDevViewShow", "Missing device!");
        return nullptr;
    }
    VolumeBudgetParams params;
    VolumeBudgetParamsRead(args.parameters, args.expand, args.expandContext, &params);
    // With Type "Add" the dialog gets the peer and limit setting, and null is returned because no
    // archive window was opened.
    if (params.add) {
        xVolumeBudgetAddDevViewShow(args.mainWindow, args.device, args.title, params.peer, params.limit64, args.show);
        return nullptr;
    }
    return CTableWnd::Show(kVolumeBudgetKind, args);
}
