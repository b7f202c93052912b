// Items and traps of the object tree registered with the SNMP layer: the OIDs of an item for
// the refresh time of its state, its refresh events and event actions, and the traps of a
// device. GUI thread; the SNMP lock is taken inside the layer.
#pragma once
#include "source/zmaction.h"
#include "source/zmobjdev.h"

// Registers the item's OIDs for the interval of state (a negative state is a forced request:
// 1 ms), then its refresh events and event actions. getOnly leaves the GetNext columns out;
// noInterval registers without arming a countdown. Returns whether the event-action
// registration succeeded; failed OID registrations are traced and skipped.
bool xMiscItemRegister(ObjItem* item, int state, ObjEventCallback refreshCallback, bool getOnly, bool noInterval);
// Registers again the single values whose OID changed with their variable part; false when
// the last registration failed.
bool xMiscItemReRegister(ObjItem* item, bool noInterval);
// Undoes everything xMiscItemRegister did.
void xMiscItemUnregister(ObjItem* item);
// Enters the trap into the SNMP layer's registrations for the device's owner window; false
// when it is registered already or the layer refused.
bool xMiscTrapRegister(ObjTrap* trap);
bool xMiscTrapUnregister(ObjTrap* trap);

// Queues a SET action with the SNMP layer; the request's callback gets status 0 and the
// answer's error status (-1 when it ran out). False when the device is not known.
bool xMiscSetQueue(const ObjSetRequest* request);
// Hands the SET queue and the unregistration of freed items to the object tree.
void xMiscInstall();

// Close query of one item: the exit actions of its state (3, the extra button, is returned at
// once), then while the answer is 1 each child, asked again while it answers 3.
int xMiscItemQueryClose(HWND window, ObjItem* item);
// True when every root item of every device of the list answered 1.
bool xMiscDevicesQueryClose(HWND window, ObjDevice* devices);
