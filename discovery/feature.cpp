// Feature word and feature elements of a found device, and their rebuild after a parse.
#include "discovery/feature.h"

#include <cstdlib>
#include <cstring>

#include "discovery/CCompatibleIDs.h"
#include "util/ustring.h"
#include "util/utrace.h"

// Holds a 32-bit word and an owned list of feature elements, and answers lookups against either.
// ParseFeatureList cuts one slash-separated value into an element and passes it to CFeatures::Add,
// which refuses typeless and duplicate elements and stores a deep copy. Once a whole text has been
// read, Compose moves the parsed elements into the target set and adds those derived from version,
// compatible IDs and country code. The list carries its own destroy and compare callbacks, so
// elements must come from malloc.
UTIL_TRACE_MODULE("feature.cpp", "UtilCpp")

uint32_t FeatureTypeFromLetter(const char* typeText)
{
    switch (typeText ? typeText[0] : 0) {
    case 'F': return FEATURE_TYPE_F;
    case 'X': return FEATURE_TYPE_X;
    case 'H': return FEATURE_TYPE_H;
    case 'T': return FEATURE_TYPE_T;
    case 'I': return FEATURE_TYPE_I;
    default: return FEATURE_TYPE_NONE;
    }
}

void FeatureElementInit(FeatureElement* element, uint32_t id)
{
    std::memset(element, 0, sizeof(*element));
    element->id = id;
    element->type = FEATURE_TYPE_F;
    element->one = 1;
}

static void gDestroyElement(void* data);

// Returns 0 for a match and 1 otherwise, without any ordering, so it suits searching but not
// sorting. An unknown mode compares the ID alone.
static int gCompareElement(const void* data, const void* key, uint32_t mode)
{
    const FeatureElement* a = static_cast<const FeatureElement*>(data);
    const FeatureElement* b = static_cast<const FeatureElement*>(key);
    bool same = a->id == b->id;
    if (mode == FEATURE_CMP_ID_FOURTH)
        same = same && a->fourth == b->fourth;
    else if (mode == FEATURE_CMP_ALL)
        same = same && a->valueLow == b->valueLow && a->valueHigh == b->valueHigh &&
               a->type == b->type && a->fourth == b->fourth && a->fifth == b->fifth &&
               std::strcmp(a->text1, b->text1) == 0;
    return same ? 0 : 1;
}

static UTIL_LIST* NewElementList()
{
    UTIL_LIST* list = xUtilListSetDestroyFn(xUtilListCreate(), gDestroyElement);
    xUtilListSetCompareFn(list, gCompareElement);
    return list;
}

static FeatureElement* CopyElement(const FeatureElement& source);

// Copies of every element of source into a new list; null when source is null.
static UTIL_LIST* CopyElementList(const UTIL_LIST* source, bool* ok)
{
    // A null source is not a failure: ok stays as it was, and the copy has no list either.
    if (!source)
        return nullptr;
    UTIL_LIST* list = NewElementList();
    if (!list) {
        *ok = false;
        return nullptr;
    }
    for (UTIL_LIST_NODE* n = source->head; n; n = n->next) {
        FeatureElement* copy = CopyElement(*static_cast<const FeatureElement*>(n->data));
        if (!copy || !xUtilListAppend(list, copy)) {
            // The loop goes on after a failure; ok stays false, and CopyElement then discards the
            // partial result.
            gDestroyElement(copy);
            *ok = false;
        }
    }
    return list;
}

static FeatureElement* CopyElement(const FeatureElement& source)
{
    FeatureElement* copy = static_cast<FeatureElement*>(std::malloc(sizeof(FeatureElement)));
    if (!copy)
        return nullptr;
    *copy = source;
    bool ok = true;
    // The struct assignment above also copied the source's list pointers. Both must be replaced
    // before gDestroyElement can run, or it would free lists the source still owns; hence children
    // is copied even when sub.list failed.
    copy->sub.list = CopyElementList(source.sub.list, &ok);
    copy->children = CopyElementList(source.children, &ok);
    if (!ok) {
        gDestroyElement(copy);
        return nullptr;
    }
    return copy;
}

static void gDestroyElement(void* data)
{
    FeatureElement* element = static_cast<FeatureElement*>(data);
    if (!element)
        return;
    xUtilListDestroy(element->sub.list);
    xUtilListDestroy(element->children);
    std::free(element);
}

CFeatures::CFeatures() : word(0), m_list(NewElementList()) {}

CFeatures::~CFeatures()
{
    xUtilListDestroy(m_list);
}

void CFeatures::Clear()
{
    xUtilListClear(m_list);
    word = 0;
}

bool CFeatures::Add(const FeatureElement& element)
{
    if (element.type == FEATURE_TYPE_NONE) {
        XTRACE("CFeatures::Add", "Element %u has no type\n", element.id);
        return false;
    }
    // The first element with a given ID and fourth value wins; later ones are dropped.
    if (xUtilListFind(m_list, &element, FEATURE_CMP_ID_FOURTH))
        return false;
    FeatureElement* copy = CopyElement(element);
    if (!copy || !xUtilListAppend(m_list, copy)) {
        gDestroyElement(copy);
        return false;
    }
    return true;
}

bool CFeatures::AddElement(uint32_t id, const char* typeText, uint32_t valueLow, uint32_t valueHigh,
                           uint32_t fourth, uint32_t fifth)
{
    FeatureElement element;
    FeatureElementInit(&element, id);
    element.type = FeatureTypeFromLetter(typeText);
    element.valueLow = valueLow;
    element.valueHigh = valueHigh;
    element.fourth = fourth;
    element.fifth = fifth;
    return Add(element);
}

bool CFeatures::Has(uint32_t id, bool byWord) const
{
    // One common bit is enough: ID 6 matches a word of 2.
    if (byWord)
        return (id & word) != 0;
    FeatureElement key;
    FeatureElementInit(&key, id);
    return xUtilListFind(m_list, &key, FEATURE_CMP_ID) != nullptr;
}

const FeatureElement* CFeatures::Get(uint32_t index) const
{
    return static_cast<const FeatureElement*>(xUtilListGetAt(m_list, index));
}

void CFeatures::Compose(CFeatures* parsed, const char* version, const CCompatibleIDs* ids,
                        uint32_t countryCode)
{
    xUtilListClear(m_list);
    word = parsed ? parsed->word : 0;
    // Below 7.60 the set keeps the word but has no elements.
    if (!xUtilVersionAtLeast(version, 7, 60, 0))
        return;
    if (parsed && parsed != this)
        xUtilListMove(m_list, parsed->m_list);
    if ((word & 0x400) && ids && ids->Match(32) == 1)
        AddElement(0x80000400u, "F", 0, 0, 0, 0);
    if (xUtilVersionAtLeast(version, 8, 78, 0) && Has(0x80000000u, false) && countryCode != 0) {
        // Country code 276 (0x114), for example, adds the ID 0x80000114.
        AddElement(countryCode + 0x80000000u, "F", 0, 0, 0, 0);
        if (countryCode == 124 || countryCode == 840)
            word |= 0x8000000u;
        // Applies from 8.78 up to, but not including, 9.0. Just the first letter of "Fix" counts,
        // which gives type F.
        if (countryCode == 376 && !xUtilVersionAtLeast(version, 9, 0, 0))
            AddElement(38, "Fix", 0, 0, 0, 0);
    }
}

bool ParseFeatureList(const char* value, CFeatures* features)
{
    if (!value || !*value || !features)
        return false;
    // The split overwrites slashes with zeros, so it works on a copy, which holds at most 63
    // characters.
    char copy[64];
    xUtilStrCpySafe(copy, sizeof(copy), value);
    FeatureElement element;
    FeatureElementInit(&element, 0xFFFFFFFFu);
    char* field = copy;
    for (int index = 1; field; ++index) {
        char* slash = std::strchr(field, '/');
        if (slash)
            *slash = 0;
        // An empty field still advances the index but keeps its default. "2A//100000005" gives ID
        // 0x2A, type F, valueLow 5 and valueHigh 1.
        if (*field) {
            uint64_t number = xUtilStrToUInt64(field, 16);
            switch (index) {
            case 1: element.id = static_cast<uint32_t>(number); break;
            // An unknown letter yields FEATURE_TYPE_NONE, which makes Add refuse the element at
            // the end.
            case 2: element.type = FeatureTypeFromLetter(field); break;
            case 3:
                element.valueLow = static_cast<uint32_t>(number);
                element.valueHigh = static_cast<uint32_t>(number >> 32);
                break;
            case 4: element.fourth = static_cast<uint32_t>(number); break;
            case 5: element.fifth = static_cast<uint32_t>(number); break;
            default: break;
            }
        }
        field = slash ? slash + 1 : nullptr;
    }
    return features->Add(element);
}
