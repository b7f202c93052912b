// Start options of a process and the three WM_COPYDATA kinds by which a second start
// hands its request to the running process: building them and checking what arrives.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "util/ucmdline.h"

enum : int32_t { START_EDITION_WLAN = 1, START_EDITION_MAIN = 2 };
enum : int32_t { START_MODE_TEMPORARY = 1, START_MODE_NORMAL = 2 };

// dwData of the copy-data records.
enum : ULONG_PTR { COPYDATA_ADD_DEVICES = 1, COPYDATA_NEW_WINDOW = 2, COPYDATA_TRACE = 3 };

#define MAIN_WINDOWS_MAX 100

// The start options as the process holds them.
struct StartOptions {
    int32_t edition;      // START_EDITION_*
    int32_t mode;         // START_MODE_*
    uint8_t registry;     // started from the Run key
    uint8_t filler;
    uint16_t language;
    uint16_t port;
    uint8_t logToStdout;
    uint8_t trace;
    char* traceText;      // heap copy of the "trace" value, or null; this process only
};

// The same as sent in kind 2: packed, 20 bytes whatever the pointer width; the trace
// text slot is always sent as 0.
#pragma pack(push, 1)
struct StartOptionsWire {
    int32_t edition;
    int32_t mode;
    uint8_t registry;
    uint8_t filler;
    uint16_t language;
    uint16_t port;
    uint8_t logToStdout;
    uint8_t trace;
    uint32_t traceText;
};
#pragma pack(pop)
static_assert(sizeof(StartOptionsWire) == 20, "kind 2 is 20 bytes");

// Fills edition, mode, registry, trace flag and text, log flag, port and language from
// the parsed command line; fields whose switch is absent keep their value.
void ParseStartOptions(const UTIL_CMDLINE* parser, StartOptions* options);
void StartOptionsFree(StartOptions* options);

void StartOptionsToWire(const StartOptions& options, StartOptionsWire* wire);
// Kind 2 as received: false (traced) unless it holds exactly 20 bytes. The trace text
// of the result is null.
bool StartOptionsFromCopyData(const COPYDATASTRUCT* data, StartOptions* options);

// Name of the single-instance mutex of an executable path: lower case, each "\" as "_".
void SingleInstanceMutexName(const char* path, char* name, size_t size);

// Kind 1 from every "add" switch with values, in order; false (and out empty) when
// there is none.
bool BuildAddDevicesData(const UTIL_CMDLINE* parser, std::vector<char>* out);
// The value lists (multi-strings inside data) of the records of kind 1, up to the first
// malformed record; false (traced) when one was malformed or the end mark is missing.
bool ReadAddDevicesData(const void* data, size_t size, std::vector<const char*>* lists);

// Kind 3: the text with its terminator, or one zero byte for no text.
std::vector<char> BuildTraceData(const char* text);
// The text of kind 3; null (traced) without a zero byte within the data.
const char* ReadTraceData(const COPYDATASTRUCT* data);

// The command line for the trace: items as parsed, the login data of "add" values masked.
std::string MaskedCommandLine(const char* commandLine);
// One "add" value list (multi-string) for the trace: values joined by ",", login data masked.
std::string MaskedDeviceList(const char* values);
