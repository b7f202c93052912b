// Item and trap registration: the OIDs, GetNext columns, refresh events and event actions of
// an item, and the traps of a device, entered into the SNMP layer and taken out again.
#include "source/zmmisc.h"

#include "source/zmobject.h"
#include "source/zmsnmpdev.h"
#include "util/utrace.h"

// Moves items and traps between the object tree and the SNMP layer. Registration walks an item's
// OIDs and enters columns as GetNext requests and single values as Get requests, timed by the
// item's state. The runtime bits, the registered marks and the void value of an entry record what
// was entered, and item unregistration works from these records. xMiscInstall has to run before
// the tree can queue a SET or hand back the registrations of freed items through this code. The
// close query walks the same items, parents before children, and an answer that forbids closing
// ends the walk.
UTIL_TRACE_MODULE("zmmisc.cpp", "Skyra")

namespace {

unsigned Hex32(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

// Needs both the clone bit and an instance: a clone with instance 0 is treated like a sample item.
bool IsCloneRow(const ObjItem* item)
{
    return (item->runtime & OBJ_RT_CLONE) && item->instance != 0;
}

HWND OwnerOf(const ObjDevice* device)
{
    return static_cast<HWND>(device->ownerWindow);
}

// Null and the void marker both mean that nothing is entered for this OID.
bool IsRegistered(const ObjOid& entry)
{
    return entry.value && entry.value != ObjOidVoidValue();
}

VarValue* RegisterGet(ObjItem* item, ObjOid* entry, uint32_t intervalMs)
{
    ObjDevice* d = item->device;
    return xSnmpRegisterObj(entry, d->hostName, d->address, d->access, nullptr, intervalMs, OwnerOf(d), item);
}

void UnregisterGet(ObjItem* item, const ObjOid* oid)
{
    ObjDevice* d = item->device;
    xSnmpUnregObj(oid, d->hostName, d->address, OwnerOf(d), item);
}

// Renews a single value from its variable part; an old registration of a Get entry whose OID
// changed is removed. Whether the OID changed.
bool RenewEntry(ObjItem* item, ObjOid* entry)
{
    // Copied first because ObjOidPrepareRequest works on the entry in place, while the old
    // registration has to be taken out under its old OID.
    ObjOid previous = *entry;
    bool changed = ObjOidPrepareRequest(entry, &previous, item);
    if (changed && !previous.getNext && IsRegistered(*entry)) {
        UnregisterGet(item, &previous);
        // The void mark keeps xMiscItemUnregister from taking out the old OID a second time when
        // no new registration follows.
        entry->value = ObjOidVoidValue();
    }
    return changed;
}

void RegisterColumn(ObjItem* item, size_t index, uint32_t interval, bool forced, bool noInterval)
{
    ObjDevice* d = item->device;
    bool cloneRow = IsCloneRow(item);
    // getNext runs parallel to oids, so one index serves both; the bounds check covers items built
    // without columns.
    ObjGetNextRequest* record = index < item->getNext.size() ? &item->getNext[index] : nullptr;
    if (!record || record->oid.fixedLength == 0) {
        if (forced)
            XTRACE("xMiscItemRegister", "(0x%08x) %s:%i Missing GetNext OID on forced request", Hex32(item),
                   item->name.c_str(), item->instance);
        else if (!cloneRow)
            XTRACE("xMiscItemRegister", "(0x%08x) %s:%i Missing GetNext OID on sample item", Hex32(item),
                   item->name.c_str(), item->instance);
        return;
    }
    // A clone row needs its index behind the fixed part. With equal lengths the OID still names
    // the column and not the row.
    if (forced && cloneRow && record->oid.length == record->oid.fixedLength) {
        XTRACE("xMiscItemRegister", "(%#010x) %s:%d Wrong OID[%d]: missing index!", Hex32(item), item->name.c_str(),
               item->instance, static_cast<int>(index));
        return;
    }
    // Interval 1 is the forced request and passes for rows and sample items alike. Otherwise an
    // interval of 3000 passes for a sample item but not for a clone row, and 0 passes for neither.
    if (interval != 1 && (interval == 0 || cloneRow))
        return;
    SnmpGetNextCursor* cursor = xSnmpRegisterGetNextObj(&record->oid, d->hostName, d->address, d->access, nullptr,
                                                        noInterval ? 0 : interval, OwnerOf(d), item);
    // xMiscItemUnregister goes by this mark, so a refused registration is not taken out later.
    record->registered = cursor != nullptr;
    if (!cursor)
        XTRACE("xMiscItemRegister", "(0x%08x) %s:%i GetNext registration failed!", Hex32(item), item->name.c_str(),
               item->instance);
}

// Carries the caller's callback through the SNMP layer. SetDone, SetRelease and the failure branch
// of xMiscSetQueue each delete the block, so just one of them may run for it.
struct SetCompletion {
    ObjActionCallback callback;
    void* context;
};

void SetDone(void* argument, const SnmpPacket* record)
{
    SetCompletion* done = static_cast<SetCompletion*>(argument);
    // The status lives on this stack frame; the callback must not keep the pointer.
    ObjActionStatus status = {0, record->errorStatus};
    if (done->callback)
        done->callback(done->context, &status);
    delete done;
}

void SetRelease(void* argument)
{
    delete static_cast<SetCompletion*>(argument);
}

// Hook for the object tree. It leaves the registered marks alone; the calling tree code clears
// them.
void Unregister(ObjItem* item, const ObjOid* oid, bool getNext)
{
    if (!item || !item->device)
        return;
    ObjDevice* d = item->device;
    if (getNext)
        xSnmpUnregGetNextObj(oid, d->hostName, d->address, OwnerOf(d), item);
    else
        xSnmpUnregObj(oid, d->hostName, d->address, OwnerOf(d), item);
}

bool Usable(ObjItem* item, const char* function)
{
    return !xObjItemDamaged(item, function) && item->device;
}

}  // namespace

bool xMiscItemRegister(ObjItem* item, int state, ObjEventCallback refreshCallback, bool getOnly, bool noInterval)
{
    if (!Usable(item, "xMiscItemRegister"))
        return false;
    bool forced = state < 0;
    // The refresh time counts tenths of a second: 30 becomes 3000 ms. A product with 100 cannot be
    // 1, so 1 stays free to mean a forced request.
    uint32_t interval = forced ? 1 : xObjGetItemRefreshTime(item, state) * 100;
    bool hasColumns = !item->getNext.empty();
    // Set before the first OID is tried, so that xMiscItemUnregister visits the entries even when
    // some registrations fail.
    item->runtime |= OBJ_RT_REGISTERED;
    if (hasColumns && !getOnly)
        item->runtime |= OBJ_RT_GETNEXT;

    for (size_t i = 0; i < item->oids.size(); ++i) {
        ObjOid* entry = &item->oids[i];
        if (entry->fixedLength != 0 && !getOnly) {
            RegisterColumn(item, i, interval, forced, noInterval);
            continue;
        }
        // A column gets here only with getOnly. It skips RenewEntry, and its getNext mark then
        // makes the loop pass over it.
        bool changed = entry->fixedLength != 0 || RenewEntry(item, entry);
        if (entry->getNext)
            continue;
        // A changed OID is asked for after 1 ms instead of waiting out the interval: with 3000 ms,
        // an unchanged entry gets 3000, a changed one 1, and noInterval gives 0 to both.
        uint32_t ms = noInterval ? 0 : changed ? 1 : interval;
        if (VarValue* value = RegisterGet(item, entry, ms))
            entry->value = value;
        else
            XTRACE("xMiscItemRegister", "(0x%08x) %s:%i Get registration failed!", Hex32(item), item->name.c_str(),
                   item->instance);
    }

    int eventState = forced ? 0 : state;
    // A forced request listens for refresh events only if the item has columns, and a clone row of
    // an item with columns does not listen.
    bool refresh = !(forced && !hasColumns) && !(hasColumns && IsCloneRow(item));
    if (refresh && xObjItemRegisterRefreshEvents(item, eventState, refreshCallback))
        item->runtime |= OBJ_RT_REFRESH_LISTENER;
    bool events = xObjItemRegisterEventActions(item, eventState, ObjEventActionCallback);
    if (events)
        item->runtime |= OBJ_RT_EVENT_LISTENER;
    return events;
}

bool xMiscItemReRegister(ObjItem* item, bool noInterval)
{
    if (!Usable(item, "xMiscItemReRegister"))
        return false;
    bool result = true;
    for (ObjOid& entry : item->oids) {
        // Columns and entries that are not entered are left alone; this call renews existing
        // registrations and adds no new ones.
        if (entry.fixedLength != 0 || !IsRegistered(entry))
            continue;
        if (!RenewEntry(item, &entry) || entry.getNext)
            continue;
        VarValue* value = RegisterGet(item, &entry, noInterval ? 0 : 1);
        result = value != nullptr;
        if (value)
            entry.value = value;
        else
            XTRACE("xMiscItemReRegister", "(0x%08x) %s:%i Get registration failed!", Hex32(item), item->name.c_str(),
                   item->instance);
    }
    return result;
}

void xMiscItemUnregister(ObjItem* item)
{
    if (!Usable(item, "xMiscItemUnregister"))
        return;
    ObjDevice* d = item->device;
    if (item->runtime & (OBJ_RT_REGISTERED | OBJ_RT_GETNEXT)) {
        for (size_t i = 0; i < item->oids.size(); ++i) {
            ObjOid& entry = item->oids[i];
            // The OID is taken from the getNext record, not from the entry, because RegisterColumn
            // entered the record's OID.
            if (entry.fixedLength != 0 && i < item->getNext.size() && item->getNext[i].registered) {
                xSnmpUnregGetNextObj(&item->getNext[i].oid, d->hostName, d->address, OwnerOf(d), item);
                item->getNext[i].registered = false;
            }
            if (!entry.getNext && IsRegistered(entry)) {
                UnregisterGet(item, &entry);
                entry.value = ObjOidVoidValue();
            }
        }
        if (!item->getNext.empty())
            item->runtime &= ~OBJ_RT_GETNEXT;
        item->runtime &= ~OBJ_RT_REGISTERED;
    }
    // The bit is cleared with the listeners; xObjTreDestroyItem traces an item that still carries
    // it.
    if (item->runtime & OBJ_RT_REFRESH_LISTENER) {
        xObjItemRemoveListeners(item, OBJ_LISTEN_REFRESH);
        item->runtime &= ~OBJ_RT_REFRESH_LISTENER;
    }
    if (item->runtime & OBJ_RT_EVENT_LISTENER) {
        xObjItemRemoveListeners(item, OBJ_LISTEN_EVENT_ACTION);
        item->runtime &= ~OBJ_RT_EVENT_LISTENER;
    }
}

bool xMiscTrapRegister(ObjTrap* trap)
{
    if (!trap || !trap->device || trap->registered)
        return false;
    ObjDevice* d = trap->device;
    bool ok = xSnmpTrapRegister(d->hostName, d->address, &trap->trapOid, static_cast<int32_t>(trap->generic),
                                static_cast<int32_t>(trap->specific), OwnerOf(d));
    trap->registered = true;
    return ok;
}

bool xMiscTrapUnregister(ObjTrap* trap)
{
    if (!trap || !trap->device)
        return false;
    ObjDevice* d = trap->device;
    bool ok = xSnmpTrapUnregister(d->hostName, d->address, &trap->trapOid, static_cast<int32_t>(trap->generic),
                                  static_cast<int32_t>(trap->specific), OwnerOf(d));
    trap->registered = false;
    return ok;
}

bool xMiscSetQueue(const ObjSetRequest* request)
{
    if (!request || !request->oid || !request->address)
        return false;
    SetCompletion* done = new SetCompletion{request->callback, request->callbackContext};
    if (xSnmpSetObj(request->oid, request->host, *request->address, nullptr, request->login, request->value,
                    request->window, SetDone, done, request->setFlag, SetRelease))
        return true;
    // On refusal the block still belongs to this function, as neither SetDone nor SetRelease is to
    // get it.
    delete done;
    return false;
}

void xMiscInstall()
{
    // Until the hook is set, the tree clears its registration marks without telling the SNMP
    // layer.
    xObjActionSetQueue(xMiscSetQueue);
    ObjSetUnregisterHook(Unregister);
}

int xMiscItemQueryClose(HWND window, ObjItem* item)
{
    // A damaged item, or one without a device, answers as performed and so does not block closing.
    if (!Usable(item, "xMiscItemQueryClose"))
        return OBJ_RESULT_PERFORMED;
    if (window)
        SetForegroundWindow(window);
    int result = ObjPerformExitActions(item, item->state);
    if (result == OBJ_RESULT_EXTRA)
        return result;
    for (ObjItem* child = item->firstChild; child && result == OBJ_RESULT_PERFORMED; child = child->next) {
        // The repetition uses up a child's extra answer, so OBJ_RESULT_EXTRA leaves this function
        // only for the item's own exit actions.
        do
            result = xMiscItemQueryClose(window, child);
        while (result == OBJ_RESULT_EXTRA);
    }
    return result;
}

bool xMiscDevicesQueryClose(HWND window, ObjDevice* devices)
{
    for (ObjDevice* d = devices; d; d = d->next) {
        for (ObjItem* item = d->rootItems; item; item = item->next) {
            // The first other answer ends the query; later items and devices are not asked. An
            // empty list counts as agreement.
            if (xMiscItemQueryClose(window, item) != OBJ_RESULT_PERFORMED)
                return false;
        }
    }
    return true;
}
