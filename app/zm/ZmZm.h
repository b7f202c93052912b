// Device tree of the main edition: items of the object tree shown as tree-view nodes, the
// refresh cycle that evaluates, shows and registers them, table rows grown and shrunk from
// GetNext answers and trap events, and received SNMP packets applied to the items.
// GUI thread only.
#pragma once
#include <windows.h>

#include <cstdint>

#include "source/zmobjdev.h"
#include "source/zmsnmpans.h"

// Child id of the tree view in its main window.
constexpr int ZM_TREEVIEW_ID = 21004;
#define WM_APP_TEMPWINDOW (WM_APP + 16)

// Overlay images of a node: bits 1 WAN, 2 error, 4 warning.
enum ZmOverlay : int {
    ZM_OVERLAY_NONE = 0,
    ZM_OVERLAY_WAN = 1,
    ZM_OVERLAY_ERROR = 2,
    ZM_OVERLAY_WAN_ERROR = 3,
    ZM_OVERLAY_WARNING = 4,
    ZM_OVERLAY_WAN_WARNING = 5,
};
// Images that never get an error overlay, and never a warning overlay.
constexpr int ZM_IMAGE_NO_ERROR_OVERLAY = 10;
constexpr int ZM_IMAGE_NO_WARNING_OVERLAY = 123;

// What the tree needs of the main window that holds it: the window's device list, and the
// start of polling for a device that has not answered yet (may be null).
struct ZmTreeHost {
    ObjDevice* (*devices)(HWND mainWindow);
    void (*startPolling)(ObjDevice* device);
};
// The main window installs its host functions; null removes them.
void xZmSetTreeHost(const ZmTreeHost* host);
// The tree view of the item's device's owner window; null when there is none.
HWND ZmTreeOf(const ObjItem* item);

// ---- the refresh cycle --------------------------------------------------------------------

void RefreshItem(HWND tree, ObjItem* item, bool force, bool walkRows, bool now);
void RefreshSiblings(ObjItem* first, bool force, HWND tree);
void RefreshDevice(HWND tree, ObjDevice* device);
void RefreshAllDevices(HWND tree, ObjDevice* first);
// From the item upward, the first item with OIDs that is not "passive" is read at once.
void RefreshSelectedItem(HWND tree, ObjItem* item);
void InsertChilds(HWND tree, ObjItem* first);
// Removes nodes, rows and registrations from *link on: over rows only, or the whole
// chain with all.
void DeleteSiblings(HWND tree, ObjItem** link, bool all);
// Removes one row from the tree and from its table and destroys it.
void ChainOutSibling(ObjItem* item, HWND tree);

// ---- nodes ---------------------------------------------------------------------------------

// False when the node could not be placed or inserted (traced).
bool TreeViewItemInsert(HWND tree, ObjItem* item, int state, uint32_t flags, bool sorted);
// Sets what changed of text, image and overlay; false when the node cannot be read or set.
bool TreeViewItemUpdate(int state, ObjItem* item, HWND tree, uint32_t flags);
void TreeViewItemDelete(ObjItem* item, HWND tree);
// Overlays of the item's node and its ancestors' nodes from the error and warning counters.
void UpdateErrorState(ObjItem* item, HWND tree);

// ---- received packets ----------------------------------------------------------------------

// Applies a packet posted to the main window; the caller frees the packet.
void xDeviceReceivedSnmpPacket(HWND window, const SnmpPacket* packet);
// Sets the queued mark of the listed items; damaged ones leave the list.
void MarkItemsAsQueued(SnmpContextNode** list);
void DeviceInform(SnmpContextNode* items, int32_t errorStatus, int32_t kind);
void ItemReceivedSnmpPacket(int32_t kind, ObjItem* item);

// ---- chains and devices --------------------------------------------------------------------

// The sample of the item's table; beforeSample and beforeItem (may be null) receive the
// chain items in front of the sample and of the item (null at the chain's start).
ObjItem* xGetSiblingFirst(ObjItem* item, ObjItem** beforeSample, ObjItem** beforeItem);
// The next row of the item's table, or null.
ObjItem* xGetSiblingNext(ObjItem* item);
// The device of the window's device list with that serial, else null.
ObjDevice* xFindDevice(HWND window, uint32_t serial);
// value becomes 1 when the device's window is a temporary one, else 0; false without
// device or window.
bool xEvalTempWindow(const ObjDevice* device, VarValue* value);
void xSetDevicesDetailsMask(HWND window, uint32_t mask);

// ---- table rows ----------------------------------------------------------------------------

// Applies a GetNext answer; returns the item to refresh next (the item, another row, or null).
ObjItem* RefreshItemValues(bool* walkRows, ObjItem* item, HWND tree);
void RefreshItemValuesSingle(ObjItem* item, bool* walkRows);
ObjItem* RefreshItemValuesTable(bool* walkRows, ObjItem* item, HWND tree);
// The row of the sample's table with that raw index, or null.
ObjItem* GetSibling(ObjItem* sample, const VarOctets* index);
// A new row for an index announced by a trap, with the trap's values; null when none was made.
ObjItem* InsertSibling(HWND tree, ObjItem* sample, const VarValue* index, int count, const ObjOid* values,
                       bool sorted);
// Refresh event of an item: first is the event number, more[0] the row index of a trap event.
void TreeRefreshCallback(const char* event, ObjItem* item, uint32_t first, const VarValue* more, int moreCount,
                         int oidCount, const ObjOid* oids);
