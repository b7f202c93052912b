// The finder's result list.
#include "discovery/CDfListview.h"

#include <cstdio>
#include <cstring>

#include "discovery/CDeviceFind.h"
#include "discovery/DeviceFind_res.h"
#include "util/uresource.h"

#ifndef LVS_EX_AUTOCHECKSELECT
#define LVS_EX_AUTOCHECKSELECT 0x08000000
#endif

namespace NsUtilCpp {

namespace {

// A list view keeps the state image index in bits 12 to 15 of the item state, so these are 0x1000
// and 0x2000. With LVS_EX_CHECKBOXES, image 1 is the empty box and image 2 the ticked one.
const UINT kUnchecked = INDEXTOSTATEIMAGEMASK(1);
const UINT kChecked = INDEXTOSTATEIMAGEMASK(2);

}  // namespace

CDfListview::CDfListview(HWND page, HINSTANCE instance, int controlId)
    : CListview(page, instance, controlId), m_page(page)
{
    if (m_hWnd)
        CreateColumns();
}

CDfListview::~CDfListview() = default;

void CDfListview::CreateColumns()
{
    // The entries must stay in the order of the DFCOL_ constants: the array index becomes the
    // subitem number, which RowText later switches on.
    struct Column {
        unsigned text;
        int units;
    } const columns[DFCOL_COUNT] = {
        {IDS_DEVFIND_COL_NAME, 16},   {IDS_DEVFIND_COL_TYPE, 18}, {IDS_DEVFIND_COL_ADDRESS, 18},
        {IDS_DEVFIND_COL_SERIAL, 14}, {IDS_DEVFIND_COL_MAC, 11},  {IDS_DEVFIND_COL_VERSION, 12},
    };
    // The low word is the average character width of the system font, so widths are in characters:
    // with 8 pixels per character, the name column gets 16 * 8 = 128 pixels.
    const int unit = LOWORD(GetDialogBaseUnits());
    for (int i = 0; i < DFCOL_COUNT; ++i) {
        char text[64];
        xUtilLoadString(m_hInst, columns[i].text, text, sizeof text);
        LVCOLUMNA c = {};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        c.pszText = text;
        c.cx = columns[i].units * unit;
        c.iSubItem = i;
        InsertColumn(i, &c);
    }
}

namespace {

// Whether a list view with these styles checks a row when it is selected: a control may keep
// the style bit without acting on it (Wine).
bool ChecksOnSelect(HWND parent, HINSTANCE instance, DWORD styles)
{
    // Without WS_VISIBLE the probe never shows, and the real list is not disturbed by the test.
    HWND probe = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT, 0, 0, 10, 10, parent, nullptr, instance,
                                 nullptr);
    if (!probe)
        return false;
    SendMessageA(probe, LVM_SETEXTENDEDLISTVIEWSTYLE, styles, styles);
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.pszText = const_cast<char*>("");
    SendMessageA(probe, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    LVITEMA state = {};
    // The row starts explicitly unchecked, so a ticked image read back below can only come from
    // the selection made in between.
    state.stateMask = LVIS_STATEIMAGEMASK;
    state.state = INDEXTOSTATEIMAGEMASK(1);
    SendMessageA(probe, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    SendMessageA(probe, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    UINT image = static_cast<UINT>(SendMessageA(probe, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK));
    DestroyWindow(probe);
    return (image & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
}

}  // namespace

// Decides who links ticks to selection. When the control does it itself, m_syncChecks stays false
// and OnNotify leaves changes alone; otherwise SyncCheckAndSelection does the work. The style is
// read back because a control may drop bits it does not know, and the probe is built only if the
// bit survived.
void CDfListview::SetListStyles(bool vistaOrLater)
{
    DWORD styles = LVS_EX_CHECKBOXES | LVS_EX_DOUBLEBUFFER;
    if (vistaOrLater)
        styles |= LVS_EX_BORDERSELECT | LVS_EX_SIMPLESELECT | LVS_EX_TRANSPARENTSHADOWTEXT | LVS_EX_AUTOCHECKSELECT;
    SendMessageA(m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, styles, styles);
    DWORD kept = static_cast<DWORD>(SendMessageA(m_hWnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    m_syncChecks = !vistaOrLater || !(kept & LVS_EX_AUTOCHECKSELECT) || !ChecksOnSelect(m_page, m_hInst, styles);
}

// Gives both the cell text and the sort key, so sorting follows what the user sees. Text longer
// than the buffer is cut but still terminated, and an unknown column gives an empty string.
void CDfListview::RowText(const CDeviceBase* d, int column, char* buffer, size_t size)
{
    const char* text = "";
    char address[UTIL_IPADDRESS_TEXT_SIZE] = "";
    switch (column) {
    case DFCOL_NAME: text = d->name; break;
    case DFCOL_TYPE: text = d->extendedName; break;
    case DFCOL_ADDRESS:
        if (d->addressKind == DEVICE_ADDRESS_PORT)
            snprintf(address, sizeof address, "%.15s", d->address.portName);
        else
            d->address.ip.ToString(address, 0, false);
        text = address;
        break;
    case DFCOL_SERIAL: text = d->serial; break;
    case DFCOL_MAC: text = d->mac; break;
    case DFCOL_VERSION: text = d->versionNumber; break;
    default: break;
    }
    snprintf(buffer, size, "%s", text);
}

// Appends a ticked row and returns its index, or -1 on failure. The row keeps only the device
// pointer, which FindDevice and gCbCompare use later, so the device must outlive its row.
int CDfListview::AddDevice(CDeviceBase* device)
{
    if (!device || !m_hWnd)
        return -1;
    char text[128];
    RowText(device, DFCOL_NAME, text, sizeof text);
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = GetItemCount();
    item.pszText = text;
    item.lParam = reinterpret_cast<LPARAM>(device);
    int row = InsertItem(&item);
    if (row < 0)
        return -1;
    // Column 0 was filled by the insertion; subitems can only be set once the row exists.
    for (int column = 1; column < DFCOL_COUNT; ++column) {
        RowText(device, column, text, sizeof text);
        SetItemText(row, column, text);
    }
    LVITEMA state = {};
    state.stateMask = LVIS_STATEIMAGEMASK;
    state.state = kChecked;
    SendMessageA(m_hWnd, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
    return row;
}

void CDfListview::SetAllChecks(bool check)
{
    LVITEMA state = {};
    state.stateMask = LVIS_STATEIMAGEMASK;
    state.state = check ? kChecked : kUnchecked;
    // An index of -1 applies the state to every row in one call.
    SendMessageA(m_hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
}

// Any image other than the empty box counts as checked.
bool CDfListview::IsChecked(int row) const
{
    UINT state = static_cast<UINT>(SendMessageA(m_hWnd, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK));
    return (state & LVIS_STATEIMAGEMASK) != kUnchecked;
}

int CDfListview::FindDevice(const CDeviceBase* device) const
{
    return FindItemByLParam(reinterpret_cast<LPARAM>(device));
}

// The list view passes the lParam of two rows, here device pointers. The comparison is bytewise,
// so case matters and a serial "10" sorts before "9". Sort direction 1 reverses the result.
int CALLBACK CDfListview::gCbCompare(LPARAM first, LPARAM second, LPARAM list)
{
    const CDfListview* self = reinterpret_cast<const CDfListview*>(list);
    char a[128], b[128];
    RowText(reinterpret_cast<const CDeviceBase*>(first), self->GetSortColumn(), a, sizeof a);
    RowText(reinterpret_cast<const CDeviceBase*>(second), self->GetSortColumn(), b, sizeof b);
    int order = std::strcmp(a, b);
    if (order == 0)
        return 0;
    order = order < 0 ? -1 : 1;
    return self->GetSortDirection() == 1 ? -order : order;
}

// Brings tick and selection of one row into line after either changes. Setting the state can raise
// another change notice, but by then both agree and it returns, which ends the loop. Selecting an
// unticked row, for example, sets 0x2000; the follow-up notice sees selected and checked both
// true.
void CDfListview::SyncCheckAndSelection(const NMLISTVIEW* change)
{
    // A negative index means the change concerns all items, so there is no single row to adjust.
    if (!(change->uChanged & LVIF_STATE) || change->iItem < 0)
        return;
    const bool wasSelected = (change->uOldState & LVIS_SELECTED) != 0;
    const bool selected = (change->uNewState & LVIS_SELECTED) != 0;
    const UINT oldImage = change->uOldState & LVIS_STATEIMAGEMASK, newImage = change->uNewState & LVIS_STATEIMAGEMASK;
    const bool checked = newImage != kUnchecked;
    LVITEMA state = {};
    // Selection is tested first, so it wins if both changed at once. In the other branch, an old
    // image of 0 means the row is just getting its first box, not being toggled.
    if (selected != wasSelected) {
        if (selected == checked)
            return;
        state.stateMask = LVIS_STATEIMAGEMASK;
        state.state = selected ? kChecked : kUnchecked;
    } else if (oldImage != newImage && oldImage != 0) {
        if (selected == checked)
            return;
        state.stateMask = LVIS_SELECTED;
        state.state = checked ? LVIS_SELECTED : 0;
    } else {
        return;
    }
    SendMessageA(m_hWnd, LVM_SETITEMSTATE, change->iItem, reinterpret_cast<LPARAM>(&state));
}

void CDfListview::OnNotify(const NMHDR* header)
{
    if (header->code == LVN_COLUMNCLICK) {
        // the first click on a column sorts ascending, the next ones swap the direction
        SortItems(gCbCompare, reinterpret_cast<const NMLISTVIEW*>(header)->iSubItem, GetSortDirection() != 2);
    } else if (header->code == LVN_ITEMCHANGED && m_syncChecks) {
        SyncCheckAndSelection(reinterpret_cast<const NMLISTVIEW*>(header));
    }
}

LRESULT CDfListview::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The high word is the mouse message, which is 0 when a menu is active. Returning TRUE stops
    // further cursor processing, so the arrow stays.
    if (msg == WM_SETCURSOR && HIWORD(lParam) != 0) {
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return TRUE;
    }
    // Bit 30 is set when the key was already down, so holding Ctrl+A posts the command once rather
    // than on each repeat.
    if (msg == WM_KEYDOWN && wParam == 'A' && (GetKeyState(VK_CONTROL) & 0x8000) && !(lParam & (1 << 30))) {
        PostMessageA(m_page, WM_COMMAND, IDM_DEVFIND_CHECK_ALL, 0);
        return 0;
    }
    return DefProc(msg, wParam, lParam);
}

}  // namespace NsUtilCpp
