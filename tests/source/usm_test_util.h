// Small helpers of the SNMPv3 user tests: engine IDs written as hex, coded OIDs, loopback
// addresses.
#pragma once
#include <string>
#include "snmp/octetstr.h"
#include "source/zmoid.h"
#include "util/CIPAddress.h"

namespace usmtest {

inline std::string HexBytes(const char* hex)
{
    std::string out;
    for (const char* p = hex; p[0] && p[1]; p += 2)
        out += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    return out;
}

inline OctetStr Engine(const char* hex)
{
    std::string bytes = HexBytes(hex);
    return OctetStr(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

inline ObjOid CodedOid(const char* dotted)
{
    ObjOid oid;
    ObjOidInit(&oid);
    OidFromString(dotted, &oid);
    return oid;
}

inline CIPAddressPort Loopback(int port)
{
    CIPAddress a;
    a.FromString("127.0.0.1");
    return CIPAddressPort(a, static_cast<uint16_t>(port));
}

}  // namespace usmtest
