// Device-properties record and the stored access data of a device in device-string form.
#include "app/common/ZmDevParams.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "source/zmsnmp.h"

namespace {

// Builds the device-properties record, either from loose texts or from a device, and recodes the
// stored access data on the way. PropDevArgsInit is the fuller path: it asks DeviceAdminLength how
// the stored login text is divided, lets SplitAdminPrefix cut it and DevFlagsPack recode the
// protocol flags. Texts too long for their field are cut, and a null text becomes an empty one.
void CopyText(char* out, size_t size, const char* text)
{
    snprintf(out, size, "%s", text ? text : "");
}

}  // namespace

CDevParams::CDevParams() = default;

CDevParams::CDevParams(const char* name, const char* addressText, const char* typeText_,
                       const CIPAddressPort& address_, const char* community_, const char* administrator_,
                       const char* password_, const CListLoginData* logins_)
    : address(address_)
{
    CopyText(title, sizeof title, name);
    CopyText(hostName, sizeof hostName, addressText);
    CopyText(typeText, sizeof typeText, typeText_);
    CopyText(community, sizeof community, community_);
    CopyText(administrator, sizeof administrator, administrator_);
    CopyText(password, sizeof password, password_);
    if (logins_)
        logins.Assign(*logins_);
}

CDevParams::~CDevParams()
{
    // A plain memset on memory that is about to die may be optimised away; SecureZeroMemory is
    // not.
    SecureZeroMemory(community, sizeof community);
    SecureZeroMemory(password, sizeof password);
    SecureZeroMemory(&writeLogin, sizeof writeLogin);
}

uint32_t DeviceAdminLength(const ObjDevice* device)
{
    return device->access ? device->access->adminLength : 0;
}

uint16_t DevFlagsPack(uint16_t deviceFlags)
{
    // Bits 0 to 3 stay, bits 4 and 5 move up to 5 and 6, and DEVPROTO_SNMP is set whatever the
    // device says: 0x31 gives 0x61 plus DEVPROTO_SNMP.
    return static_cast<uint16_t>((deviceFlags & 0x0F) | DEVPROTO_SNMP | ((deviceFlags & 0x30) << 1));
}

std::string SplitAdminPrefix(char* administrator, const char* stored, uint32_t adminLength)
{
    administrator[0] = 0;
    stored = stored ? stored : "";
    if (adminLength == 0)
        return stored;
    if (adminLength >= LOGIN_USER_SIZE)
        return std::string();
    size_t length = std::strlen(stored);
    size_t take = adminLength < length ? adminLength : length;
    std::memcpy(administrator, stored, take);
    administrator[take] = 0;
    // One separator character after the administrator is skipped: "admin:secret" with length 5
    // gives "admin" and "secret". A text that ends at the separator or before it leaves an empty
    // password.
    return take + 1 < length ? std::string(stored + take + 1) : std::string();
}

void PropDevArgsInit(CDevParams* params, const ObjDevice* device, const char* title)
{
    CopyText(params->title, sizeof params->title, title);
    CopyText(params->typeText, sizeof params->typeText, device->displayName.c_str());
    CopyText(params->vendorText, sizeof params->vendorText, device->vendor.c_str());
    CopyText(params->hostName, sizeof params->hostName, device->hostName);
    params->address = device->address;
    uint32_t adminLength = DeviceAdminLength(device);
    std::string password = SplitAdminPrefix(params->administrator, device->password, adminLength);
    // Length 0 means the text is a community, so just one of community and password is filled.
    if (adminLength == 0)
        CopyText(params->community, sizeof params->community, password.c_str());
    else
        CopyText(params->password, sizeof params->password, password.c_str());
    SecureZeroMemory(&password[0], password.size());
    params->writeLogin = device->writeLogin;
    params->logins.Assign(device->logins);
    params->allowedProtocols = DEVPARAMS_PROTOCOLS_ALL;
    params->protocolMask = DevFlagsPack(device->protocolMask);
    for (int i = 0; i < DEVPORT_COUNT; ++i)
        params->ports[i] = device->ports[i];
    params->hideToolTips = device->hideToolTips;
    params->options = device->options;
}
