// Order of the devices in the main window's tree: dragging a device's root node, moving
// nodes with their subtrees, the selected item or device, copying the selected node's text.
// GUI thread only.
#pragma once
#include <windows.h>
#include <commctrl.h>

struct ObjItem;
struct ObjDevice;

// Drag of a device's root node (pt: the tree's client point where it began); false for a
// node that is not a root. The node moves before the root under the cursor at the release,
// or to the end below the last node; not onto itself or the root right after it.
bool xDragDevice(HWND mainWindow, HWND tree, HTREEITEM node, POINT pt);
// Moves a root node with its subtree before target (TVI_LAST: to the end), and its device
// in the window's device list the same way.
void MoveRootFolder(HWND tree, HTREEITEM source, HWND mainWindow, HTREEITEM target);
// Moves a node with its subtree to the end of newParent's children; the new node, or null.
HTREEITEM MoveFolder(HWND tree, HTREEITEM node, HTREEITEM newParent);
// Item of the selected node, or null.
ObjItem* xGetSelectedItem(HWND tree);
// Device of the selected item; with rootsOnly null unless the node is a device's root.
ObjDevice* xGetSelectedDevice(HWND tree, bool rootsOnly);
// The selected node's text, for a leaf only the part after the first ":" without one
// leading blank; false when nothing is selected or the node cannot be read.
bool xCopySelectedItemText2Clipboard(HWND tree);
