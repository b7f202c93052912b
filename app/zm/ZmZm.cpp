// Device tree: the mapping of items onto tree-view nodes, the refresh cycle of items and
// chains, table rows from GetNext answers and trap events, and received packets.
#include "app/zm/ZmZm.h"

#include <commctrl.h>

#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "source/zmaction.h"
#include "source/zmmisc.h"
#include "source/zmobject.h"
#include "source/zmsnmpdev.h"
#include "util/utrace.h"

// Turns SNMP answers and traps into changes of item chains and their tree-view nodes. A packet
// enters at xDeviceReceivedSnmpPacket, which stores its values, marks the items concerned as
// queued and passes them through DeviceInform to ItemReceivedSnmpPacket. GetNext answers first
// find or make their row in RefreshItemValuesTable; RefreshItem then evaluates the state, adjusts
// the node, renews registrations and sets up the next row, so a table is read row by row. These
// steps share the chains, so an item may be gone after a call that removes rows. xZmSetTreeHost
// must come before any device lookup.
UTIL_TRACE_MODULE("ZmZm.cpp", "ZmZm")

namespace {

// The pointer itself is kept, so the host has to live as long as it is set. Without a host
// FirstDevice gives null and device searches find nothing.
const ZmTreeHost* g_host = nullptr;

// Highest index text a sorted table is expected to show.
const char kLastIndexText[] = "ZZZZZZZZZZZZZZZZZ";
constexpr size_t ZM_NODE_TEXT_SIZE = 256;

// For trace texts: a 64-bit pointer is cut to its low 32 bits, so the result must not be turned
// back into a pointer.
unsigned Hex32(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

const char* Name(const ObjItem* item)
{
    return item->name.c_str();
}

// Asks with state 0 and masks the answer to the item-wide bits, so the result does not change with
// the item's current state.
uint32_t ItemWide(const ObjItem* item)
{
    return xObjGetItemFlags(item, 0) & OBJ_FLAG_ITEM_MASK;
}

// The sample of a table has instance 0 and is not a row in this sense, even if it is a clone
// itself. Removal of rows relies on this to leave the sample in its chain.
bool IsRow(const ObjItem* item)
{
    return (item->runtime & OBJ_RT_CLONE) && item->instance != 0;
}

bool IsRoot(const ObjItem* item)
{
    return item->parent == nullptr;
}

bool IsPassive(const ObjItem* item)
{
    return (ItemWide(item) & OBJ_FLAG_PASSIVE) != 0;
}

HWND OwnerOf(const ObjDevice* device)
{
    return static_cast<HWND>(device->ownerWindow);
}

HTREEITEM NodeOf(const ObjItem* item)
{
    return static_cast<HTREEITEM>(item->treeNode);
}

// Unregistered entries may carry the shared void value instead of null, so a plain test for null
// is not enough.
bool IsRegistered(const ObjOid& entry)
{
    return entry.value && entry.value != ObjOidVoidValue();
}

ObjDevice* FirstDevice(HWND window)
{
    return g_host && g_host->devices ? g_host->devices(window) : nullptr;
}

// Shown below its parent: the device answers without error and the parent has a node.
bool ParentAllows(const ObjItem* item)
{
    // A root item needs neither an answering device nor a parent node, so it stays shown while its
    // device is silent.
    if (IsRoot(item))
        return true;
    const ObjDevice* d = item->device;
    return d && d->errorStatus == 0 && d->answered && item->parent->treeNode;
}

// A row whose columns carry no index yet (a row prepared for the next GetNext answer).
bool LacksIndex(const ObjItem* item)
{
    if (!IsRow(item))
        return false;
    // The first column decides for the whole row: with a fixed part of 10 bytes, a length of 10
    // means no index yet and a length of 12 means an index of 2 bytes.
    for (const ObjOid& oid : item->oids) {
        if (oid.fixedLength != 0)
            return oid.length <= oid.fixedLength;
    }
    return false;
}

// The first GetNext column, -1 when the item has none.
int FirstColumn(const ObjItem* item)
{
    for (size_t i = 0; i < item->oids.size(); ++i) {
        if (item->oids[i].fixedLength != 0)
            return static_cast<int>(i);
    }
    return -1;
}

// The link that points at item in its chain, or null.
ObjItem** LinkTo(ObjItem* item)
{
    // Returning the address of the pointer lets callers unlink or insert in the same way at the
    // head of a chain and in its middle.
    ObjItem** link = item->parent ? &item->parent->firstChild : item->device ? &item->device->rootItems : nullptr;
    while (link && *link && *link != item)
        link = &(*link)->next;
    return link && *link ? link : nullptr;
}

// True when the bytes are whole sub-identifiers that fit behind fixedLength bytes.
bool IndexUsable(const uint8_t* bytes, int length, int fixedLength)
{
    // The length test comes before the decoding, so an index too long for an OID is refused
    // without reading its bytes.
    if (!bytes || length <= 0 || fixedLength < 0 || fixedLength + length > OBJ_OID_MAX)
        return false;
    // A sub-identifier may take several bytes: in BER, 05 81 01 holds 5 and 129. An index that
    // breaks off inside one must not be put behind a column.
    for (int at = 0; at < length;) {
        uint32_t sub;
        int used = BerDecodeSubId(bytes + at, length - at, &sub);
        if (used <= 0)
            return false;
        at += used;
    }
    return true;
}

// Calling this again is harmless: the void value set at the end makes the second call return at
// once.
void UnregisterGet(ObjItem* item, ObjOid* entry)
{
    if (!IsRegistered(*entry))
        return;
    ObjDevice* d = item->device;
    xSnmpUnregObj(entry, d->hostName, d->address, OwnerOf(d), item);
    entry->value = ObjOidVoidValue();
}

// On failure the entry keeps the value it had, so after UnregisterGet it still counts as
// unregistered.
bool RegisterGet(ObjItem* item, ObjOid* entry)
{
    ObjDevice* d = item->device;
    VarValue* value = xSnmpRegisterObj(entry, d->hostName, d->address, d->access, nullptr, 0, OwnerOf(d), item);
    if (!value) {
        XTRACE("RegisterGet", "(0x%08x) %s:%d Get registration failed!", Hex32(item), Name(item), item->instance);
        return false;
    }
    entry->value = value;
    return true;
}

// The Gets of the table columns, which the item registration does not know about.
void DropColumnGets(ObjItem* item)
{
    for (ObjOid& oid : item->oids) {
        if (oid.fixedLength != 0)
            UnregisterGet(item, &oid);
    }
}

void DropGetNexts(ObjItem* item)
{
    for (ObjGetNextRequest& r : item->getNext)
        ObjItemUnregisterGetNext(item, &r);
}

// Unregisters everything of an item that leaves the tree.
void UnregisterAll(ObjItem* item)
{
    DropColumnGets(item);
    xMiscItemUnregister(item);
}

// What the SNMP layer holds for one GetNext column of an item.
struct Cursor {
    bool answered = false;  // registered, and an answer arrived in the column
    // The cursor has run past the last entry; answered stays false in that case.
    bool end = false;
    ObjOid received;
};

// The cursors of an item's columns: a few on the stack, as an answer handles one row at a time.
class CursorSet {
public:
    explicit CursorSet(size_t count) : count_(count)
    {
        if (count > kInline)
            more_.resize(count);
    }
    CursorSet(const CursorSet&) = delete;
    CursorSet& operator=(const CursorSet&) = delete;
    // The storage is chosen by the count alone: 4 cursors sit in the inline array, while 5 all sit
    // in the vector and leave the array unused.
    Cursor& operator[](size_t i) { return count_ > kInline ? more_[i] : inline_[i]; }
    size_t size() const { return count_; }

private:
    static constexpr size_t kInline = 4;
    Cursor inline_[kInline];
    std::vector<Cursor> more_;
    size_t count_;
};

// Copies the cursors out of the SNMP layer under its lock, so that the result can be used after
// the lock is let go. RefreshItemValuesTable already holds the lock when it calls this, so the
// lock has to allow nesting on one thread. Columns without a registered request, and a device the
// layer does not have, leave their cursors unanswered.
void ReadCursors(ObjItem* item, CursorSet& out)
{
    for (size_t i = 0; i < out.size(); ++i)
        ObjOidInit(&out[i].received);
    ObjDevice* d = item->device;
    CSnmpLockGuard lock;
    SnmpDev* dev = SnmpGetDev(d->hostName, d->address, false, nullptr);
    for (size_t i = 0; dev && i < out.size(); ++i) {
        if (!item->getNext[i].registered || i >= item->oids.size() || item->oids[i].fixedLength == 0)
            continue;
        SnmpOidNode* node = OidTreeInsert(&item->getNext[i].oid, dev, false, SNMP_TREE_NONE);
        if (!node || !node->getNext || !node->getNext->cursor)
            continue;
        const SnmpGetNextCursor* c = node->getNext->cursor;
        out[i].end = c->end != 0;
        // A registered cursor whose value is still void has had no answer yet.
        out[i].answered = !out[i].end && c->value.type != VAR_VOID;
        out[i].received = c->oid;
        // The copied OID must not keep a pointer to a value that belongs to the SNMP layer.
        out[i].received.value = nullptr;
    }
}

// Index bytes of a received column OID behind the column's fixed part; false when the answer
// does not lie in the column or the index cannot stand behind it.
bool ReceivedIndex(const ObjOid& column, const ObjOid& received, const uint8_t** bytes, int* length)
{
    // When the answer lies outside the column, the out parameters are left untouched.
    // RefreshItemValuesTable uses that to tell this case from an index that is malformed or too
    // long.
    int fixed = column.fixedLength;
    if (received.length <= fixed || received.length > OBJ_OID_MAX || std::memcmp(received.ber, column.ber, fixed) != 0)
        return false;
    *bytes = received.ber + fixed;
    *length = received.length - fixed;
    return IndexUsable(*bytes, *length, fixed);
}

// Negative when the received index comes before that of the OID, positive when it comes behind.
// The encoded bytes are compared, and on a common beginning the shorter index comes first: 05
// before 05 01.
int CompareIndex(const uint8_t* a, int la, const ObjOid& oid)
{
    int lo = oid.length - oid.fixedLength;
    // An OID shorter than its fixed part counts as having no index, so any received index comes
    // behind it.
    if (lo < 0)
        lo = 0;
    int n = la < lo ? la : lo;
    int c = n ? std::memcmp(a, oid.ber + oid.fixedLength, static_cast<size_t>(n)) : 0;
    if (c != 0)
        return c;
    return la - lo;
}

void IndexText(const ObjItem* item, char* text, size_t size)
{
    text[0] = 0;
    if (!item->oids.empty())
        xSnmpOidGetStrIndex(&item->oids[0], item->oids[0].fixedLength, text, size);
}

// The item's record of its node: text, image and overlay as the tree holds them. Read from the
// tree only when the record does not speak for the node (a new or moved node), so that an
// unchanged value costs no call of the tree control.
bool ReadShown(HWND tree, ObjItem* item)
{
    ObjNodeShown& shown = item->shown;
    // TreeViewItemDelete clears the recorded node, so a handle the control uses again cannot match
    // an old record.
    if (shown.node && shown.node == item->treeNode)
        return true;
    // Cleared before the read, so that a failed read leaves no record that seems valid.
    shown.node = nullptr;
    char text[ZM_NODE_TEXT_SIZE] = "";
    TVITEMA tv = {};
    tv.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_STATE;
    tv.hItem = NodeOf(item);
    tv.pszText = text;
    tv.cchTextMax = sizeof(text);
    tv.stateMask = TVIS_OVERLAYMASK;
    if (!tv.hItem || !TreeView_GetItem(tree, &tv))
        return false;
    shown.text = text;
    shown.image = tv.iImage;
    // The overlay index sits in bits 8 to 11 of the state: 0x0200 is overlay 2.
    shown.overlay = static_cast<int>((tv.state & TVIS_OVERLAYMASK) >> 8);
    shown.node = item->treeNode;
    return true;
}

void SetOverlay(HWND tree, ObjItem* item, int overlay)
{
    TVITEMA tv = {};
    tv.mask = TVIF_HANDLE | TVIF_STATE;
    tv.hItem = NodeOf(item);
    tv.stateMask = TVIS_OVERLAYMASK;
    tv.state = INDEXTOOVERLAYMASK(overlay);
    // After a failure it is unknown what the node shows, so the record is dropped and ReadShown
    // asks the tree next time.
    if (TreeView_SetItem(tree, &tv))
        item->shown.overlay = overlay;
    else
        item->shown.node = nullptr;
}

int StateOverlay(const ObjItem* item, uint32_t flags, int image)
{
    // For a root only the WAN mark is decided here; its error and warning marks come from the
    // counts in UpdateErrorState.
    if (IsRoot(item))
        return item->device && item->device->wanState == 2 ? ZM_OVERLAY_WAN : ZM_OVERLAY_NONE;
    // An error goes before a warning. On the image that takes no error overlay the warning test
    // still follows.
    if ((flags & OBJ_FLAG_ERROR) && image != ZM_IMAGE_NO_ERROR_OVERLAY)
        return ZM_OVERLAY_ERROR;
    if ((flags & OBJ_FLAG_WARNING) && image != ZM_IMAGE_NO_WARNING_OVERLAY)
        return ZM_OVERLAY_WARNING;
    return ZM_OVERLAY_NONE;
}

// The parent's count of shown "countvisible" children, and the parent's node text with it.
void CountVisible(HWND tree, ObjItem* item, int delta)
{
    // Show calls this with +1 and TakeFromTree with -1, the latter only for an item that has a
    // node, so the two balance.
    if (!(ItemWide(item) & OBJ_FLAG_COUNTVISIBLE) || !item->parent)
        return;
    ObjItem* p = item->parent;
    p->visibleRows += delta;
    if (p->visibleRows < 0)
        p->visibleRows = 0;
    // The count is kept even when the parent is not on display; only the update of its text is
    // left out.
    if (!p->treeNode || (xObjGetItemFlags(p, p->state) & OBJ_FLAG_HIDE) || !ParentAllows(p))
        return;
    int state = ItemStateIndex(p);
    TreeViewItemUpdate(state, p, tree, xObjGetItemFlags(p, state));
}

// The node after which a root item stands: behind the last shown root item of the devices
// before it in the window's list.
HTREEITEM RootPosition(ObjItem* item)
{
    // The walk follows the device list and not the tree. With shown root a1, hidden root a2 and
    // the new root b1 on the next device, the position is behind a1. With nothing shown before it
    // the item goes first.
    HTREEITEM after = TVI_FIRST;
    ObjDevice* d = item->device;
    for (ObjDevice* dev = d ? FirstDevice(OwnerOf(d)) : nullptr; dev; dev = dev->next) {
        for (ObjItem* r = dev->rootItems; r; r = r->next) {
            if (r == item)
                return after;
            if (r->treeNode)
                after = NodeOf(r);
        }
    }
    return after;
}

HTREEITEM ChainPosition(ObjItem* item);

// Behind the shown row with the highest index text below the new one, else where the table
// begins: behind the shown items before it (a hidden one before the table is passed over).
bool SortedPosition(ObjItem* item, HTREEITEM* after)
{
    // Every row is looked at, because the nodes stand in text order while the chain follows the
    // index. For shown texts A and C and a new B, the row goes behind A; a new lowest text keeps
    // the position where the table begins.
    ObjItem* beforeSample = nullptr;
    ObjItem* sample = xGetSiblingFirst(item, &beforeSample, nullptr);
    if (beforeSample && !beforeSample->treeNode)
        XTRACE("TreeViewItemInsert", "(0x%08x) %s:%d It's a hidden item!", Hex32(item), Name(item), item->instance);
    *after = IsRoot(sample) ? TVI_FIRST : ChainPosition(sample);
    char mine[ZM_NODE_TEXT_SIZE], best[ZM_NODE_TEXT_SIZE] = "", text[ZM_NODE_TEXT_SIZE];
    IndexText(item, mine, sizeof(mine));
    bool found = false;
    for (ObjItem* r = sample; r; r = xGetSiblingNext(r)) {
        if (r == item || !r->treeNode)
            continue;
        IndexText(r, text, sizeof(text));
        // The found flag is needed because best starts empty, and any text counts as better than
        // nothing for the first match.
        if (_stricmp(text, mine) < 0 && (!found || _stricmp(text, best) > 0)) {
            std::strcpy(best, text);
            *after = NodeOf(r);
            found = true;
        }
    }
    return true;
}

// Behind the last shown row of a sorted table (the row with the highest index text).
HTREEITEM BehindSortedTable(ObjItem* sample, ObjItem* item)
{
    HTREEITEM after = nullptr;
    char best[ZM_NODE_TEXT_SIZE] = "", text[ZM_NODE_TEXT_SIZE];
    for (ObjItem* r = sample; r; r = xGetSiblingNext(r)) {
        if (!r->treeNode)
            continue;
        IndexText(r, text, sizeof(text));
        // A row above the assumed highest text is passed over, so it cannot become the anchor of
        // what follows the table.
        if (_stricmp(text, kLastIndexText) > 0) {
            XTRACE("TreeViewItemInsert", "(0x%08x) %s:%d Treeview entry is greater than assumed last string!",
                   Hex32(item), Name(item), item->instance);
            continue;
        }
        if (!after || _stricmp(text, best) > 0) {
            std::strcpy(best, text);
            after = NodeOf(r);
        }
    }
    // Null means that no row is shown; ChainPosition then keeps the position it had before the
    // table.
    return after;
}

// Walks the parent's chain up to the item and remembers the last shown node. For a sorted table
// the last row in the chain need not be the last in the tree, so BehindSortedTable picks the node
// and the table's rows are skipped as one block.
HTREEITEM ChainPosition(ObjItem* item)
{
    ObjItem* first = item->parent->firstChild;
    if (!first) {
        XTRACE("TreeViewItemInsert", "(0x%08x) %s:%d Broken branch! Missing parents child!", Hex32(item), Name(item),
               item->instance);
        return TVI_FIRST;
    }
    if (IsRow(first)) {
        XTRACE("TreeViewItemInsert", "(0x%08x) %s:%d The first parents child has to be a sample or single item!",
               Hex32(item), Name(item), item->instance);
        return TVI_FIRST;
    }
    HTREEITEM after = TVI_FIRST;
    for (ObjItem* p = first; p && p != item; p = p->next) {
        bool sortedTable = (ItemWide(p) & (OBJ_FLAG_SORT | OBJ_FLAG_CLONE)) == (OBJ_FLAG_SORT | OBJ_FLAG_CLONE);
        if (sortedTable && p->instance == 0) {
            if (HTREEITEM behind = BehindSortedTable(p, item))
                after = behind;
            // Stops just before the item itself, so that the outer loop steps onto it and ends
            // there.
            while (p->next && p->next != item && IsRow(p->next) && p->next->name == p->name)
                p = p->next;
            continue;
        }
        if (p->treeNode)
            after = NodeOf(p);
    }
    return after;
}

// The item's children and node leave the tree; its flags are reset.
void TakeFromTree(HWND tree, ObjItem* item)
{
    // Children go first, because deleting a tree node also deletes the nodes below it while their
    // items would keep stale handles.
    DeleteSiblings(tree, &item->firstChild, true);
    if (item->treeNode) {
        CountVisible(tree, item, -1);
        TreeViewItemDelete(item, tree);
    }
    // Flags are reset before UpdateErrorState, which redraws the marks from here up to the root.
    xObjApplyItemFlags(item, 0);
    UpdateErrorState(item, tree);
}

// Takes the children of the state as the item's children; the old ones leave the tree.
void SwapChildren(HWND tree, ObjItem* item, int state)
{
    if (item->chains.empty())
        return;
    // A state without a chain of its own falls back to chain 0: with three chains, state 2 takes
    // chain 2, while states 5 and -1 take chain 0.
    size_t i = state > 0 && static_cast<size_t>(state) < item->chains.size() ? static_cast<size_t>(state) : 0;
    if (item->firstChild == item->chains[i])
        return;
    // This has to happen before the pointer changes, because the old children are reached through
    // firstChild. The item loses its node too; RefreshItem and InsertChilds look at treeNode
    // afterwards and show it again where allowed.
    TakeFromTree(tree, item);
    item->firstChild = item->chains[i];
}

// Shows an item that has no node; the caller checked that it may be shown.
void Show(HWND tree, ObjItem* item, int state, uint32_t flags)
{
    xObjApplyItemFlags(item, flags);
    CountVisible(tree, item, +1);
    // The node has to exist before InsertChilds runs, because ParentAllows refuses children of an
    // item without one.
    TreeViewItemInsert(tree, item, state, flags, (ItemWide(item) & OBJ_FLAG_SORT) != 0);
    InsertChilds(tree, item->firstChild);
    UpdateErrorState(item, tree);
}


// Node, flags and children of an item that leaves the tree, then its registrations.
void Retire(HWND tree, ObjItem* item)
{
    TakeFromTree(tree, item);
    UnregisterAll(item);
}

// Tables whose rows may be out of number since their last renumbering: the chain's owner
// (parent or device) and the table's name
std::set<std::pair<const void*, std::string>> g_unnumbered;

std::pair<const void*, std::string> TableKey(const ObjItem* row)
{
    // The owner's address separates tables of the same name under different parents. It is only
    // compared, never followed.
    return {row->parent ? static_cast<const void*>(row->parent) : static_cast<const void*>(row->device), row->name};
}

void MarkUnnumbered(const ObjItem* row)
{
    g_unnumbered.insert(TableKey(row));
}

// Takes the table of the row off the list; true when it was on it.
bool TakeUnnumbered(const ObjItem* row)
{
    // The test for an empty set saves building a key, with its copy of the name, for each answer
    // that changed no rows.
    return !g_unnumbered.empty() && g_unnumbered.erase(TableKey(row)) != 0;
}

// Instances of a table from its sample on: 0, 1, 2, ...
void Renumber(ObjItem* sample)
{
    // The numbers are right after this run, so a pending mark is taken away as well.
    if (sample)
        TakeUnnumbered(sample);
    int n = 0;
    // xGetSiblingNext ends a table at the next instance 0, so a second zero behind the sample
    // would cut off the remaining rows here.
    for (ObjItem* r = sample; r; r = xGetSiblingNext(r))
        r->instance = n++;
}

// A new row before (or, with before null, behind) a row of the table; null when none was made.
ObjItem* NewRow(ObjItem* model, ObjItem* before, ObjItem* behind)
{
    // Before row 3 the new row also gets number 3, and the duplicate stays until Renumber runs.
    // Behind a last row 4 it gets 5, which is already right.
    ObjItem* row = xObjItemClone(model, model->parent, before ? before->instance : behind->instance + 1);
    if (!row)
        return nullptr;
    // only a row behind the last keeps the numbers in order
    if (before || xGetSiblingNext(behind))
        MarkUnnumbered(row);
    if (before) {
        ObjItem** link = LinkTo(before);
        if (!link) {
            // The clone is in no chain at this point, so nothing else would release it.
            XTRACE("NewRow", "(0x%08x) %s:%d Item isn't in chain.", Hex32(before), Name(before), before->instance);
            xObjDelItemClone(row);
            return nullptr;
        }
        row->next = before;
        *link = row;
        // A row put before the sample becomes the new head of the table and takes over the
        // sample's role.
        if (before->instance == 0)
            xObjMoveSampleBehavior(before, row, 0);
    } else {
        row->next = behind->next;
        behind->next = row;
    }
    return row;
}

// Empties the columns of an item at the end of its table.
void EmptyColumns(ObjItem* item)
{
    // The Gets are dropped while the OIDs still carry the index they were registered with; only
    // then are the lengths cut back to the column.
    DropColumnGets(item);
    for (ObjOid& oid : item->oids) {
        if (oid.fixedLength != 0)
            oid.length = oid.fixedLength;
    }
    DropGetNexts(item);
    item->runtime &= ~OBJ_RT_GETNEXT;
}

// The whole table read again from the sample.
void ReadTableAgain(HWND tree, ObjItem* item)
{
    ObjItem* sample = xGetSiblingFirst(item, nullptr, nullptr);
    RefreshItem(tree, sample ? sample : item, true, true, false);
}

}  // namespace

void xZmSetTreeHost(const ZmTreeHost* host)
{
    g_host = host;
}

HWND ZmTreeOf(const ObjItem* item)
{
    if (!item || !item->device || !item->device->ownerWindow)
        return nullptr;
    // GetDlgItem lists the window's children on every call: the last answer is kept while
    // it is still that window's tree
    static HWND s_owner = nullptr;
    static HWND s_tree = nullptr;
    HWND owner = OwnerOf(item->device);
    // A window handle can be given to another window after its own is destroyed, so parent and
    // control id are checked besides the handle itself.
    if (owner != s_owner || !IsWindow(s_tree) || GetParent(s_tree) != owner ||
        GetWindowLongPtrA(s_tree, GWLP_ID) != ZM_TREEVIEW_ID) {
        s_owner = owner;
        s_tree = GetDlgItem(owner, ZM_TREEVIEW_ID);
    }
    return s_tree;
}

// ---- nodes -----------------------------------------------------------------------------------

bool TreeViewItemInsert(HWND tree, ObjItem* item, int state, uint32_t flags, bool sorted)
{
    if (!item || xObjItemDamaged(item, "TreeViewItemInsert"))
        return false;
    if (!tree) {
        XTRACE("TreeViewItemInsert", "Missing TreeView handle!");
        return false;
    }
    // A root hangs below TVI_ROOT; any other item needs the node of its parent, so parents have to
    // be inserted before children.
    HTREEITEM parent = TVI_ROOT;
    if (!IsRoot(item)) {
        parent = NodeOf(item->parent);
        if (!parent) {
            XTRACE("TreeViewItemInsert", "(0x%08x) %s:%d Extraordinary fatal error: Parent item isn't visible, can't "
                   "insert this item!", Hex32(item), Name(item), item->instance);
            return false;
        }
    }
    HTREEITEM after = TVI_FIRST;
    if (IsRoot(item))
        after = RootPosition(item);
    else if (sorted) {
        if (!SortedPosition(item, &after))
            return false;
    } else
        after = ChainPosition(item);

    char text[ZM_NODE_TEXT_SIZE];
    xObjGetItemText(item, state, text, sizeof(text));
    int image = xObjGetItemImage(item, state);
    TVINSERTSTRUCTA ins = {};
    ins.hParent = parent;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_STATE;
    ins.item.pszText = text;
    ins.item.iImage = image;
    ins.item.iSelectedImage = image;
    ins.item.lParam = reinterpret_cast<LPARAM>(item);
    ins.item.stateMask = TVIS_EXPANDED | TVIS_OVERLAYMASK;
    ins.item.state = (item->expanded ? TVIS_EXPANDED : 0) | INDEXTOOVERLAYMASK(StateOverlay(item, flags, image));
    HTREEITEM node = TreeView_InsertItem(tree, &ins);
    if (!node) {
        XTRACE("TreeViewItemInsert", "(0x%08x) %s:%d can not be inserted in the TreeView!", Hex32(item), Name(item),
               item->instance);
        return false;
    }
    item->treeNode = node;
    // Text, image and overlay are noted as just inserted, so the next update can compare without
    // reading the node back.
    item->shown.node = node;
    item->shown.text = text;
    item->shown.image = image;
    item->shown.overlay = static_cast<int>((ins.item.state & TVIS_OVERLAYMASK) >> 8);
    if (parent != TVI_ROOT) {
        TVITEMA tv = {};
        tv.mask = TVIF_HANDLE | TVIF_STATE | TVIF_CHILDREN;
        tv.hItem = parent;
        tv.stateMask = TVIS_EXPANDED;
        if (TreeView_GetItem(tree, &tv))
            TreeView_SetItem(tree, &tv);
    }
    return true;
}

bool TreeViewItemUpdate(int state, ObjItem* item, HWND tree, uint32_t flags)
{
    if (!item || xObjItemDamaged(item, "TreeViewItemUpdate") || !item->treeNode)
        return false;
    // The record is needed to know what differs; without one that speaks for this node nothing is
    // changed.
    if (!ReadShown(tree, item)) {
        XTRACE("TreeViewItemUpdate", "(0x%08x) %s:%d is not in TreeView", Hex32(item), Name(item), item->instance);
        return false;
    }
    ObjNodeShown& shown = item->shown;
    char text[ZM_NODE_TEXT_SIZE];
    xObjGetItemText(item, state, text, sizeof(text));
    int image = xObjGetItemImage(item, state);
    int wanted = StateOverlay(item, flags, image);
    // TreeViewItemUpdate owns the WAN bit of a root, and UpdateErrorState its other overlay bits.
    // Each keeps what the other has set: when the WAN state ends on a root marked with error and
    // WAN, the error mark stays.
    if (IsRoot(item))
        wanted = (shown.overlay & ~ZM_OVERLAY_WAN) | wanted;

    TVITEMA set = {};
    set.hItem = NodeOf(item);
    set.mask = TVIF_HANDLE;
    if (shown.text != text) {
        set.mask |= TVIF_TEXT;
        set.pszText = text;
    }
    if (shown.image != image) {
        set.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        set.iImage = set.iSelectedImage = image;
    }
    if (shown.overlay != wanted) {
        set.mask |= TVIF_STATE;
        set.stateMask = TVIS_OVERLAYMASK;
        set.state = INDEXTOOVERLAYMASK(wanted);
    }
    // Nothing differs, so the control is not called and does not redraw.
    if (set.mask == TVIF_HANDLE)
        return true;
    if (!TreeView_SetItem(tree, &set)) {
        // The node may now differ from the record, so the next update has to read it again.
        shown.node = nullptr;
        XTRACE("TreeViewItemUpdate", "(0x%08x) %s:%d can not be set in the TreeView", Hex32(item), Name(item),
               item->instance);
        return false;
    }
    shown.text = text;
    shown.image = image;
    shown.overlay = wanted;
    return true;
}

void TreeViewItemDelete(ObjItem* item, HWND tree)
{
    if (!item || !item->treeNode)
        return;
    // The control removes the whole branch, but only this item's handles are cleared below.
    // Children therefore have to leave the tree before their parent, as in TakeFromTree.
    if (tree)
        TreeView_DeleteItem(tree, NodeOf(item));
    item->treeNode = nullptr;
    item->shown.node = nullptr;
}

void UpdateErrorState(ObjItem* item, HWND tree)
{
    if (!tree)
        return;
    // Goes up to the root, because a change in one item can alter the marks of its ancestors. An
    // ancestor without a node is passed over, while a damaged item ends the walk.
    for (ObjItem* p = item; p; p = p->parent) {
        if (p->check != OBJ_ITEM_CHECK)
            return;
        if (!p->treeNode)
            continue;
        if (!ReadShown(tree, p)) {
            XTRACE("UpdateErrorState", "(0x%08x) %s:%d TreeView_GetItem() failed!", Hex32(p), Name(p), p->instance);
            continue;
        }
        int image = p->shown.image;
        int old = p->shown.overlay;
        int wanted = ZM_OVERLAY_NONE;
        if (IsRoot(p)) {
            // The WAN bit belongs to the item update and is carried over unchanged.
            wanted = old & ZM_OVERLAY_WAN;
            if (p->errorCount > 0)
                wanted |= ZM_OVERLAY_ERROR;
            else if (p->warningCount > 0)
                wanted |= ZM_OVERLAY_WARNING;
        } else if (image != ZM_IMAGE_NO_ERROR_OVERLAY) {
            if (p->errorCount > 0)
                wanted = ZM_OVERLAY_ERROR;
            else if (p->warningCount > 0 && image != ZM_IMAGE_NO_WARNING_OVERLAY)
                wanted = ZM_OVERLAY_WARNING;
        }
        if (wanted != old)
            SetOverlay(tree, p, wanted);
    }
}

// ---- the refresh cycle ---------------------------------------------------------------------

void RefreshItem(HWND tree, ObjItem* item, bool force, bool walkRows, bool now)
{
    // Evaluates the state, brings the node in line with it, renews the registration and, with
    // walkRows, prepares the next row. The order matters: node and children depend on the new
    // state, and the walk on the flags of that state. The item may be chained out on the way, so
    // callers must not rely on it afterwards.
    if (!item || xObjItemDamaged(item, "RefreshItem"))
        return;
    if (!item->device) {
        XTRACE("RefreshItem", "(0x%08x) %s:%d Item with no device!?", Hex32(item), Name(item), item->instance);
        return;
    }
    uint32_t wide = ItemWide(item);
    bool passive = (wide & OBJ_FLAG_PASSIVE) != 0;
    // Passive items are registered before their state is evaluated; other items follow further
    // down, after node and flags are settled.
    if (passive)
        xMiscItemRegister(item, 0, TreeRefreshCallback, now, !(now && force));

    int state = xObjItemEvalStates(item);
    uint32_t flags = xObjGetItemFlags(item, state);
    bool visible = !(flags & OBJ_FLAG_HIDE) && ParentAllows(item) && !LacksIndex(item);

    // SwapChildren may take the node away, which is why treeNode is tested only after this step.
    if (state != item->state) {
        item->state = state;
        SwapChildren(tree, item, state);
    }

    if (!item->treeNode && visible) {
        Show(tree, item, state, flags);
    } else if (item->treeNode && visible) {
        xObjApplyItemFlags(item, flags);
        TreeViewItemUpdate(state, item, tree, flags);
        RefreshSiblings(item->firstChild, force, tree);
        UpdateErrorState(item, tree);
    } else if (item->treeNode && IsRow(item) && (wide & OBJ_FLAG_CLONE)) {
        // A table row that may no longer be shown leaves its chain altogether. Nothing may touch
        // it afterwards, hence the immediate return.
        ChainOutSibling(item, tree);
        return;
    } else if (item->treeNode) {
        TakeFromTree(tree, item);
    }
    if (item->deleted)
        return;

    bool hasCursors = !item->getNext.empty();
    // Without force, only an item that is registered or waits for a GetNext answer is renewed.
    if (!passive && (force || (item->runtime & (OBJ_RT_REGISTERED | OBJ_RT_GETNEXT)))) {
        bool row = IsRow(item) && hasCursors;
        // An ordinary row in the middle of its table is left alone here. It is registered if its
        // state has the clone flag, if it is the last row, or if the refresh is to happen now.
        if (!row || (flags & OBJ_FLAG_CLONE_STATE) || !xGetSiblingNext(item) || now) {
            // a row's forced registration registers its columns: in one round of the SNMP lock
            std::optional<CSnmpLockGuard> lock;
            if (force && row)
                lock.emplace();
            xMiscItemRegister(item, force ? -1 : state, TreeRefreshCallback, now && (wide & OBJ_FLAG_CLONE), false);
        }
    }

    if (!walkRows || !hasCursors)
        return;
    // The next row's GetNexts start from this row's OIDs, index included: from index 3 the device
    // answers with the first index behind 3, and that answer belongs to the next row. Each answer
    // starts the following step through ItemReceivedSnmpPacket, so the walk does not recurse
    // through the whole table.
    if ((flags & OBJ_FLAG_CLONE_STATE) && (wide & OBJ_FLAG_CLONE)) {
        ObjItem* next = xGetSiblingNext(item);
        if (!next)
            next = NewRow(item, nullptr, item);
        if (!next)
            return;
        for (size_t i = 0; i < next->getNext.size() && i < item->oids.size(); ++i) {
            if (item->oids[i].fixedLength == 0)
                continue;
            // The old request has to go before its OID is overwritten, because it was registered
            // with the old one.
            ObjItemUnregisterGetNext(next, &next->getNext[i]);
            xSnmpOidCopy(&next->getNext[i].oid, &item->oids[i], false);
        }
        // Forced, so that a new row without any registration sends its requests; without walkRows,
        // because the walk goes on when the answer arrives.
        RefreshItem(tree, next, true, false, false);
    } else if (item->next && xGetSiblingNext(item)) {
        // The state does not let the table continue here, so the rows behind are dropped. The
        // first item that is not a row ends the removal.
        DeleteSiblings(tree, &item->next, false);
    }
}

void RefreshSiblings(ObjItem* first, bool force, HWND tree)
{
    for (ObjItem* item = first; item;) {
        if (xObjItemDamaged(item, "RefreshSiblings"))
            return;
        // An unforced pass only renews the registration of plain items with OIDs. Rows that have
        // GetNexts are skipped in both kinds of pass, since the walk from their sample reaches
        // them.
        if (!force && !IsPassive(item) && !item->oids.empty() && item->getNext.empty())
            xMiscItemReRegister(item, false);
        else if (!(IsRow(item) && !item->getNext.empty()))
            RefreshItem(tree, item, force, false, false);
        // The refresh may have removed the item, and its next pointer then no longer leads through
        // the chain.
        if (item->check != OBJ_ITEM_CHECK || item->deleted)
            return;
        item = item->next;
    }
}

void RefreshDevice(HWND tree, ObjDevice* device)
{
    if (!device)
        return;
    // A device that has not answered is polled first; its items other than roots stay hidden until
    // it answers.
    if (!device->answered && g_host && g_host->startPolling)
        g_host->startPolling(device);
    RefreshSiblings(device->rootItems, true, tree);
    for (ObjTrap* trap = device->traps; trap; trap = trap->next)
        xMiscTrapRegister(trap);
}

void RefreshAllDevices(HWND tree, ObjDevice* first)
{
    for (ObjDevice* d = first; d; d = d->next)
        RefreshDevice(tree, d);
}

void RefreshSelectedItem(HWND tree, ObjItem* item)
{
    // Goes up to the nearest item with OIDs that is not passive, so that a refresh on a mere label
    // below a table row reads the row.
    for (ObjItem* p = item; p; p = p->parent) {
        if (xObjItemDamaged(p, "RefreshSelectedItem"))
            return;
        if (!p->oids.empty() && !IsPassive(p)) {
            RefreshItem(tree, p, true, true, true);
            return;
        }
    }
}

void InsertChilds(HWND tree, ObjItem* first)
{
    // Hidden children are evaluated and registered as well, so that a value arriving later can
    // bring them into the tree. Show calls this function for the next level, which makes the whole
    // branch appear.
    for (ObjItem* item = first; item; item = item->next) {
        if (xObjItemDamaged(item, "InsertChilds"))
            return;
        bool passive = IsPassive(item);
        // Registered before the evaluation, in the same order as in RefreshItem.
        if (passive)
            xMiscItemRegister(item, 0, TreeRefreshCallback, false, true);
        int state = xObjItemEvalStates(item);
        if (state != item->state) {
            item->state = state;
            SwapChildren(tree, item, state);
        }
        uint32_t flags = xObjGetItemFlags(item, state);
        if (!item->treeNode && !(flags & OBJ_FLAG_HIDE) && ParentAllows(item) && !LacksIndex(item))
            Show(tree, item, state, flags);
        if (!passive)
            xMiscItemRegister(item, -1, TreeRefreshCallback, false, false);
    }
}

void DeleteSiblings(HWND tree, ObjItem** link, bool all)
{
    // Rows are unlinked and destroyed. With all set, samples and single items are retired but stay
    // in the chain, ready to be shown again; without it the first of them ends the loop.
    while (link && *link) {
        ObjItem* item = *link;
        if (xObjItemDamaged(item, "DeleteSiblings"))
            return;
        bool row = IsRow(item);
        if (!row && !all)
            return;
        // Node and registrations go while the item is still linked to its parent, whose counts and
        // marks are updated from it.
        Retire(tree, item);
        if (row) {
            *link = item->next;
            // The link already points to the following item, so the loop goes on without moving
            // it.
            item->next = nullptr;
            xObjTreDestroyItem(item, false);
            continue;
        }
        char text[OBJ_OID_TEXT_MAX];
        for (ObjOid& oid : item->oids) {
            if (IsRegistered(oid)) {
                xSnmpOidToText(&oid, text, sizeof(text));
                XTRACE("DeleteSiblings", "(0x%08x) %s:%d Should be deregistered before! %s", Hex32(item), Name(item),
                       item->instance, text);
            }
            // Cuts the index off a sample's columns, so that the next reading begins at the start
            // of the table.
            if (oid.fixedLength != 0 && oid.length > oid.fixedLength)
                oid.length = oid.fixedLength;
        }
        link = &item->next;
    }
}

void ChainOutSibling(ObjItem* item, HWND tree)
{
    if (!item || xObjItemDamaged(item, "ChainOutSibling"))
        return;
    bool wasSample = item->instance == 0;
    if (wasSample) {
        XTRACE("ChainOutSibling", "(0x%08x) %s:%d Item should never be a single or sample! It is checked by caller, "
               "isn't it?", Hex32(item), Name(item), item->instance);
        // A sample cannot simply go, since the table is found through it. If its role cannot be
        // handed on, the item stays where it is.
        if (!xObjMoveSampleBehavior(item, nullptr, 0))
            return;
    }
    // The gap in the numbers is closed later by one renumbering, however many rows leave during
    // one answer.
    MarkUnnumbered(item);
    TakeFromTree(tree, item);
    if (ObjItem** link = LinkTo(item))
        *link = item->next;
    else if (!wasSample && item->instance != OBJ_INSTANCE_LOST)
        XTRACE("ChainOutSibling", "(0x%08x) %s:%d Item should have a previous item anyway! It is checked by caller, "
               "isn't it?", Hex32(item), Name(item), item->instance);
    item->next = nullptr;
    UnregisterAll(item);
    xObjTreDestroyItem(item, false);
}

// ---- received packets ----------------------------------------------------------------------

namespace {

ObjDevice* DeviceByAddress(HWND window, const CIPAddressPort& address)
{
    for (ObjDevice* d = FirstDevice(window); d; d = d->next) {
        if (d->address == address)
            return d;
    }
    return nullptr;
}

bool TrapMatches(const ObjTrap* trap, const SnmpPacket* packet)
{
    // A packet with a trap OID is matched by that OID alone. Without one, generic and specific
    // number must both agree, and a trap defined by OID never matches.
    if (packet->trapOid.length != 0)
        return trap->trapOid.length != 0 && xSnmpOidCompare(&trap->trapOid, &packet->trapOid) == 0;
    return trap->trapOid.length == 0 && static_cast<int32_t>(trap->generic) == packet->trapGeneric &&
           static_cast<int32_t>(trap->specific) == packet->trapSpecific;
}

// Forgets what the trap's previous notification left in its OID entries.
void ClearTrapValues(ObjTrap* trap)
{
    for (ObjOid& entry : trap->oids) {
        if (entry.fixedLength != 0) {
            // The next notification may concern another row, so the old index must not remain;
            // CopyTrapValue appends the new one.
            entry.length = entry.fixedLength;
            entry.savedLength = 0;
        }
        if (entry.value)
            entry.value->Clear();
    }
}

// A trap value into the trap's OID entries that name it (a column entry takes the index too).
void CopyTrapValue(ObjTrap* trap, const SnmpPacketVar* v)
{
    // Only values of the types from VAR_UINT32 to VAR_OCTETS are taken over; others leave the
    // entry cleared.
    if (v->value.type < VAR_UINT32 || v->value.type > VAR_OCTETS)
        return;
    for (ObjOid& entry : trap->oids) {
        bool column = entry.fixedLength != 0;
        // A column entry compares only its fixed part, and the received OID has to be longer, as
        // it would otherwise name no row.
        if (!xSnmpOidEqual(&entry, &v->received, column) || (column && v->received.length <= entry.fixedLength))
            continue;
        if (column) {
            // Fixed part and value pointer are put back after the call, so that the entry remains
            // a column and keeps its own value object.
            int fixed = entry.fixedLength;
            VarValue* value = entry.value;
            xObjOidSetInstance(&entry, &v->received);
            entry.fixedLength = fixed;
            entry.value = value;
        }
        if (entry.value)
            entry.value->CopyFrom(v->value);
    }
}

}  // namespace

void MarkItemsAsQueued(SnmpContextNode** list)
{
    // Nodes with no item or a damaged one are removed from the list, which lets the later loops
    // follow each context without testing it.
    for (SnmpContextNode** link = list; link && *link;) {
        ObjItem* item = static_cast<ObjItem*>((*link)->context);
        if (!item || xObjItemDamaged(item, "MarkItemsAsQueued")) {
            SnmpContextNode* gone = *link;
            *link = gone->next;
            delete gone;
            continue;
        }
        if (item->firstChild && item->firstChild->check != OBJ_ITEM_CHECK) {
            XTRACE("MarkItemsAsQueued", "(0x%08x) %s:%d Item has damaged child 0x%08x!", Hex32(item), Name(item),
                   item->instance, Hex32(item->firstChild));
            item->firstChild = nullptr;
        }
        // The mark tells that this list still refers to the item. It has to be set before actions
        // or refreshes run, since those can chain items out.
        item->queued = 1;
        link = &(*link)->next;
    }
}

namespace {

// While answers keep the message queue full the tree gets no WM_PAINT: what a run of answers
// changed is drawn at once when this long has passed since the last drawing.
constexpr DWORD kRedrawPeriodMs = 100;

void RedrawWhenDue(HWND window)
{
    static std::map<HWND, DWORD> s_last;  // per main window
    DWORD now = GetTickCount();
    auto at = s_last.find(window);
    // Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFFF0 to 0x50 it gives
    // 96 ms, which is not yet due.
    if (at != s_last.end() && now - at->second < kRedrawPeriodMs)
        return;
    s_last[window] = now;
    HWND tree = GetDlgItem(window, ZM_TREEVIEW_ID);
    // Without an invalid area there is nothing to draw.
    if (tree && GetUpdateRect(tree, nullptr, FALSE))
        UpdateWindow(tree);
}

}  // namespace

// The order is fixed: old trap values are cleared, the new ones stored and copied, the items
// marked, then trap actions and items run on the new values. Items removed meanwhile are destroyed
// at the end, when the list no longer needs them.
void xDeviceReceivedSnmpPacket(HWND window, const SnmpPacket* packet)
{
    if (!packet)
        return;
    std::vector<ObjTrap*> marked;
    if (packet->kind == SNMP_KIND_TRAP) {
        ObjDevice* device = DeviceByAddress(window, packet->address);
        // A trap from an address that belongs to no device in this window is dropped before any
        // value is stored.
        if (!device)
            return;
        for (ObjTrap* t = device->traps; t; t = t->next) {
            if (TrapMatches(t, packet)) {
                ClearTrapValues(t);
                marked.push_back(t);
            }
        }
    }
    // the values go into the SNMP layer in one round of its lock; the items act after it
    SnmpContextNode* items = nullptr;
    MonResultApplyAll(&items, packet);
    for (const SnmpPacketVar* v = packet->values; v; v = v->next) {
        for (ObjTrap* t : marked)
            CopyTrapValue(t, v);
    }
    MarkItemsAsQueued(&items);
    for (ObjTrap* t : marked)
        xObjTrapPerformAutoActions(t);
    if (items) {
        // The first context is known to be present, since MarkItemsAsQueued took out the empty
        // ones.
        ObjDevice* device = static_cast<ObjItem*>(items->context)->device;
        // A device configured by host name follows the address that answered; one without a name
        // keeps its own.
        if (device && device->hostName[0])
            device->address = packet->address;
        DeviceInform(items, packet->errorStatus, packet->kind);
    }
    for (SnmpContextNode* n = items; n; n = n->next) {
        ObjItem* item = static_cast<ObjItem*>(n->context);
        // The mark is taken off first. An item chained out during the refresh is still in this
        // list with its deleted flag set, and it is released here.
        item->queued = 0;
        if (item->deleted)
            xObjTreDestroyItem(item, false);
    }
    xSnmpContextListFree(items);
    RedrawWhenDue(window);
}

void DeviceInform(SnmpContextNode* items, int32_t errorStatus, int32_t kind)
{
    ObjDevice* device = nullptr;
    // Items may already be deleted by the trap actions, so the first one still alive names the
    // device.
    for (SnmpContextNode* n = items; n && !device; n = n->next) {
        ObjItem* item = static_cast<ObjItem*>(n->context);
        if (!item->deleted)
            device = item->device;
    }
    if (!device) {
        if (items)
            XTRACE("DeviceInform", "Item with no device!?");
        return;
    }
    // Only -1 counts as a failing device here. Stored 0 with received 0 or 5 agrees; stored 0 with
    // received -1, or stored -1 with received 0, is a change.
    bool agree = (device->errorStatus == 0 && errorStatus != -1) || (device->errorStatus != 0 && errorStatus == -1);
    if (!agree) {
        device->errorStatus = errorStatus;
        // A change of the device's condition affects what may be shown at all, so every root is
        // refreshed with force instead of the single items of the packet.
        RefreshDevice(ZmTreeOf(device->rootItems), device);
        return;
    }
    for (SnmpContextNode* n = items; n; n = n->next) {
        ObjItem* item = static_cast<ObjItem*>(n->context);
        // Tested for each item anew, because handling an earlier one can delete or unregister
        // those that follow.
        if (!item->deleted && (item->runtime & (OBJ_RT_REGISTERED | OBJ_RT_GETNEXT)))
            ItemReceivedSnmpPacket(kind, item);
    }
}

void ItemReceivedSnmpPacket(int32_t kind, ObjItem* item)
{
    if (!item || xObjItemDamaged(item, "ItemReceivedSnmpPacket"))
        return;
    HWND tree = ZmTreeOf(item);
    if (kind == SNMP_KIND_TRAP && item->states && !item->states->refresh.empty()) {
        const std::string& events = item->states->refresh[0].events;
        // A trap packet does not refresh an item whose first refresh event begins with eventTrap:
        // from here.
        if (events.size() >= 10 && _strnicmp(events.c_str(), "eventTrap:", 10) == 0)
            return;
    }
    bool walk = false;
    if (kind == SNMP_KIND_GETNEXT) {
        walk = true;
        // The answer may belong to another row than the one that asked, so the refresh goes on
        // with the returned item. Null means that there is nothing to refresh yet.
        item = RefreshItemValues(&walk, item, tree);
    }
    if (item && !item->deleted)
        RefreshItem(tree, item, false, kind == SNMP_KIND_GETNEXT && walk, false);
}

// ---- chains and devices ----------------------------------------------------------------------

ObjItem* xGetSiblingFirst(ObjItem* item, ObjItem** beforeSample, ObjItem** beforeItem)
{
    if (beforeSample)
        *beforeSample = nullptr;
    if (beforeItem)
        *beforeItem = nullptr;
    if (!item || xObjItemDamaged(item, "xGetSiblingFirst"))
        return nullptr;
    ObjItem* chain = item->parent ? item->parent->firstChild : item->device ? item->device->rootItems : nullptr;
    if (!chain) {
        XTRACE("xGetSiblingFirst", "(0x%08x) %s:%d The parent has no child!", Hex32(item), Name(item), item->instance);
        return item;
    }
    // The sample is the undeleted item with the same name and instance 0. If it is missing, the
    // item itself is returned, so null comes back only for a null or damaged item.
    ObjItem* sample = nullptr;
    bool inChain = false;
    for (ObjItem *p = chain, *prev = nullptr; p; prev = p, p = p->next) {
        if (!sample && !p->deleted && p->instance == 0 && p->name == item->name) {
            sample = p;
            if (beforeSample)
                *beforeSample = prev;
        }
        if (p == item) {
            inChain = true;
            if (beforeItem)
                *beforeItem = prev;
            // The search can stop early only when both have been met, as beforeItem is known no
            // sooner than at the item.
            if (sample)
                break;
        }
    }
    if (!inChain)
        XTRACE("xGetSiblingFirst", "(0x%08x) %s:%d Item isn't in chain.", Hex32(item), Name(item), item->instance);
    if (!sample) {
        XTRACE("xGetSiblingFirst", "(0x%08x) %s:%d Sample isn't found!", Hex32(item), Name(item), item->instance);
        return item;
    }
    return sample;
}

ObjItem* xGetSiblingNext(ObjItem* item)
{
    if (!item)
        return nullptr;
    ObjItem* n = item->next;
    // Deleted items can still be linked and are passed over.
    while (n && n->deleted)
        n = n->next;
    // Another name or instance 0 ends the table, so a second table of the same name directly
    // behind begins with its own sample.
    return n && n->check == OBJ_ITEM_CHECK && n->name == item->name && n->instance != 0 ? n : nullptr;
}

ObjDevice* xFindDevice(HWND window, uint32_t serial)
{
    for (ObjDevice* d = FirstDevice(window); d; d = d->next) {
        if (d->serial == serial)
            return d;
    }
    return nullptr;
}

bool xEvalTempWindow(const ObjDevice* device, VarValue* value)
{
    if (!device) {
        XTRACE("xEvalTempWindow", "Missing device!");
        return false;
    }
    if (!device->ownerWindow) {
        XTRACE("xEvalTempWindow", "Missing window handle!");
        return false;
    }
    // SendMessageA waits for the window's answer; any answer other than 1 counts as 0. A null
    // value just checks device and window.
    if (value)
        value->SetNumber(SendMessageA(OwnerOf(device), WM_APP_TEMPWINDOW, 0, 0) == 1 ? 1u : 0u);
    return true;
}

void xSetDevicesDetailsMask(HWND window, uint32_t mask)
{
    for (ObjDevice* d = FirstDevice(window); d; d = d->next)
        d->detailsMask = mask;
}

// ---- table rows --------------------------------------------------------------------------------

ObjItem* RefreshItemValues(bool* walkRows, ObjItem* item, HWND tree)
{
    if (!item || xObjItemDamaged(item, "RefreshItemValues"))
        return nullptr;
    if (item->deleted) {
        XTRACE("RefreshItemValues", "(0x%08x) %s:%d item was deleted before.", Hex32(item), Name(item), item->instance);
        return item;
    }
    if (item->oids.empty()) {
        XTRACE("RefreshItemValues", "(0x%08x) %s:%d item has no OIDs to be refreshed!", Hex32(item), Name(item),
               item->instance);
        return item;
    }
    // From here on oids and getNext are used in parallel: entry i of one belongs to entry i of the
    // other.
    if (item->getNext.empty()) {
        XTRACE("RefreshItemValues", "(0x%08x) %s:%d missing OIDs!", Hex32(item), Name(item), item->instance);
        return item;
    }
    if (ItemWide(item) & OBJ_FLAG_CLONE)
        return RefreshItemValuesTable(walkRows, item, tree);
    RefreshItemValuesSingle(item, walkRows);
    return item;
}

void RefreshItemValuesSingle(ObjItem* item, bool* walkRows)
{
    if (!item || xObjItemDamaged(item, "RefreshItemValuesSingle"))
        return;
    CursorSet cursors(item->getNext.size());
    ReadCursors(item, cursors);
    ObjDevice* d = item->device;
    // For an item that is no table, the single GetNext answer becomes the value of its Get. A
    // column at its end loses its Get. Each request is dropped afterwards, answered or not, so
    // nothing is walked further.
    for (size_t i = 0; i < cursors.size(); ++i) {
        ObjGetNextRequest& r = item->getNext[i];
        if (!r.registered)
            continue;
        ObjOid& entry = item->oids[i];
        if (cursors[i].end) {
            UnregisterGet(item, &entry);
        } else if (cursors[i].answered && (IsRegistered(entry) || RegisterGet(item, &entry))) {
            CSnmpLockGuard lock;
            // Moved before the request is unregistered, since the value is found through the
            // request's OID.
            xSnmpMoveGetNextValue(&entry, &r.oid, d->hostName, d->address);
        }
        ObjItemUnregisterGetNext(item, &r);
    }
    if (walkRows)
        *walkRows = false;
}

ObjItem* RefreshItemValuesTable(bool* walkRows, ObjItem* item, HWND tree)
{
    if (!item || xObjItemDamaged(item, "RefreshItemValuesTable"))
        return nullptr;
    ObjDevice* d = item->device;
    // A row read again takes one round of the SNMP lock, from its cursors to its values; the
    // lock is let go before anything that changes rows or nodes.
    CSnmpLockGuard lock;
    CursorSet cursors(item->getNext.size());
    ReadCursors(item, cursors);
    bool anyEnd = false;
    int key = -1;  // first column that answered inside the column
    // One column at its end is enough to end the table, while the first answered column supplies
    // the index for the row.
    for (size_t i = 0; i < cursors.size(); ++i) {
        anyEnd = anyEnd || cursors[i].end;
        if (key < 0 && cursors[i].answered)
            key = static_cast<int>(i);
    }
    bool five = false;
    if (ItemWide(item) & OBJ_FLAG_FIVE) {
        int position = 1;
        // Counts from the sample as position 1. The fifth row still gives 5; for the sixth the
        // count reaches 6 and the table ends before it.
        for (ObjItem* r = xGetSiblingFirst(item, nullptr, nullptr); r && r != item && position < 6;
             r = xGetSiblingNext(r))
            ++position;
        five = position >= 6;
    }

    // end of the table: nothing behind this item, and a row here no longer exists
    if ((walkRows && *walkRows && anyEnd) || five) {
        lock.Unlock();
        // The sample stays as an empty head, ready for a later reading, while a real row is
        // removed below.
        EmptyColumns(item);
        DeleteSiblings(tree, &item->next, false);
        if (walkRows)
            *walkRows = false;
        if (IsRow(item)) {
            // Read before the row is chained out, because the row may no longer exist afterwards.
            // A queued one is kept for the packet's list and can be returned.
            bool queued = item->queued != 0;
            ChainOutSibling(item, tree);
            return queued ? item : nullptr;
        }
        return item;
    }
    // No column has answered yet, so the rows stay as they are.
    if (key < 0)
        return nullptr;

    // every column carries the same, usable index
    const uint8_t* index = nullptr;
    int length = 0;
    bool usable = ReceivedIndex(item->oids[key], cursors[key].received, &index, &length);
    // A row is one index across all columns; answers with different indexes would mix the values
    // of two rows.
    for (size_t i = 0; usable && i < cursors.size(); ++i) {
        if (!cursors[i].answered || static_cast<int>(i) == key)
            continue;
        const uint8_t* other = nullptr;
        int otherLength = 0;
        bool same = ReceivedIndex(item->oids[i], cursors[i].received, &other, &otherLength) &&
                    otherLength == length && std::memcmp(other, index, static_cast<size_t>(length)) == 0;
        if (!same) {
            char a[OBJ_OID_TEXT_MAX], b[OBJ_OID_TEXT_MAX];
            xSnmpOidToText(&cursors[key].received, a, sizeof(a));
            xSnmpOidToText(&cursors[i].received, b, sizeof(b));
            XTRACE("RefreshItemValuesTable",
                   "(0x%08x) %s:%d Assumption: The index in each GetNext table has to be the SAME! %s != %s",
                   Hex32(item), Name(item), item->instance, a, b);
            usable = false;
        }
    }
    if (!usable) {
        lock.Unlock();
        // Nothing was set, so the answer lay outside the column. The other mismatches between
        // columns have been traced above.
        if (length == 0 && index == nullptr) {
            char a[OBJ_OID_TEXT_MAX];
            xSnmpOidToText(&cursors[key].received, a, sizeof(a));
            XTRACE("RefreshItemValuesTable", "(0x%08x) %s:%d Index does not fit the table: %s", Hex32(item),
                   Name(item), item->instance, a);
        }
        // one new read; the same fault again right after it ends the read here
        bool again = item->tableMark == 0;
        item->tableMark = 1;
        // The faulty requests go before the table is read again, otherwise their old answers would
        // be met once more.
        DropGetNexts(item);
        item->runtime &= ~OBJ_RT_GETNEXT;
        if (walkRows)
            *walkRows = false;
        if (again)
            ReadTableAgain(tree, item);
        return nullptr;
    }
    item->tableMark = 0;

    // the row of the received index: equal, a new one before a higher index, or behind all;
    // rows with a lower index have left the device
    ObjItem* found = nullptr;
    ObjItem* newSample = nullptr;
    bool itemGone = false;
    ObjItem* last = item;
    // Example: the rows from item on have the indexes 2 and 5. Received 3 removes row 2 and makes
    // a new row before 5. Received 7 removes row 2 and lets the last row 5 take index 7. Received
    // 2 finds its row at once.
    for (ObjItem* r = item; r && !found;) {
        ObjItem* next = xGetSiblingNext(r);
        if (r->deleted) {
            XTRACE("RefreshItemValuesTable", "(0x%08x) %s:%d item was deleted before. It shouldn't be in chain any "
                   "more!", Hex32(r), Name(r), r->instance);
            r = next;
            continue;
        }
        // A row prepared without an index counts as a match and takes the received one.
        int c = LacksIndex(r) ? 0 : CompareIndex(index, length, r->oids[key]);
        // Anything but a match changes rows or the tree, so the lock is released first.
        if (c != 0)
            lock.Unlock();
        if (c == 0) {
            found = r;
        } else if (c < 0) {
            bool sample = r->instance == 0;
            // Cloned from the higher row and placed before it; if that row was the sample, the new
            // one is now the head of the table.
            found = NewRow(r, r, nullptr);
            if (found && sample)
                newSample = found;
            if (!found)
                return nullptr;
        } else if (!next) {
            found = r;  // the last row has left the device: it takes the index
        } else {
            if (r->instance == 0) {
                // The sample's role goes to the item directly behind it. A deleted item in between
                // breaks this, and the answer is given up.
                if (next != r->next) {
                    XTRACE("RefreshItemValuesTable", "(0x%08x) %s:%d New sample is not next item", Hex32(r), Name(r),
                           r->instance);
                    return nullptr;
                }
                MarkUnnumbered(r);
                if (!xObjMoveSampleBehavior(r, next, 0))
                    return nullptr;
                newSample = next;
            }
            // The item that asked is spared for now, because its requests still hold the values to
            // be moved. It is chained out once they have been taken.
            if (r == item)
                itemGone = true;
            else
                ChainOutSibling(r, tree);
        }
        last = r;
        r = next;
    }
    if (!found) {
        lock.Unlock();
        ObjItem* tail = last;
        for (ObjItem* n = xGetSiblingNext(tail); n; n = xGetSiblingNext(n))
            tail = n;
        found = NewRow(tail, nullptr, tail);
        if (!found)
            return nullptr;
    }
    // the numbers change only with the rows
    if (TakeUnnumbered(found)) {
        lock.Unlock();
        // One pass puts right all the insertions and removals made in the loop above.
        Renumber(xGetSiblingFirst(found, nullptr, nullptr));
    }

    // index and Gets of the row, then the received values
    lock.Lock();
    found->runtime |= OBJ_RT_REGISTERED;
    for (size_t i = 0; i < cursors.size() && i < found->oids.size(); ++i) {
        ObjOid& oid = found->oids[i];
        // Columns still waiting for their answer are left for a later call.
        if (oid.fixedLength == 0 || !cursors[i].answered)
            continue;
        // a row read again keeps its registration
        if (IsRegistered(oid) && oid.length == oid.fixedLength + length &&
            std::memcmp(oid.ber + oid.fixedLength, index, static_cast<size_t>(length)) == 0)
            continue;
        // The old Get is dropped under its old index before the new index is written. A new Get
        // follows only if the index could be set.
        UnregisterGet(found, &oid);
        if (xSnmpGetNextIndexSet(&oid, index, length))
            RegisterGet(found, &oid);
    }
    // With three columns of which two have answered, those two are stored and their requests
    // dropped, while the third keeps the row incomplete. On the next call the two no longer count,
    // since their requests are not registered any more.
    bool allValues = true;
    for (size_t i = 0; i < cursors.size(); ++i) {
        if (!item->getNext[i].registered)
            continue;
        if (!cursors[i].answered) {
            allValues = false;
            continue;
        }
        if (!IsRegistered(found->oids[i])) {
            XTRACE("RefreshItemValuesTable", "(0x%08x) %s:%d Registration shouldn't be necessary here!", Hex32(found),
                   Name(found), found->instance);
            RegisterGet(found, &found->oids[i]);
        }
    }
    for (size_t i = 0; i < cursors.size(); ++i) {
        if (item->getNext[i].registered && cursors[i].answered)
            xSnmpMoveGetNextValue(&found->oids[i], &item->getNext[i].oid, d->hostName, d->address);
    }
    // A separate pass after the moves, because each move reads its value through the request that
    // is dropped here.
    for (size_t i = 0; i < cursors.size(); ++i) {
        if (cursors[i].answered)
            ObjItemUnregisterGetNext(item, &item->getNext[i]);
    }
    lock.Unlock();
    // The bit stays set while a column is waiting, so that DeviceInform still passes the remaining
    // answer to this item.
    if (allValues)
        item->runtime &= ~OBJ_RT_GETNEXT;
    if (itemGone && found != item) {
        // Requests still open on the old row are withdrawn before the row goes.
        DropGetNexts(item);
        ChainOutSibling(item, tree);
    }
    // A new sample other than the found row would not be refreshed by the caller, so it is shown
    // and registered here.
    if (newSample && newSample != found && !newSample->deleted)
        RefreshItem(tree, newSample, true, true, false);
    // Null until the row is complete, which holds back both its refresh and the walk to the next
    // row.
    return allValues ? found : nullptr;
}

ObjItem* GetSibling(ObjItem* sample, const VarOctets* index)
{
    if (!sample || xObjItemDamaged(sample, "GetSibling"))
        return nullptr;
    int k = FirstColumn(sample);
    if (k < 0) {
        XTRACE("GetSibling", "(0x%08x) %s:%d Missing GetNext OID!", Hex32(sample), Name(sample), sample->instance);
        return nullptr;
    }
    for (ObjItem* r = sample; r; r = xGetSiblingNext(r)) {
        // LacksIndex does not cover the sample, so the length is tested as well: a sample without
        // an index matches nothing.
        if (!LacksIndex(r) && r->oids[k].length > r->oids[k].fixedLength && xSnmpGetNextIndexCompRaw(&r->oids[k], index) == 0)
            return r;
    }
    return nullptr;
}

ObjItem* InsertSibling(HWND tree, ObjItem* sample, const VarValue* index, int count, const ObjOid* values,
                       bool sorted)
{
    if (!sorted) {
        XTRACE("InsertSibling", "Sorted insertion is expected!");
        return nullptr;
    }
    if (!index || index->type != VAR_OCTETS || !index->u.octets) {
        XTRACE("InsertSibling", "Index of new row has to be type binary!");
        return nullptr;
    }
    if (!sample || sample->check != OBJ_ITEM_CHECK) {
        XTRACE("InsertSibling", "Sample item damaged: 0x%08x!", Hex32(sample));
        return nullptr;
    }
    if (sample->parent && sample->parent->check != OBJ_ITEM_CHECK) {
        XTRACE("InsertSibling", "Parent item damaged: 0x%08x!", Hex32(sample->parent));
        return nullptr;
    }
    int k = FirstColumn(sample);
    if (k < 0) {
        XTRACE("InsertSibling", "(0x%08x) %s:%d Missing GetNext OID!", Hex32(sample), Name(sample), sample->instance);
        return nullptr;
    }
    const VarOctets* raw = index->u.octets;
    // A longer index becomes one above the maximum, which keeps the cast in range and makes
    // IndexUsable refuse it.
    int length = static_cast<int>(raw->length > OBJ_OID_MAX ? OBJ_OID_MAX + 1 : raw->length);
    // Every column is checked before a row is made, so a bad index leaves no half-built row
    // behind.
    for (const ObjOid& oid : sample->oids) {
        if (oid.fixedLength != 0 && !IndexUsable(raw->bytes, length, oid.fixedLength)) {
            XTRACE("InsertSibling", "(0x%08x) %s:%d Index of new row does not fit the table (%u bytes)", Hex32(sample),
                   Name(sample), sample->instance, raw->length);
            ReadTableAgain(tree, sample);
            return nullptr;
        }
    }

    // For rows with the indexes 2 and 5 and a new 3, the search stops at 5 and before is set. For
    // a new 7 it runs out and tail is the last row.
    ObjItem* before = nullptr;
    ObjItem* tail = sample;
    for (ObjItem* r = sample; r; r = xGetSiblingNext(r)) {
        tail = r;
        if (LacksIndex(r))
            continue;
        int c = r->oids[k].length > r->oids[k].fixedLength ? xSnmpGetNextIndexCompRaw(&r->oids[k], raw) : -1;
        if (c == 0) {
            XTRACE("InsertSibling", "(0x%08x) %s:%d Item shall not be found in list!", Hex32(r), Name(r), r->instance);
            // The caller has already looked for this index with GetSibling, so no second row is
            // made for it.
            return nullptr;
        }
        if (c > 0 && !(r == sample && r->oids[k].length == r->oids[k].fixedLength)) {
            before = r;
            break;
        }
    }
    ObjItem* row = nullptr;
    if (sample->oids[k].length == sample->oids[k].fixedLength && !sample->treeNode && !IsRegistered(sample->oids[k]))
        row = sample;  // a table not read yet: its sample takes the row
    else
        row = before ? NewRow(sample, before, nullptr) : NewRow(tail, nullptr, tail);
    if (!row) {
        XTRACE("InsertSibling", "(0x%08x) %s:%d Position isn't found!", Hex32(sample), Name(sample), sample->instance);
        return nullptr;
    }
    // Numbered at once, because the refresh below tells rows and sample apart by their instance.
    Renumber(xGetSiblingFirst(row, nullptr, nullptr));

    row->runtime |= OBJ_RT_REGISTERED;
    for (ObjOid& oid : row->oids) {
        if (oid.fixedLength == 0)
            continue;
        // A clone or reused sample may still hold another index, so the old Get goes before the
        // new index is set.
        UnregisterGet(row, &oid);
        if (xSnmpGetNextIndexSet(&oid, raw->bytes, length))
            RegisterGet(row, &oid);
    }
    {
        CSnmpLockGuard lock;
        // The trap already brought values for the row. Put into the Gets whose full OID matches,
        // they let the row be evaluated without waiting for a poll.
        for (int i = 0; values && i < count; ++i) {
            const VarValue* v = values[i].value;
            if (!v || v->type < VAR_UINT32 || v->type > VAR_OCTETS)
                continue;
            for (ObjOid& oid : row->oids) {
                if (IsRegistered(oid) && xSnmpOidEqual(&oid, &values[i], false))
                    oid.value->CopyFrom(*v);
            }
        }
    }

    RefreshItem(tree, row, false, false, false);
    if (row->check != OBJ_ITEM_CHECK) {
        XTRACE("InsertSibling", "(0x%08x) Item damaged!", Hex32(row));
        return nullptr;
    }
    return row;
}

void TreeRefreshCallback(const char* event, ObjItem* item, uint32_t first, const VarValue* more, int moreCount,
                         int oidCount, const ObjOid* oids)
{
    if (!item || xObjItemDamaged(item, "TreeRefreshCallback"))
        return;
    HWND tree = ZmTreeOf(item);
    bool hasCursors = !item->getNext.empty();
    // Without an index this is a plain refresh event: a table is read again from here, while any
    // other item just renews its registration.
    if (moreCount <= 0 || !more) {
        if (!hasCursors)
            xMiscItemRegister(item, -1, TreeRefreshCallback, false, IsPassive(item));
        else
            RefreshItem(tree, item, true, true, false);
        return;
    }
    // Only the sample of a table handles row events, so one notification is not worked off once
    // per row.
    if (!hasCursors || IsRow(item))
        return;
    uint32_t last = item->trapSequence;
    // Stored before the comparison, so that after a gap the next notification is measured against
    // this one.
    item->trapSequence = first;
    // After number 7, number 8 concerns a single row. Number 10 means that 8 and 9 were missed, so
    // the table is read again below. The first notification has no predecessor and is accepted.
    if (last == 0 || first == last + 1) {
        const VarValue* index = &more[0];
        if (index->type != VAR_OCTETS || !index->u.octets) {
            XTRACE("TreeRefreshCallback", "(0x%08x) %s:%d Index of new row has to be type binary!", Hex32(item),
                   Name(item), item->instance);
            RefreshItem(tree, item->parent ? item->parent : item, true, true, false);
            return;
        }
        if (ObjItem* row = GetSibling(item, index->u.octets))
            RefreshItem(tree, row, false, false, false);
        else if (ItemWide(item) & OBJ_FLAG_CLONE)
            InsertSibling(tree, item, index, oidCount, oids, (ItemWide(item) & OBJ_FLAG_SORT) != 0);
        return;
    }
    // It is unknown which rows the missed notifications concerned, so the refresh starts one level
    // higher, or at the item itself if it is a root.
    RefreshItem(tree, item->parent ? item->parent : item, true, true, false);
}
