// The device finder and its found-device record.
#include "discovery/CDeviceFind.h"

#include <cstring>

#include "util/uthread.h"

CDeviceBase::CDeviceBase()
    : addressKind(0), timeout(0), status(0), complete(0), hwMask(0), registeredWord(0),
      countryCode(0), licenceTime(0), snmpPasswordRequired(0), deviceFlags(0), event(nullptr),
      abort(0), pending(1)
{
    std::memset(&address, 0, sizeof(address));
    address.ip.Clear();
    loginUser[0] = loginPassword[0] = 0;
    name[0] = device[0] = extendedName[0] = 0;
    versionNumber[0] = versionSuffix[0] = versionDate[0] = 0;
    serial[0] = mac[0] = hwRelease[0] = time[0] = 0;
    for (auto& w : wlanMac)
        w[0] = 0;
    location[0] = comment[0] = productCode[0] = 0;
    inkpanePort[0] = inkpaneApId[0] = loaderVersion[0] = 0;
    deviceId[0] = uuid[0] = licenceName[0] = 0;
    std::memset(&firmwareStatus, 0, sizeof(firmwareStatus));
    std::memset(ports, 0, sizeof(ports));
    std::memset(&configSync, 0, sizeof(configSync));
    event = xUtilCreateEvent(false, false);
}

CDeviceBase::~CDeviceBase()
{
    if (event)
        xUtilDeleteEvent(event);
}

bool DeviceParseSysinfo(CDeviceBase* d, char* text, bool convertSerial)
{
    if (!d)
        return false;
    return SysinfoParse(text, d->device, d->extendedName, d->versionNumber, d->versionSuffix,
                        d->versionDate, convertSerial, d->serial, d->name, d->mac, d->wlanMac[0],
                        d->wlanMac[1], d->wlanMac[2], d->hwRelease, d->time, &d->firmwareStatus,
                        &d->deviceFlags, &d->hwMask, &d->registeredWord, &d->features,
                        &d->compatibleIDs, d->location, d->comment, d->productCode, &d->countryCode,
                        d->ports, &d->snmpPasswordRequired, d->inkpanePort, d->inkpaneApId,
                        d->loaderVersion, d->deviceId, d->uuid, d->licenceName, &d->licenceTime,
                        nullptr, &d->configSync);
}
