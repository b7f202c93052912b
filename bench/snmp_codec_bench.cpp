// Decode and encode rates of an SNMPv1 Get response of 32 bindings and of the Get request that
// asks for them, in messages per second. Natively Net-SNMP's codec runs beside the library on
// the same bytes; the Windows build runs the native program in turns with its own slices and
// prints its figures as a ratio to native.
// Arguments: [seconds per figure (1)], or --figure N SECONDS (one rate, alone).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "snmp/snmplib.h"

#ifdef _WIN32
#include <windows.h>

#include "support/unixhost.h"
#else
#include "bench/netsnmp_peer.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// An interface table answer: descriptions, types, speeds, counters, times and OIDs.
Pdu Response32()
{
    Pdu pdu;
    pdu.set_type(SNMP_PDU_RESPONSE);
    pdu.set_request_id(0x3dab7a14);
    for (int i = 0; i < 32; i++) {
        int column = 2 + i % 8;
        Vb vb(Oid(("1.3.6.1.2.1.2.2.1." + std::to_string(column) + "." + std::to_string(1 + i / 8)).c_str()));
        switch (i % 8) {
        case 0: vb.set_value(OctetStr("GigabitEthernet0/1 uplink")); break;
        case 1: vb.set_value(6); break;
        case 2: vb.set_value(1500); break;
        case 3: vb.set_gauge32(1000000000u); break;
        case 4: vb.set_value(OctetStr((const unsigned char*)"\x00\x1b\x21\x3a\x4f\x5e", 6)); break;
        case 5: vb.set_value(1); break;
        case 6: vb.set_timeticks(123456789u); break;
        default: vb.set_counter32(4000000000u); break;
        }
        pdu += vb;
    }
    return pdu;
}

enum Figure { kResponseDecode, kResponseDecodeReused, kResponseEncode, kRequestEncode, kRequestDecode, kFigures };
const char* const kFigureNames[kFigures] = {"response decode", "response decode, reused PDU", "response encode",
                                             "request encode", "request decode"};

// The library's side: the two messages and the operation of each figure.
struct Codec {
    Pdu response, request, reused;
    std::string response_bytes, request_bytes, out;
    OctetStr community;
    int version = 0;

    bool Init()
    {
        response = Response32();
        request = response;
        request.set_type(SNMP_PDU_GET);
        return xSnmpMsgEncodeCommunity(SNMP_VERSION_1, "public", response, response_bytes) == SNMP_CLASS_SUCCESS &&
               xSnmpMsgEncodeCommunity(SNMP_VERSION_1, "public", request, request_bytes) == SNMP_CLASS_SUCCESS;
    }
    bool Decode(const std::string& bytes, Pdu& pdu)
    {
        return xSnmpMsgDecodeCommunity((const uint8_t*)bytes.data(), bytes.size(), version, community, pdu) ==
               SNMP_CLASS_SUCCESS;
    }
    bool Run(int figure)
    {
        switch (figure) {
        case kResponseDecode: {
            Pdu fresh;   // as a session decodes each datagram
            return Decode(response_bytes, fresh);
        }
        case kResponseDecodeReused: return Decode(response_bytes, reused);
        case kResponseEncode: return xSnmpMsgEncodeCommunity(SNMP_VERSION_1, "public", response, out) == SNMP_CLASS_SUCCESS;
        case kRequestEncode: return xSnmpMsgEncodeCommunity(SNMP_VERSION_1, "public", request, out) == SNMP_CLASS_SUCCESS;
        default: {
            Pdu fresh;
            return Decode(request_bytes, fresh);
        }
        }
    }
};

// Runs op for about seconds; calls per second over the time measured around the calls.
template <typename Op>
double RateOnce(double seconds, Op op)
{
    long calls = 0;
    Clock::time_point start = Clock::now();
    double elapsed = 0;
    do {
        for (int i = 0; i < 500; i++) {
            if (!op()) {
                fprintf(stderr, "operation failed\n");
                exit(1);
            }
        }
        calls += 500;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    return calls / elapsed;
}

// Three slices of each side in turns; the best slice of each (the machine is shared: the best
// slice is the least disturbed one).
template <typename A, typename B>
void RatePair(double seconds, A a, B b, double& rate_a, double& rate_b)
{
    rate_a = rate_b = 0;
    for (int round = 0; round < 3; round++) {
        double ra = a(seconds / 3);
        double rb = b(seconds / 3);
        rate_a = ra > rate_a ? ra : rate_a;
        rate_b = rb > rate_b ? rb : rate_b;
    }
}

// "--figure N SECONDS": one rate alone, printed bare (the Windows build reads the native
// program's this way); false when the arguments are not that.
bool FigureAlone(int argc, char** argv, Codec& codec, int& rc)
{
    if (argc != 4 || strcmp(argv[1], "--figure"))
        return false;
    int figure = atoi(argv[2]);
    double seconds = atof(argv[3]);
    rc = 2;
    if (figure < 0 || figure >= kFigures || seconds <= 0)
        return true;
    printf("%.0f\n", RateOnce(seconds, [&] { return codec.Run(figure); }));
    rc = 0;
    return true;
}

}  // namespace

#ifndef _WIN32

namespace {

// Net-SNMP's operation of each figure on its own PDUs of the same bytes.
struct Peer {
    void* response = nullptr;
    void* request = nullptr;
    const unsigned char* built = nullptr;
    bool same_response = false, same_request = false;

    bool Init(const Codec& c)
    {
        if (!xPeerInit())
            return false;
        response = xPeerParse((const unsigned char*)c.response_bytes.data(), c.response_bytes.size());
        request = xPeerParse((const unsigned char*)c.request_bytes.data(), c.request_bytes.size());
        if (!response || !request)
            return false;
        size_t n = xPeerBuild(response, &built);
        same_response = n == c.response_bytes.size() && !memcmp(built, c.response_bytes.data(), n);
        n = xPeerBuild(request, &built);
        same_request = n == c.request_bytes.size() && !memcmp(built, c.request_bytes.data(), n);
        return true;
    }
    static bool Decode(const std::string& bytes)
    {
        void* pdu = xPeerParse((const unsigned char*)bytes.data(), bytes.size());
        xPeerFree(pdu);
        return pdu != nullptr;
    }
    bool Run(int figure, const Codec& c)
    {
        switch (figure) {
        case kResponseDecode:
        case kResponseDecodeReused: return Decode(c.response_bytes);
        case kResponseEncode: return xPeerBuild(response, &built) != 0;
        case kRequestEncode: return xPeerBuild(request, &built) != 0;
        default: return Decode(c.request_bytes);
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    Codec codec;
    if (!codec.Init())
        return 1;
    int rc;
    if (FigureAlone(argc, argv, codec, rc))
        return rc;
    double seconds = argc > 1 && atof(argv[1]) > 0 ? atof(argv[1]) : 1.0;
    Peer peer;
    if (!peer.Init(codec)) {
        fprintf(stderr, "Net-SNMP's codec did not take the messages\n");
        return 1;
    }
    printf("Codec, natively: library against Net-SNMP %s, best of 3 slices in turns\n", xPeerVersion());
    printf("  Get response of 32 bindings, %u bytes (Net-SNMP builds the same bytes: %s)\n",
           (unsigned)codec.response_bytes.size(), peer.same_response ? "yes" : "no");
    printf("  Get request of 32 bindings, %u bytes (Net-SNMP builds the same bytes: %s)\n",
           (unsigned)codec.request_bytes.size(), peer.same_request ? "yes" : "no");
    for (int figure = 0; figure < kFigures; figure++) {
        double ours, theirs;
        RatePair(seconds, [&](double s) { return RateOnce(s, [&] { return codec.Run(figure); }); },
                 [&](double s) { return RateOnce(s, [&] { return peer.Run(figure, codec); }); }, ours, theirs);
        printf("  %-28s library %9.0f/s   Net-SNMP %9.0f/s   ratio %.2f (goal 1.5)\n", kFigureNames[figure], ours,
               theirs, theirs > 0 ? ours / theirs : 0);
    }
    return 0;
}

#else

namespace {

// The native benchmark beside this build folder ("<build>-native/bench/snmp_codec_bench").
std::string NativeBench()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return "";
    std::string p = skytest::HostPath(path);
    for (int up = 0; up < 2; up++) {
        size_t slash = p.find_last_of('/');
        if (slash == std::string::npos)
            return "";
        p.erase(slash);
    }
    return p + "-native/bench/snmp_codec_bench";
}

// One slice of the native program; 0 when it did not run.
double NativeRate(const std::string& program, int figure, double seconds)
{
    std::string out;
    std::string cmd = skytest::ShellQuote(program) + " --figure " + std::to_string(figure) + " " + std::to_string(seconds);
    if (skytest::HostShell(cmd, 60000, &out) != 0)
        return 0;
    return atof(out.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    Codec codec;
    if (!codec.Init())
        return 1;
    int rc;
    if (FigureAlone(argc, argv, codec, rc))
        return rc;
    double seconds = argc > 1 && atof(argv[1]) > 0 ? atof(argv[1]) : 1.0;
    std::string native = NativeBench();
    printf("Codec, Windows build under Wine against the native build (%s), best of 3 slices in turns\n",
           native.c_str());
    for (int figure = 0; figure < kFigures; figure++) {
        double ours, theirs;
        RatePair(seconds, [&](double s) { return RateOnce(s, [&] { return codec.Run(figure); }); },
                 [&](double s) { return NativeRate(native, figure, s); }, ours, theirs);
        printf("  %-28s Windows %9.0f/s   native %9.0f/s   ratio %.2f (goal 0.7)\n", kFigureNames[figure], ours,
               theirs, theirs > 0 ? ours / theirs : 0);
    }
    return 0;
}

#endif
