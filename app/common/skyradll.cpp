// Process-wide handle and use count of the companion DLL.
#include "app/common/skyradll.h"

#include <mutex>

#include "util/utrace.h"

// Counts the users of skyra.dll under one mutex: the first acquire loads the module, and the
// release that brings the count to zero frees it. A failed load is not counted, so the next
// acquire tries again.
UTIL_TRACE_MODULE("skyradll.cpp", "Skyra")

namespace {
std::mutex g_lock;
HMODULE g_module = nullptr;
int g_uses = 0;
}  // namespace

HMODULE xSkyraDllAcquire()
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_module) {
        g_module = LoadLibraryA("skyra.dll");
        if (!g_module)
            return nullptr;
    }
    ++g_uses;
    return g_module;
}

void xSkyraDllRelease()
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_uses <= 0) {
        XTRACE("xSkyraDllRelease", "The skyra.dll is not in use!");
        return;
    }
    if (--g_uses == 0) {
        FreeLibrary(g_module);
        g_module = nullptr;
    }
}

int xSkyraDllUseCount()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_uses;
}
