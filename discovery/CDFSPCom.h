// The serial console search: every serial port of the computer, one at a time.
#pragma once
#include <windows.h>

#include "discovery/CDeviceFind.h"

namespace NsUtilCpp {

class CDFSPCom : public CDFSearchProcess_ {
public:
    CDFSPCom(HINSTANCE instance, CDFDeviceList* knownTarget, CDFDeviceList* newTarget,
             const DeviceSearchParams* params, DeviceFactoryFn factory, DeviceReleaseFn release);
    ~CDFSPCom() override;

    // Also ends the query of the port being asked.
    void Stop() override;
    // The port being asked, for the progress text.
    void CurrentPort(char* buffer, size_t size);

protected:
    void SearchDevices() override;

private:
    void SetCurrent(CDeviceBase* device);

    HINSTANCE m_instance;
    CRITICAL_SECTION m_lock;
    CDeviceBase* m_current;
    char m_currentPort[16];
};

}  // namespace NsUtilCpp
