// Typed values for test tables: numbers, texts, octet strings and addresses.
#pragma once
#include <cstdint>
#include <vector>
#include "util/VarValue.h"

inline VarValue Num(uint32_t n)
{
    VarValue v;
    v.SetNumber(n);
    return v;
}
inline VarValue Num64(uint64_t n)
{
    VarValue v;
    v.SetNumber64(n);
    return v;
}
// A C string carries no length, so the text ends at its first zero byte; bytes with a zero in them
// have to go through Oct().
inline VarValue Text(const char* s)
{
    VarValue v;
    v.SetText(s);
    return v;
}
inline VarValue Oct(std::vector<uint8_t> b)
{
    VarValue v;
    // An empty list passes length 0, and data() may then be null.
    v.SetOctets(b.data(), static_cast<uint32_t>(b.size()));
    return v;
}
inline VarValue Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    const uint8_t bytes[4] = {a, b, c, d};
    VarValue v;
    v.SetIpAddr(bytes);
    return v;
}
