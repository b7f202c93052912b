// The radio field optimisation dialog: its small layout until tag groups arrive, the walk of
// the groups, the start SET and the close that waits for a running request.
#include "views/ZmCRadioFieldOptimization.h"

#include <cstdio>
#include <cstring>

#include "app/common/ZmProcess.h"
#include "source/zmobjdev.h"
#include "source/zmsnmpdirect.h"
#include "util/umisc.h"
#include "util/uresource.h"
#include "util/utrace.h"
#include "views/ZmCRadioFieldOptimization_res.h"
#include "views/zmdialogkind.h"
#include "views/zmplugin.h"
#include "views/zmviewaccess.h"

// Reads tag group names over SNMP, offers them as check box rows and writes one text value that
// starts the optimisation. The SNMP callbacks leave the controls alone and hand their results over
// as window messages, which OnMessage passes to the handlers. WM_INITDIALOG measures the template
// before shrinking it and then starts the walk; group messages fill the list, and the end message
// decides on the full layout. Execute starts the SET, and the handler of its end posts WM_CLOSE.
// Group names travel as heap copies whose owner changes from callback to message to handler.
UTIL_TRACE_MODULE("ZmCRadioFieldOptimization.cpp", "Skyra")

namespace {

const char kLink[] = "plgnRadioFieldOptimization";

// The constructor and the search in xRadioFieldOptiDevViewShow must use this same list, or a
// dialog that is already open would not be found.
CListWindow& Windows()
{
    return xPluginWindowList(PLUGIN_KIND_RADIOFIELDOPTI);
}

// Moves the control up by that many pixels and keeps its size; rc is in the dialog's client
// coordinates.
void Place(HWND dialog, int id, const RECT& rc, int up)
{
    SetWindowPos(GetDlgItem(dialog, id), nullptr, rc.left, rc.top - up, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// ---------------------------------------------------------------- CListviewTagGroups

CListviewTagGroups::CListviewTagGroups(HWND dialog, HINSTANCE module, int id) : CListview(dialog, module, id)
{
    // The first argument is the mask, so other extended styles of the control stay as they are.
    SendMessageA(m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
}

// The names can be reached only through the rows' item data, so this must run while the control
// still exists and has its rows.
CListviewTagGroups::~CListviewTagGroups()
{
    for (int i = 0; m_hWnd && i < GetItemCount(); ++i)
        delete[] reinterpret_cast<char*>(GetItemLParam(i));
}

void CListviewTagGroups::InsertColumns()
{
    LVCOLUMNA column = {};
    column.mask = LVCF_WIDTH;
    // The low word is the average character width of the system font: 8 pixels give a column of
    // 640.
    column.cx = LOWORD(GetDialogBaseUnits()) * 80;
    InsertColumn(0, &column);
}

// The row gets its own copy, so the caller keeps ownership of name. A failed insert leaves no row
// to free the copy later, hence the delete at the end.
void CListviewTagGroups::AddGroup(const char* name)
{
    char* copy = new char[std::strlen(name) + 1];
    std::strcpy(copy, name);
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    item.iItem = GetItemCount();
    item.pszText = copy;
    item.lParam = reinterpret_cast<LPARAM>(copy);
    // State image 1 is the empty check box and 2 the ticked one; a new group starts unchecked.
    item.state = INDEXTOSTATEIMAGEMASK(1);
    item.stateMask = LVIS_STATEIMAGEMASK;
    if (InsertItem(&item) < 0)
        delete[] copy;
}

std::string CListviewTagGroups::CheckedGroups() const
{
    std::string groups;
    for (int i = 0; i < GetItemCount(); ++i) {
        UINT state = static_cast<UINT>(SendMessageA(m_hWnd, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK));
        if ((state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(1))
            continue;
        // The prefix goes in front of the first checked name only. With rows A, B and C and B
        // unchecked, the text grows from "-g A" to "-g A,C".
        groups += groups.empty() ? "-g " : ",";
        groups += reinterpret_cast<const char*>(GetItemLParam(i));
    }
    return groups;
}

// ---------------------------------------------------------------- CCreateWndRadioFieldOpti

CCreateWndRadioFieldOpti::CCreateWndRadioFieldOpti(const WndCreateInfo& create, const char* title)
    : CViewDialog(create, title, kLink, Windows())
{
}

// Normally null by now, because WM_DESTROY has deleted the list and cleared the pointer; otherwise
// the object is freed here.
CCreateWndRadioFieldOpti::~CCreateWndRadioFieldOpti()
{
    delete m_list;
}

INT_PTR CCreateWndRadioFieldOpti::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: return OnMsg_WM_INITDIALOG();
    case WM_COMMAND: return OnMsg_WM_COMMAND(LOWORD(wParam));
    case WM_CLOSE: return OnMsg_WM_CLOSE();
    case WM_DESTROY: return OnMsg_WM_DESTROY();
    case WM_APP_RFO_GROUP: return OnMsg_WM_APP_RFO_GROUP(reinterpret_cast<char*>(lParam));
    case WM_APP_RFO_GROUPS_DONE: return OnMsg_WM_APP_RFO_GROUPS_DONE();
    case WM_APP_RFO_STARTED: return OnMsg_WM_APP_RFO_STARTED(lParam);
    default: return FALSE;
    }
}

INT_PTR CCreateWndRadioFieldOpti::OnMsg_WM_INITDIALOG()
{
    HWND dialog = Hwnd();
    InitDialog(IDI_RADIOFIELDOPTI);
    CheckRadioButton(dialog, IDC_RFO_ALL, IDC_RFO_SELECTED, IDC_RFO_ALL);
    // Stays disabled until the first group message arrives, so without groups the choice remains
    // on all.
    EnableWindow(GetDlgItem(dialog, IDC_RFO_SELECTED), FALSE);
    ShowWindow(GetDlgItem(dialog, IDC_RFO_TEXT_GROUPS), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, IDC_RFO_LIST), SW_HIDE);
    m_list = new CListviewTagGroups(dialog, g_skyra.instance, IDC_RFO_LIST);
    m_list->InsertColumns();
    // the small layout: without the list view's height and 8 pixels more
    m_groupBox = xPluginChildRect(dialog, IDC_RFO_GROUPS);
    // These rectangles are taken before anything moves. Layout works from them and not from
    // current positions, so repeated calls do not add up.
    m_execute = xPluginChildRect(dialog, IDC_RFO_EXECUTE);
    m_cancelButton = xPluginChildRect(dialog, IDCANCEL);
    RECT window, list = xPluginChildRect(dialog, IDC_RFO_LIST);
    GetWindowRect(dialog, &window);
    m_size = {window.right - window.left, window.bottom - window.top};
    m_shrink = list.bottom - list.top + 8;
    Layout(false);
    EnableWindow(GetDlgItem(dialog, IDC_RFO_LIST), FALSE);
    EnableWindow(GetDlgItem(dialog, IDC_RFO_EXECUTE), FALSE);  // until the groups are read
    // Comes last because the messages it leads to need m_list and the saved measures.
    TagGroupLoad();
    return TRUE;
}

// Switches between the template's size and the small one. With a list 120 pixels high m_shrink is
// 128: a window of 300 becomes 172, the group box loses 128 at its bottom and both buttons move up
// by 128. With full set, up is 0 and the template's measures return.
void CCreateWndRadioFieldOpti::Layout(bool full)
{
    HWND dialog = Hwnd();
    const int up = full ? 0 : m_shrink;
    RECT box = m_groupBox;
    box.bottom -= up;
    Place(dialog, IDC_RFO_GROUPS, box, 0);
    Place(dialog, IDC_RFO_EXECUTE, m_execute, up);
    Place(dialog, IDCANCEL, m_cancelButton, up);
    SetWindowPos(dialog, nullptr, 0, 0, m_size.cx, m_size.cy - up, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CCreateWndRadioFieldOpti::TagGroupLoad()
{
    const ObjOid* found = Uses(0);
    // Without the OID no walk runs, so the end message is posted here; its handler enables
    // Execute, which would otherwise stay disabled.
    if (!found) {
        XTRACE("CCreateWndRadioFieldOpti::TagGroupLoad", "Missing OIDs!");
        PostMessageA(Hwnd(), WM_APP_RFO_GROUPS_DONE, 0, 0);
        return;
    }
    ObjOid* entry = const_cast<ObjOid*>(found);
    // StartGet receives this same entry, so the field has to be set before the call.
    entry->fixedLength = entry->length;
    StartGet(entry, 1, true, gTagGroupSet, gTagGroupDone);
}

// The argument is the dialog's window handle. Each name is copied because the message is handled
// later, when the columns of this call can no longer be relied on.
void CCreateWndRadioFieldOpti::gTagGroupSet(void* argument, SnmpLibColumn* columns, int32_t count, const VarValue*)
{
    HWND dialog = static_cast<HWND>(argument);
    for (int32_t i = 0; i < count; ++i) {
        if (columns[i].column != 1) {
            XTRACE("CCreateWndRadioFieldOpti::gTagGroupSet", "Unknown index!");
            continue;
        }
        char* name = new char[std::strlen(columns[i].text) + 1];
        std::strcpy(name, columns[i].text);
        // A posted name belongs to the message's receiver; if posting fails nobody else will free
        // it.
        if (!PostMessageA(dialog, WM_APP_RFO_GROUP, 0, reinterpret_cast<LPARAM>(name)))
            delete[] name;
    }
}

// The status is dropped: a failed walk ends like an empty one, and the handler goes by the rows
// that arrived.
void CCreateWndRadioFieldOpti::gTagGroupDone(HWND window, void* argument, int32_t)
{
    EndGet(window, argument, WM_APP_RFO_GROUPS_DONE, 0, 0);
}

// Takes over the name from the message. AddGroup makes its own copy, so this one is freed right
// after.
INT_PTR CCreateWndRadioFieldOpti::OnMsg_WM_APP_RFO_GROUP(char* name)
{
    if (!name)
        return TRUE;
    m_list->AddGroup(name);
    delete[] name;
    EnableWindow(GetDlgItem(Hwnd(), IDC_RFO_SELECTED), TRUE);
    return TRUE;
}

INT_PTR CCreateWndRadioFieldOpti::OnMsg_WM_APP_RFO_GROUPS_DONE()
{
    HWND dialog = Hwnd();
    if (m_list->GetItemCount() > 0) {
        Layout(true);
        ShowWindow(GetDlgItem(dialog, IDC_RFO_TEXT_NOGROUPS), SW_HIDE);
        ShowWindow(GetDlgItem(dialog, IDC_RFO_TEXT_GROUPS), SW_SHOW);
        ShowWindow(GetDlgItem(dialog, IDC_RFO_LIST), SW_SHOW);
    }
    // Enabled with or without groups; without them the start sends an empty text.
    EnableWindow(GetDlgItem(dialog, IDC_RFO_EXECUTE), TRUE);
    SetFocus(GetDlgItem(dialog, IDC_RFO_EXECUTE));
    return TRUE;
}

INT_PTR CCreateWndRadioFieldOpti::OnMsg_WM_COMMAND(WORD id)
{
    HWND dialog = Hwnd();
    switch (id) {
    case IDC_RFO_ALL:
    case IDC_RFO_SELECTED:
        // Runs for a click on either button, so the list follows the current choice in both
        // directions.
        EnableWindow(GetDlgItem(dialog, IDC_RFO_LIST), IsDlgButtonChecked(dialog, IDC_RFO_SELECTED) == BST_CHECKED);
        return TRUE;
    case IDC_RFO_EXECUTE:
        // Keeps a second click from starting another SET. The check state of a disabled button can
        // still be read, so RadioFieldOptiStart sees the choice made before.
        for (int control : {IDC_RFO_EXECUTE, IDC_RFO_SELECTED, IDC_RFO_LIST})
            EnableWindow(GetDlgItem(dialog, control), FALSE);
        RadioFieldOptiStart();
        return TRUE;
    case IDCANCEL: Close(); return TRUE;
    default: return FALSE;
    }
}

void CCreateWndRadioFieldOpti::RadioFieldOptiStart()
{
    HWND dialog = Hwnd();
    const ObjOid* node = Uses(1);
    if (!node) {
        XTRACE("CCreateWndRadioFieldOpti::RadioFieldOptiStart", "Missing OIDs!");
        return;
    }
    CSNMPUser* access = ActionAccess();
    if (!access)
        return;
    // The choice "all" is sent as an empty text, the checked groups as the "-g" list.
    const std::string text =
        IsDlgButtonChecked(dialog, IDC_RFO_SELECTED) == BST_CHECKED ? m_list->CheckedGroups() : std::string();
    SnmpLibSetValue* values = new SnmpLibSetValue[1]();
    values[0].column = 0;
    values[0].value.SetText(text.c_str());
    StartSet(*access, node, values, 1, gStartDone);
    // Only the access data is freed here; the values array is left to the request.
    delete access;
}

void CCreateWndRadioFieldOpti::gStartDone(HWND window, void* argument, int32_t status)
{
    EndSet(window, argument, WM_APP_RFO_STARTED, 1, status);
}

INT_PTR CCreateWndRadioFieldOpti::OnMsg_WM_APP_RFO_STARTED(LPARAM status)
{
    // a close that came after the SET's end was posted: the box no longer belongs to anything
    if (Closing())
        return TRUE;
    // A failure only adds the message box; the dialog closes in both cases.
    if (status != 0) {
        XTRACE("CCreateWndRadioFieldOpti::OnMsg_WM_APP_RFO_STARTED", "Start radio field optimization failed: %i",
               static_cast<int>(status));
        xViewMessageBox(Hwnd(), MAKEINTRESOURCEA(IDS_RFO_FAILED), nullptr, MB_OK, IDI_HAND);
    }
    PostMessageA(Hwnd(), WM_CLOSE, 0, 0);
    return TRUE;
}

INT_PTR CCreateWndRadioFieldOpti::OnMsg_WM_DESTROY()
{
    // groups that came after the record's last use
    MSG msg;
    // Messages still queued are discarded with the window, and their names would leak. The range
    // holds just the group message, so others stay queued.
    while (PeekMessageA(&msg, Hwnd(), WM_APP_RFO_GROUP, WM_APP_RFO_GROUP, PM_REMOVE))
        delete[] reinterpret_cast<char*>(msg.lParam);
    // the rows' names are freed while the list view still has its rows
    delete m_list;
    // Keeps the destructor from deleting the list a second time.
    m_list = nullptr;
    return CViewDialog::OnMsg_WM_DESTROY();
}

// ---------------------------------------------------------------- entry points

HWND xRadioFieldOptiDevViewShow(HWND mainWindow, ObjDevice* device, const char* name, BYTE show)
{
    if (!device) {
        XTRACE("xRadioFieldOptiDevViewShow", "Missing device structure!");
        return nullptr;
    }
    // One dialog per main window and device: a further call raises the open one and returns its
    // handle.
    if (HWND open = Windows().FindWindowA(mainWindow, nullptr, device)) {
        xPluginWindowRaise(open);
        return open;
    }
    char title[320];
    xViewDialogTitle(mainWindow, IDS_RFO_TITLE, name, title, sizeof title);
    WndCreateInfo create;
    WndCreateInfoInit(&create, mainWindow, device, name);
    auto* dialog = new CCreateWndRadioFieldOpti(create, title);
    // Released before the window is created, so nothing below may use create.
    WndCreateInfoFree(&create);
    HWND window = xPluginDialogCreate(dialog, PLUGIN_KIND_RADIOFIELDOPTI, g_skyra.instance, IDD_RADIOFIELDOPTI, show);
    if (!window) {
        XTRACE("xRadioFieldOptiDevViewShow", "Creating window failed!");
        return nullptr;
    }
    return window;
}

namespace {

HWND OpenRadioFieldOpti(const PluginOpenArgs& args)
{
    return xRadioFieldOptiDevViewShow(args.mainWindow, args.device, args.title, args.show);
}

}  // namespace

void xRadioFieldOptiInstall()
{
    // The kind must be the one Windows() asks for, so that dialogs opened through the dispatcher
    // are searched in the right list.
    PluginDialogKind<PLUGIN_KIND_RADIOFIELDOPTI>::Install(OpenRadioFieldOpti);
}
