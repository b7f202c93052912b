// Helper program of the utility tests, copied to the places a test needs:
//   settings <out file> <maker> <product> <roaming 0|1>  settings folders into the file
//   crash <maker>                                       installs the dump filter, then fails
// Started under the name "arp.exe" it only records that it ran (arp_ran.txt beside it).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/CSettingsPath.h"
#include "util/uminidump.h"
#include "util/usystem.h"

static int Settings(const char* out, const char* maker, const char* product, bool roaming)
{
    bool ok = CSettingsPath::Initialize("", maker, product, roaming);
    FILE* f = std::fopen(out, "w");
    if (!f)
        return 2;
    std::fprintf(f, "ok=%d\nperinst=%d\nwritable=%d\nprogram=%s\nini=%s\n", ok ? 1 : 0,
                 CSettingsPath_::IsPerInstallation() ? 1 : 0, CSettingsPath_::IsWritable() ? 1 : 0,
                 CSettingsPath_::ProgramFolder(), CSettingsPath_::IniName());
    for (unsigned l = 1; l <= 4; ++l)
        std::fprintf(f, "loc%u=%s\n", l, CSettingsPath_::Folder(l));
    for (unsigned l = 1; l <= 4; ++l) {
        const char* p = CSettingsPath::GetFileWithPath("data.xml", l);
        std::fprintf(f, "file%u=%s\n", l, p ? p : "");
    }
    std::fclose(f);
    CSettingsPath::Exit();
    return 0;
}

static int Crash(const char* maker)
{
    xUtilInstallMiniDump(maker, nullptr);
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}

int main(int argc, char** argv)
{
    char module[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, module, sizeof(module));
    const char* name = std::strrchr(module, '\\');
    name = name ? name + 1 : module;
    if (_stricmp(name, "arp.exe") == 0) {
        std::string marker = std::string(xUtilGetProgramFolder()) + "arp_ran.txt";
        FILE* f = std::fopen(marker.c_str(), "w");
        if (f) {
            std::fprintf(f, "%s\n", GetCommandLineA());
            std::fclose(f);
        }
        return 0;
    }
    if (argc >= 6 && std::strcmp(argv[1], "settings") == 0)
        return Settings(argv[2], argv[3], argv[4], std::atoi(argv[5]) != 0);
    if (argc >= 3 && std::strcmp(argv[1], "crash") == 0)
        return Crash(argv[2]);
    return 1;
}
