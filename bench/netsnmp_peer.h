// Net-SNMP's codec as the peer of the codec benchmark (native build only). Its headers stay
// in netsnmp_peer.cpp: their macros clash with the library's.
#pragma once
#include <cstddef>

// Sets up a session of SNMPv1 for parsing and building; false on failure.
bool xPeerInit();
// A PDU decoded from a whole message, null on failure.
void* xPeerParse(const unsigned char* msg, size_t len);
void xPeerFree(void* pdu);
// Encodes pdu into the peer's own buffer; *msg receives the message. 0 on failure.
size_t xPeerBuild(void* pdu, const unsigned char** msg);
// Net-SNMP's version text.
const char* xPeerVersion();
