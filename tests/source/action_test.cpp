// Actions and traps: automatic actions of every trigger, queries answered by a test double of
// the user interface, follow-up chains, SETs with a late completion, exit, event and poll
// actions, received traps, and programs started by execute with device values as arguments.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "source/zmaction.h"
#include "source/zmobject.h"
#include "source/zmobjtre.h"
#include "source/zmplugin_entry.h"
#include "support/testsupport.h"
#include "trace_capture.h"
#include "value_builders.h"

namespace {

// Records what the actions ask of the user interface and answers queries from a script.
class TestUI : public CObjActionUI {
public:
    // Calls in the order they came, one line each; tests compare whole lists, so an extra or
    // misplaced call fails too.
    std::vector<std::string> log;
    // Used from the front, one per query.
    std::deque<int> answers;
    // While false, StartProgram only logs and reports success, so no process is started.
    bool realStart = false;

    // The log line has the kind, the flags in hex, then five texts parted by " | ". Kind 1 with
    // flags 0x21 and three empty texts at the end reads "query1 0x21 text | caption |  |  | ". The
    // texts go straight to %s and so must not be null.
    int Query(HWND, const char* text, const char* caption, int kind, const char* secondText, const char* iniKey,
              const char* buttonText, unsigned flags) override
    {
        char line[600];
        std::snprintf(line, sizeof line, "query%d 0x%02x %s | %s | %s | %s | %s", kind, flags, text, caption,
                      secondText, iniKey, buttonText);
        log.push_back(line);
        // With no answer left the result is 0, which is no button's ID; the tests expect it to act
        // like a cancel.
        if (answers.empty())
            return 0;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    void DeviceProperties(HWND, ObjDevice*) override { log.push_back("properties"); }
    void TrayBalloon(ObjDevice*, uint32_t number, const char* text) override
    {
        log.push_back("tip" + std::to_string(number) + " " + text);
    }
    bool StartProgram(HWND owner, const char* program, const char* parameters, bool hidden) override
    {
        log.push_back(std::string(hidden ? "hidden " : "start ") + program + " | " + parameters);
        return realStart ? CObjActionUI::StartProgram(owner, program, parameters, hidden) : true;
    }
    // Empties the log by the swap, so each comparison covers only what happened since the previous
    // one.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
};

using Lines = std::vector<std::string>;

// Queued SETs as the SNMP layer would see them.
struct SetRecord {
    std::string oid, value, login;
    // Kept so that a test can complete the SET itself, at a moment it chooses.
    ObjActionCallback callback;
    void* context;
    bool setFlag;
};
std::vector<SetRecord> g_sets;
bool g_acceptSets = true;
// Runs inside the queue call, after the SET was recorded, and lets a test act while the action is
// still being carried out.
void (*g_onSet)(const ObjSetRequest* request) = nullptr;

// Stands in for the SNMP layer. It copies the request's texts, so records can be read after the
// action has returned, and it never calls the completion itself. A refused SET leaves no record.
bool gQueueSet(const ObjSetRequest* r)
{
    if (!g_acceptSets)
        return false;
    char oid[OBJ_OID_TEXT_MAX];
    xSnmpOidToText(r->oid, oid, sizeof oid);
    g_sets.push_back({oid, VarValueText(*r->value), r->login, r->callback, r->callbackContext, r->setFlag});
    if (g_onSet)
        g_onSet(r);
    return true;
}

bool g_logOpen = false;
bool gActivityLogOpen(ObjDevice*)
{
    return g_logOpen;
}

// One entry per completion, so the length also shows how many actions completed; the tests see 0
// for an action that ran and 1 for one that did not.
std::vector<int> g_statuses;
void gRecordStatus(void*, const ObjActionStatus* result)
{
    g_statuses.push_back(result->status);
}

// Gives each test a new device whose first root item reads its two values from v1 and v2. The
// queue, log and status hooks are plain functions working on globals, which is why Load resets
// these.
class ActionTest : public ::testing::Test {
protected:
    void SetUp() override { Load(skytest::SourcePath("tests/fixtures/dsc"), "actdev", "TAct"); }

    // Frees the old tree before it reads the folder, then installs the hooks and creates the
    // device. ExecuteTest calls it with a description of its own. A failed ASSERT leaves only this
    // function, not the caller.
    void Load(const std::string& folder, const char* prefix, const char* type)
    {
        xObjTreFree();
        ObjTreInitFolder(folder.c_str(), prefix, "English");
        xObjActionsInstall();
        xObjActionSetUI(&ui);
        xObjActionSetQueue(gQueueSet);
        xPluginSetActivityLogOpen(gActivityLogOpen);
        g_sets.clear();
        g_statuses.clear();
        g_acceptSets = true;
        g_onSet = nullptr;
        g_logOpen = false;
        dev = xObjTreDeviceCreate(type);
        ASSERT_NE(dev, nullptr);
        std::strcpy(dev->hostName, "router1");
        root = dev->rootItems;
        ASSERT_NE(root, nullptr);
        ASSERT_GE(root->oids.size(), 2u);
        // The item holds pointers, so assigning to v1 or v2 is enough to change what the next
        // evaluation sees.
        root->oids[0].value = &v1;
        root->oids[1].value = &v2;
    }
    void TearDown() override
    {
        xObjTreDeviceFree(dev);
        xObjTreFree();
        // The user interface object is a member of the fixture and ends with it, so the global
        // pointer to it must be cleared.
        xObjActionSetUI(nullptr);
        xObjActionSetQueue(nullptr);
        xPluginSetActivityLogOpen(nullptr);
    }

    // Returns the first match in the list of the given state; a missing name fails the test and
    // gives null.
    ObjAction* Find(int state, const char* function)
    {
        for (ObjAction* a = xObjGetItemActions(root, state); a; a = a->next) {
            if (a->function == function)
                return a;
        }
        ADD_FAILURE() << "no action " << function;
        return nullptr;
    }
    ObjEvalContext Context()
    {
        ObjEvalContext c;
        c.kind = OBJ_CONTEXT_ITEM;
        c.item = root;
        return c;
    }
    // The menu actions of the test device are looked up in state 2, whatever state the item is in.
    // withNext lets the run go on to the entries after the one found.
    int RunMenu(const char* function, bool withNext = false)
    {
        ObjEvalContext c = Context();
        return xObjPerformActionChain(Find(2, function), dev, &c, gRecordStatus, nullptr, false, withNext);
    }
    // Stores both values before the evaluation, so the item sees them change together, and returns
    // the new state.
    int Evaluate(VarValue a, VarValue b)
    {
        v1 = a;
        v2 = b;
        return xObjItemEvalStates(root);
    }

    TestUI ui;
    ObjDevice* dev = nullptr;
    ObjItem* root = nullptr;
    VarValue v1, v2;
};

TEST_F(ActionTest, AutomaticActionsOfAnItem)
{
    struct Step {
        VarValue a, b;
        int state;
        Lines expect;
    } steps[] = {
        // the first evaluation in state 0 runs nothing
        {Num(0), Text("a"), 0, {}},
        // leave 0, enter 1 with its arguments, the change action sees its first text
        {Num(1), Text("a"), 1, {"tip0 leave 0", "tip1 enter 1 arg 7 obj a", "tip1 change to a"}},
        // same state: every, and no change
        {Num(1), Text("a"), 1, {"tip1 every 1"}},
        {Num(1), Text("b"), 1, {"tip1 every 1", "tip1 change to b"}},
        // up to empty runs and forgets the text; empty to empty does not
        {Num(1), Text(""), 1, {"tip1 every 1", "tip1 change to "}},
        {Num(1), Text(""), 1, {"tip1 every 1"}},
        {Num(1), Text("c"), 1, {"tip1 every 1", "tip1 change to c"}},
        {Num(0), Text("c"), 0, {"tip1 leave 1", "tip0 enter 0"}},
    };
    // The steps build on each other: the item keeps its last state and watched text between them,
    // so a step moved or left out changes what the later ones expect.
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        EXPECT_EQ(Evaluate(steps[i].a, steps[i].b), steps[i].state) << "step " << i;
        EXPECT_EQ(ui.Take(), steps[i].expect) << "step " << i;
        EXPECT_EQ(root->autoState, steps[i].state) << "step " << i;
    }
}

// The rows of a table share their state lists; each row keeps its own watched text.
TEST_F(ActionTest, ChangeActionsWatchEachRowOnItsOwn)
{
    ObjItem* row = xObjItemClone(root, nullptr, 1);
    ASSERT_NE(row, nullptr);
    // The row points at these two locals, so they must outlive it; the clone is deleted before
    // they go out of scope.
    VarValue w1 = Num(1), w2 = Text("r");
    row->oids[0].value = &w1;
    row->oids[1].value = &w2;
    Evaluate(Num(1), Text("a"));
    EXPECT_EQ(xObjItemEvalStates(row), 1);
    // Drops the output of entering state 1, which is not the subject here.
    ui.Take();
    // neither value changed: only the every actions of both
    Evaluate(Num(1), Text("a"));
    EXPECT_EQ(xObjItemEvalStates(row), 1);
    EXPECT_EQ(ui.Take(), Lines({"tip1 every 1", "tip1 every 1"}));
    w2 = Text("s");
    EXPECT_EQ(xObjItemEvalStates(row), 1);
    Evaluate(Num(1), Text("a"));
    // The row is evaluated first and reports its change to "s". The root then adds only its every
    // action, so the row's new text did not replace the root's.
    EXPECT_EQ(ui.Take(), Lines({"tip1 every 1", "tip1 change to s", "tip1 every 1"}));
    xObjDelItemClone(row);
}

// The calls depend on their order: the second repeats state and text, the third keeps the state
// and changes only the text.
TEST_F(ActionTest, AutoActionResultTellsStateChangeOrChangeAction)
{
    ObjEvalContext c = Context();
    v1 = Num(1);
    v2 = Text("x");
    EXPECT_TRUE(ObjActionAutoActions(&c, 1));   // state changed
    EXPECT_FALSE(ObjActionAutoActions(&c, 1));  // only every
    v2 = Text("y");
    EXPECT_TRUE(ObjActionAutoActions(&c, 1));   // a change action ran
}

TEST_F(ActionTest, QueriesAndFollowUpChains)
{
    const std::string host = "router1";
    // A refused query completes with 1 and each follow-up adds its own status: IDNO on AskYesNo
    // gives 1 for the query and three zeros for its three tips. Result 2 stands for a cancelled or
    // unusable query, 3 for the extra button, answered with 100.
    struct Case {
        const char* function;
        std::vector<int> answers;
        bool logOpen;
        int result;
        Lines expect;
        std::vector<int> statuses;
    } cases[] = {
        {"AskYesNo", {IDYES}, false, 1,
         {"query1 0x21 Restart 9 of router1? | dev router1 off |  |  | ", "tip1 asked yes", "tip1 yes one"}, {0, 0}},
        {"AskYesNo", {IDNO}, false, 1,
         {"query1 0x21 Restart 9 of router1? | dev router1 off |  |  | ", "tip1 no one", "tip1 no two",
          "tip1 no nested"},
         {1, 0, 0, 0}},
        {"AskYesNo", {IDCANCEL}, false, 2, {"query1 0x21 Restart 9 of router1? | dev router1 off |  |  | "}, {1}},
        {"AskYesNo", {}, false, 2, {"query1 0x21 Restart 9 of router1? | dev router1 off |  |  | "}, {1}},
        {"AskOkCancel", {IDOK}, false, 1, {"query1 0x10 Go on? | dev router1 off |  |  | ", "tip1 ok"}, {0}},
        {"Check", {IDYES}, false, 1,
         {"query2 0x20 Check ? | dev router1 off | Do not ask again | Askrouter1 | ", "tip1 checked"}, {0}},
        {"Button", {IDOK}, false, 1,
         {"query3 0x00 Button? | dev router1 off | Opens the properties |  | Properties", "tip1 button"}, {0}},
        {"Button", {100}, false, 3,
         {"query3 0x00 Button? | dev router1 off | Opens the properties |  | Properties", "properties"}, {1}},
        // the module check asks nobody
        {"Plugin", {}, false, 1, {"tip1 log closed"}, {1, 0}},
        {"Plugin", {}, true, 1, {"tip1 log open", "tip1 log open follow-up"}, {0, 0}},
        {"BadModule", {}, true, 2, {}, {1}},
        {"CheckNoKey", {IDYES}, false, 2, {}, {1}},
        {"ButtonNoText", {IDOK}, false, 2, {}, {1}},
        {"NoText", {IDYES}, false, 2, {}, {1}},
        {"NotAsked", {}, false, 1, {"tip1 not asked"}, {0}},
    };
    for (const Case& c : cases) {
        // Assigning replaces the whole script. CheckNoKey, for one, gets an answer that no query
        // takes, and it would otherwise be served to the next case.
        ui.answers.assign(c.answers.begin(), c.answers.end());
        g_logOpen = c.logOpen;
        g_statuses.clear();
        EXPECT_EQ(RunMenu(c.function), c.result) << c.function;
        EXPECT_EQ(ui.Take(), c.expect) << c.function;
        EXPECT_EQ(g_statuses, c.statuses) << c.function;
    }
}

TEST_F(ActionTest, QueryMessages)
{
    struct {
        const char* function;
        const char* message;
    } cases[] = {
        {"BadModule", "Unknown module: Other"},
        {"CheckNoKey", "Missing description of checkbox or appendix button."},
        {"ButtonNoText", "Missing button text."},
        {"NoText", "Non given query text"},
    };
    for (auto& c : cases) {
        // One capture per case, so a message can't be credited to a later function.
        TraceCapture trace;
        RunMenu(c.function);
        std::string text = trace.Text();
        EXPECT_NE(text.find(c.message), std::string::npos) << c.function << ": " << text;
    }
}

TEST_F(ActionTest, CancelEndsTheListAndOkGoesOn)
{
    ui.answers = {IDCANCEL};
    // The single query line shows that neither the action's own tip nor a later entry ran.
    EXPECT_EQ(RunMenu("AskOkCancel", true), 2);
    EXPECT_EQ(ui.Take(), Lines({"query1 0x10 Go on? | dev router1 off |  |  | "}));
    // OK goes on to the next entry of the list, which asks again; its cancel ends the list
    ui.answers = {IDOK, IDCANCEL};
    // "tip1 after" belongs to the next entry: AskOkCancel run without withNext stops at "tip1 ok".
    // The final 2 comes from the second query.
    EXPECT_EQ(RunMenu("AskOkCancel", true), 2);
    EXPECT_EQ(ui.Take(), Lines({"query1 0x10 Go on? | dev router1 off |  |  | ", "tip1 ok", "tip1 after",
                                "query2 0x20 Check ? | dev router1 off | Do not ask again | Askrouter1 | "}));
}

TEST_F(ActionTest, SetSendsTheExpandedIndexOnce)
{
    std::strcpy(dev->writeLogin.administrator, "adm");
    std::strcpy(dev->writeLogin.password, "pw");
    ObjAction* set = Find(2, "DoSet");
    ASSERT_NE(set, nullptr);
    // The index is expanded for the request only. Were it written into the action, a second run
    // would start from an already expanded OID.
    ObjOid before = set->oid;
    EXPECT_EQ(RunMenu("DoSet"), 1);
    ASSERT_EQ(g_sets.size(), 1u);
    EXPECT_EQ(g_sets[0].oid, "1.3.6.1.4.1.32473.1.9.5");
    EXPECT_EQ(g_sets[0].value, "v=hello");
    // User name and password reach the queue joined by a colon.
    EXPECT_EQ(g_sets[0].login, "adm:pw");
    EXPECT_FALSE(g_sets[0].setFlag);
    // the OID of the action is unchanged, the login forgotten (not stored)
    EXPECT_TRUE(xSnmpOidEqual(&set->oid, &before, false));
    EXPECT_STREQ(dev->writeLogin.administrator, "");
    EXPECT_STREQ(dev->writeLogin.password, "");
    // the SNMP layer completes it
    EXPECT_TRUE(g_statuses.empty());
    ObjActionStatus done = {0, 0};
    // Plays the part of the SNMP layer. RunMenu returned 1 with no status recorded, so the status
    // below can come only from this call.
    g_sets[0].callback(g_sets[0].context, &done);
    EXPECT_EQ(g_statuses, std::vector<int>({0}));

    // a stored login stays; a SET that cannot be queued completes as not run
    std::strcpy(dev->writeLogin.password, "pw");
    dev->writeLogin.storeMode = 2;
    g_acceptSets = false;
    g_statuses.clear();
    TraceCapture trace;
    // The result is 1 here too; only the status tells that the SET was not queued.
    EXPECT_EQ(RunMenu("DoSet"), 1);
    EXPECT_EQ(g_statuses, std::vector<int>({1}));
    EXPECT_STREQ(dev->writeLogin.password, "pw");
    std::string text = trace.Text();
    EXPECT_NE(text.find("SET of DoSet was not queued"), std::string::npos) << text;
    // The search is for the bare letters, so the trace must not hold "pw" even inside another
    // word.
    EXPECT_EQ(text.find("pw"), std::string::npos) << "a secret reached the trace";
}

TEST_F(ActionTest, EventActionsRunForTheirEventOnly)
{
    // Puts the item into state 1 first, because the registration below is made for the item's
    // current state.
    Evaluate(Num(1), Text("a"));
    ui.Take();
    ObjDeviceEvent(dev, "Other", true);
    ASSERT_TRUE(xObjItemRegisterEventActions(root, root->autoState, ObjEventActionCallback));
    // The Signal action raises the event that the "ping" action waits for; the action for "Other"
    // must stay silent until that event is signalled directly.
    EXPECT_EQ(RunMenu("Signal"), 1);
    EXPECT_EQ(ui.Take(), Lines({"tip1 ping arrived"}));
    EventSignalAll(ObjDeviceEvent(dev, "Other", false), nullptr, nullptr, 0);
    EXPECT_EQ(ui.Take(), Lines({"tip1 other arrived"}));
}

struct PluginCall {
    HWND window;
    ObjDevice* device;
    std::string module, action;
    Lines parameters;
    std::string expanded;
};
std::vector<PluginCall> g_pluginCalls;

// The parameters are strings laid end to end and closed by an empty one: "Peer\0$1 at
// $(h)\0Limit64\0" and "5\0\0" give four entries. An empty value would therefore end the list
// early.
int gDispatcher(HWND window, ObjDevice* device, const char* module, const char* action, const char* parameters,
                PluginExpandCallback expand, void* expandContext)
{
    // A null action gets a visible name, since a std::string must not be built from null.
    PluginCall call = {window, device, module, action ? action : "(none)", {}, ""};
    for (const char* p = parameters; p && *p; p += std::strlen(p) + 1)
        call.parameters.push_back(p);
    // the view expands a value in the context of the action
    char text[256];
    std::snprintf(text, sizeof text, "%s", call.parameters.size() > 1 ? call.parameters[1].c_str() : "");
    // Rewrites the buffer in place, within the size given.
    expand(text, sizeof text, expandContext);
    call.expanded = text;
    g_pluginCalls.push_back(call);
    return 0;
}

TEST_F(ActionTest, ExecpluginGoesToTheDispatcher)
{
    // An invented handle that is only compared, to show that the device's owner window is passed
    // on.
    HWND owner = reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x1234));
    dev->ownerWindow = owner;
    v2 = Text("peer7");
    g_pluginCalls.clear();
    xPluginSetDevCommand(gDispatcher);
    EXPECT_EQ(RunMenu("View"), 1);
    // Removed before the first ASSERT, which could leave the test early with the global dispatcher
    // still set.
    xPluginSetDevCommand(nullptr);
    ASSERT_EQ(g_pluginCalls.size(), 1u);
    const PluginCall& c = g_pluginCalls[0];
    EXPECT_EQ(c.window, owner);
    EXPECT_EQ(c.device, dev);
    EXPECT_EQ(c.module, "VolumeBudget");
    EXPECT_EQ(c.action, "OpenView");
    // The parameters arrive unexpanded; "$1 at $(h)" becomes "peer7 at router1" only through the
    // callback.
    EXPECT_EQ(c.parameters, Lines({"Peer", "$1 at $(h)", "Limit64", "5"}));
    EXPECT_EQ(c.expanded, "peer7 at router1");
    EXPECT_EQ(g_statuses, std::vector<int>({0}));

    // without a dispatcher nothing is served; the action still completes
    g_statuses.clear();
    TraceCapture trace;
    EXPECT_EQ(RunMenu("View"), 1);
    EXPECT_NE(trace.Text().find("Unknown module: VolumeBudget"), std::string::npos);
    EXPECT_EQ(g_statuses, std::vector<int>({0}));
}

TEST_F(ActionTest, ActionWithoutKindOnlyCompletes)
{
    EXPECT_EQ(RunMenu("Nothing"), 1);
    EXPECT_EQ(ui.Take(), Lines({}));
    EXPECT_EQ(g_statuses, std::vector<int>({0}));
}

TEST(PluginEntry, ConditionIsOpenActivityLogOnly)
{
    xPluginSetActivityLogOpen(gActivityLogOpen);
    g_logOpen = true;
    // The written \0 and the literal's own terminator together close the parameter list.
    EXPECT_TRUE(xPluginCondition(nullptr, "IsOpen", "ActivityLog\0"));
    EXPECT_FALSE(xPluginCondition(nullptr, "IsOpen", "Ping\0"));
    // Names are compared with regard to case.
    EXPECT_FALSE(xPluginCondition(nullptr, "isopen", "ActivityLog\0"));
    EXPECT_FALSE(xPluginCondition(nullptr, "IsOpen", nullptr));
    g_logOpen = false;
    EXPECT_FALSE(xPluginCondition(nullptr, "IsOpen", "ActivityLog\0"));
    xPluginSetActivityLogOpen(nullptr);
    // The flag is set again, so the false result below comes from the missing callback and not
    // from a closed log.
    g_logOpen = true;
    EXPECT_FALSE(xPluginCondition(nullptr, "IsOpen", "ActivityLog\0"));
}

TEST_F(ActionTest, PollActions)
{
    EXPECT_EQ(ObjPerformPollAction(dev, false, gRecordStatus, nullptr), 1);
    EXPECT_EQ(ObjPerformPollAction(dev, true, gRecordStatus, nullptr), 1);
    // Takes no completion callback, which is why three tips stand against two statuses below.
    EXPECT_EQ(ObjPerformPollStop(dev), 1);
    EXPECT_EQ(ui.Take(), Lines({"tip1 poll lan", "tip1 poll wan", "tip1 poll stop"}));
    EXPECT_EQ(g_statuses, std::vector<int>({0, 0}));
}

// A completion that arrives after its wait gave up is harmless; a completion in time ends the
// wait, and a stale one does not end a later wait.
TEST_F(ActionTest, ExitActionsWaitForTheirCompletion)
{
    // Nothing completes the queued SET, so this call can return only when its limit of 50 runs
    // out.
    EXPECT_EQ(ObjPerformExitActions(root, 0, 50), 1);
    EXPECT_EQ(ui.Take(), Lines({"tip1 exit one", "tip1 exit two"}));
    ASSERT_EQ(g_sets.size(), 1u);
    // A copy, because the second run appends to g_sets and may move its elements.
    SetRecord late = g_sets[0];
    ObjActionStatus done = {0, 0};
    late.callback(late.context, &done);  // long after its wait

    // Static, like the record below, because a lambda assigned to a plain function pointer can't
    // capture locals.
    static volatile LONG completedInTime;
    completedInTime = 0;
    static SetRecord stale;
    stale = late;
    g_onSet = [](const ObjSetRequest* r) {
        ObjActionStatus s = {0, 0};
        stale.callback(stale.context, &s);  // must not end this wait
        ObjActionCallback cb = r->callback;
        void* ctx = r->callbackContext;
        // The thread outlives the hook and perhaps the request, so it takes callback and context
        // by value.
        std::thread([cb, ctx] {
            Sleep(100);
            // Set before the completion is sent. If the stale completion had ended the wait, the
            // test would find 0 here, as the thread would still be asleep.
            InterlockedExchange(&completedInTime, 1);
            ObjActionStatus ok = {0, 0};
            cb(ctx, &ok);
        }).detach();
    };
    EXPECT_EQ(ObjPerformExitActions(root, 0, 60000), 1);
    EXPECT_EQ(completedInTime, 1);
    EXPECT_EQ(ui.Take(), Lines({"tip1 exit one", "tip1 exit two"}));
}

void gTrapListener(const char*, ObjItem*, uint32_t first, const VarValue* more, int moreCount, int oidCount,
                   const ObjOid* oids);
std::vector<std::string> g_trapEvents;

// Writes event, first number, further values and OID count, so "TrapEv 4 3 oids 2" means first 4,
// one more value of 3, and two OIDs.
void gTrapListener(const char* event, ObjItem*, uint32_t first, const VarValue* more, int moreCount, int oidCount,
                   const ObjOid*)
{
    std::string line = std::string(event) + " " + std::to_string(first);
    for (int i = 0; i < moreCount; ++i)
        line += " " + VarValueText(more[i]);
    line += " oids " + std::to_string(oidCount);
    g_trapEvents.push_back(line);
}

TEST_F(ActionTest, TrapsRunEveryActionOnEachTrap)
{
    ObjTrap* trap = dev->traps;
    ASSERT_NE(trap, nullptr);
    ASSERT_EQ(trap->values.size(), 2u);
    ObjEvent* ev = ObjDeviceEvent(dev, "TrapEv", true);
    ObjListener listener;
    listener.kind = OBJ_LISTEN_REFRESH;
    listener.callback = gTrapListener;
    listener.item = root;
    // Links an object on the stack into the device's event. It has to be unlinked at the end,
    // before it goes out of scope and TearDown frees the device.
    ev->listeners = &listener;
    g_trapEvents.clear();

    trap->values[0] = Text("tunnel7");
    trap->values[1] = Num(3);
    EXPECT_EQ(xObjTrapPerformAutoActions(trap), 1);
    EXPECT_EQ(ui.Take(), Lines({"tip1 trap enter", "tip1 trap every tunnel7"}));
    // The same values again: the state stays 1, so the enter action is silent, while the every
    // action and the event come once more.
    EXPECT_EQ(xObjTrapPerformAutoActions(trap), 1);
    EXPECT_EQ(ui.Take(), Lines({"tip1 trap every tunnel7"}));
    EXPECT_EQ(g_trapEvents, Lines({"TrapEv 4 3 oids 2", "TrapEv 4 3 oids 2"}));
    trap->values[0] = Text("");
    // An empty first value matches no active state; the trap falls back to 0 and runs nothing.
    EXPECT_EQ(xObjTrapPerformAutoActions(trap), 0);
    EXPECT_EQ(trap->autoState, 0);
    EXPECT_EQ(ui.Take(), Lines({}));
    ev->listeners = nullptr;
}

// ---- execute -------------------------------------------------------------------------------

class ExecuteTest : public ActionTest {
protected:
    // Does not call the base SetUp; Load does the same work with the description written here. The
    // recorder is copied into a folder with a blank in its name, so the program path itself needs
    // its quotes.
    void SetUp() override
    {
        std::string folder = dir.file("with blank");
        CreateDirectoryA(folder.c_str(), nullptr);
        recorder = folder + "\\rec.exe";
        ASSERT_TRUE(CopyFileA(skytest::BinaryPath("tests/action_test_recorder.exe").c_str(), recorder.c_str(), FALSE));
        record = dir.file("args.txt");
        // A started program inherits the environment, which is how the recorder learns where to
        // write.
        SetEnvironmentVariableA("SKY_RECORD_FILE", record.c_str());
        // The path goes into a quoted string of the description, so its quotes and backslashes are
        // escaped once more: C:\t\rec.exe is written as \"C:\\t\\rec.exe\".
        std::string quotedRecorder = "\\\"" + Escape(recorder) + "\\\"";
        // The menu entry Run passes "$2:$1", so inside that function $1 is v2 and $2 is v1.
        // Hidden, InProgram and Long get v2 as their $1, Bare gets v1.
        std::string dsc =
            "device TExec\nname \"Exec\"\nvendor \"Movaru\"\nroot 1.3.6.1.4.1.32473\nchilds Dev\n\n"
            "item Dev\nuses 1.1.1.0, 1.1.2.0\n"
            "action \"menu:Run:$2:$1 menu:Hidden:$2 menu:Bare:$1 menu:InProgram:$2 menu:Long:$2\"\n\n"
            "function Run\nexecute \"" + quotedRecorder + " fixed $1 \\\"$2\\\" x$$y\"\n\n"
            "function Hidden\nexechidden \"" + quotedRecorder + " $1\"\n\n"
            "function Bare\nexecute \"notepad.exe $1\"\n\n"
            "function InProgram\nexecute \"$1 --flag\"\n\n"
            "function Long\nexecute \"prog.exe $1 $1 $1\"\n";
        skytest::WriteFile(dir.file("texec.dsc"), dsc);
        Load(dir.path(), "texec", "TExec");
    }
    void TearDown() override
    {
        SetEnvironmentVariableA("SKY_RECORD_FILE", nullptr);
        ActionTest::TearDown();
    }
    static std::string Escape(const std::string& s)
    {
        std::string out;
        for (char c : s) {
            if (c == '\\' || c == '"')
                out.push_back('\\');
            out.push_back(c);
        }
        return out;
    }
    // Looks in state 0, where this device's actions are found, and passes no completion callback:
    // the tests judge by the log, the trace and the recorder.
    int Run(const char* function)
    {
        ObjEvalContext c = Context();
        return xObjPerformActionChain(Find(0, function), dev, &c, nullptr, nullptr, false, false);
    }
    // The recorder's lines once the file appears; empty after 20 s.
    Lines Recorded()
    {
        // 200 rounds of 100 ms make up the 20 s.
        for (int i = 0; i < 200; ++i) {
            std::string text = skytest::ReadFile(record);
            if (!text.empty() || GetFileAttributesA(record.c_str()) != INVALID_FILE_ATTRIBUTES) {
                Lines lines;
                size_t start = 0, end;
                while ((end = text.find('\n', start)) != std::string::npos) {
                    lines.push_back(text.substr(start, end - start));
                    start = end + 1;
                }
                // Deleted so that the next run waits for its own file instead of reading this one.
                DeleteFileA(record.c_str());
                return lines;
            }
            Sleep(100);
        }
        return {};
    }

    skytest::TempDir dir;
    std::string recorder, record;
};

TEST_F(ExecuteTest, DeviceValuesArriveAsSingleArguments)
{
    ui.realStart = true;
    v1 = Text("C:\\dir with blank\\");
    v2 = Text("two words & more");
    ASSERT_EQ(Run("Run"), 1);
    // The blank and the & stay inside one quoted argument. The value's last backslash is doubled,
    // as a single one would escape the closing quote, and $$ becomes one $.
    ASSERT_EQ(ui.Take(), Lines({"start " + recorder +
                                " | fixed \"two words & more\" \"C:\\dir with blank\\\\\" \"x$y\""}));
    EXPECT_EQ(Recorded(), Lines({"fixed", "two words & more", "C:\\dir with blank\\", "x$y"}));

    // A value that looks like two switches must still arrive as one argument.
    v2 = Text("--evil /switch");
    ASSERT_EQ(Run("Hidden"), 1);
    EXPECT_EQ(ui.Take(), Lines({"hidden " + recorder + " | \"--evil /switch\""}));
    EXPECT_EQ(Recorded(), Lines({"--evil /switch"}));
}

TEST_F(ExecuteTest, RefusedValuesStartNothing)
{
    struct {
        const char* function;
        VarValue a, b;
        const char* message;
    } cases[] = {
        {"Bare", Num(1), Text("x"), nullptr},
        {"Run", Text("x"), Text("a \" b"), "holds a quote or control character"},
        {"Run", Text("x"), Text("line\r\nnext"), "holds a quote or control character"},
        {"Run", Text("x\ty"), Text("ok"), "holds a quote or control character"},
        {"InProgram", Text("x"), Text("calc.exe"), "must be given as written"},
        {"Long", Text("x"), Text(std::string(100, 'a').c_str()), "exceeds 259 characters"},
    };
    for (auto& c : cases) {
        v1 = c.a;
        v2 = c.b;
        TraceCapture trace;
        // Refused runs also return 1, so only the empty log and the trace message show the
        // refusal.
        EXPECT_EQ(Run(c.function), 1) << c.function;
        Lines started = ui.Take();
        std::string text = trace.Text();
        // A null message marks the accepted case, which shows that the checks don't refuse
        // everything. The Long case fails by length: three values of 100 characters already exceed
        // 259.
        if (!c.message) {
            EXPECT_EQ(started, Lines({"start notepad.exe | \"1\""}));
            continue;
        }
        EXPECT_EQ(started, Lines({})) << c.function;
        EXPECT_NE(text.find(c.message), std::string::npos) << c.function << ": " << text;
    }
}

}  // namespace
