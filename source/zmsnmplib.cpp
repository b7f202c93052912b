// The library's sessions behind the layer's session interface.
#include "source/zmsnmp.h"

const SnmpSessionFactory* xSnmpLibSessionFactory()
{
    return nullptr;
}
