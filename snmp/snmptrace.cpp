// Debug trace of the SNMP library: the hook and the formatting.
#include "snmp/snmptrace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

static std::atomic<SnmpTraceHook> s_hook{nullptr};

SnmpTraceHook xSnmpTraceSetHook(SnmpTraceHook hook)
{
    return s_hook.exchange(hook);
}

void xSnmpTrace(const char* format, ...)
{
    SnmpTraceHook hook = s_hook.load();
    if (!hook)
        return;
    char line[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    hook(line);
}
