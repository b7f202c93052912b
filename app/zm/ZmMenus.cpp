// Context and device menus from the actions of the description files (see ZmMenus.h).
#include "app/zm/ZmMenus.h"

#include "app/common/ZmDlg.h"
#include "app/zm/ZmCWndZm.h"
#include "app/zm/ZmPoll.h"
#include "source/zmaction.h"
#include "source/zmobject.h"
#include "util/umapping.h"
#include "util/utrace.h"

// Turns the menu actions of a device's tree items into Win32 menu entries and runs the one the
// user picks. The fill functions walk the actions of an item's current state and store the plain
// ObjAction pointer as the entry's data; xDoContextMenuAction gets it back from the command id.
// The menus don't own the actions, and a device can change or go while a menu still holds them, so
// a choice is first compared with the device's present items. Submenu entries also need the item's
// menuMap, which leads from the id to the child they came from.
UTIL_TRACE_MODULE("ZmMenus.cpp", "Skyra")

namespace {

// Id 0 means unknown in ZmDeviceCommandId, so no word here may have it. AddDeviceEntries skips an
// action whose command word is not in this table.
const CMapStrInt kDeviceCommands[] = {
    {"NEW", 28200},           {"DEL", 28201},          {"FIND", 28202},
    {"REDUCE", 28203},        {"EXPAND", 28204},       {"MINALLTOSYSTRAY", 28205},
    {"MINMAINWTOSYSTRAY", 28206}, {"START_ZW", 28210}, {"START_ZW_TEMP", 28212},
    {"CFGMANAGEMENT", 28213}, {"BROWSER", 28214},      {"PING", 28215},
    {"PING_0_0_0_0", 28216},  {"P2PADJUST", 28217},    {"TRACE", 28218},
    {"TRACE_0_0_0_0", 28219}, {"SYSLOG", 28220},       {"SYSLOG_FILE", 28221},
    {"CFGDLG", 28222},        {"ACCOUNTING", 28223},   {"ACTIVITYLOG", 28224},
    {"ACTIVITYLOG_PROT", 28225}, {"DHCP", 28226},      {"FIREWALL", 28227},
    {"GRAPH", 28228},         {"UTMCFCATEGORY", 28229}, {"UTMCFLOG", 28230},
    {"VPN", 28231},           {"SPECSCAN", 28232},     {"FWIPV6", 28233},
    {"RESETBUDGET", 28234},   {"MESSAGES", 28235},     {"VOLUMEBUDGET", 28236},
    {"BROWSERGPS", 28237},    {"GUESTPORTUSER", 28238}, {"WIDS", 28239},
    {"SLAMON", 28240},        {"SLAMON_FILE", 28241},  {"BTSCAN", 28242},
};

const size_t kTextSize = 256;

ObjAction* StateActions(ObjItem* item)
{
    return xObjGetItemActions(item, ItemStateIndex(item));
}

// Items of a table that the tree does not show (a sample waiting for its rows, a row not
// yet filled) get no entries.
bool IsUnshownRow(const ObjItem* item)
{
    return (xObjGetItemFlags(item, 0) & OBJ_FLAG_CLONE) && !item->treeNode;
}

// The menu keeps action as a plain pointer in dwItemData, for EntryAction to read back. An entry
// already at position moves down by one. With a null submenu MIIM_SUBMENU stays out of the mask
// and the entry is an ordinary command.
bool InsertEntry(HMENU menu, UINT position, UINT id, const char* text, ObjAction* action, HMENU submenu,
                 bool disabled)
{
    MENUITEMINFOA mii = {};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_ID | MIIM_STRING | MIIM_DATA | MIIM_STATE | (submenu ? MIIM_SUBMENU : 0u);
    mii.wID = id;
    mii.dwTypeData = const_cast<char*>(text);
    mii.dwItemData = reinterpret_cast<ULONG_PTR>(action);
    mii.hSubMenu = submenu;
    mii.fState = disabled ? MFS_GRAYED : MFS_ENABLED;
    return InsertMenuItemA(menu, position, TRUE, &mii) != FALSE;
}

// Position of the command in the menu itself, or -1.
int PositionOf(HMENU menu, UINT command)
{
    // GetMenuItemID gives -1 for an entry that opens a submenu, so a marker has to be an ordinary
    // command at the top level of the menu.
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        if (GetMenuItemID(menu, i) == command)
            return i;
    }
    return -1;
}

// The action carried by the entry of command, searched in the menu and its submenus.
ObjAction* EntryAction(HMENU menu, UINT command)
{
    if (!menu)
        return nullptr;
    MENUITEMINFOA mii = {};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_DATA;
    // FALSE means by command id, which makes Windows search the submenus too. An entry that
    // carries no action gives null, just like a missing one.
    if (!GetMenuItemInfoA(menu, command, FALSE, &mii))
        return nullptr;
    return reinterpret_cast<ObjAction*>(mii.dwItemData);
}

// Compares addresses and never reads through action, so the pointer may belong to an object that
// has been freed since.
bool ListHolds(const ObjAction* list, const ObjAction* action)
{
    for (const ObjAction* a = list; a; a = a->next) {
        if (a == action)
            return true;
    }
    return false;
}

// True when the action is one of the current actions of an item of the subtree.
bool SubtreeHolds(ObjItem* first, const ObjAction* action, int depth)
{
    for (ObjItem* item = first; item && depth < OBJ_TREE_DEPTH_MAX + 2; item = item->next) {
        if (ListHolds(StateActions(item), action) || SubtreeHolds(item->firstChild, action, depth + 1))
            return true;
    }
    return false;
}

bool IsChildOf(const ObjItem* child, const ObjItem* parent)
{
    for (const ObjItem* c = parent->firstChild; c; c = c->next) {
        if (c == child)
            return true;
    }
    return false;
}

// A SET needs write access data; asks for them when the device has none. False when the
// user cancelled.
// The device with a write login: asked for when it has none, then found again after the
// prompt, whose loop may have deleted it; null when the user cancels or it has gone.
ObjDevice* WithWriteAccess(HWND window, ObjDevice* device)
{
    if (device->writeLogin.password[0] || device->logins.FindByUsage(LOGIN_USAGE_SNMPV3, 1))
        return device;
    char title[kTextSize] = "";
    if (device->rootItems)
        xObjGetItemText(device->rootItems, device->rootItems->state, title, sizeof title);
    CWndZm* zm = CWndBase::From<CWndZm>(window);
    bool temporary = zm && zm->IsTemporary();
    const uint32_t serial = device->serial;
    // The dialog works on a copy: a cancelled prompt leaves the device's login as it was, and
    // nothing is written through the old device pointer. The copy holds a password and is wiped
    // whether the prompt was confirmed or not.
    ObjWriteLogin typed = device->writeLogin;
    bool done = xDlgCredentials(window, title, &typed, xDlgIsSwitchType(device->displayName.c_str()), temporary, false);
    device = done ? xFindDevice(window, serial) : nullptr;
    if (device)
        device->writeLogin = typed;
    SecureZeroMemory(&typed, sizeof typed);
    return device;
}

// Goes depth first, an item before its children, so the entries follow the order of the tree.
// position and sinceSeparator are shared by the whole recursion: an entry lands behind the last
// one, whatever level that came from. An unshown row is skipped together with its subtree.
void AddDeviceEntries(HMENU menu, int* position, ObjItem* first, bool* sinceSeparator, int depth)
{
    char text[kTextSize];
    for (ObjItem* item = first; item && depth < OBJ_TREE_DEPTH_MAX + 2; item = item->next) {
        if (IsUnshownRow(item))
            continue;
        for (ObjAction* a = StateActions(item); a; a = a->next) {
            if (a->trigger == OBJ_TRIGGER_MENUDEVSEPARATOR) {
                // A separator needs an entry added since the last one, so the list neither starts
                // with a separator nor has two in a row: entry, separator, separator, entry gives
                // three lines.
                if (*sinceSeparator && InsertMenuA(menu, *position, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr))
                    ++*position;
                *sinceSeparator = false;
                continue;
            }
            if (a->trigger != OBJ_TRIGGER_MENUDEV && a->trigger != OBJ_TRIGGER_MENUDEVDISABLED)
                continue;
            int id = ZmDeviceCommandId(a->command.c_str());
            if (!id)
                continue;
            text[0] = 0;
            xObjGetActionText(item, a, text, sizeof text);
            if (InsertEntry(menu, *position, static_cast<UINT>(id), text, a, nullptr,
                            a->trigger == OBJ_TRIGGER_MENUDEVDISABLED)) {
                ++*position;
                *sinceSeparator = true;
            }
        }
        AddDeviceEntries(menu, position, item->firstChild, sinceSeparator, depth + 1);
    }
}

}  // namespace

int ZmDeviceCommandId(const char* name)
{
    // Built at the first call and kept for the later ones.
    static const CMapping mapping(kDeviceCommands);
    int32_t id = 0;
    return name && mapping.TextToInt(name, &id) ? id : 0;
}

void xFillItemContextMenu(HMENU menu, UINT marker, ObjItem* item)
{
    if (!menu)
        return;
    // Deletes the top entry until the marker is at position 0; a marker at 3 means three
    // deletions. Without the marker the loop starts at -1 and deletes nothing. DeleteMenu also
    // destroys the submenu of an entry, which frees the popup menus made by an earlier fill.
    for (int at = PositionOf(menu, marker); at > 0; --at)
        DeleteMenu(menu, 0, MF_BYPOSITION);
    if (!item || xObjItemDamaged(item, "xFillItemContextMenu"))
        return;
    char text[kTextSize];
    UINT position = 0;
    bool defaultSet = false;
    for (ObjAction* a = StateActions(item); a; a = a->next) {
        if (a->trigger != OBJ_TRIGGER_MENU && a->trigger != OBJ_TRIGGER_MENUDEF && a->trigger != OBJ_TRIGGER_MENUPOPUP)
            continue;
        // Goes in ahead of the first entry. The entries are then inserted at 0, 1, 2 and push it
        // down, so it ends up between them and the marker.
        if (position == 0)
            InsertMenuA(menu, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
        text[0] = 0;
        xObjGetActionText(item, a, text, sizeof text);
        // The id follows the position: the third entry gets 23502. A failed insert does not
        // advance position, so the next action takes over the same id.
        UINT id = ZM_MENU_ITEM_FIRST + position;
        HMENU submenu = nullptr;
        if (a->trigger == OBJ_TRIGGER_MENUPOPUP) {
            submenu = CreatePopupMenu();
            if (submenu)
                xFillPopupMenu(submenu, item);
        }
        // An entry that opens a submenu carries no action of its own. Once inserted, the submenu
        // belongs to menu; when the insert fails it has no owner and must be destroyed here.
        if (!InsertEntry(menu, position, id, text, submenu ? nullptr : a, submenu, false)) {
            XTRACE("xFillItemContextMenu", "Can't insert menu entry %u!", id);
            if (submenu)
                DestroyMenu(submenu);
            continue;
        }
        if (a->trigger == OBJ_TRIGGER_MENUDEF && !defaultSet) {
            SetMenuDefaultItem(menu, id, FALSE);
            defaultSet = true;
        }
        ++position;
    }
}

// Slots are counted across all children: two popup actions of the first child and one of the
// second take slots 0, 1 and 2 with ids 23550 to 23552, and slots 0 and 1 both name the first
// child. Slots beyond the returned count keep what an earlier fill left in them.
int xFillPopupMenu(HMENU submenu, ObjItem* item)
{
    if (!submenu || !item)
        return 0;
    char text[kTextSize];
    int count = 0;
    for (ObjItem* child = item->firstChild; child; child = child->next) {
        if (IsUnshownRow(child))
            continue;
        for (ObjAction* a = StateActions(child); a; a = a->next) {
            if (a->trigger != OBJ_TRIGGER_MENUPOPUPITEM)
                continue;
            if (count == ZM_MENU_POPUP_MAX) {
                XTRACE("xFillPopupMenu", "More than %d submenu entries: the rest is left out!", ZM_MENU_POPUP_MAX);
                return count;
            }
            // Sized to all 256 slots at once; count is at most 255 when the slot is written below,
            // so the index stays in range.
            if (item->menuMap.size() < static_cast<size_t>(ZM_MENU_POPUP_MAX))
                item->menuMap.assign(ZM_MENU_POPUP_MAX, nullptr);
            text[0] = 0;
            xObjGetActionText(child, a, text, sizeof text);
            if (!InsertEntry(submenu, static_cast<UINT>(count), ZM_MENU_POPUP_FIRST + count, text, a, nullptr, false))
                continue;
            item->menuMap[count] = child;
            ++count;
        }
    }
    return count;
}

void xFillDeviceMenu(HMENU menu, UINT firstMarker, UINT endMarker, bool separator, ObjDevice* device)
{
    if (!menu)
        return;
    int first = PositionOf(menu, firstMarker), end = PositionOf(menu, endMarker);
    // Both markers must be at the top level in this order, otherwise the menu stays as it is.
    if (first < 0 || end <= first)
        return;
    // The entries behind a deleted one move up, so the same position is deleted again: markers at
    // 2 and 6 give three deletions at 3. The markers themselves stay for the next fill.
    for (int n = end - first - 1; n > 0; --n)
        DeleteMenu(menu, first + 1, MF_BYPOSITION);
    int position = first + 1;
    if (separator && InsertMenuA(menu, position, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr))
        ++position;
    bool sinceSeparator = false;
    if (device)
        AddDeviceEntries(menu, &position, device->rootItems, &sinceSeparator, 0);
}

// True says that the command was recognised, not that something ran: an outdated entry or a
// cancelled login prompt gives true as well.
bool xDoContextMenuAction(HWND window, HMENU mainMenu, HMENU contextMenu, UINT command, ObjItem* item)
{
    ObjAction* action = EntryAction(mainMenu, command);
    if (!action)
        action = EntryAction(contextMenu, command);
    if (!action || !item || xObjItemDamaged(item, "xDoContextMenuAction"))
        return false;
    ObjDevice* device = item->device;
    // compared before it is read: a menu may still hold entries of a device freed since
    if (!device || !SubtreeHolds(device->rootItems, action, 0)) {
        XTRACE("xDoContextMenuAction", "The entry %u no longer belongs to the device!", command);
        return true;
    }
    ObjItem* target = item;
    if (action->trigger == OBJ_TRIGGER_MENUPOPUPITEM) {
        if (command < ZM_MENU_POPUP_FIRST || command > ZM_MENU_POPUP_LAST) {
            XTRACE("xDoContextMenuAction", "Wrong command Id: %i", static_cast<int>(command));
            return true;
        }
        // Reverses the numbering of xFillPopupMenu: id 23553 is slot 3.
        size_t slot = command - ZM_MENU_POPUP_FIRST;
        target = slot < item->menuMap.size() ? item->menuMap[slot] : nullptr;
        // The map may name a child that has gone since the fill, so target is looked up by address
        // among the present children before StateActions reads it. The child's state may also have
        // changed while the menu was open, hence the test against its current actions.
        if (!target || !IsChildOf(target, item) || !ListHolds(StateActions(target), action))
            return true;
    }
    if (action->kind == OBJ_ACTION_SET && !(device = WithWriteAccess(window, device)))
        return true;
    ObjEvalContext context;
    context.kind = OBJ_CONTEXT_ITEM;
    context.item = target;
    // The completion gets target, so a missing answer to a submenu entry is reported for the child
    // and not for the item whose menu was opened.
    xObjPerformActionChain(action, device, &context, PostNoResponse, target, false, false);
    return true;
}
