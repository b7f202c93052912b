// SMS view: the inbox and outbox windows over the device's two tables, box resets, and the
// marks and deletions of the selection in passes.
#include "views/zmSMS.h"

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
#include "views/ZmCSMSSend.h"
#include "views/zmSMS_res.h"
#include "views/zmdialogkind.h"
#include "views/zmviewaccess.h"

namespace {

// Shows a device's inbox or outbox in a table window and sends the deletions and marks of its
// messages as SNMP sets. The table description ties the generic window to the routines here: a
// walk fills rows column by column, the window class completes each row with its box, image and
// index, and cell texts and sorting read the finished row. A selection is copied into a queue and
// sent in passes, where the end of one request posts the message that starts the next. A last
// message refreshes the list. The box shown decides menu, headers and walked table, so these have
// to change together.
const char kTraceFile[] = "zmSMS";

// Private messages that drive the queue: START fills it, each NEXT sends another pass, and each
// END closes the run and refreshes. Deletes and marks have separate numbers so that the handler
// can trace which of them failed.
enum : UINT {
    WM_SMS_START = WM_APP + 103,
    WM_SMS_DELETE_NEXT = WM_APP + 104,
    WM_SMS_DELETE_END = WM_APP + 105,
    WM_SMS_MARK_NEXT = WM_APP + 106,
    WM_SMS_MARK_END = WM_APP + 107,
    WM_SMS_RESET_END = WM_APP + 108,
};

// What a queued run does to its rows. OnMsg_WM_SMS_START accepts the range from UNREAD to DELETE
// by comparison, so the three values have to stay contiguous.
enum SMSAction : int {
    SMS_ACTION_NONE = 0,
    SMS_ACTION_UNREAD = 1,
    SMS_ACTION_READ = 2,
    SMS_ACTION_DELETE = 3,
};

// Upper limit of rows in one set request; a selection of 70 goes out as 32, 32 and 6.
constexpr int kPassSize = 32;
constexpr int kListColumns = 5;
// The two state values are written to column 5 for a mark, and they are the same codes kStates
// uses for inbox rows. The third value goes to column 8 instead, to delete a row.
constexpr int32_t kStateNew = 7;
constexpr int32_t kStateRead = 8;
constexpr int32_t kDeleted = 6;

// Columns the walk asks for. SMSSetDataCallback needs a case for each of them, since it rejects a
// column it does not know.
const uint32_t kWalkColumns[] = {4, 5, 6, 7};

// Order, width and alignment of the list columns. The position here is the column number used by
// SMSCellText, SMSListSortFnc and SetColumns, so moving an entry means changing all three.
const TableColumn kColumns[kListColumns] = {
    {0, 12, LVCFMT_LEFT},
    {IDS_SMS_INBOX_COL_SENDER, 50, LVCFMT_LEFT},
    {IDS_SMS_INBOX_COL_MESSAGE, 160, LVCFMT_LEFT},
    {IDS_SMS_INBOX_COL_DATE, 60, LVCFMT_LEFT},
    {IDS_SMS_INBOX_COL_STATE, 30, LVCFMT_RIGHT},
};
// Outbox headers by the same column positions; widths are shared with kColumns. A zero id leaves
// the header empty.
const unsigned kOutboxHeaders[kListColumns] = {0, IDS_SMS_OUTBOX_COL_RECIPIENT, IDS_SMS_OUTBOX_COL_MESSAGE,
                                               IDS_SMS_OUTBOX_COL_DATE, IDS_SMS_OUTBOX_COL_STATE};

struct StateRecord {
    int table;
    int32_t state;
    unsigned textId;
    int32_t image;
};

// The key is box and state together, because the boxes number their states separately. Inbox state
// 7, for example, gives the text for new messages with image 105, while an outbox row with state 7
// has no entry.
const StateRecord kStates[] = {
    {SMS_INBOX, 7, IDS_SMS_INBOX_NEW, 105},  {SMS_INBOX, 8, IDS_SMS_INBOX_READ, 101},
    {SMS_OUTBOX, 0, 18255, 105},             {SMS_OUTBOX, 1, 18256, 105},
    {SMS_OUTBOX, 2, 18257, 101},             {SMS_OUTBOX, 3, 18258, 105},
    {SMS_OUTBOX, 4, 18259, 101},             {SMS_OUTBOX, 5, 18260, 101},
    {SMS_OUTBOX, 6, 18261, 101},             {SMS_OUTBOX, 9, 18262, 101},
    {SMS_OUTBOX, 10, 18263, 101},            {SMS_OUTBOX, 11, 18264, 101},
};

// The table a new window starts with (set by the opening, read when the window is made).
thread_local int t_openTable = SMS_INBOX;

// Declared ahead of its body because kSMSKind stores its address, while the class it creates is
// defined further down.
CTableWnd* MakeWindow(const TableKind& kind, const WndCreateInfo& create, const char* path);

int RowImage(const void* row)
{
    return static_cast<const SMSRow*>(row)->image;
}

HINSTANCE Instance()
{
    return GetModuleHandleA(nullptr);
}

void Trace(const char* function, const char* format, int value)
{
    // The value is passed on even for formats without a placeholder; such callers hand over 0.
    xUtilTraceLine(kTraceFile, 0, "Skyra", function, format, value);
}

void StateText(const SMSRow* row, char* text, size_t size)
{
    unsigned id = 0;
    int32_t image = 0;
    // Emptied first, so a state without an entry in kStates yields an empty text rather than
    // leftover bytes. The sort relies on this, as it compares the buffers without checking for a
    // result.
    text[0] = 0;
    if (SMSStateInfo(row->table, row->state, &id, &image))
        xUtilLoadString(Instance(), id, text, static_cast<int>(size));
}

// Compares the first text with the second over the first one's length.
int Prefix(const char* a, const char* b)
{
    return std::strncmp(a, b, std::strlen(a));
}

}  // namespace

// Filled by position, so the entries have to follow the member order of TableKind. The row size
// and the callbacks belong together: each callback casts the untyped record to SMSRow.
const TableKind kSMSKind = {
    PLUGIN_KIND_MESSAGES, "SMS", kTraceFile, "SkyraSMSPlugin", "plgnMessages", nullptr, "SMSWindow", 11, IDI_SMS,
    IDR_SMS_MENU_INBOX, IDC_SMS_LIST, IDS_SMS_INBOX_TITLE, 0, kWalkColumns,
    static_cast<int>(sizeof kWalkColumns / sizeof kWalkColumns[0]), kColumns, kListColumns, sizeof(SMSRow),
    SMSSetDataCallback, SMSCellText, SMSListSortFnc, TABLE_SORT_TWO_STATE, TABLE_MISSING_IDLE, IDM_SMS_REFRESH,
    false, IDM_SMS_CLOSE, true, nullptr, nullptr, MakeWindow, 21700, 142, RowImage, false,
};

int SMSTableType(const char* parameters)
{
    // The parameters are name and value strings, each ended by a zero, and an empty name ends the
    // list. For "Type\0Outbox\0\0" the name is "Type", the value starts five bytes later, and p
    // then stands on the final zero. A null pointer skips the loop and gives the inbox.
    for (const char* p = parameters; p && *p;) {
        const char* name = p;
        const char* value = name + std::strlen(name) + 1;
        p = value + std::strlen(value) + 1;
        if (_stricmp(name, "Type") != 0)
            continue;
        // The value is copied into a small buffer before it is compared, ignoring case. The first
        // Type pair decides even when its value is unknown, so later pairs are not looked at.
        char type[16];
        xUtilStrCpySafe(type, sizeof type, value);
        if (_stricmp(type, "Outbox") == 0)
            return SMS_OUTBOX;
        if (_stricmp(type, "Send") == 0)
            return SMS_SEND;
        return SMS_INBOX;
    }
    return SMS_INBOX;
}

bool SMSStateInfo(int table, int32_t state, unsigned* textId, int32_t* image)
{
    for (const StateRecord& r : kStates) {
        if (r.table == table && r.state == state) {
            *textId = r.textId;
            *image = r.image;
            return true;
        }
    }
    *textId = 0;
    *image = 0;
    return false;
}

bool SMSSetDataCallback(void* record, uint32_t column, const char* text)
{
    // Called with one column's text at a time. Numbers are parsed as decimal, and a text without
    // digits gives 0. The image is not set here, because it depends on the box too, which
    // OnKindRowRead adds.
    SMSRow* row = static_cast<SMSRow*>(record);
    switch (column) {
    case 4: xUtilStrCpySafe(row->address, sizeof row->address, text); break;
    case 5: row->state = static_cast<int32_t>(std::strtol(text, nullptr, 10)); break;
    case 6: row->time = static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); break;
    case 7: xUtilStrCpySafe(row->message, sizeof row->message, text); break;
    default: return false;
    }
    return true;
}

void SMSCellText(const void* record, int column, char* text, size_t size)
{
    const SMSRow* row = static_cast<const SMSRow*>(record);
    // Columns without a case, such as the image column 0, show this empty text.
    text[0] = 0;
    switch (column) {
    case 1: xUtilStrCpySafe(text, size, row->address); break;
    case 3: xDlgGetDateTimeFormat(row->time, text, size, true, true, false); break;
    case 4: StateText(row, text, size); break;
    default: break;  // the message is set as UTF-16 once the row is in the list
    }
}

int SMSListSortFnc(const void* first, const void* second, int column)
{
    const SMSRow* a = static_cast<const SMSRow*>(first);
    const SMSRow* b = static_cast<const SMSRow*>(second);
    switch (column) {
    case 0:
    // The image column sorts like the state column. Both compare the texts loaded from resources,
    // so the order follows the displayed wording and not the numeric codes.
    case 4: {
        char ta[256], tb[256];
        StateText(a, ta, sizeof ta);
        StateText(b, tb, sizeof tb);
        return Prefix(ta, tb);
    }
    case 1: return Prefix(a->address, b->address);
    // Compares the UTF-8 bytes kept in the row, not the UTF-16 text given to the list.
    case 2: return Prefix(a->message, b->message);
    case 3: return xTableOrder(a->time, b->time);
    default: Trace("SMSListSortFnc", "Unknown listview column index! %d", column); return 0;
    }
}

// ---- the window ---------------------------------------------------------------------------

namespace {

// A row's index value as stored (plain data, the list frees rows without their destructors).
struct SMSIndex {
    int32_t type;
    uint32_t number;
    // Holds the octets of a VAR_OCTETS index. It is built with an explicit length, so zero bytes
    // inside the index are kept.
    std::string bytes;
};

// The window for both boxes. It adds to the generic table window the switch between boxes, the
// queue of selected rows and the box reset. The static callbacks receive a window handle instead
// of an object, because the window may be gone when a request ends.
class CSMSWnd : public CTableWnd {
public:
    CSMSWnd(const TableKind& kind, const WndCreateInfo& create, int table)
        : CTableWnd(kind, create, nullptr), m_table(table)
    {
    }
    ~CSMSWnd() override
    {
        // Windows frees a menu bar with its window, but these context menus are attached to none
        // and would otherwise leak.
        for (HMENU menu : m_context)
            if (menu)
                DestroyMenu(menu);
    }

protected:
    bool OnKindCommand(UINT id) override;
    void OnKindInitMenu(HMENU menu) override;
    void OnKindCreate() override;
    void OnKindRowRead(void* row, const VarValue* index) override;
    void OnKindRowInserted(int item, void* row) override;
    void OnKindWalkColumns(SnmpLibColumn* columns, int count) override;
    bool OnKindMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnKindListKey(WORD key) override;
    // Index into the kind's entries: 0 is the inbox table and 1 the outbox table, while ResetBox
    // uses 2 and 3 for the matching resets.
    int KindTableEntry() const override { return m_table == SMS_OUTBOX ? 1 : 0; }
    unsigned KindTitleId() const override { return m_table == SMS_OUTBOX ? IDS_SMS_OUTBOX_TITLE : IDS_SMS_INBOX_TITLE; }

private:
    LRESULT OnMsg_WM_CONTEXTMENU(LPARAM lParam);
    LRESULT OnMsg_WM_SMS_START();
    LRESULT OnMsg_WM_SMS_END(UINT msg, LPARAM status);
    LRESULT OnMsg_WM_SMS_RESET_END(LPARAM status);
    void SwitchTable(int table);
    void SetColumns(bool created);
    void ResetBox();
    void SendPass();
    static void gPassDone(HWND window, void* argument, int32_t status);
    static void gResetDone(HWND window, void* argument, int32_t status);

    // The box shown. KindTableEntry, KindTitleId, the menus and the headers all derive from it,
    // and each row read gets a copy.
    int m_table;
    HMENU m_context[2] = {};
    // Indexes of selected rows not yet sent. They are copies, so the passes do not depend on rows
    // that the list may free meanwhile.
    std::deque<SMSIndex> m_pending;
    // An SMSAction that SendPass reads again at each pass; it has to keep its value until the
    // queue is empty.
    int m_action = SMS_ACTION_NONE;
};

CTableWnd* MakeWindow(const TableKind& kind, const WndCreateInfo& create, const char*)
{
    return new CSMSWnd(kind, create, t_openTable);
}

void CSMSWnd::OnKindCreate()
{
    m_context[0] = LoadMenuA(Instance(), MAKEINTRESOURCEA(IDR_SMS_CONTEXT_INBOX));
    m_context[1] = LoadMenuA(Instance(), MAKEINTRESOURCEA(IDR_SMS_CONTEXT_OUTBOX));
    // kSMSKind describes the inbox, so a window starting with the outbox has to replace headers
    // and menu bar here.
    if (m_table == SMS_OUTBOX) {
        SetColumns(true);
        // SetMenu does not destroy the menu it replaces, so the old handle is fetched before the
        // call and destroyed after it.
        HMENU old = GetMenu(Hwnd());
        SetMenu(Hwnd(), LoadMenuA(Instance(), MAKEINTRESOURCEA(IDR_SMS_MENU_OUTBOX)));
        if (old)
            DestroyMenu(old);
    }
}

void CSMSWnd::OnKindWalkColumns(SnmpLibColumn* columns, int count)
{
    // addresses and messages are UTF-8 texts, never bit sets
    for (int i = 0; i < count; ++i)
        columns[i].asReceived = columns[i].column == 4 || columns[i].column == 7;
}

void CSMSWnd::OnKindRowRead(void* record, const VarValue* index)
{
    SMSRow* row = static_cast<SMSRow*>(record);
    row->table = m_table;
    unsigned id;
    // Needs the state that SMSSetDataCallback stored, so the columns have to be filled before this
    // runs. A state without an entry sets the image to 0.
    SMSStateInfo(row->table, row->state, &id, &row->image);
    if (!index)
        return;
    row->indexType = index->type;
    // Keeps the index in the form the walk delivered, because SendPass must address the same row
    // with the same kind of index. The length check keeps the copy within the row's 256 bytes.
    if (index->type == VAR_UINT32) {
        row->indexNumber = index->u.num;
    } else if (index->type == VAR_OCTETS && index->Octets()->length <= sizeof row->indexBytes) {
        row->indexLength = index->Octets()->length;
        std::memcpy(row->indexBytes, index->Octets()->bytes, row->indexLength);
    }
}

void CSMSWnd::OnKindRowInserted(int item, void* record)
{
    const SMSRow* row = static_cast<const SMSRow*>(record);
    WCHAR wide[256] = L"";
    // Each UTF-8 byte gives at most one UTF-16 unit, so a message that fits the row's 256 bytes
    // with its terminator also fits here. The wide message carries characters that the ANSI code
    // page may lack.
    MultiByteToWideChar(CP_UTF8, 0, row->message, -1, wide, 256);
    wide[255] = 0;
    LVITEMW message = {};
    message.iSubItem = 2;
    message.pszText = wide;
    SendMessageW(ListView(), LVM_SETITEMTEXTW, item, reinterpret_cast<LPARAM>(&message));
}

void CSMSWnd::SetColumns(bool created)
{
    const int unit = LOWORD(GetDialogBaseUnits());
    for (int c = 0; c < kListColumns; ++c) {
        char header[256] = "";
        const unsigned id = m_table == SMS_OUTBOX ? kOutboxHeaders[c] : kColumns[c].headerId;
        if (id)
            xUtilLoadString(Instance(), id, header, sizeof header);
        LVCOLUMNA lv = {};
        lv.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        lv.fmt = created ? kColumns[c].format : LVCFMT_LEFT;
        // Widths are in dialog units, a quarter of the horizontal base unit each. With a base unit
        // of 8, the message column's 160 becomes 320 pixels.
        lv.cx = unit * kColumns[c].width / 4;
        lv.pszText = header;
        SendMessageA(ListView(), LVM_SETCOLUMNA, c, reinterpret_cast<LPARAM>(&lv));
    }
}

void CSMSWnd::SwitchTable(int table)
{
    // Set first, because SetColumns and the table choice made through KindTableEntry read it. The
    // refresh comes last, when headers and menu already match the new box.
    m_table = table;
    HMENU old = GetMenu(Hwnd());
    SetMenu(Hwnd(), LoadMenuA(Instance(), MAKEINTRESOURCEA(table == SMS_OUTBOX ? IDR_SMS_MENU_OUTBOX
                                                                                : IDR_SMS_MENU_INBOX)));
    if (old)
        DestroyMenu(old);
    SetColumns(false);
    Refresh();
}

bool CSMSWnd::OnKindCommand(UINT id)
{
    switch (id) {
    case IDM_SMS_INBOX: SwitchTable(SMS_INBOX); return true;
    case IDM_SMS_OUTBOX: SwitchTable(SMS_OUTBOX); return true;
    case IDM_SMS_DELETE_BOX: ResetBox(); return true;
    case IDM_SMS_DELETE_SELECTION:
    case IDM_SMS_MARK_READ:
    case IDM_SMS_MARK_UNREAD:
        // one request per view
        if (IsBusy())
            return true;
        m_action = id == IDM_SMS_DELETE_SELECTION ? SMS_ACTION_DELETE
                   : id == IDM_SMS_MARK_READ      ? SMS_ACTION_READ
                                                  : SMS_ACTION_UNREAD;
        // Posted, so the selection is read after this command has returned and not inside the menu
        // handling.
        PostMessageA(Hwnd(), WM_SMS_START, 0, 0);
        return true;
    default: return false;
    }
}

void CSMSWnd::OnKindInitMenu(HMENU menu)
{
    if (!Record().info.device) {
        Trace("SMSWndProc", "Missing device!", 0);
        return;
    }
    char text[128] = "";
    xUtilLoadString(Instance(), m_table == SMS_OUTBOX ? IDS_SMS_MENU_DELETE_OUTBOX : IDS_SMS_MENU_DELETE_INBOX,
                    text, sizeof text);
    // ModifyMenuA sets the item's flags anew as well as its text, so the graying below has to
    // follow it.
    ModifyMenuA(menu, IDM_SMS_DELETE_BOX, MF_BYCOMMAND | MF_STRING, IDM_SMS_DELETE_BOX, text);
    const bool empty = SendMessageA(ListView(), LVM_GETITEMCOUNT, 0, 0) == 0;
    EnableMenuItem(menu, IDM_SMS_DELETE_BOX, MF_BYCOMMAND | (empty || IsBusy() ? MF_GRAYED : MF_ENABLED));
    for (UINT id : {IDM_SMS_DELETE_SELECTION, IDM_SMS_MARK_READ, IDM_SMS_MARK_UNREAD})
        EnableMenuItem(menu, id, MF_BYCOMMAND | (IsBusy() ? MF_GRAYED : MF_ENABLED));
    CheckMenuItem(menu, IDM_SMS_INBOX, MF_BYCOMMAND | (m_table == SMS_OUTBOX ? MF_UNCHECKED : MF_CHECKED));
    CheckMenuItem(menu, IDM_SMS_OUTBOX, MF_BYCOMMAND | (m_table == SMS_OUTBOX ? MF_CHECKED : MF_UNCHECKED));
}

void CSMSWnd::OnKindListKey(WORD key)
{
    if (key == VK_F5)
        SendMessageA(Hwnd(), WM_COMMAND, IDM_SMS_REFRESH, 0);
}

bool CSMSWnd::OnKindMessage(UINT msg, WPARAM, LPARAM lParam, LRESULT* result)
{
    *result = 0;
    switch (msg) {
    case WM_CONTEXTMENU: *result = OnMsg_WM_CONTEXTMENU(lParam); return true;
    case WM_SMS_START: *result = OnMsg_WM_SMS_START(); return true;
    case WM_SMS_DELETE_NEXT:
    case WM_SMS_MARK_NEXT: SendPass(); return true;
    case WM_SMS_DELETE_END:
    case WM_SMS_MARK_END: *result = OnMsg_WM_SMS_END(msg, lParam); return true;
    case WM_SMS_RESET_END: *result = OnMsg_WM_SMS_RESET_END(lParam); return true;
    default: return false;
    }
}

LRESULT CSMSWnd::OnMsg_WM_CONTEXTMENU(LPARAM lParam)
{
    TrackContextMenu(m_context[m_table == SMS_OUTBOX ? 1 : 0], lParam);
    return 0;
}

LRESULT CSMSWnd::OnMsg_WM_SMS_START()
{
    // A queue with entries belongs to an earlier selection still being sent; adding rows would mix
    // two actions.
    if (!m_pending.empty() || IsBusy())
        return 0;
    for (const void* record : SelectedRows()) {
        const SMSRow* row = static_cast<const SMSRow*>(record);
        m_pending.push_back(SMSIndex{row->indexType, row->indexNumber,
                                     std::string(reinterpret_cast<const char*>(row->indexBytes), row->indexLength)});
    }
    if (m_action < SMS_ACTION_UNREAD || m_action > SMS_ACTION_DELETE) {
        Trace("SMSWndProc", "Unkown action: %d", m_action);
        m_pending.clear();
        return 0;
    }
    // Sends the first pass directly. With nothing selected the queue is empty and SendPass returns
    // without a request.
    SendPass();
    return 0;
}

void CSMSWnd::SendPass()
{
    ObjDevice* device = Record().info.device;
    const bool remove = m_action == SMS_ACTION_DELETE;
    // Deletes go to the table of the box shown. Marks use entry 0, the inbox table, whichever box
    // is shown.
    const ObjOid* node = Entry(remove ? KindTableEntry() : 0);
    if (m_pending.empty() || !device)
        return;
    if (!node) {
        Trace("SMSWndProc", "Missing OIDs!", 0);
        m_pending.clear();
        return;
    }
    CSNMPUser* access = xViewActionAccess(Record().info.mainWindow, Hwnd(), Record().info.title, device);
    // Without access rights the whole run is dropped. Leaving entries queued would make
    // OnMsg_WM_SMS_START ignore the next selection.
    if (!access) {
        m_pending.clear();
        m_action = SMS_ACTION_NONE;
        return;
    }
    const size_t count = m_pending.size() < static_cast<size_t>(kPassSize) ? m_pending.size() : kPassSize;
    SnmpLibSetRequest* request = new SnmpLibSetRequest();
    // The request keeps its own copy of the access data, so the object returned above is released
    // at once.
    request->access = *access;
    delete access;
    request->valueCount = static_cast<int32_t>(count);
    request->values = new SnmpLibSetValue[count]();
    for (size_t i = 0; i < count; ++i) {
        const SMSIndex& index = m_pending.front();
        SnmpLibSetValue& value = request->values[i];
        value.indexCount = 1;
        // one index part of the row's kind
        if (index.type == VAR_UINT32)
            value.index[0].SetNumber(index.number);
        else
            value.index[0].SetOctets(index.bytes.data(), static_cast<uint32_t>(index.bytes.size()));
        // A delete writes 6 to column 8; a mark writes 8 for read or 7 for unread to column 5.
        value.column = remove ? 8 : 5;
        value.value.SetNumber(static_cast<uint32_t>(remove                         ? kDeleted
                                                    : m_action == SMS_ACTION_READ ? kStateRead
                                                                                  : kStateNew));
        // Removed last, because index refers to the front element and would dangle after the pop.
        m_pending.pop_front();
    }
    // Lets gPassDone tell a delete from a mark without the window, which may no longer exist by
    // then.
    request->callerData = remove ? 1 : 0;
    // From here the request belongs to gPassDone, which frees it and its values.
    StartSet(request, node, false, &CSMSWnd::gPassDone);
}

void CSMSWnd::gPassDone(HWND window, void* argument, int32_t status)
{
    SnmpLibSetRequest* request = static_cast<SnmpLibSetRequest*>(argument);
    const bool remove = request->callerData != 0;
    delete[] request->values;
    delete request;
    // The request is freed before this lookup, so it is released even if the window has gone and
    // self is null.
    CSMSWnd* self = CWndBase::From<CSMSWnd>(window);
    // indexes are taken only while no request runs
    const bool more = self && status == 0 && !self->m_pending.empty();
    // Another pass needs success and remaining entries. After a failure the END message is chosen
    // even with entries left, and its handler clears them.
    const UINT msg = remove ? (more ? WM_SMS_DELETE_NEXT : WM_SMS_DELETE_END)
                            : (more ? WM_SMS_MARK_NEXT : WM_SMS_MARK_END);
    EndSet(window, msg, 0, status);
}

LRESULT CSMSWnd::OnMsg_WM_SMS_END(UINT msg, LPARAM status)
{
    if (status != 0) {
        Trace("SMSWndProc", msg == WM_SMS_DELETE_END ? "Destroy failed: %i" : "Mark as read failed: %i",
              static_cast<int>(status));
        m_pending.clear();
        m_action = SMS_ACTION_NONE;
    }
    // The list is read again after a failure too, since earlier passes of the same run may already
    // have changed rows on the device.
    SendMessageA(Hwnd(), WM_COMMAND, IDM_SMS_REFRESH, 0);
    return 0;
}

void CSMSWnd::ResetBox()
{
    ObjDevice* device = Record().info.device;
    if (!device || IsBusy())
        return;
    const UINT question = m_table == SMS_OUTBOX ? IDS_SMS_OUTBOX_DELETE_QUESTION : IDS_SMS_INBOX_DELETE_QUESTION;
    // a close during the question drops the device
    if (xViewMessageBox(Hwnd(), MAKEINTRESOURCEA(question), nullptr, MB_YESNO, IDI_QUESTION) != IDYES ||
        !Record().info.device)
        return;
    const ObjOid* node = Entry(m_table == SMS_OUTBOX ? 3 : 2);
    if (!node) {
        Trace("SMSWndProc", "Missing OIDs!", 0);
        return;
    }
    // Reads the device from the record again, because the value fetched before the question may be
    // outdated.
    CSNMPUser* access = xViewActionAccess(Record().info.mainWindow, Hwnd(), Record().info.title, Record().info.device);
    if (!access)
        return;
    // Carries no values: the node chosen above names the box, and the flag passed to StartSet
    // differs from that of the passes.
    SnmpLibSetRequest* request = new SnmpLibSetRequest();
    request->access = *access;
    delete access;
    StartSet(request, node, true, &CSMSWnd::gResetDone);
}

void CSMSWnd::gResetDone(HWND window, void* argument, int32_t status)
{
    // ResetBox allocates no values array, so there is only the request itself to free.
    delete static_cast<SnmpLibSetRequest*>(argument);
    EndSet(window, WM_SMS_RESET_END, 1, status);
}

LRESULT CSMSWnd::OnMsg_WM_SMS_RESET_END(LPARAM status)
{
    // After a failure the list stays as it is and the user gets a message; only a successful reset
    // reads the table again.
    if (status != 0) {
        Trace("SMSWndProc", "Reset table failed: %i", static_cast<int>(status));
        xViewMessageBox(Hwnd(), MAKEINTRESOURCEA(IDS_SMS_RESET_FAILED), nullptr, MB_OK, IDI_HAND);
        return 0;
    }
    Refresh();
    return 0;
}

}  // namespace

void SMSInstall()
{
    xTableKindInstall<kSMSKind>();
    PluginDialogChain<PLUGIN_KIND_MESSAGES, xSMSSendWindows>::Install();
    // Set after both installs, so opening this kind goes through xSMSDevViewShow, which separates
    // the send dialog from the boxes.
    xPluginKind(PLUGIN_KIND_MESSAGES).open = &xSMSDevViewShow;
}

HWND xSMSDevViewShow(const PluginOpenArgs& args)
{
    if (!args.device) {
        Trace("xSMSDevViewShow", "Missing device!", 0);
        return nullptr;
    }
    const int table = SMSTableType(args.parameters);
    if (table == SMS_SEND) {
        xSMSSendDevViewShow(args.mainWindow, args.device, args.title, args.show);
        // The send dialog is not a table window, so the caller gets null here although a dialog
        // was requested.
        return nullptr;
    }
    // Has to be asked before Show, since afterwards a newly made window would be found as well.
    const bool open = xPluginWindowList(PLUGIN_KIND_MESSAGES).FindWindowA(args.mainWindow, nullptr, args.device);
    // MakeWindow has no parameter for the box and reads this variable while Show creates the
    // window. It is put back to the inbox right after, so the choice does not carry over to
    // another opening.
    t_openTable = table;
    HWND window = CTableWnd::Show(kSMSKind, args);
    t_openTable = SMS_INBOX;
    // A window that was already open did not pass through MakeWindow now, so a posted menu command
    // switches it to the requested box.
    if (window && open)
        PostMessageA(window, WM_COMMAND, table == SMS_OUTBOX ? IDM_SMS_OUTBOX : IDM_SMS_INBOX, 0);
    return window;
}
