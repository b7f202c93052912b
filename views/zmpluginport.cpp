// Lookup of the port service names: TCP and UDP ask their own table first and then the
// shared one; SCTP has its own table only.
#include "views/zmpluginport.h"

#include <cstdio>

const char* xPortServiceLookup(const PortServiceTable& table, uint32_t port)
{
    for (size_t i = 0; i < table.count && table.rows[i].port <= port; ++i) {
        if (table.rows[i].port == port && table.rows[i].name && table.rows[i].name[0])
            return table.rows[i].name;
    }
    return nullptr;
}

void xPortServiceName(char* text, size_t size, int protocol, uint32_t port)
{
    const char* name = nullptr;
    switch (protocol) {
    case 6:
        name = xPortServiceLookup(PortServicesTcp, port);
        if (!name)
            name = xPortServiceLookup(PortServicesShared, port);
        break;
    case 17:
        name = xPortServiceLookup(PortServicesUdp, port);
        if (!name)
            name = xPortServiceLookup(PortServicesShared, port);
        break;
    case 132:
        name = xPortServiceLookup(PortServicesSctp, port);
        break;
    default:
        break;
    }
    if (name)
        std::snprintf(text, size, "%u (%s)", port, name);
    else
        std::snprintf(text, size, "%u", port);
}
