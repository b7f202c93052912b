// Actions and traps: performing an action of a description file (query, then setevent,
// seteventtrap, set, infotip, execute, exechidden or execplugin), follow-up chains, the
// automatic actions of items and traps, event, exit and poll actions, and the evaluation of
// received traps.
#pragma once
#include <windows.h>

#include <cstdint>

#include "source/zmobjdev.h"
#include "source/zmvar.h"

class CSNMPUser;

// Results of an action.
enum ObjActionResult : int {
    OBJ_RESULT_DECLINED = 0,   // the query was answered no, or the module check failed
    OBJ_RESULT_PERFORMED = 1,  // also when no query was asked
    OBJ_RESULT_CANCELLED = 2,  // the query was cancelled or cannot be shown
    OBJ_RESULT_EXTRA = 3,      // the query's extra button was pressed
};

// Completion of an action: status 0 when it ran, 1 when it did not; a SET's completion also
// carries the error status of its answer (-1 when the request ran out).
struct ObjActionStatus {
    int32_t status;
    int32_t errorStatus;
};
using ObjActionCallback = void (*)(void* context, const ObjActionStatus* result);

// A SET to queue with the SNMP layer. The login text is secret.
struct ObjSetRequest {
    const ObjOid* oid;         // with the index of its variable part appended
    const char* host;
    const CIPAddressPort* address;
    const CSNMPUser* access;
    const char* login;         // write administrator and password joined
    const VarValue* value;
    HWND window;
    ObjActionCallback callback;  // called by the SNMP layer when the SET is answered
    void* callbackContext;
    bool setFlag;              // poll actions
};
// Queues the SET; false when it was not queued (the callback is then not called).
using ObjSetQueueFn = bool (*)(const ObjSetRequest* request);
// Null: no SNMP layer, every SET completes as not run.
void xObjActionSetQueue(ObjSetQueueFn queue);

// The user interface that actions call up into. The main window implements it; the defaults
// show the action query, do nothing for the device properties and the balloon, and start
// programs with the shell.
class CObjActionUI {
public:
    virtual ~CObjActionUI() = default;
    // kind: 1 plain question, 2 with the check box checkText kept in [Options] iniKey, 3 with
    // the extra button buttonText and the explanation secondText. Returns the button pressed
    // (IDOK, IDCANCEL, IDYES, IDNO, 100 for the extra button), 0 when nothing was shown.
    virtual int Query(HWND owner, const char* text, const char* caption, int kind,
                      const char* secondText, const char* iniKey, const char* buttonText,
                      unsigned flags);
    virtual void DeviceProperties(HWND owner, ObjDevice* device);
    // Tray balloon of the device: number the truth of the first value, text the second.
    virtual void TrayBalloon(ObjDevice* device, uint32_t number, const char* text);
    // Starts program with parameters (a command line of quoted arguments) with the shell's
    // default verb; false when it could not be started.
    virtual bool StartProgram(HWND owner, const char* program, const char* parameters, bool hidden);
};
// Null restores the defaults. The object stays the caller's.
void xObjActionSetUI(CObjActionUI* ui);

// Runs one action with its argument values in context; returns an ObjActionResult. The
// callback (may be null) is called once, except for a queued SET, whose callback the SNMP
// layer calls.
int PerformAction(const VarList* arguments, const ObjEvalContext* context, HWND window,
                  ObjAction* action, ObjDevice* device, ObjActionCallback callback,
                  void* callbackContext, bool setFlag);
// Runs an action (and with withNext the rest of its list) with their follow-ups; cancelled
// and extra button end everything and are returned, else 1.
int xObjPerformActionChain(ObjAction* action, ObjDevice* device, const ObjEvalContext* context,
                           ObjActionCallback callback, void* callbackContext, bool setFlag,
                           bool withNext);

// The automatic actions of an item or trap for a new state (the evaluation's hook): leave
// actions of the old state, enter, every and change actions of the new one. True when the
// state changed or a change action ran.
bool ObjActionAutoActions(const ObjEvalContext* context, int newState);
// Evaluates a received trap's state and performs its automatic actions; returns the state.
int xObjTrapPerformAutoActions(ObjTrap* trap);
// Listener of event actions (kind 2): runs the item's event actions named by the event.
void ObjEventActionCallback(const char* event, ObjItem* item, uint32_t first, const VarValue* more,
                            int moreCount, int oidCount, const ObjOid* oids);
// Runs the exit actions of the item's state one after the other, waiting up to waitMs for
// each one's completion; stops at a result other than 1 and returns the last result
// (1 when there is none).
int ObjPerformExitActions(ObjItem* item, int state, DWORD waitMs = 10000);
// Poll actions of the device's "register" list: the first enter action for a device reached
// over LAN, the second over WAN; the leave actions when polling stops. Result as for chains.
int ObjPerformPollAction(ObjDevice* device, bool wan, ObjActionCallback callback, void* context);
int ObjPerformPollStop(ObjDevice* device);

// Forgets the watched texts of change actions kept for an item or trap that goes away.
void xObjActionForget(const void* object);

// Installs the automatic actions and the format words into the evaluation and expansion.
void xObjActionsInstall();
