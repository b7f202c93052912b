// Net-SNMP's codec as the peer of the codec benchmark: parse and build of SNMPv1 messages.
// Native build only: the Windows build has no Net-SNMP library.
#ifndef _WIN32
#include "bench/netsnmp_peer.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdlib>

namespace {
netsnmp_session gSession;
u_char* gBuffer = nullptr;
size_t gBufferSize = 0;
}  // namespace

bool xPeerInit()
{
    snmp_sess_init(&gSession);
    gSession.version = SNMP_VERSION_1;
    gBufferSize = 4096;
    gBuffer = (u_char*)malloc(gBufferSize);
    return gBuffer != nullptr;
}

void* xPeerParse(const unsigned char* msg, size_t len)
{
    netsnmp_pdu* pdu = (netsnmp_pdu*)calloc(1, sizeof(netsnmp_pdu));
    if (!pdu)
        return nullptr;
    if (snmp_parse(nullptr, &gSession, pdu, (u_char*)msg, len) != 0) {
        snmp_free_pdu(pdu);
        return nullptr;
    }
    return pdu;
}

void xPeerFree(void* pdu)
{
    snmp_free_pdu((netsnmp_pdu*)pdu);
}

size_t xPeerBuild(void* pdu, const unsigned char** msg)
{
    size_t offset = 0;
    if (snmp_build(&gBuffer, &gBufferSize, &offset, &gSession, (netsnmp_pdu*)pdu) != 0)
        return 0;
    // the reverse encoder writes from the end of the buffer
    *msg = gBuffer + gBufferSize - offset;
    return offset;
}

const char* xPeerVersion()
{
    return netsnmp_get_version();
}

#endif
