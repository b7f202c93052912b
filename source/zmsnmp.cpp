// SNMP layer start and stop, sessions, notification registration, targets and access data.
#include "source/zmsnmp.h"

#include <cstdlib>
#include <cstring>
#include "source/zmsnmpans.h"
#include "source/zmsnmpreq.h"
#include "util/utrace.h"

// Brings the layer up and down around the shared g_snmp state: xSnmpInit fills it, starts the
// request thread and opens one session for each IP family, and xSnmpExit takes the parts down
// again, the thread first. Sessions come from a replaceable factory and are registered with
// callback_OnTrap, where notifications enter the decoding. For a device, SNMPTargetCreate turns
// access data and an address into a library target, asking the message processor made by xSnmpInit
// for the engine ID. CSNMPUser owns its texts as heap copies and wipes them before freeing.
UTIL_TRACE_MODULE("zmsnmp.cpp", "Skyra")

SnmpLayerState g_snmp;

namespace {

const SnmpSessionFactory* g_factory = nullptr;

const SnmpSessionFactory* Factory()
{
    // Chosen anew on each call; without a replacement the library's factory is used, which can
    // itself be null, so callers test the result.
    return g_factory ? g_factory : xSnmpLibSessionFactory();
}

// The program's own SNMPv3 engine ID: the ten bytes of the product name.
const char kLocalEngineId[] = "Skyrameter";

char* DupText(const char* text)
{
    // Null is copied as the empty text, so the result is null only when malloc fails.
    if (!text)
        text = "";
    size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy)
        std::memcpy(copy, text, n + 1);
    return copy;
}

bool Empty(const char* text)
{
    return !text || !*text;
}

bool SameText(const char* a, const char* b)
{
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

// Notification listen port and registration of one session.
bool RegisterAt(CSnmpSession* session, int port)
{
    if (!session) {
        XTRACE("xSnmpSetTrapPort", "Session is missing!");
        return false;
    }
    session->NotifySetListenPort(port);
    return NotifyRegister(session, nullptr, callback_OnTrap);
}

}  // namespace

void xSnmpSetSessionFactory(const SnmpSessionFactory* factory)
{
    // Keeps the pointer, not a copy, so the structure must stay valid until xSnmpExit, which asks
    // for the factory again to run its cleanup.
    g_factory = factory;
}

void xSnmpLock()
{
    xUtilEnterCritSect(g_snmp.lock);
}

void xSnmpUnlock()
{
    xUtilLeaveCritSect(g_snmp.lock);
}

bool xSnmpInit(int trapPort)
{
    const SnmpSessionFactory* factory = Factory();
    if (factory && factory->startup)
        factory->startup();
    // SNMP++ counts time-outs in hundredths of a second, so 200 is two seconds. With no retries,
    // one unanswered send already reaches DecodeResponseTimeout.
    SnmpTarget::set_default_timeout(200);
    SnmpTarget::set_default_retries(0);

    // Each request kind starts at 1024 bytes; MonCallbacksDoAll lowers the GET or GETNEXT entry
    // when an answer reports tooBig.
    for (int32_t& size : g_snmp.maxPduSize)
        size = SNMP_MAX_PDU_SIZE;
    g_snmp.devices = nullptr;
    g_snmp.stopping = 0;
    g_snmp.stop = 0;
    g_snmp.trapPort = trapPort;
    g_snmp.lock = xUtilCreateCritSect();
    // Started after the flags, the registry head and the lock are set, because the new thread may
    // use them at once.
    g_snmp.requestThread = xUtilStartThread(SnmpRequestThread, nullptr, 0);

    bool result = true;
    bool registered4 = false;
    g_snmp.session4 = SNMPSessionCreate(false);
    if (g_snmp.session4) {
        g_snmp.session4->NotifySetListenPort(trapPort);
        registered4 = NotifyRegister(g_snmp.session4, nullptr, callback_OnTrap);
    } else {
        result = false;
    }
    bool registered6 = false;
    g_snmp.session6 = SNMPSessionCreate(true);
    if (g_snmp.session6) {
        g_snmp.session6->NotifySetListenPort(trapPort);
        if (registered4)
            registered6 = NotifyRegister(g_snmp.session6, nullptr, callback_OnTrap);
    } else {
        result = false;
    }

    int status = 0;
    // The object stays in g_snmp even when status reports an error, so xSnmpExit releases it in
    // both cases.
    g_snmp.mp = new v3MP(OctetStr(kLocalEngineId), 0, status);
    if (status != SNMPv3_MP_OK) {
        XTRACE("xSnmpInit", "Error initializing v3MP: %i", status);
        return false;
    }
    return result && registered4 && registered6;
}

void xSnmpExit()
{
    // The flags are set before the wake; a thread woken earlier could still read stop as 0 and go
    // back to waiting.
    g_snmp.stopping = 1;
    g_snmp.stop = 1;
    SnmpRequestWake();
    if (g_snmp.requestThread) {
        xUtilFinishThread(g_snmp.requestThread);
        g_snmp.requestThread = nullptr;
    }
    for (CSnmpSession** session : {&g_snmp.session4, &g_snmp.session6}) {
        if (*session) {
            // Unregistered while the session still exists. Null sessions are skipped, so this also
            // cleans up after a start in which a session could not be created.
            NotifyUnRegister(*session);
            delete *session;
            *session = nullptr;
        }
    }
    delete g_snmp.mp;
    // Null again because SNMPTargetCreate tests this pointer before it asks for an engine ID.
    g_snmp.mp = nullptr;
    const SnmpSessionFactory* factory = Factory();
    if (factory && factory->cleanup)
        factory->cleanup();
    // Deleted last: the receive threads take this lock while decoding, and they end with their
    // sessions above.
    xUtilDeleteCritSect(g_snmp.lock);
    g_snmp.lock = nullptr;
}

bool xSnmpSetTrapPort(int port)
{
    // Stored before the registrations and kept when they fail, so xSnmpGetTrapPort reports the
    // port asked for, not proof of a bound one.
    g_snmp.trapPort = port;
    bool registered4 = RegisterAt(g_snmp.session4, port);
    bool registered6 = false;
    if (g_snmp.session6) {
        // The IPv6 session takes the new port even when the IPv4 registration failed; just its own
        // registration is then left out.
        g_snmp.session6->NotifySetListenPort(port);
        if (registered4)
            registered6 = NotifyRegister(g_snmp.session6, nullptr, callback_OnTrap);
    }
    return registered4 && registered6;
}

int xSnmpGetTrapPort()
{
    return g_snmp.trapPort;
}

CSnmpSession* SNMPSessionCreate(bool ipv6)
{
    const SnmpSessionFactory* factory = Factory();
    if (!factory || !factory->create) {
        XTRACE("SNMPSessionCreate", "SNMP++ Session Create Fail, %s", "no session library");
        return nullptr;
    }
    int status = 0;
    CSnmpSession* session = factory->create(ipv6, &status);
    if (!session || status != 0) {
        XTRACE("SNMPSessionCreate", "SNMP++ Session Create Fail, %s",
               factory->errorText ? factory->errorText(status) : "");
        delete session;
        return nullptr;
    }
    session->StartPollThread(100);
    return session;
}

bool NotifyRegister(CSnmpSession* session, void*, SnmpLayerCallback callback)
{
    if (!session) {
        XTRACE("NotifyRegister", "Session is missing!");
        return false;
    }
    // No callback data is handed over, which is why callback_OnTrap ignores its last parameter.
    int status = session->NotifyRegister(callback, nullptr);
    if (status != 0) {
        XTRACE("NotifyRegister", "Snmp trap register error: %d", status);
        return false;
    }
    return true;
}

bool NotifyUnRegister(CSnmpSession* session)
{
    if (!session) {
        XTRACE("NotifyUnRegister", "Session is missing!");
        return false;
    }
    int status = session->NotifyUnregister();
    if (status != 0) {
        XTRACE("NotifyUnRegister", "Snmp trap unregister error: %d", status);
        return false;
    }
    return true;
}

// --- addresses and targets ---

UdpAddress SnmpUdpAddress(const CIPAddressPort& address)
{
    if (address.GetFamily() == IPADDR_V4) {
        uint32_t v4 = address.GetIPv4();
        // No byte swap: the four bytes go over as they lie in memory, and SnmpAddressFromUdp
        // copies them back the same way, so a round trip keeps the address.
        return UdpAddress(IpAddress(reinterpret_cast<const unsigned char*>(&v4), 4), address.GetPort());
    }
    if (address.GetFamily() == IPADDR_V6) {
        uint32_t scope = 0;
        const uint8_t* bytes = address.GetIPv6(&scope);
        IpAddress ip(bytes, 16);
        if (scope)
            ip.set_scope(scope);
        return UdpAddress(ip, address.GetPort());
    }
    return UdpAddress();
}

CIPAddressPort SnmpAddressFromUdp(const UdpAddress& address)
{
    CIPAddressPort result;
    if (address.get_ip_version() == IpAddress::version_ipv4) {
        uint32_t v4 = 0;
        std::memcpy(&v4, address.data(), 4);
        result.SetIPv4(v4);
    } else if (address.get_ip_version() == IpAddress::version_ipv6) {
        result.SetIPv6(address.data(), address.get_scope());
    }
    result.SetPort(address.get_port());
    return result;
}

SnmpTarget* SNMPTargetCreate(const CSNMPUser* access, const CIPAddressPort& address)
{
    if (!address.IsIP()) {
        XTRACE("SNMPTargetCreate", "Missing IP address");
        return nullptr;
    }
    static const CSNMPUser s_default;
    if (!access)
        access = &s_default;
    UdpAddress udp = SnmpUdpAddress(address);
    // The user name picks the kind of target, not mode. This works because community mode keeps
    // the name empty and USM mode replaces an empty name with "root".
    if (!Empty(access->userName)) {
        UTarget* target = new UTarget(udp, OctetStr(access->userName));
        OctetStr engineId;
        // An engine ID not yet known for this address is no error; the target is then returned
        // without one.
        if (g_snmp.mp && g_snmp.mp->get_from_engine_id_table(engineId, udp) == SNMPv3_MP_OK)
            target->set_engine_id(engineId);
        return target;
    }
    return new CTarget(udp, OctetStr(access->community), OctetStr(access->community2));
}

void SNMPTargetDestroy(SnmpTarget* target)
{
    if (!target) {
        XTRACE("SNMPTargetDestroy", "Missing SNMPTarget!");
        return;
    }
    delete target;
}

// --- access data ---

CSNMPUser::CSNMPUser() : CSNMPUser("public", 0, "", 0) {}

CSNMPUser::CSNMPUser(const char* user, const char* auth, const char* priv)
    : mode(MODE_USM),
      userName(DupText(Empty(user) ? "root" : user)),
      authPassword(DupText(auth)),
      privPassword(DupText(priv)),
      community(DupText("")),
      community2(DupText("")),
      adminLength(0),
      number2(0)
{
    // Called for its trace alone; the object is built even when a password is missing.
    IsUSMOK();
}

CSNMPUser::CSNMPUser(const char* comm, uint32_t admin, const char* comm2, uint32_t second)
    : mode(MODE_COMMUNITY),
      userName(DupText("")),
      authPassword(DupText("")),
      privPassword(DupText("")),
      community(DupText(Empty(comm) ? "public" : comm)),
      community2(DupText(comm2)),
      adminLength(admin),
      number2(second)
{
}

CSNMPUser::CSNMPUser(const CSNMPUser& other)
    : userName(nullptr), authPassword(nullptr), privPassword(nullptr), community(nullptr), community2(nullptr)
{
    CopyFrom(other);
}

CSNMPUser& CSNMPUser::operator=(const CSNMPUser& other)
{
    if (this != &other) {
        FreeTexts();
        CopyFrom(other);
    }
    return *this;
}

CSNMPUser::~CSNMPUser()
{
    FreeTexts();
}

// The texts are secrets (passwords, communities that may join a write login): wiped first.
void CSNMPUser::FreeTexts()
{
    for (char** text : {&userName, &authPassword, &privPassword, &community, &community2}) {
        // strlen needs a text, and a failed DupText leaves null. SecureZeroMemory is used because
        // an optimiser may drop a plain memset before free.
        if (*text)
            SecureZeroMemory(*text, std::strlen(*text));
        std::free(*text);
        *text = nullptr;
    }
}

// Overwrites the pointers without freeing them, so it may run only on a new object or after
// FreeTexts.
void CSNMPUser::CopyFrom(const CSNMPUser& other)
{
    mode = other.mode;
    userName = DupText(other.userName);
    authPassword = DupText(other.authPassword);
    privPassword = DupText(other.privPassword);
    community = DupText(other.community);
    community2 = DupText(other.community2);
    adminLength = other.adminLength;
    number2 = other.number2;
}

bool CSNMPUser::IsUSMOK() const
{
    if (!Empty(userName) && !Empty(authPassword) && !Empty(privPassword))
        return true;
    // A set text is shown as * and a missing one as (null), so no secret reaches the trace.
    XTRACE("CSNMPUser::IsUSMOK", "Missing user access data: %s, %s, %s", Empty(userName) ? "(null)" : "*",
           Empty(authPassword) ? "(null)" : "*", Empty(privPassword) ? "(null)" : "*");
    return false;
}

bool CSNMPUser::SetUSM(const char* user, const char* auth, const char* priv)
{
    // The new texts are copied first: they may be this object's own.
    char* newUser = DupText(Empty(user) ? "root" : user);
    char* newAuth = DupText(auth);
    char* newPriv = DupText(priv);
    FreeTexts();
    // Only a change of mode resets the two numbers; a repeated SetUSM in USM mode leaves them as
    // they are.
    if (mode != MODE_USM) {
        mode = MODE_USM;
        adminLength = 0;
        number2 = 0;
    }
    userName = newUser;
    authPassword = newAuth;
    privPassword = newPriv;
    community = DupText("");
    community2 = DupText("");
    return IsUSMOK();
}

void CSNMPUser::SetCommunity(const char* comm, uint32_t admin)
{
    // Copied before anything is freed, since comm may point to this object's own community.
    char* newCommunity = DupText(comm);
    if (mode != MODE_COMMUNITY) {
        mode = MODE_COMMUNITY;
        FreeTexts();
        userName = DupText("");
        authPassword = DupText("");
        privPassword = DupText("");
        community2 = DupText("");
        number2 = 0;
    } else if (community) {
        // Staying in community mode replaces the read community alone; community2 and number2 keep
        // their values.
        SecureZeroMemory(community, std::strlen(community));
        std::free(community);
    }
    community = newCommunity;
    adminLength = admin;
}

bool CSNMPUser::operator==(const CSNMPUser& other) const
{
    if (this == &other)
        return true;
    if (mode != other.mode)
        return false;
    // Only the data of the current mode counts, so two USM objects with different numbers can
    // still be equal.
    if (mode == MODE_COMMUNITY)
        return adminLength == other.adminLength && number2 == other.number2 && SameText(community, other.community) &&
               SameText(community2, other.community2);
    return SameText(userName, other.userName) && SameText(authPassword, other.authPassword) &&
           SameText(privPassword, other.privPassword);
}
