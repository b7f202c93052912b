// Status codes and protocol constants of the SNMP library: callback reasons, codec results,
// PDU types, SMI syntaxes, error statuses, versions, security levels and protocol codes.
#pragma once

// Reasons and general results (0 = success, negative = failure or callback reason).
#define SNMP_CLASS_SUCCESS 0
#define SNMP_CLASS_ERROR (-1)
#define SNMP_CLASS_RESOURCE_UNAVAIL (-2)
#define SNMP_CLASS_INTERNAL_ERROR (-3)
#define SNMP_CLASS_INVALID_ADDRESS (-4)
#define SNMP_CLASS_TIMEOUT (-5)
#define SNMP_CLASS_ASYNC_RESPONSE (-6)
#define SNMP_CLASS_NOTIFICATION (-7)
#define SNMP_CLASS_SESSION_DESTROYED (-8)
#define SNMP_CLASS_INVALID (-10)          // value or argument of the wrong kind
#define SNMP_CLASS_INVALID_PDU (-11)      // PDU that cannot be encoded (bad OID, bad type)
#define SNMP_CLASS_INVALID_TARGET (-12)
#define SNMP_CLASS_TOO_BIG (-14)          // encoding larger than the allowed message size
#define SNMP_CLASS_BADVERSION (-20)       // message version not handled

// Decoding failures of received bytes (the BER reader's sticky error).
#define SNMP_CLASS_ASN1_TRUNCATED (-21)   // data ends inside a header or value
#define SNMP_CLASS_ASN1_LENGTH (-22)      // length past the enclosing data, or of more than 4 bytes
#define SNMP_CLASS_ASN1_INDEFINITE (-23)  // indefinite length (0x80)
#define SNMP_CLASS_ASN1_TAG (-24)         // unexpected tag
#define SNMP_CLASS_ASN1_INTEGER (-25)     // empty integer, or more bytes than its type holds
#define SNMP_CLASS_ASN1_OID (-26)         // bad or over-long sub-identifier, too many arcs
#define SNMP_CLASS_ASN1_TRAILING (-27)    // bytes left after the outer value
#define SNMP_CLASS_ASN1_LIMIT (-28)       // too many bindings or message too large
#define SNMP_CLASS_BAD_HEADER (-29)       // SNMPv3 header field out of range (id, size, flags, model)
#define SNMP_CLASS_BAD_TRAP (-30)         // SNMPv1 generic or specific trap out of range, or its
                                          // notification OID would exceed 128 arcs
// Non-minimal lengths and integers (leading zero bytes within those limits) are accepted:
// devices send them.

// PDU types (context tags).
#define SNMP_PDU_GET 0xA0
#define SNMP_PDU_GETNEXT 0xA1
#define SNMP_PDU_RESPONSE 0xA2
#define SNMP_PDU_SET 0xA3
#define SNMP_PDU_V1TRAP 0xA4
#define SNMP_PDU_GETBULK 0xA5
#define SNMP_PDU_INFORM 0xA6
#define SNMP_PDU_TRAP 0xA7
#define SNMP_PDU_REPORT 0xA8

// SMI syntaxes; each equals its BER tag byte.
#define SNMP_SYNTAX_INT32 2
#define SNMP_SYNTAX_BITS 3
#define SNMP_SYNTAX_OCTETS 4
#define SNMP_SYNTAX_NULL 5
#define SNMP_SYNTAX_OID 6
#define SNMP_SYNTAX_IPADDR 64
#define SNMP_SYNTAX_CNTR32 65
#define SNMP_SYNTAX_GAUGE32 66
#define SNMP_SYNTAX_TIMETICKS 67
#define SNMP_SYNTAX_OPAQUE 68
#define SNMP_SYNTAX_CNTR64 70
#define SNMP_SYNTAX_NOSUCHOBJECT 128
#define SNMP_SYNTAX_NOSUCHINSTANCE 129
#define SNMP_SYNTAX_ENDOFMIBVIEW 130

// Error statuses as they travel in a PDU.
#define SNMP_ERROR_SUCCESS 0
#define SNMP_ERROR_TOO_BIG 1
#define SNMP_ERROR_NO_SUCH_NAME 2
#define SNMP_ERROR_BAD_VALUE 3
#define SNMP_ERROR_READ_ONLY 4
#define SNMP_ERROR_GENERAL_VB_ERR 5
#define SNMP_ERROR_NO_ACCESS 6
#define SNMP_ERROR_WRONG_TYPE 7
#define SNMP_ERROR_WRONG_LENGTH 8
#define SNMP_ERROR_WRONG_ENCODING 9
#define SNMP_ERROR_WRONG_VALUE 10
#define SNMP_ERROR_NO_CREATION 11
#define SNMP_ERROR_INCONSIST_VAL 12
#define SNMP_ERROR_RESOURCE_UNAVAIL 13
#define SNMP_ERROR_COMITFAIL 14
#define SNMP_ERROR_UNDO_FAIL 15
#define SNMP_ERROR_AUTH_ERR 16
#define SNMP_ERROR_NOT_WRITEABLE 17
#define SNMP_ERROR_INCONSIS_NAME 18

// Message versions as on the wire.
#define SNMP_VERSION_1 0
#define SNMP_VERSION_2C 1
#define SNMP_VERSION_3 3
enum snmp_version { version1 = SNMP_VERSION_1, version2c = SNMP_VERSION_2C, version3 = SNMP_VERSION_3 };

// Security levels and models.
#define SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV 1
#define SNMP_SECURITY_LEVEL_AUTH_NOPRIV 2
#define SNMP_SECURITY_LEVEL_AUTH_PRIV 3
#define SNMP_SECURITY_MODEL_V1 1
#define SNMP_SECURITY_MODEL_V2 2
#define SNMP_SECURITY_MODEL_USM 3

// Protocol codes of the user-based security model.
#define SNMP_AUTHPROTOCOL_NONE 1
#define SNMP_AUTHPROTOCOL_HMACSHA 3
#define SNMP_AUTHPROTOCOL_HMAC192SHA256 5
#define SNMP_PRIVPROTOCOL_NONE 1
#define SNMP_PRIVPROTOCOL_AES128 4
#define SNMP_PRIVPROTOCOL_AES256 21

// msgFlags of an SNMPv3 message.
#define SNMPv3_FLAG_AUTH 0x01
#define SNMPv3_FLAG_PRIV 0x02
#define SNMPv3_FLAG_REPORTABLE 0x04

// User-based security model results; 1403..1411 also name the usmStats report counters.
#define SNMPv3_USM_OK 1400
#define SNMPv3_USM_ERROR 1401
#define SNMPv3_USM_UNSUPPORTED_SECURITY_LEVEL 1403
#define SNMPv3_USM_UNKNOWN_SECURITY_NAME 1404
#define SNMPv3_USM_ENCRYPTION_ERROR 1405
#define SNMPv3_USM_DECRYPTION_ERROR 1406
#define SNMPv3_USM_AUTHENTICATION_ERROR 1407
#define SNMPv3_USM_AUTHENTICATION_FAILURE 1408
#define SNMPv3_USM_PARSE_ERROR 1409
#define SNMPv3_USM_UNKNOWN_ENGINEID 1410
#define SNMPv3_USM_NOT_IN_TIME_WINDOW 1411

// Message processor results.
#define SNMPv3_MP_ERROR (-1400)
#define SNMPv3_MP_OK (-1401)

// Sizes.
#define SNMP_MAX_MSG_SIZE 65535     // largest message the decoder accepts
#define SNMP_MAX_UDP_SIZE 65507     // largest message the encoder produces by default
#define SNMP_MAX_OID_LEN 128        // sub-identifiers per OID
#define SNMP_MAX_VBS 1024           // bindings per decoded PDU
