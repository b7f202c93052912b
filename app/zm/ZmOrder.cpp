// Device order of the tree, selection and copying of node texts.
#include "app/zm/ZmOrder.h"

#include <cstring>

#include "app/zm/ZmCWndZm.h"
#include "source/zmobjdev.h"
#include "util/WndControls.h"
#include "util/usystem.h"
#include "util/utrace.h"

// Rearranges the nodes of the device tree and reads what the selected one stands for. A move
// inserts a copy of the node, moves the children over and deletes the old node; MoveFolder and
// MoveChildren call each other to carry a whole subtree. A node's lParam is its ObjItem, whose
// treeNode is set to the new node, so handles kept from before a move are no longer valid. After a
// root has moved, the window's device list is brought into the same order.
UTIL_TRACE_MODULE("ZmOrder.cpp", "Skyra")

namespace {

// tvi.pszText points into text of the same object, so a plain copy of this struct would still
// refer to the original's text. InsertCopy therefore sets the pointer again.
struct NodeCopy {
    char text[256];
    TVITEMA tvi;
};

bool ReadNode(HWND tree, HTREEITEM node, NodeCopy* copy)
{
    std::memset(copy, 0, sizeof *copy);
    copy->tvi.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM | TVIF_CHILDREN;
    copy->tvi.hItem = node;
    copy->tvi.pszText = copy->text;
    copy->tvi.cchTextMax = sizeof copy->text;
    // Asks for every state bit, because the callers test TVIS_EXPANDED after the read.
    copy->tvi.stateMask = static_cast<UINT>(-1);
    return node && TreeView_GetItem(tree, &copy->tvi);
}

HTREEITEM InsertCopy(HWND tree, const NodeCopy& copy, HTREEITEM parent, HTREEITEM after)
{
    TVINSERTSTRUCTA ins = {};
    ins.hParent = parent;
    ins.hInsertAfter = after;
    ins.item = copy.tvi;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM | TVIF_CHILDREN;
    ins.item.pszText = const_cast<char*>(copy.text);
    // Overlay, bold and cut are taken over here. Expansion has to wait until the new node has
    // children, and the selection is set by MoveRootFolder.
    ins.item.stateMask = TVIS_OVERLAYMASK | TVIS_BOLD | TVIS_CUT;
    ins.item.state &= ins.item.stateMask;
    HTREEITEM node = TreeView_InsertItem(tree, &ins);
    if (auto* item = reinterpret_cast<ObjItem*>(copy.tvi.lParam); node && item)
        item->treeNode = node;
    return node;
}

// Moves the children of from under to, in their order.
void MoveChildren(HWND tree, HTREEITEM from, HTREEITEM to)
{
    HTREEITEM child = TreeView_GetChild(tree, from);
    while (child) {
        // Read before the move, since MoveFolder deletes child and its handle can't be asked for a
        // sibling afterwards.
        HTREEITEM next = TreeView_GetNextSibling(tree, child);
        MoveFolder(tree, child, to);
        child = next;
    }
}

HTREEITEM RootOf(HWND tree, HTREEITEM node)
{
    while (HTREEITEM parent = node ? TreeView_GetParent(tree, node) : nullptr)
        node = parent;
    return node;
}

ObjDevice* NodeDevice(HWND tree, HTREEITEM node)
{
    NodeCopy copy;
    if (!ReadNode(tree, node, &copy))
        return nullptr;
    auto* item = reinterpret_cast<ObjItem*>(copy.tvi.lParam);
    return item && !xObjItemDamaged(item, "NodeDevice") ? item->device : nullptr;
}

}  // namespace

HTREEITEM MoveFolder(HWND tree, HTREEITEM node, HTREEITEM newParent)
{
    NodeCopy copy;
    if (!ReadNode(tree, node, &copy)) {
        XTRACE("MoveFolder", "TreeView_GetItem() failed!");
        return nullptr;
    }
    HTREEITEM moved = InsertCopy(tree, copy, newParent, TVI_LAST);
    if (!moved)
        return nullptr;
    MoveChildren(tree, node, moved);
    // Comes after MoveChildren, because a node without children can't be expanded.
    if (copy.tvi.state & TVIS_EXPANDED)
        TreeView_Expand(tree, moved, TVE_EXPAND);
    TreeView_DeleteItem(tree, node);
    return moved;
}

void MoveRootFolder(HWND tree, HTREEITEM source, HWND mainWindow, HTREEITEM target)
{
    if (target == source)
        return;
    HTREEITEM after = TVI_LAST;
    if (target && target != TVI_LAST) {
        // The tree view inserts after a node while target is the one to come behind, so target's
        // predecessor is needed. With roots 1, 2, 3, moving 1 before 3 inserts it after 2 and
        // gives 2, 1, 3; moving 3 before 1 finds no predecessor and uses TVI_FIRST. If source is
        // the predecessor, it is in place already.
        HTREEITEM before = TreeView_GetPrevSibling(tree, target);
        if (before == source)
            return;
        after = before ? before : TVI_FIRST;
    } else if (!TreeView_GetNextSibling(tree, source)) {
        return;
    }
    NodeCopy copy;
    if (!ReadNode(tree, source, &copy)) {
        XTRACE("MoveRootFolder", "TreeView_GetItem() failed (source)!");
        return;
    }
    HTREEITEM moved = InsertCopy(tree, copy, TVI_ROOT, after);
    if (!moved)
        return;
    MoveChildren(tree, source, moved);
    if (copy.tvi.state & TVIS_EXPANDED)
        TreeView_Expand(tree, moved, TVE_EXPAND);
    TreeView_DeleteItem(tree, source);
    TreeView_SelectItem(tree, moved);

    auto* item = reinterpret_cast<ObjItem*>(copy.tvi.lParam);
    CWndZm* zm = CWndBase::From<CWndZm>(mainWindow);
    if (!zm || !item || xObjItemDamaged(item, "MoveRootFolder"))
        return;
    // Read after the old node has been deleted, so this is the final neighbour. A null before
    // stands for the first place; a neighbour that can't be read must therefore end the function
    // instead of passing null on.
    HTREEITEM previous = TreeView_GetPrevSibling(tree, moved);
    ObjDevice* before = nullptr;
    if (previous) {
        before = NodeDevice(tree, previous);
        if (!before) {
            XTRACE("MoveRootFolder", "TreeView_GetItem() failed (target)!");
            return;
        }
    }
    zm->MoveDeviceAfter(item->device, before);
}

bool xDragDevice(HWND mainWindow, HWND tree, HTREEITEM node, POINT pt)
{
    if (!node || TreeView_GetParent(tree, node))
        return false;
    HTREEITEM next = TreeView_GetNextSibling(tree, node);
    auto allowed = [&](HTREEITEM target, bool overTree) {
        // Any node of a device counts as its root. The dragged root and the one right after it are
        // refused, as a drop there would change nothing. A null target over the tree is the space
        // below the last node and means the end.
        HTREEITEM root = RootOf(tree, target);
        return overTree && (!target || (root != node && root != next));
    };
    HTREEITEM target = nullptr;
    if (xUtilTreeDrag(tree, node, pt.x, pt.y, allowed, &target))
        MoveRootFolder(tree, node, mainWindow, target ? RootOf(tree, target) : TVI_LAST);
    return true;
}

ObjItem* xGetSelectedItem(HWND tree)
{
    NodeCopy copy;
    if (!ReadNode(tree, TreeView_GetSelection(tree), &copy))
        return nullptr;
    auto* item = reinterpret_cast<ObjItem*>(copy.tvi.lParam);
    return item && !xObjItemDamaged(item, "xGetSelectedItem") ? item : nullptr;
}

ObjDevice* xGetSelectedDevice(HWND tree, bool rootsOnly)
{
    HTREEITEM node = TreeView_GetSelection(tree);
    if (!node || (rootsOnly && TreeView_GetParent(tree, node)))
        return nullptr;
    ObjItem* item = xGetSelectedItem(tree);
    return item ? item->device : nullptr;
}

bool xCopySelectedItemText2Clipboard(HWND tree)
{
    NodeCopy copy;
    HTREEITEM node = TreeView_GetSelection(tree);
    if (!ReadNode(tree, node, &copy))
        return false;
    const char* text = copy.text;
    // The leaf "Uptime: 12:30" gives "12:30", as the first colon counts. A leaf without a colon
    // and a node with children are copied whole.
    if (!TreeView_GetChild(tree, node)) {
        if (const char* colon = std::strchr(text, ':')) {
            text = colon + 1;
            if (*text == ' ')
                ++text;
        }
    }
    return xUtilCopyToClipboard(tree, text);
}
