// TFTP "sysinfo" searches over IPv4 broadcast and IPv6 multicast, and the getter that
// reads each found device's whole text.
#include "discovery/CDFSPSysinfo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/common/DeviceSearchParams.h"
#include "util/utrace.h"

UTIL_TRACE_MODULE("CDFSPSysinfo.cpp", "Lib.UtilCpp")

const uint8_t kSysinfoRequest[SYSINFO_RRQ_SIZE] = {0, TFTP_RRQ, 's', 'y', 's', 'i', 'n', 'f',
                                                   'o', 0, 'o', 'c', 't', 'e', 't', 0};

// SEARCH_DATAGRAM is the 4 header bytes of a DATA packet plus one full block. SELECT_GROUP is the
// number of sockets a Winsock fd_set holds by default, so larger sets have to be polled in groups.
enum { SEARCH_RCVBUF = 524288, SEARCH_DATAGRAM = 4 + TFTP_BLOCK, GETTER_DATAGRAM = 8192,
       GETTER_IDLE_MS = 2000, GETTER_RESTARTS = 3, GETTER_PASS_MS = 25, SELECT_GROUP = 64,
       // transfers (each with its socket) at once; the other devices wait for a free one
       GETTER_SOCKETS_MAX = 64 };

// TFTP numbers are big-endian: the bytes 1 and 2 give 258.
static uint16_t Get16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// The block number goes out high byte first, so block 258 ends the packet with the bytes 1 and 2.
static void SendAck(SOCKET s, uint16_t block, const sockaddr* to, int toLength)
{
    uint8_t ack[4] = {0, TFTP_ACK, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
    sendto(s, reinterpret_cast<const char*>(ack), sizeof(ack), 0, to, toLength);
}

// The fifth byte ends an empty message text, which the packet format requires even when there is
// nothing to say.
static void SendTftpError(SOCKET s, uint16_t code, const sockaddr* to, int toLength)
{
    uint8_t error[5] = {0, TFTP_ERROR, static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code), 0};
    sendto(s, reinterpret_cast<const char*>(error), sizeof(error), 0, to, toLength);
}

// The port is left out on purpose: a TFTP server answers from a port of its own choosing, not from
// the one the request went to.
static bool SameAddress(const sockaddr* from, const CIPAddress& address)
{
    CIPAddress sender;
    if (!sender.FromSockAddr(from))
        return false;
    if (sender.GetFamily() != address.GetFamily())
        return false;
    if (sender.GetFamily() == IPADDR_V4)
        return sender.GetIPv4() == address.GetIPv4();
    return std::memcmp(sender.GetIPv6(), address.GetIPv6(), 16) == 0;
}

int GetLocalNetworks(uint32_t* local, uint32_t* broadcast, int maximum)
{
    int n = GetHostIPs(local, maximum, broadcast, INVALID_SOCKET);
    if (n > 0)
        return n;
    char name[256];
    if (gethostname(name, sizeof(name)) != 0)
        return 0;
    hostent* host = gethostbyname(name);
    if (!host || host->h_addrtype != AF_INET || host->h_length != 4)
        return 0;
    n = 0;
    for (char** a = host->h_addr_list; *a && n < maximum; ++a, ++n) {
        std::memcpy(&local[n], *a, 4);
        uint8_t* b = reinterpret_cast<uint8_t*>(&broadcast[n]);
        std::memcpy(b, *a, 4);
        b[3] = 255;
    }
    return n;
}

// Turns one datagram into a device record, or returns null when it is no first DATA block, when no
// record can be made or when the text does not parse. The caller owns the returned record.
CDeviceBase* ReceiveSysinfoAnswer(SOCKET s, uint32_t recordTimeout, DeviceFactoryFn factory,
                                  DeviceReleaseFn release, bool convertSerial)
{
    uint8_t datagram[SEARCH_DATAGRAM];
    sockaddr_storage from;
    int fromLength = sizeof(from);
    int n = recvfrom(s, reinterpret_cast<char*>(datagram), sizeof(datagram), 0,
                     reinterpret_cast<sockaddr*>(&from), &fromLength);
    // A receive error is below 4 as well, so this one test covers it along with packets too short
    // for a header.
    if (n < 4 || Get16(datagram) != TFTP_DATA || Get16(datagram + 2) != 1)
        return nullptr;
    // At most TFTP_BLOCK bytes follow the header, which leaves room for the terminating zero.
    char text[TFTP_BLOCK + 1];
    std::memcpy(text, datagram + 4, static_cast<size_t>(n - 4));
    text[n - 4] = 0;
    const sockaddr* sender = reinterpret_cast<const sockaddr*>(&from);
    // A full block means that more would follow. The error ends the transfer there, since the
    // search needs only the first block and the getter reads the whole text later; a short block
    // is the whole text and is acknowledged.
    if (n == SEARCH_DATAGRAM)
        SendTftpError(s, TFTP_ERR_DISK_FULL, sender, fromLength);
    else
        SendAck(s, 1, sender, fromLength);
    CDeviceBase* device = factory ? factory() : nullptr;
    if (!device)
        return nullptr;
    device->addressKind = DEVICE_ADDRESS_IP;
    device->address.ip.FromSockAddr(sender);
    device->timeout = recordTimeout;
    device->status = DEVICE_STATUS_SYSINFO;
    if (DeviceParseSysinfo(device, text, convertSerial))
        return device;
    if (release)
        release(device);
    return nullptr;
}

namespace NsUtilCpp {

// The signed difference survives the wrap of the tick count: now 5 and mark 0xFFFFFFFB differ by
// 10, so the mark has passed. At the mark itself this is still false, whereas Reached is already
// true.
static bool Due(DWORD now, DWORD mark)
{
    return static_cast<int32_t>(now - mark) > 0;
}

static bool Reached(DWORD now, DWORD mark)
{
    return static_cast<int32_t>(now - mark) >= 0;
}

// Sends the request about once a second for timeout seconds and collects answers meanwhile.
// Afterwards it listens a little longer, and each further second must be earned by an answer. It
// takes over the sockets and closes them, so the caller finds the vector empty.
void CDFSPNetwork_::SearchLoop(std::vector<SearchSocket>& sockets, uint32_t timeout, bool traceSendErrors)
{
    const bool convert = m_params && m_params->convertSerialNumbers;
    const uint32_t recordTimeout = timeout > 5 ? timeout : 5;
    DWORD t0 = GetTickCount();
    // For a timeout of 3 the requests end 3000 ms after the start and listening ends at about 3200
    // ms, unless answers prolong it.
    DWORD sendEnd = t0 + 1000 * timeout;
    DWORD deadline = sendEnd + 200;
    // One tick in the past, because Due is strict: the first request goes out in the first pass.
    DWORD next = t0 - 1;
    uint32_t extra = timeout;
    bool pendingSet = false, answered = false;
    DWORD pending = 0;
    while (!m_stop && !sockets.empty()) {
        DWORD now = GetTickCount();
        if (Due(now, next)) {
            if (!Reached(now, sendEnd)) {
                // An answer since the last tick skips one round of requests; clearing the flag
                // lets the following tick send again unless another answer comes.
                if (answered) {
                    answered = false;
                } else {
                    for (size_t i = 0; i < sockets.size();) {
                        SearchSocket& k = sockets[i];
                        int sent = sendto(k.s, reinterpret_cast<const char*>(kSysinfoRequest), SYSINFO_RRQ_SIZE, 0,
                                          reinterpret_cast<const sockaddr*>(&k.destination), k.destinationLength);
                        // Where send errors are traced, a failing socket is also closed and
                        // dropped; otherwise it stays and is tried again at the next tick. After
                        // the erase the next socket has moved to index i, hence no increment.
                        if (sent == SOCKET_ERROR && traceSendErrors) {
                            XTRACE("CDFSPIPv4::SearchDevices", "Network %u: sendto() failed with error %u",
                                   static_cast<unsigned>(i), static_cast<unsigned>(WSAGetLastError()));
                            closesocket(k.s);
                            sockets.erase(sockets.begin() + static_cast<ptrdiff_t>(i));
                            continue;
                        }
                        ++i;
                    }
                }
                // The deadline moves by the time this tick came late, at least 1 ms, so that the
                // drift of the ticks does not eat into the listening time.
                DWORD late = GetTickCount() - next;
                deadline += late ? late : 1;
            } else if (extra > 0) {
                // A tick after the last request only offers a second more: pending takes effect
                // when an answer arrives before the current deadline. With a timeout of 3 this can
                // happen three times, and without an answer the loop ends at the old deadline.
                --extra;
                DWORD late = GetTickCount() - next;
                deadline += late ? late : 1;
                pending = deadline + 1000;
                pendingSet = true;
            }
            next = now + 1000;
        }
        // The send round may have dropped the last socket, and select fails on Winsock when its
        // sets are empty.
        if (sockets.empty())
            break;
        fd_set readable;
        FD_ZERO(&readable);
        for (size_t i = 0; i < sockets.size() && i < SELECT_GROUP; ++i)
            FD_SET(sockets[i].s, &readable);
        // at most 50 ms, and no longer than to the next tick or the deadline, so that
        // neither comes late
        DWORD at = GetTickCount();
        int32_t waitMs = 50;
        for (DWORD mark : {next, deadline})
            waitMs = std::min(waitMs, std::max<int32_t>(0, static_cast<int32_t>(mark - at)));
        // At most 50 ms, so the microseconds stay below one second and the seconds field can be 0.
        timeval wait = {0, static_cast<long>(waitMs) * 1000};
        int ready = select(0, &readable, nullptr, nullptr, &wait);
        if (ready == SOCKET_ERROR)
            break;
        // The wait can be 0 when a tick falls on this very millisecond, where Due is still false;
        // the sleep keeps the loop from spinning until then.
        if (ready == 0)
            Sleep(1);
        for (size_t i = 0; ready > 0 && i < sockets.size() && i < SELECT_GROUP; ++i) {
            if (!FD_ISSET(sockets[i].s, &readable))
                continue;
            // Reads one datagram per socket and pass; further ones stay queued in the socket and
            // make the next select return at once.
            CDeviceBase* device = ReceiveSysinfoAnswer(sockets[i].s, recordTimeout, m_factory, m_release, convert);
            if (!device)
                continue;
            FilterAndAdd(device);
            // Redeems the second offered by the last tick. The flag is cleared so that several
            // answers in the same second do not add up.
            if (pendingSet) {
                deadline = pending;
                pendingSet = false;
            }
            answered = true;
        }
        // Tested after the answers are read, so that one arriving in this pass can still move the
        // deadline.
        if (Reached(GetTickCount(), deadline))
            break;
    }
    for (SearchSocket& k : sockets)
        closesocket(k.s);
    sockets.clear();
}

CDFSPIPv4::CDFSPIPv4(CDFDeviceList* knownTarget, CDFDeviceList* newTarget, const DeviceSearchParams* params,
                     DeviceFactoryFn factory, DeviceReleaseFn release, uint32_t network, uint32_t netmask,
                     uint32_t timeout)
    : CDFSPNetwork_(knownTarget, newTarget, params, factory, release), m_network(network),
      m_netmask(netmask), m_timeout(timeout)
{
}

// Opens one broadcast socket per network and leaves asking and listening to SearchLoop. A network
// whose socket cannot be set up is traced and left out, and the others are still searched.
void CDFSPIPv4::SearchDevices()
{
    uint32_t local[SYSINFO_LOCAL_NETWORKS_MAX], broadcast[SYSINFO_LOCAL_NETWORKS_MAX];
    int networks = 0;
    if (m_network == 0xFFFFFFFFu && m_netmask == 0xFFFFFFFFu) {
        networks = GetLocalNetworks(local, broadcast, SYSINFO_LOCAL_NETWORKS_MAX);
    } else {
        // Address 0 leaves the choice of the local address to the system.
        local[0] = 0;
        broadcast[0] = m_network | ~m_netmask;
        networks = 1;
    }
    std::vector<SearchSocket> sockets;
    for (int i = 0; i < networks && !m_stop; ++i) {
        const unsigned number = static_cast<unsigned>(i);
        SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (s == INVALID_SOCKET) {
            XTRACE("CDFSPIPv4::SearchDevices", "Network %u: socket() failed with error %u", number,
                   static_cast<unsigned>(WSAGetLastError()));
            continue;
        }
        // One broadcast can bring answers from many devices at nearly the same time; they wait in
        // this buffer while the loop handles them one by one.
        int rcvbuf = SEARCH_RCVBUF;
        BOOL on = TRUE;
        sockaddr_in bindTo = {};
        bindTo.sin_family = AF_INET;
        // Ties the socket to the address of its own network. The port stays 0, so the system picks
        // a free one.
        bindTo.sin_addr.s_addr = local[i];
        if (setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&rcvbuf), sizeof(rcvbuf)) != 0) {
            // Without SO_BROADCAST, sendto refuses a broadcast address.
            XTRACE("CDFSPIPv4::SearchDevices", "Network %u: setsockopt( ..., SO_RCVBUF, ... ) failed with error %u",
                   number, static_cast<unsigned>(WSAGetLastError()));
        } else if (setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof(on)) != 0) {
            XTRACE("CDFSPIPv4::SearchDevices",
                   "Network %u: setsockopt( ..., SO_BROADCAST, ... ) failed with error %u", number,
                   static_cast<unsigned>(WSAGetLastError()));
        } else if (bind(s, reinterpret_cast<const sockaddr*>(&bindTo), sizeof(bindTo)) != 0) {
            XTRACE("CDFSPIPv4::SearchDevices", "Network %u: bind() failed with error %u", number,
                   static_cast<unsigned>(WSAGetLastError()));
        } else {
            SearchSocket k = {};
            k.s = s;
            sockaddr_in* to = reinterpret_cast<sockaddr_in*>(&k.destination);
            to->sin_family = AF_INET;
            to->sin_port = htons(TFTP_PORT);
            to->sin_addr.s_addr = broadcast[i];
            k.destinationLength = sizeof(sockaddr_in);
            sockets.push_back(k);
            // From here on the vector holds the socket, so the closesocket below is reached only
            // by the failed setups.
            continue;
        }
        closesocket(s);
    }
    if (sockets.size() < static_cast<size_t>(networks))
        XTRACE("CDFSPIPv4::SearchDevices", "Every network should get a socket! %u != %u",
               static_cast<unsigned>(networks), static_cast<unsigned>(sockets.size()));
    SearchLoop(sockets, m_timeout, true);
}

CDFSPIPv6::CDFSPIPv6(CDFDeviceList* knownTarget, CDFDeviceList* newTarget, const DeviceSearchParams* params,
                     DeviceFactoryFn factory, DeviceReleaseFn release, const IP_ADAPTER_ADDRESSES* adapters,
                     uint32_t timeout)
    : CDFSPNetwork_(knownTarget, newTarget, params, factory, release), m_adapters(adapters), m_timeout(timeout)
{
}

// The IPv6 interface index of an adapter; its IPv4 index for a short record, or when the
// system gives 0 (Wine).
static DWORD Ipv6Index(const IP_ADAPTER_ADDRESSES* a)
{
    // Length tells how much of the structure the system filled in; the field may be read only when
    // it lies wholly within that part.
    if (a->Length < offsetof(IP_ADAPTER_ADDRESSES, Ipv6IfIndex) + sizeof(a->Ipv6IfIndex))
        return a->IfIndex;
    if (a->Ipv6IfIndex == 0) {
        static LONG traced;
        // The exchange returns the old value, so only the first caller in the process writes the
        // trace, even with several threads.
        if (InterlockedExchange(&traced, 1) == 0)
            XTRACE("CDFSPIPv6::SearchDevices", "IPv6 interface index 0: taking the IPv4 index");
        return a->IfIndex;
    }
    return a->Ipv6IfIndex;
}

// Opens one socket per usable adapter, because a multicast goes out through a single interface.
// The number is held to SELECT_GROUP, the most that SearchLoop polls at once.
void CDFSPIPv6::SearchDevices()
{
    std::vector<SearchSocket> sockets;
    for (const IP_ADAPTER_ADDRESSES* a = m_adapters; a && !m_stop && sockets.size() < SELECT_GROUP; a = a->Next) {
        if (!IsUsableAdapter(a, m_adapters))
            continue;
        SOCKET s = socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP);
        if (s == INVALID_SOCKET)
            continue;
        int rcvbuf = SEARCH_RCVBUF;
        DWORD index = Ipv6Index(a);
        sockaddr_in6 any = {};
        any.sin6_family = AF_INET6;
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&rcvbuf), sizeof(rcvbuf));
        // Chooses the adapter for the outgoing multicast; without it the sockets would all send
        // through the system's default interface.
        setsockopt(s, IPPROTO_IPV6, IPV6_MULTICAST_IF, reinterpret_cast<const char*>(&index), sizeof(index));
        if (bind(s, reinterpret_cast<const sockaddr*>(&any), sizeof(any)) != 0) {
            closesocket(s);
            continue;
        }
        SearchSocket k = {};
        k.s = s;
        sockaddr_in6* to = reinterpret_cast<sockaddr_in6*>(&k.destination);
        to->sin6_family = AF_INET6;
        to->sin6_port = htons(TFTP_PORT);
        static const uint8_t group[16] = {0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x39};
        std::memcpy(&to->sin6_addr, group, 16);
        k.destinationLength = sizeof(sockaddr_in6);
        sockets.push_back(k);
    }
    // The false keeps a socket whose send failed, so it is tried again at the next tick.
    SearchLoop(sockets, m_timeout, false);
}

}  // namespace NsUtilCpp

// ---- the getter's transfers

CSysinfoTftpClient::CSysinfoTftpClient(CDeviceBase* d, bool isKnown)
    : device(d), state(WAITING), socket(INVALID_SOCKET), restarts(0), lastBlock(0), lastActivity(0),
      known(isKnown ? 1 : 0), buffer(static_cast<char*>(std::calloc(1, SYSINFO_TEXT_MAX))), length(0),
      m_bound(false), m_peer()
{
}

// Releases the socket and the text but not the device, which lives on in the lists.
CSysinfoTftpClient::~CSysinfoTftpClient()
{
    if (socket != INVALID_SOCKET)
        closesocket(socket);
    std::free(buffer);
}

// Opens a socket of the device's address family on a port chosen by the system. The member is set
// only after bind succeeds, so INVALID_SOCKET marks a transfer that cannot send or receive.
bool CSysinfoTftpClient::OpenSocket()
{
    int family = device->address.ip.GetFamily() == IPADDR_V6 ? AF_INET6 : AF_INET;
    SOCKET s = ::socket(family, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        return false;
    sockaddr_storage any = {};
    any.ss_family = static_cast<ADDRESS_FAMILY>(family);
    int anyLength = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (bind(s, reinterpret_cast<const sockaddr*>(&any), anyLength) != 0) {
        closesocket(s);
        return false;
    }
    socket = s;
    return true;
}

// The time is noted before anything can fail, so a request that could not be sent waits out
// GETTER_IDLE_MS like an unanswered one instead of being repeated in every pass.
bool CSysinfoTftpClient::SendRequest(DWORD now)
{
    lastActivity = now;
    if (socket == INVALID_SOCKET)
        return false;
    int length = 0;
    sockaddr* to = device->address.ip.ToSockAddr(TFTP_PORT, false, &length);
    if (!to)
        return false;
    int sent = sendto(socket, reinterpret_cast<const char*>(kSysinfoRequest), SYSINFO_RRQ_SIZE, 0, to, length);
    // The address comes from the heap and belongs to the caller.
    std::free(to);
    return sent == SYSINFO_RRQ_SIZE;
}

// Prepares a new attempt on the same socket. The peer is forgotten because the device may answer
// the new request from another port; the restart count is kept, as it limits the attempts.
void CSysinfoTftpClient::Reset(DWORD now)
{
    length = 0;
    if (buffer)
        buffer[0] = 0;
    lastBlock = 0;
    lastActivity = now;
    m_bound = false;
    state = WAITING;
}

void CSysinfoTftpClient::SendError(const sockaddr* to, int toLength, uint16_t code)
{
    SendTftpError(socket, code, to, toLength);
}

// Compares address and port, which together identify a transfer's other end in TFTP.
static bool SamePeer(const sockaddr_storage& a, const sockaddr_storage& b)
{
    if (a.ss_family != b.ss_family)
        return false;
    if (a.ss_family == AF_INET) {
        const sockaddr_in& x = reinterpret_cast<const sockaddr_in&>(a);
        const sockaddr_in& y = reinterpret_cast<const sockaddr_in&>(b);
        return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
    }
    const sockaddr_in6& x = reinterpret_cast<const sockaddr_in6&>(a);
    const sockaddr_in6& y = reinterpret_cast<const sockaddr_in6&>(b);
    return x.sin6_port == y.sin6_port && std::memcmp(&x.sin6_addr, &y.sin6_addr, 16) == 0;
}

// Takes one datagram of the transfer. False asks the caller to restart it; true means to carry on,
// which includes datagrams that were turned away and receive errors, where the idle time decides.
bool CSysinfoTftpClient::Receive(DWORD now)
{
    uint8_t datagram[GETTER_DATAGRAM];
    sockaddr_storage from = {};
    int fromLength = sizeof(from);
    int n = recvfrom(socket, reinterpret_cast<char*>(datagram), sizeof(datagram), 0,
                     reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n == SOCKET_ERROR)
        return true;
    lastActivity = now;
    const sockaddr* sender = reinterpret_cast<const sockaddr*>(&from);
    // the first DATA must come from the device's address; later ones from that
    // address and port (the transfer ID)
    bool accepted = m_bound ? SamePeer(from, m_peer) : SameAddress(sender, device->address.ip);
    if (!accepted) {
        // TFTP answers a stranger with this error and leaves the running transfer as it is.
        SendError(sender, fromLength, TFTP_ERR_UNKNOWN_TID);
        return true;
    }
    // Anything but DATA from the device itself, such as an ERROR packet, ends this attempt.
    if (n < 4 || Get16(datagram) != TFTP_DATA)
        return false;
    uint16_t block = Get16(datagram + 2);
    // The cast makes the count wrap as the 16-bit field does: block 0 follows block 65535. After a
    // reset lastBlock is 0, so the text has to start with block 1.
    if (block == static_cast<uint16_t>(lastBlock + 1)) {
        lastBlock = block;
        if (!m_bound) {
            // From the first block on, only this address and port are accepted.
            m_peer = from;
            m_bound = true;
        }
        size_t data = static_cast<size_t>(n - 4);
        // One byte is kept for the terminating zero. Data beyond the room is dropped, yet the
        // transfer runs on to its end, because the end test looks at the received size and not at
        // the stored one.
        size_t room = SYSINFO_TEXT_MAX - 1 - length;
        size_t take = data < room ? data : room;
        if (buffer) {
            std::memcpy(buffer + length, datagram + 4, take);
            length += static_cast<uint32_t>(take);
            buffer[length] = 0;
        }
        // a short or empty block ends the text
        if (data < TFTP_BLOCK)
            state = LAST_BLOCK;
    }
    // Acknowledges the last block stored, not the one just received. When block 5 comes twice it
    // is stored once and acknowledged twice, so a device that missed the first acknowledgement can
    // go on.
    SendAck(socket, lastBlock, sender, fromLength);
    return true;
}

namespace NsUtilCpp {

CDFSPSysinfoGetter::CDFSPSysinfoGetter(CDFDeviceList* knownComplete, CDFDeviceList* newComplete,
                                       const DeviceSearchParams* params, DeviceFactoryFn factory,
                                       DeviceReleaseFn release, CDFDeviceList* knownFound,
                                       CDFDeviceList* newFound)
    : CDFSearchProcess_(knownComplete, newComplete, params, factory, release), m_knownFound(knownFound),
      m_newFound(newFound), m_searchesFinished(0)
{
}

// The thread works on m_transfers, so it has to end before the list is touched here.
CDFSPSysinfoGetter::~CDFSPSysinfoGetter()
{
    StopAndWait();
    for (CSysinfoTftpClient* t : m_transfers)
        HandOn(t);
    m_transfers.clear();
}

// Starts transfers from index first on and returns the index to continue from. It stops early when
// GETTER_SOCKETS_MAX are running, and the remaining devices get their turn in a later pass. This
// relies on found lists that grow only at their end.
uint32_t CDFSPSysinfoGetter::StartTransfers(uint32_t first, CDFDeviceList* found, bool known)
{
    uint32_t count = found->Count();
    for (; first < count && m_transfers.size() < static_cast<size_t>(GETTER_SOCKETS_MAX); ++first) {
        CDeviceBase* device = found->GetAt(first);
        if (!device)
            continue;
        CSysinfoTftpClient* t = new (std::nothrow) CSysinfoTftpClient(device, known);
        // Without memory for a transfer the device is passed on as it is, since SearchDevices
        // waits until every found device has been handed on.
        if (!t) {
            AddFound(device);
            continue;
        }
        // A device without a usable address or socket is queued all the same. It sends nothing,
        // runs through its time-outs and restarts, and is then handed on as given up.
        if (device->addressKind == DEVICE_ADDRESS_IP && !device->address.ip.IsEmpty() && t->OpenSocket())
            t->SendRequest(GetTickCount());
        m_transfers.push_back(t);
    }
    return first;
}

// Allows GETTER_RESTARTS new attempts after the first. A silent device thus gets four requests,
// each with a wait of 2 s, and is given up after about 8 s.
void CDFSPSysinfoGetter::Restart(CSysinfoTftpClient* t, DWORD now)
{
    if (t->restarts >= GETTER_RESTARTS) {
        t->state = CSysinfoTftpClient::GIVEN_UP;
        return;
    }
    t->Reset(now);
    t->restarts++;
    t->SendRequest(now);
}

// Takes the device out of its target list before AddFound, so that it is not listed twice, and
// then ends the transfer. The caller must drop its own pointer to t, which is deleted here.
void CDFSPSysinfoGetter::HandOn(CSysinfoTftpClient* t)
{
    (t->known ? m_knownTarget : m_newTarget)->Remove(t->device);
    AddFound(t->device);
    delete t;
}

// Works in passes: start transfers for newly found devices, read what has arrived, restart the
// silent ones, parse finished texts and hand devices on. The transfers are touched by this thread
// alone while it runs.
void CDFSPSysinfoGetter::SearchDevices()
{
    if (m_stop)
        return;
    const bool convert = m_params && m_params->convertSerialNumbers;
    uint32_t knownNext = 0, newNext = 0;
    for (;;) {
        // Ends when the searches are over and both target lists have caught up with the found
        // lists. Devices given up must therefore be handed on too, or the counts would not become
        // equal.
        if (m_searchesFinished && m_knownTarget->Count() == m_knownFound->Count() &&
            m_newTarget->Count() == m_newFound->Count())
            break;
        knownNext = StartTransfers(knownNext, m_knownFound, true);
        newNext = StartTransfers(newNext, m_newFound, false);
        if (!m_transfers.empty()) {
            // Read after StartTransfers on purpose: a lastActivity later than now would make the
            // unsigned difference below huge and time a fresh transfer out at once.
            DWORD now = GetTickCount();
            // The inner loop moves start forward, so each round takes up where the last group of
            // at most SELECT_GROUP sockets ended.
            for (size_t start = 0; start < m_transfers.size();) {
                std::vector<CSysinfoTftpClient*> group;
                fd_set readable;
                FD_ZERO(&readable);
                for (; start < m_transfers.size() && group.size() < SELECT_GROUP; ++start) {
                    CSysinfoTftpClient* t = m_transfers[start];
                    if (t->state != CSysinfoTftpClient::WAITING)
                        continue;
                    if (now - t->lastActivity > GETTER_IDLE_MS)
                        t->state = CSysinfoTftpClient::TIMED_OUT;
                    else if (t->socket != INVALID_SOCKET) {
                        group.push_back(t);
                        FD_SET(t->socket, &readable);
                    }
                }
                // The remaining transfers may have no socket or may not be waiting, and select
                // fails on empty sets.
                if (group.empty())
                    continue;
                // A zero time makes select a mere poll; the pace comes from the sleep at the end
                // of the pass.
                timeval none = {0, 0};
                if (select(0, &readable, nullptr, nullptr, &none) <= 0)
                    continue;
                // Each transfer reads at most one datagram per pass, so a text of 10 blocks takes
                // at least some 250 ms.
                for (CSysinfoTftpClient* t : group)
                    if (FD_ISSET(t->socket, &readable) && !t->Receive(now))
                        Restart(t, now);
            }
            for (CSysinfoTftpClient* t : m_transfers)
                if (t->state == CSysinfoTftpClient::TIMED_OUT)
                    Restart(t, now);
            for (CSysinfoTftpClient* t : m_transfers) {
                if (t->state != CSysinfoTftpClient::LAST_BLOCK)
                    continue;
                // A text that arrived whole but does not parse is fetched again like a failed
                // transfer. Only a parsed one marks the device complete.
                if (t->buffer && DeviceParseSysinfo(t->device, t->buffer, convert)) {
                    t->device->complete = 1;
                    t->state = CSysinfoTftpClient::DONE;
                } else {
                    Restart(t, now);
                }
            }
            // Comes after the restarts, so a transfer given up in this pass leaves in the same
            // pass and frees its place for a waiting device.
            for (size_t i = 0; i < m_transfers.size();) {
                CSysinfoTftpClient* t = m_transfers[i];
                if (t->state == CSysinfoTftpClient::DONE || t->state == CSysinfoTftpClient::GIVEN_UP) {
                    // Taken out of the list first, because HandOn deletes the transfer.
                    m_transfers.erase(m_transfers.begin() + static_cast<ptrdiff_t>(i));
                    HandOn(t);
                } else {
                    ++i;
                }
            }
        }
        // Also paces the passes in which nothing is in transfer and the getter waits for the
        // searches to find something.
        Sleep(GETTER_PASS_MS);
        if (m_stop)
            break;
    }
    // a stopped getter hands every device still in transfer on as given up
    for (CSysinfoTftpClient* t : m_transfers)
        HandOn(t);
    m_transfers.clear();
}

}  // namespace NsUtilCpp
