// Compatible hardware IDs of a found device: a list of ID and mask entries read from
// the "Compatible-IDs:" line of its sysinfo text. Portable: no Windows header.
#pragma once
#include <cstddef>
#include <cstdint>

#include "util/ulist.h"

namespace CCompatibleIDs_ {

// What a malformed list item becomes: it matches nothing and describes nothing.
class CID {
public:
    CID() = default;
    virtual ~CID();
    CID(const CID&) = delete;
    CID& operator=(const CID&) = delete;

    virtual bool Matches(uint32_t id) const;
    // Appends the entry's description to text (size bytes); false when it does not fit.
    virtual bool Describe(char* text, size_t size) const;

    int32_t kind = 0;
    uint8_t ownsText = 0;
    char* text = nullptr;
};

// An ID value with its mask: an ID matches when ID AND mask equals the value.
class CID_Mask : public CID {
public:
    CID_Mask(uint16_t value, uint16_t mask, uint16_t third);
    bool Matches(uint32_t id) const override;
    bool Describe(char* text, size_t size) const override;

    uint16_t value;
    uint16_t mask;
    uint16_t combined;  // value | mask | the item's third number
};

}  // namespace CCompatibleIDs_

// Appends the descriptions of the bits of an ID value; false when a text did not fit.
bool DescribeCompatibleBits(uint32_t value, char* text, size_t size);
// Appends word after ", " (none when text is empty) unless it is there already;
// false, text unchanged, when the result would not fit in size bytes.
bool AppendDescription(char* text, size_t size, const char* word);

class CCompatibleIDs {
public:
    CCompatibleIDs();
    ~CCompatibleIDs();
    CCompatibleIDs(const CCompatibleIDs&) = delete;
    CCompatibleIDs& operator=(const CCompatibleIDs&) = delete;

    // Appends one entry per ";"-separated item; false for an empty text or when an
    // entry could not be added (the others are kept).
    bool Parse(const char* text);
    // 1 an entry matches; -1 none does; -2 (id not 0) or 0 (id 0) for an empty list;
    // -3 for id 0 and a list with entries.
    int Match(uint32_t id) const;
    // Empties this list and moves the other's entries into it.
    void TakeOver(CCompatibleIDs* other);

    uint32_t Count() const { return xUtilListCount(m_list); }
    const CCompatibleIDs_::CID* Get(uint32_t index) const;

private:
    UTIL_LIST* m_list;
};
