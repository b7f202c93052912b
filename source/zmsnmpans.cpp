// Answers, time-outs and traps: matching bindings to queued entries, values into result
// packets per window, posting copies to the windows, trap registrations and classification,
// the values applied in the GUI thread, and the SETs of single values.
#include "source/zmsnmpans.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "source/zmsnmpdev.h"
#include "source/zmsnmpusm.h"
#include "util/utrace.h"

// Turns what the sessions deliver into packets for windows. An answer goes from
// callback_OnResponse to DecodeResponse, which finds the device under the SNMP lock; DecodePdu
// matches the bindings to queued entries, and MonCallbacksDoAll hands out one packet per window,
// posted after the lock is released. The window applies the values to the OID tree with
// MonResultApply or MonResultApplyAll and frees the packet with xSnmpPacketFree, which lets a walk
// go on. Traps go through DecodeTrap and the device's registrations. xSnmpSetObj queues a SET,
// whose callback runs when its answer is decoded.
UTIL_TRACE_MODULE("zmsnmp.cpp", "Skyra")

namespace {

// Compares the encoded bytes and leaves fixedLength out, so the same OID matches whether or not a
// column is marked in it.
bool SameCoded(const ObjOid* a, const ObjOid* b)
{
    return a->length == b->length && std::memcmp(a->ber, b->ber, static_cast<size_t>(a->length)) == 0;
}

void CopyCoded(ObjOid* to, const ObjOid* from)
{
    // A null source leaves an empty OID of length 0. Trap and GET values have no requested OID,
    // and a trap registration by numbers has no trap OID.
    ObjOidInit(to);
    if (!from)
        return;
    to->fixedLength = from->fixedLength;
    to->length = from->length;
    std::memcpy(to->ber, from->ber, sizeof(to->ber));
}

void AppendVar(SnmpPacket* packet, const ObjOid* received, const ObjOid* requested, const VarValue& value)
{
    SnmpPacketVar* var = new SnmpPacketVar();
    CopyCoded(&var->received, received);
    CopyCoded(&var->requested, requested);
    var->value.CopyFrom(value);
    if (!packet->values) {
        packet->values = var;
    } else {
        // lastValue is a shortcut to the tail. If it is missing while values exist, the tail is
        // searched once; later appends go straight to it.
        if (!packet->lastValue)
            for (packet->lastValue = packet->values; packet->lastValue->next;)
                packet->lastValue = packet->lastValue->next;
        packet->lastValue->next = var;
    }
    packet->lastValue = var;
}

void FreeVars(SnmpPacketVar* var)
{
    while (var) {
        SnmpPacketVar* next = var->next;
        delete var;
        var = next;
    }
}

void FreePacket(SnmpPacket* packet)
{
    SnmpPacketClearValues(packet);
    delete packet;
}

SnmpDev* DeviceOf(const SnmpPacket* packet)
{
    // No host name is passed, so the packet's address and port alone decide which device is found.
    return SnmpGetDev(nullptr, packet->address, false, nullptr);
}

// The callback data of a request is the address of its queue inside the device. It is only
// compared, not read, so a pointer that is none of this device's three queues gives -1.
int KindOf(const SnmpDev* dev, const void* header)
{
    if (header == &dev->getQueue)
        return SNMP_KIND_GET;
    if (header == &dev->getNextQueue)
        return SNMP_KIND_GETNEXT;
    if (header == &dev->setQueue)
        return SNMP_KIND_SET;
    return -1;
}

SnmpRequestQueue* QueueOf(SnmpDev* dev, int kind)
{
    // Kinds other than GET and GETNEXT end at the SET queue, so callers must rule out -1 first.
    return kind == SNMP_KIND_GET ? &dev->getQueue : kind == SNMP_KIND_GETNEXT ? &dev->getNextQueue : &dev->setQueue;
}

bool Printable(const SnmpValueBytes& bytes)
{
    // An empty string passes and is stored as text; a single line feed (0x0A) makes SetValue keep
    // the whole value as octets.
    for (unsigned char c : bytes) {
        if (c < 0x20 || c > 0x7F)
            return false;
    }
    return true;
}

SnmpDev* FindAnswering(SnmpPacket* head, const SnmpTarget& target, const char* function)
{
    // Filled in even when no device is found. The later lookups by packet and the posted packets
    // rely on this address.
    head->address = SnmpAddressFromUdp(target.address());
    SnmpDev* dev = DeviceOf(head);
    if (!dev)
        XTRACE(function, "Device: %s; device not found in chain\n", target.address().get_printable().c_str());
    return dev;
}

// An error names another binding: the entry of this one is released without a value.
void ReleaseEntry(SnmpPacket* packet, const Pdu& pdu, const Vb& vb, int position)
{
    SnmpDev* dev = DeviceOf(packet);
    ObjOid coded;
    if (!dev || !SnmpOidFromLib(vb.get_oid(), &coded))
        return;
    SnmpRequestQueue* queue = QueueOf(dev, packet->kind);
    for (SnmpRequestEntry* entry = queue->head; entry; entry = entry->next) {
        if (entry->done || entry->requestId != pdu.get_request_id())
            continue;
        if (packet->kind == SNMP_KIND_GET && SameCoded(&entry->oid, &coded)) {
            // Positions in a PDU count from 1, so -1 matches no binding in SnmpDecodeVarBindOf.
            // The entry stays in the queue and is not marked done.
            entry->position = -1;
            return;
        }
        if (packet->kind == SNMP_KIND_GETNEXT && entry->position == position) {
            // The first fixedLength bytes are the column part of the requested OID. A binding
            // outside the column finishes the entry; one inside leaves it undone.
            bool inColumn = coded.length >= entry->oid.fixedLength &&
                            std::memcmp(coded.ber, entry->oid.ber, static_cast<size_t>(entry->oid.fixedLength)) == 0;
            if (!inColumn)
                entry->done = 1;
            return;
        }
        if (packet->kind == SNMP_KIND_SET && *entry->libOid == vb.get_oid()) {
            // A tooBig error with index 0 names no binding, so DecodePdu sends each valid binding
            // of the PDU here and each matching SET entry gets the mark.
            if (pdu.get_error_status() == SNMP_ERROR_TOO_BIG)
                entry->blocked = -1;
            return;
        }
    }
}


const uint32_t kStandardTraps[] = {1, 3, 6, 1, 6, 3, 1, 1, 5};
constexpr size_t kStandardTrapArcs = sizeof(kStandardTraps) / sizeof(kStandardTraps[0]);

// coldStart to egpNeighborLoss: the generic number 0 to 5, else -1.
int StandardTrap(const Oid& id)
{
    if (id.len() != kStandardTrapArcs + 1)
        return -1;
    for (size_t i = 0; i < kStandardTrapArcs; ++i) {
        if (id[i] != kStandardTraps[i])
            return -1;
    }
    uint32_t last = id[kStandardTrapArcs];
    // 1.3.6.1.6.3.1.1.5.3 has the nine fixed arcs plus a last arc of 3 and gives 2, the generic
    // number of linkDown. A last arc of 0 or 7 gives -1.
    return last >= 1 && last <= 6 ? static_cast<int>(last) - 1 : -1;
}

bool IsTrapByOid(const SnmpTrapReg* reg)
{
    // An empty OID marks a registration by generic and specific number.
    return reg->trapOid.length != 0;
}

SnmpDev* DeviceForRegistration(const char* hostName, const CIPAddressPort& address)
{
    return SnmpGetDev(hostName, address, false, nullptr);
}

// Classifies a notification of a device with trap registrations and posts it to the windows
// of the registration it reaches. Registrations by OID are compared whatever the order of the
// registrations; an OID that none of them names goes on as enterprise-specific, so that it
// never reaches a registration by the numbers 0 (coldStart).
bool SnmpTrapClassify(SnmpDev* dev, Pdu& pdu, SnmpPacket* head)
{
    Oid id;
    // BER packs the first two arcs into one byte, so an ID with fewer than two arcs cannot be a
    // valid notification OID.
    if (!pdu.get_notify_id(id) || id.len() < 2) {
        XTRACE("DecodeTrap", "Invalid notify ID!");
        return false;
    }
    SnmpTrapReg* reg = nullptr;
    int generic = StandardTrap(id);
    int specific = 0;
    if (generic == 4)
        dev->timeoutCount = 10;  // authenticationFailure: no further discovery requests
    if (generic < 0) {
        // Only notifications outside the standard six are looked up by OID; a standard one is
        // looked up by its generic number below.
        ObjOid coded;
        if (SnmpOidFromLib(id, &coded))
            reg = SnmpTrapRegFind(dev, &coded, 0, 0);
    }
    if (!reg && generic < 0) {
        // 6 is enterpriseSpecific in SNMPv1. An ID ending in .0.7 that no registration names by
        // OID is looked up as generic 6, specific 7.
        generic = 6;
        specific = static_cast<int>(id[id.len() - 1]);
    }
    if (!reg)
        reg = SnmpTrapRegFind(dev, nullptr, generic, specific);
    if (!reg)
        return true;  // no window waits for it
    // The key of the registration is stored, not the ID received, because MonCallbacksDoAll finds
    // the registration again by exactly these three fields.
    CopyCoded(&head->trapOid, &reg->trapOid);
    head->trapGeneric = reg->generic;
    head->trapSpecific = reg->specific;
    DecodePdu(head, pdu);
    MonCallbacksDoAll(head);
    return true;
}

// Appends a context to the list unless it is listed.
void AppendContext(SnmpContextNode** list, void* context)
{
    // link stops at the null pointer that ends the list, so a new context goes to the end and the
    // order is that of first appearance. A context listed once is not added again, however many
    // values concern it.
    SnmpContextNode** link = list;
    for (; *link; link = &(*link)->next) {
        if ((*link)->context == context)
            return;
    }
    *link = new SnmpContextNode{context, nullptr};
}

void ApplyGet(SnmpContextNode** contexts, SnmpDev* dev, const SnmpPacketVar* value, const SnmpPacket* packet)
{
    // The interest may have ended while the packet waited in the window's message queue; the value
    // is then dropped.
    SnmpOidNode* node = OidTreeInsert(&value->received, dev, false, SNMP_TREE_NONE);
    if (!node || !node->get || node->get->GetCount() == 0)
        return;
    node->value.CopyFrom(value->value);
    for (uint32_t i = 0; i < node->get->GetCount(); ++i) {
        auto* party = static_cast<SnmpInterestedParty*>(node->get->GetAt(i));
        // A callback runs at once, whatever the packet's window, and with the SNMP lock held by
        // ApplyValues. Parties without one are collected for the caller if they belong to this
        // window.
        if (party->callback)
            party->callback(party->window, &packet->address, party->context, packet->errorStatus);
        else if (party->window == packet->window)
            AppendContext(contexts, party->context);
    }
}

void ApplyGetNext(SnmpContextNode** contexts, SnmpDev* dev, const SnmpPacketVar* value, const SnmpPacket* packet)
{
    // The node is that of the OID asked for; the received OID is the next instance and serves as
    // the new cursor position.
    SnmpOidNode* node = OidTreeInsert(&value->requested, dev, false, SNMP_TREE_NONE);
    if (!node || !node->getNext || node->getNext->GetCount() == 0)
        return;
    SnmpGetNextCursor* cursor = node->getNext->cursor;
    // a walk that does not advance (endOfMibView, an agent that answers the same OID) ends
    bool inColumn = value->received.length > 0 && xSnmpOidEqual(&value->received, &value->requested, true) &&
                    xSnmpOidCompare(&value->received, &value->requested) > 0;
    // In the column ending in .2.2.1.2, a step from instance .1 to .2 moves the cursor. An answer
    // from the next column, .2.2.1.3.1, sets end instead.
    if (inColumn) {
        cursor->end = 0;
        cursor->value.CopyFrom(value->value);
        CopyCoded(&cursor->oid, &value->received);
    } else {
        // cursor->oid is not touched here and keeps the last position reached inside the column.
        cursor->end = 1;
        cursor->value.Clear();
    }
    // The cursor is shared by the parties of the node, but each window has its own packet, so only
    // contexts of this packet's window are collected.
    for (uint32_t i = 0; i < node->getNext->GetCount(); ++i) {
        auto* party = static_cast<SnmpInterestedParty*>(node->getNext->GetAt(i));
        if (party->window == packet->window)
            AppendContext(contexts, party->context);
    }
}

}  // namespace

// --- packets ---

void SnmpPacketInit(SnmpPacket* packet)
{
    packet->window = nullptr;
    packet->address = CIPAddressPort();
    packet->kind = SNMP_KIND_GET;
    packet->errorStatus = 0;
    ObjOidInit(&packet->trapOid);
    packet->trapGeneric = 0;
    packet->trapSpecific = 0;
    packet->values = nullptr;
    packet->lastValue = nullptr;
    packet->next = nullptr;
}

void SnmpPacketClearValues(SnmpPacket* packet)
{
    FreeVars(packet->values);
    packet->values = nullptr;
    packet->lastValue = nullptr;
    for (SnmpPacket* chained = packet->next; chained;) {
        SnmpPacket* next = chained->next;
        // Cut before the packet is freed: FreePacket comes back to this function, which would
        // otherwise free the rest of the chain that this loop still walks.
        chained->next = nullptr;
        FreePacket(chained);
        chained = next;
    }
    packet->next = nullptr;
}

SnmpPacket* xSnmpPacketCopy(const SnmpPacket* packet)
{
    if (!packet)
        return nullptr;
    SnmpPacket* copy = new SnmpPacket();
    *copy = *packet;
    // The assignment also copied the list pointers. Without these resets AppendVar would hang the
    // new values on the original's list. Chained packets are not copied.
    copy->values = nullptr;
    copy->lastValue = nullptr;
    copy->next = nullptr;
    for (const SnmpPacketVar* var = packet->values; var; var = var->next)
        AppendVar(copy, &var->received, &var->requested, var->value);
    return copy;
}

void xSnmpPacketFree(SnmpPacket* packet)
{
    if (!packet)
        return;
    // a handled GetNext answer lets the walk's next steps go
    bool walk = packet->kind == SNMP_KIND_GETNEXT;
    // Kind and address are saved first because FreePacket deletes the packet before the walk is
    // told.
    CIPAddressPort address = packet->address;
    FreePacket(packet);
    if (walk)
        SnmpWalkStepsHandedOver(address);
}

namespace {

void PostCopy(HWND window, SnmpPacket* copy)
{
    // A successful post hands the packet to the window, which has to free it. When the post fails,
    // for example because the window is gone, nobody would receive it, so it is freed here.
    if (copy && !PostMessageA(window, WM_APP_REFRESH_SNMP_PACKET, 0, reinterpret_cast<LPARAM>(copy)))
        FreePacket(copy);
}

// The copies an answer's decoding makes are posted once its round of the lock is over, so
// that the window they wake finds the lock free. Lives on the decoding thread's stack.
class DeferredPosts {
public:
    // Nested objects on one thread form a stack: the newest collects the posts, and its end makes
    // the outer one current again.
    DeferredPosts() : outer_(s_current) { s_current = this; }
    ~DeferredPosts()
    {
        // Restored before the loop, so this object no longer collects while it posts. The packets
        // go out in the order they were added.
        s_current = outer_;
        for (const auto& post : posts_)
            PostCopy(post.first, post.second);
    }
    DeferredPosts(const DeferredPosts&) = delete;
    DeferredPosts& operator=(const DeferredPosts&) = delete;

    // False when no decoding of this thread defers its posts.
    static bool Add(HWND window, SnmpPacket* copy)
    {
        if (!s_current)
            return false;
        // The list owns the packet from here until the destructor posts it.
        s_current->posts_.emplace_back(window, copy);
        return true;
    }

private:
    static thread_local DeferredPosts* s_current;
    DeferredPosts* outer_;
    std::vector<std::pair<HWND, SnmpPacket*>> posts_;
};

// One pointer per thread, so threads that decode at the same time do not collect into each other's
// lists.
thread_local DeferredPosts* DeferredPosts::s_current = nullptr;

}  // namespace

void PostSnmpPacket(const SnmpPacket* packet)
{
    // A null packet gives a null copy, and the test below then stops before packet->window is
    // read.
    SnmpPacket* copy = xSnmpPacketCopy(packet);
    if (copy && !DeferredPosts::Add(packet->window, copy))
        PostCopy(packet->window, copy);
}

namespace {

// Posts a heap packet itself, as PostSnmpPacket posts a copy.
void PostOwned(SnmpPacket* packet)
{
    // Each packet is posted alone. A remaining link would lead the receiver to free a chained
    // packet that has its own post.
    packet->next = nullptr;
    if (!DeferredPosts::Add(packet->window, packet))
        PostCopy(packet->window, packet);
}

// Posts the packet's values themselves under a copy of its header; the packet keeps none.
// Spares the decoding a copy of every value while it holds the lock.
void PostValues(SnmpPacket* packet)
{
    // The new header takes over the value list, so the packet's two pointers must be cleared or
    // both would free the same values.
    SnmpPacket* posted = new SnmpPacket(*packet);
    packet->values = nullptr;
    packet->lastValue = nullptr;
    PostOwned(posted);
}

}  // namespace

bool SnmpPacketAppend(SnmpPacket* head, HWND window, const ObjOid* received, const ObjOid* requested,
                      const VarValue& value)
{
    SnmpPacket* target = nullptr;
    // The head serves the first window, and each further one gets a packet in the chain. Values
    // for windows A, B and A leave two in the head and one in a single chained packet.
    if (!head->window || head->window == window) {
        head->window = window;
        target = head;
    } else {
        SnmpPacket** link = &head->next;
        while (*link && (*link)->window != window)
            link = &(*link)->next;
        if (!*link) {
            SnmpPacket* added = new SnmpPacket();
            *added = *head;
            added->window = window;
            // The header fields come from the head, but its lists must not be shared, or the
            // values would be freed twice.
            added->values = nullptr;
            added->lastValue = nullptr;
            added->next = nullptr;
            *link = added;
        }
        target = *link;
    }
    AppendVar(target, received, requested, value);
    return true;
}

// --- values ---

bool SnmpOidFromLib(const Oid& oid, ObjOid* coded)
{
    ObjOidInit(coded);
    if (ObjOidFromSubIds(oid.data(), oid.len(), coded))
        return true;
    XTRACE("SnmpOidFromLib", "OID dropped: %.200s", oid.get_printable().c_str());
    return false;
}

void SetValue(const Vb& vb, VarValue* value, int position)
{
    // Cleared first, so each return without a value leaves an empty one instead of the previous
    // content.
    value->Clear();
    if (!vb.valid()) {
        XTRACE("SetValue", "Can't get value for %i", position);
        return;
    }
    switch (vb.get_syntax()) {
    case SNMP_SYNTAX_INT32: {
        int32_t v = 0;
        vb.get_value(v);
        // The bit pattern is kept: -1 is stored as 4294967295, and the cast to int in the opposite
        // SetValue makes it -1 again.
        value->SetNumber(static_cast<uint32_t>(v));
        return;
    }
    case SNMP_SYNTAX_CNTR32:
    case SNMP_SYNTAX_GAUGE32:
    case SNMP_SYNTAX_TIMETICKS: {
        uint32_t v = 0;
        vb.get_value(v);
        value->SetNumber(v);
        return;
    }
    case SNMP_SYNTAX_CNTR64: {
        Counter64 v;
        vb.get_value(v);
        value->SetNumber64(v.value());
        return;
    }
    case SNMP_SYNTAX_IPADDR: {
        IpAddress ip;
        if (vb.get_value(ip) == SNMP_CLASS_SUCCESS && ip.get_ip_version() == IpAddress::version_ipv4)
            value->SetIpAddr(ip.data());
        return;
    }
    case SNMP_SYNTAX_OCTETS: {
        const SnmpValueBytes& bytes = vb.bytes();
        const char* text = reinterpret_cast<const char*>(bytes.data());
        if (Printable(bytes))
            value->SetText(text, bytes.size());
        else
            value->SetOctets(text, static_cast<uint32_t>(bytes.size()));
        return;
    }
    case SNMP_SYNTAX_OID: value->SetText(vb.oid_value().get_printable().c_str()); return;
    case SNMP_SYNTAX_OPAQUE: value->SetText(reinterpret_cast<const char*>(vb.bytes().data()), vb.bytes().size()); return;
    case SNMP_SYNTAX_NULL:
    case SNMP_SYNTAX_NOSUCHOBJECT:
    // A missing object or instance is a normal reply: the value stays empty and nothing is traced.
    case SNMP_SYNTAX_NOSUCHINSTANCE: return;
    case SNMP_SYNTAX_BITS:
        XTRACE("SetValue", "Var bind syntax is not yet supported: %i", vb.get_syntax());
        XTRACE("SetValue", "Can't get value for %i", position);
        return;
    default: XTRACE("SetValue", "Can't get value for %i", position); return;
    }
}

void SetValue(const VarValue& value, Vb* vb)
{
    switch (value.type) {
    case VAR_VOID: vb->set_null(); return;
    case VAR_UINT32: vb->set_value(static_cast<int>(value.u.num)); return;
    case VAR_STRING: vb->set_value(OctetStr(value.Text())); return;
    case VAR_OCTETS: vb->set_value(OctetStr(value.Octets()->bytes, value.Octets()->length)); return;
    default:
        XTRACE("SetValue", "Var type is not yet supported: %i", static_cast<int>(value.type));
        // The binding becomes null, so no older value in vb is sent in place of the unsupported
        // one.
        vb->set_null();
        return;
    }
}

// --- decoding ---

bool DecodeVarBind(Pdu& pdu, SnmpPacket* packet, const Vb& vb, int position)
{
    SnmpDev* dev = DeviceOf(packet);
    return dev && SnmpDecodeVarBindOf(dev, pdu, packet, vb, position);
}

bool SnmpDecodeVarBindOf(SnmpDev* dev, Pdu& pdu, SnmpPacket* packet, const Vb& vb, int position)
{
    VarValue value;
    SetValue(vb, &value, position);
    int32_t id = pdu.get_request_id();
    SnmpRequestQueue* queue = QueueOf(dev, packet->kind);
    ObjOid coded;
    // A failure does not end the decoding, because SET entries are matched by the library's own
    // OID and do not need the coded form.
    bool codedOk = SnmpOidFromLib(vb.get_oid(), &coded);
    // Written again for each GET binding decoded here, so an answer without this error also resets
    // the mark.
    if (packet->kind == SNMP_KIND_GET)
        dev->getQueue.noSuchName = pdu.get_error_status() == SNMP_ERROR_NO_SUCH_NAME;
    for (SnmpRequestEntry* entry = queue->head; entry; entry = entry->next) {
        // Request ID and position together name the entry. Entries already done are passed over,
        // so a repeated answer does not deliver the value twice.
        if (entry->done || entry->requestId != id || entry->position != position)
            continue;
        if (packet->kind == SNMP_KIND_GET) {
            // A GET answer has to repeat the OID asked for; if it differs, the entry stays undone.
            if (!codedOk || !SameCoded(&entry->oid, &coded))
                continue;
            SnmpOidNode* node = OidTreeInsert(&entry->oid, dev, false, SNMP_TREE_NONE);
            if (node && node->get) {
                for (uint32_t i = 0; i < node->get->GetCount(); ++i) {
                    auto* party = static_cast<SnmpInterestedParty*>(node->get->GetAt(i));
                    SnmpPacketAppend(packet, party->window, &entry->oid, nullptr, value);
                }
            }
        } else if (packet->kind == SNMP_KIND_GETNEXT) {
            SnmpOidNode* node = OidTreeInsert(&entry->oid, dev, false, SNMP_TREE_NONE);
            // An OID that cannot be encoded adds no value, but the entry is still marked done
            // below.
            if (codedOk && node && node->getNext) {
                // The received OID carries no column mark, so it takes the length from the
                // request; ApplyGetNext compares the two by column.
                coded.fixedLength = entry->oid.fixedLength;
                for (uint32_t i = 0; i < node->getNext->GetCount(); ++i) {
                    auto* party = static_cast<SnmpInterestedParty*>(node->getNext->GetAt(i));
                    SnmpPacketAppend(packet, party->window, &coded, &entry->oid, value);
                }
            }
        } else {
            if (*entry->libOid != vb.get_oid())
                continue;
            if (entry->setCallback) {
                // The record lives on the stack and the SNMP lock is held during the call, so the
                // callback must copy what it wants to keep and should return quickly.
                SnmpPacket record;
                SnmpPacketInit(&record);
                record.window = static_cast<HWND>(entry->setContext);
                record.address = packet->address;
                record.kind = SNMP_KIND_SET;
                record.errorStatus = pdu.get_error_status();
                entry->setCallback(entry->setArgument, &record);
            }
        }
        // The entry is marked here, not unlinked, so the queue stays intact for the loops that
        // walk it.
        entry->done = 1;
        return true;
    }
    return false;
}

int DecodePdu(SnmpPacket* packet, Pdu& pdu)
{
    int status = pdu.get_error_status();
    packet->errorStatus = status;
    int result = status;
    bool report = pdu.get_type() == SNMP_PDU_REPORT;
    for (int i = 0; i < pdu.get_vb_count(); ++i) {
        const Vb& vb = pdu.vb(i);
        // SNMP counts bindings from 1, and so do the error index and the positions stored in the
        // entries.
        int position = i + 1;
        if (!vb.valid()) {
            XTRACE("DecodePdu", "vb(%i) is invalid!", position);
            continue;
        }
        if (packet->kind == SNMP_KIND_TRAP || report) {
            ObjOid coded;
            if (!SnmpOidFromLib(vb.get_oid(), &coded))
                continue;
            VarValue value;
            SetValue(vb, &value, position);
            if (packet->kind == SNMP_KIND_TRAP) {
                // Trap values collect on the head without a window; MonCallbacksDoAll later copies
                // the whole packet for each registered window.
                AppendVar(packet, &coded, nullptr, value);
                continue;
            }
            // Each binding of a report overwrites the result, so the last one that can be encoded
            // decides what is returned.
            result = snmp_report_status(vb);
            SnmpDev* dev = DeviceOf(packet);
            SnmpOidNode* node = dev ? OidTreeInsert(&coded, dev, false, SNMP_TREE_NONE) : nullptr;
            if (node && node->get) {
                for (uint32_t k = 0; k < node->get->GetCount(); ++k) {
                    auto* party = static_cast<SnmpInterestedParty*>(node->get->GetAt(k));
                    SnmpPacketAppend(packet, party->window, &coded, nullptr, value);
                }
            }
        } else if (status == SNMP_ERROR_AUTH_ERR || status < 1 || position == pdu.get_error_index()) {
            // Decodes the bindings of an error-free answer or, after an error, the one it names.
            // With noSuchName at index 2 of three bindings, the second is decoded and the first
            // and third go to ReleaseEntry.
            DecodeVarBind(pdu, packet, vb, position);
        } else {
            ReleaseEntry(packet, pdu, vb, position);
        }
    }
    return result;
}

void MonCallbacksDoAll(SnmpPacket* packet)
{
    if (packet->kind == SNMP_KIND_TRAP) {
        // also without bindings: an SNMPv1 trap may carry none
        SnmpDev* dev = DeviceOf(packet);
        SnmpTrapReg* reg = dev ? SnmpTrapRegFind(dev, &packet->trapOid, packet->trapGeneric, packet->trapSpecific)
                               : nullptr;
        for (uint32_t i = 0; reg && i < reg->windowCount; ++i) {
            // The window field is set anew for each round, and PostSnmpPacket copies the packet
            // with it, so one decoded trap serves all registered windows.
            packet->window = reg->windows[i];
            PostSnmpPacket(packet);
        }
        SnmpPacketClearValues(packet);
        return;
    }
    // SET results have already gone to their callbacks during decoding, so there is nothing to
    // post for them.
    if (packet->kind != SNMP_KIND_GET && packet->kind != SNMP_KIND_GETNEXT) {
        SnmpPacketClearValues(packet);
        return;
    }
    if (packet->values) {
        PostValues(packet);
    } else if (!packet->next && packet->errorStatus == SNMP_ERROR_TOO_BIG) {
        // Repeated tooBig answers without values take the size from 1024 to 768, 512 and 256;
        // after that it stays and the trace is written. The limit belongs to the request kind and
        // is shared by all devices.
        int32_t& size = g_snmp.maxPduSize[packet->kind];
        if (size > 256) {
            size -= 256;
        } else {
            char text[UTIL_IPADDRESS_TEXT_SIZE];
            if (!packet->address.ToString(text, 0, false))
                text[0] = 0;
            XTRACE("MonCallbacksDoAll", "Device: %s: Too big! Can't reduce GetNext max size anymore! -> No info to data thread",
                   text);
        }
    }
    for (SnmpPacket* chained = packet->next; chained;) {
        // Read before the post, because PostOwned clears the link and gives the packet away.
        SnmpPacket* next = chained->next;
        PostOwned(chained);
        chained = next;
    }
    // The chained packets belong to the posts now; the clearing in DecodeResponse must not reach
    // them.
    packet->next = nullptr;
}

bool DecodeResponse(void* header, Pdu& pdu, SnmpTarget& target)
{
    DeferredPosts posts;  // posts when the lock below is released
    // Locals are destroyed in reverse order, so this guard must stay below posts. Swapped, the
    // packets would be posted with the lock still held.
    CSnmpLockGuard lock;
    SnmpPacket head;
    SnmpPacketInit(&head);
    SnmpDev* dev = FindAnswering(&head, target, "DecodeResponse");
    bool ok = false;
    if (dev) {
        // An answer with an error status counts too: it ends the run of time-outs that
        // DecodeResponseTimeout counts towards a renewal.
        dev->timeoutCount = 0;
        int kind = KindOf(dev, header);
        if (kind < 0) {
            XTRACE("DecodeResponse", "Unknown request type!");
        } else {
            SnmpRequestQueue* queue = QueueOf(dev, kind);
            // Read before waitCount is reset: an answer after 25 or more waits sets step to 1, one
            // after 24 sets it to 0.
            queue->step = queue->waitCount >= 25 ? 1 : 0;
            queue->sendCount = 0;
            queue->waitCount = 0;
            // The address bytes stay and only the scope ID is taken from the answer.
            if (dev->address.GetFamily() == IPADDR_V6)
                dev->address.SetIPv6(dev->address.GetIPv6(), head.address.GetScopeId());
            if (target.get_type() == SnmpTarget::type_utarget && pdu.get_error_status() == 0)
                SnmpUsmAnswered(dev, static_cast<const UTarget&>(target));
            head.kind = kind;
            DecodePdu(&head, pdu);
            MonCallbacksDoAll(&head);
            ok = true;
        }
    }
    SnmpPacketClearValues(&head);
    return ok;
}

bool DecodeResponseTimeout(SnmpTarget& target, Pdu& pdu, void* header)
{
    CSnmpLockGuard lock;
    SnmpPacket head;
    SnmpPacketInit(&head);
    SnmpDev* dev = FindAnswering(&head, target, "DecodeResponseTimeout");
    bool ok = false;
    if (dev) {
        int kind = KindOf(dev, header);
        if (kind < 0)
            XTRACE("DecodeResponseTimeout", "Unknown request type!");
        if (target.get_type() == SnmpTarget::type_utarget && USMUserMissing(dev->target))
            SnmpUsmTimedOut(dev, static_cast<const UTarget&>(target));
        if (kind >= 0) {
            // Starting from 0, the tenth time-out in a row renews the device. The count restarts
            // at 1, so the next renewal follows after nine more.
            if (++dev->timeoutCount > 9) {
                dev->timeoutCount = 1;
                SnmpDevRenewLocked(dev, nullptr, true);
            }
            bool unscoped = dev->address.GetFamily() == IPADDR_V6 && target.address().get_scope() == 0;
            // An IPv6 request without a scope ID is sent once more right here. A SET is left out,
            // since a repeated write could take effect twice.
            if (unscoped && dev->session && kind != SNMP_KIND_SET) {
                // Works on a copy because sending writes a new request ID into the PDU.
                Pdu again(pdu);
                if (kind == SNMP_KIND_GET)
                    dev->session->Get(again, target, callback_OnResponse, header);
                else
                    dev->session->GetNext(again, target, callback_OnResponse, header);
                QueueOf(dev, kind)->requestId = again.get_request_id();
            }
            ok = true;
        }
    }
    return ok;
}

bool DecodeTrap(Pdu& pdu, SnmpTarget& target)
{
    CSnmpLockGuard lock;
    SnmpPacket head;
    SnmpPacketInit(&head);
    head.kind = SNMP_KIND_TRAP;
    head.address = SnmpAddressFromUdp(target.address());
    SnmpDev* dev = DeviceOf(&head);
    if (!dev) {
        XTRACE("DecodeTrap", "Ignore source port: %i", head.address.GetPort());
        // A trap may leave the agent from a port other than the one it answers on, so a second
        // search uses 161, the standard SNMP port.
        head.address.SetPort(161);
        dev = DeviceOf(&head);
    }
    bool handled = false;
    if (dev && dev->trapRegs) {
        // the windows find the device by the packet's address
        head.address.SetPort(dev->address.GetPort());
        // No DeferredPosts object is set up here, so the copies are posted with the lock held; a
        // window that reacts at once waits for the lock until this function ends.
        handled = SnmpTrapClassify(dev, pdu, &head);
    }
    SnmpPacketClearValues(&head);
    return handled;
}

void callback_OnResponse(int reason, Snmp*, Pdu& pdu, SnmpTarget& target, void* data)
{
    std::string address = target.address().get_printable();
    switch (reason) {
    // data is the queue pointer given when the request was sent; KindOf derives the request kind
    // from it.
    case SNMP_CLASS_ASYNC_RESPONSE:
        if (pdu.get_type() == SNMP_PDU_RESPONSE)
            DecodeResponse(data, pdu, target);
        else
            DecodeReport(target, pdu);
        return;
    case SNMP_CLASS_TIMEOUT: DecodeResponseTimeout(target, pdu, data); return;
    case SNMPv3_USM_UNKNOWN_SECURITY_NAME:
        XTRACE("callback_OnResponse", "Reason: SNMPv3: USM: Unknown SecurityName: %s", address.c_str());
        DecodeResponseError(target, pdu);
        return;
    case SNMPv3_USM_UNKNOWN_ENGINEID:
        XTRACE("callback_OnResponse", "Reason: SNMPv3: USM: Unknown EngineID: %s", address.c_str());
        DecodeResponseError(target, pdu);
        return;
    default: XTRACE("callback_OnResponse", "Reason: %d: %s", reason, address.c_str()); return;
    }
}

void callback_OnTrap(int reason, Snmp*, Pdu& pdu, SnmpTarget& target, void*)
{
    if (reason == SNMP_CLASS_NOTIFICATION)
        DecodeTrap(pdu, target);
    else
        XTRACE("callback_OnTrap", "Unknown reason: %d", reason);
}

// --- trap registrations ---

SnmpTrapReg* SnmpTrapRegFind(const SnmpDev* dev, const ObjOid* trapOid, int32_t generic, int32_t specific)
{
    // A null or empty OID means a search by numbers. The two sorts of registration do not match
    // each other, so one made by OID is not found by its numbers.
    bool byOid = trapOid && trapOid->length != 0;
    for (SnmpTrapReg* reg = dev->trapRegs; reg; reg = reg->next) {
        if (IsTrapByOid(reg) != byOid)
            continue;
        if (byOid ? xSnmpOidCompare(&reg->trapOid, trapOid) == 0
                  : reg->generic == generic && reg->specific == specific)
            return reg;
    }
    return nullptr;
}

void SnmpTrapRegFreeAll(SnmpDev* dev)
{
    while (SnmpTrapReg* reg = dev->trapRegs) {
        dev->trapRegs = reg->next;
        delete reg;
    }
}

bool xSnmpTrapRegister(const char* hostName, const CIPAddressPort& address, const ObjOid* trapOid, int32_t generic,
                       int32_t specific, HWND window)
{
    CSnmpLockGuard lock;
    bool ok = false;
    SnmpDev* dev = DeviceForRegistration(hostName, address);
    if (!dev) {
        XTRACE("xSnmpTrapRegister", "No device found for %s", hostName && *hostName ? hostName : "IP:");
    } else {
        SnmpTrapReg* reg = SnmpTrapRegFind(dev, trapOid, generic, specific);
        if (!reg) {
            reg = new SnmpTrapReg();
            // A null trapOid leaves length 0, which makes this a registration by numbers.
            CopyCoded(&reg->trapOid, trapOid);
            reg->generic = generic;
            reg->specific = specific;
            SnmpTrapReg** link = &dev->trapRegs;
            while (*link)
                link = &(*link)->next;
            *link = reg;
        }
        uint32_t i = 0;
        while (i < reg->windowCount && reg->windows[i] != window)
            ++i;
        // A window already listed counts as success and is not added twice, so one
        // xSnmpTrapUnregister removes it.
        if (i < reg->windowCount) {
            ok = true;
        } else if (reg->windowCount < SNMP_TRAP_WINDOWS_MAX) {
            reg->windows[reg->windowCount++] = window;
            ok = true;
        } else {
            XTRACE("xSnmpTrapRegister", "Too many windows for one trap: %d", SNMP_TRAP_WINDOWS_MAX);
        }
    }
    return ok;
}

bool xSnmpTrapUnregister(const char* hostName, const CIPAddressPort& address, const ObjOid* trapOid, int32_t generic,
                         int32_t specific, HWND window)
{
    CSnmpLockGuard lock;
    SnmpDev* dev = DeviceForRegistration(hostName, address);
    SnmpTrapReg* reg = dev ? SnmpTrapRegFind(dev, trapOid, generic, specific) : nullptr;
    if (reg) {
        uint32_t i = 0;
        while (i < reg->windowCount && reg->windows[i] != window)
            ++i;
        if (i < reg->windowCount) {
            // Closes the gap and keeps the order. With four windows and i at 1, the two handles
            // behind it move down one place; memmove is needed because the ranges overlap.
            std::memmove(&reg->windows[i], &reg->windows[i + 1], (reg->windowCount - i - 1) * sizeof(HWND));
            --reg->windowCount;
        }
        // An empty registration is unlinked. Once the last one is gone, trapRegs is null and
        // DecodeTrap passes the device over.
        if (reg->windowCount == 0) {
            for (SnmpTrapReg** link = &dev->trapRegs; *link; link = &(*link)->next) {
                if (*link == reg) {
                    *link = reg->next;
                    break;
                }
            }
            delete reg;
        }
    }
    // True when the registration was found, even if this window was not listed in it.
    return reg != nullptr;
}

// --- GUI thread ---

void xSnmpContextListFree(SnmpContextNode* list)
{
    // Frees the nodes alone; the contexts they point to stay with their owners.
    while (list) {
        SnmpContextNode* next = list->next;
        delete list;
        list = next;
    }
}

namespace {

void ApplyValues(SnmpContextNode** contexts, const SnmpPacketVar* first, const SnmpPacketVar* end,
                 const SnmpPacket* packet)
{
    if (!contexts || !first || !packet)
        return;
    // Held over the whole range, so the device and its tree cannot change between two values while
    // other code follows the same lock.
    CSnmpLockGuard lock;
    SnmpDev* dev = DeviceOf(packet);
    for (const SnmpPacketVar* v = first; dev && v != end; v = v->next) {
        // Trap values are applied like GET values, so they have an effect where a party is
        // registered for a GET of the same OID.
        if (packet->kind == SNMP_KIND_GETNEXT)
            ApplyGetNext(contexts, dev, v, packet);
        else if (packet->kind == SNMP_KIND_GET || packet->kind == SNMP_KIND_TRAP)
            ApplyGet(contexts, dev, v, packet);
    }
}

}  // namespace

void MonResultApply(SnmpContextNode** contexts, const SnmpPacketVar* value, const SnmpPacket* packet)
{
    // The following value serves as the end mark, so exactly one value is applied;
    // MonResultApplyAll passes null and runs to the end of the list.
    ApplyValues(contexts, value, value ? value->next : nullptr, packet);
}

void MonResultApplyAll(SnmpContextNode** contexts, const SnmpPacket* packet)
{
    ApplyValues(contexts, packet ? packet->values : nullptr, nullptr, packet);
}

// --- SET ---

bool xSnmpSetObj(const ObjOid* oid, const char* hostName, const CIPAddressPort& address, void*, const char* community,
                 const VarValue* value, void* context, SnmpSetCallback callback, void* argument, bool useAccess,
                 void (*release)(void*))
{
    if (!oid || oid->length == 0) {
        XTRACE("xSnmpSetObj", "Missing OID");
        return false;
    }
    // BER packs the first two arcs into one byte, so n encoded bytes can hold n + 1 arcs.
    uint32_t arcs[OBJ_OID_MAX + 1];
    size_t count = ObjOidToSubIds(oid, arcs, OBJ_OID_MAX + 1);
    if (count == 0) {
        XTRACE("xSnmpSetObj", "Missing OID");
        return false;
    }
    CSnmpLockGuard lock;
    SnmpDev* dev = SnmpGetDev(hostName, address, false, nullptr);
    SnmpRequestEntry* entry = dev ? SnmpRequestEntryNew(nullptr, Oid(arcs, count), 0) : nullptr;
    if (entry) {
        // A missing value or a type outside this range is not copied, and the entry keeps the
        // value it was created with.
        if (value && value->type >= VAR_UINT32 && value->type <= VAR_OCTETS)
            entry->value.CopyFrom(*value);
        entry->setContext = context;
        entry->setCallback = callback;
        entry->setArgument = argument;
        entry->setRelease = release;
        SnmpQueueAppend(&dev->setQueue, entry);
        // With useAccess the community parameter is ignored and the device's own access data
        // supplies it, or "public" when that is empty.
        if (useAccess)
            SnmpDevSetCommunity(dev, dev->access.community && *dev->access.community ? dev->access.community : "public");
        else
            SnmpDevSetCommunity(dev, community);
    } else {
        char text[UTIL_IPADDRESS_TEXT_SIZE];
        if (!address.ToString(text, 0, false))
            text[0] = 0;
        XTRACE("xSnmpSetObj", "No device found for %s %s", hostName && *hostName ? hostName : "IP:", text);
    }
    // On false no entry took over context, argument or release, so they remain the caller's to
    // clean up.
    return entry != nullptr;
}

void SnmpNotifyStatus(SnmpSetCallback callback, void* argument, int32_t status)
{
    if (!callback)
        return;
    // Lives on the stack for the duration of the call. Unlike the record made for a real SET
    // answer, it has no window and no address, so the callback can rely on kind and errorStatus
    // alone.
    SnmpPacket record;
    SnmpPacketInit(&record);
    record.kind = SNMP_KIND_SET;
    record.errorStatus = status;
    callback(argument, &record);
}
