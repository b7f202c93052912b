// A device's access data (login data sets and their list) and the device parameter
// string: address, protocols, ports and login data as comma-separated items, as handed
// to the configuration program, the trace program and another instance ("/add").
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "util/CIPAddress.h"
#include "util/CListCommon.h"

// Usage bits of a login data set.
enum LoginUsage : uint16_t {
    LOGIN_USAGE_CONFIG = 0x01,      // the configuration program
    LOGIN_USAGE_SNMP_READ = 0x02,   // SNMP read access, unencrypted
    LOGIN_USAGE_SNMP_WRITE = 0x04,  // SNMP write access, unencrypted
    LOGIN_USAGE_TRACE = 0x08,       // the trace program
    LOGIN_USAGE_BROWSER = 0x10,     // the device's web interface
    LOGIN_USAGE_SNMPV3 = 0x20,      // SNMPv3 access (encrypted)
};

#define LOGIN_PASSWORD_SIZE 256  // at most 255 characters
#define LOGIN_USER_SIZE 64       // at most 63 characters
// Longest text form of a set: number, user and password quoted with every quote doubled.
#define LOGIN_TEXT_SIZE (1 + 6 + 2 + 2 * (LOGIN_USER_SIZE - 1) + 1 + 2 + 2 * (LOGIN_PASSWORD_SIZE - 1) + 1)
// ":" and two hexadecimal digits per character of the Credentials form.
#define LOGIN_SCRAMBLED_SIZE (1 + 2 * (LOGIN_TEXT_SIZE - 1) + 1)
// Administrator, ":" and password.
#define LOGIN_JOINED_SIZE (LOGIN_USER_SIZE + LOGIN_PASSWORD_SIZE)

// Output sizes of the device parameter readers.
#define DEVPARAM_TYPE_SIZE 8          // "IP", "RAS", "COM"
#define DEVPARAM_ADDRESS_SIZE 256     // address text
#define DEVPARAM_PROTOCOLS_SIZE 16    // "enabled:known"
#define DEVPARAM_PORTS_SIZE 48        // seven ports
#define DEVPARAM_PATH_SIZE 260
#define DEVPARAM_TEXT_SIZE 256        // start-up text and description

// One login data set. Texts compare exactly.
class CLoginData {
public:
    CLoginData();
    // A password of 256 or more characters or a user of 64 or more makes the set empty.
    CLoginData(const char* password, const char* user, uint16_t usage);

    void Assign(const CLoginData& other);
    bool Equals(const CLoginData& other) const;
    // Reads a Credentials value (":" and hexadecimal, or the plain form). True when it
    // was read and user or password is not empty; the set is unchanged otherwise.
    bool Parse(const char* text);

    char password[LOGIN_PASSWORD_SIZE];
    char user[LOGIN_USER_SIZE];
    uint16_t usage;
};

// Plain form (credentials false: ":" [port ":"] [user ":"] quoted password) or the
// Credentials form ([usage ":"] [user ":" quoted password | password]) into out
// (LOGIN_TEXT_SIZE characters). Quoted parts double their quotes.
char* FormatLoginData(char* out, const char* password, const char* user, uint16_t number, bool credentials);
// Reads either form; password (LOGIN_PASSWORD_SIZE) and user (LOGIN_USER_SIZE) may be
// null when the text must not hold them. False, with 0 and empty texts, on failure.
bool ParseLoginData(const char* text, uint16_t* number, char* password, char* user);
// ":" and the scrambled Credentials form into out (LOGIN_SCRAMBLED_SIZE); false and an
// empty text when password and user are both empty.
bool FormatLoginDataScrambled(char* out, const char* password, const char* user, uint16_t usage);
bool FormatLoginDataScrambled(char* out, const CLoginData& set);

typedef bool (*LOGIN_FOREACH_FN)(CLoginData* set, void* argument);

// A device's ordered list of login data sets (owned copies).
class CListLoginData : public CListCommon {
public:
    CListLoginData();
    // One set, added with Add.
    CListLoginData(const char* password, const char* user, uint16_t usage);

    // The list becomes a copy of other.
    void Assign(const CListLoginData& other);

    // First set for the usage: an equal mask always matches; mode 0 any common bit or
    // either mask 0; mode 1 every bit of mask; mode 2 a non-zero usage within mask;
    // other modes only equal masks. Null when none.
    CLoginData* FindByUsage(uint16_t mask, int mode = 0) const;
    // Appends a copy; refused when password and user are empty or when a set with the
    // same usage, or one the new set covers, exists (FindByUsage mode 2).
    bool Add(const CLoginData& set);
    bool AddNew(const char* password, const char* user, uint16_t usage);
    // Removes every set equal to set; false when there was none.
    bool Remove(const CLoginData& set);
    int RemoveAllEqual(const CLoginData& set);
    // A new set (the caller deletes it) with the password and user of the first set
    // holding every bit of mask and exactly those bits; the rest of that set's bits stay
    // in the list as a new set at the end. Null when no set holds them.
    CLoginData* SplitByUsage(uint16_t mask);

    // The first set for null, else the one after set; null at the end.
    CLoginData* GetNext(const CLoginData* set) const;
    CLoginData* GetAt(uint32_t index) const;
    // False without a callback or when a call failed; without goOn the walk stops at the
    // first failure.
    bool ForEach(LOGIN_FOREACH_FN callback, void* argument, bool goOn = false) const;
    // One item name ":" scrambled value per set.
    void AppendCredentials(std::string& string, const char* name) const;
};

enum DeviceParamType : int32_t {
    DEVPARAM_IP = 0,
    DEVPARAM_RAS = 1,
    DEVPARAM_COM = 2,
};

// 2 for exactly "COM", 1 for exactly "RAS", otherwise 0.
int DeviceTypeFromWord(const char* word);

// The address item of a device.
class DeviceParamAddress {
public:
    DeviceParamAddress();
    DeviceParamAddress(const char* typeWord, const char* text, const CIPAddress* numeric);
    // For IP a numeric text (also in brackets) becomes the numeric address and the text
    // is emptied; a bracketed address with more behind the "]" (a port) is refused and
    // leaves the text empty. numeric (may be null) is taken when the text gave none.
    void Set(const char* typeWord, const char* text, const CIPAddress* numeric);
    void Clear();
    // The text, else the numeric address ("[...]" for IPv6), else the empty text, into
    // out (DEVPARAM_ADDRESS_SIZE).
    char* Format(char* out) const;
    bool IsEmpty() const { return !text[0] && !address.IsIP(); }

    int32_t type;
    char text[DEVPARAM_ADDRESS_SIZE];
    CIPAddress address;
};

// Protocol bits of DeviceParamProtocols.
enum DeviceProtocol : uint16_t {
    DEVPROTO_TFTP = 0x01,
    DEVPROTO_HTTP = 0x02,
    DEVPROTO_HTTPS = 0x04,
    DEVPROTO_SSH = 0x08,
    DEVPROTO_SNMP = 0x10,
    DEVPROTO_TELNET = 0x20,
    DEVPROTO_TELNETS = 0x40,
    DEVPROTO_TEXT_MASK = 0x17F,  // the bits the text forms carry
};

struct DeviceParamProtocols {
    uint16_t known;    // the protocols the record speaks about
    uint16_t enabled;

    // "enabled:known" of the text bits, or the empty text; out: DEVPARAM_PROTOCOLS_SIZE.
    char* Format(char* out) const;
    // The protocols the text names take its state, the others keep theirs; a first number
    // of 0 enables every named one. Returns the new enabled mask; a text that is empty or
    // longer than 7 characters changes nothing.
    uint16_t Parse(const char* text);
};

enum DevicePortIndex {
    DEVPORT_TFTP, DEVPORT_HTTP, DEVPORT_HTTPS, DEVPORT_SSH, DEVPORT_SNMP, DEVPORT_TELNET, DEVPORT_TELNETS,
    DEVPORT_COUNT
};

// Seven ports; 0 is the protocol's default.
struct DeviceParamPorts {
    uint16_t ports[DEVPORT_COUNT];

    static uint16_t Default(int index);
    // Ports joined by ":", defaults as 0, trailing defaults left out; out: DEVPARAM_PORTS_SIZE.
    char* Format(char* out) const;
    // All seven 0, then the ":"-separated numbers in order; false for an empty text or
    // one longer than 42 characters.
    bool Parse(const char* text);
    void DevicePortsClear();
    void SetFirst(uint16_t port);
    bool HasOnlyFirst() const;
};

// Appends ",name:value" (no name: the value alone; no comma at the start). A value that
// holds a blank, a comma or a quote is quoted with its quotes doubled. Nothing for an
// empty value.
void AppendDeviceParam(const char* name, const char* value, std::string& string);
// The full string from its texts; empty for an empty address. Returns out.c_str().
const char* BuildDeviceParam(std::string& out, const char* address, const char* typeWord, const char* protocols,
                             const char* ports, uint32_t timeout, const CListLoginData* logins, const char* path,
                             const char* startup, const char* description);
// Full form from the records, or the short form (address and the first set in plain
// form). Null, with out empty, for an empty address.
const char* FormatDeviceParams(std::string& out, bool full, const DeviceParamAddress& address,
                               const DeviceParamProtocols* protocols, const DeviceParamPorts* ports,
                               uint32_t timeout, const CListLoginData* logins, const char* path,
                               const char* startup, const char* description);
const char* FormatDeviceParamShort(std::string& out, const char* address, uint16_t port, const char* password,
                                   const char* user);

// "IP:", "I:", "RAS:", "RA:", "R:", "COM:", "CO:" or "C:" at the start, any case.
bool HasDeviceTypePrefix(const char* text);
// Address (DEVPARAM_ADDRESS_SIZE) and the plain login form behind it; false for an empty
// or over-long address.
bool ParseDeviceParamShort(const char* element, char* address, uint16_t* port, char* password, char* user);
// One "name:value" item. typeWord (DEVPARAM_TYPE_SIZE) is empty before the address item.
// Every output may be null (not asked). True when a value was taken.
bool ParseDeviceParam(char* typeWord, char* address, const char* item, char* path, char* startup,
                      char* protocols, char* ports, CListLoginData* logins, char* description, uint32_t* timeout);
// The whole multi-string of items. Without typeWord only IP addresses are accepted.
// False, with every output emptied, when no address was read.
bool ParseDeviceParams(const char* items, char* address, char* typeWord, char* protocols, char* ports,
                       uint16_t* port, uint32_t* timeout, CListLoginData* logins, char* path, char* startup,
                       char* description);
// Into the records. A string without "Protocols" or "Ports" leaves those records'
// masks, respectively sets the short form's port. True when the address item holds an
// address afterwards.
bool ParseDeviceParamRecords(const char* items, DeviceParamAddress* address, DeviceParamProtocols* protocols,
                             DeviceParamPorts* ports, uint32_t* timeout, CListLoginData* logins, char* path,
                             char* startup, char* description);

// Administrator ":" password with the quotes of either part removed into out (at least
// strlen(text) + 1 characters); returns the administrator's length, 0 without one.
int SplitAdminPassword(const char* text, char* out);
// "administrator:password", or the password alone, into out (LOGIN_JOINED_SIZE);
// adminLength (may be null) receives the administrator's length. True when not empty.
bool xDlgJoinAdminPassword(const char* administrator, const char* password, char* out, int* adminLength);
