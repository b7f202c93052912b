// A plain one-thread GetNext loop over one Winsock socket: the walk benchmark's peer. Walks the
// 8 columns of the benchmark table (bench/walk_table.h), all columns in one request per row,
// from one or more agents at once (one request outstanding per agent), with the codec and for
// SNMPv3 its message processing, and nothing else: no session, no threads, no engine.
// Usage: snmp_walk_loop v1|v3|v3-256 HOST PORT [PORT...] (v3: SHA-1 and AES-128, v3-256: SHA-256
// and AES-256)
// Prints "walked DEVICES ROWS SECONDS RESENDS" (rows of all agents, seconds from the first
// send to the last row, discovery included).
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/walk_table.h"
#include "snmp/snmplib.h"
#include "snmp/v3mp.h"

namespace {

struct Agent {
    sockaddr_in to{};
    UdpAddress address;
    std::string key;          // "host/port" of the USM tables
    OctetStr engine;          // SNMPv3: empty until discovered
    std::vector<Oid> next;    // the OIDs the next request asks
    std::string request;      // the last request sent
    int32_t id = 0;           // its request id (SNMPv3: also the message id)
    int rows = 0;
    int reports = 0;
    bool done = false;
};

std::vector<Oid> g_columns;
v3MP* g_mp = nullptr;
const char* g_user = walktable::kUser;
int32_t g_id = 1;

bool Build(Agent& a)
{
    a.id = ++g_id;
    if (g_mp && a.engine.empty())
        return g_mp->build_discovery(a.id, a.id, a.request, a.key) == SNMPv3_MP_OK;
    Pdu pdu;
    pdu.set_type(SNMP_PDU_GETNEXT);
    pdu.set_request_id(a.id);
    for (const Oid& oid : a.next)
        pdu += Vb(oid);
    if (!g_mp)
        return xSnmpMsgEncodeCommunity(SNMP_VERSION_1, walktable::kCommunity, pdu, a.request) == SNMP_CLASS_SUCCESS;
    pdu.set_security_level(SNMP_SECURITY_LEVEL_AUTH_PRIV);
    return g_mp->snmp_build(pdu, a.engine, g_user, SNMP_SECURITY_LEVEL_AUTH_PRIV, a.id, a.request) ==
           SNMPv3_MP_OK;
}

bool Send(SOCKET s, const Agent& a)
{
    return sendto(s, a.request.data(), static_cast<int>(a.request.size()), 0,
                  reinterpret_cast<const sockaddr*>(&a.to), sizeof a.to) != SOCKET_ERROR;
}

// Takes an answer of the agent: a row (the next request built), the end of its table, or a
// step of SNMPv3 discovery. False for a datagram that answers nothing outstanding.
bool Take(Agent& a, const uint8_t* data, size_t n)
{
    Pdu answer;
    if (g_mp) {
        SnmpV3Received received;
        int status = g_mp->snmp_parse(data, n, a.key, received);
        if (received.header.msg_id != a.id)
            return false;
        if (status != SNMPv3_MP_OK) {
            std::printf("answer refused: %s\n", xSnmpStatusText(status));
            a.done = true;
            return true;
        }
        if (received.pdu.get_type() == SNMP_PDU_REPORT) {
            // the discovery's answer, or the clock it gave was not yet the agent's: ask again
            if (++a.reports > 3) {
                std::printf("refused by reports\n");
                a.done = true;
                return true;
            }
            if (a.engine.empty() && !received.engine_id.empty())
                a.engine = received.engine_id;
            return Build(a);
        }
        answer = received.pdu;
    } else {
        int version;
        OctetStr community;
        if (xSnmpMsgDecodeCommunity(data, n, version, community, answer) != SNMP_CLASS_SUCCESS ||
            answer.get_request_id() != a.id)
            return false;
    }
    bool row = answer.get_error_status() == 0 && answer.get_vb_count() == walktable::kColumns;
    for (int i = 0; row && i < walktable::kColumns; ++i)
        row = answer.vb(i).get_oid().starts_with(g_columns[static_cast<size_t>(i)]);
    if (!row) {
        a.done = true;
        return true;
    }
    ++a.rows;
    for (int i = 0; i < walktable::kColumns; ++i)
        a.next[static_cast<size_t>(i)] = answer.vb(i).get_oid();
    if (!Build(a))
        a.done = true;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (argc < 4 || (mode != "v1" && mode != "v3" && mode != "v3-256")) {
        std::printf("usage: snmp_walk_loop v1|v3|v3-256 HOST PORT [PORT...]\n");
        return 2;
    }
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    for (int c = 1; c <= walktable::kColumns; ++c) {
        Oid column(walktable::kEntry);
        column += static_cast<unsigned long>(c);
        g_columns.push_back(column);
    }
    int status = 0;
    v3MP mp(OctetStr("SkyWalkLoop"), 1, status);
    bool sha256 = mode == "v3-256";
    if (mode != "v1")
        g_mp = &mp;
    if (sha256)
        g_user = walktable::kUser256;
    std::vector<Agent> agents(static_cast<size_t>(argc - 3));
    for (size_t i = 0; i < agents.size(); ++i) {
        Agent& a = agents[i];
        int port = std::atoi(argv[i + 3]);
        a.to.sin_family = AF_INET;
        inet_pton(AF_INET, argv[2], &a.to.sin_addr);
        a.to.sin_port = htons(static_cast<u_short>(port));
        a.address = UdpAddress(argv[2]);
        a.address.set_port(static_cast<uint16_t>(port));
        a.key = a.address.get_printable();
        a.next = g_columns;
        if (g_mp)
            g_mp->get_usm()->add_usm_user(g_user, g_user,
                                          sha256 ? SNMP_AUTHPROTOCOL_HMAC192SHA256 : SNMP_AUTHPROTOCOL_HMACSHA,
                                          sha256 ? SNMP_PRIVPROTOCOL_AES256 : SNMP_PRIVPROTOCOL_AES128,
                                          walktable::kPassword, walktable::kPassword, a.key.c_str());
    }
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    int size = 1 << 20;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
    DWORD ms = 1000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    std::vector<uint8_t> buf(65536);
    int resends = 0, silent = 0;
    auto start = std::chrono::steady_clock::now();
    size_t active = 0;
    for (Agent& a : agents) {
        a.done = !Build(a) || !Send(s, a);
        active += a.done ? 0 : 1;
    }
    while (active > 0 && silent < 5) {
        sockaddr_in from{};
        int fromLength = sizeof from;
        int n = recvfrom(s, reinterpret_cast<char*>(buf.data()), static_cast<int>(buf.size()), 0,
                         reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n <= 0) {
            // a lost datagram: the outstanding requests again
            ++silent;
            for (Agent& a : agents) {
                if (!a.done && Send(s, a))
                    ++resends;
            }
            continue;
        }
        silent = 0;
        for (Agent& a : agents) {
            if (a.done || a.to.sin_port != from.sin_port || a.to.sin_addr.s_addr != from.sin_addr.s_addr)
                continue;
            if (Take(a, buf.data(), static_cast<size_t>(n))) {
                if (!a.done && !Send(s, a))
                    a.done = true;
                active -= a.done ? 1 : 0;
            }
            break;
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int rows = 0;
    for (const Agent& a : agents)
        rows += a.rows;
    std::printf("walked %zu %d %.4f %d\n", agents.size(), rows, seconds, resends);
    closesocket(s);
    return rows == walktable::kRows * static_cast<int>(agents.size()) ? 0 : 1;
}
