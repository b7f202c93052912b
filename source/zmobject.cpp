// Item evaluation: states, per-state attributes, texts, flag words and counters, named
// events with their listeners, table rows and OID instances.
#include "source/zmobject.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "source/zmaction.h"
#include "util/utrace.h"

// Works out the state of an item or trap from its terms and uses that state as an index into lists
// of flags, images, texts, refresh times and actions. The state has to be evaluated first, since
// the lookups and the listener registration take it as a parameter. Listeners hang on the events
// of a device; while a signal runs, g_signalDepth turns their removal into a mark, and the
// outermost signal frees marked ones afterwards. The last part clones table rows from a sample,
// hands the sample role to another row and adds or strips the instance part of OIDs.
UTIL_TRACE_MODULE("zmobject.cpp", "Skyra")

namespace {

ObjAutoActionsHook g_autoActions = nullptr;
// Counts nested signals, since a callback may signal another event; RemoveListeners frees nodes
// only while this is 0.
int g_signalDepth = 0;  // listeners removed meanwhile are only marked

unsigned Address32(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

ObjEvalContext ItemContext(ObjItem* item)
{
    ObjEvalContext c;
    c.kind = OBJ_CONTEXT_ITEM;
    c.item = item;
    return c;
}

// Picks the entry for a state, with element 0 as the fallback for a negative state or one past the
// end. In a list of 3, state 2 gives the third entry and state 3 gives the first. Null only for an
// empty list.
template <typename T>
const T* StateEntry(const std::vector<T>& list, int state)
{
    if (list.empty())
        return nullptr;
    size_t i = state >= 0 && static_cast<size_t>(state) < list.size() ? static_cast<size_t>(state) : 0;
    return &list[i];
}

bool Usable(const ObjItem* item, const char* function)
{
    return item && !xObjItemDamaged(item, function) && item->states;
}

// Frees the listeners marked as removed on all events of the device. It must not run while a
// signal walks a list, because EventSignalAll still reads next from the node it has just called.
// With refreshOnly, marked listeners of other kinds stay until a full purge.
void PurgeRemoved(ObjDevice* device, bool refreshOnly)
{
    for (ObjEvent* e = device ? device->events : nullptr; e; e = e->next) {
        ObjListener** link = &e->listeners;
        while (*link) {
            ObjListener* l = *link;
            if (l->removed && (!refreshOnly || l->kind == OBJ_LISTEN_REFRESH)) {
                *link = l->next;
                delete l;
            } else {
                link = &l->next;
            }
        }
    }
}

ObjListener* FindListener(ObjEvent* e, const ObjItem* item, int kind)
{
    for (ObjListener* l = e->listeners; l; l = l->next) {
        if (l->item == item && l->kind == kind)
            return l;
    }
    return nullptr;
}

void AddOrUpdateListener(ObjEvent* e, ObjItem* item, int kind, ObjEventCallback callback)
{
    if (ObjListener* l = FindListener(e, item, kind)) {
        l->callback = callback;
        // Clearing the mark keeps a listener that was removed during a running signal from being
        // purged; it also keeps its old place in the order.
        l->removed = false;
        return;
    }
    ObjListener* l = new ObjListener();
    l->kind = kind;
    l->callback = callback;
    l->item = item;
    // Appending at the tail makes the call order the order of adding. A listener added to the
    // event being signalled is therefore still reached by the running loop.
    ObjListener** tail = &e->listeners;
    while (*tail)
        tail = &(*tail)->next;
    *tail = l;
}

// Removes (while an event is signalled: marks) the item's listeners of a kind on one event.
void RemoveListeners(ObjEvent* e, const ObjItem* item, int kind)
{
    ObjListener** link = &e->listeners;
    while (*link) {
        ObjListener* l = *link;
        if (l->item != item || l->kind != kind) {
            link = &l->next;
        } else if (g_signalDepth > 0) {
            // The node has to stay linked, as a running signal may be standing on it; PurgeRemoved
            // frees it later.
            l->removed = true;
            link = &l->next;
        } else {
            *link = l->next;
            delete l;
        }
    }
}

bool HasEventName(const char* list, const char* name)
{
    for (const char* p = list; p && *p; p += std::strlen(p) + 1) {
        if (lstrcmpiA(p, name) == 0)
            return true;
    }
    return false;
}

// Clone flag of one item and its subtree; a row without it is reported when asked.
void SetCloneFlag(ObjItem* item, bool clone, bool report)
{
    // Rows, which have a non-zero instance, get the flag whatever clone says; only items with
    // instance 0 follow the parameter.
    if (item->instance != 0 && !(item->runtime & OBJ_RT_CLONE)) {
        if (report)
            XTRACE("ObjSetItemCloneChildFlag", "(0x%08x) %s:%i Missing clone flag", Address32(item),
               item->name.c_str(), item->instance);
        item->runtime |= OBJ_RT_CLONE;
    } else if (item->instance == 0) {
        if (clone)
            item->runtime |= OBJ_RT_CLONE;
        else
            item->runtime &= ~OBJ_RT_CLONE;
    }
    // firstChild is walked on its own only when no chain starts with it, otherwise its subtree
    // would be visited twice.
    bool firstListed = !item->firstChild;
    for (ObjItem* chain : item->chains) {
        firstListed = firstListed || chain == item->firstChild;
        for (ObjItem* c = chain; c; c = c->next)
            SetCloneFlag(c, clone, report);
    }
    for (ObjItem* c = firstListed ? nullptr : item->firstChild; c; c = c->next)
        SetCloneFlag(c, clone, report);
}

// Gives a clone the OID without the sample's instance. savedLength is the length before an
// instance was added, so with length 14 and savedLength 12 only the first 12 bytes are taken and
// getNext is 0. Without a usable saved length the OID goes through xSnmpOidCopy and getNext
// becomes 1.
void CopyCloneOid(ObjOid* target, const ObjOid& source)
{
    ObjOidInit(target);
    if (source.varName[0] && source.savedLength > 0 && source.savedLength <= source.length) {
        std::memcpy(target->ber, source.ber, static_cast<size_t>(source.savedLength));
        target->length = source.savedLength;
        target->fixedLength = source.fixedLength;
        target->getNext = 0;
    } else {
        xSnmpOidCopy(target, &source, source.fixedLength > 0);
        target->getNext = 1;
    }
    std::memcpy(target->varName, source.varName, sizeof(target->varName));
}

// Request i belongs to oids[i]: each is cleared, then starts from that OID again where the OID has
// a fixed length.
void ResetGetNextRequests(ObjItem* item)
{
    for (size_t i = 0; i < item->getNext.size(); ++i) {
        ObjOidInit(&item->getNext[i].oid);
        if (i < item->oids.size() && item->oids[i].fixedLength > 0)
            xSnmpOidCopy(&item->getNext[i].oid, &item->oids[i], true);
    }
}

}  // namespace

// ---- states -----------------------------------------------------------------------------

void ObjSetAutoActionsHook(ObjAutoActionsHook hook)
{
    g_autoActions = hook;
}

// With a hook installed the call is handed over whole and autoState isn't touched here. Otherwise
// the new state is compared with the stored one: going from 1 to 2 stores 2 and returns true, and
// a second call with 2 returns false.
bool ObjPerformAutoActions(const ObjEvalContext* context, int newState)
{
    if (!context)
        return false;
    if (g_autoActions)
        return g_autoActions(context, newState);
    int32_t* last = nullptr;
    if (context->kind == OBJ_CONTEXT_ITEM && context->item)
        last = &context->item->autoState;
    else if (context->kind == OBJ_CONTEXT_TRAP && context->trap)
        last = &context->trap->autoState;
    if (!last || *last == newState)
        return false;
    *last = newState;
    return true;
}

int ItemStateIndex(ObjItem* item)
{
    if (!Usable(item, "ItemStateIndex"))
        return 0;
    ObjEvalContext c = ItemContext(item);
    const std::vector<Term>& terms = item->states->terms;
    return TermStateIndex(terms.data(), static_cast<int>(terms.size()), item->device, &c);
}

int TrapStateIndex(ObjTrap* trap)
{
    if (!trap)
        return 0;
    ObjEvalContext c;
    c.kind = OBJ_CONTEXT_TRAP;
    c.trap = trap;
    return TermStateIndex(trap->terms.data(), static_cast<int>(trap->terms.size()), trap->device,
                          &c);
}

int xObjItemEvalStates(ObjItem* item)
{
    // Without state terms it returns before the automatic actions, so such an item doesn't trigger
    // them from here.
    if (!Usable(item, "xObjItemEvalStates") || item->states->terms.empty())
        return 0;
    int state = ItemStateIndex(item);
    ObjEvalContext c = ItemContext(item);
    ObjPerformAutoActions(&c, state);
    return state;
}

uint32_t xObjGetItemFlags(const ObjItem* item, int state)
{
    if (!Usable(item, "xObjGetItemFlags"))
        return 0;
    const uint32_t* f = StateEntry(item->states->flags, state);
    return f ? *f : 0;
}

int xObjGetItemImage(const ObjItem* item, int state)
{
    if (!Usable(item, "xObjGetItemImage"))
        return 0;
    const int32_t* i = StateEntry(item->states->images, state);
    return i ? *i : 0;
}

uint32_t xObjGetItemRefreshTime(const ObjItem* item, int state)
{
    if (!Usable(item, "xObjGetItemRefreshTime"))
        return 0;
    const ObjRefresh* r = StateEntry(item->states->refresh, state);
    return r ? r->time : 0;
}

const char* xObjGetItemRefreshEvents(const ObjItem* item, int state)
{
    if (!Usable(item, "xObjGetItemRefreshEvents"))
        return nullptr;
    const ObjRefresh* r = StateEntry(item->states->refresh, state);
    // The pointer leads into the states object, which clones share with their sample, so the
    // caller must neither free it nor keep it beyond that object.
    return r && r->HasEvents() ? r->events.c_str() : nullptr;
}

ObjAction* xObjGetItemActions(const ObjItem* item, int state)
{
    if (!Usable(item, "xObjGetItemActions"))
        return nullptr;
    ObjAction* const* a = StateEntry(item->states->actions, state);
    return a ? *a : nullptr;
}

// ---- texts ------------------------------------------------------------------------------

int xObjGetItemText(ObjItem* item, int state, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    buffer[0] = 0;
    if (!Usable(item, "xObjGetItemText"))
        return 0;
    const DscList& texts = item->states->texts;
    unsigned count = texts.Count();
    if (count == 0)
        return 0;
    unsigned i = state >= 0 && static_cast<unsigned>(state) < count ? static_cast<unsigned>(state) : 0;
    // A text starting with * stands for that of state 0, one starting with # for that of the state
    // before, which may refer on in turn. With the texts Off, On and #, state 2 goes to index 1
    // and shows On. The loop ends at index 0 at the latest, whatever text 0 starts with.
    while (i > 0 && (texts.At(i)[0] == '#' || texts.At(i)[0] == '*'))
        i = texts.At(i)[0] == '*' ? 0 : i - 1;
    ObjEvalContext c = ItemContext(item);
    VarValue v;
    VarExpandTermOperand(v, texts.At(i), item->device, &c);
    return VarRenderText(v, buffer, size);
}

int xObjGetActionText(ObjItem* item, const ObjAction* action, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    buffer[0] = 0;
    if (!action || action->texts.Count() == 0 || !Usable(item, "xObjGetActionText"))
        return 0;
    ObjEvalContext c = ItemContext(item);
    VarList arguments;
    VarActionArguments(&c, arguments, action->argument.c_str(), item->device);
    VarValue v;
    VarExpandActionText(v, action->texts.At(0), item->device, &c, &arguments);
    return VarRenderText(v, buffer, size);
}

// ---- flags and counters -----------------------------------------------------------------

void xObjApplyItemFlags(ObjItem* item, uint32_t flags)
{
    if (!item || xObjItemDamaged(item, "xObjApplyItemFlags"))
        return;
    // Only bits that differ from the current word are counted, so applying the same flags twice
    // changes nothing. Going from error to error plus warning leaves errorCount alone and raises
    // warningCount by 1 on the item and each ancestor.
    uint32_t changed = flags ^ item->flags;
    if (changed & OBJ_FLAG_ERROR) {
        bool rise = (flags & OBJ_FLAG_ERROR) != 0;
        for (ObjItem* p = item; p; p = p->parent) {
            if (rise)
                ++p->errorCount;
            else if (p->errorCount > 0)
                --p->errorCount;
            else
                XTRACE("xObjApplyItemFlags", "(0x%08x) %s:%d Error counter already 0!",
                       Address32(p), p->name.c_str(), p->instance);
        }
    }
    if (changed & OBJ_FLAG_WARNING) {
        bool rise = (flags & OBJ_FLAG_WARNING) != 0;
        for (ObjItem* p = item; p; p = p->parent) {
            if (rise)
                ++p->warningCount;
            else if (p->warningCount > 0)
                --p->warningCount;
            else
                XTRACE("xObjApplyItemFlags", "(0x%08x) %s:%d Warning counter already 0!",
                       Address32(p), p->name.c_str(), p->instance);
        }
    }
    if ((changed & OBJ_FLAG_CONNECT) && item->device) {
        if (flags & OBJ_FLAG_CONNECT)
            ++item->device->connectCount;
        else if (item->device->connectCount > 0)
            --item->device->connectCount;
    }
    // Stored last, because changed is worked out against the old word. Code that wrote item->flags
    // directly would leave the counters out of step.
    item->flags = flags;
}

// ---- events and listeners -----------------------------------------------------------------

bool xObjItemRegisterRefreshEvents(ObjItem* item, int state, ObjEventCallback callback)
{
    if (!Usable(item, "xObjItemRegisterRefreshEvents") || !item->device)
        return false;
    const char* names = xObjGetItemRefreshEvents(item, state);
    bool any = false;
    // Visits every event of the device, not only the named ones, so that listeners left from an
    // earlier state are dropped in the same pass. A state without refresh events has null names
    // and so removes them all.
    for (ObjEvent* e = item->device->events; e; e = e->next) {
        if (names && HasEventName(names, e->name.c_str())) {
            AddOrUpdateListener(e, item, OBJ_LISTEN_REFRESH, callback);
            any = true;
        } else {
            RemoveListeners(e, item, OBJ_LISTEN_REFRESH);
        }
    }
    if (any)
        item->runtime |= OBJ_RT_REFRESH_LISTENER;
    else
        item->runtime &= ~OBJ_RT_REFRESH_LISTENER;
    return any;
}

bool xObjItemRegisterEventActions(ObjItem* item, int state, ObjEventCallback callback)
{
    if (!Usable(item, "xObjItemRegisterEventActions") || !item->device)
        return false;
    ObjAction* actions = xObjGetItemActions(item, state);
    bool any = false;
    for (ObjEvent* e = item->device->events; e; e = e->next) {
        bool named = false;
        // Only actions with the event trigger count, and the event name must match exactly, case
        // included. The first match ends the search, as one listener per event is enough.
        for (ObjAction* a = actions; a && !named; a = a->next)
            named = a->trigger == OBJ_TRIGGER_EVENT && a->triggerArgument == e->name;
        if (named) {
            AddOrUpdateListener(e, item, OBJ_LISTEN_EVENT_ACTION, callback);
            any = true;
        } else {
            RemoveListeners(e, item, OBJ_LISTEN_EVENT_ACTION);
        }
    }
    if (any)
        item->runtime |= OBJ_RT_EVENT_LISTENER;
    else
        item->runtime &= ~OBJ_RT_EVENT_LISTENER;
    return any;
}

// Marks even when no signal is running and leaves the runtime bit to the caller. The nodes are
// freed by the purge after a later signal on the device.
bool xObjItemMarkRefreshListeners(ObjItem* item)
{
    if (!item || xObjItemDamaged(item, "xObjItemMarkRefreshListeners") || !item->device)
        return false;
    bool any = false;
    for (ObjEvent* e = item->device->events; e; e = e->next) {
        for (ObjListener* l = e->listeners; l; l = l->next) {
            if (l->item == item && l->kind == OBJ_LISTEN_REFRESH) {
                l->removed = true;
                any = true;
            }
        }
    }
    return any;
}

void xObjItemRemoveListeners(ObjItem* item, int kind)
{
    if (!item || xObjItemDamaged(item, "xObjItemRemoveListeners") || !item->device)
        return;
    for (ObjEvent* e = item->device->events; e; e = e->next)
        RemoveListeners(e, item, kind);
    item->runtime &= ~(kind == OBJ_LISTEN_REFRESH ? OBJ_RT_REFRESH_LISTENER : OBJ_RT_EVENT_LISTENER);
}

// Raises the depth around the callbacks, so that they may remove listeners or signal other events;
// nested signals leave the purge to the outermost one. With arguments, marked listeners of any
// kind are freed afterwards, without them only the refresh ones.
void EventSignalAll(ObjEvent* event, const ObjOid* trapOids, const VarList* arguments,
                    int trapOidCount)
{
    if (!event)
        return;
    ObjListener* first = event->listeners;
    if (arguments && first && first->item && first->item->check != OBJ_ITEM_CHECK) {
        XTRACE("EventSignalAll", "(0x%08x) Item damaged!", Address32(first->item));
        return;
    }
    // For three arguments number is the value of the first, more points to the second and
    // moreCount is 2. more points into the caller's list, so a callback must not keep it.
    uint32_t number = 0;
    const VarValue* more = nullptr;
    int moreCount = 0;
    if (arguments && !arguments->empty()) {
        number = static_cast<uint32_t>(VarValueNumeric((*arguments)[0]));
        more = arguments->size() > 1 ? &(*arguments)[1] : nullptr;
        moreCount = static_cast<int>(arguments->size()) - 1;
    }
    // Fetched before the callbacks run, from the first listener whose item passes the check;
    // without one nothing is purged afterwards.
    ObjDevice* device = nullptr;
    for (ObjListener* l = event->listeners; l && !device; l = l->next) {
        if (l->item && l->item->check == OBJ_ITEM_CHECK)
            device = l->item->device;
    }
    ++g_signalDepth;
    for (ObjListener* l = event->listeners; l; l = l->next) {
        if (l->removed || !l->callback)
            continue;
        if (!l->item || l->item->check != OBJ_ITEM_CHECK) {
            XTRACE("EventSignalAll", "(0x%08x) Item damaged!", Address32(l->item));
            continue;
        }
        if (arguments)
            l->callback(event->name.c_str(), l->item, number, more, moreCount, trapOidCount,
                        trapOids);
        else
            l->callback(event->name.c_str(), l->item, 0, nullptr, 0, 0, nullptr);
    }
    --g_signalDepth;
    if (g_signalDepth == 0 && device)
        PurgeRemoved(device, !arguments);
}

// ---- table rows ---------------------------------------------------------------------------

ObjItem* xObjItemClone(ObjItem* sample, ObjItem* parent, int instance)
{
    if (!sample || xObjItemDamaged(sample, "xObjItemClone"))
        return nullptr;
    ObjItem* clone = new ObjItem();
    clone->name = sample->name;
    // The states are shared with the sample, not copied; xObjMoveSampleBehavior compares this
    // pointer to recognise rows of one table.
    clone->states = sample->states;
    clone->oids.resize(sample->oids.size());
    for (size_t i = 0; i < sample->oids.size(); ++i)
        CopyCloneOid(&clone->oids[i], sample->oids[i]);
    if (!sample->getNext.empty()) {
        clone->getNext.resize(sample->getNext.size());
        for (ObjGetNextRequest& r : clone->getNext)
            ObjOidInit(&r.oid);
        // Only clones with instance 0, such as the children cloned below, get their requests
        // filled from the OIDs.
        if (instance == 0)
            ResetGetNextRequests(clone);
    }
    // Starts with the clone bit alone, so that no listener or request registration of the sample
    // is taken for the clone's own.
    clone->runtime = OBJ_RT_CLONE;
    clone->parent = parent;
    clone->device = sample->device;
    clone->instance = instance;
    // Chains are cloned in order and an empty one still adds a null, so that a chain index means
    // the same in clone and sample.
    for (ObjItem* chain : sample->chains) {
        ObjItem* first = nullptr;
        ObjItem** tail = &first;
        for (ObjItem* child = chain; child; child = child->next) {
            if (child->instance != 0)
                continue;  // a row of a table below
            ObjItem* c = xObjItemClone(child, clone, 0);
            if (!c)
                continue;
            *tail = c;
            tail = &c->next;
        }
        clone->chains.push_back(first);
    }
    clone->firstChild = clone->chains.empty() ? nullptr : clone->chains[0];
    return clone;
}

void xObjDelItemClone(ObjItem* clone)
{
    if (!clone || xObjItemDamaged(clone, "xObjDelItemClone"))
        return;
    for (ObjItem* chain : clone->chains) {
        for (ObjItem* child = chain; child;) {
            ObjItem* next = child->next;
            xObjTreDestroyItem(child, child->queued != 0);
            child = next;
        }
    }
    clone->chains.clear();
    clone->firstChild = nullptr;
    ObjItemUnregisterLeftovers(clone, "xObjDelItemClone");
    // Written through a volatile pointer, because the compiler could otherwise drop a store to an
    // object that is about to be deleted.
    volatile uint32_t* check = &clone->check;
    *check = OBJ_ITEM_FREED;
    xObjActionForget(clone);
    delete clone;
}

void ObjSetItemCloneChildFlag(ObjItem* chain, bool clone)
{
    for (ObjItem* item = chain; item; item = item->next)
        SetCloneFlag(item, clone, true);
}

bool xObjCheckItemCloneFlag(const ObjItem* item)
{
    if (!item)
        return true;
    if (!(item->runtime & OBJ_RT_CLONE)) {
        XTRACE("xObjCheckItemCloneFlag", "(0x%08x) %s:%i Missing clone flag", Address32(item),
               item->name.c_str(), item->instance);
        return false;
    }
    for (const ObjItem* chain : item->chains) {
        for (const ObjItem* c = chain; c; c = c->next) {
            if (!xObjCheckItemCloneFlag(c))
                return false;
        }
    }
    return true;
}

ObjItem* xObjMoveSampleBehavior(ObjItem* oldSample, ObjItem* next, int mode)
{
    if (!oldSample || xObjItemDamaged(oldSample, "xObjMoveSampleBehavior")) {
        XTRACE("xObjMoveSampleBehavior", "Missing sample!");
        return nullptr;
    }
    // Without a given row the direct sibling is taken, but only if it has the same name and states
    // and so belongs to the same table.
    if (!next) {
        ObjItem* n = oldSample->next;
        if (n && n->name == oldSample->name && n->states == oldSample->states)
            next = n;
    }
    if (!next || xObjItemDamaged(next, "xObjMoveSampleBehavior")) {
        XTRACE("xObjMoveSampleBehavior", "(0x%08x) %s:%i Missing sibling!", Address32(oldSample),
               oldSample->name.c_str(), oldSample->instance);
        return nullptr;
    }
    ObjItem* parent = oldSample->parent;
    if (!parent) {
        XTRACE("xObjMoveSampleBehavior", "(0x%08x) %s:%i Broken branch! Missing parent!",
               Address32(oldSample), oldSample->name.c_str(), oldSample->instance);
        return nullptr;
    }
    // Both the parent's firstChild and the chain for its state can start with the old sample, so
    // both are redirected to the new one.
    if (parent->firstChild == oldSample) {
        parent->firstChild = next;
        if (!parent->chains.empty()) {
            size_t i = parent->state >= 0 && static_cast<size_t>(parent->state) < parent->chains.size()
                           ? static_cast<size_t>(parent->state)
                           : 0;
            if (parent->chains[i] == oldSample)
                parent->chains[i] = next;
        }
    }
    // Instance 0 is what makes an item the sample. It must be set before SetCloneFlag, which won't
    // clear the flag on an item with a non-zero instance.
    next->instance = 0;
    oldSample->instance = OBJ_INSTANCE_LOST;
    // Below a cloned parent everything is a clone, the sample included. Otherwise the new sample
    // loses the flag and the old one gets it.
    if (parent->runtime & OBJ_RT_CLONE) {
        SetCloneFlag(next, true, false);
        if (!xObjCheckItemCloneFlag(oldSample)) {
            XTRACE("xObjMoveSampleBehavior", "(0x%08x) %s:%i The old sample should already be a clone.",
                   Address32(oldSample), oldSample->name.c_str(), oldSample->instance);
            SetCloneFlag(oldSample, true, false);
        }
    } else {
        SetCloneFlag(next, false, false);
        SetCloneFlag(oldSample, true, false);
    }
    // Data kept for the whole table follows the sample role; the old sample's fields are reset so
    // that they aren't held twice.
    next->trapSequence = oldSample->trapSequence;
    next->tableMark = oldSample->tableMark;
    next->menuMap = std::move(oldSample->menuMap);
    oldSample->menuMap.clear();
    oldSample->trapSequence = 0;
    oldSample->tableMark = 0;
    for (ObjItem* item : {oldSample, next}) {
        for (ObjGetNextRequest& r : item->getNext) {
            if (r.registered)
                ObjItemUnregisterGetNext(item, &r);
        }
        item->runtime &= ~OBJ_RT_GETNEXT;
    }
    ResetGetNextRequests(next);
    // Mode 1 only marks the listeners, so no node is freed at this point; other modes free them
    // unless a signal is running. Marking leaves the runtime bit alone, hence it's cleared here.
    if (oldSample->runtime & OBJ_RT_REFRESH_LISTENER) {
        if (mode == 1)
            xObjItemMarkRefreshListeners(oldSample);
        else
            xObjItemRemoveListeners(oldSample, OBJ_LISTEN_REFRESH);
        oldSample->runtime &= ~OBJ_RT_REFRESH_LISTENER;
    }
    return next;
}

// ---- OID instances ------------------------------------------------------------------------

void xObjOidSetInstance(ObjOid* entry, const ObjOid* received)
{
    if (!entry || !received)
        return;
    // savedLength keeps the length without the instance. An entry of length 10 that receives an
    // OID of length 12 saves 10, a further one of length 13 leaves that 10 alone, and one of
    // length 10 clears it again.
    if (!entry->savedLength && entry->length < received->length)
        entry->savedLength = entry->length;
    else if (entry->savedLength && entry->savedLength == received->length)
        entry->savedLength = 0;
    xSnmpOidCopy(entry, received, false);
    entry->getNext = entry->varName[0] && !entry->savedLength ? 1 : 0;
}

bool xObjOidRestoreLength(ObjOid* entry)
{
    if (!entry || entry->savedLength <= 0)
        return false;
    // The saved length is dropped even when it's longer than the current one, so the length can
    // only shrink here.
    if (entry->savedLength <= entry->length)
        entry->length = entry->savedLength;
    entry->savedLength = 0;
    entry->getNext = 0;
    return true;
}

bool xObjItemHasNoGetNext(const ObjItem* item)
{
    if (!item)
        return true;
    for (const ObjOid& oid : item->oids) {
        if (oid.getNext)
            return false;
    }
    return true;
}

bool ObjOidPrepareRequest(ObjOid* entry, ObjOid* previous, ObjItem* item)
{
    if (!entry)
        return false;
    if (!entry->varName[0]) {
        entry->getNext = 0;
        return false;
    }
    // The copy is taken before the length is restored, since both previous and the final
    // comparison need the OID as it was.
    ObjOid before = *entry;
    if (previous)
        *previous = before;
    // The old index is cut off first, otherwise the new one would be appended behind it.
    xObjOidRestoreLength(entry);
    entry->savedLength = entry->length;
    VarValue v;
    if (item) {
        ObjEvalContext c = ItemContext(item);
        VarExpandTermOperand(v, entry->varName, item->device, &c);
    }
    bool appended = !v.IsVoid() && xSnmpOidAppendIndex(entry, v);
    // A void value or the number 0 asks for a get-next. An index such as 5 gives getNext 0 and,
    // once appended, leaves savedLength at the length before it, so the next call can strip it.
    entry->getNext = v.IsVoid() || (v.type == VAR_UINT32 && v.u.num == 0) ? 1 : 0;
    if (!appended)
        entry->savedLength = 0;
    return !xSnmpOidEqual(entry, &before, entry->fixedLength != 0);
}
