/*
 * Asks the serial ports of the computer one after another for a device, on the thread of the
 * search base class. Each port gets a fresh record from the factory, which is either added as
 * found or released. While a port is being asked, its record is published under a lock, so that
 * another thread can abort the query or read the port's name.
 */
#include "discovery/CDFSPCom.h"

#include <cstring>

#include "app/common/DeviceSearchParams.h"
#include "discovery/PortSerial.h"
#include "util/ustring.h"
#include "util/usystem.h"

namespace NsUtilCpp {

CDFSPCom::CDFSPCom(HINSTANCE instance, CDFDeviceList* knownTarget, CDFDeviceList* newTarget,
                   const DeviceSearchParams* params, DeviceFactoryFn factory, DeviceReleaseFn release)
    : CDFSearchProcess_(knownTarget, newTarget, params, factory, release), m_instance(instance),
      m_current(nullptr), m_currentPort()
{
    InitializeCriticalSection(&m_lock);
}

// The thread uses the lock and this object's members, so it must have ended before the lock is
// deleted.
CDFSPCom::~CDFSPCom()
{
    StopAndWait();
    DeleteCriticalSection(&m_lock);
}

void CDFSPCom::Stop()
{
    EnterCriticalSection(&m_lock);
    CUtilThread::Stop();
    // the console waits poll only the record's abort byte
    if (m_current)
        m_current->abort = 1;
    LeaveCriticalSection(&m_lock);
}

// The stop flag is tested under the lock as well: a stop that came before the record was published
// found no record to abort, and is passed on here.
void CDFSPCom::SetCurrent(CDeviceBase* device)
{
    EnterCriticalSection(&m_lock);
    m_current = device;
    if (device) {
        xUtilStrCpySafe(m_currentPort, sizeof(m_currentPort), device->address.portName);
        if (m_stop)
            device->abort = 1;
    }
    LeaveCriticalSection(&m_lock);
}

void CDFSPCom::CurrentPort(char* buffer, size_t size)
{
    EnterCriticalSection(&m_lock);
    xUtilStrCpySafe(buffer, size, m_currentPort);
    LeaveCriticalSection(&m_lock);
}

void CDFSPCom::SearchDevices()
{
    const char* ports = xUtilGetSerialPorts();
    // The list holds zero-terminated names one after another and ends with an empty one.
    for (const char* port = ports; port && *port && !m_stop; port += std::strlen(port) + 1) {
        CDeviceBase* d = m_factory ? m_factory() : nullptr;
        if (!d)
            break;
        d->addressKind = DEVICE_ADDRESS_PORT;
        std::memset(d->address.portName, 0, sizeof(d->address.portName));
        xUtilStrCpySafe(d->address.portName, sizeof(d->address.portName), port);
        SetCurrent(d);
        bool found;
        {
            CPortSerial serial(m_instance, port, 115200, m_params && m_params->serialRtsNoHandshake,
                               m_params && m_params->serialNoBreak);
            found = serial.QueryDevice(d, m_params ? m_params->consoleBannerKeys : nullptr,
                                       m_params && m_params->convertSerialNumbers, true);
        }
        // Withdrawn before the record is handed on or released, so that Stop no longer writes to
        // it.
        SetCurrent(nullptr);
        if (found)
            AddFound(d);
        else if (m_release)
            m_release(d);
    }
}

}  // namespace NsUtilCpp
