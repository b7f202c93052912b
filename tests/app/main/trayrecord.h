// The notify record of a main window's tray icon, read from the program's memory through
// the pointer the window keeps in its extra bytes.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <string>

#include "app/zm/ZmCWndZm.h"
#include "support/skyrarun.h"

namespace skytest {

// The record of the window of the probe line; all zero when it cannot be read.
inline NOTIFYICONDATAA TrayRecord(const ProbeLine& w)
{
    HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(w.at("hwnd"), nullptr, 16)));
    auto record = static_cast<uintptr_t>(GetWindowLongPtrA(window, ZM_SLOT_TRAY_ICON * sizeof(LONG_PTR)));
    HANDLE process = OpenProcess(PROCESS_VM_READ, FALSE, static_cast<DWORD>(std::stoul(w.at("pid"))));
    NOTIFYICONDATAA data = {};
    if (!record || !process ||
        !ReadProcessMemory(process, reinterpret_cast<const void*>(record), &data, sizeof data, nullptr))
        data = {};
    if (process)
        CloseHandle(process);
    data.szTip[sizeof data.szTip - 1] = 0;
    data.szInfo[sizeof data.szInfo - 1] = 0;
    return data;
}

}  // namespace skytest
