// libcurl's fd_set may be larger than the 64 sockets of the default one: ours must hold
// as many as it writes.
#define FD_SETSIZE 2048
#include <winsock2.h>
#include <windows.h>

#include "discovery/CLibCurl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

#include "util/utrace.h"

UTIL_TRACE_MODULE("CLibCurl.cpp", "Lib.UtilCpp")

namespace NsLibCurl {

// The null for an unknown kind doubles as the validity test in Spawn and SetUrl. The strings are
// literals, so they are not to be freed.
const char* SchemeOf(uint32_t kind)
{
    switch (kind) {
    case TRANSFER_HTTP: return "http";
    case TRANSFER_HTTPS: return "https";
    case TRANSFER_FTP: return "ftp";
    case TRANSFER_TFTP: return "tftp";
    default: return nullptr;
    }
}

bool GlobalInit()
{
    // curl_easy_init's own call of curl_global_init is not thread-safe
    static const bool ready = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    // The static is set on the first call only, so a failed initialisation is remembered and not
    // tried again.
    return ready;
}

// A result other than the byte count makes libcurl end the transfer with a write error. The
// buffer's data must be null or a malloc block, since it is handed to realloc and free.
size_t CurlWriteToBuffer(char* data, size_t size, size_t count, void* buffer)
{
    CurlBuffer* b = static_cast<CurlBuffer*>(buffer);
    size_t n = size * count;
    // Dividing back finds a product that wrapped round; a count of 0 skips the test and so the
    // division by zero.
    if (count && n / count != size)
        return 0;
    // Comparing with limit - n avoids an overflowing sum, and testing n first keeps that
    // difference from wrapping. With limit 1000 and length 900, 200 more bytes give 900 > 800 and
    // are refused.
    if (b->limit && (n > b->limit || b->length > b->limit - n))
        return 0;
    // One byte beyond the data is kept for the terminating zero: 5 bytes into an empty buffer make
    // a capacity of 6.
    if (b->length + n + 1 > b->capacity) {
        char* grown = static_cast<char*>(std::realloc(b->data, b->length + n + 1));
        // A failed realloc leaves the old block allocated. It is freed and the fields are cleared,
        // so the buffer's owner holds no dangling pointer.
        if (!grown) {
            std::free(b->data);
            b->data = nullptr;
            b->capacity = b->length = 0;
            std::printf("not enough memory (realloc returned NULL)\n");
            return 0;
        }
        b->data = grown;
        b->capacity = b->length + n + 1;
    }
    std::memcpy(b->data + b->length, data, n);
    b->length += n;
    b->data[b->length] = 0;
    return n;
}

bool UseProxyFor(const ProxySettings& settings, bool secure, const CIPAddress& target,
                 const char** proxyAddress, uint16_t* proxyPort)
{
    const char* address = secure ? settings.secureAddress : settings.plainAddress;
    // The two outputs are written only when the result is true, so a caller must not read them
    // otherwise.
    if (target.GetFamily() != IPADDR_V4 || !address || !*address)
        return false;
    if (settings.bypass) {
        std::string list = settings.bypass;
        size_t at = 0;
        // Each pass takes one pair: with 8 characters of address and 9 of netmask, a is 8, m is 18
        // and the next pair starts at 19. An address with no separator after it ends the walk,
        // while the last netmask needs none.
        while (at < list.size()) {
            size_t a = list.find(';', at);
            if (a == std::string::npos)
                break;
            size_t m = list.find(';', a + 1);
            if (m == std::string::npos)
                m = list.size();
            uint32_t net = inet_addr(list.substr(at, a - at).c_str());
            uint32_t mask = inet_addr(list.substr(a + 1, m - a - 1).c_str());
            // inet_addr yields network byte order, so GetIPv4 has to use the same. A listed
            // address with bits outside its netmask can never equal the masked target.
            if ((target.GetIPv4() & mask) == net)
                return false;
            at = m + 1;
        }
    }
    *proxyAddress = address;
    *proxyPort = secure ? settings.securePort : settings.plainPort;
    return true;
}

CEasySpawner::CEasySpawner(const char* userAgent) : m_userAgent(_strdup(userAgent ? userAgent : "")), m_proxy() {}

CEasySpawner::~CEasySpawner()
{
    std::free(m_userAgent);
}

bool CEasySpawner::SetUrl(CURL* easy, uint32_t kind, const CIPAddress& address, uint16_t port, const char* path)
{
    const char* scheme = SchemeOf(kind);
    char* host = address.ToStringAlloc(port, true);
    if (!easy || !scheme || !host) {
        std::free(host);
        return false;
    }
    // The path is joined as it is, so a leading slash has to come from the caller.
    std::string url = std::string(scheme) + "://" + host + (path ? path : "");
    std::free(host);
    return curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK;
}

CURL* CEasySpawner::Spawn(uint32_t kind, const CIPAddress& address, uint16_t port, const char* path,
                          const char* user, const char* password)
{
    // Tested before a handle exists, so these failures leave nothing to clean up. A handle
    // returned further down belongs to the caller.
    if (!SchemeOf(kind) || address.IsEmpty() || !GlobalInit())
        return nullptr;
    CURL* easy = curl_easy_init();
    if (!easy)
        return nullptr;
    curl_easy_setopt(easy, CURLOPT_USERAGENT, m_userAgent);
    curl_easy_setopt(easy, CURLOPT_USERNAME, user ? user : "");
    curl_easy_setopt(easy, CURLOPT_PASSWORD, password ? password : "");
    if (kind == TRANSFER_HTTP || kind == TRANSFER_HTTPS)
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
    SetUrl(easy, kind, address, port, path);
    const char* proxy = nullptr;
    uint16_t proxyPort = 0;
    if (UseProxyFor(m_proxy, kind == TRANSFER_HTTPS, address, &proxy, &proxyPort)) {
        std::string user = m_proxy.user ? m_proxy.user : "";
        if (m_proxy.domain && *m_proxy.domain)
            user = std::string(m_proxy.domain) + "\\" + user;
        curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANYSAFE));
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, user.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, m_proxy.password ? m_proxy.password : "");
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy);
        curl_easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(proxyPort));
    }
    return easy;
}

CMultiHandle::CMultiHandle() : m_multi(GlobalInit() ? curl_multi_init() : nullptr) {}

CMultiHandle::~CMultiHandle()
{
    // The easy handles are not owned here: they are neither removed nor cleaned up with the multi
    // handle.
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

bool CMultiHandle::AddHandle(CURL* easy)
{
    return m_multi && easy && curl_multi_add_handle(m_multi, easy) == CURLM_OK;
}

bool CMultiHandle::RemoveHandle(CURL* easy)
{
    return m_multi && easy && curl_multi_remove_handle(m_multi, easy) == CURLM_OK;
}

CURLMsg* CMultiHandle::ReadInfo(int* left)
{
    *left = 0;
    return m_multi ? curl_multi_info_read(m_multi, left) : nullptr;
}

int CMultiHandle::Perform(const volatile uint8_t* stop, long maxWaitMs)
{
    if (!m_multi)
        return 0;
    long timeout = -1;
    curl_multi_timeout(m_multi, &timeout);
    // No time-out from libcurl (-1) becomes 1000 ms and 5000 becomes 1999; maxWaitMs can only
    // shorten the result.
    if (timeout < 0 || timeout > 1999)
        timeout = timeout < 0 ? 1000 : 1999;
    if (maxWaitMs >= 0 && timeout > maxWaitMs)
        timeout = maxWaitMs;
    timeval wait = {timeout / 1000, (timeout % 1000) * 1000};
    fd_set readable, writable, failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    int largest = -1;
    curl_multi_fdset(m_multi, &readable, &writable, &failed, &largest);
    // Winsock's select fails when it is given no socket at all, so a sleep takes its place.
    if (largest == -1) {
        Sleep(static_cast<DWORD>(std::min(timeout, 300L)));
    } else if (select(largest + 1, &readable, &writable, &failed, &wait) == SOCKET_ERROR) {
        // the transfers go on: libcurl finds their state itself
        XTRACE("CMultiHandle::Perform", "select() failed with error %d", WSAGetLastError());
        Sleep(static_cast<DWORD>(std::min(timeout, 50L)));
    }
    int running = 0;
    // The transfers run at least once whatever the stop says; the flag only ends the repeats
    // libcurl asks for.
    while (curl_multi_perform(m_multi, &running) == CURLM_CALL_MULTI_PERFORM && !*stop) {
    }
    return running;
}

}  // namespace NsLibCurl
