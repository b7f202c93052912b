// Service names of TCP, UDP and SCTP ports, as the firewall views show them beside the
// port numbers.
#pragma once
#include <cstddef>
#include <cstdint>

struct PortServiceRow {
    uint32_t port;
    const char* name;
};

// Rows in ascending port order.
struct PortServiceTable {
    const PortServiceRow* rows;
    size_t count;
};

// Names that only TCP, only UDP or SCTP give a port, and those TCP and UDP share.
extern const PortServiceTable PortServicesTcp;
extern const PortServiceTable PortServicesUdp;
extern const PortServiceTable PortServicesSctp;
extern const PortServiceTable PortServicesShared;

// The first named row of the port, or null.
const char* xPortServiceLookup(const PortServiceTable& table, uint32_t port);

// Writes the port as "%d" and, when the protocol (6, 17 or 132) knows a name for it,
// " (name)"; a text longer than size is cut.
void xPortServiceName(char* text, size_t size, int protocol, uint32_t port);
