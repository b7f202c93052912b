// Debug trace of the SNMP library: one settable hook receives every formatted line,
// so the program can route the library's messages into its own trace output.
#pragma once

// Receives one line without a trailing newline. Called from any thread.
typedef void (*SnmpTraceHook)(const char* line);

// Sets the hook (null switches tracing off); returns the previous one.
SnmpTraceHook xSnmpTraceSetHook(SnmpTraceHook hook);

// Formats one line and hands it to the hook; nothing happens without a hook.
void xSnmpTrace(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
