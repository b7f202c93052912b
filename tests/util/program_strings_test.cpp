// The program's string tables: every string exists in English and German with the same
// printf conversions, language-neutral names load in both languages.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "resids.h"
#include "app/common/ZmCore_res.h"
#include "util/uresource.h"

namespace {

// One language's texts, keyed by string id.
typedef std::map<unsigned, std::wstring> Strings;

// Collects one block of the string table in one language. Windows stores strings in blocks of 16,
// and block n holds the ids from (n - 1) * 16, so block 2 covers 16 to 31.
BOOL CALLBACK gLanguage(HMODULE module, LPCSTR type, LPCSTR name, WORD language, LONG_PTR param)
{
    auto* all = reinterpret_cast<std::map<WORD, Strings>*>(param);
    HRSRC res = FindResourceExA(module, type, name, language);
    const WCHAR* p = static_cast<const WCHAR*>(LockResource(LoadResource(module, res)));
    unsigned first = (static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name)) - 1) * 16;
    // The entries carry no ids, so the position in the block gives the id, and each entry has to
    // be stepped over even when it is empty. A block that failed to load gives a null pointer and
    // adds nothing.
    for (unsigned i = 0; p && i < 16; ++i) {
        // An entry is a length word followed by that many characters without a terminator. Length
        // 0 marks an id without text and stays out of the map, so that the later lookups see it as
        // missing.
        if (*p)
            (*all)[language][first + i] = std::wstring(p + 1, *p);
        p += 1 + *p;
    }
    // Returning TRUE keeps the enumeration going; FALSE would end it early and hide strings.
    return TRUE;
}

BOOL CALLBACK gBlock(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param)
{
    EnumResourceLanguagesA(module, type, name, gLanguage, param);
    return TRUE;
}

// The printf conversions of a text, in order.
std::vector<std::wstring> Conversions(const std::wstring& s)
{
    std::vector<std::wstring> out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != L'%')
            continue;
        size_t j = i + 1;
        // Flags, width, precision and size prefixes belong to the conversion, so "%-5d of %s"
        // yields "%-5d" and "%s".
        while (j < s.size() && wcschr(L"-+ #0123456789.*lhI", s[j]))
            ++j;
        // A percent sign with no conversion letter before the end of the text is dropped.
        if (j < s.size())
            out.push_back(s.substr(i, j - i + 1));
        // Continuing behind the conversion letter keeps the second sign of "%%" from starting
        // another conversion.
        i = j;
    }
    return out;
}

std::map<WORD, Strings> AllStrings()
{
    std::map<WORD, Strings> all;
    EnumResourceNamesA(GetModuleHandleA(nullptr), RT_STRING, gBlock, reinterpret_cast<LONG_PTR>(&all));
    return all;
}

TEST(ProgramStrings, EnglishAndGermanMatch)
{
    std::map<WORD, Strings> all = AllStrings();
    // Indexing creates an empty map for a language that is absent, which is why English is checked
    // for being empty. The references stay valid when all[0] adds an entry later, because std::map
    // does not move its elements.
    const Strings& en = all[1033];
    const Strings& de = all[1031];
    ASSERT_FALSE(en.empty());
    for (const auto& e : en) {
        auto g = de.find(e.first);
        ASSERT_NE(de.end(), g) << "string " << e.first << " has no German text";
        // The lists are compared in order, so a translation that swaps %s and %d fails even though
        // it has the same conversions. The arguments are passed by position and would be read with
        // the wrong types.
        EXPECT_EQ(Conversions(e.second), Conversions(g->second)) << "string " << e.first;
    }
    for (const auto& g : de)
        EXPECT_TRUE(en.count(g.first)) << "string " << g.first << " has no English text";
    for (const auto& n : all[0]) {
        EXPECT_FALSE(en.count(n.first)) << "string " << n.first << " is neutral and English";
        EXPECT_FALSE(de.count(n.first)) << "string " << n.first << " is neutral and German";
    }
    for (const auto& l : all)
        EXPECT_TRUE(l.first == 0 || l.first == 1033 || l.first == 1031) << "language " << l.first;
}

TEST(ProgramStrings, NamesInBothLanguages)
{
    HINSTANCE self = GetModuleHandleA(nullptr);
    char buf[128];
    struct Case {
        LANGID language;
        unsigned id;
        const char* text;
    } cases[] = {
        {1033, IDS_LANGUAGE_NAME, "English"},
        {1031, IDS_LANGUAGE_NAME, "Deutsch"},
        {1031, IDS_FILE_LANDEVICES, "LANDevices.xml"},
        {1033, IDS_PROGRAM_CONFIG, "Ardex.exe"},
        {1031, IDS_PROGRAM_TRACE, "Pathvex.exe"},
        {1031, IDS_PRODUCT_NAME_WLAN, "Skyrawave"},
        {1031, IDS_TEMPORARY_SUFFIX, " - tempor\xe4r ( %d )"},
    };
    for (const Case& c : cases) {
        // The load call takes no language, so the choice has to be set before it.
        xUtilSetResLanguage(c.language);
        xUtilLoadString(self, c.id, buf, sizeof(buf));
        EXPECT_STREQ(c.text, buf) << c.language << " " << c.id;
    }
    xUtilSetResLanguage(1033);
    xUtilLoadString(self, IDS_CANNOT_BIND_TRAP_PORT, buf, sizeof(buf));
    // Only the first 38 characters, the whole first sentence, are compared; text may follow it.
    EXPECT_EQ(0, strncmp(buf, "The Skyrameter cannot bind to port %d.", 38)) << buf;
    // The language setting outlives the test, so it is put back to 0 here, as no fixture does it.
    xUtilSetResLanguage(0);
}

}  // namespace
