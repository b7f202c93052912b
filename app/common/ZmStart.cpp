// Start options and the copy-data kinds of the hand-over (see ZmStart.h).
#include "app/common/ZmStart.h"

#include <cstdlib>
#include <cstring>

#include "util/CmdLineParam.h"
#include "util/umultistr.h"
#include "util/ustring.h"
#include "util/utrace.h"

// Turns a parsed command line into start options and into the byte buffers sent with WM_COPYDATA,
// and checks such buffers on arrival. Each builder has a counterpart on the receiving side, so a
// change of layout must be made in both. Device lists and trace text read from a message point
// into its data and last no longer than it does. The masking functions render command lines for
// the trace with login data as "***".
UTIL_TRACE_MODULE("ZmStart.cpp", "Skyra")

namespace {

// A value list is a multi-string, so the pointer to the list is also the pointer to its first
// value. Null stands for an absent switch as well as for one without values.
const char* FirstValue(const UTIL_CMDLINE_ITEM* item)
{
    return item && item->values ? item->values : nullptr;
}

struct LanguageName {
    const char* name;
    uint16_t id;
};
const LanguageName kLanguages[] = {
    {"english", 1033}, {"german", 1031}, {"french", 1036}, {"italian", 1040}, {"dutch", 1043}, {"spanish", 1034},
};

// A name may be cut short: "g" or "GER" gives 1031. Other text is read as a number, so "1036" and
// "0x40C" both give 1036, and an unknown word gives 0.
uint16_t LanguageFromValue(const char* value)
{
    size_t length = strlen(value);
    for (const LanguageName& l : kLanguages)
        if (length <= strlen(l.name) && _strnicmp(value, l.name, length) == 0)
            return l.id;
    return static_cast<uint16_t>(strtoul(value, nullptr, 0));
}

void AppendU32(std::vector<char>* out, uint32_t value)
{
    const char* p = reinterpret_cast<const char*>(&value);
    out->insert(out->end(), p, p + 4);
}

uint32_t ReadU32(const unsigned char* p)
{
    uint32_t value;
    // Records follow one another without padding, so a size can stand at an odd offset; copying
    // avoids an unaligned read.
    memcpy(&value, p, 4);
    return value;
}

// Item name of a device parameter up to ":", as typed.
bool IsCredentialsItem(const char* item)
{
    const char* colon = strchr(item, ':');
    size_t length = colon ? static_cast<size_t>(colon - item) : strlen(item);
    // Abbreviations count from two letters on, in either case: "cr:x" matches, "c:x" does not.
    return length >= 2 && length <= 11 && _strnicmp(item, "Credentials", length) == 0;
}

// The address item with whatever follows the port replaced by "***".
std::string MaskAddressItem(const char* item)
{
    std::string prefix;
    const char* rest = item;
    if (HasDeviceTypePrefix(item)) {
        const char* colon = strchr(item, ':');
        prefix.assign(item, static_cast<size_t>(colon + 1 - item));
        rest = colon + 1;
    }
    char address[DEVPARAM_ADDRESS_SIZE], password[LOGIN_PASSWORD_SIZE], user[LOGIN_USER_SIZE];
    uint16_t port = 0;
    // Text that cannot be parsed is hidden as a whole, since its login part cannot be told from
    // the rest.
    if (!ParseDeviceParamShort(rest, address, &port, password, user))
        return prefix + "***";
    std::string masked = prefix + address;
    if (port)
        masked += ":" + std::to_string(port);
    if (*password || *user)
        masked += ":***";
    SecureZeroMemory(password, sizeof password);
    return masked;
}

}  // namespace

// Edition, mode, registry and the trace flag are written on every call, so without their switches
// they become main, normal, 0 and 0. Log flag, port and language keep what the caller stored,
// which lets WinMain preset the language.
void ParseStartOptions(const UTIL_CMDLINE* parser, StartOptions* options)
{
    options->edition = xUtilCmdLineGetOption(parser, "wlan", 0) ? START_EDITION_WLAN : START_EDITION_MAIN;
    options->mode = xUtilCmdLineGetOption(parser, "temp", 0) ? START_MODE_TEMPORARY : START_MODE_NORMAL;
    if (const UTIL_CMDLINE_ITEM* trace = xUtilCmdLineGetOption(parser, "trace", 0)) {
        options->trace = 1;
        // The old text is freed first, so the options must be zeroed or hold a heap text before
        // the call.
        free(options->traceText);
        options->traceText = FirstValue(trace) ? _strdup(trace->values) : nullptr;
    } else {
        options->trace = 0;
    }
    options->registry = xUtilCmdLineGetOption(parser, "Registry", 0) ? 1 : 0;
    if (xUtilCmdLineGetOption(parser, "log2stdout", 0))
        options->logToStdout = 1;
    if (const char* port = FirstValue(xUtilCmdLineGetOption(parser, "port", 0)))
        options->port = static_cast<uint16_t>(strtoul(port, nullptr, 0));
    if (const char* language = FirstValue(xUtilCmdLineGetOption(parser, "Language", 0)))
        options->language = LanguageFromValue(language);
}

void StartOptionsFree(StartOptions* options)
{
    free(options->traceText);
    options->traceText = nullptr;
}

void StartOptionsToWire(const StartOptions& options, StartOptionsWire* wire)
{
    wire->edition = options.edition;
    wire->mode = options.mode;
    wire->registry = options.registry;
    wire->filler = 0;
    wire->language = options.language;
    wire->port = options.port;
    wire->logToStdout = options.logToStdout;
    wire->trace = options.trace;
    // A pointer means nothing in another process; the text travels separately as kind 3.
    wire->traceText = 0;
}

bool StartOptionsFromCopyData(const COPYDATASTRUCT* data, StartOptions* options)
{
    if (!data->lpData || data->cbData != sizeof(StartOptionsWire)) {
        XTRACE("StartOptionsFromCopyData", "Start options of %lu bytes refused!",
               static_cast<unsigned long>(data->cbData));
        return false;
    }
    StartOptionsWire wire;
    memcpy(&wire, data->lpData, sizeof wire);
    options->edition = wire.edition;
    options->mode = wire.mode;
    options->registry = wire.registry;
    options->filler = 0;
    options->language = wire.language;
    options->port = wire.port;
    options->logToStdout = wire.logToStdout;
    options->trace = wire.trace;
    // Overwritten without being freed, so the caller's options must not own a text here.
    options->traceText = nullptr;
    return true;
}

// A backslash in a kernel object name separates the namespace, so a raw path would not do.
// "C:\Apps\Skyra.exe" becomes "c:_apps_skyra.exe"; copies in different folders get different names
// and thus run independently.
void SingleInstanceMutexName(const char* path, char* name, size_t size)
{
    xUtilStrCpySafe(name, size, path);
    CharLowerBuffA(name, static_cast<DWORD>(strlen(name)));
    for (char* c = name; *c; ++c)
        if (*c == '\\')
            *c = '_';
}

bool BuildAddDevicesData(const UTIL_CMDLINE* parser, std::vector<char>* out)
{
    out->clear();
    for (unsigned n = 0; const UTIL_CMDLINE_ITEM* item = xUtilCmdLineGetOption(parser, "add", n); ++n) {
        if (!item->values || !*item->values)
            continue;
        size_t listSize = xUtilMultiStrSize(item->values);
        // The size counts its own 4 bytes, the list and 3 zero bytes: a list of 12 bytes gives a
        // record of 19. A size of 0 after the last record is the end mark.
        AppendU32(out, static_cast<uint32_t>(4 + listSize + 3));
        out->insert(out->end(), item->values, item->values + listSize);
        out->insert(out->end(), 3, '\0');
    }
    if (out->empty())
        return false;
    AppendU32(out, 0);
    return true;
}

// Lists found before a malformed record stay in the result even when false is returned.
bool ReadAddDevicesData(const void* data, size_t size, std::vector<const char*>* lists)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    size_t offset = 0;
    for (;;) {
        if (!p || size - offset < 4) {
            XTRACE("ReadAddDevicesData", "Device list without end mark at offset %u!", static_cast<unsigned>(offset));
            return false;
        }
        uint32_t recordSize = ReadU32(p + offset);
        if (recordSize == 0)
            return true;
        // The lower bound makes the loop advance; the upper one keeps size - offset from wrapping
        // below zero.
        if (recordSize < 8 || recordSize > size - offset) {
            XTRACE("ReadAddDevicesData", "Device list record of %u bytes at offset %u refused!", recordSize,
                   static_cast<unsigned>(offset));
            return false;
        }
        const char* list = reinterpret_cast<const char*>(p + offset + 4);
        size_t room = recordSize - 4, at = 0;
        // Steps from string to string until an empty one ends the list. With 8 bytes of room,
        // "ab", "cd" and the empty string stop at 6 and pass; a single 7-letter string leads to 8,
        // the end of the room, and is refused.
        while (at < room && list[at]) {
            const void* nul = memchr(list + at, 0, room - at);
            if (!nul) {
                at = room;
                break;
            }
            at = static_cast<size_t>(static_cast<const char*>(nul) - list) + 1;
        }
        if (at >= room) {
            XTRACE("ReadAddDevicesData", "Device list record at offset %u is not ended!", static_cast<unsigned>(offset));
            return false;
        }
        lists->push_back(list);
        offset += recordSize;
    }
}

std::vector<char> BuildTraceData(const char* text)
{
    // ReadTraceData refuses empty data, so "no text" still needs its one zero byte.
    if (!text)
        return std::vector<char>(1, '\0');
    return std::vector<char>(text, text + strlen(text) + 1);
}

const char* ReadTraceData(const COPYDATASTRUCT* data)
{
    if (!data->lpData || !data->cbData || !memchr(data->lpData, 0, data->cbData)) {
        XTRACE("ReadTraceData", "Trace text of %lu bytes without end refused!", static_cast<unsigned long>(data->cbData));
        return nullptr;
    }
    return static_cast<const char*>(data->lpData);
}

std::string MaskedCommandLine(const char* commandLine)
{
    std::string out;
    UTIL_CMDLINE* parser = xUtilCmdLineCreateFrom(commandLine ? commandLine : "");
    if (!parser)
        return out;
    for (unsigned i = 0; const UTIL_CMDLINE_ITEM* item = xUtilCmdLineGetItem(parser, i); ++i) {
        if (!out.empty())
            out += ' ';
        if (!item->name) {
            out += item->values ? item->values : "";
            continue;
        }
        out += '/';
        out += item->name;
        if (!item->values)
            continue;
        out += ':';
        if (_stricmp(item->name, "add") == 0) {
            out += MaskedDeviceList(item->values);
            continue;
        }
        for (const char* v = item->values; *v; v += strlen(v) + 1)
            out += (v == item->values ? "" : ",") + std::string(v);
    }
    xUtilCmdLineDestroy(parser);
    return out;
}

std::string MaskedDeviceList(const char* values)
{
    std::string out;
    unsigned n = 0;
    for (const char* v = values; v && *v; v += strlen(v) + 1, ++n) {
        if (n)
            out += ',';
        // The address is known by its position alone; login data can also follow in a later value,
        // where "Cr:abc" becomes "Cr:***".
        if (n == 0) {
            out += MaskAddressItem(v);
        } else if (IsCredentialsItem(v)) {
            const char* colon = strchr(v, ':');
            out.append(v, colon ? static_cast<size_t>(colon - v) : strlen(v));
            out += ":***";
        } else {
            out += v;
        }
    }
    return out;
}
