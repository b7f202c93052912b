// Every output of one sysinfo parse, for the parser's tests and its fuzz target.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "discovery/CCompatibleIDs.h"
#include "discovery/feature.h"
#include "discovery/mvsysinfo.h"

// The plain outputs, filled with one byte pattern before a parse.
struct SysinfoPlain {
    // The sizes include the ending zero: "10.80.0123" has ten characters and just fits
    // versionNumber.
    char device[64], extendedName[64], versionNumber[11], versionSuffix[6], versionDate[12];
    char serial[32], name[64], mac[14], wlan1[14], wlan2[14], wlan3[14], hwRelease[5], time[16];
    FirmwareStatus firmwareStatus;
    uint32_t flags, hwMask, registeredWord;
    char location[64], comment[64], productCode[64];
    uint32_t countryCode;
    uint16_t ports[7];
    uint8_t snmpPasswordRequired;
    char inkpanePort[14], inkpaneApId[14], loaderVersion[11], deviceId[33], uuid[33];
    char licenceName[64];
    uint32_t licenceTime;
    char ipNetmask[16];
    CSysinfo::CConfigSync configSync;
};

// Bundles the parser's many destinations so that callers need one object. p is filled bytewise and
// read through offsets, so its members have to stay plain data.
struct SysinfoOutputs {
    SysinfoPlain p;
    // Features and ids stay outside p, because the pattern fill would overwrite what their
    // constructors set up.
    CFeatures features;
    CCompatibleIDs ids;

    // With a pattern such as 0xA5, an output the parser leaves alone keeps that byte and can be
    // told from one set to zero or to an empty text.
    explicit SysinfoOutputs(unsigned char pattern = 0) { std::memset(&p, pattern, sizeof(p)); }

    bool Parse(std::string text, bool convertSerial = false)
    {
        // The parser gets a writable pointer, so it works on this by-value copy and the caller's
        // text stays unchanged. The added zero gives even an empty text a first element to point
        // at.
        text.push_back(0);
        // The arguments go by position and many share a type, so the compiler would not notice two
        // swapped buffers.
        return SysinfoParse(&text[0], p.device, p.extendedName, p.versionNumber, p.versionSuffix,
                            p.versionDate, convertSerial, p.serial, p.name, p.mac, p.wlan1,
                            p.wlan2, p.wlan3, p.hwRelease, p.time, &p.firmwareStatus, &p.flags,
                            &p.hwMask, &p.registeredWord, &features, &ids, p.location, p.comment,
                            p.productCode, &p.countryCode, p.ports, &p.snmpPasswordRequired,
                            p.inkpanePort, p.inkpaneApId, p.loaderVersion, p.deviceId, p.uuid,
                            p.licenceName, &p.licenceTime, p.ipNetmask, &p.configSync);
    }

    // Text output by the key name used in the test tables; null for an unknown name.
    const char* Text(const std::string& key) const
    {
        // Holds offsets instead of pointers, so one static table serves every instance. The two
        // sync entries add the offset inside configSync to that of configSync itself.
        static const struct {
            const char* key;
            size_t offset;
        } fields[] = {
            {"DEVICE", offsetof(SysinfoPlain, device)},
            {"EXTENDED-NAME", offsetof(SysinfoPlain, extendedName)},
            {"version", offsetof(SysinfoPlain, versionNumber)},
            {"suffix", offsetof(SysinfoPlain, versionSuffix)},
            {"date", offsetof(SysinfoPlain, versionDate)},
            {"SERIAL-NUMBER", offsetof(SysinfoPlain, serial)},
            {"NAME", offsetof(SysinfoPlain, name)},
            {"MAC-ADDRESS", offsetof(SysinfoPlain, mac)},
            {"WLAN-1 MAC", offsetof(SysinfoPlain, wlan1)},
            {"WLAN-2 MAC", offsetof(SysinfoPlain, wlan2)},
            {"WLAN-3 MAC", offsetof(SysinfoPlain, wlan3)},
            {"HW-RELEASE", offsetof(SysinfoPlain, hwRelease)},
            {"TIME", offsetof(SysinfoPlain, time)},
            {"LOCATION", offsetof(SysinfoPlain, location)},
            {"COMMENT", offsetof(SysinfoPlain, comment)},
            {"Product-Code", offsetof(SysinfoPlain, productCode)},
            {"Inkpane-PORT", offsetof(SysinfoPlain, inkpanePort)},
            {"Inkpane AP-ID", offsetof(SysinfoPlain, inkpaneApId)},
            {"LOADER", offsetof(SysinfoPlain, loaderVersion)},
            {"Device-ID", offsetof(SysinfoPlain, deviceId)},
            {"UUID", offsetof(SysinfoPlain, uuid)},
            {"LICENSE-FILE", offsetof(SysinfoPlain, licenceName)},
            {"IP-NETMASK", offsetof(SysinfoPlain, ipNetmask)},
            {"sync-id", offsetof(SysinfoPlain, configSync) + offsetof(CSysinfo::CConfigSync, identifier)},
            {"sync-cluster", offsetof(SysinfoPlain, configSync) + offsetof(CSysinfo::CConfigSync, cluster)},
        };
        // The match is exact, including case: "date" is found, "DATE" is not. The pointer leads
        // into p, so it is valid as long as this object and shows the latest parse.
        for (const auto& f : fields)
            if (key == f.key)
                return reinterpret_cast<const char*>(&p) + f.offset;
        // Numeric outputs such as countryCode have no entry and end here as well; tests read them
        // from p directly.
        return nullptr;
    }
};
