// Item evaluation: per-state lookups and texts, states with their automatic actions, flag
// words and counters, listeners and signals, table rows and sample moves, OID instances,
// and a router of the fixture files driven through a scripted sequence of values.
#include "source/zmobject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "objdev_fixture.h"
#include "trace_capture.h"

using namespace objtest;

namespace {

// Besides fetching the text, checks that the returned length equals the length of the string in
// the buffer, so each use of this helper tests that rule as well.
std::string ItemText(ObjItem* item, int state)
{
    char buffer[256];
    int n = xObjGetItemText(item, state, buffer, sizeof(buffer));
    EXPECT_EQ(n, static_cast<int>(std::strlen(buffer)));
    return buffer;
}

std::string OidText(const ObjOid& oid)
{
    char text[OBJ_OID_TEXT_MAX];
    xSnmpOidToText(&oid, text, sizeof(text));
    return text;
}

TEST(ItemLookups, PerStateListsAndTexts)
{
    Templates t("devtree");
    Device d("DevTree");
    ObjItem* top = d->rootItems;
    Values values;
    // The first value of Top is 5, and this is the number that its text for state 0 shows.
    values.Number(top, 0, 5);
    struct Case {
        int state;
        uint32_t flags;
        int image;
        const char* text;
    } cases[] = {
        {0, OBJ_FLAG_ERROR | OBJ_FLAG_FIVE, 1, "Top 5"},
        {1, OBJ_FLAG_WARNING | OBJ_FLAG_CONNECT, 2, "Top one"},
        {2, OBJ_FLAG_WARNING | OBJ_FLAG_CONNECT, 1, "Top one"},  // text "#" shows element 1
        {5, OBJ_FLAG_ERROR | OBJ_FLAG_FIVE, 1, "Top 5"},        // beyond the lists: element 0
        {-1, OBJ_FLAG_ERROR | OBJ_FLAG_FIVE, 1, "Top 5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xObjGetItemFlags(top, c.state), c.flags) << c.state;
        EXPECT_EQ(xObjGetItemImage(top, c.state), c.image) << c.state;
        EXPECT_EQ(ItemText(top, c.state), c.text) << c.state;
    }
    // The second root item has no per-state lists, so there is no element 0 to fall back to and
    // the lookups give 0 or null.
    ObjItem* second = top->next;
    EXPECT_EQ(xObjGetItemFlags(second, 0), 0u) << "no list";
    EXPECT_EQ(xObjGetItemImage(second, 3), 0);
    EXPECT_EQ(xObjGetItemRefreshTime(second, 0), 0u);
    EXPECT_EQ(xObjGetItemRefreshEvents(second, 0), nullptr);
    // Actions follow the same fallback as flags and texts: state 9 lies beyond the list and gets
    // the actions of element 0.
    EXPECT_EQ(xObjGetItemActions(top, 9), top->states->actions[0]);
    ObjItem* leaf = Find(d, "Top/Leaf");
    EXPECT_EQ(xObjGetItemRefreshTime(leaf, 4), 20u);
    EXPECT_STREQ(xObjGetItemRefreshEvents(leaf, 0), "Ping");
    EXPECT_EQ(ItemText(Find(d, "Top/Port:3"), 0), "Port 3 of 3");

    // menu texts with the action's arguments
    const ObjAction* note = top->states->actions[0];
    // The actions of one state are chained through next: first the note, then the question, then
    // one without a text.
    const ObjAction* ask = note->next;
    char buffer[64];
    // The result is the length of the expanded text: "Ask 5 and 7" has 11 characters.
    EXPECT_EQ(xObjGetActionText(top, ask, buffer, sizeof(buffer)), 11);
    EXPECT_STREQ(buffer, "Ask 5 and 7");
    EXPECT_EQ(xObjGetActionText(top, note, buffer, sizeof(buffer)), 5);
    EXPECT_STREQ(buffer, "Note ") << "no arguments: $1 is empty";
    EXPECT_EQ(xObjGetActionText(top, note->next->next, buffer, sizeof(buffer)), 0) << "no text";
    // Four bytes hold three characters and the closing NUL. The text "Top one" is cut to "Top",
    // and the result is the 3 characters written, not the 7 of the full text.
    char tiny[4];
    EXPECT_EQ(xObjGetItemText(top, 1, tiny, sizeof(tiny)), 3);
    EXPECT_STREQ(tiny, "Top");
    values.Release();

    TraceCapture trace;
    ObjItem damaged;
    // An item whose check word is not the valid one is refused: both calls below return 0 and
    // write one message each, which makes the two counted.
    damaged.check = OBJ_ITEM_FREED;
    EXPECT_EQ(xObjGetItemFlags(&damaged, 0), 0u);
    EXPECT_EQ(ItemStateIndex(&damaged), 0);
    EXPECT_EQ(Count(trace.Text(), "Item damaged!"), 2u);
    damaged.check = OBJ_ITEM_CHECK;
}

// One call of the automatic actions hook. The name is copied, so the record does not depend on the
// item or trap still existing.
struct AutoCall {
    std::string name;
    int state;
};
// Filled by RecordAuto in call order and shared by the tests of this file, so a test clears it
// before it installs the hook.
std::vector<AutoCall> g_auto;

// The context's kind decides whether its item or its trap is read; a context built for an item, as
// in the test below, sets no trap.
bool RecordAuto(const ObjEvalContext* c, int state)
{
    g_auto.push_back({c->kind == OBJ_CONTEXT_ITEM ? c->item->name : c->trap->name, state});
    return true;
}

TEST(ItemStates, FirstTrueTermAndAutomaticActions)
{
    Templates t("Skyr");
    Device d("SkyraRouter");
    ObjItem* ifc = Find(d, "Router/Interfaces/Interface");
    ASSERT_NE(ifc, nullptr);
    Values values;
    // A state is the position of the first true term counted from 1, and 0 if none is true. With
    // the statuses 1, 2, 3 and 7 in the second value this gives the states 1, 2, 3 and 0.
    EXPECT_EQ(ItemStateIndex(ifc), 0) << "three terms, none true";
    EXPECT_EQ(ItemText(ifc, ItemStateIndex(ifc)), "");
    const uint32_t statuses[] = {1, 2, 3, 7};
    const int expected[] = {1, 2, 3, 0};
    for (int i = 0; i < 4; ++i) {
        values.Number(ifc, 1, statuses[i]);
        EXPECT_EQ(ItemStateIndex(ifc), expected[i]) << statuses[i];
    }

    g_auto.clear();
    ObjSetAutoActionsHook(RecordAuto);
    values.Number(ifc, 1, 2);
    // Unlike ItemStateIndex, this call also hands the state to the automatic actions. The two
    // calls after it, for an item without terms and for null, return 0 and add no record, so one
    // entry remains.
    EXPECT_EQ(xObjItemEvalStates(ifc), 2);
    EXPECT_EQ(xObjItemEvalStates(Find(d, "Router/Interfaces")), 0) << "no state terms";
    EXPECT_EQ(xObjItemEvalStates(nullptr), 0);
    ASSERT_EQ(g_auto.size(), 1u);
    EXPECT_EQ(g_auto[0].name, "Interface");
    EXPECT_EQ(g_auto[0].state, 2);
    // The hook is global and would otherwise stay in place for the tests that follow.
    ObjSetAutoActionsHook(nullptr);

    // without the action module the state of the last automatic actions is still kept
    ObjEvalContext c;
    c.kind = OBJ_CONTEXT_ITEM;
    c.item = ifc;
    // State 3 differs from the one kept in the item, so the first call returns true and stores it;
    // the second finds the same state and returns false.
    EXPECT_TRUE(ObjPerformAutoActions(&c, 3));
    EXPECT_FALSE(ObjPerformAutoActions(&c, 3));
    EXPECT_EQ(ifc->autoState, 3);

    // Traps choose their state by terms in the same way: it is 0 until the text makes the first
    // term true.
    ObjTrap* trap = d->traps;
    EXPECT_EQ(TrapStateIndex(trap), 0);
    trap->values[0].SetText("tunnel-1");
    EXPECT_EQ(TrapStateIndex(trap), 1);
    values.Release();
}

TEST(ItemFlags, CountersOfTheSubtreeAndTheDevice)
{
    Templates t("Skyr");
    Device d("SkyraRouter");
    ObjItem* root = d->rootItems;
    ObjItem* mid = Find(d, "Router/Interfaces");
    ObjItem* leaf = Find(d, "Router/Interfaces/Interface");
    // The steps build on each other: each one replaces the flag word left by the earlier ones, so
    // their order must be kept.
    struct Step {
        ObjItem* item;
        uint32_t flags;
        // An error counts in the item itself and in its ancestors. When the leaf and then the
        // middle item have an error, the root and the middle item stand at 2 and the leaf at 1.
        int root, mid, leaf;     // error counters afterwards
        int warnings, connects;  // warning counter of the root, device connect count
    } steps[] = {
        {leaf, OBJ_FLAG_ERROR, 1, 1, 1, 0, 0},
        {leaf, OBJ_FLAG_ERROR, 1, 1, 1, 0, 0},  // the same word twice changes nothing
        {mid, OBJ_FLAG_ERROR | OBJ_FLAG_CONNECT, 2, 2, 1, 0, 1},
        {leaf, OBJ_FLAG_WARNING | OBJ_FLAG_CONNECT, 1, 1, 0, 1, 2},
        {mid, 0, 0, 0, 0, 1, 1},
        {leaf, OBJ_FLAG_HIDE, 0, 0, 0, 0, 0},
    };
    for (const Step& s : steps) {
        // The call compares the new word with the old one and changes the counters only for flags
        // that differ. In the fourth step the leaf trades its error for a warning and a connect:
        // the root's errors fall from 2 to 1, its warnings rise to 1 and the device's connects to
        // 2.
        xObjApplyItemFlags(s.item, s.flags);
        EXPECT_EQ(s.item->flags, s.flags);
        EXPECT_EQ(root->errorCount, s.root);
        EXPECT_EQ(mid->errorCount, s.mid);
        EXPECT_EQ(leaf->errorCount, s.leaf);
        EXPECT_EQ(root->warningCount, s.warnings);
        EXPECT_EQ(d->connectCount, s.connects);
    }

    // a counter never goes below 0
    leaf->flags = OBJ_FLAG_ERROR | OBJ_FLAG_WARNING;
    TraceCapture trace;
    // The flags were written straight into the item, past the counters, so taking them back would
    // lower counters that are already 0.
    xObjApplyItemFlags(leaf, 0);
    std::string m = trace.Text();
    // One message each for the leaf, the middle item and the root, since the error is taken back
    // along the whole path.
    EXPECT_EQ(Count(m, "Error counter already 0!"), 3u);
    EXPECT_EQ(Count(m, "Interface:0 Warning counter already 0!"), 1u);
    EXPECT_EQ(root->errorCount, 0);
}

// ---- listeners --------------------------------------------------------------------------

const char kEventText[] =
    "device Ev\nname \"e\"\nvendor \"v\"\nroot 1.3.6.1.4.1.32473.5\nchilds \"Holder Other\"\n"
    "item Holder\nuses 1.1.0\ntext \"h\"\nchilds \"Row\"\n"
    "action \"event:SigA:A event:SigB:B\", \"event:SigA:A\"\n"
    "refresh \"event:A event:Nothing\", \"event:Nothing\"\n"
    "item Other\ntext \"o\"\nrefresh \"event:a\"\naction \"event:SigA:a\"\n"
    "item Row\nuses 1.2.$(getnext), 1.3.$(getnext), 1.4.$(i)\nflags \"clone\"\ntext \"row $(c)\"\n"
    "childs \"Cell\"\n"
    "item Cell\nuses 1.5.0\ntext \"cell\"\n"
    "function SigA\nsetevent A\n"
    "function SigB\nsetevent B\n";

// One call of a listener callback. ListenOther fills in only the event and the item and leaves the
// numbers 0.
struct Signal {
    std::string event;
    ObjItem* item;
    uint32_t first;
    int more;
    int oids;
};
// Filled in call order, so the tests can also check the order in which listeners are served.
std::vector<Signal> g_signals;

// The first argument of a signal arrives as a number of its own and moreCount counts the ones
// after it: for three arguments beginning with 41, first is 41 and moreCount is 2.
void Listen(const char* event, ObjItem* item, uint32_t first, const VarValue* more, int moreCount,
            int oidCount, const ObjOid*)
{
    g_signals.push_back({event, item, first, moreCount, oidCount});
    (void)more;
}
// The prefix tells which of the two callbacks was called, which is how a replaced callback is
// recognised.
void ListenOther(const char* event, ObjItem* item, uint32_t, const VarValue*, int, int, const ObjOid*)
{
    g_signals.push_back({std::string("other:") + event, item, 0, 0, 0});
}

// Counts the listeners of one kind that are still active. Marked ones stay linked until the next
// purge, so the chain can be longer than this count.
int ListenerCount(const ObjEvent* e, int kind)
{
    int n = 0;
    for (const ObjListener* l = e->listeners; l; l = l->next)
        n += l->kind == kind && !l->removed;
    return n;
}

// Builds the device Ev from kEventText and finds its two root items, Holder and Other, and its
// events A and B. Those events exist because SigA and SigB set them.
class Listeners : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_signals.clear();
        // A failure here ends SetUp before the pointers are used, and the test body is then not
        // run.
        ASSERT_TRUE(m_device);
        m_holder = m_device->rootItems;
        m_other = m_holder->next;
        m_a = ObjDeviceEvent(m_device.get(), "A", false);
        m_b = ObjDeviceEvent(m_device.get(), "B", false);
        ASSERT_TRUE(m_a && m_b);
    }
    void TearDown() override
    {
        // Both kinds are removed from both items, whatever the test registered, while the device
        // still exists.
        for (ObjItem* i : {m_holder, m_other}) {
            xObjItemRemoveListeners(i, OBJ_LISTEN_REFRESH);
            xObjItemRemoveListeners(i, OBJ_LISTEN_EVENT_ACTION);
        }
    }
    // The order of these members matters: the templates are written into the directory and the
    // device is made from the templates. They are built from top to bottom and destroyed in
    // reverse.
    skytest::TempDir m_dir;
    Templates m_templates = Templates::FromText(kEventText, m_dir);
    Device m_device{"Ev"};
    ObjItem* m_holder = nullptr;
    ObjItem* m_other = nullptr;
    ObjEvent* m_a = nullptr;
    ObjEvent* m_b = nullptr;
};

TEST_F(Listeners, RefreshListenersFollowTheState)
{
    EXPECT_EQ(ObjDeviceEvent(m_device.get(), "Nothing", false), nullptr);
    // State 0 names A and Nothing. The event Nothing does not exist, but one event found is enough
    // for success.
    EXPECT_TRUE(xObjItemRegisterRefreshEvents(m_holder, 0, Listen));
    EXPECT_EQ(ListenerCount(m_a, OBJ_LISTEN_REFRESH), 1);
    EXPECT_TRUE(m_holder->runtime & OBJ_RT_REFRESH_LISTENER);
    // An item has at most one refresh listener on an event, so registering again exchanges the
    // callback instead of adding a second entry.
    EXPECT_TRUE(xObjItemRegisterRefreshEvents(m_holder, 0, ListenOther));
    EXPECT_EQ(ListenerCount(m_a, OBJ_LISTEN_REFRESH), 1) << "the callback is replaced";
    EXPECT_TRUE(xObjItemRegisterRefreshEvents(m_other, 0, Listen)) << "event names ignore case";
    // Signals without OIDs and arguments are allowed. Holder was registered first and is therefore
    // served first, with its new callback.
    EventSignalAll(m_a, nullptr, nullptr, 0);
    ASSERT_EQ(g_signals.size(), 2u);
    EXPECT_EQ(g_signals[0].event, "other:A");
    EXPECT_EQ(g_signals[1].item, m_other);

    // state 1 names only an event that nothing signals
    EXPECT_FALSE(xObjItemRegisterRefreshEvents(m_holder, 1, Listen));
    // The listener left on A belongs to Other. Registering Holder for state 1 dropped its listener
    // of state 0, although nothing new could be registered.
    EXPECT_EQ(ListenerCount(m_a, OBJ_LISTEN_REFRESH), 1);
    EXPECT_FALSE(m_holder->runtime & OBJ_RT_REFRESH_LISTENER);

    // marking hides them until the next purge
    EXPECT_TRUE(xObjItemMarkRefreshListeners(m_other));
    // Holder has no refresh listener left, so there is nothing to mark and the result is false.
    EXPECT_FALSE(xObjItemMarkRefreshListeners(m_holder));
    g_signals.clear();
    // The signal passes over the marked listener and unlinks it afterwards, which leaves the chain
    // of A empty.
    EventSignalAll(m_a, nullptr, nullptr, 0);
    EXPECT_TRUE(g_signals.empty());
    EXPECT_EQ(m_a->listeners, nullptr) << "purged after the signal";
}

TEST_F(Listeners, EventActionsAndSignalArguments)
{
    EXPECT_TRUE(xObjItemRegisterEventActions(m_holder, 0, Listen));
    EXPECT_EQ(ListenerCount(m_a, OBJ_LISTEN_EVENT_ACTION), 1);
    EXPECT_EQ(ListenerCount(m_b, OBJ_LISTEN_EVENT_ACTION), 1) << "two events, both listened to";
    EXPECT_FALSE(xObjItemRegisterEventActions(m_other, 0, Listen)) << "event action names are exact";
    // State 1 names only the action on A, so the change of state must also take Holder's listener
    // off B.
    EXPECT_TRUE(xObjItemRegisterEventActions(m_holder, 1, Listen));
    EXPECT_EQ(ListenerCount(m_b, OBJ_LISTEN_EVENT_ACTION), 0);
    // Refresh and event action listeners of one item stand side by side on the same event, so the
    // next signal to A makes two calls.
    EXPECT_TRUE(xObjItemRegisterRefreshEvents(m_holder, 0, ListenOther));

    VarList args(3);
    args[0].SetNumber(41);
    args[1].SetNumber(2);
    args[2].SetText("x");
    ObjOid oids[2];
    ObjOidInit(&oids[0]);
    ObjOidInit(&oids[1]);
    EventSignalAll(m_a, oids, &args, 2);
    ASSERT_EQ(g_signals.size(), 2u);
    EXPECT_EQ(g_signals[0].event, "A");  // in the order the listeners were added
    EXPECT_EQ(g_signals[0].first, 41u);
    EXPECT_EQ(g_signals[0].more, 2);
    EXPECT_EQ(g_signals[0].oids, 2);
    EXPECT_EQ(g_signals[1].event, "other:A");

    // with arguments the first listener's item must be sound
    uint32_t saved = m_holder->check;
    m_holder->check = OBJ_ITEM_FREED;
    TraceCapture trace;
    g_signals.clear();
    // Both listeners on A belong to the damaged Holder. The signal stops with one message and
    // calls neither of them.
    EventSignalAll(m_a, oids, &args, 2);
    // The valid word must be back before the removal below and TearDown work on this item.
    m_holder->check = saved;
    EXPECT_TRUE(g_signals.empty());
    EXPECT_EQ(Count(trace.Text(), "Item damaged!"), 1u);

    // Removal goes by kind: the refresh listener on the same event stays.
    xObjItemRemoveListeners(m_holder, OBJ_LISTEN_EVENT_ACTION);
    EXPECT_EQ(ListenerCount(m_a, OBJ_LISTEN_EVENT_ACTION), 0);
    EXPECT_EQ(ListenerCount(m_a, OBJ_LISTEN_REFRESH), 1);
    EXPECT_FALSE(m_holder->runtime & OBJ_RT_EVENT_LISTENER);
}

// ---- table rows -------------------------------------------------------------------------

std::vector<ObjItem*> g_unregisteredItems;
// Stands in for the unregistration of requests and keeps only the item concerned, so the tests can
// see for which items it was called.
void RecordUnregister(ObjItem* item, const ObjOid*, bool)
{
    g_unregisteredItems.push_back(item);
}

// Uses the same device for the table tests. Row below Holder is the sample, from which further
// rows are cloned; it has two columns walked by GetNext and one OID that ends in a row number.
class Tables : public Listeners {
protected:
    void SetUp() override
    {
        Listeners::SetUp();
        m_row = m_holder->firstChild;
        ASSERT_NE(m_row, nullptr);
        ObjSetUnregisterHook(RecordUnregister);
        g_unregisteredItems.clear();
    }
    void TearDown() override
    {
        // The hook goes first, so the cleanup of the base class is no longer recorded.
        ObjSetUnregisterHook(nullptr);
        Listeners::TearDown();
    }
    // A row chained in behind the sample.
    ObjItem* AddRow(ObjItem* sample, int instance)
    {
        // Cloning does not link the new row into a chain, so that is done here. The row lands
        // directly behind the sample, before rows added earlier, and the test has to remove it
        // again.
        ObjItem* row = xObjItemClone(sample, sample->parent, instance);
        row->next = sample->next;
        sample->next = row;
        return row;
    }
    ObjItem* m_row = nullptr;
};

TEST_F(Tables, ClonesShareTheListsAndOwnTheirObjects)
{
    ObjOid previous;
    // Extends the sample's third OID before the cloning, so that the checks below can show the
    // clone starting without the appended number.
    EXPECT_TRUE(ObjOidPrepareRequest(&m_row->oids[2], &previous, m_row));
    EXPECT_EQ(OidText(m_row->oids[2]), "1.3.6.1.4.1.32473.5.4.1") << "$(i) of a plain row is 1";
    ObjItem* row = AddRow(m_row, 3);
    // The pointers are compared: a clone uses the state lists of its sample and makes no copy of
    // them.
    EXPECT_EQ(row->states, m_row->states);
    EXPECT_EQ(row->name, m_row->name);
    // Only the clone flag is set; other runtime flags of a sample do not pass to its clones.
    EXPECT_EQ(row->runtime, static_cast<uint32_t>(OBJ_RT_CLONE));
    EXPECT_EQ(row->instance, 3);
    EXPECT_EQ(row->parent, m_holder);
    ASSERT_EQ(row->oids.size(), 3u);
    EXPECT_EQ(row->oids[0].getNext, 1);
    // Received values are not copied; the clone starts with the shared void value.
    EXPECT_EQ(row->oids[0].value, ObjOidVoidValue());
    EXPECT_EQ(OidText(row->oids[2]), "1.3.6.1.4.1.32473.5.4") << "back to its saved length";
    EXPECT_EQ(row->oids[2].getNext, 0);
    EXPECT_STREQ(row->oids[2].varName, "$(i)");
    ASSERT_EQ(row->getNext.size(), 3u);
    // The clone has a GetNext entry for each of its OIDs, but they stay empty because only the
    // sample walks the table.
    EXPECT_EQ(row->getNext[0].oid.length, 0) << "filled only for a sample";
    ASSERT_NE(row->firstChild, nullptr);
    EXPECT_EQ(row->firstChild->name, "Cell");
    // The child is cloned along with the row and has instance 0, being the sample among the
    // children of the new row.
    EXPECT_EQ(row->firstChild->instance, 0);
    EXPECT_TRUE(xObjCheckItemCloneFlag(row));
    // The number in the text is the instance plus 1, so instance 3 reads "row 4".
    EXPECT_EQ(ItemText(row, 0), "row 4");

    // a clone of the row's parent clones the sample but not the rows
    ObjItem* holderCopy = xObjItemClone(m_holder, nullptr, 2);
    // Holder has two rows at this point, but its copy gets only one, made from the sample.
    std::vector<ObjItem*> rows = Chain(holderCopy->firstChild);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->instance, 0);
    // This row is the sample below the copy, so its GetNext entries are filled, here with the
    // plain column 5.3.
    EXPECT_EQ(OidText(rows[0]->getNext[1].oid), "1.3.6.1.4.1.32473.5.3");
    EXPECT_TRUE(xObjCheckItemCloneFlag(holderCopy));
    TraceCapture trace;
    VarValue registered;
    // A value other than the void one makes the OID count as still registered. Deleting the copy
    // must then report it and unregister it through the hook.
    rows[0]->firstChild->oids[0].value = &registered;
    xObjDelItemClone(holderCopy);
    EXPECT_EQ(Count(trace.Text(), "Cell:0 Missing Get unregistration: 1.3.6.1.4.1.32473.5.5.0<<<<"), 1u);
    EXPECT_EQ(g_unregisteredItems.size(), 1u);

    // The clone is taken out of the chain first, so the sample does not keep pointing at a deleted
    // item.
    m_row->next = row->next;
    xObjDelItemClone(row);
}

TEST_F(Tables, MovingTheSampleOfAPlainParent)
{
    ObjItem* row = AddRow(m_row, 1);
    // Gives the sample a running table walk, a table mark and a trap sequence, to show what passes
    // to its successor and what is ended.
    m_row->getNext[0].registered = true;
    m_row->runtime |= OBJ_RT_GETNEXT;
    m_row->tableMark = 1;
    m_row->trapSequence = 9;
    // Without a named successor the next row in the chain takes over.
    EXPECT_EQ(xObjMoveSampleBehavior(m_row, nullptr, 0), row);
    EXPECT_EQ(m_holder->firstChild, row);
    // Holder keeps the first child of each state in chains as well. If only firstChild changed,
    // the next choice of children by state would bring back the old sample.
    EXPECT_EQ(m_holder->chains[0], row);
    EXPECT_EQ(row->instance, 0);
    // Instance 0 belongs to the sample alone, so the old one gets the special value for a lost
    // row.
    EXPECT_EQ(m_row->instance, OBJ_INSTANCE_LOST);
    EXPECT_FALSE(row->runtime & OBJ_RT_CLONE) << "the new sample of a plain parent is no clone";
    EXPECT_FALSE(row->firstChild->runtime & OBJ_RT_CLONE);
    EXPECT_TRUE(xObjCheckItemCloneFlag(m_row));
    EXPECT_FALSE(m_row->runtime & OBJ_RT_GETNEXT);
    EXPECT_FALSE(m_row->getNext[0].registered);
    // The old sample's GetNext request is withdrawn once, which also clears its flags above.
    EXPECT_EQ(g_unregisteredItems, std::vector<ObjItem*>{m_row});
    EXPECT_EQ(row->tableMark, 1);
    // The mark and the sequence move to the new sample, so the table's progress is not lost with
    // the old row; the old row's mark is reset to 0.
    EXPECT_EQ(row->trapSequence, 9u);
    EXPECT_EQ(m_row->tableMark, 0);
    // As a clone the row had an empty entry here; as the sample it needs the column to walk.
    EXPECT_EQ(OidText(row->getNext[0].oid), "1.3.6.1.4.1.32473.5.2");

    // the lost sample leaves the chain and goes
    xObjTreDestroyItem(m_row, false);
    // The fixture must not keep the pointer to the destroyed item.
    m_row = row;
}

TEST_F(Tables, MovingTheSampleBelowARowAndTheMessages)
{
    // A second row of Holder, itself a root item, has a sample and rows of its own. They all stay
    // clones because their parent is one.
    ObjItem* holderRow = AddRow(m_holder, 1);
    ObjItem* sample = holderRow->firstChild;
    ObjItem* row = AddRow(sample, 1);
    // Here the successor is named by the caller instead of being taken from the chain.
    EXPECT_EQ(xObjMoveSampleBehavior(sample, row, 1), row);
    EXPECT_EQ(holderRow->firstChild, row);
    EXPECT_TRUE(xObjCheckItemCloneFlag(row)) << "below a row every item is a clone";
    EXPECT_TRUE(xObjCheckItemCloneFlag(sample));
    xObjTreDestroyItem(sample, false);  // out of the chain now

    ObjItem* next = AddRow(row, 2);
    TraceCapture trace;
    // Taking the flag away provokes both messages below. The move still succeeds and sets the flag
    // again.
    row->runtime &= ~OBJ_RT_CLONE;
    EXPECT_EQ(xObjMoveSampleBehavior(row, nullptr, 1), next);
    std::string m = trace.Text();
    EXPECT_EQ(Count(m, "The old sample should already be a clone."), 1u) << m;
    EXPECT_EQ(Count(m, "Missing clone flag"), 1u);
    EXPECT_TRUE(xObjCheckItemCloneFlag(row));
    xObjTreDestroyItem(row, false);

    TraceCapture trace2;
    EXPECT_EQ(xObjMoveSampleBehavior(nullptr, nullptr, 0), nullptr);
    // The three calls fail at successive checks: no sample, no sibling, no parent. Holder passes
    // the second one because holderRow still follows it in the chain.
    EXPECT_EQ(xObjMoveSampleBehavior(m_other, nullptr, 0), nullptr);
    EXPECT_EQ(xObjMoveSampleBehavior(m_holder, nullptr, 0), nullptr) << "a root has no parent";
    m = trace2.Text();
    EXPECT_EQ(Count(m, "Missing sample!"), 1u);
    EXPECT_EQ(Count(m, "Other:0 Missing sibling!"), 1u);
    EXPECT_EQ(Count(m, "Holder:0 Broken branch! Missing parent!"), 1u);

    // a row without the clone flag is reported and set anyway
    TraceCapture trace3;
    holderRow->runtime = 0;
    ObjSetItemCloneChildFlag(holderRow, false);
    EXPECT_TRUE(holderRow->runtime & OBJ_RT_CLONE);
    EXPECT_EQ(Count(trace3.Text(), "Holder:1 Missing clone flag"), 1u);
    // holderRow is taken out of the chain of root items before it is destroyed, since TearDown
    // still uses Holder and the device still has the chain.
    m_holder->next = holderRow->next;
    xObjTreDestroyItem(holderRow, false);
}

TEST_F(Tables, OidInstancesOfRows)
{
    ObjOid& column = m_row->oids[0];
    int fixed = column.fixedLength;
    ObjOid received = column;
    // Four sub-identifiers below 128 take one byte each in BER, so the received OID is the column
    // with four more bytes.
    uint8_t index[] = {3, 97, 98, 99};
    std::memcpy(received.ber + received.length, index, sizeof(index));
    received.length += 4;

    // Takes over the instance of the received OID. The length grows by 4, savedLength remembers
    // where the column ended, and getNext is cleared because the OID now names one exact row.
    xObjOidSetInstance(&column, &received);
    EXPECT_EQ(column.length, fixed + 4);
    EXPECT_EQ(column.savedLength, fixed);
    EXPECT_EQ(column.getNext, 0);
    EXPECT_FALSE(xObjItemHasNoGetNext(m_row)) << "the other column is still walked";
    // A received OID that is no longer than the column carries no instance, so the column goes
    // back to being walked.
    ObjOid shorter = column;
    shorter.length = fixed;
    xObjOidSetInstance(&column, &shorter);
    EXPECT_EQ(column.savedLength, 0) << "the remembered length equals the received one";
    EXPECT_EQ(column.getNext, 1);
    xObjOidSetInstance(&column, &received);
    // Restoring only cuts the OID back to the saved length and does not turn the walk on again. A
    // second call finds no saved length and returns false.
    EXPECT_TRUE(xObjOidRestoreLength(&column));
    EXPECT_EQ(column.length, fixed);
    EXPECT_EQ(column.getNext, 0);
    EXPECT_FALSE(xObjOidRestoreLength(&column));
    EXPECT_TRUE(xObjItemHasNoGetNext(m_holder));

    // preparation before a request: the variable part is appended once
    ObjOid& var = m_row->oids[2];
    ObjOid previous;
    // The sample has instance 0 and $(i) counts from 1, so 1 is appended. The result true means
    // that the OID differs from the one before.
    EXPECT_TRUE(ObjOidPrepareRequest(&var, &previous, m_row));
    EXPECT_EQ(OidText(var), "1.3.6.1.4.1.32473.5.4.1");
    EXPECT_EQ(var.getNext, 0);
    // The number is cut off and appended anew, not added a second time. previous then holds the
    // OID as it was before the call.
    EXPECT_FALSE(ObjOidPrepareRequest(&var, &previous, m_row)) << "unchanged";
    EXPECT_EQ(OidText(var), "1.3.6.1.4.1.32473.5.4.1");
    EXPECT_EQ(OidText(previous), "1.3.6.1.4.1.32473.5.4.1");
    Values values;
    values.Number(m_holder, 0, 0);
    // The part of a row name behind the colon supplies the index. With $1 and the value 0 just
    // given to Holder, the index becomes 0.
    m_row->name = "Row:$1";
    EXPECT_TRUE(ObjOidPrepareRequest(&var, &previous, m_row));
    EXPECT_EQ(var.getNext, 1) << "an index of 0 walks the column from its start";
    values.Release();
    // A variable that cannot be resolved yields no index, so the OID stays the bare column and is
    // walked.
    m_row->name = "Row:$(nosuch)";
    ObjOidPrepareRequest(&var, &previous, m_row);
    EXPECT_EQ(var.getNext, 1);
    EXPECT_EQ(var.savedLength, 0) << "nothing appended";
    EXPECT_EQ(OidText(var), "1.3.6.1.4.1.32473.5.4");
    EXPECT_FALSE(ObjOidPrepareRequest(&m_holder->oids[0], &previous, m_holder)) << "no variable";
    m_row->name = "Row";
}

// ---- a router of the fixture files through a scripted sequence --------------------------

// What the tree does on a refresh: state, flags, the children of the state, then the rows.
void Refresh(ObjItem* chain)
{
    for (ObjItem* item = chain; item; item = item->next) {
        int state = xObjItemEvalStates(item);
        item->state = state;
        // The counters are brought up to date from the stored flag word before the children of the
        // new state are visited.
        xObjApplyItemFlags(item, xObjGetItemFlags(item, state));
        // Only items with instance 0 choose their children by state; other rows keep the list they
        // have. A state beyond the chains takes the first one, like the lookups do.
        if (!item->chains.empty() && item->instance == 0) {
            size_t i = static_cast<size_t>(state) < item->chains.size() ? static_cast<size_t>(state) : 0;
            item->firstChild = item->chains[i];
        }
        Refresh(item->firstChild);
    }
}

// Writes one line per item, indented by two blanks per level, with the image number in brackets.
// It uses the state stored in the item, so Refresh has to run first. A hidden item is left out
// together with its subtree.
void Render(ObjItem* chain, int depth, std::string& out)
{
    for (ObjItem* item = chain; item; item = item->next) {
        if (xObjGetItemFlags(item, item->state) & OBJ_FLAG_HIDE)
            continue;
        char text[256];
        xObjGetItemText(item, item->state, text, sizeof(text));
        out += std::string(2 * depth, ' ') + text + " [" +
               std::to_string(xObjGetItemImage(item, item->state)) + "]\n";
        Render(item->firstChild, depth + 1, out);
    }
}

// Each call evaluates the items it reaches anew and so also triggers their automatic actions,
// which the test counts at its end.
std::string Tree(const Device& d)
{
    Refresh(d->rootItems);
    std::string out;
    Render(d->rootItems, 0, out);
    return out;
}

TEST(RouterSequence, ValuesDriveStatesTextsImagesAndCounters)
{
    Templates t("Skyr");
    Device d("SkyraRouter");
    std::strcpy(d->hostName, "gw1");
    g_auto.clear();
    ObjSetAutoActionsHook(RecordAuto);
    ObjItem* router = d->rootItems;
    Values values;

    // nothing received yet
    EXPECT_EQ(Tree(d), "gw1 (no answer) [20]\n");
    // Without values the router is in its state for no answer, which carries the error flag and
    // shows the host name in place of a received name.
    EXPECT_EQ(router->errorCount, 1);
    EXPECT_EQ(d->connectCount, 0);

    // the system answers; the CPU runs hot; two interfaces, one down
    values.Text(router, 0, "core");
    values.Text(router, 1, "Skyra OS");
    values.Text(router, 4, "3.1.2");
    ObjItem* system = Find(d, "Router/System");
    values.Number(system, 0, 95);
    ObjItem* sample = Find(d, "Router/Interfaces/Interface");
    values.Text(sample, 0, "eth0");
    values.Number(sample, 1, 1);
    // The second interface is cloned and chained by hand, then given values of its own.
    ObjItem* eth1 = xObjItemClone(sample, sample->parent, 1);
    sample->next = eth1;
    values.Text(eth1, 0, "eth1");
    values.Number(eth1, 1, 2);
    EXPECT_EQ(Tree(d),
              "core - Movaru Router 3.1.2 [21]\n"
              "  CPU load 95 % ! [31]\n"
              "  Interfaces [40]\n"
              "    eth0: up [42]\n"
              "    eth1: down [43]\n");
    EXPECT_EQ(router->errorCount, 1) << "the interface that is down";
    EXPECT_EQ(sample->parent->errorCount, 1);
    EXPECT_EQ(router->warningCount, 1) << "the CPU";
    EXPECT_EQ(d->connectCount, 2) << "the router and eth0";

    // the CPU cools down, eth1 comes up, eth0 leaves the table
    values.Number(system, 0, 20);
    values.Number(system, 1, 45);
    values.Number(eth1, 1, 1);
    ObjItem* interfaces = sample->parent;
    // The departing row is the sample, so eth1 has to take over its role before eth0 may be
    // removed.
    ASSERT_EQ(xObjMoveSampleBehavior(sample, nullptr, 0), eth1);
    // Takes eth0's connect back from the device's count, which is then 2 for the router and eth1.
    xObjApplyItemFlags(sample, 0);
    // The values given to eth0 are released before the item that holds them is destroyed.
    values.Release(sample);
    sample->next = nullptr;
    xObjTreDestroyItem(sample, false);
    EXPECT_EQ(Tree(d),
              "core - Movaru Router 3.1.2 [21]\n"
              "  CPU load 20 %, Temperature 45 C [32]\n"
              "  Interfaces [40]\n"
              "    eth1: up [42]\n");
    EXPECT_EQ(interfaces->firstChild, eth1);
    EXPECT_EQ(router->errorCount, 0);
    EXPECT_EQ(router->warningCount, 0);
    EXPECT_EQ(d->connectCount, 2);

    // the device stops answering its system values
    values.Text(router, 1, "");
    // The router's chain for this state has no children, so Refresh does not reach eth1. Its
    // connect stays counted, while the router's own is gone.
    EXPECT_EQ(Tree(d), "gw1 (no answer) [20]\n");
    EXPECT_EQ(router->errorCount, 1);
    EXPECT_EQ(d->connectCount, 1) << "the row keeps its word until it is refreshed again";

    std::vector<int> routerStates;
    // The four calls of Tree leave four records for the router. State 1 appears twice: with a hook
    // installed, an unchanged state is passed on as well.
    for (const AutoCall& c : g_auto) {
        if (c.name == "Router")
            routerStates.push_back(c.state);
    }
    EXPECT_EQ(routerStates, (std::vector<int>{0, 1, 1, 0}));

    // menu texts of the root in its state
    const ObjAction* restart = xObjGetItemActions(router, 0)->next->next->next;
    char text[64];
    xObjGetActionText(router, restart, text, sizeof(text));
    EXPECT_STREQ(text, "Restart device");
    // The hook is global, so it is taken out again before the test ends.
    ObjSetAutoActionsHook(nullptr);
    values.Release();
}

}  // namespace
