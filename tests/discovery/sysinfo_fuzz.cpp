// Fuzz target of the sysinfo parser: the input as a whole text with every output wanted,
// then each of its lines alone with all and with no per-key destinations.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "discovery/sysinfo_outputs.h"

// Feeds one input to the sysinfo parser in three ways: as a whole text through
// SysinfoOutputs::Parse, line by line through SysinfoScanLine, and as a whole to the firmware
// status parser. The line pass shares flags and mark across lines, so earlier lines can affect
// later ones. Results are not compared; the run only has to finish.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    // Cut at the first zero byte, since the parsers take C strings and would not see what follows.
    text = text.substr(0, text.find('\0'));
    SysinfoOutputs out(0xA5);
    out.Parse(text, size > 0 && (data[0] & 1));

    SysinfoOutputs targets;
    SysinfoLineTargets all {};
    SysinfoPlain& p = targets.p;
    char hold[SYSINFO_FWSTATUS_HOLD_SIZE], licence[SYSINFO_LICENCE_HOLD_SIZE];
    // Filled by position, so the order must match the members of SysinfoLineTargets.
    all = {p.device, p.extendedName, p.versionNumber, p.versionSuffix, p.versionDate, true,
           p.serial, p.name, p.mac, {p.wlan1, p.wlan2, p.wlan3}, p.hwRelease, p.time, hold,
           &p.hwMask, &p.registeredWord, &targets.features, &targets.ids, p.location, p.comment,
           p.productCode, &p.countryCode, p.ports, &p.snmpPasswordRequired, p.inkpanePort,
           p.inkpaneApId, p.loaderVersion, p.deviceId, p.uuid, licence, &p.licenceTime,
           p.ipNetmask, &p.configSync};
    SysinfoLineTargets none {};
    uint32_t flags = 0;
    bool mark = true;
    size_t start = 0;
    // The <= also scans an empty last line: "a\n" gives "a" and "".
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        SysinfoScanLine(line.c_str(), &all, &flags, &mark);
        SysinfoScanLine(line.c_str(), &none, nullptr, nullptr);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    FirmwareStatus fw;
    SysinfoParseFirmwareStatus(&fw, &flags, text.c_str());
    return 0;
}
