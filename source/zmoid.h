// Coded OIDs: the SNMP objects of items, traps, plug-in links and SET actions, kept as
// BER-coded sub-identifiers (no tag, no length byte), and the pure functions on them.
#pragma once
#include <cstddef>
#include <cstdint>
#include "util/VarValue.h"

constexpr int OBJ_OID_MAX = 128;         // bytes of coded sub-identifiers
constexpr int OBJ_OID_VARNAME_MAX = 31;  // characters of a variable name
constexpr int OBJ_OID_TEXT_MAX = 640;    // enough for the dotted text of any coded OID

struct ObjOid {
    int32_t fixedLength;  // bytes naming the column of a table (or a trap); 0 for a plain object
    int32_t length;       // bytes in use
    uint8_t ber[OBJ_OID_MAX];
    uint8_t getNext;      // 1 while the object is walked with GetNext
    // Current value: items point at ObjOidVoidValue() until the SNMP layer hands out its
    // node's value; traps point at a value of their own.
    VarValue* value;
    char varName[OBJ_OID_VARNAME_MAX + 1];
    int32_t savedLength;  // length before an index from the variable was appended, else 0
};

// The one void value shared by all OIDs that have no value of their own. Never written.
VarValue* ObjOidVoidValue();
// Empty OID with the shared void value.
void ObjOidInit(ObjOid* oid);

// Codes one sub-identifier into out (room for 5 bytes); returns the bytes written (1 to 5).
int BerEncodeSubId(uint32_t value, uint8_t* out);
// Codes a text index (its length, then each character) into out of size bytes; returns the
// bytes written, 0 for a null or empty text or when it does not fit.
int BerEncodeString(const char* text, uint8_t* out, int size);
// Decodes one sub-identifier; returns the bytes used, 0 when the bytes end inside it or
// the value does not fit 32 bits.
int BerDecodeSubId(const uint8_t* bytes, int length, uint32_t* value);

// Codes count sub-identifiers (a received OID: the first two as the arcs a.b joined into
// 40a + b) with fixed length 0. False, with the OID unchanged, when they do not fit 128 bytes
// or fewer than two are given.
bool ObjOidFromSubIds(const uint32_t* ids, size_t count, ObjOid* oid);
// Decodes an OID into arcs (the first sub-identifier split into a.b); returns the arc count,
// 0 when a sub-identifier cannot be decoded or max is too small.
size_t ObjOidToSubIds(const ObjOid* oid, uint32_t* ids, size_t max);

// Sets the fixed length 0 and codes a dotted text (see the arc rules in zmoid.cpp).
// Returns the length; 0, with the OID unchanged, for a text that does not fit 128 bytes.
int OidFromString(const char* text, ObjOid* oid);
// Dotted text of coded bytes into text of size characters; returns its length, 0 when a
// sub-identifier cannot be decoded or the text does not fit.
int OidToString(const uint8_t* ber, int length, char* text, size_t size);
// Dotted text of an OID, the empty text for length 0; returns its length.
int xSnmpOidToText(const ObjOid* oid, char* text, size_t size);

// The bytes from position to the end as a text (a leading byte equal to the count of the
// bytes after it is taken as length byte and skipped); returns the number of characters.
int xSnmpOidGetStrIndex(const ObjOid* oid, int position, char* text, size_t size);
// Appends a value as index: kind 1 one sub-identifier, kind 4 a length and one
// sub-identifier per character, kind 5 its bytes as they are. The fixed length grows
// with the length when it is not 0. False, with the OID unchanged, when the index does
// not fit or the kind has no index form.
bool xSnmpOidAppendIndex(ObjOid* oid, const VarValue& value);
// Copies the whole bytes (or the fixed part only) and the fixed length.
void xSnmpOidCopy(ObjOid* target, const ObjOid* source, bool fixedOnly);
bool xSnmpOidEqual(const ObjOid* a, const ObjOid* b, bool fixedOnly);
// Three-way comparison of the bytes (unsigned) over the shorter length, then the lengths.
int xSnmpOidCompare(const ObjOid* a, const ObjOid* b);

// Replaces the index part behind the fixed part by raw bytes. False when the fixed length
// is 0 or the result would not fit.
bool xSnmpGetNextIndexSet(ObjOid* oid, const uint8_t* raw, int length);
// Compares the index parts of two column OIDs of one table from the end of the fixed part
// (one byte further when flag is not 1); 0 with a trace for unusable arguments.
int xSnmpGetNextIndexComp(const ObjOid* a, const ObjOid* b, int flag);
// Compares the index part of a column OID with a raw index; 0 with a trace for unusable
// arguments.
int xSnmpGetNextIndexCompRaw(const ObjOid* oid, const VarOctets* raw);

// Splits an OID text into OID and variable name (the text after the last point before the
// first "$", "$" included, at most 31 characters) and codes the OID; saved length 0.
// Returns the coded length (0 when the OID part is empty or does not fit).
int BuildVarObjID(const char* text, ObjOid* oid);
