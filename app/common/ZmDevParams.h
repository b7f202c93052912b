// The device-properties record exchanged with the properties sheet, filled from a device
// of the main edition or from a WLAN device, the mail request of the WLAN alarms, and the
// helpers that turn a device's stored access data into the forms of the device string.
#pragma once
#include <cstdint>
#include <string>

#include "source/zmobjdev.h"
#include "util/CIPAddress.h"
#include "util/CmdLineParam.h"

#define DEVPARAMS_TEXT_SIZE 256
#define DEVPARAMS_FIRMWARE_SIZE 33
constexpr uint16_t DEVPARAMS_PROTOCOLS_ALL = 127;

class CDevParams {
public:
    // Every text empty, every number 0 except the two protocol masks.
    CDevParams();
    // A WLAN device: texts, address, read access and login data sets; masks 127, ports 0.
    CDevParams(const char* name, const char* addressText, const char* typeText, const CIPAddressPort& address,
               const char* community, const char* administrator, const char* password,
               const CListLoginData* logins);
    ~CDevParams();
    CDevParams(const CDevParams&) = delete;
    CDevParams& operator=(const CDevParams&) = delete;

    char title[DEVPARAMS_TEXT_SIZE] = "";
    char typeText[DEVPARAMS_TEXT_SIZE] = "";
    char vendorText[DEVPARAMS_TEXT_SIZE] = "";
    char hostName[DEVPARAMS_TEXT_SIZE] = "";   // empty when the address is used
    char community[DEVPARAMS_TEXT_SIZE] = "";
    char administrator[LOGIN_USER_SIZE] = "";
    char password[LOGIN_PASSWORD_SIZE] = "";
    ObjWriteLogin writeLogin;
    CIPAddressPort address;
    CListLoginData logins;
    uint16_t protocolMask = DEVPARAMS_PROTOCOLS_ALL;
    uint16_t allowedProtocols = DEVPARAMS_PROTOCOLS_ALL;
    uint16_t ports[DEVPORT_COUNT] = {};
    bool logSwitch = false;
    char logFileName[DEVPARAMS_TEXT_SIZE] = "";
    uint32_t logMask = 0;
    bool hideToolTips = false;
    bool usm = false;  // SNMPv3 chosen on the General page
    ObjOption* options = nullptr;  // the device's, not owned
    char firmware[DEVPARAMS_FIRMWARE_SIZE] = "";
};

// The record filled from a device with title as its tree text; the logging fields are
// left to the caller.
void PropDevArgsInit(CDevParams* params, const ObjDevice* device, const char* title);

// Length of the administrator part of the device's stored login text (0: a community).
uint32_t DeviceAdminLength(const ObjDevice* device);

// Seven-bit protocol mask of the device string from a device's six protocol flags.
uint16_t DevFlagsPack(uint16_t deviceFlags);

// The password part of a stored login text; administrator (LOGIN_USER_SIZE) gets the first
// adminLength characters for 1 to 63, is empty for 0; both are empty for 64 or more.
std::string SplitAdminPrefix(char* administrator, const char* stored, uint32_t adminLength);

// A mail request of the WLAN edition's alarms: seven texts, all empty at first.
struct CMailRecord {
    std::string recipients;
    std::string further1;
    std::string further2;
    std::string subject;
    std::string body;
    std::string further3;
    std::string further4;
};
