// Mapping tables and the user's number format (see umapping.h).
#include "util/umapping.h"

#include <cstring>

#include "util/uresource.h"

// Translates keys by searching constant record arrays from the front, and builds a number format
// from the user's locale. Each CMapping constructor sets one record pointer and the count, and a
// lookup looks only at the pointers for its key type, so a table asked with the other type answers
// false. Texts come back either as a pointer into the record or loaded into the caller's buffer,
// so the caller must read the result through *text.
HINSTANCE CMapping::Module() const
{
    return m_module ? m_module : GetModuleHandleA(nullptr);
}

// Writes the terminator whatever the size, so *text must be null or point to at least one writable
// byte. After a hit on a text record it points to the record's own text and must be set anew
// before the next lookup.
static void Empty(char** text)
{
    if (text && *text)
        **text = 0;
}

static int BufferSize(size_t size)
{
    // A plain cast of a larger size could turn negative or lose its high bits.
    return size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size);
}

bool CMapping::IntToInt(int32_t key, int32_t* value) const
{
    if (value)
        *value = 0;
    for (size_t i = 0; m_intInt && i < m_count; ++i) {
        if (m_intInt[i].key == key) {
            if (value)
                *value = m_intInt[i].value;
            return true;
        }
    }
    return false;
}

bool CMapping::IntToText(int32_t key, char** text, size_t size) const
{
    Empty(text);
    if (m_intStr) {
        for (size_t i = 0; i < m_count; ++i) {
            if (m_intStr[i].key == key) {
                if (text)
                    *text = const_cast<char*>(m_intStr[i].value);
                return true;
            }
        }
        return false;
    }
    for (size_t i = 0; m_intRes && i < m_count; ++i) {
        if (m_intRes[i].key == key) {
            // Without a usable buffer nothing is loaded, yet the result is true: it tells that the
            // key exists, not that a string was loaded.
            if (text && *text && size)
                xUtilLoadString(Module(), m_intRes[i].stringId, *text, BufferSize(size));
            return true;
        }
    }
    return false;
}

bool CMapping::TextToInt(const char* text, int32_t* value) const
{
    if (value)
        *value = 0;
    for (size_t i = 0; text && m_strInt && i < m_count; ++i) {
        if (std::strcmp(m_strInt[i].key, text) == 0) {
            if (value)
                *value = m_strInt[i].value;
            return true;
        }
    }
    return false;
}

bool CMapping::TextToText(const char* key, char** text, size_t size) const
{
    Empty(text);
    if (!key)
        return false;
    if (m_strStr) {
        for (size_t i = 0; i < m_count; ++i) {
            if (std::strcmp(m_strStr[i].key, key) == 0) {
                if (text)
                    *text = const_cast<char*>(m_strStr[i].value);
                return true;
            }
        }
        return false;
    }
    for (size_t i = 0; m_strRes && i < m_count; ++i) {
        if (std::strcmp(m_strRes[i].key, key) == 0) {
            if (text && *text && size)
                xUtilLoadString(Module(), m_strRes[i].stringId, *text, BufferSize(size));
            return true;
        }
    }
    return false;
}

bool CMapping::TypedValueToText(const VarValue& value, char** text, size_t size) const
{
    switch (value.type) {
    // The number is compared as signed, so 0xffffffff matches a record with key -1.
    case VAR_UINT32: return IntToText(static_cast<int32_t>(value.u.num), text, size);
    case VAR_STRING: return TextToText(value.u.str, text, size);
    default: Empty(text); return false;
    }
}

CNumberFormat::CNumberFormat(unsigned decimals)
{
    m_decimal[0] = m_thousand[0] = 0;
    if (!GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, m_decimal, sizeof(m_decimal)))
        std::strcpy(m_decimal, ".");
    if (!GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, m_thousand, sizeof(m_thousand)))
        std::strcpy(m_thousand, ",");
    // With one decimal and the separators "." and ",", -1234.5 becomes "-1,234.5".
    m_format.NumDigits = decimals;
    m_format.LeadingZero = 1;
    m_format.Grouping = 3;
    // The format points into this object's own buffers, so what Get returns is usable only while
    // the object lives.
    m_format.lpDecimalSep = m_decimal;
    m_format.lpThousandSep = m_thousand;
    m_format.NegativeOrder = 1;
}

CNumberFormat::CNumberFormat(const CNumberFormat& other)
{
    *this = other;
}

CNumberFormat& CNumberFormat::operator=(const CNumberFormat& other)
{
    if (this != &other) {
        std::memcpy(m_decimal, other.m_decimal, sizeof(m_decimal));
        std::memcpy(m_thousand, other.m_thousand, sizeof(m_thousand));
        m_format = other.m_format;
        // The structure copy brought over pointers to the other object's buffers, which would
        // dangle once that object is gone.
        m_format.lpDecimalSep = m_decimal;
        m_format.lpThousandSep = m_thousand;
    }
    return *this;
}
