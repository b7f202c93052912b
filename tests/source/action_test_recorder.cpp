// Test program that records its arguments, one per line in UTF-8, into the file named by
// SKY_RECORD_FILE (written beside it first, then renamed, so that it appears whole).
#include <windows.h>
#include <shellapi.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    wchar_t target[MAX_PATH];
    if (!GetEnvironmentVariableW(L"SKY_RECORD_FILE", target, MAX_PATH))
        return 2;
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv)
        return 3;
    std::string text;
    for (int i = 1; i < count; ++i) {
        char buf[4096];
        int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, buf, sizeof buf, nullptr, nullptr);
        text.append(buf, n > 0 ? n - 1 : 0);
        text.push_back('\n');
    }
    std::wstring temp = std::wstring(target) + L".part";
    HANDLE f = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return 4;
    DWORD written = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
    return MoveFileW(temp.c_str(), target) ? 0 : 5;
}
