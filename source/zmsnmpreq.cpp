// Request engine: the request thread's passes over the registry, batching of due OIDs into
// PDUs, the re-send schedule, the time-out completion and the SNMPv3 discovery request.
#include "source/zmsnmpreq.h"

#include <algorithm>
#include <cstring>
#include "source/zmsnmpdev.h"
#include "source/zmsnmpusm.h"
#include "snmp/sessioncore.h"

const int32_t g_snmpResendSchedule[6] = {0, 25, 50, 100, 150, 200};
const int g_snmpKindLimit[3] = {32, 32, 1};

namespace {

const char kUnknownUserNamesOid[] = "1.3.6.1.6.3.15.1.1.3.0";

// The walk's explicit stack bound; deeper than any coded OID of 128 bytes.
constexpr int kWalkDepth = 256;

bool SameCoded(const ObjOid* a, const ObjOid* b)
{
    return a->length == b->length && std::memcmp(a->ber, b->ber, static_cast<size_t>(a->length)) == 0;
}

// The sooner of two running countdowns; 0 is none.
int32_t Sooner(int32_t a, int32_t b)
{
    return a == 0 ? b : b == 0 ? a : std::min(a, b);
}

// Queues the node's OID when its countdown of this kind runs out; the ticks it still runs, or 0.
// A countdown runs only while parties are listed (the last one leaving stops it), so the list
// is looked at only when it runs out.
int32_t CountDown(CListRequest* parties, SnmpOidNode* node, const ObjOid* coded, int32_t fixedLength,
               SnmpRequestQueue* queue, int ticks)
{
    if (!parties || parties->countdown == 0)
        return 0;
    if (parties->countdown > ticks) {
        parties->countdown -= ticks;
        return parties->countdown;
    }
    if (parties->GetCount() == 0)
        return 0;
    parties->countdown = 0;
    if (SnmpQueueFind(queue, coded))
        return 0;
    Oid oid;
    if (node->oid) {
        oid = *node->oid;
    } else {
        uint32_t arcs[OBJ_OID_MAX + 1];
        oid = Oid(arcs, ObjOidToSubIds(coded, arcs, OBJ_OID_MAX + 1));
    }
    if (SnmpRequestEntry* entry = SnmpRequestEntryNew(coded, oid, -1)) {
        entry->oid.fixedLength = fixedLength;
        SnmpQueueAppend(queue, entry);
    }
    return 0;
}

// Depth-first over the tree, children after their parent, with the coded OID built on the way.
// The ticks of the soonest countdown that still runs afterwards, or 0.
int32_t CountdownWalk(SnmpDev* dev, int ticks)
{
    int32_t soonest = 0;
    struct Frame {
        SnmpOidNode* node;
        int length;  // coded bytes before this node's sub-identifier
    };
    Frame stack[kWalkDepth];
    int top = 0;
    ObjOid coded;
    ObjOidInit(&coded);
    if (dev->tree)
        stack[top++] = {dev->tree, 0};
    while (top > 0) {
        Frame frame = stack[--top];
        SnmpOidNode* node = frame.node;
        uint8_t sub[5];
        int n = BerEncodeSubId(node->subId, sub);
        if (node->next && top < kWalkDepth)
            stack[top++] = {node->next, frame.length};
        if (frame.length + n > OBJ_OID_MAX)
            continue;
        std::memcpy(coded.ber + frame.length, sub, static_cast<size_t>(n));
        coded.length = frame.length + n;
        bool getsDue = !dev->getQueue.noSuchName || !dev->getQueue.head;
        if (getsDue)
            soonest = Sooner(soonest, CountDown(node->get, node, &coded, 0, &dev->getQueue, ticks));
        else if (node->get)
            soonest = Sooner(soonest, node->get->countdown);
        if (node->getNext)
            soonest = Sooner(soonest, CountDown(node->getNext, node, &coded, node->getNext->fixedLength,
                                                &dev->getNextQueue, ticks));
        if (node->child && top < kWalkDepth)
            stack[top++] = {node->child, coded.length};
    }
    return soonest;
}

bool IsUsm(const SnmpTarget* target)
{
    return target && target->get_type() == SnmpTarget::type_utarget;
}

// Step 5 of a pass: the empty authPriv Get that lets the library learn the engine ID.
void SendDiscovery(SnmpDev* dev)
{
    static ObjOid s_oid;
    if (s_oid.length == 0)
        OidFromString(kUnknownUserNamesOid, &s_oid);
    if (!OidTreeInsert(&s_oid, dev, false, SNMP_TREE_GET))
        return;
    if (dev->paused || !IsUsm(dev->target) || !USMUserMissing(dev->target) || dev->timeoutCount >= 10)
        return;
    const UTarget* target = static_cast<const UTarget*>(dev->target);
    if (xSnmpDiscoveryList().Find(target->security_name().str().c_str()))
        return;
    bool aes128 = false, hmacSha = false;
    SnmpUsmFlags(dev, &aes128, &hmacSha);
    if (!dev->userRegistered) {
        USMUserAdd(dev->address, &dev->access, aes128, hmacSha);
        dev->userRegistered = 1;
    }
    // the second try needs the first one's send status
    SnmpSendHold::Pause now;
    if (!SnmpUsmSendEmptyGet(dev)) {
        USMUserAdd(dev->address, &dev->access, aes128, hmacSha);
        SnmpUsmSendEmptyGet(dev);
    }
}

// Builds and sends one PDU from the head of a queue; true when one was sent.
bool SendQueue(SnmpDev* dev, SnmpRequestQueue* queue, int kind)
{
    Pdu pdu;
    SnmpRequestEntry* taken[32];
    int count = 0;
    unsigned long sum = 0;
    for (SnmpRequestEntry* entry = queue->head; entry && count < g_snmpKindLimit[kind]; entry = entry->next) {
        if (entry->blocked < 0)
            break;
        sum += entry->libOid->get_asn1_length();
        if (sum > static_cast<unsigned long>(g_snmp.maxPduSize[kind]))
            break;
        Vb vb(*entry->libOid);
        if (kind == SNMP_KIND_SET)
            SetValue(entry->value, &vb);
        pdu += vb;
        if (g_snmp.maxPduSize[kind] < SNMP_MAX_PDU_SIZE)
            ++g_snmp.maxPduSize[kind];
        taken[count++] = entry;
        entry->position = count;
    }
    if (count == 0)
        return false;
    if (IsUsm(dev->target))
        pdu.set_security_level(SNMP_SECURITY_LEVEL_AUTH_PRIV);
    if (kind == SNMP_KIND_SET) {
        pdu.set_type(SNMP_PDU_SET);
        if (dev->target->get_type() == SnmpTarget::type_ctarget) {
            SnmpTarget* copy = dev->target->clone();
            static_cast<CTarget*>(copy)->set_writecommunity(OctetStr(dev->setCommunity));
            dev->session->Set(pdu, *copy, callback_OnResponse, queue);
            delete copy;
        } else {
            dev->session->Set(pdu, *dev->target, callback_OnResponse, queue);
        }
    } else if (kind == SNMP_KIND_GETNEXT) {
        pdu.set_type(SNMP_PDU_GETNEXT);
        dev->session->GetNext(pdu, *dev->target, callback_OnResponse, queue);
    } else {
        pdu.set_type(SNMP_PDU_GET);
        dev->session->Get(pdu, *dev->target, callback_OnResponse, queue);
    }
    queue->requestId = pdu.get_request_id();
    for (int i = 0; i < count; ++i)
        taken[i]->requestId = queue->requestId;

    return true;
}

// Every entry of the queue completes as an answer with error status -1.
void CompleteTimeout(SnmpDev* dev, SnmpRequestQueue* queue, int kind, SnmpPacket* result)
{
    result->kind = kind;
    result->window = nullptr;
    result->errorStatus = -1;
    queue->step = 0;
    queue->sendCount = 0;
    queue->waitCount = 0;
    // An authenticationFailure trap (anyone's wrong community) sets the counter to 10, and
    // a device that is not discovered yet has no answer to lower it: the renewal of the Get
    // time-out lets its discovery start again.
    if (kind == SNMP_KIND_GET)
        dev->timeoutCount = 0;
    for (SnmpRequestEntry* entry = queue->head; entry; entry = entry->next) {
        if (entry->done)
            continue;
        Pdu pdu;
        pdu.set_type(SNMP_PDU_RESPONSE);
        pdu.set_error_status(-1);
        pdu.set_request_id(entry->requestId);
        pdu += Vb(*entry->libOid);
        SnmpDecodeVarBindOf(dev, pdu, result, pdu.vb(0), entry->position);
        entry->done = 1;
    }
    MonCallbacksDoAll(result);
}

// Serves one queue; true when a PDU was sent. A queue of a device that is not ready counts
// its sends without sending. renewed tells whether a time-out of this pass already renewed
// the device, and is set by one.
bool ServeQueue(SnmpDev* dev, SnmpRequestQueue* queue, int kind, bool usable, bool ready, SnmpPacket* result,
                bool* renewed)
{
    if (!queue->head)
        return false;
    int32_t wait = queue->waitCount++;
    int index = queue->step + queue->sendCount;
    if (index > 5)
        index = 5;
    if (wait != 0 && wait != g_snmpResendSchedule[index])
        return false;
    int32_t sends = queue->sendCount++;
    if (usable && sends < 4)
        return ready && SendQueue(dev, queue, kind);
    if (kind != SNMP_KIND_GETNEXT || !*renewed) {
        SnmpDevRenewLocked(dev, nullptr, true);
        *renewed = true;
    }
    CompleteTimeout(dev, queue, kind, result);
    return false;
}

// The first send of a queue's cycle, outside a pass: only from a queue that is not in a cycle,
// with the counters as a pass's first send leaves them. True when a PDU was sent.
bool SendFirst(SnmpDev* dev, SnmpRequestQueue* queue, int kind)
{
    if (!queue->head || queue->waitCount != 0 || queue->sendCount != 0 || !SendQueue(dev, queue, kind))
        return false;
    queue->waitCount = 1;
    queue->sendCount = 1;
    return true;
}

bool Usable(const SnmpDev* dev)
{
    return dev->address.IsIP() && dev->session && dev->target;
}

// A device whose queues may send outside a pass: usable, not paused and ready.
bool SendsBetweenPasses(const SnmpDev* dev)
{
    return Usable(dev) && !dev->paused && !(IsUsm(dev->target) && USMUserMissing(dev->target));
}

// Steps 1 to 3 of a pass for one device: its address into the result, the done entries out,
// the countdown walk, which without ticks would change nothing. The ticks of the device's
// soonest running countdown, or 0 (also without ticks).
int32_t StepDevice(SnmpDev* dev, SnmpPacket* result, int ticks)
{
    result->address = dev->address;
    SnmpQueueFree(&dev->getQueue, true);
    SnmpQueueFree(&dev->getNextQueue, true);
    SnmpQueueFree(&dev->setQueue, true);
    // the walk queues what the walk steps would
    dev->walkSteps.clear();
    dev->walkStepsReady = 0;
    return ticks > 0 ? CountdownWalk(dev, ticks) : 0;
}

// The countdowns' time: ticks of 100 ms of the tick count from the request thread's start.
// Under the lock.
struct CountdownClock {
    uint32_t stepped = 0;  // tick count at the start of the tick of the last walk over all devices
    int32_t soonest = 0;   // ticks after that walk of the soonest running countdown; 0: none
};
CountdownClock s_clock;

// The result packet as a pass starts it.
void ResetResult(SnmpPacket* result)
{
    SnmpPacketClearValues(result);
    SnmpPacketInit(result);
    result->errorStatus = -1;
}

// The ticks since the last walk over all devices, which the next walk takes off.
int TakeTicks(uint32_t now)
{
    uint32_t ticks = (now - s_clock.stepped) / 100;
    s_clock.stepped += ticks * 100;
    return static_cast<int>(ticks);
}

// The tick count at which the soonest countdown runs out; only while one runs.
uint32_t RunsOut()
{
    return s_clock.stepped + static_cast<uint32_t>(s_clock.soonest) * 100;
}

}  // namespace

SnmpRequestEntry* SnmpRequestEntryNew(const ObjOid* coded, const Oid& oid, int32_t position)
{
    SnmpRequestEntry* entry = new SnmpRequestEntry();
    ObjOidInit(&entry->oid);
    if (coded) {
        entry->oid.fixedLength = coded->fixedLength;
        entry->oid.length = coded->length;
        std::memcpy(entry->oid.ber, coded->ber, sizeof(entry->oid.ber));
    }
    entry->libOid = new Oid(oid);
    entry->requestId = -1;
    entry->position = position;
    return entry;
}

void SnmpRequestEntryFree(SnmpRequestEntry* entry)
{
    if (!entry)
        return;
    if (!entry->done && entry->setRelease)
        entry->setRelease(entry->setArgument);
    delete entry->libOid;
    delete entry;
}

void SnmpQueueAppend(SnmpRequestQueue* queue, SnmpRequestEntry* entry)
{
    SnmpRequestEntry** link = &queue->head;
    while (*link)
        link = &(*link)->next;
    entry->next = nullptr;
    *link = entry;
}

void SnmpQueueFree(SnmpRequestQueue* queue, bool doneOnly)
{
    for (SnmpRequestEntry** link = &queue->head; *link;) {
        SnmpRequestEntry* entry = *link;
        if (doneOnly && !entry->done) {
            link = &entry->next;
            continue;
        }
        *link = entry->next;
        SnmpRequestEntryFree(entry);
    }
}

SnmpRequestEntry* SnmpQueueFind(const SnmpRequestQueue* queue, const ObjOid* coded)
{
    for (SnmpRequestEntry* entry = queue->head; entry; entry = entry->next) {
        if (SameCoded(&entry->oid, coded))
            return entry;
    }
    return nullptr;
}

bool DoAllRequests(SnmpPacket* result, int ticks)
{
    bool sent = false;
    int32_t soonest = 0;
    for (SnmpDev* dev = g_snmp.devices; dev; dev = dev->next) {
        soonest = Sooner(soonest, StepDevice(dev, result, ticks));

        bool usable = Usable(dev);
        bool usm = IsUsm(dev->target);
        if (usable && usm)
            SendDiscovery(dev);
        if (dev->paused)
            continue;
        bool ready = !(usm && USMUserMissing(dev->target));
        bool renewed = false;
        if (ready) {
            sent |= ServeQueue(dev, &dev->setQueue, SNMP_KIND_SET, usable, true, result, &renewed);
            sent |= ServeQueue(dev, &dev->getNextQueue, SNMP_KIND_GETNEXT, usable, true, result, &renewed);
        }
        sent |= ServeQueue(dev, &dev->getQueue, SNMP_KIND_GET, usable, ready, result, &renewed);
    }
    if (ticks > 0)
        s_clock.soonest = soonest;
    return sent;
}

bool SnmpCountdownStep(SnmpPacket* result, int ticks)
{
    bool sent = false;
    int32_t soonest = 0;
    for (SnmpDev* dev = g_snmp.devices; dev; dev = dev->next) {
        soonest = Sooner(soonest, StepDevice(dev, result, ticks));
        if (!SendsBetweenPasses(dev))
            continue;
        sent |= SendFirst(dev, &dev->getNextQueue, SNMP_KIND_GETNEXT);
        sent |= SendFirst(dev, &dev->getQueue, SNMP_KIND_GET);
    }
    if (ticks > 0)
        s_clock.soonest = soonest;
    return sent;
}

void SnmpCountdownArmed(int32_t ticks)
{
    if (s_clock.soonest != 0 && s_clock.soonest <= ticks)
        return;
    // nothing ran since the last walk: the new countdown runs from the tick it was armed in
    if (s_clock.soonest == 0)
        TakeTicks(GetTickCount());
    s_clock.soonest = ticks;
    SnmpRequestWake();
}

uint32_t SnmpNextPeriod(bool sent, uint32_t period)
{
    if (sent)
        return 100;
    return period < 300 ? 300 : 500;
}

namespace {

// The request thread sleeps on it with the SNMP lock. Signalling it costs no system call
// while the thread is awake, unlike an event: under Wine each SetEvent is a request to the
// server, and the GUI thread hands a walk's steps over after every answer.
CONDITION_VARIABLE s_wake = CONDITION_VARIABLE_INIT;
// Under the lock: a wake-up came since the request thread last looked.
bool s_wakeWanted = false;

// Steps of at most this many columns wait in a device between passes; the rest go by the pass.
constexpr size_t kWalkStepsMax = 256;

// Queues the device's handed-over walk steps whose countdown is still the one tick a step is
// armed with, and sends them when the GetNext queue is not in a cycle. Caller holds the lock.
bool ServeWalkSteps(SnmpDev* dev, SnmpPacket* result)
{
    size_t handed = std::min(dev->walkStepsReady, dev->walkSteps.size());
    dev->walkStepsReady = 0;
    if (handed == 0)
        return false;
    // as at the start of a pass: an answered entry does not hide a step of the same OID
    SnmpRequestQueue* queue = &dev->getNextQueue;
    SnmpQueueFree(queue, true);
    ObjOid coded;
    ObjOidInit(&coded);
    for (size_t i = 0; i < handed; ++i) {
        const SnmpWalkStep& step = dev->walkSteps[i];
        coded.length = step.length;
        std::memcpy(coded.ber, step.ber, static_cast<size_t>(step.length));
        SnmpOidNode* node = OidTreeInsert(&coded, dev, false, SNMP_TREE_NONE);
        if (node && node->getNext && node->getNext->countdown == 1)
            CountDown(node->getNext, node, &coded, node->getNext->fixedLength, &dev->getNextQueue, 1);
    }
    dev->walkSteps.erase(dev->walkSteps.begin(), dev->walkSteps.begin() + static_cast<ptrdiff_t>(handed));
    if (!SendsBetweenPasses(dev))
        return false;
    result->address = dev->address;
    return SendFirst(dev, queue, SNMP_KIND_GETNEXT);
}

}  // namespace

void SnmpWalkStepArmed(SnmpDev* dev, const ObjOid* coded)
{
    if (dev->walkSteps.size() >= kWalkStepsMax || coded->length <= 0 || coded->length > OBJ_OID_MAX)
        return;
    SnmpWalkStep step;
    step.length = coded->length;
    std::memcpy(step.ber, coded->ber, static_cast<size_t>(coded->length));
    dev->walkSteps.push_back(step);
    g_snmp.walkSteps = 1;
}

void SnmpWalkStepsHandedOver(const CIPAddressPort& address)
{
    if (!g_snmp.walkSteps || !g_snmp.lock || g_snmp.stopping)
        return;
    CSnmpLockGuard lock;
    SnmpDev* dev = SnmpGetDev(nullptr, address, false, nullptr);
    if (!dev || dev->walkSteps.size() == dev->walkStepsReady)
        return;
    dev->walkStepsReady = dev->walkSteps.size();
    g_snmp.walkStepsReady = 1;
    s_wakeWanted = true;
    // after the lock, so that the thread does not wake only to wait for it
    lock.Unlock();
    WakeConditionVariable(&s_wake);
}

void SnmpRequestWake()
{
    if (!g_snmp.lock)
        return;
    // the flag under the lock: the thread looks at it, and sleeps, only while it holds the lock
    CSnmpLockGuard lock;
    s_wakeWanted = true;
    lock.Unlock();
    WakeConditionVariable(&s_wake);
}

bool SnmpServeWalkSteps(SnmpPacket* result)
{
    g_snmp.walkStepsReady = 0;
    bool sent = false;
    for (SnmpDev* dev = g_snmp.devices; dev; dev = dev->next) {
        if (dev->walkStepsReady)
            sent |= ServeWalkSteps(dev, result);
    }
    return sent;
}

void SnmpRequestThread(void*)
{
    SnmpPacket result;
    SnmpPacketInit(&result);
    {
        CSnmpLockGuard lock;
        s_clock.stepped = GetTickCount();
        s_clock.soonest = 1;  // the first pass tells
    }
    uint32_t due = s_clock.stepped + 100;
    uint32_t period = 100;
    bool sentBetween = false;  // walk steps or due OIDs sent since the last pass
    while (!g_snmp.stop) {
        uint32_t now = GetTickCount();
        if (SnmpTickPassed(now, due)) {
            // the requests are built and entered under the lock, their datagrams go after it
            SnmpSendHold sends;
            CSnmpLockGuard lock;
            ResetResult(&result);
            bool sent = DoAllRequests(&result, TakeTicks(now));
            period = SnmpNextPeriod(sent || sentBetween, period);
            sentBetween = false;
            lock.Unlock();
            sends.flush();
            SnmpResolvePending();
            due = GetTickCount() + period;
        }
        SnmpSendHold sends;
        CSnmpLockGuard lock;
        now = GetTickCount();
        if (s_clock.soonest != 0 && !SnmpTickPassed(now, due) && !SnmpTickPassed(RunsOut(), now)) {
            // between passes: the countdowns take the ticks, and what fell due goes now
            ResetResult(&result);
            if (SnmpCountdownStep(&result, TakeTicks(now))) {
                sentBetween = true;
                lock.Unlock();
                sends.flush();
                lock.Lock();
            }
        }
        // asleep until the next pass or the tick in which a countdown runs out is due, a walk
        // step is handed over, a sooner countdown armed or the stop flag set
        now = GetTickCount();
        DWORD wait = SnmpTickPassed(now, due) ? 0 : due - now + 1;
        if (wait > period + 1)
            wait = period + 1;  // the tick count wrapped: no longer than one period
        if (s_clock.soonest != 0)
            wait = std::min<DWORD>(wait, SnmpTickPassed(now, RunsOut()) ? 0 : RunsOut() - now + 1);
        if (!s_wakeWanted && !g_snmp.stop && !g_snmp.walkStepsReady && wait > 0)
            SleepConditionVariableCS(&s_wake, g_snmp.lock, wait);
        s_wakeWanted = false;
        if (g_snmp.stop || !g_snmp.walkStepsReady)
            continue;
        ResetResult(&result);
        sentBetween |= SnmpServeWalkSteps(&result);
    }
    SnmpPacketClearValues(&result);
}
