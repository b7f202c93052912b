// A thin layer over libcurl: easy handles made by kind, address, port and path, a multi
// handle with a wait that follows libcurl's time-out, and the write callback into a
// growing buffer.
#pragma once
#include <curl/curl.h>

#include <cstddef>
#include <cstdint>

#include "util/CIPAddress.h"

namespace NsLibCurl {

enum TransferKind : uint32_t {
    TRANSFER_NONE = 0,
    TRANSFER_HTTP = 1,
    TRANSFER_HTTPS = 2,
    TRANSFER_FTP = 3,
    TRANSFER_TFTP = 4,
};

// The scheme of a kind; null for none.
const char* SchemeOf(uint32_t kind);

// curl_global_init, once per process; true when libcurl is ready.
bool GlobalInit();

// Received data, zero-terminated; limit 0 grows without bound, else a transfer whose
// data would pass limit bytes is aborted.
struct CurlBuffer {
    char* data;
    size_t capacity;
    size_t length;
    size_t limit;
};

// The write callback (CURLOPT_WRITEDATA a CurlBuffer): size * count, or 0 to abort.
size_t CurlWriteToBuffer(char* data, size_t size, size_t count, void* buffer);

// Proxy settings: one address for plain and one for secure transfers, and the bypass
// text of address ";" netmask ";" pairs.
struct ProxySettings {
    const char* plainAddress;
    uint16_t plainPort;
    const char* secureAddress;
    uint16_t securePort;
    const char* bypass;
    const char* domain;
    const char* user;
    const char* password;
};

// True with the proxy's address and port when a proxy applies to the target.
bool UseProxyFor(const ProxySettings& settings, bool secure, const CIPAddress& target,
                 const char** proxyAddress, uint16_t* proxyPort);

class CEasySpawner {
public:
    explicit CEasySpawner(const char* userAgent);
    virtual ~CEasySpawner();
    CEasySpawner(const CEasySpawner&) = delete;
    CEasySpawner& operator=(const CEasySpawner&) = delete;

    // A configured easy handle, or null (unknown kind, empty address, no handle).
    virtual CURL* Spawn(uint32_t kind, const CIPAddress& address, uint16_t port, const char* path,
                        const char* user, const char* password);
    static bool SetUrl(CURL* easy, uint32_t kind, const CIPAddress& address, uint16_t port,
                       const char* path);

private:
    char* m_userAgent;
    ProxySettings m_proxy;
};

class CMultiHandle {
public:
    CMultiHandle();
    ~CMultiHandle();
    CMultiHandle(const CMultiHandle&) = delete;
    CMultiHandle& operator=(const CMultiHandle&) = delete;

    bool IsValid() const { return m_multi != nullptr; }
    bool AddHandle(CURL* easy);
    bool RemoveHandle(CURL* easy);
    // The next message and the number left, or null.
    CURLMsg* ReadInfo(int* left);
    // Waits as libcurl asks (at most 1.999 s, and at most maxWaitMs when that is not
    // negative), then runs the transfers; the number running. A failed wait is traced and
    // the transfers still run.
    int Perform(const volatile uint8_t* stop, long maxWaitMs = -1);

private:
    CURLM* m_multi;
};

}  // namespace NsLibCurl
