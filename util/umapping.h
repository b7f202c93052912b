// Static tables that translate numbers and texts into numbers, texts or string
// resources (CMapping with its record classes), and the user's number format.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "util/VarValue.h"

class CMapIntInt {
public:
    CMapIntInt(int32_t key, int32_t value) : key(key), value(value) {}
    virtual ~CMapIntInt() {}
    int32_t key;
    int32_t value;
};

class CMapIntStr {
public:
    CMapIntStr(int32_t key, const char* value) : key(key), value(value) {}
    virtual ~CMapIntStr() {}
    int32_t key;
    const char* value;
};

class CMapStrInt {
public:
    CMapStrInt(const char* key, int32_t value) : key(key), value(value) {}
    virtual ~CMapStrInt() {}
    const char* key;
    int32_t value;
};

class CMapStrStr {
public:
    CMapStrStr(const char* key, const char* value) : key(key), value(value) {}
    virtual ~CMapStrStr() {}
    const char* key;
    const char* value;
};

class CMapIntStrResource {
public:
    CMapIntStrResource(int32_t key, unsigned stringId) : key(key), stringId(stringId) {}
    virtual ~CMapIntStrResource() {}
    int32_t key;
    unsigned stringId;
};

class CMapStrStrResource {
public:
    CMapStrStrResource(const char* key, unsigned stringId) : key(key), stringId(stringId) {}
    virtual ~CMapStrStrResource() {}
    const char* key;
    unsigned stringId;
};

// One integer-keyed and at most one text-keyed kind of records, sharing the count.
// Resource strings come from module (the program itself when null).
class CMapping {
public:
    CMapping(const CMapIntInt* records, size_t count) : m_intInt(records), m_count(count) {}
    CMapping(const CMapIntStr* records, size_t count) : m_intStr(records), m_count(count) {}
    CMapping(const CMapStrInt* records, size_t count) : m_strInt(records), m_count(count) {}
    CMapping(const CMapStrStr* records, size_t count) : m_strStr(records), m_count(count) {}
    CMapping(const CMapIntStrResource* records, size_t count, HINSTANCE module = nullptr)
        : m_intRes(records), m_count(count), m_module(module) {}
    CMapping(const CMapStrStrResource* records, size_t count, HINSTANCE module = nullptr)
        : m_strRes(records), m_count(count), m_module(module) {}
    template <typename Record, size_t N>
    explicit CMapping(const Record (&records)[N]) : CMapping(records, N) {}
    virtual ~CMapping() {}

    // Value of the first record with key; false and 0 when absent.
    bool IntToInt(int32_t key, int32_t* value) const;
    // *text is emptied first; a text record replaces the pointer by its own text, a
    // resource record loads its string into the caller's buffer (size bytes).
    // False when absent.
    bool IntToText(int32_t key, char** text, size_t size) const;
    // First record whose key equals text exactly; false and 0 when absent.
    bool TextToInt(const char* text, int32_t* value) const;
    bool TextToText(const char* key, char** text, size_t size) const;
    // Kind 1 by number, kind 4 by text; other kinds give the empty text and false.
    bool TypedValueToText(const VarValue& value, char** text, size_t size) const;

private:
    HINSTANCE Module() const;

    const CMapIntInt* m_intInt = nullptr;
    const CMapIntStr* m_intStr = nullptr;
    const CMapStrInt* m_strInt = nullptr;
    const CMapStrStr* m_strStr = nullptr;
    const CMapIntStrResource* m_intRes = nullptr;
    const CMapStrStrResource* m_strRes = nullptr;
    size_t m_count = 0;
    HINSTANCE m_module = nullptr;
};

// Number format of the user's locale for GetNumberFormatA: leading zero, grouping 3,
// negative order 1, the user's decimal and thousand separators.
class CNumberFormat {
public:
    CNumberFormat() : CNumberFormat(1) {}
    explicit CNumberFormat(unsigned decimals);
    CNumberFormat(const CNumberFormat& other);
    CNumberFormat& operator=(const CNumberFormat& other);
    NUMBERFMTA* Get() { return &m_format; }

private:
    NUMBERFMTA m_format;
    char m_decimal[16];
    char m_thousand[16];
};
