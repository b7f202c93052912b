// Compatible hardware IDs: parsing of the ID list, matching and descriptions.
#include "discovery/CCompatibleIDs.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "util/ustring.h"
#include "util/utrace.h"

UTIL_TRACE_MODULE("CCompatibleIDs.cpp", "Lib.UtilCpp")

namespace CCompatibleIDs_ {

// A text held here is given back with free, so with ownsText set it must come from malloc or its
// kin.
CID::~CID()
{
    if (ownsText)
        std::free(text);
}

bool CID::Matches(uint32_t) const
{
    return false;
}

bool CID::Describe(char* buffer, size_t size) const
{
    if (buffer && size)
        buffer[0] = 0;
    return true;
}

CID_Mask::CID_Mask(uint16_t v, uint16_t m, uint16_t third)
    : value(v), mask(m), combined(static_cast<uint16_t>(v | m | third))
{
    kind = 1;
}

// The mask picks the bits that count: value 0x4 with mask 0xC accepts 0x5 (0x5 & 0xC is 0x4) and
// refuses 0xD. A value with a bit outside its mask matches no ID.
bool CID_Mask::Matches(uint32_t id) const
{
    return (id & mask) == value;
}

bool CID_Mask::Describe(char* buffer, size_t size) const
{
    return DescribeCompatibleBits(value, buffer, size);
}

}  // namespace CCompatibleIDs_

using CCompatibleIDs_::CID;
using CCompatibleIDs_::CID_Mask;

bool AppendDescription(char* text, size_t size, const char* word)
{
    if (!text || !word || !size)
        return false;
    // A hit counts only when the text ends or a comma follows it, so "ADSL 2" would not be taken
    // as present inside "ADSL 2+".
    size_t wordLen = std::strlen(word);
    for (const char* p = std::strstr(text, word); p; p = std::strstr(p + 1, word)) {
        char after = p[wordLen];
        if (after == 0 || after == ',')
            return true;
    }
    // Adding "Annex A" to "ADSL 1" needs 6 + 2 + 7 + 1 = 16 bytes, the last one for the
    // terminating zero.
    size_t len = std::strlen(text);
    size_t sep = len ? 2 : 0;
    if (len + sep + wordLen + 1 > size)
        return false;
    if (sep)
        std::memcpy(text + len, ", ", 2);
    std::memcpy(text + len + sep, word, wordLen + 1);
    return true;
}

bool DescribeCompatibleBits(uint32_t value, char* text, size_t size)
{
    // The four words apply only with bit 0x10 clear and a low bit set: 0x5 gives "ADSL 1, Annex
    // A", while 0x20 alone gives "Common Criteria".
    if ((value & 0x10) || !(value & 0xF)) {
        if (!(value & 0x10) && (value & 0x20))
            AppendDescription(text, size, "Common Criteria");
        return true;
    }
    static const struct {
        uint32_t bit;
        const char* word;
    } names[] = {{0x4, "ADSL 1"}, {0x8, "ADSL 2+"}, {0x1, "Annex A"}, {0x2, "Annex B"}};
    bool ok = true;
    // A word that does not fit leaves the text as it was, and the loop goes on because a later,
    // shorter word may still fit.
    for (const auto& n : names)
        if ((value & n.bit) && !AppendDescription(text, size, n.word))
            ok = false;
    return ok;
}

static void gDestroyCID(void* data)
{
    delete static_cast<CID*>(data);
}

CCompatibleIDs::CCompatibleIDs() : m_list(xUtilListSetDestroyFn(xUtilListCreate(), gDestroyCID)) {}

CCompatibleIDs::~CCompatibleIDs()
{
    xUtilListDestroy(m_list);
}

// One number of an item by C rules, as 16 bits; false when none starts at p.
static bool ReadItemNumber(const char*& p, uint16_t& number)
{
    char* end = nullptr;
    // Base 0 takes 0x as hexadecimal and a leading 0 as octal; the cast then keeps the low 16
    // bits, so 0x12345 becomes 0x2345.
    unsigned long v = std::strtoul(p, &end, 0);
    if (end == p)
        return false;
    number = static_cast<uint16_t>(v);
    p = end;
    return true;
}

bool CCompatibleIDs::Parse(const char* text)
{
    if (!text || !*text)
        return false;
    // The tokenizer gets a writable copy, as the caller's text is const.
    char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    if (!copy)
        return false;
    std::strcpy(copy, text);
    bool ok = true;
    char* cursor = copy;
    for (char* item = xUtilStrTok(&cursor, ";", nullptr); item;
         item = xUtilStrTok(&cursor, ";", nullptr)) {
        uint16_t numbers[3] = {0, 0, 0};
        const char* p = item;
        bool wellFormed = ReadItemNumber(p, numbers[0]);
        for (int i = 1; wellFormed && i < 3 && *p == ':'; ++i) {
            ++p;
            wellFormed = ReadItemNumber(p, numbers[i]);
        }
        // Text left after the third number, or after a number without a colon, makes the item
        // malformed: "1:2:3:4" becomes a plain CID.
        wellFormed = wellFormed && *p == 0;
        CID* entry = nullptr;
        // Without a mask, or with mask 0, the value is its own mask: "0x6" then matches any ID
        // that has both bits 0x4 and 0x2 set.
        if (wellFormed)
            entry = new (std::nothrow)
                CID_Mask(numbers[0], numbers[1] ? numbers[1] : numbers[0], numbers[2]);
        else
            entry = new (std::nothrow) CID();
        // An entry the list did not take still belongs to this method and is deleted here; the
        // loop goes on with the next item.
        if (!entry || !xUtilListAppend(m_list, entry)) {
            delete entry;
            XTRACE("CCompatibleIDs::Parse", "Could not add CompatibleID(%u,%u,%u)", numbers[0],
                   numbers[1], numbers[2]);
            ok = false;
        }
    }
    std::free(copy);
    return ok;
}

int CCompatibleIDs::Match(uint32_t id) const
{
    if (xUtilListCount(m_list) == 0)
        return id ? -2 : 0;
    if (id == 0)
        return -3;
    for (UTIL_LIST_NODE* n = m_list->head; n; n = n->next)
        if (static_cast<const CID*>(n->data)->Matches(id))
            return 1;
    return -1;
}

void CCompatibleIDs::TakeOver(CCompatibleIDs* other)
{
    xUtilListClear(m_list);
    if (other && other != this)
        xUtilListMove(m_list, other->m_list);
}

const CID* CCompatibleIDs::Get(uint32_t index) const
{
    return static_cast<const CID*>(xUtilListGetAt(m_list, index));
}
