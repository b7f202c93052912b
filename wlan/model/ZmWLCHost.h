// What the WLAN main window offers the controller readers: adding a peer controller that a
// monitored controller reports. The window object is found through its window's user data.
#pragma once

#include <cstdlib>
#include <cstring>

class CSNMPUser;
class CDevWLC;

class CWLCHost {
public:
    // Adds the controller at address as a monitored one, with the reporter's access data,
    // unless it is known already.
    virtual void AddWLC(const char* address, const CSNMPUser& access, CDevWLC* reporter) = 0;

protected:
    ~CWLCHost() = default;
};

// False for addresses that name no single peer: the unspecified address, the limited broadcast
// and multicast groups (IPv4 dotted or IPv6 text). Access data never go to those.
inline bool IsUnicastPeerAddress(const char* address)
{
    if (!address || !*address)
        return false;
    if (std::strchr(address, ':')) {
        if (std::strcmp(address, "::") == 0)
            return false;
        return !((address[0] == 'f' || address[0] == 'F') && (address[1] == 'f' || address[1] == 'F'));
    }
    unsigned long part[4];
    const char* p = address;
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        if (*p < '0' || *p > '9')
            return true;  // a host name
        part[i] = std::strtoul(p, &end, 10);
        if (part[i] > 255 || (i < 3 && *end != '.') || (i == 3 && *end != '\0'))
            return true;
        p = end + 1;
    }
    unsigned long value = (part[0] << 24) | (part[1] << 16) | (part[2] << 8) | part[3];
    if (value == 0 || value == 0xFFFFFFFFUL)
        return false;
    return part[0] < 224 || part[0] > 239;
}
