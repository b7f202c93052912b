// Item evaluation: the state of an item from its terms, the per-state flags, images, texts,
// refresh times and actions, flag words with the error, warning and connect counters, named
// events and their listeners, table rows as clones of a sample, and the instance part of
// item OIDs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "source/zmobjdev.h"
#include "source/zmvar.h"

// The automatic actions of an item or trap for a new state (leave, enter, every, change);
// true when the state changed or a change action ran. Filled by the action module; without
// it only the state of the last automatic actions is kept.
using ObjAutoActionsHook = bool (*)(const ObjEvalContext* context, int newState);
void ObjSetAutoActionsHook(ObjAutoActionsHook hook);
bool ObjPerformAutoActions(const ObjEvalContext* context, int newState);

// 1 + index of the first true state term, 0 when none (or for a damaged item).
int ItemStateIndex(ObjItem* item);
int TrapStateIndex(ObjTrap* trap);
// The state as above after its automatic actions; 0 for null or without state terms.
int xObjItemEvalStates(ObjItem* item);

// Per-state lookups: a state beyond the list uses element 0; 0 or null without a list.
uint32_t xObjGetItemFlags(const ObjItem* item, int state);
int xObjGetItemImage(const ObjItem* item, int state);
uint32_t xObjGetItemRefreshTime(const ObjItem* item, int state);
// Multi-string of event names, or null.
const char* xObjGetItemRefreshEvents(const ObjItem* item, int state);
ObjAction* xObjGetItemActions(const ObjItem* item, int state);

// The state's text expanded in the item's context into buffer (at most size - 1 characters);
// returns its length.
int xObjGetItemText(ObjItem* item, int state, char* buffer, size_t size);
// The action's menu text expanded with its arguments; 0 when the action has no text.
int xObjGetActionText(ObjItem* item, const ObjAction* action, char* buffer, size_t size);

// Makes flags the current word and keeps the error and warning counters of the item and
// its ancestors and the device's connect count.
void xObjApplyItemFlags(ObjItem* item, uint32_t flags);

// Refresh listeners for the state's refresh events; true when listening to at least one.
bool xObjItemRegisterRefreshEvents(ObjItem* item, int state, ObjEventCallback callback);
// Event-action listeners for the state's event actions; true when at least one.
bool xObjItemRegisterEventActions(ObjItem* item, int state, ObjEventCallback callback);
// Marks the item's refresh listeners removed; true when it had any.
bool xObjItemMarkRefreshListeners(ObjItem* item);
// Removes the item's listeners of that kind from all events.
void xObjItemRemoveListeners(ObjItem* item, int kind);
// Calls the listeners of an event in the order they were added. With arguments (a trap
// context) the first one's value goes as a number, the rest as they are, and removed
// refresh listeners are purged afterwards.
void EventSignalAll(ObjEvent* event, const ObjOid* trapOids, const VarList* arguments,
                    int trapOidCount);

// A new row of a table (not chained in); null for a damaged sample.
ObjItem* xObjItemClone(ObjItem* sample, ObjItem* parent, int instance);
// Frees a row with its subtree (not unlinked from its chain).
void xObjDelItemClone(ObjItem* clone);
// Moves the sample role to next (null: the next row of the table); returns the new sample,
// null when the move is impossible.
ObjItem* xObjMoveSampleBehavior(ObjItem* oldSample, ObjItem* next, int mode);
// Sets or clears the clone flag of a chain and its subtrees (rows always keep it).
void ObjSetItemCloneChildFlag(ObjItem* chain, bool clone);
// True when the item and its whole subtree carry the clone flag.
bool xObjCheckItemCloneFlag(const ObjItem* item);

// OID instances of table rows.
void xObjOidSetInstance(ObjOid* entry, const ObjOid* received);
bool xObjOidRestoreLength(ObjOid* entry);
bool xObjItemHasNoGetNext(const ObjItem* item);
// Computes the OID from its variable part before a request; previous receives the OID as it
// was. True when the new OID differs from it.
bool ObjOidPrepareRequest(ObjOid* entry, ObjOid* previous, ObjItem* item);
