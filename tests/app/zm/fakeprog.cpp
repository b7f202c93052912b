// Stand-in for the programs the launchers start: appends its name and its parameters to
// the file named by SKY_FAKE_LOG, as one line.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main()
{
    char log[MAX_PATH];
    if (!GetEnvironmentVariableA("SKY_FAKE_LOG", log, sizeof log))
        return 1;
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    const char* name = std::strrchr(self, '\\') ? std::strrchr(self, '\\') + 1 : self;
    // the parameters: the command line behind the program's own (quoted) name
    const char* line = GetCommandLineA();
    if (*line == '"') {
        line = std::strchr(line + 1, '"');
        line = line ? line + 1 : "";
    } else {
        while (*line && *line != ' ')
            ++line;
    }
    if (*line == ' ')
        ++line;
    FILE* f = std::fopen(log, "ab");
    if (!f)
        return 1;
    std::fprintf(f, "%s|%s\n", name, line);
    std::fclose(f);
    return 0;
}
