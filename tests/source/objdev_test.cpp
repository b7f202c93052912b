// Object tree of a device: devices built from the fixture description files, items,
// actions, traps, plug-in links, options in an ini file, maps, depth limits, deferred
// deletion, the expand-state text, hosts and the plug-in data registry.
#include "source/zmobjdev.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "objdev_fixture.h"
#include "source/zmobject.h"
#include "source/zmsnmp.h"
#include "trace_capture.h"

using namespace objtest;

namespace {

using Strings = std::vector<std::string>;

// Formats an OID through a buffer on the stack and returns it as a string object, so the text
// outlives the buffer and can be compared by value in the expectations.
std::string OidText(const ObjOid& oid)
{
    char text[OBJ_OID_TEXT_MAX];
    xSnmpOidToText(&oid, text, sizeof(text));
    return text;
}

// Walks one action list by its next links and collects the triggers in list order. Follow-up
// actions hang off followUps and are not entered, and a null list gives an empty vector.
std::vector<int> Triggers(const ObjAction* a)
{
    std::vector<int> out;
    for (; a; a = a->next)
        out.push_back(a->trigger);
    return out;
}

// Returns names in the order of the device's event list, so a comparison with it fixes the order
// and the absence of duplicates as well as the names themselves.
Strings EventNames(const ObjDevice* d)
{
    Strings out;
    for (const ObjEvent* e = d->events; e; e = e->next)
        out.push_back(e->name);
    return out;
}

// Builds one complete device and checks it part by part. The type is asked for in lower case and
// found as "SkyraRouter", so the lookup of device types ignores case.
TEST(ObjDeviceBuild, RouterOfTheFixtureFiles)
{
    Templates t("Skyr");
    TraceCapture trace;
    // Declared after the templates and the trace: messages of the build are captured, and at the
    // end of the test the device is freed before the templates it was built from.
    Device d("skyrarouter");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->typeIdent, "SkyraRouter") << "the section name as written";
    EXPECT_EQ(d->displayName, "Movaru Router");
    EXPECT_EQ(d->vendor, "Movaru");
    EXPECT_EQ(d->errorStatus, 0);
    EXPECT_FALSE(d->answered);
    EXPECT_EQ(d->protocolMask, OBJ_DEVICE_PROTOCOLS_ALL);
    EXPECT_EQ(d->pollInterval, 50u);
    EXPECT_EQ(Triggers(d->pollActions),
              (std::vector<int>{OBJ_TRIGGER_ENTER, OBJ_TRIGGER_ENTER, OBJ_TRIGGER_LEAVE}));
    EXPECT_EQ(d->pollActions->kind, OBJ_ACTION_SETEVENT);
    EXPECT_EQ(d->pollActions->event->name, "RefreshAll");
    // Both entries must hold the same event object, not two objects with equal names. A signal
    // reaches listeners through the object, so a second one would split them.
    EXPECT_EQ(d->pollActions->next->event, d->pollActions->event) << "one event per name";
    EXPECT_EQ(EventNames(d.get()), (Strings{"RefreshAll", "PollStopped", "TunnelDown"}));

    // root item: five objects, state 0 without children, state 1 with two
    ObjItem* router = d->rootItems;
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(router->next, nullptr);
    EXPECT_EQ(router->check, OBJ_ITEM_CHECK);
    EXPECT_EQ(router->name, "Router");
    EXPECT_EQ(router->device, d.get());
    ASSERT_EQ(router->oids.size(), 5u);
    EXPECT_EQ(OidText(router->oids[0]), "1.3.6.1.2.1.1.5.0");
    EXPECT_EQ(router->oids[0].value, ObjOidVoidValue());
    EXPECT_TRUE(router->getNext.empty());
    // One chain per state. State 0 has an empty chain that still takes its place, so the index of
    // a chain stays the number of its state. firstChild is null here although chains[1] is filled.
    ASSERT_EQ(router->chains.size(), 2u);
    EXPECT_EQ(router->chains[0], nullptr) << "child name 0";
    EXPECT_EQ(router->firstChild, nullptr);
    std::vector<ObjItem*> kids = Chain(router->chains[1]);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0]->name, "System");
    EXPECT_EQ(kids[0]->parent, router);
    EXPECT_EQ(router->states->flags, (std::vector<uint32_t>{OBJ_FLAG_ERROR | OBJ_FLAG_COUNTVISIBLE,
                                                            OBJ_FLAG_CONNECT}))
        << "item-wide words go to state 0";
    EXPECT_EQ(router->states->images, (std::vector<int32_t>{20, 21}));
    ASSERT_EQ(router->states->refresh.size(), 2u);
    EXPECT_EQ(router->states->refresh[1].time, 300u);
    // The length 12 is 10 letters, the zero that ends the name and the literal's own closing zero.
    // Without an explicit length the string would stop at the first zero and the end of the list
    // would go unchecked.
    EXPECT_EQ(router->states->refresh[1].events, std::string("RefreshAll\0", 12));

    // actions of the root: the menu entries, the SET with its query and follow-ups
    ASSERT_EQ(router->states->actions.size(), 2u);
    EXPECT_EQ(Triggers(router->states->actions[1]),
              (std::vector<int>{OBJ_TRIGGER_MENUDEF, OBJ_TRIGGER_MENU, OBJ_TRIGGER_MENU,
                                OBJ_TRIGGER_MENU, OBJ_TRIGGER_CHANGE}));
    const ObjAction* open = router->states->actions[0];
    EXPECT_EQ(open->kind, OBJ_ACTION_EXECPLUGIN);
    EXPECT_EQ(open->values, (Strings{"Configure", "OpenView"}));
    EXPECT_STREQ(open->texts.At(0), "Configure...");
    // Three links on from the first entry, so the fourth action of state 0. The pointer chains in
    // this test depend on the order that the trigger list of state 1 shows.
    const ObjAction* restart = open->next->next->next;
    EXPECT_EQ(restart->function, "Restart");
    EXPECT_EQ(restart->kind, OBJ_ACTION_SET);
    EXPECT_EQ(OidText(restart->oid), "1.3.6.1.4.1.32473.1.3.1.0");
    EXPECT_EQ(restart->values, Strings{"1"});
    EXPECT_EQ(restart->queryKind, OBJ_QUERY_QUESTION);
    EXPECT_EQ(restart->queryFlags, 0x21u);
    EXPECT_EQ(restart->question, "Do you really want to restart $(h)?");
    // Follow-ups are held by position. The first position has none and is null, but it is kept so
    // that "PollDevice" stays at index 1.
    ASSERT_EQ(restart->followUps.size(), 2u);
    EXPECT_EQ(restart->followUps[0], nullptr);
    ASSERT_NE(restart->followUps[1], nullptr);
    EXPECT_EQ(restart->followUps[1]->function, "PollDevice");
    const ObjAction* change = router->states->actions[1]->next->next->next->next;
    EXPECT_EQ(change->function, "NoteReboot");
    EXPECT_EQ(change->triggerArgument, "$3");

    // the interface table: GetNext columns with their request records
    ObjItem* ifc = Find(d, "Router/Interfaces/Interface");
    ASSERT_NE(ifc, nullptr);
    ASSERT_EQ(ifc->oids.size(), 4u);
    // For these columns the whole OID is the fixed part, so both lengths agree, and the variable
    // name is the "$(getnext)" placeholder.
    for (const ObjOid& o : ifc->oids) {
        EXPECT_EQ(o.fixedLength, o.length);
        EXPECT_EQ(o.getNext, 1);
        EXPECT_STREQ(o.varName, "$(getnext)");
    }
    // There is one request record per object, with matching indexes: record 1 holds the OID of
    // column 1. The root item above has no GetNext objects and therefore no records.
    ASSERT_EQ(ifc->getNext.size(), 4u);
    EXPECT_EQ(OidText(ifc->getNext[1].oid), "1.3.6.1.2.1.2.2.1.8");
    // Building a device only prepares the request records. Registration is a later step, so a
    // fresh item must not claim to have one.
    EXPECT_FALSE(ifc->getNext[1].registered);
    EXPECT_EQ(ifc->states->flags[0], OBJ_FLAG_CLONE_STATE | OBJ_FLAG_CLONE | OBJ_FLAG_SORT |
                                         OBJ_FLAG_COUNTVISIBLE);
    EXPECT_EQ(ifc->states->flags[2], OBJ_FLAG_ERROR);
    ASSERT_EQ(ifc->states->actions.size(), 4u);
    EXPECT_EQ(Triggers(ifc->states->actions[1]),
              (std::vector<int>{OBJ_TRIGGER_LEAVE, OBJ_TRIGGER_MENU}));
    EXPECT_EQ(Triggers(ifc->states->actions[3]), std::vector<int>{OBJ_TRIGGER_MENU})
        << "\"*\" repeats element 0";
    ASSERT_EQ(ifc->states->namedTerms.size(), 1u);
    EXPECT_EQ(ifc->states->namedTerms[0].name, "Traffic");
    ObjItem* system = Find(d, "Router/System");
    EXPECT_EQ(system->states->refresh.size(), 3u);
    EXPECT_EQ(system->states->refresh[2].time, 100u);

    // trap, plug-in links, options and maps
    ObjTrap* trap = d->traps;
    ASSERT_NE(trap, nullptr);
    EXPECT_EQ(trap->name, "TunnelDown");
    EXPECT_EQ(OidText(trap->trapOid), "1.3.6.1.4.1.32473.2.0.1");
    ASSERT_EQ(trap->oids.size(), 2u);
    EXPECT_EQ(trap->oids[0].fixedLength, trap->oids[0].length) << "\"$*\"";
    // A trap's first object points at storage inside the trap itself, while an item's objects
    // start out on the shared void value. Code that treats a non-void pointer as a registration
    // must not be applied to traps unchanged.
    EXPECT_EQ(trap->oids[0].value, &trap->values[0]);
    EXPECT_NE(trap->oids[0].value, ObjOidVoidValue());
    ASSERT_EQ(trap->actions.size(), 2u);
    EXPECT_EQ(trap->actions[0], nullptr);
    EXPECT_EQ(trap->actions[1]->kind, OBJ_ACTION_SETEVENTTRAP);
    ASSERT_NE(d->plugins, nullptr);
    EXPECT_EQ(d->plugins->name, "Syslog");
    EXPECT_EQ(d->plugins->oids.size(), 3u);
    EXPECT_EQ(d->plugins->next->oids.size(), 4u);
    ASSERT_NE(d->options, nullptr);
    EXPECT_EQ(d->options->key, "ShowInterfaces");
    EXPECT_EQ(d->options->kind, OBJ_OPTION_CHECKBOX);
    EXPECT_EQ(d->options->defaultValue, 1);
    EXPECT_EQ(d->options->next->kind, OBJ_OPTION_RADIOGROUP);
    EXPECT_EQ(d->options->next->display, (Strings{"Traffic unit", "34", "Bytes", "Bits"}));
    ASSERT_NE(d->maps, nullptr);
    EXPECT_EQ(d->maps->from[2].u.num, 131u);
    EXPECT_STREQ(d->maps->to[3].Text(), "other");
    // Read before the calls for an unknown and a null type below, so anything those might report
    // does not count against the complete device.
    EXPECT_EQ(trace.Text(), "") << "a complete device builds quietly";

    EXPECT_EQ(xObjTreDeviceCreate("NoSuchDevice"), nullptr);
    EXPECT_EQ(xObjTreDeviceCreate(nullptr), nullptr);
}

// Covers the irregular descriptions: arguments in item names, empty states, entries that cannot be
// resolved and a function that follows itself. The device must still be built, with the bad parts
// left out or empty.
TEST(ObjDeviceBuild, ArgumentsEmptyStatesOptionsTrapsAndMissingParts)
{
    Templates t("devtree");
    TraceCapture trace;
    Device d("DevTree");
    ASSERT_TRUE(d);
    // Taken straight after the build, so the counts below concern the build alone.
    std::string messages = trace.Text();
    EXPECT_EQ(Count(messages, "Missing trap specification for Unspecified!"), 1u);
    EXPECT_EQ(Count(messages, "ObjTre: Max tree depth exceeded"), 1u) << "the Loop function";
    EXPECT_EQ(d->pollInterval, 0x20u);
    EXPECT_EQ(Triggers(d->pollActions), std::vector<int>{OBJ_TRIGGER_MENUDEV});

    std::vector<ObjItem*> roots = Chain(d->rootItems);
    ASSERT_EQ(roots.size(), 2u) << "Missing has no template";
    ObjItem* top = roots[0];
    ASSERT_EQ(top->chains.size(), 3u);
    EXPECT_EQ(top->chains[0], nullptr);
    // The two states list the same template with different arguments. The argument becomes part of
    // the item name as written: "3" gives "Port:3", while "$2" stays a placeholder in "Port:$2".
    std::vector<ObjItem*> s1 = Chain(top->chains[1]), s2 = Chain(top->chains[2]);
    ASSERT_EQ(s1.size(), 2u);
    ASSERT_EQ(s2.size(), 2u);
    EXPECT_EQ(s1[0]->name, "Port:3");
    EXPECT_EQ(s2[1]->name, "Port:$2");
    EXPECT_NE(s1[1], s2[0]) << "each state has its own children";
    EXPECT_EQ(top->states->images, (std::vector<int32_t>{1, 2, 1}));
    EXPECT_EQ(top->states->flags,
              (std::vector<uint32_t>{OBJ_FLAG_ERROR | OBJ_FLAG_FIVE, OBJ_FLAG_WARNING | OBJ_FLAG_CONNECT,
                                     OBJ_FLAG_WARNING | OBJ_FLAG_CONNECT}));
    ObjItem* port = s1[0];
    ASSERT_EQ(port->getNext.size(), 3u);
    EXPECT_EQ(port->getNext[2].oid.length, 0) << "no fixed part, no request";
    EXPECT_EQ(OidText(port->getNext[0].oid), "1.3.6.1.4.1.32473.9.3");
    ObjItem* leaf = Find(d, "Top/Leaf");
    ASSERT_NE(leaf, nullptr);
    ASSERT_EQ(leaf->states->refresh.size(), 1u);
    EXPECT_EQ(leaf->states->refresh[0].time, 20u);
    // The three names take 5, 8 and 16 bytes with their zeros, 29 together, and the literal's
    // closing zero makes 30. The names are kept as text, including those the device has no event
    // for.
    EXPECT_EQ(leaf->states->refresh[0].events, std::string("Ping\0Unknown\0eventTrap:Alarm\0", 30));

    // action list: trigger-only entries and unknown functions are skipped
    const ObjAction* a = top->states->actions[0];
    EXPECT_EQ(Triggers(a), (std::vector<int>{OBJ_TRIGGER_MENU, OBJ_TRIGGER_MENU, OBJ_TRIGGER_CHANGE,
                                             OBJ_TRIGGER_EVENT}));
    // The second entry of the list, the one with a checkbox query. Its argument and values still
    // contain "$1", so placeholders survive the build as text.
    const ObjAction* ask = a->next;
    EXPECT_EQ(ask->argument, "$1:7");
    EXPECT_EQ(ask->queryKind, OBJ_QUERY_CHECKBOX);
    EXPECT_EQ(ask->checkText, "Remember");
    EXPECT_EQ(ask->checkKey, "AskKey");
    EXPECT_EQ(ask->values, (Strings{"$1", "x"}));
    EXPECT_EQ(OidText(ask->oid), "1.3.6.1.4.1.32473.9.9.0");
    ASSERT_EQ(ask->followUps.size(), 2u);
    EXPECT_EQ(ask->followUps[0]->kind, OBJ_ACTION_INFOTIP);
    // Follow-ups form an ordinary action list linked by next, so one position can start several
    // actions. Collecting the functions shows both their order and where the list ends.
    std::vector<std::string> performed;
    for (const ObjAction* f = ask->followUps[1]; f; f = f->next)
        performed.push_back(f->function);
    EXPECT_EQ(performed, (Strings{"Performed", "Note"})) << "a name without template ends the chain";
    EXPECT_EQ(a->next->next->triggerArgument, "$1");
    EXPECT_EQ(a->next->next->queryKind, OBJ_QUERY_QUESTION);
    EXPECT_EQ(a->next->next->next->triggerArgument, "Ping");
    EXPECT_EQ(a->next->next->next->event->name, "Go");

    const ObjAction* second = roots[1]->states->actions[0];
    EXPECT_EQ(second->queryKind, OBJ_QUERY_BUTTON);
    EXPECT_EQ(second->buttonText, "More");
    EXPECT_EQ(second->checkText, "Explains");
    EXPECT_EQ(second->next->queryKind, OBJ_QUERY_MODULE);
    EXPECT_EQ(second->next->moduleCheck, (Strings{"Plugin", "IsOpen", "ActivityLog"}));
    EXPECT_EQ(second->next->next->queryKind, OBJ_QUERY_NONE) << "another third value";
    // Starts at the fourth action of the second root and steps down through follow-up position 1.
    // The first action counts as 1, so the limit leaves OBJ_TREE_DEPTH_MAX levels below it. The
    // size test ends the walk at the action whose follow-ups were cut off.
    int loopDepth = 0;
    for (const ObjAction* l = second->next->next->next; l; l = l->followUps.size() > 1 ? l->followUps[1] : nullptr)
        ++loopDepth;
    EXPECT_EQ(loopDepth, OBJ_TREE_DEPTH_MAX + 1);

    // options: fewer than four values or no colon give none
    Strings keys;
    std::vector<int> kinds;
    // Keys and kinds are gathered in the same pass, so equal positions in the two vectors describe
    // the same option: "Unit" has kind 2 and "Odd" has kind 0.
    for (ObjOption* o = d->options; o; o = o->next) {
        keys.push_back(o->key);
        kinds.push_back(o->kind);
    }
    EXPECT_EQ(keys, (Strings{"Shown", "Short", "Unit", "Odd"}));
    EXPECT_EQ(kinds, (std::vector<int>{1, 1, 2, 0}));
    EXPECT_EQ(ObjDeviceOption(d.get(), "Unit")->defaultValue, 2);

    // traps by numbers, plug-in entries that cannot be resolved stay empty
    ObjTrap* trap = d->traps;
    ASSERT_NE(trap, nullptr);
    // This trap is identified by its generic and specific numbers, and its OID stays empty. Code
    // that matches traps must therefore look at the OID length before comparing OIDs.
    EXPECT_EQ(trap->generic, 6u);
    EXPECT_EQ(trap->specific, 17u);
    EXPECT_EQ(trap->trapOid.length, 0);
    ASSERT_NE(trap->next, nullptr);
    EXPECT_EQ(trap->next->next, nullptr);
    ASSERT_NE(d->plugins, nullptr);
    EXPECT_EQ(d->plugins->next, nullptr);
    ASSERT_EQ(d->plugins->oids.size(), 3u);
    // The entry that could not be resolved keeps its place with length 0. Dropping it would move
    // the OID at index 2 to index 1 and change what the plug-in finds there.
    EXPECT_EQ(d->plugins->oids[1].length, 0);
    EXPECT_EQ(OidText(d->plugins->oids[2]), "1.3.6.1.2.1.1.1.0");

    // maps: the device's own first, numbers in C notation, signed targets
    ASSERT_NE(d->maps, nullptr);
    EXPECT_EQ(d->maps->name, "Special");
    ObjTextMap* numbers = d->maps->next;
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(numbers->next, nullptr) << "maps of other devices are left out";
    ASSERT_EQ(numbers->from.size(), 3u);
    EXPECT_EQ(numbers->from[1].type, VAR_UINT32);
    EXPECT_EQ(numbers->from[1].u.num, 16u);
    EXPECT_STREQ(numbers->from[2].Text(), "text");
    // A signed target is stored in the unsigned type: -1 becomes 0xFFFFFFFF, which is 4294967295
    // when read without regard to the sign.
    EXPECT_EQ(numbers->to[1].type, VAR_UINT32);
    EXPECT_EQ(numbers->to[1].u.num, 0xFFFFFFFFu);
    // "Unknown" and "Alarm" stand in the refresh list of Leaf but are missing here, so naming an
    // event in a refresh list does not create it.
    EXPECT_EQ(EventNames(d.get()), (Strings{"Ping", "Go"}));
}

// A device without name, vendor and items is still created. Each gap gives one message, and the
// fields stay empty or null, so callers must cope with a null rootItems.
TEST(ObjDeviceBuild, MandatoryPartsAreReported)
{
    skytest::TempDir dir;
    Templates t = Templates::FromText("device Bare\nroot 1.3.6.1\n", dir);
    TraceCapture trace;
    Device d("Bare");
    ASSERT_TRUE(d);
    std::string m = trace.Text();
    EXPECT_EQ(Count(m, "The name is mandatory for a device!"), 1u);
    EXPECT_EQ(Count(m, "The vendor is mandatory for a device!"), 1u);
    EXPECT_EQ(Count(m, "The items are mandatory for a device!"), 1u);
    EXPECT_EQ(d->rootItems, nullptr);
    EXPECT_EQ(d->displayName, "");
}

// A chain of items, each the only child of the one before.
std::string NestedItems(int levels, bool deepestHasChild)
{
    // Every level becomes an item named L plus its number, and each but the last names its
    // successor. With two levels, L0 has the child L1 and L1 has none, unless deepestHasChild
    // gives it one that does not exist.
    std::string text = "device Deep\nname \"d\"\nvendor \"v\"\nroot 1.3.6.1\nchilds L0\n";
    for (int i = 0; i < levels; ++i) {
        text += "item L" + std::to_string(i) + "\ntext \"L" + std::to_string(i) + "\"\n";
        if (i + 1 < levels)
            text += "childs L" + std::to_string(i + 1) + "\n";
        else if (deepestHasChild)
            text += "childs Missing\n";
    }
    return text;
}

// Counts along firstChild only, which is enough for these trees because each item has a single
// state and at most one child. Siblings and the chains of other states are not counted.
int Depth(const ObjItem* item)
{
    int n = 0;
    for (; item; item = item->firstChild)
        ++n;
    return n;
}

// Pins the exact edge of the limit. With 101 levels L100 is a leaf and stays. With 102 levels L100
// has a child, so L100 itself is dropped along with L101, leaving L0 to L99, which is a depth of
// 100.
TEST(ObjDeviceBuild, DepthLimit)
{
    struct Case {
        int levels;
        bool deepestHasChild;
        int depth;
        size_t messages;
    } cases[] = {
        {101, false, 101, 0},
        {102, false, 100, 1},
        {101, true, 100, 1},  // a template with children counts even when they are missing
        {5, false, 5, 0},
    };
    for (const Case& c : cases) {
        // Everything is declared inside the loop, so each case ends by freeing its device, its
        // templates and its folder, and the next one starts with an empty template tree.
        skytest::TempDir dir;
        Templates t = Templates::FromText(NestedItems(c.levels, c.deepestHasChild), dir);
        TraceCapture trace;
        Device d("Deep");
        ASSERT_TRUE(d);
        EXPECT_EQ(Depth(d->rootItems), c.depth) << c.levels;
        EXPECT_EQ(Count(trace.Text(), "ObjTre: Max tree depth exceeded"), c.messages) << c.levels;
    }
}

// Follows two options through default, write, read, cache and delete. The file is also read with
// the Windows profile functions directly, so a value that only reached the option's cache would be
// noticed.
TEST(ObjDeviceOptions, ReadWriteAndDeleteInAnIniFile)
{
    Templates t("Skyr");
    skytest::TempDir dir;
    // A full path matters here, because the Windows profile functions look for a bare file name in
    // the Windows directory.
    std::string ini = dir.file("test.ini");
    Device d("SkyraRouter");
    ObjOption* show = ObjDeviceOption(d.get(), "ShowInterfaces");
    ObjOption* unit = ObjDeviceOption(d.get(), "TrafficUnit");
    ASSERT_NE(show, nullptr);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(xObjOptionRead(ini.c_str(), "gw", show), 1) << "the default";
    EXPECT_TRUE(xObjOptionWrite(ini.c_str(), "gw", show, 0));
    EXPECT_TRUE(xObjOptionWrite(ini.c_str(), "gw", unit, -3));
    char text[32];
    // The section is "Router" and the key joins the device's key and the option's key with an
    // underscore: "gw" and "ShowInterfaces" give "gw_ShowInterfaces". The "?" would come back if
    // the key were missing.
    GetPrivateProfileStringA("Router", "gw_ShowInterfaces", "?", text, sizeof(text), ini.c_str());
    EXPECT_STREQ(text, "0");
    GetPrivateProfileStringA("Router", "gw_TrafficUnit", "?", text, sizeof(text), ini.c_str());
    EXPECT_STREQ(text, "-3");

    // A second device of the same type brings option objects that have not been read yet. The
    // first device's options could answer from their own cache and would not prove that the file
    // is read.
    Device other("SkyraRouter");
    ObjOption* show2 = ObjDeviceOption(other.get(), "ShowInterfaces");
    EXPECT_EQ(xObjOptionRead(ini.c_str(), "gw", show2), 0) << "read from the file";
    EXPECT_EQ(xObjOptionRead(ini.c_str(), "gw", ObjDeviceOption(other.get(), "TrafficUnit")), -3);
    // Changes the file behind the option's back. The next read must still give 0, so a change made
    // outside xObjOptionWrite is not seen by an option already read.
    WritePrivateProfileStringA("Router", "gw_ShowInterfaces", "1", ini.c_str());
    EXPECT_EQ(xObjOptionRead(ini.c_str(), "gw", show2), 0) << "cached after the first read";
    // The device has no option "Nothing", and reading the result of that lookup gives 0.
    EXPECT_EQ(xObjOptionRead(ini.c_str(), "other", ObjDeviceOption(d.get(), "Nothing")), 0);

    // Takes the head of the option list and removes the keys of both options checked below. The
    // default "gone" is returned only when a key no longer exists, which tells removal apart from
    // an emptied value.
    xObjOptionsDelete(ini.c_str(), "gw", d->options);
    GetPrivateProfileStringA("Router", "gw_ShowInterfaces", "gone", text, sizeof(text), ini.c_str());
    EXPECT_STREQ(text, "gone");
    GetPrivateProfileStringA("Router", "gw_TrafficUnit", "gone", text, sizeof(text), ini.c_str());
    EXPECT_STREQ(text, "gone");
}

// One call of the unregister hook. The OID is kept as text taken during the call. The item may be
// freed by the time a test looks at the record, so its pointer may be compared but not followed.
struct Unregistered {
    ObjItem* item;
    std::string oid;
    bool getNext;
};
// Global because the hook is a plain function without a context argument. The fixture empties it
// before each test.
std::vector<Unregistered> g_unregistered;

void RecordUnregister(ObjItem* item, const ObjOid* oid, bool getNext)
{
    g_unregistered.push_back({item, OidText(*oid), getNext});
}

// Loads the "devtree" templates and records unregistrations for each test. A device local to a
// test is freed before TearDown, so the hook is still set while that happens, and the templates go
// last, with the fixture object.
class ObjItemFree : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_unregistered.clear();
        ObjSetUnregisterHook(RecordUnregister);
    }
    void TearDown() override { ObjSetUnregisterHook(nullptr); }
    Templates m_templates{"devtree"};
};

// An item in a queued packet must outlive its destruction, since the packet still refers to it. It
// is only marked at first, and a second call after the packet frees it.
TEST_F(ObjItemFree, QueuedItemsAreFreedAfterTheirPacket)
{
    Device d("DevTree");
    ObjItem* top = d->rootItems;
    ObjItem* second = top->next;
    top->next = nullptr;  // taken out of the tree before destroying, as the tree does
    ObjItem* port = top->chains[1];
    ObjItem* portLeaf = port->firstChild;
    // Marks the item as part of a packet, as the scheduler would. Only this item is marked; its
    // child has to be held back through the parent.
    port->queued = 1;

    xObjTreDestroyItem(top, false);  // top itself is not queued and goes now
    EXPECT_EQ(port->check, OBJ_ITEM_CHECK) << "still allocated";
    EXPECT_EQ(port->deleted, 1);
    // The child is not queued itself but hangs below an item that is. It must stay as long as its
    // parent does, and parentQueued records that.
    EXPECT_EQ(portLeaf->parentQueued, 1);
    EXPECT_EQ(portLeaf->check, OBJ_ITEM_CHECK);

    // the packet has been applied: the second call frees the item and its subtree
    port->queued = 0;
    xObjTreDestroyItem(port, false);
    // Until here rootItems still points at the freed top. It must name the remaining root before
    // the device is destroyed, or the device would free top again.
    d->rootItems = second;
}

// With true as second argument the call only marks: the item and its children get deleted set but
// stay allocated and linked. A later call with false does the freeing.
TEST_F(ObjItemFree, KeepMarksTheWholeSubtree)
{
    Device d("DevTree");
    ObjItem* top = d->rootItems;
    // Unlinked first, so the device holds no pointer to the item. From here on the test has to
    // free it, which the last call does.
    d->rootItems = top->next;
    top->next = nullptr;
    xObjTreDestroyItem(top, true);
    EXPECT_EQ(top->deleted, 1);
    ObjItem* leaf = Chain(top->chains[2])[0];
    EXPECT_EQ(leaf->deleted, 1);
    EXPECT_EQ(leaf->check, OBJ_ITEM_CHECK);
    xObjTreDestroyItem(top, false);
}

// Destroying an item that is still registered must not leave requests behind. Each leftover is
// reported, and the Get and GetNext ones are also passed to the hook.
TEST_F(ObjItemFree, LeftoverRegistrationsAreReportedAndUndone)
{
    Device d("DevTree");
    ObjItem* top = d->rootItems;
    d->rootItems = top->next;
    top->next = nullptr;
    Values values;
    // A value pointer other than the shared void value is what counts as a Get registration.
    // GetNext registrations are recognised by the registered flag of their record instead, which
    // is set below.
    values.Number(top, 1, 7);
    ObjItem* port = top->chains[1];
    port->getNext[0].registered = true;
    port->runtime |= OBJ_RT_REFRESH_LISTENER | OBJ_RT_EVENT_LISTENER;
    TraceCapture trace;
    xObjTreDestroyItem(top, false);
    std::string m = trace.Text();
    // The item's own name may contain a colon, as "Port:3" does, so such a message starts with
    // "Port:3:0".
    EXPECT_EQ(Count(m, "Top:0 Missing Get unregistration: 1.3.6.1.4.1.32473.9.2.0<<<<"), 1u) << m;
    EXPECT_EQ(Count(m, "Port:3:0 Missing GetNext unregistration: 1.3.6.1.4.1.32473.9.3<<<<"), 1u) << m;
    EXPECT_EQ(Count(m, "Port:3:0 Should be event refresh deregistered."), 1u);
    EXPECT_EQ(Count(m, "Port:3:0 Should be event action deregistered."), 1u);
    // Only the two requests reach the hook; the listener flags are just reported. The port comes
    // before top, which shows that children are handled before their parent.
    ASSERT_EQ(g_unregistered.size(), 2u);
    EXPECT_EQ(g_unregistered[0].oid, "1.3.6.1.4.1.32473.9.3");
    EXPECT_TRUE(g_unregistered[0].getNext);
    EXPECT_EQ(g_unregistered[1].item, top);
    EXPECT_FALSE(g_unregistered[1].getNext);
}

TEST_F(ObjItemFree, DamagedItemIsRefused)
{
    // The item lives on the stack, so the call has to refuse it before freeing anything. The wrong
    // check value is all that tells it so.
    ObjItem fake;
    fake.check = OBJ_ITEM_FREED;
    TraceCapture trace;
    xObjTreDestroyItem(&fake, false);
    EXPECT_EQ(Count(trace.Text(), "Item damaged!"), 1u);
    fake.check = OBJ_ITEM_CHECK;
}

// Deferred deletion while an event is signalled: the listener's item is in a packet.
ObjItem* g_toDestroy = nullptr;
int g_calls = 0;
// Listener that destroys an item from within the signal that called it. The listener is removed
// first, because an item destroyed with a listener still registered is reported as a leftover.
void DestroyWhileSignalled(const char*, ObjItem* item, uint32_t, const VarValue*, int, int, const ObjOid*)
{
    ++g_calls;
    xObjItemRemoveListeners(item, OBJ_LISTEN_REFRESH);
    xObjTreDestroyItem(g_toDestroy, false);
}

// Combines two delays: the item stays because its packet is being applied, and the listener entry
// stays in the event's list until the signal has finished walking it.
TEST_F(ObjItemFree, DestroyingDuringAnEvaluationDefersIt)
{
    Device d("DevTree");
    ObjItem* leaf = Find(d, "Top/Leaf");
    ASSERT_NE(leaf, nullptr);
    // Listens to the refresh events of element 0. That list of Leaf contains "Ping", so the signal
    // below reaches the callback.
    ASSERT_TRUE(xObjItemRegisterRefreshEvents(leaf, 0, DestroyWhileSignalled));
    leaf->queued = 1;  // its packet is being applied
    g_toDestroy = leaf;
    // The event is called "Ping" in the description, so finding it as "ping" shows that event
    // names are compared without regard to case.
    ObjEvent* ping = ObjDeviceEvent(d.get(), "ping", false);
    ASSERT_NE(ping, nullptr);
    EventSignalAll(ping, nullptr, nullptr, 0);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(leaf->deleted, 1);
    EXPECT_EQ(leaf->check, OBJ_ITEM_CHECK);
    EXPECT_EQ(ping->listeners, nullptr) << "purged after the signal";
    leaf->queued = 0;
    // the tree unlinks it after the packet and frees it
    ObjItem* top = d->rootItems;
    // Leaf is the second item of the chain of state 1. It is taken out through its predecessor
    // before the freeing call, so the device does not reach it again.
    ASSERT_EQ(top->chains[1]->next, leaf);
    top->chains[1]->next = leaf->next;
    xObjTreDestroyItem(leaf, false);
}

// ---- expand state ---------------------------------------------------------------------

const char kTreeText[] =
    "device Tree\nname \"t\"\nvendor \"v\"\nroot 1.3.6.1\nchilds Root\n"
    "item Root\ntext \"r\"\nchilds \"Child Sibling\"\n"
    "item Child\ntext \"c\"\nchilds \"Grand\"\n"
    "item Grand\ntext \"g\"\n"
    "item Sibling\ntext \"s\"\n"
    "item Multi\ntext \"m\"\nchilds \"Grand\", \"Grand Grand\", 0\n"
    "device Two\nname \"t\"\nvendor \"v\"\nroot 1.3.6.1\nchilds \"Root Multi\"\n";

// Lists the flags depth first: an item, then the chains of all its states, then its next sibling.
// Children of states that are not current are included.
std::vector<int> Expanded(const ObjItem* chain)
{
    std::vector<int> out;
    for (const ObjItem* p = chain; p; p = p->next) {
        out.push_back(p->expanded);
        for (const ObjItem* c : p->chains) {
            std::vector<int> sub = Expanded(c);
            out.insert(out.end(), sub.begin(), sub.end());
        }
    }
    return out;
}

// Reaches the same items as Expanded, in every state. Tests use it to wipe the flags between
// encoding and decoding, so a flag found afterwards comes from the text.
void SetAll(ObjItem* chain, int value)
{
    for (ObjItem* p = chain; p; p = p->next) {
        p->expanded = static_cast<uint8_t>(value);
        for (ObjItem* c : p->chains)
            SetAll(c, value);
    }
}

// The encoder returns a C heap string that the caller must release with free. Null is turned into
// "(null)" so that a missing result cannot pass for an empty one.
std::string Encode(const ObjDevice* d)
{
    char* text = xObjTreeStateEncode(d);
    std::string s = text ? text : "(null)";
    std::free(text);
    return s;
}

// An item's code is 2, plus 1 when it is expanded; here 1 opens its child chain and 0 closes a
// chain. Each character holds three codes of two bits, so the nine codes of this tree give three
// characters.
TEST(ObjTreeState, EncodesTheExampleTree)
{
    skytest::TempDir dir;
    Templates t = Templates::FromText(kTreeText, dir);
    Device d("Tree");
    ObjItem* root = d->rootItems;
    ObjItem* child = root->firstChild;
    ASSERT_NE(child, nullptr);
    root->expanded = 1;
    child->expanded = 1;
    // codes 3 1 3 1 2 0 2 0 (0): 3*16+1*4+3 = 55 'R', 1*16+2*4+0 = 24 'm', 2*16 = 32 'u'
    EXPECT_EQ(Encode(d.get()), "Rmu");
    child->firstChild->expanded = 1;  // without children it stays code 2
    EXPECT_EQ(Encode(d.get()), "Rmu");

    SetAll(d->rootItems, 0);
    xObjTreeStateDecode(d.get(), "Rmu");
    // The order is Root, Child, Grand, Sibling. Grand was expanded before encoding but comes back
    // as 0, because its flag was not written.
    EXPECT_EQ(Expanded(d->rootItems), (std::vector<int>{1, 1, 0, 0}));

    // a row is skipped with its subtree
    ObjItem* row = xObjItemClone(child, root, 1);
    row->next = child->next;
    child->next = row;
    row->expanded = 1;
    EXPECT_EQ(Encode(d.get()), "Rmu");
    // Taken out of the chain before it is deleted, so the device finds only its own items when it
    // is freed.
    child->next = row->next;
    xObjDelItemClone(row);
}

// Uses a tree with several roots and states. Root brings 4 items; Multi adds itself, one Grand in
// state 0 and two in state 1, while its third state is empty. That makes 8, the length of each
// pattern.
TEST(ObjTreeState, RoundTripsAndStopsWhereTheTextNoLongerFits)
{
    skytest::TempDir dir;
    Templates t = Templates::FromText(kTreeText, dir);
    Device d("Two");
    ObjItem* multi = d->rootItems->next;
    ASSERT_EQ(multi->chains.size(), 3u);
    std::vector<int> patterns[] = {
        {1, 1, 0, 0, 0, 1, 0, 0},
        {0, 0, 1, 0, 1, 0, 0, 1},
        {1, 1, 1, 1, 1, 1, 1, 1},
        {0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const std::vector<int>& pattern : patterns) {
        std::vector<ObjItem*> all;
        // A std::function is used because the lambda calls itself. It visits items in the same
        // order as Expanded, so index i means the same item in the pattern, in all and in back.
        std::function<void(ObjItem*)> collect = [&](ObjItem* chain) {
            for (ObjItem* p = chain; p; p = p->next) {
                all.push_back(p);
                for (ObjItem* c : p->chains)
                    collect(c);
            }
        };
        collect(d->rootItems);
        ASSERT_EQ(all.size(), pattern.size());
        for (size_t i = 0; i < all.size(); ++i)
            all[i]->expanded = static_cast<uint8_t>(pattern[i]);
        std::string text = Encode(d.get());
        SetAll(d->rootItems, 0);
        xObjTreeStateDecode(d.get(), text.c_str());
        std::vector<int> back = Expanded(d->rootItems);
        // an item without a first child cannot keep its flag
        for (size_t i = 0; i < all.size(); ++i) {
            // The pattern of eight ones therefore returns as 1 1 0 0 1 0 0 0: only Root, Child and
            // Multi have children in their current state.
            int expected = all[i]->firstChild ? pattern[i] : 0;
            EXPECT_EQ(back[i], expected) << text << " item " << i;
        }
    }

    // text that does not fit: the items before the misfit are set, the rest untouched
    SetAll(d->rootItems, 1);
    xObjTreeStateDecode(d.get(), "@");  // codes 0 0 0: the first item code lacks bit 2
    EXPECT_EQ(d->rootItems->expanded, 1);
    xObjTreeStateDecode(d.get(), "");
    EXPECT_EQ(d->rootItems->expanded, 1);
    xObjTreeStateDecode(d.get(), "X!!!");  // 'X' = 3 3 1: root expanded, then a misfit
    EXPECT_EQ(d->rootItems->expanded, 1);
    // This call and the next have no expectation of their own: it is enough that malformed text
    // and a null device return normally.
    xObjTreeStateDecode(d.get(), "Xtotally wrong");
    xObjTreeStateDecode(nullptr, "Rmu");

    Device empty("Tree");
    xObjTreDestroyItem(empty->rootItems, false);
    empty->rootItems = nullptr;
    // The result is an empty string rather than null, which Encode would have shown as "(null)".
    EXPECT_EQ(Encode(empty.get()), "");
}

// ---- hosts and plug-in data -------------------------------------------------------------

TEST(ObjDeviceHost, HostNameElseAddress)
{
    Templates t("Skyr");
    Device d("SkyraRouter");
    char buffer[UTIL_IPADDRESS_TEXT_SIZE];
    // The address is handed over in network byte order: 0x0A000001 stands for the bytes 10, 0, 0
    // and 1. The port set next does not appear in the host text.
    d->address.SetIPv4(htonl(0x0A000001));
    d->address.SetPort(1161);
    EXPECT_STREQ(xObjGetDeviceHost(d.get(), buffer), "10.0.0.1");
    lstrcpyA(d->hostName, "gw.example");
    EXPECT_STREQ(xObjGetDeviceHost(d.get(), buffer), "gw.example");
    EXPECT_STREQ(xObjGetDeviceHost(d.get(), nullptr), "gw.example") << "the buffer is not needed";
    // Clearing the name makes the address the source again. It has to be formatted into the
    // caller's buffer, so without one the call reports the fault and returns null.
    d->hostName[0] = 0;
    TraceCapture trace;
    EXPECT_EQ(xObjGetDeviceHost(d.get(), nullptr), nullptr);
    EXPECT_EQ(Count(trace.Text(), "Missing buffer for IP address!"), 1u);
    // With neither a host name nor an address set, the result is an empty string and not null.
    CIPAddress none;
    EXPECT_STREQ(xGetHostPtr("", &none, buffer), "");
}

// Goes through the sources of the access data in turn: the defaults of a new device, its password
// fields, and a login marked for SNMPv3, which wins over the fields.
TEST(ObjDeviceAccess, CommunityOrTheSnmpV3LoginDataSet)
{
    Templates t("Skyr");
    Device d("SkyraRouter");
    ASSERT_NE(d->access, nullptr);
    EXPECT_EQ(d->access->mode, CSNMPUser::MODE_COMMUNITY);
    EXPECT_STREQ(d->access->community, "public");
    EXPECT_STREQ(d->access->community2, "");

    lstrcpyA(d->password, "readpw");
    lstrcpyA(d->writeLogin.administrator, "admin");
    lstrcpyA(d->writeLogin.password, "writepw");
    // The caller owns the object returned, hence the unique_ptr. The write login is joined with a
    // colon: "admin" and "writepw" give "admin:writepw".
    std::unique_ptr<CSNMPUser> community(DeviceAccessData(d.get()));
    ASSERT_NE(community, nullptr);
    EXPECT_EQ(community->mode, CSNMPUser::MODE_COMMUNITY);
    EXPECT_STREQ(community->community, "readpw");
    EXPECT_STREQ(community->community2, "admin:writepw");

    // AddNew takes the password before the user name. This login comes first but lacks the SNMPv3
    // usage, so the data must come from the second; choosing simply the first entry would fail.
    d->logins.AddNew("pw", "reader", LOGIN_USAGE_SNMP_READ);
    d->logins.AddNew("v3secret", "v3user", LOGIN_USAGE_SNMPV3 | LOGIN_USAGE_BROWSER);
    std::unique_ptr<CSNMPUser> usm(DeviceAccessData(d.get()));
    EXPECT_EQ(usm->mode, CSNMPUser::MODE_USM);
    EXPECT_STREQ(usm->userName, "v3user");
    // A login has only one password, so it serves for both authentication and privacy.
    EXPECT_STREQ(usm->authPassword, "v3secret");
    EXPECT_STREQ(usm->privPassword, "v3secret");
    EXPECT_EQ(DeviceAccessData(nullptr), nullptr);
}

int g_released = 0;
// Adds the value behind the pointer instead of counting calls, so the total shows which entries
// were released: 1 and 10 make 11, and a wrongly released 100 would stand out.
void Release(void* data)
{
    g_released += *static_cast<int*>(data);
}

TEST(ObjDevicePluginData, RegistryKeyedByExactNames)
{
    Templates t("Skyr");
    // Declared outside the inner block because the device keeps pointers to these values and its
    // destructor still passes them to Release.
    int one = 1, ten = 10, hundred = 100;
    g_released = 0;
    {
        Device d("SkyraRouter");
        EXPECT_EQ(d->pluginDataCount, 0u);
        EXPECT_EQ(d->pluginData, nullptr);
        EXPECT_TRUE(ObjDevicePluginDataAdd(d.get(), "ActivityLog", "InsertString", &one, Release));
        EXPECT_TRUE(ObjDevicePluginDataAdd(d.get(), "activitylog", "InsertString", &ten, Release));
        // Nine entries with the same two names are all accepted, so adding does not replace: 2 and
        // 9 give 11. They have no release function, which must be allowed.
        for (int i = 0; i < 9; ++i)
            EXPECT_TRUE(ObjDevicePluginDataAdd(d.get(), "Graph", "InsertValue", &hundred, nullptr));
        EXPECT_EQ(d->pluginDataCount, 11u);
        PluginDataEntry* e = ObjDevicePluginDataFind(d.get(), "activitylog", "InsertString");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->data, &ten);
        EXPECT_EQ(ObjDevicePluginDataFind(d.get(), "ActivityLog", "insertstring"), nullptr);
        // Empties the registry but leaves it usable, as the next addition shows. The entries with
        // a null release function are dropped without a call.
        ObjDevicePluginDataFree(d.get());
        EXPECT_EQ(g_released, 11);
        EXPECT_EQ(d->pluginDataCount, 0u);
        EXPECT_TRUE(ObjDevicePluginDataAdd(d.get(), "ActivityLog", "InsertString", &one, Release));
    }
    // Checked after the block, once the device is gone: 11 from the explicit call plus 1 from the
    // entry added afterwards.
    EXPECT_EQ(g_released, 12) << "the device releases what is left";
}

}  // namespace
