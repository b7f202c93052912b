/*
 * Identifies a device through its serial console: it opens the port, wakes the console, logs in
 * and parses what is printed into a device record. QueryDevice sets the order. SelectRate goes
 * down the baud rates until a handshake is answered, ConsoleLogin then steps through banner, name
 * and prompts, and at the command prompt the system listing is read, followed for some devices by
 * a compliance check. Reading polls the receive queue with time-outs, so the abort flag is seen
 * while the console is silent. The methods after the constructor need an open port, which
 * QueryDevice checks first.
 */
#include "discovery/PortSerial.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "discovery/CDeviceFind.h"
#include "discovery/DeviceFind_res.h"
#include "util/ustring.h"
#include "util/utrace.h"

UTIL_TRACE_MODULE("PortSerial.cpp", "UtilCpp")

namespace {

const DWORD kMaxRate = 115200;
struct RateStep {
    DWORD rate;
    int tries;
    DWORD wait;
};
// Tried from the fastest down, with the tries and the wait in milliseconds for each. An unanswered
// 115200 costs 20 * 100 ms = 2 s and each slower rate 10 * 250 ms = 2.5 s, breaks and pauses not
// counted.
const RateStep kRates[] = {{115200, 20, 100}, {57600, 10, 250}, {38400, 10, 250}};
const size_t kLineSize = 256;
const DWORD kLineTime = 500;
// What one console exchange (login, listing, compliance check) may read: a console that
// keeps printing must not hold the search.
const int kExchangeLines = 1000;
// Also the cap on a single ReadLine call, whose own time restarts at escape sequences.
const DWORD kExchangeTime = 20000;

// Counts the lines of one exchange against its bounds; traces once when they are spent.
class ExchangeBound {
public:
    explicit ExchangeBound(const char* exchange) : m_exchange(exchange), m_start(GetTickCount()) {}
    bool Spent()
    {
        // The count rises first, so 1000 lines pass and the 1001st is spent. The unsigned tick
        // difference stays right when GetTickCount wraps to 0.
        if (++m_lines <= kExchangeLines && GetTickCount() - m_start < kExchangeTime)
            return false;
        XTRACE("CPortSerial", "%s: the console sent more than %d lines or took more than %lu ms; the rest is not read",
               m_exchange, kExchangeLines, static_cast<unsigned long>(kExchangeTime));
        return true;
    }

private:
    const char* m_exchange;
    DWORD m_start;
    int m_lines = 0;
};

// Sleeps for the time or until the stop.
void Pause(DWORD milliseconds, volatile uint8_t* abort)
{
    DWORD start = GetTickCount();
    while (!*abort && GetTickCount() - start < milliseconds)
        Sleep(10);
}

// The order matters: ConsoleLogin stores the name and checks the model for steps from AFTER_BANNER
// on, so the two new-password steps before it are left out. A step added here must be placed with
// that comparison in mind.
enum Step { BANNER, BANNER_LINES, NEW_PASSWORD_SENT, NEW_PASSWORD_REPEATED, AFTER_BANNER, USER_SENT,
            PASSWORD_SENT, PROMPT_REACHED };

// Strips blanks, CR and LF at both ends but keeps tabs; text made of nothing else gives an empty
// string.
std::string Trimmed(const char* text)
{
    std::string s = text;
    size_t b = s.find_first_not_of("\r\n ");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of("\r\n ");
    return s.substr(b, e - b + 1);
}

bool EndsWith(const std::string& s, char c)
{
    return !s.empty() && s.back() == c;
}

}  // namespace

// m_port is set only after every step has worked. A failure before that leaves
// INVALID_HANDLE_VALUE, and a port already opened is closed here, because the destructor would not
// know of it.
CPortSerial::CPortSerial(HINSTANCE instance, const char* portName, DWORD rate, bool rtsOn, bool noBreak)
    : m_noBreak(noBreak ? 1 : 0), m_port(INVALID_HANDLE_VALUE), m_instance(instance)
{
    if (!portName)
        return;
    char name[300];
    if (std::strncmp(portName, "\\\\.\\", 4) != 0) {
        size_t length = std::strlen(portName);
        // 255 characters, the 4 of the prefix and the zero make 260, which fits in name.
        if (length < 1 || length > 255) {
            XTRACE("CPortSerial::CPortSerial", "Length exceeds range! Portname is '%s'.", portName);
            return;
        }
        // Windows opens COM10 and above only with the device prefix, and accepts it for the lower
        // ports as well.
        std::snprintf(name, sizeof(name), "%s%s", "\\\\.\\", portName);
    } else {
        xUtilStrCpySafe(name, sizeof(name), portName);
    }
    // Share mode 0 takes the port exclusively. Without the overlapped flag, reads and writes on
    // this handle block.
    HANDLE port = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        XTRACE("CPortSerial::CPortSerial", "INVALID_HANDLE_VALUE - Serial device could not be opened!");
        return;
    }
    PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    DCB dcb = {};
    dcb.DCBlength = sizeof(dcb);
    COMMTIMEOUTS timeouts = {};
    bool ok = GetCommState(port, &dcb) != 0;
    if (ok) {
        // The driver's present state is the base, so fields not set here keep their values. A rate
        // above 115200 is cut to it.
        dcb.BaudRate = std::min(rate, kMaxRate);
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fAbortOnError = FALSE;
        // With rtsOn, RTS is simply held on and CTS ignored. Without it both lines do hardware
        // flow control, and a device that does not raise CTS holds up the writes until they time
        // out.
        dcb.fRtsControl = rtsOn ? RTS_CONTROL_ENABLE : RTS_CONTROL_HANDSHAKE;
        dcb.fOutxCtsFlow = rtsOn ? FALSE : TRUE;
        ok = SetCommState(port, &dcb) != 0;
    }
    if (ok)
        ok = GetCommTimeouts(port, &timeouts) != 0;
    if (ok) {
        Sleep(60);
        // A write may take 100 ms plus 10 ms a byte, so 170 ms for the 7 bytes of "sysinfo". The
        // read time-outs stay as the driver had them, which is why the readers ask Queued before
        // they call Read.
        timeouts.WriteTotalTimeoutMultiplier = 10;
        timeouts.WriteTotalTimeoutConstant = 100;
        ok = SetCommTimeouts(port, &timeouts) != 0;
    }
    if (!ok) {
        CloseHandle(port);
        return;
    }
    m_port = port;
}

CPortSerial::~CPortSerial()
{
    if (m_port != INVALID_HANDLE_VALUE)
        CloseHandle(m_port);
}

// ClearCommError also resets the port's error state. A failed call counts as nothing received, so
// the callers run into their own time-outs.
DWORD CPortSerial::Queued()
{
    DWORD errors = 0;
    COMSTAT status = {};
    if (!ClearCommError(m_port, &errors, &status))
        return 0;
    return status.cbInQue;
}

// ReadFile can succeed with 0 bytes when it times out, so the count is tested as well.
bool CPortSerial::Read(char* byte)
{
    DWORD got = 0;
    return ReadFile(m_port, byte, 1, &got, nullptr) && got == 1;
}

bool CPortSerial::Write(const void* data, DWORD length)
{
    DWORD written = 0;
    // by the result, not the count: Wine once reported 0 bytes for a byte that arrived
    return WriteFile(m_port, data, length, &written, nullptr) != 0;
}

bool CPortSerial::Write(const char* text)
{
    return Write(text, static_cast<DWORD>(std::strlen(text)));
}

bool CPortSerial::SetRate(DWORD rate)
{
    DCB dcb = {};
    dcb.DCBlength = sizeof(dcb);
    if (!GetCommState(m_port, &dcb))
        return false;
    dcb.BaudRate = std::min(rate, kMaxRate);
    return SetCommState(m_port, &dcb) != 0;
}

// True means that a device answered, even if it refused the login; complete is set only when the
// listing was read. The status is filled in on every path.
bool CPortSerial::QueryDevice(CDeviceBase* d, const char* bannerKeys, bool convertSerial, bool portsWanted)
{
    d->pending = 1;
    if (!IsOpen()) {
        d->status = DEVICE_STATUS_PORT_NOT_OPENED;
        return false;
    }
    if (!SelectRate(&d->abort)) {
        // SelectRate fails both on a stop and on silence; the abort flag tells the two apart.
        d->status = d->abort ? DEVICE_STATUS_STOPPED : DEVICE_STATUS_NO_ANSWER;
        return false;
    }
    int result = ConsoleLogin(d->loginUser, d->loginPassword, bannerKeys, &d->abort, d, convertSerial,
                              portsWanted);
    d->status = static_cast<uint32_t>(result);
    if (result == DEVICE_STATUS_SYSINFO || result == DEVICE_STATUS_LOGIN_REFUSED) {
        Write("x");
        Write("\r");
        if (result == DEVICE_STATUS_SYSINFO)
            d->complete = 1;
        return true;
    }
    return false;
}

bool CPortSerial::SelectRate(volatile uint8_t* abort)
{
    for (size_t i = 0; i < sizeof(kRates) / sizeof(kRates[0]); ++i) {
        // A rate the driver rejects ends the search, while a failed handshake moves on to the next
        // slower rate.
        if (!SetRate(kRates[i].rate))
            return false;
        if (i)
            Sleep(200);
        if (*abort)
            return false;
        if (Handshake(kRates[i].tries, kRates[i].wait, abort))
            return true;
    }
    return false;
}

bool CPortSerial::Handshake(int tries, DWORD wait, volatile uint8_t* abort)
{
    if (!m_noBreak && !SendBreak(abort))
        return false;
    bool found = false;
    while (!*abort && !found && tries-- > 0) {
        // Old input is dropped before each try, so that only text arriving from now on can match.
        PurgeComm(m_port, PURGE_RXCLEAR);
        const char wake = 0x1A;
        if (!Write(&wake, 1))
            return false;
        // The list ends at an empty string: the written zero closes the pattern and the literal's
        // own zero closes the list.
        found = WaitForText("Outband\0", wait, abort);
    }
    if (*abort || !found)
        return false;
    Sleep(250);
    Write("\r");
    return true;
}

// Setting the break is tried up to 10 times, 500 ms apart. Once it is set, every path goes through
// the clearing loop, since a break left on would block all sending.
bool CPortSerial::SendBreak(volatile uint8_t* abort)
{
    bool set = false;
    for (int attempt = 0; attempt < 10 && !set && !*abort; ++attempt) {
        set = SetCommBreak(m_port) != 0;
        if (!set)
            Pause(500, abort);
    }
    if (!set)
        return false;
    // a stop shortens the break, which is cleared all the same
    for (int attempt = 0; attempt < 10; ++attempt) {
        // This pause is the length of the break, with 500 ms more for each clear that fails. After
        // a stop Pause returns at once, and the result is false even though the clear worked.
        Pause(500, abort);
        if (ClearCommBreak(m_port))
            return !*abort;
    }
    return false;
}

// The patterns are zero-terminated strings in a row, closed by an empty one. Bytes are taken one
// at a time and a match is tested at the end of the window, so nothing after the matched text is
// consumed.
bool CPortSerial::WaitForText(const char* patterns, DWORD milliseconds, volatile uint8_t* abort)
{
    size_t longest = 0;
    for (const char* p = patterns; *p; p += std::strlen(p) + 1)
        longest = std::max(longest, std::strlen(p));
    std::string window;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds && !*abort) {
        if (Queued()) {
            char c;
            if (!Read(&c))
                return false;
            window.push_back(c);
            // Keeping as many characters as the longest pattern has is enough: for "Outband" alone
            // the window holds the last 7.
            if (window.size() > longest)
                window.erase(0, window.size() - longest);
        } else {
            Sleep(1);
        }
        for (const char* p = patterns; *p; p += std::strlen(p) + 1) {
            size_t n = std::strlen(p);
            if (window.size() >= n && window.compare(window.size() - n, n, p) == 0)
                return true;
        }
    }
    return false;
}

// Returns at a newline, which is kept, or with what has come when the time is up, the buffer is
// full or a stop is set; 0 means silence. The time covers the whole line and ordinary characters
// do not extend it. A line longer than size - 1 comes back in pieces, and size must be at least 1.
size_t CPortSerial::ReadLine(char* buffer, size_t size, DWORD milliseconds, volatile uint8_t* abort)
{
    size_t length = 0;
    buffer[0] = 0;
    DWORD start = GetTickCount();
    // recognised escape sequences restart the line's time, but not past the exchange's
    const DWORD first = start;
    while (length + 1 < size && GetTickCount() - start < milliseconds && GetTickCount() - first < kExchangeTime &&
           !*abort) {
        if (!Queued()) {
            Sleep(1);
            continue;
        }
        char c;
        if (!Read(&c))
            break;
        if (c == 0x1B) {
            // A recognised sequence leaves no trace in the line. For any other the escape
            // character itself is stored as text.
            if (SkipEscapeSequence()) {
                start = GetTickCount();
                continue;
            }
        }
        buffer[length++] = c;
        if (c == '\n')
            break;
    }
    buffer[length] = 0;
    return length;
}

bool CPortSerial::ReadSoon(char* c)
{
    // the rest of a sequence follows at once; a cut one must not block the read
    DWORD start = GetTickCount();
    while (!Queued()) {
        if (GetTickCount() - start >= kLineTime)
            return false;
        Sleep(1);
    }
    return Read(c);
}

// Called with the escape character already read; consumes the rest and tells whether it was a
// known terminal sequence. The wait in ReadSoon applies to each byte, so a sequence cut short
// gives false.
bool CPortSerial::SkipEscapeSequence()
{
    char c;
    if (!ReadSoon(&c))
        return false;
    if (c == '#') {
        char d;
        return ReadSoon(&d) && ((d >= '3' && d <= '6') || d == '8');
    }
    if (c == '(' || c == ')') {
        char d;
        // strchr also finds the terminating zero of its set, so a received zero byte has to be
        // ruled out separately.
        return ReadSoon(&d) && std::strchr("012AB", d) && d;
    }
    if (c == '[') {
        char d;
        std::string parameters;
        // Digits and semicolons are collected until another byte comes, which is the command:
        // "[2;5H" gives the parameters "2;5" and the command H.
        while (ReadSoon(&d)) {
            if ((d >= '0' && d <= '9') || d == ';') {
                parameters.push_back(d);
                continue;
            }
            // This is the terminal's cursor position query. It expects a reply, so it is answered
            // here and not just skipped.
            if (d == 'n' && parameters == "6") {
                Write("\x1b[R", 3);
                return true;
            }
            return std::strchr("ABCDHJKRcfghlmqrxy", d) && d;
        }
        return false;
    }
    if (std::strchr("78<=>ABCDEFGHIJKMYZc", c) && c)
        return true;
    if (c == '/') {
        char d;
        return ReadSoon(&d) && d == 'Z';
    }
    return false;
}

// Works through the console's output one ReadLine at a time. A complete line feeds the banner,
// version, serial number and name, while text without a newline is taken as a prompt and answered.
// The loop ends with a result, a silent console, a spent bound or budget, or a stop; what was
// learned by then is still copied into the record.
int CPortSerial::ConsoleLogin(const char* user, const char* password, const char* bannerKeys,
                              volatile uint8_t* abort, CDeviceBase* d, bool convertSerial, bool portsWanted)
{
    user = user ? user : "";
    password = password ? password : "";
    int result = DEVICE_STATUS_NO_ANSWER;
    // Each read costs 1, which complete lines past the banner normally give back, as do answered
    // prompts. Lines that match no banner key drain it, so a console without a known banner is
    // given up after 15 reads.
    int budget = 15;
    Step step = BANNER;
    bool refused = false, nameFound = false;
    char banner[SYSINFO_DEVICE_SIZE] = "";
    char name[SYSINFO_DEVICE_SIZE] = "";
    char line[kLineSize + 1];
    auto answer = [&](const char* text) {
        if (*text)
            Write(text);
        Write("\r");
    };
    ExchangeBound bound("ConsoleLogin");
    while (result == DEVICE_STATUS_NO_ANSWER && budget > 0 && !*abort) {
        size_t n = ReadLine(line, kLineSize, kLineTime, abort);
        if (n == 0 || bound.Spent())
            break;
        --budget;
        // ReadLine comes back without a newline when the console falls quiet, and that is how a
        // prompt shows: "Password: " arrives here once its 500 ms are over.
        bool complete = line[n - 1] == '\n';
        std::string t = Trimmed(line);
        if (step == BANNER) {
            // The device text is what follows the key in the same line; a key with nothing after
            // it does not count. With null or empty bannerKeys the step stays at BANNER and no
            // prompt is answered.
            for (const char* key = bannerKeys; key && *key; key += std::strlen(key) + 1) {
                size_t at = t.find(key);
                if (at == std::string::npos)
                    continue;
                std::string rest = Trimmed(t.substr(at + std::strlen(key)).c_str());
                if (rest.empty())
                    continue;
                xUtilStrCpySafe(banner, sizeof(banner), rest.c_str());
                if (t.find("RQN-6") != std::string::npos)
                    d->deviceFlags |= SYSINFO_FLAG_WLC;
                step = BANNER_LINES;
                break;
            }
            continue;
        }
        // Complete lines and prompts are treated alike here: any text other than the request to
        // repeat means that the new password was not accepted.
        if (step == NEW_PASSWORD_SENT) {
            if (t.empty())
                continue;
            if (t.find("Nochmal") != std::string::npos) {
                answer(password);
                ++budget;
                step = NEW_PASSWORD_REPEATED;
            } else {
                result = DEVICE_STATUS_PASSWORD_REFUSED;
            }
            continue;
        }
        if (complete) {
            budget = std::min(budget + 1, 1000);
            size_t at;
            if (step == BANNER_LINES) {
                // The empty line closes the banner block; the device name is looked for after it.
                if (t.empty()) {
                    step = AFTER_BANNER;
                } else if ((at = t.find("| Ver. ")) != std::string::npos) {
                    // 7 is the length of the label just found, as it is for the serial number
                    // below.
                    std::string rest = t.substr(at + 7);
                    SysinfoSplitVersion(rest.c_str(), d->versionNumber, d->versionSuffix);
                    char date[12] = "";
                    // The date is the third word after the label; the first two are skipped and at
                    // most 11 characters are kept.
                    if (std::sscanf(rest.c_str(), "%*s %*s %11s", date) == 1)
                        xUtilStrCpySafe(d->versionDate, sizeof(d->versionDate), date);
                } else if ((at = t.find("| SN.  ")) != std::string::npos) {
                    char serial[SYSINFO_SERIAL_SIZE] = "";
                    if (std::sscanf(t.c_str() + at + 7, "%31s %*s", serial) >= 1) {
                        xUtilStrCpySafe(d->serial, sizeof(d->serial), serial);
                        if (convertSerial)
                            xUtilMovaruSerialNumberConvert16Digits(d->serial, sizeof(d->serial));
                    }
                }
            } else if (step == AFTER_BANNER && !nameFound && !t.empty()) {
                // A quoted name wins: a line with "lab" in quotes gives lab. Without quotes it is
                // the last word before the last comma, so "Connection to lab, ready" gives lab
                // too. A single quote mark gives no name, and the next line is tried.
                size_t q1 = t.find('"');
                size_t q2 = q1 == std::string::npos ? q1 : t.find('"', q1 + 1);
                std::string found;
                if (q2 != std::string::npos)
                    found = t.substr(q1 + 1, q2 - q1 - 1);
                else if (q1 == std::string::npos) {
                    size_t comma = t.rfind(',');
                    if (comma != std::string::npos) {
                        std::string before = Trimmed(t.substr(0, comma).c_str());
                        size_t blank = before.rfind(' ');
                        found = blank == std::string::npos ? before : before.substr(blank + 1);
                    }
                }
                if (!found.empty()) {
                    xUtilStrCpySafe(name, sizeof(name), found.c_str());
                    nameFound = true;
                }
            } else if (step == PASSWORD_SENT && !t.empty()) {
                // Text after the password is only a hint of refusal, since a command prompt may
                // still follow. It decides the result only when the loop ends without one.
                refused = true;
            }
            continue;
        }
        // a prompt
        if (t.empty()) {
            result = DEVICE_STATUS_PORT_NOT_OPENED;
        } else if (EndsWith(t, '>')) {
            step = PROMPT_REACHED;
            // The listing supplies the version only when the banner had none.
            if (!ReadSysinfoListing(d, !d->versionNumber[0], convertSerial, portsWanted, abort)) {
                result = DEVICE_STATUS_PORT_NOT_OPENED;
            } else {
                result = DEVICE_STATUS_SYSINFO;
                if (d->features.Has(0x80000400u, false) && CheckCompliance(abort))
                    d->deviceFlags |= SYSINFO_FLAG_CC;
            }
        } else if (step == PASSWORD_SENT) {
            // With an empty password a request to repeat it is answered with an empty line; any
            // other prompt at this step means that the login was refused.
            if (EndsWith(t, ':') && t.find("Nochmal") != std::string::npos && !*password) {
                answer("");
                ++budget;
            } else {
                result = DEVICE_STATUS_LOGIN_REFUSED;
            }
        } else if (EndsWith(t, ':') && t.find("New password") != std::string::npos) {
            // A new password is set only for an empty user name or root, and only if there is one
            // to set. Otherwise the prompt gets an empty line and the search ends with a refusal.
            if ((!*user || std::strcmp(user, "root") == 0) && *password) {
                answer(password);
                ++budget;
                step = NEW_PASSWORD_SENT;
            } else {
                answer("");
                result = DEVICE_STATUS_PASSWORD_REFUSED;
            }
        } else if (EndsWith(t, ':') && t.find("Passwor") != std::string::npos) {
            // The 9 outweighs the cost of the read: a budget of 15 stands at 23 afterwards.
            answer(password);
            budget += 9;
            step = PASSWORD_SENT;
        } else if (EndsWith(t, ':')) {
            answer(user);
            ++budget;
            step = USER_SENT;
        } else {
            result = DEVICE_STATUS_PORT_NOT_OPENED;
        }
    }
    // Any step past BANNER means that a key matched, so the banner text is there. An extended name
    // already in the record is kept.
    if (step != BANNER) {
        xUtilStrCpySafe(d->device, sizeof(d->device), banner);
        if (!d->extendedName[0])
            xUtilStrCpySafe(d->extendedName, sizeof(d->extendedName), banner);
    }
    if (step >= AFTER_BANNER) {
        if (!nameFound && !LoadStringA(m_instance, IDS_DEVFIND_UNKNOWN, name, sizeof(name)))
            xUtilStrCpySafe(name, sizeof(name), "Unknown");
        xUtilStrCpySafe(d->name, sizeof(d->name), name);
        SysinfoCheckModel(banner, &d->hwMask, &d->deviceFlags);
    }
    // A stop wins over every result, even over a listing that was read in full.
    if (*abort)
        return DEVICE_STATUS_STOPPED;
    if (result == DEVICE_STATUS_SYSINFO || result == DEVICE_STATUS_LOGIN_REFUSED ||
        result == DEVICE_STATUS_PASSWORD_REFUSED || result == DEVICE_STATUS_PORT_NOT_OPENED)
        return result;
    if (refused)
        return DEVICE_STATUS_LOGIN_REFUSED;
    SendBreak(abort);
    return DEVICE_STATUS_NO_ANSWER;
}

// Collects the listing line by line up to the next prompt, then parses it as one text into the
// record. False when it is cut short, lacks a required line or cannot be parsed.
bool CPortSerial::ReadSysinfoListing(CDeviceBase* d, bool versionFromListing, bool convertSerial,
                                     bool portsWanted, volatile uint8_t* abort)
{
    Write("sysinfo");
    Write("\r");
    // lines are recognised on scratch outputs, then the whole listing is parsed once
    char scratch[SYSINFO_FWSTATUS_HOLD_SIZE];
    char licence[SYSINFO_LICENCE_HOLD_SIZE];
    uint32_t word = 0;
    uint16_t ports[SYSINFO_PORT_COUNT];
    uint8_t byte = 0;
    CSysinfo::CConfigSync sync;
    SysinfoLineTargets t;
    t.device = t.extendedName = t.versionNumber = t.versionSuffix = t.versionDate = scratch;
    t.convertSerial = false;
    t.serial = t.name = t.mac = t.hwRelease = t.time = t.firmwareStatusText = scratch;
    t.wlanMac[0] = t.wlanMac[1] = t.wlanMac[2] = scratch;
    t.hwMask = t.registeredWord = t.countryCode = t.licenceTime = &word;
    CFeatures features;
    CCompatibleIDs ids;
    t.features = &features;
    t.compatibleIDs = &ids;
    t.location = t.comment = t.productCode = t.inkpanePort = t.inkpaneApId = scratch;
    t.loaderVersion = t.deviceId = t.uuid = t.ipNetmask = scratch;
    t.licenceName = licence;
    t.ports = ports;
    t.snmpPasswordRequired = &byte;
    t.configSync = &sync;
    // outputs not wanted widen the run of unrecognised lines allowed
    int unrecognisedMax = 15 + (portsWanted ? 0 : 1);
    std::string listing;
    unsigned required = 0;
    int unrecognised = 0;
    bool prompt = false;
    char line[kLineSize + 1];
    ExchangeBound bound("ReadSysinfoListing");
    while (!*abort) {
        size_t n = ReadLine(line, kLineSize, kLineTime, abort);
        if (n == 0 || bound.Spent())
            break;
        std::string trimmed = Trimmed(line);
        if (trimmed.empty())
            continue;
        uint32_t flags = 0;
        bool mark = true;
        int code = SysinfoScanLine(trimmed.c_str(), &t, &flags, &mark);
        // Each required line sets the bit of its code, so a code that comes twice shows that the
        // console has started over.
        if (code >= SYSINFO_LINE_DEVICE && code <= SYSINFO_LINE_MAC) {
            if (required & (1u << code))
                break;  // a second listing began
            required |= 1u << code;
        }
        if (code == SYSINFO_LINE_NONE) {
            // Only a line that was not recognised can be the prompt, so a '>' inside a listing
            // value does not end the reading.
            if (trimmed.find('>') != std::string::npos) {
                prompt = true;
                break;
            }
            // The count covers the whole listing and is not reset by recognised lines. With ports
            // wanted the 16th such line ends it, otherwise the 17th; empty lines are not counted.
            if (++unrecognised > unrecognisedMax)
                break;
            continue;
        }
        listing += trimmed + "\r\n";
    }
    // 0x7E is bits 1 to 6, so all six required lines must have been seen. Without the prompt the
    // listing may have been cut off and is not used.
    if (!prompt || required != 0x7Eu)
        return false;
    // DEVICE, NAME, the serial number, SNMP-PASSWORD-REQ, IP-NETMASK and CONFIG-SYNC come
    // from the banner or stay as they are
    char device[SYSINFO_DEVICE_SIZE], name[SYSINFO_DEVICE_SIZE], serial[SYSINFO_SERIAL_SIZE];
    char number[SYSINFO_VERSION_SIZE], suffix[SYSINFO_SUFFIX_SIZE], date[SYSINFO_DATE_SIZE];
    char extended[SYSINFO_DEVICE_SIZE];
    xUtilStrCpySafe(extended, sizeof(extended), d->extendedName);
    std::vector<char> text(listing.begin(), listing.end());
    text.push_back(0);
    // When the banner already gave the version, the listing's goes into the local arrays and is
    // dropped.
    bool versionWanted = versionFromListing;
    uint32_t flags = 0;
    if (!SysinfoParse(text.data(), device, d->extendedName, versionWanted ? d->versionNumber : number,
                      versionWanted ? d->versionSuffix : suffix, versionWanted ? d->versionDate : date,
                      convertSerial, serial, name, d->mac, d->wlanMac[0], d->wlanMac[1], d->wlanMac[2],
                      d->hwRelease, d->time, &d->firmwareStatus, &flags, &d->hwMask,
                      &d->registeredWord, &d->features, &d->compatibleIDs, d->location, d->comment,
                      d->productCode, &d->countryCode, portsWanted ? d->ports : nullptr, nullptr,
                      d->inkpanePort, d->inkpaneApId, d->loaderVersion, d->deviceId, d->uuid,
                      d->licenceName, &d->licenceTime, nullptr, nullptr))
        return false;
    // the banner's flags stay
    d->deviceFlags |= flags;
    return true;
}

// Must start at the command prompt, as it sends a command of its own. Lines are read until the
// phrase is found; silence, a spent bound or a stop counts as not compliant.
bool CPortSerial::CheckCompliance(volatile uint8_t* abort)
{
    Write("cctest");
    Write("\r");
    char line[kLineSize + 1];
    ExchangeBound bound("CheckCompliance");
    while (!*abort) {
        if (ReadLine(line, kLineSize, kLineTime, abort) == 0 || bound.Spent())
            return false;
        if (std::strstr(line, "is CC compliant"))
            return true;
    }
    return false;
}
