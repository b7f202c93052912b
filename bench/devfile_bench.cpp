// The device file of a large installation: 1,000 devices, each with three credential sets,
// a write login and ports other than the defaults, read into devices (with their object
// trees and SNMP registration) and written back; best of several rounds, with the memory the
// devices take (bytes held through operator new) and a plain copy of the same bytes for comparison.
// Usage: devfile_bench [folder of SkyraRouter.dsc]   (default: $SKY_SOURCE_DIR/tests/fixtures/dsc)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "app/zm/ZmDevFile.h"
#include "source/zmobjtre.h"
#include "source/zmsnmpdev.h"
#include "util/CMLWriter.h"
#include "util/uscramble.h"

namespace {

// Builds one device file with the XML writer, then in each round reads it into a device list,
// writes that list back to the same path and times both steps. Each later round therefore reads
// what the round before it wrote, and its output is compared with that of the first round. The
// replaced operator new and delete keep one shared byte count, and the memory figure is its growth
// across the read. A round begins by freeing the devices of the previous one; those of the last
// round stay for the final count and are freed after the report.
constexpr int kDevices = 1000;
constexpr int kRounds = 5;

double Millis(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Bytes held through operator new: what the devices, their trees and strings take.
size_t g_liveBytes = 0;

size_t LiveBytes()
{
    return g_liveBytes;
}

// Two characters come out for each plain one, so the buffer has room for those and a terminator,
// which the resize then cuts off. "admin:secret0" has 13 characters and gives 26.
std::string Scrambled(const std::string& plain)
{
    std::string out(2 * plain.size() + 1, '\0');
    xUtilScramblePassword(&out[0], plain.c_str());
    out.resize(plain.size() * 2);
    return out;
}

// The file as the program writes it, built with the writer.
void WriteInstallation(const std::string& path)
{
    CXMLWriter writer(path.c_str());
    writer.AddComment("DON'T MODIFY THIS FILE!");
    writer.OpenElement("LANDevices");
    writer.AddElement("Version", "8.84");
    for (int i = 0; i < kDevices; ++i) {
        char text[64];
        writer.OpenElement("Device");
        snprintf(text, sizeof text, "198.18.%d.%d", i / 250, i % 250 + 1);
        writer.AddElement("IPAddress", text);
        writer.AddElement("Port", "1161");
        writer.AddElement("Password", Scrambled("admin:secret" + std::to_string(i)).c_str());
        // The length of "admin", the part before the colon in the password above; the two must
        // change together.
        writer.AddElement("AdminLength", "5");
        char set[LOGIN_SCRAMBLED_SIZE];
        FormatLoginDataScrambled(set, ("write" + std::to_string(i)).c_str(), "writer", LOGIN_USAGE_SNMP_WRITE);
        writer.AddElement("SetCommunity", set);
        // Three sets per device; the last one joins two usages in a single value, so it serves
        // both with one login.
        const uint16_t usages[] = {LOGIN_USAGE_SNMPV3, LOGIN_USAGE_CONFIG, LOGIN_USAGE_TRACE | LOGIN_USAGE_BROWSER};
        for (uint16_t usage : usages) {
            // Opened and closed inside the loop, so each set gets a CredentialSets element of its
            // own instead of sharing one.
            writer.OpenElement("CredentialSets");
            FormatLoginDataScrambled(set, ("pw" + std::to_string(usage) + "x" + std::to_string(i)).c_str(),
                                     ("user" + std::to_string(usage)).c_str(), usage);
            writer.AddElement("Set", set);
            writer.CloseElement();
        }
        writer.AddElement("Protocols", "63");
        writer.AddElement("PortHTTP", "8080");
        writer.AddElement("PortHTTPS", "8443");
        writer.AddElement("PortSSH", "2222");
        writer.AddElement("Ident", "SkyraRouter");
        writer.AddElement("TreeState", "");
        writer.CloseElement();
    }
    writer.CloseAllElements();
}

// Takes the head off the list before freeing it, so the caller's pointer never refers to a freed
// device and ends as null. The SNMP entry is removed first because the call needs the host name
// and address still held by the device. An empty list is left alone.
void FreeDevices(ObjDevice** devices, HWND window)
{
    while (ObjDevice* d = *devices) {
        *devices = d->next;
        xSnmpDevRemove(d->hostName, d->address, window);
        xObjTreDeviceFree(d);
    }
}

// Returns an empty string when the file cannot be opened, the same as for an empty file.
std::string ReadAll(const std::string& path)
{
    std::string data;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            data.append(buf, n);
        std::fclose(f);
    }
    return data;
}

}  // namespace

// Stores the requested size in front of the block, so that delete can subtract exactly what was
// added here. The header is as large as max_align_t, though only a size_t is written to it, which
// keeps the returned address aligned for ordinary types. The default array forms call these
// functions and are counted too; direct malloc calls are not.
void* operator new(size_t size)
{
    size_t* block = static_cast<size_t*>(std::malloc(size + sizeof(max_align_t)));
    if (!block)
        throw std::bad_alloc();
    *block = size;
    g_liveBytes += size;
    return reinterpret_cast<char*>(block) + sizeof(max_align_t);
}

void operator delete(void* p) noexcept
{
    if (!p)
        return;
    // Steps back over the header that operator new put there; both must use the same offset.
    size_t* block = reinterpret_cast<size_t*>(static_cast<char*>(p) - sizeof(max_align_t));
    g_liveBytes -= *block;
    std::free(block);
}

// Ignores the size the compiler passes and leaves the stored one to decide, so both forms keep the
// count alike.
void operator delete(void* p, size_t) noexcept
{
    operator delete(p);
}

int main(int argc, char** argv)
{
    std::string folder;
    if (argc > 1) {
        folder = argv[1];
    } else {
        char source[MAX_PATH] = "";
        GetEnvironmentVariableA("SKY_SOURCE_DIR", source, sizeof source);
        folder = std::string(source) + "\\tests\\fixtures\\dsc";
    }
    ObjTreInitFolder(folder.c_str(), "Skyra", "English");
    // A trial device shows whether the description was found before any file is written or timed.
    ObjDevice* probe = xObjTreDeviceCreate("SkyraRouter");
    if (!probe) {
        std::fprintf(stderr, "no description SkyraRouter in %s\n", folder.c_str());
        return 1;
    }
    xObjTreDeviceFree(probe);

    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string path = std::string(temp) + "devfile_bench.xml";
    std::string copy = path + ".copy";
    WriteInstallation(path);
    // A message-only window: it has a handle and can receive messages but is never shown.
    HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);

    ObjDevice* devices = nullptr;
    double bestRead = 1e9, bestWrite = 1e9, bestCopy = 1e9;
    size_t memory = 0;
    std::string firstWritten;
    bool same = true;
    for (int round = 0; round < kRounds; ++round) {
        // Empties the list so that the read starts from nothing; in the first round there is
        // nothing to free.
        FreeDevices(&devices, window);
        CDeviceFile file(window, &devices, path.c_str(), "", false);
        // Taken after the file object is built, so that what its constructor allocates does not
        // count as device memory.
        size_t before = LiveBytes();
        auto t0 = std::chrono::steady_clock::now();
        file.RestoreInfoDevicesXML();
        auto t1 = std::chrono::steady_clock::now();
        // The inner minimum keeps the unsigned difference from wrapping: had the count fallen
        // below its starting value, the result would be 0 instead of a huge number.
        memory = std::max(memory, LiveBytes() - std::min(before, LiveBytes()));
        bestRead = std::min(bestRead, Millis(t1 - t0));

        t0 = std::chrono::steady_clock::now();
        bool written = file.StoreInfoDevices(true);
        t1 = std::chrono::steady_clock::now();
        if (!written) {
            std::fprintf(stderr, "writing failed\n");
            return 1;
        }
        bestWrite = std::min(bestWrite, Millis(t1 - t0));
        // The first output is the reference, not the file built by WriteInstallation, which may be
        // laid out differently from what the store produces. With five rounds this makes four
        // comparisons, all outside the timed stretches.
        if (round == 0)
            firstWritten = ReadAll(path);
        else
            same = same && ReadAll(path) == firstWritten;

        // the peer figure: the same bytes read and written plainly
        t0 = std::chrono::steady_clock::now();
        std::string again = ReadAll(path);
        if (FILE* f = std::fopen(copy.c_str(), "wb")) {
            std::fwrite(again.data(), 1, again.size(), f);
            std::fclose(f);
        }
        t1 = std::chrono::steady_clock::now();
        bestCopy = std::min(bestCopy, Millis(t1 - t0));
    }
    int count = 0;
    for (ObjDevice* d = devices; d; d = d->next)
        ++count;
    std::printf("device file: %d devices, %zu bytes, read and written again %s\n", count, firstWritten.size(),
                same ? "byte for byte" : "CHANGED");
    std::printf("read into devices   %8.2f ms  (goal 200 ms: %.2f of it)\n", bestRead, bestRead / 200.0);
    std::printf("write (temp+rename) %8.2f ms  (goal 100 ms: %.2f of it)\n", bestWrite, bestWrite / 100.0);
    std::printf("plain read+write    %8.2f ms  (read is %.1fx, write %.1fx of it)\n", bestCopy,
                bestRead / bestCopy, bestWrite / bestCopy);
    std::printf("memory of the devices %.1f KiB (%.1f KiB per device)\n", memory / 1024.0,
                memory / 1024.0 / kDevices);
    // The final round has no successor to free its devices, so that happens here, before the
    // description data goes.
    FreeDevices(&devices, window);
    DeleteFileA(path.c_str());
    DeleteFileA(copy.c_str());
    xObjTreFree();
    // Only a difference between the written files fails the run at this point; missing a time goal
    // does not.
    return same ? 0 : 1;
}
