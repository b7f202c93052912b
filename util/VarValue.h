// Tagged value of the monitoring engine: void, 32-bit and 64-bit numbers, IPv4 address,
// text or octet string. The holder owns the heap part of texts and octet strings and
// copies it when the value is copied.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

enum VarType : int32_t {
    VAR_VOID = 0,
    VAR_UINT32 = 1,
    VAR_UINT64 = 2,  // low and high 32-bit words
    VAR_IPADDR = 3,  // four bytes in network order
    VAR_STRING = 4,  // heap text, NUL-terminated
    VAR_OCTETS = 5,  // heap VarOctets
};

// Length and heap copy of the bytes of an octet string.
struct VarOctets {
    uint32_t length;
    uint8_t* bytes;
};

// Fills o with length and a heap copy of bytes (bytes may be null only for length 0).
// False, with o empty, when the copy cannot be made.
inline bool VarOctetsInit(VarOctets& o, uint32_t length, const void* bytes)
{
    o.length = 0;
    o.bytes = static_cast<uint8_t*>(std::malloc(length ? length : 1));
    if (!o.bytes)
        return false;
    if (length)
        std::memcpy(o.bytes, bytes, length);
    o.length = length;
    return true;
}

inline void VarOctetsFree(VarOctets& o)
{
    std::free(o.bytes);
    o.bytes = nullptr;
    o.length = 0;
}

struct VarValue {
    VarType type;
    uint32_t reserved;  // keeps the value at 16 bytes on 32-bit and 64-bit builds
    union {
        uint32_t num;
        struct {
            uint32_t low;
            uint32_t high;
        } num64;
        uint8_t ip[4];
        char* str;
        VarOctets* octets;
    } u;

    VarValue() : type(VAR_VOID), reserved(0) { u.num64.low = u.num64.high = 0; }
    ~VarValue() { Clear(); }
    VarValue(const VarValue& other) : VarValue() { CopyFrom(other); }
    VarValue(VarValue&& other) noexcept : type(other.type), reserved(0), u(other.u)
    {
        other.type = VAR_VOID;
        other.u.num64.low = other.u.num64.high = 0;
    }
    VarValue& operator=(const VarValue& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    VarValue& operator=(VarValue&& other) noexcept
    {
        if (this != &other) {
            Clear();
            type = other.type;
            u = other.u;
            other.type = VAR_VOID;
            other.u.num64.low = other.u.num64.high = 0;
        }
        return *this;
    }

    // Frees the heap part and makes the value void.
    void Clear()
    {
        if (type == VAR_STRING) {
            std::free(u.str);
        } else if (type == VAR_OCTETS && u.octets) {
            VarOctetsFree(*u.octets);
            std::free(u.octets);
        }
        type = VAR_VOID;
        u.num64.low = u.num64.high = 0;
    }

    // Copies other with a fresh heap part; false (value void) when memory runs out.
    bool CopyFrom(const VarValue& other)
    {
        switch (other.type) {
        case VAR_STRING: return SetText(other.u.str ? other.u.str : "");
        case VAR_OCTETS:
            return other.u.octets ? SetOctets(other.u.octets->bytes, other.u.octets->length)
                                  : SetOctets(nullptr, 0);
        case VAR_UINT32:
        case VAR_UINT64:
        case VAR_IPADDR:
            Clear();
            type = other.type;
            u = other.u;
            return true;
        default: Clear(); return true;
        }
    }

    void SetNumber(uint32_t n)
    {
        Clear();
        type = VAR_UINT32;
        u.num = n;
    }
    // Kind 2 with the two words, even when the high word is 0.
    void SetNumber64(uint64_t n)
    {
        Clear();
        type = VAR_UINT64;
        u.num64.low = static_cast<uint32_t>(n);
        u.num64.high = static_cast<uint32_t>(n >> 32);
    }
    // Address given as four bytes in network order.
    void SetIpAddr(const uint8_t bytes[4])
    {
        Clear();
        type = VAR_IPADDR;
        std::memcpy(u.ip, bytes, 4);
    }
    // Copies len characters of text (all of it when len is SIZE_MAX).
    bool SetText(const char* text, size_t len = SIZE_MAX)
    {
        if (!text)
            text = "";
        if (len == SIZE_MAX)
            len = std::strlen(text);
        char* copy = static_cast<char*>(std::malloc(len + 1));
        Clear();
        if (!copy)
            return false;
        std::memcpy(copy, text, len);
        copy[len] = 0;
        type = VAR_STRING;
        u.str = copy;
        return true;
    }
    bool SetOctets(const void* bytes, uint32_t length)
    {
        VarOctets* o = static_cast<VarOctets*>(std::malloc(sizeof(VarOctets)));
        if (o && !VarOctetsInit(*o, length, bytes)) {
            std::free(o);
            o = nullptr;
        }
        Clear();
        if (!o)
            return false;
        type = VAR_OCTETS;
        u.octets = o;
        return true;
    }

    bool IsVoid() const { return type == VAR_VOID; }
    // Number of kinds 1 and 2, else 0.
    uint64_t Number64() const
    {
        if (type == VAR_UINT32)
            return u.num;
        if (type == VAR_UINT64)
            return (static_cast<uint64_t>(u.num64.high) << 32) | u.num64.low;
        return 0;
    }
    // Address of kind 3 in host order, else 0.
    uint32_t IpHostOrder() const
    {
        if (type != VAR_IPADDR)
            return 0;
        return (static_cast<uint32_t>(u.ip[0]) << 24) | (static_cast<uint32_t>(u.ip[1]) << 16) |
               (static_cast<uint32_t>(u.ip[2]) << 8) | u.ip[3];
    }
    // Text of kind 4, else null.
    const char* Text() const { return type == VAR_STRING ? u.str : nullptr; }
    // Octet string of kind 5, else null.
    const VarOctets* Octets() const { return type == VAR_OCTETS ? u.octets : nullptr; }
};

static_assert(sizeof(VarValue) == 16, "VarValue is a 16-byte value");
