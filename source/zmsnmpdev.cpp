// SNMP device registry, OID trees with their interested parties, and OID registration.
#include "source/zmsnmpdev.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include "source/zmsnmpusm.h"
#include "util/utrace.h"

// Keeps the list of SNMP devices at g_snmp.devices and, per device, a tree of OID nodes that hold
// values and the windows interested in them. xSnmpDevAdd brings a device in with its first window
// and builds its target; registrations then look the device up without creating it, hang parties
// on tree nodes and arm their countdowns. When the last window leaves, xSnmpDevRemove frees the
// device with its tree, queues and trap registrations. The list, the trees and the look-up cache
// are shared under the SNMP lock, which is released while a host name is resolved, so devices are
// looked up again afterwards.
UTIL_TRACE_MODULE("zmsnmp.cpp", "Skyra")

// A table column has a child per row: past a few children a node finds them by a map.
struct SnmpOidChildIndex {
    std::unordered_map<uint32_t, SnmpOidNode*> nodes;
};

namespace {

// Children a node's list holds before the node gets its index.
constexpr int kChildIndexFrom = 8;

// The node of sub on the level of parent (the device's top level when parent is null), whose
// list starts at first; null when there is none.
SnmpOidNode* FindOnLevel(SnmpOidNode* parent, SnmpOidNode* first, uint32_t sub)
{
    // Once a node has an index, a miss in it is final and the list is not scanned. Code that links
    // or unlinks a child must therefore update both.
    if (parent && parent->childIndex) {
        auto it = parent->childIndex->nodes.find(sub);
        return it == parent->childIndex->nodes.end() ? nullptr : it->second;
    }
    int scanned = 0;
    SnmpOidNode* node = first;
    for (; node && node->subId != sub; node = node->next)
        ++scanned;
    // Looking for a missing sub-id among 8 children passes 8 nodes and builds the index; finding
    // the third of 100 passes 2 and does not. The top level has no parent to hold an index and is
    // scanned each time.
    if (parent && scanned >= kChildIndexFrom) {
        parent->childIndex = new SnmpOidChildIndex();
        for (SnmpOidNode* n = first; n; n = n->next)
            parent->childIndex->nodes[n->subId] = n;
    }
    return node;
}

const char* AddressText(const CIPAddress& address, char* buffer)
{
    // The buffer needs UTIL_IPADDRESS_TEXT_SIZE characters. It is also the result, so the call can
    // stand directly among trace arguments.
    if (!address.ToString(buffer, 0, false))
        std::strcpy(buffer, "-");
    return buffer;
}

const char* HostOrIp(const char* hostName)
{
    return hostName && *hostName ? hostName : "IP:";
}

// Keeps the low 32 bits of a pointer, to fit the %08x of the traces. In a 64-bit process two
// pointers can give the same number, so it is no key.
unsigned Hex32(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

// The device the last address search found: a packet's values and a row's registrations look
// up one device many times in a row. Forgotten whenever the registry or an address in it
// changes; a hit also needs the same list head and the device still at that address.
struct LastFound {
    SnmpDev* dev = nullptr;
    SnmpDev* head = nullptr;
    CIPAddress search;
    uint16_t port = 0;
};
LastFound g_lastFound;

void ForgetLastFound()
{
    // Clearing the device is enough: the look-up tests it first and then ignores the other fields.
    g_lastFound.dev = nullptr;
}

// Equal addresses; an IPv6 address without scope id matches the same address with any scope.
bool AddressMatches(const CIPAddress& stored, const CIPAddress& given)
{
    if (stored == given)
        return true;
    if (stored.GetFamily() != IPADDR_V6 || given.GetFamily() != IPADDR_V6)
        return false;
    // Scope 0 matches on either side: stored 3 and given 0 are equal, 3 and 4 are not. Two devices
    // with scopes 3 and 4 both match a search without scope, and the first in the list is taken.
    if (stored.GetScopeId() != 0 && given.GetScopeId() != 0)
        return false;
    return std::memcmp(stored.GetIPv6(), given.GetIPv6(), 16) == 0;
}

// Names are compared by exact case. The port must already have passed SnmpDevPort, since stored
// ports are never 0 and a 0 would find nothing.
SnmpDev* FindByName(const char* hostName, uint16_t port)
{
    for (SnmpDev* dev = g_snmp.devices; dev; dev = dev->next) {
        if (std::strcmp(dev->hostName, hostName) == 0 && dev->address.GetPort() == port)
            return dev;
    }
    return nullptr;
}

CSnmpSession* SessionFor(const CIPAddress& address)
{
    return address.GetFamily() == IPADDR_V6 ? g_snmp.session6 : g_snmp.session4;
}

// Forgets the device's target with its SNMPv3 state and makes a new one from the record.
void NewTarget(SnmpDev* dev)
{
    if (dev->target) {
        // Both clean-up calls need the old target, so they come before it is destroyed.
        SNMPTargetResetUSM(dev->target);
        ClearDiscoveryUserName(dev->target, dev);
        SNMPTargetDestroy(dev->target);
        dev->target = nullptr;
    } else {
        XTRACE("xSnmpDevRenew", "Missing target!");
    }
    dev->userRegistered = 0;
    dev->paused = 0;
    dev->session = SessionFor(dev->address);
    // The target is built from the record's access data and address, so callers store new ones
    // before they call NewTarget.
    dev->target = SNMPTargetCreate(&dev->access, dev->address);
}

// Frees a node and all below it, but not its siblings, and leaves the link that points to it; the
// caller unlinks it first. The recursion is as deep as the longest OID below the node.
void FreeSubtree(SnmpOidNode* node)
{
    for (SnmpOidNode* child = node->child; child;) {
        SnmpOidNode* next = child->next;
        FreeSubtree(child);
        child = next;
    }
    // The index holds plain pointers to the children freed above; deleting it frees just the map.
    delete node->childIndex;
    delete node->get;
    delete node->getNext;
    delete node->oid;
    delete node;
}

// Expects a device that is already out of the list and whose target is destroyed; neither is done
// here. The SET community is overwritten before the memory goes back to the heap.
void FreeDevice(SnmpDev* dev)
{
    OidTreeFree(dev->tree);
    dev->tree = nullptr;
    SnmpQueueFree(&dev->getQueue, false);
    SnmpQueueFree(&dev->getNextQueue, false);
    SnmpQueueFree(&dev->setQueue, false);
    SnmpTrapRegFreeAll(dev);
    delete dev->applications;
    // room for a joined write login
    SecureZeroMemory(dev->setCommunity, sizeof dev->setCommunity);
    delete dev;
}

// A party list stays on its node after the last party has left, so the count decides, not the
// pointer.
bool HasParties(const SnmpOidNode* node)
{
    return (node->get && node->get->GetCount() > 0) || (node->getNext && node->getNext->GetCount() > 0);
}

// Tells equal from different and gives no order. A party is identified by window and context
// together; its callback plays no part.
int PartyCompare(const void* data, const void* key, uint32_t)
{
    const SnmpInterestedParty* a = static_cast<const SnmpInterestedParty*>(data);
    const SnmpInterestedParty* b = static_cast<const SnmpInterestedParty*>(key);
    return a->window == b->window && a->context == b->context ? 0 : 1;
}

// The device of a registration or unregistration, with the lock held.
SnmpDev* FindForRegistration(const char* hostName, const CIPAddressPort& address)
{
    return SnmpGetDev(hostName, address, false, nullptr);
}

}  // namespace

// --- interested parties and applications ---

CListRequest::CListRequest() : countdown(0)
{
    // The list destroys its parties with xUtilFree, which is why AddInterestedParty allocates them
    // with calloc and not with new.
    xUtilListSetDestroyFn(m_list, xUtilFree);
    xUtilListSetCompareFn(m_list, PartyCompare);
}

SnmpInterestedParty* CListRequest::FindInterestedParty(HWND window, void* context) const
{
    SnmpInterestedParty key = {window, context, nullptr};
    return static_cast<SnmpInterestedParty*>(xUtilListFind(m_list, &key, 0));
}

SnmpInterestedParty* CListRequest::AddInterestedParty(HWND window, void* context, SnmpPartyCallback callback)
{
    // A repeated registration returns the listed party unchanged: the callback passed now is
    // dropped and the first one stays. One removal thus undoes any number of registrations.
    if (SnmpInterestedParty* listed = FindInterestedParty(window, context))
        return listed;
    SnmpInterestedParty* party = static_cast<SnmpInterestedParty*>(std::calloc(1, sizeof(SnmpInterestedParty)));
    if (party) {
        party->window = window;
        party->context = context;
        party->callback = callback;
        if (xUtilListAppend(m_list, party))
            return party;
        std::free(party);
    }
    XTRACE("CListRequest::AddInterestedParty", "Unable to add the interested party to SNMP OID.");
    return nullptr;
}

bool CListRequest::RemoveInterestedParty(HWND window, void* context)
{
    SnmpInterestedParty key = {window, context, nullptr};
    xUtilListRemove(m_list, &key, 0);
    // The result tells whether parties are left, not whether one was removed. Callers take false
    // as the sign that the node may go.
    if (GetCount() > 0)
        return true;
    countdown = 0;
    return false;
}

void CListRequest::Arm(uint32_t intervalMs)
{
    // Besides meaning that no poll is wanted, 0 must leave here because intervalMs - 1 would wrap
    // around below.
    if (intervalMs == 0)
        return;
    // Rounds up to ticks of 100 ms: 1 and 100 give 1, 101 gives 2, 250 gives 3. Subtracting first
    // avoids the overflow that adding 99 could cause.
    int32_t ticks = static_cast<int32_t>((intervalMs - 1) / 100 + 1);
    // The earliest wish wins for all parties of the list: a countdown of 50 drops to 10 for 1000
    // ms, while one of 5 stays. Zero counts as not armed.
    if (countdown == 0 || countdown > ticks)
        countdown = ticks;
}

// The cursor is an object of its own because its address is handed to the registering caller. It
// lives as long as this party list.
CListRequestGetNext::CListRequestGetNext() : fixedLength(0), cursor(new SnmpGetNextCursor())
{
    ObjOidInit(&cursor->oid);
    cursor->end = 0;
}

CListRequestGetNext::~CListRequestGetNext()
{
    delete cursor;
}

bool CListApplication::AddApplication(HWND window)
{
    // A window is listed once however often it is added, so a single RemoveApplication takes it
    // out.
    if (HasApplication(window))
        return true;
    if (xUtilListAppend(m_list, window))
        return true;
    XTRACE("CListApplication::AddApplication", "Unable to add the applications handle to the device.");
    return false;
}

bool CListApplication::RemoveApplication(HWND window)
{
    return xUtilListRemove(m_list, window, 0) != 0;
}

bool CListApplication::HasApplication(HWND window) const
{
    // The handles themselves are the list items, so a found null handle could not be told from a
    // miss.
    return window && xUtilListFind(m_list, window, 0) != nullptr;
}

// --- registry ---

uint16_t SnmpDevPort(uint16_t port)
{
    // 161 is the standard SNMP agent port. Port 0 and port 161 therefore name the same device.
    return port ? port : 161;
}

bool SnmpResolveHost(const char* hostName, CIPAddress* out)
{
    // Callers may ignore the result and pass the address on, as xSnmpDevAdd does; SnmpGetDev tests
    // it with IsIP. The name look-up can block, so the lock must not be held here.
    out->Clear();
    if (!hostName || !*hostName)
        return false;
    if (out->Resolve(hostName) && out->IsIP())
        return true;
    XTRACE("SnmpGetDev", "Can't resolve hostname: %s", hostName);
    return false;
}

SnmpDev* SnmpGetDev(const char* hostName, const CIPAddressPort& address, bool create, const CIPAddress* resolved)
{
    uint16_t port = SnmpDevPort(address.GetPort());
    bool named = hostName && *hostName;
    if (named) {
        if (SnmpDev* dev = FindByName(hostName, port)) {
            // A fresh address is stored in the record alone; the target still has the old one
            // until the caller renews it. An address that failed to resolve leaves the stored one
            // as it is.
            if (resolved && resolved->IsIP()) {
                dev->address = CIPAddressPort(*resolved, port);
                ForgetLastFound();
            }
            return dev;
        }
    }
    // For a name, a given resolved address replaces the caller's even when it is no IP: a name
    // that failed to resolve then neither finds nor creates a device. A name unknown so far can
    // still reach a device by its address, so two names of one host share the first one's record.
    CIPAddress search = named && resolved ? *resolved : address.Address();
    if (search.IsIP()) {
        const LastFound& last = g_lastFound;
        // The cached search must be equal in full, scope included, although the scan below is
        // laxer; a search with another scope is thus scanned anew.
        if (last.dev && last.head == g_snmp.devices && last.port == port && last.search == search &&
            last.dev->address.GetPort() == port && AddressMatches(last.dev->address, search))
            return last.dev;
        for (SnmpDev* dev = g_snmp.devices; dev; dev = dev->next) {
            if (dev->address.GetPort() == port && AddressMatches(dev->address, search)) {
                g_lastFound.dev = dev;
                g_lastFound.head = g_snmp.devices;
                g_lastFound.search = search;
                g_lastFound.port = port;
                return dev;
            }
        }
    }
    if (!create || !search.IsIP())
        return nullptr;
    // A new device has neither target nor windows. xSnmpDevAdd recognises it by exactly that and
    // completes it.
    SnmpDev* dev = new SnmpDev();
    if (named)
        std::snprintf(dev->hostName, sizeof(dev->hostName), "%s", hostName);
    dev->address = CIPAddressPort(search, port);
    dev->applications = new CListApplication();
    dev->next = g_snmp.devices;
    g_snmp.devices = dev;
    ForgetLastFound();
    return dev;
}

bool xSnmpDevAdd(const char* hostName, const CIPAddressPort& address, HWND window, const CSNMPUser* access)
{
    static const CSNMPUser s_default;
    if (!access)
        access = &s_default;
    bool named = hostName && *hostName;
    CSnmpLockGuard lock;
    // A named device is searched by name alone at first, so that it is not created from the given
    // address before its name is resolved. Without a name no name server is needed and the device
    // can be created at once.
    SnmpDev* dev = named ? FindByName(hostName, SnmpDevPort(address.GetPort()))
                         : SnmpGetDev(nullptr, address, true, nullptr);
    if (!dev && named) {
        // The name server may be slow: never ask it with the lock held.
        lock.Unlock();
        CIPAddress resolved;
        SnmpResolveHost(hostName, &resolved);
        lock.Lock();
        // Another thread may have added the device while the lock was free, so this searches again
        // before it creates.
        dev = SnmpGetDev(hostName, address, true, &resolved);
    }
    bool listed = false;
    if (!dev) {
        char text[UTIL_IPADDRESS_TEXT_SIZE];
        XTRACE("xSnmpDevAdd", "Missing device object of %s %s!", HostOrIp(hostName), AddressText(address, text));
    } else if (!dev->target && dev->applications->GetCount() == 0) {
        // The first window sets the access data, which must be in the record before the target is
        // built from it.
        dev->access = *access;
        dev->session = SessionFor(dev->address);
        dev->target = SNMPTargetCreate(&dev->access, dev->address);
        listed = dev->applications->AddApplication(window);
    } else {
        listed = dev->applications->AddApplication(window);
        // The access data belongs to the device, so a later window with a different login changes
        // it for all windows. The name is only marked for resolving, because the lock is held
        // here.
        if (dev->access != *access)
            SnmpDevRenewLocked(dev, access, true);
    }
    return listed;
}

void xSnmpDevRemove(const char* hostName, const CIPAddressPort& address, HWND window)
{
    CSnmpLockGuard lock;
    SnmpDev* dev = SnmpGetDev(hostName, address, false, nullptr);
    if (!dev) {
        char text[UTIL_IPADDRESS_TEXT_SIZE];
        XTRACE("xSnmpDevRemove", "Missing device object of %s %s!", HostOrIp(hostName), AddressText(address, text));
        return;
    }
    dev->applications->RemoveApplication(window);
    // With the last window go all parties, queued requests and trap registrations of the device.
    // Value and cursor pointers handed out by the registrations are invalid from here on.
    if (dev->applications->GetCount() == 0) {
        if (dev->target) {
            SNMPTargetResetUSM(dev->target);
            ClearDiscoveryUserName(dev->target, dev);
            SNMPTargetDestroy(dev->target);
            dev->target = nullptr;
        }
        dev->userRegistered = 0;
        dev->paused = 0;
        // Walking the links instead of the devices treats the head of the list like any other
        // place.
        for (SnmpDev** link = &g_snmp.devices; *link; link = &(*link)->next) {
            if (*link == dev) {
                *link = dev->next;
                break;
            }
        }
        ForgetLastFound();
        FreeDevice(dev);
    }
}

// Takes no lock itself. The head is read anew each round, since the device before it is already
// freed.
void SnmpDevFreeAll()
{
    ForgetLastFound();
    while (SnmpDev* dev = g_snmp.devices) {
        g_snmp.devices = dev->next;
        if (dev->target) {
            SNMPTargetResetUSM(dev->target);
            ClearDiscoveryUserName(dev->target, dev);
            SNMPTargetDestroy(dev->target);
        }
        FreeDevice(dev);
    }
}

void SnmpDevRenewLocked(SnmpDev* dev, const CSNMPUser* access, bool resolveAgain)
{
    // The trial follows the registrations of the user; a community target made none, so a
    // device that changes over to SNMPv3 starts with the first protocol.
    bool usmBefore = dev->target && dev->target->get_type() == SnmpTarget::type_utarget;
    // The copy is taken before dev->access is overwritten, so access may point to that very field.
    // Null keeps the present login and just rebuilds the target.
    CSNMPUser copy(access ? *access : dev->access);
    dev->access = copy;
    NewTarget(dev);
    // Successive renewals of an SNMPv3 device alternate authTrial: 0, 254, 0, 254; 255 also goes
    // back to 0. Another value is traced and kept. With engineClass set, the trial is left alone.
    if (dev->engineClass == 0 && usmBefore) {
        if (dev->authTrial == 0)
            dev->authTrial = 254;
        else if (dev->authTrial == 254 || dev->authTrial == 255)
            dev->authTrial = 0;
        else
            XTRACE("xSnmpDevRenew", "Not supported: %d", dev->authTrial);
    }
    if (resolveAgain && dev->hostName[0])
        dev->resolvePending = 1;
}

void xSnmpDevRenew(const char* hostName, const CIPAddressPort& address, void*, const CSNMPUser* access)
{
    bool named = hostName && *hostName;
    CIPAddress resolved;
    // Resolved before the lock is taken. On failure the device is still found by name and is
    // renewed with its stored address.
    if (named)
        SnmpResolveHost(hostName, &resolved);
    CSnmpLockGuard lock;
    SnmpDev* dev = SnmpGetDev(hostName, address, false, named ? &resolved : nullptr);
    if (dev) {
        SnmpDevRenewLocked(dev, access, false);
    } else {
        char text[UTIL_IPADDRESS_TEXT_SIZE];
        XTRACE("xSnmpDevRenew", "Missing device object of %s %s!", HostOrIp(hostName), AddressText(address, text));
    }
}

void SnmpResolvePending()
{
    struct Pending {
        char name[256];
        uint16_t port;
    };
    // One call handles up to 16 devices; further ones keep their mark for the next call.
    Pending pending[16];
    int count = 0;
    CSnmpLockGuard lock;
    for (SnmpDev* dev = g_snmp.devices; dev && count < 16; dev = dev->next) {
        if (dev->resolvePending) {
            dev->resolvePending = 0;
            // Names and ports are copied because a device may be freed once the lock is released.
            // The copy reads 256 bytes, so hostName must be at least that long.
            std::memcpy(pending[count].name, dev->hostName, sizeof(pending[count].name));
            pending[count].port = dev->address.GetPort();
            ++count;
        }
    }
    lock.Unlock();
    for (int i = 0; i < count; ++i) {
        CIPAddress resolved;
        // The mark is already cleared, so the device keeps its old address and target until a
        // later renewal marks it again.
        if (!SnmpResolveHost(pending[i].name, &resolved))
            continue;
        CSnmpLockGuard relock;
        SnmpDev* dev = FindByName(pending[i].name, pending[i].port);
        // An unchanged address keeps the target and with it the SNMPv3 state. The device is
        // searched again by name because it may have been removed during the look-up.
        if (dev && dev->address.Address() != resolved) {
            dev->address = CIPAddressPort(resolved, pending[i].port);
            ForgetLastFound();
            NewTarget(dev);
        }
    }
}

void SnmpDevSetCommunity(SnmpDev* dev, const char* community)
{
    // Null clears the community; a text longer than the field is cut.
    std::snprintf(dev->setCommunity, sizeof(dev->setCommunity), "%s", community ? community : "");
}

void xSnmpDevFlushRequests(const char* hostName, const CIPAddressPort& address)
{
    CSnmpLockGuard lock;
    if (SnmpDev* dev = SnmpGetDev(hostName, address, false, nullptr)) {
        SnmpQueueFree(&dev->getQueue, false);
        SnmpQueueFree(&dev->getNextQueue, false);
        SnmpQueueFree(&dev->setQueue, false);
    }
}

bool xSnmpGetHostname(const CIPAddressPort& address, char* buffer, size_t size)
{
    bool ok = false;
    CSnmpLockGuard lock;
    SnmpDev* dev = SnmpGetDev(nullptr, address, false, nullptr);
    if (dev && dev->hostName[0] && buffer) {
        size_t n = std::strlen(dev->hostName);
        // The end mark needs a place too: a name of 10 characters takes a buffer of 11. A buffer
        // that is too small is left untouched.
        if (n < size) {
            std::memcpy(buffer, dev->hostName, n + 1);
            ok = true;
        } else {
            XTRACE("xSnmpGetHostname", "The buffer is too small for the host name");
        }
    }
    return ok;
}

// --- OID tree ---

SnmpOidNode* OidTreeInsert(const ObjOid* oid, SnmpDev* dev, bool create, int kind)
{
    // Serves as look-up as well: without create the walk ends with null at the first missing
    // level.
    if (!oid || !dev || oid->length <= 0 || oid->length > OBJ_OID_MAX)
        return nullptr;
    SnmpOidNode** level = &dev->tree;
    SnmpOidNode* parent = nullptr;
    SnmpOidNode* node = nullptr;
    bool created = false;
    for (int pos = 0; pos < oid->length;) {
        uint32_t sub = 0;
        int used = BerDecodeSubId(oid->ber + pos, oid->length - pos, &sub);
        // Zero means the coding is broken. Going on would not advance pos, and the loop would not
        // end.
        if (used == 0)
            return nullptr;
        pos += used;
        node = FindOnLevel(parent, *level, sub);
        if (!node) {
            if (!create)
                return nullptr;
            node = new SnmpOidNode();
            node->subId = sub;
            // New nodes go to the front, so siblings stand in order of creation, newest first, not
            // by sub-id.
            node->next = *level;
            *level = node;
            // Without this entry the next look-up through the index would miss the node and a
            // second one would be made for the same sub-id.
            if (parent && parent->childIndex)
                parent->childIndex->nodes[sub] = node;
            created = true;
        }
        parent = node;
        level = &node->child;
    }
    // The party list is made even without create, provided the node exists; xSnmpMoveGetNextValue
    // relies on this.
    if (kind == SNMP_TREE_GET && !node->get)
        node->get = new CListRequestGet();
    else if (kind == SNMP_TREE_GETNEXT && !node->getNext)
        node->getNext = new CListRequestGetNext();
    // The node at the end of the path gets its library OID, inner nodes do not. An inner node gets
    // one when it is registered itself later, which the second condition covers.
    if (created || (create && !node->oid)) {
        // The first coded sub-id joins two arcs, as 43 stands for 1.3, so an OID can have one arc
        // more than it has bytes.
        uint32_t arcs[OBJ_OID_MAX + 1];
        size_t n = ObjOidToSubIds(oid, arcs, OBJ_OID_MAX + 1);
        delete node->oid;
        node->oid = new Oid(arcs, n);
    }
    return node;
}

// Removes the node of oid, and the nodes above it that served no other purpose, after its last
// party has left. Expects an OID whose length OidTreeInsert has accepted: a sub-id takes at least
// one byte, so the path then fits the arrays.
void OidTreePrune(SnmpDev* dev, const ObjOid* oid)
{
    SnmpOidNode* path[OBJ_OID_MAX];
    SnmpOidNode** links[OBJ_OID_MAX];
    int depth = 0;
    SnmpOidNode** level = &dev->tree;
    for (int pos = 0; pos < oid->length;) {
        uint32_t sub = 0;
        int used = BerDecodeSubId(oid->ber + pos, oid->length - pos, &sub);
        if (used == 0)
            return;
        pos += used;
        // The list is walked even where an index exists, because unlinking needs the link that
        // points to the node, not just the node.
        SnmpOidNode** link = level;
        while (*link && (*link)->subId != sub)
            link = &(*link)->next;
        if (!*link)
            return;
        links[depth] = link;
        path[depth++] = *link;
        level = &(*link)->child;
    }
    // A node with children is still part of the path to other OIDs and stays.
    if (depth == 0 || path[depth - 1]->child)
        return;
    int cut = 0;
    for (int i = 0; i < depth; ++i) {
        const SnmpOidNode* node = path[i];
        bool several = node->child && node->child->next;
        // cut ends up just behind the deepest node that must stay. On a path a, b, c, d where b
        // has a party or a second child and c and d have neither, cut becomes 2 and c goes
        // together with d.
        if (HasParties(node) || several)
            cut = i + 1;
    }
    if (cut >= depth)
        return;
    SnmpOidNode* top = path[cut];
    // The index must forget the node before it is freed, or FindOnLevel would return a dangling
    // pointer.
    if (cut > 0 && path[cut - 1]->childIndex)
        path[cut - 1]->childIndex->nodes.erase(top->subId);
    *links[cut] = top->next;
    top->next = nullptr;
    FreeSubtree(top);
}

void OidTreeFree(SnmpOidNode* node)
{
    // Frees the given node and its later siblings with all below them, unlike FreeSubtree, which
    // stops at one node.
    while (node) {
        SnmpOidNode* next = node->next;
        FreeSubtree(node);
        node = next;
    }
}

// --- registration ---

namespace {

// Finds or makes the node of oid with a party list of the kind, adds (window, context) and
// arms the countdown. The caller holds the lock; null (traced) on failure.
CListRequest* RegisterParty(const char* function, int kind, const ObjOid* oid, const char* hostName,
                            const CIPAddressPort& address, uint32_t intervalMs, HWND window, void* context,
                            SnmpOidNode** nodeOut)
{
    SnmpDev* dev = FindForRegistration(hostName, address);
    if (!dev)
        return nullptr;
    SnmpOidNode* node = OidTreeInsert(oid, dev, true, kind);
    if (!node) {
        char text[OBJ_OID_TEXT_MAX];
        xSnmpOidToText(oid, text, sizeof(text));
        XTRACE(function, "(0x%08x) Missing mon object   %s<<<<", Hex32(context), text);
        return nullptr;
    }
    CListRequest* parties = kind == SNMP_TREE_GET ? static_cast<CListRequest*>(node->get) : node->getNext;
    // No callback is set, so MonResultApply reports such a party's context for the packet's window
    // instead of calling it.
    if (!parties->AddInterestedParty(window, context, nullptr))
        return nullptr;
    parties->Arm(intervalMs);
    // Passes on the list's countdown, not this caller's interval, since an earlier party may have
    // armed a shorter one.
    if (intervalMs != 0)
        SnmpCountdownArmed(parties->countdown);
    // A countdown of 1 comes from an interval of 1 to 100 ms, or was already due at the next tick.
    if (kind == SNMP_TREE_GETNEXT && parties->countdown == 1)
        SnmpWalkStepArmed(dev, oid);
    *nodeOut = node;
    return parties;
}

bool CheckOid(const char* function, const ObjOid* oid, void* context)
{
    if (oid && oid->length != 0)
        return true;
    XTRACE(function, "(0x%08x) Missing OID: %#010x", Hex32(context), Hex32(oid));
    return false;
}

}  // namespace

VarValue* xSnmpRegisterObj(const ObjOid* oid, const char* hostName, const CIPAddressPort& address, const CSNMPUser*,
                           const char*, uint32_t intervalMs, HWND window, void* context)
{
    if (!CheckOid("xSnmpRegisterObj", oid, context))
        return nullptr;
    CSnmpLockGuard lock;
    SnmpOidNode* node = nullptr;
    bool ok = RegisterParty("xSnmpRegisterObj", SNMP_TREE_GET, oid, hostName, address, intervalMs, window, context, &node);
    // Points into the tree node and is shared by all its parties. It is valid until the node is
    // pruned or the device removed, and reading it needs the lock like the rest of the tree.
    return ok ? &node->value : nullptr;
}

SnmpGetNextCursor* xSnmpRegisterGetNextObj(const ObjOid* oid, const char* hostName, const CIPAddressPort& address,
                                           const CSNMPUser*, const char*, uint32_t intervalMs, HWND window,
                                           void* context)
{
    if (!CheckOid("xSnmpRegisterGetNextObj", oid, context))
        return nullptr;
    if (oid->fixedLength == 0) {
        XTRACE("xSnmpRegisterGetNextObj", "(%#010x) Missing length of first part of OID", Hex32(context));
        return nullptr;
    }
    CSnmpLockGuard lock;
    SnmpOidNode* node = nullptr;
    SnmpGetNextCursor* result = nullptr;
    if (RegisterParty("xSnmpRegisterGetNextObj", SNMP_TREE_GETNEXT, oid, hostName, address, intervalMs, window,
                      context, &node)) {
        // The column length is kept once per node, so the latest registration sets it for all
        // parties.
        node->getNext->fixedLength = oid->fixedLength;
        result = node->getNext->cursor;
    }
    return result;
}

namespace {

// The node of oid on the device a party leaves, with the lock held; null when there is none. A
// missing device is traced (with the context when traceContext) unless the layer is stopping.
SnmpOidNode* FindForUnregistration(const char* function, const ObjOid* oid, const char* hostName,
                                   const CIPAddressPort& address, bool traceContext, void* context,
                                   SnmpDev** devOut)
{
    SnmpDev* dev = FindForRegistration(hostName, address);
    if (!dev) {
        if (!g_snmp.stopping) {
            char prefix[16] = "";
            if (traceContext)
                snprintf(prefix, sizeof(prefix), "(0x%08x) ", Hex32(context));
            char text[UTIL_IPADDRESS_TEXT_SIZE];
            XTRACE(function, "%sNo device found for %s %s", prefix, HostOrIp(hostName), AddressText(address, text));
        }
        return nullptr;
    }
    *devOut = dev;
    // With neither create nor a kind this is a pure search that adds no node and no party list.
    return OidTreeInsert(oid, dev, false, SNMP_TREE_NONE);
}

}  // namespace

void xSnmpUnregObj(const ObjOid* oid, const char* hostName, const CIPAddressPort& address, HWND window, void* context)
{
    if (!oid)
        return;
    CSnmpLockGuard lock;
    SnmpDev* dev = nullptr;
    if (SnmpOidNode* node = FindForUnregistration("xSnmpUnregObj", oid, hostName, address, true, context, &dev)) {
        // the node lives while it has parties of either kind
        bool columnParties = node->getNext && node->getNext->GetCount() > 0;
        // The removal comes before the test of columnParties, so the party leaves even when column
        // parties keep the node.
        if (node->get && !node->get->RemoveInterestedParty(window, context) && !columnParties) {
            // Cleared before pruning because a node with children survives it, and a later
            // registration would otherwise start with the old value.
            node->value.Clear();
            OidTreePrune(dev, oid);
        }
    }
}

void xSnmpUnregGetNextObj(const ObjOid* oid, const char* hostName, const CIPAddressPort& address, HWND window,
                          void* context)
{
    if (!oid)
        return;
    CSnmpLockGuard lock;
    SnmpDev* dev = nullptr;
    if (SnmpOidNode* node =
            FindForUnregistration("xSnmpUnregGetNextObj", oid, hostName, address, false, context, &dev)) {
        if (node->getNext && !node->getNext->RemoveInterestedParty(window, context)) {
            // The column's state is reset even if Get parties keep the node, so the next walk does
            // not begin with an old end mark.
            node->getNext->cursor->end = 0;
            node->getNext->cursor->value.Clear();
            // node->value belongs to the Get parties and must stay while there are any.
            if (!node->get || node->get->GetCount() == 0) {
                node->value.Clear();
                OidTreePrune(dev, oid);
            }
        }
    }
}

bool xSnmpMoveGetNextValue(const ObjOid* target, const ObjOid* source, const char* hostName,
                           const CIPAddressPort& address)
{
    // Takes no lock, unlike the registrations above; the caller holds it.
    SnmpDev* dev = SnmpGetDev(hostName, address, false, nullptr);
    if (!dev)
        return false;
    // both as GetNext nodes: a row's Get node gets its (empty) column list here
    SnmpOidNode* to = OidTreeInsert(target, dev, false, SNMP_TREE_GETNEXT);
    SnmpOidNode* from = OidTreeInsert(source, dev, false, SNMP_TREE_GETNEXT);
    for (const ObjOid* oid : {target, source}) {
        SnmpOidNode* node = oid == target ? to : from;
        if (!node || !node->getNext) {
            char text[OBJ_OID_TEXT_MAX] = "";
            if (oid)
                xSnmpOidToText(oid, text, sizeof(text));
            XTRACE("xSnmpMoveGetNextValue", "OID is not registered %s<<<<", text);
            return false;
        }
    }
    // The latest value of the source column's walk becomes the value that the target's Get parties
    // read, without a request of its own.
    to->value.CopyFrom(from->getNext->cursor->value);
    return true;
}
