// Reading description files at start-up: 50 copies of the router description, from disk
// through the folder search and from memory, timed per file and per 1,000 lines.
// Usage: dsc_bench [router.dsc]   (default: $SKY_SOURCE_DIR/tests/fixtures/dsc/SkyraRouter.dsc)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "source/zmobjtre.h"

namespace {

// Writes copies of one description file into a temporary folder, then times two ways of reading
// them: the folder search, which goes through the disk, and the parser fed from a buffer. The gap
// between the two figures is the cost of finding and reading the files. Each figure is the best of
// all rounds, which keeps chance delays by other processes out of it. The folder and its copies
// are removed at the end.
constexpr int kCopies = 50;
constexpr int kRounds = 20;

// An unreadable file and an empty one both give an empty string, and main stops on either.
std::string ReadAll(const std::string& path)
{
    std::string data;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return data;
    char buf[16384];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        data.append(buf, n);
    std::fclose(f);
    return data;
}

double Millis(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes the time for all copies together. With 10 ms and 2,000 lines per file, that is 0.2 ms per
// file and 0.1 ms per 1,000 lines, as 50 copies hold 100,000 lines.
void Print(const char* what, double best, size_t lines)
{
    std::printf("%-34s %8.3f ms for %d files, %7.4f ms per file, %7.4f ms per 1,000 lines\n", what, best,
                kCopies, best / kCopies, best * 1000.0 / static_cast<double>(lines * kCopies));
}

}  // namespace

int main(int argc, char** argv)
{
    std::string source;
    if (argc > 1) {
        source = argv[1];
    } else {
        const char* root = std::getenv("SKY_SOURCE_DIR");
        source = std::string(root ? root : ".") + "\\tests\\fixtures\\dsc\\SkyraRouter.dsc";
    }
    std::string data = ReadAll(source);
    if (data.empty()) {
        std::fprintf(stderr, "cannot read %s\n", source.c_str());
        return 1;
    }
    // Counts line feeds, so a last line without one is left out.
    size_t lines = static_cast<size_t>(std::count(data.begin(), data.end(), '\n'));

    char tmp[MAX_PATH];
    GetTempPathA(sizeof(tmp), tmp);
    // The process ID keeps two runs at the same time out of each other's folder.
    std::string folder = std::string(tmp) + "dsc_bench_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    for (int i = 0; i < kCopies; ++i) {
        // The names must begin with the "Skyr" that is passed to ObjTreInitFolder below, and the
        // clean-up builds them again in the same way.
        std::string name = folder + "\\Skyr" + std::to_string(i) + ".dsc";
        FILE* f = std::fopen(name.c_str(), "wb");
        if (!f)
            return 1;
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }

    double bestDisk = 1e30, bestMemory = 1e30;
    size_t templates = 0;
    for (int r = 0; r < kRounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        ObjTreInitFolder(folder.c_str(), "Skyr", "English");
        auto t1 = std::chrono::steady_clock::now();
        // Counted between the timed stretches and before xObjTreFree, while the loaded files still
        // exist. It restarts at 0 each round, so the report shows one load and not the sum of all.
        templates = 0;
        for (const auto& f : ObjTreFiles())
            templates += f->devices.size() + f->items.size() + f->functions.size() + f->maps.size() +
                         f->plugins.size() + f->traps.size();
        xObjTreFree();
        bestDisk = std::min(bestDisk, Millis(t1 - t0));

        // The same buffer is parsed once per copy, to match the amount of text in the disk figure.
        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kCopies; ++i)
            ObjTreReadData("SkyraRouter.dsc", data.data(), data.size(), "English");
        t1 = std::chrono::steady_clock::now();
        bestMemory = std::min(bestMemory, Millis(t1 - t0));
    }

    std::printf("description file: %s (%zu bytes, %zu lines), %zu templates in %d copies\n", source.c_str(),
                data.size(), lines, templates, kCopies);
    Print("read from disk (best of 20):", bestDisk, lines);
    Print("parsed from memory (best of 20):", bestMemory, lines);
    std::printf("goal: the whole set well under 50 ms\n");

    // The files go first because RemoveDirectoryA removes only an empty folder.
    for (int i = 0; i < kCopies; ++i)
        DeleteFileA((folder + "\\Skyr" + std::to_string(i) + ".dsc").c_str());
    RemoveDirectoryA(folder.c_str());
    return 0;
}
