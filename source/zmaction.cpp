// Actions and traps: queries, the kinds of actions, chains of follow-ups, automatic, event,
// exit and poll actions, and received traps.
#include "source/zmaction.h"

#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "source/zmobject.h"
#include "source/zmplugin_entry.h"
#include "source/zmvalue.h"
#include "util/CmdLineParam.h"
#include "util/umisc.h"
#include "util/umultistr.h"
#include "util/ustring.h"
#include "util/utrace.h"

// Runs the actions that belong to items, traps and devices. The automatic, event, exit and poll
// entry points pick actions by trigger, build an evaluation context and go through
// xObjPerformActionChain, which expands the arguments, lets PerformAction ask the query and do the
// work, and then follows the branch that the answer selects. A SET goes to the queue function and
// completes through the callback; the other kinds finish before PerformAction returns. Shared by
// the process are the queue function, the user interface object, the watched texts of change
// actions and one exit wait. Without xObjActionSetQueue a SET fails, and xObjActionsInstall hooks
// in the automatic actions.
UTIL_TRACE_MODULE("zmaction.cpp", "Skyra")

namespace {

constexpr size_t kCaptionSize = 256;
constexpr size_t kCommandMax = 259;  // characters of an expanded command line
// Answer of CObjActionUI::Query for the appendix button. It counts for query kind 3; with the
// other kinds AnswerToResult turns it into a cancel.
constexpr int kExtraButton = 100;

// Null until xObjActionSetQueue is called; a SET then completes with status 1.
ObjSetQueueFn g_setQueue = nullptr;
CObjActionUI g_defaultUI;
// Not null at any time: xObjActionSetUI puts the default object back for a null argument, so
// callers use it unchecked.
CObjActionUI* g_ui = &g_defaultUI;

// Watched texts of change actions per action and item or trap: the state lists (and so the
// actions) are shared by the rows of a table.
std::map<std::pair<const ObjAction*, const void*>, std::string> g_watched;

// Reports the end of one action: status 0 when it was carried out, 1 when it was refused or could
// not be queued. A null callback means that nobody waits for it.
void Complete(ObjActionCallback callback, void* context, int32_t status)
{
    if (!callback)
        return;
    ObjActionStatus result = {status, 0};
    callback(context, &result);
}

// Expands and renders through a fixed buffer, which bounds the result to VAR_TEXT_MAX characters.
// A null text counts as empty.
std::string Expand(const char* text, ObjDevice* device, const ObjEvalContext* context, const VarList* arguments)
{
    VarValue v;
    VarExpandActionText(v, text ? text : "", device, context, arguments);
    char buffer[VAR_TEXT_MAX + 1];
    VarRenderText(v, buffer, sizeof buffer);
    return buffer;
}

// The pointer serves as part of a key in g_watched and is not followed here; xObjActionForget has
// to be given the same pointer.
const void* ContextObject(const ObjEvalContext* context)
{
    return context ? context->object : nullptr;
}

// ---- query --------------------------------------------------------------------------------

int AnswerToResult(int answer)
{
    switch (answer) {
    case IDOK:
    case IDYES: return OBJ_RESULT_PERFORMED;
    case IDNO: return OBJ_RESULT_DECLINED;
    // Closing the box or an unexpected answer counts as a cancel, which ends the whole chain,
    // whereas IDNO lets it go on with the follow-up for a declined action.
    default: return OBJ_RESULT_CANCELLED;
    }
}

// Decides whether the action may run. A module query asks the plug-in without a dialog, the other
// kinds ask the user through g_ui. An incomplete description gives a cancel, so neither the action
// nor its follow-ups run.
int AskQuery(const VarList* arguments, const ObjEvalContext* context, HWND window, ObjAction* a, ObjDevice* device)
{
    if (a->queryKind == OBJ_QUERY_MODULE) {
        const char* module = a->moduleCheck.size() > 0 ? a->moduleCheck[0].c_str() : "";
        if (std::strcmp(module, "Plugin") != 0) {
            XTRACE("PerformAction", "Unknown module: %s", module);
            return OBJ_RESULT_CANCELLED;
        }
        // Builds a list of null-terminated strings closed by an empty one: a third entry "abc"
        // becomes abc\0\0, and without a third entry the list is empty.
        std::string further;
        if (a->moduleCheck.size() > 2) {
            further.assign(a->moduleCheck[2]);
            further.push_back('\0');
        }
        further.push_back('\0');
        const char* check = a->moduleCheck.size() > 1 ? a->moduleCheck[1].c_str() : "";
        return xPluginCondition(device, check, further.c_str()) ? OBJ_RESULT_PERFORMED : OBJ_RESULT_DECLINED;
    }
    if (a->question.empty()) {
        XTRACE("PerformAction", "Non given query text");
        return OBJ_RESULT_CANCELLED;
    }
    // The kind tells Query which dialog to show: 1 the plain question, 2 with a checkbox, 3 with
    // an appendix button.
    int kind = 1;
    std::string check, key, button;
    if (a->queryKind == OBJ_QUERY_CHECKBOX) {
        if (a->checkKey.empty()) {
            XTRACE("PerformAction", "Missing description of checkbox or appendix button.");
            return OBJ_RESULT_CANCELLED;
        }
        kind = 2;
        check = Expand(a->checkText.c_str(), device, context, arguments);
        // The key is expanded too, so a key text with a variable gives a separate key for each
        // value of it.
        key = Expand(a->checkKey.c_str(), device, context, arguments);
    } else if (a->queryKind == OBJ_QUERY_BUTTON) {
        if (a->buttonText.empty()) {
            XTRACE("PerformAction", "Missing button text.");
            return OBJ_RESULT_CANCELLED;
        }
        kind = 3;
        // Unlike the question, the button's texts go to the dialog as written.
        button = a->buttonText;
        check = a->checkText;
    }
    char caption[kCaptionSize] = "";
    if (device && device->rootItems)
        xObjGetItemText(device->rootItems, device->rootItems->state, caption, sizeof caption);
    std::string question = Expand(a->question.c_str(), device, context, arguments);
    int answer = g_ui->Query(window, question.c_str(), caption, kind, check.c_str(), key.c_str(), button.c_str(),
                             a->queryFlags);
    // The extra button opens the properties instead of answering. The action does not run, and
    // OBJ_RESULT_EXTRA ends the chain as a cancel does.
    if (kind == 3 && answer == kExtraButton) {
        g_ui->DeviceProperties(window, device);
        return OBJ_RESULT_EXTRA;
    }
    return AnswerToResult(answer);
}

// ---- kinds ----------------------------------------------------------------------------------

const char* Value(const ObjAction* a, size_t i)
{
    // A value that was not given reads as empty, so the kinds can ask for an index without
    // checking the count.
    return i < a->values.size() ? a->values[i].c_str() : "";
}

// Takes an unsigned char on purpose: as a signed char, a byte from 0x80 up would be negative, fall
// below 0x20 and be refused.
bool RefusedCharacter(unsigned char c)
{
    return c == '"' || c < 0x20 || c == 0x7F;
}

// One argument in double quotes; backslashes before the closing quote are doubled so that
// the quote keeps its meaning.
void AppendQuoted(std::string* out, const std::string& value)
{
    out->push_back('"');
    out->append(value);
    size_t slashes = 0;
    for (size_t i = value.size(); i > 0 && value[i - 1] == '\\'; --i)
        ++slashes;
    out->append(slashes, '\\');
    out->push_back('"');
}

// Program and parameters of an execute action. The program is the description text as
// written (a leading quoted path may hold blanks); in the parameters each word that holds a
// variable becomes one quoted argument of its expansion. False, traced, for a variable in
// the program, an expanded value with a double quote or a control character, or a command
// line that is too long.
bool BuildCommand(const char* text, ObjDevice* device, const ObjEvalContext* context, const VarList* arguments,
                  std::string* program, std::string* parameters)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '"') {
        // The quotes are left out of the program, and the parameters start right after the closing
        // one.
        const char* end = std::strchr(p + 1, '"');
        if (!end) {
            XTRACE("PerformAction", "Unbalanced quote in the program of a command");
            return false;
        }
        program->assign(p + 1, end);
        p = end + 1;
    } else {
        const char* end = p + std::strcspn(p, " \t");
        program->assign(p, end);
        p = end;
    }
    // A variable here would let an expanded value choose which program is started, so a dollar
    // sign anywhere in the program is refused.
    if (program->empty() || program->find('$') != std::string::npos) {
        XTRACE("PerformAction", "The program of a command must be given as written");
        return false;
    }
    parameters->clear();
    while (*p) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            break;
        const char* start = p;
        // Blanks inside quotes do not end a word, and the quotes stay part of it: -t "a b" c gives
        // the three words -t, "a b" and c. An unclosed quote takes the rest of the text.
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '"')
                quoted = !quoted;
            ++p;
        }
        std::string word(start, p);
        if (!parameters->empty())
            parameters->push_back(' ');
        // A word without a variable is passed on as written, with its own quotes; only the blanks
        // between words shrink to one.
        if (word.find('$') == std::string::npos) {
            parameters->append(word);
            continue;
        }
        // The outer quotes go before the expansion, because AppendQuoted adds its own and a quote
        // in the value would be refused below.
        if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
            word = word.substr(1, word.size() - 2);
        std::string value = Expand(word.c_str(), device, context, arguments);
        // The check runs on the expanded value. A quote in it would close the argument early, and
        // the rest could be read as further parameters.
        for (unsigned char c : value) {
            if (RefusedCharacter(c)) {
                XTRACE("PerformAction", "A value of the command line of %s holds a quote or control character",
                       program->c_str());
                return false;
            }
        }
        AppendQuoted(parameters, value);
    }
    // The 1 stands for the blank between program and parameters and is counted without parameters
    // too: a program of 258 characters alone still passes, one of 259 does not.
    if (program->size() + 1 + parameters->size() > kCommandMax) {
        XTRACE("PerformAction", "Command line of %s exceeds %u characters", program->c_str(),
               static_cast<unsigned>(kCommandMax));
        return false;
    }
    return true;
}

// Context of the expansion callback handed to the plug-in dispatcher.
struct PluginExpand {
    // Lives on the stack of DoKind, so the pointers hold just until xPluginDevCommand returns.
    ObjDevice* device;
    const ObjEvalContext* context;
    const VarList* arguments;
};

// Expands in place: text is input and output, and size is the room in it.
int gPluginExpand(char* text, size_t size, void* context)
{
    const PluginExpand* x = static_cast<const PluginExpand*>(context);
    return VarExpandPlugin(text, size, x->device, x->context, x->arguments);
}

// Sends one SET through the queue function. If the request was queued, the callback belongs to the
// queue; otherwise it gets status 1 here, so the caller hears of a failure either way.
void DoSet(const VarList* arguments, const ObjEvalContext* context, HWND window, ObjAction* a, ObjDevice* device,
           ObjActionCallback callback, void* callbackContext, bool setFlag)
{
    VarValue value;
    VarExpandActionText(value, Value(a, 0), device, context, arguments);
    ObjOid oid = a->oid;  // the index of the variable part is for this request only
    if (oid.varName[0]) {
        VarValue index;
        VarExpandActionText(index, oid.varName, device, context, arguments);
        if (!xSnmpOidAppendIndex(&oid, index)) {
            XTRACE("PerformAction", "Index of %s cannot be appended", oid.varName);
            Complete(callback, callbackContext, 1);
            return;
        }
    }
    // Stays empty without a device.
    char login[LOGIN_TEXT_SIZE] = "";
    if (device)
        xDlgJoinAdminPassword(device->writeLogin.administrator, device->writeLogin.password, login, nullptr);
    // The request points at locals: oid, value and login. A queue function has to copy what it
    // needs before it returns.
    ObjSetRequest request = {&oid, device ? device->hostName : "", device ? &device->address : nullptr,
                             device ? device->access : nullptr, login, &value, window, callback,
                             callbackContext, setFlag};
    // An empty OID or a missing queue function ends the test before the call and counts as not
    // queued.
    bool queued = oid.length > 0 && g_setQueue && g_setQueue(&request);
    // The joined login is wiped as soon as the queue function has returned, whether it took the
    // request or not.
    SecureZeroMemory(login, sizeof login);
    // With store mode 0 the login serves a single SET: the device's own copy is wiped as well,
    // even if the request was not queued, and the next SET finds it empty.
    if (device && device->writeLogin.storeMode == 0) {
        SecureZeroMemory(device->writeLogin.administrator, sizeof device->writeLogin.administrator);
        SecureZeroMemory(device->writeLogin.password, sizeof device->writeLogin.password);
    }
    if (!queued) {
        XTRACE("PerformAction", "SET of %s was not queued", a->function.c_str());
        Complete(callback, callbackContext, 1);
    }
}

// Carries out the kinds other than SET, which PerformAction takes before. Nothing is returned: the
// caller reports status 0 even if a command was refused or a program did not start.
void DoKind(const VarList* arguments, const ObjEvalContext* context, HWND window, ObjAction* a, ObjDevice* device)
{
    switch (a->kind) {
    case OBJ_ACTION_SETEVENT:
        EventSignalAll(a->event, nullptr, nullptr, 0);
        break;
    case OBJ_ACTION_SETEVENTTRAP: {
        // In an item context there is no trap; the event then goes out with a null OID list and a
        // count of 0.
        const ObjTrap* trap = context && context->kind == OBJ_CONTEXT_TRAP ? context->trap : nullptr;
        // Stands in for missing arguments, so that the event gets a list in every case.
        static const VarList kNone;
        EventSignalAll(a->event, trap && !trap->oids.empty() ? trap->oids.data() : nullptr,
                       arguments ? arguments : &kNone, trap ? static_cast<int>(trap->oids.size()) : 0);
        break;
    }
    case OBJ_ACTION_INFOTIP: {
        VarValue number;
        // The first value is expanded and reduced to its truth value for the balloon, the second
        // one is its text.
        VarExpandActionText(number, Value(a, 0), device, context, arguments);
        std::string text = Expand(Value(a, 1), device, context, arguments);
        g_ui->TrayBalloon(device, VarValueTruth(number), text.c_str());
        break;
    }
    case OBJ_ACTION_EXECUTE:
    case OBJ_ACTION_EXECHIDDEN: {
        std::string program, parameters;
        if (BuildCommand(Value(a, 0), device, context, arguments, &program, &parameters))
            g_ui->StartProgram(window, program.c_str(), parameters.c_str(), a->kind == OBJ_ACTION_EXECHIDDEN);
        break;
    }
    case OBJ_ACTION_EXECPLUGIN: {
        std::string parameters;
        // Values from the third on become a list of null-terminated strings. Empty ones are
        // skipped, since an empty string marks the end: a, empty, b gives a\0b\0\0.
        for (size_t i = 2; i < a->values.size(); ++i) {
            if (!a->values[i].empty()) {
                parameters += a->values[i];
                parameters.push_back('\0');
            }
        }
        parameters.push_back('\0');
        PluginExpand expand = {device, context, arguments};
        xPluginDevCommand(device ? static_cast<HWND>(device->ownerWindow) : window, device, Value(a, 0),
                          a->values.size() > 1 ? Value(a, 1) : nullptr, parameters.c_str(), gPluginExpand, &expand);
        break;
    }
    default: break;
    }
}

// ---- automatic actions --------------------------------------------------------------------

ObjAction* StateActions(const ObjEvalContext* context, int state)
{
    // Expects an item or trap context with its object set, which ObjActionAutoActions checks
    // first.
    if (context->kind == OBJ_CONTEXT_ITEM)
        return xObjGetItemActions(context->item, state);
    const std::vector<ObjAction*>& list = context->trap->actions;
    if (list.empty())
        return nullptr;
    // A state outside the list falls back to the first entry: with three entries, -1 and 5 both
    // give list[0].
    return list[state >= 0 && static_cast<size_t>(state) < list.size() ? static_cast<size_t>(state) : 0];
}

ObjDevice* ContextDevice(const ObjEvalContext* context)
{
    return context->kind == OBJ_CONTEXT_ITEM ? context->item->device : context->trap->device;
}

// The change action's watched text, expanded in the context, against the one kept.
bool WatchedChanged(const ObjAction* a, const ObjEvalContext* context, ObjDevice* device)
{
    // Decides and records in one go, so it must run once per evaluation. For the texts 3, 3, 4,
    // empty, empty the answers are true, false, true, true, false.
    VarValue v;
    VarExpandTermOperand(v, a->triggerArgument.c_str(), device, context);
    char buffer[VAR_TEXT_MAX + 1];
    VarRenderText(v, buffer, sizeof buffer);
    auto key = std::make_pair(a, ContextObject(context));
    auto kept = g_watched.find(key);
    // Has to be worked out before the store below, which overwrites the text that kept refers to.
    // The first text seen counts as a change unless it is empty.
    bool run = kept == g_watched.end() ? buffer[0] != 0 : kept->second != buffer;
    if (buffer[0])
        g_watched[key] = buffer;
    else if (kept != g_watched.end())
        g_watched.erase(kept);
    return run;
}

void RunTriggered(ObjAction* list, int trigger, const ObjEvalContext* context, ObjDevice* device)
{
    // The loop itself walks the list, so each chain call gets withNext false; otherwise successors
    // would run whatever their trigger.
    for (ObjAction* a = list; a; a = a->next) {
        if (a->trigger == trigger)
            xObjPerformActionChain(a, device, context, nullptr, nullptr, false, false);
    }
}

// ---- exit actions ---------------------------------------------------------------------------

// One event for the process, reset before each wait. A completion counts only for the
// wait it was started for, so one that comes after its wait gave up changes nothing.
struct ExitWait {
    // Guards generation and the setting and resetting of event, as a completion may come from
    // another thread.
    CRITICAL_SECTION lock;
    HANDLE event;
    uintptr_t generation;
    ExitWait()
    {
        InitializeCriticalSection(&lock);
        // Manual reset, initially not set: a completion that comes before the wait begins leaves
        // the event set, and the wait returns at once.
        event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        generation = 0;
    }
};

ExitWait& TheExitWait()
{
    static ExitWait wait;
    return wait;
}

// The context is the number of the wait, not a pointer, so a late completion has nothing to
// dangle.
void gExitDone(void* context, const ObjActionStatus*)
{
    ExitWait& w = TheExitWait();
    EnterCriticalSection(&w.lock);
    if (reinterpret_cast<uintptr_t>(context) == w.generation && w.event)
        SetEvent(w.event);
    LeaveCriticalSection(&w.lock);
}

uintptr_t ExitWaitStart()
{
    ExitWait& w = TheExitWait();
    EnterCriticalSection(&w.lock);
    // The new number and the reset happen under one lock, so that no completion of an earlier wait
    // can set the event after the reset.
    uintptr_t g = ++w.generation;
    if (w.event)
        ResetEvent(w.event);
    LeaveCriticalSection(&w.lock);
    return g;
}

void ExitWaitEnd()
{
    ExitWait& w = TheExitWait();
    EnterCriticalSection(&w.lock);
    // Makes the number of the ended wait stale. If wait 5 ends, the number becomes 6, a late
    // completion with 5 is ignored, and the next wait is 7.
    ++w.generation;
    LeaveCriticalSection(&w.lock);
}

// Runs poll actions of one trigger after passing over the first skip matches. Without a device or
// a match it returns OBJ_RESULT_PERFORMED and the callback is not called.
int RunPollEntry(ObjDevice* device, int trigger, int skip, ObjActionCallback callback, void* callbackContext)
{
    if (!device)
        return OBJ_RESULT_PERFORMED;
    ObjEvalContext c;
    c.kind = OBJ_CONTEXT_ITEM;
    c.item = device->rootItems;
    int result = OBJ_RESULT_PERFORMED;
    for (ObjAction* a = device->pollActions; a; a = a->next) {
        // The skip count goes down for matching entries alone. With skip 1 and the triggers enter,
        // leave, enter, a search for enter runs the third entry.
        if (a->trigger != trigger || skip-- > 0)
            continue;
        // A device without root items is polled with a null context. Poll actions pass setFlag as
        // true, in contrast to the other entry points here.
        result = xObjPerformActionChain(a, device, device->rootItems ? &c : nullptr, callback, callbackContext,
                                        true, false);
        // Just one enter entry is run per poll, while a stop runs all leave entries and returns
        // the result of the last.
        if (trigger == OBJ_TRIGGER_ENTER)
            break;
    }
    return result;
}

}  // namespace

// ---- user interface defaults ------------------------------------------------------------------

int CObjActionUI::Query(HWND owner, const char* text, const char* caption, int kind, const char* secondText,
                        const char* iniKey, const char* buttonText, unsigned flags)
{
    return xDlgActionQuery(owner, text, caption, kind, secondText, iniKey, buttonText, flags);
}

// Does nothing by default; a user interface set with xObjActionSetUI can override it.
void CObjActionUI::DeviceProperties(HWND, ObjDevice*) {}

void CObjActionUI::TrayBalloon(ObjDevice*, uint32_t, const char*) {}

bool CObjActionUI::StartProgram(HWND owner, const char* program, const char* parameters, bool hidden)
{
    HINSTANCE r = ShellExecuteA(owner, nullptr, program, parameters, nullptr, hidden ? SW_HIDE : SW_SHOWNORMAL);
    // ShellExecute returns a value above 32 on success; up to 32 it is an error code and not a
    // handle.
    if (reinterpret_cast<INT_PTR>(r) <= 32) {
        XTRACE("CObjActionUI::StartProgram", "Cannot start %s: %d", program, static_cast<int>(reinterpret_cast<INT_PTR>(r)));
        return false;
    }
    return true;
}

void xObjActionSetUI(CObjActionUI* ui)
{
    // The object stays the caller's and must live for as long as it is set.
    g_ui = ui ? ui : &g_defaultUI;
}

void xObjActionSetQueue(ObjSetQueueFn queue)
{
    g_setQueue = queue;
}

// ---- performing -------------------------------------------------------------------------------

int PerformAction(const VarList* arguments, const ObjEvalContext* context, HWND window, ObjAction* action,
                  ObjDevice* device, ObjActionCallback callback, void* callbackContext, bool setFlag)
{
    // Each path completes the callback once: with 1 for a missing action or a query not answered
    // with yes, with 0 after DoKind, and for a SET through DoSet.
    if (!action) {
        Complete(callback, callbackContext, 1);
        return OBJ_RESULT_CANCELLED;
    }
    int result = OBJ_RESULT_PERFORMED;
    if (action->queryKind != OBJ_QUERY_NONE)
        result = AskQuery(arguments, context, window, action, device);
    if (result != OBJ_RESULT_PERFORMED) {
        Complete(callback, callbackContext, 1);
        return result;
    }
    // No completion here, because the SET may still be under way. The result says that the action
    // was performed even if it could not be queued; the failure shows in the callback's status.
    if (action->kind == OBJ_ACTION_SET) {
        DoSet(arguments, context, window, action, device, callback, callbackContext, setFlag);
        return result;
    }
    DoKind(arguments, context, window, action, device);
    Complete(callback, callbackContext, 0);
    return result;
}

int xObjPerformActionChain(ObjAction* action, ObjDevice* device, const ObjEvalContext* context,
                           ObjActionCallback callback, void* callbackContext, bool setFlag, bool withNext)
{
    HWND window = device ? static_cast<HWND>(device->ownerWindow) : nullptr;
    // With withNext the successors run as well; without it, just this action and its follow-ups.
    for (ObjAction* a = action; a; a = withNext ? a->next : nullptr) {
        // The arguments are built anew for each action, from its own argument text.
        VarList arguments;
        VarActionArguments(context, arguments, a->argument.c_str(), device);
        int result = PerformAction(&arguments, context, window, a, device, callback, callbackContext, setFlag);
        // A cancel or the extra button ends everything, including the outer chains, which pass the
        // result up. A declined action does not.
        if (result == OBJ_RESULT_CANCELLED || result == OBJ_RESULT_EXTRA)
            return result;
        // Follow-up 0 belongs to a declined action, follow-up 1 to a performed one.
        size_t branch = result == OBJ_RESULT_DECLINED ? 0 : 1;
        if (branch < a->followUps.size() && a->followUps[branch]) {
            // A follow-up is a list of its own, run with its successors and the same callback, so
            // the callback can be called several times for one chain.
            int follow = xObjPerformActionChain(a->followUps[branch], device, context, callback, callbackContext,
                                                setFlag, true);
            if (follow == OBJ_RESULT_CANCELLED || follow == OBJ_RESULT_EXTRA)
                return follow;
        }
    }
    // Also the result when the action was declined, so callers see a decline as performed.
    return OBJ_RESULT_PERFORMED;
}

bool ObjActionAutoActions(const ObjEvalContext* context, int newState)
{
    if (!context || !context->object || (context->kind != OBJ_CONTEXT_ITEM && context->kind != OBJ_CONTEXT_TRAP))
        return false;
    if (context->kind == OBJ_CONTEXT_ITEM && xObjItemDamaged(context->item, "ObjPerformAutoActions"))
        return false;
    bool trap = context->kind == OBJ_CONTEXT_TRAP;
    // A reference, so that the assignment below stores the new state in the item or trap itself.
    int32_t& last = trap ? context->trap->autoState : context->item->autoState;
    ObjDevice* device = ContextDevice(context);
    bool changed = last != newState;
    if (changed) {
        // The leave actions of the old state run while the old state is still recorded. For a move
        // from 0 to 2 come the leave actions of 0, then the store, then the enter actions of 2.
        RunTriggered(StateActions(context, last), OBJ_TRIGGER_LEAVE, context, device);
        last = newState;
    }
    bool ranChange = false;
    // For an item, enter actions run on a change and every actions on the calls without one. For a
    // trap, every actions run on each call, as each one stands for a received trap.
    for (ObjAction* a = StateActions(context, newState); a; a = a->next) {
        bool run = false;
        if (a->trigger == OBJ_TRIGGER_ENTER)
            run = changed;
        else if (a->trigger == OBJ_TRIGGER_EVERY)
            run = trap || !changed;
        else if (a->trigger == OBJ_TRIGGER_CHANGE && WatchedChanged(a, context, device))
            run = ranChange = true;
        if (run)
            xObjPerformActionChain(a, device, context, nullptr, nullptr, false, false);
    }
    // Enter and every actions do not count by themselves; the state must have changed or a change
    // action must have run.
    return changed || ranChange;
}

int xObjTrapPerformAutoActions(ObjTrap* trap)
{
    if (!trap)
        return 0;
    ObjEvalContext c;
    c.kind = OBJ_CONTEXT_TRAP;
    c.trap = trap;
    // The state is returned whether or not actions ran; a null trap gives 0.
    int state = TrapStateIndex(trap);
    ObjActionAutoActions(&c, state);
    return state;
}

void ObjEventActionCallback(const char* event, ObjItem* item, uint32_t, const VarValue*, int, int, const ObjOid*)
{
    if (!event || !item || xObjItemDamaged(item, "ObjEventActionCallback"))
        return;
    ObjEvalContext c;
    c.kind = OBJ_CONTEXT_ITEM;
    c.item = item;
    // Looks at the actions of the state last recorded by ObjActionAutoActions, and the event name
    // must match exactly.
    for (ObjAction* a = xObjGetItemActions(item, item->autoState); a; a = a->next) {
        if (a->trigger == OBJ_TRIGGER_EVENT && a->triggerArgument == event)
            xObjPerformActionChain(a, item->device, &c, nullptr, nullptr, false, false);
    }
}

int ObjPerformExitActions(ObjItem* item, int state, DWORD waitMs)
{
    if (!item || xObjItemDamaged(item, "ObjPerformExitActions"))
        return OBJ_RESULT_PERFORMED;
    ObjEvalContext c;
    c.kind = OBJ_CONTEXT_ITEM;
    c.item = item;
    int result = OBJ_RESULT_PERFORMED;
    for (ObjAction* a = xObjGetItemActions(item, state); a; a = a->next) {
        if (a->trigger != OBJ_TRIGGER_EXIT)
            continue;
        // Must come before the action starts: an action other than a SET completes inside the
        // call, and a reset after it would lose that completion.
        uintptr_t generation = ExitWaitStart();
        result = xObjPerformActionChain(a, item->device, &c, gExitDone, reinterpret_cast<void*>(generation), false,
                                        false);
        // The limit holds for each exit action, so an item with three of them can take up to three
        // times waitMs.
        if (TheExitWait().event)
            WaitForSingleObject(TheExitWait().event, waitMs);
        ExitWaitEnd();
        // A cancelled exit action keeps the remaining ones from running, and the caller gets its
        // result.
        if (result != OBJ_RESULT_PERFORMED)
            break;
    }
    return result;
}

int ObjPerformPollAction(ObjDevice* device, bool wan, ObjActionCallback callback, void* context)
{
    // The first enter entry is the poll action for the normal case, the second one for wan. If
    // there is no second entry, nothing runs.
    return RunPollEntry(device, OBJ_TRIGGER_ENTER, wan ? 1 : 0, callback, context);
}

int ObjPerformPollStop(ObjDevice* device)
{
    return RunPollEntry(device, OBJ_TRIGGER_LEAVE, 0, nullptr, nullptr);
}

// Belongs before an item or trap is freed: a new object at the same address would otherwise
// inherit the old watched texts.
void xObjActionForget(const void* object)
{
    for (auto i = g_watched.begin(); i != g_watched.end();) {
        if (i->first.second == object)
            i = g_watched.erase(i);
        else
            ++i;
    }
}

void xObjActionsInstall()
{
    ObjSetAutoActionsHook(ObjActionAutoActions);
    VarSetFormatter(FormatContextVar);
}
