// Software features of a found device: the feature word and the elements of its
// "FEATURE-LIST:" lines, rebuilt after each parse. Portable: no Windows header.
#pragma once
#include <cstdint>

#include "util/ulist.h"

class CCompatibleIDs;

enum FeatureType : uint32_t {
    FEATURE_TYPE_NONE = 0,
    FEATURE_TYPE_F = 1,
    FEATURE_TYPE_X = 2,
    FEATURE_TYPE_H = 3,
    FEATURE_TYPE_T = 4,
    FEATURE_TYPE_I = 5,
};

// Compare modes of the element list.
enum FeatureCompareMode : uint32_t {
    FEATURE_CMP_ID = 0,             // same ID
    FEATURE_CMP_ALL = 1,            // ID, value, type, fourth, fifth value and first text
    FEATURE_CMP_ID_FOURTH = 2,      // same ID and fourth value
};

struct FeatureSubRecord {
    char text[64];
    uint32_t first;
    uint32_t second;
    UTIL_LIST* list;  // FeatureElement copies
};

struct FeatureElement {
    uint32_t id;
    char text1[64];
    char text2[64];
    uint32_t type;
    uint32_t valueLow;
    uint32_t valueHigh;
    uint32_t fourth;
    uint32_t fifth;
    FeatureSubRecord sub;
    uint32_t one;
    uint32_t zero;
    UTIL_LIST* children;  // FeatureElement copies
};

// Type of the first letter of a type text (F, X, H, T, I); FEATURE_TYPE_NONE otherwise.
uint32_t FeatureTypeFromLetter(const char* typeText);

// An empty element with ID id and type F (lists not created).
void FeatureElementInit(FeatureElement* element, uint32_t id);

class CFeatures {
public:
    CFeatures();
    ~CFeatures();
    CFeatures(const CFeatures&) = delete;
    CFeatures& operator=(const CFeatures&) = delete;

    // Appends a copy; false (nothing added) for a typeless element, one whose ID and
    // fourth value are present already, or when memory is short.
    bool Add(const FeatureElement& element);
    bool AddElement(uint32_t id, const char* typeText, uint32_t valueLow, uint32_t valueHigh,
                    uint32_t fourth, uint32_t fifth);
    // byWord: the ID's bits meet the feature word; else an element with that ID exists.
    bool Has(uint32_t id, bool byWord) const;
    // Rebuilds this set from the parsed one (whose elements it takes), the firmware
    // version, the compatible IDs and the country code.
    void Compose(CFeatures* parsed, const char* version, const CCompatibleIDs* ids,
                 uint32_t countryCode);
    void Clear();

    uint32_t Count() const { return xUtilListCount(m_list); }
    const FeatureElement* Get(uint32_t index) const;
    UTIL_LIST* List() { return m_list; }

    uint32_t word;

private:
    UTIL_LIST* m_list;
};

// One element from a "FEATURE-LIST:" value ("ID/type/value/fourth/fifth", hexadecimal)
// into features; false when nothing was added.
bool ParseFeatureList(const char* value, CFeatures* features);
