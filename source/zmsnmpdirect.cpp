// Direct requests of the device views: table walks over all columns at once, single Gets
// with repetition, retries and the SNMPv3 user steps, and SETs of several values.
#include "source/zmsnmpdirect.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "snmp/snmpmsg.h"
#include "source/zmsnmpans.h"
#include "source/zmsnmpdev.h"
#include "source/zmsnmpusm.h"
#include "util/uthread.h"
#include "util/utrace.h"

// Runs asynchronous SNMP requests described by caller-made records: a table walk, a Get with
// retries and optional repetition, and a SET. An entry function builds a target and a PDU and
// sends it with the record as callback data; the matching callback evaluates the answer and either
// sends again or completes. Completion frees what the request holds and calls done last, because
// the caller may free the record there. The record carries the state between these calls, so it
// must live until done has run. When a repeating Get ends on an answer, its timer tick completes
// it.
UTIL_TRACE_MODULE("zmsnmp.cpp", "Skyra")

// The walk's first PDU (one binding per column) and the last one sent.
struct SnmpLibWalk {
    // For a walk these are the bare column OIDs that each answer is tested against. A Get keeps
    // its whole request here and sends copies of it.
    Pdu first;
    Pdu last;
};

namespace {

// Counts coded bytes, not sub-identifiers: a sub-identifier above 127 takes two to five bytes.
constexpr int kRowIndexMax = 255;

// A null flag means that the request cannot be cancelled.
bool Cancelled(const std::atomic<uint8_t>* cancel)
{
    return cancel && cancel->load() != 0;
}

bool IsUsm(const SnmpTarget* target)
{
    return target && target->get_type() == SnmpTarget::type_utarget;
}

// SNMPv2 and later report a missing object or the end of the MIB view as the syntax of a binding
// while the error status of the PDU stays 0, so the status alone does not show it.
bool IsException(int syntax)
{
    return syntax == SNMP_SYNTAX_NOSUCHOBJECT || syntax == SNMP_SYNTAX_NOSUCHINSTANCE ||
           syntax == SNMP_SYNTAX_ENDOFMIBVIEW;
}

// A completion without answer always reports a failure.
int32_t FailureStatus(const Pdu& pdu, int reason)
{
    // The status in the PDU goes before the library's reason: a timeout whose PDU has status 0
    // yields SNMP_CLASS_TIMEOUT, so done cannot take it for success.
    return pdu.get_error_status() != 0 ? pdu.get_error_status() : reason;
}

Oid LibOid(const ObjOid* coded)
{
    // BER packs the first two arcs into one byte, so the coded bytes 2B 06 01 unfold to the four
    // arcs 1.3.6.1. Hence the room for one arc more than there can be coded bytes.
    uint32_t arcs[OBJ_OID_MAX + 1];
    size_t n = coded ? ObjOidToSubIds(coded, arcs, OBJ_OID_MAX + 1) : 0;
    return n ? Oid(arcs, n) : Oid();
}

// Session and target of a request; false (traced) when either is missing.
bool MakeTarget(const CSNMPUser& access, const CIPAddressPort& address, CSnmpSession** session, SnmpTarget** target)
{
    *session = address.GetFamily() == IPADDR_V6 ? g_snmp.session6 : g_snmp.session4;
    // A repeating Get comes here again with the target of its previous round, which would leak if
    // it were just overwritten.
    if (*target)
        SNMPTargetDestroy(*target);
    *target = SNMPTargetCreate(&access, address);
    if (!*session)
        XTRACE("SnmpLibRequest", "Session is missing!");
    // On failure one of the two may still be set. The target then stays in the request, and the
    // completion that must follow releases it.
    return *session && *target;
}

// Walks and SETs of a device that is not polled: the library needs the user to send.
void AddMissingUser(const SnmpTarget* target, const CSNMPUser& access, const CIPAddressPort& address)
{
    // Community targets need no user, and one that is already known is left alone.
    if (IsUsm(target) && USMUserMissing(target))
        USMUserAdd(address, &access, false, false);
}

// Must run before each send, also for a PDU that is sent again. A community target leaves the PDU
// unchanged.
void PrepareSecurity(const SnmpTarget* target, Pdu* pdu)
{
    if (IsUsm(target))
        pdu->set_security_level(SNMP_SECURITY_LEVEL_AUTH_PRIV);
}

// The end of a request's target: its discovery entry goes (and, with resetUnknown, the user
// of an address that no device of the registry has), then the target.
void ReleaseTarget(SnmpTarget** target, void* owner, bool resetUnknown, const CIPAddressPort& address)
{
    // No target was made, or it was released before: then there is no discovery entry to clear
    // either.
    if (!*target)
        return;
    CSnmpLockGuard lock;
    // The registry lookup needs the lock. A device found under the address may still use the
    // SNMPv3 user, so the user is reset only when there is none.
    if (resetUnknown && !SnmpGetDev(nullptr, address, false, nullptr))
        SNMPTargetResetUSM(*target);
    // The owner is the request itself, the same pointer that StartGet gives to
    // SetDiscoveryUserName.
    ClearDiscoveryUserName(*target, static_cast<SnmpDev*>(owner));
    // The lock covers only the registry and discovery steps; the target is destroyed after it is
    // released.
    lock.Unlock();
    SNMPTargetDestroy(*target);
    *target = nullptr;
}

// Bits of a value of width bits in reverse order.
uint32_t ReverseBits(uint32_t value, int width)
{
    // The lowest bit of value is taken first and pushed up by the later ones. With width 8, 0xA0
    // (1010 0000) becomes 5 (0000 0101); with width 32, 0x80000000 becomes 1.
    uint32_t out = 0;
    for (int i = 0; i < width; ++i) {
        out = (out << 1) | (value & 1u);
        value >>= 1;
    }
    return out;
}

// The first byte is the most significant: 01 02 gives 258. More than four bytes would push the
// first ones out of the result.
uint32_t NetworkNumber(const uint8_t* bytes, uint32_t length)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < length; ++i)
        v = (v << 8) | bytes[i];
    return v;
}

// The index bytes of a received OID behind the column's OID, coded; kind 4 "" when none.
void RowIndex(const Oid& received, const Oid& column, VarValue* index)
{
    uint8_t bytes[kRowIndexMax];
    int n = 0;
    // Starts at the first sub-identifier behind the column. An index of 5.300 is coded as 05 82
    // 2C, since 300 = 2 * 128 + 44.
    for (size_t i = column.len(); i < received.len(); ++i) {
        uint8_t sub[5];
        int used = BerEncodeSubId(received[i], sub);
        // Stops before a sub-identifier that does not fit whole, so the index never ends in the
        // middle of one.
        if (n + used > kRowIndexMax)
            break;
        std::memcpy(bytes + n, sub, static_cast<size_t>(used));
        n += used;
    }
    if (n > 0)
        index->SetOctets(bytes, static_cast<uint32_t>(n));
    else
        index->SetText("");
}

// --- walk ---

void CompleteWalk(SnmpLibGetRequest* req, int32_t status)
{
    // Frees the stored PDUs and the target before done is called; after done the record must not
    // be touched.
    delete req->columnRequest;
    req->columnRequest = nullptr;
    ReleaseTarget(&req->target, req, false, req->address);
    // the caller may free the record in its callback
    if (req->done)
        req->done(req->window, req->doneArgument, status);
}

// For a walk that ran to its end or was stopped by an answer or a failed send. Cancellation and
// timeout go straight to CompleteWalk and deliver no end row.
void EndWalk(SnmpLibGetRequest* req, int32_t status)
{
    // A column count of 0 with a null index tells the receiver that no more rows follow.
    if (req->row)
        req->row(req->rowArgument ? req->rowArgument : req->window, req->columns, 0, nullptr);
    CompleteWalk(req, status);
}

// On false nothing is completed yet; the caller has to end the walk.
bool SendWalk(SnmpLibGetRequest* req, Pdu& pdu)
{
    PrepareSecurity(req->target, &pdu);
    pdu.set_type(SNMP_PDU_GETNEXT);
    // stored first: the answer may complete (and free) the request before GetNext returns
    req->columnRequest->last = pdu;
    // The request goes along as callback data, which is how the callback finds it again.
    int sent = req->session->GetNext(pdu, *req->target, callbackLib_OnResponseGetNext, req);
    if (sent == 0)
        return true;
    XTRACE("xSnmpLibGetNextRequest", "Can't send: %d", sent);
    return false;
}

// Handles the bindings of a walk answer; false when the walk ends here.
bool TakeRow(SnmpLibGetRequest* req, const Pdu& pdu, VarValue* index)
{
    const Pdu& first = req->columnRequest->first;
    const Pdu& last = req->columnRequest->last;
    int status = pdu.get_error_status();
    // Bindings are matched to columns by position only, so an answer with another count cannot be
    // assigned.
    if (pdu.get_vb_count() != first.get_vb_count()) {
        XTRACE("callbackLib_OnResponseGetNext", "Bindings: %d of %d", pdu.get_vb_count(), first.get_vb_count());
        return false;
    }
    bool indexTaken = false;
    for (int i = 0; i < pdu.get_vb_count(); ++i) {
        const Vb& vb = pdu.vb(i);
        if (!vb.valid()) {
            XTRACE("callbackLib_OnResponseGetNext", "vb(%i) is invalid!", i + 1);
            continue;
        }
        if (status >= 1) {
            if (i + 1 != pdu.get_error_index())
                XTRACE("callbackLib_OnResponseGetNext", "SNMP error: %i", status);
            return false;
        }
        // Column i of the first PDU is the fixed prefix, while the last PDU holds the position
        // reached. After 4.1 in column 4, an answer of 4.2 goes on, 5.1 has left the column and
        // 4.1 again has not advanced. One such column ends the walk for all of them.
        const Oid& column = first.vb(i).get_oid();
        // the table is done; a binding that does not advance would be asked for ever
        if (!vb.get_oid().starts_with(column) || IsException(vb.get_syntax()) ||
            !(last.vb(i).get_oid() < vb.get_oid()))
            return false;
        if (i < req->columnCount)
            SnmpLibValueText(vb, true, req->columns[i].text, sizeof(req->columns[i].text), req->columns[i].asReceived);
        // The row index comes from the first valid binding alone; the other columns are not
        // compared with it.
        if (!indexTaken) {
            RowIndex(vb.get_oid(), column, index);
            indexTaken = true;
        }
    }
    // without one valid binding nothing advances
    return indexTaken;
}

// --- Get ---

void CompleteGet(SnmpLibGetRequest* req, int32_t status)
{
    // Deleting the timer here ends the repetition, so a repeating request has to arrive in the
    // thread that owns the timer.
    delete req->repeatTimer;
    req->repeatTimer = nullptr;
    delete req->columnRequest;
    req->columnRequest = nullptr;
    // Unlike walks and SETs, a Get also resets the SNMPv3 user when no device of the registry has
    // the address.
    ReleaseTarget(&req->target, req, true, req->address);
    std::free(req->engineIdText);
    req->engineIdText = nullptr;
    if (req->done)
        req->done(req->window, req->doneArgument, status);
}

// On a receive thread: a repeating request is completed by the next tick, in the thread
// that owns its timer.
void FinishGet(SnmpLibGetRequest* req, int32_t status)
{
    if (req->repeatTimer) {
        // The status is stored before the state, because RepeatTick reads it as soon as it finds
        // state 2.
        req->repeatStatus = status;
        req->repeatState = 2;
        return;
    }
    CompleteGet(req, status);
}

// Used for the first send, retries and the resend after an authentication report. False leaves the
// request open for the caller to finish.
bool SendGetPdu(SnmpLibGetRequest* req, Pdu& pdu)
{
    PrepareSecurity(req->target, &pdu);
    pdu.set_type(SNMP_PDU_GET);
    int sent = req->session->Get(pdu, *req->target, callbackLib_OnResponseGet, req);
    if (sent != 0)
        XTRACE("xSnmpLibGetRequest", "Can't send: %d", sent);
    return sent == 0;
}

Pdu GetPdu(const SnmpLibGetRequest* req)
{
    Pdu pdu;
    for (int i = 0; i < req->columnCount; ++i)
        pdu += Vb(req->oids && req->oids[i].length ? LibOid(&req->oids[i]) : Oid());
    return pdu;
}

// Steps 1 and 2 of a Get: new target, the user of a USM target, the request. The status of
// a send that failed, else 0.
int32_t StartGet(SnmpLibGetRequest* req)
{
    if (!MakeTarget(req->access, req->address, &req->session, &req->target))
        return SNMP_CLASS_INVALID_TARGET;
    // The discovery entry is made only when no entry with this security name exists, so one that
    // another owner holds stays as it is. ReleaseTarget clears it again.
    if (IsUsm(req->target) && USMUserMissing(req->target)) {
        CSnmpLockGuard lock;
        const UTarget* u = static_cast<const UTarget*>(req->target);
        if (!xSnmpDiscoveryList().Find(u->security_name().str().c_str()))
            SetDiscoveryUserName(req->target, reinterpret_cast<SnmpDev*>(req));
        lock.Unlock();
        USMUserAdd(req->address, &req->access, false, false);
    }
    // Each round of a repeating Get starts with its full number of retries.
    req->retryCount = 0;
    // the request's own copy of what it asks: the OIDs belong to the caller's device, which
    // the answers' thread must not read again
    if (!req->columnRequest) {
        req->columnRequest = new SnmpLibWalk();
        req->columnRequest->first = GetPdu(req);
    }
    // SendGetPdu changes the PDU it gets, so it works on a copy and the stored one stays usable
    // for later rounds.
    Pdu pdu(req->columnRequest->first);
    return SendGetPdu(req, pdu) ? 0 : SNMP_CLASS_ERROR;
}

void RepeatTick(HWND, UINT, UINT_PTR, DWORD, void* data)
{
    SnmpLibGetRequest* req = static_cast<SnmpLibGetRequest*>(data);
    // State 0 means idle, 1 a request under way, 2 ended with repeatStatus. In state 1 the tick
    // does nothing, so a slow answer skips ticks instead of piling up requests.
    int32_t state = req->repeatState;
    if (state == 2) {
        CompleteGet(req, req->repeatStatus);
    } else if (state == 0) {
        // Catches a cancellation that came between two rounds, when no answer is due that could
        // notice it.
        if (Cancelled(req->cancel)) {
            CompleteGet(req, 0);
            return;
        }
        // Set before the send: the answer may come on a receive thread before StartGet returns,
        // and a later write would cover the 0 or 2 that it stored.
        req->repeatState = 1;
        if (int32_t status = StartGet(req))
            CompleteGet(req, status);
    }
}

// Engine-ID class of a direct Get's first SNMPv3 answer, with the user registered again
// where the class asks for other protocols.
void ClassifyEngine(SnmpLibGetRequest* req, const OctetStr& engineId)
{
    SnmpEngineClassInfo info = SnmpEngineClassOf(engineId, "callbackLib_OnResponseGet");
    // The old user has to go first, so that the new registration with the protocols of this class
    // takes its place.
    if (info.reregister) {
        SNMPTargetResetUSM(req->target);
        USMUserAdd(req->address, &req->access, info.aes128, info.hmacSha);
    }
    // A negative class means that none was determined; the request then keeps the one it has.
    if (info.engineClass >= 0)
        req->engineClass = info.engineClass;
}

// Step 3 of a Get answer: the engine ID of a USM answer. Whether the class changed.
bool TakeEngineId(SnmpLibGetRequest* req, const SnmpTarget& answering)
{
    if (!IsUsm(&answering) || !IsUsm(req->target))
        return false;
    OctetStr engineId = static_cast<const UTarget&>(answering).engine_id();
    if (engineId.empty())
        return false;
    // Both are read before ClassifyEngine, which can change the class and register the missing
    // user.
    int32_t before = req->engineClass;
    bool missing = USMUserMissing(req->target);
    // The stored text also marks the engine as classified, so this runs on the first answer with
    // an engine ID and not again until CompleteGet frees the text.
    if (!req->engineIdText) {
        std::string text = engineId.get_printable_hex();
        req->engineIdText = static_cast<char*>(std::malloc(text.size() + 1));
        if (req->engineIdText)
            std::memcpy(req->engineIdText, text.c_str(), text.size() + 1);
        ClassifyEngine(req, engineId);
    }
    // An engine ID that the target already has is kept, unless its user was missing.
    if (missing || static_cast<UTarget*>(req->target)->engine_id().empty())
        static_cast<UTarget*>(req->target)->set_engine_id(engineId);
    return req->engineClass != before;
}

void GetTimedOut(SnmpLibGetRequest* req, Pdu& pdu)
{
    // retryLimit counts all sends, the first included. With a limit of 3, the first two timeouts
    // raise retryCount to 1 and 2 and send again; the third raises it to 3 and ends the request.
    // Limits of 0 and 1 mean no retry.
    if (!Cancelled(req->cancel) && req->retryLimit > 1 && ++req->retryCount < req->retryLimit) {
        Pdu again(pdu);
        if (SendGetPdu(req, again))
            return;
    }
    FinishGet(req, FailureStatus(pdu, SNMP_CLASS_TIMEOUT));
}

void GetReport(SnmpLibGetRequest* req, Pdu& pdu, bool classChanged)
{
    // A report names its cause in its first binding; without one it counts as a general USM error.
    int code = pdu.get_vb_count() > 0 ? snmp_report_status(pdu.vb(0)) : SNMPv3_USM_ERROR;
    if (Cancelled(req->cancel)) {
        FinishGet(req, FailureStatus(pdu, code));
        return;
    }
    if (code == SNMPv3_USM_AUTHENTICATION_FAILURE) {
        // Class 0 leaves the authentication protocol open, so the other one is tried. The first
        // failure sets trial to 1, registers the user with the last flag of USMUserAdd set and
        // sends again; a second failure sets trial back to 0 and, with the class unchanged, ends
        // the request.
        if (req->engineClass == 0) {
            req->trial = req->trial ? 0 : 1;
            if (req->trial) {
                SNMPTargetResetUSM(req->target);
                USMUserAdd(req->address, &req->access, false, true);
            }
        }
        // Sends the stored request, since pdu holds the bindings of the report and not the OIDs
        // asked for.
        if ((classChanged || req->trial) && req->columnRequest) {
            Pdu again(req->columnRequest->first);
            if (SendGetPdu(req, again))
                return;
        }
        // Callers can tell the two apart: classes up to 2 end with -4, higher ones with
        // SNMP_ERROR_AUTH_ERR.
        FinishGet(req, req->engineClass <= 2 ? -4 : SNMP_ERROR_AUTH_ERR);
    } else if (code == SNMPv3_USM_UNSUPPORTED_SECURITY_LEVEL || code == SNMPv3_USM_UNKNOWN_SECURITY_NAME) {
        // Sending again cannot cure a refused security level or an unknown user, so there is no
        // retry.
        FinishGet(req, SNMP_ERROR_AUTH_ERR);
    } else {
        GetTimedOut(req, pdu);
    }
}

// Writes the texts by position into the caller's columns, then reports them as one row with a null
// index.
void GetAnswer(SnmpLibGetRequest* req, const Pdu& pdu)
{
    int status = pdu.get_error_status();
    bool failed = false;
    for (int i = 0; i < pdu.get_vb_count(); ++i) {
        const Vb& vb = pdu.vb(i);
        if (!vb.valid()) {
            XTRACE("callbackLib_OnResponseGet", "vb(%i) is invalid!", i + 1);
        } else if (status >= 1 && i + 1 != pdu.get_error_index()) {
            XTRACE("callbackLib_OnResponseGet", "SNMP error: %i", status);
            failed = true;
        } else if (i < req->columnCount) {
            SnmpLibValueText(vb, false, req->columns[i].text, sizeof(req->columns[i].text));
        }
    }
    // A cancelled request gets no row callback but is still completed, so that done runs.
    if (Cancelled(req->cancel)) {
        FinishGet(req, status);
        return;
    }
    if (!failed && req->row)
        req->row(req->window, req->columns, req->columnCount, nullptr);
    // A repeating request stays open after its answer: state 0 lets the next tick send again. Its
    // target and stored PDU are kept until then.
    if (req->repeatTimer)
        req->repeatState = 0;
    else
        CompleteGet(req, status);
}

// --- SET ---

bool SetOid(const SnmpLibSetRequest* req, const SnmpLibSetValue& value, ObjOid* oid)
{
    // Builds node OID, column and index values in this order. Column 0 leaves the node OID as it
    // is, for a value that is no table cell.
    xSnmpOidCopy(oid, req->nodeOid, false);
    if (value.column == 0)
        return true;
    uint8_t sub[5];
    int n = BerEncodeSubId(value.column, sub);
    // Tested before the copy, which would otherwise write behind the coded OID. False makes
    // xSnmpLibSetRequest drop the whole SET, so no part of the values is sent.
    if (oid->length + n > OBJ_OID_MAX)
        return false;
    std::memcpy(oid->ber + oid->length, sub, static_cast<size_t>(n));
    oid->length += n;
    if (value.indexCount > 3) {
        XTRACE("xSnmpLibSetRequest", "Too many index column: %i!", value.indexCount);
        return true;
    }
    if (value.indexCount < 1) {
        XTRACE("xSnmpLibSetRequest", "Missing index column!");
        return true;
    }
    for (int k = 0; k < value.indexCount; ++k) {
        if (!xSnmpOidAppendIndex(oid, value.index[k]))
            return false;
    }
    return true;
}

void CompleteSet(SnmpLibSetRequest* req, int32_t status)
{
    // The status is also kept in the record, where it can be read without the done callback.
    req->status = status;
    ReleaseTarget(&req->target, req, false, req->address);
    if (req->done)
        req->done(req->window, req->doneArgument, status);
}

}  // namespace

// --- value texts ---

void SnmpLibValueText(const Vb& vb, bool walk, char* text, size_t size, bool asReceived)
{
    if (!text || size == 0)
        return;
    // Set first, so that a value of a type not handled below yields an empty text.
    text[0] = 0;
    VarValue v;
    SetValue(vb, &v, 0);
    // Must come before the bit conversion for walks, which would turn short octets into a number.
    // The copy stops at a zero byte or at size - 1.
    if (asReceived && v.type == VAR_OCTETS) {
        const VarOctets* o = v.Octets();
        size_t n = 0;
        while (n < o->length && n + 1 < size && o->bytes[n])
            ++n;
        std::memcpy(text, o->bytes, n);
        text[n] = 0;
        return;
    }
    // In a walk, 1, 2 or 4 octets are read as a bit string whose first bit is the highest bit of
    // the first octet. It becomes bit 0 of the number: 80 gives "1", and 40 00 gives "2".
    if (walk && v.type == VAR_OCTETS) {
        const VarOctets* o = v.Octets();
        if (o->length == 1 || o->length == 2 || o->length == 4) {
            uint32_t bits = ReverseBits(NetworkNumber(o->bytes, o->length), static_cast<int>(o->length * 8));
            v.SetNumber(bits);
        }
    }
    switch (v.type) {
    case VAR_UINT32: std::snprintf(text, size, "%lu", static_cast<unsigned long>(v.u.num)); return;
    case VAR_UINT64: std::snprintf(text, size, "%" PRIu64, v.Number64()); return;
    case VAR_IPADDR: std::snprintf(text, size, "%u.%u.%u.%u", v.u.ip[0], v.u.ip[1], v.u.ip[2], v.u.ip[3]); return;
    case VAR_STRING: std::snprintf(text, size, "%s", v.Text()); return;
    case VAR_OCTETS: {
        const VarOctets* o = v.Octets();
        const uint8_t* b = o->bytes;
        // Six octets are printed as 12 hex digits without separators, as for a MAC address. Four
        // octets, which get here only outside a walk, become a decimal number: 00 00 01 00 gives
        // "256". Other lengths are text up to the first zero byte.
        if (o->length == 6) {
            std::snprintf(text, size, "%02lx%02lx%02lx%02lx%02lx%02lx", static_cast<unsigned long>(b[0]),
                          static_cast<unsigned long>(b[1]), static_cast<unsigned long>(b[2]),
                          static_cast<unsigned long>(b[3]), static_cast<unsigned long>(b[4]),
                          static_cast<unsigned long>(b[5]));
        } else if (o->length == 4) {
            std::snprintf(text, size, "%u", static_cast<unsigned>(NetworkNumber(b, 4)));
        } else {
            size_t n = 0;
            while (n < o->length && n + 1 < size && b[n])
                ++n;
            std::memcpy(text, b, n);
            text[n] = 0;
        }
        return;
    }
    default: return;
    }
}

// --- walk ---

bool xSnmpLibGetNextRequest(SnmpLibGetRequest* req)
{
    // Only a null request returns false without a callback. For other failures done has already
    // run when false is returned, so the caller must not complete the request a second time.
    if (!req)
        return false;
    int32_t failure = SNMP_CLASS_INVALID;
    if (req->columns && req->columnCount > 0 && req->oids && req->oids[0].length > 0 &&
        MakeTarget(req->access, req->address, &req->session, &req->target)) {
        AddMissingUser(req->target, req->access, req->address);
        Oid entry = LibOid(&req->oids[0]);
        Pdu pdu;
        // Binding i belongs to columns[i] throughout the walk. Each OID is the table entry oids[0]
        // plus the column number; the first GETNEXT on it yields the first row.
        for (int i = 0; i < req->columnCount; ++i) {
            Oid column(entry);
            column += req->columns[i].column;
            pdu += Vb(column);
        }
        delete req->columnRequest;
        req->columnRequest = new SnmpLibWalk();
        req->columnRequest->first = pdu;
        if (SendWalk(req, pdu))
            return true;
        failure = SNMP_CLASS_ERROR;
    }
    CompleteWalk(req, failure);
    return false;
}

void callbackLib_OnResponseGetNext(int reason, Snmp*, Pdu& pdu, SnmpTarget&, void* data)
{
    SnmpLibGetRequest* req = static_cast<SnmpLibGetRequest*>(data);
    if (!req)
        return;
    // Checked before the answer is looked at, so a cancelled walk delivers no further row and no
    // end row.
    if (Cancelled(req->cancel)) {
        CompleteWalk(req, reason == SNMP_CLASS_ASYNC_RESPONSE ? pdu.get_error_status() : FailureStatus(pdu, reason));
        return;
    }
    if (reason == SNMP_CLASS_ASYNC_RESPONSE && pdu.get_type() == SNMP_PDU_RESPONSE) {
        VarValue index;
        if (!TakeRow(req, pdu, &index)) {
            EndWalk(req, pdu.get_error_status());
            return;
        }
        // the next request goes out before the row is handed on; its answer comes on this
        // thread, after this call
        Pdu next;
        // The OIDs just received are the starting points for the next row.
        for (int i = 0; i < pdu.get_vb_count(); ++i)
            next += Vb(pdu.vb(i).get_oid());
        const bool sent = SendWalk(req, next);
        if (req->row)
            req->row(req->rowArgument ? req->rowArgument : req->window, req->columns, req->columnCount, &index);
        // The row already received is delivered before the walk is ended for the failed send.
        if (!sent)
            EndWalk(req, SNMP_CLASS_ERROR);
        return;
    }
    if (reason == SNMP_CLASS_ASYNC_RESPONSE) {
        // a report: the device refused the user
        EndWalk(req, SNMP_ERROR_AUTH_ERR);
        return;
    }
    if (reason != SNMP_CLASS_TIMEOUT)
        XTRACE("callbackLib_OnResponseGetNext", "Unknown reason: %d", reason);
    CompleteWalk(req, FailureStatus(pdu, reason));
}

// --- Get ---

bool xSnmpLibGetRequest(SnmpLibGetRequest* req)
{
    if (!req)
        return false;
    // Without a running timer the request still goes out, but as a single Get: FinishGet and
    // GetAnswer then complete it directly.
    if (req->repeatMs && !req->repeatTimer) {
        CUtilTimer* timer = new CUtilTimer(req->window, RepeatTick, req, req->repeatMs);
        if (timer->Start()) {
            req->repeatTimer = timer;
        } else {
            XTRACE("xSnmpLibGetRequest", "Can't create repeat timer!");
            delete timer;
        }
    }
    // Marks the request as under way before it is sent, for the same reason as in RepeatTick.
    req->repeatState = 1;
    int32_t status = req->columns && req->columnCount > 0 ? StartGet(req) : SNMP_CLASS_INVALID;
    if (status == 0)
        return true;
    CompleteGet(req, status);
    return false;
}

void callbackLib_OnResponseGet(int reason, Snmp*, Pdu& pdu, SnmpTarget& target, void* data)
{
    SnmpLibGetRequest* req = static_cast<SnmpLibGetRequest*>(data);
    if (!req)
        return;
    // Taken from every answer, whatever its reason, and before the evaluation: GetReport needs to
    // know whether this answer changed the class.
    bool classChanged = TakeEngineId(req, target);
    if (reason == SNMP_CLASS_ASYNC_RESPONSE && pdu.get_type() == SNMP_PDU_RESPONSE) {
        GetAnswer(req, pdu);
    } else if (reason == SNMP_CLASS_ASYNC_RESPONSE) {
        GetReport(req, pdu, classChanged);
    } else if (reason == SNMP_CLASS_TIMEOUT) {
        GetTimedOut(req, pdu);
    } else {
        XTRACE("callbackLib_OnResponseGet", "Unknown reason: %d", reason);
        FinishGet(req, FailureStatus(pdu, reason));
    }
}

// --- SET ---

bool xSnmpLibSetRequest(SnmpLibSetRequest* req)
{
    if (!req)
        return false;
    // Stays in force for missing input, a missing session or target and an OID that does not fit;
    // a failed send replaces it with the library's own code.
    int32_t failure = SNMP_CLASS_INVALID;
    if (req->nodeOid && req->values && req->valueCount > 0 &&
        MakeTarget(req->access, req->address, &req->session, &req->target)) {
        AddMissingUser(req->target, req->access, req->address);
        Pdu pdu;
        bool built = true;
        // All values go into one PDU, so the device answers them with a single status. The loop
        // stops at the first OID that cannot be built.
        for (int i = 0; i < req->valueCount && built; ++i) {
            ObjOid oid;
            ObjOidInit(&oid);
            built = SetOid(req, req->values[i], &oid);
            Vb vb(LibOid(&oid));
            SetValue(req->values[i].value, &vb);
            pdu += vb;
        }
        if (built) {
            PrepareSecurity(req->target, &pdu);
            pdu.set_type(SNMP_PDU_SET);
            int sent = req->session->Set(pdu, *req->target, callbackLib_OnResponseSet, req);
            if (sent == 0)
                return true;
            XTRACE("xSnmpLibSetRequest", "Can't send: %d", sent);
            failure = sent;
        } else {
            XTRACE("xSnmpLibSetRequest", "OID does not fit");
        }
    }
    CompleteSet(req, failure);
    return false;
}

bool xSnmpLibSetRequestEmpty(SnmpLibSetRequest* req)
{
    if (!req)
        return false;
    // One empty text with column 0, so SetOid addresses the node OID itself.
    SnmpLibSetValue value;
    value.indexCount = 0;
    value.column = 0;
    value.value.SetText("");
    req->values = &value;
    req->valueCount = 1;
    bool sent = xSnmpLibSetRequest(req);
    req->values = nullptr;
    return sent;
}

void callbackLib_OnResponseSet(int reason, Snmp*, Pdu& pdu, SnmpTarget&, void* data)
{
    SnmpLibSetRequest* req = static_cast<SnmpLibSetRequest*>(data);
    if (!req)
        return;
    int32_t status = pdu.get_error_status();
    if (reason == SNMP_CLASS_ASYNC_RESPONSE) {
        if (!Cancelled(req->cancel)) {
            req->status = -1;
            for (int i = 0; i < pdu.get_vb_count(); ++i) {
                if (!pdu.vb(i).valid())
                    XTRACE("callbackLib_OnResponseSet", "vb(%i) is invalid!", i + 1);
            }
            if (status > 0)
                XTRACE("callbackLib_OnResponseSet", "SNMP error: %i", status);
        }
        // A report carries no error status of its own; without this the refused SET would be
        // completed as successful.
        if (pdu.get_type() != SNMP_PDU_RESPONSE && status == 0)
            status = SNMP_ERROR_AUTH_ERR;
    } else {
        if (reason != SNMP_CLASS_TIMEOUT)
            XTRACE("callbackLib_OnResponseSet", "Unknown reason: %d", reason);
        status = FailureStatus(pdu, reason);
    }
    CompleteSet(req, status);
}
