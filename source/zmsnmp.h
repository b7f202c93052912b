// SNMP layer: start and stop, the process-wide state, the sessions behind a small interface,
// the targets of the devices and their access data (CSNMPUser).
#pragma once
#include <winsock2.h>
#include <windows.h>
#include <atomic>
#include <cstdint>
#include "snmp/snmplib.h"
#include "snmp/usm.h"
#include "snmp/v3mp.h"
#include "util/CIPAddress.h"
#include "util/uthread.h"

class Snmp;
struct SnmpDev;

// The library's callback form: (reason, session, PDU, target, callback data).
typedef void (*SnmpLayerCallback)(int reason, Snmp* session, Pdu& pdu, SnmpTarget& target, void* data);

// What the layer uses of one SNMP session. The program's sessions are the library's; a test
// puts its own behind this to watch and answer the requests.
class CSnmpSession {
public:
    virtual ~CSnmpSession() {}
    // Asynchronous requests; the PDU receives its new request id. 0 when handed over.
    virtual int Get(Pdu& pdu, const SnmpTarget& target, SnmpLayerCallback callback, const void* data) = 0;
    virtual int GetNext(Pdu& pdu, const SnmpTarget& target, SnmpLayerCallback callback, const void* data) = 0;
    virtual int Set(Pdu& pdu, const SnmpTarget& target, SnmpLayerCallback callback, const void* data) = 0;
    // Receive thread waiting timeoutMs in each round; 0 on success.
    virtual int StartPollThread(int timeoutMs) = 0;
    virtual int NotifySetListenPort(int port) = 0;
    // Every notification at the listen port to callback; non-zero when the port cannot be bound.
    virtual int NotifyRegister(SnmpLayerCallback callback, const void* data) = 0;
    virtual int NotifyUnregister() = 0;
};

// Where xSnmpInit gets its sessions from: socket start-up and clean-up of the library, and
// sessions on a free local port (status 0 on success, errorText the library's words for
// another status).
struct SnmpSessionFactory {
    void (*startup)();
    void (*cleanup)();
    CSnmpSession* (*create)(bool ipv6, int* status);
    const char* (*errorText)(int status);
};
// The library's sessions; null in a build without them.
const SnmpSessionFactory* xSnmpLibSessionFactory();
// Replaces the factory for the next xSnmpInit (null: the library's).
void xSnmpSetSessionFactory(const SnmpSessionFactory* factory);

// Request kinds; also the index of the maximum PDU sizes.
enum SnmpRequestKind : int32_t { SNMP_KIND_GET = 0, SNMP_KIND_GETNEXT = 1, SNMP_KIND_SET = 2, SNMP_KIND_TRAP = 4 };

#define SNMP_MAX_PDU_SIZE 1024
#define SNMP_DEFAULT_TRAP_PORT 162

// Process-wide state of the layer, made by xSnmpInit and released by xSnmpExit.
struct SnmpLayerState {
    CSnmpSession* session4;
    CSnmpSession* session6;
    v3MP* mp;
    HANDLE requestThread;
    std::atomic<uint8_t> stop;      // ends the request thread
    std::atomic<uint8_t> stopping;  // xSnmpExit runs: unregistrations trace nothing
    UTIL_CRITSECT lock;             // the SNMP lock
    SnmpDev* devices;               // registry head, newest first
    int32_t maxPduSize[3];          // per request kind, bytes of encoded OIDs
    std::atomic<int> trapPort;      // in use since the last start or change
    std::atomic<uint8_t> walkSteps;       // a walk step was ever armed
    std::atomic<uint8_t> walkStepsReady;  // a device holds handed-over walk steps
};
extern SnmpLayerState g_snmp;

void xSnmpLock();
void xSnmpUnlock();

// Holds the SNMP lock from construction to the end of its scope; Unlock and Lock let go of it
// and take it again in between (around a slow call).
class CSnmpLockGuard {
public:
    CSnmpLockGuard() { Lock(); }
    ~CSnmpLockGuard() { Unlock(); }
    CSnmpLockGuard(const CSnmpLockGuard&) = delete;
    CSnmpLockGuard& operator=(const CSnmpLockGuard&) = delete;
    void Lock()
    {
        if (!m_held)
            xSnmpLock();
        m_held = true;
    }
    void Unlock()
    {
        if (m_held)
            xSnmpUnlock();
        m_held = false;
    }

private:
    bool m_held = false;
};

// Starts the layer; false when a session, a notification registration (trap port taken) or
// the message processor failed. The parts made stay in place either way.
bool xSnmpInit(int trapPort);
// Stops the request thread, closes the sessions with their receive threads, releases the
// message processor and the socket library. Devices in the registry are not freed.
void xSnmpExit();
// Registers both sessions for notifications at the port again (the IPv6 one only after the
// IPv4 one succeeded); true when both succeeded.
bool xSnmpSetTrapPort(int port);
// The trap port of the last start or change (the variable "trapport").
int xSnmpGetTrapPort();

// A session on any free local port with its receive thread; null (traced) on failure.
CSnmpSession* SNMPSessionCreate(bool ipv6);
// Every notification to callback; false (traced) on failure or without a session.
bool NotifyRegister(CSnmpSession* session, void* reserved, SnmpLayerCallback callback);
bool NotifyUnRegister(CSnmpSession* session);

// SNMP access data of a device: community mode (0, SNMPv1) or USM mode (1, SNMPv3).
// The texts are heap copies, never null.
class CSNMPUser {
public:
    enum { MODE_COMMUNITY = 0, MODE_USM = 1 };

    // Community mode with "public".
    CSNMPUser();
    // USM mode; an empty user name becomes "root". Missing texts are traced.
    CSNMPUser(const char* userName, const char* authPassword, const char* privPassword);
    // Community mode; an empty community becomes "public".
    CSNMPUser(const char* community, uint32_t adminLength, const char* community2, uint32_t number2);
    CSNMPUser(const CSNMPUser& other);
    CSNMPUser& operator=(const CSNMPUser& other);
    ~CSNMPUser();

    // True when user name and both passwords are set; traces which are missing otherwise.
    bool IsUSMOK() const;
    // Switches to USM mode; the result of IsUSMOK.
    bool SetUSM(const char* userName, const char* authPassword, const char* privPassword);
    // Switches to community mode; an empty community stays empty here.
    void SetCommunity(const char* community, uint32_t adminLength);

    bool operator==(const CSNMPUser& other) const;
    bool operator!=(const CSNMPUser& other) const { return !(*this == other); }

    int32_t mode;
    char* userName;      // USM mode
    char* authPassword;  // USM mode
    char* privPassword;  // USM mode
    char* community;     // community mode: the read community of the target
    char* community2;    // community mode: the write community of the target
    // The "community number": the administrator length of the login that the community
    // joins (the administrator part of "administrator:password"), as the device file keeps it.
    uint32_t adminLength;
    uint32_t number2;    // community mode: second number, compared only

private:
    void FreeTexts();
    void CopyFrom(const CSNMPUser& other);
};

// A CTarget (SNMPv1, community access) or, for access data with a user name, a UTarget with
// the engine ID known for the address; null (traced) for an address of neither family.
SnmpTarget* SNMPTargetCreate(const CSNMPUser* access, const CIPAddressPort& address);
void SNMPTargetDestroy(SnmpTarget* target);
// The library's address of a device address and port (with the IPv6 scope id).
UdpAddress SnmpUdpAddress(const CIPAddressPort& address);
// The device address of a library address; family 0 for an invalid one.
CIPAddressPort SnmpAddressFromUdp(const UdpAddress& address);
