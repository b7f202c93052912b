// Object tree of a monitored device: the device, its items, traps, actions, text maps,
// plug-in links, options and named events, built from the description-file templates.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "source/zmobjtre.h"
#include "source/zmoid.h"
#include "source/zmterm.h"
#include "util/CIPAddress.h"
#include "util/CmdLineParam.h"

class CSNMPUser;
class CUtilMsgQ;
struct ObjAction;
struct ObjEvent;

constexpr uint32_t OBJ_ITEM_CHECK = 0xF00FF00Fu;
constexpr uint32_t OBJ_ITEM_FREED = 0xFEEFFEEFu;
constexpr int OBJ_TREE_DEPTH_MAX = 100;   // levels of items below the root items, of follow-ups
constexpr int OBJ_HOST_SIZE = 256;        // host name, at most 255 characters
constexpr int OBJ_PASSWORD_SIZE = 256;    // device password, at most 255 characters
constexpr int OBJ_INSTANCE_LOST = 99;     // a sample that lost its role
constexpr size_t OBJ_REFRESH_EVENTS_MAX = 128;  // bytes of one refresh element's event names

// Flag words: per state bits and item-wide bits (the item-wide ones live in the word of
// state 0).
enum ObjItemFlag : uint32_t {
    OBJ_FLAG_HIDE = 0x1,
    OBJ_FLAG_CLONE_STATE = 0x2,   // rows of the table are read on in this state
    OBJ_FLAG_FLASH = 0x4,
    OBJ_FLAG_ERROR = 0x8,
    OBJ_FLAG_CONNECT = 0x10,
    OBJ_FLAG_SORT = 0x20,
    OBJ_FLAG_CLONE = 0x40,        // the item is the sample of a table
    OBJ_FLAG_PASSIVE = 0x80,
    OBJ_FLAG_COUNTVISIBLE = 0x100,
    OBJ_FLAG_COUNTER = 0x200,
    OBJ_FLAG_HIDECOUNTER0 = 0x400,
    OBJ_FLAG_FIVE = 0x800,
    OBJ_FLAG_WARNING = 0x1000,
    OBJ_FLAG_ITEM_MASK = 0x0FE0,
};

// Runtime flags of an item.
enum ObjItemRuntime : uint32_t {
    OBJ_RT_REGISTERED = 1,        // registered with the SNMP layer
    OBJ_RT_GETNEXT = 2,           // a GetNext walk of its table is registered
    OBJ_RT_REFRESH_LISTENER = 4,
    OBJ_RT_EVENT_LISTENER = 8,
    OBJ_RT_CLONE = 16,            // a table row
};

// Action triggers and kinds.
enum ObjActionTrigger : int32_t {
    OBJ_TRIGGER_UNKNOWN = 0, OBJ_TRIGGER_ENTER = 1, OBJ_TRIGGER_EVERY = 2, OBJ_TRIGGER_CHANGE = 3,
    OBJ_TRIGGER_LEAVE = 4, OBJ_TRIGGER_EVENT = 5, OBJ_TRIGGER_EXIT = 6, OBJ_TRIGGER_MENU = 7,
    OBJ_TRIGGER_MENUDEF = 8, OBJ_TRIGGER_MENUEX = 9, OBJ_TRIGGER_MENUDEV = 10,
    OBJ_TRIGGER_MENUDEVDISABLED = 11, OBJ_TRIGGER_MENUDEVSEPARATOR = 12, OBJ_TRIGGER_MENUPOPUP = 13,
    OBJ_TRIGGER_MENUPOPUPITEM = 14,
};
enum ObjActionKind : int32_t {
    OBJ_ACTION_NONE = 0, OBJ_ACTION_SETEVENT = 1, OBJ_ACTION_SETEVENTTRAP = 2, OBJ_ACTION_SET = 3,
    OBJ_ACTION_INFOTIP = 4, OBJ_ACTION_EXECUTE = 5, OBJ_ACTION_EXECHIDDEN = 6,
    OBJ_ACTION_EXECPLUGIN = 7,
};
enum ObjQueryKind : int32_t {
    OBJ_QUERY_NONE = 0, OBJ_QUERY_QUESTION = 1, OBJ_QUERY_CHECKBOX = 2, OBJ_QUERY_BUTTON = 3,
    OBJ_QUERY_MODULE = 4,
};

// One entry of an action list.
struct ObjAction {
    int32_t trigger = OBJ_TRIGGER_UNKNOWN;
    std::string function;          // function section name
    std::string command;           // "command"
    DscList texts;                 // "text": the first element is the menu text
    std::string argument;          // argument text after the function (elements joined by ":")
    int32_t queryKind = OBJ_QUERY_NONE;
    uint32_t queryFlags = 0;
    std::string question;
    std::string checkText;         // check box text, or the extra button's explanation
    std::string checkKey;          // ini key of the check box
    std::string buttonText;        // text of the extra button
    std::vector<std::string> moduleCheck;  // module name and two values of a module check
    int32_t kind = OBJ_ACTION_NONE;
    ObjEvent* event = nullptr;     // setevent, seteventtrap
    ObjOid oid;                    // set: target
    std::vector<std::string> values;  // set: value texts; infotip to execplugin: the values
    std::vector<ObjAction*> followUps;  // element 0 after declined, 1 after performed
    int32_t chosenFollowUp = -1;
    ObjAction* next = nullptr;
    std::string triggerArgument;   // change: watched text ("$1"); event: the event's name
    std::string lastSeen;          // change: the text seen last
    bool lastSeenValid = false;
};

// One refresh element of a state.
struct ObjRefresh {
    uint32_t time = 0;             // units of 100 ms
    std::string events;            // multi-string of event names (with its final NUL)
    bool HasEvents() const { return !events.empty(); }
};

// Per-state lists of an item; shared between an item and its table rows.
struct ObjItemStates {
    std::vector<Term> terms;
    DscList texts;
    std::vector<int32_t> images;
    std::vector<uint32_t> flags;
    std::vector<ObjAction*> actions;   // first action of each state's list
    std::vector<ObjRefresh> refresh;
    std::vector<TermNamed> namedTerms;
    ~ObjItemStates();
};

// The OID last asked for with GetNext, per OID of an item with a GetNext column.
struct ObjGetNextRequest {
    ObjOid oid;
    bool registered = false;
};

// What an item's tree node shows, as last written or read; it speaks for the node while
// node equals the item's tree node.
struct ObjNodeShown {
    void* node = nullptr;
    std::string text;
    int32_t image = 0;
    int32_t overlay = 0;
};

struct ObjDevice;

struct ObjItem {
    uint32_t check = OBJ_ITEM_CHECK;   // first field: callbacks receive items as contexts
    std::string name;                  // child name as written, argument included
    uint8_t queued = 0;                // in a received packet being applied
    uint8_t parentQueued = 0;
    uint8_t deleted = 0;               // freed later
    uint8_t tableMark = 0;
    uint8_t expanded = 0;
    int32_t state = 0;
    int32_t autoState = 0;             // state of the last automatic actions
    uint32_t flags = 0;                // current flag word
    std::vector<ObjOid> oids;
    std::vector<ObjGetNextRequest> getNext;  // empty without a GetNext column
    std::shared_ptr<ObjItemStates> states;
    std::vector<ObjItem*> menuMap;     // menu positions to items
    std::vector<ObjItem*> chains;      // children per state
    ObjDevice* device = nullptr;
    int32_t instance = 0;              // 0 plain or sample, n for the n-th row
    uint32_t trapSequence = 0;         // last trap event applied to the table
    void* treeNode = nullptr;
    ObjNodeShown shown;
    uint32_t runtime = 0;
    int32_t errorCount = 0;
    int32_t warningCount = 0;
    int32_t visibleRows = 0;           // "xcounter"
    ObjItem* parent = nullptr;
    ObjItem* firstChild = nullptr;
    ObjItem* next = nullptr;
};

struct ObjTrap {
    std::string name;
    ObjOid trapOid;                    // length 0 without "trapOID"
    uint32_t generic = 0;
    uint32_t specific = 0;
    std::vector<ObjOid> oids;          // each points at its own entry of values
    std::vector<VarValue> values;      // sized once at building
    int32_t autoState = 0;
    std::vector<Term> terms;
    std::vector<ObjAction*> actions;
    std::vector<TermNamed> namedTerms;
    bool registered = false;
    ObjTrap* next = nullptr;
    ObjDevice* device = nullptr;
    ~ObjTrap();
};

enum ObjOptionKind : int32_t { OBJ_OPTION_NONE = 0, OBJ_OPTION_CHECKBOX = 1, OBJ_OPTION_RADIOGROUP = 2 };

struct ObjOption {
    std::string key;
    std::string section;               // ini section
    int32_t kind = OBJ_OPTION_NONE;
    std::vector<std::string> display;
    int32_t defaultValue = 0;
    int32_t value = 0;
    bool read = false;
    void* treeNode = nullptr;          // node of the settings dialog
    ObjOption* next = nullptr;
};

struct ObjPlugin {
    std::string name;
    std::vector<ObjOid> oids;          // "uses", by position
    ObjPlugin* next = nullptr;
};

struct ObjTextMap {
    std::string name;
    std::vector<VarValue> from;
    std::vector<VarValue> to;
    ObjTextMap* next = nullptr;
};

enum ObjListenerKind : int32_t { OBJ_LISTEN_REFRESH = 1, OBJ_LISTEN_EVENT_ACTION = 2 };

// Called for a signalled event: name, listening item, first argument, further arguments,
// count of trap OIDs and the trap OIDs (0 and null without arguments).
using ObjEventCallback = void (*)(const char* event, ObjItem* item, uint32_t first,
                                  const VarValue* more, int moreCount, int oidCount,
                                  const ObjOid* oids);

struct ObjListener {
    int32_t kind = 0;
    ObjEventCallback callback = nullptr;
    ObjItem* item = nullptr;
    bool removed = false;
    ObjListener* next = nullptr;
};

struct ObjEvent {
    std::string name;
    ObjListener* listeners = nullptr;
    ObjEvent* next = nullptr;
};

// Per-device data of a device view; the views add entries and free them through the
// entry's callback.
struct PluginDataEntry {
    char* module;
    char* action;
    void* data;
    void (*release)(void* data);
};

// Write login of a device: storing mode 2 keeps it with the device file, 0 or 1 only
// while the program runs.
struct ObjWriteLogin {
    char administrator[LOGIN_USER_SIZE] = {};
    char password[LOGIN_PASSWORD_SIZE] = {};  // OEM code page
    int32_t storeMode = 0;
};

// A number that no other device of the process had or will have.
uint32_t ObjNewDeviceSerial();

struct ObjDevice {
    // finds the device again after a nested message loop: a device made later may take the
    // memory of a freed one, never its serial
    const uint32_t serial = ObjNewDeviceSerial();
    std::string typeIdent;             // section name of the device template
    std::string displayName;           // "name"
    std::string vendor;                // "vendor"
    int32_t errorStatus = 0;           // 0 answering, -1 no answer, 16 / -4 access refused
    uint32_t detailsMask = 0;
    int32_t connectCount = 0;
    char hostName[OBJ_HOST_SIZE] = {};
    CIPAddressPort address;
    CSNMPUser* access = nullptr;       // owned; community "public" until the frame sets it
    ObjItem* rootItems = nullptr;
    ObjTrap* traps = nullptr;
    ObjTextMap* maps = nullptr;
    ObjPlugin* plugins = nullptr;
    ObjOption* options = nullptr;
    ObjEvent* events = nullptr;
    bool answered = false;
    uint32_t pollInterval = 0;         // units of 100 ms
    int32_t wanState = 0;              // 0 not asked, 1 asked, 2 reached over a WAN
    bool pollTimer = false;
    ObjAction* pollActions = nullptr;
    char password[OBJ_PASSWORD_SIZE] = {};  // read community, variable "password"
    ObjWriteLogin writeLogin;
    uint16_t protocolMask = 0;
    uint16_t ports[DEVPORT_COUNT] = {};  // 0 is the protocol's default
    CListLoginData logins;
    int32_t pendingRequests = 0;
    void* ownerWindow = nullptr;       // HWND of the main window that polls the device
    bool hideToolTips = false;
    CUtilMsgQ* messageQueue = nullptr; // present while a modal context menu runs
    ObjDevice* next = nullptr;
    bool accessRefusedShown = false;
    bool reidentifying = false;
    uint32_t expandState = 0;          // collapse and expand all: 0 none, 1 was expanded, 2 was collapsed
    uint32_t pluginDataCount = 0;      // entries in use of pluginData
    uint32_t pluginDataCapacity = 0;
    PluginDataEntry* pluginData = nullptr;  // malloc'ed, grown by the views
    const ObjTreFile* file = nullptr;  // description file of the template
    const ObjTreDeviceTpl* tpl = nullptr;
};

constexpr uint16_t OBJ_DEVICE_PROTOCOLS_ALL = 0x3F;  // six protocol bits

// ---- building and freeing -----------------------------------------------------------------

// New device of the template with that section name; null when none exists.
ObjDevice* xObjTreDeviceCreate(const char* typeIdent);
// Frees a device with everything it owns; the caller has removed it from the SNMP layer
// and from the tree.
void xObjTreDeviceFree(ObjDevice* device);
// Frees an item with its subtree, or only marks it deleted while it (or keep) says that a
// received packet still refers to it.
void xObjTreDestroyItem(ObjItem* item, bool keep);
// Builds one item from a child name below parent (null for a root item) at depth levels
// under the root items; null for "0", a missing template or too deep a tree.
ObjItem* ObjTreBuildItem(ObjDevice* device, const char* childName, ObjItem* parent, int depth);
// Action list of a description text: entries separated by blanks; null when empty.
ObjAction* ObjTreBuildActionList(ObjDevice* device, const char* text, int depth = 0);
void ObjTreFreeActionList(ObjAction* action);
// Named event of the device (case-insensitive), created when create is set.
ObjEvent* ObjDeviceEvent(ObjDevice* device, const char* name, bool create);

// True with a trace "Item damaged!" naming function when item lacks the check word.
bool xObjItemDamaged(const ObjItem* item, const char* function);

// The SNMP layer's unregistration, handed in by it: a Get OID (getNext false) or a GetNext
// request of an item that is freed while still registered.
using ObjUnregisterHook = void (*)(ObjItem* item, const ObjOid* oid, bool getNext);
void ObjSetUnregisterHook(ObjUnregisterHook hook);
// Unregisters one GetNext request of an item (no message).
void ObjItemUnregisterGetNext(ObjItem* item, ObjGetNextRequest* request);
// Unregisters what is left of an item's OIDs and GetNext requests, with the messages.
void ObjItemUnregisterLeftovers(ObjItem* item, const char* function);

// ---- options ----------------------------------------------------------------------------

// The option's value: cached after the first read of "<device key>_<key>" in its section.
int xObjOptionRead(const char* iniFile, const char* deviceKey, ObjOption* option);
// Stores "%d" and caches it; true on success.
bool xObjOptionWrite(const char* iniFile, const char* deviceKey, ObjOption* option, int value);
// Deletes the keys of option and the options after it.
void xObjOptionsDelete(const char* iniFile, const char* deviceKey, ObjOption* first);
ObjOption* ObjDeviceOption(ObjDevice* device, const char* key);

// ---- hosts and access data ----------------------------------------------------------------

// The host name when not empty, else the address as text in buffer (UTIL_IPADDRESS_TEXT_SIZE
// characters); null with "Missing buffer for IP address!" without a buffer.
const char* xGetHostPtr(const char* hostName, const CIPAddress* address, char* buffer);
const char* xObjGetDeviceHost(const ObjDevice* device, char* buffer);
// New access data for the requests of the device views (the caller deletes them): USM with
// the user and password of the device's SNMPv3 login data set, else community mode with the
// password text as read community and the joined write login as write community. Null
// without a device.
CSNMPUser* DeviceAccessData(const ObjDevice* device);

// ---- plug-in data registry ------------------------------------------------------------------

// Appends an entry (copies of the names); false when memory runs out.
bool ObjDevicePluginDataAdd(ObjDevice* device, const char* module, const char* action, void* data,
                            void (*release)(void*));
// Entry of the pair (names compared with regard to case), or null.
PluginDataEntry* ObjDevicePluginDataFind(ObjDevice* device, const char* module, const char* action);
// Calls each entry's release callback and empties the registry.
void ObjDevicePluginDataFree(ObjDevice* device);

// ---- expand-state text --------------------------------------------------------------------

// Expand-state text of the tree (heap, free with std::free); null when memory runs out.
char* xObjTreeStateEncode(const ObjDevice* device);
// Applies such a text to the expanded flags; stops silently where it no longer fits.
void xObjTreeStateDecode(ObjDevice* device, const char* text);
