// The TFTP "sysinfo" searches: IPv4 broadcast, IPv6 multicast to ff02::139, and the
// getter that reads the whole sysinfo text of every device found.
#pragma once
#include <cstdint>
#include <vector>

#include "discovery/CDeviceFind.h"

enum {
    TFTP_PORT = 69,
    TFTP_RRQ = 1, TFTP_DATA = 3, TFTP_ACK = 4, TFTP_ERROR = 5,
    TFTP_ERR_DISK_FULL = 3, TFTP_ERR_UNKNOWN_TID = 5,
    TFTP_BLOCK = 512,
    SYSINFO_RRQ_SIZE = 16,
    SYSINFO_LOCAL_NETWORKS_MAX = 32,
    SYSINFO_TEXT_MAX = 32768,
};

// The read request for "sysinfo" in mode "octet" (SYSINFO_RRQ_SIZE bytes).
extern const uint8_t kSysinfoRequest[SYSINFO_RRQ_SIZE];

// Local IPv4 networks: the address to bind to and the broadcast address (network order);
// the count filled.
int GetLocalNetworks(uint32_t* localAddresses, uint32_t* broadcastAddresses, int maximum);

// Reads one datagram; a first DATA block becomes a new record (answered with ACK 1, or
// ERROR 3 for a full block), anything else gives null.
CDeviceBase* ReceiveSysinfoAnswer(SOCKET s, uint32_t recordTimeout, DeviceFactoryFn factory,
                                  DeviceReleaseFn release, bool convertSerial);

namespace NsUtilCpp {

// A socket of a search and where its requests go.
struct SearchSocket {
    SOCKET s;
    sockaddr_storage destination;
    int destinationLength;
};

class CDFSPNetwork_ : public CDFSearchProcess_ {
public:
    using CDFSearchProcess_::CDFSearchProcess_;

protected:
    // The send-and-receive loop of both IPv4 and IPv6; closes every socket.
    void SearchLoop(std::vector<SearchSocket>& sockets, uint32_t timeout, bool traceSendErrors);
};

class CDFSPIPv4 : public CDFSPNetwork_ {
public:
    // network and netmask 0xFFFFFFFF: all local networks.
    CDFSPIPv4(CDFDeviceList* knownTarget, CDFDeviceList* newTarget, const DeviceSearchParams* params,
              DeviceFactoryFn factory, DeviceReleaseFn release, uint32_t network, uint32_t netmask,
              uint32_t timeout);
    ~CDFSPIPv4() override { StopAndWait(); }

protected:
    void SearchDevices() override;

private:
    uint32_t m_network;
    uint32_t m_netmask;
    uint32_t m_timeout;
};

class CDFSPIPv6 : public CDFSPNetwork_ {
public:
    CDFSPIPv6(CDFDeviceList* knownTarget, CDFDeviceList* newTarget, const DeviceSearchParams* params,
              DeviceFactoryFn factory, DeviceReleaseFn release, const IP_ADAPTER_ADDRESSES* adapters,
              uint32_t timeout);
    ~CDFSPIPv6() override { StopAndWait(); }

protected:
    void SearchDevices() override;

private:
    const IP_ADAPTER_ADDRESSES* m_adapters;
    uint32_t m_timeout;
};

}  // namespace NsUtilCpp

// One device's sysinfo transfer in the getter.
class CSysinfoTftpClient {
public:
    enum State { TIMED_OUT = 0, WAITING = 1, LAST_BLOCK = 2, DONE = 4, GIVEN_UP = 5 };

    CSysinfoTftpClient(CDeviceBase* device, bool known);
    ~CSysinfoTftpClient();
    CSysinfoTftpClient(const CSysinfoTftpClient&) = delete;
    CSysinfoTftpClient& operator=(const CSysinfoTftpClient&) = delete;

    bool OpenSocket();
    bool SendRequest(DWORD now);
    // False: the transfer must be restarted.
    bool Receive(DWORD now);
    // Back to the start of the text (the peer binding too).
    void Reset(DWORD now);

    CDeviceBase* device;
    int state;
    SOCKET socket;
    uint32_t restarts;
    uint16_t lastBlock;
    DWORD lastActivity;
    uint8_t known;
    char* buffer;
    uint32_t length;

private:
    void SendError(const sockaddr* to, int toLength, uint16_t code);
    bool m_bound;  // the peer's address and port are fixed by its first DATA
    sockaddr_storage m_peer;
};

namespace NsUtilCpp {

class CDFSPSysinfoGetter : public CDFSearchProcess_ {
public:
    // Targets: the complete lists; sources: the found lists.
    CDFSPSysinfoGetter(CDFDeviceList* knownComplete, CDFDeviceList* newComplete,
                       const DeviceSearchParams* params, DeviceFactoryFn factory,
                       DeviceReleaseFn release, CDFDeviceList* knownFound, CDFDeviceList* newFound);
    ~CDFSPSysinfoGetter() override;

    void SetSearchesFinished() { m_searchesFinished = 1; }

protected:
    void SearchDevices() override;

private:
    uint32_t StartTransfers(uint32_t first, CDFDeviceList* found, bool known);
    void Restart(CSysinfoTftpClient* transfer, DWORD now);
    void HandOn(CSysinfoTftpClient* transfer);

    CDFDeviceList* m_knownFound;
    CDFDeviceList* m_newFound;
    std::vector<CSysinfoTftpClient*> m_transfers;
    volatile uint8_t m_searchesFinished;
};

}  // namespace NsUtilCpp
