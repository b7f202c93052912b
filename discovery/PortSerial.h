// A serial port and the console exchange with a device on it: wake-up handshake,
// banner, login and the "sysinfo" listing.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

class CDeviceBase;

class CPortSerial {
public:
    // The name gets the "\\.\" prefix; rtsOn: RTS simply on, else RTS/CTS handshake.
    CPortSerial(HINSTANCE instance, const char* portName, DWORD rate, bool rtsOn, bool noBreak);
    ~CPortSerial();
    CPortSerial(const CPortSerial&) = delete;
    CPortSerial& operator=(const CPortSerial&) = delete;

    bool IsOpen() const { return m_port != INVALID_HANDLE_VALUE; }
    // bannerKeys: multi-string (may be null). True when the device goes to the found lists.
    bool QueryDevice(CDeviceBase* device, const char* bannerKeys, bool convertSerial, bool portsWanted);

    bool SelectRate(volatile uint8_t* abort);
    bool Handshake(int tries, DWORD wait, volatile uint8_t* abort);
    // A line break of about 0.5 s; a stop shortens it (false then).
    bool SendBreak(volatile uint8_t* abort);
    // patterns: multi-string.
    bool WaitForText(const char* patterns, DWORD milliseconds, volatile uint8_t* abort);
    // A line into buffer (size bytes, zero-terminated), the line feed kept; its length.
    size_t ReadLine(char* buffer, size_t size, DWORD milliseconds, volatile uint8_t* abort);
    // After an ESC: true when the sequence was recognised (and dropped).
    bool SkipEscapeSequence();
    int ConsoleLogin(const char* user, const char* password, const char* bannerKeys,
                     volatile uint8_t* abort, CDeviceBase* device, bool convertSerial, bool portsWanted);
    bool ReadSysinfoListing(CDeviceBase* device, bool versionFromListing, bool convertSerial,
                            bool portsWanted, volatile uint8_t* abort);
    bool CheckCompliance(volatile uint8_t* abort);
    // One byte when one is queued; false when none came.
    bool Read(char* byte);
    bool Write(const void* data, DWORD length);
    bool Write(const char* text);

private:
    bool SetRate(DWORD rate);
    bool ReadSoon(char* c);
    DWORD Queued();

    uint8_t m_noBreak;
    HANDLE m_port;
    HINSTANCE m_instance;
};
