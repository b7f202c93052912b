// What the WLAN main window offers the controller readers: adding a peer controller that a
// monitored controller reports. The window object is found through its window's user data.
#pragma once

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
