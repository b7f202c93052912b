// The SNMP layer started on a free trap port, for the test programs.
#pragma once
#include "source/zmsnmp.h"
#include "support/testsupport.h"

namespace snmptest {

// xSnmpInit on a free trap port; a port that another test took in the meantime is given up
// and another one tried. The port, or 0 when none could be bound.
inline int InitOnFreePort()
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        int port = skytest::FreeUdpPort();
        if (xSnmpInit(port))
            return port;
        xSnmpExit();
    }
    return 0;
}

}  // namespace snmptest
