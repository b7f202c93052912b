// Serial console search against the console simulator (tests/support/peers/consolesim.py)
// on COM7, in the serial rig (tests/fixtures/discovery/serial.sh), where every host serial
// device is /dev/null.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/DeviceSearchParams.h"
#include "app/common/ZmFinder.h"
#include "discovery/CDFSPCom.h"
#include "discovery/CDeviceFind.h"
#include "discovery/PortSerial.h"
#include "discovery/finder_owner.h"
#include "support/testsupport.h"
#include "support/unixhost.h"
#include "util/ustring.h"
#include "util/usystem.h"

namespace {

// The literal spells out one zero and the compiler adds another, so the array ends in two: 15
// characters plus 2 zeros make sizeof 17. That is the shape of a string list closed by an empty
// string, and copies must go by sizeof, not by string length.
const char kKeys[] = "MOVARU-CONSOLE:\0";

// The finder's records carry the login the test sets here.
const char* g_user = "";
// NewDevice reads both pointers each time it runs, so a test sets them before it starts the finder
// and resets them afterwards.
const char* g_password = "";

// Handed to CDeviceFind as its record factory. The login is copied into the record's own bounded
// buffers, so a later change of the globals does not reach records that already exist.
CDeviceBase* NewDevice()
{
    CDeviceBase* d = new CDeviceBase;
    xUtilStrCpySafe(d->loginUser, sizeof(d->loginUser), g_user);
    xUtilStrCpySafe(d->loginPassword, sizeof(d->loginPassword), g_password);
    return d;
}

// Counterpart of NewDevice in the finder's constructor call: what was made with new there is
// deleted here, so the two must change together.
void ReleaseDevice(CDeviceBase* d)
{
    delete d;
}

using skytest::g_notice;
using skytest::Notice;

// What RunFinder brings back from a finder it has already deleted. When no notice arrives, wParam
// and elapsed stay 0, while records still holds whatever the lists contained.
struct FinderResult {
    WPARAM wParam = 0;
    DWORD elapsed = 0;  // from the stop (or start) to the notice
    std::vector<std::pair<std::string, uint32_t>> records;  // port, status
};

// A finder with the serial search only (no network process can start), owned by the
// hidden owner window.
CDeviceFind* NewSerialFinder()
{
    DeviceSearchParams* params = new DeviceSearchParams;
    params->owner = skytest::OwnerWindow();
    params->convertSerialNumbers = 1;
    params->serialRtsNoHandshake = 1;
    // The key list gets its own heap block, filled by memcpy over all 17 bytes; a string copy
    // would stop at the first zero and lose the closing one.
    params->consoleBannerKeys = static_cast<char*>(std::malloc(sizeof(kKeys)));
    std::memcpy(params->consoleBannerKeys, kKeys, sizeof(kKeys));
    // Cleared before the finder exists, so that a notice left by an earlier run is not taken for
    // this one's.
    g_notice = Notice();
    return new CDeviceFind(GetModuleHandleA(nullptr), DEVFIND_SERIAL | DEVFIND_NO_IPV4 | DEVFIND_NO_IPV6, params,
                           NewDevice, ReleaseDevice);
}

// Runs one search to its notice and copies the results out. A negative stopAfterMs lets the search
// end by itself; zero or more stops it after that many milliseconds.
FinderResult RunFinder(int stopAfterMs)
{
    CDeviceFind* finder = NewSerialFinder();
    DWORD start = GetTickCount();
    EXPECT_TRUE(finder->Start());
    if (stopAfterMs >= 0) {
        Sleep(static_cast<DWORD>(stopAfterMs));
        // The clock restarts at the stop, so elapsed measures how long the finder needs to react
        // and leaves out the time it was allowed to run.
        start = GetTickCount();
        finder->Stop();
    }
    FinderResult r;
    if (!skytest::WaitForNotice(60000)) {
        // ADD_FAILURE records the failure and goes on, because the fatal ASSERT macros cannot be
        // used in a function that returns a value. The finder is still deleted below.
        ADD_FAILURE() << "no notice";
    } else {
        r.wParam = g_notice.wParam;
        r.elapsed = g_notice.at - start;
    }
    // New devices come first in records, then known ones. The loop runs over addresses, so the
    // lists themselves are not copied.
    for (CDFDeviceList* list : {&finder->NewComplete(), &finder->KnownComplete()})
        for (UTIL_LIST_NODE* n = list->List()->head; n; n = n->next) {
            const CDeviceBase* d = static_cast<const CDeviceBase*>(n->data);
            r.records.emplace_back(d->address.portName, d->status);
        }
    delete finder;
    return r;
}

// Thread body that sets the abort flag of a record while another thread queries with it. The
// record lives on the test's stack, so the test has to wait for this thread before it returns.
DWORD WINAPI AbortLater(LPVOID device)
{
    Sleep(500);
    static_cast<CDeviceBase*>(device)->abort = 1;
    return 0;
}

std::string Env(const char* name)
{
    // getenv gives null for an unset variable, which must not reach the std::string constructor;
    // unset and empty therefore look the same to callers.
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The simulator's log, sorted by kind of line by EndSim. Members whose line never appeared stay
// empty, and the tests check for that before they use front or back.
struct SimLog {
    std::vector<std::pair<long long, int>> wakes;  // time, line speed
    // The rx chunks joined, so that a text split over two reads is still found: "adm" and "in\r"
    // give "admin\r".
    std::string received;
    std::vector<std::pair<long long, std::string>> rx, sent;
    std::string end;
    std::string flood;  // all, or stalled when the program stopped reading
};

// Turns two hex digits into one byte, so "0d41" becomes "\rA". A single digit left at the end is
// dropped.
std::string FromHex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

// Shared frame of the serial tests: StartSim brings up one scenario, the test drives the port or
// the finder, and EndSim then reads what the simulator logged. Both use the same log file, so a
// scenario has to be ended before the next one starts.
class Serial : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Env("SKY_SERIAL_LINK").empty())
            GTEST_SKIP() << "runs only in the serial rig";
        log = Env("SKY_SERIAL_ROOT") + "/sim.log";
    }

    // The simulator with its scenario; false when it did not come up.
    bool StartSim(const std::string& scenario, int lifetime = 20)
    {
        std::string fixture = skytest::HostPath(skytest::SourcePath("tests/fixtures/sysinfo/full"));
        // The old log is removed first, or the loop could find the READY of an earlier run. Only
        // the simulator goes to the background; the loop then looks up to 100 times, 0.05 s apart,
        // which is about 5 seconds, and its exit code becomes the result.
        std::string cmd = "rm -f " + log + "; python3 " + Env("SKY_SERIAL_SIM") + " --link " +
                          Env("SKY_SERIAL_LINK") + " --scenario " + scenario + " --log " + log + " --fixture " +
                          skytest::ShellQuote(fixture) + " --lifetime " + std::to_string(lifetime) +
                          " >/dev/null 2>&1 & for i in $(seq 100); do grep -q READY " + log +
                          " 2>/dev/null && exit 0; sleep 0.05; done; exit 1";
        return skytest::HostShell(cmd) == 0;
    }
    // Waits for the simulator's end (bounded) and reads its log.
    SimLog EndSim()
    {
        // Looks up to 200 times, about 10 seconds. The result is not used: without an END line the
        // log is read as it stands and end stays empty.
        skytest::HostShell("for i in $(seq 200); do grep -q '^END' " + log + " && exit 0; sleep 0.05; done; exit 1");
        std::string text;
        skytest::HostShell("cat " + log, 5000, &text);
        SimLog out;
        std::stringstream in(text);
        for (std::string line; std::getline(in, line);) {
            std::stringstream words(line);
            std::string kind, value;
            long long ms = 0;
            // A line is a kind, a time in milliseconds and a value, so "WAKE 120 57600" adds the
            // pair 120 and 57600 to wakes. Kinds not named below, such as READY, are passed over.
            words >> kind >> ms >> value;
            if (kind == "WAKE")
                out.wakes.emplace_back(ms, std::atoi(value.c_str()));
            else if (kind == "RX") {
                out.rx.emplace_back(ms, FromHex(value));
                out.received += FromHex(value);
            } else if (kind == "SENT")
                out.sent.emplace_back(ms, FromHex(value));
            else if (kind == "END")
                out.end = value;
            else if (kind == "FLOOD")
                out.flood = value;
        }
        return out;
    }
    // Opens COM7 anew for each query, starting at 115200, and lets go of the port object on
    // return. keys may be null, which the last row of Scenarios uses.
    static bool Query(CDeviceBase* d, const char* keys)
    {
        CPortSerial port(GetModuleHandleA(nullptr), "COM7", 115200, true, false);
        EXPECT_TRUE(port.IsOpen());
        return port.QueryDevice(d, keys, true, true);
    }
    // The bytes received after the last handshake, without the handshake bytes.
    static std::string AfterWake(const SimLog& s)
    {
        std::string r = s.received;
        // Cuts after the last 0x1a byte: "\x1a\x1a" followed by "admin\r" gives "admin\r". Without
        // such a byte everything received is returned.
        size_t at = r.find_last_of('\x1a');
        return at == std::string::npos ? r : r.substr(at + 1);
    }

    std::string log;
};

}  // namespace

// The check is one-sided for neutered ports: they may be absent from the list, but nothing else
// may be in it, and COM7 must be.
TEST_F(Serial, SerialCommHoldsOnlyThePrivatePortAndNeuteredOnes)
{
    std::set<std::string> expected = {"COM7"};
    std::stringstream neutered(Env("SKY_SERIAL_NEUTERED"));
    // The variable holds device indexes counted from 0, while COM names count from 1: "0,3" stands
    // for COM1 and COM4.
    for (std::string n; std::getline(neutered, n, ',');)
        if (!n.empty())
            expected.insert("COM" + std::to_string(std::atoi(n.c_str()) + 1));
    std::set<std::string> listed;
    // The ports come as zero-terminated names one after the other, so each step skips a name and
    // its zero; an empty name ends the list.
    for (const char* p = xUtilGetSerialPorts(); p && *p; p += std::strlen(p) + 1)
        listed.insert(p);
    for (const std::string& port : listed)
        EXPECT_TRUE(expected.count(port)) << port << " is neither COM7 nor a neutered port";
    EXPECT_TRUE(listed.count("COM7"));
}

// Each row runs a fresh simulator and a fresh record, then compares the record with the row and
// the received bytes with the expected dialogue.
TEST_F(Serial, Scenarios)
{
    struct Row {
        const char* scenario;
        const char* user;
        const char* password;
        const char* keys;
        bool found;
        uint32_t status;
        // Compared for failed queries too: the row that gives 175 returns false and still expects
        // the device and its name in the record.
        std::string device, name;
        std::vector<std::string> sent;  // in this order in what the simulator received
        std::string ends;               // what the received bytes end with
    } rows[] = {
        {"full", "admin", "pw", kKeys, true, 150, "Movaru 1790VA", "gw-lab",
         {"admin\r", "pw\r", "sysinfo\r", "cctest\r"}, "x\r"},
        {"refused", "admin", "bad", kKeys, true, 174, "Movaru 1790VA", "gw-lab", {"admin\r", "bad\r"}, "x\r"},
        {"new-password", "root", "secret", kKeys, true, 150, "Movaru 1790VA", "gw-lab",
         {"root\r", "secret\r", "secret\r", "sysinfo\r"}, "x\r"},
        {"new-password", "admin", "secret", kKeys, false, 175, "Movaru 1790VA", "gw-lab", {"admin\r"}, "admin\r\r"},
        {"escape", "", "", kKeys, false, 172, "Movaru 1790VA", "Unknown", {"\x1b[R"}, ""},
        {"empty-prompt", "", "", kKeys, false, 156, "Movaru 1790VA", "gw-lab", {}, ""},
        {"unknown-prompt", "", "", kKeys, false, 156, "Movaru 1790VA", "gw-lab", {}, ""},
        {"full", "", "", nullptr, false, 172, "", "", {}, ""},  // no banner keys
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.scenario) + " " + r.user);
        ASSERT_TRUE(StartSim(r.scenario));
        CDeviceBase d;
        xUtilStrCpySafe(d.loginUser, sizeof(d.loginUser), r.user);
        xUtilStrCpySafe(d.loginPassword, sizeof(d.loginPassword), r.password);
        EXPECT_EQ(r.found, Query(&d, r.keys));
        SimLog s = EndSim();
        EXPECT_EQ(r.status, d.status);
        EXPECT_EQ(r.device, d.device);
        EXPECT_EQ(r.name, d.name);
        std::string after = AfterWake(s);
        size_t at = 0;
        for (const std::string& text : r.sent) {
            // The search resumes behind the previous match, so repeated texts need separate
            // occurrences. In "root\rsecret\rsecret\r" the first "secret\r" is found at 5 and the
            // second at 12. After a miss the position stays, and the later texts are still
            // checked.
            size_t found = after.find(text, at);
            EXPECT_NE(std::string::npos, found) << "sent " << text;
            if (found != std::string::npos)
                at = found + text.size();
        }
        if (!r.ends.empty()) {
            EXPECT_GE(after.size(), r.ends.size());
            // The min keeps the start from going below zero when fewer bytes arrived than
            // expected; the comparison then fails instead of substr throwing.
            EXPECT_EQ(r.ends, after.substr(after.size() - std::min(after.size(), r.ends.size())));
        }
        // True for the first row alone, since the other row with status 150 logs in as root. These
        // are the details read from the full sysinfo answer.
        if (r.status == 150 && std::string(r.user) == "admin") {
            EXPECT_EQ(1, d.complete);
            EXPECT_EQ(0x100000u | 0x800000u, d.deviceFlags & (0x100000u | 0x800000u));
            EXPECT_STREQ("10.80.0123", d.versionNumber);
            EXPECT_STREQ("12.05.2024", d.versionDate);
            EXPECT_EQ(16u, std::strlen(d.serial)) << d.serial;
            EXPECT_STREQ("02c0de123456", d.mac);
            EXPECT_EQ(840u, d.countryCode);
        }
    }
}

// Checks the order and timing of the speeds: the first handshake is at 115200, and the first at
// 57600 follows at least 2200 ms later.
TEST_F(Serial, OutbandOnlyAt57600)
{
    ASSERT_TRUE(StartSim("outband-57600"));
    CDeviceBase d;
    EXPECT_FALSE(Query(&d, kKeys));
    SimLog s = EndSim();
    ASSERT_FALSE(s.wakes.empty());
    EXPECT_EQ(115200, s.wakes.front().second);
    long long first57600 = -1;
    for (const auto& w : s.wakes)
        if (w.second == 57600 && first57600 < 0)
            first57600 = w.first;
    ASSERT_GE(first57600, 0);
    EXPECT_GE(first57600 - s.wakes.front().first, 2200);
    // "\r" follows "Outband" after 250 ms
    ASSERT_FALSE(s.sent.empty());
    // Time of the last text the simulator sent. The loop below takes the first chunk with a "\r"
    // at or after it, so returns from earlier handshakes do not count.
    long long outband = s.sent.back().first;
    long long cr = -1;
    for (const auto& rx : s.rx)
        if (rx.first >= outband && rx.second.find('\r') != std::string::npos && cr < 0)
            cr = rx.first;
    ASSERT_GE(cr, 0);
    // 240 leaves 10 ms of tolerance below the 250 ms pause.
    EXPECT_GE(cr - outband, 240);
}

TEST_F(Serial, SilentConsoleAfterAllRates)
{
    ASSERT_TRUE(StartSim("silent", 12));
    CDeviceBase d;
    EXPECT_FALSE(Query(&d, kKeys));
    EXPECT_EQ(172u, d.status);
    SimLog s = EndSim();
    // The set folds the repeated handshakes into the distinct speeds; the count of 40 below covers
    // all of them together.
    std::set<int> rates;
    for (const auto& w : s.wakes)
        rates.insert(w.second);
    EXPECT_EQ((std::set<int>{38400, 57600, 115200}), rates);
    EXPECT_EQ(40u, s.wakes.size());
}

// Tests the stop at two levels: the abort flag of a single record, then the Stop of a whole
// finder.
TEST_F(Serial, StopDuringTheHandshake)
{
    ASSERT_TRUE(StartSim("silent", 3));
    CDeviceBase d;
    HANDLE stopper = CreateThread(nullptr, 0, AbortLater, &d, 0, nullptr);
    DWORD start = GetTickCount();
    EXPECT_FALSE(Query(&d, kKeys));
    // far below the seconds the rates take without the stop, with room for a busy machine
    EXPECT_LT(GetTickCount() - start, 5000u);
    // A stopped query leaves the status at 0, whereas the same silent console without a stop gives
    // 172.
    EXPECT_EQ(0u, d.status);
    // The thread writes into d, so it has to be over before d goes out of scope.
    WaitForSingleObject(stopper, 5000);
    CloseHandle(stopper);
    EndSim();

    // through the finder, whose stop ends the query of the port being asked
    ASSERT_TRUE(StartSim("silent", 4));
    FinderResult r = RunFinder(1500);
    // The notice carries 2 after a stop; a search that runs to its end gives 1, as the
    // refused-login test expects.
    EXPECT_EQ(2u, r.wParam);
    EXPECT_LT(r.elapsed, 4000u);
    EndSim();
}

// Places the endless output at three points of the dialogue. Only the last, after the login and
// sysinfo, still counts as found; the CC flag stays clear in every row because its answer never
// completes.
TEST_F(Serial, ConsoleThatKeepsPrintingDoesNotHoldTheSearch)
{
    struct Row {
        const char* scenario;
        bool found;
        uint32_t status;
    } rows[] = {
        {"flood-banner", false, 172},
        {"flood-listing", false, 156},
        {"flood-cctest", true, 150},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.scenario);
        // 50000 lines, far beyond what one exchange reads
        ASSERT_TRUE(StartSim(r.scenario, 240));
        CDeviceBase d;
        xUtilStrCpySafe(d.loginUser, sizeof(d.loginUser), "admin");
        xUtilStrCpySafe(d.loginPassword, sizeof(d.loginPassword), "pw");
        EXPECT_EQ(r.found, Query(&d, kKeys));
        EXPECT_EQ(r.status, d.status);
        EXPECT_EQ(0u, d.deviceFlags & SYSINFO_FLAG_CC);
        SimLog s = EndSim();
        EXPECT_EQ("done", s.end);
        EXPECT_EQ("stalled", s.flood) << "the query read on while the console kept printing";
    }
}

TEST_F(Serial, StopShortensTheBreak)
{
    ASSERT_TRUE(StartSim("silent", 3));
    CPortSerial port(GetModuleHandleA(nullptr), "COM7", 115200, true, false);
    ASSERT_TRUE(port.IsOpen());
    // SendBreak takes the address of a stop flag. Both values are fixed before the calls, so the
    // test compares the two results and does not measure time.
    volatile uint8_t go = 0, stop = 1;
    EXPECT_TRUE(port.SendBreak(&go));
    EXPECT_FALSE(port.SendBreak(&stop)) << "a stopped break reports the stop";
    EndSim();
}

// The order matters: the search must be at the port before the window closes, and the finder may
// be deleted only after its notice.
TEST_F(Serial, ClosingTheWindowDuringASerialSearchWaitsForItsEnd)
{
    ASSERT_TRUE(StartSim("silent", 20));
    CDeviceFind* finder = NewSerialFinder();
    HWND frame = finder->CreateWnd(1);
    ASSERT_TRUE(frame);
    // the search is at the port once the simulator saw its first handshake
    ASSERT_EQ(0, skytest::HostShell("for i in $(seq 200); do grep -q '^WAKE' " + log + " && exit 0; sleep 0.05; done; exit 1"));
    // Posting only queues the message and returns, so the close is handled from the message loop
    // and not inside this call.
    PostMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(skytest::WaitForNotice(60000));
    EXPECT_EQ(static_cast<WPARAM>(DEVFIND_DONE_ABORTED), g_notice.wParam);
    EXPECT_FALSE(g_notice.searchRunning) << "the owner frees the search's lists at the notice";
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_EQ(0u, finder->NewComplete().Count());
    delete finder;
    EndSim();
}

// First asks a neutered port directly, then runs a full search, whose single record must be COM7
// with the refused login's status.
TEST_F(Serial, FinderKeepsARefusedLoginAndNoNeuteredPort)
{
    std::string neutered = Env("SKY_SERIAL_NEUTERED");
    if (!neutered.empty()) {
        // atoi stops at the first comma, so only the first listed index is tried: "0,3" gives
        // COM1.
        std::string port = "COM" + std::to_string(std::atoi(neutered.c_str()) + 1);
        CDeviceBase d;
        CPortSerial serial(GetModuleHandleA(nullptr), port.c_str(), 115200, true, false);
        EXPECT_FALSE(serial.IsOpen()) << port;
        EXPECT_FALSE(serial.QueryDevice(&d, kKeys, true, true));
        EXPECT_EQ(156u, d.status);
    }
    g_user = "admin";
    g_password = "bad";
    ASSERT_TRUE(StartSim("refused"));
    FinderResult r = RunFinder(-1);
    // Reset at once, so that finders in later tests start with an empty login again.
    g_user = g_password = "";
    SimLog s = EndSim();
    EXPECT_EQ(1u, r.wParam);
    ASSERT_EQ(1u, r.records.size()) << "only COM7";
    EXPECT_EQ("COM7", r.records[0].first);
    EXPECT_EQ(174u, r.records[0].second);
    EXPECT_NE(std::string::npos, s.received.find("admin\rbad\r"));
    EXPECT_EQ("x\r", s.received.substr(s.received.size() - 2));
}
