// Menus built from the actions of the description files: the context menu of a tree item
// with its submenus, the device entries of the main menu, and performing a chosen entry.
// GUI thread only.
#pragma once
#include <windows.h>

#include <cstdint>

struct ObjItem;
struct ObjDevice;

// Command ids of the entries: the item's own ones from 23500 on by position, those of a
// submenu from 23550 on (at most 256 entries).
constexpr UINT ZM_MENU_MARKER = 23001;
constexpr UINT ZM_MENU_DEVICE_END = 3005;
constexpr UINT ZM_MENU_ITEM_FIRST = 23500;
constexpr UINT ZM_MENU_POPUP_FIRST = 23550;
constexpr int ZM_MENU_POPUP_MAX = 256;
constexpr UINT ZM_MENU_POPUP_LAST = ZM_MENU_POPUP_FIRST + ZM_MENU_POPUP_MAX - 1;

// Deletes every entry before the marker command, then puts the item's "menu", "menudef" and
// "menupopup" entries of its current state there (a separator first); the first "menudef"
// becomes the default item.
void xFillItemContextMenu(HMENU menu, UINT marker, ObjItem* item);
// Fills submenu with the "menupopupitem" entries of the item's children; their number.
int xFillPopupMenu(HMENU submenu, ObjItem* item);
// Replaces the entries between the two marker commands by the device's "menudev" and
// "menudevdisabled" entries, with a separator after the first marker when asked.
void xFillDeviceMenu(HMENU menu, UINT firstMarker, UINT endMarker, bool separator, ObjDevice* device);
// Performs the action behind command (from the main menu, else the context menu) for item;
// true when an action was found.
bool xDoContextMenuAction(HWND window, HMENU mainMenu, HMENU contextMenu, UINT command, ObjItem* item);

// Command id of a device-menu command name ("NEW" 28200 ... "BTSCAN" 28242); 0 when unknown.
int ZmDeviceCommandId(const char* name);
