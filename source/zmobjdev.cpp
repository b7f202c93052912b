// Object tree of a monitored device: building a device from its templates, freeing items
// (deferred while a received packet refers to them), options in the ini file, the
// expand-state text and the per-device plug-in data.
#include "source/zmobjdev.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "source/zmaction.h"
#include "source/zmsnmp.h"
#include "source/zmvar.h"
#include "util/uthread.h"
#include "util/utrace.h"

// Turns the parsed templates of a device type into a tree of heap records and takes that tree
// apart again. xObjTreDeviceCreate drives the build: items recurse into their children and actions
// into their follow-ups, both under a depth limit, and lists grow through a tail pointer so that
// they keep template order. Events are shared by name within a device, so actions that name the
// same event meet in one record. Freeing may need two passes, because an item in use by a queued
// packet is first marked and goes when xObjTreDestroyItem is called again after the packet. SNMP
// registrations are given back through a hook set from outside, which must be in place before
// items are freed.
UTIL_TRACE_MODULE("zmobjdev.cpp", "Skyra")

namespace {

// Null until ObjSetUnregisterHook is called; the users test it and clear their registration marks
// either way.
ObjUnregisterHook g_unregister = nullptr;

unsigned Address32(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

bool EqualNoCase(const char* a, const char* b)
{
    return lstrcmpiA(a, b) == 0;
}

// A whole number in C notation (decimal, 0x hexadecimal, leading 0 octal).
bool WholeNumber(const char* text, uint32_t* value)
{
    // strtoul would take a sign or leading blank itself and turn "-1" into 4294967295, so such
    // text is refused here and stays text for the caller.
    if (!text || !*text || *text == '-' || *text == '+' || *text == ' ')
        return false;
    char* end = nullptr;
    unsigned long n = std::strtoul(text, &end, 0);
    // The number has to fill the whole text: "0x10" gives 16 and "010" gives 8, but "12ab" fails.
    if (end == text || *end)
        return false;
    *value = static_cast<uint32_t>(n);
    return true;
}

// The same with a sign allowed.
bool WholeSignedNumber(const char* text, uint32_t* value)
{
    // A minus is wanted here: "-1" is stored as the bit pattern 0xFFFFFFFF.
    if (!text || !*text || *text == ' ')
        return false;
    char* end = nullptr;
    long n = std::strtol(text, &end, 0);
    if (end == text || *end)
        return false;
    *value = static_cast<uint32_t>(n);
    return true;
}

uint32_t CNumber(const char* text)
{
    // Unlike WholeNumber this takes what it can: null or text without a number gives 0, and text
    // behind the digits is ignored.
    return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 0)) : 0;
}

// Elements of a per-state list with the back references resolved: "#" the element before,
// "*" element 0.
std::vector<std::string> StateElements(const DscList& list)
{
    std::vector<std::string> out;
    for (unsigned i = 0; i < list.Count(); ++i) {
        const char* e = list.At(i);
        // References look into the resolved output, so they can follow one another: "a", "b", "#",
        // "#", "*" becomes a, b, b, b, a. Only the first character counts, and element 0 has
        // nothing to refer to, so it is kept as it stands.
        if (i > 0 && e[0] == '#')
            out.push_back(out[i - 1]);
        else if (i > 0 && e[0] == '*')
            out.push_back(out[0]);
        else
            out.push_back(e);
    }
    return out;
}

std::vector<std::string> SplitBlanks(const std::string& text)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        size_t s = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t')
            ++i;
        // Trailing blanks leave an empty range here, which must not become an empty word.
        if (i > s)
            out.push_back(text.substr(s, i - s));
    }
    return out;
}

// One word can set a bit of its own state and a bit of the whole item; "clone" does both.
struct FlagWord {
    const char* word;
    uint32_t stateBits;
    uint32_t itemBits;
};

const FlagWord kFlagWords[] = {
    {"hide", OBJ_FLAG_HIDE, 0},
    {"clone", OBJ_FLAG_CLONE_STATE, OBJ_FLAG_CLONE},
    {"flash", OBJ_FLAG_FLASH, 0},
    {"error", OBJ_FLAG_ERROR, 0},
    {"connect", OBJ_FLAG_CONNECT, 0},
    {"warning", OBJ_FLAG_WARNING, 0},
    {"sort", 0, OBJ_FLAG_SORT},
    {"passive", 0, OBJ_FLAG_PASSIVE},
    {"countvisible", 0, OBJ_FLAG_COUNTVISIBLE},
    {"counter", 0, OBJ_FLAG_COUNTER},
    {"hidecounter0", 0, OBJ_FLAG_HIDECOUNTER0},
    {"five", 0, OBJ_FLAG_FIVE},
};

// Flag words per state; item-wide bits go into the word of state 0.
std::vector<uint32_t> BuildFlags(const DscList& list)
{
    // With the elements "hide sort" and "clone", state 0 gets the hide, sort and clone item bits
    // and state 1 gets the clone state bit. Words are compared with case, and unknown ones are
    // ignored.
    std::vector<std::string> elements = StateElements(list);
    std::vector<uint32_t> out(elements.size(), 0);
    uint32_t itemBits = 0;
    for (size_t i = 0; i < elements.size(); ++i) {
        for (const std::string& w : SplitBlanks(elements[i])) {
            for (const FlagWord& f : kFlagWords) {
                if (w == f.word) {
                    out[i] |= f.stateBits;
                    itemBits |= f.itemBits;
                }
            }
        }
    }
    if (!out.empty())
        out[0] |= itemBits;
    return out;
}

std::vector<int32_t> BuildImages(const DscList& list)
{
    std::vector<int32_t> out;
    // atoi gives 0 for an element that is not a number, so the list keeps one image per state.
    for (const std::string& e : StateElements(list))
        out.push_back(std::atoi(e.c_str()));
    return out;
}

ObjRefresh BuildRefresh(const std::string& element)
{
    // The events become a list of names, each closed by a NUL, with one more NUL at the end.
    // "time:30 event:Up eventTrap:Cold" gives time 30 and the names Up and eventTrap:Cold, and
    // used ends at 1 + 3 + 15 = 19.
    ObjRefresh r;
    size_t used = 1;  // the list's final NUL
    for (const std::string& w : SplitBlanks(element)) {
        std::string name;
        if (w.compare(0, 5, "time:") == 0) {
            r.time = static_cast<uint32_t>(std::strtoul(w.c_str() + 5, nullptr, 10));
            continue;
        }
        if (w.compare(0, 6, "event:") == 0)
            name = w.substr(6);
        else if (w.compare(0, 10, "eventTrap:") == 0)
            name = w;
        // A name that would pass the limit is left out, but a shorter one behind it can still fit.
        if (name.empty() || used + name.size() + 1 > OBJ_REFRESH_EVENTS_MAX)
            continue;
        r.events += name;
        r.events += '\0';
        used += name.size() + 1;
    }
    // Without names the string stays empty and gets no closing NUL.
    if (!r.events.empty())
        r.events += '\0';
    return r;
}

std::vector<TermNamed> BuildNamedTerms(const std::vector<DscList>& terms)
{
    std::vector<TermNamed> out;
    for (const DscList& t : terms) {
        if (t.Count() < 1)
            continue;
        TermNamed named;
        named.name = t.At(0);
        // A name without a text gets the term of an empty text; a list without elements is
        // skipped.
        TermFromString(t.Count() > 1 ? t.At(1) : "", &named.term);
        out.push_back(std::move(named));
    }
    return out;
}

std::vector<Term> BuildTerms(const DscList& states)
{
    std::vector<Term> out(states.Count());
    // The states are read directly and not through StateElements, so "#" and "*" reach
    // TermFromString unresolved.
    for (unsigned i = 0; i < states.Count(); ++i)
        TermFromString(states.At(i), &out[i]);
    return out;
}

// ---- actions --------------------------------------------------------------------------

const char* const kTriggers[] = {
    nullptr, "enter", "every", "change", "leave", "event", "exit", "menu", "menudef", "menuex",
    "menudev", "menudevdisabled", "menudevseparator", "menupopup", "menupopupitem",
};

int TriggerId(const std::string& word)
{
    // The position in kTriggers is the trigger's id, so the table must keep the order of the
    // OBJ_TRIGGER constants. The search starts at 1 because entry 0 is null and cannot be compared
    // with a string.
    for (int i = 1; i < static_cast<int>(sizeof(kTriggers) / sizeof(kTriggers[0])); ++i) {
        if (word == kTriggers[i])
            return i;
    }
    return OBJ_TRIGGER_UNKNOWN;
}

int KindOf(int keyword)
{
    switch (keyword) {
    case DSC_KW_SETEVENT: return OBJ_ACTION_SETEVENT;
    case DSC_KW_SETEVENTTRAP: return OBJ_ACTION_SETEVENTTRAP;
    case DSC_KW_SET: return OBJ_ACTION_SET;
    case DSC_KW_INFOTIP: return OBJ_ACTION_INFOTIP;
    case DSC_KW_EXECUTE: return OBJ_ACTION_EXECUTE;
    case DSC_KW_EXECHIDDEN: return OBJ_ACTION_EXECHIDDEN;
    case DSC_KW_EXECPLUGIN: return OBJ_ACTION_EXECPLUGIN;
    default: return OBJ_ACTION_NONE;
    }
}

void ReportDepth(const char* function)
{
    XTRACE(function, "ObjTre: Max tree depth exceeded\n");
}

// Declared ahead because function templates and their follow-up chains build each other in turn.
ObjAction* BuildFunctionChain(ObjDevice* device, const std::string& names, int depth);

// Fills an action from its function template.
void ActionFuncFromDsc(ObjDevice* device, const ObjTreFunctionTpl* tpl, ObjAction* a, int depth)
{
    a->function = tpl->name;
    if (tpl->hasCommand)
        a->command = tpl->command;
    a->texts = tpl->text;
    const DscList& q = tpl->query;
    // Element 0 of the query holds the flags and decides how the rest is read. Low four bits of 4,
    // as in 0x24, make the other elements a module list; otherwise element 1 is the question and
    // element 2, if there is one, names the extra control.
    if (q.Present() && q.Count() > 0) {
        a->queryFlags = CNumber(q.At(0));
        if ((a->queryFlags & 0xF) == 4) {
            a->queryKind = OBJ_QUERY_MODULE;
            for (unsigned i = 1; i < q.Count(); ++i)
                a->moduleCheck.push_back(q.At(i));
        } else {
            a->question = q.Count() > 1 ? q.At(1) : "";
            if (q.Count() <= 2) {
                a->queryKind = OBJ_QUERY_QUESTION;
            } else if (EqualNoCase(q.At(2), "CheckBox")) {
                a->queryKind = OBJ_QUERY_CHECKBOX;
                a->checkText = q.Count() > 3 ? q.At(3) : "";
                a->checkKey = q.Count() > 4 ? q.At(4) : "";
            } else if (EqualNoCase(q.At(2), "Button")) {
                a->queryKind = OBJ_QUERY_BUTTON;
                // The button form keeps its second text in checkText; the checkbox form uses the
                // same place in the list for checkKey.
                a->buttonText = q.Count() > 3 ? q.At(3) : "";
                a->checkText = q.Count() > 4 ? q.At(4) : "";
            } else {
                // An unknown control word switches the query off, although the question text has
                // been stored.
                a->queryKind = OBJ_QUERY_NONE;
            }
        }
    }
    a->kind = KindOf(tpl->kind);
    std::vector<std::string> values = tpl->kindValues.Items();
    switch (a->kind) {
    case OBJ_ACTION_SETEVENT:
    case OBJ_ACTION_SETEVENTTRAP:
        if (!values.empty())
            a->event = ObjDeviceEvent(device, values[0].c_str(), true);
        break;
    case OBJ_ACTION_SET:
        if (!values.empty()) {
            // Value 0 is the OID and the rest are the values to set. An OID that does not resolve
            // is initialised again, so nothing of the failed attempt stays in the action.
            if (!ObjTreResolveOid(values[0].c_str(), device->tpl->root, &a->oid))
                ObjOidInit(&a->oid);
            a->values.assign(values.begin() + 1, values.end());
        }
        break;
    case OBJ_ACTION_NONE: break;
    default: a->values = values; break;
    }
    std::vector<std::string> childs = StateElements(tpl->childs);
    if (childs.empty())
        return;
    // Ends templates that name themselves or each other, which would otherwise recurse without
    // end. The action is kept, but without follow-ups.
    if (depth + 1 > OBJ_TREE_DEPTH_MAX) {
        ReportDepth("ActionFuncFromDsc");
        return;
    }
    // One entry per element, null when it yields no function, so the position in followUps matches
    // the position in childs.
    for (const std::string& element : childs)
        a->followUps.push_back(BuildFunctionChain(device, element, depth + 1));
}

// Chain of follow-up functions; a name without template ends it.
ObjAction* BuildFunctionChain(ObjDevice* device, const std::string& names, int depth)
{
    ObjAction* first = nullptr;
    ObjAction** tail = &first;
    for (const std::string& name : SplitBlanks(names)) {
        const ObjTreFunctionTpl* tpl =
            ObjTreFindFunction(device->file, name.c_str(), device->typeIdent.c_str());
        // Names behind the unknown one are dropped too: if b has no template, "a b c" gives just
        // a. ObjTreBuildActionList instead skips the unknown entry and goes on.
        if (!tpl)
            break;
        ObjAction* a = new ObjAction();
        ObjOidInit(&a->oid);
        ActionFuncFromDsc(device, tpl, a, depth);
        *tail = a;
        tail = &a->next;
    }
    return first;
}

// Position after a part that runs to the next ":" or blank (stopAtColon) or blank only,
// parentheses nesting.
size_t PartEnd(const std::string& text, size_t at, bool stopAtColon)
{
    int depth = 0;
    while (at < text.size()) {
        // For "f(a b):x" with stopAtColon the result is 6, the colon; the blank inside the
        // parentheses does not count. A closing parenthesis without an opening one is an ordinary
        // character, and an unclosed opening one lets the part run to the end of the text.
        char c = text[at];
        if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        else if (depth == 0 && (c == ' ' || c == '\t' || (stopAtColon && c == ':')))
            break;
        ++at;
    }
    return at;
}

}  // namespace

ObjItemStates::~ObjItemStates()
{
    // Items hold their states through a shared pointer, so the action lists go when the last
    // holder lets go.
    for (ObjAction* a : actions)
        ObjTreFreeActionList(a);
}

ObjTrap::~ObjTrap()
{
    for (ObjAction* a : actions)
        ObjTreFreeActionList(a);
}

void ObjTreFreeActionList(ObjAction* action)
{
    while (action) {
        // Read before the delete. Neighbours are freed by the loop and follow-ups by recursion; a
        // null list is accepted.
        ObjAction* next = action->next;
        for (ObjAction* f : action->followUps)
            ObjTreFreeActionList(f);
        delete action;
        action = next;
    }
}

ObjAction* ObjTreBuildActionList(ObjDevice* device, const char* text, int depth)
{
    if (!device || !text)
        return nullptr;
    // Entries are split by blanks and read trigger:function, then for change and event a trigger
    // argument, then an argument. "change:Beep:$2:(a b) enter:Show" gives two actions: Beep with
    // trigger argument "$2" and argument "(a b)", and Show with neither.
    std::string s(text);
    ObjAction* first = nullptr;
    ObjAction** tail = &first;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        if (i >= s.size())
            break;
        size_t e = i;
        while (e < s.size() && s[e] != ':' && s[e] != ' ' && s[e] != '\t')
            ++e;
        // Trigger and function names are cut to 255 characters.
        std::string trigger = s.substr(i, std::min<size_t>(e - i, 255));
        if (e >= s.size() || s[e] != ':') {
            i = e;  // only a trigger
            continue;
        }
        size_t fs = e + 1, fe = fs;
        while (fe < s.size() && s[fe] != ':' && s[fe] != ' ' && s[fe] != '\t')
            ++fe;
        std::string function = s.substr(fs, std::min<size_t>(fe - fs, 255));
        i = fe;
        // A word not in the table does not drop the entry; the action is stored with
        // OBJ_TRIGGER_UNKNOWN.
        int id = TriggerId(trigger);
        std::string triggerArgument;
        if (id == OBJ_TRIGGER_CHANGE || id == OBJ_TRIGGER_EVENT) {
            if (i < s.size() && s[i] == ':') {
                size_t ae = PartEnd(s, i + 1, true);
                triggerArgument = s.substr(i + 1, ae - i - 1);
                i = ae;
            }
            // A missing or empty trigger argument becomes "$1", so "change:Beep" and
            // "change:Beep::x" both watch "$1", the second with argument x.
            if (triggerArgument.empty())
                triggerArgument = "$1";
        }
        std::string argument;
        if (i < s.size() && s[i] == ':') {
            // The last part may contain colons; only a blank outside parentheses ends it.
            size_t ae = PartEnd(s, i + 1, false);
            argument = s.substr(i + 1, ae - i - 1);
            i = ae;
        }
        while (i < s.size() && s[i] != ' ' && s[i] != '\t')
            ++i;
        if (function.empty())
            continue;
        const ObjTreFunctionTpl* tpl =
            ObjTreFindFunction(device->file, function.c_str(), device->typeIdent.c_str());
        // An unknown function costs just its own entry; the actions before and behind it stay
        // linked.
        if (!tpl)
            continue;
        ObjAction* a = new ObjAction();
        ObjOidInit(&a->oid);
        a->trigger = id;
        a->triggerArgument = triggerArgument;
        a->argument = argument;
        ActionFuncFromDsc(device, tpl, a, depth);
        *tail = a;
        tail = &a->next;
    }
    return first;
}

ObjEvent* ObjDeviceEvent(ObjDevice* device, const char* name, bool create)
{
    if (!device || !name)
        return nullptr;
    ObjEvent** tail = &device->events;
    for (ObjEvent* e = device->events; e; e = e->next) {
        // Names match without regard to case, so one record serves all spellings and keeps the one
        // it was created with. New events go to the end of the list, which tail has reached by
        // then.
        if (EqualNoCase(e->name.c_str(), name))
            return e;
        tail = &e->next;
    }
    if (!create)
        return nullptr;
    ObjEvent* e = new ObjEvent();
    e->name = name;
    *tail = e;
    return e;
}

bool xObjItemDamaged(const ObjItem* item, const char* function)
{
    // A live item carries OBJ_ITEM_CHECK, and FreeItemRecord overwrites it. Null counts as damaged
    // too, so callers need no null test of their own.
    if (item && item->check == OBJ_ITEM_CHECK)
        return false;
    XTRACE(function, "(0x%08x) Item damaged!", Address32(item));
    return true;
}

void ObjSetUnregisterHook(ObjUnregisterHook hook)
{
    g_unregister = hook;
}

void ObjItemUnregisterGetNext(ObjItem* item, ObjGetNextRequest* request)
{
    // The registered mark makes repeated calls harmless: the second finds it cleared and returns.
    if (!item || !request || !request->registered)
        return;
    if (g_unregister)
        g_unregister(item, &request->oid, true);
    request->registered = false;
}

void ObjItemUnregisterLeftovers(ObjItem* item, const char* function)
{
    char text[OBJ_OID_TEXT_MAX];
    // Last stop before an item is freed: what is still entered is traced, handed to the hook and
    // marked as gone. The hook's last argument tells a Get entry (false) from a GetNext column
    // (true).
    for (ObjOid& oid : item->oids) {
        if (oid.value == ObjOidVoidValue())
            continue;
        xSnmpOidToText(&oid, text, sizeof(text));
        XTRACE(function, "(0x%08x) %s:%i Missing Get unregistration: %s<<<<", Address32(item),
               item->name.c_str(), item->instance, text);
        if (g_unregister)
            g_unregister(item, &oid, false);
        oid.value = ObjOidVoidValue();
    }
    for (ObjGetNextRequest& r : item->getNext) {
        if (!r.registered)
            continue;
        xSnmpOidToText(&r.oid, text, sizeof(text));
        XTRACE(function, "(0x%08x) %s:%i Missing GetNext unregistration: %s<<<<", Address32(item),
               item->name.c_str(), item->instance, text);
        if (g_unregister)
            g_unregister(item, &r.oid, true);
        r.registered = false;
    }
}

// ---- building -------------------------------------------------------------------------

namespace {

// True when a template names at least one child.
bool HasChildren(const ObjTreItemTpl* tpl)
{
    // "0" stands for no child in that state: "0", "A" gives true, while "0", "0" gives false.
    for (const std::string& e : StateElements(tpl->childs)) {
        for (const std::string& n : SplitBlanks(e)) {
            if (n != "0")
                return true;
        }
    }
    return false;
}

void FreeItemRecord(ObjItem* item)
{
    // Written through a volatile pointer, since a compiler may drop a plain store to memory that
    // is deleted right afterwards.
    volatile uint32_t* check = &item->check;
    *check = OBJ_ITEM_FREED;
    // Has to come before the delete, as it is given the item's pointer.
    xObjActionForget(item);
    delete item;
}

}  // namespace

ObjItem* ObjTreBuildItem(ObjDevice* device, const char* childName, ObjItem* parent, int depth)
{
    if (!device || !childName || std::strcmp(childName, "0") == 0)
        return nullptr;
    std::string section(childName);
    // The part behind a colon is cut for the template search but kept in the item's name: "Port:2"
    // uses the template Port and is named "Port:2".
    size_t colon = section.find(':');
    if (colon != std::string::npos)
        section.resize(colon);
    const ObjTreItemTpl* tpl =
        ObjTreFindItem(device->file, section.c_str(), device->typeIdent.c_str());
    if (!tpl)
        return nullptr;

    ObjItem* item = new ObjItem();
    item->name = childName;
    item->parent = parent;
    item->device = device;

    bool hasGetNext = false;
    for (unsigned i = 0; i < tpl->uses.Count(); ++i) {
        ObjOid oid;
        ObjOidInit(&oid);
        // An OID that does not resolve still gets an empty entry, so the indexes in oids keep
        // matching those of uses.
        if (!ObjTreResolveOid(tpl->uses.At(i), device->tpl->root, &oid))
            ObjOidInit(&oid);
        else if (ObjTreIsGetNextValue(tpl->uses.At(i))) {
            // The length at this moment is the column's fixed part. An index appended later makes
            // length larger than fixedLength, which is how RegisterColumn knows that a row is
            // addressed.
            oid.fixedLength = oid.length;
            oid.getNext = 1;
            hasGetNext = true;
        }
        item->oids.push_back(oid);
    }
    // Sized like oids so that one index addresses both. Without a column the list stays empty, and
    // xMiscItemRegister reads that as an item without columns.
    if (hasGetNext) {
        item->getNext.resize(item->oids.size());
        for (size_t i = 0; i < item->oids.size(); ++i) {
            ObjOidInit(&item->getNext[i].oid);
            if (item->oids[i].fixedLength)
                xSnmpOidCopy(&item->getNext[i].oid, &item->oids[i], false);
        }
    }

    auto states = std::make_shared<ObjItemStates>();
    states->terms = BuildTerms(tpl->states);
    states->texts = tpl->text;
    states->images = BuildImages(tpl->image);
    states->flags = BuildFlags(tpl->flags);
    for (const std::string& e : StateElements(tpl->action))
        states->actions.push_back(ObjTreBuildActionList(device, e.c_str()));
    for (const std::string& e : StateElements(tpl->refresh))
        states->refresh.push_back(BuildRefresh(e));
    states->namedTerms = BuildNamedTerms(tpl->terms);
    item->states = std::move(states);

    std::vector<std::string> childs = StateElements(tpl->childs);
    // Past the limit the whole item is given up, not just its children. An item whose child names
    // are all "0" is still allowed at this depth.
    if (depth >= OBJ_TREE_DEPTH_MAX && HasChildren(tpl)) {
        ReportDepth("ObjTreBuildItem");
        xObjTreDestroyItem(item, false);
        return nullptr;
    }
    // One chain per state, null when none of its names could be built, so the position in chains
    // stays the state number.
    for (const std::string& element : childs) {
        ObjItem* first = nullptr;
        ObjItem** tail = &first;
        for (const std::string& name : SplitBlanks(element)) {
            ObjItem* child = ObjTreBuildItem(device, name.c_str(), item, depth + 1);
            if (!child)
                continue;
            *tail = child;
            tail = &child->next;
        }
        item->chains.push_back(first);
    }
    // A new item starts with the children of state 0.
    item->firstChild = item->chains.empty() ? nullptr : item->chains[0];
    return item;
}

namespace {

ObjTrap* BuildTrap(ObjDevice* device, const char* name)
{
    const ObjTreTrapTpl* tpl = ObjTreFindTrap(device->file, name, device->typeIdent.c_str());
    if (!tpl)
        return nullptr;
    ObjTrap* trap = new ObjTrap();
    trap->name = name;
    trap->device = device;
    ObjOidInit(&trap->trapOid);
    bool specified = false;
    // A trapOID takes precedence: if it is given but does not resolve, genspecids is not tried. A
    // trap without a usable specification is traced but still built.
    if (tpl->trapOID.Present() && tpl->trapOID.Count() > 0) {
        specified = ObjTreResolveOid(tpl->trapOID.At(0), device->tpl->root, &trap->trapOid);
        if (!specified)
            ObjOidInit(&trap->trapOid);
    } else if (tpl->genspecids.Present() && tpl->genspecids.Count() > 0) {
        trap->generic = static_cast<uint32_t>(std::strtoul(tpl->genspecids.At(0), nullptr, 10));
        if (tpl->genspecids.Count() > 1)
            trap->specific = static_cast<uint32_t>(std::strtoul(tpl->genspecids.At(1), nullptr, 10));
        specified = true;
    }
    if (!specified)
        XTRACE("BuildTrap", "Missing trap specification for %s!", name);

    // Sized in full before the loop because the OIDs keep pointers to its elements; growing it
    // later would move them and leave those pointers dangling.
    trap->values.resize(tpl->uses.Count());
    for (unsigned i = 0; i < tpl->uses.Count(); ++i) {
        ObjOid oid;
        ObjOidInit(&oid);
        if (!ObjTreResolveOid(tpl->uses.At(i), device->tpl->root, &oid))
            ObjOidInit(&oid);
        else if (std::strcmp(oid.varName, "$*") == 0)
            oid.fixedLength = oid.length;
        oid.value = &trap->values[i];
        trap->oids.push_back(oid);
    }
    trap->terms = BuildTerms(tpl->states);
    for (const std::string& e : StateElements(tpl->action))
        trap->actions.push_back(ObjTreBuildActionList(device, e.c_str()));
    trap->namedTerms = BuildNamedTerms(tpl->terms);
    return trap;
}

ObjOption* BuildOption(const DscList& values)
{
    // The layout is section, "kind:key" with an optional ":default", then at least two display
    // texts. Section "Opt" with "check:Beep:1" gives a checkbox with key Beep and default 1.
    if (values.Count() < 4)
        return nullptr;
    std::string field = values.At(1);
    size_t c1 = field.find(':');
    if (c1 == std::string::npos)
        return nullptr;
    ObjOption* o = new ObjOption();
    o->section = values.At(0);
    std::string kind = field.substr(0, c1);
    // The kind may be shortened: "check" matches checkbox, while "checkboxes" is too long. An
    // empty kind has to be ruled out, because a comparison over zero characters counts as equal.
    if (kind.size() <= 8 && _strnicmp(kind.c_str(), "checkbox", kind.size()) == 0 && !kind.empty())
        o->kind = OBJ_OPTION_CHECKBOX;
    else if (kind.size() <= 10 && _strnicmp(kind.c_str(), "radiogroup", kind.size()) == 0 &&
             !kind.empty())
        o->kind = OBJ_OPTION_RADIOGROUP;
    size_t c2 = field.find(':', c1 + 1);
    o->key = field.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
    if (c2 != std::string::npos)
        o->defaultValue = static_cast<int32_t>(std::strtol(field.c_str() + c2 + 1, nullptr, 0));
    for (unsigned i = 2; i < values.Count(); ++i)
        o->display.push_back(values.At(i));
    return o;
}

ObjTextMap* BuildMap(const ObjTreMapTpl* tpl)
{
    ObjTextMap* m = new ObjTextMap();
    m->name = tpl->name;
    for (const std::string& v : tpl->from.Items()) {
        VarValue value;
        uint32_t n;
        // Source values take unsigned numbers only and targets take signed ones too, so "-1" stays
        // text here but becomes a number in the target list below.
        if (WholeNumber(v.c_str(), &n))
            value.SetNumber(n);
        else
            value.SetText(v.c_str());
        m->from.push_back(std::move(value));
    }
    for (const std::string& v : tpl->to.Items()) {
        VarValue value;
        uint32_t n;
        if (WholeSignedNumber(v.c_str(), &n))
            value.SetNumber(n);
        else
            value.SetText(v.c_str());
        m->to.push_back(std::move(value));
    }
    return m;
}

}  // namespace

uint32_t ObjNewDeviceSerial()
{
    // Atomic, so that two threads cannot draw the same serial; the first one is 1.
    static std::atomic<uint32_t> last{0};
    return ++last;
}

ObjDevice* xObjTreDeviceCreate(const char* typeIdent)
{
    const ObjTreFile* file = nullptr;
    const ObjTreDeviceTpl* tpl = typeIdent ? ObjTreFindDevice(typeIdent, &file) : nullptr;
    if (!tpl)
        return nullptr;
    // Both are set up before the first term or action is built below; a second device simply
    // repeats the calls.
    TermSetOperandExpander(VarExpandTermOperand);
    xObjActionsInstall();
    ObjDevice* d = new ObjDevice();
    d->file = file;
    d->tpl = tpl;
    d->protocolMask = OBJ_DEVICE_PROTOCOLS_ALL;
    // Starting access data. The device owns it and xObjTreDeviceFree deletes it, so code that
    // replaces it must delete the old object.
    d->access = new CSNMPUser("public", 0, "", 0);
    // The template searches use file, tpl and typeIdent, so all three must be set before the first
    // action or item is built.
    d->typeIdent = tpl->name;
    if (tpl->hasName)
        d->displayName = tpl->displayName;
    else
        XTRACE("xObjTreDeviceCreate", "The name is mandatory for a device!");
    if (tpl->hasVendor)
        d->vendor = tpl->vendor;
    else
        XTRACE("xObjTreDeviceCreate", "The vendor is mandatory for a device!");

    // Registration element 0 is the poll interval and element 1 the text of the poll actions; both
    // may be missing.
    if (tpl->registration.Count() > 0)
        d->pollInterval = CNumber(tpl->registration.At(0));
    if (tpl->registration.Count() > 1)
        d->pollActions = ObjTreBuildActionList(d, tpl->registration.At(1));

    if (!tpl->childs.Present())
        XTRACE("xObjTreDeviceCreate", "The items are mandatory for a device!");
    ObjItem** tail = &d->rootItems;
    for (const std::string& value : tpl->childs.Items()) {
        for (const std::string& name : SplitBlanks(value)) {  // names by value or by blank
            ObjItem* item = ObjTreBuildItem(d, name.c_str(), nullptr, 0);
            if (!item)
                continue;
            *tail = item;
            tail = &item->next;
        }
    }

    ObjPlugin** ptail = &d->plugins;
    for (const std::string& name : tpl->plugins.Items()) {
        const ObjTrePluginTpl* ptpl = ObjTreFindPlugin(file, name.c_str(), d->typeIdent.c_str());
        // A plug-in without template is skipped, while an OID that does not resolve keeps its
        // place in the plug-in's list.
        if (!ptpl)
            continue;
        ObjPlugin* p = new ObjPlugin();
        p->name = name;
        for (unsigned i = 0; i < ptpl->uses.Count(); ++i) {
            ObjOid oid;
            ObjOidInit(&oid);
            if (!ObjTreResolveOid(ptpl->uses.At(i), tpl->root, &oid))
                ObjOidInit(&oid);
            p->oids.push_back(oid);
        }
        *ptail = p;
        ptail = &p->next;
    }

    ObjTrap** ttail = &d->traps;
    for (const std::string& name : tpl->traps.Items()) {
        ObjTrap* trap = BuildTrap(d, name.c_str());
        if (!trap)
            continue;
        *ttail = trap;
        ttail = &trap->next;
    }

    ObjOption** otail = &d->options;
    for (const DscList& values : tpl->options) {
        ObjOption* o = BuildOption(values);
        if (!o)
            continue;
        *otail = o;
        otail = &o->next;
    }

    ObjTextMap** mtail = &d->maps;
    for (const ObjTreMapTpl* mtpl : ObjTreFindMaps(file, d->typeIdent.c_str())) {
        ObjTextMap* m = BuildMap(mtpl);
        *mtail = m;
        mtail = &m->next;
    }
    return d;
}

// ---- freeing --------------------------------------------------------------------------

void xObjTreDestroyItem(ObjItem* item, bool keep)
{
    // Works from the leaves up and may be called twice. While an item is queued, its children get
    // parentQueued and stay, and the item itself is marked deleted. Once queued is clear, the
    // second call resets parentQueued in the children and frees them, then the item.
    if (!item || xObjItemDamaged(item, "xObjTreDestroyItem"))
        return;
    if (item->runtime & OBJ_RT_REFRESH_LISTENER)
        XTRACE("xObjTreDestroyItem", "(0x%08x) %s:%i Should be event refresh deregistered.",
               Address32(item), item->name.c_str(), item->instance);
    if (item->runtime & OBJ_RT_EVENT_LISTENER)
        XTRACE("xObjTreDestroyItem", "(0x%08x) %s:%i Should be event action deregistered.",
               Address32(item), item->name.c_str(), item->instance);

    std::vector<ObjItem*> heads = item->chains;
    // firstChild can point to a chain that is not in chains. It is added in that case, or its
    // items would leak; if it is listed it must not be added, or they would be freed twice.
    bool firstListed = !item->firstChild;
    for (ObjItem* h : heads)
        firstListed = firstListed || h == item->firstChild;
    if (!firstListed)
        heads.push_back(item->firstChild);
    uint8_t queued = item->queued || item->parentQueued;
    for (ObjItem* child : heads) {
        while (child) {
            // Read before the call, which may free the child.
            ObjItem* next = child->next;
            // Recomputed on every call, so that a second call after the packet frees them.
            child->parentQueued = queued;
            // A queued child is kept together with everything below it, even if this item is not
            // queued.
            xObjTreDestroyItem(child, keep || child->queued);
            child = next;
        }
    }
    if (keep || item->queued) {
        item->deleted = 1;
        return;
    }
    // Not queued itself but below a queued item, so it has to wait for the next call.
    if (item->parentQueued)
        return;
    ObjItemUnregisterLeftovers(item, "xObjTreDestroyItem");
    FreeItemRecord(item);
}

void xObjTreDeviceFree(ObjDevice* device)
{
    if (!device)
        return;
    // Items go first: unregistering their leftovers goes through the hook, which reads the host
    // and address from the device.
    for (ObjItem* item = device->rootItems; item;) {
        ObjItem* next = item->next;
        xObjTreDestroyItem(item, false);
        item = next;
    }
    for (ObjPlugin* p = device->plugins; p;) {
        ObjPlugin* next = p->next;
        delete p;
        p = next;
    }
    for (ObjTrap* t = device->traps; t;) {
        ObjTrap* next = t->next;
        xObjActionForget(t);
        delete t;
        t = next;
    }
    for (ObjOption* o = device->options; o;) {
        ObjOption* next = o->next;
        delete o;
        o = next;
    }
    for (ObjEvent* e = device->events; e;) {
        ObjEvent* next = e->next;
        // An event owns its listener records, so they are deleted before it.
        for (ObjListener* l = e->listeners; l;) {
            ObjListener* ln = l->next;
            delete l;
            l = ln;
        }
        delete e;
        e = next;
    }
    ObjTreFreeActionList(device->pollActions);
    for (ObjTextMap* m = device->maps; m;) {
        ObjTextMap* next = m->next;
        delete m;
        m = next;
    }
    delete device->messageQueue;
    ObjDevicePluginDataFree(device);
    // The line above releases the entries but not their array, which comes from realloc and
    // therefore needs free.
    std::free(device->pluginData);
    delete device->access;
    // A plain memset just before the delete could be optimised away; SecureZeroMemory is not.
    SecureZeroMemory(device->password, sizeof(device->password));
    SecureZeroMemory(&device->writeLogin, sizeof(device->writeLogin));
    delete device;
}

// ---- options --------------------------------------------------------------------------

namespace {

std::string OptionKey(const char* deviceKey, const ObjOption* option)
{
    // Device key "Dev1" and option key "Beep" give "Dev1_Beep"; a null device key gives "_Beep".
    return std::string(deviceKey ? deviceKey : "") + "_" + option->key;
}

}  // namespace

int xObjOptionRead(const char* iniFile, const char* deviceKey, ObjOption* option)
{
    if (!option)
        return 0;
    // The file is read once and the value kept, so later changes made directly in the file are not
    // seen through this option.
    if (!option->read) {
        // read as text: the profile's integer reader gives 0 for negative values
        char text[32];
        GetPrivateProfileStringA(option->section.c_str(), OptionKey(deviceKey, option).c_str(), "",
                                 text, sizeof(text), iniFile);
        char* end = nullptr;
        long n = std::strtol(text, &end, 10);
        // A missing entry arrives as empty text; strtol then consumes nothing and the default is
        // used.
        option->value = end != text ? static_cast<int32_t>(n) : option->defaultValue;
        option->read = true;
    }
    return option->value;
}

bool xObjOptionWrite(const char* iniFile, const char* deviceKey, ObjOption* option, int value)
{
    if (!option)
        return false;
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    // The kept value changes only after the file was written, so a failed write leaves both as
    // they were.
    if (!WritePrivateProfileStringA(option->section.c_str(), OptionKey(deviceKey, option).c_str(),
                                    text, iniFile))
        return false;
    option->value = value;
    option->read = true;
    return true;
}

void xObjOptionsDelete(const char* iniFile, const char* deviceKey, ObjOption* first)
{
    for (ObjOption* o = first; o; o = o->next)
        WritePrivateProfileStringA(o->section.c_str(), OptionKey(deviceKey, o).c_str(), nullptr,
                                   iniFile);
}

ObjOption* ObjDeviceOption(ObjDevice* device, const char* key)
{
    for (ObjOption* o = device ? device->options : nullptr; o && key; o = o->next) {
        if (o->key == key)
            return o;
    }
    return nullptr;
}

// ---- hosts ------------------------------------------------------------------------------

const char* xGetHostPtr(const char* hostName, const CIPAddress* address, char* buffer)
{
    // The result is either the host name itself or the buffer, so a buffer is needed only when
    // there is no name. An address that cannot be converted gives an empty string, not null.
    if (hostName && *hostName)
        return hostName;
    if (!buffer) {
        XTRACE("xGetHostPtr", "Missing buffer for IP address!");
        return nullptr;
    }
    buffer[0] = 0;
    if (address && !address->ToString(buffer, 0, false))
        buffer[0] = 0;
    return buffer;
}

const char* xObjGetDeviceHost(const ObjDevice* device, char* buffer)
{
    if (!device)
        return nullptr;
    return xGetHostPtr(device->hostName, &device->address, buffer);
}

CSNMPUser* DeviceAccessData(const ObjDevice* device)
{
    if (!device)
        return nullptr;
    // An SNMPv3 login takes precedence over the device's own passwords. The caller owns the
    // returned object in both cases.
    if (const CLoginData* v3 = device->logins.FindByUsage(LOGIN_USAGE_SNMPV3, 1))
        return new CSNMPUser(v3->user, v3->password, v3->password);
    char joined[LOGIN_JOINED_SIZE];
    int adminLength = 0;
    // A failed join leaves an empty text, so no half-written password is passed on.
    if (!xDlgJoinAdminPassword(device->writeLogin.administrator, device->writeLogin.password, joined,
                               &adminLength))
        joined[0] = 0;
    CSNMPUser* access = new CSNMPUser(device->password, 0, joined, static_cast<uint32_t>(adminLength));
    // Wiped after the user object has been built from it, so the joined password does not stay on
    // the stack.
    SecureZeroMemory(joined, sizeof(joined));
    return access;
}

// ---- plug-in data -------------------------------------------------------------------------

bool ObjDevicePluginDataAdd(ObjDevice* device, const char* module, const char* action, void* data,
                            void (*release)(void*))
{
    if (!device || !module || !action)
        return false;
    if (device->pluginDataCount == device->pluginDataCapacity) {
        uint32_t capacity = device->pluginDataCapacity ? device->pluginDataCapacity * 2 : 4;
        // realloc leaves the old array intact when it fails, so the device's pointer is replaced
        // only after the check. Capacity runs 4, 8, 16 and so on; growing may move the entries.
        void* grown = std::realloc(device->pluginData, capacity * sizeof(PluginDataEntry));
        if (!grown)
            return false;
        device->pluginData = static_cast<PluginDataEntry*>(grown);
        device->pluginDataCapacity = capacity;
    }
    char* m = _strdup(module);
    char* a = _strdup(action);
    // free accepts null, so one branch covers either copy failing. On false the data was not taken
    // over and stays with the caller.
    if (!m || !a) {
        std::free(m);
        std::free(a);
        return false;
    }
    device->pluginData[device->pluginDataCount++] = PluginDataEntry{m, a, data, release};
    return true;
}

PluginDataEntry* ObjDevicePluginDataFind(ObjDevice* device, const char* module, const char* action)
{
    for (uint32_t i = 0; device && module && action && i < device->pluginDataCount; ++i) {
        PluginDataEntry& e = device->pluginData[i];
        // Case matters, and the first match wins because adding does not look for duplicates. The
        // returned pointer holds until the next add, which may move the array.
        if (std::strcmp(e.module, module) == 0 && std::strcmp(e.action, action) == 0)
            return &e;
    }
    return nullptr;
}

void ObjDevicePluginDataFree(ObjDevice* device)
{
    if (!device)
        return;
    for (uint32_t i = 0; i < device->pluginDataCount; ++i) {
        PluginDataEntry& e = device->pluginData[i];
        if (e.release)
            e.release(e.data);
        std::free(e.module);
        std::free(e.action);
    }
    // The array and its capacity stay, so entries can be added again afterwards.
    device->pluginDataCount = 0;
}

// ---- expand-state text ------------------------------------------------------------------

namespace {

// 64 characters, one for each six-bit value. Their order is part of the text format: changing it
// would make existing texts decode to other states.
const char kStateAlphabet[] = "@#0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

void EncodeChain(const ObjItem* chain, std::vector<uint8_t>& codes);

void EncodeItem(const ObjItem* item, std::vector<uint8_t>& codes)
{
    // Codes are two bits wide: 2 is a closed item, 3 an open one, 1 starts the children and 0 ends
    // a chain. An open item A with the leaf B, followed by a closed item C, gives 3, 1, 2, 0, 2.
    // An item without children is written as closed even if its expanded mark is set.
    codes.push_back(item->firstChild && item->expanded ? 3 : 2);
    if (item->chains.size() >= 2) {
        codes.push_back(1);
        // With two or more chains a single 1 opens them together, and each chain has its own
        // closing 0. StateDecoder::Item must read the same shape.
        for (const ObjItem* chain : item->chains) {
            EncodeChain(chain, codes);
            codes.push_back(0);
        }
    } else if (item->firstChild) {
        codes.push_back(1);
        EncodeChain(item->firstChild, codes);
        codes.push_back(0);
    }
}

void EncodeChain(const ObjItem* chain, std::vector<uint8_t>& codes)
{
    for (const ObjItem* p = chain; p; p = p->next) {
        // Clone rows are left out here and skipped in StateDecoder::Chain as well, so their number
        // does not shift the codes of the other items.
        if (!(p->runtime & OBJ_RT_CLONE))
            EncodeItem(p, codes);
    }
}

struct StateDecoder {
    std::vector<uint8_t> codes;
    size_t at = 0;
    // Past the end it returns 0, which Item refuses, so a text that is too short stops the
    // decoding.
    int Next() { return at < codes.size() ? codes[at++] : 0; }
    bool Chain(ObjItem* chain);
    bool Item(ObjItem* item);
};

bool StateDecoder::Item(ObjItem* item)
{
    int code = Next();
    // Accepts 2 and 3. A 0 or 1 here means that text and tree no longer fit together, and the
    // false travels up and stops the whole walk.
    if (!(code & 2))
        return false;
    item->expanded = code == 3;
    if (item->chains.size() >= 2) {
        if (Next() != 1)
            return false;
        for (ObjItem* chain : item->chains) {
            if (!Chain(chain) || Next() != 0)
                return false;
        }
    } else if (item->firstChild) {
        if (Next() != 1 || !Chain(item->firstChild) || Next() != 0)
            return false;
    }
    return true;
}

bool StateDecoder::Chain(ObjItem* chain)
{
    // The tree leads and the codes follow: the number of items comes from the device and not from
    // the text.
    for (ObjItem* p = chain; p; p = p->next) {
        if (!(p->runtime & OBJ_RT_CLONE) && !Item(p))
            return false;
    }
    return true;
}

}  // namespace

char* xObjTreeStateEncode(const ObjDevice* device)
{
    std::vector<uint8_t> codes;
    if (device)
        EncodeChain(device->rootItems, codes);
    // Rounded up to whole characters of three codes: 5 codes need 2. The buffer comes from malloc,
    // so the caller releases it with free; a tree without items gives an empty string.
    size_t chars = (codes.size() + 2) / 3;
    char* text = static_cast<char*>(std::malloc(chars + 1));
    if (!text)
        return nullptr;
    // Zero codes fill the last character. For 3, 1, 2, 0, 2 the groups are 3, 1, 2 with index 48 +
    // 4 + 2 = 54 and 0, 2, 0 with index 8, which gives the text "Q6".
    codes.resize(chars * 3, 0);
    for (size_t i = 0; i < chars; ++i)
        text[i] = kStateAlphabet[codes[3 * i] * 16 + codes[3 * i + 1] * 4 + codes[3 * i + 2]];
    text[chars] = 0;
    return text;
}

void xObjTreeStateDecode(ObjDevice* device, const char* text)
{
    if (!device || !text)
        return;
    StateDecoder d;
    for (const char* p = text; *p; ++p) {
        const char* at = std::strchr(kStateAlphabet, *p);
        // A character outside the alphabet ends the text; the codes before it are still used.
        if (!at)
            break;
        int index = static_cast<int>(at - kStateAlphabet);
        // Reverses the packing: 54 splits into 3, 1 and 2.
        d.codes.push_back(static_cast<uint8_t>(index >> 4));
        d.codes.push_back(static_cast<uint8_t>((index >> 2) & 3));
        d.codes.push_back(static_cast<uint8_t>(index & 3));
    }
    // The result is not needed: items reached before a mismatch have their new state, later ones
    // keep their old one, and padding codes at the end stay unread.
    d.Chain(device->rootItems);
}
