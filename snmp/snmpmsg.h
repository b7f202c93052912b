// Message processing of the SNMP library: PDUs, SNMPv1 and SNMPv2c community messages,
// the SNMPv3 message frame and scoped PDU (the security parameters belong to the USM),
// notification helpers and the report-status mapping.
// Every function returns SNMP_CLASS_SUCCESS or a negative SNMP_CLASS_* code; on failure its
// outputs are unspecified but valid objects.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "snmp/ber.h"
#include "snmp/octetstr.h"
#include "snmp/pdu.h"
#include "snmp/snmperrors.h"
#include "snmp/vb.h"

// One PDU TLV, in front of what the writer holds. Requests (Get, GetNext, Set) carry error
// status and index 0; Get and GetNext carry NULL values whatever the bindings hold. Other
// types are written as they are; a v1 trap uses its own layout. GetBulk and unknown types
// give SNMP_CLASS_INVALID_PDU, a binding that cannot be encoded SNMP_CLASS_INVALID_PDU.
int xSnmpPduEncode(BerBackWriter& w, const Pdu& pdu);

// One PDU TLV at the reader's cursor. A binding whose OID or value has a sound frame but bad
// contents is kept and marked not valid(); a broken frame fails the whole PDU. SNMPv2 traps
// and informs get their notification OID and timestamp from the header bindings (which stay
// in the list) only when the first is sysUpTime.0 and the second snmpTrapOID.0 with an OID
// value; otherwise they have no notification OID. SNMPv1 traps get the RFC 3584
// translation; one that has none is SNMP_CLASS_BAD_TRAP.
int xSnmpPduDecode(BerReader& r, Pdu& pdu);

// Version of a message (0, 1 or 3) without decoding the rest.
int xSnmpMsgVersion(const uint8_t* data, size_t len, int& version);

// SNMPv1 (version 0) or SNMPv2c (version 1) message. SNMPv1 carries no SNMPv2-only PDU types,
// SNMPv2c no v1 trap (SNMP_CLASS_INVALID_PDU). SNMP_CLASS_TOO_BIG above max_size.
int xSnmpMsgEncodeCommunity(int version, const OctetStr& community, const Pdu& pdu,
                            std::string& out, size_t max_size = SNMP_MAX_UDP_SIZE);
int xSnmpMsgDecodeCommunity(const uint8_t* data, size_t len, int& version, OctetStr& community,
                            Pdu& pdu);

// SNMPv3 header data (RFC 3412 HeaderData).
struct SnmpV3Header {
    int32_t msg_id = 0;
    int32_t max_size = SNMP_MAX_UDP_SIZE;     // msgMaxSize, 484 or more
    uint8_t flags = 0;                        // SNMPv3_FLAG_*
    int32_t security_model = SNMP_SECURITY_MODEL_USM;
};

// A decoded SNMPv3 message; the views point into the received bytes.
struct SnmpV3Frame {
    SnmpV3Header header;
    const uint8_t* security_params = nullptr;   // contents of msgSecurityParameters
    size_t security_params_len = 0;
    size_t security_params_offset = 0;          // of those contents in the message
    const uint8_t* data = nullptr;              // scoped PDU TLV, or the ciphertext
    size_t data_len = 0;
    bool encrypted = false;                     // data is the encryptedPDU's contents
};

// Decodes version 3, the header and the frame of the security parameters and data. Refuses
// a msgMaxSize below 484, a flags octet that is not one byte, priv without auth, and a
// plaintext data part that is not a SEQUENCE.
int xSnmpMsgDecodeV3(const uint8_t* data, size_t len, SnmpV3Frame& frame);

// Builds a version 3 message from the header, the encoded security parameters (the contents
// of msgSecurityParameters) and the data: a scoped PDU TLV, or with encrypted set the
// ciphertext, which is wrapped as encryptedPDU. security_params_offset receives the offset of
// the security parameters in out, so the USM can fill in its MAC afterwards.
int xSnmpMsgEncodeV3(const SnmpV3Header& header, const std::string& security_params,
                     const std::string& data, bool encrypted, std::string& out,
                     size_t& security_params_offset, size_t max_size = SNMP_MAX_UDP_SIZE);

// ScopedPDU: SEQUENCE { contextEngineID, contextName, PDU } with the context of the Pdu.
int xSnmpScopedPduEncode(const Pdu& pdu, std::string& out);
// Sets the Pdu's context from the scoped PDU. allow_trailing accepts bytes after the
// SEQUENCE (the tail of a decrypted block); otherwise they are SNMP_CLASS_ASN1_TRAILING.
int xSnmpScopedPduDecode(const uint8_t* data, size_t len, Pdu& pdu, bool allow_trailing = false);

// RFC 3584 section 3.1: the notification OID of an SNMPv1 trap from its generic number
// (0-5 give 1.3.6.1.6.3.1.1.5.(generic+1)) or from enterprise.0.specific (generic 6).
// SNMP_CLASS_BAD_TRAP (notification OID unchanged) for a generic number outside 0..6, a
// negative specific number, or an enterprise too long for the two arcs.
int xSnmpTrapTranslateV1(Pdu& pdu);
// Removes the sysUpTime.0 and snmpTrapOID.0 header bindings of an SNMPv2 trap or inform
// whose notification OID decoding took from them; other PDUs are left alone.
void xSnmpNotifyStripHeader(Pdu& pdu);
// The Response that answers an InformRequest: same request id and bindings, status 0.
void xSnmpInformResponse(const Pdu& inform, Pdu& response);

// Status code of a report binding: the usmStats counters give 1403, 1411, 1404, 1410, 1408
// and 1406; any other OID gives SNMPv3_USM_ERROR.
int snmp_report_status(const Vb& vb);

// Short English text of a status or reason code, for traces; never null.
const char* xSnmpStatusText(int status);

// Well-known OIDs.
extern const Oid kSnmpSysUpTime0;     // 1.3.6.1.2.1.1.3.0
extern const Oid kSnmpTrapOid0;       // 1.3.6.1.6.3.1.1.4.1.0
