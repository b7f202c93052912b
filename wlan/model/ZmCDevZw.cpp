// Access points, the summary reader of their interfaces and the access-point list.
#include "wlan/model/ZmCDevZw.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/uresource.h"
#include "util/utrace.h"
#include "wlan/model/ZmCDevZw_res.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCGroupZwMember.h"

// Collects the state of access points and shows it in a list view. A CDevZwView registers a fixed
// OID table for one radio interface, gathers the answers in scalar slots and, after each packet,
// passes the name to its group member and refreshes that member's row. CListviewAPs fills the
// cells from the reader's slots and sorts by the stored values, not the cell texts. The member is
// the lParam of its row and so links list, reader and folder tree. CDevZw keeps the attached
// members in order to stop and restart their readers together.
UTIL_TRACE_MODULE("ZmCDevZw.cpp", "Skyra")

CDevZw::CDevZw(HWND owner, const CDevNew& params)
    : CDevCommon(owner, params), m_radioCount(params.row ? params.row->radioCount : 0)
{
}

// A null row leaves the radio count as it was.
void CDevZw::SetDeviceType(const CDevType* row)
{
    CDevCommon::SetDeviceType(row);
    if (row)
        m_radioCount = row->radioCount;
}

// Two passes on purpose: every member stops its readers before the first one starts new ones, so
// old and new readers of this device do not overlap.
void CDevZw::RebuildReaders(const CRogueSettings* settings)
{
    for (CGroupZwMember* member : m_members)
        member->StopReaders();
    for (CGroupZwMember* member : m_members)
        member->StartReaders(settings);
}

// Only the pointer is kept. A member must be detached before it is destroyed, or RebuildReaders
// would call through a dead pointer.
void CDevZw::AttachMember(CGroupZwMember* member)
{
    m_members.push_back(member);
}

void CDevZw::DetachMember(CGroupZwMember* member)
{
    // A member that is not attached is ignored. One call removes one entry, so a member attached
    // twice needs two calls.
    auto found = std::find(m_members.begin(), m_members.end(), member);
    if (found != m_members.end())
        m_members.erase(found);
}

// --- maps ---

namespace {

// The keys count from 0 and the texts from 1: interface 2 shows as "WLAN-3".
const CMapIntStr kInterfaces[] = {{0, "WLAN-1"}, {1, "WLAN-2"}, {2, "WLAN-3"}, {3, "WLAN-4"}};
const CMapIntStr kBands[] = {{0, "-"}, {1, "2,4 GHz"}, {2, "5 GHz"}, {3, "6 GHz"}};
const CMapIntStrResource kScanUnits[] = {
    {0, IDS_WLAN_UNIT_S},     {1, IDS_WLAN_UNIT_MS},    {2, IDS_WLAN_UNIT_US},    {3, IDS_WLAN_UNIT_MIN},
    {4, IDS_WLAN_UNIT_HOURS}, {5, IDS_WLAN_UNIT_DAYS},  {6, IDS_WLAN_UNIT_WEEKS}, {7, IDS_WLAN_UNIT_NONE},
};

}  // namespace

const CMapping g_mapInterface(kInterfaces);
const CMapping g_mapBand(kBands);
const CMapping g_mapScanUnit(kScanUnits);

// The map gets the address of the text pointer and may set it, so callers must use the returned
// pointer and not read the buffer directly. The buffer needs at least one byte and must outlive
// the use of the result. A value without a mapping gives an empty text.
const char* xWlanMapText(const CMapping& map, const VarValue& value, char* buffer, size_t size)
{
    buffer[0] = 0;
    char* text = buffer;
    if (!map.TypedValueToText(value, &text, size) || !text)
        return "";
    return text;
}

// --- summary reader ---

namespace {

// The argument is turned into text as written, so it must be a plain number: WLAN_IFX(50) ends in
// ".50". It is the only part that differs between the tables of one family.
#define WLAN_IFX(n) ".6.87.76.65.78.45." #n
#define WLAN_ENTRY(pos, text, period) {pos, text, sizeof(text) - 1, COID_SCALAR, period, COID_INDEX_INT}
// Positions must agree with the APVAL_ constants, since readers of the slots use those as indexes.
// Periods are in units of 100 ms, so 600 polls once a minute and 100 every ten seconds. Position 6
// is a pseudo entry with no OID to answer; UpdateFinished fills the name of a pseudo slot from the
// interface number.
#define WLAN_NEW_TABLE(n)                                                                 \
    {                                                                                     \
        WLAN_ENTRY(0, "1.2.1.0", 600), WLAN_ENTRY(1, "1.2.11.9.0", 600),                  \
            WLAN_ENTRY(2, "1.1.3.51.1.3" WLAN_IFX(n), 600),                               \
            WLAN_ENTRY(3, "1.1.3.57.1.9" WLAN_IFX(n), 300),                               \
            WLAN_ENTRY(4, "1.1.3.57.1.2" WLAN_IFX(n), 600),                               \
            WLAN_ENTRY(5, "1.1.3.57.1.3" WLAN_IFX(n), 600),                               \
            {6, "addrIndex", 9, COID_PSEUDO, 18000, COID_INDEX_INT},                      \
            WLAN_ENTRY(7, "1.1.3.57.1.7" WLAN_IFX(n), 600),                               \
            WLAN_ENTRY(8, "1.1.3.57.1.5" WLAN_IFX(n), 100),                               \
            WLAN_ENTRY(9, "1.1.3.57.1.42" WLAN_IFX(n), 100),                              \
            WLAN_ENTRY(10, "1.1.3.57.1.10" WLAN_IFX(n), 600),                             \
            WLAN_ENTRY(11, "1.1.3.57.1.12" WLAN_IFX(n), 600),                             \
            WLAN_ENTRY(12, "1.1.3.57.1.21" WLAN_IFX(n), 100),                             \
            WLAN_ENTRY(13, "1.1.3.57.1.20" WLAN_IFX(n), 100),                             \
    }
// Holds the same meaning at each position as the new family's table, though many OIDs differ, so
// the list code need not know the family. Position 6 has a real OID here and waits for the
// device's answer.
#define WLAN_OLD_TABLE(n)                                                                 \
    {                                                                                     \
        WLAN_ENTRY(0, "1.2.1.0", 600), WLAN_ENTRY(1, "1.2.9.4.0", 600),                   \
            WLAN_ENTRY(2, "1.1.3.51.1.3" WLAN_IFX(n), 600),                               \
            WLAN_ENTRY(3, "1.1.3.51.1.8" WLAN_IFX(n), 300),                               \
            WLAN_ENTRY(4, "1.1.3.55.1.11" WLAN_IFX(n), 600),                              \
            WLAN_ENTRY(5, "1.1.3.55.1.3" WLAN_IFX(n), 600),                               \
            WLAN_ENTRY(6, "1.1.3.55.1.1" WLAN_IFX(n), 600),                               \
            WLAN_ENTRY(7, "1.1.3.55.1.15" WLAN_IFX(n), 600),                              \
            WLAN_ENTRY(8, "1.1.3.55.1.13" WLAN_IFX(n), 100),                              \
            WLAN_ENTRY(9, "1.1.3.55.1.24" WLAN_IFX(n), 100),                              \
            WLAN_ENTRY(10, "1.1.3.57.1.10" WLAN_IFX(n), 600),                             \
            WLAN_ENTRY(11, "1.1.3.57.1.12" WLAN_IFX(n), 600),                             \
            WLAN_ENTRY(12, "1.1.3.54.1.28" WLAN_IFX(n), 100),                             \
            WLAN_ENTRY(13, "1.1.3.54.1.27" WLAN_IFX(n), 100),                             \
    }

// New family: one table per interface; old family: "WLAN-1" and the "WLAN-2" table for the rest.
const COID kNew[3][APVAL_COUNT] = {WLAN_NEW_TABLE(49), WLAN_NEW_TABLE(50), WLAN_NEW_TABLE(51)};
const COID kOld[2][APVAL_COUNT] = {WLAN_OLD_TABLE(49), WLAN_OLD_TABLE(50)};

const COID* SummaryTable(const CDevCommon* device, uint32_t interfaceNumber)
{
    // Numbers beyond the last table share it: interface 5 uses kNew[2] in the new family and
    // kOld[1] in the old one. A null device counts as the old family. The tables are static, so a
    // reader can keep the pointer for its whole life.
    if (device && device->IsRootOID13())
        return kNew[interfaceNumber < 3 ? interfaceNumber : 2];
    return kOld[interfaceNumber == 0 ? 0 : 1];
}

}  // namespace

// The table is chosen once, here; an existing reader keeps it even if the device's type changes
// later.
CDevZwView::CDevZwView(HWND owner, CGroupZwMember* member, CDevCommon* device, uint32_t interfaceNumber)
    : CData(SummaryTable(device, interfaceNumber), APVAL_COUNT, owner, device, false, this),
      m_interface(interfaceNumber),
      m_member(member)
{
    RegisterOIDs();
}

int CDevZwView::Update(const char* oid, const char* requested, const VarValue& value)
{
    return CData::Update(oid, requested, value);
}

void CDevZwView::UpdateFinished()
{
    VarValue* name = GetValueSlot(APVAL_IFNAME);
    // Filled once, while the slot is still void, and only for a pseudo entry. In the old family a
    // void name means that the device has not answered yet, so it is left alone.
    if (name && name->IsVoid() && GetTable()[APVAL_IFNAME].kind == COID_PSEUDO) {
        char buffer[32];
        char* text = buffer;
        if (g_mapInterface.IntToText(static_cast<int32_t>(m_interface), &text, sizeof buffer) && text)
            name->SetText(text);
    }
    const VarValue* value = GetValue(APVAL_NAME);
    if (m_member) {
        // A name sent by the device replaces the member's name after every packet. The module name
        // steps in only when the member has none at all, so a name known from earlier survives
        // while the device is silent.
        if (value && value->Text() && value->Text()[0])
            m_member->SetName(value->Text());
        else if ((!m_member->GetName() || !m_member->GetName()[0]) && GetDevice())
            m_member->SetName(GetDevice()->GetModule());
    }
    // Done last, so that the row shows the name just set. The pointer is null while no list shows
    // this reader.
    if (m_listView)
        m_listView->UpdateRow(this, m_member);
}

// --- the list ---

namespace {

// The place in this array is the column number used in UpdateRow and gCbCompare; moving an entry
// means changing both. Widths are in characters, and heading 0 leaves the heading empty.
const CWlanColumn kColumns[] = {
    {0, 3, LVCFMT_IMAGE},
    {IDS_WLAN_AP_COL_NAME, 10, LVCFMT_LEFT},
    {IDS_WLAN_AP_COL_LOCATION, 10, LVCFMT_LEFT},
    {IDS_WLAN_AP_COL_INTERFACE, 8, LVCFMT_LEFT},
    {IDS_WLAN_AP_COL_CLIENTS, 6, LVCFMT_RIGHT},
    {IDS_WLAN_AP_COL_BAND, 7, LVCFMT_LEFT},
    {IDS_WLAN_AP_COL_CHANNEL, 6, LVCFMT_RIGHT},
    {IDS_WLAN_AP_COL_TXPOWER, 7, LVCFMT_RIGHT},
    {IDS_WLAN_AP_COL_NOISE, 8, LVCFMT_RIGHT},
    {IDS_WLAN_AP_COL_LOAD, 6, LVCFMT_RIGHT},
    {IDS_WLAN_AP_COL_TXQUALITY, 6, LVCFMT_RIGHT},
    {IDS_WLAN_AP_COL_RXQUALITY, 6, LVCFMT_RIGHT},
    {IDS_WLAN_AP_COL_ADDRESS, 10, LVCFMT_LEFT},
    {IDS_WLAN_AP_COL_SCAN, 12, LVCFMT_LEFT},
};
constexpr int kColumnCount = sizeof kColumns / sizeof kColumns[0];
// Both image sizes depend on this count: the strip is taken as 22 x 16 = 352 pixels wide and
// stretched to 22 x 20 = 440.
constexpr int kImageCount = 22;

// The number of a value: kind 1, kind 2 without high word, an address in host order, the
// decimal number at the start of a text; 0 otherwise.
int64_t Number(const VarValue* v)
{
    return v ? static_cast<int64_t>(xWlanValueNumber(*v)) : 0;
}
// Signed view of a 32-bit value (transmit power and noise arrive as integers).
int32_t Signed(const VarValue* v)
{
    // The bits are read again as two's complement: 4294967201 becomes -95.
    return static_cast<int32_t>(v ? xWlanValueNumber(*v) : 0);
}
bool Void(const VarValue* v)
{
    // A missing slot counts as void, so callers can pass the result of GetValue unchecked.
    return !v || v->IsVoid();
}
bool IsNumber(const VarValue* v)
{
    // A text made of digits is not a number here, although xWlanValueNumber would convert it.
    return v && (v->type == VAR_UINT32 || v->type == VAR_UINT64 || v->type == VAR_IPADDR);
}

std::string Text(const VarValue* v)
{
    char text[WLAN_VALUE_TEXT_SIZE];
    if (!v)
        return "";
    xWlanValueText(*v, text, sizeof text);
    return text;
}

// The format must hold exactly one %lld conversion, because the number is passed as long long. A
// percent sign in the output is written as %%.
std::string Format(const char* format, int64_t n)
{
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<long long>(n));
    return text;
}

std::string AddressText(const CGroupZwMember* member)
{
    char text[UTIL_IPADDRESS_TEXT_SIZE] = "";
    CDevCommon* device = member ? member->GetDevice() : nullptr;
    // The text is emptied again when the conversion fails, so that nothing half-written is shown.
    if (!device || !device->GetAddress().ToString(text, 0, false))
        text[0] = 0;
    return text;
}

std::string LoadText(unsigned id)
{
    char text[128];
    xUtilLoadString(nullptr, id, text, sizeof text);
    return text;
}

// "-" without interval; "No scan" for 0 or an interval that is not a number; else the
// interval with its unit (seconds without one).
std::string ScanText(const CData* reader)
{
    const VarValue* interval = reader->GetValue(APVAL_SCAN);
    if (Void(interval))
        return "-";
    uint32_t n = xWlanValueNumber(*interval);
    // A text such as "30" converts to 30 but still ends here, and so does a 64-bit interval above
    // 32 bits, because it converts to 0.
    if (!IsNumber(interval) || n == 0)
        return LoadText(IDS_WLAN_NO_SCAN);
    const VarValue* unit = reader->GetValue(APVAL_SCANUNIT);
    // An interval of 5 gives "5 s" with a void unit, and 5 with the text for minutes when the unit
    // is 3.
    if (Void(unit))
        return std::to_string(n) + " s";
    char buffer[64];
    return std::to_string(n) + " " + xWlanMapText(g_mapScanUnit, *unit, buffer, sizeof buffer);
}

}  // namespace

// One strip of 16-pixel images, stretched for the 20-pixel list.
CWlanListImages::CWlanListImages(HWND listView, const char* owner)
{
    // Loaded as a DIB section so that the colours are not converted to those of the display; the
    // mask below must meet the exact magenta.
    HBITMAP strip = static_cast<HBITMAP>(
        LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_WLAN_IMAGES), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!strip) {
        XTRACE(owner, "Missing bitmap %d!", IDB_WLAN_IMAGES);
    } else {
        m_small = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, kImageCount, 0);
        ImageList_AddMasked(m_small, strip, RGB(255, 0, 255));
        HBITMAP wide = static_cast<HBITMAP>(CopyImage(strip, IMAGE_BITMAP, 20 * kImageCount, 20, LR_CREATEDIBSECTION));
        m_normal = ImageList_Create(20, 20, ILC_COLOR24 | ILC_MASK, kImageCount, 0);
        if (wide) {
            ImageList_AddMasked(m_normal, wide, RGB(255, 0, 255));
            DeleteObject(wide);
        }
        // Image lists keep their own copy of the pixels, so the bitmap can go before the list view
        // uses them.
        DeleteObject(strip);
        SendMessageA(listView, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(m_small));
        SendMessageA(listView, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(m_normal));
    }
}

CWlanListImages::~CWlanListImages()
{
    if (m_small)
        ImageList_Destroy(m_small);
    if (m_normal)
        ImageList_Destroy(m_normal);
}

// The base class is constructed before m_images, so the window handle is there when the image
// lists are sent to it.
CListviewAPs::CListviewAPs(HWND parent, HINSTANCE instance, int id)
    : CListview(parent, instance, id, false), m_images(m_hWnd, "CListviewAPs::CListviewAPs")
{
    InsertColumns();
}

void xWlanInsertColumns(CListview* list, const CWlanColumn* columns, int count)
{
    // The low word is the average character width of the system font in pixels: at 8 pixels, a
    // column of width 10 becomes 80 wide.
    int base = LOWORD(GetDialogBaseUnits());
    for (int i = 0; i < count; ++i) {
        std::string heading = columns[i].heading ? LoadText(columns[i].heading) : "";
        LVCOLUMNA column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = columns[i].format;
        column.cx = columns[i].width * base;
        // The structure wants a writable pointer, but inserting only reads the text. The heading
        // string must live until InsertColumn returns.
        column.pszText = const_cast<char*>(heading.c_str());
        column.iSubItem = i;
        list->InsertColumn(i, &column);
    }
}

void CListviewAPs::InsertColumns()
{
    xWlanInsertColumns(this, kColumns, kColumnCount);
}

bool CListviewAPs::CanDrop(HWND tree, HTREEITEM dragged, HTREEITEM target)
{
    // A window that is not a group tree gives a null pointer from the cast, and the drop is
    // refused.
    CTreeviewGroups* groups = dynamic_cast<CTreeviewGroups*>(CControl::FromWindow(tree));
    return groups && groups->IsDropTargetValid(dragged, target, false);
}

int CListviewAPs::InsertRow(CDevZwView* reader)
{
    if (!reader || !reader->GetMember())
        return -1;
    LVITEMA item{};
    item.mask = LVIF_PARAM | LVIF_IMAGE | LVIF_TEXT;
    item.iItem = GetItemCount();
    // The member, not the reader, identifies the row; later updates, removal, moving and sorting
    // all start from this value.
    item.lParam = reinterpret_cast<LPARAM>(reader->GetMember());
    item.iImage = APIMG_NO_ANSWER;
    item.pszText = const_cast<char*>("");
    int row = InsertItem(&item);
    // The row begins with the no-answer image and empty text; this call fills it at once from what
    // the reader already holds.
    if (row >= 0)
        UpdateRow(reader, reader->GetMember());
    return row;
}

// With a name value every column from its value ("-" for a void one); without one the
// interface does not answer: "--" except in the power and quality columns, which keep theirs.
bool CListviewAPs::UpdateRow(CDevZwView* reader, CGroupZwMember* member)
{
    // Searched on every update, because sorting and deletion change row numbers. A member without
    // a row in this list gives false.
    int row = FindItemByLParam(reinterpret_cast<LPARAM>(member));
    if (row < 0 || !reader)
        return false;
    const VarValue* name = reader->GetValue(APVAL_NAME);
    bool answering = !Void(name);
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iImage = answering ? APIMG_ANSWERING : APIMG_NO_ANSWER;
    SetItem(&item);
    // Name and address come from the member and its device, not from the reader's slots, so they
    // are filled even when the interface does not answer.
    SetItemText(row, 1, member->GetName() ? member->GetName() : "");
    SetItemText(row, 12, AddressText(member).c_str());
    if (!answering) {
        for (int column : {2, 3, 4, 5, 6, 13})
            SetItemText(row, column, "--");
        return true;
    }
    auto v = [&](uint32_t position) { return reader->GetValue(position); };
    // The text argument is built before the void test runs, so each expression passed in must cope
    // with a void or missing value by itself.
    auto orDash = [&](uint32_t position, const std::string& text) { return Void(v(position)) ? std::string("-") : text; };
    char band[32];
    SetItemText(row, 2, orDash(APVAL_LOCATION, Text(v(APVAL_LOCATION))).c_str());
    SetItemText(row, 3, orDash(APVAL_IFNAME, Text(v(APVAL_IFNAME))).c_str());
    SetItemText(row, 4, orDash(APVAL_CLIENTS, Format("%lld", Number(v(APVAL_CLIENTS)))).c_str());
    // The band value is dereferenced for the map, hence its own void test inside the argument.
    SetItemText(row, 5,
                orDash(APVAL_BAND, Void(v(APVAL_BAND)) ? "" : xWlanMapText(g_mapBand, *v(APVAL_BAND), band, sizeof band))
                    .c_str());
    SetItemText(row, 6, orDash(APVAL_CHANNEL, Format("%lld", Number(v(APVAL_CHANNEL)))).c_str());
    SetItemText(row, 7, orDash(APVAL_TXPOWER, Format("%lld dBm", Signed(v(APVAL_TXPOWER)))).c_str());
    SetItemText(row, 8, orDash(APVAL_NOISE, Format("%lld", Signed(v(APVAL_NOISE)))).c_str());
    SetItemText(row, 9, orDash(APVAL_LOAD, Format("%lld %%", Number(v(APVAL_LOAD)))).c_str());
    // The value counts thousandths that reduce the quality: 0 shows 100 %, and 25 gives (1000 -
    // 25) / 10 = 97 % because the division drops the rest.
    SetItemText(row, 10, orDash(APVAL_TXQUALITY, Format("%lld %%", (1000 - Number(v(APVAL_TXQUALITY))) / 10)).c_str());
    SetItemText(row, 11, orDash(APVAL_RXQUALITY, Format("%lld %%", (1000 - Number(v(APVAL_RXQUALITY))) / 10)).c_str());
    SetItemText(row, 13, ScanText(reader).c_str());
    return true;
}

void CListviewAPs::RemoveUnselectedItems()
{
    // The index advances only for rows that stay; after a deletion the next row has moved to the
    // same index.
    for (int row = 0; row < GetItemCount();) {
        if (IsItemSelected(row)) {
            ++row;
            continue;
        }
        CGroupZwMember* member = reinterpret_cast<CGroupZwMember*>(GetItemLParam(row));
        if (!member) {
            XTRACE("CListviewAPs::RemoveUnselectedItems", "Missing group member!");
            ++row;
            continue;
        }
        CDevZwView* reader = member->GetInterfaceReader();
        if (!reader) {
            XTRACE("CListviewAPs::RemoveUnselectedItems", "Missing AP view object!");
            ++row;
            continue;
        }
        if (CListviewAPs* list = reader->GetListView())
            list->DeleteItemByLParam(reinterpret_cast<LPARAM>(member));
        // Without its list pointer the reader keeps collecting values, but UpdateFinished no
        // longer looks for a row.
        reader->SetListView(nullptr);
    }
}

// The two function pointers carry what differs between lists: make creates a folder of the right
// class for a target that has none, and member turns a row's lParam into the common member type.
// All checks on source and target come before the first member moves.
void xWlanMoveSelectedMembers(CListview* list, HWND tree, HTREEITEM target, int32_t type, CGroupCommon* (*make)(),
                              CGroupMemberCommon* (*member)(LPARAM), const char* owner)
{
    CTreeviewGroups* groups = dynamic_cast<CTreeviewGroups*>(CControl::FromWindow(tree));
    CGroupCommon* source = groups ? groups->GetGroup(nullptr) : nullptr;
    if (!source) {
        XTRACE(owner, "Missing group!");
        return;
    }
    if (source->GetType() != type) {
        XTRACE(owner, "Wrong group type!");
        return;
    }
    CGroupCommon* to = groups->GetGroup(target);
    if (!to) {
        to = make();
        // Until it is bound, the new group belongs to this function, so it is deleted when binding
        // fails.
        if (!groups->BindGroup(to, target)) {
            delete to;
            return;
        }
    }
    if (to->GetType() != type)
        return;
    // a skipped row is deselected, so that the walk goes on with the next selected row
    for (int row = list->GetNextSelectedItem(-1); row >= 0; row = list->GetNextSelectedItem(-1)) {
        CGroupMemberCommon* moved = member(list->GetItemLParam(row));
        if (!moved) {
            XTRACE(owner, "Missing group member!");
            ListView_SetItemState(list->GetHwnd(), row, 0, LVIS_SELECTED);
            continue;
        }
        // only the selected folder's own members move
        if (moved->GetGroup() != source) {
            XTRACE(owner, "The member is not in the selected folder!");
            ListView_SetItemState(list->GetHwnd(), row, 0, LVIS_SELECTED);
            continue;
        }
        moved->BecomeInvisible();
        // A member is inserted in the target only after its old folder has let it go, so it does
        // not end up in two folders.
        if (!source->DetachGroupMember(moved)) {
            XTRACE(owner, "Can't detach the member from its folder!");
            continue;
        }
        to->InsertGroupMember(moved);
    }
    // The target's count is brought up to date once after the loop, not for each member.
    to->SetCTreeviewItemNumberOfMembers();
}

void CListviewAPs::MoveSelectedItems(HWND tree, HTREEITEM target)
{
    xWlanMoveSelectedMembers(
        this, tree, target, GROUP_AP, [] { return static_cast<CGroupCommon*>(new CGroupZw()); },
        [](LPARAM data) { return static_cast<CGroupMemberCommon*>(reinterpret_cast<CGroupZwMember*>(data)); },
        "CListviewAPs::MoveSelectedItems");
}

void CListviewAPs::Sort()
{
    SortItems(gCbCompare, -1, false);
}

// Static because the list view calls it as a plain function; the third argument brings back the
// list object, which supplies the sort column and direction. Rows whose member or reader is
// missing compare as equal.
int CALLBACK CListviewAPs::gCbCompare(LPARAM a, LPARAM b, LPARAM list)
{
    const CListviewAPs* self = reinterpret_cast<const CListviewAPs*>(list);
    const CGroupZwMember* ma = reinterpret_cast<const CGroupZwMember*>(a);
    const CGroupZwMember* mb = reinterpret_cast<const CGroupZwMember*>(b);
    if (!self || !ma || !mb || !ma->GetInterfaceReader() || !mb->GetInterfaceReader())
        return 0;
    const CData* ra = ma->GetInterfaceReader();
    const CData* rb = mb->GetInterfaceReader();
    auto text = [](const VarValue* v) { return Text(v); };
    auto textCompare = [&](uint32_t position) {
        const VarValue* va = ra->GetValue(position);
        const VarValue* vb = rb->GetValue(position);
        // Only a missing slot or a string without text is absent here. A void value goes on to the
        // comparison as an empty text, so it also comes before filled ones. The comparison ignores
        // case.
        bool na = !va || (va->type == VAR_STRING && !va->Text());
        bool nb = !vb || (vb->type == VAR_STRING && !vb->Text());
        if (na || nb)
            return na == nb ? 0 : na ? -1 : 1;
        return lstrcmpiA(text(va).c_str(), text(vb).c_str());
    };
    auto difference = [&](uint32_t position) {
        // power and noise are signed numbers
        bool signedValue = position == APVAL_TXPOWER || position == APVAL_NOISE;
        // Subtracting in 64 bits avoids overflow over the whole 32-bit range, and reducing the
        // result to -1, 0 or 1 avoids cutting it to int. A noise of -95 against -60 differs by -35
        // and sorts first.
        int64_t d = signedValue ? int64_t{Signed(ra->GetValue(position))} - Signed(rb->GetValue(position))
                                : Number(ra->GetValue(position)) - Number(rb->GetValue(position));
        return d < 0 ? -1 : d > 0 ? 1 : 0;
    };
    int result = 0;
    switch (self->GetSortColumn()) {
    case 0: {
        // without a name value the address stands in and sorts before the named rows
        bool named_a = !Void(ra->GetValue(APVAL_NAME));
        bool named_b = !Void(rb->GetValue(APVAL_NAME));
        if (named_a != named_b)
            result = named_a ? 1 : -1;
        else if (named_a)
            result = lstrcmpiA(text(ra->GetValue(APVAL_NAME)).c_str(), text(rb->GetValue(APVAL_NAME)).c_str());
        else
            result = lstrcmpiA(AddressText(ma).c_str(), AddressText(mb).c_str());
        break;
    }
    case 1: result = textCompare(APVAL_NAME); break;
    case 2: result = textCompare(APVAL_LOCATION); break;
    case 3: result = textCompare(APVAL_IFNAME); break;
    // Compares the stored value and not the label, so the order follows the band numbers 1, 2, 3.
    case 5: result = textCompare(APVAL_BAND); break;
    case 4: result = difference(APVAL_CLIENTS); break;
    case 6: result = difference(APVAL_CHANNEL); break;
    case 7: result = difference(APVAL_TXPOWER); break;
    case 8: result = difference(APVAL_NOISE); break;
    case 9: result = difference(APVAL_LOAD); break;
    case 13: result = difference(APVAL_SCAN); break;
    // Negated because the cell shows the complement: stored values 25 and 100 appear as 97 % and
    // 90 %, so the smaller one must rank higher.
    case 10: result = -difference(APVAL_TXQUALITY); break;
    case 11: result = -difference(APVAL_RXQUALITY); break;
    case 12: {
        const CIPAddressPort& x = ma->GetDevice()->GetAddress();
        const CIPAddressPort& y = mb->GetDevice()->GetAddress();
        result = x > y ? 1 : x < y ? -1 : 0;
        break;
    }
    default: result = 0;
    }
    // Every case above is written for ascending order; direction 1 turns the sign, and equal rows
    // stay equal.
    return self->GetSortDirection() == 1 ? -result : result;
}
