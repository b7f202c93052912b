// Message processing of the SNMP library: PDUs, community messages, the SNMPv3 frame,
// notifications and report statuses.
#include "snmp/snmpmsg.h"

// Converts between Pdu objects and SNMP messages in BER. Encoding runs inside out: the writer
// fills its buffer from the end, so fields are written in the reverse of their wire order and each
// wrapper closes over what is already there. Decoding runs forward through nested readers, and
// several reads are often followed by a single check, which relies on a reader keeping its first
// failure. Community messages hold the PDU directly. For SNMPv3 the frame and the scoped PDU are
// separate steps, so that encryption can take place between them.
const Oid kSnmpSysUpTime0("1.3.6.1.2.1.1.3.0");
const Oid kSnmpTrapOid0("1.3.6.1.6.3.1.1.4.1.0");
// Prefix of the USM report counters; snmp_report_status() reads the arc behind it.
static const Oid kUsmStats("1.3.6.1.6.3.15.1.1");
// Parent of the standard trap OIDs; the translation of SNMPv1 traps appends generic + 1.
static const Oid kSnmpTraps("1.3.6.1.6.3.1.1.5");

// Evaluates expr once and leaves the calling function on any failure. The do/while makes it a
// single statement, so it also works under an if without braces.
#define RETURN_IF_FAILED(expr) do { int rc_ = (expr); if (rc_ != SNMP_CLASS_SUCCESS) return rc_; } while (0)

// Types whose error fields are written as 0. Informs are not among them: their fields go out as
// the Pdu holds them.
static bool is_request(int type)
{
    return type == SNMP_PDU_GET || type == SNMP_PDU_GETNEXT || type == SNMP_PDU_SET;
}

// Puts one value TLV in front of the writer's contents. False means the value has no valid
// encoding, which encode_vbs() turns into SNMP_CLASS_INVALID_PDU.
static bool encode_value(BerBackWriter& w, const Vb& vb)
{
    switch (vb.get_syntax()) {
    case SNMP_SYNTAX_INT32:
        // Only the low 32 bits count, so a stored 0xFFFFFFFF comes out as -1.
        w.int32((int32_t)(uint32_t)vb.num());
        return true;
    case SNMP_SYNTAX_OCTETS:
    case SNMP_SYNTAX_OPAQUE:
    case SNMP_SYNTAX_BITS:
        w.octets(vb.bytes().data(), vb.bytes().size(), (uint8_t)vb.get_syntax());
        return true;
    case SNMP_SYNTAX_IPADDR:
        // The write below takes exactly four bytes, so any other length has to be refused first.
        if (vb.bytes().size() != 4)
            return false;
        w.octets(vb.bytes().data(), 4, BER_IPADDRESS);
        return true;
    case SNMP_SYNTAX_NULL:
    case SNMP_SYNTAX_NOSUCHOBJECT:
    case SNMP_SYNTAX_NOSUCHINSTANCE:
    case SNMP_SYNTAX_ENDOFMIBVIEW:
        // NULL and the three exceptions have no contents; the syntax code itself is the tag that
        // tells them apart.
        w.null((uint8_t)vb.get_syntax());
        return true;
    case SNMP_SYNTAX_OID:
        w.oid(vb.oid_value().data(), vb.oid_value().len());
        // An OID can be impossible to encode, which shows only in the writer's state.
        return w.ok();
    case SNMP_SYNTAX_CNTR32:
    case SNMP_SYNTAX_GAUGE32:
    case SNMP_SYNTAX_TIMETICKS:
        w.uint32((uint32_t)vb.num(), (uint8_t)vb.get_syntax());
        return true;
    case SNMP_SYNTAX_CNTR64:
        w.uint64(vb.num());
        return true;
    default:
        return false;
    }
}

// The bindings from the last, as the writer goes back to front.
static int encode_vbs(BerBackWriter& w, const Pdu& pdu, bool null_values)
{
    // The mark remembers where the list ends; the wrap at the bottom encloses everything written
    // since.
    size_t list = w.mark();
    const std::vector<Vb>& vbs = pdu.vbs();
    for (size_t i = vbs.size(); i-- > 0;) {
        const Vb& vb = vbs[i];
        // With null_values the stored value is never sent, so a bad one does not matter here. The
        // OID is still checked below.
        if (!null_values && !vb.valid())
            return SNMP_CLASS_INVALID_PDU;
        size_t seq = w.mark();
        if (null_values)
            w.null();
        else if (!encode_value(w, vb))
            return SNMP_CLASS_INVALID_PDU;
        // Written after the value so that it stands before it on the wire.
        w.oid(vb.get_oid().data(), vb.get_oid().len());
        if (!w.ok())
            return SNMP_CLASS_INVALID_PDU;
        w.wrap(BER_SEQUENCE, seq);
    }
    // Also done without bindings: the PDU needs the list even when it is an empty SEQUENCE.
    w.wrap(BER_SEQUENCE, list);
    return SNMP_CLASS_SUCCESS;
}

// Bytes a message of this PDU is expected to take, so that its buffer is sized once.
static size_t size_hint(const Pdu& pdu)
{
    // Ten bindings, for example, give 96 + 480 = 576 bytes.
    return 96 + pdu.get_vb_count() * 48;
}

int xSnmpPduEncode(BerBackWriter& w, const Pdu& pdu)
{
    int type = pdu.get_type();
    // The PDU types are consecutive tags, so a range test covers them. GetBulk lies inside the
    // range and has to be excluded by name.
    if (type < SNMP_PDU_GET || type > SNMP_PDU_REPORT || type == SNMP_PDU_GETBULK)
        return SNMP_CLASS_INVALID_PDU;
    size_t mark = w.mark();
    if (type == SNMP_PDU_V1TRAP) {
        const Oid& ent = pdu.get_notify_enterprise();
        if (!ent.valid())
            return SNMP_CLASS_INVALID_PDU;
        RETURN_IF_FAILED(encode_vbs(w, pdu, false));
        // On the wire the order is enterprise, agent address, generic, specific, timestamp,
        // bindings; here it is reversed.
        w.uint32(pdu.get_notify_timestamp(), BER_TIMETICKS);
        w.int32(pdu.get_v1_specific());
        w.int32(pdu.get_v1_generic());
        const IpAddress& agent = pdu.get_v1_agent_addr();
        static const unsigned char zero[4] = {};
        // The field holds an IPv4 address only, so an agent with any other address is sent as
        // 0.0.0.0.
        w.octets(agent.get_ip_version() == IpAddress::version_ipv4 ? agent.data() : zero, 4, BER_IPADDRESS);
        w.oid(ent.data(), ent.len());
        if (!w.ok())
            return SNMP_CLASS_INVALID_PDU;
    } else {
        bool request = is_request(type);
        RETURN_IF_FAILED(encode_vbs(w, pdu, type == SNMP_PDU_GET || type == SNMP_PDU_GETNEXT));
        // Index, status and id in this order give id, status and index on the wire.
        w.int32(request ? 0 : pdu.get_error_index());
        w.int32(request ? 0 : pdu.get_error_status());
        w.int32(pdu.get_request_id());
    }
    // The PDU type doubles as the BER tag, so no mapping is needed.
    w.wrap((uint8_t)type, mark);
    return SNMP_CLASS_SUCCESS;
}

// The value TLV [start, r.pos()) with this tag into the binding; bad contents mark it bad.
static void decode_value(Vb& vb, uint8_t tag, const uint8_t* start, const uint8_t* value, size_t len)
{
    // The typed reads expect a whole TLV, so this reader starts at the tag again. For 02 01 05,
    // value points at the 05 and len is 1, which gives a range of 3 bytes.
    BerReader v(start, (size_t)(value + len - start));
    switch (tag) {
    case BER_INTEGER: {
        int32_t i;
        if (v.read_int32(i))
            return vb.set_value((int)i);
        break;
    }
    case BER_OCTET_STRING:
    case BER_OPAQUE:
    case BER_BIT_STRING:
        // Any contents are valid for these types, so this case cannot end in set_bad().
        vb.set_octets(tag, value, len);
        return;
    case BER_NULL:
        if (len == 0)
            return vb.set_null();
        break;
    case BER_OID: {
        // Hides the reader of the same name: set_ber() gets the contents alone, without tag and
        // length.
        Oid v;
        if (v.set_ber(value, len))
            return vb.set_value(v);
        break;
    }
    case BER_IPADDRESS:
        if (len == 4)
            return vb.set_value(IpAddress(value, 4));
        break;
    case BER_COUNTER32:
    case BER_GAUGE32:
    case BER_TIMETICKS: {
        uint32_t u;
        if (v.read_uint32(u, tag)) {
            if (tag == BER_COUNTER32)
                return vb.set_counter32(u);
            if (tag == BER_GAUGE32)
                return vb.set_gauge32(u);
            return vb.set_timeticks(u);
        }
        break;
    }
    case BER_COUNTER64: {
        uint64_t u;
        if (v.read_uint64(u))
            return vb.set_value(Counter64(u));
        break;
    }
    case BER_NOSUCHOBJECT:
    case BER_NOSUCHINSTANCE:
    case BER_ENDOFMIBVIEW:
        // An exception carries no data; one with contents counts as bad.
        if (len == 0) {
            vb.set_exception(tag);
            return;
        }
        break;
    default:
        break;
    }
    // Reached by each break above, unknown tags included. The tag is kept, and the remaining
    // bindings can still be decoded.
    vb.set_bad(tag);
}

// Number of TLVs in the reader's range (up to limit), so that the list is sized once.
static size_t count_tlvs(BerReader r, size_t limit)
{
    size_t n = 0;
    uint8_t tag;
    const uint8_t* value;
    size_t len;
    // The reader was passed by value, so the caller's cursor stays put. A broken TLV just ends the
    // count; the decoding loop meets it again and reports the error.
    while (n < limit && !r.at_end() && r.read_tlv(tag, value, len))
        n++;
    return n;
}

// Replaces the bindings of the Pdu with the list at the cursor. Stops at the first broken frame,
// with the bindings read so far still in the Pdu.
static int decode_vbs(BerReader& r, Pdu& pdu)
{
    BerReader list = r.enter(BER_SEQUENCE);
    std::vector<Vb>& vbs = pdu.vbs();
    vbs.clear();
    vbs.reserve(count_tlvs(list, SNMP_MAX_VBS));
    while (list.ok() && !list.at_end()) {
        // Tested before another binding is read: exactly SNMP_MAX_VBS are accepted, one more fails
        // the message.
        if (vbs.size() == SNMP_MAX_VBS)
            return SNMP_CLASS_ASN1_LIMIT;
        BerReader seq = list.enter(BER_SEQUENCE);
        // read_tlv() takes any tag, so the OID tag is checked ahead of it. An empty SEQUENCE is
        // left to read_tlv(), which then supplies the error.
        if (seq.ok() && !seq.at_end() && seq.peek_tag() != BER_OID)
            seq.fail(SNMP_CLASS_ASN1_TAG);
        uint8_t tag;
        const uint8_t* value;
        size_t len;
        if (!seq.read_tlv(tag, value, len))
            return seq.error();
        vbs.emplace_back();
        Vb& vb = vbs.back();
        bool oid_ok = vb.set_oid_ber(value, len);
        // Taken before the read because decode_value() needs the value's tag and length too.
        const uint8_t* start = seq.pos();
        if (!seq.read_tlv(tag, value, len))
            return seq.error();
        if (!seq.at_end())
            return SNMP_CLASS_ASN1_TRAILING;
        decode_value(vb, tag, start, value, len);
        // Has to follow decode_value(), which would otherwise replace the mark with a good value.
        // The syntax of the value is kept.
        if (!oid_ok)
            vb.set_bad(vb.get_syntax());
    }
    // Also covers a list that could not be entered at all, as the loop is then skipped.
    return list.error();
}

// Notification OID and timestamp of an SNMPv2 trap or inform from its header bindings:
// sysUpTime.0 first, snmpTrapOID.0 with an OID value second, or none at all.
static void take_notify_header(Pdu& pdu)
{
    const std::vector<Vb>& vbs = pdu.vbs();
    uint32_t ticks = 0;
    Oid id;
    // The size test comes first because the others index the first two bindings.
    if (vbs.size() < 2 || vbs[0].get_oid() != kSnmpSysUpTime0 || vbs[1].get_oid() != kSnmpTrapOid0 ||
        vbs[1].get_value(id) != SNMP_CLASS_SUCCESS || id.len() == 0)
        return;   // the receiver traces a notification without OID
    // A first binding without a usable time does not prevent the OID from being taken.
    if (vbs[0].get_value(ticks) == SNMP_CLASS_SUCCESS)
        pdu.set_notify_timestamp(ticks);
    pdu.set_notify_id(id);
}

int xSnmpPduDecode(BerReader& r, Pdu& pdu)
{
    uint8_t type = r.peek_tag();
    if (!r.ok())
        return r.error();
    if (type == SNMP_PDU_GETBULK)
        return SNMP_CLASS_INVALID_PDU;
    if (type < SNMP_PDU_GET || type > SNMP_PDU_REPORT) {
        // Separates a message that ends before its PDU from one with some other element in that
        // place.
        if (r.at_end())
            return SNMP_CLASS_ASN1_TRUNCATED;
        return SNMP_CLASS_ASN1_TAG;
    }
    BerReader p = r.enter(type);
    pdu.set_type(type);
    if (type == SNMP_PDU_V1TRAP) {
        uint32_t subs[SNMP_MAX_OID_LEN];
        size_t n;
        const uint8_t* addr = nullptr;
        size_t addr_len = 0;
        int32_t generic = 0, specific = 0;
        uint32_t ticks = 0;
        // These five reads follow the wire order and are checked together below; n and addr must
        // not be used before that check.
        p.read_oid(subs, SNMP_MAX_OID_LEN, n);
        p.read_octets(addr, addr_len, BER_IPADDRESS);
        // read_octets() accepts any length, while the address is later built from exactly four
        // bytes.
        if (p.ok() && addr_len != 4)
            p.fail(SNMP_CLASS_ASN1_LENGTH);
        p.read_int32(generic);
        p.read_int32(specific);
        p.read_uint32(ticks, BER_TIMETICKS);
        if (!p.ok())
            return p.error();
        pdu.set_notify_enterprise(Oid(subs, n));
        pdu.set_v1_agent_addr(IpAddress(addr, 4));
        pdu.set_v1_generic(generic);
        pdu.set_v1_specific(specific);
        pdu.set_notify_timestamp(ticks);
        // An SNMPv1 trap has none of these fields; clearing them keeps a reused Pdu from showing
        // old values.
        pdu.set_request_id(0);
        pdu.set_error_status(0);
        pdu.set_error_index(0);
    } else {
        int32_t id = 0, status = 0, index = 0;
        p.read_int32(id);
        p.read_int32(status);
        p.read_int32(index);
        if (!p.ok())
            return p.error();
        pdu.set_request_id(id);
        pdu.set_error_status(status);
        pdu.set_error_index(index);
    }
    RETURN_IF_FAILED(decode_vbs(p, pdu));
    if (!p.at_end())
        return SNMP_CLASS_ASN1_TRAILING;
    // Clears what a reused Pdu may hold, so that an OID found afterwards comes from this message.
    pdu.set_notify_id(Oid());
    if (type == SNMP_PDU_V1TRAP)
        return xSnmpTrapTranslateV1(pdu);
    if (type == SNMP_PDU_TRAP || type == SNMP_PDU_INFORM)
        take_notify_header(pdu);
    return SNMP_CLASS_SUCCESS;
}

// Passes on the integer without judging it; the community and SNMPv3 decoders each test for the
// versions they accept.
int xSnmpMsgVersion(const uint8_t* data, size_t len, int& version)
{
    BerReader top(data, len);
    BerReader msg = top.enter(BER_SEQUENCE);
    int32_t v;
    if (!msg.read_int32(v))
        return msg.error();
    version = v;
    return SNMP_CLASS_SUCCESS;
}

// For SNMPv1 the types from Get to the v1 trap are one unbroken tag range. The other branch
// excludes just two types, as the PDU encoder and decoder already refuse anything outside the PDU
// range.
static bool type_allowed(int version, int type)
{
    if (version == SNMP_VERSION_1)
        return type >= SNMP_PDU_GET && type <= SNMP_PDU_V1TRAP;
    return type != SNMP_PDU_V1TRAP && type != SNMP_PDU_GETBULK;
}

int xSnmpMsgEncodeCommunity(int version, const OctetStr& community, const Pdu& pdu, std::string& out,
                            size_t max_size)
{
    if (version != SNMP_VERSION_1 && version != SNMP_VERSION_2C)
        return SNMP_CLASS_BADVERSION;
    if (!type_allowed(version, pdu.get_type()))
        return SNMP_CLASS_INVALID_PDU;
    BerBackWriter w(size_hint(pdu) + community.len());
    RETURN_IF_FAILED(xSnmpPduEncode(w, pdu));
    w.octets(community.data(), community.len());
    w.int32(version);
    // Mark 0 is the start of writing, so this encloses the whole message.
    w.wrap(BER_SEQUENCE, 0);
    // The size is known only once the message is built, so out has been handed over even when the
    // result is SNMP_CLASS_TOO_BIG.
    return w.finish(out) > max_size ? SNMP_CLASS_TOO_BIG : SNMP_CLASS_SUCCESS;
}

int xSnmpMsgDecodeCommunity(const uint8_t* data, size_t len, int& version, OctetStr& community, Pdu& pdu)
{
    if (len > SNMP_MAX_MSG_SIZE)
        return SNMP_CLASS_ASN1_LIMIT;
    BerReader top(data, len);
    BerReader msg = top.enter(BER_SEQUENCE);
    int32_t v = -1;
    const uint8_t* c = nullptr;
    size_t clen = 0;
    msg.read_int32(v);
    // Tested ahead of the community: an SNMPv3 message has a SEQUENCE there and would otherwise be
    // reported as a wrong tag instead of a wrong version.
    if (msg.ok() && v != SNMP_VERSION_1 && v != SNMP_VERSION_2C)
        return SNMP_CLASS_BADVERSION;
    msg.read_octets(c, clen);
    if (!msg.ok())
        return msg.error();
    RETURN_IF_FAILED(xSnmpPduDecode(msg, pdu));
    // msg covers bytes after the PDU inside the message, top covers bytes after the message
    // itself.
    if (!msg.at_end() || !top.at_end())
        return SNMP_CLASS_ASN1_TRAILING;
    // Has to wait for the PDU decoder, which sets the type.
    if (!type_allowed(v, pdu.get_type()))
        return SNMP_CLASS_INVALID_PDU;
    version = v;
    community = OctetStr(c, clen);
    return SNMP_CLASS_SUCCESS;
}

int xSnmpMsgDecodeV3(const uint8_t* data, size_t len, SnmpV3Frame& frame)
{
    if (len > SNMP_MAX_MSG_SIZE)
        return SNMP_CLASS_ASN1_LIMIT;
    BerReader top(data, len);
    BerReader msg = top.enter(BER_SEQUENCE);
    int32_t v = -1;
    msg.read_int32(v);
    if (msg.ok() && v != SNMP_VERSION_3)
        return SNMP_CLASS_BADVERSION;
    BerReader hdr = msg.enter(BER_SEQUENCE);
    SnmpV3Header h;
    const uint8_t* flags = nullptr;
    size_t flags_len = 0;
    hdr.read_int32(h.msg_id);
    hdr.read_int32(h.max_size);
    hdr.read_octets(flags, flags_len);
    hdr.read_int32(h.security_model);
    if (!hdr.ok())
        return hdr.error();
    if (!hdr.at_end())
        return SNMP_CLASS_ASN1_TRAILING;
    // The length test also protects the read of flags[0] below.
    if (h.msg_id < 0 || h.max_size < 484 || flags_len != 1 || h.security_model < 1)
        return SNMP_CLASS_BAD_HEADER;
    h.flags = flags[0];
    if ((h.flags & SNMPv3_FLAG_PRIV) && !(h.flags & SNMPv3_FLAG_AUTH))
        return SNMP_CLASS_BAD_HEADER;
    const uint8_t* sp = nullptr;
    size_t sp_len = 0;
    msg.read_octets(sp, sp_len);
    bool encrypted = (h.flags & SNMPv3_FLAG_PRIV) != 0;
    // Encrypted data is an OCTET STRING around the ciphertext, plain data is the scoped PDU's own
    // SEQUENCE.
    uint8_t want = encrypted ? BER_OCTET_STRING : BER_SEQUENCE;
    if (msg.ok() && !msg.at_end() && msg.peek_tag() != want)
        return SNMP_CLASS_ASN1_TAG;
    // Kept from before the read, since plain data is handed on with its tag and length.
    const uint8_t* start = msg.pos();
    uint8_t tag;
    const uint8_t* value = nullptr;
    size_t vlen = 0;
    msg.read_tlv(tag, value, vlen);
    if (!msg.ok())
        return msg.error();
    if (!msg.at_end() || !top.at_end())
        return SNMP_CLASS_ASN1_TRAILING;
    // The frame is filled only after all checks, so a refused message leaves it untouched.
    frame.header = h;
    frame.security_params = sp;
    frame.security_params_len = sp_len;
    frame.security_params_offset = (size_t)(sp - data);
    frame.encrypted = encrypted;
    frame.data = encrypted ? value : start;
    // For plain data 30 05 and five more bytes, value is start + 2 and vlen is 5, so the length is
    // 7.
    frame.data_len = encrypted ? vlen : (size_t)(value + vlen - start);
    return SNMP_CLASS_SUCCESS;
}

int xSnmpMsgEncodeV3(const SnmpV3Header& header, const std::string& security_params, const std::string& data,
                     bool encrypted, std::string& out, size_t& security_params_offset, size_t max_size)
{
    BerBackWriter w(data.size() + security_params.size() + 64);
    // Ciphertext still needs its OCTET STRING header; a plain scoped PDU is already a complete TLV
    // and goes in as it is.
    if (encrypted)
        w.octets(data.data(), data.size());
    else
        w.raw(data.data(), data.size());
    // The distance from the front is unknown until the message is complete, so the distance to the
    // end is kept. With 50 bytes of data and 30 of parameters it is 80; a finished message of 106
    // bytes then puts the parameters at offset 26.
    size_t behind = w.mark() + security_params.size();   // bytes from the parameters' contents on
    w.octets(security_params.data(), security_params.size());
    size_t hdr = w.mark();
    w.int32(header.security_model);
    w.octets(&header.flags, 1);
    w.int32(header.max_size);
    w.int32(header.msg_id);
    w.wrap(BER_SEQUENCE, hdr);
    w.int32(SNMP_VERSION_3);
    w.wrap(BER_SEQUENCE, 0);
    size_t size = w.finish(out);
    security_params_offset = size - behind;
    return size > max_size ? SNMP_CLASS_TOO_BIG : SNMP_CLASS_SUCCESS;
}

int xSnmpScopedPduEncode(const Pdu& pdu, std::string& out)
{
    // the plaintext of an encrypted message: the writer leaves no copy behind
    BerBackWriter w(size_hint(pdu) + pdu.context_engine_id().len() + pdu.context_name().len(), true);
    // The PDU goes in first, then the context name and the engine id, which reverses their order
    // on the wire.
    RETURN_IF_FAILED(xSnmpPduEncode(w, pdu));
    w.octets(pdu.context_name().data(), pdu.context_name().len());
    w.octets(pdu.context_engine_id().data(), pdu.context_engine_id().len());
    w.wrap(BER_SEQUENCE, 0);
    // No size limit applies here; xSnmpMsgEncodeV3() checks the finished message.
    w.finish(out);
    return SNMP_CLASS_SUCCESS;
}

int xSnmpScopedPduDecode(const uint8_t* data, size_t len, Pdu& pdu, bool allow_trailing)
{
    BerReader top(data, len);
    BerReader s = top.enter(BER_SEQUENCE);
    const uint8_t* engine = nullptr;
    const uint8_t* name = nullptr;
    size_t engine_len = 0, name_len = 0;
    s.read_octets(engine, engine_len);
    s.read_octets(name, name_len);
    if (!s.ok())
        return s.error();
    RETURN_IF_FAILED(xSnmpPduDecode(s, pdu));
    // Bytes left inside the SEQUENCE are refused in either mode; allow_trailing concerns only
    // those behind it.
    if (!s.at_end() || (!allow_trailing && !top.at_end()))
        return SNMP_CLASS_ASN1_TRAILING;
    // The PDU decoder accepts SNMPv1 traps, but they have no place in a scoped PDU.
    if (pdu.get_type() == SNMP_PDU_V1TRAP)
        return SNMP_CLASS_INVALID_PDU;
    pdu.set_context_engine_id(OctetStr(engine, engine_len));
    pdu.set_context_name(OctetStr(name, name_len));
    return SNMP_CLASS_SUCCESS;
}

int xSnmpTrapTranslateV1(Pdu& pdu)
{
    int generic = pdu.get_v1_generic();
    int specific = pdu.get_v1_specific();
    const Oid& enterprise = pdu.get_notify_enterprise();
    // the receiver traces the refusal
    if (generic < 0 || generic > 6 || specific < 0 || (generic == 6 && enterprise.len() + 2 > SNMP_MAX_OID_LEN))
        return SNMP_CLASS_BAD_TRAP;
    Oid id;
    if (generic <= 5) {
        id = kSnmpTraps;
        // Generic 2 (linkDown), for example, becomes 1.3.6.1.6.3.1.1.5.3.
        id += (uint32_t)(generic + 1);
    } else {
        id = enterprise;
        // The separating zero arc: enterprise E with specific 7 becomes E.0.7. The length check
        // above left room for both arcs.
        id += 0u;
        id += (uint32_t)specific;
    }
    pdu.set_notify_id(id);
    return SNMP_CLASS_SUCCESS;
}

void xSnmpNotifyStripHeader(Pdu& pdu)
{
    Oid id;
    // The notification OID shows that decoding recognised the header. The two binding OIDs are
    // compared again, so that ordinary bindings are not removed when the list has changed since.
    if ((pdu.get_type() != SNMP_PDU_TRAP && pdu.get_type() != SNMP_PDU_INFORM) || !pdu.get_notify_id(id) ||
        pdu.get_vb_count() < 2 || pdu.vb(0).get_oid() != kSnmpSysUpTime0 || pdu.vb(1).get_oid() != kSnmpTrapOid0)
        return;
    pdu.delete_vb(0);
    // Index 0 again, because the first deletion moved snmpTrapOID.0 to the front.
    pdu.delete_vb(0);
}

void xSnmpInformResponse(const Pdu& inform, Pdu& response)
{
    // Copying everything carries over the request id and the bindings; only the fields set below
    // differ.
    response = inform;
    response.set_type(SNMP_PDU_RESPONSE);
    // The encoder writes a Response's error fields as they are held, so values left from the
    // inform would go out.
    response.set_error_status(SNMP_ERROR_SUCCESS);
    response.set_error_index(0);
}

int snmp_report_status(const Vb& vb)
{
    const Oid& oid = vb.get_oid();
    // usmStats.N.0
    if (oid.len() != kUsmStats.len() + 2 || !oid.starts_with(kUsmStats) || oid[oid.len() - 1] != 0)
        return SNMPv3_USM_ERROR;
    // The prefix has 9 arcs, so a matching OID has 11, with the counter number at index 9 and the
    // instance 0 at index 10. 1.3.6.1.6.3.15.1.1.4.0 gives SNMPv3_USM_UNKNOWN_ENGINEID.
    switch (oid[kUsmStats.len()]) {
    case 1: return SNMPv3_USM_UNSUPPORTED_SECURITY_LEVEL;
    case 2: return SNMPv3_USM_NOT_IN_TIME_WINDOW;
    case 3: return SNMPv3_USM_UNKNOWN_SECURITY_NAME;
    case 4: return SNMPv3_USM_UNKNOWN_ENGINEID;
    case 5: return SNMPv3_USM_AUTHENTICATION_FAILURE;
    case 6: return SNMPv3_USM_DECRYPTION_ERROR;
    default: return SNMPv3_USM_ERROR;
    }
}

struct StatusText {
    int code;
    const char* text;
};

// Searched from the top, so the first row with a code decides. A code without a row is shown as
// "Unknown status".
static const StatusText kStatusTexts[] = {
    {SNMP_CLASS_SUCCESS, "Success"},
    {SNMP_CLASS_ERROR, "Error"},
    {SNMP_CLASS_RESOURCE_UNAVAIL, "Resource unavailable"},
    {SNMP_CLASS_INTERNAL_ERROR, "Internal error"},
    {SNMP_CLASS_INVALID_ADDRESS, "Invalid address"},
    {SNMP_CLASS_TIMEOUT, "Timeout"},
    {SNMP_CLASS_ASYNC_RESPONSE, "Response"},
    {SNMP_CLASS_NOTIFICATION, "Notification"},
    {SNMP_CLASS_SESSION_DESTROYED, "Session destroyed"},
    {SNMP_CLASS_INVALID, "Invalid value"},
    {SNMP_CLASS_INVALID_PDU, "Invalid PDU"},
    {SNMP_CLASS_INVALID_TARGET, "Invalid target"},
    {SNMP_CLASS_TOO_BIG, "Message too big"},
    {SNMP_CLASS_BADVERSION, "Unsupported SNMP version"},
    {SNMP_CLASS_ASN1_TRUNCATED, "Truncated message"},
    {SNMP_CLASS_ASN1_LENGTH, "Bad length"},
    {SNMP_CLASS_ASN1_INDEFINITE, "Indefinite length"},
    {SNMP_CLASS_ASN1_TAG, "Unexpected tag"},
    {SNMP_CLASS_ASN1_INTEGER, "Bad integer"},
    {SNMP_CLASS_ASN1_OID, "Bad object identifier"},
    {SNMP_CLASS_ASN1_TRAILING, "Trailing bytes"},
    {SNMP_CLASS_ASN1_LIMIT, "Message exceeds limits"},
    {SNMP_CLASS_BAD_HEADER, "Bad SNMPv3 header"},
    {SNMP_CLASS_BAD_TRAP, "SNMPv1 trap not translatable"},
    {SNMPv3_USM_OK, "SNMPv3: USM: OK"},
    {SNMPv3_USM_ERROR, "SNMPv3: USM: Error"},
    {SNMPv3_USM_UNSUPPORTED_SECURITY_LEVEL, "SNMPv3: USM: Unsupported security level"},
    {SNMPv3_USM_UNKNOWN_SECURITY_NAME, "SNMPv3: USM: Unknown security name"},
    {SNMPv3_USM_ENCRYPTION_ERROR, "SNMPv3: USM: Encryption error"},
    {SNMPv3_USM_DECRYPTION_ERROR, "SNMPv3: USM: Decryption error"},
    {SNMPv3_USM_AUTHENTICATION_ERROR, "SNMPv3: USM: Authentication error"},
    {SNMPv3_USM_AUTHENTICATION_FAILURE, "SNMPv3: USM: Authentication failure"},
    {SNMPv3_USM_PARSE_ERROR, "SNMPv3: USM: Parse error"},
    {SNMPv3_USM_UNKNOWN_ENGINEID, "SNMPv3: USM: Unknown engine ID"},
    {SNMPv3_USM_NOT_IN_TIME_WINDOW, "SNMPv3: USM: Not in time window"},
    {SNMPv3_MP_ERROR, "SNMPv3: MP: Error"},
    {SNMPv3_MP_OK, "SNMPv3: MP: OK"},
};

const char* xSnmpStatusText(int status)
{
    // The result points to a string literal, so callers may keep it and must not free it.
    for (const StatusText& t : kStatusTexts)
        if (t.code == status)
            return t.text;
    return "Unknown status";
}
