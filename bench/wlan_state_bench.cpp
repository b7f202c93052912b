// The WLAN state files of a large installation: a "WLANAP.xml" of 300 access points on three
// radios and a "WLANRogueAPDetection.xml" of 2000 scanned APs with three sightings each, read
// into a WLAN main window and written again, best of five rounds, each into a new window. The
// goal is under one second each, since both run on the GUI thread. The peer figure is a plain
// read and write of the same bytes.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/common/ZmOptions.h"
#include "source/zmsnmp.h"
#include "util/CMLWriter.h"
#include "util/CSettingsPath.h"
#include "util/uscramble.h"
#include "wlan/model/ZmCScannedAP.h"
#include "wlan/window/ZmCWndZw.h"

namespace {

// WriteAccessPoints spreads the access points with a fixed pattern of 30 folder positions times 10
// floors, so this count is tied to the numbers there. With 301, for instance, n = 300 would give i
// = 10, which n = 1 has already used.
constexpr int kAccessPoints = 300;
// The scanned APs are dealt to three folders by i % 3, which makes 667, 667 and 666 of them.
constexpr int kScannedAPs = 2000;
constexpr int kRounds = 5;

double Millis(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Opened in binary mode so that line ends arrive unconverted; the comparison in main is meant byte
// for byte. A file that can't be opened gives an empty string, just like an empty file.
std::string ReadAll(const std::string& path)
{
    std::string data;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        // A short read is still appended; only a count of 0, at the end of the file or on an
        // error, ends the loop.
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            data.append(buf, n);
        std::fclose(f);
    }
    return data;
}

void WriteAll(const std::string& path, const std::string& data)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
}

// The plain copy of a file's bytes: the peer figure.
double CopyMillis(const std::string& path)
{
    // The time covers opening, reading, writing and closing. The ".copy" file stays beside the
    // original until main deletes it at its end.
    auto t0 = std::chrono::steady_clock::now();
    std::string data = ReadAll(path);
    WriteAll(path + ".copy", data);
    return Millis(std::chrono::steady_clock::now() - t0);
}

void WriteAccessPoints(const std::string& path)
{
    char password[64];
    // Scrambled once, before the loop, and written into all 900 Device elements.
    xUtilScramblePassword(password, "public");
    CXMLWriter writer(path.c_str());
    writer.AddComment("DON'T MODIFY THIS FILE!");
    writer.OpenElement("WLANAP");
    writer.AddElement("Version", "8.90");
    // folder after folder in their natural order, as the tree walk writes them
    for (int n = 0; n < kAccessPoints; ++n) {
        // Turns the running number into folder order: n = 0 to 29 gives i = 0, 10, ... 290, all on
        // "Floor 1", and n = 30 gives i = 1, the first on "Floor 2". Each i from 0 to 299 comes up
        // exactly once, so no address repeats.
        int i = (n % 30) * 10 + n / 30;
        char address[32], folder[32];
        snprintf(address, sizeof address, "127.1.%d.%d", i / 200, i % 200 + 1);
        snprintf(folder, sizeof folder, "Floor %d", i % 10 + 1);
        // Each radio is a Device element of its own. The three share address and folder and differ
        // only in Interface, 0 to 2.
        for (int radio = 0; radio < 3; ++radio) {
            writer.OpenElement("Device");
            writer.AddElement("IPAddress", address);
            writer.AddElement("Port", "161");
            writer.AddElement("Password", password);
            writer.AddElement("AdminLength", "0");
            writer.AddElement("RegWan", "0");
            writer.AddElement("Module", "SkyraWave AP-310");
            writer.AddElement("Interface", std::to_string(radio).c_str());
            writer.AddElement("Path", folder);
            writer.CloseElement();
        }
    }
    writer.CloseAllElements();
}

void WriteScannedAPs(const std::string& path)
{
    CXMLWriter writer(path.c_str());
    writer.AddComment("DON'T MODIFY THIS FILE!");
    writer.OpenElement("WLANRogueAPDetection");
    writer.AddElement("Version", "6.20");
    // the rogue-AP folders in their order; the rogue and own folders stay empty
    const char* folders[] = {"@_RAPD_@\\@_NEWAP_@", "@_RAPD_@\\@_ROGUEAP_@", "@_RAPD_@\\@_UNKNOWNAP_@",
                             "@_RAPD_@\\@_KNOWNAP_@", "@_RAPD_@\\@_OWNAP_@"};
    // The first scanned AP of each folder, in the order of the array above; -1 leaves the folder
    // empty.
    const int filled[] = {0, -1, 1, 2, -1};
    for (int f = 0; f < 5; ++f) {
        writer.OpenElement("Group");
        writer.AddElement("Path", folders[f]);
        // Steps by three from the folder's start, so the third folder gets 1, 4, 7 and so on up to
        // 1999. The test of filled[f] comes first and keeps a folder marked -1 from starting at
        // index -1.
        for (int i = filled[f]; filled[f] >= 0 && i < kScannedAPs; i += 3) {
            char bssid[16], name[32];
            // Eight hex digits after the fixed "02aa" make a BSSID of twelve digits, unique per
            // AP: i = 255 gives "02aa000000ff".
            snprintf(bssid, sizeof bssid, "02aa%08x", i);
            snprintf(name, sizeof name, "net-%d", i);
            writer.OpenElement("ScannedAP");
            writer.AddElement("BSSID", bssid);
            writer.AddElement("NetworkName", name);
            writer.AddElement("Identification", "");
            writer.AddElement("Band", "1");
            writer.AddElement("Channel", std::to_string(i % 13 + 1).c_str());
            writer.AddElement("Encryption", "3");
            writer.AddElement("Mode108Mbps", "0");
            for (int s = 0; s < 3; ++s) {
                writer.OpenElement("AP");
                writer.AddElement("IP", ("127.1.0." + std::to_string(s + 1)).c_str());
                writer.AddElement("Interface", "1");
                writer.AddElement("PhySignal", "40");
                writer.AddElement("NoiseLevel", "90");
                writer.AddElement("FirstSeenFtHigh", "31000000");
                writer.AddElement("FirstSeenFtLow", std::to_string(1000 + i).c_str());
                writer.AddElement("LastSeenFtHigh", "31000001");
                writer.AddElement("LastSeenFtLow", std::to_string(2000 + i).c_str());
                writer.CloseElement();
            }
            writer.CloseElement();
        }
        // Closed for the empty folders as well, so all five groups appear in the file even without
        // a ScannedAP.
        writer.CloseElement();
    }
    writer.CloseAllElements();
}

// Handles what is queued for this thread and returns as soon as the queue is empty, without
// waiting. The window's timers and posted messages get their turn only through such calls, so the
// waiting loops in main have to repeat it.
void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void Report(const char* what, double read, double write, double copy)
{
    // An empty name still fills 28 columns, which keeps the figures aligned. A read of 250 ms
    // beside a copy of 2.5 ms prints as 0.25 of the goal and 100x; the floor of 0.001 ms avoids a
    // division by zero.
    std::printf("%-28s read %8.2f ms (goal 1000 ms: %.2f of it, %.0fx a plain copy)\n", what, read, read / 1000.0,
                read / std::max(copy, 0.001));
    std::printf("%-28s write %7.2f ms (goal 1000 ms: %.2f of it, %.0fx a plain copy)\n", "", write, write / 1000.0,
                write / std::max(copy, 0.001));
}

}  // namespace

int main()
{
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_COOL_CLASSES | ICC_USEREX_CLASSES};
    InitCommonControlsEx(&icc);
    g_skyra.instance = GetModuleHandleA(nullptr);
    CSettingsPath::Initialize("wlan_state_bench.ini", "Movaru", "SkyrawaveStateBench", true);
    std::string apPath = CSettingsPath::GetFileWithPath("WLANAP.xml", SETTINGS_LOCATION_ROAMING);
    std::string rapdPath = CSettingsPath::GetFileWithPath("WLANRogueAPDetection.xml", SETTINGS_LOCATION_ROAMING);
    std::string ini = CSettingsPath::GetFileWithPath("Skyrawave.ini", SETTINGS_LOCATION_ROAMING);
    // no controllers, no rogue clients; the start-up reads nothing of its own
    WritePrivateProfileStringA("Options", "ActivatedWLC", "0", ini.c_str());
    WritePrivateProfileStringA("Options", "ActivatedRCD", "0", ini.c_str());
    // Removes what an interrupted earlier run may have left.
    DeleteFileA(apPath.c_str());
    DeleteFileA(rapdPath.c_str());
    if (!xSnmpInit(0)) {
        std::fprintf(stderr, "no SNMP layer\n");
        return 1;
    }

    WriteAccessPoints(apPath);
    WriteScannedAPs(rapdPath);
    // The bytes are kept in memory for two uses: every round puts the files back from them, and
    // every round's output is compared with them.
    std::string apBytes = ReadAll(apPath), rapdBytes = ReadAll(rapdPath);

    // each round reads into a new window, then writes both files from it; the files are away
    // while the window starts and its rogue folders are restored a second later
    double apRead = 1e9, rapdRead = 1e9, apWrite = 1e9, rapdWrite = 1e9, apCopy = 1e9, rapdCopy = 1e9;
    // Once false, these stay false, so a single differing round is enough for "CHANGED" and for
    // the exit code.
    bool apSame = true, rapdSame = true;
    for (int round = 0; round < kRounds; ++round) {
        // From the second round on, these are the files the previous window wrote; they must be
        // gone before the new window starts.
        DeleteFileA(apPath.c_str());
        DeleteFileA(rapdPath.c_str());
        StartOptions options = {};
        options.edition = START_EDITION_WLAN;
        options.mode = START_MODE_NORMAL;
        CWndZw* window = new CWndZw(GetModuleHandleA(nullptr), "wlan_state_bench.exe", options);
        if (!window->Hwnd()) {
            std::fprintf(stderr, "no window\n");
            return 1;
        }
        // Bounded to 200 passes of at least about 10 ms each, so a start that never reports its
        // end can't hang the run.
        for (int i = 0; i < 200 && !window->IsStartupDone(); ++i) {
            Pump();
            Sleep(10);
        }
        // Keeps pumping for 1.5 seconds to let the delayed restore of the rogue folders pass
        // before the files return. The unsigned difference stays right when the tick count wraps:
        // from 0xFFFFFF00 to 0x100 it is 512.
        for (DWORD start = GetTickCount(); GetTickCount() - start < 1500;) {
            Pump();
            Sleep(10);
        }
        // Written outside the timers, and the same bytes in every round, so the rounds are
        // comparable.
        WriteAll(apPath, apBytes);
        WriteAll(rapdPath, rapdBytes);
        auto t0 = std::chrono::steady_clock::now();
        window->RestoreInfoDevicesXML();
        apRead = std::min(apRead, Millis(std::chrono::steady_clock::now() - t0));
        t0 = std::chrono::steady_clock::now();
        window->RestoreInfoScannedAP();
        rapdRead = std::min(rapdRead, Millis(std::chrono::steady_clock::now() - t0));
        // Messages left by the two reads are handled here, between the timers, and count neither
        // as reading nor as writing.
        Pump();

        t0 = std::chrono::steady_clock::now();
        window->StoreInfoDevices(true);
        apWrite = std::min(apWrite, Millis(std::chrono::steady_clock::now() - t0));
        t0 = std::chrono::steady_clock::now();
        window->StoreInfoScannedAP(true);
        rapdWrite = std::min(rapdWrite, Millis(std::chrono::steady_clock::now() - t0));
        // Compared before the next round deletes the files. After a first mismatch the && skips
        // the reading, which no timer covers.
        apSame = apSame && ReadAll(apPath) == apBytes;
        rapdSame = rapdSame && ReadAll(rapdPath) == rapdBytes;
        apCopy = std::min(apCopy, CopyMillis(apPath));
        rapdCopy = std::min(rapdCopy, CopyMillis(rapdPath));
        // the windows stay until the process ends: closing them is not measured
    }
    std::printf("WLANAP.xml: %d access points x 3 radios, %zu bytes, written again %s (best of %d)\n", kAccessPoints,
                apBytes.size(), apSame ? "byte for byte" : "CHANGED", kRounds);
    Report("", apRead, apWrite, apCopy);
    std::printf("WLANRogueAPDetection.xml: %d scanned APs x 3 sightings, %zu bytes, written again %s (best of %d)\n",
                kScannedAPs, rapdBytes.size(), rapdSame ? "byte for byte" : "CHANGED", kRounds);
    Report("", rapdRead, rapdWrite, rapdCopy);

    xSnmpExit();
    DeleteFileA(apPath.c_str());
    DeleteFileA(rapdPath.c_str());
    DeleteFileA((apPath + ".copy").c_str());
    DeleteFileA((rapdPath + ".copy").c_str());
    // Only a changed file makes the run fail here; a missed time goal shows in the printout but
    // not in the exit code.
    return apSame && rapdSame ? 0 : 1;
}
