// Request logic of a session: sending, answers, reports, time-outs and notifications.
#include "snmp/sessioncore.h"

#include "snmp/snmpid.h"
#include "snmp/snmpmsg.h"
#include "snmp/snmptrace.h"
#include "snmp/v3mp.h"

// Sends SNMP requests and matches what comes back to them. A request becomes an event that enters
// events_ before its datagram goes out, and it leaves through a matching answer, expiry, a refused
// send or stop(). send_request builds event and message, send_event enters the event, and transmit
// passes the datagram to the transport, at once or when the thread's SnmpSendHold flushes.
// on_datagram sorts input by version and expire handles deadlines; both report through deliver,
// which runs the callback. An SNMPv3 event can pass through send_event again after discovery or a
// time window report. xSnmpReceiveNotification stands apart and uses no session state.
SnmpSessionCore::SnmpSessionCore(SnmpTransport& transport, SnmpClock& clock, IpAddress::Version family, Snmp* owner)
    : transport_(transport), clock_(clock), family_(family), owner_(owner), next_id_(xSnmpNewId)
{
}

void SnmpSessionCore::stop()
{
    // The flag goes up before the table is emptied. From then on send_request refuses, transmit
    // and on_datagram return early and deliver skips the callback, so the cleared events end
    // without one.
    stop_ = true;
    events_.clear();
}

// ---- sending ------------------------------------------------------------------------------

// Random ids can meet one still outstanding (a few times a day under a thousand open
// requests); another is drawn. A source that keeps repeating itself is given up on, and
// the table's add then refuses the request.
int32_t SnmpSessionCore::free_id(bool (SnmpEventTable::*in_use)(int32_t) const)
{
    int32_t id = next_id_();
    // At most nine draws: one before the loop and eight inside it. The ninth is returned without
    // another look at the table.
    for (int tries = 0; tries < 8 && (events_.*in_use)(id); ++tries)
        id = next_id_();
    return id;
}

int SnmpSessionCore::build_v3(SnmpEvent& ev, const OctetStr& engine_id)
{
    const UTarget& ut = static_cast<const UTarget&>(*ev.target);
    ev.message_id = free_id(&SnmpEventTable::has_message);
    return v3MP::I->snmp_build(ev.pdu, engine_id, ut.security_name(), ev.security_level, ev.message_id,
                               ev.message);
}

// ---- held sends ---------------------------------------------------------------------------

namespace {
// The hold that collects this thread's sends; null when there is none or while it is paused.
thread_local SnmpSendHold* t_hold = nullptr;
}

SnmpSendHold::SnmpSendHold()
{
    // Only the outermost hold of a thread becomes current. A nested one stays inert: its flush()
    // and destructor return at once, and the sends collect in the outer hold.
    if (!t_hold)
        t_hold = this;
}

SnmpSendHold::~SnmpSendHold()
{
    if (t_hold != this)
        return;
    // flush() does nothing unless this hold is current, so t_hold may be cleared only afterwards;
    // the other order would drop the held datagrams.
    flush();
    t_hold = nullptr;
}

SnmpSendHold* SnmpSendHold::current()
{
    return t_hold;
}

void SnmpSendHold::flush()
{
    if (t_hold != this)
        return;
    std::vector<Datagram> held;
    // Swapped into a local vector, so the loop does not depend on held_ staying unchanged while it
    // sends.
    held.swap(held_);
    // d.core is a plain pointer to the session that queued the datagram; that session must still
    // exist when the hold flushes.
    for (const Datagram& d : held)
        d.core->transmit(d, true, false);
}

SnmpSendHold::Pause::Pause() : held_(t_hold)
{
    // With no current hold, sends on this thread go out directly until the Pause ends. The saved
    // hold must outlive the Pause, because the destructor makes it current again.
    t_hold = nullptr;
}

SnmpSendHold::Pause::~Pause()
{
    t_hold = held_;
}

int SnmpSessionCore::transmit(const SnmpSendHold::Datagram& d, bool held, bool keep_on_failure)
{
    if (stop_)
        return SNMP_CLASS_SUCCESS;
    // send_event set the deadline before the datagram was held. The restart passes the present
    // time, so that waiting in the hold does not use up the time-out.
    if (held)
        events_.restart(d.request_id, clock_.now_ms());
    bool sent = transport_.send_to(d.message, d.to);
    transport_.request_sent();
    // With keep_on_failure the event stays in the table, and expire() deals with it like a
    // datagram that got lost.
    if (sent || keep_on_failure)
        return SNMP_CLASS_SUCCESS;
    // taken back unless the receive thread got it first (then it completes there)
    std::unique_ptr<SnmpEvent> back = d.v3 ? events_.take_message(d.message_id, nullptr)
                                           : events_.take_request(d.request_id, nullptr);
    // The error is returned only when this call itself took the event out, so a caller that sees
    // it does not get the callback as well.
    return back ? SNMP_CLASS_TL_FAILED : SNMP_CLASS_SUCCESS;
}

// Enters the event and sends its message, or holds the message while the thread holds sends.
// When the transport refuses it, the event is taken out again (no callback), or with
// keep_on_failure left to time out.
int SnmpSessionCore::send_event(std::unique_ptr<SnmpEvent> ev, bool keep_on_failure)
{
    // Filled before the event is moved into the table: from add() on, ev is gone and only d may be
    // used.
    SnmpSendHold::Datagram d{this, ev->message, ev->target->address(), ev->v3, ev->request_id, ev->message_id};
    ev->deadline_ms = clock_.now_ms() + ev->interval_ms;
    // Entered before the send, so that an answer arriving at once on the receive thread already
    // finds its event.
    if (!events_.add(std::move(ev))) {
        xSnmpTrace("Snmp: Request id %ld is in use", (long)d.request_id);
        return SNMP_CLASS_INTERNAL_ERROR;
    }
    SnmpSendHold* hold = SnmpSendHold::current();
    // Sends with keep_on_failure, the repeats made by on_v3_answer, bypass the hold. For a held
    // message SUCCESS means queued, not yet given to the transport.
    if (hold && !keep_on_failure) {
        hold->add(std::move(d));
        return SNMP_CLASS_SUCCESS;
    }
    return transmit(d, false, keep_on_failure);
}

int SnmpSessionCore::send_request(int type, Pdu& pdu, const SnmpTarget& target, snmp_callback cb, const void* cd)
{
    // The id is written into the caller's PDU before any check, so it is set there even when the
    // request is refused.
    int32_t request_id = free_id(&SnmpEventTable::has_request);
    pdu.set_request_id(request_id);
    if (stop_)
        return SNMP_CLASS_RESOURCE_UNAVAIL;
    const UdpAddress& to = target.address();
    if (!to.valid() || to.get_ip_version() != family_) {
        xSnmpTrace("Snmp: Address %s does not suit this session", to.get_printable().c_str());
        return SNMP_CLASS_INVALID_ADDRESS;
    }
    std::unique_ptr<SnmpEvent> ev(new SnmpEvent);
    ev->request_id = request_id;
    // The event keeps its own copy of the PDU and, below, a clone of the target; the caller may
    // change or drop both once this returns.
    ev->pdu = pdu;
    ev->pdu.set_type(type);
    if (type != SNMP_PDU_SET) {
        ev->pdu.set_error_status(0);
        ev->pdu.set_error_index(0);
    }
    ev->target.reset(target.clone());
    ev->callback = cb;
    ev->cd = const_cast<void*>(cd);
    // The target's time-out counts hundredths of a second: 100 becomes 1000 ms. The cast comes
    // first so that the product is formed in 64 bits.
    ev->interval_ms = (uint64_t)target.get_timeout() * 10;
    // A negative retry count is taken as zero.
    ev->retries_left = target.get_retry() > 0 ? target.get_retry() : 0;

    int status;
    if (target.get_type() == SnmpTarget::type_ctarget) {
        const CTarget& ct = static_cast<const CTarget&>(target);
        status = xSnmpMsgEncodeCommunity(target.get_version(),
                                         type == SNMP_PDU_SET ? ct.writecommunity() : ct.readcommunity(),
                                         ev->pdu, ev->message);
        if (status != SNMP_CLASS_SUCCESS) {
            xSnmpTrace("Snmp: Request to %s not encoded: %s", to.get_printable().c_str(), xSnmpStatusText(status));
            return status;
        }
        return send_event(std::move(ev), false);
    }
    if (target.get_type() != SnmpTarget::type_utarget)
        return SNMP_CLASS_INVALID_TARGET;
    if (!v3MP::I) {
        xSnmpTrace("Snmp: No SNMPv3 message processor");
        return SNMPv3_MP_ERROR;
    }
    const UTarget& ut = static_cast<const UTarget&>(target);
    ev->v3 = true;
    ev->security_level = pdu.get_security_level();
    OctetStr engine_id = ut.engine_id();
    // The target's own engine ID has precedence, then the one known for the address. If both are
    // missing, discovery has to come first.
    if (engine_id.empty())
        v3MP::I->get_from_engine_id_table(engine_id, to);
    if (engine_id.empty()) {
        // The discovery message goes out in place of the request. The request waits in ev->pdu
        // until on_v3_answer builds it with the engine ID that was learned.
        ev->discovery = true;
        ev->message_id = free_id(&SnmpEventTable::has_message);
        status = v3MP::I->build_discovery(ev->message_id, request_id, ev->message, to.get_printable());
    } else {
        status = build_v3(*ev, engine_id);
    }
    if (status != SNMPv3_MP_OK) {
        xSnmpTrace("Snmp: SNMPv3 request to %s not built: %s", to.get_printable().c_str(), xSnmpStatusText(status));
        return status;
    }
    return send_event(std::move(ev), false);
}

// ---- answers ------------------------------------------------------------------------------

// Runs the event's callback with a copy of its target that carries the answering address and,
// for SNMPv3, the engine ID; then the event is gone.
void SnmpSessionCore::deliver(std::unique_ptr<SnmpEvent> ev, int reason, Pdu& pdu, const UdpAddress* from,
                              const OctetStr* engine_id)
{
    // Reached with the flag still set when an event ends before its discovery was answered, for
    // example by time-out. It stands before the callback test so that the discovery is ended even
    // when no callback runs.
    if (ev->discovery && v3MP::I)
        v3MP::I->end_discovery(ev->message_id);
    if (!ev->callback || stop_)
        return;
    SnmpTarget& target = *ev->target;
    if (from) {
        if (!(*from == target.address()))
            xSnmpTrace("Snmp: Answer to a request to %s came from %s", target.address().get_printable().c_str(),
                       from->get_printable().c_str());
        // This changes the event's clone, not the target the caller passed to send_request.
        target.set_address(*from);
    }
    if (target.get_type() == SnmpTarget::type_utarget) {
        UTarget& ut = static_cast<UTarget&>(target);
        // The engine ID of the answer is preferred. Without one, as on a time-out, the table is
        // asked by address, and if that fails too the target keeps what it had.
        if (engine_id && !engine_id->empty())
            ut.set_engine_id(*engine_id);
        else if (v3MP::I) {
            OctetStr known;
            if (v3MP::I->get_from_engine_id_table(known, target.address()) == SNMPv3_MP_OK)
                ut.set_engine_id(known);
        }
    }
    // The target belongs to the event, which is destroyed when this function returns, so a
    // callback that needs it longer must copy it.
    ev->callback(reason, owner_, pdu, target, ev->cd);
}

void SnmpSessionCore::on_community_answer(const uint8_t* data, size_t len, const UdpAddress& from)
{
    int version;
    OctetStr community;
    Pdu pdu;
    int status = xSnmpMsgDecodeCommunity(data, len, version, community, pdu);
    if (status != SNMP_CLASS_SUCCESS) {
        xSnmpTrace("Snmp: Dropped a message from %s: %s", from.get_printable().c_str(), xSnmpStatusText(status));
        return;
    }
    if (pdu.get_type() != SNMP_PDU_RESPONSE) {
        xSnmpTrace("Snmp: Dropped PDU type 0x%02X from %s", pdu.get_type(), from.get_printable().c_str());
        return;
    }
    // The version must agree as well as the id: an SNMPv1 response does not complete an SNMPv2c
    // request. Taking the event removes it, so a duplicate response ends in the trace below.
    std::unique_ptr<SnmpEvent> ev = events_.take_request(
        pdu.get_request_id(), [version](const SnmpEvent& e) { return e.target->get_version() == version; });
    if (!ev) {
        xSnmpTrace("Snmp: Dropped a response from %s to unknown request id %ld", from.get_printable().c_str(),
                   (long)pdu.get_request_id());
        return;
    }
    deliver(std::move(ev), SNMP_CLASS_ASYNC_RESPONSE, pdu, &from, nullptr);
}

void SnmpSessionCore::on_v3_answer(const uint8_t* data, size_t len, const UdpAddress& from)
{
    v3MP* mp = v3MP::I;
    if (!mp) {
        xSnmpTrace("Snmp: Dropped an SNMPv3 message from %s: no message processor", from.get_printable().c_str());
        return;
    }
    SnmpV3Received rcv;
    int status = mp->snmp_parse(data, len, from.get_printable(), rcv);
    if (status != SNMPv3_MP_OK) {
        xSnmpTrace("Snmp: Dropped an SNMPv3 message from %s (msgID %ld): %s", from.get_printable().c_str(),
                   (long)rcv.header.msg_id, xSnmpStatusText(status));
        return;
    }
    Pdu& pdu = rcv.pdu;
    int type = pdu.get_type();
    bool report = type == SNMP_PDU_REPORT;
    if (type != SNMP_PDU_RESPONSE && !report) {
        xSnmpTrace("Snmp: Dropped PDU type 0x%02X from %s", type, from.get_printable().c_str());
        return;
    }
    // during discovery only its report counts; a response must come at the level of its
    // request and with its request id
    int level = rcv.security_level;
    int32_t request_id = pdu.get_request_id();
    bool discovery_answer = rcv.discovery_answer;
    // Example: a request sent with authentication and request id 42 accepts a response only at
    // that same level and with id 42, while a report with the right msgID is accepted at any
    // level.
    std::unique_ptr<SnmpEvent> ev = events_.take_message(rcv.header.msg_id, [&](const SnmpEvent& e) {
        if (e.discovery)
            return discovery_answer;
        return report || (level == e.security_level && request_id == e.request_id);
    });
    if (!ev) {
        xSnmpTrace("Snmp: Dropped an SNMPv3 %s from %s to unknown msgID %ld", report ? "report" : "response",
                   from.get_printable().c_str(), (long)rcv.header.msg_id);
        return;
    }
    // Matters only for the time window test below. A response, or a report without bindings, gets
    // SNMPv3_USM_ERROR, which does not match there.
    int report_status = report && pdu.get_vb_count() > 0 ? snmp_report_status(pdu.vb(0)) : SNMPv3_USM_ERROR;
    bool resend = false;
    // Clearing the flag makes the next answer count by level and request id, and keeps deliver()
    // from calling end_discovery for this event.
    if (ev->discovery) {
        // the engine ID and clock are in the tables now (snmp_parse); the request goes out once
        ev->discovery = false;
        resend = true;
    } else if (report && report_status == SNMPv3_USM_NOT_IN_TIME_WINDOW && level > SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV &&
               !ev->window_retried) {
        // authenticated: snmp_parse has taken the engine's new boots and time
        ev->window_retried = true;
        // Done once per event: a second such report goes to the callback, so the exchange cannot
        // loop.
        resend = true;
    }
    if (resend) {
        status = build_v3(*ev, rcv.engine_id);
        if (status == SNMPv3_MP_OK) {
            // send_request has already reported success, so a refused send cannot be returned to
            // the caller; keep_on_failure leaves the event to time out, and the callback hears of
            // it that way.
            send_event(std::move(ev), true);
            return;
        }
        xSnmpTrace("Snmp: SNMPv3 request to %s not built after discovery: %s", from.get_printable().c_str(),
                   xSnmpStatusText(status));
        if (pdu.context_engine_id().empty())
            pdu.set_context_engine_id(rcv.engine_id);
        // The reason is the build status, and the PDU is the one just received, not the request.
        deliver(std::move(ev), status, pdu, &from, &rcv.engine_id);
        return;
    }
    // A report is delivered with the same reason as a response; the callback tells them apart by
    // the PDU type.
    if (report)
        pdu.set_error_status(0);
    deliver(std::move(ev), SNMP_CLASS_ASYNC_RESPONSE, pdu, &from, &rcv.engine_id);
}

void SnmpSessionCore::on_datagram(const uint8_t* data, size_t len, const UdpAddress& from)
{
    if (stop_)
        return;
    int version = -1;
    int status = xSnmpMsgVersion(data, len, version);
    if (status != SNMP_CLASS_SUCCESS) {
        xSnmpTrace("Snmp: Dropped a message from %s: %s", from.get_printable().c_str(), xSnmpStatusText(status));
        return;
    }
    if (version == SNMP_VERSION_3)
        on_v3_answer(data, len, from);
    else
        on_community_answer(data, len, from);
}

void SnmpSessionCore::expire()
{
    uint64_t now = clock_.now_ms();
    // A deadline equal to now counts as due.
    if (events_.next_deadline() > now)
        return;
    std::vector<std::unique_ptr<SnmpEvent>> expired;
    std::vector<SnmpEventTable::Resend> resend;
    events_.expire(now, expired, resend);
    for (const SnmpEventTable::Resend& r : resend)
        transport_.send_to(r.message, r.address);
    // Callbacks run last and from local vectors, so one that starts a new request does not disturb
    // this loop.
    for (std::unique_ptr<SnmpEvent>& ev : expired) {
        // The callback gets a copy of the request itself, with its bindings and request id, marked
        // as timed out.
        Pdu pdu = ev->pdu;
        pdu.set_error_status(SNMP_CLASS_TIMEOUT);
        pdu.set_error_index(0);
        deliver(std::move(ev), SNMP_CLASS_TIMEOUT, pdu, nullptr, nullptr);
    }
}

// ---- notifications ------------------------------------------------------------------------

bool xSnmpReceiveNotification(const uint8_t* data, size_t len, const UdpAddress& from, SnmpTransport& reply,
                              Pdu& pdu, std::unique_ptr<SnmpTarget>& target)
{
    int version = -1;
    // The status is not looked at: whatever is not read as version 3 goes to the community
    // decoder, whose own status decides.
    xSnmpMsgVersion(data, len, version);
    if (version == SNMP_VERSION_3) {
        SnmpV3Received rcv;
        int status = v3MP::I ? v3MP::I->snmp_parse(data, len, from.get_printable(), rcv) : SNMPv3_MP_ERROR;
        // On this path only a trap is accepted, and pdu and target stay untouched on failure. The
        // community path decodes straight into pdu, so a false return there may leave it changed.
        if (status != SNMPv3_MP_OK || rcv.pdu.get_type() != SNMP_PDU_TRAP) {
            xSnmpTrace("Snmp: Dropped an SNMPv3 notification from %s: %s", from.get_printable().c_str(),
                       status != SNMPv3_MP_OK ? xSnmpStatusText(status) : "not a trap");
            return false;
        }
        pdu = rcv.pdu;
        UTarget* ut = new UTarget(from, rcv.security_name);
        ut->set_engine_id(rcv.engine_id);
        target.reset(ut);
        return true;
    }
    OctetStr community;
    int status = xSnmpMsgDecodeCommunity(data, len, version, community, pdu);
    int type = pdu.get_type();
    if (status != SNMP_CLASS_SUCCESS || (type != SNMP_PDU_V1TRAP && type != SNMP_PDU_TRAP && type != SNMP_PDU_INFORM)) {
        xSnmpTrace("Snmp: Dropped a notification from %s: %s", from.get_printable().c_str(),
                   status != SNMP_CLASS_SUCCESS ? xSnmpStatusText(status) : "not a notification");
        return false;
    }
    // The response is built before xSnmpNotifyStripHeader gets the PDU, so it is made from the PDU
    // as received. A response that cannot be encoded or sent does not stop the inform from being
    // reported.
    if (type == SNMP_PDU_INFORM) {
        Pdu response;
        xSnmpInformResponse(pdu, response);
        std::string out;
        if (xSnmpMsgEncodeCommunity(version, community, response, out) == SNMP_CLASS_SUCCESS)
            reply.send_to(out, from);
    }
    xSnmpNotifyStripHeader(pdu);
    // The received community serves as both the read and the write community of the target.
    CTarget* ct = new CTarget(from, community, community);
    ct->set_version(version);
    target.reset(ct);
    return true;
}
